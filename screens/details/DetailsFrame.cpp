/*
 * Builds the Details mode's window and acts as the go-between for its panes. The constructor
 * registers the menu and keys, makes the tool bar and calls CreateClient for the splitters and
 * views; sizes are settled later, when the outer splitter is resized in a visible frame. The
 * folder tree reports a choice through the frame's On...Selected methods, which tell the other two
 * views what to show. Commands enter through RouteCommand and go to an open editor, then the
 * panes, then the frame itself. Events enter through OnEvent; a subject chosen while the mode is
 * hidden waits in m_pending until OnActivateMode selects it.
 */
#include "screens/details/DetailsFrame.h"

#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "screens/details/DetailsMetrics.h"
#include "screens/details/DetailsServices.h"
#include "screens/details/OtherDetailsView.h"
#include "shell/BarState.h"
#include "shell/MenuResources.h"
#include "shell/ShellEvents.h"
#include "shell/ToolPictures.h"
#include "common/AppEvents.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/SplitterWnd.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "images/ImageLinkEvents.h"
#include "screens/details/DetailsFoldersView.h"
#include "shell/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QIcon>
#include <QVBoxLayout>

namespace {

// Each prefix serves both the load at start-up and the save in SaveState. Changing one orphans the
// stored layout, and the frame falls back to its default arrangement.
const QString kDetailsSplit1 = QStringLiteral("Details Frame\\Split 1\\");
const QString kDetailsSplit2 = QStringLiteral("Details Frame\\Split 2\\");
const QString kDetailsBars = QStringLiteral("Details Frame\\Bars\\");

// The commands the frame offers to all three panes.
bool IsDetailsPaneCommand(int id)
{
    // An id listed here runs in each pane that reports it enabled; an id left out goes to the
    // first pane that accepts it. RouteCommand makes that distinction.
    return id == ID_EDIT_DELETE || id == CDetailsFoldersView::ID_RENAME || id == CDetailsDataItemsPage::ID_DELETE_WITH_IMAGES;
}

} // namespace

// A shortcut is written twice, as text after the tab in the menu entry and as a row in the key
// table below, so a change to one needs the same change in the other. Menu and keys are registered
// under the same id, kMenuId, which GetMenuId also returns.
void RegisterDetailsResources()
{
    using M = MenuItemDef;
    MenuDef menu;
    menu.popups.push_back(ApplicationFileMenu());
    menu.popups.push_back(M::Popup(QStringLiteral("&Edit"),
                                   {
                                       M::Command(ID_EDIT_SELECT_ALL, QStringLiteral("Select &all\tCtrl+A")),
                                       M::Command(ID_EDIT_DELETE, QStringLiteral("&Delete\tDel")),
                                       M::Command(CDetailsDataItemsPage::ID_DELETE_WITH_IMAGES, QStringLiteral("Delete along with image(s)\tAlt+Del")),
                                       M::Command(CDetailsFoldersView::ID_RENAME, QStringLiteral("&Rename")),
                                       M::Separator(),
                                       M::Command(CTheDocument::ID_DETAILS_FIELDS, QStringLiteral("&Fields ...")),
                                   }));
    menu.popups.push_back(M::Popup(QStringLiteral("F&olders"),
                                   {
                                       M::Command(ID_FOLDER_NEW, QStringLiteral("&New\tCtrl+F")),
                                       M::Command(CDetailsFoldersView::ID_RENAME, QStringLiteral("&Rename")),
                                       M::Command(ID_EDIT_DELETE, QStringLiteral("&Delete\tDel")),
                                   }));
    menu.popups.push_back(M::Popup(QStringLiteral("&Subjects"),
                                   {
                                       M::Command(CDetailsDataItemsPage::ID_DUPLICATE, QStringLiteral("D&uplicate ...\tCtrl+D")),
                                       M::Command(CDetailsDataItemsPage::ID_DUPLICATE_WITH_IMAGES, QStringLiteral("Duplicate including &image(s)\tShift+Ctrl+D")),
                                       M::Command(ID_SET_HOME_FOLDER, QStringLiteral("Set &home folder\tCtrl+H")),
                                       M::Separator(),
                                       M::Command(CDetailsDataItemsPage::ID_POPULATE, QStringLiteral("&Populate field ...")),
                                       M::Command(CDetailsDataItemsPage::ID_CHANGE_CASE, QStringLiteral("Change field &case ...")),
                                       M::Command(CDetailsDataItemsPage::ID_FROM_UNMATCHED_IMAGES, QStringLiteral("Create for &unmatched images ...")),
                                       M::Separator(),
                                       M::Command(ID_IMPORT_TEXT, QStringLiteral("&Import text file ...\tCtrl+I")),
                                       M::Command(ID_EXPORT_TEXT, QStringLiteral("&Export text file ...")),
                                   }));
    menu.popups.push_back(M::Popup(QStringLiteral("&Orders"),
                                   {
                                       M::Command(CDetailsDataItemsPage::ID_ADD_ORDER, QStringLiteral("&Add order ...\tF3")),
                                       M::Command(CDetailsDataItemsPage::ID_REMOVE_ORDER, QStringLiteral("&Remove order\tShift+Ctrl+F3")),
                                       M::Separator(),
                                       M::Command(CDetailsDataItemsPage::ID_ASSUME_PAID, QStringLiteral("Assume orders are paid")),
                                       M::Command(CDetailsDataItemsPage::ID_ASSUME_UNPAID, QStringLiteral("Assume orders are unpaid")),
                                       M::Separator(),
                                       M::Command(CDetailsDataItemsPage::ID_MARK_PAID, QStringLiteral("Mark &paid\tCtrl+Num+")),
                                       M::Command(CDetailsDataItemsPage::ID_MARK_UNPAID, QStringLiteral("Mark &unpaid\tCtrl+Num-")),
                                       M::Command(CDetailsDataItemsPage::ID_ENTER_COMMENT, QStringLiteral("Enter &comment\tCtrl+Num*")),
                                       M::Separator(),
                                       M::Popup(QStringLiteral("&Reports"), ReportCommandMenuItems()),
                                   }));
    RegisterMenuResource(CDetailsFrame::kMenuId, std::move(menu));

    // The table begins with the keys shared between modes, and this mode's own are appended after
    // them. ID_RETOUCH has a key here but no entry in the menus spelled out above; the subjects
    // page answers it.
    std::vector<AccelDef> keys = ShellModeAndFileKeys();
    const std::vector<AccelDef> own = {
        {Qt::Key_A, Qt::ControlModifier, ID_EDIT_SELECT_ALL},
        {Qt::Key_Delete, Qt::NoModifier, ID_EDIT_DELETE},
        {Qt::Key_Delete, Qt::AltModifier, CDetailsDataItemsPage::ID_DELETE_WITH_IMAGES},
        {Qt::Key_D, Qt::ControlModifier, CDetailsDataItemsPage::ID_DUPLICATE},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, CDetailsDataItemsPage::ID_DUPLICATE_WITH_IMAGES},
        {Qt::Key_H, Qt::ControlModifier, ID_SET_HOME_FOLDER},
        {Qt::Key_R, Qt::ControlModifier, ID_RETOUCH},
        {Qt::Key_F3, Qt::NoModifier, CDetailsDataItemsPage::ID_ADD_ORDER},
        {Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier, CDetailsDataItemsPage::ID_REMOVE_ORDER},
        {Qt::Key_Plus, Qt::ControlModifier, CDetailsDataItemsPage::ID_MARK_PAID},
        {Qt::Key_Minus, Qt::ControlModifier, CDetailsDataItemsPage::ID_MARK_UNPAID},
        {Qt::Key_Asterisk, Qt::ControlModifier, CDetailsDataItemsPage::ID_ENTER_COMMENT},
        {Qt::Key_F, Qt::ControlModifier, ID_FOLDER_NEW},
        {Qt::Key_I, Qt::ControlModifier, ID_IMPORT_TEXT},
    };
    keys.insert(keys.end(), own.begin(), own.end());
    RegisterAcceleratorResource(CDetailsFrame::kMenuId, std::move(keys));
}

// The services are moved into m_services, so the body has to read them from the member and not
// from the emptied parameter. CreateClient comes last because it parents the outer splitter to
// m_host and hands m_services to the views.
CDetailsFrame::CDetailsFrame(CTheDocument *doc, DetailsServices services, QWidget *parent)
    : CChildFrame(parent), CTheDocumentUser(doc), m_services(std::move(services))
{
    RegisterDetailsResources();
    AppEventSource().Attach(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A main window always starts as a window of its own; the bars' host is a plain child.
    m_host = new QMainWindow(this);
    m_host->setWindowFlags(Qt::Widget);
    m_host->setObjectName(QStringLiteral("DetailsFrameHost"));
    layout->addWidget(m_host);

    m_toolBar = new QToolBar(QStringLiteral("Control Bar"), m_host);
    // Qt tells a main window's tool bars apart by object name when their state is saved, so this
    // name has to stay the same from run to run. Here it is the text 507.
    m_toolBar->setObjectName(QString::number(kToolBarId));
    m_toolBar->setIconSize(QSize(16, 15));
    // An id of 0 marks a separator. The loop handles it before the text is used, so the null text
    // beside it is never converted.
    const std::pair<int, const char *> buttons[] = {
        {CTheDocument::ID_FILE_NEW, "New"}, {CTheDocument::ID_FILE_OPEN, "Open"}, {CTheDocument::ID_FILE_SAVE, "Save"}, {0, nullptr}, {ID_EDIT_DELETE, "Delete"}, {0, nullptr},
        {ID_FOLDER_NEW, "New Folder"}, {ID_SET_HOME_FOLDER, "Set Home Folder"}, {0, nullptr}, {ID_IMPORT_TEXT, "Import text file"},
        {ID_EXPORT_TEXT, "Export text file"},
    };
    for (const auto &[id, text] : buttons) {
        if (id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        // The base routes a button through the main window (which reaches this frame when
        // it is the active mode) and keeps its state from the same routing, so a command
        // nothing handles yet shows disabled.
        AddToolBarCommand(m_toolBar, id, QString::fromLatin1(text), CommandPicture(id));
    }
    // The bar has to be in the host before the stored state is loaded, since that state is applied
    // to bars the host already has.
    m_host->addToolBar(Qt::TopToolBarArea, m_toolBar);
    // A saved layout that does not fit is ignored; the default stays.
    ReportExceptions([this] { SafeLoadBarState(*m_host, kDetailsBars); });

    OnCommand(CTheDocument::ID_DETAILS_FIELDS, [this] {
        if (GetDocument())
            ReportExceptions([this] { GetDocument()->OnFields(); });
    }, [this](CmdUI &ui) { ui.enabled = GetDocument() && GetDocument()->IsOpen(); });
    // The handler takes its own copy of the exchange pointer, so the object stays alive for the
    // whole call even if m_services were changed meanwhile. Without an exchange the command does
    // nothing.
    OnCommand(ID_IMPORT_TEXT, [this] {
        if (const auto exchange = m_services.exchange)
            ReportExceptions([&] { exchange->ImportTextFile(*GetDocument(), this); });
    }, [this](CmdUI &ui) {
        const auto &exchange = m_services.exchange;
        // An exchange may serve import without export or the reverse, so each command asks for its
        // own ability and also needs an open job.
        ui.enabled = exchange && exchange->ServesImportTextFile() && GetDocument() && GetDocument()->IsOpen();
    });
    OnCommand(ID_EXPORT_TEXT, [this] {
        if (const auto exchange = m_services.exchange)
            ReportExceptions([&] { exchange->ExportTextFile(*GetDocument(), this); });
    }, [this](CmdUI &ui) {
        const auto &exchange = m_services.exchange;
        ui.enabled = exchange && exchange->ServesExportTextFile() && GetDocument() && GetDocument()->IsOpen();
    });

    CreateClient();
}

CDetailsFrame::~CDetailsFrame()
{
    // The layout is saved here because the host and splitters are child widgets, which Qt deletes
    // only later, in the base class destructor. Detaching ends the Attach made in the constructor,
    // so the event source keeps no pointer to a dead frame.
    SaveState();
    AppEventSource().Detach(this);
}

// Nests a splitter of two rows inside the left column of a splitter of two columns: folders above
// the other details, subjects to the right. The views are created before they are put into panes,
// and a view that fails to create ends the work with false, leaving the host without a central
// widget.
bool CDetailsFrame::CreateClient()
{
    m_outer = new CMySplitterWnd(m_host);
    m_outer->CreateStatic(m_host, 1, 2);
    m_outer->setObjectName(QStringLiteral("DetailsOuterSplitter"));
    m_inner = new CMySplitterWnd(m_outer);
    m_inner->CreateStatic(m_outer, 2, 1);
    m_inner->setObjectName(QStringLiteral("DetailsInnerSplitter"));
    m_folders = new CDetailsFoldersView(GetDocument(), this);
    m_other = new COtherDetailsView(GetDocument(), m_services.graphics);
    m_data = new CDetailsDataView(GetDocument(), m_services);
    if (!m_folders->Create() || !m_other->Create() || !m_data->Create())
        return false;
    m_inner->SetPane(0, 0, m_folders);
    m_inner->SetPane(1, 0, m_other);
    m_outer->SetPane(0, 0, m_inner);
    m_outer->SetPane(0, 1, m_data);
    m_host->setCentralWidget(m_outer);
    // Re-parenting in the splitters' creation hides them; the panes show with the frame.
    for (QWidget *w : {static_cast<QWidget *>(m_host), static_cast<QWidget *>(m_outer), static_cast<QWidget *>(m_inner), static_cast<QWidget *>(m_folders),
                       static_cast<QWidget *>(m_other), static_cast<QWidget *>(m_data)})
        w->show();

    // The first-run sizes are shares of the frame, applied once the splitters have their size.
    m_outer->installEventFilter(this);
    // Each splitter decides for itself: one with a stored layout keeps it, and one without gets
    // its default sizes in ApplyDefaultLayout.
    m_outerDefaults = !m_outer->LoadLayout(kDetailsSplit1);
    m_innerDefaults = !m_inner->LoadLayout(kDetailsSplit2);
    // During construction the frame is not visible yet, so this call returns at once and
    // m_layoutPending stays true. The event filter installed above makes the later attempt that
    // succeeds.
    ApplyDefaultLayout();
    m_outer->RecalcLayout();
    return true;
}

void CDetailsFrame::ApplyDefaultLayout()
{
    // The first-run sizes come from the frame's client area, known once it has a size.
    if (!isVisible() || width() <= 0 || height() <= 0 || !m_layoutPending)
        return;
    // Cleared even when both layouts came from storage. From here on the sizes count as real,
    // which is also what allows SaveState to store them.
    m_layoutPending = false;
    const ui::DialogBaseUnits units = DetailsBaseUnits();
    if (m_outerDefaults) {
        // A frame 1200 wide gives the folder column 400. With a base unit of 8 the last argument
        // is 8 * 50 / 4 = 100, which is 50 horizontal dialog units in pixels.
        m_outer->SetColumnInfo(0, width() / 3, units.cx * 50 / 4);
        m_outer->SetColumnInfo(1, 0, 0);
        m_outerDefaults = false;
    }
    if (m_innerDefaults) {
        // The folder tree gets two thirds of the height: 900 gives 600. Vertical dialog units
        // divide by 8, so a base unit of 16 gives 16 * 50 / 8 = 100.
        m_inner->SetRowInfo(0, height() * 2 / 3, units.cy * 50 / 8);
        m_inner->SetRowInfo(1, 0, 0);
        m_innerDefaults = false;
    }
    m_inner->RecalcLayout();
    m_outer->RecalcLayout();
}

void CDetailsFrame::resizeEvent(QResizeEvent *event)
{
    CChildFrame::resizeEvent(event);
}

bool CDetailsFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Each resize of the outer splitter tries again until ApplyDefaultLayout finds the frame
    // visible and with a size. The event is still passed on, so the splitter handles its resize as
    // usual.
    if (watched == m_outer && event->type() == QEvent::Resize && m_layoutPending)
        ApplyDefaultLayout();
    return CChildFrame::eventFilter(watched, event);
}

void CDetailsFrame::SaveState()
{
    // The flag makes a second call harmless, and the null check covers a frame whose splitters
    // were never made.
    if (m_stateSaved || !m_outer)
        return;
    m_stateSaved = true;
    // A frame never laid out this session has sizes of nothing: storing them would hide the
    // panes at the next start, so the stored layout stays as it was.
    if (!m_layoutPending) {
        m_outer->SaveLayout(kDetailsSplit1);
        m_inner->SaveLayout(kDetailsSplit2);
    }
    SaveBarState(*m_host, kDetailsBars);
}

void CDetailsFrame::OnDeactivateMode()
{
    // m_active on the view is kept in step with SetActive here and in OnActivateMode, so repeated
    // calls in the same direction reach the view only once.
    if (m_data && m_data->m_active) {
        m_data->m_active = false;
        m_data->SetActive(false);
    }
}

void CDetailsFrame::OnActivateMode()
{
    if (CTheDocument *doc = GetDocument()) {
        if (QWidget *main = window(); main && main != this)
            main->setWindowTitle(doc->MainWindowTitle());
    }
    if (m_data && !m_data->m_active) {
        m_data->m_active = true;
        m_data->SetActive(true);
    }
    if (!m_pending.isEmpty()) {
        // The id is copied and m_pending cleared before the selection starts. If SelectSubject
        // throws, the error is reported once and the same subject is not tried again at the next
        // activation.
        const QString item = m_pending;
        m_pending.clear();
        ReportExceptions([&] { SelectSubject(item); });
    }
}

// The three callbacks from the folder tree always change both other views together, so the details
// grid never describes something other than what the table lists.
void CDetailsFrame::OnAllSelected()
{
    m_data->ShowAllItems();
    m_other->ShowFileDetails();
}

void CDetailsFrame::OnRootSelected()
{
    m_data->ShowNoItems();
    m_other->Clear();
}

void CDetailsFrame::OnFolderSelected(const QString &folder)
{
    m_data->ShowFolderItems(folder);
    m_other->ShowFolderDetails(folder);
}

// Shows the subject in its home folder, unless the tree already stands on all subjects or there is
// no home folder; then the full list is used. The list is chosen before the row, because a subject
// can only be selected in a list that holds it. An unknown id changes nothing.
void CDetailsFrame::SelectSubject(const QString &item)
{
    CTheDocument *doc = GetDocument();
    if (!doc || !doc->ItemExists(item))
        return;
    const QString home = doc->GetItemHomeFolder(item);
    if (m_folders->IsAllSelected() || home.isEmpty())
        m_folders->SelectAll();
    else
        m_folders->SelectFolder(home);
    m_data->SelectItem(item);
}

void CDetailsFrame::OnSubjectScanned(const QString &text)
{
    CTheDocument *doc = GetDocument();
    if (!doc)
        return;
    const ID_LIST found = doc->FindItemsByUniqueId(text);
    // Only a single match is acted on. No match, or several subjects sharing the scanned id,
    // leaves the selection alone and ends in the beep.
    if (found.size() == 1) {
        const QString item = found.At(0);
        SelectSubject(item);
        // The event tells the other modes about the choice. This frame's own OnEvent does not
        // store it as pending while the mode is active.
        ItemSelectEvent select(ItemSelectEvent::Single, item, ID_LIST());
        doc->FireEvent(select);
        const QString image = doc->GetItemPrimaryImage(item);
        if (!image.isEmpty()) {
            ImageSelectEvent imageSelect(ImageSelectEvent::Single, image, ID_LIST());
            doc->FireEvent(imageSelect);
        }
        return;
    }
    QTimer::singleShot(200, this, [] { ControlBeep(); });
}

bool CDetailsFrame::PreTranslateKey(QKeyEvent *event)
{
    // Only Shift, Ctrl and Alt are looked at, so Del on the numeric keypad counts as plain Del
    // although Qt adds a keypad modifier to it.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() != Qt::Key_Delete || mods != Qt::NoModifier)
        return false;
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // A line edit outside this frame is left alone. For one inside, returning true below consumes
    // the key, so it cannot also become ID_EDIT_DELETE and remove subjects.
    if (!edit || !isAncestorOf(edit))
        return false;
    edit->del();
    return true;
}

// Serves both as a query and as an order: ui, when given, receives the state, and execute makes
// the command run. True means the command was taken here, even if its state came out disabled.
bool CDetailsFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    // Delete and Select all from the menu or the tool bar while a cell editor is open act on
    // the editor; a Delete while a folder's name is being edited removes that folder, as it
    // shows chosen (the keys typed into either editor are the editor's, PreTranslateKey).
    if (id == ID_EDIT_DELETE || id == ID_EDIT_SELECT_ALL) {
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        if (edit && id == ID_EDIT_DELETE && m_folders && m_folders->isAncestorOf(edit))
            edit = nullptr;
        if (edit && isAncestorOf(edit)) {
            if (ui)
                *ui = CmdUI{};
            if (execute) {
                if (id == ID_EDIT_SELECT_ALL)
                    edit->selectAll();
                else
                    edit->del();
            }
            return true;
        }
    }
    CCmdTarget *panes[] = {m_folders, nullptr, m_data};
    if (IsDetailsPaneCommand(id)) {
        CmdUI combined;
        combined.enabled = false;
        for (CCmdTarget *pane : panes) {
            if (!pane)
                continue;
            // Each pane is first asked for its state without executing, and the command runs only
            // where it is enabled. One willing pane is enough to enable the command for the whole
            // frame.
            CmdUI state;
            if (pane->RouteCommand(id, false, &state) && state.enabled) {
                combined.enabled = true;
                combined.checked = combined.checked || state.checked;
                if (execute)
                    pane->RouteCommand(id, true, nullptr);
            }
        }
        if (ui)
            *ui = combined;
        return true;
    }
    // Other commands stop at the first taker, the folder tree before the subjects view. The
    // frame's own handlers, such as import and export, are reached only when neither takes the id.
    for (CCmdTarget *pane : panes)
        if (pane && pane->RouteCommand(id, execute, ui))
            return true;
    return HandleOwnCommand(id, execute, ui);
}

int32_t CDetailsFrame::OnEvent(EventSource *source, Event *event)
{
    if (IsEventOf<FileClosingEvent>(event)) {
        // A waiting subject belongs to the job being closed, so it must not be looked up in the
        // next one.
        m_pending.clear();
    } else if (IsEventOf<IdleTimeEvent>(event)) {
        if (IsActiveMode())
            UpdateToolBarCommands(m_toolBar);
    } else if (auto *scan = EventAs<BCSubjectEvent>(event)) {
        if (IsActiveMode())
            OnSubjectScanned(scan->text);
    } else if (auto *select = EventAs<ItemSelectEvent>(event)) {
        // Only the latest choice is kept: two subjects chosen in other modes, one after the other,
        // leave just the second to be selected on activation.
        if (!IsActiveMode())
            m_pending = select->id;
    } else if (auto *removed = EventAs<RemoveItemEvent>(event)) {
        if (removed->id == m_pending)
            m_pending.clear();
    }
    // Each event goes on to the base class, including those handled above.
    return CTheDocumentUser::OnEvent(source, event);
}
