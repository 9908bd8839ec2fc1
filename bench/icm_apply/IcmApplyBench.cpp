// The cost of converting a 1500 x 2000 RGB32 picture through the program's transform
// wrapper against bare cmsDoTransform over the same pixels with the same profiles, timed
// in the same run. The goal: the wrapper within 1.15 times the bare call, as the median of
// per-round ratios timed in alternating rounds (bench/support/Harness.h); exit code 1 above it.
// The last line reads "<work>/<anchor> R (goal G)".
//
// Run a release build: bench_icm_apply [harness options].

#include "bench/support/Harness.h"
#include "platform/icm/Icm.h"

#include <lcms2.h>

#include <QFile>
#include <QImage>

#include <cstdio>

namespace {

QImage Picture()
{
    QImage image(1500, 2000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x * 7 + y, y * 3 + x, (x ^ y) & 0xFF);
    }
    return image;
}

QByteArray Adobe()
{
    QFile f("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : icm::Profile::MatrixShaper(
        {2.2f, 2.2f, 2.2f, 0.6097f, 0.3111f, 0.0195f, 0.2053f, 0.6257f, 0.0609f, 0.1492f, 0.0632f, 0.7446f}).Bytes();
}

struct Fixture {
    QByteArray sourceBytes = Adobe();
    icm::Profile source = icm::Profile::FromBytes(sourceBytes);
    icm::Profile target = icm::Profile::Srgb();
    icm::Transform wrapped = icm::Transform::Create(source, target, icm::kIntentPerceptual, QImage::Format_RGB32);
    cmsHPROFILE bareIn = cmsOpenProfileFromMem(sourceBytes.constData(), cmsUInt32Number(sourceBytes.size()));
    cmsHPROFILE bareOut = cmsCreate_sRGBProfile();
    cmsHTRANSFORM bare = cmsCreateTransform(bareIn, TYPE_BGRA_8, bareOut, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    QImage picture = Picture();
    ~Fixture()
    {
        cmsDeleteTransform(bare);
        cmsCloseProfile(bareIn);
        cmsCloseProfile(bareOut);
    }
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

void RunWrapped(QImage &image)
{
    icm::ApplyTransform(Shared().wrapped, image);
}

void RunBare(QImage &image)
{
    uchar *bits = image.bits();
    const auto stride = cmsUInt32Number(image.bytesPerLine());
    cmsDoTransformLineStride(Shared().bare, bits, bits, cmsUInt32Number(image.width()),
                             cmsUInt32Number(image.height()), stride, stride, 0, 0);
}

// Converts a fresh copy of the picture each time (the copy is not timed), so that every run sees the same pixels.
benchharness::Work OnFreshCopy(const char *name, void (*run)(QImage &))
{
    return benchharness::Work::Timed(name, [run] {
        QImage image = Shared().picture.copy();
        const benchharness::Stopwatch watch;
        run(image);
        return watch.Seconds();
    });
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_icm_apply", argc, argv);
    if (!Shared().wrapped.IsValid() || !Shared().bare) {
        bench.Fail("could not build the transforms");
        return bench.Finish();
    }
    constexpr double kGoal = 1.15;
    const benchharness::Work wrapped = OnFreshCopy("icm::ApplyTransform", RunWrapped);
    const benchharness::Work bare = OnFreshCopy("bare cmsDoTransform", RunBare);
    const benchharness::Summary ratio = bench.Ratio(wrapped, bare, kGoal);
    const int code = bench.Finish();
    std::printf("%s/%s %.3g (goal %.3g)\n", wrapped.name.c_str(), bare.name.c_str(), ratio.median, kGoal);
    return code;
}
