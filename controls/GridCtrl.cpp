// The grid's data: rows, columns, cells, items and sorting.

#include "controls/GridCtrl.h"
#include "controls/GridTitleTip.h"
#include "platform/text/CodePage.h"
#include "platform/text/UnicodeText.h"

#include <QApplication>
#include <QHash>
#include <QScrollBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The order of the rows of a range by a column, rows equal in it by the tie columns in turn, rows
// equal in all of them in their order before the sort. A column's type decides how its cells
// compare: text columns by the code page's bytes of the upper-cased text, choices by those of
// their texts (GridCompareAnsi's order), numbers and dates by value with empty cells first.
// A column is read only for the rows still tied when it is reached (the sorted column for every
// row), each such row's cell once; its distinct keys are ranked, and the tied rows ordered by
// rank, so nothing compares texts more than once per distinct text.
class GridSortOrder {
public:
    // The filled flags are a snapshot. Ranking a choice column reads values through GetCell, which
    // fills rows on the way, but m_filled keeps its first answer, so later columns go on asking
    // the filler for the same rows.
    GridSortOrder(CGridCtrl &grid, int firstRow, int rowCount)
        : m_grid(grid), m_first(firstRow), m_rows(rowCount), m_filled(size_t(rowCount))
    {
        // Read in row order once: the columns are read in the order of the sort.
        for (int i = 0; i < rowCount; ++i)
            m_filled[size_t(i)] = grid.IsRowFilled(firstRow + i) ? 1 : 0;
    }

    // The places in the range (0 for firstRow) in their sorted order.
    std::vector<int> Order(int col, const std::vector<int> &tieColumns, bool ascending)
    {
        // order holds places in the range, not row numbers, and is refined column by column: first
        // a full sort by col, then each remaining run of equal rows is split by the next tie
        // column. Rows are not moved here; the caller passes the result to moveRowsToOrder.
        const size_t n = size_t(m_rows);
        std::vector<int> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = int(i);
        // start[i]: order[i] begins a run of rows equal in the columns read so far.
        std::vector<std::uint8_t> start(n, 0);
        // An empty range must leave before the counting sort, which marks start[0] even when there
        // are no ranks.
        if (n == 0)
            return order;
        std::vector<std::int32_t> ranks = rank(col, order);
        // A stable counting sort by rank (ranks are dense, below n).
        {
            // For ranks 1, 0, 1, 0 the table has three slots and becomes 0, 2, 4 after the running
            // sum, so rank 0 starts at place 0 and rank 1 at place 2. The rows then come out as 1,
            // 3, 0, 2, with equal ranks still in their old order.
            const std::int32_t top = ranks.empty() ? 0 : *std::max_element(ranks.begin(), ranks.end());
            std::vector<int> count(size_t(top) + 2, 0);
            for (std::int32_t r : ranks)
                ++count[size_t(r) + 1];
            for (size_t r = 1; r < count.size(); ++r)
                count[r] += count[r - 1];
            // The last slot is left out because it holds n, one past the end of start. This has to
            // come before the placing loop below, which advances the counts and so loses where the
            // runs began.
            for (size_t r = 0; r + 1 < count.size(); ++r)
                start[size_t(count[r])] = 1; // every rank up to top has rows
            std::vector<int> sorted(n);
            for (size_t i = 0; i < n; ++i)
                sorted[size_t(count[size_t(ranks[i])]++)] = int(i);
            order = std::move(sorted);
        }
        std::vector<int> tied;
        std::vector<std::uint64_t> keyed;
        for (int tie : tieColumns) {
            // The rows in runs of two or more, run by run.
            tied.clear();
            // A run reaches from one start mark to the next. Runs of one row are already settled
            // and are not collected, so the tie column is not read for them.
            for (size_t i = 0; i < n;) {
                size_t end = i + 1;
                while (end < n && !start[end])
                    ++end;
                if (end - i > 1)
                    tied.insert(tied.end(), order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(end));
                i = end;
            }
            // With no run of two or more left the order is final, and the remaining tie columns
            // are not read at all.
            if (tied.empty())
                break;
            const std::vector<std::int32_t> tieRanks = rank(tie, tied);
            // Each run ordered by the column's rank; within a run the rows are in their order
            // before the sort, so rank then place is the stable order.
            size_t next = 0;
            // tieRanks runs parallel to tied, so this walk must visit the runs exactly as the
            // collecting loop did. next advances only inside runs of two or more, which keeps the
            // two in step.
            for (size_t i = 0; i < n;) {
                size_t end = i + 1;
                while (end < n && !start[end])
                    ++end;
                if (end - i > 1) {
                    keyed.clear();
                    // The rank fills the upper 32 bits and the place the lower 32, so one integer
                    // comparison orders by rank and then by place. Places are unique, so no two
                    // keys are equal and the unstable std::sort cannot change the outcome.
                    for (size_t k = i; k < end; ++k, ++next)
                        keyed.push_back(std::uint64_t(std::uint32_t(tieRanks[next])) << 32 | std::uint32_t(order[k]));
                    std::sort(keyed.begin(), keyed.end());
                    for (size_t k = i; k < end; ++k) {
                        const std::uint64_t key = keyed[k - i];
                        order[k] = int(std::uint32_t(key));
                        // A change of rank inside the run opens a new run there, which the next
                        // tie column then treats separately. The old start mark at i stays as it
                        // is.
                        if (k > i && (key >> 32) != (keyed[k - i - 1] >> 32))
                            start[k] = 1;
                    }
                }
                i = end;
            }
        }
        if (ascending)
            return order;
        // Descending: the runs last to first, the rows of a run still in their order before the sort.
        std::vector<int> reversed;
        reversed.reserve(n);
        // With order 1, 3, 0, 2 and runs starting at 0 and 2, this gives 0, 2, 1, 3. A plain
        // reversal would give 2, 0, 3, 1 and turn the equal rows round as well. The runs are
        // already split by the tie columns, so those are descending too.
        for (size_t end = n; end > 0;) {
            size_t begin = end - 1;
            while (begin > 0 && !start[begin])
                --begin;
            reversed.insert(reversed.end(), order.begin() + std::ptrdiff_t(begin), order.begin() + std::ptrdiff_t(end));
            end = begin;
        }
        return reversed;
    }

private:
    // The ranks of the cells of the rows at the places, in the column's order: equal cells share
    // a rank, and the ranks are dense from 0.
    std::vector<std::int32_t> rank(int col, const std::vector<int> &places)
    {
        // The column's default type decides for the whole column, whatever types its single cells
        // have. A type not listed gives every row rank 0, so the column settles nothing and the
        // order is left to the next one.
        const int type = m_grid.GetColumnDefaultType(col);
        switch (type) {
        case GRID_TYPE_TEXT:
        case GRID_TYPE_STRING:
        case GRID_TYPE_CHOICE: return rankTexts(col, type, places);
        case GRID_TYPE_INTEGER:
        case GRID_TYPE_DECIMAL:
        case GRID_TYPE_DATE:
        case GRID_TYPE_CURRENCY: return rankValues(col, type, places);
        default: return std::vector<std::int32_t>(places.size(), 0);
        }
    }

    // Texts compare upper-cased (a choice's own text as it is). A row not filled yet gives its
    // filler's text, which is what the cell will show; each distinct such text is upper-cased once.
    std::vector<std::int32_t> rankTexts(int col, int type, const std::vector<int> &places)
    {
        // ranks first holds each row's index into distinct; denseRanks turns those indexes into
        // ranks at the end. A text may have one entry from an unfilled row and another from a
        // filled one, and these still share a rank because they compare equal.
        std::vector<std::int32_t> ranks(places.size());
        std::vector<QString> distinct; // as compared
        QHash<QString, std::int32_t> unfilledIndex; // a filler's text to its entry in distinct
        QHash<QString, std::int32_t> filledIndex;   // a compared text to its entry
        // Choice columns do without the filler because they compare the text of the cell's value
        // in the choice list, not the cell's text. Reading that value through GetItemValue fills
        // the row.
        IGridRowFiller *filler = type == GRID_TYPE_CHOICE ? nullptr : m_grid.GetRowFiller();
        // The rows not filled yet, read by their filler at once.
        std::vector<size_t> unfilled;
        std::vector<int> unfilledRows;
        if (filler) {
            for (size_t i = 0; i < places.size(); ++i)
                if (!m_filled[size_t(places[i])]) {
                    unfilled.push_back(i);
                    unfilledRows.push_back(m_first + places[i]);
                }
        }
        std::vector<QString> texts;
        // The filler is asked once for all the rows, and its answers are read by position:
        // texts[k] has to belong to unfilledRows[k].
        if (!unfilledRows.empty())
            filler->UnfilledCellTexts(col, unfilledRows, texts);
        for (size_t k = 0; k < unfilled.size(); ++k) {
            QString &t = texts[k];
            auto it = unfilledIndex.constFind(t);
            if (it == unfilledIndex.constEnd()) {
                QString compared = t;
                compared.replace(QChar(0x00B6), QLatin1Char('\r')); // as GetItemText reads it back
                // The index is taken from the size of distinct before the push, so it points at
                // the entry added on the next line. The raw text is the key, which spares repeated
                // texts the replacement and the upper-casing.
                it = unfilledIndex.insert(std::move(t), std::int32_t(distinct.size()));
                distinct.push_back(std::move(compared).toUpper());
            }
            ranks[unfilled[k]] = it.value();
        }
        texts = {};
        // unfilled was collected in ascending order, so one moving index k is enough to skip the
        // rows that already have an entry.
        for (size_t i = 0, k = 0; i < places.size(); ++i) {
            if (k < unfilled.size() && unfilled[k] == i) {
                ++k;
                continue;
            }
            const int row = m_first + places[i];
            QString t = type == GRID_TYPE_CHOICE
                ? CGridCtrl::GetChoiceText(m_grid.GetItemValue(row, col), m_grid.GetColumnChoices(col))
                : m_grid.GetItemCompareText(row, col);
            auto it = filledIndex.constFind(t);
            if (it == filledIndex.constEnd()) {
                it = filledIndex.insert(t, std::int32_t(distinct.size()));
                distinct.push_back(std::move(t));
            }
            ranks[i] = it.value();
        }
        return denseRanks(std::move(ranks), distinct.size(), [&](std::int32_t x, std::int32_t y) {
            return text::CompareWindows1252(distinct[size_t(x)], distinct[size_t(y)]);
        });
    }

    std::vector<std::int32_t> rankValues(int col, int type, const std::vector<int> &places)
    {
        // Unlike the texts, values are not gathered into distinct keys: each row has its own
        // entry, and denseRanks gives equal values the same rank.
        std::vector<Variant> values(places.size());
        IGridRowFiller *filler = m_grid.GetRowFiller();
        for (size_t i = 0; i < places.size(); ++i) {
            const int row = m_first + places[i];
            QString t;
            // Asking the filler for the text leaves the row unfilled. Without a filler GetItemText
            // is used, and that fills the row through GetCell.
            if (filler && !m_filled[size_t(places[i])]) {
                t = filler->UnfilledCellText(row, col);
                t.replace(QChar(0x00B6), QLatin1Char('\r'));
            } else {
                t = m_grid.GetItemText(row, col);
            }
            values[i] = ParseCellText(t, type);
        }
        std::vector<std::int32_t> ranks(places.size());
        for (size_t i = 0; i < ranks.size(); ++i)
            ranks[i] = std::int32_t(i);
        auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
        return denseRanks(std::move(ranks), values.size(), [&](std::int32_t x, std::int32_t y) {
            const Variant &va = values[size_t(x)];
            const Variant &vb = values[size_t(y)];
            const bool ea = va.IsEmpty();
            const bool eb = vb.IsEmpty();
            // Empty sorts before any value, and two empties are equal. This must be settled before
            // the switch, whose accessors read a value of the column's type.
            if (ea || eb)
                return ea && eb ? 0 : (ea ? -1 : 1);
            switch (type) {
            case GRID_TYPE_INTEGER: return sign(va.lVal(), vb.lVal());
            case GRID_TYPE_DECIMAL: return sign(va.dblVal(), vb.dblVal());
            case GRID_TYPE_DATE: return sign(va.date(), vb.date());
            default: return sign(va.cyVal(), vb.cyVal());
            }
        });
    }

    // entries[i] an index below count into the keys compare orders; returns each entry's dense
    // rank among the keys.
    template <class Compare>
    static std::vector<std::int32_t> denseRanks(std::vector<std::int32_t> entries, size_t count, Compare compare)
    {
        // For the keys b, a, b the sorted order is 1, 0, 2 and the ranks by key are 1, 0, 1. Each
        // key must belong to at least one entry, as both callers see to, or a rank would have no
        // rows and Order's start marks would no longer fit.
        std::vector<std::int32_t> order(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = std::int32_t(i);
        std::sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) { return compare(x, y) < 0; });
        std::vector<std::int32_t> rankOf(count);
        std::int32_t r = 0;
        for (size_t i = 0; i < count; ++i) {
            // Equal keys stand side by side after the sort, so comparing neighbours is enough.
            // Their order among themselves does not matter, since they get the same rank.
            if (i > 0 && compare(order[i - 1], order[i]) != 0)
                ++r;
            rankOf[size_t(order[i])] = r;
        }
        for (std::int32_t &e : entries)
            e = rankOf[size_t(e)];
        return entries;
    }

    // Not const, because reading a cell through the grid may fill its row.
    CGridCtrl &m_grid;
    int m_first;
    int m_rows;
    std::vector<std::uint8_t> m_filled; // by place: whether the row has its cells
};

constexpr QChar kPilcrow(0x00B6);

// Gives Value2 something lasting to refer to when a cell has no value of its own.
const Variant &emptyCellValue()
{
    static const Variant empty;
    return empty;
}

// A carriage return is kept in the cell as a pilcrow, so "a\rb" is stored as "a¶b", and fromStored
// turns it back. Code that writes cell->text directly has to make this change itself.
QString toStored(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\r'), kPilcrow);
    return s;
}
QString fromStored(const QString &text)
{
    QString s = text;
    s.replace(kPilcrow, QLatin1Char('\r'));
    return s;
}

const CGridCtrl::GRID_COLUMN_CHOICES &emptyChoices()
{
    static const CGridCtrl::GRID_COLUMN_CHOICES empty;
    return empty;
}
} // namespace

// Cells without m_extra share one empty Variant, so the returned reference is valid in both cases.
const Variant &CGridCell::Value2() const
{
    return m_extra ? m_extra->value2 : emptyCellValue();
}

// ---------------------------------------------------------------------------------------------------------
// Table structure

int CGridCtrl::GetRowCount(BOOL includeNewRow) const
{
    // m_rows includes the new-record row while the mode is on: with m_rows at 6 the count is 5
    // without that row and 6 with it.
    return (m_newRowMode && !includeNewRow) ? m_rows - 1 : m_rows;
}

// Returns TRUE after a change, but the unchanged mode when there is nothing to do, so switching
// off a mode that is already off returns FALSE.
BOOL CGridCtrl::SetNewRowMode(BOOL on)
{
    on = on ? TRUE : FALSE;
    if (on == m_newRowMode)
        return on;
    if (on) {
        const int count = m_rows;
        // The flag has to be set before SetRowCount, which adds the extra row only when it sees
        // the mode on. With 5 rows the call asks for 5 and ends with m_rows at 6.
        m_newRowMode = TRUE;
        SetRowCount(count); // adds the new-record row
    } else {
        // The count is read before the flag is cleared, because the flag takes part in what
        // GetRowCount returns. SetRowCount then runs with the mode off and adds no extra row.
        const int count = GetRowCount();
        m_newRowMode = FALSE;
        SetRowCount(count);
    }
    return TRUE;
}

// count leaves out the new-record row, which is added here in new-row mode. A negative count is
// treated as 0.
BOOL CGridCtrl::SetRowCount(int count)
{
    if (count < 0)
        count = 0;
    if (m_newRowMode)
        ++count;
    if (count == m_rows)
        return TRUE;
    if (count < m_fixedRows)
        m_fixedRows = count;
    if (m_focus.row >= count)
        SetFocusCell(-1, -1);

    if (count < m_rows) {
        // Rows go from last to first while m_rows and m_rowData still cover them, so a handler can
        // read a row that is about to go, and EmptyCell can still reach its cells by row and
        // column.
        for (int row = m_rows - 1; row >= count; --row) {
            SendGridNotify(row, -1, GRIDN_ROWREMOVING);
            OnRowRemoving(row);
            destroyRowCells(row);
        }
        for (int row = count; row < m_rows; ++row)
            m_virtualHeight -= m_rowData[size_t(row)].height;
        const int oldRows = m_rows;
        m_rows = count;
        m_rowData.resize(size_t(count));
        // drop selection entries of removed rows
        for (auto *set : {&m_selectedCells, &m_prevSelectedCells}) {
            // The sets are ordered by row and then column, and no cell has column -1, so this
            // bound lies just before the first cell of row count.
            set->erase(set->lower_bound(GRID_CELLID(count, -1)), set->end());
        }
        for (auto *set : {&m_selectedRows, &m_prevSelectedRows})
            set->erase(set->lower_bound(count), set->end());
        (void)oldRows;
    } else {
        const int oldRows = m_rows;
        m_rowData.resize(size_t(count));
        // m_rows has to be raised before the cells are made, since CreateCell looks up the cell
        // above through existingCell, which refuses rows beyond m_rows. Each new row can so take
        // its format from the new row before it.
        m_rows = count;
        for (int row = oldRows; row < count; ++row) {
            RowData &rd = m_rowData[size_t(row)];
            rd.height = m_defaultRowHeight;
            m_virtualHeight += rd.height;
            rd.cells.assign(size_t(m_cols), nullptr);
            for (int col = 0; col < m_cols; ++col)
                rd.cells[size_t(col)] = CreateCell(row, col);
        }
    }
    ResetScrollBars();
    invalidateAll();
    return TRUE;
}

// Removed columns lose their cells while m_cols still covers them, so that EmptyCell reaches them;
// new columns get theirs after m_cols and m_colData have grown, because CreateCell needs both.
BOOL CGridCtrl::SetColumnCount(int count)
{
    if (count < 0)
        count = 0;
    if (count == m_cols)
        return TRUE;
    if (count < m_fixedCols)
        m_fixedCols = count;
    if (m_focus.col >= count)
        SetFocusCell(-1, -1);
    if (m_sortColumn >= count)
        m_sortColumn = -1;
    if (m_fitMode == ColumnFitFill && m_fillColumn >= count)
        m_fitMode = ColumnFitNone;

    const int oldCols = m_cols;
    if (count < oldCols) {
        for (int row = 0; row < m_rows; ++row) {
            // An unfilled row has no cell array to trim or extend. It gets one of the right width
            // from fillRow, which uses the m_cols of that moment.
            if (!m_rowData[size_t(row)].filled)
                continue;
            for (int col = count; col < oldCols; ++col) {
                CGridCell *cell = m_rowData[size_t(row)].cells[size_t(col)];
                if (cell)
                    DestroyCell(cell, row, col);
                m_rowData[size_t(row)].cells[size_t(col)] = nullptr;
            }
        }
        for (auto *set : {&m_selectedCells, &m_prevSelectedCells}) {
            // The sets are ordered by row first, so the cells of a removed column lie scattered
            // and the whole set has to be walked.
            for (auto it = set->begin(); it != set->end();) {
                if (it->col >= count)
                    it = set->erase(it);
                else
                    ++it;
            }
        }
    }
    m_cols = count;
    m_colData.resize(size_t(count));
    for (int row = 0; row < m_rows; ++row)
        if (m_rowData[size_t(row)].filled)
            m_rowData[size_t(row)].cells.resize(size_t(count), nullptr);
    if (count > oldCols) {
        for (int col = oldCols; col < count; ++col) {
            m_colData[size_t(col)].width = m_defaultColWidth;
            m_colData[size_t(col)].baseWidth = 0;
        }
        for (int row = 0; row < m_rows; ++row) {
            if (!m_rowData[size_t(row)].filled)
                continue;
            for (int col = oldCols; col < count; ++col)
                m_rowData[size_t(row)].cells[size_t(col)] = CreateCell(row, col);
        }
    }
    ApplyColumnFit();
    invalidateAll();
    return TRUE;
}

BOOL CGridCtrl::SetFixedRowCount(int count)
{
    if (count < 0)
        return FALSE;
    // SetRowCount adds the new-record row itself, so one less is asked for in that mode: for 3
    // fixed rows it is called with 2 and m_rows becomes 3.
    if (count > m_rows && !SetRowCount(m_newRowMode ? count - 1 : count))
        return FALSE;
    // The focus may not stay on a row that becomes a fixed one.
    if (m_focus.row >= 0 && m_focus.row < count)
        SetFocusCell(-1, -1);
    m_fixedRows = count;
    ResetScrollBars();
    invalidateAll();
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int count)
{
    if (count < 0)
        return FALSE;
    if (count > m_cols && !SetColumnCount(count))
        return FALSE;
    if (m_focus.col >= 0 && m_focus.col < count)
        SetFocusCell(-1, -1);
    m_fixedCols = count;
    ResetScrollBars();
    invalidateAll();
    return TRUE;
}

int CGridCtrl::InsertRow(const QString &text, int before)
{
    return InsertRow(&text, before);
}

// Gives the row index for an insertion: a negative before means the end, and one beyond the row
// count is refused with -1. A grid without columns gets one first, so that InsertRow has a column
// 0 for its text.
int CGridCtrl::InsertionPlace(int before)
{
    if (before > GetRowCount())
        return -1;
    if (m_cols == 0)
        SetColumnCount(1);
    return before < 0 ? GetRowCount() : before;
}

// A null text leaves an empty cell marked textIsNull, which SetItemText sees to. Returns the new
// row's index, or -1 when the place is refused.
int CGridCtrl::InsertRow(const QString *text, int before)
{
    before = InsertionPlace(before);
    if (before < 0)
        return -1;

    RowData rd;
    rd.height = m_defaultRowHeight;
    rd.cells.assign(size_t(m_cols), nullptr);
    m_rowData.insert(m_rowData.begin() + before, std::move(rd));
    // The count goes up before the cells are made and the text is set, because both look cells up
    // within m_rows.
    ++m_rows;
    m_virtualHeight += m_defaultRowHeight;
    for (int col = 0; col < m_cols; ++col)
        m_rowData[size_t(before)].cells[size_t(col)] = CreateCell(before, col);

    SetItemText(before, 0, text);
    m_rowData[size_t(before)].height = m_defaultRowHeight;

    shiftRowMarks(before, 1);
    ResetScrollBars();
    invalidateAll();
    return before;
}

// Keeps the focus and the selections on their rows after rows have been inserted at from. The tail
// of each set is taken out before it is put back: with rows 2 and 3 selected and a shift of 1,
// moving 2 to 3 while 3 is still in the set would merge the two marks.
void CGridCtrl::shiftRowMarks(int from, int by)
{
    if (m_focus.row != -1 && from <= m_focus.row)
        m_focus.row += by;
    for (auto *set : {&m_selectedCells, &m_prevSelectedCells}) {
        auto first = set->lower_bound(GRID_CELLID(from, -1));
        if (first == set->end())
            continue;
        std::vector<GRID_CELLID> moved(first, set->end());
        set->erase(first, set->end());
        for (GRID_CELLID c : moved)
            set->insert(GRID_CELLID(c.row + by, c.col));
    }
    for (auto *set : {&m_selectedRows, &m_prevSelectedRows}) {
        auto first = set->lower_bound(from);
        if (first == set->end())
            continue;
        std::vector<int> moved(first, set->end());
        set->erase(first, set->end());
        for (int r : moved)
            set->insert(r + by);
    }
}

// Adds rows that hold a value and a height but no cells; the first GetCell on such a row makes
// them. One insertion for the whole block moves the later rows once, however many rows are added.
// An empty list changes no rows and still returns the place.
int CGridCtrl::InsertUnfilledRows(std::vector<Variant> values, int before)
{
    before = InsertionPlace(before);
    if (before < 0)
        return -1;
    const int count = int(values.size());
    if (count == 0)
        return before;

    std::vector<RowData> rows(values.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].height = m_defaultRowHeight;
        rows[i].filled = false;
        rows[i].value = std::move(values[i]);
    }
    m_rowData.insert(m_rowData.begin() + before, std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    m_rows += count;
    m_virtualHeight += m_defaultRowHeight * count;

    shiftRowMarks(before, count);
    ResetScrollBars();
    invalidateAll();
    return before;
}

bool CGridCtrl::IsRowFilled(int row) const
{
    return row >= 0 && row < m_rows && m_rowData[size_t(row)].filled;
}

// Makes the cells of a row and lets the filler write them. It runs on the first access by GetCell
// or SetCell, so reading a cell can call the filler.
void CGridCtrl::fillRow(int row)
{
    {
        RowData &rd = m_rowData[size_t(row)];
        // Set before anything else, because the filler writes through GetCell, which would
        // otherwise come back here without end.
        rd.filled = true;
        rd.cells.assign(size_t(m_cols), nullptr);
    }
    // Keeps CreateCell from copying the format of the row above. Rows are filled in whatever order
    // they are first read, and the copy would make the result depend on that order.
    m_creatingUnfilledRow = true;
    for (int col = 0; col < m_cols; ++col) {
        CGridCell *cell = CreateCell(row, col);
        m_rowData[size_t(row)].cells[size_t(col)] = cell;
    }
    m_creatingUnfilledRow = false;
    if (!m_rowFiller)
        return;
    // A counter and not a flag, since a filler that reads a cell of another unfilled row starts a
    // second fill inside the first. The destructor lowers it on every way out, an exception
    // included.
    ++m_filling;
    struct Done {
        int &filling;
        ~Done() { --filling; }
    } done{m_filling};
    m_rowFiller->FillGridRow(row);
}

// The notification and OnRowRemoving come while the row still has its cells and its index. The
// record is erased after that, and the fixed count, focus and selections are then brought in line
// with the shorter grid.
BOOL CGridCtrl::DeleteRow(int row)
{
    if (row < 0 || row >= GetRowCount())
        return FALSE;
    EndEditing();
    SendGridNotify(row, -1, GRIDN_ROWREMOVING);
    OnRowRemoving(row);
    destroyRowCells(row);
    m_virtualHeight -= m_rowData[size_t(row)].height;
    m_rowData.erase(m_rowData.begin() + row);
    --m_rows;
    if (row < m_fixedRows)
        --m_fixedRows;

    if (m_focus.row == row)
        m_focus = GRID_CELLID();
    else if (m_focus.row > row)
        --m_focus.row;

    // Entries of the deleted row are dropped and later ones move up by one: with cells in rows 2,
    // 3 and 5 selected, deleting row 3 leaves rows 2 and 4.
    for (auto *set : {&m_selectedCells, &m_prevSelectedCells}) {
        auto first = set->lower_bound(GRID_CELLID(row, -1));
        std::vector<GRID_CELLID> moved(first, set->end());
        set->erase(first, set->end());
        for (GRID_CELLID c : moved) {
            if (c.row != row)
                set->insert(GRID_CELLID(c.row - 1, c.col));
        }
    }
    for (auto *set : {&m_selectedRows, &m_prevSelectedRows}) {
        auto first = set->lower_bound(row);
        std::vector<int> moved(first, set->end());
        set->erase(first, set->end());
        for (int r : moved) {
            if (r != row)
                set->insert(r - 1);
        }
    }
    ResetScrollBars();
    invalidateAll();
    return TRUE;
}

// Rows are deleted from the last upwards, so the indexes still to come stay valid. Redrawing is
// off meanwhile, and the scroll bars and the picture are refreshed once at the end if it was on
// before.
BOOL CGridCtrl::DeleteNonFixedRows()
{
    m_prevSelectedCells.clear();
    m_prevSelectedRows.clear();
    EndEditing();
    ResetSelection();
    const BOOL was = SetRedraw(FALSE);
    for (int row = GetRowCount() - 1; row >= m_fixedRows; --row)
        DeleteRow(row);
    verticalScrollBar()->setValue(0);
    SetRedraw(was);
    m_focus = GRID_CELLID();
    if (was) {
        ResetScrollBars();
        invalidateAll();
    }
    return TRUE;
}

// Empties the grid of rows and columns, fixed ones included. Each row is still announced and its
// cells destroyed one by one, while m_rows and m_cols keep their old values.
BOOL CGridCtrl::DeleteAllItems()
{
    m_fitMode = ColumnFitNone;
    EndEditing();
    ResetSelection();
    m_colData.clear();
    for (int row = 0; row < m_rows; ++row) {
        SendGridNotify(row, -1, GRIDN_ROWREMOVING);
        OnRowRemoving(row);
        destroyRowCells(row);
    }
    m_rowData.clear();
    verticalScrollBar()->setValue(0);
    m_focus = GRID_CELLID();
    m_rows = m_fixedRows = m_cols = m_fixedCols = 0;
    // The mode has to end together with the counts: with it on and m_rows at 0, GetRowCount
    // without the new-record row would give -1.
    m_newRowMode = FALSE;
    m_virtualHeight = 0;
    m_selectedCells.clear();
    m_prevSelectedCells.clear();
    m_selectedRows.clear();
    m_prevSelectedRows.clear();
    ResetScrollBars();
    invalidateAll();
    return TRUE;
}

// An unfilled row has an empty array, so there is nothing to destroy and the filler is not called.
// Each slot is cleared after its cell is deleted, so that a lookup for a later cell of the row
// cannot return a freed one.
void CGridCtrl::destroyRowCells(int row)
{
    if (row < 0 || row >= int(m_rowData.size()))
        return;
    std::vector<CGridCell *> &cells = m_rowData[size_t(row)].cells;
    for (int col = 0; col < int(cells.size()); ++col) {
        if (cells[size_t(col)])
            DestroyCell(cells[size_t(col)], row, col);
        cells[size_t(col)] = nullptr;
    }
    cells.clear();
}

// The whole row record changes places, height, value and tag with it, and the focus and selections
// follow their rows. Nothing happens when an index is out of range or both are the same.
void CGridCtrl::SwapRows(int a, int b)
{
    if (a < 0 || b < 0 || a >= m_rows || b >= m_rows || a == b)
        return;
    auto swapInSet = [](std::set<GRID_CELLID> &set, GRID_CELLID x, GRID_CELLID y) {
        const bool hx = set.count(x) != 0;
        const bool hy = set.count(y) != 0;
        // When both or neither of the two are in the set, swapping them changes nothing; otherwise
        // the one entry passes to the other place.
        if (hx != hy) {
            set.erase(hx ? x : y);
            set.insert(hx ? y : x);
        }
    };
    std::swap(m_rowData[size_t(a)], m_rowData[size_t(b)]);
    for (int col = 0; col < m_cols; ++col) {
        if (m_focus == GRID_CELLID(a, col))
            m_focus = GRID_CELLID(b, col);
        else if (m_focus == GRID_CELLID(b, col))
            m_focus = GRID_CELLID(a, col);
        swapInSet(m_selectedCells, GRID_CELLID(a, col), GRID_CELLID(b, col));
        swapInSet(m_prevSelectedCells, GRID_CELLID(a, col), GRID_CELLID(b, col));
    }
    for (auto *set : {&m_selectedRows, &m_prevSelectedRows}) {
        const bool ha = set->count(a) != 0;
        const bool hb = set->count(b) != 0;
        if (ha != hb) {
            set->erase(ha ? a : b);
            set->insert(ha ? b : a);
        }
    }
    invalidateAll();
}

// The usual way to a cell, filling its row if needed. The const_cast is there because const
// readers such as GetItemFormat also arrive here and may be the first to touch a row.
CGridCell *CGridCtrl::GetCell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return nullptr;
    if (!m_rowData[size_t(row)].filled)
        const_cast<CGridCtrl *>(this)->fillRow(row);
    return existingCell(row, col);
}

// Looks a cell up without filling its row, which lets CreateCell ask about the row above without
// setting off a fill.
CGridCell *CGridCtrl::existingCell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return nullptr;
    const RowData &rd = m_rowData[size_t(row)];
    // The array is empty for an unfilled row and for one whose cells were just destroyed, so being
    // inside m_rows and m_cols is not enough.
    if (size_t(col) >= rd.cells.size())
        return nullptr;
    return rd.cells[size_t(col)];
}

// The grid later deletes the cell through DestroyCell, so it has to come from new.
BOOL CGridCtrl::SetCell(int row, int col, CGridCell *cell)
{
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return FALSE;
    if (!m_rowData[size_t(row)].filled)
        fillRow(row);
    m_rowData[size_t(row)].cells[size_t(col)] = cell;
    return TRUE;
}

// The format comes from the cell above first and the column defaults are applied after it, so a
// default item with GRID_MASK_FORMAT wins. The cell is not in the row yet; the caller stores the
// pointer.
CGridCell *CGridCtrl::CreateCell(int row, int col)
{
    auto *cell = new CGridCell(m_font);
    // A row above that has no cells yet gives none: making them would fill it.
    if (row > 0 && !m_creatingUnfilledRow) {
        if (CGridCell *above = existingCell(row - 1, col))
            cell->format = above->format;
    }
    if (col >= 0 && col < int(m_colData.size()))
        applyItemToCell(cell, m_colData[size_t(col)].defaultItem);
    return cell;
}

// The notification comes first, while the cell still has its text and state for the handler to
// read.
void CGridCtrl::DestroyCell(CGridCell *cell, int row, int col)
{
    SendGridNotify(row, col, GRIDN_DELETECELL);
    EmptyCell(cell, row, col);
    delete cell;
}

void CGridCtrl::EmptyCell(CGridCell *cell, int row, int col)
{
    // Clears the state through the usual path, which also takes the cell out of m_selectedCells
    // when it is still found at this place.
    SetItemState(row, col, 0);
    // Removal paths may call this with a cell no longer reachable through (row, col).
    if (cell->state & GRID_STATE_SELECTED)
        m_selectedCells.erase(GRID_CELLID(row, col));
    cell->state = 0;
    cell->text.clear();
}

void CGridCtrl::OnRowRemoving(int row)
{
    (void)row;
}

// ---------------------------------------------------------------------------------------------------------
// Columns and rows

void CGridCtrl::SetColumnDefaults(int col, const GRIDITEM &item)
{
    // The defaults take effect in CreateCell, so cells that exist already keep what they have.
    if (col < 0 || col >= m_cols)
        return;
    m_colData[size_t(col)].defaultItem = item;
}

void CGridCtrl::SetColumnChoices(int col, const GRID_COLUMN_CHOICES &choices)
{
    if (col < 0 || col >= m_cols)
        return;
    m_colData[size_t(col)].choices = choices;
}

const CGridCtrl::GRID_COLUMN_CHOICES &CGridCtrl::GetColumnChoices(int col) const
{
    if (col < 0 || col >= m_cols)
        return emptyChoices();
    return m_colData[size_t(col)].choices;
}

void CGridCtrl::SetColumnValue(int col, const Variant &value)
{
    if (col >= 0 && col < m_cols)
        m_colData[size_t(col)].value = value;
}

Variant CGridCtrl::GetColumnValue(int col) const
{
    if (col < 0 || col >= m_cols)
        return Variant();
    return m_colData[size_t(col)].value;
}

// A column whose flags contain the value 2 is passed over by SortColumnRange when it breaks ties;
// it can still be the sorted column.
void CGridCtrl::SetColumnFlags(int col, int flags)
{
    if (col >= 0 && col < m_cols)
        m_colData[size_t(col)].flags = flags;
}

int CGridCtrl::GetColumnFlags(int col) const
{
    if (col < 0 || col >= m_cols)
        return 0;
    return m_colData[size_t(col)].flags;
}

int CGridCtrl::GetColumnDefaultType(int col) const
{
    if (col < 0 || col >= m_cols)
        return 0;
    const GRIDITEM &d = m_colData[size_t(col)].defaultItem;
    // A default item without GRID_MASK_TYPE gives 0, as a column out of range does, even if its
    // type member is set.
    return (d.mask & GRID_MASK_TYPE) ? d.type : 0;
}

// A new value resets the tag to 0, so a tag that belongs to the value has to be set after it.
void CGridCtrl::SetRowValue(int row, const Variant &value)
{
    if (row >= 0 && row < m_rows) {
        m_rowData[size_t(row)].value = value;
        m_rowData[size_t(row)].tag = 0;
    }
}

void CGridCtrl::SetRowTag(int row, std::uint32_t tag)
{
    // The top bit is dropped, so 0x80000001 is kept as 1.
    if (row >= 0 && row < m_rows)
        m_rowData[size_t(row)].tag = tag & 0x7FFFFFFFu;
}

std::uint32_t CGridCtrl::GetRowTag(int row) const
{
    return row >= 0 && row < m_rows ? m_rowData[size_t(row)].tag : 0;
}

// Reads the row record and not a cell, so an unfilled row gives its value without being filled.
Variant CGridCtrl::GetRowValue(int row) const
{
    if (row < 0 || row >= m_rows)
        return Variant();
    return m_rowData[size_t(row)].value;
}

// The first choice with an equal value wins when a value is listed twice. A value not in the list
// gives a null string, which SetItemValue then stores as an empty text.
QString CGridCtrl::GetChoiceText(const Variant &value, const GRID_COLUMN_CHOICES &list)
{
    for (const CHOICE &c : list.choices.GetForRead()) {
        if (VariantEqual(c.value, value))
            return c.text;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------------------
// Items

void CGridCtrl::applyItemToCell(CGridCell *cell, const GRIDITEM &item) const
{
    // Copies just the members named in the mask and leaves the rest of the cell alone. The text is
    // taken as it stands, so SetItem converts its line breaks afterwards.
    const int m = item.mask;
    if (m & GRID_MASK_TEXT) {
        cell->text = item.text;
        cell->textIsNull = item.textIsNull;
    }
    if (m & GRID_MASK_VALUE)
        cell->value = item.value;
    if (m & GRID_MASK_TYPE) {
        cell->type = item.type;
        cell->typeParam = item.typeParam;
    }
    if (m & GRID_MASK_DATA)
        cell->SetData(item.data);
    if (m & GRID_MASK_IMAGE)
        cell->image = item.image;
    if (m & GRID_MASK_STATE)
        cell->state = item.state;
    if (m & GRID_MASK_FORMAT)
        cell->format = item.format;
    if (m & GRID_MASK_BKCOLOR)
        cell->crBk = item.crBk;
    if (m & GRID_MASK_FGCOLOR)
        cell->crFg = item.crFg;
    if (m & GRID_MASK_FONT)
        cell->font = item.font;
    if (m & GRID_MASK_ELLIPSIS)
        cell->ellipsis = std::uint8_t(item.ellipsis);
    if (m & GRID_MASK_VALUE2)
        cell->SetValue2(item.value2);
}

// The mirror of applyItemToCell, with the mask saying what the caller wants. A new cell attribute
// needs a branch in both. The text comes out in its stored form, pilcrows included.
void CGridCtrl::fillItemFromCell(GRIDITEM *item, const CGridCell *cell) const
{
    const int m = item->mask;
    if (m & GRID_MASK_TEXT) {
        item->text = cell->text;
        item->textIsNull = cell->textIsNull;
    }
    if (m & GRID_MASK_VALUE)
        item->value = cell->value;
    if (m & GRID_MASK_TYPE) {
        item->type = cell->type;
        item->typeParam = cell->typeParam;
    }
    if (m & GRID_MASK_DATA)
        item->data = cell->Data();
    if (m & GRID_MASK_IMAGE)
        item->image = cell->image;
    if (m & GRID_MASK_STATE)
        item->state = cell->state;
    if (m & GRID_MASK_FORMAT)
        item->format = cell->format;
    if (m & GRID_MASK_BKCOLOR)
        item->crBk = cell->crBk;
    if (m & GRID_MASK_FGCOLOR)
        item->crFg = cell->crFg;
    if (m & GRID_MASK_FONT)
        item->font = cell->font;
    if (m & GRID_MASK_ELLIPSIS)
        item->ellipsis = cell->ellipsis;
    if (m & GRID_MASK_VALUE2)
        item->value2 = cell->Value2();
}

// Text and value are set independently: neither is derived from the other, in contrast to
// SetItemText and SetItemValue.
BOOL CGridCtrl::SetItem(const GRIDITEM *item)
{
    if (!item)
        return FALSE;
    CGridCell *cell = GetCell(item->row, item->col);
    if (!cell)
        return FALSE;
    applyItemToCell(cell, *item);
    if (item->mask & GRID_MASK_TEXT)
        cell->text = toStored(cell->text);
    return TRUE;
}

BOOL CGridCtrl::GetItem(GRIDITEM *item, BOOL restoreLineBreaks)
{
    if (!item)
        return FALSE;
    CGridCell *cell = GetCell(item->row, item->col);
    if (!cell)
        return FALSE;
    fillItemFromCell(item, cell);
    if (item->mask & GRID_MASK_VALUE) {
        const Variant current = GetItemValue(item->row, item->col);
        const bool differs = current.Type() != item->value.Type() || !VariantEqual(current, item->value);
        if (differs)
            CGridCtrl::SetItemValue(item->row, item->col, current);
    }
    if ((item->mask & GRID_MASK_TEXT) && restoreLineBreaks)
        item->text = fromStored(item->text);
    return TRUE;
}

QString CGridCtrl::GetItemText(int row, int col)
{
    return GetCellText(row, col, TRUE);
}

QString CGridCtrl::GetCellText(int row, int col, BOOL restoreLineBreaks) const
{
    const CGridCell *cell = GetCell(row, col);
    if (!cell)
        return QString();
    return restoreLineBreaks ? fromStored(cell->text) : cell->text;
}

Variant CGridCtrl::GetItemValue(int row, int col)
{
    const CGridCell *cell = GetCell(row, col);
    return cell ? cell->value : Variant();
}

// The form in which GridSortOrder compares filled text cells; upper-casing makes the sort ignore
// case.
QString CGridCtrl::GetItemCompareText(int row, int col)
{
    return GetItemText(row, col).toUpper();
}

BOOL CGridCtrl::SetItemText(int row, int col, const QString *text)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    const QString plain = text ? *text : QString();
    // The range test depends on the typed kinds being numbered without a gap from STRING to
    // CURRENCY. Cells of another type take the text as it is and keep their value.
    if (cell->type >= GRID_TYPE_STRING && cell->type <= GRID_TYPE_CURRENCY) {
        // A text that is no value of the type is refused: the cell keeps its text and value.
        bool ok = true;
        // Pilcrows are turned back first, so text in stored form parses like text with real line
        // breaks. The value is assigned only after parsing succeeds, which keeps text and value in
        // agreement.
        Variant parsed = ParseCellText(fromStored(plain), cell->type, &ok);
        if (!ok)
            return FALSE;
        cell->value = std::move(parsed);
    }
    cell->text = toStored(plain);
    cell->textIsNull = text ? 0 : 1;
    RedrawCell(row, col);
    return TRUE;
}

// The value is stored for every type, and the type decides what becomes of the text: a choice
// shows the text listed for the value, the typed kinds show the formatted value, and a plain text
// cell keeps its text and returns without a redraw.
BOOL CGridCtrl::SetItemValue(int row, int col, const Variant &value)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->value = value;
    switch (cell->type) {
    case GRID_TYPE_TEXT: return TRUE;
    case GRID_TYPE_CHOICE:
        cell->text = toStored(GetChoiceText(value, GetColumnChoices(col)));
        cell->textIsNull = 0;
        break;
    case GRID_TYPE_STRING:
    case GRID_TYPE_INTEGER:
    case GRID_TYPE_DECIMAL:
    case GRID_TYPE_DATE:
    case GRID_TYPE_CURRENCY:
        cell->text = toStored(FormatCellValue(value, cell->type, cell->typeParam));
        cell->textIsNull = 0;
        break;
    default: break;
    }
    RedrawCell(row, col);
    return TRUE;
}

// Changes the type alone. Text and value stay as they are until one of them is set again.
BOOL CGridCtrl::SetItemType(int row, int col, int type, int typeParam)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->type = type;
    cell->typeParam = typeParam;
    return TRUE;
}

// -1 means there is no such cell, which keeps that case apart from type 0.
int CGridCtrl::GetItemType(int row, int col) const
{
    const CGridCell *cell = GetCell(row, col);
    return cell ? cell->type : -1;
}

BOOL CGridCtrl::SetItemData(int row, int col, std::uintptr_t data)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetData(data);
    return TRUE;
}

std::uintptr_t CGridCtrl::GetItemData(int row, int col) const
{
    const CGridCell *cell = GetCell(row, col);
    return cell ? cell->Data() : 0;
}

BOOL CGridCtrl::SetItemImage(int row, int col, int image)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->image = image;
    RedrawCell(row, col);
    return TRUE;
}

int CGridCtrl::GetItemImage(int row, int col) const
{
    const CGridCell *cell = GetCell(row, col);
    return cell ? cell->image : -1;
}

unsigned CGridCtrl::GetItemFormat(int row, int col) const
{
    const CGridCell *cell = GetCell(row, col);
    return cell ? cell->format : 0;
}

BOOL CGridCtrl::SetItemFormat(int row, int col, unsigned format)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->format = format;
    RedrawCell(row, col);
    return TRUE;
}

BOOL CGridCtrl::SetItemBkColour(int row, int col, COLORREF c)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->crBk = c;
    RedrawCell(row, col);
    return TRUE;
}

BOOL CGridCtrl::SetItemFgColour(int row, int col, COLORREF c)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->crFg = c;
    RedrawCell(row, col);
    return TRUE;
}

BOOL CGridCtrl::SetItemFont(int row, int col, const QFont &font)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->font = font;
    RedrawCell(row, col);
    return TRUE;
}

QFont CGridCtrl::GetItemFont(int row, int col) const
{
    const CGridCell *cell = GetCell(row, col);
    return cell ? cell->font : m_font;
}

// Keeps GRID_STATE_SELECTED in the cell and its entry in m_selectedCells in step, so selection
// changes have to come through here. state replaces all the bits; to change one, read the old
// state first, as SetItemReadOnly does.
BOOL CGridCtrl::SetItemState(int row, int col, int state)
{
    CGridCell *cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    const bool was = (cell->state & GRID_STATE_SELECTED) != 0;
    const bool now = (state & GRID_STATE_SELECTED) != 0;
    if (was && !now)
        m_selectedCells.erase(GRID_CELLID(row, col));
    else if (!was && now)
        m_selectedCells.insert(GRID_CELLID(row, col));
    cell->state = state;
    RedrawCell(row, col);
    return TRUE;
}

int CGridCtrl::GetItemState(int row, int col) const
{
    const CGridCell *cell = GetCell(row, col);
    return cell ? cell->state : 0;
}

void CGridCtrl::SetItemReadOnly(int row, int col, bool on)
{
    const int s = GetItemState(row, col);
    SetItemState(row, col, on ? (s | GRID_STATE_READONLY) : (s & ~GRID_STATE_READONLY));
}

int CGridCtrl::IsItemReadOnly(int row, int col) const
{
    // The result is the masked bit itself, so test it against zero and not against TRUE.
    return GetItemState(row, col) & GRID_STATE_READONLY;
}

void CGridCtrl::SetItemNoHighlight(int row, int col, bool on)
{
    const int s = GetItemState(row, col);
    SetItemState(row, col, on ? (s | GRID_STATE_NOHIGHLIGHT) : (s & ~GRID_STATE_NOHIGHLIGHT));
}

// ---------------------------------------------------------------------------------------------------------
// Sorting

BOOL CGridCtrl::SortByColumn(int col, BOOL ascending)
{
    m_sortColumn = col;
    m_sortAscending = ascending ? TRUE : FALSE;
    return SortColumnRange(col, ascending, m_fixedRows, GetRowCount());
}

// lastRow is exclusive, and a negative one means up to GetRowCount: 1 and 5 sort the rows 1 to 4.
// The begin and end notifications are sent even when there are too few rows to sort, so a handler
// can count on the pair; a bad column sends neither.
BOOL CGridCtrl::SortColumnRange(int col, BOOL ascending, int firstRow, int lastRow)
{
    if (col < 0 || col >= m_cols)
        return FALSE;
    if (lastRow < 0)
        lastRow = GetRowCount();
    SendGridNotify(-1, col, GRIDN_SORTBEGIN);
    if (lastRow - firstRow >= 2) {
        // Nothing changes a cell between the two notifications. Rows equal in the sorted column
        // are ordered by the other columns left to right, except those flagged out; rows equal
        // in all of them keep their order.
        std::vector<int> tieColumns;
        // Fixed columns do not break ties, so the search starts after them.
        for (int k = m_fixedCols; k < m_cols; ++k) {
            if (k != col && !(GetColumnFlags(k) & 2))
                tieColumns.push_back(k);
        }
        lastRow = std::min(lastRow, m_rows);
        if (firstRow >= 0 && lastRow - firstRow >= 2) {
            GridSortOrder sort(*this, firstRow, lastRow - firstRow);
            moveRowsToOrder(firstRow, sort.Order(col, tieColumns, ascending));
        }
    }
    SendGridNotify(-1, col, GRIDN_SORTEND);
    return TRUE;
}

BOOL CGridCtrl::SortRows(const CompareFn &compare, BOOL ascending, std::intptr_t context)
{
    return SortRowsRange(compare, ascending, context, m_fixedRows, -1);
}

// compare gets row numbers in the grid, not places in the range, and may read those rows freely,
// since none moves until the order is complete. This way of sorting sends no sort notifications.
BOOL CGridCtrl::SortRowsRange(const CompareFn &compare, BOOL ascending, std::intptr_t context, int firstRow,
                              int lastRow)
{
    if (lastRow < 0)
        lastRow = GetRowCount();
    sortRowRange(firstRow, lastRow, ascending,
                 [&](int a, int b) { return compare(firstRow + a, firstRow + b, context); });
    return TRUE;
}

void CGridCtrl::sortRowRange(int first, int last, bool ascending, const std::function<int(int, int)> &cmp)
{
    // cmp compares the rows first + a and first + b, which stay in place until their order is
    // known; then each row moves once, to its place.
    last = std::min(last, m_rows);
    const int n = last - first;
    if (first < 0 || n < 2)
        return;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Strict in both directions, so equal rows count as unordered and the stable sort leaves them
    // in their old order, descending as well. Negating the ascending result instead would break
    // the ordering that the standard algorithms require.
    auto before = [&](int a, int b) { return ascending ? cmp(a, b) < 0 : cmp(a, b) > 0; };
    // Rows already in order are left alone, which saves the sort, the move and the repaint.
    if (std::is_sorted(order.begin(), order.end(), before))
        return;
    std::stable_sort(order.begin(), order.end(), before);
    moveRowsToOrder(first, order);
}

// order has to hold each place from 0 to n - 1 once, because a row is moved out of its place and a
// second use would find it empty.
void CGridCtrl::moveRowsToOrder(int first, const std::vector<int> &order)
{
    // order[i]: the place (from first) before the sort of the row that goes to place i. The rows
    // move at once, and the focus and the selections follow them as they would through SwapRows.
    const int n = int(order.size());
    if (first < 0 || n < 2 || first + n > m_rows)
        return;
    // The inverse of order: for 2, 0, 1 it becomes 1, 2, 0, so the row that stood third is now
    // first. Moving rows needs order, while moving marks needs this one.
    std::vector<int> to(order.size()); // by place before: the place after
    bool moved = false;
    for (int i = 0; i < n; ++i) {
        to[size_t(order[size_t(i)])] = i;
        moved = moved || order[size_t(i)] != i;
    }
    if (!moved)
        return;
    {
        // The rows pass through a second vector because writing straight into place would
        // overwrite rows that have not moved yet. Cells move as pointers, so none is made or
        // destroyed.
        std::vector<RowData> rows;
        rows.reserve(order.size());
        for (int i = 0; i < n; ++i)
            rows.push_back(std::move(m_rowData[size_t(first + order[size_t(i)])]));
        std::move(rows.begin(), rows.end(), m_rowData.begin() + first);
    }
    // Rows outside the range map to themselves, so the sets can be passed through it whole.
    auto mapRow = [&](int row) { return row >= first && row < first + n ? first + to[size_t(row - first)] : row; };
    if (m_focus.row != -1)
        m_focus.row = mapRow(m_focus.row);
    for (auto *set : {&m_selectedCells, &m_prevSelectedCells}) {
        if (set->empty())
            continue;
        // The row is part of the set's key and cannot be changed in place, so a new set is built
        // and swapped in.
        std::set<GRID_CELLID> mapped;
        for (const GRID_CELLID &c : *set)
            mapped.insert(GRID_CELLID(mapRow(c.row), c.col));
        set->swap(mapped);
    }
    for (auto *set : {&m_selectedRows, &m_prevSelectedRows}) {
        if (set->empty())
            continue;
        std::set<int> mapped;
        for (int r : *set)
            mapped.insert(mapRow(r));
        set->swap(mapped);
    }
    // Rows carry their heights with them and the total stays the same, so a repaint is enough and
    // the scroll bars need no reset.
    invalidateAll();
}
