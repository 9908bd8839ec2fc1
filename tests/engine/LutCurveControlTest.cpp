/*
 * Checks the curve control on two levels: the tables that interpolation makes from control points,
 * and the edits that mouse drags make in a control. Each drag test hands a LutObject to the
 * control, sends mouse events at positions from WidgetPoint, then reads the result through
 * GetEditedLut. The object shown and the object edited are kept apart, so the midpoint drag
 * compares both. TableOf and Rising do the reading and checking of the tables.
 */
#include "engine/components/LutCurveControl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

using namespace components;

namespace lutcurve_test {

bool Rising(const LutTable &t)
{
    return std::is_sorted(t.begin(), t.end());
}

LutTable TableOf(ILut &lut, int channel)
{
    LutTable t{};
    EXPECT_EQ(lut.GetChannelTable(channel, &t), S_OK);
    return t;
}

TEST(LutCurveControl, MonotonePointsGiveARisingTableThroughThem)
{
    struct Case { std::vector<LutCurveControl::CurvePoint> points; };
    const Case cases[] = {
        {{{0, 0}, {255, 255}}},
        {{{0, 0}, {128, 200}, {255, 255}}},
        {{{0, 10}, {20, 200}, {30, 201}, {255, 255}}}, // a steep rise, then nearly flat
        {{{0, 0}, {100, 100}, {101, 100}, {102, 250}, {255, 255}}},
    };
    for (const Case &c : cases) {
        const LutTable t = LutCurveControl::Interpolate(c.points);
        EXPECT_TRUE(Rising(t));
        // A control point must land exactly on its table entry: {20, 200} requires t[20] to be
        // 200, even where the next point is only one level higher.
        for (const auto &p : c.points)
            EXPECT_EQ(t[std::size_t(p.x)], p.y);
    }
    EXPECT_EQ(LutCurveControl::Interpolate({{0, 0}, {255, 255}}), LutObject::Identity());
}

TEST(LutCurveControl, DraggingTheMidpointUpRaisesEntry128OnACopy)
{
    auto shown = std::make_shared<LutObject>();
    LutCurveControl control;
    control.resize(268, 268);
    control.ShowLut(shown);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));

    const QPoint mid = control.WidgetPoint(128, 128);
    QTest::mousePress(&control, Qt::LeftButton, Qt::NoModifier, mid);
    QTest::mouseMove(&control, control.WidgetPoint(128, 160));
    QTest::mouseMove(&control, control.WidgetPoint(128, 190));
    QTest::mouseRelease(&control, Qt::LeftButton, Qt::NoModifier, control.WidgetPoint(128, 190));

    const LutTable edited = TableOf(*control.GetEditedLut(), 0);
    // The drag aims at 190, and a range of two either side leaves room for rounding between widget
    // pixels and the 256 levels.
    EXPECT_GE(edited[128], 188);
    EXPECT_LE(edited[128], 192);
    EXPECT_TRUE(Rising(edited));
    EXPECT_EQ(edited[0], 0);
    EXPECT_EQ(edited[255], 255);
    EXPECT_EQ(control.Points(0).size(), 3u);
    // The object the control was shown is untouched until the caller takes the edit back.
    EXPECT_EQ(TableOf(*shown, 0), LutObject::Identity());
    EXPECT_NE(control.GetEditedLut(), std::static_pointer_cast<ILut>(shown));

    // The drawn curve passes through the raised point.
    const QImage painted = control.grab().toImage();
    const QPoint raised = control.WidgetPoint(128, edited[128]);
    EXPECT_NE(painted.pixel(raised), painted.pixel(control.WidgetPoint(128, 128)));
}

TEST(LutCurveControl, UneditedChannelsKeepTheirBytesAndMasterModeEditsMasterOnly)
{
    auto shown = std::make_shared<LutObject>();
    ASSERT_EQ(shown->SetChannelMode(LUT_CHANNEL_COLOUR), S_OK);
    LutTable odd{};
    // This table falls from 255 to 170, so no rising curve could reproduce it; finding it
    // unchanged later shows channel 1 was not redrawn.
    for (int i = 0; i < 256; ++i)
        odd[std::size_t(i)] = std::uint8_t(255 - i / 3);
    ASSERT_EQ(shown->SetChannelTable(1, odd), S_OK);
    LutCurveControl control;
    control.resize(268, 268);
    control.ShowLut(shown);
    control.SetChannel(2);
    ASSERT_EQ(control.Channel(), 2);
    QTest::mousePress(&control, Qt::LeftButton, Qt::NoModifier, control.WidgetPoint(64, 64));
    QTest::mouseRelease(&control, Qt::LeftButton, Qt::NoModifier, control.WidgetPoint(64, 30));
    EXPECT_EQ(TableOf(*control.GetEditedLut(), 1), odd);
    EXPECT_LT(TableOf(*control.GetEditedLut(), 2)[64], 40);
    EXPECT_EQ(control.GetEditedLut()->GetChannelMode(), LUT_CHANNEL_COLOUR);

    // The fresh object is in master mode, so asking for channel 3 leaves the control on channel 0.
    control.ShowLut(std::make_shared<LutObject>());
    control.SetChannel(3);
    EXPECT_EQ(control.Channel(), 0);
}

} // namespace lutcurve_test
