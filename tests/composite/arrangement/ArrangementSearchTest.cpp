// The search for the largest cell over all areas of a page, the groups' needs, the sharing
// of subjects over the areas and the mapping into page units.
#include "tests/composite/arrangement/ArrangementFixtures.h"

#include <limits>

using namespace arrangement_fixtures;
using PART = ARRANGEMENT::PART;

namespace {


ARRANGEMENT::AREA Grouped(ARRANGEMENT::AREA area, const LabelSet &labels, bool inForce = true)
{
    area.grouped = inForce;
    area.labels = labels;
    return area;
}

} // namespace

TEST(ArrangementSearch, OneAreaGrowsToTheFirstGridThatHoldsEveryone)
{
    const ARRANGEMENT::LAYOUT layout = LayoutOf({AreaAt(0, 0, 10, 8)});
    const ArrangeSize request(UNITS_INCH, 1, 1.25);
    const Outcome outcome = Arrange(layout, request, 30);
    ASSERT_TRUE(outcome.succeeded);
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].cells.size(), 30u);

    // The same growth step by step: the run takes the first grid of 30 or more.
    const ArrangeSize board(jvqImage::UNITS_PARENT, 1, 1);
    PART byHand(layout.areas[0].frame, layout.areas[0].blocked, 0, board);
    byHand.StartGrid(request);
    int steps = 0;
    while (byHand.capacity < 30) {
        byHand.GrowGrid(0);
        ++steps;
    }
    EXPECT_GT(steps, 3);
    EXPECT_DOUBLE_EQ(outcome.results[0].cellSize.width, byHand.cell.width);
    EXPECT_DOUBLE_EQ(outcome.results[0].cellSize.height, byHand.cell.height);
    EXPECT_FALSE(outcome.results[0].hasBoard);
    ExpectCellsApartInsideAreas(layout, outcome);
}

TEST(ArrangementSearch, ALaterLeadingAreaWinsOnlyWithAStrictlyLargerCellThatHoldsEveryone)
{
    // Led by the small first area the cell is 1 inch and the page holds 12; led by the
    // second, 1.5 inches but the page holds only 6.
    const ARRANGEMENT::LAYOUT layout = LayoutOf({AreaAt(0, 0, 2, 1), AreaAt(0, 2, 10, 1.5)});
    const Outcome twelve = Arrange(layout, kInchCell, 12);
    ASSERT_TRUE(twelve.succeeded);
    EXPECT_DOUBLE_EQ(twelve.results[1].cellSize.width, 1);
    EXPECT_EQ(twelve.results[0].cells.size(), 2u);
    EXPECT_EQ(twelve.results[1].cells.size(), 10u);

    const Outcome six = Arrange(layout, kInchCell, 6);
    ASSERT_TRUE(six.succeeded);
    EXPECT_DOUBLE_EQ(six.results[1].cellSize.width, 1.5);
    EXPECT_EQ(six.results[1].cells.size(), 6u);
    // The first area holds no 1.5-inch cell: it keeps the default record.
    EXPECT_TRUE(six.results[0].cells.empty());
    EXPECT_EQ(six.results[0].cellSize.units, jvqImage::UNITS_PARENT);
    EXPECT_EQ(six.results[0].cellSize.width, 1);
}

TEST(ArrangementSearch, GroupsGrowTheGridUntilTheirAreasHoldThem)
{
    const LabelSet staff = Labels({"Staff"});
    // Ten pupils in a wide area, the staff in an area 2 x 1 inches.
    const std::vector<ARRANGEMENT::AREA> areas{AreaAt(0, 0, 10, 2), Grouped(AreaAt(0, 3, 2, 1), staff)};

    const Outcome three = Arrange(LayoutOf(areas, {{staff, 3}}), kInchCell, 13);
    ASSERT_TRUE(three.succeeded);
    EXPECT_EQ(three.results[0].cells.size(), 10u);
    EXPECT_EQ(three.results[1].cells.size(), 3u);
    // Three cells across a 2-inch area.
    EXPECT_LE(three.results[1].cellSize.width, 2.0 / 3);

    const Outcome two = Arrange(LayoutOf(areas, {{staff, 2}}), kInchCell, 12);
    ASSERT_TRUE(two.succeeded);
    EXPECT_EQ(two.results[1].cells.size(), 2u);
    EXPECT_GT(two.results[1].cellSize.width, 2.0 / 3);

    // The started category is the staff: its featured member is not in the grid.
    const Outcome featured = Arrange(LayoutOf(areas, {{staff, 3}}), kInchCell, 12, 0, staff);
    ASSERT_TRUE(featured.succeeded);
    EXPECT_EQ(featured.results[0].cells.size(), 10u);
    EXPECT_EQ(featured.results[1].cells.size(), 2u);
    EXPECT_DOUBLE_EQ(featured.results[1].cellSize.width, two.results[1].cellSize.width);
}

TEST(ArrangementSearch, SubjectsAreSharedInProportionToCapacity)
{
    // Capacities 10 and 5 for 12: 10 x 12 / 15 = 8, and the last area takes the rest.
    const ARRANGEMENT::LAYOUT layout = LayoutOf({AreaAt(0, 0, 10, 1), AreaAt(0, 2, 5, 1)});
    const Outcome outcome = Arrange(layout, kInchCell, 12);
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.results[0].cells.size(), 8u);
    EXPECT_EQ(outcome.results[1].cells.size(), 4u);
    ExpectCellsApartInsideAreas(layout, outcome);

    // No subject: the first configuration is taken and nothing is placed.
    const Outcome none = Arrange(layout, kInchCell, 0);
    ASSERT_TRUE(none.succeeded);
    EXPECT_EQ(none.CellCount(), 0);
    EXPECT_DOUBLE_EQ(none.results[0].cellSize.width, 1);
    EXPECT_EQ(none.results[0].cellSize.units, UNITS_INCH);
}

TEST(ArrangementSearch, RunsFailWithoutAreasAboveTheCellFloorOrWithAShapelessCell)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        ARRANGEMENT::LAYOUT layout;
        ArrangeSize cell;
        int subjects;
    } cases[] = {
        {"no area", LayoutOf({}), kInchCell, 3},
        // The first cell is 16 mm^2, under the 20 mm^2 floor.
        {"area under the floor", LayoutOf({AreaAt(0, 0, 4, 4, jvqImage::UNITS_MM)}), kInchCell, 1},
        // A hundred cells in a square inch would be 6.45 mm^2 each.
        {"too many for the area", LayoutOf({AreaAt(0, 0, 1, 1)}), kInchCell, 100},
        {"cell of width 0", LayoutOf({AreaAt(0, 0, 10, 8)}), ArrangeSize(UNITS_INCH, 0, 1), 5},
        {"cell of negative height", LayoutOf({AreaAt(0, 0, 10, 8)}), ArrangeSize(UNITS_INCH, 1, -1), 5},
        {"cell not a number", LayoutOf({AreaAt(0, 0, 10, 8)}), ArrangeSize(UNITS_INCH, 1, nan), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Arrange(c.layout, c.cell, c.subjects).succeeded);
    }
}

TEST(ArrangementSearch, ResultsAreMappedIntoPageUnits)
{
    ARRANGEMENT::LAYOUT layout = LayoutOf({AreaAt(0, 0, 6, 2)});
    layout.areas[0].boardPosition = 2;
    const ArrangeSize board(jvqImage::UNITS_PARENT, 2, 1);
    const Outcome plain = Arrange(layout, kInchCell, 7, 0, LabelSet(), board);
    layout.scaleX = 2;
    layout.scaleY = 3;
    layout.offsetX = 1;
    layout.offsetY = 1;
    ARRANGEMENT arrangement;
    arrangement.StartWithoutCategories(layout, kInchCell, 7, 0, board);
    arrangement.Wait();
    ASSERT_TRUE(arrangement.Succeeded());

    const ArrangeFrame mapped = arrangement.MapFrame(ArrangeFrame(UNITS_INCH, 1, 1, 1, 1, 0.25));
    EXPECT_EQ(mapped.cx, 3);
    EXPECT_EQ(mapped.cy, 4);
    EXPECT_EQ(mapped.width, 2);
    EXPECT_EQ(mapped.height, 3);
    EXPECT_EQ(mapped.rotation, 0.25);
    EXPECT_EQ(mapped.units, UNITS_INCH);

    const ARRANGEMENT::RESULT &scaled = arrangement.Results()[0];
    ASSERT_EQ(scaled.cells.size(), plain.results[0].cells.size());
    ASSERT_EQ(scaled.cells.size(), 7u);
    for (std::size_t i = 0; i < scaled.cells.size(); ++i) {
        EXPECT_DOUBLE_EQ(scaled.cells[i].cx, plain.results[0].cells[i].cx * 2 + 1);
        EXPECT_DOUBLE_EQ(scaled.cells[i].height, plain.results[0].cells[i].height * 3);
    }
    // The cell size stays in template units; the board is mapped.
    EXPECT_DOUBLE_EQ(scaled.cellSize.width, plain.results[0].cellSize.width);
    EXPECT_TRUE(scaled.hasBoard);
    EXPECT_DOUBLE_EQ(scaled.boardFrame.cy, plain.results[0].boardFrame.cy * 3 + 1);
    EXPECT_DOUBLE_EQ(scaled.boardFrame.width, plain.results[0].boardFrame.width * 2);
}

TEST(ArrangementSearch, AreasThatTakeNobodyDoNotCountForAnyone)
{
    // A grouped area whose labels match no subject.
    const std::vector<ARRANGEMENT::AREA> unmatched{AreaAt(0, 0, 10, 1), Grouped(AreaAt(0, 2, 5, 1), LabelSet())};
    const ARRANGEMENT::LAYOUT first = LayoutOf(unmatched);
    const Outcome outcome = Arrange(first, kInchCell, 12);
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.results[0].cells.size(), 12u);
    EXPECT_TRUE(outcome.results[1].cells.empty());
    ExpectCellsApartInsideAreas(first, outcome);

    // An area whose labels equal a group's but lost to a conflict with another area.
    const LabelSet ab = Labels({"A", "B"});
    const std::vector<ARRANGEMENT::AREA> conflicted{Grouped(AreaAt(0, 0, 4, 1), ab),
                                                    Grouped(AreaAt(0, 2, 4, 1), Labels({"B", "C"}), false),
                                                    Grouped(AreaAt(0, 4, 4, 1), ab, false), AreaAt(0, 6, 6, 1)};
    const ARRANGEMENT::LAYOUT second = LayoutOf(conflicted, {{ab, 4}});
    const Outcome shared = Arrange(second, kInchCell, 10);
    ASSERT_TRUE(shared.succeeded);
    EXPECT_EQ(shared.results[0].cells.size(), 4u);
    EXPECT_TRUE(shared.results[1].cells.empty());
    EXPECT_TRUE(shared.results[2].cells.empty());
    EXPECT_EQ(shared.results[3].cells.size(), 6u);
}

TEST(ArrangementSearch, AnAreaWithNothingToGrowIsNotALeadingArea)
{
    const ArrangeFrame cover = BoxAt(-1, 1.5, 7, 2);
    for (const ARRANGEMENT::AREA &empty : {AreaAt(0, 0, 5, 0), [&] {
             // Trimmed away by an object over its whole height.
             ARRANGEMENT::AREA area = AreaAt(0, 2, 5, 1);
             area.blocked.push_back(cover);
             return area;
         }()}) {
        // The second area leads, with the requested shape; an area that started no grid
        // would lend its placeholder cell of 1 x 1 inch instead.
        const ARRANGEMENT::LAYOUT layout = LayoutOf({empty, AreaAt(0, 4, 5, 1)});
        const Outcome outcome = Arrange(layout, ArrangeSize(UNITS_INCH, 1, 1.25), 5);
        ASSERT_TRUE(outcome.succeeded);
        EXPECT_TRUE(outcome.results[0].cells.empty());
        EXPECT_EQ(outcome.results[1].cells.size(), 5u);
        EXPECT_DOUBLE_EQ(outcome.results[1].cellSize.height / outcome.results[1].cellSize.width, 1.25);
    }
}

TEST(ArrangementSearch, EverySuccessfulRunPlacesOneCellPerSubject)
{
    // A page of two blocks areas (the first with the board, trimmed at the bottom and
    // masked at its corner and by a turned frame), a staff area, and an area grouped by
    // labels that match nobody.
    const LabelSet staff = Labels({"Staff"});
    ARRANGEMENT::AREA pupils = AreaAt(0.5, 0.5, 9, 5);
    pupils.boardPosition = 1;
    pupils.blocked = {BoxAt(0.2, 0.2, 1.5, 1.2), ArrangeFrame(UNITS_INCH, 7, 3, 1.2, 0.8, 0.125),
                      BoxAt(0, 5.2, 10, 0.5), BoxAt(4.1, 2.2, 0.3, 0.3)};
    ARRANGEMENT::AREA teachers = Grouped(AreaAt(0.5, 6, 6, 1.8), staff);
    teachers.blocked = {BoxAt(3.3, 6.5, 0.4, 0.4), ArrangeFrame(UNITS_INCH, 1.2, 7.1, 0.6, 0.3, 0.3)};
    const ARRANGEMENT::LAYOUT layout =
        LayoutOf({pupils, teachers, Grouped(AreaAt(7, 6.2, 2.5, 1.5), LabelSet())}, {{staff, 4}});
    const ArrangeSize cell(UNITS_INCH, 0.8, 1.1);
    const ArrangeSize board(jvqImage::UNITS_PARENT, 3, 1);
    for (int style : {0, 1, 2, 3}) {
        for (int tight : {0, 0x100}) {
            for (int n = 4; n <= 70; n += 3) {
                SCOPED_TRACE(testing::Message() << "style " << style << " option " << tight << " subjects " << n);
                const Outcome outcome = Arrange(layout, cell, n, style | tight, LabelSet(), board);
                ASSERT_TRUE(outcome.succeeded);
                EXPECT_EQ(outcome.CellCount(), n);
                EXPECT_EQ(outcome.results[1].cells.size(), 4u);
                EXPECT_TRUE(outcome.results[2].cells.empty());
                EXPECT_TRUE(outcome.results[0].hasBoard);
                ExpectCellsApartInsideAreas(layout, outcome);
            }
        }
    }
}
