// Timed comparison: arranging 400 subjects against arranging 30 on the same page, in the
// same run. The page has two subject blocks areas (the first with the board), six template
// objects that trim the areas or mask cells, and a staff group. The search starts from the
// requested cell, where 30 subjects already fit, and grows the grid of the leading area step
// by step until 400 do: measured, 400 subjects take about 3 times as long as 30 (middle half
// of the rounds 2.7 to 3.4). Goal: at most 5 times, which a search whose cost grows with the
// subjects enough to double the large case's time misses. Judged on the median of per-round ratios timed in alternating rounds
// (bench/support/Harness.h). Only the search is timed, on the arranging thread: not the call
// that copies the layout and starts the thread, nor the thread's start and join.
//
// The last line reads "<work>/<anchor> R (goal G)". Exits 1 on a miss or when a run does not
// place one cell per subject. Run a release build: bench_arrangement [harness options].

#include "bench/support/Harness.h"
#include "composite/arrangement/Arrangement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using composite::ARRANGEMENT;
using composite::ArrangeFrame;
using composite::ArrangeSize;

constexpr double kTargetRatio = 5.0;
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

// One arrangement of n subjects at a time; Search() returns the seconds of the search alone, or
// a negative number when the run fails or leaves a subject without a cell. The thread starter
// runs the search on the calling (warm) thread and hands back an idle thread, since a new
// thread's start-up would weigh more than arranging 30 subjects.
class Arranging
{
public:
    Arranging(const ARRANGEMENT::LAYOUT &layout, int n) : m_layout(layout), m_count(n)
    {
        m_arrangement.SetThreadStarter([this](std::function<void()> work) {
            const benchharness::Stopwatch watch;
            work();
            m_seconds = watch.Seconds();
            return std::thread([] {});
        });
    }

    double Search()
    {
        const ArrangeSize cell(jvqImage::UNITS_INCH, 0.8, 1.1);
        const ArrangeSize board(jvqImage::UNITS_PARENT, 3, 1);
        m_arrangement.StartWithoutCategories(m_layout, cell, m_count, 0, board);
        m_arrangement.Wait();
        std::size_t cells = 0;
        for (const auto &result : m_arrangement.Results())
            cells += result.cells.size();
        if (!m_arrangement.Succeeded() || cells != static_cast<std::size_t>(m_count))
            return -1;
        return m_seconds;
    }

private:
    const ARRANGEMENT::LAYOUT &m_layout;
    int m_count;
    double m_seconds = 0;
    ARRANGEMENT m_arrangement;
};

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_arrangement", argc, argv);
    const ARRANGEMENT::LAYOUT layout = ClassPage();
    Arranging small(layout, 30), large(layout, 400);
    bool failed = false;
    const auto search = [&failed](Arranging &arranging) {
        const double seconds = arranging.Search();
        failed = failed || seconds < 0;
        return std::max(seconds, 0.0);
    };
    using benchharness::Work;
    const Work many = Work::Timed("arrange 400 subjects", [&] { return search(large); });
    const Work few = Work::Timed("arrange 30 subjects", [&] { return search(small); });
    const benchharness::Summary ratio = bench.Ratio(many, few, kTargetRatio);
    if (failed)
        bench.Fail("an arrangement failed or left subjects without a cell");
    const int code = bench.Finish();
    std::printf("%s/%s %.3g (goal %.3g)\n", many.name.c_str(), few.name.c_str(), ratio.median, kTargetRatio);
    return code;
}
