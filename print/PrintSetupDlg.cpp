/*
 * Two modal dialogs load the shared PrintSettings object into their controls when constructed and
 * write the controls back in accept. The larger one joins printers and bitmap-dump components in
 * one name list, whose entries are copies held in m_items; profile choices and printer properties
 * change those copies and reach the settings on OK. Radio choice and list entry together give an
 * effective kind, from which UpdateEnabling and UpdateProfile derive the state of the controls
 * after a change. The smaller dialog is opened from the larger and commits on its own OK,
 * independently of how the outer one is closed.
 */
#include "print/PrintSetupDlg.h"

#include "color/ColorManagementDlg.h"
#include "color/ColorManagementSettings.h"
#include "color/IcmPrintSettings.h"
#include "common/ComponentRegistry.h"
#include "controls/ControlCommon.h"
#include "controls/LutChoice.h"
#include "controls/MenuListCtl.h"
#include "engine/imaging/ImageCodecs.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The order is part of the stored format: the entry at index i stands for Align value i + 1.
// "top/right" at index 3 is stored as 4, so reordering the texts would change the meaning of saved
// settings. The range test 1 to 9 in the constructor and in accept must follow the length of this
// table.
const char *const kAlignTexts[] = {"centered",      "top/left",       "bottom/left",  "top/right",      "bottom/right",
                                   "left centered", "right centered", "top centered", "bottom centered"};

// Falls back to the progId when the component has no name, so that the list entry and the text
// handed to the colour page come out the same.
QString ComponentText(const COMPONENT_INFO &component)
{
    return component.name.isEmpty() ? component.progId : component.name;
}

} // namespace

// ---- Print setup ------------------------------------------------------------------------------

CPrintSetupDlg::CPrintSetupDlg(PrintServices services, QWidget *parent) : QDialog(parent), m_services(std::move(services))
{
    // The constructor works in a fixed order: build the controls, load the settings into them,
    // connect the signals, then derive the enabled states and the profile text. Loading before
    // connecting keeps the handlers from running on a half-filled dialog.
    setWindowTitle(QStringLiteral("Print setup"));
    setObjectName(QString::number(IDD));
    setModal(true);
    const ui::DialogLayout place(this);

    place.Group(QStringLiteral("Print to"), QStringLiteral("targetGroup"), 7, 7, 160, 112);
    // The button ids in this group are what EffectiveKind and accept switch on, so a new target
    // needs an id here and a case in both.
    m_target = new QButtonGroup(this);
    place.Radio(m_target, QStringLiteral("Harrowind Print &Job file"), IDC_JOB_FILE, 0, 14, 19, 140);
    place.Radio(m_target, QStringLiteral("&Printer"), IDC_PRINTER, 1, 14, 31, 140);
    QLabel *nameLabel = place.Label(QStringLiteral("&Name:"), 24, 44, 30);
    m_name = place(new QComboBox(this), IDC_NAME, 24, 53, 136, 12);
    nameLabel->setBuddy(m_name);
    m_properties = place.Button(QStringLiteral("Pr&operties"), IDC_PROPERTIES, 24, 68, 60, 14);
    place.Radio(m_target, QStringLiteral("&Bitmap file"), IDC_BITMAP_FILE, 2, 14, 88, 80);
    m_bitmapSetup = place.Button(QStringLiteral("Set&up"), IDC_BITMAP_SETUP, 100, 86, 50, 14);
    place.Radio(m_target, QStringLiteral("&PDF file"), IDC_PDF_FILE, 3, 14, 103, 80);

    QLabel *profileLabel = place.Label(QStringLiteral("&Color Profile:"), 7, 124, 60);
    // The field is read-only: its text comes from UpdateProfile or OnProfile. accept tests this
    // very text to decide whether a profile has been chosen.
    m_profileText = place.Edit(IDC_PROFILE, 7, 134, 140);
    m_profileText->setReadOnly(true);
    profileLabel->setBuddy(m_profileText);
    m_profileButton = place.Button(QStringLiteral("..."), IDC_PROFILE_BROWSE, 150, 133, 17, 14);

    place.Group(QStringLiteral("Printer"), QStringLiteral("printerGroup"), 7, 152, 160, 52);
    m_printToFile = place.Check(QStringLiteral("Print to &file"), IDC_PRINT_TO_FILE, 14, 164, 146);
    m_individualFiles =
        place.Check(QStringLiteral("&Individual file for each page"), IDC_INDIVIDUAL_FILES, 14, 176, 146);
    m_separatePages = place.Check(QStringLiteral("S&eparate pages (don't batch)"), IDC_SEPARATE_PAGES, 14, 188, 146);

    place.Group(QStringLiteral("Paper size"), QStringLiteral("paperGroup"), 174, 7, 150, 66);
    m_paperSize = new QButtonGroup(this);
    place.Radio(m_paperSize, QStringLiteral("Use &default size"), IDC_DEFAULT_SIZE, 0, 181, 19, 136);
    place.Radio(m_paperSize, QStringLiteral("Pick the best from defined si&zes"), IDC_PICK_BEST_SIZE, 1, 181, 31, 136);
    m_customSizesOnly =
        place.Check(QStringLiteral("Use custom paper sizes onl&y"), IDC_CUSTOM_SIZES_ONLY, 191, 43, 126);
    place.Radio(m_paperSize, QStringLiteral("Cut to &size"), IDC_CUT_TO_SIZE, 2, 181, 55, 136);

    QLabel *alignLabel = place.Label(QStringLiteral("&Align"), 174, 80, 30);
    m_align = place(new QComboBox(this), IDC_ALIGN, 206, 78, 118, 12);
    alignLabel->setBuddy(m_align);
    m_mirror = place.Check(QStringLiteral("Mirror"), IDC_MIRROR, 174, 96, 150);
    m_cutMarks = place.Check(QStringLiteral("Honor cut &marks (if defined)"), IDC_CUT_MARKS, 174, 108, 150);
    m_cutter = place.Check(QStringLiteral("Output cutter information (SCR cutter)"), IDC_CUTTER, 174, 120, 150);
    m_cutterSetup = place.Button(QStringLiteral("Setup"), IDC_CUTTER_SETUP, 274, 132, 50, 14);

    place.Group(QStringLiteral("Output filenames"), QStringLiteral("filenameGroup"), 174, 150, 150, 70);
    m_format =
        place(new QLabel(QStringLiteral("Format: prefix#(copies).ext"), this), IDC_FILENAME_FORMAT, 181, 162, 140, 8);
    m_copiesFiles =
        place.Check(QStringLiteral("Make copies of file for multiple copies"), IDC_COPIES_FILES, 181, 174, 140);
    QLabel *prefixLabel = place.Label(QStringLiteral("p&refix:"), 181, 188, 30);
    m_prefix = place.Edit(IDC_PREFIX, 213, 186, 50);
    prefixLabel->setBuddy(m_prefix);
    QLabel *extLabel = place.Label(QStringLiteral("e&xt:"), 267, 188, 20);
    m_ext = place.Edit(IDC_EXT, 289, 186, 30);
    extLabel->setBuddy(m_ext);
    place.Label(QStringLiteral("for # use:"), 181, 204, 40);
    m_filenameUse = place(new CMenuListCtl(this), IDC_FILENAME_USE, 223, 202, 96, 12);
    place.OkCancel(210, 226, 274, 226);
    place.FixedSize(331, 247);

    // Opening.
    PrintSettings &settings = *PrintSettings::Instance();
    // Hidden rather than left out, so button(3) exists whatever the setting is and the ids of the
    // group stay fixed.
    m_target->button(3)->setVisible(settings.PDF_On);
    // The keys are the stored FilenameUse values that CPrintTo::MakeFileTitle switches on: 2 gives
    // the running number, 3 the page title.
    m_filenameUse->AddItem(2, QStringLiteral("Sequential number"), false);
    m_filenameUse->AddItem(3, QStringLiteral("Name"), false);
    FillNames();

    // The preset 1 serves both ToPrinter and ToBitmapDump, since the two share the "Printer" radio
    // button and differ by the entry picked in the name list.
    int target = 1;
    switch (settings.TargetType) {
    case PrintSettings::ToPrintJobFile:
        target = 0;
        break;
    case PrintSettings::ToBitmapFiles:
        target = 2;
        break;
    case PrintSettings::ToPdf:
        // A hidden choice cannot be shown chosen: the printer is offered instead.
        target = settings.PDF_On ? 3 : 1;
        break;
    default:
        break;
    }
    m_target->button(target)->setChecked(true);

    // Read once at opening. The later profile code relies on this copy, so the dialog behaves the
    // same way for as long as it is open.
    m_cmEnabled = ColorManagementSettings::Instance().enabled;
    // Working copies: OnProfile changes these and accept stores them, so switching between targets
    // keeps a new choice while Cancel drops it.
    m_vqpProfile = settings.IcmProfileVQP;
    m_bitmapProfile = settings.IcmProfileBitmap;
    // UpdateProfile returns at once when colour management is off, which is why this text stays in
    // place for the life of the dialog.
    if (!m_cmEnabled) {
        m_profileText->setText(QStringLiteral("Color Management is not enabled"));
        m_profileText->setEnabled(false);
        m_profileButton->setEnabled(false);
    }

    // PickBestSize is used directly as a button id, 0 to 2. For any other value button() returns
    // null and no choice is checked; accept then stores 0.
    if (QAbstractButton *paper = m_paperSize->button(settings.PickBestSize))
        paper->setChecked(true);
    m_customSizesOnly->setChecked(settings.UseCustomSizesOnly);
    m_separatePages->setChecked(settings.SendSeparatePages);
    for (const char *text : kAlignTexts)
        m_align->addItem(QString::fromLatin1(text));
    // Stored values 1 to 9 become indexes 0 to 8, so 1 selects "centered". A value outside the
    // range selects nothing, and accept turns that into 1.
    m_align->setCurrentIndex(settings.Align >= 1 && settings.Align <= 9 ? settings.Align - 1 : -1);
    m_cutMarks->setChecked(settings.CutMarksOn);
    // One number feeds two check boxes: 1 is a single output file, 2 a file for each page, and 0
    // leaves both off. accept folds them back the same way.
    m_printToFile->setChecked(settings.ToFile == 1);
    m_individualFiles->setChecked(settings.ToFile == 2);
    m_copiesFiles->setChecked(settings.ToFileCopies);
    m_prefix->setText(settings.FilenamePre);
    m_ext->setText(settings.FilenameExt);
    m_filenameUse->SelectKey(settings.FilenameUse);
    m_mirror->setChecked(settings.Mirror);
    m_cutter->setChecked(settings.PrintCutter);
    // Depends on whether a cutter object exists, not on the check box beside it, so the cutter can
    // be set up while its output is switched off.
    m_cutterSetup->setEnabled(settings.GetCutter() != nullptr);

    // The profile text and the enabled states both depend on the effective kind, so a change of
    // target has to refresh both.
    connect(m_target, &QButtonGroup::idClicked, this, [this] {
        UpdateProfile();
        UpdateEnabling();
    });
    // Unlike the click signals used for the buttons, currentIndexChanged also fires when code
    // changes the index. FillNames must therefore run before this connection is made.
    connect(m_name, &QComboBox::currentIndexChanged, this, [this] {
        UpdateProfile();
        UpdateEnabling();
    });
    // The two file boxes exclude each other, yet both may be off. Clearing the other box with
    // setChecked does not emit clicked, so the two handlers cannot call each other in a loop.
    connect(m_printToFile, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_individualFiles->setChecked(false);
        UpdateEnabling();
    });
    connect(m_individualFiles, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_printToFile->setChecked(false);
        UpdateEnabling();
    });
    connect(m_paperSize, &QButtonGroup::idClicked, this, [this] { UpdateEnabling(); });
    connect(m_profileButton, &QPushButton::clicked, this, [this] { OnProfile(); });
    connect(m_properties, &QPushButton::clicked, this, [this] { OnProperties(); });
    connect(m_bitmapSetup, &QPushButton::clicked, this, [this] { OnBitmapSetup(); });
    connect(m_cutterSetup, &QPushButton::clicked, this, [this] { OnCutterSetup(); });

    // Nothing above has triggered the handlers, so the first state is worked out here. Both calls
    // need the target, the name list and the paper size to be loaded already.
    UpdateProfile();
    UpdateEnabling();
}

CPrintSetupDlg::~CPrintSetupDlg() = default;

// Gathers printers and components into m_items in the order they are found, then fills the
// drop-down in sorted order, with each row carrying its index into m_items. It appends to both
// without clearing them, so it is meant to run once for a dialog.
void CPrintSetupDlg::FillNames()
{
    const PrintSettings &settings = *PrintSettings::Instance();
    struct Entry {
        QString text;
        std::size_t item;
        bool selected;
    };
    std::vector<Entry> entries;
    for (const QString &name : PRINTERDEVICE::EnumPrinters()) {
        NameItem item;
        item.kind = 0;
        // The current printer is copied from the settings together with what was set on it; the
        // others are made from their names alone. Building the current one from its name as well
        // would lose its saved state on the next OK.
        item.printer = name == settings.Printer.GetName() ? settings.Printer : PRINTERDEVICE(name);
        m_items.push_back(item);
        // The flag is about preselection. The current printer is flagged for the file targets too,
        // so the list shows it even while the list is disabled; it gives way when a component is
        // the target.
        entries.push_back({name, m_items.size() - 1,
                           name == settings.Printer.GetName() && settings.TargetType != PrintSettings::ToBitmapDump});
    }
    for (const ComponentClass &cls : ComponentRegistry::Instance().InCategory(CATID_BitmapDumpTargets)) {
        NameItem item;
        item.kind = 1;
        // Without the filled test, an unset component could be matched by whatever its clsid
        // happens to hold.
        const bool current = settings.BmpDumpComponent.filled && settings.BmpDumpComponent.clsid == cls.clsid;
        item.component = current ? settings.BmpDumpComponent : COMPONENT_INFO::FromClsid(cls.clsid);
        m_items.push_back(item);
        // The mirror image of the printer case: the current component is flagged unless the target
        // is a printer. accept resets whichever of the two was not picked, so normally one of them
        // is left to flag.
        entries.push_back({ComponentText(item.component), m_items.size() - 1,
                           current && settings.TargetType != PrintSettings::ToPrinter});
    }
    // A sorted list, as the drop-down keeps it.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // Case is ignored, and the stable sort keeps entries with equal text in the order found,
        // which puts a printer ahead of a component of the same name.
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    int selected = -1;
    for (const Entry &entry : entries) {
        // After sorting, the row number no longer equals the position in m_items, so the position
        // travels as item data. For printers "b" and "a" found in that order, row 0 shows "a" and
        // carries 1.
        m_name->addItem(entry.text, QVariant::fromValue(qulonglong(entry.item)));
        if (entry.selected)
            selected = m_name->count() - 1;
    }
    // With no flagged entry this sets -1. An explicit empty selection is needed because a combo
    // box otherwise picks its first item as items are added, which would look like a choice the
    // user made.
    m_name->setCurrentIndex(selected);
}

// Returns a pointer into m_items, so edits through it change the dialog's own copy. It stays valid
// because the vector does not grow after FillNames. Callers must expect null when nothing is
// selected.
CPrintSetupDlg::NameItem *CPrintSetupDlg::Selected()
{
    const int index = m_name->currentIndex();
    if (index < 0)
        return nullptr;
    // The row's data, not the row number, is the index into m_items.
    const auto item = std::size_t(m_name->itemData(index).toULongLong());
    return item < m_items.size() ? &m_items[item] : nullptr;
}

// Joins the target radio button and the name entry into one value. The numbers are not the radio
// ids: bitmap-file is 2 in both, but PDF is radio 3 and kind 4, while kind 3 is a component chosen
// under radio 1.
int CPrintSetupDlg::EffectiveKind()
{
    switch (m_target->checkedId()) {
    case 0:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    // Radio 1 lands here, as does -1 when no button is checked. The selected entry then decides,
    // and an empty selection gives -1.
    default: {
        const NameItem *item = Selected();
        return !item ? -1 : item->kind == 0 ? 0 : 3;
    }
    }
}

// Recomputes the states from the current choices and keeps no memory, so it can be called after
// any change and in any number. It greys controls but leaves their values alone; accept still
// stores the values of disabled controls.
void CPrintSetupDlg::UpdateEnabling()
{
    const int kind = EffectiveKind();
    // Wider than kind == 0: the name list must stay usable when a component or nothing is
    // selected, or the user could not get from there to a printer.
    const bool printerChoice = m_target->checkedId() == 1;
    m_name->setEnabled(printerChoice);
    m_properties->setEnabled(printerChoice && Selected());
    m_bitmapSetup->setEnabled(kind == 2);
    const bool printer = kind == 0;
    for (QAbstractButton *paper : m_paperSize->buttons())
        paper->setEnabled(printer);
    m_printToFile->setEnabled(printer);
    m_individualFiles->setEnabled(printer);
    // Restricting the search to custom sizes has a meaning just for "Pick the best", which is id 1
    // in this group.
    m_customSizesOnly->setEnabled(printer && m_paperSize->checkedId() == 1);
    m_cutMarks->setEnabled(kind != 1);
    m_format->setEnabled(kind != 1);
    m_mirror->setEnabled(kind != 1);
    m_align->setEnabled(kind == 0 || kind == 3 || kind == 1);
    m_copiesFiles->setEnabled(kind == 2);
    // Prefix, extension and number source matter where the output is a series of files: bitmap
    // files, or a printer writing one file for each page.
    const bool names = kind == 2 || (printer && m_individualFiles->isChecked());
    m_prefix->setEnabled(names);
    m_ext->setEnabled(names);
    m_filenameUse->setEnabled(names);
    // ChoosePrintTarget looks at the file options before SendSeparatePages, so with either file
    // box checked this option would have no effect.
    m_separatePages->setEnabled(printer && !m_printToFile->isChecked() && !m_individualFiles->isChecked());
}

// Shows the profile belonging to the current choice, read from the working copies rather than from
// PrintSettings, so that unsaved changes appear when the user returns to a target.
void CPrintSetupDlg::UpdateProfile()
{
    if (!m_cmEnabled)
        return;
    switch (EffectiveKind()) {
    case 1:
        m_profileText->setText(m_vqpProfile);
        break;
    case 2:
        m_profileText->setText(m_bitmapProfile);
        break;
    default: {
        const NameItem *item = Selected();
        // No entry leaves the field empty, which makes accept refuse OK while colour management is
        // on.
        if (!item)
            m_profileText->clear();
        else if (item->kind == 0)
            m_profileText->setText(item->printer.GetIcmProfile());
        else
            m_profileText->setText(item->component.GetColorProfile());
        break;
    }
    }
}

// Describes the current target to the colour page, runs it in a small modal sheet, and puts the
// chosen profile back into the working copy it came from.
void CPrintSetupDlg::OnProfile()
{
    const int kind = EffectiveKind();
    NameItem *item = Selected();
    int type = 0;
    QString name;
    QByteArray devMode;
    if (kind == 1) {
        type = IIcmPrintSettings::PrintJobFile;
    } else if (kind == 2) {
        type = IIcmPrintSettings::BitmapFile;
    } else if ((kind == 0 || kind == 3) && item) {
        // A printer is identified by name and device mode, a component by its display text; the
        // two file kinds above need just the type.
        if (item->kind == 0) {
            type = IIcmPrintSettings::Printer;
            name = item->printer.GetName();
            devMode = item->printer.GetDevModeBlock();
        } else {
            type = IIcmPrintSettings::BitmapDump;
            name = ComponentText(item->component);
        }
    } else {
        // Reached for PDF and for an empty selection, neither of which has a working copy that
        // could take the result.
        return;
    }

    QDialog sheet(this);
    sheet.setWindowTitle(QStringLiteral("Color Management"));
    sheet.setObjectName(QStringLiteral("colorManagementSheet"));
    auto *layout = new QVBoxLayout(&sheet);
    auto *page = new CColorManagementPrinterPpg(&sheet);
    layout->addWidget(page);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    layout->addWidget(buttons);
    // OK closes the sheet once the page has applied its input. When ApplyAlone returns false the
    // sheet stays open, so the user can correct the entry or cancel.
    connect(buttons, &QDialogButtonBox::accepted, &sheet, [&sheet, page] {
        if (page->ApplyAlone())
            sheet.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    page->SetSelection(type, name, devMode, m_profileText->text());
    if (sheet.exec() != QDialog::Accepted)
        return;

    // The page is a child of the sheet and is destroyed with it, so the profile has to be read
    // before this function returns.
    const QString profile = page->Profile();
    m_profileText->setText(profile);
    // The last two branches may use item without a test: kinds 0 and 3 got past the checks above
    // with a non-null item, and the modal sheet kept the selection from being changed by the user
    // meanwhile.
    if (kind == 1)
        m_vqpProfile = profile;
    else if (kind == 2)
        m_bitmapProfile = profile;
    else if (item->kind == 0)
        item->printer.SetIcmProfile(profile);
    else
        item->component.SetColorProfile(profile);
}

void CPrintSetupDlg::OnProperties()
{
    NameItem *item = Selected();
    if (!item)
        return;
    if (item->kind == 0) {
        if (item->printer.EditProperties(this)) {
            // Accepted property changes drop the profile set on this printer, and the field is
            // then refilled from the entry. If that leaves it empty while colour management is on,
            // OK is refused until a profile is chosen.
            item->printer.ClearIcmProfile();
            UpdateProfile();
        }
        return;
    }
    // A component has no property page in this dialog. A temporary instance is created to show its
    // own setup and is released when the function returns.
    const std::shared_ptr<IUnknown> component = ComponentRegistry::Instance().Create(item->component.clsid);
    if (!QueryInterface<IBitmapDumpTarget>(component)) {
        ShowMessageBox(QStringLiteral("Cannot create printer plug-in."), QString(), MB_OK, this);
        return;
    }
    // Settings go in before Setup so that its dialog starts from the stored values. They are
    // written back at once when Setup returns S_OK, without waiting for OK in this dialog; any
    // other result leaves the stored values as they were.
    LoadComponentSettings(GetBmpDumpRegistryKey(), component);
    // The setup interface is optional: for a component without it the button does nothing.
    if (const auto setup = QueryInterface<IBitmapDumpSetup>(component)) {
        if (setup->Setup(this) == S_OK)
            SaveComponentSettings(GetBmpDumpRegistryKey(), component);
    }
}

void CPrintSetupDlg::OnBitmapSetup()
{
    // The nested dialog writes to PrintSettings itself, so the format must be noted before it runs
    // to detect a change.
    const int before = PrintSettings::Instance()->BitmapFormat;
    CPrintBitmapSetupDlg dlg(m_services.lutEditor.get(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const int after = PrintSettings::Instance()->BitmapFormat;
    // Replaced just when the format differs, so an extension typed by hand survives a visit that
    // changed the resolution alone. The new text reaches the settings through accept like any
    // other edit.
    if (after != before)
        m_ext->setText(jvqImage::FormatFileExtension(after, jvqImage::ExtensionUse::PrintSetup));
}

void CPrintSetupDlg::OnCutterSetup()
{
    if (CPrint::CCutter *cutter = PrintSettings::Instance()->GetCutter())
        cutter->Setup(this);
}

void CPrintSetupDlg::accept()
{
    const int kind = EffectiveKind();
    // Tested before the first write, so a refused OK leaves the settings untouched. The text
    // tested belongs to the target now shown; PDF output is exempt.
    if (kind != 4 && m_cmEnabled && m_profileText->text().isEmpty()) {
        ShowMessageBox(
            QStringLiteral("Color management is currently enabled, which requires that a color profile be selected."),
            QString(), MB_OK | MB_ICONWARNING, this);
        return;
    }
    PrintSettings &settings = *PrintSettings::Instance();
    const NameItem *item = Selected();
    switch (m_target->checkedId()) {
    case 0:
        settings.TargetType = PrintSettings::ToPrintJobFile;
        break;
    case 1:
        // With no entry selected the previous target type is kept, since it is unknown whether a
        // printer or a component was meant.
        if (item)
            settings.TargetType = item->kind == 1 ? PrintSettings::ToBitmapDump : PrintSettings::ToPrinter;
        break;
    case 2:
        settings.TargetType = PrintSettings::ToBitmapFiles;
        break;
    case 3:
        settings.TargetType = PrintSettings::ToPdf;
        break;
    default:
        break;
    }
    // The entry is stored for the file targets too, so the next opening can preselect it. Storing
    // one kind resets the other to an empty object, so the two do not compete for the selection in
    // FillNames. With no entry both stay as they were.
    if (item && item->kind == 1) {
        settings.SetBmpDumpComponent(item->component);
        settings.SetPrinter(PRINTERDEVICE());
    } else if (item) {
        settings.SetPrinter(item->printer);
        settings.SetBmpDumpComponent(COMPONENT_INFO());
    }
    settings.IcmProfileVQP = m_vqpProfile;
    settings.IcmProfileBitmap = m_bitmapProfile;
    // checkedId is -1 when no button is checked; that becomes 0, the default paper size.
    settings.PickBestSize = std::max(0, m_paperSize->checkedId());
    settings.UseCustomSizesOnly = m_customSizesOnly->isChecked();
    settings.SendSeparatePages = m_separatePages->isChecked();
    // Turns the index back into 1 to 9. An empty selection has index -1, gives 0 here and is
    // stored as 1, "centered".
    const int align = m_align->currentIndex() + 1;
    settings.Align = align >= 1 && align <= 9 ? align : 1;
    settings.CutMarksOn = m_cutMarks->isChecked();
    settings.ToFile = m_printToFile->isChecked() ? 1 : m_individualFiles->isChecked() ? 2 : 0;
    settings.ToFileCopies = m_copiesFiles->isChecked();
    settings.FilenamePre = m_prefix->text();
    settings.FilenameExt = m_ext->text();
    const int use = m_filenameUse->GetCurrentKey();
    // Keys 0 to 4 are the ones MakeFileTitle knows; anything else falls back to 2, the running
    // number.
    settings.FilenameUse = use >= 0 && use <= 4 ? use : 2;
    settings.Mirror = m_mirror->isChecked();
    settings.PrintCutter = m_cutter->isChecked();
    // The dialog is closed before the callback runs, and by then every field above is written, so
    // the callback can read the new settings.
    QDialog::accept();
    if (m_services.setupChanged)
        m_services.setupChanged();
}

// ---- Print bitmap setup -----------------------------------------------------------------------

CPrintBitmapSetupDlg::CPrintBitmapSetupDlg(ILUTListEditor *lutEditor, QWidget *parent)
    : QDialog(parent), m_lutEditor(lutEditor)
{
    setWindowTitle(QStringLiteral("Print Bitmap Setup"));
    setObjectName(QString::number(IDD));
    setModal(true);
    const ui::DialogLayout place(this);

    QLabel *dpiLabel = place.Label(QStringLiteral("&DPI:"), 7, 9, 30);
    m_dpi = place(new QComboBox(this), IDC_DPI, 40, 7, 50, 12);
    // Editable, so the listed resolutions are suggestions; accept has to check what was typed.
    m_dpi->setEditable(true);
    dpiLabel->setBuddy(m_dpi);
    place.Label(QStringLiteral("&Format:"), 100, 9, 30);
    m_format = place(new CMenuListCtl(this), IDC_FORMAT, 134, 7, 90, 12);
    place.Group(QStringLiteral("Rotate"), QStringLiteral("rotateGroup"), 7, 24, 217, 24);
    m_rotate = new QButtonGroup(this);
    place.Radio(m_rotate, QStringLiteral("&0°"), IDC_ROTATE_0, 0, 14, 35, 40);
    place.Radio(m_rotate, QStringLiteral("&90°"), IDC_ROTATE_90, 1, 60, 35, 40);
    place.Radio(m_rotate, QStringLiteral("&180°"), IDC_ROTATE_180, 2, 106, 35, 40);
    place.Radio(m_rotate, QStringLiteral("&270°"), IDC_ROTATE_270, 3, 152, 35, 40);
    place.Group(QStringLiteral("Apply &LUT"), QStringLiteral("lutGroup"), 7, 52, 217, 30);
    m_lut = place(new QComboBox(this), IDC_LUT, 14, 64, 170, 12);
    m_lutButton = place.Button(QStringLiteral("..."), IDC_LUT_EDIT, 188, 63, 30, 14);
    m_sharpen = place.Check(QStringLiteral("&Sharpen"), IDC_SHARPEN, 7, 89, 50);
    place.Label(QStringLiteral("&Kernel"), 60, 90, 25);
    m_kernel = place(new CMenuListCtl(this), IDC_KERNEL, 88, 88, 30, 12);
    place.Label(QStringLiteral("S&trength"), 124, 90, 30);
    m_strength = place.Edit(IDC_STRENGTH, 156, 88, 30);
    place.OkCancel(110, 106, 174, 106);
    place.FixedSize(231, 127);

    // Opening.
    const PrintSettings &settings = *PrintSettings::Instance();
    for (const char *dpi : {"75", "100", "150", "200", "300"})
        m_dpi->addItem(QString::fromLatin1(dpi));
    // On an editable box this sets the edit text even if the list has no such entry, so a stored
    // 600 is still shown.
    m_dpi->setCurrentText(QString::number(settings.BitmapDPI));
    // The numbers are the stored BitmapFormat values, and CPrintSetupDlg passes the same numbers
    // to FormatFileExtension. They are keys, so the order here affects the display alone.
    const std::pair<int, const char *> formats[] = {
        {10, "JPEG"}, {3, "TIFF"}, {4, "TARGA"}, {75, "PNG"}, {6, "Windows bitmap (BMP)"}};
    for (const auto &format : formats)
        m_format->AddItem(format.first, QString::fromLatin1(format.second), format.first == settings.BitmapFormat);
    // Rotation is stored in quarter turns. The mask folds any stored value into the four button
    // ids: 3 checks 270°, and 5 becomes 1, which is 90°.
    if (QAbstractButton *rotate = m_rotate->button(settings.BitmapRotate & 3))
        rotate->setChecked(true);
    FillLutChoice(*m_lut, settings.LUTs, settings.LUT);
    m_sharpen->setChecked(settings.Sharpen.on != 0);
    for (int kernel : {3, 5, 7})
        m_kernel->AddItem(kernel, QString::number(kernel), kernel == settings.Sharpen.kernel);
    m_strength->setText(QString::number(settings.Sharpen.strength));

    m_lutButton->setEnabled(m_lutEditor != nullptr);
    connect(m_lutButton, &QPushButton::clicked, this,
            [this] { EditLutChoice(m_lutEditor, *m_lut, PrintSettings::Instance()->LUTs, this); });
    connect(m_sharpen, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    UpdateEnabling();
}

CPrintBitmapSetupDlg::~CPrintBitmapSetupDlg() = default;

void CPrintBitmapSetupDlg::UpdateEnabling()
{
    m_kernel->setEnabled(m_sharpen->isChecked());
    m_strength->setEnabled(m_sharpen->isChecked());
}

void CPrintBitmapSetupDlg::accept()
{
    // toInt gives 0 for text that is not a whole number, so "abc", an empty field and "0" are
    // refused together, while " 150 " passes after trimming. The test precedes the writes, so
    // nothing is half stored.
    const int dpi = m_dpi->currentText().trimmed().toInt();
    if (dpi <= 0) {
        m_dpi->setFocus();
        ControlBeep();
        return;
    }
    PrintSettings &settings = *PrintSettings::Instance();
    settings.BitmapDPI = dpi;
    settings.BitmapFormat = m_format->GetCurrentKey();
    settings.BitmapRotate = std::max(0, m_rotate->checkedId());
    // Takes the item's data, not its visible text, as the stored LUT reference.
    settings.LUT = m_lut->currentData().toString();
    settings.Sharpen.on = m_sharpen->isChecked() ? 1 : 0;
    // Without a positive key from the list, kernel size 3 is stored.
    settings.Sharpen.kernel = std::int16_t(m_kernel->GetCurrentKey() > 0 ? m_kernel->GetCurrentKey() : 3);
    settings.Sharpen.strength = std::int16_t(m_strength->text().toInt());
    QDialog::accept();
}
