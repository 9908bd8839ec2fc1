/*
 * Builds imaging test input from arithmetic alone and moves it to and from files. The picture
 * functions work out each pixel from its coordinates, and one of them also from a seed, so a test
 * can make the same picture again and compare without a stored reference. MultiPageTiff turns
 * pictures into bytes, which can go to disk through WriteFile or into a MemoryStream. That stream
 * has one position shared by reading, writing and seeking, so after writing it must be rewound
 * before the data can be read back from the start.
 */
#pragma once
// Pictures and files made in code for the imaging tests: small distinctive pictures, a
// multi-page TIFF writer, and an in-memory IStream.

#include "platform/storage/Storage.h"
#include "tests/support/StoredBytes.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace imaging_fixtures {

// Every pixel a different colour, so any misplaced pixel shows.
inline QImage Gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    // The sums wrap at 256 and a colour first recurs 128 pixels right and 128 down: (0, 0) and
    // (128, 128) both give (0, 0, 91). Colours stay unique while one side is at most 128 and the
    // other at most 256.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (y * 53 + x * 7) & 0xFF, (x * 13 + y * 29 + 91) & 0xFF));
    return img;
}

// Detail in every pixel, different for each seed, so a picture moved or scaled by a pixel
// shows.
inline QImage Detailed(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = uchar((x * 5 + seed * 40) & 0xFF);
            line[3 * x + 1] = uchar((y * 3 + x * y % 7) & 0xFF);
            // A seed of 0 leaves blue at zero everywhere; with seed 1, pixel (3, 2) becomes (55,
            // 12, 1).
            line[3 * x + 2] = uchar((x ^ y) * seed & 0xFF);
        }
    }
    return image;
}

// Smooth enough that JPEG keeps it close.
inline QImage Smooth(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    // Dividing by the size less one makes the last column and row reach 255 (width 5 gives 0, 63,
    // 127, 191, 255); max keeps a one-pixel side from dividing by zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 128));
    return img;
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString &path)
{
    return storedbytes::FileBytes(path);
}

// A little-endian TIFF with one uncompressed RGB page per picture.
inline QByteArray MultiPageTiff(const QList<QImage> &pages)
{
    QByteArray out("II*\0", 4);
    auto put16 = [&out](int v) { char c[2]; qToLittleEndian<quint16>(quint16(v), c); out.append(c, 2); };
    auto put32 = [&out](quint32 v) { char c[4]; qToLittleEndian<quint32>(v, c); out.append(c, 4); };
    auto set32 = [&out](int at, quint32 v) { qToLittleEndian<quint32>(v, out.data() + at); };
    put32(0);
    // Offset of the link still to be filled in: first the header's, then the one ending each
    // page's directory. The last stays 0, which ends the chain.
    int linkAt = 4;
    for (const QImage &page : pages) {
        const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
        const int dataAt = int(out.size());
        // Rows are copied without QImage's padding to four bytes, as the strip length below is
        // exactly width x height x 3.
        for (int y = 0; y < rgb.height(); ++y)
            out.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
        // TIFF directories start at even offsets. A 1 x 1 page has data at 8 to 10, a pad byte,
        // bit depths at 12 and its directory at 18.
        if (out.size() % 2)
            out.append('\0');
        const int bitsAt = int(out.size());
        put16(8); put16(8); put16(8);
        const int ifdAt = int(out.size());
        set32(linkAt, quint32(ifdAt));
        struct Entry { int tag, type; quint32 count, value; };
        // TIFF wants entries in rising tag order. The three bit depths take six bytes, too many
        // for the four-byte value field, so tag 258 holds their offset.
        const Entry entries[] = {
            {256, 4, 1, quint32(rgb.width())}, {257, 4, 1, quint32(rgb.height())}, {258, 3, 3, quint32(bitsAt)},
            {259, 3, 1, 1}, {262, 3, 1, 2}, {273, 4, 1, quint32(dataAt)}, {277, 3, 1, 3},
            {278, 4, 1, quint32(rgb.height())}, {279, 4, 1, quint32(rgb.width() * rgb.height() * 3)},
            {284, 3, 1, 1},
        };
        put16(int(std::size(entries)));
        for (const Entry &e : entries) {
            put16(e.tag); put16(e.type); put32(e.count);
            if (e.type == 3 && e.count == 1) { put16(int(e.value)); put16(0); } else { put32(e.value); }
        }
        linkAt = int(out.size());
        put32(0);
    }
    return out;
}

// A growable in-memory stream.
class MemoryStream : public IStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QByteArray Bytes() const { return m_bytes; }
    qint64 Position() const { return m_pos; }
    void Rewind() { m_pos = 0; }

    HRESULT Read(void *buffer, std::uint32_t count, std::uint32_t *read) override
    {
        // A read at or past the end gives zero bytes and still S_OK, so callers must look at the
        // count.
        const qint64 n = std::min<qint64>(count, std::max<qint64>(0, m_bytes.size() - m_pos));
        std::memcpy(buffer, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        if (read) *read = std::uint32_t(n);
        return S_OK;
    }
    HRESULT Write(const void *buffer, std::uint32_t count, std::uint32_t *written) override
    {
        if (m_pos + count > m_bytes.size())
            m_bytes.resize(qsizetype(m_pos + count));
        std::memcpy(m_bytes.data() + m_pos, buffer, count);
        m_pos += count;
        if (written) *written = count;
        return S_OK;
    }
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition) override
    {
        const qint64 base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? m_pos : m_bytes.size();
        // A move to before the start is refused and leaves the position as it was; one past the
        // end is accepted.
        if (base + move < 0) return STG_E_INVALIDFUNCTION;
        m_pos = base + move;
        if (newPosition) *newPosition = std::uint64_t(m_pos);
        return S_OK;
    }
    HRESULT SetSize(std::uint64_t size) override { m_bytes.resize(qsizetype(size)); return S_OK; }
    HRESULT CopyTo(IStream *, std::uint64_t, std::uint64_t *, std::uint64_t *) override { return E_NOTIMPL; }
    HRESULT Commit(std::uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG &out, std::uint32_t) override { out = STATSTG(); out.size = std::uint64_t(m_bytes.size()); return S_OK; }
    // The clone starts at position 0, and later writes to either stream don't show in the other.
    HRESULT Clone(std::shared_ptr<IStream> &out) override { out = std::make_shared<MemoryStream>(m_bytes); return S_OK; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

} // namespace imaging_fixtures
