#pragma once
// The product table the owner-drawn painters blend with: entry a × 256 + b holds
// trunc(a × b / 255). A picture is put through a mask with it in three layers (base, picture,
// mask) one byte at a time, so no painter multiplies or divides per pixel. The layering of a
// cell's picture as it will print (crop, background, mask, trim) is here too, so that every
// owner-drawn view composes a picture the same way.
//
// UI thread only: each painter keeps its own instance, built on first use.

#include "common/AspectRatios.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>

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

/// Lightens the pixels of a logical rectangle so that every colour byte lands in 224 to 255,
/// keeping a trace of the picture under a file-name tag. Nothing happens unless the painter
/// draws on a 32-bit image (PaintedImage).
void FrostPaintedRect(QPainter *dc, const QRect &logical);

/// Where a picture that fills `fill` lies once its crop moved it by (x, y) of its size and
/// scaled it about its centre; each offset is truncated to whole pixels as the printed
/// page does.
QRect CropMovedRect(const QRect &fill, double x, double y, double scale);

/// A pixel offset worked out from a stored crop, truncated to whole pixels. A crop read from a
/// job may hold any real (a damaged job's 1e30, NaN): the offset then stops 2^24 pixels off,
/// far beyond any screen or page, where a rectangle's int arithmetic cannot overflow, and NaN
/// gives 0.
int CropPixels(double offset);

/// The layers of a cell's picture as it will print. The painter supplies the drawing of its
/// own sources (colour-managed bitmaps, the mask object); the order of the layers, the crop
/// rectangle, the background's cover rectangle, the trim of the mask and the blend are the
/// same for every owner-drawn view.
struct PICTURE_LAYERS {
    /// The trim counts for the mask only when it is on and has two sides.
    PICTURE_LAYERS(const QRect &frame, const QRect &picture, const QSize &background, bool masked, const CAspectRatios::TRIM &trim);

    QRect frame;      ///< where the picture shows; everything is clipped to it
    QRect picture;    ///< the picture's own rectangle (CropMovedRect)
    QSize background; ///< the background bitmap's size; empty when there is none
    QSize trim;       ///< the trim ratio the mask is fitted to; empty when the trim is off
    bool masked = false;
    /// Fills an area with the paper the picture lies on (also what a white mask shows).
    std::function<void(QPainter &, const QRect &)> paper;
    /// Draws the picture (background false) or its background (true) into a rectangle.
    std::function<void(QPainter &, const QRect &, bool background)> draw;
    /// Draws the mask into a rectangle of a white image (black shows the picture).
    std::function<void(QPainter &, const QRect &)> drawMask;
};

/// Paints the layers into dc: paper, background (covering the frame), picture; with a mask,
/// the three are composed through BLENDTABLE off-screen first. False, and the frame left as
/// paper, when the off-screen layers cannot be made.
bool PaintPictureLayers(QPainter &dc, const BLENDTABLE &table, const PICTURE_LAYERS &layers);
