#pragma once
// Visual effects of an object (drop shadow, glows, outline, bevel): every object keeps an
// ordered collection of effect components, duplicated and persisted with it. The renderer
// draws an object that has effects into a layer of its own and lets each effect paint from
// that layer's shape, under the object or over it. The effect components themselves live in
// engine/components.

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <memory>

class QPainter;

namespace jvqImage {

inline constexpr IID IID_IDesignEffect{0x3B7D1A40, 0x5C21, 0x4E0B, {0x9A, 0x61, 0x0E, 0x52, 0x7F, 0x11, 0x20, 0x01}};
inline constexpr IID IID_IEffects{0x3B7D1A41, 0x5C21, 0x4E0B, {0x9A, 0x61, 0x0E, 0x52, 0x7F, 0x11, 0x20, 0x01}};

/// How lengths of an effect become device pixels for one drawing.
struct EffectScale
{
    double pixelsPerInch = 96; // of the device the render draws on
    double extent = 1;         // the larger side of the object's device frame, for relative lengths
};

/// The common interface of every effect component.
class IDesignEffect : public virtual IUnknown
{
public:
    virtual std::shared_ptr<IDesignEffect> CloneEffect() const = 0;
    /// One line naming the effect and every setting, for DescribeObject.
    virtual QString DescribeEffect() const = 0;
    /// How far the effect reaches beyond the object's own pixels, in device pixels.
    virtual double Reach(const EffectScale &scale) const = 0;
    /// Paints the effect of `shape` (premultiplied ARGB32 of the object alone, its top-left at
    /// `origin` in the painter's coordinates). Called twice per drawing: before the object is
    /// composed (`over` false) and after it (`over` true); an effect paints in one of them.
    virtual void RenderEffect(QPainter &painter, const QImage &shape, const QPoint &origin, const EffectScale &scale,
                              bool over) const = 0;
};

/// The effects collection of an object, in drawing order.
class IEffects : public virtual IUnknown
{
public:
    virtual int GetEffectCount() const = 0;
    /// Raises ComError E_INVALIDARG for an index out of range.
    virtual std::shared_ptr<IDesignEffect> GetEffect(int index) const = 0;
    virtual void ClearEffects() = 0;
    /// Raises ComError E_POINTER for a null effect.
    virtual void AddEffect(const std::shared_ptr<IDesignEffect> &effect) = 0;
};

} // namespace jvqImage
