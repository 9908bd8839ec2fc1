// The subject data exchange settings in the start-up load and exit-time save tables: slot 9
// of each for "Details Import", 10 for "Details Export", 11 for "Details From Images".

#include "app/AppSettings.h"
#include "exchange/DetailsExportSettings.h"
#include "exchange/DetailsImportSettings.h"
#include "exchange/FromImagesSettings.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives three entries of the load and save tables through one round trip, from the registry to
// memory and back. Each case supplies lambdas for what differs, and the loop fixes their order:
// reset, stored, load, checkLoaded, change, save, checkSaved, reset. The settings are reached by
// reference through getters and outlive a case, which is why defaults are assigned at both ends.
TEST(DetailsImportSettingsSlot, LoadAndSaveSlots9To11ReadAndWriteTheExchangeSettings)
{
    struct SlotCase {
        int slot; // 1-based, as the tables are numbered
        const char *load;
        const char *save;
        // Runs before the load, so checkLoaded can pass only on values the load routine brought
        // in, and again at the end, so nothing is left for later tests.
        std::function<void()> reset;
        std::function<void()> stored;       // values written to the registry before the load
        std::function<void()> checkLoaded;  // the settings after the load
        std::function<void()> change;       // a change in memory before the save
        std::function<void()> checkSaved;   // the registry after the save
    };
    const SlotCase cases[] = {
        {9, "LoadDetailsImportSettings", "SaveDetailsImportSettings",
         [] { GetDetailsImportSettings() = DetailsImportSettings(); },
         [] { WriteProfileInt(QStringLiteral("Details Import"), QStringLiteral("Different"), 1); },
         [] { EXPECT_EQ(GetDetailsImportSettings().different, 1); },
         [] { GetDetailsImportSettings().itemUniqueField = QStringLiteral("Student ID"); },
         [] {
             EXPECT_EQ(GetProfileString(QStringLiteral("Details Import"), QStringLiteral("ItemUniqueField")),
                       QStringLiteral("Student ID"));
         }},
        {10, "LoadDetailsExportSettings", "SaveDetailsExportSettings",
         [] { GetDetailsExportSettings() = DetailsExportSettings(); },
         [] {
             WriteProfileInt(kDetailsExportSection, QStringLiteral("How"), 1);
             // The delimiter is stored as a signed character code: -89 + 256 = 167 = 0xA7, the
             // QChar expected after the load.
             WriteProfileInt(kDetailsExportSection, QStringLiteral("FieldDelimiter"), -89);
         },
         [] {
             EXPECT_EQ(GetDetailsExportSettings().How, 1);
             EXPECT_EQ(GetDetailsExportSettings().FieldDelimiter, QChar(0xA7));
         },
         [] { GetDetailsExportSettings().SortField = QStringLiteral("Last Name"); },
         [] {
             EXPECT_EQ(GetProfileString(kDetailsExportSection, QStringLiteral("SortField")), QStringLiteral("Last Name"));
             // The change touched only SortField, so this shows that saving 0xA7 gives -89 again
             // and not 167.
             EXPECT_EQ(GetProfileInt(kDetailsExportSection, QStringLiteral("FieldDelimiter"), 0), -89);
         }},
        {11, "LoadDetailsFromImagesSettings", "SaveDetailsFromImagesSettings",
         [] { GetDetailsFromImagesSettings() = DetailsFromImagesSettings(); },
         [] {
             WriteProfileInt(kDetailsFromImagesSection, QStringLiteral("UseImageTag"), 1);
             WriteProfileString(kDetailsFromImagesSection, QStringLiteral("ImageTagField"), QStringLiteral("TAG"));
         },
         [] {
             EXPECT_TRUE(GetDetailsFromImagesSettings().UseImageTag);
             EXPECT_EQ(GetDetailsFromImagesSettings().ImageTagField, QStringLiteral("TAG"));
         },
         [] { GetDetailsFromImagesSettings().ImageNoField = QStringLiteral("NUMBER"); },
         [] {
             EXPECT_EQ(GetProfileString(kDetailsFromImagesSection, QStringLiteral("ImageNoField")),
                       QStringLiteral("NUMBER"));
             // The default passed is 0, so a missing value would fail here as well as a cleared
             // one.
             EXPECT_EQ(GetProfileInt(kDetailsFromImagesSection, QStringLiteral("UseImageTag"), 0), 1);
         }},
    };
    for (const SlotCase &s : cases) {
        SCOPED_TRACE(s.slot);
        ScopedAppSettings store;
        s.reset();
        // Slots count from 1 and the tables from 0, so slot 9 is element 8.
        SettingsSlot &load = LoadSettingsSlots()[std::size_t(s.slot - 1)];
        SettingsSlot &save = SaveSettingsSlots()[std::size_t(s.slot - 1)];
        EXPECT_STREQ(load.name, s.load);
        EXPECT_STREQ(save.name, s.save);
        // An empty routine must end the test here, since both are called below.
        ASSERT_TRUE(load.routine);
        ASSERT_TRUE(save.routine);

        // The registry has to be filled before the load routine runs, as that is where it takes
        // its values from.
        s.stored();
        load.routine();
        s.checkLoaded();
        s.change();
        save.routine();
        s.checkSaved();
        s.reset();
    }
}

} // namespace
