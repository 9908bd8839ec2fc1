// A frame turned into another units kind: the fixed ratios between inches, millimetres and
// twips, the rotation kept, and only the kind replaced between kinds without a ratio.
#include "common/geometry/JvqFrame.h"

#include <gtest/gtest.h>

TEST(FrameToUnits, ConvertsCentreAndSizeAndKeepsTheRotation)
{
    using namespace jvqImage;
    const Frame inch(UNITS_INCH, 1, 2, 8.5, 11, 30);
    struct Case
    {
        Frame from;
        std::int32_t to;
        double cx, width;
    } cases[] = {
        {inch, UNITS_MM, 25.4, 215.9},
        {inch, UNITS_TWIP, 1440, 12240},
        {Frame(UNITS_MM, 25.4, 0, 203.9, 254, 30), UNITS_INCH, 1, 203.9 / 25.4},
        {Frame(UNITS_MM, 1, 0, 2, 1, 30), UNITS_TWIP, 56.69291338582677, 2 * 56.69291338582677},
        {Frame(UNITS_TWIP, 1440, 0, 720, 1, 30), UNITS_INCH, 1, 0.5},
        {Frame(UNITS_TWIP, 56.69291338582677, 0, 0, 1, 30), UNITS_MM, 1, 0},
        {inch, UNITS_INCH, 1, 8.5},
        {inch, UNITS_PARENT, 1, 8.5},
        {Frame(UNITS_DEVICE, 3, 0, 4, 1, 30), UNITS_MM, 3, 4},
    };
    for (const Case &c : cases) {
        const Frame out = Frame::ToUnits(c.from, c.to);
        EXPECT_EQ(out.units, c.to);
        EXPECT_DOUBLE_EQ(out.cx, c.cx) << c.from.units << "->" << c.to;
        EXPECT_DOUBLE_EQ(out.width, c.width) << c.from.units << "->" << c.to;
        EXPECT_EQ(out.rotation, 30);
    }
}
