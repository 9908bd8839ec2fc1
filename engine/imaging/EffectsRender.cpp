/*
 * Draws an object that has effects by painting it once into a transparent layer and composing that
 * layer between what its effects paint beneath and above it. SubtreeEnd and SubtreeBounds find the
 * run of items that belong to one object and the rectangle around them. The two resolution
 * functions give the pixels per inch that an EffectScale carries into each effect.
 */
#include "engine/imaging/EffectsRender.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace jvqImage {

double MappedPixelsPerInch(const TJvqMapping &mapping)
{
    try {
        // Maps a square of one inch and takes its larger side, signs dropped: sides of 300 and
        // -150 pixels give 300.
        const Frame inch = mapping.FrameToDevice(Frame(UNITS_INCH, 0, 0, 1, 1, 0));
        const double ppi = std::max(std::abs(inch.width), std::abs(inch.height));
        if (ppi > 0 && std::isfinite(ppi))
            return ppi;
    } catch (const jvqimage_exception &) {
        // A mapping from abstract units has no inch.
    }
    return 0;
}

double DevicePixelsPerInch(const TJvqMapping &mapping)
{
    const double ppi = MappedPixelsPerInch(mapping);
    return ppi > 0 ? ppi : 96;
}

namespace {

bool IsBelow(const std::shared_ptr<ImageParseItem> &item, const ImageParseItem *ancestor)
{
    // Starts at the parent, so an item does not count as below itself.
    for (auto parent = item->Parent(); parent; parent = parent->Parent())
        if (parent.get() == ancestor)
            return true;
    return false;
}

} // namespace

int SubtreeEnd(const ImageParseItems &items, int index)
{
    // Relies on descendants following their ancestor without a gap: with items 3 and 4 below item
    // 2, index 2 gives 5, and a leaf gives index + 1.
    const auto top = items.At(index);
    int end = index + 1;
    while (end < items.Count() && IsBelow(items.At(end), top.get()))
        ++end;
    return end;
}

QRectF SubtreeBounds(const ImageParseItems &items, int from, int to)
{
    QRectF bounds;
    for (int i = from; i < to; ++i) {
        const Frame box = items.At(i)->GetDeviceFrame().GetBoundingFrame();
        // Frames hold a centre and sides that may be negative: cx 50 with width -20 spans 40 to
        // 60.
        const QRectF rect(box.cx - std::abs(box.width) / 2, box.cy - std::abs(box.height) / 2, std::abs(box.width),
                          std::abs(box.height));
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    }
    return bounds;
}

void DrawWithEffects(QPainter &painter, const IEffects &effects, const QRectF &bounds, const EffectScale &scale,
                     const std::function<void(QPainter &)> &content)
{
    // The farthest reaching effect sizes the layer for all of them: a reach of 10 plus the margin
    // of 2 turns a width of 100 into 124.
    double reach = 0;
    for (int i = 0; i < effects.GetEffectCount(); ++i)
        reach = std::max(reach, effects.GetEffect(i)->Reach(scale));
    reach = std::min(reach, 4096.0);
    QRectF wanted = bounds.adjusted(-reach - 2, -reach - 2, reach + 2, reach + 2);
    // Nothing outside what can be seen needs a layer; effects reach in from beyond it.
    if (painter.hasClipping()) {
        const QRectF visible = painter.clipBoundingRect();
        wanted = wanted.intersected(visible.adjusted(-reach - 2, -reach - 2, reach + 2, reach + 2));
    }
    const QRect area = wanted.toAlignedRect();
    if (area.isEmpty())
        return;
    // A layer beyond this would cost more memory than a page is worth: the object is then
    // drawn as it is, without its effects.
    if (qint64(area.width()) * area.height() > 64LL * 1000 * 1000) {
        content(painter);
        return;
    }
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The shift lets content draw in the outer painter's coordinates. This painter must end
        // before the effects read the layer, hence the block.
        QPainter target(&layer);
        target.setRenderHints(painter.renderHints());
        target.translate(-area.topLeft());
        content(target);
    }
    for (int i = 0; i < effects.GetEffectCount(); ++i)
        effects.GetEffect(i)->RenderEffect(painter, layer, area.topLeft(), scale, false);
    painter.drawImage(area.topLeft(), layer);
    for (int i = 0; i < effects.GetEffectCount(); ++i)
        effects.GetEffect(i)->RenderEffect(painter, layer, area.topLeft(), scale, true);
}

} // namespace jvqImage
