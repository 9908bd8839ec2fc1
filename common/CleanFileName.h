#pragma once

#include <QString>

// Makes one path component (a folder level or a file name) out of job text.
// The nine characters " \ / : | > < ? * and every control character become "_";
// an empty, "." or ".." component becomes "_"; a component whose part before its
// first point is a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any
// case) gets a leading "_". The result never names a parent, the folder itself
// or a device, and never holds a separator.
QString CleanFileName(const QString &text);

// True when path, made absolute and normalised, lies strictly below folder.
// Used as the last guard before a file named from job data is written.
bool IsPathInsideFolder(const QString &folder, const QString &path);
