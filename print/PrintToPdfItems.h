#pragma once
// What the PDF composer asks of an object of a page's layer tree. An object answers each
// question it can: a bitmap item gives the pixels (and backdrop) to place, a crop item
// where they land, a content item writes PDF operators of its own. Masks are the engine's
// mask holders. Objects may answer through these interfaces themselves; the engine's own
// objects are answered by adapters (pictures, path content, objects rendered alone).

#include "common/geometry/JvqFrame.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/MaskHolder.h"
#include "engine/imaging/PageObject.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

#include <QString>

#include <memory>

namespace pdf_items {

class IBitmapItem : public virtual IUnknown
{
public:
    /// The pixels of the item for a target of `target` pixels at `dpi`; null when the item
    /// holds none (a picture whose pixels went to a file).
    virtual std::shared_ptr<jvqImage::IBitmap> GetBitmap(const jvqImage::RECT &target, int dpi) = 0;
    /// The backdrop drawn over the whole frame under the picture; null for none.
    virtual std::shared_ptr<jvqImage::IBitmap> GetBackground() { return nullptr; }
};

class ICropItem : public virtual IUnknown
{
public:
    /// S_OK when the four rectangles (image, shown, mask, visible) were filled.
    virtual HRESULT GetCropRects(const jvqImage::RECT &target, int dpi, int imageWidth, int imageHeight,
                                 jvqImage::RECT rects[4]) = 0;
};

class IContentItem : public virtual IUnknown
{
public:
    /// The item's operators for its frame `rect` at `dpi`; raises ComError on failure.
    virtual QString GetPdfContent(const jvqImage::RECT &rect, int dpi, int flags) = 0;
};

/// The answers of one object; each null when the object cannot give it.
struct CAPABILITIES
{
    std::shared_ptr<IBitmapItem> bitmap;
    std::shared_ptr<ICropItem> crop;
    std::shared_ptr<IContentItem> content;
    std::shared_ptr<jvqImage::IMaskHolder> maskHolder;
};

CAPABILITIES Query(const std::shared_ptr<jvqImage::IFrameObject> &object);

} // namespace pdf_items
