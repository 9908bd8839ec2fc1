#pragma once
// Drawing a layered image onto a QPainter or a new QImage through a device mapping.
// Items are drawn in parse order (index 0 first), each clipped to its clip frames, the
// mapping's rectangle and an optional region.

#include "engine/imaging/ImageParse.h"

#include <QColor>
#include <QImage>
#include <QRegion>

class QPainter;

namespace jvqImage {

/// The colour-management hook of a render: told before each object is drawn, and given
/// the pixels of each picture to convert for the target.
class IRenderIcmCallback : public virtual IUnknown
{
public:
    virtual void PrepareDC(QPainter &target, IFrameObject *object) = 0;
    /// The picture's pixels converted for the target (returning them unchanged is allowed).
    virtual QImage TransformPixels(const QImage &pixels, IFrameObject *object) = 0;
};

/// A colour an object draws with (text, for one) converted for the target by `icm` as
/// the object's pixels would be; unchanged without a hook. Alpha is kept.
QColor TransformColour(IRenderIcmCallback *icm, const QColor &colour, IFrameObject *object);

/// Render option kind: 1 when `region` bounds the drawing.
struct RenderOptions
{
    std::int32_t kind = 0;
    QRegion region;
};

/// Flag: mirrors the drawing left to right within the mapping's rectangle.
constexpr std::int32_t RENDER_MIRROR = 0x20;

/// Draws `root` placed at `frame` (as for ParseInto) through `mapping`.
void RenderImage(const std::shared_ptr<IFrameObject> &root, QPainter &painter, const TJvqMapping &mapping,
                 const Frame &frame, const RenderOptions &options, std::int32_t flags,
                 IRenderIcmCallback *icm = nullptr);

/// A new ARGB image the size of the mapping's rectangle, transparent where nothing is drawn.
QImage RenderToImage(const std::shared_ptr<IFrameObject> &root, const TJvqMapping &mapping, const Frame &frame,
                     const RenderOptions &options, std::int32_t flags, IRenderIcmCallback *icm = nullptr);

} // namespace jvqImage
