// The designer canvas driven as the user drives it: offscreen at 96 dpi, a recording owner,
// real mouse and key events, and the window painted into an image.
#include "DesignerCanvasSupport.h"

#include "support/UserUnits.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace designer_canvas_test;
using jvqImage::Frame;

namespace {

// Pixels read from a grabbed image are 0xAARRGGBB, with red and blue the other way round from the
// engine's colours: a fill of 0x0000ff is read back as 0xffff0000.
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;

void Press(QWidget *w, QPoint at, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(w, Qt::LeftButton, mods, at);
}
void Release(QWidget *w, QPoint at, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseRelease(w, Qt::LeftButton, mods, at);
}
// A move with the button held and the given keys down.
void MoveTo(QWidget *w, QPoint at, Qt::KeyboardModifiers mods = {})
{
    // Built by hand because QTest::mouseMove takes no modifiers. A move is caused by no button,
    // hence NoButton, while the set of held buttons has the left one. The event is sent directly,
    // so the canvas has handled it when this returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &move);
}
void Click(QWidget *w, QPoint at, Qt::KeyboardModifiers mods = {})
{
    Press(w, at, mods);
    Release(w, at, mods);
}

Frame FrameOf(const std::shared_ptr<jvqImage::CompositeImage> &page, const std::shared_ptr<jvqImage::FillObject> &o)
{
    return page->FrameOf(o);
}

// Frames hold the centre, so the left edge is half a width before it. This holds for unturned
// frames only.
double LeftOf(const Frame &f)
{
    return f.cx - f.width / 2;
}

} // namespace

// ---- state

TEST(DesignerCanvasState, AttachingTwiceAdvisesOnceAndDetachingIsSilent)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto box = AddBox(page, 2, 2, 1, 1);
    fx.canvas.SetImage(page);
    // If the second call subscribed to the page again, the change below would be reported twice.
    fx.canvas.SetImage(page);
    // The page counts as item 0, so one box makes two items.
    EXPECT_EQ(fx.canvas.GetItemCount(), 2);
    fx.owner.calls.clear();
    page->SetFrameOf(box, Frame(3, 4, 4, 1, 1));
    EXPECT_EQ(fx.owner.Count("Image"), 1);

    fx.canvas.SelectItemsAt({1});
    fx.owner.calls.clear();
    // Detaching empties the selection without telling the owner. The test still holds the page and
    // can change it afterwards, to show that the canvas no longer listens.
    fx.canvas.SetImage(nullptr);
    EXPECT_EQ(fx.owner.Count("Selection"), 0);
    EXPECT_EQ(fx.canvas.GetSelection().GetSize(), 0);
    page->SetFrameOf(box, Frame(3, 5, 5, 1, 1));
    EXPECT_TRUE(fx.owner.calls.isEmpty()) << fx.owner.calls.join(",").toStdString();
    // Nothing of the detached composite can be selected any more.
    QTest::keyClick(&fx.canvas, Qt::Key_Tab);
    fx.canvas.SelectItemsAt({0, 1});
    EXPECT_EQ(fx.canvas.GetSelection().GetSize(), 0);
    EXPECT_TRUE(fx.owner.calls.isEmpty());
}

TEST(DesignerCanvasState, MouseModeAndTrackedFrameDefaults)
{
    CanvasFixture fx;
    // Values outside the known modes are ignored and the mode in force stays.
    for (int bad : {2, -1})
        fx.canvas.SetMouseMode(bad);
    EXPECT_EQ(fx.canvas.GetMouseMode(), CImageCompositeCtrl::MouseSelect);
    fx.canvas.SetMouseMode(CImageCompositeCtrl::MouseDraw);
    EXPECT_EQ(fx.canvas.GetMouseMode(), CImageCompositeCtrl::MouseDraw);

    // Without a composite the answer is a 1 x 1 frame in units 2. With a page but nothing tracked
    // yet, it is all zero, units included.
    const Frame none = fx.canvas.GetTrackedFrame();
    EXPECT_EQ(none.units, 2);
    EXPECT_EQ(none.width, 1);
    EXPECT_EQ(none.height, 1);
    fx.canvas.SetImage(MakePage(10, 8));
    const Frame zero = fx.canvas.GetTrackedFrame();
    EXPECT_EQ(zero.units, 0);
    EXPECT_EQ(zero.cx, 0);
    EXPECT_EQ(zero.width, 0);
    EXPECT_EQ(zero.height, 0);
}

TEST(DesignerCanvasState, OutsideChangesRebindTheSelection)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto a = AddBox(page, 1, 1, 1, 1);
    auto b = AddBox(page, 3, 1, 1, 1);
    auto c = AddBox(page, 5, 1, 1, 1);
    fx.canvas.SetImage(page);
    fx.canvas.SelectItemsAt({1, 2});
    fx.owner.calls.clear();

    page->SetFrameOf(a, Frame(3, 1.5, 4.5, 1, 1));
    // The moved box is selected, so its new state is reported as a selection change too, after the
    // image change.
    EXPECT_EQ(fx.owner.calls, QStringList({"Image", "Selection"}));
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), (std::vector<int>{1, 2}));

    // Index 2 now belongs to the third box, but the selection follows objects and not positions,
    // so only the first box stays selected.
    page->Remove(b);
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), (std::vector<int>{1}));

    // Indices without an item, here 7 and -1, are dropped. Selecting by index may put the page
    // together with objects, and the page then prevents deletion.
    fx.canvas.SelectItemsAt({0, 1, 2, 7, -1});
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(fx.canvas.CanDeleteSelection());
    fx.canvas.SelectItemsAt({1, 2});
    AddBox(page, 7, 1, 1, 1);
    fx.canvas.SelectItemsAt({1, 2, 3});
    ASSERT_TRUE(fx.canvas.CanDeleteSelection());
    fx.owner.calls.clear();
    fx.canvas.DeleteSelection();
    // Three objects go with a single image call, and the emptied selection is not reported
    // separately.
    EXPECT_EQ(fx.owner.calls, QStringList({"Image"}));
    EXPECT_EQ(page->GetCount(), 0);
    EXPECT_EQ(fx.canvas.GetItemCount(), 1);
    (void)c;
}

TEST(DesignerCanvasState, OutsideBatchIsHandledOnceAtItsEnd)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    std::vector<std::shared_ptr<jvqImage::FillObject>> boxes;
    for (int i = 0; i < 5; ++i)
        boxes.push_back(AddBox(page, i, 1, 1, 1));
    fx.canvas.SetImage(page);
    fx.owner.calls.clear();
    // Until the matching end call, changes to the page reach the canvas without being passed on to
    // the owner.
    fx.canvas.BeginOutsideChanges();
    for (const auto &box : boxes)
        page->SetFrameOf(box, Frame(3, 5, 5, 1, 1));
    EXPECT_TRUE(fx.owner.calls.isEmpty());
    fx.canvas.EndOutsideChanges();
    // Five changes make one call, and there is no selection call as nothing is selected.
    EXPECT_EQ(fx.owner.calls, QStringList({"Image"}));
    // The items are up to date after the batch: the centre at 5 inches lies at 20 + 5 * 50 = 270.
    EXPECT_NEAR(fx.canvas.GetItemAt(3)->GetDeviceFrame().cx, 270, 1e-9);
}

TEST(DesignerCanvasState, ASizeChangeLaysThePageOutAgain)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    AddBox(page, 1, 1, 1, 1);
    fx.canvas.SetImage(page);
    fx.canvas.SelectItemsAt({1});
    fx.owner.calls.clear();
    page->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_MM, 127, 203.2, 0)); // 5 x 8 inches
    EXPECT_EQ(fx.owner.calls, QStringList({"Image", "Selection"}));
    // The height still limits the scale, 400 / 8 = 50 pixels an inch. The page is then 250 wide
    // and is centred in the 500 available: 20 + 125 = 145.
    EXPECT_EQ(fx.canvas.GetPageRect(), QRect(145, 20, 250, 400));
    // The same size in other units is no change of layout.
    page->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 5, 8, 0));
    EXPECT_EQ(fx.canvas.GetPageRect(), QRect(145, 20, 250, 400));
    // The box begins 1 inch into the page, so its left edge is at 145 + 50 and its top at 20 + 50.
    EXPECT_EQ(canvas::DeviceRect(fx.canvas.GetItemAt(1)->GetDeviceFrame()), QRect(195, 70, 50, 50));
}

// ---- painting and measures

TEST(DesignerCanvasPaint, LayoutRulersPageAndContent)
{
    CanvasFixture fx;
    // The pixel positions below hold at this resolution only.
    ASSERT_EQ(fx.canvas.logicalDpiX(), 96);
    auto page = MakePage(10, 8);
    // A box of 10 x 10 pixels about the middle of the page, 265 to 275 across and 215 to 225 down.
    // It covers (270, 220) but not (290, 220).
    AddBox(page, 5 - 0.1, 4 - 0.1, 0.2, 0.2, kRedRef);
    fx.canvas.SetImage(page);
    EXPECT_EQ(fx.canvas.GetPageRect(), QRect(20, 20, 500, 400));
    const QImage img = fx.Grab();

    // Taken from the palette, as the ruler colours depend on the style in use.
    const QRgb shadow = fx.canvas.palette().color(QPalette::Dark).rgb();
    const QRgb face = fx.canvas.palette().color(QPalette::Button).rgb();
    for (int y = 0; y < 12; ++y) // a major tick spans the ruler
        EXPECT_EQ(img.pixel(70, y), shadow) << y;
    // An eighth of an inch is 6.25 pixels, which puts the first such tick at 26. The ruler is 12
    // pixels high, so the tick fills rows 9 to 11.
    for (int y = 9; y < 12; ++y) // an eighth tick is 3 pixels high
        EXPECT_EQ(img.pixel(26, y), shadow) << y;
    EXPECT_EQ(img.pixel(26, 8), face);
    ASSERT_FALSE(fx.canvas.GetTopLabels().empty());
    // The label begins 4 pixels to the right of its tick, which is at 70.
    EXPECT_EQ(fx.canvas.GetTopLabels()[0].first.x(), 74);
    EXPECT_EQ(fx.canvas.GetTopLabels()[0].second, "1");

    // Three points left of, right of and below the page show the background. The columns 20 and
    // 519, the first and the last of the page, show its border.
    EXPECT_EQ(img.pixel(15, 200), qRgb(194, 194, 194));
    EXPECT_EQ(img.pixel(525, 200), qRgb(194, 194, 194));
    EXPECT_EQ(img.pixel(200, 425), qRgb(194, 194, 194));
    EXPECT_EQ(img.pixel(20, 200), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(519, 200), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(100, 100), kWhite);
    EXPECT_EQ(img.pixel(270, 220), kRed);
    EXPECT_EQ(img.pixel(290, 220), kWhite);
}

TEST(DesignerCanvasPaint, WithoutCompositeOrRoomThePageIsGreyOrRulersGo)
{
    CanvasFixture fx;
    QImage img = fx.Grab();
    EXPECT_EQ(img.pixel(20, 200), qRgb(194, 194, 194));
    EXPECT_EQ(img.pixel(270, 220), qRgb(194, 194, 194));

    // One pixel narrower than a ruler, so the rulers are dropped and the canvas gets the whole
    // widget.
    CanvasFixture thin(QSize(11, 200));
    EXPECT_EQ(thin.canvas.GetCanvasArea(), QRect(0, 0, 11, 200));

    CanvasFixture square(QSize(428, 428)); // available 400 x 400 at (12 + 8)
    square.canvas.SetImage(MakePage(2, 1));
    // At 200 pixels an inch the 2 x 1 page fills the width. Its height of 200 leaves 200 over,
    // half of it above: 20 + 100 = 120.
    EXPECT_EQ(square.canvas.GetPageRect(), QRect(20, 120, 400, 200));
}

TEST(DesignerCanvasPaint, CutMarksAndGridPoints)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    fx.canvas.SetImage(page);
    CUTMARKS marks;
    marks.horizontal = true;
    marks.units = 3;
    marks.marks.push_back(CUTMARK{0, false, false});
    marks.marks.push_back(CUTMARK{5, true, false});
    fx.canvas.SetCutMarks(marks);
    GetDesignerSettings().showGrid = true;
    fx.canvas.UpdateGrid();
    const QImage img = fx.Grab();
    // The marks at 0 and 5 inches fall on x = 20 and 20 + 250. Their lines reach 5 pixels beyond
    // the page at both ends, from row 15 through row 424.
    for (int x : {20, 270}) {
        SCOPED_TRACE(x);
        EXPECT_NE(img.pixel(x, 14), kRed);
        EXPECT_EQ(img.pixel(x, 15), kRed);
        EXPECT_EQ(img.pixel(x, 424), kRed);
        EXPECT_NE(img.pixel(x, 425), kRed);
    }
    // Dash-dot: 9 on, 6 off, 3 on; dashed: 18 on, 6 off.
    EXPECT_NE(img.pixel(20, 26), kRed);
    // Both patterns start at row 15. The dash-dot line is on for 15 to 23, off for 24 to 29 and on
    // for 30 to 32, so 26 is bare and 31 is red. The dashed line is on for 15 to 32 and off for 33
    // to 38.
    EXPECT_EQ(img.pixel(20, 31), kRed);
    EXPECT_EQ(img.pixel(270, 26), kRed);
    EXPECT_NE(img.pixel(270, 35), kRed);

    // Offsets of the pixels that make up one grid point, here the one at 1 inch by 1 inch, pixel
    // (70, 70). They are drawn by inverting, so white paper turns black.
    const int inverted[8][2] = {{-2, -2}, {1, -2}, {-1, -1}, {0, -1}, {-1, 0}, {0, 0}, {-2, 1}, {1, 1}};
    for (const auto &o : inverted)
        EXPECT_EQ(img.pixel(70 + o[0], 70 + o[1]), kBlack) << o[0] << "," << o[1];
    EXPECT_EQ(img.pixel(71, 70), kWhite);
    EXPECT_EQ(img.pixel(70, 71), kWhite);
}

TEST(DesignerCanvasPaint, BandAndTrackerInvertAndLeaveNoTrace)
{
    CanvasFixture fx;
    fx.canvas.SetImage(MakePage(10, 8));
    Press(&fx.canvas, QPoint(100, 100));
    MoveTo(&fx.canvas, QPoint(200, 160));
    QImage img = fx.Grab();
    // The band is dotted: along its edge pixels 100 and 102 are inverted and 101 is not.
    EXPECT_EQ(img.pixel(100, 100), kBlack);
    EXPECT_EQ(img.pixel(101, 100), kWhite);
    EXPECT_EQ(img.pixel(102, 100), kBlack);
    Release(&fx.canvas, QPoint(200, 160));
    img = fx.Grab();
    EXPECT_EQ(img.pixel(100, 100), kWhite);
    EXPECT_EQ(img.pixel(102, 100), kWhite);

    fx.canvas.SetMouseMode(CImageCompositeCtrl::MouseDraw);
    Press(&fx.canvas, QPoint(100, 100));
    MoveTo(&fx.canvas, QPoint(150, 150));
    Release(&fx.canvas, QPoint(150, 150));
    img = fx.Grab();
    // In draw mode the tracked rectangle is inverted over its whole area and stays after the
    // button is released, until the tracker is hidden.
    EXPECT_EQ(img.pixel(120, 120), kBlack);
    EXPECT_EQ(img.pixel(160, 160), kWhite);
    fx.canvas.SetShowTracker(false);
    img = fx.Grab();
    EXPECT_EQ(img.pixel(120, 120), kWhite);
}

TEST(DesignerCanvasPaint, UnitsChooseTicksGridSnappingAndNudges)
{
    struct Case {
        const char *name;
        int units;
        double w, h;
        bool metric;
        int majorEvery; // pixels between major ticks, 0 for none
        bool grid;
    };
    // The inch, millimetre and twips pages are the same 10 x 8 inches, and the other two have the
    // same proportions, so all five fill the same 500 x 400 pixels.
    const Case cases[] = {
        {"inch", 3, 10, 8, false, 50, true},
        {"mm", 4, 254, 203.2, false, 0 /* 19.685 */, true},
        {"metric abstract", 1, 10, 8, true, 50, true},
        {"twips", 5, 14400, 11520, false, -1, false},
        {"relative", 2, 1, 0.8, false, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the fixture so that it outlives it: the canvas is destroyed while the
        // units are still set.
        const ScopedUserUnits units(c.metric);
        CanvasFixture fx;
        // Has to follow the fixture, whose constructor resets the settings and turns snapping off.
        GetDesignerSettings().snapToGrid = true;
        auto page = MakePage(c.w, c.h, c.units);
        fx.canvas.SetImage(page);
        fx.canvas.UpdateGrid();
        std::vector<int> majors;
        for (const QLine &t : fx.canvas.GetTopTicks())
            if (t.y1() == 0)
                majors.push_back(t.x1());
        // A negative value means that these units have no ticks at all. Zero marks the millimetre
        // page, where a centimetre is 500 / 25.4 = 19.685 pixels and the ticks are expected 20
        // apart.
        if (c.majorEvery < 0) {
            EXPECT_TRUE(fx.canvas.GetTopTicks().empty());
        } else {
            ASSERT_GE(majors.size(), 3u);
            const int every = c.majorEvery > 0 ? c.majorEvery : 20; // a centimetre of 254 mm in 500 pixels
            EXPECT_EQ(majors[1] - majors[0], every);
            // Halfway: an inch ruler's three-quarter tick (9 of 12 pixels), a centimetre ruler's half tick.
            const int halfTop = c.units == 3 ? 3 : 6;
            // Looks for a tick of the right height midway between two major ones, 25 pixels on for
            // a spacing of 50 and 10 pixels on for 20.
            bool found = false;
            for (const QLine &t : fx.canvas.GetTopTicks())
                found = found || (t.x1() == majors[0] + every / 2 && t.y1() == halfTop);
            EXPECT_TRUE(found);
        }
        // The setting is on in all cases, yet snapping takes effect only with units that have a
        // grid.
        EXPECT_EQ(fx.canvas.IsSnapOn(), c.grid);
        if (!c.grid) {
            // Nudges do nothing either.
            const Frame f(c.units, c.w / 2, c.h / 2, c.w / 4, c.h / 4);
            auto box = jvqImage::CreateFill(kBlueRef);
            page->Add(box, QString(), f, jvqImage::Placement{1, f});
            fx.canvas.SelectItemsAt({1});
            fx.owner.calls.clear();
            QTest::keyClick(&fx.canvas, Qt::Key_Right);
            EXPECT_EQ(fx.owner.Count("Image"), 0);
            EXPECT_EQ(page->FrameOf(box).cx, f.cx);
        }
    }
}

// ---- input

TEST(DesignerCanvasInput, PressOnAnObjectAndDragMovesItAtOnce)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto box = AddBox(page, 2, 2, 1, 1);
    fx.canvas.SetImage(page);
    // The middle of the box, which lies at 120 to 170 both ways, so this press grabs the box
    // itself. The drag covers 25 by 10 pixels, or 0.5 by 0.2 inch.
    Press(&fx.canvas, QPoint(145, 145));
    MoveTo(&fx.canvas, QPoint(160, 150));
    MoveTo(&fx.canvas, QPoint(170, 155));
    Release(&fx.canvas, QPoint(170, 155));
    const Frame f = FrameOf(page, box);
    EXPECT_NEAR(f.cx, 3.0, 1e-9);
    EXPECT_NEAR(f.cy, 2.7, 1e-9);
    // Handle 9 stands for moving the whole object. The press selects the box, and both moves ask
    // the owner, change the page and rebind the selection, all inside one batch that opens with
    // the first move and closes on release.
    EXPECT_EQ(fx.owner.calls,
              QStringList({"MouseDown", "Selection", "Begin", "Adjust9", "Image", "Selection", "Adjust9", "Image",
                           "Selection", "End"}));

    // The owner's rewrite is what the object gets.
    fx.owner.rewrite = [](Variant &v) {
        Frame g = canvas::UnpackFrame(v);
        g.cx = 7;
        v = canvas::PackFrame(g);
    };
    // The box now lies at 145 to 195 by 130 to 180, so the press meets it again. Whatever the drag
    // works out, the owner's 7 wins.
    Press(&fx.canvas, QPoint(170, 155));
    MoveTo(&fx.canvas, QPoint(175, 155));
    Release(&fx.canvas, QPoint(175, 155));
    EXPECT_NEAR(FrameOf(page, box).cx, 7, 1e-9);
}

TEST(DesignerCanvasInput, SnappingPutsThePressedCornerOnTheGrid)
{
    CanvasFixture fx;
    // Set after the fixture is built, since its constructor turns snapping off.
    GetDesignerSettings().snapToGrid = true;
    auto page = MakePage(10, 8);
    auto box = AddBox(page, 2.1, 2.1, 1, 1);
    fx.canvas.SetImage(page);
    fx.canvas.UpdateGrid();
    ASSERT_TRUE(fx.canvas.IsSnapOn());
    Press(&fx.canvas, QPoint(128, 128)); // top-left third of the box (125..175)
    MoveTo(&fx.canvas, QPoint(158, 148));
    Release(&fx.canvas, QPoint(158, 148));
    const Frame f = FrameOf(page, box);
    const double left = LeftOf(f), top = f.cy - f.height / 2;
    // The grid has quarter-inch steps, so an edge on it is a whole number after multiplying by 4.
    EXPECT_NEAR(left * 4, std::round(left * 4), 1e-9) << left;
    EXPECT_NEAR(top * 4, std::round(top * 4), 1e-9) << top;
    // The drag of 30 by 20 pixels is 0.6 by 0.4 inch. The left edge comes to 2.7 and goes to the
    // nearest step, 2.75; the top comes to 2.5 and is already on one.
    EXPECT_NEAR(left, 2.75, 1e-9);
    EXPECT_NEAR(top, 2.5, 1e-9);
}

// A box 1.1 x 0.7 inch at (2.1, 2.1), pixels 125..180 by 125..160, sized so that each of
// its anchors lands the box somewhere else. Pressing in each third of the box and dragging
// 30 px right and 20 px down puts that third's anchor (a corner, an edge midpoint or the centre) on the grid: the box's left edge
// ends at 2.75 when the left edge led, at 2.65 when the right edge did (3.75 - 1.1) and at 2.7
// when the centre did (3.25 - 0.55); its top at 2.5, 2.55 or 2.4 likewise.
TEST(DesignerCanvasInput, EachThirdDragsByItsOwnAnchorOntoTheGrid)
{
    // The zones run clockwise from the top-left third, with 9 in the middle. Vertically the drag
    // adds 0.4: the top comes to 2.5 and stays, the bottom at 3.2 goes to 3.25 and gives 2.55, and
    // the centre at 2.85 goes to 2.75 and gives 2.4.
    struct Case {
        int zone;
        QPoint press;
        double left, top;
    } cases[] = {
        {1, {134, 131}, 2.75, 2.5}, {2, {152, 131}, 2.7, 2.5},  {3, {171, 131}, 2.65, 2.5},
        {4, {171, 142}, 2.65, 2.4}, {5, {171, 154}, 2.65, 2.55}, {6, {152, 154}, 2.7, 2.55},
        {7, {134, 154}, 2.75, 2.55}, {8, {134, 142}, 2.75, 2.4}, {9, {152, 142}, 2.7, 2.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        CanvasFixture fx;
        GetDesignerSettings().snapToGrid = true;
        auto page = MakePage(10, 8);
        auto box = AddBox(page, 2.1, 2.1, 1.1, 0.7);
        fx.canvas.SetImage(page);
        fx.canvas.UpdateGrid();
        ASSERT_TRUE(fx.canvas.IsSnapOn());
        Press(&fx.canvas, c.press);
        MoveTo(&fx.canvas, c.press + QPoint(30, 20));
        Release(&fx.canvas, c.press + QPoint(30, 20));
        const Frame f = FrameOf(page, box);
        EXPECT_NEAR(LeftOf(f), c.left, 1e-9);
        EXPECT_NEAR(f.cy - f.height / 2, c.top, 1e-9);
        EXPECT_NEAR(f.width, 1.1, 1e-9);
        EXPECT_NEAR(f.height, 0.7, 1e-9);
        // The zone only chooses the anchor. The owner is told of handle 9 wherever the box was
        // pressed.
        EXPECT_EQ(fx.owner.Count("Adjust9"), 1);
    }
}

// The same box grabbed by each of its eight handles (snapping off) and dragged 10 px right and
// down: exactly the edges the handle lies on move, by 0.2 inch.
TEST(DesignerCanvasInput, EachHandleMovesItsOwnEdges)
{
    // Handles are numbered clockwise from the top-left corner, so odd numbers are corners, which
    // move two edges, and even ones are edge midpoints, which move one.
    struct Case {
        int handle;
        QPoint press;
        double left, top, right, bottom;
    } cases[] = {
        {1, {125, 125}, 2.3, 2.3, 3.2, 2.8}, {2, {152, 125}, 2.1, 2.3, 3.2, 2.8},
        {3, {180, 125}, 2.1, 2.3, 3.4, 2.8}, {4, {180, 142}, 2.1, 2.1, 3.4, 2.8},
        {5, {180, 160}, 2.1, 2.1, 3.4, 3.0}, {6, {152, 160}, 2.1, 2.1, 3.2, 3.0},
        {7, {125, 160}, 2.3, 2.1, 3.2, 3.0}, {8, {125, 142}, 2.3, 2.1, 3.2, 2.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle);
        CanvasFixture fx;
        auto page = MakePage(10, 8);
        auto box = AddBox(page, 2.1, 2.1, 1.1, 0.7);
        fx.canvas.SetImage(page);
        // The box is selected first so that a press on its border takes hold of a handle and
        // resizes, instead of moving the box.
        fx.canvas.SelectItemsAt({1});
        fx.owner.calls.clear();
        Press(&fx.canvas, c.press);
        MoveTo(&fx.canvas, c.press + QPoint(10, 10));
        Release(&fx.canvas, c.press + QPoint(10, 10));
        const Frame f = FrameOf(page, box);
        EXPECT_NEAR(LeftOf(f), c.left, 1e-9);
        EXPECT_NEAR(f.cy - f.height / 2, c.top, 1e-9);
        EXPECT_NEAR(LeftOf(f) + f.width, c.right, 1e-9);
        EXPECT_NEAR(f.cy + f.height / 2, c.bottom, 1e-9);
        EXPECT_EQ(fx.owner.Count(QStringLiteral("Adjust%1").arg(c.handle)), 1);
    }
}

TEST(DesignerCanvasInput, ResizeByTheRightHandle)
{
    struct Case {
        const char *name;
        Qt::KeyboardModifiers mods;
        double width1, width2, gap;
    };
    // The drag of 75 pixels is 1.5 inches. Together, the common box grows from 3 to 4.5 inches, so
    // widths and gap are scaled by 1.5. With Shift, each box grows by the full 1.5 from its own
    // left edge: the first reaches 4.5 and overlaps the second, which starts at 4, by 0.5.
    for (const Case &c : {Case{"together", {}, 1.5, 1.5, 1.5}, Case{"each", Qt::ShiftModifier, 2.5, 2.5, -0.5}}) {
        SCOPED_TRACE(c.name);
        CanvasFixture fx;
        auto page = MakePage(10, 8);
        auto a = AddBox(page, 2, 2, 1, 1);
        auto b = AddBox(page, 4, 2, 1, 1);
        fx.canvas.SetImage(page);
        fx.canvas.SelectItemsAt({1, 2});
        Press(&fx.canvas, QPoint(270, 145), c.mods);
        MoveTo(&fx.canvas, QPoint(345, 145), c.mods);
        Release(&fx.canvas, QPoint(345, 145), c.mods);
        const Frame fa = FrameOf(page, a);
        const Frame fb = FrameOf(page, b);
        EXPECT_NEAR(fa.width, c.width1, 1e-9);
        EXPECT_NEAR(fb.width, c.width2, 1e-9);
        EXPECT_NEAR(LeftOf(fb) - (LeftOf(fa) + fa.width), c.gap, 1e-9);
        EXPECT_NEAR(LeftOf(fa), 2, 1e-9);
        // One call for each resized object.
        EXPECT_EQ(fx.owner.Count("Adjust4"), 2);
    }
}

TEST(DesignerCanvasInput, ResizeOfATurnedObjectAndToNothing)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto turned = AddBox(page, 4, 3.5, 2, 1, kBlueRef, 0.25);
    fx.canvas.SetImage(page);
    fx.canvas.SelectItemsAt({1});
    // Its box is 1 wide and 2 high: pixels 245..295 by 170..270.
    Press(&fx.canvas, QPoint(295, 220));
    MoveTo(&fx.canvas, QPoint(320, 220));
    Release(&fx.canvas, QPoint(320, 220));
    Frame f = FrameOf(page, turned);
    EXPECT_NEAR(f.width, 2, 1e-9);
    EXPECT_NEAR(f.height, 1.5, 1e-9);

    const Frame before = FrameOf(page, turned);
    fx.owner.calls.clear();
    const QRect r = canvas::DeviceRect(fx.canvas.GetItemAt(1)->GetDeviceFrame());
    // Adds the width to the left edge because QRect::right() would give one pixel less.
    const QPoint handle(r.left() + r.width(), r.top() + r.height() / 2);
    Press(&fx.canvas, handle);
    // Drags the right edge onto the left one. A size of nothing is refused before the owner is
    // asked, and the frame stays exactly as it was.
    MoveTo(&fx.canvas, QPoint(r.left(), handle.y()));
    Release(&fx.canvas, QPoint(r.left(), handle.y()));
    f = FrameOf(page, turned);
    EXPECT_EQ(f.width, before.width);
    EXPECT_EQ(f.height, before.height);
    EXPECT_EQ(fx.owner.Count("Adjust4"), 0);
}

TEST(DesignerCanvasInput, ClickSelectionsWalkAndNeverMixThePage)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    for (int i = 0; i < 3; ++i)
        AddBox(page, 4 + 0.2 * i, 3 + 0.2 * i, 2, 2);
    fx.canvas.SetImage(page);
    const QPoint stack(270, 220);
    std::vector<std::vector<int>> seen;
    for (int i = 0; i < 5; ++i) {
        Click(&fx.canvas, stack, Qt::ControlModifier);
        seen.push_back(fx.canvas.GetSelectionIndices());
    }
    // The three boxes overlap at the clicked point. The first Ctrl click already goes to the one
    // below the topmost, and further clicks walk down through the page, item 0, and start again at
    // the top.
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{2}, {1}, {0}, {3}, {2}}));

    // Page selected: Shift-clicking an object changes nothing.
    Click(&fx.canvas, QPoint(40, 40));
    ASSERT_EQ(fx.canvas.GetSelectionIndices(), std::vector<int>{0});
    Click(&fx.canvas, stack, Qt::ShiftModifier);
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), std::vector<int>{0});
    // Objects selected: Shift-clicking the page changes nothing.
    fx.canvas.SelectItemsAt({3});
    fx.owner.calls.clear();
    Click(&fx.canvas, QPoint(40, 40), Qt::ShiftModifier);
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), std::vector<int>{3});
    EXPECT_EQ(fx.owner.Count("Selection"), 0);

    // A band over an edge but not the centre selects nothing, and never the page.
    Press(&fx.canvas, QPoint(30, 30));
    MoveTo(&fx.canvas, QPoint(260, 210));
    Release(&fx.canvas, QPoint(260, 210));
    EXPECT_TRUE(fx.canvas.GetSelectionIndices().empty());
    // Covering the centres takes the objects.
    Press(&fx.canvas, QPoint(30, 30));
    MoveTo(&fx.canvas, QPoint(320, 300));
    Release(&fx.canvas, QPoint(320, 300));
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), (std::vector<int>{1, 2, 3}));
}

TEST(DesignerCanvasInput, KeysNudgeResizeAndTab)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto a = AddBox(page, 2, 2, 1, 1);
    AddBox(page, 4, 2, 1, 1);
    AddBox(page, 6, 2, 1, 1);
    fx.canvas.SetImage(page);
    GetDesignerSettings().nudgeAbsoluteUnits = 1;
    GetDesignerSettings().nudgeAbsoluteY = 0.1;
    fx.canvas.SelectItemsAt({1});
    fx.owner.calls.clear();
    QTest::keyClick(&fx.canvas, Qt::Key_Up, Qt::ControlModifier);
    // In units 1 the step of 0.1 moves the box by 1 mm, which is 1 / 25.4 inch on this page.
    EXPECT_NEAR(FrameOf(page, a).cy, 2.5 - 1 / 25.4, 1e-12);
    EXPECT_EQ(fx.owner.calls, QStringList({"Adjust9", "Image", "Selection"}));

    GetDesignerSettings().nudgeAbsoluteUnits = 0;
    GetDesignerSettings().nudgeAbsoluteX = 0.25;
    QTest::keyClick(&fx.canvas, Qt::Key_Right, Qt::ShiftModifier);
    Frame f = FrameOf(page, a);
    // Shift with an arrow key resizes instead of moving: the left edge stays and the width grows
    // by the step, 0.25 inch in units 0.
    EXPECT_NEAR(LeftOf(f), 2, 1e-12);
    EXPECT_NEAR(f.width, 1.25, 1e-12);

    // Tab with nothing selected starts at the page. From item 1 it also goes to the page, as it
    // walks downwards.
    fx.canvas.SetSelection(nullptr);
    QTest::keyClick(&fx.canvas, Qt::Key_Tab);
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), std::vector<int>{0});
    fx.canvas.SelectItemsAt({1});
    QTest::keyClick(&fx.canvas, Qt::Key_Tab);
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), std::vector<int>{0});
    fx.canvas.SelectItemsAt({1});
    QTest::keyClick(&fx.canvas, Qt::Key_Tab, Qt::ControlModifier);
    // Ctrl adds to the selection. The step down from item 1 skips the page, which cannot be mixed
    // with objects, and goes round to the top item, 3.
    EXPECT_EQ(fx.canvas.GetSelectionIndices(), (std::vector<int>{1, 3}));
    // The canvas uses Tab itself, so the key must not carry the focus to another widget.
    EXPECT_TRUE(fx.canvas.hasFocus());
}

TEST(DesignerCanvasInput, TrackingANewRectangleSnapsAndReports)
{
    CanvasFixture fx;
    GetDesignerSettings().snapToGrid = true;
    fx.canvas.SetImage(MakePage(10, 8));
    fx.canvas.UpdateGrid();
    fx.canvas.SetMouseMode(CImageCompositeCtrl::MouseDraw);
    Press(&fx.canvas, QPoint(70, 70));
    MoveTo(&fx.canvas, QPoint(120, 100));
    MoveTo(&fx.canvas, QPoint(170, 120));
    Release(&fx.canvas, QPoint(170, 120));
    // No image or batch calls: tracking leaves the page alone and only gives the owner a frame to
    // work with.
    EXPECT_EQ(fx.owner.calls, QStringList({"MouseDown", "TrackStart", "TrackMove", "TrackMove", "TrackEnd"}));
    const Frame f = fx.canvas.GetTrackedFrame();
    EXPECT_EQ(f.units, 3);
    // The corners are at 1 by 1 and 3 by 2 inches, which makes the centre (2, 1.5) and the size 2
    // x 1.
    EXPECT_NEAR(f.cx, 2, 1e-9);
    EXPECT_NEAR(f.cy, 1.5, 1e-9);
    EXPECT_NEAR(f.width, 2, 1e-9);
    EXPECT_NEAR(f.height, 1, 1e-9);
}

TEST(DesignerCanvasInput, CursorsAndALostGrab)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto box = AddBox(page, 2, 2, 1, 1);
    fx.canvas.SetImage(page);
    fx.canvas.SetMouseMode(CImageCompositeCtrl::MouseDraw);
    QTest::mouseMove(&fx.canvas, QPoint(300, 300));
    EXPECT_EQ(fx.canvas.GetCursorResource(), 204);
    fx.canvas.SetMouseMode(CImageCompositeCtrl::MouseSelect);
    fx.canvas.SelectItemsAt({0});
    QTest::mouseMove(&fx.canvas, QPoint(301, 300));
    EXPECT_EQ(fx.canvas.GetCursorResource(), 203);
    fx.canvas.SelectItemsAt({1});
    // Pixel (120, 120) is the top-left corner of the selected box, so its handle shows a standard
    // Qt shape and the resource number is 0.
    QTest::mouseMove(&fx.canvas, QPoint(120, 120));
    EXPECT_EQ(fx.canvas.GetCursorResource(), 0);
    EXPECT_EQ(fx.canvas.cursor().shape(), Qt::SizeFDiagCursor);

    fx.owner.calls.clear();
    Press(&fx.canvas, QPoint(145, 145));
    MoveTo(&fx.canvas, QPoint(150, 150));
    QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // Losing the focus in the middle of a drag has to close the batch, or the owner would be left
    // with a begin and no end.
    QApplication::sendEvent(&fx.canvas, &lost);
    EXPECT_EQ(fx.owner.calls.last(), "End");
    EXPECT_EQ(fx.canvas.GetDragState(), 0);
    const Frame moved = FrameOf(page, box);
    // The button still counts as held in this event, but the drag is over, so the box stays where
    // it was.
    MoveTo(&fx.canvas, QPoint(200, 200));
    EXPECT_EQ(FrameOf(page, box).cx, moved.cx);
}
