#pragma once
// The controls that the two import setups share (from disk, and from the hot sources): the
// quarter turns, the mirrors, the LUT and the sharpening applied to every imported image.
// Each setup dialog takes these names as its own.

struct ImportCorrectionIds
{
    enum : int {
        IDC_ROTATE_0 = 1622,
        IDC_ROTATE_90 = 1623,
        IDC_ROTATE_180 = 1625,
        IDC_ROTATE_270 = 1624,
        IDC_FLIP_VERTICAL = 1702,
        IDC_FLIP_HORIZONTAL = 1703,
        IDC_LUT = 1813,
        IDC_EDIT_LUTS = 1814,
        IDC_SHARPEN = 1824,
        IDC_KERNEL = 1825,
        IDC_STRENGTH = 1826,
    };
};
