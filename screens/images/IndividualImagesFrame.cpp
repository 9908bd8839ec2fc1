/*
 * Builds the Images mode's frame and keeps its view's list in step with the image filter. Build
 * makes a nested main window with tool bar, docked bars, floating panel and view, then binds the
 * frame's own commands to handlers that act and handlers that report state. Commands run through
 * RouteCommand, where the view and the bars come before the frame. The frame listens to
 * application events from construction to destruction, and the tool bar follows the command states
 * at idle while the mode is active.
 */
#include "screens/images/IndividualImagesFrame.h"
#include "screens/images/ImageCorrectDlg.h"
#include "screens/images/ImageFindDlg.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/MatchEvents.h"
#include "export/ExportImagesCommand.h"
#include "images/ImageCheck.h"
#include "images/ImagePurge.h"
#include "images/JobImageOperations.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "images/import/ImagesFromHotDlg.h"
#include "images/import/ImagesImportPanelDlg.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImageFilter.h"
#include "screens/images/ImagesOptions.h"
#include "shell/CutAtEdge.h"
#include "shell/ShellEvents.h"
#include "shell/ToolPictures.h"
#include "shell/CommandIds.h"

#include <QAction>
#include <QDockWidget>
#include <QScrollArea>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QIcon>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A null text, not a zero id, is what Build tests to place a separator. A double ampersand in a
// text shows as a single one, since Qt takes one alone as a shortcut mark.
struct ImagesToolButton {
    int id;
    const char *text;
};

// Tool bar 532; 0 is a separator.
constexpr ImagesToolButton kImagesToolBar[] = {
    {CTheDocument::ID_FILE_NEW, "New"},   {CTheDocument::ID_FILE_OPEN, "Open"},       {CTheDocument::ID_FILE_SAVE, "Save"},         {0, nullptr},       {ID_EDIT_DELETE, "Delete"},
    {0, nullptr},     {ID_IMPORT_FROM_DISK, "Import"},     {ID_EXPORT_IMAGES, "Export"},       {0, nullptr},       {ID_EDIT_IMAGE, "Edit image"},
    {0, nullptr},     {ID_TOOL_NONE, "No tool"},    {ID_TOOL_CROP, "Crop && scale"}, {ID_TOOL_CHROMA_KEY, "Chroma key"},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The view.

ID_LIST CIndividualImagesView::GetShownImageIds()
{
    const ID_LIST all = JobImageOperations::Of(Document()).GetImageIds();
    const IMAGE_FILTER filter = Options().GetImageFilter();
    if (!filter.IsActive())
        return all;
    // One tester serves the whole pass over the images; with no active filter the full list is
    // returned before it is made.
    CImageFilterTester tester(Document(), filter);
    ID_LIST shown;
    for (const QString &id : all.Items())
        if (tester.IsShown(id))
            shown.Add(id);
    return shown;
}

// Answers for one image what GetShownImageIds answers for the whole list. The two must agree, or
// an image could be counted as shown while missing from the list.
bool CIndividualImagesView::IsImageShown(const QString &id)
{
    const IMAGE_FILTER filter = Options().GetImageFilter();
    return !filter.IsActive() || IsImageShownByFilter(Document(), filter, id);
}

int32_t CIndividualImagesView::OnEvent(EventSource *source, Event *event)
{
    const int mode = Options().GetImageFilter().mode;
    const bool matchChange = IsEventOf<MatchAddedEvent>(event) || IsEventOf<MatchChangedEvent>(event) ||
                             IsEventOf<MatchRemovedEvent>(event);
    // Only events that can change the current filter's result rebuild the list. The first test
    // relies on the order of the filter modes: any mode numbered from ImageFilterMatched to
    // ImageFilterPose is rebuilt on match changes, so a new mode placed between them is too. The
    // base class gets the event afterwards and so works on the rebuilt list.
    if ((mode >= ImageFilterMatched && mode <= ImageFilterPose && matchChange)
        || (mode == ImageFilterSubjectsOrdered
            && (IsEventOf<QueuesSelectedEvent>(event) || IsEventOf<OptionsChange>(event)))
        || (mode == ImageFilterRetouch && IsEventOf<ItemRetouchChangeEvent>(event)))
        RebuildList();
    return CImagesView::OnEvent(source, event);
}

// ---------------------------------------------------------------------------------------------
// The frame.

CIndividualImagesFrame::CIndividualImagesFrame(CTheDocument &doc, ImagesScreenServices services, QWidget *parent,
                                               Setup setup)
    : CChildFrame(parent), m_doc(doc), m_services(std::move(services)), m_setup(std::move(setup))
{
    AppEventSource().Attach(this);
    RegisterImagesModeResources();
    Build();
}

CIndividualImagesFrame::~CIndividualImagesFrame()
{
    // Detached first, so no application event reaches a frame that is partly taken down. The
    // dialogs are deleted here, not left to Qt's parent clean-up, because that runs after the
    // members are gone and the dialogs were given the LUT editor held by m_services.
    AppEventSource().Detach(this);
    delete m_diskDlg;
    m_diskDlg = nullptr;
    delete m_hotDlg;
    m_hotDlg = nullptr;
    // The bars go first: a bar may be its own widget, which its dock would otherwise delete
    // with the inner window before the bar's owner deletes it again. The view goes with the
    // inner window.
    m_correction.reset();
    m_find.reset();
    delete m_inner;
}

void CIndividualImagesFrame::Build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; adding it to the layout makes it a child of this frame, so it shows
    // embedded and not as a window of its own.
    m_inner = new QMainWindow(nullptr, Qt::Widget);
    m_inner->setObjectName(QStringLiteral("ImagesFrame"));
    layout->addWidget(m_inner);
    m_inner->setDockOptions(QMainWindow::AnimatedDocks);

    m_toolBar = new QToolBar(QStringLiteral("Control Bar"), m_inner);
    // QMainWindow matches saved tool bar and dock states by object name, so changing this name or
    // a dock's id loses the stored placement.
    m_toolBar->setObjectName(QString::number(IDR_IMAGES_TOOLBAR));
    m_toolBar->setIconSize(QSize(16, 15));
    for (const ImagesToolButton &button : kImagesToolBar) {
        if (!button.text) {
            m_toolBar->addSeparator();
            continue;
        }
        AddToolBarCommand(m_toolBar, button.id, QString::fromLatin1(button.text), QIcon());
    }
    // The buttons' pictures; their texts are the tooltips.
    for (QAction *action : m_toolBar->actions())
        if (!action->isSeparator())
            action->setIcon(CommandPicture(action->data().toInt()));
    m_inner->addToolBar(Qt::TopToolBarArea, m_toolBar);
    // Idle updates are skipped while the mode is inactive, so the buttons are also refreshed when
    // the bar's visibility changes.
    QObject::connect(m_toolBar, &QToolBar::visibilityChanged, this, [this] { UpdateToolBar(); });

    // A bar given in the setup is moved out of it and used as it is, with no Create call here;
    // otherwise the frame makes and creates its own. The same holds for the find bar.
    if (m_setup.correctionBar) {
        m_correction = std::move(m_setup.correctionBar);
    } else {
        auto bar = std::make_unique<CImageCorrectDlg>(m_doc, m_services.options);
        if (!bar->Create(nullptr))
            throw CMyException(E_FAIL, "E_FAIL", "IndividualImagesFrame", 2);
        // The last number in these exceptions tells which part failed: 1 the view, 2 the
        // correction bar, 3 the find bar.
        m_correction = std::move(bar);
    }
    if (m_setup.findBar) {
        m_find = std::move(m_setup.findBar);
    } else {
        auto bar = std::make_unique<CImageFindDlg>(m_doc);
        if (!bar->Create(nullptr))
            throw CMyException(E_FAIL, "E_FAIL", "IndividualImagesFrame", 3);
        m_find = std::move(bar);
    }
    auto dock = [this](const QString &title, int id, QWidget *content) {
        auto *d = new QDockWidget(title, m_inner);
        d->setObjectName(QString::number(id));
        // The bar may float, but the left side is the one place it can be docked.
        d->setAllowedAreas(Qt::LeftDockWidgetArea);
        d->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetClosable);
        // On a low screen the two bars together are taller than the frame: each is cut at
        // the frame's edge instead of making the window taller than the screen.
        d->setWidget(MakeCutAtEdge(content));
        return d;
    };
    m_findDock = dock(QStringLiteral("Image Find"), IDD_FIND_BAR, m_find->Widget());
    m_correctionDock = dock(QStringLiteral("Image Corrections"), IDD_CORRECTION_BAR, m_correction->Widget());
    // Added first, so the find bar stands above the correction bar by default.
    m_inner->addDockWidget(Qt::LeftDockWidgetArea, m_findDock);
    m_inner->addDockWidget(Qt::LeftDockWidgetArea, m_correctionDock);

    // The frame keeps a plain pointer and never deletes the panel: the layout hands it to
    // panelHost, which belongs to the dock, which goes with the inner window.
    m_panel = new CImagesImportPanelDlg(&m_doc);
    m_panelDock = new QDockWidget(QStringLiteral("Images Import Options Panel"), m_inner);
    m_panelDock->setObjectName(QString::number(IDD_IMPORT_PANEL_BAR));
    // With no allowed area the user cannot dock the panel by dragging. The left area named in
    // addDockWidget just attaches it to the main window before it is floated.
    m_panelDock->setAllowedAreas(Qt::NoDockWidgetArea);
    m_panelDock->setFeatures(QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto *panelHost = new QWidget;
    m_panel->Create(panelHost);
    auto *panelLayout = new QVBoxLayout(panelHost);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_panel);
    m_panelDock->setWidget(panelHost);
    m_inner->addDockWidget(Qt::LeftDockWidgetArea, m_panelDock);
    m_panelDock->setFloating(true);
    m_panelDock->hide();
    PlaceImportPanel();

    m_view = new CIndividualImagesView(m_doc, m_services, m_inner);
    m_view->setObjectName(QStringLiteral("ImagesView"));
    // The tool's maker needs the view, so the view is constructed first and takes the tool in
    // Create. Without a maker Create gets null.
    std::unique_ptr<ChromaKeyTool> tool = m_setup.chromaKeyTool ? m_setup.chromaKeyTool(*m_view) : nullptr;
    if (!m_view->Create(std::move(tool)))
        throw CMyException(E_FAIL, "E_FAIL", "IndividualImagesFrame", 1);
    m_inner->setCentralWidget(m_view);

    // The capture programs may hand bitmaps over whenever the screen exists, so their
    // sockets open with it: the hot-source dialog is made now and stays hidden until asked.
    m_hotDlg = new CImagesFromHotDlg(m_doc, m_services.lutEditor.get(), this, m_setup.socketFolder);
    m_hotDlg->hide();

    // The dialog function is captured by value because the handlers outlive Build. It runs for
    // state updates as well as for the command, so whichever comes first makes the disk dialog;
    // later calls return the same one.
    auto toggle = [this](int id, std::function<QWidget *()> dialog) {
        OnCommand(
            id, [this, dialog] { ToggleDialog(dialog()); },
            [dialog](CmdUI &ui) {
                QWidget *w = dialog();
                ui.checked = w && w->isVisible();
            });
    };
    toggle(ID_IMPORT_FROM_DISK, [this]() -> QWidget * {
        if (!m_diskDlg) {
            m_diskDlg = new CImagesFromDiskDlg(m_doc, m_services.lutEditor.get(), m_setup.detailsFromImages, this);
            if (m_setup.subjectsSetupDialog)
                m_diskDlg->SetSetupDialogs(nullptr, m_setup.subjectsSetupDialog);
        }
        return m_diskDlg;
    });
    toggle(ID_IMPORT_FROM_HOT, [this]() -> QWidget * { return m_hotDlg; });
    OnCommand(
        ID_IMPORT_PANEL,
        [this] {
            // Done once: after the first showing the panel stays where the user left it when it is
            // hidden and shown again.
            if (!m_panelDock->isVisible() && !m_panelShown) {
                // Placed again at its first showing: on a first start there was no
                // stored placement when the frame was made, but the window is up now.
                PlaceImportPanel();
                m_panelShown = true;
            }
            m_panelDock->setVisible(!m_panelDock->isVisible());
        },
        [this](CmdUI &ui) { ui.checked = m_panelDock->isVisible(); });
    OnCommand(
        ID_EXPORT_IMAGES, [this] { ReportExceptions([&] { OnExportImages(m_doc, m_services.lutEditor.get()); }); },
        [this](CmdUI &ui) { ui.enabled = m_doc.IsOpen(); });
    OnCommand(
        ID_CHECK_IMAGES, [this] { ReportExceptions([&] { OnCheckImages(m_doc); }); },
        [this](CmdUI &ui) { ui.enabled = m_doc.IsOpen(); });
    OnCommand(
        ID_PURGE_IMAGES, [this] { ReportExceptions([&] { JobImagePurge::Of(m_doc).OnPurgeImages(); }); },
        [this](CmdUI &ui) { ui.enabled = m_doc.IsOpen(); });
}

void CIndividualImagesFrame::PlaceImportPanel()
{
    QRect mainWindow = m_setup.mainWindowRect;
    // The stored rectangle wins. The live window is used only when it is visible and is not this
    // frame itself; failing both, the rectangle stays empty and ImportPanelPosition starts from
    // the corner 0, 0.
    if (mainWindow.isEmpty() && window() != this && window()->isVisible())
        mainWindow = window()->frameGeometry();
    const QSize units = CGridCtrl::DialogBaseUnits();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // The size must be settled before the move, since the position is limited by the panel's width
    // and height.
    m_panelDock->adjustSize();
    m_panelDock->move(ImportPanelPosition(mainWindow, units, m_panelDock->size(), available));
}

QPoint CIndividualImagesFrame::ImportPanelPosition(const QRect &mainWindowRect, QSize dbu, QSize panelSize,
                                                   const QRect &available)
{
    // Left plus width is used because QRect::right() gives one pixel less; the same goes for the
    // bottom.
    const int right = mainWindowRect.isEmpty() ? 0 : mainWindowRect.left() + mainWindowRect.width();
    const int bottom = mainWindowRect.isEmpty() ? 0 : mainWindowRect.top() + mainWindowRect.height();
    // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
    // base height. With base units 8 by 16 and a corner at 1000, 700 the offsets are 280 and 100,
    // giving 720, 600. Multiplying before dividing keeps the integer rounding small.
    QPoint at(right - dbu.width() * 140 / 4, bottom - dbu.height() * 50 / 8);
    // A first run has no stored placement: the corner would be off the screen, so the
    // panel is kept inside the available area.
    if (!available.isEmpty()) {
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow. A panel larger than the area therefore sits at its left or top edge. For
        // a panel 300 high in an area from 0 to 720, the highest y is 420, so 600 becomes 420.
        at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.left() + available.width() - panelSize.width())));
        at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.top() + available.height() - panelSize.height())));
    }
    return at;
}

void CIndividualImagesFrame::UpdateToolBar()
{
    UpdateToolBarCommands(m_toolBar);
}

int32_t CIndividualImagesFrame::OnEvent(EventSource *source, Event *event)
{
    if (IsEventOf<IdleTimeEvent>(event) && IsActiveMode())
        UpdateToolBar();
    (void)source;
    return 0;
}

// Hiding keeps the dialog object, so the next toggle shows the same one again. Null is ignored.
void CIndividualImagesFrame::ToggleDialog(QWidget *dialog)
{
    if (!dialog)
        return;
    if (dialog->isVisible())
        dialog->hide();
    else
        dialog->show();
}

void CIndividualImagesFrame::OnActivateMode()
{
    ShowJobInTitle(m_doc.GetDisplayPath());
    // The find bar is told only on a real change of state, while the view is told each time.
    if (!m_find->IsActive())
        m_find->SetActive(true);
    m_view->SetActive(true);
    m_view->setFocus();
    // Brings the buttons up to date at once, since idle events did not refresh them while the mode
    // was inactive.
    UpdateToolBar();
}

void CIndividualImagesFrame::OnDeactivateMode()
{
    if (m_find->IsActive())
        m_find->SetActive(false);
    m_view->SetActive(false);
}

void CIndividualImagesFrame::OnReactivate()
{
    m_view->setFocus();
}

bool CIndividualImagesFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    // The first target that returns true ends the search, for running a command and for asking its
    // state alike, so a button shows the state of the target that would run it. The pointers are
    // null until Build sets them, and a call before that skips them.
    if (m_view && m_view->RouteCommand(id, execute, ui))
        return true;
    if (m_correction && m_correction->RouteCommand(id, execute, ui))
        return true;
    if (m_find && m_find->RouteCommand(id, execute, ui))
        return true;
    return HandleOwnCommand(id, execute, ui);
}
