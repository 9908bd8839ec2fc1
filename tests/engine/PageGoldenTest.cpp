// A letter page made in code with every kind of object the engine draws, rendered at 100
// pixels per inch and compared with a stored picture, plus probes at points whose colours
// are known. Set QV_REGENERATE_GOLDEN=1 to rewrite the stored picture deliberately (never
// in CI): tests/engine/data/page-golden.png.
#include "engine/components/Barcode.h"
#include "engine/components/DesignEffects.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PageRender.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/TextObject.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

using namespace jvqImage;
using namespace components;

namespace {

Frame GoldenInch(double cx, double cy, double w, double h, double r = 0) { return Frame(UNITS_INCH, cx, cy, w, h, r); }

std::shared_ptr<IBitmap> Picture(int w, int h, const std::function<QColor(int, int)> &colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, colour(x, y));
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// The portrait a page asks its host for while it is drawn.
class PortraitSink : public IImageAccessEvents
{
public:
    bool OnAccess(PictureItem *picture) override
    {
        ++access;
        picture->SetBitmap(Picture(30, 40, [](int x, int y) { return y < 20 ? QColor(200, 150, 40) : QColor(40, 90, 200); }));
        return true;
    }
    void OnRelease(PictureItem *picture) override
    {
        ++release;
        picture->SetBitmap(nullptr);
    }
    int access = 0, release = 0;
};

struct GoldenPage
{
    std::shared_ptr<CompositeImage> root = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    std::shared_ptr<PortraitSink> sink = std::make_shared<PortraitSink>();

    GoldenPage()
    {
        root->Add(CreateFill(RGB(255, 255, 255)), "paper", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});

        // A fountain fill band across the top.
        auto band = CreateFill(RGB(255, 220, 0));
        band->SetMode(FILL_FOUNTAIN);
        band->SetColor(1, RGB(255, 80, 0));
        root->Add(band, "band", GoldenInch(4.25, 0.75, 7.5, 1), Placement{});
        auto title = CreateTextObject();
        title->SetText(QStringLiteral("Class of 2026"));
        root->Add(title, "title", GoldenInch(4.25, 0.75, 5, 0.7), Placement{});

        // The main portrait: a hole fed by the host, filling its frame.
        auto fed = std::make_shared<PictureItem>();
        fed->AdviseAccess(sink);
        auto hole = CreateHolder(HolderKind::Hole, TJvqSize(UNITS_INCH, 2, 2.5));
        hole->SetHolderFillMode(FIT_FILL);
        hole->SetContent(fed);
        root->Add(hole, "main", GoldenInch(2, 3.25, 2, 2.5), Placement{});

        // A cropped picture trimmed to 4:5 over a background, with a mask that shows the
        // picture (black) inside a white border, where the background shows instead.
        auto picture = CreatePicture(Picture(80, 60, [](int x, int y) { return QColor(x * 3, 60 + y * 2, 120); }));
        picture->SetCrop(CropSettings{0.1, 0, 1.25});
        picture->SetAspect(4, 5, true);
        picture->SetBackground(Picture(4, 4, [](int, int) { return QColor(230, 230, 255); }));
        QImage maskImage(50, 50, QImage::Format_RGB888);
        maskImage.fill(Qt::white);
        {
            QPainter p(&maskImage);
            p.fillRect(4, 4, 42, 42, Qt::black);
        }
        auto mask = CreateBitmap();
        mask->SetImage(maskImage);
        picture->SetMask(mask);
        root->Add(picture, "bitmap/0", GoldenInch(5.5, 3.25, 2.5, 2.5), Placement{});

        // A barcode under the pictures.
        auto barcode = CreateBarcode(BARCODE_TYPE_CODE128, QStringLiteral("QV-2026-0042"), TJvqSize(UNITS_INCH, 4, 0.75));
        root->Add(barcode, "code", GoldenInch(4.25, 5.25, 4, 0.75), Placement{});

        // A shadowed, outlined square.
        auto square = CreateFill(RGB(0, 150, 80));
        auto shadow = std::make_shared<DropShadowEffect>();
        shadow->distance = 0.25f;
        shadow->size = 0.06f;
        square->AddEffect(shadow);
        auto outline = std::make_shared<OutlineEffect>();
        outline->colour = RGB(255, 0, 160);
        outline->size = 0.04f;
        square->AddEffect(outline);
        root->Add(square, "misc/0", GoldenInch(1.5, 7, 1.5, 1.5), Placement{});

        // The same kind of item in three units, turned a quarter and an eighth of a turn.
        root->Add(CreateFill(RGB(200, 0, 0)), "inch", GoldenInch(4, 7, 1.5, 0.5, 0.25), Placement{});
        root->Add(CreateFill(RGB(0, 0, 200)), "mm", Frame(UNITS_MM, 6 * 25.4, 7 * 25.4, 38.1, 12.7, 0.125),
                  Placement{});
        root->Add(CreateFill(RGB(120, 0, 160)), "twip", Frame(UNITS_TWIP, 7.5 * 1440, 7 * 1440, 720, 720, 0.125),
                  Placement{});

        // A group clipped to its left half, with a glowing circle-less pair of fills.
        auto group = CreateCompositeImage(TJvqSize(UNITS_INCH, 3, 1.5));
        group->SetClip(true, Frame(UNITS_PARENT, 0.25, 0.5, 0.5, 1));
        group->Add(CreateFill(RGB(0, 180, 220)), "left", Frame(UNITS_PARENT, 0.25, 0.5, 0.5, 1), Placement{});
        group->Add(CreateFill(RGB(220, 0, 0)), "right", Frame(UNITS_PARENT, 0.75, 0.5, 0.5, 1), Placement{});
        root->Add(group, "block/0", GoldenInch(4.25, 9.25, 3, 1.5), Placement{});
    }

    QImage Render() const
    {
        TJvqMapping mapping(RECT{0, 0, 850, 1100});
        mapping.SetFrameToRect(GoldenInch(4.25, 5.5, 8.5, 11), RECT{0, 0, 850, 1100});
        return RenderToImage(root, mapping, Frame(), RenderOptions{}, 0).convertToFormat(QImage::Format_ARGB32);
    }
};

QString GoldenPath()
{
    return QDir(qEnvironmentVariable("QV_SOURCE_DIR")).filePath(QStringLiteral("tests/engine/data/page-golden.png"));
}

int ChannelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

TEST(PageGolden, LetterPageMatchesTheStoredPicture)
{
    GoldenPage page;
    const QImage image = page.Render();
    ASSERT_EQ(image.size(), QSize(850, 1100));
    EXPECT_EQ(page.sink->access, 1);
    EXPECT_EQ(page.sink->release, 1);

    if (qEnvironmentVariableIntValue("QV_REGENERATE_GOLDEN") == 1) {
        ASSERT_TRUE(image.save(GoldenPath(), "PNG"));
        GTEST_SKIP() << "golden picture rewritten: " << GoldenPath().toStdString();
    }
    QImage golden(GoldenPath());
    ASSERT_FALSE(golden.isNull()) << "missing " << GoldenPath().toStdString();
    golden = golden.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(golden.size(), image.size());
    // Edges may be smoothed a little differently; everything else matches closely.
    std::int64_t off = 0, far = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int d = ChannelDistance(image.pixel(x, y), golden.pixel(x, y));
            off += d > 8 ? 1 : 0;
            far += d > 64 ? 1 : 0;
        }
    }
    EXPECT_LT(off, image.width() * image.height() / 200) << "pixels differing by more than 8";
    EXPECT_LT(far, image.width() * image.height() / 2000) << "pixels differing by more than 64";
}

TEST(PageGolden, ProbesFindTheColoursOfEachObject)
{
    GoldenPage page;
    const QImage image = page.Render();
    const auto at = [&](double x, double y) { return image.pixel(int(x * 100), int(y * 100)); };
    struct Probe
    {
        const char *what;
        double x, y;
        QRgb colour;
    };
    const Probe probes[] = {
        {"paper", 0.2, 0.2, 0xFFFFFFFF},
        {"fed portrait, upper half", 2.0, 2.5, qRgb(200, 150, 40)},
        {"fed portrait, lower half", 2.0, 4.2, qRgb(40, 90, 200)},
        {"picture background above the trimmed picture", 5.5, 2.2, qRgb(230, 230, 255)},
        {"white mask border shows the background", 4.3, 3.25, qRgb(230, 230, 255)},
        {"square", 1.5, 7, qRgb(0, 150, 80)},
        {"outline left of the square", 0.73, 7, qRgb(255, 0, 160)},
        {"inch item turned a quarter: tall", 4, 7.6, qRgb(200, 0, 0)},
        {"inch item turned a quarter: not wide", 4.6, 7, 0xFFFFFFFF},
        {"mm item turned an eighth", 6, 7, qRgb(0, 0, 200)},
        {"twip item turned an eighth: corner moved in", 7.5, 7.3, qRgb(120, 0, 160)},
        {"twip item: old corner now empty", 7.73, 6.77, 0xFFFFFFFF},
        {"group left half", 3.2, 9.25, qRgb(0, 180, 220)},
        {"group right half clipped away", 5.2, 9.25, 0xFFFFFFFF},
    };
    for (const Probe &probe : probes)
        EXPECT_LE(ChannelDistance(at(probe.x, probe.y), probe.colour), 6)
            << probe.what << ": " << std::hex << at(probe.x, probe.y);
    // The shadow falls below and right of the square, darker than the paper.
    EXPECT_LT(qRed(at(2.35, 7.3)), 200);
    EXPECT_EQ(at(0.7, 6.2), 0xFFFFFFFFu);
    // The band runs from yellow on the left to orange on the right.
    EXPECT_GT(qGreen(at(0.7, 0.75)), qGreen(at(7.8, 0.75)) + 60);
    // The title's glyphs: dark pixels inside the band, none above it.
    int glyphs = 0;
    for (int y = 35; y < 115; ++y)
        for (int x = 175; x < 675; ++x)
            glyphs += qRed(image.pixel(x, y)) < 80 ? 1 : 0;
    EXPECT_GT(glyphs, 1500);
    // Barcode bars: dark and light columns along its middle.
    int dark = 0, light = 0;
    for (int x = 230; x < 620; ++x)
        (qRed(image.pixel(x, 525)) < 64 ? dark : light)++;
    EXPECT_GT(dark, 80);
    EXPECT_GT(light, 80);
}

} // namespace
