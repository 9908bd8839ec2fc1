// Timed comparison: arranging 400 subjects against arranging 30 on the same page, in the
// same run. The page has two subject blocks areas (the first with the board), six template
// objects that trim the areas or mask cells, and a staff group. The search grows a grid of
// about N cells in about 2 x sqrt(N) steps, so the time grows about as N^1.5: 400 subjects
// take about 49 times as long as 30. A step that costs N^2 would show about 180 times.
// Target: at most 60 times. The last line gives the ratio of the best of several rounds.
//
// Run a release build: bench_arrangement [rounds] (default 21). Exits 1 on a miss or when a
// run does not place one cell per subject.

#include "composite/arrangement/Arrangement.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using composite::ARRANGEMENT;
using composite::ArrangeFrame;
using composite::ArrangeSize;
using Clock = std::chrono::steady_clock;

constexpr double kTargetRatio = 60.0;
constexpr int kStaff = 6;

ArrangeFrame Box(double left, double top, double width, double height, double rotation = 0)
{
    return ArrangeFrame(jvqImage::UNITS_INCH, left + width / 2, top + height / 2, width, height, rotation);
}

// A letter-size class page: pupils above, staff below, title board in the pupils' area.
ARRANGEMENT::LAYOUT ClassPage()
{
    const composite::LabelSet staff{QStringLiteral("Staff")};
    ARRANGEMENT::LAYOUT layout;
    ARRANGEMENT::AREA pupils;
    pupils.frame = Box(0.4, 0.4, 7.7, 7.4);
    pupils.boardPosition = 1;
    pupils.blocked = {Box(0.2, 0.2, 1.4, 1.0), Box(6.9, 0.2, 1.4, 1.0), Box(0, 7.5, 8.5, 0.6),
                      ArrangeFrame(jvqImage::UNITS_INCH, 4.25, 5.2, 1.3, 0.9, 0.125)};
    ARRANGEMENT::AREA teachers;
    teachers.frame = Box(0.4, 8.1, 7.7, 2.5);
    teachers.grouped = true;
    teachers.labels = staff;
    teachers.blocked = {Box(3.6, 8.9, 1.3, 0.9), Box(0, 10.4, 8.5, 0.6)};
    layout.areas = {pupils, teachers};
    layout.categoryNumbers = {{-1, {}}, {1, staff}};
    layout.categories[{}] = ARRANGEMENT::CATEGORY{-1, 0, {0}};
    layout.categories[staff] = ARRANGEMENT::CATEGORY{1, kStaff, {1}};
    layout.areaCategories = {{0, -1}, {1, 1}};
    return layout;
}

// Seconds of the best of `rounds` arrangements of n subjects; negative when a run fails or
// leaves a subject without a cell. Only the computation is timed: the thread starter runs
// it on this (warm) thread and hands back an idle thread, since a new thread's start-up
// would weigh more than arranging 30 subjects.
double BestSeconds(const ARRANGEMENT::LAYOUT &layout, int n, int rounds)
{
    const ArrangeSize cell(jvqImage::UNITS_INCH, 0.8, 1.1);
    const ArrangeSize board(jvqImage::UNITS_PARENT, 3, 1);
    double best = 1e9;
    double seconds = 0;
    ARRANGEMENT arrangement;
    arrangement.SetThreadStarter([&seconds](std::function<void()> work) {
        const auto start = Clock::now();
        work();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return std::thread([] {});
    });
    for (int i = 0; i < rounds; ++i) {
        arrangement.StartWithoutCategories(layout, cell, n, 0, board);
        arrangement.Wait();
        std::size_t cells = 0;
        for (const auto &result : arrangement.Results())
            cells += result.cells.size();
        if (!arrangement.Succeeded() || cells != static_cast<std::size_t>(n))
            return -1;
        best = std::min(best, seconds);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const ARRANGEMENT::LAYOUT layout = ClassPage();
    const double small = BestSeconds(layout, 30, rounds);
    const double large = BestSeconds(layout, 400, rounds);
    if (small < 0 || large < 0) {
        std::printf("arrangement failed or left subjects without a cell\n");
        return 1;
    }
    const double ratio = large / small;
    std::printf("30 subjects:  %.4f ms\n", small * 1e3);
    std::printf("400 subjects: %.4f ms\n", large * 1e3);
    std::printf("ratio 400/30: %.1f (target at most %.0f)\n", ratio, kTargetRatio);
    return ratio <= kTargetRatio ? 0 : 1;
}
