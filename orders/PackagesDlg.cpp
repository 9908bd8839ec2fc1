/*
 * Edits a price list in two grids and writes it back only when OK passes its checks. The
 * constructor builds the controls, copies the table into the grids and connects the buttons; after
 * that, adding, removing and moving touch only grid rows. On OK the codes and prices of both grids
 * are checked, then the table is emptied and refilled from the rows, so grid order becomes list
 * order. Row 0 holds the headings, and the loose grid has two fixed group rows ahead of the
 * portrait packs, which is why many limits use FirstPortraitRow.
 */
#include "orders/PackagesDlg.h"

#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/GridValue.h"
#include "orders/OrderStrings.h"
#include "orders/Packages.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStyle>

#include <algorithm>

namespace {

constexpr COLORREF kReadOnlyBackground = RGB(224, 224, 224);

void ReadOnlyCell(CGridCtrl *grid, int row, int col)
{
    grid->SetItemReadOnly(row, col, true);
    grid->SetItemBkColour(row, col, kReadOnlyBackground);
}

void PutPrice(CGridCtrl *grid, int row, const COleCurrency &price)
{
    // A missing price leaves the cell empty, which PriceOf turns back into a null price, so no
    // price does not become zero.
    if (price.GetStatus() == COleCurrency::valid)
        grid->SetItemValue(row, CPackagesDlg::ColPrice, Variant(price));
}

// An empty cell is no price.
COleCurrency PriceOf(CGridCtrl *grid, int row)
{
    const Variant value = grid->GetItemValue(row, CPackagesDlg::ColPrice);
    if (value.IsEmpty() || value.IsNull())
        return NullCurrency();
    // The cell's value may be of another type, so it is converted to currency first; one that
    // cannot be converted counts as no price.
    try {
        return COleCurrency::FromRaw(value.ChangedType(VT_CY).cyVal());
    } catch (...) {
        return NullCurrency();
    }
}

} // namespace

CPackagesDlg::CPackagesDlg(PACKAGES &table, QWidget *parent) : QDialog(parent), m_table(table)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(OrderString(OrderStr::PackagesCaption));
    ui::DialogLayout layout(this);
    layout.Label(QStringLiteral("&Bundled"), 7, 7, 100);
    m_packages = new CGridCtrl(this);
    m_packages->Create(layout.Rect(7, 17, 230, 90), this, IDC_PACKAGES);
    ui::MarkTemplatePlaced(m_packages);
    m_packages->setObjectName(QString::number(IDC_PACKAGES));
    // SetUpGrid takes the column headings from this text, split at each bar, so it must be set
    // before the grid is filled.
    m_packages->setWindowTitle(QStringLiteral("Code|Description|Price"));
    const QIcon up = style()->standardIcon(QStyle::SP_ArrowUp);
    const QIcon down = style()->standardIcon(QStyle::SP_ArrowDown);
    // m_buttons is indexed by the id's distance from IDC_PACKAGES, so a new button's id has to
    // fall inside that array.
    m_buttons[IDC_PACKAGES_UP - IDC_PACKAGES] = layout.Button(QString(), IDC_PACKAGES_UP, 241, 75, 14, 14);
    m_buttons[IDC_PACKAGES_DOWN - IDC_PACKAGES] = layout.Button(QString(), IDC_PACKAGES_DOWN, 241, 92, 14, 14);
    m_buttons[IDC_PACKAGES_NEW - IDC_PACKAGES] = layout.Button(QStringLiteral("&New"), IDC_PACKAGES_NEW, 7, 111, 50, 14);
    m_buttons[IDC_PACKAGES_REMOVE - IDC_PACKAGES] =
        layout.Button(QStringLiteral("&Remove"), IDC_PACKAGES_REMOVE, 60, 111, 50, 14);
    layout.Label(QStringLiteral("&Loose/extra composite, group && portrait pack components"),
                 7, 133, 230);
    m_loose = new CGridCtrl(this);
    m_loose->Create(layout.Rect(7, 143, 230, 90), this, IDC_LOOSE);
    ui::MarkTemplatePlaced(m_loose);
    m_loose->setObjectName(QString::number(IDC_LOOSE));
    m_loose->setWindowTitle(QStringLiteral("Code|Description|Price"));
    m_buttons[IDC_LOOSE_NEW - IDC_PACKAGES] = layout.Button(QStringLiteral("N&ew"), IDC_LOOSE_NEW, 7, 237, 50, 14);
    m_buttons[IDC_LOOSE_REMOVE - IDC_PACKAGES] =
        layout.Button(QStringLiteral("Remo&ve"), IDC_LOOSE_REMOVE, 60, 237, 50, 14);
    m_buttons[IDC_LOOSE_UP - IDC_PACKAGES] = layout.Button(QString(), IDC_LOOSE_UP, 241, 201, 14, 14);
    m_buttons[IDC_LOOSE_DOWN - IDC_PACKAGES] = layout.Button(QString(), IDC_LOOSE_DOWN, 241, 218, 14, 14);
    for (int id : {IDC_PACKAGES_UP, IDC_LOOSE_UP})
        Button(id)->setIcon(up);
    for (int id : {IDC_PACKAGES_DOWN, IDC_LOOSE_DOWN})
        Button(id)->setIcon(down);
    layout.OkCancel(152, 259, 205, 259);
    layout.FixedSize(262, 280);

    // Both grids are filled before the notify handlers are set, so filling does not trigger
    // UpdateButtons; the call at the end sets the first state.
    FillBundled();
    FillLoose();

    connect(Button(IDC_PACKAGES_NEW), &QPushButton::clicked, this, [this] { AddRow(m_packages); });
    connect(Button(IDC_LOOSE_NEW), &QPushButton::clicked, this, [this] { AddRow(m_loose); });
    connect(Button(IDC_PACKAGES_REMOVE), &QPushButton::clicked, this, [this] { RemoveRow(m_packages); });
    connect(Button(IDC_LOOSE_REMOVE), &QPushButton::clicked, this, [this] { RemoveRow(m_loose); });
    connect(Button(IDC_PACKAGES_UP), &QPushButton::clicked, this, [this] { MoveRow(m_packages, -1, 1); });
    connect(Button(IDC_PACKAGES_DOWN), &QPushButton::clicked, this, [this] { MoveRow(m_packages, 1, 1); });
    connect(Button(IDC_LOOSE_UP), &QPushButton::clicked, this,
            [this] { MoveRow(m_loose, -1, FirstPortraitRow); });
    connect(Button(IDC_LOOSE_DOWN), &QPushButton::clicked, this,
            [this] { MoveRow(m_loose, 1, FirstPortraitRow); });
    for (CGridCtrl *grid : {m_packages, m_loose})
        grid->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
            if (code == GRIDN_ROWSELCHANGED)
                UpdateButtons();
            return 0;
        });
    UpdateButtons();
}

void CPackagesDlg::SetUpGrid(CGridCtrl *grid)
{
    // A dialog unit is a quarter of the average character width across and an eighth of the
    // character height down. With base units of 8 by 16 pixels the heading row is 16 * 9 / 8 = 18
    // pixels high and the first column 8 * 6.5 / 4 = 13 wide.
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    grid->SetEditable(TRUE);
    grid->SetListMode(TRUE);
    grid->SetSingleSelection(TRUE);
    grid->SetColumnResize(FALSE);
    grid->SetColumnCount(4);
    grid->SetRowCount(1);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->SetRowHeight(0, int(units.cy * 9 / 8));
    grid->SetColumnWidth(0, int(units.cx * 6.5 / 4));
    // Twenty units, or more where the font's "Code" needs it.
    const int codeHeading = QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("Code")) + 2 * grid->GetMargin() + 2;
    grid->SetColumnWidth(ColCode, std::max(int(units.cx * 20 / 4), codeHeading));
    grid->SetColumnWidth(ColPrice, int(units.cx * 40 / 4));
    grid->SetFillColumn(ColDescription);
    const QStringList headings = grid->windowTitle().split(QLatin1Char('|'));
    for (int c = 1; c <= 3 && c - 1 < headings.size(); ++c)
        grid->SetItemText(0, c, headings[c - 1]);
    grid->SetItemFormat(0, ColPrice, grid->GetItemFormat(0, ColPrice) | DT_RIGHT);
    for (int col = ColCode; col <= ColPrice; ++col) {
        GRIDITEM item;
        item.mask = GRID_MASK_TYPE;
        item.type = col == ColPrice ? GRID_TYPE_CURRENCY : GRID_TYPE_TEXT;
        grid->SetColumnDefaults(col, item);
        grid->SetColumnFlags(col, 1);
    }
}

void CPackagesDlg::FillBundled()
{
    SetUpGrid(m_packages);
    for (const PACKAGES::PACKAGE &row : m_table.Packages()) {
        const int r = m_packages->InsertRow(QString());
        m_packages->SetItemText(r, ColCode, row.code);
        m_packages->SetItemText(r, ColDescription, row.description);
        PutPrice(m_packages, r, row.price);
    }
}

void CPackagesDlg::FillLoose()
{
    SetUpGrid(m_loose);
    // The two group rows must go in first and in this order, since accept reads them back at
    // RowComposite and RowTraditional.
    const int composite = m_loose->InsertRow(QString());
    m_loose->SetItemText(composite, ColDescription, OrderString(OrderStr::CompositeGroup));
    PutPrice(m_loose, composite, m_table.GetCompositeGroupPrice());
    const int traditional = m_loose->InsertRow(QString());
    m_loose->SetItemText(traditional, ColDescription, OrderString(OrderStr::TraditionalGroup));
    PutPrice(m_loose, traditional, m_table.GetTraditionalGroupPrice());
    // Group rows have no code and a fixed name, so only their price can be edited.
    for (int r : {composite, traditional}) {
        ReadOnlyCell(m_loose, r, ColCode);
        ReadOnlyCell(m_loose, r, ColDescription);
    }
    for (const PACKAGES::PORTRAIT_PACK &row : m_table.PortraitPacks()) {
        const int r = m_loose->InsertRow(QString());
        m_loose->SetItemText(r, ColCode, row.code);
        PutPrice(m_loose, r, row.price);
        ReadOnlyCell(m_loose, r, ColDescription);
    }
}

// Enables the buttons by the focused row of each grid. With a heading and three packages there are
// 4 rows: on row 1 Up is off and Down is on; on row 3 Up is on and Down is off, because 3 < 3
// fails. A focus row below 1 leaves only New enabled for that grid.
void CPackagesDlg::UpdateButtons()
{
    const int packageRow = m_packages->GetFocusCell().row;
    const int packageRows = m_packages->GetRowCount();
    Button(IDC_PACKAGES_NEW)->setEnabled(true);
    Button(IDC_LOOSE_NEW)->setEnabled(true);
    Button(IDC_PACKAGES_REMOVE)->setEnabled(packageRow >= 1);
    Button(IDC_PACKAGES_UP)->setEnabled(packageRow >= 2);
    Button(IDC_PACKAGES_DOWN)->setEnabled(packageRow >= 1 && packageRow < packageRows - 1);
    const int looseRow = m_loose->GetFocusCell().row;
    const int looseRows = m_loose->GetRowCount();
    Button(IDC_LOOSE_REMOVE)->setEnabled(looseRow >= FirstPortraitRow);
    Button(IDC_LOOSE_UP)->setEnabled(looseRow >= FirstPortraitRow + 1);
    Button(IDC_LOOSE_DOWN)->setEnabled(looseRow >= FirstPortraitRow && looseRow < looseRows - 1);
}

void CPackagesDlg::AddRow(CGridCtrl *grid)
{
    const int row = grid->InsertRow(QString());
    if (grid == m_loose)
        ReadOnlyCell(grid, row, ColDescription);
    grid->SetCurrentRow(row, true);
    grid->SetFocusCell(row, ColCode);
    grid->setFocus();
    grid->EditFocusCell();
    UpdateButtons();
}

void CPackagesDlg::RemoveRow(CGridCtrl *grid)
{
    const int row = grid->GetFocusCell().row;
    const int first = grid == m_loose ? int(FirstPortraitRow) : 1;
    // The range is tested again here, so nothing is deleted without a focused row or on a heading
    // or group row.
    if (row >= first && row < grid->GetRowCount())
        grid->DeleteRow(row);
    grid->update();
    UpdateButtons();
}

void CPackagesDlg::MoveRow(CGridCtrl *grid, int direction, int firstMovable)
{
    const int row = grid->GetFocusCell().row;
    const int other = row + direction;
    // Both rows must exist and be movable. In a grid of 4 rows, moving row 3 down gives other = 4
    // and stops; moving the first movable row up is stopped by firstMovable.
    if (row < firstMovable || other < firstMovable || other >= grid->GetRowCount())
        return;
    grid->SwapRows(row, other);
    grid->SetCurrentRow(other, true);
    // The focus follows the moved row, so repeated clicks carry the same entry on; the max keeps
    // it out of fixed column 0.
    grid->SetFocusCell(other, std::max(1, grid->GetFocusCell().col));
    grid->update();
    UpdateButtons();
}

void CPackagesDlg::Refuse(CGridCtrl *grid, int row, int col, const QString &message)
{
    // The cell gets the focus before the message, so it is the one to correct once the message
    // closes.
    grid->SetCurrentRow(row, true);
    grid->SetFocusCell(row, col);
    grid->setFocus();
    ShowMessageBox(message, QString(), MB_ICONEXCLAMATION | MB_OK, this);
}

bool CPackagesDlg::CheckDuplicates(CGridCtrl *grid, int firstRow)
{
    QSet<QString> seen;
    for (int row = firstRow; row < grid->GetRowCount(); ++row) {
        // Upper-casing makes "a1" and "A1" the same code. It folds at least the letters that the
        // table's index folds, so codes that pass here are not refused by AddPackage or
        // AddPortraitPack. Two empty codes count as duplicates as well.
        const QString code = grid->GetItemText(row, ColCode).toUpper();
        if (seen.contains(code)) {
            Refuse(grid, row, ColCode, OrderString(OrderStr::DuplicateCodes));
            return false;
        }
        seen.insert(code);
    }
    return true;
}

bool CPackagesDlg::CheckPrices(CGridCtrl *grid)
{
    // Starts at row 1, so in the loose grid the two group prices are checked too. No price and a
    // price of zero both pass; -0.01 is an m_cur of -100 and is refused.
    for (int row = 1; row < grid->GetRowCount(); ++row) {
        const COleCurrency price = PriceOf(grid, row);
        if (price.GetStatus() == COleCurrency::valid && price.m_cur < 0) {
            Refuse(grid, row, ColPrice, OrderString(OrderStr::IllegalCost));
            return false;
        }
    }
    return true;
}

void CPackagesDlg::accept()
{
    // The checks must all pass before RemoveAll, so a refused OK leaves the caller's table as it
    // was and the dialog open.
    if (!CheckDuplicates(m_packages, 1) || !CheckDuplicates(m_loose, FirstPortraitRow))
        return;
    if (!CheckPrices(m_packages) || !CheckPrices(m_loose))
        return;
    m_table.RemoveAll();
    for (int row = 1; row < m_packages->GetRowCount(); ++row)
        m_table.AddPackage(m_packages->GetItemText(row, ColCode), m_packages->GetItemText(row, ColDescription),
                           PriceOf(m_packages, row));
    m_table.SetCompositeGroupPrice(PriceOf(m_loose, RowComposite));
    m_table.SetTraditionalGroupPrice(PriceOf(m_loose, RowTraditional));
    for (int row = FirstPortraitRow; row < m_loose->GetRowCount(); ++row)
        m_table.AddPortraitPack(m_loose->GetItemText(row, ColCode), PriceOf(m_loose, row));
    QDialog::accept();
}

PackagesEditor PackagesDialogEditor()
{
    return [](PACKAGES &table, QWidget *parent) {
        CPackagesDlg dialog(table, parent);
        // The dialog edits the caller's table directly, so nothing has to be copied back here, and
        // closing it other than by OK leaves that table alone.
        return dialog.exec() == QDialog::Accepted;
    };
}
