// The search for the largest cell that holds every subject, the sharing of subjects over
// the areas, and the worker that runs it.
#include "composite/arrangement/Arrangement.h"

#include "platform/text/CodePage.h"

#include <algorithm>
#include <system_error>

namespace composite {

namespace {

// Cells of this many square millimetres or fewer are never used.
constexpr double kArrangeCellFloorMm2 = 20.0;

using ArrangeCounts = std::map<LabelSet, int, LabelSetLess>;

bool ArrangeSameLabels(const LabelSet &a, const LabelSet &b)
{
    const LabelSetLess less;
    return !less(a, b) && !less(b, a);
}

double ArrangeCellMm2(const ArrangeSize &cell)
{
    return jvqImage::ConvertUnits(cell.width, cell.units, jvqImage::UNITS_MM)
        * jvqImage::ConvertUnits(cell.height, cell.units, jvqImage::UNITS_MM);
}

bool ArrangeAreaIndexOk(int k, std::size_t m) { return k >= 0 && static_cast<std::size_t>(k) < m; }

} // namespace

bool LabelLess::operator()(const QString &a, const QString &b) const { return text::CompareNoCaseAscii(a, b) < 0; }

bool LabelSetLess::operator()(const LabelSet &a, const LabelSet &b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const QString &x, const QString &y) {
        return text::CompareWindows1252(x, y) < 0;
    });
}

ARRANGEMENT::ARRANGEMENT() = default;

ARRANGEMENT::~ARRANGEMENT()
{
    Cancel();
    if (worker.joinable())
        worker.join();
}

ArrangeFrame ARRANGEMENT::MapFrame(const ArrangeFrame &frame) const
{
    return ArrangeFrame(frame.units, frame.cx * scaleX + offsetX, frame.cy * scaleY + offsetY, frame.width * scaleX,
                        frame.height * scaleY, frame.rotation);
}

bool ARRANGEMENT::CancelPoint()
{
    if (cancelPointHook)
        cancelPointHook();
    return IsCancelled();
}

bool ARRANGEMENT::Run()
{
    using PartPtr = std::shared_ptr<PART>;
    const std::size_t m = areas.size();
    const int n = subjectCount;
    const LabelSet noLabels;

    // What each group needs: a started category's featured subject is not in the grid.
    ArrangeCounts need;
    int ungroupedNeed = n;
    for (const auto &[labels, category] : categories) {
        if (labels.empty())
            continue;
        const int own = ArrangeSameLabels(labels, categorySet) ? 1 : 0;
        need[labels] = category.subjectCount - own;
        ungroupedNeed -= need[labels];
    }
    need[noLabels] = ungroupedNeed;

    // What each group's areas hold. Only areas that take subjects count: a grouped area
    // whose labels match nobody and an area whose labels lost to a conflict take nobody,
    // and counting them would leave subjects without a cell.
    auto haveOf = [&](const std::vector<PartPtr> &parts) {
        ArrangeCounts have;
        int ungrouped = 0;
        for (std::size_t k = 0; k < m; ++k) {
            if (parts[k] && !areas[k].grouped && areas[k].labels.empty())
                ungrouped += parts[k]->capacity;
        }
        have[noLabels] = ungrouped;
        for (const auto &[labels, category] : categories) {
            if (labels.empty())
                continue;
            int sum = 0;
            for (int k : category.areaIndices) {
                if (ArrangeAreaIndexOk(k, m) && parts[k])
                    sum += parts[k]->capacity;
            }
            have[labels] = sum;
        }
        return have;
    };
    auto groupsFit = [&](const ArrangeCounts &have) {
        for (const auto &[labels, needed] : need) {
            const auto it = have.find(labels);
            if ((it == have.end() ? 0 : it->second) < needed)
                return false;
        }
        return true;
    };

    // With no subject to place any grid would do, so the search would stop at the first,
    // largest cell, where a board's area may have no row beside its band and so no grid to
    // lie in. Such a page still shows its board: the search goes on while a board area has
    // no grid, and takes its first candidate only when no cell size gives one.
    auto boardsLaid = [&](const std::vector<PartPtr> &parts) {
        for (std::size_t k = 0; k < m; ++k) {
            if (areas[k].boardPosition != 0 && (!parts[k] || parts[k]->capacity == 0))
                return false;
        }
        return true;
    };
    std::vector<PartPtr> firstFit;
    ArrangeSize firstFitCell;
    std::vector<PartPtr> best(m);
    int bestCapacity = 0;
    double bestWidth = 0;
    double bestHeight = 0;
    for (std::size_t lead = 0; lead < m; ++lead) {
        if (CancelPoint())
            break;
        std::vector<PartPtr> parts(m);
        const AREA &leadArea = areas[lead];
        parts[lead] = std::make_shared<PART>(leadArea.frame, leadArea.blocked, leadArea.boardPosition, boardSize);
        PART &leader = *parts[lead];
        leader.StartGrid(cellSize);
        // An area trimmed to nothing (or a cell of no shape) starts no grid and has
        // nothing to grow: it is not tried as the leading area.
        if (leader.columns <= 0 || leader.rows <= 0)
            continue;
        bool cancelled = false;
        for (;;) {
            const ArrangeSize lc = leader.cell;
            int total = leader.capacity;
            if (!(ArrangeCellMm2(lc) > kArrangeCellFloorMm2))
                break;
            for (std::size_t j = 1; j < m; ++j) {
                if (CancelPoint()) {
                    cancelled = true;
                    break;
                }
                const std::size_t k = (lead + j) % m;
                parts[k] = std::make_shared<PART>(areas[k].frame, areas[k].blocked, areas[k].boardPosition, boardSize);
                total += parts[k]->FitCellSize(lc);
            }
            if (cancelled)
                break;
            bool grow = total < n || bestWidth * bestHeight >= lc.width * lc.height;
            if (!grow && n == 0 && !boardsLaid(parts)) {
                if (firstFit.empty()) {
                    firstFit = parts;
                    firstFitCell = lc;
                }
                grow = true;
            }
            if (!grow) {
                if (groupsFit(haveOf(parts))) {
                    best = parts;
                    bestWidth = lc.width;
                    bestHeight = lc.height;
                    bestCapacity = total;
                } else {
                    grow = true;
                }
            }
            if (grow) {
                leader.GrowGrid(option);
                if (leader.columns <= 0 || leader.rows <= 0)
                    break;
            }
            if ((n > 0 ? bestCapacity >= n : bestWidth > 0) || CancelPoint())
                break;
        }
    }
    if (bestWidth == 0 && !firstFit.empty()) {
        best = firstFit;
        bestWidth = firstFitCell.width;
        bestHeight = firstFitCell.height;
    }
    if (CancelPoint() || bestWidth == 0 || bestHeight == 0)
        return false;

    // Sharing: each group's subjects over its areas in proportion to their capacity (the
    // last area of a group takes the rest exactly), then the subjects without a category
    // over the ungrouped areas the same way.
    const ArrangeCounts have = haveOf(best);
    double density = 0;
    int remainingSubjects = n;
    for (const auto &[labels, category] : categories) {
        if (labels.empty())
            continue;
        int r = need[labels];
        int c = have.at(labels);
        for (int k : category.areaIndices) {
            if (CancelPoint())
                return false;
            if (!ArrangeAreaIndexOk(k, m) || best[k]->capacity == 0)
                continue;
            const int l = best[k]->capacity;
            const int share = static_cast<int>(static_cast<long long>(l) * r / c);
            density = std::max(density, best[k]->BuildGrid(share, option, true));
            r -= share;
            c -= l;
            remainingSubjects -= share;
        }
    }
    for (std::size_t k = 0; k < m; ++k) {
        if (CancelPoint())
            return false;
        if (!areas[k].grouped && !areas[k].labels.empty() && best[k]->capacity != 0)
            best[k]->BuildGrid(0, option, true);
    }
    int remainingCapacity = have.at(noLabels);
    for (std::size_t k = 0; k < m; ++k) {
        if (CancelPoint())
            return false;
        if (remainingCapacity == 0)
            break;
        if (areas[k].grouped || !areas[k].labels.empty() || best[k]->capacity == 0)
            continue;
        const int l = best[k]->capacity;
        const int share = static_cast<int>(static_cast<long long>(l) * remainingSubjects / remainingCapacity);
        density = std::max(density, best[k]->BuildGrid(share, option, false));
        remainingSubjects -= share;
        remainingCapacity -= l;
    }
    if (CancelPoint())
        return false;

    std::vector<RESULT> placed(m);
    for (std::size_t k = 0; k < m; ++k) {
        if (CancelPoint())
            return false;
        PART &part = *best[k];
        if (part.capacity == 0)
            continue;
        part.PlaceGridCells(density, option);
        RESULT &result = placed[k];
        result.cellSize = part.cell;
        result.cells.reserve(part.cells.size());
        for (const ArrangeFrame &frame : part.cells)
            result.cells.push_back(MapFrame(frame));
        result.hasBoard = areas[k].boardPosition != 0;
        result.boardFrame = MapFrame(part.boardFrame);
    }
    results = std::move(placed);
    return !CancelPoint();
}

void ARRANGEMENT::Start(const LAYOUT &layout, const ArrangeSize &requestedCell, int count, int arrangeOption,
                        const LabelSet &startedCategory, const ArrangeSize &board)
{
    if (worker.joinable()) {
        if (!IsDone())
            Cancel();
        worker.join();
    }
    areas = layout.areas;
    categoryNumbers = layout.categoryNumbers;
    categories = layout.categories;
    areaCategories = layout.areaCategories;
    subjectCategories = layout.subjectCategories;
    scaleX = layout.scaleX;
    scaleY = layout.scaleY;
    offsetX = layout.offsetX;
    offsetY = layout.offsetY;
    cellSize = requestedCell;
    subjectCount = std::max(count, 0);
    option = arrangeOption;
    if (&startedCategory != &categorySet)
        categorySet = startedCategory;
    boardSize = board;
    results.clear();
    succeeded = false;

    cancelEvent.Reset();
    doneEvent.Reset();
    auto work = [this] {
        const bool ok = Run();
        succeeded = ok;
        // Setting the event (under its mutex) publishes `results` and `succeeded` to
        // every thread that sees the event set.
        doneEvent.Set();
    };
    try {
        worker = threadStarter ? threadStarter(work) : std::thread(work);
    } catch (const std::exception &) {
        worker = std::thread();
    }
    if (!worker.joinable()) {
        // No worker: the run has failed, and the done event must not stay clear, or every
        // wait, cancel and the destructor would wait for ever.
        succeeded = false;
        doneEvent.Set();
    }
}

void ARRANGEMENT::StartWithoutCategories(const LAYOUT &layout, const ArrangeSize &requestedCell, int count,
                                         int arrangeOption, const ArrangeSize &board)
{
    Start(layout, requestedCell, count, arrangeOption, LabelSet(), board);
}

void ARRANGEMENT::StartWithCategories(const LAYOUT &layout, const ArrangeSize &requestedCell, int count,
                                      int arrangeOption, const LabelSet &startedCategory, const ArrangeSize &board)
{
    Start(layout, requestedCell, count, arrangeOption, startedCategory, board);
}

void ARRANGEMENT::Wait() { doneEvent.Wait(); }

void ARRANGEMENT::Cancel()
{
    cancelEvent.Set();
    doneEvent.Wait();
}

} // namespace composite
