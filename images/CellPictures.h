#pragma once
// The composed pictures of the last cells painted: paper, background, picture and mask put
// together for a frame, kept for the next paint of the same cell. A repaint of a page (a
// selection, the caret, a scroll back) then copies each picture instead of scaling and
// blending it again.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class BLENDTABLE;
struct PICTURE_LAYERS;

namespace jvqImage {
class IBitmap;
}

class CellPictures
{
public:
    /// What a composed picture is made from: the frame (its place too: the paper's hatch is
    /// laid from the view's origin), the picture's rectangle and trim, and the pixels of
    /// picture, background and mask by their images' cache keys, which every change of the
    /// pixels replaces.
    struct Key
    {
        QRect frame;
        QRect picture;
        QSize background;
        QSize trim;
        qint64 pictureKey = 0;
        qint64 backgroundKey = 0;
        qint64 maskKey = 0;
        bool operator==(const Key &o) const;
    };

    /// Enough for the largest page of cells.
    static constexpr std::size_t kKept = 128;

    /// At most `kept` compositions of at most `bytes` in all (the least recent go first).
    explicit CellPictures(std::size_t kept = kKept, qint64 bytes = qint64(64) << 20) : m_limit(kept), m_budget(bytes) {}

    /// The cells of the images view (painted on the UI thread alone).
    static CellPictures &ForCells();

    /// The key of a cell's layers, or none when the pictures are drawn through colour
    /// management or carry a transparency of their own (those are composed afresh).
    static std::optional<Key> KeyOf(const PICTURE_LAYERS &layers, const std::shared_ptr<jvqImage::IBitmap> &picture,
                                    const std::shared_ptr<jvqImage::IBitmap> &background,
                                    const std::shared_ptr<jvqImage::IBitmap> &mask);

    /// Paints the layers as PaintPictureLayers does; with a key, from the composition kept
    /// for an equal key, or composes, keeps and paints it.
    bool Paint(QPainter &dc, const BLENDTABLE &table, const PICTURE_LAYERS &layers, const std::optional<Key> &key);

    /// 0 keeps none: every cell is composed afresh, straight into the painter.
    void SetLimit(std::size_t kept);
    /// Puts every kept composition out.
    void Clear();
    std::size_t Count() const { return m_kept.size(); }

private:
    struct Kept
    {
        Key key;
        QImage composed;
    };
    void Trim();

    std::size_t m_limit;
    qint64 m_budget;
    qint64 m_bytes = 0;
    std::vector<Kept> m_kept; // the most recent first
};
