// The canvas geometry without widgets: the frame record in a Variant, units, boxes, the
// selection's frame set, ruler ticks and labels, the grid and snapping.
#include "design/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

using canvas::Frame;

namespace {

void ExpectFrame(const Frame &f, int units, double x, double y, double w, double h, double r = 0)
{
    EXPECT_EQ(f.units, units);
    EXPECT_NEAR(f.cx, x, 1e-9);
    EXPECT_NEAR(f.cy, y, 1e-9);
    EXPECT_NEAR(f.width, w, 1e-9);
    EXPECT_NEAR(f.height, h, 1e-9);
    EXPECT_NEAR(f.rotation, r, 1e-12);
}

} // namespace

TEST(DesignerFrameRecord, PackKeepsAllBytesAndUnpackRefusesWhatIsNoFrame)
{
    Frame f(jvqImage::UNITS_MM, 12.5, -3.25, 40, 20.125, 0.375);
    f.reserved = 0x5a5aa5a5; // padding travels unread
    const Variant packed = canvas::PackFrame(f);
    EXPECT_EQ(packed.Type(), VARTYPE(0x2010));
    ASSERT_NE(packed.parray(), nullptr);
    EXPECT_EQ(packed.parray()->ElementCount(), 48u);
    const Frame back = canvas::UnpackFrame(packed);
    EXPECT_EQ(std::memcmp(&back, &f, sizeof(Frame)), 0);

    // Through a reference too.
    auto shared = std::make_shared<SafeArray>(*packed.parray());
    EXPECT_EQ(std::memcmp(&f, &static_cast<const Frame &>(canvas::UnpackFrame(Variant::ArrayRef(shared))), 48), 0);

    // 47 elements: the unit frame.
    SafeArray short47(VT_I1, {SAFEARRAYBOUND{47, 0}});
    ExpectFrame(canvas::UnpackFrame(Variant(short47)), jvqImage::UNITS_PARENT, 0, 0, 1, 1);

    // No array at all.
    try {
        canvas::UnpackFrame(Variant(std::int32_t(48)));
        FAIL() << "a VT_I4 was taken as a frame";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Invalid argument");
    }
}

TEST(DesignerFrameRecord, UnitsConvertOnlyAmongPhysicalKinds)
{
    EXPECT_DOUBLE_EQ(canvas::ConvertFrame(Frame(3, 1, 1, 1, 1), 4).cx, 25.4);
    EXPECT_DOUBLE_EQ(canvas::ConvertFrame(Frame(4, 1, 1, 1, 1), 5).cx, 56.69291338582677);
    EXPECT_DOUBLE_EQ(canvas::ConvertFrame(Frame(5, 1440, 1, 1, 1), 3).cx, 1);
    const Frame abstract = canvas::ConvertFrame(Frame(1, 10, 10, 10, 10), 3);
    ExpectFrame(abstract, 3, 10, 10, 10, 10);
}

TEST(DesignerFrameRecord, BoxOfTurnedFrameUsesTheFractionOfTheTurn)
{
    for (double turn : {0.25, 1.25, -0.25}) {
        SCOPED_TRACE(turn);
        const canvas::FrameBox box = canvas::GetFrameBox(Frame(3, 5, 5, 2, 1, turn));
        EXPECT_NEAR(box.Width(), 1, 1e-12);
        EXPECT_NEAR(box.Height(), 2, 1e-12);
    }
    // The device rectangle of an eighth turn encloses the four turned corners.
    const Frame device(0, 100, 100, 40, 20, 0.125);
    const QRect r = canvas::DeviceRect(device);
    for (const auto &c : {device.GetTopLeft(), device.GetTopRight(), device.GetBottomLeft(), device.GetBottomRight()}) {
        EXPECT_GE(c.x, r.left() - 0.5);
        EXPECT_LE(c.x, r.left() + r.width() + 0.5);
        EXPECT_GE(c.y, r.top() - 0.5);
        EXPECT_LE(c.y, r.top() + r.height() + 0.5);
    }
}

TEST(DesignerFrameSet, BoundingFrameFollowsAddAndRemove)
{
    canvas::CFrameSet set;
    ExpectFrame(set.Bounding(), 2, 0, 0, 1, 1);
    const Frame a(3, 0.5, 0.5, 1, 1), b(3, 2.5, 0.5, 1, 1);
    EXPECT_TRUE(set.Add(a));
    EXPECT_TRUE(set.Add(b));
    ExpectFrame(set.Bounding(), 3, 1.5, 0.5, 3, 1);
    EXPECT_FALSE(set.Remove(Frame(3, 2.5, 0.5, 1, 1.0000001)));
    EXPECT_EQ(set.Frames().size(), 2u);
    // A frame given in other units is compared in the set's.
    EXPECT_TRUE(set.Remove(Frame(4, 2.5 * 25.4, 0.5 * 25.4, 25.4, 25.4)));
    ExpectFrame(set.Bounding(), 3, 0.5, 0.5, 1, 1);
    EXPECT_TRUE(set.Remove(a));
    ExpectFrame(set.Bounding(), 2, 0, 0, 1, 1);
}

TEST(DesignerRulers, TicksAndLabelsFollowThePixelsPerUnit)
{
    // 10 inches drawn 500 pixels wide at 96 dpi: majors every 50 pixels with eighth ticks.
    const canvas::RulerTicks wide = canvas::InchTicks(96, 50, 500);
    EXPECT_EQ(wide.labelStep, 1);
    std::vector<int> majors;
    for (const auto &[at, h] : wide.ticks)
        if (h == 100)
            majors.push_back(at);
    EXPECT_EQ(majors, (std::vector<int>{0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500}));
    EXPECT_EQ(wide.ticks[1], std::make_pair(6, 25)); // 50/8 = 6.25
    QStringList texts;
    for (const auto &[at, text] : canvas::RulerLabels(wide))
        texts << text;
    EXPECT_EQ(texts, QStringList({"1", "3", "5", "7", "9"}));

    // 200 pixels wide: majors every 4 inches, the finest pattern.
    const canvas::RulerTicks narrow = canvas::InchTicks(96, 20, 200);
    EXPECT_EQ(narrow.labelStep, 4);
    const auto labels = canvas::RulerLabels(narrow);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0], std::make_pair(80, QString("4")));
    EXPECT_EQ(narrow.ticks[1], std::make_pair(5, 13));

    // Centimetres: majors at least half a screen centimetre apart, a half tick between.
    const canvas::RulerTicks cm = canvas::CentimetreTicks(96, 40, 200);
    EXPECT_EQ(cm.labelStep, 1);
    EXPECT_EQ(cm.ticks[5], std::make_pair(20, 50));
    EXPECT_EQ(cm.ticks[10], std::make_pair(40, 100));

    EXPECT_TRUE(canvas::InchTicks(96, 0.5, 500).ticks.empty());
    EXPECT_TRUE(canvas::InchTicks(96, 50, 0).ticks.empty());
}

TEST(DesignerGrid, SpacingDoublesToHalfAnInchAndSubdivisionsAreCapped)
{
    // 1 inch, 4 subdivisions at 20 pixels per inch: 40, then 80 pixels; subs 20 pixels, 1 inch.
    const canvas::GridAxis axis = canvas::SpacingRule(1, 4, canvas::InchThreshold(96), 20);
    EXPECT_FLOAT_EQ(axis.mainSpacing, 80);
    EXPECT_FLOAT_EQ(axis.subSpacing, 20);
    EXPECT_DOUBLE_EQ(axis.mainUnits, 4);
    EXPECT_DOUBLE_EQ(axis.subUnits, 1);
    EXPECT_EQ(axis.subdivisions, 4u);

    // Stored counts of 0 and below: capped and floored, never a division by zero.
    for (std::int64_t n : {std::int64_t(0), std::int64_t(-3)}) {
        SCOPED_TRACE(n);
        const canvas::GridAxis a = canvas::SpacingRule(1, n, canvas::InchThreshold(96), 50);
        EXPECT_GE(a.subdivisions, 1u);
        EXPECT_LE(a.subdivisions, 12u);
        EXPECT_TRUE(std::isfinite(a.subSpacing));
        EXPECT_TRUE(std::isfinite(a.subUnits));
        EXPECT_GT(a.subSpacing, 0);
    }

    // Below one pixel per main spacing: no grid.
    canvas::GridOptions options;
    const auto none = canvas::ComputeGrid(options, jvqImage::TJvqSize(3, 1000, 800, 0), 0.5, 0.5, 96, 96);
    EXPECT_FALSE(none.IsUsable());
    // Twips and parent-relative composites have no grid.
    EXPECT_FALSE(canvas::ComputeGrid(options, jvqImage::TJvqSize(5, 14400, 11520, 0), 0.035, 0.035, 96, 96).IsUsable());
    EXPECT_FALSE(canvas::ComputeGrid(options, jvqImage::TJvqSize(2, 1, 1, 0), 500, 400, 96, 96).IsUsable());
    // Millimetres with automatic spacing: a centimetre, in millimetres.
    const auto mm = canvas::ComputeGrid(options, jvqImage::TJvqSize(4, 254, 203.2, 0), 500 / 254.0, 400 / 203.2, 96, 96);
    EXPECT_EQ(mm.units, 4);
    EXPECT_DOUBLE_EQ(mm.x.mainUnits, 10); // 19.7 pixels, past half a screen centimetre (18.9)
    EXPECT_EQ(mm.x.subdivisions, 2u);
}

TEST(DesignerGrid, SnappingGoesToTheNearestSubPositionTiesTowardsTheEdge)
{
    canvas::GridAxis axis;
    axis.mainSpacing = 80;
    axis.subSpacing = 20;
    axis.mainUnits = 4;
    axis.subUnits = 1;
    axis.subdivisions = 4;
    struct Case {
        int d;
        int pixel;
        double units;
    };
    for (const Case &c : {Case{10, 0, 0}, Case{11, 20, 1}, Case{75, 80, 4}, Case{-11, -20, -1}, Case{-10, 0, 0},
                          Case{170, 160, 8}, Case{171, 180, 9}}) {
        SCOPED_TRACE(c.d);
        const auto [pixel, units] = canvas::SnapAxis(100 + c.d, 100, axis);
        EXPECT_EQ(pixel, 100 + c.pixel);
        EXPECT_DOUBLE_EQ(units, c.units);
    }
}

TEST(DesignerGrid, PointsCoverThePageWithMainAndSubPoints)
{
    canvas::GridRecord grid;
    grid.x = grid.y = canvas::SpacingRule(1, 4, canvas::InchThreshold(96), 50);
    grid.units = 3;
    const canvas::GridPoints points = canvas::BuildGridPoints(grid, QRect(20, 20, 500, 400));
    EXPECT_EQ(points.mains.size(), 10u * 8u);
    EXPECT_EQ(points.mains.front(), QPoint(20, 20));
    EXPECT_EQ(points.mains[11], QPoint(70, 70));
    // Sub points come in pairs: the pixel up and left, then the point.
    ASSERT_GE(points.subs.size(), 2u);
    EXPECT_EQ(points.subs[0], QPoint(32, 19));
    EXPECT_EQ(points.subs[1], QPoint(33, 20));
}
