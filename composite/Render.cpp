/*
 * Turns crop records, page sizes and paper sizes into pixel rectangles, and draws or cuts pictures
 * by them. CropScaleWindow holds the crop arithmetic that ApplyCropScale and PrintDecodeReduction
 * share, while CreateImageFrame hands the same record to a picture object that lays itself out.
 * The page functions build a PAGE_DRAW with a mapping from page units to device pixels and pass it
 * to CPage::Draw; the two for paper place things in inches, the preview fits to pixels. The bitmap
 * functions answer most failures with null, but a rotated paper raises an exception.
 */
#include "composite/Render.h"

#include "color/IcmRender.h"
#include "composite/Page.h"
#include "composite/PageFrames.h"
#include "common/DecodeReduction.h"
#include "common/MyException.h"
#include "common/Utilities.h"
#include "images/ImagesList.h"
#include "engine/imaging/PictureItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include "platform/ui/DialogUnits.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace jvqImage;

namespace {

// The comparison is exact: a scale of 1.0001 takes the full path. A set trim flag also rules out
// identity, even if the picture already has the wanted aspect.
bool IsIdentity(const CROPSCALE &crop)
{
    return crop.x == 0 && crop.y == 0 && crop.scale == 1.0 && !crop.trimToAspect;
}

// The record's aspect turned to lie like a w x h picture: the larger number across a
// landscape picture, down any other.
std::pair<int, int> OrientedAspect(const CROPSCALE &crop, int w, int h)
{
    // The order of the record's two numbers does not matter. An aspect of 4 and 6 gives 6 across
    // and 4 down for a 3000 x 2000 picture, and 4 across and 6 down for a 2000 x 3000 or a square
    // one.
    const int large = std::max(crop.aspectWidth, crop.aspectHeight);
    const int small = std::min(crop.aspectWidth, crop.aspectHeight);
    return h < w ? std::pair{large, small} : std::pair{small, large};
}

} // namespace

std::shared_ptr<IFrameObject> CreateImageFrame(const std::shared_ptr<IBitmap> &bitmap,
                                               const std::shared_ptr<IBitmap> &mask,
                                               const std::shared_ptr<IBitmap> &background, const CROPSCALE &crop)
{
    auto picture = CreatePicture(bitmap);
    picture->SetCrop(CropSettings{crop.x, crop.y, crop.scale});
    // A record without a usable aspect shows the picture untrimmed rather than failing.
    if (crop.trimToAspect && bitmap && crop.aspectWidth > 0 && crop.aspectHeight > 0) {
        // The orientation is taken from the whole bitmap, not from the part left by the crop;
        // CropScaleWindow does the same, so both trim alike.
        const auto [across, down] = OrientedAspect(crop, bitmap->GetWidth(), bitmap->GetHeight());
        picture->SetAspect(across, down, true);
    }
    if (mask)
        picture->SetMask(mask);
    if (background)
        picture->SetBackground(background);
    // Layout must run after the crop and the aspect are set, because `shown` depends on both.
    // Without a bitmap, or when Layout gives nothing, no size is set here.
    QRectF dest, shown;
    if (bitmap && picture->Layout(QRectF(0, 0, bitmap->GetWidth(), bitmap->GetHeight()), &dest, &shown))
        picture->SetSize(TJvqSize(UNITS_DEVICE, shown.width(), shown.height()));
    return picture;
}

std::shared_ptr<IBitmap> RenderPageToImage(const std::shared_ptr<IFrameObject> &object, int maxWidth, int maxHeight)
{
    if (!object)
        return nullptr;
    const TJvqSize size = object->GetSize();
    // The bitmap's shape comes from truncated sizes: an object of 8.5 x 11 inside 850 x 1100 is
    // fitted as 8 x 11, giving 800 x 1100. The exact size is fitted again below, which may leave
    // white strips.
    const QRect limit = FitAspectInside(QRect(0, 0, maxWidth, maxHeight), int(size.width), int(size.height));
    std::shared_ptr<IBitmap> bitmap = CreateBitmap();
    QPainter *painter = nullptr;
    try {
        bitmap->Create(limit.width(), limit.height(), 24, 0);
        painter = bitmap->GetDC();
    } catch (const std::exception &) {
        // A size the engine cannot make: no picture, as when the bitmap cannot be created.
        return nullptr;
    }
    if (!painter)
        return nullptr;

    // Drawing runs inside ReportExceptions so that an error in it does not skip ReleaseDC below;
    // the caller then gets the white or partly drawn bitmap.
    ReportExceptions([&] {
        const int bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
        painter->fillRect(QRect(0, 0, bw, bh), Qt::white);
        // Written as a negation so that a NaN size is caught too. The bitmap is already white by
        // now.
        if (!(size.width > 0 && size.height > 0))
            return; // nothing of the object can be placed
        const Frame f(size.units, size.width / 2, size.height / 2, size.width, size.height, 0);
        // The exact fit, centred. For 8.5 x 11 on 800 x 1100, k is about 94.1, so the object
        // covers 800 x 1035 pixels and starts 33 pixels down.
        const double k = std::min(bw / size.width, bh / size.height);
        const int tw = int(std::lround(size.width * k)), th = int(std::lround(size.height * k));
        const int left = int(std::lround((bw - tw) / 2.0)), top = int(std::lround((bh - th) / 2.0));
        const RECT target{left, top, left + tw, top + th};
        if (tw <= 0 || th <= 0)
            return;
        TJvqMapping mapping(RECT{0, 0, bw, bh});
        mapping.SetFrameToRect(f, target);
        RenderOptions options;
        options.kind = 1;
        // Limits the drawing to the object's own rectangle, so the strips beside it stay white.
        options.region = QRegion(left, top, tw, th);
        IcmTarget icmTarget(painter);
        IcmsRGB srgb(icmTarget);
        const HRESULT hr = srgb.RenderImage(kIcmTransformProperty, object, mapping, f, options, 0);
        // RenderImage reports failure by its return value; throwing hands it to ReportExceptions
        // like other errors.
        if (FAILED(hr))
            throw ComError(hr, QStringLiteral("Render"), QStringLiteral("The page could not be drawn"));
    });
    bitmap->ReleaseDC(painter);
    return bitmap;
}

// Places the picture on an output of its own size, then maps that output back to source pixels.
// For 1000 x 800 with x 0.25, y 0 and scale 2, the picture lies from -250 to 1750 across and -400
// to 1200 down, so the window is 125 to 625 by 200 to 600. Moving the picture right moves the
// window left.
QRect CropScaleWindow(int width, int height, const CROPSCALE &crop)
{
    const qint64 w = width, h = height;
    if (w <= 0 || h <= 0)
        return QRect();
    if (IsIdentity(crop))
        return QRect(0, 0, width, height);
    // The source's rectangle on the output: moved by the crop and grown about its
    // centre by the scale (a scale above 1 enlarges it).
    const double dx = (1 - crop.scale) * double(-w) / 2, dy = (1 - crop.scale) * double(-h) / 2;
    // These tests come before the casts because converting NaN or a huge double to an integer is
    // undefined. The limits also keep the 64-bit products below from overflowing.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(crop.x) || !std::isfinite(crop.y)
        || std::abs(dx) > 1e9 || std::abs(dy) > 1e9 || std::abs(w * crop.x) > 1e9 || std::abs(h * crop.y) > 1e9)
        return QRect();
    // The casts drop fractions towards zero. Both edges use the same whole growth, so the picture
    // stays centred on its moved position.
    const qint64 moveX = qint64(w * crop.x), moveY = qint64(h * crop.y);
    const qint64 growX = qint64(dx), growY = qint64(dy);
    const qint64 l = moveX - growX, t = moveY - growY, r = w + moveX + growX, b = h + moveY + growY;
    const qint64 rw = r - l, rh = b - t;
    // A scale of 0 on a width of 1000 gives left and right edges of 500: nothing is shown, and the
    // divisions below would be by zero.
    if (rw <= 0 || rh <= 0)
        return QRect();
    // The output window (0, 0, w, h) in source pixels.
    const qint64 wl = -l * w / rw, wt = -t * h / rh, wr = (w - l) * w / rw, wb = (h - t) * h / rh;
    // A tiny scale makes a huge window. Half of INT_MAX for each edge keeps the window's width and
    // height within int as well.
    if (std::max({std::abs(wl), std::abs(wt), std::abs(wr), std::abs(wb)}) > INT_MAX / 2)
        return QRect();
    // QRect's corner points are inclusive, hence the 1 taken off: edges 125 and 625 give columns
    // 125 to 624, a width of 500.
    QRect window(QPoint(int(wl), int(wt)), QPoint(int(wr) - 1, int(wb) - 1));
    // The trim works on the window already moved and scaled. A 6 to 4 aspect in a 500 x 400 window
    // leaves about 500 x 333.
    if (crop.trimToAspect) {
        const auto [across, down] = OrientedAspect(crop, width, height);
        window = FitAspectInside(window, across, down);
    }
    return window;
}

int PrintDecodeReduction(QSize picture, const CROPSCALE &crop, QSizeF cell)
{
    // The window is passed as a function of the picture size, so DecodeReduction can ask what the
    // record shows at a size of its choosing.
    return DecodeReduction(
        picture, [&crop](QSize size) { return CropScaleWindow(size.width(), size.height(), crop); }, cell,
        DecodeFit::WholeWindowExactly);
}

std::shared_ptr<IBitmap> ApplyCropScale(const std::shared_ptr<IBitmap> &bitmap, const CROPSCALE &crop)
{
    // The identity record hands back the caller's own bitmap, not a copy, so drawing on the result
    // would change the source.
    if (IsIdentity(crop))
        return bitmap;
    if (!bitmap)
        return nullptr;
    try {
        const QRect window = CropScaleWindow(bitmap->GetWidth(), bitmap->GetHeight(), crop);
        if (window.isEmpty())
            return nullptr;
        auto out = CreateBitmap();
        // The cut is made on a copy, because CropWindow edits the bitmap it is called on.
        out->LoadFrom(bitmap);
        const auto edit = QueryInterface<IImageEdit>(out);
        if (!edit)
            return nullptr;
        edit->CropWindow(window, RGB(255, 255, 255));
        return out;
    } catch (...) {
        // Exceptions from the imaging engine end here, so callers need only test for null.
        return nullptr;
    }
}

namespace {

// The base units' average character width of the application's font: what the preview's
// caps and fold threshold are measured in.
int DialogCharWidth()
{
    // The first call needs a running QGuiApplication. A font changed later does not alter the
    // value, so the caps stay the same for the whole run.
    static const int width = ui::MeasureDialogBaseUnits(QGuiApplication::font()).cx;
    return width;
}

TJvqSize InInches(TJvqSize size)
{
    size.ConvertTo(UNITS_INCH);
    return size;
}

// The centre of a w x h piece on the paper, placed by the align value.
std::pair<double, double> AlignedCentre(const TJvqSize &paper, double w, double h, int align)
{
    // Half the free space each way, which is how far the centre moves to bring an edge onto the
    // paper's edge. A 4 x 6 piece on 8.5 x 11 paper has 2.25 and 2.5, so top-left puts its centre
    // at 2, 3. For a piece wider than the paper the value is negative, and the chosen edge still
    // meets the paper's edge while the other overhangs.
    const double dx = (paper.width - w) / 2, dy = (paper.height - h) / 2;
    double cx = paper.width / 2, cy = paper.height / 2;
    switch (align) {
    case ALIGN_PAGE_TOP_LEFT: cx -= dx; cy -= dy; break;
    case ALIGN_PAGE_BOTTOM_LEFT: cx -= dx; cy += dy; break;
    case ALIGN_PAGE_TOP_RIGHT: cx += dx; cy -= dy; break;
    case ALIGN_PAGE_BOTTOM_RIGHT: cx += dx; cy += dy; break;
    case ALIGN_PAGE_LEFT: cx -= dx; break;
    case ALIGN_PAGE_RIGHT: cx += dx; break;
    case ALIGN_PAGE_TOP: cy -= dy; break;
    case ALIGN_PAGE_BOTTOM: cy += dy; break;
    default: break; // 0, 1 and everything else: centred
    }
    return {cx, cy};
}

Frame PaperFrame(const TJvqSize &paper)
{
    // The frame below is built with rotation 0, so a rotated paper is refused rather than silently
    // turned upright. The size must already be in inches.
    if (paper.rotation != 0)
        throw IllegalMappingParameter();
    return Frame(UNITS_INCH, paper.width / 2, paper.height / 2, paper.width, paper.height, 0);
}

Frame DeviceFrame(const RECT &device)
{
    // Dividing by 2.0 keeps half pixels: edges 0 and 101 have their centre at 50.5.
    return Frame(UNITS_DEVICE, (device.left + device.right) / 2.0, (device.top + device.bottom) / 2.0,
                 device.right - device.left, device.bottom - device.top, 0);
}

// The pixels of a square of the painter's device, when the device is an image that can be
// read back (screens draw previews into off-screen images).
QImage GrabSquare(QPainter *dc, const QRect &square)
{
    if (square.isEmpty())
        return QImage();
    // The square is in the painter's coordinates, while copying from the device needs device
    // pixels, so the painter's transform is applied first.
    const QRect onDevice = dc->transform().mapRect(square);
    if (auto *image = dynamic_cast<QImage *>(dc->device()))
        return image->copy(onDevice);
    if (auto *pixmap = dynamic_cast<QPixmap *>(dc->device()))
        return pixmap->toImage().copy(onDevice); // a deep copy: the painter is still writing
    return QImage(); // a device that cannot be read back: the corner keeps the sheet's outline
}

} // namespace

// A horizontal dialog unit is a quarter of the average character width, so this is two units: a
// width of 8 gives 4 pixels.
int PreviewMarginCap() { return int(DialogCharWidth() * 2 * 0.25); }
// Seven dialog units: a character width of 8 gives 14 pixels.
int PreviewFoldCap() { return int(DialogCharWidth() * 7 * 0.25); }

void RenderPageToDC(QPainter *dc, const RECT &device, CPage *page, const TJvqSize &paper, bool mirror, int align)
{
    if (!page)
        return;
    // Paper and page are brought to inches before they are compared, so they may come in different
    // units.
    const TJvqSize paperIn = InInches(paper);
    const Frame paperFrame = PaperFrame(paperIn);
    const TJvqSize pageSize = InInches(page->GetPageSize());
    const auto [cx, cy] = AlignedCentre(paperIn, pageSize.width, pageSize.height, align);
    const Frame pageFrame(UNITS_INCH, cx, cy, pageSize.width, pageSize.height, 0);

    PAGE_DRAW request;
    request.dc = dc;
    request.quality = CPage::QualityPrint;
    request.mapping = InitDeviceMapping(device, device);
    // The whole paper fills the device, which fixes the pixels per inch: on paper 8 inches wide
    // shown over 2400 pixels, a 4 inch page takes 1200, whatever the alignment.
    request.mapping.mapping.SetFrameToFrame(paperFrame, DeviceFrame(device));
    request.frame = pageFrame;
    request.options = PAGE_DRAW_OPTIONS{1, pageFrame};
    request.flags = mirror ? (PAGE_DRAW_PRINT | PAGE_DRAW_MIRROR) : PAGE_DRAW_PRINT;
    request.subject = 0;
    page->Draw(request);
}

void RenderPageToDCInFrame(QPainter *dc, const RECT &device, CPage *page, const TJvqSize &paper,
                           const Frame &placement, bool mirror, int align)
{
    if (!page)
        return;
    const TJvqSize paperIn = InInches(paper);
    // This first mapping serves only to find where the piece falls on the device; the page is
    // drawn through the second one below.
    DEVICE_MAPPING onPaper = InitDeviceMapping(device, device);
    onPaper.mapping.SetFrameToFrame(PaperFrame(paperIn), DeviceFrame(device));

    const Frame placementIn = Frame::ToUnits(placement, UNITS_INCH);
    // The alignment uses the piece's size, not the page's, so a piece cut from the far end of a
    // long page is placed like one from its start.
    const auto [cx, cy] = AlignedCentre(paperIn, placementIn.width, placementIn.height, align);
    const Frame pieceOnPaper(UNITS_INCH, cx, cy, placementIn.width, placementIn.height, 0);
    const Frame pieceOnDevice = onPaper.mapping.FrameToDevice(pieceOnPaper);

    const TJvqSize pageSize = page->GetPageSize();
    PAGE_DRAW request;
    request.dc = dc;
    request.quality = CPage::QualityPrint;
    request.mapping = InitDeviceMapping(device, device);
    // Ties the piece's place on the page to its place on the device. A 4 inch piece starting 8
    // inches into the page, centred on 8.5 inch paper, puts the page's 8 inch mark at 2.25 inches.
    request.mapping.mapping.SetFrameToFrame(placement, pieceOnDevice);
    // The whole page with its top-left corner at the origin, the coordinates `placement` is given
    // in. The option frame below names the piece.
    request.frame = Frame::ToUnits(Frame(pageSize.units, pageSize.width / 2, pageSize.height / 2, pageSize.width,
                                         pageSize.height, 0),
                                   UNITS_INCH);
    request.options = PAGE_DRAW_OPTIONS{1, placement};
    request.flags = mirror ? (PAGE_DRAW_PRINT | PAGE_DRAW_MIRROR) : PAGE_DRAW_PRINT;
    request.subject = 0;
    page->Draw(request);
}

void RenderPagePreview(QPainter *dc, const RECT &area, CPage *page, const TJvqSize &visibleIn, int drawFlags,
                       bool foldCorner, int subject, RECT *pageRect)
{
    if (!dc || !page)
        return;
    const int W = area.right - area.left, H = area.bottom - area.top;
    // The fold needs an area larger than ten dialog units both ways: with a character width of 8,
    // a side of 20 pixels or less gets none.
    const int t = int(DialogCharWidth() * 10 * 0.25);
    double foldSize = 0;
    if (W > t && H > t)
        foldSize = std::min(0.1 * W, 0.1 * H);
    // A tenth of the shorter side, up to the cap. With a character width of 8, a 200 x 300 area
    // gets a fold of 14 instead of 20, and the margin is the least of 8, 12 and 4.
    const int fold = int(std::min(foldSize, double(PreviewFoldCap())));
    const int m = int(std::min({0.04 * W, 0.04 * H, double(PreviewMarginCap())}));
    const RECT inner{area.left + m, area.top + m, area.right - m, area.bottom - m};

    const TJvqSize pageSize = page->GetPageSize();
    // The returns before the drawing leave *pageRect untouched, so a caller should set it
    // beforehand.
    if (!(pageSize.width != 0 && pageSize.height != 0))
        return;
    TJvqSize visible = visibleIn;
    const bool wholePage = (visible.units == UNITS_PARENT || visible.units == UNITS_ABSTRACT) && visible.width == 1
                           && visible.height == 1;
    // The relative 1 x 1 must become real units before the scale is computed from it.
    if (wholePage)
        visible = pageSize;
    if (!(visible.width > 0 && visible.height > 0))
        return;

    const int iw = inner.right - inner.left, ih = inner.bottom - inner.top;
    const double k = std::min(iw / visible.width, ih / visible.height);
    const int pw = int(std::lround(visible.width * k)), ph = int(std::lround(visible.height * k));
    if (pw <= 0 || ph <= 0)
        return;
    const int pl = inner.left + int(std::lround((iw - pw) / 2.0));
    const int pt = inner.top + int(std::lround((ih - ph) / 2.0));
    const RECT placed{pl, pt, pl + pw, pt + ph};

    PAGE_DRAW request;
    request.dc = dc;
    request.quality = CPage::QualityScreen;
    request.mapping = InitDeviceMapping(inner, inner);
    const Frame visibleFrame(visible.units, visible.width / 2, visible.height / 2, visible.width, visible.height, 0);
    request.mapping.mapping.SetFrameToRect(visibleFrame, placed);
    TJvqSize drawSize = pageSize;
    drawSize.ConvertTo(visible.units);
    // The page is drawn at its full size around the centre of the visible part, so what shows is
    // the page's middle. A page 10 wide with 6 visible runs from -2 to 8, reaching 2 beyond each
    // side. The conversion above puts both sizes in the same units.
    const Frame drawFrame(visible.units, visible.width / 2, visible.height / 2, drawSize.width, drawSize.height, 0);
    request.frame = drawFrame;
    request.options = PAGE_DRAW_OPTIONS{1, drawFrame};
    request.flags = drawFlags;
    request.subject = subject;

    const RECT drawn = request.mapping.mapping.FrameToDevice(drawFrame).GetBoundingFrame().GetRect();
    // The sheet surrounds the drawn page, not just the visible part, with the margin m added on
    // each side. The 1 is taken off because QRect's corners are inclusive.
    const QRect sheet(QPoint(drawn.left - m, drawn.top - m), QPoint(drawn.right + m - 1, drawn.bottom + m - 1));
    const QRect foldSquare(sheet.right() + 1 - fold, sheet.top(), fold, fold);
    // The background must be read before the fill and the page cover it; it is put back after the
    // page is drawn.
    const QImage saved = foldCorner ? GrabSquare(dc, foldSquare) : QImage();

    // For other subjects the white is left out, so they are drawn over what the area already
    // holds.
    if (subject == 0)
        dc->fillRect(sheet, Qt::white);
    page->Draw(request);

    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the painter's scale. Antialiasing is
    // off so that the outline does not blur over two pixels.
    const QPen pen(QColor(0x80, 0x80, 0x80), 0);
    dc->setPen(pen);
    // r and b lie one past the sheet, so the lines at r - 1 and b - 1 run along its last column
    // and row.
    const int l = sheet.left(), tp = sheet.top(), r = sheet.right() + 1, b = sheet.bottom() + 1;
    dc->drawLine(l, tp, r - 1, tp);
    dc->drawLine(r - 1, tp, r - 1, b - 1);
    dc->drawLine(r - 1, b - 1, l, b - 1);
    dc->drawLine(l, b - 1, l, tp);
    if (foldCorner && fold > 0) {
        // Restoring the background over the whole square wipes out the page's corner and the
        // outline there; the flap is then drawn on top.
        if (!saved.isNull())
            dc->drawImage(foldSquare.topLeft(), saved);
        // The flap covers the lower-left half of the square, with its long side from top left to
        // bottom right. The upper-right half keeps the restored background and looks cut away.
        const QPoint triangle[3] = {QPoint(r - fold - 1, tp), QPoint(r - fold - 1, tp + fold), QPoint(r - 1, tp + fold)};
        dc->setBrush(QColor(0xFA, 0xFA, 0xFA));
        dc->drawPolygon(triangle, 3);
    }
    dc->restore();
    // The caller gets the visible part's rectangle, without the margin the sheet adds around the
    // page.
    if (pageRect)
        *pageRect = placed;
}
