/*
 * Converts between the Windows bitmap layout and QImage, in both directions. ParseBmpFile checks
 * the 14-byte file header and hands the rest to ParseDib, which checks header, masks, palette and
 * row data in turn before it fills an indexed or 24-bit image. MakePackedDib writes the reverse,
 * and MakeBmpFile puts a file header in front of its result. Reading reports failure by a null
 * image and an optional reason, writing by an empty array.
 */
#include "engine/imaging/Dib.h"

#include <QtEndian>

#include <bit>
#include <cstring>

namespace jvqImage {

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

// Fields are little-endian whatever the machine, and may be read from any address, as these Qt
// calls need no alignment.
std::uint32_t U32(const std::uint8_t *p) { return qFromLittleEndian<std::uint32_t>(p); }
std::int32_t I32(const std::uint8_t *p) { return qFromLittleEndian<std::int32_t>(p); }
std::uint16_t U16(const std::uint8_t *p) { return qFromLittleEndian<std::uint16_t>(p); }

// Each refusal of the two parsers goes through here; the reason is stored only when the caller
// gave a string for it.
QImage Refuse(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return QImage();
}

// One channel of a bit-field pixel scaled to 8 bits.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Field(std::uint32_t m = 0) : mask(m)
    {
        // For a mask of adjacent ones, shift counts the zeros below it and bits its width: 0x7C00
        // gives 10 and 5.
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    std::uint8_t Get(std::uint32_t v) const
    {
        // A channel without a mask reads as 0; going on would divide by a max of 0.
        if (!mask)
            return 0;
        const std::uint32_t x = (v & mask) >> shift;
        // Shifting 1u by 32 is undefined, so a full mask has its own case. Adding max / 2 rounds
        // to the nearest: with 5 bits, 16 gives (16 * 255 + 15) / 31 = 132 and 31 gives 255.
        const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
        return std::uint8_t((std::uint64_t(x) * 255u + max / 2) / max);
    }
};

void PutLe32(QByteArray &b, std::uint32_t v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void PutLe16(QByteArray &b, std::uint16_t v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

} // namespace

// pixelOffset counts from the start of the info header; a negative one means the rows follow the
// palette directly. The size and data checks all come before the image is allocated, so a bad
// header cannot claim memory for it.
QImage ParseDib(const std::uint8_t *data, std::size_t size, qint64 pixelOffset, qint64 maxPixels, QString *error)
{
    if (!data || size < 40)
        return Refuse(error, "bitmap header cut short");
    const std::uint32_t headerSize = U32(data);
    if (headerSize < 40 || headerSize > size)
        return Refuse(error, "bad bitmap header size");
    const std::int32_t width = I32(data + 4);
    const std::int32_t rawHeight = I32(data + 8);
    const std::uint16_t bitCount = U16(data + 14);
    const std::uint32_t compression = U32(data + 16);
    const std::int32_t xppm = I32(data + 24);
    const std::int32_t yppm = I32(data + 28);
    const std::uint32_t clrUsed = U32(data + 32);
    // INT32_MIN is refused because its magnitude, 2147483648, does not fit the int height QImage
    // takes.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return Refuse(error, "bad bitmap size");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return Refuse(error, "unknown bit count");
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32)))
        return Refuse(error, "unknown compression");
    const bool topDown = rawHeight < 0;
    const qint64 height = topDown ? -qint64(rawHeight) : qint64(rawHeight);
    // Both factors are below 2^31, so the 64-bit product cannot overflow.
    if (qint64(width) * height > maxPixels)
        return Refuse(error, "picture larger than the pixel limit");

    // Colour masks follow a 40-byte header; the larger headers carry them inside.
    qint64 pos = headerSize;
    std::uint32_t masks[3] = {0, 0, 0};
    if (compression == BI_BITFIELDS) {
        if (headerSize == 40) {
            if (qint64(size) < pos + 12)
                return Refuse(error, "colour masks cut short");
            for (int i = 0; i < 3; ++i)
                masks[i] = U32(data + pos + 4 * i);
            pos += 12;
        } else if (headerSize >= 52) {
            // A header of at least 52 bytes holds offsets 40 to 51, and its size was already
            // checked against the data.
            for (int i = 0; i < 3; ++i)
                masks[i] = U32(data + 40 + 4 * i);
        } else {
            return Refuse(error, "colour masks missing");
        }
    } else if (bitCount == 16) {
        // Without masks a 16-bit pixel holds five bits each of red, green and blue from bit 14
        // down; bit 15 is ignored.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bitCount == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }

    qint64 paletteCount = 0;
    if (bitCount <= 8) {
        const qint64 full = qint64(1) << bitCount;
        if (clrUsed > full)
            return Refuse(error, "palette larger than the bit count allows");
        // A count of 0 stands for the full palette: at 4 bits, 16 entries taking 64 bytes.
        paletteCount = clrUsed ? clrUsed : full;
    } else {
        // Pixels above 8 bits do not index a palette, but one may be present and must be stepped
        // over to reach the rows.
        if (clrUsed > 256)
            return Refuse(error, "palette too large");
        paletteCount = clrUsed;
    }
    if (qint64(size) < pos + paletteCount * 4)
        return Refuse(error, "palette cut short");
    QList<QRgb> palette;
    if (bitCount <= 8) {
        palette.reserve(256);
        for (qint64 i = 0; i < paletteCount; ++i) {
            // An entry is stored as blue, green, red and a byte that is not used.
            const std::uint8_t *q = data + pos + 4 * i;
            palette.append(qRgb(q[2], q[1], q[0]));
        }
        // Filling up to 256 gives any index a colour: with 3 entries stored, a pixel of 200 shows
        // black.
        while (palette.size() < 256)
            palette.append(qRgb(0, 0, 0));
    }
    pos += paletteCount * 4;
    if (pixelOffset >= 0)
        pos = pixelOffset;

    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, so the stride
    // is 16.
    const qint64 stride = ((qint64(width) * bitCount + 31) / 32) * 4;
    // Dividing counts the whole rows present without a product that might overflow. Testing pos
    // first keeps the remaining size from being negative.
    if (pos < 0 || qint64(size) < pos || (qint64(size) - pos) / stride < height)
        return Refuse(error, "rows cut short");

    QImage img(width, int(height), bitCount <= 8 ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (img.isNull())
        return Refuse(error, "out of memory");
    if (bitCount <= 8)
        img.setColorTable(palette);
    const Field fr(masks[0]), fg(masks[1]), fb(masks[2]);
    for (qint64 y = 0; y < height; ++y) {
        // A positive height means the bottom row is stored first, so image row 0 comes from stored
        // row height - 1.
        const std::uint8_t *src = data + pos + stride * (topDown ? y : height - 1 - y);
        std::uint8_t *dst = img.scanLine(int(y));
        switch (bitCount) {
        case 1:
            // The leftmost pixel is the highest bit: a first byte of 0x80 sets pixel 0 alone.
            for (int x = 0; x < width; ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            // The left pixel is in the high half: 0x3A gives indices 3 and 10.
            for (int x = 0; x < width; ++x)
                dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
            break;
        case 8:
            std::memcpy(dst, src, size_t(width));
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = U16(src + 2 * x);
                dst[3 * x] = fr.Get(v);
                dst[3 * x + 1] = fg.Get(v);
                dst[3 * x + 2] = fb.Get(v);
            }
            break;
        case 24:
            // Stored as blue, green, red, while the image wants red first.
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
            break;
        case 32:
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = U32(src + 4 * x);
                dst[3 * x] = fr.Get(v);
                dst[3 * x + 1] = fg.Get(v);
                dst[3 * x + 2] = fb.Get(v);
            }
            break;
        }
    }
    // Unless both resolutions are positive, the image keeps the one QImage gave it.
    if (xppm > 0 && yppm > 0) {
        img.setDotsPerMeterX(xppm);
        img.setDotsPerMeterY(yppm);
    }
    return img;
}

QImage ParseBmpFile(const std::uint8_t *data, std::size_t size, qint64 maxPixels, QString *error)
{
    if (!data || size < 14 + 40 || data[0] != 'B' || data[1] != 'M')
        return Refuse(error, "not a BMP file");
    const std::uint32_t offBits = U32(data + 10);
    if (offBits < 14 + 40 || offBits > size)
        return Refuse(error, "bad pixel offset");
    // ParseDib starts 14 bytes further in, so the offset loses 14 too: 54 becomes 40, right after
    // a 40-byte header.
    return ParseDib(data + 14, size - 14, qint64(offBits) - 14, maxPixels, error);
}

// Writes a 40-byte header, a 256-entry palette for 8-bit images, then the rows. A null image gives
// an empty array.
QByteArray MakePackedDib(const QImage &source)
{
    if (source.isNull())
        return QByteArray();
    QImage img = source;
    const bool indexed = img.format() == QImage::Format_Indexed8 || img.format() == QImage::Format_Grayscale8;
    QList<QRgb> palette;
    // A grayscale image has no colour table, so a ramp is made in which index and brightness are
    // equal.
    if (img.format() == QImage::Format_Grayscale8) {
        for (int i = 0; i < 256; ++i)
            palette.append(qRgb(i, i, i));
    } else if (indexed) {
        palette = img.colorTable();
        while (palette.size() < 256)
            palette.append(qRgb(0, 0, 0));
    } else if (img.format() != QImage::Format_RGB888) {
        // Any other format is written as 24-bit colour, which drops transparency.
        img = img.convertToFormat(QImage::Format_RGB888);
    }
    const int w = img.width(), h = img.height();
    const int bits = indexed ? 8 : 24;
    const qint64 stride = ((qint64(w) * bits + 31) / 32) * 4;
    QByteArray out;
    out.reserve(int(40 + (indexed ? 1024 : 0) + stride * h));
    PutLe32(out, 40);
    PutLe32(out, std::uint32_t(w));
    // A positive height declares the rows bottom-up, which the loop at the end must match.
    PutLe32(out, std::uint32_t(h));
    PutLe16(out, 1);
    PutLe16(out, std::uint16_t(bits));
    PutLe32(out, BI_RGB);
    PutLe32(out, std::uint32_t(stride * h));
    PutLe32(out, std::uint32_t(img.dotsPerMeterX()));
    PutLe32(out, std::uint32_t(img.dotsPerMeterY()));
    PutLe32(out, indexed ? 256 : 0);
    PutLe32(out, 0);
    if (indexed) {
        for (int i = 0; i < 256; ++i) {
            const QRgb c = palette.at(i);
            const char entry[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
            out.append(entry, 4);
        }
    }
    // One row buffer serves all rows. Only the pixel bytes are overwritten, so the padding stays
    // 0.
    QByteArray row(int(stride), '\0');
    for (int y = h - 1; y >= 0; --y) {
        const std::uint8_t *src = img.constScanLine(y);
        if (indexed) {
            std::memcpy(row.data(), src, size_t(w));
        } else {
            for (int x = 0; x < w; ++x) {
                row[3 * x] = char(src[3 * x + 2]);
                row[3 * x + 1] = char(src[3 * x + 1]);
                row[3 * x + 2] = char(src[3 * x]);
            }
        }
        out.append(row);
    }
    return out;
}

QByteArray MakeBmpFile(const QImage &image)
{
    const QByteArray dib = MakePackedDib(image);
    if (dib.isEmpty())
        return dib;
    // Must agree with the choice in MakePackedDib: the 1024 palette bytes decide whether the rows
    // start at 1078 or at 54.
    const bool indexed = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Grayscale8;
    QByteArray out("BM");
    PutLe32(out, std::uint32_t(14 + dib.size()));
    PutLe32(out, 0);
    PutLe32(out, std::uint32_t(14 + 40 + (indexed ? 1024 : 0)));
    out.append(dib);
    return out;
}

} // namespace jvqImage
