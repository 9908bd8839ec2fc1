// Structure of layered page images: deep copies, parsing and the container operations.
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/ImageParse.h"
#include "engine/imaging/PageRender.h"
#include "engine/imaging/PictureItem.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using namespace jvqImage;

namespace {

// cx and cy are the frame's centre, not its corner, and r counts whole turns.
// RotatedParentPlacesItsChild shows that 0.25 is a quarter turn counterclockwise, with y running
// down.
Frame StructureInch(double cx, double cy, double w, double h, double r = 0) { return Frame(UNITS_INCH, cx, cy, w, h, r); }

Placement PlaceAt(const Frame &f) { return Placement{1, f}; }

// Direct handles to the nodes of one tree, so an edit can reach a node without walking down to it.
// The members are filled by position in CopyAndOriginalChangeApart, so their order matters there.
struct SampleTree
{
    std::shared_ptr<CompositeImage> page;
    std::shared_ptr<CompositeImage> group;
    std::shared_ptr<FillObject> background;
    std::shared_ptr<FillObject> inner;
    // One object held by two items of the page, misc/0 and misc/1.
    std::shared_ptr<FillObject> sharedFill;
};

// Builds a fresh tree on each call, so a test may edit it freely. The order of the Add calls fixes
// the item indices the tests use: background 0, group 1, shared fill 2 and 3.
SampleTree MakeSample()
{
    SampleTree t;
    t.page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    t.background = CreateFill(RGB(200, 200, 255));
    // UNITS_PARENT counts in fractions of the holder: centre 0.5, 0.5 and size 1 by 1 cover the
    // whole page.
    t.page->Add(t.background, "board/0", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});
    t.group = CreateCompositeImage(TJvqSize(UNITS_INCH, 2, 1));
    t.group->SetProperty("usage", Variant("1/2"));
    // Keeps the middle half of the width and the full height, which is 1 x 1 inch of the 2 x 1
    // inch group.
    t.group->SetClip(true, Frame(UNITS_PARENT, 0.5, 0.5, 0.5, 1));
    t.inner = CreateFill(RGB(255, 0, 0));
    t.inner->SetMode(FILL_FOUNTAIN);
    // A millimetre frame inside an inch group, turned by an eighth, while its placement frame is
    // unturned. The two frames differ, so one cannot pass for the other in a comparison.
    t.group->Add(t.inner, "inner", Frame(UNITS_MM, 10, 5, 20, 10, 0.125), PlaceAt(Frame(UNITS_MM, 10, 5, 20, 10)));
    t.page->Add(t.group, "block/0", StructureInch(4, 5, 2, 1, 0.25), PlaceAt(StructureInch(4, 5, 2, 1)));
    t.sharedFill = CreateFill(RGB(0, 128, 0));
    t.page->Add(t.sharedFill, "misc/0", StructureInch(1, 1, 1, 1), Placement{});
    t.page->Add(t.sharedFill, "misc/1", StructureInch(7, 10, 1, 1), Placement{});
    // The explicit 32-bit type matters because SharedObjectStaysSharedInTheCopy reads the value
    // back with lVal.
    t.page->SetProperty("_Tamon_IcmTransform", Variant(std::int32_t(-2)));
    return t;
}

// Descriptions are compared as text. Eight edits, each applied once to the original and once to
// the copy, give sixteen rounds.
TEST(ImagingPageDuplicate, CopyAndOriginalChangeApart)
{
    // Each edit is applied to one tree; the other's description must not move.
    const std::vector<std::pair<const char *, std::function<void(SampleTree &)>>> edits = {
        {"size", [](SampleTree &t) { t.page->SetSize(TJvqSize(UNITS_INCH, 11, 8.5)); }},
        {"property", [](SampleTree &t) { t.group->SetProperty("usage", Variant("2/2")); }},
        {"new property", [](SampleTree &t) { t.inner->SetProperty("name", Variant(3.5)); }},
        {"child colour", [](SampleTree &t) { t.inner->SetColor(0, RGB(1, 2, 3)); }},
        {"child frame", [](SampleTree &t) { t.group->SetItemFrame(0, Frame(UNITS_MM, 1, 1, 2, 2)); }},
        {"child removed", [](SampleTree &t) { t.page->RemoveAt(0); }},
        {"clip", [](SampleTree &t) { t.group->SetClip(false, Frame()); }},
        {"fit", [](SampleTree &t) { t.background->SetFitMode(FIT_STRETCH); }},
    };
    for (const auto &[what, edit] : edits) {
        SCOPED_TRACE(what);
        for (bool editOriginal : {true, false}) {
            // A new tree for every round keeps one edit from showing up in the next.
            SampleTree original = MakeSample();
            const QString before = DescribeObject(original.page);
            auto copy = std::dynamic_pointer_cast<CompositeImage>(original.page->Duplicate());
            // A failed ASSERT leaves the whole test, which is needed because the lines below
            // dereference the copy.
            ASSERT_TRUE(copy);
            ASSERT_EQ(DescribeObject(copy), before);

            // The handles of the copy are found by item index, in the order MakeSample added them.
            // The inner fill stays null here because it is reached through the copied group, which
            // must be looked up first.
            SampleTree copyTree{copy,
                                std::dynamic_pointer_cast<CompositeImage>(copy->GetItem(1)),
                                std::dynamic_pointer_cast<FillObject>(copy->GetItem(0)),
                                nullptr,
                                std::dynamic_pointer_cast<FillObject>(copy->GetItem(2))};
            copyTree.inner = std::dynamic_pointer_cast<FillObject>(copyTree.group->GetItem(0));

            SampleTree &edited = editOriginal ? original : copyTree;
            // The explicit conversion gives both arms of the conditional one type, the base
            // pointer that DescribeObject takes.
            std::shared_ptr<IFrameObject> other = editOriginal ? std::shared_ptr<IFrameObject>(copy) : original.page;
            edit(edited);
            // Without this check, an edit that leaves the description as it was would let the next
            // line pass while proving nothing.
            EXPECT_NE(DescribeObject(edited.page), before);
            EXPECT_EQ(DescribeObject(other), before);
        }
    }
}

TEST(ImagingPageDuplicate, PicturesCopyTheirPixels)
{
    QImage pixels(4, 2, QImage::Format_RGB888);
    pixels.fill(Qt::red);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(pixels);
    auto picture = CreatePicture(bitmap);
    // Values unlike the defaults, so that losing the crop or the aspect in the copy shows in the
    // text checked below.
    picture->SetCrop(CropSettings{0.1, 0.2, 1.5});
    picture->SetAspect(4, 5, true);
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    page->Add(picture, "bitmap/0", StructureInch(2, 2, 2, 2), Placement{});

    const auto copy = page->Duplicate();
    // The reference text is taken from the copy while both trees still agree. The later edits
    // touch the original alone.
    const QString before = DescribeObject(copy);
    EXPECT_EQ(before, DescribeObject(page));
    EXPECT_TRUE(before.contains("crop 0.1,0.2x1.5 aspect 4:5 1"));
    // QImage shares its data on copying and detaches on writing, so this fill alone would leave an
    // earlier QImage copy red. The SetImage call below is what hands over the blue pixels.
    pixels.fill(Qt::blue);
    bitmap->SetImage(pixels); // the original's pixels change under it
    picture->SetCrop(CropSettings{});
    EXPECT_EQ(DescribeObject(copy), before);
    EXPECT_NE(DescribeObject(page), before);
    const auto copied = std::dynamic_pointer_cast<PictureItem>(std::dynamic_pointer_cast<IImage>(copy)->GetItem(0));
    ASSERT_TRUE(copied);
    // Reads a pixel directly, so the proof that the copy kept its red image does not rest on the
    // description text alone.
    EXPECT_EQ(copied->GetBitmap()->GetImage().pixelColor(0, 0), QColor(Qt::red));
}

// A Duplicate that copied item by item would give two separate fills and fail the first
// comparison; one that reused the original's fill would fail the second.
TEST(ImagingPageDuplicate, SharedObjectStaysSharedInTheCopy)
{
    SampleTree t = MakeSample();
    auto copy = std::dynamic_pointer_cast<IImage>(t.page->Duplicate());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetItem(2), copy->GetItem(3));
    EXPECT_NE(copy->GetItem(2), t.page->GetItem(2));
    EXPECT_EQ(copy->GetProperty("_Tamon_IcmTransform").lVal(), -2);
}

// Puts the item first and then each child's whole subtree in list order, which is the depth-first
// order of the flat parse. It recurses once per level of the tree.
std::vector<std::shared_ptr<ImageParseItem>> Flatten(const std::shared_ptr<ImageParseItem> &item)
{
    std::vector<std::shared_ptr<ImageParseItem>> out{item};
    const auto children = item->Children();
    // Children() is null for a leaf, so the pointer is tested before Count() in the loop
    // condition.
    for (int i = 0; children && i < children->Count(); ++i) {
        auto below = Flatten(children->At(i));
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

TEST(ImagingPageParse, FlatListIsDepthFirstInDrawingOrderWithParents)
{
    SampleTree t = MakeSample();
    ImageParseItems flat;
    // With flags 0 every item lands in one list. The same call with PARSE_TREE further down puts
    // just the root there.
    ParseInto(t.page, TJvqMapping(RECT{0, 0, 100, 100}), Frame(UNITS_ABSTRACT, 0, 0, 1, 1), 0, flat);

    // root, board/0, block/0, inner, misc/0, misc/1
    ASSERT_EQ(flat.Count(), 6);
    const std::vector<std::shared_ptr<IFrameObject>> objects = {t.page, t.background, t.group, t.inner, t.sharedFill,
                                                                t.sharedFill};
    // Positions in the flat list, with -1 for no parent. The inner fill at 3 has parent 2, the
    // group, while the items after it return to the root at 0.
    const std::vector<int> parents = {-1, 0, 0, 2, 0, 0};
    for (int i = 0; i < flat.Count(); ++i) {
        SCOPED_TRACE(i);
        auto item = flat.At(i);
        EXPECT_EQ(item->Object(), objects[std::size_t(i)]);
        std::shared_ptr<IImageParseItem> parent;
        // The call succeeds for the root as well and hands back a null parent, so callers must
        // look at the pointer, not the result code.
        ASSERT_EQ(item->GetParent(&parent), S_OK);
        if (parents[std::size_t(i)] < 0) {
            EXPECT_FALSE(parent);
        } else {
            EXPECT_EQ(parent, flat.At(parents[std::size_t(i)]));
        }
    }
    // Items 4 and 5 hold the same object, so the name is what tells them apart.
    EXPECT_EQ(flat.At(5)->Name(), "misc/1");

    // The parse-item collection is reached through the common interface too.
    std::shared_ptr<IImageParseItem> third;
    // Indices in the Variant count from zero: 3 is the inner fill, and 6, tried below, is one past
    // the last of the six items.
    ASSERT_EQ(flat.Item(Variant(std::int32_t(3)), &third), S_OK);
    std::shared_ptr<IUnknown> object;
    ASSERT_EQ(third->GetItemObject(&object), S_OK);
    EXPECT_EQ(object, std::shared_ptr<IUnknown>(t.inner));
    EXPECT_EQ(flat.Item(Variant(std::int32_t(6)), &third), E_INVALIDARG);
    // Removing the root's entry takes out that one entry and leaves its descendants in the list,
    // so the count goes from 6 to 5.
    EXPECT_EQ(flat.Remove(Variant(std::int32_t(0))), S_OK);
    std::int32_t count = 0;
    flat.GetCount(&count);
    EXPECT_EQ(count, 5);

    // The tree form, flattened, is the flat form.
    ImageParseItems tree;
    ParseInto(t.page, TJvqMapping(RECT{0, 0, 100, 100}), Frame(UNITS_ABSTRACT, 0, 0, 1, 1), PARSE_TREE, tree);
    ASSERT_EQ(tree.Count(), 1);
    // A second flat parse is needed because the list above has lost its first entry.
    ImageParseItems flatAgain;
    ParseInto(t.page, TJvqMapping(RECT{0, 0, 100, 100}), Frame(UNITS_ABSTRACT, 0, 0, 1, 1), 0, flatAgain);
    const auto walked = Flatten(tree.At(0));
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(int(walked.size()), flatAgain.Count());
    for (int i = 0; i < flatAgain.Count(); ++i) {
        EXPECT_EQ(walked[std::size_t(i)]->Object(), flatAgain.At(i)->Object());
        EXPECT_EQ(DescribeFrame(walked[std::size_t(i)]->GetPlacedFrame()),
                  DescribeFrame(flatAgain.At(i)->GetPlacedFrame()));
    }
}

// Name and frame belong to the item and not to the object in it, so swapping objects must leave
// both as they were.
TEST(ImagingPageParse, FillingAnItemKeepsCountAndOrder)
{
    SampleTree t = MakeSample();
    ImageParseItems before;
    ParseInto(t.page, TJvqMapping(RECT{0, 0, 100, 100}), Frame(), 0, before);
    auto picture = CreateFill(RGB(9, 9, 9));
    // Two ways to fill an item: Replace finds it by the object it holds, Put by its name. The same
    // new fill goes into both places, one of them inside the group.
    t.page->Replace(t.background, picture);
    t.group->Put("inner", picture);
    ImageParseItems after;
    ParseInto(t.page, TJvqMapping(RECT{0, 0, 100, 100}), Frame(), 0, after);
    ASSERT_EQ(after.Count(), before.Count());
    for (int i = 0; i < after.Count(); ++i) {
        EXPECT_EQ(after.At(i)->Name(), before.At(i)->Name());
        EXPECT_EQ(DescribeFrame(after.At(i)->GetPlacedFrame()), DescribeFrame(before.At(i)->GetPlacedFrame()));
    }
    // Flat positions: 1 is board/0, and 3 is the inner fill below the group at 2.
    EXPECT_EQ(after.At(1)->Object(), picture);
    EXPECT_EQ(after.At(3)->Object(), picture);
}

TEST(ImagingPageParse, RotatedParentPlacesItsChild)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    auto parent = CreateCompositeImage(TJvqSize(UNITS_INCH, 2, 1));
    auto child = CreateFill(RGB(1, 1, 1));
    // The child's centre lies on the parent's upper left corner, and 25.4 mm makes it 1 inch
    // square. Being off centre, it has to move when the parent turns.
    parent->Add(child, "child", Frame(UNITS_MM, 0, 0, 25.4, 25.4), Placement{});
    page->Add(parent, "parent", StructureInch(4, 5, 2, 1, 0.25), Placement{});
    ImageParseItems items;
    // 100 pixels per inch over the page.
    TJvqMapping mapping(RECT{0, 0, 850, 1100});
    // 850 pixels over 8.5 inches and 1100 over 11 give the same scale both ways, so a turned frame
    // keeps its proportions.
    mapping.SetFrameToRect(StructureInch(4.25, 5.5, 8.5, 11), RECT{0, 0, 850, 1100});
    ParseInto(page, mapping, Frame(UNITS_ABSTRACT, 0, 0, 1, 1), 0, items);
    ASSERT_EQ(items.Count(), 3);
    const Frame placed = items.At(2)->GetPlacedFrame();
    EXPECT_EQ(placed.units, UNITS_INCH);
    // The corner lies (-1, -0.5) inches from the parent's centre. A quarter turn counterclockwise
    // makes that (-0.5, 1), and adding the centre (4, 5) gives (3.5, 6).
    EXPECT_NEAR(placed.cx, 3.5, 1e-9);
    EXPECT_NEAR(placed.cy, 6.0, 1e-9);
    EXPECT_NEAR(placed.width, 1.0, 1e-9);
    // The turns add up: 0.25 from the parent and 0 from the child.
    EXPECT_DOUBLE_EQ(placed.rotation, 0.25);
    const Frame device = items.At(2)->GetDeviceFrame();
    // The placed frame times 100 pixels per inch: 3.5 becomes 350, 6 becomes 600 and the width of
    // 1 becomes 100.
    EXPECT_NEAR(device.cx, 350, 1e-6);
    EXPECT_NEAR(device.cy, 600, 1e-6);
    EXPECT_NEAR(device.width, 100, 1e-6);

    // The frame of any object below an item, asked with its IUnknown.
    Frame found;
    // The search goes down from the item: the root finds its grandchild, while the parent's item
    // refuses the page, which lies above it.
    EXPECT_EQ(items.At(0)->GetObjectFrame(Variant::Object(VT_UNKNOWN, std::shared_ptr<IUnknown>(child)), &found), S_OK);
    EXPECT_NEAR(found.cy, 6.0, 1e-9);
    EXPECT_EQ(items.At(1)->GetObjectFrame(Variant::Object(VT_UNKNOWN, std::shared_ptr<IUnknown>(page)), &found),
              E_INVALIDARG);
}

// 300 pixels per inch over the letter page, as a page goes into a PDF.
TJvqMapping LetterAt300()
{
    TJvqMapping mapping(RECT{0, 0, 2550, 3300});
    // 2550 / 8.5 and 3300 / 11 are both 300. The page centre, (4.25, 5.5) inches, falls on pixel
    // (1275, 1650).
    mapping.SetFrameToRect(Inch(4.25, 5.5, 8.5, 11), RECT{0, 0, 2550, 3300});
    return mapping;
}

TEST(ImagingPageParse, ClipShapesAccumulateDownTheTreeAsDeviceFrames)
{
    SampleTree t = MakeSample();
    // A second clip below the group's own, so that the inner fill carries two.
    t.inner->SetClip(true, Frame(UNITS_PARENT, 0.5, 0.5, 0.5, 0.5));
    ImageParseItems items;
    ParseInto(t.page, LetterAt300(), Frame(), 0, items);
    // In these three items kind equals the number of clips met from the root down, the item's own
    // included: none for the background, one for the group, two for the inner fill.
    EXPECT_EQ(items.At(1)->GetClipShape().kind, 0);
    EXPECT_EQ(items.At(2)->GetClipShape().kind, 1);
    const ClipShape inner = items.At(3)->GetClipShape();
    EXPECT_EQ(inner.kind, 2);
    // Stops the test before the indexed reads below if a frame is absent. The frames run from the
    // outer clip to the inner one.
    ASSERT_EQ(inner.frames.size(), 2u);
    // The group's clip: its left-right middle half, turned with it about (4, 5) inches, in
    // pixels at the mapping's 300 per inch.
    EXPECT_EQ(inner.frames[0].units, UNITS_DEVICE);
    // Centre (4, 5) inches times 300 is (1200, 1500). The clip is half of the 2 inch width and all
    // of the 1 inch height, so 300 pixels each way.
    EXPECT_NEAR(inner.frames[0].cx, 1200, 1e-6);
    EXPECT_NEAR(inner.frames[0].cy, 1500, 1e-6);
    EXPECT_NEAR(inner.frames[0].width, 300, 1e-6);
    EXPECT_NEAR(inner.frames[0].height, 300, 1e-6);
    EXPECT_DOUBLE_EQ(inner.frames[0].rotation, 0.25);
    EXPECT_EQ(inner.frames[1].units, UNITS_DEVICE);
}

TEST(ImagingPageParse, TreeParseHasTheShapeAPageWalkerExpects)
{
    // The walk a PDF page takes: device frames at 300 per inch, children lists for groups
    // and null for leaves, a group's mask found on its item's object.
    SampleTree t = MakeSample();
    QImage maskImage(2, 2, QImage::Format_Grayscale8);
    maskImage.fill(0);
    auto mask = CreateBitmap();
    mask->SetImage(maskImage);
    // Set before the parse, and looked up afterwards from the group itself through MaskOf.
    t.group->SetMask(mask);
    ImageParseItems tree;
    ParseInto(t.page, LetterAt300(), Inch(4.25, 5.5, 8.5, 11), PARSE_TREE, tree);
    ASSERT_EQ(tree.Count(), 1);
    const auto root = tree.At(0);
    Frame frame;
    ASSERT_EQ(root->GetFrame(&frame), S_OK);
    EXPECT_EQ(frame.units, UNITS_DEVICE);
    // The root's frame is the whole page: centre 4.25 x 300 = 1275, width 8.5 x 300 = 2550.
    EXPECT_NEAR(frame.cx, 1275, 1e-6);
    EXPECT_NEAR(frame.width, 2550, 1e-6);
    std::shared_ptr<ImageParseItems> children;
    ASSERT_EQ(root->GetChildren(&children), S_OK);
    ASSERT_TRUE(children);
    ASSERT_EQ(children->Count(), 4); // board, block, misc/0, misc/1

    std::shared_ptr<ImageParseItems> none;
    // The result is S_OK even without children, so a walker has to test the list pointer.
    ASSERT_EQ(children->At(0)->GetChildren(&none), S_OK);
    EXPECT_EQ(none, nullptr) << "a leaf has no children list";

    const auto block = children->At(1);
    EXPECT_EQ(block->Object(), t.group);
    EXPECT_EQ(MaskOf(block->Object()), mask);
    ASSERT_EQ(block->GetFrame(&frame), S_OK);
    EXPECT_NEAR(frame.cx, 1200, 1e-6);
    EXPECT_NEAR(frame.cy, 1500, 1e-6);
    // The width is measured along the group's own axis before the turn: 2 inches x 300 = 600,
    // although the turned group is taller than wide on the page.
    EXPECT_NEAR(frame.width, 600, 1e-6);
    EXPECT_DOUBLE_EQ(frame.rotation, 0.25);
    std::shared_ptr<ImageParseItems> inGroup;
    ASSERT_EQ(block->GetChildren(&inGroup), S_OK);
    ASSERT_TRUE(inGroup);
    ASSERT_EQ(inGroup->Count(), 1);
    EXPECT_EQ(inGroup->At(0)->Object(), t.inner);
    EXPECT_EQ(inGroup->At(0)->Children(), nullptr);
    // Frame 0 is the group's clip, inherited by the inner fill, which has none of its own in this
    // test.
    EXPECT_EQ(inGroup->At(0)->GetClipShape().frames.at(0).units, UNITS_DEVICE);

    // An empty group is a leaf too.
    t.group->RemoveAll();
    ImageParseItems again;
    ParseInto(t.page, LetterAt300(), Frame(), PARSE_TREE, again);
    EXPECT_EQ(again.At(0)->Children()->At(1)->Children(), nullptr);
    EXPECT_EQ(again.At(0)->GetChildren(nullptr), E_POINTER);
}

TEST(ImagingPageContainer, RegisteredNamesAreSlotsThatFindAndPutSeeAndDrawingSkips)
{
    // A placeholder registered under a name without being placed is kept to be found by
    // that name; it must never cover the image it is registered in.
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4));
    auto placed = CreateFill(RGB(0, 0, 255));
    page->Add(placed, "corner", Inch(1, 1, 1, 1), Placement{});
    auto placeholder = CreateFill(RGB(255, 0, 0));
    // The object is not yet held by the page, so registering it appends a new item. The same call
    // for a held object, at the end of this test, renames its item.
    page->RegisterName("bitmap*", placeholder);
    ASSERT_EQ(page->GetCount(), 2);
    EXPECT_FALSE(page->IsRegisteredName(0));
    EXPECT_TRUE(page->IsRegisteredName(1));
    EXPECT_EQ(page->Find("bitmap*"), placeholder);

    ImageParseItems flat;
    ParseInto(page, TJvqMapping(RECT{0, 0, 400, 400}), Frame(), 0, flat);
    // The slot is counted by GetCount but gives no parse item, so container indices and parse
    // positions need not run in step.
    ASSERT_EQ(flat.Count(), 2); // the image and the placed fill
    EXPECT_EQ(flat.At(1)->Object(), placed);

    TJvqMapping mapping(RECT{0, 0, 400, 400});
    // 400 pixels over 4 inches is 100 per inch.
    mapping.SetFrameToRect(Inch(2, 2, 4, 4), RECT{0, 0, 400, 400});
    const QImage drawn = RenderToImage(page, mapping, Frame(), RenderOptions{}, 0);
    // Pixel (100, 100) is the point (1, 1) inch, the centre of the placed fill. Pixel (300, 300)
    // is (3, 3), outside that fill, and stays transparent unless the slot is drawn.
    EXPECT_EQ(drawn.pixel(100, 100), 0xFF0000FFu);
    EXPECT_EQ(qAlpha(drawn.pixel(300, 300)), 0) << "the registered object covered the image";

    // Put fills the slot; it stays a slot, in copies too.
    auto other = CreateFill(RGB(0, 255, 0));
    // The new fill takes over the slot's name but gets no place on the page, which is why the
    // drawing of the copy is still transparent at (300, 300).
    page->Put("bitmap*", other);
    EXPECT_EQ(page->Find("bitmap*"), other);
    EXPECT_TRUE(page->IsRegisteredName(1));
    const auto copy = std::dynamic_pointer_cast<CompositeImage>(page->Duplicate());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsRegisteredName(1));
    EXPECT_EQ(qAlpha(RenderToImage(copy, mapping, Frame(), RenderOptions{}, 0).pixel(300, 300)), 0);

    // Registering a placed object only names its item.
    page->RegisterName("renamed", placed);
    EXPECT_EQ(page->GetCount(), 2);
    EXPECT_EQ(page->GetItemName(0), "renamed");
    EXPECT_FALSE(page->IsRegisteredName(0));
}

// An image laid out in abstract units fills the place it is given: its space scaled
// uniformly to fit and centred there, whatever the units of that place.
TEST(ImagingPageParse, AbstractImageFillsItsPlace)
{
    struct Case
    {
        const char *what;
        Frame place;          // where the abstract 3 x 5 block lies on an inch page
        Frame item;           // the fill's frame inside the block
        Frame expected;       // the fill's placed frame on the page
    };
    // The scale is the smaller of the two ratios. For the taller cell, min(1.5 / 3, 10 / 5) = 0.5,
    // so the block becomes 1.5 x 2.5 with its corner at (2.25, 3.75); the item centre (0.75, 1.25)
    // is halved and added, giving (2.625, 4.375).
    const std::vector<Case> cases = {
        // 3 x 5 fits a 6 x 5 inch cell as 3 x 5 inches, centred: left edge at 1.5 + 1.5.
        {"abstract item in a wider inch cell", StructureInch(4.5, 2.5, 6, 5), Frame(UNITS_ABSTRACT, 1.5, 2.5, 3, 5, 0),
         StructureInch(4.5, 2.5, 3, 5)},
        {"abstract quarter in a taller cell", StructureInch(3, 5, 1.5, 10), Frame(UNITS_ABSTRACT, 0.75, 1.25, 1.5, 2.5, 0),
         StructureInch(2.625, 4.375, 0.75, 1.25)},
        {"abstract item in a millimetre cell", Frame(UNITS_MM, 30, 50, 60, 100, 0),
         Frame(UNITS_ABSTRACT, 1.5, 0.5, 3, 1, 0), Frame::ToUnits(Frame(UNITS_MM, 30, 10, 60, 20, 0), UNITS_INCH)},
        {"relative item keeps its share of the fitted block", StructureInch(4.5, 2.5, 6, 5),
         Frame(UNITS_PARENT, 0.5, 0.9, 1, 0.2, 0), StructureInch(4.5, 4.5, 3, 1)},
        // One abstract unit per inch: a 1-inch square at (1, 1) is a third of the width.
        {"inch item counts an abstract unit per inch", StructureInch(3, 5, 6, 10), StructureInch(1, 1, 1, 1, 0),
         StructureInch(2, 2, 2, 2)},
        {"millimetre item likewise", StructureInch(3, 5, 6, 10), Frame(UNITS_MM, 25.4, 25.4, 25.4, 25.4, 0),
         StructureInch(2, 2, 2, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 10, 10));
        auto block = CreateCompositeImage(TJvqSize(UNITS_ABSTRACT, 3, 5));
        auto fill = CreateFill(0);
        block->Add(fill, "x", c.item, Placement{});
        page->Add(block, "block/0", c.place, PlaceAt(c.place));
        ImageParseItems items;
        // The tiny pixel rectangle plays no part in the checks, which read placed frames on the
        // page and not device frames.
        ParseInto(page, TJvqMapping(RECT{0, 0, 10, 10}), Frame(), 0, items);
        ASSERT_EQ(items.Count(), 3);
        const Frame placed = items.At(2)->GetPlacedFrame();
        // Each expected frame is in inches, the page's unit, even where the cell is given in
        // millimetres.
        EXPECT_EQ(placed.units, c.expected.units);
        EXPECT_NEAR(placed.cx, c.expected.cx, 1e-9);
        EXPECT_NEAR(placed.cy, c.expected.cy, 1e-9);
        EXPECT_NEAR(placed.width, c.expected.width, 1e-9);
        EXPECT_NEAR(placed.height, c.expected.height, 1e-9);
    }
}

// Abstract in abstract: an abstract group inside an abstract block on an inch page, each
// scaled to its place; the block parsed alone keeps its own abstract frame.
TEST(ImagingPageParse, NestedAbstractImagesAndTheBlockAlone)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 10, 10));
    auto block = CreateCompositeImage(TJvqSize(UNITS_ABSTRACT, 2, 2));
    auto group = CreateCompositeImage(TJvqSize(UNITS_ABSTRACT, 10, 10));
    auto fill = CreateFill(0);
    group->Add(fill, "x", Frame(UNITS_ABSTRACT, 2.5, 2.5, 5, 5, 0), Placement{});
    block->Add(group, "g", Frame(UNITS_ABSTRACT, 1.5, 1.5, 1, 1, 0), Placement{});
    // 4 inches for 2 abstract units is 2 inches per unit, with the block's corner at (3, 3). The
    // group centre 1.5 then falls on 3 + 3 = 6.
    page->Add(block, "block/0", StructureInch(5, 5, 4, 4), PlaceAt(StructureInch(5, 5, 4, 4)));
    ImageParseItems items;
    ParseInto(page, TJvqMapping(RECT{0, 0, 10, 10}), Frame(), 0, items);
    ASSERT_EQ(items.Count(), 4);
    // The group is the block's lower right quarter (5..7 inches); the fill its upper left quarter.
    const Frame g = items.At(2)->GetPlacedFrame();
    EXPECT_EQ(g.units, UNITS_INCH);
    EXPECT_NEAR(g.cx, 6, 1e-9);
    EXPECT_NEAR(g.width, 2, 1e-9);
    const Frame x = items.At(3)->GetPlacedFrame();
    EXPECT_EQ(x.units, UNITS_INCH);
    // The group's 10 units now span 2 inches, 0.2 per unit, from its corner at 5. So 5 + 2.5 x 0.2
    // = 5.5, and the width is 5 x 0.2 = 1.
    EXPECT_NEAR(x.cx, 5.5, 1e-9);
    EXPECT_NEAR(x.cy, 5.5, 1e-9);
    EXPECT_NEAR(x.width, 1, 1e-9);

    ImageParseItems alone;
    // As the root of the parse the block has no place in inches to be fitted to, so its items stay
    // in abstract units.
    ParseInto(block, TJvqMapping(RECT{0, 0, 10, 10}), Frame(), 0, alone);
    ASSERT_EQ(alone.Count(), 3);
    EXPECT_EQ(alone.At(1)->GetPlacedFrame().units, UNITS_ABSTRACT);
    EXPECT_NEAR(alone.At(1)->GetPlacedFrame().cx, 1.5, 1e-9);
}

// The frame rules themselves still refuse an abstract child in an inch parent; the parse
// maps the abstract space first, so the renderer draws an abstract block in an inch cell.
TEST(ImagingPageParse, AbstractBlockDrawsInAnInchCell)
{
    // Shows that the conversion between abstract and inch frames has to come from the parse, since
    // the frame arithmetic throws.
    EXPECT_THROW(StructureInch(1, 1, 2, 2).PointToParent(TJvqPoint(UNITS_ABSTRACT, 1, 1)), IllegalChildFrameUnits);
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4));
    auto block = CreateCompositeImage(TJvqSize(UNITS_ABSTRACT, 3, 5));
    block->Add(CreateFill(RGB(255, 0, 0)), "top", Frame(UNITS_ABSTRACT, 1.5, 1.25, 3, 2.5, 0), Placement{});
    block->Add(CreateFill(RGB(0, 0, 255)), "bottom", Frame(UNITS_ABSTRACT, 1.5, 3.75, 3, 2.5, 0), Placement{});
    // The cell is the page's right half: 2 x 4 inches; the block fits as 2 x 3.333.
    page->Add(block, "block/0", StructureInch(3, 2, 2, 4), PlaceAt(StructureInch(3, 2, 2, 4)));
    TJvqMapping mapping(RECT{0, 0, 400, 400});
    // 100 pixels per inch. The fitted block covers x from 2 to 4 inches and y from 0.333 to 3.667,
    // that is pixels 200 to 400 across and about 33 to 367 down.
    mapping.SetFrameToRect(StructureInch(2, 2, 4, 4), RECT{0, 0, 400, 400});
    const QImage drawn = RenderToImage(page, mapping, Frame(), RenderOptions{}, 0);
    EXPECT_EQ(drawn.pixel(300, 60), 0xFFFF0000u);  // upper half of the fitted block
    EXPECT_EQ(drawn.pixel(300, 340), 0xFF0000FFu); // lower half
    // Row 15 is above the block's top edge near row 33 but still inside the cell. Column 100,
    // tested next, is left of the cell, which starts at 200.
    EXPECT_EQ(qAlpha(drawn.pixel(300, 15)), 0) << "the block was stretched over the cell";
    EXPECT_EQ(qAlpha(drawn.pixel(100, 200)), 0) << "the block left its cell";
}

// The names of the items in drawing order.
QStringList Names(const IImage &image)
{
    QStringList names;
    // Runs over every index up to GetCount, so registered names without a placed object are listed
    // too.
    for (int i = 0; i < image.GetCount(); ++i)
        names << image.GetItemName(i);
    return names;
}

TEST(ImagingPageContainer, Operations)
{
    // One row per operation. The act gets a container holding o[0], o[1] and o[2] as a, b and c,
    // plus o[3], which is not in it yet.
    struct Case
    {
        const char *what;
        std::function<void(CompositeImage &, std::vector<std::shared_ptr<FillObject>> &)> act;
        QStringList names; // after the act
        std::function<void(CompositeImage &, std::vector<std::shared_ptr<FillObject>> &)> check;
    };
    const auto none = [](CompositeImage &, std::vector<std::shared_ptr<FillObject>> &) {};
    // Index 0 is the bottom and the last index the top, so moving a to the top gives b, c, a. An
    // insert with a reference takes the reference's index and pushes it up; with an empty
    // reference it appends.
    const std::vector<Case> cases = {
        {"add on top and at a position",
         [](CompositeImage &c, auto &o) { EXPECT_EQ(c.Add(o[3], "d", StructureInch(1, 1, 1, 1), Placement{}, 1), 1); },
         {"a", "d", "b", "c"}, none},
        {"reference insert takes its index",
         [](CompositeImage &c, auto &o) { EXPECT_EQ(c.Insert("d", o[3], StructureInch(1, 1, 1, 1), "b"), 1); },
         {"a", "d", "b", "c"},
         [](CompositeImage &c, auto &o) { EXPECT_EQ(c.PlacementOf(o[3]).frame.cx, 1); }},
        {"insert with no reference goes on top",
         [](CompositeImage &c, auto &o) { EXPECT_EQ(c.Insert("d", o[3], StructureInch(1, 1, 1, 1), ""), 3); },
         {"a", "b", "c", "d"}, none},
        {"put keeps frame and name",
         [](CompositeImage &c, auto &o) { c.Put("b", o[3]); },
         {"a", "b", "c"},
         [](CompositeImage &c, auto &o) {
             // The new object sits in b's item and so answers with b's centre, 2.
             EXPECT_EQ(c.GetItem(1), o[3]);
             EXPECT_EQ(c.GetItemFrame(1).cx, 2);
             EXPECT_EQ(c.FrameOf(o[3]).cx, 2);
         }},
        {"one object in two items",
         [](CompositeImage &c, auto &o) {
             c.Put("a", o[3]);
             c.Put("c", o[3]);
         },
         {"a", "b", "c"},
         [](CompositeImage &c, auto &o) {
             EXPECT_EQ(c.GetItem(0), o[3]);
             EXPECT_EQ(c.GetItem(2), o[3]);
             // An object held twice is looked up as its first item, so calls that take an object
             // reach a and not c here.
             EXPECT_EQ(c.NameOf(o[3]), "a");
         }},
        {"move up", [](CompositeImage &c, auto &o) { c.MoveUp(o[0]); }, {"b", "a", "c"}, none},
        {"move up at the top stays", [](CompositeImage &c, auto &o) { c.MoveUp(o[2]); }, {"a", "b", "c"}, none},
        {"move down", [](CompositeImage &c, auto &o) { c.MoveDown(o[2]); }, {"a", "c", "b"}, none},
        {"move to top", [](CompositeImage &c, auto &o) { c.MoveToTop(o[0]); }, {"b", "c", "a"}, none},
        {"move to bottom", [](CompositeImage &c, auto &o) { c.MoveToBottom(o[2]); }, {"c", "a", "b"}, none},
        {"replace in place",
         [](CompositeImage &c, auto &o) { c.Replace(o[1], o[3]); },
         {"a", "b", "c"},
         [](CompositeImage &c, auto &o) {
             EXPECT_EQ(c.IndexOf(o[3]), 1);
             // IndexOf reports an object that is no longer held with -1, whereas Remove raises an
             // error for one the container does not hold.
             EXPECT_EQ(c.IndexOf(o[1]), -1);
         }},
        {"find gives the first of a name",
         [](CompositeImage &c, auto &o) { c.Add(o[3], "b", StructureInch(9, 9, 1, 1), Placement{}); },
         {"a", "b", "c", "b"},
         [](CompositeImage &c, auto &o) {
             EXPECT_EQ(c.Find("b"), o[1]);
             EXPECT_EQ(c.Find("zz"), nullptr);
         }},
        {"register a name for a held object",
         [](CompositeImage &c, auto &o) { c.RegisterName("renamed", o[1]); }, {"a", "renamed", "c"}, none},
        {"register a name with no object",
         [](CompositeImage &c, auto &) { c.RegisterName("slot", nullptr); },
         {"a", "b", "c", "slot"},
         [](CompositeImage &c, auto &o) {
             // A slot without an object reads the same as an unknown name, yet Put accepts the
             // slot and raises an error for the unknown name.
             EXPECT_EQ(c.Find("slot"), nullptr);
             c.Put("slot", o[3]);
             EXPECT_EQ(c.Find("slot"), o[3]);
         }},
        {"remove by object", [](CompositeImage &c, auto &o) { c.Remove(o[1]); }, {"a", "c"}, none},
        {"remove by index", [](CompositeImage &c, auto &) { c.RemoveAt(0); }, {"b", "c"}, none},
        {"remove all", [](CompositeImage &c, auto &) { c.RemoveAll(); }, {}, none},
        {"frame and placement by object",
         [](CompositeImage &c, auto &o) {
             // Frame and placement are stored apart: setting the placement to centre 6 leaves the
             // frame's half turn as it was.
             c.SetFrameOf(o[2], StructureInch(5, 5, 2, 2, 0.5));
             c.SetPlacementOf(o[2], Placement{1, StructureInch(6, 6, 1, 1)});
         },
         {"a", "b", "c"},
         [](CompositeImage &c, auto &o) {
             EXPECT_EQ(c.FrameOf(o[2]).rotation, 0.5);
             EXPECT_EQ(c.PlacementOf(o[2]).frame.cx, 6);
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto c = CreateCompositeImage(TJvqSize(UNITS_INCH, 10, 10));
        std::vector<std::shared_ptr<FillObject>> o;
        for (int i = 0; i < 4; ++i)
            o.push_back(CreateFill(RGB(i, i, i)));
        // The centres 1, 2 and 3 differ, so a frame read back tells which item it came from.
        c->Add(o[0], "a", StructureInch(1, 1, 1, 1), Placement{});
        c->Add(o[1], "b", StructureInch(2, 2, 1, 1), Placement{});
        c->Add(o[2], "c", StructureInch(3, 3, 1, 1), Placement{});
        k.act(*c, o);
        // Names are compared before the check runs, since a check may itself change the container,
        // as the one for the empty slot does.
        EXPECT_EQ(Names(*c), k.names);
        k.check(*c, o);
    }
}

TEST(ImagingPageContainer, BadRequestsRaiseWithTheInterface)
{
    auto c = CreateCompositeImage(TJvqSize(UNITS_INCH, 10, 10));
    auto inner = CreateCompositeImage(TJvqSize(UNITS_INCH, 1, 1));
    c->Add(inner, "inner", StructureInch(1, 1, 1, 1), Placement{});
    // The lambdas hold c and inner by reference and run in the loop below, while both are alive.
    // The two cases that would make a container hold itself, directly or through inner, matter
    // because a walk down such a tree would never end.
    const std::vector<std::pair<const char *, std::function<void()>>> bad = {
        {"index", [&] { c->GetItem(5); }},
        {"foreign object", [&] { c->Remove(CreateFill(0)); }},
        {"unknown name", [&] { c->Put("nope", CreateFill(0)); }},
        {"unknown reference", [&] { c->Insert("x", CreateFill(0), StructureInch(1, 1, 1, 1), "nope"); }},
        {"itself", [&] { c->Add(c, "self", StructureInch(1, 1, 1, 1), Placement{}); }},
        {"its holder below", [&] { inner->Add(c, "loop", StructureInch(1, 1, 1, 1), Placement{}); }},
        {"fit mode", [&] { c->SetFitMode(4); }},
    };
    for (const auto &[what, call] : bad) {
        SCOPED_TRACE(what);
        try {
            call();
            // Reached when the call returns normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ComError &e) {
            // Both parts are checked: the code says what kind of error it is, and the Guid says
            // which interface raised it.
            EXPECT_EQ(e.Error(), E_INVALIDARG);
            EXPECT_EQ(e.Guid(), IID_IImage);
        }
    }
    EXPECT_THROW(c->Add(nullptr, "null", StructureInch(1, 1, 1, 1), Placement{}), ComError);
    // The refused calls must leave the container as it was, with inner as its single item.
    EXPECT_EQ(c->GetCount(), 1);
}

// Counts each notification and then runs an optional handler, which lets a test change the sink
// list or the page in the middle of a notification.
class RecordingSink : public IImageEvents
{
public:
    std::function<void()> onChange;
    int calls = 0;
    void OnImageChanged(IFrameObject *) override
    {
        // Counted before the handler runs, so a nested change made there would add to a total that
        // already includes the current call.
        ++calls;
        // A copy: the handler may replace itself.
        if (const auto handler = onChange)
            handler();
    }
};

TEST(ImagingPageEvents, ChangesBelowReachTheRootAndSinksMayDetachOrEdit)
{
    SampleTree t = MakeSample();
    auto first = std::make_shared<RecordingSink>();
    auto second = std::make_shared<RecordingSink>();
    // The cookie is what Unadvise needs later. The second sink stays attached to the end, so its
    // cookie is not kept.
    const auto firstCookie = t.page->Advise(first);
    t.page->Advise(second);

    t.inner->SetColor(0, RGB(3, 3, 3)); // two levels down
    // One edit gives each sink one call, however many levels the change climbs.
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);

    // The first sink detaches itself and edits the page from inside the call.
    first->onChange = [&] {
        t.page->Unadvise(firstCookie);
        // This destroys the stored closure while it is running; the local copy in OnImageChanged
        // keeps the captured references usable for the next line.
        first->onChange = nullptr;
        t.page->SetProperty("edited", Variant(true));
    };
    t.group->SetProperty("usage", Variant("2/2"));
    EXPECT_EQ(first->calls, 2);
    // VARIANT_TRUE is -1, not 1, so the value is compared with the constant and not with true.
    EXPECT_EQ(t.page->GetProperty("edited").boolVal(), VARIANT_TRUE);
    // A further notification from the background, to show that the detached sink stays silent.
    t.background->Update(0);
    EXPECT_EQ(first->calls, 2);

    // A removed child no longer reports to its former holder.
    const int before = second->calls;
    t.page->Remove(t.background);
    const int afterRemove = second->calls;
    // Removing a child is itself a change to the page. The test asks for more calls than before
    // without fixing how many.
    EXPECT_GT(afterRemove, before);
    // The test still holds the removed fill through its own pointer, so it can be edited after
    // leaving the page.
    t.background->SetColor(0, 0);
    EXPECT_EQ(second->calls, afterRemove);

    // Absent properties read as empty.
    EXPECT_TRUE(t.page->GetProperty("missing").IsEmpty());
    // A removed property must read just like one that was never set.
    t.page->RemoveProperty("edited");
    EXPECT_TRUE(t.page->GetProperty("edited").IsEmpty());
}

} // namespace
