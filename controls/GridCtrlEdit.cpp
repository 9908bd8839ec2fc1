// In-place editing of grid cells: starting an edit, storing its result, modified marks.

#include "controls/GridCtrl.h"
#include "controls/GridInPlaceEdit.h"

#include <QApplication>

// Takes a cell from a key or click to a stored value. OnEditCell tests the cell and, by its type,
// either changes the value at once or opens an editor kept in m_editor. When that editor ends,
// OnEditorEnded stores its result through OnEndEditValue or OnEndEditText, sends GRIDN_ENDEDIT
// and, after a navigation key, moves on and opens the next cell. Modified marks live as a state
// bit in each cell and as m_modified for the whole grid.
BOOL CGridCtrl::IsCellEditable(int row, int col) const
{
    const CGridCell *cell = GetCell(row, col);
    return m_editable && cell && !(cell->state & GRID_STATE_READONLY);
}

// An editor can still exist after it has committed, so a set m_editor alone does not count as
// editing.
BOOL CGridCtrl::IsEditing() const
{
    if (!m_editor)
        return FALSE;
    auto *ed = dynamic_cast<IGridInPlaceEditor *>(m_editor.data());
    return ed && !ed->IsCommitted();
}

// The test keeps an editor that has already committed from being committed a second time.
void CGridCtrl::EndEditing()
{
    if (!IsEditing())
        return;
    if (auto *ed = dynamic_cast<IGridInPlaceEditor *>(m_editor.data()))
        ed->Commit();
}

// A row or column of 0 or less addresses the mark of the whole grid. Marking a cell also marks the
// grid, but clearing a cell leaves the grid marked, because other cells may still be modified.
// Returns the grid's mark.
BOOL CGridCtrl::SetModified(BOOL modified, int row, int col)
{
    if (row <= 0 || col <= 0) {
        m_modified = modified ? TRUE : FALSE;
    } else if (CGridCell *cell = GetCell(row, col)) {
        if (modified) {
            cell->state |= GRID_STATE_MODIFIED;
            m_modified = TRUE;
        } else {
            cell->state &= ~GRID_STATE_MODIFIED;
        }
    }
    // Keeps the rule that an unmodified grid holds no cell with the modified bit, so clearing the
    // grid's mark clears them all.
    if (!m_modified) {
        // Rows without their cells have no modified cell.
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_cols; ++c) {
                if (CGridCell *cell = existingCell(r, c))
                    cell->state &= ~GRID_STATE_MODIFIED;
            }
        }
    }
    return m_modified;
}

// Uses the same addressing as SetModified: 0 or less in either argument asks for the whole grid.
BOOL CGridCtrl::GetModified(int row, int col) const
{
    if (row <= 0 || col <= 0)
        return m_modified;
    return (GetItemState(row, col) & GRID_STATE_MODIFIED) ? TRUE : FALSE;
}

void CGridCtrl::OnEndEditText(int row, int col, const QString &text)
{
    // Ending an edit without a change must not mark the cell, so an equal text returns before the
    // setter.
    if (text == GetItemText(row, col))
        return;
    // The cell refuses a text that is no value of its type: nothing is marked, the operator hears it.
    if (SetItemText(row, col, &text))
        SetModified(TRUE, row, col);
    else
        ControlBeep(MB_OK_BEEP);
}

void CGridCtrl::OnEndEditValue(int row, int col, const Variant &value)
{
    bool equal = false;
    // Values that cannot be compared count as different, so the new one still reaches the setter.
    try {
        equal = VariantEqual(value, GetItemValue(row, col));
    } catch (const ComError &) {
        equal = false;
    }
    if (equal)
        return;
    if (SetItemValue(row, col, value))
        SetModified(TRUE, row, col);
}

// Besides typed characters, startChar carries how the edit began: 1 for a click, 32 for the space
// bar or F2, 0 from EditFocusCell, and the navigation key when OnEditorEnded moved here.
void CGridCtrl::OnEditCell(int row, int col, int startChar)
{
    // Scrolling comes before the visibility test, so a cell that was merely scrolled away can
    // still be edited.
    EnsureVisible(row, col);
    if (row < m_fixedRows || col < m_fixedCols || !GetCell(row, col) || !IsCellEditable(row, col)
        || !IsCellVisible(row, col))
        return;
    if (IsEditing())
        return;
    QRect rect;
    if (!GetCellRect(row, col, &rect))
        return;
    // Bit 2 takes one pixel off the width and bit 1 one off the height, which keeps the editor
    // from covering the grid lines.
    if (m_gridLines & 2)
        rect.setWidth(rect.width() - 1);
    if (m_gridLines & 1)
        rect.setHeight(rect.height() - 1);
    CGridCell *cell = GetCell(row, col);
    // Text, value and format are read before GRIDN_BEGINEDIT goes out, so the editor starts from
    // what the cell held before any handler ran.
    const QString text = GetItemText(row, col);
    const Variant value = GetItemValue(row, col);
    const unsigned format = cell->format;
    const bool clickOrSpace = startChar == 1 || startChar == 32;

    switch (cell->type) {
    // A button has no value to edit: the begin notification is its click signal, and no end
    // follows.
    case GRID_TYPE_BUTTON:
        if (clickOrSpace)
            SendGridNotify(row, col, GRIDN_BEGINEDIT);
        return;
    case GRID_TYPE_CHECKBOX: {
        if (value.IsEmpty() || !clickOrSpace)
            return;
        SendGridNotify(row, col, GRIDN_BEGINEDIT);
        // A value that does not convert to a bool counts as unchecked, so the toggle checks the
        // box.
        bool current = false;
        try {
            current = VariantToBool(value);
        } catch (const ComError &) {
            current = false;
        }
        SetItemValue(row, col, Variant(!current));
        SetModified(TRUE, row, col);
        SendGridNotify(row, col, GRIDN_ENDEDIT);
        RedrawCell(row, col);
        return;
    }
    case GRID_TYPE_PLUSMINUS: {
        if (value.IsEmpty())
            return;
        // Here an unconvertible value counts as true, the reverse of the check box, so a click on
        // it stores false.
        bool current = true;
        try {
            current = VariantToBool(value);
        } catch (const ComError &) {
            current = true;
        }
        // A click or space toggles, while '+' and '-' ask for a fixed state. Pressing '+' on a
        // cell that is already true therefore ends below without a notification or a modified
        // mark.
        bool wanted;
        if (clickOrSpace)
            wanted = !current;
        else if (startChar == '+')
            wanted = true;
        else if (startChar == '-')
            wanted = false;
        else
            return;
        if (wanted == current)
            return;
        SendGridNotify(row, col, GRIDN_BEGINEDIT);
        SetItemValue(row, col, Variant(wanted));
        SetModified(TRUE, row, col);
        SendGridNotify(row, col, GRIDN_ENDEDIT);
        RedrawCell(row, col);
        return;
    }
    case GRID_TYPE_CHOICE:
        if (!clickOrSpace)
            return;
        SendGridNotify(row, col, GRIDN_BEGINEDIT);
        openListEditor(row, col, rect, GridChoiceList::Values, value, text);
        return;
    case GRID_TYPE_DATE:
        SendGridNotify(row, col, GRIDN_BEGINEDIT);
        m_editor = new CGridInPlaceDate(this, rect, format, row, col, value, startChar);
        return;
    case GRID_TYPE_CURRENCY:
        SendGridNotify(row, col, GRIDN_BEGINEDIT);
        m_editor = new CGridInPlaceCurrency(this, rect, format, row, col, value, startChar);
        return;
    default: {
        SendGridNotify(row, col, GRIDN_BEGINEDIT);
        const CGridInPlaceEdit::InputMode mode = cell->type == GRID_TYPE_INTEGER ? CGridInPlaceEdit::Integer
                                                 : cell->type == GRID_TYPE_DECIMAL ? CGridInPlaceEdit::Decimal
                                                                                   : CGridInPlaceEdit::FreeText;
        const bool multi = cell->type == GRID_TYPE_STRING;
        // In a column with choices, Ctrl with a click or space offers them as texts, even where
        // the cell's own type is not a choice.
        if (clickOrSpace && !GetColumnChoices(col).choices.empty() && IsKeyDown(VK_CONTROL)) {
            openListEditor(row, col, rect, GridChoiceList::Texts, value, text);
            return;
        }
        auto *ed = new CGridInPlaceEdit(this, rect, format, row, col, text, mode, multi, startChar);
        // The editor may already have committed inside its constructor. It is then not kept as the
        // open one.
        if (!ed->IsCommitted())
            m_editor = ed;
        return;
    }
    }
}

void CGridCtrl::openListEditor(int row, int col, const QRect &rect, GridChoiceList kind, const Variant &current,
                               const QString &currentText)
{
    m_editor = new CGridInPlaceList(this, rect, row, col, kind, current, currentText);
}

// Called when an editor ends. The mask says whether the item brings a value, a text or both, and
// data holds the key that ended the edit.
LRESULT CGridCtrl::OnEditorEnded(GRIDEDITNOTIFY *n)
{
    if (!n)
        return 0;
    const int row = n->item.row;
    const int col = n->item.col;
    // Cleared before anything else, so the move below can open another editor. The comparison
    // keeps a late notice from an older editor from dropping its successor.
    if (m_editor && m_editor.data() == n->hdr.hwndFrom)
        m_editor = nullptr;
    bool changed = false;
    // This runs from an editor's key or focus event: a value the cell cannot take (a choice list whose
    // values cannot be compared) must not escape into the event loop. The cell keeps what it had.
    try {
        if (n->item.mask & GRID_MASK_VALUE) {
            // Whether the cell changed is judged from what it holds before and after, since the
            // setter may refuse the entered value.
            const Variant before = GetItemValue(row, col);
            OnEndEditValue(row, col, n->item.value);
            const Variant after = GetItemValue(row, col);
            try {
                changed = !VariantEqual(before, after);
            } catch (const ComError &) {
                changed = true;
            }
        }
        if (n->item.mask & GRID_MASK_TEXT) {
            const QString before = GetItemText(row, col);
            OnEndEditText(row, col, n->item.text);
            changed = changed || GetItemText(row, col) != before;
        }
    } catch (const ComError &) {
        ControlBeep(MB_OK_BEEP);
    }
    const QPointer<CGridCtrl> guard(this);
    RedrawCell(row, col);
    SendGridNotify(row, col, GRIDN_ENDEDIT);
    if (!guard)
        return 0;
    if (changed && m_newRowMode && row == m_rows - 1)
        SetRowCount(GetRowCount(TRUE));

    const int key = int(n->item.data);
    // The range covers page up, page down, end, home and the four arrows, codes 33 to 40. After
    // any other key the focus stays where it is.
    const bool moves = key == VK_TAB || key == 10 || (key >= VK_PRIOR && key <= VK_DOWN);
    if (!moves)
        return 0;
    const bool shift = n->shift;
    GRID_CELLID before = m_focus;
    OnKeyDown(key, 0, shift, false);
    int again = key;
    // Repeats the move while it lands on read-only cells and ends once the focus no longer moves.
    // The count, the number of cells plus two, bounds the search.
    for (int guardCount = 0; guardCount < m_rows * std::max(1, m_cols) + 2; ++guardCount) {
        if (!m_focus.IsValid() || m_focus == before || !IsItemReadOnly(m_focus.row, m_focus.col))
            break;
        if (again == VK_TAB || again == VK_LEFT || again == VK_RIGHT)
            ;
        else if (again == 10 || again == VK_END)
            again = VK_RIGHT;
        else if (again == VK_HOME)
            again = VK_LEFT;
        else
            break;
        before = m_focus;
        OnKeyDown(again, 0, shift, false);
    }
    // The edited cell itself is left out, or a key that could not move would reopen its editor.
    // The key is passed on as startChar, and as it is neither 1 nor 32, arriving at a check box or
    // a button changes nothing.
    if (m_focus.IsValid() && IsCellEditable(m_focus.row, m_focus.col) && m_focus != GRID_CELLID(row, col))
        OnEditCell(m_focus.row, m_focus.col, key);
    return 0;
}
