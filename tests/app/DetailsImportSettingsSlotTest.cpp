// The details import settings in the start-up load and exit-time save tables: slot 9 of each.

#include "app/AppSettings.h"
#include "exchange/DetailsImportSettings.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

TEST(DetailsImportSettingsSlot, LoadAndSaveSlot9ReadAndWriteTheImportSettings)
{
    ScopedAppSettings store;
    SettingsSlot &load = LoadSettingsSlots()[8];
    SettingsSlot &save = SaveSettingsSlots()[8];
    EXPECT_STREQ(load.name, "LoadDetailsImportSettings");
    EXPECT_STREQ(save.name, "SaveDetailsImportSettings");
    ASSERT_TRUE(load.routine);
    ASSERT_TRUE(save.routine);

    const QString section = QStringLiteral("Details Import");
    WriteProfileInt(section, QStringLiteral("Different"), 1);
    load.routine();
    EXPECT_EQ(GetDetailsImportSettings().different, 1);

    GetDetailsImportSettings().itemUniqueField = QStringLiteral("Student ID");
    save.routine();
    EXPECT_EQ(GetProfileString(section, QStringLiteral("ItemUniqueField")), QStringLiteral("Student ID"));
    GetDetailsImportSettings() = DetailsImportSettings();
}

} // namespace
