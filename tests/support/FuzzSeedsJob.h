#pragma once
// The whole-job fuzzers' seeds are job files the program saved (tests/support/FuzzSeeds.h);
// SameJob tells whether a stored one still holds what a save makes now.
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

// The streams of a job file, each by its path and with its bytes, both with the generated
// ids masked (tests/support/FuzzSeeds.h) and the bytes in order (records kept in id order may
// come in another order), without the header's record of who saved the job where and when,
// and with the job's own id and the time its embedded profile was made masked.
inline std::vector<std::pair<QByteArray, QByteArray>> JobContents(const QByteArray &file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.vqk"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    out.close();
    std::shared_ptr<IStorage> root;
    if (FAILED(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root)))
        return {};
    std::map<QString, QByteArray> streams;
    CollectStreams(*root, QString(), streams);
    streams.erase(QStringLiteral("@Usage"));
    // The job's own id in the header, and the time the embedded profile was made.
    QByteArray &header = streams[QStringLiteral("@Header")];
    if (header.size() >= 24)
        header.replace(8, 16, QByteArray(16, '#'));
    QByteArray &profile = streams[QStringLiteral("@Images-Individual/@ICM")];
    profile = MaskIccTime(profile, 4);
    std::vector<std::pair<QByteArray, QByteArray>> contents;
    for (const auto &[name, bytes] : streams) {
        QByteArray masked = MaskIds(bytes);
        std::sort(masked.begin(), masked.end());
        contents.emplace_back(MaskIds(name.toUtf8()), masked);
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

/// SameSeed for job files.
inline bool SameJob(const QByteArray &stored, const QByteArray &made)
{
    const auto a = JobContents(stored);
    return !a.empty() && a == JobContents(made);
}

} // namespace fuzzseeds
