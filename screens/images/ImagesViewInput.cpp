// The images view's input: what each mouse button, wheel turn and key does with each image
// tool, how the selection follows clicks, the crop-and-scale operations the gestures call and
// the chroma-key sampling and key-area gestures.
#include "screens/images/ImagesView.h"
#include "screens/images/ImagesRounding.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/OwnerMulDiv.h"
#include "document/Document.h"
#include "document/MatchTable.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImageSelectionEvents.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesEvents.h"
#include "shell/ShellEvents.h"

#include <QApplication>
#include <QCursor>

#include <cmath>


// The modifier helpers read the state the list recorded with its input, and answer false while
// there is no list.
bool CImagesView::Alt() const
{
    return m_list && (List()->InputModifiers() & Qt::AltModifier);
}

bool CImagesView::CtrlHeld() const
{
    return m_list && (List()->InputModifiers() & Qt::ControlModifier);
}

bool CImagesView::ShiftHeld() const
{
    return m_list && (List()->InputModifiers() & Qt::ShiftModifier);
}

// Each list item owns a QString on the heap as its data, and this is where it is freed. Data put
// into the list must therefore come from new QString and must not be deleted elsewhere.
void CImagesView::OnItemReleased(COwnerCellCtl *, void *data)
{
    delete static_cast<QString *>(data);
}

// Sorting compares the ids behind the two items through CompareByNumber, not the item positions.
int CImagesView::CompareItems(COwnerCellCtl *, int, void *dataA, int, void *dataB)
{
    return CompareByNumber(*static_cast<QString *>(dataA), *static_cast<QString *>(dataB));
}

// ---------------------------------------------------------------------------------------------
// Mouse.

void CImagesView::CellLButtonDown(COwnerCellCtl *, int index, const QRect &rcCell, unsigned flags, int x, int y)
{
    const QPoint point(x, y);
    RunCommand(ID_ACTIVATE);
    const bool alt = Alt();
    // This press only switches the tool. It returns before the click event and before any capture,
    // so the same press does not also start a drag or a sample.
    if (alt && m_tool != ImageToolChromaKey && m_chromaKeyAllowed) {
        SetImageTool(ImageToolChromaKey);
        return;
    }
    if (index < 0)
        return;
    const QString id = IdOfIndex(index);
    ImageClickEvent click(id);
    m_doc.FireEvent(click);

    if (m_tool == ImageToolChromaKey) {
        const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
        // Both rectangles must contain the point, because a zoomed or panned preview can reach
        // beyond the part of the cell that shows the image.
        const bool inside = GetCellImageRect(rcCell).contains(point) && m_keyTool->GetKeyPreviewRect(id, rcCell).contains(point);
        if (inside && ctrl && !shift) {
            // Ctrl picks the key up into m_toolKey, which is separate from the clipboard that the
            // copy and paste commands use. The consumed flag keeps ClickSelect from treating the
            // same click as a change of selection.
            m_toolKey = JobImageAdjustments::Of(m_doc).GetImageChromaKey(id);
            m_clickConsumed = true;
            return;
        }
        if (inside && shift) {
            const CHROMAKEY own = JobImageAdjustments::Of(m_doc).GetImageChromaKey(id);
            // Shift puts the picked-up key down. Shift alone keeps both of the image's own area
            // lists, Ctrl+Shift also brings over areas1, Alt+Shift brings over areas2, and all
            // three together replace the whole key.
            CHROMAKEY pasted = m_toolKey;
            if (!ctrl)
                pasted.areas1 = own.areas1;
            if (!alt)
                pasted.areas2 = own.areas2;
            ShowError([&] {
                JobImageAdjustments::Of(m_doc).SetImageChromaKey(id, pasted);
                JobImageAdjustments::Of(m_doc).BeginChromaKeyUndoStep();
            });
            m_clickConsumed = true;
            return;
        }
        // Only an image that is already selected can be panned or sampled. A press on another one
        // does nothing here, and ClickSelect then handles it as an ordinary selection click.
        if (m_list->IsItemSelected(index)) {
            if (alt) {
                // An Alt press starts a pan of the preview: no sample is taken, and the moves are
                // measured from m_lastPoint.
                m_pressPoint = m_scaleStart = m_lastPoint = point;
                m_sampleId = id;
                m_captured = true;
            } else if (inside) {
                // BeginSample returns true only when the gesture needs a rectangle drawn; in the
                // other modes the sampling has already begun or finished.
                if (BeginSample(id, rcCell, point))
                    BeginMarquee(rcCell, KeyAreaEllipse);
            } else {
                SelectOnly(index);
            }
        }
        return;
    }
    if (m_tool == ImageToolCrop && !alt) {
        m_pressPoint = m_scaleStart = m_cursorPoint = point;
        m_scaleStep = 0.0f;
        // Saves the pressed image's values as the base for the drag. Other selected images get
        // theirs in MoveCropByDrag the first time they are moved.
        m_startValues[id] = ORIGINAL{JobImageAdjustments::Of(m_doc).GetImageCropScale(id),
                                     JobImageAdjustments::Of(m_doc).GetImageColorCorrect(id)};
    }
    m_captured = true;
}

void CImagesView::ClickSelect(COwnerCellCtl *ctl, unsigned flags, int index)
{
    // The flag is cleared by the first click that meets it, so it swallows just the one selection
    // that belongs to the handled press.
    if (m_clickConsumed) {
        m_clickConsumed = false;
        return;
    }
    // Clicking a selected image in the chroma-key tool is a sampling gesture, so a selection of
    // several images must survive it.
    if (m_tool == ImageToolChromaKey && index >= 0 && m_list->IsItemSelected(index))
        return;
    ctl->ClickSelect(flags, index);
}

void CImagesView::CellMouseMove(COwnerCellCtl *, int index, const QRect &rcCell, unsigned, int x, int y)
{
    if (!m_captured)
        return;
    const QPoint point(x, y);
    if (m_tool == ImageToolChromaKey) {
        if (m_marquee.active) {
            MoveMarquee(point);
        } else if (Alt()) {
            m_keyTool->PanKeyPreviewByDrag(m_sampleId, m_sampleCell.isEmpty() ? rcCell : m_sampleCell,
                                           point.x() - m_lastPoint.x(), point.y() - m_lastPoint.y());
        } else if (index >= 0 && GetCellImageRect(rcCell).contains(point)) {
            OnSampleMouseMove(IdOfIndex(index), rcCell, point);
        }
        // Updated only after the handlers ran: the pan needs the distance from the previous point,
        // and OnSampleMouseMove compares with it to skip a move that went nowhere.
        m_lastPoint = point;
        return;
    }
    if (m_tool == ImageToolCrop) {
        // The cell the drag began in decides the size the move is measured against.
        QRect cell = rcCell;
        if (cell.isEmpty() || index < 0) {
            // Outside the cells, the first selected image's cell stands in if it is visible.
            // GetCellRect counts from the top visible item, hence the subtraction. If this fails
            // too, the cell stays empty and the drag methods below return at once.
            const int first = m_list->GetFirstSelected().index;
            if (first >= 0 && m_list->IsItemVisible(first))
                cell = m_list->GetCellRect(first - m_list->GetTopIndex());
        }
        // Scaling and moving have separate starting points, so Shift can be pressed and released
        // in the middle of one drag.
        if (ShiftHeld())
            ScaleCropByDrag(cell, point.x() - m_scaleStart.x(), point.y() - m_scaleStart.y());
        else
            MoveCropByDrag(cell, point.x() - m_pressPoint.x(), point.y() - m_pressPoint.y());
    }
}

void CImagesView::CellLButtonUp(COwnerCellCtl *, int index, const QRect &rcCell, unsigned, int x, int y)
{
    if (!m_captured)
        return;
    if (m_tool == ImageToolChromaKey) {
        // EndSample has to run before the marquee is ended and before the capture is dropped: it
        // returns at once without the capture, and it reads whether the marquee is active and
        // which shape it has.
        EndSample(index >= 0 ? IdOfIndex(index) : QString(), rcCell, QPoint(x, y));
        if (m_marquee.active)
            EndMarquee(true);
        m_captured = false;
        return;
    }
    m_captured = false;
    AddQueuedIds();
    if (m_tool == ImageToolCrop)
        m_startValues.clear();
}

void CImagesView::CellLButtonDblClk(COwnerCellCtl *, int index, const QRect &rcCell, unsigned, int x, int y)
{
    if (index < 0)
        return;
    const QString id = IdOfIndex(index);
    if (m_tool == ImageToolChromaKey) {
        // With Alt the double click resets the zoom; without it the second press samples again,
        // just as a single one does.
        if (Alt())
            m_keyTool->ResetKeyPreviewZoom(id);
        else
            BeginSample(id, rcCell, QPoint(x, y));
        return;
    }
    if (CtrlHeld())
        SelectOnly(index);
    ImageDblClickEvent dbl(id);
    m_doc.FireEvent(dbl);
}

void CImagesView::CellRButtonDown(COwnerCellCtl *, int, const QRect &, unsigned flags, int, int)
{
    if (m_tool != ImageToolChromaKey)
        return;
    const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
    int mode = ctrl && shift ? KeyViewKeyed : ctrl ? KeyViewMatte : shift ? KeyViewOnBackground : KeyViewUnkeyed;
    // Asking for the mode already shown goes back to the one remembered under it, so repeating the
    // same click toggles between two views.
    if (ChromaKeyToolState().viewMode == mode)
        mode = m_rememberedModes[std::size_t(mode)];
    m_keyTool->SetKeyViewMode(mode);
}

// Treated as another press, so that two quick clicks switch the view mode twice.
void CImagesView::CellRButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y)
{
    CellRButtonDown(ctl, index, rcCell, flags, x, y);
}

void CImagesView::CellWheel(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int delta, int x, int y)
{
    // The sign turns round and the division drops fractions: a delta of 120 gives -2 steps, which
    // takes 0.02 off the crop scale, and a delta of 30 gives 0.
    const int steps = delta / -60;
    if (m_tool == ImageToolChromaKey)
        m_keyTool->ZoomKeyPreview(steps);
    else if (m_tool == ImageToolCrop)
        StepCropScale(steps);
    else
        ctl->CellWheel(index, rcCell, flags, delta, x, y);
}

// ---------------------------------------------------------------------------------------------
// Keys.

void CImagesView::CellKeyDown(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags)
{
    if (m_tool == ImageToolChromaKey && Alt()) {
        switch (key) {
        case VK_PRIOR: m_keyTool->ZoomKeyPreview(-1); break;
        case VK_NEXT: m_keyTool->ZoomKeyPreview(1); break;
        case VK_LEFT: m_keyTool->PanKeyPreview(-1, 0); break;
        case VK_UP: m_keyTool->PanKeyPreview(0, -1); break;
        case VK_RIGHT: m_keyTool->PanKeyPreview(1, 0); break;
        case VK_DOWN: m_keyTool->PanKeyPreview(0, 1); break;
        default: break;
        }
    }
    if (!m_captured) {
        // The Ctrl combinations end here, handled or not, so they never reach the list's own key
        // handling, where an arrow could also move the selection.
        if (CtrlHeld()) {
            const bool shift = ShiftHeld();
            switch (key) {
            case VK_PRIOR: StepCropScale(-1); break;
            case VK_NEXT: StepCropScale(1); break;
            case VK_LEFT: shift ? RunCommand(ID_ROTATE_SLIGHTLY_LEFT) : NudgeCrop(-1, 0); break;
            case VK_RIGHT: shift ? RunCommand(ID_ROTATE_SLIGHTLY_RIGHT) : NudgeCrop(1, 0); break;
            case VK_UP: NudgeCrop(0, -1); break;
            case VK_DOWN: NudgeCrop(0, 1); break;
            default: break;
            }
            return;
        }
        const bool writable = m_doc.IsOpen() && !m_doc.IsReadOnly();
        // Tests the same conditions as the update of ID_INSERT_BLANKS. If they fail, the key is
        // dropped and not passed on to the list.
        if (key == VK_INSERT) {
            if (writable && !m_doc.AreImagesIndexed() && m_list->GetSelectedCount() > 0)
                RunCommand(ID_INSERT_BLANKS);
            return;
        }
        if (key == VK_DELETE) {
            if (writable && m_list->GetSelectedCount() > 0)
                RunCommand(ID_REMOVE_IMAGES);
            return;
        }
        ctl->OnCellKeyDown(key, repeatCount, flags);
        return;
    }
    // A held Shift repeats its key-down message, and only the first may restart the scale drag;
    // otherwise the starting point would keep moving with the pointer. The step count returns to
    // zero along with it.
    if (key == VK_SHIFT && !(flags & KF_REPEAT)) {
        m_scaleStart = m_cursorPoint;
        m_scaleStep = 0.0f;
    } else if (key == VK_CONTROL && m_marquee.active) {
        SetMarqueeMode((flags & KF_REPEAT) ? KeyAreaRectangle : KeyAreaEllipse);
    }
}

void CImagesView::CellKeyUp(COwnerCellCtl *, unsigned key, unsigned, unsigned)
{
    // Shifts the starting point of the move by the distance covered while scaling, so the crop
    // does not jump when Shift is let go. With m_pressPoint at x 100, m_scaleStart at 120 and
    // m_cursorPoint at 150, the start becomes 130, and the offset is 20 again as it was when Shift
    // went down.
    if (key == VK_SHIFT && m_captured)
        m_pressPoint += m_cursorPoint - m_scaleStart;
}

// Characters are dropped here and not passed on to the list control.
void CImagesView::CellChar(COwnerCellCtl *, unsigned, unsigned, unsigned)
{
}

// ---------------------------------------------------------------------------------------------
// Selection.

void CImagesView::SelectionChanged(COwnerCellCtl *ctl, int index)
{
    // While m_selectionEvents is false the change is not announced, but the rest of the method
    // still runs for the focused image.
    if (m_selectionEvents) {
        ImageSelectionChangeEvent change;
        m_doc.FireEvent(change);
    }
    const int focus = ctl->GetFocusItem() >= 0 ? ctl->GetFocusItem() : index;
    if (focus < 0 || focus >= ctl->GetItemCount())
        return;
    const QString id = IdOfIndex(focus);
    if (id.isEmpty())
        return;
    ShowError([&] {
        m_startValues[id] = ORIGINAL{JobImageAdjustments::Of(m_doc).GetImageCropScale(id),
                                     JobImageAdjustments::Of(m_doc).GetImageColorCorrect(id)};
        const QString row = m_doc.GetMatchIdForImage(id);
        // Selecting an image also selects its subject, but only when its row has one; otherwise no
        // subject event is sent.
        if (!row.isEmpty() && m_doc.IsMatchedWithSubject(row)) {
            ItemSelectEvent select(ItemSelectEvent::Single, m_doc.GetMatchedSubjectId(row), ID_LIST());
            m_doc.FireEvent(select);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Crop and scale.

std::vector<QString> CImagesView::SelectedNonBlank() const
{
    std::vector<QString> ids;
    for (const QString &id : SelectedIds())
        if (!JobImageAdjustments::Of(m_doc).IsImageBlank(id))
            ids.push_back(id);
    return ids;
}

// shown is the picture fitted into the image part of the cell, and outer is fitted around shown.
// False means no usable bitmap or an empty outer, so a caller that got true can divide by the size
// of outer.
bool CImagesView::ShownRects(const QString &id, const QRect &cell, QRect &shown, QRect &outer)
{
    const auto bitmap = JobImages::Of(m_doc).GetImageBitmap(id, 4);
    if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return false;
    shown = FitAspectInside(GetCellImageRect(cell), bitmap->GetWidth(), bitmap->GetHeight());
    outer = FitAspectOutside(shown, bitmap->GetWidth(), bitmap->GetHeight());
    return !outer.isEmpty();
}

void CImagesView::MoveCropByDrag(const QRect &cell, int dx, int dy)
{
    if (cell.width() <= 0 || cell.height() <= 0)
        return;
    ShowError([&] {
        for (const QString &id : SelectedNonBlank()) {
            QRect shown, outer;
            if (!ShownRects(id, cell, shown, outer))
                continue;
            // The drag becomes a fraction of the outer rectangle, cut to hundredths: 50 pixels
            // over a width of 400 give 12.5, then 12, so 0.12.
            const float fx = float(std::trunc(100.0f * float(dx) / float(outer.width())) / 100.0f);
            const float fy = float(std::trunc(100.0f * float(dy) / float(outer.height())) / 100.0f);
            CROPSCALE current = JobImageAdjustments::Of(m_doc).GetImageCropScale(id);
            auto original = m_startValues.find(id);
            if (original == m_startValues.end())
                original = m_startValues
                               .emplace(id, ORIGINAL{current, JobImageAdjustments::Of(m_doc).GetImageColorCorrect(id)})
                               .first;
            // dx is the whole distance since the press, so it is added to the starting value and
            // not to the current one, which would count earlier moves again. A start of 0.10 with
            // 0.12 gives 0.22.
            const double x = ImagesRound2(original->second.cropScale.x + double(fx));
            const double y = ImagesRound2(original->second.cropScale.y + double(fy));
            // Both axes must stay within -1 .. 1 or neither changes, so a drag that leaves the
            // range on one axis holds the other as well.
            if (x >= -1 && x <= 1 && y >= -1 && y <= 1) {
                current.x = x;
                current.y = y;
            }
            JobImageAdjustments::Of(m_doc).SetImageCropScale(id, current);
        }
    });
}

void CImagesView::NudgeCrop(int dx, int dy)
{
    ShowError([&] {
        for (const QString &id : SelectedNonBlank()) {
            CROPSCALE crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(id);
            const double x = ImagesRound2(crop.x + dx / 100.0);
            const double y = ImagesRound2(crop.y + dy / 100.0);
            // As with a drag, a nudge that would take either coordinate out of range leaves both
            // as they are.
            if (x >= -1 && x <= 1 && y >= -1 && y <= 1) {
                crop.x = x;
                crop.y = y;
            }
            JobImageAdjustments::Of(m_doc).SetImageCropScale(id, crop);
        }
    });
}

void CImagesView::StepCropScale(int steps)
{
    AddCropScale(float(steps) / 100.0f);
}

// Adds s to the crop scale of every selected image that is no blank (rounded to hundredths; a scale that
// would leave 0.25 .. 3 stays) and to the scale step taken so far.
void CImagesView::AddCropScale(float s)
{
    ShowError([&] {
        for (const QString &id : SelectedNonBlank()) {
            CROPSCALE crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(id);
            const double scale = ImagesRound2(crop.scale + double(s));
            if (scale >= 0.25 && scale <= 3)
                crop.scale = scale;
            JobImageAdjustments::Of(m_doc).SetImageCropScale(id, crop);
        }
    });
    // Counted even for an image that refused the change at its limit, because ScaleCropByDrag
    // subtracts this sum to find out how much of the drag is still to be applied.
    m_scaleStep += s;
}

void CImagesView::ScaleCropByDrag(const QRect &cell, int dx, int dy)
{
    if ((dx == 0 && dy == 0) || cell.width() <= 0 || cell.height() <= 0)
        return;
    // Half the cell's diagonal is the measure for the drag, so the same gesture scales alike in
    // small and large cells.
    const float halfW = float(cell.width()) / 2, halfH = float(cell.height()) / 2;
    const float h = std::sqrt(halfW * halfW + halfH * halfH);
    const float fdx = float(dx), fdy = float(dy);
    // The sine gives the direction: down enlarges, up shrinks, and a level drag asks for no
    // scaling. In a 300 x 400 cell h is 250, so dragging 105 straight down gives 52.5 / 250 * 0.5
    // = 0.105, less the steps already taken.
    const float f = std::sqrt((fdy / 2) * (fdy / 2) + fdx * fdx) / h * std::sin(std::atan2(fdy, fdx)) * 0.5f - m_scaleStep;
    const float t = std::trunc(100.0f * f) / 100.0f;
    // Only whole hundredths are applied and the rest waits for later moves. After the 0.10 from a
    // drag of 105, a drag of 115 gives 0.115 - 0.10 = 0.015 and adds 0.01.
    if (t != 0.0f)
        AddCropScale(t);
}

// ---------------------------------------------------------------------------------------------
// Chroma-key sampling and key areas.

bool CImagesView::BeginSample(const QString &id, const QRect &cell, const QPoint &point)
{
    if (id.isEmpty() || JobImageAdjustments::Of(m_doc).IsImageBlank(id))
        return false;
    const CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    m_sampleId = id;
    m_sampleCell = cell;
    m_samplePoint = point;
    // The area operations need a rectangle whatever the sample mode is. Nothing is sampled yet;
    // EndSample uses the id, cell and point stored above.
    if (state.operation == KeyOpProtectArea || state.operation == KeyOpGarbageArea
        || state.sampleMode == KeySampleMarquee) {
        m_captured = true;
        return true;
    }
    if (state.sampleMode == KeySampleContinuous) {
        m_captured = true;
        // A single click may have left the flag set. Clearing it makes EndSample close an undo
        // step only if this drag took a sample.
        m_samplesTaken = false;
        SampleRect(id, cell, point, point);
        // These operations repeat on a timer while the button is held, even with the mouse still.
        // The test relies on their values lying together from KeyOpSpillPlus to KeyOpDetailMinus.
        if (state.operation >= KeyOpSpillPlus && state.operation <= KeyOpDetailMinus)
            m_sampleTimer.start();
        return false;
    }
    SampleRect(id, cell, point, point);
    // A single sample is complete at the press, so its undo step closes here; a continuous drag
    // leaves that to EndSample.
    JobImageAdjustments::Of(m_doc).BeginChromaKeyUndoStep();
    return false;
}

void CImagesView::OnSampleMouseMove(const QString &, const QRect &, const QPoint &point)
{
    const CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    if (!m_captured || point == m_lastPoint || state.operation == KeyOpProtectArea
        || state.operation == KeyOpGarbageArea || state.sampleMode != KeySampleContinuous)
        return;
    // Uses the image and cell of the press, not those under the pointer, so a drag across
    // neighbouring cells never samples another image.
    SampleRect(m_sampleId, m_sampleCell, point, point);
}

void CImagesView::OnSampleTimer()
{
    ShowError([&] { m_keyTool->RepeatSample(); });
}

void CImagesView::EndSample(const QString &, const QRect &cell, const QPoint &point)
{
    if (!m_captured)
        return;
    m_sampleTimer.stop();
    // Dropping the capture here also makes a second call for the same gesture return at once.
    m_captured = false;
    const CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    if (m_marquee.active && !m_marquee.cancelled) {
        if (state.operation == KeyOpProtectArea)
            AddKeyArea(KeyAreaList::Protect, m_sampleId, m_sampleCell, m_samplePoint, point);
        else if (state.operation == KeyOpGarbageArea)
            AddKeyArea(KeyAreaList::Garbage, m_sampleId, m_sampleCell, m_samplePoint, point);
        else if (state.sampleMode == KeySampleMarquee)
            SampleRect(m_sampleId, cell.isEmpty() ? m_sampleCell : cell, m_samplePoint, point);
    }
    // One undo step covers the samples of the whole drag. Key areas do not depend on this flag, as
    // AddKeyArea closes its own step.
    if (m_samplesTaken) {
        m_samplesTaken = false;
        JobImageAdjustments::Of(m_doc).BeginChromaKeyUndoStep();
    }
}

namespace {

// The rectangle a .. b spans over the key preview of a w x h bitmap, in the bitmap's pixels: each corner
// maps through the preview and is held within the bitmap.
QRect PreviewSpanInBitmap(const QRect &preview, int w, int h, const QPoint &a, const QPoint &b)
{
    auto map = [&](const QPoint &p) {
        // For a preview that starts at x 10 and is 200 wide, over a bitmap 1000 wide, x 60 maps to
        // 50 * 1000 / 200 = 250, and x 5 maps to -25 and is held at 0. The preview must not be
        // empty, since its size is the divisor.
        return QPoint(std::clamp(ctl::MulDiv(p.x() - preview.left(), w, preview.width()), 0, w),
                      std::clamp(ctl::MulDiv(p.y() - preview.top(), h, preview.height()), 0, h));
    };
    const QPoint pa = map(a), pb = map(b);
    // Sorting the corners lets a marquee be drawn in any direction.
    return QRect(QPoint(std::min(pa.x(), pb.x()), std::min(pa.y(), pb.y())),
                 QPoint(std::max(pa.x(), pb.x()), std::max(pa.y(), pb.y())));
}

} // namespace

// Runs work(bitmap, w, h, preview) with the bitmap of the image (w x h pixels) and its key preview in cell;
// an error of the engine or the keyer is shown and leaves the image's key as it was. Nothing happens for no
// image, a blank one, one without a bitmap, or an empty preview.
template <class Work>
void CImagesView::WithKeyPreview(const QString &id, const QRect &cell, const Work &work)
{
    if (id.isEmpty() || JobImageAdjustments::Of(m_doc).IsImageBlank(id))
        return;
    ShowError([&] {
        const auto bitmap = JobImages::Of(m_doc).GetImageBitmap(id, 0);
        if (!bitmap)
            return;
        const QRect preview = m_keyTool->GetKeyPreviewRect(id, cell);
        if (!preview.isEmpty())
            work(bitmap, bitmap->GetWidth(), bitmap->GetHeight(), preview);
    });
}

void CImagesView::SampleRect(const QString &id, const QRect &cell, const QPoint &a, const QPoint &b)
{
    WithKeyPreview(id, cell, [&](const auto &bitmap, int w, int h, const QRect &preview) {
        // One end inside the preview is enough; the part that lies outside is cut off by the
        // mapping.
        if (!preview.contains(a) && !preview.contains(b))
            return;
        const QRect rect = PreviewSpanInBitmap(preview, w, h, a, b);
        m_lastSampleRect = rect;
        const QImage samples = bitmap->GetImage().copy(rect);
        if (samples.isNull())
            return;
        m_keyTool->SampleChromaKey(samples);
        // Set only once a sample has really been handed to the keyer, so a gesture that missed the
        // preview adds no undo step of its own.
        m_samplesTaken = true;
    });
}

void CImagesView::AddKeyArea(KeyAreaList list, const QString &id, const QRect &cell, const QPoint &a, const QPoint &b)
{
    WithKeyPreview(id, cell, [&](const auto &, int w, int h, const QRect &preview) {
        if (w <= 0 || h <= 0)
            return;
        const QRect span = PreviewSpanInBitmap(preview, w, h, a, b);
        // Areas are stored in thousandths of the bitmap's size, not in pixels, so they do not
        // depend on its resolution: pixel 500 of a width of 2000 is stored as 250. The shape comes
        // from the marquee, which must still hold its mode at this point.
        const KEY_AREA area{m_marquee.mode, ctl::MulDiv(1000, span.left(), w), ctl::MulDiv(1000, span.top(), h),
                            ctl::MulDiv(1000, span.right(), w), ctl::MulDiv(1000, span.bottom(), h)};
        CHROMAKEY key = JobImageAdjustments::Of(m_doc).GetImageChromaKey(id);
        (list == KeyAreaList::Protect ? key.areas1 : key.areas2).push_back(area);
        // The key is read, extended by one area and written back whole, so the areas drawn earlier
        // and the other settings stay.
        JobImageAdjustments::Of(m_doc).SetImageChromaKey(id, key);
        JobImageAdjustments::Of(m_doc).BeginChromaKeyUndoStep();
    });
}
