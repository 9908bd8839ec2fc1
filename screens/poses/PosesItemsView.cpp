/*
 * Fills a one-column grid with one subject per row and keeps it in step with the document's
 * events. The grid row holds the subject id as its value, and m_index maps each id back to its
 * row, so both must change together. Rows are appended unsorted by AddRow, then FillTexts sorts
 * them, writes their texts and renumbers the index. While the view is inactive the work is only
 * marked as pending, and SetActive does it later. A row choice, by the user or by code, ends in
 * OnRowSelected, which records the search position and tells the owner and the document.
 */
#include "screens/poses/PosesItemsView.h"

#include "common/EventGuard.h"
#include "common/AppEvents.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/GridValue.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/details/DetailsEvents.h"
#include "images/ImageLinkEvents.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesSearch.h"
#include "shell/ShellEvents.h"

#include <algorithm>
#include <numeric>

CPosesItemsView::CPosesItemsView(CTheDocument &doc, CPoses &poses, CPosesItemsViewOwner *owner, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_poses(poses), m_owner(owner)
{
    m_grid = new CGridCtrl(this);
    m_grid->Create(rect(), this, IDC_GRID);
    m_grid->setObjectName(QString::number(IDC_GRID));
    QFont font(DefaultControlFaceName());
    // Nine tenths of the dialog base height, cut to a whole pixel: a height of 16 gives 14.4 and
    // so 14. The floor of 1 is there because Qt takes no pixel size below that.
    font.setPixelSize(std::max(1, int(CGridCtrl::DialogBaseUnits().height() * 7.2 / 8)));
    m_grid->setFont(font);
    m_grid->SetEditable(FALSE);
    m_grid->SetListMode(TRUE);
    m_grid->SetSingleSelection(TRUE);
    m_grid->SetDragAndDrop(FALSE);
    m_grid->SetColumnCount(1);
    m_grid->SetFixedRowCount(0);
    m_grid->SetFixedColumnCount(0);
    m_grid->SetFillColumn(0);
    m_grid->SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
        // The record is read as a GRIDNOTIFY only for this code; other notifications pass without
        // being looked at.
        if (code == GRIDN_ROWSELCHANGED)
            OnRowSelected(static_cast<GRIDNOTIFY *>(record)->row);
        return 0;
    });

    OnCommand(ID_GET_NEXT, [this] { GetNext(true); }, [this](CmdUI &ui) { ui.enabled = m_grid->GetRowCount() > 1; });
    // In single-row list mode the grid's select-all selects nothing.
    OnCommand(ID_EDIT_SELECT_ALL, [] {}, [this](CmdUI &ui) { ui.enabled = m_scope != ScopeNone; });

    // Attached last, since OnEvent uses the grid and needs it built.
    AppEventSource().Attach(this);
    m_doc.Attach(this);
}

CPosesItemsView::~CPosesItemsView() = default;

template <class F>
void CPosesItemsView::Quietly(F &&work)
{
    m_grid->SetRedraw(FALSE);
    work();
    m_grid->SetRedraw(TRUE);
    m_grid->update();
}

// Exceptions are stopped here because Qt does not support them passing through its event dispatch.
void CPosesItemsView::resizeEvent(QResizeEvent *)
try {
    m_grid->setGeometry(rect());
} catch (...) {
    ReportEventFailure();
}

void CPosesItemsView::SetActive(bool active)
{
    // Set before any filling, because Refill lists nothing while m_active is false.
    m_active = active;
    if (!active || !(m_refillPending || m_updatePending))
        return;
    // A refill wins over an update, as it rebuilds the rows and their texts from the document and
    // so covers whatever the update would have done.
    if (m_refillPending)
        Refill();
    else
        Quietly([this] { RefreshRows(); });
    m_refillPending = m_updatePending = false;
    if (m_owner)
        m_owner->OnSubjectCleared();
}

void CPosesItemsView::ShowNone()
{
    // The scope goes first because Refill reads it; with ScopeNone it only empties the list.
    m_scope = ScopeNone;
    Refill();
    m_grid->setEnabled(false);
}

void CPosesItemsView::ShowAllSubjects()
{
    m_scope = ScopeAll;
    m_folders.clear();
    Refill();
    m_grid->setEnabled(true);
}

void CPosesItemsView::ShowFolders(const std::set<QString> &folders)
{
    m_scope = ScopeFolders;
    m_folders = folders;
    Refill();
    m_grid->setEnabled(true);
}

// Gives the id stored as the row's value, or an empty string both for a row without a value and
// for one emptied by OnSubjectRemoved.
QString CPosesItemsView::RowId(int row) const
{
    const Variant value = m_grid->GetRowValue(row);
    return value.IsEmpty() ? QString() : value.ChangedType(VT_BSTR).bstrVal().value_or(QString());
}

std::vector<QString> CPosesItemsView::RowIds() const
{
    std::vector<QString> ids;
    ids.reserve(std::size_t(m_grid->GetRowCount()));
    for (int row = 0; row < m_grid->GetRowCount(); ++row)
        ids.push_back(RowId(row));
    return ids;
}

void CPosesItemsView::Refill()
{
    // A hidden screen fills its list when it is shown: the list of every subject of a large
    // job costs a good part of its open. Until then it shows nothing, so nothing stale.
    m_refillPending = !m_active;
    Quietly([this] {
        m_index.clear();
        m_grid->SetRowCount(0);
        if (!m_active)
            return;
        if (m_scope == ScopeAll) {
            const ID_LIST ids = m_doc.GetItemIds();
            m_index.reserve(ids.Items().size());
            for (const QString &id : ids.Items())
                AddRow(id);
        } else if (m_scope == ScopeFolders) {
            // A subject filed in two chosen folders still gets one row, because AddRow returns the
            // row it already has.
            for (const QString &folder : m_folders) {
                const ID_LIST ids = m_doc.GetFolderItemIds(folder);
                for (const QString &id : ids.Items())
                    AddRow(id);
            }
        }
        FillTexts();
    });
    m_updatePending = false;
}

// Returns the subject's existing row or adds one. A new row has no text and is out of order until
// FillTexts runs.
int CPosesItemsView::AddRow(const QString &subject)
{
    if (const auto it = m_index.find(subject); it != m_index.end())
        return it->second;
    const int row = m_grid->InsertRow(QString());
    m_grid->SetRowValue(row, Variant(subject));
    m_index[subject] = row;
    return row;
}

void CPosesItemsView::FillTexts()
{
    // The rows are put in order once, by a stable sort of their ids, rather than by the
    // grid's own row-swapping sort, which would cost far more on a large job.
    struct ROW
    {
        QString id;
        QString text;
    };
    std::vector<ROW> rows;
    rows.reserve(std::size_t(m_grid->GetRowCount()));
    for (int row = 0; row < m_grid->GetRowCount(); ++row) {
        const QString id = RowId(row);
        rows.push_back({id, id.isEmpty() ? QString() : m_doc.GetItemTagText(id)});
    }
    // Rows with equal texts keep their present relative order, so repeated refreshes do not
    // shuffle them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ROW &a, const ROW &b) { return GridCompareAnsi(a.text, b.text) < 0; });
    // The index holds the rows' ids already (each is filed as its row is added and unfiled as
    // the row is emptied): their new rows are set in place rather than filed anew, and the index
    // is made again only when it held others too.
    std::size_t listed = 0;
    // Writes the sorted list back over the same rows. If A was in row 0 with text "b" and B in row
    // 1 with text "a", then B is written to row 0 and A to row 1, and the index follows.
    for (int row = 0; row < int(rows.size()); ++row) {
        m_grid->SetItemText(row, 0, rows[std::size_t(row)].text);
        m_grid->SetRowValue(row, Variant(rows[std::size_t(row)].id));
        if (!rows[std::size_t(row)].id.isEmpty()) {
            m_index[rows[std::size_t(row)].id] = row;
            ++listed;
        }
    }
    // Every listed id is in the index by now, so a different size means it also holds ids without
    // a row: three entries against two listed ids, for example, forces the rebuild.
    if (m_index.size() != listed) {
        m_index.clear();
        for (int row = 0; row < int(rows.size()); ++row)
            if (!rows[std::size_t(row)].id.isEmpty())
                m_index[rows[std::size_t(row)].id] = row;
    }
    // The old position named a row of the previous order, so the next search starts from row 0.
    m_searchPosition = -1;
}

void CPosesItemsView::RefreshRows()
{
    // Goes from the bottom up so that a deletion shifts only rows already checked. With rows A,
    // empty, B, deleting row 1 moves B to row 1 while the index still says 2; FillTexts must
    // follow to correct that.
    for (int row = m_grid->GetRowCount() - 1; row >= 0; --row)
        if (RowId(row).isEmpty())
            m_grid->DeleteRow(row);
    FillTexts();
    m_updatePending = false;
}

void CPosesItemsView::OnSubjectAdded(const QString &subject)
{
    if (m_scope == ScopeNone)
        return;
    // In folder scope, only a home folder outside the chosen ones keeps a subject out; one that
    // has no home folder passes.
    if (m_scope == ScopeFolders && m_doc.HasItemHomeFolder(subject) &&
        !m_folders.count(m_doc.GetItemHomeFolder(subject)))
        return;
    if (m_active) {
        Quietly([&] {
            AddRow(subject);
            FillTexts();
        });
    } else {
        // The row is added at once so that m_index knows the subject; its text and place wait for
        // SetActive.
        AddRow(subject);
        m_updatePending = true;
    }
}

void CPosesItemsView::OnSubjectRemoved(const QString &subject)
{
    const auto it = m_index.find(subject);
    if (it == m_index.end())
        return;
    // The row is emptied rather than deleted, so the rows below keep the numbers m_index has for
    // them. RefreshRows deletes it, at once or when the view becomes active, and until then
    // searches pass over its empty id.
    m_grid->SetRowValue(it->second, Variant(QString()));
    m_index.erase(it);
    if (m_active)
        Quietly([this] { RefreshRows(); });
    else
        m_updatePending = true;
}

void CPosesItemsView::OnSubjectFiled(const QString &subject, const QString &folder)
{
    if (m_scope == ScopeAll) {
        OnSubjectAdded(subject);
    } else if (m_scope == ScopeFolders) {
        // The folder it was filed into decides; OnSubjectAdded then asks about its home.
        if (!m_index.count(subject) && m_folders.count(folder))
            OnSubjectAdded(subject);
    }
}

void CPosesItemsView::OnRowSelected(int row)
{
    if (row < 0 || row >= m_grid->GetRowCount())
        return;
    // Recorded before anyone is told, and for an emptied row too. SelectSubject and GetNext
    // compare it with their row to see whether this method has already run for it.
    m_searchPosition = row;
    const QString subject = RowId(row);
    // m_quietSelection silences the owner alone; the document events below are still fired.
    if (!m_quietSelection && m_owner)
        m_owner->OnSubjectSelected(subject);
    if (subject.isEmpty())
        return;
    ItemSelectEvent item(ItemSelectEvent::Single, subject, ID_LIST());
    m_doc.Fire(&item);
    const QString image = m_doc.GetItemPrimaryImage(subject);
    if (!image.isEmpty()) {
        ImageSelectEvent select(0, image, ID_LIST());
        m_doc.Fire(&select);
    }
}

void CPosesItemsView::SelectSubject(const QString &subject, bool notify)
{
    const auto it = m_index.find(subject);
    if (it == m_index.end())
        return;
    // The former value is put back at the end, so a call made from within another selection does
    // not change the outer one's setting.
    const bool wasQuiet = m_quietSelection;
    m_quietSelection = !notify;
    const int row = it->second;
    const int before = m_grid->GetFocusCell().row;
    m_grid->SetCurrentRow(row, true);
    m_grid->EnsureVisible(row, 0);
    // Covers the case where the grid moved its focus without notifying. If the notification did
    // arrive, OnRowSelected has already set m_searchPosition to this row, and running it again
    // would fire the events twice.
    if (before != row && m_grid->GetFocusCell().row == row && m_searchPosition != row)
        OnRowSelected(row);
    m_quietSelection = wasQuiet;
}

bool CPosesItemsView::GetNext(bool skipCurrent)
{
    const int found = FindNextSubject(m_doc, m_poses, RowIds(), m_searchPosition, skipCurrent);
    if (found < 0) {
        ControlBeep(MB_OK_BEEP);
        return false;
    }
    // The search wraps, so it can come back to the focused row when that is the only subject
    // needing work. That counts as found, but nothing is selected anew or announced.
    if (found != m_grid->GetFocusCell().row) {
        m_grid->SetCurrentRow(found, true);
        m_grid->EnsureVisible(found, 0);
        if (m_searchPosition != found)
            OnRowSelected(found);
    }
    return true;
}

int32_t CPosesItemsView::OnEvent(EventSource *source, Event *event)
{
    if (source != &m_doc)
        return 0;
    // A new or opened document starts with all subjects, whatever scope or folders were chosen
    // before.
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        m_scope = ScopeAll;
        m_folders.clear();
        m_grid->setEnabled(true);
        if (m_active)
            Refill();
        else
            m_refillPending = true;
    } else if (IsEventOf<FileClosingEvent>(event)) {
        ShowNone();
        m_grid->SetRowCount(0);
        m_index.clear();
    } else if (auto *added = EventAs<AddItemEvent>(event)) {
        OnSubjectAdded(added->id);
    } else if (auto *removed = EventAs<RemoveItemEvent>(event)) {
        OnSubjectRemoved(removed->id);
    } else if (auto *changed = EventAs<ChangeItemEvent>(event)) {
        // Only the text is replaced. The row keeps its place even if the new text would sort
        // elsewhere, so the index and search position stay valid.
        if (const auto it = m_index.find(changed->id); it != m_index.end()) {
            m_grid->SetItemText(it->second, 0, m_doc.GetItemTagText(changed->id));
            m_grid->RedrawRow(it->second);
        }
    } else if (auto *filed = EventAs<ItemAddFolderEvent>(event)) {
        OnSubjectFiled(filed->id, filed->folder);
    } else if (IsEventOf<DetailItemsFieldsChangedEvent>(event) || IsEventOf<DetailItemsTagsChangedEvent>(event)) {
        if (m_active)
            Quietly([this] { RefreshRows(); });
        else
            m_updatePending = true;
    } else if (auto *folder = EventAs<RemoveFolderEvent>(event)) {
        // erase returns 0 for a folder that was not among the chosen ones, and the list is then
        // left alone.
        if (m_scope == ScopeFolders && m_folders.erase(folder->id))
            Refill();
    }
    return 0;
}
