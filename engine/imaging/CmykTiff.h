#pragma once
// Separated (CMYK) TIFF files for print labs: 4 samples of 8 bits a pixel, with the
// resolution fields, written through libtiff.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

namespace jvqImage {

// The ink values of one colour: K = 255 - max(R, G, B); C, M, Y are what the colour lacks of
// that maximum, scaled by 255 / (255 - K) (all zero for black).
struct CmykValues
{
    std::uint8_t c, m, y, k;
};
CmykValues RgbToCmyk(int r, int g, int b);

// The bytes of a separated TIFF of the picture (converted to RGB first), LZW compressed, with
// X/YResolution in dots per inch when xdpi and ydpi are above 0. Empty, with a reason, when
// libtiff refuses.
QByteArray EncodeCmykTiff(const QImage &picture, int xdpi, int ydpi, QString *error = nullptr);

} // namespace jvqImage
