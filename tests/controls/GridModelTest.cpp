// The grid's data model, sorting and the text/value conversions of its cells.

#include "controls/GridCtrl.h"
#include "grid_TestSupport.h"

#include "support/LocalePin.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

// Builds small grids, changes them through the public calls and reads the result back through the
// getters, so each test stands by itself and passes nothing on to the next. Columns are set before
// rows, and types before texts, because a cell's type decides how its text is read. A recorder is
// attached after the setup, so that it holds just the notifications of the call under test. The
// sort tests fill a table with a helper, sort it and compare a column's texts or the row labels.
// The value tests run the conversion functions directly over tables of cases, without a grid.
TEST(GridModel, NewRowModeCountsInsertsAboveTheNewRecordRowAndRefusesToDeleteIt)
{
    CGridCtrl grid;
    grid.SetColumnCount(2);
    grid.SetNewRowMode(TRUE);
    grid.SetRowCount(5);
    EXPECT_EQ(grid.GetRowCount(), 5);
    // The plain count leaves the new-record row out and the TRUE form takes it in. With 5 ordinary
    // rows the new-record row therefore has index 5, the same number that GetRowCount() returns.
    EXPECT_EQ(grid.GetRowCount(TRUE), 6);
    grid.SetItemText(5, 0, QStringLiteral("new-record"));
    // Position -1 appends, but above the new-record row: the new row takes index 5 and pushes the
    // new-record row with its text from 5 to 6.
    EXPECT_EQ(grid.InsertRow(QStringLiteral("x"), -1), 5);
    EXPECT_EQ(grid.GetItemText(5, 0), QStringLiteral("x"));
    EXPECT_EQ(grid.GetItemText(6, 0), QStringLiteral("new-record"));
    EXPECT_EQ(grid.GetRowCount(TRUE), 7);
    EXPECT_FALSE(grid.DeleteRow(6));
    // Row 5 is an ordinary row here and can go. The new-record row then drops back from 6 to 5,
    // which is why the same call is refused the second time.
    EXPECT_TRUE(grid.DeleteRow(5));
    EXPECT_FALSE(grid.DeleteRow(5));
    // Six rows are left, indexes 0 to 5, so 7 lies past the end. The call answers -1, and the
    // count of 5 after the mode is switched off shows that no row was added.
    EXPECT_EQ(grid.InsertRow(QStringLiteral("y"), 7), -1);
    grid.SetNewRowMode(FALSE);
    EXPECT_EQ(grid.GetRowCount(TRUE), 5);
}

TEST(GridModel, AGridEmptiedInNewRowModeIsBuiltAgainWithItsHeadingAboveTheNewLine)
{
    CGridCtrl grid;
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    grid.SetNewRowMode(TRUE);
    grid.SetItemText(0, 1, QStringLiteral("heading"));
    grid.DeleteAllItems();
    // Emptying takes the heading and the new line away too, so even the count that includes the
    // new line is 0.
    EXPECT_EQ(grid.GetRowCount(TRUE), 0);

    // Built again as a table of headings and rows is built.
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    grid.SetItemText(0, 1, QStringLiteral("heading"));
    // The mode is asked for after the heading row is in place. The total must then be 2, the
    // heading and one new line; a second new line left over from before the emptying would make it
    // 3.
    grid.SetNewRowMode(TRUE);
    ASSERT_EQ(grid.GetRowCount(TRUE), 2);
    // GetRowCount() is 1 here, the heading alone, so the insert lands at the index of the new line
    // and moves that line down to 2. Landing at 0 would put the row above the heading.
    EXPECT_EQ(grid.InsertRow(QStringLiteral("x"), grid.GetRowCount()), 1);
    EXPECT_EQ(grid.GetItemText(0, 1), QStringLiteral("heading"));
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("x"));
    EXPECT_EQ(grid.GetRowCount(TRUE), 3);
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
}

TEST(GridModel, InsertRowAtOrAboveTheFocusMovesFocusAndSelectionDown)
{
    GridHost host;
    host.Fill(6, 3);
    CGridCtrl &g = *host.grid;
    g.SetFocusCell(3, 1);
    // Focus and selection both start in row 3, the very row where the insert happens. Inserting at
    // the focus row counts as above it, so both follow their cell to row 4, as the text r3c1 found
    // there proves.
    g.SetSelectedRange(GRID_RANGE(3, 1, 3, 2));
    g.InsertRow(QStringLiteral("above"), 3);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(4, 1));
    // The focus is held twice, as the grid's focus cell and as a state bit in the cell. Both have
    // to move together, and the bit must not stay behind in row 3, which is now the inserted row.
    EXPECT_TRUE(g.GetItemState(4, 1) & GRID_STATE_FOCUSED);
    EXPECT_FALSE(g.GetItemState(3, 1) & GRID_STATE_FOCUSED);
    EXPECT_EQ(g.GetSelectedCellRange(), GRID_RANGE(4, 1, 4, 2));
    EXPECT_EQ(g.GetItemText(4, 1), QStringLiteral("r3c1"));

    // The focus is in row 4 by now, so an insert at 6 lies below it and changes nothing.
    g.InsertRow(QStringLiteral("below"), 6);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(4, 1));

    g.SetListMode(TRUE);
    // In list mode the selection is asked for by whole rows. The insert at row 1 shifts the
    // selected row from 4 to 5, and row 4 must not stay marked.
    g.SetRowSelected(4, TRUE);
    g.InsertRow(QStringLiteral("top"), 1);
    EXPECT_TRUE(g.IsRowSelected(5));
    EXPECT_FALSE(g.IsRowSelected(4));
}

TEST(GridModel, NullAndCarriageReturnTexts)
{
    CGridCtrl grid;
    grid.SetColumnCount(1);
    grid.SetRowCount(1);
    // A null text is accepted and remembered as null: the record gives back an empty string with
    // textIsNull set to 1, which is how a caller tells it from a text that is merely empty.
    ASSERT_TRUE(grid.SetItemText(0, 0, nullptr));
    GRIDITEM item;
    item.mask = GRID_MASK_TEXT;
    ASSERT_TRUE(grid.GetItem(&item));
    EXPECT_EQ(item.text, QString());
    EXPECT_EQ(item.textIsNull, 1);

    grid.SetItemText(0, 0, QStringLiteral("a\rb"));
    // GetCellText swaps the carriage return for a pilcrow sign, while GetItemText and the item
    // record keep the stored character. Text that is to be written back has to come from the
    // latter two.
    EXPECT_EQ(grid.GetCellText(0, 0, FALSE), QString::fromUtf16(u"a\u00B6b"));
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("a\rb"));
    // A value that the check below does not accept, so the 0 found there must have been written by
    // GetItem.
    item.textIsNull = 9;
    grid.GetItem(&item, TRUE);
    EXPECT_EQ(item.text, QStringLiteral("a\rb"));
    EXPECT_EQ(item.textIsNull, 0);
}

TEST(GridModel, ColumnShrinkClearsSortColumnAndFillMode)
{
    CGridCtrl grid;
    grid.SetColumnCount(4);
    grid.SetRowCount(3);
    grid.SortByColumn(3, TRUE);
    grid.SetFillColumn(3);
    EXPECT_EQ(grid.GetColumnFitMode(), CGridCtrl::ColumnFitFill);
    // Going from 4 columns to 3 removes column 3, which is both the sort column and the fill
    // column. Both settings have to be dropped, as the index they hold no longer names a column.
    grid.SetColumnCount(3);
    EXPECT_EQ(grid.GetSortColumn(), -1);
    EXPECT_EQ(grid.GetColumnFitMode(), CGridCtrl::ColumnFitNone);
}

TEST(GridModel, NewCellTakesFormatFromAboveThenColumnDefaults)
{
    CGridCtrl grid;
    grid.SetColumnCount(2);
    grid.SetRowCount(3);
    grid.SetItemFormat(2, 1, DT_RIGHT | DT_SINGLELINE);
    GRIDITEM def;
    def.mask = GRID_MASK_TYPE;
    def.type = GRID_TYPE_INTEGER;
    // The defaults carry the type alone in their mask. The new cell in row 3 therefore takes its
    // format from the cell above it, in row 2, and its type from the column, while column 0, with
    // no defaults, gives a text cell.
    grid.SetColumnDefaults(1, def);
    grid.SetRowCount(4);
    EXPECT_EQ(grid.GetItemFormat(3, 1), unsigned(DT_RIGHT | DT_SINGLELINE));
    EXPECT_EQ(grid.GetItemType(3, 1), GRID_TYPE_INTEGER);
    EXPECT_EQ(grid.GetItemType(3, 0), GRID_TYPE_TEXT);
}

TEST(GridModel, ValueOfTextCellChangesTheValueOnly)
{
    CGridCtrl grid;
    grid.SetColumnCount(1);
    grid.SetRowCount(1);
    grid.SetItemText(0, 0, QStringLiteral("shown"));
    // A text cell does not tie its value to its text, so setting 7 leaves "shown" on the screen.
    // The typed cells in the next test behave otherwise.
    grid.SetItemValue(0, 0, Variant(std::int32_t(7)));
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("shown"));
    EXPECT_EQ(grid.GetItemValue(0, 0).lVal(), 7);
}

TEST(GridModel, TypedCellsKeepTextAndValueInStepAndRefuseMalformedText)
{
    CGridCtrl grid;
    grid.SetColumnCount(2);
    grid.SetRowCount(1);
    grid.SetItemType(0, 0, GRID_TYPE_INTEGER);
    grid.SetItemType(0, 1, GRID_TYPE_DECIMAL, 2);
    // The text is kept as typed, blanks included, while the value is the parsed number 12 as a
    // 32-bit integer.
    EXPECT_TRUE(grid.SetItemText(0, 0, QStringLiteral(" 12 ")));
    EXPECT_EQ(grid.GetItemValue(0, 0).Type(), VT_I4);
    EXPECT_EQ(grid.GetItemValue(0, 0).lVal(), 12);
    // A refused text must leave the cell as it was: both the old text with its blanks and the old
    // value 12 are still there afterwards.
    EXPECT_FALSE(grid.SetItemText(0, 0, QStringLiteral("12-3")));
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral(" 12 "));
    EXPECT_EQ(grid.GetItemValue(0, 0).lVal(), 12);

    // With 2 decimal places the value 0.05 makes the text "0.05". In the other direction an empty
    // text is accepted and empties the value, so it is not malformed input.
    grid.SetItemValue(0, 1, Variant(0.05));
    EXPECT_EQ(grid.GetItemText(0, 1), QStringLiteral("0.05"));
    EXPECT_TRUE(grid.SetItemText(0, 1, QString()));
    EXPECT_TRUE(grid.GetItemValue(0, 1).IsEmpty());
}

TEST(GridModel, ChoiceCellsShowTheTextOfTheirValueAndListsAreShared)
{
    CGridCtrl grid;
    grid.SetColumnCount(2);
    grid.SetRowCount(2);
    CGridCtrl::GRID_COLUMN_CHOICES units;
    units.choices.push_back({Variant(std::int16_t(3)), QStringLiteral("inch")});
    units.choices.push_back({Variant(std::int16_t(4)), QStringLiteral("mm")});
    // Two entries carry the value 4. The lookup takes the first in list order, so the cell shows
    // "mm" and not this text.
    units.choices.push_back({Variant(std::int16_t(4)), QStringLiteral("later duplicate")});
    grid.SetColumnChoices(0, units);
    grid.SetColumnChoices(1, units);
    // Two columns given the same list hold one body between them, not two copies.
    EXPECT_TRUE(grid.GetColumnChoices(0).choices.SharesBodyWith(grid.GetColumnChoices(1).choices));

    grid.SetItemType(0, 0, GRID_TYPE_CHOICE);
    grid.SetItemValue(0, 0, Variant(std::int16_t(4)));
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("mm"));
    grid.SetItemValue(0, 0, Variant(std::int32_t(4))); // another type never matches
    EXPECT_EQ(grid.GetItemText(0, 0), QString());

    // This copy starts out from the list that both columns share. Adding to it must give it a body
    // of its own: column 0 ends with 4 entries, and column 1 still has its 3.
    CGridCtrl::GRID_COLUMN_CHOICES more = grid.GetColumnChoices(0);
    more.choices.push_back({Variant(std::int16_t(5)), QStringLiteral("cm")});
    grid.SetColumnChoices(0, more);
    EXPECT_EQ(grid.GetColumnChoices(0).choices.size(), 4u);
    EXPECT_EQ(grid.GetColumnChoices(1).choices.size(), 3u);
}

TEST(GridModel, NotificationsOfCellsAndRowsBeingRemoved)
{
    CGridCtrl grid;
    grid.SetColumnCount(2);
    grid.SetRowCount(3);
    GridNoteRecorder rec;
    rec.Attach(grid);
    // The row is reported first and then each of its cells, here two for two columns, so an owner
    // hears of the row before its cells.
    grid.DeleteRow(1);
    EXPECT_EQ(rec.Codes(), (std::vector<int>{GRIDN_ROWREMOVING, GRIDN_DELETECELL, GRIDN_DELETECELL}));
    EXPECT_EQ(rec.notes[0].row, 1);
    rec.Clear();
    // Two rows are left after the delete, so shrinking to 1 removes a single row and gives the
    // same notes as DeleteRow does.
    grid.SetRowCount(1);
    EXPECT_EQ(rec.Count(GRIDN_ROWREMOVING), 1);
    EXPECT_EQ(rec.Count(GRIDN_DELETECELL), 2);
    rec.Clear();
    // Taking down the window removes the last row with its notifications, in the same order as a
    // delete, unlike the destructor in the next test.
    grid.DestroyWindow();
    EXPECT_EQ(rec.Codes(), (std::vector<int>{GRIDN_ROWREMOVING, GRIDN_DELETECELL, GRIDN_DELETECELL}));
    EXPECT_EQ(grid.GetRowCount(TRUE), 0);
}

TEST(GridModel, DeletingTheGridReportsNothingToAnOwnerThatMayBeGone)
{
    int notes = 0;
    {
        auto *grid = new CGridCtrl;
        grid->SetColumnCount(2);
        grid->SetRowCount(3);
        // The handler counts each call, so one notification sent from the destructor would make
        // the count differ from 0. Owners can rely on this when they are destroyed before the
        // grid.
        grid->SetNotifyHandler([&](QWidget *, int, void *) -> LRESULT { return ++notes; });
        delete grid;
    }
    EXPECT_EQ(notes, 0);
}

namespace {
// A table: column 1 integers (with empties), column 2 check boxes, column 3 text.
void fillSortTable(CGridCtrl &grid, const std::vector<std::pair<QString, QString>> &rows)
{
    grid.SetColumnCount(4);
    // One more row than the data for the heading, which is why entry i of the list lands in row i
    // + 1.
    grid.SetRowCount(int(rows.size()) + 1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    GRIDITEM intDef;
    intDef.mask = GRID_MASK_TYPE;
    intDef.type = GRID_TYPE_INTEGER;
    GRIDITEM boxDef;
    boxDef.mask = GRID_MASK_TYPE;
    boxDef.type = GRID_TYPE_CHECKBOX;
    grid.SetColumnDefaults(1, intDef);
    grid.SetColumnDefaults(2, boxDef);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i) + 1;
        // The type goes in before the text, so that "10" is parsed into the integer 10 and sorts
        // as a number.
        grid.SetItemType(r, 1, GRID_TYPE_INTEGER);
        grid.SetItemText(r, 1, rows[i].first);
        grid.SetItemType(r, 2, GRID_TYPE_CHECKBOX);
        // Entries with an odd index are ticked, so the column holds both states and a sort that
        // looked at them would show.
        grid.SetItemValue(r, 2, Variant(bool(i % 2)));
        grid.SetItemText(r, 3, rows[i].second);
        // The heading column keeps the row number from before any sort.
        grid.SetItemText(r, 0, QString::number(r));
    }
}

std::vector<QString> column(CGridCtrl &grid, int col)
{
    std::vector<QString> v;
    // Starts below the heading rows, so the result lists the body rows from the top down in their
    // present order.
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
        v.push_back(grid.GetItemText(r, col));
    return v;
}
} // namespace

TEST(GridSort, IntegerColumnAscendingPutsEmptiesFirstAndIsBracketedBySortNotifications)
{
    CGridCtrl grid;
    fillSortTable(grid, {{QStringLiteral("10"), QStringLiteral("a")},
                         {QString(), QStringLiteral("b")},
                         {QStringLiteral("-3"), QStringLiteral("c")},
                         {QStringLiteral("2"), QStringLiteral("d")},
                         {QString(), QStringLiteral("e")}});
    GridNoteRecorder rec;
    rec.Attach(grid);
    ASSERT_TRUE(grid.SortByColumn(1, TRUE));
    // The numbers compare as values, which gives -3, 2, 10; as text "10" would stand before "2".
    EXPECT_EQ(column(grid, 1), (std::vector<QString>{"", "", "-3", "2", "10"}));
    // equal empties fall to the next columns: check boxes compare equal, the text decides
    EXPECT_EQ(column(grid, 3), (std::vector<QString>{"b", "e", "c", "d", "a"}));
    // Other notifications may come between the two, so just the first and the last are checked:
    // the begin names the sorted column, and the end carries row -1.
    ASSERT_GE(rec.notes.size(), 2u);
    EXPECT_EQ(rec.notes.front().code, GRIDN_SORTBEGIN);
    EXPECT_EQ(rec.notes.front().col, 1);
    EXPECT_EQ(rec.notes.back().code, GRIDN_SORTEND);
    EXPECT_EQ(rec.notes.back().row, -1);
    EXPECT_EQ(grid.GetSortColumn(), 1);

    grid.SortByColumn(1, FALSE);
    EXPECT_EQ(column(grid, 1), (std::vector<QString>{"10", "2", "-3", "", ""}));
}

TEST(GridSort, CheckBoxColumnLeavesTheOrderToLaterColumnsAndRowNumbers)
{
    CGridCtrl grid;
    fillSortTable(grid, {{QStringLiteral("5"), QStringLiteral("z")},
                         {QStringLiteral("5"), QStringLiteral("a")},
                         {QStringLiteral("1"), QStringLiteral("m")}});
    // The second row is ticked and the others are not, yet all boxes compare equal. Column 1 then
    // puts the 1 (m) before the two 5s, and the text puts a before z.
    grid.SortByColumn(2, TRUE);
    // column 1 decides first (1 before 5), then the text column
    EXPECT_EQ(column(grid, 3), (std::vector<QString>{"m", "a", "z"}));

    // With every tie-break column flagged out, only the row numbers decide: the order stays.
    grid.SetColumnFlags(1, 2);
    grid.SetColumnFlags(3, 2);
    const std::vector<QString> before = column(grid, 3);
    grid.SortByColumn(2, TRUE);
    EXPECT_EQ(column(grid, 3), before);
}

TEST(GridSort, TextCompareIsCaseFreeAndByCodePageBytes)
{
    CGridCtrl grid;
    grid.SetColumnCount(1);
    grid.SetRowCount(4);
    grid.SetItemText(0, 0, QStringLiteral("b"));
    grid.SetItemText(1, 0, QString::fromUtf16(u"\u00E9")); // 0xE9 upper-cased to 0xC9
    grid.SetItemText(2, 0, QStringLiteral("A"));
    grid.SetItemText(3, 0, QStringLiteral("a"));
    // "A" and "a" compare equal and keep the order of their rows, 2 before 3. The accented letter
    // compares as byte 0xC9, which lies above the B at 0x42, so it comes last.
    grid.SortByColumn(0, TRUE);
    EXPECT_EQ(column(grid, 0), (std::vector<QString>{"A", "a", "b", QString::fromUtf16(u"\u00E9")}));
}

TEST(GridSort, ChoiceColumnSortsByTheTextsOfItsValuesInCodePageOrder)
{
    CGridCtrl grid;
    grid.SetColumnCount(1);
    grid.SetRowCount(5);
    // The values' order is the reverse of their texts': "Zoll" < "cm" < "mm" < "\u00E9cu" < "\u0416",
    // the last outside the code page.
    CGridCtrl::GRID_COLUMN_CHOICES units;
    // "Zoll" stands before "cm" because Z is 0x5A and c is 0x63: the case counts for the texts of
    // choices, whereas a text column ignores it.
    const QString texts[] = {QString::fromUtf16(u"\u0416"), QString::fromUtf16(u"\u00E9cu"), QStringLiteral("mm"),
                             QStringLiteral("cm"), QStringLiteral("Zoll")};
    for (std::int16_t v = 0; v < 5; ++v)
        units.choices.push_back({Variant(v), texts[v]});
    grid.SetColumnChoices(0, units);
    GRIDITEM choiceDef;
    choiceDef.mask = GRID_MASK_TYPE;
    choiceDef.type = GRID_TYPE_CHOICE;
    grid.SetColumnDefaults(0, choiceDef);
    // The rows start out as mm, the Cyrillic letter, Zoll, the accented word and cm. Sorting by
    // the stored numbers would give the exact reverse of the order expected below, so a mix-up of
    // value and text cannot pass.
    const std::int16_t values[] = {2, 0, 4, 1, 3};
    for (int r = 0; r < 5; ++r) {
        grid.SetItemType(r, 0, GRID_TYPE_CHOICE);
        grid.SetItemValue(r, 0, Variant(values[r]));
    }
    ASSERT_TRUE(grid.SortByColumn(0, TRUE));
    EXPECT_EQ(column(grid, 0), (std::vector<QString>{"Zoll", "cm", "mm", texts[1], texts[0]}));
    ASSERT_TRUE(grid.SortByColumn(0, FALSE));
    EXPECT_EQ(column(grid, 0), (std::vector<QString>{texts[0], texts[1], "mm", "cm", "Zoll"}));
}

namespace {
// A table of every compare type: the fixed column names the rows, then text, integer, decimal, date and a
// string column holding numbers as text. Rows r1, r5 and r9 are equal in every sorted column, as are r3
// and r7; year 0 stands for an empty date.
struct GridSortCase {
    const char *label, *text, *integer, *decimal;
    int year;
    const char *numberText;
};
// The accented capital of r6 is written as a literal of its own, because "c" is a hex digit and
// would be drawn into the escape before it. r11 has odd spellings on purpose: a trailing blank,
// "007" for 7, "1e1" for 10, and "09", which as text sorts before "10".
const std::vector<GridSortCase> kGridSortCases = {
    {"r1", "pear", "3", "2.5", 2015, "10"},   {"r2", "Apple", "", "2.5", 2016, "9"},
    {"r3", "apple", "3", "", 2015, "2"},      {"r4", "", "-1", "0.5", 0, "10"},
    {"r5", "PEAR", "3", "2.5", 2015, "10"},   {"r6", "\xc3\x89" "clair", "12", "-4", 2012, ""},
    {"r7", "apple", "3", "", 2015, "2"},      {"r8", "banana", "", "", 0, "9"},
    {"r9", "pear", "3", "2.5", 2015, "10"},   {"r10", "Banana", "-1", "0.25", 2012, "10"},
    {"r11", "apple ", "007", "1e1", 2016, "09"},
};

void fillCompareTable(CGridCtrl &grid)
{
    grid.SetColumnCount(6);
    grid.SetRowCount(int(kGridSortCases.size()) + 1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    const int types[] = {GRID_TYPE_TEXT, GRID_TYPE_INTEGER, GRID_TYPE_DECIMAL, GRID_TYPE_DATE, GRID_TYPE_STRING};
    for (int col = 1; col <= 5; ++col) {
        GRIDITEM def;
        def.mask = GRID_MASK_TYPE;
        def.type = types[col - 1];
        grid.SetColumnDefaults(col, def);
    }
    for (size_t i = 0; i < kGridSortCases.size(); ++i) {
        const GridSortCase &c = kGridSortCases[i];
        const int r = int(i) + 1;
        // The types go in before the texts below, since the integer and decimal texts are parsed
        // on the way in.
        for (int col = 1; col <= 5; ++col)
            grid.SetItemType(r, col, types[col - 1]);
        grid.SetItemText(r, 0, QString::fromUtf8(c.label));
        grid.SetItemText(r, 1, QString::fromUtf8(c.text));
        grid.SetItemText(r, 2, QString::fromUtf8(c.integer));
        grid.SetItemText(r, 3, QString::fromUtf8(c.decimal));
        // A year of 0 sets no value at all, which leaves the date cell empty. The other dates
        // share 5 March, so the year alone decides between them.
        if (c.year) {
            Variant d;
            d.SetDate(COleDateTime(c.year, 3, 5, 0, 0, 0).m_dt);
            grid.SetItemValue(r, 4, d);
        }
        grid.SetItemText(r, 5, QString::fromUtf8(c.numberText));
    }
}

// The rows' names in their order; with equalAs, the rows equal in every sorted column by their group's name
// (A for r1, r5 and r9, B for r3 and r7).
std::string rowLabels(CGridCtrl &grid, bool equalAs = false)
{
    // Naming the equal rows by their group keeps the expected strings free of the order inside a
    // group, which a test of its own checks.
    QStringList labels;
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) {
        const QString label = grid.GetItemText(r, 0);
        if (equalAs && (label == "r1" || label == "r5" || label == "r9"))
            labels << QStringLiteral("A");
        else if (equalAs && (label == "r3" || label == "r7"))
            labels << QStringLiteral("B");
        else
            labels << label;
    }
    return labels.join(QLatin1Char(' ')).toStdString();
}

// Counts the cell texts the grid reads; the compare text of a text cell is read through GetItemText too.
class CountingGrid : public CGridCtrl {
public:
    QString GetItemText(int row, int col) override
    {
        // Counting works because the grid reads its cells through this virtual method. The test's
        // own calls count as well, so the counter has to be reset just before a sort.
        ++reads;
        return CGridCtrl::GetItemText(row, col);
    }
    int reads = 0;
};
} // namespace

// Every compare type in both directions, from the same table each time: case is ignored, the code page's
// byte order decides (numbers held as text sort as text), empty values come first, and rows equal in the
// sorted column are ordered by the other columns from the left.
TEST(GridSort, EveryColumnTypeInBothDirectionsGivesTheSameOrderAsBefore)
{
    struct Expected {
        int col;
        BOOL ascending;
        const char *labels;
    };
    // Take column 1 upwards: the empty text of r4 leads, then r2, r3 and r7 are all "apple"
    // without case, and r2 wins because its integer is empty and the others hold 3. "apple " with
    // its blank follows. Downwards is the exact reverse, so the direction turns the tie-breaks
    // round too.
    const Expected cases[] = {
        {1, TRUE, "r4 r2 B B r11 r8 r10 A A A r6"},  {1, FALSE, "r6 A A A r10 r8 r11 B B r2 r4"}, {2, TRUE, "r2 r8 r4 r10 B B A A A r11 r6"}, {2, FALSE, "r6 r11 A A A B B r10 r4 r8 r2"}, {3, TRUE, "B B r8 r6 r10 r4 r2 A A A r11"},
        {3, FALSE, "r11 A A A r2 r4 r10 r6 r8 B B"}, {4, TRUE, "r4 r8 r10 r6 B B A A A r2 r11"},  {4, FALSE, "r11 r2 A A A B B r6 r10 r8 r4"}, {5, TRUE, "r6 r11 r4 r10 A A A B B r2 r8"}, {5, FALSE, "r8 r2 B B A A A r10 r4 r11 r6"},
    };
    PinUsLocale pin;
    for (const Expected &e : cases) {
        CGridCtrl grid;
        fillCompareTable(grid);
        ASSERT_TRUE(grid.SortByColumn(e.col, e.ascending));
        EXPECT_EQ(rowLabels(grid, true), std::string(e.labels)) << "column " << e.col << (e.ascending ? " up" : " down");
    }

    // Heading clicks one after another sort the order the last one left.
    CGridCtrl grid;
    // The last sort alone decides the result, the same as from a fresh table. Earlier sorts could
    // show through just between rows equal in every sorted column, and those carry the same label
    // here.
    fillCompareTable(grid);
    for (const Expected &e : cases)
        grid.SortByColumn(e.col, e.ascending);
    EXPECT_EQ(rowLabels(grid, true), "r8 r2 B B A A A r10 r4 r11 r6");
}

// Rows equal in every sorted column keep the order they had, whichever column and direction.
TEST(GridSort, RowsEqualInEveryColumnKeepTheirOrder)
{
    PinUsLocale pin;
    for (const BOOL ascending : {TRUE, FALSE}) {
        for (int col = 1; col <= 5; ++col) {
            CGridCtrl grid;
            fillCompareTable(grid);
            grid.SortByColumn(col, ascending);
            // Each string gathers the labels of one group from the top down, so it spells out the
            // order within that group.
            std::string a, b;
            for (int r = 1; r < grid.GetRowCount(); ++r) {
                const QString label = grid.GetItemText(r, 0);
                if (label == "r1" || label == "r5" || label == "r9")
                    a += label.toStdString();
                else if (label == "r3" || label == "r7")
                    b += label.toStdString();
            }
            // This holds downwards as well: a sort that simply turned the ascending result round
            // would give r9r5r1 here.
            EXPECT_EQ(a, "r1r5r9") << "column " << col << (ascending ? " up" : " down");
            EXPECT_EQ(b, "r3r7") << "column " << col << (ascending ? " up" : " down");
        }
    }
}

// A sort reads each row's cell once, not at each comparison.
TEST(GridSort, ASortReadsEachCellOfTheSortedColumnOnce)
{
    for (const int type : {GRID_TYPE_INTEGER, GRID_TYPE_TEXT}) {
        CountingGrid grid;
        const int rows = 500;
        grid.SetColumnCount(1);
        grid.SetRowCount(rows);
        GRIDITEM def;
        def.mask = GRID_MASK_TYPE;
        def.type = type;
        grid.SetColumnDefaults(0, def);
        for (int r = 0; r < rows; ++r) {
            grid.SetItemType(r, 0, type);
            // 503 is a prime larger than the number of rows, so the 500 numbers are mixed and all
            // differ: row 0 gets 0, row 1 gets 374 and row 2 gets 245.
            grid.SetItemText(r, 0, QString::number((r * 7919) % 503));
        }
        for (const BOOL ascending : {TRUE, FALSE}) {
            grid.reads = 0;
            ASSERT_TRUE(grid.SortByColumn(0, ascending));
            // The limit is one read for each row; reading at every comparison would take thousands
            // for 500 rows. It is an upper limit because an integer column may be compared by its
            // values without reading a text.
            EXPECT_LE(grid.reads, rows) << "type " << type;
            for (int r = 1; r < rows; ++r) {
                // Numbers and texts need different checks: 9 comes before 10 as an integer but
                // after it as text.
                const int c = type == GRID_TYPE_INTEGER
                                  ? grid.GetItemText(r - 1, 0).toInt() - grid.GetItemText(r, 0).toInt()
                                  : QString::compare(grid.GetItemText(r - 1, 0), grid.GetItemText(r, 0));
                ASSERT_TRUE(ascending ? c <= 0 : c >= 0) << "type " << type << " row " << r;
            }
        }
    }
}

TEST(GridSort, OwnerCompareSortsRangeWithoutNotifications)
{
    CGridCtrl grid;
    grid.SetColumnCount(1);
    grid.SetRowCount(5);
    // The rows hold 10, 9, 8, 7, 6 from the top, so an ascending sort has to move every row it
    // covers except a middle one.
    for (int r = 0; r < 5; ++r)
        grid.SetItemData(r, 0, std::uintptr_t(10 - r));
    GridNoteRecorder rec;
    rec.Attach(grid);
    // The range runs from row 1 up to but not including row 4: 9, 8, 7 become 7, 8, 9, while the
    // 10 above and the 6 below stay. The compare receives row numbers, not values, and looks the
    // data up itself.
    grid.SortRowsRange(
        [&](int a, int b, std::intptr_t) {
            return int(grid.GetItemData(a, 0)) - int(grid.GetItemData(b, 0));
        },
        TRUE, 0, 1, 4);
    EXPECT_EQ(grid.GetItemData(0, 0), 10u);
    EXPECT_EQ(grid.GetItemData(1, 0), 7u);
    EXPECT_EQ(grid.GetItemData(3, 0), 9u);
    EXPECT_EQ(grid.GetItemData(4, 0), 6u);
    EXPECT_TRUE(rec.notes.empty());
}

// Whether a cell is visible depends on where its row lies against the client, however long the table:
// the rows shown are one run from the top row, a row far down is not shown until it is scrolled to, and a
// heading row taller than the client hides every row.
TEST(GridModel, VisibleCellsAreTheRowsOnTheClientInALongTable)
{
    GridHost host(nullptr, QSize(300, 200));
    host.Fill(2000, 3);
    CGridCtrl &g = *host.grid;
    const auto shownRows = [&g] {
        std::vector<int> rows;
        for (int r = 0; r < g.GetRowCount(); ++r)
            if (g.IsCellVisible(r, 1))
                rows.push_back(r);
        return rows;
    };
    std::vector<int> shown = shownRows();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), 0); // the heading row
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], int(i)) << "the rows shown are one run from the top";
    EXPECT_LT(shown.size(), 20u);

    g.EnsureVisible(1999, 1);
    shown = shownRows();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back(), 1999);
    EXPECT_FALSE(g.IsCellVisible(1, 1));
    // Starts at the third entry, because the first is the heading row 0 and the second the top
    // body row. Scrolling leaves a gap between these two, so they are not neighbours.
    for (std::size_t i = 2; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], shown[i - 1] + 1);

    // The client is at most 200 high, so a heading of 1000 leaves no room below it, and the
    // heading row itself counts as not visible either.
    g.SetRowHeight(0, 1000);
    EXPECT_TRUE(shownRows().empty());
}

TEST(GridModel, CellDataAndRowValuesHoldAddresses)
{
    CGridCtrl grid;
    grid.SetColumnCount(1);
    grid.SetRowCount(1);
    int object = 0;
    const auto address = reinterpret_cast<std::uintptr_t>(&object);
    grid.SetItemData(0, 0, address);
    EXPECT_EQ(grid.GetItemData(0, 0), address);
    Variant v;
    // A 64-bit integer holds a whole address on a 64-bit platform, where a 32-bit value would cut
    // it. The type is checked as well, so the grid must not narrow it.
    v.SetI8(std::int64_t(address));
    grid.SetRowValue(0, v);
    EXPECT_EQ(grid.GetRowValue(0).Type(), VT_I8);
    EXPECT_EQ(std::uintptr_t(grid.GetRowValue(0).llVal()), address);
}

// The owner's word and second value go in and come out through the item record, from a column's
// defaults too, and can be cleared again.
TEST(GridModel, ItemRecordsCarryTheOwnersWordSecondValueAndEllipsis)
{
    CGridCtrl grid;
    grid.SetColumnCount(2);
    GRIDITEM defaults;
    defaults.mask = GRID_MASK_VALUE2 | GRID_MASK_DATA;
    defaults.value2 = Variant(QStringLiteral("column"));
    defaults.data = 5;
    // The defaults are set before the rows exist, so the new cells of column 1 start out with them
    // while column 0 stays empty with a data word of 0.
    grid.SetColumnDefaults(1, defaults);
    grid.SetRowCount(2);

    const auto read = [&grid](int row, int col) {
        GRIDITEM item;
        item.row = row;
        item.col = col;
        item.mask = GRID_MASK_VALUE2 | GRID_MASK_DATA | GRID_MASK_ELLIPSIS;
        EXPECT_TRUE(grid.GetItem(&item));
        // IsEmpty is returned beside the text because an empty value and an empty string both read
        // as "".
        return std::tuple(GridVariantToText(item.value2), item.data, item.ellipsis, item.value2.IsEmpty());
    };
    EXPECT_EQ(read(0, 0), std::tuple(QString(), std::uintptr_t(0), 1, true));
    EXPECT_EQ(read(1, 1), std::tuple(QStringLiteral("column"), std::uintptr_t(5), 1, false));

    GRIDITEM set;
    set.row = 0;
    set.col = 0;
    set.mask = GRID_MASK_VALUE2 | GRID_MASK_DATA | GRID_MASK_ELLIPSIS;
    set.value2 = Variant(std::int32_t(42));
    set.data = 99;
    set.ellipsis = 2;
    ASSERT_TRUE(grid.SetItem(&set));
    EXPECT_EQ(read(0, 0), std::tuple(QStringLiteral("42"), std::uintptr_t(99), 2, false));

    // The mask still names all three fields, so the empty value and the 0 are written as real
    // settings and not taken for fields left out. The ellipsis is still 2 in the record and stays
    // so.
    set.value2 = Variant();
    set.data = 0;
    ASSERT_TRUE(grid.SetItem(&set));
    EXPECT_EQ(read(0, 0), std::tuple(QString(), std::uintptr_t(0), 2, true));
}

// ---------------------------------------------------------------------------------------------------------

struct FormatCase {
    const char *name;
    Variant value;
    int type;
    int places;
    const char *text;
};

TEST(GridValue, FormatCellValueTable)
{
    // Values that do not fit the type, such as "x" as an integer, give an empty text and not an
    // error. Zero places still leave the decimal point, so 3 becomes "3.".
    const FormatCase cases[] = {
        {"fraction zeros kept", Variant(0.05), GRID_TYPE_DECIMAL, 2, "0.05"},
        {"negative", Variant(-1.5), GRID_TYPE_DECIMAL, 1, "-1.5"},
        {"no places ends in point", Variant(std::int32_t(3)), GRID_TYPE_DECIMAL, 0, "3."},
        {"rounded", Variant(2.345), GRID_TYPE_DECIMAL, 1, "2.3"},
        {"integer", Variant(std::int32_t(-42)), GRID_TYPE_INTEGER, 0, "-42"},
        {"integer from text", Variant(QStringLiteral("17")), GRID_TYPE_INTEGER, 0, "17"},
        {"empty integer", Variant(), GRID_TYPE_INTEGER, 0, ""},
        {"empty decimal", Variant(), GRID_TYPE_DECIMAL, 2, ""},
        {"string", Variant(QStringLiteral("abc")), GRID_TYPE_STRING, 0, "abc"},
        {"unconvertible integer", Variant(QStringLiteral("x")), GRID_TYPE_INTEGER, 0, ""},
        {"check box has no text", Variant(true), GRID_TYPE_CHECKBOX, 0, ""},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatCellValue(c.value, c.type, c.places), QString::fromUtf8(c.text));
    }
}

TEST(GridValue, ParseCellTextTable)
{
    for (int type = 0; type <= 9; ++type) {
        bool ok = false;
        // An empty text is good input for each type number from 0 to 9: it gives an empty value
        // and reports success.
        EXPECT_TRUE(ParseCellText(QString(), type, &ok).IsEmpty()) << type;
        EXPECT_TRUE(ok) << type;
    }
    struct Case {
        const char *text;
        int type;
        bool ok;
    };
    // The integer limits are those of 32 bits: -2147483648 is the lowest that fits, and
    // 99999999999 is too large. A decimal must be finite and use a point, so 1e999, inf and "1,5"
    // are refused.
    const Case cases[] = {
        {" 12 ", GRID_TYPE_INTEGER, true}, {"12-3", GRID_TYPE_INTEGER, false}, {"abc", GRID_TYPE_INTEGER, false},
        {"99999999999", GRID_TYPE_INTEGER, false}, {"-2147483648", GRID_TYPE_INTEGER, true},
        {"1e999", GRID_TYPE_DECIMAL, false}, {"abc", GRID_TYPE_DECIMAL, false}, {"1,5", GRID_TYPE_DECIMAL, false},
        {"-1.25", GRID_TYPE_DECIMAL, true}, {"inf", GRID_TYPE_DECIMAL, false}, {"12-3", GRID_TYPE_DECIMAL, false},
        {"not a date", GRID_TYPE_DATE, false}, {"not money", GRID_TYPE_CURRENCY, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Preset to the opposite of what is expected, so a call that left it untouched would fail
        // the check.
        bool ok = !c.ok;
        const Variant v = ParseCellText(QString::fromUtf8(c.text), c.type, &ok);
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_TRUE(v.IsEmpty());
        }
    }
    EXPECT_EQ(ParseCellText(QStringLiteral(" 12 "), GRID_TYPE_INTEGER).lVal(), 12);
    EXPECT_EQ(ParseCellText(QStringLiteral("-1.25"), GRID_TYPE_DECIMAL).dblVal(), -1.25);
    EXPECT_EQ(ParseCellText(QStringLiteral("x y"), GRID_TYPE_STRING).Text(), QStringLiteral("x y"));
}

TEST(GridValue, DateAndCurrencyRoundTrip)
{
    // The texts of dates and money follow the locale, so formatting and parsing have to run under
    // the same one.
    PinUsLocale pin;
    Variant d;
    d.SetDate(COleDateTime(2015, 3, 5, 0, 0, 0).m_dt); // two-digit years below 20 read back as 20xx
    const QString dateText = FormatCellValue(d, GRID_TYPE_DATE, 0);
    ASSERT_FALSE(dateText.isEmpty());
    bool ok = false;
    const Variant back = ParseCellText(dateText, GRID_TYPE_DATE, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.Type(), VT_DATE);
    EXPECT_DOUBLE_EQ(back.date(), d.date());

    Variant cy;
    // Currency is held in ten-thousandths, so 123450 / 10000 is 12.345. The test compares the type
    // that comes back and not the amount, since the text may show fewer decimals.
    cy.SetCy(123450); // 12.345
    const QString money = FormatCellValue(cy, GRID_TYPE_CURRENCY, 0);
    ASSERT_FALSE(money.isEmpty());
    const Variant cyBack = ParseCellText(money, GRID_TYPE_CURRENCY, &ok);
    ASSERT_TRUE(ok) << money.toStdString();
    EXPECT_EQ(cyBack.Type(), VT_CY);
}

TEST(GridValue, VariantEqualRules)
{
    EXPECT_TRUE(VariantEqual(Variant(), Variant::Null()));
    // The types must match before the values are looked at: a 16-bit 3 and a 32-bit 3 are
    // different. Choice cells show the same rule when they look up their text.
    EXPECT_FALSE(VariantEqual(Variant(std::int16_t(3)), Variant(std::int32_t(3))));
    EXPECT_TRUE(VariantEqual(Variant(std::int32_t(3)), Variant(std::int32_t(3))));
    EXPECT_TRUE(VariantEqual(Variant(QStringLiteral("a")), Variant(QStringLiteral("a"))));
    EXPECT_FALSE(VariantEqual(Variant(QStringLiteral("a")), Variant(QStringLiteral("A"))));
    EXPECT_TRUE(VariantEqual(Variant::NullBstr(), Variant(QString())));
    EXPECT_TRUE(VariantEqual(Variant(2.5), Variant(2.5)));
    Variant i1;
    i1.SetI1(3);
    const Variant i1b = i1;
    // Comparing two values of this type throws instead of answering false. The exception is caught
    // by hand so that its error code can be checked too.
    try {
        VariantEqual(i1, i1b);
        FAIL() << "VT_I1 compared";
    } catch (const ComError &e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
    Variant ui2;
    ui2.SetUI2(1);
    const Variant ui2b = ui2;
    EXPECT_THROW(VariantEqual(ui2, ui2b), ComError);
}
