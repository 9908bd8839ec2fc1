/*
 * Keeps the rectangles of a selection, merges their edges into segments, and paints or hit-tests
 * the result. AddRect and RemoveRect first update m_rects and m_bounds, then recompute the lines
 * whose owners may have changed; the rebuild methods read that new state. Horizontal and vertical
 * edges share m_lines: the first m_horizontalCount entries are horizontal, the rest vertical. Draw
 * inverts pixels, so a second call with the frame unchanged erases the first; erasing therefore
 * has to come before a change of selection or handle style.
 */
#include "controls/DragFrame.h"

#include "controls/DragHandles.h"

#include <QPainter>
#include <algorithm>

namespace {

// The same merging works for rows and columns: a segment covers [from, to) on line `fixed`.
struct Span
{
    // `fixed` is y for a horizontal segment and x for a vertical one.
    int fixed, from, to;
};

using Spans = std::vector<Span>;

// Adds [a, b) on line `fixed` of a list sorted by line and start, merging with touching or overlapping spans.
void AddSpan(Spans &spans, int fixed, int a, int b)
{
    for (size_t i = 0; i < spans.size(); ++i) {
        Span &s = spans[i];
        // Strict comparisons make spans that merely touch count as joined. With [0, 10) and [20,
        // 30) on the line, adding [10, 20) grows the first to [0, 20), which then absorbs the
        // second and ends as [0, 30).
        if (s.fixed != fixed || s.from > b || s.to < a)
            continue;
        s.from = std::min(s.from, a);
        s.to = std::max(s.to, b);
        // Only later spans can still be reached, since an earlier one touching [a, b) would have
        // been found first. Erasing behind i also leaves the reference s valid.
        size_t j = i + 1;
        while (j < spans.size() && spans[j].fixed == fixed && spans[j].from <= spans[i].to) {
            spans[i].to = std::max(spans[i].to, spans[j].to);
            spans.erase(spans.begin() + long(j));
        }
        return;
    }
    auto pos = std::find_if(spans.begin(), spans.end(), [&](const Span &s) {
        return s.fixed > fixed || (s.fixed == fixed && s.from > a);
    });
    spans.insert(pos, Span{fixed, a, b});
}

// Swaps the whole content of one line for `fresh`, which must be sorted and lie on that line. An
// empty `fresh` just deletes the line.
void ReplaceLine(Spans &spans, int fixed, const Spans &fresh)
{
    spans.erase(std::remove_if(spans.begin(), spans.end(), [&](const Span &s) { return s.fixed == fixed; }),
                spans.end());
    auto pos = std::find_if(spans.begin(), spans.end(), [&](const Span &s) { return s.fixed > fixed; });
    spans.insert(pos, fresh.begin(), fresh.end());
}

bool Contains(const std::vector<int> &v, int x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

} // namespace

CDragFrame::CDragFrame(int handleStyle) : m_handleStyle(handleStyle)
{
    Clear();
}

// Returns to the state without a selection; the handle style survives.
void CDragFrame::Clear()
{
    m_bounds = RECTI{};
    for (auto &h : m_handles)
        h = RECTI{};
    m_rects.clear();
    m_lines.clear();
    m_counts.clear();
    m_horizontalCount = 0;
    m_verticalCount = 0;
}

// Has to follow each change of m_bounds to a new rectangle, because hit tests and drawing use the
// stored squares. Handle n is kept at index n - 1.
void CDragFrame::UpdateHandles()
{
    for (int handle = 1; handle <= 9; ++handle) {
        const auto anchor = ctl::HandlePointOn(m_bounds, handle);
        // Left, top and centre anchors lie on a pixel of the frame; right and bottom ones lie one pixel
        // outside it, so their squares are centred on the last pixel inside.
        const int left = anchor.x - (ctl::HandleOnRight(handle) ? 4 : 3);
        // A top anchor at y = 10 gives rows 7 to 13, centred on 10; a bottom anchor at 50 gives
        // rows 46 to 52, centred on 49.
        const int top = anchor.y - (ctl::HandleOnBottom(handle) ? 4 : 3);
        m_handles[handle - 1] = RECTI{left, top, left + 7, top + 7};
    }
}

// Gives a null rectangle for a number outside 1 to 9, and also while nothing is selected, as Clear
// zeroes the squares.
QRect CDragFrame::GetHandleRect(int handle) const
{
    if (handle < 1 || handle > 9)
        return QRect();
    return m_handles[handle - 1].ToQRect();
}

// The segment array is rebuilt from the span list of the axis after each change; selections hold few segments.
void CDragFrame::AddHorizontalLine(int y, int x1, int x2)
{
    Spans h;
    for (int i = 0; i < m_horizontalCount; ++i)
        h.push_back({m_lines[i].start.y(), m_lines[i].start.x(), m_lines[i].end.x()});
    AddSpan(h, y, x1, x2);
    // Only the leading horizontal block is replaced. The vertical entries behind it stay, and
    // m_horizontalCount has to be set anew because it marks where they begin.
    m_lines.erase(m_lines.begin(), m_lines.begin() + m_horizontalCount);
    std::vector<LINE> fresh;
    for (const Span &s : h)
        fresh.push_back({QPoint(s.from, s.fixed), QPoint(s.to, s.fixed)});
    m_lines.insert(m_lines.begin(), fresh.begin(), fresh.end());
    m_horizontalCount = int(h.size());
    m_counts.assign(m_lines.size(), 2);
}

void CDragFrame::AddVerticalLine(int x, int y1, int y2)
{
    Spans v;
    for (int i = m_horizontalCount; i < int(m_lines.size()); ++i)
        v.push_back({m_lines[i].start.x(), m_lines[i].start.y(), m_lines[i].end.y()});
    AddSpan(v, x, y1, y2);
    // Cuts off the vertical tail before it is written again from the merged spans.
    m_lines.resize(m_horizontalCount);
    for (const Span &s : v)
        m_lines.push_back({QPoint(s.fixed, s.from), QPoint(s.fixed, s.to)});
    m_verticalCount = int(v.size());
    m_counts.assign(m_lines.size(), 2);
}

// AddHorizontalLine can only extend coverage; this derives row y afresh, so pieces that no
// rectangle owns any more vanish. m_bounds and m_rects must already hold the new state.
void CDragFrame::RebuildHorizontalLines(int y)
{
    Spans fresh;
    auto consider = [&](const RECTI &r) {
        // As bottom is excluded, a rectangle with top 10 and bottom 20 has its edges on rows 10
        // and 19.
        if (r.top == y || r.bottom - 1 == y)
            AddSpan(fresh, y, r.left, r.right);
    };
    if (!m_bounds.IsEmpty())
        consider(m_bounds);
    for (const RECTI &r : m_rects)
        consider(r);
    Spans h;
    for (int i = 0; i < m_horizontalCount; ++i)
        h.push_back({m_lines[i].start.y(), m_lines[i].start.x(), m_lines[i].end.x()});
    ReplaceLine(h, y, fresh);
    m_lines.erase(m_lines.begin(), m_lines.begin() + m_horizontalCount);
    std::vector<LINE> lines;
    for (const Span &s : h)
        lines.push_back({QPoint(s.from, s.fixed), QPoint(s.to, s.fixed)});
    m_lines.insert(m_lines.begin(), lines.begin(), lines.end());
    m_horizontalCount = int(h.size());
    m_counts.assign(m_lines.size(), 2);
}

// The counterpart for column x, with the same precondition; the right edge lies on column right -
// 1.
void CDragFrame::RebuildVerticalLines(int x)
{
    Spans fresh;
    auto consider = [&](const RECTI &r) {
        if (r.left == x || r.right - 1 == x)
            AddSpan(fresh, x, r.top, r.bottom);
    };
    if (!m_bounds.IsEmpty())
        consider(m_bounds);
    for (const RECTI &r : m_rects)
        consider(r);
    Spans v;
    for (int i = m_horizontalCount; i < int(m_lines.size()); ++i)
        v.push_back({m_lines[i].start.x(), m_lines[i].start.y(), m_lines[i].end.y()});
    ReplaceLine(v, x, fresh);
    m_lines.resize(m_horizontalCount);
    for (const Span &s : v)
        m_lines.push_back({QPoint(s.fixed, s.from), QPoint(s.fixed, s.to)});
    m_verticalCount = int(v.size());
    m_counts.assign(m_lines.size(), 2);
}

// The skip lists name lines already rebuilt from the current state, which contain these edges and
// need no second merge.
void CDragFrame::AddRectEdges(const RECTI &r, const std::vector<int> &skipRows, const std::vector<int> &skipCols)
{
    if (!Contains(skipRows, r.top))
        AddHorizontalLine(r.top, r.left, r.right);
    if (!Contains(skipRows, r.bottom - 1))
        AddHorizontalLine(r.bottom - 1, r.left, r.right);
    if (!Contains(skipCols, r.left))
        AddVerticalLine(r.left, r.top, r.bottom);
    if (!Contains(skipCols, r.right - 1))
        AddVerticalLine(r.right - 1, r.top, r.bottom);
}

void CDragFrame::AddRect(const QRect &rect)
{
    const RECTI r = RECTI::FromQRect(rect);
    // With no height, the bottom edge would fall one row above the top one, so empty rectangles
    // never enter m_rects.
    if (r.IsEmpty())
        return;
    // Stored before any rebuild, which reads m_rects. Duplicates are kept, and each needs its own
    // RemoveRect.
    m_rects.push_back(r);
    if (m_bounds.IsEmpty()) {
        m_bounds = r;
        UpdateHandles();
        AddRectEdges(r, {}, {});
        return;
    }
    // The bounds stay as they are, so only the edges of r can add coverage.
    if (r.left >= m_bounds.left && r.top >= m_bounds.top && r.right <= m_bounds.right && r.bottom <= m_bounds.bottom) {
        AddRectEdges(r, {}, {});
        return;
    }
    const RECTI old = m_bounds;
    m_bounds = RECTI{std::min(old.left, r.left), std::min(old.top, r.top), std::max(old.right, r.right),
                     std::max(old.bottom, r.bottom)};
    UpdateHandles();
    // The former outer lines may lose their role as bounds. When {20, 0, 30, 10} joins {0, 0, 10,
    // 10}, column 9 survives only as the first rectangle's own edge, while row 0 becomes [0, 30).
    const std::vector<int> rows{old.top, old.bottom - 1}, cols{old.left, old.right - 1};
    for (int y : rows)
        RebuildHorizontalLines(y);
    for (int x : cols)
        RebuildVerticalLines(x);
    AddRectEdges(m_bounds, rows, cols);
    AddRectEdges(r, rows, cols);
}

void CDragFrame::RemoveRect(const QRect &rect)
{
    const RECTI r = RECTI::FromQRect(rect);
    if (m_rects.empty())
        return;
    // A last rectangle that differs from r leaves the frame untouched.
    if (m_rects.size() == 1) {
        if (m_rects.front() == r)
            Clear();
        return;
    }
    auto it = std::find(m_rects.begin(), m_rects.end(), r);
    if (it == m_rects.end())
        return; // not part of the selection: nothing to change
    m_rects.erase(it);
    const std::vector<int> rRows{r.top, r.bottom - 1}, rCols{r.left, r.right - 1};
    // A rectangle touching no side of the bounds cannot have shaped them, so rebuilding its own
    // four lines is enough. Edges shared with other rectangles come back from m_rects.
    if (r.left != m_bounds.left && r.top != m_bounds.top && r.right != m_bounds.right && r.bottom != m_bounds.bottom) {
        for (int y : rRows)
            RebuildHorizontalLines(y);
        for (int x : rCols)
            RebuildVerticalLines(x);
        return;
    }
    const RECTI old = m_bounds;
    // Bounds cannot be shrunk by subtraction; they are united again from the remaining rectangles,
    // of which at least one exists here.
    RECTI b = m_rects.front();
    for (const RECTI &o : m_rects)
        b = RECTI{std::min(b.left, o.left), std::min(b.top, o.top), std::max(b.right, o.right), std::max(b.bottom, o.bottom)};
    m_bounds = b;
    UpdateHandles();
    std::vector<int> rows{old.top, old.bottom - 1}, cols{old.left, old.right - 1};
    for (int y : rows)
        RebuildHorizontalLines(y);
    for (int x : cols)
        RebuildVerticalLines(x);
    // The lists grow with each rebuilt line, so an edge shared with the old bounds is done once,
    // as is the single row of a rectangle one pixel high.
    for (int y : rRows)
        if (!Contains(rows, y)) {
            RebuildHorizontalLines(y);
            rows.push_back(y);
        }
    for (int x : rCols)
        if (!Contains(cols, x)) {
            RebuildVerticalLines(x);
            cols.push_back(x);
        }
    // Draws in the sides of the shrunken bounds that lie on lines not rebuilt above.
    AddRectEdges(m_bounds, rows, cols);
}

bool CDragFrame::HitTestInside(const QPoint &pt) const
{
    return pt.x() >= m_bounds.left && pt.x() < m_bounds.right && pt.y() >= m_bounds.top && pt.y() < m_bounds.bottom;
}

// Where squares overlap on a small selection, the lowest handle number wins. Returns 0 for no hit,
// including when nothing is selected.
int CDragFrame::HitTestHandle(const QPoint &pt) const
{
    for (int i = 0; i < 9; ++i) {
        const RECTI &h = m_handles[i];
        if (pt.x() >= h.left && pt.x() < h.right && pt.y() >= h.top && pt.y() < h.bottom)
            return i + 1;
    }
    return 0;
}

// Divides the bounds into nine zones, numbered clockwise from the top left with 9 in the middle. A
// point outside falls into the nearest outer zone, so the result is never 0; HitTestInside tells
// the two cases apart.
int CDragFrame::HitTestZone(const QPoint &pt) const
{
    auto band = [](int pos, int start, int size) {
        // Leftover pixels are spread evenly: size 10 splits into 3, 4 and 3, size 11 into 4, 3 and
        // 4.
        const int t = size / 3, m = size % 3;
        const int first = start + t + (m == 2 ? 1 : 0);
        const int second = start + 2 * t + (m != 0 ? 1 : 0);
        if (pos < first)
            return 0;
        if (pos >= second)
            return 2;
        return 1;
    };
    static const int zones[3][3] = {{1, 2, 3}, {8, 9, 4}, {7, 6, 5}};
    const int col = band(pt.x(), m_bounds.left, m_bounds.right - m_bounds.left);
    const int row = band(pt.y(), m_bounds.top, m_bounds.bottom - m_bounds.top);
    return zones[row][col];
}

// Returns the raw anchor, without the one-pixel correction UpdateHandles makes for right and
// bottom handles.
QPoint CDragFrame::GetHandlePoint(int handle) const
{
    const auto anchor = ctl::HandlePointOn(m_bounds, handle);
    return {anchor.x, anchor.y};
}

void CDragFrame::Draw(QPainter *painter) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // This mode inverts the destination whatever the brush colour. Antialiasing is off so that
    // whole pixels flip and a second pass restores them.
    painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    const QBrush black(Qt::black);
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const LINE &l = m_lines[i];
        if (i < m_horizontalCount)
            painter->fillRect(QRect(l.start.x(), l.start.y(), l.end.x() - l.start.x(), 1), black);
        else
            painter->fillRect(QRect(l.start.x(), l.start.y(), 1, l.end.y() - l.start.y()), black);
    }
    if (!m_bounds.IsEmpty()) {
        // Handle 9 takes part in hit tests but is not painted. A style other than 1 or 2 paints no
        // handles.
        for (int i = 0; i < 8; ++i) {
            const QRect h = m_handles[i].ToQRect();
            if (m_handleStyle == 1) {
                painter->fillRect(h, black);
            } else if (m_handleStyle == 2) {
                // Outline only, each pixel once.
                painter->fillRect(QRect(h.left(), h.top(), h.width(), 1), black);
                painter->fillRect(QRect(h.left(), h.bottom(), h.width(), 1), black);
                // The side columns leave out the first and last row, since the corners were
                // inverted above and a second inversion would undo them.
                painter->fillRect(QRect(h.left(), h.top() + 1, 1, h.height() - 2), black);
                painter->fillRect(QRect(h.right(), h.top() + 1, 1, h.height() - 2), black);
            }
        }
    }
    painter->restore();
}
