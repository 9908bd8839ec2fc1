/*
 * Opens an editor over or below a grid cell, collects keys and reports the outcome to the grid
 * once. A line edit takes typed text and a drop-down list offers choices; in both, a closing key
 * goes through EndWithKey, which stores the key and Shift state for Commit to send with the
 * result. Loss of focus leads to the same Commit, with key 0 if no key ended the edit. Commit sets
 * m_committed before it hides the editor or moves the focus, since both can call it again.
 */
#include "controls/GridInPlaceEdit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {
// A line edit has a single line, so a carriage return is shown as this sign and ResultText turns
// it back.
constexpr QChar kEditPilcrow(0x00B6);

Qt::Alignment alignmentOf(unsigned format)
{
    if (format & DT_RIGHT)
        return Qt::AlignRight | Qt::AlignVCenter;
    if (format & DT_CENTER)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------

CGridInPlaceEdit::CGridInPlaceEdit(CGridCtrl *grid, const QRect &rect, unsigned format, int row, int col,
                                   const QString &text, InputMode inputMode, bool multiLine, int startChar)
    : QLineEdit(grid->viewport()), m_grid(grid), m_row(row), m_col(col), m_cellRect(rect), m_inputMode(inputMode),
      m_multiLine(multiLine)
{
    SetDlgCtrlID(this, GRID_EDITOR_ID);
    setObjectName(QStringLiteral("gridInPlaceEdit"));
    setFrame(true);
    setAlignment(alignmentOf(format));
    setGeometry(rect);
    setFont(grid->GetGridFont());
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QString shown = text;
    shown.replace(QLatin1Char('\r'), kEditPilcrow);
    m_initialText = shown;
    setText(shown);
    // Must precede ApplyStartChar, because a start character that types or deletes clears this
    // flag again.
    m_leaveOnArrows = startChar != 1;
    show();
    setFocus(Qt::OtherFocusReason);
    // Still inside the base constructor, so virtual calls made from here, such as AcceptsChar,
    // reach this class's versions and not a subclass's.
    ApplyStartChar(startChar);
}

// Decides what the opening key does to the old text. Start character 65 selects everything and
// then types "A", which replaces the whole text; in an Integer cell the "A" is refused and the old
// text stays selected. 8 puts the caret at the end and deletes the last character, 13 only places
// the caret there, and 0 selects without typing.
void CGridInPlaceEdit::ApplyStartChar(int startChar)
{
    if (startChar == 1 || startChar == 9 || startChar == 10 || (startChar >= 32 && startChar <= 40)) {
        selectAll();
    } else if (startChar == 8) {
        end(false);
        TypeChar(8);
    } else if (startChar == 13) {
        end(false);
    } else {
        selectAll();
        if (startChar != 0)
            TypeChar(startChar);
    }
}

bool CGridInPlaceEdit::AcceptsChar(QChar ch) const
{
    if (m_inputMode == Integer)
        return ch.isDigit() || ch == QLatin1Char('-') || ch == QLatin1Char('+');
    if (m_inputMode == Decimal)
        return ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char(',') || ch == QLatin1Char('-')
            || ch == QLatin1Char('.');
    return true;
}

void CGridInPlaceEdit::TypeChar(int ch)
{
    switch (ch) {
    case 9:
        EndWithKey(9, QApplication::keyboardModifiers() & Qt::ShiftModifier);
        return;
    case 10:
    case 13:
        EndWithKey(ch, false);
        return;
    case 27:
        // Has to come before EndWithKey: Commit reads the text from the edit, so Esc reports the
        // initial text, not the typed one.
        RestoreInitial();
        EndWithKey(27, false);
        return;
    case 8:
        backspace();
        m_leaveOnArrows = false;
        return;
    default: break;
    }
    if (ch < 32)
        return;
    const QChar c(ch);
    if (!AcceptsChar(c)) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    insert(QString(c));
    // Once a character has been typed, Left and Right move the caret and no longer leave the cell.
    m_leaveOnArrows = false;
    grow();
}

// Widens the edit as the text grows, up to the right border of the viewport, and never narrows it.
// At x 100 in a viewport 300 wide, a text needing 250 pixels gets min(250, 200) = 200; an edit
// already that wide stays as it is.
void CGridInPlaceEdit::grow()
{
    const QFontMetrics fm(font());
    const int needed = fm.horizontalAdvance(text() + QStringLiteral("  ")) + 2 * 4;
    if (needed <= width() || !m_grid)
        return;
    const int maxRight = m_grid->viewport()->width();
    const int w = std::min(needed, maxRight - x());
    if (w > width())
        resize(w, height());
}

void CGridInPlaceEdit::RestoreInitial()
{
    setText(m_initialText);
}

QString CGridInPlaceEdit::ResultText() const
{
    QString t = text();
    t.replace(kEditPilcrow, QLatin1Char('\r'));
    return t;
}

void CGridInPlaceEdit::keyPressEvent(QKeyEvent *e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a multi-line cell, keypad Enter or Shift+Return inserts a break, while plain Return
        // ends the edit with 13. Ctrl rules out the break: either key then ends with 10.
        if (SupportsLineBreaks() && (shift || e->key() == Qt::Key_Enter) && !ctrl) {
            insert(QString(kEditPilcrow));
            m_leaveOnArrows = false;
            grow();
            return;
        }
        TypeChar(ctrl ? 10 : 13);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        m_leaveOnArrows = false;
        QLineEdit::keyPressEvent(e);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (m_leaveOnArrows) {
            EndWithKey(VirtualKeyFromEvent(e), shift);
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    // Unlike Left and Right, these keys end the edit whatever m_leaveOnArrows says.
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down: EndWithKey(VirtualKeyFromEvent(e), shift); return;
    case Qt::Key_Tab: EndWithKey(9, false); return;
    case Qt::Key_Backtab: EndWithKey(9, true); return;
    case Qt::Key_Escape: TypeChar(27); return;
    case Qt::Key_Backspace: TypeChar(8); return;
    default: break;
    }
    const QString t = e->text();
    if (IsCommandChord(e)) {
        // Alt or Meta with a letter is the window's (a dialog's mnemonic), never typed into the
        // cell; Ctrl keys are the edit's own (select all, copy, paste...).
        if (!ctrl && !t.isEmpty()) {
            e->ignore();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    // The Delete key can carry the text 127, which must reach QLineEdit to delete and not be typed
    // as a character.
    if (!t.isEmpty() && t.at(0).unicode() >= 32 && t.at(0).unicode() != 127) {
        for (QChar c : t)
            TypeChar(c.unicode());
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CGridInPlaceEdit::EndWithKey(int key, bool shift)
{
    m_key = key;
    m_shift = shift;
    Commit();
}

void CGridInPlaceEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // A context menu of the editor takes the focus for a moment; the edit goes on.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    Commit();
}

void CGridInPlaceEdit::Commit()
{
    if (m_committed)
        return;
    m_committed = true;
    GRIDEDITNOTIFY n;
    n.hdr.hwndFrom = this;
    n.hdr.idFrom = GRID_EDITOR_ID;
    n.hdr.code = GRIDN_ENDEDIT;
    n.item.row = m_row;
    n.item.col = m_col;
    n.item.mask = GRID_MASK_TEXT | GRID_MASK_TYPE;
    n.item.text = ResultText();
    n.item.textIsNull = 0;
    n.item.data = std::uintptr_t(m_key);
    n.shift = m_shift;
    // Read before hide(), which takes the focus away from the edit.
    const bool hadFocus = hasFocus();
    hide();
    if (m_grid) {
        // Focus that has already gone elsewhere without a closing key is left there; otherwise the
        // grid takes it back.
        if (hadFocus || m_key != 0)
            m_grid->setFocus(Qt::OtherFocusReason);
        m_grid->OnEditorEnded(&n);
    }
    // Commit can run within one of the edit's own event handlers, so deletion waits until control
    // returns to the event loop.
    deleteLater();
}

// ---------------------------------------------------------------------------------------------------------

CGridInPlaceCurrency::CGridInPlaceCurrency(CGridCtrl *grid, const QRect &rect, unsigned format, int row, int col,
                                           const Variant &value, int startChar)
    : CGridInPlaceEdit(grid, rect, format, row, col,
                       value.IsEmpty() ? QString() : FormatCellValue(value, GRID_TYPE_CURRENCY, 0), FreeText, false,
                       startChar)
{
}

// An empty value opens as blank text. FreeText matters because the base constructor applies the
// start character before this class's AcceptsChar is in force.
CGridInPlaceDate::CGridInPlaceDate(CGridCtrl *grid, const QRect &rect, unsigned format, int row, int col,
                                   const Variant &value, int startChar)
    : CGridInPlaceEdit(grid, rect, format, row, col,
                       value.IsEmpty() ? QString() : FormatCellValue(value, GRID_TYPE_DATE, 0), FreeText, false,
                       startChar)
{
}

// ---------------------------------------------------------------------------------------------------------

CGridInPlaceList::CGridInPlaceList(CGridCtrl *grid, const QRect &cellRect, int row, int col, GridChoiceList kind,
                                   const Variant &current, const QString &currentText)
    : CPickList(grid), m_grid(grid), m_row(row), m_col(col), m_kind(kind)
{
    setObjectName(QStringLiteral("gridInPlaceList"));
    // The list's own notifications concern the grid alone, which reads the list directly; they must not
    // reach the dialog around the grid.
    SetNotifyHandler([](QWidget *, int, void *) -> LRESULT { return 0; });
    const CGridCtrl::GRID_COLUMN_CHOICES &choices = grid->GetColumnChoices(col);
    SetListFont(grid->GetGridFont());
    SetRedraw(false);
    int index = 0;
    for (const CGridCtrl::CHOICE &c : choices.choices.GetForRead()) {
        AddItem(c.text);
        // Values are matched as variants, Texts by their wording. With duplicates the first match
        // wins, since m_initialSel is set only while negative.
        if (kind == GridChoiceList::Values) {
            SetItemValue(index, c.value);
            bool equal = false;
            // A pair that cannot be compared counts as unequal, so one such choice does not keep
            // the list from opening.
            try {
                equal = VariantEqual(c.value, current);
            } catch (const ComError &) {
                equal = false;
            }
            if (m_initialSel < 0 && equal)
                m_initialSel = index;
        } else {
            // The text doubles as the row's value, so Commit can use GetItemValue for both kinds.
            SetItemValue(index, Variant(c.text));
            if (m_initialSel < 0 && c.text == currentText)
                m_initialSel = index;
        }
        ++index;
    }
    const QFontMetrics fm(grid->GetGridFont());
    int widest = 0;
    for (const CGridCtrl::CHOICE &c : choices.choices.GetForRead())
        widest = std::max(widest, fm.horizontalAdvance(c.text));
    const int needed = widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * fm.horizontalAdvance(QLatin1Char(' '));
    // Top plus height is the first pixel row below the cell; QRect::bottom() would be one less.
    // For a cell at top 40 and 20 high, the list starts at 60, not 59.
    const QPoint topLeft = grid->viewport()->mapToGlobal(QPoint(cellRect.left(), cellRect.top() + cellRect.height()));
    const int right = std::max(cellRect.width(), needed);
    const QRect popup(topLeft, QSize(right, 4 * cellRect.height()));
    CreateEx(0, PLS_HOVERSELECT, popup, grid, GRID_EDITOR_ID, true);
    if (m_initialSel >= 0) {
        // Selected without a notification: the list opened on it.
        SetCurSel(m_initialSel);
        EnsureItemVisible(m_initialSel);
    }
    SetRedraw(true);
    show();
    setFocus(Qt::OtherFocusReason);
}

void CGridInPlaceList::keyPressEvent(QKeyEvent *e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: EndWithKey(VirtualKeyFromEvent(e), shift); return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Without Ctrl these keys move through the list; with it they end the edit and reach the
        // grid.
        if (ctrl) {
            EndWithKey(VirtualKeyFromEvent(e), shift);
            return;
        }
        CPickList::keyPressEvent(e);
        return;
    case Qt::Key_Tab: EndWithKey(9, false); return;
    case Qt::Key_Backtab: EndWithKey(9, true); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: EndWithKey(ctrl ? 10 : 13, false); return;
    case Qt::Key_Escape:
        // Esc leaves the cell as it was, whatever the list shows now.
        m_cancelled = true;
        EndWithKey(27, false);
        return;
    default: CPickList::keyPressEvent(e); return;
    }
}

void CGridInPlaceList::ItemClicked(int index)
{
    (void)index;
    // Ends like Enter. Commit takes the row from GetCurSel, so index is not needed.
    EndWithKey(13, false);
}

void CGridInPlaceList::EndWithKey(int key, bool shift)
{
    m_key = key;
    m_shift = shift;
    Commit();
}

void CGridInPlaceList::focusOutEvent(QFocusEvent *e)
{
    CPickList::focusOutEvent(e);
    if (e->reason() == Qt::PopupFocusReason)
        return;
    Commit();
}

void CGridInPlaceList::hideEvent(QHideEvent *e)
{
    CPickList::hideEvent(e);
    // A popup closed by a click elsewhere ends the edit like a loss of focus.
    Commit();
}

void CGridInPlaceList::Commit()
{
    if (m_committed)
        return;
    m_committed = true;
    GRIDEDITNOTIFY n;
    n.hdr.hwndFrom = this;
    n.hdr.idFrom = GRID_EDITOR_ID;
    n.hdr.code = GRIDN_ENDEDIT;
    n.item.row = m_row;
    n.item.col = m_col;
    n.item.data = std::uintptr_t(m_key);
    n.shift = m_shift;
    if (m_cancelled) {
        // Only the closing key is marked as present, so the grid is offered neither text nor
        // value.
        n.item.mask = GRID_MASK_DATA;
    } else {
        const Variant value = GetItemValue(GetCurSel());
        if (m_kind == GridChoiceList::Texts) {
            n.item.mask = GRID_MASK_TEXT | GRID_MASK_DATA;
            // A value that cannot be turned into text is reported as an empty text, not as a
            // cancelled edit.
            try {
                n.item.text = value.IsEmpty() ? QString() : GridVariantToText(value);
            } catch (const ComError &) {
                n.item.text.clear();
            }
            n.item.textIsNull = 0;
        } else {
            n.item.mask = GRID_MASK_VALUE | GRID_MASK_DATA;
            n.item.value = value;
        }
    }
    // When Commit comes from hideEvent the list is already hidden, so hide() is not repeated.
    if (isVisible())
        hide();
    if (m_grid) {
        // Unlike the line edit, the list hands the focus to the grid even if it was lost without a
        // key.
        m_grid->setFocus(Qt::OtherFocusReason);
        m_grid->OnEditorEnded(&n);
    }
    deleteLater();
}
