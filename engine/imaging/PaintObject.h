#pragma once
// Objects that paint their own content (barcodes, texts, vector pictures). The renderer
// places the painter in the object's own axes, origin at the centre of its device frame and
// turned with it, then hands the object that frame as an unrotated rectangle in device
// pixels. Objects paint only inside it; the renderer has already applied every clip.

#include "platform/com/Unknown.h"

#include <QRectF>

class QPainter;

namespace jvqImage {

class IRenderIcmCallback;

class IPaintObject : public virtual IUnknown
{
public:
    /// `icm` is the render's colour hook (null for a plain render); pixels the object draws
    /// should go through its TransformPixels.
    virtual void Paint(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm) = 0;
    /// As Paint, from a render whose mapping gives the device `devicePerInch` pixels per inch
    /// (0 when it has no physical units). Objects sized in physical units take it over the
    /// painter device's own resolution, which a bitmap or a scaled painter may not share.
    virtual void PaintAtResolution(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm, double devicePerInch)
    {
        (void)devicePerInch;
        Paint(painter, rect, icm);
    }
};

} // namespace jvqImage
