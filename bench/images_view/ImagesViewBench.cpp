// What the images view's cell painting costs against drawing the pictures alone. A job of 5,000
// images whose page of 30 cells has its 512 × 341 display bitmaps cached is painted with the
// crop tool's guides, the head guide's fade, a mask on every picture and the file-name tags;
// the baseline draws the same bitmaps with plain QPainter::drawImage into the same rectangles.
// A repaint copies the cells' composed pictures (paper, background, picture and mask) kept by
// the first paint; the first paint of a page composes them all. The program checks
//   first paint of the page, nothing kept  <= 5 x the plain drawing (3.0-3.7 today on a loaded
//                                             machine: twice its cost fails it)
//   paint of the page                      <= 2.5 x the plain drawing (the last line)
//   first build of the list of a job of 20,000 images (the view shown for a job just opened)
//                                          <= 4 x sorting the same ids by number into a vector
// as the median of per-round ratios (bench/support/Harness.h), and exits with 1 when either is
// exceeded. The first paint frees its 30 composed pictures and takes them again every round: the
// heap keeps the memory it is given back (KeepFreedMemory, as in the other view benchmarks), so
// that whether those pictures land on fresh pages does not depend on the heap's history. Run a release build: bench_images_view [harness options].
#include "bench/support/Harness.h"
#include "bench/support/JobPictures.h"
#include "common/AspectRatios.h"
#include "common/Utilities.h"
#include "common/ObjectID.h"
#include "images/ImagesList.h"
#include "images/CellPictures.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/IndividualImagesFrame.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

namespace {

// The images view of a job, in a window of 1200 x 900 of its own, shown as active.
CIndividualImagesView *ShowImagesView(CTheDocument &doc, const ImagesScreenServices &services,
                                      std::unique_ptr<QWidget> &host)
{
    host = std::make_unique<QWidget>();
    host->resize(1200, 900);
    auto *view = new CIndividualImagesView(doc, services, host.get());
    if (!view->Create())
        std::abort();
    view->setGeometry(0, 0, 1200, 900);
    return view;
}

struct BenchJob : benchharness::BenchJobFile {
    std::unique_ptr<QWidget> host;
    CIndividualImagesView *view = nullptr;
    benchharness::BenchPage page;

    BenchJob()
    {
        // The page's 30 images are stored pictures; the other 4,970 are records only, as the
        // view never paints them.
        auto mask = benchharness::SyntheticPicture(512, 341, 7);
        const QString maskName = JobBackgrounds::Of(*doc).AddMask(mask, QStringLiteral("mask.png"));
        for (int number = 1; number <= 5000; ++number) {
            CImagesList::IMAGE image;
            image.number = number;
            image.fileName = QStringLiteral("portrait_%1_with_a_long_file_name.jpg").arg(number);
            if (number <= 30)
                image.id = JobStoredBitmaps::Of(*doc)
                               .CreateImageBitmaps(benchharness::SyntheticPicture(512, 341, number), false, {})
                               .id;
            else
                image.id = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(nullptr, false, {}).id;
            image.flags = CImagesList::FlagReplaced | (number <= 30 ? 0u : std::uint32_t(CImagesList::FlagBlank));
            JobImages::Of(*doc).GetImagesList().Add(image);
            if (number <= 30) {
                JobBackgrounds::Of(*doc).SetImageMaskName(image.id, maskName);
                JobImageAdjustments::Of(*doc).SetImageMaskOn(image.id, true);
            }
        }
        CAspectRatios &ratios = doc->GetAspectRatios();
        ratios.guides.GetForWrite().clear();
        ratios.AddDefaultGuides();
        ratios.headGuide.on = 1;
        HeadGuideDisplay().fadeOutside = true;
        auto options = std::make_shared<CImagesOptionsInMemory>();
        options->values.showFileNames = true;
        ImagesScreenServices services;
        services.options = options;

        view = ShowImagesView(*doc, services, host);
        view->Arrangement().arrange = 1;
        view->Arrangement().across = 6;
        view->Arrangement().down = 5;
        view->Arrangement().locked = 0;
        view->SetActive(true);
        view->Refresh();
        view->RelayoutCells();
        view->SetImageTool(CImagesView::ImageToolCrop);
        page.Open(view->List());
        for (int v = 0; v < 30; ++v) {
            const QString id = view->GetItemIdAt(v);
            auto bitmap = JobImages::Of(*doc).GetImageBitmap(id, 4); // into the cache
            const QRect cell = view->List()->GetCellRect(v);
            const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
            page.Add(bitmap, FitAspectOutside(FitAspectInside(CImagesView::GetCellImageRect(cell), w, h), w, h));
        }
    }
};

// A job of 20,000 images, records only, whose numbers run in another order than their ids (as
// after renumbering), and its images view.
struct ListJob : benchharness::BenchJobFile {
    std::unique_ptr<QWidget> host;
    CIndividualImagesView *view = nullptr;
    std::vector<QString> ids;

    ListJob()
    {
        constexpr int kImages = 20000;
        for (int i = 0; i < kImages; ++i) {
            CImagesList::IMAGE image;
            image.number = int((std::int64_t(i) * 7919) % kImages) + 1;
            image.id = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(nullptr, false, {}).id;
            image.flags = CImagesList::FlagReplaced | CImagesList::FlagBlank;
            JobImages::Of(*doc).GetImagesList().Add(image);
            ids.push_back(image.id);
        }
        ImagesScreenServices services;
        services.options = std::make_shared<CImagesOptionsInMemory>();
        view = ShowImagesView(*doc, services, host);
        view->SetActive(true);
    }

    // The least a first build does: the ids in order of number, in a list.
    std::size_t SortIds()
    {
        std::vector<const QString *> order;
        order.reserve(ids.size());
        for (const QString &id : ids)
            order.push_back(new QString(id));
        JobImageAdjustments &adjustments = JobImageAdjustments::Of(*doc);
        std::sort(order.begin(), order.end(), [&](const QString *a, const QString *b) {
            const std::int32_t na = adjustments.GetImageNumber(*a), nb = adjustments.GetImageNumber(*b);
            return na != nb ? na < nb : CObjectID(*a) < CObjectID(*b);
        });
        const std::size_t first = order.front()->size();
        for (const QString *id : order)
            delete id;
        return first;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_images_view", argc, argv);
    QApplication app(argc, argv);
    benchharness::KeepFreedMemory();
    CImagesView::SetBaseUnits(8, 16);
    BenchJob job;
    constexpr double kFirstLimit = 5;
    bench.Ratio({"first paint of the page, no composed picture kept", [&] {
                     CellPictures::ForCells().Clear();
                     job.page.PaintCells();
                 }},
                {"plain drawImage of the same bitmaps", [&] { job.page.PlainDraw(); }}, kFirstLimit);
    constexpr double kGoal = 2.5;
    const benchharness::Summary page =
        bench.Ratio({"paint a page of 30 cells with guides, fade, mask and tags", [&] { job.page.PaintCells(); }},
                    {"plain drawImage of the same bitmaps", [&] { job.page.PlainDraw(); }}, kGoal);
    {
        ListJob list;
        std::size_t sink = 0;
        bench.Ratio({"first build of the images view's list of 20,000 images", [&] {
                         list.view->ClearList();
                         list.view->Refresh();
                         sink += std::size_t(list.view->List()->GetItemCount());
                     }},
                    {"sort the same ids by number into a list", [&] { sink += list.SortIds(); }}, 4.0);
        if (list.view->GetItemIdAt(0).isEmpty() || sink == 0)
            bench.Fail("the images view's list was not built");
    }
    const int code = bench.Finish();
    std::printf("paint a page of 30 cells/plain drawImage of the same bitmaps %.3g (goal %.3g)\n", page.median, kGoal);
    return code;
}
