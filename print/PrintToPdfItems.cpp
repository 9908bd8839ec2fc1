/*
 * Decides how an object of the page's layer tree can be put into the PDF. Query asks the object
 * for its own interfaces first and, when it offers neither pixels nor operators, wraps it in an
 * adapter picked by its type or by the engine's GetPdfForm. Each adapter shares ownership of its
 * object and calls the engine only when it is asked, so building one renders nothing.
 */
#include "print/PrintToPdfItems.h"

#include "engine/imaging/CropRects.h"
#include "engine/imaging/PdfContent.h"
#include "engine/imaging/PictureItem.h"

namespace pdf_items {

namespace {

// A picture: its pixels (null while they went to a file), its backdrop and its crop.
class PictureAnswers : public IBitmapItem, public ICropItem
{
public:
    explicit PictureAnswers(std::shared_ptr<jvqImage::PictureItem> picture) : m_picture(std::move(picture)) {}
    std::shared_ptr<jvqImage::IBitmap> GetBitmap(const jvqImage::RECT &, int) override
    {
        // The requested size and resolution are ignored: the bitmap comes back as the picture
        // holds it, at its own pixel size.
        return m_picture->GetBitmap();
    }
    std::shared_ptr<jvqImage::IBitmap> GetBackground() override { return m_picture->GetBackground(); }
    HRESULT GetCropRects(const jvqImage::RECT &target, int dpi, int imageWidth, int imageHeight,
                         jvqImage::RECT rects[4]) override
    {
        return jvqImage::GetCropRects(*m_picture, target, dpi, imageWidth, imageHeight, rects);
    }

private:
    std::shared_ptr<jvqImage::PictureItem> m_picture;
};

// An object whose look a path cannot give: rendered alone for its frame.
class RenderedAnswers : public IBitmapItem
{
public:
    explicit RenderedAnswers(std::shared_ptr<jvqImage::IFrameObject> object) : m_object(std::move(object)) {}
    std::shared_ptr<jvqImage::IBitmap> GetBitmap(const jvqImage::RECT &target, int dpi) override
    {
        return jvqImage::GetPdfBitmap(m_object, target, dpi);
    }

private:
    std::shared_ptr<jvqImage::IFrameObject> m_object;
};

class PathAnswers : public IContentItem
{
public:
    explicit PathAnswers(std::shared_ptr<jvqImage::IFrameObject> object) : m_object(std::move(object)) {}
    QString GetPdfContent(const jvqImage::RECT &rect, int dpi, int flags) override
    {
        return jvqImage::GetPdfContent(m_object, rect, dpi, flags);
    }

private:
    std::shared_ptr<jvqImage::IFrameObject> m_object;
};

} // namespace

CAPABILITIES Query(const std::shared_ptr<jvqImage::IFrameObject> &object)
{
    CAPABILITIES caps;
    if (!object)
        return caps;
    caps.maskHolder = QueryInterface<jvqImage::IMaskHolder>(object);
    caps.bitmap = QueryInterface<IBitmapItem>(object);
    caps.crop = QueryInterface<ICropItem>(object);
    caps.content = QueryInterface<IContentItem>(object);
    // A mask holder or crop answer alone does not end the search: the object still lacks something
    // to draw, so it goes on to the adapters with maskHolder kept.
    if (caps.bitmap || caps.content)
        return caps;
    if (const auto picture = std::dynamic_pointer_cast<jvqImage::PictureItem>(object)) {
        // One adapter serves both questions, so pixels and crop come from the same picture; a crop
        // answer of the object's own is replaced.
        auto answers = std::make_shared<PictureAnswers>(picture);
        caps.bitmap = answers;
        caps.crop = answers;
        return caps;
    }
    switch (jvqImage::GetPdfForm(object)) {
    case jvqImage::PDF_FORM_CONTENT:
        caps.content = std::make_shared<PathAnswers>(object);
        break;
    case jvqImage::PDF_FORM_BITMAP:
        caps.bitmap = std::make_shared<RenderedAnswers>(object);
        break;
    // Any other form leaves bitmap and content null, though maskHolder and crop may still be set.
    default:
        break;
    }
    return caps;
}

} // namespace pdf_items
