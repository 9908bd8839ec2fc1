/*
 * Supplies the designer mode's frame: its menu and key tables, its tool bars and canvas in a
 * nested main window, its command handlers, and the handling of the template being edited. A
 * command is offered to the canvas view first and then to the frame's own handlers. The frame
 * holds the template through a shared pointer, and InstallDesign swaps it, handing the plain
 * pointer to the view and the registered design users before the old template is let go. New, Open
 * and the application's exit query first ask about unsaved changes through QuerySaveTemplate.
 */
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
#include "shell/CommandIds.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

// The order, align and resize items, shared by the designer's menu and the page tweak's.
std::vector<MenuItemDef> DesignOrderMenuItems()
{
    using M = MenuItemDef;
    // The text after the tab merely names the key. The key itself is bound in DesignModeKeys, so
    // the two have to be changed together.
    return {
        M::Command(CDesignImageView::ID_ORDER_UP, QStringLiteral("&Up\tShift+Ctrl+PgUp")),
        M::Command(CDesignImageView::ID_ORDER_DOWN, QStringLiteral("&Down\tShift+Ctrl+PgDn")),
        M::Command(CDesignImageView::ID_ORDER_TOP, QStringLiteral("To &Top\tShift+Ctrl+Home")),
        M::Command(CDesignImageView::ID_ORDER_BOTTOM, QStringLiteral("To &Bottom\tShift+Ctrl+End")),
    };
}

std::vector<MenuItemDef> DesignAlignMenuItems()
{
    using M = MenuItemDef;
    return {
        M::Command(CDesignImageView::ID_ALIGN_LEFT, QStringLiteral("&Left\tShift+Ctrl+L")),
        M::Command(CDesignImageView::ID_ALIGN_RIGHT, QStringLiteral("&Right\tShift+Ctrl+R")),
        M::Command(CDesignImageView::ID_ALIGN_TOP, QStringLiteral("&Top\tShift+Ctrl+T")),
        M::Command(CDesignImageView::ID_ALIGN_BOTTOM, QStringLiteral("&Bottom\tShift+Ctrl+B")),
        M::Command(CDesignImageView::ID_ALIGN_VCENTRE, QStringLiteral("Centered &vertically\tShift+Ctrl+Y")),
        M::Command(CDesignImageView::ID_ALIGN_HCENTRE, QStringLiteral("Centered &horizontally\tShift+Ctrl+X")),
    };
}

std::vector<MenuItemDef> DesignResizeMenuItems()
{
    using M = MenuItemDef;
    return {
        M::Command(CDesignImageView::ID_SAME_WIDTH, QStringLiteral("Same &width\tShift+Ctrl+W")),
        M::Command(CDesignImageView::ID_SAME_HEIGHT, QStringLiteral("Same &height\tShift+Ctrl+H")),
        M::Command(CDesignImageView::ID_SAME_SIZE, QStringLiteral("Same &size\tShift+Ctrl+S")),
        M::Command(CDesignImageView::ID_SAME_ANGLE, QStringLiteral("Same &angle\tShift+Ctrl+A")),
    };
}

namespace {

// Build loads and SaveState stores the bar layout under this prefix; changing it cuts the frame
// off from layouts stored earlier.
const QString kDesignFrameBars = QStringLiteral("Design Frame\\Bars\\");

// An id qualified with CDesignFrame has its handler in RegisterCommands. The CDesignImageView ones
// have none there; RouteCommand offers them to the view.
MenuDef DesignModeMenu()
{
    using M = MenuItemDef;
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    MenuDef menu;
    menu.popups.push_back(M::Popup(S("&File"), {
                                                   M::Command(CDesignFrame::ID_DESIGN_NEW, S("&New\tCtrl+N")),
                                                   M::Command(CDesignFrame::ID_DESIGN_OPEN, S("&Open\tCtrl+O")),
                                                   M::Command(CDesignFrame::ID_DESIGN_SAVE, S("&Save\tCtrl+S")),
                                                   M::Command(CDesignFrame::ID_DESIGN_SAVE_AS, S("Save &As ...")),
                                                   M::Separator(),
                                                   M::Command(CDesignFrame::ID_VERSIONS_MAKE, S("Use &different versions for rotated/non-rotated pages")),
                                                   M::Command(CDesignFrame::ID_VERSIONS_DISCARD, S("Use &same version regardless of rotation")),
                                                   M::Command(CDesignFrame::ID_VERSION_1, S("&Rotated page version")),
                                                   M::Command(CDesignFrame::ID_VERSION_2, S("&Non-rotated page version")),
                                                   M::Separator(),
                                                   M::Command(CDesignFrame::ID_DESIGNER_OPTIONS, S("Designer Opt&ions ...")),
                                                   M::Separator(),
                                                   M::Command(ID_APP_EXIT, S("E&xit")),
                                               }));
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(ID_EDIT_UNDO, S("&Undo\tCtrl+Z")),
                                                   M::Command(ID_EDIT_REDO, S("&Redo\tCtrl+Y")),
                                                   M::Separator(),
                                                   M::Command(ID_EDIT_CUT, S("Cu&t\tCtrl+X")),
                                                   M::Command(ID_EDIT_COPY, S("&Copy\tCtrl+C")),
                                                   M::Command(ID_EDIT_PASTE, S("&Paste\tCtrl+V")),
                                                   M::Command(ID_EDIT_CLEAR, S("&Delete\tDel")),
                                                   M::Separator(),
                                                   M::Popup(S("Object &effects"), {
                                                                                      M::Command(CDesignImageView::ID_EFFECTS_SET, S("&Set ...\tCtrl+E")),
                                                                                      M::Command(CDesignImageView::ID_EFFECTS_COPY, S("&Copy\tShift+Alt+E")),
                                                                                      M::Command(CDesignImageView::ID_EFFECTS_PASTE, S("&Paste\tShift+Ctrl+E")),
                                                                                  }),
                                                   M::Command(CDesignImageView::ID_OBJECT_ATTRIBUTES, S("Object &attributes ...")),
                                                   M::Command(CDesignImageView::ID_OBJECT_USAGE, S("Conditional/special usa&ge ...")),
                                                   M::Separator(),
                                                   M::Command(CDesignImageView::ID_CUT_MARKS, S("Cut &marks ...")),
                                                   M::Command(CDesignImageView::ID_EXTRA_SIZES, S("Extra si&zes ...")),
                                               }));
    menu.popups.push_back(M::Popup(S("&View"), {
                                                   M::Command(CDesignImageView::ID_SHOW_RULERS, S("Show &Rulers")),
                                                   M::Command(CDesignImageView::ID_SHOW_CUT_MARKS, S("Show &Cut Marks")),
                                                   M::Command(CDesignImageView::ID_SHOW_GRID, S("Show &Grid")),
                                                   M::Command(CDesignImageView::ID_SNAP_TO_GRID, S("&Snap to Grid")),
                                               }));
    menu.popups.push_back(M::Popup(S("&Insert object"), {
                                                            M::Command(CDesignImageView::ID_ADD_GRAPHIC, S("&Graphic")),
                                                            M::Command(CDesignImageView::ID_ADD_TEXT, S("&Text")),
                                                            M::Command(CDesignImageView::ID_ADD_CURVED_TEXT, S("&Curved text")),
                                                            M::Command(CDesignImageView::ID_ADD_BARCODE, S("&Barcode")),
                                                            M::Command(CDesignImageView::ID_ADD_FILL, S("&Fill")),
                                                            M::Separator(),
                                                            M::Command(CDesignImageView::ID_ADD_HOLE, S("Main &image")),
                                                            M::Command(CDesignImageView::ID_ADD_LABELED, S("&Labeled image")),
                                                            M::Separator(),
                                                            M::Command(CDesignImageView::ID_ADD_BLOCKS_AREA, S("Subject blocks &area")),
                                                            M::Command(CDesignImageView::ID_ADD_MAIN_BLOCK, S("&Main subject block")),
                                                            M::Command(CDesignImageView::ID_ADD_UNFEATURED, S("&Unfeatured subjects list")),
                                                            M::Command(CDesignImageView::ID_ADD_SPACER, S("Subject blocks &spacer")),
                                                        }));
    menu.popups.push_back(M::Popup(S("&Layout"), {
                                                     M::Popup(S("&Order"), DesignOrderMenuItems()),
                                                     M::Popup(S("&Align"), DesignAlignMenuItems()),
                                                     M::Popup(S("&Resize"), DesignResizeMenuItems()),
                                                 }));
    menu.popups.push_back(M::Popup(S("&Image"), {
                                                    M::Command(CDesignImageView::ID_IMAGE_FILL, S("Fil&l")),
                                                    M::Command(CDesignImageView::ID_IMAGE_FIT, S("Fi&t")),
                                                    M::Command(CDesignImageView::ID_IMAGE_STRETCH, S("&Stretch")),
                                                    M::Separator(),
                                                    M::Command(CDesignImageView::ID_SET_MASK, S("Set &Mask")),
                                                }));
    return menu;
}

// Ties a key with its modifiers to a command id. A command may have several rows, as undo answers
// to Ctrl+Z and Alt+Backspace, and a key may serve several commands: E is bound with Ctrl,
// Shift+Alt and Shift+Ctrl to three different ones.
std::vector<AccelDef> DesignModeKeys()
{
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const auto N = Qt::NoModifier;
    return {
        {Qt::Key_N, C, CDesignFrame::ID_DESIGN_NEW},          {Qt::Key_O, C, CDesignFrame::ID_DESIGN_OPEN},          {Qt::Key_S, C, CDesignFrame::ID_DESIGN_SAVE},
        {Qt::Key_Z, C, ID_EDIT_UNDO},          {Qt::Key_Backspace, A, ID_EDIT_UNDO},  {Qt::Key_Y, C, ID_EDIT_REDO},
        {Qt::Key_Z, C | S, ID_EDIT_REDO},      {Qt::Key_X, C, ID_EDIT_CUT},          {Qt::Key_Delete, S, ID_EDIT_CUT},
        {Qt::Key_C, C, ID_EDIT_COPY},          {Qt::Key_Insert, C, ID_EDIT_COPY},     {Qt::Key_V, C, ID_EDIT_PASTE},
        {Qt::Key_Insert, S, ID_EDIT_PASTE},     {Qt::Key_E, C, CDesignImageView::ID_EFFECTS_SET},          {Qt::Key_E, S | A, CDesignImageView::ID_EFFECTS_COPY},
        {Qt::Key_E, S | C, CDesignImageView::ID_EFFECTS_PASTE},      {Qt::Key_PageUp, S | C, CDesignImageView::ID_ORDER_UP}, {Qt::Key_PageDown, S | C, CDesignImageView::ID_ORDER_DOWN},
        {Qt::Key_Home, S | C, CDesignImageView::ID_ORDER_TOP},   {Qt::Key_End, S | C, CDesignImageView::ID_ORDER_BOTTOM},    {Qt::Key_L, S | C, CDesignImageView::ID_ALIGN_LEFT},
        {Qt::Key_R, S | C, CDesignImageView::ID_ALIGN_RIGHT},      {Qt::Key_T, S | C, CDesignImageView::ID_ALIGN_TOP},      {Qt::Key_B, S | C, CDesignImageView::ID_ALIGN_BOTTOM},
        {Qt::Key_Y, S | C, CDesignImageView::ID_ALIGN_VCENTRE},      {Qt::Key_X, S | C, CDesignImageView::ID_ALIGN_HCENTRE},      {Qt::Key_W, S | C, CDesignImageView::ID_SAME_WIDTH},
        {Qt::Key_H, S | C, CDesignImageView::ID_SAME_HEIGHT},      {Qt::Key_S, S | C, CDesignImageView::ID_SAME_SIZE},      {Qt::Key_A, S | C, CDesignImageView::ID_SAME_ANGLE},
        {Qt::Key_F4, N, ID_MODE_DETAILS}, {Qt::Key_F5, N, ID_MODE_IMAGES}, {Qt::Key_F5, S, ID_MODE_MATCH},
        {Qt::Key_F6, N, ID_MODE_POSES}, {Qt::Key_F7, N, ID_MODE_FORMS}, {Qt::Key_F8, N, ID_MODE_DESIGNER},
    };
}

} // namespace

// Menu and keys go under the one id IDR_DESIGN_MENU. The CDesignFrame constructor calls this, so
// it runs again for each frame and passes the same tables.
void RegisterDesignerModeResources()
{
    RegisterMenuResource(IDR_DESIGN_MENU, DesignModeMenu());
    RegisterAcceleratorResource(IDR_DESIGN_MENU, DesignModeKeys());
}

// A kind of -1 leaves the template kind open: New then asks for it and Open takes the general
// dialog. Other values fix the kind for this frame.
CDesignFrame::CDesignFrame(CTheDocument *document, std::shared_ptr<IDesignerDialogs> dialogs, int kind,
                           QWidget *parent)
    : CChildFrame(parent), CDesignUser(nullptr), m_document(document), m_dialogs(std::move(dialogs)), m_kind(kind)
{
    // Checked before anything is registered or attached, because the destructor does not run for a
    // frame whose constructor throws, and Build dereferences m_dialogs for the view.
    if (!m_dialogs)
        throw std::invalid_argument("the designer's frame needs its dialogs");
    RegisterDesignerModeResources();
    RegisterCommands();
    // Comes before the frame is attached to the event source, so no exit or idle event reaches a
    // frame without its bars and view.
    Build();
    // The frame hears the application's exit query through its design sink.
    AppEventSource().Attach(this);
}

// The order matters. Detaching first keeps events away from a frame being taken down; the template
// is closed and unbound while its users still exist; and the bar layout is saved while the nested
// window can still be read.
CDesignFrame::~CDesignFrame()
{
    AppEventSource().Detach(this);
    if (m_template)
        ReportExceptions([this] { m_template->Close(); });
    InstallDesign(nullptr);
    SaveState();
    // The view goes with the nested window, before the frame's own members.
    delete m_inner;
    // Deleting the window also destroyed the tools bar, whose destroyed signal ran
    // RemoveDesignUser on m_users. Left to the base class, the deletion would come after m_users
    // is gone.
    m_inner = nullptr;
    m_view = nullptr;
}

// Fills the frame with the nested window: five command bars from the tables, the tools bar, the
// canvas in the centre, and then the stored bar layout, once the bars it applies to exist.
void CDesignFrame::Build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_inner = new QMainWindow(this);
    // A main window is a top-level window by default even with a parent; this flag makes it an
    // ordinary child that fits in the layout.
    m_inner->setWindowFlags(Qt::Widget);
    m_inner->setObjectName(QStringLiteral("DesignFrame"));
    layout->addWidget(m_inner);

    // An id of 0 marks a separator. Its text is null, so the loop below sorts separators out
    // before it converts a text.
    struct Button {
        int id;
        const char *text;
    };
    // The index into this array is shared with captions, kToolBarIds and m_bars, so a bar has to
    // keep the same place in all four.
    const std::vector<Button> bars[5] = {
        {{CDesignFrame::ID_DESIGN_NEW, "New"}, {CDesignFrame::ID_DESIGN_OPEN, "Open"}, {CDesignFrame::ID_DESIGN_SAVE, "Save"}},
        {{CDesignImageView::ID_ADD_BLOCKS_AREA, "Add Block Area"},
         {CDesignImageView::ID_ADD_SPACER, "Add Spacer"},
         {0, nullptr},
         {CDesignImageView::ID_ADD_UNFEATURED, "Add Unfeatured"},
         {0, nullptr},
         {CDesignImageView::ID_ADD_MAIN_BLOCK, "Add Main Block"},
         {CDesignImageView::ID_ADD_HOLE, "Add Hole"},
         {0, nullptr},
         {CDesignImageView::ID_ADD_GRAPHIC, "Add Graphic"},
         {CDesignImageView::ID_ADD_FILL, "Add Fill"},
         {CDesignImageView::ID_ADD_TEXT, "Add Text"},
         {CDesignImageView::ID_ADD_CURVED_TEXT, "Add Curved Text"},
         {CDesignImageView::ID_ADD_BARCODE, "Add Barcode"},
         {0, nullptr},
         {CDesignImageView::ID_ADD_LABELED, "Add Labeled Image"}},
        {{CDesignImageView::ID_SHOW_RULERS, "Show Rulers"},    {CDesignImageView::ID_SHOW_CUT_MARKS, "Show Cut Marks"},  {CDesignImageView::ID_SHOW_GRID, "Show Grid"},
         {CDesignImageView::ID_SNAP_TO_GRID, "Snap to Grid"},   {0, nullptr},               {CDesignImageView::ID_ORDER_UP, "Move Up"},
         {CDesignImageView::ID_ORDER_DOWN, "Move Down"},      {CDesignImageView::ID_ORDER_TOP, "Move to Top"},     {CDesignImageView::ID_ORDER_BOTTOM, "Move to Bottom"},
         {0, nullptr},              {CDesignImageView::ID_ALIGN_LEFT, "Align Left"},      {CDesignImageView::ID_ALIGN_VCENTRE, "Align Vertically"},
         {CDesignImageView::ID_ALIGN_RIGHT, "Align Right"},    {0, nullptr},               {CDesignImageView::ID_ALIGN_TOP, "Align Top"},
         {CDesignImageView::ID_ALIGN_HCENTRE, "Align Horizontally"}, {CDesignImageView::ID_ALIGN_BOTTOM, "Align Bottom"}, {0, nullptr},
         {CDesignImageView::ID_SAME_WIDTH, "Same Width"},     {CDesignImageView::ID_SAME_HEIGHT, "Same Height"},     {CDesignImageView::ID_SAME_SIZE, "Same Size"},
         {CDesignImageView::ID_SAME_ANGLE, "Same Angle"}},
        {{CDesignImageView::ID_SET_MASK, "Set Mask"}, {0, nullptr}, {CDesignImageView::ID_IMAGE_FILL, "Set Image Fill"}, {CDesignImageView::ID_IMAGE_FIT, "Set Image Fit"}, {CDesignImageView::ID_IMAGE_STRETCH, "Set Image Stretch"}},
        {{CDesignFrame::ID_VERSIONS_MAKE, "Different versions"}, {0, nullptr}, {CDesignFrame::ID_VERSION_1, "Rotated version"}, {CDesignFrame::ID_VERSION_2, "Non-rotated version"}},
    };
    const char *captions[5] = {"Main", "Components", "Tools", "Layout", "Rotation"};
    for (int i = 0; i < 5; ++i) {
        auto *bar = new QToolBar(QString::fromLatin1(captions[i]), m_inner);
        // Qt recognises a bar in a saved main window state by its object name, so the name comes
        // from a fixed id and not from the caption.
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
    // This band is not put into m_bars, so UpdateBars passes it by; its content is bound to the
    // template through SetDesign instead.
    toolsBand->setObjectName(QString::number(CDesignToolsDlg::IDD));
    auto *tools = new CDesignToolsDlg(toolsBand);
    toolsBand->addWidget(tools);
    m_inner->addToolBar(Qt::TopToolBarArea, toolsBand);
    AddDesignUser(tools);
    // m_users holds plain pointers, so a deleted tools bar has to be taken out or InstallDesign
    // would call into it. The object is already being destroyed when this runs, and
    // RemoveDesignUser merely compares the pointer.
    connect(tools, &QObject::destroyed, this, [this, tools] { RemoveDesignUser(tools); });

    // The view is not among m_users: InstallDesign binds it separately, after the others.
    m_view = new CDesignImageView(*m_dialogs, m_inner);
    m_inner->setCentralWidget(m_view);
    // A window narrower than the tools bar's row folds the bar onto two rows of its own.
    WrapBarRows(*m_inner, [band = QPointer<QToolBar>(toolsBand), tools = QPointer<CDesignToolsDlg>(tools)](int width) {
        // The difference of the two size hints is what the band needs around the tools. With hints
        // of 520 and 500 and a width of 600, the tools are given 580. The QPointers turn null once
        // the widgets are deleted, and a late call then does nothing.
        if (band && tools)
            tools->FitWidth(width - (band->sizeHint().width() - tools->sizeHint().width()));
    });
    // A stored layout that does not fit these bars is ignored; the default stays.
    ReportExceptions([this] { SafeLoadBarState(*m_inner, kDesignFrameBars); });
}

void CDesignFrame::SaveState()
{
    // Saves at most once per frame. The flag is set before the attempt, so a failed save is not
    // repeated by a later call.
    if (m_stateSaved || !m_inner)
        return;
    m_stateSaved = true;
    ReportExceptions([this] { SaveBarState(*m_inner, kDesignFrameBars); });
}

bool CDesignFrame::eventFilter(QObject *watched, QEvent *event)
{
    return CChildFrame::eventFilter(watched, event);
}

// Pairs a command with its action and, where needed, an update function for its enabled and
// checked state. The lambdas capture the frame and look at m_template when they run, so they
// follow a template swapped by InstallDesign without being registered again.
void CDesignFrame::RegisterCommands()
{
    // With a fixed kind New is available at once; otherwise the dialogs must be able to offer a
    // choice, which is not asked when the first test settles it.
    OnCommand(ID_DESIGN_NEW, [this] { OnNew(); },
              [this](CmdUI &ui) { ui.enabled = m_kind != -1 || m_dialogs->CanChooseTemplateKind(); });
    OnCommand(ID_DESIGN_OPEN, [this] { OnOpen(); });
    auto openTemplate = [this](CmdUI &ui) { ui.enabled = m_template && m_template->IsOpen(); };
    OnCommand(ID_DESIGN_SAVE, [this] { OnSave(); }, openTemplate);
    OnCommand(ID_DESIGN_SAVE_AS, [this] { OnSaveAs(); }, openTemplate);

    // For a template that supports versions, this test and the next are opposites: without
    // versions Make is enabled, with versions Discard and the two commands that open a version
    // are.
    auto makeEnabled = [this](CmdUI &ui) {
        ui.enabled = m_template && m_template->SupportsOrientationVersions() && !m_template->HasOrientationVersions();
    };
    auto hasVersions = [this](CmdUI &ui) {
        ui.enabled = m_template && m_template->SupportsOrientationVersions() && m_template->HasOrientationVersions();
    };
    auto makeVersions = [this] { ReportExceptions([this] { m_template->MakeOrientationVersions(); }); };
    auto discardVersions = [this] {
        // The version open at the moment is the one that stays: version 1 if it is open, the
        // second otherwise.
        ReportExceptions([this] {
            if (m_template->IsVersion1Open())
                m_template->DiscardVersionsKeepFirst();
            else
                m_template->DiscardVersionsKeepSecond();
        });
    };
    auto open1 = [this] { ReportExceptions([this] { m_template->OpenVersion1(); }); };
    auto open2 = [this] { ReportExceptions([this] { m_template->OpenVersion2(); }); };
    // hasVersions runs first and settles ui.enabled, which then guards the use of m_template: with
    // no template it is false, and the check mark is cleared without a call.
    auto check1 = [this, hasVersions](CmdUI &ui) {
        hasVersions(ui);
        ui.checked = ui.enabled && m_template->IsVersion1Open();
    };
    auto check2 = [this, hasVersions](CmdUI &ui) {
        hasVersions(ui);
        ui.checked = ui.enabled && m_template->IsVersion2Open();
    };
    // Two ids lead to each version action. The ID_SOURCE_ ids share action and state with the
    // menu's ids, so the two sets cannot drift apart.
    for (int id : {ID_VERSIONS_MAKE, ID_SOURCE_MAKE})
        OnCommand(id, makeVersions, makeEnabled);
    for (int id : {ID_VERSIONS_DISCARD, ID_SOURCE_DISCARD})
        OnCommand(id, discardVersions, hasVersions);
    for (int id : {ID_VERSION_1, ID_SOURCE_1})
        OnCommand(id, open1, check1);
    for (int id : {ID_VERSION_2, ID_SOURCE_2})
        OnCommand(id, open2, check2);
    OnCommand(ID_DESIGN_PROPERTIES,
              [this] { ReportExceptions([this] { m_dialogs->EditTemplateProperties(*m_template, this); }); },
              [this](CmdUI &ui) { ui.enabled = m_template != nullptr; });
    OnCommand(ID_DESIGNER_OPTIONS, [this] {
        ReportExceptions([this] {
            if (m_dialogs->EditDesignerOptions(this) && m_view)
                m_view->ApplyDesignerSettings();
        });
    });
}

// The view has the first say, so it wins for an id that both handle. Execution and state updates
// take the same path, since execute and ui are passed on as they came.
bool CDesignFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (m_view && m_view->RouteCommand(id, execute, ui))
        return true;
    return HandleOwnCommand(id, execute, ui);
}

// Registers a user without owning it and binds it at once to the present design, so one that joins
// late need not wait for the next InstallDesign. Null and already registered users are ignored.
void CDesignFrame::AddDesignUser(CDesignUser *user)
{
    if (!user || std::find(m_users.begin(), m_users.end(), user) != m_users.end())
        return;
    m_users.push_back(user);
    user->SetDesign(GetDesign());
}

// The user is not unbound: SetDesign is not called, which lets this serve an object that is being
// destroyed. An unknown pointer changes nothing.
void CDesignFrame::RemoveDesignUser(CDesignUser *user)
{
    m_users.erase(std::remove(m_users.begin(), m_users.end(), user), m_users.end());
}

// Swaps the template, or removes it when given null. The old one is held in a local until the
// frame, the users and the view have been given the new pointer, since they are handed plain
// pointers that do not keep it alive.
void CDesignFrame::InstallDesign(std::shared_ptr<CDesignTemplate> design)
{
    std::shared_ptr<CDesignTemplate> old = std::move(m_template);
    m_template = std::move(design);
    SetDesign(m_template.get());
    // SetDesign must not add or remove design users, as that would invalidate this loop over
    // m_users.
    for (CDesignUser *user : m_users)
        user->SetDesign(m_template.get());
    if (m_view) {
        m_view->SetDesign(m_template.get());
        // Unbinding reloads nothing: the canvas lets go of the old composite here.
        if (!m_template)
            m_view->SafeRefreshFromDesign();
    }
    // Drops this function's reference; the old template is destroyed here unless someone else
    // still shares it.
    old.reset();
}

// Answers whether the current template may be left. True for no template, an unmodified one, a No,
// or a Yes with a successful save; false, as after Cancel, means the caller has to stop.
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
    // Stays false if Save throws, so an exception counts as a failed save.
    bool saved = false;
    ReportExceptions([&] { saved = m_template->Save(this); });
    // Marks the template as modified again whatever the failed attempt did to the flag, so the
    // next query asks once more.
    if (!saved)
        m_template->SetModifiedFlag(true);
    return saved;
}

void CDesignFrame::SetMainWindowTitle(const QString &path)
{
    ShowJobInTitle(path);
}

// Each way out before InstallDesign leaves the current template in place: a refused query, a kind
// below 0 from the chooser, or a design that could not be made.
void CDesignFrame::OnNew()
{
    if (!QuerySaveTemplate())
        return;
    int kind = m_kind;
    if (kind == -1) {
        kind = m_dialogs->ChooseTemplateKind(this);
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

// The question about unsaved changes comes before the file is chosen, and the old template is
// replaced once the new one has been opened, so an open that yields no design leaves the current
// template installed.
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

// Repeats the test of the update function, so a call without an open template does nothing. The
// title is set from the template's path after the attempt, whether or not it succeeded.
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

// Refreshes the bars at once, because OnEvent skips the idle updates while the mode is inactive
// and the buttons may be out of date. The focus then goes to the canvas.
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

// Answers two application events and passes the event on to CDesignUser in either case. On exit
// the veto is set but not cleared, so a veto from another listener stands. On idle the bars are
// updated if this mode is the active one.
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
