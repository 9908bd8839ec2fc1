/*
 * Builds the Poses mode's window and links its three panes, tool bar and Tools bar. The folders
 * pane reports its ticks to the frame, which empties the images pane and has the items pane list
 * the matching subjects; a subject chosen there comes back through OnSubjectSelected and goes on
 * to the images pane. Commands are offered to the panes first and then to the frame. A subject
 * selected elsewhere while the mode is hidden waits in m_pending until OnActivateMode. Default
 * splitter sizes wait until the frame is visible with a real size, and SaveState stores the
 * splitters only after that.
 */
#include "screens/poses/PosesFrame.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/SplitterWnd.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "images/ImageLinkEvents.h"
#include "screens/poses/PoseSetsDlg.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesToolsDlg.h"
#include "shell/BarState.h"
#include "shell/MenuResources.h"
#include "shell/ShellEvents.h"
#include "shell/ToolPictures.h"
#include "screens/poses/PosesImagesView.h"
#include "shell/CommandIds.h"

#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <set>

namespace {

// Loading and saving use the same texts, so changing one would lose the layout already stored
// under it.
const QString kPosesSplit1 = QStringLiteral("Poses Frame\\Split 1\\");
const QString kPosesSplit2 = QStringLiteral("Poses Frame\\Split 2\\");
const QString kPosesBars = QStringLiteral("Poses Frame\\Bars\\");

std::function<void(CPoses &, QWidget *)> &PoseSetsRunner()
{
    // Empty unless a runner is set, and OnPoseSets then shows the real dialog. A function-local
    // static is made on first use, whatever the order in which other statics start.
    static std::function<void(CPoses &, QWidget *)> runner;
    return runner;
}

MenuDef PosesModeMenu()
{
    using M = MenuItemDef;
    // The text after the tab only displays a key. The binding comes from PosesModeKeys, so a
    // changed key has to be changed in both places.
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    MenuDef menu;
    // The mode's own File popup, not ApplicationFileMenu: the application's commands without
    // Merge, Export and Send to lab.
    menu.popups.push_back(M::Popup(S("&File"), {
                                                   M::Command(CTheDocument::ID_FILE_NEW, S("&New\tCtrl+N")),
                                                   M::Popup(S("New &from"), {M::Command(CTheDocument::ID_FILE_NEW_FROM_FILE, S("&File ...\tShift+Ctrl+N")),
                                                                             M::Command(CTheDocument::ID_FILE_NEW_PSPA, S("&PSPA CD ..."))}),
                                                   M::Command(CTheDocument::ID_FILE_OPEN, S("&Open ...\tCtrl+O")),
                                                   M::Command(CTheDocument::ID_FILE_CLOSE, S("Close")),
                                                   M::Command(CTheDocument::ID_FILE_CLOSE_COMPACT, S("Close && Compact")),
                                                   M::Separator(),
                                                   M::Command(CTheDocument::ID_FILE_SAVE, S("&Save\tCtrl+S")),
                                                   M::Command(CTheDocument::ID_FILE_SAVE_AS, S("Save &as ...")),
                                                   M::Separator(),
                                                   M::Command(ID_FILE_PRINT_SETUP, S("Print set&up")),
                                                   M::Command(ID_FILE_PRINT, S("&Print\tCtrl+P")),
                                                   M::Separator(),
                                                   M::Command(ID_FILE_NOTES, S("No&tes ...")),
                                                   M::Command(CTheDocument::ID_FILE_PROPERTIES, S("P&roperties ...")),
                                                   M::Command(ID_OPTIONS, S("Opt&ions ...")),
                                                   M::Command(ID_PACKAGES, S("P&ackages ...")),
                                                   M::Command(ID_COLOR_MANAGEMENT, S("Color management ...")),
                                                   M::Command(ID_WORKSPACES, S("&Workspaces ...")),
                                                   M::Separator(),
                                                   M::Command(ID_FILE_MRU_FIRST, S("Recent File"), true),
                                                   M::Separator(),
                                                   M::Command(ID_APP_EXIT, S("E&xit")),
                                               }));
    // "Pose sets" is answered by the frame itself, through the handler registered in its
    // constructor.
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(ID_EDIT_UNDO, S("&Undo\tCtrl+Z")),
                                                   M::Separator(),
                                                   M::Command(ID_RETOUCH, S("Mark/unmark &retouching\tCtrl+R")),
                                                   M::Command(ID_EDIT_IMAGE, S("&Image ...\tCtrl+E")),
                                                   M::Command(CPosesImagesView::ID_AUTO_ASSIGN, S("&Auto assign poses\tCtrl+U")),
                                                   M::Command(CPosesImagesView::ID_REMOVE_POSES, S("Remove &pose(s)\tShift+Ctrl+P")),
                                                   M::Separator(),
                                                   M::Command(CPosesFrame::ID_POSE_SETS, S("Pose &sets ...")),
                                               }));
    // Shift+Ctrl+N belongs to "New from file" in the key table, so "Image numbers" shows no
    // key it does not have.
    menu.popups.push_back(M::Popup(S("&View"), {
                                                   M::Command(CPosesImagesView::ID_PREVIOUS_SUBJECT, S("&Previous subject\tShift+Ctrl+PgUp")),
                                                   M::Command(CPosesImagesView::ID_NEXT_SUBJECT, S("Next &subject\tShift+Ctrl+PgDn")),
                                                   M::Separator(),
                                                   M::Command(CPosesImagesView::ID_VIEW_NUMBERS, S("Image &numbers")),
                                                   M::Command(CPosesImagesView::ID_VIEW_TAGS, S("Image filename &tags\tShift+Ctrl+T")),
                                               }));
    return menu;
}

std::vector<AccelDef> PosesModeKeys()
{
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    // The shared mode and file keys come first and this mode's own are appended. Undo has two
    // keys, Ctrl+Z and Alt+Backspace; Select all has a key but no entry in this mode's menu.
    std::vector<AccelDef> keys = ShellModeAndFileKeys();
    const std::vector<AccelDef> own = {
        {Qt::Key_Z, C, ID_EDIT_UNDO},        {Qt::Key_Backspace, A, ID_EDIT_UNDO}, {Qt::Key_R, C, ID_RETOUCH},
        {Qt::Key_E, C, ID_EDIT_IMAGE},        {Qt::Key_U, C, CPosesImagesView::ID_AUTO_ASSIGN},         {Qt::Key_P, C | S, CPosesImagesView::ID_REMOVE_POSES},
        {Qt::Key_PageUp, C | S, CPosesImagesView::ID_PREVIOUS_SUBJECT}, {Qt::Key_PageDown, C | S, CPosesImagesView::ID_NEXT_SUBJECT}, {Qt::Key_T, C | S, CPosesImagesView::ID_VIEW_TAGS},
        {Qt::Key_A, C, ID_EDIT_SELECT_ALL},
    };
    keys.insert(keys.end(), own.begin(), own.end());
    return keys;
}

} // namespace

void RegisterPosesModeResources()
{
    // Menu and keys are registered under the same id, which ties them together as one mode's
    // resources.
    RegisterMenuResource(IDR_POSES_MENU, PosesModeMenu());
    RegisterAcceleratorResource(IDR_POSES_MENU, PosesModeKeys());
}

void CPosesFrame::SetPoseSetsRunner(std::function<void(CPoses &, QWidget *)> runner)
{
    // Passing an empty function brings back the real dialog.
    PoseSetsRunner() = std::move(runner);
}

// The pose settings are the program's one set, not a service handed in: loaded and saved
// with the program's settings, and handed from here to the panes and the Tools bar.
CPosesFrame::CPosesFrame(CTheDocument &doc, bool tagExtension, QWidget *parent)
    : CPosesFrame(doc, GetPoses(), tagExtension, parent)
{
}

CPosesFrame::CPosesFrame(CTheDocument &doc, CPoses &poses, bool tagExtension, QWidget *parent)
    : CChildFrame(parent), CTheDocumentUser(&doc), m_doc(doc), m_poses(poses), m_tagExtension(tagExtension)
{
    // Done for each frame made, before Build creates the bars and panes.
    RegisterPosesModeResources();
    AppEventSource().Attach(this);
    OnCommand(ID_POSE_SETS, [this] { OnPoseSets(); });
    Build();
}

CPosesFrame::~CPosesFrame()
{
    // Must come first: it reads the sizes of the splitters and bars, which are deleted with
    // m_inner below.
    SaveState();
    // From here on no application event, such as an idle tick, can reach a frame whose bars are
    // being deleted.
    AppEventSource().Detach(this);
    // The panes go before the frame's own members: they call their owner while they close.
    delete m_inner;
    m_inner = nullptr;
}

void CPosesFrame::Build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A main window always starts as a window of its own; the bars' host is a plain child.
    m_inner = new QMainWindow(this);
    m_inner->setWindowFlags(Qt::Widget);
    m_inner->setObjectName(QStringLiteral("PosesFrame"));
    layout->addWidget(m_inner);

    m_toolBar = new QToolBar(QStringLiteral("Control Bar"), m_inner);
    // Qt's saved main window state recognises bars by object name, so the tool bar and the Tools
    // dock each need a fixed one of their own.
    m_toolBar->setObjectName(QString::number(IDR_POSES_TOOLBAR));
    m_toolBar->setIconSize(QSize(16, 15));
    // An id of 0 marks a separator, so these four entries give three buttons with a gap before
    // "Edit image".
    const std::pair<int, const char *> buttons[] = {{CTheDocument::ID_FILE_OPEN, "Open"}, {CTheDocument::ID_FILE_SAVE, "Save"}, {0, nullptr}, {ID_EDIT_IMAGE, "Edit image"}};
    for (const auto &[id, text] : buttons) {
        if (id == 0)
            m_toolBar->addSeparator();
        else
            AddToolBarCommand(m_toolBar, id, QString::fromLatin1(text), CommandPicture(id));
    }
    m_inner->addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_toolsDock = new QDockWidget(QStringLiteral("Tools"), m_inner);
    m_toolsDock->setObjectName(QString::number(IDC_TOOLS_BAR));
    // The Tools bar docks on the left only, though it may also float or be closed.
    m_toolsDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_toolsDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                             QDockWidget::DockWidgetClosable);
    m_tools = new CPosesToolsDlg(m_poses, this, m_toolsDock);
    m_tools->setWindowTitle(QStringLiteral("Tools"));
    m_toolsDock->setWidget(m_tools);
    m_inner->addDockWidget(Qt::LeftDockWidgetArea, m_toolsDock);

    // A failed step leaves the constructor as an exception, so no frame exists without its panes.
    // The stored bar layout is loaded afterwards, when both bars have been added to m_inner.
    if (!CreateClient())
        throw CMyException(E_FAIL, "E_FAIL", "PosesFrame", 1);
    // A stored layout that does not fit these bars is ignored; the default stays.
    ReportExceptions([this] { SafeLoadBarState(*m_inner, kPosesBars); });
}

bool CPosesFrame::CreateClient()
{
    // Two nested splitters: the outer has one row of two columns, the inner sits in the left
    // column with folders above items, and the images fill the right column.
    m_outer = new CMySplitterWnd(m_inner);
    if (!m_outer->CreateStatic(m_inner, 1, 2))
        return false;
    m_outer->setObjectName(QStringLiteral("PosesOuterSplitter"));
    m_innerSplit = new CMySplitterWnd(m_outer);
    if (!m_innerSplit->CreateStatic(m_outer, 2, 1))
        return false;
    m_innerSplit->setObjectName(QStringLiteral("PosesInnerSplitter"));

    m_folders = new CPosesFoldersView(m_doc, this);
    m_items = new CPosesItemsView(m_doc, m_poses, this);
    m_images = new CPosesImagesView(m_doc, m_poses, this, m_tagExtension, nullptr);
    m_images->setObjectName(QStringLiteral("PosesImagesView"));
    // Creating the images view is a separate step that can fail, so it is checked before the pane
    // goes into the splitter.
    if (!m_images->Create())
        return false;
    m_innerSplit->SetPane(0, 0, m_folders);
    m_innerSplit->SetPane(1, 0, m_items);
    m_outer->SetPane(0, 0, m_innerSplit);
    m_outer->SetPane(0, 1, m_images);
    m_inner->setCentralWidget(m_outer);
    // Re-parenting in the splitters hides the panes; they show with the frame.
    for (QWidget *w : std::initializer_list<QWidget *>{m_inner, m_outer, m_innerSplit, m_folders, m_items, m_images})
        w->show();

    m_outer->installEventFilter(this);
    // Each flag records that no stored layout could be loaded for that splitter. The two are
    // independent, so one may keep its stored sizes while the other gets defaults.
    m_outerDefaults = !m_outer->LoadLayout(kPosesSplit1);
    m_innerDefaults = !m_innerSplit->LoadLayout(kPosesSplit2);
    // Does nothing while the frame is being constructed, as it is not visible yet. The event
    // filter installed above calls it again when the outer splitter is resized.
    ApplyDefaultLayout();
    m_outer->RecalcLayout();
    return true;
}

void CPosesFrame::ApplyDefaultLayout()
{
    // The first-run sizes are shares of the frame's client area, known once it has a size.
    if (!m_layoutPending || !isVisible() || width() <= 0 || height() <= 0)
        return;
    // Cleared before the sizes are set, so a resize caused by the work below does not start it
    // again. It also tells SaveState that the splitters now have real sizes.
    m_layoutPending = false;
    const CPosesImagesView::GEOMETRY &units = CPosesImagesView::Geometry();
    if (m_outerDefaults) {
        // For a frame 1200 wide and a horizontal base unit of 6 this passes 400 and 75.
        m_outer->SetColumnInfo(0, width() / 3, units.dbuX * 50 / 4);
        m_outer->SetColumnInfo(1, 0, 0);
        m_outerDefaults = false;
    }
    if (m_innerDefaults) {
        // Multiplies before dividing to keep the integer result close: a height of 900 gives 600,
        // and a vertical base unit of 13 gives 81 (650 / 8).
        m_innerSplit->SetRowInfo(0, height() * 2 / 3, units.dbuY * 50 / 8);
        m_innerSplit->SetRowInfo(1, 0, 0);
        m_innerDefaults = false;
    }
    m_innerSplit->RecalcLayout();
    m_outer->RecalcLayout();
}

bool CPosesFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_outer && event->type() == QEvent::Resize && m_layoutPending)
        ApplyDefaultLayout();
    // The resize is only observed; it still goes on to the splitter.
    return CChildFrame::eventFilter(watched, event);
}

void CPosesFrame::SaveState()
{
    if (m_stateSaved || !m_outer)
        return;
    // Set before the saving starts, so a second call, such as the one from the destructor, does
    // not write the state again.
    m_stateSaved = true;
    // A frame never laid out this run has sizes of nothing: storing them would hide the
    // panes at the next start, so the stored layout stays as it was.
    if (!m_layoutPending) {
        m_outer->SaveLayout(kPosesSplit1);
        m_innerSplit->SaveLayout(kPosesSplit2);
    }
    // Stored even when the frame was never laid out, unlike the splitter sizes.
    SaveBarState(*m_inner, kPosesBars);
}

void CPosesFrame::OnActivateMode()
{
    ShowJobInTitle(m_doc.GetDisplayPath());
    // The folders pane may carry out a waiting rebuild here and call back into the items and
    // images panes. The pending subject is taken up only after all three are active, so it is
    // looked for in the current tree.
    m_folders->SetActive(true);
    m_items->SetActive(true);
    m_images->SetActive(true);
    m_tools->UpdateCommandButtons();
    UpdateToolBarCommands(m_toolBar);
    if (!m_pending.isEmpty()) {
        // Copied and cleared first, so a selection that fails is not tried again at each later
        // activation.
        const QString subject = m_pending;
        m_pending.clear();
        ReportExceptions([&] { SelectSubjectById(subject); });
    }
}

void CPosesFrame::OnDeactivateMode()
{
    m_folders->SetActive(false);
    m_items->SetActive(false);
    m_images->SetActive(false);
}

void CPosesFrame::OnReactivate()
{
    // The images view may have no list yet, in which case the focus stays where it is.
    if (m_images->List())
        m_images->List()->setFocus();
}

bool CPosesFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    // Reached only while the mode shows: the main window leaves the hidden Poses frame out.
    CCmdTarget *panes[] = {m_folders, m_items, m_images};
    // The first pane to accept a command ends the search, so an id handled by two panes goes to
    // the earlier one: folders, then items, then images.
    for (CCmdTarget *pane : panes)
        if (pane && pane->RouteCommand(id, execute, ui))
            return true;
    return HandleOwnCommand(id, execute, ui);
}

void CPosesFrame::OnPoseSets()
{
    // The frame runs its dialog itself; tests answer it through SetPoseSetsRunner.
    if (PoseSetsRunner()) {
        PoseSetsRunner()(m_poses, this);
        return;
    }
    // Runs modally on the frame's own pose settings, so this call returns only when the dialog
    // closes.
    CPoseSetsDlg dialog(m_poses, this);
    dialog.exec();
}

void CPosesFrame::OnAllFoldersChecked()
{
    // Emptied before the list changes, because the subject shown may not be in the new one.
    // OnFoldersChecked keeps the same order.
    m_images->ClearSubject();
    m_items->ShowAllSubjects();
}

void CPosesFrame::OnFoldersChecked(const ID_LIST &folders)
{
    m_images->ClearSubject();
    // The ids are copied into a set with plain string order, not the id order in which the folders
    // pane sends them.
    m_items->ShowFolders(std::set<QString>(folders.Items().begin(), folders.Items().end()));
}

void CPosesFrame::OnSubjectCleared()
{
    m_images->ClearSubject();
    m_current.clear();
}

void CPosesFrame::OnSubjectSelected(const QString &subject)
{
    // An empty id is a valid call meaning that nothing is selected; it is stored as such and the
    // images pane is emptied.
    m_current = subject;
    if (subject.isEmpty())
        m_images->ClearSubject();
    else
        m_images->SelectSubject(subject);
}

void CPosesFrame::ReselectSubject(const QString &subject)
{
    m_current = subject;
    m_items->SelectSubject(subject, false);
}

void CPosesFrame::SelectSubjectById(const QString &subject)
{
    // A remembered subject may be gone by the time it is wanted, and the job may be closed; both
    // cases leave the panes as they are.
    if (subject.isEmpty() || !m_doc.IsOpen() || !m_doc.ItemExists(subject))
        return;
    const QString home = m_doc.GetItemHomeFolder(subject);
    // With "All" already ticked the full list is kept instead of being narrowed to one folder. A
    // subject without a home folder can be found only under "All", so it takes that way too.
    if (m_folders->IsAllChecked() || home.isEmpty())
        m_folders->CheckAll();
    else
        m_folders->CheckOnlyFolder(home);
    // Comes after the folder ticks, since those relist the subjects and the wanted one has to be
    // in the list.
    m_items->SelectSubject(subject, true);
}

void CPosesFrame::OnBarcodeSubject(const QString &text)
{
    // A scan counts only while this mode is showing and a job is open.
    if (!IsActiveMode() || !m_doc.IsOpen())
        return;
    const ID_LIST found = m_doc.FindItemsByUniqueId(text);
    if (found.size() != 1) {
        // No match and several matches are treated alike: the selection stays and a beep follows
        // 200 ms later. The timer is bound to the frame, so it lapses if the frame is destroyed
        // first.
        QTimer::singleShot(200, this, [] { ControlBeep(MB_OK_BEEP); });
        return;
    }
    const QString subject = found.At(0);
    SelectSubjectById(subject);
    if (subject.isEmpty())
        return;
    // Announces the subject to the document's other listeners, before its image. The frame's own
    // handler does not store it as pending, because the mode is active here.
    ItemSelectEvent select(ItemSelectEvent::Single, subject, ID_LIST());
    m_doc.Fire(&select);
    const QString image = m_doc.GetItemPrimaryImage(subject);
    // A subject without a primary image sends the subject event alone.
    if (!image.isEmpty()) {
        ImageSelectEvent imageSelect(ImageSelectEvent::Single, image, ID_LIST());
        m_doc.Fire(&imageSelect);
    }
}

int32_t CPosesFrame::OnEvent(EventSource *source, Event *event)
{
    if (IsEventOf<FileClosingEvent>(event)) {
        // Both ids belong to the job that is closing and would mean nothing in the next one.
        m_current.clear();
        m_pending.clear();
    } else if (auto *scan = EventAs<BCSubjectEvent>(event)) {
        const QString text = scan->text;
        ReportExceptions([&] { OnBarcodeSubject(text); });
    } else if (auto *removed = EventAs<RemoveItemEvent>(event)) {
        // Keeps a deleted subject from being looked for at the next activation.
        if (removed->id == m_pending)
            m_pending.clear();
    } else if (auto *select = EventAs<ItemSelectEvent>(event)) {
        // Only single selections made while the mode is hidden are remembered, and the latest one
        // wins. Other forms leave an earlier pending id in place.
        if (select->form == ItemSelectEvent::Single && !IsActiveMode())
            m_pending = select->id;
    } else if (IsEventOf<IdleTimeEvent>(event)) {
        // The Tools bar's command buttons follow their commands' state like the tool bar's.
        if (IsActiveMode()) {
            m_tools->UpdateCommandButtons();
            UpdateToolBarCommands(m_toolBar);
        }
    }
    // Each event is passed on, including those handled above, so the base class can do its own
    // part.
    return CTheDocumentUser::OnEvent(source, event);
}
