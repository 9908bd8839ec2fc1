#pragma once
// MERGE_MAPS: what a job merge records while it brings another job into the open one,
// from the other job's ids to this job's ids. The field step fills both field maps, the
// folder step the folder members and the subject step the subject map. The record lives
// as long as one merge.
#include "common/ObjectID.h"
#include "document/TextOrder.h"

#include <QString>

#include <map>
#include <set>

struct MERGE_MAPS
{
    using ID_MAP = std::map<QString, QString, ObjectIDLess>;

    /// Other job's folder field id to this job's folder field id; made by the merge of the
    /// field lists before any folder is merged.
    ID_MAP folderFieldMap;
    /// Other job's folder id to the text it is matched by (its unique id, else its name);
    /// folders whose text is empty have no entry.
    ID_MAP otherFolderTexts;
    /// This job's folders by that text, A to Z folded; folders with equal texts keep the
    /// order they were added in, so the first in the folder list wins a match.
    std::multimap<QString, QString, NoCaseAsciiLess> ownFoldersByText;
    /// Other job's folder id to the id of the folder of this job that stands for it.
    ID_MAP folderIdMap;

    /// Other job's subject field id to this job's subject field id, made with the folder
    /// field map.
    ID_MAP itemFieldMap;
    /// Other job's subject id to the id of the subject of this job that stands for it, filled
    /// as each subject is joined or copied.
    ID_MAP itemIdMap;

    /// Folders of the other job whose merge has begun and not ended: a parent chain that
    /// leads back to one of them (a looping tree) is cut there instead of recursing forever.
    std::set<QString, ObjectIDLess> foldersInProgress;

    /// The mapped id, or empty when the map holds none.
    static QString Lookup(const ID_MAP &map, const QString &id)
    {
        const auto it = map.find(id);
        return it == map.end() ? QString() : it->second;
    }
};

using MERGE_MAP = MERGE_MAPS;
