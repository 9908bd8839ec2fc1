#pragma once
// What the common library and the job document call on the imaging engine's objects.
//
// The settings target (jvqImage::ISettings, {916CFD00-2A0A-11D3-BD11-00608C84C060}) and
// the bitmap notifications (jvqImage::IBitmapEvents) are declared by the engine next to
// its bitmap; this header adds the parse-item interfaces through which hosted controls
// walk a composed page, and ApplyVariantSettings, which hands a stored settings block to
// any object that accepts one. Objects are held by std::shared_ptr and asked for an
// interface with QueryInterface (a dynamic cast): a null answer is the ordinary "no".

#include "platform/com/ComError.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "engine/imaging/Bitmap.h"

#include <cstdint>
#include <memory>

namespace jvqImage {

inline constexpr IID IID_IImageParseItem{0x305D0C9B, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IImageParseItems{0x305D0C97, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

/// One element of a composed page's parse tree.
class IImageParseItem : public virtual IUnknown
{
public:
    /// The enclosing item; null (and S_OK) at the top of the tree.
    virtual HRESULT GetParent(std::shared_ptr<IImageParseItem> *parent) = 0;
    /// The engine object the item stands for (a layer, a frame, a bitmap).
    virtual HRESULT GetItemObject(std::shared_ptr<IUnknown> *object) = 0;
};

/// The items found under a point or in a page.
class IImageParseItems : public virtual IUnknown
{
public:
    virtual HRESULT GetCount(std::int32_t *count) = 0;
    /// The item at an index (a VT_I4 or anything that converts to one, from 0).
    virtual HRESULT Item(const Variant &index, std::shared_ptr<IImageParseItem> *item) = 0;
};

} // namespace jvqImage

/// Hands a stored settings block (a look-up table and the like) to an imaging object.
/// An empty value is nothing to apply: true at once, the object is not asked. Otherwise
/// true when the object took the value, false when it is not a settings target (or is
/// null); a failing HRESULT from the object is raised as ComError.
inline bool ApplyVariantSettings(const Variant &value, const std::shared_ptr<IUnknown> &object)
{
    if (VariantIsEmpty(value))
        return true;
    const auto target = QueryInterface<jvqImage::ISettings>(object);
    if (!target)
        return false;
    const HRESULT hr = target->ApplySettings(value);
    if (FAILED(hr))
        ThrowComError(hr, QString(), QString(), jvqImage::IID_ISettings);
    return true;
}
