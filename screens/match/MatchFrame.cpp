/*
 * Builds the window of the Match mode and registers its menu and shortcut keys. An inner main
 * window holds a tool bar, the docked find bar and, in the centre, the match view. Menu, key and
 * tool bar commands are plain ids; RouteCommand offers each to the bar, then to the view, then to
 * the frame itself. Activating the mode switches both parts on and starts a timer that keeps the
 * tool buttons current, and deactivating it undoes this.
 */
#include "screens/match/MatchFrame.h"

#include "common/MyException.h"
#include "document/Document.h"
#include "screens/match/FindAndMatchDlg.h"
#include "screens/match/MatchView.h"
#include "shell/CutAtEdge.h"
#include "shell/MenuResources.h"
#include "shell/CommandIds.h"
#include "shell/ToolPictures.h"

#include <QAction>
#include <QDockWidget>
#include <QScrollArea>
#include <QIcon>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Each value needs its own case in MatchToolIcon, which has no default: a value without one would
// give a blank picture.
enum class MatchGlyph { Open, Save, MoveLeft, MoveRight, SlideLeft, SlideRight, Lock, Remove };

// One entry of the tool bar table. In a separator only the null text is read, so its id and glyph
// are mere fillers.
struct MatchToolButton {
    int id;
    const char *text; // the tooltip
    MatchGlyph glyph;
};

// Tool bar 533; a null text is a separator.
constexpr MatchToolButton kMatchToolBar[] = {
    {CTheDocument::ID_FILE_OPEN, "Open", MatchGlyph::Open},
    {CTheDocument::ID_FILE_SAVE, "Save", MatchGlyph::Save},
    {0, nullptr, MatchGlyph::Open},
    {CMatchView::ID_MOVE_LEFT, "Move Left From Selected", MatchGlyph::MoveLeft},
    {CMatchView::ID_MOVE_RIGHT, "Move Right From Selected", MatchGlyph::MoveRight},
    {CMatchView::ID_SLIDE_LEFT, "Move Left", MatchGlyph::SlideLeft},
    {CMatchView::ID_SLIDE_RIGHT, "Slide Right", MatchGlyph::SlideRight},
    {0, nullptr, MatchGlyph::Open},
    {CMatchView::ID_LOCK_MATCH, "Match Lock", MatchGlyph::Lock},
    {CMatchView::ID_REMOVE_MATCH, "Remove Object", MatchGlyph::Remove},
};

// The buttons' pictures, drawn at the bar's 16 × 15 so they need no image files. A shift's
// arrow points the way the matches go; a bar stands at the selection point they move from.
QIcon MatchToolIcon(MatchGlyph glyph)
{
    QPixmap pixmap = tool_pictures::Blank();
    QPainter p(&pixmap);
    const QColor &ink = tool_pictures::kInk, &arrow = tool_pictures::kBlue;
    // Draws a head with its tip on row 7 and its base 4 pixels behind, from row 3 to 11. The
    // direction is 1 for right and -1 for left: tip 14 with 1 puts the base at x = 10, tip 1 with
    // -1 puts it at x = 5. It changes the painter's pen and brush, so later outlines must set
    // their own.
    auto arrowHead = [&](int tipX, int dir) {
        const QPoint head[3] = {QPoint(tipX, 7), QPoint(tipX - 4 * dir, 3), QPoint(tipX - 4 * dir, 11)};
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        p.drawPolygon(head, 3);
    };
    switch (glyph) {
    case MatchGlyph::Open:
        p.fillRect(QRect(1, 3, 6, 2), QColor(200, 160, 40));
        p.fillRect(QRect(1, 5, 13, 8), QColor(240, 200, 80));
        p.setPen(ink);
        p.setBrush(Qt::NoBrush);
        // An outline drawn with a one pixel pen is a pixel wider and taller than its rectangle, so
        // 12 by 7 just frames the 13 by 8 fill.
        p.drawRect(QRect(1, 5, 12, 7));
        break;
    case MatchGlyph::Save:
        p.fillRect(QRect(1, 1, 14, 13), QColor(40, 60, 140));
        p.fillRect(QRect(4, 1, 8, 5), Qt::white);
        p.fillRect(QRect(4, 9, 8, 5), QColor(200, 200, 200));
        break;
    case MatchGlyph::MoveLeft:
    case MatchGlyph::MoveRight: {
        const int dir = glyph == MatchGlyph::MoveRight ? 1 : -1;
        // The bar stands at the tail of the arrow: for right it takes columns 1 and 2 with the tip
        // at 14, for left columns 13 and 14 with the tip at 1.
        const int barX = dir > 0 ? 1 : 13;
        p.fillRect(QRect(barX, 1, 2, 13), ink);
        p.fillRect(dir > 0 ? QRect(4, 6, 7, 3) : QRect(5, 6, 7, 3), arrow);
        arrowHead(dir > 0 ? 14 : 1, dir);
        break;
    }
    case MatchGlyph::SlideLeft:
    case MatchGlyph::SlideRight: {
        const int dir = glyph == MatchGlyph::SlideRight ? 1 : -1;
        // Two heads and no bar, because a slide does not start from a selected point. For right
        // they cover columns 5 to 9 and 11 to 15, for left 6 to 10 and 0 to 4.
        arrowHead(dir > 0 ? 9 : 6, dir);
        arrowHead(dir > 0 ? 15 : 0, dir);
        break;
    }
    case MatchGlyph::Lock:
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree from three o'clock, so this is the upper half
        // of the ellipse, and the two lines below carry its ends down to the body of the lock.
        p.drawArc(QRect(4, 1, 8, 9), 0, 180 * 16);
        p.drawLine(4, 5, 4, 7);
        p.drawLine(12, 5, 12, 7);
        p.fillRect(QRect(2, 7, 12, 7), QColor(200, 160, 40));
        p.fillRect(QRect(7, 9, 2, 3), ink);
        break;
    case MatchGlyph::Remove:
        // Smooths the slanted strokes of the cross; the other pictures are drawn without it.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(3, 2, 13, 12);
        p.drawLine(13, 2, 3, 12);
        break;
    }
    // The painter has to let go of the pixmap before it is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

// The part of a text after the tab only shows the shortcut; MatchModeKeys binds it. Each shortcut
// shown here has its entry there, so a change to one table must be made in the other. Removing all
// matched objects and locking the entire table have no key.
MenuDef MatchModeMenu()
{
    using M = MenuItemDef;
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    MenuDef menu;
    menu.popups.push_back(ApplicationFileMenu());
    // Commands of the view and of the find bar stand side by side here, since RouteCommand finds
    // the owner from the id alone.
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(CMatchView::ID_SLIDE_RIGHT, S("Slide right\tCtrl+Right")),
                                                   M::Command(CMatchView::ID_SLIDE_LEFT, S("Slide left\tCtrl+Left")),
                                                   M::Command(CMatchView::ID_MOVE_RIGHT, S("Move right from selected\tCtrl+Shift+Right")),
                                                   M::Command(CMatchView::ID_MOVE_LEFT, S("Move left from selected\tCtrl+Shift+Left")),
                                                   M::Separator(),
                                                   M::Command(CFindAndMatchDlg::ID_MATCH_SUBJECT, S("Match with &subject\tCtrl+Enter")),
                                                   M::Command(CFindAndMatchDlg::ID_MATCH_FOLDER, S("Match with &folder\tCtrl+F")),
                                                   M::Command(CFindAndMatchDlg::ID_MATCH_MISC, S("Match with &miscellaneous\tCtrl+M")),
                                                   M::Command(CFindAndMatchDlg::ID_CHANGE_MISC, S("&Change miscellaneous text\tShift+Ctrl+M")),
                                                   M::Separator(),
                                                   M::Command(CMatchView::ID_LOCK_MATCH, S("&Lock/unlock match\tCtrl+L")),
                                                   M::Command(CMatchView::ID_REMOVE_MATCH, S("&Remove matched object\tCtrl+R")),
                                                   M::Command(CMatchView::ID_REMOVE_ALL, S("Remove all matched objects")),
                                                   M::Command(CMatchView::ID_REMOVE_BLANKS, S("Remove &all blank image/objects\tCtrl+B")),
                                                   M::Separator(),
                                                   M::Command(CMatchView::ID_MARK_MAIN, S("Mark main subject &image\tCtrl+I")),
                                                   M::Separator(),
                                                   M::Command(CMatchView::ID_LOCK_TABLE, S("Lock/unlock entire &table")),
                                               }));
    // The key is the one table 537 binds: Ctrl+Shift+S.
    menu.popups.push_back(M::Popup(S("F&ind"), {
                                                   M::Command(ID_FIND_SUBJECT, S("&Subject\tCtrl+Shift+S")),
                                                   M::Command(ID_FIND_FOLDER, S("&Folder\tCtrl+Shift+F")),
                                                   M::Separator(),
                                                   M::Command(ID_FIND_NEXT, S("&Next\tCtrl+]")),
                                                   M::Command(ID_FIND_PREVIOUS, S("&Previous\tCtrl+[")),
                                               }));
    menu.popups.push_back(M::Popup(S("&View"), {
                                                   M::Command(CMatchView::ID_VIEW_NUMBERS, S("Image &numbers\tAlt+Shift+N")),
                                                   M::Command(CMatchView::ID_VIEW_TAGS, S("Image filename &tags\tAlt+Shift+T")),
                                                   M::Command(CMatchView::ID_VIEW_CAMERA_CARDS, S("&Camera cards\tAlt+Shift+C")),
                                               }));
    return menu;
}

// Each entry pairs a key and its modifiers with a command id, so one key can serve several
// commands: F5 alone opens the images mode and Shift+F5 the match mode. The numbers come from the
// same constants as the menu, so a key and its menu item run the same handler.
std::vector<AccelDef> MatchModeKeys()
{
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const Qt::KeyboardModifiers N = Qt::NoModifier;
    // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter, so
    // Ctrl+Enter needs two entries to work on both. Paste and undo also have two bindings each.
    return {
        {Qt::Key_BracketLeft, C, ID_FIND_PREVIOUS}, {Qt::Key_BracketRight, C, ID_FIND_NEXT}, {Qt::Key_A, C, ID_EDIT_SELECT_ALL},
        {Qt::Key_B, C, CMatchView::ID_REMOVE_BLANKS},           {Qt::Key_C, A | S, CMatchView::ID_VIEW_CAMERA_CARDS},        {Qt::Key_F, C, CFindAndMatchDlg::ID_MATCH_FOLDER},
        {Qt::Key_F, C | S, ID_FIND_FOLDER},       {Qt::Key_I, C, CMatchView::ID_MARK_MAIN},            {Qt::Key_I, C | S, CFindAndMatchDlg::ID_CTRL_SHIFT_I},
        {Qt::Key_L, C, CMatchView::ID_LOCK_MATCH},           {Qt::Key_M, C, CFindAndMatchDlg::ID_MATCH_MISC},            {Qt::Key_M, C | S, CFindAndMatchDlg::ID_CHANGE_MISC},
        {Qt::Key_N, C, CTheDocument::ID_FILE_NEW},           {Qt::Key_N, C | S, CTheDocument::ID_FILE_NEW_FROM_FILE},        {Qt::Key_N, A | S, CMatchView::ID_VIEW_NUMBERS},
        {Qt::Key_O, C, CTheDocument::ID_FILE_OPEN},           {Qt::Key_P, C, ID_FILE_PRINT},            {Qt::Key_R, C, CMatchView::ID_REMOVE_MATCH},
        {Qt::Key_S, C, CTheDocument::ID_FILE_SAVE},           {Qt::Key_S, C | S, ID_FIND_SUBJECT},        {Qt::Key_T, A | S, CMatchView::ID_VIEW_TAGS},
        {Qt::Key_V, C, ID_EDIT_PASTE},           {Qt::Key_Backspace, A, ID_EDIT_UNDO},    {Qt::Key_Delete, S, ID_EDIT_CUT},
        {Qt::Key_F4, N, ID_MODE_DETAILS},          {Qt::Key_F5, N, ID_MODE_IMAGES},           {Qt::Key_F5, S, ID_MODE_MATCH},
        {Qt::Key_F6, N, ID_MODE_POSES},          {Qt::Key_F7, N, ID_MODE_FORMS},           {Qt::Key_F8, N, ID_MODE_DESIGNER},
        {Qt::Key_Insert, C, ID_EDIT_COPY},      {Qt::Key_Insert, S, ID_EDIT_PASTE},       {Qt::Key_Left, C, CMatchView::ID_SLIDE_LEFT},
        {Qt::Key_Left, C | S, CMatchView::ID_MOVE_LEFT},    {Qt::Key_Return, C, CFindAndMatchDlg::ID_MATCH_SUBJECT},       {Qt::Key_Enter, C, CFindAndMatchDlg::ID_MATCH_SUBJECT},
        {Qt::Key_Right, C, CMatchView::ID_SLIDE_RIGHT},       {Qt::Key_Right, C | S, CMatchView::ID_MOVE_RIGHT},    {Qt::Key_Z, C, ID_EDIT_UNDO},
    };
}

} // namespace

// The menu and the keys go under one id, so they belong together for whoever looks that id up.
// Each new frame calls this again with the same content.
void RegisterMatchModeResources()
{
    RegisterMenuResource(IDR_MATCH_MENU, MatchModeMenu());
    RegisterAcceleratorResource(IDR_MATCH_MENU, MatchModeKeys());
}

// The resources are registered before the controls are built. The timer is only prepared here; it
// runs while the mode is active.
CMatchFrame::CMatchFrame(CTheDocument &doc, bool tagExtension, QWidget *parent)
    : CChildFrame(parent), m_doc(doc), m_tagExtension(tagExtension)
{
    RegisterMatchModeResources();
    Build();
    m_toolBarUpdate.setInterval(250);
    // With the frame as the context object, Qt drops the connection when the frame is destroyed.
    QObject::connect(&m_toolBarUpdate, &QTimer::timeout, this, [this] { UpdateToolBar(); });
}

CMatchFrame::~CMatchFrame()
{
    // Takes the tool bar, the dock and the view with it while the frame's own members still exist.
    // Left to the base class, they would go only after those members had been destroyed.
    delete m_inner;
}

// Creates the parts from the outside in: inner window, tool bar, dock with the find bar, then the
// view. A part whose Create fails ends the construction with an exception, so a finished frame has
// both bar and view.
void CMatchFrame::Build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A main window is used inside the frame for its tool bar and dock areas. It starts without a
    // parent; adding it to the layout below makes it a child of the frame and so an embedded
    // widget instead of a window of its own.
    m_inner = new QMainWindow(nullptr, Qt::Widget);
    m_inner->setObjectName(QStringLiteral("MatchFrame"));
    layout->addWidget(m_inner);

    m_toolBar = new QToolBar(QStringLiteral("Control Bar"), m_inner);
    // QMainWindow saves and restores its layout by object name, so the names of the tool bar and
    // the dock must be unique and stay the same between runs.
    m_toolBar->setObjectName(QString::number(IDR_MATCH_TOOLBAR));
    m_toolBar->setIconSize(QSize(16, 15));
    for (const MatchToolButton &button : kMatchToolBar) {
        if (!button.text)
            m_toolBar->addSeparator();
        else
            AddToolBarCommand(m_toolBar, button.id, QString::fromLatin1(button.text), MatchToolIcon(button.glyph));
    }
    m_inner->addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_bar = new CFindAndMatchDlg(m_doc);
    m_dock = new QDockWidget(QStringLiteral("Find & Match"), m_inner);
    m_dock->setObjectName(QString::number(CFindAndMatchDlg::IDD_BAR));
    // The bar can float or be closed, but it docks only on the left.
    m_dock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
                        | QDockWidget::DockWidgetClosable);
    // Create makes the controls and fixes the bar's minimum size, so it comes before the bar is
    // wrapped for the dock. The last argument of the exception tells the two failures apart: 1 for
    // the bar, 2 for the view.
    if (!m_bar->Create())
        throw CMyException(E_FAIL, "E_FAIL", "MatchFrame", 1);
    // Cut at the frame's edge on a low screen instead of making the window taller than it.
    m_dock->setWidget(MakeCutAtEdge(m_bar));
    m_inner->addDockWidget(Qt::LeftDockWidgetArea, m_dock);

    m_view = new CMatchView(m_doc, m_tagExtension, m_inner);
    m_view->setObjectName(QStringLiteral("MatchView"));
    if (!m_view->Create())
        throw CMyException(E_FAIL, "E_FAIL", "MatchFrame", 2);
    m_inner->setCentralWidget(m_view);
    // A job may already be open when the frame is built, and its rows must then be filled in here.
    if (m_doc.IsOpen())
        m_view->RebuildCells();
    // Gives the buttons their first state, as the timer is not running yet.
    UpdateToolBar();
}

// Sets the state of the buttons from their commands. It is called by the timer as well as after
// building and on activation, so it should stay quick.
void CMatchFrame::UpdateToolBar()
{
    UpdateToolBarCommands(m_toolBar);
}

// Switches the bar on first, which lets scans and the find commands through, then gives the view
// the focus and activates it. Both are tested beforehand, so a repeated call does not activate
// them twice.
void CMatchFrame::OnActivateMode()
{
    ShowJobInTitle(m_doc.GetDisplayPath());
    if (!m_bar->IsActive())
        m_bar->SetActive(true);
    m_view->setFocus();
    if (!m_view->IsActive())
        m_view->SetActive(true);
    // Refreshes at once instead of leaving old button states on screen for the first 250
    // milliseconds.
    UpdateToolBar();
    m_toolBarUpdate.start();
}

// Stops the timer so that a hidden mode does not keep asking for command states. With its flag
// cleared, the bar ignores subject scans and the find commands.
void CMatchFrame::OnDeactivateMode()
{
    m_toolBarUpdate.stop();
    if (m_bar->IsActive())
        m_bar->SetActive(false);
    if (m_view->IsActive())
        m_view->SetActive(false);
}

// Only the focus is given back; the active flags and the timer stay as they are.
void CMatchFrame::OnReactivate()
{
    m_view->setFocus();
}

// Serves both running a command and asking for its state, so the two reach the same owner. The
// first to return true ends the search: a misc match stops at the bar, while an id that neither
// the bar nor the view takes falls to the frame. The order matters if two of them ever accept the
// same id.
bool CMatchFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (m_bar && m_bar->RouteCommand(id, execute, ui))
        return true;
    if (m_view && m_view->RouteCommand(id, execute, ui))
        return true;
    return HandleOwnCommand(id, execute, ui);
}
