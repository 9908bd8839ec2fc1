/*
 * Composes a picture with its paper, background and mask, and changes painted pixels byte by byte.
 * PaintPictureLayers draws straight to the target when there is no mask; otherwise it draws paper,
 * picture and mask into three matching images, BlendThroughMask merges them into the first, and
 * that one is copied to the target. The crop functions turn stored fractions into whole-pixel
 * rectangles. FrostPaintedRect reaches a painter's pixels through PaintedImage and does nothing
 * when that returns null.
 */
#include "common/BlendTable.h"

#include "common/Utilities.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

BLENDTABLE::BLENDTABLE()
{
    // Row by row with a running sum, so each entry is one division and no product overflows.
    for (int a = 0; a < 256; ++a) {
        int sum = 0;
        for (int b = 0; b < 256; ++b) {
            m_table[std::size_t(a) * 256 + std::size_t(b)] = std::uint8_t(sum / 255);
            sum += a;
        }
    }
}

bool BlendThroughMask(const BLENDTABLE &table, QImage &base, const QImage &picture, const QImage &mask)
{
    // The loop walks all three images with one byte count, so size and format must agree; below 24
    // bits a byte is no longer one channel.
    if (base.isNull() || base.size() != picture.size() || base.size() != mask.size() ||
        base.format() != picture.format() || base.format() != mask.format() || base.depth() < 24)
        return false;
    // Each byte is table(255 - m, p) + table(m, a), the table holding x × y / 255 rounded
    // down. That quotient is computed here, exactly, as (n + (n >> 8) + 1) >> 8 for n = x × y
    // (every n up to 255 × 255 gives the table's entry), in 16-bit lanes the compiler runs
    // many at a time.
    (void)table;
    const int bytes = base.width() * (base.depth() / 8);
    for (int y = 0; y < base.height(); ++y) {
        std::uint8_t *a = base.scanLine(y);
        const std::uint8_t *p = picture.constScanLine(y);
        const std::uint8_t *m = mask.constScanLine(y);
        for (int i = 0; i < bytes; ++i) {
            const std::uint16_t mi = m[i];
            const std::uint16_t shown = std::uint16_t((255 - mi) * p[i]);
            const std::uint16_t kept = std::uint16_t(mi * a[i]);
            // With m 128, p 200 and a 100 the terms are 99 and 50, giving 149. Both round down, so
            // the sum cannot pass 255, but two equal colours of 200 come out as 199 under that
            // grey.
            a[i] = std::uint8_t(((shown + (shown >> 8) + 1) >> 8) + ((kept + (kept >> 8) + 1) >> 8));
        }
    }
    return true;
}

QImage *PaintedImage(QPainter *dc, const QRect &logical, QRect &pixels)
{
    if (!dc->device() || dc->device()->devType() != QInternal::Image)
        return nullptr;
    // Only a plain shift keeps logical and image pixels one to one. Bytes written through the
    // image bypass the painter, so its clip does not hold them back.
    const QTransform t = dc->deviceTransform();
    if (t.type() > QTransform::TxTranslate)
        return nullptr;
    auto *image = static_cast<QImage *>(dc->device());
    if (image->depth() != 32)
        return nullptr;
    pixels = t.mapRect(logical).intersected(image->rect());
    return image;
}

void FrostPaintedRect(QPainter *dc, const QRect &logical)
{
    // n × 31 / 256 rounded, less 32, kept to a byte: 224 for black, 255 for white.
    static const std::array<std::uint8_t, 256> frost = [] {
        std::array<std::uint8_t, 256> t{};
        for (int n = 0; n < 256; ++n)
            t[std::size_t(n)] = std::uint8_t((n * 31 + 128) / 256 - 32);
        return t;
    }();
    QRect pixels;
    QImage *image = PaintedImage(dc, logical, pixels);
    if (!image)
        return;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        auto *line = reinterpret_cast<std::uint32_t *>(image->scanLine(y));
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const std::uint32_t v = line[x];
            // The top byte stays and the other three go through the same table: 0xFF800000 becomes
            // 0xFFF0E0E0.
            line[x] = (v & 0xFF000000u) | (std::uint32_t(frost[(v >> 16) & 0xFF]) << 16) |
                      (std::uint32_t(frost[(v >> 8) & 0xFF]) << 8) | frost[v & 0xFF];
        }
    }
}

int CropPixels(double offset)
{
    constexpr double kFarthest = 1 << 24;
    // Tested before the clamp, which would let NaN through to an undefined conversion to int.
    if (std::isnan(offset))
        return 0;
    return int(std::clamp(offset, -kFarthest, kFarthest));
}

QRect CropMovedRect(const QRect &fill, double x, double y, double scale)
{
    const int dx = CropPixels(x * fill.width());
    const int dy = CropPixels(y * fill.height());
    const int gx = CropPixels((scale - 1.0) * fill.width() / 2);
    const int gy = CropPixels((scale - 1.0) * fill.height() / 2);
    // gx and gy are the growth on one side. A 200 by 100 fill at 0, 0 with x 0.25, y 0 and scale
    // 1.5 lands at 0, -25 and measures 300 by 150.
    return QRect(fill.left() + dx - gx, fill.top() + dy - gy, fill.width() + 2 * gx, fill.height() + 2 * gy);
}

PICTURE_LAYERS::PICTURE_LAYERS(const QRect &frame_, const QRect &picture_, const QSize &background_, bool masked_,
                               const CAspectRatios::TRIM &trim_)
    : frame(frame_), picture(picture_), background(background_), masked(masked_)
{
    if (trim_.on && trim_.width > 0 && trim_.height > 0)
        trim = QSize(trim_.width, trim_.height);
}

namespace {

void DrawPictureAndBackground(QPainter &p, const PICTURE_LAYERS &layers, const QPoint &shift)
{
    if (layers.background.width() > 0 && layers.background.height() > 0)
        layers.draw(p, FitAspectOutside(layers.frame, layers.background.width(), layers.background.height()).translated(shift), true);
    layers.draw(p, layers.picture.translated(shift), false);
}

} // namespace

bool PaintPictureLayers(QPainter &dc, const BLENDTABLE &table, const PICTURE_LAYERS &layers)
{
    const QRect &S = layers.frame;
    if (S.isEmpty())
        return true;
    // Without drawMask the picture is painted unmasked; paper and draw are called unchecked, so
    // both must be set.
    if (!layers.masked || !layers.drawMask) {
        dc.save();
        layers.paper(dc, S);
        dc.setClipRect(S, Qt::IntersectClip);
        DrawPictureAndBackground(dc, layers, QPoint());
        dc.restore();
        return true;
    }
    // Three layers the size of the frame: the paper, the picture, the mask; black mask shows
    // the picture, white the paper, grey a blend of both.
    const QPoint origin = S.topLeft();
    QImage base(S.size(), QImage::Format_RGB32);
    QImage layer(S.size(), QImage::Format_RGB32);
    QImage matte(S.size(), QImage::Format_RGB32);
    bool blended = false;
    if (!base.isNull() && !layer.isNull() && !matte.isNull()) {
        {
            // Each painter has its own block so that it has ended before the images' bytes are
            // blended.
            QPainter a(&base);
            // Shifted like the picture, so a patterned brush falls as it would at the frame's
            // place in dc.
            a.setBrushOrigin(-origin);
            layers.paper(a, base.rect());
        }
        {
            QPainter p(&layer);
            p.fillRect(layer.rect(), Qt::white);
            DrawPictureAndBackground(p, layers, -origin);
        }
        {
            QPainter m(&matte);
            // White keeps the paper wherever the mask, fitted to the trim, does not reach.
            m.fillRect(matte.rect(), Qt::white);
            QRect target = matte.rect();
            if (layers.trim.width() > 0 && layers.trim.height() > 0) {
                // The trim's ratio turned like the frame: the larger number along the longer side.
                const int larger = std::max(layers.trim.width(), layers.trim.height());
                const int smaller = std::min(layers.trim.width(), layers.trim.height());
                // A 4 by 5 trim is fitted as 5:4 in a 300 by 200 frame; a square frame takes it
                // upright.
                target = S.width() > S.height() ? FitAspectInside(target, larger, smaller) : FitAspectInside(target, smaller, larger);
            }
            layers.drawMask(m, target);
        }
        blended = BlendThroughMask(table, base, layer, matte);
    }
    dc.save();
    if (blended) {
        dc.setClipRect(S, Qt::IntersectClip);
        dc.drawImage(origin, base);
    } else {
        // The three images match in size and format, so this branch means one of them could not be
        // allocated.
        layers.paper(dc, S);
    }
    dc.restore();
    return blended;
}
