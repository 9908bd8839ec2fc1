#pragma once
// The job's graphics library: graphic id -> GRAPHIC (where the picture came from), in the
// order of object ids; and the operator's "Graphics" settings for choosing picture files.
//
// UI thread only, like the document that owns the library.

#include "common/ObjectID.h"
#include "images/Graphic.h"

#include <QString>

#include <map>

namespace jvq {
class Archive;
}

class CGraphicsList
{
public:
    using MAP = std::map<QString, GRAPHIC, ObjectIDLess>;

    /// Inserts, or replaces the entry already under id.
    void Set(const QString &id, const GRAPHIC &graphic) { m_entries[id] = graphic; }
    /// Throws CMyException E_INVALIDARG ("Graphics", line 171) for an id not held.
    GRAPHIC &Get(const QString &id);
    const GRAPHIC &Get(const QString &id) const;
    /// Throws CMyException E_INVALIDARG ("Graphics", line 179) for an id not held.
    void Remove(const QString &id);
    bool Contains(const QString &id) const { return m_entries.count(id) != 0; }
    void Clear() { m_entries.clear(); }
    std::size_t Count() const { return m_entries.size(); }
    const MAP &Entries() const { return m_entries; }

    friend bool operator==(const CGraphicsList &a, const CGraphicsList &b) { return a.m_entries == b.m_entries; }

private:
    MAP m_entries;
};

/// Version 0x0100, the count, then each entry in id order: the id record and the GRAPHIC.
jvq::Archive &WriteGraphicsList(jvq::Archive &ar, const CGraphicsList &list);
/// Empties the list, then sets each entry read (an id met twice keeps the later entry).
/// BadSchema "Graphics" line 236 for another list version, "ObjectID" 74 for an id's, 208
/// for an entry's; an unusable id BadIndex naming "Graphics"; a short record EndOfFile.
jvq::Archive &ReadGraphicsList(jvq::Archive &ar, CGraphicsList &list);

/// The section "Graphics": the last folder a picture file was chosen in (with its trailing
/// separator), whether a chosen bitmap is referenced (only its draft kept in the job), and
/// whether a reference keeps the file's full path or only its name.
struct GRAPHICS_SETTINGS
{
    QString path;
    bool reference = true;
    bool keepPath = true;

    bool operator==(const GRAPHICS_SETTINGS &) const = default;
};

GRAPHICS_SETTINGS &GetGraphicsSettings();
/// Missing values take their defaults; any stored flag other than 0 is true.
void LoadGraphicsSettings();
void SaveGraphicsSettings();
