// Damaged and hostile picture data: every loader answers with a failure, never a crash,
// a partly decoded picture or an allocation beyond the pixel limit; a failed save leaves
// the old file as it was.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Dib.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/ImageFile.h"
#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/PixelOps.h"
#include "support/ImagingFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <zlib.h>

using namespace jvqImage;
using namespace imaging_fixtures;

namespace {

// Gives a bitmap known pixels. Tests load bad data over them to see that a failed load changes
// nothing, or save them to get a well-formed file.
std::shared_ptr<IBitmap> DamagedBitmapOf(const QImage &image)
{
    auto bmp = CreateBitmap();
    bmp->SetImage(image);
    return bmp;
}

// Goes through a real save, since SaveFile writes to a path. The folder is deleted when the
// function returns, so the bytes are read into the result before that.
QByteArray PngOf(const QImage &image)
{
    auto bmp = DamagedBitmapOf(image);
    QTemporaryDir dir;
    bmp->SaveFile(dir.filePath("x.png"), FormatPng, 24, 0);
    return ReadFile(dir.filePath("x.png"));
}

// The file is called "x" without a suffix, so the format code alone chooses the encoder.
QByteArray FileOf(const QImage &image, int format)
{
    auto bmp = DamagedBitmapOf(image);
    QTemporaryDir dir;
    bmp->SaveFile(dir.filePath("x"), format, 24, 0);
    return ReadFile(dir.filePath("x"));
}

// Recomputes a chunk's checksum in place after its data was edited. chunkAt is the offset of the
// chunk's length field. The checksum covers type and data but not the length: for the 13-byte
// header chunk at 8 it runs over 17 bytes from 12 and is stored at 29.
void FixPngCrc(QByteArray &png, int chunkAt)
{
    const quint32 len = qFromBigEndian<quint32>(png.constData() + chunkAt);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + chunkAt + 4), uInt(len + 4)));
    qToBigEndian<quint32>(crc, png.data() + chunkAt + 8 + len);
}

// Takes a good 16 x 16 JPEG and rewrites the size in its frame header, leaving the picture data as
// it was. Height comes first, 5 bytes after the marker's start, then width at 7; both are 16-bit,
// so 65535 is the largest value.
QByteArray JpegWithSize(int w, int h)
{
    QByteArray jpeg = EncodeJpeg(Smooth(16, 16), 75, 0, 0);
    const int sof = jpeg.indexOf("\xFF\xC0");
    qToBigEndian<quint16>(quint16(h), jpeg.data() + sof + 5);
    qToBigEndian<quint16>(quint16(w), jpeg.data() + sof + 7);
    return jpeg;
}

TEST(ImagingDamagedInput, DamagedFilesFailAndLeaveTheBitmapAlone)
{
    const QByteArray jpeg = EncodeJpeg(Smooth(64, 64), 75, 0, 0);
    const QByteArray png = PngOf(Gradient(20, 20));
    const QByteArray tiff = MultiPageTiff({Gradient(8, 8)});
    const QByteArray bmp = FileOf(Gradient(9, 9), FormatBmp);
    const QByteArray tga = FileOf(Gradient(9, 9), FormatTga);

    QByteArray badPngChunk = png;
    // Byte 6 from the chunk's type is the third data byte, just behind the two-byte zlib header.
    // The checksum is deliberately left stale.
    badPngChunk[int(badPngChunk.indexOf("IDAT")) + 6] = char(badPngChunk[int(badPngChunk.indexOf("IDAT")) + 6] ^ 0x55);
    QByteArray hugePng = png;
    // Width and height follow the 8-byte signature and the chunk's length and type, at 16 and 20.
    qToBigEndian<quint32>(100000, hugePng.data() + 16);
    qToBigEndian<quint32>(100000, hugePng.data() + 20);
    // With a matching checksum the header is well formed, so the loader has to refuse the size
    // itself and not a damaged chunk.
    FixPngCrc(hugePng, 8);
    QByteArray badTiffOffset = tiff;
    // Bytes 4 to 7 of a TIFF hold the offset of its first directory.
    qToLittleEndian<quint32>(0x7FFFFFF0, badTiffOffset.data() + 4);
    QByteArray badTiffStrip = tiff;
    {
        // Point the strip offset (tag 273) far beyond the file.
        const int ifd = int(qFromLittleEndian<quint32>(tiff.constData() + 4));
        const int entries = qFromLittleEndian<quint16>(tiff.constData() + ifd);
        for (int i = 0; i < entries; ++i) {
            // A directory starts with a 16-bit count, then come entries of 12 bytes with the tag
            // at 0 and the value at 8. Entry 2, for example, starts 26 bytes into the directory.
            char *e = badTiffStrip.data() + ifd + 2 + 12 * i;
            if (qFromLittleEndian<quint16>(e) == 273)
                qToLittleEndian<quint32>(0x00FFFFF0, e + 8);
        }
    }
    QByteArray bmpClaimsMore = bmp;
    qToLittleEndian<qint32>(900, bmpClaimsMore.data() + 22); // height 900 with rows for 9
    QByteArray hugeBmp = bmp;
    qToLittleEndian<qint32>(100000, hugeBmp.data() + 18);
    qToLittleEndian<qint32>(100000, hugeBmp.data() + 22);

    const std::tuple<const char *, const char *, QByteArray> cases[] = {
        {"empty", "jpg", QByteArray()},
        {"not a picture", "dat", QByteArray("hello, this is text")},
        {"cut JPEG header", "jpg", jpeg.left(40)},
        {"cut JPEG data", "jpg", jpeg.left(jpeg.size() * 2 / 3)},
        {"JPEG 65535 x 65535", "jpg", JpegWithSize(65535, 65535)},
        {"bad PNG chunk", "png", badPngChunk},
        {"cut PNG", "png", png.left(png.size() - 30)},
        {"PNG 100000 x 100000", "png", hugePng},
        {"bad TIFF offset", "tif", badTiffOffset},
        {"bad TIFF strip", "tif", badTiffStrip},
        {"cut TIFF", "tif", tiff.left(40)},
        {"BMP claiming more rows", "bmp", bmpClaimsMore},
        {"BMP 100000 x 100000", "bmp", hugeBmp},
        {"cut BMP", "bmp", bmp.left(60)},
        {"cut TGA", "tga", tga.left(100)},
        {"TGA rows cut, footer kept", "tga", tga.left(100) + tga.right(26)},
    };
    QTemporaryDir dir;
    for (const auto &[name, suffix, bytes] : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.") + QLatin1String(suffix));
        ASSERT_TRUE(WriteFile(path, bytes));
        // A fresh 3 x 2 picture for each case, so pixels left by one failed load cannot hide in
        // the next.
        auto bitmap = DamagedBitmapOf(Gradient(3, 2));
        const HRESULT hr = bitmap->LoadFile(path, 0);
        EXPECT_TRUE(FAILED(hr)) << name;
        EXPECT_TRUE(pixels::SamePixels(bitmap->GetImage(), Gradient(3, 2))) << name;
        // The reduced-scale loader is held to the same rule, for the other formats as well as
        // JPEG.
        EXPECT_TRUE(FAILED(bitmap->LoadFileScaled(path, 8))) << name;
        auto file = CreateImageFile();
        file->Open(path); // may accept a readable header; must not crash
    }
    auto missing = CreateBitmap();
    // A missing file has a code of its own, so callers can tell it from a damaged one.
    EXPECT_EQ(missing->LoadFile(dir.filePath("none.jpg"), 0), STG_E_FILENOTFOUND);
}

// Builds the start of a packed DIB with the given fields, however senseless; those not written
// stay zero. The buffer is at least 40 bytes even when the size field claims 12, so the writes up
// to offset 20 stay inside it.
QByteArray DibHeader(int size, int w, int h, int bits, int compression)
{
    QByteArray d(std::max(size, 40), '\0');
    qToLittleEndian<quint32>(quint32(size), d.data());
    qToLittleEndian<qint32>(w, d.data() + 4);
    qToLittleEndian<qint32>(h, d.data() + 8);
    qToLittleEndian<quint16>(1, d.data() + 12);
    qToLittleEndian<quint16>(quint16(bits), d.data() + 14);
    qToLittleEndian<quint32>(quint32(compression), d.data() + 16);
    return d;
}

TEST(ImagingDamagedInput, DibHeadersAreCheckedAgainstTheBytesGiven)
{
    // Exactly the 48 bytes a 4 x 4 picture of 24 bits needs, as 12-byte rows take no padding. The
    // case with height 40 would need 480.
    const QByteArray rows(4 * 4 * 3, '\x7F');
    const std::pair<const char *, QByteArray> cases[] = {
        {"header below 40", DibHeader(12, 4, 4, 24, 0) + rows},
        {"width 0", DibHeader(40, 0, 4, 24, 0) + rows},
        {"negative width", DibHeader(40, -4, 4, 24, 0) + rows},
        {"height 0", DibHeader(40, 4, 0, 24, 0) + rows},
        {"bit count 3", DibHeader(40, 4, 4, 3, 0) + rows},
        {"RLE compression", DibHeader(40, 4, 4, 8, 1) + rows},
        {"unknown compression", DibHeader(40, 4, 4, 24, 77) + rows},
        {"rows beyond the bytes", DibHeader(40, 4, 40, 24, 0) + rows},
        {"palette beyond the bytes", DibHeader(40, 4, 4, 8, 0)},
        {"100000 x 100000", DibHeader(40, 100000, 100000, 24, 0) + rows},
        {"size overflowing 32 bits", DibHeader(40, 0x7FFFFFFF, 0x7FFFFFFF, 32, 0) + rows},
        {"cut header", DibHeader(40, 4, 4, 24, 0).left(30)},
    };
    for (const auto &[name, dib] : cases) {
        auto bmp = DamagedBitmapOf(Gradient(2, 2));
        EXPECT_TRUE(FAILED(bmp->LoadPackedDib(reinterpret_cast<const std::uint8_t *>(dib.constData()),
                                              size_t(dib.size()))))
            << name;
        EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), Gradient(2, 2))) << name;
    }
    // The control case: the same header and rows with nothing wrong must load, which shows that
    // the refusals above come from the altered fields.
    const QByteArray good = DibHeader(40, 4, 4, 24, 0) + rows;
    auto bmp = CreateBitmap();
    EXPECT_EQ(bmp->LoadPackedDib(reinterpret_cast<const std::uint8_t *>(good.constData()), size_t(good.size())), S_OK);
    EXPECT_EQ(bmp->LoadPackedDib(nullptr, 0), E_POINTER);
}

TEST(ImagingDamagedInput, PixelLimitIsASetting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.png");
    // Both files are written before the limit drops, as making them also goes through the engine.
    ASSERT_TRUE(WriteFile(path, PngOf(Gradient(30, 30))));
    const QString jpg = dir.filePath("p.jpg");
    ASSERT_TRUE(WriteFile(jpg, EncodeJpeg(Smooth(30, 30), 75, 0, 0)));
    // 30 x 30 is 900 pixels, above 500. The limit is shared state outside the bitmap, so it must
    // be put back or later tests in this process would fail too; the checks in between are
    // EXPECTs, which do not return early.
    SetMaxPixels(500);
    auto bmp = CreateBitmap();
    EXPECT_TRUE(FAILED(bmp->LoadFile(path, 0)));
    EXPECT_TRUE(FAILED(bmp->LoadFile(jpg, 0)));
    EXPECT_THROW(bmp->Create(30, 30, 24, 0), ComError);
    SetMaxPixels(DefaultMaxPixels);
    EXPECT_EQ(bmp->LoadFile(path, 0), S_OK);
    EXPECT_EQ(bmp->LoadFile(jpg, 0), S_OK);
}

TEST(ImagingDamagedInput, FailedSaveLeavesTheOldFileByteIdentical)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.png");
    const QByteArray old = PngOf(Gradient(4, 4));
    ASSERT_TRUE(WriteFile(path, old));
    // About 270,000 bytes as a BMP, far beyond the 4096 allowed below.
    auto big = DamagedBitmapOf(Gradient(300, 300));

    // A file-size limit makes the write fail half way, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which would end the test process. Once it is ignored,
    // the write returns an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit alone leaves the hard one in place, so the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        big->SaveFile(path, FormatBmp, 24, 0);
    } catch (const ComError &) {
        threw = true;
    }
    // Limit and handler go back before the expectations run, so a failed check cannot leave the
    // process restricted.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadFile(path), old);
    // The old file must be the one entry left, so the failed save has also cleared up what it had
    // written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.png")});

    // An unwritable target (a folder of that name) fails too and leaves nothing behind.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    EXPECT_THROW(big->SaveFile(dir.filePath("folder.png"), FormatPng, 24, 0), ComError);

    // A successful save replaces the file whole.
    big->SaveFile(path, FormatPng, 24, 0);
    auto back = CreateBitmap();
    ASSERT_EQ(back->LoadFile(path, 0), S_OK);
    // The old picture was 4 wide, so 300 proves that the new one is in place.
    EXPECT_EQ(back->GetWidth(), 300);
}

TEST(ImagingDamagedInput, SmallSaveOnAFullDiskFailsAndLeavesNoFile)
{
    // A picture smaller than the file's write buffer reaches the disk only when the file is
    // committed; a full disk then must still fail the save, not leave an empty file behind.
    QTemporaryDir dir;
    const QString path = dir.filePath("small.bmp");
    auto small = DamagedBitmapOf(Gradient(40, 40)); // about 5 KB as a BMP
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Well below the roughly 5 KB to be written, so the commit is bound to hit the limit.
    limit.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool threw = false;
    try {
        small->SaveFile(path, FormatBmp, 24, 0);
    } catch (const ComError &) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    // Nothing stood at this path before, so the folder has to be as empty as it was.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A save writes a temporary file beside the one it replaces: a name that fills (nearly) all
// the 255 bytes a disk takes for one name is written, and written again, all the same. The
// replaced file keeps its permissions, and no temporary file is left.
TEST(ImagingDamagedInput, SaveReplacesAFileWhoseNameFillsTheDisksLimit)
{
    QTemporaryDir dir;
    const QString wide = QString(83, QChar(0x674E)); // 249 bytes in UTF-8
    // With ".png" added the names take 249, 255 and 253 bytes. The last has just 87 characters,
    // which tells a limit counted in bytes from one counted in characters.
    for (const QString &stem : {QString(245, u'a'), QString(251, u'b'), wide}) {
        const QString name = stem + QStringLiteral(".png");
        SCOPED_TRACE(name.toUtf8().size());
        const QString path = dir.filePath(name);
        DamagedBitmapOf(Gradient(4, 4))->SaveFile(path, FormatPng, 24, 0);
        // Set between the two saves, so the second one has particular permissions to carry over to
        // the new file.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        try {
            DamagedBitmapOf(Gradient(30, 20))->SaveFile(path, FormatPng, 24, 0);
        } catch (const ComError &e) {
            ADD_FAILURE() << "save failed: " << e.what();
        }
        auto back = CreateBitmap();
        ASSERT_EQ(back->LoadFile(path, 0), S_OK);
        EXPECT_EQ(back->GetWidth(), 30);
        // The mask drops Qt's separate bits for the current user (0x0700), which depend on who
        // runs the test.
        EXPECT_EQ(QFile::permissions(path) & 0x7077, // owner, group, others
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        // Hidden files are listed too, so a leftover temporary file with a leading dot would show
        // up.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        // The next name expects to be alone in the folder.
        ASSERT_TRUE(QFile::remove(path));
    }
}

} // namespace
