/*
 * Gives objects a mask and draws them through it. Drawing turns the grey mask into an alpha image,
 * paints the object into a transparent layer at device resolution, cuts that layer down by the
 * alpha and puts the result on the target. Without a mask, or with one that yields no image, the
 * drawing goes straight to the painter.
 */
#include "engine/imaging/MaskHolder.h"

#include "engine/imaging/PixelOps.h"

#include <QPaintDevice>
#include <QPainter>

namespace jvqImage {

MaskedObject::MaskedObject(const MaskedObject &other)
    : IUnknown(), IFrameObject(), FrameObjectBase(other), IMaskHolder()
{
    // The pixels are loaded into a bitmap of its own, so a later edit of one object's mask does
    // not show in the other.
    if (other.m_mask) {
        m_mask = CreateBitmap();
        m_mask->LoadFrom(other.m_mask);
    }
}

void MaskedObject::SetMask(const std::shared_ptr<IBitmap> &mask)
{
    m_mask = mask;
    FireChanged();
}

std::shared_ptr<IBitmap> MaskOf(const std::shared_ptr<IUnknown> &object)
{
    const auto holder = std::dynamic_pointer_cast<IMaskHolder>(object);
    return holder ? holder->GetMask() : nullptr;
}

QImage MaskVisibility(const std::shared_ptr<IBitmap> &mask)
{
    if (!mask)
        return QImage();
    const QImage grey = pixels::ToLuminance(pixels::Normalized(mask->GetImage()));
    if (grey.isNull())
        return grey;
    QImage alpha(grey.size(), QImage::Format_Alpha8);
    if (alpha.isNull())
        ThrowComError(E_OUTOFMEMORY, QStringLiteral("jvqImage"), QStringLiteral("Out of memory"), IID_IBitmap);
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t *g = grey.constScanLine(y);
        std::uint8_t *a = alpha.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            a[x] = std::uint8_t(255 - g[x]);
    }
    return alpha;
}

void DrawMasked(QPainter &painter, const QRectF &frame, const std::shared_ptr<IBitmap> &mask,
                const std::function<void(QPainter &)> &paint)
{
    const QImage visibility = MaskVisibility(mask);
    if (visibility.isNull()) {
        paint(painter);
        return;
    }
    // The layer covers the frame on the device, as far as the device and the clip reach.
    const QTransform toDevice = painter.combinedTransform();
    QRect area = toDevice.mapRect(frame).toAlignedRect();
    // The clip's bounds come in logical coordinates and must be mapped to device pixels before the
    // two areas can be intersected.
    if (painter.hasClipping())
        area &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (const QPaintDevice *device = painter.device(); device && device->width() > 0 && device->height() > 0)
        area &= QRect(0, 0, device->width(), device->height());
    if (area.isEmpty())
        return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        ThrowComError(E_OUTOFMEMORY, QStringLiteral("jvqImage"), QStringLiteral("Out of memory"), IID_IBitmap);
    layer.fill(Qt::transparent);
    {
        QPainter drawn(&layer);
        drawn.setRenderHints(painter.renderHints());
        // The extra shift puts the area's corner on layer pixel (0, 0): with the area at (100,
        // 40), device point (130, 50) falls on (30, 10).
        drawn.setTransform(toDevice * QTransform::fromTranslate(-area.left(), -area.top()));
        // Keeps what paint does to the transform away from the mask drawn below.
        drawn.save();
        paint(drawn);
        drawn.restore();
        // What the drawing left is kept in the share the mask shows of it.
        drawn.setRenderHint(QPainter::SmoothPixmapTransform, true);
        drawn.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        drawn.drawImage(frame, visibility);
    }
    painter.save();
    // The layer is already in device pixels; a transform left on would move and scale it a second
    // time.
    painter.resetTransform();
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

} // namespace jvqImage
