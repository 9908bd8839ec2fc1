/*
 * Keeps texts by id with a second index by text, and archives subject selections and sort orders.
 * A selection's record is built from the smaller id list, id map and text map records, each with
 * its own version, and the reader must take them in exactly the order they were written. The list
 * and map readers add to what their target holds and do not clear it first.
 */
#include "document/ItemsSet.h"

#include "common/Archive.h"
#include "document/RecordChecks.h"

namespace {
constexpr const char *kSet = "ItemsSet";
constexpr const char *kSort = "ItemsSort";
} // namespace

void CIdTextMap::Set(const QString &id, const QString &text)
{
    // A new id starts with an empty text, which m_byText never holds, so the search below finds
    // nothing to remove for it.
    auto entry = m_texts.try_emplace(id).first;
    if (entry->second == text)
        return;
    // Several ids can share a text, and texts differing only in A to Z case fall in one range, so
    // the pair is picked by id. This comes before the text is replaced, because the old text is
    // the key that finds it.
    auto [from, to] = m_byText.equal_range(entry->second);
    for (auto it = from; it != to; ++it)
        if (it->second == id) {
            m_byText.erase(it);
            break;
        }
    if (text.isEmpty()) {
        m_texts.erase(entry);
        return;
    }
    entry->second = text;
    m_byText.emplace(text, id);
}

QString CIdTextMap::Get(const QString &id) const
{
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? QString() : it->second;
}

ID_LIST CIdTextMap::FindIdsByText(const QString &text) const
{
    ID_LIST list;
    // The range folds A to Z, so "anna" also finds ids whose text is "ANNA".
    const auto [from, to] = m_byText.equal_range(text);
    for (auto it = from; it != to; ++it)
        list.Add(it->second);
    return list;
}

void CIdTextMap::RemoveAll()
{
    m_texts.clear();
    m_byText.clear();
}

CItemsSet::CItemsSet(bool all)
{
    if (all)
        foldersIn.Add(QString());
}

// Assigning a fresh value also resets the copies flag and extra copies; passing true would leave
// the root in, which stands for every subject.
void CItemsSet::RemoveAll()
{
    *this = CItemsSet(false);
}

void WriteIdList(jvq::Archive &ar, const ID_LIST &list)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(list.size()));
    for (const QString &id : list.Items())
        WriteObjectID(ar, id);
}

void ReadIdList(jvq::Archive &ar, ID_LIST &list)
{
    jvq::ReadVersion(ar, {1}, kSet, 29);
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, records::MinIdBytes);
    for (std::int32_t i = 0; i < count; ++i)
        list.Add(ReadObjectID(ar));
}

// Only the ids are stored; mode is not, and comparing two maps ignores it as well.
void WriteIdMap(jvq::Archive &ar, const ID_MAP &map)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(map.ids.size()));
    for (const QString &id : map.ids)
        WriteObjectID(ar, id);
}

void ReadIdMap(jvq::Archive &ar, ID_MAP &map)
{
    jvq::ReadVersion(ar, {1}, kSet, 58);
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, records::MinIdBytes);
    for (std::int32_t i = 0; i < count; ++i)
        map.ids.insert(ReadObjectID(ar));
}

void WriteIdTextMap(jvq::Archive &ar, const CIdTextMap &texts)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(texts.Texts().size()));
    for (const auto &[id, text] : texts.Texts()) {
        WriteObjectID(ar, id);
        jvq::WriteArchiveString(ar, text);
    }
}

void ReadIdTextMap(jvq::Archive &ar, CIdTextMap &texts)
{
    jvq::ReadVersion(ar, {1}, kSet, 139);
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, records::MinIdBytes + 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const QString id = ReadObjectID(ar);
        texts.Set(id, jvq::ReadCString(ar));
    }
}

void WriteItemsSet(jvq::Archive &ar, const CItemsSet &set)
{
    // The high byte is 2 only when extra copies follow at the end, and bit 0x0010 carries the
    // copies flag: 3 extra copies with the flag set give 0x0210.
    std::uint16_t version = set.extraCopies != 0 ? 0x0200 : 0x0100;
    if (set.copiesFromOrder)
        version |= 0x0010;
    jvq::WriteVersion(ar, version);
    WriteIdList(ar, set.foldersIn);
    WriteIdList(ar, set.foldersOut);
    WriteIdList(ar, set.itemsIn);
    WriteIdList(ar, set.itemsOut);
    WriteIdMap(ar, set.firstIds);
    WriteIdMap(ar, set.noCopyItems);
    WriteIdTextMap(ar, set.labels);
    if (version >> 8 == 2)
        ar.WriteUInt16(set.extraCopies);
}

void ReadItemsSet(jvq::Archive &ar, CItemsSet &set)
{
    const std::uint16_t version = jvq::ReadVersion(ar, {1, 2}, kSet, 197);
    ReadIdList(ar, set.foldersIn);
    ReadIdList(ar, set.foldersOut);
    ReadIdList(ar, set.itemsIn);
    ReadIdList(ar, set.itemsOut);
    ReadIdMap(ar, set.firstIds);
    ReadIdMap(ar, set.noCopyItems);
    ReadIdTextMap(ar, set.labels);
    set.copiesFromOrder = (version & 0x0010) != 0;
    // A version 1 record has no such field, so extraCopies keeps the value the set came with, 0 in
    // an empty set.
    if (version >> 8 == 2)
        set.extraCopies = ar.ReadUInt16();
}

void CItemsSort::Reset()
{
    flag = 1;
    keyCount = 0;
    keys = {};
}

void WriteItemsSort(jvq::Archive &ar, const CItemsSort &sort)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteByte(sort.flag);
    ar.WriteInt32(sort.keyCount);
    ar.WriteInt32(0);
    // All four keys are written whatever keyCount says, so the reader can loop over its own array
    // without relying on the count.
    for (const CItemsSort::KEY &key : sort.keys) {
        jvq::WriteVersion(ar, 0x0100);
        ar.WriteInt32(key.type);
        if (key.type != CItemsSort::KeyNone) {
            jvq::WriteArchiveString(ar, key.field);
            ar.WriteByte(key.ascending);
        }
    }
}

void ReadItemsSort(jvq::Archive &ar, CItemsSort &sort)
{
    jvq::ReadVersion(ar, {1}, kSort, 84);
    sort.flag = ar.ReadByte();
    sort.keyCount = ar.ReadInt32();
    ar.ReadInt32();
    for (CItemsSort::KEY &key : sort.keys) {
        jvq::ReadVersion(ar, {1}, kSort, 33);
        key.type = ar.ReadInt32();
        // An unused key ends after its type, so field and ascending stay as they were in the
        // target.
        if (key.type != CItemsSort::KeyNone) {
            key.field = jvq::ReadCString(ar);
            key.ascending = ar.ReadByte();
        }
    }
}
