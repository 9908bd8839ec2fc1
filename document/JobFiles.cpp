#include "document/JobFiles.h"

#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace JobFiles {

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Makes the file that templ names, its XXXXXX before suffix replaced, and returns its name.
// mkstemps creates the file with O_EXCL and mode 0600, so nobody else can have it.
QString MakeExclusiveFile(QByteArray templ, const QString &suffix, int &err)
{
    const int fd = mkstemps(templ.data(), int(Native(suffix).size()));
    if (fd < 0) {
        err = errno;
        return {};
    }
    ::close(fd);
    return QFile::decodeName(templ);
}

QString TryMakeTemp(const QString &folder, int &err, const QString &suffix = QStringLiteral(".tmp"))
{
    if (folder.isEmpty()) {
        err = ENOENT;
        return {};
    }
    QString dir = folder;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return MakeExclusiveFile(Native(dir + QStringLiteral("/~qzXXXXXX") + suffix), suffix, err);
}

// What follows a target's name in the name of its staging copy: "<name>.~saving-XXXXXX<suffix>".
// A temporary job file is "~qzXXXXXX.tmp" and can never end so.
const QString kStagingMark = QStringLiteral(".~saving-");
// The characters mkstemps puts in place of XXXXXX.
constexpr int kRandomLength = 6;
// Long enough to tell which job a staging copy belongs to, short enough that the name fits
// any file system's 255 bytes with the mark and the suffix.
constexpr int kStagingNameHead = 120;

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

int SyncFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems refuse fsync on folders; that is not a failure of the data.
    return rc == EINVAL ? 0 : rc;
}

int CopyFd(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
    }
}

} // namespace

QString MakeTempJobFile(const QString &folder, int &errnoOut)
{
    int err = 0;
    QString path = TryMakeTemp(folder, err);
    if (!path.isEmpty())
        return path;
    QString fallback = qEnvironmentVariable("TMPDIR");
    if (fallback.isEmpty())
        fallback = QStringLiteral("/tmp");
    path = TryMakeTemp(fallback, err);
    if (path.isEmpty())
        errnoOut = err;
    return path;
}

QString ThroughLinks(const QString &path)
{
    QFileInfo info(path);
    // A loop of links is left to the system call, which reports it.
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

QString MakeTempJobFileBeside(const QString &target, int &errnoOut)
{
    int err = 0;
    QString path = TryMakeTemp(QFileInfo(ThroughLinks(target)).absolutePath(), err);
    if (path.isEmpty())
        errnoOut = err;
    return path;
}

namespace {

// "<folder>/<head of name>.~saving-XXXXXX<suffix>", made exclusively with mode 0600.
QString TryMakeStaging(const QString &target, int &err, const QString &suffix)
{
    const QFileInfo info(target);
    const QString head = info.fileName().left(kStagingNameHead);
    return MakeExclusiveFile(Native(info.absolutePath() + QLatin1Char('/') + head + kStagingMark
                                    + QString(kRandomLength, QLatin1Char('X')) + suffix),
                             suffix, err);
}

} // namespace

QString MakeStagingFile(const QString &target, int &errnoOut, const QString &suffix)
{
    int err = 0;
    QString path = TryMakeStaging(ThroughLinks(target), err, suffix);
    if (path.isEmpty())
        errnoOut = err;
    return path;
}

bool IsStagingFileName(const QString &name)
{
    const qsizetype mark = name.lastIndexOf(kStagingMark);
    if (mark <= 0)
        return false;
    QString rest = name.mid(mark + kStagingMark.size());
    for (const QString &suffix : {QStringLiteral(".cmp")})
        if (rest.endsWith(suffix))
            rest.chop(suffix.size());
    if (rest.size() != kRandomLength)
        return false;
    return std::all_of(rest.begin(), rest.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

void RemoveStaleStagingFiles(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*") + kStagingMark + QStringLiteral("*")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    const std::time_t now = std::time(nullptr);
    for (const QString &name : names) {
        if (!IsStagingFileName(name))
            continue;
        const QString path = dir.filePath(name);
        const QByteArray native = Native(path);
        struct stat before {};
        if (::lstat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_uid != ::geteuid())
            continue;
        // Fresh: its writer may be about to open it, or be writing it between two writes.
        if (now - before.st_mtime < 60)
            continue;
        // Held: a save of this or another program's run writes it now (its storage holds the
        // file's share locks while it is open), whatever its age.
        {
            std::shared_ptr<IStorage> probe;
            if (StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, probe) == STG_E_LOCKVIOLATION)
                continue;
        }
        struct stat after {};
        if (::lstat(native.constData(), &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev)
            continue;
        ::unlink(native.constData());
    }
}

namespace {

// The bytes of from into the existing file at to, synced.
int CopyInto(const QString &from, const QString &to)
{
    const int in = ::open(Native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(Native(to).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int rc = CopyFd(in, out);
    if (rc == 0 && ::fsync(out) != 0)
        rc = errno;
    ::close(in);
    if (::close(out) != 0 && rc == 0)
        rc = errno;
    return rc;
}

} // namespace

int CopyJobFile(const QString &from, const QString &to)
{
    int err = 0;
    const QString staging = MakeStagingFile(to, err);
    if (staging.isEmpty())
        return err;
    int rc = CopyInto(from, staging);
    if (rc == 0) {
        TakeTargetPermissions(staging, to);
        rc = RenameOver(staging, to);
    }
    if (rc != 0)
        ::unlink(Native(staging).constData());
    return rc;
}

int RenameOver(const QString &from, const QString &linkOrFile)
{
    const QString to = ThroughLinks(linkOrFile);
    if (::rename(Native(from).constData(), Native(to).constData()) != 0)
        return errno;
    return SyncFolderOf(to);
}

int MoveJobFile(const QString &from, const QString &linkOrFile)
{
    const QString to = ThroughLinks(linkOrFile);
    int rc = 0;
    if (::rename(Native(from).constData(), Native(to).constData()) != 0) {
        if (errno != EXDEV)
            return errno;
        // Another file system: write a copy beside the target, then rename it over the
        // target, so the target is never half written.
        int err = 0;
        const QString staging = TryMakeStaging(to, err, QString());
        if (staging.isEmpty())
            return err;
        rc = CopyInto(from, staging);
        if (rc == 0 && ::rename(Native(staging).constData(), Native(to).constData()) != 0)
            rc = errno;
        if (rc != 0) {
            ::unlink(Native(staging).constData());
            return rc;
        }
        ::unlink(Native(from).constData());
    }
    // A temporary job file is private (0600); the saved job gets a new file's permissions.
    ::chmod(Native(to).constData(), 0666 & ~CurrentUmask());
    return SyncFolderOf(to);
}

int SyncFileAndFolder(const QString &path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (rc == 0)
        rc = SyncFolderOf(path);
    return rc;
}

void TakeTargetPermissions(const QString &staged, const QString &target)
{
    struct stat st {};
    const mode_t mode = ::stat(Native(target).constData(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    ::chmod(Native(staged).constData(), mode);
}

bool RemoveFile(const QString &path)
{
    if (path.isEmpty())
        return true;
    return ::unlink(Native(path).constData()) == 0 || errno == ENOENT;
}

QString PathTitle(const QString &path)
{
    QString name = path;
    const int slash = int(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

namespace {

// The name under which folder lists the entry that name finds: name itself when the folder
// lists it so, else the listed entry that is the same file; empty when there is none.
QString ListedSpelling(const QString &folder, const QString &name)
{
    struct stat wanted {};
    const QString joined = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    if (::stat(QFile::encodeName(joined).constData(), &wanted) != 0)
        return {};
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return name;
    QString same;
    const QByteArray exact = QFile::encodeName(name);
    while (const dirent *entry = ::readdir(listing)) {
        if (exact == entry->d_name) {
            same = name;
            break;
        }
        const QString listed = QFile::decodeName(entry->d_name);
        if (!same.isEmpty() || listed == QLatin1String(".") || listed == QLatin1String(".."))
            continue;
        struct stat seen {};
        const QString candidate =
            folder.endsWith(QLatin1Char('/')) ? folder + listed : folder + QLatin1Char('/') + listed;
        if (::stat(QFile::encodeName(candidate).constData(), &seen) == 0 && seen.st_dev == wanted.st_dev
            && seen.st_ino == wanted.st_ino)
            same = listed; // the exact name may still come: the loop goes on
    }
    ::closedir(listing);
    return same.isEmpty() ? name : same;
}

} // namespace

QString StoredPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString stored = QStringLiteral("/");
    bool existing = true;
    for (const QString &part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString name = part;
        if (existing) {
            const QString listed = ListedSpelling(stored, part);
            if (listed.isEmpty())
                existing = false; // below a missing component, nothing can be listed
            else
                name = listed;
        }
        if (!stored.endsWith(QLatin1Char('/')))
            stored += QLatin1Char('/');
        stored += name;
    }
    return stored;
}

QString FolderOf(const QString &path)
{
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    if (slash < 0)
        return {};
    return path.left(slash + 1);
}

QString JobTemplateFolder(const QString &jobPath)
{
    if (jobPath.isEmpty())
        return {};
    QString folder = FolderOf(jobPath);
    const QString candidate = folder + PathTitle(jobPath) + QStringLiteral("#templates");
    return QFileInfo::exists(candidate) ? candidate : QString();
}

FileStamp StampOf(const QString &path)
{
    FileStamp stamp;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.valid = true;
    stamp.device = std::uint64_t(st.st_dev);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    // The change time moves with every write and every rename onto the path's inode.
    stamp.changedSeconds = std::int64_t(st.st_ctim.tv_sec);
    stamp.changedNanoseconds = std::int64_t(st.st_ctim.tv_nsec);
    return stamp;
}

} // namespace JobFiles

bool IsSameJobFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}
