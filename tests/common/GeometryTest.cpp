/*
 * Checks the arithmetic of frames, sizes, points and mappings, from converting single lengths up
 * to mapping whole frames onto device pixels. A frame is held by its centre, its size and a
 * rotation counted in turns, with y growing downwards, and most expected values follow from that.
 * Corners, bounding frames and parent-relative points build on rotation about a point, which is
 * exact for quarter turns and rounded to five decimals otherwise. For this reason some checks
 * demand equality and others allow a tolerance. Each test builds its own values, but the mapping
 * test sets one mapping several times, so the order of its steps matters.
 */
#include "common/geometry/JvqFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace jvqImage;

TEST(Geometry, UnitConversions)
{
    EXPECT_EQ(ConvertUnits(1, UNITS_INCH, UNITS_TWIP), 1440);
    // Compared bit for bit, so even a different order of multiplying and dividing by 1440 and 25.4
    // could fail this check.
    EXPECT_EQ(ConvertUnits(10, UNITS_MM, UNITS_TWIP), 566.9291338582677);
    EXPECT_DOUBLE_EQ(ConvertUnits(1, UNITS_INCH, UNITS_MM), 25.4);
    EXPECT_DOUBLE_EQ(ConvertUnits(25.4, UNITS_MM, UNITS_INCH), 1);
    EXPECT_DOUBLE_EQ(ConvertUnits(2880, UNITS_TWIP, UNITS_INCH), 2);
    EXPECT_DOUBLE_EQ(ConvertUnits(566.9291338582677, UNITS_TWIP, UNITS_MM), 10);
    // These kinds have no fixed ratio to a length, so the number comes back unchanged in both
    // directions instead of raising an error.
    for (std::int32_t fixed : {UNITS_DEVICE, UNITS_ABSTRACT, UNITS_PARENT}) {
        for (std::int32_t other = 0; other <= 6; ++other) {
            EXPECT_EQ(ConvertUnits(7.5, fixed, other), 7.5);
            EXPECT_EQ(ConvertUnits(7.5, other, fixed), 7.5);
        }
    }
    TJvqSize s(UNITS_INCH, 2, 3, 0.25);
    // Converts in place: 2 and 3 inches become 2880 and 4320 twips, while the rotation is not a
    // length and stays 0.25.
    s.ConvertTo(UNITS_TWIP);
    EXPECT_EQ(s.units, UNITS_TWIP);
    EXPECT_EQ(s.width, 2880);
    EXPECT_EQ(s.height, 4320);
    EXPECT_EQ(s.rotation, 0.25);
    EXPECT_TRUE(s.IsEqual(TJvqSize(UNITS_INCH, 2, 3, 0.25)));
    EXPECT_FALSE(s.IsEqual(TJvqSize(UNITS_INCH, 2, 3, 0)));
    TJvqPoint p(UNITS_MM, 25.4, 50.8);
    p.ConvertTo(UNITS_INCH);
    EXPECT_DOUBLE_EQ(p.x, 1);
    EXPECT_DOUBLE_EQ(p.y, 2);
}

TEST(Geometry, RecordLayoutIsTheEngineOne)
{
    // Pins the memory layout: a 4-byte unit, 4 bytes of padding, then five doubles from byte 8,
    // which makes 8 + 5 * 8 = 48 bytes. Adding, reordering or packing fields would break code that
    // relies on this layout.
    const Frame f(UNITS_MM, 1, 2, 3, 4, 0.5);
    unsigned char bytes[48];
    std::memcpy(bytes, &f, sizeof bytes);
    std::int32_t units;
    double values[5];
    std::memcpy(&units, bytes, 4);
    std::memcpy(values, bytes + 8, sizeof values);
    EXPECT_EQ(units, UNITS_MM);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[4], 0.5);
}

TEST(Geometry, RotatePointAbout)
{
    // A quarter turn takes (1, 0) to (0, -1), which is counter-clockwise on a page whose y grows
    // downwards. Turns outside 0 to 1 wrap: 1.25 and -0.75 both act as 0.25, and -0.25 acts as
    // 0.75.
    struct Row { double turns, x, y; } rows[] = {
        {0, 1, 0}, {0.25, 0, -1}, {0.5, -1, 0}, {0.75, 0, 1}, {-0.25, 0, 1}, {1.25, 0, -1}, {-0.75, 0, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.turns);
        const auto p = RotatePointAbout(1, 0, 0, 0, r.turns);
        EXPECT_NEAR(p.first, r.x, 1e-12);
        EXPECT_NEAR(p.second, r.y, 1e-12);
    }
    // About another centre, on the exact path.
    const auto q = RotatePointAbout(12, 10, 10, 10, 0.25);
    // The offset from the centre is (2, 0). A quarter turn maps (dx, dy) to (dy, -dx), here (0,
    // -2), which gives (10, 8) without any rounding error.
    EXPECT_EQ(q.first, 10);
    EXPECT_EQ(q.second, 8);
}

TEST(Geometry, GeneralRotationRoundsToFiveDecimalsAtAnyMagnitude)
{
    // 50000 twips is beyond what a 32-bit rounding intermediate can hold.
    const double theta = 0.1 * 6.283185307179586;
    // The x result is about 40450.85. Scaled by 100000 for rounding it is about 4.05e9, beyond the
    // 2147483647 a signed 32-bit integer holds. The tolerance of 1e-5 leaves room for the rounding
    // itself, which moves a value by at most 5e-6.
    const auto p = RotatePointAbout(50000, 0, 0, 0, 0.1);
    EXPECT_NEAR(p.first, 50000 * std::cos(theta), 1e-5);
    EXPECT_NEAR(p.second, -50000 * std::sin(theta), 1e-5);
    // Below the old limit the result is the plain five-decimal rounding.
    const auto small = RotatePointAbout(1, 0, 0, 0, 0.1);
    // The unrounded cosine is about 0.809017, some 3e-6 away, so this tight tolerance fails if the
    // rounding is dropped.
    EXPECT_NEAR(small.first, 0.80902, 1e-12);
    EXPECT_NEAR(small.second, -0.58779, 1e-12);
}

TEST(Geometry, SizeAndPointInParent)
{
    const Frame page(UNITS_INCH, 2, 3, 4, 6, 0.75);
    // Parent units are fractions of the frame: half of 4 x 6 is 2 x 3. Rotations add up and whole
    // turns are taken off, so the result stays below 1.
    const TJvqSize half = page.SizeToParent(TJvqSize(UNITS_PARENT, 0.5, 0.5, 0.5));
    EXPECT_EQ(half.units, UNITS_INCH);
    EXPECT_EQ(half.width, 2);
    EXPECT_EQ(half.height, 3);
    EXPECT_EQ(half.rotation, 0.25); // 0.75 + 0.5 = 1.25 turns
    EXPECT_EQ(page.SizeToParent(TJvqSize(UNITS_PARENT, 1, 1, 0.25)).rotation, 0); // a full turn
    // A physical size is only converted to the frame's units. It is not scaled by the frame's own
    // 4 x 6.
    const TJvqSize mm = page.SizeToParent(TJvqSize(UNITS_MM, 25.4, 50.8, 0));
    EXPECT_DOUBLE_EQ(mm.width, 1);
    EXPECT_DOUBLE_EQ(mm.height, 2);
    // Unit number 9 neither converts nor throws: the size falls back to 1 x 1, whatever numbers
    // came in. A point in unit 8 falls back to (0, 0) in the same way further down.
    const TJvqSize odd = page.SizeToParent(TJvqSize(9, 5, 5, 0));
    EXPECT_EQ(odd.width, 1);
    EXPECT_EQ(odd.height, 1);

    // Points are relative to the top-left corner, then turned with the frame.
    const Frame flat(UNITS_INCH, 2, 3, 4, 6, 0);
    // The frame's top-left corner is (2 - 4 / 2, 3 - 6 / 2) = (0, 0), and the fractions add 0.5 *
    // 4 = 2 and 0.25 * 6 = 1.5.
    const TJvqPoint tl = flat.PointToParent(TJvqPoint(UNITS_PARENT, 0.5, 0.25));
    EXPECT_EQ(tl.units, UNITS_INCH);
    EXPECT_EQ(tl.x, 2);
    EXPECT_EQ(tl.y, 1.5);
    const Frame turned(UNITS_INCH, 2, 3, 4, 6, 0.25);
    const TJvqPoint corner = turned.PointToParent(TJvqPoint(UNITS_TWIP, 0, 0));
    // Top-left (0, 0) turned a quarter about (2, 3): (2 + dy, 3 - dx) with dx = -2, dy = -3.
    EXPECT_EQ(corner.x, -1);
    EXPECT_EQ(corner.y, 5);
    const TJvqPoint none = flat.PointToParent(TJvqPoint(8, 1, 1));
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

TEST(Geometry, FitAndFill)
{
    const Frame frame(UNITS_INCH, 5, 6, 8, 10, 0.5);
    // Only the 3:5 ratio of an abstract size counts. Fitting takes the smaller of 8 / 3 and 10 /
    // 5, so the scale is 2 and the result 6 x 10. Filling takes the larger, 8 / 3, and lets the
    // height overflow to 13.33. Centre and rotation come from the frame.
    const Frame fit = frame.FitSize(TJvqSize(UNITS_ABSTRACT, 3, 5));
    EXPECT_EQ(fit.units, UNITS_INCH);
    EXPECT_DOUBLE_EQ(fit.width, 6);
    EXPECT_DOUBLE_EQ(fit.height, 10);
    EXPECT_EQ(fit.cx, 5);
    EXPECT_EQ(fit.cy, 6);
    EXPECT_EQ(fit.rotation, 0.5);
    const Frame fill = frame.FillSize(TJvqSize(UNITS_ABSTRACT, 3, 5));
    EXPECT_DOUBLE_EQ(fill.width, 8);
    EXPECT_DOUBLE_EQ(fill.height, 40.0 / 3);
    // Physical sizes are converted, parent-relative ones resolved first.
    EXPECT_DOUBLE_EQ(frame.FitSize(TJvqSize(UNITS_MM, 25.4, 25.4)).width, 8);
    // Resolved against 8 x 10 the size is 4 x 10, which already fits. Taking 0.5:1 as a bare ratio
    // would give a width of 5 instead.
    const Frame rel = frame.FitSize(TJvqSize(UNITS_PARENT, 0.5, 1));
    EXPECT_DOUBLE_EQ(rel.width, 4);
    EXPECT_DOUBLE_EQ(rel.height, 10);
}

TEST(Geometry, BoundingFrame)
{
    // A quarter turn swaps width and height, a half turn leaves them as they are, and the
    // resulting frame is itself unturned.
    const Frame quarter = Frame(UNITS_DEVICE, 0, 0, 4, 2, 0.25).GetBoundingFrame();
    EXPECT_EQ(quarter.width, 2);
    EXPECT_EQ(quarter.height, 4);
    EXPECT_EQ(quarter.rotation, 0);
    const Frame half = Frame(UNITS_DEVICE, 0, 0, 4, 2, 0.5).GetBoundingFrame();
    EXPECT_EQ(half.width, 4);
    const Frame eighth = Frame(UNITS_DEVICE, 1, 1, 2, 2, 0.125).GetBoundingFrame();
    // Each side becomes 2 * cos 45° + 2 * sin 45°, about 2.82843. The tolerance allows for rounded
    // intermediate values.
    EXPECT_NEAR(eighth.width, 2 * std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(eighth.height, 2 * std::sqrt(2.0), 1e-4);
    EXPECT_EQ(eighth.cx, 1);
}

TEST(Geometry, CornersTurnWithTheFrame)
{
    // Unturned, and a quarter turn on the exact path: the top-left corner of a frame
    // 4 wide and 2 high about (10, 20) moves to where its bottom-left was seen from the side.
    const Frame flat(UNITS_INCH, 10, 20, 4, 2, 0);
    EXPECT_EQ(flat.GetTopLeft().x, 8);
    EXPECT_EQ(flat.GetTopLeft().y, 19);
    EXPECT_EQ(flat.GetBottomRight().x, 12);
    EXPECT_EQ(flat.GetBottomRight().y, 21);
    EXPECT_EQ(flat.GetTopLeft().units, UNITS_INCH);
    // Corner names belong to the frame and turn with it. The top-left offset (-2, -1) becomes (-1,
    // 2), which gives (9, 22), and the top-right offset (2, -1) becomes (-1, -2), which gives (9,
    // 18).
    const Frame quarter(UNITS_INCH, 10, 20, 4, 2, 0.25);
    EXPECT_EQ(quarter.GetTopLeft().x, 9);
    EXPECT_EQ(quarter.GetTopLeft().y, 22);
    EXPECT_EQ(quarter.GetTopRight().x, 9);
    EXPECT_EQ(quarter.GetTopRight().y, 18);
    // An eighth turn: five decimals, half away from zero.
    const Frame eighth(UNITS_DEVICE, 0, 0, 2, 2, 0.125);
    // The offset (-1, -1) turned by an eighth lies straight left of the centre at a distance of
    // the square root of 2, hence y = 0.
    const TJvqPoint tl = eighth.GetTopLeft();
    EXPECT_NEAR(tl.x, -1.41421, 1e-12);
    EXPECT_NEAR(tl.y, 0, 1e-12);
    const TJvqPoint br = eighth.GetBottomRight();
    EXPECT_NEAR(br.x, 1.41421, 1e-12);
    EXPECT_NEAR(eighth.GetBottomLeft().y, 1.41421, 1e-12);
    EXPECT_NEAR(eighth.GetTopRight().y, -1.41421, 1e-12);

    // Starts with no field at its unit value, so a field that InitUnitFrame left alone would show
    // up.
    Frame unit(UNITS_MM, 5, 5, 3, 3, 0.3);
    unit.InitUnitFrame();
    EXPECT_EQ(unit.units, UNITS_PARENT);
    EXPECT_EQ(unit.cx, 0);
    EXPECT_EQ(unit.cy, 0);
    EXPECT_EQ(unit.width, 1);
    EXPECT_EQ(unit.height, 1);
    EXPECT_EQ(unit.rotation, 0);
}

TEST(Geometry, IntegerRectangles)
{
    // Each row gives a centre, a size and the pixel rectangle expected for it. In the first, the
    // edges 10.5 - 1.5 and 10.5 + 1.5 are whole numbers and need no rounding.
    struct Row { double cx, cy, w, h; RECT expected; } rows[] = {
        {10.5, 10.5, 3, 3, {9, 9, 12, 12}},
        {10.5, 10.5, 0.3, 0.3, {10, 10, 11, 11}},  // still one pixel
        // Edges 9.85 and 10.15 both round to 10; on a tie the left edge moves out but the
        // bottom edge does, as the two axes break ties differently.
        {10, 10, 0.3, 0.3, {9, 10, 10, 11}},
        // Edges -1.5 and 1.5 round away to -2 and 2; one pixel too many: the right edge
        // gives it back, but vertically the top edge does.
        {0, 0, 3, 3, {-2, -1, 1, 2}},
        {5, 5, 0, 0, {5, 5, 5, 5}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.cx << "," << r.cy << " " << r.w << "x" << r.h);
        const RECT got = Frame(UNITS_DEVICE, r.cx, r.cy, r.w, r.h, 0).GetRect();
        EXPECT_EQ(got.left, r.expected.left);
        EXPECT_EQ(got.top, r.expected.top);
        EXPECT_EQ(got.right, r.expected.right);
        EXPECT_EQ(got.bottom, r.expected.bottom);
        // The pixel width is the rounded width, except that a positive width never vanishes: 0.3
        // rounds to 0 but is kept at 1, while 0 stays 0. Heights are covered by the expected
        // rectangles alone.
        EXPECT_EQ(got.right - got.left, std::max<int>(std::lround(r.w), r.w > 0 ? 1 : 0));
    }
}

TEST(Geometry, Mappings)
{
    // Built from a rectangle alone, a mapping has a 1 x 1 abstract frame and a scale of 1, not one
    // derived from the rectangle's size.
    TJvqMapping m(RECT{1, 2, 3, 4});
    EXPECT_EQ(m.rect, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(m.frame.units, UNITS_ABSTRACT);
    EXPECT_EQ(m.frame.width, 1);
    EXPECT_EQ(m.scale.width, 1.0);
    EXPECT_EQ(m.scale.units, UNITS_DEVICE);

    // A 4 x 2 inch frame centred at (2, 1) onto a 400 x 200 pixel rectangle at (100, 50).
    m.SetFrameToRect(Frame(UNITS_INCH, 2, 1, 4, 2, 0), RECT{100, 50, 500, 250});
    // The scale is source units per pixel, 4 inches / 400 pixels = 0.01, so mapping divides by it
    // and unmapping multiplies.
    EXPECT_EQ(m.scale.width, 0.01);
    // The point is converted to inches and measured from the frame's centre: -2 / 0.01 = -200 and
    // -1 / 0.01 = -100. Added to the rectangle's centre (300, 150) this gives (100, 50).
    const TJvqPoint p = m.MapPoint(TJvqPoint(UNITS_TWIP, 0, 0));
    EXPECT_EQ(p.units, UNITS_DEVICE);
    EXPECT_DOUBLE_EQ(p.x, 100);
    EXPECT_DOUBLE_EQ(p.y, 50);
    const TJvqSize s = m.MapSize(TJvqSize(UNITS_INCH, 1, 0.5, 0));
    EXPECT_DOUBLE_EQ(s.width, 100);
    EXPECT_DOUBLE_EQ(s.height, 50);
    const TJvqSize back = m.UnmapSize(s);
    EXPECT_EQ(back.units, UNITS_INCH);
    EXPECT_DOUBLE_EQ(back.width, 1);
    const Frame dev = m.FrameToDevice(Frame(UNITS_INCH, 1, 1, 2, 1, 0.25));
    EXPECT_EQ(dev.units, UNITS_DEVICE);
    EXPECT_DOUBLE_EQ(dev.cx, 200);
    EXPECT_DOUBLE_EQ(dev.cy, 150);
    EXPECT_DOUBLE_EQ(dev.width, 200);
    EXPECT_DOUBLE_EQ(dev.height, 100);
    EXPECT_EQ(dev.rotation, 0.25);

    // Frame onto frame with unequal scales: a quarter-turned size swaps the scales it uses.
    m.SetFrameToFrame(Frame(UNITS_MM, 0, 0, 10, 20, 0), Frame(UNITS_DEVICE, 50, 60, 100, 400, 0));
    // The scales are 0.1 across and 0.05 down. At 0.75 turns the width runs vertically, so it is
    // divided by the vertical scale.
    const TJvqSize turned = m.MapSize(TJvqSize(UNITS_MM, 1, 1, 0.75));
    EXPECT_DOUBLE_EQ(turned.width, 20);  // 1 / (20 / 400)
    EXPECT_DOUBLE_EQ(turned.height, 10); // 1 / (10 / 100)
    const TJvqPoint centre = m.MapPoint(TJvqPoint(UNITS_MM, 0, 0));
    EXPECT_EQ(centre.x, 50);
    EXPECT_EQ(centre.y, 60);
}

TEST(Geometry, IllegalUnitsAndMappingsThrowTheirTexts)
{
    const Frame relative(UNITS_PARENT, 0, 0, 1, 1, 0);
    const Frame abstract(UNITS_ABSTRACT, 0, 0, 1, 1, 0);
    const Frame device(UNITS_DEVICE, 0, 0, 1, 1, 0);
    TJvqMapping m(RECT{});
    // The exception names the side at fault, and that depends on the pair: in an abstract frame an
    // inch size blames the parent, a device size the child. The calls are wrapped in functions so
    // that each one throws inside the try block below.
    struct Row { const char *what; std::function<void()> call; const char *text; } rows[] = {
        {"parent-relative parent", [&] { relative.SizeToParent(TJvqSize(UNITS_INCH, 1, 1)); }, "Illegal parent frame units"},
        {"inch size in abstract frame", [&] { abstract.SizeToParent(TJvqSize(UNITS_INCH, 1, 1)); }, "Illegal parent frame units"},
        {"device size in abstract frame", [&] { abstract.SizeToParent(TJvqSize(UNITS_DEVICE, 1, 1)); }, "Illegal child frame units"},
        {"abstract point in device frame", [&] { device.PointToParent(TJvqPoint(UNITS_ABSTRACT, 1, 1)); }, "Illegal child frame units"},
        {"inch point in abstract frame", [&] { abstract.PointToParent(TJvqPoint(UNITS_INCH, 1, 1)); }, "Illegal parent frame units"},
        {"fit in relative frame", [&] { relative.FitSize(TJvqSize(UNITS_ABSTRACT, 1, 1)); }, "Illegal parent frame units"},
        {"rotated frame to rect", [&] { m.SetFrameToRect(Frame(UNITS_INCH, 0, 0, 1, 1, 0.1), RECT{0, 0, 1, 1}); }, "Illegal mapping parameter"},
        {"rotated target frame", [&] { m.SetFrameToFrame(device, Frame(UNITS_DEVICE, 0, 0, 1, 1, 0.5)); }, "Illegal mapping parameter"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        try {
            r.call();
            ADD_FAILURE() << "no exception";
        } catch (const jvqimage_exception &e) {
            // Caught by reference to the base class, so what() still gives the text of the derived
            // exception. An exception of another type leaves the loop and fails the test.
            EXPECT_STREQ(e.what(), r.text);
        }
    }
    // Copyable and thrown by value.
    IllegalMappingParameter original;
    IllegalMappingParameter copy = original;
    EXPECT_STREQ(copy.what(), "Illegal mapping parameter");
}
