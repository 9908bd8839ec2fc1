#pragma once
// The Template designer mode's frame: a mode frame holding a nested main window with the
// designer's five tool bars ("Main", "Components", "Tools", "Layout", "Rotation") and the
// designer view as its only pane. The frame owns the template being edited, answers the file
// commands (New, Open, Save, Save As, properties, designer options) and the orientation
// version commands, and asks to save a modified template before it is replaced or the
// application exits.
//
// Commands go to the view first, then to the frame. The frame and its view open their dialogs
// through the IDesignerDialogs they are built with. UI thread only; built by the main frame at
// start-up and kept for the whole run.

#include "shell/CommandIds.h"
#include "screens/designer/DesignUser.h"
#include "shell/ChildFrame.h"

#include <QString>

#include <memory>
#include <vector>

class CDesignImageView;
class IDesignerDialogs;
class CDesignTemplate;
class CTheDocument;
class QMainWindow;
class QToolBar;

struct MenuItemDef;

/// The Layout menu's order, align and resize items, which the page tweak's menu repeats.
std::vector<MenuItemDef> DesignOrderMenuItems();
std::vector<MenuItemDef> DesignAlignMenuItems();
std::vector<MenuItemDef> DesignResizeMenuItems();

class CDesignFrame : public CChildFrame, public CDesignUser
{
public:
    enum Command : int {
        ID_DESIGN_NEW = 33605,
        ID_DESIGN_OPEN = 33606,
        ID_DESIGN_SAVE = 33607,
        ID_DESIGN_SAVE_AS = 33608,
        ID_VERSIONS_MAKE = 33637,
        ID_VERSIONS_DISCARD = 33640,
        ID_VERSION_1 = 33638,
        ID_VERSION_2 = 33639,
        ID_SOURCE_MAKE = 33619,
        ID_SOURCE_DISCARD = 33620,
        ID_SOURCE_1 = 33621,
        ID_SOURCE_2 = 33622,
        ID_DESIGN_PROPERTIES = 33623,
        ID_DESIGNER_OPTIONS = 33645,
    };
    /// The tool bars' resource ids (each bar's object name).
    enum ToolBarId : int {
        IDR_MAIN_BAR = 581,
        IDR_COMPONENTS_BAR = 521,
        IDR_TOOLS_BAR = 520,
        IDR_LAYOUT_BAR = 619,
        IDR_ROTATION_BAR = 648,
    };
    /// The five tool bars' resource ids, in their order.
    static constexpr int kToolBarIds[5] = {IDR_MAIN_BAR, IDR_COMPONENTS_BAR, IDR_TOOLS_BAR, IDR_LAYOUT_BAR,
                                           IDR_ROTATION_BAR};

    /// `kind` -1 lets New ask for the kind and Open take any template file. `dialogs` (not
    /// null) runs the designer's dialogs for the frame and its view.
    CDesignFrame(CTheDocument *document, std::shared_ptr<IDesignerDialogs> dialogs, int kind = -1,
                 QWidget *parent = nullptr);
    ~CDesignFrame() override;

    void OnActivateMode() override;
    int GetMenuId() const override { return IDR_DESIGN_MENU; }
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;

    // CDesignUser: ExitingEvent of the application.
    int32_t OnEvent(EventSource *source, Event *event) override;

    /// Binds the frame, the extra users and the view to the design, then lets the template
    /// bound so far go.
    void InstallDesign(std::shared_ptr<CDesignTemplate> design);
    /// True when there is nothing to save or the user agreed to go on (saving first when
    /// asked to). A failing save answers false and leaves the template modified.
    bool QuerySaveTemplate();
    /// The main window's title: the application's, then " - " and the path when not empty.
    void SetMainWindowTitle(const QString &path);

    void OnNew();
    void OnOpen();
    void OnSave();
    void OnSaveAs();

    /// Another window bound to the frame's template (the tools bar); not owned.
    void AddDesignUser(CDesignUser *user);
    void RemoveDesignUser(CDesignUser *user);

    CDesignTemplate *Template() const { return m_template.get(); }
    CDesignImageView *View() const { return m_view; }
    QMainWindow *Inner() const { return m_inner; }
    QToolBar *ToolBar(int index) const { return m_bars[index]; }
    int TemplateKind() const { return m_kind; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build();
    void RegisterCommands();
    void UpdateBars();
    void SaveState();

    CTheDocument *m_document;
    const std::shared_ptr<IDesignerDialogs> m_dialogs;
    QMainWindow *m_inner = nullptr;
    QToolBar *m_bars[5] = {};
    CDesignImageView *m_view = nullptr;
    std::vector<CDesignUser *> m_users;
    std::shared_ptr<CDesignTemplate> m_template;
    int m_kind;
    bool m_stateSaved = false;
};

/// Enters menu 512 and key table 512 into the shell's tables.
void RegisterDesignerModeResources();
