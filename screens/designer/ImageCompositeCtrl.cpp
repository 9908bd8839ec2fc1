/*
 * Shows a page composite scaled to fit a widget, with optional rulers, grid, cut marks, a
 * selection frame and rubber bands. Layout turns the widget's size and the composite's size into
 * the page rectangle; rulers, grid, cut lines, parse items and selection frames are derived from
 * that rectangle, so they are recomputed after it. The composite reports changes through a sink,
 * and HandleChange then refreshes the layout if needed, the item list and the selection. Painting
 * copies a cached page image that is rendered anew when marked dirty, then draws the overlays on
 * top, so a moving band costs no page render.
 */
#include "screens/designer/ImageCompositeCtrl.h"

#include "color/IcmRender.h"
#include "common/EventGuard.h"
#include "controls/ControlCommon.h"
#include "design/DesignSizes.h"
#include "engine/imaging/PageKinds.h"
#include "screens/designer/DesignerSettings.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

using jvqImage::Frame;
using jvqImage::TJvqSize;

namespace {

const QColor kCanvasGrey(194, 194, 194);
const QColor kPageOutline(128, 128, 128);

// Inverts one pixel of an RGB32 image, when it lies on it.
void InvertCanvasPixel(QImage &image, int x, int y)
{
    // Grid marks are several pixels wide and centred on grid points, so a point at the page's edge
    // yields pixels outside the image; they are dropped here before scanLine is indexed.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    // The alpha byte is forced back to opaque after the inversion: white 0xffffffff becomes
    // 0xff000000, black.
    line[x] = (~line[x] & 0x00ffffffu) | 0xff000000u;
}

// The right and bottom of a RECT lie one past the last pixel, whereas QRect is built from a width.
// Left 10 and right 110 give a width of 100, and QRect::right() is then 109.
QRect CanvasRectOf(const jvqImage::RECT &r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

/// The canvas's sink on the composite's change events; cut off when the canvas goes.
class CImageCompositeCtrl::EventsSink : public jvqImage::IImageEvents
{
public:
    // The pointer back to the canvas is not owning. The composite is handed the sink as a shared
    // pointer, so the sink can outlive the canvas, and Disconnect must be called before the canvas
    // goes.
    explicit EventsSink(CImageCompositeCtrl *canvas) : m_canvas(canvas) {}
    void OnImageChanged(jvqImage::IFrameObject *) override
    {
        if (m_canvas)
            m_canvas->OnCompositeChanged();
    }
    void Disconnect() { m_canvas = nullptr; }

private:
    CImageCompositeCtrl *m_canvas;
};

// No layout happens here: the page rectangle and the items come from the first resize event or
// from SetImage, whichever is first. Until then the derived lists are empty.
CImageCompositeCtrl::CImageCompositeCtrl(CImageCompositeCtrlUser *owner, QWidget *parent, bool clientEdge)
    : QWidget(parent), m_owner(owner), m_sink(std::make_shared<EventsSink>(this)), m_clientEdge(clientEdge)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer clears the background before a paint event, so paintEvent has to cover the area
    // itself with rulers, margins and page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_trackUnitStart = m_trackUnitEnd = jvqImage::TJvqPoint();
    m_bandUnitStart = m_bandUnitEnd = jvqImage::TJvqPoint();
    UpdateCursor(QPoint(-1, -1));
}

CImageCompositeCtrl::~CImageCompositeCtrl()
{
    // The sink is cut off before Unadvise, so a change event raised during or after the teardown
    // finds a null canvas and does nothing.
    m_sink->Disconnect();
    if (m_image && m_cookie)
        m_image->Unadvise(m_cookie);
}

// ---- the composite

void CImageCompositeCtrl::SetImage(const std::shared_ptr<IUnknown> &unknown)
{
    const auto image = QueryInterface<jvqImage::IImage>(unknown);
    // Setting the same composite again keeps the selection, the cut marks and the subscription.
    if (image == m_image)
        return;
    m_selection.RemoveAllParseItems();
    m_selectionFrames.Reset();
    // The drag frame still holds the old rectangles at this point, which is what makes the old
    // handles get painted over. Clearing it first would leave nothing to invalidate.
    UpdateSelectionArea();
    m_dragFrame.Clear();
    if (m_image) {
        if (m_cookie)
            m_image->Unadvise(m_cookie);
        m_cookie = 0;
        // A stand-by size of one whole parent keeps the later divisions by width and height
        // defined while no composite is set.
        m_imageSize = TJvqSize(jvqImage::UNITS_PARENT, 1, 1, 0);
        m_image.reset();
    }
    if (image) {
        m_imageSize = image->GetSize();
        m_cookie = image->Advise(m_sink);
        m_image = image;
    }
    // Cut marks belong to one composite, so a caller sets them after SetImage; marks set earlier
    // are lost here.
    m_cutMarks.Reset();
    // Layout needs the new image and size, and RebuildItems below needs the page rectangle that
    // Layout computes, so this order matters.
    Layout();
    update();
    if (m_image) {
        RebuildItems();
        m_selection.RebindParseItems(m_items);
    } else {
        // Items of a composite no longer shown must not be reached by Tab or a selection call.
        m_items.reset();
    }
}

void CImageCompositeCtrl::SetCutMarks(const CUTMARKS &marks)
{
    // The marks are stored even without an image, but lines are computed from them only once there
    // is one.
    m_cutMarks = marks;
    if (m_image) {
        update(m_canvasArea);
        ComputeCutMarks();
    }
}

void CImageCompositeCtrl::OnCompositeChanged()
{
    // An operation of the canvas itself, such as DeleteSelection, raises one event per step. They
    // are ignored here because the operation calls HandleChange once when it is done.
    if (m_ownChange)
        return;
    if (m_outsideDepth > 0) {
        // However many events arrive within the bracket, a single flag remembers them, and the
        // matching EndOutsideChanges handles them in one go.
        m_outsidePending = true;
        return;
    }
    HandleChange();
}

void CImageCompositeCtrl::BeginOutsideChanges()
{
    // Brackets nest, and each call needs its EndOutsideChanges; until the count is back at zero
    // the canvas keeps showing its old items and layout.
    ++m_outsideDepth;
}

void CImageCompositeCtrl::EndOutsideChanges()
{
    // With two nested brackets the first call lowers the depth from 2 to 1 and returns, and the
    // second reaches 0 and goes on. The zero test comes first, so an unmatched call cannot drive
    // the count below zero.
    if (m_outsideDepth == 0 || --m_outsideDepth > 0)
        return;
    if (m_outsidePending) {
        // The flag is reset before the handling, so a bracket opened from the owner's callback
        // starts with nothing pending.
        m_outsidePending = false;
        if (!m_ownChange)
            HandleChange();
    }
}

void CImageCompositeCtrl::HandleChange()
{
    if (m_ownChange)
        return;
    if (m_owner)
        m_owner->OnImageChanged();
    // The image is tested after the owner's callback, not before it, so a composite taken away
    // during the callback is noticed.
    if (!m_image)
        return;
    const TJvqSize size = m_image->GetSize();
    TJvqSize stored = m_imageSize;
    // The stored size is converted to the new units before comparing, so 8 inches and 203.2 mm can
    // count as equal. The comparison is exact; a rounding difference merely leads to a new layout.
    stored.width = jvqImage::ConvertUnits(stored.width, stored.units, size.units);
    stored.height = jvqImage::ConvertUnits(stored.height, stored.units, size.units);
    if (stored.width == size.width && stored.height == size.height && stored.rotation == size.rotation) {
        // An unchanged size leaves the page rectangle where it is, so the cached picture is the
        // part to renew and the rulers stay valid.
        m_pageDirty = true;
        update(m_canvasArea);
    } else {
        m_imageSize = size;
        Layout();
        update();
    }
    // The parse creates new item objects, so the selection has to be bound to the new list before
    // its frames are rebuilt from it.
    RebuildItems();
    m_selection.RebindParseItems(m_items);
    RebuildSelection();
    // The owner is told even if the same objects are still selected, because their position or
    // size may have changed.
    if (m_selection.GetSize() > 0 && m_owner)
        m_owner->OnSelectionChanged();
}

// Gives the page as a frame with its top left corner at the origin. A frame takes its centre
// first, hence the halves. For parent units the size is a share of the page rectangle: 400 by 300
// pixels with shares 1 and 0.5 gives 400 by 150, centred at 200, 75.
Frame CImageCompositeCtrl::PageFrame() const
{
    const TJvqSize &s = m_imageSize;
    if (s.units == jvqImage::UNITS_PARENT) {
        const double w = m_page.width() * s.width, h = m_page.height() * s.height;
        return Frame(jvqImage::UNITS_ABSTRACT, w / 2, h / 2, w, h, 0);
    }
    return Frame(s.units, s.width / 2, s.height / 2, s.width, s.height, 0);
}

jvqImage::TJvqMapping CImageCompositeCtrl::PageMapping() const
{
    // The edges are left plus width and top plus height, since QRect::right() and bottom() lie one
    // pixel short of them.
    const jvqImage::RECT rect{m_page.left(), m_page.top(), m_page.left() + m_page.width(),
                              m_page.top() + m_page.height()};
    jvqImage::TJvqMapping mapping(rect);
    mapping.SetFrameToRect(PageFrame(), rect);
    return mapping;
}

// Parses the composite into a new list and swaps it in on success. On failure m_items becomes
// null, which the other methods read as a canvas without items. Selected items still refer to the
// old list until the caller rebinds them.
void CImageCompositeCtrl::RebuildItems()
{
    if (!m_image)
        return;
    try {
        m_imageSize = m_image->GetSize();
        // An empty page gives no usable mapping; throwing takes the same way out as a failed parse
        // and leaves no items.
        if (m_page.isEmpty())
            throw std::runtime_error("no page");
        auto items = std::make_shared<jvqImage::ImageParseItems>();
        jvqImage::ParseInto(m_image, PageMapping(), PageFrame(), 0x1001, *items);
        // Keep the page and its direct children: deeper objects move with their holder.
        const auto *composite = static_cast<const jvqImage::IFrameObject *>(m_image.get());
        // The index stays put after a removal because the next item moves into the gap. In the
        // list page, A, child of A, B, the child goes from index 2 and B is tested at 2 next.
        for (int i = 0; i < items->Count();) {
            const auto parent = items->At(i)->Parent();
            if (parent && parent->Object().get() != composite)
                items->Remove(Variant(std::int32_t(i)));
            else
                ++i;
        }
        m_items = items;
    } catch (...) {
        m_items.reset();
    }
}

int CImageCompositeCtrl::GetItemCount() const
{
    return m_items ? m_items->Count() : 0;
}

std::shared_ptr<jvqImage::ImageParseItem> CImageCompositeCtrl::GetItemAt(int index) const
{
    return ItemAt(index);
}

CImageCompositeCtrl::ItemPtr CImageCompositeCtrl::ItemAt(int index) const
{
    // Null without an item list; an index outside the list is left to At to deal with.
    return m_items ? m_items->At(index) : nullptr;
}

bool CImageCompositeCtrl::IsSelected(const jvqImage::IImageParseItem *item) const
{
    return item && m_selection.ContainsParseItem(item);
}

bool CImageCompositeCtrl::IsPageItem(const ItemPtr &item) const
{
    // Both sides are compared as IFrameObject pointers, since the addresses of different base
    // classes of one object need not be equal.
    return item && m_image && item->Object().get() == static_cast<const jvqImage::IFrameObject *>(m_image.get());
}

QRect CImageCompositeCtrl::ItemRect(const ItemPtr &item) const
{
    return canvas::DeviceRect(item->GetDeviceFrame());
}

// Keeps three records in step: the drag frame in device pixels, the selection frames in page
// units, and the list of items. It neither repaints nor tells the owner, and it does not look for
// duplicates; callers see to that.
void CImageCompositeCtrl::AddToSelection(const ItemPtr &item)
{
    m_dragFrame.AddRect(ItemRect(item));
    m_selectionFrames.Add(canvas::ConvertFrame(item->GetPlacedFrame(), m_imageSize.units));
    m_selection.AddParseItem(item);
}

void CImageCompositeCtrl::RemoveFromSelection(const ItemPtr &item)
{
    // The rectangle and frame are computed afresh to name what to remove, so the item must still
    // lie where it lay when added. After a move, RebuildSelection is the way to bring the records
    // in line.
    m_dragFrame.RemoveRect(ItemRect(item));
    m_selectionFrames.Remove(canvas::ConvertFrame(item->GetPlacedFrame(), m_imageSize.units));
    m_selection.RemoveParseItem(item.get());
}

// Callers that want the old handles wiped call UpdateSelectionArea before this, as the drag
// frame's rectangle is gone afterwards.
void CImageCompositeCtrl::ClearSelection()
{
    m_selection.RemoveAllParseItems();
    m_selectionFrames.Reset();
    m_dragFrame.Clear();
}

// Takes the item list as the truth and derives the drag frame and selection frames from it again.
// The area is invalidated before and after, so handles vanish from the old place and appear at the
// new one.
void CImageCompositeCtrl::RebuildSelection()
{
    UpdateSelectionArea();
    m_selectionFrames.Reset();
    m_dragFrame.Clear();
    for (int i = 0; i < m_selection.GetSize(); ++i) {
        const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(i));
        if (!item)
            continue;
        m_dragFrame.AddRect(ItemRect(item));
        m_selectionFrames.Add(canvas::ConvertFrame(item->GetPlacedFrame(), m_imageSize.units));
    }
    UpdateSelectionArea();
}

// The selection frame reaches a few pixels beyond its rectangles with its handles.
void CImageCompositeCtrl::UpdateSelectionArea()
{
    const QRect r = m_dragFrame.GetBoundingRect();
    if (!r.isEmpty())
        update(r.adjusted(-5, -5, 5, 5));
}

void CImageCompositeCtrl::SelectOnly(const ItemPtr &item)
{
    UpdateSelectionArea();
    ClearSelection();
    if (item) {
        AddToSelection(item);
        // Style 2 is for the page itself and 1 for an object on it. A null item just clears the
        // selection and keeps the last style.
        m_handleStyle = IsPageItem(item) ? 2 : 1;
        m_dragFrame.SetHandleStyle(m_handleStyle);
    }
    UpdateSelectionArea();
}

// Finds the item by the identity of its object. An object nested deeper than the page's direct
// children is not in the list, and then the selection stays as it was and the owner hears nothing.
void CImageCompositeCtrl::SelectItemOfImage(const std::shared_ptr<jvqImage::IFrameObject> &object)
{
    if (!m_items || !object)
        return;
    for (int i = 0; i < m_items->Count(); ++i) {
        const ItemPtr item = m_items->At(i);
        if (item->Object().get() == object.get()) {
            SelectOnly(item);
            if (m_owner)
                m_owner->OnSelectionChanged();
            return;
        }
    }
}

void CImageCompositeCtrl::SetSelection(const CParseItemList *items)
{
    if (!m_items)
        return;
    UpdateSelectionArea();
    // The selection is emptied before the given list is read, so the argument must not be
    // m_selection itself. A null list ends here as an empty selection.
    ClearSelection();
    if (items) {
        for (int i = 0; i < items->GetSize(); ++i) {
            const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(items->GetAt(i));
            if (!item)
                continue;
            AddToSelection(item);
            // Each item overwrites the style, so in a mixed selection the last one added decides
            // it.
            m_handleStyle = IsPageItem(item) ? 2 : 1;
        }
    }
    m_dragFrame.SetHandleStyle(m_handleStyle);
    UpdateSelectionArea();
    if (m_owner)
        m_owner->OnSelectionChanged();
}

void CImageCompositeCtrl::SelectItemsAt(const std::vector<int> &indices)
{
    if (!m_items)
        return;
    CParseItemList items;
    for (int index : indices) {
        const ItemPtr item = ItemAt(index);
        // Repeated indices and null items are skipped: 2, 2, 4 selects two items. An empty vector
        // clears the selection.
        if (item && !items.ContainsParseItem(item.get()))
            items.AddParseItem(item);
    }
    SetSelection(&items);
}

// The indices follow the order of selection, not that of the items: selecting item 3 and then item
// 1 gives 3, 1. The match is by pointer, so a selected item that is not in the current list yields
// no index.
std::vector<int> CImageCompositeCtrl::GetSelectionIndices() const
{
    std::vector<int> indices;
    if (!m_items)
        return indices;
    for (int s = 0; s < m_selection.GetSize(); ++s) {
        const auto *wanted = m_selection.GetAt(s).get();
        for (int i = 0; i < m_items->Count(); ++i) {
            if (static_cast<const jvqImage::IImageParseItem *>(m_items->At(i).get()) == wanted) {
                indices.push_back(i);
                break;
            }
        }
    }
    return indices;
}

bool CImageCompositeCtrl::CanDeleteSelection() const
{
    if (m_selection.GetSize() == 0)
        return false;
    // The page itself cannot be deleted from within, so a selection that includes it is refused as
    // a whole.
    for (int i = 0; i < m_selection.GetSize(); ++i)
        if (IsPageItem(std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(i))))
            return false;
    return true;
}

void CImageCompositeCtrl::DeleteSelection()
{
    if (m_selection.GetSize() == 0)
        return;
    UpdateSelectionArea();
    // Silences the sink while objects are removed; otherwise each removal would rebuild the items
    // and rebind the selection in the middle of this loop.
    m_ownChange = true;
    try {
        while (m_selection.GetSize() > 0) {
            const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(0));
            // The item leaves the selection before its object leaves the composite. That shortens
            // the list in each round, so the loop ends even when an item has no holder to be
            // removed from.
            m_selection.RemoveParseItemAt(0);
            const auto parent = item ? item->Parent() : nullptr;
            const auto holder = parent ? QueryInterface<jvqImage::IImage>(parent->Object()) : nullptr;
            if (holder)
                holder->Remove(item->Object());
        }
    } catch (...) {
        m_ownChange = false;
        // Items not yet reached are still selected, so the frames are rebuilt for them before the
        // exception goes on to the caller.
        RebuildSelection();
        throw;
    }
    // The flag must be down before HandleChange, which returns at once while it is set.
    m_ownChange = false;
    m_selectionFrames.Reset();
    m_dragFrame.Clear();
    HandleChange();
}

// ---- settings-driven updates

void CImageCompositeCtrl::SetShowTracker(bool show)
{
    if (show == m_showTracker)
        return;
    m_showTracker = show;
    UpdateOverlayRect(TrackerRect());
}

Frame CImageCompositeCtrl::GetTrackedFrame() const
{
    // Without an image, or with ends measured in different units, there is no meaningful frame,
    // and the unit frame stands in.
    if (!m_image || m_trackUnitStart.units != m_trackUnitEnd.units)
        return canvas::UnitFrame();
    const auto &a = m_trackUnitStart, &b = m_trackUnitEnd;
    // Works for a drag in either direction. Ends at 2, 1 and 5, 3 give a centre of 3.5, 2, a width
    // of 3 and a height of 2.
    return Frame(a.units, (a.x + b.x) / 2, (a.y + b.y) / 2, std::fabs(b.x - a.x), std::fabs(b.y - a.y), 0);
}

void CImageCompositeCtrl::ResetTracking()
{
    // Equal start and end points make TrackerRect and BandRect empty, so nothing is drawn. No
    // repaint is asked for here; the old rectangle has to be invalidated before this call.
    m_trackStart = m_trackEnd = m_bandStart = m_bandEnd = QPoint();
    m_trackUnitStart = m_trackUnitEnd = m_bandUnitStart = m_bandUnitEnd = jvqImage::TJvqPoint();
}

// Rulers take their room from the canvas, so switching them moves and rescales the page. The
// items' device frames depend on that, hence the full chain of layout, items and selection. A
// resize takes the same path.
void CImageCompositeCtrl::UpdateRulers()
{
    Layout();
    update();
    RebuildItems();
    if (m_selection.RebindParseItems(m_items)) {
        RebuildSelection();
        if (m_owner)
            m_owner->OnSelectionChanged();
    } else {
        RebuildSelection();
    }
}

void CImageCompositeCtrl::UpdateCutMarks()
{
    if (!m_image)
        return;
    update(m_canvasArea);
    ComputeCutMarks();
}

void CImageCompositeCtrl::UpdateGrid()
{
    update(m_page);
    ComputeGrid();
    // The grid is drawn into the cached page image, so a change to it needs a new render. Cut
    // marks are an overlay and do without.
    m_pageDirty = true;
}

void CImageCompositeCtrl::SetMouseMode(int mode)
{
    // An unknown mode is ignored and the current one stays.
    if (mode != MouseSelect && mode != MouseDraw)
        return;
    m_mouseMode = mode;
}

// ---- layout

void CImageCompositeCtrl::resizeEvent(QResizeEvent *)
try {
    // The handler catches whatever this throws, as exceptions must not pass through Qt's event
    // dispatch.
    UpdateRulers();
} catch (...) {
    ReportEventFailure();
}

// Cuts the widget down from outside to inside: rulers, sunken edge, a free margin, then the page
// centred in what remains. The margins, ruler ticks, grid and cut lines are computed last because
// they depend on the page rectangle.
void CImageCompositeCtrl::Layout()
{
    const int dpiX = logicalDpiX(), dpiY = logicalDpiY();
    QRect client = rect();
    m_topRuler = m_leftRuler = QRect();
    // A ruler is an eighth of an inch thick, 12 pixels at 96 dpi. In a widget smaller than that
    // the rulers are left out, which keeps the remaining area from turning negative.
    m_rulersShown = GetDesignerSettings().showRulers && client.width() >= dpiY / 8 && client.height() >= dpiX / 8;
    if (m_rulersShown) {
        m_topRuler = QRect(client.left(), client.top(), client.width(), dpiX / 8);
        m_leftRuler = QRect(client.left(), client.top(), dpiY / 8, client.height());
        client.setLeft(client.left() + dpiY / 8);
        client.setTop(client.top() + dpiX / 8);
    }
    m_edgeRect = client;
    m_canvasArea = client;
    if (m_clientEdge) {
        const QRect inner = client.adjusted(2, 2, -2, -2);
        // In a widget too small for the two-pixel edge the canvas area keeps its full size.
        if (inner.width() >= 0 && inner.height() >= 0)
            m_canvasArea = inner;
    }
    // A twelfth of an inch stays free on each side of the page, 8 pixels at 96 dpi, unless the
    // canvas is too small for it.
    const int mx = dpiX / 12, my = dpiY / 12;
    m_available = m_canvasArea;
    if (m_canvasArea.width() >= 2 * mx && m_canvasArea.height() >= 2 * my)
        m_available = m_canvasArea.adjusted(mx, my, -mx, -my);

    const TJvqSize &s = m_imageSize;
    const double aw = m_available.width(), ah = m_available.height();
    const double acx = m_available.left() + aw / 2, acy = m_available.top() + ah / 2;
    if (!m_image) {
        m_page = m_available;
    } else if (s.units == jvqImage::UNITS_PARENT) {
        const Frame area(jvqImage::UNITS_DEVICE, acx, acy, aw, ah, 0);
        // In parent units the size is a share of the available area. With 800 by 600 pixels and
        // shares 1 and 0.5, a box of 800 by 300 is fitted into the area.
        const Frame fitted = area.FitSize(TJvqSize(jvqImage::UNITS_DEVICE, s.width * aw, s.height * ah, 0));
        m_page = CanvasRectOf(fitted.GetBoundingFrame().GetRect());
    } else if (s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height)) {
        // The smaller ratio lets both sides fit. For an 8 by 10 page in 800 by 600 pixels the
        // ratios are 100 and 60, so the page becomes 480 by 600.
        const double scale = std::min(aw / s.width, ah / s.height);
        const Frame page(jvqImage::UNITS_DEVICE, acx, acy, s.width * scale, s.height * scale, 0);
        m_page = CanvasRectOf(page.GetBoundingFrame().GetRect());
    } else {
        // A zero, negative, infinite or NaN size ends up here. The empty page makes the ruler,
        // grid and cut mark steps stop early and RebuildItems drop the items.
        m_page = QRect();
    }
    const int canvasRight = m_canvasArea.left() + m_canvasArea.width();
    const int canvasBottom = m_canvasArea.top() + m_canvasArea.height();
    const int pageRight = m_page.left() + m_page.width(), pageBottom = m_page.top() + m_page.height();
    // Four strips, top, left, right and bottom, fill the canvas around the page without overlap.
    // Right and bottom edges are exclusive values, so one is taken off for QRect's inclusive
    // corners. With an empty page at the origin the last strip alone covers the canvas.
    m_margins[0] = QRect(QPoint(m_canvasArea.left(), m_canvasArea.top()), QPoint(canvasRight - 1, m_page.top() - 1));
    m_margins[1] = QRect(QPoint(m_canvasArea.left(), m_page.top()), QPoint(m_page.left() - 1, pageBottom - 1));
    m_margins[2] = QRect(QPoint(pageRight, m_page.top()), QPoint(canvasRight - 1, pageBottom - 1));
    m_margins[3] = QRect(QPoint(m_canvasArea.left(), pageBottom), QPoint(canvasRight - 1, canvasBottom - 1));

    ComputeRulers();
    ComputeGrid();
    ComputeCutMarks();
    m_pageDirty = true;
}

void CImageCompositeCtrl::ComputeRulers()
{
    // Cleared before the early return, so a page that has gone or lost its rulers leaves no old
    // ticks behind.
    m_topTicks.clear();
    m_leftTicks.clear();
    m_topLabels.clear();
    m_leftLabels.clear();
    if (!m_rulersShown || !m_image || m_page.isEmpty())
        return;
    const int dpiX = logicalDpiX(), dpiY = logicalDpiY();
    const TJvqSize &s = m_imageSize;
    const double pw = m_page.width(), ph = m_page.height();
    canvas::RulerTicks top, left;
    switch (s.units) {
    case jvqImage::UNITS_ABSTRACT:
        // Abstract units carry no physical length, so the number is read as centimetres or inches
        // according to the user's setting.
        if (DesignUsesMetricUnits()) {
            top = canvas::CentimetreTicks(dpiX, pw / s.width, pw);
            left = canvas::CentimetreTicks(dpiY, ph / s.height, ph);
        } else {
            top = canvas::InchTicks(dpiX, pw / s.width, pw);
            left = canvas::InchTicks(dpiY, ph / s.height, ph);
        }
        break;
    case jvqImage::UNITS_INCH:
        top = canvas::InchTicks(dpiX, pw / s.width, pw);
        left = canvas::InchTicks(dpiY, ph / s.height, ph);
        break;
    case jvqImage::UNITS_MM:
        // Converts millimetres to centimetres first: a page 203.2 mm wide drawn 480 pixels wide
        // has 480 / 20.32, about 23.6, pixels per centimetre.
        top = canvas::CentimetreTicks(dpiX, pw / (s.width * 0.1), pw);
        left = canvas::CentimetreTicks(dpiY, ph / (s.height * 0.1), ph);
        break;
    // Other units, such as shares of a parent, have no length a ruler could show.
    default:
        return;
    }
    QFont font(DefaultControlFaceName());
    font.setPixelSize(std::max(1, dpiY / 10));
    const QFontMetrics metrics(font);
    const int leading = metrics.ascent() + metrics.descent() - font.pixelSize();
    // The part of the line height beyond the font's pixel size, less one pixel, is taken off the
    // label's position, so the text sits close to the ruler's outer edge.
    const int adj = leading - 1 > 0 ? leading - 1 : 0;
    const int topBottom = m_topRuler.top() + m_topRuler.height(), topThick = m_topRuler.height();
    // A tick starts at the ruler's edge next to the canvas and reaches outwards by a percentage of
    // the thickness: 50 percent of 12 pixels is 6.
    for (const auto &[offset, pct] : top.ticks)
        m_topTicks.emplace_back(QPoint(m_page.left() + offset, topBottom - topThick * pct / 100),
                                QPoint(m_page.left() + offset, topBottom));
    const int leftRight = m_leftRuler.left() + m_leftRuler.width(), leftThick = m_leftRuler.width();
    for (const auto &[offset, pct] : left.ticks)
        m_leftTicks.emplace_back(QPoint(leftRight - leftThick * pct / 100, m_page.top() + offset),
                                 QPoint(leftRight, m_page.top() + offset));
    for (const auto &[offset, text] : canvas::RulerLabels(top))
        m_topLabels.emplace_back(QPoint(m_page.left() + offset + dpiX / 24, m_topRuler.top() - adj), text);
    // Left labels are turned to read upwards, so they are shifted up from their tick where the top
    // ones are shifted right.
    for (const auto &[offset, text] : canvas::RulerLabels(left))
        m_leftLabels.emplace_back(QPoint(m_leftRuler.left() - adj, m_page.top() + offset - dpiY / 24), text);
}

void CImageCompositeCtrl::ComputeGrid()
{
    m_grid = canvas::GridRecord();
    m_gridPoints = canvas::GridPoints();
    const DesignerSettings &settings = GetDesignerSettings();
    m_gridShown = settings.showGrid;
    m_snapOn = settings.snapToGrid;
    // Snapping needs the grid record even when the grid is not shown, so the work is skipped only
    // when both are off.
    if ((!m_gridShown && !m_snapOn) || !m_image || m_page.isEmpty())
        return;
    const TJvqSize &s = m_imageSize;
    m_grid = canvas::ComputeGrid(DesignerGridOptions(settings, DesignUsesMetricUnits()), s,
                                 m_page.width() / s.width, m_page.height() / s.height, logicalDpiX(), logicalDpiY());
    if (!m_grid.IsUsable()) {
        m_grid = canvas::GridRecord();
        // Both flags are lowered for a grid that cannot be used, so painting does not draw from an
        // empty record.
        m_gridShown = m_snapOn = false;
        return;
    }
    if (m_gridShown)
        m_gridPoints = canvas::BuildGridPoints(m_grid, m_page);
}

void CImageCompositeCtrl::ComputeCutMarks()
{
    if (!m_image)
        return;
    m_softCuts.clear();
    m_hardCuts.clear();
    m_cutMarksShown = GetDesignerSettings().showCutMarks;
    if (!m_cutMarksShown || m_page.isEmpty())
        return;
    const TJvqSize s = m_image->GetSize();
    const int top = m_page.top(), bottom = m_page.top() + m_page.height();
    const int left = m_page.left(), right = m_page.left() + m_page.width();
    const int canvasTop = m_canvasArea.top(), canvasBottom = m_canvasArea.top() + m_canvasArea.height();
    const int canvasLeft = m_canvasArea.left(), canvasRight = m_canvasArea.left() + m_canvasArea.width();
    // Marks with offsets along the horizontal direction are drawn as upright lines, so the offset
    // is scaled by the page's width.
    const bool vertical = m_cutMarks.horizontal;
    const double perUnit = vertical ? m_page.width() / s.width : m_page.height() / s.height;
    for (const CUTMARK &mark : m_cutMarks.marks) {
        const double offset = jvqImage::ConvertUnits(mark.offset, m_cutMarks.units, s.units);
        // Adding a half makes the later int() round to the nearest pixel: 2.51 units at 60 pixels
        // per unit is 150.6, then 151.1, so 151.
        const double at = offset * perUnit + 0.5;
        // Converting an infinite or NaN value to int is undefined, so such a mark is left out.
        if (!std::isfinite(at))
            continue;
        QLine line;
        if (vertical) {
            const int x = left + int(at);
            // The line runs past the page by two thirds of the way to the canvas edge. With the
            // page top at 30 and the canvas top at 0 it starts at 30 - 20 = 10.
            line = QLine(x, top + 2 * (canvasTop - top) / 3, x, bottom + 2 * (canvasBottom - bottom) / 3);
        } else {
            const int y = top + int(at);
            line = QLine(left + 2 * (canvasLeft - left) / 3, y, right + 2 * (canvasRight - right) / 3, y);
        }
        (mark.hard ? m_hardCuts : m_softCuts).push_back(line);
    }
}

// ---- painting

void CImageCompositeCtrl::RebuildPageImage()
{
    // Lowered before the drawing, so a render that fails is not tried again at each repaint.
    m_pageDirty = false;
    if (m_page.isEmpty()) {
        m_pageImage = QImage();
        return;
    }
    // The buffer is reused while the size stays the same; the white fill below covers what it
    // held.
    if (m_pageImage.size() != m_page.size())
        m_pageImage = QImage(m_page.size(), QImage::Format_RGB32);
    {
        QPainter painter(&m_pageImage);
        // The image's origin becomes the page's corner on the canvas, so the same mapping serves
        // for items and for rendering.
        painter.translate(-m_page.topLeft());
        painter.fillRect(m_page, Qt::white);
        painter.setPen(QPen(kPageOutline, 0));
        painter.setBrush(Qt::white);
        // An outline is drawn one pixel beyond the given width and height, so both are reduced by
        // one to keep it inside the image.
        painter.drawRect(m_page.adjusted(0, 0, -1, -1));
        painter.setBrush(Qt::NoBrush);
        IcmTarget target(&painter);
        IcmDisplay icm(target);
        ++m_pageRenders;
        // A failed render leaves the page as far as it was drawn: an exception cannot leave a
        // paint event, and the next change renders again.
        icm.RenderImage(QString(), m_image, PageMapping(), PageFrame(), jvqImage::RenderOptions(), 2);
    }
    if (m_gridShown) {
        // Eight pixels forming a small X in a 4 by 4 square around a main grid point. Each is
        // listed once, because inverting a pixel twice would restore it. The painter above has
        // ended by now, so the image may be written directly.
        static const int offsets[8][2] = {{-2, -2}, {1, -2}, {-1, -1}, {0, -1}, {-1, 0}, {0, 0}, {-2, 1}, {1, 1}};
        const QPoint origin = m_page.topLeft();
        for (const QPoint &p : m_gridPoints.mains)
            for (const auto &o : offsets)
                InvertCanvasPixel(m_pageImage, p.x() + o[0] - origin.x(), p.y() + o[1] - origin.y());
        for (const QPoint &p : m_gridPoints.subs)
            InvertCanvasPixel(m_pageImage, p.x() - origin.x(), p.y() - origin.y());
    }
}

void CImageCompositeCtrl::PaintRulers(QPainter &painter, const QRect &paint)
{
    const QColor face = palette().color(QPalette::Button);
    const QColor shadow = palette().color(QPalette::Dark);
    QFont font(DefaultControlFaceName());
    font.setPixelSize(std::max(1, logicalDpiY() / 10));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const auto paintOne = [&](const QRect &ruler, const std::vector<QLine> &ticks,
                              const std::vector<std::pair<QPoint, QString>> &labels, bool upward) {
        if (!ruler.intersects(paint))
            return;
        painter.fillRect(ruler, face);
        for (const QLine &t : ticks) {
            // A two-point polyline leaves out its last point.
            if (t.x1() == t.x2())
                painter.fillRect(QRect(t.x1(), t.y1(), 1, t.y2() - t.y1()), shadow);
            else
                painter.fillRect(QRect(t.x1(), t.y1(), t.x2() - t.x1(), 1), shadow);
        }
        painter.setPen(shadow);
        for (const auto &[at, text] : labels) {
            painter.save();
            painter.translate(at);
            if (upward)
                painter.rotate(-90);
            // drawText places the baseline, so the ascent is added to make the stored point the
            // top of the text.
            painter.drawText(QPoint(0, metrics.ascent()), text);
            painter.restore();
        }
    };
    paintOne(m_topRuler, m_topTicks, m_topLabels, false);
    paintOne(m_leftRuler, m_leftTicks, m_leftLabels, true);
}

QRect CImageCompositeCtrl::TrackerRect() const
{
    // Sorts the corners, so the drag may go in any direction, and leaves out the end pixel: from
    // 10, 10 to 30, 20 is 20 by 10. Equal points give an empty rectangle.
    return QRect(QPoint(std::min(m_trackStart.x(), m_trackEnd.x()), std::min(m_trackStart.y(), m_trackEnd.y())),
                 QPoint(std::max(m_trackStart.x(), m_trackEnd.x()) - 1, std::max(m_trackStart.y(), m_trackEnd.y()) - 1));
}

QRect CImageCompositeCtrl::BandRect() const
{
    return QRect(QPoint(std::min(m_bandStart.x(), m_bandEnd.x()), std::min(m_bandStart.y(), m_bandEnd.y())),
                 QPoint(std::max(m_bandStart.x(), m_bandEnd.x()) - 1, std::max(m_bandStart.y(), m_bandEnd.y()) - 1));
}

void CImageCompositeCtrl::UpdateOverlayRect(const QRect &rect)
{
    if (!rect.isEmpty())
        update(rect.adjusted(-1, -1, 1, 1));
}

// The band is only an outline: its four edges are all that need painting again.
void CImageCompositeCtrl::UpdateBandOutline(const QRect &rect)
{
    if (rect.isEmpty())
        return;
    // Repainting thin strips instead of the whole rectangle keeps a large band cheap to move.
    update(QRect(rect.left(), rect.top(), rect.width(), 1));
    update(QRect(rect.left(), rect.bottom(), rect.width(), 1));
    update(QRect(rect.left(), rect.top(), 1, rect.height()));
    update(QRect(rect.right(), rect.top(), 1, rect.height()));
}

namespace {

// What a place of the page is called on the canvas; a null text for an object that is not a
// place (it draws itself).
QString PlaceName(const jvqImage::IFrameObject *object)
{
    // Tried before the general holder test, so a place's own label wins over the fixed names
    // below.
    if (const auto *labeled = dynamic_cast<const jvqImage::LabeledHolder *>(object))
        return labeled->GetLabel().isEmpty() ? QStringLiteral("Labeled image") : labeled->GetLabel();
    if (const auto *holder = dynamic_cast<const jvqImage::HolderObject *>(object))
        return holder->Kind() == jvqImage::HolderKind::Hole ? QStringLiteral("Main image") : QStringLiteral("Placeholder");
    if (const auto *area = dynamic_cast<const jvqImage::AreaObject *>(object)) {
        switch (area->Kind()) {
        case jvqImage::AreaKind::SubjectBlocks: return QStringLiteral("Subject blocks area");
        case jvqImage::AreaKind::MainSubjectBlock: return QStringLiteral("Main subject block");
        case jvqImage::AreaKind::UnfeaturedList: return QStringLiteral("Unfeatured subjects list");
        case jvqImage::AreaKind::BlocksSpacer: return QStringLiteral("Subject blocks spacer");
        }
        return QStringLiteral("Area");
    }
    // A null string, not just an empty one: the caller tests isNull to tell objects that are not
    // places.
    return QString();
}

const QColor kPlaceOutline(0, 90, 180);

} // namespace

void CImageCompositeCtrl::PaintPlaceOutlines(QPainter &painter)
{
    if (!m_items)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font(DefaultControlFaceName());
    font.setPixelSize(std::max(9, logicalDpiY() / 9));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (int i = 0; i < m_items->Count(); ++i) {
        const ItemPtr item = m_items->At(i);
        // Selected places are left out because the selection frame already marks them.
        if (!item || IsPageItem(item) || IsSelected(item.get()))
            continue;
        const QString name = PlaceName(item->Object().get());
        if (name.isNull())
            continue;
        const jvqImage::Frame frame = item->GetDeviceFrame();
        const auto corner = [](const jvqImage::TJvqPoint &p) { return QPointF(p.x, p.y); };
        const QPointF topLeft = corner(frame.GetTopLeft()), topRight = corner(frame.GetTopRight());
        // The polygon is made from the frame's four corners rather than its bounding box, so it
        // follows a turned place.
        const QPolygonF outline({topLeft, topRight, corner(frame.GetBottomRight()), corner(frame.GetBottomLeft())});
        QPen pen(kPlaceOutline, 0, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(outline);
        // The name inside the top edge, turned with the place and cut at its sides.
        const double width = std::abs(frame.width), height = std::abs(frame.height);
        // The text area is 6 pixels narrower than the place, so at a width of 8 just 2 remain.
        // Leaving here, before the save below, keeps save and restore paired.
        if (width < 8 || height < metrics.height())
            continue;
        painter.save();
        painter.translate(topLeft);
        // The angle comes from the drawn top edge: one that runs straight down the screen gives 90
        // degrees.
        painter.rotate(std::atan2(topRight.y() - topLeft.y(), topRight.x() - topLeft.x()) * 180.0 / 3.14159265358979323846);
        const QRectF inside(3, 2, width - 6, height - 4);
        painter.setClipRect(inside, Qt::IntersectClip);
        painter.setPen(kPlaceOutline);
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         metrics.elidedText(name, Qt::ElideRight, int(inside.width())));
        painter.restore();
    }
    painter.restore();
}

void CImageCompositeCtrl::PaintOverlays(QPainter &painter)
{
    PaintPlaceOutlines(painter);
    painter.save();
    // Inverts what lies beneath, so the marks show on light and dark content alike; the brush
    // colour plays no part.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    const QBrush black(Qt::black);
    if (m_showTracker && !TrackerRect().isEmpty())
        painter.fillRect(TrackerRect(), black);
    const QRect band = BandRect();
    if (!band.isEmpty()) {
        // A dotted outline: every other pixel along the way round, each pixel once.
        const int l = band.left(), t = band.top(), r = band.right() + 1, b = band.bottom() + 1;
        // The counter runs on across the four sides, so the dots keep their rhythm round the
        // corners. A band of 4 by 3 has 4 + 2 + 3 + 1 = 10 edge pixels, of which 5 are inverted.
        int step = 0;
        const auto dot = [&](int x, int y) {
            if ((step++ & 1) == 0)
                painter.fillRect(QRect(x, y, 1, 1), black);
        };
        for (int x = l; x < r; ++x)
            dot(x, t);
        for (int y = t + 1; y < b; ++y)
            dot(r - 1, y);
        // In a band one pixel high the bottom side is the top side, and walking it again would
        // invert pixels twice; the next test does the same for the width.
        if (b - 1 > t)
            for (int x = r - 2; x >= l; --x)
                dot(x, b - 1);
        if (r - 1 > l)
            for (int y = b - 2; y > t; --y)
                dot(l, y);
    }
    // Ends the inverting mode, so the selection frame and cut marks are drawn in their own
    // colours.
    painter.restore();
    if (m_selection.GetSize() > 0)
        m_dragFrame.Draw(&painter);
    if (m_cutMarksShown) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        const auto drawSet = [&](const std::vector<QLine> &lines, const QVector<qreal> &dashes) {
            QPen pen(QColor(255, 0, 0), 1);
            // Flat caps keep the dashes at their given lengths; other caps would extend them into
            // the gaps. Lengths count in pen widths, here pixels, and both patterns repeat after
            // 24.
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern(dashes);
            painter.setPen(pen);
            for (const QLine &line : lines) {
                // The last point of a line is left out, as a polyline leaves it.
                const bool upright = line.x1() == line.x2();
                // The half pixel moves the line to the centre of its pixel column or row, so it
                // covers one column or row only.
                const QPointF a(line.x1() + (upright ? 0.5 : 0.0), line.y1() + (upright ? 0.0 : 0.5));
                const QPointF b(line.x2() + (upright ? 0.5 : 0.0), line.y2() + (upright ? 0.0 : 0.5));
                painter.drawLine(a, b);
            }
        };
        drawSet(m_softCuts, {9, 6, 3, 6});
        drawSet(m_hardCuts, {18, 6});
        painter.restore();
    }
}

void CImageCompositeCtrl::paintEvent(QPaintEvent *event)
try {
    QPainter painter(this);
    const QRect paint = event->rect();
    if (m_rulersShown)
        PaintRulers(painter, paint);
    if (m_clientEdge) {
        const QRect e = m_edgeRect;
        const QColor dark = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
        painter.fillRect(QRect(e.left(), e.top(), e.width(), 1), dark);
        painter.fillRect(QRect(e.left(), e.top(), 1, e.height()), dark);
        painter.fillRect(QRect(e.left(), e.bottom(), e.width(), 1), light);
        painter.fillRect(QRect(e.right(), e.top(), 1, e.height()), light);
        painter.fillRect(QRect(e.left() + 1, e.top() + 1, e.width() - 2, 1), palette().color(QPalette::Shadow));
        painter.fillRect(QRect(e.left() + 1, e.top() + 1, 1, e.height() - 2), palette().color(QPalette::Shadow));
    }
    // Set after the rulers and the edge are painted, it keeps overlays that reach past the canvas,
    // such as selection handles, from drawing over them.
    painter.setClipRect(m_canvasArea);
    for (const QRect &margin : m_margins)
        if (!margin.isEmpty())
            painter.fillRect(margin, kCanvasGrey);
    if (!m_image) {
        // Without a composite the page rectangle is the whole available area, so together with the
        // margins the canvas becomes plain grey.
        painter.fillRect(m_page, kCanvasGrey);
        return;
    }
    if (m_page.intersects(paint)) {
        // Rendering waits until the page is really painted, so several changes between two paints
        // cost one render.
        if (m_pageDirty)
            RebuildPageImage();
        // Piece by piece: a band's outline needs four thin strips, not the rectangle they enclose.
        if (!m_pageImage.isNull()) {
            for (const QRect &piece : event->region()) {
                const QRect part = m_page.intersected(piece);
                // The source rectangle is the same part in the image's own coordinates: with the
                // page at 10, 20 a part at 50, 60 is read from 40, 40.
                if (!part.isEmpty())
                    painter.drawImage(part.topLeft(), m_pageImage, part.translated(-m_page.topLeft()));
            }
        }
    }
    // Drawn over freshly copied page pixels, so the inverting overlays do not cancel those of an
    // earlier paint.
    PaintOverlays(painter);
} catch (...) {
    EndFailedPaint();
}
