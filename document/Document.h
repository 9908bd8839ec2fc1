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
#include "document/JobApplication.h"
#include "document/JobCollections.h"
#include "document/JobParts.h"
#include "platform/com/Guid.h"
#include "platform/storage/Storage.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace jvq {
class Archive;
}
namespace jvqImage {
class IBitmapEvents;
}
class CAspectRatios;
using IStoragePtr = std::shared_ptr<IStorage>;
using IStreamPtr = std::shared_ptr<IStream>;
// ---- Image store types (images/), for the document's image members ----
class CImagesList;
class CBitmapCache;
class CImageStore;
struct IMPORT_ADJUST;
struct CROPSCALE;
struct COLORCORRECT;
struct CHROMAKEY;
struct ID_LIST;
namespace jvqImage {
class IBitmap;
}
// ---- end of image store types ----

class CTheDocument : public EventSource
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

        /// Fills the record for the running program and this user and computer, now.
        void Build();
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
    /// The job's notes, kept by the notes part of the file.
    const QString &Notes() const { return m_notes; }
    bool NotesChanged() const { return m_notesChanged; }
    void SetNotes(const QString &notes, bool changed = true)
    {
        m_notes = notes;
        m_notesChanged = changed;
    }
    CAspectRatios &GetAspectRatios() { return *m_aspectRatios; }
    const CAspectRatios &GetAspectRatios() const { return *m_aspectRatios; }

    // The job's folders, subjects, their links and labels, and the match table.
    JOB_COLLECTIONS &Collections() { return m_collections; }
    CMatchTable &MatchTable() { return m_collections.matchTable; }

    // Carrying matched objects or images along the match table (the Match mode's Move and
    // Slide, matching onto a taken row); each raises its match events and marks the job
    // modified. A row id argument may be empty for the position after the last row.
    void ShiftMatchesForward(CMatchTable::ITERATOR position, const CMatchTable::MATCHED_WITH &with);
    void ShiftMatchesBack(CMatchTable::ITERATOR position, const CMatchTable::MATCHED_WITH &with);
    void ShiftImagesRight(CMatchTable::ITERATOR position, std::int32_t number);
    bool CanMoveMatchesRightAt(const CMatchTable::ITERATOR &position);
    bool CanMoveMatchesLeftAt(const CMatchTable::ITERATOR &position);
    bool MoveMatchesRightAt(const CMatchTable::ITERATOR &position);
    bool MoveMatchesLeftAt(const CMatchTable::ITERATOR &position);
    bool MoveMatchesRightFrom(const QString &rowId);
    bool MoveMatchesLeftFrom(const QString &rowId);
    bool SlideMatchesRight(const QString &rowId);
    bool SlideMatchesLeft(const QString &rowId);
    bool CanMoveMatchesRightFrom(const QString &rowId);
    bool CanMoveMatchesLeftFrom(const QString &rowId);
    bool CanSlideMatchesRight(const QString &rowId);
    bool CanSlideMatchesLeft(const QString &rowId);
    /// Runs the aspect-ratio dialog on the job's settings; OK announces the change and marks
    /// the job modified.
    void EditAspectRatios();

    /// Serialises the image store's access to the job file's image storage.
    std::recursive_mutex &StorageLock() { return m_storageLock; }

    // Parts.
    JobPartTable &Parts() { return m_parts; }
    void SetPart(JobPart place, JobPartOps ops) { m_parts[place] = std::move(ops); }

    // Storage helpers for part readers and writers. A missing element that may not be
    // created (create false, or a read-only job) throws STG_E_FILENOTFOUND.
    IStoragePtr RootStorage() const { return m_root; }
    IStoragePtr OpenStorage(const IStoragePtr &parent, const QString &name, bool create);
    IStreamPtr OpenStream(const IStoragePtr &parent, const QString &name, bool create);

    // The whole job in and out of the root storage.
    void ReadFile();
    void WriteFile();

    // Life cycle. Each returns false when refused (frozen, cancelled) and throws on errors.
    bool NewFile();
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
    /// Closes the job and rewrites its file compactly; false with no job or a refused close.
    bool CloseAndCompact();

    /// Points the template catalogues at the open job's folders again, after a temporary
    /// document (a merged job, a job whose settings are imported) pointed them at its own.
    void ReapplyTemplateFolders();

    /// Reads the job file at path read-only into a temporary document: nothing is shown,
    /// no catalogue, workspace or message step runs. Throws what an open would throw.
    void QuietRead(const QString &path);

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
    /// UI thread it runs pending paints and timers but holds user input back until the file
    /// operation is over; file operations started from inside it are refused. Returns 1
    /// (continue).
    int BitmapProgress();
    /// True while any document's progress callback is running its event loop.
    static bool InsideProgressPump();
    /// The document's answer to a bitmap's notifications (Advise it on a bitmap): start and
    /// end go on at once, progress runs BitmapProgress. Calls after the document is gone
    /// only answer 1.
    std::shared_ptr<jvqImage::IBitmapEvents> BitmapEventsSink() const;

    // ---- Images: records, stored bitmaps, display and full-quality bitmaps, adjustments ----
    // Defined in images/, which also registers the images part of the job file, so the
    // document library does not link the image store. An id the job does not hold throws
    // E_INVALIDARG from the images list unless a query below says otherwise. Every change
    // raises its image event (images/ImageEvents.h) and marks the job modified.
    using ImageBitmap = std::shared_ptr<jvqImage::IBitmap>;
    /// A new image id and the draft stored under it (null when no bitmap was given).
    struct IMAGEBITMAP {
        QString id;
        ImageBitmap draft;
    };
    /// The store behind these members: images list, bitmap cache, options, undo ring.
    CImageStore &ImageStore();
    CImagesList &GetImagesList();
    CBitmapCache &GetBitmapCache();

    // The images part of the job file: "@Images-Individual" with "@List" and one storage
    // "-" + id per image that has bitmaps.
    static QString GetImagesStorageName();
    IStoragePtr OpenImagesStorage();
    void LoadImages();
    void SaveImagesList();
    /// Empties the bitmap cache, the images list and the chroma-key undo ring.
    void ClearImages();
    IMAGEBITMAP CreateImageBitmaps(const ImageBitmap &bitmap, bool previewOnly, const IMPORT_ADJUST &adjust);
    ImageBitmap StoreImageBitmaps(const QString &id, bool previewOnly, const IMPORT_ADJUST &adjust,
                                  const ImageBitmap &bitmap);
    ImageBitmap RewriteImageBitmaps(const QString &id, bool previewOnly, const IMPORT_ADJUST &adjust,
                                    const ImageBitmap &bitmap);
    void WriteDraftBitmap(const QString &id, const ImageBitmap &bitmap);
    ImageBitmap ReadStoredBitmap(const QString &id, bool final);
    /// Failures are ignored.
    void DeleteImageStorage(const QString &id);
    /// Gives the storage of newId the name of oldId's; a failure throws CMyException.
    void RenameImageStorage(const QString &oldId, const QString &newId);
    /// Failures are ignored.
    void CopyImageStorage(const QString &newId, const QString &sourceId);
    void CopyImageStorageFrom(CTheDocument &other, const QString &id);

    // Disk files and bitmaps. Kinds of the display bitmap: 0 the cached draft as read, 1 and 3
    // processed without chroma key, 2 and 4 with it when the key gives one.
    QString GetImageFilePath(const QString &id);
    /// Beside the stored path, the image search paths, the job's folder and its "#images".
    QString ResolveImagePath(const QString &path);
    ImageBitmap OpenImageFile(const QString &id);
    /// Null for a blank placeholder.
    ImageBitmap GetImageBitmap(const QString &id, int kind);
    ImageBitmap GetCachedImageBitmap(const QString &id, int kind);
    /// Full quality, made afresh for each call; null for a blank or when a step fails.
    ImageBitmap RenderImageBitmap(const QString &id);

    // Queries.
    bool IsImageBlank(const QString &id);
    /// Empty for an unknown id.
    QString GetImageDisplayName(const QString &id, bool withExtension);
    ID_LIST FindImagesByFileName(const QString &name);
    /// 0 for an unknown id.
    std::int32_t GetImageNumber(const QString &id);
    /// Empty for an unknown id.
    QString GetImageFileName(const QString &id);
    CROPSCALE GetImageCropScale(const QString &id);
    COLORCORRECT GetImageColorCorrect(const QString &id);
    CHROMAKEY GetImageChromaKey(const QString &id);
    std::int32_t GetImageRotation(const QString &id);
    IMPORT_ADJUST GetImageCorrection(const QString &id);
    bool IsImageOff(const QString &id);
    bool IsImageTagged(const QString &id);
    bool IsImageMaskOn(const QString &id);
    bool IsImageBackgroundOn(const QString &id);
    bool IsImageLinked(const QString &id);

    // Adjustments and status.
    void SetImageCropScale(const QString &id, const CROPSCALE &cropScale);
    void SetImageColorCorrect(const QString &id, const COLORCORRECT &colorCorrect);
    /// Nothing happens for a key equal to the current one.
    void SetImageChromaKey(const QString &id, const CHROMAKEY &key);
    /// Tenths of a degree, counter-clockwise; the rotation stays within -359..359.
    void RotateImageSlightly(const QString &id, std::int32_t delta);
    /// n quarter turns counter-clockwise of the stored draft and the stored correction.
    void RotateImageQuarterTurns(const QString &id, std::int32_t turns);
    void RotateImageLeft(const QString &id);
    void RotateImage180(const QString &id);
    void RotateImageRight(const QString &id);
    void SetImageOff(const QString &id, bool on);
    void SetImageTagged(const QString &id, bool on);
    /// The record's new flags.
    std::uint32_t SetImageMaskOn(const QString &id, bool on);
    std::uint32_t SetImageBackgroundOn(const QString &id, bool on);
    /// Rebuilds a preview-only image's draft from its disk file; false when nothing was done.
    bool RefreshImageFromDisk(const QString &id);
    void ReplaceImageBitmap(const QString &id, const ImageBitmap &bitmap);

    // Chroma-key undo: a ring of 16 steps, each the key changes of one action.
    void RecordChromaKeyUndo(const QString &id, const CHROMAKEY &oldKey, const CHROMAKEY &newKey);
    void BeginChromaKeyUndoStep();
    bool CanUndoChromaKey();
    bool CanRedoChromaKey();
    void UndoChromaKey();
    void RedoChromaKey();
    // ---- end of images ----

private:
    friend class FreezeGuard;
    struct Remembered;

    bool Refused() const;
    void ReleaseRoot();
    void ReadHeader(IStoragePtr root);
    void ReadUsage(IStoragePtr root);
    void ReadAttributes(IStoragePtr root);
    void WriteHeader();
    void WriteUsage();
    void WriteAttributes();
    void CallReaders();
    void CallWriters();
    void CallClears();
    void CommitRoot();
    void FireSelectionEvents(const QString &oldPackSet, const QString &oldTemplateFolder);
    void SetTitle();
    void AfterOpenCommand();
    void ReportCurrentException();
    template <class F>
    bool RunCommand(F &&steps);

    IJobApplication *m_app;
    std::unique_ptr<IJobApplication> m_ownApp;
    JobPartTable m_parts;

    QString m_path;
    QString m_tempPath;
    GUID m_identity;
    QString m_headerText;
    USAGE m_creation;
    USAGE m_lastSave;
    std::uint32_t m_openCounter = 0;
    bool m_open = false;
    bool m_readOnly = false;
    int m_guardDepth = 0;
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
    QString m_packSetName;
    QString m_notes;
    bool m_notesChanged = false;
    bool m_quiet = false;
    QStringList m_busyTexts;
    std::unique_ptr<CAspectRatios> m_aspectRatios;
    JOB_COLLECTIONS m_collections;
    class XBitmapEventsSink;
    std::shared_ptr<XBitmapEventsSink> m_bitmapEvents;
    // ---- Images: made on first use by the image store ----
    std::shared_ptr<CImageStore> m_imageStore;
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

/// True when the sub-storage opens for reading; never throws for a missing element.
bool StorageExists(const IStoragePtr &parent, const QString &name);
bool StreamExists(const IStoragePtr &parent, const QString &name);
/// The storage's result; S_FALSE with no storage.
HRESULT DestroyStorageElement(const IStoragePtr &storage, const QString &name);

/// True when both paths name one existing file (same device and inode), or, when either
/// does not exist, the same absolute path.
bool IsSameJobFile(const QString &a, const QString &b);
