#pragma once
// Seeds of the fuzz targets (tests/fuzz/corpus/<target>/) made by the program's own writers.
// The seed tests always make them; with QV_WRITE_FUZZ_SEEDS=1 they also write them into the
// corpus, so a writer's change is carried into the seeds by running the tests once with it:
//   QV_WRITE_FUZZ_SEEDS=1 build-test/tests/tests_design --gtest_filter='FuzzSeeds*'
// Without it, each seed must already be in the corpus under its name, so a corpus that lost a
// seed (or a seed that was never written) fails the test.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace fuzzseeds {

inline QDir Corpus(const char *target)
{
    return QDir(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/fuzz/corpus/") +
                QString::fromLatin1(target));
}

/// Files the seed under name in the target's corpus (see above). The fuzz targets that choose
/// their reader by the first byte get it as `selector`.
inline void Seed(const char *target, const QString &name, const QByteArray &bytes, int selector = -1)
{
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(QString::fromLatin1(target), name).toStdString());
    ASSERT_FALSE(bytes.isEmpty()) << "the writer wrote nothing";
    const QDir corpus = Corpus(target);
    QByteArray seed = bytes;
    if (selector >= 0)
        seed.prepend(char(selector));
    if (qEnvironmentVariableIntValue("QV_WRITE_FUZZ_SEEDS") == 1) {
        ASSERT_TRUE(QDir().mkpath(corpus.path()));
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(seed), seed.size());
        return;
    }
    EXPECT_TRUE(corpus.exists(name)) << "a seed is missing from the corpus; write the seeds again with "
                                        "QV_WRITE_FUZZ_SEEDS=1";
}

} // namespace fuzzseeds
