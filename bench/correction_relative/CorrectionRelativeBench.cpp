// What one X-offset edit of the correction bar costs over 1,000 selected images, against
// storing the same crop records with SetImageCropScale directly. The bar sits beside a real
// images view that shows and selects all 1,000 images, so the change events repaint their
// cells as in the program. The program checks
//   one relative edit over 1,000 images  <= 1.5 x the direct stores
// as the median of per-round ratios (bench/support/Harness.h), and exits with 1 when it is
// exceeded. Run a release build: bench_correction_relative [harness options].
#include "bench/support/Harness.h"
#include "controls/SliderButton.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImageOptions.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "screens/images/ImageCorrectDlg.h"
#include "screens/images/IndividualImagesFrame.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kImages = 1000;

struct BenchJob {
    QTemporaryDir dir;
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    std::unique_ptr<QWidget> host;
    CIndividualImagesView *view = nullptr;
    CImageCorrectDlg *bar = nullptr;
    std::vector<QString> ids;
    int step = 0;

    BenchJob()
    {
        app.filesPath = dir.path();
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        JobImages::Of(*doc).Store().SetOptions(std::make_shared<ImageOptionValues>());
        if (!doc->NewFile())
            std::abort();
        QImage picture(8, 6, QImage::Format_RGB888);
        picture.fill(Qt::gray);
        auto bitmap = jvqImage::CreateBitmap();
        bitmap->SetImage(picture);
        for (int number = 1; number <= kImages; ++number) {
            CImagesList::IMAGE image;
            image.number = number;
            image.fileName = QStringLiteral("portrait_%1.jpg").arg(number);
            image.id = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(bitmap, false, {}).id;
            image.flags = CImagesList::FlagReplaced;
            JobImages::Of(*doc).GetImagesList().Add(image);
            ids.push_back(image.id);
        }
        host = std::make_unique<QWidget>();
        host->resize(1200, 900);
        ImagesScreenServices services;
        services.options = std::make_shared<CImagesOptionsInMemory>();
        view = new CIndividualImagesView(*doc, services, host.get());
        if (!view->Create())
            std::abort();
        view->setGeometry(0, 240, 1200, 660);
        view->SetActive(true);
        view->Refresh();
        bar = new CImageCorrectDlg(*doc, services.options);
        if (!bar->Create(host.get()))
            std::abort();
        view->SetAllSelected(true);
        if (bar->Mode() != SelectionSeveral)
            std::abort();
    }

    // The X setting alternates between +5 and +6, so every round changes every record.
    int NextSetting() { return 5 + (step++ & 1); }

    void EditOnBar() { bar->Edit(CImageCorrectDlg::X)->setText(QString::number(NextSetting())); }

    void StoreDirectly()
    {
        const double dx = NextSetting() / 100.0;
        for (const QString &id : ids)
            JobImageAdjustments::Of(*doc).SetImageCropScale(id, CorrectionCropRecord(dx, 0.0, 1.0));
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_correction_relative", argc, argv);
    QApplication app(argc, argv);
    CImagesView::SetBaseUnits(8, 16);
    BenchJob job;
    bench.Ratio({"X offset edit over 1,000 selected images (bar, mode 2)", [&] { job.EditOnBar(); }},
                {"SetImageCropScale of the same records", [&] { job.StoreDirectly(); }}, 1.5);
    return bench.Finish();
}
