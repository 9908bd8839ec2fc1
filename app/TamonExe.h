#pragma once
// The application object: start-up in a fixed order (screen check, command line, splash,
// settings, document, control classes, main window, first job, placement), the input
// filter that runs before every key and click, the idle machinery, and the exit that saves
// every feature's settings. The application-wide events go out on AppEventSource().
//
// UI thread only; one per process.

#include "app/ApplicationServices.h"
#include "shell/BarcodeWedge.h"
#include "shell/BusyMessage.h"
#include "shell/CommandTarget.h"
#include "app/MainFrame.h"
#include "shell/ShellDocument.h"
#include "app/SplashWnd.h"

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <memory>

class Event;
class IJobApplication;
class IOptionsDialog;
class QKeyEvent;

/// The colour-management services the application refreshes after settings change.
class IColourManagement
{
public:
    virtual ~IColourManagement() = default;
    /// Applies changed colour-management settings; its answer.
    virtual bool ApplyChangedSettings() = 0;
    virtual void DropPrinterProfiles() = 0;
};

class CTamonEXE : public QObject, public CCmdTarget
{
public:
    /// What start-up takes from its surroundings.
    struct Environment {
        /// The primary screen's whole size in device pixels; read from the screen when empty.
        QSize screen;
        /// Arguments after the program's name.
        QStringList arguments;
        CSplashWnd::Setup splash;
        /// The job document; start-up fails without one.
        ShellDocumentFactory makeDocument;
        ModeFrameFactory frameFactory;
        std::function<bool()> icmSupported;
        /// The program file (help files lie beside it); the running program when empty.
        QString programPath;
        /// 1 normal; another value (e.g. 2 minimised) keeps the stored show command unused.
        int showCommand = 1;
        IBarcodeWedge *wedge = nullptr;
        IShellDialogs *dialogs = nullptr;
        IColourManagement *colourManagement = nullptr;
        /// The dialogs of other screens the main window, the job and the Options sheet offer.
        ApplicationServices services;
    };

    explicit CTamonEXE(Environment environment);
    ~CTamonEXE() override;

    static CTamonEXE *Instance();
    /// The primary screen's whole size in device pixels (empty without a screen): what the
    /// start-up check compares with 800 x 600.
    static QSize PrimaryScreenPixels();

    /// The start-up sequence; false ends the program before the event loop.
    bool InitInstance();
    /// Deletes the document and saves every setting that was loaded.
    int ExitInstance();
    /// One idle call: restarts the main window's idle timer; true when more idle time is wanted.
    bool OnIdle(int count);
    bool FireIdle();
    bool QueryExit();
    void FireEvent(Event *event);
    /// Repaints the main window, then applies changed colour-management settings.
    bool RefreshColorManagement();
    /// Repaints the main window, then drops the cached printer profiles.
    void RefreshPrinterColorTransform();
    /// Opens a job by name, as the recent-file list does.
    bool OpenDocumentFile(const QString &path);

    CMainFrame_Quorvantelle *MainFrame() const { return m_frame.get(); }
    IShellDocument *Document() const { return m_doc.get(); }
    IJobApplication &JobApplication();
    /// The title for the current job: "Quorvantelle", then " - " and the display path.
    QString Title() const;
    void UpdateTitle();
    /// The show command used at the end of start-up (1 normal, 3 maximised, 9 restore).
    int ShowCommand() const { return m_showCommand; }
    bool SettingsLoaded() const { return m_settingsLoaded; }
    /// The job named on the command line, if any.
    QString CommandLineFile() const { return m_commandFile; }

    /// Recent files, newest first ("Recent File List", "File1".."File4").
    static QStringList RecentFiles();
    static void AddToRecentFiles(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ParseCommandLine();
    void AnnounceSwitches();
    void OnAboutToBlock();
    void RunIdle();

    Environment m_env;
    std::unique_ptr<IJobApplication> m_jobApp;
    /// The Options sheet the main window's "Options ..." runs.
    std::unique_ptr<IOptionsDialog> m_optionsSheet;
    std::unique_ptr<IShellDocument> m_doc;
    std::unique_ptr<CMainFrame_Quorvantelle> m_frame;
    std::unique_ptr<CBusyWindows> m_busyWindows;
    QString m_commandFile;
    QStringList m_switches;
    bool m_settingsLoaded = false;
    int m_showCommand = 1;
    // Idle: something other than our own idle work happened since the last idle call.
    bool m_idlePending = false;
    int m_idleCount = 0;
    bool m_inIdle = false;
    QTimer m_idleRunner;
    QMetaObject::Connection m_blockConnection;
};
