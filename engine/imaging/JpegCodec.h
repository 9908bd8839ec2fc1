#pragma once
// JPEG through libjpeg-turbo directly: Qt's plugin cannot decode at a reduced DCT scale,
// which is what makes previews of large photographs cheap.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace jvqImage {

struct JpegInfo {
    int width = 0;        // of the whole picture
    int height = 0;
    int components = 0;   // 1 grey, 3 colour, 4 inks (CMYK or YCCK)
    int xdpi = 0;         // 0 when the file gives no density in dots per inch or per cm
    int ydpi = 0;
};

// Reads only the header; false when it is not a JPEG header libjpeg accepts.
bool ReadJpegInfo(const std::uint8_t *data, std::size_t size, JpegInfo &info);

// Decodes at 1/denominator (1, 2, 4 or 8) of each side. Grey pictures decode to
// Grayscale8, everything else to RGB888: the inks of a CMYK or YCCK file through the file's
// own ICC profile to sRGB, or without a usable one by the plain reading (each ink's share of
// the white times black's, inverted values where an Adobe marker says so). Any warning (truncation, corrupt data) is a
// failure: a picture is either whole or not returned. A picture of more than maxPixels
// (whole size) is refused before anything is allocated.
QImage DecodeJpeg(const std::uint8_t *data, std::size_t size, int denominator, qint64 maxPixels,
                  JpegInfo *info = nullptr, QString *error = nullptr);

// The side lengths libjpeg gives for a scaled decode (rounded up).
int JpegScaledSide(int side, int denominator);

// Encodes Grayscale8 as grey, anything else as 24-bit colour; dpi 0 writes no density.
// Same pixels and settings give the same bytes.
QByteArray EncodeJpeg(const QImage &image, int quality, int xdpi, int ydpi, QString *error = nullptr);

} // namespace jvqImage
