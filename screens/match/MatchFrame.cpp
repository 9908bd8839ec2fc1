#include "screens/match/MatchFrame.h"

#include "common/MyException.h"
#include "document/Document.h"
#include "screens/match/FindAndMatchDlg.h"
#include "screens/match/MatchView.h"
#include "shell/MenuResources.h"

#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

enum class MatchGlyph { Open, Save, MoveLeft, MoveRight, SlideLeft, SlideRight, Lock, Remove };

struct MatchToolButton {
    int id;
    const char *text; // the tooltip
    MatchGlyph glyph;
};

// Tool bar 533; a null text is a separator.
constexpr MatchToolButton kMatchToolBar[] = {
    {57601, "Open", MatchGlyph::Open},
    {57603, "Save", MatchGlyph::Save},
    {0, nullptr, MatchGlyph::Open},
    {33709, "Move Left From Selected", MatchGlyph::MoveLeft},
    {33708, "Move Right From Selected", MatchGlyph::MoveRight},
    {33711, "Move Left", MatchGlyph::SlideLeft},
    {33710, "Slide Right", MatchGlyph::SlideRight},
    {0, nullptr, MatchGlyph::Open},
    {33712, "Match Lock", MatchGlyph::Lock},
    {33713, "Remove Object", MatchGlyph::Remove},
};

// The buttons' pictures, drawn at the bar's 16 × 15 so they need no image files. A shift's
// arrow points the way the matches go; a bar stands at the selection point they move from.
QIcon MatchToolIcon(MatchGlyph glyph)
{
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor ink(0, 0, 0), arrow(0, 96, 160);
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
        const int barX = dir > 0 ? 1 : 13;
        p.fillRect(QRect(barX, 1, 2, 13), ink);
        p.fillRect(dir > 0 ? QRect(4, 6, 7, 3) : QRect(5, 6, 7, 3), arrow);
        arrowHead(dir > 0 ? 14 : 1, dir);
        break;
    }
    case MatchGlyph::SlideLeft:
    case MatchGlyph::SlideRight: {
        const int dir = glyph == MatchGlyph::SlideRight ? 1 : -1;
        arrowHead(dir > 0 ? 9 : 6, dir);
        arrowHead(dir > 0 ? 15 : 0, dir);
        break;
    }
    case MatchGlyph::Lock:
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRect(4, 1, 8, 9), 0, 180 * 16);
        p.drawLine(4, 5, 4, 7);
        p.drawLine(12, 5, 12, 7);
        p.fillRect(QRect(2, 7, 12, 7), QColor(200, 160, 40));
        p.fillRect(QRect(7, 9, 2, 3), ink);
        break;
    case MatchGlyph::Remove:
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(3, 2, 13, 12);
        p.drawLine(13, 2, 3, 12);
        break;
    }
    p.end();
    return QIcon(pixmap);
}

MenuDef MatchModeMenu()
{
    using M = MenuItemDef;
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    MenuDef menu;
    menu.popups.push_back(ApplicationFileMenu());
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(33710, S("Slide right\tCtrl+Right")),
                                                   M::Command(33711, S("Slide left\tCtrl+Left")),
                                                   M::Command(33708, S("Move right from selected\tCtrl+Shift+Right")),
                                                   M::Command(33709, S("Move left from selected\tCtrl+Shift+Left")),
                                                   M::Separator(),
                                                   M::Command(33717, S("Match with &subject\tCtrl+Enter")),
                                                   M::Command(33716, S("Match with &folder\tCtrl+F")),
                                                   M::Command(33714, S("Match with &miscellaneous\tCtrl+M")),
                                                   M::Command(33715, S("&Change miscellaneous text\tShift+Ctrl+M")),
                                                   M::Separator(),
                                                   M::Command(33712, S("&Lock/unlock match\tCtrl+L")),
                                                   M::Command(33713, S("&Remove matched object\tCtrl+R")),
                                                   M::Command(33729, S("Remove all matched objects")),
                                                   M::Command(33721, S("Remove &all blank image/objects\tCtrl+B")),
                                                   M::Separator(),
                                                   M::Command(33727, S("Mark main subject &image\tCtrl+I")),
                                                   M::Separator(),
                                                   M::Command(33722, S("Lock/unlock entire &table")),
                                               }));
    // The key is the one table 537 binds: Ctrl+Shift+S.
    menu.popups.push_back(M::Popup(S("F&ind"), {
                                                   M::Command(33724, S("&Subject\tCtrl+Shift+S")),
                                                   M::Command(33723, S("&Folder\tCtrl+Shift+F")),
                                                   M::Separator(),
                                                   M::Command(33725, S("&Next\tCtrl+]")),
                                                   M::Command(33726, S("&Previous\tCtrl+[")),
                                               }));
    menu.popups.push_back(M::Popup(S("&View"), {
                                                   M::Command(33718, S("Image &numbers\tAlt+Shift+N")),
                                                   M::Command(33719, S("Image filename &tags\tAlt+Shift+T")),
                                                   M::Command(33720, S("&Camera cards\tAlt+Shift+C")),
                                               }));
    return menu;
}

std::vector<AccelDef> MatchModeKeys()
{
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const Qt::KeyboardModifiers N = Qt::NoModifier;
    return {
        {Qt::Key_BracketLeft, C, 33726}, {Qt::Key_BracketRight, C, 33725}, {Qt::Key_A, C, 57642},
        {Qt::Key_B, C, 33721},           {Qt::Key_C, A | S, 33720},        {Qt::Key_F, C, 33716},
        {Qt::Key_F, C | S, 33723},       {Qt::Key_I, C, 33727},            {Qt::Key_I, C | S, 33728},
        {Qt::Key_L, C, 33712},           {Qt::Key_M, C, 33714},            {Qt::Key_M, C | S, 33715},
        {Qt::Key_N, C, 57600},           {Qt::Key_N, C | S, 32820},        {Qt::Key_N, A | S, 33718},
        {Qt::Key_O, C, 57601},           {Qt::Key_P, C, 32822},            {Qt::Key_R, C, 33713},
        {Qt::Key_S, C, 57603},           {Qt::Key_S, C | S, 33724},        {Qt::Key_T, A | S, 33719},
        {Qt::Key_V, C, 57637},           {Qt::Key_Backspace, A, 57643},    {Qt::Key_Delete, S, 57635},
        {Qt::Key_F4, N, 33202},          {Qt::Key_F5, N, 33203},           {Qt::Key_F5, S, 33204},
        {Qt::Key_F6, N, 35211},          {Qt::Key_F7, N, 33209},           {Qt::Key_F8, N, 33201},
        {Qt::Key_Insert, C, 57634},      {Qt::Key_Insert, S, 57637},       {Qt::Key_Left, C, 33711},
        {Qt::Key_Left, C | S, 33709},    {Qt::Key_Return, C, 33717},       {Qt::Key_Enter, C, 33717},
        {Qt::Key_Right, C, 33710},       {Qt::Key_Right, C | S, 33708},    {Qt::Key_Z, C, 57643},
    };
}

} // namespace

void RegisterMatchModeResources()
{
    RegisterMenuResource(CMatchFrame::IDR_MATCH_MENU, MatchModeMenu());
    RegisterAcceleratorResource(CMatchFrame::IDR_MATCH_MENU, MatchModeKeys());
}

CMatchFrame::CMatchFrame(CTheDocument &doc, QWidget *parent) : CChildFrame(parent), m_doc(doc)
{
    RegisterMatchModeResources();
    Build();
    m_toolBarUpdate.setInterval(250);
    QObject::connect(&m_toolBarUpdate, &QTimer::timeout, this, [this] { UpdateToolBar(); });
}

CMatchFrame::~CMatchFrame()
{
    delete m_inner;
}

void CMatchFrame::Build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_inner = new QMainWindow(nullptr, Qt::Widget);
    m_inner->setObjectName(QStringLiteral("MatchFrame"));
    layout->addWidget(m_inner);

    m_toolBar = new QToolBar(QStringLiteral("Control Bar"), m_inner);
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
    m_dock->setObjectName(QStringLiteral("544"));
    m_dock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetClosable);
    m_dock->setWidget(m_bar);
    if (!m_bar->Create())
        throw CMyException(E_FAIL, "E_FAIL", "MatchFrame", 1);
    m_inner->addDockWidget(Qt::LeftDockWidgetArea, m_dock);

    m_view = new CMatchView(m_doc, m_inner);
    m_view->setObjectName(QStringLiteral("MatchView"));
    if (!m_view->Create())
        throw CMyException(E_FAIL, "E_FAIL", "MatchFrame", 2);
    m_inner->setCentralWidget(m_view);
    if (m_doc.IsOpen())
        m_view->RebuildCells();
    UpdateToolBar();
}

void CMatchFrame::UpdateToolBar()
{
    UpdateToolBarCommands(m_toolBar);
}

void CMatchFrame::OnActivateMode()
{
    ShowJobInTitle(m_doc.GetDisplayPath());
    if (!m_bar->IsActive())
        m_bar->SetActive(true);
    m_view->setFocus();
    if (!m_view->IsActive())
        m_view->SetActive(true);
    UpdateToolBar();
    m_toolBarUpdate.start();
}

void CMatchFrame::OnDeactivateMode()
{
    m_toolBarUpdate.stop();
    if (m_bar->IsActive())
        m_bar->SetActive(false);
    if (m_view->IsActive())
        m_view->SetActive(false);
}

void CMatchFrame::OnReactivate()
{
    m_view->setFocus();
}

bool CMatchFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (m_bar && m_bar->RouteCommand(id, execute, ui))
        return true;
    if (m_view && m_view->RouteCommand(id, execute, ui))
        return true;
    return HandleOwnCommand(id, execute, ui);
}
