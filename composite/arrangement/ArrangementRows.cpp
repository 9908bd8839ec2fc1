// Rows of subjects in one part: how many subjects each stretch of free cells gets, and the
// cell frames that follow from it with one horizontal step for every part of the page.
#include "composite/arrangement/Arrangement.h"

#include <algorithm>
#include <cmath>

namespace composite {

namespace {

enum : int { kArrangeOriginal = 1, kArrangeRectangular = 2, kArrangeTheater = 3 };

int ArrangeStyle(int option) { return option & 7; }

// Follows a scan of the rows and keeps the first row of the largest value.
struct WidestRowTracker
{
    int row = -1;
    double value = 0.0;
    void Offer(int candidate, double candidateValue)
    {
        if (candidateValue > value) {
            row = candidate;
            value = candidateValue;
        }
    }
};

// The rows in the order the widest-row rule visits them: from the bottom (1), from the
// top (2), or from the middle outwards, alternating sides, then the last and the first.
std::vector<int> ArrangeRowScanOrder(int n, int order)
{
    std::vector<int> out;
    if (n <= 0)
        return out;
    if (order == 1) {
        for (int r = n - 1; r >= 0; --r)
            out.push_back(r);
    } else if (order == 2) {
        for (int r = 0; r < n; ++r)
            out.push_back(r);
    } else {
        int a = static_cast<int>(n / 2.0 - 0.5);
        int b = static_cast<int>(n / 2.0 + 0.5);
        while (a > 0 || b < n - 1) {
            if (a > 0)
                out.push_back(a--);
            if (b < n - 1)
                out.push_back(b++);
        }
        out.push_back(n - 1);
        if (n > 1)
            out.push_back(0);
    }
    return out;
}

} // namespace

int ARRANGEMENT::GRID::RunsCapped(int row) const
{
    return std::min<int>(static_cast<int>(rowRuns[row].size()), 3);
}

// The extents measure a row as if a single run's subjects sat centred in it and, in a split
// row, the outer runs' subjects were packed towards the middle of the page.
double ARRANGEMENT::GRID::LeftExtent(int row) const
{
    const std::vector<RUN> &r = rowRuns[row];
    if (r.empty())
        return 0;
    if (r.size() == 1)
        return columns / 2.0 - (r[0].centre - r[0].count / 2.0);
    return columns / 2.0 - (r.front().centre + r.front().length / 2.0 - r.front().count);
}

double ARRANGEMENT::GRID::RightExtent(int row) const
{
    const std::vector<RUN> &r = rowRuns[row];
    if (r.empty())
        return 0;
    if (r.size() == 1)
        return r[0].centre + r[0].count / 2.0 - columns / 2.0;
    return r.back().centre - r.back().length / 2.0 + r.back().count - columns / 2.0;
}

double ARRANGEMENT::GRID::RowWidth(int row) const { return std::max(LeftExtent(row), RightExtent(row)); }

void ARRANGEMENT::GRID::Remove(int row, int run)
{
    RUN &target = rowRuns[row][run];
    target.count -= 1;
    total -= 1;
    if (target.count == 0)
        emptied = true;
}

double ARRANGEMENT::PART::BuildGrid(int share, int buildOption, bool allowRowDrop)
{
    auto g = std::make_shared<GRID>();
    g->columns = columns;
    g->rows = rows;
    g->rowRuns.assign(static_cast<std::size_t>(std::max(rows, 0)), {});
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns;) {
            if (!IsFree(r, c)) {
                ++c;
                continue;
            }
            int n = 0;
            while (c + n < columns && IsFree(r, c + n))
                ++n;
            g->rowRuns[r].push_back(RUN{c + n / 2.0, n, n, n});
            g->total += n;
            c += n;
        }
    }
    runs = g;
    share = std::max(share, 0);
    const int style = ArrangeStyle(buildOption);

    // Rows dropped from the bottom while the kept rows hold the share and the rows would
    // not stay fuller than three quarters. The kept rows are counted by their cells, not
    // as whole rows of `columns`: where runs are shorter than the row, a count by whole
    // rows drops rows that are needed and leaves subjects without a cell.
    const bool singleRuns = std::all_of(g->rowRuns.begin(), g->rowRuns.end(),
                                        [](const std::vector<RUN> &r) { return r.size() == 1; });
    if (allowRowDrop && g->rows > 1 && singleRuns) {
        while (g->rows > 1) {
            const int lastCount = g->rowRuns.back().front().count;
            if (g->total - lastCount < share || share / (g->rows - 1) >= (columns * 3) / 4)
                break;
            g->total -= lastCount;
            g->rowRuns.pop_back();
            g->rows -= 1;
        }
    }

    if (style == kArrangeTheater) {
        // Alternate rows hold one more and one less, staggered by half a cell.
        g->columns += 1;
        for (int r = 0; r < g->rows; ++r) {
            std::vector<RUN> &row = g->rowRuns[r];
            if (r % 2 == 1 && row.size() == 1) {
                row[0].count += 1;
                g->total += 1;
            } else if (r % 2 == 0 && row.size() > 1) {
                g->Remove(r, 0);
                g->Remove(r, static_cast<int>(row.size()) - 1);
            }
        }
        // The subjects still missing go to the lowest row that has a run: when the last
        // row has none, filling it would never end.
        while (g->total < share) {
            int fill = g->rows - 1;
            while (fill >= 0 && g->rowRuns[fill].empty())
                --fill;
            if (fill < 0)
                break;
            std::vector<RUN> &row = g->rowRuns[fill];
            row.front().count += 1;
            g->total += 1;
            if (row.size() > 1) {
                row.back().count += 1;
                g->total += 1;
            }
        }
    }

    while (g->total > share) {
        if (g->emptied) {
            for (std::vector<RUN> &row : g->rowRuns)
                row.erase(std::remove_if(row.begin(), row.end(), [](const RUN &run) { return run.count == 0; }),
                          row.end());
            g->emptied = false;
        }
        const int excess = g->total - share;
        if (style != kArrangeOriginal) {
            int units = 0;
            for (const std::vector<RUN> &row : g->rowRuns) {
                if (row.size() == 1)
                    units += 1;
                else if (row.size() > 1)
                    units += row.front().IsOddPace() && row.back().IsOddPace() ? 0 : 2;
            }
            if (units <= excess) {
                // An even pass: split rows shrink by two every other pass, at the average
                // speed of the single rows.
                for (int r = 0; r < g->rows; ++r) {
                    std::vector<RUN> &row = g->rowRuns[r];
                    if (row.size() == 1) {
                        g->Remove(r, 0);
                    } else if (row.size() > 1) {
                        if (row.front().IsOddPace() && row.back().IsOddPace()) {
                            row.front().pace = row.front().count;
                            row.back().pace = row.back().count;
                        } else {
                            g->Remove(r, 0);
                            g->Remove(r, static_cast<int>(row.size()) - 1);
                        }
                    }
                }
                continue;
            }
            bool removed = false;
            for (int r = g->rows - 1; r >= 0 && !removed; --r) {
                const std::vector<RUN> &row = g->rowRuns[r];
                if (row.size() > 1 && excess > 2) {
                    g->Remove(r, 0);
                    g->Remove(r, static_cast<int>(row.size()) - 1);
                    removed = true;
                } else if (row.size() == 1 && row[0].count > 3) {
                    g->Remove(r, 0);
                    removed = true;
                }
            }
            if (removed)
                continue;
        }

        // The widest row gives up a subject, on its wider side.
        WidestRowTracker widest, single, many;
        for (int r : ArrangeRowScanOrder(g->rows, (buildOption >> 8) & 3)) {
            const double width = g->RowWidth(r);
            widest.Offer(r, width);
            if (g->RunsCapped(r) == 1)
                single.Offer(r, width);
            else if (g->RunsCapped(r) == 3)
                many.Offer(r, width);
        }
        if (widest.row < 0)
            break; // no run holds a subject; cannot happen while total > share
        const int r = widest.row;
        const int n = static_cast<int>(g->rowRuns[r].size());
        if (n == 1) {
            g->Remove(r, 0);
        } else {
            const double left = g->LeftExtent(r);
            const double right = g->RightExtent(r);
            if (left == right && excess >= 2) {
                g->Remove(r, 0);
                g->Remove(r, n - 1);
            } else if (left > right) {
                g->Remove(r, 0);
            } else if (left < right) {
                g->Remove(r, n - 1);
            } else if (single.row >= 0) {
                g->Remove(single.row, 0);
            } else if (many.row >= 0) {
                g->Remove(many.row, static_cast<int>(g->rowRuns[many.row].size()) / 2);
            } else {
                g->Remove(r, n - 1);
            }
        }
    }

    double density = 0.0;
    for (const std::vector<RUN> &row : g->rowRuns) {
        for (const RUN &run : row)
            density = std::max(density, double(run.count) / run.length);
    }
    return density;
}

void ARRANGEMENT::PART::PlaceGridCells(double density, int placeOption)
{
    if (!runs || columns <= 0 || rows <= 0)
        return;
    const GRID &g = *runs;
    const int style = ArrangeStyle(placeOption);
    const double pitchX = grid.width / columns;
    const double pitchY = grid.height / rows;
    const double offsetY = (rows - g.rows) * pitchY / 2;
    const jvqImage::TJvqPoint topLeft = grid.GetTopLeft();
    const double leftEdge = grid.cx - grid.width / 2;
    const double rightEdge = grid.cx + grid.width / 2;
    // A row holding more subjects than free cells squeezes every cell of the page by the
    // same factor, so all parts keep one size and one step.
    const double shrink = density > 1 ? 1 / density : 1.0;
    const double placedWidth = cell.width * shrink;
    const double placedHeight = cell.height * shrink;

    if (density > 0) {
        const double step = pitchX / density;
        auto centredStart = [&](const RUN &run) {
            return run.centre * pitchX + topLeft.x - run.count * step / 2 + step / 2;
        };
        // In the Rectangular style split rows line up with the single rows' ends.
        double u = topLeft.x;
        double v = rightEdge;
        if (style == kArrangeRectangular) {
            for (const std::vector<RUN> &row : g.rowRuns) {
                if (row.size() != 1)
                    continue;
                const double x0 = centredStart(row[0]);
                u = std::max(u, x0 + row[0].count * step);
                v = std::min(v, x0);
            }
        }
        if (u < v) {
            u = rightEdge;
            v = leftEdge;
        }
        // An outer run moved to those ends stays on its own stretch of free cells: where
        // the single rows are themselves shortened by an object, or there is no single
        // row and the ends are the grid's edges, the ends alone would put its cells on
        // the object, on the next run's cells, or half outside the grid.
        auto onOwnStretch = [&](const RUN &run, double first) {
            const double lowest = topLeft.x + (run.centre - run.length / 2.0) * pitchX + step / 2;
            const double highest = topLeft.x + (run.centre + run.length / 2.0) * pitchX - (run.count - 0.5) * step;
            return std::clamp(first, lowest, std::max(lowest, highest));
        };
        for (int i = 0; i < g.rows; ++i) {
            const double y = (i + 0.5) * pitchY + topLeft.y + offsetY;
            const std::vector<RUN> &row = g.rowRuns[i];
            for (std::size_t j = 0; j < row.size(); ++j) {
                const RUN &run = row[j];
                double first = centredStart(run);
                if (style == kArrangeRectangular && row.size() > 1 && j == 0)
                    first = onOwnStretch(run, v);
                else if (style == kArrangeRectangular && row.size() > 1 && j + 1 == row.size())
                    first = onOwnStretch(run, u - run.count * step);
                for (int k = 0; k < run.count; ++k)
                    cells.emplace_back(grid.units, first + k * step, y, placedWidth, placedHeight, 0);
            }
        }
    }
    if (boardPosition != 0 && cell.height > 0) {
        boardFrame.width *= placedHeight / cell.height;
        boardFrame.height = placedHeight;
    }
}

} // namespace composite
