// The export's seven file types, each written at 24 and at 8 bits and read back by
// netpbm's independent converters; the resolution field of each file read from its header.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/SaveBitmapAs.h"
#include "support/ImagingFixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace jvqImage;

namespace {

struct TypeCase
{
    const char *name;
    int code;
    const char *reader; // the netpbm converter
};

const TypeCase kTypes[] = {
    {"Jpeg", FormatJpeg, "jpegtopnm"}, {"Png", FormatPng, "pngtopnm"}, {"Tiff", FormatTiff, "tifftopnm"},
    {"Targa", FormatTga, "tgatoppm"},  {"Bmp", FormatBmp, "bmptopnm"}, {"Pcx", FormatPcx, "pcxtoppm"},
    {"Pict", FormatPict, "picttoppm"},
};

// Twelve flat colour bands: few enough colours that a 256-colour palette holds them all,
// wide enough that JPEG keeps them close.
QImage Bands(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int band = (x * 4 / w) + 4 * (y * 3 / h);
            image.setPixel(x, y, qRgb(40 + band * 17, 220 - band * 13, (band * 71) % 256));
        }
    return image;
}

struct Pnm
{
    QByteArray magic;
    int width = 0, height = 0, maxval = 0;
    QByteArray data;

    QRgb Pixel(int x, int y) const
    {
        const bool grey = magic == "P5";
        const int at = (y * width + x) * (grey ? 1 : 3);
        const auto v = [&](int i) { return int(static_cast<uchar>(data[at + i])); };
        return grey ? qRgb(v(0), v(0), v(0)) : qRgb(v(0), v(1), v(2));
    }
};

// A binary PNM (P5 grey or P6 colour, maxval 255) as the converters write it.
std::optional<Pnm> ParsePnm(const QByteArray &bytes)
{
    Pnm pnm;
    int at = 0;
    const auto token = [&]() {
        while (at < bytes.size()) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else if (QChar(bytes[at]).isSpace())
                ++at;
            else
                break;
        }
        const int start = at;
        while (at < bytes.size() && !QChar(bytes[at]).isSpace())
            ++at;
        return bytes.mid(start, at - start);
    };
    pnm.magic = token();
    pnm.width = token().toInt();
    pnm.height = token().toInt();
    pnm.maxval = token().toInt();
    ++at; // the one blank before the samples
    if ((pnm.magic != "P5" && pnm.magic != "P6") || pnm.maxval != 255 || pnm.width <= 0 || pnm.height <= 0)
        return std::nullopt;
    pnm.data = bytes.mid(at);
    if (pnm.data.size() < qint64(pnm.width) * pnm.height * (pnm.magic == "P5" ? 1 : 3))
        return std::nullopt;
    return pnm;
}

quint16 Le16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 Le32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 Be16(const QByteArray &b, qsizetype at) { return qFromBigEndian<quint16>(b.constData() + at); }
quint32 Be32(const QByteArray &b, qsizetype at) { return qFromBigEndian<quint32>(b.constData() + at); }

int DpiFromPerMetre(double perMetre) { return int(std::lround(perMetre * 0.0254)); }

// What the file's own header says: its horizontal and vertical resolution in dots per inch
// (nullopt when the format has no such field) and its bits per pixel.
struct Header
{
    std::optional<int> xdpi, ydpi;
    int bits = 0;
};

Header ReadTiffHeader(const QByteArray &f)
{
    const bool le = f.startsWith("II");
    const auto u16 = [&](qsizetype at) { return le ? Le16(f, at) : Be16(f, at); };
    const auto u32 = [&](qsizetype at) { return le ? Le32(f, at) : Be32(f, at); };
    const quint32 ifd = u32(4);
    const int count = u16(ifd);
    double xres = 0, yres = 0;
    int unit = 2, bitsPerSample = 0, samples = 1;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const int tag = u16(entry), type = u16(entry + 2);
        const quint32 n = u32(entry + 4);
        const auto shortValue = [&] { return n <= 2 ? int(u16(entry + 8)) : int(u16(u32(entry + 8))); };
        const auto rational = [&] {
            const quint32 at = u32(entry + 8);
            return double(u32(at)) / double(u32(at + 4));
        };
        if (tag == 258)
            bitsPerSample = shortValue();
        else if (tag == 277)
            samples = shortValue();
        else if (tag == 282 && type == 5)
            xres = rational();
        else if (tag == 283 && type == 5)
            yres = rational();
        else if (tag == 296)
            unit = shortValue();
    }
    const double perInch = unit == 3 ? 2.54 : 1.0;
    return {int(std::lround(xres * perInch)), int(std::lround(yres * perInch)), bitsPerSample * samples};
}

Header ReadJpegHeader(const QByteArray &f)
{
    Header h;
    // JFIF APP0 right after SOI: units 1 = dots per inch.
    if (f.mid(6, 5) == QByteArray("JFIF\0", 5) && f[13] == 1) {
        h.xdpi = Be16(f, 14);
        h.ydpi = Be16(f, 16);
    }
    for (qsizetype at = 2; at + 9 < f.size();) {
        const uchar marker = static_cast<uchar>(f[at + 1]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            h.bits = 8 * static_cast<uchar>(f[at + 9]);
            break;
        }
        at += 2 + Be16(f, at + 2);
    }
    return h;
}

Header ReadPngHeader(const QByteArray &f)
{
    Header h;
    const int colourType = static_cast<uchar>(f[25]);
    h.bits = colourType == 2 ? 24 : colourType == 6 ? 32 : int(static_cast<uchar>(f[24]));
    const qsizetype phys = f.indexOf("pHYs");
    if (phys > 0 && f[phys + 12] == 1) {
        h.xdpi = DpiFromPerMetre(Be32(f, phys + 4));
        h.ydpi = DpiFromPerMetre(Be32(f, phys + 8));
    }
    return h;
}

Header ReadHeader(int code, const QByteArray &f)
{
    switch (code) {
    case FormatBmp:
        return {DpiFromPerMetre(Le32(f, 38)), DpiFromPerMetre(Le32(f, 42)), Le16(f, 28)};
    case FormatJpeg:
        return ReadJpegHeader(f);
    case FormatPng:
        return ReadPngHeader(f);
    case FormatTiff:
        return ReadTiffHeader(f);
    case FormatTga:
        // Image type 1 is colour-mapped; the pixel depth is byte 16. No resolution field.
        return {std::nullopt, std::nullopt, f[2] == 1 ? 8 : int(static_cast<uchar>(f[16]))};
    case FormatPcx:
        return {Le16(f, 12), Le16(f, 14), 8 * int(static_cast<uchar>(f[65]))};
    case FormatPict: {
        // After the 512-byte file header: size (2), frame (8), version opcode (4), then the
        // extended header opcode, its version and a reserved word before hRes and vRes as
        // 16.16 fixed point. The pixel opcode follows that header (26), the default
        // highlight (2) and the clip region (2 + 10).
        const int pixelOp = Be16(f, 512 + 10 + 4 + 26 + 2 + 12);
        return {int(Be32(f, 532) >> 16), int(Be32(f, 536) >> 16), pixelOp == 0x0098 ? 8 : 24};
    }
    }
    return {};
}

class ExportWriters : public ::testing::TestWithParam<std::tuple<TypeCase, int>>
{
};

TEST_P(ExportWriters, IndependentReaderOpensItAtItsSizeAndResolution)
{
    const auto [type, bits] = GetParam();
    const int dpi = bits == 24 ? 300 : 75;
    const QImage source = Bands(37, 23);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(source);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.%1").arg(type.name));
    SaveBitmapAs(bitmap, type.code, bits, dpi, path);
    const QByteArray file = imaging_fixtures::ReadFile(path);
    ASSERT_GT(file.size(), 40);

    const Header header = ReadHeader(type.code, file);
    if (type.code == FormatTga) {
        EXPECT_FALSE(header.xdpi);
    } else {
        EXPECT_EQ(header.xdpi, dpi);
        EXPECT_EQ(header.ydpi, dpi);
    }
    EXPECT_EQ(header.bits, bits);

    const QString reader = QStandardPaths::findExecutable(QString::fromLatin1(type.reader));
    if (reader.isEmpty())
        GTEST_SKIP() << type.reader << " is not installed";
    QProcess process;
    process.start(reader, {path});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::optional<Pnm> pnm = ParsePnm(process.readAllStandardOutput());
    ASSERT_TRUE(pnm);
    EXPECT_EQ(pnm->width, 37);
    EXPECT_EQ(pnm->height, 23);
    // JPEG at 8 bits is grey; every other file keeps the colours (JPEG within its loss).
    const bool grey = type.code == FormatJpeg && bits == 8;
    EXPECT_EQ(pnm->magic, grey ? QByteArray("P5") : QByteArray("P6"));
    const int tolerance = type.code == FormatJpeg ? 24 : 0;
    // The middle of each band, away from the edges JPEG's chroma blurs.
    for (int y : {3, 11, 19})
        for (int x : {4, 13, 23, 32}) {
            QRgb want = source.pixel(x, y);
            if (grey) {
                const int l = qGray(want);
                want = qRgb(l, l, l);
            }
            const QRgb got = pnm->Pixel(x, y);
            EXPECT_LE(std::abs(qRed(got) - qRed(want)), tolerance) << x << "," << y;
            EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), tolerance) << x << "," << y;
            EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), tolerance) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(SevenTypes, ExportWriters,
                         ::testing::Combine(::testing::ValuesIn(kTypes), ::testing::Values(24, 8)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::to_string(std::get<1>(info.param)) + "bit";
                         });

TEST(ExportWritersSave, FailuresRaiseAndKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.pcx");
    ASSERT_TRUE(imaging_fixtures::WriteFile(path, "old"));
    // An empty bitmap and an unknown code fail; what was there stays.
    EXPECT_THROW(SaveBitmapAs(CreateBitmap(), FormatPcx, 24, 75, path), ComError);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(Bands(8, 8));
    EXPECT_THROW(SaveBitmapAs(bitmap, 11, 24, 75, path), ComError);
    EXPECT_EQ(imaging_fixtures::ReadFile(path), QByteArray("old"));
    // A folder that does not exist.
    EXPECT_THROW(SaveBitmapAs(bitmap, FormatPict, 8, 75, dir.filePath("missing/x.pct")), ComError);
    // A dpi of 0 keeps the bitmap's own resolution.
    QueryInterface<IResolution>(bitmap)->SetResolution(96, 96);
    SaveBitmapAs(bitmap, FormatPcx, 24, 0, path);
    const QByteArray file = imaging_fixtures::ReadFile(path);
    EXPECT_EQ(Le16(file, 12), 96);
}

TEST(ExportWritersSave, GreyPictureStaysGreyAndProgressIsReported)
{
    struct Sink : IBitmapEvents
    {
        int starts = 0, ends = 0, last = -1;
        std::int16_t OnStart(std::intptr_t) override { return ++starts, 1; }
        std::int16_t OnEnd(std::intptr_t) override { return ++ends, 1; }
        std::int16_t OnProgress(int done, int total, std::intptr_t) override
        {
            last = done * 100 / total;
            return 1;
        }
    };
    QImage grey(16, 8, QImage::Format_Grayscale8);
    grey.fill(90);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(grey);
    auto sink = std::make_shared<Sink>();
    bitmap->SetProgress(10, 7);
    bitmap->Advise(sink);
    QTemporaryDir dir;
    const QString path = dir.filePath("grey.pct");
    SaveBitmapAs(bitmap, FormatPict, 8, 200, path);
    bitmap->Unadvise(sink);
    EXPECT_EQ(sink->starts, 1);
    EXPECT_EQ(sink->ends, 1);
    EXPECT_EQ(sink->last, 100);
    const QByteArray file = imaging_fixtures::ReadFile(path);
    const Header header = ReadHeader(FormatPict, file);
    EXPECT_EQ(header.bits, 8);
    EXPECT_EQ(header.xdpi, 200);
}

} // namespace
