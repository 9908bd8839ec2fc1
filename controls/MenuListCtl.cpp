/*
 * Draws a box with the current item's text and lets the user change it through a popup menu built
 * anew on each click. The current item is kept as an index, while callers and the menu work with
 * keys, so a choice goes from menu entry to key and back to an index before the parent is
 * notified. Two dialog exchange functions at the end move values between controls and variables.
 */
#include "controls/MenuListCtl.h"

#include "common/MemDC.h"
#include "platform/ui/WheelFocus.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <sstream>

CMenuListCtl::CMenuListCtl(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A field: unfocused, it lets the wheel pass on to what holds it.
    ui::SetWheelNeedsFocus(this);
    QFont f = font();
    f.setFamily(DefaultControlFaceName());
    setFont(f);
}

CMenuListCtl::~CMenuListCtl() = default;

bool CMenuListCtl::RegisterWindowClass()
{
    return RegisterControlClass(QString::fromLatin1(ClassName));
}

void CMenuListCtl::AddItem(int key, const QString &text, bool makeCurrent)
{
    // Items are appended here or cleared as a whole, never removed singly, so a non-negative
    // m_current stays a valid index.
    m_items.push_back({key, text});
    if (makeCurrent)
        m_current = int(m_items.size()) - 1;
}

void CMenuListCtl::RemoveAllItems()
{
    m_items.clear();
    m_current = -1;
    update();
}

int CMenuListCtl::GetCurrentKey() const
{
    return m_current >= 0 ? m_items[size_t(m_current)].key : -1;
}

void CMenuListCtl::SelectKey(int key)
{
    if (key == -1) {
        m_current = -1;
        update();
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].key == key) {
            m_current = int(i);
            update();
            return;
        }
    }
}

QString CMenuListCtl::GetItemText(int key) const
{
    for (const Item &item : m_items)
        if (item.key == key)
            return item.text;
    return QString();
}

void CMenuListCtl::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    jvq::TMemDC<> mem;
    mem.Create(&target, rect());
    QPainter *dc = mem.GetDC();
    const QRect client = rect();
    dc->fillRect(client, ColorFromRef(0x404040));
    // The dark fill stays visible as a frame, one pixel wide at the left and top and two at the
    // right and bottom: a client 100 wide leaves columns 1 to 97 for the inside.
    const QRect inner = client.adjusted(1, 1, -2, -2);
    dc->fillRect(inner, ColorFromRef(isEnabled() ? 0xFFFFFF : 0xC2C2C2));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = inner;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, dc, this);
    }
    if (m_current >= 0) {
        dc->setFont(font());
        dc->setPen(Qt::black);
        // Single line, centred both ways; '&' is shown as itself.
        dc->drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, m_items[size_t(m_current)].text);
    }
    mem.BlitBack();
}

void CMenuListCtl::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // With a single item that is already current there is nothing to choose, so no menu opens and
    // no notification is sent.
    if (m_items.size() == 1 && m_current == 0)
        return;
    QMenu menu(this);
    for (size_t i = 0; i < m_items.size(); ++i) {
        QString text = m_items[i].text;
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *action = menu.addAction(text);
        action->setCheckable(true);
        action->setChecked(int(i) == m_current);
        action->setData(m_items[i].key + 1); // the menu's command id
    }
    const QPoint at = mapToGlobal(QPoint(1, 1));
    QAction *chosen = menu.exec(at);
    // 0 stands for a dismissed menu, which is why the keys were shifted by one: key 0 travels as
    // 1. An item with key -1 would travel as 0 and count as no choice.
    const int command = chosen ? chosen->data().toInt() : 0;
    if (command != 0) {
        SelectKey(command - 1);
        if (parentWidget() || HasNotifyReceiver(this)) {
            NMHDR hdr;
            SendNotifyRecord(this, NM_CHOSEN, &hdr);
        }
    }
}

void CMenuListCtl::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        // Accepting the arrows without acting keeps them from the parent and leaves the current
        // item unchanged.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CMenuListCtl::wheelEvent(QWheelEvent *e)
{
    e->accept();
}

void CMenuListCtl::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The fill colour depends on the enabled state, so a change needs a repaint.
    if (e->type() == QEvent::EnabledChange)
        update();
}

void CMenuListCtl::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    update();
}

void CMenuListCtl::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    update();
}

void DDX_MenuList(bool saveAndValidate, QWidget *dialog, int controlId, int &key)
{
    if (!dialog)
        return;
    for (CMenuListCtl *ctl : dialog->findChildren<CMenuListCtl *>()) {
        if (GetDlgCtrlID(ctl) != controlId)
            continue;
        // Saving can store -1, when no item is current.
        if (saveAndValidate)
            key = ctl->GetCurrentKey();
        else
            ctl->SelectKey(key);
        return;
    }
}

void DDX_IntOrBlank(bool saveAndValidate, QWidget *dialog, int controlId, int &value, int blank, bool showBlank)
{
    if (!dialog)
        return;
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
        if (GetDlgCtrlID(edit) != controlId && edit->objectName() != QString::number(controlId))
            continue;
        if (saveAndValidate) {
            // Set first, so that each failed read leaves blank: "12abc" gives 12, while "abc", an
            // empty text or a number too large for int gives blank.
            value = blank;
            std::istringstream in(edit->text().toStdString());
            int read = 0;
            if (in >> read)
                value = read;
        } else {
            edit->setText(showBlank && value == blank ? QString() : QString::number(value));
        }
        return;
    }
}
