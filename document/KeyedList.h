#pragma once
// The shape the folders and subjects lists share: records in the order they were added,
// an index by id and an index by a key text (folder names, subject labels) that may repeat.
// Records live in a std::list, so positions survive other records' changes.
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/FlatIndex.h"

#include <QString>

#include <cstdint>
#include <list>
#include <map>
#include <utility>

template <class Record, class KeyLess>
class TKeyedList
{
public:
    using RECORDS = std::list<Record>;
    using KEY_INDEX = std::multimap<QString, typename RECORDS::iterator, KeyLess>;

    // What an iterator walks: the stored order or the key index.
    enum WalkMode : std::int32_t { WalkStored = 0, WalkByKey = 1 };

    class LISTITERATOR
    {
    public:
        bool IsValid() const { return valid; }
        Record &GetCurrent() const
        {
            if (!valid)
                throw CMyException(E_HANDLE, "E_HANDLE", unit, 74);
            switch (mode) {
            case WalkStored: return *record;
            case WalkByKey: return *key->second;
            default:
                throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", unit, 82);
            }
        }

        bool valid = false;
        std::int32_t mode = WalkStored;
        typename RECORDS::iterator record{};
        typename KEY_INDEX::iterator key{};
        const char *unit = "KeyedList"; // the list's own unit once Begin has run
    };

    explicit TKeyedList(const char *unit) : m_unit(unit) {}

    std::int32_t GetCount() const { return std::int32_t(m_records.size()); }
    // Room in the indexes for count records in all (a read knows how many it will add).
    void Reserve(std::size_t count)
    {
        m_byId.Reserve(count);
        m_keyOf.Reserve(count);
    }
    bool Exists(const QString &id) const { return m_byId.Find(id) != nullptr; }

    LISTITERATOR &Begin(LISTITERATOR &it, std::int32_t mode)
    {
        it.unit = m_unit;
        if (mode == WalkStored) {
            it.record = m_records.begin();
            it.valid = it.record != m_records.end();
        } else if (mode == WalkByKey) {
            it.key = m_byKey.begin();
            it.valid = it.key != m_byKey.end();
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
            ++it.key;
            it.valid = it.key != m_byKey.end();
        } else {
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", m_unit, 125);
        }
        return it;
    }

    void RemoveAll()
    {
        m_keyOf.Clear();
        m_byId.Clear();
        m_byKey.clear();
        m_records.clear();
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

    // hasKey false: the record stays out of the key index.
    void Append(Record record, const QString &key, bool hasKey)
    {
        m_records.push_back(std::move(record));
        const auto it = std::prev(m_records.end());
        m_byId.Insert(it->id, it);
        if (hasKey)
            m_keyOf.Insert(&*it, m_byKey.emplace(key, it));
    }

    // Takes the record out of the key index, whatever key it was entered under.
    void Unkey(const Record &record)
    {
        const auto *entry = m_keyOf.Find(&record);
        if (!entry)
            return;
        // Out of the record index first: it finds its entry through the key entry.
        const auto key = *entry;
        m_keyOf.Erase(&record);
        m_byKey.erase(key);
    }

    void Rekey(const QString &id, const QString &key, bool hasKey, int line)
    {
        const auto position = Position(id, line);
        Unkey(*position);
        if (hasKey)
            m_keyOf.Insert(&*position, m_byKey.emplace(key, position));
    }

    void Erase(const QString &id, int line)
    {
        const auto position = Position(id, line);
        Unkey(*position);
        m_byId.Erase(id);
        m_records.erase(position);
    }

    typename RECORDS::iterator Position(const QString &id, int line)
    {
        const auto *position = m_byId.Find(id);
        if (!position)
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", m_unit, line);
        return *position;
    }

    const KEY_INDEX &KeyIndex() const { return m_byKey; }

private:
    // The indexes' slots hold a position alone, its key read through it: a record's id,
    // a key entry's record.
    struct IdOfRecord {
        const QString &operator()(const typename RECORDS::iterator &it) const { return it->id; }
    };
    struct RecordOfKey {
        const Record *operator()(const typename KEY_INDEX::iterator &it) const { return &*it->second; }
    };

    const char *m_unit;
    RECORDS m_records;
    // Ids are unique and never walked in order: a flat hash finds them without a tree
    // search through the scattered nodes of a large job.
    TFlatIndex<QString, typename RECORDS::iterator, TFlatIndexHash<QString>, IdOfRecord> m_byId;
    KEY_INDEX m_byKey;
    TFlatIndex<const Record *, typename KEY_INDEX::iterator, TFlatIndexHash<const Record *>, RecordOfKey> m_keyOf;
};
