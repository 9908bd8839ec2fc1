// Dialog 691 on the offscreen platform, driven with real keys and clicks, over a driver
// double with printers "Office", "Lab" and "archive".

#include "ReportTestSupport.h"

#include "orders/ReportDlg.h"
#include "orders/ReportSettings.h"
#include "platform/com/ProcessWide.h"
#include "platform/ui/MessageBox.h"
#include "print/PrinterDriverHooks.h"
#include "support/DialogControls.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The report settings are shared by the whole process, so they are reset before and after each
// test; otherwise a printer stored by one test would be the starting selection of the next.
class ReportDlgTest : public ::testing::Test
{
protected:
    ReportDlgTest()
    {
        driver.printers = {QStringLiteral("Office"), QStringLiteral("Lab"), QStringLiteral("archive")};
        GetReportSettings().Reset();
    }
    ~ReportDlgTest() override
    {
        GetReportSettings().Reset();
    }

    static QComboBox *Printers(QDialog &d) { return ControlOf<QComboBox>(d, CReportOrderDlg::IDC_PRINTER); }
    static QPushButton *Button(QDialog &d, int id) { return ControlOf<QPushButton>(d, id); }
    static QPlainTextEdit *Edit(QDialog &d) { return ControlOf<QPlainTextEdit>(d, CReportOrderDlg::IDC_EXTRA_TEXT); }
    // Reaches the entry by arrow keys, as a user would. In the sorted list archive, Lab, Office,
    // going from Office to Lab is one Up. If the name is already current no key is sent, so the
    // selection does not change at all.
    static void Choose(QDialog &d, const QString &name)
    {
        QComboBox *combo = Printers(d);
        combo->setFocus();
        const int target = combo->findText(name);
        // A name not in the list gives -1. Without this check the last loop would press Up without
        // end, since the index stops at 0 and stays above -1.
        ASSERT_GE(target, 0);
        if (combo->currentIndex() < 0)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() < target)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > target)
            QTest::keyClick(combo, Qt::Key_Up);
    }

    // Only the paper size is marked as set. The orientation bit is left clear, so finding it set
    // later shows that an edit from the driver's dialog got through.
    static PRINTERDEVICE StoredOffice()
    {
        PRINTERDEVICE p(QStringLiteral("Office"));
        DEVMODE dm;
        dm.dmFields = DEVMODE::DM_PAPERSIZE;
        dm.dmPaperSize = 5;
        p.SetDevModeBlock(dm.ToBlock());
        p.SetIcmProfile(QStringLiteral("office.icc"));
        return p;
    }

    reporttest::ReportDriver driver;
    // Holds the address of driver, so it is declared after it and is destroyed before it.
    ScopedProcessWide<printing::PrinterDriver *> driverGuard{UsePrinterDriver, &driver};
};

TEST_F(ReportDlgTest, ListsPrintersSortedAndSelectsTheStoredOne)
{
    // Must be stored before the dialog is built, which takes its initial selection from these
    // settings.
    GetReportSettings().printer = StoredOffice();
    CReportOrderDlg dlg(nullptr, nullptr);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Report"));
    QComboBox *combo = Printers(dlg);
    ASSERT_TRUE(combo);
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemText(i);
    // The order ignores letter case; a plain comparison of character codes would put "archive"
    // last.
    EXPECT_EQ(names, QStringList({"archive", "Lab", "Office"}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Office"));
    EXPECT_TRUE(Button(dlg, IDOK)->isEnabled());
    EXPECT_TRUE(Button(dlg, CReportOrderDlg::IDC_PROPERTIES)->isEnabled());
    // This constructor call passes no extra text and the box is disabled; the extra text test
    // passes one and finds it enabled.
    EXPECT_FALSE(Edit(dlg)->isEnabled());

    // Keeping the stored printer keeps its settings and colour profile.
    QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const PRINTERDEVICE &p = GetReportSettings().printer;
    EXPECT_EQ(p.GetName(), QStringLiteral("Office"));
    ASSERT_TRUE(p.GetDevMode());
    EXPECT_EQ(p.GetDevMode()->dmPaperSize, 5);
    EXPECT_EQ(p.GetChosenIcmProfile(), QStringLiteral("office.icc"));
    EXPECT_TRUE(dlg.GetExtraText().isEmpty());
}

TEST_F(ReportDlgTest, NoPrintersLeavesOnlyCancel)
{
    driver.printers.clear();
    GetReportSettings().printer = StoredOffice();
    CReportOrderDlg dlg(nullptr, QStringLiteral("x"), nullptr);
    dlg.show();
    EXPECT_EQ(Printers(dlg)->count(), 0);
    EXPECT_FALSE(Button(dlg, IDOK)->isEnabled());
    EXPECT_FALSE(Button(dlg, CReportOrderDlg::IDC_PROPERTIES)->isEnabled());
    EXPECT_TRUE(Button(dlg, IDCANCEL)->isEnabled());
    // Enter would normally press a dialog's default button; with OK disabled the dialog must stay
    // open.
    QTest::keyClick(Printers(dlg), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    QTest::mouseClick(Button(dlg, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // The stored printer is kept although the driver no longer lists it, because Cancel writes
    // nothing back.
    EXPECT_EQ(GetReportSettings().printer.GetName(), QStringLiteral("Office"));
}

// Each case may edit Office, then selects a printer, may edit that one, and ends with OK or
// Cancel. Settings belong to the printer they were made for: after editing Office and switching to
// Lab, OK stores Lab with no settings.
TEST_F(ReportDlgTest, PrinterChoices)
{
    struct Case
    {
        const char *name;
        bool editOffice; // properties of Office, confirmed
        const char *choose;
        bool editChosen;
        bool cancel;
        const char *storedName;
        // Empty means that no settings block may be stored at all. The cancel case does not read
        // it and checks the old block instead.
        std::optional<std::int16_t> orientation; // of the stored settings; nothing: none
    };
    const Case cases[] = {
        {"another printer, no properties", false, "Lab", false, false, "Lab", std::nullopt},
        {"another printer with properties", false, "Lab", true, false, "Lab", DEVMODE::DMORIENT_LANDSCAPE},
        {"edits of one printer lost on another", true, "Lab", false, false, "Lab", std::nullopt},
        {"edits of the stored printer kept", true, "Office", false, false, "Office", DEVMODE::DMORIENT_LANDSCAPE},
        {"cancel after edits", true, "Lab", true, true, "Office", std::nullopt},
    };
    for (const Case &c : cases) {
        // Stored anew for each case, since OK in the case before may have replaced it.
        GetReportSettings().printer = StoredOffice();
        CReportOrderDlg dlg(nullptr, nullptr);
        dlg.show();
        if (c.editOffice)
            QTest::mouseClick(Button(dlg, CReportOrderDlg::IDC_PROPERTIES), Qt::LeftButton);
        Choose(dlg, QString::fromLatin1(c.choose));
        if (c.editChosen)
            QTest::mouseClick(Button(dlg, CReportOrderDlg::IDC_PROPERTIES), Qt::LeftButton);
        QTest::mouseClick(Button(dlg, c.cancel ? IDCANCEL : IDOK), Qt::LeftButton);
        const PRINTERDEVICE &p = GetReportSettings().printer;
        EXPECT_EQ(p.GetName(), QString::fromLatin1(c.storedName)) << c.name;
        // Both printers were edited before Cancel, yet the block must still be the one from
        // StoredOffice(): paper size 5 and the orientation bit clear.
        if (c.cancel) {
            ASSERT_TRUE(p.GetDevMode()) << c.name;
            EXPECT_EQ(p.GetDevMode()->dmPaperSize, 5) << c.name;
            EXPECT_FALSE(p.GetDevMode()->dmFields & DEVMODE::DM_ORIENTATION) << c.name;
        } else if (c.orientation) {
            ASSERT_TRUE(p.GetDevMode()) << c.name;
            EXPECT_EQ(p.GetDevMode()->dmOrientation, *c.orientation) << c.name;
        } else {
            EXPECT_FALSE(p.GetDevMode()) << c.name;
        }
    }
}

TEST_F(ReportDlgTest, DriverDialogCancelledChangesNothing)
{
    driver.dialogAccepts = false;
    GetReportSettings().printer = StoredOffice();
    CReportOrderDlg dlg(nullptr, nullptr);
    dlg.show();
    Choose(dlg, QStringLiteral("Lab"));
    QTest::mouseClick(Button(dlg, CReportOrderDlg::IDC_PROPERTIES), Qt::LeftButton);
    // Proves that the driver was asked, so the missing settings below come from its refusal and
    // not from a click that did nothing.
    EXPECT_GT(driver.propertiesCalls, 0);
    QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    EXPECT_EQ(GetReportSettings().printer.GetName(), QStringLiteral("Lab"));
    EXPECT_FALSE(GetReportSettings().printer.GetDevMode());
}

TEST_F(ReportDlgTest, ExtraTextLinesBecomeTabSeparatedParts)
{
    GetReportSettings().printer = StoredOffice();
    CReportOrderDlg dlg(nullptr, QStringLiteral("old\tlines"), nullptr);
    dlg.show();
    QPlainTextEdit *edit = Edit(dlg);
    ASSERT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("old\nlines"));
    edit->setFocus();
    // The old text has to go first, or the typed lines would be mixed into it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QStringLiteral("first"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The second Enter leaves an empty middle line, which must survive as two tabs in a row in the
    // result.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("third"));
    EXPECT_TRUE(dlg.isVisible()); // Enter made new lines
    QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetExtraText(), QStringLiteral("first\t\tthird"));
}

} // namespace
