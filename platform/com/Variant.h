#pragma once
// A typed value with the automation type codes (the codes are stored in files, so they keep
// their numbers): scalars, texts that tell a null text from an empty one, and arrays with
// bounds. Copying copies an array's elements; a by-reference array shares them.
// Failing operations (an impossible type change, a bad index) throw ComError.

#include "platform/com/ComError.h"
#include "platform/com/OleDate.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using SCODE = std::int32_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_BYREF = 0x4000;
constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

struct SAFEARRAYBOUND {
    std::uint32_t cElements = 0;
    std::int32_t lLbound = 0;
    friend bool operator==(const SAFEARRAYBOUND &, const SAFEARRAYBOUND &) = default;
};

// A multi-dimensional array. Dimension 1 varies fastest in memory, so the element bytes
// are the runs of dimension 1 one after another. Element types with a fixed size (see
// ElementSize) keep their values as raw little-endian bytes; any other element type keeps
// only its shape. The element bytes are allocated (zeroed) on first access, so an array
// that only states a shape, as a stored record may, costs nothing until it is used.
class SafeArray {
public:
    // Largest number of dimensions and of elements accepted (files are checked against these).
    static constexpr std::uint32_t MaxDims = 8;
    static constexpr std::uint64_t MaxElements = 64u * 1024u * 1024u;

    SafeArray() = default;
    // bounds[0] is dimension 1. Throws ComError E_INVALIDARG for no or too many dimensions,
    // E_OUTOFMEMORY beyond MaxElements. Elements start zeroed.
    SafeArray(VARTYPE elementType, std::vector<SAFEARRAYBOUND> bounds);

    // Bytes of one element of the type, 0 when the type keeps no element data.
    static std::size_t ElementSize(VARTYPE elementType);

    VARTYPE ElementType() const { return m_elementType; }
    std::uint32_t Dims() const { return std::uint32_t(m_bounds.size()); }
    const std::vector<SAFEARRAYBOUND> &Bounds() const { return m_bounds; }
    std::uint64_t ElementCount() const;
    bool HasElementData() const { return ElementSize(m_elementType) != 0; }

    // Bytes of element storage held at present: 0 until the elements are first reached.
    std::size_t AllocatedBytes() const { return m_data.size(); }
    std::span<std::uint8_t> Data() { return Storage(); }
    std::span<const std::uint8_t> Data() const { return Storage(); }

    // Byte offset of the element at index (one index per dimension, dimension 1 first).
    // Throws ComError DISP_E_BADINDEX when an index is outside its bounds or the count is wrong.
    std::size_t OffsetOf(std::span<const std::int32_t> index) const;
    std::uint8_t *ElementPtr(std::span<const std::int32_t> index);
    const std::uint8_t *ElementPtr(std::span<const std::int32_t> index) const;

    // Arrays of one type and shape with the same element bytes (never-touched ones are zeros).
    friend bool operator==(const SafeArray &a, const SafeArray &b);

private:
    std::vector<std::uint8_t> &Storage() const;

    VARTYPE m_elementType = VT_EMPTY;
    std::vector<SAFEARRAYBOUND> m_bounds;
    std::size_t m_byteSize = 0;
    mutable std::vector<std::uint8_t> m_data;
};

class Variant {
public:
    Variant() noexcept {}
    Variant(const Variant &other);
    Variant(Variant &&other) noexcept;
    Variant &operator=(const Variant &other);
    Variant &operator=(Variant &&other) noexcept;
    ~Variant() { Clear(); }

    // Common scalars by C++ type.
    Variant(std::int16_t v) { SetI2(v); }
    Variant(std::int32_t v) { SetI4(v); }
    Variant(float v) { SetR4(v); }
    Variant(double v) { SetR8(v); }
    Variant(bool v) { SetBool(v); }
    Variant(std::uint8_t v) { SetUI1(v); }
    Variant(const QString &text) { SetBstr(text); }
    Variant(const char *utf8) { SetBstr(QString::fromUtf8(utf8)); }
    Variant(const COleDateTime &date) { SetDate(date.m_dt); }
    Variant(const COleCurrency &amount) { SetCy(amount.m_cur); }
    // An array held by value (VT_ARRAY | element type).
    Variant(SafeArray array);

    static Variant Null();
    static Variant Error(SCODE code);
    // VT_BSTR holding a null text (what a zero-length text in a record stands for).
    static Variant NullBstr();
    // VT_BSTR whose bytes are a persisted object rather than characters: the bytes travel two
    // by two in the text's UTF-16 units, and an odd final byte is kept as such, so BstrBytes
    // gives back exactly these bytes (an empty array gives a null text).
    static Variant ByteBstr(const QByteArray &bytes);
    // VT_ARRAY | VT_BYREF | element type over a shared array.
    static Variant ArrayRef(std::shared_ptr<SafeArray> array);
    // VT_UNKNOWN or VT_DISPATCH holding a component object.
    static Variant Object(VARTYPE type, std::shared_ptr<void> object);

    VARTYPE Type() const { return m_vt; }
    bool IsEmpty() const { return m_vt == VT_EMPTY; }
    bool IsNull() const { return m_vt == VT_NULL; }
    bool IsArray() const { return (m_vt & VT_ARRAY) != 0; }

    void Clear() noexcept;

    void SetI1(std::int8_t v);
    void SetI2(std::int16_t v);
    void SetI4(std::int32_t v);
    void SetI8(std::int64_t v);
    void SetUI1(std::uint8_t v);
    void SetUI2(std::uint16_t v);
    void SetUI4(std::uint32_t v);
    void SetUI8(std::uint64_t v);
    void SetInt(std::int32_t v);
    void SetUInt(std::uint32_t v);
    void SetR4(float v);
    void SetR8(double v);
    void SetCy(std::int64_t tenThousandths);
    void SetDate(DATE v);
    void SetBool(bool v);
    // VT_BOOL with exactly these bits (records may hold values other than -1 and 0).
    void SetBoolVal(VARIANT_BOOL v) { SetRaw(VT_BOOL, v); }
    void SetError(SCODE v);
    // A null text is kept apart from an empty one.
    void SetBstr(std::optional<QString> text);
    void SetArray(SafeArray array);

    // Payload readers. Like the fields of a union they read the payload as the named type
    // whatever Type() says; callers check Type() first.
    std::int8_t cVal() const { return Raw<std::int8_t>(); }
    std::int16_t iVal() const { return Raw<std::int16_t>(); }
    std::int32_t lVal() const { return Raw<std::int32_t>(); }
    std::int64_t llVal() const { return Raw<std::int64_t>(); }
    std::uint8_t bVal() const { return Raw<std::uint8_t>(); }
    std::uint16_t uiVal() const { return Raw<std::uint16_t>(); }
    std::uint32_t ulVal() const { return Raw<std::uint32_t>(); }
    std::uint64_t ullVal() const { return Raw<std::uint64_t>(); }
    float fltVal() const { return Raw<float>(); }
    double dblVal() const { return Raw<double>(); }
    std::int64_t cyVal() const { return Raw<std::int64_t>(); }
    DATE date() const { return Raw<double>(); }
    VARIANT_BOOL boolVal() const { return Raw<std::int16_t>(); }
    SCODE scode() const { return Raw<std::int32_t>(); }
    // The text; a null text reads as nullopt.
    std::optional<QString> bstrVal() const { return HoldsText() ? std::optional<QString>(m_text) : std::nullopt; }
    // The text, a null text reading as empty.
    QString Text() const { return HoldsText() ? m_text : QString(); }
    // True for a VT_BSTR holding a text (bstrVal not nullopt), without copying it.
    bool HasText() const { return HoldsText(); }
    // The bytes of a VT_BSTR: two per UTF-16 unit, little-endian, less the padding byte of
    // an odd length made by ByteBstr.
    QByteArray BstrBytes() const;
    qsizetype BstrByteLength() const;
    // BstrBytes into out (BstrByteLength bytes), without an allocation.
    void CopyBstrBytes(char *out) const;
    // The array of an array variant (by value or by reference), else null.
    SafeArray *parray() { return IsArray() ? static_cast<SafeArray *>(m_ref.get()) : nullptr; }
    const SafeArray *parray() const { return IsArray() ? static_cast<const SafeArray *>(m_ref.get()) : nullptr; }
    std::shared_ptr<SafeArray> SharedArray() const
    {
        return IsArray() ? std::static_pointer_cast<SafeArray>(m_ref) : std::shared_ptr<SafeArray>();
    }
    // The component object of VT_UNKNOWN or VT_DISPATCH, else null.
    const std::shared_ptr<void> &ObjectPtr() const;

    // The raw 8 payload bytes of a scalar (little-endian, unused bytes zero).
    std::uint64_t RawBits() const { return RawWord(); }

    // Converts in place by the automation rules: empty becomes 0, false or ""; true is -1;
    // texts are parsed and numbers formatted in the user's locale (QLocale()); refusals
    // throw ComError DISP_E_TYPEMISMATCH, out-of-range values DISP_E_OVERFLOW, unknown
    // types DISP_E_BADVARTYPE. On failure the value is unchanged.
    void ChangeType(VARTYPE type);
    Variant ChangedType(VARTYPE type) const;

    // Same type and same payload (texts by content, arrays by elements).
    friend bool operator==(const Variant &a, const Variant &b);

private:
    // Takes over other's type and payload; other is left empty. This variant holds no payload.
    void TakeFrom(Variant &other) noexcept;
    template <class T>
    T Raw() const
    {
        static_assert(sizeof(T) <= sizeof(std::uint64_t));
        T v;
        const std::uint64_t word = RawWord();
        std::memcpy(&v, &word, sizeof(T));
        return v;
    }
    template <class T>
    void SetRaw(VARTYPE vt, T v)
    {
        Clear();
        m_vt = vt;
        std::memcpy(&m_raw, &v, sizeof(T));
    }

    // What the payload holds: a text (VT_BSTR with a text), a counted pointer (an array, an
    // object) or the scalar's 8 bytes (everything else).
    bool HoldsText() const { return m_vt == VT_BSTR && (m_flags & kHasText) != 0; }
    bool HoldsRef() const { return (m_vt & VT_ARRAY) != 0 || m_vt == VT_UNKNOWN || m_vt == VT_DISPATCH; }
    // The scalar payload; a text's is its odd-byte mark, a pointer's 0.
    std::uint64_t RawWord() const
    {
        if (m_vt == VT_BSTR)
            return (m_flags & kOddByte) != 0 ? 1 : 0;
        return HoldsRef() ? 0 : m_raw;
    }

    static constexpr std::uint8_t kHasText = 1; // VT_BSTR holding a text, not a null one
    static constexpr std::uint8_t kOddByte = 2; // a ByteBstr's last unit carries one byte only

    // The payload's three forms share their place (the size is asserted below the class).
    VARTYPE m_vt = VT_EMPTY;
    std::uint8_t m_flags = 0;
    union {
        std::uint64_t m_raw = 0;
        QString m_text;              // VT_BSTR with kHasText
        std::shared_ptr<void> m_ref; // VT_ARRAY: the SafeArray; VT_UNKNOWN, VT_DISPATCH: the object
    };

};
// A job holds a value for every field of every subject (on a 64-bit build).
static_assert(sizeof(void *) != 8 || sizeof(Variant) <= 32);

// True when the value's type is VT_EMPTY.
inline bool VariantIsEmpty(const Variant &value) { return value.IsEmpty(); }
