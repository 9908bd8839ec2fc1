#pragma once
// The job document: one job (a school, a team, an event) with every collection of it, the
// open compound file it lives in, and the events by which the screens follow each change.
//
// Ownership: the application builds one document at start-up and keeps it for the run.
// Temporary documents are built only to read a job file read-only (a merged job, a job whose
// settings the options import) and are destroyed when that step ends.
//
// Threads: UI thread only. Workers never call the document; they take copies and post
// their results back with a queued call. The storage lock is the one lock, taken by the image
// store around the job file's image storage, which import workers reach.

#include "common/Events.h"
#include "document/InfoSource.h"
#include "document/JobApplication.h"
#include "document/JobCollections.h"
#include "document/JobFiles.h"
#include "document/JobParts.h"
#include "document/MatchShifts.h"
#include "platform/com/Guid.h"
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace jvq {
class Archive;
}
struct DetailsSaveMemory;
namespace jvqImage {
class IBitmapEvents;
}
class CAspectRatios;
class IJobImageLookup;
// Tokens, folder merge, subject order and selection.
class CItemsSet;
class CItemsSort;
class IItemsSortComparer;
class IJobGraphics;
class IJobImageTokens;
class IJobOrders;
class CObjectLinksOneMany;
struct HAS_ORDERED_OPTIONS;
struct ID_SET;
struct MERGE_MAPS;
struct RESOLVED_ITEMS_SET;
struct RESOLVED_SORT_KEYS;
using IStoragePtr = std::shared_ptr<IStorage>;
using IStreamPtr = std::shared_ptr<IStream>;
struct ID_LIST;
struct MERGE_SETTINGS;

class CTheDocument : public EventSource, public CInfoSource
{
public:
    /// Who wrote the job and with what: one record of the job's first save, one of its last.
    struct USAGE {
        QString title;
        QString version;
        std::uint32_t reserved1 = 0;
        QString user;
        QString computer;
        double date = 0; // OLE automation date, local time
        std::array<std::uint8_t, 16> reserved2{};
        bool unset = true;

        /// Fills the record for the running program and this user and computer, now. The
        /// program marks the record as its own in the reserved bytes (WrittenByThisProgram), with
        /// writtenParts, the parts whose writers the save runs (bits of JobPartWrittenBit), in the
        /// first reserved field, and what the file holds (SetHeld, none yet) in the second.
        void Build(std::uint32_t writtenParts = 0);
        /// Records the elements the file holds after the save (bits of SavedElement) in a record
        /// Build filled, with the check over the record that goes with them.
        void SetHeld(std::uint32_t held);
        /// True when this program wrote the record: its reserved bytes hold the program's mark,
        /// which no other writer of job files puts there (they write zeros or skip them), and,
        /// in a record that lists what the file holds, the check over the record agrees.
        bool WrittenByThisProgram() const;
        /// With WrittenByThisProgram, whether the save ran the writer of place.
        bool PartWritten(JobPart place) const;
        /// True when the record lists what the file held after the save (HeldElements): a record
        /// of this program that another writer did not copy with its reserved bytes as read.
        /// Earlier saves of this program wrote no such list.
        bool ListsHeld() const;
        /// With ListsHeld, the SavedElement bits the file held after the save; else 0.
        std::uint32_t HeldElements() const;
        void Reset();
        void Write(jvq::Archive &ar) const;
        /// Throws the archive's BadSchema for an unknown major version, EndOfFile when short.
        void Read(jvq::Archive &ar);
        bool operator==(const USAGE &) const = default;
    };

    /// The file-operation guard: the outermost one announces FileFreezeEvent on entry and
    /// FileUnfreezeEvent when it goes, also when an exception passes.
    class FreezeGuard
    {
    public:
        explicit FreezeGuard(CTheDocument &doc, bool engage = true);
        ~FreezeGuard();
        FreezeGuard(const FreezeGuard &) = delete;
        FreezeGuard &operator=(const FreezeGuard &) = delete;
        /// Releases early; true when this fired FileUnfreezeEvent.
        bool Release();

    private:
        CTheDocument &m_doc;
        bool m_engaged;
    };

    /// app: the application this document asks for everything; null uses a headless one.
    explicit CTheDocument(IJobApplication *app = nullptr);
    ~CTheDocument() override;
    CTheDocument(const CTheDocument &) = delete;
    CTheDocument &operator=(const CTheDocument &) = delete;

    IJobApplication &App() { return *m_app; }
    /// Shows the exception being handled in the application's error box (call from a catch).
    void ReportCurrentException();

    // State.
    bool IsOpen() const { return m_open; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsUntitled() const { return m_path.isEmpty(); }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified = true) { m_modified = modified; }
    bool IsFrozen() const { return m_frozen; }
    /// Set by the image store while it inserts an imported image.
    void SetFrozen(bool frozen) { m_frozen = frozen; }
    int GuardDepth() const { return m_guardDepth; }
    void Freeze();
    bool Unfreeze();

    // Paths.
    const QString &GetPathName() const { return m_path; }
    const QString &GetTempPath() const { return m_tempPath; }
    /// Empty with no job; the job path under "FileOnNew"; else the job path or "<untitled>".
    QString GetDisplayPath() const;
    /// The job path's file title, or "<untitled>".
    QString GetDisplayTitle() const;
    /// The main window's title for the current state: product name, and " - " and the
    /// display path when there is one.
    QString MainWindowTitle() const;

    // File-level records.
    const GUID &Identity() const { return m_identity; }
    const QString &HeaderText() const { return m_headerText; }
    void SetHeaderText(const QString &text) { m_headerText = text; }
    const USAGE &CreationUsage() const { return m_creation; }
    const USAGE &LastSaveUsage() const { return m_lastSave; }
    std::uint32_t OpenCounter() const { return m_openCounter; }

    // Job settings.
    bool AreImagesIndexed() const { return m_imagesIndexed; }
    void SetImagesIndexed(bool indexed) { m_imagesIndexed = indexed; }
    bool IsPrimaryImageFirst() const { return m_primaryFirst; }
    void SetPrimaryImageFirst(bool first) { m_primaryFirst = first; }
    std::uint32_t StoredImageSize() const { return m_storedImageSize; }
    void SetStoredImageSize(std::uint32_t bytes) { m_storedImageSize = bytes; }
    std::uint32_t PreviewBitmapSize() const { return m_previewSize; }
    void SetPreviewBitmapSize(std::uint32_t bytes) { m_previewSize = bytes; }
    const QString &WorkspaceCode() const { return m_workspaceCode; }
    void SetWorkspaceCode(const QString &code) { m_workspaceCode = code; }
    const QString &WorkspaceNote() const { return m_workspaceNote; }
    void SetWorkspaceNote(const QString &note) { m_workspaceNote = note; }
    const QString &TemplateFolder() const { return m_templateFolder; }
    const QString &GetTemplateFolder() const { return m_templateFolder; }
    /// Fires TemplateFolderEvent when the text changes (letter case counts); the job is not
    /// marked modified.
    void SetTemplateFolder(const QString &folder);
    const QString &TemplateNote() const { return m_templateNote; }
    void SetTemplateNote(const QString &note) { m_templateNote = note; }
    const QString &SelectedQueues() const { return m_selectedQueues; }
    /// Fires QueuesSelectedEvent; a selection, so the job is not marked modified.
    void SetSelectedQueues(const QString &queues);
    const QString &PackSetName() const { return m_packSetName; }
    /// Fires PackSetSelectedEvent when the name changes; the job is not marked modified.
    void SetPackSetName(const QString &name);
    /// The job's notes; the orders part (orders/JobOrders.h) reads, writes and edits them.
    const QString &Notes() const { return m_notes; }
    bool NotesChanged() const { return m_notesChanged; }
    /// Sets the notes; a change (changed true) is written by the next save and marks the
    /// job modified. Readers pass false.
    void SetNotes(const QString &notes, bool changed = true)
    {
        m_notes = notes;
        m_notesChanged = changed;
        if (changed)
            m_modified = true;
    }
    const QString &GetNotes() const { return m_notes; }

    CAspectRatios &GetAspectRatios() { return *m_aspectRatios; }
    const CAspectRatios &GetAspectRatios() const { return *m_aspectRatios; }

    // The job's folders, subjects, their links and labels, and the match table.
    JOB_COLLECTIONS &Collections() { return m_collections; }
    CMatchTable &MatchTable() { return m_collections.matchTable; }

    // ---- Details, folders and subjects ------------------------------------------------
    // The detail definition, the job's own values, the folder tree and the subjects, kept in
    // the "@Details" part. Every change fires its events (document/DocumentFoldersEvents.h,
    // document/details/DetailsEvents.h) and then marks the job modified, so sinks see the
    // tables already changed and the flag not yet set. Unknown folder or subject ids given to
    // a record look-up throw E_INVALIDARG before anything changes.

    /// The command id of Fields ("Setup the fields for this job").
    static constexpr int ID_DETAILS_FIELDS = 32812;

    // Definition: the lists and tag settings are the job's own members.
    CDetailsFields &FileFields() { return m_detailsDef.fileFields; }
    const CDetailsFields &GetFileFields() const { return m_detailsDef.fileFields; }
    CDetailsFields &FolderFields() { return m_detailsDef.folderFields; }
    const CDetailsFields &GetFolderFields() const { return m_detailsDef.folderFields; }
    CDetailsFields &ItemFields() { return m_detailsDef.itemFields; }
    const CDetailsFields &GetItemFields() const { return m_detailsDef.itemFields; }
    CDetailsFields &ImageFields() { return m_detailsDef.imageFields; }
    const CDetailsFields &GetImageFields() const { return m_detailsDef.imageFields; }
    CDetailsTags &GetFolderTags() { return m_detailsDef.folderTags; }
    const CDetailsTags &GetFolderTags() const { return m_detailsDef.folderTags; }
    CDetailsTags &GetItemTags() { return m_detailsDef.itemTags; }
    const CDetailsTags &GetItemTags() const { return m_detailsDef.itemTags; }
    CDetailsTags &GetImageTags() { return m_detailsDef.imageTags; }
    const CDetailsTags &GetImageTags() const { return m_detailsDef.imageTags; }
    const DETAILSDEF &GetDetailsDef() const { return m_detailsDef; }
    /// A handle sharing the job's values of the file fields.
    CDetailsValues GetFileValues() const { return m_fileValues; }
    /// Shares the given body and marks the job modified; no event.
    void SetFileValues(const CDetailsValues &values);
    /// Copies the other job's values of fields this job has no value for.
    void MergeFileValues(const CTheDocument &other);
    /// The private fields and values the job file carries beside the file fields.
    DETAILS &GetExtraDetails() { return m_extraDetails; }
    const DETAILS &GetExtraDetails() const { return m_extraDetails; }
    /// Installs a definition: no event, the modified flag untouched; afterwards the job's
    /// lists share no body with the given ones.
    void SetDetailsDef(const DETAILSDEF &definition);
    static void FixFieldIds(CDetailsFields &fields);
    /// Empties the definition, values, folders, subjects, links, match table and caches.
    void ClearDetails();
    void ReadDetailsPart();
    void WriteDetailsPart();
    /// Starts making the details part's largest streams on the worker pool, for the
    /// WriteDetailsPart of the save that runs (JobPartOps::prepareWrite); a save whose details
    /// part is not written drops them.
    void PrepareDetailsWrite();
    /// The Fields command: edits the definition through the application's dialog.
    void OnFields();

    /// The image look-ups folders and subjects need (document/DocumentImageLookup.h); the
    /// image store installs one. Without one the job answers as having no images.
    void SetImageLookup(std::shared_ptr<IJobImageLookup> images) { m_imageLookup = std::move(images); }
    IJobImageLookup *GetImageLookup() const { return m_imageLookup.get(); }
    /// The id of the image with the number, empty when none.
    QString GetImageIdByNumber(std::int32_t number) const;
    /// An at sign and a number names an image by number, any other text by id.
    bool ImageReferenceExists(const QString &reference) const;

    // Folders. The root is the empty id; top-level folders have it as their parent.
    QString AddFolder(const QString &parent, const QString &name, const CDetailsValues &values);
    QString InsertFolder(const CFoldersList::FOLDER &folder, const QString &parent);
    /// Removes the folder and everything below it, deepest first, each with its own events;
    /// several are bracketed by FolderMultipleBeginEvent and FolderMultipleEndEvent.
    void RemoveFolder(const QString &folder);
    /// Silent when the folder already has that parent. Callers ask CanMoveFolder first.
    void MoveFolder(const QString &folder, const QString &newParent);
    void RenameFolder(const QString &folder, const QString &name);
    /// Fires FolderChangedEvent alone.
    void SetFolderValues(const QString &folder, const CDetailsValues &values);
    void ClearFolderPrimaryFlags(const QString &folder);
    bool CanMoveFolder(const QString &folder, const QString &target) const;
    ID_LIST GetFolderIds() const;
    bool FolderExists(const QString &folder) const;
    ID_LIST GetSubFolderIds(const QString &folder) const;
    QString GetParentFolderId(const QString &folder) const;
    QString GetFolderName(const QString &folder) const;
    CDetailsValues GetFolderValues(const QString &folder) const;
    Variant GetFolderValue(const QString &folder, const QString &field) const;
    QString GetFolderTagText(const QString &folder) const;
    QString GetFolderMatchTableText(const QString &folder) const;
    QString GetFolderPrimaryImage(const QString &folder);
    CFoldersList &GetFoldersList() { return m_collections.folders; }
    CObjectLinksOneMany &GetFolderTree() { return m_collections.folderTree; }

    // Subjects ("items").
    // Pose-name sets are ordered numbers first, by value, then texts without regard to
    // case, so "7" and "07" are one name.
    struct PoseNameLess {
        bool operator()(const QString &a, const QString &b) const { return LessNumericThenText(a, b); }
    };
    using POSE_SET = std::set<QString, PoseNameLess>;
    struct ITEM_IMAGE_STATS {
        std::int32_t count = 0;
        bool hasPrimary = false;
        bool hasBlank = false;
    };
    QString AddItem(const QString &home, const QString &label, const CDetailsValues &values);
    QString InsertItem(const CItemsList::ITEM &item, const QString &home);
    void AddItemToFolder(const QString &item, const QString &folder);
    void RemoveItemFromFolder(const QString &item, const QString &folder);
    /// Sets the home link only: the subject is not filed by it.
    void SetItemHomeFolder(const QString &item, const QString &folder);
    void AddItemRelationship(const QString &item, const QString &name);
    void SetItemRelationship(const QString &item, const QString &name, const QString &label);
    void RemoveItemRelationship(const QString &item, const QString &name);
    void RemoveItemRelationships(const QString &item);
    void RemoveItem(const QString &item);
    void SetItemLabel(const QString &item, const QString &label);
    void SetItemValues(const QString &item, const CDetailsValues &values);
    /// Does nothing at all when the stored value equals the given one.
    void SetItemValue(const QString &item, const QString &field, const Variant &value);
    /// "field%value" or "n%value" (the n-th subject field, from 1).
    void SetItemFieldFromText(const QString &item, const QString &text);
    void SetItemRetouch(const QString &item, bool retouch);
    void ClearItemPrimaryFlags(const QString &item);
    void InvalidateItemCaches(const QString &item);
    void ClearItemCaches();

    bool ItemExists(const QString &item) const;
    ID_LIST GetItemIds() const;
    ID_LIST GetFolderItemIds(const QString &folder) const;
    ID_LIST GetItemFolderIds(const QString &item) const;
    bool IsItemInFolder(const QString &item, const QString &folder) const;
    QString GetItemHomeFolder(const QString &item) const;
    bool HasItemHomeFolder(const QString &item) const;
    ID_LIST GetItemIdsWithoutHomeFolder() const;
    bool HasItemRelationship(const QString &item, const QString &name) const;
    QString GetItemRelationship(const QString &item, const QString &name) const;
    ID_LIST GetRelationshipItemIds(const QString &name) const;
    ID_LIST GetItemRelationshipNames(const QString &item) const;
    QString GetItemLabel(const QString &item) const;
    ID_LIST FindItemsByLabel(const QString &label) const;
    /// The folder's own labels first, then own labels of subjects at home there, then any.
    ID_LIST FindItemsWithLabel(const QString &folder, const QString &label) const;
    CDetailsValues ItemValues(const QString &item) const;
    Variant GetItemValue(const QString &item, const QString &field) const;
    QString GetItemLastName(const QString &item) const;
    QString GetItemFirstName(const QString &item) const;
    QString GetItemMiddleName(const QString &item) const;
    QString GetItemUniqueId(const QString &item) const;
    /// Surname, TAB, first name, TAB, middle name, without spaces, dots and hyphens; cached.
    QString GetItemNameKey(const QString &item);
    ID_LIST FindItemsByUniqueId(const QString &uniqueId);
    bool GetItemRetouch(const QString &item) const;
    QString GetItemTagText(const QString &item);
    QString GetItemMatchTableText(const QString &item, const QString &image);
    bool ItemHasImages(const QString &item);
    ITEM_IMAGE_STATS GetItemImageStats(const QString &item);
    QString GetItemPrimaryImage(const QString &item);
    ID_LIST GetItemImageIds(const QString &item);
    /// Every pose name of the subject's images, compared as pose names.
    POSE_SET GetItemPoses(const QString &item);
    CItemsList &GetItemsList() { return m_collections.items; }
    CObjectLinksManyMany &GetItemFolderLinks() { return m_collections.itemsFolders; }
    CObjectLinksOneMany &GetItemHomeLinks() { return m_collections.itemsHome; }
    CItemRelationships &GetItemRelationshipLinks() { return m_collections.itemRelationships; }
    // ---- end of details, folders and subjects -------------------------------------------

    // ---- Tokens, folder merge, subject order and selection ------------------------------
    // The job answers its own tokens (date and time, the job file's name and path, job
    // graphics by name) as a CInfoSource; a subject's tokens are CItemInfoSource's
    // (document/ItemInfoSource.h), which asks the job last. Graphics and orders come from
    // the services their parts of the program install (document/JobServices.h).

    /// Scope: none, "" or "*" (date and time), "file" (the file names). Kind 0 asks for a
    /// text, any other kind for a picture: a job graphic of that name.
    bool Resolve(const std::optional<QString> &scope, const QString &name, bool exact, Variant &value,
                 std::int32_t kind, std::int32_t graphicFlag) override;
    /// A detail field's text (kind 0), or the job graphic the field's value names (kind 1).
    bool GetFieldValueOrGraphic(const DETAILS &details, const QString &name, bool exact, Variant &value,
                                std::int32_t kind, std::int32_t graphicFlag);
    /// The clock of the date and time tokens; an empty function restores the system's.
    void SetTokenClock(std::function<QDateTime()> clock);
    /// Picture tokens load job graphics through it; the graphics part installs the real one.
    void SetGraphicsService(std::shared_ptr<IJobGraphics> graphics);
    void SetOrdersService(std::shared_ptr<IJobOrders> orders);
    /// Null when none is installed (the job then has no orders).
    IJobOrders *GetOrdersService() const;
    /// Where ItemHasOrdered reads its options; without one the test is off.
    void SetHasOrderedOptions(std::function<HAS_ORDERED_OPTIONS()> options);
    /// The image look-up's token answers, null when the installed look-up has none.
    IJobImageTokens *GetImageTokens() const;

    /// The folder step of a job merge: every folder of the other job is matched to one of
    /// this job (by id, else by unique id or name) whose empty values it fills, or created
    /// here keeping its id; map.folderIdMap records which folder stands for each.
    void MergeFolders(CTheDocument &other, MERGE_MAPS &map);
    /// One folder of the other job, its missing parents first.
    void MergeFolder(CTheDocument &other, const QString &folder, MERGE_MAPS &map);
    bool HasFolderUniqueIdField() const;
    QString GetFolderUniqueIdText(const QString &folder) const;

    /// The set's subjects in the order of the sort's four keys, then name key, identifying
    /// text and primary image. comparer answers keys of type 256 and above.
    ID_LIST SortItems(const ID_SET &set, const CItemsSort &sort, IItemsSortComparer *comparer = nullptr);
    std::int32_t CompareItems(const QString &a, const QString &b, const CItemsSort &sort,
                              IItemsSortComparer *comparer, const RESOLVED_SORT_KEYS &keys);
    RESOLVED_SORT_KEYS ResolveSortKeys(const CItemsSort &sort) const;
    /// The subjects the set stands for (taking out wins over adding).
    RESOLVED_ITEMS_SET ResolveItemsSet(const CItemsSet &set);
    /// Whether the subject has ordered something, by the "HasOrderedOrder" options.
    bool ItemHasOrdered(const QString &item);
    // ---- end of tokens, folder merge, subject order and selection -----------------------

    // Carrying matched objects or images along the match table (the Match mode's Move and
    // Slide, matching onto a taken row); each raises its match events and marks the job
    // modified. A row id argument may be empty for the position after the last row.
    CMatchShifts &MatchShifts() { return m_matchShifts; }

    // ---- Matching, job properties and the print hook ------------------------------------
    // Every screen reads and changes the match table through these members, and the image
    // operations call the placement hooks so that every image keeps its row (defined in
    // document/DocumentMatch.cpp). Row id arguments name existing rows: any other id throws
    // E_INVALIDARG naming MatchTable line 295 before anything changes. Each change raises
    // its match events (document/MatchEvents.h) and marks the job modified. The whole-table
    // lock guards the Match mode's editing commands; these members do not test it.
    CMatchTable &GetMatchTable() { return m_collections.matchTable; }
    bool IsMatchTableLocked() const { return m_collections.matchTable.IsLocked(); }
    ID_LIST GetMatchIds();
    /// The rows matched with exactly this object id, in the order in which they got it.
    ID_LIST GetMatchIdsFor(const QString &objectId);
    bool MatchHasImage(const QString &rowId);
    bool IsMatched(const QString &rowId);
    bool IsMatchedWithFolder(const QString &rowId);
    bool IsMatchedWithSubject(const QString &rowId);
    bool IsMatchedWithMisc(const QString &rowId);
    bool IsMatchLocked(const QString &rowId);
    bool IsMatchPrimary(const QString &rowId);
    /// -1 for a row without an image.
    std::int32_t GetMatchImageNumber(const QString &rowId);
    /// Empty for a row without an image, or when no image has the row's number.
    QString GetMatchImageId(const QString &rowId);
    /// A row of another kind throws E_FAIL.
    QString GetMatchedFolderId(const QString &rowId);
    QString GetMatchedSubjectId(const QString &rowId);
    QString GetMatchMiscText(const QString &rowId);
    /// The number an image reference names: "@" and a decimal number (read as atoi reads
    /// it), or an image id (0 when no image has it).
    std::int32_t GetImageReferenceNumber(const QString &reference);
    bool HasMatchForImage(const QString &reference);
    /// Empty when no row holds the image.
    QString GetMatchIdForImage(const QString &reference);

    void SetMatchTableLocked(bool locked);
    /// An empty row id appends a new row for the match; an unmatched row takes it; a
    /// matched row passes its own match on along the table (ShiftMatchesForward).
    void MatchWith(const QString &rowId, std::int32_t kind, const QString &objectId, const QString &text);
    void MatchWithFolder(const QString &rowId, const QString &folderId);
    void MatchWithSubject(const QString &rowId, const QString &subjectId);
    void MatchWithMisc(const QString &rowId, const QString &text);
    void SetMatchMiscText(const QString &rowId, const QString &text);
    /// Clears the match, the lock and primary marks and the poses; the image stays.
    void Unmatch(const QString &rowId);
    /// Unmatch for every row; marks the job modified even when the table is empty.
    void UnmatchAll();
    void SetMatchLocked(const QString &rowId, bool locked);
    /// Other rows of the same object keep their marks.
    void SetMatchPrimary(const QString &rowId, bool primary);
    /// False, changing nothing, for a row that holds an image or is matched.
    bool RemoveMatchIfBlank(const QString &rowId);
    void RemoveAllBlankMatches();
    /// One unmatched row per image, in list order, the table lock cleared; no event.
    void ResetMatchTable();

    // Placement hooks of the image operations, by image number. Numbers no row holds make
    // NotifyMatchImageChanged, RemoveImageFromMatchTable and ChangeMatchImageNumber do
    // nothing.
    void AddImageToMatchTable(std::int32_t number);
    void NotifyMatchImageChanged(std::int32_t number);
    /// A matched row keeps its place, match, marks and poses; an unmatched one goes.
    void RemoveImageFromMatchTable(std::int32_t number);
    /// The new number must not be held by another row: callers moving a run of images up
    /// move the highest numbers first.
    void ChangeMatchImageNumber(std::int32_t newNumber, std::int32_t oldNumber);
    /// The rows holding images get 1, 2, 3 ... in row order.
    void RenumberMatchImages();
    /// While set, AddImageToMatchTable gives an image placed in front of a row holding an
    /// image a row of its own instead of pushing the images along. Image duplication sets
    /// it for one placement and restores what it found.
    bool GetInsertMatchRows() const { return m_insertMatchRows; }
    void SetInsertMatchRows(bool insert) { m_insertMatchRows = insert; }

    // Matching by number (subject import, imported images, merge): gives image n the
    // match without moving any image and without MatchImageAddedEvent or MatchedWithEvent.
    void MatchImageNumber(std::int32_t number, const CMatchTable::MATCHED_WITH &with, bool lock);
    void MatchImageNumberWith(std::int32_t number, std::int32_t kind, const QString &objectId, const QString &text);
    void MatchImageNumberWithFolder(std::int32_t number, const QString &folderId);
    void MatchImageNumberWithSubject(std::int32_t number, const QString &subjectId);
    void MatchImageNumberWithMisc(std::int32_t number, const QString &text);

    /// The caches of print-quality pictures that AfterPrint empties; the parts that keep
    /// them register a clearer at start-up (RegisterPrintCache), and a document may be given
    /// its own (tests).
    enum class PrintCache : std::size_t { Graphics, FullSizeMasks, Count };
    using PrintCacheClearer = std::function<void(CTheDocument &)>;
    static void RegisterPrintCache(PrintCache cache, PrintCacheClearer clear);
    void SetPrintCache(PrintCache cache, PrintCacheClearer clear);
    /// The Print command's hook when a run has ended: empties the graphics' print cache and
    /// the full-size mask cache, then raises PostPrintEvent (document/PropertiesEvents.h).
    void AfterPrint();
    /// Command 32825 "P&roperties ...": the "File Properties" sheet through the
    /// application; after OK the job takes the edited values (defined in
    /// document/DocumentProperties.cpp).
    void OnProperties();
    // ---- end of matching, job properties and the print hook -----------------------------
    /// Runs the aspect-ratio dialog on the job's settings; OK announces the change and marks
    /// the job modified.
    void EditAspectRatios();

    /// Serialises the image store's access to the job file's image storage.
    std::recursive_mutex &StorageLock() { return m_storageLock; }
    /// What a save writes the details part's link tables with, kept from one save to the next
    /// (DetailsSaveMemory.h).
    DetailsSaveMemory &DetailsMemory() { return *m_detailsMemory; }

    // Parts.
    JobPartTable &Parts() { return m_parts; }
    void SetPart(JobPart place, JobPartOps ops) { m_parts[place] = std::move(ops); }
    /// The job's part object of type T (e.g. orders/JobOrders.h), made on first use from the
    /// factory its library registered and kept while the document lives; throws
    /// std::logic_error when no factory of that type is registered.
    template <class T>
    T &Part()
    {
        return static_cast<T &>(PartObject(typeid(T)));
    }
    template <class T>
    const T &Part() const
    {
        return static_cast<const T &>(const_cast<CTheDocument *>(this)->PartObject(typeid(T)));
    }
    JobPartObject &PartObject(std::type_index type);

    // Storage helpers for part readers and writers. A missing element that may not be
    // created (create false, or a read-only job) throws STG_E_FILENOTFOUND.
    IStoragePtr RootStorage() const { return m_root; }
    IStoragePtr OpenStorage(const IStoragePtr &parent, const QString &name, bool create);
    IStreamPtr OpenStream(const IStoragePtr &parent, const QString &name, bool create);

    // The whole job in and out of the root storage.
    void ReadFile();
    void WriteFile();
    /// A part written only when it changed (the notes, the job's colour profile) keeps its
    /// "changed" mark until the file the job goes on with holds the save: its writer passes
    /// here what clears the mark. It runs once the save is in place (a Save committed, a Save
    /// as's copy renamed over the chosen file) and is dropped when the save fails, so a copy
    /// thrown away never takes a change with it.
    void WhenSaveKept(std::function<void()> clearMark) { m_onSaveKept.push_back(std::move(clearMark)); }

    /// Part readers call it for an element that every save of this program writes and the
    /// file lacks (or holds as the other kind, a stream for a storage), described in words
    /// with its path, e.g. "the subject list (@Details/@Subjects/@List)". A file this program
    /// saved last (LastSavedByThisProgram) that lacks any opens read only; the Open command
    /// names what is missing. Parts may declare such elements instead (JobPartOps). Files of
    /// other writers, and parts the last save did not write, open as they are.
    void NoteMissingPart(const QString &description) { m_missingParts << description; }
    /// What the open job's file lacks (NoteMissingPart); empty for a whole file, for a file
    /// this program did not write last, and with no job.
    const QStringList &MissingParts() const { return m_missingParts; }
    /// parent's storage name, which every save writes with its stream list, opened for reading;
    /// what the file lacks of the two is noted (NoteMissingPart) as storageText or listText.
    /// Null when the storage is missing.
    IStoragePtr OpenPartNotingMissing(const IStoragePtr &parent, const QString &name, const QString &list,
                                      const QString &storageText, const QString &listText);
    /// True when the usage record of the last save carries this program's mark: the save
    /// wrote every element this program always writes (the record's PartWritten says of which
    /// parts).
    bool LastSavedByThisProgram() const;
    /// True when the last save's usage record lists element among what the file held after it
    /// (USAGE::HeldElements): a part that finds it damaged notes it (NoteMissingPart).
    bool LastSaveHeld(SavedElement element) const;

    // Life cycle. Each returns false when refused (frozen, cancelled) and throws on errors.
    /// staged: under "FileOnNew", the job is made in a new file beside the chosen one, which
    /// CommitStagedNew renames over it, so a job filled in one long run (from a CD) leaves the
    /// chosen file as it was until the run is done, also when the program dies in between.
    bool NewFile(bool staged = false);
    /// Saves a staged new job and renames its file over the chosen one; nothing to do without
    /// one. Throws when that fails: the job stays open in its staged file, nothing is lost.
    void CommitStagedNew();
    bool HasStagedNew() const { return !m_stagingPath.isEmpty(); }
    bool NewFromFile(const QString &existingPath);
    bool OpenFile(const QString &path, bool readOnly);
    bool SaveFile();
    bool SaveFileAs();
    /// Asks to save a modified job; false means the caller must not go on.
    bool SaveModified();
    bool CloseFile();
    void ClearContents();
    void ApplyDefaultColourSpace(bool silent);
    /// Merges one job file into the open job; false with no job or when it cannot be opened.
    bool MergeFile(const QString &path);
    // ---- Merging another job into this one ----------------------------------------------
    // The part table's merge (MergeJobFrom, images/ImageMerge.h) calls these; defined in
    // document/DocumentMerge.cpp. The other job is only read.
    /// Joins the other job's subject onto this job's subject of that id, else onto the one
    /// subject here with its unique id, else copies it under its own id; maps.itemIdMap
    /// records which subject stands for it. copyDetails overwrites a joined subject's values
    /// and label.
    void MergeSubject(CTheDocument &other, const QString &subject, MERGE_MAPS &maps, bool copyDetails,
                      const MERGE_SETTINGS &settings);
    /// MergeSubject without copying details for every subject of the other job, in its order.
    void MergeSubjects(CTheDocument &other, MERGE_MAPS &maps, const MERGE_SETTINGS &settings);
    // ---- end of merging -------------------------------------------------------------------
    /// Closes the job and rewrites its file compactly; false with no job or a refused close.
    bool CloseAndCompact();

    /// Points the template catalogues at the open job's folders again, after a temporary
    /// document (a merged job, a job whose settings are imported) pointed them at its own.
    void ReapplyTemplateFolders();

    /// Reads the job file at path read-only into a temporary document: nothing is shown,
    /// no catalogue, workspace or message step runs. Throws what an open would throw. With
    /// keepDetails, what it parsed of "@Details" is kept for the next OpenFile of this
    /// document, which takes it instead of parsing the file again when the file is unchanged.
    void QuietRead(const QString &path, bool keepDetails = false);

    // File commands: each reports its errors and sets the main window's title.
    void OnFileNew();
    void OnFileNewFromFile();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();
    void OnFileCloseAndCompact();
    void OnFileMerge();
    /// The application's open-by-name (recent-file list); true when the job is open afterwards.
    bool OpenDocumentFile(const QString &path);

    /// Command ids of the File menu and of the commands that need an open job.
    enum Command : int {
        ID_FILE_NEW = 57600,
        ID_FILE_OPEN = 57601,
        ID_FILE_CLOSE = 57602,
        ID_FILE_SAVE = 57603,
        ID_FILE_SAVE_AS = 57604,
        ID_FILE_NEW_FROM_FILE = 32820,
        ID_FILE_CLOSE_COMPACT = 32821,
        ID_FILE_MERGE = 32828,
        ID_FILE_NEW_PSPA = 32833,
        ID_FILE_PROPERTIES = 32825,
        ID_ASPECT_RATIOS = 32808,
    };
    /// The enable rule: New, New from file, New from PSPA CD and Open always; the other file
    /// and job commands exactly when a job is open.
    bool OnUpdateJobOpen(int command) const;

    /// The imaging engine's progress callback during long bitmap work (saves included). On the
    /// UI thread it is a progress point (ui::ProgressPoint): the busy message and the other
    /// windows that report progress are painted, and nothing else runs; input, timers and
    /// sockets wait until the operation is over. File operations started from inside it are
    /// refused. Returns 1 (continue).
    int BitmapProgress();
    /// True while any document's progress callback is running.
    static bool InsideProgressPump();
    /// True while a job is being merged into this one: file operations are refused then.
    bool IsMerging() const { return m_mergeDepth > 0; }
    /// The document's answer to a bitmap's notifications (Advise it on a bitmap): start and
    /// end go on at once, progress runs BitmapProgress. Calls after the document is gone
    /// only answer 1.
    std::shared_ptr<jvqImage::IBitmapEvents> BitmapEventsSink() const;

    // The job's images are the images library's parts (images/JobImages.h, JobImageAdjustments.h,
    // JobImageOperations.h, JobImageLinks.h, JobStoredBitmaps.h, JobBackgrounds.h); their
    // changes raise their events through the job.
    void FireEvent(Event &event) { Fire(&event); }

private:
    friend class FreezeGuard;
    struct Remembered;
    // Marks the document as merging for its lifetime (nests).
    class MergeScope
    {
    public:
        explicit MergeScope(CTheDocument &doc) : m_doc(doc) { ++m_doc.m_mergeDepth; }
        ~MergeScope() { --m_doc.m_mergeDepth; }
        MergeScope(const MergeScope &) = delete;
        MergeScope &operator=(const MergeScope &) = delete;

    private:
        CTheDocument &m_doc;
    };

    bool Refused() const;
    void ReleaseRoot();
    void ReadHeader(IStoragePtr root);
    void ReadUsage(IStoragePtr root);
    void ReadAttributes(IStoragePtr root);
    void WriteHeader();
    void WriteUsage();
    // After the writers: lists in the last-save record what the file holds now and writes the
    // usage records again, the same length.
    void SealUsage();
    // Notes each element the last save's record lists that the file lacks, holds as the other
    // kind or holds empty.
    void NoteMissingHeldElements();
    void WriteAttributes();
    void CallReaders();
    void CallWriters();
    void CallClears();
    void CommitRoot();
    // The save just made is where the job goes on: its writers' marks are cleared (WhenSaveKept).
    void SaveKept();
    void FireSelectionEvents(const QString &oldPackSet, const QString &oldTemplateFolder);
    void SetTitle();
    void AfterOpenCommand();
    // Tells the user what the open job's file lacks and that it is read only; false when it
    // lacks nothing.
    bool ReportMissingParts();
    template <class F>
    bool RunCommand(F &&steps);

    IJobApplication *m_app;
    std::unique_ptr<IJobApplication> m_ownApp;
    JobPartTable m_parts;

    QString m_path;
    QString m_tempPath;
    // The file a staged new job lives in until CommitStagedNew renames it over m_path.
    QString m_stagingPath;
    GUID m_identity;
    QString m_headerText;
    // The header's reserved word as read: this program's mark when it saved the file.
    std::uint16_t m_headerMark = 0;
    // The header carries the mark and the usage records are missing or unreadable.
    bool m_usageLost = false;
    // The creation record was copied from the last-save record by this save.
    bool m_creationFromThisSave = false;
    USAGE m_creation;
    USAGE m_lastSave;
    std::uint32_t m_openCounter = 0;
    bool m_open = false;
    bool m_readOnly = false;
    QStringList m_missingParts;
    int m_guardDepth = 0;
    int m_mergeDepth = 0;
    IStoragePtr m_root;
    bool m_frozen = false;
    bool m_modified = false;
    QString m_workspaceCode;
    QString m_workspaceNote;
    QString m_templateFolder;
    QString m_templateNote;
    bool m_imagesIndexed = false;
    bool m_primaryFirst = false;
    std::uint32_t m_storedImageSize = 0;
    std::uint32_t m_previewSize = 0;
    QString m_selectedQueues;
    std::recursive_mutex m_storageLock;
    std::unique_ptr<DetailsSaveMemory> m_detailsMemory;
    QString m_packSetName;
    QString m_notes;
    bool m_notesChanged = false;
    // What the writers of the save under way clear once it is kept (WhenSaveKept).
    std::vector<std::function<void()>> m_onSaveKept;
    bool m_quiet = false;
    QStringList m_busyTexts;
    std::unique_ptr<CAspectRatios> m_aspectRatios;
    JOB_COLLECTIONS m_collections;
    // The shifts' side of the document: its events, its modified flag and fresh row ids.
    class ShiftContext : public MatchShiftContext
    {
    public:
        explicit ShiftContext(CTheDocument &doc) : m_doc(doc) {}
        void FireMatchEvent(Event &event) override;
        void MarkModified() override;
        QString NewRowId() override;

    private:
        CTheDocument &m_doc;
    };
    ShiftContext m_shiftContext{*this};
    CMatchShifts m_matchShifts{m_collections.matchTable, m_shiftContext};
    class XBitmapEventsSink;
    std::shared_ptr<XBitmapEventsSink> m_bitmapEvents;

    // ---- Details, folders and subjects ----
    void FireAndMark(std::initializer_list<Event *> events);
    void RemoveOneFolder(const QString &folder);
    QString PrimaryImageOf(const QString &object);
    ID_LIST MatchRowsOf(const QString &object);
    DETAILSDEF m_detailsDef;
    CDetailsValues m_fileValues;
    DETAILS m_extraDetails;
    // "@Details" as a quiet read parsed it, for the open that follows.
    struct PREPARED_DETAILS
    {
        JobFiles::FileStamp stamp; // of the file when it was read
        bool matchRead = false;    // the file has a match table
        DETAILSDEF def;
        CDetailsValues fileValues;
        DETAILS extraDetails;
        JOB_COLLECTIONS collections;
        // What the other parts handed over (JobPartOps::takeRead), by part.
        std::array<std::shared_ptr<void>, std::size_t(JobPart::Count)> parts;
    };
    std::unique_ptr<PREPARED_DETAILS> m_preparedDetails;
    // What an open parses of "@Details" beside its own thread (DocumentDetails.cpp); held
    // from the start of the readers to their end.
    struct DETAILS_AHEAD;
    std::shared_ptr<DETAILS_AHEAD> m_detailsAhead;
    // The details part's streams a save makes on the worker pool (DocumentDetails.cpp), from
    // PrepareDetailsWrite to WriteDetailsPart, or to the end of the writers.
    struct DETAILS_WRITES;
    std::shared_ptr<DETAILS_WRITES> m_detailsWrites;
    std::shared_ptr<DETAILS_WRITES> StartDetailsWrites(const IStoragePtr &folders);
    void StartDetailsReadAhead();
    std::shared_ptr<DETAILS_AHEAD> StartDetailsParses();
    // The link table of a link stream of "@Details/@Folders" (a LinkStream there): read here,
    // or taken from what was parsed ahead.
    void TakeLinkTable(const IStoragePtr &folders, int link);
    std::unique_ptr<PREPARED_DETAILS> TakeDetails(const JobFiles::FileStamp &stamp);
    void UsePreparedDetails(PREPARED_DETAILS &prepared);
    /// Notes the link streams of "@Details/@Folders" that the file lacks although the job
    /// read proves their tables held links.
    void NoteLostLinkStreams(const IStoragePtr &folders);
    bool m_detailsRead = false; // the last read found "@Details"
    bool m_matchRead = false;   // and a match table in it
    std::shared_ptr<IJobImageLookup> m_imageLookup;
    std::map<QString, QString, ObjectIDLess> m_itemNameKeys;
    std::multimap<QString, QString, NoCaseAsciiLess> m_uniqueIdIndex;
    bool m_uniqueIdIndexStale = true;
    // ---- end of details, folders and subjects ----
    // ---- Tokens, folder merge, subject order and selection ----
    struct TokenServices;
    TokenServices &Services();
    std::shared_ptr<TokenServices> m_tokenServices;
    // ---- end of tokens, folder merge, subject order and selection ----
    // ---- Part objects of the upper libraries, made on first use (Part) ----
    std::map<std::type_index, std::unique_ptr<JobPartObject>> m_partObjects;
    // ---- Matching, job properties and the print hook ----
    bool m_insertMatchRows = false;
    std::array<PrintCacheClearer, std::size_t(PrintCache::Count)> m_printCaches;
    // ---- end of matching, job properties and the print hook ----
};

/// The application-wide aspect-ratio defaults, loaded from the settings on first use (and
/// tried again on the next call when that load failed).
CAspectRatios &GetDefaultAspectRatios();
/// Copies the settings into the defaults and saves them; the save's result.
bool SetDefaultAspectRatios(const CAspectRatios &settings);
/// Edits the defaults with the aspect-ratio dialog and saves them on OK; no event.
void EditDefaultAspectRatios(IJobApplication &app);

/// "Harrowind Ostrane Job Files  (*.vqk)|*.vqk|All Files (*.*)|*.*||".
const QString &GetJobFileFilter();

/// The logged-on user's name (at most 256 characters), empty when the system gives none.
QString LoginName();
/// The computer's name without its domain, cut to 15 characters.
QString ShortHostName();

/// True when the sub-storage opens for reading; never throws for a missing element.
bool StorageExists(const IStoragePtr &parent, const QString &name);
bool StreamExists(const IStoragePtr &parent, const QString &name);
/// The storage's result; S_FALSE with no storage.
HRESULT DestroyStorageElement(const IStoragePtr &storage, const QString &name);

/// True when both paths name one existing file (same device and inode), or, when either
/// does not exist, the same absolute path.
bool IsSameJobFile(const QString &a, const QString &b);
