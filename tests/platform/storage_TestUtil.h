#pragma once
// Helpers of the compound file store's tests: element I/O in one call, the cfbpack tool,
// and running the independent readers (python3-olefile, libgsf's gsf).

#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace storage_test {

constexpr std::uint32_t RW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t RO = STGM_READ | STGM_SHARE_EXCLUSIVE;

inline HRESULT PutStream(IStorage &s, const QString &name, const QByteArray &bytes)
{
    std::shared_ptr<IStream> stream;
    HRESULT hr = s.CreateStream(name, RW | STGM_CREATE, stream);
    if (FAILED(hr))
        return hr;
    std::uint32_t written = 0;
    return stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
}

inline QByteArray ReadAll(IStream &stream)
{
    QByteArray out;
    stream.Seek(0, STREAM_SEEK_SET, nullptr);
    char buf[65536];
    for (;;) {
        std::uint32_t got = 0;
        if (FAILED(stream.Read(buf, sizeof buf, &got)) || got == 0)
            break;
        out.append(buf, got);
    }
    return out;
}

// The stream's bytes, or a null array when it does not open.
inline QByteArray GetStream(IStorage &s, const QString &name)
{
    std::shared_ptr<IStream> stream;
    if (FAILED(s.OpenStream(name, RO, stream)))
        return QByteArray();
    QByteArray bytes = ReadAll(*stream);
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

inline QByteArray Pattern(std::size_t size, unsigned seed)
{
    QByteArray b(qsizetype(size), Qt::Uninitialized);
    std::uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < b.size(); ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    return b;
}

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProcessResult RunTool(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out or failed to start: " + program.toUtf8();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline QString CfbpackPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/tools/cfbpack/cfbpack"); }

// The system's python3 (another one may come first on PATH), which has olefile.
inline QString Python() { return QStringLiteral("/usr/bin/python3"); }

} // namespace storage_test
