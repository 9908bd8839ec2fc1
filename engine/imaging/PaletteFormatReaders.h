#pragma once
// Reading the picture files our own writers make and Qt cannot read: PCX (8-bit with a
// 256-colour palette, or 24-bit as three colour planes, run-length encoded), Macintosh PICT
// version 2 (one PackBitsRect of 8-bit indices or one DirectBitsRect of 32-bit pixels) and
// colour-mapped or grey TARGA. Each read is all-or-nothing and bounded by the pixel limit:
// damaged data gives false and a reason, never a partly decoded picture.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace jvqImage {

/// How many first bytes of a file DetectFormat needs to know a PICT file (by its version
/// opcodes after the 512-byte header).
constexpr qsizetype kFormatHeadBytes = 528;

/// True when the bytes hold a PICT version 2 picture (the version opcodes after the
/// 512-byte file header and the picture's size and frame).
bool LooksLikePict(const QByteArray &bytes);
/// True when the bytes are a TARGA this reader takes rather than Qt's (colour-mapped or grey).
bool IsOwnTga(const QByteArray &bytes);

/// The picture, Indexed8 for palette files and grey TARGA as Grayscale8, else RGB888, with
/// the file's resolution. With sizeOnly the pixels are not decoded and out is left empty;
/// size is set either way.
bool ReadPcx(const QByteArray &bytes, qint64 maxPixels, bool sizeOnly, QImage &out, QSize &size, QString *why);
bool ReadPict(const QByteArray &bytes, qint64 maxPixels, bool sizeOnly, QImage &out, QSize &size, QString *why);
bool ReadOwnTga(const QByteArray &bytes, qint64 maxPixels, bool sizeOnly, QImage &out, QSize &size, QString *why);

} // namespace jvqImage
