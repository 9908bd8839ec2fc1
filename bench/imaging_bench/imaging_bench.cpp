// Timed comparison of the imaging engine's JPEG decoding against libjpeg-turbo's own
// in-process decode of the same files, in the same run; both read the file at every call, as
// the engine opening a picture does. The files are camera-like: 6000 x
// 4000 (24 MP) with sensor grain, 8-12 MB each, made once and kept in the cache folder.
//   - full decode (the engine's LoadFile, as the program opens a picture) against
//     tjDecompress2 into one buffer reused for every call, as tjbench does: goal at most
//     1.05 times;
//   - preview (reduced-scale decode plus resample to 256 pixels) against tjDecompress2 at
//     1/8 into a reused buffer: goal at most 1.2 times;
//   - previews of the whole set against `vipsthumbnail -s 256` given the whole set in one
//     call (its start-up paid once): goal at most 1.
// Every side is timed on the CPU clock, which another program holding the processor does not
// add to: this process's time of all its threads (the engine's preview resamples on helper
// threads), and vipsthumbnail's user and system time of all its threads. A repetition of a
// decode decodes the next file of the set (each side going round the files in the same order),
// one of a set of previews previews every file; the two sides take turns within each round, in
// slices, so that both see the same load (a busy machine's memory bandwidth changes from second
// to second, which timing one side for a while and then the other counted against whichever it
// hit), and the median of the per-round ratios is judged, with its middle half
// (bench/support/Harness.h).
// It also prints the page faults of one full decode on each side (fresh memory for the
// pixels would cost one per page).
// Exits 1 when a goal is missed, 2 when a side cannot run. The last line is
// "full decode/tjDecompress2 R (goal 1.05)".
//
// Run a release build: bench_imaging_bench [image count (6)] [harness options].

#include "bench/support/CachedFile.h"
#include "bench/support/Harness.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageFile.h"
#include "engine/imaging/JpegCodec.h"

#include <turbojpeg.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// A camera-like picture: smooth shading with sensor grain, different for each seed.
QImage SyntheticPhoto(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB888);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-16, 16);
    const double fx = 0.002 + 0.0005 * (seed % 5), fy = 0.003 + 0.0004 * (seed % 7);
    for (int y = 0; y < h; ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double s = std::sin(x * fx + seed) * std::cos(y * fy);
            row[3 * x] = uchar(std::clamp(int(128 + 90 * s + grain(rng)), 0, 255));
            row[3 * x + 1] = uchar(std::clamp(int(110 + 70 * std::sin(y * fx * 1.3)) + grain(rng), 0, 255));
            row[3 * x + 2] = uchar(std::clamp(int(100 + 80 * std::cos((x + y) * fy * 0.7)) + grain(rng), 0, 255));
        }
    }
    return img;
}

bool Preview(const QString &path)
{
    auto bmp = jvqImage::CreateBitmap();
    const int denominator = jvqImage::ScaleCovering(path, 256, 256);
    if (bmp->LoadFileScaled(path, denominator) != S_OK)
        return false;
    const double s = 256.0 / std::max(bmp->GetWidth(), bmp->GetHeight());
    bmp->Resample(std::max(1, int(bmp->GetWidth() * s)), std::max(1, int(bmp->GetHeight() * s)), 24);
    return true;
}

bool FullDecode(const QString &path)
{
    auto bmp = jvqImage::CreateBitmap();
    return bmp->LoadFile(path, 0) == S_OK;
}

// libjpeg-turbo's own decode of one file held in memory, into one buffer kept for every
// call, at full scale or 1/8, as tjbench measures it.
class TurboDecoder
{
public:
    TurboDecoder() : m_handle(tjInitDecompress()) {}
    ~TurboDecoder()
    {
        if (m_handle)
            tjDestroy(m_handle);
    }
    TurboDecoder(const TurboDecoder &) = delete;
    TurboDecoder &operator=(const TurboDecoder &) = delete;

    bool Load(const QString &path)
    {
        QFile f(path);
        if (!m_handle || !f.open(QIODevice::ReadOnly))
            return false;
        m_jpeg = f.readAll();
        return !m_jpeg.isEmpty();
    }

    bool Decode(bool eighth)
    {
        int w = 0, h = 0, subsamp = 0, colorspace = 0;
        auto *data = reinterpret_cast<const unsigned char *>(m_jpeg.constData());
        const auto size = static_cast<unsigned long>(m_jpeg.size());
        if (tjDecompressHeader3(m_handle, data, size, &w, &h, &subsamp, &colorspace) != 0)
            return false;
        const tjscalingfactor factor{1, eighth ? 8 : 1};
        const int sw = TJSCALED(w, factor), sh = TJSCALED(h, factor);
        const std::size_t need = std::size_t(sw) * std::size_t(sh) * 3;
        if (m_pixels.size() < need)
            m_pixels.resize(need);
        return tjDecompress2(m_handle, data, size, m_pixels.data(), sw, 0, sh, TJPF_RGB, 0) == 0;
    }

private:
    tjhandle m_handle;
    QByteArray m_jpeg;
    std::vector<unsigned char> m_pixels;
};

// vipsthumbnail over the whole set in one call; its CPU time (all its threads), negative on failure.
double VipsWholeSet(const std::string &vips, const std::vector<QString> &files, const QString &outDir)
{
    std::vector<std::string> args{vips, "-s", "256", "-o",
                                  QFile::encodeName(outDir + QStringLiteral("/%s_thumb.jpg")).toStdString()};
    for (const QString &f : files)
        args.push_back(QFile::encodeName(f).toStdString());
    return benchharness::RunProgram(args, benchharness::Timing::Cpu);
}

// The minor page faults of this process while the calls ran.
long MinorFaults(const std::function<void()> &calls)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    calls();
    getrusage(RUSAGE_SELF, &after);
    return after.ru_minflt - before.ru_minflt;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_imaging_bench", argc, argv);
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const QString vipsPath = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vipsPath.isEmpty()) {
        std::fprintf(stderr, "error: reference program vipsthumbnail not found (libvips-tools)\n");
        return 2;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/quorvantelle-bench/imaging_bench");
    QDir().mkpath(cache);
    std::vector<QString> files;
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/camera%2-g16q93.jpg").arg(cache).arg(i, 2, 10, QLatin1Char('0'));
        if (!benchcache::Ensure(
                path, [&] { return jvqImage::EncodeJpeg(SyntheticPhoto(6000, 4000, unsigned(i + 1)), 93, 300, 300); })) {
            std::fprintf(stderr, "error: cannot write %s\n", qPrintable(path));
            return 2;
        }
        bytes += QFileInfo(path).size();
        files.push_back(path);
    }
    std::printf("%d camera-like JPEGs of 6000 x 4000, %.1f MB each on average\n", count, double(bytes) / count / 1e6);
    QTemporaryDir dir;
    const QString thumbs = dir.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);

    std::vector<std::unique_ptr<TurboDecoder>> turbo;
    for (const QString &path : files) {
        turbo.push_back(std::make_unique<TurboDecoder>());
        if (!turbo.back()->Load(path) || !turbo.back()->Decode(false)) {
            std::fprintf(stderr, "error: libjpeg-turbo cannot decode %s\n", qPrintable(path));
            return 2;
        }
        if (!FullDecode(path) || !Preview(path)) {
            std::fprintf(stderr, "error: the engine could not load %s\n", qPrintable(path));
            return 2;
        }
    }
    bool failed = false;
    const auto everyFile = [&](const std::function<bool(std::size_t)> &call) {
        for (std::size_t i = 0; i < files.size(); ++i)
            failed = !call(i) || failed;
    };
    using benchharness::Work;
    const std::string set = std::to_string(count) + " files";

    // A repetition of either side decodes the next file of the set, each side going round the files in
    // the same order; a round holds a few of them per side, the sides taking turns file by file, so that
    // a change in the machine's load within a round falls on both. The engine reads the file at every
    // call: so does its anchor.
    benchharness::Options perFile = bench.Defaults();
    perFile.roundSeconds = std::max(perFile.roundSeconds, 0.6);
    perFile.maxSeconds = std::max(perFile.maxSeconds, 120.0);
    const auto nextFile = [&files](std::size_t &next) { return next++ % files.size(); };
    std::size_t engineNext = 0, turboNext = 0;
    const auto engineEach = [&](const std::function<bool(const QString &)> &call) {
        return [&, call] { failed = !call(files[nextFile(engineNext)]) || failed; };
    };
    const auto turboEach = [&](bool eighth) {
        return [&, eighth] {
            const std::size_t i = nextFile(turboNext);
            failed = !(turbo[i]->Load(files[i]) && turbo[i]->Decode(eighth)) || failed;
        };
    };
    const benchharness::Summary full =
        bench.Ratio(Work("full decode", engineEach(FullDecode)).Per(1, "image"),
                    Work("tjDecompress2", turboEach(false)).Per(1, "image"), 1.05, perFile);
    engineNext = turboNext = 0;
    bench.Ratio(Work("preview", engineEach(Preview)).Per(1, "image"),
                Work("tjDecompress2 1/8", turboEach(true)).Per(1, "image"), 1.2, perFile);
    const std::string vips = QFile::encodeName(vipsPath).toStdString();
    bench.Ratio(Work("previews of the " + set, [&] { everyFile([&](std::size_t i) { return Preview(files[i]); }); }),
                Work::Timed("vipsthumbnail -s 256 of the " + set,
                            [&] {
                                const double seconds = VipsWholeSet(vips, files, thumbs);
                                failed = seconds < 0 || failed;
                                return std::max(seconds, 0.0);
                            }),
                1.0);
    if (failed)
        bench.Fail("a decode, a preview or vipsthumbnail failed");

    // Fresh memory costs a page fault per page on first touch (about 18,000 for the 72 MB of
    // one picture): both sides should decode into memory they have used before.
    {
        constexpr int calls = 5;
        const long engine = MinorFaults([&] {
            for (int i = 0; i < calls; ++i)
                FullDecode(files.front());
        });
        const long reference = MinorFaults([&] {
            for (int i = 0; i < calls; ++i)
                turbo.front()->Decode(false);
        });
        std::printf("page faults per full decode: engine %ld, tjDecompress2 %ld\n", engine / calls,
                    reference / calls);
    }

    const int code = bench.Finish();
    std::printf("full decode/tjDecompress2 %.3f (goal 1.05)\n", full.median);
    return code;
}
