/*
 * Converts slider units to the gammas and factors that are applied and stored, and back. Each
 * conversion is a pair of straight lines split at slider 0, with an inverse that rounds to whole
 * steps. Five sliders are combined into four curves, which are sampled into tables and packed into
 * one array; saturation stays apart as a factor. Records hold the converted floats, not the
 * sliders, so changing a conversion also changes what stored records read as.
 */
#include "common/ColorCorrect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A value beyond what an int32 holds stops at its end, and NaN reads as 0: a stored float may
// be anything, and converting such a one is undefined.
std::int32_t RoundHalfAway(float v)
{
    if (std::isnan(v))
        return 0;
    // Adding half and letting the cast cut toward zero takes 2.5 to 3 and -2.5 to -3.
    const float rounded = v > 0 ? v + 0.5f : v - 0.5f;
    // Compared as floats before the cast: 2^31 is the first float above the int32 range, whose
    // largest value a float cannot hold exactly.
    if (rounded >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

} // namespace

float COLORCORRECT::BalanceToGamma(float v)
{
    // The sides have different slopes, 0.05 a step above 0 and 0.0125 below: 40 gives 3.0, 0 gives
    // 1.0, -40 gives 0.5.
    if (v >= 0)
        return 1.0f + v * 2.0f * 0.025f;
    return 1.0f - (1.0f - 0.5f) * v * (-0.025f);
}

std::int32_t COLORCORRECT::GammaToBalance(float x)
{
    // Splits at gamma 1.0, where the forward lines meet: 1.35 gives 0.35 * 20 = 7, and 0.9125
    // gives 0.0875 * -80 = -7.
    if (x >= 1.0f)
        return RoundHalfAway((x - 1.0f) * 40.0f / 2.0f);
    return RoundHalfAway((1.0f - x) * (-40.0f) / (1.0f - 0.5f));
}

float COLORCORRECT::ContrastToFactor(float v)
{
    // Both sides come to 0.02 a step: 20 gives 0.4 and -20 gives -0.4.
    if (v >= 0)
        return v * 0.4f * 0.05f;
    return v * (-0.4f) * (-0.05f);
}

std::int32_t COLORCORRECT::FactorToContrast(float x)
{
    if (x >= 0)
        return RoundHalfAway(x * 20.0f / 0.4f);
    return RoundHalfAway(x * (-20.0f) / (-0.4f));
}

float COLORCORRECT::SaturationToFactor(float v)
{
    // Also 0.02 a step on both sides, over an uneven range: 40 gives 0.8 and -20 gives -0.4.
    // FactorToSaturation multiplies by 50 to undo it.
    if (v >= 0)
        return v * 0.8f * 0.025f;
    return v * (-0.4f) * (-0.05f);
}

std::int32_t COLORCORRECT::FactorToSaturation(float x)
{
    if (x >= 0)
        return RoundHalfAway(x * 40.0f / 0.8f);
    return RoundHalfAway(x * (-20.0f) / (-0.4f));
}

std::uint8_t COLORCORRECT::CURVE::ValueAt(int i) const
{
    int v;
    if (i < inLow) {
        v = outLow;
    } else if (i > inHigh) {
        v = outHigh;
    } else {
        // The input's place between inLow and inHigh is raised to 1/gamma, so a gamma above 1
        // brightens the middle and leaves the ends. With gamma 2 and full ranges, input 64 gives t
        // = 0.251, its root 0.501, and 0.501 * 255 + 0.5 is cut to 128.
        const double t = static_cast<double>(i - inLow) / static_cast<double>(inHigh - inLow);
        const double shaped = std::pow(t, 1.0 / static_cast<double>(gamma)) * (outHigh - outLow) + 0.5;
        // The cap keeps an infinite or huge power within what an int can take; the return line
        // then limits the result to a byte.
        v = outLow + static_cast<int>(std::trunc(std::min(shaped, 1.0e6)));
    }
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

std::array<std::uint8_t, 256> COLORCORRECT::CURVE::Table() const
{
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = ValueAt(i);
    return t;
}

std::array<COLORCORRECT::CURVE, 4> COLORCORRECT::GetCurveParameters() const
{
    // Each colour gains half its own slider and loses a quarter of the other two, so equal sliders
    // cancel out. redCyan 40 alone gives 20, -10, -10, hence gammas 2.0, 0.875, 0.875. Sliders
    // within -40 to 40 keep each mix in that range.
    const double r = redCyan, g = greenMagenta, b = blueYellow;
    CURVE master(BalanceToGamma(static_cast<float>(intensity)));
    const float c = ContrastToFactor(static_cast<float>(contrast));
    // Positive contrast narrows the input range, negative contrast the output range. Slider 20
    // gives c = 0.4 and a = 102 / 2 = 51: inputs up to 51 turn 0 and from 204 up 255. Slider -20
    // instead squeezes the outputs into 51 to 204.
    if (c >= 0 && c <= 1) {
        const auto a = static_cast<std::int16_t>(static_cast<int>(c * 255.0) / 2);
        master.inLow = a;
        master.inHigh = static_cast<std::int16_t>(255 - a);
    } else if (c >= -1 && c < 0) {
        const auto a = static_cast<std::int16_t>(static_cast<int>(c * -255.0) / 2);
        master.outLow = a;
        master.outHigh = static_cast<std::int16_t>(255 - a);
    }
    return {master,
            CURVE(BalanceToGamma(static_cast<float>(r * 0.5 - g * 0.25 - b * 0.25))),
            CURVE(BalanceToGamma(static_cast<float>(g * 0.5 - r * 0.25 - b * 0.25))),
            CURVE(BalanceToGamma(static_cast<float>(b * 0.5 - r * 0.25 - g * 0.25)))};
}

void COLORCORRECT::MakeCurves(Variant &out) const
{
    const auto curves = GetCurveParameters();
    SafeArray array(VT_UI1, {SAFEARRAYBOUND{256, 0}, SAFEARRAYBOUND{4, 0}});
    for (std::int32_t k = 0; k < 4; ++k) {
        // Points at entry 0 of curve k; the copy of 256 bytes relies on the first dimension's
        // entries lying side by side.
        const std::int32_t index[2] = {0, k};
        const auto table = curves[static_cast<std::size_t>(k)].Table();
        std::copy(table.begin(), table.end(), array.ElementPtr(index));
    }
    out = Variant(std::move(array));
}

float COLORCORRECT::GetSaturationFactor() const
{
    return SaturationToFactor(static_cast<float>(saturation));
}

void WriteColorCorrect(jvq::Archive &ar, const COLORCORRECT &cc)
{
    // The version has to agree with the condition on the last write below, since it alone tells
    // the reader whether a sixth float follows.
    jvq::WriteVersion(ar, cc.saturation != 0 ? 0x0200 : 0x0100);
    ar.WriteFloat(COLORCORRECT::BalanceToGamma(static_cast<float>(cc.redCyan)));
    ar.WriteFloat(COLORCORRECT::BalanceToGamma(static_cast<float>(cc.greenMagenta)));
    ar.WriteFloat(COLORCORRECT::BalanceToGamma(static_cast<float>(cc.blueYellow)));
    ar.WriteFloat(COLORCORRECT::BalanceToGamma(static_cast<float>(cc.intensity)));
    ar.WriteFloat(COLORCORRECT::ContrastToFactor(static_cast<float>(cc.contrast)));
    if (cc.saturation != 0)
        ar.WriteFloat(COLORCORRECT::SaturationToFactor(static_cast<float>(cc.saturation)));
}

void ReadColorCorrect(jvq::Archive &ar, COLORCORRECT &cc)
{
    const std::uint16_t version = jvq::ReadVersion(ar, {1, 2}, "General", 346);
    // A damaged record's value (1e30, infinity) reads as the nearest end of its slider.
    const auto balance = [&ar] {
        return std::clamp(COLORCORRECT::GammaToBalance(ar.ReadFloat()), COLORCORRECT::kBalanceMin,
                          COLORCORRECT::kBalanceMax);
    };
    // Each call takes the next float of the archive, so these lines must keep the order
    // WriteColorCorrect stores in.
    cc.redCyan = balance();
    cc.greenMagenta = balance();
    cc.blueYellow = balance();
    cc.intensity = balance();
    cc.contrast = std::clamp(COLORCORRECT::FactorToContrast(ar.ReadFloat()), COLORCORRECT::kContrastMin,
                             COLORCORRECT::kContrastMax);
    // A record without saturation means no saturation change, whatever the target held.
    cc.saturation = (version >> 8) == 2 ? std::clamp(COLORCORRECT::FactorToSaturation(ar.ReadFloat()),
                                                     COLORCORRECT::kSaturationMin, COLORCORRECT::kSaturationMax)
                                        : 0;
}
