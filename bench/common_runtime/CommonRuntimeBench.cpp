// Costs of the runtime pieces every subsystem leans on: event delivery, copying id lists
// and saving settings.
#include "common/Events.h"
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "platform/registry/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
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

} // namespace

BENCHMARK_MAIN();
