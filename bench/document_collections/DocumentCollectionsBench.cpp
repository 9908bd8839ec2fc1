// Look-ups in the job's collections at 1,000 (the baseline) and at 100,000 entries. Each is a
// hash or ordered-tree search, so the cost per look-up should grow little with the size; after
// the benchmarks, main times both sizes in the same run, interleaved over several rounds, and
// fails (exit 1) when the ratio of the medians reaches 10 (linear growth would show about 100).
#include "document/ItemsList.h"
#include "document/MatchTable.h"
#include "document/ObjectLinks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Fixture
{
    explicit Fixture(int n)
    {
        ids.reserve(n);
        for (int i = 0; i < n; ++i)
            ids.push_back(QStringLiteral("ID%1").arg(i * 7919 % 1000003, 7, 10, QLatin1Char('0')));
        for (int i = 0; i < n; ++i) {
            CMatchTable::MATCH row;
            row.id = ids[i];
            row.number = i + 1;
            row.with.kind = CMatchTable::KindSubject;
            row.with.id = ids[(i * 31) % n];
            table.Add(row);
            CItemsList::ITEM item;
            item.id = ids[i];
            item.label = QStringLiteral("Label%1").arg(i);
            items.Add(item);
            tree.SetOwner(ids[i], ids[i / 10]);
        }
    }
    std::vector<QString> ids;
    CMatchTable table;
    CItemsList items;
    CObjectLinksOneMany tree;
};

Fixture &FixtureOf(int n)
{
    static std::unique_ptr<Fixture> small, large;
    auto &f = n <= 1000 ? small : large;
    if (!f)
        f = std::make_unique<Fixture>(n);
    return *f;
}

using Operation = std::function<void(Fixture &, std::size_t)>;

const std::vector<std::pair<const char *, Operation>> &Operations()
{
    static const std::vector<std::pair<const char *, Operation>> ops = {
        {"Lookup", [](Fixture &f, std::size_t i) { benchmark::DoNotOptimize(f.table.Lookup(f.ids[i]).number); }},
        {"FindImage", [](Fixture &f, std::size_t i) { benchmark::DoNotOptimize(f.table.FindImage(std::int32_t(i) + 1).valid); }},
        {"FindMatchedWith", [](Fixture &f, std::size_t i) { benchmark::DoNotOptimize(f.table.FindMatchedWith(f.ids[i]).valid); }},
        {"FindByLabel",
         [](Fixture &f, std::size_t i) { benchmark::DoNotOptimize(f.items.FindByLabel(QStringLiteral("label%1").arg(i)).size()); }},
        {"SetOwner",
         [](Fixture &f, std::size_t i) {
             f.tree.SetOwner(f.ids[i], f.ids[(i + 1) % f.ids.size()]);
             f.tree.SetOwner(f.ids[i], f.ids[i / 10]);
         }},
    };
    return ops;
}

void BM_Collections(benchmark::State &state)
{
    const auto &[name, op] = Operations()[std::size_t(state.range(0))];
    state.SetLabel(name);
    Fixture &f = FixtureOf(int(state.range(1)));
    std::mt19937 random(7);
    for (auto _ : state)
        op(f, random() % f.ids.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Collections)->ArgsProduct({{0, 1, 2, 3, 4}, {1000, 100000}});

// Nanoseconds per operation over many random entries.
double TimePerOperation(const Operation &op, Fixture &f)
{
    constexpr int rounds = 200000;
    std::mt19937 random(11);
    std::vector<std::size_t> picks(rounds);
    for (auto &p : picks)
        p = random() % f.ids.size();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t p : picks)
        op(f, p);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

} // namespace

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// (max - min) / median, in percent.
double Spread(const std::vector<double> &v)
{
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return (*hi - *lo) / Median(v) * 100;
}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    constexpr int kRounds = 7;
    constexpr double kLimit = 10;
    int failures = 0;
    for (const auto &[name, op] : Operations()) {
        std::vector<double> small, large;
        for (int round = 0; round < kRounds; ++round) {
            small.push_back(TimePerOperation(op, FixtureOf(1000)));
            large.push_back(TimePerOperation(op, FixtureOf(100000)));
        }
        const double ratio = Median(large) / Median(small);
        std::printf("%-16s %8.1f ns at 100,000 (spread %3.0f%%) against %8.1f ns at 1,000 (spread %3.0f%%): ratio %.2f "
                    "(limit %.0f, %d rounds) %s\n",
                    name, Median(large), Spread(large), Median(small), Spread(small), ratio, kLimit, kRounds,
                    ratio < kLimit ? "PASS" : "FAIL");
        failures += ratio < kLimit ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
