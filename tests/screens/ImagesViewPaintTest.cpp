// Cells painted into images and probed pixel by pixel.
#include "ImagesViewFixture.h"

#include "common/AspectRatios.h"
#include "common/BlendTable.h"
#include "images/BitmapCache.h"
#include "images/CellPictures.h"
#include "images/ImagesList.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "platform/com/ComError.h"
#include "shell/ShellEvents.h"
#include "support/ImagingFixtures.h"
#include "support/Deadline.h"

#include <QPainter>
#include <QWheelEvent>

#include <functional>

using namespace imagesview;

namespace {

const QColor kMarker(255, 0, 255);
const QRect kCell(0, 0, 200, 260);

QImage Blank()
{
    QImage image(kCell.size(), QImage::Format_RGB32);
    image.fill(kMarker);
    return image;
}

// The bounding box of what painting changed.
QRect Painted(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != kMarker)
                box |= QRect(x, y, 1, 1);
    return box;
}

bool Near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A picture whose left tenth is green, the rest red.
std::shared_ptr<jvqImage::IBitmap> Striped(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::red);
    QPainter(&image).fillRect(QRect(0, 0, w / 10, h), Qt::green);
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

} // namespace

struct ImagesPaintTest : ImagesViewTest {
    void SetGuides(std::initializer_list<std::pair<int, int>> ratios, bool on = true)
    {
        CAspectRatios &aspect = job.doc->GetAspectRatios();
        aspect.guides.GetForWrite().clear();
        for (auto [w, h] : ratios) {
            CAspectRatios::GUIDE guide(QStringLiteral("g"), w, h, 0x00FFFF);
            guide.on = on;
            aspect.guides.GetForWrite().push_back(guide);
        }
    }
    QImage Paint(const QString &id, bool deferred = false)
    {
        QImage image = Blank();
        QPainter p(&image);
        lastDrawn = view->DrawCell(&p, kCell, id, deferred);
        return image;
    }
    bool lastDrawn = false;
};

TEST_F(ImagesPaintTest, NoToolTrimsToTheMostElongatedGuide)
{
    const QString portrait = AddImage(Solid(150, 200, Qt::red));
    const QString landscape = AddImage(Solid(200, 150, Qt::red));
    SetGuides({{4, 5}, {5, 7}, {2, 3}});
    const QRect area = CImagesView::GetCellImageRect(kCell);
    EXPECT_EQ(area, QRect(7, 7, 186, 229));

    const QRect tall = Painted(Paint(portrait));
    EXPECT_NEAR(double(tall.width()) / tall.height(), 2.0 / 3.0, 0.01);
    const QRect wide = Painted(Paint(landscape));
    EXPECT_NEAR(double(wide.width()) / wide.height(), 3.0 / 2.0, 0.01);

    SetGuides({{4, 5}, {5, 7}, {2, 3}}, false);
    const QRect whole = Painted(Paint(portrait));
    EXPECT_NEAR(double(whole.width()) / whole.height(), 3.0 / 4.0, 0.01);

    // The sunken frame: dark top and left, white bottom and right.
    const QImage image = Paint(portrait);
    EXPECT_EQ(image.pixelColor(whole.left() + 5, whole.top()), QColor(64, 64, 64));
    EXPECT_EQ(image.pixelColor(whole.left(), whole.top() + 5), QColor(64, 64, 64));
    EXPECT_EQ(image.pixelColor(whole.right() - 5, whole.bottom()), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(whole.right(), whole.bottom() - 5), QColor(Qt::white));
    EXPECT_TRUE(Near(image.pixelColor(whole.center()), Qt::red));
}

TEST_F(ImagesPaintTest, CropScaleAndOffsetMoveThePicture)
{
    const QString id = AddImage(Striped(150, 200));
    SetGuides({});
    const QRect S = Painted(Paint(id));
    const int y = S.center().y();
    EXPECT_TRUE(Near(Paint(id).pixelColor(S.left() + 2, y), Qt::green));

    CROPSCALE crop = JobImageAdjustments::Of(*job.doc).GetImageCropScale(id);
    crop.scale = 1.25; // the green tenth grows out of the left edge
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    EXPECT_TRUE(Near(Paint(id).pixelColor(S.left() + 2, y), Qt::red));

    crop.scale = 1.0;
    crop.x = 0.1; // a tenth to the right: hatch, then the green stripe
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    const QImage shifted = Paint(id);
    const int tenth = S.width() / 10;
    EXPECT_FALSE(Near(shifted.pixelColor(S.left() + tenth / 2, y), Qt::green));
    EXPECT_FALSE(Near(shifted.pixelColor(S.left() + tenth / 2, y), Qt::red));
    EXPECT_TRUE(Near(shifted.pixelColor(S.left() + tenth + 3, y), Qt::green));

    crop.x = 0;
    crop.scale = 0.8; // the hatch shows at the edges
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    const QImage small = Paint(id);
    bool hatch = false;
    for (int x = S.left() + 1; x < S.left() + 8; ++x)
        hatch |= small.pixelColor(x, y) == QColor(192, 192, 192);
    EXPECT_TRUE(hatch);
    EXPECT_TRUE(Near(small.pixelColor(S.center()), Qt::red));
}

TEST_F(ImagesPaintTest, MaskShowsPictureHatchAndExactBlend)
{
    const QString id = AddImage(Solid(150, 200, Qt::red));
    SetGuides({});
    QImage maskPixels(150, 200, QImage::Format_RGB888);
    maskPixels.fill(Qt::white);
    QPainter(&maskPixels).fillRect(QRect(50, 60, 50, 80), Qt::black);
    auto mask = jvqImage::CreateBitmap();
    mask->SetImage(maskPixels);
    JobBackgrounds::Of(*job.doc).SetImageMaskName(id,
                                                  JobBackgrounds::Of(*job.doc).AddMask(mask, QStringLiteral("m.png")));
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(id, true);
    const QRect S = Painted(Paint(id));
    const QImage image = Paint(id);
    EXPECT_TRUE(Near(image.pixelColor(S.center()), Qt::red));
    const QColor corner = image.pixelColor(S.left() + 3, S.top() + 3);
    EXPECT_TRUE(corner == QColor(Qt::white) || corner == QColor(192, 192, 192)) << corner.name().toStdString();

    QImage grey(150, 200, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    auto greyMask = jvqImage::CreateBitmap();
    greyMask->SetImage(grey);
    JobBackgrounds::Of(*job.doc).SetImageMaskName(
        id, JobBackgrounds::Of(*job.doc).AddMask(greyMask, QStringLiteral("g.png")));
    const QImage blended = Paint(id);
    const BLENDTABLE table;
    const QColor p = blended.pixelColor(S.center());
    // Picture red over a hatch byte a of 255 or 192: each channel is T[127][p] + T[128][a].
    bool exact = false;
    for (int a : {255, 192})
        exact |= p.red() == table.Get(127, 255) + table.Get(128, a) && p.green() == table.Get(128, a) &&
                 p.blue() == table.Get(128, a);
    EXPECT_TRUE(exact) << p.name().toStdString();
}

// The dotted guide is set pixel by pixel: every other pixel of the line, in the guide's
// colour, from the line's first pixel (past the margin) to its last, black between.
TEST_F(ImagesPaintTest, DottedGuideLinesAlternateFromTheirFirstPixel)
{
    const QString id = AddImage(Solid(150, 200, QColor(0, 0, 255)));
    SetGuides({{2, 3}});
    view->SetImageTool(CImagesView::ImageToolCrop);
    const QRect F = CImagesView::GetCellImageRect(kCell);
    const QRect G = FitAspectInside(FitAspectInside(F, 150, 200), 2, 3);
    const QColor guide = ColorFromRef(0x00FFFF);
    const QImage image = Paint(id);
    struct Line {
        const char *what;
        QPoint along; // one step along the line
        QPoint at;    // a pixel of the line inside the guide
    };
    for (const Line &line : {Line{"top", {1, 0}, {G.center().x(), G.top()}},
                             Line{"left", {0, 1}, {G.left(), G.center().y()}}}) {
        // Out to both ends of the line: the pixels that are neither guide nor black.
        const auto onLine = [&](QPoint p) {
            const QColor c = image.pixelColor(p);
            return image.rect().contains(p) && (c == guide || c == QColor(Qt::black));
        };
        QPoint first = line.at, last = line.at;
        while (onLine(first - line.along))
            first -= line.along;
        while (onLine(last + line.along))
            last += line.along;
        // The line reaches past the guide's edge by the margin.
        ASSERT_LT(line.along.x() != 0 ? first.x() : first.y(), line.along.x() != 0 ? G.left() : G.top()) << line.what;
        // Where the lines across meet it, their dots may fall on either pixel.
        const bool horizontal = line.along.x() != 0;
        const int crossA = horizontal ? G.left() : G.top();
        const int crossB = horizontal ? G.left() + G.width() - 1 : G.top() + G.height() - 1;
        int k = 0;
        for (QPoint p = first; p != last + line.along; p += line.along, ++k) {
            const int along = horizontal ? p.x() : p.y();
            if (along == crossA || along == crossB)
                continue;
            ASSERT_EQ(image.pixelColor(p), k % 2 == 0 ? guide : QColor(Qt::black))
                << line.what << " pixel " << k << " at " << p.x() << "," << p.y();
        }
        EXPECT_GT(k, 20) << line.what;
    }
}

TEST_F(ImagesPaintTest, CropToolGuidesAndUncoveredSideMarker)
{
    const QString id = AddImage(Solid(150, 200, QColor(0, 0, 255)));
    SetGuides({{2, 3}});
    view->SetImageTool(CImagesView::ImageToolCrop);
    const QRect S = Painted(Paint(id));
    const QRect F = CImagesView::GetCellImageRect(kCell);
    const QRect shown = FitAspectInside(F, 150, 200);
    const QRect G = FitAspectInside(shown, 2, 3);
    const QColor guide = ColorFromRef(0x00FFFF);
    const QImage dotted = Paint(id);
    // The top line reaches the margin past G's left edge, dotted over black.
    const QColor a = dotted.pixelColor(G.left() - 5, G.top()), b = dotted.pixelColor(G.left() - 4, G.top());
    EXPECT_TRUE((a == guide && b == QColor(Qt::black)) || (a == QColor(Qt::black) && b == guide));
    EXPECT_EQ(dotted.pixelColor(G.left() - 8, G.top()), QColor(0, 0, 255));
    options->values.solidAspectLines = true;
    const QImage solid = Paint(id);
    EXPECT_EQ(solid.pixelColor(G.left() - 5, G.top()), guide);
    EXPECT_EQ(solid.pixelColor(G.left() - 4, G.top()), guide);
    EXPECT_EQ(solid.pixelColor(G.left() + G.width() - 1, G.center().y() + 40), guide);
    (void)S;

    const int my = G.top() + G.height() / 2;
    const QPoint inMarker(G.left() + G.width() - 6, my);
    EXPECT_EQ(solid.pixelColor(inMarker), QColor(0, 0, 255));
    CROPSCALE crop = JobImageAdjustments::Of(*job.doc).GetImageCropScale(id);
    crop.x = -0.1;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    const QImage moved = Paint(id);
    EXPECT_EQ(moved.pixelColor(inMarker), QColor(Qt::white));
    EXPECT_EQ(moved.pixelColor(G.left() + G.width() - 1, my), guide);
}

TEST_F(ImagesPaintTest, FadeWithoutOutlineLightensOutsideTheOval)
{
    const QString id = AddImage(Solid(150, 200, Qt::black));
    SetGuides({});
    CAspectRatios &aspect = job.doc->GetAspectRatios();
    aspect.headGuide.on = 1;
    HeadGuideDisplay().outlineStyle = 0;
    HeadGuideDisplay().fadeOutside = true;
    HeadGuideDisplay().fadePercent = 60;
    view->SetImageTool(CImagesView::ImageToolCrop);
    const QImage image = Paint(id);
    const QRect S = Painted(image);
    EXPECT_EQ(image.pixelColor(S.left() + 3, S.bottom() - 3), QColor(153, 153, 153));
    const QPoint oval(S.left() + S.width() / 2, S.top() + int(S.height() * 0.45));
    EXPECT_EQ(image.pixelColor(oval), QColor(0, 0, 0));
}

TEST_F(ImagesPaintTest, NumberLabelBoxes)
{
    Fill(7);
    const QString id = IdOf(7);
    const QRect label = CImagesView::GetCellLabelRect(kCell);
    EXPECT_EQ(label.height(), 22);
    auto boxPixel = [&] {
        QImage image = Blank();
        QPainter p(&image);
        view->DrawNumberLabel(&p, label, id, false, false);
        p.end();
        return image.pixelColor(label.left() + 2 + 1, label.top() + 3 + 1);
    };
    EXPECT_EQ(boxPixel(), QColor(Qt::white));
    JobImageAdjustments::Of(*job.doc).SetImageOff(id, true);
    EXPECT_EQ(boxPixel(), QColor(196, 196, 196));
    const QString folder = job.doc->AddFolder(QString(), QStringLiteral("Class"), {});
    JobImageLinks::Of(*job.doc).SetFolderImage(folder, id);
    EXPECT_EQ(boxPixel(), QColor(220, 240, 255));
}

TEST_F(ImagesPaintTest, BlankAndDeferredCells)
{
    Fill(1);
    JobImageOperations::Of(*job.doc).InsertImage(-1, QString(), QString(), false, {});
    const QString blank = IdOf(2);
    EXPECT_TRUE(Painted(Paint(blank)).isEmpty());
    EXPECT_FALSE(lastDrawn);

    const QString id = IdOf(1);
    JobImages::Of(*job.doc).GetBitmapCache().RemoveAll();
    EXPECT_TRUE(Painted(Paint(id, true)).isEmpty());
    EXPECT_FALSE(lastDrawn);
    EXPECT_FALSE(JobImages::Of(*job.doc).GetCachedImageBitmap(id, 4));
    EXPECT_FALSE(Painted(Paint(id, false)).isEmpty());
    EXPECT_TRUE(lastDrawn);
}

TEST_F(ImagesPaintTest, GuidesWithoutASideAreNoRatio)
{
    const QString id = AddImage(Solid(150, 200, Qt::red));
    // A guide stored with a side of 0 would make an empty frame; it is left out.
    SetGuides({{0, 3}, {2, 3}});
    EXPECT_EQ(view->GetDisplayAspect(QSize(150, 200)), QSize(2, 3));
    const QRect shown = Painted(Paint(id));
    EXPECT_NEAR(double(shown.width()) / shown.height(), 2.0 / 3.0, 0.01);
    view->SetImageTool(CImagesView::ImageToolCrop);
    EXPECT_TRUE(Near(Paint(id).pixelColor(shown.center()), Qt::red));
}

namespace {

// A keyer that counts the texts it keys with and refuses areas on demand.
class CountingKeyer : public jvqImage::ChromaKeyer
{
public:
    void ApplyText(jvqImage::IBitmap &, const QString &) override { ++texts; }
    void ApplyAreas(jvqImage::IBitmap &, const QString &, const QString &, float) override
    {
        if (refuseAreas)
            throw ComError(E_INVALIDARG, QStringLiteral("Keyer"), QStringLiteral("areas refused"));
    }
    int texts = 0;
    bool refuseAreas = false;
};

} // namespace

TEST_F(ImagesPaintTest, KeyedCellsKeyLiveOnlyWhenSelectedInTheLiveOperations)
{
    auto keyer = std::make_shared<CountingKeyer>();
    jvqImage::RegisterChromaKeyer(keyer);
    struct Unregister {
        ~Unregister() { jvqImage::RegisterChromaKeyer(nullptr); }
    } unregister;
    options->values.useChromaKey = true;
    OptionsChange change;
    AppEventSource().Fire(&change);
    const QString id = AddImage(Solid(150, 200, Qt::red));
    AddImage(Solid(150, 200, Qt::red));
    view->Refresh();
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    ChromaKeyToolState().viewMode = KeyViewKeyed;
    for (int operation : {KeyOpAutoCompute, KeyOpSelectBackground, KeyOpFineTune, KeyOpSpillPick, KeyOpProtectArea}) {
        ChromaKeyToolState().operation = operation;
        keyer->texts = 0;
        view->SetAllSelected(false);
        Paint(id);
        EXPECT_EQ(keyer->texts, 0) << "unselected, operation " << operation;
        view->SelectImage(id);
        EXPECT_TRUE(Paint(id).pixelColor(CImagesView::GetCellImageRect(kCell).center()).isValid());
        const bool live = operation == KeyOpAutoCompute || operation == KeyOpFineTune || operation == KeyOpSpillPick;
        EXPECT_EQ(keyer->texts, live ? 1 : 0) << "operation " << operation;
    }

    // The matte view: grey paper, the (opaque, white) matte inverted to black.
    ChromaKeyToolState().operation = KeyOpSelectBackground;
    ChromaKeyToolState().viewMode = KeyViewMatte;
    const QImage matte = Paint(id);
    const QRect preview = view->KeyTool().GetKeyPreviewRect(id, kCell);
    EXPECT_EQ(matte.pixelColor(preview.center()), QColor(Qt::black));

    // Areas the keyer refuses leave the cell undrawn.
    ChromaKeyToolState().operation = KeyOpAutoCompute;
    ChromaKeyToolState().viewMode = KeyViewKeyed;
    CHROMAKEY key = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id);
    key.areas1 = {KEY_AREA{0, 1, 2, 3, 4}};
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, key);
    keyer->refuseAreas = true;
    EXPECT_TRUE(Painted(Paint(id)).isEmpty());
    EXPECT_FALSE(lastDrawn);
}

TEST_F(ImagesPaintTest, EndedMarqueeLeavesTheCellsAsTheyWere)
{
    Fill(3);
    ASSERT_TRUE(LetTimersDueWithinFire(20));
    const QRect area = view->List()->GetCellRect(0);
    const QImage before = view->List()->viewport()->grab(area).toImage();
    view->BeginMarquee(area, KeyAreaEllipse);
    view->MoveMarquee(area.center() + QPoint(30, 20));
    EXPECT_NE(view->MarqueeImage().convertToFormat(QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32));
    view->EndMarquee(true);
    ASSERT_TRUE(LetTimersDueWithinFire(20));
    const QImage after = view->List()->viewport()->grab(area).toImage();
    EXPECT_EQ(after.convertToFormat(QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(view->IsMarqueeActive());
    EXPECT_FALSE(view->IsMarqueeCancelled());
}

namespace {

// A picture with detail in every pixel, so a picture moved or scaled by a pixel shows.
std::shared_ptr<jvqImage::IBitmap> Detailed(int w, int h, int seed)
{
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(imaging_fixtures::Detailed(w, h, seed));
    return bitmap;
}

} // namespace

// A repaint copies the cells' composed pictures: every cell, masked or not, over a background
// or not, must come out as composed afresh, also after each change of what it shows.
TEST_F(ImagesPaintTest, KeptCellPicturesPaintAsComposedAfreshAfterEveryChange)
{
    SetGuides({});
    const QString plain = AddImage(Detailed(300, 200, 1));
    const QString masked = AddImage(Detailed(160, 240, 2));
    JobBackgrounds::Of(*job.doc).SetImageMaskName(
        masked, JobBackgrounds::Of(*job.doc).AddMask(Detailed(160, 240, 3), QStringLiteral("m.png")));
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(masked, true);
    JobBackgrounds::Of(*job.doc).SetImageBackgroundName(
        plain, JobBackgrounds::Of(*job.doc).AddBackground(Detailed(90, 120, 4), QStringLiteral("b.png")));
    JobImageAdjustments::Of(*job.doc).SetImageBackgroundOn(plain, true);

    CellPictures &kept = CellPictures::ForCells();
    const QRect cell(13, 7, 200, 260); // an odd place: the paper's hatch is laid from the view's origin
    const auto paint = [&](const QString &id) {
        QImage image(240, 300, QImage::Format_RGB32);
        image.fill(kMarker);
        QPainter p(&image);
        view->DrawCell(&p, cell, id, false);
        return image;
    };
    const auto composedAfresh = [&](const QString &id) {
        kept.SetLimit(0);
        const QImage image = paint(id);
        kept.SetLimit(CellPictures::kKept);
        return image;
    };
    const auto pixelsOf = [&](const std::shared_ptr<jvqImage::IBitmap> &bitmap, QColor colour) {
        QPainter *dc = bitmap->GetDC();
        dc->fillRect(QRect(0, 0, bitmap->GetWidth() / 3, bitmap->GetHeight() / 2), colour);
        bitmap->ReleaseDC(dc);
    };
    const auto crop = [&](const QString &id, double x, double scale) {
        CROPSCALE c = JobImageAdjustments::Of(*job.doc).GetImageCropScale(id);
        c.x = x;
        c.scale = scale;
        JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, c);
    };
    struct Change {
        const char *what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"as added", [] {}},
        {"moved and scaled by the crop",
         [&] {
             crop(plain, 0.07, 1.3);
             crop(masked, -0.05, 1.15);
         }},
        {"the pictures' pixels",
         [&] {
             pixelsOf(JobImages::Of(*job.doc).GetCachedOrLoadedImageBitmap(plain, 4, true), Qt::blue);
             pixelsOf(JobImages::Of(*job.doc).GetCachedOrLoadedImageBitmap(masked, 4, true), Qt::green);
         }},
        {"the mask's pixels",
         [&] { pixelsOf(JobBackgrounds::Of(*job.doc).GetImageMaskBitmap(masked, false), Qt::black); }},
        {"the background's pixels",
         [&] { pixelsOf(JobBackgrounds::Of(*job.doc).GetImageBackgroundBitmap(plain, false), Qt::yellow); }},
        {"mask and background off",
         [&] {
             JobImageAdjustments::Of(*job.doc).SetImageMaskOn(masked, false);
             JobImageAdjustments::Of(*job.doc).SetImageBackgroundOn(plain, false);
         }},
    };
    const std::vector<QString> ids = {plain, masked};
    for (const Change &change : changes) {
        // Painted before the change: kept, and must not be what is painted after it.
        for (const QString &id : ids)
            paint(id);
        change.apply();
        std::vector<QImage> first, again;
        for (const QString &id : ids)
            first.push_back(paint(id));
        EXPECT_GE(kept.Count(), ids.size()) << change.what;
        for (const QString &id : ids)
            again.push_back(paint(id)); // from what the first paint kept
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const QImage expected = composedAfresh(ids[i]);
            EXPECT_EQ(first[i], expected) << change.what << (i == 0 ? ", plain" : ", masked");
            EXPECT_EQ(again[i], expected) << change.what << (i == 0 ? ", plain" : ", masked");
        }
    }
}

// A scroll shows the pictures of the cells still on the page in other cells: they are copied
// from what the paint before the scroll kept, and look as they did. Only the newly shown row
// is composed, and a masked picture whose cell moved by no whole tile of the hatch under it
// (the hatch is laid from the view's origin) is composed again for its new place.
TEST_F(ImagesPaintTest, AScrolledPageCopiesThePicturesItKept)
{
    SetGuides({});
    for (int i = 0; i < 16; ++i)
        AddImage(Detailed(150, 200, i + 1)); // of the frames' ratio: the pictures cover them
    const QString masked = IdOf(6);          // in the second row
    JobBackgrounds::Of(*job.doc).SetImageMaskName(
        masked, JobBackgrounds::Of(*job.doc).AddMask(Detailed(150, 200, 30), QStringLiteral("m.png")));
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(masked, true);
    view->Refresh();
    for (int number = 1; number <= 16; ++number)
        ASSERT_TRUE(JobImages::Of(*job.doc).GetImageBitmap(IdOf(number), 4)); // cached: the paint never defers
    CellPictures &kept = CellPictures::ForCells();
    kept.Clear();
    COwnerCellCtl *list = view->List();
    const auto grab = [&] { return list->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const int across = 4;
    ASSERT_EQ(list->GetTopIndex(), 0);
    const std::size_t composedFirst = kept.Composed();
    const QImage before = grab();
    const std::size_t composedBefore = kept.Composed();
    EXPECT_EQ(composedBefore - composedFirst, 12u);

    QWheelEvent wheel(QPointF(CellCentre(0)), QPointF(ListViewport()->mapToGlobal(CellCentre(0))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ListViewport(), &wheel);
    ASSERT_EQ(list->GetTopIndex(), across);
    const QImage after = grab();
    // The rows of the grid may differ by a pixel in height: a picture whose cell changed its
    // size has another frame and is composed for it.
    std::size_t recomposed = 0;
    for (int v = across; v < 12; ++v) {
        const QRect was = list->GetCellRect(v), now = list->GetCellRect(v - across);
        const bool sameFrame = was.size() == now.size();
        const bool hatchMoved = (was.top() - now.top()) % 8 != 0 || (was.left() - now.left()) % 8 != 0;
        if (!sameFrame || (IdOf(v + 1) == masked && hatchMoved)) {
            ++recomposed;
            continue;
        }
        EXPECT_EQ(after.copy(now), before.copy(was)) << "image " << v + 1;
    }
    EXPECT_LT(recomposed, 8u); // some cells are copied
    EXPECT_EQ(kept.Composed() - composedBefore, across + recomposed);
    // Every cell after the scroll as composed afresh.
    kept.SetLimit(0);
    const QImage afresh = grab();
    kept.SetLimit(CellPictures::kKept);
    EXPECT_EQ(after, afresh);
}

// The fade lightens each colour byte n outside the oval to a + MulDiv(n, 255 - a, 255),
// a = trunc(fade amount x 255): exactly, for every byte a detailed picture shows, and
// nothing inside the oval.
TEST_F(ImagesPaintTest, TheFadeLightensEveryByteByTheLighteningTable)
{
    const QString id = AddImage(Detailed(150, 200, 5));
    SetGuides({});
    job.doc->GetAspectRatios().headGuide.on = 1;
    HeadGuideDisplay().outlineStyle = 0;
    view->SetImageTool(CImagesView::ImageToolCrop);
    for (int percent : {60, 13, 100}) {
        HeadGuideDisplay().fadeOutside = false;
        const QImage plain = Paint(id);
        HeadGuideDisplay().fadeOutside = true;
        HeadGuideDisplay().fadePercent = percent;
        const QImage faded = Paint(id);
        const int a = std::min(int(percent / 100.0 * 255), 255);
        const auto lighten = [a](int n) { return a + (n * (255 - a) + 127) / 255; };
        const QRect S = Painted(plain);
        int changed = 0, kept = 0;
        for (int y = S.top(); y <= S.bottom(); ++y) {
            int insideFrom = -1, insideTo = -1; // the row's unchanged pixels: one run at most
            for (int x = S.left(); x <= S.right(); ++x) {
                const QColor n = plain.pixelColor(x, y), f = faded.pixelColor(x, y);
                const QColor lightened(lighten(n.red()), lighten(n.green()), lighten(n.blue()));
                ASSERT_TRUE(f == n || f == lightened) << percent << "% at " << x << "," << y;
                if (f == lightened && f != n) {
                    ++changed;
                    if (insideFrom >= 0 && insideTo < 0)
                        insideTo = x - 1;
                } else if (f == n && f != lightened) {
                    ++kept;
                    ASSERT_TRUE(insideTo < 0) << "a second unfaded run, " << percent << "% at " << x << "," << y;
                    if (insideFrom < 0)
                        insideFrom = x;
                }
            }
        }
        EXPECT_GT(changed, S.width() * S.height() / 3) << percent;
        EXPECT_GT(kept, S.width() * S.height() / 10) << percent;
        const QPoint oval(S.left() + S.width() / 2, S.top() + int(S.height() * 0.45));
        EXPECT_EQ(faded.pixelColor(oval), plain.pixelColor(oval)) << percent;
    }
}
