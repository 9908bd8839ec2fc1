// The picture an images export writes: the cut to the target aspect, the size, the mask
// over a transparency colour, the background under the picture, the look-up table and the
// sharpening, and the file the save writes.

#include "ImageExportTestJob.h"
#include "export/ImageExportRender.h"
#include "images/JobImages.h"

#include <QImageReader>

#include <algorithm>
#include <cstdlib>

using imageexport::ExportDialog;
using imageexport::ExportJob;
using jvqImage::IBitmap;

namespace {

// Row r has red r * 255 / (h - 1): the rows a cut keeps can be read back from the colour.
std::shared_ptr<IBitmap> Rows(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(y * 255 / (h - 1), 90, 40));
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

std::shared_ptr<IBitmap> Flat(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// Grey: black (hidden) on the left half, white (shown) on the right.
std::shared_ptr<IBitmap> LeftHidden(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixelColor(x, y, Qt::black);
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

Variant Inverted()
{
    SafeArray array(VT_UI1, {SAFEARRAYBOUND{256, 0}, SAFEARRAYBOUND{1, 0}});
    for (int v = 0; v < 256; ++v)
        array.Data()[size_t(v)] = std::uint8_t(255 - v);
    return Variant(array);
}

QColor At(const std::shared_ptr<IBitmap> &b, int x, int y)
{
    return imagejob::Pixels(b).pixelColor(x, y);
}

double Resolution(const std::shared_ptr<IBitmap> &b)
{
    auto r = QueryInterface<jvqImage::IResolution>(b);
    return r ? r->GetXResolution() : -1;
}

} // namespace

TEST(ImageExportRender, CutToTheTargetAspectThenResampledOnlyWhenFinal)
{
    const auto source = Rows(1000, 1000);
    ExportRenderOptions options;
    options.sameSize = false;
    options.width = 300;
    options.height = 200;
    options.dpi = 150;

    // Preview: the centred 1000 x 667 part, rows 167 to 833, not resampled.
    options.final = false;
    const auto preview = RenderForExport(source, nullptr, nullptr, CROPSCALE{}, options);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(QSize(preview->GetWidth(), preview->GetHeight()), QSize(1000, 667));
    EXPECT_EQ(At(preview, 500, 0), At(source, 500, 167));
    EXPECT_EQ(At(preview, 500, 666), At(source, 500, 833));
    EXPECT_NEAR(Resolution(preview), 150, 0.05);

    options.final = true;
    const auto final = RenderForExport(source, nullptr, nullptr, CROPSCALE{}, options);
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(QSize(final->GetWidth(), final->GetHeight()), QSize(300, 200));
    EXPECT_NEAR(At(final, 150, 0).red(), 167 * 255 / 999, 3);
    EXPECT_NEAR(At(final, 150, 199).red(), 833 * 255 / 999, 3);
    EXPECT_NEAR(Resolution(final), 150, 0.05);
    // The caller's picture is left as it was.
    EXPECT_EQ(QSize(source->GetWidth(), source->GetHeight()), QSize(1000, 1000));

    QTemporaryDir dir;
    const QString path = dir.filePath("cut.jpg");
    ASSERT_TRUE(SaveImageFile(final, path, 10, 24));
    EXPECT_EQ(QImageReader(path).size(), QSize(300, 200));
}

TEST(ImageExportRender, SameSizeKeepsThePicturesOwnSize)
{
    const auto source = Rows(640, 480);
    ExportRenderOptions options;
    options.width = 10;
    options.height = 10;
    options.dpi = 96;
    const auto picture = RenderForExport(source, nullptr, nullptr, CROPSCALE{}, options);
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(picture, source);
    EXPECT_EQ(QSize(picture->GetWidth(), picture->GetHeight()), QSize(640, 480));
    EXPECT_NEAR(Resolution(picture), 96, 0.05);
    EXPECT_EQ(imagejob::Pixels(picture), imagejob::Pixels(source));
}

// An image's mask as the job keeps it: black on the left half (the picture shows), white on
// the right (the picture is hidden).
std::shared_ptr<IBitmap> MaskShowingLeft(int w, int h)
{
    return LeftHidden(w, h); // the same pixels, read as a mask
}

TEST(ImageExportRender, MaskedAreasTakeTheTransparencyColour)
{
    const auto blue = Flat(40, 20, QColor(0, 0, 255));
    const auto mask = MaskShowingLeft(40, 20);
    ExportRenderOptions options;
    options.transparencyUse = true;
    options.transparencyColor = jvqImage::RGB(255, 0, 0);
    const auto picture = RenderForExport(blue, mask, nullptr, CROPSCALE{}, options);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(At(picture, 5, 10), QColor(0, 0, 255));
    EXPECT_EQ(At(picture, 35, 10), QColor(255, 0, 0));
    // The source keeps no mask from the drawing.
    EXPECT_EQ(blue->GetMaskBitmap(), nullptr);

    // Without the colour the picture lies on white and keeps the mask as its transparency:
    // shown where the mask is black, hidden where it is white.
    options.transparencyUse = false;
    const auto masked = RenderForExport(blue, mask, nullptr, CROPSCALE{}, options);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(At(masked, 5, 10), QColor(0, 0, 255));
    ASSERT_NE(masked->GetMaskBitmap(), nullptr);
    EXPECT_GT(qGray(masked->GetMaskBitmap()->GetImage().pixel(5, 10)), 225);
    EXPECT_LT(qGray(masked->GetMaskBitmap()->GetImage().pixel(35, 10)), 30);
}

TEST(ImageExportRender, MaskOverBackgroundShowsThePortraitAndTheBackground)
{
    // A red portrait with a green background, masked black on the left, white on the right
    // and grey 128 in a band at the bottom: the portrait, the background, and their blend.
    QImage maskImage(40, 20, QImage::Format_Grayscale8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            maskImage.setPixel(x, y, y >= 16 ? qRgb(128, 128, 128) : x < 20 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    auto mask = jvqImage::CreateBitmap();
    mask->SetImage(maskImage);
    const auto red = Flat(40, 20, QColor(220, 20, 20));
    const auto green = Flat(40, 20, QColor(20, 200, 40));
    ExportRenderOptions options;
    const auto picture = RenderForExport(red, mask, green, CROPSCALE{}, options);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(QSize(picture->GetWidth(), picture->GetHeight()), QSize(40, 20));
    // The picture goes through the sRGB conversion of page images: a step of rounding.
    const auto near = [](QColor a, QColor b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())})
               <= 2;
    };
    EXPECT_TRUE(near(At(picture, 5, 5), QColor(220, 20, 20))) << "the portrait where the mask is black";
    EXPECT_TRUE(near(At(picture, 35, 5), QColor(20, 200, 40))) << "the background where the mask is white";
    EXPECT_TRUE(near(At(picture, 10, 18), QColor((127 * 220 + 128 * 20) / 255, (127 * 20 + 128 * 200) / 255,
                                                 (127 * 20 + 128 * 40) / 255)))
        << "grey blends them: " << At(picture, 10, 18).name().toStdString();
}

TEST(ImageExportRender, BackgroundIsComposedUnderThePicture)
{
    // A keyed picture: its left half is transparent.
    const auto blue = Flat(40, 20, QColor(0, 0, 255));
    blue->SetMask(LeftHidden(40, 20));
    const auto green = Flat(40, 20, QColor(0, 255, 0));
    ExportRenderOptions options;
    const auto picture = RenderForExport(blue, nullptr, green, CROPSCALE{}, options);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(QSize(picture->GetWidth(), picture->GetHeight()), QSize(40, 20));
    const QColor left = At(picture, 5, 10);
    const QColor right = At(picture, 35, 10);
    EXPECT_GT(left.green(), 200) << left.name().toStdString();
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200) << right.name().toStdString();
    EXPECT_LT(right.green(), 60);
}

static std::shared_ptr<IBitmap> Checks(int size)
{
    QImage checks(size, size, QImage::Format_RGB888);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            checks.setPixelColor(x, y, ((x / 4 + y / 4) % 2) ? QColor(200, 200, 200) : QColor(60, 60, 60));
    auto picture = jvqImage::CreateBitmap();
    picture->SetImage(checks);
    return picture;
}

TEST(ImageExportRender, LookUpTableAndSharpeningWorkOnTheCallersValues)
{
    const auto source = Rows(64, 64);
    ExportRenderOptions plain;
    const auto untouched = RenderForExport(source, nullptr, nullptr, CROPSCALE{}, plain);

    ExportRenderOptions looked = plain;
    looked.lutTable = Inverted();
    const auto inverted = RenderForExport(source, nullptr, nullptr, CROPSCALE{}, looked);
    EXPECT_EQ(At(inverted, 3, 10).red(), 255 - At(untouched, 3, 10).red());
    EXPECT_EQ(At(inverted, 3, 10).green(), 255 - 90);

    ExportRenderOptions sharpened = plain;
    sharpened.sharpen = {1, 3, 100};
    EXPECT_NE(imagejob::Pixels(RenderForExport(Checks(32), nullptr, nullptr, CROPSCALE{}, sharpened)),
              imagejob::Pixels(Checks(32)));
}

TEST(ImageExportRender, TheFileIsSharpenedAndThePreviewIsNot)
{
    ExportJob job;
    const QString id = job.Image(job.Subject("P", "Q"), Checks(48));
    CImageExportSettings &settings = CImageExportSettings::Get();
    settings.Type = 75;
    settings.FilenameExt = "png";
    settings.Sharpen = {1, 3, 100};
    ExportDialog d(job);
    d.Start();
    ASSERT_EQ(job.Written(), QStringList{"P, Q.png"});

    ExportRenderOptions plain;
    const auto display = JobImages::Of(*job.doc).GetImageBitmap(id, 4);
    EXPECT_EQ(imagejob::Pixels(d.dlg.PreviewPicture()), imagejob::Pixels(RenderForExport(display, nullptr, nullptr, CROPSCALE{}, plain)));
    ExportRenderOptions sharp = plain;
    sharp.sharpen = settings.Sharpen;
    const QImage file = QImage(job.out.filePath("P, Q.png")).convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(file, imagejob::Pixels(RenderForExport(JobImages::Of(*job.doc).RenderImageBitmap(id), nullptr, nullptr,
                                                     CROPSCALE{}, sharp)));
    EXPECT_NE(file, imagejob::Pixels(JobImages::Of(*job.doc).RenderImageBitmap(id)));
}

TEST(ImageExportRender, SaveOfNoPictureIsAnErrorAndAnUnwritablePathIsFalse)
{
    QTemporaryDir dir;
    EXPECT_THROW(SaveImageFile(nullptr, dir.filePath("x.jpg"), 10, 24), CMyException);
    EXPECT_FALSE(SaveImageFile(Flat(4, 4, Qt::red), dir.filePath("no/such/folder/x.jpg"), 10, 24));
    EXPECT_EQ(RenderForExport(nullptr, nullptr, nullptr, CROPSCALE{}, ExportRenderOptions{}), nullptr);
}
