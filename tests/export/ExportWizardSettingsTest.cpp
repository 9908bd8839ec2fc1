// The export wizard's remembered settings in the "Export" section, read back after each save.
#include "export/wizard/ExportSettings.h"

#include "document/Document.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace exportsettings {

// Checks how the export settings pass between the static settings object and a section of the
// settings store, and how a run's naming fields exclude each other. The load and save test is a
// table: each case fills the section, loads, compares with adjusted defaults, saves, checks the
// raw entries, and loads once more. Since the settings object is static, each test that changes it
// starts from defaults and puts them back at the end.
const QString kSec = QStringLiteral("Export");

// One row of the load and save table. The expected step receives fresh defaults, so a case states
// only the values that should differ from them.
struct SettingsCase
{
    const char *name;
    std::function<void()> stored;             // what the settings section holds before loading
    std::function<void(EXPORT_SETTINGS &)> expected; // the loaded values, from the defaults
    std::function<void()> afterSave;          // checks of the section after saving
};

void Int(const char *entry, int value)
{
    WriteProfileInt(kSec, QString::fromLatin1(entry), value);
}

// The odd default makes a missing entry fail a comparison with an expected value such as 0, 1 or
// -1.
int ReadInt(const char *entry)
{
    return GetProfileInt(kSec, QString::fromLatin1(entry), -12345);
}

// Tells an absent entry from one that holds a default, which is needed to see that an entry was
// deleted.
bool Has(const char *entry)
{
    return AppSettings().Value(kSec, QString::fromLatin1(entry)).has_value();
}

TEST(ExportWizardSettings, LoadAndSaveCasesReadBackFromTheExportSection)
{
    const SettingsCase cases[] = {
        {"first start: DOS names on, primary images only, no type", [] {},
         [](EXPORT_SETTINGS &) {},
         [] {
             // Saving writes the defaults out too, so the entries exist after a first start even
             // though nothing was stored.
             EXPECT_EQ(ReadInt("DOSFilenames"), 1);
             EXPECT_EQ(ReadInt("WhatImages"), 0);
             EXPECT_EQ(ReadInt("TypeCategory"), -1);
             EXPECT_EQ(ReadInt("TypeIndex"), -1);
         }},
        {"obsolete Poses gives WhatImages 1 and is deleted on save", [] { Int("Poses", 1); },
         [](EXPORT_SETTINGS &s) { s.WhatImages = 1; },
         [] {
             EXPECT_FALSE(Has("Poses"));
             EXPECT_EQ(ReadInt("WhatImages"), 1);
         }},
        {"WhatImages wins over Poses", [] { Int("Poses", 1), Int("WhatImages", 2); },
         [](EXPORT_SETTINGS &s) { s.WhatImages = 2; }, [] { EXPECT_EQ(ReadInt("WhatImages"), 2); }},
        {"a flag stored as 5 loads on and saves as 1", [] { Int("Greyscale", 5), Int("UseDrafts", -3); },
         [](EXPORT_SETTINGS &s) { s.Greyscale = true, s.UseDrafts = true; },
         [] {
             // Any nonzero number counts as on, negative ones included: 5 and -3 both load as true
             // and are written back as 1.
             EXPECT_EQ(ReadInt("Greyscale"), 1);
             EXPECT_EQ(ReadInt("UseDrafts"), 1);
         }},
        {"a value of the wrong type leaves the current value",
         [] {
             // Numbers are stored as text here and a text as a number. The text "0" is not
             // converted, so DOS names keep their default of on, and the save replaces the text
             // "3" with the number -1.
             WriteProfileString(kSec, QStringLiteral("TypeIndex"), QStringLiteral("3"));
             WriteProfileInt(kSec, QStringLiteral("Path"), 7);
             WriteProfileString(kSec, QStringLiteral("DOSFilenames"), QStringLiteral("0"));
         },
         [](EXPORT_SETTINGS &) {}, [] { EXPECT_EQ(ReadInt("TypeIndex"), -1); }},
        {"every value stored comes back",
         [] {
             WriteProfileString(kSec, QStringLiteral("Path"), QStringLiteral("/srv/out"));
             Int("TypeCategory", 2), Int("TypeIndex", 4), Int("Larger", 1), Int("DOSFilenames", 0);
             Int("TransparencyUse", 1), Int("TransparencyColor", 0x00FF8040);
             // Each text is its own entry name plus "!", so two entries read into each other's
             // place would show.
             for (const char *lab : {"LabName", "LabLocation", "LabContactName", "LabContactEmail",
                                     "LabContactPhone", "LabComment"})
                 WriteProfileString(kSec, QString::fromLatin1(lab), QString::fromLatin1(lab) + u'!');
             // The period field is stored as off and without a name, which equals its default, so
             // the expected values leave it out.
             Int("HomeRoomField_On", 1), Int("PeriodField_On", 0), Int("TeacherField_On", 9);
             WriteProfileString(kSec, QStringLiteral("HomeRoomField_Name"), QStringLiteral("Room"));
             WriteProfileString(kSec, QStringLiteral("TeacherField_Name"), QStringLiteral("Teacher"));
         },
         [](EXPORT_SETTINGS &s) {
             s.Path = QStringLiteral("/srv/out");
             s.TypeCategory = 2, s.TypeIndex = 4, s.Larger = true, s.DOSFilenames = false;
             s.TransparencyUse = true, s.TransparencyColor = 0x00FF8040;
             s.LabName = QStringLiteral("LabName!"), s.LabLocation = QStringLiteral("LabLocation!");
             s.LabContactName = QStringLiteral("LabContactName!"), s.LabContactEmail = QStringLiteral("LabContactEmail!");
             s.LabContactPhone = QStringLiteral("LabContactPhone!"), s.LabComment = QStringLiteral("LabComment!");
             s.HomeRoomField = {true, QStringLiteral("Room")};
             s.TeacherField = {true, QStringLiteral("Teacher")};
         },
         [] {
             EXPECT_EQ(ReadInt("TeacherField_On"), 1);
             // The fallback "x" would come back if the entry were missing, so an empty result
             // shows that the empty name was written.
             EXPECT_EQ(GetProfileString(kSec, QStringLiteral("PeriodField_Name"), QStringLiteral("x")), QString());
             EXPECT_EQ(GetProfileString(kSec, QStringLiteral("LabComment")), QStringLiteral("LabComment!"));
         }},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a settings store of its own, so entries from the previous row cannot leak
        // in.
        ScopedAppSettings store;
        // Loading leaves a value alone when its entry is missing or of the wrong type, so the
        // object must hold defaults first.
        CExport::Settings() = EXPORT_SETTINGS();
        c.stored();
        CExport::LoadSettings();
        EXPORT_SETTINGS expected;
        c.expected(expected);
        EXPECT_EQ(CExport::Settings(), expected);

        CExport::SaveSettings();
        c.afterSave();
        // A second program start reads what the first one saved.
        CExport::Settings() = EXPORT_SETTINGS();
        CExport::LoadSettings();
        EXPECT_EQ(CExport::Settings(), expected);
    }
    CExport::Settings() = EXPORT_SETTINGS();
}

TEST(ExportWizardSettings, SettersChangeOnlyWhatTheyNameAndAnotherSectionIsSeparate)
{
    ScopedAppSettings store;
    CExport::Settings() = EXPORT_SETTINGS();
    CExport::SetHomeRoomFieldSetting(true, QStringLiteral("Home Room"));
    // Called without a name, the setter changes only the switch and keeps the name given before.
    CExport::SetHomeRoomFieldSetting(false);
    EXPECT_EQ(CExport::Settings().HomeRoomField, (SCHOOL_FIELD_SETTING{false, QStringLiteral("Home Room")}));
    CExport::SetType(1, 3);
    CExport::SetWhatImages(2);
    CExport::SaveSettings(QStringLiteral("Other"));
    // Saving under another section name must not create the usual one as a side effect.
    EXPECT_FALSE(AppSettings().SectionExists(kSec));
    EXPECT_EQ(GetProfileInt(QStringLiteral("Other"), QStringLiteral("TypeIndex"), -1), 3);
    CExport::Settings() = EXPORT_SETTINGS();
    CExport::LoadSettings(QStringLiteral("Other"));
    EXPECT_EQ(CExport::Settings().TypeCategory, 1);
    EXPECT_EQ(CExport::Settings().WhatImages, 2);
    EXPECT_EQ(CExport::Settings().HomeRoomField.name, QStringLiteral("Home Room"));
    CExport::Settings() = EXPORT_SETTINGS();
}

// Setting one kind of name field clears the other, whichever was set first, and the mode follows
// the last call. A run therefore never carries both after these setters.
TEST(ExportWizardSettings, NameFieldsAndFullNameFieldReplaceEachOther)
{
    CTheDocument doc;
    CExport run(doc);
    EXPECT_EQ(run.m_namingMode, CExport::NamingNotChosen);
    EXPECT_EQ(run.m_items, CItemsSet(true));
    EXPECT_EQ(run.m_groupByField, 0);
    run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
    run.SetFullNameField(QStringLiteral("N"));
    EXPECT_EQ(run.m_namingMode, CExport::NamingFullName);
    EXPECT_TRUE(run.m_lastNameField.isEmpty() && run.m_firstNameField.isEmpty());
    EXPECT_EQ(run.m_fullNameField, QStringLiteral("N"));
    run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
    EXPECT_EQ(run.m_namingMode, CExport::NamingTwoFields);
    EXPECT_TRUE(run.m_fullNameField.isEmpty());
    EXPECT_EQ(run.m_lastNameField, QStringLiteral("L"));
    run.SetGroupByField(true);
    // The flag is kept as a number: 0 in a new run, and 1 once grouping by field is set.
    EXPECT_EQ(run.m_groupByField, 1);
}

} // namespace exportsettings
