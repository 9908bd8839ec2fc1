// Filling a copied template from a token source, and the frame helpers the page builders
// use: parse over a rectangle, re-creating a child in its container, device mappings.
#include "composite/PageFrames.h"

#include "common/MyException.h"
#include "engine/components/Barcode.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/TextObject.h"
#include "tests/composite/PageTokenSource.h"

#include <gtest/gtest.h>

using namespace jvqImage;
using pagetest::TableSource;

namespace {

// Wraps a picture as the token source hands pictures out: a VT_UNKNOWN variant holding the same
// shared object, not a copy. The tests rely on this, since they compare a holder's content with
// the picture by pointer. The value is typed as IUnknown, so the frame object is cast to that base
// first.
Variant PictureValue(const std::shared_ptr<IFrameObject> &picture)
{
    return Variant::Object(VT_UNKNOWN, std::static_pointer_cast<IUnknown>(picture));
}

// Centre and size are fractions of the container, so an object placed here covers all of it, from
// 0 to 1 in both directions.
const Frame kWholeGroup(UNITS_PARENT, 0.5, 0.5, 1, 1);

// A template: a text, a barcode, two labelled holders naming one picture, one naming an
// unknown picture, a field placeholder, a fill with colour fields; the text and one holder
// sit inside a group.
struct Template
{
    // The 4 x 3 size is the divisor behind the fractions expected in the mapping test. The objects
    // are kept as members so that tests can compare copies with the originals and check that the
    // originals were left alone.
    std::shared_ptr<CompositeImage> image = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 3));
    std::shared_ptr<CompositeImage> group = CreateCompositeImage(TJvqSize(UNITS_INCH, 2, 1));
    std::shared_ptr<TextObject> text = CreateTextObject();
    std::shared_ptr<components::BarcodeObject> barcode = std::make_shared<components::BarcodeObject>();
    std::shared_ptr<LabeledHolder> logo1 = std::make_shared<LabeledHolder>();
    std::shared_ptr<LabeledHolder> logo2 = std::make_shared<LabeledHolder>();
    std::shared_ptr<LabeledHolder> unknown = std::make_shared<LabeledHolder>();
    std::shared_ptr<HolderObject> field = CreateHolder(HolderKind::Placeholder);
    std::shared_ptr<FillObject> fill = CreateFill(RGB(1, 1, 1));

    Template()
    {
        text->SetText(QStringLiteral("@First"));
        barcode->SetText(QStringLiteral("ID@Id"));
        logo1->PutValue(Variant(QStringLiteral("Logo")));
        logo2->PutValue(Variant(QStringLiteral("Logo")));
        unknown->PutValue(Variant(QStringLiteral("Nothing")));
        // Content set before filling separates "left as it was" from "cleared". It is also the one
        // nested content that MapRectToFrame lists, as the other holders start empty.
        unknown->SetContent(CreateFill(RGB(7, 7, 7)));
        field->SetProperty(QStringLiteral("field"), Variant(QStringLiteral("@Photo")));
        // Colours count from 0: CreateFill set colour 0, and this sets colour 1. The property
        // names count from 1, so "color1field" drives colour 0 and "color2field" drives colour 1.
        fill->SetColor(1, RGB(2, 2, 2));
        fill->SetProperty(QStringLiteral("color1field"), Variant(QStringLiteral("Colour")));
        fill->SetProperty(QStringLiteral("color2field"), Variant(QStringLiteral("Bad:fmt")));
        group->Add(text, QStringLiteral("text"), kWholeGroup, Placement());
        group->Add(logo2, QStringLiteral("logo2"), kWholeGroup, Placement());
        // Centre (1, 1) and size 2 x 1, so the group spans 0 to 2 inches across and 0.5 to 1.5
        // down. It goes in before the other objects, which the mapping test needs to find it at
        // index 1, right after the image.
        const Frame left(UNITS_INCH, 1, 1, 2, 1);
        image->Add(group, QStringLiteral("group"), left, Placement{1, left});
        // These five share one frame and overlap completely, which does no harm because the tests
        // find them by name and never by position.
        for (const auto &[name, object] : std::initializer_list<std::pair<const char *, std::shared_ptr<IFrameObject>>>{
                 {"barcode", barcode}, {"logo1", logo1}, {"unknown", unknown}, {"field", field}, {"fill", fill}})
            image->Add(object, QString::fromUtf8(name), Frame(UNITS_INCH, 3, 2, 1, 1), Placement());
    }
};

TEST(PageFrames, BuildObjectFramesFillsEveryKindInCopiesOfTheTemplatesObjects)
{
    Template t;
    const auto logo = CreateFill(RGB(9, 9, 9));
    const auto photo = CreateFill(RGB(8, 8, 8));
    TableSource source;
    source.values = {{QStringLiteral("First"), Variant(QStringLiteral("Ann"))},
                     {QStringLiteral("Id"), Variant(QStringLiteral("42"))},
                     {QStringLiteral("Logo"), PictureValue(logo)},
                     {QStringLiteral(""), PictureValue(photo)},
                     {QStringLiteral("Colour"), Variant(QStringLiteral("0 0 255"))},
                     {QStringLiteral("Bad:fmt"), Variant(QStringLiteral("/B"))}};

    // BuildObjectFrames fills the image it is given in place, so the template is duplicated first.
    // Without the copy the checks at the end on the template's own objects would fail.
    const auto copy = std::dynamic_pointer_cast<CompositeImage>(t.image->Duplicate());
    BuildObjectFrames(copy, &source, true);

    const auto group = std::dynamic_pointer_cast<IImage>(copy->Find(QStringLiteral("group")));
    ASSERT_TRUE(group);
    // The text is looked up through the copied group, which shows that filling goes down into
    // nested images as well as the top level.
    const auto text = std::dynamic_pointer_cast<TextObject>(group->Find(QStringLiteral("text")));
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Ann"));
    EXPECT_EQ(std::dynamic_pointer_cast<components::BarcodeObject>(copy->Find(QStringLiteral("barcode")))->GetText(),
              QStringLiteral("ID42"));
    // Returns the content of a named holder in the given container. The name must belong to an
    // object that implements IContentHolder, as the cast result is used directly.
    const auto content = [&](const std::shared_ptr<IImage> &in, const char *name) {
        return std::dynamic_pointer_cast<IContentHolder>(in->Find(QString::fromUtf8(name)))->GetContent();
    };
    // Compared by pointer: both holders, one at the top level and one inside the group, end up
    // sharing the very object the source returned.
    EXPECT_EQ(content(copy, "logo1"), logo);
    EXPECT_EQ(content(group, "logo2"), logo);
    EXPECT_EQ(content(copy, "field"), photo);
    // A picture no source answers leaves the content as it was.
    EXPECT_EQ(std::dynamic_pointer_cast<FillObject>(content(copy, "unknown"))->GetColor(0), RGB(7, 7, 7));
    // The first colour from its field; a value that is no colour keeps the second.
    const auto fill = std::dynamic_pointer_cast<FillObject>(copy->Find(QStringLiteral("fill")));
    // The text "0 0 255" is read as red, green and blue in decimal, giving pure blue.
    EXPECT_EQ(fill->GetColor(0), RGB(0, 0, 255));
    EXPECT_EQ(fill->GetColor(1), RGB(2, 2, 2));

    // Two holders naming one picture asked the source once; the field placeholder was
    // asked with its properties as the context.
    EXPECT_EQ(source.asked.count(QStringLiteral("Logo")), 1);
    // An empty list stops the test here. In the loop below, contexts without a "field" entry are
    // passed over.
    ASSERT_FALSE(source.contexts.empty());
    bool sawField = false;
    for (const PROPERTY_MAP &context : source.contexts)
        if (const auto it = context.find(QStringLiteral("field")); it != context.end())
            sawField = it->second.Text() == QStringLiteral("@Photo");
    EXPECT_TRUE(sawField);

    // The template itself is untouched.
    EXPECT_EQ(t.text->GetText(0, -1), QStringLiteral("@First"));
    EXPECT_EQ(t.barcode->GetText(), QStringLiteral("ID@Id"));
    EXPECT_FALSE(t.logo1->GetContent());
    EXPECT_EQ(t.fill->GetColor(0), RGB(1, 1, 1));
}

TEST(PageFrames, MapRectToFrameListsEveryDepthWithFramesOverTheRectangle)
{
    Template t;
    // Over a rectangle one unit wide and high the device frames come out as plain fractions of the
    // image.
    const auto items = MapRectToFrame(t.image, RECT{0, 0, 1, 1});
    ASSERT_TRUE(items);
    // The image, the group, the group's two objects, five objects, one holder's content.
    ASSERT_EQ(items->Count(), 10);
    // The list runs depth first, each container before its contents: the image at 0, the group at
    // 1, and the group's own objects from 2, ahead of the image's remaining objects.
    EXPECT_EQ(items->At(0)->Object(), t.image);
    const auto group = items->At(1);
    EXPECT_EQ(group->Object(), t.group);
    const Frame f = group->GetDeviceFrame();
    // The group's inch frame divided by the 4 x 3 image: centre 1/4 and 1/3, width 2/4, height
    // 1/3.
    EXPECT_DOUBLE_EQ(f.cx, 0.25);
    EXPECT_DOUBLE_EQ(f.cy, 1.0 / 3);
    EXPECT_DOUBLE_EQ(f.width, 0.5);
    EXPECT_DOUBLE_EQ(f.height, 1.0 / 3);
    EXPECT_EQ(items->At(2)->Parent(), group);

    // The fourth size value, 0.25 here, is the only difference from the template's size, and it
    // makes the mapping throw instead of returning a list.
    const auto turned = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 3, 0.25));
    EXPECT_THROW(MapRectToFrame(turned, RECT{0, 0, 1, 1}), IllegalMappingParameter);
}

TEST(PageFrames, AddChildFramePutsAFreshCopyInTheObjectsPlace)
{
    Template t;
    // The fixture still owns the old barcode after it leaves the image, so the new object cannot
    // get the same address and the pointer comparison below is meaningful.
    const auto copy = AddChildFrame(t.image, t.barcode);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, std::static_pointer_cast<IFrameObject>(t.barcode));
    // The replacement is found under the old name, while the old object is no longer in the
    // container.
    EXPECT_EQ(t.image->Find(QStringLiteral("barcode")), copy);
    EXPECT_EQ(t.image->IndexOf(t.barcode), -1);
    // A null child is answered with null and no exception, whereas a null container throws. The
    // order of the arguments is container first, then child.
    EXPECT_FALSE(AddChildFrame(t.image, nullptr));
    // Caught by hand because both the result code and the end of the message are checked. Reaching
    // ADD_FAILURE means nothing was thrown.
    try {
        AddChildFrame(nullptr, t.fill);
        ADD_FAILURE() << "no container";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.hr(), E_UNEXPECTED);
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("Render(1806)")));
    }
}

TEST(PageFrames, InitDeviceMappingStartsAsTheIdentityOverTheDevice)
{
    // The clip is stored as given and not cut to the device rectangle: an intersection would start
    // at 10, 20 instead of 0, 0.
    const DEVICE_MAPPING m = InitDeviceMapping(RECT{10, 20, 110, 220}, RECT{0, 0, 50, 60});
    EXPECT_EQ(m.mapping.rect, (RECT{10, 20, 110, 220}));
    EXPECT_EQ(m.clip, (RECT{0, 0, 50, 60}));
    EXPECT_EQ(m.flag, 0);
    // The point keeps its coordinates although the rectangle starts at 10, 20. A mapping that
    // subtracted the origin would give 23, 24.
    const TJvqPoint p = m.mapping.MapPoint(TJvqPoint(UNITS_DEVICE, 33, 44));
    EXPECT_DOUBLE_EQ(p.x, 33);
    EXPECT_DOUBLE_EQ(p.y, 44);
}

} // namespace
