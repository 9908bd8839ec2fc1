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
//     call (its start-up paid once): goal below 1. Both are timed on the CPU clock: this
//     process's time, and the child's user and system time, each of all its threads (both
//     resample on helper threads), so that neither counts the time the machine's load took.
// It also prints the page faults of one full decode on each side (fresh memory for the
// pixels would cost one per page).
// Each contender is timed per file for a fixed time (as tjbench times itself); the two sides
// take turns going first, file by file and round by round. A round's ratio is of the summed
// per-image times; the rounds' median is the figure, with the spread (lowest to highest).
// Exits 1 when a goal is missed, 2 when a side cannot run. The last line is
// "full decode/tjDecompress2 R (goal 1.05)".
//
// Run a release build: bench_imaging_bench [image count (6)] [rounds (5)].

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
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// How long each contender decodes one file over and over, as tjbench's -benchtime.
constexpr double kBenchTime = 0.4;
constexpr double kWarmup = 0.1;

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

// Seconds on the clock given: the CPU time of this process (all its threads), which another
// program holding the processor does not add to, or the wall clock.
double Now(benchharness::Timing clock)
{
    benchharness::Stopwatch::UseCpuClock() = clock == benchharness::Timing::Cpu;
    return benchharness::Stopwatch::Now();
}

// Seconds per call on the clock given, the way tjbench measures: calls for the warm-up time
// untimed, then for at least the bench time; negative when a call fails. Every side is timed on
// the CPU clock, which a busy machine does not change: a full decode runs on this thread alone
// on both sides; the engine's preview also resamples on helper threads, whose work counts too.
double PerCall(const std::function<bool()> &call, benchharness::Timing clock)
{
    for (const double start = Now(clock); Now(clock) - start < kWarmup;)
        if (!call())
            return -1;
    int calls = 0;
    const double start = Now(clock);
    double elapsed = 0;
    do {
        if (!call())
            return -1;
        ++calls;
        elapsed = Now(clock) - start;
    } while (elapsed < kBenchTime);
    return elapsed / calls;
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

struct Figure
{
    std::vector<double> rounds;
    double Mid() const { return benchharness::Median(rounds); }
    double Low() const { return *std::min_element(rounds.begin(), rounds.end()); }
    double High() const { return *std::max_element(rounds.begin(), rounds.end()); }
};

// The minor page faults of this process while the calls ran.
long MinorFaults(const std::function<void()> &calls)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    calls();
    getrusage(RUSAGE_SELF, &after);
    return after.ru_minflt - before.ru_minflt;
}

bool WriteOnce(const QString &path, const QByteArray &bytes)
{
    const QString part = path + QStringLiteral(".part");
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return QFile::rename(part, path);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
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
        if (!QFileInfo::exists(path)
            && !WriteOnce(path, jvqImage::EncodeJpeg(SyntheticPhoto(6000, 4000, unsigned(i + 1)), 93, 300, 300))) {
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

    Figure previewTj, fullTj, previewVips;
    for (int round = 1; round <= rounds; ++round) {
        double preview = 0, tj8 = 0, full = 0, tj = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const QString &path = files[i];
            TurboDecoder turbo;
            if (!turbo.Load(path)) {
                std::fprintf(stderr, "error: libjpeg-turbo cannot read %s\n", qPrintable(path));
                return 2;
            }
            // The engine goes first on every other file, and on the others in the next round.
            const bool engineFirst = (round + int(i)) % 2 == 1;
            double p = 0, t8 = 0, f = 0, t1 = 0;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == engineFirst) {
                    p = PerCall([&] { return Preview(path); }, benchharness::Timing::Cpu);
                    f = PerCall([&] { return FullDecode(path); }, benchharness::Timing::Cpu);
                } else {
                    // The engine reads the file at every call: so does its anchor.
                    t8 = PerCall([&] { return turbo.Load(path) && turbo.Decode(true); }, benchharness::Timing::Cpu);
                    t1 = PerCall([&] { return turbo.Load(path) && turbo.Decode(false); }, benchharness::Timing::Cpu);
                }
            }
            if (p < 0 || f < 0) {
                std::fprintf(stderr, "error: the engine could not load %s\n", qPrintable(path));
                return 2;
            }
            if (t8 < 0 || t1 < 0) {
                std::fprintf(stderr, "error: libjpeg-turbo could not decode %s\n", qPrintable(path));
                return 2;
            }
            preview += p, tj8 += t8, full += f, tj += t1;
        }
        // The whole set once each, back to back, the side that goes first taking turns.
        double previewSet = 0, vips = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 1)) {
                const double start = Now(benchharness::Timing::Cpu);
                for (const QString &path : files)
                    if (!Preview(path))
                        return 2;
                previewSet = Now(benchharness::Timing::Cpu) - start;
            } else {
                vips = VipsWholeSet(QFile::encodeName(vipsPath).toStdString(), files, thumbs);
            }
        }
        if (vips < 0) {
            std::fprintf(stderr, "error: vipsthumbnail failed\n");
            return 2;
        }
        previewTj.rounds.push_back(preview / tj8);
        fullTj.rounds.push_back(full / tj);
        previewVips.rounds.push_back(previewSet / vips);
        std::printf("round %d: per image full %.1f ms, tjDecompress2 %.1f ms (%.3f) | preview %.1f ms, "
                    "tjDecompress2 1/8 %.1f ms (%.3f) | set of %d: previews %.2f s, vipsthumbnail %.2f s (%.3f)\n",
                    round, full / count * 1e3, tj / count * 1e3, full / tj, preview / count * 1e3, tj8 / count * 1e3,
                    preview / tj8, count, previewSet, vips, previewSet / vips);
        std::fflush(stdout);
    }

    // Fresh memory costs a page fault per page on first touch (about 18,000 for the 72 MB of
    // one picture): both sides should decode into memory they have used before.
    {
        TurboDecoder turbo;
        if (!turbo.Load(files.front()) || !turbo.Decode(false) || !FullDecode(files.front()))
            return 2;
        constexpr int calls = 5;
        const long engine = MinorFaults([&] {
            for (int i = 0; i < calls; ++i)
                FullDecode(files.front());
        });
        const long reference = MinorFaults([&] {
            for (int i = 0; i < calls; ++i)
                turbo.Decode(false);
        });
        std::printf("page faults per full decode: engine %ld, tjDecompress2 %ld\n", engine / calls,
                    reference / calls);
    }

    const double r1 = previewTj.Mid(), r2 = fullTj.Mid(), r3 = previewVips.Mid();
    const bool met1 = r1 <= 1.2, met2 = r2 <= 1.05, met3 = r3 < 1.0;
    std::printf("median of %d rounds (spread): preview/tjDecompress2 1/8 %.3f (%.3f-%.3f) goal <= 1.2 %s | "
                "preview/vipsthumbnail %.3f (%.3f-%.3f) goal < 1.0 %s\n",
                rounds, r1, previewTj.Low(), previewTj.High(), met1 ? "met" : "MISSED", r3, previewVips.Low(),
                previewVips.High(), met3 ? "met" : "MISSED");
    std::printf("full decode/tjDecompress2: median of %d rounds %.3f (%.3f-%.3f) %s\n", rounds, r2, fullTj.Low(),
                fullTj.High(), met2 ? "met" : "MISSED");
    std::printf("full decode/tjDecompress2 %.3f (goal 1.05)\n", r2);
    return met1 && met2 && met3 ? 0 : 1;
}
