/*
 * Turns inotify and eventfd descriptors into one blocking wait for changes in folder trees.
 * AddTree watches a root and AddOne walks down from it, both filling m_paths, which maps watch
 * descriptors to folder paths. Wait sleeps in poll on the stop and inotify descriptors together
 * and, on activity, runs Drain to empty the queue and update m_paths before it returns. A change
 * record carries just a watch descriptor and a child name, so Drain needs that map to build full
 * paths.
 */
#include "platform/fswatch/FolderWatcher.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace fswatch {

namespace {
// IN_ONLYDIR makes adding a watch fail if the path has become something other than a folder since
// it was listed.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB
    | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

StopSignal::StopSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void StopSignal::Set()
{
    // The counter stays non-zero until Reset, so every poll sees it: a manual-reset flag.
    const std::uint64_t one = 1;
    if (m_fd >= 0) {
        ssize_t n;
        do {
            n = ::write(m_fd, &one, sizeof one);
        } while (n < 0 && errno == EINTR);
    }
}

void StopSignal::Reset()
{
    std::uint64_t value;
    if (m_fd >= 0) {
        ssize_t n;
        // One read returns the whole counter and zeroes it, so a single Reset undoes three Set
        // calls. On an unset signal the non-blocking read fails with EAGAIN and the loop ends.
        do {
            n = ::read(m_fd, &value, sizeof value);
        } while (n < 0 && errno == EINTR);
    }
}

bool StopSignal::IsSet() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

FolderWatcher::FolderWatcher() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatcher::~FolderWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor removes every watch
}

bool FolderWatcher::AddTree(const QString &folder)
{
    if (m_fd < 0)
        return false;
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    // Without IN_DONT_FOLLOW a root that is a symbolic link to a folder is accepted, unlike links
    // met further down.
    const int wd = ::inotify_add_watch(m_fd, path.constData(), kMask);
    if (wd < 0)
        return false;
    m_paths[wd] = info.absoluteFilePath();
    AddOne(info.absoluteFilePath(), true);
    return true;
}

// Adds watches for every subfolder below `folder` (itself already watched). Symbolic links
// are not followed, so a link loop cannot make this recurse without end.
void FolderWatcher::AddOne(const QString &folder, bool recurse)
{
    std::vector<QString> pending{folder};
    while (!pending.empty()) {
        const QString dir = pending.back();
        pending.pop_back();
        const QFileInfoList subs =
            QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo &sub : subs) {
            const QByteArray path = QFile::encodeName(sub.absoluteFilePath());
            // The watch is placed before this subfolder is itself listed, so a child created in
            // between appears in the listing or as a record.
            const int wd = ::inotify_add_watch(m_fd, path.constData(), kMask | IN_DONT_FOLLOW);
            if (wd < 0)
                continue;
            const bool isNew = m_paths.find(wd) == m_paths.end();
            m_paths[wd] = sub.absoluteFilePath();
            if (recurse && isNew)
                pending.push_back(sub.absoluteFilePath());
        }
    }
}

FolderWatcher::WaitResult FolderWatcher::Wait(const StopSignal &stop)
{
    for (;;) {
        pollfd fds[2] = {{stop.Descriptor(), POLLIN, 0}, {m_fd, POLLIN, 0}};
        // Without an inotify descriptor just the stop entry is polled.
        const nfds_t count = m_fd >= 0 ? 2 : 1;
        const int n = ::poll(fds, count, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failed;
        }
        // Stop is tested first, so it wins when both descriptors are ready.
        if (fds[0].revents & POLLIN)
            return Stopped;
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return Failed;
        if (count == 2 && (fds[1].revents & POLLIN)) {
            Drain();
            return Changed;
        }
    }
}

// Reads every change record that is pending and keeps the watch table current: new or
// moved-in subfolders get watches (with their own subtrees), removed ones are forgotten.
void FolderWatcher::Drain()
{
    // The alignment lets the record header be read in place, and the size leaves room for many
    // records per read.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so an empty queue fails with EAGAIN and ends the drain.
        if (n <= 0)
            return;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buffer + at);
            // Records vary in length: a 16-byte header plus len bytes of padded name, so len 16
            // puts the next one 32 bytes on. Advancing before the checks keeps every continue
            // below from meeting the same record again.
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                // Records were lost; whole subtrees may be unwatched. Re-add below every folder.
                std::vector<QString> roots;
                // Paths are copied first because AddOne inserts into m_paths while it runs.
                for (const auto &entry : m_paths)
                    roots.push_back(entry.second);
                for (const QString &root : roots)
                    AddOne(root, true);
                continue;
            }
            if (ev->mask & IN_IGNORED) {
                m_paths.erase(ev->wd);
                continue;
            }
            if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len > 0) {
                const auto parent = m_paths.find(ev->wd);
                if (parent == m_paths.end())
                    continue;
                const QString sub = parent->second + QLatin1Char('/') + QFile::decodeName(ev->name);
                const QByteArray path = QFile::encodeName(sub);
                const int wd = ::inotify_add_watch(m_fd, path.constData(), kMask | IN_DONT_FOLLOW);
                if (wd >= 0) {
                    m_paths[wd] = sub;
                    // A folder moved in brings its subfolders without a record for each, so its
                    // tree must be walked.
                    AddOne(sub, true);
                }
            }
        }
    }
}

} // namespace fswatch
