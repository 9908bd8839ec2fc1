/*
 * Saves a folder list to an archive and reads it back, field by field in the same order, so a
 * change to one function needs the same change in the other.
 */
#include "document/FoldersList.h"

#include "common/Archive.h"
#include "document/RecordChecks.h"

#include <algorithm>

namespace {
constexpr const char *kFoldersSource = "FoldersList";
}

void WriteFoldersList(jvq::Archive &ar, const CFoldersList &list)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(list.GetCount()));
    for (const CFoldersList::FOLDER &folder : list.Records()) {
        jvq::WriteVersion(ar, 0x0100);
        WriteObjectID(ar, folder.id);
        jvq::WriteArchiveString(ar, folder.name);
        WriteDetailsValues(ar, folder.values);
        WriteDetails(ar, folder.details);
    }
}

void ReadFoldersList(jvq::Archive &ar, CFoldersList &list)
{
    jvq::ReadVersion(ar, {1}, kFoldersSource, 280);
    // Cleared only after the list's version has been accepted, so a refused version leaves the old
    // folders in place.
    list.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    // Smallest folder: version, id, name, an empty values record, an empty details record.
    records::CheckCountFits(ar, count, 2 + records::MinIdBytes + 1 + 6 + (2 + 6 + 6));
    // Comes after the count check, so a damaged count is caught before it can ask for memory.
    list.Reserve(records::RoomFor(ar, count));
    for (std::int32_t i = 0; i < count; ++i) {
        CFoldersList::FOLDER folder;
        jvq::ReadVersion(ar, {1}, kFoldersSource, 258);
        folder.id = ReadObjectID(ar);
        folder.name = jvq::ReadCString(ar);
        ReadDetailsValues(ar, folder.values);
        ReadDetails(ar, folder.details);
        // Tested before Add, which relies on its caller for a fresh id.
        if (list.Exists(folder.id))
            records::ThrowBadIndex(kFoldersSource, 290);
        list.Add(std::move(folder));
    }
}
