/*
 * Describes built-in components from the registry and carries their settings between a live object
 * and the program's store. Saving and loading share one routine, which asks the object for its
 * class id and opens the section named by it. The colour-profile accessors keep no object between
 * calls: each makes a new component, loads its stored settings, then reads or changes the profile.
 */
#include "common/ComponentSettings.h"

#include "common/ComponentRegistry.h"

namespace {

const QString kBmpDumpSection = QStringLiteral("Print\\BmpDump");

// The component of a built-in class; null for anything else.
std::shared_ptr<IUnknown> CreateBuiltIn(const CLSID &clsid)
{
    return ComponentRegistry::Instance().Create(clsid);
}

} // namespace

COMPONENT_INFO COMPONENT_INFO::FromClsid(const CLSID &clsid)
{
    COMPONENT_INFO info;
    // Set for an unknown class id too, so it does not tell whether a name was found.
    info.filled = 1;
    info.clsid = clsid;
    if (const auto cls = ComponentRegistry::Instance().FindByClsid(clsid)) {
        info.name = cls->name;
        info.progId = cls->progId;
    }
    return info;
}

QString ComponentSettingsSection(const QString &section, const CLSID &clsid)
{
    return section + QLatin1Char('\\') + GuidToString(clsid);
}

bool PersistComponentSettings(const QString &section, const std::shared_ptr<IUnknown> &component, bool save)
{
    const auto persist = QueryInterface<IPersistPropertyBag>(component);
    if (!persist)
        return false;
    CLSID clsid;
    if (FAILED(persist->GetClassID(&clsid)))
        return false;
    jvq::PropertyBagReg bag;
    if (FAILED(bag.Open(ComponentSettingsSection(section, clsid), save ? jvq::KEY_WRITE : jvq::KEY_QUERY_VALUE)))
        return false;
    const HRESULT hr = save ? persist->Save(&bag, true, true) : persist->Load(&bag, nullptr);
    return SUCCEEDED(hr);
}

bool SaveComponentSettings(const QString &section, const std::shared_ptr<IUnknown> &component)
{
    return PersistComponentSettings(section, component, true);
}

bool LoadComponentSettings(const QString &section, const std::shared_ptr<IUnknown> &component)
{
    return PersistComponentSettings(section, component, false);
}

QString COMPONENT_INFO::GetColorProfile() const
{
    const auto component = CreateBuiltIn(clsid);
    if (!QueryInterface<IBitmapDumpTarget>(component))
        return QString();
    // The result is ignored: when nothing could be loaded, the profile is the one the new
    // component starts with.
    LoadComponentSettings(kBmpDumpSection, component);
    const auto profile = QueryInterface<IBitmapDumpColorProfile>(component);
    if (!profile)
        return QString();
    QString text;
    profile->GetColorProfile(&text); // a failure leaves the text empty
    return text;
}

void COMPONENT_INFO::SetColorProfile(const QString &text) const
{
    const auto component = CreateBuiltIn(clsid);
    if (!QueryInterface<IBitmapDumpTarget>(component))
        return;
    // Must come before the change: the save below asks for all properties, so without this load
    // the other stored settings would be overwritten with a new component's initial values.
    LoadComponentSettings(kBmpDumpSection, component);
    const auto profile = QueryInterface<IBitmapDumpColorProfile>(component);
    if (!profile)
        return;
    profile->SetColorProfile(text);
    SaveComponentSettings(kBmpDumpSection, component);
}
