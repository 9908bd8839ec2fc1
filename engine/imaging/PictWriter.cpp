#include "engine/imaging/PictWriter.h"

#include "engine/imaging/PixelOps.h"

#include <algorithm>
#include <cstdint>

namespace {

// Pixel-map rows this long or longer are packed; shorter ones are stored as they are.
constexpr int kPackThreshold = 8;

void Put16(QByteArray &out, int value)
{
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

void Put32(QByteArray &out, std::uint32_t value)
{
    Put16(out, int(value >> 16));
    Put16(out, int(value & 0xFFFF));
}

// top, left, bottom, right
void PutRect(QByteArray &out, int width, int height)
{
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, height);
    Put16(out, width);
}

// PackBits: a count byte n then n + 1 literal bytes (n 0..127), or 257 - n copies of the
// next byte (n 129..255). Runs of two are kept in literals, where they cost no more.
void PackBits(QByteArray &out, const std::uint8_t *data, int count)
{
    int i = 0;
    while (i < count) {
        int run = 1;
        while (i + run < count && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 3) {
            out.append(static_cast<char>(257 - run));
            out.append(static_cast<char>(data[i]));
            i += run;
            continue;
        }
        // Literals up to the next run of three or 128 bytes.
        int end = i;
        while (end < count && end - i < 128) {
            if (end + 2 < count && data[end] == data[end + 1] && data[end] == data[end + 2])
                break;
            ++end;
        }
        out.append(static_cast<char>(end - i - 1));
        out.append(reinterpret_cast<const char *>(data + i), end - i);
        i = end;
    }
}

// One row of pixel data: unpacked below the threshold, else its packed length (one byte
// when rowBytes is at most 250, else two) and the packed bytes.
void PutRow(QByteArray &out, const std::uint8_t *row, int count, int rowBytes)
{
    if (rowBytes < kPackThreshold) {
        out.append(reinterpret_cast<const char *>(row), count);
        return;
    }
    QByteArray packed;
    PackBits(packed, row, count);
    if (rowBytes > 250)
        Put16(out, int(packed.size()));
    else
        out.append(static_cast<char>(packed.size()));
    out.append(packed);
}

void PutPixMap(QByteArray &out, int rowBytes, int width, int height, int packType, int pixelType, int pixelSize,
               int cmpCount, std::uint32_t res)
{
    Put16(out, rowBytes | 0x8000); // a pixel map, not a bit map
    PutRect(out, width, height);
    Put16(out, 0); // pmVersion
    Put16(out, packType);
    Put32(out, 0); // packSize
    Put32(out, res);
    Put32(out, res);
    Put16(out, pixelType);
    Put16(out, pixelSize);
    Put16(out, cmpCount);
    Put16(out, 8); // cmpSize
    Put32(out, 0); // planeBytes
    Put32(out, 0); // pmTable
    Put32(out, 0); // pmReserved
}

} // namespace

QByteArray EncodePict(const QImage &picture, int bits, int dpi)
{
    if (picture.isNull() || picture.width() > 32767 || picture.height() > 32767)
        return {};
    const bool indexed = bits == 8;
    // Exact colours when the picture has at most 256 of them (a grey picture always has).
    const QImage image = indexed ? jvqImage::pixels::ReducedTo256(picture) : jvqImage::pixels::ToRgb(picture);
    if (image.isNull())
        return {};
    const int width = image.width(), height = image.height();
    const std::uint32_t res = std::uint32_t(dpi > 0 ? std::min(dpi, 32767) : 72) << 16;

    QByteArray out(512, '\0');
    Put16(out, 0); // picSize, set at the end
    PutRect(out, width, height);
    Put16(out, 0x0011); // version
    Put16(out, 0x02FF);
    Put16(out, 0x0C00); // extended version 2 header
    Put16(out, -2);
    Put16(out, 0);
    Put32(out, res);
    Put32(out, res);
    PutRect(out, width, height);
    Put32(out, 0);
    Put16(out, 0x001E); // default highlight
    Put16(out, 0x0001); // clip region: the whole picture
    Put16(out, 10);
    PutRect(out, width, height);

    if (indexed) {
        const int rowBytes = width + (width & 1);
        Put16(out, 0x0098); // PackBitsRect
        PutPixMap(out, rowBytes, width, height, 0, 0, 8, 1, res);
        const QList<QRgb> colours = image.colorTable();
        const int entries = std::clamp(int(colours.size()), 1, 256);
        Put32(out, 0); // ctSeed
        Put16(out, 0); // ctFlags
        Put16(out, entries - 1);
        for (int i = 0; i < entries; ++i) {
            const QRgb c = i < colours.size() ? colours[i] : qRgb(0, 0, 0);
            Put16(out, i);
            Put16(out, qRed(c) * 257);
            Put16(out, qGreen(c) * 257);
            Put16(out, qBlue(c) * 257);
        }
        PutRect(out, width, height); // srcRect
        PutRect(out, width, height); // dstRect
        Put16(out, 0);               // srcCopy
        std::vector<std::uint8_t> row(std::size_t(rowBytes), 0);
        for (int y = 0; y < height; ++y) {
            std::copy_n(image.constScanLine(y), width, row.begin());
            PutRow(out, row.data(), rowBytes, rowBytes);
        }
    } else {
        const int rowBytes = width * 4;
        const bool packed = rowBytes >= kPackThreshold;
        Put16(out, 0x009A); // DirectBitsRect
        Put32(out, 0x000000FF); // baseAddr
        // Packed rows hold the red, green and blue planes of the row one after another;
        // rows too short to pack hold the 32-bit pixels as they are.
        PutPixMap(out, rowBytes, width, height, packed ? 4 : 1, 16, 32, 3, res);
        PutRect(out, width, height);
        PutRect(out, width, height);
        Put16(out, 0);
        std::vector<std::uint8_t> row(std::size_t(rowBytes), 0);
        for (int y = 0; y < height; ++y) {
            const uchar *line = image.constScanLine(y);
            if (packed) {
                for (int x = 0; x < width; ++x) {
                    row[std::size_t(x)] = line[x * 3];
                    row[std::size_t(width + x)] = line[x * 3 + 1];
                    row[std::size_t(2 * width + x)] = line[x * 3 + 2];
                }
                PutRow(out, row.data(), width * 3, rowBytes);
            } else {
                for (int x = 0; x < width; ++x) {
                    row[std::size_t(x * 4)] = 0;
                    row[std::size_t(x * 4 + 1)] = line[x * 3];
                    row[std::size_t(x * 4 + 2)] = line[x * 3 + 1];
                    row[std::size_t(x * 4 + 3)] = line[x * 3 + 2];
                }
                PutRow(out, row.data(), rowBytes, rowBytes);
            }
        }
    }
    if (out.size() & 1)
        out.append('\0'); // opcodes start on even offsets
    Put16(out, 0x00FF); // end of picture
    const int picSize = int(out.size() - 512);
    out[512] = static_cast<char>((picSize >> 8) & 0xFF);
    out[513] = static_cast<char>(picSize & 0xFF);
    return out;
}
