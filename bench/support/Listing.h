#pragma once
// The Google Benchmark cases of a program, for a closer look at figures that have no limit. They run
// only when asked with one of Google Benchmark's own options (--benchmark_filter=REGEX, say); such a run
// lists their figures and checks no limit, and a plain run does the limit checks alone.

#include <benchmark/benchmark.h>

#include <cstring>

namespace benchharness {

/// Runs the registered cases when argv holds a --benchmark_ option; returns false when it does not.
inline bool RunListingWhenAsked(int &argc, char **argv)
{
    bool asked = false;
    for (int i = 1; i < argc; ++i)
        asked = asked || std::strncmp(argv[i], "--benchmark_", 12) == 0;
    if (!asked)
        return false;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

} // namespace benchharness
