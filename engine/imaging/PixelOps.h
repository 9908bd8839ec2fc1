#pragma once
// The pixel work behind the bitmap's operations, on plain QImages. Pictures are held as
// RGB888 (colour), Grayscale8 (grey) or Indexed8 (palette); masks as Grayscale8 with 255
// showing and 0 hiding. Every function returns a new picture and leaves its input alone.

#include <QColor>
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

namespace jvqImage::pixels {

// RGB888, Grayscale8 or Indexed8 stay; anything else becomes RGB888 (alpha dropped).
QImage Normalized(const QImage &image);
// The picture as RGB888 whatever it was.
QImage ToRgb(const QImage &image);
// 8-bit luminance (Rec. 601 weights), the form a mask is held in.
QImage ToLuminance(const QImage &image);

// n quarter turns counter-clockwise (any integer; taken modulo 4); exact for every format.
QImage QuarterTurns(const QImage &image, int n);
QImage MirrorX(const QImage &image); // left to right
QImage MirrorY(const QImage &image); // top to bottom

// Turn by an angle counter-clockwise about the centre, keeping the size; bilinear, and
// what falls outside the source takes the fill value (per channel).
QImage RotateKeepSize(const QImage &image, double radians, std::uint8_t fill);

// Exactly w x h. smooth: area-weighted / bilinear; otherwise nearest pixel.
QImage Resampled(const QImage &image, int w, int h, bool smooth);

// A smooth scaling works on a 32-bit copy of a colour picture. While one of these is alive
// on a thread, that copy of the picture last scaled there is kept for its next scaling
// (an import makes its preview, draft and final bitmap from one decoded photograph), and
// let go when the outermost one ends. The scaled pixels are the same either way.
class KeepScalingSource
{
public:
    KeepScalingSource();
    ~KeepScalingSource();
    KeepScalingSource(const KeepScalingSource &) = delete;
    KeepScalingSource &operator=(const KeepScalingSource &) = delete;
};

// The window (may reach outside the picture) with everything outside filled.
QImage Window(const QImage &image, const QRect &window, QRgb fill);

// Unsharp mask: out = in + amount * (in - box blur of kernel x kernel), clamped.
QImage Sharpened(const QImage &image, int kernel, double amount);

// Per-channel tables: out = channel[c][master[in]].
struct Curves {
    std::array<std::uint8_t, 256> master;
    std::array<std::array<std::uint8_t, 256>, 3> channel; // red, green, blue
};
QImage ApplyCurves(const QImage &image, const Curves &curves);

// Chroma scaled by (1 + f) about the pixel's luma; f <= -1 gives grey.
QImage Saturated(const QImage &image, double f);

// The mask of a hue key: pixels whose hue lies within range1 of hue (fractions of a full
// circle) and whose saturation >= minSaturation and value >= minValue are hidden, fading
// back to shown at range1 + range2. A negative hue keys nothing (all shown).
QImage HueKeyMask(const QImage &image, double hue, double range1, double range2, double minSaturation,
                  double minValue);

// The mask of one transparent colour: 0 where the pixel equals it, 255 elsewhere.
QImage ColorKeyMask(const QImage &image, QRgb color);

// At most 256 colours as Indexed8; a picture with 256 or fewer keeps them exactly.
QImage ReducedTo256(const QImage &image);

// Whether two pictures show the same pixels, whatever formats hold them.
bool SamePixels(const QImage &a, const QImage &b);

} // namespace jvqImage::pixels
