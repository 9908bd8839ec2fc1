// PICT files read back by a small reader written from the file format: the opcodes in
// order, the pixel map, PackBits rows and the colour table.
#include "engine/imaging/PictWriter.h"

#include "support/ImagingFixtures.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Big-endian cursor over the file. A read past the end sets bad and gives 0 instead of stopping,
// so loops have to test bad. The array is held by reference and must outlive the reader.
struct Reader
{
    const QByteArray &f;
    qsizetype at = 0;
    bool bad = false;

    int U8()
    {
        if (at >= f.size()) {
            bad = true;
            return 0;
        }
        return static_cast<uchar>(f[at++]);
    }
    int U16()
    {
        // The high byte gets its own statement because the operands of | have no fixed order of
        // evaluation.
        const int hi = U8();
        return (hi << 8) | U8();
    }
    quint32 U32()
    {
        const quint32 hi = quint32(U16());
        return (hi << 16) | quint32(U16());
    }
    QRect Rect()
    {
        // The file order is top, left, bottom, right; the declarators are evaluated left to right,
        // which keeps the reads in that order.
        const int top = U16(), left = U16(), bottom = U16(), right = U16();
        return QRect(left, top, right - left, bottom - top);
    }
    // A PackBits run of `count` bytes.
    QByteArray Unpack(int count)
    {
        QByteArray out;
        while (!bad && out.size() < count) {
            const int n = U8();
            // Below 128 come n + 1 literal bytes; above it one byte is repeated 257 - n times, so
            // 254 gives three copies. 128 itself produces nothing. A run may overshoot count,
            // which the caller detects from the size.
            if (n < 128) {
                for (int i = 0; i <= n; ++i)
                    out.append(static_cast<char>(U8()));
            } else if (n > 128) {
                const char v = static_cast<char>(U8());
                out.append(QByteArray(257 - n, v));
            }
        }
        return out;
    }
};

struct Decoded
{
    QImage image;
    int hRes = 0, vRes = 0;
    int opcode = 0;
    bool ended = false;
    QString error;
};

// Walks the opcodes from behind the 512-byte file header until the end opcode, an error or the end
// of the data. An unknown opcode is an error, since its length, and so the place of the next one,
// is not known.
Decoded Decode(const QByteArray &file)
{
    Decoded d;
    Reader r{file, 512};
    const int picSize = r.U16();
    const QRect frame = r.Rect();
    if (r.U16() != 0x0011 || r.U16() != 0x02FF) {
        d.error = "no version 2 opcode";
        return d;
    }
    // The size field holds only the low 16 bits of the length without the file header.
    if (picSize != ((file.size() - 512) & 0xFFFF))
        d.error = "picture size";
    while (!r.bad && d.error.isEmpty()) {
        // Opcodes start at even offsets, so an odd amount of row data is followed by a pad byte.
        if (r.at & 1)
            r.U8();
        const int op = r.U16();
        if (op == 0x00FF) {
            // The end opcode counts only when nothing follows it.
            d.ended = r.at == file.size();
            break;
        }
        if (op == 0x0C00) {
            r.U16();
            r.U16();
            // Resolutions are 16.16 fixed point: 0x00F00000 is 240.
            d.hRes = int(r.U32() >> 16);
            d.vRes = int(r.U32() >> 16);
            r.Rect();
            r.U32();
        } else if (op == 0x001E) {
        } else if (op == 0x0001) {
            const int size = r.U16();
            // The size includes its own two bytes, already read.
            r.at += size - 2;
        } else if (op == 0x0098 || op == 0x009A) {
            d.opcode = op;
            if (op == 0x009A)
                r.U32(); // baseAddr
            // The two top bits are flags and not part of the row length.
            const int rowBytes = r.U16() & 0x3FFF;
            const QRect bounds = r.Rect();
            r.U16();
            const int packType = r.U16();
            r.U32();
            r.U32();
            r.U32();
            r.U16();
            const int pixelSize = r.U16();
            const int cmpCount = r.U16();
            r.U16();
            r.at += 12;
            QList<QRgb> table;
            if (op == 0x0098) {
                r.U32();
                r.U16();
                // The table stores its entry count less one.
                const int n = r.U16() + 1;
                table.resize(256);
                for (int i = 0; i < n; ++i) {
                    const int index = r.U16();
                    const int red = r.U16() >> 8, green = r.U16() >> 8, blue = r.U16() >> 8;
                    if (index < 256)
                        table[index] = qRgb(red, green, blue);
                }
            }
            r.Rect();
            const QRect dst = r.Rect();
            r.U16();
            if (dst != frame || bounds != frame) {
                d.error = "rectangles";
                break;
            }
            d.image = QImage(bounds.size(), QImage::Format_RGB888);
            for (int y = 0; y < bounds.height() && !r.bad; ++y) {
                QByteArray row;
                // With pack type 4 a row holds whole component planes one after another, so 64
                // pixels of three components unpack to 192 bytes, whatever rowBytes says.
                const int unpackedBytes = op == 0x009A && packType == 4 ? bounds.width() * cmpCount : rowBytes;
                // Rows shorter than 8 bytes are stored unpacked and carry no byte count.
                if (rowBytes < 8 || packType == 1) {
                    row = file.mid(r.at, rowBytes);
                    r.at += rowBytes;
                } else {
                    // The packed length takes two bytes once rowBytes exceeds 250, otherwise one.
                    const int count = rowBytes > 250 ? r.U16() : r.U8();
                    const qsizetype end = r.at + count;
                    row = r.Unpack(unpackedBytes);
                    // Both lengths must agree: the packed bytes consumed and the bytes they expand
                    // to.
                    if (r.at != end || row.size() != unpackedBytes) {
                        d.error = QString("row %1 length").arg(y);
                        break;
                    }
                }
                for (int x = 0; x < bounds.width(); ++x) {
                    const auto b = [&](qsizetype i) { return int(static_cast<uchar>(row[i])); };
                    QRgb c;
                    if (op == 0x0098)
                        c = table[b(x)];
                    else if (packType == 4)
                        c = qRgb(b(x), b(bounds.width() + x), b(2 * bounds.width() + x));
                    else
                        c = qRgb(b(4 * x + 1), b(4 * x + 2), b(4 * x + 3));
                    d.image.setPixel(x, y, c);
                }
                if (pixelSize != (op == 0x0098 ? 8 : 32))
                    d.error = "pixel size";
            }
        } else {
            d.error = QString("opcode %1").arg(op, 0, 16);
        }
    }
    // Checked last so that truncation replaces an error caused merely by the zeros read past the
    // end.
    if (r.bad)
        d.error = "truncated";
    return d;
}

// Runs longer than a PackBits run, literals longer than a literal block, and noise.
QImage Mixed(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb c = qRgb(200, 30, 90);
            if (y % 3 == 1)
                c = qRgb((x * 37 + y) & 0xFF, (x * 11) & 0xFF, (x * 5 + y * 3) & 0xFF);
            else if (y % 3 == 2 && x % 2)
                c = qRgb(10, 20, 30);
            image.setPixel(x, y, c);
        }
    return image;
}

} // namespace

TEST(PictWriter, DecodesToTheSamePixelsAtBothDepths)
{
    const struct
    {
        // 300 pixels need more than 250 bytes a row at either depth, which reaches the two-byte
        // packed length.
        int w, h;
    } sizes[] = {{1, 3}, {2, 2}, {3, 5}, {7, 4}, {64, 9}, {300, 6}};
    for (const auto &s : sizes) {
        for (int bits : {24, 8}) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " at " << bits);
            // 8 bits takes a picture of at most 256 colours as it is.
            QImage source = Mixed(s.w, s.h);
            // Mixed can hold more than 256 colours, so the reduction happens here and the decoded
            // file is compared with the reduced picture.
            if (bits == 8)
                source = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
            const QByteArray file = EncodePict(source, bits, 240);
            const Decoded d = Decode(file);
            ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
            EXPECT_TRUE(d.ended);
            EXPECT_EQ(d.opcode, bits == 8 ? 0x0098 : 0x009A);
            EXPECT_EQ(d.hRes, 240);
            EXPECT_EQ(d.vRes, 240);
            EXPECT_EQ(d.image, source.convertToFormat(QImage::Format_RGB888));
        }
    }
}

TEST(PictWriter, ResolutionLimitsAndRefusals)
{
    const QImage image = imaging_fixtures::Gradient(4, 4);
    EXPECT_EQ(Decode(EncodePict(image, 24, 0)).hRes, 72);
    // The resolution is capped at the largest signed 16-bit value.
    EXPECT_EQ(Decode(EncodePict(image, 24, 100000)).hRes, 32767);
    EXPECT_TRUE(EncodePict(QImage(), 24, 72).isEmpty());
    // A width of 40000 does not fit a signed 16-bit coordinate, and the result is empty, as for a
    // null picture.
    EXPECT_TRUE(EncodePict(QImage(40000, 1, QImage::Format_RGB888), 24, 72).isEmpty());
}
