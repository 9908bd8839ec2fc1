#pragma once
// Path texts. Paths are written with '/'; '\' is still read as a separator (paths typed by
// users, stored in old jobs and settings), and ':' counts as one only in a drive prefix
// "X:" at the start of a path.

#include <QString>

bool IsPathSeparatorAt(const QString &path, qsizetype index);

/// The path with '/' appended, unless it is empty or already ends with '/' or '\'.
QString AddTrailingSlash(const QString &path);
/// The path without one final '/' or '\'.
QString RemoveTrailingSlash(const QString &path);
/// The text before the last separator, searching from the last character down to the
/// second; empty when there is none.
QString GetPathFolder(const QString &path);
/// The text after the last separator, searching from the second-to-last character, so a
/// trailing separator stays part of the name ("/a/" gives "a/"); the whole path when none.
QString GetPathName(const QString &path);
/// The last component up to its last dot; a component whose only dot is its first
/// character (".txt") is all title. Dots in folder names do not count.
QString GetPathTitle(const QString &path);
/// The last component's text after its last dot, without the dot; empty when none.
QString GetPathExtension(const QString &path);
/// first and second with exactly one separator between them ('/' when one is added).
QString JoinPath(const QString &first, const QString &second);

/// Creates every missing folder of the path from the root down; true when all exist
/// afterwards. A UNC-style path of a server name alone ("\\server") fails.
bool CreateFolderPath(const QString &path);
/// Replaces the path by its absolute, cleaned form; false (path unchanged) for an empty path.
bool MakeFullPath(QString &path);
/// The folder of the running program, without a final separator (the root keeps it).
QString GetModuleFolder();

/// The section and value from which GetSharedFolder reads the machine's common-files folder.
inline constexpr const char *kSharedFolderSection = "System";
inline constexpr const char *kCommonFilesValue = "CommonFilesDir";
/// The folder shared by the maker's programs: the "CommonFilesDir" setting (default: the
/// user's data folder, ~/.local/share), a separator and "Harrowind Shared".
QString GetSharedFolder();
