// What a save of a big job costs. A benchmark part keeps 200 MB of bitmaps in the job file and
// rewrites only what changed, as the image store does; the bytes a Save writes after one
// small edit are compared with the bytes Save as writes for the same job (the store's own
// write counters), and with the bytes the process wrote (/proc/self/io).
//
// How open and save grow with the job: a job of 10,000 subjects in 300 folders, made by the
// job generator through the document's own operations, against one of 1,000 in 30 (the
// baseline), timed (CPU time) in the same run with the benchmark harness: the median ratio of
// open, of the open command (a quiet read, then the open) and of save may be at most 15.
// Opening the large job may make at most 5,000 read calls (/proc/self/io's syscr).
//
// How fast a save and an open are, against anchors doing the same work in the same rounds
// (wall time: a save waits for the disk): a job of 100,000 subjects in 3,000 folders and
// 100,000 images is saved and opened, and its records (subjects with their values, home folder,
// filing and relationships, folders, images) are written as JSON by Python's json.dump and read
// back by json.load. The save is judged against a Python process the benchmark keeps beside it,
// the open as a user's first, in a fresh process against json.load in a fresh Python process
// ("The first open" below). Limits: save <= 1.0 x json.dump of the same records (synced, as a
// save is).
//
// How the save grows, in a process of its own whose memory comes and goes as the program's does
// (--save-sizes; the rest of the benchmark keeps freed memory): jobs of 100,000 and of 300,000
// subjects and images, both open, each saved <= 3 x a plain write of as many bytes as its job
// file holds, in 1 MiB pieces over a file that already holds them (as the save writes into room
// its file has), synced as a save's commit is (the data, then a 512-byte header written and
// synced again); the first save after an open of 100,000 <= 3 x the same plain write; and the
// save of 300,000 <= 3.3 x the save of 100,000 (the file grows 3 x). Every miss, and every run of
// either side that failed (a job that did not open, a Python or a child that did not answer),
// makes the program exit with 1.
//
// The save against the plain write is judged on each side's wall time less the time its thread
// waited for a processor (the kernel's run-queue delay, /proc/thread-self/schedstat): on a loaded
// machine the save, which mostly computes, waits for a processor for most of its wall time, while
// the plain write, which mostly waits for the disk, hardly does, so the wall clock alone judged the
// machine's load (2.5 quiet, 4 to 9 with builds on every core). Both sides run on the calling
// thread, so what is left of each is its own work and its own waits for the disk. The wall-clock
// ratio of the same rounds and each side's CPU time are printed beside it.

#include "bench/make_job/JobGenerator.h"
#include "bench/support/Harness.h"
#include "document/Document.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/JobImages.h"
#include "platform/storage/Storage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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
benchharness::Work OpenWork(HeadlessJobApplication &app, const QString &path, const char *name, bool command = false,
                            bool images = false)
{
    return benchharness::Work::Timed(name, [&app, path, command, images] {
               CTheDocument doc(&app);
               if (images)
                   InstallImagesJobPart(doc);
               const benchharness::Stopwatch watch;
               if (!(command ? doc.OpenDocumentFile(path) : doc.OpenFile(path, false)))
                   return -1.0; // fails the comparison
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
                   return -1.0; // fails the comparison
               doc.SetModified();
               const benchharness::Stopwatch watch;
               doc.SaveFile();
               const double seconds = watch.Seconds();
               doc.CloseFile();
               return seconds;
           })
        .Per(1, "save");
}

// ---- The anchored save and open ----

constexpr int kAnchorSubjects = 100000;
constexpr int kAnchorFolders = 3000;
constexpr int kAnchorImages = 100000;

// The job the anchors are measured on: subjects and folders from the job generator, and image
// records as an import of a card's files adds them (file names in order).
QString MakeAnchorJob(HeadlessJobApplication &app, const QString &path, int scale = 1)
{
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    doc.NewFile();
    jobgen::FillJob(doc, kAnchorSubjects * scale, kAnchorFolders * scale);
    CImagesList &images = JobImages::Of(doc).GetImagesList();
    for (int n = 1; n <= kAnchorImages * scale; ++n) {
        CImagesList::IMAGE image;
        image.id = NewObjectIDText();
        image.number = n;
        image.fileName = QStringLiteral("IMG_%1.JPG").arg(n, 6, 10, QLatin1Char('0'));
        image.flags = CImagesList::FlagReplaced;
        images.Add(std::move(image));
    }
    app.nextSavePath = path;
    if (!doc.SaveFileAs())
        return {};
    doc.CloseFile();
    return path;
}

QJsonArray IdsArray(const ID_LIST &list)
{
    QJsonArray out;
    for (const QString &id : list.ids.GetForRead())
        out.append(id);
    return out;
}

// The job's records as one JSON document, written to recordsPath: what the anchors dump and load.
bool WriteRecordsJson(HeadlessJobApplication &app, const QString &jobPath, const QString &recordsPath)
{
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    if (!doc.OpenFile(jobPath, true))
        return false;
    QJsonArray folders;
    for (const CFoldersList::FOLDER &f : doc.GetFoldersList().Records())
        folders.append(QJsonObject{{QStringLiteral("id"), f.id}, {QStringLiteral("name"), f.name}});
    QJsonArray subjects;
    for (const CItemsList::ITEM &item : doc.GetItemsList().Records()) {
        QJsonObject values;
        for (const auto &[field, value] : item.values.Entries())
            values.insert(field, value.Text());
        QJsonObject relations;
        const ID_LIST names = doc.GetItemRelationshipNames(item.id);
        for (const QString &name : names.ids.GetForRead())
            relations.insert(name, doc.GetItemRelationship(item.id, name));
        subjects.append(QJsonObject{{QStringLiteral("id"), item.id},
                                    {QStringLiteral("label"), item.label},
                                    {QStringLiteral("home"), doc.GetItemHomeFolder(item.id)},
                                    {QStringLiteral("folders"), IdsArray(doc.GetItemFolderIds(item.id))},
                                    {QStringLiteral("relationships"), relations},
                                    {QStringLiteral("values"), values}});
    }
    QJsonArray images;
    const CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CImagesList::IMAGE *image = list.GetAt(i);
        images.append(QJsonObject{{QStringLiteral("id"), image->id},
                                  {QStringLiteral("number"), image->number},
                                  {QStringLiteral("fileName"), image->fileName},
                                  {QStringLiteral("rotation"), image->rotation},
                                  {QStringLiteral("flags"), qint64(image->flags)}});
    }
    doc.CloseFile();
    QFile out(recordsPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject all{{QStringLiteral("folders"), folders},
                          {QStringLiteral("subjects"), subjects},
                          {QStringLiteral("images"), images}};
    return out.write(QJsonDocument(all).toJson(QJsonDocument::Compact)) > 0;
}

// A Python process beside the benchmark holding the records in memory: "dump" writes them to
// the output file with json.dump and syncs it, "load" reads that file with json.load; each
// answers with the seconds of that work alone. Started once, so neither its start nor its
// first read of the records is timed.
class PythonJson
{
public:
    PythonJson(const QString &records, const QString &output)
    {
        static const char *script = "import json, os, sys, time\n"
                                    "records = json.load(open(sys.argv[1]))\n"
                                    "for line in sys.stdin:\n"
                                    "    what = line.strip()\n"
                                    "    start = time.perf_counter()\n"
                                    "    if what == 'dump':\n"
                                    "        with open(sys.argv[2], 'w') as f:\n"
                                    "            json.dump(records, f)\n"
                                    "            f.flush()\n"
                                    "            os.fsync(f.fileno())\n"
                                    "    elif what == 'load':\n"
                                    "        with open(sys.argv[2]) as f:\n"
                                    "            json.load(f)\n"
                                    "    else:\n"
                                    "        break\n"
                                    "    print(time.perf_counter() - start, flush=True)\n";
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"), QString::fromLatin1(script), records, output});
        m_started = m_process.waitForStarted(30000);
    }
    ~PythonJson()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
    }
    bool Started() const { return m_started; }

    // Seconds of one command; a negative value when the process did not answer.
    double Run(const char *what)
    {
        m_process.write(QByteArray(what) + '\n');
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(600000))
                return -1;
        bool ok = false;
        const double seconds = m_process.readLine().trimmed().toDouble(&ok);
        return ok ? seconds : -1;
    }

private:
    QProcess m_process;
    bool m_started = false;
};

// The open job doc saved again, whole, after a change (the anchors' save: the job stays open
// between the rounds, as in a session of work).
benchharness::Work SaveOpenJobWork(CTheDocument &doc, const char *name)
{
    return benchharness::Work::Timed(name, [&doc] {
        doc.SetModified();
        const benchharness::Stopwatch watch;
        doc.SaveFile();
        return watch.Seconds();
    });
}

// Seconds this thread has waited for a processor while runnable (its run-queue delay), and the CPU
// seconds it has used; negative when the kernel does not say.
struct ThreadClocks {
    double waited = -1;
    double cpu = -1;

    static ThreadClocks Now()
    {
        ThreadClocks c;
        if (std::FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long onCpu = 0, waiting = 0;
            if (std::fscanf(f, "%llu %llu", &onCpu, &waiting) == 2) {
                c.cpu = double(onCpu) * 1e-9;
                c.waited = double(waiting) * 1e-9;
            }
            std::fclose(f);
        }
        return c;
    }
};

// What one timed run of a side took: the wall clock, the part of it spent waiting for a processor,
// and the CPU time used.
struct SideRun {
    double wall = 0;
    double waited = 0;
    double cpu = 0;
};

// Times body on the wall clock and on the thread's clocks, records the run in runs and returns the
// wall time less the waits for a processor (the wall time alone when the kernel does not say).
template <typename Body>
double TimeSide(std::vector<SideRun> &runs, Body &&body)
{
    const ThreadClocks before = ThreadClocks::Now();
    const auto start = std::chrono::steady_clock::now();
    if (!body()) {
        runs.push_back(SideRun{}); // keeps the runs of the two sides in step
        return -1.0;           // fails the comparison
    }
    const double wall = benchharness::SecondsSince(start);
    const ThreadClocks after = ThreadClocks::Now();
    SideRun run{wall, 0, 0};
    if (before.waited >= 0 && after.waited >= 0) {
        run.waited = std::clamp(after.waited - before.waited, 0.0, wall);
        run.cpu = after.cpu - before.cpu;
    }
    runs.push_back(run);
    return wall - run.waited;
}

// The open job doc saved again, whole, after a change, timed by TimeSide.
benchharness::Work SaveOpenJobSideWork(CTheDocument &doc, std::vector<SideRun> &runs, const char *name)
{
    return benchharness::Work::Timed(name, [&doc, &runs] {
        doc.SetModified();
        return TimeSide(runs, [&doc] { return doc.SaveFile(); });
    });
}

// Writes bytes bytes over the start of the file at path in 1 MiB pieces, synced as a save's commit
// syncs: the data, then a 512-byte header written over its start and synced again. flags add to
// O_WRONLY (O_CREAT to make the file).
bool WriteSynced(const QByteArray &path, std::uint64_t bytes, int flags)
{
    static const std::vector<char> piece(1 << 20, 'x');
    const int fd = ::open(path.constData(), O_WRONLY | flags, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::uint64_t done = 0; ok && done < bytes;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(piece.size(), bytes - done));
        const ssize_t put = ::write(fd, piece.data(), n);
        ok = put > 0;
        done += ok ? std::uint64_t(put) : 0;
    }
    ok = ::fdatasync(fd) == 0 && ok;
    ok = ::pwrite(fd, piece.data(), 512, 0) == 512 && ok;
    ok = ::fdatasync(fd) == 0 && ok;
    ::close(fd);
    return ok;
}

// A plain write of bytes bytes over a file that already holds them, as a save of an open job
// writes into room its file has: the file is made once, untimed, and each run overwrites it with
// WriteSynced, timed by TimeSide. (A new file each run would also pay the file system for
// allocating its blocks, which the save does not.)
benchharness::Work PlainWriteWork(const QString &path, std::uint64_t bytes, std::vector<SideRun> &runs)
{
    const QByteArray name = QFile::encodeName(path);
    const bool made = WriteSynced(name, bytes, O_CREAT | O_TRUNC);
    return benchharness::Work::Timed("plain write over the job's bytes (synced, then a header synced)",
                                     [name, bytes, made, &runs] {
                                         if (!made)
                                             return -1.0; // fails the comparison
                                         return TimeSide(runs, [&] { return WriteSynced(name, bytes, 0); });
                                     });
}

// The first save after an open: each run opens the job at path afresh (untimed), changes it and
// saves it, timed by TimeSide, and closes it (untimed).
benchharness::Work FirstSaveWork(HeadlessJobApplication &app, const QString &path, std::vector<SideRun> &runs,
                                 const char *name)
{
    return benchharness::Work::Timed(name, [&app, path, &runs] {
        CTheDocument doc(&app);
        InstallImagesJobPart(doc);
        if (!doc.OpenFile(path, false))
            return -1.0; // fails the comparison
        doc.SetModified();
        const double seconds = TimeSide(runs, [&doc] { return doc.SaveFile(); });
        doc.CloseFile();
        return seconds;
    });
}

// The medians of the wall-clock ratios and of each side's CPU and wall seconds over the last
// `rounds` runs of each side (the harness's warm-up and sizing runs come first).
void PrintSides(const std::vector<SideRun> &save, const std::vector<SideRun> &plain, int rounds,
                const char *saveName = "save", const char *plainName = "plain write")
{
    const std::size_t n = std::size_t(std::max(0, rounds));
    if (n == 0 || save.size() < n || plain.size() < n)
        return;
    std::vector<double> wallRatios, saveCpu, plainCpu, saveWaited, plainWaited;
    for (std::size_t i = 0; i < n; ++i) {
        const SideRun &a = save[save.size() - n + i], &b = plain[plain.size() - n + i];
        if (b.wall > 0)
            wallRatios.push_back(a.wall / b.wall);
        saveCpu.push_back(a.cpu);
        plainCpu.push_back(b.cpu);
        saveWaited.push_back(a.waited);
        plainWaited.push_back(b.waited);
    }
    const benchharness::Summary wall = benchharness::Summarise(wallRatios);
    std::printf("bench_job_file: the same rounds on the wall clock alone: %s / %s = %.4g (middle half %.4g "
                "to %.4g), not judged | waits for a processor: %s %.3f s, %s %.3f s | CPU time: %s %.3f s, "
                "%s %.3f s (medians)\n",
                saveName, plainName, wall.median, wall.low, wall.high, saveName, benchharness::Median(saveWaited),
                plainName, benchharness::Median(plainWaited), saveName, benchharness::Median(saveCpu), plainName,
                benchharness::Median(plainCpu));
    std::fflush(stdout);
}

// ---- The save of 100,000 and of 300,000 subjects and images ----

// The save against a plain write of its bytes at both sizes (at most 3), and how the save grows
// from the one to the other (at most 3.3 for a file 3 times as large), on the wall time less the
// waits for a processor of interleaved rounds. Both jobs stay open, saved again and again as in
// a session of work.
void CompareSaveSizes(benchharness::Harness &bench, HeadlessJobApplication &app, const QString &folder)
{
    constexpr double kSaveOverPlainWrite = 3.0;
    constexpr double kSaveGrowth = 3.3;
    const QString small = MakeAnchorJob(app, folder + QStringLiteral("/save100k.vqk"), 1);
    const QString large = MakeAnchorJob(app, folder + QStringLiteral("/save300k.vqk"), 3);
    // The first save's job: a copy of the small one, opened afresh for each of its saves.
    const QString first = folder + QStringLiteral("/first100k.vqk");
    if (small.isEmpty() || large.isEmpty() || !QFile::copy(small, first)) {
        bench.Fail("the jobs of 100,000 and 300,000 subjects and images could not be made");
        return;
    }
    CTheDocument smallDoc(&app), largeDoc(&app);
    InstallImagesJobPart(smallDoc);
    InstallImagesJobPart(largeDoc);
    if (!smallDoc.OpenFile(small, false) || !largeDoc.OpenFile(large, false)) {
        bench.Fail("the jobs of 100,000 and 300,000 subjects and images did not open");
        return;
    }
    const std::uint64_t smallBytes = std::uint64_t(QFileInfo(small).size());
    const std::uint64_t largeBytes = std::uint64_t(QFileInfo(large).size());
    std::printf("bench_job_file: jobs of 100,000 and 300,000 subjects and images: %llu and %llu bytes (%.3g x)\n",
                static_cast<unsigned long long>(smallBytes), static_cast<unsigned long long>(largeBytes),
                smallBytes ? double(largeBytes) / double(smallBytes) : 0.0);

    benchharness::Options o = bench.Defaults();
    o.clock = benchharness::Timing::Wall;
    o.minRounds = std::min(o.minRounds, 7);
    o.roundSeconds = 0; // one run of each a round: a run lasts a second or less
    o.slices = 1;
    const char *sizes[] = {"100,000", "300,000"};
    CTheDocument *docs[] = {&smallDoc, &largeDoc};
    const std::uint64_t bytes[] = {smallBytes, largeBytes};
    for (int i = 0; i < 2; ++i) {
        std::vector<SideRun> saveRuns, plainRuns;
        const std::string name =
            std::string("save ") + sizes[i] + " subjects and images (wall time less waits for a processor)";
        const benchharness::Summary sides =
            bench.Ratio(SaveOpenJobSideWork(*docs[i], saveRuns, name.c_str()),
                        PlainWriteWork(folder + QStringLiteral("/plain.bin"), bytes[i], plainRuns), kSaveOverPlainWrite, o);
        PrintSides(saveRuns, plainRuns, sides.count);
    }
    {
        std::vector<SideRun> saveRuns, plainRuns;
        const benchharness::Summary sides =
            bench.Ratio(FirstSaveWork(app, first, saveRuns,
                                      "first save after an open of 100,000 subjects and images (wall time less waits "
                                      "for a processor)"),
                        PlainWriteWork(folder + QStringLiteral("/plain.bin"), smallBytes, plainRuns),
                        kSaveOverPlainWrite, o);
        PrintSides(saveRuns, plainRuns, sides.count, "first save");
    }
    std::vector<SideRun> largeRuns, smallRuns;
    const benchharness::Summary growth =
        bench.Ratio(SaveOpenJobSideWork(largeDoc, largeRuns, "save 300,000 subjects and images (wall time less waits)"),
                    SaveOpenJobSideWork(smallDoc, smallRuns, "save 100,000 subjects and images (wall time less waits)"),
                    kSaveGrowth, o);
    PrintSides(largeRuns, smallRuns, growth.count, "save of 300,000", "save of 100,000");
    largeDoc.CloseFile();
    smallDoc.CloseFile();
}

// CompareSaveSizes in a process of its own (this program run with --save-sizes), whose memory
// is handed out and taken back as the program's is: the rest of this program keeps freed memory
// (KeepFreedMemory), which would hide what a save costs in memory fresh from the system.
void CompareSaveSizesApart(benchharness::Harness &bench)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("--save-sizes")});
    if (!child.waitForStarted(30000) || !child.waitForFinished(3600 * 1000)) {
        bench.Fail("the saves of 100,000 and 300,000 subjects and images did not run");
        return;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        bench.Fail("the saves of 100,000 and 300,000 subjects and images missed a limit (lines above)");
}

benchharness::Work PythonWork(PythonJson &python, const char *what, const char *name)
{
    // Negative when Python did not answer, which fails the comparison.
    return benchharness::Work::Timed(name, [&python, what] { return python.Run(what); });
}

// The process's peak resident memory in bytes (VmHWM), 0 when the kernel does not say.
std::uint64_t PeakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}

// The CPU seconds of every thread of the process so far (user and system).
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Opens the job at path once (read-write, as the Open command does) and prints the seconds of the open,
// the process's peak resident memory and the CPU seconds of the open (all its threads); exit 1 when it
// did not open.
int OpenOnce(const QString &path)
{
    HeadlessJobApplication app;
    app.filesPath = QFileInfo(path).absolutePath();
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!doc.OpenFile(path, false))
        return 1;
    const double seconds = benchharness::SecondsSince(start);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    std::printf("%.6f %llu %.6f\n", seconds, static_cast<unsigned long long>(PeakResidentBytes()), cpu);
    std::fflush(stdout);
    doc.CloseFile();
    return 0;
}

// ---- The first open, in a fresh process, against json.load in a fresh process ----
//
// A user opens a job in a program that has not held it: every page of its memory is new to the
// process, and so is every page of a json.load in a Python started for it. Each round starts one
// process for each side; each times its own open or load (its start-up is not timed) and reports
// its peak resident memory and the CPU time of its open (or load), every thread counted. Limits: the
// open <= 0.5 x json.load on the wall clock and in CPU time, its peak <= 3 x the job's live
// bytes (the size of its file saved afresh), and from 100,000 to 300,000 subjects and images the open grows at most 1.2 x as json.load
// grows (both grow with the records), its peak staying within 3 x the file too.

constexpr double kFirstOpenLimit = 0.5;
constexpr double kOpenPeakLimit = 3.0;
constexpr double kOpenGrowthLimit = 1.2;
constexpr int kGrownScale = 3; // 300,000 subjects and images

// What one fresh process reported: the seconds of its open (or load), its peak resident bytes and the
// CPU seconds of the open (or load).
struct FreshRun {
    double seconds = -1;
    double peakBytes = 0;
    double cpuSeconds = -1;
};

// Runs program with args and reads "seconds peak-bytes cpu-seconds" from its output; seconds < 0 when it
// failed.
FreshRun RunFresh(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    FreshRun run;
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return run;
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    bool ok = words.size() == 3;
    const double seconds = ok ? words[0].toDouble(&ok) : 0;
    const double peak = ok ? words[1].toDouble(&ok) : 0;
    const double cpu = ok ? words[2].toDouble(&ok) : 0;
    if (ok) {
        run.seconds = seconds;
        run.peakBytes = peak;
        run.cpuSeconds = cpu;
    }
    return run;
}

// The open of the job at path in a fresh run of this program (--open-once); every run kept in runs.
benchharness::Work FreshOpenWork(const QString &path, std::vector<FreshRun> &runs, const char *name)
{
    return benchharness::Work::Timed(name, [path, &runs] {
        const FreshRun run = RunFresh(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                      {QStringLiteral("--open-once=") + path});
        runs.push_back(run);
        return run.seconds; // negative when the open failed, which fails the comparison
    });
}

// json.load of the records at path in a fresh Python process; every run kept in runs.
benchharness::Work FreshLoadWork(const QString &records, std::vector<FreshRun> &runs, const char *name)
{
    return benchharness::Work::Timed(name, [records, &runs] {
        // The peak from /proc (VmHWM), as the open reports it: getrusage's would carry over the
        // forked benchmark's own from before the exec. The records loaded are kept until the
        // times are taken, as the open's job is: freeing them (a tenth of the load's CPU time)
        // is the close's work, which the open's figures do not count either.
        static const char *script = "import json, sys, time\n"
                                    "start = time.perf_counter()\n"
                                    "cpu = time.process_time()\n"
                                    "with open(sys.argv[1]) as f:\n"
                                    "    records = json.load(f)\n"
                                    "cpu = time.process_time() - cpu\n"
                                    "seconds = time.perf_counter() - start\n"
                                    "peak = [l for l in open('/proc/self/status') if l.startswith('VmHWM:')]\n"
                                    "print(seconds, int(peak[0].split()[1]) * 1024 if peak else 0, cpu)\n";
        const FreshRun run = RunFresh(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), records});
        runs.push_back(run);
        return run.seconds; // negative when Python failed, which fails the comparison
    });
}

// The median peak of the runs; -1 (not measured) when no run gave one.
double MedianPeak(const std::vector<FreshRun> &runs)
{
    std::vector<double> peaks;
    for (const FreshRun &run : runs)
        if (run.seconds >= 0 && run.peakBytes > 0)
            peaks.push_back(run.peakBytes);
    return peaks.empty() ? -1 : benchharness::Median(peaks);
}

// The open's peak against liveBytes, the size of the job file as a Save as writes it: a file saved
// again and again keeps room it gave back (twice its live bytes after a few saves), which would
// halve the figure.
void CheckOpenPeak(benchharness::Harness &bench, const char *what, const std::vector<FreshRun> &opens,
                   const std::vector<FreshRun> &loads, const QString &job, double liveBytes)
{
    const double peak = MedianPeak(opens), loadPeak = MedianPeak(loads);
    char loaded[48] = "not measured";
    if (loadPeak >= 0)
        std::snprintf(loaded, sizeof loaded, "%.1f MB", loadPeak / 1e6);
    char baseline[200];
    std::snprintf(baseline, sizeof baseline,
                  "peak %.1f MB for %.1f MB of live bytes (the job file now %.1f MB); json.load's process %s",
                  peak / 1e6, liveBytes / 1e6, double(QFileInfo(job).size()) / 1e6, loaded);
    bench.Check(what, benchharness::RatioOf(peak, liveBytes), kOpenPeakLimit, "x the job's live bytes", baseline);
}

// The open's CPU time (every thread) against json.load's, as the median of the rounds' ratios: the
// open and the load of a round ran one after the other, under the same load of the machine. Runs
// are paired in the order they ran; a round of which either side failed counts as not measured.
void CheckOpenCpu(benchharness::Harness &bench, const char *what, const std::vector<FreshRun> &opens,
                  const std::vector<FreshRun> &loads)
{
    std::vector<double> ratios, openCpu, loadCpu;
    for (std::size_t i = 0; i < std::min(opens.size(), loads.size()); ++i) {
        if (opens[i].seconds < 0 || loads[i].seconds < 0 || opens[i].cpuSeconds < 0 || loads[i].cpuSeconds <= 0) {
            ratios.clear();
            break;
        }
        ratios.push_back(opens[i].cpuSeconds / loads[i].cpuSeconds);
        openCpu.push_back(opens[i].cpuSeconds);
        loadCpu.push_back(loads[i].cpuSeconds);
    }
    if (opens.size() != loads.size())
        ratios.clear();
    char baseline[160] = "not measured";
    if (!ratios.empty())
        std::snprintf(baseline, sizeof baseline, "open %.3f s of CPU, json.load %.3f s (medians of %zu rounds)",
                      benchharness::Median(openCpu), benchharness::Median(loadCpu), ratios.size());
    bench.Check(what, ratios.empty() ? std::nan("") : benchharness::Median(ratios), kFirstOpenLimit,
                "x json.load's CPU time", baseline);
}

// job's live bytes are liveBytes (the size of its file when it was saved fresh).
void CompareFirstOpenWithAnchor(benchharness::Harness &bench, HeadlessJobApplication &app, const QString &folder,
                                const QString &job, double liveBytes, const QString &records)
{
    benchharness::Options o = bench.Defaults();
    o.clock = benchharness::Timing::Wall;
    o.minRounds = std::min(o.minRounds, 7);
    o.roundSeconds = 0; // one process of each a round
    o.slices = 1;
    o.warmups = 1;

    std::vector<FreshRun> opens, loads;
    bench.Ratio(FreshOpenWork(job, opens, "first open of 100,000 subjects and images (fresh process)"),
                FreshLoadWork(records, loads, "json.load of the same records (fresh process)"), kFirstOpenLimit, o);
    CheckOpenCpu(bench, "CPU time of the first open of 100,000 subjects and images", opens, loads);
    CheckOpenPeak(bench, "peak memory of the first open of 100,000 subjects and images", opens, loads, job, liveBytes);

    const QString grownJob = MakeAnchorJob(app, folder + QStringLiteral("/grown.vqk"), kGrownScale);
    const QString grownRecords = folder + QStringLiteral("/grown.json");
    if (grownJob.isEmpty() || !WriteRecordsJson(app, grownJob, grownRecords)) {
        bench.Fail("the job of 300,000 subjects and 300,000 images could not be made");
        return;
    }
    std::vector<FreshRun> grownOpens, grownLoads, smallOpens, smallLoads;
    bench.Growth(FreshOpenWork(grownJob, grownOpens, "first open of 300,000"),
                 FreshOpenWork(job, smallOpens, "first open of 100,000"),
                 FreshLoadWork(grownRecords, grownLoads, "json.load of 300,000"),
                 FreshLoadWork(records, smallLoads, "json.load of 100,000"), kOpenGrowthLimit, o);
    CheckOpenPeak(bench, "peak memory of the first open of 300,000 subjects and images", grownOpens, grownLoads,
                  grownJob, double(QFileInfo(grownJob).size()));
}

// The anchored save and open; each a median of interleaved rounds on the wall clock.
void CompareWithAnchors(benchharness::Harness &bench, HeadlessJobApplication &app, const QString &folder)
{
    const QString job = MakeAnchorJob(app, folder + QStringLiteral("/anchor.vqk"));
    const QString records = folder + QStringLiteral("/records.json");
    if (job.isEmpty() || !WriteRecordsJson(app, job, records)) {
        bench.Fail("the job of 100,000 subjects and 100,000 images could not be made");
        return;
    }
    PythonJson python(records, folder + QStringLiteral("/dumped.json"));
    if (!python.Started() || python.Run("dump") < 0) {
        bench.Fail("python3 did not run json.dump");
        return;
    }
    const std::uint64_t jobBytes = std::uint64_t(QFileInfo(job).size());
    std::printf("bench_job_file: job of 100,000 subjects and 100,000 images: %llu bytes; its records as JSON: %lld "
                "bytes\n",
                static_cast<unsigned long long>(jobBytes),
                static_cast<long long>(QFileInfo(folder + QStringLiteral("/dumped.json")).size()));

    benchharness::Options o = bench.Defaults();
    o.clock = benchharness::Timing::Wall;
    o.minRounds = std::min(o.minRounds, 7);
    o.roundSeconds = 0; // one run of each a round: a run lasts seconds
    o.slices = 1;

    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    if (!doc.OpenFile(job, false)) {
        bench.Fail("the job of 100,000 subjects and 100,000 images did not open");
        return;
    }
    bench.Ratio(SaveOpenJobWork(doc, "save 100,000 subjects and images"),
                PythonWork(python, "dump", "json.dump of the same records"), 1.0, o);
    doc.CloseFile();
    CompareSaveSizesApart(bench);
    CompareFirstOpenWithAnchor(bench, app, folder, job, double(jobBytes), records);
}

} // namespace

int main(int argc, char **argv)
{
    // --open-once=PATH: a fresh process that opens the job once and prints its seconds and peak memory.
    if (argc > 1 && std::string(argv[argc - 1]).rfind("--open-once=", 0) == 0)
        return OpenOnce(QString::fromLocal8Bit(argv[argc - 1] + std::strlen("--open-once=")));
    // --make-job=PATH,SCALE: the anchors' job of SCALE x 100,000 subjects and images written to PATH,
    // and its records as JSON to PATH.json.
    if (argc > 1 && std::string(argv[argc - 1]).rfind("--make-job=", 0) == 0) {
        const QString arg = QString::fromLocal8Bit(argv[argc - 1] + std::strlen("--make-job="));
        const qsizetype comma = arg.lastIndexOf(QLatin1Char(','));
        HeadlessJobApplication app;
        app.filesPath = QFileInfo(arg.left(comma)).absolutePath();
        const QString job = MakeAnchorJob(app, arg.left(comma), std::max(1, arg.mid(comma + 1).toInt()));
        return !job.isEmpty() && WriteRecordsJson(app, job, job + QStringLiteral(".json")) ? 0 : 1;
    }
    benchharness::Harness bench("bench_job_file", argc, argv);
    // Without it each open of the large job would pay the kernel for fresh pages that the close
    // before it handed back, and the small job's would not.
    const std::string lastArg = argc > 1 ? argv[argc - 1] : "";
    const bool saveSizes = lastArg == "--save-sizes";
    // The first save's profile runs with memory as the program has it, as --save-sizes does.
    if (!saveSizes && lastArg != "--profile=first-save")
        benchharness::KeepFreedMemory();
    // --profile=save or --profile=open: the large job made once, then saved (or opened) again and again
    // for a profiler to watch, each time printed; no limit is judged. --profile=save-large saves the
    // job of 300,000 subjects and images; --profile=first-save opens the large job afresh each time
    // and saves it once (the first save after an open), timed as --save-sizes times it.
    if (argc > 1 && std::string(argv[argc - 1]).rfind("--profile=", 0) == 0) {
        const std::string what = argv[argc - 1];
        const bool save = what.rfind("--profile=save", 0) == 0;
        QTemporaryDir dir;
        HeadlessJobApplication app;
        app.filesPath = dir.path();
        const QString job =
            MakeAnchorJob(app, dir.filePath(QStringLiteral("anchor.vqk")), what == "--profile=save-large" ? 3 : 1);
        CTheDocument doc(&app);
        InstallImagesJobPart(doc);
        if (what == "--profile=first-save") {
            for (int i = 0; i < 20; ++i) {
                CTheDocument fresh(&app);
                InstallImagesJobPart(fresh);
                if (!fresh.OpenFile(job, false))
                    return 1;
                fresh.SetModified();
                std::vector<SideRun> runs;
                const double seconds = TimeSide(runs, [&fresh] { return fresh.SaveFile(); });
                std::printf("first save %.3f s (wall %.3f, cpu %.3f)\n", seconds, runs.back().wall, runs.back().cpu);
                std::fflush(stdout);
                fresh.CloseFile();
            }
            return 0;
        }
        if (save && !doc.OpenFile(job, false))
            return 1;
        for (int i = 0; i < 20; ++i) {
            const double seconds = save ? SaveOpenJobWork(doc, "save").timed()
                                        : OpenWork(app, job, "open", false, true).timed();
            std::printf("%s %.3f s\n", save ? "save" : "open", seconds);
            std::fflush(stdout);
        }
        return 0;
    }
    // --save-sizes: only the saves of 100,000 and 300,000 subjects and images, in memory as the
    // program has it (the rest of the program runs with freed memory kept; see CompareSaveSizesApart).
    if (saveSizes) {
        QTemporaryDir dir;
        HeadlessJobApplication app;
        app.filesPath = dir.path();
        CompareSaveSizes(bench, app, dir.path());
        return bench.Finish();
    }
    // --anchors: only the save and open of the large job against their anchors.
    // --open-anchors: only the first open in a fresh process against its anchor.
    if (argc > 1 && std::string(argv[argc - 1]) == "--open-anchors") {
        --argc;
        QTemporaryDir dir;
        HeadlessJobApplication app;
        app.filesPath = dir.path();
        const QString job = MakeAnchorJob(app, dir.filePath(QStringLiteral("anchor.vqk")));
        const QString records = dir.filePath(QStringLiteral("records.json"));
        if (job.isEmpty() || !WriteRecordsJson(app, job, records))
            bench.Fail("the job of 100,000 subjects and 100,000 images could not be made");
        else
            CompareFirstOpenWithAnchor(bench, app, dir.path(), job, double(QFileInfo(job).size()), records);
        return bench.Finish();
    }
    const bool anchorsOnly = argc > 1 && std::string(argv[argc - 1]) == "--anchors";
    if (anchorsOnly) {
        --argc;
        QTemporaryDir dir;
        HeadlessJobApplication app;
        app.filesPath = dir.path();
        CompareWithAnchors(bench, app, dir.path());
        return bench.Finish();
    }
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
    CompareWithAnchors(bench, app, dir.path());
    return bench.Finish();
}
