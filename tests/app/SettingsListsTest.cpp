// The four lists kept as a "Count" and numbered entries (the search paths, the workspaces and
// the details import and export field maps), read from a damaged or hand-edited settings file:
// a "Count" far past the entries present makes no list of empty entries, an entry missing
// below the highest one still reads as empty, and saving deletes exactly the entries past the
// new count that the section holds, whatever the old count said.
#include "ShellTestSupport.h"

#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsImportSettings.h"
#include "shell/Workspaces.h"

#include <functional>

namespace {

struct StoredList {
    const char *what;
    /// Where "Count" lies.
    QString section;
    /// Writes entry n by hand, as an editor of the settings file would.
    std::function<void(SettingsStore &, int n)> plant;
    /// Whether entry n is stored.
    std::function<bool(SettingsStore &, int n)> stored;
    /// Loads the list through its feature and gives its length.
    std::function<std::size_t()> load;
    /// Sets the feature's list to n entries and saves it.
    std::function<void(int n)> save;
    /// Writes values (or sections) that are no entries of the list, and checks them after a save.
    std::function<void(SettingsStore &)> plantOthers;
    std::function<void(SettingsStore &)> checkOthers;
};

QString Numbered(const char *name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}

std::vector<StoredList> Lists()
{
    std::vector<StoredList> lists;
    const QString paths = QStringLiteral("Paths\\Images");
    lists.push_back({"search paths", paths,
                     [paths](SettingsStore &s, int n) { s.SetString(paths, Numbered("Path", n), Numbered("/p", n)); },
                     [paths](SettingsStore &s, int n) { return s.String(paths, Numbered("Path", n)).has_value(); },
                     [] {
                         LoadPaths();
                         return ImagesSearchPaths().size();
                     },
                     [](int n) {
                         ImagesSearchPaths() = SEARCHPATHS();
                         for (int i = 1; i <= n; ++i)
                             ImagesSearchPaths().push_back(Numbered("/new", i));
                         SavePaths();
                     },
                     [paths](SettingsStore &s) {
                         for (const char *name : {"Path0", "Path007", "Pathway", "Note"})
                             s.SetString(paths, QLatin1String(name), QStringLiteral("kept"));
                     },
                     [paths](SettingsStore &s) {
                         for (const char *name : {"Path0", "Path007", "Pathway", "Note"})
                             EXPECT_EQ(s.String(paths, QLatin1String(name)), QStringLiteral("kept")) << name;
                     }});
    const QString workspaces = QStringLiteral("Workspaces");
    lists.push_back({"workspaces", workspaces,
                     [](SettingsStore &s, int n) { s.SetString(WorkspaceSection(n), QStringLiteral("Code"), Numbered("W", n)); },
                     [](SettingsStore &s, int n) { return s.SectionExists(WorkspaceSection(n)); },
                     [] {
                         GetWorkspaces().Load();
                         return GetWorkspaces().List().size();
                     },
                     [](int n) {
                         GetWorkspaces().RemoveAll();
                         for (int i = 1; i <= n; ++i) {
                             WORKSPACE record;
                             record.code = Numbered("N", i);
                             GetWorkspaces().Add(record);
                         }
                         GetWorkspaces().Save();
                     },
                     [workspaces](SettingsStore &s) {
                         for (const char *name : {"Workspace0", "Workspace007", "Other"})
                             s.SetString(workspaces + QLatin1Char('\\') + QLatin1String(name), QStringLiteral("Code"),
                                         QStringLiteral("kept"));
                         s.SetString(workspaces, QStringLiteral("Workspace9"), QStringLiteral("a value, no section"));
                     },
                     [workspaces](SettingsStore &s) {
                         for (const char *name : {"Workspace0", "Workspace007", "Other"})
                             EXPECT_EQ(s.String(workspaces + QLatin1Char('\\') + QLatin1String(name), QStringLiteral("Code")),
                                       QStringLiteral("kept"))
                                 << name;
                         EXPECT_TRUE(s.String(workspaces, QStringLiteral("Workspace9")));
                     }});
    const QString names = QStringLiteral("Details Import\\FieldMapItem\\Names");
    lists.push_back({"details import field map", names,
                     [names](SettingsStore &s, int n) {
                         s.SetString(names, Numbered("Key", n), Numbered("F", n));
                         s.SetDWord(names, Numbered("Field", n) + QStringLiteral("_No"), std::uint32_t(n));
                     },
                     [names](SettingsStore &s, int n) {
                         return s.String(names, Numbered("Key", n)).has_value() ||
                                s.DWord(names, Numbered("Field", n) + QStringLiteral("_No")).has_value();
                     },
                     [] {
                         LoadDetailsImportSettings();
                         return GetDetailsImportSettings().fieldMap.Names().size();
                     },
                     [](int n) {
                         GetDetailsImportSettings() = DetailsImportSettings();
                         for (int i = 1; i <= n; ++i)
                             GetDetailsImportSettings().fieldMap.SetColumn(Numbered("G", i), {0, 0, i});
                         SaveDetailsImportSettings();
                     },
                     [names](SettingsStore &s) {
                         for (const char *name : {"Key0", "Field3_Width", "Field007_No", "Note"})
                             s.SetString(names, QLatin1String(name), QStringLiteral("kept"));
                     },
                     [names](SettingsStore &s) {
                         for (const char *name : {"Key0", "Field3_Width", "Field007_No", "Note"})
                             EXPECT_EQ(s.String(names, QLatin1String(name)), QStringLiteral("kept")) << name;
                     }});
    const QString columns = QStringLiteral("Details Export\\FieldMapItem");
    lists.push_back({"details export field map", columns,
                     [columns](SettingsStore &s, int n) {
                         // Each column by one of its values: a column may lack the others.
                         const char *names[] = {"ID", "Name", "Length"};
                         if (n % 3 == 2)
                             s.SetDWord(columns, Numbered(names[n % 3], n), std::uint32_t(n));
                         else
                             s.SetString(columns, Numbered(names[n % 3], n), Numbered("v", n));
                     },
                     [columns](SettingsStore &s, int n) {
                         for (const char *name : {"ID", "Name", "Length"})
                             if (s.Value(columns, Numbered(name, n)))
                                 return true;
                         return false;
                     },
                     [] {
                         GetDetailsExportSettings() = DetailsExportSettings();
                         LoadDetailsExportSettings();
                         return std::size_t(GetDetailsExportSettings().FieldMap.GetCount());
                     },
                     [](int n) {
                         GetDetailsExportSettings() = DetailsExportSettings();
                         for (int i = 1; i <= n; ++i)
                             GetDetailsExportSettings().FieldMap.AddDetailField(Numbered("Field", i), i);
                         SaveDetailsExportSettings();
                     },
                     [columns](SettingsStore &s) {
                         for (const char *name : {"ID0", "Name007", "Lengths", "Note"})
                             s.SetString(columns, QLatin1String(name), QStringLiteral("kept"));
                     },
                     [columns](SettingsStore &s) {
                         for (const char *name : {"ID0", "Name007", "Lengths", "Note"})
                             EXPECT_EQ(s.String(columns, QLatin1String(name)), QStringLiteral("kept")) << name;
                     }});
    return lists;
}

class SettingsListsTest : public ShellTest
{
protected:
    ~SettingsListsTest() override
    {
        GetWorkspaces().RemoveAll();
        GetDetailsImportSettings() = DetailsImportSettings();
        GetDetailsExportSettings() = DetailsExportSettings();
    }
};

TEST_F(SettingsListsTest, ACountPastTheEntriesReadsOnlyUpToTheHighestOne)
{
    for (const StoredList &list : Lists()) {
        SCOPED_TRACE(list.what);
        ScopedAppSettings fresh;
        // Entries 1 and 3 of a hundred thousand; entry 2 reads as empty.
        fresh.store().SetDWord(list.section, QStringLiteral("Count"), 100000);
        list.plant(fresh.store(), 1);
        list.plant(fresh.store(), 3);
        EXPECT_EQ(list.load(), 3u);

        // A count below the entries present still counts.
        fresh.store().SetDWord(list.section, QStringLiteral("Count"), 2);
        EXPECT_EQ(list.load(), 2u);
        // A count that is not a number (a text, a negative one) reads as none.
        fresh.store().SetDWord(list.section, QStringLiteral("Count"), std::uint32_t(-5));
        EXPECT_EQ(list.load(), 0u);
        fresh.store().SetString(list.section, QStringLiteral("Count"), QStringLiteral("3"));
        EXPECT_EQ(list.load(), 0u);
    }
}

// A list's length is bounded by the entries its section holds: gaps read as empty entries
// while they are no more than the entries present, and close up past that, the entries
// present kept in the order of their numbers.
TEST_F(SettingsListsTest, AListIsNoLongerThanTwiceTheEntriesPresent)
{
    struct Case {
        std::uint32_t count;
        std::vector<int> present;
        std::size_t length;
    };
    const Case cases[] = {
        {100000, {100000}, 1},           // one entry named at a count of 100,000
        {0x7FFFFFFF, {0x7FFFFFFF}, 1},   // ... and at INT_MAX
        {3, {1, 3}, 3},                  // one gap of two entries: kept
        {2, {2}, 2},                     // as many gaps as entries: kept
        {10, {1, 5, 10}, 3},             // more gaps than entries: closed up
        {4, {1, 5, 10}, 1},              // only the entries within the count
    };
    for (const StoredList &list : Lists()) {
        SCOPED_TRACE(list.what);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.count);
            ScopedAppSettings fresh;
            fresh.store().SetDWord(list.section, QStringLiteral("Count"), c.count);
            for (const int n : c.present)
                list.plant(fresh.store(), n);
            ASSERT_EQ(list.load(), c.length);
            // A save of the list read ends at once and keeps it.
            list.save(int(c.length));
            EXPECT_EQ(list.load(), c.length);
            for (const int n : c.present)
                EXPECT_EQ(list.stored(fresh.store(), n), std::size_t(n) <= c.length) << "entry " << n;
        }
    }
}

// Which entries a list reads, in which order, shown on the search paths.
TEST_F(SettingsListsTest, ClosedUpGapsKeepTheOrderOfTheEntriesPresent)
{
    const QString section = QStringLiteral("Paths\\Images");
    struct Case {
        std::uint32_t count;
        std::vector<int> present;
        QStringList read;
    };
    const Case cases[] = {
        {3, {1, 3}, {"/p1", "", "/p3"}},
        {1000, {1000, 7, 30}, {"/p7", "/p30", "/p1000"}},
        {2, {2, 900}, {"", "/p2"}},
    };
    for (const Case &c : cases) {
        ScopedAppSettings fresh;
        fresh.store().SetDWord(section, QStringLiteral("Count"), c.count);
        for (const int n : c.present)
            fresh.store().SetString(section, Numbered("Path", n), Numbered("/p", n));
        LoadPaths();
        QStringList read;
        for (std::size_t i = 0; i < ImagesSearchPaths().size(); ++i)
            read << ImagesSearchPaths()[i];
        EXPECT_EQ(read, c.read) << c.count;
    }
}

TEST_F(SettingsListsTest, SavingDeletesEveryEntryPastTheNewCountAndNothingElse)
{
    for (const StoredList &list : Lists()) {
        SCOPED_TRACE(list.what);
        ScopedAppSettings fresh;
        // Entries 1 to 6 by hand under a count of 2, and values of other names beside them.
        fresh.store().SetDWord(list.section, QStringLiteral("Count"), 2);
        for (int n = 1; n <= 6; ++n)
            list.plant(fresh.store(), n);
        list.plantOthers(fresh.store());
        ASSERT_EQ(list.load(), 2u);

        list.save(1);
        EXPECT_EQ(fresh.store().DWord(list.section, QStringLiteral("Count")), 1u);
        EXPECT_TRUE(list.stored(fresh.store(), 1));
        for (int n = 2; n <= 6; ++n)
            ASSERT_FALSE(list.stored(fresh.store(), n)) << "entry " << n;
        list.checkOthers(fresh.store());
        EXPECT_EQ(list.load(), 1u);

        // A count of INT_MAX stored over no entries: the save ends at once.
        fresh.store().SetDWord(list.section, QStringLiteral("Count"), 0x7FFFFFFF);
        list.save(2);
        EXPECT_EQ(list.load(), 2u);
        list.checkOthers(fresh.store());
    }
}

} // namespace
