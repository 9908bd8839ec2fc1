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
#include "common/BulkMemory.h"
#include "common/HashSlots.h"
#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace jvq {
class Archive;
}

// A hash table of ids. The entries (key and value) lie side by side in one array, in no
// particular order (an erased entry's place takes the last one), and an array of slots finds
// them: each slot holds an entry's place and the upper half of its key's hash, so a probe
// rejects another key without reading its text, and the table is grown without hashing a key
// again. A walk (ForEach) reads the one array from its start to its end (docs/large-jobs.md
// says why the tables are not node-based).
//
// A value found (Find, FindOrAdd) stays where it is until an entry is added to or erased from
// the same table.
template <typename Value>
class TIdTable
{
public:
    using ValueType = Value;
    std::size_t Size() const { return m_entries.size(); }
    Value *Find(const QString &key)
    {
        const std::size_t slot = SlotOf(key, Hash(key));
        return slot == kNone ? nullptr : &m_entries[Place(m_slots[slot])].value;
    }
    const Value *Find(const QString &key) const { return const_cast<TIdTable *>(this)->Find(key); }
    Value &FindOrAdd(const QString &key)
    {
        const std::uint32_t hash = Hash(key);
        if (const std::size_t slot = SlotOf(key, hash); slot != kNone)
            return m_entries[Place(m_slots[slot])].value;
        return Add(key, Value{}, hash);
    }
    bool Insert(const QString &key, const Value &value)
    {
        const std::uint32_t hash = Hash(key);
        if (SlotOf(key, hash) != kNone)
            return false;
        Add(key, value, hash);
        return true;
    }
    // For a read that files many keys: the hash a key is filed under (KeyHash), its home slot
    // fetched ahead of its turn (FetchHome), and the look-ups given the hash.
    static std::uint32_t KeyHash(const QString &key) { return Hash(key); }
    void FetchHome(std::uint32_t hash) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[Home(hash)]);
    }
    // The value of the entry a key of this hash most likely is (its slot's half of the hash
    // matches; the key is not read), its entry fetched; null when no slot matches. For fetching
    // ahead only: it may be another key's.
    const Value *Probable(std::uint32_t hash) const
    {
        if (m_entries.empty())
            return nullptr;
        for (std::size_t i = Home(hash);; i = Next(i)) {
            const std::uint64_t slot = m_slots[i];
            if (slot == 0)
                return nullptr;
            if (std::uint32_t(slot >> 32) == hash) {
                const Entry &entry = m_entries[Place(slot)];
                __builtin_prefetch(&entry);
                __builtin_prefetch(reinterpret_cast<const char *>(&entry + 1) - 1);
                return &entry.value;
            }
        }
    }
    Value &FindOrAdd(const QString &key, std::uint32_t hash)
    {
        if (const std::size_t slot = SlotOf(key, hash); slot != kNone)
            return m_entries[Place(m_slots[slot])].value;
        return Add(key, Value{}, hash);
    }
    // As FindOrAdd, the entry's place (its index, which holds until an entry is erased).
    std::size_t FindOrAddPlace(const QString &key, std::uint32_t hash)
    {
        if (const std::size_t slot = SlotOf(key, hash); slot != kNone)
            return Place(m_slots[slot]);
        Add(key, Value{}, hash);
        return m_entries.size() - 1;
    }
    const QString &KeyAt(std::size_t place) const { return m_entries[place].key; }
    Value &ValueAt(std::size_t place) { return m_entries[place].value; }
    // The value of a key added with an empty value, or null when the key is present.
    Value *AddNew(const QString &key, std::uint32_t hash)
    {
        if (SlotOf(key, hash) != kNone)
            return nullptr;
        return &Add(key, Value{}, hash);
    }
    bool Erase(const QString &key)
    {
        // The key may be the erased entry's own: it is not read once the entry is found.
        const std::size_t slot = SlotOf(key, Hash(key));
        if (slot == kNone)
            return false;
        const std::size_t place = Place(m_slots[slot]);
        Unslot(slot);
        const std::size_t last = m_entries.size() - 1;
        if (place != last) {
            // The last entry fills the hole; its slot is told its new place.
            const std::size_t lastSlot = SlotOfPlace(last);
            m_slots[lastSlot] = Slot(std::uint32_t(m_slots[lastSlot] >> 32), place);
            m_entries[place] = std::move(m_entries[last]);
        }
        m_entries.pop_back();
        return true;
    }
    void Clear()
    {
        m_entries.clear();
        m_entries.shrink_to_fit();
        m_slots.clear();
        m_slots.shrink_to_fit();
    }
    // Room for count keys without growing the table on the way; the slots are made at just
    // that size (any size will do, not only powers of two), three quarters full at count keys.
    void Reserve(std::size_t count)
    {
        m_entries.reserve(count);
        const std::size_t capacity = std::max<std::size_t>(16, (count * 4 + 2) / 3);
        if (capacity > m_slots.size())
            Rehash(capacity);
    }
    // Calls f(key, value) for every entry, in no particular order.
    template <typename F>
    void ForEach(F &&f) const
    {
        // The texts of keys a few places ahead are fetched while this one is handled.
        constexpr std::size_t kTextAhead = 8;
        const std::size_t n = m_entries.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kTextAhead < n)
                __builtin_prefetch(m_entries[i + kTextAhead].key.constData());
            const Entry &entry = m_entries[i];
            f(entry.key, entry.value);
        }
    }

private:
    struct Entry {
        QString key;
        Value value;
    };
    static constexpr std::size_t kNone = ~std::size_t(0);

    // A slot: the upper half of the hash above the entry's place plus one; 0 for an empty slot.
    static std::uint64_t Slot(std::uint32_t hash, std::size_t place) { return (std::uint64_t(hash) << 32) | (place + 1); }
    static std::size_t Place(std::uint64_t slot) { return std::size_t(slot & 0xFFFFFFFFu) - 1; }
    static std::uint32_t Hash(const QString &key)
    {
        const std::uint64_t h = std::uint64_t(qHash(key, 0)) * 0x9E3779B97F4A7C15ull;
        return std::uint32_t(h >> 32);
    }
    std::size_t Home(std::uint32_t hash) const { return hashslots::Home(hash, m_slots.size()); }
    std::size_t Next(std::size_t i) const { return hashslots::Next(i, m_slots.size()); }
    // Ids read from a job file share their texts (the read's id pool): equal ones mostly hold
    // the same text, told without reading it.
    static bool SameKey(const QString &a, const QString &b)
    {
        return a.size() == b.size() && (a.constData() == b.constData() || a == b);
    }

    std::size_t SlotOf(const QString &key, std::uint32_t hash) const
    {
        if (m_entries.empty())
            return kNone;
        for (std::size_t i = Home(hash);; i = Next(i)) {
            const std::uint64_t slot = m_slots[i];
            if (slot == 0)
                return kNone;
            if (std::uint32_t(slot >> 32) == hash && SameKey(m_entries[Place(slot)].key, key))
                return i;
        }
    }
    // The slot of the entry at place, found by its key's hash.
    std::size_t SlotOfPlace(std::size_t place) const
    {
        for (std::size_t i = Home(Hash(m_entries[place].key));; i = Next(i))
            if (m_slots[i] != 0 && Place(m_slots[i]) == place)
                return i;
    }

    Value &Add(const QString &key, Value value, std::uint32_t hash)
    {
        // Kept at most three quarters full: runs stay short (a slot's hash half rejects another
        // key without reading it), and a large job's tables take a third less memory.
        if ((m_entries.size() + 1) * 4 > m_slots.size() * 3)
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        m_entries.push_back(Entry{key, std::move(value)});
        std::size_t i = Home(hash);
        while (m_slots[i] != 0)
            i = Next(i);
        m_slots[i] = Slot(hash, m_entries.size() - 1);
        return m_entries.back().value;
    }

    // Empties the slot; the slots behind it in its run move back, so that every entry stays
    // reachable from its home slot without markers of removed ones.
    void Unslot(std::size_t hole)
    {
        hole = hashslots::CloseHole(
            hole, m_slots.size(), [this](std::size_t i) { return m_slots[i] != 0; },
            [this](std::size_t i) { return Home(std::uint32_t(m_slots[i] >> 32)); },
            [this](std::size_t from, std::size_t to) { m_slots[to] = m_slots[from]; });
        m_slots[hole] = 0;
    }

    // The new array is made before the old one is touched: when it cannot be, the table is as
    // it was.
    void Rehash(std::size_t capacity)
    {
        std::vector<std::uint64_t, bulk::TAllocator<std::uint64_t>> grown(capacity, 0);
        std::swap(grown, m_slots);
        for (const std::uint64_t slot : grown) {
            if (slot == 0)
                continue;
            std::size_t i = Home(std::uint32_t(slot >> 32));
            while (m_slots[i] != 0)
                i = Next(i);
            m_slots[i] = slot;
        }
    }

    std::vector<Entry, bulk::TAllocator<Entry>> m_entries; // a large read fills it in order: huge pages
    std::vector<std::uint64_t, bulk::TAllocator<std::uint64_t>> m_slots; // filled whole: see common/BulkMemory.h
};

// The ids linked to one id, in the order linked. Nearly every subject of a job is filed in one
// folder or two, so a group holds a single id in place and takes a block of its own only for two
// or more; the block goes again when the group is down to one. A large job holds a group for each
// of a hundred thousand subjects: as vectors, each took a block of the heap (an allocation at the
// open, and its header) for one id.
//
// The group is the size of a QString. A QString begins with the address of its shared text,
// which is null or aligned, so its lowest bit is clear; a group whose ids are in a block holds
// the block's address with that bit set in the same place. A null QString in place is an empty
// group: a null id (which no object has) is kept in a block, as one of several ids is.
class TIdGroup
{
public:
    TIdGroup() noexcept { new (m_raw) QString(); }
    TIdGroup(const TIdGroup &other)
    {
        if (!other.OnHeap()) {
            new (m_raw) QString(other.One());
            return;
        }
        const Block *from = other.Heap();
        Block *block = Allocate(from->size);
        std::uninitialized_copy(from->Ids(), from->Ids() + from->size, block->Ids());
        block->size = from->size;
        SetHeap(block);
    }
    TIdGroup(TIdGroup &&other) noexcept { Take(other); }
    TIdGroup &operator=(const TIdGroup &other)
    {
        if (this != &other) {
            TIdGroup copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    TIdGroup &operator=(TIdGroup &&other) noexcept
    {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    ~TIdGroup() { Release(); }

    std::size_t size() const { return OnHeap() ? Heap()->size : (One().isNull() ? 0 : 1); }
    bool empty() const { return size() == 0; }
    const QString *data() const { return OnHeap() ? Heap()->Ids() : &One(); }
    const QString *begin() const { return data(); }
    const QString *end() const { return data() + size(); }
    const QString &operator[](std::size_t index) const { return data()[index]; }
    const QString &back() const { return data()[size() - 1]; }

    void push_back(const QString &id) { Push(id); }
    // As push_back(const QString &), without counting a reference more to the id's text.
    void push_back(QString &&id) { Push(std::move(id)); }
    // Takes out the id at, one of this group's; the ones after it move down one place.
    void erase(const QString *at)
    {
        if (!OnHeap()) {
            One() = QString();
            return;
        }
        Block *block = Heap();
        QString *ids = block->Ids();
        std::move(const_cast<QString *>(at) + 1, ids + block->size, const_cast<QString *>(at));
        ids[--block->size].~QString();
        if (block->size <= 1)
            shrink_to_fit();
    }
    // Room for count ids in all, so that ids pushed up to it take no new block.
    void reserve(std::size_t count)
    {
        if (count <= size() || count < 2 || count > std::numeric_limits<std::uint32_t>::max())
            return;
        if (OnHeap()) {
            if (Heap()->capacity < count)
                Reallocate(std::uint32_t(count));
            return;
        }
        const bool had = !One().isNull();
        Block *block = Allocate(std::uint32_t(count));
        if (had)
            new (block->Ids()) QString(std::move(One()));
        One().~QString();
        block->size = had ? 1 : 0;
        SetHeap(block);
    }
    // Gives back what the block holds beyond the ids; a single id goes back in place.
    void shrink_to_fit()
    {
        if (!OnHeap())
            return;
        Block *block = Heap();
        if (block->size == 0 || (block->size == 1 && !block->Ids()[0].isNull())) {
            QString one = block->size ? std::move(block->Ids()[0]) : QString();
            Free(block);
            new (m_raw) QString(std::move(one));
        } else if (block->size < block->capacity) {
            Reallocate(block->size);
        }
    }

    friend bool operator==(const TIdGroup &a, const TIdGroup &b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // The ids of a group of several: the count and room, then the ids.
    struct Block {
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
        QString *Ids() { return reinterpret_cast<QString *>(this + 1); }
        const QString *Ids() const { return reinterpret_cast<const QString *>(this + 1); }
    };
    static_assert(sizeof(Block) % alignof(QString) == 0);

    std::uintptr_t Word() const
    {
        std::uintptr_t word;
        std::memcpy(&word, m_raw, sizeof word);
        return word;
    }
    bool OnHeap() const { return Word() & 1; }
    Block *Heap() const { return reinterpret_cast<Block *>(Word() & ~std::uintptr_t(1)); }
    void SetHeap(Block *block)
    {
        const std::uintptr_t word = reinterpret_cast<std::uintptr_t>(block) | 1;
        std::memcpy(m_raw, &word, sizeof word);
    }
    QString &One() { return *std::launder(reinterpret_cast<QString *>(m_raw)); }
    const QString &One() const { return *std::launder(reinterpret_cast<const QString *>(m_raw)); }

    static Block *Allocate(std::uint32_t capacity)
    {
        Block *block = new (::operator new(sizeof(Block) + capacity * sizeof(QString))) Block;
        block->capacity = capacity;
        return block;
    }
    static void Free(Block *block)
    {
        std::destroy_n(block->Ids(), block->size);
        ::operator delete(block);
    }
    template <typename Id>
    void Push(Id &&id)
    {
        if (OnHeap()) {
            Block *block = Heap();
            if (block->size == block->capacity) {
                // The id is put in the new block before the old one goes: it may be one of its ids.
                block = Reallocate(block->capacity * 2, [&id](QString *at) { new (at) QString(std::forward<Id>(id)); });
            } else {
                new (block->Ids() + block->size) QString(std::forward<Id>(id));
            }
            ++block->size;
        } else if (One().isNull() && !id.isNull()) {
            One() = std::forward<Id>(id);
        } else {
            // A second id, or a null one: the ids move to a block.
            const bool had = !One().isNull();
            Block *block = Allocate(2);
            new (block->Ids() + (had ? 1 : 0)) QString(std::forward<Id>(id));
            if (had)
                new (block->Ids()) QString(std::move(One()));
            One().~QString();
            block->size = had ? 2 : 1;
            SetHeap(block);
        }
    }
    // Moves the ids to a block of capacity; put(at), when given, makes an id after them (uncounted).
    Block *Reallocate(std::uint32_t capacity) { return Reallocate(capacity, nullptr); }
    template <typename Put>
    Block *Reallocate(std::uint32_t capacity, Put &&put)
    {
        Block *from = Heap();
        Block *block = Allocate(capacity);
        if constexpr (!std::is_null_pointer_v<std::decay_t<Put>>)
            put(block->Ids() + from->size);
        std::uninitialized_move(from->Ids(), from->Ids() + from->size, block->Ids());
        block->size = from->size;
        Free(from);
        SetHeap(block);
        return block;
    }
    void Release() noexcept
    {
        if (OnHeap())
            Free(Heap());
        else
            One().~QString();
    }
    // Takes other's ids, leaving it an empty group.
    void Take(TIdGroup &other) noexcept
    {
        if (other.OnHeap()) {
            std::memcpy(m_raw, other.m_raw, sizeof m_raw);
            new (other.m_raw) QString();
        } else {
            new (m_raw) QString(std::move(other.One()));
        }
    }

    alignas(QString) unsigned char m_raw[sizeof(QString)];
};
// A QString's first word is the address of its text's shared block, which is null or aligned.
static_assert(std::is_standard_layout_v<QString> && std::is_standard_layout_v<QString::DataPointer> &&
              sizeof(QString) == sizeof(QString::DataPointer));
static_assert(offsetof(QString::DataPointer, d) == 0 && alignof(QTypedArrayData<char16_t>) >= 2);
static_assert(sizeof(TIdGroup) == sizeof(QString));
static_assert(std::is_nothrow_move_constructible_v<TIdGroup> && std::is_nothrow_move_assignable_v<TIdGroup>);

// Id -> ids, in the order linked; every key held has at least one.
using ID_GROUPS = TIdTable<TIdGroup>;
using ID_PAIRS = std::vector<std::pair<QString, QString>>;

// Memory a link table's record is written with (its keys and entries in id order), kept from one
// write to the next: a large job's tables are written on every save, and buffers of megabytes
// fresh from the system each time cost the kernel's mapping of every page of them.
struct LinkWriteScratch {
    struct Key {
        std::uint64_t prefix;
        std::int32_t number;
        std::uint32_t at;
    };
    // A table's entries (key and value) as its walk met them, and in the id order of their keys.
    template <typename Value>
    struct Entries {
        std::vector<std::pair<const QString *, const Value *>> walked, inOrder;
    };
    std::vector<Key> keys;
    Entries<TIdGroup> groups; // a table of id -> ids (many-to-many)
    Entries<QString> owners;  // a table of id -> id (one-to-many)
    std::size_t pairs = 0;    // the pairs of the table last prepared (PrepareObjectLinksWrite)

    // The entries of a table whose values are Value.
    template <typename Value>
    Entries<Value> &Of()
    {
        if constexpr (std::is_same_v<Value, TIdGroup>)
            return groups;
        else {
            static_assert(std::is_same_v<Value, QString>, "a link table holds ids or groups of them");
            return owners;
        }
    }
};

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
    std::size_t FirstCount() const { return m_byFirst.Size(); }

    // Every pair, the first ids in id order and each one's pairs in the order linked.
    ID_PAIRS ByFirst() const;

    friend bool operator==(const CObjectLinksManyMany &a, const CObjectLinksManyMany &b);
    // Writes the pairs of ByFirst without making a copy of them.
    friend void WriteObjectLinksManyMany(jvq::Archive &ar, const CObjectLinksManyMany &links,
                                         LinkWriteScratch &scratch);
    friend std::size_t PrepareObjectLinksWrite(const CObjectLinksManyMany &links, LinkWriteScratch &scratch);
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
    friend void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links, LinkWriteScratch &scratch);
    friend std::size_t PrepareObjectLinksWrite(const CObjectLinksOneMany &links, LinkWriteScratch &scratch);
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
void WriteObjectLinksManyMany(jvq::Archive &ar, const CObjectLinksManyMany &links, LinkWriteScratch &scratch);
void ReadObjectLinksManyMany(jvq::Archive &ar, CObjectLinksManyMany &links);
void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links);
void WriteObjectLinksOneMany(jvq::Archive &ar, const CObjectLinksOneMany &links, LinkWriteScratch &scratch);
void ReadObjectLinksOneMany(jvq::Archive &ar, CObjectLinksOneMany &links);
void WriteObjectLinksOneOne(jvq::Archive &ar, const CObjectLinksOneOne &links);
void ReadObjectLinksOneOne(jvq::Archive &ar, CObjectLinksOneOne &links);

// A link table's record written in segments, which threads of their own may make at once:
// PrepareObjectLinksWrite puts the table's entries in id order into scratch and returns how many
// there are; each range [from, to) of them is then written from scratch alone, after the
// record's head when head is set (the first). Ranges written one after another from 0 to the count write the record
// WriteObjectLinks... writes. The table and scratch stay unchanged until every range is written.
std::size_t PrepareObjectLinksWrite(const CObjectLinksManyMany &links, LinkWriteScratch &scratch);
std::size_t PrepareObjectLinksWrite(const CObjectLinksOneMany &links, LinkWriteScratch &scratch);
void WriteObjectLinksManyManyRange(jvq::Archive &ar, const LinkWriteScratch &scratch, std::size_t from,
                                   std::size_t to, bool head);
void WriteObjectLinksOneManyRange(jvq::Archive &ar, const LinkWriteScratch &scratch, std::size_t from,
                                  std::size_t to, bool head);
