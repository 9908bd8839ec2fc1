// A yearbook CD export of 200 subjects through the export progress dialog: each subject's
// portrait is a 1,500 x 2,000 JPEG of its own file, written at 320 x 400 with the index lines,
// README.TXT and the group folders. Compared in the same run with the three steps that make
// the image files alone for the same images (the full-quality bitmap, the export picture and
// the save), so the run's own cost (subjects resolved and sorted, lines, folders, the dialog
// and its events) is what the ratio shows.
//
// Check: the run <= 1.3 x the three steps alone. The median of per-round ratios timed in
// alternating rounds (bench/support/Harness.h); exit code 1 when it is missed, 2 when the
// export shows a message box or another dialog (its text is printed: nobody answers it here).
// Run a release build: bench_export_run [harness options], e.g. --min-rounds=5 on a busy machine.

#include "bench/support/Harness.h"
#include "bench/support/JobPictures.h"
#include "bench/support/UnexpectedDialogs.h"
#include "document/MatchTable.h"
#include "export/ImageExportRender.h"
#include "export/wizard/ExportRunDlg.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportTypes.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSubjects = 200;
constexpr int kSourceWidth = 1500, kSourceHeight = 2000;

// A camera-like portrait with detail everywhere, so no codec path takes a shortcut.
QImage SourcePortrait(int seed)
{
    QImage image(kSourceWidth, kSourceHeight, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            line[3 * x] = uchar((x / 3 + y / 5 + seed) & 0xFF);
            line[3 * x + 1] = uchar(((y * 3) / 7 + seed * 11) & 0xFF);
            line[3 * x + 2] = uchar(((x ^ y) & 63) + 96);
        }
    }
    return image;
}

struct ExportRunJob
{
    benchdialogs::UnexpectedDialogs unexpected;
    benchharness::BenchJobFile job;
    QTemporaryDir out;
    std::vector<QString> images;

    ExportRunJob()
    {
        CTheDocument &doc = *job.doc;
        const QString grades[] = {doc.AddFolder(QString(), QStringLiteral("Grade 5"), {}),
                                  doc.AddFolder(QString(), QStringLiteral("Grade 6"), {})};
        for (int i = 0; i < kSubjects; ++i) {
            const QString file = job.dir.filePath(QStringLiteral("src%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            if (!SourcePortrait(i).save(file, "JPEG", 90))
                std::abort();
            const QString subject =
                doc.AddItem(grades[i % 2], QStringLiteral("Pupil %1").arg(i, 3, 10, QLatin1Char('0')), {});
            const QString stored =
                JobStoredBitmaps::Of(doc).CreateImageBitmaps(benchharness::SyntheticPicture(150, 200, i), true, {}).id;
            JobImageOperations::Of(doc).InsertImage(-1, stored, file, true, {});
            const std::int32_t number = JobImageOperations::Of(doc).GetImageCount();
            CMatchTable &table = doc.GetMatchTable();
            doc.MatchWithSubject(table.GetAt(table.FindImage(number)).id, subject);
            images.push_back(doc.GetImageIdByNumber(number));
        }
        CExport::Settings() = EXPORT_SETTINGS();
        CExport::Settings().Path = out.path();
    }

    // The whole run, as the export command makes it: a fresh writer and dialog.
    void Run()
    {
        const YEARBOOK type(QStringLiteral("Yearbook"), 320, 400, 300, 10, false, 320, 400, 300,
                            QStringLiteral(":^/^@^G^l^f^h^p^t^"), QString(), 10, false, QStringLiteral("CD"));
        CExport run(*job.doc);
        run.SetExportName(QStringLiteral("run"));
        const std::unique_ptr<CExportTo> writer = type.CreateExportTo(run);
        CExportDlg dlg(*job.doc, *writer);
        unexpected.Allow(&dlg);
        if (dlg.exec() != 1)
            std::abort();
    }

    // The image files alone: full-quality bitmap, export picture, save.
    void FilesAlone()
    {
        const QString folder = out.filePath(QStringLiteral("alone"));
        QDir().mkpath(folder);
        ExportRenderOptions options;
        options.sameSize = false;
        options.width = 320;
        options.height = 400;
        options.dpi = 300;
        int n = 0;
        for (const QString &image : images) {
            const auto bitmap = JobImages::Of(*job.doc).RenderImageBitmap(image);
            const auto picture = RenderForExport(bitmap, nullptr, nullptr,
                                                 JobImageAdjustments::Of(*job.doc).GetImageCropScale(image), options);
            const QString path = folder + QStringLiteral("/%1.jpg").arg(++n, 4, 10, QLatin1Char('0'));
            if (!SaveImageFile(picture, path, 10, 24))
                std::abort();
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    using benchharness::Work;
    benchharness::Harness bench("bench_export_run", argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchharness::KeepFreedMemory();
    ExportRunJob job;
    bench.Ratio(Work("yearbook run of 200 subjects", [&] { job.Run(); }),
                Work("bitmap, picture and save of 200 images", [&] { job.FilesAlone(); }), 1.3);
    return bench.Finish();
}
