/*
 * Gives named look-up-table entries their LUT object, moves them to and from an archive, and keeps
 * lists of them. An entry without an object stands for the identity; GetObject makes the object
 * when first asked, through the component registry, where the class is registered if it is not yet
 * known. Each LUTList enters its address in one shared set when constructed and takes it out when
 * destroyed, which is how ReleaseAll reaches it. The mutex guards that set, not the ordinary use
 * of a list's entries.
 */
#include "engine/components/Lut.h"

#include "common/ComponentRegistry.h"
#include "engine/imaging/ImagingInterfaces.h"
#include "common/RegistryValues.h"
#include "platform/com/ComError.h"

#include <mutex>
#include <set>

namespace {

constexpr std::uint8_t kMarker = 42;
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);

// The mutex and the set are local statics so that a LUTList with static lifetime can register from
// its constructor in whatever order the globals are built. Being complete before that constructor
// ends, they are also destroyed after the list.
std::mutex &ListsMutex()
{
    static std::mutex m;
    return m;
}

std::set<LUTList *> &Lists()
{
    static std::set<LUTList *> lists;
    return lists;
}

// Returns an object with the mode already set, or throws ComError; it does not return null.
std::shared_ptr<components::ILut> NewLutObject(std::int32_t mode)
{
    ComponentRegistry &registry = ComponentRegistry::Instance();
    std::shared_ptr<IUnknown> made = registry.Create(components::CLSID_LutObject);
    // Registers only when the class is unknown. A class that is registered but yields no object is
    // not registered again and ends in the error below.
    if (!made && !registry.FindByClsid(components::CLSID_LutObject)) {
        RegisterLutComponent();
        made = registry.Create(components::CLSID_LutObject);
    }
    if (!made)
        ThrowComError(kClassNotRegistered);
    auto lut = QueryInterface<components::ILut>(made);
    if (!lut)
        ThrowComError(E_POINTER);
    const HRESULT hr = lut->SetChannelMode(mode);
    if (FAILED(hr))
        ThrowComError(hr);
    return lut;
}

std::int32_t ModeOf(std::uint8_t colour)
{
    return colour ? components::LUT_CHANNEL_COLOUR : components::LUT_CHANNEL_MASTER;
}

} // namespace

void RegisterLutComponent()
{
    ComponentClass c;
    c.clsid = components::CLSID_LutObject;
    c.name = QStringLiteral("LUT");
    c.progId = QStringLiteral("Quorvantelle.LUT.1");
    c.factory = [] { return std::static_pointer_cast<IUnknown>(std::make_shared<components::LutObject>()); };
    ComponentRegistry::Instance().Register(std::move(c));
}

// After this call the entry no longer counts as the identity, even if its curve is never changed,
// and it is saved with its object.
std::shared_ptr<components::ILut> LUT::GetObject()
{
    if (!object)
        object = NewLutObject(ModeOf(colour));
    return object;
}

// Without an object only the flag changes, and GetObject applies it later. An existing object is
// shared with copies of this entry, so their tables switch too, while their own flags stay.
void LUT::SetChannelMaster()
{
    colour = 0;
    if (object) {
        const HRESULT hr = object->SetChannelMode(components::LUT_CHANNEL_MASTER);
        if (FAILED(hr))
            ThrowComError(hr);
    }
}

void LUT::SetChannelColour()
{
    colour = 1;
    if (object) {
        const HRESULT hr = object->SetChannelMode(components::LUT_CHANNEL_COLOUR);
        if (FAILED(hr))
            ThrowComError(hr);
    }
}

void LUT::SaveToObject(ILutCurveControl &control)
{
    control.ShowLut(object ? object : NewLutObject(ModeOf(colour)));
}

// The colour flag is not adjusted to the new object's mode. A null from the control turns the
// entry into the identity.
void LUT::LoadFromObject(ILutCurveControl &control)
{
    object = control.GetEditedLut();
}

void LUT::GetTable(Variant &table) const
{
    table.Clear();
    if (!object)
        return;
    const HRESULT hr = object->GetTable(&table);
    if (FAILED(hr))
        ThrowComError(hr);
}

void LUT::ApplyTo(const std::shared_ptr<IUnknown> &processing) const
{
    if (!object || !processing)
        return;
    Variant table;
    GetTable(table);
    ApplyVariantSettings(table, processing);
}

void WriteLUT(jvq::Archive &ar, const LUT &lut)
{
    jvq::WriteVersion(ar, 0x0100);
    jvq::WriteArchiveString(ar, lut.name);
    jvq::WriteArchiveString(ar, lut.description);
    ar.WriteByte(kMarker);
    QByteArray data;
    if (lut.object) {
        const auto persist = QueryInterface<components::IPersistBytes>(lut.object);
        // An object that cannot be saved is written with size 0 and reads back as the identity.
        // Clearing drops partial bytes, so the size written below agrees with what follows it.
        if (!persist || FAILED(components::SaveObjectToBytes(*persist, data)))
            data.clear();
    }
    ar.WriteUInt32(static_cast<std::uint32_t>(data.size()));
    if (!data.isEmpty())
        ar.WriteBytes(data.constData(), static_cast<std::uint32_t>(data.size()));
}

// Name and description are overwritten before the later checks, so after an exception the entry
// may be partly changed. ReadLUTList therefore reads into a fresh entry.
void ReadLUT(jvq::Archive &ar, LUT &lut)
{
    jvq::ReadVersion(ar, {1}, "ObjectID", 74);
    lut.name = jvq::ReadCString(ar);
    lut.description = jvq::ReadCString(ar);
    if (ar.ReadByte() != kMarker)
        throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "LUT", 141);
    const std::uint32_t size = ar.ReadUInt32();
    if (size == 0) {
        lut.object.reset();
        return;
    }
    const QByteArray data = ar.ReadByteArray(size);
    std::shared_ptr<IUnknown> loaded;
    try {
        // The entry must be able to hold a stored object; asking a probe keeps a failed load
        // from turning an identity entry into one with an object.
        const auto current = lut.object ? lut.object : NewLutObject(ModeOf(lut.colour));
        if (!QueryInterface<components::IPersistBytes>(current))
            throw jvq::TArchiveException(jvq::TArchiveException::Unknown, "LUT", 164);
        // A failure code and a ComError both end in an empty result, so the check after the block
        // reports them, and an object of another class, with the same exception.
        const HRESULT hr = components::LoadObjectFromBytes(
            data, [](const CLSID &clsid) { return ComponentRegistry::Instance().Create(clsid); }, &loaded);
        if (FAILED(hr))
            loaded.reset();
    } catch (const ComError &) {
        loaded.reset();
    }
    auto asLut = QueryInterface<components::ILut>(loaded);
    if (!asLut)
        throw jvq::TArchiveException(jvq::TArchiveException::Unknown, "LUT", 164);
    // Set only after every check has passed; a failed load keeps the previous object.
    lut.object = std::move(asLut);
}

LUTList::LUTList()
{
    std::lock_guard<std::mutex> lock(ListsMutex());
    Lists().insert(this);
}

// The copy registers its own address. Its entries share their LUT objects with those of the other
// list.
LUTList::LUTList(const LUTList &other) : m_entries(other.m_entries)
{
    std::lock_guard<std::mutex> lock(ListsMutex());
    Lists().insert(this);
}

// Both lists are already registered, so assignment leaves the set alone.
LUTList &LUTList::operator=(const LUTList &other)
{
    if (this != &other)
        m_entries = other.m_entries;
    return *this;
}

// The address is taken out before m_entries is destroyed, so ReleaseAll cannot meet a list whose
// entries are already gone.
LUTList::~LUTList()
{
    std::lock_guard<std::mutex> lock(ListsMutex());
    Lists().erase(this);
}

void LUTList::Add(const LUT &entry) { m_entries.push_back(entry); }

void LUTList::RemoveAll() { m_entries.clear(); }

LUT LUTList::FindByName(const QString &name) const
{
    for (const LUT &entry : m_entries)
        if (entry.name == name)
            return entry;
    return LUT();
}

void LUTList::LoadFromProfile(const QString &section, const QString &valueName)
{
    // Entries go straight into this list, which is why those read before a damaged one remain.
    ReadProfileRecord(section, valueName, [this](jvq::Archive &ar) { ReadLUTList(ar, *this); });
}

void LUTList::SaveToProfile(const QString &section, const QString &valueName) const
{
    WriteProfileRecord(section, valueName, [this](jvq::Archive &ar) { WriteLUTList(ar, *this); });
}

// The lock is held throughout and is not recursive, so releasing an entry must not create or
// destroy a LUTList. An object that is also held elsewhere lives on until that holder lets go.
void LUTList::ReleaseAll()
{
    std::lock_guard<std::mutex> lock(ListsMutex());
    for (LUTList *list : Lists())
        list->RemoveAll();
}

void WriteLUTList(jvq::Archive &ar, const LUTList &list)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(static_cast<std::uint32_t>(list.m_entries.size()));
    for (const LUT &entry : list.m_entries)
        WriteLUT(ar, entry);
}

void ReadLUTList(jvq::Archive &ar, LUTList &list)
{
    jvq::ReadVersion(ar, {1}, "LUT", 266);
    // Emptied only after the version was accepted, so an unknown version leaves the old entries in
    // place.
    list.RemoveAll();
    const std::uint32_t count = ar.ReadUInt32();
    // The count is not used to reserve memory; one that is too high just runs into the first entry
    // that cannot be read.
    for (std::uint32_t i = 0; i < count; ++i) {
        LUT entry;
        ReadLUT(ar, entry);
        list.m_entries.push_back(std::move(entry));
    }
}
