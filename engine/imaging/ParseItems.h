#pragma once
// The template designer's selection inside a composed page: a list of parse items. Each entry keeps a
// reference on its item and on every item of the item's parent chain, so the chain stays walkable while
// the page is re-parsed; RebindParseItems then swaps each entry for its counterpart in the new parse.
// UI thread only. Failing engine calls are raised as ComError.

#include "engine/imaging/ImagingInterfaces.h"

#include <memory>
#include <vector>

class CParseItemList
{
public:
    using ItemPtr = std::shared_ptr<jvqImage::IImageParseItem>;

    CParseItemList() = default;
    CParseItemList(const CParseItemList &) = delete;
    CParseItemList &operator=(const CParseItemList &) = delete;
    ~CParseItemList() { RemoveAllParseItems(); }

    /// Appends the item, holding it and each item of its parent chain.
    void AddParseItem(const ItemPtr &item);
    /// False when index is beyond the end; else removes the entry and lets go of its whole chain.
    bool RemoveParseItemAt(int index);
    /// Removes the entry holding exactly this object; false when there is none.
    bool RemoveParseItem(const jvqImage::IImageParseItem *item);
    void RemoveAllParseItems();
    bool ContainsParseItem(const jvqImage::IImageParseItem *item) const;
    /// Replaces the contents by AddParseItem of each entry of other.
    void CopyFrom(const CParseItemList &other);
    /// Swaps each entry for the item of collection whose chain stands for the same engine objects level by
    /// level; entries without one are removed. False for an empty list; a null collection empties the list.
    bool RebindParseItems(const std::shared_ptr<jvqImage::IImageParseItems> &collection);

    int GetSize() const { return int(m_entries.size()); }
    ItemPtr GetAt(int index) const { return m_entries.at(size_t(index)).front(); }
    /// The references an entry holds: the item first, then its parents up to the top.
    const std::vector<ItemPtr> &GetChain(int index) const { return m_entries.at(size_t(index)); }

private:
    static std::vector<ItemPtr> ChainOf(const ItemPtr &item);
    std::vector<std::vector<ItemPtr>> m_entries;
};
