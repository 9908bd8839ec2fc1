// The designer's binding to its design, its clipboard and its undo history, compared by the
// engine's own account of each composite (DescribeObject).
#include "DesignerCanvasSupport.h"

#include "design/Design.h"
#include "engine/imaging/ImageParse.h"
#include "screens/designer/DesignClipboard.h"
#include "screens/designer/DesignUser.h"

#include <gtest/gtest.h>

using namespace designer_canvas_test;
using jvqImage::Frame;

namespace {

// The smallest design a CDesignUser can be bound to: every question about its kind gets a fixed
// answer. GetCutMarks hands out a reference to m_marks, so the marks live as long as the design.
class EditingDesign : public CDesignInstance
{
public:
    int GetKind() const override { return 0; }
    bool UsesAbstractUnits() const override { return false; }
    bool KindFlag() const override { return false; }
    bool IsEmbeddedKind() const override { return false; }
    bool SupportsCutMarks() const override { return true; }
    const CUTMARKS &GetCutMarks() const override { return m_marks; }
    CUTMARKS m_marks;
};

// Writes down each call it gets as a word in heard, in order of arrival, so a test can compare the
// whole sequence with one list. A missing, extra or misplaced call then shows up equally.
class RecordingUser : public CDesignUser
{
public:
    explicit RecordingUser(CDesignInstance *design = nullptr) : CDesignUser(design) {}
    void OnAttached(EventSource *) override { heard << "attached"; }
    void OnDetached(EventSource *) override { heard << "detached"; }
    int32_t OnEvent(EventSource *, Event *event) override
    {
        heard << (IsEventOf<DesignMultipleBegin>(event) ? "begin" : "other");
        return 0;
    }
    QStringList heard;
};

QString Describe(const std::shared_ptr<jvqImage::IImage> &image)
{
    return jvqImage::DescribeObject(image);
}

// The event lives on this function's stack, so a listener must not keep the pointer. The tests
// read heard straight after the call, which relies on FireEvent delivering before it returns.
void Fire(CDesignInstance &design)
{
    DesignMultipleBegin begin;
    design.FireEvent(begin);
}

} // namespace

TEST(DesignerBinding, UsersHearTheirDesignOnlyWhileBound)
{
    EditingDesign design;
    RecordingUser user;
    Fire(design);
    EXPECT_TRUE(user.heard.isEmpty());
    user.SetDesign(&design);
    Fire(design);
    EXPECT_EQ(user.heard, QStringList({"attached", "begin"}));

    user.heard.clear();
    // Binding the same design again is not skipped: the user leaves and joins once more, so it is
    // told detached and then attached.
    user.SetDesign(&design);
    EXPECT_EQ(user.heard, QStringList({"detached", "attached"}));

    user.heard.clear();
    user.SetDesign(nullptr);
    Fire(design);
    EXPECT_EQ(user.heard, QStringList({"detached"}));
    EXPECT_EQ(user.GetDesign(), nullptr);

    RecordingUser stays(&design);
    {
        RecordingUser goes(&design);
        // The unbound user no longer counts: the two sinks are stays and goes. When goes leaves
        // its block, its destructor must take it off the design, or the next event would call a
        // dead object.
        EXPECT_EQ(design.Sinks().size(), 2u);
    }
    stays.heard.clear();
    Fire(design);
    EXPECT_EQ(stays.heard, QStringList({"begin"}));
    EXPECT_EQ(design.Sinks().size(), 1u);
}

// The engine as the canvas relies on it: the flat parse lists the page, then each child by
// index with its own children after it; a frame change is told once, before the call returns.
TEST(DesignerEngineContract, FlatParseOrderAndOneChangePerFrame)
{
    auto page = MakePage(10, 8);
    auto a = AddBox(page, 1, 1, 1, 1);
    auto inner = MakePage(2, 2);
    auto c = AddBox(inner, 0, 0, 1, 1);
    page->Add(inner, QString(), Frame(3, 5, 5, 2, 2), jvqImage::Placement{1, Frame(3, 5, 5, 2, 2)});
    auto b = AddBox(page, 7, 1, 1, 1);

    jvqImage::TJvqMapping mapping(jvqImage::RECT{20, 20, 520, 420});
    mapping.SetFrameToRect(Frame(3, 5, 4, 10, 8), mapping.rect);
    jvqImage::ImageParseItems items;
    jvqImage::ParseInto(page, mapping, Frame(3, 5, 4, 10, 8), 0x1001, items);
    ASSERT_EQ(items.Count(), 5);
    EXPECT_EQ(items.At(0)->Object().get(), static_cast<jvqImage::IFrameObject *>(page.get()));
    EXPECT_EQ(items.At(1)->Object(), a);
    EXPECT_EQ(items.At(2)->Object().get(), static_cast<jvqImage::IFrameObject *>(inner.get()));
    EXPECT_EQ(items.At(3)->Object(), c);
    EXPECT_EQ(items.At(4)->Object(), b);

    // The canvas keeps the page and its direct children only.
    CanvasFixture fx;
    fx.canvas.SetImage(page);
    // Four of the parse's five: c lies inside inner and is left out, which moves b from index 4 to
    // index 3.
    ASSERT_EQ(fx.canvas.GetItemCount(), 4);
    EXPECT_EQ(fx.canvas.GetItemAt(3)->Object(), b);

    struct Counter : jvqImage::IImageEvents {
        void OnImageChanged(jvqImage::IFrameObject *) override { ++count; }
        int count = 0;
    };
    auto counter = std::make_shared<Counter>();
    const auto cookie = page->Advise(counter);
    page->SetFrameOf(a, Frame(3, 2, 2, 1, 1));
    EXPECT_EQ(counter->count, 1);
    page->Unadvise(cookie);
}

// ---- clipboard

TEST(DesignerClipboard, CopyKeepsTheSourceAndPasteAlwaysAddsClones)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto a = AddBox(page, 2, 2, 1, 1);
    auto b = AddBox(page, 4, 3, 2, 1, kBlueRef);
    fx.canvas.SetImage(page);
    CDesignClipboard clipboard;

    // Nothing is selected yet. Copying that leaves the clipboard empty, yet the page is still
    // remembered as the source.
    clipboard.Copy(page, fx.canvas.GetSelection());
    EXPECT_TRUE(clipboard.IsEmpty());
    EXPECT_TRUE(clipboard.IsSource(page));

    // Canvas item 0 is the page itself, so items 1 and 2 are the page's children 0 and 1.
    fx.canvas.SelectItemsAt({1, 2});
    clipboard.Copy(page, fx.canvas.GetSelection());
    clipboard.Paste(page);
    clipboard.Paste(page);
    ASSERT_EQ(page->GetCount(), 6);
    for (int i = 2; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Pastes append in copy order: children 2 and 3 are the first paste, 4 and 5 the second,
        // so the remainder by 2 leads back to the original, for instance 5 to 1.
        const int original = i % 2;
        EXPECT_NE(page->GetItem(i), page->GetItem(original));
        const Frame f = page->GetItemFrame(i), o = page->GetItemFrame(original);
        EXPECT_NEAR(f.cx, o.cx, 1e-12);
        EXPECT_NEAR(f.cy, o.cy, 1e-12);
        EXPECT_NEAR(f.width, o.width, 1e-12);
        EXPECT_EQ(jvqImage::DescribeObject(page->GetItem(i)), jvqImage::DescribeObject(page->GetItem(original)));
    }
    EXPECT_NE(page->GetItem(2), page->GetItem(4));
}

TEST(DesignerClipboard, PasteElsewhereScalesAndNeverSharesObjects)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto a = AddBox(page, 2, 2, 1, 1);
    // A millimetre object on an inch page.
    auto mm = jvqImage::CreateFill(kBlueRef);
    const Frame mmFrame(4, 6.5 * 25.4, 2.5 * 25.4, 25.4, 25.4);
    page->Add(mm, QString(), mmFrame, jvqImage::Placement{1, mmFrame});
    fx.canvas.SetImage(page);
    fx.canvas.SelectItemsAt({1, 2});
    CDesignClipboard clipboard;
    clipboard.Copy(page, fx.canvas.GetSelection());

    auto half = MakePage(5, 4);
    clipboard.Paste(half);
    ASSERT_EQ(half->GetCount(), 2);
    // The target is half as wide and half as high, so frames are scaled by 0.5: centre 2.5 becomes
    // 1.25 and width 1 becomes 0.5.
    const Frame h = half->GetItemFrame(0);
    EXPECT_EQ(h.units, 3);
    EXPECT_NEAR(h.cx, 1.25, 1e-12);
    EXPECT_NEAR(h.cy, 1.25, 1e-12);
    EXPECT_NEAR(h.width, 0.5, 1e-12);

    auto other = MakePage(10, 8);
    clipboard.Paste(other);
    clipboard.Paste(other);
    ASSERT_EQ(other->GetCount(), 4);
    // The page size is the same, so only the units change: 6.5 * 25.4 millimetres comes back as
    // 6.5 inches, in units 3 like the page.
    const Frame m = other->GetItemFrame(1);
    EXPECT_EQ(m.units, 3);
    EXPECT_NEAR(m.cx, 6.5, 1e-12);
    EXPECT_NEAR(m.cy, 2.5, 1e-12);
    EXPECT_NEAR(m.width, 1, 1e-12);
    // Every pasted object stands alone: none is the original, none another paste.
    EXPECT_NE(other->GetItem(0), other->GetItem(2));
    EXPECT_NE(other->GetItem(0), page->GetItem(0));
    EXPECT_NE(half->GetItem(0), other->GetItem(0));
    // Moves the box of the second paste. The first paste's box and the source must both stay at
    // 2.5, which would fail if they shared a frame or an object.
    other->SetFrameOf(other->GetItem(2), Frame(3, 9, 7, 1, 1));
    EXPECT_NEAR(other->GetItemFrame(0).cx, 2.5, 1e-12);
    EXPECT_NEAR(page->GetItemFrame(0).cx, 2.5, 1e-12);
}

// ---- undo

TEST(DesignerUndo, RingOf32KeepsThirtyOneStepsAndDropsRedoOnRecord)
{
    auto page = MakePage(10, 8);
    auto box = AddBox(page, 0, 0, 1, 1);
    CDesignUndo undo(32);
    undo.Record(page);
    undo.SetSelection({1});
    EXPECT_EQ(undo.GetSelection(), nullptr);
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_FALSE(undo.CanRedo());

    undo.Reset(page);
    ASSERT_NE(undo.GetSelection(), nullptr);
    EXPECT_TRUE(undo.GetSelection()->empty());
    // Centres run from 0.6 to 3.6 in 31 records. With the base state from Reset at 0.5 that fills
    // all 32 places, which leaves 31 steps to undo.
    for (int i = 1; i <= 31; ++i) {
        page->SetItemFrame(0, Frame(3, 0.5 + i * 0.1, 0.5, 1, 1));
        undo.Record(page);
    }
    int steps = 0;
    while (undo.CanUndo()) {
        undo.Undo(page);
        ++steps;
    }
    EXPECT_EQ(steps, 31);
    EXPECT_NEAR(page->GetItemFrame(0).cx, 0.5, 1e-12);
    while (undo.CanRedo())
        undo.Redo(page);
    page->SetItemFrame(0, Frame(3, 9, 0.5, 1, 1));
    undo.Record(page); // the 32nd drops the oldest
    steps = 0;
    while (undo.CanUndo()) {
        undo.Undo(page);
        ++steps;
    }
    EXPECT_EQ(steps, 31);
    // The base at 0.5 made room for the state at 9, so the oldest one left is the first record,
    // 0.5 + 1 * 0.1 = 0.6.
    EXPECT_NEAR(page->GetItemFrame(0).cx, 0.6, 1e-12);

    // Undo then Record: nothing left to redo, and the redo states let go of their snapshots.
    for (int i = 0; i < 5; ++i)
        undo.Redo(page);
    // Five redos from the oldest state and two undos stop at state 3, counted from 0. Record keeps
    // states 0 to 3 and adds its own, so 5 are held and the 28 later ones are released.
    undo.Undo(page);
    undo.Undo(page);
    ASSERT_EQ(undo.HeldStates(), 32);
    undo.Record(page); // at the fourth step of 31
    EXPECT_FALSE(undo.CanRedo());
    EXPECT_EQ(undo.HeldStates(), 5);
    (void)box;
}

TEST(DesignerUndo, RestoreGivesBackNamesFramesPlacementsOrderAndSize)
{
    auto page = MakePage(10, 8);
    AddBox(page, 1, 1, 1, 1);
    auto named = jvqImage::CreateFill(kBlueRef);
    const Frame f(3, 5, 5, 2, 2, 0.125);
    page->Add(named, QStringLiteral("logo"), f, jvqImage::Placement{1, Frame(3, 4, 4, 1, 1)});
    CDesignUndo undo(32);
    undo.Reset(page);
    const QString before = Describe(page);

    // Four kinds of change go into one Record, so a single Undo must take back order, name, page
    // size and the added box together.
    page->MoveToBottom(named);
    page->SetItemName(0, QStringLiteral("renamed"));
    page->SetSize(jvqImage::TJvqSize(3, 8, 10, 0));
    AddBox(page, 3, 3, 1, 1);
    undo.Record(page);
    const QString after = Describe(page);
    ASSERT_NE(before, after);

    undo.Undo(page);
    EXPECT_EQ(Describe(page), before);
    undo.Redo(page);
    EXPECT_EQ(Describe(page), after);
}

// An in-place edit of a restored object (fill mode, mask, pasted effects) must not reach the
// stored state.
TEST(DesignerUndo, InPlaceEditAfterUndoLeavesTheStoredStateAlone)
{
    auto page = MakePage(10, 8);
    auto box = AddBox(page, 1, 1, 1, 1);
    CDesignUndo undo(32);
    undo.Reset(page);
    const QString first = Describe(page);
    page->SetFrameOf(box, Frame(3, 4, 4, 1, 1));
    undo.Record(page);

    undo.Undo(page);
    ASSERT_EQ(Describe(page), first);
    auto restored = std::dynamic_pointer_cast<jvqImage::FillObject>(page->GetItem(0));
    ASSERT_TRUE(restored);
    restored->SetMode(jvqImage::FILL_FOUNTAIN);
    // Going forward and back again replaces the edited object with the stored state. Had Undo
    // handed out the stored object itself, the fountain mode would turn up in the description.
    undo.Redo(page);
    undo.Undo(page);
    EXPECT_EQ(Describe(page), first);
}

TEST(DesignerUndo, StoredSelectionSelectsTheRestoredObjects)
{
    CanvasFixture fx;
    auto page = MakePage(10, 8);
    auto a = AddBox(page, 1, 1, 1, 1);
    AddBox(page, 3, 1, 1, 1);
    fx.canvas.SetImage(page);
    CDesignUndo undo(32);
    undo.Reset(page);
    fx.canvas.SelectItemsAt({1, 2});
    // The selection is stored with the current state, so it is set after Reset and again after
    // Record. Positions are kept instead of objects because Undo may put other objects in their
    // place.
    undo.SetSelection(fx.canvas.GetSelectionIndices());
    page->SetFrameOf(a, Frame(3, 6, 6, 1, 1));
    undo.Record(page);
    undo.SetSelection(fx.canvas.GetSelectionIndices());

    // The undo changes the page without going through the canvas, so it is bracketed. The
    // selection is chosen only after the bracket closes.
    fx.canvas.BeginOutsideChanges();
    undo.Undo(page);
    fx.canvas.EndOutsideChanges();
    ASSERT_NE(undo.GetSelection(), nullptr);
    fx.canvas.SelectItemsAt(*undo.GetSelection());
    ASSERT_EQ(fx.canvas.GetSelectionIndices(), (std::vector<int>{1, 2}));
    EXPECT_EQ(fx.canvas.GetSelection().GetSize(), 2);
    const auto selected = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(fx.canvas.GetSelection().GetAt(0));
    EXPECT_EQ(selected->Object(), page->GetItem(0));
    ASSERT_TRUE(fx.canvas.CanDeleteSelection());
    fx.canvas.DeleteSelection();
    EXPECT_EQ(page->GetCount(), 0);
}

TEST(DesignerUndo, ResetWithoutCompositeFailsAfterReleasing)
{
    auto page = MakePage(10, 8);
    CDesignUndo undo(32);
    undo.Reset(page);
    undo.Record(page);
    // Two states are held at this point. Reset lets them go before it fails, so a caller that
    // catches the error has an empty history, not the old one.
    EXPECT_THROW(undo.Reset(nullptr), ComError);
    EXPECT_EQ(undo.HeldStates(), 0);
    EXPECT_FALSE(undo.CanUndo());
}
