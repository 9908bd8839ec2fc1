// The template catalogues' rescans: 2,000 templates in 50 folders. A partial rescan after
// one file changed must cost at most a fifth of a full rescan, measured in the same run.
// Exits non-zero on a miss.
#include "design/DesignCatalog.h"
#include "design/DesignHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double MedianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double TimeMs(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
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

    DesignHost host;
    host.defaultTemplateFolders = [folders] { return folders; };
    host.fireEvent = [](Event &) {};
    InstallDesignHost(host);
    StartTemplateFolderWatch();
    UseDefaultTemplateFolders(QString());
    if (GetPageDesignCatalog().Count() != std::size_t(kFolders * kPerFolder)) {
        std::fprintf(stderr, "catalogue holds %zu templates\n", GetPageDesignCatalog().Count());
        return 2;
    }

    std::vector<double> full, partial;
    const QString changed = QDir(folders[17]).filePath(QStringLiteral("t17_3.cpt"));
    for (int round = 0; round < 7; ++round) {
        full.push_back(TimeMs([] { RescanTemplateFolders(true); }));
        // A file changed: a new copy with a later write time.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QFile::remove(changed);
        QFile::copy(model, changed);
        partial.push_back(TimeMs([] { RescanTemplateFolders(false); }));
    }
    StopTemplateFolderWatch();

    const double fullMs = MedianMs(full);
    const double partialMs = MedianMs(partial);
    std::printf("design_catalogue: %d templates in %d folders: full rescan %.2f ms, partial rescan %.2f ms (%.1f%%)\n",
                kFolders * kPerFolder, kFolders, fullMs, partialMs, 100.0 * partialMs / fullMs);
    if (partialMs > fullMs / 5) {
        std::printf("MISS: a partial rescan costs more than a fifth of a full one\n");
        return 1;
    }
    std::printf("met: a partial rescan costs at most a fifth of a full one\n");
    return 0;
}
