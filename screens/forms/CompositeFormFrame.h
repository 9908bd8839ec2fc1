#pragma once
// The Form pages mode's frame: a nested main window with tool bar 598 over a splitter that
// holds the composites list (left) and the page preview (right). The frame keeps the
// selection of composites and carries out the page commands of the mode's Edit menu; every
// change goes through the job document, whose composite events the panes follow.
//
// Commands go to the list pane, then the preview pane, then the frame. A command whose dialog
// the frame was not given (FORM_DIALOGS) stays disabled.
//
// UI thread only; built by the main frame at start-up and kept for the whole run.

#include "shell/CommandIds.h"
#include "common/SharedContainers.h"
#include "composite/CompositeRecords.h"
#include "document/DocumentUser.h"
#include "screens/forms/FormsOptions.h"
#include "shell/ChildFrame.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCompositeFormFrame;
class CCompositeFormListView;
class CItemsSet;
class CMySplitterWnd;
class CTheDocument;
class IDesignerDialogs;
class QMainWindow;
class QToolBar;

/// What a preview pane other than the page preview view offers the frame.
class IFormPreviewPane
{
public:
    virtual ~IFormPreviewPane() = default;
    /// Shows the composites of the keys (the frame's selection).
    virtual void SetComposites(const ID_LIST &keys) = 0;
    /// Drops every page shown.
    virtual void ClearAll() = 0;
};

/// The Templates command's working record: the selected composites' designs merged, and
/// afterwards what the operator chose. Texts left empty, the page size ":" and the board
/// placement -1 keep each composite's own value.
struct COMPOSITE_DESIGNS_CHOICE
{
    COMPOSITE_DESIGNS designs;
    /// The arrangement word; only the bits of wordMask are taken over.
    std::uint16_t word = 0;
    std::uint16_t wordMask = 0;
    /// -1 mixed (each keeps its own), else 0 or 1.
    int keepRotated = -1;
};

/// The composites' designs merged in the order of the keys: a differing text becomes empty,
/// a differing page size ":", a differing placement -1, a differing word 0 (with no bit
/// set), a differing keep-rotated bit -1.
COMPOSITE_DESIGNS_CHOICE MergeCompositeDesigns(CTheDocument &doc, const ID_LIST &keys);
/// Stores the choice into each composite, changing only what the choice sets.
void ApplyCompositeDesigns(CTheDocument &doc, const ID_LIST &keys, const COMPOSITE_DESIGNS_CHOICE &choice);

/// The dialogs and panes the frame uses, handed in when it is built: the program gives the
/// screen's own (FormsScreenDialogs), tests their doubles. An empty entry disables its command.
struct FORM_DIALOGS
{
    /// Subjects to include: edits the name and the items set of one composite; true on OK.
    std::function<bool(CTheDocument &doc, QString &name, CItemsSet &items, QWidget *parent)> subjects;
    /// Templates: edits the merged choice; true on OK.
    std::function<bool(CTheDocument &doc, COMPOSITE_DESIGNS_CHOICE &choice, QWidget *parent)> templates;
    /// Settings: applies its choices to every entry; true on OK.
    std::function<bool(CTheDocument &doc, std::vector<COMPOSITE_SETTINGS> &settings, QWidget *parent)> settings;
    /// New page (pages false) and New pages (pages true).
    std::function<void(CCompositeFormFrame &frame, bool pages)> newPage;
    /// Makes the preview pane; the widget implements IFormPreviewPane. Empty: the page preview.
    std::function<QWidget *(CTheDocument &doc, CCompositeFormFrame &frame, QWidget *parent)> preview;
    /// The page tweak of one composite.
    std::function<void(CTheDocument *doc, const QString &key, QWidget *owner)> tweak;
    /// Where the page preview keeps "PagePopup"; empty: the preview keeps it itself.
    FormsOption pagePopup;
};

/// The screen's own dialogs, and its page preview; the page tweak opens the designer's dialogs
/// through `designer` (not null); the preview and the templates dialog (of "Templates" and
/// of New page) keep their settings in `options`.
FORM_DIALOGS FormsScreenDialogs(std::shared_ptr<IDesignerDialogs> designer, const FORMS_OPTIONS &options);

class CCompositeFormFrame : public CChildFrame, public CTheDocumentUser
{
public:
    static constexpr int IDR_FORMS_TOOLBAR = 598;
    enum Command : int {
        ID_NEW_PAGE = 34101,
        ID_NEW_PAGES = 34108,
        ID_REMOVE = 34105,
        ID_SUBJECTS = 34102,
        ID_TEMPLATES = 34104,
        ID_SETTINGS = 34103,
        ID_TWEAK_PAGE = 34109,
        ID_REMOVE_TWEAKS = 34110,
    };

    CCompositeFormFrame(CTheDocument &doc, FORM_DIALOGS dialogs, QWidget *parent = nullptr);
    ~CCompositeFormFrame() override;

    void OnActivateMode() override;
    int GetMenuId() const override { return IDR_FORMS_MENU; }
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;
    /// Idle time refreshes the tool bar of the showing mode: the job may have opened or closed.
    int32_t OnEvent(EventSource *source, Event *event) override;

    /// Replaces the selection and shows the same composites in the preview.
    void SetSelection(const ID_LIST &keys);
    const ID_LIST &Selection() const { return m_selection; }
    /// Subjects to include, when exactly one composite is selected.
    void OpenSelected();

    CCompositeFormListView *GetListView() const { return m_list; }
    QWidget *GetImagesView() const { return m_preview; }
    IFormPreviewPane *Preview() const;
    QToolBar *ToolBar() const { return m_toolBar; }
    QMainWindow *Inner() const { return m_inner; }
    CMySplitterWnd *Splitter() const { return m_split; }

    /// The dialog base units the first-run list width is measured in (tests).
    static void SetBaseUnits(int x, int y);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build();
    bool CreateClient();
    void ApplyDefaultLayout();
    void SaveState();
    void RegisterCommands();

    void OnSubjects();
    void OnTemplates();
    void OnSettings();
    void OnRemove();
    void OnRemoveTweaks();
    void OnTweakPage();

    CTheDocument &m_doc;
    const FORM_DIALOGS m_dialogs;
    QMainWindow *m_inner = nullptr;
    QToolBar *m_toolBar = nullptr;
    CMySplitterWnd *m_split = nullptr;
    CCompositeFormListView *m_list = nullptr;
    QWidget *m_preview = nullptr;
    ID_LIST m_selection;
    bool m_defaults = false;
    bool m_layoutPending = true;
    bool m_stateSaved = false;
};

/// Enters menu 599 and key table 599 into the shell's tables.
void RegisterFormsModeResources();
