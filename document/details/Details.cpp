/*
 * Merges and archives field lists with their values, and keeps the default definition in the
 * profile settings. GetDefaultDetailsDef loads the one shared DefaultDefinition on first use
 * through LoadOrCreateDefaults; SetDefaultDetailsDef replaces its lists and saves them;
 * ResetDefaultDetailsDef empties it so that the next request loads again. The settings pass
 * through ReadSetting and WriteSetting, which turn exceptions from the archive work into false, so
 * one unreadable value does not stop the others.
 */
#include "document/details/Details.h"

#include "common/Archive.h"
#include "common/ObjectID.h"
#include "platform/registry/Profile.h"

#include <functional>

void DETAILS::Merge(const DETAILS &other)
{
    fields.Merge(other.fields);
    values.SetValues(other.values);
}

void WriteDetails(jvq::Archive &ar, const DETAILS &details)
{
    jvq::WriteVersion(ar, 0x0100);
    // ReadDetails takes the parts back in this same order, fields before values.
    WriteDetailsFields(ar, details.fields);
    WriteDetailsValues(ar, details.values);
}

void ReadDetails(jvq::Archive &ar, DETAILS &details)
{
    jvq::ReadVersion(ar, {1}, "Details", 57);
    ReadDetailsFields(ar, details.fields);
    ReadDetailsValues(ar, details.values);
}

namespace {

// Reads one stored record; false, with the target possibly partly read, when the value is
// missing, empty or does not read.
bool ReadSetting(const char *name, const std::function<void(jvq::Archive &)> &read)
{
    const std::optional<QByteArray> bytes = GetProfileBinary(DETAILSDEF::SettingsSection(), QString::fromLatin1(name));
    if (!bytes || bytes->isEmpty())
        return false;
    try {
        jvq::TArchiveMemory ar(*bytes);
        read(ar);
        return true;
    } catch (...) {
        return false;
    }
}

// The bytes are stored also when the writer failed part way, as they always were.
bool WriteSetting(const char *name, const std::function<void(jvq::Archive &)> &write)
{
    jvq::TArchiveMemory ar(jvq::TArchiveMemory::RegistryBlockSize);
    bool complete = true;
    try {
        write(ar);
    } catch (...) {
        complete = false;
    }
    WriteProfileBinary(DETAILSDEF::SettingsSection(), QString::fromLatin1(name), ar.ToByteArray());
    return complete;
}

// The flag tells a definition that was loaded or set from one that still has to be read.
struct DefaultDefinition
{
    DETAILSDEF definition;
    bool loaded = false;
};

DefaultDefinition &TheDefault()
{
    static DefaultDefinition instance;
    return instance;
}

} // namespace

void DETAILSDEF::LoadOrCreateDefaults()
{
    if (!ReadSetting("Items", [this](jvq::Archive &ar) { ReadDetailsFields(ar, itemFields); })) {
        const struct {
            const char *name;
            std::int32_t type;
            std::int32_t special;
        } defaults[] = {
            {"Lastname", DetailFieldText, DetailRoleLastName},
            {"Firstname", DetailFieldText, DetailRoleFirstName},
            {"ID", DetailFieldText, DetailRoleUniqueId},
            {"Birthdate", DetailFieldDate, DetailRoleBirthDate},
        };
        // The ids are made afresh and not saved here, so loading again without a Save in between
        // gives the default fields other ids.
        for (const auto &d : defaults) {
            CDetailsFields::FIELD field;
            field.id = NewObjectIDText();
            field.name = QString::fromLatin1(d.name);
            field.type = d.type;
            field.special = d.special;
            itemFields.Add(field);
        }
    }
    ReadSetting("File", [this](jvq::Archive &ar) { ReadDetailsFields(ar, fileFields); });
    ReadSetting("Folders", [this](jvq::Archive &ar) { ReadDetailsFields(ar, folderFields); });
    ReadSetting("FolderTags", [this](jvq::Archive &ar) { ReadDetailsTags(ar, folderTags); });
    ReadSetting("ItemTags", [this](jvq::Archive &ar) { ReadDetailsTags(ar, itemTags); });
    ReadSetting("Images", [this](jvq::Archive &ar) { ReadDetailsFields(ar, imageFields); });
    ReadSetting("ImageTags", [this](jvq::Archive &ar) { ReadDetailsTags(ar, imageTags); });
}

bool DETAILSDEF::Save() const
{
    // The value names pair with the members as in LoadOrCreateDefaults; a name changed on one side
    // only would lose the setting or put it in another list.
    WriteSetting("Items", [this](jvq::Archive &ar) { WriteDetailsFields(ar, itemFields); });
    WriteSetting("File", [this](jvq::Archive &ar) { WriteDetailsFields(ar, fileFields); });
    WriteSetting("Folders", [this](jvq::Archive &ar) { WriteDetailsFields(ar, folderFields); });
    WriteSetting("FolderTags", [this](jvq::Archive &ar) { WriteDetailsTags(ar, folderTags); });
    WriteSetting("ItemTags", [this](jvq::Archive &ar) { WriteDetailsTags(ar, itemTags); });
    WriteSetting("Images", [this](jvq::Archive &ar) { WriteDetailsFields(ar, imageFields); });
    return WriteSetting("ImageTags", [this](jvq::Archive &ar) { WriteDetailsTags(ar, imageTags); });
}

DETAILSDEF &GetDefaultDetailsDef()
{
    DefaultDefinition &d = TheDefault();
    if (!d.loaded) {
        try {
            d.definition.LoadOrCreateDefaults();
            // Reached only when the load did not throw. After an exception the flag stays false,
            // and the caller still gets the definition with whatever was loaded so far.
            d.loaded = true;
        } catch (...) {
            // Tried again on the next request.
        }
    }
    return d.definition;
}

void SetDefaultDetailsDef(const DETAILSDEF &definition)
{
    DETAILSDEF &target = TheDefault().definition;
    // Assigned in place, so references already given out by GetDefaultDetailsDef stay valid and
    // show the new lists.
    target.fileFields = definition.fileFields;
    target.folderFields = definition.folderFields;
    target.itemFields = definition.itemFields;
    target.imageFields = definition.imageFields;
    target.folderTags = definition.folderTags;
    target.itemTags = definition.itemTags;
    target.imageTags = definition.imageTags;
    // Without this the next request would read the settings over the lists just set.
    TheDefault().loaded = true;
    target.Save();
}

void ResetDefaultDetailsDef()
{
    // The object stays where it is: references from GetDefaultDetailsDef remain valid but show a
    // blank definition until the next request.
    TheDefault() = DefaultDefinition();
}
