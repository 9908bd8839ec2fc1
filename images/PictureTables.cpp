/*
 * Defines the two picture families, the table that both share, the record a table is stored as,
 * and the operator's settings for each family. The family object decides what differs between
 * them, such as the unit named in errors and the settings section. Reading a record refills the
 * table through SetEntry, while writing walks the map in its own order. The settings live in two
 * static objects, so they have to be loaded before they are saved, or the stored values are
 * overwritten with defaults.
 */
#include "images/PictureTables.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "images/ImagesList.h"
#include "platform/registry/Profile.h"

namespace {

// The positions that the errors report. They are constants, so moving the code leaves the reported
// values unchanged.
constexpr int kLineGet = 96;
constexpr int kLineRemove = 104;
constexpr int kLineGraphic = 133;
constexpr int kLineUnsafeId = 147;
constexpr int kPictureLineVersion = 161;

const QString kPath = QStringLiteral("Path");
const QString kReference = QStringLiteral("Reference");
const QString kKeepPath = QStringLiteral("KeepPath");
const QString kFromField = QStringLiteral("FromField");

} // namespace

const PICTURE_FAMILY &BackgroundsFamily()
{
    static const PICTURE_FAMILY family{"Backgrounds", "DocumentBackgrounds", QStringLiteral("@Backgrounds"),
                                       QStringLiteral("Backgrounds"), false};
    return family;
}

const PICTURE_FAMILY &MasksFamily()
{
    static const PICTURE_FAMILY family{"Masks", "DocumentMasks", QStringLiteral("@Masks"), QStringLiteral("Masks"),
                                       true};
    return family;
}

void CPictureTable::SetEntry(const QString &id, const GRAPHIC &entry)
{
    m_entries[id] = entry;
}

const GRAPHIC &CPictureTable::Get(const QString &id) const
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", m_family->tableUnit, kLineGet);
    return it->second;
}

void CPictureTable::Remove(const QString &id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", m_family->tableUnit, kLineRemove);
    m_entries.erase(it);
}

jvq::Archive &WritePictureTable(jvq::Archive &ar, const CPictureTable &table)
{
    jvq::WriteVersion(ar, 0x0100);
    // The count is passed ahead of the entries, so write has to be called exactly that many times;
    // both come from the same map.
    WriteGraphicEntries(ar, table.Count(), [&table](const auto &write) {
        for (const auto &[id, entry] : table.Entries())
            write(id, entry);
    });
    return ar;
}

jvq::Archive &ReadPictureTable(jvq::Archive &ar, CPictureTable &table)
{
    const char *unit = table.Family().tableUnit;
    jvq::ReadVersion(ar, {1}, unit, kPictureLineVersion);
    // Has to follow ReadVersion: cleared earlier, the table would lose its entries to a record
    // that is then refused.
    table.RemoveAll();
    ReadGraphicEntries(ar, GRAPHIC_TABLE_ERRORS{unit, kLineGraphic, kLineUnsafeId},
                       [&table](const QString &id, const GRAPHIC &entry) { table.SetEntry(id, entry); });
    return ar;
}

PICTURE_SETTINGS &GetPictureSettings(const PICTURE_FAMILY &family)
{
    static PICTURE_SETTINGS backgrounds;
    static PICTURE_SETTINGS masks;
    // Compares addresses, not names, so a copy of the masks family would get the backgrounds'
    // settings.
    return &family == &MasksFamily() ? masks : backgrounds;
}

void LoadPictureSettings(const PICTURE_FAMILY &family)
{
    PICTURE_SETTINGS &s = GetPictureSettings(family);
    s.path = GetProfileString(family.section, kPath);
    // A missing flag reads as 1, hence true, which matches the defaults in PICTURE_SETTINGS.
    s.reference = GetProfileInt(family.section, kReference, 1) != 0;
    s.keepPath = GetProfileInt(family.section, kKeepPath, 1) != 0;
    s.fromField = GetProfileString(family.section, kFromField);
}

void SavePictureSettings(const PICTURE_FAMILY &family)
{
    const PICTURE_SETTINGS &s = GetPictureSettings(family);
    WriteProfileString(family.section, kPath, s.path);
    WriteProfileInt(family.section, kReference, s.reference ? 1 : 0);
    WriteProfileInt(family.section, kKeepPath, s.keepPath ? 1 : 0);
    WriteProfileString(family.section, kFromField, s.fromField);
}
