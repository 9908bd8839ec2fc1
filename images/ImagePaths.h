#pragma once
// Where an image's disk file is: its stored path when that exists, else its file name
// looked for in the image search paths, beside the job file, and in the job's own
// "<title>#images" folder. Stored names may come from another system, so "\" separates
// components as well as "/", and a drive form ("C:\...") or a two-slash form counts as
// absolute.

#include <QString>
#include <QStringList>

// Begins with "/" (but see IsBadUncPath for "//"), or has at least 3 characters and begins
// with two slashes, or has ":" second and a slash third.
bool IsAbsolutePath(const QString &text);
// At least 2 characters, ":" second and no slash third: a drive letter without a folder.
bool IsDriveRelativePath(const QString &text);
// Begins with two slashes but names no server and share.
bool IsBadUncPath(const QString &text);
// Removes a leading "." that is followed by the end or a slash, with the slashes after it.
void StripLeadingDotSlash(QString &text);

// The existing file or folder for the stored path or name, or empty. searchPaths are the
// configured image search paths in their order, "@+" in them standing for the job's title.
QString ResolveImagePath(const QString &storedPath, const QString &jobFilePath, const QStringList &searchPaths);

// The same search for a job's files of another kind: ownFolders are the suffixes of the
// job's own folders beside the job file, tried in order after the job's folder ("#images"
// for images). With ignoreCase a name missing exactly is found in another letter case
// (FindFileIgnoringCase), and the path the file system has is returned.
QString ResolveJobFilePath(const QString &storedPath, const QString &jobFilePath, const QStringList &searchPaths,
                           const QStringList &ownFolders, bool ignoreCase);
