// The class photo drawn by the page renderer: the screen preview against a golden picture and
// against colours probed where the page geometry puts them, and the printed page as a PDF read
// back by an independent rasteriser.
#include "composite/CompositePage.h"
#include "composite/Render.h"
#include "tests/composite/PageFixture.h"
#include "tests/composite/PageProbes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jvqImage;
using namespace pagefixture;
using namespace pageprobes;

namespace {

// The canvas is 4:3 and the page 10 x 8, so even a sheet filling the full height is only 300 / 8 *
// 10 = 375 pixels wide and background remains beside it.
constexpr int kPreviewWidth = 400;
constexpr int kPreviewHeight = 300;
const QColor kPreviewBackground(0x20, 0x40, 0x60);

// Resolved against QV_SOURCE_DIR. When the variable is unset the path is relative to the working
// directory.
QString GoldenPath()
{
    return QDir(qEnvironmentVariable("QV_SOURCE_DIR")).filePath(QStringLiteral("tests/composite/data/class_page_preview.png"));
}

/// Each placed subject with a portrait: its index in the fixture and its block's page frame.
std::vector<std::pair<int, Frame>> PortraitCells(CCompositePage &page, const ClassJob &job)
{
    // Joins two views of the page: the placements say which subject has which block, and the image
    // holds the block's frame. The name built from the placement's number and category is the link
    // between them.
    std::vector<std::pair<int, Frame>> out;
    const auto image = QueryInterface<IImage>(page.GetImage(CPage::QualityPrint));
    for (const auto &[subject, placement] : page.PrintImage().placements) {
        const int index = int(std::find(job.subjects.begin(), job.subjects.end(), subject) - job.subjects.begin());
        const int item = image->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
        // A placement whose block name is not in the image gives a negative index and is left out,
        // so callers check how many cells they got.
        if (item >= 0)
            out.emplace_back(index, image->GetItemFrame(item));
    }
    return out;
}

QImage Preview(CCompositePage &page, RECT *pageRect)
{
    // Images are loaded before drawing, and the background is painted first so that whatever the
    // renderer leaves untouched keeps that colour.
    page.LoadAllImages();
    QImage canvas(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    canvas.fill(kPreviewBackground);
    QPainter painter(&canvas);
    RenderPagePreview(&painter, RECT{0, 0, kPreviewWidth, kPreviewHeight}, &page, TJvqSize(UNITS_PARENT, 1, 1, 0), 0,
                      false, 0, pageRect);
    // The painter must let go of the canvas before the image is returned. pageRect receives where
    // the sheet was put, and may be null when the caller does not need it.
    painter.end();
    return canvas;
}

} // namespace

using PageRendering = ClassPage;

TEST_F(PageRendering, PreviewShowsEachPortraitWhereThePageGeometryPutsIt)
{
    CCompositePage page(&job.Doc(), job.composite);
    RECT placed{};
    const QImage preview = Preview(page, &placed);
    const TJvqSize size = page.GetPageSize();
    ASSERT_EQ(size.width, 10);
    ASSERT_EQ(size.height, 8);
    // Pixels per inch, taken from the width and used for both directions, as the sheet keeps its
    // proportions. The check below also rules out an empty rectangle.
    const double perInch = (placed.right - placed.left) / size.width;
    ASSERT_GT(perInch, 30);

    const auto cells = PortraitCells(page, job);
    // Twelve subjects less the two unmatched. Without this count an empty list would let the loop
    // pass with nothing probed.
    ASSERT_EQ(cells.size(), 10u);
    for (const auto &[index, frame] : cells) {
        const TJvqPoint p = PortraitCentre(frame);
        // Page inches become canvas pixels by scaling and then adding the sheet's corner: at 37.5
        // pixels per inch, x = 2 lies 75 pixels right of placed.left.
        const QColor got = preview.pixelColor(placed.left + int(p.x * perInch), placed.top + int(p.y * perInch));
        // A tolerance of 8 still tells subjects apart. The closest hues among the matched ones, 0
        // for index 0 and 333 for index 9, differ by about 70 levels in blue.
        EXPECT_TRUE(Near(got, PortraitColour(index), 8)) << index << " " << qPrintable(got.name());
    }
    // Paper where nothing is drawn; the background outside the sheet.
    EXPECT_EQ(preview.pixelColor(placed.left + int(9.9 * perInch), placed.top + int(7.9 * perInch)), QColor(Qt::white));
    EXPECT_EQ(preview.pixelColor(1, 1), kPreviewBackground);
}

TEST_F(PageRendering, PreviewMatchesTheGoldenPicture)
{
    CCompositePage page(&job.Doc(), job.composite);
    const QImage preview = Preview(page, nullptr).convertToFormat(QImage::Format_RGB32);
    // With QV_WRITE_GOLDEN set the stored picture is replaced first and then read back, so the
    // comparison in such a run is with the picture just drawn.
    if (qEnvironmentVariableIsSet("QV_WRITE_GOLDEN")) {
        QDir().mkpath(QFileInfo(GoldenPath()).path());
        ASSERT_TRUE(preview.save(GoldenPath()));
    }
    QImage golden(GoldenPath());
    ASSERT_FALSE(golden.isNull()) << qPrintable(GoldenPath());
    golden = golden.convertToFormat(QImage::Format_RGB32);
    // Equal sizes are required before the loop, which reads both pictures at the same coordinates.
    ASSERT_EQ(golden.size(), preview.size());
    int worst = 0, differing = 0;
    for (int y = 0; y < golden.height(); ++y)
        for (int x = 0; x < golden.width(); ++x) {
            const QColor a = golden.pixelColor(x, y), b = preview.pixelColor(x, y);
            // The distance of two pixels is their largest difference in a single channel, so
            // shifts in several channels do not add up.
            const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
            worst = std::max(worst, d);
            // Adds 1 for a pixel more than 2 levels off: a difference of 2 passes, 3 counts.
            differing += d > 2;
        }
    EXPECT_EQ(differing, 0) << "largest channel difference " << worst;
}

namespace {

/// The page printed on Letter paper into a PDF, read back at `dpi` by pdftoppm.
QImage PrintThroughPdf(CCompositePage &page, const QString &folder, bool mirror, int dpi)
{
    // Separate names let both printings share one folder without overwriting each other.
    const QString pdf = QDir(folder).filePath(mirror ? QStringLiteral("mirror.pdf") : QStringLiteral("page.pdf"));
    {
        // The inner block ends the painter and then the printer, in reverse order of declaration,
        // so the PDF is completely written before pdftoppm opens it.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Portrait);
        // Full page and zero margins put the device origin at the corner of the paper, which the
        // probe positions in the test assume.
        printer.setFullPage(true);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&printer);
        const QRect device = printer.pageLayout().fullRectPixels(printer.resolution());
        // QRect's right and bottom are the last pixels inside, while RECT takes the edges just
        // past them: a width of 100 from 0 has right() 99 and needs 100.
        RenderPageToDC(&painter, RECT{device.left(), device.top(), device.right() + 1, device.bottom() + 1}, &page,
                       TJvqSize(UNITS_INCH, 8.5, 11, 0), mirror, 0);
    }
    // No extension here, because pdftoppm appends ".png" itself, and -singlefile keeps it from
    // adding a page number.
    const QString prefix = QDir(folder).filePath(mirror ? QStringLiteral("mirror") : QStringLiteral("page"));
    // If the tool is absent or fails, no picture is written and the returned image is null, which
    // the caller's checks on null and size turn into a test failure.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                       pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace

TEST_F(PageRendering, PrintedPdfShowsEachPortraitAtItsCellCentreAndMirrorFlipsIt)
{
    CCompositePage page(&job.Doc(), job.composite);
    QTemporaryDir folder;
    // At 40 dpi Letter paper is a whole number of pixels, 340 x 440.
    constexpr int dpi = 40;
    const QImage plain = PrintThroughPdf(page, folder.path(), false, dpi);
    const QImage mirrored = PrintThroughPdf(page, folder.path(), true, dpi);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(plain.size(), QSize(int(8.5 * dpi), 11 * dpi));
    ASSERT_EQ(mirrored.size(), plain.size());

    // A 10 x 8 page on 8.5 x 11 paper, centred: it overhangs left and right by 0.75 inch.
    const double left = (8.5 - 10) / 2, top = (11 - 8) / 2.0;
    int probed = 0;
    for (const auto &[index, frame] : PortraitCells(page, job)) {
        const TJvqPoint p = PortraitCentre(frame);
        // Moves a page position onto the paper and into pixels: page point (2, 3) gives x = (-0.75
        // + 2) * 40 = 50 and y = (1.5 + 3) * 40 = 180.
        const double x = (left + p.x) * dpi, y = (top + p.y) * dpi;
        if (x < 2 || x > plain.width() - 3)
            continue; // off the paper
        ++probed;
        EXPECT_TRUE(Near(plain.pixelColor(int(x), int(y)), PortraitColour(index), 10))
            << index << " " << qPrintable(plain.pixelColor(int(x), int(y)).name());
        // The mirrored column, counted from the other edge: 50 becomes 340 - 1 - 50 = 289. The row
        // stays the same, as only left and right are swapped.
        const int mx = plain.width() - 1 - int(x);
        EXPECT_TRUE(Near(mirrored.pixelColor(mx, int(y)), PortraitColour(index), 10))
            << index << " mirrored " << qPrintable(mirrored.pixelColor(mx, int(y)).name());
    }
    // At most two of the ten portraits may fall off the paper, so the loop cannot pass by skipping
    // them.
    EXPECT_GE(probed, 8);
}
