// Showing a job graphic again: a display load that the graphic cache answers, compared in the
// same run with the first display load of a 1000 x 1000 graphic from the job file (the job
// open and close untimed).
//
// Check: the cached load costs about 1/40,000 of the first load; the limit, 1/28,000, fails a
// cached load that has become twice as slow (median of per-round ratios in alternating
// rounds, bench/support/Harness.h); exit code 1 when it fails. The last line reads
// "<work>/<anchor> R (goal G)".
// Run a release build: bench_graphic_load [harness options].

#include "bench/support/Harness.h"
#include "design/GraphicImages.h"
#include "design/JobGraphics.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kGraphicId = QStringLiteral("LOGO");

QString MakeGraphicJob(const QString &folder)
{
    QImage picture(1000, 1000, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 3) & 0xFF, ((x ^ y) & 63) + 90));
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(picture);

    HeadlessJobApplication app;
    app.filesPath = folder;
    CTheDocument doc(&app);
    InstallGraphicsJobPart(doc);
    doc.NewFile();
    doc.SetPreviewBitmapSize(1000 * 1000 * 3); // the draft is the whole picture
    JobGraphics::Of(doc).UpdateGraphic(kGraphicId, MakeBitmapGraphic(bitmap), QString());
    app.nextSavePath = folder + QStringLiteral("/Logo.vqk");
    if (!doc.SaveFileAs())
        std::abort();
    return doc.GetPathName();
}

double FirstLoad(const QString &path)
{
    HeadlessJobApplication app;
    CTheDocument doc(&app);
    InstallGraphicsJobPart(doc);
    if (!doc.OpenFile(path, true))
        std::abort();
    const benchharness::Stopwatch watch;
    const GRAPHIC_CACHE_ENTRY entry = JobGraphics::Of(doc).LoadGraphic(kGraphicId, false);
    const double seconds = watch.Seconds();
    if (!entry.IsLoaded() || entry.bitmap->GetWidth() != 1000)
        std::abort();
    doc.CloseFile();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_graphic_load", argc, argv);
    QGuiApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = MakeGraphicJob(dir.path());

    HeadlessJobApplication shownApp;
    CTheDocument shown(&shownApp);
    InstallGraphicsJobPart(shown);
    if (!shown.OpenFile(path, true) || !JobGraphics::Of(shown).LoadGraphic(kGraphicId, false).IsLoaded())
        std::abort();

    using benchharness::Work;
    constexpr double kLimit = 1.0 / 28000;
    const Work cached("display load answered by the cache", [&] {
        if (!JobGraphics::Of(shown).LoadGraphic(kGraphicId, false).IsLoaded())
            std::abort();
    });
    const Work first = Work::Timed("first display load of 1000 x 1000", [&] { return FirstLoad(path); });
    const benchharness::Summary ratio = bench.Ratio(cached, first, kLimit);
    const int code = bench.Finish();
    std::printf("%s/%s %.3g (goal %.3g)\n", cached.name.c_str(), first.name.c_str(), ratio.median, kLimit);
    return code;
}
