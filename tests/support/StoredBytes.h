#pragma once
// The bytes the tests read back from disk: a whole file, or one stream of a compound file
// (a job, template or print-job file) named by its path through the storages.
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace storedbytes {

/// The whole file; null when it cannot be read.
inline QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The contents of a stream of a compound file ("a/b/c" for a stream inside storages);
/// null when the file, a storage or the stream cannot be opened or the stream read.
inline QByteArray StreamBytes(const QString &file, const QString &path)
{
    std::shared_ptr<IStorage> storage;
    if (FAILED(StgOpenStorage(file, STGM_READ | STGM_SHARE_DENY_WRITE, storage)))
        return {};
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = 0; i + 1 < parts.size(); ++i) {
        std::shared_ptr<IStorage> sub;
        if (FAILED(storage->OpenStorage(parts[i], STGM_READ | STGM_SHARE_EXCLUSIVE, sub)))
            return {};
        storage = sub;
    }
    std::shared_ptr<IStream> stream;
    if (FAILED(storage->OpenStream(parts.back(), STGM_READ | STGM_SHARE_EXCLUSIVE, stream)))
        return {};
    QByteArray out("", 0);
    char buffer[8192];
    for (;;) {
        std::uint32_t got = 0;
        if (FAILED(stream->Read(buffer, sizeof buffer, &got)))
            return {};
        if (got == 0)
            break;
        out.append(buffer, int(got));
    }
    return out;
}

} // namespace storedbytes
