// The curve editor's control points kept in the LUT object after its tables: the round trip,
// older data without them, damaged blocks, and the curve control drawing a stored curve
// through the points it was shaped with.

#include "engine/components/LutCurveControl.h"
#include "engine/components/LutObject.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace components;

namespace lutpoints_test {

// Adds by to the identity and stops at 255 instead of wrapping: Lifted(30) gives 30 at entry 0 and
// stays at 255 from entry 225 on.
LutTable Lifted(int by)
{
    LutTable t{};
    for (int i = 0; i < 256; ++i)
        t[std::size_t(i)] = std::uint8_t(std::min(255, i + by));
    return t;
}

QByteArray Saved(const LutObject &lut)
{
    QByteArray bytes;
    EXPECT_EQ(SaveObjectToBytes(lut, bytes), S_OK);
    return bytes;
}

// Loads through the class factory and asks for ILut; callers assert the result before they use it,
// because a failed load is only recorded here.
std::shared_ptr<ILut> Loaded(const QByteArray &bytes)
{
    std::shared_ptr<IUnknown> out;
    EXPECT_EQ(LoadObjectFromBytes(bytes, CreateLutObject, &out), S_OK);
    return QueryInterface<ILut>(out);
}

LutPoints PointsOf(const ILut &lut, int channel)
{
    LutPoints points;
    EXPECT_EQ(lut.GetChannelPoints(channel, &points), S_OK);
    return points;
}

TEST(LutPoints, PointsSurviveARoundTripAndOldDataReadsAsBefore)
{
    LutObject lut;
    lut.SetChannelMode(LUT_CHANNEL_COLOUR);
    // The tables go in before any points, because setting a table drops the points of its channel.
    lut.SetChannelTable(0, Lifted(10));
    lut.SetChannelTable(2, Lifted(30));
    const QByteArray plain = Saved(lut);
    // The 1043 bytes are a 16-byte class id, two version bytes with the mode, and four tables of
    // 256.
    EXPECT_EQ(plain.size(), 16 + 3 + 1024) << "an object without points stores what older versions stored";

    const LutPoints master{{0, 10}, {128, 138}, {255, 255}};
    // The point {40, 90} is off the stored table, where Lifted(30) has 70 at entry 40. The points
    // are kept as given and the table is expected back unchanged, so neither is worked out from
    // the other.
    const LutPoints green{{0, 30}, {40, 90}, {200, 230}, {255, 255}};
    ASSERT_EQ(lut.SetChannelPoints(0, master), S_OK);
    ASSERT_EQ(lut.SetChannelPoints(2, green), S_OK);
    const QByteArray bytes = Saved(lut);
    EXPECT_EQ(bytes.left(plain.size()), plain) << "the tables come first, as before";

    const auto back = Loaded(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(PointsOf(*back, 0), master);
    EXPECT_TRUE(PointsOf(*back, 1).empty());
    EXPECT_EQ(PointsOf(*back, 2), green);
    EXPECT_TRUE(PointsOf(*back, 3).empty());
    LutTable t{};
    back->GetChannelTable(2, &t);
    EXPECT_EQ(t, Lifted(30));

    const auto old = Loaded(plain);
    ASSERT_TRUE(old);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(PointsOf(*old, c).empty());
    old->GetChannelTable(0, &t);
    EXPECT_EQ(t, Lifted(10));
}

TEST(LutPoints, ADamagedPointsBlockIsIgnoredAndTheTablesKept)
{
    LutObject lut;
    lut.SetChannelTable(0, Lifted(5));
    const QByteArray plain = Saved(lut);
    lut.SetChannelPoints(0, {{0, 5}, {100, 105}, {255, 255}});
    const QByteArray good = Saved(lut);
    const QByteArray block = good.mid(plain.size()); // "LPTS", length, the channels
    ASSERT_EQ(block.left(4), QByteArray("LPTS"));

    QByteArray notRising = block;
    // Four tag bytes and two length bytes put the count of channel 0 at offset 6. Input and output
    // pairs follow, one byte each, so the first input is at 7 and the second at 9. Zero there
    // equals the first input, which breaks the rising order.
    notRising[6 + 1 + 2] = 0; // the second point's input back on the first's
    QByteArray countOne = block;
    countOne[6] = 1;
    QByteArray overlong = block;
    overlong[4] = char(block.size()); // says more bytes than there are
    QByteArray inflated = block;
    inflated[4] = char(inflated[4] + 1);
    inflated.append('\0'); // a byte inside the block that no channel uses
    QByteArray countPastEnd = block;
    // With 200 points the channel would need 400 bytes after its count, far more than this block
    // has.
    countPastEnd[6] = char(200);
    struct Row
    {
        const char *what;
        QByteArray tail;
    };
    const Row rows[] = {
        {"another tag", QByteArray("LPTX") + block.mid(4)},
        {"cut in the header", block.left(5)},
        {"cut in the points", block.left(block.size() - 3)},
        {"inputs not rising", notRising},
        {"a single point", countOne},
        {"length past the end", overlong},
        {"unused bytes in the block", inflated},
        {"count past the block", countPastEnd},
        {"noise", QByteArray::fromHex("ffffffffffffffffffff")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each damaged tail follows the same intact tables, so the load must succeed and only the
        // points be lost.
        const auto back = Loaded(plain + row.tail);
        ASSERT_TRUE(back);
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(PointsOf(*back, c).empty());
        LutTable t{};
        back->GetChannelTable(0, &t);
        EXPECT_EQ(t, Lifted(5));
    }
    // Whatever follows a whole block is ignored, as the bytes after the tables always were.
    const auto trailing = Loaded(good + QByteArray("later"));
    ASSERT_TRUE(trailing);
    EXPECT_EQ(PointsOf(*trailing, 0).size(), 3u);
}

TEST(LutPoints, PointsAreCheckedAndASetTableDropsThem)
{
    LutObject lut;
    const struct
    {
        const char *what;
        LutPoints points;
    } bad[] = {
        {"one point", {{0, 0}}},
        {"inputs falling", {{0, 0}, {50, 10}, {40, 20}, {255, 255}}},
        {"equal inputs", {{0, 0}, {50, 10}, {50, 20}, {255, 255}}},
        {"output out of range", {{0, 0}, {255, 256}}},
        {"input below 0", {{-1, 0}, {255, 255}}},
    };
    // Inputs must rise strictly and both coordinates stay within 0 to 255, with at least two
    // points.
    for (const auto &row : bad)
        EXPECT_EQ(lut.SetChannelPoints(0, row.points), E_INVALIDARG) << row.what;
    EXPECT_EQ(lut.SetChannelPoints(4, {{0, 0}, {255, 255}}), E_INVALIDARG);
    LutPoints most;
    // Inputs 0 to 254 make 255 points, the largest accepted list; the pair added afterwards is
    // valid in itself and fails only by the count.
    for (int x = 0; x < 255; ++x)
        most.push_back({x, x});
    EXPECT_EQ(lut.SetChannelPoints(1, most), S_OK);
    most.push_back({255, 255});
    EXPECT_EQ(lut.SetChannelPoints(1, most), E_INVALIDARG) << "a block holds at most 255 points a curve";

    ASSERT_EQ(lut.SetChannelPoints(0, {{0, 0}, {255, 200}}), S_OK);
    // Only channel 0 loses its points here; the 255 points of channel 1 must still be there
    // afterwards.
    lut.SetChannelTable(0, Lifted(3));
    EXPECT_TRUE(PointsOf(lut, 0).empty()) << "points that no longer draw the table go";
    EXPECT_EQ(PointsOf(lut, 1).size(), 255u);
}

TEST(LutPoints, TheCurveControlShowsAStoredCurveThroughItsOwnPoints)
{
    LutCurveControl control;
    control.resize(268, 268);
    control.ShowLut(std::make_shared<LutObject>());
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    // Two drags: a new point at 64 raised, and one at 192 lowered.
    QTest::mousePress(&control, Qt::LeftButton, Qt::NoModifier, control.WidgetPoint(64, 64));
    QTest::mouseRelease(&control, Qt::LeftButton, Qt::NoModifier, control.WidgetPoint(64, 110));
    QTest::mousePress(&control, Qt::LeftButton, Qt::NoModifier, control.WidgetPoint(192, 192));
    QTest::mouseRelease(&control, Qt::LeftButton, Qt::NoModifier, control.WidgetPoint(192, 170));
    // Two end points and one new point from each drag make four.
    const LutPoints drawn = control.Points(0);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(PointsOf(*control.GetEditedLut(), 0), drawn);

    // Saved needs the concrete LutObject, while the control hands out an ILut.
    auto *edited = dynamic_cast<LutObject *>(control.GetEditedLut().get());
    ASSERT_TRUE(edited);
    const auto stored = Loaded(Saved(*edited));
    ASSERT_TRUE(stored);

    LutCurveControl again;
    again.resize(268, 268);
    // The second control gets its points from the loaded object alone, so equal points show that
    // they went through the saved bytes.
    again.ShowLut(stored);
    EXPECT_EQ(again.Points(0), drawn) << "not points sampled along the table";
    LutTable before{}, after{};
    control.GetEditedLut()->GetChannelTable(0, &before);
    again.GetEditedLut()->GetChannelTable(0, &after);
    EXPECT_EQ(after, before);
}

} // namespace lutpoints_test
