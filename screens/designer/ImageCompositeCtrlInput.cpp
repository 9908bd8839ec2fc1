// Mouse and keyboard of the designer's canvas: selecting, moving, resizing, nudging and
// drawing a new rectangle.
#include "common/EventGuard.h"
#include "screens/designer/ImageCompositeCtrl.h"

#include "controls/DragHandles.h"
#include "screens/designer/DesignerSettings.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using jvqImage::Frame;
using jvqImage::TJvqPoint;

namespace {

// The canvas's own cursors: 203 a plain arrow, 204 an arrow with a dotted rectangle and
// corner squares; hot spot at the arrow's tip.
QCursor MakeCanvasCursor(bool withRectangle)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The tip is the polygon's point (0, 0), the same pixel the cursor is given as its hot spot
    // below; moving one without the other would shift where clicks land.
    const QPolygon arrow({QPoint(0, 0), QPoint(0, 16), QPoint(4, 12), QPoint(7, 19), QPoint(9, 18), QPoint(6, 11),
                          QPoint(11, 11)});
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    if (withRectangle) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(14, 16, 14, 12);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        // A 2 by 2 rectangle drawn with a one-pixel pen covers 3 by 3 pixels, so each square is
        // centred on a corner of the dotted rectangle: the one at (13, 15) covers 13-15 by 15-17,
        // around (14, 16).
        for (const QPoint &c : {QPoint(13, 15), QPoint(27, 15), QPoint(13, 27), QPoint(27, 27)})
            p.drawRect(c.x(), c.y(), 2, 2);
    }
    p.end();
    return QCursor(pixmap, 0, 0);
}

// The cursors are built on the first call and then kept, because a QPixmap needs the running GUI
// application and could not be made during static initialisation. Any number other than 204 gives
// the plain arrow.
const QCursor &CanvasCursor(int resource)
{
    static const QCursor arrow = MakeCanvasCursor(false);
    static const QCursor draw = MakeCanvasCursor(true);
    return resource == 204 ? draw : arrow;
}

// Opposite handles differ by four and share a shape, as they pull along the same line: 1 and 5 on
// one diagonal, 2 and 6 vertically. 9 stands for a move; 0, no handle, falls to the arrow.
Qt::CursorShape HandleCursorShape(int handle)
{
    switch (handle) {
    case 1:
    case 5: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeBDiagCursor;
    case 4:
    case 8: return Qt::SizeHorCursor;
    case 9: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// The edges a handle moves.
void MoveBoxEdges(canvas::FrameBox &box, int handle, double dx, double dy)
{
    // The four tests are independent, so a corner handle moves two edges and a side handle one.
    // Nothing stops an edge from passing the opposite one; callers check the resulting box before
    // using it.
    if (ctl::HandleOnLeft(handle))
        box.left += dx;
    if (ctl::HandleOnRight(handle))
        box.right += dx;
    if (ctl::HandleOnTop(handle))
        box.top += dy;
    if (ctl::HandleOnBottom(handle))
        box.bottom += dy;
}

// True for the units of length between which ApplyFrame converts a frame. Abstract units are not
// among them, so a frame in those is passed on as it is.
bool InputUnitsConvert(std::int32_t units)
{
    return units == jvqImage::UNITS_INCH || units == jvqImage::UNITS_MM || units == jvqImage::UNITS_TWIP;
}

// Sets a flag for the life of a scope, clearing it however the scope ends.
class OwnChangeScope
{
public:
    // The destructor sets the flag to false rather than to its earlier value, so two scopes on the
    // same flag must not be nested: the inner one would end the outer one's effect.
    explicit OwnChangeScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~OwnChangeScope() { m_flag = false; }

private:
    bool &m_flag;
};

} // namespace

// ---- conversions

TJvqPoint CImageCompositeCtrl::UnitPoint(const QPoint &pixel) const
{
    // Taken as doubles so that the division keeps fractions: with an image 100 units wide on a
    // page of 400 pixels, a pixel 200 to the right of the page's edge gives 50. Nothing is
    // clamped, so points off the page give values below 0 or beyond the image size.
    const double pw = m_page.width(), ph = m_page.height();
    return TJvqPoint(m_imageSize.units, m_imageSize.width / pw * (pixel.x() - m_page.left()),
                     m_imageSize.height / ph * (pixel.y() - m_page.top()));
}

// Has two results: `pixel` is rewritten to the grid position, for drawing, and the same position
// is returned in units. With snapping on these are the grid's units, otherwise the image's, so
// callers that subtract points must compare the units first.
TJvqPoint CImageCompositeCtrl::SnappedPoint(QPoint &pixel) const
{
    if (!m_snapOn || !m_grid.IsUsable())
        return UnitPoint(pixel);
    const auto [px, ux] = canvas::SnapAxis(pixel.x(), m_page.left(), m_grid.x);
    const auto [py, uy] = canvas::SnapAxis(pixel.y(), m_page.top(), m_grid.y);
    pixel = QPoint(px, py);
    return TJvqPoint(m_grid.units, ux, uy);
}

// Walks the list backwards because it runs from the page upwards: the topmost object under the
// pixel wins, and the page, at index 0, is found only when no object is hit. -1 means that nothing
// was hit.
int CImageCompositeCtrl::HitTest(const QPoint &pixel) const
{
    for (int i = GetItemCount() - 1; i >= 0; --i)
        if (ItemRect(ItemAt(i)).contains(pixel))
            return i;
    return -1;
}

// ---- selection by clicks and Tab

bool CImageCompositeCtrl::ClickSelection(Qt::KeyboardModifiers modifiers, const QPoint &pixel)
{
    // The result tells mousePressEvent whether the press is used up: true for an object, false for
    // the page or empty space, where a rubber band may start.
    const int hit = HitTest(pixel);
    const ItemPtr item = ItemAt(hit);
    bool pageSelected = false;
    for (int i = 0; i < m_selection.GetSize(); ++i)
        pageSelected = pageSelected || IsPageItem(std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(i)));
    if (modifiers & Qt::ShiftModifier) {
        if (!item)
            return false;
        const bool isPage = IsPageItem(item);
        // The page and objects are not mixed by Shift clicks. The page can be toggled only when it
        // is selected or nothing is, an object only while the page is not selected; other clicks
        // leave the selection alone.
        const bool allowed = isPage ? (pageSelected || m_selection.GetSize() == 0) : !pageSelected;
        if (allowed) {
            // Called before and after the change, since the selection frame may cover a different
            // area on each side of it and both need repainting.
            UpdateSelectionArea();
            if (IsSelected(item.get()))
                RemoveFromSelection(item);
            else
                AddToSelection(item);
            // Style 2 goes with the page and 1 with objects. The press handler begins a move or
            // resize only in style 1, so a selected page cannot be dragged.
            m_handleStyle = isPage ? 2 : 1;
            m_dragFrame.SetHandleStyle(m_handleStyle);
            UpdateSelectionArea();
            if (m_owner)
                m_owner->OnSelectionChanged();
        }
        return !isPage;
    }
    // A click on an item that is already selected keeps the whole selection, so several objects
    // stay selected together, and the owner is not told of a change.
    if (item && IsSelected(item.get()))
        return !IsPageItem(item);
    SelectOnly(item);
    if (m_owner)
        m_owner->OnSelectionChanged();
    return item && !IsPageItem(item);
}

bool CImageCompositeCtrl::CtrlClickSelection(Qt::KeyboardModifiers modifiers, const QPoint &pixel)
{
    // Ctrl clicks dig through the items stacked under the pointer, one deeper each time. With
    // items 4, 3 and 1 and the page 0 under it and 4 selected, successive clicks select 3, 1, 0
    // and then 4 again.
    const int n = GetItemCount() - 1;
    if (n < 0)
        return false;
    const auto contains = [&](int i) { return ItemRect(ItemAt(i)).contains(pixel); };
    int start = n;
    // Finds the lowest selected item under the pointer, so that with Shift, where the upper ones
    // stay selected, the next click still goes deeper. The topmost index needs no test, as `start`
    // already holds it.
    for (int i = 0; i < n; ++i) {
        if (contains(i) && IsSelected(ItemAt(i).get())) {
            start = i;
            break;
        }
    }
    int target = -1;
    for (int i = start - 1; i >= 0 && target < 0; --i)
        if (contains(i))
            target = i;
    // Nothing lies below the starting item, so the search wraps to the top. It can come back to
    // the starting item itself when that is the only one under the pointer.
    for (int i = n; i >= 0 && target < 0; --i)
        if (contains(i))
            target = i;
    if (target < 0)
        return false;
    const ItemPtr item = ItemAt(target);
    const bool isPage = IsPageItem(item);
    if (modifiers & Qt::ShiftModifier) {
        bool pageSelected = false;
        for (int i = 0; i < m_selection.GetSize(); ++i)
            pageSelected = pageSelected || IsPageItem(std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(i)));
        const bool othersSelected = m_selection.GetSize() > (pageSelected ? 1 : 0);
        // A page and objects must not be selected together. The click is refused without a change,
        // but still counts as used, so no rubber band starts.
        if ((!isPage && pageSelected) || (isPage && othersSelected))
            return true;
        UpdateSelectionArea();
        if (!IsSelected(item.get()))
            AddToSelection(item);
        m_handleStyle = isPage ? 2 : 1;
        m_dragFrame.SetHandleStyle(m_handleStyle);
        UpdateSelectionArea();
    } else {
        SelectOnly(item);
    }
    if (m_owner)
        m_owner->OnSelectionChanged();
    // True for the page too, so a Ctrl press on the bare page starts no rubber band, unlike a
    // plain press there.
    return true;
}

void CImageCompositeCtrl::TabSelection(bool ctrl, bool shift)
{
    const int count = GetItemCount();
    if (count == 0)
        return;
    // With nothing selected, Tab starts at the page whatever the modifiers are.
    if (m_selection.GetSize() == 0) {
        SelectOnly(ItemAt(0));
        if (m_owner)
            m_owner->OnSelectionChanged();
        return;
    }
    // Ctrl adds to the selection, and nothing may be added to a selected page.
    if (ctrl && m_handleStyle == 2)
        return;
    // The walk goes on from the item at the end of the selection. The comparison is made on
    // interface pointers, hence the cast of the list's items to the same type.
    const auto *last = m_selection.GetAt(m_selection.GetSize() - 1).get();
    int n = -1;
    for (int i = count - 1; i >= 0 && n < 0; --i)
        if (static_cast<const jvqImage::IImageParseItem *>(ItemAt(i).get()) == last)
            n = i;
    if (n < 0)
        return;
    int target;
    // Shift walks up the stack and plain Tab down, wrapping at the ends. With four items, Tab goes
    // from 2 to 1, 0 and then 3. With Ctrl the page is left out: from 1 the walk goes to 3, and
    // with Shift from 3 to 1.
    if (shift) {
        target = n + 1;
        if (target >= count)
            target = ctrl ? 1 : 0;
    } else {
        target = n - 1;
        if ((ctrl && n < 2) || (!ctrl && n < 1))
            target = count - 1;
    }
    const ItemPtr item = ItemAt(target);
    if (!item)
        return;
    if (ctrl) {
        UpdateSelectionArea();
        if (!IsSelected(item.get()))
            AddToSelection(item);
        UpdateSelectionArea();
    } else {
        SelectOnly(item);
    }
    if (m_owner)
        m_owner->OnSelectionChanged();
}

// ---- dragging

void CImageCompositeCtrl::BeginDrag(const QPoint &pointer, int handle, const QPoint &anchorPixel, int state)
{
    // Everything a drag measures from is fixed here, in the image's units: the selection's
    // bounding frame, the anchor point on it and each object's frame. Later moves compute from
    // these and not from the last step, so rounding and snapping do not add up.
    const Frame bounding = canvas::ConvertFrame(m_selectionFrames.Bounding(), m_imageSize.units);
    const auto [ax, ay] = ctl::HandlePointOn(canvas::GetFrameBox(bounding), handle);
    m_lastMouse = pointer;
    // For a move this is the distance from the anchor to the press, so that the anchor is what
    // snaps, not the pointer. With the anchor at (100, 80) and a press at (130, 95) it is (30,
    // 15), and a pointer at (140, 95) puts the anchor at (110, 80). A resize has no offset: the
    // handle follows the pointer.
    m_anchorOffset = state == 3 ? pointer - anchorPixel : QPoint();
    m_dragHandle = handle;
    m_anchor = TJvqPoint(bounding.units, ax, ay);
    m_startBounding = bounding;
    m_startFrames.clear();
    for (int i = 0; i < m_selection.GetSize(); ++i) {
        const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(i));
        const auto parent = item ? item->Parent() : nullptr;
        // Only an object whose parent is an image can be given a frame, so only those are
        // recorded. The keys are plain pointers that keep no object alive; EndDrag clears them.
        if (parent && QueryInterface<jvqImage::IImage>(parent->Object()))
            m_startFrames[item->Object().get()] = item->GetPlacedFrame();
    }
    m_dragState = state;
    m_dragCursorSet = false;
    // Must be matched by EndChangeBatch, which EndDrag calls whether the drag ends by a release or
    // by a lost grab.
    if (m_owner)
        m_owner->BeginChangeBatch();
}

bool CImageCompositeCtrl::ApplyFrame(const ItemPtr &item, const Frame &inImageUnits, short handle)
{
    // The parent is used without a test, so callers must skip items that have none.
    const auto holder = QueryInterface<jvqImage::IImage>(item->Parent()->Object());
    if (!holder)
        return false;
    // Placed frames come in the composite's units; an object kept in inches, millimetres or
    // twips gets its frame back in its own units, any other in the composite's.
    const Frame own = holder->FrameOf(item->Object());
    Frame frame = inImageUnits;
    if (InputUnitsConvert(own.units) && InputUnitsConvert(frame.units))
        frame = canvas::ConvertFrame(frame, own.units);
    // The owner gets the packed frame by reference and may replace it, so what is stored is what
    // is unpacked afterwards, not the frame that was passed in.
    Variant packed = canvas::PackFrame(frame);
    if (m_owner)
        m_owner->AdjustFrame(packed, handle);
    const Frame adjusted = canvas::UnpackFrame(packed);
    // The frame and the placement are both written from the adjusted frame, so the two agree.
    holder->SetFrameOf(item->Object(), adjusted);
    holder->SetPlacementOf(item->Object(), jvqImage::Placement{1, adjusted});
    return true;
}

void CImageCompositeCtrl::DragMove(const QPoint &pointer)
{
    // BeginDrag stored the press position here, so a click that does not move the pointer changes
    // no object.
    if (pointer == m_lastMouse)
        return;
    QPoint pixel = pointer - m_anchorOffset;
    const TJvqPoint at = SnappedPoint(pixel);
    // The anchor is in the image's units and a snapped point in the grid's. If they differ the
    // distance has no meaning, and the step is dropped.
    if (at.units != m_anchor.units)
        return;
    // The distance from the start of the drag, not from the last move; it is added to the recorded
    // start frames below.
    const double dx = at.x - m_anchor.x, dy = at.y - m_anchor.y;
    bool changed = false;
    {
        OwnChangeScope own(m_ownChange);
        for (int i = 0; i < m_selection.GetSize(); ++i) {
            const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(i));
            if (!item || !item->Parent())
                continue;
            const auto start = m_startFrames.find(item->Object().get());
            // An object without a recorded start frame ends the step for those after it too,
            // whereas an item without a parent is merely passed over.
            if (start == m_startFrames.end())
                break;
            Frame f = canvas::ConvertFrame(start->second, m_imageSize.units);
            f.cx += dx;
            f.cy += dy;
            if (!ApplyFrame(item, f, 9))
                break;
            changed = true;
        }
    }
    // Waits until the scope above has cleared m_ownChange, and runs once for the whole step
    // however many objects moved.
    if (changed)
        HandleChange();
    m_lastMouse = pointer;
    // The drag cursor appears with the first real movement, so a mere click on an object does not
    // make it flicker.
    if (!m_dragCursorSet) {
        m_dragCursorSet = true;
        UpdateCursor(pointer);
    }
}

void CImageCompositeCtrl::DragResize(const QPoint &pointer, bool shift)
{
    if (pointer == m_lastMouse)
        return;
    QPoint pixel = pointer - m_anchorOffset;
    const TJvqPoint at = SnappedPoint(pixel);
    if (at.units != m_anchor.units)
        return;
    const double dx = at.x - m_anchor.x, dy = at.y - m_anchor.y;
    const canvas::FrameBox box = canvas::GetFrameBox(m_startBounding);
    canvas::FrameBox newBox = box;
    MoveBoxEdges(newBox, m_dragHandle, dx, dy);
    const double W = box.Width(), H = box.Height();
    const double W2 = newBox.Width(), H2 = newBox.Height();
    // Dragging an edge onto or past the opposite one is ignored, and the objects keep the size of
    // the last valid step. Written as negated comparisons, the tests also reject values that are
    // not numbers.
    if (!(W2 > 0) || !(H2 > 0) || !(W > 0) || !(H > 0))
        return;
    bool changed = false;
    {
        OwnChangeScope own(m_ownChange);
        for (int i = 0; i < m_selection.GetSize(); ++i) {
            const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(i));
            if (!item || !item->Parent())
                continue;
            const auto start = m_startFrames.find(item->Object().get());
            if (start == m_startFrames.end())
                break;
            const Frame f = canvas::ConvertFrame(start->second, m_imageSize.units);
            const canvas::FrameBox b = canvas::GetFrameBox(f);
            canvas::FrameBox nb = b;
            // With Shift the same edges of each object move by the same distance; without it each
            // box is scaled with the bounding box. If a right handle takes a bounding box from
            // 0-100 to 0-150, an object at 20-40 becomes 30-60, or 20-90 with Shift.
            if (shift) {
                MoveBoxEdges(nb, m_dragHandle, dx, dy);
            } else {
                nb.left = newBox.left + (b.left - box.left) * W2 / W;
                nb.right = newBox.left + (b.right - box.left) * W2 / W;
                nb.top = newBox.top + (b.top - box.top) * H2 / H;
                nb.bottom = newBox.top + (b.bottom - box.top) * H2 / H;
            }
            // With Shift a narrow object can run out before the bounding box does: moving the
            // right edge by -30 would turn 20-40 into 20-10.
            if (!(nb.right > nb.left) || !(nb.bottom > nb.top))
                continue; // keeps its frame while the others change
            if (!ApplyFrame(item, canvas::GrowFrameToBox(f, nb), short(m_dragHandle)))
                break;
            changed = true;
        }
    }
    if (changed)
        HandleChange();
    m_lastMouse = pointer;
    if (!m_dragCursorSet) {
        m_dragCursorSet = true;
        UpdateCursor(pointer);
    }
}

void CImageCompositeCtrl::EndDrag()
{
    // The state is reset before the owner is called, so an owner that asks for the drag state
    // while closing its batch sees 0.
    m_startFrames.clear();
    m_lastMouse = m_anchorOffset = QPoint();
    m_dragHandle = 0;
    m_anchor = TJvqPoint(jvqImage::UNITS_ABSTRACT, 0, 0);
    m_startBounding = canvas::UnitFrame();
    m_dragState = 0;
    if (m_owner)
        m_owner->EndChangeBatch();
}

// The press's grab went (another window took the mouse, the window went away): a drag under
// way ends as a release would end it, so the owner's change batch is always closed.
void CImageCompositeCtrl::EndCapture()
{
    if (!m_capture)
        return;
    // Cleared first, so a second loss of the grab does nothing and a release that still arrives is
    // ignored.
    m_capture = false;
    if (!m_image)
        return;
    switch (m_dragState) {
    case 1:
        // The rectangle stays where the last move left it, and the owner is told that it is done,
        // as on a release.
        m_startFrames.clear();
        m_dragState = 0;
        if (m_owner)
            m_owner->OnTrackEnd();
        break;
    case 2:
        // The band is dropped without selecting anything. Its area is updated before the points
        // are reset, because BandRect is worked out from them.
        UpdateOverlayRect(BandRect());
        m_bandStart = m_bandEnd = QPoint();
        m_dragState = 0;
        update();
        break;
    case 3:
    case 4: EndDrag(); break;
    default: break;
    }
}

// ---- keyboard steps

bool CImageCompositeCtrl::NudgeSteps(double &x, double &y) const
{
    const DesignerSettings &s = GetDesignerSettings();
    switch (m_imageSize.units) {
    case jvqImage::UNITS_ABSTRACT:
        x = s.nudgeAbstractX;
        y = s.nudgeAbstractY;
        return true;
    case jvqImage::UNITS_INCH:
    case jvqImage::UNITS_MM: {
        x = s.nudgeAbsoluteX;
        y = s.nudgeAbsoluteY;
        // The absolute step is kept in one unit for both cases and converted when the image uses
        // the other: a step of 2.54 mm becomes 0.1 on an image in inches.
        const bool mm = s.nudgeAbsoluteUnits != 0;
        if (mm && m_imageSize.units == jvqImage::UNITS_INCH) {
            x /= 25.4;
            y /= 25.4;
        } else if (!mm && m_imageSize.units == jvqImage::UNITS_MM) {
            x *= 25.4;
            y *= 25.4;
        }
        return true;
    }
    // Images in any other unit, twips included, have no step, and the arrow keys leave their
    // objects alone.
    default: return false;
    }
}

void CImageCompositeCtrl::Nudge(int dx, int dy, bool resize)
{
    double stepX = 0, stepY = 0;
    if (!m_image || !NudgeSteps(stepX, stepY) || !std::isfinite(stepX) || !std::isfinite(stepY))
        return;
    bool changed = false;
    {
        OwnChangeScope own(m_ownChange);
        for (int i = 0; i < m_selection.GetSize(); ++i) {
            const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_selection.GetAt(i));
            if (!item || !item->Parent())
                continue;
            // Starts from the current frame, not from a recorded one as a drag does: each key
            // press is a step of its own and builds on the one before. No change batch is opened
            // around it.
            Frame f = canvas::ConvertFrame(item->GetPlacedFrame(), m_imageSize.units);
            if (resize) {
                canvas::FrameBox b = canvas::GetFrameBox(f);
                // Only the right and bottom edges move, so the left and top ones stay in place. An
                // object that would shrink to nothing is passed over while the others still
                // change.
                b.right += stepX * dx;
                b.bottom += stepY * dy;
                if (!(b.right > b.left) || !(b.bottom > b.top))
                    continue;
                f = canvas::GrowFrameToBox(f, b);
            } else {
                f.cx += stepX * dx;
                f.cy += stepY * dy;
            }
            if (!ApplyFrame(item, f, 9))
                break;
            changed = true;
        }
    }
    if (changed)
        HandleChange();
}

// ---- events

bool CImageCompositeCtrl::event(QEvent *event)
try {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab walks the objects here; it never moves the focus out of the canvas.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Qt usually reports Shift+Tab as Key_Backtab, so either that key or the modifier
            // counts as Shift.
            const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            TabSelection(key->modifiers() & Qt::ControlModifier, shift);
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        // The window lost its activation or a popup opened: the press's grab is gone.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Other reasons, such as the focus being set on another widget, do not end a drag here.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            EndCapture();
        break;
    }
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        EndCapture();
        break;
    default: break;
    }
    return QWidget::event(event);
} catch (...) {
    // An exception must not pass through Qt's event loop, so it is reported here and the event
    // counts as handled.
    ReportEventFailure();
    return true;
}

void CImageCompositeCtrl::keyPressEvent(QKeyEvent *event)
try {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int step = ctrl ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Control:
        // A key event carries no pointer position, so it is taken from the screen cursor. The key
        // is then ignored, leaving it to the parent widget.
        UpdateCursor(mapFromGlobal(QCursor::pos()));
        event->ignore();
        return;
    case Qt::Key_Left: Nudge(-step, 0, shift); break;
    case Qt::Key_Right: Nudge(step, 0, shift); break;
    case Qt::Key_Up: Nudge(0, -step, shift); break;
    case Qt::Key_Down: Nudge(0, step, shift); break;
    default: event->ignore(); return;
    }
    event->accept();
} catch (...) {
    ReportEventFailure();
}

void CImageCompositeCtrl::keyReleaseEvent(QKeyEvent *event)
try {
    if (event->key() == Qt::Key_Control)
        UpdateCursor(mapFromGlobal(QCursor::pos()));
    event->ignore();
} catch (...) {
    ReportEventFailure();
}

void CImageCompositeCtrl::mousePressEvent(QMouseEvent *event)
try {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pt = event->position().toPoint();
    // The press's implicit grab is the capture: moves reach the canvas until the release.
    m_capture = true;
    if (m_owner)
        m_owner->OnMouseDown();
    if (!m_image)
        return;
    if (m_mouseMode == MouseDraw) {
        // Marks the old rectangle's area before its points are overwritten below; afterwards it
        // could no longer be worked out.
        UpdateOverlayRect(TrackerRect());
        m_dragState = 1;
        QPoint pixel = pt;
        const TJvqPoint at = SnappedPoint(pixel);
        m_trackStart = m_trackEnd = pixel;
        m_trackUnitStart = m_trackUnitEnd = at;
        if (m_owner)
            m_owner->OnTrackStart();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool haveSelection = m_selection.GetSize() > 0;
    bool reported;
    // Ctrl is tested first, so it digs through the stack even inside the selection frame. Without
    // it a press on the frame or within it keeps the selection, whatever lies beneath, so that
    // several objects can be dragged by the space between them.
    if (modifiers & Qt::ControlModifier)
        reported = CtrlClickSelection(modifiers, pt);
    else if (m_handleStyle == 1 && haveSelection && (m_dragFrame.HitTestHandle(pt) || m_dragFrame.HitTestInside(pt)))
        reported = true;
    else
        reported = ClickSelection(modifiers, pt);
    // Tested after the click has been handled, so one press can both select an object and begin to
    // drag it.
    if (m_handleStyle == 1 && m_selection.GetSize() > 0) {
        const int handle = m_dragFrame.HitTestHandle(pt);
        if (handle >= 1 && handle <= 8) {
            BeginDrag(pt, handle, pt, 4);
            return;
        }
        if (m_dragFrame.HitTestInside(pt)) {
            // The zone names the handle point nearest in meaning to the press: it becomes the
            // anchor of the move, and so the point that snaps to the grid.
            const int zone = m_dragFrame.HitTestZone(pt);
            if (zone) {
                BeginDrag(pt, zone, m_dragFrame.GetHandlePoint(zone), 3);
                return;
            }
        }
    }
    if (!reported) {
        UpdateOverlayRect(BandRect());
        m_dragState = 2;
        // The band follows the bare pointer; it is not snapped to the grid.
        m_bandStart = m_bandEnd = pt;
        m_bandUnitStart = m_bandUnitEnd = UnitPoint(pt);
    }
} catch (...) {
    ReportEventFailure();
}

void CImageCompositeCtrl::mouseMoveEvent(QMouseEvent *event)
try {
    const QPoint pt = event->position().toPoint();
    if (!m_capture || !m_image) {
        UpdateCursor(pt);
        return;
    }
    switch (m_dragState) {
    case 1: {
        QPoint pixel = pt;
        const TJvqPoint at = SnappedPoint(pixel);
        if (m_showTracker) {
            // Updated once with the old end point and once with the new, so the old rectangle goes
            // and the new one appears. With the tracker hidden the end point is still kept below,
            // as the owner may read the tracked frame.
            UpdateOverlayRect(TrackerRect());
            m_trackEnd = pixel;
            UpdateOverlayRect(TrackerRect());
        }
        m_trackEnd = pixel;
        m_trackUnitEnd = at;
        if (m_owner)
            m_owner->OnTrackMove();
        break;
    }
    case 2:
        UpdateBandOutline(BandRect());
        m_bandEnd = pt;
        m_bandUnitEnd = UnitPoint(pt);
        UpdateBandOutline(BandRect());
        break;
    case 3: DragMove(pt); break;
    // Shift is read on each move. Since sizes are computed from the start frames, pressing or
    // releasing it midway gives the same result as holding it so from the start.
    case 4: DragResize(pt, event->modifiers() & Qt::ShiftModifier); break;
    default: UpdateCursor(pt); break;
    }
} catch (...) {
    ReportEventFailure();
}

void CImageCompositeCtrl::mouseReleaseEvent(QMouseEvent *event)
try {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pt = event->position().toPoint();
    // Remembered before the flag is cleared: a release whose grab was already lost must not end
    // the drag a second time.
    const bool held = m_capture;
    m_capture = false;
    if (!m_image || !held)
        return;
    switch (m_dragState) {
    case 1: {
        QPoint pixel = pt;
        const TJvqPoint at = SnappedPoint(pixel);
        UpdateOverlayRect(TrackerRect());
        m_trackEnd = pixel;
        m_trackUnitEnd = at;
        UpdateOverlayRect(TrackerRect());
        m_startFrames.clear();
        m_dragState = 0;
        if (m_owner)
            m_owner->OnTrackEnd();
        break;
    }
    case 2: {
        UpdateOverlayRect(BandRect());
        m_bandEnd = pt;
        const QRect band = BandRect();
        // An empty band is a plain click, which leaves the selection as the press made it.
        if (!band.isEmpty()) {
            UpdateSelectionArea();
            if (!(event->modifiers() & Qt::ShiftModifier))
                ClearSelection();
            // Starts at 1, so a band does not pick the page.
            for (int i = 1; i < GetItemCount(); ++i) {
                const ItemPtr item = ItemAt(i);
                const Frame device = item->GetDeviceFrame();
                // An object is taken when the point cx, cy of its device frame lies in the band;
                // touching its outline is not enough.
                if (band.contains(QPoint(int(device.cx), int(device.cy))) && !IsSelected(item.get())) {
                    AddToSelection(item);
                    m_handleStyle = 1;
                }
            }
            m_dragFrame.SetHandleStyle(m_handleStyle);
            UpdateSelectionArea();
            if (m_owner)
                m_owner->OnSelectionChanged();
        }
        m_bandStart = m_bandEnd = QPoint();
        m_bandUnitStart = m_bandUnitEnd = TJvqPoint();
        m_dragState = 0;
        update();
        break;
    }
    case 3:
    case 4: EndDrag(); break;
    default: break;
    }
    UpdateCursor(pt);
} catch (...) {
    ReportEventFailure();
}

void CImageCompositeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
try {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Qt delivers the second press of a double click as this event, so the capture is set here for
    // the release that follows. No drag is started.
    m_capture = true;
    if (m_owner)
        m_owner->EditObject();
} catch (...) {
    ReportEventFailure();
}

void CImageCompositeCtrl::UpdateCursor(const QPoint &pixel)
{
    int resource = 0;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // The order decides: draw mode and a selected page come before a drag, and a drag before the
    // handle under the pointer, so a resize keeps its shape even when the pointer leaves the
    // handle. The shape is used only while `resource` is 0.
    if (m_mouseMode == MouseDraw) {
        resource = 204;
    } else if (m_handleStyle == 2 && m_selection.GetSize() > 0) {
        resource = 203;
    } else if (m_dragState == 3) {
        shape = Qt::SizeAllCursor;
    } else if (m_dragState == 4) {
        shape = HandleCursorShape(m_dragHandle);
    } else if (const int handle = m_selection.GetSize() > 0 ? m_dragFrame.HitTestHandle(pixel) : 0) {
        shape = HandleCursorShape(handle);
    } else {
        resource = 203;
    }
    m_cursorResource = resource;
    if (resource)
        setCursor(CanvasCursor(resource));
    else
        setCursor(shape);
}
