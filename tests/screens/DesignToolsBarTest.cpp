// The designer's tools bar over a canvas showing a composite: what it shows for a selection,
// and what typed values, unit switches and nudges change, driven by keys and clicks.
#include "DesignerCanvasSupport.h"

#include "controls/MenuListCtl.h"
#include "design/Design.h"
#include "design/DesignSizes.h"
#include "screens/designer/DesignToolsBar.h"
#include "screens/designer/DesignUser.h"
#include "support/DialogControls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace designer_canvas_test;
using jvqImage::Frame;

namespace {

// A design whose answers the tests can change through public fields. Kind 5 is also the key under
// which the page test looks up the default size.
class ToolsBarDesign : public CDesignInstance
{
public:
    int GetKind() const override { return 5; }
    bool UsesAbstractUnits() const override { return false; }
    bool KindFlag() const override { return false; }
    bool IsEmbeddedKind() const override { return false; }
    bool SupportsCutMarks() const override { return true; }
    const CUTMARKS &GetCutMarks() const override { return m_marks; }
    bool IsResizable() const override { return resizable; }
    bool KeepsDefaultSize() const override { return keepsDefault; }
    // Follows version1 alone, so a test turns the orientation versions on by setting that pointer
    // and has to set version2 along with it.
    bool HasOrientationVersions() const override { return version1 != nullptr; }
    DesignImagePtr GetVersion1Image(bool) override { return version1; }
    DesignImagePtr GetVersion2Image(bool) override { return version2; }

    bool resizable = true;
    // When true, a page size applied through the bar also becomes the default size for the
    // design's kind.
    bool keepsDefault = false;
    DesignImagePtr version1, version2;
    CUTMARKS m_marks;
};

// Counts the change brackets the bar raises on its design.
class BracketCounter : public CDesignUser
{
public:
    explicit BracketCounter(CDesignInstance *design) : CDesignUser(design) {}
    int32_t OnEvent(EventSource *, Event *event) override
    {
        if (IsEventOf<DesignMultipleBegin>(event))
            heard << QStringLiteral("begin");
        else if (IsEventOf<DesignMultipleEnd>(event))
            heard << QStringLiteral("end");
        return 0;
    }
    // Keeps the order of the events, so a test can require exactly one begin followed by one end.
    // Tests that check several steps clear it in between.
    QStringList heard;
};

// Puts the bar and the canvas side by side, joined only by the design. The design is declared
// before the bar and the counter, which both refer to it, and so is destroyed after them.
class ToolsBarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDesignDefaultSizes();
        page = MakePage(10, 8);
        // The numbers are left, top, width and height in inches. This box is also turned by 0.5,
        // half a circle; the other one is not turned and has its centre at (7, 6).
        box = AddBox(page, 1, 2, 3, 1, kRedRef, 0.5);
        other = AddBox(page, 6, 5, 2, 2, kBlueRef);
        fixture.canvas.SetImage(page);
        bar.SetDesign(&design);
        bar.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Detaches the bar before the members are destroyed. The default sizes are global and the
        // page test changes them, so they are reset here too.
        bar.SetDesign(nullptr);
        ResetDesignDefaultSizes();
    }

    // Takes two steps: the canvas changes its selection, then ShowSelection tells the bar by
    // firing the event on the design, as the fixture does not rely on the canvas to do so.
    void Select(const std::shared_ptr<jvqImage::IFrameObject> &object)
    {
        fixture.canvas.SelectItemOfImage(object);
        ShowSelection();
    }
    void SelectPage()
    {
        // Index 0 is the page itself; the two boxes follow as 1 and 2.
        fixture.canvas.SelectItemsAt({0});
        ShowSelection();
    }
    void ShowSelection()
    {
        ImageCtlSelectionChange change(&fixture.canvas.GetSelection());
        design.FireEvent(change);
    }
    QLineEdit *Edit(int id) { return ControlOf<QLineEdit>(bar, id); }
    QString Text(int id) { return Edit(id)->text(); }
    // Replaces the field's text by typing, as the user does.
    void Type(int id, const QString &text)
    {
        // Only types, and does not press Enter, so a test can check the state before a value is
        // applied. Emptying the field first also makes an empty text work.
        QLineEdit *edit = Edit(id);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void Enter(int id) { QTest::keyClick(Edit(id), Qt::Key_Return); }
    // Selecting the key alone only moves the list, so the notification that a user's choice would
    // send is sent by hand. Key 3 is inch and key 4 is millimetre.
    void ChooseUnits(int key)
    {
        auto *units = bar.findChild<CMenuListCtl *>(QString::number(CDesignToolsDlg::IDC_UNITS));
        units->SelectKey(key);
        NMHDR note;
        units->SendNotifyRecord(units, CMenuListCtl::NM_CHOSEN, &note);
    }
    Frame FrameOf(const std::shared_ptr<jvqImage::IFrameObject> &object) { return page->FrameOf(object); }

    CanvasFixture fixture;
    ToolsBarDesign design;
    CDesignToolsDlg bar;
    BracketCounter brackets{&design};
    std::shared_ptr<jvqImage::CompositeImage> page;
    std::shared_ptr<jvqImage::FillObject> box, other;
};

} // namespace

TEST(DesignToolsRules, DecimalsAnglesAndTurns)
{
    const struct {
        int units;
        int decimals;
    } decimals[] = {{1, 2}, {3, 2}, {2, 1}, {4, 1}, {5, 0}, {0, 0}};
    for (const auto &d : decimals)
        EXPECT_EQ(CDesignToolsDlg::DecimalsFor(d.units), d.decimals) << d.units;
    // A small negative length that rounds to zero loses its minus sign: -0.001 with two decimals
    // is "0.00", not "-0.00".
    EXPECT_EQ(CDesignToolsDlg::FormatLength(-0.001, 3), QStringLiteral("0.00"));
    EXPECT_EQ(CDesignToolsDlg::FormatLength(-0.01, 4), QStringLiteral("0.0"));
    EXPECT_EQ(CDesignToolsDlg::FormatLength(2.345, 5), QStringLiteral("2"));
    EXPECT_EQ(CDesignToolsDlg::FormatLength(25.4, 4), QStringLiteral("25.4"));

    const struct {
        double turns;
        // Degrees run from -180 to 179, so half a turn in either direction is -180 and 0.75
        // becomes -90. They are rounded to the nearest: -0.0013 * 360 = -0.468 gives 0, while
        // -0.0014 * 360 = -0.504 gives -1.
        int degrees;
    } angles[] = {{0.5, -180}, {0.25, 90}, {-0.25, -90}, {0.75, -90}, {0, 0}, {-0.5, -180},
                  {-0.75, 90}, {1.0 / 360 * 179, 179}, {-0.0013, 0}, {-0.0014, -1}};
    for (const auto &a : angles)
        EXPECT_EQ(CDesignToolsDlg::DegreesFromTurns(a.turns), a.degrees) << a.turns;

    // The factor for one degree is a single-precision 1/360, so 90 degrees are deliberately not
    // expected to be exactly 0.25. Negative angles are first moved into the positive circle: -90
    // counts as 270 and gives about 0.75.
    EXPECT_NE(CDesignToolsDlg::TurnsFromDegrees(90), 0.25);
    EXPECT_NEAR(CDesignToolsDlg::TurnsFromDegrees(90), 0.25000000605, 1e-11);
    EXPECT_NEAR(CDesignToolsDlg::TurnsFromDegrees(-90), 0.75000001816, 1e-10);
    EXPECT_EQ(CDesignToolsDlg::TurnsFromDegrees(0), 0.0);
}

// The nudge is stored with its own unit, 0 for inch and 1 for millimetre, and converted to the
// unit asked for. The result is rounded to that unit's decimals: 0.25 inch is 6.35 mm and becomes
// 6.4.
TEST(DesignToolsRules, NudgeBySettingUnits)
{
    DesignerSettings &s = GetDesignerSettings();
    // A copy, whereas s refers to the global settings, so the last line can put the old values
    // back.
    const DesignerSettings saved = s;
    double x = 0, y = 0;
    s.nudgeAbsoluteUnits = 0;
    s.nudgeAbsoluteX = 0.1;
    s.nudgeAbsoluteY = 0.25;
    ASSERT_TRUE(CDesignToolsDlg::NudgeFor(4, x, y));
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_DOUBLE_EQ(y, 6.4);
    s.nudgeAbsoluteUnits = 1;
    s.nudgeAbsoluteX = 2.5;
    ASSERT_TRUE(CDesignToolsDlg::NudgeFor(3, x, y));
    EXPECT_DOUBLE_EQ(x, 0.1);
    // An unknown stored unit still succeeds but gives a nudge of 0. An unsuitable target unit,
    // such as 5 below, makes the call return false.
    s.nudgeAbsoluteUnits = 7;
    ASSERT_TRUE(CDesignToolsDlg::NudgeFor(3, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_FALSE(CDesignToolsDlg::NudgeFor(5, x, y));
    s = saved;
}

TEST_F(ToolsBarFixture, OneTurnedObjectShowsItsUnturnedCornerSizeAndAngle)
{
    EXPECT_FALSE(Edit(2802)->isEnabled());
    Select(box);
    EXPECT_EQ(bar.GetMode(), CDesignToolsDlg::MODE_OBJECT);
    EXPECT_EQ(Text(2802), QStringLiteral("1.00"));
    EXPECT_EQ(Text(2803), QStringLiteral("2.00"));
    EXPECT_EQ(Text(2804), QStringLiteral("3.00"));
    EXPECT_EQ(Text(2805), QStringLiteral("1.00"));
    EXPECT_EQ(Text(2807), QStringLiteral("-180") + QChar(0x00B0));
    EXPECT_EQ(Text(2810), QStringLiteral("0.1"));
    EXPECT_EQ(bar.GetUnitsKey(), 3);
    EXPECT_TRUE(Edit(2802)->isEnabled());
    EXPECT_TRUE(Edit(2807)->isEnabled());
    EXPECT_FALSE(bar.findChild<QPushButton *>(QString::number(CDesignToolsDlg::IDC_APPLY))->isEnabled()) << "nothing typed yet";
    EXPECT_TRUE(brackets.heard.isEmpty()) << "showing a selection changes nothing";
    // The bar shows -180, but the object must keep its exact 0.5: showing a selection may not
    // write the rounded angle back.
    EXPECT_EQ(FrameOf(box).rotation, 0.5);

    // Two objects: nothing shown, the nudge fields kept.
    fixture.canvas.SelectItemsAt({1, 2});
    ShowSelection();
    EXPECT_EQ(bar.GetMode(), CDesignToolsDlg::MODE_NONE);
    EXPECT_TRUE(Text(2802).isEmpty());
    EXPECT_TRUE(Text(2804).isEmpty());
    EXPECT_EQ(Text(2810), QStringLiteral("0.1"));
    EXPECT_FALSE(Edit(2804)->isEnabled());
}

TEST_F(ToolsBarFixture, TypedAngleAppliesTheSinglePrecisionTurnAsOneChange)
{
    Select(other);
    Type(2807, QStringLiteral("90"));
    EXPECT_EQ(FrameOf(other).rotation, 0.0) << "typing alone turns nothing";
    Enter(2807);
    EXPECT_NEAR(FrameOf(other).rotation, 0.25000000605, 1e-11);
    EXPECT_NE(FrameOf(other).rotation, 0.25);
    // The page keeps a frame in the placement as well, and the two have to agree after a turn.
    EXPECT_EQ(page->PlacementOf(other).frame.rotation, FrameOf(other).rotation);
    EXPECT_EQ(brackets.heard, QStringList({"begin", "end"}));
    // A step of the up-down edit applies at once.
    brackets.heard.clear();
    Select(other);
    // The step goes from 90 to 91 degrees without Enter, and it has to raise a bracket pair of its
    // own.
    QTest::keyClick(Edit(2807), Qt::Key_Up);
    EXPECT_EQ(brackets.heard, QStringList({"begin", "end"}));
    EXPECT_NEAR(FrameOf(other).rotation, 91 * double(0.0027777778f), 1e-11);
}

TEST_F(ToolsBarFixture, EnterAppliesOffsetsAndSizeAndNoNumberChangesNothing)
{
    Select(other);
    Type(2802, QStringLiteral("0.5"));
    EXPECT_TRUE(bar.findChild<QPushButton *>(QString::number(CDesignToolsDlg::IDC_APPLY))->isEnabled());
    Type(2805, QStringLiteral("3"));
    Enter(2805);
    const Frame moved = FrameOf(other);
    // Offset and size are applied together from the top left corner. The left edge 0.5 plus half
    // the width 2 gives 1.5; the top stays at 5, and half the new height 3 puts the centre at 6.5.
    EXPECT_DOUBLE_EQ(moved.cx, 0.5 + 1.0);
    EXPECT_DOUBLE_EQ(moved.cy, 5 + 1.5);
    EXPECT_DOUBLE_EQ(moved.height, 3);
    EXPECT_EQ(page->PlacementOf(other).kind, 1);
    EXPECT_EQ(brackets.heard, QStringList({"begin", "end"}));

    brackets.heard.clear();
    Select(other);
    Type(2804, QStringLiteral("abc"));
    Enter(2804);
    Type(2805, QStringLiteral("-2"));
    QTest::mouseClick(bar.findChild<QPushButton *>(QString::number(CDesignToolsDlg::IDC_APPLY)), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(FrameOf(other).width, 2) << "a width that is no number is not applied";
    EXPECT_DOUBLE_EQ(FrameOf(other).height, 3);
    // Neither "abc" nor a negative height is a usable size, so nothing is left to apply and not
    // even an empty begin and end pair may be raised.
    EXPECT_TRUE(brackets.heard.isEmpty());
}

TEST_F(ToolsBarFixture, InchToMmConvertsFieldsAndNudgeAndTypedNudgeIsStoredPositive)
{
    Select(box);
    ChooseUnits(4);
    EXPECT_EQ(Text(2802), QStringLiteral("25.4"));
    EXPECT_EQ(Text(2803), QStringLiteral("50.8"));
    EXPECT_EQ(Text(2804), QStringLiteral("76.2"));
    EXPECT_EQ(Text(2810), QStringLiteral("2.5"));
    EXPECT_EQ(Text(2807), QStringLiteral("-180") + QChar(0x00B0)) << "the angle is not touched";
    // Enter in a field that was not edited still applies all the shown values, so switching the
    // unit and pressing Enter rewrites the frame in millimetres.
    Enter(2802);
    const Frame mm = FrameOf(box);
    EXPECT_EQ(mm.units, jvqImage::UNITS_MM);
    EXPECT_NEAR(mm.width, 76.2, 1e-9);
    // The angle goes through the degrees shown and back, so it equals the single-precision result
    // for -180 and not the 0.5 the box started with.
    EXPECT_EQ(mm.rotation, CDesignToolsDlg::TurnsFromDegrees(-180)) << "the shown angle is applied";

    // A nudge is stored while it is being typed, without Enter. The minus sign is dropped, and the
    // unit stored with it is the one the bar shows, here millimetre.
    Type(2811, QStringLiteral("-0.3"));
    EXPECT_DOUBLE_EQ(GetDesignerSettings().nudgeAbsoluteY, 0.3);
    EXPECT_EQ(GetDesignerSettings().nudgeAbsoluteUnits, 1);
    Type(2811, QStringLiteral("0.4"));
    // The nudge is converted and rounded to two decimals: 0.4 / 25.4 = 0.0157 becomes 0.02, and
    // 2.5 / 25.4 = 0.098 becomes 0.1.
    ChooseUnits(3);
    EXPECT_EQ(Text(2810), QStringLiteral("0.1"));
    EXPECT_EQ(Text(2811), QStringLiteral("0.02"));
    Type(2810, QStringLiteral("0.2"));
    EXPECT_EQ(GetDesignerSettings().nudgeAbsoluteUnits, 0);
    EXPECT_DOUBLE_EQ(GetDesignerSettings().nudgeAbsoluteX, 0.2);
}

// On a 10 by 8 page a nudge of 20 is shown as the width 10, and the negative -1 as the height 8.
// Only the display is limited; the stored setting stays as it was.
TEST_F(ToolsBarFixture, ShownCompositeLimitsTheNudgeToItsSize)
{
    GetDesignerSettings().nudgeAbsoluteX = 20;
    GetDesignerSettings().nudgeAbsoluteY = -1;
    ImageCtlSet set(page);
    design.FireEvent(set);
    EXPECT_EQ(Text(2810), QStringLiteral("10"));
    EXPECT_EQ(Text(2811), QStringLiteral("8"));
    EXPECT_EQ(GetDesignerSettings().nudgeAbsoluteX, 20) << "showing stores nothing";
    // Without a composite there is no size to limit the nudge to, and the field is emptied.
    ImageCtlSet none(nullptr);
    design.FireEvent(none);
    EXPECT_TRUE(Text(2810).isEmpty());
}

TEST_F(ToolsBarFixture, PageItemSizeFollowsResizableVersionsAndDefaultSize)
{
    design.resizable = false;
    SelectPage();
    EXPECT_EQ(bar.GetMode(), CDesignToolsDlg::MODE_TEMPLATE);
    EXPECT_TRUE(Text(2802).isEmpty());
    EXPECT_EQ(Text(2804), QStringLiteral("10.00"));
    EXPECT_FALSE(Edit(2804)->isEnabled());
    EXPECT_FALSE(Edit(2802)->isEnabled());
    // Called directly, because the size fields are disabled: a page that is not resizable must
    // keep its size even when Apply runs.
    bar.Apply();
    EXPECT_EQ(page->GetSize().width, 10);

    design.resizable = true;
    SelectPage();
    EXPECT_TRUE(Edit(2804)->isEnabled());
    Type(2804, QStringLiteral("0"));
    Enter(2804);
    EXPECT_EQ(page->GetSize().width, 10) << "a zero width is never set";
    Type(2804, QStringLiteral("12"));
    Enter(2804);
    EXPECT_EQ(page->GetSize().width, 12);
    // One pair covers everything so far, which shows that neither the Apply on the fixed page nor
    // the zero width raised any events.
    EXPECT_EQ(brackets.heard, QStringList({"begin", "end"}));

    auto v1 = MakePage(10, 8);
    auto v2 = MakePage(8, 10);
    design.version1 = v1;
    design.version2 = v2;
    design.keepsDefault = true;
    SelectPage();
    // Only the height is typed; the width 12 comes from the page shown. Both versions receive the
    // same 12 by 9, without swapping the sides for the second one, which started as 8 by 10.
    Type(2805, QStringLiteral("9"));
    Enter(2805);
    EXPECT_EQ(v1->GetSize().width, 12);
    EXPECT_EQ(v1->GetSize().height, 9);
    EXPECT_EQ(v2->GetSize().width, 12);
    EXPECT_EQ(v2->GetSize().height, 9);
    const jvqImage::TJvqSize kept = GetDesignDefaultSize(5);
    EXPECT_EQ(kept.width, 12);
    EXPECT_EQ(kept.height, 9);
}
