#pragma once
// A hash index from keys to small values (positions in the collections' own containers),
// with every entry held in one array and found by linear probing. A look-up in a large job
// then reads one or two neighbouring slots of that array, where a node-based table reads a
// bucket and then a node somewhere in the heap: with the collections' nodes scattered over
// the whole job, those extra reads missed the caches and made look-ups grow far faster
// than the job. Keys compare with ==; each slot keeps its key and its hash, so a probe
// rejects a different key without reading the key's text.
#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename Key>
struct TFlatIndexHash
{
    std::size_t operator()(const Key &key) const noexcept { return qHash(key, 0); }
};

template <typename Key, typename Value, typename Hash = TFlatIndexHash<Key>>
class TFlatIndex
{
public:
    TFlatIndex() = default;
    TFlatIndex(const TFlatIndex &) = default;
    TFlatIndex &operator=(const TFlatIndex &) = default;
    // A moved-from index is empty and usable.
    TFlatIndex(TFlatIndex &&other) noexcept
        : m_slots(std::move(other.m_slots)), m_mask(std::exchange(other.m_mask, 0)), m_size(std::exchange(other.m_size, 0))
    {
        other.m_slots.clear();
    }
    TFlatIndex &operator=(TFlatIndex &&other) noexcept
    {
        m_slots = std::move(other.m_slots);
        other.m_slots.clear();
        m_mask = std::exchange(other.m_mask, 0);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    std::size_t Size() const { return m_size; }

    Value *Find(const Key &key)
    {
        if (m_size == 0)
            return nullptr;
        const std::size_t hash = HashOf(key);
        for (std::size_t i = Home(hash);; i = (i + 1) & m_mask) {
            Slot &slot = m_slots[i];
            if (slot.hash == 0)
                return nullptr;
            if (slot.hash == hash && slot.key == key)
                return &slot.value;
        }
    }
    const Value *Find(const Key &key) const { return const_cast<TFlatIndex *>(this)->Find(key); }

    // Starts fetching the slot where a look-up of the key begins, for a look-up soon after.
    void Prefetch(const Key &key) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[Home(HashOf(key))]);
    }

    // Adds the key unless it is present; true when added. A present key keeps its value.
    bool Insert(const Key &key, const Value &value)
    {
        if (Find(key))
            return false;
        Grow();
        Place(Slot{HashOf(key), key, value});
        ++m_size;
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
        for (;; hole = (hole + 1) & m_mask) {
            const Slot &slot = m_slots[hole];
            if (slot.hash == 0)
                return false;
            if (slot.hash == hash && slot.key == key)
                break;
        }
        for (std::size_t i = (hole + 1) & m_mask;; i = (i + 1) & m_mask) {
            Slot &slot = m_slots[i];
            if (slot.hash == 0)
                break;
            // The entry at i may fill the hole unless its home lies cyclically in (hole, i].
            const std::size_t home = Home(slot.hash);
            const bool homeAfterHole = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (!homeAfterHole) {
                m_slots[hole] = std::move(slot);
                hole = i;
            }
        }
        m_slots[hole] = Slot();
        --m_size;
        return true;
    }

    // Room for count entries in all, so that adding up to that many rehashes nothing.
    void Reserve(std::size_t count)
    {
        std::size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > m_slots.size())
            Rehash(capacity);
    }

    void Clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_mask = 0;
        m_size = 0;
    }

private:
    struct Slot
    {
        std::size_t hash = 0; // 0: empty; HashOf never gives 0
        Key key{};
        Value value{};
    };

    static std::size_t HashOf(const Key &key)
    {
        // Spread the bits (dense numbers and weak hashes alike) and keep 0 for empty slots.
        const std::uint64_t h = std::uint64_t(Hash()(key)) * 0x9E3779B97F4A7C15ull;
        return std::size_t((h ^ (h >> 29)) | 1u);
    }

    std::size_t Home(std::size_t hash) const { return (hash >> 7) & m_mask; }

    void Place(Slot &&entry)
    {
        std::size_t i = Home(entry.hash);
        while (m_slots[i].hash != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = std::move(entry);
    }

    // Keeps the table at most half full, so that runs stay short.
    void Grow()
    {
        if ((m_size + 1) * 2 <= m_slots.size())
            return;
        Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
    }

    // The new array is made before the old one is touched: when it cannot be, the index is
    // as it was.
    void Rehash(std::size_t capacity)
    {
        std::vector<Slot> old(capacity);
        std::swap(old, m_slots);
        m_mask = capacity - 1;
        for (Slot &slot : old)
            if (slot.hash != 0)
                Place(std::move(slot));
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
};
