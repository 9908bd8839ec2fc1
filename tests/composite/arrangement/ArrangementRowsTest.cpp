// Sharing a part's subjects over its rows, and placing the cells: the even passes, the
// widest-row rule and its scan order, row dropping, the Theater and Rectangular styles.
#include "tests/composite/arrangement/ArrangementFixtures.h"

using namespace arrangement_fixtures;
using PART = ARRANGEMENT::PART;

namespace {


// A part of `columns` x `rows` one-inch cells with its top-left corner at the origin.
struct GridPart
{
    std::vector<ArrangeFrame> blocked;
    ArrangeSize board;
    PART part;

    GridPart(int columns, int rows, std::vector<ArrangeFrame> frames = {}, int boardPosition = 0,
             ArrangeSize boardSize = kNoBoard)
        : blocked(std::move(frames)), board(boardSize),
          part(ArrangeFrame(UNITS_INCH, columns / 2.0, rows / 2.0, columns, rows, 0), blocked, boardPosition, board)
    {
        part.FitCellSize(ArrangeSize(UNITS_INCH, 1, 1));
    }
};

std::vector<std::vector<int>> Counts(const PART &p)
{
    std::vector<std::vector<int>> out;
    for (const auto &row : p.runs->rowRuns) {
        out.emplace_back();
        for (const auto &run : row)
            out.back().push_back(run.count);
    }
    return out;
}

using Rows = std::vector<std::vector<int>>;

// The rows that lose a subject first, one share at a time, when every row starts alike.
std::vector<int> RemovalOrder(int rows, int option)
{
    std::vector<int> order;
    std::vector<int> before(rows, 5);
    for (int share = 5 * rows - 1; share >= 4 * rows; --share) {
        GridPart g(5, rows);
        g.part.BuildGrid(share, option, false);
        const Rows counts = Counts(g.part);
        for (int r = 0; r < rows; ++r) {
            if (counts[r][0] != before[r])
                order.push_back(r);
            before[r] = counts[r][0];
        }
    }
    return order;
}

} // namespace

TEST(ArrangementRows, EvenPassesThenTheWidestRowGiveUpSubjects)
{
    GridPart g(5, 4);
    // Two even passes (4 units against an excess of 9, then 5) leave 3 per row; no row
    // holds more than 3, so the widest row, the first visited (row 1), gives one up.
    const double density = g.part.BuildGrid(11, 0, false);
    EXPECT_EQ(Counts(g.part), (Rows{{3}, {2}, {3}, {3}}));
    EXPECT_EQ(g.part.runs->total, 11);
    EXPECT_EQ(g.part.runs->rows, 4);
    EXPECT_DOUBLE_EQ(density, 3.0 / 5);
}

TEST(ArrangementRows, RowsAreDroppedOnlyWhileTheRestHoldTheShareAndStayFull)
{
    struct Case {
        int share;
        int rowsKept;
    } cases[] = {
        // 11 / 3 = 3 is not below 5 x 3 / 4 = 3: every row kept.
        {11, 4},
        // 7 / 3 = 2 is below 3, so the last row goes; then 7 / 2 = 3 is not.
        {7, 3},
        {3, 2},
        {0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.share);
        GridPart g(5, 4);
        g.part.BuildGrid(c.share, 0, true);
        EXPECT_EQ(g.part.runs->rows, c.rowsKept);
        EXPECT_EQ(g.part.runs->total, c.share);
        g.part.PlaceGridCells(1.0, 0);
        EXPECT_EQ(static_cast<int>(g.part.cells.size()), c.share);
    }
}

TEST(ArrangementRows, RowsOfShortRunsAreKeptWhileTheirCellsAreNeeded)
{
    // Three rows of two free cells in a ten-column grid. Counting whole rows of ten, two
    // rows would go and only 2 of the 6 subjects would get a cell.
    GridPart g(10, 3, {BoxAt(2, -1, 7.5, 5)});
    ASSERT_EQ(g.part.capacity, 6);
    g.part.BuildGrid(6, 0, true);
    EXPECT_EQ(g.part.runs->rows, 3);
    g.part.PlaceGridCells(1.0, 0);
    EXPECT_EQ(g.part.cells.size(), 6u);
}

TEST(ArrangementRows, WidestRowScanOrders)
{
    // Style 1 always takes the widest row; all rows alike, the first visited goes first,
    // and a row that lost one is narrower than the rest.
    EXPECT_EQ(RemovalOrder(5, 1), (std::vector<int>{2, 3, 1, 4, 0}));
    EXPECT_EQ(RemovalOrder(4, 1), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(RemovalOrder(4, 1 | 0x300), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(RemovalOrder(4, 1 | 0x100), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(RemovalOrder(4, 1 | 0x200), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(RemovalOrder(2, 1), (std::vector<int>{1, 0}));
    EXPECT_EQ(RemovalOrder(1, 1), (std::vector<int>{0}));
}

TEST(ArrangementRows, ARunThatReachesNothingIsRemovedBeforeTheNextRemoval)
{
    // One row of seven columns split into runs of 1, 3 and 1. The outer runs lose their
    // only subject together; the next step must see a row of one run, not take from an
    // empty run again.
    GridPart g(7, 1, {BoxAt(1.25, 0.25, 0.5, 0.5), BoxAt(5.25, 0.25, 0.5, 0.5)});
    g.part.BuildGrid(5, 1, false);
    ASSERT_EQ(Counts(g.part), (Rows{{1, 3, 1}}));
    g.part.BuildGrid(2, 1, false);
    EXPECT_EQ(Counts(g.part), (Rows{{2}}));
    EXPECT_EQ(g.part.runs->rowRuns[0][0].length, 3);
}

TEST(ArrangementRows, TheaterRowsAlternateAndShareOneStep)
{
    GridPart g(6, 3);
    const double density = g.part.BuildGrid(19, 3, true);
    EXPECT_EQ(Counts(g.part), (Rows{{6}, {7}, {6}}));
    EXPECT_EQ(g.part.runs->columns, 7);
    EXPECT_DOUBLE_EQ(density, 7.0 / 6);

    g.part.PlaceGridCells(density, 3);
    ASSERT_EQ(g.part.cells.size(), 19u);
    const double step = 6.0 / 7;
    for (const ArrangeFrame &c : g.part.cells) {
        EXPECT_DOUBLE_EQ(c.width, 6.0 / 7);
        EXPECT_DOUBLE_EQ(c.height, 6.0 / 7);
        EXPECT_EQ(c.rotation, 0);
    }
    const ArrangeFrame &row0First = g.part.cells[0];
    const ArrangeFrame &row1First = g.part.cells[6];
    const ArrangeFrame &row1Last = g.part.cells[12];
    const ArrangeFrame &row2Last = g.part.cells[18];
    // Row 1 spans the grid; rows 0 and 2 sit half a step in at each end.
    EXPECT_NEAR(row1First.cx, step / 2, 1e-12);
    EXPECT_NEAR(row1Last.cx, 6 - step / 2, 1e-12);
    EXPECT_NEAR(row0First.cx, row1First.cx + step / 2, 1e-12);
    EXPECT_NEAR(row2Last.cx, row1Last.cx - step / 2, 1e-12);
    EXPECT_NEAR(g.part.cells[1].cx - row0First.cx, step, 1e-12);
    EXPECT_DOUBLE_EQ(row0First.cy, 0.5);
    EXPECT_DOUBLE_EQ(row2Last.cy, 2.5);
}

TEST(ArrangementRows, TheaterFillsTheLowestRowWithARunWhenTheLastRowHasNone)
{
    // Row 0 split into runs of 3 and 2, row 1 whole, row 2 blocked: after the Theater
    // shifts the rows hold 10, and the last row has no run to take the eleventh.
    GridPart g(6, 3, {BoxAt(3.25, 0.25, 0.5, 0.5), BoxAt(0.25, 2.25, 5.5, 0.5)});
    ASSERT_EQ(g.part.capacity, 11);
    g.part.BuildGrid(11, 3, true);
    EXPECT_EQ(Counts(g.part), (Rows{{2, 1}, {8}, {}}));
    g.part.PlaceGridCells(8.0 / 6, 3);
    EXPECT_EQ(g.part.cells.size(), 11u);
}

TEST(ArrangementRows, RectangularSplitRowsLineUpWithTheFullRows)
{
    // Seven columns, three rows; a board three cells wide in the middle row splits it
    // into runs of 2. An even pass leaves 5 in each full row and 1 in each split run; the
    // fullest run, 5 of 7, spreads the cells by a step of 7/5.
    const ArrangeSize board(jvqImage::UNITS_PARENT, 3, 1);
    for (int style : {2, 0}) {
        SCOPED_TRACE(style);
        GridPart g(7, 3, {}, 1, board);
        ASSERT_EQ(g.part.capacity, 18);
        const double density = g.part.BuildGrid(12, style, true);
        ASSERT_EQ(Counts(g.part), (Rows{{5}, {1, 1}, {5}}));
        g.part.PlaceGridCells(density, style);
        ASSERT_EQ(g.part.cells.size(), 12u);
        const double fullStart = g.part.cells[0].cx;
        const double fullEnd = g.part.cells[4].cx;
        EXPECT_DOUBLE_EQ(density, 5.0 / 7);
        EXPECT_NEAR(fullStart, 0.7, 1e-12);
        EXPECT_NEAR(fullEnd, 6.3, 1e-12);
        EXPECT_NEAR(g.part.cells[1].cx - fullStart, 1.4, 1e-12);
        if (style == 2) {
            EXPECT_NEAR(g.part.cells[5].cx, fullStart, 1e-12);
            EXPECT_NEAR(g.part.cells[6].cx, fullEnd, 1e-12);
        } else {
            // Centred on their runs.
            EXPECT_NEAR(g.part.cells[5].cx, 1.0, 1e-12);
            EXPECT_NEAR(g.part.cells[6].cx, 6.0, 1e-12);
        }
        EXPECT_DOUBLE_EQ(g.part.cells[5].cy, 1.5);
        // The board keeps its band, scaled with the cells (not at all here).
        EXPECT_DOUBLE_EQ(g.part.boardFrame.width, 3);
        EXPECT_DOUBLE_EQ(g.part.boardFrame.height, 1);
    }
}

TEST(ArrangementRows, RectangularSplitRunsStayOnTheirOwnFreeCells)
{
    const ArrangeSize board(jvqImage::UNITS_PARENT, 3, 1);
    // Objects shorten both single rows at the left: the single rows start at column 2,
    // where the board of the middle row is. The split row's first run keeps to columns 0-1.
    GridPart shortened(7, 3, {BoxAt(0.25, 0.25, 1.5, 0.5), BoxAt(0.25, 2.25, 1.5, 0.5)}, 1, board);
    ASSERT_EQ(shortened.part.capacity, 14);
    shortened.part.BuildGrid(14, 2, true);
    ASSERT_EQ(Counts(shortened.part), (Rows{{5}, {2, 2}, {5}}));
    shortened.part.PlaceGridCells(1.0, 2);
    ASSERT_EQ(shortened.part.cells.size(), 14u);
    EXPECT_DOUBLE_EQ(shortened.part.cells[0].cx, 2.5);
    EXPECT_DOUBLE_EQ(shortened.part.cells[5].cx, 0.5);
    EXPECT_DOUBLE_EQ(shortened.part.cells[6].cx, 1.5);
    EXPECT_DOUBLE_EQ(shortened.part.cells[7].cx, 5.5);
    EXPECT_DOUBLE_EQ(shortened.part.cells[8].cx, 6.5);

    // No single row at all: the ends are the grid's edges, and the cells stay inside it.
    GridPart split(7, 1, {}, 1, board);
    ASSERT_EQ(split.part.capacity, 4);
    split.part.BuildGrid(4, 2, true);
    split.part.PlaceGridCells(1.0, 2);
    ASSERT_EQ(split.part.cells.size(), 4u);
    EXPECT_DOUBLE_EQ(split.part.cells[0].cx, 0.5);
    EXPECT_DOUBLE_EQ(split.part.cells[3].cx, 6.5);
}

TEST(ArrangementRows, ShrunkCellsShrinkTheBoardToo)
{
    GridPart g(6, 3, {}, 2, ArrangeSize(jvqImage::UNITS_PARENT, 2, 1));
    ASSERT_EQ(g.part.capacity, 16);
    g.part.BuildGrid(16, 0, false);
    g.part.PlaceGridCells(1.5, 0);
    EXPECT_DOUBLE_EQ(g.part.boardFrame.height, 1 / 1.5);
    EXPECT_DOUBLE_EQ(g.part.boardFrame.width, 2 / 1.5);
    EXPECT_DOUBLE_EQ(g.part.boardFrame.cy, 0.5);
    for (const ArrangeFrame &c : g.part.cells)
        EXPECT_DOUBLE_EQ(c.width, 1 / 1.5);
}
