// Copying a subject's order, as every append of the document does before it parses onto the
// copy. The entries share their item vectors, so a copy costs the vector of entries and not
// the items: an order of 200 entries with 40 items each should copy about as fast as one of
// 200 entries with one item each (the baseline, same run). main fails (exit 1) when the
// median ratio reaches 4 (copying the items too would show about 40).
#include "bench/support/Harness.h"
#include "orders/Order.h"

#include <benchmark/benchmark.h>

namespace {

ORDER MakeOrder(int entries, int itemsPerEntry)
{
    QString code;
    for (int e = 0; e < entries; ++e) {
        code += e == 0 ? QStringLiteral("PKG%1").arg(e) : QStringLiteral("//PKG%1").arg(e);
        for (int i = 0; i < itemsPerEntry; ++i)
            code += QStringLiteral("/P%1%%2.3").arg(i).arg(e);
    }
    ORDER order;
    order.Parse(code);
    return order;
}

const ORDER &Wide()
{
    static const ORDER order = MakeOrder(200, 40);
    return order;
}

const ORDER &Narrow()
{
    static const ORDER order = MakeOrder(200, 1);
    return order;
}

void CopyMany(const ORDER &order)
{
    for (int i = 0; i < 200; ++i) {
        ORDER copy = order;
        benchmark::DoNotOptimize(copy);
    }
}

void BM_CopyOrder(benchmark::State &state)
{
    const ORDER &order = state.range(0) ? Wide() : Narrow();
    for (auto _ : state) {
        ORDER copy = order;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyOrder)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_orders", argc, argv);
    bench.Defaults().maxSeconds = 20;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.Ratio(benchharness::Work("copy 200 entries of 40 items", [] { CopyMany(Wide()); }).Per(200, "copy"),
                benchharness::Work("copy 200 entries of 1 item", [] { CopyMany(Narrow()); }).Per(200, "copy"), 4);
    return bench.Finish();
}
