#pragma once
// Masks: a grey picture stretched over an object's frame that decides where the object's
// drawing shows. Black shows the drawing, white shows what lies behind it (a picture's
// background, or whatever was drawn before), grey blends the two:
//     result = (255 - m) x drawn / 255 + m x behind / 255, per channel.
// That is the form a mask file has, the form PrepareMask keeps, and the luminosity that a
// PDF soft mask takes with its grey values inverted. Pictures, groups, holders and vector
// items carry a mask; a group's mask applies to everything in it.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/PageObject.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>

class QPainter;

namespace jvqImage {

inline constexpr IID IID_IMaskHolder{0x305D0C66, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

class IMaskHolder : public virtual IUnknown
{
public:
    /// Null when the object has none.
    virtual std::shared_ptr<IBitmap> GetMask() const = 0;
    /// Null removes it.
    virtual void SetMask(const std::shared_ptr<IBitmap> &mask) = 0;
};

/// An object with a mask of its own; a duplicate gets a copy of the mask.
class MaskedObject : public FrameObjectBase, public IMaskHolder
{
public:
    std::shared_ptr<IBitmap> GetMask() const override { return m_mask; }
    void SetMask(const std::shared_ptr<IBitmap> &mask) override;

protected:
    MaskedObject() = default;
    MaskedObject(const MaskedObject &other);

private:
    std::shared_ptr<IBitmap> m_mask;
};

/// The mask of an object, null when it is no mask holder or has none.
std::shared_ptr<IBitmap> MaskOf(const std::shared_ptr<IUnknown> &object);

/// The alpha that shows a drawing through a mask: 255 minus the mask's grey, the mask's
/// size. Null for no mask.
QImage MaskVisibility(const std::shared_ptr<IBitmap> &mask);

/// Draws what `paint` draws, with `mask` stretched over `frame` (in the painter's current
/// coordinates) deciding what shows. Without a mask `paint` draws straight onto `painter`.
/// With one it draws into a layer at device resolution covering the frame, so the blend is
/// the same on a screen, a page image and a printer.
void DrawMasked(QPainter &painter, const QRectF &frame, const std::shared_ptr<IBitmap> &mask,
                const std::function<void(QPainter &)> &paint);

} // namespace jvqImage
