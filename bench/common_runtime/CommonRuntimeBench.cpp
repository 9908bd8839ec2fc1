// Costs of the runtime pieces every subsystem leans on: event delivery, copying id lists
// and saving settings.
//
// Limits (bench/support/Harness.h), each the median of per-round ratios timed in alternating rounds:
//   per sink, firing an event to 200 sinks <= 1.5 x firing it to 20 (delivery is linear in the sinks)
//   copying a list of 10,000 ids <= 2 x copying a list of 10 (a copy shares the elements until a write)
//   setting 20 values and flushing <= 2 x setting 1 value and flushing, in a file of 500 values (the
//   store rewrites its file once a flush, not once a value)
// Exit code 1 when one is missed. The Google Benchmark cases run when asked with --benchmark_filter=REGEX.
// Run a release build: bench_common_runtime [harness options].
#include "bench/support/Harness.h"
#include "bench/support/Listing.h"
#include "common/Events.h"
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "platform/registry/SettingsStore.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct CountingSink : EventSink
{
    int hits = 0;
    int32_t OnEvent(EventSource *, Event *) override
    {
        ++hits;
        return 0;
    }
};

void BM_FireToSinks(benchmark::State &state)
{
    EventSource source;
    std::vector<std::unique_ptr<CountingSink>> sinks;
    for (int i = 0; i < state.range(0); ++i) {
        sinks.push_back(std::make_unique<CountingSink>());
        source.Attach(sinks.back().get());
    }
    Event e;
    for (auto _ : state)
        source.Fire(&e);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FireToSinks)->Arg(1)->Arg(20)->Arg(200);

void BM_CopyIdListThenWrite(benchmark::State &state)
{
    std::vector<QString> ids;
    for (int i = 0; i < state.range(0); ++i)
        ids.push_back(NewObjectIDText());
    const ID_LIST list(ids);
    for (auto _ : state) {
        ID_LIST copy(list); // constant time
        benchmark::DoNotOptimize(copy.size());
        copy.Add(QStringLiteral("X")); // the first write copies the elements
    }
}
BENCHMARK(BM_CopyIdListThenWrite)->Arg(10)->Arg(1000)->Arg(10000);

void BM_SortIds(benchmark::State &state)
{
    std::vector<QString> ids;
    for (int i = 0; i < state.range(0); ++i)
        ids.push_back(NewObjectIDText());
    for (auto _ : state) {
        auto copy = ids;
        std::sort(copy.begin(), copy.end(), ObjectIDLess());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortIds)->Arg(1000)->Arg(10000);

// A feature saving its section: 20 values, then the one file rewrite that the store makes
// for them, into a file that already holds range(0) values.
void BM_IniSaveSection(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = MakeIniSettingsStore(dir.path() + QStringLiteral("/Quorvantelle.ini"));
    for (int i = 0; i < state.range(0); ++i)
        store->SetString(QStringLiteral("Section%1").arg(i / 20), QStringLiteral("Value%1").arg(i),
                         QStringLiteral("some text %1").arg(i));
    std::uint32_t n = 0;
    for (auto _ : state) {
        for (int v = 0; v < 20; ++v)
            store->SetDWord(QStringLiteral("Settings"), QStringLiteral("Value%1").arg(v), ++n);
        store->Flush();
    }
}
BENCHMARK(BM_IniSaveSection)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_IniSettingRead(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = MakeIniSettingsStore(dir.path() + QStringLiteral("/Quorvantelle.ini"));
    for (int i = 0; i < 500; ++i)
        store->SetDWord(QStringLiteral("Section%1").arg(i / 20), QStringLiteral("Value%1").arg(i), i);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->DWord(QStringLiteral("section24"), QStringLiteral("value499")));
}
BENCHMARK(BM_IniSettingRead);

// An event source with count sinks attached.
struct Fan
{
    EventSource source;
    std::vector<std::unique_ptr<CountingSink>> sinks;
    Event event;

    explicit Fan(int count)
    {
        for (int i = 0; i < count; ++i) {
            sinks.push_back(std::make_unique<CountingSink>());
            source.Attach(sinks.back().get());
        }
    }
    benchharness::Work Work(const char *name)
    {
        benchharness::Work work{name, [this] { source.Fire(&event); }};
        work.items = double(sinks.size());
        work.per = "sink";
        return work;
    }
};

benchharness::Work CopyWork(const char *name, const ID_LIST &list)
{
    return {name, [&list] {
                ID_LIST copy(list);
                benchmark::DoNotOptimize(copy.size());
            }};
}

ID_LIST NewIds(int count)
{
    std::vector<QString> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(NewObjectIDText());
    return ID_LIST(ids);
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_common_runtime", argc, argv);
    if (benchharness::RunListingWhenAsked(argc, argv))
        return 0;

    Fan many(200), some(20);
    bench.Ratio(many.Work("fire to 200 sinks"), some.Work("fire to 20 sinks"), 1.5);

    const ID_LIST large = NewIds(10000), small = NewIds(10);
    bench.Ratio(CopyWork("copy a list of 10,000 ids", large), CopyWork("copy a list of 10 ids", small), 2.0);

    QTemporaryDir dir;
    auto store = MakeIniSettingsStore(dir.path() + QStringLiteral("/Quorvantelle.ini"));
    for (int i = 0; i < 500; ++i)
        store->SetString(QStringLiteral("Section%1").arg(i / 20), QStringLiteral("Value%1").arg(i),
                         QStringLiteral("some text %1").arg(i));
    std::uint32_t n = 0;
    const auto save = [&](int values) {
        for (int v = 0; v < values; ++v)
            store->SetDWord(QStringLiteral("Settings"), QStringLiteral("Value%1").arg(v), ++n);
        if (!store->Flush())
            std::abort();
    };
    bench.Ratio({"set 20 values and flush", [&] { save(20); }}, {"set 1 value and flush", [&] { save(1); }}, 2.0);
    return bench.Finish();
}
