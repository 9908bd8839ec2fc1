/*
 * Reverses the pixel order of one 24-bit line at a time, in place, inside the record the imaging
 * engine hands over. The other callbacks only report fixed answers and do no work.
 */
#include "images/BmpProcFlip.h"

#include <utility>

HRESULT CBmpProcFlip::GetDescription(QString *name)
{
    if (!name)
        return E_POINTER;
    *name = QString();
    return S_OK;
}

HRESULT CBmpProcFlip::GetParameter(std::int16_t index, Variant *value)
{
    if (!value)
        return E_POINTER;
    value->Clear();
    if (index == 0)
        value->SetI2(1);
    else if (index == 1)
        value->SetI2(5);
    return S_OK;
}

HRESULT CBmpProcFlip::Begin() { return S_OK; }
HRESULT CBmpProcFlip::End() { return S_OK; }

HRESULT CBmpProcFlip::GetInputFlags(std::int32_t *flags)
{
    if (!flags)
        return E_POINTER;
    *flags = 0;
    return S_OK;
}

HRESULT CBmpProcFlip::GetChannelOrder(std::int32_t order[3])
{
    if (!order)
        return E_POINTER;
    order[0] = 2;
    order[1] = 1;
    order[2] = 0;
    return S_OK;
}

HRESULT CBmpProcFlip::GetOutputFlags(std::int32_t *flags) { return GetInputFlags(flags); }

HRESULT CBmpProcFlip::ProcessLine(std::int32_t, std::uint8_t *record)
{
    if (!record)
        return S_OK;
    // The count is stored low byte first: bytes 0x2C 0x01 mean 300. The pixels follow at offset 2.
    const auto count = std::uint16_t(record[0] | (record[1] << 8));
    MirrorLine(record + 2, count);
    return S_OK;
}

void CBmpProcFlip::MirrorLine(std::uint8_t *bytes, std::uint16_t count)
{
    // A count of 10 gives 3 pixels: 0 and 2 trade places, pixel 1 and the tenth byte stay. Below 6
    // nothing is swapped.
    const int pixels = count / 3;
    for (int i = 0, j = pixels - 1; i < j; ++i, --j)
        for (int k = 0; k < 3; ++k)
            std::swap(bytes[3 * i + k], bytes[3 * j + k]);
}
