// One area of an arrangement as a grid of equal cells: trimming by the objects that cover
// its edges, the first grid, growing it, fitting a given cell, and masking the cells that
// objects and the board band cover.
#include "composite/arrangement/Arrangement.h"

#include <algorithm>
#include <cmath>

namespace composite {

namespace {

using jvqImage::TJvqPoint;

// No page has a million columns or rows of portraits: a count beyond this comes from a
// degenerate size and would otherwise overflow the conversion to int or the mask.
constexpr double kArrangeMaxDimension = 1 << 20;

bool ArrangeIsUsableLength(double v) { return std::isfinite(v) && v > 0; }

// A blocked frame's axis-aligned box, its centre and size in the given units.
ArrangeFrame ArrangeBoxIn(const ArrangeFrame &blocked, std::int32_t units)
{
    ArrangeFrame box = blocked.GetBoundingFrame();
    box.cx = jvqImage::ConvertUnits(box.cx, box.units, units);
    box.cy = jvqImage::ConvertUnits(box.cy, box.units, units);
    box.width = jvqImage::ConvertUnits(box.width, box.units, units);
    box.height = jvqImage::ConvertUnits(box.height, box.units, units);
    box.units = units;
    return box;
}

double ArrangeLeft(const ArrangeFrame &f) { return f.cx - f.width / 2; }
double ArrangeRight(const ArrangeFrame &f) { return f.cx + f.width / 2; }
double ArrangeTop(const ArrangeFrame &f) { return f.cy - f.height / 2; }
double ArrangeBottom(const ArrangeFrame &f) { return f.cy + f.height / 2; }

// The left and top edges belong to the box, the right and bottom ones do not.
bool ArrangePointInBox(const ArrangeFrame &box, const TJvqPoint &p)
{
    return ArrangeLeft(box) <= p.x && p.x < ArrangeRight(box) && ArrangeTop(box) <= p.y && p.y < ArrangeBottom(box);
}

} // namespace

ARRANGEMENT::PART::PART(const ArrangeFrame &areaFrame, const std::vector<ArrangeFrame> &blockedFrames,
                        int boardCode, const ArrangeSize &board)
    : area(areaFrame), blocked(blockedFrames), boardPosition(boardCode), boardSize(board)
{
    grid.InitUnitFrame();
    boardFrame.InitUnitFrame();
    cell = ArrangeSize(area.units, 1, 1, 0);
    capacity = 0;
    Trim();
}

// An object trims the area only when it covers both corners of one edge; one that covers
// part of an edge leaves the area whole and masks the cells it covers instead.
void ARRANGEMENT::PART::Trim()
{
    for (const ArrangeFrame &frame : blocked) {
        const ArrangeFrame box = ArrangeBoxIn(frame, area.units);
        if (ArrangePointInBox(box, area.GetBottomLeft()) && ArrangePointInBox(box, area.GetBottomRight())) {
            const double d = std::fabs(area.GetBottomLeft().y - ArrangeTop(box));
            area.cy -= d / 2;
            area.height -= d;
        }
        if (ArrangePointInBox(box, area.GetTopLeft()) && ArrangePointInBox(box, area.GetTopRight())) {
            const double d = std::fabs(area.GetTopLeft().y - ArrangeBottom(box));
            area.cy += d / 2;
            area.height -= d;
        }
        if (ArrangePointInBox(box, area.GetTopRight()) && ArrangePointInBox(box, area.GetBottomRight())) {
            const double d = std::fabs(area.GetTopRight().x - ArrangeLeft(box));
            area.cx -= d / 2;
            area.width -= d;
        }
        if (ArrangePointInBox(box, area.GetTopLeft()) && ArrangePointInBox(box, area.GetBottomLeft())) {
            const double d = std::fabs(area.GetTopLeft().x - ArrangeRight(box));
            area.cx += d / 2;
            area.width -= d;
        }
    }
    if (area.width < 0)
        area.width = 0;
    if (area.height < 0)
        area.height = 0;
}

bool ARRANGEMENT::PART::SetDimensions(double newColumns, double newRows)
{
    if (!(newColumns >= 0 && newColumns <= kArrangeMaxDimension && newRows >= 0 && newRows <= kArrangeMaxDimension)) {
        columns = 0;
        rows = 0;
        mask.clear();
        capacity = 0;
        return false;
    }
    columns = static_cast<int>(newColumns);
    rows = static_cast<int>(newRows);
    return true;
}

int ARRANGEMENT::PART::StartGrid(const ArrangeSize &requested)
{
    // A trimmed-away area, or a requested cell with no usable shape, starts no grid: the
    // part keeps no columns or rows, so the search knows there is nothing to grow.
    if (!ArrangeIsUsableLength(area.width) || !ArrangeIsUsableLength(area.height)
        || !ArrangeIsUsableLength(requested.width) || !ArrangeIsUsableLength(requested.height)) {
        capacity = 0;
        return 0;
    }
    requestWidth = requested.width;
    requestHeight = requested.height;
    const double acrossHeight = area.height / requestHeight;
    const double acrossWidth = area.width / requestWidth;
    bool ok;
    if (acrossHeight < acrossWidth)
        ok = SetDimensions(std::trunc(std::max(1.0, area.width / (acrossHeight * requestWidth))), 1);
    else
        ok = SetDimensions(1, std::trunc(std::max(1.0, area.height / (acrossWidth * requestHeight))));
    return ok ? FitCells() : 0;
}

int ARRANGEMENT::PART::FitCells()
{
    if (columns <= 0 || rows <= 0 || !ArrangeIsUsableLength(requestWidth) || !ArrangeIsUsableLength(requestHeight)) {
        capacity = 0;
        return 0;
    }
    const double scale = std::min(area.width / columns / requestWidth, area.height / rows / requestHeight);
    cell.width = scale * requestWidth;
    cell.height = scale * requestHeight;
    grid = ArrangeFrame(area.units, area.cx, area.cy, columns * cell.width, rows * cell.height, area.rotation);
    return LayoutCells();
}

int ARRANGEMENT::PART::GrowGrid(int growOption)
{
    if (columns <= 0 || rows <= 0 || !ArrangeIsUsableLength(cell.width) || !ArrangeIsUsableLength(cell.height))
        return capacity;
    const int c = columns;
    const int r = rows;
    const double w = cell.width;
    const double h = cell.height;
    const double wc = area.width / (c + 1);
    const double hc = wc * h / w;
    const double hr = area.height / (r + 1);
    const double wr = hr * w / h;
    bool addRow = wr * hr >= wc * hc;
    if (!addRow && ((growOption >> 8) & 0xFF) == 0) {
        // A column gives the larger cell, but when the rows would stand far apart a row
        // is added anyway, so the block does not turn into a few wide-spaced rows.
        const bool roomy = r == 1 ? area.height >= hc : (area.height - r * hc) / (r - 1) >= 0.3 * hc;
        addRow = roomy;
    }
    // The recomputed dimension is at least the current one, which is 1 or more, so it
    // never comes out 0 here.
    const bool ok = addRow ? SetDimensions(std::trunc(std::max(area.width / wr, double(c))), r + 1)
                           : SetDimensions(c + 1, std::trunc(std::max(area.height / hc, double(r))));
    return ok ? FitCells() : 0;
}

int ARRANGEMENT::PART::FitCellSize(const ArrangeSize &size)
{
    cell = ArrangeSize(cell.units, jvqImage::ConvertUnits(size.width, size.units, cell.units),
                       jvqImage::ConvertUnits(size.height, size.units, cell.units), size.rotation);
    if (!ArrangeIsUsableLength(cell.width) || !ArrangeIsUsableLength(cell.height)
        || !SetDimensions(std::trunc(area.width / cell.width), std::trunc(area.height / cell.height))) {
        SetDimensions(0, 0);
        return 0;
    }
    grid = ArrangeFrame(area.units, area.cx, area.cy, columns * cell.width, rows * cell.height, area.rotation);
    return LayoutCells();
}

bool ARRANGEMENT::PART::IsRowRangeFree(int row, int first, int end) const
{
    for (int c = first; c < end; ++c) {
        if (!IsFree(row, c))
            return false;
    }
    return true;
}

int ARRANGEMENT::PART::LayoutCells()
{
    capacity = 0;
    if (rows <= 0 || columns <= 0) {
        mask.clear();
        return 0;
    }
    mask.assign(static_cast<std::size_t>(rows) * columns, 1);
    int free = rows * columns;
    const double pitchX = grid.width / columns;
    const double pitchY = grid.height / rows;
    const TJvqPoint g = grid.GetTopLeft();
    const TJvqPoint h = grid.GetBottomRight();
    for (const ArrangeFrame &frame : blocked) {
        const ArrangeFrame box = ArrangeBoxIn(frame, grid.units);
        const double l = std::max(ArrangeLeft(box), g.x);
        const double r = std::min(ArrangeRight(box), h.x);
        const double t = std::max(ArrangeTop(box), g.y);
        const double b = std::min(ArrangeBottom(box), h.y);
        if (!(l < r && t < b))
            continue;
        // The overlap lies inside the grid, so these indices are small and not negative.
        const int c0 = std::min(static_cast<int>((l - g.x) / pitchX), columns - 1);
        const int c1 = std::min(static_cast<int>((r - g.x) / pitchX), columns - 1);
        const int r0 = std::min(static_cast<int>((t - g.y) / pitchY), rows - 1);
        const int r1 = std::min(static_cast<int>((b - g.y) / pitchY), rows - 1);
        for (int row = r0; row <= r1; ++row) {
            for (int col = c0; col <= c1; ++col) {
                unsigned char &slot = mask[static_cast<std::size_t>(row) * columns + col];
                if (!slot)
                    continue;
                const double x = g.x + (col + 0.5) * pitchX;
                const double y = g.y + (row + 0.5) * pitchY;
                // Touching along an edge is no overlap.
                const bool across = std::max(x - cell.width / 2, ArrangeLeft(box)) < std::min(x + cell.width / 2, ArrangeRight(box));
                const bool down = std::min(y + cell.height / 2, ArrangeBottom(box)) > std::max(y - cell.height / 2, ArrangeTop(box));
                if (across && down) {
                    slot = 0;
                    --free;
                }
            }
        }
    }
    if (free < 1)
        return 0;
    if (boardPosition != 0) {
        free = ReserveBoardBand(free, pitchX, pitchY, g);
        if (free < 1)
            return 0;
    }
    capacity = free;
    return capacity;
}

// The board is one row high and keeps its own proportions; it is centred across the grid
// in the first row, by the position code's search, where the cells under it are all free.
int ARRANGEMENT::PART::ReserveBoardBand(int free, double pitchX, double pitchY, const TJvqPoint &topLeft)
{
    if (!ArrangeIsUsableLength(boardSize.width) || !ArrangeIsUsableLength(boardSize.height))
        return 0;
    const double span = (boardSize.width / boardSize.height) * pitchY / pitchX;
    if (!(span <= columns))
        return 0;
    const int first = static_cast<int>(std::floor(columns / 2.0 - span / 2));
    const int end = static_cast<int>(std::ceil((columns + span) / 2));
    int start = 0;
    int step = 1;
    switch (boardPosition) {
    case 1:
        start = rows / 2;
        break;
    case 2:
        start = 0;
        break;
    case 3:
        start = rows > 1 ? 1 : 0;
        break;
    case 4:
        start = rows - 1;
        step = -1;
        break;
    case 5:
        start = rows >= 2 ? rows - 2 : rows - 1;
        step = -1;
        break;
    default:
        break;
    }
    int row = -1;
    if (IsRowRangeFree(start, first, end)) {
        row = start;
    } else {
        for (int candidate = start + step; row < 0 && candidate >= 0 && candidate < rows; candidate += step) {
            if (IsRowRangeFree(candidate, first, end))
                row = candidate;
        }
        for (int candidate = start - step; row < 0 && candidate >= 0 && candidate < rows; candidate -= step) {
            if (IsRowRangeFree(candidate, first, end))
                row = candidate;
        }
    }
    if (row < 0)
        return 0;
    for (int c = first; c < end; ++c)
        mask[static_cast<std::size_t>(row) * columns + c] = 0;
    free -= std::max(0, end - first);
    boardFrame = ArrangeFrame(grid.units, grid.cx, topLeft.y + (row + 0.5) * pitchY, span * pitchX, pitchY, 0);
    return free;
}

} // namespace composite
