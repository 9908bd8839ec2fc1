// Rendering layered page images: placement, rotation, clips, pictures, mirror, region
// and the colour-management hook.
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/MaskHolder.h"
#include "engine/imaging/PageRender.h"
#include "engine/imaging/PictureItem.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace jvqImage;

namespace {

Frame Inch(double cx, double cy, double w, double h, double r = 0) { return Frame(UNITS_INCH, cx, cy, w, h, r); }

// 100 pixels per inch over a letter page.
TJvqMapping LetterAt100()
{
    TJvqMapping mapping(RECT{0, 0, 850, 1100});
    mapping.SetFrameToRect(Inch(4.25, 5.5, 8.5, 11), RECT{0, 0, 850, 1100});
    return mapping;
}

// A picture whose left half is blue and right half green.
std::shared_ptr<IBitmap> TwoTone(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::green);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixelColor(x, y, Qt::blue);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

std::shared_ptr<IBitmap> Solid(QColor color, QImage::Format format = QImage::Format_RGB888)
{
    QImage image(4, 4, format);
    image.fill(color);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

QRgb At(const QImage &image, double xInch, double yInch)
{
    return image.pixel(int(xInch * 100), int(yInch * 100));
}

constexpr QRgb kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

struct Page
{
    std::shared_ptr<CompositeImage> root = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    std::shared_ptr<FillObject> red = CreateFill(RGB(255, 0, 0));
    std::shared_ptr<PictureItem> picture = CreatePicture(TwoTone(40, 20));
    std::shared_ptr<FillObject> turned = CreateFill(RGB(0, 0, 255));
    std::shared_ptr<CompositeImage> group = CreateCompositeImage(TJvqSize(UNITS_MM, 50.8, 25.4));

    Page()
    {
        root->Add(CreateFill(RGB(255, 255, 255)), "board/0", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});
        root->Add(red, "misc/0", Inch(1, 1, 1, 1), Placement{});
        root->Add(picture, "bitmap/0", Inch(4, 2, 2, 2), Placement{});
        root->Add(turned, "misc/1", Frame(UNITS_TWIP, 6 * 1440, 8 * 1440, 2 * 1440, 0.5 * 1440, 0.25), Placement{});
        // A 2 x 1 in group at (2, 8) clipped to its left half, holding a fill over all of it.
        group->SetClip(true, Frame(UNITS_PARENT, 0.25, 0.5, 0.5, 1));
        group->Add(CreateFill(RGB(0, 255, 0)), "inner", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});
        root->Add(group, "block/0", Inch(2, 8, 2, 1), Placement{});
    }
};

TEST(ImagingPageRender, ItemsLandWhereTheirFramesSay)
{
    Page page;
    const QImage image = RenderToImage(page.root, LetterAt100(), Frame(), RenderOptions{}, 0);
    ASSERT_EQ(image.size(), QSize(850, 1100));
    const struct
    {
        double x, y;
        QRgb colour;
    } probes[] = {
        {1, 1, kRed},       {0.4, 0.4, kWhite}, {1.6, 1, kWhite},
        // the 2:1 picture fitted into a 2 x 2 in frame: 2 x 1 in, centred
        {3.5, 2, kBlue},    {4.5, 2, kGreen},   {4, 1.3, kWhite},  {4, 2.7, kWhite},
        // 2 x 0.5 in turned a quarter: now tall and thin
        {6, 8.8, kBlue},    {6, 7.2, kBlue},    {6.6, 8, kWhite},
        // the group's clip keeps only its left half
        {1.5, 8, kGreen},   {2.5, 8, kWhite},
    };
    for (const auto &p : probes) {
        SCOPED_TRACE(QStringLiteral("(%1, %2)").arg(p.x).arg(p.y).toStdString());
        EXPECT_EQ(At(image, p.x, p.y), p.colour);
    }
}

TEST(ImagingPageRender, MirrorAndRegion)
{
    Page page;
    const QImage mirrored = RenderToImage(page.root, LetterAt100(), Frame(), RenderOptions{}, RENDER_MIRROR);
    EXPECT_EQ(At(mirrored, 7.5, 1), kRed);
    EXPECT_EQ(At(mirrored, 1, 1), kWhite);
    // The picture, centred at 4 in, lands centred at 4.5 in and turned round.
    EXPECT_EQ(At(mirrored, 5, 2), kBlue);
    EXPECT_EQ(At(mirrored, 4, 2), kGreen);

    RenderOptions options;
    options.kind = 1;
    options.region = QRegion(0, 0, 300, 1100);
    const QImage bounded = RenderToImage(page.root, LetterAt100(), Frame(), options, 0);
    EXPECT_EQ(At(bounded, 1, 1), kRed);
    EXPECT_EQ(qAlpha(At(bounded, 4.5, 2)), 0);
    // Region kind 0: the region is not used.
    options.kind = 0;
    EXPECT_EQ(At(RenderToImage(page.root, LetterAt100(), Frame(), options, 0), 4.5, 2), kGreen);
}

TEST(ImagingPagePicture, CropAspectAndFitLayout)
{
    auto picture = CreatePicture(TwoTone(200, 100));
    const QRectF frame(0, 0, 100, 100);
    struct Case
    {
        const char *what;
        std::int32_t fit;
        CropSettings crop;
        bool aspect;
        QRectF dest, source;
    };
    const Case cases[] = {
        {"fit", FIT_FIT, {}, false, {0, 25, 100, 50}, {0, 0, 200, 100}},
        {"holder's mode fits", FIT_HOLDER, {}, false, {0, 25, 100, 50}, {0, 0, 200, 100}},
        {"fill", FIT_FILL, {}, false, {-50, 0, 200, 100}, {0, 0, 200, 100}},
        {"stretch", FIT_STRETCH, {}, false, {0, 0, 100, 100}, {0, 0, 200, 100}},
        {"scaled twice", FIT_FIT, {0, 0, 2}, false, {0, 25, 100, 50}, {50, 25, 100, 50}},
        {"moved a quarter right", FIT_FIT, {0.25, 0, 1}, false, {0, 25, 100, 50}, {-50, 0, 200, 100}},
        {"moved and scaled", FIT_FIT, {0.25, 0, 2}, false, {0, 25, 100, 50}, {25, 25, 100, 50}},
        {"square aspect", FIT_FIT, {}, true, {0, 0, 100, 100}, {50, 0, 100, 100}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        picture->SetFitMode(k.fit);
        picture->SetCrop(k.crop);
        picture->SetAspect(1, 1, k.aspect);
        QRectF dest, source;
        ASSERT_TRUE(picture->Layout(frame, &dest, &source));
        EXPECT_EQ(dest, k.dest);
        EXPECT_EQ(source, k.source);
    }
    // An upright aspect is laid across a landscape picture.
    picture->SetCrop(CropSettings{});
    picture->SetAspect(1, 2, true);
    QRectF dest, source;
    ASSERT_TRUE(picture->Layout(frame, &dest, &source));
    EXPECT_EQ(source, QRectF(0, 0, 200, 100));
    picture->SetAspect(3, 1, true);
    ASSERT_TRUE(picture->Layout(frame, &dest, &source));
    EXPECT_NEAR(source.width(), 200, 1e-9);
    EXPECT_NEAR(source.height(), 200.0 / 3, 1e-9);
    EXPECT_NEAR(source.center().y(), 50, 1e-9);

    picture->SetBitmap(nullptr);
    EXPECT_FALSE(picture->Layout(frame, &dest, &source));
    EXPECT_THROW(picture->SetCrop(CropSettings{0, 0, 0}), ComError);
}

// A grey mask bitmap: its left half `left`, its right half `right`.
std::shared_ptr<IBitmap> SplitMask(int left, int right, int w = 4, int h = 4)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? qRgb(left, left, left) : qRgb(right, right, right));
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// (255 - m) x p / 255 + m x a / 255 per channel, rounded.
QRgb Blend(QRgb picture, QRgb behind, int m)
{
    const auto one = [m](int p, int a) { return int(std::lround(((255 - m) * p + m * a) / 255.0)); };
    return qRgb(one(qRed(picture), qRed(behind)), one(qGreen(picture), qGreen(behind)),
                one(qBlue(picture), qBlue(behind)));
}

int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Passes pixels through unchanged: the colour-managed drawing path with no conversion.
class PlainIcm : public IRenderIcmCallback
{
public:
    void PrepareDC(QPainter &, IFrameObject *) override {}
    QImage TransformPixels(const QImage &pixels, IFrameObject *) override { return pixels; }
};

TEST(ImagingPagePicture, BackgroundUnderTheMaskDecidingWhereThePictureShows)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    auto picture = CreatePicture(TwoTone(40, 20));
    picture->SetCrop(CropSettings{0.25, 0, 1}); // moved right: the frame's left quarter uncovered
    picture->SetFitMode(FIT_STRETCH);
    page->Add(picture, "p", Inch(2, 2, 2, 2), Placement{});
    QImage bare = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    EXPECT_EQ(qAlpha(At(bare, 1.2, 2)), 0);
    EXPECT_EQ(At(bare, 1.8, 2), kBlue);
    EXPECT_EQ(At(bare, 2.8, 2), kGreen);

    // The mask is white over the top half (the background shows) and black below (the
    // picture shows); it decides visibility and is never drawn itself.
    picture->SetBackground(Solid(Qt::yellow));
    QImage maskImage(4, 4, QImage::Format_RGB888);
    maskImage.fill(Qt::black);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            maskImage.setPixelColor(x, y, Qt::white);
    auto mask = CreateBitmap();
    mask->SetImage(maskImage);
    picture->SetMask(mask);
    PlainIcm plain;
    for (IRenderIcmCallback *icm : {static_cast<IRenderIcmCallback *>(nullptr), static_cast<IRenderIcmCallback *>(&plain)}) {
        SCOPED_TRACE(icm ? "through the colour hook" : "plain");
        const QImage dressed = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0, icm);
        EXPECT_EQ(At(dressed, 1.2, 2.5), 0xFFFFFF00u); // background where the picture does not reach
        EXPECT_EQ(At(dressed, 1.8, 2.5), kBlue);       // black mask: the picture
        EXPECT_EQ(At(dressed, 2.8, 2.5), kGreen);
        EXPECT_EQ(At(dressed, 1.8, 1.5), 0xFFFFFF00u); // white mask: the background, not the mask
        EXPECT_EQ(At(dressed, 2.8, 1.5), 0xFFFFFF00u);
        EXPECT_EQ(qAlpha(At(dressed, 3.2, 2)), 0); // nothing outside the frame
    }
}

TEST(ImagingPagePicture, MaskShowsWhatWasDrawnBeforeAndGreyBlendsExactly)
{
    // A red picture over a blue fill, masked black on the left, white on the right: red on
    // the left, blue on the right, no mask pixel anywhere. Then grey 128 on the right: the
    // blend of red and blue by the mask's share.
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    page->Add(CreateFill(RGB(20, 60, 230)), "behind", Inch(4, 4, 4, 4), Placement{});
    auto picture = CreatePicture(Solid(QColor(230, 40, 10)));
    picture->SetFitMode(FIT_STRETCH);
    picture->SetMask(SplitMask(0, 255));
    page->Add(picture, "p", Inch(4, 4, 2, 2), Placement{});
    const QImage split = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    EXPECT_EQ(At(split, 3.5, 4), qRgb(230, 40, 10));
    EXPECT_EQ(At(split, 4.5, 4), qRgb(20, 60, 230));

    for (const int grey : {128, 64, 200}) {
        SCOPED_TRACE(grey);
        picture->SetMask(SplitMask(0, grey));
        const QImage blended = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
        EXPECT_EQ(At(blended, 3.5, 4), qRgb(230, 40, 10));
        // Rounding of the premultiplied layer may differ from the exact blend by one step.
        EXPECT_LE(Distance(At(blended, 4.5, 4), Blend(qRgb(230, 40, 10), qRgb(20, 60, 230), grey)), 1)
            << std::hex << At(blended, 4.5, 4);
    }

    // Over nothing, a white mask leaves the page transparent and grey leaves the share.
    picture->SetMask(SplitMask(255, 128));
    page->RemoveAt(0);
    const QImage alone = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    EXPECT_EQ(qAlpha(At(alone, 3.5, 4)), 0);
    EXPECT_NEAR(qAlpha(At(alone, 4.5, 4)), 127, 1);
}

TEST(ImagingPageMask, GroupHolderAndVectorMasksApplyToEverythingInThem)
{
    // A group of two fills (red left, green right) over a white paper, masked black on its
    // left half and white on its right: the fills show on the left, the paper on the right.
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    page->Add(CreateFill(RGB(255, 255, 255)), "paper", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});
    auto group = CreateCompositeImage(TJvqSize(UNITS_INCH, 2, 2));
    group->Add(CreateFill(RGB(255, 0, 0)), "left", Frame(UNITS_PARENT, 0.25, 0.5, 0.5, 1), Placement{});
    group->Add(CreateFill(RGB(0, 255, 0)), "right", Frame(UNITS_PARENT, 0.75, 0.5, 0.5, 1), Placement{});
    page->Add(group, "block/0", Inch(2, 2, 2, 2), Placement{});
    EXPECT_EQ(MaskOf(group), nullptr);
    const QImage bare = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    EXPECT_EQ(At(bare, 2.5, 2), kGreen);

    // Top-left to bottom-right: the mask's left half covers the red fill.
    group->SetMask(SplitMask(0, 255));
    EXPECT_TRUE(MaskOf(group));
    const QImage masked = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    EXPECT_EQ(At(masked, 1.5, 2), kRed);
    EXPECT_EQ(At(masked, 2.5, 2), kWhite);
    EXPECT_EQ(At(masked, 4, 2), kWhite);

    // Turned a half: the mask turns with the group's frame, so its white half now lies over
    // the left of the page, and so does the green fill.
    page->SetItemFrame(1, Inch(2, 2, 2, 2, 0.5));
    const QImage turned = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    EXPECT_EQ(At(turned, 1.5, 2), kWhite);
    EXPECT_EQ(At(turned, 2.5, 2), kRed);

    // A duplicate keeps its own copy of the mask.
    const auto copy = std::dynamic_pointer_cast<IMaskHolder>(group->Duplicate());
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->GetMask());
    EXPECT_NE(copy->GetMask(), group->GetMask());
    EXPECT_EQ(copy->GetMask()->GetImage(), group->GetMask()->GetImage());
}

TEST(ImagingPageRender, RendersAreHeldToThePixelLimit)
{
    // 30,000 x 30,001 would be 3.6 GB: refused before anything is allocated.
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 1, 1));
    TJvqMapping huge(RECT{0, 0, 30000, 30001});
    try {
        RenderToImage(page, huge, Frame(), RenderOptions{}, 0);
        FAIL() << "a render beyond the pixel limit was made";
    } catch (const ComError &e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
    // Long and thin within the limit is still drawn.
    TJvqMapping strip(RECT{0, 0, 40000, 2});
    EXPECT_EQ(RenderToImage(page, strip, Frame(), RenderOptions{}, 0).size(), QSize(40000, 2));
    TJvqMapping empty(RECT{0, 0, 0, 10});
    EXPECT_THROW(RenderToImage(page, empty, Frame(), RenderOptions{}, 0), ComError);
}

// Counts the hook's calls and inverts the pixels of objects marked -2.
class InvertingIcm : public IRenderIcmCallback
{
public:
    std::vector<IFrameObject *> prepared;
    void PrepareDC(QPainter &, IFrameObject *object) override { prepared.push_back(object); }
    QImage TransformPixels(const QImage &pixels, IFrameObject *object) override
    {
        const Variant mark = object->GetProperty("_Tamon_IcmTransform");
        if (mark.Type() != VT_I4 || mark.lVal() != -2)
            return pixels;
        QImage inverted = pixels.convertToFormat(QImage::Format_ARGB32);
        inverted.invertPixels(QImage::InvertRgb);
        return inverted;
    }
};

TEST(ImagingPageRender, ColourHookPreparesEachObjectOnceAndConvertsMarkedPictures)
{
    Page page;
    auto marked = CreatePicture(TwoTone(40, 20));
    marked->SetProperty("_Tamon_IcmTransform", Variant(std::int32_t(-2)));
    page.root->Add(marked, "bitmap/1", Inch(4, 5, 2, 2), Placement{});
    InvertingIcm icm;
    const QImage plain = RenderToImage(page.root, LetterAt100(), Frame(), RenderOptions{}, 0);
    const QImage managed = RenderToImage(page.root, LetterAt100(), Frame(), RenderOptions{}, 0, &icm);

    // board, red, picture, turned, the group's fill, marked: containers draw nothing.
    ASSERT_EQ(icm.prepared.size(), 6u);
    EXPECT_EQ(icm.prepared[1], static_cast<IFrameObject *>(page.red.get()));
    EXPECT_EQ(icm.prepared[5], static_cast<IFrameObject *>(marked.get()));

    EXPECT_EQ(At(managed, 3.5, 5), 0xFFFFFF00u); // blue inverted
    EXPECT_EQ(At(managed, 4.5, 5), 0xFFFF00FFu); // green inverted
    for (const auto &[x, y] : {std::pair{1.0, 1.0}, {3.5, 2.0}, {4.5, 2.0}, {6.0, 8.8}, {1.5, 8.0}})
        EXPECT_EQ(At(managed, x, y), At(plain, x, y));
}

} // namespace

namespace {

// A host that feeds on-demand pictures and records what it was asked.
class HostSink : public IImageAccessEvents
{
public:
    enum Answer { Grant, Refuse, Throw };
    Answer answer = Grant;
    QColor colour = Qt::blue;
    std::vector<std::pair<char, PictureItem *>> log;
    bool OnAccess(PictureItem *picture) override
    {
        log.emplace_back('a', picture);
        if (answer == Throw)
            throw ComError(E_FAIL);
        if (answer == Refuse)
            return false;
        picture->SetBitmap(Solid(colour));
        return true;
    }
    void OnRelease(PictureItem *picture) override
    {
        log.emplace_back('r', picture);
        picture->SetBitmap(nullptr);
    }
};

TEST(ImagingPageAccess, OnDemandPicturesAreFedThenReleasedOnceEach)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    std::vector<std::shared_ptr<PictureItem>> holders;
    std::vector<std::shared_ptr<HostSink>> sinks;
    std::vector<std::uint32_t> cookies;
    for (int i = 0; i < 3; ++i) {
        holders.push_back(CreatePicture(nullptr));
        holders.back()->SetFitMode(FIT_STRETCH);
        sinks.push_back(std::make_shared<HostSink>());
        cookies.push_back(holders.back()->AdviseAccess(sinks.back()));
        page->Add(holders.back(), QStringLiteral("bitmap/%1").arg(i), Inch(1 + 2 * i, 1, 1, 1), Placement{});
    }
    // The first on-demand picture fills two items: it is still asked once.
    page->Add(holders[0], "bitmap/again", Inch(1, 3, 1, 1), Placement{});

    const QImage image = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::pair<char, PictureItem *>> expected = {{'a', holders[i].get()}, {'r', holders[i].get()}};
        EXPECT_EQ(sinks[i]->log, expected);
        EXPECT_EQ(At(image, 1 + 2 * i, 1), kBlue);
        EXPECT_FALSE(holders[i]->GetBitmap()); // released pixels are gone again
    }
    EXPECT_EQ(At(image, 1, 3), kBlue);

    // A refusing and a throwing host each leave their picture empty; the rest is drawn.
    sinks[0]->answer = HostSink::Refuse;
    sinks[1]->answer = HostSink::Throw;
    for (auto &sink : sinks)
        sink->log.clear();
    const QImage partial = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    EXPECT_EQ(qAlpha(At(partial, 1, 1)), 0);
    EXPECT_EQ(qAlpha(At(partial, 3, 1)), 0);
    EXPECT_EQ(At(partial, 5, 1), kBlue);
    EXPECT_EQ(sinks[0]->log.size(), 1u); // asked, never released
    EXPECT_EQ(sinks[2]->log.size(), 2u);

    // Unadvised, a picture hears nothing more.
    holders[2]->UnadviseAccess(cookies[2]);
    sinks[2]->log.clear();
    RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
    EXPECT_TRUE(sinks[2]->log.empty());
    EXPECT_THROW(holders[2]->UnadviseAccess(cookies[2]), ComError);
}

} // namespace

namespace {

TEST(ImagingPageRender, FountainRunsAlongItsAngleAndOpacityBlends)
{
    struct Case
    {
        double angle;
        double fromX, fromY, toX, toY; // inches: near the first colour, near the second
    };
    const Case cases[] = {{0, 1.05, 2, 2.95, 2}, {0.25, 2, 1.05, 2, 2.95}, {0.5, 2.95, 2, 1.05, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.angle);
        auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
        auto fountain = CreateFill(RGB(255, 0, 0));
        fountain->SetMode(FILL_FOUNTAIN);
        fountain->SetColor(1, RGB(0, 0, 255));
        fountain->SetAngle(k.angle);
        page->Add(fountain, "f", Inch(2, 2, 2, 2), Placement{});
        const QImage image = RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0);
        const QColor near1 = QColor::fromRgb(At(image, k.fromX, k.fromY));
        const QColor near2 = QColor::fromRgb(At(image, k.toX, k.toY));
        EXPECT_GT(near1.red(), 240);
        EXPECT_LT(near1.blue(), 15);
        EXPECT_GT(near2.blue(), 240);
        EXPECT_LT(near2.red(), 15);
    }

    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    page->Add(CreateFill(RGB(255, 255, 255)), "board", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});
    auto half = CreateFill(RGB(0, 0, 0));
    half->SetOpacity(0.5);
    page->Add(half, "half", Inch(2, 2, 2, 2), Placement{});
    const QColor grey = QColor::fromRgb(At(RenderToImage(page, LetterAt100(), Frame(), RenderOptions{}, 0), 2, 2));
    EXPECT_NEAR(grey.red(), 127, 2);
    EXPECT_THROW(half->SetOpacity(1.5), ComError);
}

} // namespace
