#pragma once
// Counts the syncs that force saved files and folders to the disk (jvqImage's
// InstallFileSyncCall) and may fail them, for as long as it lives. Each sync is recorded as
// "F <path>" for a file's data or "D <path>" for a folder, the path as the system resolves
// the open file (a file not yet named shows its temporary or "(deleted)" name).

#include "engine/imaging/ImageCodecs.h"
#include "platform/com/ProcessWide.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace testsupport {

class FileSyncSpy
{
public:
    FileSyncSpy()
    {
        std::lock_guard lock(Lock());
        Syncs().clear();
        FailWith() = 0;
    }
    ~FileSyncSpy()
    {
        std::lock_guard lock(Lock());
        FailWith() = 0;
    }
    FileSyncSpy(const FileSyncSpy &) = delete;
    FileSyncSpy &operator=(const FileSyncSpy &) = delete;

    /// The syncs asked since the last Take, in order.
    QStringList Take()
    {
        std::lock_guard lock(Lock());
        return std::exchange(Syncs(), {});
    }
    /// From now on every sync fails with err (0: they succeed again).
    void Fail(int err)
    {
        std::lock_guard lock(Lock());
        FailWith() = err;
    }

private:
    static std::mutex &Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static QStringList &Syncs()
    {
        static QStringList syncs;
        return syncs;
    }
    static int &FailWith()
    {
        static int err = 0;
        return err;
    }
    static int Record(int fd, bool folder)
    {
        char target[4096] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        std::lock_guard lock(Lock());
        Syncs() << QLatin1String(folder ? "D " : "F ") + QFile::decodeName(QByteArray(target, n > 0 ? int(n) : 0));
        if (FailWith() != 0) {
            errno = FailWith();
            return -1;
        }
        return 0;
    }

    ScopedProcessWide<jvqImage::FileSyncCall> m_installed{jvqImage::InstallFileSyncCall, &Record};
};

} // namespace testsupport
