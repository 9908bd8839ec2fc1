// The cost of colour-managed drawing per renderer: 1000 screen renderers, each built on a
// target, selecting the job's embedded colour space for one small image and drawing it,
// against building 1000 lcms2 transforms from the same two profiles, timed in the same run.
// The target: the renderers at most 1/20 of the transforms, which holds only while the cache
// shares colour spaces and transforms between renderers. main runs the Google Benchmark
// cases, then times both (best of several rounds) and fails above the target.
//
// Run a release build: bench_icm_render.

#include "color/ColorManagementSettings.h"
#include "color/DocumentIcm.h"
#include "color/IcmCache.h"
#include "color/IcmRender.h"
#include "engine/imaging/Bitmap.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kCount = 1000;
const char *const kJobProfile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

struct Fixture {
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    std::shared_ptr<jvqImage::IBitmap> bitmap = jvqImage::CreateBitmap();
    icm::Profile jobProfile;
    icm::Profile display;
    QImage target{2, 2, QImage::Format_RGB32};
    bool ready = false;

    Fixture()
    {
        RegisterColourProfilePart();
        doc = std::make_unique<CTheDocument>(&app);
        ColorManagementSettings::Instance().enabled = true;
        QImage pixels(2, 2, QImage::Format_RGB888);
        pixels.fill(qRgb(200, 120, 40));
        bitmap->SetImage(pixels);
        QFile file(QString::fromLatin1(kJobProfile));
        if (!file.open(QIODevice::ReadOnly) || !doc->NewFile())
            return;
        ProfileBytesIn source(file.readAll());
        if (!doc->SetEmbeddedProfile(source, false, 0))
            return;
        IcmManager::Instance().AttachToDocument(doc.get());
        jobProfile = icm::Profile::FromFile(QString::fromLatin1(kJobProfile));
        display = icm::DisplayProfile();
        ready = jobProfile.IsValid() && display.IsValid();
    }
    ~Fixture() { IcmManager::Instance().AttachToDocument(nullptr); }
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

void RunRenderers()
{
    Fixture &f = Shared();
    QPainter painter(&f.target);
    IcmTarget target(&painter);
    for (int i = 0; i < kCount; ++i) {
        IcmDisplay renderer(target);
        renderer.DrawImage(1, f.bitmap, QRectF(0, 0, 2, 2), QRectF(0, 0, 2, 2), 0xCC0020);
    }
}

void RunTransforms()
{
    Fixture &f = Shared();
    for (int i = 0; i < kCount; ++i) {
        icm::Transform t = icm::Transform::Create(f.jobProfile, f.display, icm::kIntentPerceptual, QImage::Format_RGB888);
        benchmark::DoNotOptimize(t.IsValid());
    }
}

void BM_Renderers(benchmark::State &state)
{
    for (auto _ : state)
        RunRenderers();
}
BENCHMARK(BM_Renderers)->Unit(benchmark::kMillisecond);

void BM_Transforms(benchmark::State &state)
{
    for (auto _ : state)
        RunTransforms();
}
BENCHMARK(BM_Transforms)->Unit(benchmark::kMillisecond);

template <class Run>
double BestSeconds(Run run)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (!Shared().ready) {
        std::fprintf(stderr, "could not set up the job's colour profile\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The first renderer builds the shared colour space and transform; time the steady state.
    RunRenderers();
    const double renderers = BestSeconds(RunRenderers);
    const double transforms = BestSeconds(RunTransforms);
    const double ratio = renderers / transforms;
    std::printf("%d renderers %.2f ms, %d lcms2 transforms %.2f ms, ratio %.4f (target at most 0.05)\n", kCount,
                renderers * 1e3, kCount, transforms * 1e3, ratio);
    return ratio <= 0.05 ? 0 : 1;
}
