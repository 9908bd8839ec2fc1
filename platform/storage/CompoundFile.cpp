// The compound file engine's drivers: opening a file, creating one, loading its committed
// state and committing a new one. Each step is named after the layer of the format it works
// on and lives with it (CompoundFile.h lists where).

#include "platform/storage/CompoundFile.h"

#include "platform/storage/SectorTable.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::cfb {

HRESULT ErrnoToHResult(int err)
{
    return HResultFromErrno(err);
}

// ---------------------------------------------------------------------------------------
// Opening and creating.

HRESULT CompoundFile::OpenFile(const QString &path, std::uint32_t mode, bool create)
{
    m_path = path;
    m_mode = mode;
    m_writable = (mode & 3) != STGM_READ;
    m_transacted = (mode & STGM_TRANSACTED) != 0;
    const QByteArray native = QFile::encodeName(path);
    int flags = O_CLOEXEC | (m_writable ? O_RDWR : O_RDONLY);
    if (create)
        flags |= O_CREAT | ((mode & STGM_CREATE) ? 0 : O_EXCL);
    m_fd = ::open(native.constData(), flags, 0666);
    if (m_fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            const QFileInfo dir(QFileInfo(path).absolutePath());
            if (!dir.isDir())
                return STG_E_PATHNOTFOUND;
        }
        return ErrnoToHResult(err);
    }
    struct stat st = {};
    if (fstat(m_fd, &st) != 0)
        return ErrnoToHResult(errno);
    if (!S_ISREG(st.st_mode))
        return STG_E_ACCESSDENIED;
    m_physicalSize = std::uint64_t(st.st_size);
    return ApplyShareLocks(m_fd, mode);
}

HRESULT CompoundFile::Create(const QString &path, std::uint32_t mode, CfbVersion version,
                             std::shared_ptr<CompoundFile> &out)
{
    out.reset();
    if ((mode & 3) == STGM_READ)
        return STG_E_ACCESSDENIED;
    // The empty state is written under a new name beside the chosen one and renamed over it
    // once it is on disk: a kill or a failure on the way never leaves a file under the chosen
    // name that does not open, and never touches a file that was there before.
    bool exists = false;
    std::uint32_t permissions = 0;
    HRESULT hr = CheckCreateTarget(path, mode, exists, permissions);
    if (FAILED(hr))
        return hr;
    std::shared_ptr<CompoundFile> f(new CompoundFile);
    bool unnamed = false;
    QString staging;
    hr = f->OpenStaging(path, mode, exists, unnamed, staging);
    if (FAILED(hr))
        return hr;
    QByteArray stagingName = QFile::encodeName(staging);
    auto fail = [&](HRESULT why) {
        ::close(f->m_fd);
        f->m_fd = -1;
        if (!stagingName.isEmpty())
            ::unlink(stagingName.constData());
        return why;
    };
    // A replaced file keeps its permissions.
    if (exists)
        (void)::fchmod(f->m_fd, mode_t(permissions));
    f->m_physicalSize = 0;
    hr = f->InitEmpty(version);
    if (FAILED(hr))
        return fail(hr);
    hr = f->PublishNewFile(path, exists, unnamed, stagingName);
    if (FAILED(hr))
        return fail(hr);
    // The new name is made durable with the folder.
    SyncFolder(QFileInfo(path).absolutePath());
    f->m_path = path;
    f->m_mode = mode;
    out = std::move(f);
    return S_OK;
}

HRESULT CompoundFile::Open(const QString &path, std::uint32_t mode, std::shared_ptr<CompoundFile> &out)
{
    out.reset();
    std::shared_ptr<CompoundFile> f(new CompoundFile);
    HRESULT hr = f->OpenFile(path, mode, false);
    if (FAILED(hr))
        return hr;
    hr = f->Load();
    if (FAILED(hr))
        return hr;
    out = std::move(f);
    return S_OK;
}

CompoundFile::~CompoundFile()
{
    if (m_fd < 0)
        return;
    if (m_writable && !m_entries.empty()) {
        if (!m_transacted && m_dirty)
            Commit(STGC_DEFAULT);
        else if (m_transacted)
            DropUncommittedTail();
    }
    ::close(m_fd);
}

HRESULT CompoundFile::InitEmpty(CfbVersion version)
{
    m_version = std::uint32_t(version);
    m_shift = m_version == 3 ? 9 : 12;
    m_sectorSize = 1u << m_shift;
    m_rangeLockSector = std::uint32_t(0x7FFFFF00u >> m_shift) - 1;
    m_entries.clear();
    m_entries.resize(1);
    Entry &root = m_entries[0];
    root.name = u"Root Entry";
    root.type = TypeRoot;
    root.treeChanged = true;
    m_dirty = true;
    // The empty state is written and synced at once, so the file is a valid compound file
    // from the start, and it is a committed state like any other: the first save goes
    // through the same shadow paging as every later one (new sectors, synced, then the
    // header), so a crash during it leaves the empty job, never a file that does not open.
    std::vector<std::uint8_t> header(m_sectorSize, 0);
    HRESULT hr = WriteBytes(0, header.data(), header.size(), false);
    if (FAILED(hr))
        return hr;
    return Commit(STGC_DEFAULT);
}

// ---------------------------------------------------------------------------------------
// Loading and checking a file, a layer at a time: the header, the DIFAT and the FAT, the
// directory and its trees, the mini stream, the streams' chains. Every number taken from the
// file is checked against the file before use (SectorTable.h).

HRESULT CompoundFile::Load()
{
    m_entries.clear();
    m_freeEntries.clear();
    m_dirChain.clear();
    m_miniFatChain.clear();
    m_fatSectors.clear();
    m_difatSectors.clear();
    m_open.clear();
    m_dirty = false;
    m_hint = 0;
    m_miniHint = 0;

    FileHeader header;
    HRESULT hr = ReadHeader(header);
    if (FAILED(hr))
        return hr;
    SectorClaims claims(header.fileSectors, m_cFat);
    DirectoryLinks links;
    if (FAILED(hr = ReadDifat(header, claims)) || FAILED(hr = ReadFat(header))
        || FAILED(hr = ReadDirectory(header, claims, links)) || FAILED(hr = WalkTrees(links))
        || FAILED(hr = FillChildren(links)) || FAILED(hr = ReadMiniStream(header, claims, links))
        || FAILED(hr = ReadStreamChains(header, claims, links)))
        return hr;
    MarkSectorsInUse(header.fileSectors);
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Commit by shadow paging: the tables and the directory of the new state go to sectors that
// the committed state does not use, and reach the disk before the header that points at them.

HRESULT CompoundFile::Commit(std::uint32_t flags)
{
    if (!m_writable)
        return m_dirty ? STG_E_ACCESSDENIED : S_OK;
    if (!m_dirty)
        return S_OK;
    m_lastCommitBytes = 0;
    // What the commit changes in the working state (the tables' places, the mini stream's
    // end, the sectors in use), put back when it fails.
    const std::vector<std::uint8_t> used = m_used;
    const std::vector<std::uint8_t> miniUsed = m_miniUsed;
    const std::uint32_t sectorCount = m_sectorCount;
    const std::uint32_t hint = m_hint;
    const std::uint32_t miniHint = m_miniHint;
    const std::vector<std::uint32_t> rootChain = m_entries[0].chain;
    const std::vector<std::uint32_t> dirChain = m_dirChain;
    const std::vector<std::uint32_t> miniFatChain = m_miniFatChain;
    const std::vector<std::uint32_t> fatSectors = m_fatSectors;
    const std::vector<std::uint32_t> difatSectors = m_difatSectors;
    StagedWrites writes;
    std::vector<std::uint8_t> dir;
    std::vector<std::uint32_t> miniFat;
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> difat;
    bool headerWritten = false;
    const auto fail = [&](HRESULT why) {
        const std::uint32_t triedCount = m_sectorCount;
        m_used = used;
        m_committed.resize(sectorCount);
        m_sectorCount = sectorCount;
        m_hint = hint;
        m_miniUsed = miniUsed;
        m_miniHint = miniHint;
        m_entries[0].chain = rootChain;
        m_dirChain = dirChain;
        m_miniFatChain = miniFatChain;
        m_fatSectors = fatSectors;
        m_difatSectors = difatSectors;
        if (headerWritten) {
            // The header was written (and it or its sync failed): the file may hold the new
            // state or the old one. Until a commit succeeds, neither state's sectors are written.
            if (triedCount > m_sectorCount) {
                m_used.resize(triedCount, 0);
                m_committed.resize(triedCount, 0);
                if (m_rangeLockSector >= sectorCount && m_rangeLockSector < triedCount)
                    m_used[m_rangeLockSector] = 1;
                m_sectorCount = triedCount;
            }
            for (std::uint32_t s = 0; s < triedCount && s < fat.size(); ++s) {
                if (fat[s] != FREESECT) {
                    m_committed[s] = 1;
                    m_committedEnd = std::max(m_committedEnd, s + 1);
                }
            }
        }
        return why;
    };
    // No sector the commit gives back (the mini stream's free tail, the directory's or a table's
    // sector it moves or drops) is taken again by it: the directory's growth and the moved
    // table sectors go to sectors that were free before it.
    m_committing = true;
    const auto endCommit = qScopeGuard([this] { m_committing = false; });
    HRESULT hr = TrimMiniStream();
    if (FAILED(hr))
        return fail(hr);
    RebuildChangedTrees();

    // The directory and the mini FAT first; then the FAT and the DIFAT, which list every
    // sector, their own too.
    if (FAILED(hr = StageDirectory(dir, writes)) || FAILED(hr = StageMiniFat(miniFat, writes))
        || FAILED(hr = PlaceFatAndDifat(fat, difat)))
        return fail(hr);
    StageTableSectors(m_fatSectors, fat, writes);
    StageTableSectors(m_difatSectors, difat, writes);

    if (FAILED(hr = WriteStaged(writes, flags)))
        return fail(hr);
    headerWritten = true;
    if (FAILED(hr = WriteHeader(flags)))
        return fail(hr);
    AdoptCommittedState(std::move(dir), std::move(fat), std::move(miniFat), std::move(difat));
    GiveBackFreeTail();
    return S_OK;
}

HRESULT CompoundFile::Revert()
{
    RevertAllTokens();
    if (!m_dirty)
        return S_OK;
    DropPendingWrites();
    HRESULT hr = Load();
    if (FAILED(hr)) {
        // The committed state no longer reads (the file was damaged behind our back): keep
        // an empty, read-only root so that the objects still held fail cleanly.
        m_entries.assign(1, Entry());
        m_entries[0].type = TypeRoot;
        m_entries[0].name = u"Root Entry";
        m_freeEntries.clear();
        m_writable = false;
        m_dirty = false;
        return hr;
    }
    DropUncommittedTail();
    return hr;
}

void CompoundFile::RootReleased()
{
    if (!m_writable)
        return;
    if (m_transacted) {
        // Open elements below a dropped transaction are reverted; the file closes when they go.
        RevertAllTokens();
        m_dirty = false;
    } else {
        Commit(STGC_DEFAULT);
    }
}

void CompoundFile::Stats(StorageWriteStats &out) const
{
    out.bytesWritten = m_bytesWritten;
    out.lastCommitBytesWritten = m_lastCommitBytes;
    out.bytesRead = m_bytesRead;
    out.version = m_version;
    out.sectorCount = m_sectorCount;
    std::uint32_t freeCount = 0;
    for (std::uint32_t s = 0; s < m_sectorCount; ++s)
        freeCount += m_committed[s] ? 0 : 1;
    out.freeSectorCount = freeCount;
}

} // namespace qv::cfb
