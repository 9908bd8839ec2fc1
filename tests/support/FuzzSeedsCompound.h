#pragma once
// Seeds that are whole compound files the program saved (jobs, templates, print jobs;
// tests/support/FuzzSeeds.h): SameCompoundFile tells whether a stored one still holds what a
// save makes now.
#include "platform/storage/Storage.h"
#include "support/FuzzSeeds.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace fuzzseeds {

// Every stream of a compound file by its path, read whole.
inline void CollectStreams(IStorage &storage, const QString &prefix, std::map<QString, QByteArray> &out)
{
    std::vector<STATSTG> elements;
    if (FAILED(storage.EnumElements(elements)))
        return;
    for (const STATSTG &e : elements) {
        const QString path = prefix + e.name;
        if (e.type == STGTY_STREAM) {
            std::shared_ptr<IStream> stream;
            if (FAILED(storage.OpenStream(e.name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream)))
                continue;
            QByteArray bytes(qsizetype(e.size), '\0');
            std::uint32_t got = 0;
            stream->Read(bytes.data(), std::uint32_t(bytes.size()), &got);
            bytes.truncate(got);
            out[path] = bytes;
        } else {
            std::shared_ptr<IStorage> sub;
            if (SUCCEEDED(storage.OpenStorage(e.name, STGM_READ | STGM_SHARE_EXCLUSIVE, sub)))
                CollectStreams(*sub, path + QLatin1Char('/'), out);
        }
    }
}

// The streams of a compound file (a job, template or print-job file), each by its path and
// with its bytes, both with the generated ids masked (tests/support/FuzzSeeds.h) and the bytes
// in order (records kept in id order may come in another order). The header streams, which
// hold the file's own id and the times, user and computer of its saves, are left out, and so is
// the time an embedded colour profile was made.
inline std::vector<std::pair<QByteArray, QByteArray>> CompoundContents(const QByteArray &file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seed"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    out.close();
    std::shared_ptr<IStorage> root;
    if (FAILED(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root)))
        return {};
    std::map<QString, QByteArray> streams;
    CollectStreams(*root, QString(), streams);
    streams.erase(QStringLiteral("@Header"));
    streams.erase(QStringLiteral("@Usage"));
    if (const auto profile = streams.find(QStringLiteral("@Images-Individual/@ICM")); profile != streams.end())
        profile->second = MaskIccTime(profile->second, 4);
    std::vector<std::pair<QByteArray, QByteArray>> contents;
    for (const auto &[name, bytes] : streams) {
        QByteArray masked = MaskIds(bytes);
        std::sort(masked.begin(), masked.end());
        contents.emplace_back(MaskIds(name.toUtf8()), masked);
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

/// SameSeed for compound files.
inline bool SameCompoundFile(const QByteArray &stored, const QByteArray &made)
{
    const auto a = CompoundContents(stored);
    return !a.empty() && a == CompoundContents(made);
}

/// SameSeed for compound files whose pictures are rendered anew each time, not byte for byte
/// the same: the same streams by path.
inline bool SameCompoundStreams(const QByteArray &stored, const QByteArray &made)
{
    const auto names = [](const QByteArray &file) {
        std::vector<QByteArray> out;
        for (const auto &[name, bytes] : CompoundContents(file))
            out.push_back(name);
        return out;
    };
    const auto a = names(stored);
    return !a.empty() && a == names(made);
}

} // namespace fuzzseeds
