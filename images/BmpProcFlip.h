#pragma once
// The program's raster callback for the imaging engine: driven line by line by a bitmap's
// process call, it mirrors each line of 24-bit pixels left to right. The image-correction
// step uses it for bitmaps that offer no flip of their own.

#include "engine/imaging/Bitmap.h"

#include <cstdint>

class CBmpProcFlip : public jvqImage::IBitmapProcess, public jvqImage::IBitmapProcessRaster {
public:
    // IBitmapProcess: an empty name; parameters 0 → VT_I2 1, 1 → VT_I2 5, others empty.
    HRESULT GetDescription(QString *name) override;
    HRESULT GetParameter(std::int16_t index, Variant *value) override;
    HRESULT Begin() override;
    HRESULT End() override;

    // IBitmapProcessRaster: flags 0, channel order 2, 1, 0 (blue, green, red in memory).
    HRESULT GetInputFlags(std::int32_t *flags) override;
    HRESULT GetChannelOrder(std::int32_t order[3]) override;
    HRESULT GetOutputFlags(std::int32_t *flags) override;
    // record: an unsigned 16-bit byte count n, then n bytes. The whole pixels (n / 3) are
    // reversed; a middle pixel and any bytes after the last whole pixel stay.
    HRESULT ProcessLine(std::int32_t line, std::uint8_t *record) override;

    // The mirroring of one line's bytes, for callers that hold a line already.
    static void MirrorLine(std::uint8_t *bytes, std::uint16_t count);
};
