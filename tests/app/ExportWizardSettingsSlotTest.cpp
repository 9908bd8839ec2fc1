// The export wizard's settings in the start-up load and exit-time save tables: slot 24 of each.

#include "app/AppSettings.h"
#include "export/wizard/ExportSettings.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

// Sets Path and Poses in the Export section of a scoped store, runs the load routine and checks
// them in CExport::Settings(), then changes the type, runs the save routine and reads the store
// back.
TEST(ExportWizardSettingsSlot, LoadAndSaveSlot24ReadAndWriteTheExportSection)
{
    ScopedAppSettings store;
    CExport::Settings() = EXPORT_SETTINGS();
    // The tables count from zero, so index 23 is slot 24.
    SettingsSlot &load = LoadSettingsSlots()[23];
    SettingsSlot &save = SaveSettingsSlots()[23];
    EXPECT_STREQ(load.name, "CExport::LoadSettings");
    EXPECT_STREQ(save.name, "CExport::SaveSettings");
    ASSERT_TRUE(load.routine);
    ASSERT_TRUE(save.routine);

    WriteProfileString(QStringLiteral("Export"), QStringLiteral("Path"), QStringLiteral("/srv/cd"));
    WriteProfileInt(QStringLiteral("Export"), QStringLiteral("Poses"), 1);
    load.routine();
    EXPECT_EQ(CExport::Settings().Path, QStringLiteral("/srv/cd"));
    EXPECT_EQ(CExport::Settings().WhatImages, 1);

    CExport::SetType(2, 5);
    save.routine();
    EXPECT_EQ(GetProfileInt(QStringLiteral("Export"), QStringLiteral("TypeIndex"), -1), 5);
    // Poses was stored as 1 above, so reading -1 shows that the save did not leave the old entry
    // standing.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Export"), QStringLiteral("Poses"), -1), -1);
    CExport::Settings() = EXPORT_SETTINGS();
}
