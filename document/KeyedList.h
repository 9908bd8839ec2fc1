#pragma once
// The shape the folders and subjects lists share: records in the order they were added,
// an index by id and an index by a key text (folder names, subject labels) that may repeat.
// Records live in a std::list, so positions survive other records' changes; a read that
// announces its count (Reserve on an empty list) has its records' nodes made side by side in
// one block (bulk::NodeBlock), which goes when the list is emptied.
//
// The key index is made when first asked for, not as records come in: a job opens with
// every record added one by one and is then mostly looked up by id, and an index kept up to
// date through the open cost a tree node and a hash slot per record (a tenth of the memory of
// a large job's subjects) for look-ups by key that may never come. Any change of the list
// drops the index; the next look-up by key makes it again from the records' keys.
#include "common/BulkMemory.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/FlatIndex.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A number no list has shown before in this process: a list takes a new one at every change of
// which records it holds.
std::uint64_t NextKeyedListStamp();

// Record has a std::uint32_t keyOrder that the list alone sets. KeyOf gives a record's key,
// or null for a record that stays out of the key index; it reads the record's own fields, so
// a key changes only through Rekey (or a record taken with GetForChange).
template <class Record, class KeyLess, class KeyOf>
class TKeyedList
{
public:
    using RECORDS = std::list<Record, bulk::TNodeAllocator<Record>>;
    using POSITION = typename RECORDS::iterator;

    // What an iterator walks: the stored order or the key index.
    enum WalkMode : std::int32_t { WalkStored = 0, WalkByKey = 1 };

    // A walk by key sees the index as it stands at each step: a list changed during the walk
    // may show a record twice or skip one, as the index is made again.
    class LISTITERATOR
    {
    public:
        bool IsValid() const { return valid; }
        Record &GetCurrent() const
        {
            if (!valid)
                throw CMyException(E_HANDLE, "E_HANDLE", unit, 74);
            switch (mode) {
            case WalkStored:
            case WalkByKey: return *record;
            default:
                throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", unit, 82);
            }
        }

        bool valid = false;
        std::int32_t mode = WalkStored;
        POSITION record{};
        std::size_t keyAt = 0; // the place in the key index of a walk by key
        const char *unit = "KeyedList"; // the list's own unit once Begin has run
    };

    explicit TKeyedList(const char *unit) : m_unit(unit) {}
    TKeyedList(const TKeyedList &) = delete;
    TKeyedList &operator=(const TKeyedList &) = delete;
    // Positions in the records survive a move of the list: both indexes move with it.
    TKeyedList(TKeyedList &&other) noexcept
        : m_unit(other.m_unit), m_records(std::move(other.m_records)), m_byId(std::move(other.m_byId)),
          m_byKey(std::move(other.m_byKey)), m_keysReady(other.m_keysReady.load(std::memory_order_relaxed)),
          m_nextKeyOrder(other.m_nextKeyOrder)
    {
        other.RemoveAll();
    }
    TKeyedList &operator=(TKeyedList &&other) noexcept
    {
        if (this != &other) {
            m_unit = other.m_unit;
            m_records = std::move(other.m_records);
            m_byId = std::move(other.m_byId);
            m_byKey = std::move(other.m_byKey);
            m_keysReady.store(other.m_keysReady.load(std::memory_order_relaxed), std::memory_order_relaxed);
            m_nextKeyOrder = other.m_nextKeyOrder;
            m_stamp = NextKeyedListStamp();
            other.RemoveAll();
        }
        return *this;
    }

    std::int32_t GetCount() const { return std::int32_t(m_records.size()); }
    // Changes whenever a record is added or removed, the list is emptied or moved, and never takes
    // a value any list had before: whoever keeps records' addresses may use them while the list
    // shows the stamp it showed when they were taken (a record's other changes keep its address).
    std::uint64_t Stamp() const { return m_stamp; }
    // Room in the id index for count records in all (a read knows how many it will add); an
    // empty list makes its next count records' nodes in one block.
    void Reserve(std::size_t count)
    {
        m_byId.Reserve(count);
        if (m_records.empty() && count > 0)
            m_records = RECORDS(bulk::TNodeAllocator<Record>(std::make_shared<bulk::NodeBlock>(count)));
    }
    bool Exists(const QString &id) const { return m_byId.Find(id) != nullptr; }

    LISTITERATOR &Begin(LISTITERATOR &it, std::int32_t mode)
    {
        it.unit = m_unit;
        if (mode == WalkStored) {
            it.record = m_records.begin();
            it.valid = it.record != m_records.end();
        } else if (mode == WalkByKey) {
            it.keyAt = 0;
            SetKeyPlace(it);
        } else {
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", m_unit, 109);
        }
        it.mode = mode;
        return it;
    }

    LISTITERATOR &Next(LISTITERATOR &it)
    {
        if (it.mode == WalkStored) {
            ++it.record;
            it.valid = it.record != m_records.end();
        } else if (it.mode == WalkByKey) {
            ++it.keyAt;
            SetKeyPlace(it);
        } else {
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", m_unit, 125);
        }
        return it;
    }

    void RemoveAll()
    {
        DropKeys();
        m_byId.Clear();
        m_records = RECORDS(); // the nodes' block goes with the nodes
        m_nextKeyOrder = 0;
        m_stamp = NextKeyedListStamp();
    }

    const RECORDS &Records() const { return m_records; }

protected:
    Record &Get(const QString &id, int line)
    {
        const auto *position = m_byId.Find(id);
        if (!position)
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", m_unit, line);
        return **position;
    }
    const Record &Get(const QString &id, int line) const { return const_cast<TKeyedList *>(this)->Get(id, line); }
    // The record for a caller that may change its key without Rekey.
    Record &GetForChange(const QString &id, int line)
    {
        Record &record = Get(id, line);
        DropKeys();
        return record;
    }

    void Append(Record record)
    {
        record.keyOrder = NextKeyOrder();
        m_records.push_back(std::move(record));
        const auto it = std::prev(m_records.end());
        m_byId.Insert(it->id, it);
        DropKeys();
        m_stamp = NextKeyedListStamp();
    }

    // change(record) sets the record's key; the record then follows the records that
    // already have that key, as if it had just been added.
    template <class Change>
    void Rekey(const QString &id, int line, Change &&change)
    {
        const auto position = Position(id, line);
        const std::uint32_t order = NextKeyOrder();
        change(*position);
        position->keyOrder = order;
        DropKeys();
    }

    void Erase(const QString &id, int line)
    {
        const auto position = Position(id, line);
        DropKeys();
        m_byId.Erase(id);
        m_records.erase(position);
        m_stamp = NextKeyedListStamp();
    }

    POSITION Position(const QString &id, int line)
    {
        const auto *position = m_byId.Find(id);
        if (!position)
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", m_unit, line);
        return *position;
    }

    // The positions of the records whose key equals key (by KeyLess), in key order: records
    // with equal keys in the order they were given the key. Valid until the list changes.
    std::pair<const POSITION *, const POSITION *> KeyRange(const QString &key) const
    {
        const std::vector<POSITION> &keys = Keys();
        const auto [from, to] = std::equal_range(keys.begin(), keys.end(), key, KeyVsText());
        return {keys.data() + (from - keys.begin()), keys.data() + (to - keys.begin())};
    }

    // The key index, made first if the list changed since it was last made. Readers on
    // several threads may ask at once (the list does not change while they read).
    const std::vector<POSITION> &Keys() const
    {
        if (!m_keysReady.load(std::memory_order_acquire)) {
            const std::lock_guard<std::mutex> lock(m_keysMaking);
            if (!m_keysReady.load(std::memory_order_relaxed)) {
                MakeKeys();
                m_keysReady.store(true, std::memory_order_release);
            }
        }
        return m_byKey;
    }

private:
    void SetKeyPlace(LISTITERATOR &it)
    {
        const std::vector<POSITION> &keys = Keys();
        it.valid = it.keyAt < keys.size();
        if (it.valid)
            it.record = keys[it.keyAt];
    }

    struct KeyVsText {
        bool operator()(const POSITION &a, const QString &b) const { return KeyLess()(*KeyOf()(*a), b); }
        bool operator()(const QString &a, const POSITION &b) const { return KeyLess()(a, *KeyOf()(*b)); }
    };

    void DropKeys()
    {
        if (m_keysReady.load(std::memory_order_relaxed) || !m_byKey.empty()) {
            m_keysReady.store(false, std::memory_order_relaxed);
            std::vector<POSITION>().swap(m_byKey);
        }
    }

    void MakeKeys() const
    {
        m_byKey.clear();
        for (auto it = const_cast<RECORDS &>(m_records).begin(); it != m_records.end(); ++it)
            if (KeyOf()(*it))
                m_byKey.push_back(it);
        // Stored order is the order of keying but for records keyed again since.
        const auto byOrder = [](const POSITION &a, const POSITION &b) { return a->keyOrder < b->keyOrder; };
        if (!std::is_sorted(m_byKey.begin(), m_byKey.end(), byOrder))
            std::sort(m_byKey.begin(), m_byKey.end(), byOrder);
        std::stable_sort(m_byKey.begin(), m_byKey.end(),
                         [](const POSITION &a, const POSITION &b) { return KeyLess()(*KeyOf()(*a), *KeyOf()(*b)); });
    }

    std::uint32_t NextKeyOrder()
    {
        if (m_nextKeyOrder == std::numeric_limits<std::uint32_t>::max()) {
            // Numbered again from 0 in the same order once the numbers run out.
            std::vector<POSITION> all;
            all.reserve(m_records.size());
            for (auto it = m_records.begin(); it != m_records.end(); ++it)
                all.push_back(it);
            std::sort(all.begin(), all.end(), [](const POSITION &a, const POSITION &b) { return a->keyOrder < b->keyOrder; });
            m_nextKeyOrder = 0;
            for (const POSITION &it : all)
                it->keyOrder = m_nextKeyOrder++;
        }
        return m_nextKeyOrder++;
    }

    // The slots hold a position alone, the record's id read through it.
    struct IdOfRecord {
        const QString &operator()(const POSITION &it) const { return it->id; }
    };

    const char *m_unit;
    RECORDS m_records;
    // Ids are unique and never walked in order: a flat hash finds them without a tree
    // search through the scattered nodes of a large job.
    TFlatIndex<QString, POSITION, TFlatIndexHash<QString>, IdOfRecord> m_byId;
    // The keyed records by key, then keyOrder; empty, and not ready, until asked for.
    mutable std::vector<POSITION> m_byKey;
    mutable std::atomic<bool> m_keysReady{false};
    mutable std::mutex m_keysMaking;
    std::uint64_t m_stamp = NextKeyedListStamp();

protected:
    // The next record keyed gets this keyOrder.
    std::uint32_t m_nextKeyOrder = 0;
};
