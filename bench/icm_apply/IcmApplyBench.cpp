// The cost of converting a 1500 x 2000 RGB32 picture through the program's transform
// wrapper against bare cmsDoTransform over the same pixels with the same profiles, timed
// in the same run. The target: the wrapper within 1.25 times the bare call. main runs the
// Google Benchmark cases, then times both (best of several rounds) and fails above the target.
//
// Run a release build: bench_icm_apply.

#include "platform/icm/Icm.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <QFile>
#include <QImage>

#include <algorithm>
#include <chrono>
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

void BM_Wrapped(benchmark::State &state)
{
    QImage image = Shared().picture.copy();
    for (auto _ : state) {
        RunWrapped(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Wrapped)->Unit(benchmark::kMillisecond);

void BM_Bare(benchmark::State &state)
{
    QImage image = Shared().picture.copy();
    for (auto _ : state) {
        RunBare(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond);

template <class Run>
double BestSeconds(Run run)
{
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        QImage image = Shared().picture.copy();
        const auto start = std::chrono::steady_clock::now();
        run(image);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Shared().wrapped.IsValid() || !Shared().bare) {
        std::fprintf(stderr, "could not build the transforms\n");
        return 2;
    }
    const double wrapped = BestSeconds(RunWrapped);
    const double bare = BestSeconds(RunBare);
    const double ratio = wrapped / bare;
    std::printf("wrapped %.1f ms, bare cmsDoTransform %.1f ms, ratio %.3f (target at most 1.25)\n", wrapped * 1e3,
                bare * 1e3, ratio);
    return ratio <= 1.25 ? 0 : 1;
}
