/*
 * Runs the colour management sheet, a three-page dialog that edits the program's settings, the
 * job's colour space and the printer profile. EditColorManagementSettings builds it, and Prepare
 * must fill the pages before the dialog runs. Two pages list profiles in a ProfileComboBox, whose
 * rows run parallel to a vector of ProfileEntry; the combo calls back into its page to redraw the
 * details or to load a file. Profile files pass through CheckProfileFile before they are listed or
 * loaded. On OK, accept lets each page that was shown apply, and the last of them stores
 * everything through CommonApply.
 */
#include "color/ColorManagementDlg.h"

#include "color/BuiltinColorSpaces.h"
#include "color/ColorManagementSettings.h"
#include "color/IcmPrintSettings.h"
#include "color/JobColour.h"
#include "common/MyException.h"
#include "platform/icm/Icm.h"
#include "platform/icm/ProfileCheck.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>

#include <map>

namespace {

// Keyed by the numbers that the pages pass to ColorSheetString as literals, so a text can be
// reworded freely but not renumbered. The %1 in 1605 is filled with the target's name by
// SetSelection.
const std::map<int, const char *> kStrings = {
    {1600, "An error occured writing the color space information to the document."},
    {1602, "Color Management"},
    {1605, "Printing to %1"},
    {1606, "Select the color profile to use for output to the selected printer."},
    {1607, "Printing to a Harrowind Print Job file"},
    {1608, "For output to a Harrowind Print Job file, a color profile is used for proofing purposes. However, note "
           "that this profile is not stored in the job file; the onscreen display will only reflect accurate output "
           "if the same profile is selected in Spoolwright."},
    {1609, "Printing to bitmap file"},
    {1610, "Select the color profile to use for output to bitmap files."},
    {1611, "A printer profile is required when color management is enabled."},
    {1612, "Load..."},
    {1613, "Sorry, that doesn't look like a valid profile for use as an RGB source color space."},
    {1614, "Sorry, that is not a valid ICC color profile."},
    {1615, "Sorry, a problem occured accessing that file."},
    {1616, "None"},
    {1617, "Assume bitmaps are in the printer's color space."},
    {1618, "This is a built-in color space. It does not require an ICC profile."},
    {1619, "There was an error loading the color space information from this file."},
    {1620, "A color space has not been set for this file."},
    {1621, "Click here to make this the default color space for new files."},
    {1622, "This profile is stored in the job file."},
    {1623, "This is the default color space that will be assigned to new files."},
    {1808, "Default color space has been set in job file."},
};

// Check results of a profile file, and the message each gives.
constexpr int kCheckOk = 0;
constexpr int kCheckProblem = -5;
constexpr int kCheckInvalid = -6;
// Set apart from kCheckInvalid so that Warn can say that a readable profile is of the wrong kind,
// rather than that it is no profile at all.
constexpr int kCheckRejected = -7;

// ICC device classes accepted as the source of an image: input devices, colour space conversions
// and displays. Output profiles are left out here and take the place of input ones in the printer
// list.
const std::vector<IccSignature> kSourceClasses = {MakeIccSignature("scnr"), MakeIccSignature("spac"),
                                                  MakeIccSignature("mntr")};
const std::vector<IccSignature> kPrinterClasses = {MakeIccSignature("prtr"), MakeIccSignature("spac"),
                                                   MakeIccSignature("mntr")};
// ICC signatures are four characters long, so the trailing space is part of the value.
const std::vector<IccSignature> kRgb = {MakeIccSignature("RGB ")};

// Fills entry only when it returns kCheckOk; on every other result the caller's entry is left as
// it was, which SetSelection relies on when it lists a profile it cannot read. The id is not set
// here: the Bitmaps page assigns it afterwards, and the printer page works by path alone.
int CheckProfileFile(const QString &path, const std::vector<IccSignature> &classes,
                     const std::vector<IccSignature> &spaces, ProfileEntry &entry)
{
    QString absolute = path;
    if (!icm::MakeColorPathAbsolute(absolute))
        return kCheckProblem;
    ProfileTexts texts;
    const int result = ReadProfileFileTexts(absolute, classes, spaces, texts);
    if (result == kProfileRejected)
        return kCheckRejected;
    // These two results are tested by name before the general test for negative values, which
    // would otherwise be free to report a damaged profile as a file access problem.
    if (result == IccNotAProfile || result == IccMalformed)
        return kCheckInvalid;
    if (result < 0)
        return kCheckProblem;
    // Texts alone pass a profile whose tables describe more than its bytes hold; colour work
    // would refuse it later, so it is refused here, before it is listed or chosen.
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        return kCheckProblem;
    if (!icm::CheckProfileBytes(file.readAll()).isEmpty())
        return kCheckInvalid;
    // Entries hold the path in its relative form, so that installed, loaded and stored profiles
    // can be compared with one another by path.
    QString relative = absolute;
    icm::MakeColorPathRelative(relative);
    entry.path = relative;
    entry.texts = texts;
    return kCheckOk;
}

// Expects a failed check: kCheckOk would fall through to the file access message 1615 like
// kCheckProblem does.
void Warn(int check, QWidget *parent)
{
    const int id = check == kCheckRejected ? 1613 : check == kCheckInvalid ? 1614 : 1615;
    QApplication::beep();
    ShowMessageBox(ColorSheetString(id), QString(), MB_OK | MB_ICONWARNING, parent);
}

// A default-constructed entry stands for a separator, so an entry meant to be chosen must have at
// least one of its fields filled in.
ProfileEntry Separator()
{
    return ProfileEntry();
}

ProfileEntry LoadEntry()
{
    ProfileEntry e;
    e.texts.description = ColorSheetString(1612);
    return e;
}

// Recognised by content, not by position, because its row moves down whenever a loaded profile is
// inserted. An entry with a path is not mistaken for it, even if the profile's own description
// reads "Load...".
bool IsLoadEntry(const ProfileEntry &e)
{
    return e.id == 0 && e.path.isEmpty() && e.texts.description == ColorSheetString(1612);
}

// Converts dialog units to pixels using the font of the given widget, so positions scale with that
// font. The widget must not be null.
QRect Du(int x, int y, int w, int h, const QWidget *widget)
{
    return ui::DialogRectToPixels(QRect(x, y, w, h), widget->font());
}

// The widget must already have a parent, since the units are measured with the parent's font. An
// id of 0 leaves the object name unset, as for the "Rendering intent:" label; any other id becomes
// the object name as decimal text.
template <class W>
W *Place(W *widget, int id, int x, int y, int w, int h)
{
    if (id)
        widget->setObjectName(QString::number(id));
    ui::SetTemplateGeometry(widget, Du(x, y, w, h, widget->parentWidget()));
    return widget;
}

QLabel *WrappingLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    // Top alignment keeps a one-line text at the upper edge of a box that has room for several
    // lines.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A static that shows a path cut in its middle when it does not fit; no mnemonic processing.
class PathLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Shortened anew at each paint, so text() still holds the full path and a change of width
        // needs no extra work.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
};

// Draws entries: separators as a line in the button-shadow colour, the others as their text,
// indented, vertically centred, with the highlight colours when selected.
class ProfileItemDelegate : public QStyledItemDelegate
{
public:
    ProfileItemDelegate(ProfileComboBox *combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Drawn from the combo's entries and not from the model's text, because a separator has
        // only an empty model item. This works as long as row n of the list is entry n, which
        // SetEntries ensures.
        const auto &entries = m_combo->Entries();
        const int row = index.row();
        if (row < 0 || row >= int(entries.size()))
            return;
        painter->save();
        painter->setClipRect(option.rect);
        const bool selected = option.state & QStyle::State_Selected;
        const bool separator = entries[std::size_t(row)].IsSeparator();
        // A separator keeps the normal background even while the view marks it as selected, so it
        // does not look like something that can be chosen.
        painter->fillRect(option.rect, option.palette.color(selected && !separator ? QPalette::Highlight : QPalette::Base));
        if (separator) {
            painter->setPen(option.palette.color(QPalette::Dark));
            const int y = option.rect.center().y();
            painter->drawLine(option.rect.left(), y, option.rect.right(), y);
        } else {
            // A quarter of the horizontal base unit is one dialog unit: a base width of 8 pixels
            // gives an indent of 2.
            const int indent = ui::MeasureDialogBaseUnits(m_combo->font()).cx / 4;
            painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter->drawText(option.rect.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              entries[std::size_t(row)].Text());
            if (option.state & QStyle::State_HasFocus) {
                QStyleOptionFocusRect focus;
                focus.rect = option.rect;
                focus.palette = option.palette;
                m_combo->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
            }
        }
        painter->restore();
    }

private:
    ProfileComboBox *m_combo;
};

} // namespace

// Returns an empty string for an unknown id.
QString ColorSheetString(int id)
{
    const auto it = kStrings.find(id);
    return it == kStrings.end() ? QString() : QString::fromUtf8(it->second);
}

// The path is both input and output: it decides where the dialog opens, and it is overwritten only
// when a file was chosen. On cancel the function returns false and leaves it alone.
bool BrowseForColorProfile(QString &path, QWidget *parent)
{
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::OpenFile;
    request.caption = QStringLiteral("Browse for Color Profile");
    request.filter = QStringLiteral("Color Profiles (*.icm *.icc)");
    request.parent = parent;
    QString current = path;
    // On a result of 1 the dialog opens in the first colour folder with the whole text as file
    // name; otherwise the text is split into its directory and file name.
    if (icm::CheckPathSyntax(current, false, false) == 1) {
        request.directory = icm::ColorFolders().value(0);
        request.fileName = current;
    } else {
        const QFileInfo info(current);
        request.directory = info.path();
        request.fileName = info.fileName();
    }
    const auto result = ui::CurrentDialogs().FileDialog(request);
    if (!result || result->files.isEmpty())
        return false;
    path = result->files.front();
    return true;
}

// The combo box ---------------------------------------------------------------------------------

ProfileComboBox::ProfileComboBox(QWidget *parent) : QComboBox(parent)
{
    setItemDelegate(new ProfileItemDelegate(this));
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { OnIndexChanged(index); });
}

// Replaces the whole list and leaves nothing selected, without calling onChanged. The caller must
// follow with Select, or return a row from onLoad so that OnIndexChanged does, or the page keeps
// showing the old details. Pointers from SelectedEntry do not survive this call.
void ProfileComboBox::SetEntries(std::vector<ProfileEntry> entries)
{
    // Clearing and refilling a QComboBox changes its current index, as when the first item added
    // becomes current. The flag makes OnIndexChanged ignore these signals, which would otherwise
    // pass for choices by the user.
    m_adjusting = true;
    m_entries = std::move(entries);
    clear();
    // Separators get an item too, with empty text, so that item indexes and entry indexes stay
    // equal.
    for (const auto &e : m_entries)
        addItem(e.IsSeparator() ? QString() : e.Text());
    m_selected = -1;
    setCurrentIndex(-1);
    m_adjusting = false;
}

// Selects by program. An index outside the list becomes -1, no selection. onChanged runs even if
// the row is the same as before, which the pages use to refresh after the entries were replaced.
void ProfileComboBox::Select(int index)
{
    m_adjusting = true;
    m_selected = index >= 0 && index < int(m_entries.size()) ? index : -1;
    setCurrentIndex(m_selected);
    m_adjusting = false;
    if (onChanged)
        onChanged();
}

// Null when nothing is selected. The pointer leads into m_entries, so it is good only until the
// next SetEntries.
const ProfileEntry *ProfileComboBox::SelectedEntry() const
{
    return m_selected >= 0 && m_selected < int(m_entries.size()) ? &m_entries[std::size_t(m_selected)] : nullptr;
}

// Turns a choice by the user into a valid selection: separators are stepped over, the "Load..."
// entry opens a file instead of being selected, and whatever remains goes through Select.
// m_selected still holds the old row here, because Qt changes only its own index.
void ProfileComboBox::OnIndexChanged(int index)
{
    if (m_adjusting || index < 0 || index >= int(m_entries.size()))
        return;
    const int previous = m_selected;
    if (m_entries[std::size_t(index)].IsSeparator()) {
        // Moves on in the direction of travel. With a separator at row 10, coming from row 9 leads
        // to row 11, and coming from row 11 leads to row 9. If only separators remain on that
        // side, the old selection is restored.
        const int step = index > previous ? 1 : -1;
        int next = index;
        while (next >= 0 && next < int(m_entries.size()) && m_entries[std::size_t(next)].IsSeparator())
            next += step;
        index = next >= 0 && next < int(m_entries.size()) ? next : previous;
    }
    // The index can be -1 here, when a separator was hit with nothing selected before and no entry
    // followed it. The test comes after the stepping, so a step that ends on "Load..." also opens
    // the file dialog.
    if (index >= 0 && IsLoadEntry(m_entries[std::size_t(index)]) && onLoad) {
        // Keep the previous selection showing while the file is chosen.
        Select(previous);
        // onLoad returns the row to select: the previous one after a cancel or a failed check,
        // else the row of the loaded or already listed profile. It may call SetEntries, which
        // drops the selection, so the result has to be selected again in any case.
        Select(onLoad(previous));
        return;
    }
    Select(index);
}

// Basics -----------------------------------------------------------------------------------------

CColorManagementBasicsPpg::CColorManagementBasicsPpg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    m_enable = Place(new QCheckBox(QStringLiteral("&Enable Color Management"), this), IDC_ENABLE, 7, 7, 238, 10);
    m_faithful = Place(new QRadioButton(QStringLiteral("&View the most faithful image reproduction possible on the "
                                                       "monitor, without regard to the printer"),
                                        this),
                       IDC_FAITHFUL, 19, 24, 226, 20);
    m_proofing = Place(new QRadioButton(QStringLiteral("View images on the monitor as they will appear when printed "
                                                       "('soft &proofing')"),
                                        this),
                       IDC_SOFT_PROOFING, 19, 46, 226, 20);
    auto *label = Place(new QLabel(QStringLiteral("Rendering &intent:"), this), 0, 19, 72, 70, 8);
    m_intent = Place(new QComboBox(this), IDC_INTENT, 92, 70, 150, 60);
    // The row number is the stored form of the intent, which Set and Intent convert with
    // IntentToStored and IntentFromStored. Reordering these items would change the meaning of the
    // rows.
    m_intent->addItems({QStringLiteral("Perceptual (recommended)"), QStringLiteral("Saturation"),
                        QStringLiteral("Relative Colorimetric"), QStringLiteral("Absolute Colorimetric")});
    label->setBuddy(m_intent);
    // clicked reports only actions by the user, not setChecked, which is why Set calls
    // UpdateEnabling itself.
    connect(m_enable, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    UpdateEnabling();
}

// Checking one radio button clears the other, since both are children of this page and
// auto-exclusive, so only the wanted one is set.
void CColorManagementBasicsPpg::Set(bool enabled, bool softProofing, int intent)
{
    m_enable->setChecked(enabled);
    (softProofing ? m_proofing : m_faithful)->setChecked(true);
    m_intent->setCurrentIndex(ColorManagementSettings::IntentToStored(intent));
    UpdateEnabling();
}

bool CColorManagementBasicsPpg::Enabled() const
{
    return m_enable->isChecked();
}

bool CColorManagementBasicsPpg::SoftProofing() const
{
    return m_proofing->isChecked();
}

int CColorManagementBasicsPpg::Intent() const
{
    return ColorManagementSettings::IntentFromStored(m_intent->currentIndex());
}

// The proofing and intent controls keep their values while greyed out, and CommonApply stores
// those values even when colour management is off.
void CColorManagementBasicsPpg::UpdateEnabling()
{
    const bool on = m_enable->isChecked();
    m_faithful->setEnabled(on);
    m_proofing->setEnabled(on);
    m_intent->setEnabled(on);
}

// Bitmaps ----------------------------------------------------------------------------------------

CColorManagementBitmapsPpg::CColorManagementBitmapsPpg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    m_combo = Place(new ProfileComboBox(this), IDC_PROFILES, 7, 7, 238, 100);
    m_text = Place(WrappingLabel(this), IDC_COPYRIGHT, 7, 26, 238, 24);
    m_path = Place(new PathLabel(this), IDC_PATH, 7, 52, 238, 10);
    m_icon = Place(new QLabel(this), IDC_WARNING_ICON, 7, 70, 20, 20);
    // Must come after Place, because the pixmap is requested in the size the label has just been
    // given.
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(m_icon->size()));
    m_status = Place(WrappingLabel(this), IDC_STATUS, 31, 70, 214, 20);
    m_setDefault = Place(new QPushButton(QStringLiteral("Set Default"), this), IDC_SET_DEFAULT, 175, 96, 70, 14);
    m_combo->onChanged = [this] { Refresh(); };
    m_combo->onLoad = [this](int previous) { return Load(previous); };
    connect(m_setDefault, &QPushButton::clicked, this, [this] { SetDefault(); });
}

// Reads the job's current colour space into m_job, and must run before Build, which lists and
// selects that entry. Without a document m_job stays at its default. If the record cannot be read,
// m_job is reset and m_loadError makes Refresh show message 1619 instead of 1620.
void CColorManagementBitmapsPpg::LoadJobRecord(CTheDocument *doc)
{
    m_job = ProfileEntry();
    m_loadError = false;
    if (!doc)
        return;
    try {
        JobColour &colour = JobColour::Of(*doc);
        m_job.id = colour.GetProfileId(kJobProfileSlot);
        if (m_job.id == kProfileIdIccFile) {
            jvq::iccDocReader reader(colour, kJobProfileSlot);
            // A profile whose tables describe more than its bytes hold is damaged however
            // well its texts read: colour work refuses it.
            QByteArray bytes;
            jvq::iccDocReader::Streamer streamer(bytes);
            // The texts are read first; only then are the profile's bytes collected and checked. A
            // failure at any of these steps discards the whole record, so no half-read profile
            // gets into the list.
            if (ReadProfileTexts(reader, {}, {}, m_job.texts) != 0
                || !colour.StreamColorProfile(streamer, kJobProfileSlot) || streamer.failed
                || !icm::CheckProfileBytes(bytes).isEmpty()) {
                m_job = ProfileEntry();
                m_loadError = true;
            }
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory says nothing about the job's record, so it is passed on instead of
        // being shown as a load error.
        throw;
    } catch (...) {
        m_job = ProfileEntry();
        m_loadError = true;
    }
}

// Lists "None", the built-in spaces, the job's own profile if it has one, the installed RGB
// profiles and "Load...", then selects the job's space. "Load..." has to stay last, because Load
// inserts in front of it.
bool CColorManagementBitmapsPpg::Build()
{
    std::vector<ProfileEntry> entries;
    ProfileEntry none;
    none.id = kProfileIdNone;
    none.texts.description = ColorSheetString(1616);
    entries.push_back(none);
    // "None" takes row 0 and the ids run from 1 to 9, so each built-in space lands on the row
    // equal to its id. The selection below uses the id as the row, so nothing may be inserted
    // before or between these entries.
    for (int id = kFirstBuiltinSpace; id <= kLastBuiltinSpace; ++id) {
        ProfileEntry e;
        e.id = id;
        e.texts.description = BuiltinSpaceName(id);
        entries.push_back(e);
    }
    entries.push_back(Separator());
    int jobIndex = -1;
    if (m_job.id == kProfileIdIccFile) {
        // With "None" at row 0, nine built-in spaces and a separator at row 10, the job's profile
        // gets row 11.
        jobIndex = int(entries.size());
        entries.push_back(m_job);
        entries.push_back(Separator());
    }
    bool added = false;
    for (const icm::InstalledProfile &installed : icm::EnumColorProfiles()) {
        ProfileEntry e;
        // Installed profiles that fail the check are skipped without a message; only a file picked
        // by the user leads to a warning.
        if (CheckProfileFile(installed.path, kSourceClasses, kRgb, e) != kCheckOk)
            continue;
        e.id = kProfileIdIccFile;
        entries.push_back(e);
        added = true;
    }
    if (added)
        entries.push_back(Separator());
    entries.push_back(LoadEntry());
    m_combo->SetEntries(std::move(entries));

    // Any other id leaves -1, so nothing is selected and Refresh shows the warning icon with its
    // status text.
    int select = -1;
    if (m_job.id == kProfileIdNone)
        select = 0;
    else if (IsBuiltinSpace(m_job.id))
        select = m_job.id;
    else if (m_job.id == kProfileIdIccFile)
        select = jobIndex;
    m_combo->Select(select);
    return true;
}

// An id of 0 means nothing is selected. The job's own profile is listed with an empty path, so
// leaving it selected is no change, while a profile file with a path counts as one even though the
// job already had an ICC profile and the ids are equal.
void CColorManagementBitmapsPpg::Choice(int &id, QString &path, bool &changed) const
{
    const ProfileEntry *entry = m_combo->SelectedEntry();
    id = entry ? entry->id : 0;
    path = entry ? entry->path : QString();
    changed = id != m_job.id || (id == kProfileIdIccFile && !path.isEmpty());
}

// Returns the row to select, as OnIndexChanged expects. The file is checked for an RGB colour
// space, but without the list of device classes that Build applies to installed profiles.
int CColorManagementBitmapsPpg::Load(int previous)
{
    QString path;
    if (!BrowseForColorProfile(path, this))
        return previous;
    ProfileEntry loaded;
    const int check = CheckProfileFile(path, {}, kRgb, loaded);
    if (check != kCheckOk) {
        Warn(check, this);
        return previous;
    }
    loaded.id = kProfileIdIccFile;
    // Works on a copy, since SetEntries replaces the combo's own vector. A profile already listed
    // under the same path, ignoring case, is selected instead of being added twice.
    auto entries = m_combo->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].path.isEmpty() && entries[i].path.compare(loaded.path, Qt::CaseInsensitive) == 0)
            return int(i);
    // Before "Load...", the last entry.
    const int at = int(entries.size()) - 1;
    // With 12 entries "Load..." is at row 11; the new profile takes row 11 and "Load..." moves to
    // row 12.
    entries.insert(entries.begin() + at, loaded);
    m_combo->SetEntries(std::move(entries));
    return at;
}

// Changes the settings at once, without waiting for OK. The job's embedded profile has no path to
// store as a default, and Refresh keeps the button disabled while it is selected.
void CColorManagementBitmapsPpg::SetDefault()
{
    const ProfileEntry *entry = m_combo->SelectedEntry();
    if (!entry || entry->id == 0)
        return;
    ColorManagementSettings &settings = ColorManagementSettings::Instance();
    settings.bitmapSpace = entry->id;
    if (entry->id == kProfileIdIccFile)
        settings.bitmapSpaceFile = entry->path;
    // Brings the status text and button into line: the entry is now the default, so message 1623
    // appears and the button is disabled.
    Refresh();
}

// Derives all the details from the selected entry and the settings. It runs through onChanged
// after each Select, and directly after SetDefault.
void CColorManagementBitmapsPpg::Refresh()
{
    const ProfileEntry *entry = m_combo->SelectedEntry();
    const ColorManagementSettings &settings = ColorManagementSettings::Instance();
    QString text, status;
    bool canSetDefault = false;
    if (!entry) {
        status = ColorSheetString(m_loadError ? 1619 : 1620);
    } else {
        if (entry->id == kProfileIdNone)
            text = ColorSheetString(1617);
        else if (IsBuiltinSpace(entry->id))
            text = ColorSheetString(1618);
        else
            text = entry->texts.copyright;
        // The file path counts only for ICC files. bitmapSpaceFile keeps its old value when a
        // built-in space becomes the default, so comparing it for those would be wrong.
        const bool isDefault = entry->id == settings.bitmapSpace &&
                               (entry->id != kProfileIdIccFile || entry->path == settings.bitmapSpaceFile);
        // An ICC entry without a path is the one stored in the job. This is tested before
        // isDefault, so it gets its own status and cannot be made the default.
        if (entry->id == kProfileIdIccFile && entry->path.isEmpty()) {
            status = ColorSheetString(1622);
        } else if (isDefault) {
            status = ColorSheetString(1623);
        } else {
            status = ColorSheetString(1621);
            canSetDefault = true;
        }
    }
    m_text->setText(text);
    m_path->setText(entry ? entry->path : QString());
    m_path->update();
    m_status->setText(status);
    m_setDefault->setEnabled(canSetDefault);
    // The status moves to the icon's place when there is no warning to show.
    m_icon->setVisible(!entry);
    // Both positions end at the same right edge, 7 + 238 = 31 + 214 = 245 units; the text only
    // gains or gives up the 24 units at the icon's side.
    ui::SetTemplateGeometry(m_status, entry ? Du(7, 70, 238, 20, this) : Du(31, 70, 214, 20, this));
}

// Printer ----------------------------------------------------------------------------------------

CColorManagementPrinterPpg::CColorManagementPrinterPpg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    m_heading = Place(new QLabel(this), IDC_HEADING, 7, 7, 238, 10);
    m_heading->setAttribute(Qt::WA_TranslucentBackground);
    m_heading->setTextFormat(Qt::PlainText);
    m_explanation = Place(WrappingLabel(this), IDC_EXPLANATION, 7, 19, 238, 30);
    m_combo = Place(new ProfileComboBox(this), IDC_PROFILES, 7, 52, 238, 100);
    m_copyright = Place(WrappingLabel(this), IDC_COPYRIGHT, 7, 70, 238, 24);
    m_path = Place(new PathLabel(this), IDC_PATH, 7, 96, 238, 10);
    m_combo->onChanged = [this] { Refresh(); };
    m_combo->onLoad = [this](int previous) { return Load(previous); };
}

// Sets the page up for one print target: heading and explanation, the list of profiles, and the
// selection of the target's current profile. An empty profile leaves nothing selected.
void CColorManagementPrinterPpg::SetSelection(int targetType, const QString &name, const QByteArray &devMode,
                                              const QString &profile)
{
    m_targetType = targetType;
    m_targetName = name;
    // The device mode is kept only for a real printer; for the file targets it is cleared.
    m_devMode = targetType == IIcmPrintSettings::Printer ? devMode : QByteArray();
    QString heading;
    int explanation = 1606;
    switch (targetType) {
    case IIcmPrintSettings::PrintJobFile:
        heading = ColorSheetString(1607);
        explanation = 1608;
        break;
    case IIcmPrintSettings::BitmapFile:
        heading = ColorSheetString(1609);
        explanation = 1610;
        break;
    default:
        heading = ColorSheetString(1605).arg(name);
        break;
    }
    m_heading->setText(heading + QLatin1Char(' '));
    m_explanation->setText(ColorSheetString(explanation));

    // Each installed profile is opened and read in the loop below, which can take a while.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<ProfileEntry> entries;
    // No profile is tied to a particular printer here: every installed profile is offered.
    for (const icm::InstalledProfile &installed : icm::EnumColorProfiles()) {
        ProfileEntry e;
        if (CheckProfileFile(installed.path, kPrinterClasses, {}, e) == kCheckOk)
            entries.push_back(e);
    }
    if (!entries.empty())
        entries.push_back(Separator());
    entries.push_back(LoadEntry());
    QApplication::restoreOverrideCursor();

    int select = -1;
    if (!profile.isEmpty()) {
        QString relative = profile;
        // The listed paths are in relative form, so the stored one is converted before it is
        // compared.
        icm::MakeColorPathRelative(relative);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].path.compare(relative, Qt::CaseInsensitive) == 0)
                select = int(i);
        if (select < 0) {
            // Shown even when it cannot be read.
            ProfileEntry e;
            // If the check fails, the entry still gets the path. Profile then returns it, so
            // pressing OK does not lose a profile that merely cannot be read at the moment.
            if (CheckProfileFile(profile, {}, {}, e) != kCheckOk)
                e.path = relative;
            // This is the row of "Load...", which moves down by one. With three installed
            // profiles, a separator at row 3 and "Load..." at row 4, the profile is inserted and
            // selected at row 4.
            select = int(entries.size()) - 1;
            entries.insert(entries.begin() + select, e);
        }
    }
    m_combo->SetEntries(std::move(entries));
    m_combo->Select(select);
}

// An empty result means that no profile is chosen, which ApplyAlone refuses and CommonApply
// refuses when colour management is enabled.
QString CColorManagementPrinterPpg::Profile() const
{
    const ProfileEntry *entry = m_combo->SelectedEntry();
    return entry ? entry->path : QString();
}

// Unlike CommonApply, this asks for a profile whether or not colour management is enabled, and it
// stores nothing.
bool CColorManagementPrinterPpg::ApplyAlone()
{
    if (Profile().isEmpty()) {
        ShowMessageBox(ColorSheetString(1611), QString(), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    return true;
}

// Follows the same contract as the Load of the Bitmaps page, but asks for no particular device
// class or colour space and sets no id, as this page identifies its profiles by path.
int CColorManagementPrinterPpg::Load(int previous)
{
    QString path;
    if (!BrowseForColorProfile(path, this))
        return previous;
    ProfileEntry loaded;
    const int check = CheckProfileFile(path, {}, {}, loaded);
    if (check != kCheckOk) {
        Warn(check, this);
        return previous;
    }
    auto entries = m_combo->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].path.isEmpty() && entries[i].path.compare(loaded.path, Qt::CaseInsensitive) == 0)
            return int(i);
    const int at = int(entries.size()) - 1;
    entries.insert(entries.begin() + at, loaded);
    m_combo->SetEntries(std::move(entries));
    return at;
}

void CColorManagementPrinterPpg::Refresh()
{
    const ProfileEntry *entry = m_combo->SelectedEntry();
    m_copyright->setText(entry ? entry->texts.copyright : QString());
    m_path->setText(entry ? entry->path : QString());
    m_path->update();
}

// The sheet ----------------------------------------------------------------------------------------

CColorManagementDlg::CColorManagementDlg(QWidget *parent, const ColorSheetContext &context)
    : QDialog(parent), m_context(context)
{
    setWindowTitle(ColorSheetString(1602));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QString::number(IDC_TAB_CONTROL));
    m_basics = new CColorManagementBasicsPpg(m_tabs);
    m_bitmaps = new CColorManagementBitmapsPpg(m_tabs);
    m_printer = new CColorManagementPrinterPpg(m_tabs);
    // The order of the tabs gives the page numbers used by m_shown and PageApply, where page 1 has
    // to be Bitmaps.
    m_tabs->addTab(m_basics, QStringLiteral("Basics"));
    m_tabs->addTab(m_bitmaps, QStringLiteral("Bitmaps"));
    m_tabs->addTab(m_printer, QStringLiteral("Printer"));
    ui::SetTemplateGeometry(m_tabs, Du(7, 7, 252, 170, this));
    auto *ok = Place(new QPushButton(QStringLiteral("OK"), this), IDOK, 101, 184, 50, 14);
    auto *cancel = Place(new QPushButton(QStringLiteral("Cancel"), this), IDCANCEL, 155, 184, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the tabs are added, so the change of page caused by the first addTab is not
    // seen here; this marks the pages the user switches to later.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
        if (page >= 0 && page < 3)
            m_shown[page] = true;
    });
    resize(Du(0, 0, 266, 205, this).size());
}

// Must run before the dialog is shown. It returns false if building the bitmap list throws a
// standard exception, and the sheet is then not to be opened.
bool CColorManagementDlg::Prepare()
{
    const ColorManagementSettings &settings = ColorManagementSettings::Instance();
    m_basics->Set(settings.enabled, settings.softProofing, settings.intent);
    m_bitmaps->LoadJobRecord(m_context.document);
    // Starts from the job's id, so that when the Bitmaps page is not shown and its Choice not
    // read, CommonApply does not take a job that has a colour space for one without.
    m_chosenId = m_bitmaps->JobId();
    IIcmPrintSettings &print = m_context.print ? *m_context.print : GetIcmPrintSettings();
    const int type = print.CurrentTargetType();
    m_printer->SetSelection(type, print.CurrentTargetName(), print.CurrentDevMode(), print.GetIcmProfile());
    try {
        return m_bitmaps->Build();
    } catch (const std::exception &) {
        return false;
    }
}

void CColorManagementDlg::accept()
{
    // Each page shown applies in turn; the common apply runs at the last one.
    for (int page = 0; page < 3; ++page) {
        // A page that refuses keeps the dialog open, with the pages after it not yet applied.
        if (m_shown[page] && !PageApply(page))
            return;
    }
    QDialog::accept();
}

// Page 1 hands over its choice first; the common part then waits for the last page shown. If pages
// 0 and 2 were shown, page 0 finds page 2 still to come and returns true, and page 2 runs
// CommonApply. If only page 0 was shown, it runs it at once.
bool CColorManagementDlg::PageApply(int page)
{
    if (page == 1)
        m_bitmaps->Choice(m_chosenId, m_chosenPath, m_chosenChanged);
    for (int later = page + 1; later < 3; ++later)
        if (m_shown[later])
            return true;
    return CommonApply();
}

// Stores the state of all three pages, shown or not, as Prepare has filled each of them. It
// returns false only when the printer profile is missing; trouble with the document is reported,
// but the sheet still closes.
bool CColorManagementDlg::CommonApply()
{
    ++m_commonApplies;
    const bool enabled = m_basics->Enabled();
    const QString printerProfile = m_printer->Profile();
    // Tested before anything is stored, so a refusal leaves the settings, the print target and the
    // job as they were.
    if (enabled && printerProfile.isEmpty()) {
        ShowMessageBox(ColorSheetString(1611), QString(), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    ColorManagementSettings &settings = ColorManagementSettings::Instance();
    settings.enabled = enabled;
    settings.softProofing = m_basics->SoftProofing();
    settings.intent = m_basics->Intent();
    IIcmPrintSettings &print = m_context.print ? *m_context.print : GetIcmPrintSettings();
    print.SetIcmProfile(printerProfile);

    CTheDocument *doc = m_context.document;
    if (doc) {
        bool ok = true;
        bool defaulted = false;
        try {
            JobColour &colour = JobColour::Of(*doc);
            // An explicit new choice goes into the job. Otherwise, if the job has no colour space
            // and management is enabled, it receives the default one, and message 1808 tells the
            // user. With management off, a job without a colour space is left as it is.
            if (m_chosenChanged && m_chosenId != 0) {
                ok = m_chosenId == kProfileIdIccFile ? colour.SetEmbeddedProfileFromFile(m_chosenPath, true, 0)
                                                     : colour.SetProfileId(m_chosenId, true, 0);
            } else if (enabled && m_chosenId == 0) {
                defaulted = true;
                // Reads the settings as they are now, so a default set on the Bitmaps page during
                // this session is the one used.
                ok = settings.bitmapSpace == kProfileIdIccFile
                         ? colour.SetEmbeddedProfileFromFile(settings.bitmapSpaceFile, true, 0)
                         : colour.SetProfileId(settings.bitmapSpace, true, 0);
            }
        } catch (const std::exception &) {
            ok = false;
        }
        if (!ok)
            ShowMessageBox(ColorSheetString(1600), QString(), MB_OK | MB_ICONERROR, this);
        else if (defaulted)
            ShowMessageBox(ColorSheetString(1808), QString(), MB_OK | MB_ICONINFORMATION, this);
    }
    // Runs even after the document could not be written, because the settings and printer profile
    // have already changed.
    if (m_context.refresh)
        m_context.refresh();
    return true;
}

// False means either that the sheet could not be prepared, in which case it was not shown, or that
// the user cancelled it.
bool EditColorManagementSettings(QWidget *parent, const ColorSheetContext &context)
{
    CColorManagementDlg dlg(parent, context);
    if (!dlg.Prepare())
        return false;
    return dlg.exec() == QDialog::Accepted;
}
