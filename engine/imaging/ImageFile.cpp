/*
 * Answers questions about a picture file from its bytes: format, image sizes, estimated JPEG
 * quality, bits per pixel and EXIF tags. CImageFile keeps the file's bytes from a successful open
 * along with what was worked out then; tags and bits per pixel are worked out from those bytes on
 * each request. A tag read first walks the EXIF directories for loops and only then lets Exiv2
 * parse. The free functions serve callers without such an object: they read a file whole, put
 * failures into words and pick a JPEG reduction.
 */
#include "engine/imaging/ImageFile.h"

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/FileBytes.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/PaletteFormatReaders.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace jvqImage {

namespace {

std::once_flag g_exivOnce;

void InitExiv2()
{
    // XmpParser::initialize is not thread-safe by itself. With call_once the first caller runs it
    // while others wait, so tags may be read from several threads.
    std::call_once(g_exivOnce, [] {
        // Damaged metadata is an ordinary "no tags" for us, not something to print.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// The TIFF block that holds a file's EXIF directories: a JPEG's "Exif" APP1 segment, or
// the whole of a TIFF file. Empty when there is none.
QByteArray ExifTiffBlock(const QByteArray &bytes)
{
    if (bytes.startsWith("II*\0") || bytes.startsWith("MM\0*"))
        return bytes;
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const qsizetype n = bytes.size();
    // A JPEG opens with the two bytes FF D8, which is why the segment walk below starts at 2.
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return {};
    qsizetype pos = 2;
    // Each segment is FF, a marker byte, then a big-endian length that counts its own two bytes
    // but not the marker. A segment at 2 with length 16 is therefore followed by one at 2 + 2 + 16
    // = 20.
    while (pos + 4 <= n && p[pos] == 0xFF) {
        const int marker = p[pos + 1];
        const int len = (p[pos + 2] << 8) | p[pos + 3];
        // 0xDA starts the compressed scan, which has no segment structure to step through. A
        // length below 2 could not even cover its own field.
        if (marker == 0xDA || len < 2)
            break;
        // The 8 is two length bytes plus the six of the identifier, whose two zeros need the
        // explicit size. The TIFF block thus starts 10 bytes past the FF; in a truncated file, mid
        // returns just the bytes that are there.
        if (marker == 0xE1 && len >= 8 && bytes.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6))
            return bytes.mid(pos + 10, len - 8);
        pos += 2 + len;
    }
    return {};
}

// False when the directories of the TIFF block link back to one already walked: such a
// chain is damaged, and the reader would otherwise take tags from a directory whose place
// in the file cannot be trusted. Directories past the block's end are left to the reader.
bool ExifDirectoriesAcyclic(const QByteArray &tiff)
{
    // A TIFF header takes 8 bytes, with the first directory's offset at 4. The empty block of a
    // file without EXIF also passes here, leaving the decision to Exiv2.
    if (tiff.size() < 8)
        return true;
    const bool little = tiff.startsWith("II");
    const auto *p = reinterpret_cast<const std::uint8_t *>(tiff.constData());
    const qsizetype n = tiff.size();
    // Neither this reader nor the next checks bounds; every call must follow a test that its bytes
    // lie inside the block.
    auto u16 = [&](qsizetype at) -> quint32 {
        return little ? quint32(p[at] | (p[at + 1] << 8)) : quint32((p[at] << 8) | p[at + 1]);
    };
    auto u32 = [&](qsizetype at) -> quint32 {
        // The bytes are widened before shifting, since a high byte shifted by 24 as an int would
        // run into the sign bit.
        return little ? quint32(p[at]) | (quint32(p[at + 1]) << 8) | (quint32(p[at + 2]) << 16) | (quint32(p[at + 3]) << 24)
                      : (quint32(p[at]) << 24) | (quint32(p[at + 1]) << 16) | (quint32(p[at + 2]) << 8) | quint32(p[at + 3]);
    };
    // An explicit stack replaces recursion, so a long chain of directories cannot exhaust the call
    // stack.
    std::vector<quint32> pending{u32(4)};
    std::vector<quint32> seen;
    while (!pending.empty()) {
        const quint32 at = pending.back();
        pending.pop_back();
        if (at == 0 || qsizetype(at) + 2 > n)
            continue;
        // Any offset met twice is refused, even when two different links merely share a directory.
        // This also guarantees that the walk ends, because each pass either drops an offset or
        // records a new one.
        if (std::find(seen.begin(), seen.end(), at) != seen.end())
            return false;
        seen.push_back(at);
        const quint32 count = u16(at);
        // Entries take 12 bytes each and the link to the next directory follows them: a directory
        // at 8 with 3 entries has its link at 8 + 2 + 36 = 46.
        const qsizetype end = qsizetype(at) + 2 + qsizetype(count) * 12;
        // The count comes from the file and may claim more entries than fit, so the loop stops at
        // the last one lying wholly inside the block.
        for (quint32 i = 0; i < count && qsizetype(at) + 2 + qsizetype(i + 1) * 12 <= n; ++i) {
            const qsizetype entry = qsizetype(at) + 2 + qsizetype(i) * 12;
            const quint32 tag = u16(entry);
            // Exif, GPS and interoperability directories.
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005)
                pending.push_back(u32(entry + 8));
        }
        if (end + 4 <= n)
            pending.push_back(u32(end));
    }
    return true;
}

// The libjpeg base luminance table, in the zig-zag-free natural order libjpeg stores.
constexpr int StdLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                  14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                  18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                  49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Estimates the quality a JPEG was written at from its first quantisation table (DQT
// with 8-bit entries), inverting libjpeg's quality scaling.
int EstimateJpegQuality(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const qsizetype n = bytes.size();
    // The caller has already detected a JPEG, so the two start bytes are skipped without a test.
    qsizetype pos = 2;
    while (pos + 4 <= n && p[pos] == 0xFF) {
        const int marker = p[pos + 1];
        const int len = (p[pos + 2] << 8) | p[pos + 3];
        if (marker == 0xDA || len < 2)
            break;
        // The 65 is one byte of precision and table number plus 64 entries; a high nibble of 0
        // means 8-bit entries. Other tables are stepped over and the search goes on.
        if (marker == 0xDB && len >= 2 + 65 && pos + 2 + len <= n && (p[pos + 4] >> 4) == 0) {
            // The table is stored in zig-zag order; the average ratio does not care.
            double sum = 0;
            // ZigZag[i] is the natural-order place of the i-th stored entry, so each entry is
            // divided by the base value of the same frequency: i = 2 maps to place 8, whose base
            // is 12.
            static constexpr int ZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                               12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                               35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                               58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
            // libjpeg writes an entry as (base * scale + 50) / 100; solving that for scale gives
            // this term, and averaging evens out the rounding.
            for (int i = 0; i < 64; ++i)
                sum += (p[pos + 5 + i] * 100.0 - 50.0) / StdLuminance[ZigZag[i]];
            const double scale = std::max(1.0, sum / 64.0);
            // libjpeg uses scale = 200 - 2q from quality 50 up and 5000 / q below it. A scale of
            // 50 gives back 75, and 200 gives 25. The floor of 1 above means the finest tables
            // come out as 99.5, rounded to 100.
            const double q = scale <= 100.0 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
            return std::clamp(int(std::lround(q)), 4, 100);
        }
        pos += 2 + len;
    }
    // Reached when no 8-bit table turns up before the scan or the end of the segments.
    return 75;
}

class CImageFile : public IImageFile, public IExif {
public:
    HRESULT Open(const QString &path) override
    {
        return CodeOf([&] { return OpenFile(path); });
    }

    HRESULT OpenFile(const QString &path)
    {
        QFile file(path);
        // Tested before opening so that a missing file and an unreadable one get different codes.
        if (!file.exists())
            return STG_E_FILENOTFOUND;
        if (!file.open(QIODevice::ReadOnly))
            return STG_E_ACCESSDENIED;
        // Metadata may lie anywhere in the file, so the whole file is read.
        return OpenBytes(file.readAll(), path);
    }

    HRESULT OpenBytes(const QByteArray &bytes, const QString &path)
    {
        const int format = DetectFormat(bytes.left(kFormatHeadBytes), path);
        // Both lookups finish before any member changes, so a failed open leaves the previously
        // opened picture answering queries.
        const QList<QSize> sizes = PictureSizes(bytes, path);
        if (sizes.isEmpty())
            return E_FILE_INVALID;
        m_bytes = bytes;
        m_path = path;
        m_format = format;
        m_sizes = sizes;
        m_option = format == FormatJpeg ? EstimateJpegQuality(bytes) : 0;
        return S_OK;
    }

    qint64 GetFileSize() override { return m_bytes.size(); }
    int GetImageCount() override { return int(m_sizes.size()); }

    QSize GetMainImageSize() override
    {
        QSize best;
        // Areas are compared in 64 bits, since 50,000 x 50,000 already overflows a 32-bit int.
        for (const QSize &s : m_sizes)
            if (qint64(s.width()) * s.height() > qint64(best.width()) * best.height())
                best = s;
        return best;
    }

    QSize GetImageSize(int index) override
    {
        return index >= 0 && index < m_sizes.size() ? m_sizes.at(index) : QSize();
    }

    int GetFormat() override { return m_format; }

    HRESULT GetBitsPerPixel(int *bits) override
    {
        if (!bits)
            return E_POINTER;
        // A successful open never stores an empty size list, so an empty one means that no file
        // has been opened.
        if (m_sizes.isEmpty())
            return E_UNEXPECTED;
        return CodeOf([&]() -> HRESULT {
            const auto *data = reinterpret_cast<const std::uint8_t *>(m_bytes.constData());
            // A JPEG's header is enough for the answer. Other formats are decoded in full on every
            // call, as the result is not kept, so callers should hold on to it.
            if (m_format == FormatJpeg) {
                JpegInfo info;
                if (!ReadJpegInfo(data, size_t(m_bytes.size()), info) || info.components <= 0)
                    return E_FILE_INVALID;
                *bits = info.components * 8;
                return S_OK;
            }
            DecodedPicture picture;
            if (!DecodePicture(m_bytes, m_path, -1, 1, picture))
                return E_FILE_INVALID;
            *bits = picture.kind != TransparencyNone ? 32 : picture.image.format() == QImage::Format_RGB888 ? 24 : 8;
            return S_OK;
        });
    }
    int GetSaveOption() override { return m_option; }

    HRESULT GetTag(int tag, Variant *value) override
    {
        if (!value)
            return E_POINTER;
        // Cleared first, so that the S_FALSE path hands back an empty value rather than the
        // caller's old one.
        value->Clear();
        bool found = false;
        // The flag, not the text, tells whether the tag exists: a tag with empty text still gives
        // S_OK.
        const QString text = ReadExifTag(m_bytes, tag, &found);
        if (!found)
            return S_FALSE;
        value->SetBstr(text);
        return S_OK;
    }

private:
    QByteArray m_bytes;
    QString m_path;
    int m_format = FormatUnknown;
    QList<QSize> m_sizes;
    int m_option = 0;
};

} // namespace

QString ReadExifTag(const QByteArray &bytes, int tag, bool *found)
{
    if (found)
        *found = false;
    if (bytes.isEmpty())
        return QString();
    // This must come before readMetadata, so that Exiv2 never parses a block whose directories
    // link back on themselves.
    if (!ExifDirectoriesAcyclic(ExifTiffBlock(bytes)))
        return QString();
    InitExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                               long(bytes.size()));
        if (!image.get())
            return QString();
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        for (const Exiv2::Exifdatum &datum : exif) {
            // Only the number is compared, not the directory it came from, so the first match in
            // Exiv2's order is returned.
            if (datum.tag() != tag)
                continue;
            // Thumbnail directories repeat tags of the main image; the main ones come first.
            QString text;
            // For a comment value, toString would put the character set in front of the text;
            // comment() returns the text alone.
            if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&datum.value()))
                text = QString::fromStdString(comment->comment());
            else
                text = QString::fromStdString(datum.toString());
            // EXIF text is stored with a terminating zero and sometimes padded with more, so "abc"
            // followed by two zeros becomes "abc".
            while (text.endsWith(QChar(0)))
                text.chop(1);
            if (found)
                *found = true;
            return text;
        }
    } catch (const std::exception &) {
        // Metadata Exiv2 refuses: the file simply has no tags for us.
    }
    return QString();
}

std::shared_ptr<IImageFile> CreateImageFile() { return std::make_shared<CImageFile>(); }

HRESULT ReadPictureFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.exists())
        return STG_E_FILENOTFOUND;
    if (!file.open(QIODevice::ReadOnly))
        return STG_E_ACCESSDENIED;
    // The limit is 2,147,483,647 bytes, and a file of exactly that size still passes. Testing
    // before the read avoids allocating for a file that will be refused.
    if (file.size() > (qint64(1) << 31) - 1)
        return E_OUTOFMEMORY;
    bytes = file.readAll();
    // A short read counts as a failure, but bytes then still holds the part that was read.
    return bytes.size() == file.size() ? S_OK : STG_E_ACCESSDENIED;
}

// Words the codes ReadPictureFile returns. Any other value, S_OK included, gets the last text, so
// call it only after a failure.
QString PictureFileReadFailureText(HRESULT hr)
{
    if (hr == STG_E_FILENOTFOUND)
        return QStringLiteral("The file does not exist.");
    if (hr == E_OUTOFMEMORY)
        return QStringLiteral("The file is larger than this program reads (2 GB).");
    return QStringLiteral("The file cannot be opened or read whole (no permission to read it, or a read error).");
}

QString PictureBytesFailureText(const QByteArray &bytes, const QString &path)
{
    DecodedPicture unused;
    QString why;
    // An eighth of a JPEG is enough to meet what is wrong with it, at a fraction of the cost.
    if (DecodePicture(bytes, path, -1, 8, unused, &why))
        return QString();
    return PictureFailureText(DetectFormat(bytes.left(kFormatHeadBytes), path), why);
}

// OpenBytes can both throw and return a failure code; either becomes null here, so callers have
// just the pointer to test.
std::shared_ptr<IImageFile> OpenImageFileBytes(const QByteArray &bytes, const QString &path)
{
    auto file = std::make_shared<CImageFile>();
    HRESULT opened = E_FAIL;
    try {
        opened = file->OpenBytes(bytes, path);
    } catch (...) {
        return nullptr; // a damaged file is no picture here; its decode says why
    }
    return opened == S_OK ? file : nullptr;
}

int ScaleCovering(QSize picture, int width, int height)
{
    // The strongest reduction is tried first and both sides must cover. Taking a scaled side as
    // side / d, a 4000 x 3000 picture for 900 x 700 fails at 8 (500 x 375) and passes at 4 (1000 x
    // 750).
    for (int d : {8, 4, 2}) {
        if (JpegScaledSide(picture.width(), d) >= width && JpegScaledSide(picture.height(), d) >= height)
            return d;
    }
    return 1;
}

int ScaleCovering(const QString &path, int width, int height)
{
    QFile file(path);
    // Every failure in this function gives 1, the unreduced size, which is the choice that loses
    // no detail.
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    if (DetectFormat(bytes.left(16), path) != FormatJpeg)
        return 1;
    JpegInfo info;
    if (!ReadJpegInfo(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size()), info))
        return 1;
    return ScaleCovering(QSize(info.width, info.height), width, height);
}

} // namespace jvqImage
