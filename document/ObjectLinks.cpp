#include "document/ObjectLinks.h"

#include "common/Archive.h"
#include "document/RecordChecks.h"

#include <algorithm>
#include <type_traits>

namespace {

ID_LIST GroupValues(const ID_GROUPS &groups, const QString &key)
{
    ID_LIST list;
    if (const TIdGroup *values = groups.Find(key))
        list.ids.GetForWrite().assign(values->begin(), values->end());
    return list;
}

bool GroupHas(const ID_GROUPS &groups, const QString &key, const QString &value)
{
    const TIdGroup *values = groups.Find(key);
    return values && std::find(values->begin(), values->end(), value) != values->end();
}

// Takes the value out of the key's list; an emptied list goes with its key, so every key
// left has entries.
void EraseGroupValue(ID_GROUPS &groups, const QString &key, const QString &value)
{
    TIdGroup *values = groups.Find(key);
    if (!values)
        return;
    const auto at = std::find(values->begin(), values->end(), value);
    if (at != values->end())
        values->erase(at);
    if (values->empty())
        groups.Erase(key);
}

// The keys of an index in id order.
template <typename Index>
std::vector<const QString *> KeysInIdOrder(const Index &index)
{
    std::vector<const QString *> keys;
    keys.reserve(index.Size());
    index.ForEach([&](const QString &key, const auto &) { keys.push_back(&key); });
    SortObjectIDs(keys);
    return keys;
}

// The entries of an index (key and value) in the id order of their keys, in scratch's entries for
// the index's value type, each value found as the index is walked rather than looked up again by
// its key. Each key's leading number and first characters
// are read as the walk reaches it, into 16 bytes with the entry's place that the sort moves (a
// large job's tables hold hundreds of thousands of keys); the texts are read again only where two
// keys tie.
template <typename Index>
const auto &EntriesInIdOrder(const Index &index, LinkWriteScratch &scratch)
{
    using Key = LinkWriteScratch::Key;
    auto &walked = scratch.Of<typename Index::ValueType>().walked;
    auto &keys = scratch.keys;
    auto &entries = scratch.Of<typename Index::ValueType>().inOrder;
    walked.clear();
    keys.clear();
    entries.clear();
    walked.reserve(index.Size());
    keys.reserve(index.Size());
    index.ForEach([&](const QString &key, const auto &value) {
        const ObjectIDSortKey sortKey = MakeObjectIDSortKey(key);
        keys.push_back(Key{sortKey.prefix, sortKey.number, std::uint32_t(walked.size())});
        walked.emplace_back(&key, &value);
    });
    const auto less = [&walked](const Key &a, const Key &b) {
        if (a.number != b.number)
            return a.number < b.number;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return ObjectIDSortKeyLess(ObjectIDSortKey{a.number, a.prefix, walked[a.at].first},
                                   ObjectIDSortKey{b.number, b.prefix, walked[b.at].first});
    };
    // A table read from the job file holds its entries in the file's order, which is id order,
    // and keys added since come after them: the part already in order is kept, the rest sorted
    // and merged into it.
    std::size_t inOrder = keys.empty() ? 0 : 1;
    while (inOrder < keys.size() && less(keys[inOrder - 1], keys[inOrder]))
        ++inOrder;
    if (inOrder < keys.size()) {
        std::sort(keys.begin() + std::ptrdiff_t(inOrder), keys.end(), less);
        std::inplace_merge(keys.begin(), keys.begin() + std::ptrdiff_t(inOrder), keys.end(), less);
    }
    entries.reserve(keys.size());
    for (const Key &key : keys)
        entries.push_back(walked[key.at]);
    return entries;
}

// Fetches the entry a few places ahead of a walk of entries in id order (which visits the
// table's nodes at random): its node, then its key's text once the node is near.
template <typename Entries>
void FetchAhead(const Entries &entries, std::size_t i)
{
    constexpr std::size_t kNodeAhead = 16, kTextAhead = 8;
    if (i + kNodeAhead < entries.size()) {
        __builtin_prefetch(entries[i + kNodeAhead].first);
        __builtin_prefetch(entries[i + kNodeAhead].second);
    }
    if (i + kTextAhead < entries.size())
        __builtin_prefetch(entries[i + kTextAhead].first->constData());
}

// Same keys with equal values.
template <typename Index>
bool SameEntries(const Index &a, const Index &b)
{
    if (a.Size() != b.Size())
        return false;
    bool same = true;
    a.ForEach([&](const QString &key, const auto &value) {
        const auto *other = b.Find(key);
        same = same && other && *other == value;
    });
    return same;
}

// The pairs record: its version, the count of pairs, then each pair's two ids; forEach(put) calls
// put(key, value) for every pair in the record's order.
template <typename ForEach>
void WritePairRecord(jvq::Archive &ar, std::size_t count, ForEach &&forEach)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(count));
    forEach([&ar](const QString &key, const QString &value) {
        WriteObjectID(ar, key);
        WriteObjectID(ar, value);
    });
}

template <typename Pairs>
void WritePairs(jvq::Archive &ar, const Pairs &pairs)
{
    WritePairRecord(ar, pairs.size(), [&pairs](const auto &put) {
        for (const auto &[key, value] : pairs)
            put(key, value);
    });
}

// Reads count pairs of id records and hands them to take a run at a time: take(ids, pairs) with
// each pair's two ids side by side, in the order read, which take may move from. The ids are read
// a run at a time (their texts looked up in the read's pool side by side); the pairs read before
// a record that fails are taken before its failure is thrown, as when each pair was taken as it
// was read.
template <typename Take>
void ReadIdPairs(jvq::Archive &ar, std::int32_t count, Take &&take)
{
    constexpr std::size_t kRunPairs = 32;
    ReadRecordsSharingIDs<2 * kRunPairs>(
        2 * std::size_t(std::max<std::int32_t>(count, 0)),
        [&ar](char *bytes, QString &id) { return ReadObjectIDBytes(ar, bytes, id); },
        [&take](QString *ids, std::size_t read) { take(ids, read / 2); });
}

// The hashes of the first (or second, from 1) ids of a run of pairs in table, their home slots
// fetched: a large table's slots miss the caches, and are then waited for side by side.
template <typename Table>
void FetchHomes(const Table &table, const QString *ids, std::size_t pairs, std::size_t from, std::uint32_t *hashes)
{
    for (std::size_t i = 0; i < pairs; ++i) {
        hashes[i] = Table::KeyHash(ids[2 * i + from]);
        table.FetchHome(hashes[i]);
    }
}

// The hashes of the second ids of a run of pairs in groups, a table of a few thousand keys (a
// job's folders) whose slots stay in the caches, where the entries do not: each key's entry is
// fetched, so that the run's pairs wait for them side by side.
void FetchGroupEntries(const ID_GROUPS &groups, const QString *ids, std::size_t pairs, std::uint32_t *hashes)
{
    for (std::size_t i = 0; i < pairs; ++i) {
        hashes[i] = ID_GROUPS::KeyHash(ids[2 * i + 1]);
        groups.Probable(hashes[i]);
    }
}

// The pairs a read files in groups (a folder's members), noted as they are read and filed once
// all are: each group is then made at its size, where filing them one by one doubled each
// group's block again and again (fresh memory each time) and shrank it at the end. The ids go
// into the groups in the order read.
class GroupsToFill
{
public:
    explicit GroupsToFill(std::size_t pairs) { m_pairs.reserve(pairs); }
    // The key at place keyPlace of the other table goes into the group at place group.
    void Note(std::size_t group, std::size_t keyPlace)
    {
        if (group >= m_counts.size())
            m_counts.resize(group + 1, 0);
        ++m_counts[group];
        m_pairs.push_back({std::uint32_t(group), std::uint32_t(keyPlace)});
    }
    // Runs read(), which notes the pairs, then fills groups with keys' keys: also when read throws,
    // with the pairs noted before, before its error goes on.
    template <typename Read, typename Keys>
    void FillAfter(Read &&read, ID_GROUPS &groups, const Keys &keys)
    {
        try {
            read();
        } catch (...) {
            Fill(groups, keys);
            throw;
        }
        Fill(groups, keys);
    }

private:
    template <typename Keys>
    void Fill(ID_GROUPS &groups, const Keys &keys)
    {
        for (std::size_t group = 0; group < m_counts.size(); ++group)
            if (m_counts[group] > 0)
                groups.ValueAt(group).reserve(groups.ValueAt(group).size() + m_counts[group]);
        for (const auto &[group, keyPlace] : m_pairs)
            groups.ValueAt(group).push_back(keys.KeyAt(keyPlace));
        m_pairs.clear();
        m_counts.clear();
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_pairs;
    std::vector<std::uint32_t> m_counts;
};

} // namespace

// Many-to-many ------------------------------------------------------------------------------

bool CObjectLinksManyMany::Add(const QString &first, const QString &second)
{
    TIdGroup &seconds = m_byFirst.FindOrAdd(first);
    if (std::find(seconds.begin(), seconds.end(), second) != seconds.end())
        return false;
    seconds.push_back(second);
    m_bySecond.FindOrAdd(second).push_back(first);
    return true;
}

void CObjectLinksManyMany::Remove(const QString &first, const QString &second)
{
    EraseGroupValue(m_bySecond, second, first);
    EraseGroupValue(m_byFirst, first, second);
}

bool CObjectLinksManyMany::Contains(const QString &first, const QString &second) const
{
    return GroupHas(m_byFirst, first, second);
}

void CObjectLinksManyMany::RemoveFirst(const QString &first)
{
    const TIdGroup *seconds = m_byFirst.Find(first);
    if (!seconds)
        return;
    for (const QString &second : *seconds)
        EraseGroupValue(m_bySecond, second, first);
    m_byFirst.Erase(first);
}

void CObjectLinksManyMany::RemoveSecond(const QString &second)
{
    const TIdGroup *firsts = m_bySecond.Find(second);
    if (!firsts)
        return;
    for (const QString &first : *firsts)
        EraseGroupValue(m_byFirst, first, second);
    m_bySecond.Erase(second);
}

ID_LIST CObjectLinksManyMany::GetFirstsOf(const QString &second) const
{
    return GroupValues(m_bySecond, second);
}

ID_LIST CObjectLinksManyMany::GetSecondsOf(const QString &first) const
{
    return GroupValues(m_byFirst, first);
}

void CObjectLinksManyMany::RemoveAll()
{
    m_bySecond.Clear();
    m_byFirst.Clear();
}

ID_PAIRS CObjectLinksManyMany::ByFirst() const
{
    ID_PAIRS pairs;
    LinkWriteScratch scratch;
    for (const auto &[first, seconds] : EntriesInIdOrder(m_byFirst, scratch))
        for (const QString &second : *seconds)
            pairs.emplace_back(*first, second);
    return pairs;
}

bool operator==(const CObjectLinksManyMany &a, const CObjectLinksManyMany &b)
{
    return SameEntries(a.m_byFirst, b.m_byFirst);
}

void WriteObjectLinksManyMany(jvq::Archive &ar, const CObjectLinksManyMany &links)
{
    LinkWriteScratch scratch;
    WriteObjectLinksManyMany(ar, links, scratch);
}

void WriteObjectLinksManyMany(jvq::Archive &ar, const CObjectLinksManyMany &links, LinkWriteScratch &scratch)
{
    WriteObjectLinksManyManyRange(ar, scratch, 0, PrepareObjectLinksWrite(links, scratch), true);
}

std::size_t PrepareObjectLinksWrite(const CObjectLinksManyMany &links, LinkWriteScratch &scratch)
{
    const auto &entries = EntriesInIdOrder(links.m_byFirst, scratch);
    std::size_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 16 < entries.size())
            __builtin_prefetch(entries[i + 16].second);
        count += entries[i].second->size();
    }
    scratch.pairs = count;
    return entries.size();
}

namespace {

// A link table's head: its version and the count of its pairs.
void WriteLinksHead(jvq::Archive &ar, const LinkWriteScratch &scratch)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(scratch.pairs));
}

} // namespace

void WriteObjectLinksManyManyRange(jvq::Archive &ar, const LinkWriteScratch &scratch, std::size_t from,
                                   std::size_t to, bool head)
{
    const auto &entries = scratch.groups.inOrder;
    const auto seconds = [&entries](std::size_t i) { return entries[i].second; };
    const auto put = [&ar](const QString &key, const QString &value) {
        WriteObjectID(ar, key);
        WriteObjectID(ar, value);
    };
    if (head)
        WriteLinksHead(ar, scratch);
    for (std::size_t i = from; i < to; ++i) {
        FetchAhead(entries, i);
        if (i + 8 < entries.size())
            __builtin_prefetch(seconds(i + 8)->data());
        for (const QString &second : *seconds(i))
            put(*entries[i].first, second);
    }
}

void ReadObjectLinksManyMany(jvq::Archive &ar, CObjectLinksManyMany &links)
{
    jvq::ReadVersion(ar, {1}, "ObjectLinksManyMany", 150);
    links.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, 2 * records::MinIdBytes);
    // At most a first id for each pair: its table is made at that size once, not grown on the way.
    links.m_byFirst.Reserve(records::RoomFor(ar, count));
    // The second ids' groups (a folder's subjects) are filled once all pairs are read, the pairs
    // read before a failure included.
    GroupsToFill firsts{records::RoomFor(ar, count)};
    firsts.FillAfter([&] {
        ReadIdPairs(ar, count, [&](QString *ids, std::size_t pairs) {
            std::uint32_t hashes[64], secondHashes[64];
            FetchHomes(links.m_byFirst, ids, pairs, 0, hashes);
            FetchGroupEntries(links.m_bySecond, ids, pairs, secondHashes);
            for (std::size_t i = 0; i < pairs; ++i) {
                QString &first = ids[2 * i];
                QString &second = ids[2 * i + 1];
                const std::size_t firstPlace = links.m_byFirst.FindOrAddPlace(first, hashes[i]);
                TIdGroup &seconds = links.m_byFirst.ValueAt(firstPlace);
                if (std::find(seconds.begin(), seconds.end(), second) != seconds.end())
                    records::ThrowBadIndex("ObjectLinksManyMany", 160);
                firsts.Note(links.m_bySecond.FindOrAddPlace(second, secondHashes[i]), firstPlace);
                seconds.push_back(std::move(second));
            }
        });
    }, links.m_bySecond, links.m_byFirst);
}

// One-to-many -------------------------------------------------------------------------------

void CObjectLinksOneMany::SetOwner(const QString &member, const QString &owner)
{
    if (QString *present = m_owners.Find(member)) {
        if (*present == owner)
            return;
        EraseGroupValue(m_members, *present, member);
        *present = owner;
    } else {
        m_owners.Insert(member, owner);
    }
    m_members.FindOrAdd(owner).push_back(member);
}

void CObjectLinksOneMany::RemoveMember(const QString &member)
{
    const QString *owner = m_owners.Find(member);
    if (!owner)
        return;
    EraseGroupValue(m_members, *owner, member);
    m_owners.Erase(member);
}

void CObjectLinksOneMany::RemoveOwner(const QString &owner)
{
    const TIdGroup *members = m_members.Find(owner);
    if (!members)
        return;
    for (const QString &member : *members)
        m_owners.Erase(member);
    m_members.Erase(owner);
}

QString CObjectLinksOneMany::GetOwner(const QString &member) const
{
    const QString *owner = m_owners.Find(member);
    return owner ? *owner : QString();
}

ID_LIST CObjectLinksOneMany::GetMembers(const QString &owner) const
{
    return GroupValues(m_members, owner);
}

ID_LIST CObjectLinksOneMany::GetOwners() const
{
    ID_LIST list;
    for (const QString *owner : KeysInIdOrder(m_members))
        list.Add(*owner);
    return list;
}

void CObjectLinksOneMany::RemoveAll()
{
    m_owners.Clear();
    m_members.Clear();
}

ID_PAIRS CObjectLinksOneMany::Owners() const
{
    ID_PAIRS pairs;
    LinkWriteScratch scratch;
    const auto &members = EntriesInIdOrder(m_owners, scratch);
    pairs.reserve(members.size());
    for (const auto &[member, owner] : members)
        pairs.emplace_back(*member, *owner);
    return pairs;
}

bool operator==(const CObjectLinksOneMany &a, const CObjectLinksOneMany &b)
{
    return SameEntries(a.m_owners, b.m_owners);
}

void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links)
{
    LinkWriteScratch scratch;
    WriteObjectLinksOneMany(ar, links, scratch);
}

void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links, LinkWriteScratch &scratch)
{
    WriteObjectLinksOneManyRange(ar, scratch, 0, PrepareObjectLinksWrite(links, scratch), true);
}

std::size_t PrepareObjectLinksWrite(const CObjectLinksOneMany &links, LinkWriteScratch &scratch)
{
    const std::size_t count = EntriesInIdOrder(links.m_owners, scratch).size();
    scratch.pairs = count;
    return count;
}

void WriteObjectLinksOneManyRange(jvq::Archive &ar, const LinkWriteScratch &scratch, std::size_t from,
                                  std::size_t to, bool head)
{
    const auto &entries = scratch.owners.inOrder;
    const auto owner = [&entries](std::size_t i) -> const QString & { return *entries[i].second; };
    if (head)
        WriteLinksHead(ar, scratch);
    for (std::size_t i = from; i < to; ++i) {
        FetchAhead(entries, i);
        if (i + 8 < entries.size())
            __builtin_prefetch(owner(i + 8).constData());
        WriteObjectID(ar, *entries[i].first);
        WriteObjectID(ar, owner(i));
    }
}

void ReadObjectLinksOneMany(jvq::Archive &ar, CObjectLinksOneMany &links)
{
    jvq::ReadVersion(ar, {1}, "ObjectLinksOneMany", 150);
    links.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, 2 * records::MinIdBytes);
    // A member for each pair: its table is made at its size once, not grown (and walked again) on the way.
    links.m_owners.Reserve(records::RoomFor(ar, count));
    // The owners' groups of members are filled once all pairs are read, the pairs read before a
    // failure included.
    GroupsToFill members{records::RoomFor(ar, count)};
    members.FillAfter([&] {
        ReadIdPairs(ar, count, [&](QString *ids, std::size_t pairs) {
            std::uint32_t hashes[64], ownerHashes[64];
            FetchHomes(links.m_owners, ids, pairs, 0, hashes);
            FetchGroupEntries(links.m_members, ids, pairs, ownerHashes);
            for (std::size_t i = 0; i < pairs; ++i) {
                // SetOwner for a member not yet read, which AddNew finds out in the same look-up;
                // the owner read is moved into its place.
                QString *owner = links.m_owners.AddNew(ids[2 * i], hashes[i]);
                if (!owner)
                    records::ThrowBadIndex("ObjectLinksOneMany", 160);
                *owner = std::move(ids[2 * i + 1]);
                members.Note(links.m_members.FindOrAddPlace(*owner, ownerHashes[i]), links.m_owners.Size() - 1);
            }
        });
    }, links.m_members, links.m_owners);
}

// One-to-one --------------------------------------------------------------------------------

void CObjectLinksOneOne::Set(const QString &first, const QString &second)
{
    m_first[first] = second;
    m_second[second] = first;
}

void CObjectLinksOneOne::RemoveFirst(const QString &first)
{
    const auto it = m_first.find(first);
    if (it == m_first.end())
        return;
    const QString second = it->second;
    m_first.erase(it);
    m_second.erase(second);
}

void CObjectLinksOneOne::RemoveSecond(const QString &second)
{
    const auto it = m_second.find(second);
    if (it == m_second.end())
        return;
    const QString first = it->second;
    m_second.erase(it);
    m_first.erase(first);
}

QString CObjectLinksOneOne::GetSecond(const QString &first) const
{
    const auto it = m_first.find(first);
    return it == m_first.end() ? QString() : it->second;
}

QString CObjectLinksOneOne::GetFirst(const QString &second) const
{
    const auto it = m_second.find(second);
    return it == m_second.end() ? QString() : it->second;
}

void CObjectLinksOneOne::RemoveAll()
{
    m_first.clear();
    m_second.clear();
}

void WriteObjectLinksOneOne(jvq::Archive &ar, const CObjectLinksOneOne &links)
{
    WritePairs(ar, links.Firsts());
}

void ReadObjectLinksOneOne(jvq::Archive &ar, CObjectLinksOneOne &links)
{
    jvq::ReadVersion(ar, {1}, "ObjectLinksOneOne", 111);
    links.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, 2 * records::MinIdBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        const QString first = ReadObjectID(ar);
        const QString second = ReadObjectID(ar);
        // Either id repeated would leave the two maps out of step with each other.
        if (links.Firsts().count(first) || !links.GetFirst(second).isEmpty())
            records::ThrowBadIndex("ObjectLinksOneOne", 121);
        links.Set(first, second);
    }
}
