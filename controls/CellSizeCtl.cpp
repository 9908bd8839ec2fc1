/*
 * Runs a modal popup in which the mouse or the arrow keys resize a block of squares. TrackPopup
 * chooses the growth direction, fixes an anchor corner, shows the window and waits in a nested
 * event loop until Close or hideEvent ends it. Input handlers turn movement into column and row
 * steps, and ChangeSelection applies them, then recomputes the anchor, the selection rectangle and
 * the window position. The anchor and the selection rectangle are in screen coordinates, while
 * painting works in window coordinates. The result stays in m_columns and m_rows.
 */
#include "controls/CellSizeCtl.h"

#include "controls/ControlCommon.h"
#include "controls/OwnerMulDiv.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

QScreen *ScreenFor(const QPoint &pt)
{
    // screenAt gives null for a point that lies on no screen, so the primary one is used then.
    QScreen *screen = QGuiApplication::screenAt(pt);
    return screen ? screen : QGuiApplication::primaryScreen();
}

struct PickerMetrics {
    int cellWidth, cellHeight, gapWidth, gapHeight;
    int maxColumns, maxRows;
};

// Squares of 450 by 450 twips with 16-twip gaps, and how many fit on the virtual screen.
PickerMetrics MeasurePicker()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const int dpiX = screen ? int(screen->logicalDotsPerInchX()) : 96;
    const int dpiY = screen ? int(screen->logicalDotsPerInchY()) : 96;
    PickerMetrics m{};
    // An inch has 1440 twips, so at 96 dpi a square is 450 * 96 / 1440 = 30 pixels and a gap is 1.
    m.cellWidth = ctl::MulDiv(450, dpiX, 1440);
    m.cellHeight = ctl::MulDiv(450, dpiY, 1440);
    m.gapWidth = ctl::MulDiv(16, dpiX, 1440);
    m.gapHeight = ctl::MulDiv(16, dpiY, 1440);
    const QRect virtualScreen = screen ? screen->virtualGeometry() : QRect(0, 0, 800, 600);
    // A row of n squares has n + 1 gaps, so one gap comes off before dividing by the pitch: a
    // width of 800 at 96 dpi gives (800 - 3 - 1) / 31 = 25 columns.
    m.maxColumns = std::max(1, (virtualScreen.width() - CCellSizeCtl::FrameThickness - m.gapWidth) / std::max(1, m.gapWidth + m.cellWidth));
    m.maxRows = std::max(1, (virtualScreen.height() - CCellSizeCtl::FrameThickness - m.gapHeight) / std::max(1, m.gapHeight + m.cellHeight));
    return m;
}

} // namespace

QSize CCellSizeCtl::LargestGrid()
{
    const PickerMetrics m = MeasurePicker();
    return QSize(m.maxColumns, m.maxRows);
}

CCellSizeCtl::CCellSizeCtl() : QWidget(nullptr, Qt::Popup)
{
    const PickerMetrics m = MeasurePicker();
    m_cellWidth = m.cellWidth;
    m_cellHeight = m.cellHeight;
    m_gapWidth = m.gapWidth;
    m_gapHeight = m.gapHeight;
    m_maxColumns = m.maxColumns;
    m_maxRows = m.maxRows;
    // paintEvent fills the whole window, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
}

CCellSizeCtl::~CCellSizeCtl()
{
    if (m_loop)
        m_loop->quit();
}

int CCellSizeCtl::GrowthCorner(const QPoint &pt, const QRect &workArea)
{
    // Measured against half the work area's size, which on a monitor not at the origin is not its centre.
    const int halfWidth = (workArea.right() + 1 - workArea.left()) / 2;
    const int halfHeight = (workArea.bottom() + 1 - workArea.top()) / 2;
    // Bit 1 means growing left and bit 2 growing up. In a 1920 by 1040 area at the origin, the
    // point (1500, 200) is past 960 but not past 520, which gives 1: left and down.
    int corner = 0;
    if (pt.x() >= halfWidth)
        corner |= 1;
    if (pt.y() >= halfHeight)
        corner |= 2;
    return corner;
}

QSize CCellSizeCtl::WindowSize() const
{
    // Uses the shown counts, not the selected ones. Two columns at 96 dpi need 6 + 31 * 2 + 1 = 69
    // pixels.
    return QSize(m_frameWidth + (m_cellWidth + m_gapWidth) * m_shownColumns + m_gapWidth,
                 m_frameHeight + (m_cellHeight + m_gapHeight) * m_shownRows + m_gapHeight);
}

void CCellSizeCtl::PlaceWindow()
{
    const QSize size = WindowSize();
    // The anchor is the last pixel inside the window when it grows left, hence the + 1: anchor 500
    // and width 69 give 432 to 500.
    const int left = GrowsLeft() ? m_anchor.x() - size.width() + 1 : m_anchor.x();
    const int top = GrowsUp() ? m_anchor.y() - size.height() + 1 : m_anchor.y();
    setGeometry(QRect(QPoint(left, top), size));
}

void CCellSizeCtl::KeepOnScreen()
{
    // The anchored corner moves back into the work area when the field would cross its far
    // side, so the popup stays whole on the screen; a field larger than the work area keeps
    // its near side on the screen and is not cut.
    const QSize size = WindowSize();
    const QRect window(QPoint(GrowsLeft() ? m_anchor.x() - size.width() + 1 : m_anchor.x(),
                              GrowsUp() ? m_anchor.y() - size.height() + 1 : m_anchor.y()),
                       size);
    // The near side is tested second, with the far-side shift included, so it wins when both can't
    // fit. A window from 1900 to 1968 on an area ending at 1919 gets dx = -49.
    int dx = 0, dy = 0;
    if (window.right() > m_work.right())
        dx = m_work.right() - window.right();
    if (window.left() + dx < m_work.left())
        dx = m_work.left() - window.left();
    if (window.bottom() > m_work.bottom())
        dy = m_work.bottom() - window.bottom();
    if (window.top() + dy < m_work.top())
        dy = m_work.top() - window.top();
    m_anchor += QPoint(dx, dy);
}

void CCellSizeCtl::ComputeSelectionRect()
{
    // Covers the selected squares with their outer gaps but without the frame. PointerMoved
    // measures from this rectangle, so it must be recomputed whenever the anchor or the selection
    // changes.
    const int bw = m_gapWidth + (m_gapWidth + m_cellWidth) * m_columns;
    const int bh = m_gapHeight + (m_gapHeight + m_cellHeight) * m_rows;
    const int left = GrowsLeft() ? m_anchor.x() - m_frameWidth / 2 - bw + 1 : m_anchor.x() + m_frameWidth / 2;
    const int top = GrowsUp() ? m_anchor.y() - m_frameHeight / 2 - bh + 1 : m_anchor.y() + m_frameHeight / 2;
    m_selection = QRect(left, top, bw, bh);
}

bool CCellSizeCtl::TrackPopup(const QPoint &pt, QWidget *parent)
{
    if (m_open)
        return false;
    if (parent)
        setParent(parent, Qt::Popup);
    RegisterControlClass(QString::fromLatin1(ClassName));

    // The opening size is what Escape restores, and also the least the field shrinks to while
    // open.
    m_shownColumns = m_openingColumns = m_columns;
    m_shownRows = m_openingRows = m_rows;
    const QRect work = ScreenFor(pt)->availableGeometry();
    m_work = work;
    m_corner = GrowthCorner(pt, work);
    const QSize size = WindowSize();
    // Puts the pointer just past the far corner of the current selection: x = 200 with width 69
    // gives anchor 134, and the selection covers 137 to 199. The work area limit can shift this
    // and leave the pointer inside the field.
    if (!GrowsLeft())
        m_anchor.setX(std::max(work.left(), pt.x() + m_frameWidth / 2 - size.width()));
    else
        m_anchor.setX(std::min(work.right(), pt.x() - m_frameWidth / 2 + size.width() - 1));
    if (!GrowsUp())
        m_anchor.setY(std::max(work.top(), pt.y() + m_frameHeight / 2 - size.height()));
    else
        m_anchor.setY(std::min(work.bottom(), pt.y() - m_frameHeight / 2 + size.height() - 1));
    // KeepOnScreen may move the anchor, so it comes before the two calls that read it.
    KeepOnScreen();
    PlaceWindow();
    ComputeSelectionRect();
    m_crossedX = m_crossedY = false;
    m_accepted = false;
    m_lastPointer = pt;

    // Set before show, since hideEvent ignores a hide while m_open is false.
    m_open = true;
    show();
    if (!isVisible()) {
        m_open = false;
        return false;
    }
    setFocus();
    QEventLoop loop;
    m_loop = &loop;
    // A quit sent before exec has no effect, so a popup that has already closed must not enter the
    // loop.
    if (m_open)
        loop.exec();
    m_loop = nullptr;
    // The loop also ends when the application is asked to quit (which ends every running loop and
    // stays in force for the main one): the popup then closes with the current selection.
    if (m_open)
        Close();
    return true;
}

void CCellSizeCtl::Close()
{
    if (!m_open)
        return;
    // Cleared before hide, so that hideEvent does not treat this as a click outside.
    m_open = false;
    hide();
    if (m_loop)
        m_loop->quit();
}

void CCellSizeCtl::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // A click outside closes a popup window: that ends the picking with the current selection.
    if (m_open) {
        m_open = false;
        if (m_loop)
            m_loop->quit();
    }
}

void CCellSizeCtl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, ColorFromRef(GetSysColor(COLOR_BTNFACE)));
    // Dialog-style raised frame.
    const QColor light = ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT));
    const QColor dark = ColorFromRef(GetSysColor(COLOR_3DDKSHADOW));
    p.fillRect(QRect(0, 0, all.width(), 1), light);
    p.fillRect(QRect(0, 0, 1, all.height()), light);
    p.fillRect(QRect(0, all.height() - 1, all.width(), 1), dark);
    p.fillRect(QRect(all.width() - 1, 0, 1, all.height()), dark);

    // A COLORREF holds blue in its high byte, so this is dark blue.
    const QColor selected = ColorFromRef(0x800000);
    const QColor unselected = ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT));
    const int ox = m_frameWidth / 2, oy = m_frameHeight / 2;
    for (int r = 0; r < m_shownRows; ++r) {
        for (int c = 0; c < m_shownColumns; ++c) {
            // When growing left, the selected columns are the rightmost: with 5 shown and 2
            // selected, they are 3 and 4.
            const bool inColumns = GrowsLeft() ? c >= m_shownColumns - m_columns : c < m_columns;
            const bool inRows = GrowsUp() ? r >= m_shownRows - m_rows : r < m_rows;
            const QRect square(ox + m_gapWidth + c * (m_cellWidth + m_gapWidth),
                               oy + m_gapHeight + r * (m_cellHeight + m_gapHeight), m_cellWidth, m_cellHeight);
            p.fillRect(square, inColumns && inRows ? selected : unselected);
        }
    }
}

void CCellSizeCtl::ChangeSelection(int dc, int dr)
{
    if (dc == 0 && dr == 0)
        return;
    // Only the minimum is enforced here; PointerMoved limits growth by mouse before calling.
    m_columns = std::max(m_minColumns, m_columns + dc);
    m_rows = std::max(m_minRows, m_rows + dr);
    // The shown counts must be current before KeepOnScreen, which takes the window size from them.
    m_shownColumns = std::max(m_openingColumns, m_columns);
    m_shownRows = std::max(m_openingRows, m_rows);
    KeepOnScreen();
    ComputeSelectionRect();
    update();
    PlaceWindow();
    m_accepted = true;
}

void CCellSizeCtl::PointerMoved(const QPoint &screen)
{
    if (screen == m_lastPointer)
        return;
    m_lastPointer = screen;
    // d is the distance past the selection's far edge. With a pitch of 31, d = 1 adds one square,
    // d = 40 adds two and d = -40 removes one. Removal waits until an earlier move came within one
    // pitch of the edge or beyond it, so a pointer that starts deep inside the field does not
    // shrink it at once.
    auto axis = [](int d, int pitch, bool &crossed) {
        int delta = 0;
        if (d > 0)
            delta = d / pitch + 1;
        else if (d < 0 && crossed)
            delta = -((-d) / pitch);
        if (d > -pitch)
            crossed = true;
        return delta;
    };
    // Both directions are turned so that a positive distance means outward.
    const int dx = GrowsLeft() ? m_selection.left() - screen.x() : screen.x() - (m_selection.left() + m_selection.width());
    const int dy = GrowsUp() ? m_selection.top() - screen.y() : screen.y() - (m_selection.top() + m_selection.height());
    // A field kept on the screen lies against the work area's edge; the pointer on that edge
    // is in the frame, beyond the selection, and so still adds squares, up to as many as the
    // work area holds (a larger size the caller set is not cut).
    int dc = axis(dx, m_gapWidth + m_cellWidth, m_crossedX);
    int dr = axis(dy, m_gapHeight + m_cellHeight, m_crossedY);
    const int fitColumns = (m_work.width() - m_frameWidth - m_gapWidth) / std::max(1, m_gapWidth + m_cellWidth);
    const int fitRows = (m_work.height() - m_frameHeight - m_gapHeight) / std::max(1, m_gapHeight + m_cellHeight);
    // With 60 columns and room for 61, a step of 5 becomes 1. A selection already over the limit
    // gives a negative difference, which becomes 0 and not a shrink.
    if (dc > 0)
        dc = std::max(0, std::min(dc, fitColumns - m_columns));
    if (dr > 0)
        dr = std::max(0, std::min(dr, fitRows - m_rows));
    ChangeSelection(dc, dr);
}

void CCellSizeCtl::mouseMoveEvent(QMouseEvent *e)
{
    PointerMoved(e->globalPosition().toPoint());
}

void CCellSizeCtl::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_accepted = true;
}

void CCellSizeCtl::mouseReleaseEvent(QMouseEvent *e)
{
    // A release with no earlier move or press in the popup is ignored, so letting go of the button
    // that opened it does not close it.
    if (e->button() == Qt::LeftButton && m_accepted)
        Close();
}

void CCellSizeCtl::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Close(); break;
    case Qt::Key_Escape:
        // The size is put back before Close, because the caller may read it as soon as the loop
        // ends.
        m_columns = m_openingColumns;
        m_rows = m_openingRows;
        m_accepted = false;
        Close();
        break;
    // Arrows follow the screen: when the field grows left, Left adds a column and Right removes
    // one.
    case Qt::Key_Right: ChangeSelection(GrowsLeft() ? -1 : 1, 0); break;
    case Qt::Key_Left: ChangeSelection(GrowsLeft() ? 1 : -1, 0); break;
    case Qt::Key_Down: ChangeSelection(0, GrowsUp() ? -1 : 1); break;
    case Qt::Key_Up: ChangeSelection(0, GrowsUp() ? 1 : -1); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}
