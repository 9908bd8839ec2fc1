#pragma once
// The masks of the last cells painted, each drawn at its cell's size in the matte's format.
// Scaling a mask (and turning its pixels into the matte's) is the larger part of painting a
// masked cell, and a repaint of the same page asks for the same ones again.

#include "images/RecentImages.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>

class QPainter;

namespace jvqImage {
class IBitmap;
}

class ScaledMasks
{
public:
    explicit ScaledMasks(std::size_t kept = 64) : m_limit(kept) {}

    /// The cells' masks of the images and match views (painted on the UI thread alone).
    static ScaledMasks &ForCells();

    /// Draws the whole mask into `target` as `IBitmap::Draw` does, onto a painter whose
    /// target already holds white (the matte). A mask is known by its pixels' cache key,
    /// which every change of its pixels replaces (and no other image is ever given), so a
    /// changed mask is drawn afresh; a mask with a transparency of its own is always drawn
    /// afresh.
    void Draw(QPainter &painter, const std::shared_ptr<jvqImage::IBitmap> &mask, const QRect &target);

    std::size_t Count() const { return m_kept.Size(); }

private:
    struct Key {
        qint64 pixels;
        QSize size;
        bool operator==(const Key &o) const { return pixels == o.pixels && size == o.size; }
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const;
    };
    std::size_t m_limit;
    TRecentImages<Key, KeyHash> m_kept;
};
