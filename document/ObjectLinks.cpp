#include "document/ObjectLinks.h"

#include "common/Archive.h"
#include "document/RecordChecks.h"

#include <algorithm>
#include <set>

namespace {

ID_LIST ValuesOf(const std::multimap<QString, QString, ObjectIDLess> &index, const QString &key)
{
    ID_LIST list;
    const auto [from, to] = index.equal_range(key);
    for (auto it = from; it != to; ++it)
        list.Add(it->second);
    return list;
}

using LinkGroups = std::map<QString, std::vector<QString>, ObjectIDLess>;

ID_LIST LinkGroupValues(const LinkGroups &groups, const QString &key)
{
    const auto it = groups.find(key);
    return it == groups.end() ? ID_LIST() : ID_LIST(it->second);
}

// Takes the value out of the key's list; an emptied list goes with its key, so every key
// left has entries.
void EraseLinkGroupValue(LinkGroups &groups, const QString &key, const QString &value)
{
    const auto it = groups.find(key);
    if (it == groups.end())
        return;
    std::vector<QString> &values = it->second;
    const auto at = std::find(values.begin(), values.end(), value);
    if (at != values.end())
        values.erase(at);
    if (values.empty())
        groups.erase(it);
}

// The entry of the pair, else the end of the key's run (where the pair would go): one
// search of the index for both questions.
template <class Index>
auto FindPairOrRunEnd(Index &index, const QString &key, const QString &value, bool *found)
{
    auto it = index.lower_bound(key);
    for (; it != index.end() && !ObjectIDLess()(key, it->first); ++it)
        if (it->second == value) {
            *found = true;
            return it;
        }
    *found = false;
    return it;
}

void WritePairs(jvq::Archive &ar, const std::map<QString, QString, ObjectIDLess> &map)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(map.size()));
    for (const auto &[key, value] : map) {
        WriteObjectID(ar, key);
        WriteObjectID(ar, value);
    }
}

} // namespace

// Many-to-many ------------------------------------------------------------------------------

namespace {

// Fills an id-ordered index from records that were written in its order. While the keys come
// in that order, each entry goes in at the end without a tree search (a search through a large
// job's scattered nodes is what made opening grow faster than the job), and a repeated key can
// only be among the last entries; a damaged file out of order takes the searching path.
template <class Index>
class INDEX_BUILDER
{
public:
    explicit INDEX_BUILDER(Index &index) : m_index(index) {}

    // The key sorts at or after the last one.
    bool InOrder(const QString &key) const { return m_index.empty() || !ObjectIDLess()(key, std::prev(m_index.end())->first); }

    // Whether the entries at the end under this key hold the value (any value when none is given).
    bool LastRunHas(const QString &key, const QString *value = nullptr) const
    {
        for (auto it = m_index.end(); it != m_index.begin();) {
            --it;
            if (it->first != key)
                return false;
            if (!value || it->second == *value)
                return true;
        }
        return false;
    }
    bool LastRunHas(const QString &key, const QString &value) const { return LastRunHas(key, &value); }

    // Entries of one key keep the order they are added in.
    void Add(const QString &key, const QString &value)
    {
        if (InOrder(key))
            m_index.emplace_hint(m_index.end(), key, value);
        else
            m_index.emplace(key, value);
    }

private:
    Index &m_index;
};

} // namespace

CObjectLinksManyMany::INDEX::iterator CObjectLinksManyMany::FindPair(INDEX &index, const QString &key, const QString &value)
{
    auto [from, to] = index.equal_range(key);
    for (auto it = from; it != to; ++it)
        if (it->second == value)
            return it;
    return index.end();
}

void CObjectLinksManyMany::Add(const QString &first, const QString &second)
{
    bool found = false;
    const auto at = FindPairOrRunEnd(m_byFirst, first, second, &found);
    if (found)
        return;
    m_byFirst.emplace_hint(at, first, second);
    m_bySecond[second].push_back(first);
}

void CObjectLinksManyMany::Remove(const QString &first, const QString &second)
{
    EraseLinkGroupValue(m_bySecond, second, first);
    const auto f = FindPair(m_byFirst, first, second);
    if (f != m_byFirst.end())
        m_byFirst.erase(f);
}

bool CObjectLinksManyMany::Contains(const QString &first, const QString &second) const
{
    bool found = false;
    FindPairOrRunEnd(m_byFirst, first, second, &found);
    return found;
}

void CObjectLinksManyMany::RemoveFirst(const QString &first)
{
    const auto [from, to] = m_byFirst.equal_range(first);
    for (auto it = from; it != to; ++it)
        EraseLinkGroupValue(m_bySecond, it->second, first);
    m_byFirst.erase(from, to);
}

void CObjectLinksManyMany::RemoveSecond(const QString &second)
{
    const auto group = m_bySecond.find(second);
    if (group == m_bySecond.end())
        return;
    const std::vector<QString> firsts = std::move(group->second);
    m_bySecond.erase(group);
    for (const QString &f : firsts) {
        const auto it = FindPair(m_byFirst, f, second);
        if (it != m_byFirst.end())
            m_byFirst.erase(it);
    }
}

ID_LIST CObjectLinksManyMany::GetFirstsOf(const QString &second) const
{
    return LinkGroupValues(m_bySecond, second);
}

ID_LIST CObjectLinksManyMany::GetSecondsOf(const QString &first) const
{
    return ValuesOf(m_byFirst, first);
}

void CObjectLinksManyMany::RemoveAll()
{
    m_bySecond.clear();
    m_byFirst.clear();
}

void WriteObjectLinksManyMany(jvq::Archive &ar, const CObjectLinksManyMany &links)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(links.ByFirst().size()));
    for (const auto &[first, second] : links.ByFirst()) {
        WriteObjectID(ar, first);
        WriteObjectID(ar, second);
    }
}

void ReadObjectLinksManyMany(jvq::Archive &ar, CObjectLinksManyMany &links)
{
    jvq::ReadVersion(ar, {1}, "ObjectLinksManyMany", 150);
    links.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, 2 * records::MinIdBytes);
    INDEX_BUILDER<CObjectLinksManyMany::INDEX> byFirst(links.m_byFirst);
    for (std::int32_t i = 0; i < count; ++i) {
        const QString first = ReadObjectID(ar);
        const QString second = ReadObjectID(ar);
        const bool repeated = byFirst.InOrder(first) ? byFirst.LastRunHas(first, second) : links.Contains(first, second);
        if (repeated)
            records::ThrowBadIndex("ObjectLinksManyMany", 160);
        links.m_bySecond[second].push_back(first);
        byFirst.Add(first, second);
    }
}

// One-to-many -------------------------------------------------------------------------------

void CObjectLinksOneMany::SetOwner(const QString &member, const QString &owner)
{
    const auto it = m_owners.lower_bound(member);
    if (it != m_owners.end() && !ObjectIDLess()(member, it->first)) {
        if (it->second == owner)
            return;
        EraseLinkGroupValue(m_members, it->second, member);
        it->second = owner;
    } else {
        m_owners.emplace_hint(it, member, owner);
    }
    m_members[owner].push_back(member);
}

void CObjectLinksOneMany::RemoveMember(const QString &member)
{
    const auto it = m_owners.find(member);
    if (it == m_owners.end())
        return;
    EraseLinkGroupValue(m_members, it->second, member);
    m_owners.erase(it);
}

void CObjectLinksOneMany::RemoveOwner(const QString &owner)
{
    const auto group = m_members.find(owner);
    if (group == m_members.end())
        return;
    for (const QString &member : group->second)
        m_owners.erase(member);
    m_members.erase(group);
}

QString CObjectLinksOneMany::GetOwner(const QString &member) const
{
    const auto it = m_owners.find(member);
    return it == m_owners.end() ? QString() : it->second;
}

ID_LIST CObjectLinksOneMany::GetMembers(const QString &owner) const
{
    return LinkGroupValues(m_members, owner);
}

ID_LIST CObjectLinksOneMany::GetOwners() const
{
    ID_LIST list;
    for (const auto &group : m_members)
        list.Add(group.first);
    return list;
}

void CObjectLinksOneMany::RemoveAll()
{
    m_owners.clear();
    m_members.clear();
}

void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links)
{
    WritePairs(ar, links.Owners());
}

void ReadObjectLinksOneMany(jvq::Archive &ar, CObjectLinksOneMany &links)
{
    jvq::ReadVersion(ar, {1}, "ObjectLinksOneMany", 150);
    links.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, 2 * records::MinIdBytes);
    INDEX_BUILDER<CObjectLinksOneMany::OWNERS> owners(links.m_owners);
    for (std::int32_t i = 0; i < count; ++i) {
        const QString member = ReadObjectID(ar);
        const QString owner = ReadObjectID(ar);
        const bool repeated = owners.InOrder(member) ? owners.LastRunHas(member) : links.Owners().count(member) != 0;
        if (repeated)
            records::ThrowBadIndex("ObjectLinksOneMany", 160);
        owners.Add(member, owner);
        links.m_members[owner].push_back(member);
    }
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
