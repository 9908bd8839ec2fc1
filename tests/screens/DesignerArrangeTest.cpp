// The designer view's commands over the selection: clipboard and stacking as one undo step
// each, fill modes, alignment and equal sizes against the last selected object, effects,
// masks and the conditional usage attributes.
#include "DesignerViewSupport.h"

#include "design/DesignEffectsModel.h"
#include "engine/components/DesignEffects.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PictureItem.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace designer_view_test;
using jvqImage::Frame;
using V = CDesignImageView;

namespace {

// Undoes through the view's own command until nothing is left, then redoes the same number, so the
// design ends in the state it had at the call. Steps already undone before the call are neither
// counted nor redone. Undo builds the objects anew, so a pointer taken earlier need not be the one
// on the page afterwards; fetch items by index again.
int ArrangeUndoSteps(CDesignImageView &view)
{
    // Counts the steps back to the start of the history, then redoes them all.
    int steps = 0;
    // Runs until the oldest state is reached, so every undo command has to use up a step.
    while (view.Undo().CanUndo()) {
        ExecuteCommand(view, ID_EDIT_UNDO);
        ++steps;
    }
    for (int i = 0; i < steps; ++i)
        ExecuteCommand(view, ID_EDIT_REDO);
    return steps;
}

// Reaches the effects through the IEffects interface, which the fills counted here implement. The
// cast result is used directly, so the object must be non-null and must have that interface.
int ArrangeEffectCount(const std::shared_ptr<jvqImage::IFrameObject> &object)
{
    return std::dynamic_pointer_cast<jvqImage::IEffects>(object)->GetEffectCount();
}

} // namespace

TEST(DesignerCommands, CutPasteAndOrderAreOneStepEach)
{
    ViewFixture fx;
    // Four unit squares with centres at x = 1.5, 3.5, 5.5 and 7.5, so a centre tells which square
    // it is.
    for (int i = 0; i < 4; ++i)
        AddFill(fx.Page(), 1 + 2 * i, 1, 1, 1);
    fx.Rebind();
    EXPECT_FALSE(fx.State(ID_EDIT_PASTE).enabled);

    // Index 0 is the page itself and child i has index i + 1, so this takes the first three
    // squares and leaves the one at 7.5.
    fx.Select({1, 2, 3});
    ASSERT_TRUE(fx.Run(ID_EDIT_CUT));
    EXPECT_EQ(fx.Page()->GetCount(), 1);
    EXPECT_EQ(fx.view.SelectionCount(), 0);
    // One step for three removed objects. The four additions made before Rebind are not in the
    // history, or the count would be higher.
    EXPECT_EQ(ArrangeUndoSteps(fx.view), 1);
    EXPECT_TRUE(fx.State(ID_EDIT_PASTE).enabled);

    ASSERT_TRUE(fx.Run(ID_EDIT_PASTE));
    ASSERT_EQ(fx.Page()->GetCount(), 4);
    // The pasted squares go above the survivor, which is now child 0, and keep their order and
    // places: children 1, 2 and 3 have centres 1.5, 3.5 and 5.5.
    for (int i = 1; i < 4; ++i) {
        EXPECT_NEAR(fx.FrameAt(i).cx, 1.5 + 2 * (i - 1), 1e-9) << i;
        EXPECT_NEAR(fx.FrameAt(i).cy, 1.5, 1e-9);
    }
    // The cut and the paste, one step each.
    EXPECT_EQ(ArrangeUndoSteps(fx.view), 2);

}

TEST(DesignerCommands, OrderCommandsMoveTwoOfFourInOneStep)
{
    // The expected orders come from moving child 0 first and child 2 second. To the top: 0 1 2 3
    // becomes 1 2 3 0, then 1 3 0 2. To the bottom: 0 stays, then 2 goes below it, giving 2 0 1 3.
    // Up: 1 0 2 3, then 1 0 3 2. Down: 0 is already lowest and stays, then 2 passes 1, giving 0 2
    // 1 3.
    struct Case {
        int id;
        std::vector<int> expected; // the first order's indices, bottom to top
    };
    // Children 0 and 2 are selected; each moves in selection order.
    const Case cases[] = {{V::ID_ORDER_TOP, {1, 3, 0, 2}}, {V::ID_ORDER_BOTTOM, {2, 0, 1, 3}},
                          {V::ID_ORDER_UP, {1, 0, 3, 2}}, {V::ID_ORDER_DOWN, {0, 2, 1, 3}}};
    for (const Case &c : cases) {
        // A new fixture for each command, so that the orders and the step counts do not add up.
        ViewFixture fx;
        for (int i = 0; i < 4; ++i)
            AddFill(fx.Page(), 1 + 2 * i, 1, 1, 1);
        fx.Rebind();
        fx.Select({1, 3});
        ASSERT_TRUE(fx.Run(c.id));
        std::vector<int> got;
        // Recovers the first index from the centre, as cx is 1.5 + 2 * index. The added 0.5 rounds
        // before the cast cuts off: 5.5 gives 2.5 and so 2.
        for (int i = 0; i < fx.Page()->GetCount(); ++i)
            got.push_back(int((fx.FrameAt(i).cx - 1.5) / 2 + 0.5));
        EXPECT_EQ(got, c.expected) << c.id;
        EXPECT_EQ(ArrangeUndoSteps(fx.view), 1) << c.id;
    }
}

TEST(DesignerCommands, FillModesOfImageObjects)
{
    ViewFixture fx;
    auto bitmap = jvqImage::CreateBitmap();
    auto picture = jvqImage::CreatePicture(bitmap);
    const Frame frame(jvqImage::UNITS_INCH, 2, 2, 2, 2, 0);
    fx.Page()->Add(picture, QString(), frame, jvqImage::Placement{1, frame});
    auto hole = jvqImage::CreateHolder(jvqImage::HolderKind::Hole);
    // The hole has the same frame as the picture. That does no harm here because objects are
    // selected by index and not by clicking.
    fx.Page()->Add(hole, QString(), frame, jvqImage::Placement{1, frame});
    AddFill(fx.Page(), 5, 5, 1, 1);
    fx.Rebind();

    // Item 3 is the plain fill, which has no image to fit, so the command is disabled.
    fx.Select({3});
    EXPECT_FALSE(fx.State(V::ID_IMAGE_FIT).enabled);
    fx.Select({1});
    ASSERT_TRUE(fx.Run(V::ID_IMAGE_FIT));
    // The three modes behave as a group: the one in force is checked and the other two are not.
    EXPECT_TRUE(fx.State(V::ID_IMAGE_FIT).checked);
    EXPECT_FALSE(fx.State(V::ID_IMAGE_FILL).checked);
    EXPECT_FALSE(fx.State(V::ID_IMAGE_STRETCH).checked);
    // The command changes the object in place, so the pointer held by the test sees the new mode.
    EXPECT_EQ(picture->GetFitMode(), 1);

    fx.Select({2});
    ASSERT_TRUE(fx.Run(V::ID_IMAGE_FILL));
    // A holder keeps its mode in a property of its own, yet the same commands set it and show it.
    EXPECT_EQ(hole->GetHolderFillMode(), 2);
    EXPECT_TRUE(fx.State(V::ID_IMAGE_FILL).checked);
}

TEST(DesignerCommands, AlignAndMatchGoByTheLastSelected)
{
    struct Case {
        const char *name;
        int id;
        Frame first;     // the object moved
        Frame reference; // selected last
        // The size rows keep the left and top edges and not the centre. With the same size, the
        // first object's edges at 4 and 4 stay, and a size of 4 x 1 puts its centre at (6, 4.5).
        // The width is taken over as a bare number: 3 inches becomes 3 mm, and the left edge at 40
        // mm gives a centre of 41.5.
        Frame expected;  // the first afterwards
    };
    const int in = jvqImage::UNITS_INCH, mm = 4;
    // Frames hold the centre, so an edge is half a size away. The inch reference spans 1 to 3
    // across and 0.5 to 1.5 down. Aligned left, a 2 wide object gets its centre at 1 + 1 = 2;
    // aligned right, at 3 - 1 = 2. Its top at 0.5 gives 1.5, its bottom at 1.5 gives 0.5. The
    // half-turned object moves by 5, from corner x = 6 to 1, so its centre goes from 5 to 0.
    const Case cases[] = {
        {"left", V::ID_ALIGN_LEFT, Frame(in, 5, 5, 2, 2, 0), Frame(in, 2, 1, 2, 1, 0), Frame(in, 2, 5, 2, 2, 0)},
        {"right", V::ID_ALIGN_RIGHT, Frame(in, 5, 5, 2, 2, 0), Frame(in, 2, 1, 2, 1, 0), Frame(in, 2, 5, 2, 2, 0)},
        {"top", V::ID_ALIGN_TOP, Frame(in, 5, 5, 2, 2, 0), Frame(in, 2, 1, 2, 1, 0), Frame(in, 5, 1.5, 2, 2, 0)},
        {"bottom", V::ID_ALIGN_BOTTOM, Frame(in, 5, 5, 2, 2, 0), Frame(in, 2, 1, 2, 1, 0), Frame(in, 5, 0.5, 2, 2, 0)},
        {"centres on a vertical line", V::ID_ALIGN_VCENTRE, Frame(in, 5, 5, 2, 2, 0), Frame(in, 2, 1, 2, 1, 0),
         Frame(in, 2, 5, 2, 2, 0)},
        {"centres on a horizontal line", V::ID_ALIGN_HCENTRE, Frame(in, 5, 5, 2, 2, 0), Frame(in, 2, 1, 2, 1, 0),
         Frame(in, 5, 1, 2, 2, 0)},
        // Half a turn: the turned top-left corner lies at the lower right, (6, 6).
        {"left of a half-turned object", V::ID_ALIGN_LEFT, Frame(in, 5, 5, 2, 2, 0.5), Frame(in, 2, 1, 2, 1, 0),
         Frame(in, 0, 5, 2, 2, 0.5)},
        {"same width across units", V::ID_SAME_WIDTH, Frame(mm, 50, 50, 20, 10, 0), Frame(in, 2, 1, 3, 1, 0),
         Frame(mm, 41.5, 50, 3, 10, 0)},
        {"same size keeps left and top", V::ID_SAME_SIZE, Frame(in, 5, 5, 2, 2, 0), Frame(in, 2, 1, 4, 1, 0),
         Frame(in, 6, 4.5, 4, 1, 0)},
        {"same angle", V::ID_SAME_ANGLE, Frame(in, 5, 5, 2, 2, 0), Frame(in, 2, 1, 4, 1, 0.25), Frame(in, 5, 5, 2, 2, 0.25)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture fx;
        auto first = jvqImage::CreateFill(0xff);
        auto reference = jvqImage::CreateFill(0xff00);
        fx.Page()->Add(first, QString(), c.first, jvqImage::Placement{1, c.first});
        fx.Page()->Add(reference, QString(), c.reference, jvqImage::Placement{1, c.reference});
        fx.Rebind();
        // The order matters: the second entry, the one selected last, is the reference.
        fx.Select({1, 2});
        EXPECT_TRUE(fx.State(c.id).enabled);
        ASSERT_TRUE(fx.Run(c.id));
        // Frames are compared by their descriptions, so a failure prints both in readable form.
        EXPECT_EQ(jvqImage::DescribeFrame(fx.FrameAt(0)), jvqImage::DescribeFrame(c.expected));
        // The placement carries a frame of its own, which has to follow the object's frame, while
        // its kind stays 1.
        EXPECT_EQ(jvqImage::DescribeFrame(fx.Page()->GetItemPlacement(0).frame), jvqImage::DescribeFrame(c.expected));
        // The reference itself never moves.
        EXPECT_EQ(jvqImage::DescribeFrame(fx.FrameAt(1)), jvqImage::DescribeFrame(c.reference));
        EXPECT_EQ(fx.Page()->GetItemPlacement(0).kind, 1);

        // One step; Undo and Redo give back frames and selection (the restored objects are
        // new ones, so the canvas selects them from the stored state).
        ASSERT_TRUE(fx.Run(ID_EDIT_UNDO));
        // With a single undo the history is empty, which proves that the command was one step.
        EXPECT_FALSE(fx.view.Undo().CanUndo());
        EXPECT_EQ(jvqImage::DescribeFrame(fx.FrameAt(0)), jvqImage::DescribeFrame(c.first));
        EXPECT_EQ(fx.Canvas()->GetSelectionIndices(), std::vector<int>({1, 2}));
        ASSERT_TRUE(fx.Run(ID_EDIT_REDO));
        EXPECT_EQ(jvqImage::DescribeFrame(fx.FrameAt(0)), jvqImage::DescribeFrame(c.expected));
        EXPECT_EQ(fx.Canvas()->GetSelectionIndices(), std::vector<int>({1, 2}));
    }
    // One object, or the page among them: disabled.
    ViewFixture fx;
    AddFill(fx.Page(), 1, 1, 1, 1);
    fx.Rebind();
    fx.Select({1});
    EXPECT_FALSE(fx.State(V::ID_ALIGN_LEFT).enabled);
    fx.Select({0, 1});
    EXPECT_FALSE(fx.State(V::ID_SAME_WIDTH).enabled);
}

TEST(DesignerCommands, SetEffectsIsOneStepAndCancelNone)
{
    ViewFixture fx;
    AddFill(fx.Page(), 1, 1, 2, 2);
    fx.Rebind();
    fx.Select({1});
    // Some history to keep.
    for (int i = 0; i < 3; ++i)
        fx.Page()->SetItemFrame(0, Frame(jvqImage::UNITS_INCH, 2 + 0.1 * i, 2, 2, 2, 0));
    // Each frame change above was recorded as a step of its own, which gives the count the later
    // checks build on.
    ASSERT_EQ(ArrangeUndoSteps(fx.view), 3);

    // Forty previews (more than the ring holds) and OK: one step, the history before it kept.
    fx.dialogs.onEffects = [](CDesignEffects &model, const std::function<void()> &preview) {
        // The shadow is switched on for even passes, so the last pass, 39, leaves it off. The
        // dialog then has to switch it on again before it returns.
        for (int i = 0; i < 40; ++i) {
            model.dropShadow.on = (i % 2) == 0;
            preview();
        }
        model.dropShadow.on = true;
        preview();
        return true;
    };
    // Cleared first, so that the modified flag checked below can only come from the command.
    fx.design->SetModifiedFlag(false);
    ASSERT_TRUE(fx.Run(V::ID_EFFECTS_SET));
    EXPECT_EQ(ArrangeEffectCount(fx.Page()->GetItem(0)), 1);
    EXPECT_EQ(ArrangeUndoSteps(fx.view), 4);
    EXPECT_TRUE(fx.design->IsModified());

    // Cancel after previews: the effects of before, no step, the design as modified as it was.
    fx.design->SetModifiedFlag(false);
    // Replaces the earlier handler. Its preview removes the shadow, so the count of one below
    // shows that cancelling brought it back.
    fx.dialogs.onEffects = [](CDesignEffects &model, const std::function<void()> &preview) {
        model.dropShadow.on = false;
        preview();
        return false;
    };
    // Run reports true although the dialog was cancelled, so its result does not tell OK from
    // Cancel.
    ASSERT_TRUE(fx.Run(V::ID_EFFECTS_SET));
    EXPECT_EQ(ArrangeEffectCount(fx.Page()->GetItem(0)), 1);
    EXPECT_FALSE(fx.design->IsModified());
    EXPECT_EQ(ArrangeUndoSteps(fx.view), 4);
}

TEST(DesignerCommands, PastedEffectsFollowTheUnitsKind)
{
    ViewFixture fx;
    const auto inch = AddFill(fx.Page(), 1, 1, 2, 2);
    // Added before Rebind, so the effect is not an undo step and the paste below is the only one.
    std::dynamic_pointer_cast<jvqImage::IEffects>(inch)->AddEffect(components::CreateEffect(components::EffectKind::DropShadow));
    fx.Rebind();
    fx.Select({1});
    ASSERT_TRUE(fx.Run(V::ID_EFFECTS_COPY));
    ASSERT_TRUE(fx.Run(V::ID_EFFECTS_PASTE));
    // Pasting replaces the effects. Were they added, the object would now have two.
    EXPECT_EQ(ArrangeEffectCount(fx.Page()->GetItem(0)), 1);
    EXPECT_EQ(ArrangeUndoSteps(fx.view), 1);

    // The copied effects are the view's, whatever template it edits next; nothing was copied
    // from an object in abstract units, so an abstract one loses its effects.
    SetDesignDefaultSize(6, jvqImage::TJvqSize(jvqImage::UNITS_ABSTRACT, 10, 8, 0));
    // The default size set just above gives the new block abstract units. The defaults are shared
    // settings, so they are reset as soon as the block exists.
    auto block = NewDesignOfKind(6);
    ResetDesignDefaultSizes();
    ASSERT_NE(block, nullptr);
    fx.view.SetDesign(block.get());
    const auto abstract = AddFill(fx.view.GetDesignImage(), 1, 1, 2, 2, 0, jvqImage::UNITS_ABSTRACT);
    std::dynamic_pointer_cast<jvqImage::IEffects>(abstract)->AddEffect(components::CreateEffect(components::EffectKind::Outline));
    // Set once more after the fill was added, so that the view takes in the new object and index 1
    // can be selected.
    fx.view.SetDesign(block.get());
    fx.Select({1});
    ASSERT_EQ(fx.view.SelectionCount(), 1);
    ASSERT_TRUE(fx.Run(V::ID_EFFECTS_PASTE));
    EXPECT_EQ(ArrangeEffectCount(fx.view.GetDesignImage()->GetItem(0)), 0);
    // The view works on a raw pointer and the block is destroyed before the fixture, so the
    // fixture's own design must be put back first.
    fx.view.SetDesign(fx.design.get());
}

TEST(DesignerCommands, MasksOfPicturesAndMaskedObjects)
{
    ViewFixture fx;
    auto bitmap = jvqImage::CreateBitmap();
    auto picture = jvqImage::CreatePicture(bitmap);
    const Frame frame(jvqImage::UNITS_INCH, 2, 2, 2, 2, 0);
    fx.Page()->Add(picture, QString(), frame, jvqImage::Placement{1, frame});
    auto hole = jvqImage::CreateHolder(jvqImage::HolderKind::Hole);
    // Placed 4 inches to the right of the picture, so that a click at (2, 2) can only meet the
    // picture.
    const Frame right(jvqImage::UNITS_INCH, 6, 2, 2, 2, 0);
    fx.Page()->Add(hole, QString(), right, jvqImage::Placement{1, right});
    fx.Rebind();

    fx.Select({1});
    ASSERT_TRUE(fx.Run(V::ID_SET_MASK));
    // The picture asks for its bitmap's mask, while the hole below, having no bitmap, asks for the
    // image mask.
    EXPECT_EQ(fx.dialogs.calls, QStringList({"bitmapMask"}));

    fx.dialogs.calls.clear();
    fx.dialogs.newMask = jvqImage::CreateBitmap();
    fx.Select({2});
    ASSERT_TRUE(fx.Run(V::ID_SET_MASK));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"imageMask"}));
    EXPECT_EQ(hole->GetMask(), fx.dialogs.newMask);

    // Shift and a double click on a picture edit its bitmap's mask.
    fx.dialogs.calls.clear();
    fx.Select({1});
    QTest::mouseDClick(fx.Canvas(), Qt::LeftButton, Qt::ShiftModifier, At(2, 2));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"bitmapMask"}));

    // Set mask with Shift held on a picture (a masked object too) opens the image mask dialog.
    fx.dialogs.calls.clear();
    // The double click was the last event the canvas got and it had Shift down, so the command
    // that follows still counts Shift as held.
    ASSERT_EQ(fx.view.SelectionCount(), 1);
    ASSERT_TRUE(fx.Run(V::ID_SET_MASK));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"imageMask"}));
    // If the page no longer held this very picture, null would be compared with the new mask and
    // the check would fail, instead of reading a detached object.
    EXPECT_EQ(fx.Page()->GetItem(0) == picture ? picture->GetMask() : nullptr, fx.dialogs.newMask);
    // Shift let go.
    QTest::mouseMove(fx.Canvas(), At(8, 7));
    fx.dialogs.calls.clear();
    ASSERT_TRUE(fx.Run(V::ID_SET_MASK));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"bitmapMask"}));
}

TEST(DesignerCommands, UsageAttributesOfPageObjects)
{
    ViewFixture fx;
    const auto fill = AddFill(fx.Page(), 1, 1, 1, 1);
    auto hole = jvqImage::CreateHolder(jvqImage::HolderKind::Hole);
    const Frame frame(jvqImage::UNITS_INCH, 6, 2, 2, 2, 0);
    fx.Page()->Add(hole, QString(), frame, jvqImage::Placement{1, frame});
    auto area = jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks);
    fx.Page()->Add(area, QString(), frame, jvqImage::Placement{1, frame});
    fx.Rebind();

    // Item 2 is the hole and item 3 the area; neither takes the attributes, whereas the fill does.
    fx.Select({2});
    EXPECT_FALSE(fx.State(V::ID_OBJECT_USAGE).enabled);
    fx.Select({3});
    EXPECT_FALSE(fx.State(V::ID_OBJECT_USAGE).enabled);
    fx.Select({1});
    ASSERT_TRUE(fx.State(V::ID_OBJECT_USAGE).enabled);

    // The stored text is the number of the choice and the number of its condition, both from 0.
    // "1/0" is the unfeatured list when on; choice 0 with condition 1 is written back as "0/1".
    fill->SetProperty(QStringLiteral("usage"), Variant(QStringLiteral("1/0")));
    fx.dialogs.usageBasedOn = 0;
    fx.dialogs.usageCondition = 1;
    fx.dialogs.usageWatermark = true;
    ASSERT_TRUE(fx.Run(V::ID_OBJECT_USAGE));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"usage 1/0 0"}));
    // Checked with an assertion because the lines below index both entries.
    ASSERT_EQ(fx.dialogs.choices.size(), 2u);
    EXPECT_EQ(fx.dialogs.choices[0].basedOn, QStringLiteral("Rotated composite ..."));
    EXPECT_EQ(fx.dialogs.choices[0].conditions,
              QStringList({"for rotated subject page version", "for general static page version"}));
    EXPECT_EQ(fx.dialogs.choices[1].basedOn, QStringLiteral("Unfeatured list ..."));
    EXPECT_EQ(fx.dialogs.choices[1].conditions, QStringList({"when unfeatured list is on", "when unfeatured list is off"}));
    EXPECT_EQ(fill->GetProperty(QStringLiteral("usage")).Text(), QStringLiteral("0/1"));
    const Variant mark = fill->GetProperty(QStringLiteral("watermark"));
    EXPECT_EQ(mark.Type(), VT_BOOL);
    // A true VT_BOOL is stored as -1, not as 1.
    EXPECT_EQ(mark.boolVal(), -1);

    fx.dialogs.calls.clear();
    // With -1 for both numbers there is no condition. The property is then emptied, and so is the
    // watermark, which is not stored as false.
    fx.dialogs.usageBasedOn = -1;
    fx.dialogs.usageCondition = -1;
    fx.dialogs.usageWatermark = false;
    ASSERT_TRUE(fx.Run(V::ID_OBJECT_USAGE));
    EXPECT_EQ(fx.dialogs.calls, QStringList({"usage 0/1 1"}));
    EXPECT_TRUE(fill->GetProperty(QStringLiteral("usage")).IsEmpty());
    EXPECT_TRUE(fill->GetProperty(QStringLiteral("watermark")).IsEmpty());

    // Not on a composite block.
    ViewFixture block(MakeTemplate(6));
    AddFill(block.Page(), 1, 1, 1, 1);
    block.Rebind();
    block.Select({1});
    EXPECT_FALSE(block.State(V::ID_OBJECT_USAGE).enabled);
}

TEST(DesignerCommands, CutMarksExtraSizesAndTheSystemClipboard)
{
    ViewFixture fx;
    AddFill(fx.Page(), 1, 1, 1, 1);
    fx.Rebind();
    // Only the designer's own clipboard enables Paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("some text"));
    EXPECT_FALSE(fx.State(ID_EDIT_PASTE).enabled);

    // Cancel in the cut-marks dialog keeps the marks; OK takes them.
    ASSERT_TRUE(fx.State(V::ID_CUT_MARKS).enabled);
    // A copy, so later changes to the design cannot alter what is compared.
    const CUTMARKS before = fx.design->GetCutMarks();
    fx.dialogs.answer = false;
    ASSERT_TRUE(fx.Run(V::ID_CUT_MARKS));
    EXPECT_TRUE(fx.design->GetCutMarks() == before);
    // The dialog did open, so the unchanged marks are due to its answer.
    EXPECT_EQ(fx.dialogs.calls, QStringList({"cutMarks"}));

    // Extra sizes on a composite page only, and only with a dialog to run.
    fx.dialogs.answer = true;
    EXPECT_TRUE(fx.State(V::ID_EXTRA_SIZES).enabled);
    ASSERT_TRUE(fx.Run(V::ID_EXTRA_SIZES));
    // Looks for the entry only, since the list still holds the cut-marks call from before.
    EXPECT_TRUE(fx.dialogs.calls.contains(QStringLiteral("extraSizes")));
    {
        // Dialogs that say they cannot run leave the two commands disabled.
        fx.dialogs.canEditExtraSizes = false;
        fx.dialogs.canEditObjectUsage = false;
        EXPECT_FALSE(fx.State(V::ID_EXTRA_SIZES).enabled);
        // A fill on a composite page would enable the usage command, so only the dialogs' refusal
        // can disable it here.
        fx.Select({1});
        EXPECT_FALSE(fx.State(V::ID_OBJECT_USAGE).enabled);
        fx.dialogs.canEditExtraSizes = true;
        fx.dialogs.canEditObjectUsage = true;
    }
    ViewFixture block(MakeTemplate(6));
    EXPECT_FALSE(block.State(V::ID_EXTRA_SIZES).enabled);
}
