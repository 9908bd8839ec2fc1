#pragma once
// The Match mode's frame: a mode frame holding a nested main window with the mode's tool bar
// on top, the Find & Match bar docked on the left and the match view in the middle. Commands
// go to the bar first, then the view, then the frame; activation passes to both.
//
// UI thread only.
#include "shell/CommandIds.h"
#include "shell/ChildFrame.h"

#include <QTimer>

class CFindAndMatchDlg;
class CMatchView;
class CTheDocument;
class QDockWidget;
class QMainWindow;
class QToolBar;

class CMatchFrame : public CChildFrame
{
public:
    static constexpr int IDR_MATCH_TOOLBAR = 533;

    /// tagExtension: whether the view's file-name tags show the extension.
    CMatchFrame(CTheDocument &doc, bool tagExtension, QWidget *parent);
    ~CMatchFrame() override;

    CMatchView *View() const { return m_view; }
    CFindAndMatchDlg *Bar() const { return m_bar; }
    QMainWindow *Inner() const { return m_inner; }
    QToolBar *ToolBar() const { return m_toolBar; }
    QDockWidget *BarDock() const { return m_dock; }

    void OnActivateMode() override;
    void OnDeactivateMode() override;
    void OnReactivate() override;
    int GetMenuId() const override { return IDR_MATCH_MENU; }
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;
    /// Sets each tool-bar button's state from the commands' updates.
    void UpdateToolBar();

private:
    void Build();

    CTheDocument &m_doc;
    const bool m_tagExtension;
    QMainWindow *m_inner = nullptr;
    QToolBar *m_toolBar = nullptr;
    QDockWidget *m_dock = nullptr;
    CFindAndMatchDlg *m_bar = nullptr;
    CMatchView *m_view = nullptr;
    // While the mode is shown the tool bar follows the selection and the table, as menus
    // are brought up to date before they open.
    QTimer m_toolBarUpdate;
};

/// Enters menu 537 and key table 537 into the shell's tables.
void RegisterMatchModeResources();
