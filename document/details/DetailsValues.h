#pragma once
// The detail values of one job object (the job, a folder, a subject, an image): field id
// to value, shared copy-on-write like the field lists. An object holds a handful of values,
// set once as a job opens or a subject is made and then looked up, and a job holds hundreds
// of thousands of objects, nearly all with the same few fields. So the values are one array
// in id order, living in the counted body itself (a map with values is one allocation), and
// the ids are a list of their own, index for index with the values, held by that body: maps
// with the same ids share one list (maps read from one stream do), and a new id copies the
// list only when others share it. The map does not look at field types; the helpers below
// bring a value into the form its field type asks for, turn it into text and order two
// values for sorting.
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "platform/com/Variant.h"

#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

namespace jvq {
class Archive;
}

class CDetailsValues
{
public:
    // An id and its value, as references into the map.
    using ENTRY = std::pair<const QString &, const Variant &>;

    // The entries in id order (ObjectIDLess), each id once; valid until the map next changes.
    class ENTRIES
    {
    public:
        class iterator
        {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = ENTRY;
            using difference_type = std::ptrdiff_t;
            using reference = ENTRY;
            struct pointer
            {
                ENTRY entry;
                const ENTRY *operator->() const { return &entry; }
            };

            iterator() = default;
            ENTRY operator*() const { return {*m_id, *m_value}; }
            pointer operator->() const { return {**this}; }
            ENTRY operator[](difference_type n) const { return *(*this + n); }
            iterator &operator++() { return *this += 1; }
            iterator operator++(int) { const iterator was = *this; ++*this; return was; }
            iterator &operator--() { return *this -= 1; }
            iterator operator--(int) { const iterator was = *this; --*this; return was; }
            iterator &operator+=(difference_type n) { m_id += n; m_value += n; return *this; }
            iterator &operator-=(difference_type n) { return *this += -n; }
            friend iterator operator+(iterator it, difference_type n) { return it += n; }
            friend iterator operator+(difference_type n, iterator it) { return it += n; }
            friend iterator operator-(iterator it, difference_type n) { return it -= n; }
            friend difference_type operator-(const iterator &a, const iterator &b) { return a.m_id - b.m_id; }
            friend bool operator==(const iterator &a, const iterator &b) { return a.m_id == b.m_id; }
            friend auto operator<=>(const iterator &a, const iterator &b) { return a.m_id <=> b.m_id; }

        private:
            friend class ENTRIES;
            iterator(const QString *id, const Variant *value) : m_id(id), m_value(value) {}
            const QString *m_id = nullptr;
            const Variant *m_value = nullptr;
        };

        ENTRIES() = default;
        ENTRIES(std::span<const QString> ids, std::span<const Variant> values) : m_ids(ids), m_values(values) {}

        std::size_t size() const { return m_ids.size(); }
        bool empty() const { return m_ids.empty(); }
        iterator begin() const { return {m_ids.data(), m_values.data()}; }
        iterator end() const { return begin() + difference_type(size()); }
        ENTRY operator[](std::size_t index) const { return {m_ids[index], m_values[index]}; }
        ENTRY front() const { return (*this)[0]; }
        ENTRY back() const { return (*this)[size() - 1]; }
        std::span<const QString> Ids() const { return m_ids; }
        std::span<const Variant> Values() const { return m_values; }

    private:
        using difference_type = iterator::difference_type;
        std::span<const QString> m_ids;
        std::span<const Variant> m_values;
    };

    // The stored value, or a shared empty value; valid until the map next changes.
    const Variant &GetValue(const QString &id) const;
    // An entry holding an empty value counts.
    bool HasValue(const QString &id) const;
    bool IsEmpty() const;
    // A new id gets an entry even for an empty value; for a known id an empty value removes
    // the entry and any other value replaces it.
    void SetValue(const QString &id, const Variant &value);
    void RemoveValue(const QString &id);
    void RemoveAll();
    void SetValues(const CDetailsValues &other);

    ENTRIES Entries() const { return {m_values.Head().Items(), m_values.Items()}; }
    // The entry of the id, or none; valid until the map next changes.
    std::optional<ENTRY> Find(const QString &id) const;
    bool SharesBodyWith(const CDetailsValues &other) const { return m_values.SharesBodyWith(other.m_values); }
    // Whether the two maps hold one list of ids (maps with the same ids read from one stream do).
    bool SharesIdsWith(const CDetailsValues &other) const { return m_values.Head().SharesBodyWith(other.m_values.Head()); }
    friend bool operator==(const CDetailsValues &a, const CDetailsValues &b)
    {
        const IDS &x = a.m_values.Head();
        const IDS &y = b.m_values.Head();
        return a.m_values == b.m_values && (x.SharesBodyWith(y) || x == y);
    }

private:
    using IDS = TSharedArray<QString>;
    friend void ReadDetailsValues(jvq::Archive &ar, CDetailsValues &values);

    // The index of the first id that does not sort before id.
    std::size_t LowerBound(const QString &id) const;

    // The values; the body's head holds their ids, one for each, in id order.
    TSharedArray<Variant, IDS> m_values;
};
// One copy-on-write handle: every subject record holds a set.
static_assert(sizeof(CDetailsValues) == sizeof(void *));

// u16 0x0100, s32 count, then per entry the id record and the VARIANT record, in id order.
void WriteDetailsValues(jvq::Archive &ar, const CDetailsValues &values);
// Empties the map, then sets the stored entries one by one.
void ReadDetailsValues(jvq::Archive &ar, CDetailsValues &values);

// The value in the form its field type stores; a refused conversion gives an empty value.
Variant VariantToFieldType(const Variant &value, std::int32_t fieldType);
// Display text: reals with two decimals, dates in the user's date form.
QString VariantToText(const Variant &value);
// -1, 0 or 1, for sorting by a field of the given type; never throws.
std::int32_t CompareDetailValues(const Variant &a, const Variant &b, std::int32_t fieldType);
