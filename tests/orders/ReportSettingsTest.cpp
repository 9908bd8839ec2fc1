// The report settings in the program's store: defaults, a save read back, and which values
// are written.

#include "orders/ReportSettings.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// The stale text set before Load() shows that loading overwrites a member even when the store has
// no value for it.
TEST(ReportSettings, EmptyStoreGivesTheDefaults)
{
    ScopedAppSettings scoped;
    REPORT_SETTINGS s;
    s.CommentsExtra = QStringLiteral("stale");
    s.Load();
    EXPECT_EQ(s.GroupNamesRows, 4);
    EXPECT_EQ(s.GroupNamesCols, 12);
    EXPECT_TRUE(s.CommentsExtra.isEmpty());
    EXPECT_TRUE(s.CheckedDeliveredExtra.isEmpty());
    EXPECT_TRUE(s.printer.GetName().isEmpty());
    EXPECT_FALSE(s.printer.GetDevMode());
}

TEST(ReportSettings, SavedValuesReadBackAndOrdersExtraIsNotWritten)
{
    ScopedAppSettings scoped;
    // Written to the store directly, so that the test can tell a value Save() left alone from one
    // it replaced or removed.
    WriteProfileString(QStringLiteral("Report"), QStringLiteral("OrdersExtra"), QStringLiteral("from before"));
    REPORT_SETTINGS s;
    s.printer = PRINTERDEVICE(QStringLiteral("Office"));
    DEVMODE dm;
    dm.dmFields = DEVMODE::DM_ORIENTATION;
    dm.dmOrientation = DEVMODE::DMORIENT_LANDSCAPE;
    s.printer.SetDevModeBlock(dm.ToBlock());
    s.GroupNamesRows = 5;
    s.GroupNamesCols = 9;
    s.GroupNamesExtra = QStringLiteral("g");
    s.GroupNamesExtraCheck = QStringLiteral("gc");
    s.OrdersExtra = QStringLiteral("changed, never written");
    // A tab stands for a line end here, so this is three lines with the second one empty, and both
    // tabs must survive the store.
    s.CommentsExtra = QStringLiteral("line 1\t\tline 3");
    s.CheckedDeliveredExtra = QStringLiteral("cd");
    s.JobSendExtra = QStringLiteral("js");
    s.Save();

    // Reads the store itself, because a round trip alone would also pass if Save() and Load()
    // agreed on a wrong key.
    EXPECT_EQ(GetProfileString(QStringLiteral("Report\\Printer"), QStringLiteral("Name")), QStringLiteral("Office"));
    EXPECT_EQ(GetProfileString(QStringLiteral("Report"), QStringLiteral("OrdersExtra")), QStringLiteral("from before"));

    REPORT_SETTINGS r;
    r.Load();
    EXPECT_EQ(r.printer.GetName(), QStringLiteral("Office"));
    // ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(r.printer.GetDevMode());
    EXPECT_EQ(*r.printer.GetDevMode(), dm);
    EXPECT_EQ(r.GroupNamesRows, 5);
    EXPECT_EQ(r.GroupNamesCols, 9);
    EXPECT_EQ(r.GroupNamesExtra, QStringLiteral("g"));
    EXPECT_EQ(r.GroupNamesExtraCheck, QStringLiteral("gc"));
    // Load() does read this value, so the text seeded above comes back and not the one set in s.
    EXPECT_EQ(r.OrdersExtra, QStringLiteral("from before"));
    EXPECT_EQ(r.CommentsExtra, QStringLiteral("line 1\t\tline 3"));
    EXPECT_EQ(r.CheckedDeliveredExtra, QStringLiteral("cd"));
    EXPECT_EQ(r.JobSendExtra, QStringLiteral("js"));
}

} // namespace
