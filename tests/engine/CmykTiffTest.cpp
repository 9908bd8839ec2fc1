// Code 85, the separated TIFF of the print labs: read back through libtiff and shown by
// tiffinfo, with the ink values of each pixel, its resolution fields and its 8-bit form.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/CmykTiff.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/SaveBitmapAs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

using namespace jvqImage;

namespace {

// Colours whose inks are known by hand, one per column.
const QRgb kCmykColumns[] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(128, 64, 0),
                             qRgb(10, 200, 100), qRgb(77, 77, 77)};

// All rows are the same, so a pixel's expected colour depends on its column alone and any row can
// be compared with kCmykColumns.
QImage CmykColumns(int rows)
{
    const int w = int(std::size(kCmykColumns));
    QImage image(w, rows, QImage::Format_RGB888);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, kCmykColumns[x]);
    return image;
}

std::shared_ptr<IBitmap> CmykBitmapOf(const QImage &image)
{
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// Needs the tiffinfo program on the path and waits up to 30 seconds for it. Both output streams
// are joined, so its warnings show up in the failure message; if it cannot start, the text is
// empty and the contains checks fail.
QString CmykTiffInfo(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("tiffinfo"), {path});
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// The member types must match what libtiff writes through its untyped arguments: 16-bit integers,
// floats for the resolution and 32-bit integers for the size. A different width would corrupt the
// neighbouring members.
struct CmykTiffFields
{
    std::uint16_t photometric = 0, samples = 0, bits = 0, unit = 0, inkset = 0;
    float xres = 0, yres = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};

CmykTiffFields ReadWithLibtiff(const QString &path)
{
    CmykTiffFields f;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // A file that cannot be opened gives all zeros and no rows, which then fails the caller's
    // checks on samples and bits.
    if (!tif)
        return f;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric);
    // The defaulted form fills in the TIFF default when the tag is absent, such as 1 sample per
    // pixel, whereas the plain form leaves the zero from the struct.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &f.inkset);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &f.unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f.xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f.yres);
    // The length is in bytes, not pixels: six separated pixels of four 8-bit samples take 24.
    const tsize_t line = TIFFScanlineSize(tif);
    for (std::uint32_t y = 0; y < f.height; ++y) {
        std::vector<std::uint8_t> row(static_cast<size_t>(line), 0);
        // Reading stops at the first bad line, so fewer rows than the height show a damaged or
        // cut-off file.
        if (TIFFReadScanline(tif, row.data(), y, 0) != 1)
            break;
        f.rows.push_back(std::move(row));
    }
    TIFFClose(tif);
    return f;
}

} // namespace

// Black is 255 less the largest channel, and each other ink is the channel's distance from that
// largest one, scaled by 255 over it and rounded. For (10, 200, 100) black is 55, cyan 190 * 255 /
// 200 = 242.25, so 242, magenta 0, and yellow 127.5, so 128. Pure black has a largest channel of
// 0, which cannot be divided by, and is expected as black ink alone.
TEST(CmykTiff, InksFollowTheBlackFirstRule)
{
    struct Case
    {
        QRgb rgb;
        CmykValues want;
    };
    const Case cases[] = {
        {qRgb(255, 255, 255), {0, 0, 0, 0}},   {qRgb(0, 0, 0), {0, 0, 0, 255}},
        {qRgb(255, 0, 0), {0, 255, 255, 0}},   {qRgb(128, 64, 0), {0, 128, 255, 127}},
        {qRgb(10, 200, 100), {242, 0, 128, 55}}, {qRgb(77, 77, 77), {0, 0, 0, 178}},
    };
    for (const Case &c : cases) {
        const CmykValues v = RgbToCmyk(qRed(c.rgb), qGreen(c.rgb), qBlue(c.rgb));
        // Cast to int so that a failure prints numbers and not characters.
        EXPECT_EQ(int(v.c), int(c.want.c)) << std::hex << c.rgb;
        EXPECT_EQ(int(v.m), int(c.want.m)) << std::hex << c.rgb;
        EXPECT_EQ(int(v.y), int(c.want.y)) << std::hex << c.rgb;
        EXPECT_EQ(int(v.k), int(c.want.k)) << std::hex << c.rgb;
    }
}

TEST(CmykTiff, ColourSaveIsSeparatedFourByEightWithResolution)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.tif"));
    SaveBitmapAs(CmykBitmapOf(CmykColumns(5)), FormatCmykTiff, 24, 300, path);

    const CmykTiffFields f = ReadWithLibtiff(path);
    EXPECT_EQ(f.photometric, PHOTOMETRIC_SEPARATED);
    EXPECT_EQ(f.inkset, INKSET_CMYK);
    EXPECT_EQ(f.samples, 4);
    EXPECT_EQ(f.bits, 8);
    EXPECT_EQ(f.unit, RESUNIT_INCH);
    EXPECT_FLOAT_EQ(f.xres, 300.0f);
    EXPECT_FLOAT_EQ(f.yres, 300.0f);
    // These two are asserted because the loops below index the rows and columns by them.
    ASSERT_EQ(f.width, std::size(kCmykColumns));
    ASSERT_EQ(f.rows.size(), 5u);
    for (size_t y = 0; y < f.rows.size(); ++y)
        for (size_t x = 0; x < f.width; ++x) {
            const QRgb c = kCmykColumns[x];
            const CmykValues v = RgbToCmyk(qRed(c), qGreen(c), qBlue(c));
            // The inks of a pixel lie side by side in the order C, M, Y, K, so column 3 starts at
            // byte 12.
            const std::uint8_t *p = f.rows[y].data() + 4 * x;
            EXPECT_EQ(p[0], v.c);
            EXPECT_EQ(p[1], v.m);
            EXPECT_EQ(p[2], v.y);
            EXPECT_EQ(p[3], v.k);
        }

    const QString info = CmykTiffInfo(path);
    EXPECT_TRUE(info.contains(QStringLiteral("Photometric Interpretation: separated"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Samples/Pixel: 4"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Bits/Sample: 8"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Resolution: 300, 300 pixels/inch"))) << info.toStdString();
}

TEST(CmykTiff, EightBitsWritesThePlainTiffOfTheGreyPicture)
{
    EncodeRequest request;
    request.image = CmykColumns(4);
    // 11811 dots per metre is 300 per inch (11811 * 0.0254 = 299.9994).
    request.image.setDotsPerMeterX(11811);
    request.image.setDotsPerMeterY(11811);
    request.bits = 8;
    request.format = FormatCmykTiff;
    const QByteArray fromColour = EncodePicture(request);
    ASSERT_FALSE(fromColour.isEmpty());
    EXPECT_EQ(EncodePicture(request), fromColour) << "the same picture gives the same bytes";

    EncodeRequest plain = request;
    plain.format = FormatTiff;
    // The conversion supplies a grey image of the same size and resolution, both of which must
    // agree for the files to match byte for byte; its pixel values are replaced below.
    plain.image = request.image.convertToFormat(QImage::Format_Grayscale8);
    for (int x = 0; x < plain.image.width(); ++x) // our luminance, not Qt's
        for (int y = 0; y < plain.image.height(); ++y) {
            const QRgb c = request.image.pixel(x, y);
            // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 +
            // 500) / 1000 = 76. The encoder must use the same rounding, as one differing level
            // would change the bytes.
            const int l = (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c) + 500) / 1000;
            // With three equal channels Qt's own grey formula returns the level unchanged, so l is
            // stored exactly.
            plain.image.setPixel(x, y, qRgb(l, l, l));
        }
    EXPECT_EQ(EncodePicture(plain), fromColour);
    EXPECT_EQ(EncodePicture(plain), EncodePicture(plain)) << "plain 8-bit TIFFs are stable too";

    // A palette picture: the colour map's unused entries are written the same each time.
    plain.image = request.image;
    // The request still asks for 8 bits but the image is in colour again; its six colours leave
    // most of the 256 map entries unused.
    const QByteArray palette = EncodePicture(plain);
    EXPECT_EQ(EncodePicture(plain), palette);
}

TEST(CmykTiff, GreyConversionGivesAnEightBitGreyFile)
{
    auto bitmap = CmykBitmapOf(CmykColumns(3));
    // Set before the conversion so that the check further down can show that turning the picture
    // grey keeps its resolution.
    QueryInterface<IResolution>(bitmap)->SetResolution(254, 254);
    const auto grey = QueryInterface<IGreyscale>(bitmap);
    ASSERT_TRUE(grey);
    grey->ConvertToGrey();
    const QImage image = bitmap->GetImage();
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(image.pixel(2, 0)), (299 * 255 + 500) / 1000); // pure red
    EXPECT_EQ(qGray(image.pixel(0, 1)), 255);
    EXPECT_DOUBLE_EQ(std::round(QueryInterface<IResolution>(bitmap)->GetXResolution()), 254.0);
    grey->ConvertToGrey(); // already grey: unchanged
    EXPECT_EQ(bitmap->GetImage(), image);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grey.tif"));
    // The bitmap says 254 but 300 is passed, so the 300 expected in the file shows that the
    // argument decides.
    SaveBitmapAs(bitmap, FormatCmykTiff, 8, 300, path);
    const CmykTiffFields f = ReadWithLibtiff(path);
    EXPECT_EQ(f.samples, 1);
    EXPECT_EQ(f.bits, 8);
    // Either polarity is a valid grey TIFF, so the test does not tie the writer to one.
    EXPECT_TRUE(f.photometric == PHOTOMETRIC_MINISBLACK || f.photometric == PHOTOMETRIC_MINISWHITE);
    const QString info = CmykTiffInfo(path);
    EXPECT_TRUE(info.contains(QStringLiteral("Bits/Sample: 8"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("min-is-"))) << info.toStdString();
    // The writer may store the resolution per centimetre: 118.11 * 2.54 is 300 per inch. The
    // tolerance of 0.5 takes up the rounding of that conversion.
    const double perInch = f.unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    EXPECT_NEAR(f.xres * perInch, 300.0, 0.5);
    EXPECT_NEAR(f.yres * perInch, 300.0, 0.5);
}

TEST(CmykTiff, UnwritablePathRaisesAndLeavesNoFile)
{
    QTemporaryDir dir;
    // The folder "missing" is never created, so the file cannot be opened for writing, whatever
    // the user's rights are.
    const QString path = dir.filePath(QStringLiteral("missing/out.tif"));
    EXPECT_THROW(SaveBitmapAs(CmykBitmapOf(CmykColumns(2)), FormatCmykTiff, 24, 72, path), ComError);
    EXPECT_FALSE(QFile::exists(path));
}
