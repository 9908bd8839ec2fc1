#pragma once
// File-system steps of the job file's life cycle: temporary job files, moving a job to its
// final name, copying, and the checks that two paths name one job.

#include "platform/com/HResult.h"

#include <QString>

#include <cstdint>

namespace JobFiles {

/// Creates an empty file "~qz<random>.tmp" exclusively (mode 0600) in folder, else in $TMPDIR
/// or /tmp, and returns its path; empty when both fail (errnoOut then holds the last error).
QString MakeTempJobFile(const QString &folder, int &errnoOut);

/// The file a path names once symbolic links are followed (absolute); the path itself when it
/// is no link, or a loop of links. Files replaced by renaming replace what a link points to,
/// never the link.
QString ThroughLinks(const QString &path);

/// Creates an empty file "~qz<random>.tmp" as MakeTempJobFile does, in the folder of target
/// (no other): a new job that lives there until it is renamed over target. Like every
/// temporary job file it may be a job's only copy after a crash and is never removed as stale.
QString MakeTempJobFileBeside(const QString &target, int &errnoOut);

/// Creates an empty private file "<target's name>.~saving-<random><suffix>" (mode 0600, made
/// exclusively) in the folder of target, where a new version of target is written before it
/// is renamed over it; empty on failure (errnoOut then holds the error). The name is never
/// that of a temporary job file, so a staging copy a crash left behind is known for what it
/// is (IsStagingFileName) and removed by a later save (RemoveStaleStagingFiles). suffix is
/// empty or ".cmp" (a compact copy).
QString MakeStagingFile(const QString &target, int &errnoOut, const QString &suffix = QString());

/// Whether a file name (without folder) is one MakeStagingFile makes.
bool IsStagingFileName(const QString &name);

/// Removes the staging files in folder (IsStagingFileName) that nobody writes any more: left
/// by a run of the program that died while it saved. Left alone: a file that another open
/// holds (its writer's storage holds the share locks), one changed in the last minute (its
/// writer may not have opened it yet), and files of other users. Never a temporary job file.
void RemoveStaleStagingFiles(const QString &folder);

/// An HRESULT for an errno value: the storage layer's own table, so a job file's failure reads
/// as the same failure of its compound file does.
using ::HResultFromErrno;

/// Moves from over to: rename(2), or across file systems a copy written next to the target,
/// synced and renamed over it, then the source removed. Afterwards the file has the
/// permissions of a newly created file (0666 less the umask). errno-style result: 0 or error.
int MoveJobFile(const QString &from, const QString &to);

/// Replaces to by a copy of from: the bytes go to a new private file in to's folder, which
/// is synced and renamed over to, so to is never truncated in place and a failure removes
/// only that new file. The copy takes to's permissions when to exists, else a new file's.
/// 0 or an errno value.
int CopyJobFile(const QString &from, const QString &to);

/// fsync of a file and of its folder's entry. 0 or an errno value.
int SyncFileAndFolder(const QString &path);

/// rename(2) of from over to, then a sync of the folder. 0 or an errno value.
int RenameOver(const QString &from, const QString &to);

/// Gives a staged file the permissions its target has, or a new file's when the target
/// does not exist yet.
void TakeTargetPermissions(const QString &staged, const QString &target);

/// Removes the file when it exists; true when it is gone.
bool RemoveFile(const QString &path);

/// "<folder>/<title>#templates" of a job file when it exists, else empty.
QString JobTemplateFolder(const QString &jobPath);

/// The path of a job file as the file system stores it: absolute, without "." and ".."
/// steps, and each existing component spelled as its folder lists it. On a file system that
/// ignores letter case (a FAT stick, a share) a name typed in another case finds the file
/// under its stored name; symbolic links are kept as they are. Components that do not exist
/// keep the spelling given.
QString StoredPath(const QString &path);

/// The folder of a path with a trailing separator; empty for a bare name.
QString FolderOf(const QString &path);

/// The last path component without its extension.
QString PathTitle(const QString &path);

/// Which file a path names and the state it was in: equal stamps of one path taken at two
/// times mean nobody replaced or wrote the file in between (to the file system's clock).
struct FileStamp
{
    bool valid = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
/// The stamp of the file at path now; not valid when it cannot be read.
FileStamp StampOf(const QString &path);

} // namespace JobFiles
