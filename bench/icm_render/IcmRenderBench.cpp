// The cost of colour-managed drawing per renderer: screen renderers, each built on a target,
// selecting the job's embedded colour space for one small image and drawing it, against
// building lcms2 transforms from the same two profiles, timed in the same run and compared per
// renderer and per transform. A renderer costs about 1/3000 of a transform while the cache
// shares colour spaces and transforms between renderers (one built per renderer would cost
// more than one transform); the limit, 1/2000, fails a renderer that has become twice as
// slow. Judged on the median of per-round ratios timed in alternating rounds
// (bench/support/Harness.h); exit code 1 above the limit. The last line reads
// "<work>/<anchor> R (goal G)".
//
// Run a release build: bench_icm_render [harness options].

#include "bench/support/Harness.h"
#include "color/ColorManagementSettings.h"
#include "color/IcmCache.h"
#include "color/IcmRender.h"
#include "color/JobColour.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kRenderers = 1000;
// A transform takes milliseconds: fewer of them keep the whole run under a minute.
constexpr int kTransforms = 50;
constexpr double kLimit = 0.0005;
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
        if (!JobColour::Of(*doc).SetEmbeddedProfile(source, false, 0))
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
    for (int i = 0; i < kRenderers; ++i) {
        IcmDisplay renderer(target);
        renderer.DrawImage(1, f.bitmap, QRectF(0, 0, 2, 2), QRectF(0, 0, 2, 2), 0xCC0020);
    }
}

void RunTransforms()
{
    Fixture &f = Shared();
    for (int i = 0; i < kTransforms; ++i) {
        icm::Transform t = icm::Transform::Create(f.jobProfile, f.display, icm::kIntentPerceptual, QImage::Format_RGB888);
        if (!t.IsValid())
            std::abort();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_icm_render", argc, argv);
    QApplication application(argc, argv);
    if (!Shared().ready) {
        bench.Fail("could not set up the job's colour profile");
        return bench.Finish();
    }
    // The harness's warm-up run lets the first renderer build the shared colour space and transform, so the
    // rounds time the steady state.
    using benchharness::Work;
    const Work renderers = Work("1000 renderers", RunRenderers).Per(kRenderers, "renderer");
    const Work transforms = Work("50 lcms2 transforms", RunTransforms).Per(kTransforms, "transform");
    // The rounds are short and steady; twenty seconds of them know the median well, and keep
    // the whole run under a minute on a busy machine.
    benchharness::Options options = bench.Defaults();
    options.maxSeconds = std::min(options.maxSeconds, 20.0);
    const benchharness::Summary ratio = bench.Ratio(renderers, transforms, kLimit, options);
    const int code = bench.Finish();
    std::printf("a renderer/an lcms2 transform %.3g (goal %.3g)\n", ratio.median, kLimit);
    return code;
}
