#pragma once
// A folder of files as one fuzz input, for the readers that take a whole folder (a PSPA CD):
// for each file, its path below the folder (UTF-8, '/' between names) ended by a NUL byte, a
// 32-bit little-endian size, then that many bytes. The seed tests pack what a writer made;
// the targets unpack each input into an empty folder.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace fuzzfolder {

/// Every file below folder, in path order.
inline QByteArray Pack(const QString &folder)
{
    const QDir root(folder);
    QStringList paths;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << root.relativeFilePath(it.next());
    paths.sort();
    QByteArray out;
    for (const QString &path : paths) {
        QFile file(root.filePath(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        out += path.toUtf8();
        out += '\0';
        const auto size = std::uint32_t(bytes.size());
        for (int shift = 0; shift < 32; shift += 8)
            out += char((size >> shift) & 0xFF);
        out += bytes;
    }
    return out;
}

/// The packed files in their order, path and bytes; a size past the end takes what is left,
/// and at most 64 files are taken.
inline std::vector<std::pair<QString, QByteArray>> Files(const QByteArray &packed)
{
    std::vector<std::pair<QString, QByteArray>> files;
    qsizetype at = 0;
    while (at < packed.size() && files.size() < 64) {
        const qsizetype end = packed.indexOf('\0', at);
        if (end < 0 || end - at > 255)
            break;
        const QString path = QString::fromUtf8(packed.mid(at, end - at));
        at = end + 1;
        std::uint32_t size = 0;
        for (int shift = 0; shift < 32 && at < packed.size(); shift += 8)
            size |= std::uint32_t(std::uint8_t(packed.at(at++))) << shift;
        const QByteArray bytes = packed.mid(at, qsizetype(size));
        at += bytes.size();
        files.emplace_back(path, bytes);
    }
    return files;
}

/// Writes the packed files into folder (which should be empty). A path that is absolute, has
/// an empty, "." or ".." name, or more than 8 names is skipped. False when a file cannot be
/// written.
inline bool Unpack(const QByteArray &packed, const QString &folder)
{
    const QDir root(folder);
    for (const auto &[path, bytes] : Files(packed)) {
        const QStringList names = path.split(QLatin1Char('/'));
        bool usable = !path.isEmpty() && names.size() <= 8;
        for (const QString &name : names)
            usable = usable && !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
                     && !name.contains(QLatin1Char('\\'));
        if (!usable)
            continue;
        if (names.size() > 1 && !root.mkpath(names.mid(0, names.size() - 1).join(QLatin1Char('/'))))
            continue;
        QFile file(root.filePath(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        if (file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace fuzzfolder
