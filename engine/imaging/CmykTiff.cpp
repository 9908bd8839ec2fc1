/*
 * Encodes a picture as a separated TIFF held in memory. EncodeCmykTiff converts the pixels to RGB,
 * opens libtiff on a CmykTiffSink through the callbacks, sets the tags, then sends each row
 * through RgbToCmyk into one reused line buffer. The sink lives on that function's stack, so its
 * bytes are taken only after TIFFClose. Any refusal by libtiff gives an empty array and a reason
 * instead of a partial file.
 */
#include "engine/imaging/CmykTiff.h"

#include "engine/imaging/PixelOps.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace jvqImage {

namespace {

// libtiff writes through these callbacks into a growing byte array, so the save stays
// all-or-nothing like every other format (the caller writes the file atomically).
struct CmykTiffSink
{
    QByteArray bytes;
    // Kept apart from the array's size because libtiff seeks back to patch offsets it could not
    // know earlier.
    qint64 pos = 0;
};

tsize_t CmykTiffRead(thandle_t, tdata_t, tsize_t) { return 0; }

tsize_t CmykTiffWrite(thandle_t h, tdata_t data, tsize_t size)
{
    auto *s = static_cast<CmykTiffSink *>(h);
    const qint64 end = s->pos + qint64(size);
    // Only a write past the end grows the array: 4 bytes written at position 4 of a 100-byte array
    // overwrite in place and leave 100 bytes.
    if (end > s->bytes.size())
        s->bytes.resize(end);
    std::memcpy(s->bytes.data() + s->pos, data, size_t(size));
    s->pos = end;
    return size;
}

toff_t CmykTiffSeek(thandle_t h, toff_t off, int whence)
{
    auto *s = static_cast<CmykTiffSink *>(h);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = s->pos;
    else if (whence == SEEK_END)
        base = s->bytes.size();
    // The offset type is unsigned, so a backward seek arrives as a huge number; as a signed 64-bit
    // value it is negative again and the sum can be tested against 0.
    const qint64 to = base + qint64(off);
    if (to < 0)
        return toff_t(-1);
    if (to > s->bytes.size())
        s->bytes.resize(to);
    s->pos = to;
    return toff_t(to);
}

int CmykTiffClose(thandle_t) { return 0; }
toff_t CmykTiffSize(thandle_t h) { return toff_t(static_cast<CmykTiffSink *>(h)->bytes.size()); }
// Answering 0 tells libtiff that no memory mapping is available.
int CmykTiffMap(thandle_t, tdata_t *, toff_t *) { return 0; }
void CmykTiffUnmap(thandle_t, tdata_t, toff_t) {}

bool CmykFail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

// For (200, 100, 50) the maximum is 200, so K = 55, C = 0, M = (100 * 255 + 100) / 200 = 128 and Y
// = 38350 / 200 = 191.
CmykValues RgbToCmyk(int r, int g, int b)
{
    const int mx = std::max({r, g, b});
    const int k = 255 - mx;
    // Black must leave here, as ink divides by the maximum.
    if (mx == 0)
        return {0, 0, 0, 255};
    // (mx - v) * 255 / mx, rounded: the share of the maximum that the channel lacks.
    const auto ink = [mx](int v) { return std::uint8_t(((mx - v) * 255 + mx / 2) / mx); };
    return {ink(r), ink(g), ink(b), std::uint8_t(k)};
}

QByteArray EncodeCmykTiff(const QImage &picture, int xdpi, int ydpi, QString *error)
{
    const QImage rgb = pixels::ToRgb(picture);
    if (rgb.isNull()) {
        CmykFail(error, QStringLiteral("empty picture"));
        return QByteArray();
    }
    CmykTiffSink sink;
    TIFF *tif = TIFFClientOpen("cmyk", "w", &sink, CmykTiffRead, CmykTiffWrite, CmykTiffSeek, CmykTiffClose,
                               CmykTiffSize, CmykTiffMap, CmykTiffUnmap);
    if (!tif) {
        CmykFail(error, QStringLiteral("libtiff cannot start a file"));
        return QByteArray();
    }
    const int w = rgb.width(), h = rgb.height();
    // The chain stops at the first refused tag. Rows per strip comes last because the default is
    // worked out from the row size, which needs the width, samples and bits already set.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(w))
              && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(h))
              && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8)
              && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED)
              && TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK)
              && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
              && TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
              && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW)
              && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (ok && xdpi > 0 && ydpi > 0)
        ok = TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH)
             && TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(xdpi))
             && TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(ydpi));
    std::vector<std::uint8_t> line(size_t(w) * 4);
    for (int y = 0; ok && y < h; ++y) {
        const std::uint8_t *s = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const CmykValues v = RgbToCmyk(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
            std::uint8_t *d = line.data() + 4 * size_t(x);
            d[0] = v.c;
            d[1] = v.m;
            d[2] = v.y;
            d[3] = v.k;
        }
        ok = TIFFWriteScanline(tif, line.data(), std::uint32_t(y), 0) == 1;
    }
    if (ok)
        ok = TIFFWriteDirectory(tif) == 1;
    // Closed on success and failure alike, since it frees the libtiff handle.
    TIFFClose(tif);
    if (!ok) {
        CmykFail(error, QStringLiteral("libtiff cannot write the CMYK picture"));
        return QByteArray();
    }
    return sink.bytes;
}

} // namespace jvqImage
