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

Variant ConvertedOrEmpty(const Variant &value, VARTYPE type)
{
    try {
        return value.ChangedType(type);
    } catch (...) {
        return Variant();
    }
}

template <class T>
std::int32_t Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

namespace {

// The first entry whose id does not sort before the id.
template <class Entries>
auto LowerBound(Entries &entries, const QString &id)
{
    return std::lower_bound(entries.begin(), entries.end(), id,
                            [](const CDetailsValues::ENTRY &entry, const QString &key) { return ObjectIDLess()(entry.first, key); });
}

template <class Entries>
auto FindEntry(Entries &entries, const QString &id)
{
    const auto it = LowerBound(entries, id);
    return it != entries.end() && !ObjectIDLess()(id, it->first) ? it : entries.end();
}

} // namespace

const CDetailsValues::ENTRY *CDetailsValues::Find(const QString &id) const
{
    const ENTRIES map = Entries();
    const auto it = FindEntry(map, id);
    return it == map.end() ? nullptr : &*it;
}

const Variant &CDetailsValues::GetValue(const QString &id) const
{
    static const Variant empty;
    const ENTRY *entry = Find(id);
    return entry ? entry->second : empty;
}

bool CDetailsValues::HasValue(const QString &id) const
{
    return Find(id) != nullptr;
}

bool CDetailsValues::IsEmpty() const
{
    return Entries().empty();
}

void CDetailsValues::SetValue(const QString &id, const Variant &value)
{
    const ENTRIES map = Entries();
    const auto it = LowerBound(map, id);
    const std::size_t at = std::size_t(it - map.begin());
    if (it == map.end() || ObjectIDLess()(id, it->first))
        m_entries.Emplace(at, id, value);
    else if (value.IsEmpty())
        m_entries.Erase(at);
    else
        m_entries.ItemForWrite(at).second = value;
}

void CDetailsValues::RemoveValue(const QString &id)
{
    const ENTRIES map = Entries();
    const auto it = FindEntry(map, id);
    if (it != map.end())
        m_entries.Erase(std::size_t(it - map.begin()));
}

void CDetailsValues::RemoveAll()
{
    m_entries.Clear();
}

void CDetailsValues::SetValues(const CDetailsValues &other)
{
    const CDetailsValues source = other; // keeps the entries alive when other is this map
    for (const auto &[id, value] : source.Entries())
        SetValue(id, value);
}

void WriteDetailsValues(jvq::Archive &ar, const CDetailsValues &values)
{
    jvq::WriteVersion(ar, 0x0100);
    const CDetailsValues::ENTRIES map = values.Entries();
    ar.WriteInt32(std::int32_t(map.size()));
    for (const auto &[id, value] : map) {
        WriteObjectID(ar, id);
        ar.WriteVariant(value);
    }
}

void ReadDetailsValues(jvq::Archive &ar, CDetailsValues &values)
{
    jvq::ReadVersion(ar, {1}, kValuesSource, 108);
    values.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    // Smallest entry: an id and a value's type word.
    records::CheckCountFits(ar, count, records::MinIdBytes + 2);
    if (count <= 0)
        return;
    TSharedArray<CDetailsValues::ENTRY> &map = values.m_entries;
    map.Reserve(records::RoomFor(ar, count));
    for (std::int32_t i = 0; i < count; ++i) {
        QString id = ReadObjectID(ar);
        Variant value;
        ar.ReadVariant(value, ObjectIDReadPool::RecentValueTexts());
        // Entries are written in id order: each goes at the end. One out of order, or an id
        // stored twice, takes SetValue's way, as every entry did before.
        if (map.empty() || ObjectIDLess()(map.Items().back().first, id))
            map.Emplace(map.size(), std::move(id), std::move(value));
        else
            values.SetValue(id, value);
    }
}

Variant VariantToFieldType(const Variant &value, std::int32_t fieldType)
{
    switch (fieldType) {
    case DetailFieldText:
        if (value.Type() == VT_DATE)
            return Variant(FormatLocalDate(COleDateTime(value.date())));
        return ConvertedOrEmpty(value, VT_BSTR);
    case DetailFieldInteger:
        return ConvertedOrEmpty(value, VT_I4);
    case DetailFieldReal:
        return ConvertedOrEmpty(value, VT_R8);
    case DetailFieldDate: {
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
        if (a.IsEmpty() || b.IsEmpty())
            return a.IsEmpty() && b.IsEmpty() ? 0 : (a.IsEmpty() ? -1 : 1);
        switch (fieldType) {
        case DetailFieldText:
        case DetailFieldGraphic: {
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
        const Variant x = VariantToFieldType(a, fieldType);
        const Variant y = VariantToFieldType(b, fieldType);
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
        default:
            return Sign(x.boolVal(), y.boolVal());
        }
    } catch (...) {
        return 0;
    }
}
