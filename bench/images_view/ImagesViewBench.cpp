// What the images view's cell painting costs against drawing the pictures alone. A job of 5,000
// images whose page of 30 cells has its 512 × 341 display bitmaps cached is painted with the
// crop tool's guides, the head guide's fade, a mask on every picture and the file-name tags;
// the baseline draws the same bitmaps with plain QPainter::drawImage into the same rectangles.
// The program checks
//   paint of the page  <= 4 x the plain drawing
// as the median of per-round ratios (bench/support/Harness.h), and exits with 1 when it is
// exceeded. Run a release build: bench_images_view [harness options].
#include "bench/support/Harness.h"
#include "common/AspectRatios.h"
#include "common/Utilities.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/IndividualImagesFrame.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<jvqImage::IBitmap> BenchPicture(int w, int h, int seed)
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

struct BenchJob {
    QTemporaryDir dir;
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    std::unique_ptr<QWidget> host;
    CIndividualImagesView *view = nullptr;
    std::vector<std::shared_ptr<jvqImage::IBitmap>> pageBitmaps;
    std::vector<QRect> pageRects;
    QImage target;

    BenchJob()
    {
        app.filesPath = dir.path();
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        doc->ImageStore().SetOptions(std::make_shared<ImageOptionValues>());
        if (!doc->NewFile())
            std::abort();
        // The page's 30 images are stored pictures; the other 4,970 are records only, as the
        // view never paints them.
        auto mask = BenchPicture(512, 341, 7);
        const QString maskName = doc->AddMask(mask, QStringLiteral("mask.png"));
        for (int number = 1; number <= 5000; ++number) {
            CImagesList::IMAGE image;
            image.number = number;
            image.fileName = QStringLiteral("portrait_%1_with_a_long_file_name.jpg").arg(number);
            if (number <= 30)
                image.id = doc->CreateImageBitmaps(BenchPicture(512, 341, number), false, {}).id;
            else
                image.id = doc->CreateImageBitmaps(nullptr, false, {}).id;
            image.flags = CImagesList::FlagReplaced | (number <= 30 ? 0u : std::uint32_t(CImagesList::FlagBlank));
            doc->GetImagesList().Add(image);
            if (number <= 30) {
                doc->SetImageMaskName(image.id, maskName);
                doc->SetImageMaskOn(image.id, true);
            }
        }
        CAspectRatios &ratios = doc->GetAspectRatios();
        ratios.guides.GetForWrite().clear();
        ratios.AddDefaultGuides();
        ratios.headGuide.on = 1;
        HeadGuideDisplay().fadeOutside = true;
        LocalImagesOptions().showFileNames = true;

        host = std::make_unique<QWidget>();
        host->resize(1200, 900);
        view = new CIndividualImagesView(*doc, host.get());
        if (!view->Create())
            std::abort();
        view->setGeometry(0, 0, 1200, 900);
        view->Arrangement().arrange = 1;
        view->Arrangement().across = 6;
        view->Arrangement().down = 5;
        view->Arrangement().locked = 0;
        view->SetActive(true);
        view->Refresh();
        view->UpdateCellLayout();
        view->SetImageTool(1);
        const QRect client = view->List()->GetClientRect();
        target = QImage(client.size(), QImage::Format_RGB32);
        for (int v = 0; v < 30; ++v) {
            const QString id = view->GetItemIdAt(v);
            auto bitmap = doc->GetImageBitmap(id, 4); // into the cache
            pageBitmaps.push_back(bitmap);
            const QRect cell = view->List()->GetCellRect(v);
            pageRects.push_back(FitAspectOutside(FitAspectInside(CImagesView::GetCellImageRect(cell), bitmap->GetWidth(),
                                                                 bitmap->GetHeight()),
                                                 bitmap->GetWidth(), bitmap->GetHeight()));
        }
    }

    void PaintPage()
    {
        QPainter p(&target);
        const QRect client = view->List()->GetClientRect();
        view->List()->Paint(&p, client, client);
        if (!view->List()->GetDeferredDraws().empty())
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
    benchharness::Harness bench("bench_images_view", argc, argv);
    QApplication app(argc, argv);
    CImagesView::SetBaseUnits(8, 16);
    BenchJob job;
    bench.Ratio({"paint a page of 30 cells with guides, fade, mask and tags", [&] { job.PaintPage(); }},
                {"plain drawImage of the same bitmaps", [&] { job.PlainDraw(); }}, 4.0);
    return bench.Finish();
}
