/*
 * Runs the dialog that chooses a page's subjects, keeping every choice in a CItemsInclude model
 * and treating the widgets as views of it. The two include grids store only a subject key and its
 * name per row; their boxes and numbers are read from the model and ticks are written straight
 * back. Folder clicks go through the model first, then the tree, description and grids are
 * refreshed from it. The widgets must exist and the model be loaded before any grid is filled. The
 * result reaches the caller's name and set only when the dialog is accepted.
 */
#include "screens/forms/SubjectsIncludeDlg.h"

#include "controls/GridValue.h"
#include "controls/MyTreeCtrl.h"
#include "document/Document.h"
#include "platform/com/ComError.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"
#include "orders/JobOrders.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

namespace {

// One pair of units shared by every instance of the dialog. A default QSize is -1 by -1, so until
// SetBaseUnits stores something positive, BaseX and BaseY measure the font.
QSize &SubjectsIncludeBaseUnits()
{
    static QSize units;
    return units;
}

// Texts of the dialog's resources that hold several parts.
const QString kSubjectsOkText = QStringLiteral("OK|Next >");
const QString kSubjectsIncludeHeadings = QStringLiteral("Include|Gets Copy|Copies");
const QString kSubjectsLabelHeadings = QStringLiteral("Subject|Label");

// Column 0 is the narrow fixed column, so real columns start at 1. The label column shares number
// 2 with Gets Copy because they belong to different grids.
constexpr int kIncludeCol = 1;
constexpr int kGetsCopyCol = 2;
constexpr int kCopiesCol = 3;
constexpr int kLabelCol = 2;

// A copies column is 30 dialog units wide, or wider when its heading would not fit.
int CopiesColumnWidth(CGridCtrl *grid, int col, int baseX)
{
    // Four dialog units make one base unit across. Multiplying before dividing keeps the
    // precision: a base of 7 gives 210 / 4 = 52 pixels. The heading is measured from row 0, so the
    // headings must already be in place.
    return std::max(baseX * 30 / 4, grid->GetCellExtent(0, col, nullptr).width() + 2);
}

// The grids' frame: one heading row over a narrow first column; the headings are the
// grid's title split at its bars, one for each column after the first.
void SubjectsGridHeadings(CGridCtrl *grid, int columns, int baseX, int baseY)
{
    grid->SetColumnCount(columns);
    grid->SetRowCount(1);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->SetRowHeight(0, baseY * 9 / 8);
    // Six and a half units, cut to whole pixels: a base of 6 gives 9.75, so 9.
    grid->SetColumnWidth(0, int(baseX * 6.5 / 4));
    const QStringList headings = grid->windowTitle().split(QLatin1Char('|'));
    // Stops at the shorter of the two lists, so a grid with fewer columns than titles drops the
    // last ones: with two columns only "Include" is shown.
    for (int c = 1; c < columns && c - 1 < headings.size(); ++c)
        grid->SetItemText(0, c, headings[c - 1]);
}

} // namespace

// `copies` is written only on success; after a refusal the caller's value is unchanged.
bool ReadExtraCopiesField(QLineEdit *field, std::uint16_t &copies, QWidget *parent)
{
    int value = 0;
    if (!ui::ReadIntegerField(field, value, parent))
        return false;
    // The page keeps the count in 16 bits: -1 would come back as 65535 copies.
    if (value < 0 || value > 65535) {
        ShowMessageBox(QStringLiteral("Please enter an integer between 0 and 65535."), QString(),
                       MB_OK | MB_ICONEXCLAMATION, parent);
        field->setFocus();
        field->selectAll();
        return false;
    }
    copies = std::uint16_t(value);
    return true;
}

void FillFolderTicksTree(CMyTreeCtrl *tree, const CFolderTicks &ticks)
{
    tree->BuildTickTree(
        AllFoldersText(), [&ticks](const QString &folder) { return ticks.Children(folder); },
        [&ticks](const QString &folder) { return ticks.Text(folder); });
    // The empty key stands for the root, "All"; its box is set on its own before the folders below
    // are shown.
    tree->SetFolderTicked(QString(), ticks.IsTicked(QString()));
    ShowFolderTicks(tree, ticks, ticks.NodesInTreeOrder());
}

// Touches only the folders listed, so after a toggle the other boxes stay as they are.
void ShowFolderTicks(CMyTreeCtrl *tree, const CFolderTicks &ticks, const std::vector<QString> &folders)
{
    for (const QString &folder : folders)
        tree->SetFolderTicked(folder, ticks.IsTicked(folder));
}

// ---- the grids -------------------------------------------------------------------------------

CSubjectsIncludeDlg::CMyGridCtrl::CMyGridCtrl(CSubjectsIncludeDlg &dialog, GridKind kind, QWidget *parent)
    : CGridCtrl(parent), m_dialog(dialog), m_kind(kind)
{
}

// The key travels in the row's value, not in its text. An empty result means the row lists no
// subject, and callers then do nothing.
QString CSubjectsIncludeDlg::CMyGridCtrl::RowItem(int row) const
{
    const Variant value = GetRowValue(row);
    return value.IsEmpty() ? QString() : value.Text();
}

// Headings and the Labels grid use their own cells; other rows are answered from the model. An
// empty Variant means the model has no answer, which differs from an unticked box or a count of 0.
Variant CSubjectsIncludeDlg::CMyGridCtrl::GetItemValue(int row, int col)
{
    if (m_kind == GridKind::Labels || row < GetFixedRowCount())
        return CGridCtrl::GetItemValue(row, col);
    const QString item = RowItem(row);
    if (item.isEmpty())
        return Variant();
    CItemsInclude &model = m_dialog.m_model;
    switch (col) {
    case kIncludeCol: return Variant(model.IsIncluded(item));
    case kGetsCopyCol:
        // Tests whether there is an answer, not what it is: a stored "no" still comes back as
        // false rather than as empty.
        if (const std::optional<bool> gets = model.GetsCopy(item))
            return Variant(*gets);
        return Variant();
    case kCopiesCol:
        if (const std::optional<std::int32_t> copies = model.Copies(item)) {
            Variant v;
            v.SetI4(*copies);
            return v;
        }
        return Variant();
    default: return Variant();
    }
}

// Sends a tick to the model instead of the cell. The value must convert to a boolean whatever the
// column, and FALSE tells the caller that nothing was stored.
BOOL CSubjectsIncludeDlg::CMyGridCtrl::SetItemValue(int row, int col, const Variant &value)
{
    if (m_kind == GridKind::Labels || row < GetFixedRowCount())
        return CGridCtrl::SetItemValue(row, col, value);
    const QString item = RowItem(row);
    if (item.isEmpty())
        return FALSE;
    bool on = false;
    try {
        on = VariantToBool(value);
    } catch (const ComError &) {
        return FALSE;
    }
    CItemsInclude &model = m_dialog.m_model;
    if (col == kIncludeCol) {
        // The model is told which grid the tick was made in, since the same subject can be listed
        // in both.
        model.SetIncluded(item, on,
                          m_kind == GridKind::Checked ? CItemsInclude::Grid::Checked : CItemsInclude::Grid::Selected);
        // Both grids may show this subject, so its row is repainted in each.
        m_dialog.RedrawItemRows(item);
        return TRUE;
    }
    if (col == kGetsCopyCol) {
        model.SetGetsCopy(item, on);
        RedrawRow(row);
        return TRUE;
    }
    // A number of copies typed in is not kept: it comes from the orders.
    return FALSE;
}

// Copies the model's current value into the cell just before painting. This is why a change in the
// model needs only a repaint, not a refill of the rows.
BOOL CSubjectsIncludeDlg::CMyGridCtrl::DrawCell(QPainter *painter, int row, int col, QRect rect, BOOL erase)
{
    if (m_kind != GridKind::Labels && row >= GetFixedRowCount() && col >= kIncludeCol) {
        // The cells show the model: their own storage only carries the row's text.
        if (CGridCell *cell = GetCell(row, col)) {
            cell->value = GetItemValue(row, col);
            if (col == kCopiesCol) {
                // A subject without a count gets an empty text, so that no number from an earlier
                // paint remains.
                cell->text = cell->value.IsEmpty() ? QString() : FormatCellValue(cell->value, GRID_TYPE_INTEGER, 0);
                cell->textIsNull = 0;
            }
        }
    }
    return CGridCtrl::DrawCell(painter, row, col, rect, erase);
}

// The name has to be in the cell before the base class opens the editor on it. A cell that already
// shows a label is left alone, and neither the root nor an absent selection offers a name.
void CSubjectsIncludeDlg::CMyGridCtrl::OnEditCell(int row, int col, int startChar)
{
    if (m_kind == GridKind::Labels && col == kLabelCol && row >= GetFixedRowCount() && GetItemText(row, col).isEmpty()) {
        // A label typed for a folder starts from the folder's name.
        const std::optional<QString> &folder = m_dialog.m_model.SelectedFolder();
        if (folder && !folder->isEmpty())
            CGridCtrl::SetItemText(row, col, m_dialog.m_model.Folders().Text(*folder));
    }
    CGridCtrl::OnEditCell(row, col, startChar);
}

void CSubjectsIncludeDlg::CMyGridCtrl::OnEndEditText(int row, int col, const QString &text)
{
    // The base class goes first so that the modified flag and the cell text reflect what was
    // typed. An edit that changed nothing returns below, and a default label is then not turned
    // into an override.
    CGridCtrl::OnEndEditText(row, col, text);
    if (m_kind != GridKind::Labels || col != kLabelCol || !GetModified(row, col))
        return;
    const QString item = RowItem(row);
    if (!item.isEmpty())
        m_dialog.m_model.SetLabel(item, GetItemText(row, col));
    // Shows the label again as the model now has it, with the matching font, before the modified
    // flag is cleared for the next edit.
    m_dialog.ShowLabel(row);
    SetModified(FALSE, row, col);
}

// ---- the dialog ------------------------------------------------------------------------------

CSubjectsIncludeDlg::CSubjectsIncludeDlg(CTheDocument &doc, const QString &description, const CItemsSet &items,
                                         bool getsCopy, bool wizard, QWidget *parent,
                                         CItemsInclude::CopiesSource copies)
    : QDialog(parent), m_model(doc, std::move(copies)), m_getsCopy(getsCopy), m_description(description),
      m_items(items)
{
    setWindowTitle(QStringLiteral("Subjects to Include"));
    Build(wizard);
    // The tree, the column layout and the rows below all read the model, so it is loaded before
    // them.
    m_model.Load(items);
    FillFolderTicksTree(m_tree, m_model.Folders());
    SetUpIncludeGrid(m_checkedGrid);
    SetUpIncludeGrid(m_selectedGrid);
    SetUpLabelsGrid();
    if (m_model.HasCopiesSource()) {
        m_copiesFromOrder->setChecked(m_model.CopiesFromOrder());
        m_extraCopies->setText(QString::number(m_model.ExtraCopies()));
    } else {
        m_copiesFromOrder->hide();
        m_extraCopiesLabel->hide();
        m_extraCopies->hide();
    }
    RebuildCheckedGrid();
    // The dialog opens with no folder selected; the Selected and Labels grids are filled for that
    // state.
    m_model.SelectFolder(std::nullopt);
    FillIncludeGrid(m_selectedGrid, m_model.SelectedRows());
    FillLabelsGrid();
    m_descriptionEdit->setText(m_description);
    // The description follows the ticks only if the text passed in is what the model would compose
    // itself; a name of the user's own is kept.
    m_autoDescription = m_model.Description() == m_description;
    // Needed even after setChecked above: QCheckBox signals only a change, so a box that stays
    // unticked would leave both copies columns at width 0.
    if (m_model.HasCopiesSource())
        ApplyCopiesColumns();
}

CSubjectsIncludeDlg::~CSubjectsIncludeDlg() = default;

void CSubjectsIncludeDlg::SetBaseUnits(int x, int y)
{
    SubjectsIncludeBaseUnits() = QSize(x, y);
}

// Each axis falls back to the font by itself, so a width can be set while the height is still
// measured.
int CSubjectsIncludeDlg::BaseX() const
{
    const QSize &set = SubjectsIncludeBaseUnits();
    return set.width() > 0 ? set.width() : ui::MeasureDialogBaseUnits(font()).cx;
}

int CSubjectsIncludeDlg::BaseY() const
{
    const QSize &set = SubjectsIncludeBaseUnits();
    return set.height() > 0 ? set.height() : ui::MeasureDialogBaseUnits(font()).cy;
}

CSubjectsIncludeDlg::CMyGridCtrl *CSubjectsIncludeDlg::Grid(GridKind kind) const
{
    switch (kind) {
    case GridKind::Checked: return m_checkedGrid;
    case GridKind::Selected: return m_selectedGrid;
    case GridKind::Labels: return m_labelsGrid;
    }
    return nullptr;
}

void CSubjectsIncludeDlg::Build(bool wizard)
{
    const ui::DialogLayout place(this);
    m_tree = place(new CMyTreeCtrl(this), IDC_TREE, 7, 7, 112, 190);
    m_tree->SetTickHandler([this](QTreeWidgetItem *node) { ToggleFolder(node); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelection(); });

    m_tabs = place(new QTabBar(this), IDC_TAB, 126, 7, 197, 14);
    m_tabs->addTab(QStringLiteral("Checked Folder(s)"));
    m_tabs->addTab(QStringLiteral("Selected Folder"));
    m_tabs->addTab(QStringLiteral("Labels"));
    // Never seen by the user: it only converts the dialog units into the rectangle that all three
    // grids share.
    auto *placeholder = place(new QLabel(this), IDC_GRID_PLACE, 126, 21, 197, 176);
    m_checkedGrid = new CMyGridCtrl(*this, GridKind::Checked, this);
    m_selectedGrid = new CMyGridCtrl(*this, GridKind::Selected, this);
    m_labelsGrid = new CMyGridCtrl(*this, GridKind::Labels, this);
    const std::pair<CMyGridCtrl *, int> grids[] = {
        {m_checkedGrid, IDC_CHECKED_GRID}, {m_selectedGrid, IDC_SELECTED_GRID}, {m_labelsGrid, IDC_LABELS_GRID}};
    for (const auto &[grid, id] : grids) {
        grid->setObjectName(QString::number(id));
        grid->Create(placeholder->geometry(), this, id);
        grid->PreSubclassWindow();
        grid->hide();
    }
    // The titles carry the column headings, which the set-up methods split later, so they must be
    // set before those run.
    m_checkedGrid->setWindowTitle(kSubjectsIncludeHeadings);
    m_selectedGrid->setWindowTitle(kSubjectsIncludeHeadings);
    m_labelsGrid->setWindowTitle(kSubjectsLabelHeadings);
    m_checkedGrid->show();
    placeholder->hide();
    // Connected only after the grids exist. QTabBar makes the first tab added current and signals
    // it, and OnTab would then have used null grid pointers.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { OnTab(index); });

    place.Label(QStringLiteral("&Description:"), 7, 204, 46);
    m_descriptionEdit = place.Edit(IDC_DESCRIPTION, 55, 202, 268);
    // Typing (not the dialog's own updates) ends the description following the ticks.
    connect(m_descriptionEdit, &QLineEdit::textEdited, this, [this] { m_autoDescription = false; });

    m_copiesFromOrder = place.Check(QStringLiteral("Set number of copies from subject's &order"),
                                    IDC_COPIES_FROM_ORDER, 7, 220, 160);
    connect(m_copiesFromOrder, &QCheckBox::toggled, this, [this] { ApplyCopiesColumns(); });
    m_extraCopiesLabel = place(new QLabel(QStringLiteral("E&xtra Copies:"), this), IDC_EXTRA_COPIES_LABEL, 172, 221,
                               50, 8);
    m_extraCopies = place.Edit(IDC_EXTRA_COPIES, 224, 219, 40);
    m_extraCopiesLabel->setBuddy(m_extraCopies);

    const ui::DialogLayout::OkCancelButtons buttons = place.OkCancel(217, 238, 273, 238);
    m_ok = buttons.ok;
    const QStringList okTexts = kSubjectsOkText.split(QLatin1Char('|'));
    m_ok->setText(wizard && okTexts.size() > 1 ? okTexts[1] : okTexts[0]);
    place.FixedSize(330, 259);
}

void CSubjectsIncludeDlg::SetUpIncludeGrid(CMyGridCtrl *grid)
{
    const bool copies = m_model.HasCopiesSource();
    // The fixed and Include columns are always there. Gets Copy adds a third, and Copies a fourth
    // only when there is also a source: with both flags 2 + 1 + 1 = 4, with a source but no Gets
    // Copy still 2.
    const int columns = 2 + (m_getsCopy ? 1 : 0) + (m_getsCopy && copies ? 1 : 0);
    grid->SetEditable(TRUE);
    grid->SetListMode(TRUE);
    grid->SetSingleSelection(TRUE);
    grid->SetHeadingClicks(FALSE);
    SubjectsGridHeadings(grid, columns, BaseX(), BaseY());
    // A click on a box ticks it at once.
    GRIDITEM box;
    box.mask = GRID_MASK_TYPE | GRID_MASK_STATE;
    box.type = GRID_TYPE_CHECKBOX;
    box.state = GRID_STATE_EDITONCLICK;
    grid->SetColumnDefaults(kIncludeCol, box);
    if (columns > kGetsCopyCol)
        grid->SetColumnDefaults(kGetsCopyCol, box);
    if (columns > kCopiesCol) {
        GRIDITEM number;
        number.mask = GRID_MASK_TYPE | GRID_MASK_STATE;
        number.type = GRID_TYPE_INTEGER;
        number.state = GRID_STATE_READONLY;
        grid->SetColumnDefaults(kCopiesCol, number);
    }
    // With a copies source both columns start at width 0 and ApplyCopiesColumns opens one of them.
    // Without a source that method does nothing, so Gets Copy gets its width here.
    if (columns > kGetsCopyCol)
        grid->SetColumnWidth(kGetsCopyCol, copies ? 0 : CopiesColumnWidth(grid, kGetsCopyCol, BaseX()));
    if (columns > kCopiesCol)
        grid->SetColumnWidth(kCopiesCol, 0);
    grid->SetFillColumn(kIncludeCol);
}

void CSubjectsIncludeDlg::SetUpLabelsGrid()
{
    CMyGridCtrl *grid = m_labelsGrid;
    grid->SetEditable(TRUE);
    grid->SetHeadingClicks(FALSE);
    SubjectsGridHeadings(grid, 3, BaseX(), BaseY());
    GRIDITEM name;
    name.mask = GRID_MASK_STATE;
    // The subject's name is read-only; only the label beside it can be typed.
    name.state = GRID_STATE_READONLY;
    grid->SetColumnDefaults(1, name);
    grid->SetColumnWidth(kLabelCol, BaseX() * 40 / 4);
    grid->SetFillColumn(1);
}

// Shows either Gets Copy or Copies by giving the other a width of 0. The guard matches the case in
// which SetUpIncludeGrid created both columns.
void CSubjectsIncludeDlg::ApplyCopiesColumns()
{
    if (!m_model.HasCopiesSource() || !m_getsCopy)
        return;
    const bool fromOrder = m_copiesFromOrder->isChecked();
    for (CMyGridCtrl *grid : {m_checkedGrid, m_selectedGrid}) {
        grid->SetColumnWidth(kGetsCopyCol, fromOrder ? 0 : CopiesColumnWidth(grid, kGetsCopyCol, BaseX()));
        grid->SetColumnWidth(kCopiesCol, fromOrder ? CopiesColumnWidth(grid, kCopiesCol, BaseX()) : 0);
        // The Include column takes up the space again after the other widths have changed.
        grid->SetFillColumn(kIncludeCol);
        grid->viewport()->update();
    }
}

// Replaces all rows below the heading, with drawing off meanwhile. Only key and name are stored;
// the boxes come from the model when painted.
void CSubjectsIncludeDlg::FillIncludeGrid(CMyGridCtrl *grid, const std::vector<QString> &rows)
{
    grid->SetRedraw(FALSE);
    grid->DeleteNonFixedRows();
    for (const QString &item : rows) {
        const int row = grid->InsertRow(QString());
        grid->SetRowValue(row, Variant(item));
        grid->SetItemText(row, kIncludeCol, m_model.Text(item));
    }
    grid->SetRedraw(TRUE, TRUE);
    grid->viewport()->update();
}

void CSubjectsIncludeDlg::FillLabelsGrid()
{
    m_labelRows = m_model.SelectedRows();
    CMyGridCtrl *grid = m_labelsGrid;
    grid->SetRedraw(FALSE);
    grid->DeleteNonFixedRows();
    for (const QString &item : m_labelRows) {
        const int row = grid->InsertRow(QString());
        grid->SetRowValue(row, Variant(item));
        grid->SetItemText(row, 1, m_model.Text(item));
        ShowLabel(row);
    }
    grid->SetRedraw(TRUE, TRUE);
    grid->viewport()->update();
}

void CSubjectsIncludeDlg::ShowLabel(int row)
{
    CMyGridCtrl *grid = m_labelsGrid;
    const QString item = grid->RowItem(row);
    if (item.isEmpty())
        return;
    // Starts from the name column's font, so an italic left from an earlier default label is not
    // carried over. Italic marks a default label, upright one set by hand.
    QFont font = grid->GetItemFont(row, 1);
    if (m_model.HasLabel(item)) {
        font.setItalic(false);
        grid->SetItemText(row, kLabelCol, m_model.Label(item));
    } else {
        font.setItalic(true);
        grid->SetItemText(row, kLabelCol, m_model.DefaultLabel(item));
    }
    grid->SetItemFont(row, kLabelCol, font);
    grid->RedrawCell(row, kLabelCol);
}

void CSubjectsIncludeDlg::RebuildCheckedGrid()
{
    m_model.RefreshChecked();
    FillIncludeGrid(m_checkedGrid, m_model.CheckedRows());
}

// A negative row means that grid does not list the subject. Model row 0 is grid row 1, because the
// heading takes row 0.
void CSubjectsIncludeDlg::RedrawItemRows(const QString &item)
{
    // Rows below the heading: the model's row plus the fixed one.
    const int checked = m_model.CheckedRow(item);
    if (checked >= 0)
        m_checkedGrid->RedrawRow(checked + 1);
    const int selected = m_model.SelectedRow(item);
    if (selected >= 0)
        m_selectedGrid->RedrawRow(selected + 1);
}

void CSubjectsIncludeDlg::ToggleFolder(QTreeWidgetItem *node)
{
    const std::optional<QString> folder = m_tree->NodeFolder(node);
    if (!folder)
        return;
    // The toggle runs while the arguments are evaluated and returns the folders it changed, so
    // only those boxes are updated.
    ShowFolderTicks(m_tree, m_model.Folders(), m_model.ToggleFolder(*folder));
    // QLineEdit reports setText as a change but not as typing, so this update does not stop the
    // description from following the ticks.
    if (m_autoDescription)
        m_descriptionEdit->setText(m_model.Description());
    FillIncludeGrid(m_checkedGrid, m_model.CheckedRows());
    // The selected folder's list of subjects stays the same; a repaint is enough to fetch their
    // new ticks.
    m_selectedGrid->viewport()->update();
}

void CSubjectsIncludeDlg::ClickFolderBox(const QString &folder)
{
    if (QTreeWidgetItem *node = m_tree->FindNode(folder))
        ToggleFolder(node);
}

// With no current node the model gets no folder. The Selected and Labels grids list the same
// subjects, so both are refilled.
void CSubjectsIncludeDlg::OnTreeSelection()
{
    QTreeWidgetItem *current = m_tree->currentItem();
    m_model.SelectFolder(current ? m_tree->NodeFolder(current) : std::nullopt);
    FillIncludeGrid(m_selectedGrid, m_model.SelectedRows());
    FillLabelsGrid();
}

void CSubjectsIncludeDlg::OnTab(int index)
{
    m_checkedGrid->setVisible(index == 0);
    m_selectedGrid->setVisible(index == 1);
    m_labelsGrid->setVisible(index == 2);
}

void CSubjectsIncludeDlg::accept()
{
    // Ends open edits first, so that a label still being typed reaches the model before it is
    // written out.
    for (CMyGridCtrl *grid : {m_checkedGrid, m_selectedGrid, m_labelsGrid})
        if (grid->IsEditing())
            grid->EndEditing();
    if (m_model.HasCopiesSource()) {
        std::uint16_t extra = 0;
        // A refused number keeps the dialog open, with the description and the result set not yet
        // touched.
        if (!ReadExtraCopiesField(m_extraCopies, extra, this))
            return;
        m_model.SetExtraCopies(extra);
        m_model.SetCopiesFromOrder(m_copiesFromOrder->isChecked());
    }
    m_description = m_descriptionEdit->text();
    // Comes after the copies settings are stored, so that the set is written from the model's
    // final state.
    m_model.WriteTo(m_items);
    QDialog::accept();
}

// The dialog edits its own copies, so on cancel both `name` and `items` keep their values. The
// copies callback holds the document by reference, which is sound because the dialog ends within
// this call.
bool RunSubjectsInclude(CTheDocument &doc, QString &name, CItemsSet &items, bool wizard, QWidget *parent)
{
    CSubjectsIncludeDlg dialog(doc, name, items, true, wizard, parent, [&doc](const QString &item) {
        return JobOrders::Of(doc).GetOrderCompositeCopies(item);
    });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.Description();
    items = dialog.Items();
    return true;
}
