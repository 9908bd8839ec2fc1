/*
 * Stores values by id in two parallel arrays, the values in the body and their ids in its head,
 * and converts, prints and compares single values. A binary search over the ids gives the index
 * used for both arrays, so they must stay sorted, equally long and in step. Writing follows id
 * order, which lets the reader append entries and share the previous record's id list when the ids
 * repeat. Comparison builds on the conversion and text helpers, which turn a refused conversion
 * into an empty value.
 */
#include "document/details/DetailsValues.h"

#include "common/Archive.h"
#include "common/Locale.h"
#include "document/RecordChecks.h"
#include "document/details/DetailsFields.h"
#include "platform/text/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char *kValuesSource = "DetailsValues";

// Swallows any failure, so callers test for an empty value instead of catching.
Variant ConvertedOrEmpty(const Variant &value, VARTYPE type)
{
    try {
        return value.ChangedType(type);
    } catch (...) {
        return Variant();
    }
}

// Compares instead of subtracting, so distant integers can't overflow. It gives 0 when neither
// value is less, which includes a NaN on either side.
template <class T>
std::int32_t Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// With ids 2, 5 and 9, looking for 5 gives 1, for 6 gives 2 and for 10 gives 3, the size. The
// result is thus also the place to insert a new id.
std::size_t CDetailsValues::LowerBound(const QString &id) const
{
    const std::span<const QString> ids = m_values.Head().Items();
    return std::size_t(std::lower_bound(ids.begin(), ids.end(), id, ObjectIDLess()) - ids.begin());
}

std::optional<CDetailsValues::ENTRY> CDetailsValues::Find(const QString &id) const
{
    const ENTRIES map = Entries();
    const std::size_t at = LowerBound(id);
    // The id found does not sort before the one sought; if the sought one does not sort before it
    // either, the two are the same.
    if (at == map.size() || ObjectIDLess()(id, map.Ids()[at]))
        return std::nullopt;
    return map[at];
}

const Variant &CDetailsValues::GetValue(const QString &id) const
{
    // Outlives the call, so a reference can be returned for an absent id too.
    static const Variant empty;
    const std::optional<ENTRY> entry = Find(id);
    return entry ? entry->second : empty;
}

bool CDetailsValues::HasValue(const QString &id) const
{
    return Find(id).has_value();
}

bool CDetailsValues::IsEmpty() const
{
    return m_values.empty();
}

void CDetailsValues::SetValue(const QString &id, const Variant &value)
{
    const std::size_t at = LowerBound(id);
    const std::span<const QString> ids = m_values.Head().Items();
    if (at == ids.size() || ObjectIDLess()(id, ids[at])) {
        // The value first: should the id then fail to go in, taking the value out again
        // allocates nothing.
        m_values.Emplace(at, value);
        try {
            // Parts the id list from other maps that share it before the new id goes in at the
            // same index as its value.
            m_values.HeadForWrite().Emplace(at, id);
        } catch (...) {
            m_values.Erase(at);
            throw;
        }
    } else if (value.IsEmpty()) {
        RemoveValue(id);
    } else {
        m_values.ItemForWrite(at) = value; // the ids stay shared
    }
}

void CDetailsValues::RemoveValue(const QString &id)
{
    const std::size_t at = LowerBound(id);
    const std::span<const QString> ids = m_values.Head().Items();
    if (at == ids.size() || ObjectIDLess()(id, ids[at]))
        return;
    // The last entry takes the whole body with it, so there is no id list to part just to empty
    // it.
    if (ids.size() == 1) {
        m_values.Clear();
        return;
    }
    // Each step that may allocate (parting a shared body) comes before the first change.
    IDS &own = m_values.HeadForWrite();
    own.Erase(at);
    m_values.Erase(at);
}

void CDetailsValues::RemoveAll()
{
    m_values.Clear();
}

// Follows SetValue's rules for empty values: an empty one from the other map removes a known id
// here, but gives an unknown id an entry.
void CDetailsValues::SetValues(const CDetailsValues &other)
{
    const CDetailsValues source = other; // keeps the entries alive when other is this map
    for (const auto &[id, value] : source.Entries())
        SetValue(id, value);
}

void WriteDetailsValues(jvq::Archive &ar, const CDetailsValues &values)
{
    jvq::WriteVersion(ar, 0x0100);
    // The view refers into the map's own arrays and copies nothing, so the map must not change
    // during the loop.
    const CDetailsValues::ENTRIES map = values.Entries();
    ar.WriteInt32(std::int32_t(map.size()));
    for (const auto &[id, value] : map) {
        WriteObjectID(ar, id);
        ar.WriteVariant(value);
    }
}

namespace {

// The ids of a record as they are read, in id order. While they are those of the list the
// last record kept, nothing is copied and the record shares that list.
class IdListReader
{
public:
    IdListReader(const TSharedArray<QString> *recent, std::size_t room)
        : m_recent(recent ? recent->Items() : std::span<const QString>()), m_recentList(recent), m_room(room)
    {
    }

    // The last id added; there is one.
    const QString &Last() const { return m_copied ? m_own.Items().back() : m_recent[m_matched - 1]; }
    std::size_t size() const { return m_copied ? m_own.size() : m_matched; }

    // With a recent list of a, b, c, reading a, b, d matches two ids, then copies a and b into an
    // own list and adds d. From then on ids are only appended to that list.
    void Add(QString id)
    {
        if (!m_copied) {
            if (m_matched < m_recent.size() && m_recent[m_matched] == id) {
                ++m_matched;
                return;
            }
            CopyMatched();
        }
        m_own.Emplace(m_own.size(), std::move(id));
    }

    // The list: the last record's when all its ids and only those were read.
    TSharedArray<QString> Take()
    {
        // A shorter record is no match: after a and b of a, b, c, the two are copied. Without a
        // recent list there is nothing to share, even though both counts are 0.
        if (!m_copied && m_matched == m_recent.size() && m_recentList)
            return *m_recentList;
        CopyMatched();
        // Moves the own list out, so Take is to be called once, after the last Add.
        return std::move(m_own);
    }

private:
    void CopyMatched()
    {
        if (m_copied)
            return;
        m_own.Reserve(std::max(m_room, m_matched));
        for (std::size_t i = 0; i < m_matched; ++i)
            m_own.Emplace(i, m_recent[i]);
        m_copied = true;
    }

    std::span<const QString> m_recent;
    const TSharedArray<QString> *m_recentList;
    std::size_t m_room;
    std::size_t m_matched = 0;
    bool m_copied = false;
    TSharedArray<QString> m_own;
};

} // namespace

void ReadDetailsValues(jvq::Archive &ar, CDetailsValues &values)
{
    jvq::ReadVersion(ar, {1}, kValuesSource, 108);
    values.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    // Smallest entry: an id and a value's type word.
    records::CheckCountFits(ar, count, records::MinIdBytes + 2);
    // The map was emptied above and stays so, and the recent id list is kept for the next record.
    if (count <= 0)
        return;
    TSharedArray<QString> *recent = ObjectIDReadPool::RecentIDList();
    const std::size_t room = records::RoomFor(ar, count);
    try {
        auto &map = values.m_values;
        map.Reserve(room);
        IdListReader ids(recent, room);
        bool ordered = true;
        for (std::int32_t i = 0; i < count; ++i) {
            QString id = ReadObjectID(ar);
            Variant value;
            ar.ReadVariant(value, ObjectIDReadPool::RecentValueTexts());
            // Entries are written in id order: each goes at the end. Once one comes out of order
            // (or an id comes twice), it and the rest take SetValue's way, as every entry did
            // before.
            if (ordered && (ids.size() == 0 || ObjectIDLess()(ids.Last(), id))) {
                // In this phase the ids gather in the reader while the values go straight into the
                // map, whose head does not have them yet.
                ids.Add(std::move(id));
                map.Emplace(map.size(), std::move(value));
                continue;
            }
            if (ordered) {
                // SetValue searches the head, so the ids read so far must be in place first. For
                // ids 1, 3, 2 the first two are appended; 2 then brings the list over and is
                // inserted at index 1.
                map.HeadForWrite() = ids.Take();
                ordered = false;
            }
            values.SetValue(id, value);
        }
        // After an entry out of order the head is already filled and SetValue has kept it up to
        // date; taking the list again would overwrite it.
        if (ordered)
            map.HeadForWrite() = ids.Take();
        // Offers this list to the next record. The map can be empty here, because a repeated id
        // with an empty value removes its entry.
        if (recent && !values.IsEmpty())
            *recent = map.Head();
    } catch (...) {
        values.RemoveAll(); // no values without their ids
        throw;
    }
}

Variant VariantToFieldType(const Variant &value, std::int32_t fieldType)
{
    switch (fieldType) {
    case DetailFieldText:
        // Dates use the same local form that VariantToText shows, not the general conversion to
        // text.
        if (value.Type() == VT_DATE)
            return Variant(FormatLocalDate(COleDateTime(value.date())));
        return ConvertedOrEmpty(value, VT_BSTR);
    case DetailFieldInteger:
        return ConvertedOrEmpty(value, VT_I4);
    case DetailFieldReal:
        return ConvertedOrEmpty(value, VT_R8);
    case DetailFieldDate: {
        // An empty value stays empty and is not handed to the conversion, which might make a date
        // of it.
        if (value.IsEmpty())
            return Variant();
        if (value.Type() == VT_BSTR) {
            const COleDateTime date = ParseLocalDate(value.Text());
            if (date.GetStatus() != COleDateTime::valid)
                return Variant();
            Variant result;
            result.SetDate(DATE(date));
            return result;
        }
        return ConvertedOrEmpty(value, VT_DATE);
    }
    case DetailFieldCurrency:
        return ConvertedOrEmpty(value, VT_CY);
    case DetailFieldYesNo:
        return ConvertedOrEmpty(value, VT_BOOL);
    // Graphic fields end here as well: no value is converted for them.
    default:
        return Variant();
    }
}

QString VariantToText(const Variant &value)
{
    switch (value.Type()) {
    case VT_EMPTY:
        return QString();
    case VT_I4:
        return QString::number(value.lVal());
    case VT_R8: {
        // Halves round away from zero: 0.125 becomes 12.5, then 13, and gives "0.13".
        // QString::number writes a point whatever the user's locale.
        const double rounded = std::round(value.dblVal() * 100.0) / 100.0;
        return QString::number(rounded, 'f', 2);
    }
    case VT_DATE:
        return FormatLocalDate(COleDateTime(value.date()));
    default: {
        const Variant text = ConvertedOrEmpty(value, VT_BSTR);
        if (text.Type() != VT_BSTR)
            return QString();
        // Every character stays: names of any script are shown, printed and sorted whole.
        return text.Text();
    }
    }
}

std::int32_t CompareDetailValues(const Variant &a, const Variant &b, std::int32_t fieldType)
{
    try {
        if (fieldType == DetailFieldText && !a.IsEmpty() && !b.IsEmpty()) {
            const int c = text::CompareNoCaseAsciiUtf16(VariantToText(a), VariantToText(b));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        // Empty values sort before others and equal each other, whatever the field type.
        if (a.IsEmpty() || b.IsEmpty())
            return a.IsEmpty() && b.IsEmpty() ? 0 : (a.IsEmpty() ? -1 : 1);
        switch (fieldType) {
        case DetailFieldText:
        case DetailFieldGraphic: {
            // Graphic values compare by their text, since VariantToFieldType would leave them
            // empty.
            const int c = text::CompareUtf16(VariantToText(a), VariantToText(b));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case DetailFieldInteger:
        case DetailFieldReal:
        case DetailFieldDate:
        case DetailFieldCurrency:
        case DetailFieldYesNo:
            break;
        default:
            return 0;
        }
        // Both sides take the field's type first, so the accessors below read the right kind and
        // "10" sorts after "9" in an integer field.
        const Variant x = VariantToFieldType(a, fieldType);
        const Variant y = VariantToFieldType(b, fieldType);
        // Dates are let through because one that does not parse still has a place in the order:
        // against a date stored as 45000 it counts as 0 and gives -1.
        if (fieldType != DetailFieldDate && (x.IsEmpty() || y.IsEmpty()))
            return 0; // a refused conversion
        switch (fieldType) {
        case DetailFieldInteger:
            return Sign(x.lVal(), y.lVal());
        case DetailFieldReal:
        case DetailFieldDate:
            // An empty value (a date text that does not parse) counts as 0.
            return Sign(x.IsEmpty() ? 0.0 : x.dblVal(), y.IsEmpty() ? 0.0 : y.dblVal());
        case DetailFieldCurrency:
            return Sign(x.cyVal(), y.cyVal());
        // Only yes/no values get here; the first switch has already returned for unknown types.
        default:
            return Sign(x.boolVal(), y.boolVal());
        }
    } catch (...) {
        // A failure counts as equal, so no exception escapes into the sort that calls this.
        return 0;
    }
}
