#pragma once
// Seeds of the fuzz targets (tests/fuzz/corpus/<target>/) made by the program's own writers.
// The seed tests always make them; with QV_WRITE_FUZZ_SEEDS=1 they also write them into the
// corpus, so a writer's change is carried into the seeds by running the tests once with it:
//   QV_WRITE_FUZZ_SEEDS=1 build-test/tests/tests_design --gtest_filter='FuzzSeeds*'
// Without it, each seed must already be in the corpus under its name and hold what the writer
// makes today, so a corpus that lost a seed (or a seed that was never written) fails the test,
// and so does a stale seed: one a writer's change has left behind.
#include "common/Archive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace fuzzseeds {

inline QDir Corpus(const char *target)
{
    return QDir(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/fuzz/corpus/") +
                QString::fromLatin1(target));
}

/// What an archive writer writes of the value: write(archive, value).
template <class T, class Write>
QByteArray Written(const T &value, Write write)
{
    jvq::TArchiveMemory ar;
    write(ar, value);
    return ar.ToByteArray();
}

/// Whether a seed in the corpus holds what the writer made now (stored, made), selector
/// byte included. Bytes by default; a writer whose output changes from run to run (a save's
/// time and user) gives a comparison of what matters.
using SameSeed = std::function<bool(const QByteArray &stored, const QByteArray &made)>;

/// The bytes with every generated id (25 digits and capitals, as single bytes or as UTF-16
/// text) masked: a new id comes with every run of a writer.
inline QByteArray MaskIds(const QByteArray &bytes)
{
    const auto idChar = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
    QByteArray out = bytes;
    // Single bytes, then UTF-16 at even and at odd offsets.
    for (const auto &[start, step] : {std::pair<qsizetype, qsizetype>{0, 1}, {0, 2}, {1, 2}}) {
        qsizetype run = 0;
        for (qsizetype i = start; i + step - 1 < out.size(); i += step) {
            const bool unit = step == 1 || out.at(i + 1) == '\0';
            run = unit && idChar(out.at(i)) ? run + 1 : 0;
            if (run == 25)
                for (qsizetype k = 0; k < 25; ++k)
                    out[i - k * step] = '#';
        }
    }
    return out;
}

/// The bytes with the time an ICC profile starting at `at` was made (header bytes 24 to 35)
/// and the profile id made from it (bytes 84 to 99) masked.
inline QByteArray MaskIccTime(const QByteArray &bytes, qsizetype at = 0)
{
    QByteArray out = bytes;
    if (out.size() >= at + 128) {
        out.replace(at + 24, 12, QByteArray(12, '#'));
        out.replace(at + 84, 16, QByteArray(16, '#'));
    }
    return out;
}

/// SameSeed for the seeds of writers that put generated ids in: the same bytes once the ids
/// are masked, or, as records kept in id order may come in another order, the same bytes in
/// another order.
inline bool SameBesideIds(const QByteArray &stored, const QByteArray &made)
{
    QByteArray a = MaskIds(stored);
    QByteArray b = MaskIds(made);
    if (a == b)
        return true;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

/// Files the seed under name in the target's corpus (see above). The fuzz targets that choose
/// their reader by the first byte get it as `selector`.
inline void Seed(const char *target, const QString &name, const QByteArray &bytes, int selector = -1,
                 const SameSeed &same = SameSeed())
{
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(QString::fromLatin1(target), name).toStdString());
    ASSERT_FALSE(bytes.isEmpty()) << "the writer wrote nothing";
    const QDir corpus = Corpus(target);
    QByteArray seed = bytes;
    if (selector >= 0)
        seed.prepend(char(selector));
    QFile file(corpus.filePath(name));
    if (qEnvironmentVariableIntValue("QV_WRITE_FUZZ_SEEDS") == 1) {
        ASSERT_TRUE(QDir().mkpath(corpus.path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(seed), seed.size());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "a seed is missing from the corpus; write the seeds again with "
                                                   "QV_WRITE_FUZZ_SEEDS=1";
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(same ? same(stored, seed) : stored == seed)
        << "the seed is stale: the writer makes other bytes now; write the seeds again with QV_WRITE_FUZZ_SEEDS=1";
}

} // namespace fuzzseeds
