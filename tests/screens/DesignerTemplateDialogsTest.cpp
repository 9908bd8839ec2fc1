// The designer's New template, Object usage and Extra sizes dialogs, driven by clicks and keys
// apart from any view.
#include "screens/designer/ExtraSizesDlg.h"
#include "screens/designer/NewTemplateDlg.h"
#include "screens/designer/ObjectUsageDlg.h"

#include "controls/GridCtrl.h"
#include "controls/GridInPlaceEdit.h"
#include "platform/com/Variant.h"
#include "support/DialogControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Three dialogs are driven here with mouse and key events: one picks a template kind, one a usage
// condition with a watermark flag, and one edits a table of sizes. They are opened with show()
// instead of exec(), so the test keeps control, sends events one by one and then reads result()
// and the dialog's getters. Buttons are found by their numeric id, where 1 is OK and 2 is Cancel.
// UsageControls and ExtraSizesHost gather the controls of the two larger dialogs, and a dialog has
// to be on screen before either is used for input.
QPushButton *TemplateDlgButton(QWidget *dialog, int id)
{
    return ControlOf<QPushButton>(*dialog, id);
}

// Waits until the window is exposed, since clicks and focus changes need a visible one. A failing
// ASSERT leaves only this helper, and the calling test goes on.
void ShowTemplateDlg(QDialog &dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

} // namespace

TEST(NewTemplateDialog, EachButtonChoosesItsKindAndEscapeNone)
{
    // The number beside each button is what Kind() must return after a click on it.
    const struct {
        int button;
        int kind;
    } rows[] = {{CDesignNewDlg::IDC_PAGE, 5}, {CDesignNewDlg::IDC_BLOCK, 6}, {CDesignNewDlg::IDC_BOARD, 7}};
    for (const auto &r : rows) {
        // The click ends the dialog, so each button gets a fresh one.
        CDesignNewDlg dlg;
        ShowTemplateDlg(dlg);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("New Template Design"));
        QPushButton *button = TemplateDlgButton(&dlg, r.button);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << r.button;
        EXPECT_EQ(dlg.Kind(), r.kind);
    }
    {
        // Escape must leave the kind at -1, the value for nothing chosen; the Cancel button below
        // has to give the same.
        CDesignNewDlg dlg;
        ShowTemplateDlg(dlg);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(dlg.Kind(), -1);
    }
    {
        CDesignNewDlg dlg;
        ShowTemplateDlg(dlg);
        QTest::mouseClick(TemplateDlgButton(&dlg, 2), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(dlg.Kind(), -1);
    }
}

namespace {

// The two entries have two and three conditions, so a test can tell from the count whether the
// condition list was refilled. The dialog's results are positions in these lists.
IMAGE_USE_CHOICES UsageChoices()
{
    IMAGE_USE_CHOICES list;
    list.push_back({QStringLiteral("Rotated composite ..."), {QStringLiteral("Rotated"), QStringLiteral("Not rotated")}});
    list.push_back({QStringLiteral("Unfeatured list ..."),
                    {QStringLiteral("Empty"), QStringLiteral("Not empty"), QStringLiteral("Any")}});
    return list;
}

// The controls are found by object name, which is the id written as a decimal number. The dialog
// owns them, so this struct must not be used after the dialog is gone. A control that is not found
// leaves a null pointer.
struct UsageControls {
    explicit UsageControls(QDialog &d)
        : basedOn(d.findChild<QComboBox *>(QString::number(CImageUseDlg::IDC_BASED_ON))),
          condition(d.findChild<QComboBox *>(QString::number(CImageUseDlg::IDC_CONDITION))),
          watermark(d.findChild<QCheckBox *>(QString::number(CImageUseDlg::IDC_WATERMARK))), reset(TemplateDlgButton(&d, CImageUseDlg::IDC_RESET)),
          ok(TemplateDlgButton(&d, 1))
    {
    }
    QComboBox *basedOn;
    QComboBox *condition;
    QCheckBox *watermark;
    QPushButton *reset;
    QPushButton *ok;
};

// Opens the list's popup and picks the entry by keys, as the user does.
void ChooseInList(QComboBox *list, int index)
{
    list->setFocus();
    // Home moves to entry 0 from wherever the list stands, even from no selection, so index
    // presses of Down end on the wanted entry. The entries on the way are selected too: choosing 2
    // passes through 0 and 1.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
}

} // namespace

TEST(ObjectUsageDialog, NoConditionDisablesConditionAndResetAndKeepsOk)
{
    // The two -1 arguments open the dialog with no based-on entry and no condition.
    CImageUseDlg dlg(UsageChoices(), -1, -1, false);
    ShowTemplateDlg(dlg);
    UsageControls c(dlg);
    ASSERT_NE(c.basedOn, nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Object Usage"));
    EXPECT_EQ(c.basedOn->count(), 2);
    EXPECT_EQ(c.basedOn->currentIndex(), -1);
    EXPECT_EQ(c.condition->count(), 0);
    EXPECT_FALSE(c.condition->isEnabled());
    EXPECT_FALSE(c.reset->isEnabled());
    // Having no condition at all is a complete answer, so OK stays available; only a based-on
    // entry without its condition blocks it.
    EXPECT_TRUE(c.ok->isEnabled());
    // The watermark does not depend on the condition: it comes back true while both indices stay
    // -1.
    ClickControl(c.watermark);
    QTest::mouseClick(c.ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.BasedOn(), -1);
    EXPECT_EQ(dlg.Condition(), -1);
    EXPECT_TRUE(dlg.Watermark());
}

TEST(ObjectUsageDialog, BasedOnNeedsAConditionAndResetLeavesTheWatermark)
{
    CImageUseDlg dlg(UsageChoices(), -1, -1, true);
    ShowTemplateDlg(dlg);
    UsageControls c(dlg);
    EXPECT_TRUE(c.watermark->isChecked());
    // Entry 1 brings its three conditions with none of them picked, which closes OK until the user
    // picks one.
    ChooseInList(c.basedOn, 1);
    EXPECT_TRUE(c.watermark->isChecked());
    EXPECT_EQ(c.basedOn->currentIndex(), 1);
    EXPECT_EQ(c.condition->count(), 3);
    EXPECT_EQ(c.condition->itemText(2), QStringLiteral("Any"));
    EXPECT_EQ(c.condition->currentIndex(), -1);
    EXPECT_TRUE(c.condition->isEnabled());
    EXPECT_TRUE(c.reset->isEnabled());
    EXPECT_FALSE(c.ok->isEnabled()) << "a based-on choice without a condition";
    ChooseInList(c.condition, 2);
    EXPECT_TRUE(c.ok->isEnabled());
    // Another based-on entry empties the condition again.
    ChooseInList(c.basedOn, 0);
    // The list now holds the two conditions of entry 0. Keeping the old position 2 would point
    // past its end, so the selection starts again at -1.
    EXPECT_EQ(c.condition->count(), 2);
    EXPECT_EQ(c.condition->currentIndex(), -1);
    EXPECT_FALSE(c.ok->isEnabled());
    ChooseInList(c.condition, 1);
    // Reset returns to the state without a condition, where OK is allowed again and there is
    // nothing left to reset.
    QTest::mouseClick(c.reset, Qt::LeftButton);
    EXPECT_EQ(c.basedOn->currentIndex(), -1);
    EXPECT_EQ(c.condition->currentIndex(), -1);
    EXPECT_FALSE(c.reset->isEnabled());
    EXPECT_TRUE(c.ok->isEnabled());
    EXPECT_TRUE(c.watermark->isChecked()) << "Reset leaves the watermark";
    // The lists must still work after a reset, and the accepted result must hold the new choice
    // rather than the cleared one.
    ChooseInList(c.basedOn, 0);
    ChooseInList(c.condition, 1);
    QTest::mouseClick(c.ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.BasedOn(), 0);
    EXPECT_EQ(dlg.Condition(), 1);
    EXPECT_TRUE(dlg.Watermark());
}

TEST(ObjectUsageDialog, OpeningValuesAndAConditionOutOfRange)
{
    {
        CImageUseDlg dlg(UsageChoices(), 1, 2, false);
        ShowTemplateDlg(dlg);
        UsageControls c(dlg);
        EXPECT_EQ(c.basedOn->currentIndex(), 1);
        EXPECT_EQ(c.condition->currentIndex(), 2);
        EXPECT_TRUE(c.ok->isEnabled());
        QTest::mouseClick(TemplateDlgButton(&dlg, 2), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    {
        // Entry 0 has only the conditions 0 and 1, so 5 is dropped to no selection instead of
        // being moved to the nearest valid one.
        CImageUseDlg dlg(UsageChoices(), 0, 5, false);
        ShowTemplateDlg(dlg);
        UsageControls c(dlg);
        EXPECT_EQ(c.basedOn->currentIndex(), 0);
        EXPECT_EQ(c.condition->currentIndex(), -1) << "no condition selected";
        EXPECT_FALSE(c.ok->isEnabled());
        // Enter must not get round the disabled OK button.
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible()) << "Enter does not end the dialog without a condition";
        ChooseInList(c.condition, 0);
        EXPECT_TRUE(c.ok->isEnabled());
    }
}

namespace {

EXTRA_SIZES SizesOf(std::initializer_list<PAGE_SIZE> sizes)
{
    EXTRA_SIZES set;
    set.sizes = sizes;
    return set;
}

// In the table, units 3 show as "inch" and 4 as "mm"; mode 0 shows as "resize", 1 as "fit" and 3
// as "stretch".
PAGE_SIZE SizeOf(int units, double w, double h, int mode)
{
    PAGE_SIZE s;
    s.size = jvqImage::TJvqSize(units, w, h, 0);
    s.mode = mode;
    return s;
}

// Holds an open dialog and its table, with helpers that work on cells. Row 0 is the heading, so
// the first size is in row 1. The default template size is 10 by 8 inches, which the row added by
// New and the aspect test rely on. The table belongs to the dialog and is valid only as long as
// it.
struct ExtraSizesHost {
    explicit ExtraSizesHost(const EXTRA_SIZES &set, jvqImage::TJvqSize size = {3, 10, 8, 0}) : dlg(size, set)
    {
        dlg.show();
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        table = dlg.Table();
    }
    void Click(int row, int col)
    {
        QRect rect;
        ASSERT_TRUE(table->GetCellRect(row, col, &rect));
        // The click goes to the viewport because the cells are drawn there and the rectangle is in
        // its coordinates.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void Type(int row, int col, const QString &text)
    {
        Click(row, col);
        // A click on the focus cell opens its editor at once; otherwise the first key does.
        if (QWidget *open = table->GetEditor()) {
            // Selecting everything first makes the new text replace the old value instead of being
            // added to it.
            QTest::keyClick(open, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(open, text);
            QTest::keyClick(open, Qt::Key_Return);
            return;
        }
        // The first character goes to the table and opens the editor, which takes the focus; the
        // rest has to go to that editor. For "5" nothing is left to type and Return alone follows.
        QTest::keyClicks(table, text.left(1));
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Opens the cell's list with the space bar and clicks its entry.
    void Choose(int row, int col, int entry)
    {
        Click(row, col);
        // The space bar acts on the focus cell, so the focus is set explicitly whatever the click
        // did.
        table->SetFocusCell(row, col);
        QTest::keyClick(table, Qt::Key_Space);
        auto *popup = dynamic_cast<CGridInPlaceList *>(table->GetEditor());
        ASSERT_NE(popup, nullptr);
        // The list opens on the cell's present entry, so the steps are counted from there. At most
        // one of the two loops runs: going from 1 to 3 takes two presses of Down, from 3 to 1 two
        // of Up.
        for (int i = popup->GetCurSel(); i < entry; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        for (int i = popup->GetCurSel(); i > entry; --i)
            QTest::keyClick(popup, Qt::Key_Up);
        // Checked before Return takes the entry over, so a key that did not move the selection
        // fails here and not in a later comparison.
        ASSERT_EQ(popup->GetCurSel(), entry);
        QTest::keyClick(popup, Qt::Key_Return);
    }
    QPushButton *Button(int id) { return TemplateDlgButton(&dlg, id); }
    CDesignExtraSizesDlg dlg;
    CGridCtrl *table = nullptr;
};

} // namespace

TEST(ExtraSizesDialog, RowsShowTheSetAndOkReadsItBackInRowOrder)
{
    ExtraSizesHost h(SizesOf({SizeOf(3, 10, 8, 1), SizeOf(4, 200, 150, 0)}));
    EXPECT_EQ(h.dlg.windowTitle(), QStringLiteral("Extra sizes"));
    // Two sizes and the heading row.
    ASSERT_EQ(h.table->GetRowCount(), 3);
    EXPECT_EQ(h.table->GetItemText(0, 1), QStringLiteral("Width"));
    EXPECT_EQ(h.table->GetItemText(0, 4), QStringLiteral("Place"));
    EXPECT_EQ(h.table->GetItemText(1, 3), QStringLiteral("inch"));
    EXPECT_EQ(h.table->GetItemText(1, 4), QStringLiteral("fit"));
    EXPECT_EQ(h.table->GetItemText(2, 3), QStringLiteral("mm"));
    EXPECT_EQ(h.table->GetItemText(2, 4), QStringLiteral("resize"));
    // The cell holds a number, not its text, so the value read back on OK is not limited to what
    // is displayed.
    EXPECT_EQ(h.table->GetItemValue(1, 1).Type(), VT_R8);
    EXPECT_FALSE(h.dlg.findChild<QCheckBox *>(QString::number(CDesignExtraSizesDlg::IDC_ASPECT))->isChecked());
    QTest::mouseClick(h.Button(1), Qt::LeftButton);
    EXPECT_EQ(h.dlg.result(), QDialog::Accepted);
    // The heading is left out, and the sizes follow the order of the rows.
    ASSERT_EQ(h.dlg.Sizes().sizes.size(), 2u);
    EXPECT_EQ(h.dlg.Sizes().sizes[0].size.units, 3);
    EXPECT_EQ(h.dlg.Sizes().sizes[0].size.width, 10);
    EXPECT_EQ(h.dlg.Sizes().sizes[0].mode, 1);
    EXPECT_EQ(h.dlg.Sizes().sizes[1].size.units, 4);
    EXPECT_EQ(h.dlg.Sizes().sizes[1].size.height, 150);
    EXPECT_EQ(h.dlg.Sizes().sizes[1].mode, 0);
}

TEST(ExtraSizesDialog, AspectWidthFiveGivesHeightFourAndNewAddsTheTemplateSizeStretched)
{
    // With an empty set only the heading exists, so there is nothing to remove or move.
    ExtraSizesHost h(SizesOf({}));
    EXPECT_FALSE(h.Button(CDesignExtraSizesDlg::IDC_REMOVE)->isEnabled());
    EXPECT_FALSE(h.Button(CDesignExtraSizesDlg::IDC_UP)->isEnabled());
    EXPECT_FALSE(h.Button(CDesignExtraSizesDlg::IDC_DOWN)->isEnabled());
    // New takes over the template's size and units, with mode 3 for the place.
    QTest::mouseClick(h.Button(CDesignExtraSizesDlg::IDC_NEW), Qt::LeftButton);
    ASSERT_EQ(h.table->GetRowCount(), 2);
    EXPECT_EQ(h.table->GetItemValue(1, 1).dblVal(), 10);
    EXPECT_EQ(h.table->GetItemValue(1, 2).dblVal(), 8);
    EXPECT_EQ(h.table->GetItemText(1, 3), QStringLiteral("inch"));
    EXPECT_EQ(h.table->GetItemText(1, 4), QStringLiteral("stretch"));
    // The new row can be removed at once. It is both the first and the last row, so it cannot move
    // either way.
    EXPECT_TRUE(h.Button(CDesignExtraSizesDlg::IDC_REMOVE)->isEnabled());
    EXPECT_FALSE(h.Button(CDesignExtraSizesDlg::IDC_UP)->isEnabled());
    EXPECT_FALSE(h.Button(CDesignExtraSizesDlg::IDC_DOWN)->isEnabled());
    ClickControl(h.dlg.findChild<QCheckBox *>(QString::number(CDesignExtraSizesDlg::IDC_ASPECT)));
    EXPECT_TRUE(h.dlg.findChild<QCheckBox *>(QString::number(CDesignExtraSizesDlg::IDC_ASPECT))->isChecked());
    // At 10 by 8 the height is 0.8 of the width, so 5 gives 4.
    h.Type(1, 1, QStringLiteral("5"));
    // Converted before reading, so the check does not depend on which type an edited cell holds.
    EXPECT_DOUBLE_EQ(h.table->GetItemValue(1, 1).ChangedType(VT_R8).dblVal(), 5.0);
    EXPECT_DOUBLE_EQ(h.table->GetItemValue(1, 2).ChangedType(VT_R8).dblVal(), 4.0);
    // The ratio works from the height as well: 2 / 0.8 = 2.5.
    h.Type(1, 2, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(h.table->GetItemValue(1, 1).ChangedType(VT_R8).dblVal(), 2.5);
    QTest::mouseClick(h.Button(1), Qt::LeftButton);
    ASSERT_EQ(h.dlg.Sizes().sizes.size(), 1u);
    EXPECT_EQ(h.dlg.Sizes().sizes[0].mode, 3);
    EXPECT_DOUBLE_EQ(h.dlg.Sizes().sizes[0].size.width, 2.5);
    EXPECT_DOUBLE_EQ(h.dlg.Sizes().sizes[0].size.height, 2.0);
}

TEST(ExtraSizesDialog, WithoutAspectWidthLeavesHeight)
{
    // The same size and the same input as with the aspect box checked, but here the height must
    // stay 8.
    ExtraSizesHost h(SizesOf({SizeOf(3, 10, 8, 3)}));
    h.Type(1, 1, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(h.table->GetItemValue(1, 1).ChangedType(VT_R8).dblVal(), 5.0);
    EXPECT_DOUBLE_EQ(h.table->GetItemValue(1, 2).ChangedType(VT_R8).dblVal(), 8.0);
}

TEST(ExtraSizesDialog, UnitsInchToMmConvertAtSinglePrecisionAndPlaceOrder)
{
    ExtraSizesHost h(SizesOf({SizeOf(3, 10, 8, 3)}));
    // Choosing the unit the row already has must not touch the value: a conversion would leave
    // VT_R4 in the cell, as the next step shows.
    h.Choose(1, 3, 0); // inch to inch
    EXPECT_EQ(h.table->GetItemValue(1, 1).Type(), VT_R8) << "inch to inch converts nothing";
    EXPECT_EQ(h.table->GetItemValue(1, 1).dblVal(), 10);
    h.Choose(1, 3, 1); // mm
    EXPECT_EQ(h.table->GetItemText(1, 3), QStringLiteral("mm"));
    ASSERT_EQ(h.table->GetItemValue(1, 1).Type(), VT_R4);
    EXPECT_EQ(h.table->GetItemValue(1, 1).fltVal(), float(254.0));
    EXPECT_EQ(h.table->GetItemValue(1, 2).fltVal(), float(8 * 25.4));
    h.Choose(1, 3, 0); // back to inch
    // The width passed through a float as 254, so the expected value repeats that rounding and the
    // one after it instead of demanding exactly 10.
    EXPECT_EQ(h.table->GetItemValue(1, 1).fltVal(), float(float(254.0) * 0.03937007874015748));
    // The list is not in the order of the mode numbers: its entries 0 to 3 stand for modes 3, 1, 2
    // and 0.
    const int modes[] = {3, 1, 2, 0};
    for (int entry = 0; entry < 4; ++entry) {
        h.Choose(1, 4, entry);
        EXPECT_EQ(h.table->GetItemValue(1, 4).ChangedType(VT_I2).iVal(), modes[entry]) << entry;
    }
    // A third conversion at single precision, which is why the width is compared below with a
    // tolerance. The mode is still 0 from the last pass of the loop.
    h.Choose(1, 3, 1);
    QTest::mouseClick(h.Button(1), Qt::LeftButton);
    ASSERT_EQ(h.dlg.Sizes().sizes.size(), 1u);
    EXPECT_EQ(h.dlg.Sizes().sizes[0].size.units, 4);
    EXPECT_EQ(h.dlg.Sizes().sizes[0].mode, 0);
    EXPECT_NEAR(h.dlg.Sizes().sizes[0].size.width, 254.0, 1e-3);
}

TEST(ExtraSizesDialog, MovesRemoveAndCancel)
{
    // Widths 1, 2 and 3 identify the rows after they have moved.
    const EXTRA_SIZES before = SizesOf({SizeOf(3, 1, 1, 0), SizeOf(3, 2, 2, 1), SizeOf(3, 3, 3, 2)});
    {
        ExtraSizesHost h(before);
        h.Click(2, 1);
        EXPECT_TRUE(h.Button(CDesignExtraSizesDlg::IDC_UP)->isEnabled());
        EXPECT_TRUE(h.Button(CDesignExtraSizesDlg::IDC_DOWN)->isEnabled());
        // The order becomes 2, 1, 3 and the focus follows the moved row, so further clicks act on
        // the same size.
        QTest::mouseClick(h.Button(CDesignExtraSizesDlg::IDC_UP), Qt::LeftButton);
        EXPECT_EQ(h.table->GetFocusCell().row, 1);
        EXPECT_EQ(h.table->GetItemValue(1, 1).dblVal(), 2);
        EXPECT_FALSE(h.Button(CDesignExtraSizesDlg::IDC_UP)->isEnabled()) << "the first row cannot move up";
        // Two moves down turn 2, 1, 3 into 1, 2, 3 and then 1, 3, 2, with the focus on the last
        // row.
        QTest::mouseClick(h.Button(CDesignExtraSizesDlg::IDC_DOWN), Qt::LeftButton);
        QTest::mouseClick(h.Button(CDesignExtraSizesDlg::IDC_DOWN), Qt::LeftButton);
        EXPECT_EQ(h.table->GetFocusCell().row, 3);
        EXPECT_FALSE(h.Button(CDesignExtraSizesDlg::IDC_DOWN)->isEnabled()) << "the last row cannot move down";
        // Remove takes the focus row, which is the size of width 2, and leaves 1 and 3.
        QTest::mouseClick(h.Button(CDesignExtraSizesDlg::IDC_REMOVE), Qt::LeftButton);
        QTest::mouseClick(h.Button(1), Qt::LeftButton);
        ASSERT_EQ(h.dlg.Sizes().sizes.size(), 2u);
        EXPECT_EQ(h.dlg.Sizes().sizes[0].size.width, 1);
        EXPECT_EQ(h.dlg.Sizes().sizes[1].size.width, 3);
    }
    {
        ExtraSizesHost h(before);
        for (int i = 0; i < 3; ++i) {
            // The rows below move up after each removal, so the next size to remove is again in
            // row 1.
            h.Click(1, 1);
            QTest::mouseClick(h.Button(CDesignExtraSizesDlg::IDC_REMOVE), Qt::LeftButton);
        }
        EXPECT_EQ(h.table->GetRowCount(), 1);
        EXPECT_FALSE(h.Button(CDesignExtraSizesDlg::IDC_REMOVE)->isEnabled());
        // An empty table is a valid answer for OK and gives an empty set.
        QTest::mouseClick(h.Button(1), Qt::LeftButton);
        EXPECT_TRUE(h.dlg.Sizes().sizes.empty());
    }
    {
        ExtraSizesHost h(before);
        h.Click(1, 1);
        QTest::mouseClick(h.Button(CDesignExtraSizesDlg::IDC_REMOVE), Qt::LeftButton);
        QTest::mouseClick(h.Button(2), Qt::LeftButton);
        EXPECT_EQ(h.dlg.result(), QDialog::Rejected);
        // The removal changed only the table; Sizes() takes over the rows on OK, so Cancel leaves
        // the set it was opened with.
        EXPECT_TRUE(h.dlg.Sizes() == before) << "Cancel keeps the sizes";
    }
}
