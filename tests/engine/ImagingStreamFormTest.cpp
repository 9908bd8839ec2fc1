// The bitmap's own stream form: round trips, identical bytes for identical pictures, the
// JPEG source passed through, and refusal of damaged streams without touching the bitmap.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/PixelOps.h"
#include "engine/imaging/StreamForm.h"
#include "support/ImagingFixtures.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace jvqImage;
using namespace imaging_fixtures;

namespace {

// Exercises the bitmap's stream format from both sides: helpers turn a QImage into a bitmap, a
// bitmap into bytes and bytes back into a bitmap, and the tests compare pixels, header fields and
// whole byte strings. Several tests patch a good stream at fixed offsets, so they depend on the
// little-endian layout: magic at 0, version at 4, width at 6, height at 10, payload kind at 28,
// payload length at 29 and payload from 33. Loading is tried through LoadFromStream, which throws
// ComError, and through IPersistStream, which returns codes. After a refused load the tests check
// that the target bitmap still has its old picture.
std::shared_ptr<IBitmap> StreamBitmapOf(const QImage &image)
{
    auto bmp = CreateBitmap();
    bmp->SetImage(image);
    return bmp;
}

// Sets the stream options on the bitmap itself, so they stay set after the call. Saves with flags
// 0, the fixed deflate that the byte comparisons rely on.
QByteArray Saved(const std::shared_ptr<IBitmap> &bmp)
{
    MemoryStream stream;
    bmp->SetStreamOptions(1, 2);
    bmp->SaveToStream(&stream, 0);
    return stream.Bytes();
}

// A refused stream leaves here as a ComError, so a test that calls this with bad bytes ends at the
// call instead of getting a null or empty bitmap.
std::shared_ptr<IBitmap> Loaded(const QByteArray &bytes)
{
    MemoryStream stream(bytes);
    auto bmp = CreateBitmap();
    bmp->LoadFromStream(&stream, 0);
    return bmp;
}

TEST(ImagingStreamForm, RoundTripKeepsPixelsResolutionAndTransparency)
{
    QImage grey = pixels::ToLuminance(Gradient(9, 4));
    struct Case {
        const char *name;
        // Each picture is built only when its case runs. The grey case captures a local by
        // reference, so the list must not outlive this test body.
        std::function<std::shared_ptr<IBitmap>()> make;
    };
    const Case cases[] = {
        {"colour", [] { return StreamBitmapOf(Gradient(13, 7)); }},
        {"grey", [&] { return StreamBitmapOf(grey); }},
        {"palette", [] { auto b = StreamBitmapOf(Gradient(5, 5)); b->ReduceColors(); return b; }},
        {"colour key", [] { auto b = StreamBitmapOf(Gradient(6, 6)); b->MakeColorTransparent(RGB(37, 7, 91 + 13)); return b; }},
        {"mask", [] { auto b = StreamBitmapOf(Gradient(6, 6)); b->HueKey(0.5f, 0.2f, 0.1f, 0.0f, 0.0f); return b; }},
        {"empty", [] { auto b = CreateBitmap(); b->Reset(0); return b; }},
    };
    for (const Case &c : cases) {
        auto bmp = c.make();
        // The empty picture takes no part in the resolution checks, here or after loading; it is
        // compared by pixels, format, mask and saved bytes only.
        if (bmp->GetWidth() > 0)
            QueryInterface<IResolution>(bmp)->SetResolution(300, 150);
        auto back = Loaded(Saved(bmp));
        EXPECT_TRUE(pixels::SamePixels(back->GetImage(), bmp->GetImage())) << c.name;
        EXPECT_EQ(back->GetImage().format(), bmp->GetImage().format()) << c.name;
        if (bmp->GetWidth() > 0) {
            // The tolerance leaves room for whole dots per metre, the unit QImage holds: 150 dpi
            // is 5905.5 per metre, and 5906 of them read back as 150.012 dpi.
            EXPECT_NEAR(QueryInterface<IResolution>(back)->GetXResolution(), 300.0, 0.05) << c.name;
            EXPECT_NEAR(QueryInterface<IResolution>(back)->GetYResolution(), 150.0, 0.05) << c.name;
        }
        auto m1 = bmp->GetMaskBitmap(), m2 = back->GetMaskBitmap();
        // Must be an ASSERT: if only the first bitmap had a mask, the code below would call
        // through a null m2.
        ASSERT_EQ(bool(m1), bool(m2)) << c.name;
        if (m1) {
            EXPECT_TRUE(pixels::SamePixels(m1->GetImage(), m2->GetImage())) << c.name;
        }
        // Saving the loaded bitmap again must give the same bytes, which also catches a stored
        // field that was lost on loading but shows in none of the comparisons above.
        EXPECT_EQ(Saved(back), Saved(bmp)) << c.name;
    }
}

TEST(ImagingStreamForm, EqualPicturesGiveIdenticalBytes)
{
    auto a = StreamBitmapOf(Gradient(20, 10));
    // Saving must not alter what the next save writes, so one bitmap saved twice is compared with
    // itself first.
    EXPECT_EQ(Saved(a), Saved(a));
    // Built apart: one flipped twice, one resampled from a copy of the same picture.
    auto b = StreamBitmapOf(Gradient(20, 10));
    QueryInterface<IImageEdit>(b)->FlipX();
    QueryInterface<IImageEdit>(b)->FlipX();
    // This one gets its pixels through a painter instead of SetImage. The painter from GetDC is
    // handed back with ReleaseDC before the bitmap is saved.
    auto c = CreateBitmap();
    c->Create(20, 10, 24, 0);
    QPainter *p = c->GetDC();
    p->drawImage(0, 0, Gradient(20, 10));
    c->ReleaseDC(p);
    EXPECT_EQ(Saved(a), Saved(b));
    EXPECT_EQ(Saved(a), Saved(c));

    // The file forms used for picture digests are stable too.
    MemoryStream s1, s2;
    a->SaveToStreamAs(&s1, FormatPng, 24, 2);
    b->SaveToStreamAs(&s2, FormatPng, 24, 2);
    EXPECT_EQ(s1.Bytes(), s2.Bytes());
    EXPECT_TRUE(s1.Bytes().startsWith("\x89PNG"));
}

// Rows packed without padding, deflated by zlib at level 6: the fixed form, computed
// apart from the engine.
QByteArray Level6(const QImage &rgb)
{
    QByteArray raw;
    // QImage pads its rows to a multiple of four bytes, so each row is copied by its pixel bytes
    // alone. At 97 pixels wide that is 291 bytes out of a 292-byte scan line.
    for (int y = 0; y < rgb.height(); ++y)
        raw.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    // The length goes into compress2 as the room available and comes back as the bytes used, which
    // is why the buffer starts at the worst case and is cut down afterwards.
    uLongf length = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(length), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &length,
                        reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), 6),
              Z_OK);
    out.resize(qsizetype(length));
    return out;
}

// Unlike Saved, this leaves the bitmap's stream options alone, so the two together show whether
// the options change the bytes.
QByteArray SavedWith(const std::shared_ptr<IBitmap> &bmp, int flags)
{
    MemoryStream stream;
    bmp->SaveToStream(&stream, flags);
    return stream.Bytes();
}

// Grain that deflate cannot squeeze, and a smooth picture that it can.
QImage Noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) {
            // A fixed start value gives the same noise on each run. The top byte is taken because
            // the low bits of such a generator repeat after short periods; the first state is
            // 87628868, which gives the byte 5.
            state = state * 1664525u + 1013904223u;
            image.scanLine(y)[x] = uchar(state >> 24);
        }
    return image;
}

TEST(ImagingStreamForm, FixedDeflateIsZlibLevelSixAndTheFastOneReadsBackTheSame)
{
    // The payload after the 29-byte header and its 4-byte length.
    for (const QImage &picture : {Gradient(97, 61).convertToFormat(QImage::Format_RGB888), Noise(64, 48)}) {
        auto bmp = StreamBitmapOf(picture);
        const QByteArray fixed = SavedWith(bmp, 0);
        const QByteArray expected = Level6(picture);
        ASSERT_EQ(fixed.size(), 33 + expected.size());
        EXPECT_EQ(fixed.mid(33), expected);
        // The bitmap saved before had no stream options set by this test; Saved sets them, and the
        // bytes must still agree.
        EXPECT_EQ(Saved(bmp), fixed);

        const QByteArray fast = SavedWith(bmp, StreamSaveFastDeflate);
        // Only the first 29 bytes can be compared: the length that follows differs as soon as the
        // two deflate results differ in size.
        EXPECT_EQ(fast.left(29), fixed.left(29));
        // The fast form may be larger than level 6 but must stay within zlib's own worst case for
        // the raw rows, which is 17751 bytes of them for the 97 x 61 picture.
        EXPECT_LE(qint64(fast.size() - 33), qint64(compressBound(uLong(picture.width() * picture.height() * 3))));
        auto back = Loaded(fast);
        EXPECT_TRUE(pixels::SamePixels(back->GetImage(), picture));
        // Read back and saved again the fixed way, it gives the fixed bytes: digests of
        // a picture do not depend on how it was once stored.
        EXPECT_EQ(Saved(back), fixed);
    }
    // The fast flag leaves a picture's unchanged source JPEG as it is.
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(Gradient(40, 30).save(path, "JPEG", 90));
    auto jpeg = CreateBitmap();
    ASSERT_EQ(jpeg->LoadFile(path, 0), S_OK);
    EXPECT_EQ(SavedWith(jpeg, StreamSaveFastDeflate), SavedWith(jpeg, 0));
}

TEST(ImagingStreamForm, UnchangedJpegKeepsItsSourceAndAFlippedOneIsDeflated)
{
    QTemporaryDir dir;
    const QByteArray jpeg = EncodeJpeg(Smooth(40, 30), 88, 72, 72);
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(WriteFile(path, jpeg));
    auto bmp = CreateBitmap();
    // The bitmap has to come from LoadFile for this test: the ones given a QImage through SetImage
    // are stored as deflated rows, as the test above shows.
    ASSERT_EQ(bmp->LoadFile(path, 0), S_OK);
    const QByteArray stream = Saved(bmp);
    EXPECT_TRUE(stream.contains(jpeg));
    MemoryStream asJpeg;
    // Asked for a JPEG, the unchanged bitmap hands out its source byte for byte instead of
    // encoding the pixels again, which would lose quality.
    bmp->SaveToStreamAs(&asJpeg, FormatJpeg, 24, 2);
    EXPECT_EQ(asJpeg.Bytes(), jpeg);

    auto back = Loaded(stream);
    EXPECT_TRUE(QueryInterface<IBitmapProperties>(back)->HoldsJpegSource());
    EXPECT_TRUE(pixels::SamePixels(back->GetImage(), bmp->GetImage()));

    QueryInterface<IImageEdit>(bmp)->FlipY();
    const QByteArray flipped = Saved(bmp);
    // Looks for 64 bytes from just behind the two-byte start marker, so that even a partly kept
    // source would be noticed, not just a complete one.
    EXPECT_FALSE(flipped.contains(jpeg.mid(2, 64)));
    EXPECT_EQ(flipped.at(28), '\0'); // payload kind: deflated rows
    EXPECT_FALSE(QueryInterface<IBitmapProperties>(bmp)->HoldsJpegSource());
}

TEST(ImagingStreamForm, DamagedStreamsFailAndLeaveTheBitmapAsItWas)
{
    const QByteArray good = Saved(StreamBitmapOf(Gradient(16, 16)));
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    QByteArray newerVersion = good;
    qToLittleEndian<quint16>(2, newerVersion.data() + 4);
    QByteArray hugeSize = good;
    // 100,000 on each side makes 10,000,000,000 pixels, a count that no longer fits 32 bits.
    qToLittleEndian<quint32>(100000, hugeSize.data() + 6);
    qToLittleEndian<quint32>(100000, hugeSize.data() + 10);
    QByteArray badRows = good;
    // Byte 40 lies 7 bytes into the deflated payload, which starts at 33. XOR with a non-zero
    // value is certain to change it, while header and length stay valid, so the damage can only
    // show in the rows.
    badRows[40] = char(badRows[40] ^ 0x5A);
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"header cut", good.left(20)},
        {"rows cut", good.left(good.size() - 10)},
        {"wrong magic", wrongMagic},
        {"unknown version", newerVersion},
        {"size beyond the limit", hugeSize},
        {"damaged rows", badRows},
    };
    for (const auto &[name, bytes] : cases) {
        auto bmp = StreamBitmapOf(Gradient(3, 2));
        // The colour key is set before the failing load so that the last check can tell whether
        // transparency survived along with the pixels.
        bmp->MakeColorTransparent(RGB(1, 2, 3));
        MemoryStream stream(bytes);
        EXPECT_THROW(bmp->LoadFromStream(&stream, 0), ComError) << name;
        EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), Gradient(3, 2))) << name;
        EXPECT_TRUE(QueryInterface<IBitmapProperties>(bmp)->HasTransparency()) << name;
    }
}

TEST(ImagingStreamForm, StreamStartsAtTheCurrentPositionAndEndsAfterItself)
{
    auto a = StreamBitmapOf(Gradient(4, 3));
    MemoryStream stream;
    stream.Write("head", 4, nullptr);
    a->SaveToStream(&stream, 0);
    const qint64 end = stream.Position();
    // Bytes behind the picture give a loader that reads too far something to consume; the position
    // check would then miss the recorded end.
    stream.Write("tail", 4, nullptr);
    stream.Seek(4, STREAM_SEEK_SET, nullptr);
    auto b = CreateBitmap();
    b->LoadFromStream(&stream, 0);
    EXPECT_EQ(stream.Position(), end);
    EXPECT_TRUE(pixels::SamePixels(a->GetImage(), b->GetImage()));
}

} // namespace

namespace {

TEST(ImagingStreamForm, PersistStreamReportsFailuresAsCodesAndTracksChanges)
{
    auto bmp = StreamBitmapOf(Gradient(5, 4));
    auto persist = QueryInterface<IPersistStream>(bmp);
    ASSERT_TRUE(persist);
    EXPECT_EQ(persist->GetClassID(), CLSID_Bitmap);
    // IPersistStream answers S_OK for changed and S_FALSE for unchanged, so both are success codes
    // and must be compared exactly, not tested with SUCCEEDED.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    MemoryStream stream;
    // The second argument asks Save to clear the changed state, which the next check relies on.
    ASSERT_EQ(persist->Save(&stream, true), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    std::uint64_t max = 0;
    ASSERT_EQ(persist->GetSizeMax(&max), S_OK);
    EXPECT_GE(max, std::uint64_t(stream.Bytes().size()));
    EXPECT_EQ(stream.Bytes(), Saved(bmp));

    QueryInterface<IImageEdit>(bmp)->FlipX();
    EXPECT_EQ(persist->IsDirty(), S_OK);
    stream.Rewind();
    // The stream still holds the picture from before the flip, so loading it brings back the
    // unflipped pixels and leaves the bitmap unchanged in the sense of IsDirty.
    ASSERT_EQ(persist->Load(&stream), S_OK);
    EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), Gradient(5, 4)));
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    MemoryStream junk(QByteArray("QVBX and more"));
    EXPECT_TRUE(FAILED(persist->Load(&junk)));
    EXPECT_EQ(persist->Save(nullptr, false), E_POINTER);
    EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), Gradient(5, 4)));
}

// 49 bytes: a header claiming 20,000 x 20,000 colour pixels, then 16 "deflated" bytes.
QByteArray HugeClaim()
{
    QByteArray bytes = Saved(BitmapOf(Gradient(2, 2)));
    qToLittleEndian<std::uint32_t>(20000, bytes.data() + 6);
    qToLittleEndian<std::uint32_t>(20000, bytes.data() + 10);
    // Cuts away the real length and rows, keeping the patched 29-byte header; 4 length bytes and
    // 16 payload bytes then make up the 49.
    bytes.truncate(29);
    QByteArray length(4, '\0');
    qToLittleEndian<std::uint32_t>(16, length.data());
    bytes += length + QByteArray(16, 'x');
    return bytes;
}

// A stream whose reads fail for want of memory, as a huge block on a full machine does.
class StarvedStream : public MemoryStream
{
public:
    using MemoryStream::MemoryStream;
    HRESULT Read(void *buffer, std::uint32_t count, std::uint32_t *read) override
    {
        // The test is on where a read begins: the header at 0 to 28 can be read, and the first
        // read starting at the payload length or later throws.
        if (Position() >= 29)
            throw std::bad_alloc();
        return MemoryStream::Read(buffer, count, read);
    }
};

TEST(ImagingStreamForm, APayloadTooShortForItsPictureIsRefusedBeforeAnythingIsAllocated)
{
    const QByteArray bytes = HugeClaim();
    ASSERT_EQ(bytes.size(), 49);
    StreamPicture picture;
    QString why;
    // The rows of 1.2 GB cannot come out of 16 deflated bytes (deflate's ratio is at most
    // 1032 to 1): refused on the lengths, before the rows are allocated or inflated.
    EXPECT_FALSE(ParseStreamPicture(bytes, picture, &why));
    EXPECT_EQ(why, QStringLiteral("payload shorter than the picture needs"));

    auto bmp = BitmapOf(Gradient(5, 4));
    auto persist = QueryInterface<IPersistStream>(bmp);
    MemoryStream stream(bytes);
    EXPECT_EQ(persist->Load(&stream), E_FILE_INVALID);
    EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), Gradient(5, 4)));

    // The densest rows deflate can make still read back: a flat 4000 x 3000 picture.
    QImage flat(4000, 3000, QImage::Format_RGB888);
    flat.fill(Qt::white);
    const QByteArray dense = Saved(BitmapOf(flat));
    // The raw rows are 36,000,000 bytes, so staying under 40,000 means a ratio above 900 to 1. A
    // length check stricter than deflate's real limit would wrongly refuse this picture.
    EXPECT_LT(dense.size(), 40000);
    EXPECT_TRUE(pixels::SamePixels(Loaded(dense)->GetImage(), flat));
}

TEST(ImagingStreamForm, MemoryExhaustionIsACodeAtTheEngineBoundary)
{
    auto bmp = BitmapOf(Gradient(5, 4));
    StarvedStream stream(Saved(BitmapOf(Gradient(40, 30))));
    EXPECT_EQ(QueryInterface<IPersistStream>(bmp)->Load(&stream), E_OUTOFMEMORY);
    EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), Gradient(5, 4)));
    // The failed load has already moved past the header, so the stream must go back to its start
    // for the second attempt to reach the same failure.
    stream.Rewind();
    try {
        // The same shortage has to arrive here as a ComError carrying the code; a bare bad_alloc
        // would pass the handler below and fail the test.
        bmp->LoadFromStream(&stream, 0);
        ADD_FAILURE() << "no error";
    } catch (const ComError &e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
}

} // namespace

// Stored sizes near the top of their 32 bits (as a fuzzer found: 4294967288 x 4294967286) are
// refused on the pixel limit; their product does not fit a signed 64-bit number, and computing
// it there was undefined.
TEST(ImagingStreamForm, SizesNearTheirLargestAreRefusedOnThePixelLimit)
{
    // The first product is about 1.8e19, beyond the signed 64-bit limit of about 9.2e18; the
    // second, about 2.3e18, still fits. In the last two, one side is 1 and the other would turn
    // into -1 as a signed 32-bit number.
    const struct {
        std::uint32_t width, height;
    } cases[] = {{4294967288u, 4294967286u}, {0x7FFFFFFFu / 4, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        QByteArray bytes = HugeClaim();
        qToLittleEndian<std::uint32_t>(c.width, bytes.data() + 6);
        qToLittleEndian<std::uint32_t>(c.height, bytes.data() + 10);
        StreamPicture picture;
        QString why;
        EXPECT_FALSE(ParseStreamPicture(bytes, picture, &why));
        // The 16-byte payload is far too short for these sizes as well, so this reason also fixes
        // the order: the pixel limit is checked before the payload length.
        EXPECT_EQ(why, QStringLiteral("picture larger than the pixel limit"));
    }
}

// The size is read from the header alone, the stream left past it; a header that is not one
// gives no size.
TEST(ImagingStreamForm, TheSizeIsReadFromTheHeaderAlone)
{
    const QByteArray bytes = Saved(StreamBitmapOf(QImage(37, 21, QImage::Format_RGB888)));
    MemoryStream whole(bytes);
    EXPECT_EQ(ReadStreamPictureSize(&whole), QSize(37, 21));
    char next = 0;
    std::uint32_t read = 0;
    ASSERT_EQ(whole.Read(&next, 1, &read), S_OK);
    // Byte 29 is the first of the payload length, so getting it here proves that exactly the 29
    // header bytes were consumed.
    EXPECT_EQ(next, bytes[29]);

    const struct {
        const char *name;
        QByteArray bytes;
    } damaged[] = {
        {"cut short", bytes.left(20)},
        {"another magic", QByteArray("QVBX") + bytes.mid(4)},
        {"another version", bytes.left(4) + QByteArray("\x02\x00", 2) + bytes.mid(6)},
        {"an empty picture", bytes.left(6) + QByteArray(8, '\0') + bytes.mid(14)},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        MemoryStream stream(d.bytes);
        // No exception is expected for a bad header. isEmpty accepts both a default QSize of -1 x
        // -1 and a size of 0 x 0, so callers should test it this way too.
        EXPECT_TRUE(ReadStreamPictureSize(&stream).isEmpty());
    }
}
