#pragma once
// The arrangement engine of a composite page: it finds the largest portrait-and-name cell
// at which the page's subject blocks areas hold every subject (each group of subjects in
// the areas reserved for it), shares the subjects out over the areas and places one cell
// frame per subject, in rows that look alike across the page.
//
// Threads: the page starts, polls, waits for and cancels an arrangement on the user
// interface thread; the computation (`Run`) runs on a worker thread the arrangement owns.
// The worker reads only the arrangement's own copy of its inputs and writes only `results`
// and the outcome; both are read only after the done event is set (`IsDone`, `Wait`).
//
// The page names this class as its nested `ARRANGEMENT`, so its records read as
// CCompositePage::ARRANGEMENT::AREA, ::PART and so on.

#include "common/geometry/JvqFrame.h"
#include "platform/sync/Event.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace composite {

using ArrangeFrame = jvqImage::TJvqFrame<void>;
using ArrangeSize = jvqImage::TJvqSize;

/// Orders grouping labels ignoring ASCII case: a label set holds each label once.
struct LabelLess
{
    bool operator()(const QString &a, const QString &b) const;
};
using LabelSet = std::set<QString, LabelLess>;

/// Orders label sets label by label by their code-page bytes; a set that begins a longer
/// one comes first, so the empty set is first of all.
struct LabelSetLess
{
    bool operator()(const LabelSet &a, const LabelSet &b) const;
};

class ARRANGEMENT
{
public:
    /// One subject blocks area of the page template.
    struct AREA
    {
        ArrangeFrame frame;
        /// Frames of template objects that cells must not overlap, in collection order.
        std::vector<ArrangeFrame> blocked;
        /// Where the board band goes in this area's grid: 0 none, 1 middle row, 2 first
        /// row, 3 second row, 4 last row, 5 second-to-last row.
        int boardPosition = 0;
        /// The labels are in force (cleared when they conflict with an earlier area's).
        bool grouped = false;
        /// Empty: the area takes the subjects without a category.
        LabelSet labels;
    };

    /// A stretch of free cells in one grid row.
    struct RUN
    {
        double centre = 0; ///< in column units: first column + length / 2
        int count = 0;     ///< subjects given to the stretch
        int length = 0;    ///< free cells in the stretch
        int pace = 0;      ///< count at the last reset of the even pass

        bool IsOddPace() const { return (pace - count) % 2 != 0; }
    };

    /// The rows of subjects of one part.
    struct GRID
    {
        int columns = 0; ///< the part's columns; one more in the Theater style
        int rows = 0;    ///< the part's rows less the rows dropped
        int total = 0;   ///< sum of every run's count
        std::vector<std::vector<RUN>> rowRuns;
        bool emptied = false; ///< some run reached 0 since empty runs were last removed

        int RunsCapped(int row) const;
        double LeftExtent(int row) const;
        double RightExtent(int row) const;
        double RowWidth(int row) const;
        void Remove(int row, int run);
    };

    /// The working state of one area during a run: a grid of equal cells over the area,
    /// trimmed by the objects that cover its edges, with the covered cells and the board
    /// band masked. Sizing operations return the new capacity.
    class PART
    {
    public:
        PART(const ArrangeFrame &areaFrame, const std::vector<ArrangeFrame> &blocked, int boardPosition,
             const ArrangeSize &boardSize);

        int StartGrid(const ArrangeSize &requested);
        int GrowGrid(int option);
        int FitCells();
        int FitCellSize(const ArrangeSize &size);
        int LayoutCells();
        bool IsRowRangeFree(int row, int first, int end) const;
        bool IsFree(int row, int column) const { return mask[static_cast<std::size_t>(row) * columns + column] != 0; }

        /// Shares `share` subjects out over the rows of the free cells; the largest
        /// count / length of any run.
        double BuildGrid(int share, int option, bool allowRowDrop);
        /// Appends the cell frames of the built rows to `cells`, every part of a page
        /// stepping by the same density.
        void PlaceGridCells(double density, int option);

        std::vector<ArrangeFrame> cells;
        ArrangeFrame area;
        const std::vector<ArrangeFrame> &blocked;
        int boardPosition = 0;
        const ArrangeSize &boardSize;
        double requestWidth = 0;
        double requestHeight = 0;
        int columns = 0;
        int rows = 0;
        std::vector<unsigned char> mask; ///< rows x columns, row by row; non-zero = free
        int capacity = 0;
        ArrangeFrame grid;
        ArrangeSize cell;
        ArrangeFrame boardFrame;
        std::shared_ptr<GRID> runs;

    private:
        void Trim();
        bool SetDimensions(double newColumns, double newRows);
        int ReserveBoardBand(int free, double pitchX, double pitchY, const jvqImage::TJvqPoint &topLeft);
    };

    struct CATEGORY
    {
        int number = 0;       ///< 1, 2, ... in order of first appearance; -1 for the empty set
        int subjectCount = 0; ///< subjects assigned to the category
        std::vector<int> areaIndices;
    };

    /// The input the page layout builds.
    struct LAYOUT
    {
        std::vector<AREA> areas;
        std::map<int, LabelSet> categoryNumbers;
        std::map<LabelSet, CATEGORY, LabelSetLess> categories;
        std::map<int, int> areaCategories;
        std::map<QString, int> subjectCategories;
        double scaleX = 1;
        double scaleY = 1;
        double offsetX = 0;
        double offsetY = 0;
    };

    /// What one area holds after a successful run.
    struct RESULT
    {
        ArrangeSize cellSize{jvqImage::UNITS_PARENT, 1, 1, 0};
        std::vector<ArrangeFrame> cells; ///< page units, in placement order
        bool hasBoard = false;
        ArrangeFrame boardFrame{jvqImage::UNITS_PARENT, 0, 0, 1, 1, 0};
    };

    /// Starts a thread running the given work; throws when no thread can be made.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    ARRANGEMENT();
    /// Cancels a run under way and waits for its worker to end.
    ~ARRANGEMENT();
    ARRANGEMENT(const ARRANGEMENT &) = delete;
    ARRANGEMENT &operator=(const ARRANGEMENT &) = delete;

    /// Copies the inputs and runs the arrangement on a worker thread. A worker still
    /// running from an earlier start is cancelled and joined first.
    void Start(const LAYOUT &layout, const ArrangeSize &cellSize, int subjectCount, int option,
               const LabelSet &categorySet, const ArrangeSize &boardSize);
    void StartWithoutCategories(const LAYOUT &layout, const ArrangeSize &cellSize, int subjectCount, int option,
                                const ArrangeSize &boardSize);
    void StartWithCategories(const LAYOUT &layout, const ArrangeSize &cellSize, int subjectCount, int option,
                             const LabelSet &categorySet, const ArrangeSize &boardSize);

    bool IsDone() const { return doneEvent.IsSet(); }
    /// The areas of the last start's layout: none when the page template has no place for
    /// subjects' blocks.
    std::size_t AreaCount() const { return areas.size(); }
    /// The outcome of the last run; read it only once the arrangement is done.
    bool Succeeded() const { return succeeded; }
    void Wait();
    /// Asks a running worker to stop and waits until it has ended. On an idle arrangement
    /// the request stays until the next start.
    void Cancel();
    bool IsCancelled() const { return cancelEvent.IsSet(); }

    /// One record per area; valid once done and only when the run succeeded.
    const std::vector<RESULT> &Results() const { return results; }
    /// The last start's copy of its layout's category numbers by area and by subject (the
    /// page builders name blocks by them). Empty before the first start.
    const std::map<int, int> &AreaCategories() const { return areaCategories; }
    const std::map<QString, int> &SubjectCategories() const { return subjectCategories; }

    /// A frame in arrangement (template) units mapped into page units with the layout's
    /// scales and offsets; units and rotation kept.
    ArrangeFrame MapFrame(const ArrangeFrame &frame) const;

    /// Replaces how the worker thread is made (tests make the start fail).
    void SetThreadStarter(ThreadStarter starter) { threadStarter = std::move(starter); }
    /// Called by the worker at every cancellation point before it looks at the cancel
    /// event (tests hold the worker there). Set it only while no run is under way.
    void SetCancelPointHook(std::function<void()> hook) { cancelPointHook = std::move(hook); }

private:
    /// The computation; on the worker thread.
    bool Run();
    /// Every place where the run may stop: the test hook, then the cancel event.
    bool CancelPoint();

    // The inputs, copied by Start.
    std::vector<AREA> areas;
    std::map<int, LabelSet> categoryNumbers;
    std::map<LabelSet, CATEGORY, LabelSetLess> categories;
    std::map<int, int> areaCategories;
    std::map<QString, int> subjectCategories;
    double scaleX = 1;
    double scaleY = 1;
    double offsetX = 0;
    double offsetY = 0;
    ArrangeSize cellSize{jvqImage::UNITS_PARENT, 1, 1, 0};
    int subjectCount = 0;
    int option = 0;
    LabelSet categorySet;
    ArrangeSize boardSize{jvqImage::UNITS_PARENT, 1, 1, 0};

    // The worker's output.
    std::vector<RESULT> results;
    bool succeeded = false;

    qvsync::Event cancelEvent{qvsync::Event::ManualReset, false};
    qvsync::Event doneEvent{qvsync::Event::ManualReset, true};
    std::thread worker;
    ThreadStarter threadStarter;
    std::function<void()> cancelPointHook;
};

} // namespace composite
