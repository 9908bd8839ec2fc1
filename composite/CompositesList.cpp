/*
 * Keeps composite records in a map ordered by key and, beside it, four indexes that link the ids
 * in each record's items set to its key. Set and Remove change the map and the indexes together,
 * and the folder and subject queries answer from the indexes alone. The archive form holds only
 * the keys and records; reading passes each one through Set, which builds the indexes again.
 */
#include "composite/CompositesList.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "document/RecordChecks.h"
#include "platform/com/HResult.h"

#include <algorithm>

namespace {

constexpr const char *kListSource = "CompositesList";

// The id lists of an items set in the order of the list's indexes.
std::array<const ID_LIST *, 4> IndexedLists(const CItemsSet &items)
{
    // GetFolderIds and GetSubjectIds pick indexes by these positions as literal numbers, so the
    // order must not change. The pointers borrow from the items set.
    return {&items.foldersIn, &items.itemsIn, &items.foldersOut, &items.itemsOut};
}

[[noreturn]] void ThrowUnknownKey(int line)
{
    throw CMyException(E_INVALIDARG, "E_INVALIDARG", kListSource, line);
}

// Smallest stored composite: every fixed field and empty lists, texts and values.
constexpr std::uint64_t kMinCompositeBytes = 2 + 1 + 2 + 2 + 6 * 6 + 6 + 2 + (2 + 1 + 4 + 4 + 4 * 6) + 4 + 1 +
                                             (2 + 4 * 3 + 8) + 4 + 2;

} // namespace

bool IdListHolds(const ID_LIST &list, const QString &id)
{
    const auto &ids = list.Items();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void CompositesList::Set(const QString &key, const COMPOSITE &composite)
{
    auto found = m_entries.find(key);
    const auto newLists = IndexedLists(composite.items);
    if (found == m_entries.end()) {
        COMPOSITE copy = composite;
        m_entries.emplace(key, std::move(copy));
        for (std::size_t i = 0; i < m_indexes.size(); ++i)
            for (const QString &id : newLists[i]->Items())
                if (!m_indexes[i].Contains(id, key))
                    m_indexes[i].Add(id, key);
        return;
    }
    // Only differences touch the index. Going from A, B to B, C removes A and adds C, while B
    // keeps its link and so its place in the linked order. These pointers look into the stored
    // record, so the comparison must finish before the assignment below.
    const auto oldLists = IndexedLists(found->second.items);
    for (std::size_t i = 0; i < m_indexes.size(); ++i) {
        for (const QString &id : oldLists[i]->Items())
            if (!IdListHolds(*newLists[i], id))
                m_indexes[i].Remove(id, key);
        for (const QString &id : newLists[i]->Items())
            if (!IdListHolds(*oldLists[i], id) && !m_indexes[i].Contains(id, key))
                m_indexes[i].Add(id, key);
    }
    // Copied before assigning: the caller may pass the stored record itself.
    COMPOSITE copy = composite;
    found->second = std::move(copy);
}

// Changing the items through this reference does not update the indexes. Set compares against the
// stored items, so give it a separately edited copy.
COMPOSITE &CompositesList::Get(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        ThrowUnknownKey(182);
    return found->second;
}

const COMPOSITE &CompositesList::Get(const QString &key) const
{
    return const_cast<CompositesList *>(this)->Get(key);
}

void CompositesList::Remove(const QString &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        ThrowUnknownKey(200);
    // The lists belong to the stored record, so its links are removed before the entry is erased.
    const auto lists = IndexedLists(found->second.items);
    for (std::size_t i = 0; i < m_indexes.size(); ++i)
        for (const QString &id : lists[i]->Items())
            m_indexes[i].Remove(id, key);
    m_entries.erase(found);
}

void CompositesList::Clear()
{
    m_entries.clear();
    for (CObjectLinksManyMany &index : m_indexes)
        index.RemoveAll();
}

ID_LIST CompositesList::GetKeys() const
{
    ID_LIST keys;
    for (const auto &[key, unused] : m_entries) {
        (void)unused;
        keys.Add(key);
    }
    return keys;
}

// Positions 0 and 2 are the folder lists, included and excluded. Unlike GetIdMapB, the key is not
// checked against the map first.
ID_LIST CompositesList::GetFolderIds(const QString &key, bool included) const
{
    return m_indexes[included ? 0 : 2].GetFirstsOf(key);
}

ID_LIST CompositesList::GetSubjectIds(const QString &key, bool included) const
{
    return m_indexes[included ? 1 : 3].GetFirstsOf(key);
}

const ID_MAP &CompositesList::GetIdMapB(const QString &key) const
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        ThrowUnknownKey(191);
    return found->second.items.noCopyItems;
}

jvq::Archive &WriteCompositesList(jvq::Archive &ar, const CompositesList &list)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(list.size()));
    for (const auto &[key, composite] : list.Entries()) {
        WriteObjectID(ar, key);
        WriteComposite(ar, composite);
    }
    return ar;
}

jvq::Archive &ReadCompositesList(jvq::Archive &ar, CompositesList &list)
{
    jvq::ReadVersion(ar, {1}, kListSource, 405);
    list.Clear();
    const std::uint32_t count = ar.ReadUInt32();
    // The least composite adds up to 119 bytes, so a count of 1000 needs at least 119000 bytes
    // besides the keys. This is checked before the loop starts.
    records::CheckCountFits(ar, count, records::MinIdBytes + kMinCompositeBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString key = ReadObjectID(ar);
        COMPOSITE composite;
        ReadComposite(ar, composite);
        // A key that occurs twice replaces the earlier record, links included.
        list.Set(key, composite);
    }
    return ar;
}
