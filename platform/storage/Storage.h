#pragma once
// The compound file store: storages and streams in one file, byte-compatible with the
// Compound File Binary format (version 3 with 512-byte sectors, version 4 with 4096-byte
// sectors). Job files, design templates and print-job files are kept in it.
//
// How to obtain one: StgCreateDocfile / StgOpenStorage give the root storage of a file;
// elements below it come from the storage's Create*/Open* operations. Every object is held
// by std::shared_ptr; an element keeps its file open for as long as it lives.
//
// Errors are HRESULTs (platform/com/HResult.h); nothing here throws.
//
// Transactions: a root opened with STGM_TRANSACTED keeps every change out of the file's
// committed state until Commit; Revert, or releasing the root without Commit, drops them,
// and objects still open below the root then answer STG_E_REVERTED.
// Elements below a root are direct within its transaction (their Commit and Revert do
// nothing). A root opened without STGM_TRANSACTED commits on Commit and when the last
// object of the file is released. Either way a commit is crash-safe: new data, tables and
// directory go to sectors that the committed state does not use, the file is synced, then
// the header is written in one 512-byte write and synced again. A crash at any point
// leaves the previous or the new state. A change or a commit that fails (a full disk, a
// failing device) returns its error and is taken back whole: the element, its bytes and the
// file's tables are as they were before it, and a copy that fails leaves no element it made.
// Uncommitted data lives in free sectors of the file, not in memory, but for the run of it
// written last: stream writes that follow on from each other collect in memory up to 1 MiB
// and reach the file in one write (at the latest at the commit), so a record group written a
// field at a time costs a few large writes and not one write call per field.
//
// Sharing: an element of a file can be open once at a time (a second open gives
// STG_E_ACCESSDENIED). Opens of the same file, from this process or another, are checked
// against each other's access and share modes (STG_E_LOCKVIOLATION).
//
// Threads: each open file has one lock; different threads may use different elements of
// one file at the same time.

#include "platform/com/HResult.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Access, sharing and creation modes (the values the file operations have always used).
constexpr std::uint32_t STGM_READ = 0x0;
constexpr std::uint32_t STGM_WRITE = 0x1;
constexpr std::uint32_t STGM_READWRITE = 0x2;
constexpr std::uint32_t STGM_SHARE_DENY_NONE = 0x40;
constexpr std::uint32_t STGM_SHARE_DENY_READ = 0x30;
constexpr std::uint32_t STGM_SHARE_DENY_WRITE = 0x20;
constexpr std::uint32_t STGM_SHARE_EXCLUSIVE = 0x10;
constexpr std::uint32_t STGM_FAILIFTHERE = 0x0;
constexpr std::uint32_t STGM_CREATE = 0x1000;
constexpr std::uint32_t STGM_DIRECT = 0x0;
constexpr std::uint32_t STGM_TRANSACTED = 0x10000;

// Commit flags. STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE skips the syncs (tests, scratch files).
constexpr std::uint32_t STGC_DEFAULT = 0;
constexpr std::uint32_t STGC_OVERWRITE = 1;
constexpr std::uint32_t STGC_ONLYIFCURRENT = 2;
constexpr std::uint32_t STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;

// Element types of STATSTG::type.
constexpr std::uint32_t STGTY_STORAGE = 1;
constexpr std::uint32_t STGTY_STREAM = 2;

constexpr std::uint32_t STATFLAG_DEFAULT = 0;
constexpr std::uint32_t STATFLAG_NONAME = 1;

// Seek origins of IStream::Seek.
constexpr std::uint32_t STREAM_SEEK_SET = 0;
constexpr std::uint32_t STREAM_SEEK_CUR = 1;
constexpr std::uint32_t STREAM_SEEK_END = 2;

// What Stat reports about an element.
struct STATSTG {
    QString name;            // element name; for a root, the file's path; empty with STATFLAG_NONAME
    std::uint32_t type = 0;  // STGTY_STORAGE or STGTY_STREAM
    std::uint64_t size = 0;  // bytes of a stream; 0 for a storage
    std::uint64_t mtime = 0; // FILETIME values as stored (100 ns since 1601), 0 when unset
    std::uint64_t ctime = 0;
    std::uint32_t grfMode = 0; // the mode the element was opened with (0 in enumerations)
    std::uint8_t clsid[16] = {};
    std::uint32_t stateBits = 0;
};

class IStream;

class IStorage {
public:
    virtual ~IStorage() = default;

    // STGM_CREATE replaces an element of that name (STG_E_ACCESSDENIED while it is open);
    // without it an existing name gives STG_E_FILEALREADYEXISTS.
    virtual HRESULT CreateStream(const QString &name, std::uint32_t mode, std::shared_ptr<IStream> &out) = 0;
    // STG_E_FILENOTFOUND when no stream of that name exists.
    virtual HRESULT OpenStream(const QString &name, std::uint32_t mode, std::shared_ptr<IStream> &out) = 0;
    virtual HRESULT CreateStorage(const QString &name, std::uint32_t mode, std::shared_ptr<IStorage> &out) = 0;
    virtual HRESULT OpenStorage(const QString &name, std::uint32_t mode, std::shared_ptr<IStorage> &out) = 0;

    // Copies every element into dest: streams replace streams of the same name, storages are
    // merged with storages of the same name.
    virtual HRESULT CopyTo(IStorage *dest) = 0;
    // Copies or moves one element into dest under newName (STGMOVE_COPY 1, STGMOVE_MOVE 0).
    virtual HRESULT MoveElementTo(const QString &name, IStorage *dest, const QString &newName,
                                  std::uint32_t flags) = 0;

    virtual HRESULT Commit(std::uint32_t flags = STGC_DEFAULT) = 0;
    virtual HRESULT Revert() = 0;

    // The elements directly below this storage (names and sizes), in the file's order.
    virtual HRESULT EnumElements(std::vector<STATSTG> &out) = 0;
    // STG_E_FILENOTFOUND when missing; an open element (and anything open below it) becomes reverted.
    virtual HRESULT DestroyElement(const QString &name) = 0;
    // STG_E_FILEALREADYEXISTS when newName is taken; STG_E_ACCESSDENIED while the element is open.
    virtual HRESULT RenameElement(const QString &oldName, const QString &newName) = 0;
    virtual HRESULT SetClass(const std::uint8_t clsid[16]) = 0;
    virtual HRESULT SetStateBits(std::uint32_t bits, std::uint32_t mask) = 0;
    virtual HRESULT Stat(STATSTG &out, std::uint32_t flags = STATFLAG_DEFAULT) = 0;
};

class IStream {
public:
    virtual ~IStream() = default;

    virtual HRESULT Read(void *buffer, std::uint32_t count, std::uint32_t *read) = 0;
    virtual HRESULT Write(const void *buffer, std::uint32_t count, std::uint32_t *written) = 0;
    virtual HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream *dest, std::uint64_t count, std::uint64_t *read, std::uint64_t *written) = 0;
    virtual HRESULT Commit(std::uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) = 0;
    virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) = 0;
    virtual HRESULT Stat(STATSTG &out, std::uint32_t flags) = 0;
    // A second stream over the same element with its own seek pointer.
    virtual HRESULT Clone(std::shared_ptr<IStream> &out) = 0;
};

constexpr std::uint32_t STGMOVE_MOVE = 0;
constexpr std::uint32_t STGMOVE_COPY = 1;

// Format version of a new file. New files are version 4; an existing file keeps its version
// (in version 3 a stream stays at most 0x80000000 bytes; beyond, STG_E_MEDIUMFULL).
enum class CfbVersion { V3 = 3, V4 = 4 };

// Creates a compound file. mode must ask for write access; STGM_CREATE replaces an existing
// file, otherwise an existing file gives STG_E_FILEALREADYEXISTS.
HRESULT StgCreateDocfile(const QString &path, std::uint32_t mode, std::shared_ptr<IStorage> &out,
                         CfbVersion version = CfbVersion::V4);
// Opens a compound file. A file that is not one gives STG_E_INVALIDHEADER; a damaged one
// STG_E_DOCFILECORRUPT. ENOENT gives STG_E_FILENOTFOUND (STG_E_PATHNOTFOUND for a missing
// folder); EACCES, EPERM and EROFS give STG_E_ACCESSDENIED.
HRESULT StgOpenStorage(const QString &path, std::uint32_t mode, std::shared_ptr<IStorage> &out);

// CompareElementNames (below) over views of the names: a sort of many names compares them without
// a call per name.
int CompareElementNames(QStringView a, QStringView b);

// How a storage tells its elements' names apart: shorter names first, names of equal length by
// their upper-cased UTF-16 units. 0 when both name one element ("@LIST" finds "@List"), so a
// caller that files things under element names keeps apart only what this keeps apart.
int CompareElementNames(const QString &a, const QString &b);
// A hash of a name that is the same for names CompareElementNames holds equal: names filed by it
// are told apart with one look at each, and CompareElementNames settles the rare equal hashes.
std::uint64_t HashElementName(const QString &name);

// Counters kept per open file, for benchmarks and tests of what a commit costs.
struct StorageWriteStats {
    std::uint64_t bytesWritten = 0;           // every byte written to the file since it was opened
    std::uint64_t lastCommitBytesWritten = 0; // bytes written by the last commit itself
    std::uint64_t bytesRead = 0;              // every byte read from the file since it was opened
    std::uint32_t version = 0;                // 3 or 4
    std::uint32_t sectorCount = 0;            // sectors of the file, the header not counted
    std::uint32_t freeSectorCount = 0;        // sectors free in the committed state
};
// False when storage is not an element of a compound file of this store.
bool GetStorageWriteStats(IStorage *storage, StorageWriteStats &out);

// Test hook: called before each write that a commit makes (tables, directory, header), with
// the write's file offset and length. Lets crash tests stop a writer at every step.
using CommitWriteHook = std::function<void(std::uint64_t offset, std::size_t length)>;
void SetCommitWriteHook(CommitWriteHook hook);

// Test hook: asked before every write to a file of this store (stream data and a commit's own
// writes) and before every sync, with the write's offset and length (0 and 0 for a sync). A
// nonzero errno it answers fails that call as the system would (ENOSPC, EIO), without touching
// the file; 0 lets it go ahead. Lets tests fail a full disk or a failing device at every step.
enum class StorageFileCall { Write, Sync };
using StorageFaultHook = std::function<int(StorageFileCall call, std::uint64_t offset, std::size_t length)>;
void SetStorageFaultHook(StorageFaultHook hook);
