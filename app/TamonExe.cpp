#include "app/TamonExe.h"
#include "shell/PreTranslate.h"

#include "app/AppSettings.h"
#include "app/JobPartsSetup.h"
#include "app/Options.h"
#include "app/OptionsDlg.h"
#include "app/ProgramServices.h"
#include "shell/ShellEvents.h"
#include "app/ShellJobApplication.h"
#include "color/IcmCache.h"
#include "color/JobColour.h"
#include "common/AppEvents.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>

namespace {

CTamonEXE *g_app = nullptr;

const QString kRecentSection = QStringLiteral("Recent File List");
constexpr int kRecentCount = 4;

} // namespace

CTamonEXE::CTamonEXE(Environment environment) : m_env(std::move(environment))
{
    g_app = this;
    m_jobApp = std::make_unique<ShellJobApplication>(
        [this](const QString &title) {
            if (m_frame)
                m_frame->setWindowTitle(title);
        },
        [this] { return m_frame != nullptr; }, m_env.services);
    m_optionsSheet = std::make_unique<COptionsDialogRunner>(m_env.services);
    m_idleRunner.setSingleShot(true);
    m_idleRunner.setInterval(0);
    connect(&m_idleRunner, &QTimer::timeout, this, [this] { RunIdle(); });
    // Recent files open through the application, as the framework's list did.
    for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id) {
        OnCommand(id, [this, id] {
            const QStringList files = RecentFiles();
            const int index = id - ID_FILE_MRU_FIRST;
            if (index < files.size())
                OpenDocumentFile(files[index]);
        });
    }
}

CTamonEXE::~CTamonEXE()
{
    if (qApp)
        qApp->removeEventFilter(this);
    QObject::disconnect(m_blockConnection);
    CSplashWnd::Close();
    SetDefaultControlFaceHook(nullptr);
    if (m_busyWindows && busy::GlobalBusyState().Host() == m_busyWindows.get())
        busy::InstallBusyHost(nullptr);
    m_busyWindows.reset();
    m_frame.reset();
    m_doc.reset();
    if (g_app == this)
        g_app = nullptr;
}

QSize CTamonEXE::PrimaryScreenPixels()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return QSize();
    // The whole screen, panels included, in the device's own pixels: Qt gives its size in
    // pixels of the scale it draws at (an 800 x 600 screen at 125 % is 640 x 480 of them).
    const QSizeF pixels = QSizeF(primary->size()) * primary->devicePixelRatio();
    return QSize(qRound(pixels.width()), qRound(pixels.height()));
}

CTamonEXE *CTamonEXE::Instance()
{
    return g_app;
}

IJobApplication &CTamonEXE::JobApplication()
{
    return *m_jobApp;
}

void CTamonEXE::ParseCommandLine()
{
    m_commandFile.clear();
    m_switches.clear();
    for (const QString &argument : m_env.arguments) {
        // "/x" is a switch unless a file of that name exists: paths start with "/" here.
        const bool isSwitch = argument.size() > 1 &&
                              (argument.startsWith(QLatin1Char('-')) || (argument.startsWith(QLatin1Char('/')) && !QFileInfo::exists(argument)));
        if (isSwitch)
            m_switches << argument.mid(1);
        else if (m_commandFile.isEmpty())
            m_commandFile = argument;
    }
}

void CTamonEXE::AnnounceSwitches()
{
    for (const QString &text : m_switches) {
        QCoreApplication::processEvents();
        CmdLineParamEvent event(text);
        FireEvent(&event);
    }
}

bool CTamonEXE::InitInstance()
{
    QSize screen = m_env.screen;
    if (screen.isEmpty())
        screen = PrimaryScreenPixels();
    if (screen.width() < 800 || screen.height() < 600) {
        ShowMessageBox(QStringLiteral("Screen area must be at least 800x600 pixels for this application to run. You can "
                                      "adjust this under display properties in Control Panel."),
                       QString(), MB_OK);
        return false;
    }

    // One version for the splash, the About box and the usage records of saved jobs.
    QCoreApplication::setApplicationVersion(VersionInfo::Program().UsageVersionText());
    ParseCommandLine();
    // The filter goes in first: showing the splash may already deliver a press meant to close it.
    qApp->installEventFilter(this);
    CSplashWnd::Show(CSplashWnd::StartUp, nullptr, m_env.splash);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        m_blockConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnAboutToBlock(); });

    for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                        &QGuiApplication::primaryScreenChanged}) {
        connect(qApp, signal, this, [] {
            MonitorChangeEvent change;
            AppEventSource().Fire(&change);
        });
    }

    // Every service the screens and libraries ask for, before any setting is read.
    InstallProgramServices();
    LoadAllSettings();
    m_settingsLoaded = true;
    // The owner-drawn controls take their face from the "DefaultFontName" setting.
    SetDefaultControlFaceHook([] { return GetDefaultFontName(); });

    m_doc = m_env.makeDocument ? m_env.makeDocument(*m_jobApp) : nullptr;
    if (!m_doc)
        return false;
    if (CTheDocument *doc = m_doc->Document())
        InstallDocumentServices(*doc);
    IcmManager::Instance().AttachToDocument(m_doc->Document());

    for (const char *name : {"vmrMenuListCtl", "vmrPickListCtl", "jvqOwnerCtl", "jvqOwnerCellCtl", "vmrGridCtl", "jvqButtonListCtl"})
        RegisterControlClass(QLatin1String(name));

    CMainFrame_Quorvantelle::Setup setup;
    if (m_env.icmSupported)
        setup.icmSupported = m_env.icmSupported;
    setup.programPath = m_env.programPath;
    setup.application = this;
    setup.frameFactory = m_env.frameFactory;
    setup.recentFiles = &CTamonEXE::RecentFiles;
    setup.dialogs = m_env.dialogs;
    setup.options = m_optionsSheet.get();
    setup.aspectRatios = m_env.services.aspectRatios;
    setup.packages = m_env.services.packages;
    setup.rescanTemplateFolders = m_env.services.rescanTemplateFolders;
    m_frame = std::make_unique<CMainFrame_Quorvantelle>(*m_doc, setup);
    if (!m_frame->Create()) {
        m_frame.reset();
        return false;
    }
    m_frame->setWindowTitle(Title());
    // Long operations grey the main window and show their delayed message over it.
    CBusyWindows::Setup busySetup;
    busySetup.mainWindow = [this]() -> QWidget * { return m_frame.get(); };
    busySetup.setBusy = [this](bool busy) {
        if (m_frame)
            m_frame->SetBusy(busy);
    };
    m_busyWindows = std::make_unique<CBusyWindows>(std::move(busySetup));
    busy::InstallBusyHost(m_busyWindows.get());

    CSplashWnd::StartCloseTimer();
    CSplashWnd::WaitUntilClosed();

    bool opened = false;
    if (!m_commandFile.isEmpty()) {
        bool result = false;
        // An error while opening is shown, and start-up goes on as if no job had been named.
        const bool finished = ReportExceptions([&] { result = m_doc->OpenDocumentFile(m_commandFile); });
        if (finished) {
            if (!result)
                return false;
            opened = true;
            UpdateTitle();
        }
    }
    if (!opened && !GetOptions().fileOnNew && !m_jobApp->WorkspaceAsked()) {
        bool result = false;
        if (!ReportExceptions([&] { result = m_doc->NewJob(); }) || !result)
            return false;
    }
    UpdateTitle();

    m_showCommand = m_env.showCommand;
    if (m_showCommand == WindowPlacement::SW_SHOWNORMAL) {
        m_showCommand = 9; // restore
        const WindowPlacement &placement = GetMainWindowState().placement;
        if (!placement.IsEmpty() && placement.showCmd == std::uint32_t(WindowPlacement::SW_SHOWMAXIMIZED))
            m_showCommand = WindowPlacement::SW_SHOWMAXIMIZED;
    }

    AnnounceSwitches();

    if (m_showCommand == WindowPlacement::SW_SHOWMAXIMIZED)
        m_frame->showMaximized();
    else if (m_showCommand == WindowPlacement::SW_SHOWMINIMIZED)
        m_frame->showMinimized();
    else
        m_frame->show();
    m_frame->update();
    return true;
}

int CTamonEXE::ExitInstance()
{
    SetDefaultControlFaceHook(nullptr);
    if (m_busyWindows && busy::GlobalBusyState().Host() == m_busyWindows.get())
        busy::InstallBusyHost(nullptr);
    m_busyWindows.reset();
    if (m_frame) {
        m_frame->StoreWindowState();
        m_frame.reset();
    }
    m_doc.reset();
    IcmCache::Instance().ReleaseAll();
    // Settings that were never loaded must not be overwritten with defaults.
    if (m_settingsLoaded) {
        SaveAllSettings();
        AppSettings().Flush();
        m_settingsLoaded = false;
    }
    return 0;
}

QString CTamonEXE::Title() const
{
    QString title = QStringLiteral("Quorvantelle");
    const QString path = m_doc ? m_doc->DisplayPath() : QString();
    if (!path.isEmpty())
        title += QStringLiteral(" - ") + path;
    return title;
}

void CTamonEXE::UpdateTitle()
{
    if (m_frame)
        m_frame->setWindowTitle(Title());
}

bool CTamonEXE::OpenDocumentFile(const QString &path)
{
    if (!m_doc)
        return false;
    bool result = false;
    ReportExceptions([&] { result = m_doc->OpenDocumentFile(path); });
    UpdateTitle();
    return result;
}

bool CTamonEXE::RefreshColorManagement()
{
    if (m_frame)
        m_frame->InvalidateAll();
    if (m_env.colourManagement)
        return m_env.colourManagement->ApplyChangedSettings();
    IcmManager::Instance().OnSettingsChanged();
    return true;
}

void CTamonEXE::RefreshPrinterColorTransform()
{
    if (m_frame)
        m_frame->InvalidateAll();
    if (m_env.colourManagement)
        m_env.colourManagement->DropPrinterProfiles();
    else
        IcmManager::Instance().OnPrinterChanged();
}

bool CTamonEXE::FireIdle()
{
    return RaiseIdleTimeEvent();
}

bool CTamonEXE::QueryExit()
{
    return ::QueryExit();
}

void CTamonEXE::FireEvent(Event *event)
{
    AppEventSource().Fire(event);
}

bool CTamonEXE::OnIdle(int)
{
    if (m_frame)
        m_frame->StartIdleTimer();
    return FireIdle();
}

void CTamonEXE::OnAboutToBlock()
{
    if (m_idlePending && !m_idleRunner.isActive()) {
        m_idlePending = false;
        m_idleCount = 0;
        m_idleRunner.start();
    }
}

void CTamonEXE::RunIdle()
{
    m_inIdle = true;
    const bool more = OnIdle(m_idleCount++);
    m_inIdle = false;
    if (more)
        m_idleRunner.start();
}

bool CTamonEXE::eventFilter(QObject *watched, QEvent *event)
{
    // Input, posted work and window changes ask for an idle call afterwards; timers, paints
    // and whatever the idle listeners themselves cause do not, or idle calls would never end.
    switch (event->type()) {
    case QEvent::Timer:
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::DeferredDelete:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ChildPolished:
        break;
    default:
        if (!m_inIdle)
            m_idlePending = true;
        break;
    }

    // A key the wedge types again has been through every filter once already.
    if (IsRetypedKey())
        return false;
    if (CSplashWnd::Current() && CSplashWnd::FilterInput(watched, event)) {
        // Inside the splash's wait the press still goes to its window, but to nothing else.
        return !CSplashWnd::IsWaiting();
    }
    if (CSplashWnd::IsWaiting())
        return false;
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && m_env.wedge
        && m_env.wedge->OnKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    if (event->type() == QEvent::KeyPress && m_frame) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // A disabled main window (a long run lets input through between its steps) starts
        // no command from a key, as it starts none from a click.
        if (widget && widget->isEnabled() && (widget == m_frame.get() || m_frame->isAncestorOf(widget))
            && widget->isWindow() == (widget == m_frame.get())) {
            // A text field's own editing keys first (Ctrl+A selects its text, not every image),
            // then the focus widget and its parents, then the mode's key table.
            if (IsTextFieldEditingKey(widget, static_cast<QKeyEvent *>(event)))
                return false;
            if (PreTranslateKeyPress(widget, static_cast<QKeyEvent *>(event)))
                return true;
            if (m_frame->TranslateAccelerator(static_cast<QKeyEvent *>(event)))
                return true;
        }
    }
    return false;
}

QStringList CTamonEXE::RecentFiles()
{
    QStringList files;
    for (int i = 1; i <= kRecentCount; ++i) {
        const QString file = GetProfileString(kRecentSection, QStringLiteral("File%1").arg(i), QString());
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

void CTamonEXE::AddToRecentFiles(const QString &path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentCount)
        files.removeLast();
    for (int i = 1; i <= kRecentCount; ++i)
        WriteProfileString(kRecentSection, QStringLiteral("File%1").arg(i),
                           i <= files.size() ? std::optional<QString>(files[i - 1]) : std::nullopt);
}
