// The Details subjects table must list a large job in time proportional to its subjects:
// listing every subject of a job of 10,000 subjects in 300 folders costs at most 15 times
// listing one of 1,000 subjects in 30 folders (ten times the subjects), the median of
// per-round ratios timed in alternating rounds (bench/support/Harness.h).
// Exit code 1 when the limit is missed. Run a release build: bench_details_table [harness options].

#include "bench/support/Harness.h"
#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/JobApplication.h"
#include "images/ImageStore.h"

#include <QApplication>

#include <memory>

namespace {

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
        view = std::make_unique<CDetailsDataView>(doc.get());
        view->Create();
        view->resize(800, 600);
        FileNewEvent opened;
        doc->FireEvent(opened);
    }
};

benchharness::Work ListWork(const char *name, DetailsBenchJob &job)
{
    return {name, [&job] { job.view->ShowAllItems(); }};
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
    bench.Ratio(ListWork("list 10,000 subjects in 300 folders", large),
                ListWork("list 1,000 subjects in 30 folders", small), 15.0, options);
    return bench.Finish();
}
