// The bitmap's pixel operations on tiny pictures: turns, resampling, curves, keys, masks,
// DIBs, the raster processor and the lent painter.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Dib.h"
#include "engine/imaging/PixelOps.h"
#include "support/ImagingFixtures.h"

#include <QPainter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace jvqImage;
using namespace imaging_fixtures;

namespace {

// qRgb sets alpha to 255, so these compare equal to opaque pixels as whole 32-bit values.
const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), White = qRgb(255, 255, 255);

std::shared_ptr<IBitmap> OperationsBitmapOf(const QImage &image)
{
    auto bmp = CreateBitmap();
    bmp->SetImage(image);
    return bmp;
}

// A picture one pixel high, so that a test can name its pixels by x alone.
QImage Row(std::initializer_list<QRgb> colors)
{
    QImage img(int(colors.size()), 1, QImage::Format_RGB888);
    int x = 0;
    for (QRgb c : colors)
        img.setPixel(x++, 0, c);
    return img;
}

// Alpha is forced to full, so the stored colour is compared even where the pixel is transparent.
// Transparency has to be tested through the mask or OverWhite.
QRgb At(const std::shared_ptr<IBitmap> &bmp, int x, int y) { return bmp->GetImage().pixel(x, y) | 0xFF000000u; }

// The bitmap drawn over white, as a page would show it.
QImage OverWhite(const std::shared_ptr<IBitmap> &bmp)
{
    // Hidden pixels show as white here, so tests that use it keep white out of their own pictures.
    // The null source rectangle asks for the whole bitmap, and the painter is ended before the
    // canvas is handed back.
    QImage canvas(bmp->GetWidth(), bmp->GetHeight(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    bmp->Draw(p, QRectF(canvas.rect()), QRectF());
    p.end();
    return canvas;
}

TEST(ImagingOperations, TurnsByFractionsOfAFullTurn)
{
    struct Case {
        float turns;
        QSize size;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    // [red, green] laid out 2 x 1; counter-clockwise turns move the right pixel up first.
    const Case cases[] = {
        {0.25f, {1, 2}, {{{0, 0}, Green}, {{0, 1}, Red}}},
        {0.5f, {2, 1}, {{{0, 0}, Green}, {{1, 0}, Red}}},
        {0.75f, {1, 2}, {{{0, 0}, Red}, {{0, 1}, Green}}},
        {-0.25f, {1, 2}, {{{0, 0}, Red}, {{0, 1}, Green}}},
        {1.0f, {2, 1}, {{{0, 0}, Red}, {{1, 0}, Green}}},
        {1.25f, {1, 2}, {{{0, 0}, Green}, {{0, 1}, Red}}},
    };
    // Whole turns drop out: 1.25 gives what 0.25 gives, and -0.25 what 0.75 gives. Each case
    // starts from a new bitmap so that turns do not add up, and the size is asserted first so that
    // the pixel reads stay inside the picture.
    for (const Case &c : cases) {
        auto bmp = OperationsBitmapOf(Row({Red, Green}));
        bmp->Rotate(c.turns);
        ASSERT_EQ(QSize(bmp->GetWidth(), bmp->GetHeight()), c.size) << c.turns;
        for (const auto &[pt, color] : c.pixels)
            EXPECT_EQ(At(bmp, pt.x(), pt.y()), color) << c.turns << " at " << pt.x() << "," << pt.y();
    }
}

TEST(ImagingOperations, FineTurnKeepsSizeAndCentreWithWhiteCorners)
{
    // An odd side gives a true centre pixel, (4, 4), which a turn about the centre must leave in
    // place.
    QImage img(9, 9, QImage::Format_RGB888);
    img.fill(QColor(Blue));
    img.setPixel(4, 4, Red);
    auto bmp = OperationsBitmapOf(img);
    // An eighth of a turn is 45 degrees. A corner lies 4 x 1.41 = 5.7 pixels from the centre, so
    // the point it is taken from falls beyond the 4.5 pixels of the old half side, where there is
    // no picture and white is filled in.
    bmp->Rotate(0.125f);
    EXPECT_EQ(bmp->GetWidth(), 9);
    EXPECT_EQ(bmp->GetHeight(), 9);
    EXPECT_EQ(At(bmp, 4, 4), Red);
    EXPECT_EQ(At(bmp, 0, 0), White);
    EXPECT_EQ(At(bmp, 8, 8), White);
}

TEST(ImagingOperations, ResamplesToExactSizesAndByteBudgets)
{
    auto bmp = OperationsBitmapOf(Gradient(31, 17));
    // Width and height are set independently: the aspect ratio of 31 x 17 is not kept.
    bmp->Resize(10, 40, 24);
    EXPECT_EQ(QSize(bmp->GetWidth(), bmp->GetHeight()), QSize(10, 40));
    bmp->Resample(7, 3, 24);
    EXPECT_EQ(QSize(bmp->GetWidth(), bmp->GetHeight()), QSize(7, 3));

    auto grey = OperationsBitmapOf(pixels::ToLuminance(Gradient(8, 8)));
    // A depth of 0 keeps the picture's own format, so grey stays grey. The next call asks for 24
    // bits at the same size and must still convert.
    grey->Resample(4, 4, 0);
    EXPECT_EQ(grey->GetImage().format(), QImage::Format_Grayscale8);
    grey->Resample(4, 4, 24);
    EXPECT_EQ(grey->GetImage().format(), QImage::Format_RGB888);

    auto big = CreateBitmap();
    big->Create(3000, 2000, 24, 0);
    // A created bitmap starts white, not black.
    EXPECT_EQ(At(big, 1234, 567), White);
    big->FitToBytes(1000000);
    // A million bytes hold 333,333 pixels of 3 bytes. The picture has 6,000,000, so each side
    // shrinks by the square root of 1/18, about 0.2357: 3000 becomes 707 and 2000 becomes 471.
    // That is 998,991 bytes, counted without row padding.
    EXPECT_EQ(QSize(big->GetWidth(), big->GetHeight()), QSize(707, 471));
    big->FitToBytes(100000000); // already fits: unchanged
    EXPECT_EQ(QSize(big->GetWidth(), big->GetHeight()), QSize(707, 471));
}

// Builds the settings value for ISettings: one byte table of 256 entries per curve, laid end to
// end, so entry v of table t is at t * 256 + v. With four tables, number 0 is the master curve and
// 1 is red, as the cases below use them; a single table serves the three channels alike.
Variant Curves(int tables, const std::function<int(int table, int value)> &fn)
{
    SafeArray array(VT_UI1, {SAFEARRAYBOUND{256, 0}, SAFEARRAYBOUND{std::uint32_t(tables), 0}});
    for (int t = 0; t < tables; ++t)
        for (int v = 0; v < 256; ++v)
            array.Data()[size_t(t) * 256 + v] = std::uint8_t(fn(t, v));
    return Variant(array);
}

TEST(ImagingOperations, ColourOperationsChangeWhatTheySayAndNothingElse)
{
    // Mixed colours show a channel changed by mistake, and the pure ones test the ends 0 and 255.
    const QImage source = Row({qRgb(200, 100, 50), qRgb(10, 20, 30), Green, Red});
    struct Case {
        const char *name;
        std::function<void(const std::shared_ptr<IBitmap> &)> apply;
        std::function<bool(QRgb before, QRgb after)> holds;
    };
    // Each check gets a pixel from before and after. For (200, 100, 50) the red curve must give
    // (55, 100, 50) and the master curve (100, 50, 25), exactly, as the tables use the same
    // integer arithmetic. At saturation -1 only equal channels are asked for, not a certain grey.
    const Case cases[] = {
        {"identity curves",
         [](auto b) { EXPECT_EQ(QueryInterface<ISettings>(b)->ApplySettings(Curves(4, [](int, int v) { return v; })), S_OK); },
         [](QRgb a, QRgb b) { return a == b; }},
        {"red curve",
         [](auto b) { QueryInterface<ISettings>(b)->ApplySettings(Curves(4, [](int t, int v) { return t == 1 ? 255 - v : v; })); },
         [](QRgb a, QRgb b) { return qRed(b) == 255 - qRed(a) && qGreen(b) == qGreen(a) && qBlue(b) == qBlue(a); }},
        {"master curve",
         [](auto b) { QueryInterface<ISettings>(b)->ApplySettings(Curves(4, [](int t, int v) { return t == 0 ? v / 2 : v; })); },
         [](QRgb a, QRgb b) { return qRed(b) == qRed(a) / 2 && qGreen(b) == qGreen(a) / 2 && qBlue(b) == qBlue(a) / 2; }},
        {"one table for all",
         [](auto b) { QueryInterface<ISettings>(b)->ApplySettings(Curves(1, [](int, int v) { return 255 - v; })); },
         [](QRgb a, QRgb b) { return qRed(b) == 255 - qRed(a) && qBlue(b) == 255 - qBlue(a); }},
        {"empty settings",
         [](auto b) { EXPECT_EQ(QueryInterface<ISettings>(b)->ApplySettings(Variant()), S_OK); },
         [](QRgb a, QRgb b) { return a == b; }},
        {"saturation -1",
         [](auto b) { QueryInterface<ISaturation>(b)->SetSaturation(-1.0f); },
         [](QRgb, QRgb b) { return qRed(b) == qGreen(b) && qGreen(b) == qBlue(b); }},
        {"saturation 0",
         [](auto b) { QueryInterface<ISaturation>(b)->SetSaturation(0.0f); },
         [](QRgb a, QRgb b) { return a == b; }},
    };
    // A new bitmap per case, since the operations change it in place.
    for (const Case &c : cases) {
        auto bmp = OperationsBitmapOf(source);
        c.apply(bmp);
        for (int x = 0; x < source.width(); ++x)
            EXPECT_TRUE(c.holds(source.pixel(x, 0), At(bmp, x, 0))) << c.name << " pixel " << x;
    }
}

TEST(ImagingOperations, SettingsRefuseWhatIsNotATable)
{
    auto bmp = OperationsBitmapOf(Row({Red}));
    auto settings = QueryInterface<ISettings>(bmp);
    // Three ways to be wrong: no array at all, one entry short of a table, and the right count for
    // four tables (1024) but with two-byte elements.
    EXPECT_EQ(settings->ApplySettings(Variant(std::int32_t(5))), E_INVALIDARG);
    EXPECT_EQ(settings->ApplySettings(Variant(SafeArray(VT_UI1, {SAFEARRAYBOUND{255, 0}}))), E_INVALIDARG);
    EXPECT_EQ(settings->ApplySettings(Variant(SafeArray(VT_I2, {SAFEARRAYBOUND{1024, 0}}))), E_INVALIDARG);
    // A refused value must leave the pixels as they were.
    EXPECT_EQ(At(bmp, 0, 0), Red);
}

TEST(ImagingOperations, HueKeyHidesGreenNotRed)
{
    // Pure green, red, a green too dark to key, a duller green of hue 120, and one of hue
    // 131.4 degrees, inside the fade band of 10 to 13 degrees.
    auto bmp = OperationsBitmapOf(Row({Green, Red, qRgb(0, 40, 0), qRgb(40, 200, 40), qRgb(0, 200, 38)}));
    // Hues and their widths are fractions of a full circle: a third is 120 degrees, with 10
    // degrees hidden fully on either side and a fade over 3 more. The dark green's strongest
    // channel is 40 / 255, about 0.16, below the last argument's 0.2.
    bmp->HueKey(1.0f / 3.0f, 10.0f / 360.0f, 3.0f / 360.0f, 0.05f, 0.2f);
    auto mask = bmp->GetMaskBitmap();
    ASSERT_TRUE(mask);
    const QImage m = mask->GetImage();
    EXPECT_EQ(qGray(m.pixel(0, 0)), 0);   // pure green
    EXPECT_EQ(qGray(m.pixel(1, 0)), 255); // red
    EXPECT_EQ(qGray(m.pixel(2, 0)), 255); // too dark
    EXPECT_EQ(qGray(m.pixel(3, 0)), 0);
    // The hue is 120 + 60 x 38 / 200 = 131.4 degrees, so 1.4 of the 3 fade degrees are used up. An
    // even fade gives about 119 of 255, and the wide bounds leave room for rounding and another
    // fade shape.
    EXPECT_GT(qGray(m.pixel(4, 0)), 60);
    EXPECT_LT(qGray(m.pixel(4, 0)), 180);
}

TEST(ImagingOperations, NegativeHueKeysNothing)
{
    auto bmp = OperationsBitmapOf(Row({Green, Red}));
    // A negative hue means no key: the bitmap gets no mask at all, rather than one that shows each
    // pixel.
    bmp->HueKey(-1.0f, 0.1f, 0.1f, 0.0f, 0.0f);
    EXPECT_FALSE(bmp->GetMaskBitmap());
    EXPECT_FALSE(QueryInterface<IBitmapProperties>(bmp)->HasTransparency());
}

TEST(ImagingOperations, SharpenSteepensEdgesAndLeavesFlatAreas)
{
    QImage flat(8, 8, QImage::Format_RGB888);
    flat.fill(QColor(100, 120, 140));
    auto a = OperationsBitmapOf(flat);
    QueryInterface<IImageEdit>(a)->Sharpen(5, 150);
    // Sharpening adds the difference between a pixel and its surroundings, which is zero in a flat
    // area, so even a strong setting must change nothing.
    EXPECT_TRUE(pixels::SamePixels(a->GetImage(), flat));

    QImage edge(8, 1, QImage::Format_Grayscale8);
    for (int x = 0; x < 8; ++x)
        edge.setPixel(x, 0, x < 4 ? 0xFF505050 : 0xFFA0A0A0);
    auto b = OperationsBitmapOf(edge);
    // A kernel of 3 reaches one pixel to each side, so columns 3 and 4, next to the step,
    // overshoot it in opposite directions, while column 0 sees only its own grey and keeps 0x50.
    QueryInterface<IImageEdit>(b)->Sharpen(3, 100);
    const QImage out = b->GetImage();
    EXPECT_LT(qGray(out.pixel(3, 0)), 0x50);
    EXPECT_GT(qGray(out.pixel(4, 0)), 0xA0);
    EXPECT_EQ(qGray(out.pixel(0, 0)), 0x50);

    // An even size has no centre pixel, 0 is no kernel, and 9 is more than is accepted; 3 and 5
    // passed above.
    for (int kernel : {4, 0, 9}) {
        try {
            QueryInterface<IImageEdit>(b)->Sharpen(std::int16_t(kernel), 100);
            // Records the failure without leaving the test, so the remaining sizes are still
            // tried.
            ADD_FAILURE() << "kernel " << kernel << " accepted";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Error(), E_INVALIDARG);
            EXPECT_EQ(e.Guid(), IID_IImageEdit);
        }
    }
}

TEST(ImagingOperations, WindowBeyondThePictureFillsTheBorder)
{
    QImage img(6, 4, QImage::Format_RGB888);
    img.fill(QColor(Blue));
    auto bmp = OperationsBitmapOf(img);
    // The window starts 10 pixels left of and above the picture, so the 6 x 4 pixels land at 10 to
    // 15 across and 10 to 13 down. The widths add up as 10 + 6 + 10 = 26 and the heights as 10 + 4
    // + 10 = 24.
    QueryInterface<IImageEdit>(bmp)->CropWindow(QRect(-10, -10, 26, 24), RGB(255, 255, 255));
    ASSERT_EQ(QSize(bmp->GetWidth(), bmp->GetHeight()), QSize(26, 24));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 26; ++x) {
            const bool inside = x >= 10 && x < 16 && y >= 10 && y < 14;
            ASSERT_EQ(At(bmp, x, y), inside ? Blue : White) << x << "," << y;
        }
}

TEST(ImagingOperations, TwoHundredFiftySixColoursStayExact)
{
    QImage img(16, 16, QImage::Format_RGB888);
    // Red takes each value from 0 to 255 once, so the 256 colours are all different and just fill
    // a palette. An approximated palette or dithering would show as a changed pixel.
    for (int i = 0; i < 256; ++i)
        img.setPixel(i % 16, i / 16, qRgb(i, (i * 7) & 0xFF, 255 - i));
    auto bmp = OperationsBitmapOf(img);
    bmp->ReduceColors();
    EXPECT_EQ(bmp->GetImage().format(), QImage::Format_Indexed8);
    EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), img));
}

// A packed DIB written by hand: header, palette, rows of the given bit count.
QByteArray HandDib(int bits, int w, int h, bool topDown, const std::function<std::uint32_t(int x, int y)> &index,
                   const QList<QRgb> &palette)
{
    // The 40 bytes are a BITMAPINFOHEADER. Fields not written below stay zero, which for the
    // compression field means plain, uncompressed rows.
    QByteArray dib(40, '\0');
    auto *p = reinterpret_cast<uchar *>(dib.data());
    qToLittleEndian<quint32>(40, p);
    qToLittleEndian<qint32>(w, p + 4);
    // A negative height is how a DIB says that its first row is the top one.
    qToLittleEndian<qint32>(topDown ? -h : h, p + 8);
    qToLittleEndian<quint16>(1, p + 12);
    qToLittleEndian<quint16>(quint16(bits), p + 14);
    qToLittleEndian<quint32>(quint32(palette.size()), p + 32);
    // Palette entries are stored blue, green, red and a reserved zero, the reverse of how QRgb is
    // usually written.
    for (QRgb c : palette) {
        const char e[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        dib.append(e, 4);
    }
    // Rows are padded to whole groups of 4 bytes. At 13 pixels, 4 bits each make 52 bits and 8
    // bytes, and 24 bits each make 39 bytes padded to 40.
    const int stride = ((w * bits + 31) / 32) * 4;
    for (int r = 0; r < h; ++r) {
        // r counts rows as they are stored and y as they are seen; in the usual bottom-up order
        // the first stored row is the picture's last.
        const int y = topDown ? r : h - 1 - r;
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = index(x, y);
            // The leftmost pixel of a byte sits in its highest bits: at 1 bit x = 0 goes to bit 7,
            // at 4 bits to the upper half. Pixels are added with or, which relies on the row
            // starting as zeros.
            switch (bits) {
            case 1: row[x / 8] = char(row[x / 8] | (v << (7 - x % 8))); break;
            case 4: row[x / 2] = char(row[x / 2] | (x % 2 ? v : v << 4)); break;
            case 8: row[x] = char(v); break;
            case 24: row[3 * x] = char(qBlue(v)); row[3 * x + 1] = char(qGreen(v)); row[3 * x + 2] = char(qRed(v)); break;
            // Clears the alpha that qRgb sets, so the fourth byte is zero, as in a DIB without
            // alpha.
            case 32: qToLittleEndian<quint32>(v & 0xFFFFFF, row.data() + 4 * x); break;
            }
        }
        dib.append(row);
    }
    return dib;
}

TEST(ImagingOperations, PackedDibsOfEveryDepthAndRowOrderLoadRight)
{
    const QList<QRgb> pal16 = {Red, Green, Blue, White, qRgb(1, 2, 3), qRgb(9, 8, 7), qRgb(50, 60, 70), qRgb(0, 0, 0),
                               qRgb(11, 0, 0), qRgb(0, 11, 0), qRgb(0, 0, 11), qRgb(12, 12, 12), qRgb(99, 0, 99),
                               qRgb(0, 99, 99), qRgb(99, 99, 0), qRgb(250, 128, 4)};
    QList<QRgb> pal256;
    for (int i = 0; i < 256; ++i)
        pal256.append(qRgb(i, 255 - i, (i * 3) & 0xFF));
    struct Case {
        int bits;
        QList<QRgb> palette;
        // 0 marks a depth without a palette, whose pixels hold their colour directly.
        int colours;
    };
    const Case cases[] = {{1, {Red, Blue}, 2}, {4, pal16, 16}, {8, pal256, 256}, {24, {}, 0}, {32, {}, 0}};
    // 13 pixels fill neither a whole byte at 1 or 4 bits nor a whole 4-byte group at 24, so unused
    // bits and padding are covered. Five rows make a wrong row order show.
    const int w = 13, h = 5;
    for (const Case &c : cases) {
        for (bool topDown : {false, true}) {
            // The factors keep the direct colours within a byte: 12 x 19 = 228, 4 x 40 = 160 and
            // 16 x 7 = 112.
            auto expected = [&](int x, int y) -> QRgb {
                return c.colours ? c.palette.at((x * 3 + y * 5) % c.colours) : qRgb(x * 19, y * 40, (x + y) * 7);
            };
            // The callback gives a palette index for the low depths and the colour itself for 24
            // and 32 bits, as HandDib writes what it gets without looking it up.
            const QByteArray dib = HandDib(c.bits, w, h, topDown,
                                           [&](int x, int y) -> std::uint32_t {
                                               return c.colours ? std::uint32_t((x * 3 + y * 5) % c.colours)
                                                                : expected(x, y);
                                           },
                                           c.palette);
            auto bmp = CreateBitmap();
            ASSERT_EQ(bmp->LoadPackedDib(reinterpret_cast<const std::uint8_t *>(dib.constData()), size_t(dib.size())),
                      S_OK)
                << c.bits;
            ASSERT_EQ(QSize(bmp->GetWidth(), bmp->GetHeight()), QSize(w, h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(At(bmp, x, y), expected(x, y) | 0xFF000000u) << c.bits << " bits, top-down " << topDown;

            // The bitmap's own DIB must load again to the same pixels, whatever depth it chose to
            // write.
            const QByteArray out = bmp->GetPackedDib();
            auto back = CreateBitmap();
            ASSERT_EQ(back->LoadPackedDib(reinterpret_cast<const std::uint8_t *>(out.constData()), size_t(out.size())),
                      S_OK);
            EXPECT_TRUE(pixels::SamePixels(back->GetImage(), bmp->GetImage())) << c.bits;
        }
    }
}

TEST(ImagingOperations, KeyAndMaskHideExactlyTheirPixelsOverWhite)
{
    const QImage img = Row({Red, Green, Blue, Green});
    auto keyed = OperationsBitmapOf(img);
    // The key goes by colour, so both green pixels vanish, although they do not touch.
    keyed->MakeColorTransparent(RGB(0, 255, 0));
    const QImage shownKey = OverWhite(keyed);
    EXPECT_EQ(shownKey.pixel(0, 0), Red);
    EXPECT_EQ(shownKey.pixel(1, 0), White);
    EXPECT_EQ(shownKey.pixel(2, 0), Blue);
    EXPECT_EQ(shownKey.pixel(3, 0), White);

    QImage maskImg(4, 1, QImage::Format_Grayscale8);
    // In a mask 0 hides and 255 shows, so just the third pixel, blue, is hidden.
    const uchar levels[4] = {255, 255, 0, 255};
    std::memcpy(maskImg.scanLine(0), levels, 4);
    auto masked = OperationsBitmapOf(img);
    masked->SetMask(OperationsBitmapOf(maskImg));
    const QImage shownMask = OverWhite(masked);
    EXPECT_EQ(shownMask.pixel(0, 0), Red);
    EXPECT_EQ(shownMask.pixel(1, 0), Green);
    EXPECT_EQ(shownMask.pixel(2, 0), White);

    // Taking the mask away brings blue back: hiding must not have touched the stored pixels. The
    // same holds for the key two lines on.
    masked->SetMask(nullptr);
    EXPECT_EQ(OverWhite(masked).pixel(2, 0), Blue);
    keyed->RemoveTransparency();
    EXPECT_EQ(OverWhite(keyed).pixel(1, 0), Green);
}

TEST(ImagingOperations, TurnsAndFlipsMoveTheMask)
{
    // Left pixel hidden; after each change the hidden pixel is wherever the left pixel went.
    QImage maskImg(2, 1, QImage::Format_Grayscale8);
    maskImg.scanLine(0)[0] = 0;
    maskImg.scanLine(0)[1] = 255;
    struct Case {
        const char *name;
        std::function<void(const std::shared_ptr<IBitmap> &)> apply;
        QPoint redAt;
    };
    // Where the left, red pixel ends up. A vertical flip of a single row moves nothing, and a
    // quarter turn counter-clockwise puts the left pixel at the bottom.
    const Case cases[] = {
        {"flip x", [](auto b) { QueryInterface<IImageEdit>(b)->FlipX(); }, {1, 0}},
        {"flip y", [](auto b) { QueryInterface<IImageEdit>(b)->FlipY(); }, {0, 0}},
        {"quarter turn", [](auto b) { b->Rotate(0.25f); }, {0, 1}},
        {"three quarters", [](auto b) { QueryInterface<IImageEdit>(b)->QuarterTurn(3); }, {0, 0}},
        {"half turn", [](auto b) { b->Rotate(0.5f); }, {1, 0}},
    };
    for (const Case &c : cases) {
        // A key follows the colour and so moves with the pixels by itself, while a mask is a
        // picture of its own and must be turned along. Both have to give the same result.
        for (bool useKey : {false, true}) {
            auto bmp = OperationsBitmapOf(Row({Red, Green}));
            if (useKey)
                bmp->MakeColorTransparent(RGB(255, 0, 0));
            else
                bmp->SetMask(OperationsBitmapOf(maskImg));
            c.apply(bmp);
            const QImage shown = OverWhite(bmp);
            // Hidden red shows as the white page. Red left visible means the mask stayed behind,
            // and it would then cover the green pixel instead.
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    EXPECT_EQ(shown.pixel(x, y), QPoint(x, y) == c.redAt ? White : Green)
                        << c.name << (useKey ? " (key)" : " (mask)") << " at " << x << "," << y;
        }
    }
}

TEST(ImagingOperations, MaskBitmapComesFromMaskKeyOrAlphaAndPrepareMaskMakesLuminance)
{
    auto opaque = OperationsBitmapOf(Row({Red}));
    // An opaque bitmap gives no mask bitmap, not one filled with 255.
    EXPECT_FALSE(opaque->GetMaskBitmap());

    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(1, 2, 3, 0));
    argb.setPixel(1, 0, qRgba(1, 2, 3, 255));
    auto alpha = OperationsBitmapOf(argb);
    auto m = alpha->GetMaskBitmap();
    ASSERT_TRUE(m);
    EXPECT_EQ(qGray(m->GetImage().pixel(0, 0)), 0);
    EXPECT_EQ(qGray(m->GetImage().pixel(1, 0)), 255);

    QImage indexed(2, 1, QImage::Format_Indexed8);
    // Here the transparency lies in the palette: index 0 has alpha 0, so the pixels that use it
    // must come out hidden in the mask.
    indexed.setColorTable({qRgba(9, 9, 9, 0), qRgba(200, 0, 0, 255)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    auto palette = OperationsBitmapOf(indexed);
    auto pm = palette->GetMaskBitmap();
    ASSERT_TRUE(pm);
    EXPECT_EQ(qGray(pm->GetImage().pixel(0, 0)), 0);
    EXPECT_EQ(At(palette, 1, 0), qRgb(200, 0, 0));

    auto colour = OperationsBitmapOf(Row({qRgb(255, 255, 255), qRgb(0, 0, 255)}));
    colour->PrepareMask();
    EXPECT_EQ(colour->GetImage().format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(colour->GetImage().pixel(0, 0)), 255);
    // Blue weighs 0.114 in the luminance: 0.114 x 255 is about 29. Taking the channels' mean would
    // give 85.
    EXPECT_EQ(qGray(colour->GetImage().pixel(1, 0)), 29);
}

// Reverses the pixels of each line and records every record it was given.
class ReversingProcessor : public IBitmapProcess, public IBitmapProcessRaster {
public:
    std::vector<int> lengths;
    HRESULT GetDescription(QString *name) override { *name = QString(); return S_OK; }
    HRESULT GetParameter(std::int16_t, Variant *v) override { v->Clear(); return S_OK; }
    HRESULT Begin() override { return S_OK; }
    HRESULT End() override { return S_OK; }
    HRESULT GetInputFlags(std::int32_t *f) override { *f = 0; return S_OK; }
    // Asks for the channels in another order. Whole pixels are swapped below, so the order has no
    // effect on the reversal, but the colours come out right only if it is undone when the line is
    // stored.
    HRESULT GetChannelOrder(std::int32_t order[3]) override { order[0] = 2; order[1] = 1; order[2] = 0; return S_OK; }
    HRESULT GetOutputFlags(std::int32_t *f) override { *f = 0; return S_OK; }
    HRESULT ProcessLine(std::int32_t, std::uint8_t *record) override
    {
        // A record starts with its length in bytes, low byte first, and the pixels follow. Five
        // pixels give 15, 0 and then 15 bytes.
        const int n = record[0] | (record[1] << 8);
        lengths.push_back(n);
        std::uint8_t *px = record + 2;
        // Swaps from both ends towards the middle: for five pixels 0 with 4 and 1 with 3, leaving
        // 2 in place. An empty line gives j = -1 and no swap.
        for (int i = 0, j = n / 3 - 1; i < j; ++i, --j)
            for (int k = 0; k < 3; ++k)
                std::swap(px[3 * i + k], px[3 * j + k]);
        return S_OK;
    }
};

TEST(ImagingOperations, RasterProcessorRunsOncePerLineAndIsStoredBack)
{
    const QImage img = Gradient(5, 3);
    auto bmp = OperationsBitmapOf(img);
    auto proc = std::make_shared<ReversingProcessor>();
    bmp->Process(proc, 1);
    // One record for each of the three lines, each of 5 x 3 = 15 bytes; the padding of stored rows
    // must not be counted.
    EXPECT_EQ(proc->lengths, (std::vector<int>{15, 15, 15}));
    EXPECT_TRUE(pixels::SamePixels(bmp->GetImage(), img.mirrored(true, false)));

    // A processor without the raster interface. It offers no way to be handed a line, so Process
    // must throw rather than do nothing.
    struct NoRaster : IBitmapProcess {
        HRESULT GetDescription(QString *) override { return S_OK; }
        HRESULT GetParameter(std::int16_t, Variant *) override { return S_OK; }
        HRESULT Begin() override { return S_OK; }
        HRESULT End() override { return S_OK; }
    };
    EXPECT_THROW(bmp->Process(std::make_shared<NoRaster>(), 1), ComError);
    EXPECT_THROW(bmp->Process(nullptr, 1), ComError);
}

TEST(ImagingOperations, LentPainterDrawsOnThePixels)
{
    auto bmp = CreateBitmap();
    bmp->Create(10, 10, 24, 0);
    QPainter *p = bmp->GetDC();
    ASSERT_TRUE(p);
    // The painter is lent to one caller at a time. Resampling is refused too while it is out, as
    // it would replace the pixels that the painter is working on.
    EXPECT_THROW(bmp->GetDC(), ComError);
    EXPECT_THROW(bmp->Resample(5, 5, 24), ComError);
    p->fillRect(QRect(0, 0, 5, 10), QColor(Red));
    // Gives the painter back before the pixels are read; p must not be used after this.
    bmp->ReleaseDC(p);
    EXPECT_EQ(At(bmp, 2, 2), Red);
    EXPECT_EQ(At(bmp, 7, 2), White);
}

// A scaled draw of a 24-bit picture reads the part of it that the source rectangle covers: the pixels
// must land where a draw of the whole picture in 32 bits puts them, whether the rectangle is the whole
// picture, a fractional crop, reaches past the edges, or the painter itself scales.
TEST(ImagingOperations, ScaledDrawsOfPartsLandWhereTheWholePictureWould)
{
    QImage photo(240, 300, QImage::Format_RGB888);
    // Neighbouring pixels differ strongly and in each channel in its own way, so a draw that is
    // shifted by a fraction of a pixel shows up in the comparison.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 3 + y) & 0xFF, (y * 5) & 0xFF, ((x ^ y) * 7) & 0xFF));
    auto bmp = CreateBitmap();
    bmp->SetImage(photo);
    ASSERT_EQ(bmp->GetImage().format(), QImage::Format_RGB888);
    const QImage whole32 = photo.convertToFormat(QImage::Format_RGB32);

    struct Case {
        QRectF dest, source;
        double painterScale;
    };
    const Case cases[] = {
        {QRectF(3.3, 4.6, 72.4, 90.2), QRectF(0, 0, 240, 300), 1},     // a strong reduction
        {QRectF(2, 2, 100, 130), QRectF(20.3, 35.7, 150.5, 190.2), 1}, // a fractional crop
        {QRectF(5, 5, 90, 110), QRectF(-12, -8, 260, 320), 1},         // past the picture's edges
        {QRectF(0, 0, 60, 75), QRectF(40, 50, 120, 150), 1.5},         // the painter scales, the rectangles match
        {QRectF(1, 1, 200, 250), QRectF(100, 120, 80, 100), 1},        // an enlargement of a part
    };
    for (const Case &c : cases) {
        QImage drawn(220, 280, QImage::Format_RGB32), expected = drawn;
        drawn.fill(Qt::white);
        expected.fill(Qt::white);
        // Both targets get the same hint, scale and rectangles; they differ only in who draws, the
        // bitmap or Qt from the whole 32-bit picture.
        for (QImage *target : {&drawn, &expected}) {
            QPainter p(target);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.scale(c.painterScale, c.painterScale);
            if (target == &drawn)
                bmp->Draw(p, c.dest, c.source);
            else
                p.drawImage(c.dest, whole32, c.source);
        }
        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        // One level of difference is allowed for the rounding of slightly different sampling
        // steps; a misplaced part would differ by far more on this pattern.
        EXPECT_LE(worst, 1) << "source " << c.source.x() << "," << c.source.y() << " " << c.source.width() << "x"
                            << c.source.height() << ", painter scale " << c.painterScale;
    }
}

// A large picture's part is converted and drawn in bands of rows: each target pixel must come out as
// from the part converted whole, none left out at a band's edge and none drawn twice (which a painter's
// opacity would show), through reductions, enlargements, crops past the edges, clips and scaling painters.
TEST(ImagingOperations, LargePicturesDrawInBandsAsFromThePartWhole)
{
    // 1300 rows make the picture tall enough for the draw to be split into bands.
    QImage photo(420, 1300, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 3 + y) & 0xFF, (y * 5 + x / 7) & 0xFF, ((x ^ y) * 7) & 0xFF));
    auto bmp = CreateBitmap();
    bmp->SetImage(photo);
    ASSERT_EQ(bmp->GetImage().format(), QImage::Format_RGB888);

    struct Case {
        const char *what;
        QRectF dest, source;
        double painterScale;
        QRectF clip; // none when empty
        double opacity;
    };
    const Case cases[] = {
        {"a strong reduction", QRectF(3.3, 4.6, 72.4, 230.2), QRectF(0, 0, 420, 1300), 1, {}, 1},
        {"a mild reduction, half opaque", QRectF(1.5, 2.25, 300.5, 700.7), QRectF(0, 0, 420, 1300), 1, {}, 0.5},
        {"a fractional crop", QRectF(2, 2, 200, 500), QRectF(20.3, 35.7, 350.5, 1100.2), 1, {}, 1},
        {"past the picture's edges", QRectF(5, 5, 150, 400), QRectF(-12, -30, 450, 1350), 1, {}, 1},
        {"clipped, half opaque", QRectF(0, -100, 260, 800), QRectF(0, 0, 420, 1300), 1, QRectF(10.5, 40.3, 200, 500.4),
         0.5},
        {"the painter scales", QRectF(0, 0, 120, 380), QRectF(10, 20, 400, 1270), 1.7, {}, 1},
        {"an enlargement of a part", QRectF(1, 1, 250, 700), QRectF(10, 100, 400, 900), 1.3, {}, 0.5},
    };
    for (const Case &c : cases) {
        // The source rectangle grown to whole pixels and cut to the picture. The fractional crop
        // from (20.3, 35.7), 350.5 x 1100.2, becomes 351 x 1101 pixels at (20, 35), and moved into
        // the part its source starts at (0.3, 0.7).
        const QRect part = c.source.toAlignedRect().intersected(photo.rect());
        const QImage part32 = photo.copy(part).convertToFormat(QImage::Format_RGB32);
        QImage drawn(340, 720, QImage::Format_ARGB32_Premultiplied), expected = drawn;
        drawn.fill(Qt::white);
        expected.fill(Qt::white);
        // At half opacity a row drawn twice would cover three quarters instead of a half, so an
        // overlap of two bands differs from the single draw.
        for (QImage *target : {&drawn, &expected}) {
            QPainter p(target);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.setOpacity(c.opacity);
            p.scale(c.painterScale, c.painterScale);
            if (!c.clip.isEmpty())
                p.setClipRect(c.clip);
            if (target == &drawn)
                bmp->Draw(p, c.dest, c.source);
            else
                p.drawImage(c.dest, part32, c.source.translated(-part.topLeft()));
        }
        int differing = 0, painted = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                // Exact equality is asked for, unlike the test above, as both sides sample the
                // same converted part.
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
                painted += drawn.pixel(x, y) != qRgb(255, 255, 255);
            }
        EXPECT_EQ(differing, 0) << c.what;
        // Guards against two empty targets agreeing. The smallest case, the strong reduction,
        // covers about 72 x 230 = 16,600 pixels.
        EXPECT_GT(painted, 10000) << c.what;
    }
}

TEST(ImagingOperations, CopiesAreDeepAndRectanglesAreCut)
{
    auto a = OperationsBitmapOf(Gradient(8, 6));
    a->MakeColorTransparent(RGB(1, 2, 3));
    auto b = CreateBitmap();
    b->Reset(0);
    EXPECT_EQ(b->GetWidth(), 0);
    // Replaces the emptied contents with a's pixels and its transparent colour. Flipping a
    // afterwards must leave b as it was, which a shared image would not.
    b->LoadFrom(a);
    QueryInterface<IImageEdit>(a)->FlipX();
    EXPECT_TRUE(pixels::SamePixels(b->GetImage(), Gradient(8, 6)));
    EXPECT_TRUE(QueryInterface<IBitmapProperties>(b)->HasTransparency());

    auto c = CreateBitmap();
    c->LoadRect(b, QRect(2, 1, 3, 4));
    EXPECT_TRUE(pixels::SamePixels(c->GetImage(), Gradient(8, 6).copy(2, 1, 3, 4)));
}

TEST(ImagingOperations, ChromaKeyCallsAppearOnlyWithARegisteredKeyer)
{
    // Relies on no keyer being registered when the test starts, since the registration is shared
    // by the whole program.
    EXPECT_FALSE(QueryInterface<IChromaKeyText>(CreateBitmap()));
    // Keeps the text it is given, so the test can see that the bitmap's call reaches the
    // registered keyer with its argument unchanged.
    struct Keyer : ChromaKeyer {
        QString text;
        void ApplyText(IBitmap &, const QString &p) override { text = p; }
        void ApplyAreas(IBitmap &, const QString &, const QString &, float) override {}
    };
    auto keyer = std::make_shared<Keyer>();
    RegisterChromaKeyer(keyer);
    auto bmp = CreateBitmap();
    auto text = QueryInterface<IChromaKeyText>(bmp);
    ASSERT_TRUE(text);
    EXPECT_TRUE(QueryInterface<IChromaKeyAreas>(bmp));
    text->ApplyChromaKeyText(QStringLiteral("k=1"));
    EXPECT_EQ(keyer->text, QStringLiteral("k=1"));
    // Takes the keyer out again, both to check that the interface goes with it and so that later
    // tests do not meet it.
    RegisterChromaKeyer(nullptr);
    EXPECT_FALSE(QueryInterface<IChromaKeyText>(CreateBitmap()));
}

} // namespace
