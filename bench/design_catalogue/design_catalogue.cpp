// The template catalogues' rescans: 2,000 templates in 50 folders. A partial rescan after
// one file changed must cost at most a fifth of a full rescan, measured in the same rounds
// (bench/support/Harness.h: the two take turns, the median of the per-round ratios is judged,
// with its spread). The change before each partial rescan (a new copy of one file with a later
// write time) is not timed. Exits non-zero on a miss.
#include "bench/support/Harness.h"
#include "design/DesignCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_design_catalogue", argc, argv);
    QTemporaryDir config;
    qputenv("QUORVANTELLE_CONFIG_DIR", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    constexpr int kFolders = 50;
    constexpr int kPerFolder = 40;

    // One template file (a header is all a scan reads), copied under 2,000 names.
    const QString model = root.filePath(QStringLiteral("model.cpt"));
    {
        std::shared_ptr<IStorage> storage;
        if (FAILED(StgCreateDocfile(model, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, storage))) {
            std::fprintf(stderr, "cannot create the model file\n");
            return 2;
        }
        DESIGN_HEADER header;
        header.kind = 5;
        header.description = QStringLiteral("Model");
        WriteDesignHeader(*storage, header);
    }
    QStringList folders;
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = root.filePath(QStringLiteral("folder%1").arg(f, 2, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        folders << folder;
        for (int i = 0; i < kPerFolder; ++i)
            QFile::copy(model, QDir(folder).filePath(QStringLiteral("t%1_%2.cpt").arg(f).arg(i)));
    }

    TEMPLATE_FOLDER_WATCH folderWatch;
    folderWatch.defaultFolders = [folders] { return folders; };
    folderWatch.fireEvent = [](Event &) {};
    StartTemplateFolderWatch(std::move(folderWatch));
    UseDefaultTemplateFolders(QString());
    if (GetPageDesignCatalog().Count() != std::size_t(kFolders * kPerFolder)) {
        std::fprintf(stderr, "catalogue holds %zu templates\n", GetPageDesignCatalog().Count());
        return 2;
    }

    const QString changed = QDir(folders[17]).filePath(QStringLiteral("t17_3.cpt"));
    const benchharness::Work full("full rescan", [] { RescanTemplateFolders(true); });
    const benchharness::Work partial = benchharness::Work::Timed("partial rescan after one file changed", [&] {
        // A file changed: a new copy with a later write time.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QFile::remove(changed);
        QFile::copy(model, changed);
        const benchharness::Stopwatch watch;
        RescanTemplateFolders(false);
        return watch.Seconds();
    });
    constexpr double kGoal = 0.2;
    // Each partial rescan waits 5 ms untimed for the later write time: a cap on the repetitions keeps the
    // rounds short.
    benchharness::Options options = bench.Defaults();
    options.maxRepetitions = 50;
    options.maxSeconds = 30;
    const benchharness::Summary ratio = bench.Ratio(partial, full, kGoal, options);
    const std::size_t kept = GetPageDesignCatalog().Count();
    StopTemplateFolderWatch();
    if (kept != std::size_t(kFolders * kPerFolder))
        bench.Fail("the catalogue holds " + std::to_string(kept) + " templates after the rescans");
    const int code = bench.Finish();
    std::printf("partial rescan/full rescan %.3g (goal %.3g)\n", ratio.median, kGoal);
    return code;
}
