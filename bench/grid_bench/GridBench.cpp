// Grid costs that must not grow with the table: a full paint draws only the visible rows, and
// appending rows costs the same per row however long the table already is.
//
// Limits, each the median of per-round ratios timed in alternating rounds (bench/support/Harness.h):
//   paint of a grid of 10,000 rows  <= 1.5 x paint of a grid of 100 rows
//   appending 20,000 rows           <= 2.2 x appending 10,000 rows (to a new grid each time): no work per
//                                     added row that walks the rows before it
// Exit code 1 when one is missed. Run a release build: bench_grid_bench [harness options].

#include "bench/support/Harness.h"
#include "controls/GridCtrl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace {

constexpr int kColumns = 6;

std::unique_ptr<CGridCtrl> makeGrid(int rows)
{
    auto grid = std::make_unique<CGridCtrl>();
    grid->resize(800, 600);
    grid->SetColumnCount(kColumns);
    grid->SetRowCount(rows + 1);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    for (int r = 0; r < rows + 1; ++r)
        for (int c = 0; c < kColumns; ++c)
            grid->SetItemText(r, c, QStringLiteral("cell %1/%2").arg(r).arg(c));
    return grid;
}

// Paints the whole visible grid into its own image; a paint is well under a millisecond, so the harness
// repeats it many times a round.
benchharness::Work paintWork(const char *name, CGridCtrl &grid, QImage &image)
{
    return {name, [&grid, &image] {
                QPainter painter(&image);
                grid.OnDraw(&painter, image.rect());
            }};
}

// Appends rows to a new grid; making and freeing the grid are not timed.
benchharness::Work appendWork(const char *name, int rows)
{
    return benchharness::Work::Timed(name, [rows] {
        auto grid = std::make_unique<CGridCtrl>();
        grid->resize(800, 600);
        grid->SetColumnCount(kColumns);
        const benchharness::Stopwatch watch;
        for (int r = 0; r < rows; ++r)
            grid->InsertRow(QStringLiteral("row"));
        return watch.Seconds();
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_grid_bench", argc, argv);
    // A grid of 20,000 rows is some 100,000 small allocations: with the default heap, the larger run paid
    // for fresh pages in every round and the smaller one did not, which made the ratio up to 10.
    benchharness::KeepFreedMemory();
    QApplication app(argc, argv);

    const auto small = makeGrid(100);
    const auto large = makeGrid(10000);
    QImage smallImage(small->viewport()->size(), QImage::Format_RGB32);
    QImage largeImage(large->viewport()->size(), QImage::Format_RGB32);
    bench.Ratio(paintWork("paint 10,000 rows", *large, largeImage), paintWork("paint 100 rows", *small, smallImage), 1.5);

    // An append run lasts tens of milliseconds: longer rounds keep a preemption from deciding one.
    benchharness::Options append = bench.Defaults();
    append.roundSeconds = std::max(append.roundSeconds, 0.3);
    bench.Ratio(appendWork("append 20,000 rows", 20000), appendWork("append 10,000 rows", 10000), 2.2, append);
    return bench.Finish();
}
