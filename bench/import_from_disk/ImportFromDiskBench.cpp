// Importing 200 camera-sized JPEGs (4000 x 3000) from disk into a job that keeps a final
// bitmap of 3,000,000 bytes, through the Images From Disk dialog and its worker, against
// vipsthumbnail making thumbnails of the same files at the final bitmap's size, given the
// whole set in one call (its start-up paid once), in the same run. The pictures are made
// once and kept in the cache folder.
//
// Each round imports the set on every core and runs vipsthumbnail; the import is also
// timed held to one core, so the use it makes of the others shows (images per second on
// one core and on all). Medians of the rounds are the figures, with their spread. Checks:
// the import takes no longer than vipsthumbnail; the images are numbered in file order.
// The last line is "import/vips R" and its baseline. Exit code 1 when a check fails.
// Run a release build: bench_import_from_disk [count (200)] [rounds (3)].

#include "document/Document.h"
#include "document/JobApplication.h"
#include "images/ImageEvents.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/ImportState.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "images/import/ImportFromDiskThread.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <algorithm>
#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr std::uint32_t kFinalBudget = 3000000;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A portrait-like picture with smooth areas and some detail, different for each index.
QImage Picture(int index)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            line[3 * x] = uchar((x / 16 + y / 24 + index * 7) & 0xFF);
            line[3 * x + 1] = uchar((y / 12 + ((x ^ y) & 15)) & 0xFF);
            line[3 * x + 2] = uchar(((x * y) >> 12) + index);
        }
    }
    return img;
}

QStringList MakeFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 1; i <= count; ++i) {
        const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path)) {
            const QString part = path + QStringLiteral(".part");
            if (!Picture(i).save(part, "JPEG", 90) || !QFile::rename(part, path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                std::exit(2);
            }
        }
        files << path;
    }
    return files;
}

class StopWatcher : public EventSink
{
public:
    std::int32_t OnEvent(EventSource *, Event *e) override
    {
        if (IsEventOf<ImageImportStopEvent>(e))
            ended = true;
        return 0;
    }
    bool ended = false;
};

// Holds this thread, and every thread it starts from now on, to the given cores (all of
// them when empty).
bool UseCores(const std::vector<int> &cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int n = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int cpu = 0; cpu < n; ++cpu)
        if (cores.empty() || std::find(cores.begin(), cores.end(), cpu) != cores.end())
            CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

struct ImportRun
{
    double seconds = -1;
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
        CImagesFromDiskDlg dialog(doc);
        for (const QString &path : files)
            dialog.AddFileRow(path, QFileInfo(path).baseName().mid(4).toInt());
        const Clock::time_point start = Clock::now();
        if (!dialog.StartWorker()) {
            doc.Detach(&watcher);
            return run;
        }
        while (!watcher.ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        run.seconds = Seconds(start);
    }
    doc.Detach(&watcher);
    run.images = doc.GetImageCount();
    run.ordered = run.images == int(files.size());
    CImagesList &list = doc.GetImagesList();
    for (int i = 0; run.ordered && i < list.GetCount(); ++i)
        run.ordered = list.GetAt(i)->number == i + 1 && list.GetAt(i)->fileName == QFileInfo(files[i]).completeBaseName();
    return run;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString Spread(const std::vector<double> &v, const char *format)
{
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return QString::asprintf(format, Median(v)) + QString::asprintf(" (%.2f-%.2f)", *low, *high);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/quorvantelle-bench/import_from_disk");
    const Clock::time_point made = Clock::now();
    const QStringList files = MakeFiles(cache, count);
    std::printf("pictures ready: %d files of %dx%d (%.1f s)\n", count, kWidth, kHeight, Seconds(made));

    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));

    // vipsthumbnail at the final bitmap's size, on the same files, all in one call.
    const QSize finalSize = ImportTargetSize(QSize(kWidth, kHeight), kFinalBudget, true);
    const auto vipsOnce = [&]() -> double {
        QTemporaryDir thumbs;
        QStringList args{QStringLiteral("--size"),
                         QStringLiteral("%1x%2").arg(finalSize.width()).arg(finalSize.height()), QStringLiteral("-o"),
                         thumbs.path() + QStringLiteral("/%s.jpg")};
        args << files;
        QProcess vips;
        const Clock::time_point start = Clock::now();
        vips.start(QStringLiteral("vipsthumbnail"), args);
        if (!vips.waitForStarted() || !vips.waitForFinished(-1) || vips.exitCode() != 0) {
            std::fprintf(stderr, "vipsthumbnail failed: %s\n", vips.readAllStandardError().constData());
            return -1;
        }
        return Seconds(start);
    };

    std::vector<double> allSeconds, oneSeconds, vipsSeconds, ratios;
    bool ordered = true;
    for (int round = 1; round <= rounds; ++round) {
        const ImportRun all = Import(files);
        if (!UseCores({0}))
            return 2;
        const ImportRun one = Import(files);
        if (!UseCores({}))
            return 2;
        const double vips = vipsOnce();
        if (all.seconds < 0 || one.seconds < 0 || vips < 0)
            return 2;
        ordered = ordered && all.ordered && one.ordered;
        allSeconds.push_back(all.seconds);
        oneSeconds.push_back(one.seconds);
        vipsSeconds.push_back(vips);
        ratios.push_back(all.seconds / vips);
        std::printf("round %d: import %d images on %d cores %.2f s (%.1f images/s), on 1 core %.2f s (%.1f images/s); "
                    "vipsthumbnail %d thumbnails of %dx%d in one call %.2f s; import/vips %.3f\n",
                    round, all.images, cores, all.seconds, all.images / all.seconds, one.seconds,
                    one.images / one.seconds, count, finalSize.width(), finalSize.height(), vips, all.seconds / vips);
        std::fflush(stdout);
    }
    std::vector<double> allRate, oneRate;
    for (double s : allSeconds)
        allRate.push_back(count / s);
    for (double s : oneSeconds)
        oneRate.push_back(count / s);
    const double speedUp = Median(allRate) / Median(oneRate);
    std::printf("numbered in file order: %s\n", ordered ? "yes" : "no");
    std::printf("import images/s on 1 core %s, on all %d cores %s: %.2f times one core (it decodes up to %d files "
                "at once)\n",
                qPrintable(Spread(oneRate, "%.1f")), cores, qPrintable(Spread(allRate, "%.1f")), speedUp,
                std::min(cores, 6));
    const double ratio = Median(ratios);
    const bool fast = ratio <= 1.0;
    std::printf("import %s vipsthumbnail: median of %d rounds %s\n", fast ? "within" : "SLOWER THAN", rounds,
                qPrintable(Spread(ratios, "%.3f")));
    std::printf("import/vips %.2f (baseline: vipsthumbnail --size %dx%d over the same %d files in one call, %d "
                "rounds; goal <= 1)\n",
                ratio, finalSize.width(), finalSize.height(), count, rounds);
    return fast && ordered ? 0 : 1;
}
