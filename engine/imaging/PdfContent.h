#pragma once
// PDF content of page objects. A leaf of a page is written into a PDF in one of two forms:
// as path operators that the object writes for itself (texts as glyph outlines, barcodes,
// plain fills, vector pictures), which need no resources in the page; or, for objects whose
// look a path cannot give (effects, fountain fills), as a bitmap item: the object rendered
// alone at the PDF's resolution, its alpha kept as the bitmap's mask.
//
// Content coordinates: the object's frame is the rectangle 0, 0, w, h in pixels at `dpi`
// (y down); the operators are in points with the origin at the frame's bottom-left corner
// and y up, as the page composer places them after its own "cm".

#include "common/geometry/JvqFrame.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/PageObject.h"

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

namespace jvqImage {

inline constexpr IID IID_IPdfContent{0x5E0C3A10, 0x7B42, 0x4C19, {0x8E, 0x2D, 0x61, 0x0F, 0x4A, 0x93, 0x27, 0x01}};

/// How an object goes into a PDF.
enum PdfForm : std::int32_t {
    PDF_FORM_NONE = 0,    // draws nothing
    PDF_FORM_CONTENT = 1, // GetPdfContent
    PDF_FORM_BITMAP = 2,  // GetPdfBitmap
};

PdfForm GetPdfForm(const std::shared_ptr<IFrameObject> &object);

/// The operators of an object offering PDF_FORM_CONTENT, for its frame `rect` (pixels at
/// `dpi`); `flags` 0. Raises ComError E_NOINTERFACE for any other object, E_INVALIDARG for an
/// empty rectangle or a resolution outside 1 to 4800.
QString GetPdfContent(const std::shared_ptr<IFrameObject> &object, const RECT &rect, int dpi, int flags);

/// The object rendered alone, effects included, into a bitmap the size of `rect`; pixels
/// it leaves uncovered are transparent and its alpha is the bitmap's mask.
std::shared_ptr<IBitmap> GetPdfBitmap(const std::shared_ptr<IFrameObject> &object, const RECT &rect, int dpi);

class PdfPathEngine;

/// A paint device that turns what a QPainter draws into PDF path operators: fills in their
/// colour, pens as filled outlines, text as glyph outlines, clips as clipping paths. Images
/// and pixmaps are not drawn (they would need resources); brushes other than plain colours
/// fill in their first colour; transparency is not kept (a fully transparent colour draws
/// nothing).
class PdfPathDevice : public QPaintDevice
{
public:
    PdfPathDevice(const QSize &pixels, double dpi);
    ~PdfPathDevice() override;

    QPaintEngine *paintEngine() const override;
    /// The operators written so far.
    QByteArray Content() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_pixels;
    double m_dpi;
    std::unique_ptr<PdfPathEngine> m_engine;
};

} // namespace jvqImage
