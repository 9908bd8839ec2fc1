// The whole-settings fuzzer's seeds (tests/support/FuzzSeeds.h): the settings file the program
// writes at exit (SaveAllSettings) with its lists in use (search paths, a workspace, the
// details import and export field maps) and a main-window placement, and the same file
// damaged through the store: every list's "Count" in the millions and a placement whose
// edges are at their extremes.
#include "ShellTestSupport.h"

#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsImportSettings.h"
#include "shell/Workspaces.h"
#include "support/FuzzSeeds.h"

#include <QFile>
#include <QTemporaryDir>

#include <climits>

namespace {

class FuzzSeedsSettings : public ShellTest
{
protected:
    ~FuzzSeedsSettings() override
    {
        GetWorkspaces().RemoveAll();
        GetDetailsImportSettings() = DetailsImportSettings();
        GetDetailsExportSettings() = DetailsExportSettings();
    }
};

QByteArray SavedFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(FuzzSeedsSettings, WholeSettingsAsTheProgramSavesThemAtExit)
{
    InstallProgramServices();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        const ScopedAppSettings store(MakeIniSettingsStore(path));
        LoadAllSettings();
        ImagesSearchPaths() = SEARCHPATHS{QStringLiteral("/photos/2026"), QStringLiteral("/photos/archive")};
        DesignsSearchPaths() = SEARCHPATHS{QStringLiteral("/templates")};
        WORKSPACE school;
        school.code = QStringLiteral("SCH");
        school.description = QStringLiteral("Schools");
        school.templates = QStringLiteral("/templates/a\t/templates/b");
        GetWorkspaces().Add(school);
        GetWorkspaces().Add(WORKSPACE());
        GetDetailsImportSettings().fieldMap.SetColumn(QStringLiteral("Last"), {0, 0, 1});
        GetDetailsImportSettings().fieldMap.SetColumn(QStringLiteral("First"), {1, 12, 0});
        GetDetailsExportSettings().FieldMap.AddDetailField(QStringLiteral("Last"), 12);
        GetDetailsExportSettings().FieldMap.AddBlank(0);
        WindowPlacement &placement = GetMainWindowState().placement;
        placement.length = WindowPlacement::kSize;
        placement.showCmd = WindowPlacement::SW_SHOWNORMAL;
        placement.SetNormalRect(QRect(40, 30, 1024, 720));
        GetMainWindowState().lastMode = ModeImages;
        SaveAllSettings();
        ASSERT_TRUE(store.store().Flush());
    }
    const QByteArray saved = SavedFileBytes(path);
    for (const char *section : {"MainPlacement", "Paths", "Workspace1", "FieldMapItem"})
        EXPECT_TRUE(saved.contains(section)) << section;
    fuzzseeds::Seed("fuzz_settings", QStringLiteral("settings.ini"), saved);

    {
        const ScopedAppSettings store(MakeIniSettingsStore(path));
        for (const char *section : {"Paths\\Images", "Workspaces", "Details Import\\FieldMapItem\\Names",
                                    "Details Import\\FieldMapItem\\IDs", "Details Export\\FieldMapItem"})
            store.store().SetDWord(QLatin1String(section), QStringLiteral("Count"), 20000000);
        WindowPlacement extremes;
        extremes.length = WindowPlacement::kSize;
        extremes.left = INT_MAX;
        extremes.top = INT_MIN;
        extremes.right = INT_MIN;
        extremes.bottom = INT_MAX;
        store.store().SetBinary(QStringLiteral("Window State"), QStringLiteral("MainPlacement"), extremes.ToBytes());
        ASSERT_TRUE(store.store().Flush());
    }
    fuzzseeds::Seed("fuzz_settings", QStringLiteral("damaged-counts-and-placement.ini"), SavedFileBytes(path));
}

} // namespace
