// Importing 200 camera-sized JPEGs (4000 x 3000) from disk into a job that keeps a final
// bitmap of 3,000,000 bytes, through the Images From Disk dialog and its worker, against
// vipsthumbnail making thumbnails of the same files at the final bitmap's size in the same
// run. The pictures are made once and kept in the cache folder.
//
// Checks: the import takes no longer than vipsthumbnail; the images are numbered in file
// order. Prints both times; the last line is "import/vips R". Exit code 1 when a check
// fails. Run a release build: bench_import_from_disk [count] (default 200).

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

    QTemporaryDir work;
    HeadlessJobApplication app;
    app.filesPath = work.path();
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    if (!doc.NewFile())
        return 2;
    doc.SetStoredImageSize(kFinalBudget);
    ResetImportState();
    ImportCreateSubject = false;
    CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    settings.Reference = false;

    StopWatcher watcher;
    doc.Attach(&watcher);
    double importSeconds = 0;
    {
        CImagesFromDiskDlg dialog(doc);
        for (const QString &path : files)
            dialog.AddFileRow(path, QFileInfo(path).baseName().mid(4).toInt());
        const Clock::time_point start = Clock::now();
        if (!dialog.StartWorker())
            return 2;
        while (!watcher.ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        importSeconds = Seconds(start);
    }
    doc.Detach(&watcher);

    bool ordered = doc.GetImageCount() == count;
    CImagesList &list = doc.GetImagesList();
    for (int i = 0; ordered && i < list.GetCount(); ++i)
        ordered = list.GetAt(i)->number == i + 1 && list.GetAt(i)->fileName == QFileInfo(files[i]).completeBaseName();
    std::printf("import: %d images in %.2f s, numbered in file order: %s\n", doc.GetImageCount(), importSeconds,
                ordered ? "yes" : "no");

    // vipsthumbnail at the final bitmap's size, on the same files.
    const QSize finalSize = ImportTargetSize(QSize(kWidth, kHeight), kFinalBudget, true);
    QTemporaryDir thumbs;
    QStringList args{QStringLiteral("--size"), QStringLiteral("%1x%2").arg(finalSize.width()).arg(finalSize.height()),
                     QStringLiteral("-o"), thumbs.path() + QStringLiteral("/%s.jpg")};
    args << files;
    QProcess vips;
    const Clock::time_point vipsStart = Clock::now();
    vips.start(QStringLiteral("vipsthumbnail"), args);
    if (!vips.waitForStarted() || !vips.waitForFinished(-1) || vips.exitCode() != 0) {
        std::fprintf(stderr, "vipsthumbnail failed: %s\n", vips.readAllStandardError().constData());
        return 2;
    }
    const double vipsSeconds = Seconds(vipsStart);
    std::printf("vipsthumbnail: %d thumbnails of %dx%d in %.2f s\n", count, finalSize.width(), finalSize.height(),
                vipsSeconds);

    const double ratio = importSeconds / vipsSeconds;
    const bool fast = ratio <= 1.0;
    std::printf("import %s vipsthumbnail\n", fast ? "within" : "SLOWER THAN");
    std::printf("import/vips %.2f\n", ratio);
    return fast && ordered ? 0 : 1;
}
