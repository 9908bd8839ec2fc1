/*
 * Edits the details import settings: the file layout, the field map grid, the treatment of
 * existing subjects and the matching with images. The constructor lays out the controls, fills
 * them from the shared settings object and connects the signals last; from then on UpdateControls
 * and UpdateRowStates derive what is enabled or visible from the check states alone. Hidden rows
 * and columns keep their numbers, and accept reads them like the visible ones. Nothing is written
 * to the settings before accept, and the profile section is not touched here.
 */
#include "exchange/ImportSetupDlg.h"

#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/GridValue.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace {

// The fixed rows of the field map, in grid order from row 1, with the setting each shows.
struct ImportFixedRow {
    const char *position;
    IMPORT_COLUMN DetailsImportSettings::*column;
    int setCheck; // the Set check box that shows the row while matching with images; 0 none
};

// The order is tied to the Row constants: UpdateRowStates and accept take entry i to be grid row
// RowFolder + i, and RowImage and RowOrder have to name the rows of their entries. Order stays
// last, because accept finds the subject fields by counting on from RowOrder. Moving an entry
// without the constants would store numbers in the wrong setting.
const ImportFixedRow kImportFixedRows[] = {
    {"Folder", &DetailsImportSettings::folder, 0},
    {"Image-id (number/tag/filename)", &DetailsImportSettings::image, 0},
    {"Image-pose", &DetailsImportSettings::pose, CItemsDetailsImportSetupDlg::IDC_SET_POSE},
    {"Image-primary", &DetailsImportSettings::primary, CItemsDetailsImportSetupDlg::IDC_SET_PRIMARY},
    {"Image-background", &DetailsImportSettings::background, CItemsDetailsImportSetupDlg::IDC_SET_BACKGROUND},
    {"Image-cropping", &DetailsImportSettings::cropping, CItemsDetailsImportSetupDlg::IDC_SET_CROPPING},
    {"Image-corrections", &DetailsImportSettings::corrections, CItemsDetailsImportSetupDlg::IDC_SET_CORRECTIONS},
    {"Image-mask", &DetailsImportSettings::mask, CItemsDetailsImportSetupDlg::IDC_SET_MASK},
    {"Image-chromakey", &DetailsImportSettings::chromakey, CItemsDetailsImportSetupDlg::IDC_SET_CHROMAKEY},
    {"Image-chromakey-protect", &DetailsImportSettings::chromaProtect, CItemsDetailsImportSetupDlg::IDC_SET_PROTECT},
    {"Retouch-flag", &DetailsImportSettings::retouch, CItemsDetailsImportSetupDlg::IDC_SET_RETOUCH},
    {"Order", &DetailsImportSettings::order, 0},
};
constexpr int kImportFixedRowCount = int(sizeof kImportFixedRows / sizeof kImportFixedRows[0]);

// The nine Set check boxes with the flags they edit, in the order OK stores them.
struct ImportSetFlag {
    int id;
    const char *text;
    bool DetailsImportSettings::*flag;
};

// The constructor's layout loop counts to nine by itself. A flag added here needs that bound
// raised as well, or findChild returns null for its id and the setChecked call that follows fails.
const ImportSetFlag kImportSetFlags[] = {
    {CItemsDetailsImportSetupDlg::IDC_SET_POSE, "&pose", &DetailsImportSettings::importPose},
    {CItemsDetailsImportSetupDlg::IDC_SET_PRIMARY, "primary", &DetailsImportSettings::importPrimary},
    {CItemsDetailsImportSetupDlg::IDC_SET_BACKGROUND, "bac&kground", &DetailsImportSettings::importBackground},
    {CItemsDetailsImportSetupDlg::IDC_SET_CROPPING, "&cropping", &DetailsImportSettings::importCropping},
    {CItemsDetailsImportSetupDlg::IDC_SET_CORRECTIONS, "corrections", &DetailsImportSettings::importCorrections},
    {CItemsDetailsImportSetupDlg::IDC_SET_MASK, "mask", &DetailsImportSettings::importMask},
    {CItemsDetailsImportSetupDlg::IDC_SET_CHROMAKEY, "chromakey", &DetailsImportSettings::importChromakey},
    {CItemsDetailsImportSetupDlg::IDC_SET_PROTECT, "protect", &DetailsImportSettings::importChromaProtect},
    {CItemsDetailsImportSetupDlg::IDC_SET_RETOUCH, "retouch", &DetailsImportSettings::importRetouch},
};

constexpr COLORREF kImportFixedRowBackground = RGB(224, 224, 224);

// The ids are the values given to the radio buttons, not their control ids. QButtonGroup reports
// -1 when no button is checked, which falls below the range and so becomes 0.
int CheckedIdOr(const QButtonGroup *group, int lowest, int highest)
{
    const int id = group->checkedId();
    return id < lowest || id > highest ? 0 : id;
}

// Checks the group's button of that value.
void CheckButton(QButtonGroup *group, int value)
{
    // A value without a button changes nothing; the callers first bring the stored number into
    // range so that one button ends up checked.
    if (QAbstractButton *button = group->button(value))
        button->setChecked(true);
}

} // namespace

CItemsDetailsImportSetupDlg::CItemsDetailsImportSetupDlg(CTheDocument &doc, QWidget *parent)
    : QDialog(parent), m_fields(doc.GetItemFields())
{
    setWindowTitle(QStringLiteral("Setup subject details text file import"));
    setObjectName(QString::number(IDD));
    // The control ids matter beyond the layout: later code finds the controls with findChild,
    // using the id written as a decimal object name.
    ui::DialogLayout layout(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    const DetailsImportSettings &s = GetDetailsImportSettings();

    // Layout of the file.
    layout.Group(QStringLiteral("Type"), -1, 7, 4, 150, 54);
    m_fileType = new QButtonGroup(this);
    // The 0 here and the 1 on the next line are the group values that accept stores as fileType;
    // the IDC constant only identifies the control.
    layout.Radio(m_fileType, QStringLiteral("&Fixed"), IDC_FIXED, 0, 14, 15, 46);
    layout.Radio(m_fileType, QStringLiteral("&Delimited"), IDC_DELIMITED, 1, 14, 27, 46);
    m_separatorKind = new QButtonGroup(this);
    layout.Radio(m_separatorKind, QStringLiteral("by T&AB"), IDC_BY_TAB, 0, 66, 15, 50);
    layout.Radio(m_separatorKind, QStringLiteral("b&y:"), IDC_BY_CHAR, 1, 66, 27, 26);
    m_separator = layout.Edit(IDC_SEPARATOR, 94, 26, 20);
    layout.Check(QStringLiteral("I&gnore first line"), IDC_SKIP_FIRST, 14, 42, 100);
    layout.Label(QStringLiteral("Field &map"), 7, 62, 60);
    m_grid = new CGridCtrl(this);
    m_grid->Create(layout.Rect(7, 72, 150, 220), this, IDC_FIELD_MAP);
    ui::MarkTemplatePlaced(m_grid);
    layout(m_grid, IDC_FIELD_MAP, 7, 72, 150, 220);
    // InitFieldMapGrid splits this title at the bars to get the column headings, so it has to be
    // set before that call and keep the order of the Col constants.
    m_grid->setWindowTitle(QStringLiteral("Position|From|To|Field#"));

    // Subjects that already exist.
    layout.Group(QStringLiteral("Imported/existing subject details"), -1, 163, 4, 192, 110);
    layout.Label(QStringLiteral("Find the same subject if it already exists using this field:"), 170, 14, 180, 16)
        ->setWordWrap(true);
    layout.Label(QStringLiteral("Uni&que field:"), 170, 34, 48);
    m_unique = layout(new CMenuListCtl(this), IDC_UNIQUE, 222, 32, 126, 12);
    m_unique->setWindowTitle(QStringLiteral("unique"));
    layout.Label(QStringLiteral("When importing details for subjects that already have details set:"), 170, 48, 180, 16)
        ->setWordWrap(true);
    m_policy = new QButtonGroup(this);
    layout.Radio(m_policy, QStringLiteral("&Leave existing details"), IDC_LEAVE, 0, 176, 66, 170);
    layout.Radio(m_policy, QStringLiteral("&Replace all existing details"), IDC_REPLACE_ALL, 1, 176, 77, 170);
    layout.Radio(m_policy, QStringLiteral("Only replace existing fields if &blank"), IDC_REPLACE_BLANK, 2, 176, 88,
                 170);
    layout.Radio(m_policy, QStringLiteral("&Update existing fields"), IDC_UPDATE, 3, 176, 99, 170);

    // Images.
    layout.Check(QStringLiteral("Match &with images as well"), IDC_MATCH_IMAGES, 163, 120, 190);
    m_matchBy = new QButtonGroup(this);
    layout.Radio(m_matchBy, QStringLiteral("Match according to the &order in the file"), IDC_BY_ORDER, 0, 173, 132,
                 180);
    layout.Radio(m_matchBy, QStringLiteral("Match according to the (image-&id) field"), IDC_BY_FIELD, 1, 173, 143,
                 180);
    m_imageIdLabel = layout(new QLabel(QStringLiteral("image-id is the image:"), this), IDC_IMAGE_ID_LABEL, 183,
                            156, 100, 8);
    m_imageKind = new QButtonGroup(this);
    layout.Radio(m_imageKind, QStringLiteral("&number"), IDC_ID_NUMBER, 0, 193, 166, 70);
    layout.Radio(m_imageKind, QStringLiteral("&tag"), IDC_ID_TAG, 1, 193, 176, 70);
    layout.Radio(m_imageKind, QStringLiteral("sequence-code"), IDC_ID_SEQUENCE, 2, 193, 186, 70);
    layout.Radio(m_imageKind, QStringLiteral("filename (import image&s)"), IDC_ID_FILENAME, 3, 193, 196, 150);
    layout.Label(QStringLiteral("Set"), 163, 210, 30);
    for (int i = 0; i < 9; ++i)
        layout.Check(QString::fromLatin1(kImportSetFlags[i].text), kImportSetFlags[i].id, 173 + (i % 3) * 60,
                     220 + (i / 3) * 10, 58);
    layout.Check(QStringLiteral("Import ord&er (a blank field will delete order)"), IDC_IMPORT_ORDER, 163, 254, 190);
    layout.Check(QStringLiteral("Import order in queue format"), IDC_QUEUE_FORMAT, 163, 264, 190);
    layout.OkCancel(249, 278, 305, 278);
    layout.FixedSize(362, 299);

    // The controls take the settings.
    CheckButton(m_fileType, s.fileType == 0 ? 0 : 1);
    CheckButton(m_separatorKind, s.separatorTab ? 0 : 1);
    // A zero byte means no separator and shows as an empty box; accept turns an empty box back
    // into 0.
    m_separator->setText(s.separator ? QString(text::Windows1252ToUnicode(s.separator)) : QString());
    findChild<QCheckBox *>(QString::number(IDC_SKIP_FIRST))->setChecked(s.skipFirstLine);
    CheckButton(m_policy, s.different >= 0 && s.different <= 3 ? s.different : 0);
    findChild<QCheckBox *>(QString::number(IDC_MATCH_IMAGES))->setChecked(s.itemMatchImage);
    CheckButton(m_matchBy, s.matchBy == 1 ? 1 : 0);
    CheckButton(m_imageKind, s.matchImage >= 0 && s.matchImage <= 3 ? s.matchImage : 0);
    for (const ImportSetFlag &flag : kImportSetFlags)
        findChild<QCheckBox *>(QString::number(flag.id))->setChecked(s.*flag.flag);
    findChild<QCheckBox *>(QString::number(IDC_IMPORT_ORDER))->setChecked(s.importOrder == 1);
    findChild<QCheckBox *>(QString::number(IDC_QUEUE_FORMAT))->hide();

    // The grid needs its rows before the UpdateControls call at the end, which sets column widths
    // and row heights.
    InitFieldMapGrid(s);

    // The none item takes key 0 and starts as the current one, so a unique field that this job
    // lacks falls back to not searching.
    m_unique->AddItem(0, QStringLiteral("[none] - don't search"), true);
    bool found = false;
    for (int i = 0; i < m_fields.GetCount(); ++i) {
        const QString name = m_fields.GetAt(i).name;
        // Names are compared without regard to case, and found limits the match to the first, so
        // two names that differ only in case do not both claim to be current.
        const bool current = !found && name.compare(s.itemUniqueField, Qt::CaseInsensitive) == 0;
        found = found || current;
        m_unique->AddItem(i + 1, name, current);
    }

    // Every control named in the enabling rules re-applies them.
    for (QButtonGroup *group : {m_fileType, m_separatorKind, m_matchBy})
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
            // Switching a radio button signals twice, once for the button going off and once for
            // the one going on. Acting on the second alone updates the dialog once per change.
            if (on)
                UpdateControls();
        });
    const auto updateOnToggle = [this](int id) {
        connect(findChild<QCheckBox *>(QString::number(id)), &QCheckBox::toggled, this, [this] { UpdateControls(); });
    };
    // These connections come after the controls have taken their settings, so filling the dialog
    // does not run the update for each box.
    updateOnToggle(IDC_MATCH_IMAGES);
    for (const ImportSetFlag &flag : kImportSetFlags)
        updateOnToggle(flag.id);
    auto *importOrder = findChild<QCheckBox *>(QString::number(IDC_IMPORT_ORDER));
    auto *queueFormat = findChild<QCheckBox *>(QString::number(IDC_QUEUE_FORMAT));
    connect(importOrder, &QCheckBox::toggled, this, [this, queueFormat](bool on) {
        // Each of the two boxes clears the other only when it goes on. The clearing arrives there
        // as an off signal, so the pair cannot keep triggering each other.
        if (on)
            queueFormat->setChecked(false);
        UpdateControls();
    });
    connect(queueFormat, &QCheckBox::toggled, this, [importOrder](bool on) {
        if (on)
            importOrder->setChecked(false);
    });
    // Brings the enabled states, widths and heights in line with the loaded settings, since no
    // signal was connected while they were set.
    UpdateControls();
}

// Builds the grid once: a heading row, the fixed rows, one row for each subject field of the job,
// and Label at the end. ReadColumn calls in accept rely on exactly this order.
void CItemsDetailsImportSetupDlg::InitFieldMapGrid(const DetailsImportSettings &s)
{
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    m_grid->SetEditable(TRUE);
    m_grid->SetSingleSelection(TRUE);
    m_grid->SetColumnResize(FALSE);
    m_grid->SetHeadingClicks(FALSE);
    m_grid->SetColumnCount(4);
    m_grid->SetRowCount(1);
    m_grid->SetFixedRowCount(1);
    m_grid->SetFixedColumnCount(0);
    // The headings come from the window title that the constructor gave the grid.
    const QStringList headings = m_grid->windowTitle().split(QLatin1Char('|'));
    for (int col = 0; col < 4 && col < headings.size(); ++col)
        m_grid->SetItemText(0, col, headings[col]);
    for (int col = ColFrom; col <= ColFieldNo; ++col) {
        GRIDITEM item;
        item.mask = GRID_MASK_TYPE;
        item.type = GRID_TYPE_INTEGER;
        m_grid->SetColumnDefaults(col, item);
        m_grid->SetColumnFlags(col, 1);
        m_grid->SetColumnWidth(col, units.cx * 5);
    }

    // Drawing is held back while the rows go in; the earlier state is kept here and restored at
    // the end.
    const BOOL redraw = m_grid->SetRedraw(FALSE);
    auto addRow = [this](const QString &position, const IMPORT_COLUMN &column, bool fixed) {
        const int row = m_grid->InsertRow(position);
        // Only the three number columns can be edited, since the position text names what the row
        // stands for.
        m_grid->SetItemReadOnly(row, ColPosition, true);
        if (fixed)
            for (int col = ColPosition; col <= ColFieldNo; ++col)
                m_grid->SetItemBkColour(row, col, kImportFixedRowBackground);
        ShowColumn(row, column);
    };
    for (const ImportFixedRow &fixed : kImportFixedRows)
        addRow(QString::fromLatin1(fixed.position), s.*fixed.column, true);
    for (int i = 0; i < m_fields.GetCount(); ++i) {
        // A field without an entry in the map gets three zeros from GetColumn and so shows blank
        // cells.
        const QString name = m_fields.GetAt(i).name;
        addRow(name, s.fieldMap.GetColumn(name), false);
    }
    addRow(QStringLiteral("Label"), s.label, true);
    // The row depends on the number of fields, so it is remembered rather than fixed. With 12
    // fixed rows and 5 fields, the fields take rows 13 to 17 and Label is row 18.
    m_labelRow = m_grid->GetRowCount() - 1;
    m_grid->AutoSizeColumn(ColPosition);
    m_grid->SetFillColumn(ColPosition);
    m_grid->SetRedraw(redraw, TRUE);
}

void CItemsDetailsImportSetupDlg::ShowColumn(int row, const IMPORT_COLUMN &column)
{
    // The members have to stand in the order of the grid columns from ColFrom on; ReadColumn
    // relies on the same order. A zero shows as an empty cell, so that unset positions do not look
    // like numbers.
    const std::int32_t members[] = {column.From, column.To, column.FieldNo};
    for (int i = 0; i < 3; ++i)
        m_grid->SetItemText(row, ColFrom + i, members[i] ? QString::number(members[i]) : QString());
}

IMPORT_COLUMN CItemsDetailsImportSetupDlg::ReadColumn(int row) const
{
    std::int32_t members[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Blank text, text that is not a whole number and a number too large for int all fail the
        // conversion and count as 0, which means not set. " 12 " is trimmed and reads as 12.
        const int value = m_grid->GetItemText(row, ColFrom + i).trimmed().toInt(&ok);
        members[i] = ok ? value : 0;
    }
    return IMPORT_COLUMN{members[0], members[1], members[2]};
}

bool CItemsDetailsImportSetupDlg::Checked(int id) const
{
    // Looks at the check state only, so a disabled button still reports its choice; an id without
    // a button counts as unchecked.
    const auto *button = findChild<QAbstractButton *>(QString::number(id));
    return button && button->isChecked();
}

// Applies all enabling rules from the current check states, in whatever order the user changed
// them. It is safe to repeat, as it changes no check state and no cell text.
void CItemsDetailsImportSetupDlg::UpdateControls()
{
    const bool delimited = Checked(IDC_DELIMITED);
    for (int id : {int(IDC_BY_TAB), int(IDC_BY_CHAR)})
        findChild<QWidget *>(QString::number(id))->setEnabled(delimited);
    // The separator box needs both conditions, because a disabled "by:" button can still be
    // checked in the fixed layout.
    m_separator->setEnabled(delimited && Checked(IDC_BY_CHAR));

    // The hidden number columns keep their values; only their widths change. A shown one is
    // never narrower than its heading, so "Field#" is not cut.
    const int numberWidth = ui::MeasureDialogBaseUnits(font()).cx * 5;
    const auto shownWidth = [this, numberWidth](int col) {
        return std::max(numberWidth, m_grid->GetCellExtent(0, col, nullptr).width() + 2);
    };
    // From and To share the larger of their two widths, so the pair looks even whichever heading
    // is longer.
    const int fromToWidth = std::max(shownWidth(ColFrom), shownWidth(ColTo));
    m_grid->SetColumnWidth(ColFrom, delimited ? 0 : fromToWidth);
    m_grid->SetColumnWidth(ColTo, delimited ? 0 : fromToWidth);
    m_grid->SetColumnWidth(ColFieldNo, delimited ? shownWidth(ColFieldNo) : 0);
    // Named as the fill column again after the number columns have changed width.
    m_grid->SetFillColumn(ColPosition);

    const bool matching = Checked(IDC_MATCH_IMAGES);
    // The image-id kind matters only when images are matched by field, so the label and its four
    // buttons need both choices.
    const bool byField = matching && Checked(IDC_BY_FIELD);
    for (int id : {int(IDC_BY_ORDER), int(IDC_BY_FIELD)})
        findChild<QWidget *>(QString::number(id))->setEnabled(matching);
    for (const ImportSetFlag &flag : kImportSetFlags)
        findChild<QWidget *>(QString::number(flag.id))->setEnabled(matching);
    m_imageIdLabel->setEnabled(byField);
    for (QAbstractButton *kind : m_imageKind->buttons())
        kind->setEnabled(byField);
    // Comes last and reads the check boxes afresh, so every change that passes through here also
    // updates the rows.
    UpdateRowStates();
}

// Hides rows that the current choices do not use by giving them height 0. The rows stay in the
// grid, so row numbers do not shift and the typed values return when the row is shown again.
void CItemsDetailsImportSetupDlg::UpdateRowStates()
{
    const bool matching = Checked(IDC_MATCH_IMAGES);
    const int height = m_grid->GetDefaultRowHeight();
    for (int i = 0; i < kImportFixedRowCount; ++i) {
        const int row = RowFolder + i;
        bool shown = true;
        // Image-id and Order carry no Set check box in the table and have conditions of their own,
        // so they are tested first. Order depends on its own box even when image matching is off,
        // while Folder meets none of the tests and stays visible.
        if (row == RowImage)
            shown = matching && Checked(IDC_BY_FIELD);
        else if (row == RowOrder)
            shown = Checked(IDC_IMPORT_ORDER);
        else if (kImportFixedRows[i].setCheck)
            shown = matching && Checked(kImportFixedRows[i].setCheck);
        m_grid->SetRowHeight(row, shown ? height : 0);
    }
    // The total height has changed with the rows, so the scroll range is worked out anew before
    // the repaint.
    m_grid->ResetScrollBars();
    m_grid->viewport()->update();
}

void CItemsDetailsImportSetupDlg::accept()
{
    // An open cell editor may hold text that the grid does not have yet; closing it first lets the
    // ReadColumn calls below see the last entry.
    if (m_grid->IsEditing())
        m_grid->EndEditing();
    DetailsImportSettings &s = GetDetailsImportSettings();
    s.fileType = CheckedIdOr(m_fileType, 0, 1);
    s.separatorTab = Checked(IDC_BY_TAB);
    // Only the first UTF-16 unit counts. A character that Windows-1252 lacks becomes '?', while
    // the euro sign has a code there and is stored as byte 128. The box is read even when TAB is
    // chosen, so the character is not lost.
    const QString separator = m_separator->text();
    if (separator.isEmpty())
        s.separator = 0;
    else
        s.separator = text::UnicodeToWindows1252(separator.front()).value_or('?');
    s.skipFirstLine = Checked(IDC_SKIP_FIRST);
    s.different = CheckedIdOr(m_policy, 0, 3);
    // The options below that depend on matching are stored whether or not it is on, so switching
    // it off and on again later brings them back.
    s.itemMatchImage = Checked(IDC_MATCH_IMAGES);
    s.matchBy = CheckedIdOr(m_matchBy, 0, 1);
    s.matchImage = CheckedIdOr(m_imageKind, 0, 3);
    for (const ImportSetFlag &flag : kImportSetFlags)
        s.*flag.flag = Checked(flag.id);
    s.importOrder = Checked(IDC_IMPORT_ORDER) ? 1 : 0;
    // Hidden rows are read as well, so a column set for an option that is now off stays in the
    // settings.
    for (int i = 0; i < kImportFixedRowCount; ++i)
        s.*kImportFixedRows[i].column = ReadColumn(RowFolder + i);
    // Only this job's fields are touched. A field with blank cells loses its entry, while entries
    // for names that the job does not have stay in the map for other jobs.
    for (int i = 0; i < m_fields.GetCount(); ++i)
        s.fieldMap.SetColumn(m_fields.GetAt(i).name, ReadColumn(FirstFieldRow + i));
    s.label = ReadColumn(m_labelRow);
    const int unique = m_unique->GetCurrentKey();
    // Key 0 is the none item; a positive key is the field's index plus one.
    if (unique > 0) {
        s.itemUniqueField = m_unique->GetItemText(unique);
        // The key already counts from 1, so adding it to RowOrder gives the field's row. With
        // Order in row 12, key 3 is the third field, in row 15. The item column is thus a copy of
        // that field's numbers as they stand at OK.
        s.item = ReadColumn(unique + RowOrder);
    } else {
        // Name and column are cleared together, so no old column remains without its field.
        s.itemUniqueField.clear();
        s.item = IMPORT_COLUMN();
    }
    QDialog::accept();
}

void RunDetailsImportSetupDlg(CTheDocument &doc, QWidget *parent)
{
    // The result of exec is not needed: accept has stored everything by then, and after Cancel the
    // settings are as they were.
    CItemsDetailsImportSetupDlg dialog(doc, parent);
    dialog.exec();
}
