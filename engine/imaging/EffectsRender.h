#pragma once
// Drawing objects that carry effects: the object (and everything below it) goes into a
// transparent layer first; each effect then paints from that layer's shape under the object
// or over it, and the layer is composed in between.

#include "engine/imaging/Effects.h"
#include "engine/imaging/ImageParse.h"

#include <QRectF>

#include <functional>

class QPainter;

namespace jvqImage {

/// Device pixels per inch of a mapping, 96 when its source has no physical units.
double DevicePixelsPerInch(const TJvqMapping &mapping);
/// The same, 0 when its source has no physical units.
double MappedPixelsPerInch(const TJvqMapping &mapping);

/// The index after the last item of a flat parse that lies below item `index`.
int SubtreeEnd(const ImageParseItems &items, int index);

/// The device rectangle enclosing the items [from, to) of a flat parse.
QRectF SubtreeBounds(const ImageParseItems &items, int from, int to);

/// Draws `content` (in the painter's coordinates) into a layer around `bounds`, composing the
/// effects under and over it. The layer is kept within the painter's clip.
void DrawWithEffects(QPainter &painter, const IEffects &effects, const QRectF &bounds, const EffectScale &scale,
                     const std::function<void(QPainter &)> &content);

} // namespace jvqImage
