// The Find & Match bar and the miscellaneous-text dialog.
#include "screens/match/FindAndMatchDlg.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/MatchEvents.h"
#include "platform/ui/DialogLayout.h"
#include "shell/ShellEvents.h"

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

// Milliseconds, shared by all bars of the process; used for a failed match and handed to the scan
// check.
int g_findBeepDelay = 200;

} // namespace

void CFindAndMatchDlg::SetBeepDelay(int milliseconds)
{
    g_findBeepDelay = milliseconds;
}

// ---------------------------------------------------------------------------------------------
// Life.

CFindAndMatchDlg::CFindAndMatchDlg(CTheDocument &doc, QWidget *parent) : CFindBar(doc, IDC_IMAGE_KEY, parent)
{
    // The name is the number 544 as text, the same one the frame gives the dock around this bar.
    setObjectName(QString::number(IDD_BAR));
    // Commands are registered before Create has made any control, so their handlers look the
    // fields up when they run.
    RegisterCommands();
}

// The controls are built before the bar starts following events, because OnEvent may enable or
// disable fields at once.
bool CFindAndMatchDlg::Create()
{
    Build();
    StartFollowing();
    return true;
}

// Places the controls in dialog units, then ties the edits to the pick lists. Each edit is added
// under its control id, by which the other methods reach it through Field. The folder side is true
// and the subject side false in the calls that take a side.
void CFindAndMatchDlg::Build()
{
    ui::DialogLayout layout(this);
    // A dialog bar keeps its template's size: the dock may not squeeze it.
    setMinimumSize(layout.Rect(0, 0, 104, 252).size());
    resize(minimumSize());
    layout.Group(QStringLiteral("Lookup-via Fields"), -1, 5, 5, 93, 69);
    layout(new QLabel(QStringLiteral("for subjects"), this), -1, 11, 16, 37, 8);
    // The menu slot is assigned through the returned reference, and OnEvent later reads the side's
    // current key from its menu.
    LookupMenu(false) = layout(new CMenuListCtl(this), IDC_SUBJECT_FIELD, 13, 27, 78, 12);
    layout(new QLabel(QStringLiteral("for folders"), this), -1, 11, 43, 43, 8);
    LookupMenu(true) = layout(new CMenuListCtl(this), IDC_FOLDER_FIELD, 13, 54, 78, 12);
    layout.Group(QStringLiteral("Match image with"), -1, 5, 78, 93, 48);
    layout(new QLabel(QStringLiteral("subject"), this), -1, 11, 91, 28, 8);
    AddField(IDC_MATCH_SUBJECT, layout.Edit(IDC_MATCH_SUBJECT, 41, 90, 50));
    layout(new QLabel(QStringLiteral("folder"), this), -1, 11, 108, 28, 8);
    AddField(IDC_MATCH_FOLDER, layout.Edit(IDC_MATCH_FOLDER, 41, 107, 50));
    layout.Group(QStringLiteral("Find image"), -1, 5, 130, 93, 45);
    layout(new QLabel(QStringLiteral("with"), this), -1, 11, 142, 14, 8);
    m_findBy = new QButtonGroup(this);
    // One of the two has to be chosen from the start, as the key field is read as either a number
    // or a tag.
    layout.Radio(m_findBy, QStringLiteral("number"), IDC_BY_NUMBER, 0, 28, 141, 39)->setChecked(true);
    layout.Radio(m_findBy, QStringLiteral("tag"), IDC_BY_TAG, 1, 68, 141, 26);
    layout(new QLabel(QStringLiteral("of"), this), -1, 11, 157, 11, 8);
    AddField(IDC_IMAGE_KEY, layout.Edit(IDC_IMAGE_KEY, 41, 155, 50));
    layout.Group(QStringLiteral("Find object"), -1, 5, 179, 93, 67);
    layout(new QLabel(QStringLiteral("subject"), this), -1, 11, 194, 28, 8);
    AddField(IDC_FIND_SUBJECT, layout.Edit(IDC_FIND_SUBJECT, 41, 192, 50));
    layout(new QLabel(QStringLiteral("folder"), this), -1, 11, 212, 28, 8);
    AddField(IDC_FIND_FOLDER, layout.Edit(IDC_FIND_FOLDER, 41, 210, 50));
    SetUpStepButtons(layout(new QPushButton(QStringLiteral("<"), this), IDC_PREVIOUS, 62, 227, 13, 12),
                     layout(new QPushButton(QStringLiteral(">"), this), IDC_NEXT, 78, 227, 13, 12));

    CreatePickLists(IDC_FOLDER_LIST, IDC_SUBJECT_LIST);
    PickList(true)->EnsureCreated();
    PickList(false)->EnsureCreated();
    // textEdited is emitted for the user's typing and not for setText, so text put in by the
    // program does not count as a lookup.
    WatchLookupField(IDC_FIND_FOLDER, true, &QLineEdit::textEdited);
    WatchLookupField(IDC_MATCH_FOLDER, true, &QLineEdit::textEdited);
    WatchLookupField(IDC_FIND_SUBJECT, false, &QLineEdit::textEdited);
    WatchLookupField(IDC_MATCH_SUBJECT, false, &QLineEdit::textEdited);
    WatchLookupMenus();
}

// Asked of the document each time; the bar keeps no copy of the lock that could go stale.
bool CFindAndMatchDlg::TableLocked() const
{
    return m_doc.IsMatchTableLocked();
}

// Finding changes no match, so a locked table disables just the match field of the side: with
// enable true and the table locked, the find field stays usable.
void CFindAndMatchDlg::EnableLookupFields(bool folders, bool enable)
{
    Field(folders ? IDC_FIND_FOLDER : IDC_FIND_SUBJECT)->setEnabled(enable);
    Field(folders ? IDC_MATCH_FOLDER : IDC_MATCH_SUBJECT)->setEnabled(enable && !TableLocked());
}

// ---------------------------------------------------------------------------------------------
// Matching and finding.

bool CFindAndMatchDlg::AskSelectedRow(QString &row)
{
    // The listener writes its answer into the event during Fire, so it can be read straight
    // afterwards. False means that nobody answered; an answer may still carry an empty id, which
    // callers have to test where it matters.
    MatchSelectionRequestEvent request;
    m_doc.Fire(&request);
    row = request.id;
    return request.answered;
}

// Takes the object chosen in the side's pick list and matches the selected row with it. Without a
// choice the user hears a beep and keeps the field as it is; without an answer about the row it
// ends silently.
void CFindAndMatchDlg::MatchSelectedRowWith(bool folders)
{
    const QString key = TakeChosenObject(folders);
    if (key.isEmpty()) {
        BeepLater(g_findBeepDelay);
        return;
    }
    QString row;
    if (!AskSelectedRow(row))
        return;
    ReportExceptions([&] {
        if (folders) {
            m_doc.MatchWithFolder(row, key);
        } else {
            m_doc.MatchWithSubject(row, key);
            // Inside the same block as the match, so a match that throws is not announced. Folders
            // have no such announcement.
            ItemSelectEvent select(0, key, ID_LIST());
            m_doc.Fire(&select);
        }
    });
    findbar::FocusAll(Field(folders ? IDC_MATCH_FOLDER : IDC_MATCH_SUBJECT));
}

// The row is asked for after the dialog has closed, so an accepted text goes to the row selected
// at that moment. ChangeMiscText must ask before, because it shows the row's present text.
void CFindAndMatchDlg::MatchWithMiscText()
{
    // The dialog runs its own event loop, in which the focused widget may be destroyed; QPointer
    // then turns null. Focus goes back after Cancel as well.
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
    // The tests run left to right, so the document is asked only about a row that has an id.
    if (!AskSelectedRow(row) || row.isEmpty() || !m_doc.IsMatchedWithMisc(row))
        return;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    CMatchWithMiscDlg dialog(m_doc.GetMatchMiscText(row), this);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (focus)
        focus->setFocus();
    // Writes to the row whose text was shown, even if the selection has changed meanwhile.
    if (ok)
        ReportExceptions([&] { m_doc.SetMatchMiscText(row, dialog.Text()); });
}

// Turns the key field into an image, the image into a match id, and asks the view to select that
// id. An empty result leaves both the selection and the focus alone.
void CFindAndMatchDlg::FindImage()
{
    const QString image = ImageOfKeyField();
    if (image.isEmpty())
        return;
    MatchSelectEvent select(m_doc.GetMatchIdForImage(image));
    m_doc.Fire(&select);
    findbar::FocusAll(Field(IDC_IMAGE_KEY));
}

void CFindAndMatchDlg::OnSubjectScan(const QString &text)
{
    // A scan is dropped unless the mode is active and a job is open, so it cannot change matches
    // while another mode is in use.
    if (!m_active || !m_jobOpen)
        return;
    const QString subject = ScannedSubject(text, g_findBeepDelay);
    if (subject.isEmpty())
        return;
    QString row;
    if (!AskSelectedRow(row))
        return;
    // The scan names the subject itself, so neither the pick list nor the focused field plays a
    // part.
    ReportExceptions([&] {
        m_doc.MatchWithSubject(row, subject);
        ItemSelectEvent select(0, subject, ID_LIST());
        m_doc.Fire(&select);
    });
}

// The match and find fields of a side share one pick list, so the focused field decides what a
// choice means. For folders, focus in the match field matches the selected row and focus in the
// find field searches; with focus elsewhere the choice has no effect.
void CFindAndMatchDlg::OnPickListChosen(bool folders)
{
    const int focus = FocusedField();
    if (focus == (folders ? IDC_MATCH_FOLDER : IDC_MATCH_SUBJECT))
        MatchSelectedRowWith(folders);
    else if (focus == (folders ? IDC_FIND_FOLDER : IDC_FIND_SUBJECT))
        FindFromList(folders, Field(focus));
}

// ---------------------------------------------------------------------------------------------
// Events, commands and keys.

int32_t CFindAndMatchDlg::OnEvent(EventSource *source, Event *event)
{
    // The lock changes which match fields may be used, so both sides are set again, each enabled
    // only if its menu has a current key. The event ends here and is not passed to the base class.
    if (IsEventOf<MatchTableLockEvent>(event)) {
        if (m_jobOpen)
            for (const bool folders : {true, false})
                EnableLookupFields(folders, LookupList(folders)->GetCurrentKey() >= 0);
        return 0;
    }
    return CFindBar::OnEvent(source, event);
}

void CFindAndMatchDlg::RegisterCommands()
{
    // The inner lambdas copy the ids and flags, since they run long after this call has returned.
    // Each command follows the enabled state of its field, and so the table lock too for the match
    // fields.
    auto focusAndList = [this](int command, int editId, bool folders, bool whileActiveOnly) {
        OnCommand(
            command,
            [this, editId, folders, whileActiveOnly] {
                if (whileActiveOnly && !m_active)
                    return;
                QLineEdit *edit = Field(editId);
                edit->setFocus();
                ListCandidates(folders, edit);
            },
            [this, editId](CmdUI &ui) { ui.enabled = Field(editId) && Field(editId)->isEnabled(); });
    };
    // The last argument makes the two find commands do nothing while the bar is inactive; the
    // match commands do not test this.
    focusAndList(ID_MATCH_SUBJECT, IDC_MATCH_SUBJECT, false, false);
    focusAndList(ID_MATCH_FOLDER, IDC_MATCH_FOLDER, true, false);
    focusAndList(ID_FIND_SUBJECT, IDC_FIND_SUBJECT, false, true);
    focusAndList(ID_FIND_FOLDER, IDC_FIND_FOLDER, true, true);
    OnCommand(ID_MATCH_MISC, [this] { MatchWithMiscText(); }, [this](CmdUI &ui) { ui.enabled = m_jobOpen && !TableLocked(); });
    OnCommand(
        ID_CHANGE_MISC, [this] { ChangeMiscText(); },
        [this](CmdUI &ui) {
            // Starts as false so that each failed test leaves the command off. With a job open and
            // the table unlocked, every state query fires a selection request, so its answer
            // should stay cheap.
            ui.enabled = false;
            QString row;
            if (m_jobOpen && !TableLocked() && AskSelectedRow(row) && !row.isEmpty())
                ui.enabled = m_doc.IsMatchedWithMisc(row);
        });
    RegisterFoundStepping();
}

// True means that the key is used up, even if the field was empty or the id is not listed. False
// lets Ctrl+Enter travel on to the accelerator table.
bool CFindAndMatchDlg::OnFieldEnter(int id, QKeyEvent *event)
{
    // Ctrl+Enter is the mode's "Match with subject".
    if (event->modifiers() & Qt::ControlModifier)
        return false;
    switch (id) {
    case IDC_IMAGE_KEY: FindImage(); break;
    case IDC_FIND_FOLDER:
    case IDC_FIND_SUBJECT: FindFromList(id == IDC_FIND_FOLDER, Field(id)); break;
    case IDC_MATCH_FOLDER:
    case IDC_MATCH_SUBJECT: MatchSelectedRowWith(id == IDC_MATCH_FOLDER); break;
    }
    return true;
}

// Only the sign counts: -1 goes back, while 0 and up go forward.
void CFindAndMatchDlg::StepPickList(bool folders, int direction)
{
    if (direction < 0)
        PickList(folders)->SelectPrevious();
    else
        PickList(folders)->SelectNext();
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
    // The pointer to the virtual accept still calls the override below, so the text is taken over
    // before the dialog closes.
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_edit->setFocus();
}

// The text is copied only here, so after Cancel Text still returns what the constructor was given.
void CMatchWithMiscDlg::accept()
{
    m_text = m_edit->text();
    QDialog::accept();
}
