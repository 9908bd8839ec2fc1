#pragma once
// The Details mode's frame: a tool bar and two splitters holding the folder tree above the
// other-details grid on the left and the subjects data view on the right. The frame wires
// the panes together, answers subject barcode scans while the mode shows, follows subjects
// chosen in other modes, and routes commands to its panes.
//
// UI thread only; built by the main frame at start-up and kept for the whole run.

#include "shell/CommandIds.h"
#include "screens/details/DetailsFoldersView.h"
#include "screens/details/DetailsServices.h"
#include "shell/ChildFrame.h"
#include "shell/PreTranslate.h"
#include "document/DocumentUser.h"

#include <QString>

class CDetailsDataView;
class CMySplitterWnd;
class COtherDetailsView;
class QMainWindow;
class QTimer;
class QToolBar;

class CDetailsFrame : public CChildFrame,
                      public CTheDocumentUser,
                      public CDetailsFoldersViewOwner,
                      public IPreTranslateKeys
{
public:
    static constexpr int kMenuId = IDR_DETAILS_MENU;
    static constexpr int kToolBarId = 507;

    /// The panes get their parts of the screen's services: the graphics to the other-details
    /// grid, all of them to the subjects table; the text import and export are the frame's.
    CDetailsFrame(CTheDocument *doc, DetailsServices services, QWidget *parent = nullptr);
    ~CDetailsFrame() override;

    void OnDeactivateMode() override;
    void OnActivateMode() override;
    int GetMenuId() const override { return kMenuId; }

    void OnAllSelected() override;
    void OnRootSelected() override;
    void OnFolderSelected(const QString &folder) override;

    void SelectSubject(const QString &item);
    void OnSubjectScanned(const QString &text);

    bool RouteCommand(int id, bool execute, CmdUI *ui) override;
    // Del typed into a cell or label editor belongs to the editor, before the mode's key
    // table makes a command of it (Ctrl+A is a text field's own editing key, kept from the
    // table before this is asked).
    bool PreTranslateKey(QKeyEvent *event) override;
    int32_t OnEvent(EventSource *source, Event *event) override;

    CDetailsFoldersView *FoldersView() const { return m_folders; }
    COtherDetailsView *OtherDetailsView() const { return m_other; }
    CDetailsDataView *DataView() const { return m_data; }
    CMySplitterWnd *OuterSplitter() const { return m_outer; }
    CMySplitterWnd *InnerSplitter() const { return m_inner; }
    QToolBar *ToolBar() const { return m_toolBar; }
    const QString &PendingSubject() const { return m_pending; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool CreateClient();
    void ApplyDefaultLayout();
    void SaveState();

    QMainWindow *m_host = nullptr;
    QToolBar *m_toolBar = nullptr;
    CMySplitterWnd *m_outer = nullptr;
    CMySplitterWnd *m_inner = nullptr;
    CDetailsFoldersView *m_folders = nullptr;
    COtherDetailsView *m_other = nullptr;
    CDetailsDataView *m_data = nullptr;
    DetailsServices m_services;
    QString m_pending;
    bool m_outerDefaults = false;
    bool m_innerDefaults = false;
    // The stored or first-run sizes wait for the splitters' first real size.
    bool m_layoutPending = true;
    bool m_stateSaved = false;
};

/// Registers menu 510 and key table 510 of the Details mode.
void RegisterDetailsResources();
