// The Report dialog while no printer is chosen (none installed, or none picked yet on a first
// run): OK stays disabled and the dialog says why; once a printer is picked the note is gone and
// OK takes it.

#include "ReportTestSupport.h"

#include "orders/ReportDlg.h"
#include "orders/ReportSettings.h"
#include "platform/com/ProcessWide.h"
#include "print/PrinterDriverHooks.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ReportDlgNoPrinter : public ::testing::Test
{
protected:
    ReportDlgNoPrinter()
    {
        GetReportSettings().Reset();
    }
    ~ReportDlgNoPrinter() override
    {
        GetReportSettings().Reset();
    }
    reporttest::ReportDriver driver;
    ScopedProcessWide<printing::PrinterDriver *> driverGuard{UsePrinterDriver, &driver};
};

TEST_F(ReportDlgNoPrinter, OkIsDisabledAndTheDialogSaysWhy)
{
    struct Case {
        std::vector<QString> printers;
        const char *note; // shown until a printer is chosen
    } cases[] = {{{}, "No printer is installed"}, {{QStringLiteral("Office")}, "Choose the printer"}};
    for (const Case &c : cases) {
        driver.printers = c.printers;
        CReportOrderDlg dialog(nullptr, nullptr);
        dialog.show();
        auto *note = dialog.findChild<QLabel *>(QStringLiteral("noPrinter"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible()) << c.printers.size();
        EXPECT_TRUE(note->text().contains(QLatin1String(c.note))) << note->text().toStdString();
        QPushButton *ok = dialog.findChild<QPushButton *>(QStringLiteral("1"));
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(ok->isEnabled());
        if (c.printers.empty()) {
            // Enter does not slip past the disabled OK.
            QTest::keyClick(&dialog, Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible());
            continue;
        }
        QComboBox *printers = dialog.findChild<QComboBox *>(QString::number(CReportOrderDlg::IDC_PRINTER));
        printers->setFocus();
        QTest::keyClick(printers, Qt::Key_Down);
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_FALSE(note->isVisible());
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
        EXPECT_EQ(GetReportSettings().printer.GetName(), QStringLiteral("Office"));
    }
}

} // namespace
