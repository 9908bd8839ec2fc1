#include "engine/imaging/PageRender.h"

#include "engine/imaging/EffectsRender.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/ImageAccess.h"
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

// Puts the painter in the frame's own axes: origin at its centre, turned with it. The
// engine's turns run counter-clockwise on a y-down device; QPainter's run clockwise.
void EnterFrame(QPainter &painter, const Frame &device)
{
    painter.translate(device.cx, device.cy);
    if (device.rotation != 0)
        painter.rotate(-device.rotation * 360.0);
}

QRectF LocalRect(const Frame &device)
{
    return QRectF(-device.width / 2, -device.height / 2, device.width, device.height);
}

QPainterPath FramePath(const Frame &device)
{
    QTransform t;
    t.translate(device.cx, device.cy);
    t.rotate(-device.rotation * 360.0);
    QPainterPath path;
    path.addRect(LocalRect(device));
    return t.map(path);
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
    if (!icm || !picture.GetBitmap()) {
        picture.Draw(painter, rect);
        return;
    }
    QRectF dest, source;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    if (const auto background = picture.GetBackground())
        painter.drawImage(rect, icm->TransformPixels(background->GetImage(), &picture));
    if (picture.Layout(rect, &dest, &source)) {
        QImage pixels = picture.GetBitmap()->GetImage();
        if (const auto mask = picture.GetBitmap()->GetMaskBitmap()) {
            pixels = pixels.convertToFormat(QImage::Format_ARGB32);
            pixels.setAlphaChannel(mask->GetImage().convertToFormat(QImage::Format_Grayscale8));
        }
        painter.drawImage(dest, icm->TransformPixels(pixels, &picture), source);
    }
    if (const auto mask = picture.GetMask())
        mask->Draw(painter, rect, QRectF(0, 0, mask->GetWidth(), mask->GetHeight()));
    painter.restore();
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
            target.setClipPath(FramePath(mapping.FrameToDevice(clipFrame)), Qt::IntersectClip);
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
    // the effects paint from.
    const double pixelsPerInch = DevicePixelsPerInch(mapping);
    std::function<void(QPainter &, int, int)> drawRange = [&](QPainter &target, int from, int to) {
        for (int i = from; i < to; ++i) {
            const auto item = items.At(i);
            const auto effects = std::dynamic_pointer_cast<IEffects>(item->Object());
            if (!effects || effects->GetEffectCount() == 0) {
                drawItem(target, item);
                continue;
            }
            const int end = SubtreeEnd(items, i);
            const Frame device = item->GetDeviceFrame();
            EffectScale scale;
            scale.pixelsPerInch = pixelsPerInch;
            scale.extent = std::max(std::abs(device.width), std::abs(device.height));
            DrawWithEffects(target, *effects, SubtreeBounds(items, i, end), scale, [&](QPainter &layer) {
                drawItem(layer, item);
                drawRange(layer, i + 1, end);
            });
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
    if (w <= 0 || h <= 0 || w > 30000 || h > 30000)
        ThrowComError(E_INVALIDARG, QStringLiteral("jvqImage"), QStringLiteral("Invalid render size"), IID_IImage);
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
