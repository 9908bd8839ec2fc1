// The details import settings: defaults of a fresh store, mended values, the round trip
// through "Details Import", deleted zero members and the field map's lists.
#include "exchange/DetailsImportSettings.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// Checks how the import settings travel between the one shared object that
// GetDetailsImportSettings() returns and the stored profile values. A test fills one side, by
// changing the object or writing raw profile entries, then calls SaveDetailsImportSettings or
// LoadDetailsImportSettings and compares the other side. The fixture resets the shared object
// around each test and owns the store that the profile functions write to, so Has() can look at
// what a save really left behind. The field map tests also use the two list sections, where
// entries are numbered from 1 and only the first Count of them are read.
const QString kSection = QStringLiteral("Details Import");
const QString kNames = QStringLiteral("Details Import\\FieldMapItem\\Names");
const QString kIds = QStringLiteral("Details Import\\FieldMapItem\\IDs");

// The settings object outlives a test, so it goes back to defaults both before and after. The
// store is a member and is therefore built before SetUp and destroyed after TearDown, and each
// test gets a new one.
struct DetailsImportSettingsTest : ::testing::Test {
    void SetUp() override { GetDetailsImportSettings() = DetailsImportSettings(); }
    void TearDown() override { GetDetailsImportSettings() = DetailsImportSettings(); }
    // Tells a missing entry from a stored zero, which GetProfileInt with a default of 0 reports
    // alike. The tests of deleted entries depend on that difference.
    bool Has(const QString &section, const QString &name) const
    {
        return store.store().Value(section, name).has_value();
    }
    ScopedAppSettings store;
};

// Compares the members one by one, so that a failure says which of the three is wrong.
void ExpectColumn(const IMPORT_COLUMN &c, int from, int to, int no)
{
    EXPECT_EQ(c.From, from);
    EXPECT_EQ(c.To, to);
    EXPECT_EQ(c.FieldNo, no);
}

TEST_F(DetailsImportSettingsTest, FreshStoreGivesTheDefaults)
{
    // The object is made to differ from the defaults first. SetUp has just reset it, so without
    // these lines a load that did nothing would pass as well. The map entry "x" shows that a load
    // replaces the field map and does not add to it.
    GetDetailsImportSettings().different = 0;
    GetDetailsImportSettings().fileType = 0;
    GetDetailsImportSettings().fieldMap.SetColumn(QStringLiteral("x"), IMPORT_COLUMN{1, 2, 3});
    LoadDetailsImportSettings();
    const DetailsImportSettings &s = GetDetailsImportSettings();
    EXPECT_EQ(s.fileType, 1);
    EXPECT_FALSE(s.separatorTab);
    EXPECT_EQ(s.separator, ',');
    EXPECT_FALSE(s.skipFirstLine);
    EXPECT_EQ(s.different, 2);
    EXPECT_EQ(s.importOrder, 1);
    EXPECT_FALSE(s.itemMatchImage);
    EXPECT_TRUE(s.itemUniqueField.isEmpty());
    EXPECT_TRUE(s.path.isEmpty());
    EXPECT_TRUE(s.fieldMap.Names().empty());
    EXPECT_TRUE(s.fieldMap.Ids().empty());
    for (const IMPORT_COLUMN *c : {&s.image, &s.item, &s.folder, &s.label, &s.pose, &s.primary, &s.cropping,
                                   &s.corrections, &s.mask, &s.background, &s.chromakey, &s.chromaProtect, &s.order,
                                   &s.retouch})
        EXPECT_TRUE(c->IsEmpty());
}

// A value outside its range becomes 0, which need not be the default: Different 7 reads as 0,
// while a store without the entry gives 2. ImportOrder has no such check, so a stored 2 comes back
// as 2.
TEST_F(DetailsImportSettingsTest, OutOfRangeValuesReadAsZeroAndImportOrderAsStored)
{
    struct Case {
        const char *name;
        int stored;
        // A pointer to member lets one loop check a different setting in each row of the table.
        int DetailsImportSettings::*member;
        int expected;
    };
    const Case cases[] = {
        {"Different", 7, &DetailsImportSettings::different, 0},
        {"Different", -1, &DetailsImportSettings::different, 0},
        {"Different", 3, &DetailsImportSettings::different, 3},
        {"FileType", 2, &DetailsImportSettings::fileType, 0},
        {"FileType", 0, &DetailsImportSettings::fileType, 0},
        {"MatchBy", 2, &DetailsImportSettings::matchBy, 0},
        {"MatchBy", 1, &DetailsImportSettings::matchBy, 1},
        {"MatchImage", 4, &DetailsImportSettings::matchImage, 0},
        {"MatchImage", 3, &DetailsImportSettings::matchImage, 3},
        {"ImportOrder", 2, &DetailsImportSettings::importOrder, 2},
    };
    // Rows with the same name overwrite each other's entry, so each load sees the row's own value.
    // Entries written for other names stay in the store, which does no harm because only the row's
    // member is compared.
    for (const Case &c : cases) {
        WriteProfileInt(kSection, QString::fromLatin1(c.name), c.stored);
        LoadDetailsImportSettings();
        EXPECT_EQ(GetDetailsImportSettings().*c.member, c.expected) << c.name << " " << c.stored;
    }
}

TEST_F(DetailsImportSettingsTest, NewLineSequenceIsReadButNeverWritten)
{
    // The stored text is two characters, a backslash and an n, and the load does not turn them
    // into a line break.
    WriteProfileString(kSection, QStringLiteral("NewLineSequence"), QStringLiteral("\\n"));
    LoadDetailsImportSettings();
    EXPECT_EQ(GetDetailsImportSettings().newLineSequence, QStringLiteral("\\n"));
    // The changed text exists only in memory. The save must leave the entry as it was, so the
    // profile still gives the old text afterwards.
    GetDetailsImportSettings().newLineSequence = QStringLiteral("changed");
    SaveDetailsImportSettings();
    EXPECT_EQ(GetProfileString(kSection, QStringLiteral("NewLineSequence")), QStringLiteral("\\n"));

    // With the entry gone, a save must not create it either, even though the object in memory
    // holds a text.
    store.store().DeleteValue(kSection, QStringLiteral("NewLineSequence"));
    SaveDetailsImportSettings();
    EXPECT_FALSE(Has(kSection, QStringLiteral("NewLineSequence")));
}

// The columns all differ from one another, so two columns swapped between save and load would show
// up as a mismatch.
TEST_F(DetailsImportSettingsTest, EveryValueRoundTrips)
{
    // This refers to the shared object and is not a copy, so the reset and the load further down
    // are both seen through s.
    DetailsImportSettings &s = GetDetailsImportSettings();
    s.path = QStringLiteral("C:\\Lists\\");
    s.fileType = 0;
    s.separatorTab = true;
    s.separator = ';';
    s.skipFirstLine = true;
    s.image = {1, 4, 0};
    s.matchBy = 1;
    s.matchImage = 3;
    s.different = 3;
    s.item = {0, 0, 7};
    s.folder = {5, 9, 2};
    s.label = {10, 12, 3};
    s.importPose = true;
    s.pose = {0, 0, 4};
    s.importPrimary = true;
    s.primary = {0, 0, 5};
    s.importCropping = true;
    s.cropping = {0, 0, 6};
    s.importCorrections = true;
    s.corrections = {0, 0, 8};
    s.importMask = true;
    s.mask = {0, 0, 9};
    s.importBackground = true;
    s.background = {0, 0, 10};
    s.importChromakey = true;
    s.chromakey = {0, 0, 11};
    s.importChromaProtect = true;
    s.chromaProtect = {0, 0, 12};
    s.importOrder = 0;
    s.order = {0, 0, 13};
    s.importRetouch = true;
    s.retouch = {0, 0, 14};
    s.itemMatchImage = true;
    s.itemUniqueField = QStringLiteral("Student ID");
    s.fieldMap.SetColumn(QStringLiteral("Last Name"), {0, 0, 1});
    // A real copy, taken before the reset, because s itself is about to be overwritten.
    const DetailsImportSettings saved = s;
    SaveDetailsImportSettings();
    // Clearing the object between save and load makes sure that the values compared below came
    // from the store.
    s = DetailsImportSettings();
    LoadDetailsImportSettings();

    EXPECT_EQ(s.path, saved.path);
    EXPECT_EQ(s.fileType, 0);
    EXPECT_TRUE(s.separatorTab);
    EXPECT_EQ(s.separator, ';');
    EXPECT_TRUE(s.skipFirstLine);
    EXPECT_EQ(s.image, saved.image);
    EXPECT_EQ(s.matchBy, 1);
    EXPECT_EQ(s.matchImage, 3);
    EXPECT_EQ(s.different, 3);
    EXPECT_EQ(s.importOrder, 0);
    EXPECT_TRUE(s.itemMatchImage);
    EXPECT_EQ(s.itemUniqueField, saved.itemUniqueField);
    // Compares the whole list, both the keys and their columns.
    EXPECT_EQ(s.fieldMap.Names(), saved.fieldMap.Names());
    const bool DetailsImportSettings::*flags[] = {
        &DetailsImportSettings::importPose,        &DetailsImportSettings::importPrimary,
        &DetailsImportSettings::importCropping,    &DetailsImportSettings::importCorrections,
        &DetailsImportSettings::importMask,        &DetailsImportSettings::importBackground,
        &DetailsImportSettings::importChromakey,   &DetailsImportSettings::importChromaProtect,
        &DetailsImportSettings::importRetouch};
    for (auto flag : flags)
        EXPECT_TRUE(s.*flag);
    IMPORT_COLUMN DetailsImportSettings::*columns[] = {
        &DetailsImportSettings::item,        &DetailsImportSettings::folder,     &DetailsImportSettings::label,
        &DetailsImportSettings::pose,        &DetailsImportSettings::primary,    &DetailsImportSettings::cropping,
        &DetailsImportSettings::corrections, &DetailsImportSettings::mask,       &DetailsImportSettings::background,
        &DetailsImportSettings::chromakey,   &DetailsImportSettings::chromaProtect, &DetailsImportSettings::order,
        &DetailsImportSettings::retouch};
    for (auto column : columns)
        EXPECT_EQ(s.*column, saved.*column);
    // Booleans are stored as 0 or 1.
    EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("ImportPose"), -1), 1);
    // The default of -1 can't be mistaken for a stored 0 or 1, so a missing entry fails the check
    // too.
    EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("SkipFirstLine"), -1), 1);
}

// The separator is an unsigned byte in memory but is stored as a signed one. 0xA7 is 167, which is
// stored as 167 - 256 = -89, and the low byte of -89 is 0xA7 again.
TEST_F(DetailsImportSettingsTest, SeparatorIsStoredAsItsSignedCodeAndReadFromTheLowByte)
{
    GetDetailsImportSettings().separator = 0xA7; // "§" in Windows-1252
    SaveDetailsImportSettings();
    EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("FieldDelimiter"), 0), -89);
    // Put back to a comma so that the load has to bring 0xA7 back from the store.
    GetDetailsImportSettings().separator = ',';
    LoadDetailsImportSettings();
    EXPECT_EQ(GetDetailsImportSettings().separator, 0xA7);

    // 0x100 + '|' is 256 + 124 = 380. Only the low byte counts, so 380 reads as 124, the bar.
    WriteProfileInt(kSection, QStringLiteral("FieldDelimiter"), 0x100 + '|');
    LoadDetailsImportSettings();
    EXPECT_EQ(GetDetailsImportSettings().separator, '|');
}

TEST_F(DetailsImportSettingsTest, ZeroColumnMembersAreDeleted)
{
    // All three members are written first, so that the next write has old entries to delete.
    WriteImportColumn(kSection, QStringLiteral("FieldLabel"), {3, 8, 2});
    ASSERT_TRUE(Has(kSection, QStringLiteral("FieldLabel_No")));
    // From is 3 and stays, while To and No are 0 and their entries go. Writing nothing for a zero
    // would not be enough, because the old 8 and 2 would then be read back.
    WriteImportColumn(kSection, QStringLiteral("FieldLabel"), {3, 0, 0});
    EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("FieldLabel_From"), 0), 3);
    EXPECT_FALSE(Has(kSection, QStringLiteral("FieldLabel_To")));
    EXPECT_FALSE(Has(kSection, QStringLiteral("FieldLabel_No")));
    // A missing member reads as 0, so deleting zero members loses nothing.
    ExpectColumn(ReadImportColumn(kSection, QStringLiteral("FieldLabel")), 3, 0, 0);

    // A whole settings save deletes the members of unset columns left from an earlier run.
    WriteProfileInt(kSection, QStringLiteral("FieldOrder_No"), 4);
    // The shared object still holds the defaults, whose columns are empty. The save therefore
    // removes the stray FieldOrder_No as well as the FieldLabel_From that was left above.
    SaveDetailsImportSettings();
    EXPECT_FALSE(Has(kSection, QStringLiteral("FieldOrder_No")));
    EXPECT_FALSE(Has(kSection, QStringLiteral("FieldLabel_From")));
}

// Works on a map of its own and needs neither the store nor the shared settings.
TEST_F(DetailsImportSettingsTest, FieldNamesShareOneEntryWhateverTheirCase)
{
    IMPORT_FIELD_MAP map;
    map.SetColumn(QStringLiteral("Grade"), {0, 0, 3});
    // The same name in another case replaces the first entry, so the column becomes 4 and the map
    // still has one key, in upper case.
    map.SetColumn(QStringLiteral("GRADE"), {0, 0, 4});
    ASSERT_EQ(map.Names().size(), 1u);
    EXPECT_EQ(map.Names().begin()->first, QStringLiteral("GRADE"));
    ExpectColumn(map.GetColumn(QStringLiteral("grade")), 0, 0, 4);
    // An unknown name gives an all-zero column, so a caller can't tell it from a field that has no
    // position.
    ExpectColumn(map.GetColumn(QStringLiteral("Teacher")), 0, 0, 0);
    // Setting an empty column removes the entry, again whatever the case of the name.
    map.SetColumn(QStringLiteral("gRaDe"), {});
    EXPECT_TRUE(map.Names().empty());
}

TEST_F(DetailsImportSettingsTest, FieldMapSaveRenumbersAndDeletesStaleEntries)
{
    // Three names and one id entry as an earlier run left them; the id list is read and
    // written back unchanged.
    WriteProfileInt(kNames, QStringLiteral("Count"), 3);
    const char *names[] = {"FIRST", "GRADE", "LAST"};
    for (int i = 1; i <= 3; ++i) {
        WriteProfileString(kNames, QStringLiteral("Key%1").arg(i), QString::fromLatin1(names[i - 1]));
        // Entry i gets the column {i, i + 1, i}, so GRADE, the second one, has {2, 3, 2} and LAST
        // has {3, 4, 3}. The numbers show later which entry moved where.
        WriteImportColumn(kNames, QStringLiteral("Field%1").arg(i), {i, i + 1, i});
    }
    WriteProfileInt(kIds, QStringLiteral("Count"), 1);
    WriteProfileString(kIds, QStringLiteral("Key1"), QStringLiteral("1007"));
    WriteImportColumn(kIds, QStringLiteral("Field1"), {0, 0, 9});

    LoadDetailsImportSettings();
    IMPORT_FIELD_MAP &map = GetDetailsImportSettings().fieldMap;
    ASSERT_EQ(map.Names().size(), 3u);
    ExpectColumn(map.GetColumn(QStringLiteral("Grade")), 2, 3, 2);
    // Removes FIRST from the map in memory. The store still holds three entries until the save.
    map.SetColumn(QStringLiteral("first"), {});
    SaveDetailsImportSettings();

    // The two names left are numbered again from 1: GRADE moves from 2 to 1 and LAST from 3 to 2,
    // each with its own column.
    EXPECT_EQ(GetProfileInt(kNames, QStringLiteral("Count"), 0), 2);
    EXPECT_EQ(GetProfileString(kNames, QStringLiteral("Key1")), QStringLiteral("GRADE"));
    ExpectColumn(ReadImportColumn(kNames, QStringLiteral("Field1")), 2, 3, 2);
    EXPECT_EQ(GetProfileString(kNames, QStringLiteral("Key2")), QStringLiteral("LAST"));
    ExpectColumn(ReadImportColumn(kNames, QStringLiteral("Field2")), 3, 4, 3);
    // Number 3 is now past the count, and its key and column members must be deleted and not just
    // ignored.
    for (const char *stale : {"Key3", "Field3_From", "Field3_To", "Field3_No"})
        EXPECT_FALSE(Has(kNames, QString::fromLatin1(stale))) << stale;

    // The save goes through both lists, and removing a name must leave the id list alone.
    EXPECT_EQ(GetProfileInt(kIds, QStringLiteral("Count"), 0), 1);
    EXPECT_EQ(GetProfileString(kIds, QStringLiteral("Key1")), QStringLiteral("1007"));
    ExpectColumn(ReadImportColumn(kIds, QStringLiteral("Field1")), 0, 0, 9);

    // An entry read later replaces an earlier one with the same key.
    WriteProfileInt(kNames, QStringLiteral("Count"), 3);
    WriteProfileString(kNames, QStringLiteral("Key3"), QStringLiteral("GRADE"));
    WriteImportColumn(kNames, QStringLiteral("Field3"), {0, 0, 6});
    LoadDetailsImportSettings();
    ExpectColumn(GetDetailsImportSettings().fieldMap.GetColumn(QStringLiteral("grade")), 0, 0, 6);
}

} // namespace
