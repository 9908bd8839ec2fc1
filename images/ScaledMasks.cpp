#include "images/ScaledMasks.h"

#include "engine/imaging/Bitmap.h"

#include <QPainter>

#include <algorithm>

ScaledMasks &ScaledMasks::ForCells()
{
    static ScaledMasks masks;
    return masks;
}

void ScaledMasks::Draw(QPainter &painter, const std::shared_ptr<jvqImage::IBitmap> &mask, const QRect &target)
{
    const QRectF whole(0, 0, mask->GetWidth(), mask->GetHeight());
    const QImage pixels = mask->GetImage();
    if (target.isEmpty() || pixels.isNull() || m_limit == 0 || mask->GetMaskBitmap()) {
        mask->Draw(painter, target, whole);
        return;
    }
    const qint64 key = pixels.cacheKey();
    auto it = std::find_if(m_kept.begin(), m_kept.end(),
                           [&](const Kept &k) { return k.key == key && k.size == target.size(); });
    if (it == m_kept.end()) {
        // Drawn at the origin of an image of the target's size: a whole-pixel shift samples
        // the mask as drawing it at the target's place does.
        QImage scaled(target.size(), QImage::Format_RGB32);
        if (scaled.isNull()) {
            mask->Draw(painter, target, whole);
            return;
        }
        scaled.fill(Qt::white);
        {
            QPainter p(&scaled);
            mask->Draw(p, scaled.rect(), whole);
        }
        if (m_kept.size() >= m_limit)
            m_kept.pop_back();
        m_kept.insert(m_kept.begin(), Kept{key, target.size(), std::move(scaled)});
        it = m_kept.begin();
    } else if (it != m_kept.begin()) {
        std::rotate(m_kept.begin(), it, it + 1);
        it = m_kept.begin();
    }
    painter.drawImage(target.topLeft(), it->scaled);
}
