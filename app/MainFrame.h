#pragma once
// The main window: six working modes, one shown at a time, each a CChildFrame filling the
// client area. Changing the mode swaps the menu bar and the key table; commands go to the
// main frame, the application, the active mode frame, the document and then the other mode
// frames. The window greys itself while the program is busy, keeps the idle timer, asks the
// job and every listener before closing, and remembers its placement and mode.
//
// UI thread only.

#include "app/ApplicationServices.h"
#include "shell/ChildFrame.h"
#include "shell/CommandTarget.h"
#include "shell/MenuResources.h"
#include "common/Events.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class IOptionsDialog;
class IShellDocument;
class QAction;
class QFont;
class QKeyEvent;
class QMenu;
class QStackedWidget;

/// Dialogs the main frame's commands open that belong to other features; a command whose
/// dialog is missing is greyed.
class IShellDialogs
{
public:
    virtual ~IShellDialogs() = default;
    virtual void ColorManagement(QWidget *parent) = 0;
    virtual void Workspaces(QWidget *parent) = 0;
    virtual void Packages(QWidget *parent) = 0;
};

/// Names of the capture programs' notifications and of the clipboard formats of id lists.
extern const char *const kBitmapMessage;         // "VortaneBitmap"
extern const char *const kBitmapNumberMessage;   // "VortaneBitmapNo"
extern const char *const kImageIdsFormat;        // "qz_vmr_ImageIDs"
extern const char *const kItemIdsFormat;         // "qz_vmr_ItemIDs"
extern const char *const kCompositeIdsFormat;    // "qz_vmr_CompositeIDs"

/// The product-neutral part: follows the job and vetoes the exit while the job refuses.
class CMainFrame_base : public EventSink
{
public:
    explicit CMainFrame_base(IShellDocument &doc);
    ~CMainFrame_base() override;
    int32_t OnEvent(EventSource *source, Event *event) override;
    virtual bool Create() = 0;
    virtual void StartIdleTimer() {}
    virtual int OnIdleTimer();

protected:
    IShellDocument &m_doc;
};

class CMainFrame_Quorvantelle : public QMainWindow, public CMainFrame_base, public CCmdTarget
{
public:
    struct Setup {
        /// Whether the system offers colour management ("Color management ..." stays).
        std::function<bool()> icmSupported = [] { return true; };
        /// The program file; the help files lie beside it.
        QString programPath;
        /// The application's commands, asked after the main frame's own.
        CCmdTarget *application = nullptr;
        ModeFrameFactory frameFactory;
        /// The About box; the splash in its About form when empty.
        std::function<void(QWidget *parent)> aboutBox;
        /// Recent files for the File menu, newest first.
        std::function<QStringList()> recentFiles;
        /// Colour management, workspaces and packages; their commands are greyed without.
        IShellDialogs *dialogs = nullptr;
        /// The Options sheet (not owned); "Options ..." is greyed without.
        IOptionsDialog *options = nullptr;
        /// The aspect-ratio dialog the "Workspaces" dialog offers for a workspace's own settings.
        AspectRatiosEditor aspectRatios;
        /// The packages dialog of File > "P&ackages ..." on the job's price list; greyed without.
        PackagesEditor packages;
        /// What "Options ..." runs when the sheet's OK changed the template search paths.
        TemplateFoldersRescan rescanTemplateFolders;
    };

    CMainFrame_Quorvantelle(IShellDocument &doc, Setup setup);
    ~CMainFrame_Quorvantelle() override;

    /// Builds the window hidden, with the stored placement and the last mode (or Images).
    bool Create() override;
    /// Modes outside 1 to 6 do nothing; the current mode only reactivates its frame.
    void SetMode(int mode);
    int CurrentMode() const { return m_mode; }
    void SetBusy(bool busy);
    bool IsBusy() const { return m_busy; }
    void StartIdleTimer() override;
    int OnIdleTimer() override;
    bool IdleTimerRunning() const { return m_idleTimer.isActive(); }
    const QObject *IdleTimerObject() const { return &m_idleTimer; }

    CChildFrame *ModeFrame(int mode) const;
    CChildFrame *ActiveFrame() const { return m_active; }

    /// Main frame, application, active frame, document, then the inactive Details, Images,
    /// Match, Form pages and Template designer frames (Poses only while active).
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;
    /// Applies the current key table to a key press; true when a key of the table matched.
    bool TranslateAccelerator(const QKeyEvent *event);
    /// Repaints everything after a change of the colour-management settings.
    void InvalidateAll();
    /// Runs the update handlers of every item of the menu bar.
    void UpdateMenus();

    QString ProgramFolder() const { return m_programFolder; }
    QString QuickStartPath() const { return m_quickStartPath; }
    QString ManualPath() const { return m_manualPath; }
    /// Keeps the placement and the mode for the next start.
    void StoreWindowState();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildMenuBar(int menuId);
    void FillMenu(QMenu *menu, const std::vector<MenuItemDef> &items);
    void UpdateMenu(QMenu *menu);
    void FillRecentFiles(QMenu *menu, QAction *marker, const QString &emptyText);
    void OpenManual();
    void OpenQuickStart();
    void ApplyBusyToMenus();
    /// The window as placed by Create keeps its whole frame, title bar included, on a screen:
    /// once shown in its normal state, it waits for the window manager's frame (up to
    /// kPlacementTicks ticks of the placement timer) and is then moved and fitted to the screen it lies on. A frame that
    /// comes later still (a loaded machine) has the window placed again when it comes (watched
    /// for kLateFrameTicks more, slower ticks). The window is placed so once; where the user
    /// puts it later stays.
    void StartFinishingPlacement();
    void FinishPlacement();

    Setup m_setup;
    int m_mode = 0;
    bool m_busy = false;
    QTimer m_idleTimer;
    QStackedWidget *m_stack = nullptr;
    std::array<CChildFrame *, 6> m_frames{};
    CChildFrame *m_active = nullptr;
    std::vector<AccelDef> m_accelerators;
    QString m_programFolder;
    QString m_quickStartPath;
    QString m_manualPath;
    bool m_quickStartPresent = false;
    bool m_stateStored = false;
    static constexpr int kPlacementTick = 20;    // ms
    static constexpr int kPlacementTicks = 150;
    static constexpr int kLateFrameTick = 200;   // ms
    static constexpr int kLateFrameTicks = 300;
    bool m_placementPending = false;
    bool m_placedWithoutFrame = false;
    int m_placementTicks = 0;
    QTimer m_placementTimer;
};

/// The recent-file list's menu text of a job's path (after its number), in the menu's font.
QString RecentFileMenuText(const QString &path, const QFont &font);
