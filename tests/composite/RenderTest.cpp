// Crop records applied to bitmaps, picture objects made from job images, and page objects
// rendered into new bitmaps.
#include "composite/Render.h"

#include "color/ColorManagementSettings.h"
#include "color/IcmRender.h"
#include "images/ImagesList.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PictureItem.h"
#include "platform/ui/DialogSeam.h"
#include "tests/support/ImagingFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace jvqImage;
using imaging_fixtures::Gradient;

namespace {

std::shared_ptr<IBitmap> BitmapOf(const QImage &image)
{
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

QImage Rgb(const std::shared_ptr<IBitmap> &bitmap)
{
    return bitmap->GetImage().convertToFormat(QImage::Format_RGB888);
}

CROPSCALE Crop(double x, double y, double scale, bool trim = false, int aw = 1, int ah = 1)
{
    CROPSCALE c;
    c.x = x;
    c.y = y;
    c.scale = scale;
    c.trimToAspect = trim ? 1 : 0;
    c.aspectWidth = aw;
    c.aspectHeight = ah;
    return c;
}

// The source's pixels at window, white where the window lies outside it.
QImage Window(const QImage &source, const QRect &window)
{
    QImage out(window.size(), QImage::Format_RGB888);
    out.fill(Qt::white);
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            if (source.rect().contains(window.x() + x, window.y() + y))
                out.setPixel(x, y, source.pixel(window.x() + x, window.y() + y));
    return out;
}

// A page of the given size holding one fill.
std::shared_ptr<CompositeImage> PageWithFill(const TJvqSize &size, COLORREF colour, const Frame &frame)
{
    auto page = CreateCompositeImage(size);
    page->Add(CreateFill(colour), "misc/0", frame, Placement{});
    return page;
}

const Frame kWhole(UNITS_PARENT, 0.5, 0.5, 1, 1);

// Pixel-exact rendering: colour management would turn sRGB into sRGB through lcms, which
// may move a value by one.
class CompositeRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = ColorManagementSettings::Instance().enabled;
        ColorManagementSettings::Instance().enabled = false;
    }
    void TearDown() override { ColorManagementSettings::Instance().enabled = saved; }
    bool saved = false;
};

} // namespace

TEST(CompositeApplyCropScale, IdentityGivesTheSameBitmap)
{
    auto bitmap = BitmapOf(Gradient(8, 6));
    EXPECT_EQ(ApplyCropScale(bitmap, CROPSCALE{}), bitmap);
    // The trim flag alone is no identity: it cuts.
    EXPECT_NE(ApplyCropScale(bitmap, Crop(0, 0, 1, true)), bitmap);
}

TEST(CompositeApplyCropScale, WindowsOfTheSource)
{
    const QImage source = Gradient(40, 20);
    const struct
    {
        const char *what;
        CROPSCALE crop;
        QRect window; // in source pixels
    } cases[] = {
        {"scale 2 gives the centre half", Crop(0, 0, 2.0), QRect(10, 5, 20, 10)},
        {"scale 4 the centre quarter", Crop(0, 0, 4.0), QRect(15, 7, 10, 5)},
        {"scale 0.5 shows the source inside a white border", Crop(0, 0, 0.5), QRect(-20, -10, 80, 40)},
        {"moved a quarter right: white on the left", Crop(0.25, 0, 1.0), QRect(-10, 0, 40, 20)},
        {"moved up a half: white at the bottom", Crop(0, -0.5, 1.0), QRect(0, 10, 40, 20)},
        {"moved and scaled", Crop(0.25, 0, 2.0), QRect(5, 5, 20, 10)},
        {"trim of a landscape picture to 1:1", Crop(0, 0, 1.0, true, 1, 1), QRect(10, 0, 20, 20)},
        {"trim turns 4:5 to lie like the picture", Crop(0, 0, 1.0, true, 4, 5), QRect(8, 0, 25, 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto bitmap = BitmapOf(source);
        const auto out = ApplyCropScale(bitmap, c.crop);
        ASSERT_TRUE(out);
        EXPECT_EQ(Rgb(out), Window(source, c.window));
        // The source bitmap is not touched.
        EXPECT_EQ(Rgb(bitmap), source);
    }
}

TEST(CompositeApplyCropScale, PortraitTrimAndNothingToShow)
{
    // A portrait picture takes the smaller aspect number across.
    const QImage portrait = Gradient(20, 40);
    const auto trimmed = ApplyCropScale(BitmapOf(portrait), Crop(0, 0, 1.0, true, 5, 4));
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(Rgb(trimmed), Window(portrait, QRect(0, 8, 20, 25)));

    const double nan = std::nan("");
    for (const CROPSCALE &crop : {Crop(0, 0, 0.0), Crop(0, 0, -1.0), Crop(0, 0, nan), Crop(nan, 0, 1.0)})
        EXPECT_FALSE(ApplyCropScale(BitmapOf(portrait), crop)) << crop.x << " " << crop.scale;
    EXPECT_FALSE(ApplyCropScale(CreateBitmap(), Crop(0, 0, 2.0)));
    EXPECT_FALSE(ApplyCropScale(nullptr, Crop(0, 0, 2.0)));
}

TEST(CompositeCreateImageFrame, CarriesCropAspectMaskAndBackground)
{
    auto landscape = BitmapOf(Gradient(40, 20));
    auto mask = BitmapOf(Gradient(4, 4));
    auto background = BitmapOf(Gradient(6, 6));
    const auto object = CreateImageFrame(landscape, mask, background, Crop(0.1, -0.2, 2.0, true, 4, 5));
    const auto picture = QueryInterface<PictureItem>(object);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetBitmap(), landscape);
    EXPECT_EQ(picture->GetMask(), mask);
    EXPECT_EQ(picture->GetBackground(), background);
    const CropSettings crop = picture->GetCrop();
    EXPECT_DOUBLE_EQ(crop.cx, 0.1);
    EXPECT_DOUBLE_EQ(crop.cy, -0.2);
    EXPECT_DOUBLE_EQ(crop.scale, 2.0);
    double aw = 0, ah = 0;
    EXPECT_TRUE(picture->GetAspect(&aw, &ah));
    EXPECT_EQ(aw, 5);
    EXPECT_EQ(ah, 4);
    // Its size is the part shown: half of 40 x 20, trimmed to 5:4.
    const TJvqSize size = object->GetSize();
    EXPECT_EQ(size.units, UNITS_DEVICE);
    EXPECT_DOUBLE_EQ(size.width, 12.5);
    EXPECT_DOUBLE_EQ(size.height, 10);

    const auto portrait = QueryInterface<PictureItem>(
        CreateImageFrame(BitmapOf(Gradient(20, 40)), nullptr, nullptr, Crop(0, 0, 1, true, 4, 5)));
    EXPECT_TRUE(portrait->GetAspect(&aw, &ah));
    EXPECT_EQ(aw, 4);
    EXPECT_EQ(ah, 5);
    EXPECT_FALSE(portrait->GetMask());
    EXPECT_FALSE(portrait->GetBackground());

    // Without the trim flag no aspect is set; without a bitmap trimming has nothing to lie like.
    EXPECT_FALSE(QueryInterface<PictureItem>(CreateImageFrame(landscape, nullptr, nullptr, Crop(0, 0, 1, false, 4, 5)))
                     ->GetAspect(&aw, &ah));
    EXPECT_FALSE(QueryInterface<PictureItem>(CreateImageFrame(nullptr, nullptr, nullptr, Crop(0, 0, 1, true, 4, 5)))
                     ->GetAspect(&aw, &ah));
    // A crop the picture refuses is raised.
    EXPECT_THROW(CreateImageFrame(landscape, nullptr, nullptr, Crop(0, 0, 0)), ComError);
}

TEST_F(CompositeRender, ImageFrameRendersAsTheCroppedPicture)
{
    const QImage source = Gradient(40, 20);
    const auto object = CreateImageFrame(BitmapOf(source), nullptr, nullptr, Crop(0, 0, 2.0));
    const auto out = RenderPageToImage(object, 20, 10);
    ASSERT_TRUE(out);
    EXPECT_EQ(Rgb(out), Window(source, QRect(10, 5, 20, 10)));
    // The same as cutting the bitmap.
    EXPECT_EQ(Rgb(out), Rgb(ApplyCropScale(BitmapOf(source), Crop(0, 0, 2.0))));
}

TEST_F(CompositeRender, BackgroundShowsWhereThePictureIsTransparent)
{
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 255, 255));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 0, 0));
    QImage red(4, 4, QImage::Format_RGB888);
    red.fill(Qt::red);
    const auto object = CreateImageFrame(BitmapOf(picture), nullptr, BitmapOf(red), CROPSCALE{});
    const QImage out = Rgb(RenderPageToImage(object, 200, 200));
    ASSERT_EQ(out.size(), QSize(200, 100));
    EXPECT_EQ(out.pixel(50, 50), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(150, 50), qRgb(0, 0, 255));
}

TEST_F(CompositeRender, BitmapSizeFollowsTheObjectsWholeNumberAspect)
{
    const struct
    {
        TJvqSize size;
        int maxW, maxH;
        QSize expected;
    } cases[] = {
        {TJvqSize(UNITS_INCH, 10, 5), 1000, 1000, QSize(1000, 500)},
        {TJvqSize(UNITS_MM, 10, 5), 1000, 1000, QSize(1000, 500)},
        {TJvqSize(UNITS_DEVICE, 10.9, 5.2), 1000, 1000, QSize(1000, 500)},
        {TJvqSize(UNITS_INCH, 3, 4), 300, 300, QSize(225, 300)},
        {TJvqSize(UNITS_INCH, 0.5, 0.5), 1000, 1000, QSize(1000, 1000)},
        {TJvqSize(UNITS_INCH, 0.5, 3), 1000, 1000, QSize(1000, 1000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.units << " " << c.size.width << " x " << c.size.height);
        const auto out = RenderPageToImage(PageWithFill(c.size, RGB(255, 0, 0), kWhole), c.maxW, c.maxH);
        ASSERT_TRUE(out);
        const QImage image = Rgb(out);
        EXPECT_EQ(image.size(), c.expected);
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(255, 0, 0));
    }
}

TEST_F(CompositeRender, WhiteWhereTheObjectDrawsNothing)
{
    const auto page = PageWithFill(TJvqSize(UNITS_INCH, 10, 5), RGB(0, 128, 0), Frame(UNITS_PARENT, 0.25, 0.5, 0.5, 1));
    const QImage image = Rgb(RenderPageToImage(page, 100, 100));
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(image.pixel(20, 25), qRgb(0, 128, 0));
    EXPECT_EQ(image.pixel(80, 25), qRgb(255, 255, 255));
    // A 0.5 x 0.5 object gets the whole bitmap it is given and is drawn at its own aspect,
    // centred, with white beside it.
    const auto small = PageWithFill(TJvqSize(UNITS_INCH, 0.5, 0.5), RGB(0, 0, 255), kWhole);
    const QImage full = Rgb(RenderPageToImage(small, 40, 30));
    ASSERT_EQ(full.size(), QSize(40, 30));
    EXPECT_EQ(full.pixel(20, 15), qRgb(0, 0, 255));
    EXPECT_EQ(full.pixel(2, 15), qRgb(255, 255, 255));
}

TEST_F(CompositeRender, NoBitmapAndDrawingFailures)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 10, 5));
    EXPECT_FALSE(RenderPageToImage(nullptr, 100, 100));
    EXPECT_FALSE(RenderPageToImage(page, 0, 100));
    EXPECT_FALSE(RenderPageToImage(page, 100, -5));

    // An item in device units inside an inch page cannot be placed: the error is shown and
    // the white bitmap still comes back.
    const auto abstract = PageWithFill(TJvqSize(UNITS_INCH, 10, 5), RGB(255, 0, 0), Frame(UNITS_DEVICE, 1, 1, 1, 1));
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    const auto out = RenderPageToImage(abstract, 100, 100);
    ASSERT_TRUE(out);
    EXPECT_EQ(Rgb(out).size(), QSize(100, 50));
    EXPECT_EQ(Rgb(out).pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
}

TEST_F(CompositeRender, ColourManagedRenderGoesThroughTheSrgbRenderer)
{
    ColorManagementSettings::Instance().enabled = true;
    const QImage source = Gradient(40, 20);
    const auto frame = CreateImageFrame(BitmapOf(source), nullptr, nullptr, CROPSCALE{});
    const QImage out = Rgb(RenderPageToImage(frame, 40, 20));
    ASSERT_EQ(out.size(), source.size());
    // The colour library's own sRGB drawing of the same bitmap.
    QImage reference(40, 20, QImage::Format_RGB888);
    reference.fill(Qt::white);
    {
        QPainter painter(&reference);
        IcmTarget target(&painter);
        IcmsRGB srgb(target);
        ASSERT_EQ(srgb.DrawImage(0, BitmapOf(source), QRectF(0, 0, 40, 20), QRectF(0, 0, 40, 20), 0xCC0020), S_OK);
    }
    int worst = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const QRgb a = out.pixel(x, y), b = reference.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 1);
}

// What a JPEG may be divided by as it is decoded for a print cell: as far as the crop's window
// keeps the cell's pixels across and down, whichever way the picture is turned afterwards, and
// only by what divides both sides exactly.
TEST(CompositePrintDecodeReduction, KeepsTheCellsPixelsAndThePicturesProportions)
{
    struct Case
    {
        QSize picture;
        CROPSCALE crop;
        QSizeF cell;
        int expected;
    };
    const Case cases[] = {
        {{4000, 3000}, Crop(0, 0, 1), {150, 150}, 8},   // 500 x 375 still covers the cell
        {{4000, 3000}, Crop(0, 0, 1), {400, 400}, 4},   // 375 would not
        {{4000, 3000}, Crop(0, 0, 1), {376, 200}, 4},   // a fraction of a pixel short at 8
        {{4000, 3000}, Crop(0, 0, 1), {375, 200}, 8},   // exactly enough
        {{4000, 3000}, Crop(0, 0, 1), {450, 150}, 4},   // turned upright, 375 across is short
        {{4000, 3000}, Crop(0, 0, 1), {2000, 2000}, 1}, // 1500 down is short
        {{4000, 3000}, Crop(0.2, -0.1, 4), {150, 150}, 4}, // the crop shows 1000 x 750
        {{4000, 3004}, Crop(0, 0, 1), {10, 10}, 4},     // 3004 / 8 is no whole number
        {{4001, 3000}, Crop(0, 0, 1), {10, 10}, 1},
        {{4000, 3000}, Crop(0, 0, 1), {0, 0}, 1},        // no cell: whole
        {{0, 0}, Crop(0, 0, 1), {150, 150}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrintDecodeReduction(c.picture, c.crop, c.cell), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " scale " << c.crop.scale << " cell "
            << c.cell.width() << "x" << c.cell.height();
}
