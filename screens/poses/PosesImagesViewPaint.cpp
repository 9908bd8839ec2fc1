// Painting of the Poses images pane's cells, off-screen: the background and selection frame,
// the portrait trimmed to the job's guide as it will print (crop, background, mask,
// colour-managed), the number box, the primary corner mark, the file-name tag and the box of
// the image's pose names.
#include "screens/poses/PosesImagesView.h"

#include "common/AspectRatios.h"
#include "common/MemDC.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImagesList.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

namespace {

// Each cell is painted in one pass. DrawItem fills a buffer with the background and the selection
// frame, DrawImageCell and DrawPoseLabel add the picture and the pose names, and the buffer is
// then copied back. GetImageArea and GetLabelStrip cut the two parts out of the cell, with margins
// in dialog units from Geometry(). Crop, primary mark and poses are asked of the document during
// the paint, so a changed mark needs a redraw and no update here.
const QColor kPosesOutline(128, 128, 128);

} // namespace

// The side margins use vertical units too, so left, top and right are equally wide in pixels. With
// dbuY 16, a 200 × 200 cell at the origin gives 11, 11 and a size of 178 × 155, as the bottom
// keeps 34 pixels for the label. A cell smaller than its margins gives a size of 0, not a negative
// one.
QRect CPosesImagesView::GetImageArea(const QRect &cell)
{
    const GEOMETRY &g = Geometry();
    const int in = g.V(5.5);
    const int left = cell.left() + in, top = cell.top() + in;
    const int right = cell.left() + cell.width() - in, bottom = cell.top() + cell.height() - g.V(17);
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

QRect CPosesImagesView::GetLabelStrip(const QRect &cell)
{
    // The strip runs from 15 to 5.5 units above the cell's bottom. With dbuY 16 that is 30 to 11
    // pixels, so it is 19 high and starts 4 below the image area.
    const GEOMETRY &g = Geometry();
    const int end = cell.top() + cell.height();
    const int top = end - g.V(15), bottom = end - g.V(5.5);
    return QRect(cell.left(), top, cell.width(), std::max(0, bottom - top));
}

bool CPosesImagesView::DrawItem(COwnerCellCtl *, QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip, int state)
{
    jvq::TMemDC<void> mem;
    mem.Create(dc, rcClip);
    QPainter *p = mem.GetDC();
    // The ground is lighter while no subject is loaded.
    const QColor background = m_subject.isEmpty() ? QColor(224, 224, 224) : QColor(208, 208, 208);
    p->fillRect(rcClip, background);
    // Index -1 stands for ground without a cell. The buffer still has to be copied back, or the
    // fill would never reach the screen.
    if (index == -1) {
        mem.BlitBack();
        return true;
    }
    if (m_list && m_list->IsItemSelected(index)) {
        const GEOMETRY &g = Geometry();
        const int dx = g.H(1.5), dy = g.V(1.5);
        // The frame is inset by its own thickness, so a gap as wide as the bar stays between it
        // and the cell's edge.
        const QRect frame = rcCell.adjusted(dx, dy, -dx, -dy);
        p->fillRect(QRect(frame.left(), frame.top(), frame.width(), dy), Qt::black);
        p->fillRect(QRect(frame.left(), frame.top() + frame.height() - dy, frame.width(), dy), Qt::black);
        p->fillRect(QRect(frame.left(), frame.top(), dx, frame.height()), Qt::black);
        p->fillRect(QRect(frame.left() + frame.width() - dx, frame.top(), dx, frame.height()), Qt::black);
    }
    const QString image = IdOfIndex(index);
    // If either call throws, even the label after a finished picture, the whole clip is filled
    // again, so the selection frame goes as well.
    try {
        DrawImageCell(p, GetImageArea(rcCell), image, state == COwnerCellCtl::DRAW_MAYDEFER);
        DrawPoseLabel(p, GetLabelStrip(rcCell), image);
    } catch (const std::exception &) {
        // An image the document cannot answer for shows the cell's background alone.
        p->fillRect(rcClip, background);
    }
    mem.BlitBack();
    return true;
}

bool CPosesImagesView::DrawImageCell(QPainter *dc, const QRect &area, const QString &image, bool quick)
{
    if (image.isEmpty())
        return true;
    const GEOMETRY &g = Geometry();
    // Without a bitmap the caller gets whatever CellPicture left in ready; every other way out of
    // this method returns true.
    bool ready = true;
    const auto bitmap = CellPicture(m_doc, image, quick, ready);
    if (!bitmap)
        return ready;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();

    // A guide ratio with a zero side means no limit, and the frame then takes the picture's own
    // proportions.
    const CAspectRatios::Ratio limit = m_doc.GetAspectRatios().GetLimitFor({w, h}, true);
    const QRect frame = (limit.width > 0 && limit.height > 0) ? FitAspectInside(area, limit.width, limit.height) : FitAspectInside(area, w, h);
    if (frame.isEmpty())
        return true;
    // The frame is the part that shows; cover has the picture's proportions and surrounds the
    // frame, and what sticks out is trimmed.
    const QRect cover = FitAspectOutside(frame, w, h);

    const auto mask = JobImageAdjustments::Of(m_doc).IsImageMaskOn(image)
                          ? JobBackgrounds::Of(m_doc).GetImageMaskBitmap(image, false)
                          : nullptr;
    auto backdrop = JobImageAdjustments::Of(m_doc).IsImageBackgroundOn(image)
                        ? JobBackgrounds::Of(m_doc).GetImageBackgroundBitmap(image, false)
                        : nullptr;
    // A background without pixels counts as none, so the layers below get an empty size for it.
    if (backdrop && (backdrop->GetWidth() <= 0 || backdrop->GetHeight() <= 0))
        backdrop.reset();
    const CROPSCALE crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(image);
    // The flag mask != nullptr tells the layers whether there is a mask; drawMask dereferences the
    // pointer without a test and relies on that flag.
    PICTURE_LAYERS layers(frame, CropMovedRect(cover, crop.x, crop.y, crop.scale),
                          backdrop ? QSize(backdrop->GetWidth(), backdrop->GetHeight()) : QSize(), mask != nullptr,
                          m_doc.GetAspectRatios().trim);
    layers.paper = [](QPainter &p, const QRect &r) { p.fillRect(r, Qt::white); };
    // This lambda and drawMask hold references to locals, so the layers must not be used after
    // this method returns.
    layers.draw = [&](QPainter &p, const QRect &dest, bool isBackground) {
        DrawCellPicture(p, isBackground ? backdrop : bitmap, dest);
    };
    layers.drawMask = [&](QPainter &p, const QRect &) {
        // The mask lies over the whole picture (Cover), not only the part the guide shows;
        // with the trim on, over the trim's rectangle inside it, turned like the frame.
        QRect rect = cover.translated(-frame.topLeft());
        const CAspectRatios::TRIM &trim = m_doc.GetAspectRatios().trim;
        if (trim.on && trim.width > 0 && trim.height > 0) {
            // Only the trim's proportions matter here, and they follow the frame's direction: a
            // trim of 20 × 30 becomes 30:20 in a wide frame and 20:30 in a tall or square one.
            const int larger = std::max(trim.width, trim.height), smaller = std::min(trim.width, trim.height);
            rect = frame.width() > frame.height() ? FitAspectInside(rect, larger, smaller) : FitAspectInside(rect, smaller, larger);
        }
        // A mask without pixels leaves the frame white: nothing shows through it.
        if (mask->GetWidth() > 0 && mask->GetHeight() > 0)
            mask->Draw(p, rect, QRectF(0, 0, mask->GetWidth(), mask->GetHeight()));
    };
    PaintPictureLayers(*dc, m_blend, layers);

    DrawSunkenFrame(dc, frame);

    if (m_showNumbers) {
        const QString text = QStringLiteral("  %1  ").arg(JobImageAdjustments::Of(m_doc).GetImageNumber(image));
        const int tw = QFontMetrics(m_fonts.number).horizontalAdvance(text);
        // The box hangs off the frame's left side, overlapping it by one unit, but goes no further
        // than 2.5 units left of the area. With dbuX 8, a 30-pixel text and an area starting at
        // 11, a frame at 40 puts the box at 12, and a frame at 11 puts it at 6.
        const int left = std::max(frame.left() - tw + g.H(1), area.left() - g.H(2.5));
        const QRect box(left, frame.top() + g.V(2), tw, g.V(8));
        DrawNumberBox(dc, box, text, JobImageAdjustments::Of(m_doc).IsImageOff(image), g.H(1), kPosesOutline);
    }

    const ID_LIST rows = m_subject.isEmpty() ? ID_LIST() : m_doc.GetMatchIdsFor(m_subject);
    // With a single image there is nothing to choose between, so no corner mark is drawn.
    if (rows.size() > 1) {
        QString primary;
        const std::vector<QString> &items = rows.Items();
        // If several rows are marked primary, the first or the last one counts, depending on this
        // setting. Both loops stop at the first hit from their end.
        if (m_doc.IsPrimaryImageFirst()) {
            for (auto it = items.begin(); it != items.end() && primary.isEmpty(); ++it)
                if (m_doc.IsMatchPrimary(*it))
                    primary = *it;
        } else {
            for (auto it = items.rbegin(); it != items.rend() && primary.isEmpty(); ++it)
                if (m_doc.IsMatchPrimary(*it))
                    primary = *it;
        }
        // Red means that no image of the subject is primary, near-black that this one is, and
        // light grey that another one is.
        const QColor colour = primary.isEmpty()                               ? QColor(255, 96, 96)
                              : primary == m_doc.GetMatchIdForImage(image) ? QColor(32, 32, 32)
                                                                              : kLightGrey;
        // The frame's last pixel column and row.
        const QPoint a(frame.right(), frame.bottom());
        const QPoint second(a.x() - g.H(8.5), a.y()), third(a.x(), a.y() - g.V(8.5));
        QPolygon triangle;
        triangle << a << second << third;
        dc->save();
        dc->setPen(Qt::NoPen);
        dc->setBrush(colour);
        dc->drawPolygon(triangle);
        dc->setPen(Qt::white);
        dc->drawLine(second, third);
        dc->restore();
    }

    if (m_showTags) {
        const QString text = JobImageAdjustments::Of(m_doc).GetImageDisplayName(image, m_tagExtension);
        const QFontMetrics metrics(m_fonts.tag);
        // The tag stays at least 16 units narrower than the frame; a frame no wider than that gets
        // no tag.
        const int width = std::min(metrics.horizontalAdvance(text) + g.H(3), frame.width() - g.H(16));
        if (width > 0) {
            const int height = metrics.height() + g.V(1.5);
            const int bottom = frame.top() + frame.height() - g.V(3);
            const QRect tag((frame.left() + frame.left() + frame.width()) / 2 - width / 2, bottom - height, width, height);
            DrawFileNameTag(dc, tag, text);
        }
    }
    return true;
}

QString CPosesImagesView::PoseLabelText(const CTheDocument::POSE_SET &names)
{
    QStringList parts;
    for (const QString &name : names)
        parts << name;
    return parts.join(QStringLiteral(" \u00B7 "));
}

void CPosesImagesView::DrawPoseLabel(QPainter *dc, const QRect &strip, const QString &image)
{
    if (image.isEmpty())
        return;
    const CTheDocument::POSE_SET names = JobImageLinks::Of(m_doc).GetImagePoses(image);
    if (names.empty())
        return;
    const QString text = PoseLabelText(names);
    const GEOMETRY &g = Geometry();
    const QFontMetrics metrics(m_fonts.label);
    const int tw = metrics.horizontalAdvance(text);
    QRect box(strip.left() + (strip.width() - tw) / 2, strip.top(), tw, strip.height());
    box.adjust(-g.H(3), g.V(0.75), g.H(3), -g.V(0.75));
    // The box moves up and left by this offset and its shadow lands the same distance down and
    // right, so the pair stays centred. With dbuX 8 and dbuY 16 both offsets are 1, which puts the
    // shadow 2 pixels from the box.
    const int mx = int(g.dbuX * 0.75 / 4), my = int(g.dbuY * 0.75 / 8);
    box.translate(-mx, -my);
    dc->fillRect(box.translated(2 * mx, 2 * my), kShadow);
    dc->fillRect(box, Qt::white);
    OutlineRect(dc, box, kPosesOutline);
    dc->setFont(m_fonts.label);
    dc->setPen(Qt::black);
    const QRect textRect = box.adjusted(g.H(3), 0, -g.H(3), 0);
    dc->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                 metrics.elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
}
