// The eighth-size JPEG decode from DC coefficients: libjpeg's pixels bit for bit on every file
// it takes, and every other file (or damaged one) left to libjpeg with the same result.

#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/JpegDcDecode.h"
#include "support/JpegReference.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <string>

using namespace jvqImage;

namespace {

// 2 to the power 40, far above what the largest picture here (1000 x 750) needs, so a null image
// from DecodeJpeg is never the limit's doing.
constexpr qint64 kNoLimit = qint64(1) << 40;

// A photograph's worth of trouble for an entropy coder: gradients, hard edges and grain.
QImage Grainy(int width, int height, bool grey, std::uint32_t seed = 1)
{
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    std::uint32_t state = seed;
    const auto noise = [&state]() {
        // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same picture on
        // each platform and a failure can be repeated.
        state = state * 1664525u + 1013904223u;
        // The top five bits give 0 to 31, shifted to -16 to 15. The low bits of such a generator
        // repeat after short periods and would make poor grain.
        return int(state >> 27) - 16;
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Tiles of 37 x 23 pixels do not line up with JPEG's 8 x 8 blocks, so the hard edges
            // cross blocks at changing places. At x = 40, y = 0 the sum is 1, odd, and 60 is
            // added.
            const int edge = ((x / 37) + (y / 23)) % 2 ? 60 : 0;
            // Red can reach 40 + 149 + 60 = 249 before the grain adds up to 15, which is why the
            // sum is clamped before it is narrowed to a byte.
            const int base[3] = {40 + 150 * x / std::max(1, width) + edge, 200 - 140 * y / std::max(1, height),
                                 90 + edge + (x * y) % 50};
            for (int c = 0; c < (grey ? 1 : 3); ++c)
                line[grey ? x : x * 3 + c] = std::uint8_t(std::clamp(base[c] + noise(), 0, 255));
        }
    }
    return image;
}

// The DC decode alone, reached as the program reaches it: the header read by libjpeg, then
// the scan. A null image when it declines (or the header itself fails).
QImage DcOnly(const QByteArray &bytes)
{
    // Kept on the heap because a longjmp leaves locals changed since setjmp with undefined values.
    // The pointer itself does not change after setjmp, so what it points to can still be used and
    // freed.
    struct Job {
        jpeg_decompress_struct cinfo;
        jpegref::Errors err;
        QImage out;
    };
    auto job = std::make_unique<Job>();
    // The error handlers must be in place before jpeg_create_decompress, which can already report
    // errors; libjpeg's own error_exit would end the test program.
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = jpegref::Fail;
    job->err.pub.emit_message = jpegref::Warned;
    job->err.pub.output_message = jpegref::Quiet;
    // Reached a second time, with a nonzero value, when a libjpeg call below fails. The struct
    // started zeroed by make_unique, so destroying it works even if creation did not finish.
    if (setjmp(job->err.jump)) {
        jpeg_destroy_decompress(&job->cinfo);
        return QImage();
    }
    jpeg_create_decompress(&job->cinfo);
    jpeg_mem_src(&job->cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&job->cinfo, TRUE);
    // jpeg_read_header stops just after the scan header, so the next input byte is the first of
    // the entropy-coded data. The memory source holds the whole file at once, so bytes_in_buffer
    // reaches to the file's end.
    const unsigned char *scan = job->cinfo.src->next_input_byte;
    // The result is judged by the image alone: a declined file leaves it null.
    DecodeJpegEighthFromDc(job->cinfo, scan, scan + job->cinfo.src->bytes_in_buffer, job->out);
    jpeg_destroy_decompress(&job->cinfo);
    return job->out;
}

// "same", or where two decodes first part and by how much at worst.
std::string Difference(const QImage &a, const QImage &b)
{
    // Two null images count as the same, so a file refused by both decoders passes as agreement.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? "same" : a.isNull() ? "first is null" : "second is null";
    if (a.size() != b.size() || a.format() != b.format())
        return "sizes or formats differ";
    // Only the bytes of real pixels are compared; the padding that QImage puts at the end of a row
    // is not part of the picture.
    const int bytes = a.format() == QImage::Format_Grayscale8 ? 1 : 3;
    int worst = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * bytes; ++x) {
            const int d = std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
            // Later differences leave the first place alone, and firstX still at -1 after the
            // loops means none was found. Dividing by the bytes per pixel turns a byte offset into
            // a column.
            if (d && firstX < 0) {
                firstX = x / bytes;
                firstY = y;
            }
            worst = std::max(worst, d);
        }
    if (firstX < 0)
        return "same";
    return "first at (" + std::to_string(firstX) + ", " + std::to_string(firstY) + ") of "
           + std::to_string(a.width()) + " x " + std::to_string(a.height()) + ", by " + std::to_string(worst)
           + " at worst";
}

// The program's full route at one eighth, where a file that the DC decode declines goes on to
// libjpeg. Its result alone therefore cannot show which decoder ran; DcOnly answers that.
QImage ProgramEighth(const QByteArray &bytes)
{
    return DecodeJpeg(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()), 8,
                      kNoLimit);
}

// The grey flag must agree with the colour space in the options, since it decides whether the
// source picture has one byte per pixel or three.
struct TakenCase {
    const char *name;
    int width, height;
    bool grey;
    jpegref::Options options;
};

} // namespace

TEST(ImagingJpegEighth, TakesPlainFilesAndGivesLibjpegsPixels)
{
    // h and v are the luma sampling factors: 2 and 2 give 4:2:0, 2 and 1 give 4:2:2, 1 and 2 give
    // 4:4:0.
    const auto with = [](int quality, int h, int v, int restart, bool optimise) {
        jpegref::Options o;
        o.quality = quality;
        o.h = h;
        o.v = v;
        o.restartMcus = restart;
        o.optimise = optimise;
        return o;
    };
    jpegref::Options grey = with(92, 1, 1, 0, false);
    grey.space = JCS_GRAYSCALE;
    jpegref::Options greyRestarts = with(75, 1, 1, 3, true);
    greyRestarts.space = JCS_GRAYSCALE;
    // Sizes are mostly no multiple of the MCU, so edge blocks are partly padding: 333 x 251 must
    // come out as 42 x 32, rounded up. At 129 x 67 with 16 x 16 MCUs there are 9 x 5 = 45 of them,
    // so a restart after each gives 44 markers and takes their numbers 0 to 7 round several times.
    const TakenCase cases[] = {
        {"one pixel", 1, 1, false, with(90, 2, 2, 0, false)},
        {"4:2:0 odd size", 333, 251, false, with(92, 2, 2, 0, false)},
        {"4:2:0 camera quality, restarts", 1000, 750, false, with(92, 2, 2, 7, false)},
        {"4:2:0 restart every MCU", 129, 67, false, with(85, 2, 2, 1, false)},
        {"4:2:2", 250, 161, false, with(80, 2, 1, 0, false)},
        {"4:4:0", 161, 250, false, with(80, 1, 2, 4, false)},
        {"4:4:4 quality 100 (long codes)", 400, 300, false, with(100, 1, 1, 0, false)},
        {"4:1:1", 203, 99, false, with(70, 4, 1, 0, false)},
        {"4 x 2 luma, ten blocks an MCU", 190, 77, false, with(60, 4, 2, 2, false)},
        {"optimised codes", 600, 450, false, with(95, 2, 2, 0, true)},
        {"optimised codes, low quality", 301, 203, false, with(20, 2, 2, 5, true)},
        {"grey", 257, 129, true, grey},
        {"grey, optimised, restarts", 333, 17, true, greyRestarts},
    };
    for (const TakenCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = jpegref::Encode(Grainy(c.width, c.height, c.grey), c.options);
        ASSERT_FALSE(file.isEmpty());
        const QImage reference = jpegref::Decode(file);
        ASSERT_FALSE(reference.isNull());
        const QImage fast = DcOnly(file);
        // Must be checked apart from the pixels: if the DC decode declined the file, the program
        // would fall back to libjpeg and the last comparison would still pass.
        ASSERT_FALSE(fast.isNull()) << "declined a plain file";
        EXPECT_EQ(fast.format(), reference.format());
        EXPECT_EQ(Difference(fast, reference), "same");
        EXPECT_EQ(Difference(ProgramEighth(file), reference), "same");
    }
}

TEST(ImagingJpegEighth, TakesWhatTheProgramsOwnWriterMakes)
{
    for (const bool grey : {false, true}) {
        const QByteArray file = EncodeJpeg(Grainy(640, 480, grey, 7), 92, 300, 300);
        ASSERT_FALSE(file.isEmpty());
        const QImage reference = jpegref::Decode(file);
        ASSERT_FALSE(reference.isNull());
        // A declined file fails here too: the reference is not null, so the answer would be "first
        // is null".
        EXPECT_EQ(Difference(DcOnly(file), reference), "same") << "grey " << grey;
        JpegInfo info;
        EXPECT_EQ(Difference(DecodeJpeg(reinterpret_cast<const std::uint8_t *>(file.constData()),
                                        std::size_t(file.size()), 8, kNoLimit, &info),
                             reference),
                  "same");
        // The info describes the file, not the reduced picture, which is 80 x 60.
        EXPECT_EQ(info.width, 640);
        EXPECT_EQ(info.xdpi, 300);
    }
}

TEST(ImagingJpegEighth, LeavesOtherFilesToLibjpegWithTheSameResult)
{
    const QImage colour = Grainy(203, 151, false, 3);
    jpegref::Options restarts;
    restarts.restartMcus = 2;
    const QByteArray plain = jpegref::Encode(colour, restarts);
    ASSERT_FALSE(plain.isEmpty());
    // The end marker takes the last two bytes, so inserting at this offset puts bytes between the
    // scan and the marker.
    const int eoi = plain.size() - 2;
    ASSERT_EQ(plain.mid(eoi), QByteArray("\xFF\xD9", 2));
    // FF D0 is the restart marker numbered 0, the first one due. Within a scan a data byte of FF
    // is followed by 00, so scan data cannot imitate it.
    const int firstRestart = plain.indexOf(QByteArray("\xFF\xD0", 2));
    ASSERT_GT(firstRestart, 0);

    struct DeclinedCase {
        const char *name;
        QByteArray file;
        bool libjpegDecodes;
    };
    const auto encoded = [&](auto change) {
        jpegref::Options o;
        change(o);
        return jpegref::Encode(colour, o);
    };
    QByteArray wrongRestart = plain;
    // Marker 3 stands where marker 0 is due.
    wrongRestart[firstRestart + 1] = char(0xD3);
    QByteArray extraneous = plain;
    extraneous.insert(eoi, QByteArray("\x12\x34", 2));
    QByteArray fillBeforeEnd = plain;
    // JPEG allows extra FF bytes ahead of a marker, so the file stays valid, yet the DC decode
    // leaves it to libjpeg.
    fillBeforeEnd.insert(eoi, QByteArray("\xFF", 1));
    // Chroma quantisers raised to 255 after a quality-100 encode: the coefficients stay as they
    // were, so libjpeg's 2 x 2 transform of the chroma meets values no picture's own reach, where
    // its C and SIMD forms part ways.
    jpegref::Options finest;
    finest.quality = 100;
    QByteArray beyondRange = jpegref::Encode(colour, finest);
    // The bytes read: quantiser table marker, length 0x43 = 67 (2 for the length, 1 for the
    // table's number, 64 values), table 1 with 8-bit values. The 64 values start 5 bytes on. If
    // the pattern is not found, the case below gets an empty file and fails its first check.
    const int chromaTable = beyondRange.indexOf(QByteArray("\xFF\xDB\x00\x43\x01", 5));
    if (chromaTable > 0)
        beyondRange.replace(chromaTable + 5, 64, QByteArray(64, char(0xFF)));
    const DeclinedCase cases[] = {
        {"chroma coefficients beyond a picture's range", chromaTable > 0 ? beyondRange : QByteArray(), true},
        {"progressive", encoded([](jpegref::Options &o) { o.progressive = true; }), true},
        {"arithmetic coding", encoded([](jpegref::Options &o) { o.arithmetic = true; }), true},
        {"RGB held as RGB", encoded([](jpegref::Options &o) { o.space = JCS_RGB; }), true},
        {"fill byte before the end marker", fillBeforeEnd, true},
        {"cut in the middle of the scan", plain.left(plain.size() / 2), false},
        {"no end marker", plain.left(eoi), false},
        {"restart marker out of turn", wrongRestart, false},
        {"bytes between the scan and its end marker", extraneous, true},
    };
    for (const DeclinedCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        // Each case must be declined outright; a right picture from the DC decode would still fail
        // here.
        EXPECT_TRUE(DcOnly(c.file).isNull()) << "took a file it should leave to libjpeg";
        const QImage reference = jpegref::Decode(c.file);
        EXPECT_EQ(!reference.isNull(), c.libjpegDecodes);
        const QImage program = ProgramEighth(c.file);
        EXPECT_EQ(program.isNull(), reference.isNull());
        EXPECT_EQ(Difference(program, reference), "same");
    }
    // A CMYK file is left to libjpeg too, which gives its inks; the program makes RGB of them
    // (ImagingJpegInks).
    const QByteArray cmyk = encoded([](jpegref::Options &o) { o.space = JCS_CMYK; });
    ASSERT_FALSE(cmyk.isEmpty());
    EXPECT_TRUE(DcOnly(cmyk).isNull());
    // Only the size is compared, because the inks and the program's RGB differ by design. The
    // plain file has the same 203 x 151 pixels.
    EXPECT_EQ(ProgramEighth(cmyk).size(), QSize(jpegref::Decode(plain).size()));
}

TEST(ImagingJpegEighth, DamagedScansDecodeAsLibjpegDecodesThem)
{
    // Every fifth byte of the scan of a file with and one without restart markers, changed in
    // turn: whatever libjpeg makes of each (a picture or a refusal), the program makes too.
    for (const int restart : {0, 3}) {
        jpegref::Options o;
        o.quality = 88;
        o.restartMcus = restart;
        const QByteArray plain = jpegref::Encode(Grainy(96, 80, false, 11), o);
        ASSERT_FALSE(plain.isEmpty());
        const int scan = plain.lastIndexOf(QByteArray("\xFF\xDA", 2));
        ASSERT_GT(scan, 0);
        int taken = 0, refused = 0;
        // With three components the scan header takes 14 bytes (2 for the marker, 12 for the
        // segment), so this starts at the first entropy-coded byte.
        for (int at = scan + 14; at < plain.size(); at += 5) {
            // FF may be taken for the start of a marker, while the exclusive or flips four bits
            // and so always changes the byte. A byte that was FF already stays undamaged in the
            // first form.
            for (const std::uint8_t value : {std::uint8_t(0xFF), std::uint8_t(plain[at] ^ 0x5A)}) {
                QByteArray damaged = plain;
                damaged[at] = char(value);
                const QImage reference = jpegref::Decode(damaged);
                const QImage program = ProgramEighth(damaged);
                ASSERT_EQ(program.isNull(), reference.isNull()) << "byte " << at << " made " << int(value);
                ASSERT_EQ(Difference(program, reference), "same") << "byte " << at << " made " << int(value);
                const QImage fast = DcOnly(damaged);
                // The DC decode may decline a damaged file, but once it gives a picture it must be
                // libjpeg's.
                if (!fast.isNull()) {
                    ASSERT_EQ(Difference(fast, reference), "same") << "byte " << at << " made " << int(value);
                    ++taken;
                }
                refused += reference.isNull() ? 1 : 0;
            }
        }
        // Both kinds were met: damage libjpeg refuses, and damage that still decodes.
        EXPECT_GT(refused, 0);
        // Without these counts the loop would also pass if the DC decode declined each damaged
        // file.
        EXPECT_GT(taken, 0);
    }
}
