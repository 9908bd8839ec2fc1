// The folder tree of the job: its changes with their events, its queries, a folder's
// identifying texts and its primary image.

#include "document/Document.h"
#include "document/DocumentDetails.h"
#include "document/DocumentFoldersEvents.h"
#include "document/DocumentImageLookup.h"
#include "document/details/DetailTokens.h"

#include <algorithm>

namespace {

// The "@Details" part stores what these members change: a program that uses them reads and
// writes the folders with its jobs, whichever of the document's files the linker took.
const bool kDetailsPartRegistered = (RegisterDetailsPart(), true);

} // namespace

void CTheDocument::FireAndMark(std::initializer_list<Event *> events)
{
    for (Event *e : events)
        Fire(e);
    m_modified = true;
}

// ---------------------------------------------------------------------------------------
// Changes

QString CTheDocument::AddFolder(const QString &parent, const QString &name, const CDetailsValues &values)
{
    CFoldersList::FOLDER folder;
    folder.id = NewObjectIDText();
    folder.name = name;
    folder.values = values;
    return InsertFolder(folder, parent);
}

QString CTheDocument::InsertFolder(const CFoldersList::FOLDER &folder, const QString &parent)
{
    JOB_COLLECTIONS &c = Collections();
    c.folders.Add(folder);
    c.folderTree.SetOwner(folder.id, parent);
    AddFolderEvent added(folder.id);
    FolderEvent changed;
    FireAndMark({&added, &changed});
    return folder.id;
}

void CTheDocument::RemoveFolder(const QString &folder)
{
    // An unknown id fails before anything changes.
    if (!Collections().folders.Exists(folder))
        Collections().folders.Remove(folder);

    // The whole subtree goes, deepest first, so that each folder announced as removed is
    // still known to a view that drops a node with everything under it.
    std::vector<QString> order;
    std::vector<QString> pending{folder};
    std::set<QString> seen;
    while (!pending.empty()) {
        QString f = pending.back();
        pending.pop_back();
        if (!seen.insert(f).second)
            continue;
        order.push_back(f);
        const ID_LIST childList = GetSubFolderIds(f);
        for (const QString &child : childList.Items())
            pending.push_back(child);
    }
    // A member of the tree that is no folder (a damaged file) fails here, before the first
    // change, rather than half-way through the subtree.
    for (const QString &f : order)
        if (!Collections().folders.Exists(f))
            Collections().folders.Remove(f);
    if (order.size() == 1) {
        RemoveOneFolder(folder);
        return;
    }
    FolderMultipleBeginEvent begin;
    Fire(&begin);
    try {
        // Parents come before their children in the walk above; reversed, children go first.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            RemoveOneFolder(*it);
    } catch (...) {
        FolderMultipleEndEvent end;
        Fire(&end);
        throw;
    }
    FolderMultipleEndEvent end;
    Fire(&end);
}

void CTheDocument::RemoveOneFolder(const QString &folder)
{
    JOB_COLLECTIONS &c = Collections();
    c.folderTree.RemoveMember(folder);
    c.folderTree.RemoveOwner(folder);
    c.folders.Remove(folder);
    c.imagesFolder.RemoveOwner(folder);
    c.folderImage.RemoveFirst(folder);
    c.itemsFolders.RemoveSecond(folder);
    c.itemsHome.RemoveOwner(folder);
    c.itemRelationships.RemoveName(folder);
    c.groups.RemoveOwner(folder);
    c.compositesFolder.RemoveOwner(folder);
    RemoveFolderEvent removed(folder);
    FolderEvent changed;
    FireAndMark({&removed, &changed});
}

void CTheDocument::MoveFolder(const QString &folder, const QString &newParent)
{
    // Only folders join the tree: an unknown id on either side fails before anything changes.
    Collections().folders.GetFolder(folder);
    if (!newParent.isEmpty())
        Collections().folders.GetFolder(newParent);
    const QString oldParent = GetParentFolderId(folder);
    if (oldParent == newParent)
        return;
    Collections().folderTree.SetOwner(folder, newParent);
    MoveFolderEvent moved(folder, oldParent, newParent);
    FolderEvent changed;
    FireAndMark({&moved, &changed});
}

void CTheDocument::RenameFolder(const QString &folder, const QString &name)
{
    Collections().folders.Rename(folder, name);
    RenameFolderEvent renamed(folder);
    FolderEvent changed;
    FireAndMark({&renamed, &changed});
}

void CTheDocument::SetFolderValues(const QString &folder, const CDetailsValues &values)
{
    CFoldersList::FOLDER &record = Collections().folders.GetFolder(folder);
    if (!record.values.SharesBodyWith(values))
        record.values = values;
    FolderChangedEvent changed(folder);
    FireAndMark({&changed});
}

void CTheDocument::ClearFolderPrimaryFlags(const QString &folder)
{
    const ID_LIST rowList = MatchRowsOf(folder);
    for (const QString &row : rowList.Items())
        SetMatchPrimary(row, false);
}

// ---------------------------------------------------------------------------------------
// Queries

bool CTheDocument::CanMoveFolder(const QString &folder, const QString &target) const
{
    if (target == folder)
        return false;
    if (GetParentFolderId(folder) == target)
        return false;
    // A file's tree is refused when it loops, and moves keep it a tree, so this walk ends;
    // the bound guards against a tree built wrong in memory all the same.
    QString node = target;
    for (std::size_t steps = 0; !node.isEmpty() && steps <= m_collections.folderTree.MemberCount(); ++steps) {
        node = GetParentFolderId(node);
        if (node == folder)
            return false;
    }
    return true;
}

ID_LIST CTheDocument::GetFolderIds() const
{
    std::vector<QString> ids;
    ids.reserve(std::size_t(m_collections.folders.GetCount()));
    for (const auto &folder : m_collections.folders.Records())
        ids.push_back(folder.id);
    return ID_LIST(ids);
}

bool CTheDocument::FolderExists(const QString &folder) const
{
    return m_collections.folders.Exists(folder);
}

ID_LIST CTheDocument::GetSubFolderIds(const QString &folder) const
{
    return m_collections.folderTree.GetMembers(folder);
}

QString CTheDocument::GetParentFolderId(const QString &folder) const
{
    return m_collections.folderTree.GetOwner(folder);
}

QString CTheDocument::GetFolderName(const QString &folder) const
{
    return m_collections.folders.GetFolder(folder).name;
}

CDetailsValues CTheDocument::GetFolderValues(const QString &folder) const
{
    return m_collections.folders.GetFolder(folder).values;
}

Variant CTheDocument::GetFolderValue(const QString &folder, const QString &field) const
{
    return m_collections.folders.GetFolder(folder).values.GetValue(field);
}

QString CTheDocument::GetFolderTagText(const QString &folder) const
{
    if (!FolderExists(folder))
        return {};
    const CFoldersList::FOLDER &record = m_collections.folders.GetFolder(folder);
    const QString &pattern = GetFolderTags().pairs[1].text;
    if (!pattern.isEmpty())
        return ExpandNamePattern(pattern, GetFolderFields(), record.values);
    return record.name;
}

QString CTheDocument::GetFolderMatchTableText(const QString &folder) const
{
    if (!FolderExists(folder))
        return {};
    const QString &pattern = GetFolderTags().pairs[2].text;
    if (!pattern.isEmpty())
        return ExpandNamePattern(pattern, GetFolderFields(), m_collections.folders.GetFolder(folder).values);
    return GetFolderTagText(folder);
}

QString CTheDocument::GetFolderPrimaryImage(const QString &folder)
{
    return PrimaryImageOf(folder);
}

// ---------------------------------------------------------------------------------------
// Images of folders and subjects through the match table and the image store

ID_LIST CTheDocument::MatchRowsOf(const QString &object)
{
    const ID_LIST rows = GetMatchIdsFor(object);
    if (rows.size() < 2)
        return rows;
    // The primary-image scans run in table order; the matched-with index keeps the order in
    // which rows were matched, which differs once rows are inserted or matched out of turn.
    // The table's order index sorts them without a walk of the whole table per subject.
    CMatchTable &table = MatchTable();
    std::vector<std::pair<std::size_t, QString>> placed;
    placed.reserve(rows.size());
    for (const QString &id : rows.Items()) {
        const std::size_t place = table.OrderOf(id);
        if (place != CMatchTable::npos)
            placed.emplace_back(place, id);
    }
    std::sort(placed.begin(), placed.end());
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    std::vector<QString> ids;
    ids.reserve(placed.size());
    for (auto &entry : placed)
        ids.push_back(std::move(entry.second));
    return ID_LIST(ids);
}

QString CTheDocument::PrimaryImageOf(const QString &object)
{
    const ID_LIST rows = MatchRowsOf(object);
    if (rows.empty())
        return {};
    CMatchTable &table = MatchTable();
    const auto &ids = rows.Items();
    const CMatchTable::MATCH *chosen = nullptr;
    if (IsPrimaryImageFirst()) {
        for (const QString &id : ids) {
            const CMatchTable::MATCH &row = table.Lookup(id);
            if (row.flags & CMatchTable::FlagPrimary) {
                chosen = &row;
                break;
            }
        }
        if (!chosen)
            chosen = &table.Lookup(ids.front());
    } else {
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            const CMatchTable::MATCH &row = table.Lookup(*it);
            if (row.flags & CMatchTable::FlagPrimary) {
                chosen = &row;
                break;
            }
        }
        if (!chosen)
            chosen = &table.Lookup(ids.back());
    }
    if (chosen->number == 0)
        return {};
    return GetImageIdByNumber(chosen->number);
}

QString CTheDocument::GetImageIdByNumber(std::int32_t number) const
{
    return m_imageLookup ? m_imageLookup->GetImageIdByNumber(number) : QString();
}

bool CTheDocument::ImageReferenceExists(const QString &reference) const
{
    return m_imageLookup && m_imageLookup->ImageReferenceExists(reference);
}
