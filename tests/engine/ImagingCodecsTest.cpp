// Loading and saving every picture format through the bitmap and the image-file object.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/ImageFile.h"
#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/PixelOps.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <cmath>

using namespace jvqImage;
using namespace imaging_fixtures;

namespace {

// Gives the largest difference between two pictures in any red, green or blue byte; 0 means the
// same colours. The loops run over a's width and height and index b with the same numbers, so b
// must be at least as large as a.
int MaxChannelDifference(const QImage &a, const QImage &b)
{
    // Both sides become three bytes a pixel first, which lets the loop count width * 3 bytes a row
    // whatever layout the pictures came in.
    const QImage ra = pixels::ToRgb(a), rb = pixels::ToRgb(b);
    int worst = 0;
    // Rows are fetched one by one because QImage pads them to a multiple of four bytes: 37 pixels
    // take 111 bytes in a 112-byte row, and the padding must stay out of the comparison.
    for (int y = 0; y < ra.height(); ++y)
        for (int x = 0; x < ra.width() * 3; ++x)
            worst = std::max(worst, std::abs(int(ra.constScanLine(y)[x]) - int(rb.constScanLine(y)[x])));
    return worst;
}

std::shared_ptr<IBitmap> BitmapOf(const QImage &image)
{
    auto bmp = CreateBitmap();
    bmp->SetImage(image);
    return bmp;
}

// One row of the round-trip table. The two flags set how strict the check is, so a format that
// loses something by nature can share the test.
struct FormatCase {
    const char *name;
    int code;
    const char *suffix;
    // True asks for identical pixels; false allows a channel to be off by up to 6 and changes the
    // source picture.
    bool lossless;
    bool keepsDpi;
};

class FormatRoundTrip : public ::testing::TestWithParam<FormatCase> {};

// Writes a picture at 300 dpi and reads it through a second bitmap that shares just the path with
// the first, then opens that path as an image file to compare the format code.
TEST_P(FormatRoundTrip, SavesAndLoadsBackPixelsAndResolution)
{
    const FormatCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.") + QLatin1String(c.suffix));
    // The odd width matters for BMP, where a row of 111 bytes needs a byte of padding. The JPEG
    // source divides evenly into 8 x 8 blocks, 8 across and 6 down.
    const QImage source = c.lossless ? Gradient(37, 23) : Smooth(64, 48);
    auto bmp = BitmapOf(source);
    QueryInterface<IResolution>(bmp)->SetResolution(300, 300);
    // Option 3 means JPEG quality 100, as the quality table further down shows, so the tolerance
    // of 6 applies to the mildest setting.
    bmp->SaveFile(path, c.code, 24, 3);

    auto back = CreateBitmap();
    ASSERT_EQ(back->LoadFile(path, 0), S_OK) << c.name;
    // A wrong size has to end the test here, because MaxChannelDifference would otherwise read
    // rows the loaded picture does not have.
    ASSERT_EQ(back->GetWidth(), source.width());
    ASSERT_EQ(back->GetHeight(), source.height());
    if (c.lossless) {
        EXPECT_TRUE(pixels::SamePixels(back->GetImage(), source)) << c.name;
    } else {
        EXPECT_LE(MaxChannelDifference(back->GetImage(), source), 6) << c.name;
    }
    if (c.keepsDpi) {
        auto res = QueryInterface<IResolution>(back);
        // BMP and PNG store whole pixels per metre: 300 dpi is 11811.02, kept as 11811, which
        // reads back as 299.9994. Hence a tolerance instead of equality.
        EXPECT_NEAR(res->GetXResolution(), 300.0, 0.05) << c.name;
        EXPECT_NEAR(res->GetYResolution(), 300.0, 0.05) << c.name;
    }
    auto file = CreateImageFile();
    ASSERT_EQ(file->Open(path), S_OK);
    EXPECT_EQ(file->GetFormat(), c.code) << c.name;
}

// The lambda makes the name field the last part of the test's name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatRoundTrip,
                         ::testing::Values(FormatCase{"JPEG", FormatJpeg, "jpg", false, true},
                                           FormatCase{"PNG", FormatPng, "png", true, true},
                                           FormatCase{"TIFF", FormatTiff, "tif", true, true},
                                           FormatCase{"BMP", FormatBmp, "bmp", true, true},
                                           FormatCase{"TGA", FormatTga, "tga", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The same depth of 8 gives different layouts: JPEG has no palettes, so the picture is stored as
// grey, while PNG can keep a colour table. Loading with 0 leaves the file's own layout visible.
TEST(ImagingCodecs, SavesEightBitsAsGreyJpegAndPaletteElsewhere)
{
    QTemporaryDir dir;
    auto bmp = BitmapOf(Smooth(32, 16));
    bmp->SaveFile(dir.filePath("g.jpg"), FormatJpeg, 8, 0);
    bmp->SaveFile(dir.filePath("p.png"), FormatPng, 8, 0);
    auto grey = CreateBitmap();
    ASSERT_EQ(grey->LoadFile(dir.filePath("g.jpg"), 0), S_OK);
    EXPECT_EQ(grey->GetImage().format(), QImage::Format_Grayscale8);
    auto palette = CreateBitmap();
    ASSERT_EQ(palette->LoadFile(dir.filePath("p.png"), 0), S_OK);
    EXPECT_EQ(palette->GetImage().format(), QImage::Format_Indexed8);
}

TEST(ImagingCodecs, GreyJpegLoadsGreyAndFlags24LoadItAsColour)
{
    QTemporaryDir dir;
    // A one-channel source makes EncodeJpeg write a grey file, without going through SaveFile and
    // its depth argument.
    const QImage grey = pixels::ToLuminance(Smooth(40, 30));
    const QString path = dir.filePath("grey.jpg");
    ASSERT_TRUE(WriteFile(path, EncodeJpeg(grey, 90, 0, 0)));
    auto bmp = CreateBitmap();
    ASSERT_EQ(bmp->LoadFile(path, 0), S_OK);
    EXPECT_EQ(bmp->GetImage().format(), QImage::Format_Grayscale8);
    // Loads the same file into the same bitmap again, so the second result must replace the grey
    // one.
    ASSERT_EQ(bmp->LoadFile(path, 24), S_OK);
    EXPECT_EQ(bmp->GetImage().format(), QImage::Format_RGB888);
}

TEST(ImagingCodecs, ImageFileTellsBitsPerPixelAsAPdfImageNeedsThem)
{
    // A grey JPEG is 8 bits (DeviceGray, its grey values a soft mask's), a colour one 24
    // (DeviceRGB), from the header; other files as they decode.
    QTemporaryDir dir;
    const QImage colour = Smooth(40, 30);
    ASSERT_TRUE(WriteFile(dir.filePath("grey.jpg"), EncodeJpeg(pixels::ToLuminance(colour), 90, 0, 0)));
    ASSERT_TRUE(WriteFile(dir.filePath("colour.jpg"), EncodeJpeg(colour, 90, 0, 0)));
    ASSERT_TRUE(pixels::ToLuminance(colour).save(dir.filePath("grey.png")));
    ASSERT_TRUE(colour.save(dir.filePath("colour.png")));
    QImage argb = colour.convertToFormat(QImage::Format_ARGB32);
    // One fully clear pixel gives the alpha channel real content, so the file cannot pass for an
    // opaque one when 32 bits are expected.
    argb.setPixel(0, 0, qRgba(1, 2, 3, 0));
    ASSERT_TRUE(argb.save(dir.filePath("alpha.png")));
    const std::pair<const char *, int> cases[] = {
        {"grey.jpg", 8}, {"colour.jpg", 24}, {"grey.png", 8}, {"colour.png", 24}, {"alpha.png", 32}};
    // One object serves all the cases, so a later Open must replace what the earlier file
    // reported.
    auto file = CreateImageFile();
    int bits = -1;
    EXPECT_EQ(file->GetBitsPerPixel(&bits), E_UNEXPECTED) << "no file open";
    for (const auto &[name, want] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(file->Open(dir.filePath(QString::fromLatin1(name))), S_OK);
        ASSERT_EQ(file->GetBitsPerPixel(&bits), S_OK);
        EXPECT_EQ(bits, want);
    }
    // Asked while the last file is still open, so the null pointer is the reason for the refusal
    // and not a missing file.
    EXPECT_EQ(file->GetBitsPerPixel(nullptr), E_POINTER);
    // The EXIF interface answers under the identity the callers ask for.
    EXPECT_EQ(GuidToString(IID_IExif), QStringLiteral("{4AD1E454-15EC-492A-B4C5-CB32C88F6BDE}"));
}

TEST(ImagingCodecs, FileExtensionOfEveryFormatCodeForEachWriter)
{
    // One row per code the engine knows, and codes it does not: what the engine, the hot folder,
    // the print setup and the export types call its files.
    using jvqImage::ExtensionUse;
    struct Case {
        int format;
        const char *file, *hotFolder, *printSetup, *exported;
    };
    // Code 2, -1 and 999 stand for codes without a name. They show the fallbacks: the hot folder
    // gets "jpg" for whatever it does not list, the other uses get an empty string.
    const Case cases[] = {
        {jvqImage::FormatUnknown, "", "jpg", "", ""},   {jvqImage::FormatPcx, "", "jpg", "", ""},
        {jvqImage::FormatTiff, "tif", "tif", "tif", "tif"}, {jvqImage::FormatTga, "tga", "tga", "tga", ""},
        {jvqImage::FormatBmp, "bmp", "bmp", "bmp", "bmp"}, {jvqImage::FormatJpeg, "jpg", "jpg", "jpg", "jpg"},
        {jvqImage::FormatPict, "pct", "jpg", "", "pct"}, {jvqImage::FormatPng, "png", "png", "png", "png"},
        {jvqImage::FormatCmykTiff, "tif", "jpg", "", "tif"}, {2, "", "jpg", "", ""},
        {-1, "", "jpg", "", ""},                       {999, "", "jpg", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // Leaving out the second argument must mean ExtensionUse::File, so both calls are held to
        // the same column.
        EXPECT_EQ(jvqImage::FormatFileExtension(c.format), QString::fromLatin1(c.file));
        EXPECT_EQ(jvqImage::FormatFileExtension(c.format, ExtensionUse::File), QString::fromLatin1(c.file));
        EXPECT_EQ(jvqImage::FormatFileExtension(c.format, ExtensionUse::HotFolder), QString::fromLatin1(c.hotFolder));
        EXPECT_EQ(jvqImage::FormatFileExtension(c.format, ExtensionUse::PrintSetup), QString::fromLatin1(c.printSetup));
        EXPECT_EQ(jvqImage::FormatFileExtension(c.format, ExtensionUse::Export), QString::fromLatin1(c.exported));
    }
}

// Options 0 to 3 are presets (0 gives 75, 2 gives 90), and the larger values tested are the
// quality itself. From quality 20 up, a saved file is also opened to see that the quality can be
// read back.
TEST(ImagingCodecs, JpegQualityFollowsTheSaveOption)
{
    const std::pair<int, int> table[] = {{0, 75}, {1, 50}, {2, 90}, {3, 100}, {4, 4}, {60, 60}, {100, 100}};
    QTemporaryDir dir;
    auto bmp = BitmapOf(Smooth(64, 64));
    for (auto [option, quality] : table) {
        EXPECT_EQ(JpegQualityForOption(option), quality) << option;
        if (quality < 20)
            continue; // libjpeg clamps coarse tables at 255, so the quality is no longer visible in them
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(option));
        bmp->SaveFile(path, FormatJpeg, 24, option);
        auto file = CreateImageFile();
        ASSERT_EQ(file->Open(path), S_OK);
        // GetSaveOption answers with a quality, not with the option passed to SaveFile: a file
        // saved with option 2 reads as about 90. One step either way is allowed.
        EXPECT_NEAR(file->GetSaveOption(), quality, 1) << "option " << option;
    }
}

TEST(ImagingCodecs, ThreePageTiffLoadsItsLargestPageAndReportsThreeImages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.tif");
    // The largest page sits in the middle, 600 pixels between 80 and 240, so a loader that took
    // the first or last page would be caught.
    const QImage small = Gradient(10, 8), large = Gradient(30, 20), middle = Gradient(20, 12);
    ASSERT_TRUE(WriteFile(path, MultiPageTiff({small, large, middle})));

    auto file = CreateImageFile();
    ASSERT_EQ(file->Open(path), S_OK);
    EXPECT_EQ(file->GetImageCount(), 3);
    EXPECT_EQ(file->GetImageSize(0), QSize(10, 8));
    EXPECT_EQ(file->GetImageSize(2), QSize(20, 12));
    EXPECT_EQ(file->GetMainImageSize(), QSize(30, 20));
    EXPECT_EQ(file->GetFormat(), FormatTiff);

    auto bmp = CreateBitmap();
    ASSERT_EQ(bmp->LoadFile(path, 24), S_OK);
    EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), large));
    // Here the page is picked by its exact size instead of by area. With no page of 99 x 99 the
    // call fails and does not fall back to the largest.
    ASSERT_EQ(bmp->LoadFileOfSize(path, QSize(20, 12), 24), S_OK);
    EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), middle));
    EXPECT_EQ(bmp->LoadFileOfSize(path, QSize(99, 99), 24), E_INVALIDARG);
}

TEST(ImagingCodecs, PngTransparencyReportsItsKind)
{
    QTemporaryDir dir;
    // Alpha: kind 3 with the alpha as the mask.
    QImage argb(4, 2, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 20, 30, 255));
    argb.setPixel(1, 0, qRgba(10, 20, 30, 0));
    argb.setPixel(2, 1, qRgba(10, 20, 30, 128));
    ASSERT_TRUE(argb.save(dir.filePath("alpha.png")));
    auto alpha = CreateBitmap();
    ASSERT_EQ(alpha->LoadFile(dir.filePath("alpha.png"), 0), S_OK);
    auto info = QueryInterface<ITransparencyInfo>(alpha);
    EXPECT_EQ(info->GetTransparencyKind(), 3);
    auto mask = info->GetTransparencyMask();
    ASSERT_TRUE(mask);
    const QImage m = mask->GetImage();
    // The mask carries the alpha value as grey at the same position: 0 for the clear pixel, 128
    // for the half-clear one, 255 elsewhere.
    EXPECT_EQ(qGray(m.pixel(1, 0)), 0);
    EXPECT_EQ(qGray(m.pixel(2, 1)), 128);
    EXPECT_EQ(qGray(m.pixel(0, 0)), 255);

    // One transparent colour (tRNS on a colour PNG): kind 2 with that COLORREF, written by
    // our own save and read back.
    auto keyed = BitmapOf(Gradient(6, 5));
    // The key colour is taken from the picture itself, so at least one pixel matches it. QRgb and
    // COLORREF order their bytes differently, hence the rebuild through RGB().
    const QRgb c = Gradient(6, 5).pixel(3, 2);
    keyed->MakeColorTransparent(RGB(qRed(c), qGreen(c), qBlue(c)));
    keyed->SaveFile(dir.filePath("key.png"), FormatPng, 24, 0);
    auto back = CreateBitmap();
    ASSERT_EQ(back->LoadFile(dir.filePath("key.png"), 0), S_OK);
    auto backInfo = QueryInterface<ITransparencyInfo>(back);
    EXPECT_EQ(backInfo->GetTransparencyKind(), 2);
    EXPECT_EQ(backInfo->GetTransparentColor(), RGB(qRed(c), qGreen(c), qBlue(c)));
    // Marking a colour as transparent must not alter the stored colours, so the pixels still equal
    // the unkeyed gradient.
    EXPECT_TRUE(pixels::SamePixels(back->GetImage(), Gradient(6, 5)));

    auto opaque = BitmapOf(Gradient(3, 3));
    opaque->SaveFile(dir.filePath("opaque.png"), FormatPng, 24, 0);
    auto plain = CreateBitmap();
    ASSERT_EQ(plain->LoadFile(dir.filePath("opaque.png"), 0), S_OK);
    EXPECT_EQ(QueryInterface<ITransparencyInfo>(plain)->GetTransparencyKind(), 0);
    EXPECT_FALSE(plain->GetMaskBitmap());
}

TEST(ImagingCodecs, ReducedScaleJpegCoversTheAskedSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.jpg");
    ASSERT_TRUE(WriteFile(path, EncodeJpeg(Smooth(4000, 3000), 75, 0, 0)));
    // The answer is the largest reduction that still covers both asked sides. At 1/8 the picture
    // is 500 x 375, an exact fit; 600 wide needs 1/4, giving 1000 x 750; 2001 wide is one more
    // than 1/2 would give, so it stays at 1.
    EXPECT_EQ(ScaleCovering(path, 500, 375), 8);
    EXPECT_EQ(ScaleCovering(path, 600, 400), 4);
    EXPECT_EQ(ScaleCovering(path, 2001, 10), 1);
    auto bmp = CreateBitmap();
    ASSERT_EQ(bmp->LoadFileScaled(path, 4), S_OK);
    EXPECT_EQ(bmp->GetWidth(), 1000);
    EXPECT_EQ(bmp->GetHeight(), 750);
    // Reduced pixels no longer match the file, so its bytes must not be kept as something a later
    // save could write out unchanged.
    EXPECT_FALSE(QueryInterface<IBitmapProperties>(bmp)->HoldsJpegSource());
}

TEST(ImagingCodecs, ExifUserCommentWithAsciiPrefixReadsAsItsText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("exif.jpg");
    ASSERT_TRUE(WriteFile(path, EncodeJpeg(Smooth(16, 16), 80, 0, 0)));
    {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        // Exiv2 turns the charset prefix into an eight-byte code in front of the text, which the
        // raw check below looks for.
        exif["Exif.Photo.UserComment"] = "charset=Ascii 12345,/%R";
        exif["Exif.Image.ImageDescription"] = "Title=x;Auxiliary=12345(Smith),/%R";
        image->setExifData(exif);
        image->writeMetadata();
    }
    const QByteArray raw = ReadFile(path);
    // Eight bytes of code and nine of text make 17. The length is given because the literal holds
    // nulls, and it is split so that the last \0 does not swallow the digits 12 as an octal
    // escape.
    ASSERT_TRUE(raw.contains(QByteArray("ASCII\0\0\0" "12345,/%R", 17)));

    auto file = CreateImageFile();
    ASSERT_EQ(file->Open(path), S_OK);
    auto exif = QueryInterface<IExif>(file);
    ASSERT_TRUE(exif);
    Variant v;
    EXPECT_EQ(exif->GetTag(0x9286, &v), S_OK);
    EXPECT_EQ(v.Type(), VT_BSTR);
    EXPECT_EQ(v.Text(), QStringLiteral("12345,/%R"));
    EXPECT_EQ(exif->GetTag(0x010E, &v), S_OK);
    EXPECT_EQ(v.Text(), QStringLiteral("Title=x;Auxiliary=12345(Smith),/%R"));
    // An absent tag is S_FALSE, which still passes SUCCEEDED(), so callers must compare the code.
    // The variant is emptied too, although it held the description a moment before.
    EXPECT_EQ(exif->GetTag(0x8298, &v), S_FALSE);
    EXPECT_TRUE(v.IsEmpty());
}

TEST(ImagingCodecs, FileWithMetadataExivRefusesStillLoadsWithNoTags)
{
    QTemporaryDir dir;
    QByteArray jpeg = EncodeJpeg(Smooth(16, 16), 80, 0, 0);
    // An APP1 "Exif" segment whose TIFF header is garbage.
    const QByteArray app1 = QByteArray("\xFF\xE1\x00\x10" "Exif\0\0" "XXXXXXXX", 18);
    // Offset 2 is just behind the two-byte start marker, where application segments belong. The
    // segment's length, 0x10, counts its own two bytes, the six of "Exif\0\0" and eight of
    // garbage.
    jpeg.insert(2, app1);
    const QString path = dir.filePath("badexif.jpg");
    ASSERT_TRUE(WriteFile(path, jpeg));
    auto bmp = CreateBitmap();
    EXPECT_EQ(bmp->LoadFile(path, 0), S_OK);
    auto file = CreateImageFile();
    ASSERT_EQ(file->Open(path), S_OK);
    Variant v;
    EXPECT_EQ(QueryInterface<IExif>(file)->GetTag(0x9286, &v), S_FALSE);
}

TEST(ImagingCodecs, UnknownSaveCodesFailAndWriteNothing)
{
    QTemporaryDir dir;
    auto bmp = BitmapOf(Gradient(4, 4));
    for (int code : {int(FormatUnknown), 11, 99}) {
        // The name has no suffix, so the format code is all that SaveFile has to go by.
        const QString path = dir.filePath(QStringLiteral("x%1").arg(code));
        try {
            bmp->SaveFile(path, code, 24, 0);
            ADD_FAILURE() << "code " << code << " saved";
        } catch (const ComError &e) {
            // SaveFile reports failure by throwing, unlike LoadFile, which returns its HRESULT.
            // The error also names the interface it came from.
            EXPECT_TRUE(FAILED(e.Error()));
            EXPECT_EQ(e.Guid(), IID_IBitmap);
        }
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(ImagingCodecs, UnchangedJpegSavesItsSourceBytesAndChangedOneIsReencoded)
{
    QTemporaryDir dir;
    // Quality 97 differs from the 75 that option 0 stands for, so identical bytes after the save
    // below can only mean that the source was copied and not encoded again.
    const QByteArray original = EncodeJpeg(Smooth(48, 32), 97, 0, 0);
    const QString path = dir.filePath("src.jpg");
    ASSERT_TRUE(WriteFile(path, original));
    auto bmp = CreateBitmap();
    ASSERT_EQ(bmp->LoadFile(path, 0), S_OK);
    bmp->SaveFile(dir.filePath("same.jpg"), FormatJpeg, 24, 0);
    EXPECT_EQ(ReadFile(dir.filePath("same.jpg")), original);

    // No pixel changes here, but the resolution is part of the file, so the kept source bytes no
    // longer describe the bitmap.
    QueryInterface<IResolution>(bmp)->SetResolution(300, 300);
    bmp->SaveFile(dir.filePath("dpi.jpg"), FormatJpeg, 24, 0);
    EXPECT_NE(ReadFile(dir.filePath("dpi.jpg")), original);

    // Reloading brings back the unchanged state, so the flip alone has to cause the new encoding.
    ASSERT_EQ(bmp->LoadFile(path, 0), S_OK);
    QueryInterface<IImageEdit>(bmp)->FlipX();
    bmp->SaveFile(dir.filePath("flipped.jpg"), FormatJpeg, 24, 0);
    EXPECT_NE(ReadFile(dir.filePath("flipped.jpg")), original);
}

TEST(ImagingCodecs, ProgressReportsRisingStepsWithTheCookie)
{
    // Records the calls for the checks below. The bitmap is given a shared pointer, and the test
    // keeps its own to read the counts.
    struct Sink : IBitmapEvents {
        std::vector<std::tuple<int, int, std::intptr_t>> progress;
        int starts = 0, ends = 0;
        std::int16_t OnStart(std::intptr_t) override { ++starts; return 1; }
        std::int16_t OnEnd(std::intptr_t) override { ++ends; return 1; }
        std::int16_t OnProgress(int done, int total, std::intptr_t cookie) override
        {
            progress.emplace_back(done, total, cookie);
            return 1;
        }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("p.jpg");
    ASSERT_TRUE(WriteFile(path, EncodeJpeg(Smooth(64, 400), 75, 0, 0)));
    auto bmp = CreateBitmap();
    auto sink = std::make_shared<Sink>();
    bmp->Advise(sink);
    // Asks for 10 steps and sets the cookie handed back with them. The 400 rows must be reported
    // as 10 steps, counted from 1 to 10, and not row by row.
    bmp->SetProgress(10, 4242);
    ASSERT_EQ(bmp->LoadFile(path, 0), S_OK);
    ASSERT_EQ(sink->progress.size(), 10u);
    for (size_t i = 0; i < sink->progress.size(); ++i) {
        EXPECT_EQ(std::get<0>(sink->progress[i]), int(i) + 1);
        EXPECT_EQ(std::get<1>(sink->progress[i]), 10);
        EXPECT_EQ(std::get<2>(sink->progress[i]), 4242);
    }
    // Checked before Resample, which reports progress to the same sink.
    EXPECT_EQ(sink->starts, 1);
    EXPECT_EQ(sink->ends, 1);

    sink->progress.clear();
    bmp->Resample(20, 20, 24);
    EXPECT_EQ(sink->progress.size(), 10u);
    bmp->Unadvise(sink);
    sink->progress.clear();
    // The step setting is still in place, so silence here comes from Unadvise alone.
    bmp->Resample(10, 10, 24);
    EXPECT_TRUE(sink->progress.empty());
}

} // namespace
