/*
 * The code implements an array whose element bytes appear only when first touched, and a typed
 * value whose text, shared pointer and raw scalar occupy one union. The type code and flags decide
 * which union member is alive, so a value is cleared before a new payload is placed and every
 * later copy, move or destruction follows them. A type change runs in one direction: the value is
 * described as one of a few source shapes, a helper converts that shape to the target, the result
 * is stored in a fresh value, and only then does it replace the old one. A refusal thrown on the
 * way therefore leaves the old value intact.
 */
#include "platform/com/Variant.h"

#include <algorithm>
#include <new>

#include <QLocale>
#include <QStringList>

#include <cfloat>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------
// SafeArray

namespace {

// A type with the array or by-reference bit set is refused, so arrays never nest through the type
// code. Some accepted types, VT_BSTR and VT_VARIANT among them, have ElementSize 0 and keep a
// shape without bytes.
bool IsArrayElementTypeAccepted(VARTYPE vt)
{
    switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_UNKNOWN: case 14: // VT_DECIMAL
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

} // namespace

SafeArray::SafeArray(VARTYPE elementType, std::vector<SAFEARRAYBOUND> bounds)
    : m_elementType(elementType), m_bounds(std::move(bounds))
{
    if (m_bounds.empty() || m_bounds.size() > MaxDims || !IsArrayElementTypeAccepted(elementType))
        ThrowComError(E_INVALIDARG);
    std::uint64_t count = 1;
    for (const SAFEARRAYBOUND &b : m_bounds) {
        // Dividing before multiplying keeps the product within the limit at each step. With 65536
        // x 2048 elements, 67108864 / 2048 is 32768, less than 65536, so the array is refused. A
        // dimension of 0 elements skips the division and makes the whole count 0.
        if (b.cElements != 0 && count > MaxElements / b.cElements)
            ThrowComError(E_OUTOFMEMORY);
        count *= b.cElements;
    }
    if (count > MaxElements)
        ThrowComError(E_OUTOFMEMORY);
    m_byteSize = std::size_t(count) * ElementSize(elementType);
}

// Even a const read may fill m_data, so threads sharing an untouched array need a lock of their
// own. The size is fixed at construction, so the fill happens once and later calls leave element
// pointers valid.
std::vector<std::uint8_t> &SafeArray::Storage() const
{
    if (m_data.size() != m_byteSize)
        m_data.assign(m_byteSize, 0);
    return m_data;
}

// Lower bounds count as part of the shape: three elements from 0 differ from three elements from
// 1. The comparison reads m_data directly, so it never allocates storage for an untouched array.
bool operator==(const SafeArray &a, const SafeArray &b)
{
    if (a.m_elementType != b.m_elementType || a.m_bounds != b.m_bounds)
        return false;
    // Types without element data always end here, so for them equal type and bounds are enough.
    if (a.m_data.empty() && b.m_data.empty())
        return true;
    const auto isZero = [](const std::vector<std::uint8_t> &v) {
        return std::all_of(v.begin(), v.end(), [](std::uint8_t x) { return x == 0; });
    };
    // One side was never touched and stands for zeros, so it equals the other only if that one
    // holds nothing but zero bytes.
    if (a.m_data.empty())
        return isZero(b.m_data);
    if (b.m_data.empty())
        return isZero(a.m_data);
    return a.m_data == b.m_data;
}

// The 0 for other types is also the signal HasElementData tests, so a size added here makes arrays
// of that type start to keep bytes.
std::size_t SafeArray::ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1:
        return 1;
    case VT_I2: case VT_UI2: case VT_BOOL:
        return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_ERROR: case VT_INT: case VT_UINT:
        return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8:
        return 8;
    default:
        return 0;
    }
}

std::uint64_t SafeArray::ElementCount() const
{
    // A default-constructed array has no dimensions; without this test the empty product would
    // count one element.
    if (m_bounds.empty())
        return 0;
    std::uint64_t count = 1;
    for (const SAFEARRAYBOUND &b : m_bounds)
        count *= b.cElements;
    return count;
}

// Each index is made relative to its lower bound and weighted by the sizes of the dimensions
// before it. For VT_I4 with 3 elements from 1 and 4 elements from 0, index (2, 3) gives 1 + 3 * 3
// = 10, so byte 40.
std::size_t SafeArray::OffsetOf(std::span<const std::int32_t> index) const
{
    if (index.size() != m_bounds.size() || m_bounds.empty())
        ThrowComError(DISP_E_BADINDEX);
    std::uint64_t offset = 0, stride = 1;
    for (std::size_t k = 0; k < m_bounds.size(); ++k) {
        // The subtraction is done in 64 bits because an index and a lower bound at opposite ends
        // of the 32-bit range would overflow.
        const std::int64_t rel = std::int64_t(index[k]) - m_bounds[k].lLbound;
        if (rel < 0 || rel >= std::int64_t(m_bounds[k].cElements))
            ThrowComError(DISP_E_BADINDEX);
        offset += std::uint64_t(rel) * stride;
        stride *= m_bounds[k].cElements;
    }
    return std::size_t(offset) * ElementSize(m_elementType);
}

std::uint8_t *SafeArray::ElementPtr(std::span<const std::int32_t> index)
{
    // The index is checked before the element type, so a bad index throws even for an array that
    // keeps no data; a good one then yields null.
    const std::size_t offset = OffsetOf(index);
    return HasElementData() ? Storage().data() + offset : nullptr;
}

const std::uint8_t *SafeArray::ElementPtr(std::span<const std::int32_t> index) const
{
    const std::size_t offset = OffsetOf(index);
    return HasElementData() ? Storage().data() + offset : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Variant: construction, copy, assignment

Variant::Variant(const Variant &other) : m_vt(other.m_vt), m_flags(other.m_flags)
{
    // Placement new starts the life of the union member that the copied type and flags name. If
    // copying throws here, the destructor does not run, so a type without its payload is never
    // cleaned up.
    if (other.HoldsText()) {
        new (&m_text) QString(other.m_text);
    } else if (other.HoldsRef()) {
        // An array held by value is copied; one held by reference, and an object, are shared.
        if ((other.m_vt & VT_ARRAY) && other.m_ref && !(other.m_vt & VT_BYREF))
            new (&m_ref) std::shared_ptr<void>(std::make_shared<SafeArray>(*other.parray()));
        else
            new (&m_ref) std::shared_ptr<void>(other.m_ref);
    } else {
        m_raw = other.m_raw;
    }
}

// The target must hold no payload: the constructor calls this on a new value and move assignment
// calls Clear first. Otherwise the old text or pointer would be overwritten without being
// destroyed.
void Variant::TakeFrom(Variant &other) noexcept
{
    m_vt = other.m_vt;
    m_flags = other.m_flags;
    if (other.HoldsText())
        new (&m_text) QString(std::move(other.m_text));
    else if (other.HoldsRef())
        new (&m_ref) std::shared_ptr<void>(std::move(other.m_ref));
    else
        m_raw = other.m_raw;
    // A moved-from text or pointer is still a live object and needs its destructor; Clear runs it
    // and leaves the source VT_EMPTY.
    other.Clear();
}

Variant::Variant(Variant &&other) noexcept { TakeFrom(other); }

Variant &Variant::operator=(const Variant &other)
{
    if (this != &other) {
        // The copy is made before this value is touched, so a failed allocation leaves the old
        // value in place.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant &Variant::operator=(Variant &&other) noexcept
{
    // Without this test a self-move would clear the value before taking it.
    if (this != &other) {
        Clear();
        TakeFrom(other);
    }
    return *this;
}

Variant::Variant(SafeArray array) { SetArray(std::move(array)); }

Variant Variant::Null()
{
    Variant v;
    v.m_vt = VT_NULL;
    return v;
}

Variant Variant::Error(SCODE code)
{
    Variant v;
    v.SetError(code);
    return v;
}

Variant Variant::NullBstr()
{
    Variant v;
    v.SetBstr(std::nullopt);
    return v;
}

// A byte string keeps bit 0 of the otherwise unused payload word: its last unit carries one byte only.
Variant Variant::ByteBstr(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return NullBstr();
    // The size is rounded up to whole units. Bytes 41 42 43 (hex) become units 4241 and 0043, and
    // the odd mark set below records that the last high byte is padding.
    QString units((bytes.size() + 1) / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i) {
        const auto lo = std::uint8_t(bytes[2 * i]);
        const auto hi = 2 * i + 1 < bytes.size() ? std::uint8_t(bytes[2 * i + 1]) : std::uint8_t(0);
        units[i] = QChar(char16_t(lo | (hi << 8)));
    }
    Variant v;
    v.SetBstr(std::move(units));
    // The mark has to follow SetBstr, which clears the flags.
    if (bytes.size() % 2)
        v.m_flags |= kOddByte;
    return v;
}

qsizetype Variant::BstrByteLength() const
{
    if (!HoldsText())
        return 0;
    // RawWord is 1 for a text with the odd mark and 0 otherwise, so two units made from three
    // bytes give 2 * 2 - 1 = 3.
    return m_text.size() * 2 - qsizetype(RawWord());
}

QByteArray Variant::BstrBytes() const
{
    QByteArray bytes;
    if (!HoldsText())
        return bytes;
    bytes.resize(BstrByteLength());
    CopyBstrBytes(bytes.data());
    return bytes;
}

// The caller provides room for BstrByteLength bytes; no terminator is written. Even positions take
// a unit's low byte and odd ones its high byte, undoing the packing in ByteBstr.
void Variant::CopyBstrBytes(char *out) const
{
    const qsizetype length = BstrByteLength();
    for (qsizetype i = 0; i < length; ++i)
        out[i] = char(m_text.at(i / 2).unicode() >> (8 * (i % 2)));
}

// The variant shares ownership, so element changes made through it are seen by the other holders,
// also after it is copied. An array of VT_I4 gets the type 0x6003.
Variant Variant::ArrayRef(std::shared_ptr<SafeArray> array)
{
    if (!array)
        ThrowComError(E_POINTER);
    Variant v;
    v.m_vt = VARTYPE(VT_ARRAY | VT_BYREF | array->ElementType());
    new (&v.m_ref) std::shared_ptr<void>(std::move(array));
    return v;
}

Variant Variant::Object(VARTYPE type, std::shared_ptr<void> object)
{
    // HoldsRef recognises only these two types and arrays. A pointer stored under another type
    // would never be released by Clear.
    if (type != VT_UNKNOWN && type != VT_DISPATCH)
        ThrowComError(DISP_E_BADVARTYPE);
    Variant v;
    v.m_vt = type;
    new (&v.m_ref) std::shared_ptr<void>(std::move(object));
    return v;
}

const std::shared_ptr<void> &Variant::ObjectPtr() const
{
    // The function returns a reference, so the "no object" answer needs a pointer that outlives
    // the call.
    static const std::shared_ptr<void> none;
    return m_vt == VT_UNKNOWN || m_vt == VT_DISPATCH ? m_ref : none;
}

// The type and flags select the destructor, so they are reset only after it has run. Zeroing the
// payload matters too: SetRaw writes just the bytes of its type, and equality compares all eight.
void Variant::Clear() noexcept
{
    if (HoldsText())
        m_text.~QString();
    else if (HoldsRef())
        m_ref.~shared_ptr();
    m_vt = VT_EMPTY;
    m_flags = 0;
    m_raw = 0;
}

// Each setter stores its value at its own width and the remaining bytes stay zero: SetI2(-1)
// leaves 0xFFFF in the payload, not a sign-extended 64-bit value.
void Variant::SetI1(std::int8_t v) { SetRaw(VT_I1, v); }
void Variant::SetI2(std::int16_t v) { SetRaw(VT_I2, v); }
void Variant::SetI4(std::int32_t v) { SetRaw(VT_I4, v); }
void Variant::SetI8(std::int64_t v) { SetRaw(VT_I8, v); }
void Variant::SetUI1(std::uint8_t v) { SetRaw(VT_UI1, v); }
void Variant::SetUI2(std::uint16_t v) { SetRaw(VT_UI2, v); }
void Variant::SetUI4(std::uint32_t v) { SetRaw(VT_UI4, v); }
void Variant::SetUI8(std::uint64_t v) { SetRaw(VT_UI8, v); }
void Variant::SetInt(std::int32_t v) { SetRaw(VT_INT, v); }
void Variant::SetUInt(std::uint32_t v) { SetRaw(VT_UINT, v); }
void Variant::SetR4(float v) { SetRaw(VT_R4, v); }
void Variant::SetR8(double v) { SetRaw(VT_R8, v); }
void Variant::SetCy(std::int64_t v) { SetRaw(VT_CY, v); }
void Variant::SetDate(DATE v) { SetRaw(VT_DATE, v); }
void Variant::SetBool(bool v) { SetRaw(VT_BOOL, v ? VARIANT_TRUE : VARIANT_FALSE); }
void Variant::SetError(SCODE v) { SetRaw(VT_ERROR, v); }

// The text arrives by value, so passing a copy of this variant's own text works although Clear
// destroys the original. Without a text the type is still VT_BSTR, but kHasText stays off and no
// QString is constructed.
void Variant::SetBstr(std::optional<QString> text)
{
    Clear();
    m_vt = VT_BSTR;
    if (text) {
        new (&m_text) QString(std::move(*text));
        m_flags |= kHasText;
    }
}

void Variant::SetArray(SafeArray array)
{
    Clear();
    const VARTYPE type = VARTYPE(VT_ARRAY | array.ElementType());
    // This allocation can throw, so it comes while the variant is still VT_EMPTY; the array type
    // is set only once there is a pointer to place.
    std::shared_ptr<void> held = std::make_shared<SafeArray>(std::move(array));
    m_vt = type;
    new (&m_ref) std::shared_ptr<void>(std::move(held));
}

bool operator==(const Variant &a, const Variant &b)
{
    if (a.m_vt != b.m_vt)
        return false;
    // By-value and by-reference arrays are both compared by content, but never with each other
    // because their types differ.
    if (a.m_vt & VT_ARRAY) {
        if (!a.m_ref || !b.m_ref)
            return a.m_ref == b.m_ref;
        return *a.parray() == *b.parray();
    }
    switch (a.m_vt) {
    case VT_EMPTY: case VT_NULL:
        return true;
    case VT_BSTR:
        // A null text differs from an empty one. The odd mark counts as well: the single byte 41
        // and the bytes 41 00 give the same unit but are different values.
        return a.HoldsText() == b.HoldsText() && (!a.HoldsText() || a.m_text == b.m_text) && a.RawWord() == b.RawWord();
    case VT_DISPATCH: case VT_UNKNOWN:
        return a.m_ref == b.m_ref;
    default:
        // Scalars are compared by bits: 0.0 and -0.0 differ, a NaN equals one with the same bits,
        // and a VT_BOOL holding 1 differs from one holding -1.
        return a.m_raw == b.m_raw;
    }
}

// ---------------------------------------------------------------------------------------------
// Type changes by the automation rules

namespace {

using Int128 = __int128;

bool IsScalarTarget(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8:
    case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

// This separates the two refusals in ChangeType: a code unknown here is a bad type, while a known
// one such as VT_ARRAY | VT_I4 is a type mismatch.
bool IsKnownType(VARTYPE vt)
{
    const VARTYPE base = vt & VT_TYPEMASK;
    if ((vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) != 0)
        return false;
    return IsScalarTarget(base) || base == VT_DISPATCH || base == VT_UNKNOWN || base == VT_VARIANT || base == 14;
}

// The bounds are 128 bits wide so that the signed and unsigned 64-bit ranges both fit. The default
// branch serves VT_UI8, so callers must pass integer types only.
void IntegerRange(VARTYPE vt, Int128 &lo, Int128 &hi)
{
    switch (vt) {
    case VT_I1: lo = INT8_MIN; hi = INT8_MAX; return;
    case VT_UI1: lo = 0; hi = UINT8_MAX; return;
    case VT_I2: lo = INT16_MIN; hi = INT16_MAX; return;
    case VT_UI2: lo = 0; hi = UINT16_MAX; return;
    case VT_I4: case VT_INT: lo = INT32_MIN; hi = INT32_MAX; return;
    case VT_UI4: case VT_UINT: lo = 0; hi = UINT32_MAX; return;
    case VT_I8: lo = INT64_MIN; hi = INT64_MAX; return;
    default: lo = 0; hi = UINT64_MAX; return;
    }
}

// The source value in one of a few shapes.
struct Source {
    // The kind tells which field counts: integer for Integer and Bool, real for Real and Date,
    // currency in ten-thousandths, text for Text.
    enum Kind { Empty, Integer, Real, Currency, Date, Text, Bool } kind = Empty;
    Int128 integer = 0;
    double real = 0;
    std::int64_t currency = 0;
    QString text;
};

Source Describe(const Variant &v)
{
    Source s;
    switch (v.Type()) {
    case VT_EMPTY: s.kind = Source::Empty; break;
    case VT_I1: s.kind = Source::Integer; s.integer = v.cVal(); break;
    case VT_UI1: s.kind = Source::Integer; s.integer = v.bVal(); break;
    case VT_I2: s.kind = Source::Integer; s.integer = v.iVal(); break;
    case VT_UI2: s.kind = Source::Integer; s.integer = v.uiVal(); break;
    case VT_I4: case VT_INT: s.kind = Source::Integer; s.integer = v.lVal(); break;
    case VT_UI4: case VT_UINT: s.kind = Source::Integer; s.integer = v.ulVal(); break;
    case VT_I8: s.kind = Source::Integer; s.integer = v.llVal(); break;
    case VT_UI8: s.kind = Source::Integer; s.integer = v.ullVal(); break;
    case VT_R4: s.kind = Source::Real; s.real = v.fltVal(); break;
    case VT_R8: s.kind = Source::Real; s.real = v.dblVal(); break;
    case VT_DATE: s.kind = Source::Date; s.real = v.date(); break;
    case VT_CY: s.kind = Source::Currency; s.currency = v.cyVal(); break;
    case VT_BSTR: s.kind = Source::Text; s.text = v.Text(); break;
    // Any non-zero bits count as true and become -1, so a stored 1 converts just like a stored -1.
    case VT_BOOL: s.kind = Source::Bool; s.integer = v.boolVal() ? -1 : 0; break;
    default: ThrowComError(DISP_E_TYPEMISMATCH);
    }
    return s;
}

// The whole trimmed text must be a number in the default locale. An empty text is refused, and so
// is a null one, which Describe hands over as empty.
double ParseNumber(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double v = QLocale().toDouble(t, &ok);
    if (!ok)
        ThrowComError(DISP_E_TYPEMISMATCH);
    return v;
}

// Two-digit years as the automation conversions window them: 00-29 are 2000-2029.
QDate WindowTwoDigitYear(QDate d, const QString &format)
{
    if (format.contains(QLatin1String("yyyy")) || !format.contains(QLatin1String("yy")))
        return d;
    // Only the last two digits are used, so the century the parser chose does not matter: 29
    // becomes 2029 and 30 becomes 1930.
    const int yy = d.year() % 100;
    return QDate(yy < 30 ? 2000 + yy : 1900 + yy, d.month(), d.day());
}

QStringList DateFormats(const QLocale &locale, bool withTime)
{
    QStringList formats;
    for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QString format = withTime ? locale.dateTimeFormat(f) : locale.dateFormat(f);
        formats << format;
        // A two-digit pattern is followed by a four-digit twin, so both spellings of a year parse.
        // The caller passes on the pattern that matched, which tells WindowTwoDigitYear whether to
        // act.
        if (!format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy")))
            formats << format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    }
    return formats;
}

// The attempts run from date with time, through date alone, to the ISO forms, and the first match
// wins. A bare time is tried last.
DATE ParseDate(const QString &text)
{
    const QString t = text.trimmed();
    const QLocale locale;
    QDateTime dt;
    for (const QString &format : DateFormats(locale, true)) {
        dt = locale.toDateTime(t, format);
        if (dt.isValid()) {
            dt.setDate(WindowTwoDigitYear(dt.date(), format));
            break;
        }
    }
    if (!dt.isValid()) {
        for (const QString &format : DateFormats(locale, false)) {
            const QDate d = locale.toDate(t, format);
            if (d.isValid()) {
                dt = QDateTime(WindowTwoDigitYear(d, format), QTime(0, 0));
                break;
            }
        }
    }
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid()) {
        const COleDateTime v = COleDateTime::FromQDateTime(dt);
        // The text was a proper date but lies outside what COleDateTime can hold, so this is an
        // overflow and not a mismatch.
        if (v.GetStatus() != COleDateTime::valid)
            ThrowComError(DISP_E_OVERFLOW);
        return v.m_dt;
    }
    for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QTime time = locale.toTime(t, f);
        // A time alone is a fraction of a day: 06:00 is 21600 / 86400 = 0.25. The integer division
        // drops milliseconds first.
        if (time.isValid())
            return double(time.msecsSinceStartOfDay() / 1000) / 86400.0;
    }
    ThrowComError(DISP_E_TYPEMISMATCH);
}

Int128 RoundRealToInteger(double v)
{
    const double r = std::nearbyint(v); // ties to even, as the automation conversions round
    // The limit also catches infinities and keeps the cast within 128 bits. It is far wider than
    // any target, so callers still check their own range.
    if (std::isnan(r) || std::fabs(r) > 1e30)
        ThrowComError(DISP_E_OVERFLOW);
    return Int128(r);
}

// Integer arithmetic applies the same ties-to-even rule: 25000 (2.5) gives 2, 35000 (3.5) gives 4
// and -35000 gives -4. The remainder has the sign of the amount, hence the separate sign and
// absolute half.
Int128 RoundCurrencyToInteger(std::int64_t cy)
{
    Int128 q = cy / 10000;
    const std::int64_t rem = cy % 10000;
    const int sign = cy < 0 ? -1 : 1;
    const std::int64_t half = rem < 0 ? -rem : rem;
    if (half > 5000 || (half == 5000 && (q % 2) != 0))
        q += sign;
    return q;
}

double ToReal(const Source &s)
{
    switch (s.kind) {
    case Source::Empty: return 0;
    case Source::Integer: case Source::Bool: return double(s.integer);
    case Source::Real: case Source::Date: return s.real;
    case Source::Currency: return double(s.currency) / 10000.0;
    case Source::Text: return ParseNumber(s.text);
    }
    return 0;
}

// Integers are scaled in 128 bits, so the product cannot wrap before the range test:
// 922337203685478 * 10000 just exceeds the 64-bit maximum and is refused. Reals, dates and texts
// are scaled as doubles and rounded to four decimals.
std::int64_t ToCurrency(const Source &s)
{
    constexpr Int128 kMax = std::numeric_limits<std::int64_t>::max();
    constexpr Int128 kMin = std::numeric_limits<std::int64_t>::min();
    Int128 v = 0;
    switch (s.kind) {
    case Source::Empty: return 0;
    case Source::Currency: return s.currency;
    case Source::Integer: case Source::Bool: v = s.integer * 10000; break;
    default: {
        const double r = ToReal(s) * 10000.0;
        v = RoundRealToInteger(r);
        break;
    }
    }
    if (v < kMin || v > kMax)
        ThrowComError(DISP_E_OVERFLOW);
    return std::int64_t(v);
}

// The input must be plain digits with at most a '.' as decimal mark, since each '.' is replaced.
QString LocaleDecimal(QString number)
{
    const QString point = QLocale().decimalPoint();
    number.replace(QLatin1Char('.'), point);
    return number;
}

QString FormatReal(double v, int digits)
{
    QString s = QString::number(v, 'g', digits);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return LocaleDecimal(s);
}

QString FormatCurrency(std::int64_t cy)
{
    const bool negative = cy < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest 64-bit
    // value, which has no positive signed counterpart.
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(cy) : std::uint64_t(cy);
    QString s = QString::number(magnitude / 10000);
    const std::uint64_t frac = magnitude % 10000;
    if (frac != 0) {
        // Padding to four digits keeps the place value: 5 becomes 0005 and prints as 0.0005. For
        // -12500 the fraction 2500 loses its zeros and the text is -1.25 with a '.' locale.
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    if (negative)
        s.prepend(QLatin1Char('-'));
    return LocaleDecimal(s);
}

QString FormatDate(DATE d)
{
    const COleDateTime v(d);
    if (v.GetStatus() != COleDateTime::valid)
        ThrowComError(DISP_E_OVERFLOW);
    const QDateTime dt = v.ToQDateTime();
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The letter t in a Qt time format stands for the time zone, which a DATE does not carry.
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    // Four-digit years, so the text never depends on a century window when read back.
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    if (!dateFormat.contains(QLatin1String("yyyy")))
        dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    // Midnight and the day 1899-12-30 (value 0) count as "not given": 0.25 prints as a time only
    // and a whole number as a date only. The value 0 meets both tests and prints as the date,
    // because the time is tested first.
    const bool hasTime = dt.time() != QTime(0, 0);
    const bool hasDate = dt.date() != QDate(1899, 12, 30);
    if (!hasTime)
        return locale.toString(dt.date(), dateFormat);
    if (!hasDate)
        return locale.toString(dt.time(), timeFormat);
    return locale.toString(dt.date(), dateFormat) + QLatin1Char(' ') + locale.toString(dt.time(), timeFormat);
}

QString ToText(const Source &s, VARTYPE from)
{
    switch (s.kind) {
    case Source::Empty: return QString(QLatin1String(""));
    case Source::Integer: case Source::Bool: {
        // Without the "alpha bool" request a boolean becomes its number, -1 or 0.
        if (s.integer < 0)
            return QString::number(qint64(s.integer));
        // The unsigned path is needed for VT_UI8 values above the signed 64-bit maximum.
        return QString::number(quint64(s.integer));
    }
    // Both real types arrive as double, so the original type sets the precision. A float 0.1
    // widened to double would show as 0.100000001490116 with 15 digits; 7 digits give 0.1.
    case Source::Real: return FormatReal(s.real, from == VT_R4 ? 7 : 15);
    case Source::Date: return FormatDate(s.real);
    case Source::Currency: return FormatCurrency(s.currency);
    case Source::Text: return s.text;
    }
    return QString();
}

bool ToBool(const Source &s)
{
    switch (s.kind) {
    case Source::Empty: return false;
    case Source::Integer: case Source::Bool: return s.integer != 0;
    case Source::Real: case Source::Date: return s.real != 0;
    case Source::Currency: return s.currency != 0;
    // The two words are accepted in any case and whatever the locale; other text must parse as a
    // number, so "2" is true, "0" is false and "yes" is a mismatch.
    case Source::Text: {
        const QString t = s.text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return ParseNumber(t) != 0;
    }
    }
    return false;
}

Int128 ToInteger(const Source &s, VARTYPE target)
{
    Int128 lo, hi;
    IntegerRange(target, lo, hi);
    Int128 v = 0;
    switch (s.kind) {
    case Source::Empty: return 0;
    // This returns before the range test, which would refuse -1 for an unsigned type. True gives
    // 255 for VT_UI1 and -1 for VT_I2, whereas an integer -1 to VT_UI1 overflows.
    case Source::Bool:
        // A boolean's -1 keeps its bits in an unsigned type, as the conversions cast it.
        return (s.integer != 0 && lo == 0) ? hi : s.integer;
    case Source::Integer: v = s.integer; break;
    case Source::Currency: v = RoundCurrencyToInteger(s.currency); break;
    default: v = RoundRealToInteger(ToReal(s)); break;
    }
    if (v < lo || v > hi)
        ThrowComError(DISP_E_OVERFLOW);
    return v;
}

} // namespace

// The order of the tests matters: an unknown target is refused first, the same type is a no-op
// even for arrays and objects, and VT_EMPTY is reachable from every type because it comes before
// the array test.
void Variant::ChangeType(VARTYPE target)
{
    if (!IsKnownType(target))
        ThrowComError(DISP_E_BADVARTYPE);
    if (target == m_vt)
        return;
    if (target == VT_EMPTY) {
        Clear();
        return;
    }
    if (!IsScalarTarget(target) || (m_vt & (VT_ARRAY | VT_BYREF)) != 0)
        ThrowComError(DISP_E_TYPEMISMATCH);
    // Only an empty value may become null; a null value converts to nothing but itself and
    // VT_EMPTY.
    if (target == VT_NULL) {
        if (m_vt != VT_EMPTY)
            ThrowComError(DISP_E_TYPEMISMATCH);
        *this = Null();
        return;
    }
    if (target == VT_ERROR || m_vt == VT_NULL || m_vt == VT_ERROR)
        ThrowComError(DISP_E_TYPEMISMATCH);

    const Source s = Describe(*this);
    Variant r;
    switch (target) {
    case VT_BSTR: r.SetBstr(ToText(s, m_vt)); break;
    case VT_BOOL: r.SetBool(ToBool(s)); break;
    case VT_CY: r.SetCy(ToCurrency(s)); break;
    case VT_R8: {
        double v = s.kind == Source::Text ? ParseNumber(s.text) : ToReal(s);
        r.SetR8(v);
        break;
    }
    case VT_R4: {
        const double v = ToReal(s);
        // Only finite values can overflow here; infinities and NaN pass through to the float.
        if (std::isfinite(v) && std::fabs(v) > double(FLT_MAX))
            ThrowComError(DISP_E_OVERFLOW);
        r.SetR4(float(v));
        break;
    }
    case VT_DATE: {
        // Text is read as a date, so a numeric string does not take the number route. Other
        // sources count as days: 2.25 is 06:00 on the second day after 1899-12-30.
        const double v = s.kind == Source::Text ? ParseDate(s.text) : ToReal(s);
        // NaN needs its own test because both range comparisons are false for it.
        if (std::isnan(v) || v < COleDateTime::MinDate || v > COleDateTime::MaxDate)
            ThrowComError(DISP_E_OVERFLOW);
        r.SetDate(v);
        break;
    }
    default: {
        // ToInteger has already checked the target's range, so the narrowing casts below keep the
        // value.
        const Int128 v = ToInteger(s, target);
        switch (target) {
        case VT_I1: r.SetI1(std::int8_t(v)); break;
        case VT_UI1: r.SetUI1(std::uint8_t(v)); break;
        case VT_I2: r.SetI2(std::int16_t(v)); break;
        case VT_UI2: r.SetUI2(std::uint16_t(v)); break;
        case VT_I4: r.SetI4(std::int32_t(v)); break;
        case VT_INT: r.SetInt(std::int32_t(v)); break;
        case VT_UI4: r.SetUI4(std::uint32_t(v)); break;
        case VT_UINT: r.SetUInt(std::uint32_t(v)); break;
        case VT_I8: r.SetI8(std::int64_t(v)); break;
        case VT_UI8: r.SetUI8(std::uint64_t(v)); break;
        default: ThrowComError(DISP_E_BADVARTYPE);
        }
    }
    }
    *this = std::move(r);
}

// The work is done on a copy, so this value stays as it is whether or not the change succeeds. For
// a by-value array the copy duplicates its elements first.
Variant Variant::ChangedType(VARTYPE type) const
{
    Variant copy(*this);
    copy.ChangeType(type);
    return copy;
}
