#pragma once
// The engine under the storage and stream objects: one open compound file, its sector
// tables and directory in memory, and the copy-on-write rule that keeps the committed
// state intact until the header is rewritten.
//
// In memory the truth is the list of sectors of every chain (streams, the mini stream,
// the directory, the mini FAT) and the directory entries; the FAT, the mini FAT and the
// DIFAT are rebuilt from those at each commit and compared with what the committed state
// holds, so only sectors whose contents changed are written. A sector that the committed
// state uses is never written: a change to it goes to a sector free in both states.
//
// Not part of the public interface (Storage.h); the element objects in StorageElements.cpp
// are its only users. Every member function expects the caller to hold `mutex`.

#include "platform/storage/Storage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::cfb {

constexpr std::uint32_t MAXREGSECT = 0xFFFFFFFAu;
constexpr std::uint32_t DIFSECT = 0xFFFFFFFCu;
constexpr std::uint32_t FATSECT = 0xFFFFFFFDu;
constexpr std::uint32_t ENDOFCHAIN = 0xFFFFFFFEu;
constexpr std::uint32_t FREESECT = 0xFFFFFFFFu;
constexpr std::uint32_t NOSTREAM = 0xFFFFFFFFu;
constexpr std::uint32_t MiniStreamCutoff = 4096;
constexpr std::uint32_t MiniSectorSize = 64;
constexpr std::uint32_t DirEntrySize = 128;
constexpr std::uint32_t HeaderDifatCount = 109;
constexpr std::uint32_t MaxNameLength = 31;
constexpr std::uint64_t V3MaxStreamSize = 0x80000000ull;

constexpr std::uint8_t TypeFree = 0;
constexpr std::uint8_t TypeStorage = 1;
constexpr std::uint8_t TypeStream = 2;
constexpr std::uint8_t TypeRoot = 5;

// The format's order of element names: shorter names first, names of equal length by
// their upper-cased UTF-16 units. Lookups use it, so "@LIST" finds "@List".
int CompareNames(std::u16string_view a, std::u16string_view b);

// An element's name, held in the entry itself: a name has at most MaxNameLength units, so
// the directory of a job with many thousand elements loads without an allocation per name,
// and comparing two names reads the two entries alone.
class EntryName
{
public:
    EntryName() = default;
    // Keeps the first MaxNameLength units; callers check names with ValidateName first.
    EntryName(std::u16string_view units) { Assign(units.data(), units.size()); }
    EntryName &operator=(std::u16string_view units)
    {
        Assign(units.data(), units.size());
        return *this;
    }
    void Assign(const char16_t *units, std::size_t count)
    {
        m_size = std::uint8_t(count < MaxNameLength ? count : MaxNameLength);
        for (std::size_t i = 0; i < m_size; ++i)
            m_units[i] = units[i];
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const char16_t *data() const { return m_units; }
    char16_t operator[](std::size_t i) const { return m_units[i]; }
    operator std::u16string_view() const { return {m_units, m_size}; }

private:
    std::uint8_t m_size = 0; // first: a short name and its length share the entry's first bytes
    char16_t m_units[MaxNameLength] = {};
};

// STG_E_INVALIDNAME unless 1-31 units without '/', '\\', ':' or '!': the names an element may be
// given. An element read from a file is found by whatever name it was stored under.
HRESULT ValidateName(const QString &name);

struct Entry {
    EntryName name;
    // What a directory load and a look-up read first, beside the name.
    std::uint8_t type = TypeFree;
    std::uint8_t color = 1;
    bool treeChanged = false;
    std::uint32_t parent = NOSTREAM;
    // The red-black tree as stored; rebuilt for a storage whose children changed.
    std::uint32_t left = NOSTREAM;
    std::uint32_t right = NOSTREAM;
    std::uint32_t child = NOSTREAM;
    std::uint32_t stateBits = 0;
    std::uint64_t size = 0;
    // Sectors of a stream (mini sectors while size < MiniStreamCutoff); for the root, the
    // regular sectors of the mini stream.
    std::vector<std::uint32_t> chain;
    // The ids of the children of a storage or of the root, in the format's name order of
    // their names: a flat array, which a job's open fills in order without a node or a copy
    // of the name per element, and which a look-up searches by bisection.
    std::vector<std::uint32_t> children;
    std::uint8_t clsid[16] = {};
    std::uint64_t ctime = 0;
    std::uint64_t mtime = 0;
};

// Held by every open object of one element; its existence makes the element "open".
struct OpenToken {
    std::uint32_t id = 0;
    bool reverted = false;
};

class CompoundFile : public std::enable_shared_from_this<CompoundFile> {
public:
    static HRESULT Create(const QString &path, std::uint32_t mode, CfbVersion version,
                          std::shared_ptr<CompoundFile> &out);
    static HRESULT Open(const QString &path, std::uint32_t mode, std::shared_ptr<CompoundFile> &out);
    ~CompoundFile();

    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    std::recursive_mutex mutex;

    const QString &Path() const { return m_path; }
    std::uint32_t Mode() const { return m_mode; }
    bool Writable() const { return m_writable; }
    bool Transacted() const { return m_transacted; }
    std::uint32_t Version() const { return m_version; }

    const Entry &At(std::uint32_t id) const { return m_entries[id]; }
    // NOSTREAM when missing.
    std::uint32_t Find(std::uint32_t parent, std::u16string_view name) const;
    // The first of the parent's children whose name is not before name in the format's order.
    std::vector<std::uint32_t>::const_iterator ChildBound(std::uint32_t parent, std::u16string_view name) const;
    HRESULT AddElement(std::uint32_t parent, std::u16string_view name, std::uint8_t type, std::uint32_t &id);
    // Frees the element and everything below it; open objects of them become reverted.
    HRESULT Destroy(std::uint32_t parent, std::uint32_t id);
    HRESULT Rename(std::uint32_t parent, std::uint32_t id, std::u16string_view newName);
    void SetClass(std::uint32_t id, const std::uint8_t clsid[16]);
    void SetStateBits(std::uint32_t id, std::uint32_t bits, std::uint32_t mask);
    bool IsAncestor(std::uint32_t ancestor, std::uint32_t id) const;

    HRESULT ReadAt(std::uint32_t id, std::uint64_t offset, void *buffer, std::uint32_t count, std::uint32_t &got);
    HRESULT WriteAt(std::uint32_t id, std::uint64_t offset, const void *buffer, std::uint32_t count);
    HRESULT SetSize(std::uint32_t id, std::uint64_t size);

    HRESULT Commit(std::uint32_t flags);
    // Drops every uncommitted change by reading the committed state again.
    HRESULT Revert();
    // The root object is going away: a direct file commits, a transacted one drops its changes.
    void RootReleased();

    // STG_E_ACCESSDENIED when the element is already open.
    HRESULT AcquireToken(std::uint32_t id, std::shared_ptr<OpenToken> &out);

    void Stats(StorageWriteStats &out) const;

private:
    CompoundFile() = default;

    HRESULT OpenFile(const QString &path, std::uint32_t mode, bool create);
    // A file without a name in the folder; false where the file system or /proc cannot give
    // it a name later.
    bool OpenUnnamed(const QString &folder, std::uint32_t mode);
    HRESULT InitEmpty(CfbVersion version);
    HRESULT Load();

    // Sector I/O. Offsets of regular sectors: (sector + 1) * sector size.
    std::uint64_t SectorOffset(std::uint32_t s) const { return (std::uint64_t(s) + 1) << m_shift; }
    // Reads see the bytes still waiting in the write buffer.
    HRESULT ReadBytes(std::uint64_t offset, void *buffer, std::size_t count) const;
    // A commit's own writes (commitWrite) go to the file at once, after what the buffer holds;
    // stream data collects in the buffer while it follows on or lies within what it holds.
    HRESULT WriteBytes(std::uint64_t offset, const void *buffer, std::size_t count, bool commitWrite);
    HRESULT WriteThrough(std::uint64_t offset, const std::uint8_t *p, std::size_t count);
    // Writes what the buffer holds to the file; the buffer is empty afterwards, also on failure.
    HRESULT FlushWrites();
    // Forgets what the buffer holds: uncommitted data that a revert or a close drops.
    void DropPendingWrites();
    HRESULT Sync(std::uint32_t flags);

    // Sector allocation: a sector is free when neither the working nor the committed state uses it.
    HRESULT AllocSector(std::uint32_t &s);
    void FreeSector(std::uint32_t s);
    HRESULT ResizeRegular(std::vector<std::uint32_t> &chain, std::size_t count);
    HRESULT WriteRegular(std::vector<std::uint32_t> &chain, std::uint64_t offset, const std::uint8_t *data,
                         std::size_t count);
    HRESULT ReadRegular(const std::vector<std::uint32_t> &chain, std::uint64_t offset, std::uint8_t *data,
                        std::size_t count) const;
    HRESULT AllocMini(std::uint32_t &m);
    HRESULT ResizeMini(std::vector<std::uint32_t> &chain, std::size_t count);
    HRESULT WriteMini(const std::vector<std::uint32_t> &chain, std::uint64_t offset, const std::uint8_t *data,
                      std::size_t count);
    HRESULT ReadMini(const std::vector<std::uint32_t> &chain, std::uint64_t offset, std::uint8_t *data,
                     std::size_t count) const;
    HRESULT ResizeStream(Entry &e, std::uint64_t size);

    void RebuildTree(std::uint32_t storage);
    std::vector<std::uint8_t> SerializeDirectory();
    void FreeEntry(std::uint32_t id);
    // Puts id among its parent's children in name order, and takes it out (found by its name).
    void InsertChild(std::uint32_t parent, std::uint32_t id);
    void EraseChild(std::uint32_t parent, std::uint32_t id);
    void RevertOpenTokens(std::uint32_t id);
    void RevertAllTokens();
    void DropUncommittedTail();

    int m_fd = -1;
    QString m_path;
    std::uint32_t m_mode = 0;
    bool m_writable = false;
    bool m_transacted = false;
    std::uint32_t m_version = 4;
    std::uint32_t m_shift = 12;
    std::uint32_t m_sectorSize = 4096;
    std::uint32_t m_rangeLockSector = 0;

    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_freeEntries;
    std::vector<std::uint32_t> m_dirChain;
    std::vector<std::uint32_t> m_miniFatChain;
    std::vector<std::uint32_t> m_fatSectors;
    std::vector<std::uint32_t> m_difatSectors;

    std::uint32_t m_sectorCount = 0; // sectors of the file, header excluded
    std::vector<std::uint8_t> m_used;      // working state
    std::vector<std::uint8_t> m_committed; // committed state: never written
    std::uint32_t m_hint = 0;
    std::vector<std::uint8_t> m_miniUsed;
    std::uint32_t m_miniHint = 0;

    // The committed tables as stored, to find what a commit must write.
    std::vector<std::uint8_t> m_cDir;
    std::vector<std::uint32_t> m_cFat;
    std::vector<std::uint32_t> m_cMiniFat;
    std::vector<std::uint32_t> m_cDifat;

    bool m_dirty = false;
    std::uint32_t m_committedEnd = 0; // sectors up to the last one the committed state uses
    std::uint64_t m_physicalSize = 0;
    std::uint64_t m_bytesWritten = 0;
    std::uint64_t m_lastCommitBytes = 0;

    std::unordered_map<std::uint32_t, std::weak_ptr<OpenToken>> m_open;

    // Data written between commits, not yet in the file: one run of bytes from m_pendingOffset.
    // Only sectors that the committed state does not use are ever written between commits, so
    // the committed state never depends on it; a commit writes it out before its own writes.
    std::vector<std::uint8_t> m_pending;
    std::uint64_t m_pendingOffset = 0;
};

HRESULT ErrnoToHResult(int err);

// The name a new file's empty state is written under beside `path` when the folder cannot
// hold a file without a name; the process id is part of it, so a name whose process is gone
// is known to be left over.
QString StagingNameOf(const QString &path, long pid, int attempt);

// Whether new files are first written without a name where the folder allows it (on by
// default; tests turn it off to run the staging-name path a folder without it takes).
void SetUnnamedNewFiles(bool allowed);

// Removes the staging files of `path` that processes no longer running left behind (a kill
// between naming the empty state and renaming it) once they are a minute old; they only ever
// hold an empty file.
void RemoveLeftStagingFiles(const QString &path);

// Installs the hook that SetCommitWriteHook (Storage.h) describes.
void SetCommitWriteHookImpl(CommitWriteHook hook);

} // namespace qv::cfb
