#pragma once
// The product table the owner-drawn painters blend with: entry a × 256 + b holds
// trunc(a × b / 255). A picture is put through a mask with it in three layers (base, picture,
// mask) one byte at a time, so no painter multiplies or divides per pixel.
//
// UI thread only: each painter keeps its own instance, built on first use.

#include <QRect>

#include <array>
#include <cstdint>

class QImage;
class QPainter;

class BLENDTABLE
{
public:
    BLENDTABLE();
    std::uint8_t Get(int a, int b) const { return m_table[std::size_t(a) * 256 + std::size_t(b)]; }
    const std::uint8_t *Row(int a) const { return m_table.data() + std::size_t(a) * 256; }

private:
    std::array<std::uint8_t, 65536> m_table;
};

/// base := trunc((255 − m) × p / 255) + trunc(m × base / 255) for every byte of the three
/// images (each channel on its own): black mask bytes show the picture, white ones keep the
/// base, grey ones blend. The three must have one size and the same 24- or 32-bit format;
/// false, base untouched, when they do not.
bool BlendThroughMask(const BLENDTABLE &table, QImage &base, const QImage &picture, const QImage &mask);

/// The image a painter draws on and where a logical rectangle lies in it, for the painters'
/// byte-wise work (blends, fades, frosting); null unless the painter draws on a 32-bit image
/// without rotation or scaling.
QImage *PaintedImage(QPainter *dc, const QRect &logical, QRect &pixels);
