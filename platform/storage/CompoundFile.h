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
//
// The engine's members are defined by the layer of the format they belong to:
// - CompoundFile.cpp: opening and creating a file, and the drivers of Load and Commit;
// - SectorTable.cpp (SectorTable.h): the header, the DIFAT and the FAT, sector allocation,
//   runs of sectors, the mini stream, and the data of streams;
// - DirectoryTree.cpp (DirectoryTree.h): the entries, their names and order, the walk of the
//   stored trees and their rebuilding, the elements' operations;
// - ShareLocks.cpp (ShareLocks.h): share locks between opens, one open object per element;
// - CommitJournal.cpp (CommitJournal.h): a new file's staging, the write buffer, the commit's
//   writes, syncs and header;
// CfbFormat.h holds the format's numbers and byte order.

#include "platform/storage/CfbFormat.h"
#include "platform/storage/CommitJournal.h"
#include "platform/storage/DirectoryTree.h"
#include "platform/storage/ShareLocks.h"
#include "platform/storage/Storage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::cfb {

struct FileHeader;
struct SectorClaims;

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

    // All or nothing as well: a commit that fails leaves the working state as it was before it,
    // and once its header may have reached the file, the sectors that header points at are
    // kept out of every later change until a commit succeeds.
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

    // Opening (CompoundFile.cpp): the file with its share locks, a new file's empty state, and
    // the committed state read from the file.
    HRESULT OpenFile(const QString &path, std::uint32_t mode, bool create);
    HRESULT InitEmpty(CfbVersion version);
    HRESULT Load();

    // Sector table (SectorTable.cpp). Offsets of regular sectors: (sector + 1) * sector size.
    std::uint64_t SectorOffset(std::uint32_t s) const { return (std::uint64_t(s) + 1) << m_shift; }
    // Loading: the header, checked against the file's size; the DIFAT and the FAT; the mini
    // stream and the mini FAT; every stream's chain; then which sectors each state uses.
    HRESULT ReadHeader(FileHeader &header);
    HRESULT ReadDifat(const FileHeader &header, SectorClaims &claims);
    HRESULT ReadFat(const FileHeader &header);
    HRESULT ReadMiniStream(const FileHeader &header, SectorClaims &claims, const DirectoryLinks &links);
    HRESULT ReadStreamChains(const FileHeader &header, SectorClaims &claims, const DirectoryLinks &links);
    void MarkSectorsInUse(std::uint32_t fileSectors);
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
    // A change of a stream (a resize, a move across the mini-stream cutoff, a write) is all or
    // nothing: while one runs, every sector and mini sector it takes or gives back and the first
    // value of every place of a chain it changes are noted, and a change that fails part-way is
    // taken back whole (its entry, its chain, the mini stream's chain and both allocation
    // tables as they were). Sectors it wrote were free before it and are free again; sectors
    // it gives back stay taken until it ends, so it never writes into one of them (a failed
    // cut into the mini stream would otherwise find its old sectors holding the mini stream).
    // A write that replaces bytes of the stream keeps them first; taken back, they are put
    // where they were (sectors of the committed state are never written: a change copies
    // them, and taking it back returns to them).
    class StreamChange;
    void NoteChainSize(std::vector<std::uint32_t> &chain);
    void NoteChainPlace(std::vector<std::uint32_t> &chain, std::size_t i);
    void PutBackBytes(const Entry &e, std::uint64_t offset, const std::vector<std::uint8_t> &bytes);
    bool InCommittedSectors(const Entry &e, std::uint64_t from, std::uint64_t to) const;
    void PutBackAt(std::uint64_t fileOffset, const std::uint8_t *p, std::size_t count);
    // Committing: the tables of the new state, each sector of them placed where the committed
    // state does not hold it (SectorTable.h) and staged for writing when its location is new.
    HRESULT TrimMiniStream();
    template <class Table>
    HRESULT PlaceTableSector(std::vector<std::uint32_t> &chain, std::size_t i, const Table &now,
                             const Table &committed, bool &moved);
    HRESULT StageMiniFat(std::vector<std::uint32_t> &miniFat, StagedWrites &writes);
    HRESULT PlaceFatAndDifat(std::vector<std::uint32_t> &fat, std::vector<std::uint32_t> &difat);
    void BuildFat(std::vector<std::uint32_t> &fat) const;
    void BuildDifat(std::vector<std::uint32_t> &difat) const;
    void StageTableSectors(const std::vector<std::uint32_t> &where, const std::vector<std::uint32_t> &table,
                           StagedWrites &writes) const;
    void EncodeHeader(std::uint8_t (&h)[512]) const;

    // Directory tree (DirectoryTree.cpp).
    // Loading: the entries read from the directory's sectors, the stored trees walked from the
    // root, each storage's children listed in name order.
    HRESULT ReadDirectory(const FileHeader &header, SectorClaims &claims, DirectoryLinks &links);
    HRESULT WalkTrees(DirectoryLinks &links);
    HRESULT FillChildren(DirectoryLinks &links);
    void RebuildTree(std::uint32_t storage);
    void RebuildChangedTrees();
    std::vector<std::uint8_t> SerializeDirectory();
    HRESULT StageDirectory(std::vector<std::uint8_t> &dir, StagedWrites &writes);
    void FreeEntry(std::uint32_t id);
    // Puts id among its parent's children in name order, and takes it out (found by its name).
    void InsertChild(std::uint32_t parent, std::uint32_t id);
    void EraseChild(std::uint32_t parent, std::uint32_t id);

    // Open elements (ShareLocks.cpp).
    void RevertOpenTokens(std::uint32_t id);
    void RevertAllTokens();

    // Commit journal (CommitJournal.cpp).
    // A new file: whether it may be made, its empty state opened without a name or under a
    // staging name, then given its name.
    static HRESULT CheckCreateTarget(const QString &path, std::uint32_t mode, bool &exists,
                                     std::uint32_t &permissions);
    HRESULT OpenStaging(const QString &path, std::uint32_t mode, bool exists, bool &unnamed, QString &staging);
    // A file without a name in the folder; false where the file system or /proc cannot give
    // it a name later.
    bool OpenUnnamed(const QString &folder, std::uint32_t mode);
    HRESULT PublishNewFile(const QString &path, bool exists, bool unnamed, QByteArray &stagingName);
    // Reads see the bytes still waiting in the write buffer.
    HRESULT ReadBytes(std::uint64_t offset, void *buffer, std::size_t count) const;
    // A commit's own writes (commitWrite) go to the file at once, after what the buffer holds;
    // stream data collects in the buffer while it follows on or lies within what it holds.
    HRESULT WriteBytes(std::uint64_t offset, const void *buffer, std::size_t count, bool commitWrite);
    HRESULT WriteThrough(std::uint64_t offset, const std::uint8_t *p, std::size_t count);
    // Asks the system to begin writing stream data just written to the disk (no wait, no promise).
    void StartWriteback(std::uint64_t offset, std::size_t count);
    // Writes what the buffer holds to the file; the buffer is empty afterwards, also on failure.
    HRESULT FlushWrites();
    // Forgets what the buffer holds: uncommitted data that a revert or a close drops.
    void DropPendingWrites();
    HRESULT Sync(std::uint32_t flags);
    // A commit's writes: the buffered data, the staged sectors, synced; then the header, synced;
    // then the new state is the committed one, and free sectors at the end go back.
    HRESULT WriteStaged(StagedWrites &writes, std::uint32_t flags);
    HRESULT WriteHeader(std::uint32_t flags);
    void AdoptCommittedState(std::vector<std::uint8_t> dir, std::vector<std::uint32_t> fat,
                             std::vector<std::uint32_t> miniFat, std::vector<std::uint32_t> difat);
    void GiveBackFreeTail();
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
    mutable std::uint64_t m_bytesRead = 0;

    std::unordered_map<std::uint32_t, std::weak_ptr<OpenToken>> m_open;

    // Data written between commits, not yet in the file: one run of bytes from m_pendingOffset.
    // Only sectors that the committed state does not use are ever written between commits, so
    // the committed state never depends on it; a commit writes it out before its own writes.
    std::vector<std::uint8_t> m_pending;
    std::uint64_t m_pendingOffset = 0;

    StreamChange *m_change = nullptr; // the stream change running, whose steps are noted
    bool m_committing = false;        // a commit runs: the sectors it gives back stay taken
};

HRESULT ErrnoToHResult(int err);

} // namespace qv::cfb
