/*
 * Builds the file in memory in the order of its parts: a 128-byte header, the scan lines from top
 * to bottom, then the palette if there is one. The picture is first converted to one of two
 * layouts, so one loop serves both.
 */
#include "engine/imaging/PcxWriter.h"

#include <algorithm>

namespace {

void PutU16(QByteArray &out, int offset, int value)
{
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void EncodeLine(QByteArray &out, const QByteArray &line)
{
    int i = 0;
    while (i < line.size()) {
        const char value = line[i];
        int run = 1;
        // A count has six bits below the two marker bits, hence at most 63: 100 equal bytes 05
        // become FF 05 E5 05.
        while (i + run < line.size() && run < 63 && line[i + run] == value)
            ++run;
        // A lone byte with both top bits set would read as a count, so C5 goes out as C1 C5.
        if (run > 1 || (static_cast<unsigned char>(value) & 0xC0) == 0xC0)
            out.append(static_cast<char>(0xC0 | run));
        out.append(value);
        i += run;
    }
}

} // namespace

QByteArray EncodePcx(const QImage &picture, int bits, int dpi)
{
    if (picture.isNull() || picture.width() > 65535 || picture.height() > 65535)
        return {};
    const bool indexed = bits == 8;
    const QImage image = indexed ? picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                                 : picture.convertToFormat(QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const int bytesPerLine = width + (width & 1); // the format wants even line lengths
    const int planes = indexed ? 1 : 3;

    QByteArray out(128, '\0');
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    PutU16(out, 8, width - 1);
    PutU16(out, 10, height - 1);
    PutU16(out, 12, std::clamp(dpi, 0, 65535));
    PutU16(out, 14, std::clamp(dpi, 0, 65535));
    out[65] = static_cast<char>(planes);
    PutU16(out, 66, bytesPerLine);
    PutU16(out, 68, 1);

    // For odd widths the loop below leaves the last byte alone, and it stays the zero pad.
    QByteArray line(bytesPerLine, '\0');
    for (int y = 0; y < height; ++y) {
        const uchar *row = image.constScanLine(y);
        for (int plane = 0; plane < planes; ++plane) {
            for (int x = 0; x < width; ++x)
                line[x] = static_cast<char>(indexed ? row[x] : row[x * 3 + plane]);
            EncodeLine(out, line);
        }
    }
    if (indexed) {
        // 0x0C marks the palette, which must have all 256 entries, so missing colours are padded
        // with black.
        out.append(0x0C);
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < table.size() ? table[i] : 0;
            out.append(static_cast<char>(qRed(c)));
            out.append(static_cast<char>(qGreen(c)));
            out.append(static_cast<char>(qBlue(c)));
        }
    }
    return out;
}
