/*
 * Lets the operator tick composites, set copies and output options, and turns the result into the
 * PrintChoice that OnPrint reads. FillGrid builds one row per composite, with collapsed rows
 * beneath it for the pages of a multi-page one, and ties each row to an entry in m_records through
 * the item data of column 1. Edits arrive at OnCellChanged, which keeps the rows of a group in
 * step and refreshes the OK button. accept() stores the options in the shared PrintSettings, then
 * walks the rows from top to bottom to collect the copies.
 */
#include "print/PrintCompositeDlg.h"

#include "common/TextLines.h"
#include "common/Utilities.h"
#include "composite/CompositePage.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "platform/com/HResult.h"
#include "platform/ui/DialogLayout.h"
#include "print/PrintProgressDlg.h"
#include "print/PrintSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace {

// All three colour bytes are equal, so the blue-green-red order of COLORREF makes no difference.
constexpr COLORREF kLightGrey = 0xE0E0E0;
// The leading bar gives column 0, which holds the plus/minus boxes, an empty heading.
const QString kGridTitle = QStringLiteral("|Composites (select to print)|Copies");

// Case is ignored as the composites list sorts names.
int CompareRowTexts(const QString &a, const QString &b)
{
    return a.toLower().compare(b.toLower());
}

} // namespace

CPrintCompositeDlg::CPrintCompositeDlg(CTheDocument *doc, PrintServices services, QWidget *parent)
    : QDialog(parent), m_doc(doc), m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("Print"));
    setObjectName(QString::number(IDD));
    setModal(true);
    const ui::DialogLayout place(this);

    place.Group(QStringLiteral("Output"), QStringLiteral("outputGroup"), 7, 4, 306, 62);
    m_printerText = place(new QLabel(this), IDC_PRINTER_TEXT, 14, 17, 180, 8);
    m_setup = place.Button(QStringLiteral("&Setup"), IDC_SETUP, 256, 14, 50, 14);
    m_pathLabel = place.Label(QStringLiteral("&Path:"), 14, 34, 28);
    m_path = place.Edit(IDC_PATH, 44, 32, 206);
    m_pathLabel->setBuddy(m_path);
    m_browse = place.Button(QStringLiteral("&Browse"), IDC_BROWSE, 256, 31, 50, 14);
    m_nextLabel = place.Label(QStringLiteral("Next se&quential number:"), 14, 50, 90);
    m_nextNumber = place.Edit(IDC_NEXT_NUMBER, 106, 48, 40);
    m_nextLabel->setBuddy(m_nextNumber);

    m_grid = place(new CGridCtrl(this), IDC_COMPOSITES, 7, 70, 306, 110);
    QPushButton *selectAll = place.Button(QStringLiteral("Select &All"), IDC_SELECT_ALL, 7, 184, 50, 14);
    QPushButton *selectNone = place.Button(QStringLiteral("Select &None"), IDC_SELECT_NONE, 61, 184, 50, 14);

    place.Group(QStringLiteral("Copies"), QStringLiteral("copiesGroup"), 7, 202, 180, 40);
    m_copiesMode = new QButtonGroup(this);
    place.Radio(m_copiesMode, QStringLiteral("&one only"), IDC_COPIES_ONE, 0, 14, 213, 60);
    place.Radio(m_copiesMode, QStringLiteral("as &indicated"), IDC_COPIES_AS_INDICATED, 1, 14, 226, 60);
    m_extraLabel = place.Label(QStringLiteral("plus an &extra"), 78, 227, 48);
    m_extraLabel->setObjectName(QStringLiteral("extraLabel"));
    m_extraCopies = place.Edit(IDC_EXTRA_COPIES, 128, 225, 24);
    m_extraLabel->setBuddy(m_extraCopies);
    m_copiesLabel = place.Label(QStringLiteral("copies"), 156, 227, 26);
    m_copiesLabel->setObjectName(QStringLiteral("copiesLabel"));
    m_useThumbnails =
        place.Check(QStringLiteral("Use internal (&thumbnail) images"), IDC_USE_THUMBNAILS, 194, 208, 119);
    m_oneAtATime = place.Check(QStringLiteral("Print one group at a ti&me"), IDC_ONE_AT_A_TIME, 194, 221, 119);
    // Kept because OK is enabled and disabled as ticks change; see UpdateOk().
    m_ok = place.OkCancel(199, 248, 263, 248).ok;
    place.FixedSize(320, 268);

    // Opening: the options from the print settings.
    const PrintSettings &settings = *PrintSettings::Instance();
    // Go by the button ids here: a true CopiesOne selects button 1, "as indicated", and accept()
    // stores it the same way round.
    m_copiesMode->button(settings.CopiesOne ? 1 : 0)->setChecked(true);
    m_extraCopies->setText(QString::number(settings.CopiesExtra));
    m_useThumbnails->setChecked(settings.UseDrafts);
    m_oneAtATime->setChecked(settings.BatchPrint);
    m_nextNumber->setText(QString::number(settings.FilenameNextNo));

    FillGrid();
    UpdateOutput();
    // Called by hand because idClicked answers user clicks, not the setChecked() above.
    UpdateCopiesMode();
    // FillGrid leaves every row unticked, so there is nothing to print yet.
    m_ok->setEnabled(false);

    // Installed only after FillGrid, so OnCellChanged cannot run on a half-built grid.
    m_grid->SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
        if (code == GRIDN_ENDEDIT) {
            const auto *notify = static_cast<const GRIDNOTIFY *>(record);
            OnCellChanged(notify->row, notify->col);
        }
        return 0;
    });
    connect(selectAll, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
    connect(selectNone, &QPushButton::clicked, this, [this] { SetAllChecks(false); });
    connect(m_copiesMode, &QButtonGroup::idClicked, this, [this] { UpdateCopiesMode(); });
    connect(m_setup, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

CPrintCompositeDlg::~CPrintCompositeDlg() = default;

// Works in two passes: composite rows are inserted and sorted first, and page rows are added
// afterwards. Sorting with the page rows present would mix them among the composites, while the
// rest of the dialog relies on each group lying directly below its composite.
void CPrintCompositeDlg::FillGrid()
{
    CGridCtrl &grid = *m_grid;
    grid.SetRedraw(FALSE);
    grid.SetEditable(TRUE);
    grid.SetEditOnFirstClick(true);
    // Row 0 is the heading, which is why the loops over data rows start at 1.
    grid.SetFixedRowCount(1);
    grid.SetColumnCount(3);
    // A working copy, since each extraction takes the next field off the front.
    QString title = kGridTitle;
    for (int col = 0; col < 3; ++col) {
        grid.SetItemText(0, col, ExtractDelimitedField(title, QLatin1Char('|')));
        grid.SetItemFormat(0, col, (col == 2 ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
    }

    JobComposites &composites = JobComposites::Of(*m_doc);
    const ID_LIST keys = composites.GetCompositeKeys();
    for (const QString &key : keys.Items()) {
        const QString folders = composites.GetCompositeFolderPath(key);
        const QString text =
            folders + (folders.isEmpty() ? QString() : QStringLiteral(" - ")) + composites.GetCompositeName(key);
        const int row = grid.InsertRow(QString());
        grid.SetItemBkColour(row, 0, kLightGrey);
        grid.SetItemReadOnly(row, 0, true);
        grid.SetItemType(row, 1, GRID_TYPE_CHECKBOX);
        grid.SetItemValue(row, 1, Variant(false));
        grid.SetItemText(row, 1, text);
        grid.SetItemType(row, 2, GRID_TYPE_INTEGER);
        grid.SetItemFormat(row, 2, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RowRecord record;
        record.kind = 1;
        record.key = key;
        m_records.push_back(record);
        // Taken after the push, so the stored number is the record's index plus one; 0 is left to
        // mean "no record", as Record() checks.
        grid.SetItemData(row, 1, m_records.size());
    }
    grid.SortRows(
        [&grid](int a, int b, std::intptr_t) { return CompareRowTexts(grid.GetItemText(a, 1), grid.GetItemText(b, 1)); },
        TRUE, 0);

    // The row count is read afresh on each turn because the body inserts rows.
    for (int row = 1; row < grid.GetRowCount(); ++row) {
        // Sorting has moved the rows, so the record is found through the item data and not by row
        // number.
        RowRecord &record = m_records[grid.GetItemData(row, 1) - 1];
        COMPOSITE_COPIES counts;
        const std::int32_t total = composites.CountCompositeCopies(record.key, &counts);
        grid.SetItemValue(row, 2, Variant(total));
        CCompositePage page(m_doc, record.key);
        record.multiPage = page.IsMultiPage();
        if (!record.multiPage)
            continue;
        // Copied because AddPageRow appends to m_records, after which the reference above should
        // not be relied on.
        const QString key = record.key;
        grid.SetItemType(row, 0, GRID_TYPE_PLUSMINUS);
        grid.SetItemValue(row, 0, Variant(false));
        grid.SetItemReadOnly(row, 0, false);
        // A multi-page composite's count is the sum of its page rows, kept by OnCellChanged, so it
        // is not typed in directly.
        grid.SetItemReadOnly(row, 2, true);
        grid.SetItemBkColour(row, 2, kLightGrey);
        RowRecord pageRecord;
        pageRecord.kind = 0;
        pageRecord.key = key;
        int below = row + 1;
        // The extra row leaves the record's page at its initial value; accept() tells it from a
        // real page by that value being below zero.
        AddPageRow(below++, QStringLiteral("- Extra"), composites.GetCompositeItemsSet(key).extraCopies, pageRecord,
                   true);
        const std::vector<QString> subjects = page.PageSubjects();
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            pageRecord.page = int(i);
            const auto count = counts.perSubject.find(subjects[i]);
            // A subject missing from the counts still gets a row, with 0 copies, so that the
            // operator can raise it.
            AddPageRow(below++, QStringLiteral("- ") + m_doc->GetItemTagText(subjects[i]),
                       count == counts.perSubject.end() ? 0 : count->second, pageRecord, false);
        }
        // Steps over the rows just added. With a composite at row 3 and two subjects, the extra
        // row is 4 and the pages 5 and 6; below ends at 7, row becomes 6, and the loop goes on at
        // 7.
        row = below - 1;
    }

    grid.AutoSizeColumn(0);
    grid.AutoSizeColumn(2);
    grid.SetFillColumn(1);
    grid.SetRedraw(TRUE, TRUE);
}

// Inserts one unticked row of a group at the given position. Its record goes at the end of
// m_records, so records and rows are in different orders and only the item data links them.
int CPrintCompositeDlg::AddPageRow(int before, const QString &text, int copies, const RowRecord &record, bool italic)
{
    CGridCtrl &grid = *m_grid;
    const int row = grid.InsertRow(QString(), before);
    grid.SetItemBkColour(row, 0, kLightGrey);
    grid.SetItemReadOnly(row, 0, true);
    grid.SetItemType(row, 1, GRID_TYPE_CHECKBOX);
    grid.SetItemValue(row, 1, Variant(false));
    grid.SetItemText(row, 1, text);
    if (italic) {
        QFont font = grid.GetItemFont(row, 1);
        font.setItalic(true);
        grid.SetItemFont(row, 1, font);
    }
    grid.SetItemType(row, 2, GRID_TYPE_INTEGER);
    grid.SetItemFormat(row, 2, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    grid.SetItemValue(row, 2, Variant(std::int32_t(copies)));
    // Height 0 hides the row, matching the closed plus/minus box of its composite; OnCellChanged
    // gives it the default height when the box opens.
    grid.SetRowHeight(row, 0);
    m_records.push_back(record);
    grid.SetItemData(row, 1, m_records.size());
    return row;
}

// Gives null for the heading, a row out of range or item data that matches no record, so callers
// can use it to end a scan.
const CPrintCompositeDlg::RowRecord *CPrintCompositeDlg::Record(int row) const
{
    if (row < 1 || row >= m_grid->GetRowCount())
        return nullptr;
    const std::uintptr_t index = m_grid->GetItemData(row, 1);
    return index >= 1 && index <= m_records.size() ? &m_records[index - 1] : nullptr;
}

// A value that cannot be read as a boolean counts as not ticked.
bool CPrintCompositeDlg::IsTicked(int row) const
{
    try {
        return VariantToBool(m_grid->GetItemValue(row, 1));
    } catch (const ComError &) {
        return false;
    }
}

// An empty cell, or one that does not convert to an integer, counts as 0 copies.
int CPrintCompositeDlg::Copies(int row) const
{
    Variant value = m_grid->GetItemValue(row, 2);
    if (value.IsEmpty())
        return 0;
    try {
        value.ChangeType(VT_I4);
        return value.lVal();
    } catch (const ComError &) {
        return 0;
    }
}

// Handles three edits: opening or closing a group, ticking a composite, and changing the copies of
// a page row. A tick on a page row changes no other row, so single pages can be chosen; like the
// remaining edits it only reaches UpdateOk().
void CPrintCompositeDlg::OnCellChanged(int row, int col)
{
    const RowRecord *record = Record(row);
    if (!record)
        return;
    CGridCtrl &grid = *m_grid;
    const int count = grid.GetRowCount();
    if (record->kind == 1 && col == 0) {
        bool open = false;
        try {
            open = VariantToBool(grid.GetItemValue(row, 0));
        } catch (const ComError &) {
        }
        // A group ends at the next composite row or the end of the grid. The bound and the null
        // test must come before the kind is read.
        for (int r = row + 1; r < count && Record(r) && Record(r)->kind == 0; ++r)
            grid.SetRowHeight(r, open ? grid.GetDefaultRowHeight() : 0);
        grid.ResetScrollBars();
        grid.viewport()->update();
    } else if (record->kind == 1 && col == 1) {
        const bool on = IsTicked(row);
        // Page rows follow the composite's tick even while collapsed, because accept() reads them
        // and not the composite when copies are "as indicated".
        for (int r = row + 1; r < count && Record(r) && Record(r)->kind == 0; ++r)
            grid.SetItemValue(r, 1, Variant(on));
        grid.viewport()->update();
    } else if (record->kind == 0 && col == 2) {
        // Climbs to the composite that owns the row, then adds up the group again from scratch.
        // With 1 on the extra row and 2 and 3 on the pages, the composite shows 6.
        int top = row;
        while (top > 1 && Record(top)->kind == 0)
            --top;
        int sum = 0;
        for (int r = top + 1; r < count && Record(r) && Record(r)->kind == 0; ++r)
            sum += Copies(r);
        grid.SetItemValue(top, 2, Variant(std::int32_t(sum)));
        grid.RedrawCell(top, 2);
    }
    UpdateOk();
}

void CPrintCompositeDlg::SetAllChecks(bool on)
{
    for (int r = 1; r < m_grid->GetRowCount(); ++r)
        m_grid->SetItemValue(r, 1, Variant(on));
    m_grid->viewport()->update();
    UpdateOk();
}

// Looks at ticks only, hidden rows included, not at copies. Ticked rows that all have 0 copies
// still allow OK, and OnPrint then reports that there is nothing to print.
void CPrintCompositeDlg::UpdateOk()
{
    bool any = false;
    for (int r = 1; r < m_grid->GetRowCount() && !any; ++r)
        any = IsTicked(r);
    m_ok->setEnabled(any);
}

// The extra copies are added only in the "as indicated" mode, so their field is disabled in the
// other.
void CPrintCompositeDlg::UpdateCopiesMode()
{
    const bool indicated = m_copiesMode->checkedId() == 1;
    m_extraLabel->setEnabled(indicated);
    m_extraCopies->setEnabled(indicated);
    m_copiesLabel->setEnabled(indicated);
}

// Matches the output fields to the current print settings. A print job file takes a path but no
// sequential number; bitmap files, PDF and a printer printing to file take both, the number only
// when FilenameUse is 2.
void CPrintCompositeDlg::UpdateOutput()
{
    const PrintSettings &settings = *PrintSettings::Instance();
    m_printerText->setText(PrintOutputDescription());
    const int target = settings.TargetType;
    const bool printerToFile = target == PrintSettings::ToPrinter && settings.ToFile != 0;
    const bool path = target == PrintSettings::ToPrintJobFile || target == PrintSettings::ToBitmapFiles ||
                      target == PrintSettings::ToPdf || printerToFile;
    const bool next = (target == PrintSettings::ToBitmapFiles || target == PrintSettings::ToPdf || printerToFile) &&
                      settings.FilenameUse == 2;
    m_pathLabel->setEnabled(path);
    m_path->setEnabled(path);
    m_browse->setEnabled(path);
    m_nextLabel->setEnabled(next);
    m_nextNumber->setEnabled(next);
    m_path->setText(settings.GetFilenamePath());
}

void CPrintCompositeDlg::OnSetup()
{
    // The setup dialog stores its own changes and returns no result, so the output fields are
    // refreshed even after a cancel.
    OnPrintSetup(this, m_services);
    UpdateOutput();
}

void CPrintCompositeDlg::OnBrowse()
{
    m_path->setText(BrowseForFolderOrKeep(this, m_path->text(), QStringLiteral("Path to print file to")));
}

void CPrintCompositeDlg::accept()
{
    int extra = 0, next = 0;
    // Both numbers must be read before anything is stored; if either fails, the dialog stays open
    // and the settings are untouched.
    if (!ui::ReadIntegerField(m_nextNumber, next, this) || !ui::ReadIntegerField(m_extraCopies, extra, this))
        return;
    // Written before the dialog closes because OnPrint takes UseDrafts and BatchPrint from these
    // settings, not from the choice.
    PrintSettings &settings = *PrintSettings::Instance();
    const bool indicated = m_copiesMode->checkedId() == 1;
    settings.CopiesOne = indicated;
    settings.CopiesExtra = extra;
    settings.SetFilenamePath(m_path->text());
    settings.FilenameNextNo = next;
    settings.UseDrafts = m_useThumbnails->isChecked();
    settings.BatchPrint = m_oneAtATime->isChecked();

    m_choice = PrintChoice();
    // The composite last passed; the page rows below it file their copies under this key.
    QString key;
    for (int r = 1; r < m_grid->GetRowCount(); ++r) {
        const RowRecord *record = Record(r);
        if (!record)
            continue;
        if (record->kind == 1)
            key = record->key;
        if (!IsTicked(r))
            continue;
        // In the "one only" mode each ticked composite gets one whole copy, and page rows add
        // nothing.
        if (!indicated) {
            if (record->kind == 1)
                m_choice.wholeCopies[key] = 1;
            continue;
        }
        if (record->kind == 0 && record->page >= 0) {
            // A page with 0 copies is left out, since OnPrint counts the entries in the list and
            // would take the composite as chosen.
            if (Copies(r) != 0)
                m_choice.pageCopies[key].emplace_back(record->page, Copies(r));
        } else if (record->kind == 0 || !record->multiPage) {
            // The "Extra" row, or a single-page composite.
            const int copies = Copies(r) + extra;
            if (copies != 0)
                m_choice.wholeCopies[key] = copies;
        }
    }
    QDialog::accept();
}
