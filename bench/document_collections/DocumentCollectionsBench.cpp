// Look-ups in the job's collections at 1,000 (the baseline) and at 100,000 entries. Each is a
// hash or ordered-tree search, so the cost per look-up should grow little with the size; after
// the Google Benchmark runs, main times both sizes in the same rounds as the anchor, a plain
// std::unordered_map probed with the same keys at the same two sizes (bench/support/Harness.h,
// Growth). A look-up at 100,000 entries misses the caches that 1,000 fit in, by as much as the
// machine's load leaves of them: the collections' own growth went from 3 to 10 with the load,
// which a fixed limit on that growth alone cannot tell from a slow look-up. The figure judged is
// the collection's growth over the anchor's growth in the same rounds: 0.1 to 0.7 on a loaded
// machine (the anchor's nodes and keys are scattered, so it grows 14 to 17 times). A look-up that
// walked the entries would grow at least 100 times, over 6 times the anchor's growth. The program
// fails (exit 1) when the median reaches 4.
//
// The keys a caller looks up are its own, in memory it has just used: each size's queries are
// made ahead as copies of the ids (not sharing their text with the collections), one after
// another in the order they are asked, so that a look-up pays for the collection's own reads
// and not for fetching a cold key out of a 100,000-entry array.
#include "bench/support/Harness.h"
#include "document/ItemsList.h"
#include "document/MatchTable.h"
#include "document/ObjectLinks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// One look-up's arguments, made before the timing.
struct Query
{
    std::size_t index = 0;
    QString id;    // a copy of the index's id with text of its own
    QString label; // the label of the index's item, in other case
};

std::vector<Query> MakeQueries(const std::vector<QString> &ids, std::uint32_t seed, std::size_t count)
{
    std::mt19937 random(seed);
    std::vector<Query> queries(count);
    for (Query &q : queries) {
        q.index = random() % ids.size();
        q.id = QString(ids[q.index].constData(), ids[q.index].size());
        q.label = QStringLiteral("label%1").arg(q.index);
    }
    return queries;
}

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
            plain.emplace(ids[i], i + 1);
        }
        queries = MakeQueries(ids, 11, 20000);
    }
    std::vector<QString> ids;
    // The anchor: the same ids in a plain hash map, probed with the same queries.
    std::unordered_map<QString, std::int32_t> plain;
    CMatchTable table;
    CItemsList items;
    CObjectLinksOneMany tree;
    std::vector<Query> queries;
};

Fixture &FixtureOf(int n)
{
    static std::unique_ptr<Fixture> small, large;
    auto &f = n <= 1000 ? small : large;
    if (!f)
        f = std::make_unique<Fixture>(n);
    return *f;
}

using Operation = std::function<void(Fixture &, const Query &)>;

const std::vector<std::pair<const char *, Operation>> &Operations()
{
    static const std::vector<std::pair<const char *, Operation>> ops = {
        {"Lookup", [](Fixture &f, const Query &q) { benchmark::DoNotOptimize(f.table.Lookup(q.id).number); }},
        {"FindImage", [](Fixture &f, const Query &q) { benchmark::DoNotOptimize(f.table.FindImage(std::int32_t(q.index) + 1).valid); }},
        {"FindMatchedWith", [](Fixture &f, const Query &q) { benchmark::DoNotOptimize(f.table.FindMatchedWith(q.id).valid); }},
        {"FindByLabel", [](Fixture &f, const Query &q) { benchmark::DoNotOptimize(f.items.FindByLabel(q.label).size()); }},
        {"SetOwner",
         [](Fixture &f, const Query &q) {
             f.tree.SetOwner(q.id, f.ids[(q.index + 1) % f.ids.size()]);
             f.tree.SetOwner(q.id, f.ids[q.index / 10]);
         }},
    };
    return ops;
}

void BM_Collections(benchmark::State &state)
{
    const auto &[name, op] = Operations()[std::size_t(state.range(0))];
    state.SetLabel(name);
    Fixture &f = FixtureOf(int(state.range(1)));
    std::size_t next = 0;
    for (auto _ : state) {
        op(f, f.queries[next]);
        next = (next + 1) % f.queries.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Collections)->ArgsProduct({{0, 1, 2, 3, 4}, {1000, 100000}});

// Every query of the fixture once.
benchharness::Work Pass(const char *name, const char *size, const Operation &op, Fixture &f)
{
    return benchharness::Work(std::string(name) + " at " + size,
                              [&op, &f] {
                                  for (const Query &q : f.queries)
                                      op(f, q);
                              })
        .Per(double(f.queries.size()), "look-up");
}

// A probe of the plain hash map for every query of the fixture.
benchharness::Work PlainPass(const char *size, Fixture &f)
{
    return benchharness::Work(std::string("std::unordered_map probe at ") + size,
                              [&f] {
                                  for (const Query &q : f.queries) {
                                      const auto it = f.plain.find(q.id);
                                      benchmark::DoNotOptimize(it == f.plain.end() ? 0 : it->second);
                                  }
                              })
        .Per(double(f.queries.size()), "look-up");
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_document_collections", argc, argv);
    bench.Defaults().maxSeconds = 20;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Constant cost grows as the anchor does (about 1); linear, 10 or more times the anchor's growth.
    constexpr double kLimit = 4;
    Fixture &small = FixtureOf(1000);
    Fixture &large = FixtureOf(100000);
    const benchharness::Work plainLarge = PlainPass("100,000", large), plainSmall = PlainPass("1,000", small);
    for (const auto &[name, op] : Operations())
        bench.Growth(Pass(name, "100,000", op, large), Pass(name, "1,000", op, small), plainLarge, plainSmall, kLimit);
    return bench.Finish();
}
