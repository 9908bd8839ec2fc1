#include "screens/forms/TweakPage.h"

#include "common/MyException.h"
#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "composite/Page.h"
#include "composite/Render.h"
#include "document/Document.h"
#include "engine/imaging/Container.h"
#include "platform/com/ComError.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"
#include "screens/designer/DesignFrame.h"
#include "screens/designer/DesignImageView.h"
#include "screens/designer/DesignToolIcons.h"
#include "screens/designer/DesignToolsBar.h"
#include "screens/designer/DesignerDialogs.h"
#include "shell/BarRows.h"
#include "shell/BarState.h"
#include "shell/MenuResources.h"
#include "shell/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolBar>

#include <optional>

namespace {

constexpr int kTweakSave = CDesignFrame::ID_DESIGN_SAVE;
constexpr int kTweakVersion1 = CDesignFrame::ID_VERSION_1;
constexpr int kTweakVersion2 = CDesignFrame::ID_VERSION_2;
constexpr int kTweakOptions = CDesignFrame::ID_DESIGNER_OPTIONS;
constexpr int kTweakWidth = 640;
constexpr int kTweakHeight = 480;

MenuDef TweakPageMenu()
{
    using M = MenuItemDef;
    const auto S = [](const char *text) { return QString::fromLatin1(text); };
    MenuDef menu;
    menu.popups.push_back(M::Popup(S("&File"), {
                                                   M::Command(kTweakSave, S("&Save\tCtrl+S")),
                                                   M::Separator(),
                                                   M::Command(kTweakOptions, S("Designer Opt&ions ...")),
                                               }));
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(ID_EDIT_UNDO, S("&Undo\tCtrl+Z")),
                                                   M::Command(ID_EDIT_REDO, S("&Redo\tCtrl+Y")),
                                               }));
    menu.popups.push_back(M::Popup(
        S("&Layout"),
        {
            M::Command(CDesignImageView::ID_SHOW_RULERS, S("Show &Rulers")),
            M::Command(CDesignImageView::ID_SHOW_CUT_MARKS, S("Show &Cut Marks")),
            M::Command(CDesignImageView::ID_SHOW_GRID, S("Show &Grid")),
            M::Command(CDesignImageView::ID_SNAP_TO_GRID, S("&Snap to Grid")),
            M::Separator(),
            M::Popup(S("&Move"), DesignOrderMenuItems()),
            M::Popup(S("&Align"), DesignAlignMenuItems()),
            M::Popup(S("&Resize"), DesignResizeMenuItems()),
        }));
    return menu;
}

std::vector<AccelDef> TweakPageKeys()
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shiftCtrl = Qt::ControlModifier | Qt::ShiftModifier;
    return {
        {Qt::Key_S, ctrl, kTweakSave},       {Qt::Key_Z, ctrl, ID_EDIT_UNDO},           {Qt::Key_Y, ctrl, ID_EDIT_REDO},
        {Qt::Key_Z, shiftCtrl, ID_EDIT_REDO},       {Qt::Key_PageUp, shiftCtrl, CDesignImageView::ID_ORDER_UP}, {Qt::Key_PageDown, shiftCtrl, CDesignImageView::ID_ORDER_DOWN},
        {Qt::Key_Home, shiftCtrl, CDesignImageView::ID_ORDER_TOP},    {Qt::Key_End, shiftCtrl, CDesignImageView::ID_ORDER_BOTTOM},    {Qt::Key_L, shiftCtrl, CDesignImageView::ID_ALIGN_LEFT},
        {Qt::Key_Y, shiftCtrl, CDesignImageView::ID_ALIGN_VCENTRE},       {Qt::Key_R, shiftCtrl, CDesignImageView::ID_ALIGN_RIGHT},      {Qt::Key_T, shiftCtrl, CDesignImageView::ID_ALIGN_TOP},
        {Qt::Key_X, shiftCtrl, CDesignImageView::ID_ALIGN_HCENTRE},       {Qt::Key_B, shiftCtrl, CDesignImageView::ID_ALIGN_BOTTOM},      {Qt::Key_W, shiftCtrl, CDesignImageView::ID_SAME_WIDTH},
        {Qt::Key_H, shiftCtrl, CDesignImageView::ID_SAME_HEIGHT},       {Qt::Key_S, shiftCtrl, CDesignImageView::ID_SAME_SIZE},      {Qt::Key_A, shiftCtrl, CDesignImageView::ID_SAME_ANGLE},
    };
}

} // namespace

void RegisterTweakPageResources()
{
    RegisterMenuResource(CTweakPageFrame::IDR_TWEAK_MENU, TweakPageMenu());
    RegisterAcceleratorResource(CTweakPageFrame::IDR_TWEAK_MENU, TweakPageKeys());
}

// ---- the design instance -----------------------------------------------------------------------------

/// Marks its version changed whenever the clone reports a change.
class CThisDesignInstance::ChangeSink : public jvqImage::IImageEvents
{
public:
    explicit ChangeSink(bool *changed) : m_changed(changed) {}
    void OnImageChanged(jvqImage::IFrameObject *) override
    {
        if (m_changed)
            *m_changed = true;
    }
    void Disconnect() { m_changed = nullptr; }

private:
    bool *m_changed;
};

CThisDesignInstance::CThisDesignInstance(CTheDocument *document, const QString &key, CPage *page, bool multiPage)
    : m_document(document), m_key(key), m_page(page)
{
    if (!page)
        ThrowComError(E_POINTER);
    try {
        page->LoadAllImages();
        m_cutMarks = page->GetCutMarks();
        m_open = multiPage ? 1 : 2;
        TakeVersion(m_versions[1], *page);
        if (multiPage && page->GetPageCount() != 0) {
            page->SetPageIndex(0);
            TakeVersion(m_versions[0], *page);
        }
        if (m_open == 1 && !m_versions[0].clone)
            m_open = 2;
    } catch (...) {
        Release();
        throw;
    }
}

CThisDesignInstance::CThisDesignInstance(CTheDocument *document, const QString &key, CCompositePage *page)
    : CThisDesignInstance(document, key, page, page && page->IsMultiPage())
{
}

CThisDesignInstance::~CThisDesignInstance()
{
    Release();
}

void CThisDesignInstance::TakeVersion(Version &version, CPage &page)
{
    const auto laidOut = std::dynamic_pointer_cast<jvqImage::IImage>(page.GetImage(0));
    if (!laidOut)
        ThrowComError(E_POINTER);
    version.laidOut = laidOut;
    version.clone = DuplicateDesignImage(laidOut);
    version.changed = false;
    version.sink = std::make_shared<ChangeSink>(&version.changed);
    version.cookie = version.clone->Advise(version.sink);
}

void CThisDesignInstance::Release()
{
    for (Version &version : m_versions) {
        if (version.sink) {
            version.sink->Disconnect();
            if (version.clone)
                version.clone->Unadvise(version.cookie);
        }
        version = Version();
    }
}

DesignImagePtr CThisDesignInstance::GetCurrentImage(bool)
{
    return m_versions[1].clone;
}

DesignImagePtr CThisDesignInstance::GetVersion1Image(bool)
{
    return m_versions[0].clone;
}

DesignImagePtr CThisDesignInstance::GetVersion2Image(bool)
{
    return m_versions[1].clone;
}

DesignImagePtr CThisDesignInstance::GetDefaultImage(bool)
{
    return m_open == 1 ? m_versions[0].clone : m_versions[1].clone;
}

bool CThisDesignInstance::IsVersionChanged(int version) const
{
    if (version != 1 && version != 2)
        return false;
    return m_versions[version == 1 ? 0 : 1].changed;
}

void CThisDesignInstance::Open(int version)
{
    if (m_open == version)
        return;
    if (version == 1 && !m_versions[0].clone)
        return;
    m_open = version;
    DesignTwinChanged changed;
    FireEvent(changed);
}

bool CThisDesignInstance::SaveToOwner()
{
    // Every version changed since it was last stored goes, whichever is open; an untouched
    // one is never handed over, so its stored tweaks stay as they are.
    Version &first = m_versions[1];
    Version &second = m_versions[0];
    if (first.changed || second.changed) {
        if (!m_document)
            ThrowComError(E_POINTER);
        const auto pick = [](const Version &v, const DesignImagePtr &image) {
            return v.changed ? std::static_pointer_cast<jvqImage::IFrameObject>(image) : nullptr;
        };
        JobComposites::Of(*m_document)
            .StorePageTweaks(m_key, pick(first, first.laidOut), pick(first, first.clone), pick(second, second.laidOut),
                             pick(second, second.clone));
        first.changed = false;
        second.changed = false;
    }
    SetModifiedFlag(false);
    return true;
}

// ---- the frame ---------------------------------------------------------------------------------------

CTweakPageFrame::CTweakPageFrame(QWidget *owner, CTheDocument *document, IDesignerDialogs &dialogs,
                                 std::function<void()> close)
    : QMainWindow(nullptr), m_owner(owner), m_document(document), m_dialogs(dialogs), m_close(std::move(close))
{
    setObjectName(QStringLiteral("TweakPageFrame"));
    // A window of the dialog kind: given an owner, the window system keeps it above that
    // owner (on X11 only such windows carry the owner's name).
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tweak Page"));
    RegisterTweakPageResources();
    RegisterCommands();
    Build();
    RestorePlacement();
}

CTweakPageFrame::~CTweakPageFrame()
{
    SavePlacement();
    SetDesign(nullptr);
    // The view and the tools bar go before the frame's own parts.
    delete m_view;
    m_view = nullptr;
    delete m_toolsBand;
    m_toolsBand = nullptr;
    m_tools = nullptr;
}

void CTweakPageFrame::Build()
{
    auto *bar = new QMenuBar(this);
    const MenuDef *menu = FindMenuResource(IDR_TWEAK_MENU);
    const std::function<void(QMenu *, const std::vector<MenuItemDef> &)> fill = [&](QMenu *into,
                                                                                     const std::vector<MenuItemDef> &items) {
        for (const MenuItemDef &item : items) {
            if (item.IsSeparator()) {
                into->addSeparator();
            } else if (item.isPopup) {
                fill(into->addMenu(item.text), item.items);
            } else {
                QAction *action = into->addAction(item.text);
                action->setData(item.id);
                const int id = item.id;
                connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
            }
        }
    };
    if (menu) {
        for (const MenuItemDef &popup : menu->popups) {
            QMenu *top = bar->addMenu(popup.text);
            fill(top, popup.items);
            connect(top, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
        }
    }
    setMenuBar(bar);
    // Alt+F4 closes the window through the closing rule even where no window manager turns
    // the key into a close request (one that does keeps the key to itself).
    auto *closeKey = new QAction(this);
    closeKey->setShortcut(QKeySequence(Qt::AltModifier | Qt::Key_F4));
    closeKey->setShortcutContext(Qt::WindowShortcut);
    connect(closeKey, &QAction::triggered, this, [this] { close(); });
    addAction(closeKey);
    if (const auto *keys = FindAcceleratorResource(IDR_TWEAK_MENU)) {
        for (const AccelDef &key : *keys) {
            auto *action = new QAction(this);
            action->setShortcut(QKeySequence(int(key.modifiers) | key.key));
            action->setShortcutContext(Qt::WindowShortcut);
            const int id = key.command;
            connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
            addAction(action);
        }
    }

    struct Button {
        int id;
        const char *text;
    };
    const std::vector<Button> bars[3] = {
        {{kTweakSave, "Save"}},
        {{CDesignImageView::ID_SHOW_RULERS, "Show Rulers"},       {CDesignImageView::ID_SHOW_CUT_MARKS, "Show Cut Marks"},   {CDesignImageView::ID_SHOW_GRID, "Show Grid"},    {CDesignImageView::ID_SNAP_TO_GRID, "Snap to Grid"},
         {0, nullptr},                 {CDesignImageView::ID_ORDER_UP, "Move Up"},          {CDesignImageView::ID_ORDER_DOWN, "Move Down"},    {CDesignImageView::ID_ORDER_TOP, "Move to Top"},
         {CDesignImageView::ID_ORDER_BOTTOM, "Move to Bottom"},    {0, nullptr},                {CDesignImageView::ID_ALIGN_LEFT, "Align Left"},   {CDesignImageView::ID_ALIGN_VCENTRE, "Align Vertically"},
         {CDesignImageView::ID_ALIGN_RIGHT, "Align Right"},       {0, nullptr},                {CDesignImageView::ID_ALIGN_TOP, "Align Top"},    {CDesignImageView::ID_ALIGN_HCENTRE, "Align Horizontally"},
         {CDesignImageView::ID_ALIGN_BOTTOM, "Align Bottom"},      {0, nullptr},                {CDesignImageView::ID_SAME_WIDTH, "Same Width"},   {CDesignImageView::ID_SAME_HEIGHT, "Same Height"},
         {CDesignImageView::ID_SAME_SIZE, "Same Size"},         {CDesignImageView::ID_SAME_ANGLE, "Same Angle"}},
        {{kTweakVersion1, "Rotated page version"}, {kTweakVersion2, "Non-rotated page version"}},
    };
    const char *captions[3] = {"Main", "Tools", "Rotation"};
    const int ids[3] = {CDesignFrame::IDR_MAIN_BAR, CDesignFrame::IDR_TOOLS_BAR, CDesignFrame::IDR_ROTATION_BAR};
    for (int i = 0; i < 3; ++i) {
        auto *toolBar = new QToolBar(QString::fromLatin1(captions[i]), this);
        toolBar->setObjectName(QString::number(ids[i]));
        toolBar->setIconSize(QSize(16, 15));
        for (const Button &button : bars[i]) {
            if (button.id == 0) {
                toolBar->addSeparator();
                continue;
            }
            // The page's commands are the designer's own, with their pictures.
            QAction *action = toolBar->addAction(DesignToolIcon(button.id), QString::fromLatin1(button.text));
            action->setData(button.id);
            const int id = button.id;
            connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
        }
        addToolBar(Qt::TopToolBarArea, toolBar);
        m_bars[i] = toolBar;
    }
    m_toolsBand = new QToolBar(QStringLiteral("Tools"), this);
    m_toolsBand->setObjectName(QString::number(CDesignToolsDlg::IDD));
    m_tools = new CDesignToolsDlg(m_toolsBand);
    m_toolsBand->addWidget(m_tools);
    addToolBar(Qt::TopToolBarArea, m_toolsBand);

    m_view = new CDesignImageView(m_dialogs, this);
    setCentralWidget(m_view);
    // A window narrower than the tools bar's row folds the bar onto two rows of its own.
    WrapBarRows(*this, [this](int width) {
        if (m_tools && m_toolsBand)
            m_tools->FitWidth(width - (m_toolsBand->sizeHint().width() - m_tools->sizeHint().width()));
    });
    ReportExceptions([this] { SafeLoadBarState(*this, QString::fromLatin1(kBarsSection)); });
}

void CTweakPageFrame::RegisterCommands()
{
    OnCommand(
        kTweakSave, [this] { Save(); }, [this](CmdUI &ui) { ui.enabled = GetDesign() != nullptr; });
    const auto versions = [this](int which) {
        return [this, which](CmdUI &ui) {
            CDesignInstance *design = GetDesign();
            ui.enabled = design && design->SupportsOrientationVersions() && design->HasOrientationVersions();
            ui.checked = design && (which == 1 ? design->IsVersion1Open() : design->IsVersion2Open());
        };
    };
    OnCommand(
        kTweakVersion1,
        [this] {
            if (CDesignInstance *design = GetDesign())
                ReportExceptions([design] { design->OpenVersion1(); });
        },
        versions(1));
    OnCommand(
        kTweakVersion2,
        [this] {
            if (CDesignInstance *design = GetDesign())
                ReportExceptions([design] { design->OpenVersion2(); });
        },
        versions(2));
    OnCommand(kTweakOptions, [this] {
        if (m_dialogs.EditDesignerOptions(this) && m_view)
            m_view->ApplyDesignerSettings();
    });
}

void CTweakPageFrame::SetDesign(CDesignInstance *design)
{
    CDesignUser::SetDesign(design);
    if (m_tools)
        m_tools->SetDesign(design);
    if (m_view)
        m_view->SetDesign(design);
    UpdateCommands();
}

bool CTweakPageFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (m_view && m_view->RouteCommand(id, execute, ui))
        return true;
    return HandleOwnCommand(id, execute, ui);
}

bool CTweakPageFrame::Execute(int id)
{
    const bool ran = ExecuteCommand(*this, id);
    UpdateCommands();
    return ran;
}

void CTweakPageFrame::UpdateCommands()
{
    const auto update = [this](QAction *action) {
        bool ok = false;
        const int id = action->data().toInt(&ok);
        if (!ok || id == 0)
            return;
        const CmdUI ui = QueryCommand(*this, id);
        action->setEnabled(ui.enabled);
        if (id == kTweakVersion1 || id == kTweakVersion2 || (id >= CDesignImageView::ID_SHOW_GRID && id <= CDesignImageView::ID_SHOW_CUT_MARKS)) {
            action->setCheckable(true);
            action->setChecked(ui.checked);
        }
    };
    for (QToolBar *toolBar : m_bars)
        if (toolBar)
            for (QAction *action : toolBar->actions())
                update(action);
    if (QMenuBar *bar = menuBar()) {
        const std::function<void(QMenu *)> walk = [&](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                if (action->menu())
                    walk(action->menu());
                else
                    update(action);
            }
        };
        for (QAction *top : bar->actions())
            if (top->menu())
                walk(top->menu());
    }
}

void CTweakPageFrame::Save()
{
    CDesignInstance *design = GetDesign();
    if (!design)
        return;
    ReportExceptions([design] { design->SaveToOwner(); });
}

void CTweakPageFrame::closeEvent(QCloseEvent *event)
{
    // The window stays until the tweak's run destroys it; closing only asks the run to end.
    event->ignore();
    CDesignInstance *design = GetDesign();
    if (design && design->IsModified()) {
        const int answer = ShowMessageBox(QStringLiteral("Template design has not been saved. Save?"), windowTitle(),
                                          MB_YESNOCANCEL | MB_ICONEXCLAMATION, this);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            bool saved = false;
            if (!ReportExceptions([&] { saved = design->SaveToOwner(); }) || !saved)
                return;
        }
    }
    if (m_close)
        m_close();
}

bool CTweakPageFrame::ParseWindowPos(const QString &text, QRect &rect)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return false;
    rect = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

QRect CTweakPageFrame::PlaceWindow(const std::optional<QRect> &stored, const QRect &screen)
{
    if (!stored) {
        return QRect(screen.left() + (screen.width() - kTweakWidth) / 2,
                     screen.top() + (screen.height() - kTweakHeight) / 2, kTweakWidth, kTweakHeight);
    }
    QRect rect = *stored;
    if (screen.isEmpty() || screen.contains(rect))
        return rect;
    // The main window is disabled while a tweak runs, so a window the user cannot reach would
    // leave no way out: it is brought onto the screen, no larger than the screen.
    rect.setWidth(std::min(rect.width(), screen.width()));
    rect.setHeight(std::min(rect.height(), screen.height()));
    rect.moveLeft(std::clamp(rect.left(), screen.left(), screen.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), screen.top(), screen.bottom() + 1 - rect.height()));
    return rect;
}

void CTweakPageFrame::RestorePlacement()
{
    QRect screen(0, 0, 1024, 768);
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->availableGeometry();
    std::optional<QRect> stored;
    QRect rect;
    if (ParseWindowPos(GetProfileString(QString::fromLatin1(kSection), QStringLiteral("WindowPos")), rect))
        stored = rect;
    setGeometry(PlaceWindow(stored, screen));
}

void CTweakPageFrame::SavePlacement()
{
    if (m_saved)
        return;
    m_saved = true;
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (normal.width() > 0 && normal.height() > 0) {
        WriteProfileString(QString::fromLatin1(kSection), QStringLiteral("WindowPos"),
                           QStringLiteral("%1 %2 %3 %4").arg(normal.left()).arg(normal.top()).arg(normal.width()).arg(
                               normal.height()));
    }
    ReportExceptions([this] { SaveBarState(*this, QString::fromLatin1(kBarsSection)); });
}

// ---- the run -----------------------------------------------------------------------------------------

namespace {

// The main window is disabled while the tweak runs, but a window manager still delivers its
// close request: answered, it would close the job under the tweak and leave the run's loop
// going with no main window. The request is refused and the tweak brought forward instead.
// The same happens when the main window becomes active (a click on it, a switch of windows):
// the tweak is the one window the user can work in.
class TweakMainCloseGuard : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            // After the activation has been handled: raising inside it would be undone by it.
            QMetaObject::invokeMethod(
                this, [this] { BringForward(); }, Qt::QueuedConnection);
            return QObject::eventFilter(watched, event);
        }
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        event->ignore();
        BringForward();
        return true;
    }

    QPointer<QWidget> frame;

private:
    void BringForward()
    {
        if (frame && frame->isVisible()) {
            frame->raise();
            frame->activateWindow();
        }
    }
};

// Puts back what the run changed: the main window enabled and closable, the focus where it
// was, the frame unbound and gone. Runs on every way out of the run.
class TweakRunRestore
{
public:
    TweakRunRestore(QWidget *mainWindow, QWidget *focus) : m_main(mainWindow), m_focus(focus)
    {
        if (m_main)
            m_main->installEventFilter(&m_guard);
    }
    ~TweakRunRestore()
    {
        // A main window that went first took the frame it owns with it.
        if (frame && !m_alive)
            (void)frame.release();
        if (frame)
            frame->hide();
        if (m_main) {
            m_main->removeEventFilter(&m_guard);
            m_main->setEnabled(true);
        }
        if (m_focus) {
            m_focus->window()->activateWindow();
            m_focus->setFocus(Qt::OtherFocusReason);
        }
        if (frame)
            frame->SetDesign(nullptr);
        frame.reset();
    }
    TweakRunRestore(const TweakRunRestore &) = delete;
    TweakRunRestore &operator=(const TweakRunRestore &) = delete;

    void SetFrame(std::unique_ptr<CTweakPageFrame> made)
    {
        frame = std::move(made);
        m_alive = frame.get();
        m_guard.frame = frame.get();
    }

    std::unique_ptr<CTweakPageFrame> frame;

private:
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_focus;
    QPointer<CTweakPageFrame> m_alive;
    TweakMainCloseGuard m_guard;
};

// The tweak frame of the run going on; null when none runs. One tweak at a time.
QPointer<CTweakPageFrame> &RunningTweakFrame()
{
    static QPointer<CTweakPageFrame> running;
    return running;
}

// The window that owns the form pages: the owner's own window, else the application's main
// window. Asked before the tweak frame exists, which is a main window of its own.
QWidget *TweakMainWindow(CTheDocument *document, QWidget *owner)
{
    if (owner)
        return owner->window();
    if (document && document->App().HasMainWindow())
        return document->App().MainWindow();
    return nullptr;
}

// Draws the laid-out page once, small and off the screen: a page whose objects cannot be
// drawn fails here, before any window opens, instead of showing an empty tweak.
void TryDrawTweakPage(CPage &page)
{
    QImage trial(64, 64, QImage::Format_RGB32);
    trial.fill(Qt::white);
    QPainter painter(&trial);
    RenderPagePreview(&painter, jvqImage::RECT{0, 0, 64, 64}, &page, jvqImage::TJvqSize(jvqImage::UNITS_PARENT, 1, 1),
                      0, false, 0, nullptr);
}

} // namespace

bool IsTweakPageRunning()
{
    return RunningTweakFrame() != nullptr;
}

void RunTweakPageOn(CTheDocument *document, const QString &key, CPage &page, bool singlePage, bool multiPage,
                    IDesignerDialogs &dialogs, QWidget *owner)
{
    if (CTweakPageFrame *running = RunningTweakFrame()) {
        // The main window is disabled while a tweak runs; whatever asks for a second one
        // gets the first brought forward.
        running->raise();
        running->activateWindow();
        return;
    }
    if (!singlePage) {
        ShowMessageBox(QStringLiteral("Cannot tweak this page"), QString(), MB_OK, owner);
        return;
    }
    CThisDesignInstance instance(document, key, &page, multiPage);
    TryDrawTweakPage(page);
    QEventLoop loop;
    QWidget *mainWindow = TweakMainWindow(document, owner);
    auto frame = std::make_unique<CTweakPageFrame>(owner, document, dialogs, [&loop] { loop.quit(); });
    // A window owned by the main window: the window system keeps it above its owner, so a
    // click on the greyed main window cannot bury it.
    if (mainWindow)
        frame->setParent(mainWindow, frame->windowFlags());

    TweakRunRestore restore(mainWindow, QApplication::focusWidget());
    restore.SetFrame(std::move(frame));
    RunningTweakFrame() = restore.frame.get();
    if (mainWindow)
        mainWindow->setEnabled(false);
    // Disabling the owner disables the windows it owns; the tweak is the one that works.
    restore.frame->setEnabled(true);
    restore.frame->SetDesign(&instance);
    restore.frame->show();
    restore.frame->activateWindow();
    // The loop ends when the frame closes; it ends without that only when the application
    // itself is ending, and then the tweak ends with it (starting it again would return at
    // once, for ever).
    loop.exec();
    RunningTweakFrame() = nullptr;
}

void RunTweakPage(CTheDocument *document, const QString &key, IDesignerDialogs &dialogs, QWidget *owner)
{
    if (CTweakPageFrame *running = RunningTweakFrame()) {
        running->raise();
        running->activateWindow();
        return;
    }
    // One report for a page that cannot be built or drawn, and no tweak frame for it.
    ReportExceptions([&] {
        if (!document)
            ThrowComError(E_POINTER);
        CCompositePage page(document, key);
        if (!page.IsValid())
            page.Rebuild(true); // throws why the page cannot be built
        RunTweakPageOn(document, key, page, page.IsSinglePage(), page.IsMultiPage(), dialogs, owner);
    });
}
