// Benchmarks of the compound file store.
//   BM_CommitSmallChange  a 1 GB file of 500 streams; the commit after a 1 KB change must write
//                         under 64 KB (counted by the store) and take under 1 % of writing the file.
//   BM_SequentialRead     a 100 MB stream read at least half as fast as read(2) on a plain file.
//   BM_OpenElement        opening one of 20,000 elements at most 3 times opening one of 100.
// Each reports its ratio as a counter and fails (SkipWithError) when a bound is missed.
// QV_BENCH_STORAGE_SCALE (a divisor, default 1) shrinks the data for quick runs.

#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t RW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t RO = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t Transacted = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE;

using Clock = std::chrono::steady_clock;

std::uint64_t Scale()
{
    const char *s = std::getenv("QV_BENCH_STORAGE_SCALE");
    const long v = s ? std::atol(s) : 1;
    return v > 0 ? std::uint64_t(v) : 1;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

QByteArray Noise(std::size_t n, unsigned seed)
{
    QByteArray b(qsizetype(n), Qt::Uninitialized);
    std::mt19937 rng(seed);
    auto *w = reinterpret_cast<std::uint32_t *>(b.data());
    for (std::size_t i = 0; i < n / 4; ++i)
        w[i] = rng();
    return b;
}

void BM_CommitSmallChange(benchmark::State &state)
{
    const int streams = 500;
    const std::size_t streamSize = (std::size_t(2) << 20) / Scale(); // 500 x 2 MB = 1 GB
    QTemporaryDir dir;
    const QString path = dir.filePath("big.cfb");
    const QByteArray chunk = Noise(streamSize, 1);

    const auto start = Clock::now();
    {
        std::shared_ptr<IStorage> root;
        StgCreateDocfile(path, RW | STGM_CREATE, root);
        for (int i = 0; i < streams; ++i) {
            std::shared_ptr<IStream> s;
            root->CreateStream(QStringLiteral("Image%1").arg(i), RW, s);
            s->Write(chunk.constData(), std::uint32_t(chunk.size()), nullptr);
        }
        if (FAILED(root->Commit())) {
            state.SkipWithError("writing the file failed");
            return;
        }
    }
    const double fullWrite = Seconds(start);

    std::shared_ptr<IStorage> root;
    StgOpenStorage(path, Transacted, root);
    const QByteArray change = Noise(1024, 2);
    std::mt19937 rng(3);
    double worstBytes = 0;
    double commitSeconds = 0;
    std::int64_t commits = 0;
    for (auto _ : state) {
        std::shared_ptr<IStream> s;
        root->OpenStream(QStringLiteral("Image%1").arg(rng() % streams), RW, s);
        s->Seek(std::int64_t(rng() % (streamSize - 1024)), STREAM_SEEK_SET, nullptr);
        s->Write(change.constData(), 1024, nullptr);
        s.reset();
        const auto t = Clock::now();
        root->Commit();
        commitSeconds += Seconds(t);
        ++commits;
        StorageWriteStats stats;
        GetStorageWriteStats(root.get(), stats);
        worstBytes = std::max(worstBytes, double(stats.lastCommitBytesWritten));
    }
    const double ratio = commitSeconds / double(commits) / fullWrite;
    state.counters["commit_bytes_max"] = worstBytes;
    state.counters["full_write_s"] = fullWrite;
    state.counters["commit_vs_full_write"] = ratio;
    if (worstBytes >= 64 * 1024)
        state.SkipWithError("a small change wrote 64 KB or more");
    else if (Scale() == 1 && ratio >= 0.01)
        state.SkipWithError("a small commit took 1 % or more of writing the file");
}
BENCHMARK(BM_CommitSmallChange)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SequentialRead(benchmark::State &state)
{
    const std::size_t size = (std::size_t(100) << 20) / Scale();
    QTemporaryDir dir;
    const QByteArray data = Noise(size, 4);
    const QString plain = dir.filePath("plain.bin");
    {
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    const QString path = dir.filePath("read.cfb");
    {
        std::shared_ptr<IStorage> root;
        StgCreateDocfile(path, RW | STGM_CREATE, root);
        std::shared_ptr<IStream> s;
        root->CreateStream("Data", RW, s);
        s->Write(data.constData(), std::uint32_t(data.size()), nullptr);
        root->Commit();
    }
    std::vector<char> buf(1 << 20);

    // read(2) on the plain file, in the same chunks, as the yardstick (both from the page cache).
    double raw = 1e9;
    for (int round = 0; round < 3; ++round) {
        const int fd = ::open(QFile::encodeName(plain).constData(), O_RDONLY);
        const auto t = Clock::now();
        while (::read(fd, buf.data(), buf.size()) > 0) {
        }
        raw = std::min(raw, Seconds(t));
        ::close(fd);
    }

    std::shared_ptr<IStorage> root;
    StgOpenStorage(path, RO, root);
    double best = 1e9;
    for (auto _ : state) {
        std::shared_ptr<IStream> s;
        root->OpenStream("Data", RO, s);
        const auto t = Clock::now();
        std::uint32_t got = 0;
        std::uint64_t total = 0;
        while (SUCCEEDED(s->Read(buf.data(), std::uint32_t(buf.size()), &got)) && got)
            total += got;
        best = std::min(best, Seconds(t));
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
    const double speed = raw / best; // 1.0 = as fast as read(2)
    state.counters["speed_vs_read2"] = speed;
    if (speed < 0.5)
        state.SkipWithError("reading a stream is less than half as fast as read(2)");
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(5);

std::map<std::int64_t, double> openTimes;

void BM_OpenElement(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath("many.cfb");
    {
        std::shared_ptr<IStorage> root;
        StgCreateDocfile(path, RW | STGM_CREATE, root);
        std::shared_ptr<IStorage> images;
        root->CreateStorage("@Images-Individual", RW, images);
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<IStream> s;
            images->CreateStream(QStringLiteral("-%1").arg(i * 7919, 8, 10, QLatin1Char('0')), RW, s);
            s->Write("x", 1, nullptr);
        }
        images.reset();
        root->Commit();
    }
    std::shared_ptr<IStorage> root;
    StgOpenStorage(path, RO, root);
    std::shared_ptr<IStorage> images;
    root->OpenStorage("@Images-Individual", RO, images);
    std::mt19937 rng(5);
    std::vector<QString> names;
    for (int i = 0; i < 1024; ++i)
        names.push_back(QStringLiteral("-%1").arg(int(rng() % unsigned(count)) * 7919, 8, 10, QLatin1Char('0')));
    std::size_t k = 0;
    const auto t = Clock::now();
    for (auto _ : state) {
        std::shared_ptr<IStream> s;
        if (FAILED(images->OpenStream(names[k++ & 1023], RO, s))) {
            state.SkipWithError("open failed");
            break;
        }
    }
    const double perOpen = Seconds(t) / double(state.iterations());
    openTimes[count] = perOpen;
    if (openTimes.count(100) && count > 100) {
        const double ratio = perOpen / openTimes[100];
        state.counters["vs_100_elements"] = ratio;
        std::fprintf(stderr, "BM_OpenElement: %.0f ns per open of one of %d, %.2f times one of 100\n",
                     perOpen * 1e9, count, ratio);
        if (ratio > 3)
            state.SkipWithError("opening one of many elements costs more than 3 times one of 100");
    }
}
BENCHMARK(BM_OpenElement)->Arg(100)->Arg(20000)->Iterations(300000);

} // namespace

BENCHMARK_MAIN();
