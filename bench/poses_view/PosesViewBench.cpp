// What the Poses subjects list costs as jobs grow, in two ratios from one run over jobs of four
// placeholder images per subject:
//   listing all 10,000 subjects of 100 folders          <= 20 x listing 1,000 subjects of 10
//   Get next from the first row of the 10,000 when only
//   the last subject needs work                          <= 2 x one loop of the image statistics,
//                                                           retouch mark and poses of every subject
// as medians of per-round ratios (bench/support/Harness.h); the program exits with 1 when one
// is exceeded. Run a release build: bench_poses_view [harness options].
#include "bench/support/Harness.h"
#include "bench/support/JobPictures.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesItemsView.h"

#include <QApplication>

namespace {

struct PosesBenchJob : benchharness::BenchJobFile {
    std::vector<QString> subjects;

    PosesBenchJob(int subjectCount, int folderCount)
    {
        std::vector<QString> folders;
        for (int f = 0; f < folderCount; ++f)
            folders.push_back(doc->AddFolder(QString(), QStringLiteral("Class %1").arg(f), {}));
        for (int i = 0; i < subjectCount; ++i) {
            // Tag texts out of order, so the listing has to sort.
            const QString name = QStringLiteral("S%1").arg((i * 7919) % subjectCount, 6, 10, QLatin1Char('0'));
            subjects.push_back(doc->AddItem(folders[std::size_t(i % folderCount)], name, {}));
        }
        for (int i = 0; i < subjectCount * 4; ++i)
            JobImageOperations::Of(*doc).InsertImage(-1, QString(), QStringLiteral("img%1.jpg").arg(i + 1), false, {});
        const ID_LIST rows = doc->GetMatchIds();
        for (int i = 0; i < subjectCount * 4; ++i)
            doc->MatchWithSubject(rows.At(std::size_t(i)), subjects[std::size_t(i / 4)]);
    }
};

struct NoOwner : CPosesItemsViewOwner {
    void OnSubjectCleared() override {}
    void OnSubjectSelected(const QString &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_poses_view", argc, argv);
    QApplication app(argc, argv);
    benchharness::KeepFreedMemory();

    CPoses &poses = GetPoses();
    poses.AddSet({"S", "Std", {"1", "2", "3", "4"}});
    poses.SetCurrentSet(poses.Sets()[0]);

    PosesBenchJob small(1000, 10), big(10000, 100);
    NoOwner owner;
    CPosesItemsView smallView(*small.doc, poses, &owner), bigView(*big.doc, poses, &owner);
    for (CPosesItemsView *view : {&smallView, &bigView}) {
        view->resize(300, 600);
        view->show();
        view->SetActive(true);
    }
    bench.Ratio({"list 10,000 subjects of 100 folders", [&] { bigView.ShowAllSubjects(); }},
                {"list 1,000 subjects of 10 folders", [&] { smallView.ShowAllSubjects(); }}, 20.0);

    // Only the last subject in list order lacks a pose: every other one holds all four, and
    // each has a primary image and no retouch mark.
    bigView.ShowAllSubjects();
    const std::vector<QString> rows = bigView.RowIds();
    CTheDocument &doc = *big.doc;
    for (const QString &subject : rows) {
        const ID_LIST images = doc.GetItemImageIds(subject);
        for (std::size_t k = 0; k < images.size(); ++k)
            JobImageLinks::Of(doc).AddImagePose(images.At(k), QString::number(int(k) + 1));
        JobImageLinks::Of(doc).SetPrimaryImage(images.At(0));
    }
    JobImageLinks::Of(doc).RemoveImagePoses(doc.GetItemImageIds(rows.back()).At(3));
    const auto fromFirst = [&] {
        bigView.SelectSubject(rows.front(), false);
        if (!bigView.GetNext(true) || bigView.SearchPosition() != int(rows.size()) - 1) {
            std::fprintf(stderr, "Get next stopped at row %d of %zu\n", bigView.SearchPosition(), rows.size());
            std::abort();
        }
    };
    std::size_t sink = 0;
    const auto plainLoop = [&] {
        for (const QString &subject : rows) {
            sink += std::size_t(doc.GetItemImageStats(subject).count);
            sink += doc.GetItemRetouch(subject) ? 1 : 0;
            sink += doc.GetItemPoses(subject).size();
        }
    };
    bench.Ratio({"Get next from the first of 10,000 subjects to the last", fromFirst},
                {"image statistics, retouch mark and poses of 10,000 subjects", plainLoop}, 2.0);
    if (sink == 1)
        std::puts("");
    return bench.Finish();
}
