// Damaged job files: a deterministic sample of the byte flips and cuts of every stream of a
// 200-subject job (bench_make_job --probe runs every one of them). Each is refused by Open with
// its message, or opens, takes an edit, saves and opens again; no bulk bracket stays open.

#include "bench/make_job/JobDamageProbe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(JobDamageProbe, EveryDamagedCopyIsRefusedOrKeptWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("probe.vqk"));
    ASSERT_TRUE(jobprobe::MakeProbeJob(base));
    ASSERT_FALSE(jobprobe::StreamsOf(base).empty());

    // A prime stride reaches every field position of the repeated records over the sample.
    const jobprobe::Tally tally = jobprobe::Probe(base, dir.filePath(QStringLiteral("damaged.vqk")), 97);
    EXPECT_TRUE(tally.failures.isEmpty()) << tally.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(tally.refused, 0);
    EXPECT_GT(tally.kept, 0);
}

} // namespace
