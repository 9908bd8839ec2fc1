#include "common/BlendTable.h"

#include <QImage>
#include <QPainter>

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
    if (base.isNull() || base.size() != picture.size() || base.size() != mask.size() ||
        base.format() != picture.format() || base.format() != mask.format() || base.depth() < 24)
        return false;
    const int bytes = base.width() * (base.depth() / 8);
    for (int y = 0; y < base.height(); ++y) {
        std::uint8_t *a = base.scanLine(y);
        const std::uint8_t *p = picture.constScanLine(y);
        const std::uint8_t *m = mask.constScanLine(y);
        for (int i = 0; i < bytes; ++i) {
            const int mi = m[i];
            a[i] = std::uint8_t(table.Get(255 - mi, p[i]) + table.Get(mi, a[i]));
        }
    }
    return true;
}

QImage *PaintedImage(QPainter *dc, const QRect &logical, QRect &pixels)
{
    if (!dc->device() || dc->device()->devType() != QInternal::Image)
        return nullptr;
    const QTransform t = dc->deviceTransform();
    if (t.type() > QTransform::TxTranslate)
        return nullptr;
    auto *image = static_cast<QImage *>(dc->device());
    if (image->depth() != 32)
        return nullptr;
    pixels = t.mapRect(logical).intersected(image->rect());
    return image;
}
