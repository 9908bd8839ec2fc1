// Costs of the archive records that every saved byte goes through: writing and reading a
// typical record, texts in both stored forms, and the 256 x 4 curve arrays of image settings.
//
// Limits (bench/support/Harness.h): writing and reading records costs the same per record however many an
// archive holds, since the memory behind a growing archive grows geometrically:
//   per record, writing 100,000 records <= 1.5 x writing 1,000
//   per record, reading 100,000 records <= 1.5 x reading 1,000
// Exit code 1 when one is missed. The Google Benchmark cases below (texts, curve arrays) run when asked
// with --benchmark_filter=REGEX. Run a release build: bench_archive [harness options].
#include "bench/support/Harness.h"
#include "bench/support/Listing.h"
#include "common/Archive.h"

namespace {

void WriteRecord(jvq::Archive &ar, int i, const QString &name)
{
    jvq::WriteVersion(ar);
    ar.WriteInt32(i);
    jvq::WriteArchiveString(ar, name);
    ar.WriteDouble(i * 0.5);
    ar.WriteVariant(Variant(i));
}

void ReadRecord(jvq::Archive &ar)
{
    JVQ_READ_VERSION(ar, 1);
    benchmark::DoNotOptimize(ar.ReadInt32());
    benchmark::DoNotOptimize(jvq::ReadCString(ar));
    benchmark::DoNotOptimize(ar.ReadDouble());
    benchmark::DoNotOptimize(ar.ReadVariant());
}

void BM_WriteRecords(benchmark::State &state)
{
    const QString name = QStringLiteral("Smith, Anna-Lena");
    for (auto _ : state) {
        jvq::TArchiveMemory ar;
        for (int i = 0; i < state.range(0); ++i)
            WriteRecord(ar, i, name);
        benchmark::DoNotOptimize(ar.Length());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteRecords)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_ReadRecords(benchmark::State &state)
{
    jvq::TArchiveMemory source;
    for (int i = 0; i < state.range(0); ++i)
        WriteRecord(source, i, QStringLiteral("Smith, Anna-Lena"));
    const QByteArray bytes = source.ToByteArray();
    for (auto _ : state) {
        jvq::TArchiveMemory ar(bytes);
        for (int i = 0; i < state.range(0); ++i)
            ReadRecord(ar);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadRecords)->Arg(1000)->Arg(10000)->Arg(100000);

// Arg 0: a text that fits the code page; 1: one that needs the UTF-16 form.
void BM_TextRoundTrip(benchmark::State &state)
{
    const QString text(qsizetype(state.range(1)), state.range(0) ? QChar(0x141) : QChar(u'e'));
    for (auto _ : state) {
        jvq::TArchiveMemory ar;
        jvq::WriteArchiveString(ar, text);
        ar.Seek(0, 0);
        benchmark::DoNotOptimize(jvq::ReadCString(ar));
    }
    state.SetBytesProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_TextRoundTrip)->Args({0, 16})->Args({1, 16})->Args({0, 100000})->Args({1, 100000});

void BM_CurveArrayRoundTrip(benchmark::State &state)
{
    SafeArray curves(VT_UI1, {SAFEARRAYBOUND{256, 0}, SAFEARRAYBOUND{4, 0}});
    for (std::size_t i = 0; i < curves.Data().size(); ++i)
        curves.Data()[i] = std::uint8_t(i);
    const Variant value(curves);
    for (auto _ : state) {
        jvq::TArchiveMemory ar;
        ar.WriteVariant(value);
        ar.Seek(0, 0);
        benchmark::DoNotOptimize(ar.ReadVariant());
    }
}
BENCHMARK(BM_CurveArrayRoundTrip);

// Writes count records into a new memory archive.
benchharness::Work WriteWork(const char *name, int count)
{
    benchharness::Work work{name, [count] {
                                const QString name = QStringLiteral("Smith, Anna-Lena");
                                jvq::TArchiveMemory ar;
                                for (int i = 0; i < count; ++i)
                                    WriteRecord(ar, i, name);
                                benchmark::DoNotOptimize(ar.Length());
                            }};
    work.items = count;
    work.per = "record";
    return work;
}

// Reads count records back from the bytes of an archive written before.
benchharness::Work ReadWork(const char *name, int count)
{
    jvq::TArchiveMemory source;
    for (int i = 0; i < count; ++i)
        WriteRecord(source, i, QStringLiteral("Smith, Anna-Lena"));
    benchharness::Work work{name, [count, bytes = source.ToByteArray()] {
                                jvq::TArchiveMemory ar(bytes);
                                for (int i = 0; i < count; ++i)
                                    ReadRecord(ar);
                            }};
    work.items = count;
    work.per = "record";
    return work;
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_archive", argc, argv);
    if (benchharness::RunListingWhenAsked(argc, argv))
        return 0;
    bench.Ratio(WriteWork("write 100,000 records", 100000), WriteWork("write 1,000 records", 1000), 1.5);
    bench.Ratio(ReadWork("read 100,000 records", 100000), ReadWork("read 1,000 records", 1000), 1.5);
    return bench.Finish();
}
