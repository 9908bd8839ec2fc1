/*
 * Draws masks through a cache of copies already scaled to the target's size. Draw looks for a copy
 * by pixel key and size, makes one if there is none, and paints it. Cases that the cache cannot
 * serve go straight to the mask's own Draw.
 */
#include "images/ScaledMasks.h"

#include "engine/imaging/Bitmap.h"

#include <QHashFunctions>
#include <QPainter>

std::size_t ScaledMasks::KeyHash::operator()(const Key &key) const
{
    return qHashMulti(0, key.pixels, key.size.width(), key.size.height());
}

ScaledMasks &ScaledMasks::ForCells()
{
    static ScaledMasks masks;
    return masks;
}

void ScaledMasks::Draw(QPainter &painter, const std::shared_ptr<jvqImage::IBitmap> &mask, const QRect &target)
{
    const QRectF whole(0, 0, mask->GetWidth(), mask->GetHeight());
    const QImage pixels = mask->GetImage();
    // A limit of 0 has to leave here: below, 0 >= 0 would drop from an empty list.
    if (target.isEmpty() || pixels.isNull() || m_limit == 0 || mask->GetMaskBitmap()) {
        mask->Draw(painter, target, whole);
        return;
    }
    const Key key{pixels.cacheKey(), target.size()};
    const QImage *kept = m_kept.Use(key);
    if (!kept) {
        // Drawn at the origin of an image of the target's size: a whole-pixel shift samples
        // the mask as drawing it at the target's place does.
        QImage scaled(target.size(), QImage::Format_RGB32);
        if (scaled.isNull()) {
            mask->Draw(painter, target, whole);
            return;
        }
        scaled.fill(Qt::white);
        {
            // The painter has to end before the image is moved into the cache.
            QPainter p(&scaled);
            mask->Draw(p, scaled.rect(), whole);
        }
        if (m_kept.Size() >= m_limit)
            m_kept.DropOldest();
        kept = &m_kept.Add(key, std::move(scaled));
    }
    painter.drawImage(target.topLeft(), *kept);
}
