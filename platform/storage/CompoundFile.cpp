#include "platform/storage/CompoundFile.h"

#include <QChar>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::cfb {

namespace {

const std::uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

CommitWriteHook &Hook()
{
    static CommitWriteHook hook;
    return hook;
}

std::uint16_t Get16(const std::uint8_t *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint64_t Get64(const std::uint8_t *p) { return Get32(p) | (std::uint64_t(Get32(p + 4)) << 32); }
void Put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
void Put64(std::uint8_t *p, std::uint64_t v)
{
    Put32(p, std::uint32_t(v));
    Put32(p + 4, std::uint32_t(v >> 32));
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

char16_t Upper(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
    if (QChar::isSurrogate(c))
        return c;
    const char32_t u = QChar::toUpper(char32_t(c));
    return u > 0xFFFF ? c : char16_t(u);
}

// Links a chain into a FAT image.
void LinkChain(std::vector<std::uint32_t> &fat, const std::vector<std::uint32_t> &chain)
{
    for (std::size_t i = 0; i < chain.size(); ++i)
        fat[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : ENDOFCHAIN;
}

} // namespace

void SetCommitWriteHookImpl(CommitWriteHook hook) { Hook() = std::move(hook); }

int CompareNames(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t x = Upper(a[i]);
        const char16_t y = Upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

HRESULT ValidateName(const QString &name)
{
    if (name.isEmpty() || name.size() > int(MaxNameLength))
        return STG_E_INVALIDNAME;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return STG_E_INVALIDNAME;
    }
    return S_OK;
}

HRESULT ErrnoToHResult(int err)
{
    return HResultFromErrno(err);
}

// ---------------------------------------------------------------------------------------
// Share modes between opens of one file: open-file-description locks on fixed bytes far
// past any data. Each open holds read locks that announce its access and what it denies;
// a new open checks whether anyone else holds a lock its own access or denial conflicts with.
namespace {

constexpr off_t LockBase = off_t(0x7FFF000000000000LL);
constexpr off_t LockAccessRead = LockBase + 0;
constexpr off_t LockAccessWrite = LockBase + 1;
constexpr off_t LockDenyRead = LockBase + 2;
constexpr off_t LockDenyWrite = LockBase + 3;

enum class LockResult { Taken, Conflict, Unsupported };

LockResult SetReadLock(int fd, off_t at)
{
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return LockResult::Taken;
    return errno == EAGAIN || errno == EACCES ? LockResult::Conflict : LockResult::Unsupported;
}

// True when another open file description holds a lock on the byte.
bool HeldByOther(int fd, off_t at)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

HRESULT ApplyShareLocks(int fd, std::uint32_t mode)
{
    const bool write = (mode & 3) != STGM_READ;
    const std::uint32_t share = mode & 0x70;
    const bool denyWrite = share == STGM_SHARE_DENY_WRITE || share == STGM_SHARE_EXCLUSIVE;
    const bool denyRead = share == STGM_SHARE_DENY_READ || share == STGM_SHARE_EXCLUSIVE;
    // Own locks first, then the checks: two opens racing each other may both fail, never
    // both succeed. A file system without these locks shares without checks rather than
    // refusing every open.
    std::vector<off_t> mine = {LockAccessRead};
    if (write)
        mine.push_back(LockAccessWrite);
    if (denyRead)
        mine.push_back(LockDenyRead);
    if (denyWrite)
        mine.push_back(LockDenyWrite);
    for (off_t at : mine) {
        const LockResult r = SetReadLock(fd, at);
        if (r == LockResult::Unsupported)
            return S_OK;
        if (r == LockResult::Conflict)
            return STG_E_LOCKVIOLATION;
    }
    if (HeldByOther(fd, LockDenyRead) || (write && HeldByOther(fd, LockDenyWrite))
        || (denyRead && HeldByOther(fd, LockAccessRead)) || (denyWrite && HeldByOther(fd, LockAccessWrite)))
        return STG_E_LOCKVIOLATION;
    return S_OK;
}

} // namespace

// ---------------------------------------------------------------------------------------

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

namespace {
std::atomic<bool> g_unnamedNewFiles{true};
}

void SetUnnamedNewFiles(bool allowed)
{
    g_unnamedNewFiles = allowed;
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

HRESULT CompoundFile::Create(const QString &path, std::uint32_t mode, CfbVersion version,
                             std::shared_ptr<CompoundFile> &out)
{
    out.reset();
    if ((mode & 3) == STGM_READ)
        return STG_E_ACCESSDENIED;
    // The empty state is written under a new name beside the chosen one and renamed over it
    // once it is on disk: a kill or a failure on the way never leaves a file under the chosen
    // name that does not open, and never touches a file that was there before.
    const QByteArray target = QFile::encodeName(path);
    struct stat existing = {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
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
    } else if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        return STG_E_PATHNOTFOUND;
    }

    // The empty state is written into a file without a name where the folder allows it, so a
    // kill while it is written leaves nothing behind; elsewhere under a staging name.
    std::shared_ptr<CompoundFile> f(new CompoundFile);
    const QString folderPath = QFileInfo(path).absolutePath();
    const bool unnamed = f->OpenUnnamed(folderPath, mode & ~std::uint32_t(STGM_CREATE));
    // Staging names are only ever left by a replacing creation or where files cannot be
    // made without a name: only then is the folder looked through (a print run makes many
    // new files in one folder).
    if (exists || !unnamed)
        RemoveLeftStagingFiles(path);
    QString staging;
    HRESULT hr = unnamed ? S_OK : STG_E_FILEALREADYEXISTS;
    for (int attempt = 0; attempt < 100 && hr == STG_E_FILEALREADYEXISTS; ++attempt) {
        staging = StagingNameOf(path, long(::getpid()), attempt);
        if (f->m_fd >= 0) {
            ::close(f->m_fd);
            f->m_fd = -1;
        }
        hr = f->OpenFile(staging, mode & ~std::uint32_t(STGM_CREATE), true);
    }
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
        (void)::fchmod(f->m_fd, existing.st_mode & 07777);
    f->m_physicalSize = 0;
    hr = f->InitEmpty(version);
    if (FAILED(hr))
        return fail(hr);
    if (unnamed) {
        // The whole empty state is on disk: the file gets its name. A new name is linked, so
        // a file that appeared meanwhile is not replaced; a replaced file is renamed over
        // from a staging name, the one moment a kill can leave a file beside it.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(f->m_fd);
        if (!exists) {
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
                return fail(errno == EEXIST ? STG_E_FILEALREADYEXISTS : ErrnoToHResult(errno));
        } else {
            int err = EEXIST;
            for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
                staging = StagingNameOf(path, long(::getpid()), attempt);
                stagingName = QFile::encodeName(staging);
                err = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, stagingName.constData(), AT_SYMLINK_FOLLOW) == 0
                          ? 0
                          : errno;
            }
            if (err != 0) {
                stagingName.clear();
                return fail(ErrnoToHResult(err));
            }
            if (::rename(stagingName.constData(), target.constData()) != 0)
                return fail(ErrnoToHResult(errno));
        }
    } else if (exists) {
        if (::rename(stagingName.constData(), target.constData()) != 0)
            return fail(ErrnoToHResult(errno));
    } else {
        // Without STGM_CREATE a file that appeared meanwhile is not replaced: link fails on it.
        if (::link(stagingName.constData(), target.constData()) == 0) {
            ::unlink(stagingName.constData());
        } else if (errno == EEXIST) {
            return fail(STG_E_FILEALREADYEXISTS);
        } else if (::rename(stagingName.constData(), target.constData()) != 0) {
            return fail(ErrnoToHResult(errno));
        }
    }
    // The new name is made durable with the folder.
    const QByteArray folder = QFile::encodeName(folderPath);
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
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

HRESULT CompoundFile::ReadBytes(std::uint64_t offset, void *buffer, std::size_t count) const
{
    auto *p = static_cast<std::uint8_t *>(buffer);
    const std::uint64_t start = offset;
    const std::size_t total = count;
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

HRESULT CompoundFile::FlushWrites()
{
    if (m_pending.empty())
        return S_OK;
    // The bytes were counted as written when they joined the buffer; its memory is kept for the
    // next run of writes.
    const HRESULT hr = WriteThrough(m_pendingOffset, m_pending.data(), m_pending.size());
    if (FAILED(hr))
        DropPendingWrites();
    else
        m_pending.clear();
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
    if (::fdatasync(m_fd) != 0)
        return ErrnoToHResult(errno);
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Loading and checking a file. Every number taken from the file is checked against the
// file before use; chains are walked with a bitmap of visited sectors, so a cycle or two
// chains sharing a sector is found at once.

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

    struct stat st = {};
    if (fstat(m_fd, &st) != 0)
        return ErrnoToHResult(errno);
    m_physicalSize = std::uint64_t(st.st_size);
    if (m_physicalSize < 512)
        return STG_E_INVALIDHEADER;
    std::uint8_t h[512];
    HRESULT hr = ReadBytes(0, h, sizeof h);
    if (FAILED(hr))
        return hr;
    if (std::memcmp(h, Signature, 8) != 0)
        return STG_E_INVALIDHEADER;
    const std::uint16_t major = Get16(h + 26);
    const std::uint16_t shift = Get16(h + 30);
    if (Get16(h + 28) != 0xFFFE || Get16(h + 32) != 6 || Get32(h + 56) != MiniStreamCutoff)
        return STG_E_INVALIDHEADER;
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return STG_E_INVALIDHEADER;
    m_version = major;
    m_shift = shift;
    m_sectorSize = 1u << shift;
    m_rangeLockSector = std::uint32_t(0x7FFFFF00u >> m_shift) - 1;
    const std::uint32_t perSector = m_sectorSize / 4;

    const std::uint64_t fileSectors64 =
        m_physicalSize > m_sectorSize ? CeilDiv(m_physicalSize - m_sectorSize, m_sectorSize) : 0;
    if (fileSectors64 > MAXREGSECT)
        return STG_E_DOCFILECORRUPT;
    const std::uint32_t fileSectors = std::uint32_t(fileSectors64);
    m_sectorCount = fileSectors;

    const std::uint32_t numFat = Get32(h + 44);
    const std::uint32_t firstDir = Get32(h + 48);
    const std::uint32_t firstMiniFat = Get32(h + 60);
    const std::uint32_t numMiniFat = Get32(h + 64);
    const std::uint32_t firstDifat = Get32(h + 68);
    const std::uint32_t numDifat = Get32(h + 72);
    if (numFat == 0 || numFat > fileSectors || numDifat > fileSectors || numMiniFat > fileSectors)
        return STG_E_DOCFILECORRUPT;
    if (numFat > HeaderDifatCount + std::uint64_t(numDifat) * (perSector - 1))
        return STG_E_DOCFILECORRUPT;

    std::vector<std::uint8_t> seen(fileSectors, 0);
    auto claim = [&](std::uint32_t s) -> bool {
        if (s >= fileSectors || seen[s])
            return false;
        seen[s] = 1;
        return true;
    };

    // DIFAT: the header's 109 entries, then the DIFAT chain.
    for (std::uint32_t i = 0; i < std::min(numFat, HeaderDifatCount); ++i)
        m_fatSectors.push_back(Get32(h + 76 + 4 * i));
    m_cDifat.clear();
    {
        std::uint32_t next = firstDifat;
        std::vector<std::uint8_t> buf(m_sectorSize);
        while (m_fatSectors.size() < numFat) {
            if (m_difatSectors.size() >= numDifat || !claim(next))
                return STG_E_DOCFILECORRUPT;
            m_difatSectors.push_back(next);
            hr = ReadBytes(SectorOffset(next), buf.data(), buf.size());
            if (FAILED(hr))
                return hr;
            for (std::uint32_t i = 0; i < perSector - 1; ++i)
                m_cDifat.push_back(Get32(buf.data() + 4 * i));
            m_cDifat.push_back(Get32(buf.data() + 4 * (perSector - 1)));
            for (std::uint32_t i = 0; i < perSector - 1 && m_fatSectors.size() < numFat; ++i)
                m_fatSectors.push_back(Get32(buf.data() + 4 * i));
            next = Get32(buf.data() + 4 * (perSector - 1));
        }
    }
    for (std::uint32_t s : m_fatSectors) {
        if (!claim(s))
            return STG_E_DOCFILECORRUPT;
    }

    // FAT.
    m_cFat.assign(std::size_t(numFat) * perSector, FREESECT);
    {
        std::vector<std::uint8_t> buf(m_sectorSize);
        for (std::size_t i = 0; i < m_fatSectors.size(); ++i) {
            hr = ReadBytes(SectorOffset(m_fatSectors[i]), buf.data(), buf.size());
            if (FAILED(hr))
                return hr;
            for (std::uint32_t k = 0; k < perSector; ++k)
                m_cFat[i * perSector + k] = Get32(buf.data() + 4 * k);
        }
    }
    const std::vector<std::uint32_t> &fat = m_cFat;

    auto walk = [&](std::uint32_t start, std::uint64_t want, std::vector<std::uint32_t> &out) -> HRESULT {
        out.clear();
        if (want != UINT64_MAX)
            out.reserve(std::size_t(want)); // want is bounded by the file's sectors
        std::uint32_t s = start;
        while (s != ENDOFCHAIN) {
            if (s >= fat.size() || !claim(s))
                return STG_E_DOCFILECORRUPT;
            if (out.size() < want)
                out.push_back(s);
            s = fat[s];
        }
        if (want != UINT64_MAX && out.size() < want)
            return STG_E_DOCFILECORRUPT;
        return S_OK;
    };

    // Directory.
    hr = walk(firstDir, UINT64_MAX, m_dirChain);
    if (FAILED(hr))
        return hr;
    if (m_dirChain.empty())
        return STG_E_DOCFILECORRUPT;
    const std::size_t dirBytes = m_dirChain.size() * std::size_t(m_sectorSize);
    const std::uint32_t entryCount = std::uint32_t(dirBytes / DirEntrySize);
    // Each entry is built once, in place, while the bytes it comes from are still in cache.
    m_entries.clear();
    m_entries.reserve(entryCount);
    std::vector<std::uint32_t> starts(entryCount, 0);
    // The tree links and types once more, packed: the walk below visits the entries in name
    // order, all over the directory, and a job of many thousand images keeps these in cache.
    // The walk goes from node to node by the left and right links, each step waiting for the
    // one before, and checks each node's kind: those are held apart (8 bytes and 1 byte an
    // entry), so that they stay in the nearest caches for a storage of 20,000 elements.
    struct Branches {
        std::uint32_t left, right;
    };
    enum : std::uint8_t { WalkNone = 0, WalkStream = 1, WalkStorage = 2 }; // WalkNone: no child element
    std::vector<Branches> branches(entryCount, Branches{NOSTREAM, NOSTREAM});
    std::vector<std::uint8_t> walkKinds(entryCount, WalkNone);
    std::vector<std::uint32_t> childTrees(entryCount, NOSTREAM);
    auto parseEntry = [&](const std::uint8_t *d) -> HRESULT {
        const std::uint32_t id = std::uint32_t(m_entries.size());
        Entry &e = m_entries.emplace_back();
        const std::uint8_t type = d[66];
        if (type != TypeStorage && type != TypeStream && type != TypeRoot)
            return S_OK; // free (unknown types are treated as free)
        const std::uint16_t nameBytes = Get16(d + 64);
        if (nameBytes > 64 || (nameBytes & 1))
            return STG_E_DOCFILECORRUPT;
        std::uint32_t units = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        while (units > 0 && Get16(d + 2 * (units - 1)) == 0)
            --units;
        char16_t name[MaxNameLength];
        for (std::uint32_t i = 0; i < units; ++i)
            name[i] = char16_t(Get16(d + 2 * i));
        e.name.Assign(name, units);
        e.type = type;
        e.color = d[67];
        e.left = Get32(d + 68);
        e.right = Get32(d + 72);
        e.child = Get32(d + 76);
        std::memcpy(e.clsid, d + 80, 16);
        e.stateBits = Get32(d + 96);
        e.ctime = Get64(d + 100);
        e.mtime = Get64(d + 108);
        starts[id] = Get32(d + 116);
        e.size = m_version == 3 ? Get32(d + 120) : Get64(d + 120);
        branches[id] = Branches{e.left, e.right};
        childTrees[id] = e.child;
        if (units > 0 && units <= MaxNameLength)
            walkKinds[id] = type == TypeStorage ? WalkStorage : type == TypeStream ? WalkStream : WalkNone;
        return S_OK;
    };
    // The directory is read in runs of adjacent sectors, a piece at a time, and each piece is
    // parsed at once. A writable file keeps the bytes as committed (a commit writes only the
    // sectors that differ from them); a read-only one never commits and reads every piece
    // into the same buffer.
    {
        const std::size_t pieceSectors = std::max<std::size_t>(1, (std::size_t(64) << 10) >> m_shift);
        std::vector<std::uint8_t> piece;
        m_cDir.clear();
        if (m_writable)
            m_cDir.reserve(dirBytes);
        else
            m_cDir.shrink_to_fit();
        for (std::size_t i = 0; i < m_dirChain.size();) {
            std::size_t run = 1;
            while (run < pieceSectors && i + run < m_dirChain.size() && m_dirChain[i + run] == m_dirChain[i] + run)
                ++run;
            const std::size_t bytes = run * m_sectorSize;
            std::uint8_t *at;
            if (m_writable) {
                m_cDir.resize(m_cDir.size() + bytes);
                at = m_cDir.data() + m_cDir.size() - bytes;
            } else {
                piece.resize(bytes);
                at = piece.data();
            }
            hr = ReadBytes(SectorOffset(m_dirChain[i]), at, bytes);
            if (FAILED(hr))
                return hr;
            for (std::size_t k = 0; k < bytes; k += DirEntrySize) {
                hr = parseEntry(at + k);
                if (FAILED(hr))
                    return hr;
            }
            i += run;
        }
    }
    if (m_entries[0].type != TypeRoot)
        return STG_E_DOCFILECORRUPT;

    // The tree of every storage, walked from the root; each entry may be reached once. The
    // children of one storage are walked in order (left, node, right): a well-formed tree
    // gives them in name order, so each goes at the end of the storage's children after one
    // comparison with the one before. A tree out of order still loads (each name then goes
    // where it belongs). The walk reads the packed links and kinds alone; the entries are
    // then visited in the walk's order with the next ones fetched ahead, so that a storage
    // of many thousand elements opens in time linear in their number.
    std::vector<std::uint8_t> reached(entryCount, 0);
    reached[0] = 1;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order; // (entry, its storage), in each storage's name order
    order.reserve(entryCount);
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> storages; // (root of its children's tree, storage)
        std::vector<std::uint32_t> path;                               // the in-order walk's way down
        if (childTrees[0] != NOSTREAM)
            storages.emplace_back(childTrees[0], 0);
        while (!storages.empty()) {
            const auto [top, parent] = storages.back();
            storages.pop_back();
            path.clear();
            std::uint32_t node = top;
            for (;;) {
                for (; node != NOSTREAM; node = branches[node].left) {
                    if (node >= entryCount || reached[node])
                        return STG_E_DOCFILECORRUPT;
                    reached[node] = 1;
                    path.push_back(node);
                }
                if (path.empty())
                    break;
                node = path.back();
                path.pop_back();
                // A child element is a storage or a stream with a name of 1 to 31 units.
                const std::uint8_t kind = walkKinds[node];
                if (kind == WalkNone)
                    return STG_E_DOCFILECORRUPT;
                order.emplace_back(node, parent);
                if (kind == WalkStorage && childTrees[node] != NOSTREAM)
                    storages.emplace_back(childTrees[node], node);
                node = branches[node].right;
            }
        }
    }
    // Each entry is fetched ahead (its name is in its first bytes), and so is the storage of
    // the next run of children. A storage's children come in one run of the walk: its list is
    // sized once, when the run starts. The parent of each goes into a packed array first and
    // into the entries in the pass over them below, so that this loop only reads each entry.
    std::vector<std::uint32_t> parents(entryCount, NOSTREAM);
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + kAhead < order.size()) {
            __builtin_prefetch(&m_entries[order[i + kAhead].first], 1);
            if (order[i + kAhead].second != order[i + kAhead - 1].second)
                __builtin_prefetch(&m_entries[order[i + kAhead].second].children, 1);
        }
        const auto [node, parent] = order[i];
        parents[node] = parent;
        const EntryName &name = m_entries[node].name;
        auto &children = m_entries[parent].children;
        if (i == 0 || order[i - 1].second != parent) {
            std::size_t end = i + 1;
            while (end < order.size() && order[end].second == parent)
                ++end;
            children.reserve(end - i);
        }
        if (children.empty() || CompareNames(m_entries[children.back()].name, name) < 0) {
            children.push_back(node);
            continue;
        }
        const auto at = ChildBound(parent, name);
        if (CompareNames(m_entries[*at].name, name) == 0)
            return STG_E_DOCFILECORRUPT; // a name met twice in one storage
        children.insert(at, node);
    }

    // The mini stream and the mini FAT.
    Entry &root = m_entries[0];
    if (root.size > std::uint64_t(fileSectors) * m_sectorSize)
        return STG_E_DOCFILECORRUPT;
    if (root.size > 0) {
        hr = walk(starts[0], CeilDiv(root.size, m_sectorSize), root.chain);
        if (FAILED(hr))
            return hr;
    }
    const std::uint64_t miniCount = root.size / MiniSectorSize;
    hr = walk(firstMiniFat, UINT64_MAX, m_miniFatChain);
    if (FAILED(hr))
        return hr;
    m_cMiniFat.assign(m_miniFatChain.size() * std::size_t(perSector), FREESECT);
    {
        std::vector<std::uint8_t> buf(m_sectorSize);
        for (std::size_t i = 0; i < m_miniFatChain.size(); ++i) {
            hr = ReadBytes(SectorOffset(m_miniFatChain[i]), buf.data(), buf.size());
            if (FAILED(hr))
                return hr;
            for (std::uint32_t k = 0; k < perSector; ++k)
                m_cMiniFat[i * perSector + k] = Get32(buf.data() + 4 * k);
        }
    }
    m_miniUsed.assign(std::size_t(miniCount), 0);

    // Every stream's chain, checked against its size, in one pass over the entries that also
    // collects the free ones and marks the sectors of the working state: exactly what the
    // chains use.
    m_used.assign(fileSectors, 0);
    auto use = [&](const std::vector<std::uint32_t> &chain) {
        for (std::uint32_t s : chain)
            m_used[s] = 1;
    };
    for (std::uint32_t id = 1; id < entryCount; ++id) {
        Entry &e = m_entries[id];
        if (!reached[id]) {
            e = Entry();
            m_freeEntries.push_back(id);
            continue;
        }
        e.parent = parents[id];
        if (e.type != TypeStream) {
            e.size = 0;
            continue;
        }
        if (e.size >= MiniStreamCutoff) {
            if (e.size > std::uint64_t(fileSectors) * m_sectorSize)
                return STG_E_DOCFILECORRUPT;
            hr = walk(starts[id], CeilDiv(e.size, m_sectorSize), e.chain);
            if (FAILED(hr))
                return hr;
            use(e.chain);
        } else {
            const std::uint64_t want = CeilDiv(e.size, MiniSectorSize);
            e.chain.reserve(std::size_t(want)); // under MiniStreamCutoff / MiniSectorSize
            std::uint32_t m = want ? starts[id] : ENDOFCHAIN;
            while (e.chain.size() < want) {
                if (m >= miniCount || m >= m_cMiniFat.size() || m_miniUsed[m])
                    return STG_E_DOCFILECORRUPT;
                m_miniUsed[m] = 1;
                e.chain.push_back(m);
                m = m_cMiniFat[m];
            }
        }
    }
    std::reverse(m_freeEntries.begin(), m_freeEntries.end());

    // The mini stream and the tables' own sectors are in use too. Committed state: the
    // working state, and anything the stored FAT marks as used, so nothing a reader of the
    // committed state needs is written.
    use(m_entries[0].chain);
    use(m_fatSectors);
    use(m_difatSectors);
    use(m_dirChain);
    use(m_miniFatChain);
    if (m_rangeLockSector < fileSectors)
        m_used[m_rangeLockSector] = 1;
    m_committed = m_used;
    for (std::uint32_t s = 0; s < fileSectors && s < fat.size(); ++s) {
        if (fat[s] != FREESECT)
            m_committed[s] = 1;
    }
    m_committedEnd = fileSectors;
    while (m_committedEnd > 0 && !m_committed[m_committedEnd - 1])
        --m_committedEnd;
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Allocation and stream data.

HRESULT CompoundFile::AllocSector(std::uint32_t &s)
{
    for (std::uint32_t i = m_hint; i < m_sectorCount; ++i) {
        if (!m_used[i] && !m_committed[i]) {
            m_used[i] = 1;
            m_hint = i + 1;
            s = i;
            return S_OK;
        }
    }
    m_hint = m_sectorCount;
    if (m_sectorCount == m_rangeLockSector) {
        // The sector holding the byte-range locks of other implementations belongs to no chain.
        m_used.push_back(1);
        m_committed.push_back(0);
        ++m_sectorCount;
    }
    if (m_sectorCount >= MAXREGSECT - 1)
        return STG_E_MEDIUMFULL;
    s = m_sectorCount++;
    m_used.push_back(1);
    m_committed.push_back(0);
    m_hint = m_sectorCount;
    return S_OK;
}

void CompoundFile::FreeSector(std::uint32_t s)
{
    m_used[s] = 0;
    if (!m_committed[s] && s < m_hint)
        m_hint = s;
}

HRESULT CompoundFile::ResizeRegular(std::vector<std::uint32_t> &chain, std::size_t count)
{
    while (chain.size() > count) {
        FreeSector(chain.back());
        chain.pop_back();
    }
    if (chain.size() < count)
        chain.reserve(count);
    std::vector<std::uint8_t> zeros;
    while (chain.size() < count) {
        std::uint32_t s = 0;
        const HRESULT hr = AllocSector(s);
        if (FAILED(hr))
            return hr;
        chain.push_back(s);
        // A reused sector still holds old bytes; past the end of the file it reads as zeros.
        if (SectorOffset(s) < m_physicalSize) {
            if (zeros.empty())
                zeros.assign(m_sectorSize, 0);
            const HRESULT w = WriteBytes(SectorOffset(s), zeros.data(), zeros.size(), false);
            if (FAILED(w))
                return w;
        }
    }
    return S_OK;
}

namespace {

// Walks the bytes offset .. offset + count of a stream whose sectors (of sectorSize bytes) are
// chain, one run of physically consecutive sectors at a time, so that each run is one read or
// write of the file. prepare(sector, bytes used in it) sees every sector before it joins a run
// and may replace it (copy on write); move(first sector, offset in it, position in the
// caller's buffer, bytes) reads or writes the run. A chain that ends before the range does is
// STG_E_DOCFILECORRUPT.
template <class Chain, class Prepare, class Move>
HRESULT ForEachSectorRun(Chain &chain, std::uint64_t offset, std::size_t count, std::uint32_t sectorSize,
                         Prepare &&prepare, Move &&move)
{
    std::size_t done = 0;
    while (done < count) {
        const std::size_t k = std::size_t(offset / sectorSize);
        const std::uint32_t inner = std::uint32_t(offset % sectorSize);
        if (k >= chain.size())
            return STG_E_DOCFILECORRUPT;
        std::size_t sectors = 0;
        std::uint32_t first = 0;
        std::size_t bytes = 0;
        while (done + bytes < count && k + sectors < chain.size()) {
            const std::uint32_t in = sectors == 0 ? inner : 0;
            const std::size_t piece = std::min<std::size_t>(sectorSize - in, count - done - bytes);
            const HRESULT hr = prepare(chain[k + sectors], piece);
            if (FAILED(hr))
                return hr;
            const std::uint32_t sector = chain[k + sectors];
            if (sectors == 0)
                first = sector;
            else if (sector != first + sectors)
                break;
            bytes += piece;
            ++sectors;
        }
        const HRESULT hr = move(first, inner, done, bytes);
        if (FAILED(hr))
            return hr;
        done += bytes;
        offset += bytes;
    }
    return S_OK;
}

HRESULT NothingToPrepare(std::uint32_t, std::size_t)
{
    return S_OK;
}

} // namespace

HRESULT CompoundFile::WriteRegular(std::vector<std::uint32_t> &chain, std::uint64_t offset, const std::uint8_t *data,
                                   std::size_t count)
{
    std::vector<std::uint8_t> copy;
    const auto makeWritable = [&](std::uint32_t &s, std::size_t piece) -> HRESULT {
        if (!m_committed[s])
            return S_OK;
        // Copy on write: the committed state keeps the old sector.
        std::uint32_t n = 0;
        HRESULT hr = AllocSector(n);
        if (FAILED(hr))
            return hr;
        if (piece < m_sectorSize) {
            copy.resize(m_sectorSize);
            hr = ReadBytes(SectorOffset(s), copy.data(), copy.size());
            if (SUCCEEDED(hr))
                hr = WriteBytes(SectorOffset(n), copy.data(), copy.size(), false);
            if (FAILED(hr))
                return hr;
        }
        FreeSector(s);
        s = n;
        return S_OK;
    };
    return ForEachSectorRun(chain, offset, count, m_sectorSize, makeWritable,
                            [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t bytes) {
                                return WriteBytes(SectorOffset(first) + inner, data + at, bytes, false);
                            });
}

HRESULT CompoundFile::ReadRegular(const std::vector<std::uint32_t> &chain, std::uint64_t offset, std::uint8_t *data,
                                  std::size_t count) const
{
    return ForEachSectorRun(chain, offset, count, m_sectorSize, NothingToPrepare,
                            [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t bytes) {
                                return ReadBytes(SectorOffset(first) + inner, data + at, bytes);
                            });
}

HRESULT CompoundFile::AllocMini(std::uint32_t &m)
{
    for (std::uint32_t i = m_miniHint; i < m_miniUsed.size(); ++i) {
        if (!m_miniUsed[i]) {
            m_miniUsed[i] = 1;
            m_miniHint = i + 1;
            m = i;
            return S_OK;
        }
    }
    m = std::uint32_t(m_miniUsed.size());
    m_miniUsed.push_back(1);
    m_miniHint = m + 1;
    Entry &root = m_entries[0];
    const std::size_t need = std::size_t(CeilDiv(std::uint64_t(m_miniUsed.size()) * MiniSectorSize, m_sectorSize));
    if (root.chain.size() < need)
        return ResizeRegular(root.chain, need);
    return S_OK;
}

HRESULT CompoundFile::ResizeMini(std::vector<std::uint32_t> &chain, std::size_t count)
{
    while (chain.size() > count) {
        const std::uint32_t m = chain.back();
        m_miniUsed[m] = 0;
        m_miniHint = std::min(m_miniHint, m);
        chain.pop_back();
    }
    static const std::uint8_t zeros[MiniSectorSize] = {};
    while (chain.size() < count) {
        std::uint32_t m = 0;
        HRESULT hr = AllocMini(m);
        if (FAILED(hr))
            return hr;
        chain.push_back(m);
        hr = WriteRegular(m_entries[0].chain, std::uint64_t(m) * MiniSectorSize, zeros, MiniSectorSize);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CompoundFile::WriteMini(const std::vector<std::uint32_t> &chain, std::uint64_t offset,
                                const std::uint8_t *data, std::size_t count)
{
    return ForEachSectorRun(chain, offset, count, MiniSectorSize, NothingToPrepare,
                            [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t bytes) {
                                return WriteRegular(m_entries[0].chain, std::uint64_t(first) * MiniSectorSize + inner,
                                                    data + at, bytes);
                            });
}

HRESULT CompoundFile::ReadMini(const std::vector<std::uint32_t> &chain, std::uint64_t offset, std::uint8_t *data,
                               std::size_t count) const
{
    return ForEachSectorRun(chain, offset, count, MiniSectorSize, NothingToPrepare,
                            [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t bytes) {
                                return ReadRegular(m_entries[0].chain, std::uint64_t(first) * MiniSectorSize + inner,
                                                   data + at, bytes);
                            });
}

HRESULT CompoundFile::ResizeStream(Entry &e, std::uint64_t size)
{
    if (m_version == 3 && size > V3MaxStreamSize)
        return STG_E_MEDIUMFULL;
    if (size > std::uint64_t(MAXREGSECT) * m_sectorSize)
        return STG_E_MEDIUMFULL;
    const bool wasMini = e.size < MiniStreamCutoff;
    const bool willBeMini = size < MiniStreamCutoff;
    HRESULT hr = S_OK;
    if (wasMini == willBeMini) {
        hr = willBeMini ? ResizeMini(e.chain, std::size_t(CeilDiv(size, MiniSectorSize)))
                        : ResizeRegular(e.chain, std::size_t(CeilDiv(size, m_sectorSize)));
    } else {
        // The stream crosses the cutoff: its kept bytes (fewer than the cutoff) move.
        std::vector<std::uint8_t> keep(std::size_t(std::min(e.size, size)));
        hr = wasMini ? ReadMini(e.chain, 0, keep.data(), keep.size())
                     : ReadRegular(e.chain, 0, keep.data(), keep.size());
        if (FAILED(hr))
            return hr;
        std::vector<std::uint32_t> old;
        old.swap(e.chain);
        if (wasMini) {
            ResizeMini(old, 0);
            hr = ResizeRegular(e.chain, std::size_t(CeilDiv(size, m_sectorSize)));
            if (SUCCEEDED(hr))
                hr = WriteRegular(e.chain, 0, keep.data(), keep.size());
        } else {
            ResizeRegular(old, 0);
            hr = ResizeMini(e.chain, std::size_t(CeilDiv(size, MiniSectorSize)));
            if (SUCCEEDED(hr))
                hr = WriteMini(e.chain, 0, keep.data(), keep.size());
        }
    }
    if (FAILED(hr))
        return hr;
    e.size = size;
    m_dirty = true;
    return S_OK;
}

HRESULT CompoundFile::ReadAt(std::uint32_t id, std::uint64_t offset, void *buffer, std::uint32_t count,
                             std::uint32_t &got)
{
    got = 0;
    const Entry &e = m_entries[id];
    if (offset >= e.size || count == 0)
        return S_OK;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, e.size - offset));
    auto *p = static_cast<std::uint8_t *>(buffer);
    const HRESULT hr = e.size < MiniStreamCutoff ? ReadMini(e.chain, offset, p, n) : ReadRegular(e.chain, offset, p, n);
    if (FAILED(hr))
        return hr;
    got = std::uint32_t(n);
    return S_OK;
}

HRESULT CompoundFile::WriteAt(std::uint32_t id, std::uint64_t offset, const void *buffer, std::uint32_t count)
{
    if (count == 0)
        return S_OK;
    Entry &e = m_entries[id];
    if (offset + count > e.size) {
        const HRESULT hr = ResizeStream(e, offset + count);
        if (FAILED(hr))
            return hr;
    }
    m_dirty = true;
    const auto *p = static_cast<const std::uint8_t *>(buffer);
    return e.size < MiniStreamCutoff ? WriteMini(e.chain, offset, p, count) : WriteRegular(e.chain, offset, p, count);
}

HRESULT CompoundFile::SetSize(std::uint32_t id, std::uint64_t size)
{
    Entry &e = m_entries[id];
    if (size == e.size)
        return S_OK;
    return ResizeStream(e, size);
}

// ---------------------------------------------------------------------------------------
// Directory.

std::uint32_t CompoundFile::Find(std::uint32_t parent, std::u16string_view name) const
{
    const auto it = ChildBound(parent, name);
    if (it == m_entries[parent].children.end() || CompareNames(m_entries[*it].name, name) != 0)
        return NOSTREAM;
    return *it;
}

std::vector<std::uint32_t>::const_iterator CompoundFile::ChildBound(std::uint32_t parent,
                                                                    std::u16string_view name) const
{
    const auto &kids = m_entries[parent].children;
    return std::lower_bound(kids.begin(), kids.end(), name, [this](std::uint32_t kid, std::u16string_view n) {
        return CompareNames(m_entries[kid].name, n) < 0;
    });
}

HRESULT CompoundFile::AddElement(std::uint32_t parent, std::u16string_view name, std::uint8_t type, std::uint32_t &id)
{
    if (!m_freeEntries.empty()) {
        id = m_freeEntries.back();
        m_freeEntries.pop_back();
    } else {
        if (m_entries.size() >= MAXREGSECT)
            return STG_E_MEDIUMFULL;
        id = std::uint32_t(m_entries.size());
        m_entries.emplace_back();
    }
    Entry &e = m_entries[id];
    e = Entry();
    e.name = name;
    e.type = type;
    e.parent = parent;
    // Callers add no name the storage holds already.
    InsertChild(parent, id);
    m_entries[parent].treeChanged = true;
    m_dirty = true;
    return S_OK;
}

void CompoundFile::InsertChild(std::uint32_t parent, std::uint32_t id)
{
    m_entries[parent].children.insert(ChildBound(parent, m_entries[id].name), id);
}

void CompoundFile::EraseChild(std::uint32_t parent, std::uint32_t id)
{
    auto &kids = m_entries[parent].children;
    const auto at = ChildBound(parent, m_entries[id].name);
    if (at != kids.end() && *at == id)
        kids.erase(at);
}

void CompoundFile::FreeEntry(std::uint32_t id)
{
    Entry &e = m_entries[id];
    // A copy: freeing a child resets entries, and the list is this entry's own.
    const std::vector<std::uint32_t> kids = std::move(e.children);
    for (const std::uint32_t kid : kids)
        FreeEntry(kid);
    if (e.type == TypeStream) {
        if (e.size < MiniStreamCutoff)
            ResizeMini(e.chain, 0);
        else
            ResizeRegular(e.chain, 0);
    }
    RevertOpenTokens(id);
    e = Entry();
    m_freeEntries.push_back(id);
}

void CompoundFile::RevertOpenTokens(std::uint32_t id)
{
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return;
    if (auto token = it->second.lock())
        token->reverted = true;
    m_open.erase(it);
}

HRESULT CompoundFile::Destroy(std::uint32_t parent, std::uint32_t id)
{
    EraseChild(parent, id);
    m_entries[parent].treeChanged = true;
    FreeEntry(id);
    m_dirty = true;
    return S_OK;
}

HRESULT CompoundFile::Rename(std::uint32_t parent, std::uint32_t id, std::u16string_view newName)
{
    EraseChild(parent, id);
    m_entries[id].name = newName;
    InsertChild(parent, id);
    m_entries[parent].treeChanged = true;
    m_dirty = true;
    return S_OK;
}

void CompoundFile::SetClass(std::uint32_t id, const std::uint8_t clsid[16])
{
    std::memcpy(m_entries[id].clsid, clsid, 16);
    m_dirty = true;
}

void CompoundFile::SetStateBits(std::uint32_t id, std::uint32_t bits, std::uint32_t mask)
{
    Entry &e = m_entries[id];
    e.stateBits = (e.stateBits & ~mask) | (bits & mask);
    m_dirty = true;
}

bool CompoundFile::IsAncestor(std::uint32_t ancestor, std::uint32_t id) const
{
    for (std::uint32_t at = id; at != NOSTREAM; at = m_entries[at].parent) {
        if (at == ancestor)
            return true;
        if (at == 0)
            break;
    }
    return false;
}

HRESULT CompoundFile::AcquireToken(std::uint32_t id, std::shared_ptr<OpenToken> &out)
{
    const auto it = m_open.find(id);
    if (it != m_open.end() && !it->second.expired())
        return STG_E_ACCESSDENIED;
    std::weak_ptr<CompoundFile> self = weak_from_this();
    out = std::shared_ptr<OpenToken>(new OpenToken{id, false}, [self](OpenToken *t) {
        if (auto f = self.lock()) {
            std::lock_guard<std::recursive_mutex> lock(f->mutex);
            const auto found = f->m_open.find(t->id);
            if (found != f->m_open.end() && found->second.expired())
                f->m_open.erase(found);
        }
        delete t;
    });
    m_open[id] = out;
    return S_OK;
}

// A balanced tree from the sorted children. All nodes are black except, when the last
// level is not full, the nodes of the last level: every path then has the same number of
// black nodes and no red node has a red child.
void CompoundFile::RebuildTree(std::uint32_t storage)
{
    // The builder changes the children's links only, never the list itself.
    const std::vector<std::uint32_t> &kids = m_entries[storage].children;
    const std::size_t n = kids.size();
    int height = 0;
    while ((std::size_t(1) << height) <= n)
        ++height; // levels of the tree
    const bool full = ((n + 1) & n) == 0;
    struct Builder {
        CompoundFile *f;
        const std::vector<std::uint32_t> &kids;
        int height;
        bool full;
        std::uint32_t build(std::size_t lo, std::size_t hi, int depth)
        {
            if (lo >= hi)
                return NOSTREAM;
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::uint32_t left = build(lo, mid, depth + 1);
            const std::uint32_t right = build(mid + 1, hi, depth + 1);
            Entry &e = f->m_entries[kids[mid]];
            e.left = left;
            e.right = right;
            e.color = (!full && depth == height - 1 && depth > 0) ? 0 : 1;
            return kids[mid];
        }
    };
    Builder b{this, kids, height, full};
    const std::uint32_t top = b.build(0, n, 0);
    m_entries[storage].child = top;
    m_entries[storage].treeChanged = false;
}

std::vector<std::uint8_t> CompoundFile::SerializeDirectory()
{
    const std::uint32_t perSector = m_sectorSize / DirEntrySize;
    const std::size_t count = std::size_t(CeilDiv(m_entries.size(), perSector)) * perSector;
    std::vector<std::uint8_t> img(count * DirEntrySize, 0);
    for (std::size_t id = 0; id < count; ++id) {
        std::uint8_t *d = img.data() + id * DirEntrySize;
        if (id >= m_entries.size() || m_entries[id].type == TypeFree) {
            Put32(d + 68, NOSTREAM);
            Put32(d + 72, NOSTREAM);
            Put32(d + 76, NOSTREAM);
            continue;
        }
        const Entry &e = m_entries[id];
        for (std::size_t i = 0; i < e.name.size(); ++i)
            Put16(d + 2 * i, e.name[i]);
        Put16(d + 64, std::uint16_t((e.name.size() + 1) * 2));
        d[66] = e.type;
        d[67] = e.color;
        const bool hasKids = e.type != TypeStream;
        Put32(d + 68, id == 0 ? NOSTREAM : e.left);
        Put32(d + 72, id == 0 ? NOSTREAM : e.right);
        Put32(d + 76, hasKids ? e.child : NOSTREAM);
        std::memcpy(d + 80, e.clsid, 16);
        Put32(d + 96, e.stateBits);
        Put64(d + 100, e.type == TypeRoot ? 0 : e.ctime);
        Put64(d + 108, e.mtime);
        if (e.type == TypeStorage) {
            Put32(d + 116, 0);
            Put64(d + 120, 0);
        } else if (e.type == TypeRoot) {
            Put32(d + 116, e.chain.empty() ? ENDOFCHAIN : e.chain[0]);
            Put64(d + 120, std::uint64_t(m_miniUsed.size()) * MiniSectorSize);
        } else {
            Put32(d + 116, e.chain.empty() ? ENDOFCHAIN : e.chain[0]);
            Put64(d + 120, e.size);
        }
    }
    return img;
}

// ---------------------------------------------------------------------------------------
// Commit by shadow paging.

HRESULT CompoundFile::Commit(std::uint32_t flags)
{
    if (!m_writable)
        return m_dirty ? STG_E_ACCESSDENIED : S_OK;
    if (!m_dirty)
        return S_OK;
    m_lastCommitBytes = 0;
    const std::uint32_t perSector = m_sectorSize / 4;
    HRESULT hr = S_OK;

    // Trailing free mini sectors leave the mini stream.
    while (!m_miniUsed.empty() && !m_miniUsed.back())
        m_miniUsed.pop_back();
    m_miniHint = std::min<std::uint32_t>(m_miniHint, std::uint32_t(m_miniUsed.size()));
    hr = ResizeRegular(m_entries[0].chain,
                       std::size_t(CeilDiv(std::uint64_t(m_miniUsed.size()) * MiniSectorSize, m_sectorSize)));
    if (FAILED(hr))
        return hr;

    for (std::uint32_t id = 0; id < m_entries.size(); ++id) {
        if (m_entries[id].type != TypeFree && m_entries[id].type != TypeStream && m_entries[id].treeChanged)
            RebuildTree(id);
    }

    struct PendingWrite {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<PendingWrite> writes;

    // Sector i of a table's chain must be written when its location is fresh or its part of the table (now)
    // differs from the committed table; a changed sector of the committed state moves to a fresh location first.
    auto placeTable = [&](std::vector<std::uint32_t> &chain, std::size_t i, const auto &now, const auto &committed,
                          bool &moved) -> HRESULT {
        const std::size_t perTableSector = m_sectorSize / sizeof(now[0]);
        const bool changed =
            (i + 1) * perTableSector > committed.size()
            || std::memcmp(now.data() + i * perTableSector, committed.data() + i * perTableSector, m_sectorSize) != 0;
        moved = false;
        if (!m_committed[chain[i]])
            return S_OK;
        if (!changed)
            return S_OK;
        std::uint32_t n = 0;
        const HRESULT r = AllocSector(n);
        if (FAILED(r))
            return r;
        FreeSector(chain[i]);
        chain[i] = n;
        moved = true;
        return S_OK;
    };

    // Directory.
    const std::vector<std::uint8_t> dir = SerializeDirectory();
    const std::size_t dirSectors = dir.size() / m_sectorSize;
    hr = ResizeRegular(m_dirChain, dirSectors);
    if (FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < dirSectors; ++i) {
        const std::uint8_t *now = dir.data() + i * m_sectorSize;
        bool moved = false;
        hr = placeTable(m_dirChain, i, dir, m_cDir, moved);
        if (FAILED(hr))
            return hr;
        if (!m_committed[m_dirChain[i]])
            writes.push_back({SectorOffset(m_dirChain[i]), std::vector<std::uint8_t>(now, now + m_sectorSize)});
    }

    // Mini FAT.
    std::vector<std::uint32_t> miniFat(std::size_t(CeilDiv(m_miniUsed.size(), perSector)) * perSector, FREESECT);
    for (const Entry &e : m_entries) {
        if (e.type == TypeStream && e.size < MiniStreamCutoff)
            LinkChain(miniFat, e.chain);
    }
    hr = ResizeRegular(m_miniFatChain, miniFat.size() / perSector);
    if (FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < m_miniFatChain.size(); ++i) {
        const std::uint32_t *now = miniFat.data() + i * perSector;
        bool moved = false;
        hr = placeTable(m_miniFatChain, i, miniFat, m_cMiniFat, moved);
        if (FAILED(hr))
            return hr;
        if (!m_committed[m_miniFatChain[i]]) {
            std::vector<std::uint8_t> bytes(m_sectorSize);
            for (std::uint32_t k = 0; k < perSector; ++k)
                Put32(bytes.data() + 4 * k, now[k]);
            writes.push_back({SectorOffset(m_miniFatChain[i]), std::move(bytes)});
        }
    }

    // FAT and DIFAT, until placing their own sectors changes nothing more.
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> difat;
    for (;;) {
        const std::size_t needFat = std::size_t(CeilDiv(m_sectorCount, perSector));
        if (m_fatSectors.size() < std::max<std::size_t>(needFat, 1)) {
            std::uint32_t s = 0;
            hr = AllocSector(s);
            if (FAILED(hr))
                return hr;
            m_fatSectors.push_back(s);
            continue;
        }
        const std::size_t needDifat = m_fatSectors.size() > HeaderDifatCount
                                          ? std::size_t(CeilDiv(m_fatSectors.size() - HeaderDifatCount, perSector - 1))
                                          : 0;
        if (m_difatSectors.size() < needDifat) {
            std::uint32_t s = 0;
            hr = AllocSector(s);
            if (FAILED(hr))
                return hr;
            m_difatSectors.push_back(s);
            continue;
        }
        if (m_difatSectors.size() > needDifat) {
            FreeSector(m_difatSectors.back());
            m_difatSectors.pop_back();
            continue;
        }
        fat.assign(m_fatSectors.size() * perSector, FREESECT);
        for (const Entry &e : m_entries) {
            if (e.type == TypeRoot || (e.type == TypeStream && e.size >= MiniStreamCutoff))
                LinkChain(fat, e.chain);
        }
        LinkChain(fat, m_dirChain);
        LinkChain(fat, m_miniFatChain);
        for (std::uint32_t s : m_fatSectors)
            fat[s] = FATSECT;
        for (std::uint32_t s : m_difatSectors)
            fat[s] = DIFSECT;
        if (m_rangeLockSector < m_sectorCount)
            fat[m_rangeLockSector] = ENDOFCHAIN;

        difat.assign(m_difatSectors.size() * perSector, FREESECT);
        for (std::size_t i = HeaderDifatCount; i < m_fatSectors.size(); ++i) {
            const std::size_t j = i - HeaderDifatCount;
            difat[(j / (perSector - 1)) * perSector + j % (perSector - 1)] = m_fatSectors[i];
        }
        for (std::size_t j = 0; j < m_difatSectors.size(); ++j)
            difat[j * perSector + perSector - 1] = j + 1 < m_difatSectors.size() ? m_difatSectors[j + 1] : ENDOFCHAIN;

        bool movedAny = false;
        for (auto [sectors, now, committed] :
             {std::tie(m_fatSectors, fat, m_cFat), std::tie(m_difatSectors, difat, m_cDifat)}) {
            for (std::size_t i = 0; i < sectors.size(); ++i) {
                bool moved = false;
                hr = placeTable(sectors, i, now, committed, moved);
                if (FAILED(hr))
                    return hr;
                movedAny = movedAny || moved;
            }
        }
        if (!movedAny)
            break;
    }
    auto tableWrites = [&](const std::vector<std::uint32_t> &where, const std::vector<std::uint32_t> &table) {
        for (std::size_t i = 0; i < where.size(); ++i) {
            if (m_committed[where[i]])
                continue;
            std::vector<std::uint8_t> bytes(m_sectorSize);
            for (std::uint32_t k = 0; k < perSector; ++k)
                Put32(bytes.data() + 4 * k, table[i * perSector + k]);
            writes.push_back({SectorOffset(where[i]), std::move(bytes)});
        }
    };
    tableWrites(m_fatSectors, fat);
    tableWrites(m_difatSectors, difat);

    // The streams' data is in the file before the tables that point at it are written.
    hr = FlushWrites();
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
              [](const PendingWrite &a, const PendingWrite &b) { return a.offset < b.offset; });
    for (const PendingWrite &w : writes) {
        hr = WriteBytes(w.offset, w.bytes.data(), w.bytes.size(), true);
        if (FAILED(hr))
            return hr;
    }
    hr = Sync(flags);
    if (FAILED(hr))
        return hr;

    std::uint8_t h[512] = {};
    std::memcpy(h, Signature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, std::uint16_t(m_version));
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, std::uint16_t(m_shift));
    Put16(h + 32, 6);
    Put32(h + 40, m_version == 4 ? std::uint32_t(m_dirChain.size()) : 0);
    Put32(h + 44, std::uint32_t(m_fatSectors.size()));
    Put32(h + 48, m_dirChain.empty() ? ENDOFCHAIN : m_dirChain[0]);
    Put32(h + 56, MiniStreamCutoff);
    Put32(h + 60, m_miniFatChain.empty() ? ENDOFCHAIN : m_miniFatChain[0]);
    Put32(h + 64, std::uint32_t(m_miniFatChain.size()));
    Put32(h + 68, m_difatSectors.empty() ? ENDOFCHAIN : m_difatSectors[0]);
    Put32(h + 72, std::uint32_t(m_difatSectors.size()));
    for (std::uint32_t i = 0; i < HeaderDifatCount; ++i)
        Put32(h + 76 + 4 * i, i < m_fatSectors.size() ? m_fatSectors[i] : FREESECT);
    hr = WriteBytes(0, h, sizeof h, true);
    if (FAILED(hr))
        return hr;
    hr = Sync(flags);
    if (FAILED(hr))
        return hr;

    // The new state is the committed one; what the old state alone used is free from now on.
    for (std::uint32_t s = 0; s < m_sectorCount; ++s)
        m_committed[s] = fat[s] != FREESECT;
    m_used = m_committed;
    m_cDir = dir;
    m_cFat = std::move(fat);
    m_cMiniFat = std::move(miniFat);
    m_cDifat = std::move(difat);
    m_hint = 0;
    m_dirty = false;

    // Free sectors at the end are given back to the file system.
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

void CompoundFile::RevertAllTokens()
{
    for (auto &[id, weak] : m_open) {
        if (auto token = weak.lock())
            token->reverted = true;
    }
    m_open.clear();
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
    out.version = m_version;
    out.sectorCount = m_sectorCount;
    std::uint32_t freeCount = 0;
    for (std::uint32_t s = 0; s < m_sectorCount; ++s)
        freeCount += m_committed[s] ? 0 : 1;
    out.freeSectorCount = freeCount;
}

} // namespace qv::cfb
