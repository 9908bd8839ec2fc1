#pragma once
// The composed pictures of the last cells painted: paper, background, picture and mask put
// together for a frame, kept for the next paint of a cell that shows the same. A repaint of a
// page (a selection, the caret, a scroll) then copies each picture instead of scaling and
// blending it again. A picture is kept by what it is made of, not by where it stands, so a
// scrolled page finds the pictures of the cells it still shows wherever they moved.

#include "images/RecentImages.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <memory>
#include <optional>

class QPainter;
class BLENDTABLE;
struct PICTURE_LAYERS;

namespace jvqImage {
class IBitmap;
}

class CellPictures
{
public:
    /// The paper a view lays under its pictures. `look` tells the papers of the views apart
    /// (each names its own); `tile` is the side of the pattern it repeats, laid from the
    /// painter's origin, or 0 for a paper that is the same everywhere.
    struct Paper {
        int look = 0;
        int tile = 0;
    };

    /// What a composed picture is made from: the frame's size, the picture's rectangle from
    /// the frame's top left, the background's size, the trim, the paper and, where a patterned
    /// paper may show, the place of its pattern in the frame, and the pixels of picture,
    /// background and mask by their images' cache keys (which every change of the pixels
    /// replaces).
    struct Key
    {
        QSize frame;
        QRect picture;
        QSize background;
        QSize trim;
        int paper = 0;
        QPoint phase;
        qint64 pictureKey = 0;
        qint64 backgroundKey = 0;
        qint64 maskKey = 0;
        bool operator==(const Key &o) const;
    };

    /// Enough for the largest page of cells.
    static constexpr std::size_t kKept = 128;

    /// At most `kept` compositions of at most `bytes` in all (the least recent go first).
    explicit CellPictures(std::size_t kept = kKept, qint64 bytes = qint64(64) << 20) : m_limit(kept), m_budget(bytes) {}

    /// The cells of the images and match views (painted on the UI thread alone).
    static CellPictures &ForCells();

    /// The key of a cell's layers, or none when the pictures are drawn through colour
    /// management or carry a transparency of their own (those are composed afresh).
    static std::optional<Key> KeyOf(const PICTURE_LAYERS &layers, const Paper &paper,
                                    const std::shared_ptr<jvqImage::IBitmap> &picture,
                                    const std::shared_ptr<jvqImage::IBitmap> &background,
                                    const std::shared_ptr<jvqImage::IBitmap> &mask);

    /// Paints the layers as PaintPictureLayers does; with a key, from the composition kept
    /// for an equal key, or composes, keeps and paints it.
    bool Paint(QPainter &dc, const BLENDTABLE &table, const PICTURE_LAYERS &layers, const std::optional<Key> &key);

    /// 0 keeps none: every cell is composed afresh, straight into the painter.
    void SetLimit(std::size_t kept);
    /// Puts every kept composition out.
    void Clear();
    std::size_t Count() const { return m_kept.Size(); }
    /// How many pictures were composed to be kept since this object was made: a paint that
    /// copies a kept picture does not count.
    std::size_t Composed() const { return m_composed; }

private:
    struct KeyHash {
        std::size_t operator()(const Key &key) const;
    };
    void Trim();

    std::size_t m_limit;
    qint64 m_budget;
    qint64 m_bytes = 0;
    std::size_t m_composed = 0;
    TRecentImages<Key, KeyHash> m_kept;
};
