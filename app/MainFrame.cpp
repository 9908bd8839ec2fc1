#include "app/MainFrame.h"
#include "document/Document.h"
#include "app/WorkspacesDlg.h"

#include "app/AppSettings.h"
#include "app/Options.h"
#include "shell/ShellDocument.h"
#include "shell/ShellEvents.h"
#include "app/SplashWnd.h"
#include "app/TamonExe.h"
#include "color/ColorManagementDlg.h"
#include "common/AppEvents.h"
#include "common/MyException.h"
#include "export/wizard/ExportWizardCommand.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ScreenPlacement.h"
#include "orders/JobOrders.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>

const char *const kBitmapMessage = "VortaneBitmap";
const char *const kBitmapNumberMessage = "VortaneBitmapNo";
const char *const kImageIdsFormat = "qz_vmr_ImageIDs";
const char *const kItemIdsFormat = "qz_vmr_ItemIDs";
const char *const kCompositeIdsFormat = "qz_vmr_CompositeIDs";

namespace {

struct ModeInfo {
    int command;
    int menuId;
    const char *name;
};

// Indexed by mode - 1.
constexpr ModeInfo kModes[6] = {
    {ID_MODE_DETAILS, IDR_DETAILS_MENU, "Details"},
    {ID_MODE_IMAGES, IDR_IMAGES_MENU, "Images"},
    {ID_MODE_POSES, IDR_POSES_MENU, "Poses"},
    {ID_MODE_MATCH, IDR_MATCH_MENU, "Match"},
    {ID_MODE_FORMS, IDR_FORMS_MENU, "Form pages"},
    {ID_MODE_DESIGNER, IDR_DESIGN_MENU, "Template designer"},
};

struct Prompt {
    int id;
    const char *text;
    const char *tip = nullptr; // the command's tooltip, when it has one
};

constexpr Prompt kPrompts[] = {
    {ID_MODE_DETAILS, "Open details screen"},
    {ID_MODE_IMAGES, "Open images screen"},
    {ID_MODE_POSES, "Open poses screen"},
    {ID_MODE_MATCH, "Open match screen"},
    {ID_MODE_FORMS, "Open form pages screen"},
    {ID_MODE_DESIGNER, "Open template designer screen"},
    {ID_EXPORT, "Export file details & images", "Export"},
    {ID_OPTIONS, "Edit program options"},
    {CTheDocument::ID_FILE_PROPERTIES, "Edit file properties"},
    {ID_COLOR_MANAGEMENT, "Setup color management"},
    {ID_WORKSPACES, "Setup workspaces"},
    {CTheDocument::ID_ASPECT_RATIOS, "Edit image guides to aid cropping and scaling"},
    {ID_PACKAGES, "Setup the packages", "Setup packages"},
    {ID_HELP_QUICK_START, "Open quick start guide"},
    {ID_HELP_MANUAL, "Open user manual"},
    {ID_APP_EXIT, "Quit the application"},
};

// The frame of a mode for which the frame factory gives none (the program makes every mode; a
// test may start the main window without its screens): the mode's name on the window background.
class EmptyModeFrame : public CChildFrame
{
public:
    EmptyModeFrame(int mode, QWidget *parent) : CChildFrame(parent), m_mode(mode) {}
    int GetMenuId() const override { return kModes[m_mode - 1].menuId; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(kModes[m_mode - 1].name));
    }

private:
    int m_mode;
};

constexpr int kActionIdRole = 0;

int ActionId(const QAction *action)
{
    return action->data().isValid() ? action->data().toInt() : kActionIdRole;
}

} // namespace

CMainFrame_base::CMainFrame_base(IShellDocument &doc) : m_doc(doc)
{
    AppEventSource().Attach(this);
}

CMainFrame_base::~CMainFrame_base() = default;

int32_t CMainFrame_base::OnEvent(EventSource *, Event *event)
{
    if (auto *exiting = EventAs<ExitingEvent>(event)) {
        // The event source drops what a sink throws; a save that fails here must show its
        // error and keep the program (and the unsaved job) open.
        bool saved = false;
        if (!ReportExceptions([&] { saved = m_doc.SaveModified(); }) || !saved)
            exiting->veto = true;
    }
    return 0;
}

int CMainFrame_base::OnIdleTimer()
{
    RaiseIdleTimeEvent();
    return 0;
}

CMainFrame_Quorvantelle::CMainFrame_Quorvantelle(IShellDocument &doc, Setup setup)
    : CMainFrame_base(doc), m_setup(std::move(setup))
{
    RegisterShellResources();
    const QString program = m_setup.programPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_setup.programPath;
    const QFileInfo info(program);
    m_programFolder = info.absolutePath() + QLatin1Char('/');
    const QString base = info.fileName().contains(QLatin1Char('.')) ? info.fileName().left(info.fileName().lastIndexOf(QLatin1Char('.')))
                                                                    : info.fileName();
    m_quickStartPath = m_programFolder + base + QStringLiteral("QuickStart.hlp");
    m_quickStartPresent = QFileInfo::exists(m_quickStartPath);
    m_manualPath = m_programFolder + QStringLiteral("Manual") + base + QStringLiteral(".pdf");

    m_idleTimer.setInterval(100);
    QObject::connect(&m_idleTimer, &QTimer::timeout, this, [this] { OnIdleTimer(); });
    m_placementTimer.setInterval(kPlacementTick);
    QObject::connect(&m_placementTimer, &QTimer::timeout, this, [this] { FinishPlacement(); });

    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);
    for (int mode = ModeDetails; mode <= ModeDesigner; ++mode) {
        CChildFrame *frame = m_setup.frameFactory ? m_setup.frameFactory(mode, doc, m_stack) : nullptr;
        if (!frame)
            frame = new EmptyModeFrame(mode, m_stack);
        frame->setObjectName(QString::fromLatin1(kModes[mode - 1].name));
        m_stack->addWidget(frame);
        frame->hide();
        m_frames[std::size_t(mode - 1)] = frame;
    }

    for (int mode = ModeDetails; mode <= ModeDesigner; ++mode) {
        OnCommand(
            kModes[mode - 1].command, [this, mode] { SetMode(mode); }, [this, mode](CmdUI &ui) { ui.checked = m_mode == mode; });
    }
    OnCommand(
        ID_OPTIONS,
        [this] {
            if (m_setup.options)
                GetOptions().Edit(*m_setup.options, this, 0, m_setup.rescanTemplateFolders);
        },
        [this](CmdUI &ui) { ui.enabled = m_setup.options != nullptr; });
    // Colour management has its own sheet; a shell given dialogs of its own uses those.
    OnCommand(ID_COLOR_MANAGEMENT, [this] {
        if (m_setup.dialogs) {
            m_setup.dialogs->ColorManagement(this);
            return;
        }
        ColorSheetContext context;
        context.document = m_doc.Document();
        context.refresh = [] {
            if (CTamonEXE *app = CTamonEXE::Instance())
                app->RefreshColorManagement();
        };
        EditColorManagementSettings(this, context);
    }, [this](CmdUI &ui) { ui.enabled = m_setup.dialogs != nullptr || m_doc.Document() != nullptr; });
    OnCommand(ID_WORKSPACES, [this] {
        if (m_setup.dialogs) {
            m_setup.dialogs->Workspaces(this);
            return;
        }
        // The list changes only on OK; the settings are written at exit.
        CWorkspacesDlg dialog(GetWorkspaces(), m_setup.aspectRatios, this);
        dialog.exec();
    });
    OnCommand(
        ID_PACKAGES,
        [this] {
            if (m_setup.dialogs)
                m_setup.dialogs->Packages(this);
            else if (CTheDocument *doc = m_doc.Document())
                JobOrders::Of(*doc).EditPackages(m_setup.packages, this);
        },
        [this](CmdUI &ui) {
            CTheDocument *doc = m_doc.Document();
            ui.enabled = m_setup.dialogs != nullptr || (doc && doc->IsOpen() && m_setup.packages);
        });
    OnCommand(ID_HELP_QUICK_START, [this] { OpenQuickStart(); });
    OnCommand(ID_HELP_MANUAL, [this] { OpenManual(); });
    OnCommand(ID_APP_ABOUT, [this] {
        if (m_setup.aboutBox) {
            m_setup.aboutBox(this);
        } else {
            CSplashWnd::Show(CSplashWnd::About, this);
            CSplashWnd::WaitUntilClosed();
        }
    });
    OnCommand(
        ID_APP_EXIT, [this] { close(); }, [this](CmdUI &ui) { ui.enabled = !m_doc.IsFrozen(); });
}

CMainFrame_Quorvantelle::~CMainFrame_Quorvantelle()
{
    StoreWindowState();
}

bool CMainFrame_Quorvantelle::Create()
{
    setWindowTitle(QStringLiteral("Quorvantelle"));
    statusBar()->showMessage(QString());
    // The stored rectangle is applied fitted to the screen it lies on; one that lies on no
    // screen (a screen that is gone, or a damaged value) gives way to the first start's size.
    const QList<QRect> areas = ui::ScreenWorkAreas();
    const QSize preferred(1024, 720);
    if (const auto stored = GetMainWindowState().placement.NormalRectOnScreen()) {
        setGeometry(*stored);
    } else if (!areas.isEmpty() && preferred.boundedTo(areas.front().size()) != preferred) {
        // A first start on a screen that cannot hold the default size (an 800 x 600 screen):
        // made smaller and placed at the corner of the screen's free area.
        setGeometry(QRect(areas.front().topLeft(), preferred.boundedTo(areas.front().size())));
    } else {
        resize(preferred);
    }
    // The window manager's frame is known only once the window is shown: the placement is
    // finished then (FinishPlacement).
    m_placementPending = true;
    const int last = GetMainWindowState().lastMode;
    SetMode(last >= 1 && last <= 6 ? last : ModeImages);
    return true;
}

void CMainFrame_Quorvantelle::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_placementPending && !m_placementTimer.isActive())
        StartFinishingPlacement();
}

void CMainFrame_Quorvantelle::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Shown maximised, the window is placed when it is first restored.
    if (event->type() == QEvent::WindowStateChange && m_placementPending && isVisible() && !m_placementTimer.isActive())
        StartFinishingPlacement();
}

void CMainFrame_Quorvantelle::StartFinishingPlacement()
{
    m_placementTicks = 0;
    m_placedWithoutFrame = false;
    m_placementTimer.setInterval(kPlacementTick);
    m_placementTimer.start();
}

void CMainFrame_Quorvantelle::FinishPlacement()
{
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        m_placementTimer.stop();
        return;
    }
    // The frame is known when it differs from the window's own rectangle; without a window
    // manager (or with one that draws no frame) it never does, and the window is placed with
    // no frame once the wait is over. A window manager that frames the window later still (a
    // loaded machine) puts the frame around where the window is, its title bar above the
    // screen: the window is placed again when that frame comes.
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    const bool known = outer != inner;
    ++m_placementTicks;
    if (known) {
        m_placementTimer.stop();
        m_placementPending = false;
    } else if (!m_placedWithoutFrame) {
        if (m_placementTicks < kPlacementTicks)
            return;
        // The wait is over: placed with no frame, and watched for a late frame a while longer.
        m_placedWithoutFrame = true;
        m_placementTimer.setInterval(kLateFrameTick);
    } else {
        if (m_placementTicks >= kPlacementTicks + kLateFrameTicks) {
            m_placementTimer.stop();
            m_placementPending = false;
        }
        return;
    }
    // The frame in whole pixels of the screen: at a ratio such as 1.5 each of Qt's margins
    // stands for up to a pixel more of the screen's.
    const QMargins frame = ui::WholePixelMargins(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                          outer.right() - inner.right(), outer.bottom() - inner.bottom()),
                                                 devicePixelRatio());
    const auto placed = ui::PlaceOnScreen(ui::WindowEdges::Of(inner), frame, ui::ScreenWorkAreas());
    if (placed && *placed != inner)
        setGeometry(*placed);
}

CChildFrame *CMainFrame_Quorvantelle::ModeFrame(int mode) const
{
    return mode >= ModeDetails && mode <= ModeDesigner ? m_frames[std::size_t(mode - ModeDetails)] : nullptr;
}

void CMainFrame_Quorvantelle::SetMode(int mode)
{
    CChildFrame *frame = ModeFrame(mode);
    if (!frame)
        return;
    if (mode == m_mode) {
        frame->OnReactivate();
        return;
    }
    m_mode = mode;
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    if (m_active)
        m_active->DeactivateMode();
    const int menuId = frame->GetMenuId();
    BuildMenuBar(menuId);
    const auto *keys = FindAcceleratorResource(menuId);
    m_accelerators = keys ? *keys : std::vector<AccelDef>();
    m_active = frame;
    m_stack->setCurrentWidget(frame);
    frame->ActivateMode();
    if (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget()))
        frame->setFocus();
}

void CMainFrame_Quorvantelle::BuildMenuBar(int menuId)
{
    auto *bar = new QMenuBar(this);
    std::vector<MenuItemDef> popups;
    if (const MenuDef *menu = FindMenuResource(menuId)) {
        popups = menu->popups;
        if (!popups.empty())
            PruneFileMenu(popups.front().items, m_setup.icmSupported ? m_setup.icmSupported() : true);
    }
    std::vector<int> appended;
    if (m_mode == ModeImages)
        appended.push_back(IDR_CHROMA_KEY_MENU);
    appended.push_back(IDR_MODE_MENU);
    appended.push_back(IDR_HELP_MENU);
    for (int id : appended) {
        const MenuDef *extra = FindMenuResource(id);
        if (extra && !extra->popups.empty())
            popups.push_back(extra->popups.front());
    }
    if (!m_quickStartPresent && !popups.empty()) {
        auto &last = popups.back().items;
        last.erase(std::remove_if(last.begin(), last.end(), [](const MenuItemDef &item) { return item.id == ID_HELP_QUICK_START; }),
                   last.end());
    }
    for (const MenuItemDef &popup : popups) {
        if (!popup.isPopup) {
            QAction *action = bar->addAction(popup.text);
            action->setData(popup.id);
            const int id = popup.id;
            QObject::connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(*this, id); });
            continue;
        }
        QMenu *menu = bar->addMenu(popup.text);
        FillMenu(menu, popup.items);
    }
    setMenuBar(bar);
    ApplyBusyToMenus();
}

void CMainFrame_Quorvantelle::FillMenu(QMenu *menu, const std::vector<MenuItemDef> &items)
{
    for (const MenuItemDef &item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (item.isPopup) {
            FillMenu(menu->addMenu(item.text), item.items);
        } else if (item.id == ID_FILE_MRU_FIRST) {
            // The recent files are listed where this marker stands, afresh each time the
            // menu opens.
            QAction *marker = menu->addAction(item.text);
            marker->setVisible(false);
            marker->setProperty("qv_mru_marker", true);
            FillRecentFiles(menu, marker, item.text);
            QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu, marker, text = item.text] { FillRecentFiles(menu, marker, text); });
        } else {
            QAction *action = menu->addAction(item.text);
            action->setData(item.id);
            if (item.grayed) {
                action->setEnabled(false);
                action->setProperty("qv_grayed", true);
            }
            const int id = item.id;
            for (const Prompt &prompt : kPrompts)
                if (prompt.id == id && prompt.tip)
                    action->setToolTip(QString::fromLatin1(prompt.tip));
            QObject::connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(*this, id); });
            QObject::connect(action, &QAction::hovered, this, [this, id] {
                for (const Prompt &prompt : kPrompts)
                    if (prompt.id == id)
                        statusBar()->showMessage(QString::fromLatin1(prompt.text));
            });
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
}

void CMainFrame_Quorvantelle::FillRecentFiles(QMenu *menu, QAction *marker, const QString &emptyText)
{
    for (QAction *action : menu->actions()) {
        if (action->property("qv_mru").toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    const QStringList files = m_setup.recentFiles ? m_setup.recentFiles() : QStringList();
    auto add = [&](const QString &text, int id, bool enabled) {
        auto *action = new QAction(text, menu);
        action->setData(id);
        action->setProperty("qv_mru", true);
        action->setEnabled(enabled);
        if (!enabled)
            action->setProperty("qv_grayed", true);
        else
            QObject::connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(*this, id); });
        menu->insertAction(marker, action);
    };
    if (files.isEmpty())
        add(emptyText, ID_FILE_MRU_FIRST, false);
    for (int i = 0; i < files.size() && i < 4; ++i)
        add(QStringLiteral("&%1 %2").arg(i + 1).arg(RecentFileMenuText(files[i], menu->font())),
            ID_FILE_MRU_FIRST + i, true);
}

QString RecentFileMenuText(const QString &path, const QFont &font)
{
    // A long path is shortened in its middle, so the menu keeps to the width of some 50
    // characters and both the start of the path and the job's own name stay readable; an "&"
    // of a name is shown as it is, not taken for a mnemonic.
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(path, Qt::ElideMiddle, metrics.averageCharWidth() * 50);
    return QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void CMainFrame_Quorvantelle::UpdateMenu(QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || action->menu() || action->property("qv_grayed").toBool() ||
            action->property("qv_mru_marker").toBool())
            continue;
        const CmdUI ui = QueryCommand(*this, ActionId(action));
        action->setEnabled(ui.enabled);
        action->setCheckable(ui.checked || action->isCheckable());
        action->setChecked(ui.checked);
    }
}

void CMainFrame_Quorvantelle::UpdateMenus()
{
    if (!menuBar())
        return;
    for (QAction *top : menuBar()->actions()) {
        if (QMenu *menu = top->menu()) {
            UpdateMenu(menu);
            for (QMenu *sub : menu->findChildren<QMenu *>())
                UpdateMenu(sub);
        }
    }
}

void CMainFrame_Quorvantelle::SetBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    ApplyBusyToMenus();
    // Every mode's frame, Poses too: its strip and tools bar change the job like any other
    // screen, and a change made while a save or an import holds the job would be lost or
    // half applied.
    for (int mode : {ModeDetails, ModeImages, ModePoses, ModeMatch, ModeForms, ModeDesigner})
        ModeFrame(mode)->setEnabled(!busy);
}

void CMainFrame_Quorvantelle::ApplyBusyToMenus()
{
    if (!menuBar())
        return;
    for (QAction *top : menuBar()->actions())
        top->setEnabled(!m_busy);
    menuBar()->update();
}

void CMainFrame_Quorvantelle::StartIdleTimer()
{
    m_idleTimer.start();
}

int CMainFrame_Quorvantelle::OnIdleTimer()
{
    if (!RaiseIdleTimeEvent())
        m_idleTimer.stop();
    return 0;
}

bool CMainFrame_Quorvantelle::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (HandleOwnCommand(id, execute, ui))
        return true;
    if (m_setup.application && m_setup.application->RouteCommand(id, execute, ui))
        return true;
    if (m_active && m_active->RouteCommand(id, execute, ui))
        return true;
    if (m_doc.Commands().RouteCommand(id, execute, ui))
        return true;
    for (int mode : {ModeDetails, ModeImages, ModeMatch, ModeForms, ModeDesigner}) {
        CChildFrame *frame = ModeFrame(mode);
        if (frame && frame != m_active && frame->RouteCommand(id, execute, ui))
            return true;
    }
    return false;
}

bool CMainFrame_Quorvantelle::TranslateAccelerator(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    for (const AccelDef &accel : m_accelerators) {
        if (accel.key == event->key() && accel.modifiers == mods) {
            ExecuteCommand(*this, accel.command);
            return true;
        }
    }
    return false;
}

void CMainFrame_Quorvantelle::InvalidateAll()
{
    update();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void CMainFrame_Quorvantelle::OpenQuickStart()
{
    if (QFileInfo::exists(m_quickStartPath))
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_quickStartPath));
}

void CMainFrame_Quorvantelle::OpenManual()
{
    if (QFileInfo::exists(m_manualPath)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_manualPath));
        return;
    }
    ShowMessageBox(QStringLiteral("Cannot find the user manual file. Please download it from our web site and copy it to:\n\n") +
                       m_programFolder,
                   QString(), MB_OK | MB_ICONWARNING, this);
}

void CMainFrame_Quorvantelle::StoreWindowState()
{
    if (m_mode < ModeDetails)
        return;
    MainWindowState &state = GetMainWindowState();
    WindowPlacement placement;
    placement.length = WindowPlacement::kSize;
    placement.showCmd = isMaximized() ? WindowPlacement::SW_SHOWMAXIMIZED
                        : isMinimized() ? WindowPlacement::SW_SHOWMINIMIZED
                                        : WindowPlacement::SW_SHOWNORMAL;
    placement.SetNormalRect(normalGeometry().isValid() ? normalGeometry() : geometry());
    state.placement = placement;
    state.lastMode = m_mode;
}

void CMainFrame_Quorvantelle::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_doc.IsFrozen() || m_busy)
        return;
    if (!::QueryExit())
        return;
    // A job that cannot be closed (its required save failed or threw) keeps the window
    // open, so nothing is lost.
    bool closed = false;
    if (!ReportExceptions([&] { closed = m_doc.CloseFile(); }) || !closed)
        return;
    StoreWindowState();
    event->accept();
}
