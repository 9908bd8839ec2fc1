// How the owner-drawn cell list scales: painting a page must not depend on how many items the list holds,
// and filling the list must grow linearly with the items. After the runs the program compares
//   paint of a page in 10,000 items   <= 1.5 x the same page in 100 items
//   SetItems of 20,000 items          <= 2.5 x SetItems of 10,000
// and exits with 1 when either ratio is exceeded.
#include "controls/OwnerCellCtl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Draws every cell with a fill and the cell border, as a thumbnail owner draws a cell whose picture is not loaded yet.
class BenchOwner : public COwnerCellCtlOwner
{
public:
    bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &cell, const QRect &, int) override
    {
        dc->fillRect(cell.adjusted(1, 1, -1, -1), index < 0 ? Qt::white : QColor(index % 256, 80, 160));
        COwnerCellCtl::DrawCellBorder(dc, cell, index >= 0, index >= 0 && ctl->IsItemSelected(index));
        return true;
    }
};

std::vector<void *> Data(int count)
{
    std::vector<void *> data(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        data[size_t(i)] = reinterpret_cast<void *>(intptr_t(i + 1));
    return data;
}

void BM_PaintPage(benchmark::State &state)
{
    const int count = int(state.range(0));
    BenchOwner owner;
    COwnerCellCtl ctl(8, 6, COwnerCellCtl::OCS_MULTISELECT, &owner);
    ctl.Create(COwnerCtl::WS_VSCROLL, QRect(0, 0, 800, 600), nullptr, 1);
    const auto data = Data(count);
    ctl.SetItems(count, data.data());
    // A page in the middle of the list, with a few selected items on it.
    ctl.SetTopIndex(count / 2);
    for (int i = 0; i < 5; ++i)
        ctl.SetItemSelected(ctl.GetTopIndex() + i * 3, true);
    QImage target(ctl.GetClientRect().size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        ctl.Paint(&p, ctl.GetClientRect(), ctl.GetClientRect());
    }
    state.SetItemsProcessed(state.iterations() * ctl.GetPageSize());
}
BENCHMARK(BM_PaintPage)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SetItems(benchmark::State &state)
{
    const int count = int(state.range(0));
    BenchOwner owner;
    COwnerCellCtl ctl(8, 6, 0, &owner);
    ctl.Create(COwnerCtl::WS_VSCROLL, QRect(0, 0, 800, 600), nullptr, 1);
    const auto data = Data(count);
    for (auto _ : state) {
        const int inserted = ctl.SetItems(count, data.data());
        benchmark::DoNotOptimize(inserted);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SetItems)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration next to the usual console output.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

bool CheckRatio(const RatioReporter &r, const std::string &small, const std::string &large, double limit)
{
    const auto s = r.times.find(small), l = r.times.find(large);
    if (s == r.times.end() || l == r.times.end() || s->second <= 0)
        return true; // filtered out
    const double ratio = l->second / s->second;
    std::printf("%s / %s = %.2f (limit %.2f) %s\n", large.c_str(), small.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "EXCEEDED");
    return ratio <= limit;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool ok = CheckRatio(reporter, "BM_PaintPage/100", "BM_PaintPage/10000", 1.5);
    ok = CheckRatio(reporter, "BM_SetItems/10000", "BM_SetItems/20000", 2.5) && ok;
    return ok ? 0 : 1;
}
