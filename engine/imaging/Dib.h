#pragma once
// Device-independent bitmaps: the packed form the clipboard and capture programs hand
// over (info header, palette, rows) and the BMP file that wraps it. Every size comes from
// data we did not write, so each is checked against the bytes actually given.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace jvqImage {

// Parses a packed DIB. pixelOffset < 0: the rows follow the palette (packed form);
// otherwise they start at that offset from data (a BMP file's bfOffBits, relative to the
// info header). Palette pictures come back as Indexed8, the rest as RGB888. Refuses
// (null image, reason in error) a header below 40 bytes, width <= 0, height 0, a bit count
// other than 1, 4, 8, 16, 24, 32, compression other than none or bit fields, a palette or
// rows beyond the bytes given, and more than maxPixels pixels.
QImage ParseDib(const std::uint8_t *data, std::size_t size, qint64 pixelOffset, qint64 maxPixels,
                QString *error = nullptr);

// A BMP file: the 14-byte file header, then a DIB as above.
QImage ParseBmpFile(const std::uint8_t *data, std::size_t size, qint64 maxPixels, QString *error = nullptr);

// The packed DIB of a picture: a 40-byte header, bottom-up rows; Indexed8 and Grayscale8
// as 8 bits with their palette, everything else as 24 bits. Resolution as pixels per metre.
QByteArray MakePackedDib(const QImage &image);

// The BMP file of MakePackedDib.
QByteArray MakeBmpFile(const QImage &image);

} // namespace jvqImage
