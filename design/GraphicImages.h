#pragma once
// Makers of the loaded-graphic record (GRAPHIC_IMAGES, document/JobServices.h): each wraps
// the picture in the placeable item designs and pages draw. They do not apply the colour or
// the mask to the bitmap; whoever loads the graphic does.

#include "document/JobServices.h"

#include <cstdint>
#include <memory>

namespace jvqImage {
class IBitmap;
class VectorPicture;
}

using GraphicBitmap = std::shared_ptr<jvqImage::IBitmap>;
using GraphicObject = std::shared_ptr<jvqImage::VectorPicture>;

/// Kind 1, colour -1, no mask.
GRAPHIC_IMAGES MakeBitmapGraphic(const GraphicBitmap &bitmap);
GRAPHIC_IMAGES MakeBitmapGraphicWithColour(const GraphicBitmap &bitmap, std::int32_t colour);
GRAPHIC_IMAGES MakeBitmapGraphicWithMask(const GraphicBitmap &bitmap, const GraphicBitmap &mask);
GRAPHIC_IMAGES MakeBitmapGraphicWithTransparency(const GraphicBitmap &bitmap, std::int32_t colour,
                                                 const GraphicBitmap &mask);
/// Kind 2, colour -1, no mask.
GRAPHIC_IMAGES MakeObjectGraphic(const GraphicObject &object);

/// The colour (when not -1) or else the mask set as the bitmap's transparency; neither clears
/// it. Engine failures are raised as COM errors.
void ApplyGraphicTransparency(const GraphicBitmap &bitmap, std::int32_t colour, const GraphicBitmap &mask);
