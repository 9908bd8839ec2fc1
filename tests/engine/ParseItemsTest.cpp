#include "engine/imaging/ParseItems.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct EngineObject : IUnknown
{
};

// A parse item of a test page: a parent link and the engine object it stands for.
struct PageItem : jvqImage::IImageParseItem
{
    std::shared_ptr<PageItem> parent;
    std::shared_ptr<IUnknown> object;
    HRESULT parentResult = S_OK;
    HRESULT GetParent(std::shared_ptr<jvqImage::IImageParseItem> *p) override
    {
        *p = parent;
        return parentResult;
    }
    HRESULT GetItemObject(std::shared_ptr<IUnknown> *o) override
    {
        *o = object;
        return S_OK;
    }
};

struct PageItems : jvqImage::IImageParseItems
{
    std::vector<std::shared_ptr<PageItem>> items;
    HRESULT GetCount(std::int32_t *count) override
    {
        *count = std::int32_t(items.size());
        return S_OK;
    }
    HRESULT Item(const Variant &index, std::shared_ptr<jvqImage::IImageParseItem> *item) override
    {
        *item = items.at(size_t(index.lVal()));
        return S_OK;
    }
};

std::shared_ptr<PageItem> MakeItem(std::shared_ptr<IUnknown> object, std::shared_ptr<PageItem> parent = nullptr)
{
    auto item = std::make_shared<PageItem>();
    item->object = std::move(object);
    item->parent = std::move(parent);
    return item;
}

// A page, a frame on it and a picture in the frame, plus a second picture.
struct Page
{
    std::shared_ptr<IUnknown> pageObj = std::make_shared<EngineObject>();
    std::shared_ptr<IUnknown> frameObj = std::make_shared<EngineObject>();
    std::shared_ptr<IUnknown> pictureObj = std::make_shared<EngineObject>();
    std::shared_ptr<IUnknown> otherObj = std::make_shared<EngineObject>();
    std::shared_ptr<PageItem> root = MakeItem(pageObj);
    std::shared_ptr<PageItem> frame = MakeItem(frameObj, root);
    std::shared_ptr<PageItem> picture = MakeItem(pictureObj, frame);
    std::shared_ptr<PageItem> other = MakeItem(otherObj, frame);
};

} // namespace

TEST(ParseItems, AddAndRemoveHoldOneReferencePerLevel)
{
    Page p;
    const long root = p.root.use_count(), frame = p.frame.use_count(), picture = p.picture.use_count();
    CParseItemList list;
    list.AddParseItem(p.picture);
    EXPECT_EQ(p.picture.use_count(), picture + 1);
    EXPECT_EQ(p.frame.use_count(), frame + 1);
    EXPECT_EQ(p.root.use_count(), root + 1);
    EXPECT_EQ(list.GetChain(0).size(), 3u);
    EXPECT_TRUE(list.ContainsParseItem(p.picture.get()));

    EXPECT_FALSE(list.RemoveParseItem(p.other.get()));
    EXPECT_FALSE(list.RemoveParseItemAt(1));
    EXPECT_EQ(list.GetSize(), 1);
    EXPECT_EQ(p.root.use_count(), root + 1);

    EXPECT_TRUE(list.RemoveParseItem(p.picture.get()));
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(p.picture.use_count(), picture);
    EXPECT_EQ(p.frame.use_count(), frame);
    EXPECT_EQ(p.root.use_count(), root);

    {
        CParseItemList a, b;
        a.AddParseItem(p.picture);
        a.AddParseItem(p.other);
        b.CopyFrom(a);
        EXPECT_EQ(b.GetSize(), 2);
        EXPECT_EQ(p.frame.use_count(), frame + 4);
    }
    EXPECT_EQ(p.frame.use_count(), frame); // destructors let go of everything
}

TEST(ParseItems, RebindKeepsMatchedItemsAndDropsTheRest)
{
    Page p;
    CParseItemList list;
    EXPECT_FALSE(list.RebindParseItems(std::make_shared<PageItems>())); // empty list

    list.AddParseItem(p.picture);
    list.AddParseItem(p.other);
    list.AddParseItem(p.frame);

    // The page parsed again: new items for the same engine objects; `other` is gone, and an item for the
    // frame's object sits directly under the page in a shorter chain, which must not match `picture`.
    auto root2 = MakeItem(p.pageObj);
    auto frame2 = MakeItem(p.frameObj, root2);
    auto picture2 = MakeItem(p.pictureObj, frame2);
    auto impostor = MakeItem(p.pictureObj, root2);
    auto collection = std::make_shared<PageItems>();
    collection->items = {impostor, frame2, picture2};

    EXPECT_TRUE(list.RebindParseItems(collection));
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(0), picture2);
    EXPECT_EQ(list.GetAt(1), frame2);
    EXPECT_EQ(list.GetChain(0).size(), 3u);
    EXPECT_EQ(p.picture.use_count(), 1); // only the page double holds the old items now
    EXPECT_EQ(p.other.use_count(), 1);
    EXPECT_EQ(p.frame.use_count(), 3); // its own handle and the parent links of picture and other

    EXPECT_TRUE(list.RebindParseItems(nullptr));
    EXPECT_EQ(list.GetSize(), 0);
}

TEST(ParseItems, FailingEngineCallIsRaised)
{
    Page p;
    p.frame->parentResult = E_FAIL;
    CParseItemList list;
    EXPECT_THROW(list.AddParseItem(p.picture), ComError);
    EXPECT_EQ(list.GetSize(), 0);
}
