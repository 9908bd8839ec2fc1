/*
 * Edits the export's layout, delimiter, columns and image choice in a modal dialog. The
 * constructor fills the controls from the shared settings and only accept writes back, so Cancel
 * leaves them as they were. Each grid row holds its field as one number, which accept reads as a
 * detail field when positive, a pseudo-field when negative and a blank otherwise. Row 0 is the
 * heading, so a data row's number is also its column's place in the export. UpdateControls follows
 * the file type and delimiter kind, UpdateButtons the focused row, and Renumber must run after
 * rows are added, removed or moved.
 */
#include "exchange/DetailsExportSetupDlg.h"

#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/GridValue.h"
#include "document/Document.h"
#include "exchange/DetailsExport.h"
#include "exchange/DetailsExportSettings.h"
#include "platform/com/ComError.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

namespace {

// The captions the field list shows for the pseudo-fields, by their captions' string ids.
QString ExportPseudoFieldCaption(int captionId)
{
    // An id without a case here gives an empty caption, so a pseudo-field added to the table needs
    // its line here too, or its choice in the field list has no text.
    switch (captionId) {
    case EXPORT_PSEUDO_FIELD::IDS_NAME: return QStringLiteral("[name]");
    case EXPORT_PSEUDO_FIELD::IDS_FOLDER: return QStringLiteral("[folder]");
    case EXPORT_PSEUDO_FIELD::IDS_LABEL: return QStringLiteral("[label]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_NUMBER: return QStringLiteral("[image-number]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_TAG: return QStringLiteral("[image-tag]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_FILENAME: return QStringLiteral("[image-filename]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_PATH_FILENAME: return QStringLiteral("[image-path-filename]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_CORRECTIONS: return QStringLiteral("[image-corrections]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_CROPPING: return QStringLiteral("[image-cropping]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_POSE: return QStringLiteral("[image-pose]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_MASK_ON: return QStringLiteral("[image-mask-on]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_MASK: return QStringLiteral("[image-mask]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_BACKGROUND_ON: return QStringLiteral("[image-background-on]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_BACKGROUND: return QStringLiteral("[image-background]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_CHROMAKEY: return QStringLiteral("[image-chromakey]");
    case EXPORT_PSEUDO_FIELD::IDS_IMAGE_CHROMAKEY_PROTECT: return QStringLiteral("[image-chromakey-protect]");
    case EXPORT_PSEUDO_FIELD::IDS_ORDER_CODE: return QStringLiteral("[order-code]");
    case EXPORT_PSEUDO_FIELD::IDS_ORDER_DESCRIPTION: return QStringLiteral("[order-description]");
    case EXPORT_PSEUDO_FIELD::IDS_ORDER_COST: return QStringLiteral("[order-cost]");
    case EXPORT_PSEUDO_FIELD::IDS_ORDER_PAID: return QStringLiteral("[order-paid]");
    case EXPORT_PSEUDO_FIELD::IDS_ORDER_COMMENT: return QStringLiteral("[order-comment]");
    case EXPORT_PSEUDO_FIELD::IDS_RETOUCH_FLAG: return QStringLiteral("[retouch-flag]");
    default: return QString();
    }
}

// Taken from the array bound declared in the header, so the loops and the range check in accept
// follow the table when it grows.
constexpr int kExportPseudoFieldCount = int(sizeof EXPORT_PSEUDO_FIELDS / sizeof EXPORT_PSEUDO_FIELDS[0]);

// A cell's value as a 16-bit integer; a blank cell or one without a number reads 0.
std::int16_t ExportCellInt16(CGridCtrl *grid, int row, int col)
{
    const Variant value = grid->GetItemValue(row, col);
    // AddRow leaves the length cell without a value when the width is 0, and this test turns such
    // a cell back into 0.
    if (value.IsEmpty() || value.IsNull())
        return 0;
    try {
        return value.ChangedType(VT_I2).iVal();
    } catch (const ComError &) {
        return 0;
    }
}

void CheckExportButton(QButtonGroup *group, int value)
{
    // QButtonGroup returns null for an id it does not hold; the checked button then stays as it
    // is.
    if (QAbstractButton *button = group->button(value))
        button->setChecked(true);
}

} // namespace

// Builds the controls, fills them, and connects the signals only afterwards, so that setting the
// first choices and adding the stored rows does not run the update methods on a half-built dialog.
// The two calls at the end then bring the button states, the column widths and the row numbers up
// to date once.
CItemsDetailsExportSetupDlg::CItemsDetailsExportSetupDlg(CTheDocument &doc, QWidget *parent)
    : QDialog(parent), m_fields(doc.GetItemFields())
{
    setWindowTitle(QStringLiteral("Setup subject details text file export"));
    setObjectName(QString::number(IDD));
    ui::DialogLayout layout(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    const DetailsExportSettings &s = GetDetailsExportSettings();

    layout.Group(QStringLiteral("Type"), -1, 7, 4, 190, 42);
    m_fileType = new QButtonGroup(this);
    layout.Radio(m_fileType, QStringLiteral("&Fixed"), IDC_FIXED, 0, 14, 16, 50);
    layout.Radio(m_fileType, QStringLiteral("&Delimited"), IDC_DELIMITED, 1, 14, 29, 50);
    m_delimiterKind = new QButtonGroup(this);
    layout.Radio(m_delimiterKind, QStringLiteral("by T&AB"), IDC_BY_TAB, 0, 70, 16, 50);
    layout.Radio(m_delimiterKind, QStringLiteral("b&y:"), IDC_BY_CHAR, 1, 70, 29, 26);
    m_delimiter = layout.Edit(IDC_DELIMITER, 98, 28, 20);
    layout.Label(QStringLiteral("Field &map"), 7, 51, 60);
    m_grid = new CGridCtrl(this);
    m_grid->Create(layout.Rect(7, 61, 172, 110), this, IDC_FIELD_MAP);
    ui::MarkTemplatePlaced(m_grid);
    layout(m_grid, IDC_FIELD_MAP, 7, 61, 172, 110);
    // The title carries the grid's headings, which SetUpGrid splits at each "|", so it has to be
    // set before that call.
    m_grid->setWindowTitle(QStringLiteral("Field#|Field|Length"));
    m_up = layout.Button(QString(), IDC_UP, 183, 139, 14, 14);
    m_down = layout.Button(QString(), IDC_DOWN, 183, 157, 14, 14);
    m_up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    m_down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    auto *add = layout.Button(QStringLiteral("&New"), IDC_NEW, 7, 175, 50, 14);
    m_remove = layout.Button(QStringLiteral("&Remove"), IDC_REMOVE, 61, 175, 50, 14);
    layout.Group(QStringLiteral("For subjects matched to more than one image"), -1, 7, 194, 190, 38);
    m_how = new QButtonGroup(this);
    layout.Radio(m_how, QStringLiteral("Export a line for the main &image only"), IDC_MAIN_ONLY, 0, 14, 206, 178);
    layout.Radio(m_how, QStringLiteral("Export a line for &each image (main will be last)"), IDC_EACH_IMAGE, 1, 14,
                 218, 178);
    layout.OkCancel(93, 238, 147, 238);
    layout.FixedSize(204, 259);

    CheckExportButton(m_fileType, s.FileType == 0 ? 0 : 1);
    // The ids run opposite to the flag: true selects id 0, the tab, and false id 1, the character.
    // The test in accept depends on the same order.
    CheckExportButton(m_delimiterKind, s.FieldDelimitedTab ? 0 : 1);
    // A null delimiter shows as an empty box, and accept turns an empty box back into a null
    // character.
    m_delimiter->setText(s.FieldDelimiter.isNull() ? QString() : QString(s.FieldDelimiter));
    CheckExportButton(m_how, s.How == 1 ? 1 : 0);

    SetUpGrid();
    // Drawing is held back while the rows go in; the former state is put back after the loop.
    const BOOL redraw = m_grid->SetRedraw(FALSE);
    for (int i = 0; i < s.FieldMap.GetCount(); ++i) {
        const EXPORT_COLUMN &column = s.FieldMap.At(i);
        // Turns a stored column back into a choice number. The detail fields are tried first, then
        // the tokens, both without regard to case, and each loop ends at the first match because
        // its condition asks for the choice to be still unset. A column that matches neither shows
        // as "[nothing]" but keeps its width.
        int field = NothingChoice();
        for (int f = 0; f < m_fields.GetCount() && field == NothingChoice(); ++f)
            if (!column.Name.isEmpty() && m_fields.GetAt(f).name.compare(column.Name, Qt::CaseInsensitive) == 0)
                field = FieldChoice(f);
        for (int p = 0; p < kExportPseudoFieldCount && field == NothingChoice(); ++p)
            if (!column.ID.isEmpty()
                && column.ID.compare(QLatin1String(EXPORT_PSEUDO_FIELDS[p].token), Qt::CaseInsensitive) == 0)
                field = PseudoFieldChoice(p);
        AddRow(field, column.Length);
    }
    m_grid->SetRedraw(redraw, TRUE);

    for (QButtonGroup *group : {m_fileType, m_delimiterKind})
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
            // Choosing a radio button reports twice, once for the button going off and once for
            // the one going on; only the second needs an update.
            if (on)
                UpdateControls();
        });
    connect(add, &QPushButton::clicked, this, [this] { NewRow(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveRow(); });
    connect(m_up, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { MoveRow(1); });
    // The kind of notification does not matter, since UpdateButtons works out the state afresh
    // from the grid's focus and row count.
    m_grid->SetNotifyHandler([this](QWidget *, int, void *) -> LRESULT {
        UpdateButtons();
        return 0;
    });
    UpdateControls();
    Renumber();
}

void CItemsDetailsExportSetupDlg::SetUpGrid()
{
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    m_grid->SetEditable(TRUE);
    m_grid->SetListMode(TRUE);
    m_grid->SetSingleSelection(TRUE);
    m_grid->SetColumnResize(FALSE);
    m_grid->SetHeadingClicks(FALSE);
    m_grid->SetColumnCount(3);
    m_grid->SetRowCount(1);
    // The one row made here is the heading and stays fixed, as does the first column with the row
    // numbers. Data rows come later through AddRow.
    m_grid->SetFixedRowCount(1);
    m_grid->SetFixedColumnCount(1);
    const QStringList headings = m_grid->windowTitle().split(QLatin1Char('|'));
    for (int col = 0; col < 3 && col < headings.size(); ++col) {
        GRIDITEM item;
        item.row = 0;
        item.col = col;
        item.mask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        item.text = headings[col];
        item.textIsNull = 0;
        item.format = (col == ColField ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE;
        m_grid->SetItem(&item);
    }
    // A horizontal dialog unit is a quarter of the base width, so this is 25 units wide: with a
    // base of 8 pixels, 8 * 25 / 4 gives 50 pixels.
    m_grid->SetColumnWidth(ColNumber, units.cx * 25 / 4);
    // The cell types are set as column defaults before any data row exists, which leaves AddRow
    // only the values to fill in.
    GRIDITEM choice;
    choice.mask = GRID_MASK_TYPE;
    choice.type = GRID_TYPE_CHOICE;
    m_grid->SetColumnDefaults(ColField, choice);
    GRIDITEM number;
    number.mask = GRID_MASK_TYPE | GRID_MASK_FORMAT;
    number.type = GRID_TYPE_INTEGER;
    number.format = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    m_grid->SetColumnDefaults(ColLength, number);

    CGridCtrl::GRID_COLUMN_CHOICES fields;
    auto &list = fields.choices.GetForWrite();
    // The choice values are 16-bit integers, the same type AddRow puts into the cells and
    // ExportCellInt16 reads back.
    list.push_back({Variant(std::int16_t(NothingChoice())), QStringLiteral("[nothing]")});
    for (int f = 0; f < m_fields.GetCount(); ++f)
        list.push_back({Variant(std::int16_t(FieldChoice(f))), m_fields.GetAt(f).name});
    for (int p = 0; p < kExportPseudoFieldCount; ++p)
        list.push_back({Variant(std::int16_t(PseudoFieldChoice(p))),
                        ExportPseudoFieldCaption(EXPORT_PSEUDO_FIELDS[p].captionId)});
    m_grid->SetColumnChoices(ColField, fields);
    for (int col = 0; col < 3; ++col)
        m_grid->SetColumnFlags(col, 1);
}

int CItemsDetailsExportSetupDlg::AddRow(int field, int length)
{
    const int row = m_grid->InsertRow(QString());
    m_grid->SetItemValue(row, ColField, Variant(std::int16_t(field)));
    // A width of 0 leaves the cell blank instead of showing a zero.
    if (length != 0)
        m_grid->SetItemValue(row, ColLength, Variant(std::int32_t(length)));
    return row;
}

// Writes the numbers anew from the top, since one change can shift many rows: with row 2 of 4
// removed, the former rows 3 and 4 become 2 and 3. It also refreshes the buttons, so callers that
// change rows need no separate call, but they must set the focus first.
void CItemsDetailsExportSetupDlg::Renumber()
{
    for (int row = 1; row < m_grid->GetRowCount(); ++row)
        m_grid->SetItemText(row, ColNumber, QString::number(row));
    m_grid->viewport()->update();
    UpdateButtons();
}

void CItemsDetailsExportSetupDlg::UpdateControls()
{
    const bool delimited = m_fileType->checkedId() == 1;
    for (QAbstractButton *button : m_delimiterKind->buttons())
        button->setEnabled(delimited);
    // The character box needs both choices, the delimited layout and "by:"; with the tab selected
    // it is disabled but keeps its text.
    m_delimiter->setEnabled(delimited && m_delimiterKind->checkedId() == 1);
    // Hiding the widths keeps them: they are stored and come back with the fixed layout.
    // A shown "Length" column is never narrower than its heading.
    const int width = delimited ? 0
                                : std::max(ui::MeasureDialogBaseUnits(font()).cx * 25 / 4,
                                           m_grid->GetCellExtent(0, ColLength, nullptr).width() + 2);
    m_grid->SetColumnWidth(ColLength, width);
    // Set after the length column's width, so that the field column takes up the room that is
    // left, including all of the length column's when that is hidden.
    m_grid->SetFillColumn(ColField);
    m_grid->viewport()->update();
}

void CItemsDetailsExportSetupDlg::UpdateButtons()
{
    // The state depends on the focused cell, not on the selection. With data rows 1 to 4, row 1
    // can only move down and row 4 only up; the heading, or no focused row, disables all three
    // buttons.
    const int row = m_grid->GetFocusCell().row;
    const int last = m_grid->GetRowCount() - 1;
    const bool data = row >= 1 && row <= last;
    m_remove->setEnabled(data);
    m_up->setEnabled(data && row >= 2);
    m_down->setEnabled(data && row < last);
}

void CItemsDetailsExportSetupDlg::NewRow()
{
    // An open cell editor is closed before the rows change, so that it is not left standing over a
    // row that shifts.
    if (m_grid->IsEditing())
        m_grid->EndEditing();
    const int row = AddRow(NothingChoice(), 0);
    m_grid->SetCurrentRow(row, true);
    // Selecting the row is not enough: RemoveRow, MoveRow and UpdateButtons all go by the focus
    // cell, so the new row must have it before Renumber runs.
    m_grid->SetFocusCell(row, ColField);
    m_grid->EnsureVisible(row, ColField);
    m_grid->setFocus();
    Renumber();
}

void CItemsDetailsExportSetupDlg::RemoveRow()
{
    if (m_grid->IsEditing())
        m_grid->EndEditing();
    const int row = m_grid->GetFocusCell().row;
    // The heading must never be deleted, and the focus may lie outside the data rows, so the row
    // is checked here as well as through the button's state.
    if (row < 1 || row >= m_grid->GetRowCount())
        return;
    m_grid->DeleteRow(row);
    Renumber();
}

// Swaps the focused row with its neighbour, delta being -1 for up and 1 for down.
void CItemsDetailsExportSetupDlg::MoveRow(int delta)
{
    if (m_grid->IsEditing())
        m_grid->EndEditing();
    const GRID_CELLID focus = m_grid->GetFocusCell();
    const int other = focus.row + delta;
    // Moving row 1 up would give 0, the heading, and moving the last row down would give the row
    // count; both are refused.
    if (focus.row < 1 || other < 1 || other >= m_grid->GetRowCount())
        return;
    m_grid->SwapRows(focus.row, other);
    m_grid->SetCurrentRow(other, true);
    // The focus goes along with the moved row, so repeated clicks carry the same column further.
    // Focus in the number column shifts to the field column.
    m_grid->SetFocusCell(other, focus.col < ColField ? ColField : focus.col);
    Renumber();
}

// Copies the controls into the shared settings in memory; storing them in the profile is a
// separate step that is not done here.
void CItemsDetailsExportSetupDlg::accept()
{
    if (m_grid->IsEditing())
        m_grid->EndEditing();
    DetailsExportSettings &s = GetDetailsExportSettings();
    const int fileType = m_fileType->checkedId();
    // With no button checked, checkedId is -1, which becomes the fixed layout. The image choice
    // below falls back to 0 in the same way.
    s.FileType = fileType == 0 || fileType == 1 ? fileType : 0;
    // The tab choice and the character are kept apart, so the character is taken over even while
    // the tab is selected and is there again when the user switches back.
    s.FieldDelimitedTab = m_delimiterKind->checkedId() == 0;
    const QString delimiter = m_delimiter->text();
    // The file is written in the code page: a character outside it would be written "?" while
    // the values kept their "?", and it would be stored as another character.
    s.FieldDelimiter = delimiter.isEmpty()
                           ? QChar(0)
                           : text::Windows1252ToUnicode(text::UnicodeToWindows1252(delimiter.front()).value_or('?'));
    const int how = m_how->checkedId();
    s.How = how == 0 || how == 1 ? how : 0;
    // The list is built anew from the rows, top to bottom, so the order on screen becomes the
    // order of the export columns.
    s.FieldMap.RemoveAll();
    for (int row = 1; row < m_grid->GetRowCount(); ++row) {
        const int field = ExportCellInt16(m_grid, row, ColField);
        const int width = ExportCellInt16(m_grid, row, ColLength);
        // Pseudo-fields count down from -1: -1 is table entry 0 and -3 is entry 2. Detail fields
        // count up from 1, so 1 is field 0. Zero and numbers beyond either list become a blank
        // that keeps its width.
        if (field < 0 && -field <= kExportPseudoFieldCount)
            s.FieldMap.AddPseudoField(QLatin1String(EXPORT_PSEUDO_FIELDS[-field - 1].token), width);
        else if (field > 0 && field <= m_fields.GetCount())
            s.FieldMap.AddDetailField(m_fields.GetAt(field - 1).name, width);
        else
            s.FieldMap.AddBlank(width);
    }
    QDialog::accept();
}

// The result of exec is not needed, because accept has already put the changes into the settings.
// The signature matches DetailsExportSetupDialog, which lets this function be the default behind
// the file dialog's set-up button.
void RunDetailsExportSetupDlg(CTheDocument &doc, QWidget *parent)
{
    CItemsDetailsExportSetupDlg dialog(doc, parent);
    dialog.exec();
}
