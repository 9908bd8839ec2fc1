// The subjects of the job: filing in folders, home folders, per-folder labels, values,
// their caches (name keys, unique ids) and their images as the match table gives them.

#include "document/Document.h"
#include "document/DocumentDetails.h"
#include "document/DocumentFoldersEvents.h"
#include "document/DocumentImageLookup.h"
#include "document/ItemInfoSource.h"
#include "document/MatchEvents.h"
#include "document/details/DetailTokens.h"
#include "platform/text/CodePage.h"

namespace {

// The "@Details" part stores what these members change: a program that uses them reads and
// writes the subjects with its jobs, whichever of the document's files the linker took.
const bool kSubjectsDetailsPartRegistered = (RegisterDetailsPart(), true);

// An empty folder id stands for the root. Filing there is expressed by the absence of entries, so
// the members below store nothing for it.
bool IsRoot(const QString &folder)
{
    return folder.isEmpty();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Changes

QString CTheDocument::AddItem(const QString &home, const QString &label, const CDetailsValues &values)
{
    CItemsList::ITEM item;
    item.id = NewObjectIDText();
    item.label = label;
    item.values = values;
    return InsertItem(item, home);
}

// Adds the record under the id it already carries, so the caller must have set one, as AddItem
// does with a new id. A home other than the root is entered twice: as a filing, which
// GetFolderItemIds reads, and as the one home folder.
QString CTheDocument::InsertItem(const CItemsList::ITEM &item, const QString &home)
{
    JOB_COLLECTIONS &c = Collections();
    c.items.Add(item);
    // Done before the events go out, so that a listener asking for the subject by unique id gets
    // an index that includes it.
    InvalidateItemCaches(item.id);
    if (!IsRoot(home)) {
        c.itemsFolders.Add(item.id, home);
        c.itemsHome.SetOwner(item.id, home);
    }
    AddItemEvent added(item.id);
    ItemEvent changed;
    FolderEvent folders;
    if (IsRoot(home))
        FireAndMark({&added, &changed});
    else
        FireAndMark({&added, &changed, &folders});
    return item.id;
}

// Files the subject in one more folder and leaves its home folder alone. For the root nothing is
// stored and no event is sent.
void CTheDocument::AddItemToFolder(const QString &item, const QString &folder)
{
    if (IsRoot(folder))
        return;
    Collections().itemsFolders.Add(item, folder);
    ItemAddFolderEvent added(item, folder);
    ItemFolderEvent filing(item, folder);
    ItemEvent items;
    FolderEvent folders;
    FireAndMark({&added, &filing, &items, &folders});
}

void CTheDocument::RemoveItemFromFolder(const QString &item, const QString &folder)
{
    if (IsRoot(folder))
        return;
    JOB_COLLECTIONS &c = Collections();
    c.itemsFolders.Remove(item, folder);
    // The home link goes with the filing when it names this folder; a home in another folder
    // stays. The subject is not given a new home in place of the old one.
    if (c.itemsHome.GetOwner(item) == folder)
        c.itemsHome.RemoveMember(item);
    ItemRemoveFolderEvent removed(item, folder);
    ItemFolderEvent filing(item, folder);
    ItemEvent items;
    FolderEvent folders;
    FireAndMark({&removed, &filing, &items, &folders});
}

// Changes the home link alone. The filings stay as they are, so a subject that should also be
// listed in the folder needs AddItemToFolder as well. An empty folder id removes the link, and the
// event then carries that empty id.
void CTheDocument::SetItemHomeFolder(const QString &item, const QString &folder)
{
    if (IsRoot(folder))
        Collections().itemsHome.RemoveMember(item);
    else
        Collections().itemsHome.SetOwner(item, folder);
    ItemFolderEvent home(item, folder);
    FireAndMark({&home});
}

void CTheDocument::AddItemRelationship(const QString &item, const QString &name)
{
    Collections().itemRelationships.Set(item, name);
    ItemAddRelationshipEvent added(item, name);
    ItemRelationshipEvent relationship(item, name);
    ItemEvent items;
    FolderEvent folders;
    FireAndMark({&added, &relationship, &items, &folders});
}

// Stores the label a subject bears under one name. FindItemsWithLabel passes a folder id as that
// name, which is how a subject can have a different label in each folder.
void CTheDocument::SetItemRelationship(const QString &item, const QString &name, const QString &label)
{
    Collections().itemRelationships.Set(item, name, label);
    ItemSetRelationshipEvent set(item, name);
    ItemRelationshipEvent relationship(item, name);
    ItemEvent items;
    FolderEvent folders;
    FireAndMark({&set, &relationship, &items, &folders});
}

void CTheDocument::RemoveItemRelationship(const QString &item, const QString &name)
{
    Collections().itemRelationships.Remove(item, name);
    // Views refresh a subject's row on ItemFolderEvent; a removed label must reach them.
    ItemRemoveRelationshipEvent removed(item, name);
    ItemFolderEvent filing(item, name);
    ItemEvent items;
    FolderEvent folders;
    FireAndMark({&removed, &filing, &items, &folders});
}

void CTheDocument::RemoveItemRelationships(const QString &item)
{
    Collections().itemRelationships.RemoveSubject(item);
    // The empty name in these events stands for all of the subject's relationships, since they are
    // removed in one go.
    ItemRemoveRelationshipEvent removed(item, QString());
    ItemFolderEvent filing(item, QString());
    ItemEvent items;
    FolderEvent folders;
    FireAndMark({&removed, &filing, &items, &folders});
}

void CTheDocument::RemoveItem(const QString &item)
{
    JOB_COLLECTIONS &c = Collections();
    // The subject's matches go with it, while it still exists for whoever hears the unmatch:
    // its images stay in the job unmatched, and a row left with neither image nor match is
    // dropped. A row naming a subject the job no longer has would be saved and break every
    // view that shows the row.
    if (ItemExists(item)) {
        // The row ids are copied before the loop because its body changes the match table, and
        // rows may disappear while it runs.
        for (const QString &row : std::vector<QString>(GetMatchIdsFor(item).Items())) {
            Unmatch(row);
            RemoveMatchIfBlank(row);
        }
    }
    c.items.Remove(item);
    InvalidateItemCaches(item);
    // Filings, home link and relationships are kept apart from the record and name the subject by
    // id, so each collection has to be cleared here or queries by folder or name would go on
    // returning the removed id.
    c.itemsFolders.RemoveFirst(item);
    c.itemsHome.RemoveMember(item);
    c.itemRelationships.RemoveSubject(item);
    RemoveItemEvent removed(item);
    ItemEvent items;
    FolderEvent folders;
    FireAndMark({&removed, &items, &folders});
}

// The caches need no reset here: name keys and unique ids are computed from the values and fields,
// not from the label.
void CTheDocument::SetItemLabel(const QString &item, const QString &label)
{
    Collections().items.SetLabel(item, label);
    ChangeItemEvent changed(item);
    ItemEvent items;
    FireAndMark({&changed, &items});
}

void CTheDocument::SetItemValues(const QString &item, const CDetailsValues &values)
{
    Collections().items.SetValues(item, values);
    // The caches are dropped after the write and before the events, so that listeners who ask for
    // the name key or search by unique id get the new values.
    InvalidateItemCaches(item);
    ChangeItemEvent changed(item);
    ItemEvent items;
    FireAndMark({&changed, &items});
}

void CTheDocument::SetItemValue(const QString &item, const QString &field, const Variant &value)
{
    CItemsList &items = Collections().items;
    // Writing the value that is already there ends here, without an event and without touching the
    // caches. SetItemValues makes no such comparison and reports every call.
    if (items.GetItem(item).values.GetValue(field) == value)
        return;
    items.SetValue(item, field, value);
    InvalidateItemCaches(item);
    ChangeItemEvent changed(item);
    ItemEvent itemsChanged;
    FireAndMark({&changed, &itemsChanged});
}

// Takes text of the form field%value, where the field is given by name or by its number counted
// from one. "3%Blue" sets the third field to Blue, unless a field is itself named 3, since names
// are tried first. Only the first percent sign divides, so "2%50%" sets the second field to "50%".
void CTheDocument::SetItemFieldFromText(const QString &item, const QString &text)
{
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    const QString reference = percent < 0 ? text : text.left(percent);
    const CDetailsFields &fields = GetItemFields();
    QString fieldId;
    if (!reference.isEmpty()) {
        if (fields.HasName(reference)) {
            fieldId = fields.GetByName(reference).id;
        } else {
            const std::int32_t n = LeadingNumber(reference);
            // Numbers count from one while GetAt counts from zero; the range test keeps 0 and
            // numbers beyond the last field from reaching GetAt.
            if (n >= 1 && n <= fields.GetCount())
                fieldId = fields.GetAt(n - 1).id;
        }
    }
    Variant value;
    if (!fieldId.isEmpty()) {
        // Without a percent sign the start lies at the end of the text, so the named field
        // receives an empty text.
        const qsizetype start = percent < 0 ? text.size() : percent + 1;
        value = Variant(text.mid(start));
    }
    SetItemValue(item, fieldId, value);
}

void CTheDocument::SetItemRetouch(const QString &item, bool retouch)
{
    Collections().items.SetRetouch(item, retouch);
    ItemRetouchChangeEvent retouched(item);
    ChangeItemEvent changed(item);
    ItemEvent items;
    FireAndMark({&retouched, &changed, &items});
}

// Call this after every change to a subject's values. The name key is dropped for this subject
// alone, but the unique id index goes as a whole: it is keyed by the id text, and the text the
// subject had before is not known here.
void CTheDocument::InvalidateItemCaches(const QString &item)
{
    m_itemNameKeys.erase(item);
    m_uniqueIdIndex.clear();
    m_uniqueIdIndexStale = true;
}

// Both caches depend on the field definitions as well as on the values, so a change to the fields
// calls for this full reset rather than one subject's.
void CTheDocument::ClearItemCaches()
{
    m_itemNameKeys.clear();
    m_uniqueIdIndex.clear();
    m_uniqueIdIndexStale = true;
}

// ---------------------------------------------------------------------------------------
// Queries

bool CTheDocument::ItemExists(const QString &item) const
{
    return m_collections.items.Exists(item);
}

ID_LIST CTheDocument::GetItemIds() const
{
    std::vector<QString> ids;
    ids.reserve(std::size_t(m_collections.items.GetCount()));
    for (const auto &item : m_collections.items.Records())
        ids.push_back(item.id);
    return ID_LIST(ids);
}

// Goes by filing, not by home folder: a subject filed in three folders is returned for each of
// them.
ID_LIST CTheDocument::GetFolderItemIds(const QString &folder) const
{
    return m_collections.itemsFolders.GetFirstsOf(folder);
}

ID_LIST CTheDocument::GetItemFolderIds(const QString &item) const
{
    return m_collections.itemsFolders.GetSecondsOf(item);
}

bool CTheDocument::IsItemInFolder(const QString &item, const QString &folder) const
{
    return m_collections.itemsFolders.Contains(item, folder);
}

QString CTheDocument::GetItemHomeFolder(const QString &item) const
{
    return m_collections.itemsHome.GetOwner(item);
}

bool CTheDocument::HasItemHomeFolder(const QString &item) const
{
    return !GetItemHomeFolder(item).isEmpty();
}

ID_LIST CTheDocument::GetItemIdsWithoutHomeFolder() const
{
    std::vector<QString> ids;
    for (const auto &item : m_collections.items.Records())
        if (!HasItemHomeFolder(item.id))
            ids.push_back(item.id);
    return ID_LIST(ids);
}

bool CTheDocument::HasItemRelationship(const QString &item, const QString &name) const
{
    return m_collections.itemRelationships.Has(item, name);
}

// Empty both when the relationship is absent and when its label is empty; HasItemRelationship
// tells the two apart.
QString CTheDocument::GetItemRelationship(const QString &item, const QString &name) const
{
    if (!HasItemRelationship(item, name))
        return {};
    return m_collections.itemRelationships.GetLabel(item, name);
}

ID_LIST CTheDocument::GetRelationshipItemIds(const QString &name) const
{
    return m_collections.itemRelationships.GetSubjectsOf(name);
}

ID_LIST CTheDocument::GetItemRelationshipNames(const QString &item) const
{
    return m_collections.itemRelationships.GetNamesOf(item);
}

QString CTheDocument::GetItemLabel(const QString &item) const
{
    return m_collections.items.GetItem(item).label;
}

ID_LIST CTheDocument::FindItemsByLabel(const QString &label) const
{
    return m_collections.items.FindByLabel(label);
}

// Searches in three steps and returns the first that finds something: subjects whose label within
// this folder matches, then subjects with that general label whose home is this folder, then all
// with that general label in the job. A result may therefore hold subjects from other folders. The
// first step ignores ASCII case.
ID_LIST CTheDocument::FindItemsWithLabel(const QString &folder, const QString &label) const
{
    std::vector<QString> found;
    const ID_LIST itemList = GetRelationshipItemIds(folder);
    for (const QString &item : itemList.Items())
        if (text::CompareNoCaseAscii(GetItemRelationship(item, folder), label) == 0)
            found.push_back(item);
    if (!found.empty())
        return ID_LIST(found);
    const ID_LIST byLabel = FindItemsByLabel(label);
    for (const QString &item : byLabel.Items())
        if (GetItemHomeFolder(item) == folder)
            found.push_back(item);
    if (!found.empty())
        return ID_LIST(found);
    return byLabel;
}

CDetailsValues CTheDocument::ItemValues(const QString &item) const
{
    return m_collections.items.GetItem(item).values;
}

Variant CTheDocument::GetItemValue(const QString &item, const QString &field) const
{
    return m_collections.items.GetItem(item).values.GetValue(field);
}

QString CTheDocument::GetItemLastName(const QString &item) const
{
    return DETAILS::GetSurname(GetItemFields(), m_collections.items.GetItem(item).values);
}

QString CTheDocument::GetItemFirstName(const QString &item) const
{
    return DETAILS::GetFirstName(GetItemFields(), m_collections.items.GetItem(item).values);
}

QString CTheDocument::GetItemMiddleName(const QString &item) const
{
    return DETAILS::GetMiddleName(GetItemFields(), m_collections.items.GetItem(item).values);
}

QString CTheDocument::GetItemUniqueId(const QString &item) const
{
    return DETAILS::GetUniqueIdText(GetItemFields(), m_collections.items.GetItem(item).values);
}

// Builds the text CompareItems sorts names by: last, first and middle name joined by tabs, without
// spaces, dots and hyphens. Van Dyke, Mary-Ann, J. becomes VanDyke, MaryAnn and J with tabs
// between. The result is cached until InvalidateItemCaches or ClearItemCaches drops it.
QString CTheDocument::GetItemNameKey(const QString &item)
{
    if (const auto cached = m_itemNameKeys.find(item); cached != m_itemNameKeys.end())
        return cached->second;
    // A tab sorts before letters, so a shorter last name comes first whatever follows it: Lee, Zoe
    // stands before Leeds, Ada. The tabs stay even when a name is missing, which keeps the parts
    // from sliding into each other.
    const QChar tab(9);
    QString key = GetItemLastName(item) + tab + GetItemFirstName(item) + tab + GetItemMiddleName(item);
    key.remove(QLatin1Char(' '));
    key.remove(QLatin1Char('.'));
    key.remove(QLatin1Char('-'));
    m_itemNameKeys.emplace(item, key);
    return key;
}

// Rebuilds the index on the first search after a change, so a run of edits costs one pass over the
// subjects rather than one per edit. Several subjects may share an id, and all of them are
// returned.
ID_LIST CTheDocument::FindItemsByUniqueId(const QString &uniqueId)
{
    if (m_uniqueIdIndexStale) {
        m_uniqueIdIndex.clear();
        for (const auto &item : m_collections.items.Records()) {
            const QString id = DETAILS::GetUniqueIdText(GetItemFields(), item.values);
            // Subjects without a unique id are left out, so a search for an empty id finds nothing
            // instead of all of them.
            if (!id.isEmpty())
                m_uniqueIdIndex.emplace(id, item.id);
        }
        // Cleared once the index is complete: if an exception stops the build halfway, the next
        // search starts afresh.
        m_uniqueIdIndexStale = false;
    }
    std::vector<QString> ids;
    const auto [from, to] = m_uniqueIdIndex.equal_range(uniqueId);
    for (auto it = from; it != to; ++it)
        ids.push_back(it->second);
    return ID_LIST(ids);
}

bool CTheDocument::GetItemRetouch(const QString &item) const
{
    // The existence test comes first, so a missing subject answers false and its record is not
    // asked for.
    return ItemExists(item) && m_collections.items.GetItem(item).retouch;
}

// Expands the job's own pattern from tag pair 1 when there is one, else a fixed pattern run over
// the subject's fields. CompareItems uses the text as a tie-break, so changing the pattern can
// also change the order of subjects with equal names.
QString CTheDocument::GetItemTagText(const QString &item)
{
    if (!ItemExists(item))
        return {};
    const QString &pattern = GetItemTags().pairs[1].text;
    if (!pattern.isEmpty()) {
        CItemInfoSource source(this, item);
        return source.ExpandText(pattern);
    }
    return ExpandNamePattern(QString::fromLatin1(AllFieldsPattern), GetItemFields(),
                             m_collections.items.GetItem(item).values);
}

QString CTheDocument::GetItemMatchTableText(const QString &item, const QString &image)
{
    if (!ItemExists(item))
        return {};
    const QString &pattern = GetItemTags().pairs[2].text;
    if (!pattern.isEmpty()) {
        CItemInfoSource source(this, item, image);
        return source.ExpandText(pattern);
    }
    // Without a pattern in tag pair 2 the text is the ordinary tag text, and the image then has no
    // influence on it.
    return GetItemTagText(item);
}

// ---------------------------------------------------------------------------------------
// Images of a subject

void CTheDocument::ClearItemPrimaryFlags(const QString &item)
{
    const ID_LIST rowList = MatchRowsOf(item);
    for (const QString &row : rowList.Items())
        SetMatchPrimary(row, false);
}

// A match row with number 0 has no image, so a subject with nothing but such blank rows counts as
// having none.
bool CTheDocument::ItemHasImages(const QString &item)
{
    const ID_LIST rowList = MatchRowsOf(item);
    for (const QString &row : rowList.Items())
        if (MatchTable().Lookup(row).number != 0)
            return true;
    return false;
}

// Walks the rows from the last to the first and stops at a primary one. The count and hasBlank
// therefore cover just the rows visited: with a plain image, the primary and another image in that
// order, count is 2.
CTheDocument::ITEM_IMAGE_STATS CTheDocument::GetItemImageStats(const QString &item)
{
    ITEM_IMAGE_STATS stats;
    const ID_LIST rows = MatchRowsOf(item);
    const auto &ids = rows.Items();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const CMatchTable::MATCH &row = MatchTable().Lookup(*it);
        if (row.number == 0) {
            stats.hasBlank = true;
            continue;
        }
        ++stats.count;
        if (row.flags & CMatchTable::FlagPrimary) {
            stats.hasPrimary = true;
            break;
        }
    }
    return stats;
}

QString CTheDocument::GetItemPrimaryImage(const QString &item)
{
    return PrimaryImageOf(item);
}

ID_LIST CTheDocument::GetItemImageIds(const QString &item)
{
    // The set drops repeats and sorts, so an image matched in two rows appears once and the ids
    // come out by ascending image number, not in row order.
    std::set<std::int32_t> numbers;
    const ID_LIST rowList = MatchRowsOf(item);
    for (const QString &row : rowList.Items())
        if (const std::int32_t n = MatchTable().Lookup(row).number; n != 0)
            numbers.insert(n);
    std::vector<QString> ids;
    for (const std::int32_t n : numbers)
        ids.push_back(GetImageIdByNumber(n));
    return ID_LIST(ids);
}

// Unites the poses of all the subject's images, each pose once. Without an image lookup the result
// is empty, which looks the same as images that have no poses.
CTheDocument::POSE_SET CTheDocument::GetItemPoses(const QString &item)
{
    POSE_SET poses;
    if (!m_imageLookup)
        return poses;
    const ID_LIST imageList = GetItemImageIds(item);
    for (const QString &image : imageList.Items()) {
        const std::set<QString> some = m_imageLookup->GetImagePoses(image);
        poses.insert(some.begin(), some.end());
    }
    return poses;
}
