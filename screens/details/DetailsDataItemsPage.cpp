/*
 * Shows the subjects of a job, or of one folder, as rows of an editable table. A choice of listing
 * goes through Rebuild, which inserts bare rows holding subject ids, sorts them and numbers them;
 * the cells are filled when the table asks for them. Until then a sort gets its texts from the
 * job's records through caches set up when the sort begins. Document events arrive in OnEvent,
 * which finds the row of a subject and renews the cells concerned. Code that moves or removes rows
 * has to clear m_rowIndexValid, or lookups by subject hit the wrong row.
 */
#include "screens/details/DetailsDataItemsPage.h"

#include "images/JobImageAdjustments.h"
#include "screens/details/DetailsMetrics.h"
#include "screens/details/DetailsServices.h"
#include "shell/ShellEvents.h"
#include "common/AppEvents.h"
#include "common/Archive.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/ItemsList.h"
#include "document/ItemsSet.h"
#include "document/MatchEvents.h"
#include "document/PropertiesEvents.h"
#include "document/TokenNames.h"
#include "document/details/DetailsEvents.h"
#include "images/ImageBulkEvents.h"
#include "images/ImageLinkEvents.h"
#include "orders/JobOrders.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

namespace {

const char *const kDetailsItemIdsFormat = "qz_vmr_ItemIDs";

constexpr COLORREF kGraphicCellBk = 0x808080;
constexpr COLORREF kGraphicCellFg = 0xFFFFFF;

// The pictures of the table's seven icons (10 x 12): a folder in three shades for the
// folder relations, then a frame for the image states.
std::vector<QPixmap> MakeDetailsTableIcons()
{
    // The position in this list is the icon number used by the cells: 0 to 2 stand for folder
    // relations 1 to 3, and 3 to 6 are the image states UpdateImageCell picks. A picture inserted
    // in the middle would shift all that follow.
    std::vector<QPixmap> icons;
    const QColor folderColours[3] = {QColor(230, 190, 60), QColor(160, 160, 220), QColor(200, 200, 200)};
    for (const QColor &colour : folderColours) {
        QPixmap pixmap(10, 12);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(Qt::black);
        p.setBrush(colour);
        p.drawRect(0, 3, 9, 7);
        p.drawRect(0, 2, 4, 1);
        icons.push_back(pixmap);
    }
    const QColor imageColours[4] = {QColor(255, 255, 255), QColor(60, 160, 60), QColor(60, 100, 200),
                                    QColor(220, 60, 60)};
    for (const QColor &colour : imageColours) {
        QPixmap pixmap(10, 12);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(Qt::black);
        p.setBrush(colour);
        p.drawRect(0, 1, 9, 10);
        icons.push_back(pixmap);
    }
    return icons;
}

QString DetailsPathLastComponent(const QString &path)
{
    // Either kind of slash counts, whichever comes last: "a\b/c.jpg" gives "c.jpg". Without a
    // slash both searches give -1 and the path is returned whole; a path ending in a slash gives
    // an empty text.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

// Shortens a path for a narrow cell: an empty path gives "...", "logo.png" stays as it is, and
// "art\logo.png" becomes "...\logo.png". The leading dots tell the user that a folder was left
// out.
QString GraphicDisplayText(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("...");
    const QString last = DetailsPathLastComponent(path);
    if (last == path)
        return path;
    return QStringLiteral("...\\") + last;
}

// ---------------------------------------------------------------------------------------------------------

CDetailsDataItemsPage::CDetailsDataItemsPage(CDetailsDataView *view) : CPage(view), m_view(view)
{
    setObjectName(QStringLiteral("CDetailsDataItemsPage"));
    // BeginDrag calls the drag through this function object and sees just the number it returns: 1
    // for copy, 2 for move, 4 for link, 0 when nothing was dropped. exec() returns after the drag
    // has ended, and QDrag takes ownership of the payload.
    m_dragRunner = [this](QMimeData *payload) {
        auto *drag = new QDrag(this);
        drag->setMimeData(payload);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        switch (action) {
        case Qt::CopyAction: return 1;
        case Qt::MoveAction: return 2;
        case Qt::LinkAction: return 4;
        default: return 0;
        }
    };
    RegisterCommands();
}

CDetailsDataItemsPage::~CDetailsDataItemsPage()
{
    // Detached first, so that no event reaches a page that is being taken down.
    AppEventSource().Detach(this);
    if (Doc())
        Doc()->Detach(this);
    // The table is a child widget and is deleted by the QWidget destructor, after the members of
    // this class are gone. Its handler and row filler both lead back into this object, so they are
    // cut before the rows are deleted.
    if (m_table) {
        m_table->SetNotifyHandler({});
        m_table->SetRowFiller(nullptr);
        m_table->DeleteAllItems();
    }
}

CTheDocument *CDetailsDataItemsPage::Doc() const
{
    return m_view->GetDocument();
}

bool CDetailsDataItemsPage::IsShowing() const
{
    return m_view->m_active;
}

int CDetailsDataItemsPage::HeadingHeight()
{
    // Scales with the dialog font: a base height of 16 gives 16 * 9.2 / 8 = 18.4, cut to 18.
    return int(std::trunc(DetailsBaseUnits().cy * 9.2 / 8));
}

int CDetailsDataItemsPage::NumberColumnWidth()
{
    // With a base width of 8 this is 8 * 11.5 / 4 = 23. It is also the least width
    // WidenNumberColumn allows.
    return int(std::trunc(DetailsBaseUnits().cx * 11.5 / 4));
}

QFont CDetailsDataItemsPage::TableFont()
{
    return DetailsGridFont(7.2);
}

const std::vector<QPixmap> &CDetailsDataItemsPage::Icons()
{
    // The table is handed the address of this vector, so it has to outlive the pages; a static
    // local does, and the pictures are painted once for all of them.
    static const std::vector<QPixmap> icons = MakeDetailsTableIcons();
    return icons;
}

// Second step of construction: the constructor leaves the table out, and it is made here under its
// parent. Methods that may run before this test m_table. Columns and rows come later, with
// SetUpForJob and Rebuild.
bool CDetailsDataItemsPage::Create(QWidget *parent, int id)
{
    setParent(parent);
    setObjectName(QString::number(id));
    m_table = new CTableCtl(this);
    m_table->Create(QRect(), this, IDC_TABLE);
    m_table->setObjectName(QString::number(IDC_TABLE));
    m_table->SetGridFont(TableFont());
    m_table->SetEditable(TRUE);
    m_table->SetListMode(TRUE);
    // Selected rows are dragged onto the folder tree: without this the table never starts a drag.
    m_table->SetDragAndDrop(TRUE);
    GRIDITEM column0;
    column0.mask = GRID_MASK_FORMAT;
    column0.format = DT_VCENTER | DT_SINGLELINE | DT_CENTER;
    m_table->SetColumnDefaults(0, column0);
    m_table->SetImageList(&Icons());
    m_table->SetRowFiller(this);
    m_table->SetNotifyHandler([this](QWidget *, int code, void *record) { return OnTableNotify(code, record); });
    // Del and Ctrl+A typed into the table belong to the table (its Delete action, select all).
    m_table->setEnabled(false);
    AppEventSource().Attach(this);
    if (Doc())
        Doc()->Attach(this);
    show();
    return true;
}

void CDetailsDataItemsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_table)
        m_table->setGeometry(0, 0, event->size().width(), event->size().height());
}

QString CDetailsDataItemsPage::RowItem(int row) const
{
    // The upper limit includes the new-subject line, which can hold a subject as well. Headings,
    // -1 and rows past the end give an empty id, so callers can pass the result of a failed search
    // and test the id alone.
    if (!m_table || row < m_table->GetFixedRowCount() || row >= m_table->GetRowCount(TRUE))
        return QString();
    const Variant value = m_table->GetRowValue(row);
    return value.Type() == VT_BSTR ? VariantToText(value) : QString();
}

// ---- page protocol -----------------------------------------------------------------------------------

void CDetailsDataItemsPage::SetActive(bool)
{
    // A MatchMovedEvent that came while the page was not showing just set this flag. The next call
    // makes up for it with a single pass over the filled rows.
    if (m_deferredImageRefresh)
        UpdateAllRows([this](int row) { UpdateImageCell(row); });
    m_deferredImageRefresh = false;
}

void CDetailsDataItemsPage::ShowAllItems()
{
    m_choice = ListAll;
    m_folder.clear();
    Rebuild();
}

void CDetailsDataItemsPage::ShowNoItems()
{
    m_choice = ListNothing;
    m_folder.clear();
    Rebuild();
}

void CDetailsDataItemsPage::ShowFolderItems(const QString &folder)
{
    m_choice = ListFolder;
    // Set before Rebuild, because filling the rows, the folder icon and the label text all compare
    // with m_folder.
    m_folder = folder;
    Rebuild();
}

void CDetailsDataItemsPage::SelectItem(const QString &item)
{
    const int row = FindItemRow(item);
    // A subject that is not in the current listing leaves the selection and the scroll position as
    // they were.
    if (row < 0)
        return;
    EndCellEditing();
    m_table->SelectAll(FALSE);
    m_table->SetCurrentRow(row, true);
    m_table->EnsureVisible(row, 0);
}

// ---- building ----------------------------------------------------------------------------------------

void CDetailsDataItemsPage::SetUpForJob()
{
    // SetRedraw hands back the former state, and that state is restored at the end rather than
    // TRUE. So a call nested in another one, or made during a run that has suspended drawing, does
    // not switch drawing on too early.
    const BOOL redraw = m_table->SetRedraw(FALSE);
    m_table->SetEditable(TRUE);
    m_table->SetListMode(TRUE);
    m_table->SetColumnResize(TRUE);
    BuildColumns();
    m_table->SetRedraw(redraw);
    Rebuild();
}

void CDetailsDataItemsPage::BuildColumns()
{
    if (!Doc())
        return;
    // A copy of the field list, kept so that GetSortOrder can turn a column's field id into a name
    // for the same set of fields the columns were built from.
    m_fields = Doc()->GetItemFields();
    const int n = m_fields.GetCount();
    const BOOL redraw = m_table->SetRedraw(FALSE);
    // Takes the headings and the subjects with it, so the callers follow with Rebuild to list the
    // subjects again. The records are dropped too, since the row tags that point into them are
    // gone.
    m_table->DeleteAllItems();
    DropRowRecords();
    m_table->SetColumnCount(n + 7);
    m_table->SetFixedRowCount(1);
    m_table->SetFixedColumnCount(1);
    m_table->SetRowHeight(0, HeadingHeight());
    m_table->SetColumnWidth(0, NumberColumnWidth());
    // Left to right: number, Folder, Image, the n fields, Label, Order, Cost/Paid, Comment. With
    // four fields the fields take columns 3 to 6, Label is 7, Order 8, Cost/Paid 9 and Comment 10,
    // which makes the n + 7 = 11 columns set above. Loops over the fields run from m_colFirstField
    // up to, but without, m_colLabel.
    m_colFolder = 1;
    m_colImage = 2;
    m_colFirstField = 3;
    m_colLabel = n + 3;
    m_colOrder = n + 4;
    m_colCost = n + 5;
    m_colComment = n + 6;

    const unsigned headingFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    auto heading = [this](int col, const QString &text, bool italic, unsigned format) {
        GRIDITEM item;
        item.row = 0;
        item.col = col;
        item.mask = GRID_MASK_TEXT | GRID_MASK_FORMAT | GRID_MASK_FONT;
        item.text = text;
        item.textIsNull = 0;
        item.format = format;
        item.font = TableFont();
        item.font.setItalic(italic);
        m_table->SetItem(&item);
    };
    auto defaults = [this](int col, int type, int state, unsigned format, COLORREF bk = CLR_DEFAULT,
                           COLORREF fg = CLR_DEFAULT) {
        GRIDITEM item;
        item.mask = GRID_MASK_TYPE | GRID_MASK_STATE | GRID_MASK_FORMAT;
        item.type = type;
        item.state = state;
        item.format = format;
        // Just bk decides: a column without one leaves both colour bits out of the mask, and a
        // foreground passed alone would have no effect.
        if (bk != CLR_DEFAULT) {
            item.mask |= GRID_MASK_BKCOLOR | GRID_MASK_FGCOLOR;
            item.crBk = bk;
            item.crFg = fg;
        }
        m_table->SetColumnDefaults(col, item);
    };
    const unsigned cellFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    defaults(0, 3, GRID_STATE_READONLY, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    heading(0, QString(), false, headingFormat);
    defaults(m_colFolder, 2, GRID_STATE_READONLY, cellFormat);
    heading(m_colFolder, QStringLiteral("Folder"), true, headingFormat);
    defaults(m_colImage, 2, GRID_STATE_READONLY, cellFormat);
    heading(m_colImage, QStringLiteral("Image"), true, headingFormat);
    m_table->SetColumnFlags(m_colImage, 2);
    for (int i = 0; i < n; ++i) {
        const CDetailsFields::FIELD &field = m_fields.GetAt(i);
        const int col = m_colFirstField + i;
        // The cell type chosen here also decides how FieldText writes a value, so it affects
        // sorting as well as display. A field type without a case of its own gets type 2, as
        // Folder and Label do.
        switch (field.type) {
        case DetailFieldInteger: defaults(col, 3, 0, cellFormat); break;
        case DetailFieldReal: defaults(col, 4, 0, cellFormat); break;
        case DetailFieldDate: defaults(col, 5, 0, cellFormat); break;
        case DetailFieldGraphic: defaults(col, 8, 0, cellFormat, kGraphicCellBk, kGraphicCellFg); break;
        default: defaults(col, 2, 0, cellFormat); break;
        }
        heading(col, field.name, false, headingFormat);
        // Ties the column to its field by id. Filling, sorting and GetSortOrder read the id back
        // from here instead of working it out from the position.
        m_table->SetColumnValue(col, Variant(field.id));
    }
    defaults(m_colLabel, 2, 0, cellFormat);
    heading(m_colLabel, QStringLiteral("Label"), true, headingFormat);
    defaults(m_colOrder, 2, GRID_STATE_READONLY, cellFormat);
    heading(m_colOrder, QStringLiteral("Order"), true, headingFormat);
    defaults(m_colCost, 7, GRID_STATE_EDITONCLICK, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    heading(m_colCost, QStringLiteral("Cost/Paid"), true, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    defaults(m_colComment, 0, GRID_STATE_EDITONCLICK, cellFormat);
    heading(m_colComment, QStringLiteral("Comment"), true, headingFormat);
    m_table->SetRedraw(redraw);
}

void CDetailsDataItemsPage::Rebuild()
{
    if (!m_table)
        return;
    const BOOL redraw = m_table->SetRedraw(FALSE);
    FillRows();
    // Sorting has to come before numbering, as a number is the place of the row in the sorted
    // listing. An empty listing needs neither.
    if (m_choice != ListNothing) {
        SortRows();
        NumberRows(1);
    }
    m_table->SetRedraw(redraw, TRUE);
    m_table->viewport()->update();
    m_table->setEnabled(m_choice != ListNothing);
}

void CDetailsDataItemsPage::FillRows()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back on each way out: the early return below, the normal end and an
    // exception.
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    m_table->DeleteNonFixedRows();
    // The tags of the deleted rows pointed into these records, and the map below held their row
    // numbers, so all of it goes together.
    DropRowRecords();
    m_rowIndex.clear();
    m_rowIndexValid = false;
    // There are no columns before a job is set up and after one is closed; rows could not be shown
    // then. The new-subject line is switched off with the rest, so nothing can be typed into an
    // empty listing.
    if (m_choice == ListNothing || !Doc() || m_table->GetColumnCount() == 0) {
        m_table->SetNewRowMode(FALSE);
        m_table->setEnabled(false);
        return;
    }
    std::vector<QString> ids;
    if (m_choice == ListAll) {
        ids = Doc()->GetItemIds().Items();
    } else {
        ids = Doc()->GetFolderItemIds(m_folder).Items();
        // One row per subject: a subject filed here and also labelled here is listed once.
        std::set<QString> filed(ids.begin(), ids.end());
        // insert() reports whether the id was new. With A and B filed here and B and C labelled
        // here the list becomes A, B, C: filed subjects first, then those that are merely
        // labelled.
        for (const QString &id : std::vector<QString>(Doc()->GetRelationshipItemIds(m_folder).Items()))
            if (filed.insert(id).second)
                ids.push_back(id);
    }
    // The table's own sort orders them (SortRows, after this): a stable sort, so rows equal in
    // every column it compares stay in the job's order. The rows come without their cells
    // (FillGridRow fills a row when the table needs it); Rebuild numbers them.
    m_table->SetNewRowMode(TRUE);
    // Each id becomes the value of its row, and RowItem reads it back from there. That value is
    // all an unfilled row needs.
    std::vector<Variant> rows;
    rows.reserve(ids.size());
    for (const QString &id : ids)
        rows.emplace_back(id);
    m_table->InsertUnfilledRows(std::move(rows));
    m_rowIndexValid = false;
}

// A row is filled as AddItemRow fills one, and numbered: the only rows not filled are those
// FillRows made, which every change of their places renumbers (a sort, a removal above them
// numbers from there on), so such a row's number is its place.
void CDetailsDataItemsPage::FillGridRow(int row)
{
    const QString item = RowItem(row);
    if (item.isEmpty() || !Doc())
        return;
    // The table calls this in the middle of its own work, so a failure while a subject is read is
    // reported here instead of being thrown through the table.
    ReportExceptions([&] {
        UpdateRowCells(row);
        m_table->SetItemValue(row, 0, Variant(std::int32_t(row)));
    });
}

void CDetailsDataItemsPage::BeginSortRecords()
{
    // Clears what an earlier sort may have left before the lookups for this one are built.
    EndSortRecords();
    if (!Doc()) {
        DropRowRecords();
        return;
    }
    const CItemsList &list = Doc()->GetItemsList();
    // The records are gathered again when the job's list is another one or its stamp has moved on,
    // since the kept pointers may then be stale. Otherwise repeated sorts reuse them, and just the
    // row places below are worked out anew.
    if (m_rowRecordsList != &list || m_rowRecordsStamp != list.Stamp())
        ReadRowRecords();
    const int rows = m_table->GetRowCount(FALSE);
    // Translates a row number of this moment into a place in m_rowRecords; -1 marks a row without
    // a record, which is read by its id.
    m_sortPlaces.assign(size_t(std::max(rows, 0)), -1);
    for (int row = m_table->GetFixedRowCount(); row < rows; ++row) {
        const std::uint32_t tag = m_table->GetRowTag(row);
        // Tags count from 1 so that 0 can mean "no record": tag 5 leads to m_rowRecords[4]. The
        // upper test keeps a tag beyond the current records from being used.
        if (tag > 0 && tag <= m_rowRecords.size())
            m_sortPlaces[size_t(row)] = std::int32_t(tag - 1);
    }
    m_sortFields.assign(size_t(m_table->GetColumnCount()), SortField());
    // Without a job's columns both column members are -1, so the loop does not run.
    for (int col = std::max(m_colFirstField, 0); col < m_colLabel; ++col)
        m_sortFields[size_t(col)].id = VariantToText(m_table->GetColumnValue(col));
}

void CDetailsDataItemsPage::ReadRowRecords()
{
    DropRowRecords();
    const CItemsList &list = Doc()->GetItemsList();
    const int rows = m_table->GetRowCount(FALSE);
    std::vector<std::pair<const CItemsListItem *, int>> byAddress; // record, row
    for (int row = m_table->GetFixedRowCount(); row < rows; ++row) {
        // Cleared for each row first; a row skipped below would otherwise keep a number from an
        // earlier reading and lead to another subject's record.
        m_table->SetRowTag(row, 0);
        const QString id = RowItem(row);
        if (id.isEmpty())
            continue;
        // A subject the job does not hold (none should be listed) is read the slow way, by its id.
        try {
            byAddress.emplace_back(&list.GetItem(id), row);
        } catch (const CMyException &) {
        }
    }
    // std::less gives a total order for pointers to unrelated objects, which a plain < does not
    // promise and std::sort needs.
    std::sort(byAddress.begin(), byAddress.end(), [](const auto &a, const auto &b) {
        return std::less<const CItemsListItem *>()(a.first, b.first);
    });
    m_rowRecords.resize(byAddress.size());
    // Place k in address order holds the record, and its row is tagged k + 1. If the records of
    // rows 1, 2 and 3 lie in memory in the order 3, 1, 2, the rows get the tags 2, 3 and 1.
    for (size_t k = 0; k < byAddress.size(); ++k) {
        m_rowRecords[k] = byAddress[k].first;
        m_table->SetRowTag(byAddress[k].second, std::uint32_t(k + 1));
    }
    // Remembered together with the pointers: BeginSortRecords compares both before it uses the
    // records again.
    m_rowRecordsList = &list;
    m_rowRecordsStamp = list.Stamp();
}

void CDetailsDataItemsPage::DropRowRecords()
{
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity
    // of a large job.
    std::vector<const CItemsListItem *>().swap(m_rowRecords);
    m_rowRecordsList = nullptr;
    m_rowRecordsStamp = 0;
}

// The records of a job nearly all share one list of ids, and those that do not have their ids
// at the same places: a field is looked for where it was in the last record read.
const Variant &CDetailsDataItemsPage::SortFieldValue(const CItemsListItem &record, int col)
{
    // The function returns a reference, so the "no value" answer needs an object that outlives the
    // call.
    static const Variant empty;
    SortField &field = m_sortFields[size_t(col)];
    const CDetailsValues::ENTRIES entries = record.values.Entries();
    const std::span<const QString> ids = entries.Ids();
    if (ids.empty())
        return empty;
    // The same address means the same shared list of ids, so the place found last time still
    // holds, and so does a -1 for a field that is not there. With another list the old place is
    // tried first and the search is the last resort.
    if (ids.data() != field.ids) {
        field.ids = ids.data();
        if (field.at < 0 || size_t(field.at) >= ids.size() || ids[size_t(field.at)] != field.id) {
            // Relies on the ids being in ObjectIDLess order. lower_bound stops at the first id
            // that is not less than the wanted one: among A, C, E a search for D stops at E, and
            // as D is less than E the field is absent and at becomes -1.
            const auto at = std::lower_bound(ids.begin(), ids.end(), field.id, ObjectIDLess());
            field.at = at != ids.end() && !ObjectIDLess()(field.id, *at) ? at - ids.begin() : -1;
        }
    }
    return field.at < 0 ? empty : entries.Values()[size_t(field.at)];
}

// Gives the text a cell would show without filling the row. It goes through the same text helpers
// and order calls as the Update methods for the cells; if the two came to differ, rows would be
// sorted by something other than what they show.
QString CDetailsDataItemsPage::UnfilledCellText(int row, int col)
{
    if (!Doc())
        return QString();
    const bool field = col >= m_colFirstField && col < m_colLabel;
    const CItemsListItem *record = SortRecord(row);
    // The quick way for field columns: the value comes straight from the record, without a search
    // for the subject by its id.
    if (record && field)
        return FieldText(col, SortFieldValue(*record, col));
    const QString item = record ? record->id : RowItem(row);
    if (item.isEmpty())
        return QString();
    QString text;
    ReportExceptions([&] {
        if (col == 0) {
            text = FormatCellValue(Variant(std::int32_t(row)), m_table->GetColumnDefaultType(0), 0);
        } else if (col == m_colFolder) {
            // Without a record the name is asked for each time. With one, the names found so far
            // are kept, so many subjects in the same home folder cost a single GetFolderName while
            // the cache lasts.
            if (!record) {
                text = FolderText(item);
                return;
            }
            const QString home = Doc()->GetItemHomeFolder(item);
            if (home.isEmpty())
                return;
            auto known = m_sortFolderNames.constFind(home);
            if (known == m_sortFolderNames.constEnd())
                known = m_sortFolderNames.insert(home, Doc()->GetFolderName(home));
            text = known.value();
        } else if (col == m_colImage) {
            text = ImageText(item, Doc()->GetItemImageStats(item).count);
        } else if (field) {
            text = FieldText(col, Doc()->GetItemValue(item, VariantToText(m_table->GetColumnValue(col))));
        } else if (col == m_colLabel) {
            bool italic = false;
            text = LabelText(item, &italic);
        } else if (col == m_colOrder) {
            text = JobOrders::Of(*Doc()).FormatOrder(item);
        } else if (col == m_colCost) {
            const JobOrders &orders = JobOrders::Of(*Doc());
            // A subject without an order keeps an empty text, as its cell does, and does not
            // appear as a zero amount.
            if (orders.HasOrder(item))
                text = FormatLocalCurrency(orders.GetOrderTotal(item));
        } else if (col == m_colComment) {
            text = JobOrders::Of(*Doc()).GetPaymentComment(item);
        }
    });
    return text;
}

// The records of a job lie in memory about in the order it made them; the rows of a sorted
// listing are in another order. Reading the records in the order of their addresses rather
// than of the rows spares most of the cache misses of a large job.
void CDetailsDataItemsPage::UnfilledCellTexts(int col, const std::vector<int> &rows, std::vector<QString> &texts)
{
    texts.resize(rows.size());
    // The buffer is a member so that its memory can serve again in the next call. Example: rows
    // {7, 3} with places 4 and 1 give at[4] = 0 and at[1] = 1. The last loop then reads row 3
    // before row 7 but writes texts[1] and texts[0], so the answers stay in the order of rows.
    std::vector<std::int32_t> &at = m_textsAt; // by place in address order: the index in rows
    at.assign(m_rowRecords.size(), -1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        const std::int32_t place = row >= 0 && row < int(m_sortPlaces.size()) ? m_sortPlaces[size_t(row)] : -1;
        // A slot holds one index. A row without a record, or one whose place is already taken, is
        // therefore read at once, so no entry of texts is left out.
        if (place >= 0 && at[size_t(place)] < 0)
            at[size_t(place)] = std::int32_t(i);
        else
            texts[i] = UnfilledCellText(row, col);
    }
    for (std::int32_t i : at)
        if (i >= 0)
            texts[size_t(i)] = UnfilledCellText(rows[size_t(i)], col);
}

// Fills all columns but the first; the number comes from FillGridRow or NumberRows, which know
// when the place of a row is settled.
void CDetailsDataItemsPage::UpdateRowCells(int row)
{
    UpdateFolderCell(row);
    UpdateImageCell(row);
    UpdateFieldCells(row);
    UpdateLabelCell(row);
    UpdateOrderCell(row);
    UpdateCostPaidCell(row);
    UpdateCommentCell(row);
}

int CDetailsDataItemsPage::AddItemRow(const QString &item)
{
    // While the new-subject line is shown, the row goes in front of it: the count without that
    // line is exactly its row number.
    const int before = m_table->GetNewRowMode() ? m_table->GetRowCount(FALSE) : -1;
    const int row = m_table->InsertRow(QString(), before);
    // Has to come before UpdateRowCells, since each cell method finds its subject through the row
    // value and returns early without one.
    m_table->SetRowValue(row, Variant(item));
    UpdateRowCells(row);
    return row;
}

// ---- cells -------------------------------------------------------------------------------------------

int CDetailsDataItemsPage::GetFolderRelation(const QString &item) const
{
    // 0 means the listing is not of a folder, 1 that the folder is the subject's home, 2 that the
    // subject is in it otherwise, 3 that it is just labelled there. Home is tested first, so a
    // subject passing both tests counts as 1.
    if (m_choice != ListFolder)
        return 0;
    if (Doc()->GetItemHomeFolder(item) == m_folder)
        return 1;
    if (Doc()->IsItemInFolder(item, m_folder))
        return 2;
    return 3;
}

QString CDetailsDataItemsPage::FolderText(const QString &item) const
{
    const QString home = Doc()->GetItemHomeFolder(item);
    return home.isEmpty() ? QString() : Doc()->GetFolderName(home);
}

void CDetailsDataItemsPage::UpdateFolderCell(int row)
{
    const QString item = RowItem(row);
    // The cell methods share this test. FillGridRow passes through it as well, so the table must
    // already count a row as filled when it calls the filler, or the cells would stay empty.
    if (m_colFolder < 0 || item.isEmpty() || !m_table->IsRowFilled(row))
        return;
    m_table->SetItemText(row, m_colFolder, FolderText(item));
    const int relation = GetFolderRelation(item);
    // Relations 1 to 3 become icons 0 to 2, and relation 0 becomes -1 for no picture, as a listing
    // of the whole job has no folder to relate to.
    m_table->SetItemImage(row, m_colFolder, relation == 0 ? -1 : relation - 1);
    m_table->RedrawCell(row, m_colFolder);
}

QString CDetailsDataItemsPage::ImageText(const QString &item, int imageCount) const
{
    // The count is passed in because the callers have the statistics at hand; for a subject
    // without images it saves the search for a primary one.
    if (imageCount <= 0)
        return QString();
    const QString primary = Doc()->GetItemPrimaryImage(item);
    if (primary.isEmpty())
        return QString();
    // The display name may contain a path, and the column shows just its last part.
    return DetailsPathLastComponent(JobImageAdjustments::Of(*Doc()).GetImageDisplayName(primary, true));
}

void CDetailsDataItemsPage::UpdateImageCell(int row)
{
    const QString item = RowItem(row);
    if (m_colImage < 0 || item.isEmpty() || !m_table->IsRowFilled(row))
        return;
    const CTheDocument::ITEM_IMAGE_STATS stats = Doc()->GetItemImageStats(item);
    // The first match wins. A blank image gives 6 whatever else is there, no image 3, a single
    // image or a chosen primary 4. What remains is 5: with three images and no primary the icon is
    // 5, and once one of them is made primary it is 4.
    int icon = 5;
    if (stats.hasBlank)
        icon = 6;
    else if (stats.count == 0)
        icon = 3;
    else if (stats.count == 1 || stats.hasPrimary)
        icon = 4;
    m_table->SetItemImage(row, m_colImage, icon);
    m_table->SetItemText(row, m_colImage, ImageText(item, stats.count));
    // A font of its own only where the mark changes it: a copy made for every row was two
    // font records a subject.
    const bool retouch = Doc()->GetItemRetouch(item);
    QFont font = m_table->GetItemFont(row, m_colImage);
    if (font.underline() != retouch) {
        font.setUnderline(retouch);
        m_table->SetItemFont(row, m_colImage, font);
    }
    m_table->RedrawCell(row, m_colImage);
}

// The text a field cell shows for the value: a graphic's display text in a button cell, else
// the value as the cell's type writes it (what the table's SetItemValue stores).
QString CDetailsDataItemsPage::FieldText(int col, const Variant &value) const
{
    const int type = m_table->GetColumnDefaultType(col);
    if (type == GRID_TYPE_BUTTON) {
        const QString name = VariantToText(value);
        if (name.isEmpty())
            return QString();
        const auto &graphics = m_view->Services().graphics;
        // Without a graphics service the path is empty and the cell shows "...", which still tells
        // the user that a graphic is named. Only a value without a name leaves the button blank.
        return GraphicDisplayText(graphics ? graphics->GetGraphicFileName(*Doc(), name) : QString());
    }
    return FormatCellValue(value, type, 0);
}

void CDetailsDataItemsPage::UpdateFieldCells(int row)
{
    const QString item = RowItem(row);
    if (m_colFirstField < 0 || item.isEmpty() || !m_table->IsRowFilled(row))
        return;
    // Fetched once for the whole row, so the fields do not each look up the subject again. It has
    // to live through the loop, as value refers into it.
    const CDetailsValues values = Doc()->ItemValues(item);
    for (int col = m_colFirstField; col < m_colLabel; ++col) {
        const QString field = VariantToText(m_table->GetColumnValue(col));
        const Variant &value = values.GetValue(field);
        if (value.IsEmpty())
            m_table->SetItemText(row, col, static_cast<const QString *>(nullptr));
        m_table->SetItemValue(row, col, value);
        // After SetItemValue, which writes the value's own text into the cell: a graphic's name
        // would show instead of its file.
        if (m_table->GetColumnDefaultType(col) == GRID_TYPE_BUTTON)
            m_table->SetItemText(row, col, FieldText(col, value));
        m_table->RedrawCell(row, col);
    }
}

// A subject that is filed here shows its own label. One that is merely labelled here shows the
// text of that relationship, and if that is empty its own label in italics, so that the two can be
// told apart.
QString CDetailsDataItemsPage::LabelText(const QString &item, bool *italic) const
{
    *italic = false;
    if (GetFolderRelation(item) != 3)
        return Doc()->GetItemLabel(item);
    const QString text = Doc()->GetItemRelationship(item, m_folder);
    if (!text.isEmpty())
        return text;
    *italic = true;
    return Doc()->GetItemLabel(item);
}

void CDetailsDataItemsPage::UpdateLabelCell(int row)
{
    const QString item = RowItem(row);
    if (m_colLabel < 0 || item.isEmpty() || !m_table->IsRowFilled(row))
        return;
    bool italic = false;
    const QString text = LabelText(item, &italic);
    m_table->SetItemText(row, m_colLabel, text);
    QFont font = m_table->GetItemFont(row, m_colLabel);
    // Compares both ways, so a label that was in italics turns upright again once the subject is
    // filed in the folder.
    if (font.italic() != italic) {
        font.setItalic(italic);
        m_table->SetItemFont(row, m_colLabel, font);
    }
    m_table->RedrawCell(row, m_colLabel);
}

void CDetailsDataItemsPage::UpdateOrderCell(int row)
{
    const QString item = RowItem(row);
    if (m_colOrder < 0 || item.isEmpty() || !Doc() || !m_table->IsRowFilled(row))
        return;
    m_table->SetItemText(row, m_colOrder, JobOrders::Of(*Doc()).FormatOrder(item));
    m_table->RedrawCell(row, m_colOrder);
}

void CDetailsDataItemsPage::UpdateCostPaidCell(int row)
{
    const QString item = RowItem(row);
    if (m_colCost < 0 || item.isEmpty() || !Doc() || !m_table->IsRowFilled(row))
        return;
    const JobOrders &orders = JobOrders::Of(*Doc());
    if (orders.HasOrder(item)) {
        m_table->SetItemReadOnly(row, m_colCost, false);
        // The value of the cell is the paid mark and its text is the order total. The text is set
        // second because setting the value writes a text of its own.
        m_table->SetItemValue(row, m_colCost, Variant(orders.IsPaid(item)));
        m_table->SetItemText(row, m_colCost, FormatLocalCurrency(orders.GetOrderTotal(item)));
    } else {
        // Without an order there is nothing to pay: the cell is locked, and both mark and amount
        // are cleared in case an order was just removed.
        m_table->SetItemReadOnly(row, m_colCost, true);
        m_table->SetItemValue(row, m_colCost, Variant());
        m_table->SetItemText(row, m_colCost, QString());
    }
    m_table->RedrawCell(row, m_colCost);
}

void CDetailsDataItemsPage::UpdateCommentCell(int row)
{
    const QString item = RowItem(row);
    if (m_colComment < 0 || item.isEmpty() || !Doc() || !m_table->IsRowFilled(row))
        return;
    m_table->SetItemText(row, m_colComment, JobOrders::Of(*Doc()).GetPaymentComment(item));
    m_table->RedrawCell(row, m_colComment);
}

// Rows not filled yet are left alone: they read their subjects when they are filled.
void CDetailsDataItemsPage::UpdateAllRows(const std::function<void(int)> &update)
{
    const int rows = m_table->GetRowCount(FALSE);
    for (int row = m_table->GetFixedRowCount(); row < rows; ++row)
        if (m_table->IsRowFilled(row))
            update(row);
}

// ---- rows --------------------------------------------------------------------------------------------

void CDetailsDataItemsPage::SortRows()
{
    int col = m_table->GetSortColumn();
    BOOL ascending = m_table->GetSortAscending();
    // No column chosen yet: the listing starts out sorted by the Folder column, ascending. With no
    // column beyond the number there is nothing to sort by.
    if (col < 0) {
        if (m_table->GetColumnCount() <= 1)
            return;
        col = 1;
        ascending = TRUE;
    }
    m_table->SortByColumn(col, ascending);
    // The rows have moved, so the map from subject to row is rebuilt at the next lookup.
    m_rowIndexValid = false;
}

void CDetailsDataItemsPage::NumberRows(int from)
{
    // Rows above from keep their numbers. After row 5 is deleted, a call with 5 gives the former
    // row 6 the number 5 and goes on to the end; a start inside the headings is moved down to the
    // first data row.
    const BOOL redraw = m_table->SetRedraw(FALSE);
    const int rows = m_table->GetRowCount(FALSE);
    // A row not filled yet is numbered when it is filled (FillGridRow): by its place.
    for (int row = std::max(from, m_table->GetFixedRowCount()); row < rows; ++row)
        if (m_table->IsRowFilled(row))
            m_table->SetItemValue(row, 0, Variant(std::int32_t(row)));
    WidenNumberColumn();
    m_table->SetRedraw(redraw);
}

// Column 0 as wide as its widest cell, at least its start width: what the table's own sizing
// gives, without measuring every number. The numbers are the rows' own (1 to the last data row), so
// the widest is found from the advances of the ten digits, and only that cell, the heading and the
// new-subject line are measured.
void CDetailsDataItemsPage::WidenNumberColumn()
{
    const int first = m_table->GetFixedRowCount();
    const int rows = m_table->GetRowCount(FALSE);
    int extent = NumberColumnWidth();
    for (int row = 0; row < first; ++row)
        extent = std::max(extent, m_table->GetCellExtent(row, 0, nullptr).width());
    // The two counts differ when the new-subject line is shown, and rows is then its row number.
    if (m_table->GetRowCount(TRUE) > rows)
        extent = std::max(extent, m_table->GetCellExtent(rows, 0, nullptr).width());
    if (rows > first) {
        QFont font = m_table->IsRowFilled(first) ? m_table->GetItemFont(first, 0) : m_table->GetGridFont();
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        int digit[10];
        for (int d = 0; d < 10; ++d)
            digit[d] = metrics.horizontalAdvance(QChar(u'0' + d));
        int widestRow = first;
        int widest = -1;
        for (int row = first; row < rows; ++row) {
            // A row not filled yet shows its place (FillGridRow).
            const Variant value = m_table->IsRowFilled(row) ? m_table->GetItemValue(row, 0) : Variant(std::int32_t(row));
            // Anything but a whole number from 0 up cannot be summed from digits.
            if (value.Type() != VT_I4 || value.lVal() < 0) {
                // Not a number of this page's: measure it as the table would.
                extent = std::max(extent, m_table->GetCellExtent(row, 0, nullptr).width());
                continue;
            }
            int width = 0;
            // Adds the digits from the right: 120 gives the widths of 0, 2 and 1. The second half
            // of the condition lets the number 0 count as one digit. Digits can differ in width,
            // so the highest number need not be the widest and all rows are looked at.
            for (std::int32_t n = value.lVal(); n > 0 || width == 0; n /= 10)
                width += digit[n % 10];
            if (width > widest) {
                widest = width;
                widestRow = row;
            }
        }
        // The digit sum just finds the candidate; the real cell is measured, so that whatever the
        // table adds around the text is included.
        extent = std::max(extent, m_table->GetCellExtent(widestRow, 0, nullptr).width());
    }
    m_table->SetColumnWidth(0, extent + 2);
}

int CDetailsDataItemsPage::FindItemRow(const QString &item)
{
    if (!m_table)
        return -1;
    // The map is built on the first lookup after rows have moved, so a series of events costs one
    // pass over the table and not one for each lookup. If a subject stood in two rows, the later
    // one would be found.
    if (!m_rowIndexValid) {
        m_rowIndex.clear();
        // The new-subject line counts: it carries its subject from the moment it is typed in.
        const int rows = m_table->GetRowCount(TRUE);
        for (int row = m_table->GetFixedRowCount(); row < rows; ++row) {
            const QString id = RowItem(row);
            if (!id.isEmpty())
                m_rowIndex[id] = row;
        }
        m_rowIndexValid = true;
    }
    const auto it = m_rowIndex.find(item);
    return it == m_rowIndex.end() ? -1 : it->second;
}

std::vector<QString> CDetailsDataItemsPage::GetSelectedItemIds() const
{
    std::vector<QString> ids;
    if (!m_table)
        return ids;
    for (int row = m_table->GetNextSelectedRow(-1); row >= 0; row = m_table->GetNextSelectedRow(row)) {
        const QString id = RowItem(row);
        // A selected row without a subject, such as an empty new-subject line, is left out, so the
        // result can be shorter than the selection.
        if (!id.isEmpty())
            ids.push_back(id);
    }
    return ids;
}

bool CDetailsDataItemsPage::HasSelection() const
{
    return !GetSelectedItemIds().empty();
}

// Takes the rows out of the listing and leaves the job alone; BeginDrag uses it after a move out
// of a folder.
void CDetailsDataItemsPage::RemoveSelectedRows()
{
    std::vector<int> rows;
    for (int row = m_table->GetNextSelectedRow(-1); row >= 0; row = m_table->GetNextSelectedRow(row))
        if (!RowItem(row).isEmpty())
            rows.push_back(row);
    const BOOL redraw = m_table->SetRedraw(FALSE);
    // Deleted from the bottom up. With rows 3 and 7 selected, deleting 3 first would turn 7 into
    // 6, and the second call would hit the wrong row.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        m_table->DeleteRow(row);
    m_table->SelectAll(FALSE);
    m_table->SetRedraw(redraw, TRUE);
    m_table->viewport()->update();
    NumberRows(1);
    m_rowIndexValid = false;
}

void CDetailsDataItemsPage::SelectItemRows(const std::vector<QString> &items)
{
    m_table->SelectAll(FALSE);
    for (const QString &item : items) {
        const int row = FindItemRow(item);
        if (row >= 0)
            m_table->SetRowSelected(row, TRUE);
    }
}

CItemsSort CDetailsDataItemsPage::GetSortOrder()
{
    CItemsSort sort;
    const int col = m_table ? m_table->GetSortColumn() : -1;
    // No table or no sorted column gives a sort without keys. The number, Order, Cost/Paid and
    // Comment columns have no matching key in the document and end the same way, in the else
    // branch below.
    if (col < 0)
        return sort;
    CItemsSort::KEY key;
    key.ascending = m_table->GetSortAscending() ? 1 : 0;
    if (col == m_colFolder) {
        key.type = CItemsSort::KeyFolderField;
    } else if (col == m_colImage) {
        key.type = CItemsSort::KeyItemField;
        key.field = QString::fromLatin1(TokenNames::ImageTag);
    } else if (col == m_colLabel) {
        key.type = CItemsSort::KeyItemField;
        key.field = QString::fromLatin1(TokenNames::Label);
    } else if (col >= m_colFirstField && col < m_colLabel) {
        key.type = CItemsSort::KeyItemField;
        const QString id = VariantToText(m_table->GetColumnValue(col));
        // A column whose id is missing from the kept fields gets an empty name instead of a
        // failing lookup.
        key.field = m_fields.HasId(id) ? m_fields.GetById(id).name.toUpper() : QString();
    } else {
        return sort;
    }
    sort.keys[0] = key;
    sort.keyCount = 1;
    return sort;
}

// ---- notifications -----------------------------------------------------------------------------------

LRESULT CDetailsDataItemsPage::OnTableNotify(int code, void *record)
{
    // The type behind record depends on the code: the edit codes carry a GRIDNOTIFY, a key press
    // an NMLVKEYDOWN. So notify is read just in the cases where it fits.
    auto *notify = static_cast<GRIDNOTIFY *>(record);
    switch (code) {
    case GRIDN_BEGINEDIT: ReportExceptions([&] { OnEditBegin(notify->row, notify->col); }); break;
    case GRIDN_ENDEDIT: ReportExceptions([&] { OnEditEnd(notify->row, notify->col); }); break;
    case GRIDN_ROWSELCHANGED: OnRowSelectionChanged(); break;
    case GRIDN_BEGINDRAG: ReportExceptions([&] { BeginDrag(); }); break;
    case GRIDN_KEYDOWN: {
        auto *key = static_cast<NMLVKEYDOWN *>(record);
        // While a cell is being edited, Delete belongs to the text in the editor and must not
        // remove subjects.
        if (key->wVKey == VK_DELETE && !m_table->IsEditing())
            ReportExceptions([&] { DeleteSelected(); });
        break;
    }
    case GRIDN_ROWREMOVING: m_rowIndexValid = false; break;
    case GRIDN_SORTBEGIN: ReportExceptions([&] { BeginSortRecords(); }); break;
    case GRIDN_SORTEND:
        // The caches go first, because their row places belong to the order before the sort. The
        // numbers are then written again for the new places, also when the sort did not come from
        // Rebuild.
        EndSortRecords();
        m_rowIndexValid = false;
        NumberRows(1);
        break;
    default: break;
    }
    return 0;
}

void CDetailsDataItemsPage::OnRowSelectionChanged()
{
    // Selecting several rows, or none, tells the other parts of the program nothing.
    if (!Doc() || m_table->GetSelectedRowCount() != 1)
        return;
    const QString item = RowItem(m_table->GetNextSelectedRow(-1));
    if (item.isEmpty())
        return;
    ItemSelectEvent select(ItemSelectEvent::Single, item, ID_LIST());
    Doc()->FireEvent(select);
    // The subject is announced first and its primary image second; a subject without one sends
    // just the first event.
    const QString image = Doc()->GetItemPrimaryImage(item);
    if (!image.isEmpty()) {
        ImageSelectEvent imageSelect(ImageSelectEvent::Single, image, ID_LIST());
        Doc()->FireEvent(imageSelect);
    }
}

QByteArray CDetailsDataItemsPage::BuildDragPayload() const
{
    const std::vector<QString> ids = GetSelectedItemIds();
    if (ids.empty())
        return {};
    jvq::TArchiveMemory ar(4000);
    // The layout is fixed, and a reader has to follow it step by step: a 16-bit 0x0100, the source
    // folder (empty unless a folder is listed), a 32-bit count, then for each subject a 16-bit
    // 0x0100 and its id. Two selected subjects thus give a count of 2 and two such pairs.
    ar.WriteUInt16(0x0100);
    jvq::WriteArchiveString(ar, m_choice == ListFolder ? m_folder : QString());
    ar.WriteUInt32(std::uint32_t(ids.size()));
    for (const QString &id : ids) {
        ar.WriteUInt16(0x0100);
        jvq::WriteArchiveString(ar, id);
    }
    return ar.ToByteArray();
}

void CDetailsDataItemsPage::BeginDrag()
{
    const QByteArray payload = BuildDragPayload();
    // An empty payload means that no subject is selected, so no drag starts.
    if (payload.isEmpty() || !m_dragRunner)
        return;
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kDetailsItemIdsFormat), payload);
    const int effect = m_dragRunner(data);
    // A move takes the subjects out of the listed folder, so their rows go. In the listing of the
    // whole job they stay, because the subjects are still part of it.
    if (effect == 2 && m_choice == ListFolder)
        RemoveSelectedRows();
}

void CDetailsDataItemsPage::EndCellEditing()
{
    if (m_table && m_table->IsEditing())
        m_table->EndEditing();
}

void CDetailsDataItemsPage::OnBarcode(Event *event)
{
    if (!IsShowing() || !Doc())
        return;
    // Works on a list made beforehand, so selection changes caused by the calls below do not
    // disturb the loop. A scan applies to each selected subject, not just to the first.
    for (const QString &item : GetSelectedItemIds()) {
        if (auto *order = EventAs<BCOrderEvent>(event)) {
            JobOrders &orders = JobOrders::Of(*Doc());
            // An empty scan takes the order away, while any other text is added to what is there.
            if (order->text.isEmpty())
                orders.RemoveOrder(item);
            else
                orders.AppendOrderText(item, order->text);
            const int row = FindItemRow(item);
            if (row >= 0) {
                UpdateOrderCell(row);
                UpdateCostPaidCell(row);
            }
        } else if (auto *retouch = EventAs<BCRetouchEvent>(event)) {
            // An empty text or one starting with "-" clears the mark, any other text sets it.
            Doc()->SetItemRetouch(item, !(retouch->text.isEmpty() || retouch->text.startsWith(QLatin1Char('-'))));
        } else if (auto *details = EventAs<BCDetailsEvent>(event)) {
            // Ended before the value changes, so that an open editor does not hold an older text
            // over the new one.
            EndCellEditing();
            Doc()->SetItemFieldFromText(item, details->text);
        }
    }
}

// ---- events ------------------------------------------------------------------------------------------

int32_t CDetailsDataItemsPage::OnEvent(EventSource *, Event *event)
{
    if (!m_table || !Doc())
        return 0;
    auto rowOf = [this](const QString &item) { return FindItemRow(item); };
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        SetUpForJob();
    } else if (IsEventOf<FileClosingEvent>(event)) {
        // Emptying the listing first sets m_choice to ListNothing, so nothing is refilled while
        // the rest is taken apart. The column members end at -1, which the cell methods test
        // before they write.
        ShowNoItems();
        const BOOL redraw = m_table->SetRedraw(FALSE);
        m_table->DeleteNonFixedRows();
        DropRowRecords();
        m_table->SetColumnCount(0);
        m_table->SetRedraw(redraw);
        m_colFolder = m_colImage = m_colFirstField = m_colLabel = m_colOrder = m_colCost = m_colComment = -1;
        m_rowIndexValid = false;
    } else if (IsEventOf<FileFreezeEvent>(event) || IsEventOf<PrePrintEvent>(event)) {
        EndCellEditing();
    } else if (auto *added = EventAs<AddItemEvent>(event)) {
        // Changes the page makes itself are flagged, so their events do not add the same row a
        // second time.
        if (m_selfChange)
            return 0;
        if (m_choice == ListAll || (m_choice == ListFolder && Doc()->GetItemHomeFolder(added->id) == m_folder)) {
            // The map is extended when it is valid and not thrown away, so a run that adds many
            // subjects does not pay for a full pass over the rows each time.
            const int row = AddItemRow(added->id);
            if (m_rowIndexValid)
                m_rowIndex[added->id] = row;
        }
    } else if (auto *changed = EventAs<ChangeItemEvent>(event)) {
        const int row = rowOf(changed->id);
        if (row >= 0) {
            UpdateFieldCells(row);
            UpdateImageCell(row);
        }
    } else if (auto *removed = EventAs<RemoveItemEvent>(event)) {
        if (m_selfChange)
            return 0;
        const int row = rowOf(removed->id);
        if (row >= 0) {
            m_table->DeleteRow(row);
            m_rowIndexValid = false;
            // Rows above the deleted one keep their places, so numbering starts where it was.
            NumberRows(row);
        }
    } else if (auto *filing = EventAs<ItemFolderEvent>(event)) {
        const int row = rowOf(filing->id);
        if (row >= 0) {
            UpdateFolderCell(row);
            // The label depends on the relation to the listed folder too: a subject that was only
            // labelled here and is now filed shows its own label.
            UpdateLabelCell(row);
        }
    } else if (auto *order = EventAs<ItemOrderChangeEvent>(event)) {
        const int row = rowOf(order->id);
        if (row >= 0) {
            UpdateOrderCell(row);
            UpdateCostPaidCell(row);
        }
    } else if (auto *payment = EventAs<ItemPaymentChangeEvent>(event)) {
        const int row = rowOf(payment->id);
        if (row >= 0) {
            UpdateCostPaidCell(row);
            UpdateCommentCell(row);
        }
    } else if (auto *matched = EventAs<MatchedWithEvent>(event)) {
        // The event names an image; the row is that of the subject it was matched with.
        if (Doc()->IsMatchedWithSubject(matched->id)) {
            const int row = rowOf(Doc()->GetMatchedSubjectId(matched->id));
            if (row >= 0)
                UpdateImageCell(row);
        }
    } else if (auto *unmatching = EventAs<UnmatchingWithEvent>(event)) {
        // The subject is noted while the match can still be looked up. By the time of the
        // MatchChangedEvent the link may be gone, and the row that lost its image could not be
        // found from the image.
        if (Doc()->GetMatchTable().Find(unmatching->id).valid && Doc()->IsMatchedWithSubject(unmatching->id))
            m_removedMatchItem = Doc()->GetMatchedSubjectId(unmatching->id);
    } else if (auto *matchChanged = EventAs<MatchChangedEvent>(event)) {
        // A noted subject comes first and is used once. Otherwise the image leads to its subject,
        // except during a move of matches, when single updates are skipped because the end of the
        // move renews all image cells.
        if (!m_removedMatchItem.isEmpty()) {
            const int row = rowOf(m_removedMatchItem);
            m_removedMatchItem.clear();
            if (row >= 0)
                UpdateImageCell(row);
        } else if (!m_matchMoving && Doc()->GetMatchTable().Find(matchChanged->id).valid
                   && Doc()->IsMatchedWithSubject(matchChanged->id)) {
            const int row = rowOf(Doc()->GetMatchedSubjectId(matchChanged->id));
            if (row >= 0)
                UpdateImageCell(row);
        }
    } else if (IsEventOf<MatchMovingEvent>(event)) {
        m_matchMoving = true;
    } else if (IsEventOf<MatchMovedEvent>(event)) {
        m_matchMoving = false;
        // A hidden page puts the work off until SetActive, so several moves in a row cost one
        // pass.
        if (IsShowing())
            UpdateAllRows([this](int row) { UpdateImageCell(row); });
        else
            m_deferredImageRefresh = true;
    } else if (IsEventOf<DetailItemsFieldsChangedEvent>(event)) {
        // New columns drop the rows, so the current listing is built again from m_choice and
        // m_folder.
        BuildColumns();
        Rebuild();
    } else if (IsEventOf<RenameFolderEvent>(event)) {
        // Any row may name the folder as its home.
        UpdateAllRows([this](int row) { UpdateFolderCell(row); });
    } else if (auto *folderRemoved = EventAs<RemoveFolderEvent>(event)) {
        if (m_choice == ListFolder && folderRemoved->id == m_folder)
            ShowNoItems();
    } else if (IsEventOf<BCOrderEvent>(event) || IsEventOf<BCRetouchEvent>(event) || IsEventOf<BCDetailsEvent>(event)) {
        ReportExceptions([&] { OnBarcode(event); });
    } else if (IsEventOf<PackagesChangeEvent>(event) || IsEventOf<PaymentAssumedChangeEvent>(event)) {
        UpdateAllRows([this](int row) { UpdateCostPaidCell(row); });
    } else if (IsEventOf<ItemMultipleBeginEvent>(event)) {
        // Counts nested runs. With two begins the first end brings the count to 1 and the table
        // stays still; the second brings it to 0 and draws once.
        if (m_drawSuspended++ == 0)
            m_table->SetRedraw(FALSE);
    } else if (IsEventOf<ItemMultipleEndEvent>(event)) {
        // The image cells too: an image matched again inside the run (an import) tells only
        // its new subject, and the one that lost it would keep showing it.
        UpdateAllRows([this](int row) {
            UpdateFieldCells(row);
            UpdateOrderCell(row);
            UpdateImageCell(row);
        });
        // After the cells are renewed, as the new values may change the order of the rows.
        SortRows();
        // The test for more than 0 keeps an end without a begin from driving the count below zero,
        // which would upset the pairing of later runs.
        if (m_drawSuspended > 0 && --m_drawSuspended == 0) {
            m_table->SetRedraw(TRUE, TRUE);
            m_table->viewport()->update();
        }
    } else if (IsEventOf<ImageMultipleEndEvent>(event) || IsEventOf<PrimaryImageIsFirstChangeEvent>(event)) {
        UpdateAllRows([this](int row) { UpdateImageCell(row); });
    } else if (auto *retouch = EventAs<ItemRetouchChangeEvent>(event)) {
        const int row = rowOf(retouch->id);
        if (row >= 0)
            UpdateImageCell(row);
    }
    return 0;
}
