#pragma once
// The job's two picture tables, backgrounds and masks: picture id -> the GRAPHIC entry that
// holds the picture's name. The tables hold no pictures and no links (see PictureLibrary.h).
// Both are one class, told apart by their family's names (the source unit of their errors,
// their storage in the job file, their settings section).
//
// UI thread only, like the document that owns them.

#include "common/ObjectID.h"
#include "images/Graphic.h"

#include <QString>

#include <map>

namespace jvq {
class Archive;
}

/// The names that make one family of picture tables.
struct PICTURE_FAMILY
{
    const char *tableUnit;    // "Backgrounds": errors of the table and its record
    const char *documentUnit; // "DocumentBackgrounds": errors of the job-file part
    QString storage;          // "@Backgrounds": the storage under the job's root
    QString section;          // "Backgrounds": the settings section
    bool maskCaches;          // true: MaskCache keyed by quarter turns; false: CBitmapCache
};

const PICTURE_FAMILY &BackgroundsFamily();
const PICTURE_FAMILY &MasksFamily();

class CPictureTable
{
public:
    using MAP = std::map<QString, GRAPHIC, ObjectIDLess>;

    explicit CPictureTable(const PICTURE_FAMILY &family) : m_family(&family) {}

    const PICTURE_FAMILY &Family() const { return *m_family; }

    /// Inserts, or overwrites the texts and value of the entry already under id.
    void SetEntry(const QString &id, const GRAPHIC &entry);
    /// Throws CMyException E_INVALIDARG (the table's unit, line 96) for an id not held.
    const GRAPHIC &Get(const QString &id) const;
    bool Contains(const QString &id) const { return m_entries.count(id) != 0; }
    /// Throws CMyException E_INVALIDARG (the table's unit, line 104) for an id not held.
    void Remove(const QString &id);
    void RemoveAll() { m_entries.clear(); }
    bool IsEmpty() const { return m_entries.empty(); }
    std::size_t Count() const { return m_entries.size(); }
    /// The entries in id order, as the record holds them.
    const MAP &Entries() const { return m_entries; }

    friend bool operator==(const CPictureTable &a, const CPictureTable &b) { return a.m_entries == b.m_entries; }

private:
    const PICTURE_FAMILY *m_family;
    MAP m_entries;
};

class Backgrounds : public CPictureTable
{
public:
    Backgrounds() : CPictureTable(BackgroundsFamily()) {}
};

class Masks : public CPictureTable
{
public:
    Masks() : CPictureTable(MasksFamily()) {}
};

/// Version 0x0100, the count, then each entry in id order: the id record and the GRAPHIC.
jvq::Archive &WritePictureTable(jvq::Archive &ar, const CPictureTable &table);
/// Replaces the table's content with a record. A major version other than 1 throws BadSchema
/// (the table's unit, line 161) and keeps the content; a GRAPHIC of another major version
/// throws BadSchema (line 133). Ids become stream names of the job file, so an unusable id
/// (empty, over 29 characters, a control character or one of / \ : !) throws BadIndex (the
/// table's unit). Entries read before a failure stay; an id met twice keeps the later entry.
jvq::Archive &ReadPictureTable(jvq::Archive &ar, CPictureTable &table);

inline jvq::Archive &WriteBackgrounds(jvq::Archive &ar, const Backgrounds &table) { return WritePictureTable(ar, table); }
inline jvq::Archive &ReadBackgrounds(jvq::Archive &ar, Backgrounds &table) { return ReadPictureTable(ar, table); }
inline jvq::Archive &WriteMasks(jvq::Archive &ar, const Masks &table) { return WritePictureTable(ar, table); }
inline jvq::Archive &ReadMasks(jvq::Archive &ar, Masks &table) { return ReadPictureTable(ar, table); }

/// The operator's last choices when setting pictures from a file or a detail field, kept
/// for the whole run in the family's settings section.
struct PICTURE_SETTINGS
{
    QString path;          // "Path": the folder of the last picture file chosen
    bool reference = true; // "Reference": read and written back, used by nothing else
    bool keepPath = true;  // "KeepPath": read and written back, used by nothing else
    QString fromField;     // "FromField": the detail field offered first

    bool operator==(const PICTURE_SETTINGS &) const = default;
};

PICTURE_SETTINGS &GetPictureSettings(const PICTURE_FAMILY &family);
/// Missing values take their defaults; any stored flag other than 0 is true.
void LoadPictureSettings(const PICTURE_FAMILY &family);
/// The texts as texts, the flags as 0 or 1.
void SavePictureSettings(const PICTURE_FAMILY &family);

inline PICTURE_SETTINGS &GetBackgroundsSettings() { return GetPictureSettings(BackgroundsFamily()); }
inline PICTURE_SETTINGS &GetMasksSettings() { return GetPictureSettings(MasksFamily()); }
inline void LoadBackgroundsSettings() { LoadPictureSettings(BackgroundsFamily()); }
inline void SaveBackgroundsSettings() { SavePictureSettings(BackgroundsFamily()); }
inline void LoadMasksSettings() { LoadPictureSettings(MasksFamily()); }
inline void SaveMasksSettings() { SavePictureSettings(MasksFamily()); }
