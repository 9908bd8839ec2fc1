// Clipboard text, pasting, in-place editors and the mouse: what an operator does to a grid.

#include "controls/GridCtrl.h"
#include "controls/GridInPlaceEdit.h"
#include "grid_TestSupport.h"

#include "support/LocalePin.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The clipboard may hold no data object at all; that case reads as an empty string.
QString clipboardText()
{
    const QMimeData *d = QApplication::clipboard()->mimeData();
    return d ? d->text() : QString();
}

std::unique_ptr<QMimeData> textData(const QString &text)
{
    auto d = std::make_unique<QMimeData>();
    d->setText(text);
    return d;
}

// Gives null both when no editor is open and when the open one is not a line edit, such as the
// choice list.
QLineEdit *openLineEditor(CGridCtrl &g)
{
    return qobject_cast<QLineEdit *>(g.GetEditor());
}

/// Records every SetItemText call that reaches a subclass.
class RecordingGrid : public CGridCtrl {
public:
    std::vector<std::pair<GRID_CELLID, QString>> sets;
    // Records the call before passing it on, so refused writes are listed too. A null text is
    // recorded as an empty string.
    BOOL SetItemText(int row, int col, const QString *text) override
    {
        sets.push_back({GRID_CELLID(row, col), text ? *text : QString()});
        return CGridCtrl::SetItemText(row, col, text);
    }
    using CGridCtrl::SetItemText;
};

} // namespace

TEST(GridClipboard, CopyWritesTabsAndLineFeedsAndABlankForAnEmptySelectedCell)
{
    GridHost host;
    CGridCtrl &g = *host.grid;
    g.SetColumnCount(4);
    g.SetRowCount(4);
    const char *texts[2][3] = {{"a", "", "c"}, {"d", "e", "f"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            g.SetItemText(r + 1, c + 1, QString::fromUtf8(texts[r][c]));

    // A marker text: with nothing selected, copying must leave the clipboard as it was instead of
    // emptying it.
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    g.OnEditCopy();
    EXPECT_EQ(clipboardText(), QStringLiteral("untouched"));

    g.SetSelectedRange(GRID_RANGE(1, 1, 2, 3));
    g.OnEditCopy();
    // The empty cell (1,2) is written as one space, which a paste reads as an order to empty the
    // target. No line feed follows the last row.
    EXPECT_EQ(clipboardText(), QStringLiteral("a\t \tc\nd\te\tf"));

    // Cells of the bounding box that are not selected give empty fields.
    g.SetItemState(2, 2, g.GetItemState(2, 2) & ~GRID_STATE_SELECTED);
    // Now (2,2) gives nothing between its two tabs. Unlike the space, a paste takes such a field
    // as a cell to leave alone.
    g.OnEditCopy();
    EXPECT_EQ(clipboardText(), QStringLiteral("a\t \tc\nd\t\tf"));
}

TEST(GridClipboard, PasteSplitsRowsAtLineFeedsAndCellsAtTabs)
{
    struct Case {
        const char *name;
        const char *text;
        std::vector<std::pair<GRID_CELLID, const char *>> expect;
    };
    // The cases turn on the difference between nothing and a blank: an empty field between tabs
    // keeps the old text, while a field holding a space empties the cell. An empty line counts as
    // a blank first field, but the line end that closes the text starts no further row.
    const Case cases[] = {
        {"comma stays in a cell", "1,2\t3", {{{5, 1}, "1,2"}, {{5, 2}, "3"}, {{5, 3}, "old"}}},
        {"empty field keeps its column", "a\t\tc", {{{5, 1}, "a"}, {{5, 2}, "old"}, {{5, 3}, "c"}}},
        {"line feed rows", "x\ny", {{{5, 1}, "x"}, {{6, 1}, "y"}}},
        {"CR LF equals LF", "x\r\ny\r\n", {{{5, 1}, "x"}, {{6, 1}, "y"}, {{7, 1}, "old"}}},
        {"blank field empties", "p\t \tq", {{{5, 1}, "p"}, {{5, 2}, ""}, {{5, 3}, "q"}}},
        {"empty middle line empties first cell", "p\n\nq", {{{5, 1}, "p"}, {{6, 1}, ""}, {{7, 1}, "q"}}},
        {"fields trimmed", "  m  ", {{{5, 1}, "m"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CGridCtrl g;
        g.SetColumnCount(5);
        g.SetRowCount(9);
        // Filling the grid with a known word lets the checks tell a cell that was skipped from one
        // that was emptied.
        for (int r = 0; r < 9; ++r)
            for (int col = 0; col < 5; ++col)
                g.SetItemText(r, col, QStringLiteral("old"));
        // The temporary data object lives until the end of this statement, so the paste has to
        // finish with it before returning.
        ASSERT_TRUE(g.PasteTextToGrid(GRID_CELLID(5, 1), textData(QString::fromUtf8(c.text)).get()));
        for (const auto &e : c.expect)
            EXPECT_EQ(g.GetItemText(e.first.row, e.first.col), QString::fromUtf8(e.second))
                << e.first.row << "," << e.first.col;
    }
}

// Only what can land in the grid is split: lines below the last row and fields right of the
// last column are left as text.
TEST(GridClipboard, PasteSplitsNoFurtherThanTheGridReaches)
{
    const QString text = QStringLiteral("a\tb\tc\td\n1\t2\n\nx\ty\tz");
    // The limits are rows first, then columns. Of four lines three are kept, and the four fields
    // of the first line shrink to a and b.
    const auto rows = CGridCtrl::SplitPasteText(text, 3, 2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(rows[1], (std::vector<QString>{"1", "2"}));
    // The empty line comes back as a single space, which is how the paste later knows to empty
    // that cell.
    EXPECT_EQ(rows[2], (std::vector<QString>{" "}));
    // Without limits the fourth line is split as well, with all of its fields.
    EXPECT_EQ(CGridCtrl::SplitPasteText(text).size(), 4u);
    EXPECT_EQ(CGridCtrl::SplitPasteText(text).back(), (std::vector<QString>{"x", "y", "z"}));
    EXPECT_TRUE(CGridCtrl::SplitPasteText(text, 0, 5).empty());

    // A large text into a 10 x 5 grid fills the grid and nothing else.
    QString big;
    // Builds 20000 lines of 40 fields, 800000 in all, of which only the 9 rows by 4 columns from
    // (1,1) on can land.
    for (int r = 0; r < 20000; ++r) {
        for (int c = 0; c < 40; ++c)
            big += QStringLiteral("r%1c%2\t").arg(r).arg(c);
        big += QLatin1Char('\n');
    }
    CGridCtrl g;
    g.SetColumnCount(5);
    g.SetRowCount(10);
    g.SetFixedRowCount(1);
    g.SetFixedColumnCount(1);
    ASSERT_TRUE(g.PasteTextToGrid(GRID_CELLID(1, 1), textData(big).get()));
    EXPECT_EQ(g.GetItemText(1, 1), QStringLiteral("r0c0"));
    // The last cell shows the offset: row 9 takes source row 8 and column 4 takes source column 3,
    // as the paste starts at (1,1).
    EXPECT_EQ(g.GetItemText(9, 4), QStringLiteral("r8c3"));
}

TEST(GridClipboard, PasteSkipsReadOnlyCellsAndMarksEachWrittenCell)
{
    CGridCtrl g;
    g.SetColumnCount(5);
    g.SetRowCount(8);
    // The selection covers the whole target, so that the loss of the selected bit can be seen on
    // the written cells and its survival on the skipped one.
    g.SetSelectedRange(GRID_RANGE(5, 1, 5, 3));
    g.SetItemReadOnly(5, 2, true);
    GridNoteRecorder rec;
    rec.Attach(g);
    ASSERT_TRUE(g.PasteTextToGrid(GRID_CELLID(5, 1), textData(QStringLiteral("a\tb\tc")).get()));
    EXPECT_EQ(g.GetItemText(5, 1), QStringLiteral("a"));
    EXPECT_EQ(g.GetItemText(5, 2), QString());
    EXPECT_EQ(g.GetItemText(5, 3), QStringLiteral("c"));
    // One begin and end pair per written cell. The read-only cell in the middle sends neither, so
    // the third note already belongs to column 3.
    EXPECT_EQ(rec.Codes(),
              (std::vector<int>{GRIDN_BEGINEDIT, GRIDN_ENDEDIT, GRIDN_BEGINEDIT, GRIDN_ENDEDIT}));
    EXPECT_EQ(rec.notes[0].col, 1);
    EXPECT_EQ(rec.notes[2].col, 3);
    for (int col : {1, 3}) {
        EXPECT_TRUE(g.GetItemState(5, col) & GRID_STATE_MODIFIED);
        EXPECT_FALSE(g.GetItemState(5, col) & GRID_STATE_SELECTED);
    }
    EXPECT_FALSE(g.GetItemState(5, 2) & GRID_STATE_MODIFIED);
    EXPECT_TRUE(g.GetItemState(5, 2) & GRID_STATE_SELECTED);

    g.SetItemReadOnly(6, 1, true);
    // The sole target is read-only, so nothing is written and the paste reports failure. In the
    // row above, a skipped cell among written ones still counted as success.
    EXPECT_FALSE(g.PasteTextToGrid(GRID_CELLID(6, 1), textData(QStringLiteral("z")).get()));
    EXPECT_EQ(g.GetItemText(6, 1), QString());
}

TEST(GridClipboard, PasteRefusesMalformedNumbersWithABeepAndNoMark)
{
    CGridCtrl g;
    g.SetColumnCount(3);
    g.SetRowCount(2);
    g.SetItemType(1, 1, GRID_TYPE_INTEGER);
    g.SetItemText(1, 1, QStringLiteral("7"));
    BeepCounter beeps;
    // The text 12-3 consists of characters that a number may contain but does not form one. It is
    // refused for its own cell only, and the second field is still pasted.
    g.PasteTextToGrid(GRID_CELLID(1, 1), textData(QStringLiteral("12-3\tok")).get());
    EXPECT_EQ(g.GetItemText(1, 1), QStringLiteral("7"));
    // Text and typed value are checked apart, because a refused paste must change neither of them.
    EXPECT_EQ(g.GetItemValue(1, 1).lVal(), 7);
    EXPECT_FALSE(g.GetItemState(1, 1) & GRID_STATE_MODIFIED);
    EXPECT_EQ(g.GetItemText(1, 2), QStringLiteral("ok"));
    EXPECT_EQ(beeps.beeps, 1);
}

TEST(GridClipboard, OnEditPasteWithoutFocusUsesTheTopLeftBodyCell)
{
    GridHost host;
    host.Fill(4, 4);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // No focus cell was set, so the paste needs a fallback target; it is the first cell below and
    // right of the headings.
    host.grid->OnEditPaste();
    EXPECT_EQ(host.grid->GetItemText(1, 1), QStringLiteral("pasted"));
}

TEST(GridClipboard, CutEmptiesThroughTheVirtualSetterAndKeepsOtherStateBits)
{
    RecordingGrid g;
    g.SetColumnCount(3);
    g.SetRowCount(3);
    g.SetItemType(1, 1, GRID_TYPE_INTEGER);
    g.SetItemText(1, 1, QStringLiteral("5"));
    g.SetItemText(1, 2, QStringLiteral("text"));
    // An unrelated bit is added to the existing state, so that the cut can be seen to clear the
    // content without resetting the whole state.
    g.SetItemState(1, 2, g.GetItemState(1, 2) | GRID_STATE_NOHIGHLIGHT);
    g.SetItemText(2, 1, QStringLiteral("locked"));
    g.SetItemReadOnly(2, 1, true);
    g.SetSelectedRange(GRID_RANGE(1, 1, 2, 2));
    // The setup above went through the same recording setter, and its calls must not count as part
    // of the cut.
    g.sets.clear();
    g.OnEditCut();
    // The read-only cell (2,1) is copied like the others although it is not emptied afterwards.
    // The empty cell (2,2) appears as a space.
    EXPECT_EQ(clipboardText(), QStringLiteral("5\ttext\nlocked\t "));
    EXPECT_EQ(g.GetItemText(1, 1), QString());
    // Cutting an integer cell leaves no value at all, not a zero.
    EXPECT_TRUE(g.GetItemValue(1, 1).IsEmpty());
    EXPECT_EQ(g.GetItemText(2, 1), QStringLiteral("locked"));
    EXPECT_TRUE(g.GetItemState(1, 2) & GRID_STATE_NOHIGHLIGHT);
    EXPECT_TRUE(g.GetItemState(1, 1) & GRID_STATE_MODIFIED);
    std::vector<GRID_CELLID> cut;
    for (const auto &s : g.sets)
        cut.push_back(s.first);
    // Cells are emptied row by row from the left. The read-only (2,1) is missing, and (2,2) is
    // written although it was already empty.
    EXPECT_EQ(cut, (std::vector<GRID_CELLID>{{1, 1}, {1, 2}, {2, 2}}));
}

TEST(GridEditing, StartCharactersDecideTheEditorText)
{
    struct Case {
        const char *name;
        std::function<void(GridHost &)> start;
        const char *text;
        bool allSelected;
    };
    // A typed character replaces the old text, and Backspace edits it from the end, so hello
    // becomes hell. F2 and a click keep the text and select it all, so the next key typed would
    // replace it.
    const Case cases[] = {
        {"typed letter", [](GridHost &h) { h.Key(Qt::Key_X); }, "x", false},
        {"backspace", [](GridHost &h) { h.Key(Qt::Key_Backspace); }, "hell", false},
        {"F2", [](GridHost &h) { h.Key(Qt::Key_F2); }, "hello", true},
        {"click on the focus cell", [](GridHost &h) { h.Click(1, 1); }, "hello", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridHost host;
        host.Fill(3, 3);
        host.grid->SetItemText(1, 1, QStringLiteral("hello"));
        // The cell has the focus before the start action runs; without that, the click case would
        // merely move the focus and open nothing.
        host.grid->SetFocusCell(1, 1);
        c.start(host);
        QLineEdit *ed = openLineEditor(*host.grid);
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(ed->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(ed->hasSelectedText() && ed->selectedText() == ed->text(), c.allSelected);
        host.grid->EndEditing();
    }
}

TEST(GridEditing, LeftLeavesAnEditorOpenedByF2ButMovesTheCaretAfterTyping)
{
    GridHost host;
    host.Fill(3, 4);
    CGridCtrl &g = *host.grid;
    g.SetItemText(1, 2, QStringLiteral("abc"));
    g.SetFocusCell(1, 2);
    host.Key(Qt::Key_F2);
    ASSERT_NE(openLineEditor(g), nullptr);
    // After F2 the arrow ends the edit and moves on, while after a typed start it belongs to the
    // text. How the editor was opened decides this, not its content.
    host.Key(Qt::Key_Left);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 1));
    // the arrow that ended the edit opens the next cell's editor
    QLineEdit *next = openLineEditor(g);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text(), QStringLiteral("r1c1"));
    host.Key(Qt::Key_Left);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 1)); // already at the first body column
    g.EndEditing();

    g.SetFocusCell(1, 2);
    host.Key(Qt::Key_Q);
    QLineEdit *ed = openLineEditor(g);
    ASSERT_NE(ed, nullptr);
    host.Key(Qt::Key_Left);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 2));
    // The same editor object is still open. The caret has moved from behind the q to position 0.
    EXPECT_EQ(openLineEditor(g), ed);
    EXPECT_EQ(ed->cursorPosition(), 0);
    g.EndEditing();
    EXPECT_EQ(g.GetItemText(1, 2), QStringLiteral("q"));
}

TEST(GridEditing, IntegerCellsRefuseLettersAndMalformedNumbers)
{
    GridHost host;
    host.Fill(3, 3);
    CGridCtrl &g = *host.grid;
    g.SetItemType(1, 1, GRID_TYPE_INTEGER);
    g.SetItemText(1, 1, QStringLiteral("5"));
    // Filling the cells may mark the grid as changed; clearing the mark makes the later checks
    // speak for the edit alone.
    g.SetModified(FALSE);
    g.SetFocusCell(1, 1);
    BeepCounter beeps;
    host.Key(Qt::Key_1);
    // The letter is turned away as it is typed, with a beep, and the editor keeps its 1.
    host.Key(Qt::Key_A);
    EXPECT_EQ(beeps.beeps, 1);
    QLineEdit *ed = openLineEditor(g);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->text(), QStringLiteral("1"));
    // The minus sign is allowed as a character anywhere, so 12-3 can be typed. Whether it forms a
    // number is decided when the edit ends.
    QTest::keyClicks(ed, QStringLiteral("2-3"));
    EXPECT_EQ(ed->text(), QStringLiteral("12-3"));
    host.Key(Qt::Key_Return);
    EXPECT_EQ(g.GetItemText(1, 1), QStringLiteral("5"));
    EXPECT_EQ(g.GetItemValue(1, 1).lVal(), 5);
    EXPECT_FALSE(g.GetModified(1, 1));
    EXPECT_FALSE(g.GetModified());
    // The second beep comes from the refused commit. The cell keeps 5, and neither it nor the grid
    // is marked as changed.
    EXPECT_EQ(beeps.beeps, 2);

    // The focus stays on the cell after the refusal, and this key opens a fresh editor: the result
    // is 42, with no trace of 12-3.
    host.Key(Qt::Key_4);
    host.Key(Qt::Key_2);
    host.Key(Qt::Key_Return);
    EXPECT_EQ(g.GetItemValue(1, 1).lVal(), 42);
    EXPECT_TRUE(g.GetModified(1, 1));
    EXPECT_TRUE(g.GetModified());
}

TEST(GridEditing, ShiftEnterBreaksALineInAStringCellAndEndsATextCell)
{
    GridHost host;
    host.Fill(3, 3);
    CGridCtrl &g = *host.grid;
    g.SetItemType(1, 1, GRID_TYPE_STRING);
    g.SetItemText(1, 1, QString());
    g.SetFocusCell(1, 1);
    host.Key(Qt::Key_A);
    host.Key(Qt::Key_Return, Qt::ShiftModifier);
    host.Key(Qt::Key_B);
    host.Key(Qt::Key_Return);
    // The line break is stored as a lone carriage return, in the text and in the value alike.
    EXPECT_EQ(g.GetItemText(1, 1), QStringLiteral("a\rb"));
    EXPECT_EQ(g.GetItemValue(1, 1).Text(), QStringLiteral("a\rb"));
    EXPECT_EQ(g.GetEditor(), nullptr);

    g.SetFocusCell(1, 2);
    host.Key(Qt::Key_A);
    // This cell kept its type from Fill, and there the shifted Return commits the edit like a
    // plain one.
    host.Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(g.IsEditing());
    EXPECT_EQ(g.GetItemText(1, 2), QStringLiteral("a"));
}

TEST(GridEditing, TabOpensTheNextEditableCellWithItsTextSelected)
{
    GridHost host;
    host.Fill(3, 5);
    CGridCtrl &g = *host.grid;
    g.SetItemReadOnly(1, 2, true);
    g.SetFocusCell(1, 1);
    host.Key(Qt::Key_Z);
    // Tab commits z first and then looks for the next cell it may edit. It passes the read-only
    // column 2 and opens column 3.
    host.Key(Qt::Key_Tab);
    EXPECT_EQ(g.GetItemText(1, 1), QStringLiteral("z"));
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 3));
    QLineEdit *ed = openLineEditor(g);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->text(), QStringLiteral("r1c3"));
    EXPECT_EQ(ed->selectedText(), QStringLiteral("r1c3"));
    g.EndEditing();
}

TEST(GridEditing, EscInACtrlClickListOpenedWithNothingSelectedLeavesTheCell)
{
    GridHost host;
    host.Fill(4, 3);
    CGridCtrl &g = *host.grid;
    CGridCtrl::GRID_COLUMN_CHOICES list;
    list.choices.push_back({Variant(QStringLiteral("red")), QStringLiteral("red")});
    list.choices.push_back({Variant(QStringLiteral("green")), QStringLiteral("green")});
    g.SetColumnChoices(1, list);
    // The text matches no entry, so the list opens with nothing selected; GetCurSel reports that
    // as -1.
    g.SetItemText(1, 1, QStringLiteral("not in the list"));
    g.SetModified(FALSE);
    g.SetFocusCell(1, 1);
    GridNoteRecorder rec;
    rec.Attach(g);
    host.Click(1, 1, Qt::ControlModifier);
    auto *popup = dynamic_cast<CGridInPlaceList *>(g.GetEditor());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetCurSel(), -1);
    // hover selects the item under the pointer
    const int h = popup->GetItemHeight();
    // One and a half item heights down is the middle of the second entry: with a height of 20, y =
    // 30 lies within 20 to 39.
    QTest::mouseMove(popup->viewport(), QPoint(10, h + h / 2));
    EXPECT_EQ(popup->GetCurSel(), 1);
    // Escape must drop the entry that the pointer selected by passing over it. The edit still ends
    // with one GRIDN_ENDEDIT, though nothing was stored.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(g.GetItemText(1, 1), QStringLiteral("not in the list"));
    EXPECT_FALSE(g.GetModified());
    EXPECT_EQ(rec.Count(GRIDN_ENDEDIT), 1);
}

TEST(GridEditing, ChoiceListClickStoresTheChosenValue)
{
    GridHost host;
    host.Fill(4, 3);
    CGridCtrl &g = *host.grid;
    CGridCtrl::GRID_COLUMN_CHOICES units;
    // Each choice pairs a stored value with a shown text. Picking mm must store 4 and display mm,
    // so both sides are checked below.
    units.choices.push_back({Variant(std::int16_t(3)), QStringLiteral("inch")});
    units.choices.push_back({Variant(std::int16_t(4)), QStringLiteral("mm")});
    g.SetColumnChoices(1, units);
    g.SetItemType(2, 1, GRID_TYPE_CHOICE);
    g.SetItemValue(2, 1, Variant(std::int16_t(3)));
    g.SetFocusCell(2, 1);
    host.Key(Qt::Key_Space);
    auto *popup = dynamic_cast<CGridInPlaceList *>(g.GetEditor());
    ASSERT_NE(popup, nullptr);
    // The stored 3 selects the first entry, because the list is matched by value.
    EXPECT_EQ(popup->GetCurSel(), 0);
    const int h = popup->GetItemHeight();
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, h + h / 2));
    EXPECT_EQ(g.GetItemText(2, 1), QStringLiteral("mm"));
    EXPECT_EQ(g.GetItemValue(2, 1).iVal(), 4);
    EXPECT_TRUE(g.GetModified(2, 1));
}

TEST(GridEditing, ChangedNewRecordRowAppendsOneRowAndAnUnchangedOneNone)
{
    GridHost host;
    CGridCtrl &g = *host.grid;
    g.SetColumnCount(3);
    g.SetFixedColumnCount(1);
    g.SetNewRowMode(TRUE);
    g.SetRowCount(2);
    // The count with TRUE includes the row for a new record: 2 real rows and 1 extra, so row index
    // 2 is the new one.
    ASSERT_EQ(g.GetRowCount(TRUE), 3);
    g.SetFocusCell(2, 1);
    // Opening and closing the editor without a change must not turn the extra row into a record.
    host.Key(Qt::Key_F2);
    host.Key(Qt::Key_Return);
    EXPECT_EQ(g.GetRowCount(TRUE), 3);
    host.Key(Qt::Key_N);
    host.Key(Qt::Key_Return);
    // Typing n makes row 2 a real row and appends another empty one, so both counts go up by one.
    EXPECT_EQ(g.GetRowCount(TRUE), 4);
    EXPECT_EQ(g.GetRowCount(), 3);
    EXPECT_EQ(g.GetItemText(2, 1), QStringLiteral("n"));
}

TEST(GridEditing, CheckBoxAndPlusMinusToggle)
{
    GridHost host;
    host.Fill(3, 3);
    CGridCtrl &g = *host.grid;
    g.SetItemType(1, 1, GRID_TYPE_CHECKBOX);
    g.SetItemType(1, 2, GRID_TYPE_PLUSMINUS);
    g.SetFocusCell(1, 1);
    host.Key(Qt::Key_Space);
    EXPECT_TRUE(g.GetItemValue(1, 1).IsEmpty()); // an empty box cannot be toggled
    // The toggle needs a value to invert, so false is stored before Space is tried again.
    g.SetItemValue(1, 1, Variant(false));
    host.Key(Qt::Key_Space);
    EXPECT_TRUE(VariantToBool(g.GetItemValue(1, 1)));
    EXPECT_TRUE(g.GetModified(1, 1));

    g.SetItemValue(1, 2, Variant(true));
    g.SetFocusCell(1, 2);
    GridNoteRecorder rec;
    rec.Attach(g);
    // The cell is already true, so plus has nothing to change and no edit begins. Minus does
    // change it and sends one begin and end pair.
    host.Key(Qt::Key_Plus);
    EXPECT_EQ(rec.Count(GRIDN_BEGINEDIT), 0);
    host.Key(Qt::Key_Minus);
    EXPECT_FALSE(VariantToBool(g.GetItemValue(1, 2)));
    EXPECT_EQ(rec.Count(GRIDN_BEGINEDIT), 1);
    EXPECT_EQ(rec.Count(GRIDN_ENDEDIT), 1);
}

TEST(GridMouse, PressAndReleaseOnTheFocusCellEditsAndDraggingOffBeginsADrag)
{
    GridHost host;
    host.Fill(4, 4);
    CGridCtrl &g = *host.grid;
    // The first click gives the cell the focus, and a second click on the focus cell opens the
    // editor.
    host.Click(1, 1);
    EXPECT_FALSE(g.IsEditing());
    host.Click(1, 1);
    EXPECT_TRUE(g.IsEditing());
    g.EndEditing();

    g.SetDragAndDrop(TRUE);
    GridNoteRecorder rec;
    rec.Attach(g);
    QTest::mousePress(g.viewport(), Qt::LeftButton, Qt::NoModifier, host.Centre(1, 1));
    // Built by hand so that it reports the left button as held. The changed button is none, as a
    // move neither presses nor releases anything.
    QMouseEvent move(QEvent::MouseMove, QPointF(host.Centre(2, 2)), g.viewport()->mapToGlobal(host.Centre(2, 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &move);
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, Qt::NoModifier, host.Centre(2, 2));
    ASSERT_EQ(rec.Count(GRIDN_BEGINDRAG), 1);
    for (const GridNote &n : rec.notes)
        if (n.code == GRIDN_BEGINDRAG) {
            // The drag is reported for the cell where the button went down, not for (2,2), which
            // the pointer had reached.
            EXPECT_EQ(GRID_CELLID(n.row, n.col), GRID_CELLID(1, 1));
        }
    EXPECT_FALSE(g.IsEditing());
}

TEST(GridMouse, ColumnDividerResizesTheColumnOnItsLeftAndDoubleClickFits)
{
    GridHost host(nullptr, QSize(500, 200));
    host.Fill(3, 4);
    CGridCtrl &g = *host.grid;
    g.SetColumnResize(TRUE);
    for (int c = 0; c < 4; ++c)
        g.SetColumnWidth(c, 80);
    // the left edge of column 2 is x = 160; a press 2 pixels right of it belongs to column 1
    const int y = g.GetRowHeight(0) / 2;
    QTest::mouseMove(g.viewport(), QPoint(162, y));
    QTest::mousePress(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(162, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(120, y), g.viewport()->mapToGlobal(QPoint(120, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &move);
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(120, y));
    // The new width is the pointer position less the left edge of the column: 120 - 80 = 40. The 2
    // pixels between press and divider are not carried along, or it would be 38.
    EXPECT_EQ(g.GetColumnWidth(1), 40);
    EXPECT_EQ(g.GetColumnWidth(2), 80);

    // dragging far left past column 1's own left edge (x = 80) stops there
    QPoint edge;
    g.GetCellOrigin(0, 2, &edge);
    ASSERT_EQ(edge.x(), 120);
    QTest::mouseMove(g.viewport(), QPoint(121, y));
    QTest::mousePress(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(121, y));
    QMouseEvent far(QEvent::MouseMove, QPointF(10, y), g.viewport()->mapToGlobal(QPoint(10, y)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &far);
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, y));
    EXPECT_GE(g.GetColumnWidth(1), 0);
    // The column may collapse to nothing or to a single pixel; the test accepts either, but never
    // a negative width.
    EXPECT_LE(g.GetColumnWidth(1), 1);
    EXPECT_EQ(g.GetColumnWidth(2), 80);

    // a double click on the divider fits column 1 to its widest cell
    g.SetItemText(2, 1, QStringLiteral("a much longer text than the column"));
    QPoint o;
    // The divider is looked up again, since the last drag left it at x = 80 or 81.
    g.GetCellOrigin(0, 2, &o);
    QTest::mouseMove(g.viewport(), QPoint(o.x() + 1, y));
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(o.x() + 1, y));
    // The fitted width is that of the widest cell plus 2 pixels.
    EXPECT_EQ(g.GetColumnWidth(1), g.GetCellExtent(2, 1, nullptr).width() + 2);
}

TEST(GridMouse, ListModeHeadingClicksSortAscendingThenDescendingThenAnotherAscending)
{
    GridHost host;
    CGridCtrl &g = *host.grid;
    g.SetListMode(TRUE);
    g.SetColumnCount(3);
    g.SetRowCount(4);
    g.SetFixedRowCount(1);
    const char *data[3][2] = {{"b", "1"}, {"c", "3"}, {"a", "2"}};
    for (int r = 0; r < 3; ++r) {
        g.SetItemText(r + 1, 1, QString::fromUtf8(data[r][0]));
        g.SetItemText(r + 1, 2, QString::fromUtf8(data[r][1]));
    }
    // Reads column 1 from top to bottom. As the rows move as a whole, it also shows the order when
    // column 2 is the sort key.
    auto col1 = [&] {
        return g.GetItemText(1, 1) + g.GetItemText(2, 1) + g.GetItemText(3, 1);
    };
    host.Click(0, 1);
    EXPECT_EQ(col1(), QStringLiteral("abc"));
    host.Click(0, 1);
    EXPECT_EQ(col1(), QStringLiteral("cba"));
    host.Click(0, 2);
    // Sorting by column 2 gives 1, 2, 3, whose rows hold b, a, c. The new column starts ascending
    // although the last sort was descending.
    EXPECT_EQ(col1(), QStringLiteral("bac"));
    EXPECT_TRUE(g.GetSortAscending());
    // With this flag set, a click on heading 1 no longer sorts, and column 2 remains the sort
    // column.
    g.SetColumnFlags(1, 1);
    host.Click(0, 1);
    EXPECT_EQ(g.GetSortColumn(), 2);
}

TEST(GridMouse, CtrlClickOnASelectedRowDropsOnlyThatRowAndEveryClickPostsOneCommand)
{
    GridHost host;
    host.Fill(6, 3);
    CGridCtrl &g = *host.grid;
    g.SetListMode(TRUE);
    std::vector<int> commands;
    // The handler holds a reference to commands, which therefore has to be declared outside it and
    // stay alive until the queued calls have run.
    g.SetCommandHandler([&](QWidget *, int id, int code) {
        EXPECT_EQ(code, 0);
        commands.push_back(id);
    });
    host.Click(1, 1);
    host.Click(2, 1, Qt::ControlModifier);
    host.Click(4, 1, Qt::ControlModifier);
    EXPECT_EQ(g.GetSelectedRowCount(), 3);
    // Row 2 is selected already, so Ctrl takes it out and leaves 1 and 4. A plain click would have
    // reduced the selection to row 2.
    host.Click(2, 1, Qt::ControlModifier);
    EXPECT_FALSE(g.IsRowSelected(2));
    EXPECT_TRUE(g.IsRowSelected(1));
    EXPECT_TRUE(g.IsRowSelected(4));
    EXPECT_TRUE(commands.empty()); // queued, not sent
    QApplication::processEvents();
    // Four clicks give four commands with the same id; the queue does not merge them.
    EXPECT_EQ(commands, (std::vector<int>{1234, 1234, 1234, 1234}));
}

TEST(GridDrop, DroppedTextGoesToTheEditableCellUnderThePoint)
{
    GridHost host;
    host.Fill(5, 4);
    CGridCtrl &g = *host.grid;
    auto data = textData(QStringLiteral("d1\td2"));
    EXPECT_EQ(g.OnDragEnter(data.get(), 0, host.Centre(2, 1)), DROPEFFECT_NONE); // drag and drop is off
    g.SetDragAndDrop(TRUE);
    // Without a key the drop is a move, and with Ctrl, as below, it is a copy. The effect is
    // worked out anew on each call from the key flags and the cell under the point.
    EXPECT_EQ(g.OnDragEnter(data.get(), 0, host.Centre(2, 1)), DROPEFFECT_MOVE);
    EXPECT_TRUE(g.GetItemState(2, 1) & GRID_STATE_DROPTARGET);
    EXPECT_EQ(g.OnDragOver(data.get(), MK_CONTROL, host.Centre(3, 2)), DROPEFFECT_COPY);
    // At most one cell carries the drop mark, so moving to (3,2) has to clear it from (2,1).
    EXPECT_FALSE(g.GetItemState(2, 1) & GRID_STATE_DROPTARGET);
    EXPECT_TRUE(g.GetItemState(3, 2) & GRID_STATE_DROPTARGET);
    g.SetItemReadOnly(3, 3, true);
    EXPECT_EQ(g.OnDragOver(data.get(), 0, host.Centre(3, 3)), DROPEFFECT_NONE);
    EXPECT_TRUE(g.GetItemState(3, 2) & GRID_STATE_DROPTARGET); // the mark stays where it was
    // The drop writes like a paste starting at (3,2): d1 lands there, and d2 would go to the
    // read-only (3,3). It still reports success.
    EXPECT_TRUE(g.OnDrop(data.get(), DROPEFFECT_MOVE, host.Centre(3, 2)));
    EXPECT_FALSE(g.GetItemState(3, 2) & GRID_STATE_DROPTARGET);
    EXPECT_EQ(g.GetItemText(3, 2), QStringLiteral("d1"));
    EXPECT_EQ(g.GetItemText(3, 3), QStringLiteral("r3c3")); // read-only neighbour skipped
}

TEST(GridMouse, WheelScrollsByQueuedLineSteps)
{
    GridHost host(nullptr, QSize(300, 200));
    host.Fill(80, 3);
    CGridCtrl &g = *host.grid;
    // Sets the lines per wheel notch, so the distance does not depend on the settings of the
    // machine.
    g.SetWheelLines(3);
    QWheelEvent wheel(QPointF(50, 50), g.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.viewport(), &wheel);
    // The wheel event only queues its steps; the position changes once the event loop runs.
    EXPECT_EQ(g.GetScrollPos32(Qt::Vertical), 0);
    QApplication::processEvents();
    EXPECT_EQ(g.GetScrollPos32(Qt::Vertical), 3 * g.GetRowHeight(1));
    // The first body row is 1, and three lines further down is 4.
    EXPECT_EQ(g.GetTopleftNonFixedCell().row, 4);
}

TEST(GridEditing, CurrencyEditorSendsTheTypedTextAndARefusedAmountChangesNothing)
{
    // The typed 7.25 needs a point as decimal separator, so the locale is pinned before any amount
    // is formatted or read.
    PinUsLocale pin;
    GridHost host;
    host.Fill(3, 3);
    CGridCtrl &g = *host.grid;
    g.SetItemType(1, 1, GRID_TYPE_CURRENCY);
    Variant amount;
    // A currency value counts ten-thousandths: 125000 stands for 12.5, and the 7.25 typed later
    // becomes 72500.
    amount.SetCy(125000);
    g.SetItemValue(1, 1, amount);
    const QString shown = g.GetItemText(1, 1);
    ASSERT_FALSE(shown.isEmpty());
    g.SetModified(FALSE);
    g.SetFocusCell(1, 1);
    host.Key(Qt::Key_F2);
    auto *ed = openLineEditor(g);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->text(), shown);
    BeepCounter beeps;
    // F2 selected the whole amount, so typing replaces it. Unlike in an integer cell, the letters
    // go in without a beep, and the single beep comes from the commit.
    QTest::keyClicks(ed, QStringLiteral("lots"));
    host.Key(Qt::Key_Return);
    EXPECT_EQ(g.GetItemText(1, 1), shown);
    EXPECT_EQ(g.GetItemValue(1, 1).cyVal(), 125000);
    EXPECT_FALSE(g.GetModified());
    EXPECT_EQ(beeps.beeps, 1);

    host.Key(Qt::Key_F2);
    // The earlier pointer belonged to the edit that has ended, so the new editor has to be
    // fetched.
    ed = openLineEditor(g);
    ASSERT_NE(ed, nullptr);
    QTest::keyClicks(ed, QStringLiteral("7.25"));
    host.Key(Qt::Key_Return);
    EXPECT_EQ(g.GetItemValue(1, 1).Type(), VT_CY);
    EXPECT_EQ(g.GetItemValue(1, 1).cyVal(), 72500);
    EXPECT_TRUE(g.GetModified(1, 1));
}

TEST(GridMouse, RowDividerInTheHeadingColumnResizesTheRowAbove)
{
    GridHost host(nullptr, QSize(400, 300));
    host.Fill(6, 3);
    CGridCtrl &g = *host.grid;
    g.SetRowResize(TRUE);
    for (int r = 0; r < 6; ++r)
        g.SetRowHeight(r, 20);
    // row 3 starts at y = 60; a press 1 pixel below that edge belongs to row 2 (top 40)
    const int x = g.GetColumnWidth(0) / 2;
    QTest::mouseMove(g.viewport(), QPoint(x, 61));
    QTest::mousePress(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 61));
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 75), g.viewport()->mapToGlobal(QPoint(x, 75)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &move);
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 75));
    // As with columns, the height is measured from the top of the row to the pointer: 75 - 40 =
    // 35. Row 3 keeps its 20 and moves down, so the total grows by 15.
    EXPECT_EQ(g.GetRowHeight(2), 35);
    EXPECT_EQ(g.GetRowHeight(3), 20);
    EXPECT_EQ(g.GetVirtualHeight(), 6 * 20 + 15);
}

TEST(GridMouse, EditOnFirstClickOpensTheEditorAtOnce)
{
    GridHost host;
    host.Fill(4, 4);
    CGridCtrl &g = *host.grid;
    host.Click(2, 2);
    EXPECT_FALSE(g.IsEditing());
    // The state bit turns on immediate editing for this one cell, while SetEditOnFirstClick below
    // does so for the grid. The earlier click on (2,2) shows the default, where a first click
    // opens nothing.
    g.SetItemState(1, 1, g.GetItemState(1, 1) | GRID_STATE_EDITONCLICK);
    host.Click(1, 1);
    EXPECT_TRUE(g.IsEditing());
    g.EndEditing();
    g.SetEditOnFirstClick(true);
    host.Click(3, 3);
    EXPECT_TRUE(g.IsEditing());
    g.EndEditing();
}
