// Frame helpers the PDF page composer places pages and pieces with.
#include "common/geometry/JvqFrame.h"

#include <gtest/gtest.h>

#include <functional>

using namespace jvqImage;

namespace {

// The numbers are compared to within 4 units in the last place, since conversions such as 25.4 mm
// to 1 inch go through inexact doubles, while units must match exactly. The checks do not abort,
// so one run reports each field that differs.
void ExpectFrame(const Frame &actual, const Frame &expected)
{
    EXPECT_EQ(actual.units, expected.units);
    EXPECT_DOUBLE_EQ(actual.cx, expected.cx);
    EXPECT_DOUBLE_EQ(actual.cy, expected.cy);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
    EXPECT_DOUBLE_EQ(actual.rotation, expected.rotation);
}

} // namespace

TEST(FrameHelpers, FromSizePutsTheTopLeftCornerAtTheOrigin)
{
    // The centre is half the size: 100 x 50 gives (50, 25). The rotation is carried over and does
    // not move the centre.
    ExpectFrame(Frame::FromSize(TJvqSize(UNITS_TWIP, 100, 50, 0.5)), Frame(UNITS_TWIP, 50, 25, 100, 50, 0.5));
    ExpectFrame(Frame::FromSize(TJvqSize(UNITS_INCH, 8.5, 11)), Frame(UNITS_INCH, 4.25, 5.5, 8.5, 11, 0));
}

TEST(FrameHelpers, IsEqualConvertsPhysicalUnitsOnly)
{
    struct Case
    {
        Frame a, b;
        bool equal;
    };
    // One inch is 25.4 mm or 1440 twips. The third row differs in rotation alone, and the fourth
    // shows that 0.1 mm of height is already a difference.
    const Case cases[] = {
        {Frame(UNITS_INCH, 1, 1, 2, 2), Frame(UNITS_MM, 25.4, 25.4, 50.8, 50.8), true},
        {Frame(UNITS_INCH, 1, 1, 2, 2), Frame(UNITS_TWIP, 1440, 1440, 2880, 2880), true},
        {Frame(UNITS_INCH, 1, 1, 2, 2, 0.25), Frame(UNITS_MM, 25.4, 25.4, 50.8, 50.8, 0), false},
        {Frame(UNITS_INCH, 1, 1, 2, 2), Frame(UNITS_MM, 25.4, 25.4, 50.8, 50.9), false},
        // Kinds without a fixed ratio compare their numbers as they are.
        {Frame(UNITS_DEVICE, 0, 0, 1, 1), Frame(UNITS_PARENT, 0, 0, 1, 1), true},
        {Frame(UNITS_DEVICE, 0, 0, 1, 1), Frame(UNITS_INCH, 0, 0, 1, 2), false},
        {Frame().InitUnitFrame(), Frame::ToUnits(Frame().InitUnitFrame(), UNITS_INCH), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.a.IsEqual(c.b), c.equal) << c.a.units << " " << c.b.units;
}

TEST(FrameHelpers, ChildToParent)
{
    // Centred at (4, 3) with a size of 8 x 6, the page has its top-left corner at (0, 0), so child
    // centres measured from that corner keep their numbers.
    const Frame page(UNITS_INCH, 4, 3, 8, 6, 0);
    struct Case
    {
        const char *name;
        Frame parent, child, expected;
    };
    // In the last row the parent's unturned corner is (0, 50), which puts the child at (50, 100).
    // That is dx = -50, dy = 0 from the parent's centre, and a quarter turn moves it to (100 + dy,
    // 100 - dx) = (100, 150). The unit frame is centred at (0, 0), so it lands on the page's
    // corner and not on its middle.
    const Case cases[] = {
        {"fraction", page, Frame(UNITS_PARENT, 0.25, 0.5, 0.5, 0.5), Frame(UNITS_INCH, 2, 3, 4, 3, 0)},
        {"unit frame", page, Frame().InitUnitFrame(), Frame(UNITS_INCH, 0, 0, 8, 6, 0)},
        {"mm in inch", page, Frame(UNITS_MM, 25.4, 50.8, 25.4, 12.7), Frame(UNITS_INCH, 1, 2, 1, 0.5, 0)},
        {"inch in twips", Frame(UNITS_TWIP, 1440, 1440, 2880, 2880), Frame(UNITS_INCH, 1, 1, 1, 1),
         Frame(UNITS_TWIP, 1440, 1440, 1440, 1440, 0)},
        {"pixels from the corner", Frame(UNITS_DEVICE, 100, 100, 200, 100), Frame(UNITS_DEVICE, 50, 25, 20, 10),
         Frame(UNITS_DEVICE, 50, 75, 20, 10, 0)},
        {"parent turned 0.25", Frame(UNITS_DEVICE, 100, 100, 200, 100, 0.25), Frame(UNITS_DEVICE, 50, 50, 20, 10),
         Frame(UNITS_DEVICE, 100, 150, 20, 10, 0.25)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFrame(Frame::ChildToParent(c.parent, c.child), c.expected);
    }

    // Kinds that cannot be placed.
    EXPECT_THROW(Frame::ChildToParent(Frame().InitUnitFrame(), page), IllegalParentFrameUnits);
    // Pixels are accepted in a pixel parent above but not in an inch parent, so the pair of units
    // decides and not the child's kind alone.
    EXPECT_THROW(Frame::ChildToParent(page, Frame(UNITS_DEVICE, 1, 1, 1, 1)), IllegalChildFrameUnits);
    EXPECT_THROW(Frame::ChildToParent(page, Frame(UNITS_ABSTRACT, 1, 1, 1, 1)), IllegalChildFrameUnits);
    EXPECT_THROW(Frame::ChildToParent(Frame(UNITS_ABSTRACT, 1, 1, 2, 2), page), IllegalParentFrameUnits);
    // Both derive from the library's exception and the standard one.
    EXPECT_THROW(Frame::ChildToParent(Frame().InitUnitFrame(), page), jvqimage_exception);
    EXPECT_THROW(Frame::ChildToParent(page, Frame(UNITS_DEVICE, 1, 1, 1, 1)), std::exception);
}
