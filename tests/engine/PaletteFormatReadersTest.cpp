// The TARGA, PCX and PICT files the images export writes (at 8 bits with a palette and at 24
// bits) load back through the engine's own loader with their pixels and resolution, and a
// damaged copy of each is refused whole.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/ImageFile.h"
#include "engine/imaging/PixelOps.h"
#include "engine/imaging/SaveBitmapAs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace jvqImage;

// Eight flat colours in bands, an odd width (padded rows) and runs long and short.
QImage EightColourBands(int width, int height)
{
    const QRgb colours[] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),    qRgb(255, 255, 0),
                            qRgb(0, 255, 255), qRgb(200, 0, 200), qRgb(255, 255, 255), qRgb(10, 20, 30)};
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(x / 3 + y * 5 + (x * y) % 2) % 8]);
    return image;
}

struct PaletteCase {
    const char *name;
    int code;
    const char *suffix;
    int bits;
    bool keepsDpi;
};

TEST(PaletteFormatReaders, ExportedFilesLoadBackWithTheirPixels)
{
    const PaletteCase cases[] = {
        {"TGA 8", FormatTga, "tga", 8, false},   {"TGA 24", FormatTga, "tga", 24, false},
        {"PCX 8", FormatPcx, "pcx", 8, true},    {"PCX 24", FormatPcx, "pcx", 24, true},
        {"PICT 8", FormatPict, "pct", 8, true},  {"PICT 24", FormatPict, "pct", 24, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QSize size : {QSize(37, 23), QSize(3, 2), QSize(301, 5)}) {
        const QImage source = EightColourBands(size.width(), size.height());
        for (const PaletteCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << size.width() << "x" << size.height());
            const QString path = dir.filePath(QStringLiteral("export.") + QLatin1String(c.suffix));
            auto bitmap = CreateBitmap();
            bitmap->SetImage(source);
            SaveBitmapAs(bitmap, c.code, c.bits, 150, path);

            auto back = CreateBitmap();
            ASSERT_EQ(back->LoadFile(path, 0), S_OK);
            ASSERT_EQ(back->GetWidth(), size.width());
            ASSERT_EQ(back->GetHeight(), size.height());
            EXPECT_TRUE(pixels::SamePixels(pixels::ToRgb(back->GetImage()), source));
            if (c.bits == 8) {
                EXPECT_EQ(back->GetImage().format(), QImage::Format_Indexed8);
            }
            if (c.keepsDpi) {
                auto resolution = QueryInterface<IResolution>(back);
                EXPECT_NEAR(resolution->GetXResolution(), 150.0, 0.1);
                EXPECT_NEAR(resolution->GetYResolution(), 150.0, 0.1);
            }
            auto file = CreateImageFile();
            ASSERT_EQ(file->Open(path), S_OK);
            EXPECT_EQ(file->GetFormat(), c.code);
            EXPECT_EQ(file->GetMainImageSize(), size);

            // A copy cut short anywhere in its pixels does not load.
            QFile whole(path);
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
            const QByteArray bytes = whole.readAll();
            const QString cut = dir.filePath(QStringLiteral("cut.") + QLatin1String(c.suffix));
            // What follows the pixels: TARGA's 26-byte footer, PICT's end opcode and padding.
            const qsizetype tail = c.code == FormatTga ? 27 : c.code == FormatPict ? 4 : 1;
            for (const qsizetype keep : {bytes.size() / 2, bytes.size() - tail}) {
                QFile out(cut);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(bytes.left(keep));
                out.close();
                auto damaged = CreateBitmap();
                EXPECT_NE(damaged->LoadFile(cut, 0), S_OK) << keep << " of " << bytes.size();
            }
        }
    }
}

} // namespace
