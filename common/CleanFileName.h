#pragma once

#include <QString>

// Makes one path component (a folder level or a file name) out of job text.
// The nine characters " \ / : | > < ? * and every control character become "_";
// an empty, "." or ".." component becomes "_"; a component whose part before its
// first point is a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any
// case) gets a leading "_". The result never names a parent, the folder itself
// or a device, and never holds a separator.
QString CleanFileName(const QString &text);

// The text cut to at most maxBytes bytes of UTF-8 (the form file names take on the disk),
// at a character boundary: a character is never split, nor a surrogate pair.
QString CutToUtf8Bytes(const QString &text, int maxBytes);

// True when path lies strictly below folder on the disk: both are resolved through every
// link that exists (the longest existing part canonical, the rest normalised), so a link
// inside the folder that leads out of it does not count as inside. A path whose last
// component is itself a link is never inside: nothing is written through a link. Used as
// the last guard before a folder or file named from job data is made or written.
bool IsPathInsideFolder(const QString &folder, const QString &path);
