/*
 * Turns what is typed, picked or scanned in a find bar into match rows that can be stepped
 * through. Typing in a lookup field goes through ListCandidates to the side's pick list; a chosen
 * object goes through FindRowsMatchedWith into m_found, and SelectFound moves through that result.
 * Document events refill a menu or mark a side stale, so the index work waits for the next lookup.
 * A derived bar creates its fields, menus and buttons before it calls StartFollowing, because
 * OnJobClosed, run from there at once, already uses them.
 */
#include "shell/FindBar.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/details/DetailsEvents.h"
#include "shell/CommandIds.h"
#include "shell/CommandTarget.h"
#include "shell/ShellEvents.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Life and building.

CFindBar::CFindBar(CTheDocument &doc, int keyFieldId, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_keyFieldId(keyFieldId)
{
}

CFindBar::~CFindBar()
{
    qApp->removeEventFilter(this);
    if (m_attached) {
        m_doc.Detach(this);
        AppEventSource().Detach(this);
    }
}

// The handlers read m_found when the command runs, so one registration serves later searches too.
// Commands() is pure virtual here, so the derived class makes this call, not the base constructor.
void CFindBar::RegisterFoundStepping()
{
    Commands().OnCommand(
        ID_FIND_NEXT, [this] { SelectFound(m_found.index + 1); },
        [this](CmdUI &ui) { ui.enabled = m_found.CanNext(); });
    Commands().OnCommand(
        ID_FIND_PREVIOUS, [this] { SelectFound(m_found.index - 1); },
        [this](CmdUI &ui) { ui.enabled = m_found.CanPrevious(); });
}

// Id 0 must stay unused, because FocusedField returns 0 for no field. A repeated id replaces the
// earlier entry.
QLineEdit *CFindBar::AddField(int id, QLineEdit *edit)
{
    m_fields[id] = edit;
    return edit;
}

QLineEdit *CFindBar::Field(int id) const
{
    const auto it = m_fields.find(id);
    return it == m_fields.end() ? nullptr : it->second;
}

// Call AddField for id first: the field is looked up here and used without a null check.
// textChanged also reports text set by code, textEdited only the user's typing, so the signal
// decides whether setText lists candidates. The bool indexes m_lookupFields, false as 0 and true
// as 1.
void CFindBar::WatchLookupField(int id, bool folders, void (QLineEdit::*changed)(const QString &))
{
    QLineEdit *edit = Field(id);
    QObject::connect(edit, changed, this, [this, edit, folders] { ListCandidates(folders, edit); });
    edit->installEventFilter(this);
    m_lookupFields[folders].push_back(id);
}

void CFindBar::CreatePickLists(int folderListId, int subjectListId)
{
    m_folderList = std::make_unique<CObjectPickList>(*this, folderListId, [this] { OnPickListChosen(true); });
    m_subjectList = std::make_unique<CObjectPickList>(*this, subjectListId, [this] { OnPickListChosen(false); });
}

void CFindBar::SetUpStepButtons(QPushButton *previous, QPushButton *next)
{
    m_previous = previous;
    m_next = next;
    for (QPushButton *b : {m_previous, m_next}) {
        b->setFlat(true);
        // Otherwise a click could take the focus from the field being typed in.
        b->setFocusPolicy(Qt::NoFocus);
    }
    QObject::connect(m_next, &QPushButton::clicked, this, [this] { ExecuteCommand(Commands(), ID_FIND_NEXT); });
    QObject::connect(m_previous, &QPushButton::clicked, this, [this] { ExecuteCommand(Commands(), ID_FIND_PREVIOUS); });
}

void CFindBar::WatchLookupMenus()
{
    for (const bool folders : {true, false})
        Side(folders).menu->SetNotifyHandler([this, folders](QWidget *, int code, void *) -> LRESULT {
            if (code == CMenuListCtl::NM_CHOSEN)
                ApplyLookupField(folders);
            return 0;
        });
}

void CFindBar::StartFollowing()
{
    AppEventSource().Attach(this);
    m_doc.Attach(this);
    m_attached = true;
    // The closed state comes first, so the controls start disabled and the menus empty. A job
    // opened before the bar attached sends it no open event, hence the direct call below.
    OnJobClosed();
    if (m_doc.IsOpen())
        OnJobOpened();
    // A press anywhere but the field with the focus or a pick list hides the lists.
    qApp->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Job, lookup menus and indexes.

void CFindBar::OnJobOpened()
{
    // Refilling may keep an earlier choice, but the loop below selects key 0 on both sides and
    // applies it, so a job starts on "[name]". Applying also enables the lookup fields.
    RefillLookupList(true);
    RefillLookupList(false);
    for (QWidget *w : std::initializer_list<QWidget *>{m_folders.menu, m_subjects.menu, m_findBy->button(0),
                                                       m_findBy->button(1), Field(m_keyFieldId)})
        w->setEnabled(true);
    for (const bool folders : {true, false}) {
        Side(folders).menu->SelectKey(0);
        ApplyLookupField(folders);
    }
    m_jobOpen = true;
    UpdateButtons();
}

void CFindBar::OnJobClosed()
{
    m_jobOpen = false;
    m_found.Clear();
    for (const bool folders : {true, false}) {
        SIDE &side = Side(folders);
        side.menu->RemoveAllItems();
        side.menu->setEnabled(false);
        side.index.clear();
        side.stale = true;
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_findBy->button(0), m_findBy->button(1)})
        w->setEnabled(false);
    for (auto &[id, edit] : m_fields)
        edit->setEnabled(false);
    HidePickLists();
    UpdateButtons();
}

// Refill returns true when it fell back to "[name]", and then the new lookup must be applied. When
// it kept the choice, the field, the index and the enabled state stay as they are.
void CFindBar::RefillLookupList(bool folders)
{
    if (Side(folders).Refill(m_doc, folders))
        ApplyLookupField(folders);
}

void CFindBar::ApplyLookupField(bool folders)
{
    SIDE &side = Side(folders);
    // Below 0 nothing is selected, 0 is "[name]", and a key k from 1 up stands for entry k - 1 of
    // the side's fields: key 3 takes index 2.
    if (side.menu->GetCurrentKey() < 0) {
        side.field.clear();
        side.index.clear();
        EnableLookupFields(folders, false);
        return;
    }
    // Made when a lookup first reads it: a job of many subjects opens without reading every
    // subject's lookup text (twice, as the field lists and the fields are set up).
    side.TakeMenuField();
    side.stale = true;
    EnableLookupFields(folders, true);
}

void CFindBar::EnableLookupFields(bool folders, bool enable)
{
    for (int id : m_lookupFields[folders])
        Field(id)->setEnabled(enable);
}

void CFindBar::ListCandidates(bool folders, QLineEdit *edit)
{
    findbar::TypeAhead(m_doc, Side(folders), folders, *PickList(folders), *edit);
}

// ---------------------------------------------------------------------------------------------
// Finding.

QString CFindBar::TakeChosenObject(bool folders)
{
    CObjectPickList *list = PickList(folders);
    const QString object = list->GetSelectedKey();
    if (!object.isEmpty())
        list->HideList();
    return object;
}

void CFindBar::FindFromList(bool folders, QLineEdit *field)
{
    const QString object = TakeChosenObject(folders);
    if (object.isEmpty()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    FindRowsMatchedWith(object);
    findbar::FocusAll(field);
}

void CFindBar::FindRowsMatchedWith(const QString &object)
{
    if (!m_found.Find(m_doc, object))
        ControlBeep(MB_OK_BEEP);
    // Needed after a failed search as well: Find has then replaced the old rows with an empty
    // result, and the buttons must follow.
    UpdateButtons();
}

void CFindBar::SelectFound(int index)
{
    if (m_found.Select(m_doc, index))
        UpdateButtons();
}

QString CFindBar::ImageOfKeyField()
{
    const QString text = Field(m_keyFieldId)->text();
    // Button id 1 means tag. An empty field skips the search, and an error during it leaves the
    // image empty, so the one test below beeps for both.
    const QString image =
        text.isEmpty() ? QString() : findbar::ImageByNumberOrTag(m_doc, text, m_findBy->checkedId() == 1);
    if (image.isEmpty())
        ControlBeep(MB_OK_BEEP);
    return image;
}

QString CFindBar::ScannedSubject(const QString &text, int beepDelay)
{
    ID_LIST subjects;
    ReportExceptions([&] { subjects = m_doc.FindItemsByUniqueId(text); });
    // An exception in the search is reported and leaves the list empty, so it ends in the same
    // beep as no match.
    if (subjects.size() != 1) {
        BeepLater(beepDelay);
        return QString();
    }
    return subjects.At(0);
}

void CFindBar::BeepLater(int milliseconds)
{
    QTimer::singleShot(milliseconds, [] { ControlBeep(MB_OK_BEEP); });
}

void CFindBar::UpdateButtons()
{
    // Both buttons are set together in SetUpStepButtons, so testing one is enough.
    if (!m_next)
        return;
    m_next->setEnabled(m_found.CanNext());
    m_previous->setEnabled(m_found.CanPrevious());
}

void CFindBar::HidePickLists()
{
    if (m_folderList) {
        m_folderList->HideList();
        m_subjectList->HideList();
    }
}

// ---------------------------------------------------------------------------------------------
// Events and keys.

int32_t CFindBar::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        OnJobOpened();
    } else if (IsEventOf<FileCloseEvent>(event)) {
        OnJobClosed();
    } else if (IsEventOf<DetailFoldersFieldsChangedEvent>(event)) {
        RefillLookupList(true);
    } else if (IsEventOf<DetailItemsFieldsChangedEvent>(event)) {
        RefillLookupList(false);
    } else if (IsEventOf<AddFolderEvent>(event) || IsEventOf<RemoveFolderEvent>(event)
               || IsEventOf<RenameFolderEvent>(event)) {
        // Just the flag is set: a hundred added folders cost one rebuild at the next lookup, not a
        // hundred.
        m_folders.stale = true;
    } else if (IsEventOf<AddItemEvent>(event) || IsEventOf<RemoveItemEvent>(event)
               || IsEventOf<ChangeItemEvent>(event)) {
        m_subjects.stale = true;
    } else if (auto *scan = EventAs<BCSubjectEvent>(event)) {
        OnSubjectScan(scan->text);
    }
    return 0;
}

bool CFindBar::IsFolderField(int id) const
{
    const std::vector<int> &ids = m_lookupFields[true];
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

int CFindBar::FocusedField() const
{
    QWidget *focus = QApplication::focusWidget();
    int id = 0;
    for (const auto &[fieldId, edit] : m_fields)
        if (edit == focus)
            id = fieldId;
    return id;
}

bool CFindBar::PreTranslateKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int id = FocusedField();
    if (!id)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return OnFieldEnter(id, event);
    case Qt::Key_Escape:
        if (id == m_keyFieldId)
            return false;
        PickList(IsFolderField(id))->HideList();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (id == m_keyFieldId)
            return false;
        // A field not registered for folders counts as a subject field, so the arrows in a derived
        // bar's extra field move the subject list unless StepPickList is overridden.
        StepPickList(IsFolderField(id), event->key() == Qt::Key_Up ? -1 : 1);
        return true;
    default: return false;
    }
}

void CFindBar::StepPickList(bool folders, int direction)
{
    PickList(folders)->Step(direction);
}

bool CFindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here: only focus losses and presses matter.
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::MouseButtonPress) {
        // Collected afresh for each such event, so fields and lists added later are included. A
        // list not made yet is passed as null, which HideListsOn skips.
        std::vector<findbar::ListAndFields> lists;
        for (const bool folders : {true, false}) {
            findbar::ListAndFields entry{PickList(folders), {}};
            for (int id : m_lookupFields[folders])
                entry.fields.push_back(Field(id));
            lists.push_back(std::move(entry));
        }
        findbar::HideListsOn(watched, event, lists);
    }
    return QWidget::eventFilter(watched, event);
}

void CFindBar::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    // The lists are separate windows at fixed screen positions and would stay behind when the bar
    // moves in its parent.
    HidePickLists();
}
