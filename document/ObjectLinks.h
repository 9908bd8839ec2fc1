#pragma once
// Links between job objects by id: one-to-one, one-to-many (a member has at most one owner)
// and many-to-many pairs. Plain containers: they raise no events and never check that an
// id names an object; the document keeps them in step with its folders, subjects and
// images. Entries of one key keep the order they were linked in; the records list the keys
// in object-id order.
//
// The one-to-many and many-to-many sets keep their ids in hash tables, one list per key on
// both sides: linking a subject as a large job fills finds its entries in a bucket, where an
// id-ordered tree read a dozen scattered nodes and the texts of their ids (to compare their
// leading numbers) at every step, and emptying a folder costs its members, not their square.
// The id order is made when the records are written.
#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <QString>

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace jvq {
class Archive;
}

// A hash table of ids. Node-based on purpose: its entries are allocated one by one like the
// rest of a job's records, where one array of slots holding each key and list would be
// megabytes of fresh pages for every large job filled.
template <typename Value>
class TIdTable
{
public:
    std::size_t Size() const { return m_map.size(); }
    Value *Find(const QString &key)
    {
        const auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }
    const Value *Find(const QString &key) const { return const_cast<TIdTable *>(this)->Find(key); }
    Value &FindOrAdd(const QString &key) { return m_map[key]; }
    bool Insert(const QString &key, const Value &value) { return m_map.emplace(key, value).second; }
    bool Erase(const QString &key) { return m_map.erase(key) != 0; }
    void Clear() { m_map.clear(); }
    // Room for count keys without growing the table on the way.
    void Reserve(std::size_t count) { m_map.reserve(count); }
    template <typename F>
    void ForEach(F &&f) const
    {
        for (const auto &[key, value] : m_map)
            f(key, value);
    }

private:
    std::unordered_map<QString, Value> m_map;
};

// Id -> ids, in the order linked; every key held has at least one.
using ID_GROUPS = TIdTable<std::vector<QString>>;
using ID_PAIRS = std::vector<std::pair<QString, QString>>;

class CObjectLinksManyMany
{
public:
    // False, linking nothing, when the pair is linked already.
    bool Add(const QString &first, const QString &second);
    void Remove(const QString &first, const QString &second);
    bool Contains(const QString &first, const QString &second) const;
    void RemoveFirst(const QString &first);
    void RemoveSecond(const QString &second);
    ID_LIST GetFirstsOf(const QString &second) const;
    ID_LIST GetSecondsOf(const QString &first) const;
    void RemoveAll();
    bool IsEmpty() const { return m_byFirst.Size() == 0; }

    // Every pair, the first ids in id order and each one's pairs in the order linked.
    ID_PAIRS ByFirst() const;

    friend bool operator==(const CObjectLinksManyMany &a, const CObjectLinksManyMany &b);
    // Writes the pairs of ByFirst without making a copy of them.
    friend void WriteObjectLinksManyMany(jvq::Archive &ar, const CObjectLinksManyMany &links);
    // Reads into tables made at the record's size.
    friend void ReadObjectLinksManyMany(jvq::Archive &ar, CObjectLinksManyMany &links);

private:
    ID_GROUPS m_byFirst;  // first -> seconds
    ID_GROUPS m_bySecond; // second -> firsts
};

class CObjectLinksOneMany
{
public:
    void SetOwner(const QString &member, const QString &owner);
    void RemoveMember(const QString &member);
    void RemoveOwner(const QString &owner);
    QString GetOwner(const QString &member) const;
    // The member's owner, or null for a member without one.
    const QString *FindOwner(const QString &member) const { return m_owners.Find(member); }
    ID_LIST GetMembers(const QString &owner) const;
    // The owners in id order.
    ID_LIST GetOwners() const;
    void RemoveAll();
    bool IsEmpty() const { return m_owners.Size() == 0; }
    std::size_t MemberCount() const { return m_owners.Size(); }

    // Member -> owner, the members in id order.
    ID_PAIRS Owners() const;
    // Calls f(member, owner) for every member, in no particular order.
    template <typename F>
    void ForEachMember(F &&f) const { m_owners.ForEach(std::forward<F>(f)); }

    friend bool operator==(const CObjectLinksOneMany &a, const CObjectLinksOneMany &b);
    // Writes the pairs of Owners without making a copy of them.
    friend void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links);
    // Reads into tables made at the record's size.
    friend void ReadObjectLinksOneMany(jvq::Archive &ar, CObjectLinksOneMany &links);

private:
    TIdTable<QString> m_owners; // member -> owner
    ID_GROUPS m_members;                   // owner -> members, in the order set
};

class CObjectLinksOneOne
{
public:
    // Removes no other link: callers remove the old links of both ids first.
    void Set(const QString &first, const QString &second);
    void RemoveFirst(const QString &first);
    void RemoveSecond(const QString &second);
    QString GetSecond(const QString &first) const;
    QString GetFirst(const QString &second) const;
    void RemoveAll();
    bool IsEmpty() const { return m_first.empty(); }

    using MAP = std::map<QString, QString, ObjectIDLess>;
    const MAP &Firsts() const { return m_first; }

    friend bool operator==(const CObjectLinksOneOne &a, const CObjectLinksOneOne &b) { return a.m_first == b.m_first && a.m_second == b.m_second; }

private:
    MAP m_first;
    MAP m_second;
};

// Readers replace the content; entries read before a failure stay. A record that names the
// same pair, member, first id or (one-to-one) second id twice is refused with BadIndex.
void WriteObjectLinksManyMany(jvq::Archive &ar, const CObjectLinksManyMany &links);
void ReadObjectLinksManyMany(jvq::Archive &ar, CObjectLinksManyMany &links);
void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links);
void ReadObjectLinksOneMany(jvq::Archive &ar, CObjectLinksOneMany &links);
void WriteObjectLinksOneOne(jvq::Archive &ar, const CObjectLinksOneOne &links);
void ReadObjectLinksOneOne(jvq::Archive &ar, CObjectLinksOneOne &links);
