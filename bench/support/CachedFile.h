#pragma once
// The fixtures a benchmark makes once and keeps in the cache folder, written so that several copies of the
// benchmark (or of two benchmarks sharing a folder) may make them at the same time: each writes its own file
// of a unique name beside the cached one and renames it into place, so a reader sees either no file or a
// whole one, and the copy that comes second replaces the first one's file with the same bytes.

#include <QByteArray>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <functional>

namespace benchcache {

/// Writes the bytes to path through a file of a unique name renamed into place; false when it could not.
inline bool WriteWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

/// The cached file at path, made by make() when it is not there yet; false when it could not be written.
inline bool Ensure(const QString &path, const std::function<QByteArray()> &make)
{
    if (QFileInfo::exists(path))
        return true;
    const QByteArray bytes = make();
    return !bytes.isEmpty() && WriteWhole(path, bytes);
}

} // namespace benchcache
