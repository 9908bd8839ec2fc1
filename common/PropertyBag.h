#pragma once
// The property bag through which hosted components save and load their settings: one
// settings section, one value per property. Integers are stored as DWORDs (negative ones
// as their decimal text, so the sign survives), booleans as DWORD 0 or 1, texts as
// strings; reading converts a stored value to the type the caller preset in the Variant.
//
// A bag is used by one caller at a time, for the duration of one Load or Save.

#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <QString>

#include <cstdint>
#include <memory>

class SettingsStore;

/// Collects errors a component meets while loading from a bag (unused by our bags).
class IErrorLog : public virtual IUnknown
{
public:
    virtual HRESULT AddError(const QString &property, const QString &description) = 0;
};

/// The standard property-bag interface that hosted components load from and save to.
class IPropertyBag : public virtual IUnknown
{
public:
    /// value holds the preset type the caller wants (VT_EMPTY: the stored type).
    virtual HRESULT Read(const QString &property, Variant *value, IErrorLog *errorLog) = 0;
    virtual HRESULT Write(const QString &property, Variant *value) = 0;
};

namespace jvq {

// Access rights of Open, with the registry's values.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t READ_CONTROL = 0x20000;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;

/// A property bag over one section of a settings store.
class PropertyBagReg : public IPropertyBag
{
public:
    PropertyBagReg() = default;
    PropertyBagReg(const PropertyBagReg &) = delete;
    PropertyBagReg &operator=(const PropertyBagReg &) = delete;

    /// Opens the section parentSection\subKey of the store. With any of KEY_SET_VALUE,
    /// KEY_CREATE_SUB_KEY or READ_CONTROL in access the section is created when missing;
    /// otherwise a missing section fails with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
    /// E_UNEXPECTED when the bag is already open.
    HRESULT Open(std::shared_ptr<SettingsStore> store, const QString &parentSection, const QString &subKey,
                 std::uint32_t access);
    /// The same on the program's store.
    HRESULT Open(const QString &section, std::uint32_t access);
    bool IsOpen() const { return m_store != nullptr; }
    const QString &Section() const { return m_section; }

    /// Missing property: E_INVALIDARG with the value cleared. A stored text is converted to
    /// the preset type (its failure code returned, the value left as it was); a DWORD is
    /// taken as VT_UI4, or as VT_I4 when the preset type is signed, then converted.
    /// Binary values: E_FAIL.
    HRESULT Read(const QString &property, Variant *value, IErrorLog *errorLog) override;
    /// Empty, null or void deletes the property (S_OK also when it did not exist). Types
    /// without a stored form (reals, dates, currency, arrays …): E_FAIL, nothing stored;
    /// 42 and above, or an unopened bag: the value is cleared and E_FAIL returned.
    HRESULT Write(const QString &property, Variant *value) override;

private:
    std::shared_ptr<SettingsStore> m_store;
    QString m_section;
};

} // namespace jvq
