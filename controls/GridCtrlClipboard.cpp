// Cell texts to and from the clipboard, and text dropped on the grid.

#include "controls/GridCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <algorithm>

// Moves cell texts between the grid and the clipboard or a drag, as lines of tab-separated fields.
// Copying and cutting write out the rectangle around the selected cells. Paste and drop both end
// in PasteTextToGrid, which splits the text and stores each field through SetItemText between a
// begin and an end notification. A drag keeps its cell in m_dropTarget, marked by a state bit,
// from enter through over to leave or drop, and the drop writes at that remembered cell.
QMimeData *CGridCtrl::CopyTextFromGrid()
{
    // An empty selection comes back as minimums of m_rows and m_cols with maximums of -1, so the
    // tests of maximum against minimum turn it into nullptr.
    const GRID_RANGE r = GetSelectedCellRange();
    if (r.minRow < 0 || r.minCol < 0 || r.maxRow < r.minRow || r.maxCol < r.minCol || r.maxRow >= m_rows
        || r.maxCol >= m_cols)
        return nullptr;
    QString text;
    for (int row = r.minRow; row <= r.maxRow; ++row) {
        if (row > r.minRow)
            text += QLatin1Char('\n');
        for (int col = r.minCol; col <= r.maxCol; ++col) {
            if (col > r.minCol)
                text += QLatin1Char('\t');
            const CGridCell *cell = GetCell(row, col);
            // An unselected cell inside the rectangle adds no text, but its tab is already
            // written, so later columns keep their place. With the first and third cell of a row
            // selected the line is "a", two tabs, "c", and pasting it leaves the middle cell
            // alone.
            if (!cell || !(cell->state & GRID_STATE_SELECTED))
                continue;
            // A selected empty cell is written as one blank so that it keeps its place.
            text += cell->text.isEmpty() ? QStringLiteral(" ") : cell->text;
        }
    }
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

// Empties the editable selected cells and leaves the clipboard to OnEditCut. A read-only cell in
// the selection keeps its text.
void CGridCtrl::CutSelectedText()
{
    if (!m_editable)
        return;
    // The loop runs over a copy because notification handlers and the setter can change the
    // selection while it is being walked.
    const std::vector<GRID_CELLID> cells(m_selectedCells.begin(), m_selectedCells.end());
    const QString empty;
    for (const GRID_CELLID &c : cells) {
        if (!IsCellEditable(c.row, c.col))
            continue;
        SendGridNotify(c.row, c.col, GRIDN_BEGINEDIT);
        // Through the virtual setter, so typed cells take the empty value and subclasses see the change.
        if (SetItemText(c.row, c.col, &empty))
            SetModified(TRUE, c.row, c.col);
        SendGridNotify(c.row, c.col, GRIDN_ENDEDIT);
    }
    invalidateAll();
}

// Takes LF and CRLF line ends alike and copies only the fields it keeps. The text "a<tab>b", an
// empty line and "c" give the rows {a, b}, {one blank} and {c}. An empty text gives no rows.
std::vector<std::vector<QString>> CGridCtrl::SplitPasteText(const QString &text, std::size_t maxRows,
                                                           std::size_t maxFields)
{
    // Walks the text once and stops at the last line and field wanted: a huge clipboard text
    // pasted into a small grid costs what the grid can take, not what the text holds.
    std::vector<std::vector<QString>> rows;
    const QStringView all(text);
    qsizetype start = 0;
    // After a final newline start equals the size, and one more pass finds an empty last line and
    // stops. So "a" with a newline gives one row, not two.
    while (rows.size() < maxRows && start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty()) {
            if (last)
                break;
            // An empty line in the middle is a copied empty cell: it empties the first cell.
            rows.push_back({QStringLiteral(" ")});
            continue;
        }
        std::vector<QString> fields;
        qsizetype from = 0;
        // A tab at the end of a line yields a last empty field. Stopping at maxFields loses no
        // later line, since start already points past this line's newline.
        while (fields.size() < maxFields) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'), from);
            fields.push_back((tab < 0 ? line.mid(from) : line.mid(from, tab - from)).toString());
            if (tab < 0)
                break;
            from = tab + 1;
        }
        rows.push_back(std::move(fields));
        if (last)
            break;
    }
    return rows;
}

// Writes the fields with the first one at cell. TRUE means the text was taken for pasting, not
// that a cell changed: a field its cell refuses only beeps. FALSE also reports that a notification
// handler deleted the grid.
BOOL CGridCtrl::PasteTextToGrid(const GRID_CELLID &cell, const QMimeData *data)
{
    if (!cell.IsValid() || !IsCellEditable(cell.row, cell.col) || !data || !data->hasText())
        return FALSE;
    QString text = data->text();
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    // Cells outside the grid are skipped, so nothing past its last row and column is split.
    const std::vector<std::vector<QString>> rows =
        SplitPasteText(text, std::size_t(std::max(0, GetRowCount(TRUE) - cell.row)),
                       std::size_t(std::max(0, GetColumnCount() - cell.col)));
    // A handler may delete the grid, which makes this pointer null. It is tested after each
    // notification, before members are used again.
    const QPointer<CGridCtrl> guard(this);
    for (size_t j = 0; j < rows.size(); ++j) {
        for (size_t k = 0; k < rows[j].size(); ++k) {
            const QString &field = rows[j][k];
            // An empty field keeps its column and leaves its cell as it is.
            if (field.isEmpty())
                continue;
            const int row = cell.row + int(j);
            const int col = cell.col + int(k);
            if (!GetCell(row, col) || !IsCellEditable(row, col))
                continue;
            // Trimming turns the single blank that copying writes for an empty cell back into an
            // empty text, so such a field clears its cell while a truly empty field was skipped
            // above.
            const QString value = field.trimmed();
            SendGridNotify(row, col, GRIDN_BEGINEDIT);
            if (!guard)
                return FALSE;
            if (SetItemText(row, col, &value))
                SetModified(TRUE, row, col);
            else
                ControlBeep(MB_OK_BEEP);
            SendGridNotify(row, col, GRIDN_ENDEDIT);
            if (!guard)
                return FALSE;
            // Runs for accepted and refused fields alike, so each cell the paste tried loses its
            // selected bit.
            SetItemState(row, col, GetItemState(row, col) & ~GRID_STATE_SELECTED);
        }
    }
    invalidateAll();
    return TRUE;
}

void CGridCtrl::OnEditCopy()
{
    // The clipboard takes ownership of the data. With nothing selected it keeps what it had.
    if (QMimeData *data = CopyTextFromGrid())
        QApplication::clipboard()->setMimeData(data);
}

void CGridCtrl::OnEditCut()
{
    if (!m_editable)
        return;
    // The texts must be taken before CutSelectedText empties the cells. With nothing to copy,
    // nothing is cut.
    if (QMimeData *data = CopyTextFromGrid()) {
        QApplication::clipboard()->setMimeData(data);
        CutSelectedText();
    }
}

void CGridCtrl::OnEditPaste()
{
    if (!m_editable)
        return;
    // The focus may name no cell, for instance when a whole row is focused with column -1. The
    // paste then starts at the top left non-fixed cell, which is tested as well because the grid
    // may have none.
    GRID_CELLID target = m_focus;
    if (!GetCell(target.row, target.col))
        target = GetTopleftNonFixedCell();
    if (!GetCell(target.row, target.col))
        return;
    PasteTextToGrid(target, QApplication::clipboard()->mimeData());
}

void CGridCtrl::OnEditSelectAll()
{
    SelectAllCells();
}

void CGridCtrl::OnBeginDrag()
{
    if (!m_dragAndDrop)
        return;
    const GRID_RANGE r = GetSelectedCellRange();
    SendGridNotify(r.minRow, r.minCol, GRIDN_BEGINDRAG);
}

namespace {
// Changes only the drop target bit and keeps the cell's other states. A position without a cell is
// ignored, so callers may pass an unset m_dropTarget.
void markDropTarget(CGridCtrl *grid, const GRID_CELLID &c, bool on)
{
    if (!grid->GetCell(c.row, c.col))
        return;
    const int s = grid->GetItemState(c.row, c.col);
    grid->SetItemState(c.row, c.col, on ? (s | GRID_STATE_DROPTARGET) : (s & ~GRID_STATE_DROPTARGET));
    grid->RedrawCellNow(c.row, c.col);
}
} // namespace

int CGridCtrl::OnDragEnter(const QMimeData *data, unsigned keyState, const QPoint &pt)
{
    if (!m_dragAndDrop || !data || !data->hasText())
        return DROPEFFECT_NONE;
    m_dropTarget = GetCellFromPt(pt, FALSE);
    if (!m_dropTarget.IsValid() || !IsCellEditable(m_dropTarget.row, m_dropTarget.col))
        return DROPEFFECT_NONE;
    markDropTarget(this, m_dropTarget, true);
    // Ctrl asks for a copy, otherwise a move is offered. The paste itself is the same for both.
    return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

int CGridCtrl::OnDragOver(const QMimeData *data, unsigned keyState, const QPoint &pt)
{
    if (!m_dragAndDrop || !m_editable || !data || !data->hasText())
        return DROPEFFECT_NONE;
    const GRID_CELLID c = GetCellFromPt(pt, FALSE);
    if (!c.IsValid()) {
        markDropTarget(this, m_dropTarget, false);
        m_dropTarget = GRID_CELLID();
        return DROPEFFECT_NONE;
    }
    if (!IsCellEditable(c.row, c.col))
        return DROPEFFECT_NONE;
    // The old mark is removed before m_dropTarget is overwritten, since that member is the only
    // record of which cell carries it.
    if (c != m_dropTarget) {
        markDropTarget(this, m_dropTarget, false);
        m_dropTarget = c;
        markDropTarget(this, m_dropTarget, true);
    }
    return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

void CGridCtrl::OnDragLeave()
{
    markDropTarget(this, m_dropTarget, false);
}

// The drop point and effect play no part: the text goes to the cell the last enter or over event
// stored.
BOOL CGridCtrl::OnDrop(const QMimeData *data, int effect, const QPoint &pt)
{
    (void)effect;
    (void)pt;
    if (!m_dragAndDrop || !IsCellEditable(m_dropTarget.row, m_dropTarget.col))
        return FALSE;
    // Ends a drag mode that mouseMoveEvent may have set when the drag began in this grid.
    m_mouseMode = MouseNothing;
    markDropTarget(this, m_dropTarget, false);
    return PasteTextToGrid(m_dropTarget, data);
}
