#pragma once
// Writes a picture as a PCX file (version 5, run-length encoded): 24 bits as three
// colour planes, 8 bits as one plane with a 256-colour palette at the end. The
// resolution goes into the header's HDpi and VDpi fields.

#include <QByteArray>
#include <QImage>

/// The file's bytes; empty for a null picture or one larger than the format allows.
QByteArray EncodePcx(const QImage &picture, int bits, int dpi);
