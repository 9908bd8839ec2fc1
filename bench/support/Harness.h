#pragma once
// The timing harness of the benchmark programs. A limit is a ratio between two pieces of work timed in the
// same run (a subject against its baseline), so that the speed of the machine cancels out. On a machine busy
// with other work one timed run says little, so the harness
//   - times the CPU time of the process by default, which waiting for a processor does not add to;
//   - repeats each work within a round until the round lasts long enough for the clock and a stray
//     preemption not to matter, after an untimed warm-up;
//   - lets the two works take turns in slices within each round, so that both see the same load, and
//     takes the ratio of each round;
//   - judges the median of those ratios, adding rounds until that median is known well enough for two runs
//     to agree.
//
// One line per limit, with the ratio, its limit, the median and the middle half of the rounds, and the
// baseline's own time; the last line counts the limits met and missed, and Finish() gives the exit code
// (1 when one was missed).
//
// A comparison whose work failed is FAILED, never met: a Timed work that returns a negative time (a child
// that did not run or exited with an error, a file that did not open) ends it at once, and so does a round
// in which a work took no time at all (a baseline of 0 s would make any subject "met"). A Check of a
// figure that could not be measured (NaN, as RatioOf gives for a base of 0) fails the same way.
//
//   benchharness::Harness bench("bench_grid_bench", argc, argv);
//   bench.Ratio({"paint 10,000 rows", [&] { paint(big); }}, {"paint 100 rows", [&] { paint(small); }}, 1.5);
//   return bench.Finish();
//
// Every program takes the same options (removed from argv before the program reads its own):
//   --min-rounds=N      rounds of each comparison at least (default 15)
//   --max-rounds=N      rounds at most (default 101)
//   --round-seconds=S   each work repeats within a round until it has run this long (default 0.1)
//   --max-seconds=S     one comparison adds no round past this (default 60)
//   --tolerance=F       stop adding rounds once the median ratio is known to this fraction (default 0.01)
//   --clock=cpu|wall    time the CPU time of the whole process (the default of most programs) or the wall clock

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace benchharness {

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The median of a set of samples and their middle half (first to third quartile).
struct Summary {
    double median = 0;
    double low = 0;  ///< first quartile
    double high = 0; ///< third quartile
    int count = 0;

    /// Width of the middle half against the median; the median itself is known to about this / sqrt(count).
    double RelativeSpread() const { return median > 0 ? (high - low) / median : 0; }
};

inline double Quantile(const std::vector<double> &sorted, double q)
{
    if (sorted.empty())
        return 0;
    const double at = q * double(sorted.size() - 1);
    const auto below = std::size_t(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - double(below));
}

inline Summary Summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    Summary s;
    s.count = int(samples.size());
    s.median = Quantile(samples, 0.5);
    s.low = Quantile(samples, 0.25);
    s.high = Quantile(samples, 0.75);
    return s;
}

inline double Median(std::vector<double> samples)
{
    return Summarise(std::move(samples)).median;
}

/// Seconds as the shortest readable figure: "812 ns", "3.41 us", "12.3 ms", "1.52 s".
inline std::string FormatSeconds(double seconds)
{
    static const struct {
        double scale;
        const char *unit;
    } units[] = {{1, "s"}, {1e3, "ms"}, {1e6, "us"}, {1e9, "ns"}};
    for (const auto &u : units) {
        const double v = seconds * u.scale;
        if (v >= 1 || u.scale == 1e9) {
            char text[32];
            std::snprintf(text, sizeof text, v >= 100 ? "%.0f %s" : v >= 10 ? "%.1f %s" : "%.2f %s", v, u.unit);
            return text;
        }
    }
    return {};
}

/// What the harness times: the CPU time of the whole process (all its threads), which a busy machine
/// hardly changes, or the wall clock, for work that waits on the disk (a commit, a file read).
enum class Timing { Cpu, Wall };

/// Times the part of a repetition between its construction (or Restart) and Seconds(), on the clock that
/// the harness uses (see Options::clock).
class Stopwatch {
public:
    Stopwatch() : start_(Now()) {}
    void Restart() { start_ = Now(); }
    double Seconds() const { return Now() - start_; }

    /// Seconds on the clock of the comparison under way: the wall clock, or the CPU time of the whole process.
    static double Now()
    {
        timespec t{};
        clock_gettime(UseCpuClock() ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    static bool &UseCpuClock()
    {
        static bool cpu = false;
        return cpu;
    }

private:
    double start_;
};

/// Runs a program (args[0], a path) with its output to /dev/null and returns the seconds it took on the
/// clock given: its user and system time of all its threads (wait4) for Timing::Cpu, which another
/// program holding the processor does not add to, else the wall clock around its start and exit.
/// Negative when it could not run or failed.
inline double RunProgram(const std::vector<std::string> &args, Timing clock)
{
    std::vector<std::string> copies = args;
    std::vector<char *> argv;
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (argv.size() < 2)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    if (clock == Timing::Wall) {
        timespec end{};
        clock_gettime(CLOCK_MONOTONIC, &end);
        return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
    }
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// value / base as a figure for Check: NaN (a figure that could not be measured, which Check fails) when
/// the base is not positive or the value is negative, as when a run that should have given them failed.
inline double RatioOf(double value, double base)
{
    return base > 0 && value >= 0 ? value / base : std::nan("");
}

/// One piece of timed work: either timed whole (the constructor), or work that times its own part and
/// returns those seconds (Timed: for work with untimed set-up or clean-up, measured with a Stopwatch).
/// A Timed repetition that returns a negative time failed, and fails the comparison it is in.
struct Work {
    std::string name;              ///< as printed: "paint 10,000 rows"
    std::function<void()> run;     ///< one repetition, timed whole
    std::function<double()> timed; ///< one repetition that returns the seconds of its timed part
    double items = 1;              ///< times are compared per item: a repetition's time is divided by this
    std::string per = "run";       ///< what a printed time is for: "run", "record", "open"

    Work(std::string workName, std::function<void()> repetition)
        : name(std::move(workName)), run(std::move(repetition))
    {
    }
    static Work Timed(std::string workName, std::function<double()> repetition)
    {
        Work work(std::move(workName), {});
        work.timed = std::move(repetition);
        return work;
    }
    /// Compares this work per item: a repetition handles count items of the kind named.
    Work &Per(double count, std::string itemName)
    {
        items = count;
        per = std::move(itemName);
        return *this;
    }
};

/// Keeps the memory the program frees in its heap instead of handing it back to the system. Without it, a
/// work that allocates much pays the kernel's page faults for fresh memory in some runs and not in others,
/// by where the heap's last frees happened to leave its top: for a work of many small allocations those
/// faults can cost more than the work, and decide a comparison of two sizes by the heap's history. With
/// it, every run after the warm-up works in memory already touched, and the times are of the work itself.
inline void KeepFreedMemory()
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
}

struct Options {
    int warmups = 1;              ///< untimed repetitions of each work before the one that sizes the rounds
    int minRounds = 15;
    int maxRounds = 101;
    double roundSeconds = 0.1;    ///< each work repeats within a round until it has run at least this long
    int slices = 8;               ///< a round alternates the two works this many times (fewer for long works)
    double maxSeconds = 60;       ///< no round is added past this, once minRounds are done
    double tolerance = 0.01;      ///< enough rounds once the median ratio is known to this fraction
    int maxRepetitions = 1000000; ///< cap on the repetitions of a very short work
    Timing clock = Timing::Cpu;   ///< what the comparison times
};

class Harness {
public:
    /// Reads and removes the harness options from argv; the program's own arguments stay. clock is the
    /// program's choice of clock, which --clock= overrides.
    Harness(std::string program, int &argc, char **argv, Timing clock = Timing::Cpu) : program_(std::move(program))
    {
        options_.clock = clock;
        int kept = 1;
        for (int i = 1; i < argc; ++i)
            if (!TakeOption(argv[i]))
                argv[kept++] = argv[i];
        argc = kept;
        argv[argc] = nullptr;
    }

    /// The options of the comparisons that follow; a program may change them before it starts one.
    Options &Defaults() { return options_; }

    /// Times subject and baseline in alternating rounds and checks that the median of the per-round ratios
    /// subject / baseline is at most limit. Returns the summary of those ratios.
    Summary Ratio(const Work &subject, const Work &baseline, double limit) { return Ratio(subject, baseline, limit, options_); }

    Summary Ratio(const Work &subject, const Work &baseline, double limit, const Options &options)
    {
        return TimedRatio(subject, baseline, &limit, options);
    }

    /// Times subject and baseline as Ratio does and prints their ratio for information, judged against no
    /// limit (a figure beside the one judged, whose baseline does less than the subject must).
    Summary Inform(const Work &subject, const Work &baseline) { return TimedRatio(subject, baseline, nullptr, options_); }

    /// How a cost grows from a small size to a large one, against how a plain operation of the same kind
    /// grows over the same sizes, timed in the same rounds. A look-up in a large table misses caches that
    /// a small one fits in, so even a constant-time look-up costs several times more at the large size,
    /// by as much as the machine's load leaves of the caches; a plain look-up of the same sizes (the anchor)
    /// pays the same. The figure judged is the median of the per-round ratios
    ///   (subject large / subject small) / (anchor large / anchor small),
    /// near 1 for a cost that grows as the anchor's does; the line also gives both growths alone.
    Summary Growth(const Work &large, const Work &small, const Work &anchorLarge, const Work &anchorSmall, double limit)
    {
        return Growth(large, small, anchorLarge, anchorSmall, limit, options_);
    }

    Summary Growth(const Work &large, const Work &small, const Work &anchorLarge, const Work &anchorSmall, double limit,
                   const Options &options)
    {
        const Options o = Resolved(options);
        // Every time of a round that is compared is positive (Rounds fails the comparison otherwise).
        const auto growthOf = [](double big, double little) { return big / little; };
        std::string failure;
        const std::vector<std::vector<double>> times =
            Rounds({&large, &small, &anchorLarge, &anchorSmall}, o,
                   [&](const std::vector<double> &t) { return growthOf(t[0], t[1]) / growthOf(t[2], t[3]); }, failure);
        if (!failure.empty()) {
            Fail("(" + large.name + " / " + small.name + ") / (" + anchorLarge.name + " / " + anchorSmall.name
                 + "): " + failure);
            return {};
        }
        std::vector<double> subjectGrowth, anchorGrowth;
        for (std::size_t r = 0; r < times[0].size(); ++r) {
            subjectGrowth.push_back(growthOf(times[0][r], times[1][r]));
            anchorGrowth.push_back(growthOf(times[2][r], times[3][r]));
        }
        const Summary ratio = Summarise(times.back());
        const Summary own = Summarise(subjectGrowth), anchor = Summarise(anchorGrowth);
        const bool met = ratio.median <= limit;
        Count(met);
        std::printf("%s: (%s / %s) / (%s / %s) = %.4g (limit %.3g): %s | median of %d rounds, middle half %.4g to "
                    "%.4g | growth %.4g (middle half %.4g to %.4g), anchor's growth %.4g (middle half %.4g to %.4g) | "
                    "%s %s per %s, %s %s per %s%s\n",
                    program_.c_str(), large.name.c_str(), small.name.c_str(), anchorLarge.name.c_str(),
                    anchorSmall.name.c_str(), ratio.median, limit, met ? "met" : "MISSED", ratio.count, ratio.low,
                    ratio.high, own.median, own.low, own.high, anchor.median, anchor.low, anchor.high,
                    large.name.c_str(), FormatSeconds(Summarise(times[0]).median).c_str(), large.per.c_str(),
                    anchorLarge.name.c_str(), FormatSeconds(Summarise(times[2]).median).c_str(),
                    anchorLarge.per.c_str(), o.clock == Timing::Cpu ? "; CPU time" : "; wall time");
        std::fflush(stdout);
        return ratio;
    }

    /// Times one work alone over several rounds (no limit); for figures a program checks itself.
    /// The summary is of seconds per item.
    Summary Measure(const Work &work) { return Measure(work, options_); }

    Summary Measure(const Work &work, const Options &options)
    {
        const Options o = Resolved(options);
        Stopwatch::UseCpuClock() = o.clock == Timing::Cpu;
        std::string failure;
        const int reps = Calibrate(work, o, failure);
        std::vector<double> times;
        const auto wallStart = std::chrono::steady_clock::now();
        for (int round = 0; failure.empty() && round < o.maxRounds; ++round) {
            const double seconds = TimeRepetitions(work, reps);
            failure = Failure(work, seconds);
            times.push_back(seconds / reps / work.items);
            if (Enough(times, o, wallStart))
                break;
        }
        if (!failure.empty()) {
            Fail(failure);
            return {};
        }
        return Summarise(times);
    }

    /// Checks a figure that is not a timed ratio (bytes written, memory grown, or a ratio the program
    /// measured itself) against its limit: met when value <= limit. unit follows the figures ("MiB");
    /// baseline says what the limit stands on. A NaN value (not measured: see RatioOf) fails.
    bool Check(const std::string &what, double value, double limit, const std::string &unit, const std::string &baseline)
    {
        if (std::isnan(value)) {
            Fail(what + " could not be measured | baseline " + baseline);
            return false;
        }
        const bool met = value <= limit;
        Count(met);
        std::printf("%s: %s = %.6g%s%s (limit %.6g%s%s): %s | baseline %s\n", program_.c_str(), what.c_str(), value,
                    unit.empty() ? "" : " ", unit.c_str(), limit, unit.empty() ? "" : " ", unit.c_str(),
                    met ? "met" : "MISSED", baseline.c_str());
        std::fflush(stdout);
        return met;
    }

    /// A check on the median of repeated figures, with their middle half on the line.
    bool Check(const std::string &what, const Summary &value, double limit, const std::string &unit,
               const std::string &baseline)
    {
        char spread[96];
        std::snprintf(spread, sizeof spread, "; median of %d rounds, middle half %.4g to %.4g", value.count, value.low,
                      value.high);
        return Check(what, value.median, limit, unit, baseline + spread);
    }

    /// A failure that is not a missed limit (the set-up went wrong): counted as missed.
    void Fail(const std::string &why)
    {
        Count(false);
        std::printf("%s: FAILED: %s\n", program_.c_str(), why.c_str());
        std::fflush(stdout);
    }

    bool AllMet() const { return missed_ == 0; }

    /// Prints the count of limits met and missed; returns the exit code: 0 when all were met (and there
    /// was at least one), else 1.
    int Finish() const
    {
        std::printf("%s: %d limits met, %d missed\n", program_.c_str(), met_, missed_);
        std::fflush(stdout);
        return missed_ == 0 && met_ > 0 ? 0 : 1;
    }

private:
    Summary TimedRatio(const Work &subject, const Work &baseline, const double *limit, const Options &options)
    {
        const Options o = Resolved(options);
        std::string failure;
        const std::vector<std::vector<double>> times =
            Rounds({&subject, &baseline}, o, [](const std::vector<double> &t) { return t[0] / t[1]; }, failure);
        if (!failure.empty()) {
            if (limit)
                Fail(subject.name + " / " + baseline.name + ": " + failure);
            else {
                std::printf("%s: %s / %s: not measured: %s\n", program_.c_str(), subject.name.c_str(),
                            baseline.name.c_str(), failure.c_str());
                std::fflush(stdout);
            }
            return {};
        }
        const Summary ratio = Summarise(times.back());
        const Summary sTime = Summarise(times[0]);
        const Summary bTime = Summarise(times[1]);
        char verdict[64] = "not judged";
        if (limit) {
            const bool met = ratio.median <= *limit;
            Count(met);
            std::snprintf(verdict, sizeof verdict, "(limit %.3g): %s", *limit, met ? "met" : "MISSED");
        }
        std::printf("%s: %s / %s = %.4g %s | median of %d rounds, middle half %.4g to %.4g | "
                    "baseline %s %s per %s (middle half %s to %s), %s %s per %s%s\n",
                    program_.c_str(), subject.name.c_str(), baseline.name.c_str(), ratio.median, verdict,
                    ratio.count, ratio.low, ratio.high, baseline.name.c_str(),
                    FormatSeconds(bTime.median).c_str(), baseline.per.c_str(), FormatSeconds(bTime.low).c_str(),
                    FormatSeconds(bTime.high).c_str(), subject.name.c_str(), FormatSeconds(sTime.median).c_str(),
                    subject.per.c_str(), o.clock == Timing::Cpu ? "; CPU time" : "; wall time");
        std::fflush(stdout);
        return ratio;
    }

    bool TakeOption(const char *arg)
    {
        const auto value = [arg](const char *name) -> const char * {
            const std::size_t n = std::strlen(name);
            return std::strncmp(arg, name, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
        };
        if (const char *v = value("--min-rounds"))
            options_.minRounds = std::max(1, std::atoi(v));
        else if (const char *v = value("--max-rounds"))
            options_.maxRounds = std::max(1, std::atoi(v));
        else if (const char *v = value("--round-seconds"))
            options_.roundSeconds = std::max(0.0, std::atof(v));
        else if (const char *v = value("--max-seconds"))
            options_.maxSeconds = std::max(0.0, std::atof(v));
        else if (const char *v = value("--tolerance"))
            options_.tolerance = std::max(0.0, std::atof(v));
        else if (const char *v = value("--clock")) {
            options_.clock = std::strcmp(v, "wall") == 0 ? Timing::Wall : Timing::Cpu;
            clockGiven_ = true;
        }
        else
            return false;
        options_.maxRounds = std::max(options_.maxRounds, options_.minRounds);
        return true;
    }

    // Times the works in rounds, each round letting them take turns in slices so that all see the same load,
    // the order turning round by round so that a trend in the load (or a warming cache) favours none. Returns
    // each work's seconds per item round by round, and last the figure judged of each round (figureOf the
    // round's times, all of them positive), on which the count of rounds is decided. A work that failed, or
    // took no time in a round, ends the rounds with failure saying which.
    std::vector<std::vector<double>> Rounds(const std::vector<const Work *> &works, const Options &o,
                                            const std::function<double(const std::vector<double> &)> &figureOf,
                                            std::string &failure)
    {
        Stopwatch::UseCpuClock() = o.clock == Timing::Cpu;
        std::vector<int> reps;
        int slices = o.slices;
        for (const Work *work : works) {
            reps.push_back(Calibrate(*work, o, failure));
            if (!failure.empty())
                return {};
            slices = std::min(slices, reps.back());
        }
        slices = std::max(1, slices);
        const std::size_t n = works.size();
        std::vector<std::vector<double>> times(n + 1);
        const auto wallStart = std::chrono::steady_clock::now();
        std::vector<double> round(n);
        for (int r = 0; r < o.maxRounds; ++r) {
            std::fill(round.begin(), round.end(), 0.0);
            for (int slice = 0; slice < slices; ++slice)
                for (std::size_t k = 0; k < n; ++k) {
                    // Forwards in one slice, backwards in the next.
                    const std::size_t w = (r + slice) % 2 == 0 ? k : n - 1 - k;
                    const double seconds = TimeRepetitions(*works[w], Share(reps[w], slices, slice));
                    if (seconds < 0) {
                        failure = Failure(*works[w], seconds);
                        return times;
                    }
                    round[w] += seconds;
                }
            for (std::size_t w = 0; w < n; ++w) {
                if (!(failure = Failure(*works[w], round[w])).empty())
                    return times;
                round[w] /= reps[w] * works[w]->items;
                times[w].push_back(round[w]);
            }
            times[n].push_back(figureOf(round));
            if (Enough(times[n], o, wallStart))
                break;
        }
        return times;
    }

    // Enough rounds: at least minRounds, then until the median is known to the tolerance, the rounds run
    // out or the time does. The standard error of a median is about 0.93 x the interquartile range /
    // sqrt(n) for a normal spread; the width of the middle half / sqrt(n) is the same order and holds for
    // skewed timings too.
    static bool Enough(const std::vector<double> &samples, const Options &o, std::chrono::steady_clock::time_point start)
    {
        if (int(samples.size()) < o.minRounds)
            return false;
        const Summary s = Summarise(samples);
        return int(samples.size()) >= o.maxRounds || SecondsSince(start) > o.maxSeconds
            || s.RelativeSpread() / std::sqrt(double(s.count)) <= o.tolerance;
    }

    // The repetitions of slice `slice` when reps are shared out over `slices`.
    static int Share(int reps, int slices, int slice) { return reps / slices + (slice < reps % slices ? 1 : 0); }

    static double TimeOnce(const Work &work) { return TimeRepetitions(work, 1); }

    // Why seconds, the time of repetitions of work, cannot be compared; empty when they can.
    static std::string Failure(const Work &work, double seconds)
    {
        if (seconds < 0)
            return work.name + " failed";
        if (!(seconds > 0))
            return work.name + " took no time";
        return {};
    }

    // Seconds that reps repetitions took, on the harness's clock; -1 as soon as a Timed repetition fails.
    static double TimeRepetitions(const Work &work, int reps)
    {
        if (reps <= 0)
            return 0;
        double total = 0;
        if (work.timed) {
            for (int i = 0; i < reps; ++i) {
                const double seconds = work.timed();
                if (seconds < 0)
                    return -1;
                total += seconds;
            }
        } else {
            const Stopwatch watch;
            for (int i = 0; i < reps; ++i)
                work.run();
            total = watch.Seconds();
        }
        return total;
    }

    // Warms the work up and returns the repetitions that make a round last at least roundSeconds; sets
    // failure when a run of the work failed.
    static int Calibrate(const Work &work, const Options &o, std::string &failure)
    {
        // The first runs load fonts and plug-ins and fault in memory; sizing the rounds on them would leave
        // a short work with a handful of repetitions a round.
        for (int i = 0; i < o.warmups; ++i)
            if (TimeOnce(work) < 0) {
                failure = Failure(work, -1);
                return 0;
            }
        double once = TimeOnce(work);
        // A short work's single run is mostly clock and call overhead: time a batch to size the round.
        if (once >= 0 && once < o.roundSeconds / 100) {
            const double batch = std::min<double>(o.maxRepetitions, std::ceil(o.roundSeconds / 100 / std::max(once, 1e-9)));
            once = TimeRepetitions(work, int(batch)) / batch;
        }
        if (!(failure = Failure(work, once)).empty())
            return 0;
        return int(std::clamp<double>(std::ceil(o.roundSeconds / once), 1, o.maxRepetitions));
    }

    void Count(bool met) { ++(met ? met_ : missed_); }

    // A clock given on the command line holds for every comparison, whatever the program chose for one.
    Options Resolved(Options o) const
    {
        if (clockGiven_)
            o.clock = options_.clock;
        return o;
    }

    std::string program_;
    Options options_;
    bool clockGiven_ = false;
    int met_ = 0;
    int missed_ = 0;
};

// A field of /proc/self/status in kB (VmRSS, VmHWM, ...), -1 when it is not there.
inline long StatusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Starts the process's peak resident memory (VmHWM) again from what it holds now; false when
// the kernel refuses.
inline bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

} // namespace benchharness
