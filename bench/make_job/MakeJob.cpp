// bench_make_job OUT.vqk --subjects N --folders M: writes a job of the given size through the
// document's own operations, so jobs of any size can be made for benchmarks and trials.

#include "bench/make_job/JobGenerator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: bench_make_job OUT.vqk [--subjects N] [--folders M]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString out;
    int subjects = 0;
    int folders = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--subjects") || a == QLatin1String("--folders")) {
            bool ok = false;
            const int n = i + 1 < args.size() ? args[i + 1].toInt(&ok) : -1;
            if (!ok || n < 0)
                return Usage();
            (a == QLatin1String("--subjects") ? subjects : folders) = n;
            ++i;
        } else if (out.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            out = a;
        } else {
            return Usage();
        }
    }
    if (out.isEmpty())
        return Usage();

    HeadlessJobApplication app;
    app.filesPath = QFileInfo(out).absolutePath();
    try {
        CTheDocument doc(&app);
        if (!doc.NewFile()) {
            std::fprintf(stderr, "bench_make_job: a new job could not be started\n");
            return 1;
        }
        jobgen::FillJob(doc, subjects, folders);
        app.nextSavePath = QFileInfo(out).absoluteFilePath();
        if (!doc.SaveFile()) {
            std::fprintf(stderr, "bench_make_job: the job was not saved\n");
            return 1;
        }
        doc.CloseFile();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_make_job: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %d subjects in %d folders\n", qPrintable(out), subjects, folders);
    return 0;
}
