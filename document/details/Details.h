#pragma once
// DETAILS: one field list with one values map, what an object with private fields holds
// and what token sources assemble for one subject. DETAILSDEF: a whole detail definition
// (the four field lists of the job, folders, subjects and images, and three tag settings);
// the job holds one, and the application keeps one as the default for new jobs in the
// settings group "General\Details".
#include "document/details/DetailsFields.h"
#include "document/details/DetailsTags.h"
#include "document/details/DetailsValues.h"

#include <QString>

namespace jvq {
class Archive;
}

struct DETAILS
{
    CDetailsFields fields;
    CDetailsValues values;

    DETAILS() = default;
    DETAILS(const CDetailsFields &f, const CDetailsValues &v) : fields(f), values(v) {}

    // The other's fields merged into ours, then its values set into ours.
    void Merge(const DETAILS &other);

    // Token look-ups on these fields and values (see DetailTokens.h). False when no field
    // answers; otherwise true, and a non-empty result is copied into value.
    bool TryGetValueForToken(const QString &token, bool exact, Variant &value) const;
    bool TryEvaluateToken(const QString &token, bool exact, Variant &value) const;

    // Name parts taken from whatever fields the list has; never throw.
    static QString GetSurname(const CDetailsFields &fields, const CDetailsValues &values);
    static QString GetFirstName(const CDetailsFields &fields, const CDetailsValues &values);
    static QString GetMiddleName(const CDetailsFields &fields, const CDetailsValues &values);
    static QString GetUniqueIdText(const CDetailsFields &fields, const CDetailsValues &values);
};
// Two copy-on-write handles: every subject record holds one.
static_assert(sizeof(DETAILS) == 2 * sizeof(void *));

void WriteDetails(jvq::Archive &ar, const DETAILS &details);
void ReadDetails(jvq::Archive &ar, DETAILS &details);

struct DETAILSDEF
{
    CDetailsFields fileFields;
    CDetailsFields folderFields;
    CDetailsFields itemFields;
    CDetailsFields imageFields;
    CDetailsTags folderTags;
    CDetailsTags itemTags;
    CDetailsTags imageTags;

    // Reads the seven settings values; a missing or unreadable "Items" gives the four
    // default subject fields. Unreadable other values leave their member as it was.
    void LoadOrCreateDefaults();
    // Writes the seven values; the result is that of the last one written.
    bool Save() const;

    // The settings group of the default definition.
    static const char *SettingsSection() { return "General\\Details"; }
};

// The application's default definition, loaded on first use (a failed load is tried again
// on the next request).
DETAILSDEF &GetDefaultDetailsDef();
// The default shares the given lists and copies its tag settings, then is saved.
void SetDefaultDetailsDef(const DETAILSDEF &definition);
// Forgets the loaded default, so the next request reads the settings again (a new settings
// store installed in tests, for one).
void ResetDefaultDetailsDef();
