// What the match view costs the work around it, in two ratios from one run:
//   appending 10,000 rows one by one through MatchWith with an empty row id, each matched
//   with its own subject, while the view is filled and active   <= 3 x the same without a view
//   painting a page of 30 cells of a 10,000-row table (cached 512 × 341 display bitmaps, masks,
//   number tabs, file-name tags, subject labels)                 <= 4 x plain QPainter::drawImage
//                                                                   of the same bitmaps into the
//                                                                   same rectangles
// as medians of per-round ratios (bench/support/Harness.h); the program exits with 1 when one
// is exceeded. Run a release build: bench_match_view [harness options].
#include "bench/support/Harness.h"
#include "common/Utilities.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "screens/match/MatchView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 10000;

std::shared_ptr<jvqImage::IBitmap> MatchBenchPicture(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = uchar((x + seed) & 0xFF);
            line[3 * x + 1] = uchar((y * 3 + seed) & 0xFF);
            line[3 * x + 2] = uchar((x + y) & 0xFF);
        }
    }
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

struct MatchBenchJob {
    QTemporaryDir dir;
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    std::vector<QString> subjects;

    explicit MatchBenchJob(int subjectCount)
    {
        app.filesPath = dir.path();
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        doc->ImageStore().SetOptions(std::make_shared<ImageOptionValues>());
        if (!doc->NewFile())
            std::abort();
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
        view = new CMatchView(doc, host.get());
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
    std::vector<std::shared_ptr<jvqImage::IBitmap>> pageBitmaps;
    std::vector<QRect> pageRects;
    QImage target;

    MatchPaintJob()
    {
        CTheDocument &doc = *job.doc;
        const QString maskName = doc.AddMask(MatchBenchPicture(512, 341, 7), QStringLiteral("mask.png"));
        for (int number = 1; number <= 30; ++number) {
            const QString stored = doc.CreateImageBitmaps(MatchBenchPicture(512, 341, number), false, {}).id;
            doc.InsertImage(-1, stored, QStringLiteral("portrait_%1_with_a_long_file_name.jpg").arg(number), false, {});
            const QString id = doc.GetImageIdByNumber(number);
            doc.SetImageMaskName(id, maskName);
            doc.SetImageMaskOn(id, true);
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
        const QRect client = v.List()->GetClientRect();
        target = QImage(client.size(), QImage::Format_RGB32);
        for (int i = 0; i < 30; ++i) {
            auto bitmap = doc.GetImageBitmap(doc.GetImageIdByNumber(i + 1), 4); // into the cache
            pageBitmaps.push_back(bitmap);
            const QRect cell = v.List()->GetCellRect(i);
            pageRects.push_back(FitAspectInside(CMatchView::GetImageRect(cell), bitmap->GetWidth(), bitmap->GetHeight()));
        }
    }

    void PaintPage()
    {
        QPainter p(&target);
        const QRect client = view->view->List()->GetClientRect();
        view->view->List()->Paint(&p, client, client);
        if (!view->view->List()->GetDeferredDraws().empty())
            std::abort(); // a cached page never waits
    }

    void PlainDraw()
    {
        QPainter p(&target);
        for (std::size_t i = 0; i < pageBitmaps.size(); ++i)
            p.drawImage(pageRects[i], pageBitmaps[i]->GetImage());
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
    bench.Ratio({"paint a page of 30 cells with masks, tabs, tags and labels", [&] { paint.PaintPage(); }},
                {"plain drawImage of the same bitmaps", [&] { paint.PlainDraw(); }}, 4.0);
    return bench.Finish();
}
