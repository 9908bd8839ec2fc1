/*
 * Exercises ApplyVariantSettings and the parse-item interfaces with small in-memory classes.
 * RecordingSettings counts its calls and returns a chosen code, so a test can tell a value that
 * was passed on from one that was skipped. The last test joins both halves: it reaches a
 * collection through QueryInterface, takes an item by index, climbs to the top through GetParent,
 * then applies settings to the object that the item holds.
 */
#include "engine/imaging/ImagingInterfaces.h"

#include <gtest/gtest.h>

namespace {

// A settings target that records what it was given and answers a chosen code.
class RecordingSettings : public jvqImage::ISettings
{
public:
    HRESULT ApplySettings(const Variant &settings) override
    {
        ++calls;
        last = settings;
        return answer;
    }
    int calls = 0;
    Variant last;
    HRESULT answer = S_OK;
};

// Implements no ISettings, so asking it for that interface finds nothing.
class PlainObject : public IUnknown
{};

TEST(ApplyVariantSettings, EmptyValueIsAppliedWithoutAskingTheObject)
{
    auto target = std::make_shared<RecordingSettings>();
    // An empty value counts as applied before the target is looked at, which is why a null target
    // also gives true below.
    EXPECT_TRUE(ApplyVariantSettings(Variant(), target));
    EXPECT_EQ(target->calls, 0);
    EXPECT_TRUE(ApplyVariantSettings(Variant(), nullptr));
}

TEST(ApplyVariantSettings, ObjectWithoutTheInterfaceIsLeftAlone)
{
    // The value is not empty here, so false can come only from the object: one without ISettings,
    // then none at all.
    EXPECT_FALSE(ApplyVariantSettings(Variant(std::int32_t(5)), std::make_shared<PlainObject>()));
    EXPECT_FALSE(ApplyVariantSettings(Variant(std::int32_t(5)), nullptr));
}

TEST(ApplyVariantSettings, PassesTheValueAndRaisesFailures)
{
    auto target = std::make_shared<RecordingSettings>();
    const Variant value(QString("curve"));
    EXPECT_TRUE(ApplyVariantSettings(value, target));
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(target->last, value);

    // From here the same target refuses the value. The failure must arrive as a ComError carrying
    // both the target's own code and the interface that gave it.
    target->answer = E_INVALIDARG;
    try {
        ApplyVariantSettings(value, target);
        FAIL() << "a failing settings target was not reported";
    } catch (const ComError &e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
        EXPECT_EQ(e.Guid(), jvqImage::IID_ISettings);
    }
}

// A two-level parse tree, walked as hosted controls walk it: item by index, then up to
// the top through the parents.
class Item : public jvqImage::IImageParseItem
{
public:
    Item(std::shared_ptr<IImageParseItem> parent, std::shared_ptr<IUnknown> object)
        : parent(std::move(parent)), object(std::move(object))
    {}
    HRESULT GetParent(std::shared_ptr<IImageParseItem> *out) override
    {
        *out = parent;
        return S_OK;
    }
    HRESULT GetItemObject(std::shared_ptr<IUnknown> *out) override
    {
        *out = object;
        return S_OK;
    }
    std::shared_ptr<IImageParseItem> parent;
    std::shared_ptr<IUnknown> object;
};

class Items : public jvqImage::IImageParseItems
{
public:
    HRESULT GetCount(std::int32_t *count) override
    {
        *count = std::int32_t(items.size());
        return S_OK;
    }
    HRESULT Item(const Variant &index, std::shared_ptr<jvqImage::IImageParseItem> *item) override
    {
        // The conversion lets an index come in another integer type; the test passes a 16-bit zero
        // as well as 32-bit ones.
        const std::int32_t i = index.ChangedType(VT_I4).lVal();
        if (i < 0 || i >= std::int32_t(items.size()))
            return DISP_E_BADINDEX;
        *item = items[i];
        return S_OK;
    }
    std::vector<std::shared_ptr<jvqImage::IImageParseItem>> items;
};

TEST(ImageParseItems, WalkFromItemToTopAndFindSettingsTarget)
{
    auto layerObject = std::make_shared<RecordingSettings>();
    auto top = std::make_shared<::Item>(nullptr, std::make_shared<PlainObject>());
    auto leaf = std::make_shared<::Item>(top, layerObject);
    auto items = std::make_shared<Items>();
    items->items = {leaf};
    std::shared_ptr<IUnknown> asUnknown = items;

    auto collection = QueryInterface<jvqImage::IImageParseItems>(asUnknown);
    ASSERT_TRUE(collection);
    std::int32_t count = 0;
    ASSERT_EQ(collection->GetCount(&count), S_OK);
    ASSERT_EQ(count, 1);
    std::shared_ptr<jvqImage::IImageParseItem> item;
    ASSERT_EQ(collection->Item(Variant(std::int16_t(0)), &item), S_OK);
    EXPECT_EQ(collection->Item(Variant(std::int32_t(1)), &item), DISP_E_BADINDEX);
    ASSERT_EQ(collection->Item(Variant(std::int32_t(0)), &item), S_OK);

    int depth = 0;
    // Counts the leaf, then the top, whose null parent ends the loop: 2. The walk moves its own
    // pointer, so item still names the leaf afterwards.
    for (auto walk = item; walk; ++depth) {
        std::shared_ptr<jvqImage::IImageParseItem> parent;
        ASSERT_EQ(walk->GetParent(&parent), S_OK);
        walk = parent;
    }
    EXPECT_EQ(depth, 2);

    std::shared_ptr<IUnknown> object;
    ASSERT_EQ(item->GetItemObject(&object), S_OK);
    EXPECT_TRUE(ApplyVariantSettings(Variant(std::int32_t(1)), object));
    EXPECT_EQ(layerObject->calls, 1);
}

} // namespace
