// The grid's window side: creation, font metrics, geometry, scrolling, painting and cell drawing.

#include "controls/GridCtrl.h"
#include "controls/GridTitleTip.h"

#include "platform/ui/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// A QRect over the pixels l .. r-1, t .. b-1: the grid's rectangles keep their right and bottom
// edges outside, so a cell's rectangle ends where the next one begins.
QRect gridWinRect(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}
int winRight(const QRect &r) { return r.x() + r.width(); }
int winBottom(const QRect &r) { return r.y() + r.height(); }

// Walks the tracks first .. last (none where first < 0) of one axis laid out from pixel start, calling
// visit(index, position, size) for each track at least minSize long that reaches into lo .. hi; the walk
// ends at the first track that starts past hi.
template <class SizeOf, class Visit>
void forEachTrackInClip(int first, int last, int start, int lo, int hi, int minSize, const SizeOf &sizeOf,
                        const Visit &visit)
{
    int pos = start;
    for (int i = first; i >= 0 && i <= last; ++i) {
        const int size = sizeOf(i);
        if (pos > hi)
            break;
        if (size >= minSize && pos + size - 1 >= lo)
            visit(i, pos, size);
        pos += size;
    }
}

// The column (or row) that holds position p along one axis, -1 where there is none. Inside the fixed tracks
// it is the fixed track there when fixed cells are allowed. Past them the walk starts at the first scrolled
// track: a track of nonzero size holds p when p lies before its far edge; a zero-size track whose edge lies
// within the resize margin before p is taken when no later track holds p. Columns and rows walk alike, to
// the last track, also for points outside the client area (a drag with the mouse below or right of it).
int gridTrackAt(int p, int fixedExtent, int fixedCount, int firstScrolled, int count, int resizeMargin, BOOL allowFixed,
                const std::function<int(int)> &sizeOf)
{
    if (p < 0)
        return -1;
    if (p < fixedExtent) {
        if (!allowFixed)
            return -1;
        int edge = 0;
        for (int i = 0; i < fixedCount; ++i) {
            edge += sizeOf(i);
            if (p < edge)
                return i;
        }
        return -1;
    }
    int edge = fixedExtent;
    int zeroCandidate = -1;
    for (int i = firstScrolled; i >= 0 && i < count; ++i) {
        const int size = sizeOf(i);
        if (size > 0) {
            if (p < edge + size)
                return i;
        } else if (edge > p - resizeMargin && edge <= p) {
            zeroCandidate = i;
        }
        edge += size;
    }
    return zeroCandidate;
}

COLORREF startupButtonFace()
{
    static const COLORREF face = GetSysColor(COLOR_BTNFACE);
    return face;
}

QSize &checkBoxSizeStore()
{
    static QSize size;
    return size;
}

// A line from a to b that leaves out its end point b (the cell borders are drawn this way).
void lineExcl(QPainter *p, QPoint a, QPoint b)
{
    const int dx = (b.x() > a.x()) - (b.x() < a.x());
    const int dy = (b.y() > a.y()) - (b.y() < a.y());
    if (dx == 0 && dy == 0)
        return;
    const QPoint end(b.x() - dx, b.y() - dy);
    p->drawLine(a, end);
}

} // namespace

CGridCtrl::CGridCtrl(QWidget *parent) : QAbstractScrollArea(parent)
{
    RegisterWindowClass();
    SetDefaultColours();
    m_wheelLines = QApplication::wheelScrollLines();
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    QFont font(DefaultControlFaceName());
    font.setPixelSize(12);
    m_font = font;
    computeFontMetrics();
    m_titleTip = new CGridTitleTip(this);
    m_titleTip->Create(this);
}

CGridCtrl::~CGridCtrl()
{
    // A grid deleted together with its dialog outlives the dialog's own members by the time Qt deletes
    // the children, so nothing is reported from here; DestroyWindow() does the reporting teardown.
    m_destroying = true;
    SetNotifyHandler(nullptr);
    SetCommandHandler(nullptr);
    if (m_editor)
        delete m_editor.data();
    for (RowData &rd : m_rowData) {
        for (CGridCell *cell : rd.cells)
            delete cell;
        rd.cells.clear();
    }
    m_rowData.clear();
    m_rows = 0;
}

void CGridCtrl::DestroyWindow()
{
    SetRedraw(FALSE, TRUE);
    EndEditing();
    for (int row = 0; row < m_rows; ++row) {
        SendGridNotify(row, -1, GRIDN_ROWREMOVING);
        OnRowRemoving(row);
        destroyRowCells(row);
    }
    m_rowData.clear();
    m_rows = 0;
    m_fixedRows = 0;
    m_virtualHeight = 0;
    m_focus = GRID_CELLID();
    m_selectedCells.clear();
    m_prevSelectedCells.clear();
    m_selectedRows.clear();
    m_prevSelectedRows.clear();
    if (m_titleTip)
        m_titleTip->Hide();
    hide();
}

bool CGridCtrl::RegisterWindowClass()
{
    return RegisterControlClass(QString::fromLatin1(kWindowClass));
}

bool CGridCtrl::Create(const QRect &rect, QWidget *parent, int id, unsigned style)
{
    (void)style;
    if (parent)
        setParent(parent);
    setGeometry(rect);
    SetDlgCtrlID(this, id);
    m_created = true;
    if (m_dragAndDrop)
        viewport()->setAcceptDrops(true);
    ResetScrollBars();
    return true;
}

bool CGridCtrl::CreateEx(unsigned exStyle, const QRect &rect, QWidget *parent, int id, unsigned style)
{
    (void)exStyle;
    return Create(rect, parent, id, style);
}

void CGridCtrl::PreSubclassWindow()
{
    m_created = true;
    SetGridFont(m_font);
    ResetScrollBars();
}

void CGridCtrl::SetGridLines(int lines)
{
    m_gridLines = lines;
    invalidateAll();
}

void CGridCtrl::SetDragAndDrop(BOOL on)
{
    m_dragAndDrop = on;
    viewport()->setAcceptDrops(on != 0);
    setAcceptDrops(on != 0);
}

void CGridCtrl::EnableTitleTips(BOOL on)
{
    m_titleTips = on;
    if (!on && m_titleTip)
        m_titleTip->Hide();
}

// ---------------------------------------------------------------------------------------------------------
// Colours

void CGridCtrl::SetDefaultColours()
{
    m_crText = GetSysColor(COLOR_WINDOWTEXT);
    m_crFixedText = m_crText;
    m_crTextDisabled = GetSysColor(COLOR_GRAYTEXT);
    m_crFixedTextDisabled = m_crTextDisabled;
    m_crBk = GetSysColor(COLOR_WINDOW);
    m_crFixedBk = GetSysColor(COLOR_BTNFACE);
    // These three follow the button face of program start, not later system colour changes.
    m_crBkDisabled = startupButtonFace();
    m_crOuterBk = startupButtonFace();
    m_crGridLine = startupButtonFace();
}

COLORREF CGridCtrl::GetTextColour() const
{
    return isEnabled() ? m_crText : m_crTextDisabled;
}

COLORREF CGridCtrl::GetBkColour() const
{
    return isEnabled() ? m_crBk : m_crBkDisabled;
}

COLORREF CGridCtrl::GetFixedTextColour() const
{
    return isEnabled() ? m_crFixedText : m_crFixedTextDisabled;
}

void CGridCtrl::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) {
        SetDefaultColours();
        invalidateAll();
    } else if (e->type() == QEvent::EnabledChange) {
        invalidateAll();
    } else if (e->type() == QEvent::FontChange) {
        SetGridFont(font());
    }
    QAbstractScrollArea::changeEvent(e);
}

// ---------------------------------------------------------------------------------------------------------
// Fonts and metrics

QSize CGridCtrl::DialogBaseUnits()
{
    static const QSize units = [] {
        QFont f(DefaultControlFaceName());
        f.setPixelSize(12);
        const ui::DialogBaseUnits u = ui::MeasureDialogBaseUnits(f);
        return QSize(u.cx, u.cy);
    }();
    return units;
}

QSize CGridCtrl::CheckBoxSizeForBaseUnits(int x, int y)
{
    const int t = int(std::trunc(1.2 * x));
    const int p = (t % 2 == 0) ? 1 : 0;
    return QSize(t + p, int(std::trunc(0.6 * y)) + p);
}

QSize CGridCtrl::CheckBoxSize()
{
    QSize &s = checkBoxSizeStore();
    if (!s.isValid()) {
        const QSize u = DialogBaseUnits();
        s = CheckBoxSizeForBaseUnits(u.width(), u.height());
    }
    return s;
}

void CGridCtrl::SetCheckBoxSize(const QSize &size)
{
    checkBoxSizeStore() = size;
}

void CGridCtrl::SetGridFont(const QFont &font)
{
    m_font = font;
    // Rows without their cells take the font when they are filled.
    for (int row = 0; row < m_rows; ++row) {
        for (int col = 0; col < m_cols; ++col) {
            if (CGridCell *cell = existingCell(row, col))
                cell->font = font;
        }
    }
    computeFontMetrics();
    for (int row = 0; row < std::min(m_fixedRows, m_rows); ++row)
        storeTrackSize(false, row, headingRowHeight(trackSize(false, row)));
    if (m_allowDraw)
        ResetScrollBars();
    invalidateAll();
}

// A heading row that shows at all is tall enough for a line of the grid's font inside its
// raised edge (a pixel above and below), so descenders are not cut by the edge or the row
// below; the heights dialogs give in dialog units are short of that for some faces.
int CGridCtrl::headingRowHeight(int height) const
{
    if (height <= 0)
        return height;
    return std::max(height, QFontMetrics(m_font).height() + 2);
}

void CGridCtrl::computeFontMetrics()
{
    const QFontMetrics fm(m_font);
    m_margin = fm.horizontalAdvance(QLatin1Char(' '));
    m_defaultRowHeight = fm.height() + fm.leading() + DialogBaseUnits().height() * 3 / 8;
    m_defaultColWidth = 2 * (m_margin + 8 * fm.averageCharWidth());
}

// ---------------------------------------------------------------------------------------------------------
// Geometry

int CGridCtrl::clientWidth() const { return viewport()->width(); }
int CGridCtrl::clientHeight() const { return viewport()->height(); }

void CGridCtrl::invalidateAll()
{
    if (m_allowDraw && !m_destroying)
        viewport()->update();
}

int CGridCtrl::GetRowHeight(int row) const
{
    return checkedTrackSize(false, row);
}

int CGridCtrl::GetColumnWidth(int col) const
{
    return checkedTrackSize(true, col);
}

// The size of a row or column, -1 for one that does not exist.
int CGridCtrl::checkedTrackSize(bool columns, int index) const
{
    return index < 0 || index >= trackCount(columns) ? -1 : trackSize(columns, index);
}

BOOL CGridCtrl::SetRowHeight(int row, int height)
{
    return setTrackSize(false, row, height);
}

BOOL CGridCtrl::SetColumnWidth(int col, int width)
{
    return setTrackSize(true, col, width);
}

// Sets the size of an existing row or column (the rows' total height follows); a negative size is refused.
BOOL CGridCtrl::setTrackSize(bool columns, int index, int size)
{
    if (index < 0 || index >= trackCount(columns) || size < 0)
        return FALSE;
    if (!columns && index < m_fixedRows)
        size = headingRowHeight(size);
    storeTrackSize(columns, index, size);
    if (m_allowDraw) {
        ResetScrollBars();
        invalidateAll();
    }
    return TRUE;
}

void CGridCtrl::SetColumnBaseWidth(int col, int baseWidth)
{
    if (col < 0 || col >= m_cols)
        return;
    m_colData[size_t(col)].baseWidth = baseWidth;
}

int CGridCtrl::GetColumnBaseWidth(int col) const
{
    if (col < 0 || col >= m_cols)
        return 0;
    return m_colData[size_t(col)].baseWidth;
}

int CGridCtrl::GetFixedRowHeight() const
{
    return fixedExtent(false);
}

int CGridCtrl::GetFixedColumnWidth() const
{
    return fixedExtent(true);
}

int CGridCtrl::fixedExtent(bool columns) const
{
    int extent = 0;
    for (int i = 0; i < fixedTrackCount(columns); ++i)
        extent += trackSize(columns, i);
    return extent;
}

int CGridCtrl::trackSize(bool columns, int index) const
{
    return columns ? m_colData[size_t(index)].width : m_rowData[size_t(index)].height;
}

int CGridCtrl::trackStart(bool columns, int index, int firstScrolled, int stopPast) const
{
    int pos = 0;
    int from = 0;
    if (index >= fixedTrackCount(columns)) {
        pos = fixedExtent(columns);
        from = firstScrolled;
    }
    for (int i = from; i < index && pos <= stopPast; ++i)
        pos += trackSize(columns, i);
    return pos;
}

int CGridCtrl::GetVirtualWidth() const
{
    int w = 0;
    for (const GRID_COLUMN &c : m_colData)
        w += c.width;
    return w;
}

BOOL CGridCtrl::SetFillColumn(int col)
{
    if (col == -1)
        col = m_cols - 1;
    if (col < 0 || col >= m_cols)
        return FALSE;
    m_fitMode = ColumnFitFill;
    m_fillColumn = col;
    ApplyColumnFit();
    if (m_allowDraw)
        invalidateAll();
    return TRUE;
}

BOOL CGridCtrl::SetProportionalColumns()
{
    for (int c = m_fixedCols; c < m_cols; ++c)
        m_colData[size_t(c)].baseWidth = m_colData[size_t(c)].width;
    m_fitMode = ColumnFitProportional;
    ApplyColumnFit();
    if (m_allowDraw)
        invalidateAll();
    return TRUE;
}

void CGridCtrl::ApplyColumnFit()
{
    const int client = clientWidth();
    if (m_fitMode == ColumnFitFill && m_fillColumn >= 0 && m_fillColumn < m_cols) {
        int space = client - GetFixedColumnWidth();
        for (int c = m_fixedCols; c < m_cols; ++c) {
            if (c != m_fillColumn)
                space -= m_colData[size_t(c)].width;
        }
        if (space > 0)
            m_colData[size_t(m_fillColumn)].width = space;
    } else if (m_fitMode == ColumnFitProportional) {
        // Never negative: a client narrower than the fixed columns leaves nothing to share.
        int space = std::max(0, client - GetFixedColumnWidth());
        int sum = 0;
        for (int c = m_fixedCols; c < m_cols; ++c)
            sum += m_colData[size_t(c)].baseWidth;
        for (int c = m_fixedCols; c < m_cols; ++c) {
            GRID_COLUMN &col = m_colData[size_t(c)];
            int width;
            if (sum > 0) {
                width = int(qint64(space) * col.baseWidth / sum);
                space -= width;
                sum -= col.baseWidth;
            } else {
                width = space;
                space = 0;
            }
            col.width = std::max(0, width);
        }
    }
    ResetScrollBars();
}

void CGridCtrl::ResetScrollBars()
{
    if (!m_allowDraw || m_destroying)
        return;
    const int fixedH = GetFixedRowHeight();
    const int fixedW = GetFixedColumnWidth();
    const int pageH = clientHeight() - fixedH;
    const int pageW = clientWidth() - fixedW;
    if (pageH <= 0 || pageW <= 0)
        return;
    const int bodyH = m_virtualHeight - fixedH;
    const int bodyW = GetVirtualWidth() - fixedW;
    QScrollBar *vb = verticalScrollBar();
    QScrollBar *hb = horizontalScrollBar();
    vb->setPageStep(pageH);
    hb->setPageStep(pageW);
    vb->setSingleStep(std::max(1, m_defaultRowHeight));
    hb->setSingleStep(std::max(1, m_defaultColWidth / 4));
    // The last scroll position shows the end of the body at the bottom (right) of the client area:
    // total - page, 0 when the body fits.
    vb->setRange(0, pageH < bodyH ? bodyH - pageH : 0);
    hb->setRange(0, pageW < bodyW ? bodyW - pageW : 0);
}

int CGridCtrl::GetScrollPos32(Qt::Orientation bar) const
{
    return bar == Qt::Vertical ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

BOOL CGridCtrl::SetScrollPos32(Qt::Orientation bar, int pos)
{
    (bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar())->setValue(pos);
    return TRUE;
}

GRID_CELLID CGridCtrl::GetTopleftNonFixedCell() const
{
    return GRID_CELLID(firstScrolledTrack(false), firstScrolledTrack(true));
}

// The first scrolled track shown: the one the scroll position reaches past the heading tracks, or the
// next one of nonzero size; never past the last track.
int CGridCtrl::firstScrolledTrack(bool columns) const
{
    const int scrolled = GetScrollPos32(columns ? Qt::Horizontal : Qt::Vertical);
    const int last = trackCount(columns) - 1;
    int index = fixedTrackCount(columns);
    int end = 0;
    while (end < scrolled && index < last) {
        end += trackSize(columns, index);
        ++index;
    }
    while (index < last && trackSize(columns, index) == 0)
        ++index;
    return index;
}

GRID_RANGE CGridCtrl::GetVisibleNonFixedCellRange(QRect *rect) const
{
    const GRID_CELLID tl = GetTopleftNonFixedCell();
    int bottom = 0;
    int right = 0;
    const int maxRow = lastVisibleTrack(false, tl.row, clientHeight(), &bottom);
    const int maxCol = lastVisibleTrack(true, tl.col, clientWidth(), &right);
    if (rect)
        *rect = gridWinRect(0, 0, right, bottom);
    return GRID_RANGE(tl.row, tl.col, maxRow, maxCol);
}

// The last track shown from the scrolled track first on in a client extent of clientExtent; *end gets the
// far edge of the tracks shown, which stops at the client's edge.
int CGridCtrl::lastVisibleTrack(bool columns, int first, int clientExtent, int *end) const
{
    const int count = trackCount(columns);
    int edge = fixedExtent(columns);
    int index = first;
    for (; index < count; ++index) {
        edge += trackSize(columns, index);
        if (edge >= clientExtent) {
            edge = clientExtent;
            break;
        }
    }
    *end = edge;
    return std::min(index, count - 1);
}

// Whether the cell exists and lies in no row or column scrolled out before topLeft.
bool CGridCtrl::isCellInView(int row, int col, const GRID_CELLID &topLeft) const
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return false;
    return !(row >= m_fixedRows && row < topLeft.row) && !(col >= m_fixedCols && col < topLeft.col);
}

BOOL CGridCtrl::GetCellOrigin(int row, int col, QPoint *pt) const
{
    const GRID_CELLID tl = GetTopleftNonFixedCell();
    if (!isCellInView(row, col, tl))
        return FALSE;
    if (pt)
        *pt = QPoint(trackStart(true, col, tl.col), trackStart(false, row, tl.row));
    return TRUE;
}

BOOL CGridCtrl::GetCellRect(int row, int col, QRect *rect) const
{
    QPoint o;
    if (!GetCellOrigin(row, col, &o))
        return FALSE;
    if (rect)
        *rect = QRect(o.x(), o.y(), GetColumnWidth(col), GetRowHeight(row));
    return TRUE;
}

BOOL CGridCtrl::GetCellRangeRect(const GRID_RANGE &range, QRect *rect) const
{
    QPoint a, b;
    if (!GetCellOrigin(range.minRow, range.minCol, &a) || !GetCellOrigin(range.maxRow, range.maxCol, &b))
        return FALSE;
    if (rect)
        *rect = gridWinRect(a.x(), a.y(), b.x() + GetColumnWidth(range.maxCol), b.y() + GetRowHeight(range.maxRow));
    return TRUE;
}

GRID_CELLID CGridCtrl::GetCellFromPt(const QPoint &pt, BOOL allowFixed) const
{
    const GRID_CELLID tl = GetTopleftNonFixedCell();
    GRID_CELLID cell;
    cell.col = gridTrackAt(pt.x(), GetFixedColumnWidth(), m_fixedCols, tl.col, m_cols, m_resizeMargin, allowFixed,
                           [this](int c) { return m_colData[size_t(c)].width; });
    cell.row = gridTrackAt(pt.y(), GetFixedRowHeight(), m_fixedRows, tl.row, m_rows, m_resizeMargin, allowFixed,
                           [this](int r) { return m_rowData[size_t(r)].height; });
    return cell;
}

BOOL CGridCtrl::GetTextRect(int row, int col, QRect *rect) const
{
    const CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    QRect r;
    if (!GetCellRect(row, col, &r))
        return FALSE;
    if (m_imageList && cell->image >= 0 && cell->image < int(m_imageList->size()))
        r.setLeft(r.left() + (*m_imageList)[size_t(cell->image)].width() + m_margin);
    if (rect)
        *rect = r;
    return TRUE;
}

BOOL CGridCtrl::IsOverRowDivider(const QPoint &pt) const
{
    return isOverDivider(false, pt);
}

BOOL CGridCtrl::IsOverColumnDivider(const QPoint &pt) const
{
    return isOverDivider(true, pt);
}

// Whether pt, over the heading columns (rows) or heading rows (columns), lies within the resize margin of
// a scrolled track's far edge, or of its start where it is not the first scrolled track.
BOOL CGridCtrl::isOverDivider(bool columns, const QPoint &pt) const
{
    const auto along = [columns](const QPoint &p) { return columns ? p.x() : p.y(); };
    const int across = columns ? pt.y() : pt.x();
    if (across >= fixedExtent(!columns))
        return FALSE;
    const GRID_CELLID cell = GetCellFromPt(pt);
    QPoint origin;
    if (!cell.IsValid() || !GetCellOrigin(cell.row, cell.col, &origin))
        return FALSE;
    const int index = columns ? cell.col : cell.row;
    const int fixed = fixedTrackCount(columns);
    if (index < fixed)
        return FALSE;
    if (along(pt) - along(origin) <= m_resizeMargin && index != fixed)
        return TRUE;
    const int size = checkedTrackSize(columns, index);
    return along(origin) + size - along(pt) <= m_resizeMargin ? TRUE : FALSE;
}

// A cell is visible when its left edge lies within the client width and its bottom edge within the client
// height plus a fifth of the default row height; a scrolled row after the first shown that starts below the
// client is not.
BOOL CGridCtrl::IsCellVisible(int row, int col) const
{
    const GRID_CELLID tl = GetTopleftNonFixedCell();
    if (!isCellInView(row, col, tl))
        return FALSE;
    const int ch = clientHeight();
    if (trackStart(true, col, tl.col, clientWidth()) > clientWidth())
        return FALSE;
    // A row that starts past the client's bottom and its tolerance is not visible, however far past: the
    // walk stops there, so a row appended to a long table costs no walk over the rows before it.
    const int tolerance = m_defaultRowHeight > 0 ? int(0.2 * m_defaultRowHeight) : DialogBaseUnits().height() * 2 / 8;
    const int limit = ch + std::max(0, tolerance);
    const int top = trackStart(false, row, tl.row, limit);
    if (top > limit || (row > tl.row && top > ch))
        return FALSE;
    const int bottom = top + m_rowData[size_t(row)].height;
    return bottom <= ch + tolerance;
}

void CGridCtrl::EnsureVisible(int row, int col)
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return;
    const BOOL was = m_allowDraw;
    m_allowDraw = FALSE;
    for (int guard = 0; guard < m_rows + m_cols + 4 && !IsCellVisible(row, col); ++guard) {
        const GRID_RANGE before = GetVisibleNonFixedCellRange();
        if (col >= m_fixedCols && col > before.maxCol)
            OnHScroll(SB_LINEDOWN);
        else if (col >= m_fixedCols && col < before.minCol)
            OnHScroll(SB_LINEUP);
        if (row >= m_fixedRows && row > before.maxRow)
            OnVScroll(SB_LINEDOWN);
        else if (row >= m_fixedRows && row < before.minRow)
            OnVScroll(SB_LINEUP);
        if (GetVisibleNonFixedCellRange() == before)
            break;
    }
    QRect r;
    if (GetCellRect(row, col, &r)) {
        if (col >= m_fixedCols && winRight(r) > clientWidth())
            OnHScroll(SB_LINEDOWN);
        if (row >= m_fixedRows && GetCellRect(row, col, &r) && winBottom(r) > clientHeight())
            OnVScroll(SB_LINEDOWN);
    }
    m_allowDraw = was;
    invalidateAll();
}

BOOL CGridCtrl::RedrawCell(int row, int col)
{
    // A row being filled is asked for because it is painted or about to be: its cells are not
    // redrawn one by one (from inside a paint that would ask for another).
    if (!m_allowDraw || m_destroying || m_filling > 0)
        return FALSE;
    if (!IsCellVisible(row, col))
        return FALSE;
    QRect r;
    if (!GetCellRect(row, col, &r))
        return FALSE;
    viewport()->update(r.adjusted(0, 0, 1, 1));
    return TRUE;
}

BOOL CGridCtrl::RedrawRange(const GRID_RANGE &range)
{
    if (!m_allowDraw || m_destroying)
        return FALSE;
    const GRID_RANGE vis = GetVisibleNonFixedCellRange();
    GRID_RANGE r(std::max(range.minRow, vis.minRow), std::max(range.minCol, vis.minCol),
                 std::min(range.maxRow, vis.maxRow), std::min(range.maxCol, vis.maxCol));
    // Fixed columns of the rows are repainted with the rest.
    if (range.minCol < m_fixedCols)
        r.minCol = range.minCol;
    if (r.minRow > r.maxRow || r.minCol > r.maxCol)
        return FALSE;
    QRect rect;
    if (!GetCellRangeRect(r, &rect))
        return FALSE;
    viewport()->update(rect.adjusted(0, 0, 1, 1));
    return TRUE;
}

BOOL CGridCtrl::InvalidateRow(int row)
{
    return RedrawRange(GRID_RANGE(row, 0, row, m_cols - 1));
}

BOOL CGridCtrl::InvalidateCellRect(const GRID_CELLID &cell)
{
    if (!m_allowDraw || !IsCellVisible(cell.row, cell.col))
        return FALSE;
    QRect r;
    if (!GetCellRect(cell.row, cell.col, &r))
        return FALSE;
    if (!(m_gridLines & 2))
        r.adjust(0, 0, 1, 0);
    if (!(m_gridLines & 1))
        r.adjust(0, 0, 0, 1);
    viewport()->update(r);
    return TRUE;
}

BOOL CGridCtrl::RedrawCellNow(int row, int col, QPainter *painter)
{
    if (!m_allowDraw || !IsCellVisible(row, col))
        return FALSE;
    QRect r;
    if (!GetCellRect(row, col, &r))
        return FALSE;
    if (!painter) {
        // Qt paints only inside paint events: the cell is repainted at the next one.
        viewport()->update(r.adjusted(0, 0, 1, 1));
        return TRUE;
    }
    if (row < m_fixedRows || col < m_fixedCols)
        return DrawFixedCell(painter, row, col, gridWinRect(r.x(), r.y(), winRight(r) - 1, winBottom(r) - 1), TRUE);
    int right = winRight(r) - 1;
    int bottom = winBottom(r) - 1;
    if (!(m_gridLines & 2))
        ++right;
    if (!(m_gridLines & 1))
        ++bottom;
    const QRect cellRect = gridWinRect(r.x(), r.y(), right, bottom);
    if (cellRect.isEmpty())
        return FALSE;
    const BOOL ok = DrawCell(painter, row, col, cellRect, TRUE);
    painter->save();
    painter->setPen(QPen(ColorFromRef(m_crGridLine), 0));
    if (m_gridLines & 1)
        painter->drawLine(QPoint(r.x(), winBottom(r) - 1), QPoint(winRight(r), winBottom(r) - 1));
    if (m_gridLines & 2)
        painter->drawLine(QPoint(winRight(r) - 1, r.y()), QPoint(winRight(r) - 1, winBottom(r)));
    painter->restore();
    return ok;
}

BOOL CGridCtrl::RedrawRow(int row)
{
    BOOL all = TRUE;
    for (int col = 0; col < m_cols; ++col) {
        if (!RedrawCellNow(row, col))
            all = FALSE;
    }
    return all;
}

BOOL CGridCtrl::SetRedraw(BOOL allow, BOOL resetScrollBars)
{
    const BOOL was = m_allowDraw;
    m_allowDraw = allow ? TRUE : FALSE;
    if (allow && !was)
        invalidateAll();
    if (allow && resetScrollBars)
        ResetScrollBars();
    return was;
}

void CGridCtrl::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    if (m_inResize)
        return;
    m_inResize = true;
    EndEditing();
    ResetScrollBars();
    ApplyColumnFit();
    m_inResize = false;
}

// ---------------------------------------------------------------------------------------------------------
// Scrolling

void CGridCtrl::scrollContentsBy(int dx, int dy)
{
    (void)dx;
    (void)dy;
    if (m_titleTip)
        m_titleTip->Hide();
    invalidateAll();
}

// One scroll step along either axis: `first` is the first visible non-fixed line, `fixed`
// the count of fixed lines, `extent` the height of a row or width of a column.
static void ScrollGridBar(QScrollBar *sb, int code, int page, int first, int fixed,
                          const std::function<int(int)> &extent)
{
    const int pos = sb->value();
    switch (code) {
    case CGridCtrl::SB_LINEUP:
        if (pos > 0 && first > fixed) {
            int line = first - 1;
            while (line > fixed && extent(line) == 0)
                --line;
            sb->setValue(std::max(0, pos - extent(line)));
        }
        break;
    case CGridCtrl::SB_LINEDOWN:
        if (pos < sb->maximum() && first >= 0)
            sb->setValue(std::min(sb->maximum(), pos + std::max(0, extent(first))));
        break;
    case CGridCtrl::SB_PAGEUP: sb->setValue(std::max(0, pos - page)); break;
    case CGridCtrl::SB_PAGEDOWN: sb->setValue(std::min(sb->maximum(), pos + page)); break;
    case CGridCtrl::SB_TOP: sb->setValue(0); break;
    case CGridCtrl::SB_BOTTOM: sb->setValue(sb->maximum()); break;
    default: break;
    }
}

void CGridCtrl::OnVScroll(int code)
{
    scrollTracks(false, code);
}

void CGridCtrl::OnHScroll(int code)
{
    scrollTracks(true, code);
}

// Scrolls the rows or the columns by the scroll bar code; a column scroll also sets the bars up again.
void CGridCtrl::scrollTracks(bool columns, int code)
{
    if (!hasFocus() && IsEditing())
        EndEditing();
    if (m_titleTip)
        m_titleTip->Hide();
    const GRID_CELLID tl = GetTopleftNonFixedCell();
    ScrollGridBar(columns ? horizontalScrollBar() : verticalScrollBar(), code,
                  (columns ? clientWidth() : clientHeight()) - fixedExtent(columns),
                  columns ? tl.col : tl.row, fixedTrackCount(columns),
                  [this, columns](int i) { return checkedTrackSize(columns, i); });
    if (columns)
        ResetScrollBars();
    invalidateAll();
}

// ---------------------------------------------------------------------------------------------------------
// Painting

void CGridCtrl::paintEvent(QPaintEvent *e)
{
    if (!m_allowDraw)
        return;
    QPainter painter(viewport());
    OnDraw(&painter, e->rect());
    drawResizeBand(&painter);
}

QImage CGridCtrl::RenderToImage()
{
    QImage img(viewport()->size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter painter(&img);
    OnDraw(&painter, img.rect());
    drawResizeBand(&painter);
    return img;
}

void CGridCtrl::drawResizeBand(QPainter *painter)
{
    if (m_bandX < 0 && m_bandY < 0)
        return;
    painter->save();
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (m_bandX >= 0)
        painter->fillRect(QRect(m_bandX, 0, 2, clientHeight()), Qt::white);
    if (m_bandY >= 0)
        painter->fillRect(QRect(0, m_bandY, clientWidth(), 2), Qt::white);
    painter->restore();
}

BOOL CGridCtrl::OnDraw(QPainter *painter, const QRect &clip)
{
    if (clip.isEmpty())
        return FALSE;
    const int cw = clientWidth();
    const int ch = clientHeight();
    const int fixedW = GetFixedColumnWidth();
    const int fixedH = GetFixedRowHeight();
    QRect visRect;
    const GRID_RANGE vis = GetVisibleNonFixedCellRange(&visRect);

    // background
    {
        const QColor fixedBk = ColorFromRef(GetFixedBkColour());
        const QColor cellBk = ColorFromRef(GetBkColour());
        const QColor outerBk = ColorFromRef(GetOuterBkColour());
        int areaBottom = m_fillWholeClient ? ch : std::min(ch, winBottom(visRect));
        int areaRight = m_fillWholeClient ? cw : std::min(cw, winRight(visRect));
        if (m_rows == 0 || m_cols == 0) {
            areaBottom = m_fillWholeClient ? ch : fixedH;
            areaRight = m_fillWholeClient ? cw : fixedW;
        }
        painter->fillRect(gridWinRect(0, 0, fixedW, areaBottom).intersected(clip), fixedBk);
        painter->fillRect(gridWinRect(std::max(0, fixedW - 1), 0, areaRight, fixedH).intersected(clip), fixedBk);
        painter->fillRect(gridWinRect(fixedW, fixedH, areaRight, areaBottom).intersected(clip), cellBk);
        painter->fillRect(gridWinRect(areaRight, 0, cw, ch).intersected(clip), outerBk);
        painter->fillRect(gridWinRect(0, areaBottom, areaRight, ch).intersected(clip), outerBk);
    }
    if (m_rows == 0 || m_cols == 0)
        return TRUE;

    // separators of the heading rows and columns
    painter->save();
    painter->setPen(QPen(ColorFromRef(GetSysColor(COLOR_3DDKSHADOW)), 0));
    {
        int y = 0;
        for (int r = 0; r < m_fixedRows; ++r) {
            y += GetRowHeight(r);
            painter->drawLine(0, y - 1, cw - 1, y - 1);
        }
        int x = 0;
        for (int c = 0; c < m_fixedCols; ++c) {
            x += GetColumnWidth(c);
            painter->drawLine(x - 1, 0, x - 1, ch - 1);
        }
    }
    painter->restore();

    // The cells are painted row by row (the headings of the scrolled columns column by column), each walk
    // skipping the tracks that end before the clip and stopping at the first one that starts past it.
    // Scrolled columns narrower than 2 pixels are not painted.
    const auto rowHeight = [this](int r) { return GetRowHeight(r); };
    const auto columnWidth = [this](int c) { return GetColumnWidth(c); };
    const auto walkRows = [&](int first, int last, int top, const auto &visit) {
        forEachTrackInClip(first, last, top, clip.top(), clip.bottom(), 0, rowHeight, visit);
    };
    const auto walkColumns = [&](int first, int last, int left, int minWidth, const auto &visit) {
        forEachTrackInClip(first, last, left, clip.left(), clip.right(), minWidth, columnWidth, visit);
    };
    // fixed x fixed
    walkRows(0, m_fixedRows - 1, 0, [&](int r, int y, int h) {
        walkColumns(0, m_fixedCols - 1, 0, 0, [&](int c, int x, int w) {
            const QRect rect = gridWinRect(x, y, x + w - 1, y + h - 1);
            if (rect.intersects(clip))
                DrawFixedCell(painter, r, c, rect, FALSE);
        });
    });
    // fixed columns of the visible rows
    walkRows(vis.minRow, vis.maxRow, fixedH, [&](int r, int y, int h) {
        walkColumns(0, m_fixedCols - 1, 0, 0, [&](int c, int x, int w) {
            DrawFixedCell(painter, r, c, gridWinRect(x, y, x + w - 1, y + h - 1), FALSE);
        });
    });
    // fixed rows of the visible columns
    walkColumns(vis.minCol, vis.maxCol, fixedW, 2, [&](int c, int x, int w) {
        walkRows(0, m_fixedRows - 1, 0, [&](int r, int y, int h) {
            DrawFixedCell(painter, r, c, gridWinRect(x, y, x + w - 1, y + h - 1), FALSE);
        });
    });
    // the body: a cell leaves the pixel of each grid line drawn past it
    walkRows(vis.minRow, vis.maxRow, fixedH, [&](int r, int y, int h) {
        walkColumns(vis.minCol, vis.maxCol, fixedW, 2, [&](int c, int x, int w) {
            const int right = (m_gridLines & 2) ? x + w - 1 : x + w;
            const int bottom = (m_gridLines & 1) ? y + h - 1 : y + h;
            const QRect rect = gridWinRect(x, y, right, bottom);
            if (!rect.isEmpty())
                DrawCell(painter, r, c, rect, FALSE);
        });
    });
    // grid lines
    painter->save();
    painter->setPen(QPen(ColorFromRef(m_crGridLine), 0));
    // on the last pixel of every visible scrolled track, whatever the clip
    constexpr int anywhere = std::numeric_limits<int>::max();
    if (m_gridLines & 2)
        forEachTrackInClip(vis.minCol, vis.maxCol, fixedW, -anywhere, anywhere, 1, columnWidth, [&](int, int x, int w) {
            painter->drawLine(x + w - 1, fixedH, x + w - 1, winBottom(visRect) - 1);
        });
    if (m_gridLines & 1)
        forEachTrackInClip(vis.minRow, vis.maxRow, fixedH, -anywhere, anywhere, 1, rowHeight, [&](int, int y, int h) {
            painter->drawLine(std::max(0, fixedW - 1), y + h - 1, winRight(visRect) - 1, y + h - 1);
        });
    painter->restore();
    return TRUE;
}

bool CGridCtrl::IsPrinting(QPainter *painter) const
{
    return m_printing || (painter && painter->device() && painter->device()->devType() == QInternal::Printer);
}

// The cell to paint: none where painting is off outside printing, or where there is no such cell.
const CGridCell *CGridCtrl::cellToPaint(int row, int col) const
{
    return !m_allowDraw && !m_printing ? nullptr : GetCell(row, col);
}

BOOL CGridCtrl::DrawFixedCell(QPainter *painter, int row, int col, QRect rect, BOOL erase)
{
    const CGridCell *cell = cellToPaint(row, col);
    if (!cell)
        return FALSE;
    const bool printing = IsPrinting(painter);
    if (!printing)
        painter->fillRect(rect, ColorFromRef(cell->crBk != CLR_DEFAULT ? cell->crBk : GetFixedBkColour()));
    painter->save();
    painter->setFont(cell->font);
    // raised edge
    const int l = rect.x(), t = rect.y(), r = winRight(rect), b = winBottom(rect);
    painter->setPen(QPen(ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT)), 0));
    lineExcl(painter, QPoint(r, t), QPoint(l, t));
    lineExcl(painter, QPoint(l, t), QPoint(l, b));
    painter->setPen(QPen(ColorFromRef(GetSysColor(COLOR_3DDKSHADOW)), 0));
    lineExcl(painter, QPoint(r, t), QPoint(r, b));
    lineExcl(painter, QPoint(r, b), QPoint(l, b));
    QRect inner = rect.adjusted(1, 1, -1, -1);
    if (m_imageList && cell->image >= 0 && cell->image < int(m_imageList->size())) {
        const QPixmap &pm = (*m_imageList)[size_t(cell->image)];
        painter->drawPixmap(inner.x() + m_margin / 2, inner.y() + (inner.height() - pm.height()) / 2, pm);
        inner.setLeft(inner.left() + pm.width() + m_margin);
    }
    painter->setPen(ColorFromRef(cell->crFg != CLR_DEFAULT ? cell->crFg : GetFixedTextColour()));
    inner.adjust(m_margin, 0, -m_margin, 0);
    unsigned fmt = cell->format;
    if (cell->ellipsis == 1)
        fmt |= DT_END_ELLIPSIS;
    else if (cell->ellipsis == 2)
        fmt |= DT_PATH_ELLIPSIS;
    DrawTextFlags(painter, inner, cell->text, fmt | DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE);
    painter->restore();
    return TRUE;
}

void CGridCtrl::DrawCheckBox(QPainter *painter, const CGridCell &cell, const QRect &rect, int type)
{
    if (cell.value.IsEmpty())
        return;
    bool state = false;
    try {
        state = VariantToBool(cell.value);
    } catch (const ComError &) {
        // A value that is no boolean draws as an empty box; painting goes on.
        state = false;
    }
    const QSize box = CheckBoxSize();
    const int W = box.width();
    const int H = box.height();
    const int left = rect.x(), top = rect.y(), right = winRight(rect), bottom = winBottom(rect);
    const int x0 = cell.textIsNull ? left + (right - W - left) / 2 - 1 : left + m_margin;
    const int y0 = top + (bottom - top - H) / 2;
    const bool enabled = isEnabled();
    const QColor fill = enabled ? Qt::white : ColorFromRef(m_crBkDisabled);
    const QColor pen = enabled ? Qt::black : ColorFromRef(m_crTextDisabled);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(gridWinRect(x0, y0, x0 + W + 1, y0 + H + 1), fill);
    painter->setPen(QPen(pen, 0));
    lineExcl(painter, QPoint(x0, y0), QPoint(x0 + W + 1, y0));
    lineExcl(painter, QPoint(x0 + W + 1, y0), QPoint(x0 + W + 1, y0 + H + 1));
    lineExcl(painter, QPoint(x0 + W + 1, y0 + H + 1), QPoint(x0, y0 + H + 1));
    lineExcl(painter, QPoint(x0, y0 + H + 1), QPoint(x0, y0));
    if (type == GRID_TYPE_CHECKBOX) {
        if (state) {
            const int d = H / 3;
            const int L = W - d - 1;
            for (int k = 0; k < 3; ++k) {
                const int b = y0 + H - k;
                lineExcl(painter, QPoint(x0 + 2, b - d), QPoint(x0 + 1 + d, b - 1));
                lineExcl(painter, QPoint(x0 + 1 + d, b - 1), QPoint(x0 + 1 + d + L, b - 1 - L));
            }
            painter->setPen(QPen(enabled ? QColor(Qt::white) : ColorFromRef(m_crTextDisabled), 0));
            lineExcl(painter, QPoint(x0 + W, y0 + 1), QPoint(x0 + W, y0 + H));
        }
    } else {
        lineExcl(painter, QPoint(x0 + 2, y0 + H / 2 + 1), QPoint(x0 + W, y0 + H / 2 + 1));
        if (!state)
            lineExcl(painter, QPoint(x0 + W / 2 + 1, y0 + 2), QPoint(x0 + W / 2 + 1, y0 + H));
    }
    painter->restore();
}

BOOL CGridCtrl::DrawCell(QPainter *painter, int row, int col, QRect rect, BOOL erase)
{
    const CGridCell *cell = cellToPaint(row, col);
    if (!cell)
        return FALSE;
    const bool printing = IsPrinting(painter);
    const bool focused = hasFocus() || IsEditing();
    const QColor bk = ColorFromRef(cell->crBk != CLR_DEFAULT ? cell->crBk : GetBkColour());
    QColor text = ColorFromRef(cell->crFg != CLR_DEFAULT ? cell->crFg : GetTextColour());
    painter->save();
    const bool selected = (m_listMode && m_selectedRows.count(row)) || (cell->state & GRID_STATE_SELECTED);
    // A selected cell shows in the highlight colour, the inactive one while the grid has not
    // the focus; the focused cell's frame is drawn over it, so the focused row of a list is
    // seen selected too.
    const bool highlighted = !m_noHighlight && selected && !(cell->state & GRID_STATE_NOHIGHLIGHT) && !printing;
    if (!isEnabled()) {
        painter->fillRect(rect, ColorFromRef(m_crBkDisabled));
        text = ColorFromRef(m_crTextDisabled);
    } else {
        if (highlighted) {
            const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
            const QPalette colours = QApplication::palette();
            painter->fillRect(rect, focused ? ColorFromRef(GetSysColor(COLOR_HIGHLIGHT))
                                            : colours.color(group, QPalette::Highlight));
            text = focused ? ColorFromRef(GetSysColor(COLOR_HIGHLIGHTTEXT)) : colours.color(group, QPalette::HighlightedText);
        } else {
            painter->fillRect(rect, bk);
        }
        if (focused && !m_noFocusFrame && (cell->state & GRID_STATE_FOCUSED) && !(cell->state & GRID_STATE_NOFOCUSFRAME)
            && !printing) {
            painter->setPen(QPen(Qt::black, 0));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }
    if ((cell->state & GRID_STATE_DROPTARGET) && !printing) {
        painter->setPen(QPen(Qt::black, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->setFont(cell->font);
    painter->setPen(text);
    unsigned fmt = cell->format;
    if (cell->ellipsis == 1)
        fmt |= DT_END_ELLIPSIS;
    else if (cell->ellipsis == 2)
        fmt |= DT_PATH_ELLIPSIS;

    QRect r = rect;
    if (cell->type == GRID_TYPE_BUTTON) {
        r.adjust(m_margin, 0, -m_margin, 0);
        DrawTextFlags(painter, r, cell->text, fmt | DT_EDITCONTROL | DT_NOPREFIX);
        painter->restore();
        GRIDDRAWNOTIFY nd;
        nd.row = row;
        nd.col = col;
        nd.painter = painter;
        nd.rect = r;
        SendNotifyRecord(this, GRIDN_BUTTONDRAWN, &nd.hdr);
        return TRUE;
    }
    if (cell->type == GRID_TYPE_CHECKBOX || cell->type == GRID_TYPE_PLUSMINUS) {
        DrawCheckBox(painter, *cell, r, cell->type);
        painter->setPen(text);
        r.setLeft(r.left() + CheckBoxSize().width() + 2 * m_margin);
    }
    if (m_imageList && cell->image >= 0 && cell->image < int(m_imageList->size())) {
        const QPixmap &pm = (*m_imageList)[size_t(cell->image)];
        painter->drawPixmap(r.x() + m_margin / 2, r.y() + (r.height() - pm.height()) / 2, pm);
        r.setLeft(r.left() + pm.width() + m_margin);
    }
    r.adjust(m_margin, 0, -m_margin, 0);
    DrawTextFlags(painter, r, cell->text, fmt | DT_EDITCONTROL | DT_NOPREFIX);
    painter->restore();
    return TRUE;
}

QSize CGridCtrl::GetCellExtent(int row, int col, QPainter *painter)
{
    const CGridCell *cell = GetCell(row, col);
    if (!cell)
        return QSize(0, 0);
    QFont f = cell->font;
    if (row < m_fixedRows || col < m_fixedCols)
        f.setWeight(QFont::DemiBold);
    const QFontMetrics fm = painter && painter->device() ? QFontMetrics(f, painter->device()) : QFontMetrics(f);
    const QSize box = CheckBoxSize();
    const int tw = fm.horizontalAdvance(cell->text);
    const int th = fm.height();
    int w = std::max(tw, box.width()) + 2 * m_margin;
    int h = std::max(th, box.height()) + 2 * m_margin;
    // A fixed cell draws its text inside its raised edge, one pixel on each side.
    if (row < m_fixedRows || col < m_fixedCols)
        w += 2;
    if (cell->type == GRID_TYPE_CHECKBOX || cell->type == GRID_TYPE_PLUSMINUS) {
        w += box.width();
        h += box.height();
    }
    if (m_imageList && cell->image >= 0 && cell->image < int(m_imageList->size())) {
        const QPixmap &pm = (*m_imageList)[size_t(cell->image)];
        w += pm.width() + m_margin;
        h = std::max(h, pm.height());
    }
    return QSize(w, h);
}

BOOL CGridCtrl::AutoSizeColumn(int col, int minimum)
{
    return autoSizeTrack(true, col, minimum);
}

BOOL CGridCtrl::AutoSizeRow(int row, int minimum)
{
    return autoSizeTrack(false, row, minimum);
}

// Stores the size of an existing track; the rows' total height follows every row's.
void CGridCtrl::storeTrackSize(bool columns, int index, int size)
{
    if (columns) {
        m_colData[size_t(index)].width = size;
    } else {
        m_virtualHeight += size - m_rowData[size_t(index)].height;
        m_rowData[size_t(index)].height = size;
    }
}

// Sizes a column (row) to its widest (tallest) cell and 2 pixels more, at least minimum plus 2.
BOOL CGridCtrl::autoSizeTrack(bool columns, int index, int minimum)
{
    if (index < 0 || index >= trackCount(columns))
        return FALSE;
    int extent = minimum;
    for (int other = 0; other < trackCount(!columns); ++other) {
        const QSize cell = columns ? GetCellExtent(other, index, nullptr) : GetCellExtent(index, other, nullptr);
        extent = std::max(extent, columns ? cell.width() : cell.height());
    }
    storeTrackSize(columns, index, extent + 2);
    ResetScrollBars();
    return TRUE;
}
