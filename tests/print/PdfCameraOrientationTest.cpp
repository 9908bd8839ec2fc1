// Camera pictures that say in their EXIF Orientation tag how to turn them (all eight
// values), linked through the Images From Disk dialog to the subjects of a class photo, two
// of them also turned by the Images screen's rotate command. The Print command prints the
// composite to a PDF file and to bitmap files: the PDF carries each file's bytes as they are
// and turns and mirrors them in the drawing, so an independent rasteriser draws every cell
// of the page as the bitmap target does.
#include "PdfTestSupport.h"
#include "CameraClass.h"
#include "CameraPictures.h"
#include "PrintTestSupport.h"
#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "print/PrintCommand.h"
#include "tests/composite/PageFixture.h"
#include "tests/images/ImportFromDiskFixture.h"

#include <exiv2/exiv2.hpp>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointF>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace jvqImage;
using namespace camerapictures;

namespace {

// One subject's picture: its file's orientation and the quarter turns to the left that the
// operator gives it afterwards.
struct CameraCase
{
    int orientation;
    int turnsLeft;
};
const CameraCase kCameraCases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},
                                   {6, 0}, {7, 0}, {8, 0}, {5, 1}, {2, 3}};

class PdfCameraOrientation : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(pdfFolder.isValid() && bitmapFolder.isValid() && raster.isValid());
        CTheDocument &doc = *import.doc;
        // The camera files, linked with their paths kept (the dialog's defaults).
        CImageFromDiskSettings::Get().Reference = true;
        CImageFromDiskSettings::Get().KeepPath = true;
        for (std::size_t i = 0; i < std::size(kCameraCases); ++i) {
            const QString name = QStringLiteral("CAM_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            WriteOrientedJpeg(import.files.filePath(name), kCameraOrientations[kCameraCases[i].orientation - 1]);
            files.push_back(import.files.filePath(name));
        }
        import.AddFolder(import.files.path());
        ASSERT_TRUE(import.RunImport());
        import.dlg.reset();
        CImagesList &list = JobImages::Of(doc).GetImagesList();
        ASSERT_EQ(list.GetCount(), int(files.size()));

        // The class: one subject per file, in file order, and its composite.
        const QString classFolder = cameraclass::ClassFolder(doc);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const QString subject = doc.AddItem(
                classFolder, QString(),
                pagefixture::NameValues(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')),
                                        QStringLiteral("Family%1").arg(i, 2, 10, QLatin1Char('0'))));
            subjects.push_back(subject);
            const CImagesList::IMAGE *image = cameraclass::ImportedImage(list, files[i]);
            ASSERT_NE(image, nullptr) << files[i].toStdString();
            ASSERT_TRUE(JobImageAdjustments::Of(doc).IsImageLinked(image->id));
            imageIds.push_back(image->id);
            for (int t = 0; t < kCameraCases[i].turnsLeft; ++t)
                JobImageAdjustments::Of(doc).RotateImageLeft(image->id);
            doc.MatchImageNumberWithSubject(image->number, subject);
        }
        composite = cameraclass::ClassComposite(doc, classFolder);
        mainWindow.show();
    }

    // The composite through the Print command to the target kind, into the folder; the
    // folder's files.
    QStringList Print(int targetType, const QString &folder)
    {
        PrintSettings &s = *PrintSettings::Instance();
        s.TargetType = targetType;
        s.SetFilenamePath(folder);
        s.BitmapDPI = kDpi;
        s.BitmapFormat = FormatPng;
        s.FilenameExt = QStringLiteral("png");
        const PrintChooser previous = SetPrintChooser([this](CTheDocument &, QWidget *) {
            PrintChoice choice;
            choice.wholeCopies[composite] = 1;
            return std::optional<PrintChoice>(choice);
        });
        import.dialogs.messageBoxes.clear();
        OnPrint(*import.doc, &mainWindow, PrintServices());
        SetPrintChooser(previous);
        EXPECT_TRUE(import.dialogs.messageBoxes.empty())
            << (import.dialogs.messageBoxes.empty() ? "" : import.dialogs.messageBoxes[0].text.toStdString());
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    static constexpr int kDpi = 100;
    pagefixture::Templates templates;
    diskimport::DiskImport import;
    printtest::ScopedPrintSettings settings;
    QTemporaryDir pdfFolder, bitmapFolder, raster;
    QWidget mainWindow;
    std::vector<QString> files, subjects, imageIds; // in subject order
    QString composite;
};

bool CameraClose(QRgb p, QRgb q)
{
    return std::abs(qRed(p) - qRed(q)) <= 48 && std::abs(qGreen(p) - qGreen(q)) <= 48
           && std::abs(qBlue(p) - qBlue(q)) <= 48;
}

// Whether a pixel of the image within 2 pixels of x, y has a colour close to `colour`.
bool CameraShowsNear(const QImage &image, int x, int y, QRgb colour)
{
    for (int v = std::max(0, y - 2); v <= std::min(image.height() - 1, y + 2); ++v)
        for (int u = std::max(0, x - 2); u <= std::min(image.width() - 1, x + 2); ++u)
            if (CameraClose(image.pixel(u, v), colour))
                return true;
    return false;
}

// Whether the pixel at x, y and its eight neighbours look alike (no edge).
bool CameraFlatAt(const QImage &image, int x, int y)
{
    for (int v = std::max(0, y - 1); v <= std::min(image.height() - 1, y + 1); ++v)
        for (int u = std::max(0, x - 1); u <= std::min(image.width() - 1, x + 1); ++u)
            if (!CameraClose(image.pixel(u, v), image.pixel(x, y)))
                return false;
    return true;
}

// The share of the rectangle's pixels of flat colour in a (pixels whose neighbours all look
// alike: no edge, where two renderers blend differently) that b shows nowhere within 2
// pixels. The PDF places pictures in whole points, 1.4 pixels here.
double StrayShare(const QImage &a, const QImage &b, const QRect &rect)
{
    int stray = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (CameraFlatAt(a, x, y))
                stray += !CameraShowsNear(b, x, y, a.pixel(x, y));
        }
    return double(stray) / double(rect.width() * rect.height());
}

// The composite printed to PDF, drawn by pdftoppm, and printed to a bitmap file, with each
// subject's cell: its block template (3 x 5) fitted and centred in its placement, down to
// just above the name (two text renderers draw it, so the comparison leaves it out).
struct PrintedComposite
{
    QString pdf;
    QImage printed, bitmap;
    std::vector<QRect> cells; // in subject order
    std::vector<QPointF> origins; // each block's top left, in inches
    std::vector<double> scales;   // each block's inches a template inch
};

void PrintBoth(PdfCameraOrientation &fixture, PrintedComposite &out)
{
    const QStringList pdfs = fixture.Print(PrintSettings::ToPdf, fixture.pdfFolder.path());
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(QLatin1Char(' ')).toStdString();
    out.pdf = QDir(fixture.pdfFolder.path()).filePath(pdfs[0]);
    EXPECT_TRUE(pdf_test::QpdfAccepts(out.pdf));

    const QStringList bitmaps = fixture.Print(PrintSettings::ToBitmapFiles, fixture.bitmapFolder.path());
    ASSERT_EQ(bitmaps.size(), 1) << bitmaps.join(QLatin1Char(' ')).toStdString();
    const int dpi = PdfCameraOrientation::kDpi;
    out.bitmap = QImage(QDir(fixture.bitmapFolder.path()).filePath(bitmaps[0])).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(out.bitmap.size(), QSize(10 * dpi, 8 * dpi));

    const QString rasterBase = fixture.raster.filePath(QStringLiteral("p"));
    const QStringList arguments{QStringLiteral("-r"),          QString::number(dpi), QStringLiteral("-png"),
                                QStringLiteral("-singlefile"), out.pdf,              rasterBase};
    const pdf_test::ToolResult drawn = pdf_test::RunTool(QStringLiteral("pdftoppm"), arguments);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err.toStdString();
    out.printed =
        QImage(fixture.raster.filePath(QStringLiteral("p.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(out.printed.size(), out.bitmap.size());

    // The cells as the page lays them out, each a block fitted into its placement.
    CCompositePage page(fixture.import.doc.get(), fixture.composite);
    page.LoadAllImages();
    const auto image = QueryInterface<IImage>(page.GetImage(CPage::QualityPrint));
    ASSERT_TRUE(image);
    std::map<QString, Frame> blocks;
    for (const auto &[subject, placement] : page.PrintImage().placements) {
        const int item = image->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
        if (item >= 0)
            blocks[subject] = image->GetItemFrame(item);
    }
    ASSERT_EQ(blocks.size(), fixture.subjects.size());
    for (const QString &subject : fixture.subjects) {
        const Frame block = blocks[subject];
        ASSERT_EQ(block.units, UNITS_INCH);
        // The hole lies at 0.3, 0.2, 2.4 x 3.6 in the block; the name below 4.0.
        const double s = std::min(block.width / 3, block.height / 5);
        const double left = block.cx - 1.5 * s, top = block.cy - 2.5 * s;
        out.cells.emplace_back(int(left * dpi), int(top * dpi), int(3 * s * dpi), int(3.95 * s * dpi));
        out.origins.emplace_back(left, top);
        out.scales.push_back(s);
    }
}

// The share of the page's flat pixels outside every block where the two pages differ: no
// picture reaches past its block.
double StrayOutside(const PrintedComposite &pages)
{
    const int dpi = PdfCameraOrientation::kDpi;
    std::vector<QRect> blocks;
    for (std::size_t i = 0; i < pages.cells.size(); ++i)
        blocks.emplace_back(pages.cells[i].x(), pages.cells[i].y(), pages.cells[i].width(),
                            int(5 * pages.scales[i] * dpi));
    int stray = 0, outside = 0;
    for (int y = 0; y < pages.bitmap.height(); ++y)
        for (int x = 0; x < pages.bitmap.width(); ++x) {
            if (std::any_of(blocks.begin(), blocks.end(), [&](const QRect &b) { return b.contains(x, y); }))
                continue;
            ++outside;
            if (CameraFlatAt(pages.printed, x, y) && !CameraShowsNear(pages.bitmap, x, y, pages.printed.pixel(x, y)))
                ++stray;
        }
    return outside ? double(stray) / double(outside) : 0.0;
}

std::string CellText(const QRect &cell)
{
    return QStringLiteral("cell at %1,%2, %3 x %4 pixels")
        .arg(cell.x())
        .arg(cell.y())
        .arg(cell.width())
        .arg(cell.height())
        .toStdString();
}

} // namespace

TEST_F(PdfCameraOrientation, EveryOrientationPrintsToPdfAsToBitmapFilesCellByCell)
{
    PrintedComposite pages;
    ASSERT_NO_FATAL_FAILURE(PrintBoth(*this, pages));
    // Each camera file went in with its bytes as they are.
    const std::string pdfBytes = pdf_test::ReadAll(pages.pdf);
    for (const QString &file : files)
        EXPECT_NE(pdfBytes.find(pdf_test::ReadAll(file)), std::string::npos) << file.toStdString();
    const QImage &printed = pages.printed, &bitmap = pages.bitmap;

    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const CameraCase &c = kCameraCases[i];
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << ", turned left " << c.turnsLeft);
        const QRect &cell = pages.cells[i];
        const double s = pages.scales[i];
        const double left = pages.origins[i].x(), top = pages.origins[i].y();
        const std::string where = CellText(cell);
        EXPECT_LT(StrayShare(printed, bitmap, cell), 0.005) << "the PDF shows what the bitmap does not; " << where;
        EXPECT_LT(StrayShare(bitmap, printed, cell), 0.005) << "the bitmap shows what the PDF does not; " << where;

        // The bitmap target shows the upright picture, turned as the operator asked: the
        // comparison is against pictures the right way up.
        const double cx = left + 1.5 * s, cy = top + 2.0 * s;
        const double dx = 0.3 * s, dy = 0.4 * s;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col) {
                // Where the upright quadrant (row, col) lands after the left turns.
                int r = row, k = col;
                for (int t = 0; t < c.turnsLeft; ++t) {
                    const int nr = 1 - k, nk = r;
                    r = nr;
                    k = nk;
                }
                const QPoint at(int((cx + (k ? dx : -dx)) * kDpi), int((cy + (r ? dy : -dy)) * kDpi));
                EXPECT_TRUE(CameraClose(bitmap.pixel(at), kCameraQuadrant[row][col].rgb()))
                    << "quadrant " << row << col << " at " << at.x() << "," << at.y() << ": "
                    << bitmap.pixelColor(at).name().toStdString();
            }
    }
    EXPECT_LT(StrayOutside(pages), 0.001) << "the PDF draws past the blocks";
}

// A picture cropped and enlarged on the Images screen is printed from the job's finished
// picture, which the hole shows in part: the PDF shows the same part, and nothing of the
// picture reaches past its hole.
TEST_F(PdfCameraOrientation, CroppedPicturesKeepToTheirHolesInThePdf)
{
    CTheDocument &doc = *import.doc;
    // Upright as stored, on its side, and turned by the operator too.
    const std::size_t cropped[] = {0, 7, 8};
    for (const std::size_t i : cropped) {
        CROPSCALE crop;
        crop.scale = 1.3;
        crop.x = 0.1;
        crop.y = -0.05;
        JobImageAdjustments::Of(doc).SetImageCropScale(imageIds[i], crop);
    }
    PrintedComposite pages;
    ASSERT_NO_FATAL_FAILURE(PrintBoth(*this, pages));

    for (std::size_t i = 0; i < subjects.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "subject " << i << (std::count(std::begin(cropped), std::end(cropped), i)
                                                                   ? ", cropped"
                                                                   : ""));
        const std::string where = CellText(pages.cells[i]);
        EXPECT_LT(StrayShare(pages.printed, pages.bitmap, pages.cells[i]), 0.005)
            << "the PDF shows what the bitmap does not; " << where;
        EXPECT_LT(StrayShare(pages.bitmap, pages.printed, pages.cells[i]), 0.005)
            << "the bitmap shows what the PDF does not; " << where;
    }
    EXPECT_LT(StrayOutside(pages), 0.001) << "the PDF draws past the blocks";
}
