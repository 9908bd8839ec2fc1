// The images view on a scaled screen: each cell is composed at the screen's own resolution, so
// the picture and its number label come out sharp instead of a logical-size image stretched
// over the screen's pixels. The view's list is rendered into an image of two device pixels per
// logical pixel (as a screen scaled 200 % paints it): a cell stretched from logical pixels would
// make every aligned 2 x 2 block of device pixels one colour.
#include "ImagesViewFixture.h"

#include "images/JobImages.h"

#include <QPainter>

#include <cmath>
#include <set>

using namespace imagesview;

namespace {

/// How many aligned 2 x 2 blocks of device pixels inside area (logical pixels) hold more than
/// one colour.
int MixedBlocks(const QImage &image, const QRect &area)
{
    int mixed = 0;
    for (int y = area.top() * 2; y + 1 < (area.bottom() + 1) * 2 && y + 1 < image.height(); y += 2)
        for (int x = area.left() * 2; x + 1 < (area.right() + 1) * 2 && x + 1 < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c)
                ++mixed;
        }
    return mixed;
}

/// A picture of black and white stripes six pixels wide: shrunk into a cell, their edges fall
/// between logical pixels as often as on them.
std::shared_ptr<jvqImage::IBitmap> Stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, (x / 6) % 2 ? Qt::black : Qt::white);
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

} // namespace

TEST_F(ImagesViewTest, ACellOnAScaledScreenIsComposedAtTheScreensResolution)
{
    const QString id = AddImage(Stripes(300, 400));
    // Loaded before the paint, as a cell's picture is once it has been shown.
    ASSERT_NE(JobImages::Of(*job.doc).GetCachedOrLoadedImageBitmap(id, 4, true), nullptr);
    view->Refresh();
    ASSERT_EQ(view->CellIds().size(), 1u);
    QWidget *viewport = ListViewport();
    const QRect cell = view->List()->GetCellRect(0);
    ASSERT_FALSE(cell.isEmpty());

    QImage twice(viewport->size() * 2, QImage::Format_RGB32);
    twice.setDevicePixelRatio(2);
    twice.fill(Qt::magenta);
    viewport->render(&twice);

    const QRect picture = CImagesView::GetCellImageRect(cell).adjusted(4, 4, -4, -4);
    const QRect label = CImagesView::GetCellLabelRect(cell);
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_FALSE(label.isEmpty());
    // The stripes' edges, shrunk into the cell, and the label's digits both fall inside blocks:
    // a part of the blocks is mixed (stretched from logical pixels, none would be).
    EXPECT_GT(MixedBlocks(twice, picture), picture.width() * picture.height() / 100)
        << "the picture was stretched from logical pixels";
    EXPECT_GT(MixedBlocks(twice, label), 0) << "the number label was stretched from logical pixels";
}

TEST_F(ImagesViewTest, ACellOnAFractionallyScaledScreenShowsNothingPastItsPicture)
{
    // At 125 % a picture's logical edge falls inside a device pixel: the whole pixels composing
    // it reach past it, and what they hold there must not reach the screen.
    const QString id = AddImage(Solid(300, 400, Qt::red));
    ASSERT_NE(JobImages::Of(*job.doc).GetCachedOrLoadedImageBitmap(id, 4, true), nullptr);
    view->Refresh();
    QWidget *viewport = ListViewport();
    const qreal ratio = 1.25;
    QImage scaled((QSizeF(viewport->size()) * ratio).toSize(), QImage::Format_RGB32);
    scaled.setDevicePixelRatio(ratio);
    scaled.fill(Qt::magenta);
    viewport->render(&scaled);

    // Outside its label the cell shows its own colour, the picture's red and the picture's sunken
    // frame (a shadow and white): nothing else, and no black.
    const QRect cell = view->List()->GetCellRect(0);
    const QRect label = CImagesView::GetCellLabelRect(cell).adjusted(-2, -2, 3, 3);
    const QRectF labelDevice(QPointF(label.topLeft()) * ratio, QSizeF(label.size()) * ratio);
    std::set<QRgb> colours;
    int black = 0;
    for (int y = int(std::ceil(cell.top() * ratio)); y < int(cell.bottom() * ratio); ++y)
        for (int x = int(std::ceil(cell.left() * ratio)); x < int(cell.right() * ratio); ++x) {
            if (labelDevice.contains(QPointF(x, y)))
                continue;
            const QRgb c = scaled.pixel(x, y);
            colours.insert(c);
            if (qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16)
                ++black;
        }
    EXPECT_EQ(black, 0) << "device pixels past the picture's edge reached the screen";
    EXPECT_LE(colours.size(), 5u) << "stray colours in the cell";
    EXPECT_TRUE(colours.count(qRgb(255, 0, 0)));
}
