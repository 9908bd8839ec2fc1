/*
 * Edits the list of workspaces in one dialog and picks one by its code in another, both through
 * the same grid class. The grid owns a heap copy of each record and keeps its address in the row's
 * item data. Row changes reach the dialogs through the notify handler, which brings the other
 * controls in line with the current row. The editing dialog's handlers write into the grid's
 * copies at once, while the caller's list is replaced only when accept finds every code valid. The
 * selecting dialog just returns a code.
 */
#include "app/WorkspacesDlg.h"

#include "app/SearchPaths.h"
#include "design/DesignDialogs.h"
#include "document/Document.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"
#include "screens/details/DetailsFieldsDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <set>
#include <utility>

namespace {

const QString kBlankCode = QStringLiteral("Blank code not allowed.");         // 1650
const QString kDuplicateCode = QStringLiteral("Duplicate codes not allowed."); // 1648

// The dialog is the table's parent and deletes it. SetUp has to come after this call, since it
// takes the headings from the window title set here.
CWorkspaceTable *MakeWorkspaceTable(QWidget *dialog, const ui::DialogLayout &layout, int x, int y)
{
    auto *table = new CWorkspaceTable(dialog);
    table->Create(layout.Rect(x, y, 139, 70), dialog, CWorkspacesDlg::IDC_TABLE); // the same id in both dialogs
    ui::MarkTemplatePlaced(table);
    table->setObjectName(QString::number(CWorkspacesDlg::IDC_TABLE));
    // The header texts come from the control's window text, fields split at "|".
    table->setWindowTitle(QStringLiteral("Code|Description"));
    return table;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

CWorkspaceTable::CWorkspaceTable(QWidget *parent) : CGridCtrl(parent) {}

CWorkspaceTable::~CWorkspaceTable()
{
    // Must happen here, while the grid's rows and their item data still exist.
    FreeRecords();
}

// Meant for a new table, since it frees no records of earlier rows. Row 0 holds the headings and
// column 0 is fixed, so records start at row 1, with the code in column 1 and the description in
// column 2.
void CWorkspaceTable::SetUp(const std::list<WORKSPACE> &list, bool editable)
{
    SetListMode(TRUE);
    SetSingleSelection(TRUE);
    SetHeadingClicks(FALSE);
    SetColumnResize(TRUE);
    SetEditable(editable ? TRUE : FALSE);
    SetEditOnFirstClick(editable);
    SetTypingEdits(editable);
    SetColumnCount(3);
    SetRowCount(1);
    SetFixedRowCount(1);
    SetFixedColumnCount(1);
    const QSize base = DialogBaseUnits();
    // Dialog units again: with base units of 8 x 16 the heading is 18 pixels high and the fixed
    // column 13 wide.
    SetRowHeight(0, base.height() * 9 / 8);
    SetColumnWidth(0, int(base.width() * 6.5 / 4));
    // A fifth of the table's width; its view is laid out only when first shown, so the
    // table's own width is measured, not the view's.
    SetColumnWidth(1, int(0.2 * contentsRect().width()));
    SetFillColumn(2);
    const QStringList headers = windowTitle().split(QLatin1Char('|'));
    for (int col = 1; col <= 2 && col - 1 < headers.size(); ++col)
        CGridCtrl::SetItemText(0, col, headers[col - 1]);
    SetRedraw(FALSE);
    // The table gets copies, so edits do not touch the caller's list.
    for (const WORKSPACE &record : list)
        AppendRecord(new WORKSPACE(record));
    SetRedraw(TRUE, TRUE);
}

// Takes ownership of the record, which must come from new; RemoveRecordRow or FreeRecords deletes
// it.
int CWorkspaceTable::AppendRecord(WORKSPACE *record)
{
    const int row = InsertRow(QString());
    // The record's address in the pointer-sized item data: a 32-bit value cannot hold it.
    SetItemData(row, 0, reinterpret_cast<std::uintptr_t>(record));
    CGridCtrl::SetItemText(row, 1, record->code);
    CGridCtrl::SetItemText(row, 2, record->description);
    return row;
}

WORKSPACE *CWorkspaceTable::Record(int row) const
{
    // The heading row, -1 and rows past the end give null, so callers can pass CurrentRow()
    // unchecked and test only the result.
    if (row < 1 || row >= GetRowCount())
        return nullptr;
    return reinterpret_cast<WORKSPACE *>(GetItemData(row, 0));
}

void CWorkspaceTable::RemoveRecordRow(int row)
{
    WORKSPACE *record = Record(row);
    if (!record)
        return;
    // Cleared before the delete, so that a text request during DeleteRow cannot reach the freed
    // record through GetItemText.
    SetItemData(row, 0, 0);
    delete record;
    DeleteRow(row);
    update();
}

// Goes by the focus cell, not the selection, and gives -1 on the heading or when no valid row has
// the focus.
int CWorkspaceTable::CurrentRow() const
{
    const int row = GetFocusCell().row;
    return row >= 1 && row < GetRowCount() ? row : -1;
}

void CWorkspaceTable::FreeRecords()
{
    for (int row = 1; row < GetRowCount(); ++row) {
        delete Record(row);
        // The rows remain, but Record now gives null for them and a second call deletes nothing.
        SetItemData(row, 0, 0);
    }
}

// The record is the authority for code and description; the grid's own text serves the headings
// and rows without a record.
QString CWorkspaceTable::GetItemText(int row, int col)
{
    if (WORKSPACE *record = Record(row)) {
        if (col == 1)
            return record->code;
        if (col == 2)
            return record->description;
    }
    return CGridCtrl::GetItemText(row, col);
}

BOOL CWorkspaceTable::SetItemText(int row, int col, const QString *text)
{
    // Keeps the record in step with the cell, so accept reads edited values straight from the
    // records. A null text leaves the record alone and is still passed on to the grid.
    if (WORKSPACE *record = Record(row); record && text) {
        if (col == 1)
            record->code = *text;
        else if (col == 2)
            record->description = *text;
    }
    return CGridCtrl::SetItemText(row, col, text);
}

// ---------------------------------------------------------------------------------------------------------

CWorkspacesDlg::CWorkspacesDlg(CWorkspaces &workspaces, AspectRatiosEditor aspectRatios, QWidget *parent)
    : QDialog(parent), m_workspaces(workspaces), m_aspectRatios(std::move(aspectRatios))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Workspaces"));
    ui::DialogLayout layout(this);
    m_enable = layout.Check(QStringLiteral("&Enable workspaces functionality (prompt for workspace on File, New)"),
                            IDC_ENABLE, 7, 5, 233);
    QLabel *label = layout.Label(QStringLiteral("&Workspaces"), 7, 20, 41);
    m_table = MakeWorkspaceTable(this, layout, 7, 32);
    label->setBuddy(m_table);
    m_new = layout.Button(QStringLiteral("&New"), IDC_NEW, 7, 106, 50, 14);
    m_remove = layout.Button(QStringLiteral("&Remove"), IDC_REMOVE, 60, 106, 50, 14);
    m_up = layout.Button(QString(), IDC_UP, 149, 34, 14, 14);
    m_down = layout.Button(QString(), IDC_DOWN, 149, 50, 14, 14);
    m_up->setIcon(DesignDialogIcon(IDB_MOVE_UP));
    m_down->setIcon(DesignDialogIcon(IDB_MOVE_DOWN));
    layout.Group(QStringLiteral("Workspace &settings"), "settings", 170, 30, 154, 72);
    const char *labels[3] = {"Aspect ratio && head &guides:", "Details &fields:", "&Templates:"};
    const int labelY[3] = {42, 65, 84}, labelH[3] = {16, 8, 8};
    const int boxY[3] = {45, 64, 83}, setY[3] = {43, 62, 81};
    // The index has one meaning throughout: 0 aspect ratios, 1 details fields, 2 templates. It is
    // also the bit number in the record's flags, so the labels, the Set connections below and the
    // flag bits must keep the same order.
    for (int i = 0; i < 3; ++i) {
        QLabel *l = layout.Label(QString::fromLatin1(labels[i]), 176, labelY[i], 43, labelH[i]);
        l->setWordWrap(true);
        m_useDefault[i] = layout.Check(QStringLiteral("use default"), IDC_ASPECT_DEFAULT + 2 * i, 225, boxY[i], 49);
        m_set[i] = layout.Button(QStringLiteral("Set"), IDC_ASPECT_SET + 2 * i, 278, setY[i], 38, 14);
        l->setBuddy(m_useDefault[i]);
        // It has to be clicked, not toggled: RefreshSettings ticks the boxes one after another,
        // and a toggled signal after the first would make OnUseDefault write the previous row's
        // other ticks into the new record.
        connect(m_useDefault[i], &QCheckBox::clicked, this, [this] { OnUseDefault(); });
    }
    layout.OkCancel(218, 113, 272, 113);
    layout.FixedSize(329, 134);

    m_table->SetUp(workspaces.List(), true);
    // Installed once the table is filled and the buttons exist, since RefreshSettings uses them
    // all.
    m_table->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == GRIDN_ROWSELCHANGED || code == GRIDN_FOCUSCHANGED)
            RefreshSettings();
        return 0;
    });
    connect(m_new, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_enable, &QCheckBox::clicked, this, [this] { RefreshButtons(); });
    connect(m_set[0], &QPushButton::clicked, this, [this] { OnSetAspectRatios(); });
    connect(m_set[1], &QPushButton::clicked, this, [this] { OnSetDetails(); });
    connect(m_set[2], &QPushButton::clicked, this, [this] { OnSetTemplates(); });
    m_enable->setChecked(workspaces.enabled);
    RefreshSettings();
}

CWorkspacesDlg::~CWorkspacesDlg() = default;

void CWorkspacesDlg::RefreshButtons()
{
    const int row = m_table->CurrentRow();
    m_remove->setEnabled(row >= 1);
    // Row 1 cannot go up because row 0 is the heading. With three workspaces GetRowCount() is 4,
    // so row 3 cannot go down.
    m_up->setEnabled(row >= 2);
    m_down->setEnabled(row >= 1 && row + 1 < m_table->GetRowCount());
}

void CWorkspacesDlg::RefreshSettings()
{
    const WORKSPACE *record = m_table->Record(m_table->CurrentRow());
    for (int i = 0; i < 3; ++i) {
        if (record) {
            // A set bit means the default applies and there is nothing to set. Flags of 5 (binary
            // 101) tick the first and third boxes and enable only the Set button for the details
            // fields.
            const bool useDefault = (record->flags >> i) & 1;
            m_useDefault[i]->setEnabled(true);
            m_useDefault[i]->setChecked(useDefault);
            m_set[i]->setEnabled(!useDefault);
        } else {
            m_useDefault[i]->setEnabled(false);
            m_set[i]->setEnabled(false);
        }
    }
    // Without an aspect-ratio dialog in the program its "Set" stays off rather than do nothing.
    if (!m_aspectRatios)
        m_set[0]->setEnabled(false);
    RefreshButtons();
}

// A new workspace starts from the program's current default settings, and editing opens on its
// code straight away.
void CWorkspacesDlg::OnNew()
{
    auto *record = new WORKSPACE;
    const CAspectRatios &defaults = GetDefaultAspectRatios();
    record->aspectRatios.guides = defaults.guides; // shared until one of them changes it
    record->aspectRatios.trim = defaults.trim;
    record->aspectRatios.headGuide = defaults.headGuide;
    record->details = GetDefaultDetailsDef();
    const std::vector<QString> &designs = DesignsSearchPaths().items();
    record->templates = JoinTemplateFolders(QStringList(designs.begin(), designs.end()));
    // From here on the table owns the record.
    const int row = m_table->AppendRecord(record);
    m_table->SetCurrentRow(row, true);
    m_table->SetFocusCell(row, 1);
    // The grid takes the focus before the cell editor opens, so that typing goes into the code.
    m_table->setFocus();
    RefreshSettings();
    m_table->EditFocusCell();
    RefreshButtons();
}

void CWorkspacesDlg::OnRemove()
{
    // Ends the edit while its row still exists; afterwards the row number would belong to another
    // record. With no current row the removal does nothing.
    m_table->EndEditing();
    m_table->RemoveRecordRow(m_table->CurrentRow());
    RefreshSettings();
}

void CWorkspacesDlg::OnMove(int step)
{
    m_table->EndEditing();
    const int row = m_table->CurrentRow();
    const int other = row + step;
    // Stops at both ends: with three workspaces, row 3 plus 1 gives 4, the row count, and row 1
    // minus 1 gives the heading.
    if (row < 1 || other < 1 || other >= m_table->GetRowCount())
        return;
    // This changes the order that gets saved, because accept walks the rows from top to bottom.
    m_table->SwapRows(row, other);
    m_table->SetCurrentRow(other, true);
    m_table->SetFocusCell(other, 1);
    m_table->update();
    RefreshSettings();
}

void CWorkspacesDlg::OnUseDefault()
{
    WORKSPACE *record = m_table->Record(m_table->CurrentRow());
    if (!record)
        return;
    // Rewrites all three bits from the boxes and keeps any others. Unticking the third box turns
    // flags of 5 into 1, and the refresh then enables its Set button.
    for (int i = 0; i < 3; ++i) {
        if (m_useDefault[i]->isChecked())
            record->flags |= (1 << i);
        else
            record->flags &= ~(1 << i);
    }
    RefreshSettings();
}

void CWorkspacesDlg::OnSetAspectRatios()
{
    WORKSPACE *record = m_table->Record(m_table->CurrentRow());
    if (!record || !m_aspectRatios)
        return;
    WORKSPACE copy(*record); // a guide list of its own for the dialog to edit
    // The record takes the edited copy only when the editor answers true; otherwise the copy is
    // dropped.
    if (m_aspectRatios(copy.aspectRatios, true, this))
        record->aspectRatios = copy.aspectRatios;
}

void CWorkspacesDlg::OnSetDetails()
{
    WORKSPACE *record = m_table->Record(m_table->CurrentRow());
    if (!record)
        return;
    // Edited as a copy too, so cancelling leaves the record as it was.
    DETAILSDEF definition = record->details;
    if (EditDetailsFieldsWithDialog(definition, this))
        record->details = definition;
}

void CWorkspacesDlg::OnSetTemplates()
{
    WORKSPACE *record = m_table->Record(m_table->CurrentRow());
    if (!record)
        return;
    QString folders = record->templates;
    CTemplatePathsDlg dialog(folders, this);
    // The folder text goes back into the record only after OK.
    if (dialog.exec() == QDialog::Accepted)
        record->templates = folders;
}

void CWorkspacesDlg::accept()
{
    // Ends an open cell edit before the codes are checked.
    m_table->EndEditing();
    // WorkspaceCodeLess decides which codes count as equal. The first of two equal codes goes in,
    // the later one fails to insert, and so the later row is reported.
    std::set<QString, WorkspaceCodeLess> codes;
    for (int row = 1; row < m_table->GetRowCount(); ++row) {
        const WORKSPACE *record = m_table->Record(row);
        if (!record)
            continue;
        const QString *problem = nullptr;
        if (record->code.isEmpty())
            problem = &kBlankCode;
        else if (!codes.insert(record->code).second)
            problem = &kDuplicateCode;
        if (problem) {
            ShowMessageBox(*problem, QString(), MB_OK, this);
            // Puts the user on the code at fault and keeps the dialog open. Only the first problem
            // is reported, and the caller's list has not been touched yet.
            m_table->SetCurrentRow(row, true);
            m_table->SetFocusCell(row, 1);
            m_table->setFocus();
            RefreshSettings();
            return;
        }
    }
    m_workspaces.enabled = m_enable->isChecked();
    // Reached only when every row has passed. The list is rebuilt from the rows, which covers
    // additions, removals, edits and moves at once.
    m_workspaces.RemoveAll();
    for (int row = 1; row < m_table->GetRowCount(); ++row)
        if (const WORKSPACE *record = m_table->Record(row))
            m_workspaces.Add(*record);
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------------

CWorkspaceSelectDlg::CWorkspaceSelectDlg(CWorkspaces &workspaces, QString &result, QWidget *parent)
    : QDialog(parent), m_result(result)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Select Workspace"));
    ui::DialogLayout layout(this);
    QLabel *codeLabel = layout.Label(QStringLiteral("&Code"), 7, 8, 18);
    m_code = layout(new QLineEdit(this), IDC_CODE, 31, 7, 44, 13);
    codeLabel->setBuddy(m_code);
    QPushButton *none = layout.Button(QStringLiteral("&No workspace"), IDC_NO_WORKSPACE, 88, 7, 58, 14);
    QLabel *label = layout.Label(QStringLiteral("&Workspaces"), 7, 24, 41);
    m_table = MakeWorkspaceTable(this, layout, 7, 36);
    label->setBuddy(m_table);
    m_ok = layout.OkCancel(42, 116, 96, 116).ok;
    layout.FixedSize(153, 137);

    m_table->SetUp(workspaces.List(), false);
    // Maps each code to its row. The numbers stay valid because this table is not editable and the
    // dialog neither adds nor moves rows.
    for (int row = 1; row < m_table->GetRowCount(); ++row)
        m_index[m_table->Record(row)->code] = row;
    m_table->SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
        if (code == GRIDN_ROWSELCHANGED || code == GRIDN_FOCUSCHANGED) {
            const WORKSPACE *current = m_table->Record(m_table->CurrentRow());
            // Without the flag, setting the text would run OnCodeChanged, which resets the
            // selection and so works against the row change being handled.
            m_settingCode = true;
            m_code->setText(current ? current->code : QString());
            m_settingCode = false;
            RefreshOk();
        } else if (code == GRIDN_DBLCLK) {
            (void)record;
            if (const WORKSPACE *current = m_table->Record(m_table->CurrentRow()))
                m_result = current->code;
            QDialog::accept();
        }
        return 0;
    });
    connect(m_code, &QLineEdit::textChanged, this, [this] {
        if (!m_settingCode)
            OnCodeChanged();
    });
    connect(none, &QPushButton::clicked, this, [this] {
        // An empty result with an accepted dialog means no workspace was wanted, which the caller
        // can tell from Cancel. The base class's accept is called because this class's own would
        // store the current row's code.
        m_result.clear();
        QDialog::accept();
    });
    // The empty box has sent no change signal yet, so the selection and the OK button get their
    // first state here.
    OnCodeChanged();
    m_code->setFocus();
}

CWorkspaceSelectDlg::~CWorkspaceSelectDlg() = default;

void CWorkspaceSelectDlg::OnCodeChanged()
{
    // Looks up the whole text, not a beginning: with a code AB in the list, typing A alone selects
    // nothing.
    const auto it = m_index.find(m_code->text());
    if (it != m_index.end()) {
        m_table->ResetSelection();
        m_table->SetCurrentRow(it->second, true);
        m_table->EnsureVisible(it->second, 1);
    } else {
        m_table->ResetSelection();
    }
    m_table->update();
    RefreshOk();
}

void CWorkspaceSelectDlg::RefreshOk()
{
    m_ok->setEnabled(m_table->CurrentRow() >= 1);
}

void CWorkspaceSelectDlg::accept()
{
    const WORKSPACE *current = m_table->Record(m_table->CurrentRow());
    // With no current row the dialog stays open and the caller's result is left as it was.
    if (!current)
        return;
    m_result = current->code;
    QDialog::accept();
}
