// Archive forms of the composite records and the page defaults kept in "Page Defaults".
#include "composite/CompositeRecords.h"

#include "common/Archive.h"
#include "common/ObjectID.h"
#include "platform/registry/Profile.h"

namespace {

// Each reader hands its own name to ReadVersion, since a stored composite nests three further
// records (items, settings, designs) that each begin with their own version word.
constexpr const char *kCompositeSource = "Composite";
constexpr const char *kItemsSource = "CompositeItems";
constexpr const char *kSettingsSource = "CompositeSettings";
constexpr const char *kDesignsSource = "CompositeDesigns";

const QString kPageDefaults = QStringLiteral("Page Defaults");

// Template names are stored as object-id records: a version word, then the text.
void WriteTemplateName(jvq::Archive &ar, const QString &name) { WriteObjectID(ar, name); }
QString ReadTemplateName(jvq::Archive &ar) { return ReadObjectID(ar); }

// Runs one record reader over a stored binary value; fields read before a failure keep
// their new values, which is all a damaged value can give.
template <class Record, class Reader>
bool ReadBlob(const QString &section, const QString &entry, Record &record, Reader read)
{
    // The catch-all covers the profile lookup as well as the reader, so a caller sees only false.
    // LoadPageDefaults relies on that to go on to its next value.
    try {
        const std::optional<QByteArray> bytes = GetProfileBinary(section, entry);
        // A missing value and an empty one are treated alike: the record is not touched, so the
        // caller's current contents serve as the default.
        if (!bytes || bytes->isEmpty())
            return false;
        jvq::TArchiveMemory ar(*bytes);
        read(ar, record);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// The whole record is built in memory before anything is stored, so a writer that fails
// midway leaves the value stored earlier as it was instead of a cut record.
bool WriteRecordBlob(const QString &section, const QString &entry, const std::function<void(jvq::Archive &)> &write)
{
    // An exception from the writer or from the store becomes false; otherwise the result is
    // whatever WriteProfileBinary reports.
    try {
        jvq::TArchiveMemory ar(jvq::TArchiveMemory::RegistryBlockSize);
        write(ar);
        return WriteProfileBinary(section, entry, ar.ToByteArray());
    } catch (...) {
        return false;
    }
}

COMPOSITE_SETTINGS::COMPOSITE_SETTINGS()
{
    // Only the first sort key is set here; the others stay as CItemsSort builds them. Designs need
    // no such constructor because their member initialisers suffice.
    sort.keys[0].type = CItemsSort::KeyItemField;
    sort.keys[0].ascending = 1;
}

jvq::Archive &WriteCompositeItems(jvq::Archive &ar, const CItemsSet &items)
{
    // The major version sits in the high byte: 0x0100 >> 8 is 1, the number the matching reader
    // lists as accepted.
    jvq::WriteVersion(ar, 0x0100);
    WriteItemsSet(ar, items);
    return ar;
}

jvq::Archive &ReadCompositeItems(jvq::Archive &ar, CItemsSet &items)
{
    jvq::ReadVersion(ar, {1}, kItemsSource, 40);
    ReadItemsSet(ar, items);
    return ar;
}

// Fields carry no tags or lengths, so the order and widths here (sort, four bytes, one byte) must
// match ReadCompositeSettings exactly; a change to them needs a new version number.
jvq::Archive &WriteCompositeSettings(jvq::Archive &ar, const COMPOSITE_SETTINGS &settings)
{
    jvq::WriteVersion(ar, 0x0100);
    WriteItemsSort(ar, settings.sort);
    ar.WriteUInt32(settings.unmatched);
    ar.WriteByte(settings.flag);
    return ar;
}

jvq::Archive &ReadCompositeSettings(jvq::Archive &ar, COMPOSITE_SETTINGS &settings)
{
    jvq::ReadVersion(ar, {1}, kSettingsSource, 42);
    ReadItemsSort(ar, settings.sort);
    // The number is kept as stored, without mapping it to the Unmatched values, so an unfamiliar
    // one survives a load and save unchanged.
    settings.unmatched = ar.ReadUInt32();
    settings.flag = ar.ReadByte();
    return ar;
}

jvq::Archive &WriteCompositeDesigns(jvq::Archive &ar, const COMPOSITE_DESIGNS &designs)
{
    // The version depends on the content: without a page size the record is a plain version 1
    // record, and only a page size calls for version 2.
    const bool sized = !designs.pageSize.isEmpty();
    jvq::WriteVersion(ar, sized ? 0x0200 : 0x0100);
    // The stored order is the four names, then placement and options. It differs from the member
    // order in COMPOSITE_DESIGNS, so rearranging the struct must not rearrange these calls.
    WriteTemplateName(ar, designs.pageTemplate);
    WriteTemplateName(ar, designs.blockTemplate);
    WriteTemplateName(ar, designs.mainBlockTemplate);
    WriteTemplateName(ar, designs.boardTemplate);
    ar.WriteInt32(designs.boardPlacement);
    ar.WriteUInt32(designs.options);
    // The page size comes last, which makes version 2 equal to version 1 plus one trailing string.
    if (sized)
        jvq::WriteArchiveString(ar, designs.pageSize);
    return ar;
}

jvq::Archive &ReadCompositeDesigns(jvq::Archive &ar, COMPOSITE_DESIGNS &designs)
{
    const std::uint16_t version = jvq::ReadVersion(ar, {1, 2}, kDesignsSource, 45);
    designs.pageTemplate = ReadTemplateName(ar);
    designs.blockTemplate = ReadTemplateName(ar);
    designs.mainBlockTemplate = ReadTemplateName(ar);
    designs.boardTemplate = ReadTemplateName(ar);
    designs.boardPlacement = ar.ReadInt32();
    designs.options = ar.ReadUInt32();
    // 0x0200 >> 8 is 2, so the string follows; for 0x0100 nothing does. The clear in the other
    // branch matters because the target may be in use already, as the page defaults are, and would
    // otherwise keep its former page size.
    if ((version >> 8) == 2)
        designs.pageSize = jvq::ReadCString(ar);
    else
        designs.pageSize.clear();
    return ar;
}

// Items, settings and designs go through their own writers, so each can move to a new version
// without changing the word written here.
jvq::Archive &WriteComposite(jvq::Archive &ar, const COMPOSITE &composite)
{
    jvq::WriteVersion(ar, 0x0100);
    jvq::WriteArchiveString(ar, composite.name);
    WriteCompositeItems(ar, composite.items);
    WriteCompositeSettings(ar, composite.settings);
    WriteCompositeDesigns(ar, composite.designs);
    // Carried through load and save as it is, so that a round trip loses nothing.
    ar.WriteUInt32(composite.reserved);
    ar.WriteUInt16(composite.arrangement);
    WriteDetailsValues(ar, composite.values);
    return ar;
}

// Reads in exactly the order WriteComposite writes. The record is filled in place, so an exception
// midway leaves the earlier fields new and the later ones as they were.
jvq::Archive &ReadComposite(jvq::Archive &ar, COMPOSITE &composite)
{
    jvq::ReadVersion(ar, {1}, kCompositeSource, 28);
    composite.name = jvq::ReadCString(ar);
    ReadCompositeItems(ar, composite.items);
    ReadCompositeSettings(ar, composite.settings);
    ReadCompositeDesigns(ar, composite.designs);
    composite.reserved = ar.ReadUInt32();
    composite.arrangement = ar.ReadUInt16();
    ReadDetailsValues(ar, composite.values);
    return ar;
}

// ---------------------------------------------------------------------------------------
// Page defaults

PAGE_DEFAULTS &PageDefaults()
{
    // Built on the first call with the defaults of its members; later calls return the same
    // object, so changes made through the reference are seen by every caller.
    static PAGE_DEFAULTS defaults;
    return defaults;
}

bool ReadCompositeSettingsBlob(const QString &section, const QString &entry, COMPOSITE_SETTINGS &settings)
{
    return ReadBlob(section, entry, settings, [](jvq::Archive &ar, COMPOSITE_SETTINGS &s) { ReadCompositeSettings(ar, s); });
}

bool ReadCompositeDesignsBlob(const QString &section, const QString &entry, COMPOSITE_DESIGNS &designs)
{
    return ReadBlob(section, entry, designs, [](jvq::Archive &ar, COMPOSITE_DESIGNS &d) { ReadCompositeDesigns(ar, d); });
}

bool WriteCompositeSettingsBlob(const QString &section, const QString &entry, const COMPOSITE_SETTINGS &settings)
{
    // The lambda captures by reference, which is fine because WriteRecordBlob runs it before
    // returning and does not keep it.
    return WriteRecordBlob(section, entry, [&](jvq::Archive &ar) { WriteCompositeSettings(ar, settings); });
}

bool WriteCompositeDesignsBlob(const QString &section, const QString &entry, const COMPOSITE_DESIGNS &designs)
{
    return WriteRecordBlob(section, entry, [&](jvq::Archive &ar) { WriteCompositeDesigns(ar, designs); });
}

// The values already in memory act as the fallback for each entry, and the results of the two
// record reads are ignored: damaged settings do not keep the designs from loading.
void LoadPageDefaults()
{
    PAGE_DEFAULTS &d = PageDefaults();
    ReadCompositeSettingsBlob(kPageDefaults, QStringLiteral("Settings"), d.settings);
    ReadCompositeDesignsBlob(kPageDefaults, QStringLiteral("Designs"), d.designs);
    // The cast keeps the low 16 bits, the width of the arrangement word: a stored 0x10101 would
    // load as 0x0101.
    d.arrangement = std::uint16_t(GetProfileInt(kPageDefaults, QStringLiteral("Algorithm"), d.arrangement));
    d.copiesFromOrder = GetProfileInt(kPageDefaults, QStringLiteral("CopiesFrom"), d.copiesFromOrder ? 1 : 0) != 0;
}

// The four entries are stored one by one, not as a unit. A record that fails to store is passed
// over and the remaining entries are still written.
void SavePageDefaults()
{
    const PAGE_DEFAULTS &d = PageDefaults();
    WriteCompositeSettingsBlob(kPageDefaults, QStringLiteral("Settings"), d.settings);
    WriteCompositeDesignsBlob(kPageDefaults, QStringLiteral("Designs"), d.designs);
    WriteProfileInt(kPageDefaults, QStringLiteral("Algorithm"), d.arrangement);
    WriteProfileInt(kPageDefaults, QStringLiteral("CopiesFrom"), d.copiesFromOrder ? 1 : 0);
}
