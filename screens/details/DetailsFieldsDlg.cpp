/*
 * Lets the user edit the field lists and tag texts of a job's definition, and holds two smaller
 * dialogs, one for tag texts and one for choosing a text field. The definition is copied into the
 * sheet, each page shows one of the sheet's lists in a grid, and edits stay in the grid until
 * accept has every page rebuild its list from the rows. Only then does the caller get the
 * definition back, so a cancelled sheet changes nothing for it. SetDefinition must come before
 * exec, because the pages fill their grids as they are built.
 */
#include "screens/details/DetailsFieldsDlg.h"

#include "screens/details/DetailsFieldPicker.h"
#include "screens/details/DetailsMetrics.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "controls/GridCtrl.h"
#include "controls/MenuListCtl.h"
#include "document/details/Details.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QCursor>
#include <QGroupBox>
#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

namespace {

// The codes are the values held by the Special column and by a field's special member; 0, like any
// code not listed, reads as "[none]".
QString DetailsRoleText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("whole name");
    case 2: return QStringLiteral("first name");
    case 3: return QStringLiteral("last name");
    case 4: return QStringLiteral("middle name");
    case 5: return QStringLiteral("birthdate");
    case 6: return QStringLiteral("unique field");
    case 7: return QStringLiteral("order field");
    default: return QStringLiteral("[none]");
    }
}

// Reads the cell through its text, so a value that is not a number gives 0, the same type and role
// a new row starts with.
std::int16_t CellInt16(CGridCtrl *grid, int row, int col)
{
    const Variant value = grid->GetItemValue(row, col);
    return std::int16_t(VariantToText(value).toInt());
}

} // namespace

// ---- the page ----------------------------------------------------------------------------------------

CDetailsFieldsDlg::CDetailsFieldsPpg::CDetailsFieldsPpg(CDetailsFieldsDlg *sheet, CDetailsFields *target,
                                                         CDetailsTags *tags, std::vector<int> specials,
                                                         QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_target(target), m_tags(tags), m_specials(std::move(specials))
{
    setFont(DetailsTemplateFont());
    ui::DialogLayout layout(this);
    layout.Label(QStringLiteral("&Fields"), 7, 7, 60);
    m_grid = layout(new CGridCtrl(this), 3001, 7, 18, 230, 160);
    auto *add = layout.Button(QStringLiteral("&Add"), 3002, 7, 182, 50, 14);
    m_remove = layout.Button(QStringLiteral("&Remove"), 3003, 61, 182, 50, 14);
    auto *tagsButton = layout.Button(QStringLiteral("As &tags ..."), CDetailsFieldsDlg::IDC_AS_TAGS, 115, 182, 60, 14);
    m_up = layout.Button(QStringLiteral("\u25B2"), 3004, 241, 146, 20, 14);
    m_down = layout.Button(QStringLiteral("\u25BC"), 3005, 241, 164, 20, 14);
    const ui::DialogBaseUnits units = layout.Units();

    m_grid->SetEditable(TRUE);
    m_grid->SetListMode(TRUE);
    m_grid->SetSingleSelection(TRUE);
    m_grid->SetColumnResize(FALSE);
    m_grid->SetHeadingClicks(FALSE);
    m_grid->SetColumnCount(4);
    m_grid->SetFixedRowCount(1);
    m_grid->SetFixedColumnCount(1);
    m_grid->SetRowHeight(0, units.cy * 9 / 8);
    // With a base unit 6 wide, 6 * 6.5 / 4 = 9.75 gives 9 pixels.
    m_grid->SetColumnWidth(0, int(std::trunc(units.cx * 6.5 / 4)));
    const QStringList headings = QStringLiteral("Name|Type|Special").split(QLatin1Char('|'));
    for (int col = 1; col <= 3; ++col) {
        GRIDITEM item;
        item.row = 0;
        item.col = col;
        item.mask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        item.text = headings[col - 1];
        item.textIsNull = 0;
        item.format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        m_grid->SetItem(&item);
    }
    for (int col : {2, 3}) {
        GRIDITEM item;
        item.mask = GRID_MASK_TYPE;
        item.type = 1;
        m_grid->SetColumnDefaults(col, item);
    }
    // The cells hold 16-bit codes and the choices supply the texts shown for them. FillGrid, Add
    // and these choices all use the same 16-bit form.
    CGridCtrl::GRID_COLUMN_CHOICES types;
    for (int type : {0, 1, 3, 6})
        types.choices.GetForWrite().push_back({Variant(std::int16_t(type)), DetailFieldTypeText(type)});
    m_grid->SetColumnChoices(2, types);
    CGridCtrl::GRID_COLUMN_CHOICES roles;
    // Code 0 is offered on every page so that a role can be taken away again; the other roles are
    // those the sheet allows for this kind of field.
    roles.choices.GetForWrite().push_back({Variant(std::int16_t(0)), DetailsRoleText(0)});
    for (int code : m_specials)
        roles.choices.GetForWrite().push_back({Variant(std::int16_t(code)), DetailsRoleText(code)});
    m_grid->SetColumnChoices(3, roles);
    // The columns share the grid's width 38 : 20 : 20, the Special column none where the page
    // offers no roles: the proportional fit takes the widths it finds as its shares, and keeps
    // them at every later resize (the page's first showing among them).
    m_grid->SetColumnWidth(1, 38);
    m_grid->SetColumnWidth(2, 20);
    m_grid->SetColumnWidth(3, m_specials.empty() ? 0 : 20);
    m_grid->SetProportionalColumns();

    FillGrid();
    // The tag dialog works on this copy, and OnOK writes it back. A page built without tags has
    // nothing to edit, so its button is hidden.
    if (m_tags)
        m_working = *m_tags;
    else
        tagsButton->hide();
    connect(add, &QPushButton::clicked, this, [this] { Add(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { Remove(); });
    connect(m_up, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { Move(1); });
    connect(tagsButton, &QPushButton::clicked, this, [this] { EditTags(); });
    // Remove, Up and Down act on the focused row, so their state has to follow each change of row.
    m_grid->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == GRIDN_ROWSELCHANGED || code == GRIDN_FOCUSCHANGED)
            UpdateButtons();
        return 0;
    });
    // The grid was filled before the handler was set, so the first state of the buttons has to be
    // worked out here.
    UpdateButtons();
}

void CDetailsFieldsDlg::CDetailsFieldsPpg::FillGrid()
{
    // Painting is held off while the rows go in, and the state found is put back afterwards.
    const BOOL redraw = m_grid->SetRedraw(FALSE);
    for (std::int32_t i = 0; i < m_target->GetCount(); ++i) {
        const CDetailsFields::FIELD &field = m_target->GetAt(i);
        const int row = m_grid->InsertRow(QString());
        m_grid->SetItemText(row, 1, field.name);
        m_grid->SetItemValue(row, 2, Variant(std::int16_t(field.type)));
        m_grid->SetItemValue(row, 3, Variant(std::int16_t(field.special)));
        // The id travels with the row unseen. BuildFieldList uses it to recognise a field that was
        // renamed or moved.
        m_grid->SetRowValue(row, Variant(field.id));
    }
    m_grid->SetRedraw(redraw, TRUE);
}

// Row 0 is the heading, so fields start at row 1. With three fields, focus on row 1 allows Remove
// and Down, row 2 allows all three, and row 3 allows Remove and Up; a lone field can only be
// removed.
void CDetailsFieldsDlg::CDetailsFieldsPpg::UpdateButtons()
{
    const int row = m_grid->GetFocusCell().row;
    const int last = m_grid->GetRowCount() - 1;
    m_remove->setEnabled(row > 0);
    m_up->setEnabled(row > 1);
    m_down->setEnabled(row > 0 && row != last);
}

// Starts a field of type 0 without a role and opens its name for typing. The row is given no id,
// which is how BuildFieldList knows the field is new.
void CDetailsFieldsDlg::CDetailsFieldsPpg::Add()
{
    const int row = m_grid->InsertRow(QString());
    m_grid->SetItemValue(row, 2, Variant(std::int16_t(0)));
    m_grid->SetItemValue(row, 3, Variant(std::int16_t(0)));
    m_grid->SetCurrentRow(row, true);
    m_grid->SetFocusCell(row, 1);
    m_grid->setFocus();
    m_grid->EditFocusCell();
    UpdateButtons();
}

// Takes the row out of the grid only; the sheet's list keeps the field until OnOK replaces it. The
// buttons are worked out again because the rows below have moved up.
void CDetailsFieldsDlg::CDetailsFieldsPpg::Remove()
{
    const int row = m_grid->GetFocusCell().row;
    if (row > 0)
        m_grid->DeleteRow(row);
    UpdateButtons();
}

// Swaps the focused row with its neighbour, -1 for up and 1 for down. The row order becomes the
// field order when the list is built.
void CDetailsFieldsDlg::CDetailsFieldsPpg::Move(int delta)
{
    const int row = m_grid->GetFocusCell().row;
    const int other = row + delta;
    // Refuses a swap with the heading row or past the last row, and does nothing when no field row
    // has the focus.
    if (row <= 0 || other <= 0 || other >= m_grid->GetRowCount())
        return;
    m_grid->SwapRows(row, other);
    // The focus goes along with the moved field, so pressing the button again moves the same field
    // further.
    m_grid->SetCurrentRow(other, true);
    m_grid->SetFocusCell(other, 1);
    UpdateButtons();
}

// Reads the rows from top to bottom into the result, matching each with the field it came from in
// m_target. It stops at the first duplicate name or role, focuses that cell and returns false; the
// result then holds only the rows before it and must be dropped. A grid without rows gives an
// empty list and true.
bool CDetailsFieldsDlg::CDetailsFieldsPpg::BuildFieldList(CDetailsFields &result)
{
    result.RemoveAll();
    // A name still being typed is in the cell's editor, so editing is ended before the cells are
    // read.
    if (m_grid->IsEditing())
        m_grid->EndEditing();
    for (int row = 1; row < m_grid->GetRowCount(); ++row) {
        CDetailsFields::FIELD field;
        const QString rowId = VariantToText(m_grid->GetRowValue(row));
        field.name = m_grid->GetItemText(row, 1);
        field.type = CellInt16(m_grid, row, 2);
        field.special = CellInt16(m_grid, row, 3);
        // The row's id is kept when the target knows it, even under a new name. An id the target
        // does not know gives way to the id of the target's field of the same name, if there is
        // one, and otherwise stays. A row without an id gets a new one, which is not written back
        // to the row, so each build of the list gives that row a different id.
        if (!rowId.isEmpty() && m_target->HasId(rowId))
            field.id = rowId;
        else if (!rowId.isEmpty() && m_target->HasName(field.name))
            field.id = m_target->GetByName(field.name).id;
        else if (!rowId.isEmpty())
            field.id = rowId;
        else
            field.id = NewObjectIDText();
        if (m_target->HasId(field.id)) {
            // The two texts a field carries stay with it.
            field.extra1 = m_target->GetById(field.id).extra1;
            field.extra2 = m_target->GetById(field.id).extra2;
        }
        // Each row is compared with the rows already taken, so the later one of a pair is
        // reported: if rows 1 and 4 share a name, row 4 gets the focus.
        if (result.HasName(field.name)) {
            m_grid->SetFocusCell(row, 1);
            ShowMessageBox(QStringLiteral("Duplicate field names are not allowed"), QString(), MB_OK, this);
            return false;
        }
        // Role 0 means none and may repeat; any other role can belong to one field only.
        if (field.special != 0 && result.HasSpecial(field.special)) {
            m_grid->SetFocusCell(row, 3);
            ShowMessageBox(QStringLiteral("Duplicate special fields are not allowed"), QString(), MB_OK, this);
            return false;
        }
        ReportExceptions([&] { result.Add(field); });
    }
    return true;
}

// Builds the list only to check it and throws it away, leaving the sheet's list as it was. It runs
// when the user leaves the page's tab and when the sheet is accepted.
bool CDetailsFieldsDlg::CDetailsFieldsPpg::OnKillActive()
{
    CDetailsFields scratch;
    return BuildFieldList(scratch);
}

bool CDetailsFieldsDlg::CDetailsFieldsPpg::OnOK()
{
    // Built apart from *m_target because BuildFieldList empties its result first, yet still looks
    // up ids and the two carried texts in the target. It also leaves the target whole when a
    // duplicate stops the build.
    CDetailsFields built;
    if (!BuildFieldList(built))
        return false;
    *m_target = built;
    if (m_tags)
        *m_tags = m_working;
    return true;
}

void CDetailsFieldsDlg::CDetailsFieldsPpg::EditTags()
{
    // The list comes from the grid, so the insert menu offers fields added or renamed since the
    // sheet opened. A duplicate has to be corrected before the tags can be edited.
    CDetailsFields built;
    if (!BuildFieldList(built))
        return;
    CDetailsTagsDlg dialog(m_working, &built, this);
    dialog.exec();
}

// ---- the sheet ---------------------------------------------------------------------------------------

CDetailsFieldsDlg::CDetailsFieldsDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Detail Fields"));
    setFont(DetailsTemplateFont());
}

CDetailsFieldsDlg::~CDetailsFieldsDlg() = default;

// The image fields and image tags get no page here; they are copied in so that GetDefinition hands
// them back unchanged.
void CDetailsFieldsDlg::SetDefinition(const DETAILSDEF &d)
{
    m_fileFields = d.fileFields;
    m_folderFields = d.folderFields;
    m_itemFields = d.itemFields;
    m_imageFields = d.imageFields;
    m_folderTags = d.folderTags;
    m_itemTags = d.itemTags;
    m_imageTags = d.imageTags;
}

void CDetailsFieldsDlg::GetDefinition(DETAILSDEF &d) const
{
    d.fileFields = m_fileFields;
    d.folderFields = m_folderFields;
    d.itemFields = m_itemFields;
    d.imageFields = m_imageFields;
    d.folderTags = m_folderTags;
    d.itemTags = m_itemTags;
    d.imageTags = m_imageTags;
}

void CDetailsFieldsDlg::BuildPages()
{
    // The pages are built once. They point at the sheet's own lists, so a later SetDefinition
    // would not refresh grids already filled.
    if (m_tabs)
        return;
    m_tabs = new QTabWidget(this);
    m_pages.push_back(new CDetailsFieldsPpg(this, &m_itemFields, &m_itemTags, {1, 2, 3, 4, 5, 6, 7}, m_tabs));
    m_pages.push_back(new CDetailsFieldsPpg(this, &m_folderFields, &m_folderTags, {6, 7}, m_tabs));
    m_pages.push_back(new CDetailsFieldsPpg(this, &m_fileFields, nullptr, {}, m_tabs));
    // Tabs and m_pages must keep the same order, since m_current serves as an index into both.
    m_tabs->addTab(m_pages[0], QStringLiteral("Subject Fields"));
    m_tabs->addTab(m_pages[1], QStringLiteral("Folder Fields"));
    m_tabs->addTab(m_pages[2], QStringLiteral("File Fields"));
    ui::DialogLayout layout(this);
    layout(m_tabs, -1, 4, 4, 272, 202);
    layout.OkCancel(160, 212, 222, 212);
    layout.FixedSize(280, 232);
    // Connected after the tabs are added, so the change of tab that adding the first one causes
    // does not run this check.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == m_current)
            return;
        // A page with a duplicate keeps the sheet on it.
        if (!m_pages[std::size_t(m_current)]->OnKillActive()) {
            // The tab has already switched by now, so it is set back to the page m_current still
            // names, with signals blocked during the correction.
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_current);
            return;
        }
        m_current = index;
    });
}

int CDetailsFieldsDlg::exec()
{
    BuildPages();
    return QDialog::exec();
}

void CDetailsFieldsDlg::accept()
{
    // The page in view is checked first, so its duplicate is reported before that of another page.
    if (!m_pages[std::size_t(m_current)]->OnKillActive())
        return;
    for (CDetailsFieldsPpg *page : m_pages) {
        // A page that was never opened has not been checked yet and can still fail here; the sheet
        // then turns to it and stays open. Pages before it have already written their lists, but
        // only to the sheet's copies.
        if (!page->OnOK()) {
            m_tabs->setCurrentWidget(page);
            return;
        }
    }
    QDialog::accept();
}

// Returns false on cancel and leaves the definition untouched; it is written only after every page
// has been accepted.
bool EditDetailsFieldsWithDialog(DETAILSDEF &definition, QWidget *parent)
{
    CDetailsFieldsDlg dialog(parent);
    dialog.SetDefinition(definition);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetDefinition(definition);
    return true;
}

// ---- tags --------------------------------------------------------------------------------------------

CDetailsTagsDlg::CDetailsTagsDlg(CDetailsTags &tags, const CDetailsFields *fields, QWidget *parent)
    : QDialog(parent), m_tags(tags), m_fields(fields)
{
    setWindowTitle(QStringLiteral("Details Tag Text"));
    setFont(DetailsTemplateFont());
    ui::DialogLayout layout(this);
    layout.Group(QStringLiteral("Uniquely identifying text for item"), 0, 7, 7, 200, 70);
    auto *default1 = layout(new QRadioButton(QStringLiteral("Use default"), this), 3103, 14, 19, 60, 10);
    auto *specific1 = layout(new QRadioButton(QStringLiteral("Specific"), this), 3104, 80, 19, 60, 10);
    m_identifying = layout(new QPlainTextEdit(this), IDC_IDENTIFYING_TEXT, 14, 32, 186, 38);
    layout.Group(QStringLiteral("Identifying text when displayed in match table"), 0, 7, 82, 200, 70);
    auto *default2 = layout(new QRadioButton(QStringLiteral("Use default"), this), 3023, 14, 94, 60, 10);
    auto *specific2 = layout(new QRadioButton(QStringLiteral("Specific"), this), 3024, 80, 94, 60, 10);
    m_matchTable = layout(new QPlainTextEdit(this), IDC_MATCH_TABLE_TEXT, 14, 107, 186, 38);
    layout.Label(QStringLiteral("Insert field:"), 7, 160, 44);
    auto *insert = layout(new QToolButton(this), 3031, 52, 157, 16, 14);
    insert->setText(QStringLiteral("@"));
    layout.OkCancel(100, 176, 157, 176);
    layout.FixedSize(214, 196);
    // Radio buttons with the same parent exclude each other by default. A group for each pair lets
    // both "Specific" buttons be checked together.
    auto *group1 = new QButtonGroup(this);
    group1->addButton(default1);
    group1->addButton(specific1);
    auto *group2 = new QButtonGroup(this);
    group2->addButton(default2);
    group2->addButton(specific2);
    specific1->setChecked(true);
    specific2->setChecked(true);
    default1->setEnabled(false);
    default2->setEnabled(false);
    // Line ends of CR LF become LF for the edit box: "a", CR LF, "b" is shown as two plain lines.
    auto shown = [](const QString &text) {
        QString out = text;
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return out;
    };
    // Of the four texts only those at 1 and 2 are edited; accept derives the other two from them.
    m_identifying->setPlainText(shown(m_tags.pairs[1].text));
    m_matchTable->setPlainText(shown(m_tags.pairs[2].text));
    m_identifying->setFocus();
    // The button must not take the focus when clicked: ChooseField and InsertField use the focused
    // edit box as the place to insert, and would find neither box otherwise.
    insert->setFocusPolicy(Qt::NoFocus);
    connect(insert, &QToolButton::clicked, this, [this] {
        const int index = ChooseField();
        if (index >= 0)
            InsertField(index);
    });
}

// Shows the field names as a menu at the mouse pointer and returns the chosen position. It gives
// -1 when there are no fields, when neither edit box has the focus, or when the menu is closed
// without a choice.
int CDetailsTagsDlg::ChooseField()
{
    if (!m_fields || m_fields->GetCount() == 0)
        return -1;
    QWidget *focus = focusWidget();
    if (focus != m_identifying && focus != m_matchTable)
        return -1;
    QMenu menu(this);
    // Each item carries its position plus one, which is taken off again below: the third field
    // carries 3 and comes back as 2.
    for (std::int32_t i = 0; i < m_fields->GetCount(); ++i)
        menu.addAction(m_fields->GetAt(i).name)->setData(i + 1);
    QAction *chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() - 1 : -1;
}

void CDetailsTagsDlg::InsertField(int index)
{
    if (!m_fields || index < 0 || index >= m_fields->GetCount())
        return;
    auto *edit = qobject_cast<QPlainTextEdit *>(focusWidget());
    if (edit != m_identifying && edit != m_matchTable)
        return;
    // A field named Grade goes in as @<Grade> at the cursor, replacing any selected text.
    edit->insertPlainText(QStringLiteral("@<") + m_fields->GetAt(index).name + QLatin1Char('>'));
}

void CDetailsTagsDlg::accept()
{
    auto stored = [](const QString &text) {
        QString out = text;
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return out;
    };
    m_tags.pairs[1].text = stored(m_identifying->toPlainText());
    m_tags.pairs[2].text = stored(m_matchTable->toPlainText());
    // The texts at 0 and 3 are copies of their neighbours: identifying text A and match table text
    // B are stored as A, A, B, B.
    m_tags.pairs[3].text = m_tags.pairs[2].text;
    m_tags.pairs[0].text = m_tags.pairs[1].text;
    QDialog::accept();
}

// ---- select field ------------------------------------------------------------------------------------

CSelectFieldDlg::CSelectFieldDlg(const CDetailsFields &fields, const QString &title, const QString &groupCaption,
                                 const QString &chosen, QWidget *parent)
    : QDialog(parent), m_fields(fields), m_chosen(chosen)
{
    setWindowTitle(title.isEmpty() ? QStringLiteral("Select field") : title);
    setFont(DetailsTemplateFont());
    ui::DialogLayout layout(this);
    layout.Group(groupCaption.isEmpty() ? QStringLiteral("Field to use") : groupCaption, 3391, 7, 7, 145, 36);
    m_list = layout(new CMenuListCtl(this), 3390, 14, 20, 80, 14);
    m_typeLabel = layout.Label(QString(), 100, 23, 48);
    m_typeLabel->setObjectName(QString::number(IDC_FIELD_TYPE));
    m_ok = layout.OkCancel(40, 50, 102, 50).ok;
    layout.FixedSize(159, 70);
    m_picker = std::make_unique<CDetailsFieldPicker>(m_list, m_typeLabel, m_fields);
    // Filled before the handler below is set, so filling the list does not run UpdateControls; the
    // call at the end sets the first state of the label and the OK button.
    m_picker->Fill(chosen);
    m_list->SetNotifyHandler([this](QWidget *, int, void *) -> LRESULT {
        UpdateControls();
        return 0;
    });
    UpdateControls();
}

CSelectFieldDlg::~CSelectFieldDlg() = default;

void CSelectFieldDlg::UpdateControls()
{
    m_picker->UpdateTypeLabel();
    // Only a text field can be accepted. "[undefined]" has type -1 and so disables the button as
    // well.
    m_ok->setEnabled(m_picker->CurrentType() == DetailFieldText);
}

void CSelectFieldDlg::accept()
{
    // The type is tested here again, so accept itself never takes anything but a text field.
    const CDetailsFields::FIELD *field = m_picker->Current();
    if (!field || field->type != DetailFieldText)
        return;
    // The choice is kept in capitals, Grade as GRADE. The picker compares names without regard to
    // case, so it finds the field again when this text is passed in as the chosen one.
    m_chosen = field->name.toUpper();
    QDialog::accept();
}
