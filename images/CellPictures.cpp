#include "images/CellPictures.h"

#include "color/ColorManagementSettings.h"
#include "common/BlendTable.h"
#include "engine/imaging/Bitmap.h"

#include <QPainter>

#include <algorithm>

bool CellPictures::Key::operator==(const Key &o) const
{
    return frame == o.frame && picture == o.picture && background == o.background && trim == o.trim
           && pictureKey == o.pictureKey && backgroundKey == o.backgroundKey && maskKey == o.maskKey;
}

CellPictures &CellPictures::ForCells()
{
    static CellPictures pictures;
    return pictures;
}

std::optional<CellPictures::Key> CellPictures::KeyOf(const PICTURE_LAYERS &layers,
                                                     const std::shared_ptr<jvqImage::IBitmap> &picture,
                                                     const std::shared_ptr<jvqImage::IBitmap> &background,
                                                     const std::shared_ptr<jvqImage::IBitmap> &mask)
{
    if (ColorManagementSettings::Instance().enabled || !picture)
        return std::nullopt;
    // The pixels an image is drawn with: none that a transparency of its own changes.
    const auto pixelsKey = [](const std::shared_ptr<jvqImage::IBitmap> &bitmap, qint64 &out) {
        if (!bitmap) {
            out = 0;
            return true;
        }
        const QImage image = bitmap->GetImage();
        if (image.isNull() || bitmap->GetMaskBitmap())
            return false;
        out = image.cacheKey();
        return true;
    };
    Key key;
    key.frame = layers.frame;
    key.picture = layers.picture;
    key.background = layers.background;
    key.trim = layers.trim;
    if (!pixelsKey(picture, key.pictureKey) || !pixelsKey(background, key.backgroundKey)
        || !pixelsKey(layers.masked ? mask : nullptr, key.maskKey))
        return std::nullopt;
    return key;
}

void CellPictures::SetLimit(std::size_t kept)
{
    m_limit = kept;
    Trim();
}

void CellPictures::Clear()
{
    m_kept.clear();
    m_bytes = 0;
}

void CellPictures::Trim()
{
    while (!m_kept.empty() && (m_kept.size() > m_limit || m_bytes > m_budget)) {
        m_bytes -= m_kept.back().composed.sizeInBytes();
        m_kept.pop_back();
    }
}

bool CellPictures::Paint(QPainter &dc, const BLENDTABLE &table, const PICTURE_LAYERS &layers,
                         const std::optional<Key> &key)
{
    const QRect &S = layers.frame;
    if (!key || m_limit == 0 || S.isEmpty())
        return PaintPictureLayers(dc, table, layers);
    auto it = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept &k) { return k.key == *key; });
    if (it == m_kept.end()) {
        // Composed at the frame's own place, moved to the image's origin: what the layers
        // paint does not depend on the painter they are painted with.
        QImage composed(S.size(), QImage::Format_RGB32);
        if (composed.isNull())
            return PaintPictureLayers(dc, table, layers);
        bool whole = false;
        {
            QPainter p(&composed);
            p.translate(-S.topLeft());
            whole = PaintPictureLayers(p, table, layers);
        }
        if (!whole) { // the paper alone: painted, never kept
            dc.drawImage(S.topLeft(), composed);
            return false;
        }
        if (composed.sizeInBytes() > m_budget) { // larger than the whole budget: painted, not kept
            dc.drawImage(S.topLeft(), composed);
            return true;
        }
        m_bytes += composed.sizeInBytes();
        m_kept.insert(m_kept.begin(), Kept{*key, std::move(composed)});
        Trim();
        it = m_kept.begin();
    } else if (it != m_kept.begin()) {
        std::rotate(m_kept.begin(), it, it + 1);
        it = m_kept.begin();
    }
    dc.drawImage(S.topLeft(), it->composed);
    return true;
}
