#pragma once
// Job files often come from systems whose file names ignore letter case, so a name stored
// as "Logo.PNG" must still find "logo.png" here.

#include <QString>

/// path itself when it exists. Otherwise, when its folder exists, the first file of that
/// folder (names compared as UTF-8 bytes) whose name equals path's last component with ASCII
/// letter case ignored, joined to the folder as path gives it. Else empty. "/" separates.
QString FindFileIgnoringCase(const QString &path);
/// The same for a path whose last component may also name a folder.
QString FindFileOrFolderIgnoringCase(const QString &path);
/// Whether the two texts are equal with only the letters A-Z folded to a-z, as the C library
/// compares bytes without case (names of files, pose names).
bool EqualIgnoringAsciiCase(const QString &a, const QString &b);
