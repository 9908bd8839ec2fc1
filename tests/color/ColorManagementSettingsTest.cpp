/*
 * Checks how the colour settings travel to and from the settings store. The store does not mirror
 * the fields: one space id is split over "BitmapSpace" and "BitmapSpaceStd", and the intents 1 and
 * 2 are swapped. The tests open a ScopedAppSettings before touching the store, so they start with
 * an empty section; the value counts and the checks on absent values rely on that.
 */
#include "color/ColorManagementSettings.h"
#include "platform/com/ProcessWide.h"
#include "platform/icm/Icm.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kSection = "Color Management";

// An empty optional means the value is not written at all, which is a different case from a stored
// 0.
struct Stored {
    std::optional<int> bitmapSpace;
    std::optional<int> bitmapSpaceStd;
    int expected;
};

TEST(ColorManagementSettingsTest, BitmapSpaceValues)
{
    // 0 takes the id from the second value, falling back to 1 when that is absent or out of range,
    // as 10 is. 1 means a profile file (-2) and -1 stays -1, both ignoring the second value; an
    // unknown 7 gives 1, and an absent first value acts as 0.
    const std::vector<Stored> rows = {{0, 1, 1},  {0, std::nullopt, 1}, {0, 5, 5}, {0, 9, 9}, {0, 10, 1},
                                      {7, 5, 1},  {1, 5, -2},           {-1, 5, -1}, {std::nullopt, 3, 3}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.bitmapSpace.value_or(99) << "/" << row.bitmapSpaceStd.value_or(99));
        ScopedAppSettings scoped;
        // -1 is stored as 4294967295 and has to come back as a signed -1.
        if (row.bitmapSpace)
            AppSettings().SetDWord(kSection, "BitmapSpace", std::uint32_t(*row.bitmapSpace));
        if (row.bitmapSpaceStd)
            AppSettings().SetDWord(kSection, "BitmapSpaceStd", std::uint32_t(*row.bitmapSpaceStd));
        AppSettings().SetString(kSection, "BitmapSpaceIccFile", "job/space.icc");
        ColorManagementSettings settings;
        // No row expects 4, so a Load that left the field alone would fail.
        settings.bitmapSpace = 4;
        settings.Load();
        EXPECT_EQ(settings.bitmapSpace, row.expected);
        EXPECT_EQ(settings.bitmapSpaceFile, "job/space.icc");
    }
}

TEST(ColorManagementSettingsTest, IntentIsStoredInTheListOrder)
{
    struct Row {
        std::optional<int> stored;
        int intent;
    };
    for (const Row &row : std::vector<Row>{{1, 2}, {2, 1}, {3, 3}, {0, 0}, {std::nullopt, 0}, {7, 0}}) {
        SCOPED_TRACE(row.stored.value_or(-99));
        ScopedAppSettings scoped;
        if (row.stored)
            AppSettings().SetDWord(kSection, "Intent", std::uint32_t(*row.stored));
        ColorManagementSettings settings;
        settings.intent = 3;
        settings.Load();
        EXPECT_EQ(settings.intent, row.intent);
        settings.Save();
        // Stored values 0 to 3 survive the round trip; 7 and an absent value were loaded as 0 and
        // are written as 0.
        EXPECT_EQ(AppSettings().DWord(kSection, "Intent"),
                  std::optional<std::uint32_t>(row.stored && *row.stored <= 3 ? *row.stored : 0));
    }
}

TEST(ColorManagementSettingsTest, SaveWritesEveryValueAndDeletesTheOldOnes)
{
    ScopedAppSettings scoped;
    for (const char *old : {"BitmapSpaceStdCustom", "BitmapSpaceIccLink", "BitmapSpaceIcmBlob"})
        AppSettings().SetBinary(kSection, old, "old");
    ColorManagementSettings settings;
    settings.enabled = true;
    settings.softProofing = true;
    settings.intent = 1;
    settings.bitmapSpace = -2;
    settings.bitmapSpaceFile = "/p/x.icc";
    settings.Save();
    const SettingsStore &s = AppSettings();
    EXPECT_EQ(s.DWord(kSection, "Enabled"), 1u);
    EXPECT_EQ(s.DWord(kSection, "SoftProofing"), 1u);
    EXPECT_EQ(s.DWord(kSection, "Intent"), 2u);
    EXPECT_EQ(s.DWord(kSection, "BitmapSpace"), 1u);
    EXPECT_EQ(s.DWord(kSection, "BitmapSpaceStd"), 0u);
    EXPECT_EQ(s.String(kSection, "BitmapSpaceIccFile"), "/p/x.icc");
    // The six values checked above; any of the three old ones left behind would raise the count.
    EXPECT_EQ(s.ValueNames(kSection).size(), 6);

    ColorManagementSettings reread;
    reread.Load();
    EXPECT_TRUE(reread.enabled);
    EXPECT_TRUE(reread.softProofing);
    EXPECT_EQ(reread.intent, 1);
    EXPECT_EQ(reread.bitmapSpace, -2);
    EXPECT_EQ(reread.bitmapSpaceFile, "/p/x.icc");

    for (int id : {-1, 6}) {
        settings.bitmapSpace = id;
        settings.Save();
        // -1 is written as -1 with 0 beside it, while 6 is written as 0 with 6 beside it,
        // replacing what the previous Save left.
        EXPECT_EQ(s.DWord(kSection, "BitmapSpace"), std::uint32_t(id == -1 ? -1 : 0));
        EXPECT_EQ(s.DWord(kSection, "BitmapSpaceStd"), std::uint32_t(id == -1 ? 0 : 6));
        reread.Load();
        EXPECT_EQ(reread.bitmapSpace, id);
    }
}

TEST(ColorManagementSettingsTest, AbsentValuesKeepFieldsAndNothingHappensWithoutSupport)
{
    ScopedAppSettings scoped;
    ColorManagementSettings settings;
    settings.enabled = true;
    settings.softProofing = true;
    settings.bitmapSpaceFile = "kept.icc";
    settings.Load();
    EXPECT_TRUE(settings.enabled);
    EXPECT_TRUE(settings.softProofing);
    EXPECT_EQ(settings.bitmapSpaceFile, "kept.icc");
    EXPECT_EQ(settings.bitmapSpace, 1);

    // The stored 0 contradicts the field, so a Load that still read the store would turn enabled
    // off.
    AppSettings().SetDWord(kSection, "Enabled", 0);
    {
        ScopedProcessWide unsupported(icm::SetIcmSupportedForTesting, false);
        settings.Load();
        settings.Save();
    }
    EXPECT_TRUE(settings.enabled);
    // Save would have added the other values, so a lone "Enabled" shows that it wrote nothing.
    EXPECT_EQ(AppSettings().ValueNames(kSection), QStringList{"Enabled"});
}

} // namespace
