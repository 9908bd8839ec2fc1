// The Find & Match bar and the miscellaneous-text dialog.
#include "screens/match/FindAndMatchDlg.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/MatchEvents.h"
#include "document/details/DetailsEvents.h"
#include "platform/ui/DialogLayout.h"
#include "shell/ShellEvents.h"
#include "common/AppEvents.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace {

int g_findBeepDelay = 200;

} // namespace

void CFindAndMatchDlg::SetBeepDelay(int milliseconds)
{
    g_findBeepDelay = milliseconds;
}

// ---------------------------------------------------------------------------------------------
// Life.

CFindAndMatchDlg::CFindAndMatchDlg(CTheDocument &doc, QWidget *parent) : QWidget(parent), m_doc(doc)
{
    setObjectName(QString::number(IDD_BAR));
    RegisterCommands();
}

CFindAndMatchDlg::~CFindAndMatchDlg()
{
    qApp->removeEventFilter(this);
}

QLineEdit *CFindAndMatchDlg::Edit(int id) const
{
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

bool CFindAndMatchDlg::Create()
{
    Build();
    AppEventSource().Attach(this);
    m_doc.Attach(this);
    OnJobClosed();
    if (m_doc.IsOpen())
        OnJobOpened();
    // A press anywhere but the edit with the focus or a pick list hides the lists.
    qApp->installEventFilter(this);
    return true;
}

void CFindAndMatchDlg::Build()
{
    ui::DialogLayout layout(this);
    // A dialog bar keeps its template's size: the dock may not squeeze it.
    setMinimumSize(layout.Rect(0, 0, 104, 252).size());
    resize(minimumSize());
    layout.Group(QStringLiteral("Lookup-via Fields"), -1, 5, 5, 93, 69);
    layout(new QLabel(QStringLiteral("for subjects"), this), -1, 11, 16, 37, 8);
    m_subjectMenu = layout(new CMenuListCtl(this), IDC_SUBJECT_FIELD, 13, 27, 78, 12);
    layout(new QLabel(QStringLiteral("for folders"), this), -1, 11, 43, 43, 8);
    m_folderMenu = layout(new CMenuListCtl(this), IDC_FOLDER_FIELD, 13, 54, 78, 12);
    layout.Group(QStringLiteral("Match image with"), -1, 5, 78, 93, 48);
    layout(new QLabel(QStringLiteral("subject"), this), -1, 11, 91, 28, 8);
    m_edits[IDC_MATCH_SUBJECT] = layout.Edit(IDC_MATCH_SUBJECT, 41, 90, 50);
    layout(new QLabel(QStringLiteral("folder"), this), -1, 11, 108, 28, 8);
    m_edits[IDC_MATCH_FOLDER] = layout.Edit(IDC_MATCH_FOLDER, 41, 107, 50);
    layout.Group(QStringLiteral("Find image"), -1, 5, 130, 93, 45);
    layout(new QLabel(QStringLiteral("with"), this), -1, 11, 142, 14, 8);
    m_keyKind = new QButtonGroup(this);
    layout.Radio(m_keyKind, QStringLiteral("number"), IDC_BY_NUMBER, 0, 28, 141, 39)->setChecked(true);
    layout.Radio(m_keyKind, QStringLiteral("tag"), IDC_BY_TAG, 1, 68, 141, 26);
    layout(new QLabel(QStringLiteral("of"), this), -1, 11, 157, 11, 8);
    m_edits[IDC_IMAGE_KEY] = layout.Edit(IDC_IMAGE_KEY, 41, 155, 50);
    layout.Group(QStringLiteral("Find object"), -1, 5, 179, 93, 67);
    layout(new QLabel(QStringLiteral("subject"), this), -1, 11, 194, 28, 8);
    m_edits[IDC_FIND_SUBJECT] = layout.Edit(IDC_FIND_SUBJECT, 41, 192, 50);
    layout(new QLabel(QStringLiteral("folder"), this), -1, 11, 212, 28, 8);
    m_edits[IDC_FIND_FOLDER] = layout.Edit(IDC_FIND_FOLDER, 41, 210, 50);
    m_previous = layout(new QPushButton(QStringLiteral("<"), this), IDC_PREVIOUS, 62, 227, 13, 12);
    m_next = layout(new QPushButton(QStringLiteral(">"), this), IDC_NEXT, 78, 227, 13, 12);
    m_previous->setFlat(true);
    m_next->setFlat(true);
    m_previous->setFocusPolicy(Qt::NoFocus);
    m_next->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_next, &QPushButton::clicked, this, [this] { ExecuteCommand(*this, ID_FIND_NEXT); });
    QObject::connect(m_previous, &QPushButton::clicked, this, [this] { ExecuteCommand(*this, ID_FIND_PREVIOUS); });

    m_folders.menu = m_folderMenu;
    m_subjects.menu = m_subjectMenu;
    m_folderList = new CObjectPickList(*this, IDC_FOLDER_LIST, [this] { OnPickListChoice(IDC_FOLDER_LIST); });
    m_subjectList = new CObjectPickList(*this, IDC_SUBJECT_LIST, [this] { OnPickListChoice(IDC_SUBJECT_LIST); });
    m_folderList->EnsureCreated();
    m_subjectList->EnsureCreated();

    for (int id : {IDC_FIND_FOLDER, IDC_MATCH_FOLDER, IDC_FIND_SUBJECT, IDC_MATCH_SUBJECT}) {
        QLineEdit *edit = m_edits[id];
        const bool folders = id == IDC_FIND_FOLDER || id == IDC_MATCH_FOLDER;
        QObject::connect(edit, &QLineEdit::textEdited, this, [this, edit, folders] {
            if (folders)
                ListFolderCandidates(edit);
            else
                ListSubjectCandidates(edit);
        });
        edit->installEventFilter(this);
    }
    m_folderMenu->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            OnFolderFieldChosen();
        return 0;
    });
    m_subjectMenu->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            OnSubjectFieldChosen();
        return 0;
    });
}

bool CFindAndMatchDlg::TableLocked() const
{
    return m_doc.IsMatchTableLocked();
}

// ---------------------------------------------------------------------------------------------
// Job, field menus and keys.

void CFindAndMatchDlg::OnJobOpened()
{
    RefreshFolderFieldMenu();
    RefreshSubjectFieldMenu();
    for (QWidget *w : std::initializer_list<QWidget *>{m_folderMenu, m_subjectMenu, m_keyKind->button(0),
                                                       m_keyKind->button(1), m_edits[IDC_IMAGE_KEY]})
        w->setEnabled(true);
    m_folderMenu->SelectKey(0);
    m_subjectMenu->SelectKey(0);
    OnFolderFieldChosen();
    OnSubjectFieldChosen();
    m_jobOpen = true;
    UpdateButtons();
}

void CFindAndMatchDlg::OnJobClosed()
{
    m_jobOpen = false;
    m_found.Clear();
    m_folderMenu->RemoveAllItems();
    m_subjectMenu->RemoveAllItems();
    m_folders.index.clear();
    m_subjects.index.clear();
    m_folders.stale = m_subjects.stale = true;
    for (QWidget *w : std::initializer_list<QWidget *>{m_folderMenu, m_subjectMenu, m_keyKind->button(0), m_keyKind->button(1)})
        w->setEnabled(false);
    for (auto &[id, edit] : m_edits)
        edit->setEnabled(false);
    m_folderList->HideList();
    m_subjectList->HideList();
    UpdateButtons();
}

void CFindAndMatchDlg::RefreshFolderFieldMenu()
{
    RefreshFieldMenu(m_folders, true);
}

void CFindAndMatchDlg::RefreshSubjectFieldMenu()
{
    RefreshFieldMenu(m_subjects, false);
}

void CFindAndMatchDlg::RefreshFieldMenu(SIDE &side, bool folders)
{
    if (side.Refill(m_doc, folders))
        OnFieldChosen(side, folders);
}

void CFindAndMatchDlg::OnFolderFieldChosen()
{
    OnFieldChosen(m_folders, true);
}

void CFindAndMatchDlg::OnSubjectFieldChosen()
{
    OnFieldChosen(m_subjects, false);
}

void CFindAndMatchDlg::OnFieldChosen(SIDE &side, bool folders)
{
    QLineEdit *find = m_edits[folders ? IDC_FIND_FOLDER : IDC_FIND_SUBJECT];
    QLineEdit *match = m_edits[folders ? IDC_MATCH_FOLDER : IDC_MATCH_SUBJECT];
    if (side.menu->GetCurrentKey() < 0) {
        side.field.clear();
        side.index.clear();
        find->setEnabled(false);
        match->setEnabled(false);
        return;
    }
    side.stale = true;
    BuildKeys(side, folders);
    find->setEnabled(true);
    match->setEnabled(!TableLocked());
}

void CFindAndMatchDlg::BuildKeys(SIDE &side, bool folders)
{
    side.Rebuild(m_doc, folders, [](const QString &text) { return text.toUpper(); });
}

void CFindAndMatchDlg::ListFolderCandidates(QLineEdit *edit)
{
    ListCandidates(m_folders, true, edit);
}

void CFindAndMatchDlg::ListSubjectCandidates(QLineEdit *edit)
{
    ListCandidates(m_subjects, false, edit);
}

void CFindAndMatchDlg::ListCandidates(SIDE &side, bool folders, QLineEdit *edit)
{
    findbar::TypeAhead(m_doc, side, folders, *(folders ? m_folderList : m_subjectList), *edit,
                       [](const QString &text) { return text.toUpper(); });
}

// ---------------------------------------------------------------------------------------------
// Matching and finding.

void CFindAndMatchDlg::BeepLater()
{
    QTimer::singleShot(g_findBeepDelay, [] { ControlBeep(MB_OK_BEEP); });
}

bool CFindAndMatchDlg::AskSelectedRow(QString &row)
{
    MatchSelectionRequestEvent request;
    m_doc.Fire(&request);
    row = request.id;
    return request.answered;
}

void CFindAndMatchDlg::MatchSelectedRowWithFolder()
{
    const QString key = m_folderList->GetSelectedKey();
    if (key.isEmpty()) {
        BeepLater();
        return;
    }
    m_folderList->HideList();
    QString row;
    if (!AskSelectedRow(row))
        return;
    ReportExceptions([&] { m_doc.MatchWithFolder(row, key); });
    findbar::FocusAll(m_edits[IDC_MATCH_FOLDER]);
}

void CFindAndMatchDlg::MatchSelectedRowWithSubject()
{
    const QString key = m_subjectList->GetSelectedKey();
    if (key.isEmpty()) {
        BeepLater();
        return;
    }
    m_subjectList->HideList();
    QString row;
    if (!AskSelectedRow(row))
        return;
    ReportExceptions([&] {
        m_doc.MatchWithSubject(row, key);
        ItemSelectEvent select(0, key, ID_LIST());
        m_doc.Fire(&select);
    });
    findbar::FocusAll(m_edits[IDC_MATCH_SUBJECT]);
}

void CFindAndMatchDlg::MatchWithMiscText()
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
    CMatchWithMiscDlg dialog(QString(), this);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (focus)
        focus->setFocus();
    if (!ok)
        return;
    QString row;
    if (AskSelectedRow(row))
        ReportExceptions([&] { m_doc.MatchWithMisc(row, dialog.Text()); });
}

void CFindAndMatchDlg::ChangeMiscText()
{
    QString row;
    if (!AskSelectedRow(row) || row.isEmpty() || !m_doc.IsMatchedWithMisc(row))
        return;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    CMatchWithMiscDlg dialog(m_doc.GetMatchMiscText(row), this);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (focus)
        focus->setFocus();
    if (ok)
        ReportExceptions([&] { m_doc.SetMatchMiscText(row, dialog.Text()); });
}

void CFindAndMatchDlg::FindObject(bool folders)
{
    CObjectPickList *list = folders ? m_folderList : m_subjectList;
    const QString key = list->GetSelectedKey();
    if (key.isEmpty()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    list->HideList();
    FindRowsMatchedWith(key);
    findbar::FocusAll(m_edits[folders ? IDC_FIND_FOLDER : IDC_FIND_SUBJECT]);
}

void CFindAndMatchDlg::FindFolder()
{
    FindObject(true);
}

void CFindAndMatchDlg::FindSubject()
{
    FindObject(false);
}

void CFindAndMatchDlg::FindRowsMatchedWith(const QString &object)
{
    if (!m_found.Find(m_doc, object))
        ControlBeep(MB_OK_BEEP);
    UpdateButtons();
}

void CFindAndMatchDlg::ShowFoundRow(int index)
{
    if (m_found.Select(m_doc, index))
        UpdateButtons();
}

void CFindAndMatchDlg::FindImage()
{
    QLineEdit *edit = m_edits[IDC_IMAGE_KEY];
    const QString text = edit->text();
    if (text.isEmpty()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    const QString image = findbar::ImageByNumberOrTag(m_doc, text, m_keyKind->checkedId() == 1);
    if (image.isEmpty()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    MatchSelectEvent select(m_doc.GetMatchIdForImage(image));
    m_doc.Fire(&select);
    findbar::FocusAll(edit);
}

void CFindAndMatchDlg::OnSubjectBarcode(const QString &text)
{
    if (!m_active || !m_jobOpen)
        return;
    const ID_LIST subjects = m_doc.FindItemsByUniqueId(text);
    if (subjects.size() != 1) {
        BeepLater();
        return;
    }
    QString row;
    if (!AskSelectedRow(row))
        return;
    ReportExceptions([&] {
        m_doc.MatchWithSubject(row, subjects.At(0));
        ItemSelectEvent select(0, subjects.At(0), ID_LIST());
        m_doc.Fire(&select);
    });
}

void CFindAndMatchDlg::OnPickListChoice(int listId)
{
    QWidget *focus = QApplication::focusWidget();
    if (listId == IDC_FOLDER_LIST) {
        if (focus == m_edits[IDC_MATCH_FOLDER])
            MatchSelectedRowWithFolder();
        else if (focus == m_edits[IDC_FIND_FOLDER])
            FindFolder();
    } else {
        if (focus == m_edits[IDC_MATCH_SUBJECT])
            MatchSelectedRowWithSubject();
        else if (focus == m_edits[IDC_FIND_SUBJECT])
            FindSubject();
    }
}

void CFindAndMatchDlg::UpdateButtons()
{
    if (!m_next)
        return;
    m_next->setEnabled(QueryCommand(*this, ID_FIND_NEXT).enabled);
    m_previous->setEnabled(QueryCommand(*this, ID_FIND_PREVIOUS).enabled);
}

// ---------------------------------------------------------------------------------------------
// Events, commands and keys.

int32_t CFindAndMatchDlg::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        OnJobOpened();
    } else if (IsEventOf<FileCloseEvent>(event)) {
        OnJobClosed();
    } else if (IsEventOf<DetailFoldersFieldsChangedEvent>(event)) {
        RefreshFolderFieldMenu();
    } else if (IsEventOf<DetailItemsFieldsChangedEvent>(event)) {
        RefreshSubjectFieldMenu();
    } else if (IsEventOf<AddFolderEvent>(event) || IsEventOf<RemoveFolderEvent>(event) || IsEventOf<RenameFolderEvent>(event)) {
        m_folders.stale = true;
    } else if (IsEventOf<AddItemEvent>(event) || IsEventOf<RemoveItemEvent>(event) || IsEventOf<ChangeItemEvent>(event)) {
        m_subjects.stale = true;
    } else if (IsEventOf<MatchTableLockEvent>(event)) {
        if (m_jobOpen) {
            m_edits[IDC_MATCH_FOLDER]->setEnabled(!TableLocked() && m_folderMenu->GetCurrentKey() >= 0);
            m_edits[IDC_MATCH_SUBJECT]->setEnabled(!TableLocked() && m_subjectMenu->GetCurrentKey() >= 0);
        }
    } else if (auto *scan = EventAs<BCSubjectEvent>(event)) {
        OnSubjectBarcode(scan->text);
    }
    return 0;
}

void CFindAndMatchDlg::RegisterCommands()
{
    auto focusAndList = [this](int command, int editId, bool folders, bool whileActiveOnly) {
        OnCommand(
            command,
            [this, editId, folders, whileActiveOnly] {
                if (whileActiveOnly && !m_active)
                    return;
                QLineEdit *edit = m_edits[editId];
                edit->setFocus();
                ListCandidates(folders ? m_folders : m_subjects, folders, edit);
            },
            [this, editId](CmdUI &ui) { ui.enabled = m_edits.count(editId) && m_edits[editId]->isEnabled(); });
    };
    focusAndList(ID_MATCH_SUBJECT, IDC_MATCH_SUBJECT, false, false);
    focusAndList(ID_MATCH_FOLDER, IDC_MATCH_FOLDER, true, false);
    focusAndList(ID_FIND_SUBJECT, IDC_FIND_SUBJECT, false, true);
    focusAndList(ID_FIND_FOLDER, IDC_FIND_FOLDER, true, true);
    OnCommand(ID_MATCH_MISC, [this] { MatchWithMiscText(); }, [this](CmdUI &ui) { ui.enabled = m_jobOpen && !TableLocked(); });
    OnCommand(
        ID_CHANGE_MISC, [this] { ChangeMiscText(); },
        [this](CmdUI &ui) {
            ui.enabled = false;
            QString row;
            if (m_jobOpen && !TableLocked() && AskSelectedRow(row) && !row.isEmpty())
                ui.enabled = m_doc.IsMatchedWithMisc(row);
        });
    OnCommand(
        ID_FIND_NEXT, [this] { ShowFoundRow(m_found.index + 1); },
        [this](CmdUI &ui) { ui.enabled = m_found.CanNext(); });
    OnCommand(
        ID_FIND_PREVIOUS, [this] { ShowFoundRow(m_found.index - 1); },
        [this](CmdUI &ui) { ui.enabled = m_found.CanPrevious(); });
}

bool CFindAndMatchDlg::PreTranslateKey(QKeyEvent *event)
{
    QWidget *focus = QApplication::focusWidget();
    int id = 0;
    for (const auto &[editId, edit] : m_edits)
        if (edit == focus)
            id = editId;
    if (!id)
        return false;
    const bool folders = id == IDC_FIND_FOLDER || id == IDC_MATCH_FOLDER;
    CObjectPickList *list = folders ? m_folderList : m_subjectList;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ControlModifier)
            return false;
        switch (id) {
        case IDC_IMAGE_KEY: FindImage(); break;
        case IDC_FIND_FOLDER: FindFolder(); break;
        case IDC_FIND_SUBJECT: FindSubject(); break;
        case IDC_MATCH_FOLDER: MatchSelectedRowWithFolder(); break;
        case IDC_MATCH_SUBJECT: MatchSelectedRowWithSubject(); break;
        }
        return true;
    case Qt::Key_Escape:
        if (id == IDC_IMAGE_KEY)
            return false;
        list->HideList();
        return true;
    case Qt::Key_Up:
        if (id == IDC_IMAGE_KEY)
            return false;
        list->SelectPrevious();
        return true;
    case Qt::Key_Down:
        if (id == IDC_IMAGE_KEY)
            return false;
        list->SelectNext();
        return true;
    default: return false;
    }
}

bool CFindAndMatchDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here: only focus losses and presses matter.
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::MouseButtonPress)
        findbar::HideListsOn(watched, event,
                             {{m_folderList, {Edit(IDC_FIND_FOLDER), Edit(IDC_MATCH_FOLDER)}},
                              {m_subjectList, {Edit(IDC_FIND_SUBJECT), Edit(IDC_MATCH_SUBJECT)}}});
    return QWidget::eventFilter(watched, event);
}

void CFindAndMatchDlg::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    if (m_folderList) {
        m_folderList->HideList();
        m_subjectList->HideList();
    }
}

// ---------------------------------------------------------------------------------------------
// The miscellaneous-text dialog.

CMatchWithMiscDlg::CMatchWithMiscDlg(const QString &text, QWidget *parent) : QDialog(parent), m_text(text)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Match With Miscellaneous"));
    ui::DialogLayout layout(this);
    setFixedSize(layout.Rect(0, 0, 184, 50).size());
    layout(new QLabel(QStringLiteral("&Text:"), this), -1, 5, 8, 17, 8);
    m_edit = layout.Edit(IDC_TEXT, 32, 7, 145);
    m_edit->setText(text);
    auto *ok = layout(new QPushButton(QStringLiteral("OK"), this), 1, 73, 28, 50, 14);
    auto *cancel = layout(new QPushButton(QStringLiteral("Cancel"), this), 2, 127, 28, 50, 14);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_edit->setFocus();
}

void CMatchWithMiscDlg::accept()
{
    m_text = m_edit->text();
    QDialog::accept();
}
