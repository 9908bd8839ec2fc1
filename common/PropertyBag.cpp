/*
 * Implements a property bag on one section of a settings store, turning Variants into stored
 * DWORDs and texts and back. Open must succeed first, as it fixes the store and section that Read
 * and Write then use. Write picks the stored form from the Variant's type; Read rebuilds a Variant
 * from that form and converts it to the type the caller preset. A failed conversion comes back as
 * an HRESULT, not as a ComError.
 */
#include "common/PropertyBag.h"

#include "platform/registry/SettingsStore.h"

namespace jvq {

namespace {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorWriteFault = 29;
constexpr VARTYPE kVtVoid = 24;
constexpr VARTYPE kFirstUnstorableType = 42;

// Decides how Read takes a DWORD: 0xFFFFFFFF is -1 for a VT_I4 preset and 4294967295 for VT_UI4.
bool IsSignedIntegerType(VARTYPE vt)
{
    return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_I8 || vt == VT_INT;
}

HRESULT Converted(const Variant &stored, VARTYPE preset, Variant *value)
{
    if (preset == VT_EMPTY) {
        *value = stored;
        return S_OK;
    }
    // When ChangedType throws, the assignment has not happened yet, so the caller's value keeps
    // its old content.
    try {
        *value = stored.ChangedType(preset);
    } catch (const ComError &e) {
        return e.Error();
    }
    return S_OK;
}

} // namespace

HRESULT PropertyBagReg::Open(std::shared_ptr<SettingsStore> store, const QString &parentSection,
                             const QString &subKey, std::uint32_t access)
{
    if (m_store)
        return E_UNEXPECTED;
    if (!store)
        return E_INVALIDARG;
    const QString section = parentSection.isEmpty() ? subKey
                            : subKey.isEmpty()      ? parentSection
                                                    : parentSection + QLatin1Char('\\') + subKey;
    // KEY_READ contains READ_CONTROL (0x20019 includes 0x20000), so opening with it creates a
    // missing section too; KEY_QUERY_VALUE alone does not.
    if (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | READ_CONTROL)) {
        if (!store->CreateSection(section))
            return HRESULT_FROM_WIN32(kErrorWriteFault);
    } else if (!store->SectionExists(section)) {
        return HRESULT_FROM_WIN32(kErrorFileNotFound);
    }
    // Set only after every check has passed, so a failed Open leaves the bag closed and it can be
    // tried again.
    m_store = std::move(store);
    m_section = section;
    return S_OK;
}

HRESULT PropertyBagReg::Open(const QString &section, std::uint32_t access)
{
    return Open(AppSettingsPtr(), QString(), section, access);
}

HRESULT PropertyBagReg::Read(const QString &property, Variant *value, IErrorLog *)
{
    if (!value)
        return E_POINTER;
    if (!m_store) {
        value->Clear();
        return E_INVALIDARG;
    }
    const std::optional<SettingValue> stored = m_store->Value(m_section, property);
    if (!stored) {
        value->Clear();
        return E_INVALIDARG;
    }
    // With a VT_EMPTY preset the stored form shows through: a boolean written as true returns as
    // VT_UI4 1, and -5 as the text "-5".
    const VARTYPE preset = value->Type();
    Variant raw;
    switch (stored->type()) {
    case SettingValue::Type::String:
        raw.SetBstr(stored->text());
        break;
    case SettingValue::Type::DWord:
        // Taken as signed when the caller wants a signed type, so that negative numbers survive.
        if (IsSignedIntegerType(preset))
            raw.SetI4(std::int32_t(stored->dword()));
        else
            raw.SetUI4(stored->dword());
        break;
    case SettingValue::Type::Binary:
        value->Clear();
        return E_FAIL;
    }
    return Converted(raw, preset, value);
}

HRESULT PropertyBagReg::Write(const QString &property, Variant *value)
{
    if (!value)
        return E_POINTER;
    const VARTYPE vt = value->Type();
    // Array and by-reference types carry flag bits far above 42, so they are refused here too.
    if (!m_store || vt >= kFirstUnstorableType) {
        value->Clear();
        return E_FAIL;
    }
    const auto stored = [](bool ok) { return ok ? S_OK : HRESULT_FROM_WIN32(kErrorWriteFault); };
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case kVtVoid:
        m_store->DeleteValue(m_section, property);
        return S_OK;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT: {
        const std::int32_t v = vt == VT_I1 ? value->cVal() : vt == VT_I2 ? value->iVal() : value->lVal();
        // As a DWORD, -5 would be 4294967291, the same as a large unsigned number; as text it
        // keeps its sign.
        if (v >= 0)
            return stored(m_store->SetDWord(m_section, property, std::uint32_t(v)));
        return stored(m_store->SetString(m_section, property, QString::number(v)));
    }
    case VT_UI1:
        return stored(m_store->SetDWord(m_section, property, value->bVal()));
    case VT_UI2:
        return stored(m_store->SetDWord(m_section, property, value->uiVal()));
    case VT_UI4:
    case VT_UINT:
        return stored(m_store->SetDWord(m_section, property, value->ulVal()));
    case VT_BOOL:
        // VARIANT_TRUE is -1, so a nonzero value is reduced to 1.
        return stored(m_store->SetDWord(m_section, property, value->boolVal() != 0 ? 1u : 0u));
    case VT_BSTR: {
        // A null text is stored as the empty text. One retry, as a registry write could
        // fail transiently; the second attempt's result is the answer.
        const QString text = value->Text();
        if (m_store->SetString(m_section, property, text))
            return S_OK;
        return stored(m_store->SetString(m_section, property, text));
    }
    // Reals, dates and 8-byte integers end here; unlike the refusal above, this leaves value
    // unchanged.
    default:
        return E_FAIL;
    }
}

} // namespace jvq
