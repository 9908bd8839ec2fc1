/*
 * Shows the job's composites as rows of a one-column grid and passes the user's selection and
 * double clicks on to the form pages frame. The view listens to application and document events
 * and rebuilds the rows through the control's Refresh, which reconciles them with the job instead
 * of refilling the grid. Each row carries its composite key as the row value, and selection
 * travels as these keys, not as row numbers, since sorting moves rows. Selection made by code is
 * kept from the owner by a suppress flag.
 */
#include "screens/forms/CompositesListView.h"

#include "common/EventGuard.h"
#include "common/AppEvents.h"
#include "common/MyException.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "screens/forms/CompositeFormFrame.h"

#include <QResizeEvent>

#include <set>

// Because the rows are sorted by this text, the folder path in front groups the composites of one
// folder: path "Smith" and name "Page 1" give "Smith - Page 1".
QString FormatCompositeRowText(CTheDocument &doc, const QString &key)
{
    JobComposites &composites = JobComposites::Of(doc);
    const QString path = composites.GetCompositeFolderPath(key);
    const QString name = composites.GetCompositeName(key);
    return path.isEmpty() ? name : path + QStringLiteral(" - ") + name;
}

CCompositesListCtl::CCompositesListCtl(CCompositesListCtlOwner *owner, bool multiSelect, QWidget *parent)
    : QWidget(parent), m_owner(owner), m_multiSelect(multiSelect)
{
    m_grid = new CGridCtrl(this);
    m_grid->Create(rect(), this, IDC_GRID);
    m_grid->setObjectName(QString::number(IDC_GRID));
    m_grid->SetRedraw(FALSE);
    m_grid->SetEditable(FALSE);
    m_grid->SetListMode(TRUE);
    m_grid->SetSingleSelection(multiSelect ? FALSE : TRUE);
    m_grid->SetGridLines(1);
    m_grid->SetDragAndDrop(FALSE);
    m_grid->SetColumnCount(1);
    m_grid->SetFixedRowCount(0);
    m_grid->SetFixedColumnCount(0);
    m_grid->SetFillColumn(0);
    m_grid->SetRedraw(TRUE);
    // The handler captures this, and the grid is a child widget of this control. Codes other than
    // these two are ignored.
    m_grid->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == GRIDN_DBLCLK) {
            if (m_owner)
                m_owner->OnOpen();
        } else if (code == GRIDN_SELECTIONCHANGED) {
            OnGridSelectionChanged();
        }
        return 0;
    });
}

void CCompositesListCtl::resizeEvent(QResizeEvent *)
try {
    m_grid->setGeometry(rect());
} catch (...) {
    ReportEventFailure();
}

// A row without a value yields an empty string, so callers need no check of their own.
QString CCompositesListCtl::RowKey(int row) const
{
    const Variant value = m_grid->GetRowValue(row);
    return value.IsEmpty() ? QString() : value.ChangedType(VT_BSTR).bstrVal().value_or(QString());
}

ID_LIST CCompositesListCtl::RowKeys() const
{
    ID_LIST keys;
    for (int row = 0; row < m_grid->GetRowCount(); ++row)
        keys.Add(RowKey(row));
    return keys;
}

ID_LIST CCompositesListCtl::SelectedKeys() const
{
    ID_LIST keys;
    // Starting at -1 finds the first selected row; a negative result ends the walk.
    for (int row = m_grid->GetNextSelectedRow(-1); row >= 0; row = m_grid->GetNextSelectedRow(row))
        keys.Add(RowKey(row));
    return keys;
}

// In single-select mode the focus row counts, not the selected rows, and an empty key tells the
// owner that there is no current row.
void CCompositesListCtl::OnGridSelectionChanged()
{
    if (m_suppress || !m_owner)
        return;
    if (m_multiSelect) {
        m_owner->OnSelectionChanged(SelectedKeys());
    } else {
        const GRID_CELLID focus = m_grid->GetFocusCell();
        m_owner->OnCurrentChanged(focus.row >= 0 ? RowKey(focus.row) : QString());
    }
}

void CCompositesListCtl::Refresh(CTheDocument &doc)
{
    const ID_LIST all = JobComposites::Of(doc).GetCompositeKeys();
    // What remains in this set after the row loop are the composites that still need a row.
    std::set<QString, ObjectIDLess> left(all.Items().begin(), all.Items().end());
    const ID_LIST selectedBefore = SelectedKeys();
    m_grid->SetRedraw(FALSE);
    for (int row = 0; row < m_grid->GetRowCount();) {
        const QString key = RowKey(row);
        auto it = left.find(key);
        // The set's order may treat two differing strings as the same key, so the exact comparison
        // also drops a row whose stored key differs from the job's; the job's form is then
        // inserted below.
        if (it == left.end() || *it != key) {
            m_grid->DeleteRow(row);
            // The next row has moved up into this index, so it is not advanced: with rows A, B and
            // the job holding only B, A goes at 0 and B is then checked at 0.
            continue;
        }
        m_grid->SetItemText(row, 0, FormatCompositeRowText(doc, key));
        // Erasing the key means a second row with the same key finds nothing and is deleted.
        left.erase(it);
        ++row;
    }
    for (const QString &key : left) {
        const int row = m_grid->InsertRow(FormatCompositeRowText(doc, key));
        m_grid->SetRowValue(row, Variant(key));
    }
    m_grid->SortByColumn(0, TRUE);
    m_grid->SetRedraw(TRUE, TRUE);
    m_grid->viewport()->update();
    // Deleting a selected row raises no selection notification of the grid's own: the
    // owner still holds the removed key until it hears the rest.
    const ID_LIST selectedAfter = SelectedKeys();
    // Compared as sets, because sorting can change the order of the selected rows without changing
    // the selection.
    std::set<QString> before(selectedBefore.Items().begin(), selectedBefore.Items().end());
    std::set<QString> after(selectedAfter.Items().begin(), selectedAfter.Items().end());
    if (before != after)
        OnGridSelectionChanged();
}

bool CCompositesListCtl::SelectKey(const QString &key)
{
    for (int row = 0; row < m_grid->GetRowCount(); ++row) {
        if (RowKey(row) != key)
            continue;
        // Both grid calls below may notify; the flag keeps the owner from hearing of a selection
        // that code made.
        m_suppress = true;
        m_grid->SetCurrentRow(row, true);
        m_grid->SetFocusCell(row, 0);
        m_suppress = false;
        return true;
    }
    return false;
}

// Keys without a row are skipped, and an empty list leaves nothing selected.
void CCompositesListCtl::SelectKeys(const ID_LIST &keys)
{
    m_suppress = true;
    m_grid->SelectAll(FALSE);
    const std::set<QString> wanted(keys.Items().begin(), keys.Items().end());
    for (int row = 0; row < m_grid->GetRowCount(); ++row)
        if (wanted.count(RowKey(row)))
            m_grid->SetRowSelected(row, TRUE);
    m_suppress = false;
}

void CCompositesListCtl::Clear()
{
    m_grid->DeleteNonFixedRows();
}

CCompositeFormListView::CCompositeFormListView(CTheDocument &doc, CCompositeFormFrame *frame, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_frame(frame)
{
    m_list = new CCompositesListCtl(this, true, this);
    m_list->setObjectName(QStringLiteral("CompositesList"));
    AppEventSource().Attach(this);
    m_doc.Attach(this);
    // A job that is already open sends no further open event, so its rows are filled here.
    if (m_doc.IsOpen())
        Refresh();
}

// Detaches while the members still exist, so that no event reaches a half-destroyed view.
CCompositeFormListView::~CCompositeFormListView()
{
    DetachAll();
}

void CCompositeFormListView::resizeEvent(QResizeEvent *)
try {
    m_list->setGeometry(rect());
} catch (...) {
    ReportEventFailure();
}

void CCompositeFormListView::Refresh()
{
    m_list->Refresh(m_doc);
}

void CCompositeFormListView::OnSelectionChanged(const ID_LIST &keys)
{
    // The frame gets its own deep copy, independent of the list the control built.
    if (m_frame)
        m_frame->SetSelection(ID_LIST::DeepCopy(keys));
}

void CCompositeFormListView::OnOpen()
{
    if (m_frame)
        ReportExceptions([this] { m_frame->OpenSelected(); });
}

int32_t CCompositeFormListView::OnEvent(EventSource *, Event *event)
{
    // Names and folder paths are part of the row text, so a rename needs the same refresh as an
    // added or removed composite.
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event) || IsEventOf<AddCompositeEvent>(event) ||
        IsEventOf<RemoveCompositeEvent>(event) || IsEventOf<CompositeNameChangedEvent>(event) ||
        IsEventOf<CompositeItemsChangedEvent>(event)) {
        ReportExceptions([this] { Refresh(); });
    } else if (IsEventOf<FileClosingEvent>(event)) {
        Clear();
    }
    return 0;
}
