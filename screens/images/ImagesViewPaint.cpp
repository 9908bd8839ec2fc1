// Painting of the images view's cells: the picture as it will print (trimmed to the job's
// aspect, moved and scaled by its crop, with background and mask, colour-managed for the
// screen), the tool's guides, the file-name tag, the label strip, the keyed cells of the
// chroma-key tool and the marquee.
#include "screens/images/ImagesView.h"

#include "common/BlendTable.h"
#include "common/MemDC.h"

#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"
#include "images/CellPictures.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImages.h"
#include "images/ScaledMasks.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesOptions.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The head-guide fade: the part of the frame outside the oval is blended toward white by
// a / 255, a = min(trunc(amount × 255), 255), so each colour byte n becomes
// a + MulDiv(n, 255 − a, 255): what source-over of white at alpha a gives, exactly. It is
// drawn as an overlay, premultiplied white outside the oval and clear inside, that depends on
// the frame's size, the oval's place in the frame and a alone; the overlays of the last few
// frames are kept (a page of cells usually needs one).
class FadeOverlays
{
public:
    // Looks the overlay up by frame size, oval and alpha, and builds it on a miss. The returned
    // reference points into m_kept, so it holds just until the next call, which may reorder or
    // drop entries.
    const QImage &For(const QSize &frame, const QRect &oval, int alpha)
    {
        for (std::size_t i = 0; i < m_kept.size(); ++i)
            if (m_kept[i].frame == frame && m_kept[i].oval == oval && m_kept[i].alpha == alpha) {
                // Rotating this short range brings entry i to the front and moves the ones before
                // it back by one, so the list stays in order of last use: with i = 2, A B C D
                // becomes C A B D.
                std::rotate(m_kept.begin(), m_kept.begin() + std::ptrdiff_t(i), m_kept.begin() + std::ptrdiff_t(i) + 1);
                return m_kept.front().overlay;
            }
        // The last entry is the one unused for longest; dropping it before the insert keeps the
        // list at kKept entries or fewer.
        if (m_kept.size() >= kKept)
            m_kept.pop_back();
        m_kept.insert(m_kept.begin(), Kept{frame, oval, alpha, Make(frame, oval, alpha)});
        return m_kept.front().overlay;
    }

private:
    // Works row by row: the ellipse cuts each row in one span, from..to with to exclusive, which
    // is cleared while both sides are filled. For a 4 × 4 frame and oval, row 0 has v = -0.75 and
    // half ≈ 1.32, giving from = 1 and to = 3, so pixels 1 and 2 are clear.
    static QImage Make(const QSize &frame, const QRect &oval, int alpha)
    {
        QImage overlay(frame, QImage::Format_ARGB32_Premultiplied);
        if (overlay.isNull())
            return overlay;
        // Premultiplied white has the alpha value in all four bytes, as the image's format
        // requires.
        const std::uint32_t white = qPremultiply(qRgba(255, 255, 255, alpha));
        // A pixel is inside when its centre is inside the ellipse the oval's rectangle bounds.
        const QRectF o(oval);
        const double a = o.width() / 2, b = o.height() / 2, cx = o.left() + a, cy = o.top() + b;
        for (int y = 0; y < frame.height(); ++y) {
            auto *line = reinterpret_cast<std::uint32_t *>(overlay.scanLine(y));
            int from = 0, to = 0;
            const double v = (y + 0.5 - cy) / b;
            // An oval without width or height, or a row above or below it, leaves from = to = 0,
            // so the whole row is filled white. The test on b also keeps the result of a division
            // by zero from being used.
            if (a > 0 && b > 0 && std::abs(v) < 1) {
                const double half = a * std::sqrt(1 - v * v);
                from = std::clamp(int(std::ceil(cx - half - 0.5)), 0, frame.width());
                // The lower bound is from, not 0, so the clear span can be empty but never
                // negative when the oval lies partly or wholly beside the frame.
                to = std::clamp(int(std::floor(cx + half - 0.5)) + 1, from, frame.width());
            }
            std::fill(line, line + from, white);
            std::fill(line + from, line + to, 0u);
            std::fill(line + to, line + frame.width(), white);
        }
        return overlay;
    }

    static constexpr std::size_t kKept = 8;
    struct Kept {
        QSize frame;
        QRect oval;
        int alpha;
        QImage overlay;
    };
    std::vector<Kept> m_kept; // the most recent first
};

void FadeOutsideOval(QPainter *dc, const QRect &S, const QRect &oval, double amount)
{
    // Truncated, not rounded: an amount of 0.5 gives 127. An amount too small to reach 1 draws
    // nothing.
    const int alpha = std::clamp(int(amount * 255), 0, 255);
    if (alpha == 0 || S.isEmpty())
        return;
    static FadeOverlays overlays; // the UI thread's
    // The oval is passed relative to the frame's corner, so cells of the same size anywhere on the
    // page share one overlay: a frame at (100, 50) with its oval at (120, 60) asks for (20, 10).
    const QImage &overlay = overlays.For(S.size(), oval.translated(-S.topLeft()), alpha);
    if (overlay.isNull())
        return;
    const QPainter::CompositionMode mode = dc->compositionMode();
    dc->setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc->drawImage(S.topLeft(), overlay);
    dc->setCompositionMode(mode);
}

// Draws a line one pixel thick from `from` up to but not including `to`; a dotted line sets from,
// from + 2, from + 4 and so on, leaving what lies between untouched.
void DrawPixelLine(QPainter *dc, bool horizontal, int fixed, int from, int to, const QColor &colour, bool dotted)
{
    if (!dotted) {
        if (horizontal)
            dc->fillRect(QRect(from, fixed, to - from, 1), colour);
        else
            dc->fillRect(QRect(fixed, from, 1, to - from), colour);
        return;
    }
    // Every other pixel: set straight into the cell's image where the painter draws into one
    // unclipped and unscaled (the cells always do), else one square at a time.
    const QRect line =
        horizontal ? QRect(from, fixed, std::max(0, to - from), 1) : QRect(fixed, from, 1, std::max(0, to - from));
    QRect pixels;
    // Writing into the image replaces pixels outright, so it is allowed only where the painter
    // would do the same: an opaque colour, no clip, full opacity and plain source-over.
    const bool plain = colour.alpha() == 255 && !dc->hasClipping() && dc->opacity() >= 1.0
                       && dc->compositionMode() == QPainter::CompositionMode_SourceOver;
    QImage *image = plain ? PaintedImage(dc, line, pixels) : nullptr;
    if (image && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32
                  || image->format() == QImage::Format_ARGB32_Premultiplied)) {
        // The painter may be translated, as DrawItem's is, so the line's start has to be moved
        // into device coordinates before it can be compared with image pixels.
        const QPoint shift = dc->deviceTransform().map(QPoint(0, 0));
        const std::uint32_t value = colour.rgb() | 0xFF000000u;
        const int first = (horizontal ? from + shift.x() : from + shift.y()); // the dots' phase
        const int begin = horizontal ? pixels.left() : pixels.top();
        const int end = horizontal ? pixels.right() : pixels.bottom();
        // Starts at the first visible pixel that is an even distance from the line's start, so a
        // line cut off by the image keeps its dot pattern. With first = -3 and begin = 0 the loop
        // starts at 1, which is 4 from the start.
        for (int p = begin + ((begin - first) & 1); p <= end; p += 2) {
            if (horizontal)
                reinterpret_cast<std::uint32_t *>(image->scanLine(pixels.top()))[p] = value;
            else
                reinterpret_cast<std::uint32_t *>(image->scanLine(p))[pixels.left()] = value;
        }
        return;
    }
    for (int p = from; p < to; p += 2) {
        if (horizontal)
            dc->fillRect(QRect(p, fixed, 1, 1), colour);
        else
            dc->fillRect(QRect(fixed, p, 1, 1), colour);
    }
}

// A ratio turned like a bitmap: a wider-than-tall bitmap takes the larger number across.
QSize OrientedLike(int a, int b, const QSize &bitmap)
{
    // The order in which a ratio is stored does not matter: 4 × 6 and 6 × 4 both give 6 × 4 for a
    // 3000 × 2000 bitmap. A square bitmap counts as tall and gets 4 × 6.
    const int larger = std::max(a, b), smaller = std::min(a, b);
    return bitmap.width() > bitmap.height() ? QSize(larger, smaller) : QSize(smaller, larger);
}

// The paper under the pictures: white hatched in grey, the hatch laid from the view's origin
// (the match view's paper is plain white).
constexpr CellPictures::Paper kHatchedPaper{1, 8};

void FillHatched(QPainter &painter, const QRect &rect, const QColor &paper, const QColor &hatch)
{
    // The pattern brush paints only the hatch lines, so the paper colour has to go down first.
    painter.fillRect(rect, paper);
    painter.fillRect(rect, QBrush(hatch, Qt::DiagCrossPattern));
}

} // namespace

// Gives the proportions of the frame a picture is shown in. The crop and chroma-key tools show the
// whole picture, so they get the bitmap's own size back, as does a size without area or a limit
// that is no usable ratio.
QSize CImagesView::GetDisplayAspect(QSize size) const
{
    if (m_tool == ImageToolCrop || m_tool == ImageToolChromaKey || size.width() <= 0 || size.height() <= 0)
        return size;
    // Guides with a side below 1 (a stored guide of side 0) are no ratio and do not count.
    CAspectRatios ratios = m_doc.GetAspectRatios();
    auto &guides = ratios.guides.GetForWrite();
    guides.erase(std::remove_if(guides.begin(), guides.end(), [](const CAspectRatios::GUIDE &g) { return g.width < 1 || g.height < 1; }),
                 guides.end());
    const CAspectRatios::Ratio limit = ratios.GetLimitFor({size.width(), size.height()}, true);
    if (limit.width < 1 || limit.height < 1)
        return size;
    return QSize(limit.width, limit.height);
}

// Composes the cell off screen and copies it over in one go, so half-drawn states are not seen.
// The result is false when DrawCell could not draw the picture; the cell's fill, border and number
// label are still painted then.
bool CImagesView::DrawItem(COwnerCellCtl *, QPainter *dc, int index, const QRect &rcCell, const QRect &, int state)
{
    if (rcCell.isEmpty())
        return true;
    // Composed at the screen's own resolution: a scaled screen shows the picture and label sharp.
    QImage memory = jvq::DeviceImage(dc, rcCell.size(), QImage::Format_RGB32);
    QPainter p(&memory);
    // Lets all the painting below keep using the list's coordinates although the image starts at
    // (0, 0).
    p.translate(-rcCell.topLeft());
    bool drawn = true;
    const QString id = index >= 0 ? GetItemIdAt(index) : QString();
    // During a bulk change the list can still hold an item whose picture has left the job. Such a
    // cell is painted as an empty one, so nothing is looked up for its id.
    const bool gone = !id.isEmpty() && m_bulkChange && !JobImages::Of(m_doc).GetImagesList().Contains(id);
    if (index < 0 || id.isEmpty() || gone) {
        p.fillRect(rcCell, ColorFromRef(Colours().voidColour));
        COwnerCellCtl::DrawCellBorder(&p, rcCell, false, false);
    } else {
        const bool selected = m_list->IsItemSelected(index);
        const bool focus = m_list->hasFocus() && m_list->GetFirstSelected().index == index;
        p.fillRect(rcCell, ColorFromRef(selected ? Colours().selected : Colours().background));
        COwnerCellCtl::DrawCellBorder(&p, rcCell, true, selected);
        // When the list allows deferring, the picture is requested without the flag to load it,
        // and a missing one makes DrawCell return false.
        const bool deferred = state == COwnerCellCtl::DRAW_MAYDEFER;
        drawn = DrawCell(&p, rcCell, id, deferred);
        DrawNumberLabel(&p, GetCellLabelRect(rcCell), id, focus, deferred);
    }
    // The painter has to let go of the image before the image is drawn elsewhere.
    p.end();
    jvq::DrawDeviceImage(dc, rcCell, memory);
    return drawn;
}

// Returns false when there is no bitmap to show, but true when the cell has no room for a picture,
// as there is nothing left to draw then.
bool CImagesView::DrawCell(QPainter *dc, const QRect &cell, const QString &id, bool deferred)
{
    if (m_tool == ImageToolChromaKey)
        return DrawKeyedCell(dc, cell, id, deferred);
    const auto bitmap = JobImages::Of(m_doc).GetCachedOrLoadedImageBitmap(id, 4, !deferred);
    if (!bitmap)
        return false;
    const QSize bitmapSize(bitmap->GetWidth(), bitmap->GetHeight());
    if (bitmapSize.isEmpty())
        return false;
    const QSize shown = GetDisplayAspect(bitmapSize);
    const QRect S = FitAspectInside(GetCellImageRect(cell), shown.width(), shown.height());
    if (S.isEmpty())
        return true;
    const QRect I = FitAspectOutside(S, bitmapSize.width(), bitmapSize.height());
    const CROPSCALE crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(id);
    const auto mask = JobImageAdjustments::Of(m_doc).IsImageMaskOn(id)
                          ? JobBackgrounds::Of(m_doc).GetImageMaskBitmap(id, false)
                          : nullptr;
    const auto background = JobBackgrounds::Of(m_doc).GetImageBackgroundBitmap(id, false);
    PICTURE_LAYERS layers(S, CropMovedRect(I, crop.x, crop.y, crop.scale),
                          background ? QSize(background->GetWidth(), background->GetHeight()) : QSize(), mask != nullptr,
                          m_doc.GetAspectRatios().trim);
    // The callbacks capture this function's locals by reference, so layers must not outlive this
    // call.
    layers.paper = [](QPainter &p, const QRect &area) { FillHatched(p, area, Qt::white, QColor(192, 192, 192)); };
    layers.draw = [&](QPainter &p, const QRect &dest, bool isBackground) {
        CCellListView::DrawCellPicture(p, isBackground ? background : bitmap, dest);
    };
    layers.drawMask = [&](QPainter &p, const QRect &target) { ScaledMasks::ForCells().Draw(p, mask, target); };
    CellPictures::ForCells().Paint(*dc, m_blend, layers,
                                   CellPictures::KeyOf(layers, kHatchedPaper, bitmap, background, mask));
    const QRect &picture = layers.picture;

    // The guides go over the finished picture, and the file-name tag over both.
    PaintToolOverlay(dc, S, picture, bitmapSize);
    if (Options().Read().showFileNames)
        PaintTag(dc, S, id);
    return true;
}

// Without a tool the picture gets a sunken frame, with the crop tool the head guide and aspect
// guides; with other tools nothing is added. The steps run from bottom to top: fade, oval outline,
// guide lines, then the triangles.
void CImagesView::PaintToolOverlay(QPainter *dc, const QRect &S, const QRect &picture, const QSize &bitmapSize)
{
    if (m_tool == ImageToolNone) {
        DrawSunkenFrame(dc, S.adjusted(1, 1, -1, -1)); // on the frame's own edge pixels
        return;
    }
    if (m_tool != ImageToolCrop)
        return;
    const CAspectRatios &ratios = m_doc.GetAspectRatios();
    // F is the part of the frame that the trim leaves, and the oval and guides are placed in it.
    // Without a usable trim it is the whole of S.
    QRect F = S;
    if (ratios.trim.on && ratios.trim.width > 0 && ratios.trim.height > 0) {
        const QSize trim = OrientedLike(ratios.trim.width, ratios.trim.height, bitmapSize);
        F = FitAspectInside(S, trim.width(), trim.height());
    }

    const CAspectRatios::HEADGUIDE &head = ratios.headGuide;
    if (head.on && head.ovalHeight > 0) {
        const HEADGUIDE_DISPLAY &look = HeadGuideDisplay();
        // The head guide's top, bottom and centre are fractions of F. For F at (0, 0) sized 300 ×
        // 400, with top 0.25, bottom 0.75, centre 0.5 and an oval ratio of 3 : 4, the oval is 200
        // high, 150 wide and placed at (75, 100).
        const int ovalH = int(F.height() * double(head.bottom - head.top));
        const int ovalW = ovalH * head.ovalWidth / head.ovalHeight;
        const int ovalL = int(F.left() + F.width() * double(head.centre) - ovalW / 2.0);
        const int ovalT = int(F.top() + F.height() * double(head.top));
        const QRect oval(ovalL, ovalT, ovalW, ovalH);
        // The fade covers S, not F, so the strips cut off by the trim are whitened too.
        if (look.fadeOutside)
            FadeOutsideOval(dc, S, oval, look.fadePercent / 100.0);
        if (look.outlineStyle == 1 || look.outlineStyle == 2) {
            dc->save();
            dc->setBrush(Qt::NoBrush);
            const QColor lineColour = ColorFromRef(look.outlineColour);
            // A pen one pixel wide is centred on its path; moving the path in by half a pixel
            // keeps the outline on the oval's own edge pixels.
            const QRectF ellipse = QRectF(oval).adjusted(0.5, 0.5, -0.5, -0.5);
            // Style 1 lays a full black ellipse under the dotted coloured one, so the outline
            // shows on both light and dark pictures; style 2 is a plain line in the chosen colour.
            if (look.outlineStyle == 1) {
                dc->setPen(QPen(Qt::black, 1));
                dc->drawEllipse(ellipse);
                QPen dotted(lineColour, 1);
                dotted.setDashPattern({1, 1});
                dc->setPen(dotted);
            } else {
                dc->setPen(QPen(lineColour, 1));
            }
            dc->drawEllipse(ellipse);
            dc->restore();
        }
    }

    const auto &guides = ratios.guides.GetForRead();
    const int margin = Geometry().margin;
    const bool solid = Options().Read().solidAspectLines;
    auto guideRect = [&](const CAspectRatios::GUIDE &g) {
        const QSize r = OrientedLike(g.width, g.height, bitmapSize);
        // A guide equal to the bitmap's own size takes all of F, even where the trim gives F other
        // proportions.
        return r == bitmapSize ? F : FitAspectInside(F, r.width(), r.height());
    };
    // Goes through the guides backwards, so the first in the list is drawn last and wins where
    // lines meet.
    for (auto it = guides.rbegin(); it != guides.rend(); ++it) {
        if (!it->on || it->width < 1 || it->height < 1)
            continue;
        const QRect G = guideRect(*it);
        const QColor colour = ColorFromRef(it->colour);
        const int gl = G.left(), gt = G.top(), gr = G.left() + G.width(), gb = G.top() + G.height();
        // Dotted guides take two passes: solid black, then every other pixel in the guide's
        // colour, so black shows between the dots. Solid guides skip the black pass.
        for (int pass = solid ? 1 : 0; pass < 2; ++pass) {
            const QColor c = pass == 0 ? QColor(Qt::black) : colour;
            const bool dotted = pass == 1 && !solid;
            // Each line runs past the guide's corners by the margin at both ends, so the lines
            // cross there. The far edges use gb - 1 and gr - 1 because gb and gr lie one past the
            // guide's last pixel.
            DrawPixelLine(dc, true, gt, gl - margin, gr + margin, c, dotted);
            DrawPixelLine(dc, true, gb - 1, gl - margin, gr + margin, c, dotted);
            DrawPixelLine(dc, false, gl, gt - margin, gb + margin, c, dotted);
            DrawPixelLine(dc, false, gr - 1, gt - margin, gb + margin, c, dotted);
        }
    }
    // Edges are computed as left + width because QRect::right() and bottom() give the last pixel,
    // one less.
    const int pl = picture.left(), pt = picture.top(), pr = picture.left() + picture.width(),
              pb = picture.top() + picture.height();
    // A second loop, so that the triangles lie over the lines of every guide and not just their
    // own.
    for (auto it = guides.rbegin(); it != guides.rend(); ++it) {
        if (!it->on || it->width < 1 || it->height < 1)
            continue;
        const QRect G = guideRect(*it);
        const int gl = G.left(), gt = G.top(), gr = G.left() + G.width(), gb = G.top() + G.height();
        const int mx = gl + (gr - gl) / 2, my = gt + (gb - gt) / 2;
        dc->save();
        dc->setPen(QPen(ColorFromRef(it->colour), 1));
        dc->setBrush(Qt::white);
        auto triangle = [&](QPoint a, QPoint b, QPoint c) {
            const QPoint points[3] = {a, b, c};
            dc->drawPolygon(points, 3);
        };
        // A triangle marks each side where the picture stops short of the guide, its tip pointing
        // at the uncovered edge. With the picture's left at 120 and the guide's at 100, the tip
        // sits at 101.
        if (pl > gl)
            triangle({gl + 1, my}, {gl + 11, my - 5}, {gl + 11, my + 5});
        if (pr < gr)
            triangle({gr - 1, my}, {gr - 11, my - 5}, {gr - 11, my + 5});
        if (pt > gt)
            triangle({mx, gt + 1}, {mx - 6, gt + 11}, {mx + 5, gt + 11});
        if (pb < gb)
            triangle({mx, gb - 1}, {mx - 5, gb - 11}, {mx + 6, gb - 11});
        dc->restore();
    }
}

void CImagesView::PaintTag(QPainter *dc, const QRect &S, const QString &id)
{
    const CELL_GEOMETRY &g = Geometry();
    const QString text = JobImageAdjustments::Of(m_doc).GetImageDisplayName(id, Options().Read().showFileExtension);
    const QFontMetrics metrics(m_fonts.tag);
    const int textWidth = metrics.horizontalAdvance(text);
    const int widest = S.width() - g.dbuX / 2;
    // The tag is as wide as its text plus padding, up to a limit just inside the frame. With dbuX
    // = 8 and a frame 200 wide, a 50-pixel name gives 56, while a 300-pixel name is held to 196
    // and ends in an ellipsis.
    const int width = textWidth + 3 * g.dbuX / 4 < widest ? textWidth + 3 * g.dbuX / 4 : widest;
    const int height = metrics.height() + g.dbuY / 8;
    const int left = (S.left() + S.left() + S.width()) / 2 - width / 2;
    const int bottom = S.top() + S.height() - int(2.5 * g.dbuY / 8);
    const QRect tag(left, bottom - height, width, height);
    if (tag.width() <= 0 || tag.height() <= 0)
        return;
    FrostPaintedRect(dc, tag);
    dc->save();
    dc->setPen(kLightGrey);
    dc->setBrush(Qt::NoBrush);
    // Qt's drawRect with a one-pixel pen covers one more column and row than the rectangle's size,
    // hence the reduction.
    dc->drawRect(tag.adjusted(0, 0, -1, -1));
    dc->setPen(Qt::black);
    dc->setFont(m_fonts.tag);
    DrawTextFlags(dc, tag, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->restore();
}

void CImagesView::DrawNumberLabel(QPainter *dc, const QRect &label, const QString &id, bool, bool)
{
    const CELL_GEOMETRY &g = Geometry();
    // The spaces around the number are measured with it and serve as the box's side padding.
    const QString text = QStringLiteral("  %1  ").arg(JobImageAdjustments::Of(m_doc).GetImageNumber(id));
    const QFontMetrics metrics(m_fonts.number);
    const int left = label.left() + g.dbuX / 4;
    const int top = label.top() + (label.height() - g.numberBoxHeight) / 2;
    const QRect box(left, top, metrics.horizontalAdvance(text), g.numberBoxHeight);
    const int shadow = g.dbuX / 4;
    // The shadow goes first; the box then covers all of it but the strips at the right and bottom.
    dc->fillRect(box.translated(shadow, shadow), kShadow);
    const bool off = JobImageAdjustments::Of(m_doc).IsImageOff(id);
    const bool folderPicture = JobImageLinks::Of(m_doc).IsFolderImage(id);
    // The folder colour wins over the grey of a picture that is off; that state still shows in the
    // number's text colour.
    const QColor fill = folderPicture ? QColor(220, 240, 255) : off ? kLightGrey : QColor(Qt::white);
    dc->fillRect(box, fill);
    // The outline runs along the box's right and bottom coordinates, one past its pixels.
    const QColor outline(128, 128, 128);
    const int r = box.left() + box.width(), b = box.top() + box.height();
    dc->fillRect(QRect(box.left(), box.top(), r - box.left(), 1), outline);
    dc->fillRect(QRect(r, box.top(), 1, b - box.top()), outline);
    dc->fillRect(QRect(box.left() + 1, b, r - box.left(), 1), outline);
    dc->fillRect(QRect(box.left(), box.top() + 1, 1, b - box.top()), outline);
    dc->save();
    dc->setFont(m_fonts.number);
    dc->setPen(off ? kShadow : QColor(Qt::black));
    DrawTextFlags(dc, box, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    const QString match = GetMatchText(id);
    if (!match.isEmpty()) {
        // The match text starts clear of the box and takes the rest of the label strip; it is left
        // out when the box leaves no room.
        const int matchLeft = r + 3 * g.dbuX / 4;
        const QRect area(matchLeft, box.top(), label.left() + label.width() - matchLeft, box.height());
        dc->setFont(m_fonts.label);
        dc->setPen(Qt::black);
        if (area.width() > 0)
            DrawTextFlags(dc, area, match, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc->restore();
}

// Draws one cell for the chroma-key tool in the current view mode: unkeyed, keyed, keyed over the
// job's background, or as a matte. Returns false when the bitmap is missing or the key areas
// cannot be applied, in both cases before the painter is touched.
bool CImagesView::DrawKeyedCell(QPainter *dc, const QRect &cell, const QString &id, bool deferred)
{
    const CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    const bool matte = state.viewMode == KeyViewMatte;
    const QColor paper = matte ? QColor(0x80, 0x80, 0x80) : QColor(Qt::white);
    const QColor hatch = matte ? QColor(0x40, 0x40, 0x40) : QColor(0xA0, 0xA0, 0xA0);
    const std::uint32_t handle = GetCellHandle(id);
    const int index = handle ? m_list->FindItemById(handle) : -1;
    // Only selected cells are keyed afresh with the tool's current settings, and only during the
    // operations that change them; the others show the bitmap as JobImages gives it.
    const bool live = state.viewMode != KeyViewUnkeyed && index >= 0 && m_list->IsItemSelected(index)
                      && (state.operation == KeyOpAutoCompute || state.operation == KeyOpFineTune
                          || state.operation == KeyOpSpillPick);
    const int kind = state.viewMode == KeyViewUnkeyed ? 3 : 4;
    auto bitmap = JobImages::Of(m_doc).GetCachedOrLoadedImageBitmap(id, kind, !deferred);
    if (!bitmap)
        return false;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (live) {
        auto keyed = jvqImage::CreateBitmap();
        keyed->LoadFrom(bitmap);
        if (auto text = QueryInterface<jvqImage::IChromaKeyText>(keyed))
            text->ApplyChromaKeyText(m_keyTool->GetPreviewKeyText(id));
        const CHROMAKEY key = JobImageAdjustments::Of(m_doc).GetImageChromaKey(id);
        if (key.HasAreas()) {
            const std::int32_t rotation = JobImageAdjustments::Of(m_doc).GetImageRotation(id);
            // A stored rotation other than 0 is offset by 3600, one full turn: 3600 gives 0, 4500
            // gives 0.25 and 2700 gives -0.25. A stored 0 means no turn and must not go through
            // the formula, which would give -1.
            const float turns = rotation == 0 ? 0.0f : float(rotation) / 3600.0f - 1.0f;
            try {
                if (auto areas = QueryInterface<jvqImage::IChromaKeyAreas>(keyed))
                    areas->ApplyChromaKeyAreas(AreaVectorToText(key.areas1), AreaVectorToText(key.areas2), turns);
            } catch (const ComError &) {
                // Areas the keyer refuses leave the cell undrawn.
                return false;
            }
        }
        bitmap = keyed;
    }
    const QRect imageRect = GetCellImageRect(cell);
    const QRect preview = m_keyTool->GetKeyPreviewRect(id, cell);
    std::shared_ptr<jvqImage::IBitmap> shown = bitmap;
    if (matte) {
        shown = bitmap->GetMaskBitmap();
        if (!shown) {
            // An opaque bitmap is all foreground: its matte is white.
            shown = jvqImage::CreateBitmap();
            shown->Create(std::max(1, w), std::max(1, h), 8, 0);
        }
    }
    // The preview rectangle can differ from the cell's image area, so drawing is held to what the
    // two share.
    const QRect clip = imageRect.intersected(preview);
    dc->save();
    dc->setClipRect(clip, Qt::IntersectClip);
    FillHatched(*dc, clip, paper, hatch);
    if (state.viewMode == KeyViewOnBackground) {
        if (const auto background = JobBackgrounds::Of(m_doc).GetImageBackgroundBitmap(id, false)) {
            // The background is sized to cover the picture's place as fitted into the cell, not
            // the preview rectangle, so it does not follow the preview.
            const QRect area = FitAspectInside(imageRect, w, h);
            CCellListView::DrawCellPicture(*dc, background, FitAspectOutside(area, background->GetWidth(), background->GetHeight()));
        }
    }
    CCellListView::DrawCellPicture(*dc, shown, preview);
    // The mask is drawn first and inverted in place afterwards, within the clip. The exclusive-or
    // flips the three colour bytes and leaves the top byte alone: 0x00 becomes 0xFF and 0x40
    // becomes 0xBF.
    if (matte) {
        QRect pixels;
        if (QImage *image = PaintedImage(dc, preview.intersected(clip), pixels)) {
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                auto *line = reinterpret_cast<std::uint32_t *>(image->scanLine(y));
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    line[x] ^= 0x00FFFFFFu;
            }
        }
    }
    // The border is drawn without the clip set above; the restore that follows brings back the
    // caller's clip, pen and brush.
    dc->setClipping(false);
    dc->setPen(dc->pen());
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(preview.adjusted(0, 0, -1, -1));
    dc->restore();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The marquee: drawn into a copy of the list's window area and shown over it; ending it
// shows the copy as it was.

void CImagesView::BeginMarquee(const QRect &area, int mode)
{
    // The area is in the viewport's coordinates, and m_samplePoint must already hold the starting
    // point, as both ends of the marquee begin there. The shown copy starts equal to the saved
    // one, so no outline appears until the first move or change of mode.
    m_marquee.rect = area;
    m_marquee.saved = m_list->viewport()->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    m_marquee.shown = m_marquee.saved;
    m_marquee.mode = mode;
    m_marquee.anchor = m_samplePoint;
    m_marquee.end = m_samplePoint;
    m_marquee.active = true;
    m_marquee.cancelled = false;
}

void CImagesView::DrawMarqueeFrame()
{
    // Each frame starts again from the saved picture, so the previous outline needs no erasing.
    m_marquee.shown = m_marquee.saved.copy();
    QPainter p(&m_marquee.shown);
    p.translate(-m_marquee.rect.topLeft());
    // Inverts the pixels under the pen instead of colouring them, so the outline stands out from
    // light and dark areas alike.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    QPen pen(Qt::black, 1);
    pen.setDashPattern({1, 1});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Normalizing lets the user drag in any direction, including up and to the left of the anchor.
    const QRect frame = QRect(m_marquee.anchor, m_marquee.end).normalized();
    if (m_marquee.mode == KeyAreaEllipse)
        p.drawEllipse(frame);
    else
        p.drawRect(frame);
    p.end();
    m_list->viewport()->update(m_marquee.rect);
}

void CImagesView::MoveMarquee(const QPoint &point)
{
    if (!m_marquee.active)
        return;
    m_marquee.end = point;
    DrawMarqueeFrame();
}

// Changes the shape during a drag, keeping both end points; the same mode again causes no redraw.
void CImagesView::SetMarqueeMode(int mode)
{
    if (!m_marquee.active || mode == m_marquee.mode)
        return;
    m_marquee.mode = mode;
    DrawMarqueeFrame();
}

// Only the first call counts, so a later one cannot overturn whether the marquee was applied or
// cancelled. The rectangle, mode and end points stay readable afterwards, while both image copies
// are released.
void CImagesView::EndMarquee(bool apply)
{
    if (!m_marquee.active)
        return;
    m_marquee.active = false;
    m_marquee.cancelled = !apply;
    m_marquee.shown = QImage();
    m_marquee.saved = QImage();
    m_list->viewport()->update(m_marquee.rect);
}
