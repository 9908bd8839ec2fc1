/*
 * Decodes PCX, PICT version 2 and uncompressed 8-bit TARGA pictures from a byte array into a
 * QImage. Each reader clears its output, checks the header, holds the picture to maxPixels before
 * allocating pixels, sets size, and stops there if only the size is wanted. The image is built in
 * a local and handed over once complete, so a refused file leaves out null, though size may
 * already be set when rows prove damaged. PICT is read through PaletteReader, which checks every
 * step; PCX and TARGA index the bytes directly after testing the length.
 */
#include "engine/imaging/PaletteFormatReaders.h"

#include <QList>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace jvqImage {

namespace {

// Returns false in every case, so a reader can report and leave in one statement; why may be null.
bool PaletteRefuse(QString *why, const char *reason)
{
    if (why)
        *why = QString::fromLatin1(reason);
    return false;
}

// Turns dots per inch into dots per metre: 300 / 0.0254 rounds to 11811. Zero stays zero.
int PaletteDpm(double dpi) { return dpi > 0 ? int(std::lround(dpi / 0.0254)) : 0; }

// A cursor over the bytes that refuses to read past their end.
class PaletteReader
{
public:
    // Keeps only a pointer into the bytes, so the array has to outlive the reader unchanged.
    PaletteReader(const QByteArray &bytes, qsizetype at) : m_p(reinterpret_cast<const std::uint8_t *>(bytes.constData())), m_n(bytes.size()), m_at(at) {}
    // Compares with the bytes left instead of adding to m_at, so a large count cannot overflow.
    // AlignEven may leave the cursor one past the end, which the middle test covers.
    bool Has(qsizetype count) const { return count >= 0 && m_at <= m_n && m_n - m_at >= count; }
    bool Skip(qsizetype count)
    {
        if (!Has(count))
            return false;
        m_at += count;
        return true;
    }
    bool U8(int &v)
    {
        if (!Has(1))
            return false;
        v = m_p[m_at++];
        return true;
    }
    // Gives 0 to 65535; a caller that needs a signed coordinate casts it itself.
    bool U16(int &v) // big-endian
    {
        if (!Has(2))
            return false;
        v = (m_p[m_at] << 8) | m_p[m_at + 1];
        m_at += 2;
        return true;
    }
    bool U32(std::uint32_t &v)
    {
        int hi = 0, lo = 0;
        if (!U16(hi) || !U16(lo))
            return false;
        v = (std::uint32_t(hi) << 16) | std::uint32_t(lo);
        return true;
    }
    bool Rect(int &top, int &left, int &bottom, int &right)
    {
        return U16(top) && U16(left) && U16(bottom) && U16(right);
    }
    const std::uint8_t *Take(qsizetype count)
    {
        if (!Has(count))
            return nullptr;
        const std::uint8_t *at = m_p + m_at;
        m_at += count;
        return at;
    }
    qsizetype Pos() const { return m_at; }
    // Evenness is counted from the start of the array, which suits PICT because its data begins at
    // the even offset 512.
    void AlignEven()
    {
        if (m_at & 1)
            ++m_at;
    }

private:
    const std::uint8_t *m_p;
    qsizetype m_n;
    qsizetype m_at;
};

// Sides come from 16-bit fields, so the product fits in 64 bits, while 65535 by 65535 would
// overflow 32.
bool PaletteFits(qint64 w, qint64 h, qint64 maxPixels) { return w > 0 && h > 0 && w * h <= maxPixels; }

// PackBits into exactly count bytes.
bool PaletteUnpackBits(const std::uint8_t *data, qsizetype length, std::uint8_t *out, qsizetype count)
{
    qsizetype i = 0, o = 0;
    while (o < count) {
        if (i >= length)
            return false;
        const int n = data[i++];
        // A control byte below 128 announces one more literal byte than its value: 2 is followed
        // by three bytes to copy.
        if (n < 128) {
            const qsizetype run = n + 1;
            if (i + run > length || o + run > count)
                return false;
            std::memcpy(out + o, data + i, size_t(run));
            i += run;
            o += run;
        } else if (n > 128) {
            // Above 128 the next byte is repeated, so FE 41 gives three bytes of 41. The value 128
            // itself matches neither branch and writes nothing.
            const qsizetype run = 257 - n;
            if (i >= length || o + run > count)
                return false;
            std::memset(out + o, data[i++], size_t(run));
            o += run;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// PCX

bool ReadPcx(const QByteArray &bytes, qint64 maxPixels, bool sizeOnly, QImage &out, QSize &size, QString *why)
{
    out = QImage();
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 128 || p[0] != 0x0A || p[2] != 1)
        return PaletteRefuse(why, "not a PCX file");
    if (p[3] != 8)
        return PaletteRefuse(why, "PCX bit depth not supported");
    const int xmin = qFromLittleEndian<std::uint16_t>(p + 4), ymin = qFromLittleEndian<std::uint16_t>(p + 6);
    const int xmax = qFromLittleEndian<std::uint16_t>(p + 8), ymax = qFromLittleEndian<std::uint16_t>(p + 10);
    const int dpi = qFromLittleEndian<std::uint16_t>(p + 12);
    const int planes = p[65];
    const int bytesPerLine = qFromLittleEndian<std::uint16_t>(p + 66);
    // Both corners belong to the picture: 0 to 639 is 640 pixels. A maximum below the minimum
    // gives zero or less, which PaletteFits refuses.
    const qint64 w = qint64(xmax) - xmin + 1, h = qint64(ymax) - ymin + 1;
    if (!PaletteFits(w, h, maxPixels))
        return PaletteRefuse(why, "PCX picture size not valid or over the pixel limit");
    // A line may be longer than the picture is wide; the surplus is decoded but not copied.
    if ((planes != 1 && planes != 3) || bytesPerLine < w)
        return PaletteRefuse(why, "PCX plane layout not supported");
    const bool palette = planes == 1;
    qsizetype end = n;
    if (palette) {
        // The palette closes the file: a marker byte and 256 colour triples, 769 bytes. Row data
        // ends before it, so short rows are not filled up from the colours.
        if (n < 128 + 769 || p[n - 769] != 0x0C)
            return PaletteRefuse(why, "PCX palette missing");
        end = n - 769;
    }
    size = QSize(int(w), int(h));
    if (sizeOnly)
        return true;

    const qsizetype lineBytes = qsizetype(bytesPerLine) * planes;
    std::vector<std::uint8_t> line(static_cast<size_t>(lineBytes));
    QImage image(int(w), int(h), palette ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (image.isNull())
        return PaletteRefuse(why, "out of memory");
    qsizetype at = 128;
    int pending = 0; // a run that crosses the end of a line goes on in the next
    std::uint8_t pendingValue = 0;
    for (int y = 0; y < h; ++y) {
        qsizetype o = 0;
        while (o < lineBytes) {
            if (pending > 0) {
                // With a run of 10 and 4 bytes left in the line, 4 are written now and 6 wait for
                // the next line.
                const qsizetype take = std::min<qsizetype>(pending, lineBytes - o);
                std::memset(line.data() + o, pendingValue, size_t(take));
                o += take;
                pending -= int(take);
                continue;
            }
            if (at >= end)
                return PaletteRefuse(why, "PCX data cut short");
            const std::uint8_t b = p[at++];
            // Two set top bits mark a run with its length in the low six: C5 07 is five bytes of
            // 07. A single value of C0 or more therefore has to be stored as a run. A zero length
            // writes nothing and the loop reads on.
            if ((b & 0xC0) == 0xC0) {
                if (at >= end)
                    return PaletteRefuse(why, "PCX data cut short");
                pending = b & 0x3F;
                pendingValue = p[at++];
            } else {
                line[size_t(o++)] = b;
            }
        }
        std::uint8_t *d = image.scanLine(y);
        if (palette) {
            std::memcpy(d, line.data(), size_t(w));
        } else {
            // The planes lie bytesPerLine apart, not w, because each carries its own padding.
            for (qint64 x = 0; x < w; ++x) {
                d[3 * x] = line[size_t(x)];
                d[3 * x + 1] = line[size_t(bytesPerLine + x)];
                d[3 * x + 2] = line[size_t(2 * bytesPerLine + x)];
            }
        }
    }
    if (palette) {
        QList<QRgb> table;
        table.reserve(256);
        const std::uint8_t *c = p + n - 768;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(c[3 * i], c[3 * i + 1], c[3 * i + 2]));
        image.setColorTable(table);
    }
    image.setDotsPerMeterX(PaletteDpm(dpi));
    image.setDotsPerMeterY(PaletteDpm(qFromLittleEndian<std::uint16_t>(p + 14)));
    out = image;
    return true;
}

// ---------------------------------------------------------------------------------------
// PICT

bool LooksLikePict(const QByteArray &bytes)
{
    static const char version2[4] = {0x00, 0x11, 0x02, char(0xFF)};
    // A 512-byte file header, a two-byte size and an eight-byte frame come before the version
    // opcode, hence offset 522.
    return bytes.size() >= 528 && std::memcmp(bytes.constData() + 522, version2, 4) == 0;
}

bool ReadPict(const QByteArray &bytes, qint64 maxPixels, bool sizeOnly, QImage &out, QSize &size, QString *why)
{
    out = QImage();
    if (!LooksLikePict(bytes))
        return PaletteRefuse(why, "not a PICT version 2 file");
    PaletteReader r(bytes, 512);
    int picSize = 0, top = 0, left = 0, bottom = 0, right = 0;
    // Read only to move the cursor on; the reported size comes from the pixel map's own bounds.
    if (!r.U16(picSize) || !r.Rect(top, left, bottom, right))
        return PaletteRefuse(why, "PICT header cut short");
    // Walks the opcodes up to the first pixel map: continue fetches the next opcode, while break
    // leaves the switch for the decoding below, which returns on every path. Each pass takes at
    // least two bytes or fails, so the loop ends.
    for (;;) {
        r.AlignEven();
        int op = 0;
        if (!r.U16(op))
            return PaletteRefuse(why, "PICT ends without its end opcode");
        switch (op) {
        case 0x0000: // no operation
        case 0x001E: // default highlight
            continue;
        case 0x0011: // version
            if (!r.Skip(2))
                return PaletteRefuse(why, "PICT cut short");
            continue;
        case 0x0C00: // extended header
            if (!r.Skip(24))
                return PaletteRefuse(why, "PICT cut short");
            continue;
        case 0x0001: { // clip region
            int length = 0;
            // The length counts its own two bytes, so 10 leaves 8 to skip. The length of a long
            // comment, below, does not count itself.
            if (!r.U16(length) || length < 2 || !r.Skip(length - 2))
                return PaletteRefuse(why, "PICT region damaged");
            continue;
        }
        case 0x00A0: // short comment
            if (!r.Skip(2))
                return PaletteRefuse(why, "PICT cut short");
            continue;
        case 0x00A1: { // long comment
            int kind = 0, length = 0;
            if (!r.U16(kind) || !r.U16(length) || !r.Skip(length))
                return PaletteRefuse(why, "PICT comment damaged");
            continue;
        }
        case 0x00FF:
            return PaletteRefuse(why, "PICT holds no pixel map");
        case 0x0098:
        case 0x009A:
            break;
        // The length of an opcode not listed here is not known, so it cannot be stepped over.
        default:
            return PaletteRefuse(why, "PICT opcode not supported");
        }
        const bool direct = op == 0x009A;
        std::uint32_t baseAddr = 0;
        if (direct && !r.U32(baseAddr))
            return PaletteRefuse(why, "PICT cut short");
        int rowBytes = 0, bt = 0, bl = 0, bb = 0, br = 0;
        if (!r.U16(rowBytes) || !r.Rect(bt, bl, bb, br))
            return PaletteRefuse(why, "PICT pixel map cut short");
        if (!(rowBytes & 0x8000))
            return PaletteRefuse(why, "PICT bit maps are not supported");
        // The top two bits are not part of the length: 0x8050 gives rows of 80 bytes.
        rowBytes &= 0x3FFF;
        int pmVersion = 0, packType = 0, pixelType = 0, pixelSize = 0, cmpCount = 0, cmpSize = 0;
        std::uint32_t packSize = 0, hRes = 0, vRes = 0, skip = 0;
        if (!r.U16(pmVersion) || !r.U16(packType) || !r.U32(packSize) || !r.U32(hRes) || !r.U32(vRes)
            || !r.U16(pixelType) || !r.U16(pixelSize) || !r.U16(cmpCount) || !r.U16(cmpSize) || !r.U32(skip)
            || !r.U32(skip) || !r.U32(skip))
            return PaletteRefuse(why, "PICT pixel map cut short");
        // Bounds are signed: FFF6 is -10, so left -10 and right 90 make 100 pixels.
        const qint64 w = qint64(std::int16_t(br)) - std::int16_t(bl), h = qint64(std::int16_t(bb)) - std::int16_t(bt);
        if (!PaletteFits(w, h, maxPixels))
            return PaletteRefuse(why, "PICT picture size not valid or over the pixel limit");
        const bool indexed = !direct && pixelSize == 8 && cmpCount == 1;
        const bool rgb32 = direct && pixelSize == 32 && cmpCount == 3 && cmpSize == 8;
        if (!indexed && !rgb32)
            return PaletteRefuse(why, "PICT pixel layout not supported");
        // The copies out of the row buffer rely on this. As rowBytes is at most 16383, a 32-bit
        // map can be no wider than 4095 pixels.
        if (rowBytes < (indexed ? w : 4 * w))
            return PaletteRefuse(why, "PICT row length too short");
        QList<QRgb> table;
        if (indexed) {
            std::uint32_t seed = 0;
            int flags = 0, last = 0;
            if (!r.U32(seed) || !r.U16(flags) || !r.U16(last) || last > 255)
                return PaletteRefuse(why, "PICT colour table damaged");
            // All 256 entries exist from the start, so a pixel value that the file's table leaves
            // out shows black.
            table.fill(qRgb(0, 0, 0), 256);
            for (int i = 0; i <= last; ++i) {
                int value = 0, red = 0, green = 0, blue = 0;
                if (!r.U16(value) || !r.U16(red) || !r.U16(green) || !r.U16(blue))
                    return PaletteRefuse(why, "PICT colour table cut short");
                // Entries are in order unless the table says they carry their own index.
                const int index = (flags & 0x8000) ? i : value;
                if (index < 0 || index > 255)
                    return PaletteRefuse(why, "PICT colour table damaged");
                // Components are 16 bits wide and the high byte is kept: 0x8000 becomes 128.
                table[index] = qRgb(red >> 8, green >> 8, blue >> 8);
            }
        }
        int mode = 0;
        // The source and destination rectangles and the transfer mode are passed over; pixels are
        // taken as stored, without scaling.
        if (!r.Skip(16) || !r.U16(mode))
            return PaletteRefuse(why, "PICT pixel map cut short");
        size = QSize(int(w), int(h));
        if (sizeOnly)
            return true;

        QImage image(int(w), int(h), indexed ? QImage::Format_Indexed8 : QImage::Format_RGB888);
        if (image.isNull())
            return PaletteRefuse(why, "out of memory");
        // Packed rows of a direct map hold the red, green and blue planes one after another.
        const bool planes = rgb32 && packType == 4;
        // Three planes unpack to fewer bytes than rowBytes, which counts four per pixel: 300
        // against 400 at width 100. The buffer takes the larger, since plain rows are copied at
        // full rowBytes.
        const qsizetype unpacked = planes ? 3 * w : rowBytes;
        std::vector<std::uint8_t> row(size_t(std::max<qsizetype>(unpacked, rowBytes)));
        for (qint64 y = 0; y < h; ++y) {
            if (rowBytes < 8 || (rgb32 && packType == 1)) {
                const std::uint8_t *raw = r.Take(rowBytes);
                if (!raw)
                    return PaletteRefuse(why, "PICT rows cut short");
                std::memcpy(row.data(), raw, size_t(rowBytes));
            } else {
                int length = 0;
                // The packed length takes two bytes once rowBytes exceeds 250, otherwise one. A
                // wrong choice would put every later row out of step.
                if (!(rowBytes > 250 ? r.U16(length) : r.U8(length)))
                    return PaletteRefuse(why, "PICT rows cut short");
                const std::uint8_t *packed = r.Take(length);
                if (!packed || !PaletteUnpackBits(packed, length, row.data(), unpacked))
                    return PaletteRefuse(why, "PICT row damaged");
            }
            std::uint8_t *d = image.scanLine(int(y));
            if (indexed) {
                std::memcpy(d, row.data(), size_t(w));
            } else if (planes) {
                for (qint64 x = 0; x < w; ++x) {
                    d[3 * x] = row[size_t(x)];
                    d[3 * x + 1] = row[size_t(w + x)];
                    d[3 * x + 2] = row[size_t(2 * w + x)];
                }
            } else {
                // The first of each four bytes is skipped: pixel 2 takes bytes 9, 10 and 11.
                for (qint64 x = 0; x < w; ++x) {
                    d[3 * x] = row[size_t(4 * x + 1)];
                    d[3 * x + 1] = row[size_t(4 * x + 2)];
                    d[3 * x + 2] = row[size_t(4 * x + 3)];
                }
            }
        }
        if (indexed)
            image.setColorTable(table);
        // Resolutions are 16.16 fixed point: 0x00480000 is 72 dpi, stored as 2835 dots per metre.
        image.setDotsPerMeterX(PaletteDpm(double(hRes) / 65536.0));
        image.setDotsPerMeterY(PaletteDpm(double(vRes) / 65536.0));
        out = image;
        return true;
    }
}

// ---------------------------------------------------------------------------------------
// TARGA, colour-mapped and grey

bool IsOwnTga(const QByteArray &bytes)
{
    // Looks only at the length and byte 2. A PCX file that ReadPcx accepts also has 1 there, so a
    // caller choosing by content has to ask for PCX first.
    return bytes.size() >= 18 && (bytes[2] == 1 || bytes[2] == 3);
}

bool ReadOwnTga(const QByteArray &bytes, qint64 maxPixels, bool sizeOnly, QImage &out, QSize &size, QString *why)
{
    out = QImage();
    if (!IsOwnTga(bytes))
        return PaletteRefuse(why, "not a colour-mapped or grey TGA file");
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const int idLength = p[0];
    const int mapType = p[1];
    const int type = p[2];
    const int mapFirst = qFromLittleEndian<std::uint16_t>(p + 3);
    const int mapEntries = qFromLittleEndian<std::uint16_t>(p + 5);
    const int mapBits = p[7];
    const qint64 w = qFromLittleEndian<std::uint16_t>(p + 12), h = qFromLittleEndian<std::uint16_t>(p + 14);
    const int bits = p[16];
    const bool topDown = (p[17] & 0x20) != 0;
    const bool rightToLeft = (p[17] & 0x10) != 0;
    if (bits != 8)
        return PaletteRefuse(why, "TGA pixel depth not supported");
    // Keeps the table writes below inside 256 entries: first index 16 with 240 entries passes, 17
    // with 240 does not.
    if (type == 1 && (mapType != 1 || (mapBits != 24 && mapBits != 32) || mapFirst + mapEntries > 256))
        return PaletteRefuse(why, "TGA colour map not supported");
    if (!PaletteFits(w, h, maxPixels))
        return PaletteRefuse(why, "TGA picture size not valid or over the pixel limit");
    // A grey file may carry a map too; it is not used, but its bytes still have to be skipped.
    // Rounding up makes a 15-bit entry take two bytes.
    const qint64 mapBytes = mapType == 1 ? qint64(mapEntries) * ((mapBits + 7) / 8) : 0;
    // Covers every later read of map and pixels. An id of 10 bytes, 256 three-byte entries and 100
    // by 50 pixels need 18 + 10 + 768 + 5000 = 5796 bytes.
    const qint64 need = 18 + idLength + mapBytes + w * h;
    if (bytes.size() < need)
        return PaletteRefuse(why, "TGA rows cut short");
    size = QSize(int(w), int(h));
    if (sizeOnly)
        return true;
    QImage image(int(w), int(h), type == 1 ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
    if (image.isNull())
        return PaletteRefuse(why, "out of memory");
    if (type == 1) {
        QList<QRgb> table(256, qRgb(0, 0, 0));
        const std::uint8_t *m = p + 18 + idLength;
        const int step = mapBits / 8;
        // Entries are stored blue first, and a fourth byte is stepped over. Indices outside the
        // map stay black.
        for (int i = 0; i < mapEntries; ++i)
            table[mapFirst + i] = qRgb(m[step * i + 2], m[step * i + 1], m[step * i]);
        image.setColorTable(table);
    }
    const std::uint8_t *pixels = p + 18 + idLength + mapBytes;
    for (qint64 row = 0; row < h; ++row) {
        // Without the top-down flag the first stored row is the lowest: with 50 rows it goes to y
        // 49.
        const qint64 y = topDown ? row : h - 1 - row;
        std::uint8_t *d = image.scanLine(int(y));
        const std::uint8_t *s = pixels + row * w;
        if (rightToLeft) {
            for (qint64 x = 0; x < w; ++x)
                d[x] = s[w - 1 - x];
        } else {
            std::memcpy(d, s, size_t(w));
        }
    }
    out = image;
    return true;
}

} // namespace jvqImage
