#pragma once
// A hash index from keys to small values (positions in the collections' own containers),
// with every entry held in one array and found by linear probing: a look-up reads one or two
// neighbouring slots (docs/large-jobs.md says why). Keys compare with ==; each slot keeps its
// key and its hash, so a probe rejects a different key without reading the key's text.
//
// Values that carry their own key (a record and its id) are indexed with a KeyOf that gives
// a value's key: a slot then holds the hash and the value alone. Such a value's key must not
// change while it is in the index.
#include "common/BulkMemory.h"
#include "common/HashSlots.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Key>
struct TFlatIndexHash
{
    std::size_t operator()(const Key &key) const noexcept { return qHash(key, 0); }
};

// No KeyOf: the slots keep a copy of each key.
struct TFlatIndexOwnKeys {};

template <typename Key, typename Value, typename Hash = TFlatIndexHash<Key>, typename KeyOf = TFlatIndexOwnKeys>
class TFlatIndex
{
public:
    TFlatIndex() = default;
    TFlatIndex(const TFlatIndex &) = default;
    TFlatIndex &operator=(const TFlatIndex &) = default;
    // A moved-from index is empty and usable.
    TFlatIndex(TFlatIndex &&other) noexcept
        : m_slots(std::move(other.m_slots)), m_size(std::exchange(other.m_size, 0))
    {
        other.m_slots.clear();
    }
    TFlatIndex &operator=(TFlatIndex &&other) noexcept
    {
        m_slots = std::move(other.m_slots);
        other.m_slots.clear();
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    std::size_t Size() const { return m_size; }

    Value *Find(const Key &key) { return m_size == 0 ? nullptr : FindHashed(HashOf(key), key); }
    const Value *Find(const Key &key) const { return const_cast<TFlatIndex *>(this)->Find(key); }

    // Adds the key unless it is present; true when added. A present key keeps its value.
    bool Insert(const Key &key, const Value &value)
    {
        if (Find(key))
            return false;
        Grow();
        Place(MakeSlot(HashOf(key), key, value));
        ++m_size;
        return true;
    }

    // Adds values whose keys are all absent, for an index with a KeyOf; false, with the index
    // as it was, when one key is present already or given twice. The values go in in the
    // order of their home slots, so that filing thousands of them (a job's records as it
    // opens) walks the slots once from the start to the end, where adding them in their own
    // order reaches every slot by a miss of the caches that fetching ahead does not hide.
    bool InsertNew(const std::vector<Value> &values)
    {
        static_assert(!kOwnKeys, "InsertNew files values that carry their keys");
        if (values.empty())
            return true;
        Reserve(m_size + values.size());
        // Sorted by the top bits of their homes: each of the groups falls in a window of
        // the slots a few kilobytes wide, and the windows come in order.
        std::size_t groups = 1;
        while (groups * 2 <= values.size() && groups * 64 < m_slots.size())
            groups *= 2;
        // A home's group: the groups cut the slots into windows of equal width, in order.
        const auto groupOf = [&](std::size_t hash) { return Home(hash) * groups / m_slots.size(); };
        std::vector<std::size_t> hashes(values.size());
        std::vector<std::uint32_t> starts(groups + 1, 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            hashes[i] = HashOf(KeyOf()(values[i]));
            ++starts[groupOf(hashes[i]) + 1];
        }
        for (std::size_t g = 1; g < starts.size(); ++g)
            starts[g] += starts[g - 1];
        std::vector<std::uint32_t> order(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            order[starts[groupOf(hashes[i])]++] = std::uint32_t(i);
        for (std::size_t n = 0; n < order.size(); ++n) {
            const std::size_t i = order[n];
            if (FindHashed(hashes[i], KeyOf()(values[i]))) {
                for (std::size_t back = 0; back < n; ++back)
                    Erase(KeyOf()(values[order[back]]));
                return false;
            }
            Place(Slot{hashes[i], values[i]});
            ++m_size;
        }
        return true;
    }

    // Adds the key or replaces its value.
    void Assign(const Key &key, const Value &value)
    {
        if (Value *present = Find(key))
            *present = value;
        else
            Insert(key, value);
    }

    // Removes the key if present. The entries behind it in its run move back, so that
    // every entry stays reachable from its home slot without markers of removed ones.
    bool Erase(const Key &key)
    {
        if (m_size == 0)
            return false;
        const std::size_t hash = HashOf(key);
        std::size_t hole = Home(hash);
        for (;; hole = Next(hole)) {
            const Slot &slot = m_slots[hole];
            if (slot.hash == 0)
                return false;
            if (slot.hash == hash && KeyEquals(slot, key))
                break;
        }
        hole = hashslots::CloseHole(
            hole, m_slots.size(), [this](std::size_t i) { return m_slots[i].hash != 0; },
            [this](std::size_t i) { return Home(m_slots[i].hash); },
            [this](std::size_t from, std::size_t to) { m_slots[to] = std::move(m_slots[from]); });
        m_slots[hole] = Slot();
        --m_size;
        return true;
    }

    // Room for count entries in all, so that adding up to that many rehashes nothing. The
    // table is made at just that size (any size will do, not only powers of two): a job's
    // records filed as it opens fill it three quarters, where the next power of two would
    // leave it anywhere from three quarters to three eighths full.
    void Reserve(std::size_t count)
    {
        const std::size_t capacity = std::max<std::size_t>(16, (count * 4 + 2) / 3);
        if (capacity > m_slots.size())
            Rehash(capacity);
    }

    void Clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_size = 0;
    }

private:
    static constexpr bool kOwnKeys = std::is_same_v<KeyOf, TFlatIndexOwnKeys>;
    struct SlotWithKey {
        std::size_t hash = 0; // 0: empty; HashOf never gives 0
        Key key{};
        Value value{};
    };
    struct SlotOfValue {
        std::size_t hash = 0;
        Value value{};
    };
    using Slot = std::conditional_t<kOwnKeys, SlotWithKey, SlotOfValue>;

    static Slot MakeSlot(std::size_t hash, const Key &key, const Value &value)
    {
        if constexpr (kOwnKeys)
            return Slot{hash, key, value};
        else
            return Slot{hash, value};
    }
    static bool KeyEquals(const Slot &slot, const Key &key)
    {
        if constexpr (kOwnKeys)
            return slot.key == key;
        else
            return KeyOf()(slot.value) == key;
    }

    static std::size_t HashOf(const Key &key)
    {
        // Spread the bits (dense numbers and weak hashes alike) and keep 0 for empty slots.
        const std::uint64_t h = std::uint64_t(Hash()(key)) * 0x9E3779B97F4A7C15ull;
        return std::size_t((h ^ (h >> 29)) | 1u);
    }

    std::size_t Home(std::size_t hash) const { return hashslots::Home(std::uint64_t(hash), m_slots.size()); }
    std::size_t Next(std::size_t i) const { return hashslots::Next(i, m_slots.size()); }

    Value *FindHashed(std::size_t hash, const Key &key)
    {
        for (std::size_t i = Home(hash);; i = Next(i)) {
            Slot &slot = m_slots[i];
            if (slot.hash == 0)
                return nullptr;
            if (slot.hash == hash && KeyEquals(slot, key))
                return &slot.value;
        }
    }

    void Place(Slot &&entry)
    {
        std::size_t i = Home(entry.hash);
        while (m_slots[i].hash != 0)
            i = Next(i);
        m_slots[i] = std::move(entry);
    }

    // Keeps the table at most three quarters full: runs stay short (the slots' hashes reject
    // other keys without reading them), and a large job's index takes a third less memory
    // than at half full.
    void Grow()
    {
        if ((m_size + 1) * 4 <= m_slots.size() * 3)
            return;
        Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
    }

    // The new array is made before the old one is touched: when it cannot be, the index is
    // as it was.
    void Rehash(std::size_t capacity)
    {
        std::vector<Slot, bulk::TAllocator<Slot>> old(capacity);
        std::swap(old, m_slots);
        for (Slot &slot : old)
            if (slot.hash != 0)
                Place(std::move(slot));
    }

    std::vector<Slot, bulk::TAllocator<Slot>> m_slots; // filled whole: see common/BulkMemory.h
    std::size_t m_size = 0;
};
