// The folder step of a job merge.
#include "document/Document.h"
#include "document/MergeMaps.h"
#include "document/details/DetailTokens.h"

namespace {

// The text folders of two jobs are matched by: the unique id when the job has a unique-id
// field and the folder a value for it, else the name.
QString MergeText(const CTheDocument &doc, const QString &folder)
{
    if (doc.HasFolderUniqueIdField()) {
        const QString text = doc.GetFolderUniqueIdText(folder);
        if (!text.isEmpty())
            return text;
    }
    return doc.GetFolderName(folder);
}

} // namespace

bool CTheDocument::HasFolderUniqueIdField() const
{
    return !FindUniqueIdField(GetFolderFields()).isEmpty();
}

QString CTheDocument::GetFolderUniqueIdText(const QString &folder) const
{
    return DETAILS::GetUniqueIdText(GetFolderFields(), GetFolderValues(folder));
}

void CTheDocument::MergeFolders(CTheDocument &other, MERGE_MAPS &map)
{
    const ID_LIST otherIds = ID_LIST::DeepCopy(other.GetFolderIds());
    const ID_LIST ownIds = ID_LIST::DeepCopy(GetFolderIds());
    for (const QString &id : otherIds.Items()) {
        const QString text = MergeText(other, id);
        if (!text.isEmpty())
            map.otherFolderTexts[id] = text;
    }
    for (const QString &id : ownIds.Items()) {
        const QString text = MergeText(*this, id);
        if (!text.isEmpty())
            map.ownFoldersByText.emplace(text, id);
    }
    for (const QString &id : otherIds.Items())
        MergeFolder(other, id, map);
}

void CTheDocument::MergeFolder(CTheDocument &other, const QString &folder, MERGE_MAPS &map)
{
    // A parent link that names a folder the other job does not have: this job gets an
    // empty-named folder of that id at the root, so the children still have a parent.
    if (!other.FolderExists(folder)) {
        if (!FolderExists(folder)) {
            CFoldersList::FOLDER record;
            record.id = folder;
            InsertFolder(record, QString());
        }
        map.folderIdMap[folder] = folder;
        return;
    }
    if (map.folderIdMap.count(folder))
        return;

    QString target;
    if (FolderExists(folder)) {
        target = folder;
    } else if (const auto text = map.otherFolderTexts.find(folder); text != map.otherFolderTexts.end()) {
        if (const auto own = map.ownFoldersByText.find(text->second); own != map.ownFoldersByText.end())
            target = own->second;
    }

    const CDetailsValues otherValues = other.GetFolderValues(folder);
    if (!target.isEmpty()) {
        CDetailsValues values = GetFolderValues(target);
        bool filled = false;
        for (const auto &[otherField, ownField] : map.folderFieldMap) {
            if (!values.HasValue(ownField) && otherValues.HasValue(otherField)) {
                values.SetValue(ownField, otherValues.GetValue(otherField));
                filled = true;
            }
        }
        if (filled)
            SetFolderValues(target, values);
        map.folderIdMap[folder] = target;
        return;
    }

    map.foldersInProgress.insert(folder);
    QString otherParent = other.GetParentFolderId(folder);
    if (!otherParent.isEmpty() && map.foldersInProgress.count(otherParent))
        otherParent.clear(); // the other job's tree loops here: the folder goes to the root
    if (!otherParent.isEmpty() && !FolderExists(otherParent))
        MergeFolder(other, otherParent, map);

    CFoldersList::FOLDER record;
    record.id = folder;
    record.name = other.GetFolderName(folder);
    record.details = other.GetFoldersList().GetFolder(folder).details;
    for (const auto &[otherField, ownField] : map.folderFieldMap)
        record.values.SetValue(ownField, otherValues.GetValue(otherField));

    QString parent = MERGE_MAPS::Lookup(map.folderIdMap, otherParent);
    if (parent.isEmpty())
        parent = otherParent;
    InsertFolder(record, parent);
    map.folderIdMap[folder] = folder;
    map.foldersInProgress.erase(folder);
}
