#pragma once
// Where a picture item's pixels land when it is drawn into a target rectangle, for writers
// that place the picture's image themselves (PDF): the whole image's rectangle, the part
// shown, the mask's rectangle and the visible part of the image, all in the target's
// pixels with the origin at the item's top-left corner.

#include "common/geometry/JvqFrame.h"
#include "platform/com/HResult.h"
#include "engine/imaging/PictureItem.h"

namespace jvqImage {

enum CropRectIndex {
    CROP_IMAGE = 0,   // the whole image (may reach beyond the target when cropped)
    CROP_SHOWN = 1,   // the part of the frame the shown picture covers
    CROP_MASK = 2,    // where the item's mask lands: the whole target
    CROP_VISIBLE = 3, // the image rectangle within the target
};

/// Fills `rects` for a picture whose embedded image is imageWidth × imageHeight pixels,
/// drawn into `target` at `dpi`. E_INVALIDARG (rects untouched) for an empty target, a
/// non-positive dpi or image size.
HRESULT GetCropRects(const PictureItem &picture, const RECT &target, int dpi, int imageWidth, int imageHeight,
                     RECT rects[4]);

} // namespace jvqImage
