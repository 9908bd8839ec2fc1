#pragma once
// The corrections applied to an image at import and kept with it: quarter turns, flips,
// a look-up table and sharpening.
#include "engine/components/Lut.h"
#include "common/Sharpen.h"

#include <cstdint>

struct IMPORT_ADJUST
{
    std::int32_t quarterTurns = 0;
    std::uint8_t flipVertical = 0;
    std::uint8_t flipHorizontal = 0;
    LUT lut;
    SharpenValues sharpen; // off, kernel 3, strength 100

    /// True when anything would change the image.
    bool IsSet() const
    {
        return quarterTurns != 0 || flipVertical != 0 || flipHorizontal != 0 || !lut.IsIdentity() || sharpen.on != 0;
    }
};
