// Painting of the match view's cells, off-screen: the background and rules with the selection
// marker, the row's picture as it will print (crop, background, mask, colour-managed) with
// its number tab, file-name tag and camera-card strip, and the label of what the row is
// matched with, with the marks of locked rows and of subjects with several rows.
#include "screens/match/MatchView.h"

#include "common/AspectRatios.h"
#include "common/BlendTable.h"

#include "common/MemDC.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"
#include "images/CellPictures.h"
#include "images/ImagesList.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/ScaledMasks.h"

#include <QPainter>
#include <QPolygon>


namespace {

// Unpacks a colour whose red sits in the lowest byte, so the hex digits read blue, green, red.
// 0xFFF0DC gives red 220, green 240 and blue 255, a light blue rather than a cream.
QColor Rgb(std::uint32_t colorref)
{
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

const QColor kOutline = Rgb(0x202020);

// The paper under the pictures: plain white (the images view's is hatched).
constexpr CellPictures::Paper kMatchPaper{2, 0};

} // namespace

void CMatchView::DrawSelectionMarker(QPainter *dc, const QRect &marker)
{
    dc->fillRect(marker, kShadow);
    OutlineRect(dc, marker, Qt::black);
}

// Returns whether the cell is finished; false means the picture was not ready and the cell needs
// drawing again. Index -1 stands for no row and gets the background alone.
bool CMatchView::DrawItem(COwnerCellCtl *, QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip, int state)
{
    // Everything below paints into this buffer, and both return paths call BlitBack after their
    // last drawing step.
    jvq::TMemDC<void> mem;
    mem.Create(dc, rcClip);
    QPainter *p = mem.GetDC();
    // What a cell shows before the document is asked: its background, its rules and, when
    // selected, the marker (the selection is the list's, not the document's).
    auto background = [&] {
        // The fill covers the clip, while the rules are placed from the whole cell, so a partial
        // repaint leaves them where they were.
        p->fillRect(rcClip, Rgb(index == -1 ? 0xE0E0E0 : 0xD0D0D0));
        p->fillRect(QRect(rcCell.left(), rcCell.top(), rcCell.width(), 1), Qt::white);
        p->fillRect(QRect(rcCell.left(), rcCell.bottom(), rcCell.width(), 1), kShadow);
        if (index != -1 && m_list && m_list->GetSelectOrder(ITEMREF(index)) != 0)
            DrawSelectionMarker(p, GetMarkerRect(rcCell));
    };
    background();
    if (index == -1) {
        mem.BlitBack();
        return true;
    }
    const QString row = RowOfIndex(index);
    bool image = true, label = true;
    // Both parts share one try block, so a failure in the label also wipes a picture that was
    // already drawn.
    try {
        image = DrawImagePart(p, GetImageRect(rcCell), row, state == COwnerCellCtl::DRAW_MAYDEFER);
        label = DrawLabelPart(p, GetLabelRect(rcCell), row);
    } catch (const std::exception &) {
        // A row the document cannot answer for shows the cell's background alone, and counts
        // as drawn: drawing it again at idle time would only fail again.
        background();
        image = label = true;
    }
    mem.BlitBack();
    return image && label;
}

// Returns false in one case: CellPicture gave no bitmap and cleared ready. A row without an image,
// or without room for a frame, counts as drawn.
bool CMatchView::DrawImagePart(QPainter *dc, const QRect &area, const QString &rowId, bool quick)
{
    if (rowId.isEmpty() || !m_doc.MatchHasImage(rowId))
        return true;
    const GEOMETRY &g = Geometry();
    const int number = m_doc.GetMatchImageNumber(rowId);
    const QString image = m_doc.GetMatchImageId(rowId);
    // The row has a place for an image but none assigned yet, so its number stands centred in the
    // area instead.
    if (image.isEmpty()) {
        dc->setFont(m_fonts.number);
        dc->setPen(Qt::black);
        dc->drawText(area, Qt::AlignCenter | Qt::TextSingleLine, QString::number(number));
        return true;
    }
    bool ready = true;
    const auto bitmap = CellPicture(m_doc, image, quick, ready);
    if (!bitmap)
        return ready;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();

    QRect rest = area;
    if (m_showCameraCards) {
        // The strip shows the bottom fifth of the picture without its outer tenths, stretched to
        // the area's width less a margin on both sides. A 1000 x 800 bitmap gives a source of 800
        // x 160 starting at (100, 640); in a strip 200 wide the height is 160 * 200 / 800 = 40.
        const int W = g.H(4);
        const int sx0 = w * 10 / 100, sx1 = w * 90 / 100, sy0 = h * 80 / 100;
        // A bitmap too narrow for a strip (or too short) shows none.
        if (sx1 - sx0 > 0 && h - sy0 >= 1) {
            const int stripHeight = (h - sy0) * (area.width() - 2 * W) / (sx1 - sx0);
            const QRect dest(area.left() + W, area.top() + area.height() - stripHeight, area.width() - 2 * W, stripHeight);
            if (stripHeight > 0 && dest.width() > 0) {
                DrawCellPicture(*dc, bitmap, dest, QRectF(sx0, sy0, sx1 - sx0, h - sy0));
                DrawSunkenFrame(dc, dest.adjusted(1, 1, -1, -1));
                // The picture gives up this height only when the strip was really drawn; otherwise
                // it keeps the whole area.
                rest.setBottom(rest.bottom() - stripHeight - g.V(0.5));
            }
        }
    }

    // The frame takes the bitmap's own proportions, within what the strip left over.
    const QRect frame = FitAspectInside(rest, w, h);
    if (frame.isEmpty())
        return true;
    const CROPSCALE crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(image);
    const auto background = JobBackgrounds::Of(m_doc).GetImageBackgroundBitmap(image, false);
    const auto mask = JobImageAdjustments::Of(m_doc).IsImageMaskOn(image)
                          ? JobBackgrounds::Of(m_doc).GetImageMaskBitmap(image, false)
                          : nullptr;
    // The crop moves and scales the picture's rectangle, not the frame. An empty size tells the
    // layers that there is no background.
    PICTURE_LAYERS layers(frame, CropMovedRect(frame, crop.x, crop.y, crop.scale),
                          background ? QSize(background->GetWidth(), background->GetHeight()) : QSize(), mask != nullptr,
                          m_doc.GetAspectRatios().trim);
    layers.paper = [](QPainter &p, const QRect &r) { p.fillRect(r, Qt::white); };
    // These callbacks hold references to the local bitmaps, so layers must not be kept beyond this
    // call.
    layers.draw = [&](QPainter &p, const QRect &dest, bool isBackground) {
        const auto &source = isBackground ? background : bitmap;
        DrawCellPicture(p, source, dest);
    };
    layers.drawMask = [&](QPainter &p, const QRect &target) { ScaledMasks::ForCells().Draw(p, mask, target); };
    CellPictures::ForCells().Paint(*dc, m_blend, layers,
                                   CellPictures::KeyOf(layers, kMatchPaper, bitmap, background, mask));
    DrawSunkenFrame(dc, frame);

    if (m_showNumbers) {
        const QString text = QStringLiteral("  %1  ").arg(number);
        const QFontMetrics metrics(m_fonts.number);
        const int tw = metrics.horizontalAdvance(text);
        // The tab's right end should overlap the frame by H(1), but its left end may not pass
        // H(2.5) outside the area. With area.left 100, frame.left 130, H(1) = 4 and H(2.5) = 10, a
        // tab 30 wide starts at 104; one 60 wide would start at 74 and is held at 90.
        const int left = std::max(area.left() - g.H(2.5), frame.left() + g.H(1) - tw);
        const QRect tab(left, frame.top() + g.V(2), tw, g.V(8));
        DrawNumberBox(dc, tab, text, JobImageAdjustments::Of(m_doc).IsImageOff(image), g.H(1), kOutline);
    }

    if (m_showTags) {
        const QString text = JobImageAdjustments::Of(m_doc).GetImageDisplayName(image, m_tagExtension);
        const QFontMetrics metrics(m_fonts.tag);
        // The tag is as wide as its text plus padding, up to this limit. In a very narrow frame
        // the limit can fall to zero or below, and then no tag is drawn.
        const int limit = frame.width() - g.H(2);
        const int tw = metrics.horizontalAdvance(text) + g.H(3) < limit ? metrics.horizontalAdvance(text) + g.H(3) : limit;
        const int th = metrics.height() + g.V(1);
        // QRect::bottom() is the last row inside, hence the + 1. A frame covering rows 0 to 99
        // with th = 12 and V(2.5) = 5 puts the tag at rows 83 to 94.
        const QRect tag(frame.left() + (frame.width() - tw) / 2, frame.bottom() + 1 - th - g.V(2.5), tw, th);
        if (tw > 0)
            DrawFileNameTag(dc, tag, text);
    }
    return true;
}

// Returns true on both paths, so only the picture can ask for another drawing.
bool CMatchView::DrawLabelPart(QPainter *dc, const QRect &area, const QString &rowId)
{
    if (rowId.isEmpty() || !m_doc.IsMatched(rowId))
        return true;
    const GEOMETRY &g = Geometry();
    QString text;
    QColor fill = Qt::white;
    QColor corner;
    bool hasCorner = false;
    if (m_doc.IsMatchedWithFolder(rowId)) {
        text = m_doc.GetFolderMatchTableText(m_doc.GetMatchedFolderId(rowId));
        fill = Rgb(0xFFF0DC);
    } else if (m_doc.IsMatchedWithSubject(rowId)) {
        const QString subject = m_doc.GetMatchedSubjectId(rowId);
        text = m_doc.GetItemMatchTableText(subject, m_doc.GetMatchImageId(rowId));
        const ID_LIST rows = m_doc.GetMatchIdsFor(subject);
        // The corner mark appears from two rows per subject upwards. The loop looks for the main
        // row: the first primary one if IsPrimaryImageFirst, otherwise the last. With B and C
        // primary among A, B, C, that is B or C respectively.
        if (rows.size() >= 2) {
            hasCorner = true;
            QString main;
            for (const QString &r : rows.Items()) {
                if (m_doc.IsMatchPrimary(r)) {
                    main = r;
                    if (m_doc.IsPrimaryImageFirst())
                        break;
                }
            }
            // Light red means that no row is primary, the dark outline colour that this row is the
            // main one, and light grey that another row is.
            corner = main.isEmpty() ? Rgb(0x6060FF) : main == rowId ? kOutline : kLightGrey;
        }
    } else {
        text = m_doc.GetMatchMiscText(rowId);
        fill = Rgb(0xF0FFE6);
    }
    QRect box(area.left() + g.H(1), area.top() + g.V(1), area.width() - g.H(1) - g.H(1.5), area.height() - g.V(1) - g.V(3));
    const bool locked = m_doc.IsMatchLocked(rowId);
    // An unlocked label looks raised: the box moves up and left, and its shadow falls down and
    // right. The shift must come before the rest, because the text, corner and lock bar are all
    // placed from box.
    if (!m_doc.IsMatchTableLocked() && !locked) {
        const int dx = g.H(0.75), dy = g.V(0.75);
        box.translate(-dx, -dy);
        dc->fillRect(box.translated(g.H(1.5), g.V(1.5)), kShadow);
    }
    dc->fillRect(box, fill);
    OutlineRect(dc, box, kOutline);
    dc->setFont(m_fonts.label);
    dc->setPen(Qt::black);
    const QRect textRect = box.adjusted(g.H(2), 0, -g.H(2), 0);
    dc->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                 QFontMetrics(m_fonts.label).elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
    if (hasCorner) {
        const int r = box.right(), b = box.bottom();
        QPolygon triangle;
        triangle << QPoint(r, b) << QPoint(r - g.H(6), b) << QPoint(r, b - g.V(6));
        // Save and restore keep the triangle's missing pen and its brush from reaching later
        // drawing.
        dc->save();
        dc->setPen(Qt::NoPen);
        dc->setBrush(corner);
        dc->drawPolygon(triangle);
        dc->restore();
    }
    if (locked) {
        const int bw = g.H(8), bh = g.V(3);
        // The lock mark is a dark bar centred on the label, its lower end touching the top of the
        // box.
        dc->fillRect(QRect(box.left() + (box.width() - bw) / 2, box.top() - bh, bw, bh), kOutline);
    }
    return true;
}
