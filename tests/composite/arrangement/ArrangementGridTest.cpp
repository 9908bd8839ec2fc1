// One area as a grid of equal cells: the first grid, its growth, trimming and masking by
// template objects, the board band, degenerate sizes, and rotated corners at page sizes
// given in twips.
#include "tests/composite/arrangement/ArrangementFixtures.h"

#include <cmath>
#include <limits>

using namespace arrangement_fixtures;
using PART = ARRANGEMENT::PART;

namespace {

const std::vector<ArrangeFrame> kNoBlocked;
const ArrangeSize kSquareBoard(jvqImage::UNITS_PARENT, 1, 1, 0);

// The mask as text, one line per row: '.' free, '#' used.
std::string MaskPicture(const PART &p)
{
    std::string s;
    for (int r = 0; r < p.rows; ++r) {
        for (int c = 0; c < p.columns; ++c)
            s += p.IsFree(r, c) ? '.' : '#';
        s += '\n';
    }
    return s;
}

} // namespace

TEST(ArrangementGrid, StartGridTakesTheRequestedShapeAndCentresTheGrid)
{
    struct Case {
        const char *name;
        double areaWidth, areaHeight, requestWidth, requestHeight;
        int columns, rows;
        double cellWidth, cellHeight;
    } cases[] = {
        // Relatively wider than the cell: one row; 10 / (1.6 x 1) = 6.25 columns.
        {"wide area", 10, 2, 1, 1.25, 6, 1, 1.6, 2.0},
        // 10 / 12 of the width across: one column of one row, the height the limit.
        {"square cell in a wider area", 12, 10, 1, 1, 1, 1, 10, 10},
        // Relatively taller: one column; only the ratio of the request matters.
        {"tall area", 2, 10, 100, 100, 1, 5, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ArrangeFrame frame(UNITS_INCH, 7, 3, c.areaWidth, c.areaHeight, 0);
        PART p(frame, kNoBlocked, 0, kSquareBoard);
        const int capacity = p.StartGrid(ArrangeSize(jvqImage::UNITS_MM, c.requestWidth, c.requestHeight));
        EXPECT_EQ(p.columns, c.columns);
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_EQ(capacity, c.columns * c.rows);
        EXPECT_DOUBLE_EQ(p.cell.width, c.cellWidth);
        EXPECT_DOUBLE_EQ(p.cell.height, c.cellHeight);
        EXPECT_EQ(p.cell.units, UNITS_INCH);
        EXPECT_DOUBLE_EQ(p.grid.width, c.columns * c.cellWidth);
        EXPECT_DOUBLE_EQ(p.grid.height, c.rows * c.cellHeight);
        EXPECT_EQ(p.grid.cx, 7);
        EXPECT_EQ(p.grid.cy, 3);
    }
}

TEST(ArrangementGrid, GrowGridAddsARowWhenRowsWouldStandApartUnlessTheSecondOptionByteIsSet)
{
    const ArrangeFrame frame(UNITS_INCH, 6, 5, 12, 10, 0);
    PART spare(frame, kNoBlocked, 0, kSquareBoard);
    spare.StartGrid(ArrangeSize(UNITS_INCH, 1, 1));
    // A column would give 6 x 6 cells, a row 5 x 5; with one row the spare height counts
    // as unlimited, so a row is added and the columns follow: 12 / 5 = 2.
    EXPECT_EQ(spare.GrowGrid(0), 4);
    EXPECT_EQ(spare.columns, 2);
    EXPECT_EQ(spare.rows, 2);
    EXPECT_DOUBLE_EQ(spare.cell.width, 5);

    PART tight(frame, kNoBlocked, 0, kSquareBoard);
    tight.StartGrid(ArrangeSize(UNITS_INCH, 1, 1));
    EXPECT_EQ(tight.GrowGrid(0x100), 2);
    EXPECT_EQ(tight.columns, 2);
    EXPECT_EQ(tight.rows, 1);
    EXPECT_DOUBLE_EQ(tight.cell.width, 6);
    EXPECT_DOUBLE_EQ(tight.cell.height, 6);
}

TEST(ArrangementGrid, BlockedFramesTrimWholeEdgesAndMaskTheCellsTheyCover)
{
    // A 4 x 4 inch area at the origin, one-inch cells.
    const ArrangeFrame frame(UNITS_INCH, 2, 2, 4, 4, 0);
    const ArrangeSize inch(UNITS_INCH, 1, 1);
    struct Case {
        const char *name;
        ArrangeFrame blocked;
        double areaLeft, areaTop, areaWidth, areaHeight;
        const char *mask;
    } cases[] = {
        // 2 wide and 1 high, turned exactly a quarter: a box 1 wide and 2 high.
        {"quarter turn", ArrangeFrame(UNITS_INCH, 1.5, 2, 2, 1, 0.25), 0, 0, 4, 4, "....\n.#..\n.#..\n....\n"},
        {"unturned", ArrangeFrame(UNITS_INCH, 1.5, 2, 2, 1, 0), 0, 0, 4, 4, "....\n###.\n###.\n....\n"},
        // Covering the whole bottom edge: the area ends at the frame's top.
        {"whole bottom edge", BoxAt(-1, 3, 6, 2), 0, 0, 4, 3, "....\n....\n....\n"},
        // Covering the middle of the bottom edge only: cells are masked instead.
        {"middle of the bottom edge", BoxAt(1, 3, 2, 2), 0, 0, 4, 4, "....\n....\n....\n.##.\n"},
        // The same box given in millimetres.
        {"bottom edge in millimetres", ArrangeFrame(jvqImage::UNITS_MM, 50.8, 101.6, 152.4, 50.8, 0), 0, 0, 4, 3,
         "....\n....\n....\n"},
        // Exactly one cell: its neighbours only touch the frame and stay free.
        {"touching cells", BoxAt(1, 1, 1, 1), 0, 0, 4, 4, "....\n.#..\n....\n....\n"},
        // Left edges belong to a box: a box from the area's left edge covers both left
        // corners and trims.
        {"left edge in the box", BoxAt(0, -1, 1, 6), 1, 0, 3, 4, "...\n...\n...\n...\n"},
        // Right edges do not: a box ending at the area's right edge covers neither right
        // corner, so it masks the last column.
        {"right edge outside the box", BoxAt(3, -1, 1, 6), 0, 0, 4, 4, "...#\n...#\n...#\n...#\n"},
        // Nor bottom edges.
        {"bottom edge outside the box", BoxAt(-1, 3, 6, 1), 0, 0, 4, 4, "....\n....\n....\n####\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ArrangeFrame> blocked{c.blocked};
        PART p(frame, blocked, 0, kSquareBoard);
        EXPECT_DOUBLE_EQ(p.area.cx - p.area.width / 2, c.areaLeft);
        EXPECT_DOUBLE_EQ(p.area.cy - p.area.height / 2, c.areaTop);
        EXPECT_DOUBLE_EQ(p.area.width, c.areaWidth);
        EXPECT_DOUBLE_EQ(p.area.height, c.areaHeight);
        const int capacity = p.FitCellSize(inch);
        EXPECT_EQ(MaskPicture(p), c.mask);
        const std::string mask = c.mask;
        EXPECT_EQ(capacity, std::count(mask.begin(), mask.end(), '.'));
    }
}

TEST(ArrangementGrid, BoardBandMovesToAFreeRowOrLeavesNoCapacity)
{
    // Five columns and three rows of one-inch cells; a square board covers column 2.
    const ArrangeFrame frame(UNITS_INCH, 2.5, 1.5, 5, 3, 0);
    const ArrangeSize inch(UNITS_INCH, 1, 1);
    const ArrangeSize board(jvqImage::UNITS_PARENT, 2, 2);
    struct Case {
        const char *name;
        int position;
        std::vector<ArrangeFrame> blocked;
        int capacity;
        const char *mask;
        double boardCy;
    } cases[] = {
        {"last row", 4, {}, 14, ".....\n.....\n..#..\n", 2.5},
        {"last row partly blocked", 4, {BoxAt(2.25, 2.25, 0.5, 0.5)}, 13, ".....\n..#..\n..#..\n", 1.5},
        {"middle row", 1, {}, 14, ".....\n..#..\n.....\n", 1.5},
        {"second row, searched downwards", 3, {BoxAt(2.25, 1.25, 0.5, 0.5)}, 13, ".....\n..#..\n..#..\n", 2.5},
        {"second-to-last row, searched upwards then down", 5, {BoxAt(2.25, 0.25, 0.5, 1.5)}, 12,
         "..#..\n..#..\n..#..\n", 2.5},
        {"every row blocked", 4, {BoxAt(2.25, -1, 0.5, 5)}, 0, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PART p(frame, c.blocked, c.position, board);
        EXPECT_EQ(p.FitCellSize(inch), c.capacity);
        EXPECT_EQ(p.capacity, c.capacity);
        if (c.mask) {
            EXPECT_EQ(MaskPicture(p), c.mask);
            EXPECT_EQ(p.boardFrame.units, UNITS_INCH);
            EXPECT_DOUBLE_EQ(p.boardFrame.cx, 2.5);
            EXPECT_DOUBLE_EQ(p.boardFrame.cy, c.boardCy);
            EXPECT_DOUBLE_EQ(p.boardFrame.width, 1);
            EXPECT_DOUBLE_EQ(p.boardFrame.height, 1);
        }
    }
    // A board wider than the grid fits nowhere.
    const ArrangeSize wideBoard(jvqImage::UNITS_PARENT, 6, 1);
    PART wide(frame, kNoBlocked, 4, wideBoard);
    EXPECT_EQ(wide.FitCellSize(inch), 0);
}

TEST(ArrangementGrid, DegenerateSizesGiveNoCapacity)
{
    const ArrangeFrame frame(UNITS_INCH, 2, 2, 4, 4, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A cell larger than the area: no column fits.
    PART large(frame, kNoBlocked, 0, kSquareBoard);
    EXPECT_EQ(large.FitCellSize(ArrangeSize(UNITS_INCH, 5, 1)), 0);
    EXPECT_EQ(large.columns, 0);

    for (const ArrangeSize &bad : {ArrangeSize(UNITS_INCH, 0, 1), ArrangeSize(UNITS_INCH, 1, -2),
                                   ArrangeSize(UNITS_INCH, nan, 1), ArrangeSize(UNITS_INCH, 1, inf),
                                   ArrangeSize(UNITS_INCH, 1e-300, 1)}) {
        SCOPED_TRACE(bad.width);
        PART started(frame, kNoBlocked, 0, kSquareBoard);
        EXPECT_EQ(started.StartGrid(bad), 0);
        EXPECT_EQ(started.columns, 0);
        EXPECT_EQ(started.GrowGrid(0), 0);
        PART fitted(frame, kNoBlocked, 0, kSquareBoard);
        EXPECT_EQ(fitted.FitCellSize(bad), 0);
    }
    for (const ArrangeSize &bad : {ArrangeSize(jvqImage::UNITS_PARENT, 0, 1), ArrangeSize(jvqImage::UNITS_PARENT, 1, -2),
                                   ArrangeSize(jvqImage::UNITS_PARENT, nan, 1), ArrangeSize(jvqImage::UNITS_PARENT, inf, 1),
                                   ArrangeSize(jvqImage::UNITS_PARENT, 1, 0)}) {
        SCOPED_TRACE(bad.width);
        PART boarded(frame, kNoBlocked, 1, bad);
        EXPECT_EQ(boarded.FitCellSize(ArrangeSize(UNITS_INCH, 1, 1)), 0);
    }

    // An area trimmed away starts no grid.
    const std::vector<ArrangeFrame> cover{BoxAt(-1, -1, 6, 6)};
    PART covered(frame, cover, 0, kSquareBoard);
    EXPECT_EQ(covered.area.height, 0);
    EXPECT_EQ(covered.StartGrid(ArrangeSize(UNITS_INCH, 1, 1)), 0);
    EXPECT_EQ(covered.columns, 0);
}

TEST(ArrangementGrid, APageInTwipsArrangesLikeTheSamePageInInches)
{
    // A 24-inch page is 34,560 twips wide: the turned frame near its right edge has corners
    // far beyond what a 32-bit rounding of five decimals can hold.
    auto layoutIn = [](std::int32_t units, double scale) {
        ARRANGEMENT::AREA area;
        area.frame = ArrangeFrame(units, 12 * scale, 5 * scale, 24 * scale, 10 * scale, 0);
        area.blocked.push_back(ArrangeFrame(units, 22.3 * scale, 5.2 * scale, 1.1 * scale, 0.7 * scale, 0.125));
        area.blocked.push_back(ArrangeFrame(units, 3.1 * scale, 9.6 * scale, 2.3 * scale, 1.3 * scale, 0.125));
        return LayoutOf({area});
    };
    const ArrangeSize cell(UNITS_INCH, 1, 1.3);
    const Outcome inches = Arrange(layoutIn(UNITS_INCH, 1), cell, 40);
    const Outcome twips = Arrange(layoutIn(jvqImage::UNITS_TWIP, 1440), cell, 40);
    ASSERT_TRUE(inches.succeeded);
    ASSERT_TRUE(twips.succeeded);
    ASSERT_EQ(inches.CellCount(), 40);
    ASSERT_EQ(twips.results[0].cells.size(), inches.results[0].cells.size());
    // The turned frames take cells of the grid.
    const ARRANGEMENT::LAYOUT page = layoutIn(UNITS_INCH, 1);
    PART check(page.areas[0].frame, page.areas[0].blocked, 0, kSquareBoard);
    check.FitCellSize(inches.results[0].cellSize);
    EXPECT_LT(check.capacity, check.columns * check.rows);
    for (std::size_t i = 0; i < inches.results[0].cells.size(); ++i) {
        SCOPED_TRACE(i);
        const ArrangeFrame &a = inches.results[0].cells[i];
        const ArrangeFrame &b = twips.results[0].cells[i];
        EXPECT_EQ(b.units, jvqImage::UNITS_TWIP);
        EXPECT_NEAR(b.cx / 1440, a.cx, 1e-4);
        EXPECT_NEAR(b.cy / 1440, a.cy, 1e-4);
        EXPECT_NEAR(b.width / 1440, a.width, 1e-4);
        EXPECT_NEAR(b.height / 1440, a.height, 1e-4);
    }
}
