// What a save of a big job costs. A benchmark part keeps 200 MB of bitmaps in the job file and
// rewrites only what changed, as the image store does; the bytes a Save writes after one
// small edit are compared with the bytes Save as writes for the same job (the store's own
// write counters), and with the bytes the process wrote (/proc/self/io).
//
// How open and save grow with the job: a job of 10,000 subjects in 300 folders, made by the
// job generator through the document's own operations, against one of 1,000 in 30 (the
// baseline), timed (CPU time) in the same run with the benchmark harness: the median ratio of
// open, of the open command (a quiet read, then the open) and of save may be at most 15.
// Opening the large job may make at most 5,000 read calls (/proc/self/io's syscr). Every miss
// makes the program exit with 1.

#include "bench/make_job/JobGenerator.h"
#include "bench/support/Harness.h"
#include "document/Document.h"
#include "platform/storage/Storage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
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

// The open (read-write) of the job at path, timed alone; the close after it is not. The
// command reads the file quietly before it opens it, as the Open command does.
benchharness::Work OpenWork(HeadlessJobApplication &app, const QString &path, const char *name, bool command = false)
{
    return benchharness::Work::Timed(name, [&app, path, command] {
               CTheDocument doc(&app);
               const benchharness::Stopwatch watch;
               if (!(command ? doc.OpenDocumentFile(path) : doc.OpenFile(path, false)))
                   return 0.0;
               const double seconds = watch.Seconds();
               doc.CloseFile();
               return seconds;
           })
        .Per(1, "open");
}

// A save of the whole job at path after a change, timed alone; the open and close are not.
benchharness::Work SaveWork(HeadlessJobApplication &app, const QString &path, const char *name)
{
    return benchharness::Work::Timed(name, [&app, path] {
               CTheDocument doc(&app);
               if (!doc.OpenFile(path, false))
                   return 0.0;
               doc.SetModified();
               const benchharness::Stopwatch watch;
               doc.SaveFile();
               const double seconds = watch.Seconds();
               doc.CloseFile();
               return seconds;
           })
        .Per(1, "save");
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_job_file", argc, argv);
    // Without it each open of the large job would pay the kernel for fresh pages that the close
    // before it handed back, and the small job's would not.
    benchharness::KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failures)
        bench.Fail("Save after one edit wrote more than a tenth of Save as");

    constexpr double kLimit = 15;
    constexpr std::uint64_t kReadCallLimit = 5000;
    QTemporaryDir dir;
    HeadlessJobApplication app;
    app.filesPath = dir.path();
    const QString small = MakeJobFile(app, dir.filePath(QStringLiteral("small.vqk")), 1000, 30);
    const QString large = MakeJobFile(app, dir.filePath(QStringLiteral("large.vqk")), 10000, 300);
    bench.Ratio(OpenWork(app, large, "open 10,000 subjects"), OpenWork(app, small, "open 1,000 subjects"), kLimit);
    bench.Ratio(OpenWork(app, large, "open command, 10,000 subjects", true),
                OpenWork(app, small, "open command, 1,000 subjects", true), kLimit);
    bench.Ratio(SaveWork(app, large, "save 10,000 subjects"), SaveWork(app, small, "save 1,000 subjects"), kLimit);
    const std::uint64_t baselineReadCalls = ReadCallsOfOneOpen(app, small);
    bench.Check("read calls of one open of 10,000 subjects", double(ReadCallsOfOneOpen(app, large)), double(kReadCallLimit),
                "", "1,000 subjects: " + std::to_string(baselineReadCalls));
    return bench.Finish();
}
