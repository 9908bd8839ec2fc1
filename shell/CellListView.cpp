/*
 * Places, refreshes and paints the shared parts of a view made of picture cells. CreateCellWindows
 * must succeed before anything is placed; from then on a resize positions the bar, list and
 * marker, fits the grid to the list's new area and refreshes the buttons. The drawing helpers keep
 * no state between calls: CellPicture fetches a bitmap, DrawCellPicture paints it, and the box and
 * tag helpers add text in the view's fonts.
 */
#include "shell/CellListView.h"

#include "color/IcmRender.h"
#include "common/EventGuard.h"
#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"
#include "images/JobImages.h"
#include "platform/com/ComError.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolBar>

#include <algorithm>

namespace {

constexpr std::uint32_t kCellSrcCopy = 0x00CC0020;

} // namespace

CELL_FONTS::CELL_FONTS(int dbuY) : label(DefaultControlFaceName()), number(DefaultControlFaceName())
{
    // The product is cut to whole pixels: a dbuY of 20 gives 17 here and 18 for the number. At
    // least 1 is kept because QFont takes no pixel size of zero.
    label.setPixelSize(std::max(1, int(dbuY * 7.0 / 8)));
    number.setPixelSize(std::max(1, int(dbuY * 7.2 / 8)));
    tag = label;
}

CCellListView::CCellListView(int dbuY, QWidget *parent) : QWidget(parent), m_fonts(dbuY) {}

bool CCellListView::CreateCellWindows(const QString &barName, const CELL_LAYOUT_COMMANDS &ids, COwnerCellCtl *list,
                                      const QString &listName)
{
    m_toolBar = CreateCellLayoutBar(this, barName, ids, [this](int id) { RunCommand(id); });
    // Stored before the window is made, so DestroyCellList deletes the list even when creation
    // fails; the focus marker then stays null and PlaceCellWindows returns false.
    m_list = list;
    if (!CreateCellList(*m_list, this, listName))
        return false;
    m_focusMarker = m_list->CreateFocusMarker(this);
    return true;
}

void CCellListView::DestroyCellList()
{
    if (m_list) {
        m_list->DeleteAllItems();
        delete m_list;
        m_list = nullptr;
    }
}

bool CCellListView::PlaceCellWindows(int cx, int cy, int top)
{
    if (!m_toolBar || !m_list || !m_focusMarker)
        return false;
    const int barHeight = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, cy - barHeight, cx, barHeight);
    // With cy 600, a 24-pixel bar and top 0, the list is 576 high; a client shorter than the bar
    // gives 0, not a negative height.
    m_list->setGeometry(0, top, cx, std::max(0, cy - barHeight - top));
    m_focusMarker->setGeometry(cx - 16, cy - 16, 11, 11);
    m_focusMarker->raise();
    return true;
}

void CCellListView::LayoutChildren(int cx, int cy)
{
    // The list needs its new geometry first, because the grid is computed from its client area.
    PlaceCellWindows(cx, cy, 0);
    RelayoutCells();
}

void CCellListView::resizeEvent(QResizeEvent *e)
try {
    QWidget::resizeEvent(e);
    LayoutChildren(width(), height());
} catch (...) {
    ReportEventFailure();
}

void CCellListView::focusInEvent(QFocusEvent *e)
try {
    QWidget::focusInEvent(e);
    if (m_list)
        m_list->setFocus();
} catch (...) {
    ReportEventFailure();
}

void CCellListView::RelayoutCells()
{
    if (!m_list)
        return;
    ArrangeCellGrid(*m_list, m_arrange);
    RefreshToolBar();
}

void CCellListView::RefreshToolBar()
{
    if (m_toolBar)
        UpdateCellLayoutBar(m_toolBar, *this);
}

std::shared_ptr<jvqImage::IBitmap> CCellListView::CellPicture(CTheDocument &doc, const QString &image, bool quick,
                                                              bool &ready)
{
    auto bitmap = JobImages::Of(doc).GetCachedOrLoadedImageBitmap(image, 4, !quick);
    // Read before the reset below; afterwards an empty bitmap would look like one still to be
    // loaded.
    ready = bitmap != nullptr;
    if (bitmap && (bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0))
        bitmap.reset();
    return bitmap;
}

void CCellListView::DrawSunkenFrame(QPainter *dc, const QRect &r)
{
    dc->fillRect(QRect(r.left() - 1, r.top() - 1, r.width() + 2, 1), kShadow);
    dc->fillRect(QRect(r.left() - 1, r.top() - 1, 1, r.height() + 2), kShadow);
    // right() and bottom() are the last pixels inside r: for a 20-pixel square at 10 they are 29,
    // so white falls on 30. Drawn last, white also takes the top-right and bottom-left corners.
    dc->fillRect(QRect(r.left() - 1, r.bottom() + 1, r.width() + 2, 1), Qt::white);
    dc->fillRect(QRect(r.right() + 1, r.top() - 1, 1, r.height() + 2), Qt::white);
}

void CCellListView::OutlineRect(QPainter *dc, const QRect &r, const QColor &colour)
{
    dc->fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    dc->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    dc->fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
    dc->fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
}

void CCellListView::DrawCellPicture(QPainter &painter, const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                    const QRect &dest, const QRectF &src)
{
    if (!bitmap || dest.isEmpty())
        return;
    const QRectF part = src.isEmpty() ? QRectF(0, 0, bitmap->GetWidth(), bitmap->GetHeight()) : src;
    IcmTarget target(&painter);
    IcmDisplay icm(target);
    if (FAILED(icm.DrawImage(1, bitmap, dest, part, kCellSrcCopy)))
        painter.drawImage(QRectF(dest), bitmap->GetImage(), part);
}

void CCellListView::DrawNumberBox(QPainter *dc, const QRect &box, const QString &text, bool imageOff, int shadowOffset,
                                  const QColor &outline) const
{
    // The shadow goes down first so that the box covers all but its lower and right edges.
    dc->fillRect(box.translated(shadowOffset, shadowOffset), kShadow);
    dc->fillRect(box, imageOff ? kLightGrey : QColor(Qt::white));
    OutlineRect(dc, box, outline);
    dc->setFont(m_fonts.number);
    dc->setPen(Qt::black);
    dc->drawText(box.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, text);
}

void CCellListView::DrawFileNameTag(QPainter *dc, const QRect &tag, const QString &text) const
{
    FrostPaintedRect(dc, tag);
    OutlineRect(dc, tag, kLightGrey);
    dc->setFont(m_fonts.tag);
    dc->setPen(Qt::black);
    // Measured with the font that draws it, or the shortened text could overrun the tag.
    dc->drawText(tag, Qt::AlignCenter | Qt::TextSingleLine,
                 QFontMetrics(m_fonts.tag).elidedText(text, Qt::ElideRight, tag.width()));
}
