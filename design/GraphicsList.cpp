/*
 * Keeps the library's records by graphic id, archives them, and holds the picture-choosing
 * settings that are loaded from and saved to the profile. Lookup and removal throw for an unknown
 * id, so callers that are unsure ask Contains first. The settings are one process-wide object that
 * loading and saving work on.
 */
#include "design/GraphicsList.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "platform/registry/Profile.h"

namespace {

constexpr const char *kGraphicsUnit = "Graphics";
// Reported as line numbers in exceptions. They are fixed values that the header documents, so they
// do not follow the code when it moves.
constexpr int kGraphicsLineGet = 171;
constexpr int kGraphicsLineRemove = 179;
constexpr int kGraphicsLineEntry = 208;
constexpr int kGraphicsLineList = 236;
constexpr int kGraphicsLineUnsafeId = 238;

const QString kGraphicsSection = QStringLiteral("Graphics");

} // namespace

// The reference points into the map: it survives other insertions, but not the removal of this id
// or a Clear.
GRAPHIC &CGraphicsList::Get(const QString &id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kGraphicsUnit, kGraphicsLineGet);
    return it->second;
}

const GRAPHIC &CGraphicsList::Get(const QString &id) const
{
    // Casting const away only reuses the lookup above, which changes nothing; the result is const
    // again for the caller.
    return const_cast<CGraphicsList *>(this)->Get(id);
}

void CGraphicsList::Remove(const QString &id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kGraphicsUnit, kGraphicsLineRemove);
    m_entries.erase(it);
}

jvq::Archive &WriteGraphicsList(jvq::Archive &ar, const CGraphicsList &list)
{
    jvq::WriteVersion(ar, 0x0100);
    WriteGraphicEntries(ar, list.Count(), [&list](const auto &write) {
        for (const auto &[id, graphic] : list.Entries())
            write(id, graphic);
    });
    return ar;
}

jvq::Archive &ReadGraphicsList(jvq::Archive &ar, CGraphicsList &list)
{
    jvq::ReadVersion(ar, {1}, kGraphicsUnit, kGraphicsLineList);
    // Emptied only after the version check, so a list of another version throws with the old
    // entries still in place.
    list.Clear();
    ReadGraphicEntries(ar, GRAPHIC_TABLE_ERRORS{kGraphicsUnit, kGraphicsLineEntry, kGraphicsLineUnsafeId},
                       [&list](const QString &id, const GRAPHIC &graphic) { list.Set(id, graphic); });
    return ar;
}

GRAPHICS_SETTINGS &GetGraphicsSettings()
{
    // Created on the first call with the struct's defaults, which hold until LoadGraphicsSettings
    // runs.
    static GRAPHICS_SETTINGS settings;
    return settings;
}

void LoadGraphicsSettings()
{
    GRAPHICS_SETTINGS &s = GetGraphicsSettings();
    s.path = GetProfileString(kGraphicsSection, QStringLiteral("Path"));
    s.reference = GetProfileInt(kGraphicsSection, QStringLiteral("Reference"), 1) != 0;
    s.keepPath = GetProfileInt(kGraphicsSection, QStringLiteral("KeepPath"), 1) != 0;
}

void SaveGraphicsSettings()
{
    const GRAPHICS_SETTINGS &s = GetGraphicsSettings();
    WriteProfileString(kGraphicsSection, QStringLiteral("Path"), s.path);
    WriteProfileInt(kGraphicsSection, QStringLiteral("Reference"), s.reference ? 1 : 0);
    WriteProfileInt(kGraphicsSection, QStringLiteral("KeepPath"), s.keepPath ? 1 : 0);
}
