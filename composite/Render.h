#pragma once
// Turning a job image into page objects and page objects into pictures: a picture object
// made from a bitmap with its crop, aspect, mask and background; a page object rendered
// into a new 24-bit sRGB bitmap; and a bitmap cut and scaled by its crop record. Used by the
// image exports, the page builders and the print-job file target. UI thread only.
//
// The page renderer: every picture of a page that leaves the page object goes through
// RenderPagePreview (screens), RenderPageToDC (a whole page on a printer or bitmap) and
// RenderPageToDCInFrame (one cut piece). They work out where the page lies on the output in
// physical units, build the draw request and let the page draw itself (CPage::Draw). The
// page is never scaled on paper; a page larger than the paper overhangs it.

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/PageObject.h"

class QPainter;

#include <QSize>
#include <QSizeF>

#include <memory>

struct CROPSCALE;
class CPage;

/// Where a page (or a cut piece) lies on the paper: 2 top-left, 3 bottom-left, 4 top-right,
/// 5 bottom-right, 6 left, 7 right, 8 top, 9 bottom; every other value centres it.
enum PageAlign : int {
    ALIGN_PAGE_CENTRE = 0,
    ALIGN_PAGE_TOP_LEFT = 2,
    ALIGN_PAGE_BOTTOM_LEFT = 3,
    ALIGN_PAGE_TOP_RIGHT = 4,
    ALIGN_PAGE_BOTTOM_RIGHT = 5,
    ALIGN_PAGE_LEFT = 6,
    ALIGN_PAGE_RIGHT = 7,
    ALIGN_PAGE_TOP = 8,
    ALIGN_PAGE_BOTTOM = 9,
};

/// The preview's margin and fold caps, from the dialog base units of the application's
/// font, measured once.
int PreviewMarginCap();
int PreviewFoldCap();

/// Draws the page as a sheet of paper into `area` of a screen painter: a margin, the sheet
/// white (subject 0), the page at screen quality scaled to fit, a grey outline (0x808080)
/// and, with `foldCorner`, a folded top-right corner (0xFAFAFA) through which the
/// background shows. `visible` is the part of the page shown; the relative size 1 x 1 is
/// the whole page. A page of zero width or height draws nothing. `pageRect`, when given,
/// receives the page's rectangle on the device.
void RenderPagePreview(QPainter *dc, const jvqImage::RECT &area, CPage *page, const jvqImage::TJvqSize &visible,
                       int drawFlags, bool foldCorner, int subject, jvqImage::RECT *pageRect);

/// Draws a whole page at its own size, print quality, on a printer or bitmap painter whose
/// drawable area `device` shows `paper` (any physical units), placed by `align`.
void RenderPageToDC(QPainter *dc, const jvqImage::RECT &device, CPage *page, const jvqImage::TJvqSize &paper,
                    bool mirror, int align);

/// Draws the part of the page inside `placement` (page coordinates, origin at the page's
/// top-left corner: a cut piece) at its own size, placed on the paper by `align`; nothing
/// of the page outside the piece is drawn. A rotated paper or device frame raises
/// jvqImage::IllegalMappingParameter.
void RenderPageToDCInFrame(QPainter *dc, const jvqImage::RECT &device, CPage *page, const jvqImage::TJvqSize &paper,
                           const jvqImage::Frame &placement, bool mirror, int align);

/// A new picture object showing `bitmap` moved and scaled by the crop record, trimmed to
/// the record's aspect when its trim flag is set (the aspect turned to lie like the
/// bitmap), with the mask over it and the background under it when given. Its size is the
/// shown part of the bitmap in pixels (device units). Invalid crop values raise ComError.
std::shared_ptr<jvqImage::IFrameObject> CreateImageFrame(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                         const std::shared_ptr<jvqImage::IBitmap> &mask,
                                                         const std::shared_ptr<jvqImage::IBitmap> &background,
                                                         const CROPSCALE &crop);

/// The object as a new 24-bit bitmap converted to sRGB: the largest size of the object's
/// aspect (the whole-number parts of its size) inside maxWidth x maxHeight (the whole of it
/// when either part is 0), white where the object draws nothing. Null when the bitmap
/// cannot be made; a failure while drawing is shown in the error box and the bitmap is
/// still returned.
std::shared_ptr<jvqImage::IBitmap> RenderPageToImage(const std::shared_ptr<jvqImage::IFrameObject> &object,
                                                     int maxWidth, int maxHeight);

/// The window of a width x height picture that the crop record shows, in its pixels (it may
/// reach beyond the picture); empty when the record shows nothing or the picture is empty.
QRect CropScaleWindow(int width, int height, const CROPSCALE &crop);

/// What a width x height JPEG may be divided by as it is decoded (1, 2, 4 or 8) for a picture
/// shown through the crop record in a holder `cell` device pixels large: the largest that
/// leaves the window the record shows at least as many pixels across and down as the cell
/// has, in either orientation of the picture (it may be turned upright after the decode), and
/// that divides both sides exactly, so that the picture keeps its proportions to the pixel.
/// However its holder fits it (inside, filling or stretched), the picture then gets no fewer
/// pixels than it is drawn with. 1 for an empty cell, picture or window. (DecodeReduction with
/// DecodeFit::WholeWindowExactly, common/DecodeReduction.h.)
int PrintDecodeReduction(QSize picture, const CROPSCALE &crop, QSizeF cell);

/// The bitmap cut and scaled as the crop record says: the same bitmap for the identity
/// record, else a new one holding the window of the source that the record shows (parts
/// beyond the source white), trimmed to the record's aspect when asked. The source is left
/// as it was. Null for an empty bitmap, an empty window or any failure.
std::shared_ptr<jvqImage::IBitmap> ApplyCropScale(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                  const CROPSCALE &crop);
