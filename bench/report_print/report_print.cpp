// Printing a flat report of 2,000 rows and five columns (about 40 Letter pages at 100 dpi,
// painted into page images) through the report generator, against the baseline of drawing
// the same texts on the same number of pages with one fixed font and no fitting. Every cell
// is fitted to its column by trying sizes from 10 points down, so the generator's fonts are
// cached per style and height: limit 2.5 times the baseline (bench/support/Harness.h).
// Exit code 1 when the limit is missed.

#include "bench/support/Harness.h"

#include "orders/ReportGenerator.h"
#include "print/PrinterDriverHooks.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

// At 100 dots per inch the 850 by 1100 pixels of kLetter are 8.5 by 11 inches, so the two
// constants must change together.
constexpr int kDpi = 100;
constexpr int kRows = 2000;
const QSize kLetter(850, 1100);

// Paints all pages of a job into one image: the painter is active only from StartPage to EndPage
// or AbortDoc, and Painter() gives null outside that span.
class ImageDevice : public printing::PrinterDevice
{
public:
    printing::DeviceCaps Caps() const override
    {
        printing::DeviceCaps caps;
        caps.dpiX = caps.dpiY = kDpi;
        caps.physical = kLetter;
        caps.physicalOffset = QSize(0, 0);
        return caps;
    }
    std::uint32_t Fields() const override { return 0; }
    std::vector<printing::DevicePaper> Papers() const override { return {}; }
    QSize MinExtent() const override { return QSize(); }
    QSize MaxExtent() const override { return QSize(); }
    bool Reset(const DEVMODE &) override { return true; }
    bool StartDoc(const QString &, const QString &) override { return true; }
    bool StartPage() override
    {
        ++pages;
        // The image still holds the page before, so it is wiped before painting starts.
        image.fill(Qt::white);
        return painter.begin(&image);
    }
    QPainter *Painter() override { return painter.isActive() ? &painter : nullptr; }
    bool EndPage() override { return painter.end(); }
    bool EndDoc() override { return true; }
    bool AbortDoc() override
    {
        // An abort can come in the middle of a page or between pages, so the painter is ended only
        // if it is active.
        if (painter.isActive())
            painter.end();
        return true;
    }
    int Escape(int, const QByteArray &, QByteArray *) override { return 0; }

    // Declared before the painter, so that it is destroyed after it: a painter must not outlive
    // the image it paints on.
    QImage image{kLetter, QImage::Format_RGB32};
    QPainter painter;
    int pages = 0;
};

// Set by each PrintReport run; main reads it to give the baseline the same number of pages.
int g_pages = 0;

class ImageDriver : public printing::PrinterDriver
{
public:
    std::vector<QString> Printers() override { return {QStringLiteral("Bench")}; }
    std::optional<QString> DriverName(const QString &) override { return QStringLiteral("Bench"); }
    std::optional<QByteArray> DocumentProperties(const QString &, const QByteArray &, bool, QWidget *) override
    {
        return DEVMODE().ToBlock();
    }
    QString DeviceIcmProfile(const QString &, const QByteArray &) override { return QString(); }
    std::unique_ptr<printing::PrinterDevice> CreateDevice(const QString &, const DEVMODE *) override
    {
        return std::make_unique<ImageDevice>();
    }
};

// Row 57 gives 1 in column 1 (57 % 7), 0 in column 2 (57 % 3) and "7.00" in columns 3 and 4 (57 %
// 50).
QString CellText(int row, int column)
{
    switch (column) {
    case 0: return QStringLiteral("Subject number %1 of the class list").arg(row);
    case 1: return QString::number(row % 7);
    case 2: return QString::number(row % 3);
    default: return QStringLiteral("%1.00").arg(row % 50);
    }
}

// Supplies the rows one at a time. m_row moves only in FillRow and is never set back, so an object
// serves for one printing.
class BenchReport : public CReportGenerator
{
public:
    BenchReport() : CReportGenerator(false, false, false, true)
    {
        SetTitle(QStringLiteral("Spring - Order Statistics Report"));
        AddColumn(QStringLiteral("Package/Group"), 6, VT_BSTR);
        AddColumn(QStringLiteral("Ordered"), 2, VT_I4);
        AddColumn(QStringLiteral("Paid"), 2, VT_I4);
        AddColumn(QStringLiteral("Value"), 3, VT_BSTR);
        AddColumn(QStringLiteral("Received"), 3, VT_BSTR);
    }

protected:
    bool MoreRows() override { return m_row < kRows; }
    bool FillRow(std::vector<Variant> &cells) override
    {
        cells[0] = Variant(CellText(m_row, 0));
        // The same numbers as CellText gives for columns 1 and 2, but as integers to suit the
        // VT_I4 columns; change both together, or the two sides no longer draw the same texts.
        cells[1] = Variant(std::int32_t(m_row % 7));
        cells[2] = Variant(std::int32_t(m_row % 3));
        cells[3] = Variant(CellText(m_row, 3));
        cells[4] = Variant(CellText(m_row, 4));
        ++m_row;
        return true;
    }

private:
    int m_row = 0;
};

// Needs the driver installed first. A failed print ends the process with code 2, so no time is
// taken from a broken run.
void PrintReport()
{
    BenchReport report;
    if (!report.Print(PRINTERDEVICE(QStringLiteral("Bench")), QStringLiteral("bench")))
        std::exit(2);
    g_pages = report.PageCount();
}

// The same rows drawn with one font, 14 pixels a line after a title, on as many pages.
void DrawPlain(int pages)
{
    QImage image(kLetter, QImage::Format_RGB32);
    QFont font(QStringLiteral("Liberation Sans"));
    // 10 points at 100 dpi are 10 * 100 / 72 = 13.9 pixels, rounded to 14.
    font.setPixelSize(14);
    // Rounded up so that no row is left over: 41 pages give 2040 / 41 = 49 rows each, room for
    // 2,009. Zero pages would divide by zero; main's page check keeps that out.
    const int perPage = (kRows + pages - 1) / pages;
    const int xs[] = {59, 340, 436, 532, 683};
    int row = 0;
    for (int p = 0; p < pages; ++p) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.drawText(QRect(59, 59, 732, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Title"));
        // The row test ends the last page early: with 41 pages of 49 rows it gets 40.
        for (int i = 0; i < perPage && row < kRows; ++i, ++row)
            for (int c = 0; c < 5; ++c)
                painter.drawText(QRect(xs[c], 120 + i * 17, 90, 14), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                                 CellText(row, c));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_report_print", argc, argv);
    QApplication app(argc, argv);
    ImageDriver driver;
    UsePrinterDriver(&driver);
    // An untimed run, needed to learn the page count before the baseline can be set up.
    PrintReport();
    if (g_pages < 20) {
        std::fprintf(stderr, "the report printed %d pages\n", g_pages);
        return 2;
    }
    // A copy, because the timed runs of PrintReport write g_pages again.
    const int pages = g_pages;
    bench.Ratio({"report of 2,000 rows through the generator", [&] { PrintReport(); }},
                {"the same texts drawn with one font", [&] { DrawPlain(pages); }}, 2.5);
    // The driver is a local of main, so it is unhooked before it goes out of scope.
    UsePrinterDriver(nullptr);
    return bench.Finish();
}
