/*
 * Builds and runs the modal dialogs that edit a template's header texts, the list of template
 * folders and a set of cut marks, and draws the small pictures they use. Each dialog fills its
 * controls from the caller's data when it is constructed and hands edits back only in accept(), so
 * closing it any other way leaves that data alone. The folder list works directly on its grid
 * rows, and the paths dialog merely passes text in and out of it. The cut mark table is typed for
 * one unit at a time: FillTable records that unit in m_shownUnits, and ReadTable relies on it to
 * interpret the cells.
 */
#include "design/DesignDialogs.h"

#include "common/TextLines.h"
#include "common/Utilities.h"
#include "controls/GridCtrl.h"
#include "controls/MenuListCtl.h"
#include "design/Design.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {

// The arrow of a move button, or the cut line of an axis picture, drawn at 16 x 16.
QPixmap DesignDialogPicture(int resource)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    if (resource == 103 || resource == 102) {
        // The two arrows mirror each other about the middle of the 16-pixel square: tip at 3, base
        // at 10 and shaft from 10 to 14 for up become 13, 6 and 2 to 6 for down.
        const bool up = resource == 103;
        const QPointF tip(8, up ? 3 : 13);
        const QPointF left(2, up ? 10 : 6), right(14, up ? 10 : 6);
        p.drawPolygon(QPolygonF{tip, left, right});
        p.drawRect(QRectF(6, up ? 10 : 2, 4, 4));
    } else {
        // Every id other than the two arrows ends here, and any id but IDB_CUT_HORIZONTAL gets the
        // left-to-right line. The cut for the horizontal axis is drawn from top to bottom, because
        // marks spaced along that axis cut across it.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0), 1));
        // The half-pixel corners put the one-pixel pen on pixel centres, so antialiasing does not
        // smear the outline over two pixels.
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
        if (resource == IDB_CUT_HORIZONTAL)
            p.drawLine(QPointF(8, 1), QPointF(8, 15));
        else
            p.drawLine(QPointF(1, 8), QPointF(15, 8));
    }
    return pixmap;
}

// Integer division of a base unit in quarters or eighths, as the templates size their tables.
int DesignBaseUnitPart(int base, double parts, int of)
{
    // The product and the quotient are computed in floating point and only the result is
    // truncated: a base of 6 with 6.5 quarters gives 39 / 4 = 9.75, hence 9.
    return int(base * parts / of);
}

} // namespace

QIcon DesignDialogIcon(int resource)
{
    return QIcon(DesignDialogPicture(resource));
}

// ---------------------------------------------------------------------------------------------------------
// Design Properties

CDesignPropertiesDlg::CDesignPropertiesDlg(CDesignTemplate &design, QWidget *parent)
    : QDialog(parent), m_design(design)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Design Properties"));
    setModal(true);
    ui::DialogLayout layout(this);
    const QString texts[4] = {design.description, design.key, design.priceCode, design.sizeCode};
    const int ids[4] = {IDC_DESCRIPTION, IDC_KEY, IDC_PRICE_CODE, IDC_SIZE_CODE};
    const char *labels[4] = {"&Description:", "&Key:", "&Price code", "&Size code"};
    // Rows are 18 dialog units apart. The index ties texts, ids, labels and m_edits together, and
    // accept() reads the edits back in this same order. The key field is narrower, ending at 60 +
    // 110 = 170, to leave room for the "(optional)" label at 174.
    for (int i = 0; i < 4; ++i) {
        QLabel *label = layout.Label(QString::fromLatin1(labels[i]), 7, 9 + 18 * i, 50);
        m_edits[i] = layout.Edit(ids[i], 60, 7 + 18 * i, i == 1 ? 110 : 150);
        m_edits[i]->setText(texts[i]);
        // The buddy link lets the label's & shortcut move the focus to its edit field.
        label->setBuddy(m_edits[i]);
    }
    layout.Label(QStringLiteral("(optional)"), 174, 27, 40);
    layout.OkCancel(106, 82, 160, 82);
    layout.FixedSize(217, 103);
}

// Writes through the reference taken at construction, so the template must outlive the dialog. The
// texts are stored exactly as typed, without trimming or checks.
void CDesignPropertiesDlg::accept()
{
    m_design.description = m_edits[0]->text();
    m_design.key = m_edits[1]->text();
    m_design.priceCode = m_edits[2]->text();
    m_design.sizeCode = m_edits[3]->text();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------------
// The folder list

CTemplateFolderList::CTemplateFolderList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TemplateFolderList"));
    ui::DialogLayout layout(this);
    QLabel *label = layout.Label(QStringLiteral("&Paths"), 0, 0, 40);
    m_grid = new CGridCtrl(this);
    m_grid->Create(layout.Rect(0, 11, 190, 100), this, IDC_GRID);
    ui::MarkTemplatePlaced(m_grid);
    m_grid->setObjectName(QString::number(IDC_GRID));
    // The list keeps its outline when it has no rows, as a list box does.
    m_grid->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setBuddy(m_grid);
    m_new = layout.Button(QStringLiteral("&New"), IDC_NEW, 196, 11, 50, 14);
    m_remove = layout.Button(QStringLiteral("&Remove"), IDC_REMOVE, 196, 28, 50, 14);
    m_browse = layout.Button(QStringLiteral("..."), IDC_BROWSE, 196, 45, 50, 14);
    // The move buttons show only an icon, so their tooltips are what names them. Together they
    // fill the 50 units of the buttons above: 196 to 220 and 222 to 246, the last being kWidthDu.
    m_up = layout.Button(QString(), IDC_UP, 196, 62, 24, 14);
    m_down = layout.Button(QString(), IDC_DOWN, 222, 62, 24, 14);
    m_up->setIcon(DesignDialogIcon(IDB_MOVE_UP));
    m_down->setIcon(DesignDialogIcon(IDB_MOVE_DOWN));
    m_up->setToolTip(QStringLiteral("Move up"));
    m_down->setToolTip(QStringLiteral("Move down"));
    setFixedSize(layout.Rect(0, 0, kWidthDu, kHeightDu).size());

    // Column 0 is a narrow fixed column and column 1 holds the folder. There is no heading row, so
    // folder rows count from 0, unlike in the cut mark table.
    m_grid->SetFixedColumnCount(1);
    m_grid->SetColumnWidth(0, DesignBaseUnitPart(layout.Units().cx, 6.5, 4));
    m_grid->SetColumnCount(2);
    GRIDITEM cell;
    cell.mask = GRID_MASK_TYPE;
    cell.type = GRID_TYPE_TEXT;
    m_grid->SetColumnDefaults(1, cell);
    m_grid->SetFillColumn(1);
    m_grid->SetEditable(TRUE);
    m_grid->SetSingleSelection(TRUE);
    // The notice code is ignored: whatever the grid reports, the buttons are worked out again from
    // its current state. The handler uses the button pointers, so it is installed after they are
    // created.
    m_grid->SetNotifyHandler([this](QWidget *, int, void *) -> LRESULT {
        UpdateButtons();
        return 0;
    });

    connect(m_new, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    UpdateButtons();
}

void CTemplateFolderList::SetText(const QString &text)
{
    QStringList folders;
    // Works on a copy, because extracting a field consumes the text; the loop ends when nothing is
    // left. "A", TAB, TAB, "B" gives three rows with an empty one in the middle, and "A", TAB
    // gives "A" and an empty row. An empty text gives no rows.
    QString line = text;
    while (!line.isEmpty())
        folders << TrimSpaces(ExtractDelimitedField(line, QLatin1Char('\t')));
    // A text ending in a TAB ends with an empty field.
    if (text.endsWith(QLatin1Char('\t')))
        folders << QString();
    SetFolders(folders);
}

QString CTemplateFolderList::Text() const
{
    return Folders().join(QLatin1Char('\t'));
}

void CTemplateFolderList::SetFolders(const QStringList &folders)
{
    // Redrawing is held off while the rows are replaced, so the half-filled list is not painted.
    // The old rows are dropped first; nothing is merged.
    m_grid->SetRedraw(FALSE);
    m_grid->SetRowCount(0);
    for (const QString &folder : folders) {
        const int row = m_grid->InsertRow(QString());
        m_grid->SetItemText(row, 1, folder);
    }
    m_grid->SetRedraw(TRUE);
    UpdateButtons();
}

QStringList CTemplateFolderList::Folders() const
{
    QStringList folders;
    for (int row = 0; row < m_grid->GetRowCount(); ++row)
        folders << m_grid->GetCellText(row, 1, FALSE);
    return folders;
}

// The row that the buttons act on, or -1 when the grid's focus cell lies outside the existing
// rows, as it can when the list is empty.
int CTemplateFolderList::CurrentRow() const
{
    const int row = m_grid->GetFocusCell().row;
    return row >= 0 && row < m_grid->GetRowCount() ? row : -1;
}

void CTemplateFolderList::UpdateButtons()
{
    // With three rows, row 0 can only move down, row 2 only up and row 1 both ways; a single row
    // cannot move at all. Without a current row only New stays enabled.
    const int row = CurrentRow();
    m_remove->setEnabled(row >= 0);
    m_browse->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < m_grid->GetRowCount() - 1);
}

void CTemplateFolderList::OnNew()
{
    const int row = m_grid->InsertRow(QString());
    m_grid->SetCurrentRow(row, true);
    // The focus cell must be on the new row before EditFocusCell, which opens the edit wherever
    // that cell is.
    m_grid->SetFocusCell(row, 1);
    m_grid->setFocus();
    m_grid->EditFocusCell();
    UpdateButtons();
}

void CTemplateFolderList::OnRemove()
{
    const int row = CurrentRow();
    if (row >= 0)
        m_grid->DeleteRow(row);
    m_grid->update();
    UpdateButtons();
}

void CTemplateFolderList::OnMove(int step)
{
    const int row = CurrentRow();
    // Both indexes need checking: with no current row, a step of 1 would give -1 + 1 = 0, which
    // looks like a valid target.
    const int other = row + step;
    if (row < 0 || other < 0 || other >= m_grid->GetRowCount())
        return;
    m_grid->SwapRows(row, other);
    // The current row follows the moved folder, so repeated clicks carry the same folder further
    // along.
    m_grid->SetCurrentRow(other, true);
    m_grid->SetFocusCell(other, 1);
    m_grid->update();
    UpdateButtons();
}

void CTemplateFolderList::OnBrowse()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    const QString current = m_grid->GetCellText(row, 1, FALSE);
    // An empty answer leaves the row's folder as it was.
    const QString chosen = BrowseForFolderOrKeep(this, current, QString());
    if (!chosen.isEmpty())
        m_grid->SetItemText(row, 1, chosen);
    m_grid->update();
    UpdateButtons();
}

// ---------------------------------------------------------------------------------------------------------
// Template Paths

CTemplatePathsDlg::CTemplatePathsDlg(QString &folders, QWidget *parent) : QDialog(parent), m_folders(folders)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Template Paths"));
    setModal(true);
    ui::DialogLayout layout(this);
    // The list keeps its edits in its own rows; the caller's string is only read here and is
    // written in accept(), so it must outlive the dialog.
    m_list = layout(new CTemplateFolderList(this), "TemplateFolderList", 7, 7, CTemplateFolderList::kWidthDu,
                    CTemplateFolderList::kHeightDu);
    m_list->SetText(folders);
    layout.OkCancel(149, 124, 203, 124);
    layout.FixedSize(260, 145);
}

void CTemplatePathsDlg::accept()
{
    m_folders = m_list->Text();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------------
// Cut Marks

CDesignCutMarksDlg::CDesignCutMarksDlg(const CUTMARKS &set, QWidget *parent) : QDialog(parent)
{
    // The dialog edits its own copy, which Marks() returns. The list is cleared before copying so
    // that it holds exactly the caller's marks, whatever a new CUTMARKS starts with.
    m_marks.changed = set.changed;
    m_marks.horizontal = set.horizontal;
    m_marks.units = set.units;
    m_marks.marks.clear();
    for (const CUTMARK &mark : set.marks)
        m_marks.marks.push_back(mark);

    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Cut Marks"));
    setModal(true);
    ui::DialogLayout layout(this);
    layout.Group(QStringLiteral("Cut along the "), -1, 5, 5, 167, 29);
    m_axis = new QButtonGroup(this);
    // The button ids 0 for horizontal and 1 for vertical matter: accept() recognises the
    // horizontal axis by a checked id of 0.
    QRadioButton *horizontal = layout.Radio(m_axis, QStringLiteral("&Horizontal axis"), IDC_HORIZONTAL, 0, 27, 17, 59);
    layout.Radio(m_axis, QStringLiteral("&Vertical axis"), IDC_VERTICAL, 1, 112, 17, 51);
    QLabel *pictureH = layout(new QLabel(this), -1, 11, 17, 12, 11);
    QLabel *pictureV = layout(new QLabel(this), -1, 97, 17, 12, 11);
    // The pictures are scaled to the labels' sizes, so this has to follow the placing of the
    // labels.
    pictureH->setPixmap(DesignDialogPicture(IDB_CUT_HORIZONTAL).scaled(pictureH->size(), Qt::KeepAspectRatio));
    pictureV->setPixmap(DesignDialogPicture(IDB_CUT_VERTICAL).scaled(pictureV->size(), Qt::KeepAspectRatio));
    QLabel *tableLabel = layout.Label(QStringLiteral("&Table"), 5, 39, 19);
    m_table = new CGridCtrl(this);
    m_table->Create(layout.Rect(5, 50, 116, 76), this, IDC_TABLE);
    ui::MarkTemplatePlaced(m_table);
    m_table->setObjectName(QString::number(IDC_TABLE));
    // Not shown as a title: SetUpTable splits this text at the bar to get the headings of columns
    // 1 and 2, so it must be set before that call.
    m_table->setWindowTitle(QStringLiteral("Offset|Hard"));
    tableLabel->setBuddy(m_table);
    m_units = layout(new CMenuListCtl(this), IDC_UNITS, 131, 50, 40, 12);
    SetDlgCtrlID(m_units, IDC_UNITS);
    layout.Button(QStringLiteral("&New"), IDC_NEW, 129, 91, 43, 14);
    m_remove = layout.Button(QStringLiteral("&Remove"), IDC_REMOVE, 129, 109, 43, 14);
    QLabel *notes = layout.Label(
        QStringLiteral("Notes: Cut marks are not required for the start or end of a layout. By default cut marks "
                       "are 'Hard' and the layout will be printed as separate pages. To simply relay the cut mark "
                       "information to the printer (if supported) uncheck the Hard option."),
        5, 130, 167, 42);
    notes->setWordWrap(true);
    layout.OkCancel(69, 180, 122, 180);
    layout.FixedSize(177, 199);

    connect(findChild<QPushButton *>(QString::number(IDC_NEW)), &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    m_units->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            OnUnitsChanged();
        return 0;
    });
    // The focus row changes by click, key and edit alike; every notice of the table updates Remove.
    m_table->SetNotifyHandler([this](QWidget *, int, void *) -> LRESULT {
        UpdateRemove();
        return 0;
    });

    // Initialisation.
    m_units->AddItem(3, QStringLiteral("inch"), false);
    m_units->AddItem(4, QStringLiteral("mm"), false);
    (m_marks.horizontal ? horizontal : findChild<QRadioButton *>(QString::number(IDC_VERTICAL)))->setChecked(true);
    m_units->SelectKey(m_marks.units);
    // The columns and the heading row must exist before FillTable writes marks below them, and
    // Remove is judged last, once the rows are there.
    SetUpTable();
    FillTable(m_marks);
    UpdateRemove();
}

void CDesignCutMarksDlg::SetUpTable()
{
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    m_table->SetEditable(TRUE);
    m_table->SetSingleSelection(TRUE);
    m_table->SetFixedRowCount(1);
    m_table->SetFixedColumnCount(1);
    m_table->SetColumnCount(3);
    m_table->SetRowCount(1);
    m_table->SetFixedRowCount(1);
    m_table->SetRowHeight(0, DesignBaseUnitPart(units.cy, 9, 8));
    m_table->SetColumnWidth(0, DesignBaseUnitPart(units.cx, 6.5, 4));
    const QStringList headings = m_table->windowTitle().split(QLatin1Char('|'));
    for (int c = 1; c <= 2 && c - 1 < headings.size(); ++c) {
        m_table->SetItemText(0, c, headings[c - 1]);
        m_table->SetItemFormat(0, c, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    // As the column default, the check box type also reaches rows that OnNew adds later.
    GRIDITEM check;
    check.mask = GRID_MASK_TYPE;
    check.type = GRID_TYPE_CHECKBOX;
    m_table->SetColumnDefaults(2, check);
    // Falls back to the widget's own width while the viewport has none. What column 0 leaves is
    // halved: a width of 190 with a 9-pixel first column gives 181 / 2 = 90 for each. The lower
    // limit of 1 keeps a very narrow table from getting a zero or negative width.
    const int width = m_table->viewport()->width() > 0 ? m_table->viewport()->width() : m_table->width();
    const int share = std::max(1, (width - m_table->GetColumnWidth(0)) / 2);
    m_table->SetColumnWidth(1, share);
    m_table->SetColumnWidth(2, share);
    m_table->SetProportionalColumns();
}

void CDesignCutMarksDlg::FillTable(const CUTMARKS &set)
{
    // Any unit code other than 3 is shown as whole numbers.
    const bool inch = set.units == 3;
    const int type = inch ? GRID_TYPE_DECIMAL : GRID_TYPE_INTEGER;
    m_table->SetRedraw(FALSE);
    // Row 0 holds the headings. Rows already present are reused and new ones are inserted only
    // when the marks outnumber them, so refilling after a change of units keeps the same rows.
    int row = 1;
    for (const CUTMARK &mark : set.marks) {
        if (row >= m_table->GetRowCount())
            m_table->InsertRow(QString());
        m_table->SetItemType(row, 1, type);
        // Inch offsets keep their fraction; others are cut towards zero, so 25.4 is shown and
        // later read back as 25.
        Variant offset;
        if (inch)
            offset.SetR8(mark.offset);
        else
            offset.SetI4(std::int32_t(std::trunc(mark.offset)));
        m_table->SetItemValue(row, 1, offset);
        m_table->SetItemType(row, 2, GRID_TYPE_CHECKBOX);
        m_table->SetItemValue(row, 2, Variant(mark.hard));
        ++row;
    }
    // Rows beyond the marks keep their type too, so a later read takes them in these units.
    for (; row < m_table->GetRowCount(); ++row)
        m_table->SetItemType(row, 1, type);
    // Rows added later by OnNew take the offset type of the current unit from this default.
    GRIDITEM offsetCell;
    offsetCell.mask = GRID_MASK_TYPE;
    offsetCell.type = type;
    m_table->SetColumnDefaults(1, offsetCell);
    m_table->SetRedraw(TRUE);
    // Set together with the cell types, because ReadTable converts the cells by this member.
    m_shownUnits = set.units;
}

// Returns one mark for each row below the headings, in table order and unsorted. The axis is not
// filled in; accept() takes it from the radio buttons.
CUTMARKS CDesignCutMarksDlg::ReadTable() const
{
    CUTMARKS set;
    set.marks.clear();
    for (int row = 1; row < m_table->GetRowCount(); ++row) {
        CUTMARK mark;
        const Variant offset = m_table->GetItemValue(row, 1);
        // A row with an empty offset still yields a mark, which keeps the offset a new CUTMARK
        // starts with. The unit comes from m_shownUnits and not from the menu, which may already
        // show the next unit while the cells still hold the old one.
        if (!offset.IsEmpty()) {
            if (m_shownUnits == 3)
                mark.offset = offset.ChangedType(VT_R8).dblVal();
            else
                mark.offset = double(offset.ChangedType(VT_I4).lVal());
        }
        const Variant hard = m_table->GetItemValue(row, 2);
        // A check box cell that was never given a value counts as not hard.
        mark.hard = !hard.IsEmpty() && hard.ChangedType(VT_BOOL).boolVal() != 0;
        mark.endFlag = false;
        set.marks.push_back(mark);
    }
    set.units = m_shownUnits;
    return set;
}

void CDesignCutMarksDlg::OnNew()
{
    const int row = m_table->InsertRow(QString());
    // New marks start as hard, as the note in the dialog tells the user. The offset stays empty
    // and its cell is opened for typing.
    m_table->SetItemValue(row, 2, Variant(true));
    m_table->SetCurrentRow(row, true);
    m_table->SetFocusCell(row, 1);
    m_table->setFocus();
    m_table->EditFocusCell();
    UpdateRemove();
}

void CDesignCutMarksDlg::OnRemove()
{
    const int row = m_table->GetFocusCell().row;
    // Row 0 is the heading row and must not be deleted; UpdateRemove applies the same test to the
    // button.
    if (row > 0 && row < m_table->GetRowCount())
        m_table->DeleteRow(row);
    m_table->update();
    UpdateRemove();
}

void CDesignCutMarksDlg::UpdateRemove()
{
    const int row = m_table->GetFocusCell().row;
    m_remove->setEnabled(row > 0 && row < m_table->GetRowCount());
}

void CDesignCutMarksDlg::OnUnitsChanged()
{
    // Ends any open cell edit first, since the cells are about to be read and then rewritten with
    // another type.
    m_table->EndEditing();
    const int chosen = m_units->GetCurrentKey();
    // Choosing the unit already shown must not scale the offsets again.
    if (chosen == m_shownUnits)
        return;
    CUTMARKS set = ReadTable();
    std::vector<CUTMARK> marks(set.marks.begin(), set.marks.end());
    // The factors are 1 / 25.4 and 25.4: 50 mm becomes about 1.9685 inch. Going from 1 inch to
    // millimetres gives 25.4, which the table holds as 25, so changing back gives about 0.984
    // inch.
    for (CUTMARK &mark : marks)
        mark.offset *= chosen == 3 ? 0.03937007874015748 : 25.4;
    set.marks.GetForWrite() = marks;
    // ReadTable returned the old unit; FillTable needs the new one to pick the cell type and to
    // update m_shownUnits.
    set.units = chosen;
    FillTable(set);
}

void CDesignCutMarksDlg::accept()
{
    // An edit still open is ended before the table is read.
    m_table->EndEditing();
    m_marks.horizontal = m_axis->checkedId() == 0;
    const CUTMARKS read = ReadTable();
    std::vector<CUTMARK> marks(read.marks.begin(), read.marks.end());
    m_marks.units = read.units;
    // A shell sort by offset, as the list has always been sorted (equal offsets keep no order).
    const std::size_t n = marks.size();
    // Five marks are sorted with gaps 2 and 1; the final pass with gap 1 is a plain insertion
    // sort, which guarantees the order. With no mark or a single one the first gap is 0 and
    // nothing runs.
    for (std::size_t gap = n / 2; gap > 0; gap /= 2)
        for (std::size_t c = gap; c < n; ++c)
            for (std::size_t j = c; j >= gap && marks[j - gap].offset > marks[j].offset; j -= gap)
                std::swap(marks[j - gap], marks[j]);
    // The sorted marks are stored before the dialog closes, so Marks() is complete when the caller
    // sees the OK result.
    m_marks.marks.GetForWrite() = marks;
    QDialog::accept();
}
