// Sharing: share locks between opens of one file, and one open object at a time of each
// element of an open file.

#include "platform/storage/CompoundFile.h"

#include <cerrno>
#include <fcntl.h>
#include <vector>

namespace qv::cfb {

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

// The lock record of one byte of the lock range.
struct flock OneByte(short type, off_t at)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fl;
}

LockResult SetReadLock(int fd, off_t at)
{
    struct flock fl = OneByte(F_RDLCK, at);
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return LockResult::Taken;
    return errno == EAGAIN || errno == EACCES ? LockResult::Conflict : LockResult::Unsupported;
}

// True when another open file description holds a lock on the byte.
bool HeldByOther(int fd, off_t at)
{
    struct flock fl = OneByte(F_WRLCK, at);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

} // namespace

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

// ---------------------------------------------------------------------------------------
// Open elements: a token per open object, kept by the file as a weak pointer.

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

void CompoundFile::RevertOpenTokens(std::uint32_t id)
{
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return;
    if (auto token = it->second.lock())
        token->reverted = true;
    m_open.erase(it);
}

void CompoundFile::RevertAllTokens()
{
    for (auto &[id, weak] : m_open) {
        if (auto token = weak.lock())
            token->reverted = true;
    }
    m_open.clear();
}

} // namespace qv::cfb
