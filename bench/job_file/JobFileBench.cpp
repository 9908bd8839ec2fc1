// What a save of a big job costs. A benchmark part keeps 200 MB of bitmaps in the job file and
// rewrites only what changed, as the image store does; the bytes a Save writes after one
// small edit are compared with the bytes Save as writes for the same job (the store's own
// write counters), and with the bytes the process wrote (/proc/self/io).
//
// How open and save grow with the job: a job of 10,000 subjects in 300 folders, made by the
// job generator through the document's own operations, against one of 1,000 in 30 (the
// baseline), timed in the same run over several rounds; the medians may differ by at most 15
// times. Opening the large job may make at most 5,000 read calls (/proc/self/io's syscr).
// Every miss makes the program exit with 1.

#include "bench/make_job/JobGenerator.h"
#include "document/Document.h"
#include "platform/storage/Storage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <vector>

namespace {

int g_failures = 0;

constexpr int kBitmaps = 200;
constexpr int kBitmapBytes = 1 << 20;

// One counter of /proc/self/io ("write_bytes", "syscr", ...).
std::uint64_t ProcessIo(const char *name)
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().toULongLong();
    return 0;
}

std::uint64_t ProcessWriteBytes()
{
    return ProcessIo("write_bytes");
}

std::uint64_t StoreBytes(CTheDocument &doc)
{
    StorageWriteStats stats;
    return doc.RootStorage() && GetStorageWriteStats(doc.RootStorage().get(), stats) ? stats.bytesWritten : 0;
}

// Bitmaps in "@Images-Individual", one stream each, plus a small subject record; only streams
// marked dirty are written.
struct BitmapPart {
    std::set<int> dirty;
    bool subjectDirty = false;
    int subjectEdits = 0;

    void Install(CTheDocument &doc)
    {
        JobPartOps ops;
        ops.write = [this](CTheDocument &d) {
            IStoragePtr images = d.OpenStorage(d.RootStorage(), QStringLiteral("@Images-Individual"), true);
            std::vector<char> bytes(kBitmapBytes);
            for (int i : dirty) {
                std::fill(bytes.begin(), bytes.end(), char(i));
                IStreamPtr s = d.OpenStream(images, QStringLiteral("B%1").arg(i), true);
                std::uint32_t written = 0;
                s->Write(bytes.data(), std::uint32_t(bytes.size()), &written);
            }
            dirty.clear();
            if (subjectDirty) {
                IStreamPtr s = d.OpenStream(images, QStringLiteral("@List"), true);
                const QByteArray text = QByteArray::number(subjectEdits);
                std::uint32_t written = 0;
                s->Write(text.constData(), std::uint32_t(text.size()), &written);
                s->SetSize(std::uint64_t(text.size()));
                subjectDirty = false;
            }
        };
        doc.SetPart(JobPart::Images, ops);
    }
};

void BM_SaveAfterOneEditAgainstSaveAs(benchmark::State &state)
{
    QTemporaryDir dir;
    HeadlessJobApplication app;
    app.filesPath = dir.path();
    double saveBytes = 0, saveAsBytes = 0, saveIo = 0, saveAsIo = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTheDocument doc(&app);
        BitmapPart part;
        part.Install(doc);
        doc.NewFile();
        for (int i = 0; i < kBitmaps; ++i)
            part.dirty.insert(i);
        part.subjectDirty = true;
        app.nextSavePath = dir.filePath(QStringLiteral("big.vqk"));
        doc.SaveFile();
        state.ResumeTiming();

        // One subject edited, then Save.
        ++part.subjectEdits;
        part.subjectDirty = true;
        doc.SetModified();
        std::uint64_t store = StoreBytes(doc);
        std::uint64_t io = ProcessWriteBytes();
        doc.SaveFile();
        saveBytes = double(StoreBytes(doc) - store);
        saveIo = double(ProcessWriteBytes() - io);

        // The same job under a new name.
        io = ProcessWriteBytes();
        app.nextSavePath = dir.filePath(QStringLiteral("copy.vqk"));
        doc.SaveFileAs();
        saveAsBytes = double(StoreBytes(doc));
        saveAsIo = double(ProcessWriteBytes() - io);

        state.PauseTiming();
        doc.CloseFile();
        QFile::remove(dir.filePath(QStringLiteral("big.vqk")));
        QFile::remove(dir.filePath(QStringLiteral("copy.vqk")));
        state.ResumeTiming();
    }
    state.counters["save_bytes"] = saveBytes;
    state.counters["save_as_bytes"] = saveAsBytes;
    state.counters["save_io_bytes"] = saveIo;
    state.counters["save_as_io_bytes"] = saveAsIo;
    const double ratio = saveAsBytes > 0 ? saveBytes / saveAsBytes : 1.0;
    state.counters["save_over_save_as"] = ratio;
    std::fprintf(stderr, "Save after one edit wrote %.0f bytes against Save as %.0f bytes: ratio %.4f (limit 0.1) %s\n",
                 saveBytes, saveAsBytes, ratio, ratio <= 0.1 ? "PASS" : "FAIL");
    g_failures += ratio <= 0.1 ? 0 : 1;
}
BENCHMARK(BM_SaveAfterOneEditAgainstSaveAs)->Iterations(1)->Unit(benchmark::kMillisecond);

// Seconds of each round's open (read-write) and save of the job at path.
struct OpenSaveRounds {
    std::vector<double> open;
    std::vector<double> save;
};

OpenSaveRounds TimeOpenAndSave(HeadlessJobApplication &app, const QString &path, int rounds)
{
    using Clock = std::chrono::steady_clock;
    OpenSaveRounds out;
    for (int i = 0; i < rounds; ++i) {
        CTheDocument doc(&app);
        const auto t0 = Clock::now();
        if (!doc.OpenFile(path, false))
            return {};
        const auto t1 = Clock::now();
        doc.SetModified();
        doc.SaveFile();
        const auto t2 = Clock::now();
        doc.CloseFile();
        out.open.push_back(std::chrono::duration<double>(t1 - t0).count());
        out.save.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    return out;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// (max - min) / median, in percent.
double Spread(const std::vector<double> &v)
{
    const double m = Median(v);
    if (v.empty() || m <= 0)
        return 0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return (*hi - *lo) / m * 100;
}

// Read calls one open of the job at path makes.
std::uint64_t ReadCallsOfOneOpen(HeadlessJobApplication &app, const QString &path)
{
    CTheDocument doc(&app);
    const std::uint64_t before = ProcessIo("syscr");
    if (!doc.OpenFile(path, false))
        return 0;
    const std::uint64_t calls = ProcessIo("syscr") - before;
    doc.CloseFile();
    return calls;
}

QString MakeJobFile(HeadlessJobApplication &app, const QString &path, int subjects, int folders)
{
    CTheDocument doc(&app);
    doc.NewFile();
    jobgen::FillJob(doc, subjects, folders);
    app.nextSavePath = path;
    doc.SaveFile();
    doc.CloseFile();
    return path;
}

void BM_OpenAndSaveGrowWithSubjects(benchmark::State &state)
{
    constexpr int kRounds = 9;
    constexpr double kLimit = 15;
    constexpr std::uint64_t kReadCallLimit = 5000;
    QTemporaryDir dir;
    HeadlessJobApplication app;
    app.filesPath = dir.path();
    const QString small = MakeJobFile(app, dir.filePath(QStringLiteral("small.vqk")), 1000, 30);
    const QString large = MakeJobFile(app, dir.filePath(QStringLiteral("large.vqk")), 10000, 300);
    OpenSaveRounds a, b;
    std::uint64_t readCalls = 0, baselineReadCalls = 0;
    for (auto _ : state) {
        // Interleaved, so a busy moment of the machine falls on both sizes alike.
        for (int round = 0; round < kRounds; ++round) {
            const OpenSaveRounds x = TimeOpenAndSave(app, small, 1);
            const OpenSaveRounds y = TimeOpenAndSave(app, large, 1);
            a.open.insert(a.open.end(), x.open.begin(), x.open.end());
            a.save.insert(a.save.end(), x.save.begin(), x.save.end());
            b.open.insert(b.open.end(), y.open.begin(), y.open.end());
            b.save.insert(b.save.end(), y.save.begin(), y.save.end());
        }
        baselineReadCalls = ReadCallsOfOneOpen(app, small);
        readCalls = ReadCallsOfOneOpen(app, large);
    }
    const double openRatio = Median(a.open) > 0 ? Median(b.open) / Median(a.open) : 0;
    const double saveRatio = Median(a.save) > 0 ? Median(b.save) / Median(a.save) : 0;
    state.counters["open_1000_ms"] = Median(a.open) * 1000;
    state.counters["open_10000_ms"] = Median(b.open) * 1000;
    state.counters["save_1000_ms"] = Median(a.save) * 1000;
    state.counters["save_10000_ms"] = Median(b.save) * 1000;
    state.counters["open_read_calls"] = double(readCalls);
    const bool openPass = openRatio > 0 && openRatio <= kLimit;
    const bool savePass = saveRatio > 0 && saveRatio <= kLimit;
    const bool readsPass = readCalls > 0 && readCalls <= kReadCallLimit;
    std::fprintf(stderr,
                 "Open 10,000/300: median %.1f ms (spread %.0f%%) against 1,000/30: median %.1f ms (spread %.0f%%): "
                 "ratio %.2f (limit %.0f, %d rounds) %s\n",
                 Median(b.open) * 1000, Spread(b.open), Median(a.open) * 1000, Spread(a.open), openRatio, kLimit, kRounds,
                 openPass ? "PASS" : "FAIL");
    std::fprintf(stderr,
                 "Save 10,000/300: median %.1f ms (spread %.0f%%) against 1,000/30: median %.1f ms (spread %.0f%%): "
                 "ratio %.2f (limit %.0f, %d rounds) %s\n",
                 Median(b.save) * 1000, Spread(b.save), Median(a.save) * 1000, Spread(a.save), saveRatio, kLimit, kRounds,
                 savePass ? "PASS" : "FAIL");
    std::fprintf(stderr, "Read calls of one open of 10,000/300: %llu against 1,000/30: %llu (limit %llu) %s\n",
                 static_cast<unsigned long long>(readCalls), static_cast<unsigned long long>(baselineReadCalls),
                 static_cast<unsigned long long>(kReadCallLimit), readsPass ? "PASS" : "FAIL");
    g_failures += (openPass ? 0 : 1) + (savePass ? 0 : 1) + (readsPass ? 0 : 1);
}
BENCHMARK(BM_OpenAndSaveGrowWithSubjects)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fprintf(stderr, "%s\n", g_failures == 0 ? "bench_job_file: every limit held" : "bench_job_file: a limit was missed");
    return g_failures == 0 ? 0 : 1;
}
