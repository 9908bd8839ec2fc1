// The benchmarks' harness judges a comparison only on runs that worked: a run that failed, or
// a side that took no time, fails the comparison instead of scoring a ratio of 0 as met.
#include "bench/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using benchharness::Work;

// A harness as a benchmark program makes it, with no options of its own.
struct HarnessRun {
    char name[16] = "bench_test";
    char *argv[2] = {name, nullptr};
    int argc = 1;
    benchharness::Harness bench{"bench_test", argc, argv};
};

Work Seconds(const char *name, double seconds)
{
    return Work::Timed(name, [seconds] { return seconds; });
}

TEST(BenchHarness, AFailedOrEmptySideFailsTheComparison)
{
    const struct {
        const char *what;
        double subject, baseline;
    } cases[] = {
        {"the baseline's child failed", 0.002, -1},
        {"the subject's child failed", -1, 0.002},
        {"the baseline took no time", 0.002, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HarnessRun run;
        const benchharness::Summary ratio =
            run.bench.Ratio(Seconds("subject", c.subject), Seconds("baseline", c.baseline), 1.5);
        EXPECT_EQ(ratio.count, 0);
        EXPECT_FALSE(run.bench.AllMet());
        EXPECT_EQ(run.bench.Finish(), 1);
    }
}

TEST(BenchHarness, AGrowthWithAFailedAnchorFails)
{
    HarnessRun run;
    run.bench.Growth(Seconds("large", 0.004), Seconds("small", 0.002), Seconds("anchor large", -1),
                     Seconds("anchor small", 0.002), 1.2);
    EXPECT_EQ(run.bench.Finish(), 1);
}

TEST(BenchHarness, AFigureThatCouldNotBeMeasuredFails)
{
    HarnessRun run;
    EXPECT_TRUE(std::isnan(benchharness::RatioOf(100, 0)));
    EXPECT_TRUE(std::isnan(benchharness::RatioOf(-1, 40)));
    EXPECT_FALSE(run.bench.Check("peak", benchharness::RatioOf(100, 0), 3, "x", "no file"));
    EXPECT_EQ(run.bench.Finish(), 1);
}

TEST(BenchHarness, SidesThatRanAreJudgedOnTheirRatio)
{
    HarnessRun run;
    const benchharness::Summary ratio = run.bench.Ratio(Seconds("subject", 0.003), Seconds("baseline", 0.002), 1.6);
    EXPECT_NEAR(ratio.median, 1.5, 1e-9);
    EXPECT_TRUE(run.bench.Check("peak", benchharness::RatioOf(250, 100), 3, "x", "file"));
    EXPECT_EQ(run.bench.Finish(), 0);
    HarnessRun missed;
    missed.bench.Ratio(Seconds("subject", 0.004), Seconds("baseline", 0.002), 1.6);
    EXPECT_EQ(missed.bench.Finish(), 1);
}

} // namespace
