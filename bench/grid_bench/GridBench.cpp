// Grid costs that must not grow with the table: a full paint draws only the visible rows, and
// appending rows costs the same per row however long the table already is.
//
// Runs the benchmarks, then checks the two ratios (paint 10,000 rows / 100 rows <= 1.5, append 20,000 /
// append 10,000 <= 2.5) and exits with 1 when one is exceeded.

#include "controls/GridCtrl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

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

void BM_FullPaint(benchmark::State &state)
{
    auto grid = makeGrid(int(state.range(0)));
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        grid->OnDraw(&painter, image.rect());
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_FullPaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AppendRows(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<CGridCtrl>();
        grid->resize(800, 600);
        grid->SetColumnCount(kColumns);
        state.ResumeTiming();
        for (int r = 0; r < rows; ++r)
            grid->InsertRow(QStringLiteral("row"));
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendRows)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Keeps the real time per benchmark run name for the ratio checks.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realTime;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            realTime[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

bool checkRatio(const RecordingReporter &rep, const char *big, const char *small, double limit)
{
    const auto b = rep.realTime.find(big);
    const auto s = rep.realTime.find(small);
    if (b == rep.realTime.end() || s == rep.realTime.end() || s->second <= 0)
        return true; // filtered out
    const double ratio = b->second / s->second;
    std::printf("%s / %s = %.2f (limit %.1f): %s\n", big, small, ratio, limit, ratio <= limit ? "ok" : "TOO SLOW");
    return ratio <= limit;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool ok = checkRatio(reporter, "BM_FullPaint/10000", "BM_FullPaint/100", 1.5);
    ok = checkRatio(reporter, "BM_AppendRows/20000/iterations:3", "BM_AppendRows/10000/iterations:3", 2.5) && ok;
    return ok ? 0 : 1;
}
