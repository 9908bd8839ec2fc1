/*
 * Exercises a lookup-table object that keeps four 256-entry byte tables and a mode deciding which
 * of them GetTable hands out. Tables and mode go in through the setters and come back either as
 * one 1024-byte array or as a saved byte stream that is loaded into a new object. Each test builds
 * its own LutObject, so the order of the tests does not matter.
 */
#include "engine/components/LutObject.h"

#include <gtest/gtest.h>

using namespace components;

namespace {
// No entry equals its own index, because 255 - i = i has no whole solution, so a single byte tells
// this table from the identity.
LutTable Inverted()
{
    LutTable t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    return t;
}
} // namespace

TEST(ComponentsLutObject, NewObjectIsIdentityInMasterMode)
{
    LutObject lut;
    EXPECT_EQ(lut.GetChannelMode(), LUT_CHANNEL_MASTER);
    Variant table;
    ASSERT_EQ(lut.GetTable(&table), S_OK);
    ASSERT_EQ(table.Type(), VT_ARRAY | VT_UI1);
    const SafeArray &a = *table.parray();
    ASSERT_EQ(a.Bounds().size(), 2u);
    // The 256 entries run fastest: entry v of table c lies at c * 256 + v, which the later tests
    // index by hand.
    EXPECT_EQ(a.Bounds()[0], (SAFEARRAYBOUND{256, 0}));
    EXPECT_EQ(a.Bounds()[1], (SAFEARRAYBOUND{4, 0}));
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(a.Data()[static_cast<std::size_t>(i)], i % 256);
    EXPECT_EQ(lut.SetChannelMode(3), E_INVALIDARG);
    EXPECT_EQ(lut.SetChannelTable(4, Inverted()), E_INVALIDARG);
}

TEST(ComponentsLutObject, MasterModeHidesTheColourTables)
{
    LutObject lut;
    lut.SetChannelTable(0, Inverted());
    lut.SetChannelTable(2, Inverted());
    Variant table;
    lut.GetTable(&table);
    const auto data = table.parray()->Data();
    EXPECT_EQ(data[0], 255);         // master applies
    EXPECT_EQ(data[2 * 256 + 0], 0); // green is kept but not handed out in master mode
    lut.SetChannelMode(LUT_CHANNEL_COLOUR);
    lut.GetTable(&table);
    EXPECT_EQ(table.parray()->Data()[2 * 256 + 0], 255);
    // Table 1 was never set, so it still gives 0 for 0; the inverted master is not mixed in.
    EXPECT_EQ(table.parray()->Data()[1 * 256 + 0], 0);
}

TEST(ComponentsLutObject, PersistedBytesRoundTripThroughTheClassId)
{
    LutObject lut;
    lut.SetChannelMode(LUT_CHANNEL_COLOUR);
    lut.SetChannelTable(3, Inverted());
    QByteArray bytes;
    ASSERT_EQ(SaveObjectToBytes(lut, bytes), S_OK);
    ASSERT_EQ(bytes.size(), 16 + 2 + 1 + 1024);
    EXPECT_EQ(bytes.left(16), GuidToBytes(CLSID_LutObject));
    // Byte 17 is the major version, 1, and byte 18 the mode, 2 for colour.
    EXPECT_EQ(bytes.mid(16, 3), QByteArray::fromHex("000102"));

    std::shared_ptr<IUnknown> loaded;
    // Bytes after the block must not make the load fail.
    ASSERT_EQ(LoadObjectFromBytes(bytes + QByteArray("curve points"), CreateLutObject, &loaded), S_OK);
    auto back = QueryInterface<ILut>(loaded);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetChannelMode(), LUT_CHANNEL_COLOUR);
    LutTable blue;
    back->GetChannelTable(3, &blue);
    EXPECT_EQ(blue, Inverted());

    struct Row { const char *what; QByteArray bytes; } bad[] = {
        {"another class", GuidToBytes(NewGuid()) + bytes.mid(16)},
        {"major version 2", bytes.left(17) + QByteArray("\x02", 1) + bytes.mid(18)},
        {"short block", bytes.left(16 + 3 + 500)},
        {"no class id", bytes.left(10)},
        {"bad channel mode", bytes.left(18) + QByteArray("\x07", 1) + bytes.mid(19)},
    };
    for (const Row &r : bad) {
        // Starts non-null, so the null check below proves that a failed load clears the pointer.
        std::shared_ptr<IUnknown> out = std::make_shared<LutObject>();
        EXPECT_TRUE(FAILED(LoadObjectFromBytes(r.bytes, CreateLutObject, &out))) << r.what;
        EXPECT_EQ(out, nullptr) << r.what;
    }
}
