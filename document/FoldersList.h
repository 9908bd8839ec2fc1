#pragma once
// The job's folders (classes, teams, groups) in the order they were added, by id and by
// name. The folder tree and the filing of subjects are link sets, not part of this list.
#include "document/KeyedList.h"
#include "document/TextOrder.h"
#include "document/details/Details.h"

namespace jvq {
class Archive;
}

struct CFoldersListFolder
{
    QString id;
    QString name;
    CDetailsValues values;
    DETAILS details;
};

class CFoldersList : public TKeyedList<CFoldersListFolder, NameByteLess>
{
public:
    using FOLDER = CFoldersListFolder;

    CFoldersList() : TKeyedList("FoldersList") {}

    // The caller gives a fresh id.
    void Add(FOLDER folder)
    {
        const QString name = folder.name;
        Append(std::move(folder), name, true);
    }
    // An unknown id: E_INVALIDARG (FoldersList 220).
    void Remove(const QString &id) { Erase(id, 220); }
    // An unknown id: E_INVALIDARG (FoldersList 151). Renaming through it leaves the name
    // index as it was (only the name-order walk, which nothing uses, sees the old name);
    // Rename also re-keys it.
    FOLDER &GetFolder(const QString &id) { return Get(id, 151); }
    const FOLDER &GetFolder(const QString &id) const { return Get(id, 151); }
    void Rename(const QString &id, const QString &name)
    {
        GetFolder(id).name = name;
        Rekey(id, name, true, 151);
    }
};

void WriteFoldersList(jvq::Archive &ar, const CFoldersList &list);
// Replaces the content; folders read before a failure stay. A folder id read twice is
// refused with BadIndex.
void ReadFoldersList(jvq::Archive &ar, CFoldersList &list);
