#pragma once
// Helpers of the job document tests: raw compound files, stream contents and parts that
// record when the document calls them.

#include "FakeJobApplication.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "platform/storage/Storage.h"
#include "tests/support/StoredBytes.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace jobtest {

inline QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

using storedbytes::FileBytes;
using storedbytes::StreamBytes;

/// Writes a compound file holding exactly the given streams at its root.
inline void WriteRawJob(const QString &file, const std::map<QString, QByteArray> &streams)
{
    std::shared_ptr<IStorage> root;
    ASSERT_TRUE(SUCCEEDED(StgCreateDocfile(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
    for (const auto &[name, bytes] : streams) {
        std::shared_ptr<IStream> s;
        ASSERT_TRUE(SUCCEEDED(root->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s)));
        std::uint32_t written = 0;
        ASSERT_TRUE(SUCCEEDED(s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
    }
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

/// Replaces one stream of an existing job file.
inline void ReplaceStream(const QString &file, const QString &name, const QByteArray &bytes)
{
    std::shared_ptr<IStorage> root;
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(file, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
    std::shared_ptr<IStream> s;
    ASSERT_TRUE(SUCCEEDED(root->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s)));
    std::uint32_t written = 0;
    ASSERT_TRUE(SUCCEEDED(s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
    s.reset();
    ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
}

/// Zeroes the header's reserved word (after the identity) of a job this program saved, as files
/// of other writers and of earlier versions of this program have it.
inline void ClearHeaderMark(const QString &file)
{
    QByteArray header = storedbytes::StreamBytes(file, QStringLiteral("@Header"));
    ASSERT_GE(header.size(), 26);
    ASSERT_EQ(header.at(7), '\x01') << "a header of version 0x0100";
    header[24] = 0;
    header[25] = 0;
    ReplaceStream(file, QStringLiteral("@Header"), header);
}

inline const char *PartName(std::size_t i)
{
    static const char *names[] = {"images",   "details", "notes",    "graphics",   "masks",  "backgrounds",
                                  "orders",   "packages", "payments", "composites", "profile"};
    return names[i];
}

/// Fills every place of a document's part table with operations that append to log.
inline void InstallRecordingParts(CTheDocument &doc, QStringList &log)
{
    for (std::size_t i = 0; i < std::size_t(JobPart::Count); ++i) {
        JobPartOps ops;
        const QString n = QString::number(i + 1);
        ops.read = [&log, n](CTheDocument &) { log << QStringLiteral("read ") + n; };
        ops.write = [&log, n](CTheDocument &) { log << QStringLiteral("write ") + n; };
        ops.clear = [&log, n](CTheDocument &) { log << QStringLiteral("clear ") + n; };
        doc.SetPart(JobPart(i), ops);
    }
    doc.Parts().refreshUsedGraphics = [&log](CTheDocument &) { log << QStringLiteral("refresh graphics"); };
    doc.Parts().purgeUnusedGraphics = [&log](CTheDocument &) { log << QStringLiteral("purge graphics"); };
}

/// A part kept in one stream "@Notes" of the job file: a byte array written whole and read
/// back whole, so tests can give a job real contents and damage them.
struct BlobPart {
    QByteArray data;
    QByteArray readBack;
    CTheDocument *owner = nullptr;

    // Temporary documents (quiet reads, merges) get the same part; only the owner's reads and
    // clears are kept, as a real part keeps its data in the document it is given.
    void Install(CTheDocument &doc)
    {
        owner = &doc;
        JobPartOps ops;
        ops.write = [this](CTheDocument &d) {
            IStreamPtr s = d.OpenStream(d.RootStorage(), QStringLiteral("@Notes"), true);
            std::uint64_t pos = 0;
            s->Seek(0, STREAM_SEEK_SET, &pos);
            std::uint32_t written = 0;
            s->Write(data.constData(), std::uint32_t(data.size()), &written);
            s->SetSize(std::uint64_t(data.size()));
        };
        ops.read = [this](CTheDocument &d) {
            QByteArray got;
            if (StreamExists(d.RootStorage(), QStringLiteral("@Notes"))) {
                IStreamPtr s = d.OpenStream(d.RootStorage(), QStringLiteral("@Notes"), false);
                char buffer[4096];
                for (;;) {
                    std::uint32_t n = 0;
                    s->Read(buffer, sizeof buffer, &n);
                    if (n == 0)
                        break;
                    got.append(buffer, int(n));
                }
            }
            // A leading byte 0xEE marks a part written by a newer program, 0xEF a damaged one.
            if (got.startsWith('\xEE'))
                throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "Blob", 1);
            if (got.startsWith('\xEF'))
                throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile);
            if (&d == owner)
                readBack = got;
        };
        ops.clear = [this](CTheDocument &d) {
            if (&d == owner)
                readBack.clear();
        };
        doc.SetPart(JobPart::Notes, ops);
    }
};

} // namespace jobtest
