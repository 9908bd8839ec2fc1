// The cells' masks kept at their cells' sizes: a kept mask must draw exactly what the mask
// draws itself, at any size and place, and a mask whose pixels changed must be drawn afresh.
#include "images/ScaledMasks.h"

#include "engine/imaging/Bitmap.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A mask with detail in every pixel (grey ramps and a black oval), as the designer's masks.
QImage MaskPixels(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const auto v = uchar((x * 7 + y * 3 + seed * 31 + (x * y) % 11) & 0xFF);
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = v;
        }
    }
    QPainter p(&image);
    p.setBrush(Qt::black);
    p.drawEllipse(QRect(w / 4, h / 5, w / 2, h / 2));
    return image;
}

// The matte as the cells make it: white, the mask drawn into the target.
QImage Matte(const std::function<void(QPainter &)> &draw)
{
    QImage matte(330, 420, QImage::Format_RGB32);
    matte.fill(Qt::white);
    QPainter p(&matte);
    draw(p);
    return matte;
}

QImage DrawnByMask(const std::shared_ptr<jvqImage::IBitmap> &mask, const QRect &target)
{
    return Matte([&](QPainter &p) { mask->Draw(p, target, QRectF(0, 0, mask->GetWidth(), mask->GetHeight())); });
}

} // namespace

TEST(ScaledMasks, KeptMasksDrawAsTheMaskAndFollowItsPixels)
{
    auto mask = jvqImage::CreateBitmap();
    mask->SetImage(MaskPixels(150, 200, 1));
    auto other = jvqImage::CreateBitmap();
    other->SetImage(MaskPixels(120, 90, 2));
    ScaledMasks masks(2); // fewer than the masks and sizes asked for: entries are put out and made again
    const std::vector<QRect> targets = {
        QRect(7, 5, 61, 83),    // smaller, odd place and size
        QRect(0, 0, 150, 200),  // the mask's own size
        QRect(13, 2, 301, 397), // larger
        QRect(3, 4, 1, 1),
    };
    for (int round = 0; round < 2; ++round) // the second round draws what the first kept
        for (const QRect &target : targets)
            for (const auto &m : {mask, other}) {
                const QImage kept = Matte([&](QPainter &p) { masks.Draw(p, m, target); });
                EXPECT_EQ(kept, DrawnByMask(m, target)) << "round " << round << " at " << target.x() << "," << target.y()
                                                        << " " << target.width() << "x" << target.height();
            }

    // The mask's pixels change, through its painter and by a new image: drawn afresh.
    const QRect target(9, 11, 97, 131);
    EXPECT_EQ(Matte([&](QPainter &p) { masks.Draw(p, mask, target); }), DrawnByMask(mask, target));
    {
        QPainter *dc = mask->GetDC();
        dc->fillRect(QRect(0, 0, 150, 100), Qt::black);
        mask->ReleaseDC(dc);
    }
    EXPECT_EQ(Matte([&](QPainter &p) { masks.Draw(p, mask, target); }), DrawnByMask(mask, target));
    mask->SetImage(MaskPixels(150, 200, 3));
    EXPECT_EQ(Matte([&](QPainter &p) { masks.Draw(p, mask, target); }), DrawnByMask(mask, target));
}

TEST(ScaledMasks, AMaskWithATransparencyOfItsOwnIsDrawnAsItDrawsItself)
{
    QImage pixels = MaskPixels(80, 60, 4).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < 40; ++x)
            pixels.setPixelColor(x, y, QColor(0, 0, 0, 0));
    auto mask = jvqImage::CreateBitmap();
    mask->SetImage(pixels);
    ASSERT_TRUE(mask->GetMaskBitmap());
    ScaledMasks masks;
    const QRect target(5, 6, 70, 50);
    EXPECT_EQ(Matte([&](QPainter &p) { masks.Draw(p, mask, target); }), DrawnByMask(mask, target));
    EXPECT_EQ(masks.Count(), 0u);
}
