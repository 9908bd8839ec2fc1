// Damaged job files: a deterministic sample of the byte flips and cuts of every stream of a
// 200-subject job (bench_make_job --probe runs every one of them). Each is refused by Open with
// its message, or opens, takes an edit, saves and opens again; no bulk bracket stays open.
//
// The sample is dealt round-robin into slices, one test each, so that the test program's shards
// share the work: together the slices probe every copy of the sample once.

#include "bench/make_job/JobDamageProbe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A prime stride reaches every field position of the repeated records over the sample.
constexpr int kProbeStride = 97;
constexpr int kProbeSlices = 12;

class JobDamageProbe : public ::testing::TestWithParam<int>
{
protected:
    // One probe job per test program run, shared by the slices it runs.
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        if (dir_->isValid() && jobprobe::MakeProbeJob(dir_->filePath(QStringLiteral("probe.vqk"))))
            base_ = dir_->filePath(QStringLiteral("probe.vqk"));
    }
    static void TearDownTestSuite()
    {
        base_.clear();
        dir_.reset();
    }

    static inline std::unique_ptr<QTemporaryDir> dir_;
    static inline QString base_;
};

TEST_P(JobDamageProbe, EveryDamagedCopyIsRefusedOrKeptWhole)
{
    ASSERT_FALSE(base_.isEmpty()) << "the probe job could not be made";
    ASSERT_FALSE(jobprobe::StreamsOf(base_).empty());

    const int slice = GetParam();
    const QString work = dir_->filePath(QStringLiteral("damaged-%1.vqk").arg(slice));
    const jobprobe::Tally tally = jobprobe::Probe(base_, work, kProbeStride, {}, slice, kProbeSlices);
    EXPECT_TRUE(tally.failures.isEmpty()) << tally.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(tally.refused, 0);
    EXPECT_GT(tally.kept, 0);
}

INSTANTIATE_TEST_SUITE_P(Sample, JobDamageProbe, ::testing::Range(0, kProbeSlices),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Slice" + std::to_string(info.param);
                         });

} // namespace
