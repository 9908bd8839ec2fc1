#include "screens/designer/DesignFrame.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "design/Design.h"
#include "platform/ui/MessageBox.h"
#include "screens/designer/DesignImageView.h"
#include "screens/designer/DesignToolIcons.h"
#include "screens/designer/DesignToolsBar.h"
#include "screens/designer/DesignerDialogs.h"
#include "shell/BarRows.h"
#include "shell/BarState.h"
#include "shell/MenuResources.h"
#include "shell/ShellEvents.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

// The order, align and resize items, shared by the designer's menu and the page tweak's.
std::vector<MenuItemDef> DesignOrderMenuItems()
{
    using M = MenuItemDef;
    return {
        M::Command(33617, QStringLiteral("&Up\tShift+Ctrl+PgUp")),
        M::Command(33616, QStringLiteral("&Down\tShift+Ctrl+PgDn")),
        M::Command(33615, QStringLiteral("To &Top\tShift+Ctrl+Home")),
        M::Command(33614, QStringLiteral("To &Bottom\tShift+Ctrl+End")),
    };
}

std::vector<MenuItemDef> DesignAlignMenuItems()
{
    using M = MenuItemDef;
    return {
        M::Command(33664, QStringLiteral("&Left\tShift+Ctrl+L")),
        M::Command(33665, QStringLiteral("&Right\tShift+Ctrl+R")),
        M::Command(33666, QStringLiteral("&Top\tShift+Ctrl+T")),
        M::Command(33667, QStringLiteral("&Bottom\tShift+Ctrl+B")),
        M::Command(33668, QStringLiteral("Centered &vertically\tShift+Ctrl+Y")),
        M::Command(33669, QStringLiteral("Centered &horizontally\tShift+Ctrl+X")),
    };
}

std::vector<MenuItemDef> DesignResizeMenuItems()
{
    using M = MenuItemDef;
    return {
        M::Command(33670, QStringLiteral("Same &width\tShift+Ctrl+W")),
        M::Command(33671, QStringLiteral("Same &height\tShift+Ctrl+H")),
        M::Command(33672, QStringLiteral("Same &size\tShift+Ctrl+S")),
        M::Command(33673, QStringLiteral("Same &angle\tShift+Ctrl+A")),
    };
}

namespace {

const QString kDesignFrameBars = QStringLiteral("Design Frame\\Bars\\");

MenuDef DesignModeMenu()
{
    using M = MenuItemDef;
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    MenuDef menu;
    menu.popups.push_back(M::Popup(S("&File"), {
                                                   M::Command(33605, S("&New\tCtrl+N")),
                                                   M::Command(33606, S("&Open\tCtrl+O")),
                                                   M::Command(33607, S("&Save\tCtrl+S")),
                                                   M::Command(33608, S("Save &As ...")),
                                                   M::Separator(),
                                                   M::Command(33637, S("Use &different versions for rotated/non-rotated pages")),
                                                   M::Command(33640, S("Use &same version regardless of rotation")),
                                                   M::Command(33638, S("&Rotated page version")),
                                                   M::Command(33639, S("&Non-rotated page version")),
                                                   M::Separator(),
                                                   M::Command(33645, S("Designer Opt&ions ...")),
                                                   M::Separator(),
                                                   M::Command(ID_APP_EXIT, S("E&xit")),
                                               }));
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(57643, S("&Undo\tCtrl+Z")),
                                                   M::Command(57644, S("&Redo\tCtrl+Y")),
                                                   M::Separator(),
                                                   M::Command(57635, S("Cu&t\tCtrl+X")),
                                                   M::Command(57634, S("&Copy\tCtrl+C")),
                                                   M::Command(57637, S("&Paste\tCtrl+V")),
                                                   M::Command(57632, S("&Delete\tDel")),
                                                   M::Separator(),
                                                   M::Popup(S("Object &effects"), {
                                                                                      M::Command(34720, S("&Set ...\tCtrl+E")),
                                                                                      M::Command(34721, S("&Copy\tShift+Alt+E")),
                                                                                      M::Command(34722, S("&Paste\tShift+Ctrl+E")),
                                                                                  }),
                                                   M::Command(33636, S("Object &attributes ...")),
                                                   M::Command(33635, S("Conditional/special usa&ge ...")),
                                                   M::Separator(),
                                                   M::Command(33631, S("Cut &marks ...")),
                                                   M::Command(33655, S("Extra si&zes ...")),
                                               }));
    menu.popups.push_back(M::Popup(S("&View"), {
                                                   M::Command(33643, S("Show &Rulers")),
                                                   M::Command(33644, S("Show &Cut Marks")),
                                                   M::Command(33641, S("Show &Grid")),
                                                   M::Command(33642, S("&Snap to Grid")),
                                               }));
    menu.popups.push_back(M::Popup(S("&Insert object"), {
                                                            M::Command(33609, S("&Graphic")),
                                                            M::Command(33610, S("&Text")),
                                                            M::Command(33652, S("&Curved text")),
                                                            M::Command(33611, S("&Barcode")),
                                                            M::Command(33653, S("&Fill")),
                                                            M::Separator(),
                                                            M::Command(33612, S("Main &image")),
                                                            M::Command(33613, S("&Labeled image")),
                                                            M::Separator(),
                                                            M::Command(33625, S("Subject blocks &area")),
                                                            M::Command(33626, S("&Main subject block")),
                                                            M::Command(33627, S("&Unfeatured subjects list")),
                                                            M::Command(33634, S("Subject blocks &spacer")),
                                                        }));
    menu.popups.push_back(M::Popup(S("&Layout"), {
                                                     M::Popup(S("&Order"), DesignOrderMenuItems()),
                                                     M::Popup(S("&Align"), DesignAlignMenuItems()),
                                                     M::Popup(S("&Resize"), DesignResizeMenuItems()),
                                                 }));
    menu.popups.push_back(M::Popup(S("&Image"), {
                                                    M::Command(33628, S("Fil&l")),
                                                    M::Command(33629, S("Fi&t")),
                                                    M::Command(33630, S("&Stretch")),
                                                    M::Separator(),
                                                    M::Command(33633, S("Set &Mask")),
                                                }));
    return menu;
}

std::vector<AccelDef> DesignModeKeys()
{
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const auto N = Qt::NoModifier;
    return {
        {Qt::Key_N, C, 33605},          {Qt::Key_O, C, 33606},          {Qt::Key_S, C, 33607},
        {Qt::Key_Z, C, 57643},          {Qt::Key_Backspace, A, 57643},  {Qt::Key_Y, C, 57644},
        {Qt::Key_Z, C | S, 57644},      {Qt::Key_X, C, 57635},          {Qt::Key_Delete, S, 57635},
        {Qt::Key_C, C, 57634},          {Qt::Key_Insert, C, 57634},     {Qt::Key_V, C, 57637},
        {Qt::Key_Insert, S, 57637},     {Qt::Key_E, C, 34720},          {Qt::Key_E, S | A, 34721},
        {Qt::Key_E, S | C, 34722},      {Qt::Key_PageUp, S | C, 33617}, {Qt::Key_PageDown, S | C, 33616},
        {Qt::Key_Home, S | C, 33615},   {Qt::Key_End, S | C, 33614},    {Qt::Key_L, S | C, 33664},
        {Qt::Key_R, S | C, 33665},      {Qt::Key_T, S | C, 33666},      {Qt::Key_B, S | C, 33667},
        {Qt::Key_Y, S | C, 33668},      {Qt::Key_X, S | C, 33669},      {Qt::Key_W, S | C, 33670},
        {Qt::Key_H, S | C, 33671},      {Qt::Key_S, S | C, 33672},      {Qt::Key_A, S | C, 33673},
        {Qt::Key_F4, N, ID_MODE_DETAILS}, {Qt::Key_F5, N, ID_MODE_IMAGES}, {Qt::Key_F5, S, ID_MODE_MATCH},
        {Qt::Key_F6, N, ID_MODE_POSES}, {Qt::Key_F7, N, ID_MODE_FORMS}, {Qt::Key_F8, N, ID_MODE_DESIGNER},
    };
}

} // namespace

void RegisterDesignerModeResources()
{
    RegisterMenuResource(CDesignFrame::IDR_DESIGN_MENU, DesignModeMenu());
    RegisterAcceleratorResource(CDesignFrame::IDR_DESIGN_MENU, DesignModeKeys());
}

CDesignFrame::CDesignFrame(CTheDocument *document, int kind, QWidget *parent)
    : CChildFrame(parent), CDesignUser(nullptr), m_document(document), m_kind(kind)
{
    RegisterDesignerModeResources();
    RegisterCommands();
    Build();
    // The frame hears the application's exit query through its design sink.
    AppEventSource().Attach(this);
}

CDesignFrame::~CDesignFrame()
{
    AppEventSource().Detach(this);
    if (m_template)
        ReportExceptions([this] { m_template->Close(); });
    InstallDesign(nullptr);
    SaveState();
    // The view goes with the nested window, before the frame's own members.
    delete m_inner;
    m_inner = nullptr;
    m_view = nullptr;
}

void CDesignFrame::Build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_inner = new QMainWindow(this);
    m_inner->setWindowFlags(Qt::Widget);
    m_inner->setObjectName(QStringLiteral("DesignFrame"));
    layout->addWidget(m_inner);

    struct Button {
        int id;
        const char *text;
    };
    const std::vector<Button> bars[5] = {
        {{33605, "New"}, {33606, "Open"}, {33607, "Save"}},
        {{33625, "Add Block Area"},
         {33634, "Add Spacer"},
         {0, nullptr},
         {33627, "Add Unfeatured"},
         {0, nullptr},
         {33626, "Add Main Block"},
         {33612, "Add Hole"},
         {0, nullptr},
         {33609, "Add Graphic"},
         {33653, "Add Fill"},
         {33610, "Add Text"},
         {33652, "Add Curved Text"},
         {33611, "Add Barcode"},
         {0, nullptr},
         {33613, "Add Labeled Image"}},
        {{33643, "Show Rulers"},    {33644, "Show Cut Marks"},  {33641, "Show Grid"},
         {33642, "Snap to Grid"},   {0, nullptr},               {33617, "Move Up"},
         {33616, "Move Down"},      {33615, "Move to Top"},     {33614, "Move to Bottom"},
         {0, nullptr},              {33664, "Align Left"},      {33668, "Align Vertically"},
         {33665, "Align Right"},    {0, nullptr},               {33666, "Align Top"},
         {33669, "Align Horizontally"}, {33667, "Align Bottom"}, {0, nullptr},
         {33670, "Same Width"},     {33671, "Same Height"},     {33672, "Same Size"},
         {33673, "Same Angle"}},
        {{33633, "Set Mask"}, {0, nullptr}, {33628, "Set Image Fill"}, {33629, "Set Image Fit"}, {33630, "Set Image Stretch"}},
        {{33637, "Different versions"}, {0, nullptr}, {33638, "Rotated version"}, {33639, "Non-rotated version"}},
    };
    const char *captions[5] = {"Main", "Components", "Tools", "Layout", "Rotation"};
    for (int i = 0; i < 5; ++i) {
        auto *bar = new QToolBar(QString::fromLatin1(captions[i]), m_inner);
        bar->setObjectName(QString::number(kToolBarIds[i]));
        bar->setIconSize(QSize(16, 15));
        for (const Button &button : bars[i]) {
            if (button.id == 0)
                bar->addSeparator();
            else
                AddToolBarCommand(bar, button.id, QString::fromLatin1(button.text), DesignToolIcon(button.id));
        }
        m_inner->addToolBar(Qt::TopToolBarArea, bar);
        m_bars[i] = bar;
    }

    // The tools bar, the sixth band: bound to the template with the other design users.
    auto *toolsBand = new QToolBar(QStringLiteral("Tools"), m_inner);
    toolsBand->setObjectName(QString::number(CDesignToolsDlg::IDD));
    auto *tools = new CDesignToolsDlg(toolsBand);
    toolsBand->addWidget(tools);
    m_inner->addToolBar(Qt::TopToolBarArea, toolsBand);
    AddDesignUser(tools);
    connect(tools, &QObject::destroyed, this, [this, tools] { RemoveDesignUser(tools); });

    m_view = new CDesignImageView(m_inner);
    m_inner->setCentralWidget(m_view);
    // A window narrower than the tools bar's row folds the bar onto two rows of its own.
    WrapBarRows(*m_inner, [band = QPointer<QToolBar>(toolsBand), tools = QPointer<CDesignToolsDlg>(tools)](int width) {
        if (band && tools)
            tools->FitWidth(width - (band->sizeHint().width() - tools->sizeHint().width()));
    });
    // A stored layout that does not fit these bars is ignored; the default stays.
    ReportExceptions([this] { SafeLoadBarState(*m_inner, kDesignFrameBars); });
}

void CDesignFrame::SaveState()
{
    if (m_stateSaved || !m_inner)
        return;
    m_stateSaved = true;
    ReportExceptions([this] { SaveBarState(*m_inner, kDesignFrameBars); });
}

bool CDesignFrame::eventFilter(QObject *watched, QEvent *event)
{
    return CChildFrame::eventFilter(watched, event);
}

void CDesignFrame::RegisterCommands()
{
    OnCommand(ID_DESIGN_NEW, [this] { OnNew(); },
              [this](CmdUI &ui) { ui.enabled = m_kind != -1 || DesignerDialogs().CanChooseTemplateKind(); });
    OnCommand(ID_DESIGN_OPEN, [this] { OnOpen(); });
    auto openTemplate = [this](CmdUI &ui) { ui.enabled = m_template && m_template->IsOpen(); };
    OnCommand(ID_DESIGN_SAVE, [this] { OnSave(); }, openTemplate);
    OnCommand(ID_DESIGN_SAVE_AS, [this] { OnSaveAs(); }, openTemplate);

    auto makeEnabled = [this](CmdUI &ui) {
        ui.enabled = m_template && m_template->SupportsOrientationVersions() && !m_template->HasOrientationVersions();
    };
    auto hasVersions = [this](CmdUI &ui) {
        ui.enabled = m_template && m_template->SupportsOrientationVersions() && m_template->HasOrientationVersions();
    };
    auto makeVersions = [this] { ReportExceptions([this] { m_template->MakeOrientationVersions(); }); };
    auto discardVersions = [this] {
        ReportExceptions([this] {
            if (m_template->IsVersion1Open())
                m_template->DiscardVersionsKeepFirst();
            else
                m_template->DiscardVersionsKeepSecond();
        });
    };
    auto open1 = [this] { ReportExceptions([this] { m_template->OpenVersion1(); }); };
    auto open2 = [this] { ReportExceptions([this] { m_template->OpenVersion2(); }); };
    auto check1 = [this, hasVersions](CmdUI &ui) {
        hasVersions(ui);
        ui.checked = ui.enabled && m_template->IsVersion1Open();
    };
    auto check2 = [this, hasVersions](CmdUI &ui) {
        hasVersions(ui);
        ui.checked = ui.enabled && m_template->IsVersion2Open();
    };
    for (int id : {ID_VERSIONS_MAKE, ID_SOURCE_MAKE})
        OnCommand(id, makeVersions, makeEnabled);
    for (int id : {ID_VERSIONS_DISCARD, ID_SOURCE_DISCARD})
        OnCommand(id, discardVersions, hasVersions);
    for (int id : {ID_VERSION_1, ID_SOURCE_1})
        OnCommand(id, open1, check1);
    for (int id : {ID_VERSION_2, ID_SOURCE_2})
        OnCommand(id, open2, check2);
    OnCommand(ID_DESIGN_PROPERTIES,
              [this] { ReportExceptions([this] { DesignerDialogs().EditTemplateProperties(*m_template, this); }); },
              [this](CmdUI &ui) { ui.enabled = m_template != nullptr; });
    OnCommand(ID_DESIGNER_OPTIONS, [this] {
        ReportExceptions([this] {
            if (DesignerDialogs().EditDesignerOptions(this) && m_view)
                m_view->ApplyDesignerSettings();
        });
    });
}

bool CDesignFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (m_view && m_view->RouteCommand(id, execute, ui))
        return true;
    return HandleOwnCommand(id, execute, ui);
}

void CDesignFrame::AddDesignUser(CDesignUser *user)
{
    if (!user || std::find(m_users.begin(), m_users.end(), user) != m_users.end())
        return;
    m_users.push_back(user);
    user->SetDesign(GetDesign());
}

void CDesignFrame::RemoveDesignUser(CDesignUser *user)
{
    m_users.erase(std::remove(m_users.begin(), m_users.end(), user), m_users.end());
}

void CDesignFrame::InstallDesign(std::shared_ptr<CDesignTemplate> design)
{
    std::shared_ptr<CDesignTemplate> old = std::move(m_template);
    m_template = std::move(design);
    SetDesign(m_template.get());
    for (CDesignUser *user : m_users)
        user->SetDesign(m_template.get());
    if (m_view) {
        m_view->SetDesign(m_template.get());
        // Unbinding reloads nothing: the canvas lets go of the old composite here.
        if (!m_template)
            m_view->SafeRefreshFromDesign();
    }
    old.reset();
}

bool CDesignFrame::QuerySaveTemplate()
{
    if (!m_template || !m_template->IsModified())
        return true;
    const int answer = ShowMessageBox(QStringLiteral("Template design has not been saved. Save?"), ApplicationCaption(),
                                      MB_YESNOCANCEL | MB_ICONEXCLAMATION, this);
    if (answer == IDNO)
        return true;
    if (answer != IDYES)
        return false;
    bool saved = false;
    ReportExceptions([&] { saved = m_template->Save(this); });
    if (!saved)
        m_template->SetModifiedFlag(true);
    return saved;
}

void CDesignFrame::SetMainWindowTitle(const QString &path)
{
    ShowJobInTitle(path);
}

void CDesignFrame::OnNew()
{
    if (!QuerySaveTemplate())
        return;
    int kind = m_kind;
    if (kind == -1) {
        kind = DesignerDialogs().ChooseTemplateKind(this);
        if (kind < 0)
            return;
    }
    std::shared_ptr<CDesignTemplate> design;
    ReportExceptions([&] { design = NewDesignOfKind(kind); });
    if (!design)
        return;
    InstallDesign(design);
    SetMainWindowTitle(QString());
}

void CDesignFrame::OnOpen()
{
    if (!QuerySaveTemplate())
        return;
    std::shared_ptr<CDesignTemplate> design;
    ReportingTemplateOpen([&] {
        design = m_kind == -1 ? OpenDesignWithDialog(this, true) : OpenDesignOfKind(m_kind, this, true);
    });
    if (!design)
        return;
    InstallDesign(design);
    SetMainWindowTitle(m_template->GetPathName());
}

void CDesignFrame::OnSave()
{
    if (!m_template || !m_template->IsOpen())
        return;
    ReportExceptions([this] { m_template->Save(this); });
    SetMainWindowTitle(m_template->GetPathName());
}

void CDesignFrame::OnSaveAs()
{
    if (!m_template || !m_template->IsOpen())
        return;
    ReportExceptions([this] { m_template->SaveAs(this); });
    SetMainWindowTitle(m_template->GetPathName());
}

void CDesignFrame::OnActivateMode()
{
    SetMainWindowTitle(m_template ? m_template->GetPathName() : QString());
    UpdateBars();
    if (m_view)
        m_view->setFocus();
}

void CDesignFrame::UpdateBars()
{
    for (QToolBar *bar : m_bars)
        if (bar)
            UpdateToolBarCommands(bar);
}

int32_t CDesignFrame::OnEvent(EventSource *source, Event *event)
{
    if (auto *exiting = EventAs<ExitingEvent>(event)) {
        if (!QuerySaveTemplate())
            exiting->veto = true;
    } else if (IsEventOf<IdleTimeEvent>(event)) {
        if (IsActiveMode())
            UpdateBars();
    }
    return CDesignUser::OnEvent(source, event);
}
