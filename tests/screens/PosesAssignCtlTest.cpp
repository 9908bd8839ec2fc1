/*
 * Checks a strip of pose-name boxes by calling it directly, without a dialog around it. The
 * fixture builds a new strip for each test. Where used poses matter, the tests feed it in a fixed
 * order: the offered names, then the names already used, then a reset that picks the first unused
 * one. From there they read back the current pose, the box rectangles, the effect of clicks and
 * the painted pixels. Offering names chooses nothing by itself, so without the reset no pose is
 * current.
 */
#include "screens/poses/PosesAssignCtl.h"

#include "controls/ControlCommon.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using PoseNames = std::vector<QString>;

CTheDocument::POSE_SET UsedPoses(std::initializer_list<const char *> names)
{
    CTheDocument::POSE_SET set;
    for (const char *n : names)
        set.insert(QString::fromLatin1(n));
    return set;
}

QColor StripColor(int index)
{
    return ColorFromRef(GetSysColor(index));
}

class PosesAssignStrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CPosesAssignCtl::SetBaseUnits(8, 16);
        strip = std::make_unique<CPosesAssignCtl>();
        strip->resize(400, 24);
    }
    QImage Render() const
    {
        QImage image(strip->size(), QImage::Format_RGB32);
        // Magenta marks pixels the strip leaves unpainted, so a gap in its painting shows up as a
        // mismatch with the expected colour.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        strip->Paint(painter);
        return image;
    }
    std::unique_ptr<CPosesAssignCtl> strip;
};

// Trace: with 1 and 3 used the reset lands on 2. Once 2 is used as well, the next step goes over 3
// to 4. With all four used the call still returns true, but leaves no current pose.
TEST_F(PosesAssignStrip, NextPoseSkipsUsedNamesAndWrapsToNone)
{
    strip->SetPoses({"1", "2", "3", "4"});
    EXPECT_FALSE(strip->HasCurrentPose());
    strip->SetUsed(UsedPoses({"1", "3"}));
    strip->ResetCurrentPose();
    EXPECT_EQ(strip->GetCurrentPose(), QStringLiteral("2"));
    // "2" is handed out: the strip moves on past the used "3"
    strip->SetUsed(UsedPoses({"1", "2", "3"}));
    strip->SelectNextPose();
    EXPECT_EQ(strip->GetCurrentPose(), QStringLiteral("4"));
    strip->SetUsed(UsedPoses({"1", "2", "3", "4"}));
    EXPECT_TRUE(strip->SelectNextPose());
    EXPECT_FALSE(strip->HasCurrentPose());
    EXPECT_EQ(strip->GetCurrentPose(), QString());
}

TEST_F(PosesAssignStrip, UsedNamesCompareAsPoseNames)
{
    struct Case
    {
        const char *what;
        PoseNames offered;
        CTheDocument::POSE_SET used;
        QString expected;
    };
    // In the second row 010 has the same value as the used 10, so both are passed over and 5 is
    // chosen. One strip serves all rows, so each row must replace the names and the used set
    // before the reset.
    const std::vector<Case> cases = {
        {"letters ignore case", {"A", "b"}, UsedPoses({"a"}), "b"},
        {"numbers by value", {"10", "010", "5"}, UsedPoses({"10"}), "5"},
        {"nothing offered", {}, UsedPoses({"1"}), ""},
        {"nothing used", {"x", "y"}, UsedPoses({}), "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        strip->SetPoses(c.offered);
        strip->SetUsed(c.used);
        strip->ResetCurrentPose();
        EXPECT_EQ(strip->GetCurrentPose(), c.expected);
    }
}

TEST_F(PosesAssignStrip, BoxesRunFromTheLeftMarginEachTextWidthPlusSixteenOn)
{
    const PoseNames names = {"1", "Front", "Three quarter", ""};
    strip->SetPoses(names);
    const QFontMetrics fm(strip->StripFont());
    int x = 7;
    ASSERT_EQ(strip->Boxes().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        const QSize text = fm.size(Qt::TextSingleLine, names[i]);
        const QRect &box = strip->Boxes()[i].rect;
        EXPECT_EQ(box.left(), x);
        EXPECT_EQ(box.width(), text.width() + 10);
        EXPECT_EQ(box.height(), text.height() + 6);
        EXPECT_EQ(box.top(), 12 - text.height() / 2 - 3);
        x += text.width() + 16;
    }
    // Offering new names forgets the current pose.
    strip->ResetCurrentPose();
    ASSERT_TRUE(strip->HasCurrentPose());
    strip->ClearPoses();
    EXPECT_TRUE(strip->Boxes().empty());
    EXPECT_FALSE(strip->HasCurrentPose());
}

TEST_F(PosesAssignStrip, ClickOnABoxMakesItCurrentAndBetweenBoxesClears)
{
    strip->SetPoses({"1", "2", "3"});
    strip->SetUsed(UsedPoses({"1"}));
    strip->ResetCurrentPose();
    ASSERT_EQ(strip->GetCurrentPose(), QStringLiteral("2"));
    strip->show();
    const QRect used = strip->Boxes()[0].rect;
    // A used pose can still be picked by hand; only the automatic choice skips it.
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, used.center());
    EXPECT_EQ(strip->GetCurrentPose(), QStringLiteral("1"));
    // QRect::right() is the last pixel inside the box and the next box starts 7 further on. With r
    // for that pixel the point is r + 4, inside the gap from r + 1 to r + 6.
    const QPoint between((strip->Boxes()[1].rect.right() + strip->Boxes()[2].rect.left()) / 2 + 1,
                         strip->Boxes()[1].rect.center().y());
    ASSERT_FALSE(strip->Boxes()[1].rect.contains(between));
    ASSERT_FALSE(strip->Boxes()[2].rect.contains(between));
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, between);
    EXPECT_FALSE(strip->HasCurrentPose());
    QTest::mouseClick(strip.get(), Qt::RightButton, {}, strip->Boxes()[2].rect.center());
    EXPECT_FALSE(strip->HasCurrentPose());
}

TEST_F(PosesAssignStrip, PaintsCurrentUsedAndFreePosesAndGreysThemWhenDisabled)
{
    strip->SetPoses({"1", "2", "3"});
    strip->SetUsed(UsedPoses({"1"}));
    strip->ResetCurrentPose(); // "2"
    const auto &boxes = strip->Boxes();
    // Two pixels in from the corner is past the edge pixel checked at the corner itself and still
    // in the margin before the text, so it samples the box fill.
    const auto inside = [](const QRect &r) { return QPoint(r.left() + 2, r.top() + 2); };
    {
        SCOPED_TRACE("enabled");
        const QImage image = Render();
        EXPECT_EQ(image.pixelColor(0, 0), StripColor(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(image.pixelColor(399, 23), StripColor(COLOR_BTNSHADOW));
        // Used boxes look raised, with a light top left corner; free ones look sunken, dark at top
        // left and light at bottom right.
        EXPECT_EQ(image.pixelColor(inside(boxes[0].rect)), StripColor(COLOR_BTNFACE));
        EXPECT_EQ(image.pixelColor(boxes[0].rect.topLeft()), StripColor(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(image.pixelColor(inside(boxes[1].rect)), StripColor(COLOR_HIGHLIGHT));
        EXPECT_EQ(image.pixelColor(inside(boxes[2].rect)), StripColor(COLOR_WINDOW));
        EXPECT_EQ(image.pixelColor(boxes[2].rect.topLeft()), StripColor(COLOR_BTNSHADOW));
        EXPECT_EQ(image.pixelColor(boxes[2].rect.bottomRight()), StripColor(COLOR_BTNHIGHLIGHT));
    }
    {
        SCOPED_TRACE("disabled");
        strip->setEnabled(false);
        const QImage image = Render();
        for (const auto &box : boxes) {
            EXPECT_EQ(image.pixelColor(inside(box.rect)), StripColor(COLOR_BTNFACE));
            EXPECT_EQ(image.pixelColor(box.rect.topLeft()), StripColor(COLOR_BTNFACE));
            EXPECT_EQ(image.pixelColor(box.rect.bottomRight()), StripColor(COLOR_BTNFACE));
            // the name is drawn in grey text, nothing in the window text colour
            bool grey = false;
            for (int y = box.rect.top(); y <= box.rect.bottom(); ++y)
                for (int x = box.rect.left(); x <= box.rect.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    EXPECT_NE(c, StripColor(COLOR_WINDOWTEXT));
                    grey = grey || c == StripColor(COLOR_GRAYTEXT);
                }
            EXPECT_TRUE(grey) << box.name.toStdString();
        }
    }
}

} // namespace
