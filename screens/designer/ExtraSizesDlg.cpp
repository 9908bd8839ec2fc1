/*
 * Edits a list of extra page sizes in a grid, one size to a row, starting from a copy of the
 * caller's list. Row 0 holds the headings, so sizes occupy rows from 1 upward; columns 1 to 4 hold
 * width, height, units and placement, and column 0 remembers the unit the row's numbers are
 * expressed in. While the dialog is open the grid holds the working data. Finished cell edits
 * adjust neighbouring cells, and the rows are read back into the list on OK.
 */
#include "screens/designer/ExtraSizesDlg.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "design/DesignDialogs.h"
#include "platform/com/Variant.h"
#include "platform/ui/DialogLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// The two factors are reciprocals: 1 divided by 25.4 gives the second one. Converting there and
// back therefore restores a size up to rounding.
constexpr double kExtraSizesMmPerInch = 25.4;
constexpr double kExtraSizesInchPerMm = 0.03937007874015748;

// Width and height cells show one decimal in an inch row and two in a millimetre row.
int ExtraSizePlaces(int units)
{
    return units == jvqImage::UNITS_INCH ? 1 : 2;
}

// A cell may hold another variant type than the one FillRow stored, so it is converted when
// needed. OnEndEdit and accept both make these reads inside ReportExceptions.
double CellDouble(const Variant &value)
{
    return value.Type() == VT_R8 ? value.dblVal() : value.ChangedType(VT_R8).dblVal();
}

std::int16_t CellShort(const Variant &value)
{
    return value.Type() == VT_I2 ? value.iVal() : value.ChangedType(VT_I2).iVal();
}

} // namespace

// Controls are created first, then the grid's notify handler is installed, then the rows are
// filled. The handler calls Enable, which uses the Remove, Up and Down buttons, so these must
// exist before the grid can send anything.
CDesignExtraSizesDlg::CDesignExtraSizesDlg(const jvqImage::TJvqSize &templateSize, const EXTRA_SIZES &sizes,
                                           QWidget *parent)
    : QDialog(parent), m_templateSize(templateSize), m_sizes(sizes)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Extra sizes"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    QLabel *tableLabel = place.Label(QStringLiteral("&Table"), 7, 7, 40);
    m_table = new CGridCtrl(this);
    m_table->Create(place.Rect(7, 18, 180, 90), this, IDC_TABLE);
    ui::MarkTemplatePlaced(m_table);
    m_table->setObjectName(QString::number(IDC_TABLE));
    // The title doubles as the source of the column headings: SetUpTable splits it at the bars.
    m_table->setWindowTitle(QStringLiteral("Width|Height|Units|Place"));
    tableLabel->setBuddy(m_table);
    QPushButton *newButton = place.Button(QStringLiteral("&New"), IDC_NEW, 194, 18, 50, 14);
    m_remove = place.Button(QStringLiteral("&Remove"), IDC_REMOVE, 194, 36, 50, 14);
    m_up = place.Button(QString(), IDC_UP, 194, 58, 24, 14);
    m_down = place.Button(QString(), IDC_DOWN, 220, 58, 24, 14);
    m_up->setIcon(DesignDialogIcon(IDB_MOVE_UP));
    m_down->setIcon(DesignDialogIcon(IDB_MOVE_DOWN));
    m_aspectBox = place.Check(QStringLiteral("Maintain same &aspect ratio"), IDC_ASPECT, 7, 114, 150);
    place.OkCancel(140, 132, 194, 132);
    place.FixedSize(251, 153);

    connect(newButton, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_aspectBox, &QCheckBox::toggled, this, [this](bool on) { m_aspect = on; });
    m_table->SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
        if (code == GRIDN_ROWSELCHANGED || code == GRIDN_FOCUSCHANGED) {
            Enable();
        } else if (code == GRIDN_ENDEDIT && record) {
            const auto *note = static_cast<const GRIDNOTIFY *>(record);
            ReportExceptions([&] { OnEndEdit(note->row, note->col); });
        }
        return 0;
    });

    m_aspectBox->setChecked(false);
    SetUpTable();
    // Counting starts at 1 to skip the heading row, and the counter relies on InsertRow adding
    // each new row at the end.
    int row = 1;
    for (const PAGE_SIZE &size : m_sizes.sizes) {
        m_table->InsertRow(QString());
        FillRow(row++, size);
    }
    Enable();
}

// Gives the empty grid its fixed row and column, headings, choice lists and cell types. It has to
// run before rows are inserted, since it sets the row count to 1.
void CDesignExtraSizesDlg::SetUpTable()
{
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    m_table->SetEditable(TRUE);
    m_table->SetSingleSelection(TRUE);
    m_table->SetFixedRowCount(1);
    m_table->SetFixedColumnCount(1);
    m_table->SetColumnCount(5);
    m_table->SetRowCount(1);
    m_table->SetRowHeight(0, int(units.cy * 9.0 / 8));
    m_table->SetColumnWidth(0, int(units.cx * 6.5 / 4));
    const QStringList headings = m_table->windowTitle().split(QLatin1Char('|'));
    for (int c = 1; c <= 4 && c - 1 < headings.size(); ++c) {
        m_table->SetItemText(0, c, headings[c - 1]);
        m_table->SetItemFormat(0, c, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    CGridCtrl::GRID_COLUMN_CHOICES unitChoices;
    // The variant, not the label, is the cell's value. ReadRow stores it as the size's units and
    // OnEndEdit compares it with 3 and 4, so these numbers must stay in step.
    unitChoices.choices.push_back({Variant(std::int16_t(3)), QStringLiteral("inch")});
    unitChoices.choices.push_back({Variant(std::int16_t(4)), QStringLiteral("mm")});
    m_table->SetColumnChoices(3, unitChoices);
    CGridCtrl::GRID_COLUMN_CHOICES placeChoices;
    // The number becomes the size's mode, while the list order only affects display. OnNew uses 3,
    // so a new row starts as "stretch".
    placeChoices.choices.push_back({Variant(std::int16_t(3)), QStringLiteral("stretch")});
    placeChoices.choices.push_back({Variant(std::int16_t(1)), QStringLiteral("fit")});
    placeChoices.choices.push_back({Variant(std::int16_t(2)), QStringLiteral("fill")});
    placeChoices.choices.push_back({Variant(std::int16_t(0)), QStringLiteral("resize")});
    m_table->SetColumnChoices(4, placeChoices);
    GRIDITEM choice;
    choice.mask = GRID_MASK_TYPE;
    choice.type = GRID_TYPE_CHOICE;
    m_table->SetColumnDefaults(3, choice);
    m_table->SetColumnDefaults(4, choice);
    GRIDITEM number;
    number.mask = GRID_MASK_TYPE;
    number.type = GRID_TYPE_DECIMAL;
    m_table->SetColumnDefaults(1, number);
    m_table->SetColumnDefaults(2, number);
    // A placeholder width; showEvent replaces it once the table's real width is known.
    for (int c = 1; c <= 4; ++c)
        m_table->SetColumnWidth(c, 1);
}

// The widths are computed on the first show only, so columns the user has resized are not reset
// when the dialog is shown again.
void CDesignExtraSizesDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_tableSized)
        return;
    m_tableSized = true;
    // The four value columns share the table's width in proportion, once it has its size.
    const int width = m_table->viewport()->width() > 0 ? m_table->viewport()->width() : m_table->width();
    // With a width of 300 and a first column of 12, each value column gets (300 - 12) / 4 = 72.
    // The lower limit of 1 covers a table too narrow to share out.
    const int share = std::max(1, (width - m_table->GetColumnWidth(0)) / 4);
    for (int c = 1; c <= 4; ++c)
        m_table->SetColumnWidth(c, share);
    m_table->SetProportionalColumns();
}

void CDesignExtraSizesDlg::FillRow(int row, const PAGE_SIZE &size)
{
    const int places = ExtraSizePlaces(size.size.units);
    m_table->SetItemType(row, 1, GRID_TYPE_DECIMAL, places);
    m_table->SetItemType(row, 2, GRID_TYPE_DECIMAL, places);
    m_table->SetItemType(row, 3, GRID_TYPE_CHOICE);
    m_table->SetItemType(row, 4, GRID_TYPE_CHOICE);
    m_table->SetItemValue(row, 1, Variant(size.size.width));
    m_table->SetItemValue(row, 2, Variant(size.size.height));
    m_table->SetItemValue(row, 3, Variant(std::int16_t(size.size.units)));
    m_table->SetItemValue(row, 4, Variant(std::int16_t(size.mode)));
    // Column 0 starts equal to the unit column. When the user picks another unit this copy still
    // has the old one, which tells OnEndEdit what to convert from.
    m_table->SetItemValue(row, 0, Variant(std::int16_t(size.size.units)));
}

// Inverse of FillRow for the visible columns. The grid has no column for rotation, so it is set to
// 0.
PAGE_SIZE CDesignExtraSizesDlg::ReadRow(int row)
{
    PAGE_SIZE size;
    size.size.units = CellShort(m_table->GetItemValue(row, 3));
    size.size.width = CellDouble(m_table->GetItemValue(row, 1));
    size.size.height = CellDouble(m_table->GetItemValue(row, 2));
    size.size.rotation = 0;
    size.mode = CellShort(m_table->GetItemValue(row, 4));
    return size;
}

void CDesignExtraSizesDlg::OnNew()
{
    // An open cell edit is finished first, while the row numbers it refers to still hold; removing
    // and moving rows begin the same way.
    m_table->EndEditing();
    const int row = m_table->InsertRow(QString());
    PAGE_SIZE size;
    // A new row starts as the template's own width, height and units, ready to be changed.
    size.size = jvqImage::TJvqSize(m_templateSize.units, m_templateSize.width, m_templateSize.height, 0);
    size.mode = 3;
    FillRow(row, size);
    m_table->SetFocusCell(row, 1);
    m_table->SetCurrentRow(row, true);
    m_table->update();
    Enable();
}

void CDesignExtraSizesDlg::OnRemove()
{
    m_table->EndEditing();
    const int row = m_table->GetFocusCell().row;
    // Acts on the row with the focus cell. The test keeps the heading row from being deleted and
    // does nothing when no valid row has the focus.
    if (row > 0 && row < m_table->GetRowCount())
        m_table->DeleteRow(row);
    m_table->update();
    Enable();
}

void CDesignExtraSizesDlg::OnMove(int by)
{
    m_table->EndEditing();
    const int row = m_table->GetFocusCell().row;
    const int other = row + by;
    // With three sizes the row count is 4, so moving row 3 down gives other = 4 and stops here.
    // Moving row 1 up would reach the headings and stops as well.
    if (row < 1 || other < 1 || other >= m_table->GetRowCount())
        return;
    m_table->SwapRows(row, other);
    // Focus and selection follow the moved size, so repeated clicks carry the same one further.
    // The column is at least 1 to stay off the fixed column.
    m_table->SetFocusCell(other, std::max(1, m_table->GetFocusCell().col));
    m_table->SetCurrentRow(other, true);
    m_table->update();
    Enable();
}

// Runs after a cell edit has ended and brings the rest of the row in line: the other dimension
// under a kept aspect ratio, or both dimensions after a change of unit.
void CDesignExtraSizesDlg::OnEndEdit(int row, int col)
{
    if (row < 1 || row >= m_table->GetRowCount())
        return;
    if (col == 1) {
        if (m_aspect && m_templateSize.width != 0) {
            const double width = CellDouble(m_table->GetItemValue(row, 1));
            // For a 4 by 6 template, a width of 2 gives a height of 2 * 6 / 4 = 3. Only the
            // template's ratio matters, so the row may use another unit than the template. A
            // template width of 0 is excluded above because it is the divisor.
            m_table->SetItemValue(row, 2, Variant(width * m_templateSize.height / m_templateSize.width));
        }
    } else if (col == 2) {
        if (m_aspect && m_templateSize.height != 0) {
            const double height = CellDouble(m_table->GetItemValue(row, 2));
            m_table->SetItemValue(row, 1, Variant(height * m_templateSize.width / m_templateSize.height));
        }
    } else if (col == 3) {
        const int from = CellShort(m_table->GetItemValue(row, 0));
        const int to = CellShort(m_table->GetItemValue(row, 3));
        double factor = 0;
        if (from == 3 && to == 4)
            factor = kExtraSizesMmPerInch;
        else if (from == 4 && to == 3)
            factor = kExtraSizesInchPerMm;
        // The factor stays 0 when the same unit is picked again, and the numbers are then left
        // alone. From inch to mm, 4 becomes 4 * 25.4 = 101.6, shown with two decimals.
        if (factor != 0) {
            const int places = ExtraSizePlaces(to);
            for (int c = 1; c <= 2; ++c) {
                const double value = CellDouble(m_table->GetItemValue(row, c)) * factor;
                m_table->SetItemType(row, c, GRID_TYPE_DECIMAL, places);
                m_table->SetItemValue(row, c, Variant(float(value)));
            }
        }
        // Recorded after the conversion, so the next change of unit starts from the one now in use
        // and no factor is applied twice.
        m_table->SetItemValue(row, 0, Variant(std::int16_t(to)));
    }
    m_table->RedrawRow(row);
}

void CDesignExtraSizesDlg::Enable()
{
    const int rows = m_table->GetRowCount();
    int row = m_table->GetFocusCell().row;
    // The focus cell can point past the end after a row was deleted; such a row counts as none,
    // which disables all three buttons.
    if (row >= rows)
        row = -1;
    m_remove->setEnabled(row > 0);
    m_up->setEnabled(row > 1);
    // With a row count of 4, row 3 is the last size and 3 + 1 < 4 fails, so Down is off; row 1 has
    // Down on and Up off.
    m_down->setEnabled(row > 0 && row + 1 < rows);
}

void CDesignExtraSizesDlg::accept()
{
    // Finishes an open edit so that the value being typed is part of what is read.
    m_table->EndEditing();
    // Starting from a copy and clearing only the list keeps whatever else EXTRA_SIZES carries. The
    // rows are then added from top to bottom, so their order in the grid becomes the order of the
    // sizes.
    EXTRA_SIZES read = m_sizes;
    read.sizes.clear();
    const bool ok = ReportExceptions([&] {
        for (int row = 1; row < m_table->GetRowCount(); ++row)
            read.sizes.push_back(ReadRow(row));
    });
    // If a row could not be read the dialog stays open and m_sizes keeps its earlier content,
    // since the new list is assigned only after every row succeeded.
    if (!ok)
        return;
    m_sizes = read;
    QDialog::accept();
}
