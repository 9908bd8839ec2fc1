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

#include <cstdint>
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
//
// Beside the table, an array points at every entry (in no particular order: an erased entry's
// place takes the last one). A walk of all entries reads that array, not the table's chain of
// nodes: the nodes of a large job lie scattered over the heap, and following one link at a time
// waits on memory for every entry, where the array lets the next entries be fetched while one is
// handled. A save walks every table of the job this way.
template <typename Value>
class TIdTable
{
public:
    TIdTable() = default;
    // A copy points its array at its own entries; a move keeps the nodes, and the array with them.
    TIdTable(const TIdTable &other) : m_map(other.m_map) { PlaceAll(); }
    TIdTable &operator=(const TIdTable &other)
    {
        if (this != &other) {
            m_map = other.m_map;
            PlaceAll();
        }
        return *this;
    }
    TIdTable(TIdTable &&) = default;
    TIdTable &operator=(TIdTable &&) = default;

    std::size_t Size() const { return m_map.size(); }
    Value *Find(const QString &key)
    {
        const auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second.value;
    }
    const Value *Find(const QString &key) const { return const_cast<TIdTable *>(this)->Find(key); }
    Value &FindOrAdd(const QString &key)
    {
        const auto [it, added] = m_map.try_emplace(key);
        if (added)
            Place(*it);
        return it->second.value;
    }
    bool Insert(const QString &key, const Value &value)
    {
        const auto [it, added] = m_map.try_emplace(key, Entry{value, 0});
        if (added)
            Place(*it);
        return added;
    }
    bool Erase(const QString &key)
    {
        const auto it = m_map.find(key);
        if (it == m_map.end())
            return false;
        const std::uint32_t slot = it->second.slot;
        m_slots[slot] = m_slots.back();
        m_slots[slot].second->slot = slot;
        m_slots.pop_back();
        m_map.erase(it);
        return true;
    }
    void Clear()
    {
        m_map.clear();
        m_slots.clear();
        m_slots.shrink_to_fit();
    }
    // Room for count keys without growing the table on the way.
    void Reserve(std::size_t count)
    {
        m_map.reserve(count);
        m_slots.reserve(count);
    }
    // Calls f(key, value) for every entry, in no particular order.
    template <typename F>
    void ForEach(F &&f) const
    {
        // Entries a few places ahead are fetched while this one is handled: their node a little
        // further on, then the text of their key once the node is near.
        constexpr std::size_t kNodeAhead = 16, kTextAhead = 8;
        const std::size_t n = m_slots.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kNodeAhead < n)
                __builtin_prefetch(m_slots[i + kNodeAhead].first);
            if (i + kTextAhead < n)
                __builtin_prefetch(m_slots[i + kTextAhead].first->constData());
            const auto &[key, entry] = m_slots[i];
            f(*key, static_cast<const Value &>(entry->value));
        }
    }

private:
    struct Entry {
        Value value{};
        std::uint32_t slot = 0;
    };
    using Map = std::unordered_map<QString, Entry>;

    void Place(typename Map::value_type &node)
    {
        node.second.slot = std::uint32_t(m_slots.size());
        m_slots.emplace_back(&node.first, &node.second);
    }
    void PlaceAll()
    {
        m_slots.clear();
        m_slots.reserve(m_map.size());
        for (auto &node : m_map)
            Place(node);
    }

    Map m_map;
    std::vector<std::pair<const QString *, Entry *>> m_slots; // every entry's key and value, in no order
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
