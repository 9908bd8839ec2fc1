// The packages dialog under the offscreen platform: filled from a table, rows added by
// "&New" and typed codes, the duplicate and price checks that keep it open on the cell,
// Cancel, and moved rows that change the table's order.
#include "controls/GridCtrl.h"
#include "orders/OrderStrings.h"
#include "orders/Packages.h"
#include "orders/PackagesDlg.h"
#include "platform/ui/DialogSeam.h"
#include "support/DialogControls.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// OK and Cancel are passed as the plain ids 1 and 2, the other buttons as the dialog's IDC_
// constants.
QPushButton *Btn(CPackagesDlg &dlg, int id)
{
    return ControlOf<QPushButton>(dlg, id);
}

// Qt drops mouse events sent to a disabled widget, so a press that cannot work is reported here
// instead of surfacing later as a wrong table. A failed ASSERT leaves only this helper; the
// calling test runs on.
void Click(CPackagesDlg &dlg, int id)
{
    QPushButton *b = Btn(dlg, id);
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types into the cell editor the grid opened, and ends the edit with Enter.
void TypeIntoEditor(CGridCtrl *grid, const char *text)
{
    // Only a visible line edit counts as the open editor. With none visible the pointer stays
    // null, and the check below ends the helper before a key is sent.
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : grid->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QString::fromUtf8(text));
    QTest::keyClick(editor, Qt::Key_Return);
}

// One priced and one unpriced package, one portrait pack, a composite group price, and no
// traditional group price. Each call builds a new table, so a test can compare its edited copy
// with a fresh Sample().
PACKAGES Sample()
{
    PACKAGES table;
    table.AddPackage(QStringLiteral("A"), QStringLiteral("Basic"), COleCurrency(20, 0));
    table.AddPackage(QStringLiteral("B"), QStringLiteral("Deluxe"), NullCurrency());
    table.AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
    table.SetCompositeGroupPrice(COleCurrency(8, 0));
    return table;
}

// Message boxes are collected in boxes, where the tests read their texts. The scope refers to
// boxes, so it is declared after it and is destroyed first.
class PackagesDialog : public ::testing::Test
{
protected:
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scope{boxes};
};

TEST_F(PackagesDialog, FillsBothGridsFromTheTable)
{
    PACKAGES table = Sample();
    CPackagesDlg dlg(table);
    dlg.show();
    CGridCtrl *packages = dlg.PackagesGrid();
    CGridCtrl *loose = dlg.LooseGrid();
    // Row 0 holds the headings, so two packages make three rows. Column 1 is the code, 2 the name
    // and 3 the price.
    ASSERT_EQ(packages->GetRowCount(), 3);
    EXPECT_EQ(packages->GetItemText(0, 1), QStringLiteral("Code"));
    EXPECT_EQ(packages->GetItemText(0, 3), QStringLiteral("Price"));
    EXPECT_EQ(packages->GetItemText(1, 2), QStringLiteral("Basic"));
    EXPECT_FALSE(packages->GetItemText(1, 3).isEmpty());
    EXPECT_TRUE(packages->GetItemText(2, 3).isEmpty()) << "no price stays empty";
    // The headings, two fixed group rows and one portrait pack make four rows; portrait packs
    // therefore start at row 3.
    ASSERT_EQ(loose->GetRowCount(), 4);
    EXPECT_EQ(loose->GetItemText(1, 2), QStringLiteral("Composite Group"));
    EXPECT_EQ(loose->GetItemText(2, 2), QStringLiteral("Traditional Group"));
    EXPECT_TRUE(loose->GetItemText(2, 3).isEmpty());
    EXPECT_EQ(loose->GetItemText(3, 1), QStringLiteral("12"));
    // Group rows have a locked code, while a portrait pack row is the other way round: its code
    // can be edited and its name cell cannot.
    EXPECT_TRUE(loose->IsItemReadOnly(1, 1));
    EXPECT_TRUE(loose->IsItemReadOnly(3, 2));
    EXPECT_FALSE(loose->IsItemReadOnly(3, 1));
    // OK without changes keeps the table.
    QTest::mouseClick(Btn(dlg, 1), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(table, Sample());
}

// The typed "b" collides with the stored "B", so codes that differ only in letter case count as
// duplicates.
TEST_F(PackagesDialog, DuplicateCodesInOneGridAreRefused)
{
    PACKAGES table = Sample();
    CPackagesDlg dlg(table);
    dlg.show();
    Click(dlg, CPackagesDlg::IDC_PACKAGES_NEW);
    // The new row is row 3, after the headings, A and B. New must leave the editor open on its
    // code cell, or there is nothing to type into.
    TypeIntoEditor(dlg.PackagesGrid(), "b");
    QTest::mouseClick(Btn(dlg, 1), Qt::LeftButton);
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_EQ(boxes.messageBoxes[0].text, QStringLiteral("Duplicate codes not allowed."));
    // The refused OK puts the focus on the code cell of the added row, not on the older "B" in row
    // 2.
    EXPECT_EQ(dlg.PackagesGrid()->GetFocusCell().row, 3);
    EXPECT_EQ(dlg.PackagesGrid()->GetFocusCell().col, 1);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(table, Sample());

    // The same code as a portrait pack is no duplicate.
    dlg.PackagesGrid()->SetItemText(3, 1, QStringLiteral("12"));
    QTest::mouseClick(Btn(dlg, 1), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Both lookups must succeed: the code check works within one grid, and storing package "12"
    // does not displace portrait pack "12".
    EXPECT_TRUE(table.HasPackage(QStringLiteral("12")));
    EXPECT_TRUE(table.HasPortraitPack(QStringLiteral("12")));
}

TEST_F(PackagesDialog, NegativePricesAreRefusedGroupRowsToo)
{
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        // The fixture's recorder outlives one pass of the loop; without clearing, the second pass
        // would count two boxes.
        boxes.messageBoxes.clear();
        PACKAGES table = Sample();
        CPackagesDlg dlg(table);
        dlg.show();
        // The value goes straight into the cell without an editor, so it is OK that has to find
        // it. Row 1 already had a price, row 2 had none.
        dlg.LooseGrid()->SetItemValue(row, 3, Variant(COleCurrency(-1, 0)));
        QTest::mouseClick(Btn(dlg, 1), Qt::LeftButton);
        ASSERT_EQ(boxes.messageBoxes.size(), 1u);
        EXPECT_EQ(boxes.messageBoxes[0].text, QStringLiteral("Illegal cost value."));
        EXPECT_EQ(dlg.LooseGrid()->GetFocusCell().row, row);
        EXPECT_EQ(dlg.LooseGrid()->GetFocusCell().col, 3);
        EXPECT_EQ(table, Sample());
    }
}

TEST_F(PackagesDialog, CancelAfterEditsChangesNothing)
{
    PACKAGES table = Sample();
    CPackagesDlg dlg(table);
    dlg.show();
    Click(dlg, CPackagesDlg::IDC_PACKAGES_NEW);
    TypeIntoEditor(dlg.PackagesGrid(), "Z");
    // Puts the focus on package A, so the cancelled work includes both an added row and a removed
    // one.
    dlg.PackagesGrid()->SetFocusCell(1, 1);
    Click(dlg, CPackagesDlg::IDC_PACKAGES_REMOVE);
    QTest::mouseClick(Btn(dlg, 2), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(table, Sample());
}

TEST_F(PackagesDialog, MovedRowsChangeTheStoredOrder)
{
    PACKAGES table = Sample();
    table.AddPortraitPack(QStringLiteral("10"), COleCurrency(4, 0));
    CPackagesDlg dlg(table);
    dlg.show();
    // The group rows neither move nor are removed.
    dlg.LooseGrid()->SetCurrentRow(2, true);
    dlg.LooseGrid()->SetFocusCell(2, 1);
    Click(dlg, CPackagesDlg::IDC_LOOSE_NEW); // refreshes the buttons
    // Rows 3 and 4 are "12" and "10", so the new row is row 5. It gets a code but no price.
    dlg.LooseGrid()->SetItemText(5, 1, QStringLiteral("9"));
    dlg.LooseGrid()->SetCurrentRow(3, true);
    dlg.LooseGrid()->SetFocusCell(3, 1);
    Click(dlg, CPackagesDlg::IDC_LOOSE_DOWN);
    // Fails only when Down is enabled with the focus on the last row; on an earlier row either
    // state of the button passes.
    EXPECT_FALSE(Btn(dlg, CPackagesDlg::IDC_LOOSE_DOWN)->isEnabled() &&
                 dlg.LooseGrid()->GetFocusCell().row == dlg.LooseGrid()->GetRowCount() - 1);
    dlg.PackagesGrid()->SetCurrentRow(1, true);
    dlg.PackagesGrid()->SetFocusCell(1, 1);
    Click(dlg, CPackagesDlg::IDC_PACKAGES_DOWN);
    // A moved from row 1 to row 2 and the focus went with it, which is why Down is now off and Up
    // is on.
    EXPECT_FALSE(Btn(dlg, CPackagesDlg::IDC_PACKAGES_DOWN)->isEnabled()) << "the last row never moves down";
    EXPECT_TRUE(Btn(dlg, CPackagesDlg::IDC_PACKAGES_UP)->isEnabled());
    QTest::mouseClick(Btn(dlg, 1), Qt::LeftButton);
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(table.Packages().size(), 2u);
    EXPECT_EQ(table.Packages()[0].code, QStringLiteral("B"));
    EXPECT_EQ(table.Packages()[1].code, QStringLiteral("A"));
    ASSERT_EQ(table.PortraitPacks().size(), 3u);
    // The packs began as 12, 10, 9; moving "12" down one place gives 10, 12, 9.
    EXPECT_EQ(table.PortraitPacks()[0].code, QStringLiteral("10"));
    EXPECT_EQ(table.PortraitPacks()[1].code, QStringLiteral("12"));
    EXPECT_EQ(table.PortraitPacks()[2].code, QStringLiteral("9"));
    // An empty price cell is stored as a null price, not as zero.
    EXPECT_EQ(table.PortraitPacks()[2].price.GetStatus(), COleCurrency::null);
    EXPECT_EQ(table.GetCompositeGroupPrice(), COleCurrency(8, 0));
}

TEST_F(PackagesDialog, TheEditorShowsTheDialogOnTheTable)
{
    PACKAGES table = Sample();
    const PackagesEditor editor = PackagesDialogEditor();
    ASSERT_TRUE(editor);
    QString shown;
    // The editor call blocks in the dialog's own event loop, so the closing step must be queued
    // before it. The timer fires inside that loop, notes the object name and rejects the dialog.
    QTimer::singleShot(0, [&shown] {
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = dlg->objectName();
            dlg->reject();
        }
    });
    EXPECT_FALSE(editor(table, nullptr)) << "Cancel";
    EXPECT_TRUE(shown.startsWith(QString::number(CPackagesDlg::IDD))) << shown.toStdString();
    EXPECT_EQ(table.Packages().size(), Sample().Packages().size());
}

} // namespace

// The column must hold the heading plus the cell margin on both sides, measured in the grid's own
// font, so the check does not depend on which font the platform supplies.
TEST_F(PackagesDialog, TheCodeHeadingShowsWhole)
{
    PACKAGES table = Sample();
    CPackagesDlg dlg(table);
    dlg.show();
    for (CGridCtrl *grid : {dlg.PackagesGrid(), dlg.LooseGrid()}) {
        const int text = QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("Code"));
        EXPECT_GE(grid->GetColumnWidth(CPackagesDlg::ColCode), text + 2 * grid->GetMargin());
    }
}
