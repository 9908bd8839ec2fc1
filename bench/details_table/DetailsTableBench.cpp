// The Details subjects table must list a large job in time close to proportional to its
// subjects: listing every subject of a job of 10,000 subjects in 300 folders against listing one
// of 1,000 subjects in 30 folders, compared per subject, so that the ratio is the growth against a
// linear anchor (1 for a listing linear in the subjects). Goal: a subject of the large listing
// costs at most 1.5 times one of the small (15 times the whole listing for ten times the
// subjects); the median of per-round ratios timed in alternating rounds
// (bench/support/Harness.h). Exit code 1 when the goal is missed. The last line reads
// "<work>/<anchor> R (goal G)"; an earlier line gives the exponent of the growth.
// Run a release build: bench_details_table [harness options].

#include "bench/support/Harness.h"
#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/JobApplication.h"
#include "images/ImageStore.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr double kGoal = 1.5;

struct DetailsBenchJob {
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    std::unique_ptr<CDetailsDataView> view;

    DetailsBenchJob(int subjects, int folders)
    {
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        doc->NewFile();
        std::vector<QString> folderIds;
        for (int f = 0; f < folders; ++f)
            folderIds.push_back(doc->AddFolder(QString(), QStringLiteral("Class %1").arg(f), {}));
        const QString surname = doc->GetItemFields().GetAt(0).id;
        for (int s = 0; s < subjects; ++s) {
            CDetailsValues values;
            values.SetValue(surname, Variant(QStringLiteral("Name %1").arg(s)));
            const QString home = folderIds[std::size_t(s % folders)];
            const QString item = doc->AddItem(home, QString(), values);
            doc->AddItemToFolder(item, home);
        }
        view = std::make_unique<CDetailsDataView>(doc.get(), DetailsServices());
        view->Create();
        view->resize(800, 600);
        FileNewEvent opened;
        doc->FireEvent(opened);
    }
};

benchharness::Work ListWork(const char *name, DetailsBenchJob &job, int subjects)
{
    return benchharness::Work(name, [&job] { job.view->ShowAllItems(); }).Per(subjects, "subject");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_details_table", argc, argv);
    benchharness::KeepFreedMemory();
    QApplication app(argc, argv);
    DetailsBenchJob large(10000, 300);
    DetailsBenchJob small(1000, 30);
    benchharness::Options options = bench.Defaults();
    options.roundSeconds = std::max(options.roundSeconds, 0.5);
    const benchharness::Summary growth = bench.Ratio(ListWork("list 10,000 subjects in 300 folders", large, 10000),
                                                     ListWork("list 1,000 subjects in 30 folders", small, 1000),
                                                     kGoal, options);
    std::printf("growth: N^%.3f from 1,000 to 10,000 subjects\n", 1 + std::log10(growth.median));
    const int code = bench.Finish();
    std::printf("a subject of 10,000/a subject of 1,000 %.3g (goal %.3g)\n", growth.median, kGoal);
    return code;
}
