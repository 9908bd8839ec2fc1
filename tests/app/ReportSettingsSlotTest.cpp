// The report settings in the start-up load and exit-time save tables: slot 23 of each.

#include "app/AppSettings.h"
#include "orders/ReportSettings.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ReportSettingsSlot, LoadAndSaveSlot23ReadAndWriteTheReportSettings)
{
    ScopedAppSettings store;
    // The tables are indexed from 0, so slot 23 is element 22.
    SettingsSlot &load = LoadSettingsSlots()[22];
    SettingsSlot &save = SaveSettingsSlots()[22];
    EXPECT_STREQ(load.name, "REPORT_SETTINGS::Load");
    EXPECT_STREQ(save.name, "REPORT_SETTINGS::Save");
    ASSERT_TRUE(load.routine);
    ASSERT_TRUE(save.routine);

    // The store is filled before the load routine runs; the tab inside the text must come through
    // unchanged.
    WriteProfileString(QStringLiteral("Report"), QStringLiteral("CommentsExtra"), QStringLiteral("x\ty"));
    WriteProfileString(QStringLiteral("Report\\Printer"), QStringLiteral("Name"), QStringLiteral("Office"));
    load.routine();
    EXPECT_EQ(GetReportSettings().CommentsExtra, QStringLiteral("x\ty"));
    EXPECT_EQ(GetReportSettings().printer.GetName(), QStringLiteral("Office"));

    // Changed in memory only, so the store can hold this text just by way of the save routine.
    GetReportSettings().CheckedDeliveredExtra = QStringLiteral("typed");
    save.routine();
    EXPECT_EQ(GetProfileString(QStringLiteral("Report"), QStringLiteral("CheckedDeliveredExtra")),
              QStringLiteral("typed"));
    // The report settings are one shared object; resetting them keeps these values from later
    // tests.
    GetReportSettings().Reset();
}

} // namespace
