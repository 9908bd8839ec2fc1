// Reads arbitrary bytes as the program's settings file (the INI file of the settings store)
// and loads from it everything the program keeps there as binary records or typed values:
// the print settings with the printer's device mode and the LUT lists, the image export and
// image import settings with theirs, the details import and export settings, the workspaces,
// the default price list and a mode frame's bar layout. Nothing may crash; a bar layout that
// is refused must leave the frame's layout as it was.
#include "shell/Workspaces.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsImportSettings.h"
#include "export/ImageExportSettings.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImageFromHotSettings.h"
#include "orders/Packages.h"
#include "platform/registry/SettingsStore.h"
#include "print/PrintSettings.h"
#include "shell/BarState.h"
#include "tests/fuzz/fuzz_bar_frame.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QApplication>
#include <QMainWindow>

#include <cstddef>
#include <cstdint>

namespace {

// Every section and value, walked the way the settings dialogs list them.
void Walk(const SettingsStore &store, const QString &section, int depth)
{
    if (depth > 16)
        return;
    for (const QString &name : store.ValueNames(section))
        (void)store.Value(section, name);
    for (const QString &sub : store.SubSections(section))
        Walk(store, section.isEmpty() ? sub : section + QLatin1Char('\\') + sub, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzsupport::InputSettingsFile(data, size);
    if (path.isEmpty())
        return 0;
    const fuzzsupport::QuietDialogs quiet;
    const ScopedAppSettings settings(MakeIniSettingsStore(path));
    Walk(settings.store(), QString(), 0);

    PrintSettings print;
    print.Load();
    (void)print.Printer.GetDevModeBlock();
    CImageExportSettings().Load();
    CImageFromDiskSettings().Load();
    CImagesFromHotSettings().Load();
    LoadDetailsImportSettings();
    LoadDetailsExportSettings();
    CWorkspaces workspaces;
    workspaces.Load();
    ResetDefaultPackagesForTests();
    (void)GetDefaultPackages();

    // The frame lives to the end of the process and is never destroyed: at exit Qt's own
    // globals (a window's GL context storage) may already be gone when a static window's
    // destructor runs, and the run would end in a crash after every input passed.
    static QMainWindow *const barFrame = fuzzsupport::MakeBarFrame().release();
    QMainWindow &frame = *barFrame;
    const QByteArray before = frame.saveState();
    if (!SafeLoadBarState(frame, QStringLiteral("Fuzz"), QStringLiteral("BarState")))
        fuzzsupport::Require(frame.saveState() == before);
    // The next input starts from the frame's own layout.
    static const QByteArray initial = before;
    frame.restoreState(initial);

    GetDetailsImportSettings() = DetailsImportSettings();
    GetDetailsExportSettings() = DetailsExportSettings();
    return 0;
}

