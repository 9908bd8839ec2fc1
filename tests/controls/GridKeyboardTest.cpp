// Layout, scrolling, keyboard, focus cell, selection and notifications of the grid, driven by real keys.

#include "controls/GridCtrl.h"
#include "grid_TestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Each column gets its share of the client width in proportion to its earlier width, rounded down,
// and the last one takes whatever is left so that the sum equals the client exactly. Widths of
// 100, 100 and 50 add up to 250: a client of 500 doubles them, while 501 gives 200.4, cut to 200,
// twice, and leaves 101 for the last column.
TEST(GridLayout, ProportionalFitSharesTheWidthAndGivesTheRemainderToTheLastColumn)
{
    struct Case {
        int client;
        int w0, w1, w2;
    };
    for (const Case c : {Case{500, 200, 200, 100}, Case{501, 200, 200, 101}}) {
        SCOPED_TRACE(c.client);
        GridHost host(nullptr, QSize(c.client, 200));
        CGridCtrl &g = *host.grid;
        g.SetColumnCount(3);
        g.SetColumnWidth(0, 100);
        g.SetColumnWidth(1, 100);
        g.SetColumnWidth(2, 50);
        g.SetProportionalColumns();
        // The expected widths hold only if the viewport has the full client width, so a frame or a
        // scroll bar taking pixels has to stop the test here.
        ASSERT_EQ(g.viewport()->width(), c.client);
        EXPECT_EQ(g.GetColumnWidth(0), c.w0);
        EXPECT_EQ(g.GetColumnWidth(1), c.w1);
        EXPECT_EQ(g.GetColumnWidth(2), c.w2);
    }
}

// Checks the exact limit: one fixed row of 20 plus nine body rows of 20 fill the 200 pixels with
// no bar, and a single extra pixel brings the bar up.
TEST(GridLayout, ScrollBarAppearsOnlyWhenTheBodyDoesNotFit)
{
    GridHost host(nullptr, QSize(300, 200));
    CGridCtrl &g = *host.grid;
    g.SetColumnCount(2);
    g.SetColumnWidth(0, 100);
    g.SetColumnWidth(1, 100);
    g.SetRowCount(1);
    g.SetFixedRowCount(1);
    g.SetRowHeight(0, 20);
    // body of 180 pixels in a 200-pixel client: fits
    g.SetRowCount(10);
    for (int r = 1; r < 10; ++r)
        g.SetRowHeight(r, 20);
    QApplication::processEvents();
    EXPECT_FALSE(g.verticalScrollBar()->isVisible());
    EXPECT_EQ(g.verticalScrollBar()->maximum(), 0);
    // The body is now 181 pixels against the 180 left under the fixed row, the smallest overflow
    // possible.
    g.SetRowHeight(9, 21);
    QApplication::processEvents();
    EXPECT_TRUE(g.verticalScrollBar()->isVisible());
    // A page is the viewport without the 20-pixel fixed row, which does not scroll. The maximum is
    // the body height less one page, so a viewport of 200 gives a page of 180 and a maximum of 1.
    EXPECT_EQ(g.verticalScrollBar()->pageStep(), g.viewport()->height() - 20);
    EXPECT_EQ(g.verticalScrollBar()->maximum(), 181 - (g.viewport()->height() - 20));
}

// A last column of zero width covers no pixels, so hit testing has to accept points slightly past
// its edge for the mouse to reach it at all.
TEST(GridLayout, PointPastAZeroWidthLastColumnWithinTheMarginFindsIt)
{
    GridHost host(nullptr, QSize(400, 200));
    CGridCtrl &g = *host.grid;
    g.SetColumnCount(3);
    g.SetRowCount(3);
    for (int c = 0; c < 3; ++c)
        g.SetColumnWidth(c, 50);
    // The columns now end at x = 100, with column 2 lying on that edge. A point 1 pixel beyond
    // still finds it, 4 pixels beyond finds nothing, and 99 stays with column 1.
    g.SetColumnWidth(2, 0);
    EXPECT_EQ(g.GetCellFromPt(QPoint(101, 5)).col, 2);
    EXPECT_EQ(g.GetCellFromPt(QPoint(104, 5)).col, -1);
    EXPECT_EQ(g.GetCellFromPt(QPoint(99, 5)).col, 1);
    EXPECT_EQ(g.GetCellFromPt(QPoint(-1, 5)).col, -1);
}

TEST(GridLayout, PointsBeyondTheClientAreaFindTheCellThereOnBothAxes)
{
    // A drag that leaves the window below or to the right still names the cell under the mouse; rows and
    // columns are found alike, and only a point past the last one gives -1.
    GridHost host(nullptr, QSize(300, 200));
    CGridCtrl &g = *host.grid;
    g.SetColumnCount(30);
    g.SetRowCount(30);
    for (int i = 0; i < 30; ++i) {
        g.SetColumnWidth(i, 50);
        g.SetRowHeight(i, 20);
    }
    QApplication::processEvents();
    // Scroll bars may take part of the 300 by 200 client, so the outside points are measured from
    // the real viewport size.
    const int w = g.viewport()->width();
    const int h = g.viewport()->height();
    struct Case {
        const char *what;
        QPoint pt;
        GRID_CELLID expected;
    };
    // The grid is unscrolled and has no fixed cells set, so plain integer division gives the
    // expected cell: (75, 45) is column 75 / 50 = 1 and row 45 / 20 = 2. The axes are judged
    // separately; y = 601 is past the 600 pixels of rows and gives row -1, yet the column is still
    // 0.
    for (const Case &c : {Case{"inside", QPoint(75, 45), GRID_CELLID(2, 1)},
                          Case{"three rows below", QPoint(10, h + 65), GRID_CELLID((h + 65) / 20, 0)},
                          Case{"three columns right", QPoint(w + 155, 10), GRID_CELLID(0, (w + 155) / 50)},
                          Case{"below and right", QPoint(w + 155, h + 65), GRID_CELLID((h + 65) / 20, (w + 155) / 50)},
                          Case{"past the last row", QPoint(10, 30 * 20 + 1), GRID_CELLID(-1, 0)},
                          Case{"past the last column", QPoint(30 * 50 + 1, 10), GRID_CELLID(0, -1)}}) {
        SCOPED_TRACE(c.what);
        const GRID_CELLID got = g.GetCellFromPt(c.pt);
        EXPECT_EQ(got.row, c.expected.row);
        EXPECT_EQ(got.col, c.expected.col);
    }
}

// The grid sits between two line edits so that focus leaving it has somewhere to go in both
// directions. With one fixed row and one fixed column, the cells Tab can reach run from (1, 1) to
// (2, 2).
TEST(GridKeys, TabOnTheLastCellAndShiftTabOnTheFirstLeaveTheGrid)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *grid = new CGridCtrl(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    grid->SetColumnCount(3);
    grid->SetRowCount(3);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus is only reported in an active window, so the focus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    grid->setFocus();
    grid->SetFocusCell(2, 1);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->GetFocusCell(), GRID_CELLID(2, 2));
    EXPECT_TRUE(grid->hasFocus());
    // The same key that just moved inside the grid now has no next cell, so it moves the widget
    // focus instead. The focus cell stays at (2, 2) for when the grid gets the focus back.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(grid->GetFocusCell(), GRID_CELLID(2, 2));

    grid->setFocus();
    grid->SetFocusCell(1, 1);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that pair
    // rather than Key_Tab.
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// Tab goes one column right and from the last column to the first of the next row; Shift+Tab goes back
// the same way; the arrows stop at the first and the last column.
TEST(GridKeys, TabWrapsToTheNextOrPreviousRowAndArrowsStopAtTheEdges)
{
    GridHost host;
    host.Fill(4, 4);
    CGridCtrl &g = *host.grid;
    struct Case {
        GRID_CELLID from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        GRID_CELLID to;
    };
    // Column 1 is the first one the keys reach and column 3 the last. Tab from (1, 3) therefore
    // goes to (2, 1) and Shift+Tab reverses it, while Right on (1, 3) stays put.
    const Case cases[] = {
        {GRID_CELLID(1, 2), Qt::Key_Tab, Qt::NoModifier, GRID_CELLID(1, 3)},
        {GRID_CELLID(1, 3), Qt::Key_Tab, Qt::NoModifier, GRID_CELLID(2, 1)},
        {GRID_CELLID(2, 2), Qt::Key_Backtab, Qt::ShiftModifier, GRID_CELLID(2, 1)},
        {GRID_CELLID(2, 1), Qt::Key_Backtab, Qt::ShiftModifier, GRID_CELLID(1, 3)},
        {GRID_CELLID(1, 3), Qt::Key_Right, Qt::NoModifier, GRID_CELLID(1, 3)},
        {GRID_CELLID(2, 1), Qt::Key_Left, Qt::NoModifier, GRID_CELLID(2, 1)},
        {GRID_CELLID(2, 2), Qt::Key_Left, Qt::NoModifier, GRID_CELLID(2, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.row << "," << c.from.col << " key " << c.key);
        // Every case sets its own start cell, so none depends on where the one before it ended.
        g.SetFocusCell(c.from);
        host.Key(c.key, c.mods);
        EXPECT_EQ(g.GetFocusCell(), c.to);
    }
}

// A column of width 0 counts as hidden for Left and Right, but Home goes to the first non-fixed
// column whatever its width.
TEST(GridKeys, ArrowsSkipHiddenColumnsAndHomeStaysOnAHiddenFirstColumn)
{
    GridHost host;
    host.Fill(4, 5);
    CGridCtrl &g = *host.grid;
    g.SetColumnWidth(2, 0);
    g.SetFocusCell(1, 1);
    host.Key(Qt::Key_Right);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 3));
    host.Key(Qt::Key_Left);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 1));

    // Columns 1 and 2 are both hidden now, so a Home that skipped hidden columns would land on
    // column 3 instead of 1.
    g.SetColumnWidth(1, 0);
    g.SetFocusCell(1, 4);
    host.Key(Qt::Key_Home);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 1));
    host.Key(Qt::Key_End);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 4));
}

// The anchor is the corner that stays while Shift moves the focus cell; a move without Shift puts
// the anchor on the new focus cell.
TEST(GridKeys, ShiftDownExtendsFromTheAnchorAndDownAloneReanchors)
{
    GridHost host;
    host.Fill(6, 4);
    CGridCtrl &g = *host.grid;
    host.Click(1, 1);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(1, 1));
    EXPECT_EQ(g.GetSelectedCellRange(), GRID_RANGE(1, 1, 1, 1));
    host.Key(Qt::Key_Down, Qt::ShiftModifier);
    host.Key(Qt::Key_Down, Qt::ShiftModifier);
    host.Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(3, 2));
    EXPECT_EQ(g.GetSelectedCellRange(), GRID_RANGE(1, 1, 3, 2));
    // Rows 1 to 3 by columns 1 to 2 make 3 * 2 = 6 cells.
    EXPECT_EQ(g.GetSelectedCount(), 6);

    host.Key(Qt::Key_Down);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID(4, 2));
    EXPECT_EQ(g.GetSelectedCellRange(), GRID_RANGE(4, 2, 4, 2));
    EXPECT_EQ(g.GetAnchorCell(), GRID_CELLID(4, 2));
    // The focus is now above the anchor at row 4, and the range still comes back with the smaller
    // row first.
    host.Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(g.GetSelectedCellRange(), GRID_RANGE(3, 2, 4, 2));
}

TEST(GridKeys, FocusNotificationsAndKeyWithoutFocusCell)
{
    GridHost host;
    host.Fill(4, 4);
    CGridCtrl &g = *host.grid;
    GridNoteRecorder rec;
    rec.Attach(g);

    g.SetFocusCell(1, 1);
    // With no earlier focus cell there is nothing to leave, so only the changed notification
    // comes, with -1 as the other row. The assert also guards the indexing of notes below.
    ASSERT_EQ(rec.notes.size(), 1u);
    EXPECT_EQ(rec.notes[0].code, GRIDN_FOCUSCHANGED);
    EXPECT_EQ(rec.notes[0].row, 1);
    EXPECT_EQ(rec.notes[0].otherRow, -1);
    rec.Clear();

    g.SetFocusCell(1, 1);
    EXPECT_TRUE(rec.notes.empty());

    // A real move sends two notes in order: the changing one carries the old cell with the new one
    // as the other, and the changed one has them swapped.
    g.SetFocusCell(2, 3);
    ASSERT_EQ(rec.notes.size(), 2u);
    EXPECT_EQ(rec.notes[0].code, GRIDN_FOCUSCHANGING);
    EXPECT_EQ(GRID_CELLID(rec.notes[0].row, rec.notes[0].col), GRID_CELLID(1, 1));
    EXPECT_EQ(GRID_CELLID(rec.notes[0].otherRow, rec.notes[0].otherCol), GRID_CELLID(2, 3));
    EXPECT_EQ(rec.notes[1].code, GRIDN_FOCUSCHANGED);
    EXPECT_EQ(GRID_CELLID(rec.notes[1].row, rec.notes[1].col), GRID_CELLID(2, 3));
    EXPECT_EQ(GRID_CELLID(rec.notes[1].otherRow, rec.notes[1].otherCol), GRID_CELLID(1, 1));
    EXPECT_TRUE(g.GetItemState(2, 3) & GRID_STATE_FOCUSED);
    EXPECT_FALSE(g.GetItemState(1, 1) & GRID_STATE_FOCUSED);

    // Removing the focus cell may notify too, so the recorder is cleared afterwards and holds only
    // what the key causes.
    g.SetFocusCell(-1, -1);
    rec.Clear();
    host.Key(Qt::Key_Down);
    ASSERT_EQ(rec.notes.size(), 1u);
    EXPECT_EQ(rec.notes[0].code, GRIDN_KEYDOWN);
    // The key is reported as a Windows virtual key code, not as the Qt key that was pressed.
    EXPECT_EQ(rec.notes[0].key, VK_DOWN);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID());
}

TEST(GridKeys, KeypadEnterIsFlaggedExtended)
{
    GridHost host;
    host.Fill(3, 3);
    unsigned flags = 0;
    // The record is cast only for GRIDN_KEYDOWN, because the type behind the pointer depends on
    // the code.
    host.grid->SetNotifyHandler([&](QWidget *, int code, void *rec) -> LRESULT {
        if (code == GRIDN_KEYDOWN)
            flags = static_cast<NMLVKEYDOWN *>(rec)->flags;
        return 0;
    });
    host.grid->SetTypingEdits(false);
    QTest::keyClick(host.grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(flags & KF_EXTENDED, unsigned(KF_EXTENDED));
    // The flags still hold the extended bit from the keypad key, so a cleared bit also proves that
    // this second notification arrived.
    QTest::keyClick(host.grid, Qt::Key_Return);
    EXPECT_EQ(flags & KF_EXTENDED, 0u);
}

TEST(GridKeys, PageDownMovesByTheRowsScrolled)
{
    GridHost host(nullptr, QSize(300, 200));
    host.Fill(60, 3);
    CGridCtrl &g = *host.grid;
    g.SetFocusCell(1, 1);
    const GRID_CELLID topBefore = g.GetTopleftNonFixedCell();
    host.Key(Qt::Key_PageDown);
    const GRID_CELLID topAfter = g.GetTopleftNonFixedCell();
    // Without a real scroll the next check would compare the focus row with 1 + 0 and say nothing
    // about paging.
    ASSERT_GT(topAfter.row, topBefore.row);
    EXPECT_EQ(g.GetFocusCell().row, 1 + (topAfter.row - topBefore.row));
    host.Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.GetFocusCell().row, 59);
    EXPECT_TRUE(g.IsCellVisible(59, 1));
    host.Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g.GetFocusCell().row, 1);
    EXPECT_EQ(g.GetScrollPos32(Qt::Vertical), 0);
}

// In list mode whole rows are selected, and a change notification is sent once per call that
// alters the selection, not once per row.
TEST(GridSelection, ListModeRowsAndTheirNotifications)
{
    GridHost host;
    host.Fill(6, 3);
    CGridCtrl &g = *host.grid;
    g.SetListMode(TRUE);
    g.SetSingleSelection(TRUE);
    // Selecting everything contradicts single selection, so the call leaves no row selected.
    g.SelectAll(TRUE);
    EXPECT_EQ(g.GetSelectedRowCount(), 0);

    g.SetSingleSelection(FALSE);
    GridNoteRecorder rec;
    rec.Attach(g);
    g.SetSelectedRows(2, 3);
    EXPECT_EQ(rec.Count(GRIDN_SELECTIONCHANGED), 1);
    rec.Clear();
    g.SetSelectedRows(2, 3);
    EXPECT_EQ(rec.Count(GRIDN_SELECTIONCHANGED), 0);
    // The search starts after the given row: -1 begins at the top, and -1 as the result ends the
    // walk.
    EXPECT_EQ(g.GetNextSelectedRow(-1), 2);
    EXPECT_EQ(g.GetNextSelectedRow(2), 3);
    EXPECT_EQ(g.GetNextSelectedRow(3), -1);
    EXPECT_EQ(g.GetSelectedRows(), GRID_RANGE(2, -1, 3, -1));

    g.SelectAll(TRUE);
    // Five of the six rows count, as the header row is not selectable.
    EXPECT_EQ(g.GetSelectedRowCount(), 5);
    g.SelectAll(FALSE);
    EXPECT_EQ(g.GetSelectedRowCount(), 0);
    EXPECT_EQ(g.GetFocusCell(), GRID_CELLID());
}

TEST(GridKeys, EscOnAGridInADialogClosesTheDialog)
{
    // Esc is the dialog's: a grid with the focus (a list, or a cell without an open editor)
    // lets it through to Cancel, as it does to any other control.
    QDialog dialog;
    auto *grid = new CGridCtrl;
    grid->Create(QRect(0, 0, 300, 200), &dialog, 1234);
    grid->SetColumnCount(2);
    grid->SetRowCount(3);
    grid->SetFixedRowCount(1);
    grid->SetListMode(TRUE);
    grid->SetEditable(FALSE);
    dialog.resize(320, 220);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    (void)QTest::qWaitForWindowExposed(&dialog);
    grid->setFocus();
    grid->SetFocusCell(1, 0);
    ASSERT_TRUE(grid->hasFocus());
    int rejected = 0;
    QObject::connect(&dialog, &QDialog::rejected, [&] { ++rejected; });

    // QDialog turns Esc into a reject, but only if the focused child does not consume the key
    // first. The counter shows that it is rejected exactly once.
    QTest::keyClick(grid, Qt::Key_Escape);

    EXPECT_EQ(rejected, 1);
    EXPECT_FALSE(dialog.isVisible());
}
