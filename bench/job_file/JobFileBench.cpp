// What a save of a big job costs. A benchmark part keeps 200 MB of bitmaps in the job file and
// rewrites only what changed, as the image store does; the bytes a Save writes after one
// small edit are compared with the bytes Save as writes for the same job (the store's own
// write counters), and with the bytes the process wrote (/proc/self/io).

#include "document/Document.h"
#include "platform/storage/Storage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

} // namespace

BENCHMARK_MAIN();
