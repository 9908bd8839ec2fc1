// The grid's focus cell, selection, notifications, keyboard and mouse.

#include "controls/GridCtrl.h"
#include "controls/GridTitleTip.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Both corners must lie inside the grid and be in order. The range of four -1 that ResetSelection
// passes fails here, which SetSelectedRange reads as no cells.
bool validRange(const GRID_RANGE &r, int rows, int cols)
{
    return r.minRow >= 0 && r.minCol >= 0 && r.maxRow >= 0 && r.maxCol >= 0 && r.maxRow < rows && r.maxCol < cols
        && r.minRow <= r.maxRow && r.minCol <= r.maxCol;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Notifications

LRESULT CGridCtrl::SendGridNotify(int row, int col, int otherRow, int otherCol, int code)
{
    // The record lives on the stack, so a receiver may use it only during the call.
    GRIDNOTIFY n;
    n.hdr.hwndFrom = this;
    n.hdr.idFrom = ControlId(this);
    n.hdr.code = code;
    n.row = row;
    n.col = col;
    n.otherRow = otherRow;
    n.otherCol = otherCol;
    LRESULT result = 0;
    // When the filter returns false the notification is not sent, and the result it filled in goes
    // back to the caller.
    if (!FilterNotify(&n, &result))
        return result;
    return SendNotifyRecord(this, code, &n.hdr);
}

// Lets everything pass by default. Key notices from fireKeyNotify do not come through here.
bool CGridCtrl::FilterNotify(GRIDNOTIFY *notify, LRESULT *result)
{
    (void)notify;
    (void)result;
    return true;
}

void CGridCtrl::fireKeyNotify(int vk, unsigned flags)
{
    NMLVKEYDOWN k;
    k.wVKey = std::uint16_t(vk);
    k.flags = flags;
    SendNotifyRecord(this, GRIDN_KEYDOWN, &k.hdr);
}

// ---------------------------------------------------------------------------------------------------------
// Focus cell and selection

// Repaints the heading cells of the cell's column (column true) and of its row (row true).
void CGridCtrl::redrawHeadingsOf(const GRID_CELLID &cell, bool column, bool row)
{
    if (column) {
        for (int r = 0; r < m_fixedRows; ++r)
            RedrawCell(r, cell.col);
    }
    if (row) {
        for (int c = 0; c < m_fixedCols; ++c)
            RedrawCell(cell.row, c);
    }
}

// Moves only the focus, without selecting or scrolling, and returns the old position. Column -1
// with a valid row focuses a whole row, and -1 for both means no focus.
GRID_CELLID CGridCtrl::SetFocusCell(int row, int col)
{
    const GRID_CELLID old = m_focus;
    const GRID_CELLID now(row, col);
    if (now == old)
        return old;
    // Stored before the notifications, so a handler of GRIDN_FOCUSCHANGING already reads the new
    // position from the grid. The result of that notification is not used, so it cannot stop the
    // move.
    m_focus = now;
    // The grid may have shrunk since the old focus was set, so the old position is tested against
    // the present size. Column -1 passes, as a row focus is valid.
    const bool oldValid = old.row >= 0 && old.row < m_rows && (old.col >= -1 && old.col < m_cols);
    if (old.row >= 0 && oldValid) {
        SendGridNotify(old.row, old.col, now.row, now.col, GRIDN_FOCUSCHANGING);
        if (CGridCell *cell = GetCell(old.row, old.col))
            cell->state &= ~GRID_STATE_FOCUSED;
        InvalidateCellRect(old);
        redrawHeadingsOf(old, old.col != now.col, old.row != now.row);
        if (old.row != now.row && m_listMode)
            InvalidateRow(old.row);
    }
    // A row focus passes this test too: it has no cell to mark, but GRIDN_FOCUSCHANGED is still
    // sent.
    if (now.row >= 0 && now.row < m_rows && now.col < m_cols) {
        if (CGridCell *cell = GetCell(now.row, now.col))
            cell->state |= GRID_STATE_FOCUSED;
        RedrawCellNow(now.row, now.col);
        redrawHeadingsOf(now, old.col != now.col, old.row != now.row);
        SendGridNotify(now.row, now.col, old.row, old.col, GRIDN_FOCUSCHANGED);
    }
    return old;
}

// TRUE says only that the focus names a cell. OnEditCell may still decline, for instance on a
// read-only cell.
BOOL CGridCtrl::EditFocusCell()
{
    if (m_focus.row < 0 || m_focus.col < 0)
        return FALSE;
    OnEditCell(m_focus.row, m_focus.col, 0);
    return TRUE;
}

// Focuses the row without a column and selects it. When the row already has the focus nothing is
// done, not even to a selection that differs.
void CGridCtrl::SetCurrentRow(int row, bool alone)
{
    if (row == m_focus.row)
        return;
    SetFocusCell(row, -1);
    SelectRows(row, alone);
}

// Changes the set directly: the row is not checked against the grid, no selection notification is
// sent, and the result is TRUE even when nothing changed.
BOOL CGridCtrl::SetRowSelected(int row, BOOL select)
{
    bool changed;
    if (select)
        changed = m_selectedRows.insert(row).second;
    else
        changed = m_selectedRows.erase(row) != 0;
    if (changed && m_allowDraw)
        InvalidateRow(row);
    return TRUE;
}

BOOL CGridCtrl::IsRowSelected(int row) const
{
    return m_selectedRows.count(row) != 0;
}

// Looks strictly after the given row, so a walk starts with -1 and ends when -1 comes back. With
// rows 2 and 5 selected the calls give 2, 5 and -1.
int CGridCtrl::GetNextSelectedRow(int after) const
{
    auto it = m_selectedRows.upper_bound(after);
    return it == m_selectedRows.end() ? -1 : *it;
}

// Gives the span from the first to the last selected row, gaps included: rows 2 and 5 give 2 to 5.
// Columns are -1.
GRID_RANGE CGridCtrl::GetSelectedRows() const
{
    if (m_selectedRows.empty())
        return GRID_RANGE();
    return GRID_RANGE(*m_selectedRows.begin(), -1, *m_selectedRows.rbegin(), -1);
}

// Gives the smallest rectangle around the selected cells, which may hold unselected ones. With
// none selected, the minimums lie above the maximums of -1.
GRID_RANGE CGridCtrl::GetSelectedCellRange() const
{
    if (m_selectedCells.empty())
        return GRID_RANGE(m_rows, m_cols, -1, -1);
    GRID_RANGE r(m_rows, m_cols, -1, -1);
    for (const GRID_CELLID &c : m_selectedCells) {
        r.minRow = std::min(r.minRow, c.row);
        r.minCol = std::min(r.minCol, c.col);
        r.maxRow = std::max(r.maxRow, c.row);
        r.maxCol = std::max(r.maxCol, c.col);
    }
    return r;
}

// Selecting all does nothing in list mode with single selection, since one row is the most that
// mode holds.
void CGridCtrl::SelectAll(BOOL select)
{
    if (!select) {
        ResetSelection();
        return;
    }
    if (!m_listMode)
        SelectAllCells();
    else if (!m_singleSelection)
        SelectAllRows();
}

void CGridCtrl::SelectAllCells()
{
    const GRID_RANGE r(m_fixedRows, m_fixedCols, m_rows - 1, m_cols - 1);
    if (r != GetSelectedCellRange())
        SetSelectedRange(r);
}

void CGridCtrl::SelectAllRows()
{
    const GRID_RANGE cur = GetSelectedRows();
    // The span alone would also match a selection with gaps, so the number of selected rows is
    // compared as well.
    if (cur.minRow != m_fixedRows || cur.maxRow != m_rows - 1 || int(m_selectedRows.size()) != m_rows - m_fixedRows)
        SetSelectedRows(m_fixedRows, m_rows - 1);
}

// The ranges passed hold no cell and no row, so the setters keep nothing beyond what the
// m_prevSelected sets give back.
void CGridCtrl::ResetSelection()
{
    SetSelectedRange(GRID_RANGE(-1, -1, -1, -1));
    SetSelectedRows(-1, -1);
    SetFocusCell(-1, -1);
}

// Replaces the cell selection in three steps: clear the old cells, bring back m_prevSelectedCells
// unless only a single selection is allowed, then add the range. An invalid range adds nothing.
// The code relies on SetItemState to keep m_selectedCells in step with the selected bit.
void CGridCtrl::SetSelectedRange(const GRID_RANGE &range, BOOL redrawNow)
{
    (void)redrawNow;
    if (!m_selectionEnabled)
        return;
    bool changed = false;
    const bool valid = validRange(range, m_rows, m_cols);
    auto inside = [&](const GRID_CELLID &c) {
        return valid && c.row >= range.minRow && c.row <= range.maxRow && c.col >= range.minCol
            && c.col <= range.maxCol;
    };
    // A copy is walked because both SetItemState and the erase below change m_selectedCells.
    const std::vector<GRID_CELLID> old(m_selectedCells.begin(), m_selectedCells.end());
    for (const GRID_CELLID &c : old) {
        CGridCell *cell = GetCell(c.row, c.col);
        if (cell && (cell->state & GRID_STATE_SELECTED)) {
            SetItemState(c.row, c.col, cell->state & ~GRID_STATE_SELECTED);
            changed = true;
        } else {
            // The cell is gone or has already lost its bit, so no state change would remove this
            // entry and it is taken out by hand.
            m_selectedCells.erase(c);
        }
        if (!inside(c))
            RedrawCell(c.row, c.col);
    }
    if (!m_singleSelection) {
        const std::vector<GRID_CELLID> prev(m_prevSelectedCells.begin(), m_prevSelectedCells.end());
        for (const GRID_CELLID &c : prev) {
            CGridCell *cell = GetCell(c.row, c.col);
            if (!cell)
                continue;
            if (!(cell->state & GRID_STATE_SELECTED)) {
                SetItemState(c.row, c.col, cell->state | GRID_STATE_SELECTED);
                changed = true;
            }
        }
    }
    if (valid) {
        for (int r = range.minRow; r <= range.maxRow; ++r) {
            for (int c = range.minCol; c <= range.maxCol; ++c) {
                CGridCell *cell = GetCell(r, c);
                if (cell && !(cell->state & GRID_STATE_SELECTED)) {
                    SetItemState(r, c, cell->state | GRID_STATE_SELECTED);
                    changed = true;
                }
            }
        }
    }
    // Clearing the old cells already counts as a change, so setting the same range again would
    // notify too. That is why the callers compare with GetSelectedCellRange first.
    if (changed)
        SendGridNotify(-1, -1, GRIDN_SELECTIONCHANGED);
}

// Builds the new set in full and compares it with the old one, so only rows that differ are
// repainted and an unchanged selection sends nothing. From rows 2 and 3 to rows 3 and 4, rows 2
// and 4 are repainted.
void CGridCtrl::SetSelectedRows(int first, int last, BOOL redrawNow)
{
    (void)redrawNow;
    if (!m_selectionEnabled)
        return;
    std::set<int> fresh;
    if (!m_singleSelection)
        fresh = m_prevSelectedRows;
    // The range is clamped to the non-fixed rows rather than refused, so -1 to -1 adds no row.
    for (int r = std::max(first, m_fixedRows); r <= std::min(last, m_rows - 1); ++r)
        fresh.insert(r);
    std::vector<int> changedRows;
    std::set_symmetric_difference(fresh.begin(), fresh.end(), m_selectedRows.begin(), m_selectedRows.end(),
                                  std::back_inserter(changedRows));
    // The new set is in place before the notification, so a handler reads the new selection.
    m_selectedRows.swap(fresh);
    for (int r : changedRows)
        InvalidateRow(r);
    if (!changedRows.empty())
        SendGridNotify(-1, -1, GRIDN_SELECTIONCHANGED);
}

// The mouse mode decides what is selected, not the cell. Callers therefore set m_mouseMode first,
// and the keyboard code borrows a mode for one call and resets it.
void CGridCtrl::OnSelecting(const GRID_CELLID &cell)
{
    if (!m_selectionEnabled)
        return;
    switch (m_mouseMode) {
    case MouseSelectAll: SelectAllCells(); break;
    case MouseSelectColumns: SelectColumns(cell); break;
    case MouseSelectRows: SelectRows(cell.row, false); break;
    case MouseSelectCells: SelectCells(cell); break;
    default: break;
    }
}

// Selects whole columns from the anchor to the cell, leaving out the heading rows. The cell may
// itself lie in a heading row. With the anchor in column 5 and the cell in column 3, columns 3 to
// 5 are selected.
void CGridCtrl::SelectColumns(const GRID_CELLID &cell)
{
    if (cell.row < 0 || cell.row >= m_rows || cell.col < m_fixedCols || cell.col >= m_cols)
        return;
    // An anchor in a heading column, or none at all, makes the cell's own column the start.
    const int anchorCol = m_anchor.col >= m_fixedCols ? m_anchor.col : cell.col;
    const GRID_RANGE r(m_fixedRows, std::min(anchorCol, cell.col), m_rows - 1, std::max(anchorCol, cell.col));
    if (r != GetSelectedCellRange())
        SetSelectedRange(r);
}

// Selects the rectangle between the anchor and the cell, whichever way the pointer went: anchor
// (4, 5) and cell (2, 7) give rows 2 to 4 and columns 5 to 7. Without a usable anchor it is the
// one cell.
void CGridCtrl::SelectCells(const GRID_CELLID &cell)
{
    if (cell.row < m_fixedRows || cell.row >= m_rows || cell.col < m_fixedCols || cell.col >= m_cols)
        return;
    const GRID_CELLID a = (m_anchor.row >= m_fixedRows && m_anchor.col >= m_fixedCols) ? m_anchor : cell;
    const GRID_RANGE r(std::min(a.row, cell.row), std::min(a.col, cell.col), std::max(a.row, cell.row),
                       std::max(a.col, cell.col));
    if (r != GetSelectedCellRange())
        SetSelectedRange(r);
}

// In list mode the selection is kept as row numbers in m_selectedRows. Otherwise the same rows are
// selected as cells across the non-fixed columns, and alone has no effect.
void CGridCtrl::SelectRows(int row, bool alone)
{
    if (row < m_fixedRows || row >= m_rows)
        return;
    const int anchorRow = m_anchor.row >= m_fixedRows ? m_anchor.row : row;
    if (m_listMode) {
        int first = row, last = row;
        if (!(m_singleSelection || alone)) {
            first = std::min(anchorRow, row);
            last = std::max(anchorRow, row);
        }
        // Works out beforehand the set that SetSelectedRows will build, so that neither the
        // changing nor the changed notification goes out when the selection stays the same.
        std::set<int> wanted;
        if (!m_singleSelection)
            wanted = m_prevSelectedRows;
        for (int r = first; r <= last; ++r)
            wanted.insert(r);
        if (wanted == m_selectedRows)
            return;
        // The notifications name the lowest row selected so far as the other row, or -1 if there
        // was none.
        const int before = m_selectedRows.empty() ? -1 : *m_selectedRows.begin();
        SendGridNotify(row, -1, before, -1, GRIDN_ROWSELCHANGING);
        SetSelectedRows(first, last);
        SendGridNotify(row, -1, before, -1, GRIDN_ROWSELCHANGED);
    } else {
        const GRID_RANGE r(std::min(anchorRow, row), m_fixedCols, std::max(anchorRow, row), m_cols - 1);
        if (r != GetSelectedCellRange())
            SetSelectedRange(r);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Keyboard

bool CGridCtrl::focusNextPrevChild(bool next)
{
    // Tab reaches keyPressEvent (and an open editor) while the grid handles it.
    if (m_handleTab && !(QApplication::keyboardModifiers() & Qt::ControlModifier))
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of firing
// a shortcut. Only Tab and Backtab are claimed this way.
bool CGridCtrl::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // The grid's keys are its own, not shortcuts of the window.
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

// Handles a key in two passes: OnKeyDown moves the focus or starts an edit, and then OnChar gets
// the character, provided the grid still has the keyboard focus.
void CGridCtrl::keyPressEvent(QKeyEvent *e)
{
    if (m_titleTip)
        m_titleTip->Hide();
    // Esc is the window's (a dialog's Cancel), as past any other control; an open editor
    // takes its own Esc before it gets here.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->ignore();
        return;
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int vk = VirtualKeyFromEvent(e);
    const QPointer<CGridCtrl> guard(this);
    // Qt reports Shift+Tab as its own key, Backtab, so that key counts as shift held.
    OnKeyDown(vk, KeyFlagsFromEvent(e), shift || e->key() == Qt::Key_Backtab, ctrl);
    if (!guard)
        return;
    // The character of the key, as the focus window would have received it: none once the key moved
    // the focus elsewhere, none for Tab (the key handling above has done its work). A letter held
    // with Alt or Meta is a command, no character: it never starts the editor over the cell's text
    // and goes on to the window (a dialog's mnemonic).
    const QString text = e->text();
    if (IsCommandChord(e)) {
        if (!ctrl && !text.isEmpty())
            e->ignore();
        else
            e->accept();
        return;
    }
    if (!text.isEmpty() && hasFocus() && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab) {
        const int ch = text.at(0).unicode();
        // Lets through printable characters except 127, and of the control codes only 8, 10, 13
        // and 27. Other control characters never reach OnChar.
        if ((ch >= 32 && ch != 127) || ch == 8 || ch == 10 || ch == 13 || ch == 27)
            OnChar(ch);
    }
    e->accept();
}

// Starts an edit with the typed character, but not while a mouse action is under way. A typed
// space arrives as 32, which OnEditCell treats like a click, so it toggles a check box.
void CGridCtrl::OnChar(int ch)
{
    if (m_mouseMode != MouseNothing || !m_typingEdits)
        return;
    if (ch == '\t' && m_handleTab)
        return;
    if (m_focus.row < 0 || m_focus.col < 0)
        return;
    OnEditCell(m_focus.row, m_focus.col, ch);
}

// Applies the key to a copy of the focus, steps over hidden rows and columns, and only then moves
// the focus, the selection and the view. doAutoscroll and OnEditorEnded also call it with keys
// nobody pressed at that moment, and the key notice goes out for those too.
void CGridCtrl::OnKeyDown(int vk, unsigned flags, bool shift, bool ctrl)
{
    fireKeyNotify(vk, flags);
    // Of the keys the grid does not use, only Tab without Ctrl has an effect: it moves the
    // keyboard focus to the next or previous widget.
    auto defaultHandling = [&]() {
        if (vk == VK_TAB && !ctrl) {
            const bool was = m_handleTab;
            m_handleTab = FALSE;
            QAbstractScrollArea::focusNextPrevChild(!shift);
            m_handleTab = was;
        }
    };
    // Without a focused row there is nothing to move from. A row focus without a column is
    // accepted only with single selection.
    if (m_focus.row < 0 || (m_focus.col < 0 && !m_singleSelection)) {
        defaultHandling();
        return;
    }
    const int lastRow = m_rows - 1;
    const int firstRow = m_fixedRows;
    const int firstCol = m_fixedCols;
    const int lastCol = m_cols - 1;
    const GRID_CELLID start = m_focus;
    GRID_CELLID target = m_focus;
    int key = vk;

    // One column towards dir (-1 left, 1 right); a cell in no column goes to the last column going left and
    // to the first going right. None where the grid has no column to go to, AtEdge at the first (last) one.
    enum class Step { None, Moved, AtEdge };
    const auto stepColumn = [&](GRID_CELLID &t, int dir) {
        if (t.col == -1) {
            if (lastCol < firstCol)
                return Step::None;
            t.col = dir < 0 ? lastCol : firstCol;
            return Step::Moved;
        }
        if (dir < 0 ? t.col > firstCol : t.col < lastCol) {
            t.col += dir;
            return Step::Moved;
        }
        return Step::AtEdge;
    };
    // To the last column of the row before (dir -1) or the first column of the row after (dir 1); false
    // where there is no such row.
    const auto wrapRow = [&](GRID_CELLID &t, int dir) {
        if (dir < 0 ? t.row - 1 < firstRow : t.row + 1 > lastRow)
            return false;
        t.row += dir;
        t.col = dir < 0 ? lastCol : firstCol;
        return true;
    };

    // One application of key to t; false when the key goes to the default handling.
    auto apply = [&](GRID_CELLID &t, int &k, bool first) -> bool {
        switch (k) {
        case VK_TAB: {
            const int dir = shift ? -1 : 1;
            const Step step = stepColumn(t, dir);
            // At the end of a row Tab goes on in the next one: with columns 1 to 4, Tab on (2, 4)
            // gives (3, 1). After the last cell the result is false, and the default handling
            // takes the focus out of the grid.
            return step == Step::Moved || (step == Step::AtEdge && wrapRow(t, dir));
        }
        case 10:
            // The result is not used: on the last row the key counts as handled and the focus
            // stays.
            wrapRow(t, 1);
            k = VK_LEFT;
            return true;
        case VK_PRIOR:
        case VK_NEXT:
            // The view scrolls only on the first application. Repeats, which serve to step off a
            // hidden row, move one row at a time.
            if (first) {
                const GRID_CELLID before = GetTopleftNonFixedCell();
                OnVScroll(k == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
                const GRID_CELLID after = GetTopleftNonFixedCell();
                // The focus moves by as many rows as the top row did: if the top goes from 10 to
                // 25, a focus on 12 goes to 27. If the view could not scroll, the focus goes to
                // the first or last row. The upper bound is raised to firstRow because std::clamp
                // needs its bounds in order, even in a grid of headings only.
                if (after.row == before.row)
                    t.row = (k == VK_PRIOR) ? firstRow : lastRow;
                else
                    t.row = std::clamp(t.row + (after.row - before.row), firstRow, std::max(firstRow, lastRow));
            } else if (k == VK_PRIOR) {
                if (t.row > firstRow)
                    --t.row;
            } else if (t.row < lastRow) {
                ++t.row;
            }
            return true;
        case VK_END:
            if (ctrl) {
                if (first)
                    OnVScroll(SB_BOTTOM);
                int r = lastRow;
                // Goes back over hidden rows at the bottom, so Ctrl+End stops on the last row that
                // has a height.
                while (r > firstRow && GetRowHeight(r) == 0)
                    --r;
                t.row = r;
            } else {
                t.col = lastCol;
                k = VK_RIGHT;
            }
            return true;
        case VK_HOME:
            if (ctrl) {
                if (first)
                    OnVScroll(SB_TOP);
                t.row = firstRow;
            } else {
                t.col = firstCol;
                k = VK_LEFT;
            }
            return true;
        // At the edge the key still counts as handled, so unlike Tab the arrows do not leave the
        // row or the grid.
        case VK_LEFT: return stepColumn(t, -1) != Step::None;
        case VK_RIGHT: return stepColumn(t, 1) != Step::None;
        case VK_UP:
            if (t.row > firstRow)
                --t.row;
            return true;
        case VK_DOWN:
            if (t.row < lastRow)
                ++t.row;
            return true;
        default: return false;
        }
    };

    // F2 passes 32 and so acts like the space bar: it opens an ordinary cell and toggles a check
    // box.
    if (vk == VK_F2) {
        if (m_focus.col >= 0)
            OnEditCell(m_focus.row, m_focus.col, 32);
        else
            defaultHandling();
        return;
    }
    if (!apply(target, key, true)) {
        defaultHandling();
        return;
    }
    // Applies the key again while the target lies in a row or column of size 0. With column 3
    // hidden, Right from column 2 ends in column 4. It stops when the target no longer moves, and
    // the count bounds the loop.
    for (int guard = 0; guard < m_rows + m_cols + 2; ++guard) {
        if (target.row < 0 || target.col < 0)
            break;
        if (GetRowHeight(target.row) != 0 && GetColumnWidth(target.col) != 0)
            break;
        GRID_CELLID next = target;
        if (!apply(next, key, false) || next == target)
            break;
        target = next;
    }
    if (target == start || target == m_focus)
        return;
    SetFocusCell(target);
    // The selection follows the focus only while the mouse is idle. During a mouse selection the
    // caller extends it, as doAutoscroll does.
    if (m_mouseMode == MouseNothing) {
        m_prevSelectedCells.clear();
        m_prevSelectedRows.clear();
        m_mouseMode = m_listMode ? MouseSelectRows : MouseSelectCells;
        // Shift keeps the anchor, so the selection grows from it. With Tab, shift only means
        // backwards, so the anchor moves along.
        if (!shift || vk == VK_TAB)
            m_anchor = target;
        OnSelecting(target);
        m_mouseMode = MouseNothing;
    }
    EnsureVisible(target.row, target.col < 0 ? m_fixedCols : target.col);
}

// ---------------------------------------------------------------------------------------------------------
// Autoscroll

void CGridCtrl::startAutoscroll()
{
    // A timer still running must be stopped first, or its id would be overwritten and it could no
    // longer be killed.
    stopAutoscroll();
    // At least one millisecond, because Qt fires a timer of 0 on every pass of the event loop.
    m_autoscrollTimer = startTimer(std::max(1, m_autoscrollInterval));
}

// An id of 0 means no timer, so this may be called when none is running.
void CGridCtrl::stopAutoscroll()
{
    if (m_autoscrollTimer)
        killTimer(m_autoscrollTimer);
    m_autoscrollTimer = 0;
}

void CGridCtrl::timerEvent(QTimerEvent *e)
{
    if (e->timerId() != m_autoscrollTimer || m_autoscrollTimer == 0) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    doAutoscroll();
}

// Asks for the cursor position itself, since a pointer resting outside the cells sends no move
// events. Each tick moves the focus one row or column towards the pointer and extends the
// selection. The two directions are handled apart, so a pointer beyond a corner scrolls both ways,
// while list mode scrolls rows only.
void CGridCtrl::doAutoscroll()
{
    const QPoint pt = viewport()->mapFromGlobal(QCursor::pos());
    const int cw = clientWidth();
    const int ch = clientHeight();
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (pt.y() > ch) {
        OnKeyDown(VK_DOWN, 0, shift, false);
        // The point is pulled back to the edge of the client area, so that it falls on a cell in
        // the row the key step has just brought in.
        OnSelecting(GetCellFromPt(QPoint(std::clamp(pt.x(), 0, cw), ch)));
    } else if (pt.y() < GetFixedRowHeight()) {
        OnKeyDown(VK_UP, 0, shift, false);
        OnSelecting(GetCellFromPt(QPoint(std::clamp(pt.x(), 0, cw), GetFixedRowHeight() + 1)));
    }
    if (!m_listMode) {
        if (pt.x() > cw) {
            OnKeyDown(VK_RIGHT, 0, shift, false);
            OnSelecting(GetCellFromPt(QPoint(cw, std::clamp(pt.y(), 0, ch))));
        } else if (pt.x() < GetFixedColumnWidth()) {
            OnKeyDown(VK_LEFT, 0, shift, false);
            OnSelecting(GetCellFromPt(QPoint(GetFixedColumnWidth() + 1, std::clamp(pt.y(), 0, ch))));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Mouse

void CGridCtrl::setMouseModeCursor()
{
    switch (m_mouseMode) {
    case MouseOverRowDivider:
    case MouseSizingRow: viewport()->setCursor(Qt::SizeVerCursor); break;
    case MouseOverColumnDivider:
    case MouseSizingColumn: viewport()->setCursor(Qt::SizeHorCursor); break;
    // A running drag shows its own cursor, which is left alone.
    case MouseDragging: break;
    default: viewport()->setCursor(Qt::ArrowCursor); break;
    }
}

void CGridCtrl::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    if (m_focus.IsValid())
        InvalidateCellRect(m_focus);
    viewport()->update();
}

void CGridCtrl::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    if (m_focus.IsValid())
        InvalidateCellRect(m_focus);
    viewport()->update();
}

// Notifies, ends an open edit, takes the keyboard focus and then chooses what the press starts: an
// edit of the focus cell, a row taken out of the selection, a drag, a divider drag or a new
// selection. The choice is left in m_mouseMode for mouseMoveEvent and mouseReleaseEvent to carry
// on.
void CGridCtrl::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    if (m_titleTip)
        m_titleTip->Hide();
    const QPoint pt = e->position().toPoint();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // Read before setFocus changes it. A drag needs a grid that already had the focus, so the
    // click that first enters the grid selects instead.
    QWidget *focusBefore = QApplication::focusWidget();
    const QPointer<CGridCtrl> guard(this);

    m_leftClickPt = pt;
    m_leftClickCell = GetCellFromPt(pt);
    SendGridNotify(m_leftClickCell.row, m_leftClickCell.col, GRIDN_LBUTTONDOWN);
    if (!guard || !m_leftClickCell.IsValid())
        return;
    const GRID_CELLID cell = m_leftClickCell;
    // A press with shift keeps the old anchor, and the selection then reaches from there to the
    // clicked cell.
    if (!shift)
        m_anchor = cell;
    const bool wasEditing = IsEditing();
    if (wasEditing)
        EndEditing();
    setFocus(Qt::MouseFocusReason);

    // A press on the focus cell only prepares an edit, which the release opens. If the same press
    // has just ended an edit, none is prepared, or the click would reopen it at once. Ctrl in list
    // mode goes on, because it may have to deselect the row.
    if (cell == m_focus && !(ctrl && m_listMode)) {
        if (!wasEditing)
            m_mouseMode = MouseEditing;
        m_lastMousePt = pt;
        return;
    }
    if (m_mouseMode != MouseOverRowDivider && m_mouseMode != MouseOverColumnDivider) {
        if (cell.row < m_fixedRows && !m_headingClicks)
            return;
        // Ctrl on a selected row takes just that row out. The set is changed directly, with the
        // same notifications SelectRows would lead to, and the focus is dropped if it was in the
        // row.
        if (ctrl && m_listMode && !m_singleSelection && IsRowSelected(cell.row)) {
            SendGridNotify(cell.row, -1, -1, -1, GRIDN_ROWSELCHANGING);
            m_selectedRows.erase(cell.row);
            InvalidateRow(cell.row);
            SendGridNotify(cell.row, -1, -1, -1, GRIDN_ROWSELCHANGED);
            SendGridNotify(-1, -1, GRIDN_SELECTIONCHANGED);
            if (m_focus.row == cell.row)
                SetFocusCell(-1, -1);
            m_mouseMode = MouseNothing;
            return;
        }
        focusPointedCell(cell);
    }
    CGridCell *c = GetCell(cell.row, cell.col);
    const bool cellSelected = (m_listMode && IsRowSelected(cell.row))
        || (c && (c->state & GRID_STATE_SELECTED) && !(c->state & GRID_STATE_EDITONCLICK));
    // The selection is left as it is, so a press on one of several selected cells can drag them
    // all. If no drag follows, mouseReleaseEvent selects the cell under the pointer.
    if (m_dragAndDrop && focusBefore == this && cellSelected) {
        m_mouseMode = MousePrepareDrag;
        m_lastMousePt = pt;
        return;
    }
    // Normally the hover in mouseMoveEvent has set the divider mode. The point is tested again for
    // a press that came without a move before it.
    if (m_mouseMode == MouseNothing) {
        m_mouseMode = dividerModeAt(pt);
        setMouseModeCursor();
    }
    if (m_mouseMode == MouseOverColumnDivider || m_mouseMode == MouseOverRowDivider) {
        if (!beginDividerDrag(m_mouseMode == MouseOverColumnDivider, pt, cell))
            return;
    } else {
        // The selection setters add the m_prevSelected sets to the new range, so filling them lets
        // a Ctrl click extend the selection. They are emptied again after the click, or later
        // selections would keep these cells.
        if (ctrl) {
            m_prevSelectedCells = m_selectedCells;
            m_prevSelectedRows = m_selectedRows;
        }
        if (cell.row < m_fixedRows) {
            OnFixedRowClick(cell);
        } else if (cell.col < m_fixedCols) {
            OnFixedColumnClick(cell);
        } else {
            m_mouseMode = m_listMode ? MouseSelectRows : MouseSelectCells;
            OnSelecting(cell);
            m_mouseMode = MouseNothing;
        }
        // Selecting sends notifications, and a handler may have deleted the grid.
        if (!guard)
            return;
        m_prevSelectedCells.clear();
        m_prevSelectedRows.clear();
        // The cell is fetched again, since handlers or a sort may have changed the grid since the
        // first lookup.
        c = GetCell(cell.row, cell.col);
        if (cell.row >= m_fixedRows && cell.col >= m_fixedCols
            && (m_editOnFirstClick || (c && (c->state & GRID_STATE_EDITONCLICK)))) {
            OnEditCell(cell.row, cell.col, 1);
        } else {
            startAutoscroll();
        }
    }
    m_lastMousePt = pt;
}

// Starts dragging the divider under pt, between columns or between rows: the band shows at pt and the drag
// sizes the track that ends at the divider, which is the one before the clicked track where pt lies within
// the resize margin past that track's start. False where a track has no origin; the mouse mode is then none.
bool CGridCtrl::beginDividerDrag(bool columns, const QPoint &pt, const GRID_CELLID &cell)
{
    const auto along = [columns](const QPoint &p) { return columns ? p.x() : p.y(); };
    int &band = columns ? m_bandX : m_bandY;
    m_mouseMode = columns ? MouseSizingColumn : MouseSizingRow;
    QPoint origin;
    if (!GetCellOrigin(cell.row, cell.col, &origin)) {
        m_mouseMode = MouseNothing;
        return false;
    }
    band = along(pt);
    const int size = checkedTrackSize(columns, columns ? cell.col : cell.row);
    // With a margin of 3 and a column starting at x 200, a press at 202 sizes the column before
    // it, while a press near its right end sizes the column itself. A track of size 0 is the
    // exception: it is sized itself, so a hidden one can be pulled open again.
    if (along(pt) - along(origin) <= m_resizeMargin && size != 0) {
        // The track to size is kept in m_leftClickCell, where endDividerDrag finds it. Before the
        // first track there is no origin, and the drag is given up.
        --(columns ? m_leftClickCell.col : m_leftClickCell.row);
        if (!GetCellOrigin(m_leftClickCell.row, m_leftClickCell.col, &origin)) {
            m_mouseMode = MouseNothing;
            band = -1;
            return false;
        }
    }
    (columns ? m_clampMinX : m_clampMinY) = along(origin);
    viewport()->update();
    return true;
}

// Ends a divider drag at pt (held no nearer the track's start than the drag's clamp): a moved divider
// sets the width of the dragged column, which the column fit then adjusts, or the height of the dragged row.
void CGridCtrl::endDividerDrag(bool columns, QPoint pt)
{
    int &clampMin = columns ? m_clampMinX : m_clampMinY;
    int &along = columns ? pt.rx() : pt.ry();
    (columns ? m_bandX : m_bandY) = -1;
    // The clamp is the track's start, so the end lies at least one pixel past it and a drag never
    // shrinks a track to 0. A value of -1 means no clamp.
    if (clampMin >= 0)
        along = std::max(along, clampMin + 1);
    clampMin = -1;
    viewport()->update();
    QPoint origin;
    // A release where the press was is a plain click on the divider and leaves the size alone.
    if (pt == m_leftClickPt || !GetCellOrigin(m_leftClickCell.row, m_leftClickCell.col, &origin))
        return;
    if (columns) {
        // The new width is the distance from the column's start: start 200 and release at 260 give
        // 60. The fit runs next because it may change widths, and the scroll bars follow from the
        // final ones.
        storeTrackSize(true, m_leftClickCell.col, std::max(0, pt.x() - origin.x()));
        ApplyColumnFit();
        ResetScrollBars();
        invalidateAll();
    } else {
        SetRowHeight(m_leftClickCell.row, std::max(0, pt.y() - origin.y()));
    }
}

// The mode of the mouse over pt with no button held: over a column or a row divider that may be dragged,
// or nothing.
int CGridCtrl::dividerModeAt(const QPoint &pt) const
{
    // Columns are tested first, so where both kinds of divider meet the column wins.
    if (m_columnResize && IsOverColumnDivider(pt))
        return MouseOverColumnDivider;
    if (m_rowResize && IsOverRowDivider(pt))
        return MouseOverRowDivider;
    return MouseNothing;
}

// Focuses the cell a click or a drag points at: a heading row focuses nothing, a heading column the row.
void CGridCtrl::focusPointedCell(const GRID_CELLID &cell)
{
    if (cell.row < m_fixedRows)
        SetFocusCell(-1, -1);
    else if (cell.col < m_fixedCols)
        SetFocusCell(cell.row, -1);
    else
        SetFocusCell(cell);
}

// With no button held it keeps the hover mode, cursor and title tip up to date. With the left
// button down it carries on what mousePressEvent began, as told by m_mouseMode.
void CGridCtrl::mouseMoveEvent(QMouseEvent *e)
{
    QPoint pt = e->position().toPoint();
    const bool leftDown = e->buttons() & Qt::LeftButton;
    if (m_titleTip)
        m_titleTip->ParentMouseMoved(pt);
    if (!viewport()->rect().contains(pt)) {
        // Leaving the viewport with the button down turns the press into a drag, and OnBeginDrag
        // is called once for it, not for every move outside. Divider drags are exempt, so a track
        // can be sized beyond the visible area.
        if (leftDown && m_mouseMode != MouseSizingRow && m_mouseMode != MouseSizingColumn) {
            if (m_mouseMode != MousePrepareDrag && m_mouseMode != MouseDragging) {
                m_mouseMode = MousePrepareDrag;
                OnBeginDrag();
            }
            return;
        }
        if (m_mouseMode != MouseDragging && m_mouseMode != MouseSizingRow && m_mouseMode != MouseSizingColumn)
            return;
    }
    // The cursor confinement of a divider drag.
    if (m_mouseMode == MouseSizingColumn && m_clampMinX >= 0)
        pt.setX(std::max(pt.x(), m_clampMinX + 1));
    if (m_mouseMode == MouseSizingRow && m_clampMinY >= 0)
        pt.setY(std::max(pt.y(), m_clampMinY + 1));
    const GRID_CELLID cell = GetCellFromPt(pt);
    if (!leftDown || m_mouseMode == MouseNothing) {
        // The mode changes only when the pointer enters or leaves a divider, so the cursor is not
        // set on every move.
        if (const int hover = dividerModeAt(pt); hover != m_mouseMode) {
            m_mouseMode = hover;
            setMouseModeCursor();
        }
        if (m_mouseMode == MouseNothing && m_titleTips && m_titleTip)
            showTitleTipAt(pt);
        m_lastMousePt = pt;
        return;
    }
    switch (m_mouseMode) {
    case MouseSelectColumns:
    case MouseSelectRows:
    case MouseSelectCells:
        if (!cell.IsValid())
            return;
        // The focus goes along with the pointer, and OnSelecting then extends the selection from
        // the anchor.
        if (cell != m_focus)
            focusPointedCell(cell);
        OnSelecting(cell);
        break;
    case MouseSizingRow:
        m_bandY = pt.y();
        viewport()->update();
        break;
    case MouseSizingColumn:
        m_bandX = pt.x();
        viewport()->update();
        break;
    case MouseEditing:
        // A press on the focus cell that moves to another cell becomes a drag. Without drag and
        // drop it stays an edit, which opens on release.
        if (cell != m_focus && m_dragAndDrop) {
            m_mouseMode = MousePrepareDrag;
            OnBeginDrag();
        }
        break;
    case MousePrepareDrag: OnBeginDrag(); break;
    default: break;
    }
    m_lastMousePt = pt;
}

// The caller must have checked m_titleTip, which is used here without a test.
void CGridCtrl::showTitleTipAt(const QPoint &pt)
{
    const GRID_CELLID cell = GetCellFromPt(pt);
    QRect textRect, cellRect;
    if (!cell.IsValid() || !GetTextRect(cell.row, cell.col, &textRect) || !GetCellRect(cell.row, cell.col, &cellRect))
        return;
    // A tip already on show is not set up again at every move.
    if (m_titleTip->isVisible())
        return;
    const CGridCell *c = GetCell(cell.row, cell.col);
    if (!c)
        return;
    QFont font = c->font;
    m_titleTip->Show(textRect, c->text, m_margin, &cellRect, &font);
}

// Finishes what the press or the moves left in m_mouseMode, then resets the mode and cursor and
// posts a command if the press was on a cell.
void CGridCtrl::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    QPoint pt = e->position().toPoint();
    stopAutoscroll();
    const QPointer<CGridCtrl> guard(this);
    switch (m_mouseMode) {
    case MouseEditing:
        if (IsCellEditable(m_focus.row, m_focus.col)) {
            OnEditCell(m_focus.row, m_focus.col, 1);
        } else {
            // A focus cell that cannot be edited is selected instead, so the click still has an
            // effect.
            m_mouseMode = m_listMode ? MouseSelectRows : MouseSelectCells;
            OnSelecting(m_focus);
            m_mouseMode = MouseNothing;
        }
        break;
    // No drag took place, so the selection that the press put off is made now, at the cell under
    // the pointer.
    case MousePrepareDrag: {
        m_leftClickCell = GetCellFromPt(pt);
        if (!m_leftClickCell.IsValid())
            break;
        m_mouseMode = m_listMode ? MouseSelectRows : MouseSelectCells;
        OnSelecting(m_leftClickCell);
        break;
    }
    case MouseSizingColumn:
    case MouseSizingRow: endDividerDrag(m_mouseMode == MouseSizingColumn, pt); break;
    default: break;
    }
    // Editing and selecting send notifications that may have deleted the grid, so the mode is
    // reset only after this test.
    if (!guard)
        return;
    m_mouseMode = MouseNothing;
    setMouseModeCursor();
    if (m_leftClickCell.IsValid())
        PostCommand(this, 0);
}

// Qt sends this event in place of the second press. On a divider it fits the column or row to its
// content, and elsewhere it edits the focus cell if the first click was on a non-fixed cell.
void CGridCtrl::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(e);
        return;
    }
    const QPoint pt = e->position().toPoint();
    const GRID_CELLID cell = GetCellFromPt(pt);
    const QPointer<CGridCtrl> guard(this);
    SendGridNotify(cell.row, cell.col, GRIDN_DBLCLK);
    if (!guard)
        return;
    // The hover rules of the move that follows a release decide whether the point is on a divider.
    if (m_mouseMode == MouseNothing)
        m_mouseMode = dividerModeAt(pt);
    if (m_mouseMode == MouseOverColumnDivider) {
        QPoint origin;
        if (GetCellOrigin(cell.row, cell.col, &origin)) {
            int col = cell.col;
            // As in beginDividerDrag, a point just past a column's start belongs to the divider of
            // the column before it.
            if (pt.x() - origin.x() <= m_resizeMargin && col > m_fixedCols - 1 && col > 0)
                --col;
            AutoSizeColumn(col, 0);
            ApplyColumnFit();
            invalidateAll();
        }
    } else if (m_mouseMode == MouseOverRowDivider) {
        QPoint origin;
        if (GetCellOrigin(cell.row, cell.col, &origin)) {
            int row = cell.row;
            if (pt.y() - origin.y() <= m_resizeMargin && row > 0)
                --row;
            AutoSizeRow(row, 0);
            invalidateAll();
        }
    } else if (m_mouseMode == MouseNothing && m_leftClickCell.IsValid() && m_leftClickCell.row >= m_fixedRows
               && m_leftClickCell.col >= m_fixedCols) {
        OnEditCell(m_focus.row, m_focus.col, 1);
    }
    // A double click is also a press for the release that follows it.
    m_leftClickCell = cell;
}

void CGridCtrl::wheelEvent(QWheelEvent *e)
{
    const int n = e->angleDelta().y();
    int count;
    int code;
    // A setting of -1 scrolls one page per 120 units of wheel movement. Otherwise the setting is
    // the number of lines: with 3, a movement of 120 gives three lines up and one of -240 six
    // lines down.
    if (m_wheelLines == -1) {
        count = std::abs(n / 120);
        code = n > 0 ? SB_PAGEUP : SB_PAGEDOWN;
    } else {
        const int m = n * m_wheelLines / 120;
        count = std::abs(m);
        code = m > 0 ? SB_LINEUP : SB_LINEDOWN;
    }
    // Each step is queued, so it runs from the event loop after this handler returns. With the
    // grid as context, Qt drops steps still waiting when the grid is destroyed.
    for (int i = 0; i < count; ++i)
        QMetaObject::invokeMethod(this, [this, code]() { OnVScroll(code); }, Qt::QueuedConnection);
    e->accept();
}

// In list mode a click on a heading sorts by its column. Otherwise it selects the column, or all
// cells from the corner, and leaves the mouse mode set so that further moves extend the selection.
void CGridCtrl::OnFixedRowClick(const GRID_CELLID &cell)
{
    if (!cell.IsValid())
        return;
    if (m_listMode) {
        if (!m_headingClicks || (GetColumnFlags(cell.col) & 1))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            // A new column sorts ascending, and a click on the present sort column reverses the
            // order.
            const BOOL ascending = (cell.col != m_sortColumn) || !m_sortAscending;
            SortByColumn(cell.col, ascending);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        invalidateAll();
        QApplication::restoreOverrideCursor();
    } else {
        m_mouseMode = cell.col < m_fixedCols ? MouseSelectAll : MouseSelectColumns;
        OnSelecting(cell);
    }
}

// Leaves the select mode set after the click, so that moving on with the button held selects
// further rows.
void CGridCtrl::OnFixedColumnClick(const GRID_CELLID &cell)
{
    if (!cell.IsValid())
        return;
    m_mouseMode = cell.row < m_fixedRows ? MouseSelectAll : MouseSelectRows;
    OnSelecting(cell);
}

CGridTitleTip *CGridCtrl::GetTitleTip() const
{
    return m_titleTips ? m_titleTip : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Drop target: the grid's own drop events.

namespace {

// Takes a drag over the grid with the action of effect (copy or move); a drag of no effect is ignored.
void AnswerDrag(QDropEvent *e, int effect)
{
    if (effect == DROPEFFECT_NONE) {
        e->ignore();
        return;
    }
    // The action is set by the grid's own Ctrl rule and then accepted as it is, so it may differ
    // from the one the source proposed.
    e->setDropAction(effect == DROPEFFECT_COPY ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
}

} // namespace

void CGridCtrl::dragEnterEvent(QDragEnterEvent *e)
{
    AnswerDrag(e, OnDragEnter(e->mimeData(), MouseFlags(e->buttons(), e->modifiers()), e->position().toPoint()));
}

void CGridCtrl::dragMoveEvent(QDragMoveEvent *e)
{
    AnswerDrag(e, OnDragOver(e->mimeData(), MouseFlags(e->buttons(), e->modifiers()), e->position().toPoint()));
}

void CGridCtrl::dragLeaveEvent(QDragLeaveEvent *e)
{
    OnDragLeave();
    e->accept();
}

// A drop that OnDrop refuses is ignored, so the source is not told that its data was taken.
void CGridCtrl::dropEvent(QDropEvent *e)
{
    const int effect = (e->modifiers() & Qt::ControlModifier) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    if (OnDrop(e->mimeData(), effect, e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}
