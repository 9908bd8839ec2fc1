#include "images/CellPictures.h"

#include "color/ColorManagementSettings.h"
#include "common/BlendTable.h"
#include "common/MemDC.h"
#include "engine/imaging/Bitmap.h"

#include <QHashFunctions>
#include <QPainter>

bool CellPictures::Key::operator==(const Key &o) const
{
    return frame == o.frame && picture == o.picture && background == o.background && trim == o.trim && paper == o.paper
           && phase == o.phase && pictureKey == o.pictureKey && backgroundKey == o.backgroundKey
           && maskKey == o.maskKey;
}

std::size_t CellPictures::KeyHash::operator()(const Key &key) const
{
    return qHashMulti(0, key.frame.width(), key.frame.height(), key.picture.x(), key.picture.y(), key.picture.width(),
                      key.picture.height(), key.background.width(), key.background.height(), key.trim.width(),
                      key.trim.height(), key.paper, key.phase.x(), key.phase.y(), key.pictureKey, key.backgroundKey,
                      key.maskKey);
}

CellPictures &CellPictures::ForCells()
{
    static CellPictures pictures;
    return pictures;
}

std::optional<CellPictures::Key> CellPictures::KeyOf(const PICTURE_LAYERS &layers, const Paper &paper,
                                                     const std::shared_ptr<jvqImage::IBitmap> &picture,
                                                     const std::shared_ptr<jvqImage::IBitmap> &background,
                                                     const std::shared_ptr<jvqImage::IBitmap> &mask)
{
    if (ColorManagementSettings::Instance().enabled || !picture)
        return std::nullopt;
    // The pixels an image is drawn with: none that a transparency of its own changes.
    const auto pixelsKey = [](const std::shared_ptr<jvqImage::IBitmap> &bitmap, qint64 &out, bool &opaque) {
        out = 0;
        opaque = false;
        if (!bitmap)
            return true;
        const QImage image = bitmap->GetImage();
        if (image.isNull() || bitmap->GetMaskBitmap())
            return false;
        out = image.cacheKey();
        opaque = !image.hasAlphaChannel();
        return true;
    };
    const QRect &S = layers.frame;
    Key key;
    key.frame = S.size();
    key.picture = layers.picture.translated(-S.topLeft());
    key.background = layers.background;
    key.trim = layers.trim;
    key.paper = paper.look;
    bool pictureOpaque = false, backgroundOpaque = false, maskOpaque = false;
    if (!pixelsKey(picture, key.pictureKey, pictureOpaque)
        || !pixelsKey(background, key.backgroundKey, backgroundOpaque)
        || !pixelsKey(layers.masked ? mask : nullptr, key.maskKey, maskOpaque))
        return std::nullopt;
    // A pattern laid from the painter's origin moves against the frame as the frame moves:
    // where the paper may show, its place in the frame is part of the picture. It shows
    // through a mask, and where neither an opaque background (which covers the whole frame)
    // nor an opaque picture covers it.
    const bool backgroundCovers = background && backgroundOpaque && !layers.background.isEmpty();
    const bool pictureCovers = pictureOpaque && layers.picture.contains(S);
    const bool paperShows = layers.masked || !(backgroundCovers || pictureCovers);
    if (paper.tile > 0 && paperShows) {
        const auto phase = [&](int at) { return ((at % paper.tile) + paper.tile) % paper.tile; };
        key.phase = QPoint(phase(S.left()), phase(S.top()));
    }
    return key;
}

void CellPictures::SetLimit(std::size_t kept)
{
    m_limit = kept;
    Trim();
}

void CellPictures::Clear()
{
    m_kept.Clear();
    m_bytes = 0;
}

void CellPictures::Trim()
{
    while (!m_kept.Empty() && (m_kept.Size() > m_limit || m_bytes > m_budget)) {
        m_bytes -= m_kept.Oldest().sizeInBytes();
        m_kept.DropOldest();
    }
}

bool CellPictures::Paint(QPainter &dc, const BLENDTABLE &table, const PICTURE_LAYERS &layers,
                         const std::optional<Key> &key)
{
    const QRect &S = layers.frame;
    if (!key || m_limit == 0 || S.isEmpty())
        return PaintPictureLayers(dc, table, layers);
    const QImage *kept = m_kept.Use(*key);
    if (!kept) {
        // Composed at the frame's own place, moved to the image's origin: what the layers
        // paint does not depend on the painter they are painted with.
        // At the resolution of the painter's device: a scaled screen shows the picture sharp.
        QImage composed = jvq::DeviceImage(&dc, S.size(), QImage::Format_RGB32);
        if (composed.isNull())
            return PaintPictureLayers(dc, table, layers);
        bool whole = false;
        {
            QPainter p(&composed);
            p.translate(-S.topLeft());
            whole = PaintPictureLayers(p, table, layers);
        }
        if (!whole) { // the paper alone: painted, never kept
            jvq::DrawDeviceImage(&dc, S, composed);
            return false;
        }
        if (composed.sizeInBytes() > m_budget) { // larger than the whole budget: painted, not kept
            jvq::DrawDeviceImage(&dc, S, composed);
            return true;
        }
        ++m_composed;
        m_bytes += composed.sizeInBytes();
        kept = &m_kept.Add(*key, std::move(composed));
        Trim(); // puts out others only: the newest fits both limits
    }
    jvq::DrawDeviceImage(&dc, S, *kept);
    return true;
}
