#include "engine/imaging/PageRender.h"

#include "engine/imaging/EffectsRender.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/ImageAccess.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/PaintObject.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/PixelPool.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace jvqImage {

namespace {

QColor ToColor(COLORREF c, double opacity)
{
    QColor color(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    color.setAlphaF(float(opacity));
    return color;
}

// The frame's own axes on the device: origin at its centre, turned with it. The engine's
// turns run counter-clockwise on a y-down device; QPainter's run clockwise.
QTransform FrameAxes(const Frame &device)
{
    QTransform t;
    t.translate(device.cx, device.cy);
    if (device.rotation != 0)
        t.rotate(-device.rotation * 360.0);
    return t;
}

void EnterFrame(QPainter &painter, const Frame &device)
{
    painter.setTransform(FrameAxes(device), true);
}

QRectF LocalRect(const Frame &device)
{
    return QRectF(-device.width / 2, -device.height / 2, device.width, device.height);
}

QPainterPath FramePath(const Frame &device)
{
    QPainterPath path;
    path.addRect(LocalRect(device));
    return FrameAxes(device).map(path);
}

void DrawFill(QPainter &painter, const FillObject &fill, const QRectF &rect)
{
    if (fill.GetMode() == FILL_FOUNTAIN) {
        const double a = fill.GetAngle() * 2 * M_PI;
        const QPointF c = rect.center();
        const double half = (std::abs(std::cos(a)) * rect.width() + std::abs(std::sin(a)) * rect.height()) / 2;
        const QPointF d(std::cos(a) * half, std::sin(a) * half);
        QLinearGradient gradient(c - d, c + d);
        gradient.setColorAt(0, ToColor(fill.GetColor(0), fill.GetOpacity()));
        gradient.setColorAt(1, ToColor(fill.GetColor(1), fill.GetOpacity()));
        painter.fillRect(rect, gradient);
    } else {
        painter.fillRect(rect, ToColor(fill.GetColor(0), fill.GetOpacity()));
    }
}

// A picture item drawn through the colour hook: its pixels converted first.
void DrawPicture(QPainter &painter, PictureItem &picture, const QRectF &rect, IRenderIcmCallback *icm)
{
    if (!icm) {
        picture.Draw(painter, rect);
        return;
    }
    picture.Draw(painter, rect, [&](const QImage &pixels) { return icm->TransformPixels(pixels, &picture); });
}

} // namespace

QColor TransformColour(IRenderIcmCallback *icm, const QColor &colour, IFrameObject *object)
{
    if (!icm || !colour.isValid())
        return colour;
    QImage pixel(1, 1, QImage::Format_RGB888);
    pixel.setPixelColor(0, 0, QColor(colour.red(), colour.green(), colour.blue()));
    const QImage converted = icm->TransformPixels(pixel, object);
    if (converted.isNull() || converted.width() < 1 || converted.height() < 1)
        return colour;
    QColor out = converted.pixelColor(0, 0);
    out.setAlpha(colour.alpha());
    return out;
}

void RenderImage(const std::shared_ptr<IFrameObject> &root, QPainter &painter, const TJvqMapping &mapping,
                 const Frame &frame, const RenderOptions &options, std::int32_t flags, IRenderIcmCallback *icm)
{
    // On-demand pictures and holders get their content before anything is placed (a holder
    // places a picture by the pixels it shows) and give it back after the drawing, once
    // each however many items show them.
    const OnDemandAccess access(root);
    ImageParseItems items;
    ParseInto(root, mapping, frame, 0, items);
    // An object whose host gave nothing shows nothing, nor does what it holds.
    const auto denied = [&access](const std::shared_ptr<ImageParseItem> &item) {
        for (auto at = item; at; at = at->Parent())
            if (access.Denied(at->Object().get()))
                return true;
        return false;
    };

    const QRect bounds(mapping.rect.left, mapping.rect.top, mapping.rect.right - mapping.rect.left,
                       mapping.rect.bottom - mapping.rect.top);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QRegion clip(bounds);
    if (options.kind == 1)
        clip = clip.intersected(options.region);
    painter.setClipRegion(clip, Qt::IntersectClip);
    if (flags & RENDER_MIRROR) {
        // Mirrors about the rectangle's vertical centre line; the clip above is unchanged.
        const double centre = bounds.left() + bounds.width() / 2.0;
        painter.translate(2 * centre, 0);
        painter.scale(-1, 1);
    }

    const double mappedPerInch = MappedPixelsPerInch(mapping);
    const auto drawItem = [&](QPainter &target, const std::shared_ptr<ImageParseItem> &item) {
        const auto object = item->Object();
        if (!object || QueryInterface<IImage>(object))
            return; // containers draw nothing of their own
        const auto fill = std::dynamic_pointer_cast<FillObject>(object);
        const auto picture = std::dynamic_pointer_cast<PictureItem>(object);
        const auto paint = QueryInterface<IPaintObject>(object);
        if ((!fill && !picture && !paint) || denied(item))
            return;
        target.save();
        const ClipShape shape = item->GetClipShape();
        for (const Frame &clipFrame : shape.frames)
            target.setClipPath(FramePath(clipFrame), Qt::IntersectClip);
        if (icm)
            icm->PrepareDC(target, object.get());
        const Frame device = item->GetDeviceFrame();
        EnterFrame(target, device);
        if (fill)
            DrawFill(target, *fill, LocalRect(device));
        else if (picture)
            DrawPicture(target, *picture, LocalRect(device), icm);
        else
            paint->PaintAtResolution(target, LocalRect(device), icm, mappedPerInch);
        target.restore();
    };

    // An object with effects is drawn, with everything below it, into a layer whose shape
    // the effects paint from. An object with a mask of its own (a group, a holder, a vector
    // item; a picture applies its mask itself) is drawn, with everything below it, through
    // the mask stretched over its frame.
    const double pixelsPerInch = DevicePixelsPerInch(mapping);
    std::function<void(QPainter &, int, int)> drawRange = [&](QPainter &target, int from, int to) {
        for (int i = from; i < to; ++i) {
            const auto item = items.At(i);
            const auto object = item->Object();
            const auto effects = std::dynamic_pointer_cast<IEffects>(object);
            const bool withEffects = effects && effects->GetEffectCount() > 0;
            const auto mask = std::dynamic_pointer_cast<PictureItem>(object) ? nullptr : MaskOf(object);
            if (!withEffects && !mask) {
                drawItem(target, item);
                continue;
            }
            const int end = SubtreeEnd(items, i);
            const Frame device = item->GetDeviceFrame();
            const auto drawWhole = [&](QPainter &layer) {
                drawItem(layer, item);
                drawRange(layer, i + 1, end);
            };
            const auto drawDressed = [&](QPainter &layer) {
                if (!withEffects) {
                    drawWhole(layer);
                    return;
                }
                EffectScale scale;
                scale.pixelsPerInch = pixelsPerInch;
                scale.extent = std::max(std::abs(device.width), std::abs(device.height));
                DrawWithEffects(layer, *effects, SubtreeBounds(items, i, end), scale, drawWhole);
            };
            if (mask) {
                // The mask lies in the object's turned frame; what is below draws in page axes.
                const QTransform back = FrameAxes(device).inverted();
                target.save();
                EnterFrame(target, device);
                DrawMasked(target, LocalRect(device), mask, [&](QPainter &layer) {
                    layer.setTransform(back * layer.transform());
                    drawDressed(layer);
                });
                target.restore();
            } else {
                drawDressed(target);
            }
            i = end - 1;
        }
    };
    drawRange(painter, 0, items.Count());
    painter.restore();
}

QImage RenderToImage(const std::shared_ptr<IFrameObject> &root, const TJvqMapping &mapping, const Frame &frame,
                     const RenderOptions &options, std::int32_t flags, IRenderIcmCallback *icm)
{
    const int w = mapping.rect.right - mapping.rect.left;
    const int h = mapping.rect.bottom - mapping.rect.top;
    if (w <= 0 || h <= 0)
        ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QStringLiteral("Invalid render size"), IID_IImage);
    // Renders are held to the pixel limit of decodes: a mapping from damaged or hostile
    // input must not reserve gigabytes.
    if (qint64(w) * qint64(h) > MaxPixels())
        ThrowComError(E_OUTOFMEMORY, QStringLiteral("jvqImage"), QStringLiteral("Render larger than the pixel limit"),
                      IID_IImage);
    // A page at print resolution is tens of megabytes; fresh memory of that size costs a
    // page fault per page on first touch, so renders reuse the buffers of earlier ones.
    QImage image = NewPixelImage(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        ThrowComError(E_OUTOFMEMORY, QStringLiteral("jvqImage"), QStringLiteral("Out of memory"), IID_IImage);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-mapping.rect.left, -mapping.rect.top);
    RenderImage(root, painter, mapping, frame, options, flags, icm);
    painter.end();
    return image;
}

} // namespace jvqImage
