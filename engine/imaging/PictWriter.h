#pragma once
// Writes a picture as a Macintosh PICT version 2 file: the 512-byte file header, the
// extended version 2 header carrying the resolution in hRes and vRes, and one pixel map
// with PackBits-compressed rows: at 24 bits a DirectBitsRect (32-bit pixels, packed by
// component), at 8 bits a PackBitsRect with a 256-colour table.

#include <QByteArray>
#include <QImage>

/// The file's bytes; empty for a null picture or one larger than the format allows
/// (coordinates are 16-bit). The dpi is clamped to 1..32767; 0 or less writes 72.
QByteArray EncodePict(const QImage &picture, int bits, int dpi);
