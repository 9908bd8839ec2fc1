// The Report dialog on a machine without a printer queue: OK stays disabled and the dialog
// says why; with a printer the note is gone and OK takes it.

#include "ReportTestSupport.h"

#include "orders/ReportDlg.h"
#include "orders/ReportSettings.h"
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
        UsePrinterDriver(&driver);
        GetReportSettings().Reset();
    }
    ~ReportDlgNoPrinter() override
    {
        UsePrinterDriver(nullptr);
        GetReportSettings().Reset();
    }
    reporttest::ReportDriver driver;
};

TEST_F(ReportDlgNoPrinter, OkIsDisabledAndTheDialogSaysWhy)
{
    struct Case {
        std::vector<QString> printers;
        bool noteShown;
    } cases[] = {{{}, true}, {{QStringLiteral("Office")}, false}};
    for (const Case &c : cases) {
        driver.printers = c.printers;
        CReportOrderDlg dialog(nullptr, nullptr);
        dialog.show();
        auto *note = dialog.findChild<QLabel *>(QStringLiteral("noPrinter"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisible(), c.noteShown) << c.printers.size();
        if (c.noteShown) {
            EXPECT_TRUE(note->text().contains(QStringLiteral("No printer"))) << note->text().toStdString();
        }
        QPushButton *ok = dialog.findChild<QPushButton *>(QStringLiteral("1"));
        ASSERT_NE(ok, nullptr);
        if (c.noteShown) {
            EXPECT_FALSE(ok->isEnabled());
            // Enter does not slip past the disabled OK.
            QTest::keyClick(&dialog, Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible());
            continue;
        }
        QComboBox *printers = dialog.findChild<QComboBox *>(QStringLiteral("3354"));
        printers->setFocus();
        QTest::keyClick(printers, Qt::Key_Down);
        EXPECT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
        EXPECT_EQ(GetReportSettings().printer.GetName(), QStringLiteral("Office"));
    }
}

} // namespace
