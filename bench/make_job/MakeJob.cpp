// bench_make_job OUT.vqk --subjects N --folders M: writes a job of the given size through the
// document's own operations, so jobs of any size can be made for benchmarks and trials.
//
// bench_make_job --probe FOLDER [--stride N]: the damaged-file probe over a job of 200
// subjects made in FOLDER (every byte flip and every cut of every stream; with a stride, every
// N-th of them). Prints each failure and exits 1 when there is one.

#include "bench/make_job/JobDamageProbe.h"
#include "bench/make_job/JobGenerator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: bench_make_job OUT.vqk [--subjects N] [--folders M]\n"
                         "       bench_make_job --probe FOLDER [--stride N]\n");
    return 2;
}

int RunProbe(const QString &folder, int stride)
{
    const QString base = folder + QStringLiteral("/probe.vqk");
    if (!jobprobe::MakeProbeJob(base)) {
        std::fprintf(stderr, "bench_make_job: the probe's job could not be made\n");
        return 1;
    }
    const jobprobe::Tally tally =
        jobprobe::Probe(base, folder + QStringLiteral("/damaged.vqk"), stride, [](int done, int total) {
            if (done % 1000 == 0 || done == total)
                std::fprintf(stderr, "%d of %d\n", done, total);
        });
    for (const QString &f : tally.failures)
        std::printf("FAIL %s\n", qPrintable(f));
    std::printf("%d refused with the open message, %d opened read only naming what they lack, %d opened, edited, "
                "saved and reopened (%d refused the edit), %d failed\n",
                tally.refused, tally.named, tally.kept, tally.editRefused, int(tally.failures.size()));
    return tally.failures.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.front() == QLatin1String("--probe")) {
        if (args.size() != 2 && !(args.size() == 4 && args[2] == QLatin1String("--stride")))
            return Usage();
        bool ok = true;
        const int stride = args.size() == 4 ? args[3].toInt(&ok) : 1;
        if (!ok || stride < 1)
            return Usage();
        return RunProbe(args[1], stride);
    }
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
