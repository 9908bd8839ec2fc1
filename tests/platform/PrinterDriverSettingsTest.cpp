// The CUPS driver's reading and writing of a printer's settings as a device settings block:
// standard papers by their numbers, the queue's own papers from 256, sizes it does not list
// as a custom width and length, orientation, copies and resolution.

#include "platform/com/ProcessWide.h"
#include "platform/printing/PrinterDriver.h"

#include <gtest/gtest.h>

#include <QPrinter>

namespace {

// Writes device settings to a PDF printer and reads them back, comparing both the printer's state
// and the returned block with a table of papers. The same paper list goes to both calls, because
// it is what ties a paper number to a size. A second test installs a driver for a limited scope
// and checks how it answers for a queue that does not exist.
QSize TenthsOfInches(double w, double h)
{
    // The result is in tenths of a millimetre, 254 to the inch: 8.5 inches give 2159. Adding 0.5
    // keeps the cast from cutting a product that falls just under a whole number.
    return QSize(int(w * 254.0 + 0.5), int(h * 254.0 + 0.5));
}

} // namespace

TEST(PrinterDriverSettings, PapersRoundTripThroughThePrinter)
{
    const std::vector<printing::DevicePaper> papers = {
        {1, TenthsOfInches(8.5, 11)}, {9, QSize(2100, 2970)}, {256, TenthsOfInches(4, 6)}, {257, TenthsOfInches(5, 7)}};
    struct Case
    {
        const char *what;
        std::uint32_t fields;
        std::int16_t paper, width, length, orientation;
        QSizeF mm;             // the printer's paper, portrait
        std::int16_t readPaper; // what reading gives back (0: a custom size)
    };
    const Case cases[] = {
        {"Letter", DEVMODE::DM_PAPERSIZE, 1, 0, 0, 1, QSizeF(215.9, 279.4), 1},
        {"A4 landscape", DEVMODE::DM_PAPERSIZE, 9, 0, 0, 2, QSizeF(210, 297), 9},
        {"the queue's own 5 x 7", DEVMODE::DM_PAPERSIZE, 257, 0, 0, 1, QSizeF(127, 177.8), 257},
        {"a size the queue does not list", DEVMODE::DM_PAPERWIDTH | DEVMODE::DM_PAPERLENGTH, 0, 1000, 1500, 1,
         QSizeF(100, 150), 0},
    };
    for (const Case &c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        // PDF output lets the test run without a real print queue.
        printer.setOutputFormat(QPrinter::PdfFormat);
        DEVMODE dm;
        // The field bits say which members count. Orientation is added to every case, while the
        // table chooses between a paper number and a width and length.
        dm.dmFields = c.fields | DEVMODE::DM_ORIENTATION;
        dm.dmPaperSize = c.paper;
        dm.dmPaperWidth = c.width;
        dm.dmPaperLength = c.length;
        dm.dmOrientation = c.orientation;
        dm.dmPrintQuality = 600;
        printing::ApplyPrinterSettings(dm, papers, printer);
        // The page size stays portrait whatever the orientation, so landscape A4 is still expected
        // as 210 x 297.
        const QSizeF mm = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
        // Rounding a side to whole points, about 0.35 mm each, can move it by nearly 0.18 mm,
        // which the tolerance allows for.
        EXPECT_NEAR(mm.width(), c.mm.width(), 0.2) << c.what;
        EXPECT_NEAR(mm.height(), c.mm.height(), 0.2) << c.what;
        EXPECT_EQ(printer.pageLayout().orientation() == QPageLayout::Landscape, c.orientation == 2) << c.what;
        EXPECT_EQ(printer.resolution(), 600) << c.what;

        DEVMODE back;
        back.dmMediaType = 7; // fields the printer does not hold stay as they were
        printing::ReadPrinterSettings(printer, papers, back);
        EXPECT_EQ(back.dmPaperSize, c.readPaper) << c.what;
        // For a custom size the paper number's bit must be off as well as the number being 0.
        EXPECT_EQ(bool(back.dmFields & DEVMODE::DM_PAPERSIZE), c.readPaper != 0) << c.what;
        if (c.readPaper == 0) {
            EXPECT_EQ(back.dmPaperWidth, c.width) << c.what;
            EXPECT_EQ(back.dmPaperLength, c.length) << c.what;
        }
        EXPECT_EQ(back.dmOrientation, c.orientation) << c.what;
        EXPECT_EQ(back.dmPrintQuality, 600) << c.what;
        EXPECT_EQ(back.dmCopies, 1) << c.what;
        EXPECT_EQ(back.dmMediaType, 7u) << c.what;
    }
}

TEST(PrinterDriverSettings, DriverInUseIsTheOneInstalled)
{
    // Declared outside the inner block so that the driver outlives the time it is installed.
    printing::QtPrinterDriver driver([](QPrinter &, QWidget *) { return false; });
    {
        ScopedProcessWide installed(printing::InstallPrinterDriver, &driver);
        EXPECT_EQ(printing::CurrentPrinterDriver(), &driver);
        EXPECT_FALSE(driver.DriverName(QStringLiteral("No Such Queue 51c2")));
        EXPECT_FALSE(driver.DocumentProperties(QStringLiteral("No Such Queue 51c2"), QByteArray(), false, nullptr));
        EXPECT_TRUE(driver.DeviceIcmProfile(QStringLiteral("No Such Queue 51c2"), QByteArray()).isEmpty());
        EXPECT_EQ(installed.Previous(), nullptr) << "no test leaves a driver behind";
    }
    // Leaving the block put back the previous driver, which was none.
    EXPECT_EQ(printing::CurrentPrinterDriver(), nullptr);
}
