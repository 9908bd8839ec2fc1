// The flip processor, the image-correction call orders (on a recording double of the
// engine's bitmap) and the import preview.

#include "common/ColorCorrect.h"
#include "engine/imaging/ImagingInterfaces.h"
#include "images/BmpProcFlip.h"
#include "images/ImageCorrection.h"
#include "images/ImportPreview.h"
#include "engine/components/LutObject.h"
#include "engine/imaging/PixelOps.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace jvqImage;

namespace {

// ---- flip processor ------------------------------------------------------------------

std::vector<std::uint8_t> Record(std::vector<std::uint8_t> bytes)
{
    // The length goes in front as two bytes, low byte first: ten bytes of pixels give 10, 0 and
    // then the data. Lengths up to 65535 fit.
    std::vector<std::uint8_t> r{std::uint8_t(bytes.size() & 0xFF), std::uint8_t(bytes.size() >> 8)};
    r.insert(r.end(), bytes.begin(), bytes.end());
    return r;
}

// ProcessLine works in place on a length-prefixed record, so each case builds a fresh one and
// compares what follows the prefix with the expected bytes.
TEST(FlipProcessor, MirrorsWholePixelsOfALine)
{
    const std::uint8_t A[3] = {1, 2, 3}, B[3] = {4, 5, 6}, C[3] = {7, 8, 9};
    // Joins three-byte pixels and appends loose tail bytes, so a case can have a length that is
    // not a multiple of three.
    auto cat = [](std::initializer_list<const std::uint8_t *> px, std::vector<std::uint8_t> tail = {}) {
        std::vector<std::uint8_t> v;
        for (const auto *p : px)
            v.insert(v.end(), p, p + 3);
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // Pixels swap places as whole groups of three, and their bytes keep their order. Bytes left
    // over at the end stay where they are: ten bytes hold three pixels, so A B C 99 becomes C B A
    // 99. An empty line and a single pixel come back unchanged.
    const struct {
        const char *name;
        std::vector<std::uint8_t> in, out;
    } cases[] = {
        {"A B C", cat({A, B, C}), cat({C, B, A})},
        {"A B", cat({A, B}), cat({B, A})},
        {"A", cat({A}), cat({A})},
        {"nothing", {}, {}},
        {"A B C and a byte", cat({A, B, C}, {99}), cat({C, B, A}, {99})},
        {"A B C D", cat({A, B, C, A}), cat({A, C, B, A})},
        {"A and two bytes", cat({A}, {98, 99}), cat({A}, {98, 99})},
    };
    CBmpProcFlip proc;
    for (const auto &c : cases) {
        auto rec = Record(c.in);
        EXPECT_EQ(proc.ProcessLine(0, rec.data()), S_OK) << c.name;
        // Skips the two length bytes, which are not part of the picture data.
        EXPECT_EQ(std::vector<std::uint8_t>(rec.begin() + 2, rec.end()), c.out) << c.name;
    }
}

TEST(FlipProcessor, DescribesItselfToTheEngine)
{
    CBmpProcFlip proc;
    // Starts non-empty, so a GetDescription that returned S_OK without writing would fail the next
    // check.
    QString name = QStringLiteral("x");
    EXPECT_EQ(proc.GetDescription(&name), S_OK);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(proc.GetDescription(nullptr), E_POINTER);

    // Indexes 0 and 1 hold 16-bit values. Indexes outside them, above or below, still answer S_OK
    // but hand back an empty Variant.
    const std::pair<int, Variant> params[] = {{0, Variant(std::int16_t(1))},
                                              {1, Variant(std::int16_t(5))},
                                              {2, Variant()},
                                              {-1, Variant()}};
    for (const auto &[index, expected] : params) {
        // The 77 must be overwritten even for an unknown index, otherwise the caller would read a
        // stale value as a parameter.
        Variant v(std::int32_t(77));
        EXPECT_EQ(proc.GetParameter(std::int16_t(index), &v), S_OK);
        EXPECT_TRUE(v == expected) << index;
    }
    EXPECT_EQ(proc.GetParameter(0, nullptr), E_POINTER);
    EXPECT_EQ(proc.Begin(), S_OK);
    EXPECT_EQ(proc.End(), S_OK);

    // Both outputs start with values the processor does not report, so the zeros and the 2, 1, 0
    // below must have been written by the calls.
    std::int32_t flags = 5, order[3] = {9, 9, 9};
    EXPECT_EQ(proc.GetInputFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0);
    flags = 5;
    EXPECT_EQ(proc.GetOutputFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(proc.GetChannelOrder(order), S_OK);
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(proc.GetInputFlags(nullptr), E_POINTER);
    EXPECT_EQ(proc.GetChannelOrder(nullptr), E_POINTER);
}

// Here the engine drives the processor over a real picture, which also covers the record layout
// that the first test builds by hand.
TEST(FlipProcessor, MirrorBitmapMirrorsEveryRowOfARealBitmap)
{
    QImage img(3, 2, QImage::Format_RGB888);
    // Six different colours, so a mix-up of rows or columns cannot pass by chance.
    const QRgb colors[6] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                            qRgb(9, 9, 9), qRgb(50, 60, 70), qRgb(200, 100, 0)};
    for (int i = 0; i < 6; ++i)
        img.setPixel(i % 3, i / 3, colors[i]);
    auto bmp = CreateBitmap();
    bmp->SetImage(img);
    ASSERT_TRUE(MirrorBitmap(bmp));
    const QImage out = bmp->GetImage();
    // Column x must hold the colour from column 2 - x of the same row: the top row red, green,
    // blue reads blue, green, red. The alpha byte is forced on because qRgb sets it to 255.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.pixel(x, y) | 0xFF000000u, colors[y * 3 + (2 - x)]) << x << "," << y;
    EXPECT_FALSE(MirrorBitmap(nullptr));
}

// ---- recording double ----------------------------------------------------------------

// Records every call the corrections make; any call named in failOn fails with E_FAIL.
class RecordingBitmap : public IBitmap, public ISettings {
public:
    std::vector<std::string> calls;
    // The key is a prefix of the logged text and the value is the code to throw. "rotate" catches
    // any turn, while "rotate 0.75" lets a quarter turn pass.
    std::map<std::string, HRESULT> failOn;
    int width = 0, height = 0;

    void Log(const std::string &call)
    {
        // Stored before the failure check, so a call that throws is still the last entry in the
        // list.
        calls.push_back(call);
        for (const auto &[prefix, hr] : failOn)
            if (call.rfind(prefix, 0) == 0)
                ThrowComError(hr, QString(), QString(), IID_IBitmap);
    }

    // Size queries bypass Log and therefore cannot be made to fail through failOn.
    int GetWidth() override { calls.push_back("width"); return width; }
    int GetHeight() override { calls.push_back("height"); return height; }
    void Reset(int f) override { Log("reset " + std::to_string(f)); }
    void Create(int, int, int, int) override { Log("create"); }
    HRESULT LoadPackedDib(const std::uint8_t *, std::size_t) override { Log("dib"); return S_OK; }
    QByteArray GetPackedDib() override { Log("getdib"); return {}; }
    void LoadFrom(const std::shared_ptr<IBitmap> &s) override
    {
        // Logged before the size is copied, so a forced failure leaves width and height as they
        // were. Reading the size adds entries to the source's list, not to this one.
        Log("loadfrom");
        width = s->GetWidth();
        height = s->GetHeight();
    }
    void LoadRect(const std::shared_ptr<IBitmap> &, const QRect &) override { Log("loadrect"); }
    HRESULT LoadFile(const QString &, int) override { Log("load"); return S_OK; }
    HRESULT LoadFileOfSize(const QString &, QSize, int) override { Log("loadsize"); return S_OK; }
    HRESULT LoadFileScaled(const QString &, int) override { Log("loadscaled"); return S_OK; }
    void SaveFile(const QString &, int, int, int) override { Log("save"); }
    // The new size goes into the log text but not into width and height, which keep the size of
    // the loaded source.
    void Resize(int w, int h, int b) override
    {
        Log("resize " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(b));
    }
    void Resample(int w, int h, int b) override
    {
        Log("resample " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(b));
    }
    void FitToBytes(qint64) override { Log("fit"); }
    // QString::number drops trailing zeros, so a quarter turn is logged as "rotate 0.25", where
    // std::to_string would give 0.250000.
    void Rotate(float t) override { Log("rotate " + QString::number(t).toStdString()); }
    void ReduceColors() override { Log("reduce"); }
    void RemoveTransparency() override { Log("removetransparency"); }
    void HueKey(float, float, float, float, float) override { Log("huekey"); }
    void MakeColorTransparent(COLORREF) override { Log("colorkey"); }
    void SetMask(const std::shared_ptr<IBitmap> &) override { Log("setmask"); }
    void PrepareMask() override { Log("preparemask"); }
    std::shared_ptr<IBitmap> GetMaskBitmap() override { Log("getmask"); return nullptr; }
    void Process(const std::shared_ptr<IBitmapProcess> &p, int arg) override
    {
        Log("process " + std::to_string(arg));
        // A real engine drives the processor; the double checks it is the flip processor.
        EXPECT_TRUE(std::dynamic_pointer_cast<CBmpProcFlip>(p));
    }
    void SetProgress(int, std::intptr_t) override { Log("progress"); }
    void Advise(const std::shared_ptr<IBitmapEvents> &) override { Log("advise"); }
    void Unadvise(const std::shared_ptr<IBitmapEvents> &) override { Log("unadvise"); }
    void SetStreamOptions(int, int) override { Log("streamoptions"); }
    void SaveToStream(IStream *, int) override { Log("savestream"); }
    void LoadFromStream(IStream *, int) override { Log("loadstream"); }
    void SaveToStreamAs(IStream *, int, int, int) override { Log("savestreamas"); }
    QPainter *GetDC() override { Log("getdc"); return nullptr; }
    void ReleaseDC(QPainter *) override { Log("releasedc"); }
    void Draw(QPainter &, const QRectF &, const QRectF &) override { Log("draw"); }
    QImage GetImage() override { Log("getimage"); return {}; }
    void SetImage(const QImage &) override { Log("setimage"); }
    // Also bypasses Log, so "settings" is recorded but cannot be made to fail through failOn.
    HRESULT ApplySettings(const Variant &) override
    {
        calls.push_back("settings");
        return S_OK;
    }
};

// Offering IImageEdit is what separates the two doubles. With it the flips arrive as flipy and
// flipx and sharpening is possible; without it the flips have to be built from the mirror
// processor and turns.
class RecordingEditBitmap : public RecordingBitmap, public IImageEdit {
public:
    void FlipY() override { Log("flipy"); }
    void FlipX() override { Log("flipx"); }
    void Sharpen(std::int16_t k, std::int16_t s) override { Log("sharpen " + std::to_string(k) + " " + std::to_string(s)); }
    void CropWindow(const QRect &, COLORREF) override { Log("crop"); }
    void QuarterTurn(int) override { Log("quarter"); }
};

LUT ColourLut()
{
    LUT lut;
    lut.name = QStringLiteral("Warm");
    // The result is dropped because the call is made for its effect on lut. Cases given this table
    // expect a "settings" call, and cases given a default LUT expect none.
    lut.GetObject();
    return lut;
}

SharpenValues Sharpening(bool on)
{
    SharpenValues s;
    // Kernel and strength are filled in even when sharpening is off, so the off cases prove that
    // the flag decides.
    s.on = on ? 1 : 0;
    s.kernel = 5;
    s.strength = 80;
    return s;
}

using Calls = std::vector<std::string>;

// With image edit the order is flips, turn, table, sharpen. Without it the turn comes first in
// effect and the flips act on the turned picture.
TEST(ImageCorrection, MakesItsCallsInTheirOrder)
{
    // Without image edit a vertical flip is a quarter turn, a mirror and a three-quarter turn.
    // When the picture is turned by one or three quarters anyway, mirroring first and then turning
    // gives the same picture as turning and then flipping vertically. One mirror and one turn are
    // then enough: "process 1", "rotate 0.25".
    const struct {
        const char *name;
        bool edit;
        // Counts quarters, and Rotate receives the fraction of a full turn: 3 becomes 0.75. Values
        // outside 1 to 3 are not wrapped, so 4 and -1 cause no call.
        int turns;
        // Sharpening that is asked for on a bitmap without image edit is skipped quietly, and the
        // function still returns true.
        bool flipV, flipH, lut, sharpen;
        Calls expected;
    } cases[] = {
        {"edit: everything", true, 1, true, true, true, true,
         {"flipy", "flipx", "rotate 0.25", "settings", "sharpen 5 80"}},
        {"edit: half turn only", true, 2, false, false, false, false, {"rotate 0.5"}},
        {"edit: three quarters and a horizontal flip", true, 3, false, true, false, false, {"flipx", "rotate 0.75"}},
        {"edit: turns 4 do nothing", true, 4, false, false, false, false, {}},
        {"edit: turns -1 do nothing", true, -1, false, false, false, false, {}},
        {"no edit: vertical flip with a quarter turn", false, 1, true, false, false, false,
         {"process 1", "rotate 0.25"}},
        {"no edit: vertical flip with three quarters", false, 3, true, false, false, false,
         {"process 1", "rotate 0.75"}},
        {"no edit: vertical flip with a half turn", false, 2, true, false, false, false,
         {"rotate 0.5", "rotate 0.25", "process 1", "rotate 0.75"}},
        {"no edit: vertical flip alone", false, 0, true, false, false, false,
         {"rotate 0.25", "process 1", "rotate 0.75"}},
        {"no edit: both flips, a quarter turn", false, 1, true, true, false, false,
         {"process 1", "rotate 0.25", "process 1"}},
        {"no edit: horizontal flip after the turn", false, 2, false, true, false, false,
         {"rotate 0.5", "process 1"}},
        {"no edit: sharpening needs image edit", false, 0, false, false, true, true, {"settings"}},
        {"no LUT object, sharpen off", true, 1, false, true, false, false, {"flipx", "rotate 0.25"}},
    };
    for (const auto &c : cases) {
        std::shared_ptr<RecordingBitmap> bmp =
            c.edit ? std::make_shared<RecordingEditBitmap>() : std::make_shared<RecordingBitmap>();
        EXPECT_TRUE(ApplyImageCorrectionToBitmap(bmp, c.turns, c.flipV, c.flipH, c.lut ? ColourLut() : LUT(),
                                                 Sharpening(c.sharpen)))
            << c.name;
        // Compares the complete list, so an extra call, even a size query, fails the case.
        EXPECT_EQ(bmp->calls, c.expected) << c.name;
    }
}

TEST(ImageCorrection, RecordFormForwardsEveryField)
{
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = 3;
    // The horizontal flip keeps its default of off, which is why no "flipx" is expected below.
    adjust.flipVertical = 1;
    adjust.lut = ColourLut();
    adjust.sharpen = Sharpening(true);
    auto bmp = std::make_shared<RecordingEditBitmap>();
    EXPECT_TRUE(ApplyImageCorrection(bmp, adjust));
    EXPECT_EQ(bmp->calls, (Calls{"flipy", "rotate 0.75", "settings", "sharpen 5 80"}));

    // Default adjustments must succeed without touching the bitmap, while a null bitmap is
    // reported as false.
    auto untouched = std::make_shared<RecordingEditBitmap>();
    EXPECT_TRUE(ApplyImageCorrection(untouched, IMPORT_ADJUST()));
    EXPECT_TRUE(untouched->calls.empty());
    EXPECT_FALSE(ApplyImageCorrection(nullptr, adjust));
}

// Failures up to the turn are caught and returned as false. A failure in sharpening leaves the
// function as a ComError, so callers must be ready for both.
TEST(ImageCorrection, AFailingStepStopsAtOnceAndAFailingSharpenRaises)
{
    const struct {
        const char *name;
        bool edit;
        // The last case uses the longer prefix "rotate 0.75", so the half and quarter turns
        // succeed and the final turn of the vertical flip is the one that fails.
        std::string failing;
        int turns;
        bool flipV;
        Calls expected;
    } cases[] = {
        {"flip fails", true, "flipy", 1, true, {"flipy"}},
        {"turn fails", true, "rotate", 1, true, {"flipy", "rotate 0.25"}},
        {"mirror fails", false, "process", 1, true, {"process 1"}},
        {"turn after mirror fails", false, "rotate 0.75", 2, true, {"rotate 0.5", "rotate 0.25", "process 1", "rotate 0.75"}},
    };
    for (const auto &c : cases) {
        std::shared_ptr<RecordingBitmap> bmp =
            c.edit ? std::make_shared<RecordingEditBitmap>() : std::make_shared<RecordingBitmap>();
        bmp->failOn[c.failing] = E_FAIL;
        // A table and sharpening are requested as well. Their absence from the expected lists
        // shows that nothing runs after the failed step.
        EXPECT_FALSE(ApplyImageCorrectionToBitmap(bmp, c.turns, c.flipV, false, ColourLut(), Sharpening(true)))
            << c.name;
        EXPECT_EQ(bmp->calls, c.expected) << c.name;
    }

    auto bmp = std::make_shared<RecordingEditBitmap>();
    bmp->failOn["sharpen"] = E_INVALIDARG;
    try {
        ApplyImageCorrectionToBitmap(bmp, 0, false, false, LUT(), Sharpening(true));
        // Without this line the test would pass if no exception came at all.
        ADD_FAILURE() << "a failing sharpen returned";
    } catch (const ComError &e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
        // The double throws with IID_IBitmap, so finding IID_IImageEdit here means the error was
        // raised again under the edit interface, with its code kept.
        EXPECT_EQ(e.Guid(), IID_IImageEdit);
    }
}

TEST(ImageCorrection, RealBitmapGetsTurnedFlippedAndSharpened)
{
    // A picture two wide and one high shows a turn in its size and a flip in the order of its two
    // colours.
    QImage img(2, 1, QImage::Format_RGB888);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    auto bmp = CreateBitmap();
    bmp->SetImage(img);
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = 1;
    adjust.flipHorizontal = 1;
    ASSERT_TRUE(ApplyImageCorrection(bmp, adjust));
    // Mirrored to [green, red], then turned counter-clockwise: red on top.
    ASSERT_EQ(QSize(bmp->GetWidth(), bmp->GetHeight()), QSize(1, 2));
    EXPECT_EQ(bmp->GetImage().pixel(0, 0) | 0xFF000000u, qRgb(255, 0, 0));

    // Starts again from defaults, so the already turned bitmap gets no further turn or flip and
    // the exception can come only from sharpening with kernel 4.
    adjust = IMPORT_ADJUST();
    adjust.sharpen.on = 1;
    adjust.sharpen.kernel = 4;
    EXPECT_THROW(ApplyImageCorrection(bmp, adjust), ComError);
}

// ---- import preview ------------------------------------------------------------------

TEST(ImportPreview, CopiesSmallPicturesAndShrinksLargeOnesToSixtyFourKilobytes)
{
    // The limit is 65536 bytes at three bytes a pixel. 147x148 needs 65268 and is copied as it is.
    // 256x128 needs 98304, so both sides are scaled by the square root of 65536 / 98304, about
    // 0.8165: 209.02 and 104.5, cut down to 209 and 104.
    const struct {
        QSize source;
        QSize preview;
    } cases[] = {
        {{128, 128}, {128, 128}},
        {{256, 128}, {209, 104}},
        {{0, 0}, {0, 0}},
        {{3000, 2000}, {181, 120}},
        {{147, 148}, {147, 148}},
    };
    for (const auto &c : cases)
        for (const bool draftOnly : {false, true}) {
            auto source = CreateBitmap();
            // For the empty case the source stays as CreateBitmap made it, and the preview must
            // come out 0x0 without an error.
            if (!c.source.isEmpty())
                source->Create(c.source.width(), c.source.height(), 24, 0);
            auto preview = MakeImportPreview(source, draftOnly);
            ASSERT_TRUE(preview);
            // Small pictures are copied too, so a caller can change the preview without changing
            // the source.
            EXPECT_NE(preview.get(), source.get());
            EXPECT_EQ(QSize(preview->GetWidth(), preview->GetHeight()), c.preview) << c.source.width() << draftOnly;
            // Rounding down keeps the result under the limit: 209 * 104 * 3 is 65208. The product
            // is taken in 64 bits.
            EXPECT_LE(qint64(preview->GetWidth()) * preview->GetHeight() * 3, 65536);
        }
}

// The draft flag chooses Resize in place of Resample and leaves the target size alone. A picture
// that already fits gets neither call.
TEST(ImportPreview, MakesItsCallsInOrderWithTheResizeOption)
{
    const struct {
        QSize source;
        bool draft;
        Calls expected;
    } cases[] = {
        {{256, 128}, false, {"reset 0", "loadfrom", "resample 209x104 24"}},
        {{256, 128}, true, {"reset 0", "loadfrom", "resize 209x104 24"}},
        {{128, 128}, false, {"reset 0", "loadfrom"}},
        {{0, 0}, false, {"reset 0", "loadfrom"}},
        {{100000, 1}, false, {"reset 0", "loadfrom", "resample 46738x0 24"}},
    };
    for (const auto &c : cases) {
        auto source = std::make_shared<RecordingBitmap>();
        source->width = c.source.width();
        source->height = c.source.height();
        auto made = std::make_shared<RecordingBitmap>();
        // This form takes the factory as an argument, so the test can hand in the double and read
        // its calls afterwards.
        auto preview = MakeImportPreview(source, [&] { return made; }, c.draft);
        EXPECT_EQ(preview, made);
        // Size queries are left out of the comparison, so their number and place may change
        // freely.
        Calls logged;
        for (const auto &call : made->calls)
            if (call != "width" && call != "height")
                logged.push_back(call);
        EXPECT_EQ(logged, c.expected) << c.source.width() << "x" << c.source.height();
    }
    // An error while copying passes through to the caller, whereas a factory that delivers nothing
    // gives a null preview.
    auto failing = std::make_shared<RecordingBitmap>();
    failing->failOn["loadfrom"] = E_OUTOFMEMORY;
    EXPECT_THROW(MakeImportPreview(std::make_shared<RecordingBitmap>(), [&] { return failing; }, false), ComError);
    EXPECT_FALSE(MakeImportPreview(CreateBitmap(), [] { return std::shared_ptr<IBitmap>(); }, false));
}

} // namespace

namespace {

TEST(ImageCorrection, ALookUpTableObjectChangesTheRealBitmapThroughItsSettings)
{
    QImage img(2, 1, QImage::Format_RGB888);
    img.setPixel(0, 0, qRgb(10, 20, 30));
    img.setPixel(1, 0, qRgb(200, 100, 50));
    auto bmp = CreateBitmap();
    bmp->SetImage(img);

    LUT lut;
    lut.SetChannelColour();
    components::LutTable invert;
    // Maps each level to its opposite: red 10 becomes 245 and red 200 becomes 55, while green and
    // blue must stay as they were.
    for (int i = 0; i < 256; ++i)
        invert[size_t(i)] = std::uint8_t(255 - i);
    ASSERT_EQ(lut.GetObject()->SetChannelTable(1, invert), S_OK); // red only
    IMPORT_ADJUST adjust;
    adjust.lut = lut;
    ASSERT_TRUE(ApplyImageCorrection(bmp, adjust));
    EXPECT_EQ(bmp->GetImage().pixel(0, 0) | 0xFF000000u, qRgb(245, 20, 30));
    EXPECT_EQ(bmp->GetImage().pixel(1, 0) | 0xFF000000u, qRgb(55, 100, 50));

    // Tone curves of an all-zero colour correction are the identity.
    auto plain = CreateBitmap();
    plain->SetImage(img);
    COLORCORRECT none;
    Variant curves;
    none.MakeCurves(curves);
    EXPECT_TRUE(ApplyVariantSettings(curves, plain));
    // Compares with the untouched source image, so a curve that is off by a single level would
    // show.
    EXPECT_TRUE(pixels::SamePixels(plain->GetImage(), img));
}

} // namespace
