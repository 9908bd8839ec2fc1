/*
 * Recognises picture bytes by their head, decodes them into a normalised image with its
 * transparency, and encodes such a picture into a file format. PNG, TIFF and some TGA files go
 * through Qt, whose result FromQtImage splits into pixels and a key colour or mask; the other
 * formats go to readers of the engine. One pixel limit, shared by all threads, is handed to those
 * readers and mirrored in Qt's allocation limit. The last part writes bytes under a temporary name
 * and renames them over the target, forcing them to the disk at once or leaving that to a
 * FileSyncBatch.
 */
#include "engine/imaging/ImageCodecs.h"

#include "engine/imaging/CmykTiff.h"

#include "engine/imaging/Dib.h"
#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/PaletteFormatReaders.h"
#include "engine/imaging/PcxWriter.h"
#include "engine/imaging/PictWriter.h"
#include "engine/imaging/PixelOps.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace jvqImage {

namespace {

std::atomic<qint64> g_maxPixels{DefaultMaxPixels};
std::once_flag g_qtLimitOnce;

// Qt's reader refuses allocations above its own limit (in MiB); keep it at least as large
// as the pixel limit at four bytes a pixel, or Qt would refuse pictures we accept.
void SyncQtAllocationLimit(qint64 pixels)
{
    // Rounds up to whole MiB and adds one to spare: 100,000,000 pixels are 400,000,000 bytes,
    // which round up to 382 MiB and set a limit of 383.
    const qint64 mib = (pixels * 4 + (1 << 20) - 1) / (1 << 20) + 1;
    QImageReader::setAllocationLimit(int(std::min<qint64>(mib, INT_MAX)));
}

bool Fail(QString *error, const QString &why)
{
    // Callers may pass a null error. The result is false in either case, so a failing function can
    // report and return in one statement.
    if (error)
        *error = why;
    return false;
}

// Zero stands for no resolution and stays zero both ways. Rounding lets whole values survive the
// trip: 300 dpi becomes 11811 per metre, which comes back as 300, where cutting off would give
// 299.
int DpiFromDpm(int dpm) { return dpm > 0 ? int(std::lround(dpm * 0.0254)) : 0; }
int DpmFromDpi(int dpi) { return dpi > 0 ? int(std::lround(dpi / 0.0254)) : 0; }

// What a PNG's tRNS chunk says, read from the chunks before the first IDAT.
struct PngTransparency {
    bool present = false;
    int colorType = -1;
    int bitDepth = 8;
    QByteArray data;
};

PngTransparency ReadPngTransparency(const QByteArray &bytes)
{
    PngTransparency t;
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const qint64 n = bytes.size();
    // The chunks start after the 8-byte signature. Each takes 12 bytes besides its data: length,
    // type and CRC.
    qint64 pos = 8;
    while (pos + 12 <= n) {
        const qint64 len = qFromBigEndian<std::uint32_t>(p + pos);
        // A length that runs past the end stops the walk, which keeps the reads below inside the
        // bytes. What was found before it is still returned.
        if (len > n - pos - 12)
            break;
        const char *type = reinterpret_cast<const char *>(p + pos + 4);
        if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
            // The chunk's data starts at pos + 8. Width and height fill its first 8 bytes, then
            // come the bit depth and the colour type.
            t.bitDepth = p[pos + 8 + 8];
            t.colorType = p[pos + 8 + 9];
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            t.present = true;
            t.data = bytes.mid(int(pos + 8), int(len));
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            break;
        }
        pos += 12 + len;
    }
    return t;
}

// Adds a tRNS chunk for one transparent colour before the first IDAT of a PNG written by Qt.
QByteArray InsertPngColorKey(const QByteArray &png, const QImage &image, QRgb color)
{
    // Samples are 16-bit big-endian even in an 8-bit PNG: one for a grey picture, three for RGB.
    // The image passed in must therefore be the one the PNG was written from, or the chunk would
    // not fit its colour type.
    QByteArray body;
    auto put16 = [&body](int v) {
        body.append(char((v >> 8) & 0xFF));
        body.append(char(v & 0xFF));
    };
    if (image.format() == QImage::Format_Grayscale8) {
        put16(qGray(color));
    } else {
        put16(qRed(color));
        put16(qGreen(color));
        put16(qBlue(color));
    }
    QByteArray chunk;
    char len[4];
    qToBigEndian<std::uint32_t>(std::uint32_t(body.size()), len);
    chunk.append(len, 4);
    // The CRC covers the type and the data but not the length, so these two are joined first.
    QByteArray typed = QByteArray("tRNS") + body;
    chunk.append(typed);
    char crc[4];
    qToBigEndian<std::uint32_t>(std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()),
                                                    uInt(typed.size()))),
                                crc);
    chunk.append(crc, 4);
    const int idat = png.indexOf("IDAT");
    // The search finds the chunk's type, and its length field lies 4 bytes before that, so the new
    // chunk goes in at idat - 4. The same test catches a type that was not found (-1).
    if (idat < 12)
        return QByteArray();
    QByteArray out = png;
    out.insert(idat - 4, chunk);
    return out;
}

QImage AlphaOf(const QImage &argb)
{
    QImage mask(argb.width(), argb.height(), QImage::Format_Grayscale8);
    // A picture whose pixels are all opaque gives a null mask, which FromQtImage takes as no
    // transparency.
    bool any = false;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *s = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        std::uint8_t *d = mask.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            d[x] = std::uint8_t(qAlpha(s[x]));
            any |= d[x] != 255;
        }
    }
    return any ? mask : QImage();
}

// Splits what Qt decoded into our picture and transparency.
void FromQtImage(QImage img, const PngTransparency &trns, DecodedPicture &out)
{
    if (img.format() == QImage::Format_Grayscale16)
        img = img.convertToFormat(QImage::Format_Grayscale8);
    if (img.format() == QImage::Format_Indexed8 && img.hasAlphaChannel()) {
        const QList<QRgb> table = img.colorTable();
        // Looks for a palette with exactly one fully clear entry and the rest opaque, which can
        // stay Indexed8 with a key colour. A second clear entry falls into the partial count and
        // so sends the picture on to the mask below.
        int clear = -1, partial = 0;
        for (int i = 0; i < table.size(); ++i) {
            const int a = qAlpha(table[i]);
            if (a == 0 && clear < 0)
                clear = i;
            else if (a != 255)
                ++partial;
        }
        if (clear >= 0 && partial == 0) {
            const QRgb key = table[clear] | 0xFF000000u;
            // The key is a colour, not an index. If another entry had the same red, green and
            // blue, its opaque pixels would turn transparent too, so the picture then gets a mask
            // instead.
            bool unique = true;
            for (int i = 0; i < table.size(); ++i)
                unique &= i == clear || (table[i] | 0xFF000000u) != key;
            if (unique) {
                QList<QRgb> opaque = table;
                for (QRgb &c : opaque)
                    c |= 0xFF000000u;
                img.setColorTable(opaque);
                out.image = img;
                out.kind = TransparencyColor;
                out.color = key;
                return;
            }
        }
    }
    if (img.hasAlphaChannel()) {
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        const QImage mask = AlphaOf(argb);
        // For colour types 0 (grey) and 2 (RGB) tRNS names one transparent colour. For a palette
        // it lists alpha values, which the mask branch carries.
        const bool singleColor = trns.present && (trns.colorType == 0 || trns.colorType == 2);
        if (mask.isNull()) {
            out.image = pixels::ToRgb(argb);
        } else if (singleColor) {
            const auto *d = reinterpret_cast<const std::uint8_t *>(trns.data.constData());
            // tRNS samples are 16-bit fields holding a value of the image's bit depth.
            auto sample = [&](int i) {
                // Scales a sample to 0 to 255 by bit depth: 65535 at 16 bits gives 255, 10 at 4
                // bits gives 10 * 17 = 170, and 1 at 1 bit gives 255.
                const int v = qFromBigEndian<std::uint16_t>(d + 2 * i);
                if (trns.bitDepth == 16)
                    return v / 257;
                if (trns.bitDepth < 8)
                    return std::min(255, v * (255 / ((1 << trns.bitDepth) - 1)));
                return std::min(255, v);
            };
            QRgb key = 0;
            if (trns.colorType == 0 && trns.data.size() >= 2)
                key = qRgb(sample(0), sample(0), sample(0));
            else if (trns.colorType == 2 && trns.data.size() >= 6)
                key = qRgb(sample(0), sample(1), sample(2));
            // Qt turned the keyed pixels transparent; give them back their colour.
            QImage rgb = pixels::ToRgb(argb);
            for (int y = 0; y < rgb.height(); ++y) {
                const std::uint8_t *m = mask.constScanLine(y);
                std::uint8_t *p = rgb.scanLine(y);
                for (int x = 0; x < rgb.width(); ++x)
                    if (m[x] == 0) {
                        p[3 * x] = std::uint8_t(qRed(key));
                        p[3 * x + 1] = std::uint8_t(qGreen(key));
                        p[3 * x + 2] = std::uint8_t(qBlue(key));
                    }
            }
            // A grey PNG was widened to RGB for the repair above and goes back to one channel
            // here.
            out.image = trns.colorType == 0 ? pixels::ToLuminance(rgb) : rgb;
            out.kind = TransparencyColor;
            out.color = key | 0xFF000000u;
        } else {
            out.image = pixels::ToRgb(argb);
            out.kind = TransparencyMask;
            out.mask = mask;
        }
        // Set from the decoded image, so the resolution does not depend on what the conversions
        // above carry along.
        out.image.setDotsPerMeterX(img.dotsPerMeterX());
        out.image.setDotsPerMeterY(img.dotsPerMeterY());
        return;
    }
    out.image = pixels::Normalized(img);
}

const char *QtFormatName(int format)
{
    // A null name makes DecodePicture refuse the format and PictureSizes return an empty list.
    switch (format) {
    case FormatPng: return "png";
    case FormatTiff: return "tiff";
    case FormatTga: return "tga";
    default: return nullptr;
    }
}

void PutLe16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// An 8-bit picture without a mask: colour-mapped, one byte a pixel and its palette.
QByteArray EncodeColorMappedTga(const QImage &picture)
{
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const int w = picture.width(), h = picture.height();
    if (w > 65535 || h > 65535)
        return QByteArray();
    // A Grayscale8 image has no colour table of its own, so a ramp of 256 greys is written for it.
    QList<QRgb> table = picture.colorTable();
    if (grey) {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, i, i));
    }
    if (table.isEmpty() || table.size() > 256)
        return QByteArray();
    QByteArray out;
    out.append(char(0)); // no image id
    out.append(char(1)); // a colour map
    out.append(char(1)); // uncompressed colour-mapped
    PutLe16(out, 0);
    PutLe16(out, int(table.size()));
    out.append(char(24));
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, w);
    PutLe16(out, h);
    out.append(char(8));
    out.append(char(0)); // rows bottom-up
    for (const QRgb c : table) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
    }
    // Takes w bytes of each row, not the whole scan line, because QImage pads its lines to 4
    // bytes: a width of 5 occupies 8. The last row goes first, as the header promises.
    for (int y = h - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char *>(picture.constScanLine(y)), w);
    // The 26-byte footer: two zero offsets of 4 bytes, the 17-character signature and a closing
    // zero.
    out.append(QByteArray(8, '\0'));
    out.append("TRUEVISION-XFILE.", 17);
    out.append('\0');
    return out;
}

QByteArray EncodeTga(const QImage &source, const QImage &mask)
{
    // A mask rules out the colour-mapped form, whose 24-bit palette entries have no place for
    // alpha.
    if (mask.isNull() && (source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Grayscale8))
        return EncodeColorMappedTga(source);
    const QImage rgb = pixels::ToRgb(pixels::Normalized(source));
    const int w = rgb.width(), h = rgb.height();
    if (w > 65535 || h > 65535)
        return QByteArray();
    const bool alpha = !mask.isNull();
    QByteArray out;
    out.append(char(0)); // no image id
    out.append(char(0)); // no colour map
    out.append(char(2)); // uncompressed true colour
    out.append(QByteArray(5, '\0'));
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, w);
    PutLe16(out, h);
    out.append(char(alpha ? 32 : 24));
    out.append(char(alpha ? 8 : 0)); // rows bottom-up, alpha bits
    const int bpp = alpha ? 4 : 3;
    out.reserve(out.size() + w * h * bpp);
    QByteArray row(w * bpp, '\0');
    // TGA wants blue, green, red and then alpha, so the RGB bytes are swapped. The mask is read at
    // the picture's width and height; EncodePicture drops one of another size before it gets here.
    for (int y = h - 1; y >= 0; --y) {
        const std::uint8_t *s = rgb.constScanLine(y);
        const std::uint8_t *m = alpha ? mask.constScanLine(y) : nullptr;
        for (int x = 0; x < w; ++x) {
            row[x * bpp] = char(s[3 * x + 2]);
            row[x * bpp + 1] = char(s[3 * x + 1]);
            row[x * bpp + 2] = char(s[3 * x]);
            if (alpha)
                row[x * bpp + 3] = char(m[x]);
        }
        out.append(row);
    }
    // The TGA 2.0 footer: no extension or developer area. Qt's reader requires it.
    out.append(QByteArray(8, '\0'));
    out.append("TRUEVISION-XFILE.", 17);
    out.append('\0');
    return out;
}

// Qt's TGA reader hands back whatever rows it found; we want all or nothing. It reads only
// uncompressed true colour, whose size follows from the header.
bool TgaHoldsItsRows(const QByteArray &bytes)
{
    if (bytes.size() < 18)
        return false;
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const qint64 idLength = p[0];
    const qint64 mapEntries = qFromLittleEndian<std::uint16_t>(p + 5);
    const qint64 mapBits = p[7];
    const qint64 w = qFromLittleEndian<std::uint16_t>(p + 12);
    const qint64 h = qFromLittleEndian<std::uint16_t>(p + 14);
    const qint64 bits = p[16];
    // The sum of header, id, colour map and rows. 100 by 50 pixels at 24 bits without id or map
    // need 18 + 15000 = 15018 bytes; a longer file passes, as a footer may follow. The sum is kept
    // in 64 bits because 65535 by 65535 would not fit in 32.
    const qint64 need = 18 + idLength + (p[1] ? mapEntries * ((mapBits + 7) / 8) : 0) + w * h * ((bits + 7) / 8);
    return p[2] == 2 && bytes.size() >= need;
}

QImage WithAlpha(const QImage &image, const QImage &mask)
{
    // The colour bytes stay as they are and the mask value becomes the top byte. The mask must
    // cover the whole image, since its size is not checked here.
    QImage argb = pixels::ToRgb(pixels::Normalized(image)).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        QRgb *p = reinterpret_cast<QRgb *>(argb.scanLine(y));
        const std::uint8_t *m = mask.constScanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            p[x] = (p[x] & 0x00FFFFFFu) | (std::uint32_t(m[x]) << 24);
    }
    return argb;
}

} // namespace

qint64 MaxPixels()
{
    // The first call brings Qt's limit in line, so a decode that asks for the pixel limit before
    // using QImageReader is covered even if SetMaxPixels was not called.
    std::call_once(g_qtLimitOnce, [] { SyncQtAllocationLimit(g_maxPixels.load()); });
    return g_maxPixels.load();
}

void SetMaxPixels(qint64 pixels)
{
    // Zero or a negative number restores the default.
    if (pixels <= 0)
        pixels = DefaultMaxPixels;
    g_maxPixels.store(pixels);
    // Uses up the once flag, waiting for a first synchronisation still under way on another
    // thread. Without this, a later first call of MaxPixels would set Qt's limit again.
    std::call_once(g_qtLimitOnce, [] {});
    SyncQtAllocationLimit(pixels);
}

QString FormatFileExtension(int format, ExtensionUse use)
{
    // Every code the engine names, and which writers name it too.
    static constexpr struct {
        FormatCode format;
        const char *extension;
        bool hotFolder, printSetup, exported;
    } kExtensions[] = {
        {FormatTiff, "tif", true, true, true},   {FormatCmykTiff, "tif", false, false, true},
        {FormatTga, "tga", true, true, false},   {FormatBmp, "bmp", true, true, true},
        {FormatJpeg, "jpg", true, true, true},   {FormatPict, "pct", false, false, true},
        {FormatPng, "png", true, true, true},
    };
    for (const auto &e : kExtensions) {
        if (e.format != format)
            continue;
        // A format known to the table but not offered for this use leaves the loop without a name.
        // A PICT for a hot folder then gets jpg from the last line, while a TGA for export gets an
        // empty string.
        const bool named = use == ExtensionUse::File || (use == ExtensionUse::HotFolder && e.hotFolder) ||
                           (use == ExtensionUse::PrintSetup && e.printSetup) ||
                           (use == ExtensionUse::Export && e.exported);
        if (named)
            return QString::fromLatin1(e.extension);
        break;
    }
    return use == ExtensionUse::HotFolder ? QStringLiteral("jpg") : QString();
}

int DetectFormat(const QByteArray &head, const QString &fileName)
{
    // Signatures are tested before the name, so PNG bytes in a file called x.tga are a PNG. Each
    // test checks the length first, so a short or empty head is fine.
    const auto *p = reinterpret_cast<const unsigned char *>(head.constData());
    const int n = int(head.size());
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return FormatJpeg;
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0)
        return FormatPng;
    if (n >= 4 && (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0))
        return FormatTiff;
    if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        return FormatBmp;
    // A single signature byte is weak evidence, so the version (up to 5) and the encoding (1) must
    // fit as well.
    if (n >= 4 && p[0] == 0x0A && p[1] <= 5 && p[2] == 1)
        return FormatPcx;
    if (LooksLikePict(head))
        return FormatPict;
    // Decided by the name's ending, and last, because the tests above recognise contents and must
    // win over a name.
    if (QFileInfo(fileName).suffix().compare(QLatin1String("tga"), Qt::CaseInsensitive) == 0)
        return FormatTga;
    return FormatUnknown;
}

bool DecodePicture(const QByteArray &bytes, const QString &fileName, int page, int denominator,
                   DecodedPicture &out, QString *error, const ProgressFn &progress)
{
    out = DecodedPicture();
    const qint64 maxPixels = MaxPixels();
    const int format = DetectFormat(bytes.left(kFormatHeadBytes), fileName);
    // Stored before anything can fail, so after a failure the caller still has the format that
    // PictureFailureText needs.
    out.format = format;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    if (bytes.isEmpty())
        return Fail(error, QStringLiteral("empty file"));
    if (format == FormatJpeg) {
        JpegInfo info;
        QString why;
        QImage img = DecodeJpeg(data, size_t(bytes.size()), denominator, maxPixels, &info, &why);
        if (img.isNull())
            return Fail(error, why);
        if (info.xdpi > 0) {
            img.setDotsPerMeterX(DpmFromDpi(info.xdpi));
            img.setDotsPerMeterY(DpmFromDpi(info.ydpi));
        }
        // The file's own bytes are kept next to the pixels when they show the same picture; a
        // reduced decode no longer matches them and leaves jpegSource empty.
        out.image = img;
        // The bytes of a separated file stand for inks, not for these RGB pixels: a save or a
        // stored bitmap writes the pixels.
        if (denominator <= 1 && info.components != 4)
            out.jpegSource = bytes;
        if (progress)
            progress(1, 1);
        return true;
    }
    // TGA takes one of two ways: files that IsOwnTga accepts are read here, and the rest go on to
    // Qt after the row check. PictureSizes makes the same choice and must be kept in step.
    if (format == FormatPcx || format == FormatPict || (format == FormatTga && IsOwnTga(bytes))) {
        QString why;
        QImage img;
        QSize size;
        const bool read = format == FormatPcx    ? ReadPcx(bytes, maxPixels, false, img, size, &why)
                          : format == FormatPict ? ReadPict(bytes, maxPixels, false, img, size, &why)
                                                 : ReadOwnTga(bytes, maxPixels, false, img, size, &why);
        if (!read)
            return Fail(error, why);
        out.image = pixels::Normalized(img);
        if (progress)
            progress(1, 1);
        return true;
    }
    if (format == FormatBmp) {
        QString why;
        QImage img = ParseBmpFile(data, size_t(bytes.size()), maxPixels, &why);
        if (img.isNull())
            return Fail(error, why);
        out.image = img;
        if (progress)
            progress(1, 1);
        return true;
    }
    const char *qtFormat = QtFormatName(format);
    if (!qtFormat)
        return Fail(error, QStringLiteral("unknown or unsupported picture format"));
    if (format == FormatTga && !TgaHoldsItsRows(bytes))
        return Fail(error, QStringLiteral("TGA rows cut short"));

    QByteArray copy = bytes; // QBuffer needs a non-const array
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat);
    // The pixels stay as stored; an orientation noted in the file is not applied here.
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return Fail(error, reader.errorString());
    // Qt reports 0 where a format cannot tell its number of images, which counts as one.
    const int count = std::max(1, reader.imageCount());
    int chosen = 0;
    if (count > 1) {
        // A page within range is taken as asked. A negative or too large one selects the page with
        // the most pixels, the first of equals: with 100x100, 800x600 and 800x600 it is index 1.
        if (page >= 0 && page < count) {
            chosen = page;
        } else {
            qint64 best = -1;
            for (int i = 0; i < count; ++i) {
                if (!reader.jumpToImage(i))
                    return Fail(error, QStringLiteral("damaged page table"));
                const QSize s = reader.size();
                if (qint64(s.width()) * s.height() > best) {
                    best = qint64(s.width()) * s.height();
                    chosen = i;
                }
            }
        }
        // The search leaves the reader on the last page, so it has to move to the chosen one even
        // if that was visited already.
        if (!reader.jumpToImage(chosen))
            return Fail(error, QStringLiteral("damaged page table"));
    }
    const QSize size = reader.size();
    // Refuses by the announced size, before memory is spent on the pixels. A size the reader
    // cannot tell passes here and is caught by the second check after reading.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return Fail(error, QStringLiteral("picture larger than the pixel limit"));
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return Fail(error, reader.errorString());
    if (qint64(img.width()) * img.height() > maxPixels)
        return Fail(error, QStringLiteral("picture larger than the pixel limit"));
    // Qt hands over finished alpha and not the keyed colour, so for PNG the tRNS chunk is read
    // from the bytes a second time.
    FromQtImage(img, format == FormatPng ? ReadPngTransparency(bytes) : PngTransparency(), out);
    if (out.image.isNull())
        return Fail(error, QStringLiteral("picture could not be converted"));
    if (progress)
        progress(1, 1);
    return true;
}

QString PictureFailureText(int format, const QString &detail)
{
    const char *name = nullptr;
    switch (format) {
    case FormatJpeg: name = "JPEG"; break;
    case FormatPng: name = "PNG"; break;
    case FormatTiff: name = "TIFF"; break;
    case FormatBmp: name = "BMP"; break;
    case FormatTga: name = "TGA"; break;
    case FormatPcx: name = "PCX"; break;
    case FormatPict: name = "PICT"; break;
    default:
        // This text and the two compared below must match the reasons given by the decoders letter
        // for letter. Rewording one there makes the plainer sentence here disappear without an
        // error.
        if (detail == QLatin1String("empty file"))
            return QStringLiteral("The file is empty.");
        return QStringLiteral("The file is not a picture of a kind this program reads (JPEG, PNG, TIFF, BMP, TGA, "
                              "PCX or PICT).");
    }
    QString why = detail.trimmed();
    if (why.isEmpty())
        why = QStringLiteral("damaged or cut short");
    // The number is in whole millions, rounded down: a limit of 2,500,000 reads as 2.
    if (why == QLatin1String("picture larger than the pixel limit"))
        return QStringLiteral("The picture has more pixels than this program reads (%1 million).")
            .arg(MaxPixels() / 1000000);
    if (why == QLatin1String("colour space not supported"))
        return QStringLiteral("The %1 picture is in a colour space this program does not read.")
            .arg(QLatin1String(name));
    // The sentence ends with its own full stop, so those of the reason are cut off first.
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("The %1 picture cannot be decoded: %2.").arg(QLatin1String(name), why);
}

QList<QSize> PictureSizes(const QByteArray &bytes, const QString &fileName)
{
    const int format = DetectFormat(bytes.left(kFormatHeadBytes), fileName);
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    if (format == FormatJpeg) {
        JpegInfo info;
        if (!ReadJpegInfo(data, size_t(bytes.size()), info))
            return {};
        return {QSize(info.width, info.height)};
    }
    if (format == FormatBmp) {
        // The 14-byte file header and the 4-byte size of the info header put the width at 18 and
        // the height at 22, so 26 bytes are enough.
        if (bytes.size() < 26)
            return {};
        const std::int32_t w = qFromLittleEndian<std::int32_t>(data + 18);
        const std::int32_t h = qFromLittleEndian<std::int32_t>(data + 22);
        // A negative height marks rows stored top-down: -480 is reported as 480. INT32_MIN has no
        // positive counterpart and is refused before the sign is changed.
        if (w <= 0 || h == 0 || h == INT32_MIN)
            return {};
        return {QSize(w, h < 0 ? -h : h)};
    }
    if (format == FormatPcx || format == FormatPict || (format == FormatTga && IsOwnTga(bytes))) {
        // The readers need an image to fill, which is dropped here; the size is what counts.
        QImage unused;
        QSize size;
        const bool read = format == FormatPcx    ? ReadPcx(bytes, MaxPixels(), true, unused, size, nullptr)
                          : format == FormatPict ? ReadPict(bytes, MaxPixels(), true, unused, size, nullptr)
                                                 : ReadOwnTga(bytes, MaxPixels(), true, unused, size, nullptr);
        return read ? QList<QSize>{size} : QList<QSize>{};
    }
    const char *qtFormat = QtFormatName(format);
    if (!qtFormat)
        return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return {};
    QList<QSize> sizes;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        // One page that cannot be reached or measured empties the whole answer, so a list that is
        // returned covers each page in order.
        if (count > 1 && !reader.jumpToImage(i))
            return {};
        const QSize s = reader.size();
        if (!s.isValid())
            return {};
        sizes.append(s);
    }
    return sizes;
}

int JpegQualityForOption(int option)
{
    // 0 to 3 are named steps, and other numbers are the quality itself, kept within 4 to 100: 80
    // stays 80, 150 becomes 100 and -5 becomes 4.
    switch (option) {
    case 0: return 75;
    case 1: return 50;
    case 2: return 90;
    case 3: return 100;
    default: return std::clamp(option, 4, 100);
    }
}

QByteArray EncodePicture(const EncodeRequest &request, QString *error)
{
    // Later steps work on this normalised copy, and its size is the one a mask has to match.
    const QImage held = pixels::Normalized(request.image);
    if (held.isNull()) {
        Fail(error, QStringLiteral("empty picture"));
        return QByteArray();
    }
    const bool grey = held.format() == QImage::Format_Grayscale8;
    const int xdpi = DpiFromDpm(held.dotsPerMeterX()), ydpi = DpiFromDpm(held.dotsPerMeterY());
    if (request.format == FormatCmykTiff) {
        if (request.bits != 8)
            return EncodeCmykTiff(held, xdpi, ydpi, error);
        // 8 bits of a separated file is the black ink alone: the plain 8-bit TIFF of the
        // grey picture (a colour picture is turned grey first; a keyed colour becomes a mask,
        // as the grey picture no longer holds that colour).
        EncodeRequest plain = request;
        // The second call takes the TIFF path below, so this goes one level deep.
        plain.format = FormatTiff;
        if (!grey) {
            plain.image = pixels::ToLuminance(held);
            if (request.kind == TransparencyColor) {
                plain.kind = TransparencyMask;
                plain.mask = pixels::ColorKeyMask(held, request.color);
            }
        }
        return EncodePicture(plain, error);
    }
    QImage pixelsOut;
    switch (request.format) {
    case FormatJpeg:
        // With bits 0 the picture's own kind decides: grey stays one channel and the rest becomes
        // RGB. The transparency of the request is not used for JPEG.
        if (request.bits == 8 || (request.bits == 0 && grey))
            pixelsOut = pixels::ToLuminance(held);
        else
            pixelsOut = pixels::ToRgb(held);
        return EncodeJpeg(pixelsOut, request.quality, xdpi, ydpi, error);
    case FormatPcx:
    case FormatPict:
    case FormatPng:
    case FormatTiff:
    case FormatBmp:
    case FormatTga:
        break;
    default:
        Fail(error, QStringLiteral("unknown save format"));
        return QByteArray();
    }

    // 8 asks for one byte a pixel, which grey already has and colour reaches by reduction to 256
    // colours. 0 keeps the picture as held, and other values give RGB.
    if (request.bits == 8)
        pixelsOut = grey ? held : pixels::ReducedTo256(held);
    else if (request.bits == 0)
        pixelsOut = held;
    else
        pixelsOut = pixels::ToRgb(held);
    // The resolution is set again here because the encoders below read it from the image they
    // write.
    pixelsOut.setDotsPerMeterX(held.dotsPerMeterX());
    pixelsOut.setDotsPerMeterY(held.dotsPerMeterY());

    if (request.format == FormatPcx || request.format == FormatPict) {
        // Neither carries transparency; one resolution field pair, whole dots per inch.
        const bool palette = pixelsOut.format() == QImage::Format_Indexed8
                             || pixelsOut.format() == QImage::Format_Grayscale8;
        const QByteArray bytes = request.format == FormatPcx ? EncodePcx(pixelsOut, palette ? 8 : 24, xdpi)
                                                             : EncodePict(pixelsOut, palette ? 8 : 24, xdpi);
        if (bytes.isEmpty())
            Fail(error, QStringLiteral("picture too large for the format"));
        return bytes;
    }

    QImage mask;
    // A mask of another size is dropped, since it is read row by row at the picture's size. A key
    // colour becomes a mask except for PNG, which can name the colour in a tRNS chunk.
    if (request.kind == TransparencyMask && request.mask.size() == held.size())
        mask = request.mask;
    else if (request.kind == TransparencyColor && request.format != FormatPng)
        mask = pixels::ColorKeyMask(held, request.color);

    // BMP is written from the pixels alone; the mask made above is not passed on.
    if (request.format == FormatBmp)
        return MakeBmpFile(pixelsOut);
    if (request.format == FormatTga) {
        QByteArray tga = EncodeTga(pixelsOut, mask);
        if (tga.isEmpty())
            Fail(error, QStringLiteral("picture too large for TGA"));
        return tga;
    }

    QImage toWrite = pixelsOut;
    if (request.format == FormatTiff && toWrite.format() == QImage::Format_Indexed8 && toWrite.colorCount() < 256) {
        // libtiff takes a full 256-entry colour map from Qt, which fills only the used
        // entries: pad the table so the unused ones are written as black, not as whatever
        // memory held, and the same picture always gives the same bytes.
        QList<QRgb> table = toWrite.colorTable();
        table.resize(256, qRgb(0, 0, 0));
        toWrite.setColorTable(table);
    }
    if (!mask.isNull()) {
        toWrite = WithAlpha(pixelsOut, mask);
        toWrite.setDotsPerMeterX(held.dotsPerMeterX());
        toWrite.setDotsPerMeterY(held.dotsPerMeterY());
    } else if (request.format == FormatPng && request.kind == TransparencyColor
               && toWrite.format() == QImage::Format_Indexed8) {
        // For a palette PNG, tRNS holds alpha values by index, not a colour. Writing RGB instead
        // lets InsertPngColorKey name the key by its three samples.
        toWrite = pixels::ToRgb(toWrite);
        toWrite.setDotsPerMeterX(held.dotsPerMeterX());
        toWrite.setDotsPerMeterY(held.dotsPerMeterY());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, request.format == FormatPng ? "png" : "tiff");
    if (request.format == FormatTiff)
        writer.setCompression(1); // LZW: lossless and much smaller than raw strips
    if (!writer.write(toWrite)) {
        Fail(error, writer.errorString());
        return QByteArray();
    }
    if (request.format == FormatPng && request.kind == TransparencyColor) {
        // Takes toWrite rather than the picture of the request, because the form actually written
        // decides between one grey sample and three colour samples.
        bytes = InsertPngColorKey(bytes, toWrite, request.color);
        if (bytes.isEmpty())
            Fail(error, QStringLiteral("PNG without image data"));
    }
    return bytes;
}

namespace {

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The file a save replaces: path itself, or for a link the file the links lead to, so the link
// keeps leading to the saved picture.
QString SaveTarget(const QString &path)
{
    QFileInfo info(path);
    // The step limit ends a ring of links, in which case path itself is returned.
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// A name for a temporary file in folder, short whatever the name of the file it stands in
// for: a disk takes 255 bytes for a name, which the saved file's own name may fill.
QByteArray TemporaryName(const QString &folder)
{
    // The number in base 36 has at most 13 characters, so the name takes no more than 17 bytes.
    return QFile::encodeName(folder + QStringLiteral("/.~qz")
                             + QString::number(QRandomGenerator::global()->generate64(), 36));
}

// Calls make with fresh temporary names in folder until one is not taken (make fails with
// EEXIST where it is): true with that name in name; false with name empty and errno set.
template <typename Make>
bool UnderFreshName(const QString &folder, QByteArray &name, Make make)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = TemporaryName(folder);
        if (make(name.constData()))
            return true;
        // Another name helps only against a name already taken; a full disk or a missing right
        // would fail again, so other errors end the loop at once.
        if (errno != EEXIST)
            break;
    }
    // Clearing the name may free memory and change errno, which the caller reads next.
    const int err = errno;
    name.clear();
    errno = err;
    return false;
}

// All of bytes into fd; errno is set where it fails.
bool WriteWhole(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than offered, so the loop goes on from where it stopped.
        // One interrupted by a signal before it wrote anything is repeated.
        const ssize_t done = ::write(fd, at, std::size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied; otherwise the caller would
            // report whatever an earlier call left there.
            if (done == 0)
                errno = EIO;
            return false;
        }
        at += done;
        left -= done;
    }
    return true;
}

int SystemFileSync(int fd, bool folder)
{
    // For a file fdatasync is enough: it writes the data and the size needed to read it back, but
    // may leave out the time stamps.
    return folder ? ::fsync(fd) : ::fdatasync(fd);
}

std::atomic<FileSyncCall> g_fileSync{&SystemFileSync};

int SyncFile(int fd, bool folder)
{
    // Repeats a sync interrupted by a signal; other failures go back with errno set.
    for (;;) {
        const int result = g_fileSync.load()(fd, folder);
        if (result == 0 || errno != EINTR)
            return result;
    }
}

// One per thread, so a batch opened on one thread does not take in saves made on another.
thread_local FileSyncBatch *t_saveBatch = nullptr;

// Opens path (a folder when folder is set) and forces it to the disk; empty, or why not.
QString SyncPath(const QString &path, bool folder)
{
    // O_DIRECTORY makes the open fail if the path is not a folder. Reading rights are enough for a
    // sync.
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoText(errno);
    const bool ok = SyncFile(fd, folder) == 0;
    // Saved before close, which may overwrite it.
    const int err = errno;
    ::close(fd);
    return ok ? QString() : ErrnoText(err);
}

} // namespace

FileSyncCall InstallFileSyncCall(FileSyncCall call)
{
    // Null puts the system's call back. The previous call is returned so that it can be installed
    // again afterwards.
    return g_fileSync.exchange(call ? call : &SystemFileSync);
}

// Remembers the batch in force before, so scopes can nest. They must end in reverse order and on
// the thread that opened them, as the destructor restores that thread's value.
ScopedSaveBatch::ScopedSaveBatch(FileSyncBatch &batch) : m_previous(std::exchange(t_saveBatch, &batch)) {}

ScopedSaveBatch::~ScopedSaveBatch()
{
    t_saveBatch = m_previous;
}

FileSyncBatch *ScopedSaveBatch::Current()
{
    return t_saveBatch;
}

void FileSyncBatch::Add(const QString &path)
{
    // Just notes the path; the disk is not touched until Finish.
    m_files.push_back(path);
}

bool FileSyncBatch::Finish(const QString &root, QString *error)
{
    // Takes the list out first, so the batch is empty afterwards whether or not Finish succeeds
    // and can collect the next files.
    const std::vector<QString> files = std::exchange(m_files, {});
    const QString top = root.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    // The closing slash keeps neighbours apart: with the root /a, the folder /a/b lies below it
    // but /ab does not. A root of / already ends in one.
    const QString below = top.endsWith(u'/') ? top : top + u'/'; // what a path below top starts with
    QString first;
    const auto failed = [&](const QString &path, const QString &why) {
        // The first failure is the one reported, yet the remaining files and folders are still
        // synced.
        if (first.isEmpty())
            first = QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
    };
    // The files first, so that each folder's sync covers names of files already on the disk.
    std::set<QString> seen;
    std::vector<QString> folders;
    for (const QString &file : files) {
        const QFileInfo info(file);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        // Compared as cleaned absolute paths, so a file saved twice in a batch is synced once.
        if (!seen.insert(path).second)
            continue;
        if (const QString why = SyncPath(path, false); !why.isEmpty())
            failed(path, why);
        // The holding folder, then up to the root while the file lies below it.
        QString folder = QDir::cleanPath(info.absolutePath());
        // With the root /a, the file /a/b/c/x.png adds /a/b/c, /a/b and /a. A second file in
        // /a/b/d adds that folder and stops at /a/b, whose parents are already listed. Without a
        // root, or outside it, just the holding folder is added.
        while (seen.insert(folder).second) {
            folders.push_back(folder);
            if (top.isEmpty() || folder == top || !folder.startsWith(below))
                break;
            folder = QFileInfo(folder).absolutePath();
        }
    }
    for (const QString &folder : folders)
        if (const QString why = SyncPath(folder, true); !why.isEmpty())
            failed(folder, why);
    if (first.isEmpty())
        return true;
    return Fail(error, first);
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error, FileSyncBatch *batch)
{
    // Resolved first, because rename would replace a link itself and not the file it leads to.
    const QString target = SaveTarget(path);
    const QByteArray finalName = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(finalName.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Fail(error, ErrnoText(EISDIR));
    // A rename needs rights on the folder and not on the file, so without this test a
    // write-protected file would be replaced.
    if (exists && ::access(finalName.constData(), W_OK) != 0)
        return Fail(error, ErrnoText(errno));
    // The temporary file must be in the target's own folder, since rename cannot move a file from
    // one file system to another.
    const QString folder = QFileInfo(target).absolutePath();

    // The bytes go into a file without a name where the folder allows it, so nothing is left
    // behind when the program ends half way; elsewhere under a temporary name. A replaced
    // file's permissions go to the new one, which nobody else can open meanwhile.
    const mode_t mode = exists ? 0600 : 0666;
    QByteArray temporary;
    int fd = -1;
#ifdef O_TMPFILE
    // Named later through /proc, which must be there.
    if (::access("/proc/self/fd", X_OK) == 0)
        fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#endif
    // Reached without O_TMPFILE or /proc, or when the folder's file system refuses a nameless
    // file. O_EXCL makes sure that a file already there is not opened.
    if (fd < 0 && !UnderFreshName(folder, temporary, [&](const char *name) {
            fd = ::open(name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            return fd >= 0;
        }))
        return Fail(error, ErrnoText(errno));
    // Contents, permissions and sync all come before the rename, so the final name does not lead
    // to a half-written file. The mask keeps the permission bits and drops the file type. With a
    // batch, the sync waits for its Finish.
    bool ok = WriteWhole(fd, bytes) && (!exists || ::fchmod(fd, old.st_mode & 07777) == 0)
              && (batch || SyncFile(fd, false) == 0);
    if (ok && temporary.isEmpty()) {
        // Given a name of its own first: a link cannot replace a file.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        // The entry in /proc is itself a link; AT_SYMLINK_FOLLOW gives the new name to the open
        // file behind it.
        ok = UnderFreshName(folder, temporary, [&](const char *name) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
        });
    }
    if (ok)
        ok = ::rename(temporary.constData(), finalName.constData()) == 0;
    // Keeps the reason of the step that failed, as close and unlink may change errno before it is
    // reported.
    const int err = errno;
    ::close(fd);
    if (ok) {
        // The resolved target is noted, not the link, and only after the rename, when that name
        // leads to the new file.
        if (batch)
            batch->Add(target);
        return true;
    }
    // Empty when a nameless file did not get a name; closing it has then removed it already.
    if (!temporary.isEmpty())
        ::unlink(temporary.constData());
    return Fail(error, ErrnoText(err));
}

} // namespace jvqImage
