/*
 * Keeps a list of page items, each stored together with its parents, and moves that list over to a
 * new collection of items. Adding, copying and rebinding build an entry through the same upward
 * walk, and removal drops the entry whole. No entry is ever empty, which is what lets the lookups
 * read its first element unchecked.
 */
#include "engine/imaging/ParseItems.h"

namespace {

// Identity of an engine object, whichever interface it is held by.
const void *Identity(const std::shared_ptr<IUnknown> &object)
{
    // The cast to void yields the address of the most derived object, so two interface pointers to
    // one object compare equal even where multiple inheritance gives them different addresses.
    return object ? dynamic_cast<const void *>(object.get()) : nullptr;
}

std::shared_ptr<IUnknown> ObjectOf(const CParseItemList::ItemPtr &item)
{
    std::shared_ptr<IUnknown> object;
    const HRESULT hr = item->GetItemObject(&object);
    if (FAILED(hr))
        ThrowComError(hr);
    return object;
}

CParseItemList::ItemPtr ParentOf(const CParseItemList::ItemPtr &item)
{
    CParseItemList::ItemPtr parent;
    const HRESULT hr = item->GetParent(&parent);
    if (FAILED(hr))
        ThrowComError(hr);
    return parent;
}

} // namespace

std::vector<CParseItemList::ItemPtr> CParseItemList::ChainOf(const ItemPtr &item)
{
    std::vector<ItemPtr> chain;
    for (ItemPtr level = item; level; level = ParentOf(level))
        chain.push_back(level);
    return chain;
}

void CParseItemList::AddParseItem(const ItemPtr &item)
{
    // A null item would give an empty chain, and front() on that is undefined.
    if (!item)
        return;
    m_entries.push_back(ChainOf(item));
}

bool CParseItemList::RemoveParseItemAt(int index)
{
    if (index < 0 || index >= GetSize())
        return false;
    m_entries.erase(m_entries.begin() + index);
    return true;
}

bool CParseItemList::RemoveParseItem(const jvqImage::IImageParseItem *item)
{
    // An item added twice loses only its first entry per call.
    for (int i = 0; i < GetSize(); ++i)
        if (m_entries[size_t(i)].front().get() == item)
            return RemoveParseItemAt(i);
    return false;
}

void CParseItemList::RemoveAllParseItems()
{
    while (!m_entries.empty())
        m_entries.erase(m_entries.begin());
}

bool CParseItemList::ContainsParseItem(const jvqImage::IImageParseItem *item) const
{
    for (const auto &entry : m_entries)
        if (entry.front().get() == item)
            return true;
    return false;
}

void CParseItemList::CopyFrom(const CParseItemList &other)
{
    // Clearing first would empty the source as well if both were one list.
    if (&other == this)
        return;
    RemoveAllParseItems();
    for (const auto &entry : other.m_entries)
        AddParseItem(entry.front());
}

bool CParseItemList::RebindParseItems(const std::shared_ptr<jvqImage::IImageParseItems> &collection)
{
    if (m_entries.empty())
        return false;
    if (!collection) {
        RemoveAllParseItems();
        return true;
    }
    std::int32_t count = 0;
    HRESULT hr = collection->GetCount(&count);
    if (FAILED(hr))
        ThrowComError(hr);
    for (size_t e = 0; e < m_entries.size();) {
        ItemPtr match;
        for (std::int32_t i = 0; i < count && !match; ++i) {
            ItemPtr candidate;
            hr = collection->Item(Variant(std::int32_t(i)), &candidate);
            if (FAILED(hr))
                ThrowComError(hr);
            ItemPtr n = candidate;
            size_t level = 0;
            const auto &stored = m_entries[e];
            bool same = true;
            // Both chains must end together: stored A, B, C rejects a candidate chain A, B,
            // because n runs out at level 2 while three are stored.
            while (n && level < stored.size()) {
                if (Identity(ObjectOf(n)) != Identity(ObjectOf(stored[level]))) {
                    same = false;
                    break;
                }
                n = ParentOf(n);
                ++level;
            }
            if (same && !n && level == stored.size())
                match = candidate;
        }
        if (match) {
            m_entries[e] = ChainOf(match);
            ++e;
        } else {
            // The next entry slides into slot e, so e stays put here.
            RemoveParseItemAt(int(e));
        }
    }
    return true;
}
