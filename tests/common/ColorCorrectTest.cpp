/*
 * Checks the colour sliders in three forms: the integer settings, the float record written to an
 * archive, and the four 256-entry curves. Bytes and ReadBack run a COLORCORRECT through a memory
 * archive, while Floats builds the expected or damaged record by hand, so writer and reader are
 * each tested against known bytes and not only against each other. Curve copies one table out of
 * the array that MakeCurves fills.
 */
#include "common/ColorCorrect.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <limits>

namespace {

QByteArray Bytes(const COLORCORRECT &cc)
{
    jvq::TArchiveMemory ar;
    WriteColorCorrect(ar, cc);
    return ar.ToByteArray();
}

// The target is taken by value, so a test can start from an object holding old values and see
// which ones the read replaces, without its own copy changing.
COLORCORRECT ReadBack(const QByteArray &bytes, COLORCORRECT into = COLORCORRECT())
{
    jvq::TArchiveMemory ar(bytes);
    ReadColorCorrect(ar, into);
    return into;
}

QByteArray Floats(std::uint16_t version, std::initializer_list<float> values)
{
    QByteArray out;
    // The version goes in low byte first, so 0x0100 becomes the bytes 00 01.
    out.append(char(version & 0xFF)).append(char(version >> 8));
    for (float f : values) {
        char b[4];
        std::memcpy(b, &f, 4);
        out.append(b, 4);
    }
    return out;
}

std::array<std::uint8_t, 256> Curve(const Variant &v, int k)
{
    std::array<std::uint8_t, 256> t{};
    // The first index is the entry and the second the table. Entry 0 of table k is therefore the
    // start of 256 adjacent bytes, which one memcpy can take.
    const std::int32_t index[2] = {0, k};
    std::memcpy(t.data(), v.parray()->ElementPtr(index), 256);
    return t;
}

} // namespace

TEST(ColorCorrect, NoCorrectionIsIdentityAndTheShortRecord)
{
    const COLORCORRECT cc;
    Variant curves;
    cc.MakeCurves(curves);
    ASSERT_EQ(curves.Type(), 0x2011);
    const SafeArray &a = *curves.parray();
    ASSERT_EQ(a.Dims(), 2u);
    EXPECT_EQ(a.Bounds()[0], (SAFEARRAYBOUND{256, 0}));
    EXPECT_EQ(a.Bounds()[1], (SAFEARRAYBOUND{4, 0}));
    for (int k = 0; k < 4; ++k) {
        const auto t = Curve(curves, k);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(t[i], i) << "curve " << k;
    }
    // The tables lie one after another, master first.
    EXPECT_EQ(a.Data()[256 + 7], 7);
    EXPECT_EQ(cc.GetSaturationFactor(), 0.0f);
    EXPECT_EQ(Bytes(cc), Floats(0x0100, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(ReadBack(Bytes(cc)), cc);
}

TEST(ColorCorrect, BalanceStoresThePlainGammaAndMixesTheCurves)
{
    COLORCORRECT cc;
    cc.redCyan = 40;
    // The record holds the slider's own gamma, 1 + 40 / 20 = 3, and not the mixed gammas the
    // curves use. Storing the mixed ones would make the slider position unreadable on the way
    // back.
    EXPECT_EQ(Bytes(cc), Floats(0x0100, {3.0f, 1.0f, 1.0f, 1.0f, 0.0f}));
    const auto params = cc.GetCurveParameters();
    EXPECT_EQ(params[0].gamma, 1.0f);
    // Red's 2.0 is the gamma of balance 20, and the 0.875 of the other two is that of balance -10:
    // red takes half of the 40 and the others move a quarter of it the opposite way.
    EXPECT_EQ(params[1].gamma, 2.0f);
    EXPECT_EQ(params[2].gamma, 0.875f);
    EXPECT_EQ(params[3].gamma, 0.875f);
    const COLORCORRECT back = ReadBack(Bytes(cc));
    EXPECT_EQ(back.redCyan, 40);
    EXPECT_EQ(back.greenMagenta, 0);
    EXPECT_EQ(back.blueYellow, 0);
    EXPECT_EQ(back.intensity, 0);
    EXPECT_EQ(back.contrast, 0);
}

TEST(ColorCorrect, SliderConversionsRoundTrip)
{
    // The scale differs on each side of 1: a step up adds 0.05 and a step down takes off 0.0125.
    // So 40 gives 3.0, but -40 gives 0.5.
    struct Row { float stored; std::int32_t balance; } balances[] = {
        {0.875f, -10}, {3.0f, 40}, {0.5f, -40}, {1.0f, 0}, {1.05f, 1}, {0.9875f, -1},
    };
    for (const auto &r : balances)
        EXPECT_EQ(COLORCORRECT::GammaToBalance(r.stored), r.balance) << r.stored;
    // The loop runs past the slider ends of 40 on purpose: the conversions do not clamp to a
    // slider's range. Many of these gammas have no exact float, so the way back has to round to
    // the nearest step.
    for (int v = -80; v <= 80; ++v) {
        EXPECT_EQ(COLORCORRECT::GammaToBalance(COLORCORRECT::BalanceToGamma(float(v))), v);
        EXPECT_EQ(COLORCORRECT::FactorToContrast(COLORCORRECT::ContrastToFactor(float(v))), v);
        EXPECT_EQ(COLORCORRECT::FactorToSaturation(COLORCORRECT::SaturationToFactor(float(v))), v);
    }
    // Contrast and saturation share one scale, slider / 50, on both sides of zero.
    EXPECT_EQ(COLORCORRECT::ContrastToFactor(20), 0.4f);
    EXPECT_EQ(COLORCORRECT::SaturationToFactor(40), 0.8f);
    EXPECT_EQ(COLORCORRECT::SaturationToFactor(-20), -0.4f);
}

TEST(ColorCorrect, ContrastShapesTheMasterCurve)
{
    COLORCORRECT cc;
    cc.contrast = 20;
    Variant curves;
    cc.MakeCurves(curves);
    auto master = Curve(curves, 0);
    // Contrast 20 is factor 0.4, which cuts 0.4 * 255 / 2 = 51 levels from each end. The remaining
    // 153 inputs from 51 to 204 are stretched over 0 to 255.
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(master[i], 0) << i;
    for (int i = 205; i < 256; ++i)
        EXPECT_EQ(master[i], 255) << i;
    EXPECT_EQ(master[51], 0);
    EXPECT_EQ(master[204], 255);
    EXPECT_EQ(master[128], 128); // (77 / 153) * 255 + 0.5 = 128.8
    // Contrast goes into the master table alone; a channel table stays the identity.
    EXPECT_EQ(Curve(curves, 1)[100], 100);

    cc.contrast = -20;
    cc.MakeCurves(curves);
    master = Curve(curves, 0);
    // A negative factor narrows the output instead: inputs 0 to 255 land on 51 to 204. That is 154
    // levels for 256 inputs, so neighbours may be equal and the loop below asks only that the
    // curve does not fall.
    EXPECT_EQ(master[0], 51);
    EXPECT_EQ(master[255], 204);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(master[i], master[i - 1]);
}

TEST(ColorCorrect, SaturationNeedsTheLongRecord)
{
    COLORCORRECT cc;
    cc.saturation = -20;
    // A non-zero saturation switches the version to 0x0200 and adds a sixth float, -20 / 50 =
    // -0.4.
    EXPECT_EQ(Bytes(cc), Floats(0x0200, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, -0.4f}));
    EXPECT_EQ(ReadBack(Bytes(cc)).saturation, -20);
    EXPECT_EQ(cc.GetSaturationFactor(), -0.4f);

    // A record without saturation resets it rather than keeping what the target held.
    COLORCORRECT old;
    old.saturation = 30;
    EXPECT_EQ(ReadBack(Floats(0x0100, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f}), old).saturation, 0);
}

TEST(ColorCorrect, DamagedRecords)
{
    try {
        // The five floats are well formed, so the unknown version is the only reason for the
        // exception.
        ReadBack(Floats(0x0300, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f}));
        FAIL() << "no exception";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema);
        EXPECT_STREQ(e.what(), "Archive Exception [BadSchema]\nGeneral(346)");
    }
    // A short record: members read before the end keep their new values.
    COLORCORRECT cc;
    cc.blueYellow = 7;
    // The record ends after two of its five floats. 3.0 reads as 40 and 0.5 as -40, then the third
    // read throws and blueYellow keeps its 7. A caller that catches this holds a half-updated
    // object.
    jvq::TArchiveMemory ar(Floats(0x0100, {3.0f, 0.5f}));
    try {
        ReadColorCorrect(ar, cc);
        FAIL() << "no exception";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
    EXPECT_EQ(cc.redCyan, 40);
    EXPECT_EQ(cc.greenMagenta, -40);
    EXPECT_EQ(cc.blueYellow, 7);
}

TEST(ColorCorrect, StoredValuesOutsideTheSlidersReadAsTheirEnds)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row puts one value in all six floats, so the columns show the ranges: balances and
    // intensity -40 to 40, contrast -20 to 20, saturation -20 to 40. For example 3.5 is balance
    // 50, read as 40, and contrast 175, read as 20. NaN reads as the neutral 0.
    const struct {
        float stored;
        std::int32_t balance, contrast, saturation;
    } rows[] = {
        {1e30f, 40, 20, 40}, {-1e30f, -40, -20, -20}, {inf, 40, 20, 40},    {-inf, -40, -20, -20},    {nan, 0, 0, 0},
        {3.5f, 40, 20, 40},  {-3.0f, -40, -20, -20},  {2.5e9f, 40, 20, 40}, {-2.5e9f, -40, -20, -20},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.stored);
        const COLORCORRECT cc = ReadBack(Floats(0x0200, {r.stored, r.stored, r.stored, r.stored, r.stored, r.stored}));
        EXPECT_EQ(cc.redCyan, r.balance);
        EXPECT_EQ(cc.greenMagenta, r.balance);
        EXPECT_EQ(cc.blueYellow, r.balance);
        EXPECT_EQ(cc.intensity, r.balance);
        EXPECT_EQ(cc.contrast, r.contrast);
        EXPECT_EQ(cc.saturation, r.saturation);
    }
    // The conversions themselves stop at the ends of an int32.
    EXPECT_EQ(COLORCORRECT::GammaToBalance(1e30f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(COLORCORRECT::FactorToContrast(-1e30f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(COLORCORRECT::FactorToSaturation(nan), 0);
}
