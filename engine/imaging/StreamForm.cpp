/*
 * Turns a StreamPicture into a self-contained byte form and back. The form is a 29-byte
 * little-endian header, a palette if the format has one, a length-prefixed payload (deflated rows
 * or the original JPEG bytes) and, for transparency kind 3, a deflated mask.
 * SerializeStreamPicture writes these in order; ReadFrom reads them back in the same order through
 * a read callback, which ReadStreamPicture binds to an IStream and ParseStreamPicture to a byte
 * array. Sizes and lengths are checked before the memory they claim is allocated.
 */
#include "engine/imaging/StreamForm.h"

#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/JpegCodec.h"
#include "platform/storage/Storage.h"

#include <QtEndian>

#include <cstring>
#include <functional>

#include <libdeflate.h>
#include <zlib.h>

namespace jvqImage {

namespace {

constexpr char Magic[4] = {'Q', 'V', 'B', 'M'};
constexpr int DeflateLevel = 6; // fixed: the bytes must not depend on anything but the pixels

// The values of both enums are stored in the stream, so changing one makes existing streams
// unreadable or misread.
enum PixelFormat : std::uint8_t { PixelGrey = 1, PixelPalette = 2, PixelRgb = 3 };
enum Payload : std::uint8_t { PayloadRows = 0, PayloadJpeg = 1 };

void Put8(QByteArray &b, std::uint8_t v) { b.append(char(v)); }
void Put16(QByteArray &b, std::uint16_t v)
{
    // Low byte first on any host: 0x0102 is stored as 02 01.
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void Put32(QByteArray &b, std::uint32_t v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

int BytesPerPixel(std::uint8_t format) { return format == PixelRgb ? 3 : 1; }

// Rows packed without padding, top to bottom; rows that have none are not copied (the
// bytes are the image's own, valid while it lives).
QByteArray PackedRows(const QImage &image, int bpp)
{
    const int rowBytes = image.width() * bpp;
    // QImage pads its rows to 4 bytes: an RGB888 picture 4 pixels wide has 12-byte rows and is
    // shared, one 5 wide has 15 bytes in 16 and is copied.
    if (image.bytesPerLine() == rowBytes)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(image.constBits()),
                                       qsizetype(rowBytes) * image.height());
    QByteArray rows;
    rows.resize(qsizetype(rowBytes) * image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(rows.data() + qsizetype(rowBytes) * y, image.constScanLine(y), size_t(rowBytes));
    return rows;
}

// zlib's deflate at the fixed level into dest (bound bytes); the bytes written, 0 when it fails.
size_t DeflateFixedInto(const QByteArray &raw, char *dest, uLong bound)
{
    // Goes in as the room at dest and comes back as the bytes used.
    uLongf written = bound;
    if (compress2(reinterpret_cast<Bytef *>(dest), &written, reinterpret_cast<const Bytef *>(raw.constData()),
                  uLong(raw.size()), DeflateLevel)
        != Z_OK)
        return 0;
    return size_t(written);
}

// libdeflate's quickest level: photographs' rows come out a few per cent longer than at
// zlib's level 6, in a quarter of the time.
constexpr int FastDeflateLevel = 1;

struct FastCompressor {
    // May be null when memory is short; DeflateFastInto tests for that before using it.
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(FastDeflateLevel);
    ~FastCompressor() { libdeflate_free_compressor(compressor); }
};

// Writes the same zlib wrapping as DeflateFixedInto, so Inflate reads the result of either and the
// stream need not record which one was used.
size_t DeflateFastInto(const QByteArray &raw, char *dest, uLong bound)
{
    // One per thread: the compressor keeps its tables (a few hundred kilobytes) between calls.
    thread_local FastCompressor fast;
    // Readers refuse more than zlib's bound of the raw rows; libdeflate stays below it,
    // and should it not, the rows are deflated the fixed way.
    const size_t written = fast.compressor ? libdeflate_zlib_compress(fast.compressor, raw.constData(),
                                                                      size_t(raw.size()), dest, size_t(bound))
                                           : 0;
    return written != 0 ? written : DeflateFixedInto(raw, dest, bound);
}

// The rows deflated, after their length (0 and nothing when the deflate fails), at the end
// of out: deflated in place, so a photograph's rows are not copied once more.
void AppendDeflated(QByteArray &out, const QByteArray &raw, RowDeflate how)
{
    const qsizetype at = out.size();
    const uLong bound = compressBound(uLong(raw.size()));
    // Grown to the worst case first, so the compressor can write straight behind the 4 length
    // bytes; the last resize cuts off what it did not use. dest is taken after this resize because
    // growing may move the buffer.
    out.resize(at + 4 + qsizetype(bound));
    char *dest = out.data() + at + 4;
    const size_t written =
        how == RowDeflate::Fast ? DeflateFastInto(raw, dest, bound) : DeflateFixedInto(raw, dest, bound);
    qToLittleEndian(std::uint32_t(written), out.data() + at);
    out.resize(at + 4 + qsizetype(written));
}

// Inflates into exactly expected bytes; anything else (short, long, damaged) fails.
bool Inflate(const QByteArray &packed, qsizetype expected, QByteArray &raw)
{
    raw.resize(expected);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef *>(raw.data());
    z.avail_out = uInt(expected);
    const int rc = inflate(&z, Z_FINISH);
    // Z_STREAM_END means the stream finished and its checksum matched, avail_out 0 that every
    // expected byte was produced, and avail_in 0 that nothing trails the compressed data.
    const bool ok = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

// Deflate turns at most 1032 bytes into one (a run of 258 bytes costs at least two bits),
// so deflated rows shorter than this cannot hold the rows a header claims. Checked before
// the rows are allocated: a few bytes claiming a huge picture must cost nothing.
qint64 ShortestDeflated(qint64 rawSize)
{
    // For a 1000 x 1000 RGB picture, 3,000,000 raw bytes give 2906, so a payload of 2905 bytes is
    // refused.
    return rawSize / 1032;
}

using ReadFn = std::function<bool(char *buffer, std::uint32_t count)>;

// Returns false so that a check can report and leave in one statement; error may be null when the
// caller does not want the reason.
bool Fail(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

// Reads a length-prefixed block in pieces, so a length that lies costs no more memory
// than the bytes that really follow.
bool ReadBlock(const ReadFn &read, std::uint32_t length, QByteArray &out)
{
    out.clear();
    constexpr std::uint32_t Piece = 1u << 20;
    while (std::uint32_t(out.size()) < length) {
        // A length of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB; a stream that ends early stops
        // the loop at the piece it cannot fill.
        const std::uint32_t n = std::min(Piece, length - std::uint32_t(out.size()));
        const qsizetype at = out.size();
        out.resize(at + n);
        if (!read(out.data() + at, n))
            return false;
    }
    return true;
}

bool ReadFrom(const ReadFn &read, StreamPicture &out, QString *error)
{
    // Offsets: magic 0, version 4, width 6, height 10, pixel format 14, dots per metre 15 and 19,
    // transparency kind 23, key colour 24, payload kind 28. SerializeStreamPicture writes the same
    // layout and ReadStreamPictureSize reads its start, so the three must change together, along
    // with the version.
    char header[29];
    if (!read(header, sizeof header))
        return Fail(error, "bitmap stream cut short");
    if (std::memcmp(header, Magic, 4) != 0)
        return Fail(error, "not a bitmap stream");
    const auto *h = reinterpret_cast<const std::uint8_t *>(header);
    const std::uint16_t version = qFromLittleEndian<std::uint16_t>(h + 4);
    if (version != StreamFormVersion)
        return Fail(error, "unknown bitmap stream version");
    const std::uint32_t width = qFromLittleEndian<std::uint32_t>(h + 6);
    const std::uint32_t height = qFromLittleEndian<std::uint32_t>(h + 10);
    const std::uint8_t format = h[14];
    const std::int32_t dpmX = qFromLittleEndian<std::int32_t>(h + 15);
    const std::int32_t dpmY = qFromLittleEndian<std::int32_t>(h + 19);
    const std::uint8_t kind = h[23];
    const std::uint32_t color = qFromLittleEndian<std::uint32_t>(h + 24);
    const std::uint8_t payload = h[28];
    if (format != PixelGrey && format != PixelPalette && format != PixelRgb)
        return Fail(error, "unknown pixel format");
    if (kind != 0 && kind != 2 && kind != 3)
        return Fail(error, "unknown transparency kind");
    if (payload != PayloadRows && payload != PayloadJpeg)
        return Fail(error, "unknown payload kind");
    const bool empty = width == 0 || height == 0;
    // An empty picture is 0 x 0; one zero side alone is refused.
    if (empty && (width != 0 || height != 0))
        return Fail(error, "bad picture size");
    // Both sizes are stored unsigned: their product is taken unsigned, where it cannot overflow.
    if (width > 0x7FFFFFFF / 4 || std::uint64_t(width) * height > std::uint64_t(MaxPixels()))
        return Fail(error, "picture larger than the pixel limit");

    QList<QRgb> palette;
    if (format == PixelPalette) {
        char countBytes[2];
        if (!read(countBytes, 2))
            return Fail(error, "bitmap stream cut short");
        // A count of 0 passes here, but any pixel row then fails the index check below, since no
        // index is less than 0.
        const std::uint16_t count = qFromLittleEndian<std::uint16_t>(countBytes);
        if (count > 256)
            return Fail(error, "palette too large");
        QByteArray entries;
        if (!ReadBlock(read, std::uint32_t(count) * 3, entries))
            return Fail(error, "bitmap stream cut short");
        for (int i = 0; i < count; ++i)
            palette.append(qRgb(std::uint8_t(entries[3 * i]), std::uint8_t(entries[3 * i + 1]),
                                std::uint8_t(entries[3 * i + 2])));
    }

    // Computed in 64 bits from sizes already held to the pixel limit; grey and palette pixels take
    // one byte, RGB three.
    const qint64 rawSize = qint64(width) * height * BytesPerPixel(format);
    char lengthBytes[4];
    if (!read(lengthBytes, 4))
        return Fail(error, "bitmap stream cut short");
    const std::uint32_t length = qFromLittleEndian<std::uint32_t>(lengthBytes);
    // Rows may not exceed zlib's own worst case. A JPEG gets four times the raw size plus 1 MiB,
    // so that a tiny picture with large metadata still fits: 10 x 10 RGB allows 1,200 + 1,048,576
    // bytes.
    const qint64 limit = payload == PayloadRows ? qint64(compressBound(uLong(rawSize))) : rawSize * 4 + (1 << 20);
    if (length > limit)
        return Fail(error, "payload longer than the picture allows");
    if (payload == PayloadRows && length < ShortestDeflated(rawSize))
        return Fail(error, "payload shorter than the picture needs");
    QByteArray block;
    if (!ReadBlock(read, length, block))
        return Fail(error, "bitmap stream cut short");

    StreamPicture pic;
    if (empty) {
        // Matches what the writer emits for a null image: length 0 and kind 0. The result is then
        // a default StreamPicture, without the resolution from the header.
        if (length != 0 || kind != 0)
            return Fail(error, "damaged empty picture");
        out = pic;
        return true;
    }
    if (payload == PayloadJpeg) {
        if (format == PixelPalette)
            return Fail(error, "JPEG payload with a palette");
        QString why;
        QImage img = DecodeJpeg(reinterpret_cast<const std::uint8_t *>(block.constData()), size_t(block.size()), 1,
                                MaxPixels(), nullptr, &why);
        if (img.isNull())
            return Fail(error, "damaged JPEG payload");
        // The decoded picture must agree with the header in size and in being grey or colour,
        // because the mask below is sized from the header and not from the JPEG.
        const bool grey = img.format() == QImage::Format_Grayscale8;
        if (std::uint32_t(img.width()) != width || std::uint32_t(img.height()) != height
            || grey != (format == PixelGrey))
            return Fail(error, "JPEG payload does not match the header");
        pic.image = img;
        // Kept so that serializing this picture again writes the same JPEG bytes instead of
        // deflated rows, with no second loss of quality.
        pic.jpegSource = block;
    } else {
        QByteArray raw;
        if (!Inflate(block, qsizetype(rawSize), raw))
            return Fail(error, "damaged pixel rows");
        const QImage::Format qf = format == PixelRgb ? QImage::Format_RGB888
                                  : format == PixelGrey ? QImage::Format_Grayscale8
                                                        : QImage::Format_Indexed8;
        QImage img(int(width), int(height), qf);
        if (img.isNull())
            return Fail(error, "out of memory");
        // The stored rows have no padding while the QImage's may, so they are copied one at a
        // time.
        const int rowBytes = int(width) * BytesPerPixel(format);
        for (int y = 0; y < int(height); ++y)
            std::memcpy(img.scanLine(y), raw.constData() + qsizetype(rowBytes) * y, size_t(rowBytes));
        if (format == PixelPalette) {
            // Indices beyond the stored palette would read colours nobody wrote.
            for (int y = 0; y < int(height); ++y) {
                const std::uint8_t *row = img.constScanLine(y);
                for (int x = 0; x < int(width); ++x)
                    if (row[x] >= palette.size())
                        return Fail(error, "palette index out of range");
            }
            img.setColorTable(palette);
        }
        pic.image = img;
    }
    // Zero or negative densities in the header are set as 0.
    pic.image.setDotsPerMeterX(dpmX > 0 ? dpmX : 0);
    pic.image.setDotsPerMeterY(dpmY > 0 ? dpmY : 0);
    pic.kind = kind;
    // The header has a colour field for every kind, but it counts just for kind 2; otherwise it is
    // cleared.
    pic.color = kind == 2 ? color : 0;
    if (kind == 3) {
        if (!read(lengthBytes, 4))
            return Fail(error, "bitmap stream cut short");
        const std::uint32_t maskLength = qFromLittleEndian<std::uint32_t>(lengthBytes);
        // The mask has no size of its own in the stream: it is one byte per pixel at the picture's
        // width and height, held to the same length checks as the rows.
        const qint64 maskRaw = qint64(width) * height;
        if (maskLength > qint64(compressBound(uLong(maskRaw))))
            return Fail(error, "mask longer than the picture allows");
        if (maskLength < ShortestDeflated(maskRaw))
            return Fail(error, "mask shorter than the picture needs");
        QByteArray packed, raw;
        if (!ReadBlock(read, maskLength, packed))
            return Fail(error, "bitmap stream cut short");
        if (!Inflate(packed, qsizetype(maskRaw), raw))
            return Fail(error, "damaged mask rows");
        QImage mask(int(width), int(height), QImage::Format_Grayscale8);
        for (int y = 0; y < int(height); ++y)
            std::memcpy(mask.scanLine(y), raw.constData() + qsizetype(width) * y, width);
        pic.mask = mask;
    }
    // Assigned only once everything has been read, so a failure leaves the caller's picture as it
    // was.
    out = pic;
    return true;
}

} // namespace

// Writes the header, palette, payload and mask in the order ReadFrom expects. The deflate choice
// affects the rows and the mask, not a JPEG payload, which is copied as it stands.
QByteArray SerializeStreamPicture(const StreamPicture &picture, RowDeflate deflate)
{
    const QImage &img = picture.image;
    std::uint8_t format = PixelRgb;
    if (img.format() == QImage::Format_Grayscale8)
        format = PixelGrey;
    else if (img.format() == QImage::Format_Indexed8)
        format = PixelPalette;
    // Anything other than grey, palette or RGB888 is converted, as the stream has no other pixel
    // format. A null image is left alone and goes out as an empty RGB picture.
    const QImage pixels = (format == PixelRgb && img.format() != QImage::Format_RGB888 && !img.isNull())
                              ? img.convertToFormat(QImage::Format_RGB888)
                              : img;
    // The JPEG bytes take precedence over the pixels, so whoever changes the image must clear
    // jpegSource or the old picture is written. Palette pictures go out as rows because the reader
    // refuses a JPEG payload with a palette.
    const bool useJpeg = !picture.jpegSource.isEmpty() && format != PixelPalette;
    // The reader rejects an empty picture with any other kind.
    const int kind = img.isNull() ? 0 : picture.kind;
    QByteArray out;
    out.append(Magic, 4);
    Put16(out, StreamFormVersion);
    Put32(out, std::uint32_t(img.width()));
    Put32(out, std::uint32_t(img.height()));
    Put8(out, format);
    Put32(out, std::uint32_t(img.isNull() ? 0 : img.dotsPerMeterX()));
    Put32(out, std::uint32_t(img.isNull() ? 0 : img.dotsPerMeterY()));
    Put8(out, std::uint8_t(kind));
    // Written for other kinds too, as 0, to keep the header at its fixed 29 bytes.
    Put32(out, kind == 2 ? picture.color : 0);
    Put8(out, useJpeg ? PayloadJpeg : PayloadRows);
    if (format == PixelPalette) {
        const QList<QRgb> table = img.colorTable();
        Put16(out, std::uint16_t(table.size()));
        for (QRgb c : table) {
            Put8(out, std::uint8_t(qRed(c)));
            Put8(out, std::uint8_t(qGreen(c)));
            Put8(out, std::uint8_t(qBlue(c)));
        }
    }
    if (img.isNull()) {
        Put32(out, 0);
        return out;
    }
    if (useJpeg) {
        Put32(out, std::uint32_t(picture.jpegSource.size()));
        out.append(picture.jpegSource);
    } else {
        // PackedRows may point into pixels without copying, so pixels has to live until this call
        // is done.
        AppendDeflated(out, PackedRows(pixels, BytesPerPixel(format)), deflate);
    }
    // The mask must be 8-bit and as large as the picture: its size is not stored, and the reader
    // expects exactly width x height bytes. For a 40 x 30 picture that is 1200.
    if (kind == 3)
        AppendDeflated(out, PackedRows(picture.mask, 1), deflate);
    return out;
}

bool ReadStreamPicture(IStream *stream, StreamPicture &out, QString *error)
{
    if (!stream)
        return Fail(error, "no stream");
    // A read that succeeds but delivers fewer bytes than asked counts as a failure, so ReadFrom
    // can treat each block as complete.
    ReadFn read = [stream](char *buffer, std::uint32_t count) {
        std::uint32_t got = 0;
        return SUCCEEDED(stream->Read(buffer, count, &got)) && got == count;
    };
    return ReadFrom(read, out, error);
}

// Takes the size from the header alone, without decoding pixels. It consumes 29 bytes and does not
// seek back, so the caller must reposition the stream before reading the picture. An invalid QSize
// stands for a missing, short, foreign or empty stream alike; a valid one does not promise that
// the rest can be read.
QSize ReadStreamPictureSize(IStream *stream)
{
    char header[29];
    std::uint32_t got = 0;
    if (!stream || FAILED(stream->Read(header, sizeof header, &got)) || got != sizeof header
        || std::memcmp(header, Magic, 4) != 0)
        return {};
    const auto *h = reinterpret_cast<const std::uint8_t *>(header);
    if (qFromLittleEndian<std::uint16_t>(h + 4) != StreamFormVersion)
        return {};
    const std::uint32_t width = qFromLittleEndian<std::uint32_t>(h + 6);
    const std::uint32_t height = qFromLittleEndian<std::uint32_t>(h + 10);
    // Larger values would turn negative in the int conversion below.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return {};
    return QSize(int(width), int(height));
}

bool ParseStreamPicture(const QByteArray &bytes, StreamPicture &out, QString *error)
{
    // Captured by reference, so successive reads continue where the last one stopped.
    qsizetype pos = 0;
    ReadFn read = [&bytes, &pos](char *buffer, std::uint32_t count) {
        // Compares with what is left rather than adding count to pos; a short remainder copies
        // nothing and leaves pos in place.
        if (bytes.size() - pos < qsizetype(count))
            return false;
        std::memcpy(buffer, bytes.constData() + pos, count);
        pos += count;
        return true;
    };
    return ReadFrom(read, out, error);
}

} // namespace jvqImage
