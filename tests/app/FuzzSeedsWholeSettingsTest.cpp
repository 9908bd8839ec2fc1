// The whole-settings fuzzer's seeds (tests/support/FuzzSeeds.h): the settings file the program
// writes at exit (SaveAllSettings) with its lists in use (search paths, a workspace, the
// details import and export field maps) and a main-window placement, and the same file
// damaged through the store: every list's "Count" in the millions and a placement whose
// edges are at their extremes; and that file again with each list's one entry named at a
// count of 100,000 or INT_MAX, thousands of sections and a section name thousands of levels deep.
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

    // Each list with one entry named at its count (100,000 or INT_MAX), thousands of sections
    // side by side and a section name thousands of levels deep.
    {
        const ScopedAppSettings store(MakeIniSettingsStore(path));
        SettingsStore &s = store.store();
        s.SetDWord(QStringLiteral("Paths\\Images"), QStringLiteral("Count"), 100000);
        s.SetString(QStringLiteral("Paths\\Images"), QStringLiteral("Path100000"), QStringLiteral("/photos/far"));
        s.SetDWord(QStringLiteral("Paths\\Graphics"), QStringLiteral("Count"), INT_MAX);
        s.SetString(QStringLiteral("Paths\\Graphics"), QStringLiteral("Path2147483647"), QStringLiteral("/graphics"));
        s.SetDWord(QStringLiteral("Workspaces"), QStringLiteral("Count"), INT_MAX);
        s.SetString(QStringLiteral("Workspaces\\Workspace2147483647"), QStringLiteral("Code"), QStringLiteral("FAR"));
        const QString names = QStringLiteral("Details Import\\FieldMapItem\\Names");
        s.SetDWord(names, QStringLiteral("Count"), 100000);
        s.SetString(names, QStringLiteral("Key100000"), QStringLiteral("Last"));
        s.SetDWord(names, QStringLiteral("Field100000_No"), 2);
        const QString columns = QStringLiteral("Details Export\\FieldMapItem");
        s.SetDWord(columns, QStringLiteral("Count"), INT_MAX);
        s.SetString(columns, QStringLiteral("ID2147483647"), QStringLiteral("Last"));
        for (int i = 0; i < 2000; ++i)
            s.SetDWord(QStringLiteral("Stray\\Section%1").arg(i), QStringLiteral("Value"), std::uint32_t(i));
        QString deep;
        for (int i = 0; i < 5000; ++i)
            deep += QStringLiteral("L\\");
        s.SetString(deep, QStringLiteral("Value"), QStringLiteral("deep"));
        ASSERT_TRUE(s.Flush());
    }
    fuzzseeds::Seed("fuzz_settings", QStringLiteral("entries-at-their-counts-many-and-deep-sections.ini"),
                    SavedFileBytes(path));
}

} // namespace
