#pragma once
// The detail values of one job object (the job, a folder, a subject, an image): field id
// to value, shared copy-on-write like the field lists. The entries are one array in id
// order: an object holds a handful of values, set once as a job opens or a subject is made
// and then looked up, and a job holds hundreds of thousands of objects, whose values as tree
// nodes took an allocation each and half again their bytes. The array lives in the counted
// body itself, so a map with values is one allocation. The map does not look at field
// types; the helpers below bring a value into the form its field type asks for, turn it
// into text and order two values for sorting.
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "platform/com/Variant.h"

#include <QString>

#include <cstdint>
#include <span>
#include <utility>

namespace jvq {
class Archive;
}

class CDetailsValues
{
public:
    using ENTRY = std::pair<QString, Variant>;
    // In id order (ObjectIDLess), each id once.
    using ENTRIES = std::span<const ENTRY>;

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

    // Valid until the map next changes.
    ENTRIES Entries() const { return m_entries.Items(); }
    // The entry of the id, or null.
    const ENTRY *Find(const QString &id) const;
    bool SharesBodyWith(const CDetailsValues &other) const { return m_entries.SharesBodyWith(other.m_entries); }
    friend bool operator==(const CDetailsValues &a, const CDetailsValues &b) { return a.m_entries == b.m_entries; }

private:
    friend void ReadDetailsValues(jvq::Archive &ar, CDetailsValues &values);

    TSharedArray<ENTRY> m_entries;
};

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
