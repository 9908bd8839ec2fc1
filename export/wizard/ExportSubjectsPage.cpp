/*
 * Lets the user choose the subjects of an export through a folder tree with ticks and two lists of
 * include boxes, both backed by one include model. A tick goes to the model first; the tree, the
 * checked list and the boxes are then brought up to date from it. A click on a box also goes to
 * the model and comes back to both lists, since a subject can stand in both. The model is created
 * in OnInitDialog, which must run before the page is left, because OnKillActive writes the model's
 * state into the export.
 */
#include "export/wizard/ExportSubjectsPage.h"

#include "controls/GridValue.h"
#include "controls/MyTreeCtrl.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "export/wizard/ExportSettings.h"
#include "platform/ui/DialogLayout.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>

namespace {

// Shared by every page object and read while the lists are set up, so a change has no effect on
// lists that already exist.
QSize g_subjectsPageUnits;

QSize SubjectsPageUnits()
{
    // QSize counts as empty when either side is zero or less, so a half-filled size also falls
    // back to the system's units.
    return g_subjectsPageUnits.isEmpty() ? CGridCtrl::DialogBaseUnits() : g_subjectsPageUnits;
}

// The lists' caption: the heading of the include column before the first "|".
const QString kIncludeCaption = QStringLiteral("Include|");

} // namespace

// ---- the include lists ---------------------------------------------------------------------

CExportItemsSetPpg::CMyGridCtrl::CMyGridCtrl(CExportItemsSetPpg &page, CItemsInclude::Grid grid, QWidget *parent)
    : CGridCtrl(parent), m_page(page), m_grid(grid)
{
    // The window title serves as storage for the caption; SetupSubjectGrid later takes the part
    // before the "|" as the column heading, here "Include".
    setWindowTitle(kIncludeCaption);
}

// Row 0 is the heading, so row 1 maps to rows[0]; with three subjects, row 3 gives rows[2] and row
// 4 an empty id. The mapping holds only while the grid was filled from the model's current list in
// the same order.
QString CExportItemsSetPpg::CMyGridCtrl::RowItem(int row) const
{
    const CItemsInclude &model = *m_page.m_model;
    const std::vector<QString> &rows = m_grid == CItemsInclude::Grid::Checked ? model.CheckedRows() : model.SelectedRows();
    return row >= 1 && row <= int(rows.size()) ? rows[std::size_t(row - 1)] : QString();
}

Variant CExportItemsSetPpg::CMyGridCtrl::GetItemValue(int row, int col)
{
    if (col != 1 || row < 1)
        return CGridCtrl::GetItemValue(row, col);
    const QString item = RowItem(row);
    // The box state is asked from the model at each call, not taken from the cell, so it can't lag
    // behind a change made in the other list.
    return item.isEmpty() ? Variant() : Variant(m_page.m_model->IsIncluded(item));
}

BOOL CExportItemsSetPpg::CMyGridCtrl::SetItemValue(int row, int col, const Variant &value)
{
    const QString item = col == 1 && row >= 1 ? RowItem(row) : QString();
    if (item.isEmpty())
        return CGridCtrl::SetItemValue(row, col, value);
    bool on = false;
    try {
        on = VariantToBool(value);
    } catch (const ComError &) {
        // A value that can't be converted to a bool counts as not included.
        on = false;
    }
    // The model is also told which list the change came from. The cell itself is written by
    // RedrawSubjectRows, which is why the base setter is not called here.
    m_page.m_model->SetIncluded(item, on, m_grid);
    m_page.RedrawSubjectRows();
    return TRUE;
}

// ---- the page ------------------------------------------------------------------------------

CExportItemsSetPpg::CExportItemsSetPpg() : PAGE(IDD, QStringLiteral("Export subjects"))
{
    const ui::DialogLayout place(this);
    place.Label(QStringLiteral("Select the subject to export"), 7, 4, 268);
    m_tree = place(new CMyTreeCtrl(this), IDC_FOLDER_TREE, 7, 16, 110, 128);
    m_tree->setHeaderHidden(true);
    m_tabs = place(new QTabBar(this), IDC_TABS, 122, 16, 153, 14);
    auto *placeholder = place(new QLabel(this), IDC_LIST_PLACE, 122, 30, 153, 114);
    m_checked = new CMyGridCtrl(*this, CItemsInclude::Grid::Checked, this);
    m_selected = new CMyGridCtrl(*this, CItemsInclude::Grid::Selected, this);
    for (CMyGridCtrl *grid : {m_checked, m_selected}) {
        // Both lists take the placeholder's rectangle, so it has to be placed before this loop. It
        // is hidden afterwards, as is the selected list, which matches the first tab being in
        // front.
        grid->setGeometry(placeholder->geometry());
        grid->setObjectName(QString::number(grid == m_checked ? IDC_CHECKED_LIST : IDC_SELECTED_LIST));
    }
    placeholder->hide();
    m_selected->hide();
    m_tree->SetTickHandler([this](QTreeWidgetItem *node) {
        // The tree exists from construction but the model only from OnInitDialog, so a tick before
        // that is ignored.
        if (m_model)
            ToggleCheck(node);
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { ShowSelectedFolder(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { ShowTab(tab); });
}

CExportItemsSetPpg::~CExportItemsSetPpg() = default;

void CExportItemsSetPpg::SetBaseUnits(QSize units)
{
    g_subjectsPageUnits = units;
}

void CExportItemsSetPpg::OnInitDialog()
{
    // QTabBar reports a current tab as soon as the first one is added, before the model exists;
    // ShowTab can take that call because it only switches visibility. The order of the two tabs
    // must match the numbers ShowTab tests.
    m_tabs->addTab(QStringLiteral("Checked Folder(s)"));
    m_tabs->addTab(QStringLiteral("Selected Folder"));
    m_model = std::make_unique<CItemsInclude>(GetDocument());
    // A fresh page: nothing chosen yet, then "All" ticked with everything below it.
    m_model->Load(CItemsSet(false));
    BuildFolderTree();
    SetupSubjectGrid(*m_checked);
    SetupSubjectGrid(*m_selected);
    // The empty id stands for the "All" node. The tree and both grids must be ready by now,
    // because ToggleCheck shows ticks and fills rows.
    if (QTreeWidgetItem *all = m_tree->FindNode(QString()))
        ToggleCheck(all);
    else
        m_model->RefreshChecked();
    // Needed for the branch without an "All" node, where the model's rows are refreshed but the
    // list is not yet filled.
    FillSubjectGrid(*m_checked, m_model->CheckedRows());
    SetWizardButtons(CExportWizard::ButtonBack | CExportWizard::ButtonNext);
}

void CExportItemsSetPpg::OnSetActive()
{
    SetWizardButtons(CExportWizard::ButtonBack | CExportWizard::ButtonNext);
}

bool CExportItemsSetPpg::OnKillActive()
{
    // The selection is built afresh and replaces the export's earlier one, so nothing from a
    // previous visit to the page lingers. Leaving is never refused, even with no subject included.
    CItemsSet set(false);
    m_model->WriteTo(set);
    GetExport().SetItemsSet(set);
    return true;
}

void CExportItemsSetPpg::BuildFolderTree()
{
    const CFolderTicks &ticks = m_model->Folders();
    m_tree->BuildTickTree(
        AllFoldersText(), [&ticks](const QString &folder) { return ticks.Children(folder); },
        [&ticks](const QString &folder) { return ticks.Text(folder); });
    ShowTicks();
}

// One toggle may change the ticks of other folders too, so the whole tree is set again from the
// model and not just the clicked node.
void CExportItemsSetPpg::ShowTicks()
{
    const CFolderTicks &ticks = m_model->Folders();
    m_tree->SetFolderTicked(QString(), ticks.IsTicked(QString()));
    for (const QString &folder : ticks.NodesInTreeOrder())
        m_tree->SetFolderTicked(folder, ticks.IsTicked(folder));
}

void CExportItemsSetPpg::SetupSubjectGrid(CMyGridCtrl &grid)
{
    grid.SetListMode(TRUE);
    grid.SetSingleSelection(TRUE);
    grid.SetEditable(TRUE);
    grid.SetEditOnFirstClick(true);
    grid.SetHeadingClicks(FALSE);
    grid.SetDragAndDrop(FALSE);
    grid.SetColumnCount(2);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    const QSize units = SubjectsPageUnits();
    // The product is taken before the integer division: a unit height of 16 gives 18 pixels. The
    // next line turns a unit width of 8 into 13.
    grid.SetRowHeight(0, units.height() * 9 / 8);
    grid.SetColumnWidth(0, int(units.width() * 6.5 / 4));
    grid.SetFillColumn(1);
    grid.CGridCtrl::SetItemText(0, 1, grid.windowTitle().section(QLatin1Char('|'), 0, 0));
    grid.SetItemFormat(0, 1, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void CExportItemsSetPpg::FillSubjectGrid(CMyGridCtrl &grid, const std::vector<QString> &rows)
{
    grid.SetRedraw(FALSE);
    // Keeps the heading row and drops the subjects. Rows are then added in the order of the given
    // list, which RowItem relies on.
    grid.SetRowCount(1);
    for (const QString &item : rows) {
        const int row = grid.InsertRow(QString());
        grid.SetItemType(row, 1, GRID_TYPE_CHECKBOX);
        // The base class's setter is named on purpose: the override would pass the value to the
        // model as if the user had clicked the box, and redraw both lists for each row.
        grid.CGridCtrl::SetItemValue(row, 1, Variant(m_model->IsIncluded(item)));
        grid.CGridCtrl::SetItemText(row, 1, m_model->Text(item));
    }
    grid.SetRedraw(TRUE, TRUE);
}

void CExportItemsSetPpg::RedrawSubjectRows()
{
    for (CMyGridCtrl *grid : {m_checked, m_selected}) {
        for (int row = 1; row < grid->GetRowCount(); ++row) {
            const QString item = grid->RowItem(row);
            // A row that has no subject in the model's list is left as it is.
            if (!item.isEmpty())
                grid->CGridCtrl::SetItemValue(row, 1, Variant(m_model->IsIncluded(item)));
        }
        grid->viewport()->update();
    }
}

void CExportItemsSetPpg::ToggleCheck(QTreeWidgetItem *node)
{
    const std::optional<QString> folder = m_tree->NodeFolder(node);
    // Tests whether the node has a folder at all, not whether the id is empty, so the empty id of
    // "All" passes.
    if (!folder)
        return;
    m_model->ToggleFolder(*folder);
    ShowTicks();
    FillSubjectGrid(*m_checked, m_model->CheckedRows());
    // The selected list keeps its rows, since the folder selected in the tree has not changed;
    // only its boxes may need a new state.
    RedrawSubjectRows();
}

void CExportItemsSetPpg::ShowSelectedFolder()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    // With no current node the model is told that no folder is selected, and the list is filled
    // from whatever rows it then reports.
    m_model->SelectFolder(node ? m_tree->NodeFolder(node) : std::nullopt);
    FillSubjectGrid(*m_selected, m_model->SelectedRows());
}

// Both lists keep their contents while hidden, so changing tabs needs no refill.
void CExportItemsSetPpg::ShowTab(int tab)
{
    m_checked->setVisible(tab == 0);
    m_selected->setVisible(tab == 1);
}

