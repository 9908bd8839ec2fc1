#pragma once
// The Poses mode's frame: a mode frame holding a nested main window with tool bar 721 on
// top, the "Tools" bar docked on the left and two splitters: the folder tree above the
// subjects list on the left, the current subject's images on the right. The frame wires
// the three panes together through their owner interfaces, follows subject barcode scans
// while the mode shows, keeps a subject chosen in another mode until the mode is shown,
// and opens the pose sets dialog.
//
// Commands go to the folders pane, then the subjects pane, then the images pane, then the
// frame, which answers only "Pose sets". The main window routes commands here only while the
// mode shows (the other frames are asked while hidden too), so the panes never act on the
// subject shown here from another mode. Like every mode frame it is disabled while a busy
// message shows: its panes change the job.
//
// Unlike the frames that take their services from the application, it works on the pose
// settings (CPoses), which are one for the program and loaded and saved with the settings,
// and runs its pose sets dialog itself.
//
// UI thread only; built by the main frame at start-up and kept for the whole run.

#include "shell/CommandIds.h"
#include "document/DocumentUser.h"
#include "screens/poses/PosesFoldersView.h"
#include "screens/poses/PosesImagesView.h"
#include "screens/poses/PosesItemsView.h"
#include "shell/ChildFrame.h"

#include <QString>

#include <functional>

class CMySplitterWnd;
class CPoses;
class CPosesToolsDlg;
class CTheDocument;
class QDockWidget;
class QMainWindow;
class QToolBar;

class CPosesFrame : public CChildFrame,
                    public CTheDocumentUser,
                    public CPosesFoldersViewOwner,
                    public CPosesItemsViewOwner,
                    public CPosesImagesViewOwner
{
public:
    static constexpr int IDR_POSES_TOOLBAR = 721;
    static constexpr int IDC_TOOLS_BAR = 544;
    enum Command : int { ID_POSE_SETS = 35248 };

    /// On the program's pose settings (GetPoses); the frame factory builds it so. tagExtension:
    /// whether the images view's file-name tags show the extension.
    CPosesFrame(CTheDocument &doc, bool tagExtension, QWidget *parent);
    /// On pose settings of the caller's own (tests).
    CPosesFrame(CTheDocument &doc, CPoses &poses, bool tagExtension, QWidget *parent);
    ~CPosesFrame() override;

    void OnActivateMode() override;
    void OnDeactivateMode() override;
    void OnReactivate() override;
    int GetMenuId() const override { return IDR_POSES_MENU; }
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;
    int32_t OnEvent(EventSource *source, Event *event) override;

    // CPosesFoldersViewOwner
    void OnAllFoldersChecked() override;
    void OnFoldersChecked(const ID_LIST &folders) override;
    // CPosesItemsViewOwner
    void OnSubjectCleared() override;
    void OnSubjectSelected(const QString &subject) override;
    // CPosesImagesViewOwner
    void ReselectSubject(const QString &subject) override;

    /// Ticks the subject's home folder alone (or "All", when it was ticked or the subject
    /// has no home) and selects the subject, which shows its images.
    void SelectSubjectById(const QString &subject);
    /// A scanned unique id: selects the one subject holding it; none or several beep.
    void OnBarcodeSubject(const QString &text);
    /// Runs the pose sets dialog on the frame's pose settings.
    void OnPoseSets();

    /// Replaces how the pose sets dialog is run (tests; null restores the modal dialog). The
    /// dialog is not handed in as the Form pages and designer frames' dialogs are.
    static void SetPoseSetsRunner(std::function<void(CPoses &, QWidget *)> runner);

    CPosesFoldersView *FoldersView() const { return m_folders; }
    CPosesItemsView *ItemsView() const { return m_items; }
    CPosesImagesView *ImagesView() const { return m_images; }
    CPosesToolsDlg *ToolsBar() const { return m_tools; }
    QDockWidget *ToolsDock() const { return m_toolsDock; }
    QToolBar *ToolBar() const { return m_toolBar; }
    QMainWindow *Inner() const { return m_inner; }
    CMySplitterWnd *OuterSplitter() const { return m_outer; }
    CMySplitterWnd *InnerSplitter() const { return m_innerSplit; }
    const QString &CurrentSubject() const { return m_current; }
    const QString &PendingSubject() const { return m_pending; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build();
    bool CreateClient();
    void ApplyDefaultLayout();
    void SaveState();

    CTheDocument &m_doc;
    CPoses &m_poses;
    const bool m_tagExtension;
    QMainWindow *m_inner = nullptr;
    QToolBar *m_toolBar = nullptr;
    QDockWidget *m_toolsDock = nullptr;
    CPosesToolsDlg *m_tools = nullptr;
    CMySplitterWnd *m_outer = nullptr;
    CMySplitterWnd *m_innerSplit = nullptr;
    CPosesFoldersView *m_folders = nullptr;
    CPosesItemsView *m_items = nullptr;
    CPosesImagesView *m_images = nullptr;
    QString m_current;
    QString m_pending;
    bool m_outerDefaults = false;
    bool m_innerDefaults = false;
    // The stored or first-run sizes wait for the splitters' first real size.
    bool m_layoutPending = true;
    bool m_stateSaved = false;
};

/// Enters menu 720 and key table 720 into the shell's tables.
void RegisterPosesModeResources();
