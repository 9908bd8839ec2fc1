/*
 * Runs start-up loading and exit saving as two ordered tables of named callbacks, built on first
 * use and then kept as modifiable statics. Load order matters: the placement comes first because
 * the image import settings ask whether one was found, and the options come before the print
 * settings and the template watch that read them. Window state goes from the profile through
 * LoadMainPlacement into one shared MainWindowState, which the main window reads in Create and
 * refills when it closes, and SaveMainPlacement writes it back. The remaining functions choose a
 * default font and map sharpening profiles to profile sections.
 */
#include "app/AppSettings.h"
#include "screens/images/AspectRatiosDlg.h"

#include "app/DesignTemplatesShell.h"
#include "app/Options.h"
#include "print/PrintSettings.h"
#include "app/SearchPaths.h"
#include "shell/Workspaces.h"
#include "controls/FileDialogs.h"
#include "color/ColorManagementSettings.h"
#include "composite/CompositeRecords.h"
#include "design/DesignCatalog.h"
#include "design/GraphicsList.h"
#include "engine/components/Lut.h"
#include "images/PictureTables.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/FromImagesSettings.h"
#include "export/ImageExportSettings.h"
#include "export/wizard/ExportSettings.h"
#include "exchange/DetailsImportSettings.h"
#include "orders/ReportSettings.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImageFromHotSettings.h"
#include "images/import/ImagesImportSettings.h"
#include "platform/registry/Profile.h"
#include "platform/ui/ScreenPlacement.h"
#include "screens/details/DetailsCase.h"
#include "screens/details/DetailsPopulate.h"
#include "screens/designer/DesignerSettings.h"
#include "screens/poses/Poses.h"

#include <QFontDatabase>
#include <QtEndian>

#include <cstring>

namespace {

const QString kWindowState = QStringLiteral("Window State");

// The length is deduced from the name array, so table and names cannot differ in size. Only the
// pointers are stored, so the names must live as long as the table, as string literals do.
// Routines start empty.
template <std::size_t N>
std::array<SettingsSlot, N> MakeSlots(const char *const (&names)[N])
{
    std::array<SettingsSlot, N> table;
    for (std::size_t i = 0; i < N; ++i)
        table[i] = SettingsSlot{names[i], {}};
    return table;
}

// The position of a name is the slot number used in MakeLoadSlots, and the two are tied by nothing
// else. A name inserted in the middle shifts all later slots, so their numbers there must move
// too. A missing name would leave a null pointer at the end, which FindSettingsSlot would pass to
// strcmp.
const char *const kLoadNames[kLoadSlotCount] = {
    "LoadMainPlacement", "COptions::Load", "ColorManagementSettings::Load", "CImageFromDiskSettings::Load",
    "CImagesFromHotSettings::Load", "LoadImagesImportSettings", "CImageExportSettings::Load",
    "LoadGraphicsSettings", "LoadDetailsImportSettings", "LoadDetailsExportSettings",
    "LoadDetailsFromImagesSettings", "LoadDetailsPopulateSettings", "LoadChangeCaseSettings",
    "LoadMasksSettings", "LoadBackgroundsSettings", "PrintSettings::Load", "LoadIndexLineSettings",
    "LoadPaths", "LoadDesignDefaultSizes", "LoadDesignerSettings", "StartTemplateFolderWatch",
    "LoadPageDefaults", "REPORT_SETTINGS::Load", "CExport::LoadSettings", "CPoses::LoadSettings",
    "CWorkspaces::Load", "LoadHeadGuideSettings", "LoadFileMergeSettings",
};

// From slot 3 to 27 the numbers match the load table. The first three differ: here the options are
// 0, colour management 1 and the placement 2, while loading takes the placement first. Slot 28 has
// no load counterpart.
const char *const kSaveNames[kSaveSlotCount] = {
    "COptions::Save", "ColorManagementSettings::Save", "SaveMainPlacement", "CImageFromDiskSettings::Save",
    "CImagesFromHotSettings::Save", "SaveImagesImportSettings", "CImageExportSettings::Save",
    "SaveGraphicsSettings", "SaveDetailsImportSettings", "SaveDetailsExportSettings",
    "SaveDetailsFromImagesSettings", "SaveDetailsPopulateSettings", "SaveChangeCaseSettings",
    "SaveMasksSettings", "SaveBackgroundsSettings", "PrintSettings::Save", "SaveIndexLineSettings",
    "SavePaths", "SaveDesignDefaultSizes", "SaveDesignerSettings", "StopTemplateFolderWatch",
    "SavePageDefaults", "REPORT_SETTINGS::Save", "CExport::SaveSettings", "CPoses::SaveSettings",
    "CWorkspaces::Save", "SaveHeadGuideSettings", "SaveFileMergeSettings", "ReleaseAllLUTLists",
};

// Only the slot number decides when a routine runs, not the order of the assignments: slots 11 and
// 12 are filled before 7 here but run after it.
std::array<SettingsSlot, kLoadSlotCount> MakeLoadSlots()
{
    auto table = MakeSlots(kLoadNames);
    table[0].routine = LoadMainPlacement;
    table[1].routine = [] { GetOptions().Load(); };
    table[2].routine = [] { ColorManagementSettings::Instance().Load(); };
    table[3].routine = [] { CImageFromDiskSettings::Get().Load(); };
    table[4].routine = [] { CImagesFromHotSettings::Get().Load(); };
    // Runs after the main window's placement: a run with none stored yet is the first.
    table[5].routine = [] { LoadImagesImportSettings(!GetMainWindowState().placementLoaded); };
    table[6].routine = [] { CImageExportSettings::Get().Load(); };
    table[11].routine = LoadDetailsPopulateSettings;
    table[12].routine = LoadChangeCaseSettings;
    table[7].routine = LoadGraphicsSettings;
    table[8].routine = LoadDetailsImportSettings;
    table[9].routine = LoadDetailsExportSettings;
    table[10].routine = LoadDetailsFromImagesSettings;
    table[13].routine = LoadMasksSettings;
    table[14].routine = LoadBackgroundsSettings;
    table[15].routine = [] {
        // The index-line characters are program options, loaded before this slot. The
        // printers are installed by then (InstallProgramServices).
        PrintSettings *print = PrintSettings::Instance();
        // Load must come before the two assignments below, so that the characters from the options
        // replace whatever it left in those fields.
        print->Load();
        print->PrintIndexChar = GetOptions().printIndexChar;
        print->PrintSectionChar = GetOptions().printSectionChar;
    };
    table[16].routine = LoadIndexLineSettings;
    table[17].routine = LoadPaths;
    table[18].routine = LoadDesignDefaultSizes;
    table[19].routine = LoadDesignerSettings;
    // The watch reads the options and the path settings loaded above.
    table[20].routine = [] { StartTemplateFolderWatch(ProgramTemplateFolderWatch()); };
    table[21].routine = LoadPageDefaults;
    table[22].routine = [] { GetReportSettings().Load(); };
    table[23].routine = [] { CExport::LoadSettings(); };
    table[24].routine = [] { GetPoses().LoadSettings(); };
    table[25].routine = [] { GetWorkspaces().Load(); };
    table[27].routine = LoadFileMergeSettings;
    table[26].routine = LoadHeadGuideSettings;
    return table;
}

std::array<SettingsSlot, kSaveSlotCount> MakeSaveSlots()
{
    auto table = MakeSlots(kSaveNames);
    table[0].routine = [] { GetOptions().Save(); };
    table[1].routine = [] { ColorManagementSettings::Instance().Save(); };
    table[3].routine = [] { CImageFromDiskSettings::Get().Save(); };
    table[4].routine = [] { CImagesFromHotSettings::Get().Save(); };
    table[5].routine = SaveImagesImportSettings;
    table[6].routine = [] { CImageExportSettings::Get().Save(); };
    table[11].routine = SaveDetailsPopulateSettings;
    table[12].routine = SaveChangeCaseSettings;
    table[7].routine = SaveGraphicsSettings;
    table[8].routine = SaveDetailsImportSettings;
    table[9].routine = SaveDetailsExportSettings;
    table[10].routine = SaveDetailsFromImagesSettings;
    table[13].routine = SaveMasksSettings;
    table[14].routine = SaveBackgroundsSettings;
    table[15].routine = [] { PrintSettings::Instance()->Save(); };
    table[16].routine = SaveIndexLineSettings;
    table[2].routine = SaveMainPlacement;
    table[17].routine = SavePaths;
    table[18].routine = SaveDesignDefaultSizes;
    table[19].routine = SaveDesignerSettings;
    // Ends the watch that load slot 20 started.
    table[20].routine = StopTemplateFolderWatch;
    table[21].routine = SavePageDefaults;
    table[22].routine = [] { GetReportSettings().Save(); };
    table[23].routine = [] { CExport::SaveSettings(); };
    table[24].routine = [] { GetPoses().SaveSettings(); };
    table[25].routine = [] { GetWorkspaces().Save(); };
    table[27].routine = SaveFileMergeSettings;
    table[26].routine = SaveHeadGuideSettings;
    // Last: every list is saved by now, and no LUT object may outlive the program's end.
    table[28].routine = [] { LUTList::ReleaseAll(); };
    return table;
}

} // namespace

// The table is built on the first call. Callers get a reference to the one shared table, so a
// routine put into a slot stays there for later runs.
std::array<SettingsSlot, kLoadSlotCount> &LoadSettingsSlots()
{
    static std::array<SettingsSlot, kLoadSlotCount> table = MakeLoadSlots();
    return table;
}

std::array<SettingsSlot, kSaveSlotCount> &SaveSettingsSlots()
{
    static std::array<SettingsSlot, kSaveSlotCount> table = MakeSaveSlots();
    return table;
}

// Looks through the load table first, then the save table. No name occurs in both, so the order
// does not affect the result: "SavePaths" matches nothing in the first table and is found at slot
// 17 of the second. The match is exact and case-sensitive, and the name must not be null. The
// pointer stays valid because the tables are static.
SettingsSlot *FindSettingsSlot(const char *name)
{
    for (auto &slot : LoadSettingsSlots())
        if (std::strcmp(slot.name, name) == 0)
            return &slot;
    for (auto &slot : SaveSettingsSlots())
        if (std::strcmp(slot.name, name) == 0)
            return &slot;
    return nullptr;
}

// Empty slots are skipped because calling an empty std::function throws. An exception from a
// routine is not caught here, so the slots after it would not run.
void LoadAllSettings()
{
    for (auto &slot : LoadSettingsSlots())
        if (slot.routine)
            slot.routine();
}

void SaveAllSettings()
{
    for (auto &slot : SaveSettingsSlots())
        if (slot.routine)
            slot.routine();
}

ui::WindowEdges WindowPlacement::NormalRect() const
{
    return {left, top, right, bottom};
}

std::optional<QRect> WindowPlacement::NormalRectOnScreen() const
{
    if (IsEmpty())
        return std::nullopt;
    // No frame margins are passed, since the window manager's frame is unknown before the window
    // is shown. The main window fits its rectangle again with the real margins in FinishPlacement.
    return ui::PlaceOnScreen(NormalRect(), QMargins(), ui::ScreenWorkAreas());
}

// Right and bottom are stored as exclusive edges, one past the last pixel. QRect::right() would
// give one less: for left 100 and width 1024 it is 1123, while 1124 is stored here.
void WindowPlacement::SetNormalRect(const QRect &r)
{
    left = r.left();
    top = r.top();
    right = r.left() + r.width();
    bottom = r.top() + r.height();
}

// Eleven fields of four bytes fill the 44 bytes exactly, field i at offset 4 * i, so left (field
// 7) starts at byte 28. The byte order is fixed whatever the machine. Negative positions are
// written as their unsigned 32-bit pattern, -8 as 0xFFFFFFF8, and FromBytes turns them back. The
// field order must stay the same in both methods.
QByteArray WindowPlacement::ToBytes() const
{
    QByteArray bytes(kSize, '\0');
    const std::uint32_t fields[11] = {length, flags, showCmd,
                                      std::uint32_t(minX), std::uint32_t(minY), std::uint32_t(maxX), std::uint32_t(maxY),
                                      std::uint32_t(left), std::uint32_t(top), std::uint32_t(right), std::uint32_t(bottom)};
    for (int i = 0; i < 11; ++i)
        qToLittleEndian(fields[i], bytes.data() + 4 * i);
    return bytes;
}

bool WindowPlacement::FromBytes(const QByteArray &bytes)
{
    // A wrong size is refused before any field is written, so the object keeps its old values. The
    // values themselves are not checked: a record whose length field is 0 is accepted but still
    // counts as empty.
    if (bytes.size() != kSize)
        return false;
    std::uint32_t f[11];
    for (int i = 0; i < 11; ++i)
        f[i] = qFromLittleEndian<std::uint32_t>(bytes.constData() + 4 * i);
    length = f[0];
    flags = f[1];
    showCmd = f[2];
    minX = std::int32_t(f[3]);
    minY = std::int32_t(f[4]);
    maxX = std::int32_t(f[5]);
    maxY = std::int32_t(f[6]);
    left = std::int32_t(f[7]);
    top = std::int32_t(f[8]);
    right = std::int32_t(f[9]);
    bottom = std::int32_t(f[10]);
    return true;
}

MainWindowState &GetMainWindowState()
{
    static MainWindowState state;
    return state;
}

void LoadMainPlacement()
{
    MainWindowState &state = GetMainWindowState();
    const auto bytes = GetProfileBinary(kWindowState, QStringLiteral("MainPlacement"));
    WindowPlacement placement;
    // The value is read only if the profile has one. A missing or wrongly sized record leaves
    // placementLoaded false, and the next line then resets the placement to an empty one, for
    // which the main window uses its default size.
    state.placementLoaded = bytes && placement.FromBytes(*bytes);
    state.placement = state.placementLoaded ? placement : WindowPlacement();
    // A mode outside 1 to 6 (0 was once stored by a window closed before it had a mode)
    // counts as unknown, which opens the Images mode.
    const int mode = GetProfileInt(kWindowState, QStringLiteral("LastMode"), state.lastMode);
    // The current value is the default for a missing entry, so a first start stays at -1. A stored
    // 4 is kept, while 0 or 7 becomes -1.
    state.lastMode = mode >= 1 && mode <= 6 ? mode : -1;
}

// Writes what the main window last put into the shared state, so the window must have stored its
// placement before the save table runs.
void SaveMainPlacement()
{
    const MainWindowState &state = GetMainWindowState();
    WriteProfileBinary(kWindowState, QStringLiteral("MainPlacement"), state.placement.ToBytes());
    // An unknown mode is not written, so an earlier valid entry in the profile stays as it was.
    if (state.lastMode >= 1 && state.lastMode <= 6)
        WriteProfileInt(kWindowState, QStringLiteral("LastMode"), state.lastMode);
}

// A configured name is returned as it stands, without checking that it is installed. Otherwise the
// installed families are searched without regard to case, so with only DejaVu Sans present the
// third candidate is returned. If none is found, the first candidate's name is returned anyway and
// Qt picks a substitute when the font is used. The family list needs a running QGuiApplication.
QString GetDefaultFontName()
{
    const QString configured = GetProfileString(GetSettingsSection(), QStringLiteral("DefaultFontName"), QString());
    if (!configured.isEmpty())
        return configured;
    const QStringList families = QFontDatabase::families();
    for (const char *face : {"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"}) {
        if (families.contains(QLatin1String(face), Qt::CaseInsensitive))
            return QLatin1String(face);
    }
    return QStringLiteral("Microsoft Sans Serif");
}

// The name is not checked or escaped, so a backslash inside it adds a further level to the
// section. For example, "Sharpen" and "Soft" give "Sharpen\Soft".
QString MakeSharpenSection(const QString &prefix, const QString &name)
{
    return prefix + QLatin1Char('\\') + name;
}

void LoadSharpenProfile(const QString &name, SharpenValues &values)
{
    values.Load(MakeSharpenSection(QStringLiteral("Sharpen"), name));
}

// Builds its section in the same way as LoadSharpenProfile. The two must stay in step, or saved
// profiles would not be found again.
void SaveSharpenProfile(const QString &name, const SharpenValues &values)
{
    values.Save(MakeSharpenSection(QStringLiteral("Sharpen"), name));
}
