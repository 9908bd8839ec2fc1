// Rows made without their cells: filled from their owner's records the first time they are needed
// (painted, selected, copied), sorted without being filled.

#include "controls/GridCtrl.h"
#include "grid_TestSupport.h"

#include <QClipboard>
#include <QMimeData>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The owner: a record per row value (an index into its lists), a name and an age.
class RecordsOwner : public IGridRowFiller {
public:
    explicit RecordsOwner(CGridCtrl &g, int count) : grid(g)
    {
        // Names given out of order, so the sort has work to do; every seventh age missing.
        for (int i = 0; i < count; ++i) {
            names.push_back(QStringLiteral("N%1").arg((i * 7) % count, 3, 10, QLatin1Char('0')));
            ages.push_back(i % 7 == 3 ? -1 : 20 + (i * 13) % 50);
        }
    }
    int Who(int row) const { return grid.GetRowValue(row).lVal(); }
    QString AgeText(int who) const { return ages[size_t(who)] < 0 ? QString() : QString::number(ages[size_t(who)]); }
    void FillGridRow(int row) override
    {
        ++fills;
        const int who = Who(row);
        grid.SetItemText(row, 1, names[size_t(who)]);
        if (ages[size_t(who)] >= 0)
            grid.SetItemValue(row, 2, Variant(std::int32_t(ages[size_t(who)])));
    }
    QString UnfilledCellText(int row, int col) override
    {
        ++texts;
        const int who = Who(row);
        return col == 1 ? names[size_t(who)] : col == 2 ? AgeText(who) : QString();
    }

    CGridCtrl &grid;
    std::vector<QString> names;
    std::vector<int> ages;
    int fills = 0;
    int texts = 0;
};

class GridUnfilledRows : public ::testing::Test {
protected:
    static constexpr int kRows = 200;

    void SetUp() override
    {
        g.SetColumnCount(3);
        g.SetFixedRowCount(1);
        g.SetFixedColumnCount(1);
        g.SetItemText(0, 1, QStringLiteral("Name"));
        g.SetItemText(0, 2, QStringLiteral("Age"));
        GRIDITEM age;
        age.mask = GRID_MASK_TYPE;
        age.type = GRID_TYPE_INTEGER;
        g.SetColumnDefaults(2, age);
        g.SetRowFiller(&owner);
        std::vector<Variant> values;
        for (int i = 0; i < kRows; ++i)
            values.emplace_back(std::int32_t(i));
        ASSERT_EQ(g.InsertUnfilledRows(std::move(values)), 1);
    }

    // What a paint of the grid shows.
    QImage Painted() { return g.viewport()->grab().toImage(); }
    void Wheel(int notches)
    {
        const QPoint at = g.viewport()->rect().center();
        QWheelEvent wheel(at, g.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.viewport(), &wheel);
        QApplication::processEvents();
    }
    std::vector<int> VisibleRows() const
    {
        const GRID_RANGE shown = g.GetVisibleNonFixedCellRange();
        std::vector<int> rows;
        for (int row = shown.minRow; row <= std::min(shown.maxRow, g.GetRowCount() - 1); ++row)
            rows.push_back(row);
        return rows;
    }
    // Each shown row shows its own record: its texts are its owner's, and the painted picture is
    // the one the same texts give when set on the rows again.
    void ExpectShownRowsShowTheirRecords()
    {
        const QImage shown = Painted();
        for (int row : VisibleRows()) {
            const int who = owner.Who(row);
            EXPECT_EQ(g.GetItemText(row, 1), owner.names[size_t(who)]) << "row " << row;
            EXPECT_EQ(g.GetItemText(row, 2), owner.AgeText(who)) << "row " << row;
            g.SetItemText(row, 1, owner.names[size_t(who)]);
            g.SetItemText(row, 2, owner.AgeText(who));
        }
        EXPECT_TRUE(shown == Painted()) << "a row was painted with other texts than its record's";
    }

    GridHost host;
    CGridCtrl &g = *host.grid;
    RecordsOwner owner{g, kRows};
};

} // namespace

TEST_F(GridUnfilledRows, APaintFillsTheRowsItShowsEachFromItsOwnRecord)
{
    EXPECT_EQ(g.GetRowCount(), kRows + 1);
    EXPECT_EQ(owner.fills, 0);
    ExpectShownRowsShowTheirRecords();
    const std::vector<int> first = VisibleRows();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(owner.fills, int(first.size()));
    for (int row = first.back() + 1; row <= kRows; ++row)
        ASSERT_FALSE(g.IsRowFilled(row)) << "row " << row << " filled before it was painted";

    Wheel(40); // 120 lines down; the grid paints the rows it scrolled to
    const std::vector<int> later = VisibleRows();
    ASSERT_GT(later.front(), first.back());
    ExpectShownRowsShowTheirRecords();
    EXPECT_EQ(owner.fills, int(first.size() + later.size()));
    EXPECT_FALSE(g.IsRowFilled(later.front() - 1));
}

TEST_F(GridUnfilledRows, TheSortOrdersRowsByTheTextsTheyWillShowWithoutFillingThem)
{
    Painted(); // the first rows are filled, the rest are not: the sort compares both kinds
    const int filled = owner.fills;
    // A filled row's own text counts, not its record's.
    const int renamed = 3;
    g.SetItemText(renamed, 1, QStringLiteral("A first"));
    const int renamedWho = owner.Who(renamed);
    owner.names[size_t(renamedWho)] = QStringLiteral("A first");

    g.SortByColumn(1, TRUE);
    EXPECT_EQ(owner.fills, filled);
    std::vector<QString> sorted = owner.names;
    std::sort(sorted.begin(), sorted.end());
    for (int row = 1; row <= kRows; ++row)
        ASSERT_EQ(owner.names[size_t(owner.Who(row))], sorted[size_t(row - 1)]) << "row " << row;
    EXPECT_EQ(owner.Who(1), renamedWho);

    // Ages descending: the missing ones last, equal ages by name.
    g.SortByColumn(2, FALSE);
    EXPECT_EQ(owner.fills, filled);
    for (int row = 2; row <= kRows; ++row) {
        const int a = owner.ages[size_t(owner.Who(row - 1))];
        const int b = owner.ages[size_t(owner.Who(row))];
        ASSERT_TRUE(a > b || (a == b && owner.names[size_t(owner.Who(row - 1))] > owner.names[size_t(owner.Who(row))]))
            << "rows " << row - 1 << " and " << row << ": " << a << ", " << b;
    }
    Wheel(30);
    ExpectShownRowsShowTheirRecords();
}

TEST_F(GridUnfilledRows, CopyingASelectionAcrossRowsNeverPaintedGivesTheirRecordsTexts)
{
    host.Click(2, 1);
    Wheel(50);
    const int last = VisibleRows().back() - 1;
    ASSERT_GT(last, 120);
    EXPECT_FALSE(g.IsRowFilled(60));
    host.Click(last, 2, Qt::ShiftModifier);
    ASSERT_EQ(g.GetSelectedCellRange(), GRID_RANGE(2, 1, last, 2));

    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    g.OnEditCopy();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QStringList lines = data->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), last - 1);
    for (int row = 2; row <= last; ++row) {
        const int who = owner.Who(row);
        const QString age = owner.AgeText(who);
        EXPECT_EQ(lines[row - 2], owner.names[size_t(who)] + QLatin1Char('\t') + (age.isEmpty() ? QStringLiteral(" ") : age))
            << "row " << row;
    }
}

TEST_F(GridUnfilledRows, RowsNotFilledFollowColumnAndRowChanges)
{
    GRIDITEM note;
    note.mask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
    note.text = QStringLiteral("-");
    note.textIsNull = 0;
    note.format = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    g.SetColumnCount(4);
    g.SetColumnDefaults(3, note);
    EXPECT_FALSE(g.IsRowFilled(50));

    // Moved rows carry their records; a removed one takes its record with it.
    const int whoAt50 = owner.Who(50);
    const int whoAt60 = owner.Who(60);
    g.SwapRows(50, 60);
    EXPECT_FALSE(g.IsRowFilled(50));
    EXPECT_EQ(owner.Who(50), whoAt60);
    EXPECT_EQ(g.GetItemText(60, 1), owner.names[size_t(whoAt50)]);
    EXPECT_TRUE(g.IsRowFilled(60));
    EXPECT_EQ(g.GetItemText(60, 3), QStringLiteral("-")) << "a column added before the fill takes its defaults";
    EXPECT_EQ(g.GetItemFormat(60, 3), unsigned(DT_RIGHT | DT_VCENTER | DT_SINGLELINE));
    const int whoAt71 = owner.Who(71);
    ASSERT_TRUE(g.DeleteRow(70));
    EXPECT_EQ(owner.Who(70), whoAt71);
    EXPECT_EQ(g.GetItemText(70, 1), owner.names[size_t(whoAt71)]);
    EXPECT_EQ(g.GetRowCount(), kRows);

    // A row inserted the usual way is made with its cells; the filler is not asked for it.
    const int fills = owner.fills;
    const int row = g.InsertRow(QStringLiteral("new"), 90);
    EXPECT_TRUE(g.IsRowFilled(row));
    EXPECT_EQ(owner.fills, fills);
    EXPECT_FALSE(g.IsRowFilled(91)) << "the row that was at 90 moved down, still unfilled";
}

// A sort moves its rows at once: the selection and the focus go with their rows, as painted, and
// so does each row's owner tag; rows made since carry none, nor a row whose value was set again.
TEST_F(GridUnfilledRows, FocusSelectionAndTagsMoveWithTheirRowsThroughASort)
{
    for (int row = 1; row <= kRows; ++row)
        g.SetRowTag(row, std::uint32_t(owner.Who(row) + 1));
    g.SetListMode(TRUE);
    host.Click(3, 1);
    host.Click(7, 1, Qt::ControlModifier);
    const std::set<int> selected = {owner.Who(3), owner.Who(7)};
    host.Click(0, 1); // the heading: a sort by name
    ASSERT_EQ(g.GetSortColumn(), 1);

    std::set<int> selectedNow;
    for (int row = g.GetNextSelectedRow(-1); row >= 0; row = g.GetNextSelectedRow(row))
        selectedNow.insert(owner.Who(row));
    EXPECT_EQ(selectedNow, selected);
    for (int row = 1; row <= kRows; ++row) {
        ASSERT_EQ(owner.names[size_t(owner.Who(row))], QStringLiteral("N%1").arg(row - 1, 3, 10, QLatin1Char('0')));
        ASSERT_EQ(g.GetRowTag(row), std::uint32_t(owner.Who(row) + 1)) << "row " << row;
    }
    // Painted: a selected row is highlighted, the rows beside it are not.
    int otherRow = 1;
    while (owner.Who(otherRow) != *selected.begin())
        ++otherRow;
    const int focusRow = g.GetFocusCell().row;
    g.EnsureVisible(otherRow, 1);
    const QImage painted = g.RenderToImage();
    const QColor highlight = ColorFromRef(GetSysColor(COLOR_HIGHLIGHT));
    auto backgroundOf = [&](int row) {
        QRect cell;
        EXPECT_TRUE(g.GetCellRect(row, 1, &cell));
        return QColor(painted.pixel(cell.right() - 3, cell.center().y()));
    };
    EXPECT_EQ(backgroundOf(otherRow), highlight);
    for (int row : {otherRow - 1, otherRow + 1}) {
        if (row >= 1 && row <= kRows && row != focusRow && !selectedNow.count(owner.Who(row))) {
            EXPECT_NE(backgroundOf(row), highlight) << "row " << row;
        }
    }

    // Cells selected outside list mode, and the focus cell, follow their rows the same way.
    g.SetListMode(FALSE);
    g.SetFocusCell(4, 2);
    g.SetSelectedRange(GRID_RANGE(4, 1, 5, 2));
    const int at4 = owner.Who(4);
    const int at5 = owner.Who(5);
    g.SortByColumn(2, FALSE);
    EXPECT_EQ(owner.Who(g.GetFocusCell().row), at4);
    EXPECT_EQ(g.GetFocusCell().col, 2);
    EXPECT_EQ(g.GetSelectedCount(), 4);
    for (int row = 1; row <= kRows; ++row) {
        const bool in = owner.Who(row) == at4 || owner.Who(row) == at5;
        for (int col : {1, 2})
            EXPECT_EQ((g.GetItemState(row, col) & GRID_STATE_SELECTED) != 0, in) << "row " << row << " col " << col;
    }

    // Rows made since carry no tag, nor a row given its value again; the others keep theirs
    // through swaps, removals and insertions around them.
    g.SwapRows(5, 150);
    ASSERT_TRUE(g.DeleteRow(10));
    const int inserted = g.InsertRow(QStringLiteral("new"), 20);
    const int unfilled = g.InsertUnfilledRows({Variant(std::int32_t(42))}, 30);
    EXPECT_EQ(g.GetRowTag(inserted), 0u);
    EXPECT_EQ(g.GetRowTag(unfilled), 0u);
    g.SetRowValue(40, g.GetRowValue(40));
    EXPECT_EQ(g.GetRowTag(40), 0u);
    g.SortByColumn(1, TRUE);
    int tagged = 0;
    for (int row = 1; row < g.GetRowCount(); ++row) {
        if (const std::uint32_t tag = g.GetRowTag(row)) {
            ++tagged;
            EXPECT_EQ(tag, std::uint32_t(owner.Who(row) + 1)) << "row " << row;
        }
    }
    EXPECT_EQ(tagged, kRows - 2) << "one row removed, one given its value again";
}
