// Reads arbitrary bytes as the program's settings file and runs over it what the program runs
// at start-up and at exit: its services installed, every feature's settings loaded in their
// fixed order (LoadAllSettings) and saved again (SaveAllSettings). Then the main window is
// placed from the placement read, as the main frame and the Images screen place it. Nothing
// may crash, hang or run up memory on any count or value stored; a placement lands with its
// whole frame on a screen or is refused.
#include "app/AppSettings.h"
#include "app/ProgramServices.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsImportSettings.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/ScreenPlacement.h"
#include "shell/Workspaces.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    QApplication::setOrganizationName(QStringLiteral("Harrowind"));
    QApplication::setApplicationName(QStringLiteral("Quorvantelle"));
    InstallProgramServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzsupport::InputSettingsFile(data, size);
    if (path.isEmpty())
        return 0;
    const fuzzsupport::QuietDialogs quiet;
    {
        const ScopedAppSettings settings(MakeIniSettingsStore(path));
        LoadAllSettings();

        const QMargins frame(1, 20, 1, 5);
        const QList<QRect> areas = ui::ScreenWorkAreas();
        if (const auto placed = ui::PlaceOnScreen(GetMainWindowState().placement.NormalRect(), frame, areas)) {
            bool onScreen = false;
            for (const QRect &area : areas)
                onScreen = onScreen || area.contains(placed->marginsAdded(frame));
            fuzzsupport::Require(onScreen);
        }

        SaveAllSettings();
    }
    // The next input starts from the program's state before any load.
    GetMainWindowState() = MainWindowState();
    GetWorkspaces().RemoveAll();
    GetDetailsImportSettings() = DetailsImportSettings();
    GetDetailsExportSettings() = DetailsExportSettings();
    return 0;
}
