#pragma once
// The subjects table of the Details screen: one row per subject of the folder tree's
// choice (all subjects, or one folder's), with its number, home folder, primary image,
// every subject field, label, order, cost and payment comment. Typing in a cell writes to
// the job at once; the blank line at the bottom makes a new subject. The page follows the
// job through its events, raises the selection events the other screens follow and is the
// drag source of subjects for the folder tree.
//
// Each subject is listed once: a subject both filed in the folder and labelled under it
// appears with its filing, and the row index relies on it.
//
// UI thread only.

#include "shell/CommandIds.h"
#include "screens/details/DetailsDataView.h"
#include "controls/GridCtrl.h"
#include "document/details/DetailsFields.h"

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class CItemsList;
class CItemsSort;
class CTheDocument;
struct CItemsListItem;
class QMimeData;

// The table lists a job's subjects as rows without their cells: a row's cells are made and
// filled from its subject the first time the table needs them (painted, edited, copied...), so a
// listing costs the row records and the rows shown. Updates for a subject reach only a filled
// row; a row not yet filled reads its subject as it is when it is filled.
class CDetailsDataItemsPage : public CDetailsDataView::CPage, private IGridRowFiller
{
public:
    /// The table: a grid of its own class, so other code can tell it apart.
    class CTableCtl : public CGridCtrl
    {
    public:
        using CGridCtrl::CGridCtrl;
    };

    enum ListChoice { ListNothing, ListAll, ListFolder };
    enum : int { IDC_TABLE = 3019 };

    /// Commands of the table.
    enum Command : int {
        ID_DELETE_WITH_IMAGES = 34007,
        ID_DUPLICATE = 34008,
        ID_DUPLICATE_WITH_IMAGES = 34009,
        ID_POPULATE = 35304,
        ID_CHANGE_CASE = 35316,
        ID_FROM_UNMATCHED_IMAGES = 34005,
        ID_ADD_ORDER = 35285,
        ID_REMOVE_ORDER = 34006,
        ID_ASSUME_PAID = 34402,
        ID_ASSUME_UNPAID = 34403,
        ID_MARK_PAID = 34404,
        ID_MARK_UNPAID = 34405,
        ID_ENTER_COMMENT = 34406,
    };

    /// Starts the drag of the payload and answers the drop effect (0 none, 1 copy, 2 move,
    /// 4 link); the application's drag runs a real drag, tests answer directly.
    using DragRunner = std::function<int(QMimeData *payload)>;

    explicit CDetailsDataItemsPage(CDetailsDataView *view);
    ~CDetailsDataItemsPage() override;

    // Page protocol.
    bool Create(QWidget *parent, int id) override;
    void SetActive(bool active) override;
    void ShowAllItems() override;
    void ShowNoItems() override;
    void ShowFolderItems(const QString &folder) override;
    void SelectItem(const QString &item) override;

    int32_t OnEvent(EventSource *source, Event *event) override;

    // Operations of the commands and edits.
    void Rebuild();
    void BuildColumns();
    CItemsSort GetSortOrder();
    std::vector<QString> GetSelectedItemIds() const;
    int FindItemRow(const QString &item);
    void RemoveSelectedRows();
    void SelectItemRows(const std::vector<QString> &items);
    void SortRows();
    void NumberRows(int from);
    int AddItemRow(const QString &item);
    /// Writes one field cell into the job (only a modified field cell).
    void StoreCellValue(int row, int col);
    /// The row's subject; on the new-subject line a new subject is made for it first, homed
    /// in the listed folder (no home while every subject is listed).
    QString EnsureRowItem(int row);
    void DeleteSelected();
    void DeleteSelectedWithImages();

    // State for the screen and tests.
    CTableCtl *Table() const { return m_table; }
    ListChoice GetListChoice() const { return m_choice; }
    const QString &GetFolderId() const { return m_folder; }
    int FolderColumn() const { return m_colFolder; }
    int ImageColumn() const { return m_colImage; }
    int FirstFieldColumn() const { return m_colFirstField; }
    int LabelColumn() const { return m_colLabel; }
    int OrderColumn() const { return m_colOrder; }
    int CostColumn() const { return m_colCost; }
    int CommentColumn() const { return m_colComment; }
    QString RowItem(int row) const;
    /// The payload of a drag of the selected subjects (empty when none is selected).
    QByteArray BuildDragPayload() const;
    void SetDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    /// Runs the drag of the selected rows as the table's begin-drag does.
    void BeginDrag();
    /// The row heading's height and column 0's start width, in pixels.
    static int HeadingHeight();
    static int NumberColumnWidth();
    static QFont TableFont();
    /// The table's icons (bitmap 715): 0-2 folder relations, 3-6 image states.
    static const std::vector<QPixmap> &Icons();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CTheDocument *Doc() const;
    bool IsShowing() const;
    void SetUpForJob();
    void FillRows();
    void WidenNumberColumn();
    // The rows' filling (IGridRowFiller).
    void FillGridRow(int row) override;
    QString UnfilledCellText(int row, int col) override;
    void UnfilledCellTexts(int col, const std::vector<int> &rows, std::vector<QString> &texts) override;
    // The texts the cells of a subject show.
    QString FolderText(const QString &item) const;
    QString ImageText(const QString &item, int imageCount) const;
    QString FieldText(int col, const Variant &value) const;
    QString LabelText(const QString &item, bool *italic) const;
    // The records the table's sort reads, from its start to its end: each listed row's subject
    // and each field column's field id. The rows' records are looked up by id once and kept from
    // one sort to the next (ReadRowRecords) while the job's subjects list has not changed.
    void BeginSortRecords();
    void EndSortRecords()
    {
        std::vector<std::int32_t>().swap(m_sortPlaces);
        std::vector<std::int32_t>().swap(m_textsAt);
        m_sortFields.clear();
        m_sortFolderNames.clear();
    }
    // Looks every listed row's subject record up and tags the row with its place in m_rowRecords.
    void ReadRowRecords();
    void DropRowRecords();
    // The record of a row during a sort; null for none.
    const CItemsListItem *SortRecord(int row) const
    {
        const std::int32_t place = row >= 0 && row < int(m_sortPlaces.size()) ? m_sortPlaces[size_t(row)] : -1;
        return place < 0 ? nullptr : m_rowRecords[size_t(place)];
    }
    // The value of a field column's field in a subject's record, during a sort.
    const Variant &SortFieldValue(const CItemsListItem &record, int col);
    /// Every cell of the row from its subject, as a new row gets them.
    void UpdateRowCells(int row);
    void UpdateFolderCell(int row);
    int GetFolderRelation(const QString &item) const;
    void UpdateImageCell(int row);
    void UpdateFieldCells(int row);
    void UpdateLabelCell(int row);
    void UpdateOrderCell(int row);
    void UpdateCostPaidCell(int row);
    void UpdateCommentCell(int row);
    void UpdateAllRows(const std::function<void(int)> &update);
    LRESULT OnTableNotify(int code, void *record);
    void OnRowSelectionChanged();
    void OnEditBegin(int row, int col);
    void OnEditEnd(int row, int col);
    void OnBarcode(Event *event);
    void EndCellEditing();
    bool HasSelection() const;
    bool IsListing() const { return m_choice != ListNothing; }
    void RegisterCommands();
    void Duplicate(bool withImages);
    void SetHomeFolder();
    void ToggleRetouch();
    void Populate();
    void ChangeCase();
    void CreateForUnmatchedImages();
    void AddOrder();
    void RemoveOrder();
    void AssumePaid(bool paid);
    void MarkPaid(bool paid);
    void EnterComment();
    bool TableHasFocus() const;

    CDetailsDataView *m_view;
    CTableCtl *m_table = nullptr;
    CDetailsFields m_fields;
    ListChoice m_choice = ListNothing;
    QString m_folder;
    bool m_selfChange = false;
    int m_colFolder = -1;
    int m_colImage = -1;
    int m_colFirstField = -1;
    int m_colLabel = -1;
    int m_colOrder = -1;
    int m_colCost = -1;
    int m_colComment = -1;
    std::map<QString, int> m_rowIndex;
    bool m_rowIndexValid = false;
    bool m_deferredImageRefresh = false;
    QString m_removedMatchItem;
    bool m_matchMoving = false;
    int m_drawSuspended = 0;
    DragRunner m_dragRunner;
    // The listed rows' subject records in the order of their addresses (about the order the job
    // made them in): texts are read in that order. A row's tag (CGridCtrl::SetRowTag) is its
    // record's place here plus one, 0 for none. They hold while the subjects list shows the
    // stamp they were read at, and are read again at the next sort after any change of it.
    std::vector<const CItemsListItem *> m_rowRecords;
    const CItemsList *m_rowRecordsList = nullptr; // null: not read
    std::uint64_t m_rowRecordsStamp = 0;
    std::vector<std::int32_t> m_sortPlaces; // by row, during a sort: its place in m_rowRecords, -1 none
    std::vector<std::int32_t> m_textsAt;    // UnfilledCellTexts's room, during a sort
    // A field column's field id, and where it was among the ids of the last record read: the
    // records of a job nearly all share one list of ids, so a field is found by its place.
    struct SortField {
        QString id;
        const QString *ids = nullptr; // the list of ids the place is in
        std::ptrdiff_t at = -1;       // -1: not in that list
    };
    std::vector<SortField> m_sortFields; // by column
    QHash<QString, QString> m_sortFolderNames;       // home folder id to name
};
