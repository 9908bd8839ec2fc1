#pragma once
// The six colour-correction sliders of an image (three colour balances, intensity, contrast,
// saturation) in slider units, what the imaging engine applies for them (four 256-entry tone
// curves and a saturation factor), and their archive form in the image record.
#include "common/Archive.h"
#include "platform/com/Variant.h"

#include <array>
#include <cstdint>

struct COLORCORRECT
{
    std::int32_t redCyan = 0;
    std::int32_t greenMagenta = 0;
    std::int32_t blueYellow = 0;
    std::int32_t intensity = 0;
    std::int32_t contrast = 0;
    std::int32_t saturation = 0;

    // The sliders' ranges: the three balances and intensity, contrast, saturation.
    static constexpr std::int32_t kBalanceMin = -40, kBalanceMax = 40;
    static constexpr std::int32_t kContrastMin = -20, kContrastMax = 20;
    static constexpr std::int32_t kSaturationMin = -20, kSaturationMax = 40;

    /// Parameters of one tone curve.
    struct CURVE
    {
        float gamma = 1.0f;
        std::int16_t inLow = 0, inHigh = 255;
        std::int16_t outLow = 0, outHigh = 255;

        explicit CURVE(float g = 1.0f) : gamma(g == 0.0f ? 1.0f : g) {}
        /// The curve's value at input i (0 .. 255).
        std::uint8_t ValueAt(int i) const;
        std::array<std::uint8_t, 256> Table() const;
    };

    /// Master, red, green and blue curve parameters.
    std::array<CURVE, 4> GetCurveParameters() const;
    /// The four curves as VT_ARRAY | VT_UI1, 256 entries by 4 curves (master, red, green,
    /// blue), each curve's 256 bytes following the previous one's.
    void MakeCurves(Variant &out) const;
    float GetSaturationFactor() const;

    bool operator==(const COLORCORRECT &) const = default;

    // Slider units to applied values and back (the inverses round half away from zero).
    static float BalanceToGamma(float v);
    static std::int32_t GammaToBalance(float x);
    static float ContrastToFactor(float v);
    static std::int32_t FactorToContrast(float x);
    static float SaturationToFactor(float v);
    static std::int32_t FactorToSaturation(float x);
};

/// Version 0x0200 (with saturation) when saturation is not 0, else 0x0100.
void WriteColorCorrect(jvq::Archive &ar, const COLORCORRECT &cc);
/// Reads either version; a 0x0100 record has no saturation, which then reads as 0. Members
/// read before a short read keep their new values. A stored value outside its slider's range
/// (or not finite) reads as the range's nearest end; NaN reads as 0.
void ReadColorCorrect(jvq::Archive &ar, COLORCORRECT &cc);
