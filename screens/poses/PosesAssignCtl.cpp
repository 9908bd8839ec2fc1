/*
 * Holds a row of named boxes, places them left to right, paints them and turns a left click into
 * the current index. Offered names arrive through SetPoses and taken names through SetUsed;
 * SelectNextPose joins the two to move the index on to a name that is still free. Layout stores
 * one rectangle per box, and both Paint and the click test read those rectangles, so what is drawn
 * and what is hit agree. The metrics are a single static value shared by the strips: the font
 * height is taken at construction, the margins at each Layout.
 */
#include "screens/poses/PosesAssignCtl.h"

#include "common/EventGuard.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

CPosesAssignCtl::METRICS &MetricsStore()
{
    // Measured on first use only. SetBaseUnits goes through here too, so its value replaces the
    // measured one whenever it is called.
    static CPosesAssignCtl::METRICS metrics = [] {
        const QSize units = CGridCtrl::DialogBaseUnits();
        return CPosesAssignCtl::MakeMetrics(units.width(), units.height());
    }();
    return metrics;
}

QColor StripSysColor(int index)
{
    return ColorFromRef(GetSysColor(index));
}

// A one-pixel frame, the top and left edges in one colour and the bottom and right in another.
void DrawEdge(QPainter &painter, const QRect &rect, const QColor &topLeft, const QColor &bottomRight)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
    // Drawn last, so the bottom-left and top-right corner pixels take the bottomRight colour.
    // QRect::right() and bottom() are the last pixels inside: left 10 and width 5 give right 14.
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
}

} // namespace

CPosesAssignCtl::METRICS CPosesAssignCtl::MakeMetrics(int dbuX, int dbuY)
{
    METRICS m;
    // Casts drop the fraction. With base units 6 by 13 the font height is 11 (from 11.7), left 5,
    // gap 4, padY 2 and padX 3.
    m.fontHeight = int(dbuY * 7.2 / 8);
    m.left = int(dbuX * 3.5 / 4);
    m.gap = int(dbuX * 3.0 / 4);
    m.padY = int(dbuY * 1.5 / 8);
    m.padX = int(dbuX * 2.5 / 4);
    return m;
}

const CPosesAssignCtl::METRICS &CPosesAssignCtl::Metrics()
{
    return MetricsStore();
}

void CPosesAssignCtl::SetBaseUnits(int dbuX, int dbuY)
{
    MetricsStore() = MakeMetrics(dbuX, dbuY);
}

CPosesAssignCtl::CPosesAssignCtl(QWidget *parent) : QWidget(parent)
{
    m_font = QFont(DefaultControlFaceName());
    // QFont needs a pixel size above zero, and very small base units would truncate to 0.
    m_font.setPixelSize(std::max(1, Metrics().fontHeight));
    m_font.setWeight(QFont::Normal);
    // Qt then skips clearing the background, which is why Paint must begin by filling the whole
    // client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPosesAssignCtl::ClearPoses()
{
    m_boxes.clear();
    Layout();
    m_current = -1;
    update();
}

void CPosesAssignCtl::SetPoses(const std::vector<QString> &names)
{
    m_boxes.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        m_boxes[i].name = names[i];
    // Boxes kept by the resize still carry the rectangles of their former names until this runs.
    Layout();
    m_current = -1;
    update();
}

void CPosesAssignCtl::ClearUsed()
{
    m_used.clear();
    update();
}

void CPosesAssignCtl::SetUsed(const CTheDocument::POSE_SET &used)
{
    // Used() hands out a reference to m_used, so the argument may be the member itself. The
    // current index stays put even if its pose has just become used.
    if (&used != &m_used)
        m_used = used;
    update();
}

QString CPosesAssignCtl::GetCurrentPose() const
{
    return m_current >= 0 && m_current < int(m_boxes.size()) ? m_boxes[m_current].name : QString();
}

void CPosesAssignCtl::ResetCurrentPose()
{
    // From -1 the search starts at index 0: (-1 + n + 0 + 1) % n is 0.
    m_current = -1;
    SelectNextPose();
}

bool CPosesAssignCtl::SelectNextPose()
{
    const int n = int(m_boxes.size());
    for (int a = 0; a < n; ++a) {
        // With 4 boxes and index 2 current the order tried is 3, 0, 1, 2, so the current pose
        // comes last and is kept if it alone is free. With no boxes the loop never runs, which
        // avoids a modulo by zero.
        const int k = (m_current + n + a + 1) % n;
        if (!m_used.count(m_boxes[k].name)) {
            m_current = k;
            update();
            return true;
        }
    }
    m_current = -1;
    update();
    return true;
}

void CPosesAssignCtl::Layout()
{
    const METRICS &m = Metrics();
    const QRect client = rect();
    const int mid = client.top() + client.height() / 2;
    const QFontMetrics fm(m_font);
    int x = m.left;
    for (BOX &box : m_boxes) {
        const QSize size = fm.size(Qt::TextSingleLine, box.name);
        // For a 24-pixel strip, text 13 high and padY 2, top is 12 - 6 - 2 = 4 and the box is 17
        // high.
        const int top = mid - size.height() / 2 - m.padY;
        box.rect = QRect(QPoint(x, top), QSize(size.width() + 2 * m.padX, size.height() + 2 * m.padY));
        x += size.width() + 2 * m.padX + m.gap;
    }
}

void CPosesAssignCtl::Paint(QPainter &painter) const
{
    const QRect client = rect();
    painter.fillRect(client, StripSysColor(COLOR_BTNFACE));
    DrawEdge(painter, client, StripSysColor(COLOR_BTNHIGHLIGHT), StripSysColor(COLOR_BTNSHADOW));
    painter.setFont(m_font);
    const bool enabled = isEnabled();
    for (int i = 0; i < int(m_boxes.size()); ++i) {
        const BOX &box = m_boxes[i];
        const bool current = i == m_current;
        const bool used = m_used.count(box.name) != 0;
        // These defaults are the disabled look; a disabled strip shows neither the highlight nor
        // box edges.
        QColor fill = StripSysColor(COLOR_BTNFACE);
        QColor text = StripSysColor(COLOR_GRAYTEXT);
        if (enabled) {
            if (current) {
                fill = StripSysColor(COLOR_HIGHLIGHT);
                text = StripSysColor(COLOR_HIGHLIGHTTEXT);
            } else {
                fill = used ? StripSysColor(COLOR_BTNFACE) : StripSysColor(COLOR_WINDOW);
                text = StripSysColor(COLOR_WINDOWTEXT);
            }
        }
        painter.fillRect(box.rect, fill);
        // A used pose looks flat, one still to hand out sunken.
        if (enabled)
            DrawEdge(painter, box.rect, StripSysColor(used ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW), StripSysColor(COLOR_BTNHIGHLIGHT));
        painter.setPen(text);
        DrawTextFlags(&painter, box.rect, box.name, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CPosesAssignCtl::paintEvent(QPaintEvent *)
try {
    QPainter painter(this);
    Paint(painter);
} catch (...) {
    EndFailedPaint();
}

void CPosesAssignCtl::mousePressEvent(QMouseEvent *event)
try {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Stays -1 for a click beside the boxes, which clears the current pose. A used pose can be
    // chosen by a click, unlike through SelectNextPose.
    int hit = -1;
    for (int i = 0; i < int(m_boxes.size()); ++i) {
        if (m_boxes[i].rect.contains(event->position().toPoint())) {
            hit = i;
            break;
        }
    }
    if (hit != m_current) {
        m_current = hit;
        repaint();
    }
} catch (...) {
    ReportEventFailure();
}
