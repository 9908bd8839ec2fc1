// The "Details Export" section: defaults, mended values on reading, the delimiter's stored
// code, and the column map's save over a longer stored map.
#include "exchange/DetailsExportSettings.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// Moves the details export settings to and from the profile store and checks both ends.
// GetDetailsExportSettings() returns one shared object: tests write raw profile values, load and
// look at its fields, or fill the fields, save and look at the raw values. The column map has a
// subsection of its own, a Count plus ID, Name and Length values whose numbers start at 1. The
// last test does the same for the from-images settings; it stands outside the fixture and so
// resets its own shared object.
const QString kMapSection = QStringLiteral("Details Export\\FieldMapItem");

// The store is a member, so it is in place before SetUp runs and lasts until after TearDown, and
// googletest builds a new fixture for each test. The settings object lives outside the fixture,
// which is why it is reset on both sides: no test here starts from values another one left.
struct ExportSettings : ::testing::Test {
    ScopedAppSettings store;
    void SetUp() override { GetDetailsExportSettings() = DetailsExportSettings(); }
    void TearDown() override { GetDetailsExportSettings() = DetailsExportSettings(); }
};

TEST_F(ExportSettings, FreshStoreGivesDefaults)
{
    LoadDetailsExportSettings();
    const DetailsExportSettings &s = GetDetailsExportSettings();
    // FileType 1 is the delimited layout and 0 the fixed-width one; How 0 writes the main image's
    // line and 1 a line for each image.
    EXPECT_EQ(s.FileType, 1);
    EXPECT_FALSE(s.FieldDelimitedTab);
    EXPECT_EQ(s.FieldDelimiter, QLatin1Char(','));
    EXPECT_EQ(s.FieldMap.GetCount(), 0);
    EXPECT_EQ(s.How, 0);
    EXPECT_EQ(s.ImageCorrectionsFormat, CorrectionLetteredSlashed);
    EXPECT_EQ(s.ImageCroppingFormat, CorrectionSlashed);
    EXPECT_TRUE(s.Path.isEmpty());
}

TEST_F(ExportSettings, OutOfRangeValuesAndDelimiterCodesMendOnLoad)
{
    struct Case {
        int fileType, how, delimiter;
        int wantFileType, wantHow;
        QChar wantDelimiter;
    };
    // Numbers outside the range become 0, which for FileType is not the default 1: both 5 and -2
    // load as 0. A delimiter of 0 stays the null character instead of turning back into the comma.
    const Case cases[] = {
        {5, -1, 59, 0, 0, QLatin1Char(';')},
        {-2, 2, 0, 0, 0, QChar(0)},
        {1, 1, -89, 1, 1, QChar(0x00A7)},     // "§" kept as a signed byte
        {0, 1, 0x100 + 9, 0, 1, QChar(9)},     // only the low 8 bits count
    };
    for (const Case &c : cases) {
        WriteProfileInt(kDetailsExportSection, QStringLiteral("FileType"), c.fileType);
        WriteProfileInt(kDetailsExportSection, QStringLiteral("How"), c.how);
        WriteProfileInt(kDetailsExportSection, QStringLiteral("FieldDelimiter"), c.delimiter);
        // Every case writes all three values, so loading over the previous case's settings leaves
        // nothing of them in the fields checked below.
        LoadDetailsExportSettings();
        const DetailsExportSettings &s = GetDetailsExportSettings();
        EXPECT_EQ(s.FileType, c.wantFileType) << c.fileType;
        EXPECT_EQ(s.How, c.wantHow) << c.how;
        EXPECT_EQ(s.FieldDelimiter, c.wantDelimiter) << c.delimiter;
    }
}

TEST_F(ExportSettings, SectionDelimiterIsStoredAsMinus89AndReadsBack)
{
    GetDetailsExportSettings().FieldDelimiter = QChar(0x00A7);
    SaveDetailsExportSettings();
    // The character 0xA7 is 167, and as a signed byte 167 - 256 = -89. The fallback 0 would show
    // if nothing had been stored.
    EXPECT_EQ(GetProfileInt(kDetailsExportSection, QStringLiteral("FieldDelimiter"), 0), -89);
    // Puts the comma back, so the section sign found after loading can only have come from the
    // store.
    GetDetailsExportSettings() = DetailsExportSettings();
    LoadDetailsExportSettings();
    EXPECT_EQ(GetDetailsExportSettings().FieldDelimiter, QChar(0x00A7));
}

TEST_F(ExportSettings, HandSetFormatsAreReadButNeverWritten)
{
    WriteProfileInt(kDetailsExportSection, QStringLiteral("ImageCroppingFormat"), 1);
    LoadDetailsExportSettings();
    EXPECT_EQ(GetDetailsExportSettings().ImageCroppingFormat, 1);
    GetDetailsExportSettings().ImageCroppingFormat = CorrectionDelimited;
    GetDetailsExportSettings().ImageCorrectionsFormat = CorrectionSignPlaced;
    SaveDetailsExportSettings();
    // The 1 written by hand must outlast the save although the field now holds another format. The
    // second value was not in the store, so getting the fallback -1 back proves that the save did
    // not add it.
    EXPECT_EQ(GetProfileInt(kDetailsExportSection, QStringLiteral("ImageCroppingFormat"), -1), 1);
    EXPECT_EQ(GetProfileInt(kDetailsExportSection, QStringLiteral("ImageCorrectionsFormat"), -1), -1);
}

TEST_F(ExportSettings, SavingTwoColumnsOverFourLeavesNoStaleValues)
{
    // An older map of four columns with every value filled in, so anything the save fails to clear
    // shows up below.
    WriteProfileInt(kMapSection, QStringLiteral("Count"), 4);
    for (int i = 1; i <= 4; ++i) {
        WriteProfileString(kMapSection, QStringLiteral("ID%1").arg(i), QStringLiteral("{label}"));
        WriteProfileString(kMapSection, QStringLiteral("Name%1").arg(i), QStringLiteral("Old"));
        WriteProfileInt(kMapSection, QStringLiteral("Length%1").arg(i), 7);
    }
    DetailsExportSettings &s = GetDetailsExportSettings();
    s.FieldMap.AddPseudoField(QStringLiteral("{name}"), 0);
    s.FieldMap.AddDetailField(QStringLiteral("Grade"), 5);
    SaveDetailsExportSettings();

    EXPECT_EQ(GetProfileInt(kMapSection, QStringLiteral("Count"), -1), 2);
    EXPECT_EQ(GetProfileString(kMapSection, QStringLiteral("ID1")), QStringLiteral("{name}"));
    // Empty texts and a length of 0 are kept as missing values, so the save has to delete the old
    // ones: a leftover "Old" or 7 would load as part of the new column. Value() is asked directly
    // because a read with a fallback cannot tell a missing value from an empty one.
    EXPECT_FALSE(AppSettings().Value(kMapSection, QStringLiteral("Name1")).has_value());
    EXPECT_FALSE(AppSettings().Value(kMapSection, QStringLiteral("Length1")).has_value());
    EXPECT_FALSE(AppSettings().Value(kMapSection, QStringLiteral("ID2")).has_value());
    EXPECT_EQ(GetProfileString(kMapSection, QStringLiteral("Name2")), QStringLiteral("Grade"));
    EXPECT_EQ(GetProfileInt(kMapSection, QStringLiteral("Length2"), -1), 5);
    // Columns 3 and 4 lie past the new Count of 2, and their values must go as well.
    for (int i = 3; i <= 4; ++i)
        for (const char *name : {"ID", "Name", "Length"})
            EXPECT_FALSE(AppSettings().Value(kMapSection, QString::fromLatin1(name) + QString::number(i)).has_value())
                << name << i;

    // A copy is needed here: s refers to the shared object, which the next line resets and the
    // load then fills again.
    const EXPORT_FIELD_MAP saved = s.FieldMap;
    s = DetailsExportSettings();
    LoadDetailsExportSettings();
    EXPECT_EQ(s.FieldMap, saved);
}

TEST_F(ExportSettings, MissingColumnValueLoadsEmpty)
{
    // Count alone decides how many columns load; a gap in the numbered values neither ends the
    // reading nor shifts later columns. Stored numbers start at 1 and At() at 0, so Name3 arrives
    // at At(2), and column 2 keeps its length 4 without a name.
    WriteProfileInt(kMapSection, QStringLiteral("Count"), 3);
    WriteProfileString(kMapSection, QStringLiteral("Name1"), QStringLiteral("A"));
    WriteProfileString(kMapSection, QStringLiteral("Name3"), QStringLiteral("C"));
    WriteProfileInt(kMapSection, QStringLiteral("Length2"), 4);
    LoadDetailsExportSettings();
    const EXPORT_FIELD_MAP &map = GetDetailsExportSettings().FieldMap;
    ASSERT_EQ(map.GetCount(), 3);
    EXPECT_EQ(map.At(1).Name, QString());
    EXPECT_EQ(map.LengthAt(1), 4);
    EXPECT_EQ(map.At(2).Name, QStringLiteral("C"));
}

} // namespace

#include "exchange/FromImagesSettings.h"

namespace {

TEST(FromImagesSettings, SixValuesInOrderAndFlagsReadAnyNonZero)
{
    ScopedAppSettings store;
    GetDetailsFromImagesSettings() = DetailsFromImagesSettings();
    LoadDetailsFromImagesSettings();
    EXPECT_FALSE(GetDetailsFromImagesSettings().UseImageNo);
    EXPECT_TRUE(GetDetailsFromImagesSettings().ImageNoField.isEmpty());

    // Any number but 0 loads as true. The save further down writes the flag itself, so the 7 comes
    // back as 1.
    WriteProfileInt(kDetailsFromImagesSection, QStringLiteral("UseImageTag"), 7);
    WriteProfileString(kDetailsFromImagesSection, QStringLiteral("ImageTagField"), QStringLiteral("TAG"));
    LoadDetailsFromImagesSettings();
    EXPECT_TRUE(GetDetailsFromImagesSettings().UseImageTag);
    EXPECT_EQ(GetDetailsFromImagesSettings().ImageTagField, QStringLiteral("TAG"));

    GetDetailsFromImagesSettings().UseImageFilename = true;
    GetDetailsFromImagesSettings().ImageFilenameField = QStringLiteral("FILE");
    SaveDetailsFromImagesSettings();
    QStringList names = AppSettings().ValueNames(kDetailsFromImagesSection);
    names.sort();
    // All six values are written, also the ones still false or empty such as ImageNoField, unlike
    // the column map, which leaves empty values out. The names are sorted first, so the order the
    // store lists them in does not matter.
    EXPECT_EQ(names, (QStringList{"ImageFilenameField", "ImageNoField", "ImageTagField", "UseImageFilename",
                                  "UseImageNo", "UseImageTag"}));
    EXPECT_EQ(GetProfileInt(kDetailsFromImagesSection, QStringLiteral("UseImageTag"), -1), 1);
    EXPECT_EQ(GetProfileString(kDetailsFromImagesSection, QStringLiteral("ImageFilenameField")), QStringLiteral("FILE"));
    // There is no TearDown here, so the shared settings are put back by hand for later tests.
    GetDetailsFromImagesSettings() = DetailsFromImagesSettings();
}

} // namespace
