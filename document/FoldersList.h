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
    // The list's own: where the folder comes among folders of an equal name.
    std::uint32_t keyOrder = 0;
};

struct FolderNameKey
{
    const QString *operator()(const CFoldersListFolder &folder) const { return &folder.name; }
};

class CFoldersList : public TKeyedList<CFoldersListFolder, NameByteLess, FolderNameKey>
{
public:
    using FOLDER = CFoldersListFolder;

    CFoldersList() : TKeyedList("FoldersList") {}

    // The caller gives a fresh id.
    void Add(FOLDER folder) { Append(std::move(folder)); }
    // An unknown id: E_INVALIDARG (FoldersList 220).
    void Remove(const QString &id) { Erase(id, 220); }
    // An unknown id: E_INVALIDARG (FoldersList 151). The name index is made again after a
    // folder is taken for change, so a name set through it keeps its place in the name-order
    // walk; Rename also moves the folder after the folders of an equal name.
    FOLDER &GetFolder(const QString &id) { return GetForChange(id, 151); }
    const FOLDER &GetFolder(const QString &id) const { return Get(id, 151); }
    void Rename(const QString &id, const QString &name)
    {
        Rekey(id, 151, [&](FOLDER &folder) { folder.name = name; });
    }
};

void WriteFoldersList(jvq::Archive &ar, const CFoldersList &list);
// Replaces the content; folders read before a failure stay. A folder id read twice is
// refused with BadIndex.
void ReadFoldersList(jvq::Archive &ar, CFoldersList &list);
