// What the match view costs the work around it, in two ratios from one run:
//   appending 10,000 rows one by one through MatchWith with an empty row id, each matched
//   with its own subject, while the view is filled and active   <= 3 x the same without a view
//   painting a page of 30 cells of a 10,000-row table (cached 512 × 341 display bitmaps, masks,
//   number tabs, file-name tags, subject labels)                 <= 2.5 x plain QPainter::drawImage
//                                                                   of the same bitmaps into the
//                                                                   same rectangles
// as medians of per-round ratios (bench/support/Harness.h); the program exits with 1 when one
// is exceeded. Run a release build: bench_match_view [harness options].
#include "bench/support/Harness.h"
#include "bench/support/JobPictures.h"
#include "common/Utilities.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "screens/match/MatchView.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr int kRows = 10000;

struct MatchBenchJob : benchharness::BenchJobFile {
    std::vector<QString> subjects;

    explicit MatchBenchJob(int subjectCount)
    {
        subjects.reserve(std::size_t(subjectCount));
        for (int i = 0; i < subjectCount; ++i)
            subjects.push_back(doc->AddItem(QString(), QStringLiteral("S%1").arg(i), {}));
    }
};

struct MatchBenchView {
    std::unique_ptr<QWidget> host;
    CMatchView *view = nullptr;

    MatchBenchView(CTheDocument &doc, int across, int down)
    {
        host = std::make_unique<QWidget>();
        host->resize(1200, 900);
        view = new CMatchView(doc, true, host.get());
        if (!view->Create())
            std::abort();
        view->setGeometry(0, 0, 1200, 900);
        view->Arrangement().arrange = 1;
        view->Arrangement().across = across;
        view->Arrangement().down = down;
        view->Arrangement().locked = 0;
        host->show();
        view->RelayoutCells();
        view->RebuildCells();
        view->SetActive(true);
    }
};

// Appends the rows on a fresh job, with or without a view; only the appending is timed.
double AppendRows(bool withView)
{
    MatchBenchJob job(kRows);
    std::unique_ptr<MatchBenchView> view;
    if (withView)
        view = std::make_unique<MatchBenchView>(*job.doc, 6, 5);
    benchharness::Stopwatch watch;
    for (int i = 0; i < kRows; ++i)
        job.doc->MatchWith(QString(), 2, job.subjects[std::size_t(i)], QString());
    const double seconds = watch.Seconds();
    if (view && view->view->List()->GetItemCount() != kRows + 1)
        std::abort();
    return seconds;
}

struct MatchPaintJob {
    MatchBenchJob job{30};
    std::unique_ptr<MatchBenchView> view;
    benchharness::BenchPage page;

    MatchPaintJob()
    {
        CTheDocument &doc = *job.doc;
        const QString maskName =
            JobBackgrounds::Of(doc).AddMask(benchharness::SyntheticPicture(512, 341, 7), QStringLiteral("mask.png"));
        for (int number = 1; number <= 30; ++number) {
            const QString stored = JobStoredBitmaps::Of(doc)
                                       .CreateImageBitmaps(benchharness::SyntheticPicture(512, 341, number), false, {})
                                       .id;
            JobImageOperations::Of(doc).InsertImage(
                -1, stored, QStringLiteral("portrait_%1_with_a_long_file_name.jpg").arg(number), false, {});
            const QString id = doc.GetImageIdByNumber(number);
            JobBackgrounds::Of(doc).SetImageMaskName(id, maskName);
            JobImageAdjustments::Of(doc).SetImageMaskOn(id, true);
        }
        const ID_LIST rows = doc.GetMatchIds();
        for (int i = 0; i < 30; ++i)
            doc.MatchWithSubject(rows.At(std::size_t(i)), job.subjects[std::size_t(i)]);
        for (int i = 30; i < kRows; ++i)
            doc.MatchWithMisc(QString(), QStringLiteral("row %1").arg(i));
        view = std::make_unique<MatchBenchView>(doc, 6, 5);
        CMatchView &v = *view->view;
        ExecuteCommand(v, CMatchView::ID_VIEW_TAGS);
        v.List()->SetTopIndex(0);
        page.Open(v.List());
        for (int i = 0; i < 30; ++i) {
            auto bitmap = JobImages::Of(doc).GetImageBitmap(doc.GetImageIdByNumber(i + 1), 4); // into the cache
            const QRect cell = v.List()->GetCellRect(i);
            page.Add(bitmap, FitAspectInside(CMatchView::GetImageRect(cell), bitmap->GetWidth(), bitmap->GetHeight()));
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_match_view", argc, argv);
    QApplication app(argc, argv);
    CMatchView::SetBaseUnits(8, 16);
    benchharness::KeepFreedMemory();
    bench.Ratio(benchharness::Work::Timed("append 10,000 matched rows with the view", [] { return AppendRows(true); }),
                benchharness::Work::Timed("append 10,000 matched rows without a view", [] { return AppendRows(false); }), 3.0);
    MatchPaintJob paint;
    constexpr double kGoal = 2.5;
    const benchharness::Summary page =
        bench.Ratio({"paint a page of 30 cells with masks, tabs, tags and labels", [&] { paint.page.PaintCells(); }},
                    {"plain drawImage of the same bitmaps", [&] { paint.page.PlainDraw(); }}, kGoal);
    const int code = bench.Finish();
    std::printf("paint a page of 30 cells/plain drawImage of the same bitmaps %.3g (goal %.3g)\n", page.median, kGoal);
    return code;
}
