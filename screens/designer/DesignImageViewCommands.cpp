// The designer view's commands: the edit dispatch, clipboard, stacking, fill modes, view
// toggles, cut marks, undo and redo, alignment, equal sizes, effects, masks, usage and extra
// sizes.
#include "screens/designer/DesignImageView.h"

#include "common/MyException.h"
#include "design/Design.h"
#include "engine/components/Barcode.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/TextObject.h"
#include "engine/imaging/VectorPicture.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/designer/DesignerSettings.h"

#include <QGuiApplication>

#include <typeinfo>

namespace {

using FramePtr = std::shared_ptr<jvqImage::IFrameObject>;

// Null gives false, so the predicates below may be asked about an object that could not be found;
// a derived type also counts as T.
template <typename T> bool DesignCmdIs(const FramePtr &object)
{
    return std::dynamic_pointer_cast<T>(object) != nullptr;
}

bool DesignCmdShiftHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

// The kinds that have a fill mode. Holders are told apart again in GetImageFillMode and
// SetImageFillMode, because they keep the mode in their own record.
bool DesignCmdIsImageObject(const FramePtr &object)
{
    return DesignCmdIs<jvqImage::PictureItem>(object) || DesignCmdIs<jvqImage::VectorItem>(object)
        || DesignCmdIs<jvqImage::HolderObject>(object);
}

// The corner is taken before rotation and then turned about the centre, so for a rotated frame it
// is the object's own corner, not the edge of its bounding box. A 100 by 40 frame centred at (200,
// 100) with no rotation gives (150, 80).
std::pair<double, double> DesignCmdTopLeft(const jvqImage::Frame &f)
{
    return jvqImage::RotatePointAbout(f.cx - f.width / 2, f.cy - f.height / 2, f.cx, f.cy, f.rotation);
}

// The opposite corner, found the same way: the frame in the example above gives (250, 120).
std::pair<double, double> DesignCmdBottomRight(const jvqImage::Frame &f)
{
    return jvqImage::RotatePointAbout(f.cx + f.width / 2, f.cy + f.height / 2, f.cx, f.cy, f.rotation);
}

jvqImage::TJvqSize DesignCmdEffectsSize(const jvqImage::Frame &frame)
{
    return jvqImage::TJvqSize(frame.units, frame.width, frame.height, frame.rotation);
}

} // namespace

// Saves and restores m_batch, so a call made while a batch is already open does not end it:
// OnImageChanged is then not called here, and m_pending is left for whoever opened the outer
// batch.
template <typename Work> void CDesignImageView::RunBatch(Work &&work)
{
    const bool saved = m_batch;
    m_batch = true;
    m_pending = false;
    m_canvas->BeginOutsideChanges();
    try {
        work();
    } catch (...) {
        // The canvas must leave its outside-changes state on failure too, or the Begin above would
        // stay unmatched.
        m_canvas->EndOutsideChanges();
        m_batch = saved;
        // Objects changed before the failure stay changed, so a pending change is still passed on
        // before the exception continues.
        if (m_pending && !m_batch) {
            m_pending = false;
            OnImageChanged();
        }
        throw;
    }
    // Ended while m_batch is still set, so a change reported from inside this call still counts as
    // part of the batch.
    m_canvas->EndOutsideChanges();
    m_batch = saved;
    // By now m_batch is down and m_pending is cleared first, so OnImageChanged sees an ordinary
    // single change and not one to be put off again.
    if (m_pending && !m_batch) {
        m_pending = false;
        OnImageChanged();
    }
}

// Pairs each command id with a handler and a state updater. The lambdas keep this, so the table
// must not outlive the view. Updaters only decide what is offered; many handlers test the
// selection or the design again, since they are also public methods that can be called directly.
void CDesignImageView::RegisterCommands()
{
    // Reads the counters kept from the last selection change and does not ask the canvas, so they
    // must be current when the commands are updated.
    auto selectionMovable = [this](CmdUI &ui) { ui.enabled = m_selectionCount > 0 && !m_pageSelected; };
    // Wraps a handler so that an exception it throws goes to ReportExceptions and not into the
    // command routing. The work is copied into the returned callable because the argument is gone
    // once the command is registered.
    auto guarded = [](auto work) { return [work] { ReportExceptions(work); }; };

    OnCommand(ID_EDIT_CUT, guarded([this] { OnEditCut(); }), selectionMovable);
    OnCommand(ID_EDIT_COPY, guarded([this] { OnEditCopy(); }), selectionMovable);
    OnCommand(ID_EDIT_PASTE, guarded([this] { OnEditPaste(); }), [this](CmdUI &ui) { ui.enabled = !m_clipboard->IsEmpty(); });
    // Asks the canvas and not the counters, because OnEditClear leaves the deletion to the canvas
    // as well.
    OnCommand(ID_EDIT_CLEAR, guarded([this] { OnEditClear(); }),
              [this](CmdUI &ui) { ui.enabled = m_canvas->CanDeleteSelection(); });
    OnCommand(ID_EDIT_UNDO, guarded([this] { OnEditUndo(); }), [this](CmdUI &ui) { ui.enabled = m_undo->CanUndo(); });
    OnCommand(ID_EDIT_REDO, guarded([this] { OnEditRedo(); }), [this](CmdUI &ui) { ui.enabled = m_undo->CanRedo(); });
    for (int id : {ID_ORDER_UP, ID_ORDER_DOWN, ID_ORDER_TOP, ID_ORDER_BOTTOM})
        OnCommand(id, guarded([this, id] { OnOrder(id); }), selectionMovable);

    // The mode numbers are those GetImageFillMode returns, which lets the updater check the
    // current one by comparing them directly.
    const std::pair<int, int> modes[] = {{ID_IMAGE_FILL, 2}, {ID_IMAGE_FIT, 1}, {ID_IMAGE_STRETCH, 3}};
    for (const auto &[id, mode] : modes) {
        // Lambdas cannot capture structured bindings before C++20, hence the plain copies here and
        // in the loops below.
        const int m = mode;
        OnCommand(id, guarded([this, m] { SetImageFillMode(m); }), [this, m](CmdUI &ui) {
            // Disabled first: if looking up the object throws, or it has no fill mode, the command
            // stays off.
            ui.enabled = false;
            ReportExceptions([&] {
                if (m_selectionCount == 1 && DesignCmdIsImageObject(SelectedObject(0))) {
                    ui.enabled = true;
                    ui.checked = GetImageFillMode() == m;
                }
            });
        });
    }

    // The table keeps pointers to these flags, so the settings object must live as long as the
    // registered commands. The last number of each entry tells ToggleSetting which part of the
    // canvas to refresh; the grid and snapping share one.
    DesignerSettings &settings = GetDesignerSettings();
    const std::tuple<int, bool *, int> toggles[] = {{ID_SHOW_RULERS, &settings.showRulers, 0},
                                                    {ID_SHOW_CUT_MARKS, &settings.showCutMarks, 1},
                                                    {ID_SHOW_GRID, &settings.showGrid, 2},
                                                    {ID_SNAP_TO_GRID, &settings.snapToGrid, 2}};
    for (const auto &[id, flag, update] : toggles) {
        bool *setting = flag;
        const int how = update;
        // A setting that is on still shows unchecked while there is no composite to apply it to.
        OnCommand(id, [this, setting, how] { ToggleSetting(*setting, how); }, [this, setting](CmdUI &ui) {
            ui.enabled = GetDesignImage() != nullptr;
            ui.checked = ui.enabled && *setting;
        });
    }
    OnCommand(ID_CUT_MARKS, guarded([this] { OnCutMarks(); }),
              [this](CmdUI &ui) { ui.enabled = HasDesign() && GetDesign()->SupportsCutMarks(); });

    // Creation tools.
    const std::pair<int, int> tools[] = {{ID_ADD_GRAPHIC, KIND_GRAPHIC},       {ID_ADD_TEXT, KIND_TEXT},
                                         {ID_ADD_CURVED_TEXT, KIND_CURVED_TEXT}, {ID_ADD_BARCODE, KIND_BARCODE},
                                         {ID_ADD_HOLE, KIND_HOLE},             {ID_ADD_LABELED, KIND_LABELED},
                                         {ID_ADD_BLOCKS_AREA, KIND_BLOCKS_AREA}, {ID_ADD_MAIN_BLOCK, KIND_MAIN_BLOCK},
                                         {ID_ADD_UNFEATURED, KIND_UNFEATURED_LIST}, {ID_ADD_SPACER, KIND_SPACER},
                                         {ID_ADD_FILL, KIND_FILL}};
    // Arming a tool changes no object, so these handlers only call SetCreationTool. The updater
    // starts from "a design is bound" and then narrows that for the tools that depend on the kind
    // of design.
    for (const auto &[id, kind] : tools) {
        const int k = kind;
        OnCommand(id, [this, k] { SetCreationTool(k); }, [this, k](CmdUI &ui) {
            CDesignInstance *design = GetDesign();
            ui.enabled = design != nullptr;
            if (!design)
                return;
            // Barcodes need a design without abstract units, holes need one with a main image, and
            // the four block tools need a composite page. The typeid comparison matches that exact
            // class, so a class derived from it would not qualify.
            if (k == KIND_BARCODE)
                ui.enabled = !design->UsesAbstractUnits();
            else if (k == KIND_HOLE)
                ui.enabled = design->HasMainImage();
            else if (k == KIND_BLOCKS_AREA || k == KIND_MAIN_BLOCK || k == KIND_UNFEATURED_LIST || k == KIND_SPACER)
                ui.enabled = typeid(*design) == typeid(CDesignCompositePage);
            ui.checked = m_tool == k;
        });
    }

    // Arrangement.
    auto oneObject = [this](CmdUI &ui) { ui.enabled = HasDesign() && m_selectionCount == 1; };
    OnCommand(ID_EFFECTS_SET, guarded([this] { OnSetEffects(); }), oneObject);
    OnCommand(ID_EFFECTS_COPY, guarded([this] { OnCopyEffects(); }), oneObject);
    OnCommand(ID_EFFECTS_PASTE, guarded([this] { OnPasteEffects(); }),
              [this](CmdUI &ui) { ui.enabled = HasDesign() && m_selectionCount > 0; });
    // Not wrapped in guarded, because EditObject already reports its own exceptions.
    OnCommand(ID_OBJECT_ATTRIBUTES, [this] { if (HasDesign() && m_selectionCount == 1) EditObject(); }, [this](CmdUI &ui) {
        ui.enabled = false;
        if (!HasDesign() || m_selectionCount != 1)
            return;
        ReportExceptions([&] {
            const FramePtr object = SelectedObject(0);
            ui.enabled = DesignCmdIs<jvqImage::PictureItem>(object) || DesignCmdIs<jvqImage::TextObject>(object)
                || DesignCmdIs<components::BarcodeObject>(object) || DesignCmdIs<jvqImage::LabeledHolder>(object)
                || DesignCmdIs<jvqImage::SubjectBlocksArea>(object);
        });
    });
    OnCommand(ID_OBJECT_USAGE, guarded([this] { OnObjectUsage(); }), [this](CmdUI &ui) {
        ui.enabled = false;
        CDesignInstance *design = GetDesign();
        // The tests that need no object come first, so the selected object is looked up only when
        // the command could be enabled at all.
        if (!design || typeid(*design) != typeid(CDesignCompositePage) || m_selectionCount != 1
            || !m_dialogs.CanEditObjectUsage())
            return;
        ReportExceptions([&] {
            // Holders are ruled out as a group, with labeled holders let back in by the last
            // condition; the blocks area, the main block and the unfeatured list are ruled out by
            // name.
            const FramePtr object = SelectedObject(0);
            ui.enabled = !DesignCmdIs<jvqImage::SubjectBlocksArea>(object) && !DesignCmdIs<jvqImage::MainSubjectBlock>(object)
                && !DesignCmdIs<jvqImage::UnfeaturedList>(object)
                && (!DesignCmdIs<jvqImage::HolderObject>(object) || DesignCmdIs<jvqImage::LabeledHolder>(object));
        });
    });
    OnCommand(ID_EXTRA_SIZES, guarded([this] { OnExtraSizes(); }), [this](CmdUI &ui) {
        CDesignInstance *design = GetDesign();
        ui.enabled = design && typeid(*design) == typeid(CDesignCompositePage) && m_dialogs.CanEditExtraSizes();
    });
    // Two objects are the minimum because the last selected one serves as the reference and is not
    // changed itself.
    auto several = [this](CmdUI &ui) { ui.enabled = m_selectionCount >= 2 && !m_pageSelected; };
    // The centre commands are named after the line the centres end up on: ID_ALIGN_VCENTRE gives
    // the objects a common x, so they share a vertical line, and ID_ALIGN_HCENTRE gives them a
    // common y.
    const std::tuple<int, AlignH, AlignV> aligns[] = {{ID_ALIGN_LEFT, ALIGN_LEFT, ALIGN_V_NONE},
                                                      {ID_ALIGN_RIGHT, ALIGN_RIGHT, ALIGN_V_NONE},
                                                      {ID_ALIGN_TOP, ALIGN_H_NONE, ALIGN_TOP},
                                                      {ID_ALIGN_BOTTOM, ALIGN_H_NONE, ALIGN_BOTTOM},
                                                      {ID_ALIGN_VCENTRE, ALIGN_H_CENTRE, ALIGN_V_NONE},
                                                      {ID_ALIGN_HCENTRE, ALIGN_H_NONE, ALIGN_V_CENTRE}};
    for (const auto &[id, h, v] : aligns) {
        const AlignH hh = h;
        const AlignV vv = v;
        OnCommand(id, guarded([this, hh, vv] { Align(hh, vv); }), several);
    }
    OnCommand(ID_SAME_WIDTH, guarded([this] { Match(true, false, false); }), several);
    OnCommand(ID_SAME_HEIGHT, guarded([this] { Match(false, true, false); }), several);
    OnCommand(ID_SAME_SIZE, guarded([this] { Match(true, true, false); }), several);
    OnCommand(ID_SAME_ANGLE, guarded([this] { Match(false, false, true); }), several);
    // Enabled for the two kinds OnSetMask can handle: a picture, through its bitmap, or an object
    // that holds a separate mask.
    OnCommand(ID_SET_MASK, guarded([this] { OnSetMask(); }), [this](CmdUI &ui) {
        ui.enabled = false;
        if (m_selectionCount != 1)
            return;
        ReportExceptions([&] {
            const FramePtr object = SelectedObject(0);
            ui.enabled = DesignCmdIs<jvqImage::PictureItem>(object) || DesignCmdIs<jvqImage::IMaskHolder>(object);
        });
    });
}

// The flag is flipped before the canvas is told, so the refresh finds the new value. Any update
// value other than 0 and 1 refreshes the grid.
void CDesignImageView::ToggleSetting(bool &setting, int update)
{
    setting = !setting;
    if (update == 0)
        m_canvas->UpdateRulers();
    else if (update == 1)
        m_canvas->UpdateCutMarks();
    else
        m_canvas->UpdateGrid();
}

// ---- editing ----

void CDesignImageView::EditObject()
{
    // Chooses the editor by kind: pictures and vector items are exchanged for another graphic, and
    // everything else goes to EditOnClone, which ignores kinds it has no dialog for.
    if (m_selectionCount != 1)
        return;
    // A failure is shown; the design keeps what the failed step had not changed.
    ReportExceptions([this] {
        const FramePtr object = SelectedObject(0);
        if (DesignCmdIs<jvqImage::PictureItem>(object)) {
            // For a picture, Shift picks the bitmap's mask in place of a new file. In OnSetMask,
            // Shift works the other way round and leads away from the bitmap mask.
            if (DesignCmdShiftHeld())
                EditBitmapMask(object);
            else
                ReplaceGraphic(object);
        } else if (DesignCmdIs<jvqImage::VectorItem>(object)) {
            ReplaceGraphic(object);
        } else {
            EditOnClone(object);
        }
    });
}

// The dialog works on a duplicate and the composite is touched only on acceptance, by a single
// Replace. Cancelling therefore leaves the object as it was, with nothing to roll back.
void CDesignImageView::EditOnClone(const FramePtr &object)
{
    using namespace jvqImage;
    IDesignerDialogs &dialogs = m_dialogs;
    // Tested before the composite is required or the object duplicated, so an object without a
    // dialog causes no work and no error.
    const bool known = DesignCmdIs<TextObject>(object) || DesignCmdIs<CurvedTextObject>(object)
        || DesignCmdIs<components::BarcodeObject>(object) || DesignCmdIs<LabeledHolder>(object)
        || DesignCmdIs<SubjectBlocksArea>(object) || DesignCmdIs<FillObject>(object);
    if (!known)
        return;
    const auto composite = RequireDesignImage();
    const FramePtr clone = object->Duplicate();
    bool accepted = false;
    // The first matching type picks the dialog. The final branch is reached only if the duplicate
    // is none of the kinds its original was accepted as.
    if (auto text = std::dynamic_pointer_cast<TextObject>(clone))
        accepted = dialogs.EditText(text, 0, this);
    else if (auto curved = std::dynamic_pointer_cast<CurvedTextObject>(clone))
        accepted = dialogs.EditCurvedText(curved, 0, this);
    else if (auto barcode = std::dynamic_pointer_cast<components::BarcodeObject>(clone))
        accepted = dialogs.EditBarcode(barcode, this);
    else if (auto labeled = std::dynamic_pointer_cast<LabeledHolder>(clone))
        accepted = dialogs.EditLabeledHolder(std::static_pointer_cast<IDesignAttribute>(labeled), this);
    else if (DesignCmdIs<SubjectBlocksArea>(clone))
        accepted = dialogs.EditBlocksArea(clone, this);
    else if (auto fill = std::dynamic_pointer_cast<FillObject>(clone))
        accepted = dialogs.EditFill(fill, this);
    else
        ThrowComError(E_NOINTERFACE);
    if (accepted) {
        composite->Replace(object, clone);
        // The selection referred to the object just replaced, so it is moved to the clone that
        // took its place.
        m_canvas->SelectItemOfImage(clone);
    }
    m_canvas->setFocus();
}

void CDesignImageView::ReplaceGraphic(const FramePtr &object)
{
    // The file is chosen and read before the composite is touched, so giving up here changes
    // nothing.
    const FramePtr replacement = AskGraphicObject();
    if (!replacement)
        return;
    RequireDesignImage()->Replace(object, replacement);
    m_canvas->setFocus();
}

void CDesignImageView::EditBitmapMask(const FramePtr &object)
{
    // An object that is not a picture, or a picture without a bitmap, ends quietly below.
    auto picture = std::dynamic_pointer_cast<jvqImage::PictureItem>(object);
    const auto bitmap = picture ? picture->GetBitmap() : nullptr;
    if (!bitmap)
        return;
    // The pointer is const here, so the dialog can alter the bitmap it points to but cannot swap
    // it for another; on acceptance the same bitmap is handed back to the picture.
    if (m_dialogs.EditBitmapMask(bitmap, this)) {
        picture->SetBitmap(bitmap);
        m_canvas->update();
    }
    m_canvas->setFocus();
}

// ---- clipboard and stacking ----

void CDesignImageView::OnEditCut()
{
    if (!IsEditable() || m_selectionCount == 0 || m_pageSelected)
        return;
    const auto composite = RequireDesignImage();
    // Taken before anything is removed, because removing objects from the composite can change the
    // selection this list is read from.
    const std::vector<FramePtr> objects = SelectedObjects();
    RunBatch([&] {
        // Copying comes first: the objects must still be in the composite for it, and if it
        // throws, none has been removed.
        m_clipboard->Copy(composite, m_canvas->GetSelection());
        for (const FramePtr &object : objects)
            composite->Remove(object);
    });
    // Called directly so that the selection count and page flag do not go on describing objects
    // that were just removed.
    OnSelectionChanged();
}

void CDesignImageView::OnEditCopy()
{
    if (!IsEditable() || m_selectionCount == 0 || m_pageSelected)
        return;
    // The composite is only read, so no batch is needed.
    m_clipboard->Copy(RequireDesignImage(), m_canvas->GetSelection());
}

void CDesignImageView::OnEditPaste()
{
    if (!IsEditable() || m_clipboard->IsEmpty())
        return;
    const auto composite = RequireDesignImage();
    // Pasting may add several objects, hence the batch around a single call.
    RunBatch([&] { m_clipboard->Paste(composite); });
}

void CDesignImageView::OnEditClear()
{
    if (!IsEditable())
        return;
    m_canvas->DeleteSelection();
    // Brings the counters in line with what is left selected, as after a cut.
    OnSelectionChanged();
}

void CDesignImageView::OnOrder(int id)
{
    if (m_selectionCount == 0 || m_pageSelected)
        return;
    const auto composite = RequireDesignImage();
    // A fixed list, so restacking cannot alter the sequence being walked.
    const std::vector<FramePtr> objects = SelectedObjects();
    RunBatch([&] {
        // Objects move one after another in selection order, which decides the result among them:
        // with A and then B selected, sending both to the top leaves B above A, and sending both
        // to the bottom leaves B below A.
        for (const FramePtr &object : objects) {
            if (id == ID_ORDER_UP)
                composite->MoveUp(object);
            else if (id == ID_ORDER_DOWN)
                composite->MoveDown(object);
            else if (id == ID_ORDER_TOP)
                composite->MoveToTop(object);
            else
                composite->MoveToBottom(object);
        }
    });
}

int CDesignImageView::GetImageFillMode() const
{
    if (m_selectionCount != 1)
        return 0;
    const FramePtr object = SelectedObject(0);
    if (!DesignCmdIsImageObject(object))
        return 0;
    // Holders are asked first, since their mode is in the holder record; the other image objects
    // answer through their fit mode.
    if (auto holder = std::dynamic_pointer_cast<jvqImage::HolderObject>(object))
        return holder->GetHolderFillMode();
    return object->GetFitMode();
}

void CDesignImageView::SetImageFillMode(int mode)
{
    // The mode is stored as given, so callers keep to the values 1 to 3 that GetImageFillMode
    // reports.
    if (m_selectionCount != 1)
        return;
    const FramePtr object = SelectedObject(0);
    if (!DesignCmdIsImageObject(object))
        return;
    if (auto holder = std::dynamic_pointer_cast<jvqImage::HolderObject>(object)) {
        // This is a local copy: the change takes effect only when SetHolderRecord puts it back.
        jvqImage::HolderRecord record = holder->GetHolderRecord();
        const std::int32_t value = mode;
        // The mode takes up the first four bytes of the record, and the fixed-width integer makes
        // sure exactly those are written. The rest of the record keeps its contents.
        std::memcpy(record.data(), &value, sizeof value);
        holder->SetHolderRecord(record);
    } else {
        object->SetFitMode(mode);
    }
    m_canvas->update();
}

void CDesignImageView::OnCutMarks()
{
    CDesignInstance *design = GetDesign();
    if (!design || !design->SupportsCutMarks())
        return;
    // The dialog edits a copy, so cancelling leaves the design's marks alone.
    CUTMARKS marks = design->GetCutMarks();
    const bool accepted = m_dialogs.EditCutMarks(marks, this);
    if (accepted) {
        design->SetCutMarks(marks);
        // Read back from the design and not taken from the local copy, so the canvas shows what
        // the design actually holds.
        m_canvas->SetCutMarks(design->GetCutMarks());
    }
    m_canvas->setFocus();
}

// ---- undo ----

void CDesignImageView::OnEditUndo()
{
    RestoreUndoStep(false);
}

void CDesignImageView::OnEditRedo()
{
    RestoreUndoStep(true);
}

// Meant to be called outside a batch: m_batch is simply cleared at the end, not put back to an
// earlier value.
void CDesignImageView::RestoreUndoStep(bool redo)
{
    const auto composite = RequireDesignImage();
    // The restore replaces every object: the canvas re-reads the composite once, at the end.
    m_batch = true;
    // None of the selected objects survives the restore: dropping the selection first spares
    // the canvas looking for them; the stored selection is put back below.
    m_canvas->SetSelection(nullptr);
    m_canvas->BeginOutsideChanges();
    try {
        if (redo)
            m_undo->Redo(composite);
        else
            m_undo->Undo(composite);
    } catch (...) {
        // On failure the canvas is still released and the batch closed, but no selection is put
        // back; the one dropped above stays dropped.
        m_canvas->EndOutsideChanges();
        m_batch = false;
        throw;
    }
    m_canvas->EndOutsideChanges();
    m_batch = false;
    // Changes reported during the restore are discarded, otherwise going back a step would itself
    // be recorded as a new one.
    m_pending = false;
    // A step without a stored selection selects nothing.
    const CUndo::Selection *selection = m_undo->GetSelection();
    m_canvas->SelectItemsAt(selection ? *selection : CUndo::Selection());
}

// ---- alignment and sizes ----

void CDesignImageView::AdjustToLastSelected(
    const std::function<void(const jvqImage::Frame &reference, jvqImage::Frame &frame)> &adjust)
{
    // Also guards objects.back() below, which needs a list that is not empty.
    if (m_selectionCount < 2 || m_pageSelected)
        return;
    const auto composite = RequireDesignImage();
    const std::vector<FramePtr> objects = SelectedObjects();
    RunBatch([&] {
        // Read once, before the loop: the reference object is never written, so every other object
        // is measured against the same frame.
        const jvqImage::Frame reference = composite->FrameOf(objects.back());
        // Stops before the last object. Writing i + 1 on the left avoids subtracting from an
        // unsigned size; with three objects, i takes the values 0 and 1.
        for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
            jvqImage::Frame frame = composite->FrameOf(objects[i]);
            adjust(reference, frame);
            composite->SetFrameOf(objects[i], frame);
            // The placement is given the same adjusted frame, so the object's frame and its
            // placement do not drift apart.
            composite->SetPlacementOf(objects[i], jvqImage::Placement{1, frame});
        }
    });
    m_canvas->update();
}

// Moves only centres; sizes and angles stay. The shift is the distance between matching corners: a
// reference with cx 100 and width 40 has its left at 80, an object with cx 200 and width 60 has
// its left at 170, so aligning left adds -90 and the object ends at cx 110 with its left at 80.
void CDesignImageView::Align(AlignH horizontal, AlignV vertical)
{
    AdjustToLastSelected([&](const jvqImage::Frame &r, jvqImage::Frame &s) {
        // All corners are worked out before the centre is changed, so the vertical shift does not
        // depend on the horizontal one.
        const auto [rLeft, rTop] = DesignCmdTopLeft(r);
        const auto [sLeft, sTop] = DesignCmdTopLeft(s);
        const auto [rRight, rBottom] = DesignCmdBottomRight(r);
        const auto [sRight, sBottom] = DesignCmdBottomRight(s);
        // With ALIGN_H_NONE the shift is zero, so a purely vertical command leaves x alone; the
        // expression below does the same for y.
        s.cx += horizontal == ALIGN_LEFT       ? rLeft - sLeft
                : horizontal == ALIGN_RIGHT    ? rRight - sRight
                : horizontal == ALIGN_H_CENTRE ? r.cx - s.cx
                                               : 0.0;
        s.cy += vertical == ALIGN_TOP        ? rTop - sTop
                : vertical == ALIGN_BOTTOM   ? rBottom - sBottom
                : vertical == ALIGN_V_CENTRE ? r.cy - s.cy
                                             : 0.0;
    });
}

void CDesignImageView::Match(bool width, bool height, bool angle)
{
    // A matched width moves the centre by half the width gained along x, a matched height likewise along y.
    const auto matchLength = [](double reference, double &length, double &centre) {
        // The centre must move before the length is overwritten, because the shift needs the old
        // length. With reference 100, length 60 and centre 50, the centre becomes 70 and the
        // length 100, so an unrotated object keeps its near edge at 20.
        centre += (reference - length) / 2;
        length = reference;
    };
    AdjustToLastSelected([&](const jvqImage::Frame &r, jvqImage::Frame &s) {
        if (width)
            matchLength(r.width, s.width, s.cx);
        if (height)
            matchLength(r.height, s.height, s.cy);
        // The centre is left alone, so the object turns in place.
        if (angle)
            s.rotation = r.rotation;
    });
}

// ---- effects and masks ----

void CDesignImageView::OnSetEffects()
{
    // Does by hand what RunBatch does, because the outcome depends on the dialog: RunBatch would
    // pass on any pending change, while Cancel has to drop it.
    if (m_selectionCount != 1)
        return;
    const FramePtr object = SelectedObject(0);
    const jvqImage::Frame frame = SelectedPlacedFrame(0);
    const auto effects = std::dynamic_pointer_cast<jvqImage::IEffects>(object);
    CDesignEffects working(DesignCmdEffectsSize(frame));
    // An object without effects still opens the dialog, on the state the size alone gives; neither
    // preview nor cancel then has anything to write to.
    if (effects)
        working.Load(effects);
    // Copied after loading and before the dialog, so it holds the object's starting effects for
    // Cancel to put back.
    const CDesignEffects saved(working);
    CDesignInstance *design = GetDesign();
    // Read before the dialog opens, since previews are applied to the real object and may mark the
    // design as modified.
    const bool wasModified = design && design->IsModified();
    // The previews and the outcome are one change: OK records one step, Cancel none.
    const bool savedBatch = m_batch;
    m_batch = true;
    m_pending = false;
    bool accepted = false;
    try {
        // The preview callback refers to the local working effects, so it is valid only while the
        // dialog runs. It looks up the selected object anew each time and does nothing when the
        // selection is empty.
        accepted = m_dialogs.EditEffects(working, this, [this, &working] {
            if (m_selectionCount < 1)
                return;
            if (auto target = std::dynamic_pointer_cast<jvqImage::IEffects>(SelectedObject(0)))
                working.Apply(target);
            m_canvas->update();
        });
        if (!accepted) {
            // Undone while the batch is still open, so putting the old effects back is not
            // recorded either.
            if (effects)
                saved.Apply(effects);
            m_canvas->update();
        }
    } catch (...) {
        m_batch = savedBatch;
        throw;
    }
    m_batch = savedBatch;
    if (accepted) {
        // Accepting without any reported change leaves nothing pending, and so adds no undo step.
        if (m_pending && !m_batch) {
            m_pending = false;
            OnImageChanged();
        }
    } else {
        // Drops what previews and restoration reported, then resets the flag: a design that was
        // unmodified before the dialog is unmodified again after Cancel.
        m_pending = false;
        if (design)
            design->SetModifiedFlag(wasModified);
    }
    m_canvas->setFocus();
}

void CDesignImageView::OnCopyEffects()
{
    if (m_selectionCount != 1)
        return;
    const auto effects = std::dynamic_pointer_cast<jvqImage::IEffects>(SelectedObject(0));
    if (!effects)
        return;
    // Two copies are kept, one for objects in abstract units and one for all other units. Copying
    // from one group leaves the other group's copy untouched.
    const jvqImage::Frame frame = SelectedPlacedFrame(0);
    (frame.units == jvqImage::UNITS_ABSTRACT ? m_copiedAbstract : m_copiedOther).Load(effects);
}

void CDesignImageView::OnPasteEffects()
{
    // Objects and their units are gathered before anything is applied, so the changes cannot
    // disturb the lookups by selection index. Selected objects without effects are skipped.
    std::vector<std::pair<std::shared_ptr<jvqImage::IEffects>, int>> targets;
    for (int i = 0; i < m_selectionCount; ++i) {
        if (auto effects = std::dynamic_pointer_cast<jvqImage::IEffects>(SelectedObject(i)))
            targets.emplace_back(effects, SelectedPlacedFrame(i).units);
    }
    // Each target receives the copy kept for its own group of units, so a mixed selection may be
    // given two different sets of effects in one paste.
    RunBatch([&] {
        for (const auto &[effects, units] : targets)
            (units == jvqImage::UNITS_ABSTRACT ? m_copiedAbstract : m_copiedOther).Apply(effects);
    });
    m_canvas->update();
}

void CDesignImageView::OnSetMask()
{
    if (m_selectionCount != 1)
        return;
    const FramePtr object = SelectedObject(0);
    auto picture = std::dynamic_pointer_cast<jvqImage::PictureItem>(object);
    // Without Shift, a picture's own bitmap mask is edited and the method ends here. With Shift, a
    // picture goes on to the separate mask below, provided it can hold one.
    if (picture && !DesignCmdShiftHeld()) {
        const auto bitmap = picture->GetBitmap();
        if (!bitmap)
            return;
        const bool accepted = m_dialogs.EditBitmapMask(bitmap, this);
        m_canvas->setFocus();
        if (accepted) {
            picture->SetBitmap(bitmap);
            m_canvas->update();
        }
        return;
    }
    auto masked = std::dynamic_pointer_cast<jvqImage::IMaskHolder>(object);
    if (!masked)
        return;
    // Starts empty for the dialog to fill. Whatever it holds on acceptance, null included, is
    // passed to SetMask.
    std::shared_ptr<jvqImage::IBitmap> result;
    if (m_dialogs.EditImageMask(masked->GetMask(), result, this)) {
        masked->SetMask(result);
        m_canvas->update();
    }
    m_canvas->setFocus();
}

void CDesignImageView::OnObjectUsage()
{
    CDesignInstance *design = GetDesign();
    if (!design || typeid(*design) != typeid(CDesignCompositePage) || m_selectionCount != 1)
        return;
    const FramePtr object = SelectedObject(0);
    const std::vector<DESIGN_USAGE_CHOICE> choices = {
        {QStringLiteral("Rotated composite ..."),
         {QStringLiteral("for rotated subject page version"), QStringLiteral("for general static page version")}},
        {QStringLiteral("Unfeatured list ..."),
         {QStringLiteral("when unfeatured list is on"), QStringLiteral("when unfeatured list is off")}},
    };
    // The usage is stored as two numbers with a slash between them: "1/0" gives basedOn 1 and
    // condition 0. A value of another type is converted to text first, and a missing one leaves
    // the text empty.
    Variant usage = object->GetProperty(QStringLiteral("usage"));
    QString text;
    if (usage.Type() == VT_BSTR)
        text = usage.Text();
    else if (!usage.IsEmpty())
        text = usage.ChangedType(VT_BSTR).Text();
    // -1 stands for no choice and remains wherever a number is missing or unreadable.
    int basedOn = -1, condition = -1;
    const QStringList parts = text.split(QLatin1Char('/'));
    bool ok = false;
    // Splitting an empty text still yields one empty part, which fails to convert and leaves both
    // at -1. The second number counts only if the first was read: "1" or "1/x" gives 1 and -1,
    // while "x/1" gives -1 and -1.
    if (!parts.isEmpty()) {
        const int first = parts[0].trimmed().toInt(&ok);
        if (ok) {
            basedOn = first;
            if (parts.size() > 1) {
                const int second = parts[1].trimmed().toInt(&ok);
                if (ok)
                    condition = second;
            }
        }
    }
    // A missing property means no watermark; a value that is not boolean is converted.
    const Variant mark = object->GetProperty(QStringLiteral("watermark"));
    bool watermark = false;
    if (mark.Type() == VT_BOOL)
        watermark = mark.boolVal() != 0;
    else if (!mark.IsEmpty())
        watermark = mark.ChangedType(VT_BOOL).boolVal() != 0;
    if (m_dialogs.EditObjectUsage(choices, basedOn, condition, watermark, this)) {
        // The property is removed only when both are -1. A half-made choice is stored as, say,
        // "1/-1", which the parsing above reads back unchanged.
        if (basedOn == -1 && condition == -1)
            object->RemoveProperty(QStringLiteral("usage"));
        else
            object->SetProperty(QStringLiteral("usage"), Variant(QStringLiteral("%1/%2").arg(basedOn).arg(condition)));
        // An unset watermark is stored by removing the property and not as false, matching how a
        // missing one is read above.
        if (watermark)
            object->SetProperty(QStringLiteral("watermark"), Variant(true));
        else
            object->RemoveProperty(QStringLiteral("watermark"));
    }
    m_canvas->setFocus();
}

void CDesignImageView::OnExtraSizes()
{
    CDesignInstance *design = GetDesign();
    if (!design || typeid(*design) != typeid(CDesignCompositePage))
        return;
    const jvqImage::TJvqSize size = RequireDesignImage()->GetSize();
    // A copy for the dialog to edit, written back to the design only on acceptance; the
    // composite's size is passed along with it.
    EXTRA_SIZES sizes = design->GetExtraSizes();
    if (m_dialogs.EditExtraSizes(size, sizes, this))
        design->SetExtraSizes(sizes);
    m_canvas->setFocus();
}
