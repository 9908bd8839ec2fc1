// Camera pictures linked through the Images From Disk dialog to the subjects of a class photo
// and printed by the Print command to a bitmap file: each file is decoded only as large as its
// cell is drawn at the output's resolution (libjpeg's 1/2, 1/4 or 1/8, never fewer pixels than
// the cell shows, crop included), and the page printed shows what the pictures decoded whole
// show. The decodes are seen through the image store's bitmap factory.
#include "CameraClass.h"
#include "PrintTestSupport.h"
#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "composite/Render.h"
#include "engine/imaging/ImageCodecs.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "print/PrintCommand.h"
#include "tests/composite/PageFixture.h"
#include "tests/images/ImportFromDiskFixture.h"
#include "tests/images/LoggingBitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace jvqImage;

namespace {

constexpr int kDecodeWidth = 1600, kDecodeHeight = 1200;

// A camera picture of four flat quadrants, different for each index.
QImage DecodeCameraPicture(int index)
{
    QImage image(kDecodeWidth, kDecodeHeight, QImage::Format_RGB888);
    for (int q = 0; q < 4; ++q) {
        const QRect quadrant((q % 2) * kDecodeWidth / 2, (q / 2) * kDecodeHeight / 2, kDecodeWidth / 2,
                             kDecodeHeight / 2);
        for (int y = quadrant.top(); y <= quadrant.bottom(); ++y)
            for (int x = quadrant.left(); x <= quadrant.right(); ++x)
                image.setPixelColor(x, y, QColor::fromHsv((index * 90 + q * 67) % 360, 180, 90 + 40 * q));
    }
    return image;
}

// One decode of a file: its path and what each side was divided by.
struct FileDecode {
    QString path;
    int denominator;
};

// A bitmap of the real engine (through the logging one) that notes every file decode.
class DecodeNotingBitmap : public imagejob::LoggingBitmap
{
public:
    DecodeNotingBitmap(std::shared_ptr<imagejob::BitmapLog> log, std::shared_ptr<std::vector<FileDecode>> decodes)
        : LoggingBitmap(std::move(log)), m_decodes(std::move(decodes))
    {
    }
    HRESULT LoadFile(const QString &path, int flags) override
    {
        m_decodes->push_back({path, 1});
        return LoggingBitmap::LoadFile(path, flags);
    }
    HRESULT LoadFileScaled(const QString &path, int denominator) override
    {
        m_decodes->push_back({path, denominator});
        return LoggingBitmap::LoadFileScaled(path, denominator);
    }

private:
    std::shared_ptr<std::vector<FileDecode>> m_decodes;
};

class PrintDecodeScale : public ::testing::Test
{
public:
    void SetUp() override
    {
        CTheDocument &doc = *import.doc;
        CImageFromDiskSettings::Get().Reference = true;
        CImageFromDiskSettings::Get().KeepPath = true;
        for (int i = 0; i < 4; ++i) {
            const QString path = import.files.filePath(QStringLiteral("CAM_%1.jpg").arg(i));
            ASSERT_TRUE(DecodeCameraPicture(i).save(path, "JPEG", 95));
            files.push_back(path);
        }
        import.AddFolder(import.files.path());
        ASSERT_TRUE(import.RunImport());
        import.dlg.reset();
        CImagesList &list = JobImages::Of(doc).GetImagesList();
        ASSERT_EQ(list.GetCount(), int(files.size()));

        const QString classFolder = cameraclass::ClassFolder(doc);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const QString subject = doc.AddItem(
                classFolder, QString(),
                pagefixture::NameValues(QStringLiteral("Name%1").arg(i), QStringLiteral("Family%1").arg(i)));
            const CImagesList::IMAGE *image = cameraclass::ImportedImage(list, files[i]);
            ASSERT_NE(image, nullptr) << files[i].toStdString();
            ASSERT_TRUE(JobImageAdjustments::Of(doc).IsImageLinked(image->id));
            imageIds.push_back(image->id);
            doc.MatchImageNumberWithSubject(image->number, subject);
        }
        composite = cameraclass::ClassComposite(doc, classFolder);

        // From here on every bitmap of the store notes the files it decodes.
        JobImages::Of(doc).Store().SetBitmapFactory(
            [log = std::make_shared<imagejob::BitmapLog>(), decodes = decodes]() -> std::shared_ptr<IBitmap> {
                return std::make_shared<DecodeNotingBitmap>(log, decodes);
            });
        mainWindow.show();
    }
    void TearDown() override { JobImages::Of(*import.doc).Store().SetBitmapFactory({}); }

    // The composite through the Print command to a PNG file at the resolution; the page read back.
    QImage Print(int dpi)
    {
        const QStringList written = PrintTo(PrintSettings::ToBitmapFiles, dpi);
        EXPECT_EQ(written.size(), 1);
        return written.isEmpty() ? QImage() : QImage(QDir(out.path()).filePath(written[0]));
    }

    // The composite through the Print command to the target kind; the files written.
    QStringList PrintTo(int targetType, int dpi)
    {
        PrintSettings &s = *PrintSettings::Instance();
        s.TargetType = targetType;
        s.SetFilenamePath(out.path());
        s.BitmapDPI = dpi;
        s.BitmapFormat = FormatPng;
        s.FilenameExt = QStringLiteral("png");
        const PrintChooser previous = SetPrintChooser([this](CTheDocument &, QWidget *) {
            PrintChoice choice;
            choice.wholeCopies[composite] = 1;
            return std::optional<PrintChoice>(choice);
        });
        import.dialogs.messageBoxes.clear();
        decodes->clear();
        for (const QString &name : QDir(out.path()).entryList(QDir::Files))
            QFile::remove(QDir(out.path()).filePath(name));
        OnPrint(*import.doc, &mainWindow, PrintServices());
        SetPrintChooser(previous);
        EXPECT_TRUE(import.dialogs.messageBoxes.empty())
            << (import.dialogs.messageBoxes.empty() ? "" : import.dialogs.messageBoxes[0].text.toStdString());
        return QDir(out.path()).entryList(QDir::Files);
    }

    // What each camera file was divided by in the decodes of the last print.
    std::map<QString, std::vector<int>> FileDecodes() const
    {
        std::map<QString, std::vector<int>> byFile;
        for (const FileDecode &d : *decodes)
            if (std::find(files.begin(), files.end(), d.path) != files.end())
                byFile[d.path].push_back(d.denominator);
        return byFile;
    }

    // Each subject's hole on the page in inches: the block template's hole (2.4 x 3.6 of the
    // abstract 3 x 5 block) in the block scaled to fit its placement.
    QSizeF HoleInches()
    {
        CCompositePage page(import.doc.get(), composite);
        page.LoadAllImages();
        const auto image = QueryInterface<IImage>(page.GetImage(CPage::QualityPrint));
        EXPECT_TRUE(image);
        QSizeF hole;
        for (const auto &[subject, placement] : page.PrintImage().placements) {
            const int item = image->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
            if (item < 0)
                continue;
            const Frame block = image->GetItemFrame(item);
            EXPECT_EQ(block.units, UNITS_INCH);
            const double s = std::min(block.width / 3, block.height / 5);
            hole = hole.expandedTo(QSizeF(2.4 * s, 3.6 * s));
        }
        return hole;
    }

    pagefixture::Templates templates;
    diskimport::DiskImport import;
    printtest::ScopedPrintSettings settings;
    QTemporaryDir out;
    QWidget mainWindow;
    std::vector<QString> files, imageIds;
    QString composite;
    std::shared_ptr<std::vector<FileDecode>> decodes = std::make_shared<std::vector<FileDecode>>();
};

// The mean difference of the two pictures' channels over the rectangle.
double MeanChannelDifference(const QImage &a, const QImage &b, const QRect &rect)
{
    double sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * rect.width() * rect.height());
}

} // namespace

// The 1600 x 1200 pictures are drawn across their holes' width at their own proportions; a
// cropped one shows half of each side. At each resolution every file is decoded once for the
// print, reduced as far as the table says, and never to fewer pixels than it is drawn with.
TEST_F(PrintDecodeScale, EachPictureIsDecodedAsLargeAsItsCellIsPrinted)
{
    const QSizeF hole = HoleInches();
    ASSERT_GT(hole.width(), 0.5);
    ASSERT_LT(hole.width(), 1.5);
    // Zoomed in twice: the picture's window is 800 x 600 of its pixels.
    CROPSCALE zoomed = JobImageAdjustments::Of(*import.doc).GetImageCropScale(imageIds[3]);
    zoomed.scale = 2;
    JobImageAdjustments::Of(*import.doc).SetImageCropScale(imageIds[3], zoomed);

    struct Case {
        int dpi;
        int whole;   // what a whole picture is divided by
        int cropped; // and the zoomed one
    };
    // The hole is about 0.96 inches wide: a picture is drawn 96 x 72 pixels at 100 dpi, 288 x
    // 216 at 300, 768 x 576 at 800 (whole: its holder is as tall as wide).
    const Case cases[] = {{100, 8, 4}, {300, 4, 2}, {800, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        const QSizeF drawn(hole.width() * c.dpi, hole.width() * c.dpi * 3 / 4);
        const QImage page = Print(c.dpi);
        ASSERT_FALSE(page.isNull());
        const auto byFile = FileDecodes();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto it = byFile.find(files[i]);
            ASSERT_NE(it, byFile.end()) << files[i].toStdString() << " was not decoded";
            const int expected = i == 3 ? c.cropped : c.whole;
            EXPECT_EQ(it->second, std::vector<int>{expected}) << files[i].toStdString();
            const QSizeF window =
                i == 3 ? QSizeF(kDecodeWidth / 2.0, kDecodeHeight / 2.0) : QSizeF(kDecodeWidth, kDecodeHeight);
            for (const int d : it->second) {
                if (d > 1) {
                    EXPECT_TRUE(window.width() / d >= drawn.width() && window.height() / d >= drawn.height())
                        << files[i].toStdString() << " at 1/" << d;
                }
            }
        }
    }
}

// The page printed from the reduced pictures shows, cell for cell, what the page drawn from
// the pictures decoded whole shows (the page renderer, which measures no cells).
TEST_F(PrintDecodeScale, ThePrintedPageMatchesThePageDrawnFromWholePictures)
{
    constexpr int dpi = 100;
    const QImage printed = Print(dpi).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(printed.isNull());
    const auto byFile = FileDecodes();
    ASSERT_EQ(byFile.size(), files.size());
    for (const auto &[file, denominators] : byFile)
        EXPECT_EQ(denominators, std::vector<int>{8}) << file.toStdString();

    CCompositePage page(import.doc.get(), composite);
    page.LoadAllImages();
    decodes->clear();
    const auto whole = RenderPageToImage(page.GetImage(CPage::QualityPrint), printed.width(), printed.height());
    ASSERT_TRUE(whole);
    for (const auto &[file, denominators] : FileDecodes())
        EXPECT_EQ(denominators, std::vector<int>{1}) << file.toStdString();
    const QImage expected = whole->GetImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), printed.size());

    const auto image = QueryInterface<IImage>(page.GetImage(CPage::QualityPrint));
    ASSERT_TRUE(image);
    int compared = 0;
    for (const auto &[subject, placement] : page.PrintImage().placements) {
        const int item = image->FindIndex(CCompositePage::FormatBlockName(placement.number, placement.category));
        ASSERT_GE(item, 0);
        const Frame block = image->GetItemFrame(item);
        const double s = std::min(block.width / 3, block.height / 5);
        // The hole, less a pixel at each edge where the two scalings blend differently.
        const QRect hole(int(std::ceil((block.cx - 1.2 * s) * dpi)) + 1, int(std::ceil((block.cy - 2.3 * s) * dpi)) + 1,
                         int(2.4 * s * dpi) - 3, int(3.6 * s * dpi) - 3);
        EXPECT_LT(MeanChannelDifference(printed, expected, hole), 2.0) << subject.toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, int(files.size()));
}

// The PDF takes each linked picture from its file: the page reads only its proportions, from
// the picture decoded at an eighth of each side, and reads no file whole.
TEST_F(PrintDecodeScale, APdfReadsTheProportionsOfLinkedPicturesFromAnEighth)
{
    const QStringList written = PrintTo(PrintSettings::ToPdf, 100);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].endsWith(QLatin1String(".pdf"))) << written[0].toStdString();
    const auto byFile = FileDecodes();
    ASSERT_EQ(byFile.size(), files.size());
    for (const auto &[file, denominators] : byFile)
        EXPECT_EQ(denominators, std::vector<int>{8}) << file.toStdString();
}
