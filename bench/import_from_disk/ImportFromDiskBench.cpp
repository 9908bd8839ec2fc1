// Importing camera-like JPEGs (2400 x 3000, with grain) from disk into a job that keeps a
// final bitmap of 3,000,000 bytes, through the Images From Disk dialog and its workers,
// against the decode floor: the same files decoded at the import's reduction (1/2) by
// libjpeg-turbo, resized to the final bitmap's size and written deflated, one thread a process
// (DecodeAnchor.h). The pictures are made once and kept in the cache folder.
//
// The process works on the cores it is allowed (its affinity, as taskset sets it), N of
// them. Anchor: N anchor processes at once, each given its share of the set, until the last
// ends; one over the whole set held to one core is the one-core anchor. The import runs on all
// N cores and held to one of them. The two sides take turns in each round, first one then the
// other starting. Medians of the rounds are the figures, with their spread. What is judged is
// CPU time a picture (every thread's, user and system; the anchor's children's): the import's
// on N cores and on one core at most 1.3 times the anchor's in the same rounds; and the
// import's speed-up from one core to N at least 0.75 of the anchor's own; the images are
// numbered in file order. The anchor's own steps (decode, resize, write) are printed a picture,
// and so is vipsthumbnail over the same files at the final size (N one-thread processes, when
// it is installed), for reference only: it decodes at full size. The last lines are "speed-up S
// on N cores" and "import/decode floor R (goal 1.3)" (CPU a picture, N cores). Exit code 1 when
// a goal is missed, 2 when a side cannot run (a message box the import shows, a failed
// insertion say, is printed and ends the run: bench/support/UnexpectedDialogs.h). Run it held to
// 1, 2 and 4 cores (taskset -c 4; 4,5; 4-7).
// Run a release build: bench_import_from_disk [count (300)] [rounds (3)].

#include "bench/support/CachedFile.h"
#include "bench/support/CameraFiles.h"
#include "bench/support/ImportStop.h"
#include "bench/support/UnexpectedDialogs.h"
#include "bench/import_from_disk/DecodeAnchor.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "images/ImageEvents.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/ImportState.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "images/import/ImportFromDiskThread.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <algorithm>
#include <sched.h>
#include <sys/resource.h>

namespace {

using benchcamera::Spread;
using benchharness::Median;
using benchharness::SecondsSince;

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 2400;
constexpr int kHeight = 3000;
constexpr std::uint32_t kFinalBudget = 3000000;

QStringList MakeFiles(const QString &folder, int count)
{
    return benchcamera::CameraJpegFiles(folder, "IMG", count, kWidth, kHeight,
                                        [](const QImage &picture) { return benchcamera::QtJpeg(picture, 92); });
}

using benchimport::StopWatcher;

// The cores this process was allowed when it started.
std::vector<int> AllowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cores.push_back(cpu);
    return cores;
}

// Holds every thread of the process (Qt's pool threads, which the picture scaling uses and
// which outlive an import, among them), every thread started from now on and the processes
// started to the given cores.
bool UseCores(const std::vector<int> &cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cores)
        CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        return false;
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads)
        sched_setaffinity(pid_t(thread.toInt()), sizeof set, &set); // a thread that has ended is no matter
    return true;
}

// CPU seconds this process has used, every thread's (user and system); with RUSAGE_CHILDREN,
// those of its children that have ended.
double ProcessCpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct ImportRun
{
    double seconds = -1;
    double cpuSeconds = -1;
    int images = 0;
    bool ordered = false;
};

// One import of the files into a new job; seconds from Start to the end event.
ImportRun Import(const QStringList &files)
{
    ImportRun run;
    QTemporaryDir work;
    HeadlessJobApplication app;
    app.filesPath = work.path();
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    if (!doc.NewFile())
        return run;
    doc.SetStoredImageSize(kFinalBudget);
    ResetImportState();
    ImportCreateSubject = false;
    CImageFromDiskSettings::Get().Reference = false;

    StopWatcher watcher;
    doc.Attach(&watcher);
    {
        CImagesFromDiskDlg dialog(doc, nullptr, DetailsFromImagesSource());
        for (const QString &path : files)
            dialog.AddFileRow(path, QFileInfo(path).baseName().mid(4).toInt());
        const Clock::time_point start = Clock::now();
        const double cpuStart = ProcessCpuSeconds();
        if (!dialog.StartWorker()) {
            doc.Detach(&watcher);
            return run;
        }
        // Sleeps until the workers post something: the overload with a time limit ignores
        // WaitForMoreEvents and would spin a core the import needs.
        while (!watcher.ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        run.seconds = SecondsSince(start);
        run.cpuSeconds = ProcessCpuSeconds() - cpuStart;
    }
    doc.Detach(&watcher);
    run.images = JobImageOperations::Of(doc).GetImageCount();
    run.ordered = run.images == int(files.size());
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; run.ordered && i < list.GetCount(); ++i)
        run.ordered = list.GetAt(i)->number == i + 1 && list.GetAt(i)->fileName == QFileInfo(files[i]).completeBaseName();
    return run;
}


} // namespace

int main(int argc, char **argv)
{
    // An anchor process: decode, resize and write its share of the files, and nothing else.
    if (argc > 4 && std::strcmp(argv[1], benchdecode::kOption) == 0) {
        QStringList files;
        for (int i = 5; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return benchdecode::RunAnchorProcess(QString::fromLocal8Bit(argv[2]),
                                             QSize(std::atoi(argv[3]), std::atoi(argv[4])), files);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    // Nobody answers a question here: one ends the run with its text.
    benchdialogs::UnexpectedDialogs unexpected;
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::vector<int> allowed = AllowedCores();
    if (allowed.empty()) {
        std::fprintf(stderr, "error: no allowed cores\n");
        return 2;
    }
    const bool vips = !QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty();
    const QString self = QCoreApplication::applicationFilePath();
    const int n = int(allowed.size());
    QStringList coreNames;
    for (const int cpu : allowed)
        coreNames << QString::number(cpu);
    std::printf("allowed cores (affinity): %d (%s)\n", n, qPrintable(coreNames.join(QLatin1Char(','))));

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/quorvantelle-bench/import_from_disk_grain");
    const Clock::time_point made = Clock::now();
    const QStringList files = MakeFiles(cache, count);
    qint64 bytes = 0;
    for (const QString &f : files)
        bytes += QFileInfo(f).size();
    std::printf("pictures ready: %d files of %dx%d, %.1f MB each on average (%.1f s)\n", count, kWidth, kHeight,
                double(bytes) / count / 1e6, SecondsSince(made));
    const QSize finalSize = ImportTargetSize(QSize(kWidth, kHeight), kFinalBudget, true);

    // CPU milliseconds a picture.
    auto perPicture = [count](double cpuSeconds) { return cpuSeconds * 1000.0 / count; };
    std::vector<double> cpuRatios, oneCpuRatios, speedUps, anchorSpeedUps, importCpu, oneImportCpu, anchorCpu,
        oneAnchorCpu, decodeMs, resizeMs, writeMs, vipsRatios, oneVipsRatios, floorRatios;
    bool ordered = true;
    const std::vector<int> one{allowed.front()};
    for (int round = 1; round <= rounds; ++round) {
        // Odd rounds start with the import, even ones with the anchors.
        const bool importFirst = round % 2 == 1;
        ImportRun all, single;
        double anchor = -1, oneAnchor = -1, anchorCpuSeconds = -1, oneAnchorCpuSeconds = -1;
        double vipsSeconds = -1, oneVipsSeconds = -1;
        benchdecode::AnchorSteps steps;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == importFirst) {
                all = Import(files);
                if (!UseCores(one))
                    return 2;
                single = Import(files);
                if (!UseCores(allowed))
                    return 2;
            } else {
                double cpu = ProcessCpuSeconds(RUSAGE_CHILDREN);
                anchor = benchdecode::AnchorProcesses(self, files, n, finalSize, &steps);
                anchorCpuSeconds = ProcessCpuSeconds(RUSAGE_CHILDREN) - cpu;
                if (vips)
                    vipsSeconds = benchcamera::VipsProcesses(files, n, finalSize, {}, QStringLiteral("%s.jpg"));
                if (!UseCores(one))
                    return 2;
                cpu = ProcessCpuSeconds(RUSAGE_CHILDREN);
                oneAnchor = benchdecode::AnchorProcesses(self, files, 1, finalSize, nullptr);
                oneAnchorCpuSeconds = ProcessCpuSeconds(RUSAGE_CHILDREN) - cpu;
                if (vips)
                    oneVipsSeconds = benchcamera::VipsProcesses(files, 1, finalSize, {}, QStringLiteral("%s.jpg"));
                if (!UseCores(allowed))
                    return 2;
            }
        }
        if (all.seconds < 0 || single.seconds < 0 || anchor < 0 || oneAnchor < 0 || steps.pictures != count)
            return 2;
        if (vips && (vipsSeconds < 0 || oneVipsSeconds < 0))
            return 2;
        ordered = ordered && all.ordered && single.ordered;
        importCpu.push_back(perPicture(all.cpuSeconds));
        oneImportCpu.push_back(perPicture(single.cpuSeconds));
        anchorCpu.push_back(perPicture(anchorCpuSeconds));
        oneAnchorCpu.push_back(perPicture(oneAnchorCpuSeconds));
        cpuRatios.push_back(all.cpuSeconds / anchorCpuSeconds);
        oneCpuRatios.push_back(single.cpuSeconds / oneAnchorCpuSeconds);
        speedUps.push_back(single.seconds / all.seconds);
        anchorSpeedUps.push_back(oneAnchor / anchor);
        decodeMs.push_back(steps.decodeMs / count);
        resizeMs.push_back(steps.resizeMs / count);
        writeMs.push_back(steps.writeMs / count);
        floorRatios.push_back(perPicture(all.cpuSeconds) / (steps.decodeMs / count));
        if (vips) {
            vipsRatios.push_back(all.seconds / vipsSeconds);
            oneVipsRatios.push_back(single.seconds / oneVipsSeconds);
        }
        std::printf("round %d (%s first): import on %d cores %.2f s, CPU %.1f ms a picture; %d anchor processes %.2f s, "
                    "CPU %.1f ms (decode %.1f, resize %.1f, write %.1f) (%.3f) | import on 1 core %.2f s, CPU %.1f ms; "
                    "one anchor %.2f s, CPU %.1f ms (%.3f) | speed-up %.2f, the anchor's %.2f",
                    round, importFirst ? "import" : "anchors", n, all.seconds, importCpu.back(), n, anchor,
                    anchorCpu.back(), decodeMs.back(), resizeMs.back(), writeMs.back(), cpuRatios.back(),
                    single.seconds, oneImportCpu.back(), oneAnchor, oneAnchorCpu.back(), oneCpuRatios.back(),
                    speedUps.back(), anchorSpeedUps.back());
        if (vips)
            std::printf(" | vipsthumbnail %d processes %.2f s, one %.2f s", n, vipsSeconds, oneVipsSeconds);
        std::printf("\n");
        std::fflush(stdout);
    }
    // What the machine gave: on a loaded machine the anchor gains as little from N cores, so
    // the import's speed-up is held to the anchor's own in the same rounds.
    const double ratio = Median(cpuRatios), oneRatio = Median(oneCpuRatios), speedUp = Median(speedUps);
    const double ratioGoal = 1.3, speedUpGoal = 0.75 * Median(anchorSpeedUps);
    const bool metRatio = ratio <= ratioGoal, metOne = oneRatio <= ratioGoal, metSpeedUp = speedUp >= speedUpGoal;
    std::printf("numbered in file order: %s\n", ordered ? "yes" : "NO");
    std::printf("median of %d rounds (spread), %d files, CPU ms a picture: import on %d cores %s, anchor %s; import "
                "on 1 core %s, one anchor %s\n",
                rounds, count, n, qPrintable(Spread(importCpu, "%.1f")), qPrintable(Spread(anchorCpu, "%.1f")),
                qPrintable(Spread(oneImportCpu, "%.1f")), qPrintable(Spread(oneAnchorCpu, "%.1f")));
    std::printf("the anchor's steps, CPU ms a picture: decode at 1/2 %s, resize %s, deflated write %s\n",
                qPrintable(Spread(decodeMs, "%.1f")), qPrintable(Spread(resizeMs, "%.1f")),
                qPrintable(Spread(writeMs, "%.1f")));
    std::printf("for reference: import on %d cores/the decode alone (CPU) %s\n", n,
                qPrintable(Spread(floorRatios, "%.3f")));
    if (vips)
        std::printf("for reference: import/vipsthumbnail (wall) on %d cores %s, on 1 core %s\n", n,
                    qPrintable(Spread(vipsRatios, "%.3f")), qPrintable(Spread(oneVipsRatios, "%.3f")));
    std::printf("the anchor's own speed-up from 1 to %d processes in the same rounds: %s\n", n,
                qPrintable(Spread(anchorSpeedUps, "%.2f")));
    std::printf("speed-up %s (goal >= %.2f, 0.75 of the anchor's) %s\n", qPrintable(Spread(speedUps, "%.2f")),
                speedUpGoal, metSpeedUp ? "met" : "MISSED");
    std::printf("one core: import/decode floor (CPU) %s (goal %.1f) %s\n", qPrintable(Spread(oneCpuRatios, "%.3f")),
                ratioGoal, metOne ? "met" : "MISSED");
    std::printf("%d cores: import/decode floor (CPU) %s (goal %.1f) %s\n", n, qPrintable(Spread(cpuRatios, "%.3f")),
                ratioGoal, metRatio ? "met" : "MISSED");
    std::printf("speed-up %.2f on %d cores\n", speedUp, n);
    std::printf("import/decode floor %.3f (goal %.1f)\n", ratio, ratioGoal);
    return metRatio && metOne && metSpeedUp && ordered ? 0 : 1;
}
