/*
 * Lays out the pane around the subjects page, paints its background and hint, and passes the
 * screen's listing, selection and activation calls on to the page. Create builds the tab control
 * and a hidden placeholder, records their template geometry and only then makes the page. From
 * there every resize runs LayOut, which works out the sizes from that record and gives the page
 * the placeholder's rectangle. Calls forwarded before Create has made the page do nothing.
 */
#include "screens/details/DetailsDataView.h"

#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsMetrics.h"
#include "controls/ControlCommon.h"
#include "platform/ui/DialogLayout.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>

#include <cmath>

QString CDetailsDataView::EnlargeHint()
{
    return QStringLiteral("Enlarge to view contents.");
}

CDetailsDataView::CDetailsDataView(CTheDocument *doc, DetailsServices services, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_services(std::move(services))
{
    setObjectName(QStringLiteral("CDetailsDataView"));
    setFont(DetailsTemplateFont());
}

CDetailsDataView::~CDetailsDataView()
{
    // The page is owned by m_page and is also a child widget. Deleting it here takes it out of the
    // child list before QWidget's destructor deletes the children that remain, and while the
    // view's members still exist.
    m_layout.clear();
    m_page.reset();
}

QSize CDetailsDataView::TemplateSize() const
{
    // Fractions of a pixel are dropped: base units of 6 by 13 give 167 * 6 / 4 = 250 by 161 * 13 /
    // 8 = 261.
    const ui::DialogBaseUnits units = DetailsBaseUnits();
    return QSize(kTemplateWidthDu * units.cx / 4, kTemplateHeightDu * units.cy / 8);
}

bool CDetailsDataView::Create()
{
    const ui::DialogBaseUnits units = DetailsBaseUnits();
    auto place = [&units](QWidget *w, int id, int x, int y, int cw, int ch) {
        w->setObjectName(QString::number(id));
        w->setGeometry(ui::DialogRectToPixels(QRect(x, y, cw, ch), units));
    };
    m_tab = new QTabWidget(this);
    place(m_tab, 3018, 3, 3, 160, 155);
    m_tab->addTab(new QWidget(m_tab), QLatin1Char(' ') + QStringLiteral("Subjects") + QLatin1Char(' '));
    m_placeholder = new QWidget(this);
    place(m_placeholder, 3020, 8, 21, 150, 132);
    m_placeholder->setEnabled(false);
    // Never shown: it only reserves the page's rectangle inside the tab control.
    m_placeholder->hide();
    // The template's controls are all there now; the page comes after and is laid out apart.
    m_templateWidth = TemplateSize().width();
    m_templateHeight = TemplateSize().height();
    for (QObject *child : children()) {
        if (auto *w = qobject_cast<QWidget *>(child))
            m_layout[w] = w->geometry();
    }
    m_layoutRecorded = true;

    // Made after the loop above, so the page has no entry in m_layout and LayOut places it by the
    // placeholder alone.
    m_page = std::make_unique<CDetailsDataItemsPage>(this);
    if (!m_page->Create(this, 1))
        return false;
    LayOut();
    return true;
}

void CDetailsDataView::ShowAllItems()
{
    if (m_page)
        m_page->ShowAllItems();
}

void CDetailsDataView::ShowNoItems()
{
    if (m_page)
        m_page->ShowNoItems();
}

void CDetailsDataView::ShowFolderItems(const QString &folder)
{
    if (m_page)
        m_page->ShowFolderItems(folder);
}

void CDetailsDataView::SelectItem(const QString &item)
{
    if (m_page)
        m_page->SelectItem(item);
}

void CDetailsDataView::SetActive(bool active)
{
    if (m_page)
        m_page->SetActive(active);
}

bool CDetailsDataView::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (m_page && m_page->RouteCommand(id, execute, ui))
        return true;
    return HandleOwnCommand(id, execute, ui);
}

void CDetailsDataView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void CDetailsDataView::LayOut()
{
    // Resize events can come before Create has recorded the template, when there is nothing to
    // measure against.
    if (!m_layoutRecorded)
        return;
    const QRect client = rect();
    const int minWidth = m_templateWidth;
    // The width may not go below the template's, but the height may shrink to three quarters: for
    // a template of 250 by 261 the smallest pane that shows its controls is 250 by 195.
    const int minHeight = int(std::trunc(m_templateHeight * 0.75));
    m_tooSmall = client.width() < minWidth || client.height() < minHeight;
    for (auto &[child, recorded] : m_layout) {
        if (child == m_placeholder)
            continue;
        if (child->isEnabled())
            child->setVisible(!m_tooSmall);
        if (!m_tooSmall) {
            // Each control keeps its distance to the template's right and bottom edges.
            const int right = recorded.left() + recorded.width();
            const int bottom = recorded.top() + recorded.height();
            // Left and top stay put and the growth goes into the size: with a template 250 wide
            // and a pane 400 wide, each control becomes 150 wider than recorded.
            child->setGeometry(recorded.left(), recorded.top(),
                               right + client.width() - m_templateWidth - recorded.left(),
                               bottom + client.height() - m_templateHeight - recorded.top());
        }
    }
    if (m_placeholder) {
        const QRect recorded = m_layout[m_placeholder];
        const int right = recorded.left() + recorded.width();
        const int bottom = recorded.top() + recorded.height();
        if (!m_tooSmall)
            m_placeholder->setGeometry(recorded.left(), recorded.top(),
                                       right + client.width() - m_templateWidth - recorded.left(),
                                       bottom + client.height() - m_templateHeight - recorded.top());
        if (m_page) {
            m_page->setGeometry(m_placeholder->geometry());
            m_page->setVisible(!m_tooSmall);
            // The page and the tab control are siblings, so the page must be raised to lie above
            // the tab's own empty sheet.
            m_page->raise();
        }
    }
    update();
}

void CDetailsDataView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_tooSmall)
        return;
    QFont font(DefaultControlFaceName());
    font.setPixelSize(std::max(1, int(std::trunc(DetailsBaseUnits().cy * 7 * 0.125))));
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, EnlargeHint());
}
