/*
 * Checks how lists of search paths are kept in the settings store and compared. A list is saved as
 * a Count and entries named Path1, Path2 and so on, numbered from 1 while the list itself is
 * indexed from 0. The tests write the store directly and load a list from it, or save a list and
 * look at the raw entries. The last one takes the program's shared lists and folders through
 * SavePaths and LoadPaths.
 */
#include "ShellTestSupport.h"

#include "app/SearchPaths.h"

namespace {

class SearchPathsTest : public ShellTest
{
protected:
    const QString section = QStringLiteral("Paths\\Designs");
    SettingsStore &Store() { return settings.store(); }
};

TEST_F(SearchPathsTest, MissingEntriesUnderTheCountReadEmpty)
{
    // Count decides the length, not the entries found: with Path2 missing the list still has three
    // places, and Path3 stays at index 2.
    Store().SetDWord(section, QStringLiteral("Count"), 3);
    Store().SetString(section, QStringLiteral("Path1"), QStringLiteral("/a"));
    Store().SetString(section, QStringLiteral("Path3"), QStringLiteral("/c"));
    SEARCHPATHS list;
    list.Load(section);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], QStringLiteral("/a"));
    EXPECT_EQ(list[1], QString());
    EXPECT_EQ(list[2], QStringLiteral("/c"));
}

TEST_F(SearchPathsTest, SavingFewerEntriesDeletesTheSurplus)
{
    SEARCHPATHS four{QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"), QStringLiteral("/4")};
    four.Save(section);
    SEARCHPATHS two{QStringLiteral("/x"), QStringLiteral("/y")};
    two.Save(section);
    EXPECT_EQ(Store().DWord(section, QStringLiteral("Count")), 2u);
    EXPECT_EQ(Store().String(section, QStringLiteral("Path1")), QStringLiteral("/x"));
    EXPECT_EQ(Store().String(section, QStringLiteral("Path2")), QStringLiteral("/y"));
    // The surplus entries must be gone, not merely left out of Count, or a later larger Count
    // would bring the old paths back.
    EXPECT_FALSE(Store().String(section, QStringLiteral("Path3")));
    EXPECT_FALSE(Store().String(section, QStringLiteral("Path4")));
}

TEST_F(SearchPathsTest, ComparisonTable)
{
    using L = SEARCHPATHS;
    struct Case {
        L a, b;
        bool same;
    } cases[] = {
        {L{QStringLiteral("/d/Designs"), QStringLiteral("/e/More")}, L{QStringLiteral("/d/Designs"), QStringLiteral("/e/More")}, true},
        // Paths are case-sensitive here.
        {L{QStringLiteral("/d/Designs")}, L{QStringLiteral("/d/designs")}, false},
        {L{QStringLiteral("/a"), QStringLiteral("/b")}, L{QStringLiteral("/b"), QStringLiteral("/a")}, false},
        {L{QStringLiteral("/a")}, L{QStringLiteral("/a"), QString()}, false},
        {L{}, L{}, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a.IsSameAs(c.b), c.same);
        // Asked both ways round, so that a longer list on either side is noticed: "/a" alone
        // differs from "/a" followed by an empty path.
        EXPECT_EQ(c.b.IsSameAs(c.a), c.same);
    }
}

TEST_F(SearchPathsTest, LoadingLeavesEarlierCopiesAlone)
{
    SEARCHPATHS list{QStringLiteral("/old")};
    const SEARCHPATHS copy = list;
    Store().SetDWord(section, QStringLiteral("Count"), 1);
    Store().SetString(section, QStringLiteral("Path1"), QStringLiteral("/new"));
    list.Load(section);
    EXPECT_EQ(list[0], QStringLiteral("/new"));
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0], QStringLiteral("/old"));
}

TEST_F(SearchPathsTest, AllPathsRoundTrip)
{
    ImagesSearchPaths() = SEARCHPATHS{QStringLiteral("/img")};
    // The empty second path must survive too, as it counts as an entry when lists are compared.
    GraphicsSearchPaths() = SEARCHPATHS{QStringLiteral("/gfx"), QString()};
    DesignsSearchPaths() = SEARCHPATHS{QStringLiteral("/des")};
    DesignFilesFolder() = QStringLiteral("/df");
    CdFolder() = QStringLiteral("/cd");
    SavePaths();
    EXPECT_EQ(Store().String(QStringLiteral("Paths\\Graphics"), QStringLiteral("Path1")), QStringLiteral("/gfx"));
    EXPECT_EQ(Store().String(QStringLiteral("Paths"), QStringLiteral("CD")), QStringLiteral("/cd"));
    // Comes between saving and loading so that the values checked below are those read from the
    // store, not the ones assigned above.
    ResetShellState();
    LoadPaths();
    EXPECT_TRUE(ImagesSearchPaths().IsSameAs(SEARCHPATHS{QStringLiteral("/img")}));
    EXPECT_TRUE(GraphicsSearchPaths().IsSameAs(SEARCHPATHS{QStringLiteral("/gfx"), QString()}));
    EXPECT_EQ(DesignFilesFolder(), QStringLiteral("/df"));
    EXPECT_EQ(CdFolder(), QStringLiteral("/cd"));
}

} // namespace
