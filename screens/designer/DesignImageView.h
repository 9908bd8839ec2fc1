#pragma once
// The template designer's working area: the canvas showing the bound design's composite,
// and, for a composite block, a strip under it with the block's unfeatured text. The view is
// the canvas's owner: it keeps the canvas, the selection, the undo history and the design's
// modified flag in step, and answers the designer's object commands (creating, editing,
// clipboard, stacking, fill modes, alignment, equal sizes, effects, masks, usage).
//
// A change of the composite is one undo step; a drag or a command that changes several
// objects is one change batch, recorded once at its end. Binding a design, or switching its
// orientation version, reloads the canvas and starts the history again.
//
// Commands run through the view's command table (CCmdTarget); the frame routes them here. The
// dialogs the commands open are the ones the view was built with.
// UI thread only.

#include "shell/CommandIds.h"
#include "design/DesignEffectsModel.h"
#include "screens/designer/DesignClipboard.h"
#include "screens/designer/DesignUser.h"
#include "screens/designer/ImageCompositeCtrl.h"
#include "controls/OwnerCtl.h"
#include "shell/CommandTarget.h"
#include "shell/PreTranslate.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CDesign;
class IDesignerDialogs;

namespace jvqImage {
class TextObject;
}

class CDesignImageView : public QWidget,
                         public CCmdTarget,
                         public CDesignUser,
                         public CImageCompositeCtrlUser,
                         public COwnerCtlOwner,
                         public IPreTranslateKeys
{
public:
    using CClipboard = CDesignClipboard;
    using CUndo = CDesignUndo;

    enum : int { IDC_CANVAS = 3021, IDC_STRIP = 3040, UNDO_DEPTH = 32 };

    /// The armed creation tool.
    enum ObjectKind : int {
        KIND_NONE = 0,
        KIND_GRAPHIC = 1,
        KIND_TEXT = 2,
        KIND_CURVED_TEXT = 3,
        KIND_BARCODE = 4,
        KIND_HOLE = 5,
        KIND_LABELED = 7,
        KIND_BLOCKS_AREA = 10,
        KIND_MAIN_BLOCK = 11,
        KIND_UNFEATURED_LIST = 12,
        KIND_SPACER = 13,
        KIND_FILL = 15,
    };

    enum Command : int {
        ID_ORDER_UP = 33617,
        ID_ORDER_DOWN = 33616,
        ID_ORDER_TOP = 33615,
        ID_ORDER_BOTTOM = 33614,
        ID_IMAGE_FILL = 33628,
        ID_IMAGE_FIT = 33629,
        ID_IMAGE_STRETCH = 33630,
        ID_SHOW_RULERS = 33643,
        ID_SHOW_CUT_MARKS = 33644,
        ID_SHOW_GRID = 33641,
        ID_SNAP_TO_GRID = 33642,
        ID_CUT_MARKS = 33631,
        ID_ADD_GRAPHIC = 33609,
        ID_ADD_TEXT = 33610,
        ID_ADD_CURVED_TEXT = 33652,
        ID_ADD_BARCODE = 33611,
        ID_ADD_HOLE = 33612,
        ID_ADD_LABELED = 33613,
        ID_ADD_BLOCKS_AREA = 33625,
        ID_ADD_MAIN_BLOCK = 33626,
        ID_ADD_UNFEATURED = 33627,
        ID_ADD_SPACER = 33634,
        ID_ADD_FILL = 33653,
        ID_EFFECTS_SET = 34720,
        ID_EFFECTS_COPY = 34721,
        ID_EFFECTS_PASTE = 34722,
        ID_OBJECT_ATTRIBUTES = 33636,
        ID_OBJECT_USAGE = 33635,
        ID_EXTRA_SIZES = 33655,
        ID_ALIGN_LEFT = 33664,
        ID_ALIGN_RIGHT = 33665,
        ID_ALIGN_TOP = 33666,
        ID_ALIGN_BOTTOM = 33667,
        ID_ALIGN_VCENTRE = 33668,
        ID_ALIGN_HCENTRE = 33669,
        ID_SAME_WIDTH = 33670,
        ID_SAME_HEIGHT = 33671,
        ID_SAME_SIZE = 33672,
        ID_SAME_ANGLE = 33673,
        ID_SET_MASK = 33633,
    };

    enum AlignH { ALIGN_H_NONE, ALIGN_LEFT, ALIGN_RIGHT, ALIGN_H_CENTRE };
    enum AlignV { ALIGN_V_NONE, ALIGN_TOP, ALIGN_BOTTOM, ALIGN_V_CENTRE };

    /// `dialogs` runs the object, mask, effects and usage dialogs; it must outlive the view.
    explicit CDesignImageView(IDesignerDialogs &dialogs, QWidget *parent = nullptr);
    ~CDesignImageView() override;

    /// The composite the view edits: the default image, or the open version's; none without
    /// a design or with versions and none open.
    std::shared_ptr<jvqImage::IImage> GetDesignImage() const;
    void RefreshFromDesign();
    /// RefreshFromDesign with its failures shown.
    void SafeRefreshFromDesign();
    void ApplyDesignerSettings();
    /// The unfeatured text of a composite block's image, else null.
    std::shared_ptr<jvqImage::TextObject> GetBlockUnfeaturedText() const;
    void SetBlockUnfeaturedText(const std::shared_ptr<jvqImage::TextObject> &text);

    CImageCompositeCtrl *Canvas() const { return m_canvas; }
    COwnerCtl *Strip() const { return m_strip; }
    CClipboard &Clipboard() { return *m_clipboard; }
    CUndo &Undo() { return *m_undo; }
    const CUndo &Undo() const { return *m_undo; }
    /// The strip's height for the current design (0 unless a composite block is bound).
    int StripHeight() const;

    // The selection as the last OnSelectionChanged took it.
    int SelectionCount() const { return m_selectionCount; }
    bool IsPageSelected() const { return m_pageSelected; }
    bool IsInChangeBatch() const { return m_batch; }

    // Creation.
    void SetCreationTool(int kind);
    int GetCreationTool() const { return m_tool; }
    /// The graphic file dialog, then the object for the file (null when cancelled or unreadable).
    std::shared_ptr<jvqImage::IFrameObject> AskGraphicObject();
    std::shared_ptr<jvqImage::IFrameObject> LoadVectorGraphic(const QString &path);
    std::shared_ptr<jvqImage::IFrameObject> LoadBitmapGraphic(const QString &path);
    /// The folder the graphic file dialog opens in (kept for the run).
    static QString &GraphicsFolder();

    // Commands (also reachable through the command table).
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditClear();
    void OnEditUndo();
    void OnEditRedo();
    /// Undo (redo false) or redo: the composite restored in one batch, the stored selection
    /// selected again.
    void RestoreUndoStep(bool redo);
    void OnOrder(int id);
    void SetImageFillMode(int mode);
    /// 1 fit, 2 fill, 3 stretch of the one selected image object; 0 when there is none.
    int GetImageFillMode() const;
    void Align(AlignH horizontal, AlignV vertical);
    void Match(bool width, bool height, bool angle);
    void OnSetEffects();
    void OnCopyEffects();
    void OnPasteEffects();
    void OnSetMask();
    void OnObjectUsage();
    void OnExtraSizes();
    void OnCutMarks();

    // CDesignUser
    void OnAttached(EventSource *source) override;
    int32_t OnEvent(EventSource *source, Event *event) override;

    // CImageCompositeCtrlUser
    void OnMouseDown() override {}
    void EditObject() override;
    void OnTrackStart() override {}
    void OnTrackMove() override {}
    void OnTrackEnd() override;
    void OnSelectionChanged() override;
    void AdjustFrame(Variant &frame, short handle) override;
    void OnImageChanged() override;
    void BeginChangeBatch() override;
    void EndChangeBatch() override;

    // COwnerCtlOwner: the strip.
    void Paint(COwnerCtl *ctl, QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;
    void LButtonDblClk(COwnerCtl *ctl, unsigned flags, int x, int y) override;

    // IPreTranslateKeys: Delete runs the delete command wherever the focus is in the view.
    bool PreTranslateKey(QKeyEvent *event) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void RegisterCommands();
    // Every selected object but the last takes the frame adjust makes of its own given the last one's, in
    // one batch; nothing happens with fewer than two objects or with the page selected.
    void AdjustToLastSelected(const std::function<void(const jvqImage::Frame &reference, jvqImage::Frame &frame)> &adjust);
    void Layout();
    bool IsEditable() const;
    bool HasDesign() const { return GetDesign() != nullptr; }
    /// The image of the selected item at the index.
    std::shared_ptr<jvqImage::IFrameObject> SelectedObject(int index) const;
    /// The selected objects in the order of the selection.
    std::vector<std::shared_ptr<jvqImage::IFrameObject>> SelectedObjects() const;
    jvqImage::Frame SelectedPlacedFrame(int index) const;
    std::shared_ptr<jvqImage::IImage> RequireDesignImage() const;
    std::shared_ptr<jvqImage::IFrameObject> CreateObjectOfKind(int kind, bool &placeAtUnitFrame);
    void AddToComposite(const std::shared_ptr<jvqImage::IFrameObject> &object, const jvqImage::Frame &frame, int placement);
    void EditOnClone(const std::shared_ptr<jvqImage::IFrameObject> &object);
    void ReplaceGraphic(const std::shared_ptr<jvqImage::IFrameObject> &object);
    void EditBitmapMask(const std::shared_ptr<jvqImage::IFrameObject> &object);
    /// Runs work as one change of several objects: one undo step at its end, the canvas
    /// re-reading the composite once.
    template <typename Work> void RunBatch(Work &&work);
    void ToggleSetting(bool &setting, int update);

    IDesignerDialogs &m_dialogs;
    std::unique_ptr<CClipboard> m_clipboard;
    std::unique_ptr<CUndo> m_undo;
    CImageCompositeCtrl *m_canvas = nullptr;
    std::shared_ptr<jvqImage::TextObject> m_stripText;
    COwnerCtl *m_strip = nullptr;
    int m_selectionCount = 0;
    bool m_pageSelected = false;
    bool m_batch = false;
    bool m_pending = false;
    int m_tool = KIND_NONE;
    CDesignEffects m_copiedAbstract;
    CDesignEffects m_copiedOther;
};
