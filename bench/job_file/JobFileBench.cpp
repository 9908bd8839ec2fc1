// What a save of a big job costs. A benchmark part keeps 200 MB of bitmaps in the job file and
// rewrites only what changed, as the image store does; the bytes a Save writes after one
// small edit are compared with the bytes Save as writes for the same job (the store's own
// write counters), and with the bytes the process wrote (/proc/self/io).
//
// How open and save grow with the job: a job of 10,000 subjects in 300 folders, made by the
// job generator through the document's own operations, against one of 1,000 in 30, timed in
// the same run; the larger may take at most 15 times as long.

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

constexpr int kBitmaps = 200;
constexpr int kBitmapBytes = 1 << 20;

std::uint64_t ProcessWriteBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toULongLong();
    return 0;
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
    std::fprintf(stderr, "Save after one edit wrote %.0f bytes, Save as %.0f bytes: ratio %.4f (limit 0.1) %s\n",
                 saveBytes, saveAsBytes, ratio, ratio <= 0.1 ? "PASS" : "FAIL");
}
BENCHMARK(BM_SaveAfterOneEditAgainstSaveAs)->Iterations(1)->Unit(benchmark::kMillisecond);

// Seconds for one open (read-write) and one save of the job at path; the best of a few runs,
// so that a busy machine's worst moments do not decide the ratio.
struct OpenSaveTimes {
    double open = 0;
    double save = 0;
};

OpenSaveTimes TimeOpenAndSave(HeadlessJobApplication &app, const QString &path, int runs)
{
    using Clock = std::chrono::steady_clock;
    OpenSaveTimes best{1e9, 1e9};
    for (int i = 0; i < runs; ++i) {
        CTheDocument doc(&app);
        const auto t0 = Clock::now();
        if (!doc.OpenFile(path, false))
            return {};
        const auto t1 = Clock::now();
        doc.SetModified();
        doc.SaveFile();
        const auto t2 = Clock::now();
        doc.CloseFile();
        best.open = std::min(best.open, std::chrono::duration<double>(t1 - t0).count());
        best.save = std::min(best.save, std::chrono::duration<double>(t2 - t1).count());
    }
    return best;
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
    QTemporaryDir dir;
    HeadlessJobApplication app;
    app.filesPath = dir.path();
    const QString small = MakeJobFile(app, dir.filePath(QStringLiteral("small.vqk")), 1000, 30);
    const QString large = MakeJobFile(app, dir.filePath(QStringLiteral("large.vqk")), 10000, 300);
    OpenSaveTimes a, b;
    for (auto _ : state) {
        a = TimeOpenAndSave(app, small, 5);
        b = TimeOpenAndSave(app, large, 3);
    }
    const double openRatio = a.open > 0 ? b.open / a.open : 0;
    const double saveRatio = a.save > 0 ? b.save / a.save : 0;
    state.counters["open_1000_ms"] = a.open * 1000;
    state.counters["open_10000_ms"] = b.open * 1000;
    state.counters["save_1000_ms"] = a.save * 1000;
    state.counters["save_10000_ms"] = b.save * 1000;
    state.counters["open_ratio"] = openRatio;
    state.counters["save_ratio"] = saveRatio;
    const bool pass = openRatio > 0 && openRatio <= 15 && saveRatio > 0 && saveRatio <= 15;
    std::fprintf(stderr,
                 "Open 1,000/30: %.1f ms, 10,000/300: %.1f ms (ratio %.2f); save %.1f ms, %.1f ms (ratio %.2f); "
                 "limit 15 %s\n",
                 a.open * 1000, b.open * 1000, openRatio, a.save * 1000, b.save * 1000, saveRatio,
                 pass ? "PASS" : "FAIL");
}
BENCHMARK(BM_OpenAndSaveGrowWithSubjects)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
