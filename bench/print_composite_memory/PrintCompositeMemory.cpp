// Memory program: a class composite of 40 camera pictures (JPEG files of 4000 x 3000, linked
// through the Images From Disk dialog, one subject each, the page and block templates made
// with the designer's New) printed by the Print command to a 300-dpi bitmap file, in a fresh
// process. What is judged is that process's peak resident memory during the print (VmHWM,
// reset just before it) against an anchor taken outside the program: 3 x (the printed page's
// bytes at 3 a pixel, as the bitmap target holds it + one picture as Qt decodes it whole +
// the process's resident memory before the print). A print that keeps every picture whole
// at once needs 40 of them and misses it; the time of the print is printed for information.
// The pictures are made once and kept in the cache folder. Exit code 1 when the limit is
// missed, 2 when the print cannot run (a message box it shows is printed and ends it).
//
// Run a release build: bench_print_composite_memory [pictures (40)].

#include "bench/support/CachedFile.h"
#include "bench/support/CameraFiles.h"
#include "bench/support/ImportStop.h"
#include "bench/support/Harness.h"
#include "bench/support/UnexpectedDialogs.h"
#include "composite/JobComposites.h"
#include "composite/PageFixture.h"
#include "document/Document.h"
#include "images/ImageEvents.h"
#include "images/ImagesList.h"
#include "images/ImportState.h"
#include "images/JobImages.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "platform/registry/SettingsStore.h"
#include "print/PrintCommand.h"
#include "print/PrintSettings.h"
#include "print/PrintTo.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kDpi = 300;
constexpr const char *kChildOption = "--print-child";

QStringList MakeFiles(const QString &folder, int count)
{
    return benchcamera::CameraJpegFiles(folder, "CAM", count, kWidth, kHeight,
                                        [](const QImage &picture) { return benchcamera::QtJpeg(picture, 90); });
}

using benchimport::StopWatcher;

// The fresh process: imports the files linked, makes the class and its composite, prints it
// and writes one line "result <resident before kB> <peak kB> <seconds> <width> <height>
// <resident after kB>".
int RunPrint(const QStringList &files, const QString &outDir)
{
    benchdialogs::UnexpectedDialogs unexpected;
    ScopedAppSettings store;
    pagefixture::Templates templates;
    imagejob::ImageJob job;
    CTheDocument &doc = *job.doc;

    ResetImportState();
    ImportCreateSubject = false;
    CImageFromDiskSettings &importSettings = CImageFromDiskSettings::Get();
    importSettings = CImageFromDiskSettings();
    importSettings.Reference = true; // linked, their paths kept
    importSettings.KeepPath = true;
    StopWatcher watcher;
    doc.Attach(&watcher);
    {
        CImagesFromDiskDlg dialog(doc, nullptr, DetailsFromImagesSource());
        for (int i = 0; i < files.size(); ++i)
            dialog.AddFileRow(files[i], i + 1);
        if (!dialog.StartWorker()) {
            std::fprintf(stderr, "the import did not start\n");
            return 2;
        }
        while (!watcher.ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    doc.Detach(&watcher);
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    if (list.GetCount() != files.size()) {
        std::fprintf(stderr, "the import made %d images of %lld files\n", list.GetCount(), qlonglong(files.size()));
        return 2;
    }

    pagefixture::UseNameFields(doc);
    const QString school = doc.AddFolder(QString(), QStringLiteral("School"), CDetailsValues());
    const QString classFolder = doc.AddFolder(school, QStringLiteral("Class 5"), CDetailsValues());
    for (int i = 0; i < list.GetCount(); ++i) {
        const QString subject =
            doc.AddItem(classFolder, QString(),
                        pagefixture::NameValues(QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0')),
                                                QStringLiteral("Family%1").arg(i, 3, 10, QLatin1Char('0'))));
        doc.MatchImageNumberWithSubject(list.GetAt(i)->number, subject);
    }
    CItemsSet items;
    items.foldersIn.Add(classFolder);
    const QString composite = JobComposites::Of(doc).AddComposite(QStringLiteral("Class 5 photo"), classFolder, items);
    pagefixture::UseDesigns(doc, composite, pagefixture::kPageTemplate, pagefixture::kBlockTemplate,
                            pagefixture::kBoardTemplate);

    PrintSettings &s = *PrintSettings::Instance();
    s.Load();
    s.TargetType = PrintSettings::ToBitmapFiles;
    s.SetFilenamePath(outDir);
    s.BitmapDPI = kDpi;
    s.BitmapFormat = 10;
    s.BitmapQuality = 2;
    s.FilenameExt = QStringLiteral("jpg");
    SetPrintChooser([composite](CTheDocument &, QWidget *) {
        PrintChoice choice;
        choice.wholeCopies[composite] = 1;
        return std::optional<PrintChoice>(choice);
    });
    QWidget mainWindow;

    const long before = benchharness::StatusKb("VmRSS");
    if (before < 0 || !benchharness::ResetPeakResident()) {
        std::fprintf(stderr, "the peak resident memory cannot be measured (/proc/self/clear_refs)\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    OnPrint(doc, &mainWindow, PrintServices());
    const double seconds = benchharness::SecondsSince(start);
    const long peak = benchharness::StatusKb("VmHWM");
    const long after = benchharness::StatusKb("VmRSS");

    const QStringList written = QDir(outDir).entryList(QDir::Files);
    if (written.size() != 1) {
        std::fprintf(stderr, "the print wrote %lld files\n", qlonglong(written.size()));
        return 2;
    }
    const QSize page = QImageReader(QDir(outDir).filePath(written[0])).size();
    std::printf("result %ld %ld %.3f %d %d %ld\n", before, peak, seconds, page.width(), page.height(), after);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 3 && std::strcmp(argv[1], kChildOption) == 0) {
        QApplication app(argc, argv);
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return RunPrint(files, QString::fromLocal8Bit(argv[2]));
    }

    benchharness::Harness bench("bench_print_composite_memory", argc, argv);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                          + QStringLiteral("/quorvantelle-bench/print_composite_memory");
    const QStringList files = MakeFiles(cache, count);

    // One picture decoded whole by Qt's own reader: what holding a picture at full size costs.
    const QImage whole(files[0]);
    if (whole.size() != QSize(kWidth, kHeight)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(files[0]));
        return 2;
    }
    const double pictureKb = double(whole.sizeInBytes()) / 1024;

    QTemporaryDir out;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QString::fromLatin1(kChildOption), out.path()} + files);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "error: the print process failed (exit %d)\n", child.exitCode());
        return 2;
    }
    long before = -1, peak = -1, after = -1;
    double seconds = -1;
    int width = 0, height = 0;
    const QByteArray output = child.readAllStandardOutput();
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("result "))
            std::sscanf(line.constData(), "result %ld %ld %lf %d %d %ld", &before, &peak, &seconds, &width, &height,
                        &after);
    if (peak < 0 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "error: the print process gave no result:\n%s\n", output.constData());
        return 2;
    }
    const double pageKb = double(width) * height * 3 / 1024;
    std::printf("%d pictures of %d x %d printed at %d dpi to %d x %d pixels in %.2f s; resident before the print "
                "%.1f MiB, peak %.1f MiB, after %.1f MiB; the page %.1f MiB, one picture whole %.1f MiB\n",
                count, kWidth, kHeight, kDpi, width, height, seconds, before / 1024.0, peak / 1024.0, after / 1024.0,
                pageKb / 1024, pictureKb / 1024);
    bench.Check("peak resident memory of the print", peak / 1024.0, 3 * (pageKb + pictureKb + double(before)) / 1024,
                "MiB", "3 x (page bitmap + one picture decoded whole + resident before the print)");
    return bench.Finish();
}
