// The commit journal: how a new file gets its name, how stream data reaches the file through
// the write buffer, and how a commit's writes, syncs and header make its new state durable.

#include "platform/storage/CompoundFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::cfb {

namespace {

CommitWriteHook &Hook()
{
    static CommitWriteHook hook;
    return hook;
}

StorageFaultHook &FaultHook()
{
    static StorageFaultHook hook;
    return hook;
}

// The errno the fault hook gives the call (0: none, or no hook).
int InjectedFault(StorageFileCall call, std::uint64_t offset, std::size_t length)
{
    const StorageFaultHook &hook = FaultHook();
    return hook ? hook(call, offset, length) : 0;
}

std::atomic<bool> g_unnamedNewFiles{true};

} // namespace

void SetCommitWriteHookImpl(CommitWriteHook hook) { Hook() = std::move(hook); }

void SetStorageFaultHookImpl(StorageFaultHook hook) { FaultHook() = std::move(hook); }

void SetUnnamedNewFiles(bool allowed)
{
    g_unnamedNewFiles = allowed;
}

// ---------------------------------------------------------------------------------------
// A new file's way to its name.

HRESULT CompoundFile::CheckCreateTarget(const QString &path, std::uint32_t mode, bool &exists,
                                        std::uint32_t &permissions)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat existing = {};
    exists = ::stat(target.constData(), &existing) == 0;
    if (exists && !(mode & STGM_CREATE))
        return STG_E_FILEALREADYEXISTS;
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            return STG_E_ACCESSDENIED;
        // A file another open holds is not replaced: its share locks are asked as an open
        // of the same mode would ask them (the probe's own locks go with its descriptor).
        CompoundFile probe;
        const HRESULT held = probe.OpenFile(path, mode & ~std::uint32_t(STGM_CREATE), false);
        if (FAILED(held))
            return held;
        permissions = std::uint32_t(existing.st_mode & 07777);
    } else if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        return STG_E_PATHNOTFOUND;
    }
    return S_OK;
}

HRESULT CompoundFile::OpenStaging(const QString &path, std::uint32_t mode, bool exists, bool &unnamed, QString &staging)
{
    // The empty state is written into a file without a name where the folder allows it, so a
    // kill while it is written leaves nothing behind; elsewhere under a staging name.
    unnamed = OpenUnnamed(QFileInfo(path).absolutePath(), mode & ~std::uint32_t(STGM_CREATE));
    // Staging names are only ever left by a replacing creation or where files cannot be
    // made without a name: only then is the folder looked through (a print run makes many
    // new files in one folder).
    if (exists || !unnamed)
        RemoveLeftStagingFiles(path);
    HRESULT hr = unnamed ? S_OK : STG_E_FILEALREADYEXISTS;
    for (int attempt = 0; attempt < 100 && hr == STG_E_FILEALREADYEXISTS; ++attempt) {
        staging = StagingNameOf(path, long(::getpid()), attempt);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        hr = OpenFile(staging, mode & ~std::uint32_t(STGM_CREATE), true);
    }
    return hr;
}

bool CompoundFile::OpenUnnamed(const QString &folder, std::uint32_t mode)
{
#ifdef O_TMPFILE
    if (!g_unnamedNewFiles || ::access("/proc/self/fd", X_OK) != 0)
        return false;
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_mode = mode;
    m_writable = true;
    m_transacted = (mode & STGM_TRANSACTED) != 0;
    m_physicalSize = 0;
    // Nobody else can reach the file yet; its locks are those an open of it would hold.
    (void)ApplyShareLocks(m_fd, mode);
    return true;
#else
    (void)folder;
    (void)mode;
    return false;
#endif
}

QString StagingNameOf(const QString &path, long pid, int attempt)
{
    return path + QStringLiteral(".~new%1-%2").arg(pid).arg(attempt);
}

void RemoveLeftStagingFiles(const QString &path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QStringLiteral(".~new");
    QDir folder(target.absolutePath());
    const QStringList names =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString rest = name.mid(prefix.size());
        const qsizetype dash = rest.indexOf(u'-');
        bool pidOk = false, attemptOk = false;
        const long pid = dash > 0 ? rest.left(dash).toLong(&pidOk) : 0;
        (void)rest.mid(dash + 1).toInt(&attemptOk);
        if (!pidOk || !attemptOk || pid <= 0 || pid == long(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // its process may still be writing it
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        struct stat st = {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // An empty state is a few sectors; anything larger is not one of ours. A minute
        // old: not a staging file of another machine on a shared folder being written now.
        if (st.st_size > 64 * 1024 || std::time(nullptr) - st.st_mtime < 60)
            continue;
        ::unlink(native.constData());
    }
}

// The whole empty state is on disk: the file gets its name. stagingName is the name the file
// was written under (empty when it has none), and the name left to remove if this fails.
HRESULT CompoundFile::PublishNewFile(const QString &path, bool exists, bool unnamed, QByteArray &stagingName)
{
    const QByteArray target = QFile::encodeName(path);
    if (unnamed) {
        // A new name is linked, so a file that appeared meanwhile is not replaced; a replaced
        // file is renamed over from a staging name, the one moment a kill can leave a file
        // beside it.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (!exists) {
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
                return errno == EEXIST ? STG_E_FILEALREADYEXISTS : ErrnoToHResult(errno);
        } else {
            int err = EEXIST;
            for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
                const QString staging = StagingNameOf(path, long(::getpid()), attempt);
                stagingName = QFile::encodeName(staging);
                err = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, stagingName.constData(), AT_SYMLINK_FOLLOW) == 0
                          ? 0
                          : errno;
            }
            if (err != 0) {
                stagingName.clear();
                return ErrnoToHResult(err);
            }
            if (::rename(stagingName.constData(), target.constData()) != 0)
                return ErrnoToHResult(errno);
        }
    } else if (exists) {
        if (::rename(stagingName.constData(), target.constData()) != 0)
            return ErrnoToHResult(errno);
    } else {
        // Without STGM_CREATE a file that appeared meanwhile is not replaced: link fails on it.
        if (::link(stagingName.constData(), target.constData()) == 0) {
            ::unlink(stagingName.constData());
        } else if (errno == EEXIST) {
            return STG_E_FILEALREADYEXISTS;
        } else if (::rename(stagingName.constData(), target.constData()) != 0) {
            return ErrnoToHResult(errno);
        }
    }
    return S_OK;
}

void SyncFolder(const QString &folderPath)
{
    const QByteArray folder = QFile::encodeName(folderPath);
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

// ---------------------------------------------------------------------------------------
// The write buffer.

HRESULT CompoundFile::ReadBytes(std::uint64_t offset, void *buffer, std::size_t count) const
{
    auto *p = static_cast<std::uint8_t *>(buffer);
    const std::uint64_t start = offset;
    const std::size_t total = count;
    m_bytesRead += count;
    while (count > 0) {
        const ssize_t n = ::pread(m_fd, p, count, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToHResult(errno);
        }
        if (n == 0) {
            // A short last sector, or a sector never written: zeros.
            std::memset(p, 0, count);
            break;
        }
        p += n;
        offset += std::uint64_t(n);
        count -= std::size_t(n);
    }
    // Bytes written since and still in the buffer are newer than the file's.
    const std::uint64_t pendingEnd = m_pendingOffset + m_pending.size();
    const std::uint64_t from = std::max(start, m_pendingOffset);
    const std::uint64_t to = std::min(start + total, pendingEnd);
    if (!m_pending.empty() && from < to)
        std::memcpy(static_cast<std::uint8_t *>(buffer) + (from - start), m_pending.data() + (from - m_pendingOffset),
                    std::size_t(to - from));
    return S_OK;
}

namespace {

// Stream data collects in memory up to this many bytes before it goes to the file in one write:
// a job's records are many fields of a few bytes each, and a write call for each of them would
// cost far more than the bytes.
constexpr std::size_t PendingWriteLimit = std::size_t(1) << 20;

} // namespace

HRESULT CompoundFile::WriteBytes(std::uint64_t offset, const void *buffer, std::size_t count, bool commitWrite)
{
    const auto *p = static_cast<const std::uint8_t *>(buffer);
    if (count == 0 && !commitWrite)
        return S_OK;
    // A stream write that follows on from the buffer, or lies within it, joins it while it stays
    // within the limit; any other write sends the buffer to the file first.
    const std::uint64_t pendingEnd = m_pendingOffset + m_pending.size();
    const bool joins = !commitWrite && !m_pending.empty() && offset >= m_pendingOffset && offset <= pendingEnd
                       && offset + count - m_pendingOffset <= PendingWriteLimit;
    if (!joins) {
        const HRESULT hr = FlushWrites();
        if (FAILED(hr))
            return hr;
    }
    if (commitWrite || (!joins && count >= PendingWriteLimit)) {
        if (commitWrite && Hook())
            Hook()(offset, count);
        const HRESULT hr = WriteThrough(offset, p, count);
        if (FAILED(hr))
            return hr;
        if (!commitWrite)
            StartWriteback(offset, count);
    } else {
        if (!joins)
            m_pendingOffset = offset;
        const std::size_t at = std::size_t(offset - m_pendingOffset);
        if (at + count > m_pending.size())
            m_pending.resize(at + count);
        std::memcpy(m_pending.data() + at, p, count);
        m_physicalSize = std::max(m_physicalSize, offset + count);
    }
    m_bytesWritten += count;
    if (commitWrite)
        m_lastCommitBytes += count;
    return S_OK;
}

HRESULT CompoundFile::WriteThrough(std::uint64_t offset, const std::uint8_t *p, std::size_t count)
{
    if (const int fault = InjectedFault(StorageFileCall::Write, offset, count))
        return ErrnoToHResult(fault);
    while (count > 0) {
        const ssize_t n = ::pwrite(m_fd, p, count, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToHResult(errno);
        }
        p += n;
        offset += std::uint64_t(n);
        count -= std::size_t(n);
    }
    m_physicalSize = std::max(m_physicalSize, offset);
    return S_OK;
}

// Stream data on its way: the disk may take it while the rest of the save is made, so the
// commit's sync waits for less. Only a start: what the commit's syncs promise is unchanged.
void CompoundFile::StartWriteback(std::uint64_t offset, std::size_t count)
{
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(m_fd, off_t(offset), off_t(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)count;
#endif
}

HRESULT CompoundFile::FlushWrites()
{
    if (m_pending.empty())
        return S_OK;
    // The bytes were counted as written when they joined the buffer; its memory is kept for the
    // next run of writes. When the file will not take them (a full disk) they stay here: the
    // writes that put them here were answered as done, so they remain the streams' bytes, read
    // from here, until a later flush or commit gets them into the file or a revert drops them.
    const HRESULT hr = WriteThrough(m_pendingOffset, m_pending.data(), m_pending.size());
    if (SUCCEEDED(hr)) {
        StartWriteback(m_pendingOffset, m_pending.size());
        m_pending.clear();
    }
    return hr;
}

void CompoundFile::DropPendingWrites()
{
    if (m_pending.empty())
        return;
    m_pending.clear();
    // The file ends where it did before the dropped writes.
    struct stat st = {};
    if (fstat(m_fd, &st) == 0)
        m_physicalSize = std::uint64_t(st.st_size);
}

HRESULT CompoundFile::Sync(std::uint32_t flags)
{
    if (flags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE)
        return S_OK;
    if (const int fault = InjectedFault(StorageFileCall::Sync, 0, 0))
        return ErrnoToHResult(fault);
    if (::fdatasync(m_fd) != 0)
        return ErrnoToHResult(errno);
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// A commit's writes.

HRESULT CompoundFile::WriteStaged(StagedWrites &writes, std::uint32_t flags)
{
    // The streams' data is in the file before the tables that point at it are written.
    HRESULT hr = FlushWrites();
    if (FAILED(hr))
        return hr;
    // Every sector of the new state lies inside the file before the header points at it.
    const std::uint64_t end = SectorOffset(m_sectorCount);
    if (m_physicalSize < end) {
        if (ftruncate(m_fd, off_t(end)) != 0)
            return ErrnoToHResult(errno);
        m_physicalSize = end;
    }
    std::sort(writes.begin(), writes.end(),
              [](const StagedWrite &a, const StagedWrite &b) { return a.offset < b.offset; });
    for (const StagedWrite &w : writes) {
        hr = WriteBytes(w.offset, w.bytes.data(), w.bytes.size(), true);
        if (FAILED(hr))
            return hr;
    }
    return Sync(flags);
}

HRESULT CompoundFile::WriteHeader(std::uint32_t flags)
{
    std::uint8_t h[512] = {};
    EncodeHeader(h);
    const HRESULT hr = WriteBytes(0, h, sizeof h, true);
    if (FAILED(hr))
        return hr;
    return Sync(flags);
}

// The new state is the committed one; what the old state alone used is free from now on.
void CompoundFile::AdoptCommittedState(std::vector<std::uint8_t> dir, std::vector<std::uint32_t> fat,
                                       std::vector<std::uint32_t> miniFat, std::vector<std::uint32_t> difat)
{
    for (std::uint32_t s = 0; s < m_sectorCount; ++s)
        m_committed[s] = fat[s] != FREESECT;
    m_used = m_committed;
    m_cDir = std::move(dir);
    m_cFat = std::move(fat);
    m_cMiniFat = std::move(miniFat);
    m_cDifat = std::move(difat);
    m_hint = 0;
    m_dirty = false;
}

// Free sectors at the end are given back to the file system.
void CompoundFile::GiveBackFreeTail()
{
    std::uint32_t keep = m_sectorCount;
    while (keep > 0 && !m_committed[keep - 1])
        --keep;
    if (keep < m_sectorCount) {
        m_sectorCount = keep;
        m_used.resize(keep);
        m_committed.resize(keep);
    }
    m_committedEnd = m_sectorCount;
    if (m_physicalSize > SectorOffset(m_sectorCount)) {
        if (ftruncate(m_fd, off_t(SectorOffset(m_sectorCount))) == 0)
            m_physicalSize = SectorOffset(m_sectorCount);
    }
}

void CompoundFile::DropUncommittedTail()
{
    // Uncommitted data past the committed end is of no use to anyone.
    DropPendingWrites();
    if (m_writable && m_physicalSize > SectorOffset(m_committedEnd)) {
        if (ftruncate(m_fd, off_t(SectorOffset(m_committedEnd))) == 0)
            m_physicalSize = SectorOffset(m_committedEnd);
    }
}

} // namespace qv::cfb
