#pragma once
// Description and settings of a hosted component. Components are made only from the program's own
// registry of built-in classes (ComponentRegistry): a class id it does not know is treated as a missing
// component, and nothing is ever loaded from a path named in settings or files.
// Settings live in a section of the program's store named by the caller's section and the class id text,
// read and written through a property bag.

#include "common/PropertyBag.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

#include <QString>

#include <cstdint>
#include <memory>

/// A component that saves its settings to a property bag and loads them back.
class IPersistPropertyBag : public virtual IUnknown
{
public:
    virtual HRESULT GetClassID(CLSID *clsid) = 0;
    virtual HRESULT Load(IPropertyBag *bag, IErrorLog *errorLog) = 0;
    virtual HRESULT Save(IPropertyBag *bag, bool clearDirty, bool saveAllProperties) = 0;
};

inline constexpr IID IID_IBitmapDumpTarget{0x2A701EE0, 0xCF95, 0x412B, {0x9B, 0x4D, 0xE0, 0xE6, 0x96, 0x4E, 0x5D, 0x9A}};
inline constexpr IID IID_IBitmapDumpColorProfile{0x2A701EE2, 0xCF95, 0x412B,
                                                 {0x9B, 0x4D, 0xE0, 0xE6, 0x96, 0x4E, 0x5D, 0x9A}};

/// A bitmap-dump print target (its page output belongs to the print subsystem).
class IBitmapDumpTarget : public virtual IUnknown
{
};

/// The colour profile a bitmap-dump target writes with.
class IBitmapDumpColorProfile : public virtual IUnknown
{
public:
    virtual HRESULT GetColorProfile(QString *profile) = 0;
    virtual HRESULT SetColorProfile(const QString &profile) = 0;
};

struct COMPONENT_INFO
{
    std::uint32_t filled = 0;
    CLSID clsid;
    QString name;
    QString progId;

    /// Filled with the class id and, for a built-in class, its name and ProgID (else empty texts).
    static COMPONENT_INFO FromClsid(const CLSID &clsid);

    /// The profile text of a bitmap-dump target, its settings loaded from "Print\BmpDump"; empty when the
    /// class is not built in or the component lacks either interface.
    QString GetColorProfile() const;
    /// Sets the profile and saves the settings to "Print\BmpDump"; nothing when the component has no
    /// colour-profile interface.
    void SetColorProfile(const QString &profile) const;
};

/// The settings section of a component: section\{class id}.
QString ComponentSettingsSection(const QString &section, const CLSID &clsid);

/// Saves (save true) or loads the component's settings; true when that succeeded. False when the
/// component cannot persist to a bag, when loading finds no stored settings, or when the bag fails.
bool PersistComponentSettings(const QString &section, const std::shared_ptr<IUnknown> &component, bool save);
bool SaveComponentSettings(const QString &section, const std::shared_ptr<IUnknown> &component);
bool LoadComponentSettings(const QString &section, const std::shared_ptr<IUnknown> &component);
