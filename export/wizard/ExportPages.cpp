/*
 * Builds the pages of the export wizard and carries the user's choices from their controls into
 * two stores: the shared settings of CExport::Settings(), and the single run that GetExport()
 * returns. A page loads its controls in OnInitDialog, decides which wizard buttons are on when it
 * becomes active and after changes that matter to them, and writes its values back when it is
 * left. The type page, the name page and the path page save from their Next or Finish handler, the
 * others from OnKillActive. The field lists used by several pages are one grid class whose row
 * numbers are positions in the document's field list.
 */
#include "export/wizard/ExportPages.h"

#include "controls/ControlCommon.h"
#include "common/Utilities.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/details/DetailsFields.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportTypes.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The pages combine these with | in each SetWizardButtons call, so a button left out of a call is
// not asked for; the type page passes 0 while no type is selected.
constexpr int kWizardBack = CExportWizard::ButtonBack;
constexpr int kWizardNext = CExportWizard::ButtonNext;
constexpr int kWizardFinish = CExportWizard::ButtonFinish;

// The heading and the etched line under it that every page starts with.
void ExportPageHeading(const ui::DialogLayout &place, QWidget *page, const QString &text)
{
    place.Label(text, 7, 4, 268);
    auto *line = place(new QFrame(page), QStringLiteral("etched"), 7, 14, 268, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
}

} // namespace

// The saved type is a pair of positions, which may no longer fit the catalogue at hand, so both
// are checked before use. The category must be tested first because GetTypeCount is then called
// with it. With two categories, a saved category of 2 gives null, as does the -1 that the type
// page stores when nothing is selected. Callers have to handle null.
std::shared_ptr<CExportType> GetChosenExportType(const IExportTypeCatalogue &catalogue)
{
    const EXPORT_SETTINGS &s = CExport::Settings();
    if (s.TypeCategory < 0 || s.TypeCategory >= catalogue.GetCategoryCount() || s.TypeIndex < 0 ||
        s.TypeIndex >= catalogue.GetTypeCount(s.TypeCategory))
        return nullptr;
    return catalogue.GetType(s.TypeCategory, s.TypeIndex);
}

// ---- field lists ---------------------------------------------------------------------------

CExportFieldList::CExportFieldList(QWidget *parent) : CGridCtrl(parent)
{
    SetListMode(TRUE);
    SetSingleSelection(TRUE);
    SetEditable(FALSE);
    SetHeadingClicks(FALSE);
    SetColumnCount(1);
    SetFixedRowCount(0);
    SetFixedColumnCount(0);
    SetFillColumn(0);
    // Three grid notifications end in the same callback, and SelectFieldRow calls it as well, so a
    // handler must cope with being run repeatedly for one change. The pointer is tested at each
    // call because the pages assign it only after the list has been constructed.
    SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == GRIDN_SELECTIONCHANGED || code == GRIDN_ROWSELCHANGED || code == GRIDN_FOCUSCHANGED) {
            if (onSelectionChanged)
                onSelectionChanged();
        }
        return 0;
    });
}

// Rebuilds the rows together with m_ids and m_names, which are indexed by row: row 3 of the grid
// is field 3 of the list in all of them. Sorting or filtering the rows alone would make the
// getters return the wrong field. Filling ends with no selection, so a caller that wants one must
// select after this call.
void CExportFieldList::Fill(const CDetailsFields &fields)
{
    SetRedraw(FALSE);
    SetRowCount(0);
    m_ids.clear();
    m_names.clear();
    for (int i = 0; i < fields.GetCount(); ++i) {
        const CDetailsFields::FIELD &field = fields.GetAt(i);
        m_ids.push_back(field.id);
        m_names.push_back(field.name);
        const int row = InsertRow(field.name);
        SetItemText(row, 0, field.name);
    }
    SetFillColumn(0);
    SetRedraw(TRUE, TRUE);
    SelectFieldRow(-1);
}

// A position outside the list, -1 by convention, clears both the selection and the focus cell. The
// callback runs at the end in either case, even if the same row was selected before, so that the
// owning page can decide its buttons again.
void CExportFieldList::SelectFieldRow(int field)
{
    if (field < 0 || field >= int(m_ids.size())) {
        SetSelectedRange(GRID_RANGE(), TRUE);
        SetFocusCell(-1, -1);
    } else {
        SelectRows(field, true);
        SetFocusCell(field, 0);
    }
    update();
    if (onSelectionChanged)
        onSelectionChanged();
}

// The id must match exactly; an id that no field has clears the selection instead of leaving the
// previous one.
void CExportFieldList::SelectById(const QString &id)
{
    for (int i = 0; i < int(m_ids.size()); ++i) {
        if (m_ids[std::size_t(i)] == id) {
            SelectFieldRow(i);
            return;
        }
    }
    SelectFieldRow(-1);
}

// Unlike ids, names are compared without regard to case, and the first match wins if two fields
// share a name.
void CExportFieldList::SelectByName(const QString &name)
{
    for (int i = 0; i < int(m_names.size()); ++i) {
        if (m_names[std::size_t(i)].compare(name, Qt::CaseInsensitive) == 0) {
            SelectFieldRow(i);
            return;
        }
    }
    SelectFieldRow(-1);
}

// The list allows one selected row, so the top of the selected range is that row. Anything outside
// m_ids becomes -1, the value the pages test for "nothing chosen", and the id and name getters
// turn it into an empty string.
int CExportFieldList::GetSelectedFieldRow() const
{
    const GRID_RANGE rows = GetSelectedRows();
    const int row = rows.minRow;
    return row >= 0 && row < int(m_ids.size()) ? row : -1;
}

QString CExportFieldList::GetSelectedFieldId() const
{
    const int row = GetSelectedFieldRow();
    return row < 0 ? QString() : m_ids[std::size_t(row)];
}

QString CExportFieldList::GetSelectedFieldName() const
{
    const int row = GetSelectedFieldRow();
    return row < 0 ? QString() : m_names[std::size_t(row)];
}

// ---- 711 export type -----------------------------------------------------------------------

CExportWhatPpg::CExportWhatPpg(const IExportTypeCatalogue &catalogue)
    : PAGE(IDD, QStringLiteral("Export type")), m_catalogue(catalogue)
{
    const ui::DialogLayout place(this);
    ExportPageHeading(place, this, QStringLiteral("Select the export type"));
    QLabel *categoryLabel = place.Label(QStringLiteral("&Category"), 7, 20, 120);
    m_categories = place(new QComboBox(this), IDC_CATEGORY, 7, 30, 130, 12);
    categoryLabel->setBuddy(m_categories);
    QLabel *typeLabel = place.Label(QStringLiteral("&Type"), 7, 46, 120);
    m_types = place(new QListWidget(this), IDC_TYPE, 7, 56, 130, 88);
    typeLabel->setBuddy(m_types);
    // This label takes the same rectangle as the type list; FillCategories shows exactly one of
    // the two.
    m_noTypes = place(new QLabel(this), QStringLiteral("noTypes"), 7, 56, 130, 88);
    m_noTypes->setWordWrap(true);
    m_noTypes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_noTypes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_noTypes->hide();
    place.Label(QStringLiteral("Images"), 148, 20, 60);
    m_images = place(new CMenuListCtl(this), IDC_IMAGES, 148, 30, 90, 12);
    m_bw = place.Check(QStringLiteral("&Black and white"), IDC_BLACK_AND_WHITE, 148, 50, 127);
    m_larger = place.Check(QStringLiteral("&Larger images"), IDC_LARGER, 148, 64, 127);
    m_transparency = place.Check(QStringLiteral("Color t&ransparency"), IDC_TRANSPARENCY, 148, 78, 90);
    m_color = place(new CColorButton(this), IDC_TRANSPARENCY_COLOUR, 240, 76, 30, 14);
    m_drafts = place.Check(QStringLiteral("Use &internal (thumbnail) images"), IDC_DRAFTS, 148, 92, 127);
    m_dos = place.Check(QStringLiteral("&DOS 8.3 filenames"), IDC_DOS_NAMES, 148, 106, 127);

    // Clearing and refilling the box changes its index too. While m_filling is set those changes
    // are ignored, so FillTypes does not run on a half-filled box.
    connect(m_categories, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            FillTypes();
    });
    connect(m_types, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_filling) {
            UpdateControls();
            UpdateButtons();
        }
    });
    connect(m_types, &QListWidget::itemDoubleClicked, this, [this] { GetSheet()->PressNext(); });
    connect(m_transparency, &QCheckBox::clicked, this, [this] {
        UpdateControls();
        UpdateButtons();
    });
}

// The saved values must be in the controls before FillTypes runs, because it ends in
// UpdateControls, which reads the controls back into the m_val members. Filled the other way
// round, the saved choices would be replaced by the controls' initial states.
void CExportWhatPpg::OnInitDialog()
{
    // The keys 0, 1 and 2 are the values stored as WhatImages, so they must keep their meaning;
    // the captions can change freely.
    m_images->AddItem(0, QStringLiteral("primary only"), false);
    m_images->AddItem(1, QStringLiteral("with pose(s)"), false);
    m_images->AddItem(2, QStringLiteral("all"), false);
    const EXPORT_SETTINGS &s = CExport::Settings();
    m_valBw = s.Greyscale;
    m_valLarger = s.Larger;
    m_valDos = s.DOSFilenames;
    m_valImages = s.WhatImages;
    m_valTransparency = s.TransparencyUse;
    m_valColor = s.TransparencyColor;
    m_valDrafts = s.UseDrafts;
    m_bw->setChecked(m_valBw);
    m_larger->setChecked(m_valLarger);
    m_dos->setChecked(m_valDos);
    m_images->SelectKey(m_valImages);
    m_transparency->setChecked(m_valTransparency);
    m_color->SetColor(m_valColor);
    m_drafts->setChecked(m_valDrafts);
    FillCategories();
    FillTypes();
}

void CExportWhatPpg::OnSetActive()
{
    UpdateButtons();
}

// The index change is muted in here, so the caller has to call FillTypes afterwards, as
// OnInitDialog does. Each entry carries its catalogue position as item data, which is what the
// saved category is looked up by.
void CExportWhatPpg::FillCategories()
{
    m_filling = true;
    m_categories->clear();
    const int saved = CExport::Settings().TypeCategory;
    for (int c = 0; c < m_catalogue.GetCategoryCount(); ++c)
        m_categories->addItem(m_catalogue.GetCategoryName(c), c);
    // The saved category; the first one when none is saved (or it is gone), so the box never
    // shows empty while it has entries. Its types are then listed with none selected.
    const int index = m_categories->findData(saved);
    m_categories->setCurrentIndex(index >= 0 ? index : (m_categories->count() > 0 ? 0 : -1));
    m_filling = false;
    // With no type at all the user is told where definitions were looked for.
    const bool none = m_categories->count() == 0;
    if (none) {
        QString text = QStringLiteral("No export types were found. Export definition files are read from:");
        for (const QString &folder : m_catalogue.GetFolders())
            text += QLatin1Char('\n') + QDir::toNativeSeparators(folder);
        m_noTypes->setText(text);
    }
    m_noTypes->setVisible(none);
    m_types->setVisible(!none);
}

void CExportWhatPpg::FillTypes()
{
    m_filling = true;
    m_types->clear();
    const int category = SelectedCategory();
    if (category >= 0) {
        // Sorted by name as the list box sorts, the item data keeping the catalogue index.
        for (int t = 0; t < m_catalogue.GetTypeCount(category); ++t) {
            const std::shared_ptr<CExportType> type = m_catalogue.GetType(category, t);
            // A type the catalogue cannot supply is left out, and the others still keep their own
            // index t as item data.
            if (!type)
                continue;
            const QString name = type->GetName();
            // Finds the first row whose name sorts after the new one, so equal names stay in
            // catalogue order. For a catalogue of Gamma (0), Alpha (1) and beta (2) the rows
            // become Alpha, beta, Gamma with the item data 1, 2, 0. A row number therefore must
            // not be used as a type index.
            int at = 0;
            while (at < m_types->count() && m_types->item(at)->text().compare(name, Qt::CaseInsensitive) <= 0)
                ++at;
            auto *item = new QListWidgetItem(name);
            item->setData(Qt::UserRole, t);
            m_types->insertItem(at, item);
        }
        const EXPORT_SETTINGS &s = CExport::Settings();
        // The saved type index counts within its own category; in another category the same number
        // would select an unrelated type.
        if (category == s.TypeCategory) {
            for (int row = 0; row < m_types->count(); ++row) {
                if (m_types->item(row)->data(Qt::UserRole).toInt() == s.TypeIndex)
                    m_types->setCurrentRow(row);
            }
        }
    }
    if (m_types->currentRow() < 0)
        m_types->setCurrentRow(-1);
    m_filling = false;
    // The selection signals were muted during the refill, so the controls and buttons are brought
    // up to date once here, also when the list ended up empty.
    UpdateControls();
    UpdateButtons();
}

int CExportWhatPpg::SelectedCategory() const
{
    const int index = m_categories->currentIndex();
    return index < 0 ? -1 : m_categories->itemData(index).toInt();
}

// Asks for the selected items rather than the current row, since a Qt list can have a current row
// that is not selected. The result is the catalogue index from the item data, not the row.
int CExportWhatPpg::SelectedTypeIndex() const
{
    const QList<QListWidgetItem *> selected = m_types->selectedItems();
    return selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt();
}

std::shared_ptr<CExportType> CExportWhatPpg::SelectedType() const
{
    const int category = SelectedCategory();
    const int index = SelectedTypeIndex();
    return category < 0 || index < 0 ? nullptr : m_catalogue.GetType(category, index);
}

void CExportWhatPpg::ReadControls()
{
    // A disabled black-and-white box shows the type's answer, not the user's choice.
    if (m_bw->isEnabled())
        m_valBw = m_bw->isChecked();
    // These boxes keep the user's tick while they are disabled, so they can be read in any state.
    // A choice the present type does not offer is therefore remembered and stored as well.
    m_valLarger = m_larger->isChecked();
    m_valDos = m_dos->isChecked();
    m_valImages = m_images->GetCurrentKey();
    m_valTransparency = m_transparency->isChecked();
    m_valColor = m_color->GetColor();
    m_valDrafts = m_drafts->isChecked();
}

void CExportWhatPpg::UpdateControls()
{
    // Must come before the enabling below: until then m_bw's enabled state still belongs to the
    // previous type and tells whether its tick is the user's. Suppose the user leaves the box
    // unticked and then selects a fixed black-and-white type: false is read first, then the box
    // shows a disabled tick. Going back to a type with a choice skips the read and restores the
    // unticked box.
    ReadControls();
    const std::shared_ptr<CExportType> type = SelectedType();
    const bool fixedBw = type && type->IsBlackAndWhite();
    const bool bwChoice = type && !fixedBw && type->AllowsBlackAndWhite();
    m_bw->setEnabled(bwChoice);
    m_larger->setEnabled(type && type->AllowsLarger());
    m_dos->setEnabled(type && type->AllowsDosNames());
    m_images->setEnabled(type && type->AllowsPoseImages());
    m_transparency->setEnabled(bool(type));
    m_color->setEnabled(type && m_transparency->isChecked());
    m_drafts->setEnabled(true);
    // Three cases: a type with a choice shows the user's value, a fixed black-and-white type shows
    // a tick, and any other type, or none, shows an empty box.
    m_bw->setChecked(bwChoice ? m_valBw : fixedBw);
}

void CExportWhatPpg::UpdateButtons()
{
    SetWizardButtons(SelectedType() ? kWizardNext : 0);
}

// Reads the controls once more because several of them, such as the larger images and DOS names
// boxes, have no signal that would have updated the members. The settings are written only here,
// so changes on this page do not reach them until Next is pressed.
int CExportWhatPpg::OnWizardNext()
{
    ReadControls();
    CExport::SetGreyscale(m_valBw);
    CExport::SetLarger(m_valLarger);
    CExport::SetDosFilenames(m_valDos);
    // A negative key, meaning no entry is current, is stored as 0, "primary only".
    CExport::SetWhatImages(m_valImages < 0 ? 0 : m_valImages);
    CExport::SetTransparencyUse(m_valTransparency);
    CExport::SetUseDrafts(m_valDrafts);
    CExport::SetTransparencyColor(m_valColor);
    const int category = SelectedCategory();
    CExport::SetType(category, category < 0 ? -1 : SelectedTypeIndex());
    return PAGE::OnWizardNext();
}

// ---- 713 lab and contact information -------------------------------------------------------

CExportLabInfoPpg::CExportLabInfoPpg() : PAGE(IDD, QStringLiteral("Lab and contact information"))
{
    const ui::DialogLayout place(this);
    ExportPageHeading(place, this, QStringLiteral("Enter the lab and contact details to be included in the export"));
    // The captions, the control ids and the value arrays in OnInitDialog and OnKillActive are
    // matched by position alone. A field that is added or moved must change place in all of them,
    // or text would be saved under another heading. The rows are 20 units apart, so the six edits
    // run from y = 22 to y = 122.
    const char *labels[6] = {"&Lab name", "Lab &location", "Contact &name", "Contact &e-mail address",
                             "Contact &phone number", "&Comment"};
    const int ids[6] = {IDC_LAB_NAME,      IDC_LAB_LOCATION,  IDC_CONTACT_NAME,
                        IDC_CONTACT_EMAIL, IDC_CONTACT_PHONE, IDC_COMMENT};
    for (int i = 0; i < 6; ++i) {
        const int y = 22 + i * 20;
        QLabel *label = place.Label(QString::fromLatin1(labels[i]), 7, y + 2, 90);
        m_edits[i] = place.Edit(ids[i], 100, y, 175);
        label->setBuddy(m_edits[i]);
    }
}

void CExportLabInfoPpg::OnInitDialog()
{
    const EXPORT_SETTINGS &s = CExport::Settings();
    const QString *values[6] = {&s.LabName, &s.LabLocation, &s.LabContactName, &s.LabContactEmail,
                                &s.LabContactPhone, &s.LabComment};
    for (int i = 0; i < 6; ++i)
        m_edits[i]->setText(*values[i]);
}

void CExportLabInfoPpg::OnSetActive()
{
    SetWizardButtons(kWizardBack | kWizardNext);
}

// Saves when the page stops being active rather than in a Next handler. The texts are taken as
// typed; none is required, so leaving the page is never refused here.
bool CExportLabInfoPpg::OnKillActive()
{
    EXPORT_SETTINGS &s = CExport::Settings();
    QString *values[6] = {&s.LabName, &s.LabLocation, &s.LabContactName, &s.LabContactEmail, &s.LabContactPhone,
                          &s.LabComment};
    for (int i = 0; i < 6; ++i)
        *values[i] = m_edits[i]->text();
    return true;
}

// ---- 704 name and ID fields ----------------------------------------------------------------

CExportNameIDPpg::CExportNameIDPpg(bool allowBack, std::function<bool()> hasId)
    : PAGE(IDD, QStringLiteral("Name and ID Fields")), m_allowBack(allowBack), m_hasId(std::move(hasId))
{
    const ui::DialogLayout place(this);
    ExportPageHeading(place, this, QStringLiteral("Confirm/select the name and ID fields"));
    place.Label(QStringLiteral("Names are made up of:"), 7, 20, 80);
    m_mode = new QButtonGroup(this);
    place.Radio(m_mode, QStringLiteral("&two fields"), IDC_TWO_FIELDS, 0, 90, 19, 60);
    // The button ids are the mode: 0 for two fields, 1 for one field. The other methods compare
    // checkedId() with 1 only.
    place.Radio(m_mode, QStringLiteral("&one field"), IDC_ONE_FIELD, 1, 155, 19, 60);
    // Both captions sit in this one text, divided by "|"; LoadDefaults splits them and ShowMode
    // puts one of them on the label.
    m_nameLabel =
        place(new QLabel(QStringLiteral("&Last name field|&Whole name field"), this), IDC_NAME_LABEL, 7, 34, 85, 8);
    m_names = place(new CExportFieldList(this), IDC_NAME_FIELD, 7, 44, 85, 100);
    m_firstLabel = place(new QLabel(QStringLiteral("&First name field"), this), IDC_FIRST_NAME_LABEL, 98, 34, 85, 8);
    m_first = place(new CExportFieldList(this), IDC_FIRST_NAME_FIELD, 98, 44, 85, 100);
    m_idCheck = place.Check(QStringLiteral("&Subjects have an ID"), IDC_HAS_ID, 189, 20, 86);
    m_idLabel = place(new QLabel(QStringLiteral("&ID field"), this), IDC_ID_LABEL, 189, 34, 86, 8);
    m_ids = place(new CExportFieldList(this), IDC_ID_FIELD, 189, 44, 86, 100);
    m_nameLabel->setBuddy(m_names);
    m_firstLabel->setBuddy(m_first);
    m_idLabel->setBuddy(m_ids);

    connect(m_mode, &QButtonGroup::idClicked, this, [this] {
        ShowMode();
        UpdateButtons();
    });
    connect(m_idCheck, &QCheckBox::clicked, this, [this] {
        ShowMode();
        UpdateButtons();
    });
    for (CExportFieldList *list : {m_names, m_first, m_ids})
        list->onSelectionChanged = [this] { UpdateButtons(); };
}

void CExportNameIDPpg::LoadDefaults()
{
    // Has to happen before the first ShowMode, which replaces the joined text with a single
    // caption. If the text has no "|", the one caption serves both modes.
    const QStringList captions = m_nameLabel->text().split(QLatin1Char('|'));
    m_twoFieldCaption = captions.value(0);
    m_oneFieldCaption = captions.value(1, m_twoFieldCaption);
    const CDetailsFields &fields = GetDocument().GetItemFields();
    for (CExportFieldList *list : {m_names, m_first, m_ids})
        list->Fill(fields);
    // Returns the position of the first field with the given role, or -1. The position can be used
    // as a list row directly because Fill keeps the order of the fields.
    auto indexOf = [&fields](int role) {
        for (int i = 0; i < fields.GetCount(); ++i) {
            if (fields.GetAt(i).special == role)
                return i;
        }
        return -1;
    };
    const int surname = indexOf(DetailRoleLastName);
    const int first = indexOf(DetailRoleFirstName);
    const int whole = indexOf(DetailRoleWholeName);
    const int id = indexOf(DetailRoleUniqueId);
    // One-field mode is preset only when a whole-name field exists and neither part does. With
    // just a whole name at position 3, row 3 is selected and the first-name list is left without a
    // selection. With a last name but no first name, two-field mode is kept and the user has to
    // pick the missing field.
    const bool oneField = surname < 0 && first < 0 && whole >= 0;
    m_mode->button(oneField ? 1 : 0)->setChecked(true);
    m_names->SelectFieldRow(oneField ? whole : surname);
    m_first->SelectFieldRow(oneField ? -1 : first);
    m_idCheck->setChecked(id >= 0);
    m_ids->SelectFieldRow(id);
}

void CExportNameIDPpg::OnInitDialog()
{
    LoadDefaults();
    // With this callback the ID question is not the user's to answer. The hidden box still holds
    // the answer, which ShowMode, IsComplete and OnWizardNext read from it.
    if (m_hasId)
        m_idCheck->hide();
    // Setting buttons from code emits no clicked signal, so the lists must be enabled and the
    // caption set by hand here.
    ShowMode();
    UpdateButtons();
}

void CExportNameIDPpg::ShowMode()
{
    const bool two = m_mode->checkedId() != 1;
    m_nameLabel->setText(two ? m_twoFieldCaption : m_oneFieldCaption);
    m_firstLabel->setEnabled(two);
    m_first->setEnabled(two);
    const bool id = m_idCheck->isChecked();
    m_idLabel->setEnabled(id);
    m_ids->setEnabled(id);
}

// In two-field mode the same field may not serve as both last and first name: row 2 in both lists
// is incomplete. A selection in a disabled list is ignored, since the first-name list counts only
// in two-field mode and the ID list only while its box is ticked.
bool CExportNameIDPpg::IsComplete() const
{
    const int name = m_names->GetSelectedFieldRow();
    bool complete;
    if (m_mode->checkedId() == 1) {
        complete = name >= 0;
    } else {
        const int first = m_first->GetSelectedFieldRow();
        complete = name >= 0 && first >= 0 && name != first;
    }
    if (m_idCheck->isChecked() && m_ids->GetSelectedFieldRow() < 0)
        complete = false;
    return complete;
}

void CExportNameIDPpg::UpdateButtons()
{
    // List callbacks and OnInitDialog also get here while another page is showing; without this
    // test they would change that page's buttons. The other pages with lists or a path use the
    // same guard.
    if (GetSheet() == nullptr || GetSheet()->GetActivePage() != this)
        return;
    SetWizardButtons((m_allowBack ? kWizardBack : 0) | (IsComplete() ? kWizardNext : 0));
}

void CExportNameIDPpg::OnSetActive()
{
    // The buttons are decided before the type's answer is taken, as the page always did:
    // Next may be on although an ID field is still missing; pressing it then beeps.
    UpdateButtons();
    if (m_hasId) {
        // Asked at every activation, since the answer can change when the user goes back and picks
        // another type.
        m_idCheck->setChecked(m_hasId());
        ShowMode();
    }
}

int CExportNameIDPpg::OnWizardNext()
{
    // An incomplete page returns before the run is touched, so the run's earlier fields stay as
    // they were.
    if (!IsComplete()) {
        ControlBeep(MB_OK_BEEP);
        return -1;
    }
    CExport &run = GetExport();
    // In two-field mode the left list holds the last name, so the last-name id is passed first and
    // the first-name id second.
    if (m_mode->checkedId() == 1)
        run.SetFullNameField(m_names->GetSelectedFieldId());
    else
        run.SetNameFields(m_names->GetSelectedFieldId(), m_first->GetSelectedFieldId());
    // Clearing matters when the user comes back and unticks the box: otherwise the ID field of the
    // earlier pass would stay in the run.
    if (m_idCheck->isChecked())
        run.SetIdField(m_ids->GetSelectedFieldId());
    else
        run.ClearIdField();
    return PAGE::OnWizardNext();
}

// ---- 745 grouping --------------------------------------------------------------------------

CExportGroupingPpg::CExportGroupingPpg() : PAGE(IDD, QStringLiteral("Export grouping"))
{
    const ui::DialogLayout place(this);
    ExportPageHeading(place, this, QStringLiteral("Select the subject grouping"));
    m_by = new QButtonGroup(this);
    place.Radio(m_by, QStringLiteral("Use subject's home &folder"), IDC_BY_HOME_FOLDER, 0, 7, 22, 150);
    place.Radio(m_by, QStringLiteral("Use &subject field"), IDC_BY_FIELD, 1, 7, 36, 150);
    m_list = place(new CExportFieldList(this), IDC_GROUP_FIELD, 19, 50, 120, 94);
    connect(m_by, &QButtonGroup::idClicked, this, [this] {
        m_list->setEnabled(m_by->checkedId() == 1);
        UpdateButtons();
    });
    m_list->onSelectionChanged = [this] { UpdateButtons(); };
}

void CExportGroupingPpg::OnInitDialog()
{
    const CExport &run = GetExport();
    // Filling clears the selection, so the run's group field can be selected only afterwards. If
    // this document has no such field, the list stays without a selection.
    m_list->Fill(GetDocument().GetItemFields());
    m_list->SelectById(run.m_groupField);
    m_by->button(run.m_groupByField == 1 ? 1 : 0)->setChecked(true);
    m_list->setEnabled(m_by->checkedId() == 1);
    UpdateButtons();
}

void CExportGroupingPpg::OnSetActive()
{
    UpdateButtons();
}

void CExportGroupingPpg::UpdateButtons()
{
    if (GetSheet() == nullptr || GetSheet()->GetActivePage() != this)
        return;
    // Only grouping by a field needs a selection; with the home folder chosen, Next is on whatever
    // the list shows.
    const bool missing = m_by->checkedId() == 1 && m_list->GetSelectedFieldRow() < 0;
    SetWizardButtons(missing ? kWizardBack : kWizardBack | kWizardNext);
}

bool CExportGroupingPpg::OnKillActive()
{
    CExport &run = GetExport();
    // The mode and the field are stored separately. A selected field is kept even when the home
    // folder is chosen, because the "G" template code looks at the mode first. With nothing
    // selected, the run's previous group field is left alone.
    run.SetGroupByField(m_by->checkedId() == 1);
    if (m_list->GetSelectedFieldRow() >= 0)
        run.SetGroupField(m_list->GetSelectedFieldId());
    return true;
}

// ---- 714 school fields ---------------------------------------------------------------------

CExportSchoolFieldsPpg::CExportSchoolFieldsPpg() : PAGE(IDD, QStringLiteral("Exported School Fields"))
{
    const ui::DialogLayout place(this);
    ExportPageHeading(place, this, QStringLiteral("Identify any school fields and set school name"));
    // Index 0 is the home room, 1 the period and 2 the teacher, here as well as in the settings
    // array of OnInitDialog and the switch of OnKillActive. The columns start at x = 7, 97 and
    // 187.
    const char *texts[3] = {"&Home room", "&Period", "&Teacher Name"};
    const int checkIds[3] = {IDC_HOME_ROOM, IDC_PERIOD, IDC_TEACHER};
    const int listIds[3] = {IDC_HOME_ROOM_FIELD, IDC_PERIOD_FIELD, IDC_TEACHER_FIELD};
    for (int r = 0; r < 3; ++r) {
        const int x = 7 + r * 90;
        m_rows[r].check = place.Check(QString::fromLatin1(texts[r]), checkIds[r], x, 20, 85);
        m_rows[r].list = place(new CExportFieldList(this), listIds[r], x, 32, 85, 90);
        connect(m_rows[r].check, &QCheckBox::clicked, this, [this, r] {
            m_rows[r].list->setEnabled(m_rows[r].check->isChecked());
            UpdateButtons();
        });
        m_rows[r].list->onSelectionChanged = [this] { UpdateButtons(); };
    }
    place.Label(QStringLiteral("School name:"), 7, 130, 50);
    m_school = place.Edit(IDC_SCHOOL_NAME, 60, 128, 150);
}

void CExportSchoolFieldsPpg::OnInitDialog()
{
    const EXPORT_SETTINGS &s = CExport::Settings();
    const SCHOOL_FIELD_SETTING *settings[3] = {&s.HomeRoomField, &s.PeriodField, &s.TeacherField};
    const CDetailsFields &fields = GetDocument().GetItemFields();
    for (int r = 0; r < 3; ++r) {
        m_rows[r].list->Fill(fields);
        // The settings remember fields by name, so a choice can be found again in another
        // document. If this document has no field of that name while the setting is on, the box is
        // ticked over a list without a selection, and Next stays off until the user picks a field
        // or clears the box.
        m_rows[r].list->SelectByName(settings[r]->name);
        m_rows[r].check->setChecked(settings[r]->on);
        m_rows[r].list->setEnabled(settings[r]->on);
    }
    CTheDocument &doc = GetDocument();
    // The school name is proposed afresh from the document's title; an untitled document gives an
    // empty name.
    m_school->setText(doc.IsUntitled() ? QString() : doc.GetDisplayTitle());
    UpdateButtons();
}

void CExportSchoolFieldsPpg::OnSetActive()
{
    UpdateButtons();
}

void CExportSchoolFieldsPpg::UpdateButtons()
{
    if (GetSheet() == nullptr || GetSheet()->GetActivePage() != this)
        return;
    bool missing = false;
    for (const Row &row : m_rows) {
        if (row.check->isChecked() && row.list->GetSelectedFieldRow() < 0)
            missing = true;
    }
    SetWizardButtons(missing ? kWizardBack : kWizardBack | kWizardNext);
}

bool CExportSchoolFieldsPpg::OnKillActive()
{
    CExport &run = GetExport();
    for (int r = 0; r < 3; ++r) {
        const bool on = m_rows[r].check->isChecked();
        const bool chosen = m_rows[r].list->GetSelectedFieldRow() >= 0;
        const std::optional<QString> name =
            chosen ? std::optional<QString>(m_rows[r].list->GetSelectedFieldName()) : std::nullopt;
        // The settings get the box and the name separately, but the run gets an id only when the
        // box is ticked and a field is chosen. An unticked box with "Room" selected stores off and
        // "Room" in the settings and clears the field in the run, so the name can be offered again
        // next time.
        const QString id = on && chosen ? m_rows[r].list->GetSelectedFieldId() : QString();
        switch (r) {
        case 0:
            CExport::SetHomeRoomFieldSetting(on, name);
            id.isEmpty() ? run.ClearHomeRoomField() : run.SetHomeRoomField(id);
            break;
        case 1:
            CExport::SetPeriodFieldSetting(on, name);
            id.isEmpty() ? run.ClearPeriodField() : run.SetPeriodField(id);
            break;
        default:
            CExport::SetTeacherFieldSetting(on, name);
            id.isEmpty() ? run.ClearTeacherField() : run.SetTeacherField(id);
            break;
        }
    }
    run.SetSchoolName(m_school->text());
    return true;
}

// ---- 712 paths -----------------------------------------------------------------------------

CExportPathsPpg::CExportPathsPpg() : PAGE(IDD, QStringLiteral("Paths"))
{
    const ui::DialogLayout place(this);
    ExportPageHeading(place, this, QStringLiteral("Set the export path"));
    QLabel *pathLabel = place.Label(QStringLiteral("Export output &path"), 7, 24, 200);
    m_path = place.Edit(IDC_PATH, 7, 34, 210);
    pathLabel->setBuddy(m_path);
    auto *browse = place.Button(QStringLiteral("&Browse"), IDC_BROWSE, 222, 33, 50, 14);
    QLabel *folderLabel = place.Label(QStringLiteral("In a f&older called"), 7, 54, 200);
    m_folder = place.Edit(IDC_FOLDER, 7, 64, 210);
    folderLabel->setBuddy(m_folder);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    // Only the path decides whether Finish is on. The folder name may be anything, even empty, in
    // which case ExportFolderPath adds no folder below the path.
    connect(m_path, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
}

void CExportPathsPpg::OnInitDialog()
{
    m_path->setText(CExport::Settings().Path);
    CTheDocument &doc = GetDocument();
    // Only the last extension is dropped: "spring.2.job" proposes "spring.2". The name is a
    // proposal in plain text; ExportFolderPath passes it through CleanFileName before it becomes
    // part of a path.
    m_folder->setText(doc.IsUntitled() ? QStringLiteral("<untitled>")
                                       : QFileInfo(doc.GetDisplayPath()).completeBaseName());
}

void CExportPathsPpg::OnSetActive()
{
    UpdateButtons();
}

void CExportPathsPpg::UpdateButtons()
{
    if (GetSheet() == nullptr || GetSheet()->GetActivePage() != this)
        return;
    // An empty or relative path would write under whatever the working folder is: Finish
    // waits for an absolute one.
    const QString path = m_path->text();
    // Separators are converted first so that the test sees the form Qt expects.
    const bool absolute = !path.isEmpty() && QDir::isAbsolutePath(QDir::fromNativeSeparators(path));
    SetWizardButtons(kWizardBack | (absolute ? kWizardFinish : CExportWizard::ButtonDisabledFinish));
}

void CExportPathsPpg::Browse()
{
    QString chosen;
    // If no folder is chosen the field keeps its text. Setting a new text fires textChanged, which
    // decides Finish again.
    if (BrowseForFolder(this, chosen, m_path->text(), QStringLiteral("Browse for export path")))
        m_path->setText(chosen);
}

// The path goes to the shared settings and the folder name to this run; ExportFolderPath later
// joins the two. The path is not tested again here because UpdateButtons offers Finish only for an
// absolute one, and MakeFolder refuses a root that is not absolute.
bool CExportPathsPpg::OnWizardFinish()
{
    CExport::SetPath(m_path->text());
    GetExport().SetExportName(m_folder->text());
    return true;
}
