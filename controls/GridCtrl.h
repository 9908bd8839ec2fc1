#pragma once
/// CGridCtrl: the table control of the program's dialogs and views. Rows and columns of typed cells,
/// heading (fixed) rows and columns that do not scroll, in-place editors, cell or whole-row selection,
/// sorting, clipboard text exchange and printing.
///
/// Owners learn about user actions through notifications (GRIDN_* codes) delivered synchronously to
/// the handler set with SetNotifyHandler, or to the nearest ancestor implementing INotifyReceiver.
/// Subclasses override the virtual item operations (GetItemText/SetItemText, GetItemValue/SetItemValue)
/// to serve their own data.
///
/// UI thread only. The grid owns its rows, columns and cells.

#include "controls/ControlCommon.h"
#include "controls/GridValue.h"

#include "common/SharedContainers.h"
#include "platform/com/Variant.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QMimeData;
class QPainter;
class QPrinter;
class CGridTitleTip;
class CGridCtrl;

/// What the drop-down list of a cell offers, and so what choosing an entry stores: the column's choice
/// texts for a text cell (Ctrl+click), or the choice values for a choice cell.
enum class GridChoiceList : int { Texts = 0, Values = 1 };

/// A cell position; -1 in either member means none.
struct GRID_CELLID {
    int row = -1;
    int col = -1;
    GRID_CELLID() = default;
    GRID_CELLID(int r, int c) : row(r), col(c) {}
    bool IsValid() const { return row >= 0 && col >= 0; }
    friend bool operator==(const GRID_CELLID &a, const GRID_CELLID &b) { return a.row == b.row && a.col == b.col; }
    friend bool operator!=(const GRID_CELLID &a, const GRID_CELLID &b) { return !(a == b); }
    friend bool operator<(const GRID_CELLID &a, const GRID_CELLID &b)
    {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    }
};

/// A block of cells {min row, min column, max row, max column}.
struct GRID_RANGE {
    int minRow = -1;
    int minCol = -1;
    int maxRow = -1;
    int maxCol = -1;
    GRID_RANGE() = default;
    GRID_RANGE(int r0, int c0, int r1, int c1) : minRow(r0), minCol(c0), maxRow(r1), maxCol(c1) {}
    friend bool operator==(const GRID_RANGE &a, const GRID_RANGE &b)
    {
        return a.minRow == b.minRow && a.minCol == b.minCol && a.maxRow == b.maxRow && a.maxCol == b.maxCol;
    }
    friend bool operator!=(const GRID_RANGE &a, const GRID_RANGE &b) { return !(a == b); }
};

/// Mask bits of GRIDITEM.
enum GridItemMask : int {
    GRID_MASK_TEXT = 0x1,
    GRID_MASK_VALUE = 0x2,
    GRID_MASK_TYPE = 0x4,
    GRID_MASK_IMAGE = 0x8,
    GRID_MASK_STATE = 0x10,
    GRID_MASK_BKCOLOR = 0x20,
    GRID_MASK_FGCOLOR = 0x40,
    GRID_MASK_FORMAT = 0x80,
    GRID_MASK_FONT = 0x100,
    GRID_MASK_ELLIPSIS = 0x200,
    GRID_MASK_DATA = 0x1000,
    GRID_MASK_VALUE2 = 0x2000,
};

/// Cell state bits.
enum GridCellState : int {
    GRID_STATE_FOCUSED = 0x1,
    GRID_STATE_SELECTED = 0x2,
    GRID_STATE_DROPTARGET = 0x4,
    GRID_STATE_READONLY = 0x8,
    GRID_STATE_MODIFIED = 0x20,
    GRID_STATE_NOHIGHLIGHT = 0x40,
    GRID_STATE_NOFOCUSFRAME = 0x80,
    GRID_STATE_EDITONCLICK = 0x100,
};

/// Notification codes sent to the owner.
enum GridNotifyCode : int {
    GRIDN_LBUTTONDOWN = -2,
    GRIDN_DBLCLK = -3,
    GRIDN_FOCUSCHANGING = -100,
    GRIDN_FOCUSCHANGED = -101,
    GRIDN_DELETECELL = -103,
    GRIDN_BEGINEDIT = -105,
    GRIDN_ENDEDIT = -106,
    GRIDN_BEGINDRAG = -109,
    GRIDN_KEYDOWN = -120,
    GRIDN_ROWSELCHANGING = -123,
    GRIDN_ROWSELCHANGED = -124,
    GRIDN_SELECTIONCHANGED = -126,
    GRIDN_ROWREMOVING = -128,
    GRIDN_BUTTONDRAWN = -129,
    GRIDN_SORTBEGIN = -130,
    GRIDN_SORTEND = -131,
};

/// The control id every in-place editor reports with.
constexpr int GRID_EDITOR_ID = 8;
/// Timer id of mouse-selection autoscroll.
constexpr int GRID_AUTOSCROLL_TIMER = 513;

/// Drop effects.
enum : int { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2 };

/// The record through which owners and editors exchange a cell. Fields are meant by mask.
struct GRIDITEM {
    int row = 0;
    int col = 0;
    QString text;
    std::uint8_t textIsNull = 1;
    Variant value;
    int type = 0;
    int typeParam = 0;
    int mask = 0;
    int state = 0;
    unsigned format = 0;
    int ellipsis = 0;
    int image = -1;
    COLORREF crBk = CLR_DEFAULT;
    COLORREF crFg = CLR_DEFAULT;
    /// Owner data; wide enough for an object address. In the editors' end-of-edit record it carries
    /// the key that ended the edit.
    std::uintptr_t data = 0;
    Variant value2;
    QFont font;
};

/// Every grid notification but the key and button-drawn ones.
struct GRIDNOTIFY {
    NMHDR hdr;
    int row = -1;
    int col = -1;
    int otherRow = -1;
    int otherCol = -1;
};

/// The key notification: virtual key and key flags (high word of the key message's lParam).
struct NMLVKEYDOWN {
    NMHDR hdr;
    std::uint16_t wVKey = 0;
    std::uint32_t flags = 0;
};

/// A button cell has been drawn: the owner paints the button over rect with painter.
struct GRIDDRAWNOTIFY {
    NMHDR hdr;
    int row = -1;
    int col = -1;
    QPainter *painter = nullptr;
    QRect rect;
};

/// What an in-place editor reports when it ends.
struct GRIDEDITNOTIFY {
    NMHDR hdr;
    GRIDITEM item;
    /// Shift was held with the ending key (Shift+Tab moves back).
    bool shift = false;
};

/// Framework-style print state handed to the print operations.
struct CPrintInfo {
    int m_nMaxPage = 0;
    int m_nCurPage = 1;
    QRect m_rectDraw; // (left, top, right, bottom) in logical units; right/bottom exclusive
};

/// One cell. A table of a large job holds a million of them: the fields every cell uses are kept
/// close together, and the owner's word and second value, which few grids set, live in a block made
/// the first time one is set.
class CGridCell {
public:
    CGridCell() = default;
    /// A cell in the given font (the grid's): no detour through the application's font.
    explicit CGridCell(const QFont &cellFont) : font(cellFont) {}
    virtual ~CGridCell() = default;

    QString text; // carriage returns stored as U+00B6 so a cell shows one line
    Variant value;
    QFont font;
    int type = 0;
    int typeParam = 0;
    int state = 0;
    unsigned format = DT_VCENTER | DT_SINGLELINE;
    int image = -1;
    COLORREF crBk = CLR_DEFAULT;
    COLORREF crFg = CLR_DEFAULT;
    std::uint8_t textIsNull = 1;
    std::uint8_t ellipsis = 1;

    std::uintptr_t Data() const { return m_extra ? m_extra->data : 0; }
    void SetData(std::uintptr_t data)
    {
        if (data != 0 || m_extra)
            Extra().data = data;
    }
    const Variant &Value2() const;
    void SetValue2(const Variant &value)
    {
        if (!value.IsEmpty() || m_extra)
            Extra().value2 = value;
    }

private:
    struct Extra_ {
        std::uintptr_t data = 0;
        Variant value2;
    };
    Extra_ &Extra()
    {
        if (!m_extra)
            m_extra = std::make_unique<Extra_>();
        return *m_extra;
    }
    std::unique_ptr<Extra_> m_extra;
};
static_assert(sizeof(void *) != 8 || sizeof(CGridCell) <= 120, "a cell's record stays within 120 bytes");

/// The owner of rows a grid made without their cells (CGridCtrl::InsertUnfilledRows). A large
/// list made that way holds only its row records; a row's cells are made, and handed to the
/// filler, the first time anything asks for one of them (painting, editing, copying, printing,
/// selecting, the title tip, any item operation).
class IGridRowFiller {
public:
    virtual ~IGridRowFiller() = default;
    /// Sets the cells of row, just made with their columns' defaults, as the owner would have set
    /// them when the row was made. The row counts as filled already: item operations on it reach
    /// its cells and make no other fill; cell redraws are not asked for while it runs.
    virtual void FillGridRow(int row) = 0;
    /// The text cell (row, col) of a row not yet filled will show once filled: what the grid's
    /// column sort compares for such rows, so a sort fills no row.
    virtual QString UnfilledCellText(int row, int col) = 0;
    /// texts[i] = UnfilledCellText(rows[i], col) for each row, all rows not filled yet; an owner
    /// may read its records in an order of its own (the default asks row by row).
    virtual void UnfilledCellTexts(int col, const std::vector<int> &rows, std::vector<QString> &texts)
    {
        texts.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            texts[i] = UnfilledCellText(rows[i], col);
    }
};

class CGridCtrl : public QAbstractScrollArea, public NotifySender {
    Q_OBJECT
public:
    /// A column choice: a value and the text that shows it.
    struct CHOICE {
        Variant value;
        QString text;
    };

    struct GRID_COLUMN_CHOICES {
        std::uint8_t mode = 0;
        TSharedVector<CHOICE> choices;
    };

    struct GRID_ROW {
        int height = 0;
        Variant value;
    };

    struct GRID_COLUMN {
        int width = 0;
        int baseWidth = 0;
        Variant value;
        GRIDITEM defaultItem;
        GRID_COLUMN_CHOICES choices;
        int flags = 0; // 1: a heading click does not sort; 2: skipped as a secondary sort key
    };

    using CompareFn = std::function<int(int rowA, int rowB, std::intptr_t context)>;

    explicit CGridCtrl(QWidget *parent = nullptr);
    ~CGridCtrl() override;

    static constexpr const char *kWindowClass = "vmrGridCtl";
    /// Enters "vmrGridCtl" in the control-class registry; true (also when it already was).
    static bool RegisterWindowClass();

    /// Window creation: parent, geometry and control id. Runs the post-creation steps.
    bool Create(const QRect &rect, QWidget *parent, int id, unsigned style = 0);
    bool CreateEx(unsigned exStyle, const QRect &rect, QWidget *parent, int id, unsigned style = 0);
    /// For a grid attached to an existing place in a dialog: applies its font and resets the scroll bars.
    virtual void PreSubclassWindow();
    /// The window's end: reports every row as removed (-128, OnRowRemoving, DestroyCell) and empties the
    /// table. The destructor only frees memory and reports nothing: owners that want the reports call
    /// this while they are still whole.
    void DestroyWindow();

    // ---- settings ----------------------------------------------------------------------------------
    int GetGridLines() const { return m_gridLines; }
    void SetGridLines(int lines);
    BOOL IsEditable() const { return m_editable; }
    void SetEditable(BOOL on) { m_editable = on; }
    BOOL GetDragAndDrop() const { return m_dragAndDrop; }
    void SetDragAndDrop(BOOL on);
    BOOL GetListMode() const { return m_listMode; }
    void SetListMode(BOOL on) { m_listMode = on; }
    BOOL GetSingleSelection() const { return m_singleSelection; }
    void SetSingleSelection(BOOL on) { m_singleSelection = on; }
    BOOL IsSelectable() const { return m_selectionEnabled; }
    void EnableSelection(BOOL on) { m_selectionEnabled = on; }
    BOOL GetHeadingClicks() const { return m_headingClicks; }
    void SetHeadingClicks(BOOL on) { m_headingClicks = on; }
    BOOL GetHandleTabKey() const { return m_handleTab; }
    void SetHandleTabKey(BOOL on) { m_handleTab = on; }
    BOOL GetDoubleBuffering() const { return m_doubleBuffer; }
    void SetDoubleBuffering(BOOL on) { m_doubleBuffer = on; }
    BOOL GetTitleTips() const { return m_titleTips; }
    void EnableTitleTips(BOOL on);
    /// How the columns take the grid's width: as set, one column filling the rest, or all
    /// in proportion to their widths.
    enum ColumnFitMode : int { ColumnFitNone = 0, ColumnFitFill = 1, ColumnFitProportional = 2 };
    int GetColumnFitMode() const { return m_fitMode; }
    int GetFillColumn() const { return m_fillColumn; }
    BOOL GetNewRowMode() const { return m_newRowMode; }
    BOOL SetNewRowMode(BOOL on);
    BOOL GetNoFocusFrame() const { return m_noFocusFrame; }
    void SetNoFocusFrame(BOOL on) { m_noFocusFrame = on; }
    BOOL GetNoSelectionHighlight() const { return m_noHighlight; }
    void SetNoSelectionHighlight(BOOL on) { m_noHighlight = on; }
    bool GetTypingEdits() const { return m_typingEdits; }
    void SetTypingEdits(bool on) { m_typingEdits = on; }
    bool GetEditOnFirstClick() const { return m_editOnFirstClick; }
    void SetEditOnFirstClick(bool on) { m_editOnFirstClick = on; }
    bool GetFillWholeClient() const { return m_fillWholeClient; }
    void SetFillWholeClient(bool on) { m_fillWholeClient = on; }
    BOOL GetRowResize() const { return m_rowResize; }
    void SetRowResize(BOOL on) { m_rowResize = on; }
    BOOL GetColumnResize() const { return m_columnResize; }
    void SetColumnResize(BOOL on) { m_columnResize = on; }
    int GetAutoscrollInterval() const { return m_autoscrollInterval; }
    void SetAutoscrollInterval(int ms) { m_autoscrollInterval = ms; }
    int GetResizeMargin() const { return m_resizeMargin; }
    void SetResizeMargin(int px) { m_resizeMargin = px; }
    int GetWheelLines() const { return m_wheelLines; }
    void SetWheelLines(int lines) { m_wheelLines = lines; }
    int GetSortColumn() const { return m_sortColumn; }
    BOOL GetSortAscending() const { return m_sortAscending; }
    /// What a press of the left button started and a drag does now.
    enum MouseMode : int {
        MouseNothing = 0,
        MouseSelectAll = 1,
        MouseSelectColumns = 2,
        MouseSelectRows = 3,
        MouseSelectCells = 4,
        MouseScrolling = 5,
        MouseOverRowDivider = 6,
        MouseSizingRow = 7,
        MouseOverColumnDivider = 8,
        MouseSizingColumn = 9,
        MouseEditing = 10,
        MousePrepareDrag = 11,
        MouseDragging = 12,
    };
    int GetMouseMode() const { return m_mouseMode; }

    // ---- colours --------------------------------------------------------------------------------------
    void SetDefaultColours();
    COLORREF GetTextColour() const;
    COLORREF GetBkColour() const;
    COLORREF GetFixedTextColour() const;
    COLORREF GetFixedBkColour() const { return m_crFixedBk; }
    COLORREF GetOuterBkColour() const { return m_crOuterBk; }
    COLORREF GetGridLineColour() const { return m_crGridLine; }
    void SetTextColour(COLORREF c) { m_crText = c; }
    void SetBkColour(COLORREF c) { m_crBk = c; }
    void SetFixedTextColour(COLORREF c) { m_crFixedText = c; }
    void SetFixedBkColour(COLORREF c) { m_crFixedBk = c; }
    void SetGridLineColour(COLORREF c) { m_crGridLine = c; }

    // ---- table structure ------------------------------------------------------------------------------
    BOOL SetRowCount(int count);
    int GetRowCount(BOOL includeNewRow = FALSE) const;
    BOOL SetColumnCount(int count);
    int GetColumnCount() const { return m_cols; }
    BOOL SetFixedRowCount(int count);
    int GetFixedRowCount() const { return m_fixedRows; }
    BOOL SetFixedColumnCount(int count);
    int GetFixedColumnCount() const { return m_fixedCols; }
    int InsertRow(const QString &text, int before = -1);
    int InsertRow(const QString *text, int before = -1);
    /// Inserts one row per value before row before (-1: above the new-record row), each with that
    /// value as its row value and no cells yet: the filler (SetRowFiller) fills a row the first
    /// time a cell of it is asked for; without a filler its cells keep their columns' defaults.
    /// The cells of such a row take their format from their column, not from the row above.
    /// Returns the first new row, or -1 when before > GetRowCount().
    int InsertUnfilledRows(std::vector<Variant> values, int before = -1);
    /// Whether the row has its cells: false for a row inserted unfilled and not asked for since
    /// (and for a row outside the grid).
    bool IsRowFilled(int row) const;
    /// The filler of the rows inserted unfilled (not owned; null for none).
    void SetRowFiller(IGridRowFiller *filler) { m_rowFiller = filler; }
    IGridRowFiller *GetRowFiller() const { return m_rowFiller; }
    BOOL DeleteRow(int row);
    BOOL DeleteNonFixedRows();
    /// Empties the grid: rows, columns and the new-record line, whose mode goes off (a grid
    /// built again would otherwise take its first fixed row for that line).
    BOOL DeleteAllItems();
    void SwapRows(int a, int b);
    CGridCell *GetCell(int row, int col) const;
    BOOL SetCell(int row, int col, CGridCell *cell);
    /// A cell with the grid's font, the format of the cell above it when that row has its cells
    /// (a row not filled yet gives none), then its column's default item.
    virtual CGridCell *CreateCell(int row, int col);
    virtual void DestroyCell(CGridCell *cell, int row, int col);
    virtual void EmptyCell(CGridCell *cell, int row, int col);
    virtual void OnRowRemoving(int row);

    void SetColumnDefaults(int col, const GRIDITEM &item);
    void SetColumnChoices(int col, const GRID_COLUMN_CHOICES &choices);
    const GRID_COLUMN_CHOICES &GetColumnChoices(int col) const;
    void SetColumnValue(int col, const Variant &value);
    Variant GetColumnValue(int col) const;
    void SetColumnFlags(int col, int flags);
    int GetColumnFlags(int col) const;
    int GetColumnDefaultType(int col) const;
    void SetRowValue(int row, const Variant &value);
    Variant GetRowValue(int row) const;
    /// A number the owner keeps with a row, below 2^31: it moves with its row (sorts, swaps, rows
    /// inserted or deleted around it) and is 0 for a row made since and again once the row's value
    /// is set. The grid itself never reads it.
    void SetRowTag(int row, std::uint32_t tag);
    std::uint32_t GetRowTag(int row) const;

    /// The text of the first choice whose value equals value; empty when none matches.
    static QString GetChoiceText(const Variant &value, const GRID_COLUMN_CHOICES &list);

    // ---- items -----------------------------------------------------------------------------------------
    BOOL SetItem(const GRIDITEM *item);
    BOOL GetItem(GRIDITEM *item, BOOL restoreLineBreaks = FALSE);
    virtual QString GetItemText(int row, int col);
    QString GetCellText(int row, int col, BOOL restoreLineBreaks) const;
    virtual Variant GetItemValue(int row, int col);
    /// The text sorting compares: GetItemText upper-cased.
    virtual QString GetItemCompareText(int row, int col);
    virtual BOOL SetItemText(int row, int col, const QString *text);
    BOOL SetItemText(int row, int col, const QString &text) { return SetItemText(row, col, &text); }
    virtual BOOL SetItemValue(int row, int col, const Variant &value);
    BOOL SetItemType(int row, int col, int type, int typeParam = 0);
    int GetItemType(int row, int col) const;
    BOOL SetItemData(int row, int col, std::uintptr_t data);
    std::uintptr_t GetItemData(int row, int col) const;
    BOOL SetItemImage(int row, int col, int image);
    int GetItemImage(int row, int col) const;
    unsigned GetItemFormat(int row, int col) const;
    BOOL SetItemFormat(int row, int col, unsigned format);
    BOOL SetItemBkColour(int row, int col, COLORREF c);
    BOOL SetItemFgColour(int row, int col, COLORREF c);
    BOOL SetItemFont(int row, int col, const QFont &font);
    QFont GetItemFont(int row, int col) const;
    BOOL SetItemState(int row, int col, int state);
    int GetItemState(int row, int col) const;
    void SetItemReadOnly(int row, int col, bool on);
    int IsItemReadOnly(int row, int col) const;
    void SetItemNoHighlight(int row, int col, bool on);

    // ---- sorting ---------------------------------------------------------------------------------------
    BOOL SortByColumn(int col, BOOL ascending);
    /// Rows not filled yet compare by their filler's texts (UnfilledCellText), the others by
    /// GetItemCompareText, GetItemText or GetItemValue as the column's type asks.
    BOOL SortColumnRange(int col, BOOL ascending, int firstRow, int lastRow = -1);
    BOOL SortRows(const CompareFn &compare, BOOL ascending, std::intptr_t context);
    BOOL SortRowsRange(const CompareFn &compare, BOOL ascending, std::intptr_t context, int firstRow,
                       int lastRow = -1);

    // ---- window, layout, scrolling ---------------------------------------------------------------------
    BOOL SetRedraw(BOOL allow, BOOL resetScrollBars = FALSE);
    BOOL GetRedraw() const { return m_allowDraw; }
    void ResetScrollBars();
    int GetScrollPos32(Qt::Orientation bar) const;
    BOOL SetScrollPos32(Qt::Orientation bar, int pos);
    GRID_CELLID GetTopleftNonFixedCell() const;
    GRID_RANGE GetVisibleNonFixedCellRange(QRect *rect = nullptr) const;
    BOOL GetCellOrigin(int row, int col, QPoint *pt) const;
    /// The cell's pixels: origin to origin + size - 1 on both axes.
    BOOL GetCellRect(int row, int col, QRect *rect) const;
    BOOL GetCellRangeRect(const GRID_RANGE &range, QRect *rect) const;
    GRID_CELLID GetCellFromPt(const QPoint &pt, BOOL allowFixed = TRUE) const;
    BOOL GetTextRect(int row, int col, QRect *rect) const;
    BOOL IsOverRowDivider(const QPoint &pt) const;
    BOOL IsOverColumnDivider(const QPoint &pt) const;
    BOOL RedrawCellNow(int row, int col, QPainter *painter = nullptr);
    BOOL RedrawRow(int row);
    BOOL InvalidateCellRect(const GRID_CELLID &cell);
    /// Scroll-bar requests by their SB_* code (0 line up ... 8 end scroll), as the bars and the keys send them.
    void OnVScroll(int code);
    void OnHScroll(int code);
    enum ScrollCode : int {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
        SB_ENDSCROLL = 8,
    };

    // ---- sizes and visibility --------------------------------------------------------------------------
    int GetRowHeight(int row) const;
    int GetColumnWidth(int col) const;
    BOOL SetRowHeight(int row, int height);
    BOOL SetColumnWidth(int col, int width);
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    int GetVirtualHeight() const { return m_virtualHeight; }
    int GetVirtualWidth() const;
    int GetDefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int h) { m_defaultRowHeight = h; }
    int GetDefaultColumnWidth() const { return m_defaultColWidth; }
    int GetMargin() const { return m_margin; }
    BOOL AutoSizeColumn(int col, int minimum = 0);
    BOOL AutoSizeRow(int row, int minimum = 0);
    BOOL SetFillColumn(int col);
    BOOL SetProportionalColumns();
    /// Base widths for fit mode 2; applies the fit.
    void SetColumnBaseWidth(int col, int baseWidth);
    int GetColumnBaseWidth(int col) const;
    void ApplyColumnFit();
    BOOL IsCellVisible(int row, int col) const;
    void EnsureVisible(int row, int col);
    BOOL RedrawCell(int row, int col);
    BOOL RedrawCell(const GRID_CELLID &c) { return RedrawCell(c.row, c.col); }
    BOOL RedrawRange(const GRID_RANGE &range);
    BOOL InvalidateRow(int row);

    /// The check-box size for dialog base units (x, y).
    static QSize CheckBoxSizeForBaseUnits(int x, int y);
    /// The program-wide check-box size (computed once from the dialog base units).
    static QSize CheckBoxSize();
    static void SetCheckBoxSize(const QSize &size);

    // ---- drawing ---------------------------------------------------------------------------------------
    virtual BOOL OnDraw(QPainter *painter, const QRect &clip);
    virtual BOOL DrawFixedCell(QPainter *painter, int row, int col, QRect rect, BOOL erase);
    virtual BOOL DrawCell(QPainter *painter, int row, int col, QRect rect, BOOL erase);
    virtual QSize GetCellExtent(int row, int col, QPainter *painter);
    /// Paints the whole client area into an image (what the screen shows, without the scroll bars).
    QImage RenderToImage();

    // ---- keyboard, selection, notifications ------------------------------------------------------------
    LRESULT SendGridNotify(int row, int col, int otherRow, int otherCol, int code);
    LRESULT SendGridNotify(int row, int col, int code) { return SendGridNotify(row, col, -1, -1, code); }
    virtual bool FilterNotify(GRIDNOTIFY *notify, LRESULT *result);
    GRID_CELLID SetFocusCell(int row, int col);
    GRID_CELLID SetFocusCell(const GRID_CELLID &c) { return SetFocusCell(c.row, c.col); }
    GRID_CELLID GetFocusCell() const { return m_focus; }
    BOOL EditFocusCell();
    void SetCurrentRow(int row, bool alone);
    BOOL SetRowSelected(int row, BOOL select);
    BOOL IsRowSelected(int row) const;
    int GetNextSelectedRow(int after) const;
    int GetSelectedRowCount() const { return int(m_selectedRows.size()); }
    GRID_RANGE GetSelectedRows() const;
    GRID_RANGE GetSelectedCellRange() const;
    int GetSelectedCount() const { return int(m_selectedCells.size()); }
    void SelectAll(BOOL select);
    void SelectAllCells();
    void SelectAllRows();
    void ResetSelection();
    void SetSelectedRange(const GRID_RANGE &range, BOOL redrawNow = FALSE);
    void SetSelectedRows(int first, int last, BOOL redrawNow = FALSE);
    void OnSelecting(const GRID_CELLID &cell);
    void SelectColumns(const GRID_CELLID &cell);
    void SelectCells(const GRID_CELLID &cell);
    void SelectRows(int row, bool alone);
    GRID_CELLID GetAnchorCell() const { return m_anchor; }
    /// The key handling of the grid for a virtual key (what WM_KEYDOWN did); shift and ctrl as held.
    void OnKeyDown(int vk, unsigned flags, bool shift, bool ctrl);
    /// Typed character handling (what WM_CHAR did); keys held with Alt, Ctrl or Meta type none.
    void OnChar(int ch);

    // ---- editing ---------------------------------------------------------------------------------------
    virtual void OnEditCell(int row, int col, int startChar);
    virtual void OnEndEditText(int row, int col, const QString &text);
    virtual void OnEndEditValue(int row, int col, const Variant &value);
    virtual BOOL IsEditing() const;
    virtual void EndEditing();
    BOOL IsCellEditable(int row, int col) const;
    BOOL SetModified(BOOL modified = TRUE, int row = -1, int col = -1);
    BOOL GetModified(int row = -1, int col = -1) const;
    /// The in-place editor's end-of-edit report (control id 8, code -106).
    LRESULT OnEditorEnded(GRIDEDITNOTIFY *notify);
    /// The open editor, if any.
    QWidget *GetEditor() const { return m_editor.data(); }

    // ---- clipboard and dropped text --------------------------------------------------------------------
    virtual QMimeData *CopyTextFromGrid();
    virtual void CutSelectedText();
    virtual BOOL PasteTextToGrid(const GRID_CELLID &cell, const QMimeData *data);
    virtual void OnEditCut();
    virtual void OnEditCopy();
    virtual void OnEditPaste();
    virtual void OnEditSelectAll();
    void OnBeginDrag();
    int OnDragEnter(const QMimeData *data, unsigned keyState, const QPoint &pt);
    int OnDragOver(const QMimeData *data, unsigned keyState, const QPoint &pt);
    void OnDragLeave();
    BOOL OnDrop(const QMimeData *data, int effect, const QPoint &pt);
    /// The paste text of the clipboard-and-drop format: the text split into lines and tab fields,
    /// at most maxRows lines of at most maxFields fields each (what lies beyond is not split).
    static std::vector<std::vector<QString>> SplitPasteText(const QString &text, std::size_t maxRows = SIZE_MAX,
                                                            std::size_t maxFields = SIZE_MAX);

    // ---- mouse -----------------------------------------------------------------------------------------
    virtual void OnFixedRowClick(const GRID_CELLID &cell);
    virtual void OnFixedColumnClick(const GRID_CELLID &cell);
    /// The title tip window (null when tips are off).
    CGridTitleTip *GetTitleTip() const;

    // ---- printing --------------------------------------------------------------------------------------
    virtual void OnBeginPrinting(QPainter *painter, CPrintInfo *info);
    virtual void OnPrint(QPainter *painter, CPrintInfo *info);
    virtual void OnEndPrinting(QPainter *painter, CPrintInfo *info);
    virtual void PrintHeader(QPainter *painter, CPrintInfo *info);
    virtual void PrintColumnHeadings(QPainter *painter, CPrintInfo *info);
    virtual void PrintFooter(QPainter *painter, CPrintInfo *info);
    /// Runs a whole print job on printer; returns the number of pages printed.
    int PrintGrid(QPrinter *printer);

    /// Cell images: indexes into this list (not owned; null for none).
    void SetImageList(const std::vector<QPixmap> *images) { m_imageList = images; }
    const std::vector<QPixmap> *GetImageList() const { return m_imageList; }

    /// Dialog base units (x, y) of the default control face at 12 pixels, measured once; check boxes
    /// are sized from them.
    static QSize DialogBaseUnits();

    /// Recomputes the metrics from font (what WM_SETFONT did) and gives the font to every cell.
    void SetGridFont(const QFont &font);
    QFont GetGridFont() const { return m_font; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    void changeEvent(QEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *e) override;

    bool IsPrinting(QPainter *painter) const;
    /// Draws the check box or plus/minus box of a cell whose left edge is at rect.left().
    void DrawCheckBox(QPainter *painter, const CGridCell &cell, const QRect &rect, int type);

private:
    friend class CGridInPlaceEdit;
    friend class CGridInPlaceList;

    struct RowData {
        int height = 0;
        std::uint32_t tag : 31 = 0;   // the owner's (SetRowTag)
        std::uint32_t filled : 1 = 1; // 0: no cells yet (InsertUnfilledRows)
        Variant value;
        std::vector<CGridCell *> cells;
    };

    // The cell if its row has its cells already; never fills a row.
    CGridCell *existingCell(int row, int col) const;
    // Makes the cells of an unfilled row and has the filler fill them.
    void fillRow(int row);

    void applyItemToCell(CGridCell *cell, const GRIDITEM &item) const;
    void fillItemFromCell(GRIDITEM *item, const CGridCell *cell) const;
    void sortRowRange(int first, int last, bool ascending, const std::function<int(int, int)> &cmp);
    // Moves each row of the range from first to its place in order, once.
    void moveRowsToOrder(int first, const std::vector<int> &order);
    void destroyRowCells(int row);
    /// Where rows inserted before `before` go (-1: after the last), making the first column of an
    /// empty grid; -1 when before lies past the last row.
    int InsertionPlace(int before);
    /// Rows inserted at from: the focus and the selections at or below it move down by rows.
    void shiftRowMarks(int from, int by);
    void fireKeyNotify(int vk, unsigned flags);
    void setMouseModeCursor();
    // Rows and columns as one axis each: columns true for the columns (x, widths), false for the rows.
    int trackCount(bool columns) const { return columns ? m_cols : m_rows; }
    int fixedTrackCount(bool columns) const { return columns ? m_fixedCols : m_fixedRows; }
    int trackSize(bool columns, int index) const;
    int checkedTrackSize(bool columns, int index) const;
    BOOL setTrackSize(bool columns, int index, int size);
    void storeTrackSize(bool columns, int index, int size);
    int headingRowHeight(int height) const;
    int fixedExtent(bool columns) const;
    // Where track index starts in the client: past the heading tracks, the scrolled ones from firstScrolled.
    // The walk stops once the start passes stopPast: any value past it is returned for every track beyond,
    // so a caller that only asks whether a track starts past the client walks no more than the client.
    int trackStart(bool columns, int index, int firstScrolled, int stopPast = INT_MAX) const;
    int firstScrolledTrack(bool columns) const;
    int lastVisibleTrack(bool columns, int first, int clientExtent, int *end) const;
    bool isCellInView(int row, int col, const GRID_CELLID &topLeft) const;
    void scrollTracks(bool columns, int code);
    BOOL autoSizeTrack(bool columns, int index, int minimum);
    BOOL isOverDivider(bool columns, const QPoint &pt) const;
    const CGridCell *cellToPaint(int row, int col) const;
    int dividerModeAt(const QPoint &pt) const;
    void focusPointedCell(const GRID_CELLID &cell);
    void redrawHeadingsOf(const GRID_CELLID &cell, bool column, bool row);
    bool beginDividerDrag(bool columns, const QPoint &pt, const GRID_CELLID &cell);
    void endDividerDrag(bool columns, QPoint pt);
    void startAutoscroll();
    void stopAutoscroll();
    void doAutoscroll();
    void computeFontMetrics();
    int clientWidth() const;
    int clientHeight() const;
    void invalidateAll();
    void showTitleTipAt(const QPoint &pt);
    void drawResizeBand(QPainter *painter);
    void openListEditor(int row, int col, const QRect &rect, GridChoiceList kind, const Variant &current,
                        const QString &currentText);
    int printBodyFirstRowOfPage(int page) const;
    void printCellLines(QPainter *painter, int row, int col, const QRect &cell, bool firstOnPage);

    // rows and columns
    std::vector<RowData> m_rowData;
    std::vector<GRID_COLUMN> m_colData;
    int m_rows = 0, m_cols = 0;
    int m_fixedRows = 0, m_fixedCols = 0; // the heading rows and columns
    int m_virtualHeight = 0;              // all rows together

    // settings
    int m_gridLines = 3;
    BOOL m_editable = TRUE;
    BOOL m_modified = FALSE;
    BOOL m_dragAndDrop = FALSE;
    BOOL m_listMode = FALSE;
    BOOL m_singleSelection = FALSE;
    BOOL m_allowDraw = TRUE;
    BOOL m_selectionEnabled = TRUE;
    BOOL m_headingClicks = TRUE;
    BOOL m_handleTab = TRUE;
    BOOL m_doubleBuffer = TRUE;
    BOOL m_titleTips = TRUE;
    int m_fitMode = ColumnFitNone; // a ColumnFitMode
    int m_fillColumn = -1;
    BOOL m_newRowMode = FALSE;
    BOOL m_noFocusFrame = FALSE;
    BOOL m_noHighlight = FALSE;
    bool m_typingEdits = true;
    bool m_editOnFirstClick = false;
    bool m_fillWholeClient = false;
    BOOL m_rowResize = FALSE;
    BOOL m_columnResize = FALSE;
    int m_autoscrollInterval = 25;
    int m_resizeMargin = 3;
    int m_wheelLines = 3;
    int m_sortColumn = -1;
    BOOL m_sortAscending = TRUE;

    // colours
    COLORREF m_crText = 0, m_crTextDisabled = 0, m_crBk = 0, m_crBkDisabled = 0, m_crOuterBk = 0;
    COLORREF m_crFixedText = 0, m_crFixedTextDisabled = 0, m_crFixedBk = 0, m_crGridLine = 0;

    // metrics
    QFont m_font;
    int m_margin = 0;
    int m_defaultColWidth = 0;
    int m_defaultRowHeight = 0;

    // state
    int m_mouseMode = MouseNothing; // a MouseMode
    QPoint m_leftClickPt;
    GRID_CELLID m_leftClickCell;
    QPoint m_lastMousePt;
    GRID_CELLID m_anchor;
    GRID_CELLID m_focus;
    int m_autoscrollTimer = 0;
    std::set<GRID_CELLID> m_selectedCells;
    std::set<GRID_CELLID> m_prevSelectedCells;
    std::set<int> m_selectedRows;
    std::set<int> m_prevSelectedRows;
    GRID_CELLID m_dropTarget;
    CGridTitleTip *m_titleTip = nullptr; // a child QObject of the grid
    QPointer<QWidget> m_editor;
    bool m_inResize = false;
    bool m_created = false;
    bool m_destroying = false;
    // resize band overlay (x or y of the band; -1 none) and the cursor clamp
    int m_bandX = -1;
    int m_bandY = -1;
    int m_clampMinX = -1;
    int m_clampMinY = -1;

    const std::vector<QPixmap> *m_imageList = nullptr;
    IGridRowFiller *m_rowFiller = nullptr;
    int m_filling = 0; // rows being filled: their cells are not redrawn one by one
    bool m_creatingUnfilledRow = false;

    // printing
    QFont m_printerFont;
    bool m_printerFontMade = false;
    struct PrintLayout {
        QSize printChar{0, 0};   // the printer font's character cell
        QSize paper{0, 0};       // the printer's page in device pixels
        QSize logicalPage{0, 0}; // the page in the grid's units: the grid's width plus eight characters
        int bodyHeight = 0;      // the height a page has for body rows below its header and the heading rows
    };
    PrintLayout m_printLayout;
    bool m_printing = false;
};
