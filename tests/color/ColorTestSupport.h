#pragma once
// Helpers of the colour-management tests: job files read and changed from outside the
// program, profile bytes, and a scope that puts the colour settings and the cache back.

#include "color/ColorManagementSettings.h"
#include "color/DocumentIcm.h"
#include "color/IcmCache.h"
#include "color/IcmPrintSettings.h"
#include "document/Document.h"
#include "platform/icm/Icm.h"
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace colortest {

inline const QString kSystemFolder = QStringLiteral("/usr/share/color/icc");

inline QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray Id(qint32 id)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((quint32(id) >> (8 * i)) & 0xFF);
    return out;
}

/// The bytes of "a/b" in a job file; a null array when the element is missing.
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
        if (FAILED(stream->Read(buffer, sizeof buffer, &got)) || got == 0)
            break;
        out.append(buffer, int(got));
    }
    return out;
}

/// Writes (or with a null array removes) the element "a/b" of a job file, creating the
/// storage when needed.
inline void PutStream(const QString &file, const QString &path, const QByteArray &bytes)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root), S_OK);
    const QStringList parts = path.split(QLatin1Char('/'));
    std::shared_ptr<IStorage> storage = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        std::shared_ptr<IStorage> sub;
        if (FAILED(storage->OpenStorage(parts[i], STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub))) {
            ASSERT_EQ(storage->CreateStorage(parts[i], STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub), S_OK);
        }
        storage = sub;
    }
    if (bytes.isNull()) {
        storage->DestroyElement(parts.back());
    } else {
        std::shared_ptr<IStream> s;
        ASSERT_EQ(storage->CreateStream(parts.back(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s), S_OK);
        std::uint32_t written = 0;
        ASSERT_EQ(s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written), S_OK);
    }
    storage.reset();
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

/// Restores the colour settings, the print settings, the colour folders, the display profile
/// and the cache when a test ends.
class ColourScope
{
public:
    ColourScope() : m_saved(ColorManagementSettings::Instance())
    {
        SetIcmPrintSettings(&print);
        IcmCache::Instance().ReleaseAll();
    }
    ~ColourScope()
    {
        IcmManager::Instance().AttachToDocument(nullptr);
        ColorManagementSettings::Instance() = m_saved;
        SetIcmPrintSettings(nullptr);
        icm::SetColorFoldersForTesting({});
        icm::SetDisplayProfileProviderForTesting({});
        IcmCache::Instance().ReleaseAll();
    }
    IcmPrintSettingsRecord print;

private:
    ColorManagementSettings m_saved;
};

} // namespace colortest
