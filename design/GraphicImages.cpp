/*
 * Wraps a loaded picture in a GRAPHIC_IMAGES record together with the item that draws it. The
 * bitmap makers all end in MakeBitmapGraphicWithTransparency, which stores colour and mask only as
 * values. A caller that wants them to show runs ApplyGraphicTransparency on the same bitmap, as
 * print loading does before making the record.
 */
#include "design/GraphicImages.h"

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/VectorPicture.h"

GRAPHIC_IMAGES MakeBitmapGraphicWithTransparency(const GraphicBitmap &bitmap, std::int32_t colour,
                                                 const GraphicBitmap &mask)
{
    GRAPHIC_IMAGES images;
    images.kind = GraphicKindBitmap;
    images.bitmap = bitmap;
    images.transparentColour = colour;
    images.mask = mask;
    images.frame = jvqImage::CreatePicture(bitmap);
    return images;
}

GRAPHIC_IMAGES MakeBitmapGraphic(const GraphicBitmap &bitmap)
{
    return MakeBitmapGraphicWithTransparency(bitmap, -1, nullptr);
}

GRAPHIC_IMAGES MakeBitmapGraphicWithColour(const GraphicBitmap &bitmap, std::int32_t colour)
{
    return MakeBitmapGraphicWithTransparency(bitmap, colour, nullptr);
}

GRAPHIC_IMAGES MakeBitmapGraphicWithMask(const GraphicBitmap &bitmap, const GraphicBitmap &mask)
{
    return MakeBitmapGraphicWithTransparency(bitmap, -1, mask);
}

GRAPHIC_IMAGES MakeObjectGraphic(const GraphicObject &object)
{
    GRAPHIC_IMAGES images;
    images.kind = GraphicKindVector;
    images.object = object;
    images.frame = jvqImage::CreateVectorItem(object);
    return images;
}

void ApplyGraphicTransparency(const GraphicBitmap &bitmap, std::int32_t colour, const GraphicBitmap &mask)
{
    if (!bitmap)
        return;
    // The test is against -1, not 0, because 0 is black and a valid colour to make transparent.
    // When both are given, the mask is ignored.
    if (colour != -1)
        bitmap->MakeColorTransparent(jvqImage::COLORREF(colour));
    else if (mask)
        bitmap->SetMask(mask);
}
