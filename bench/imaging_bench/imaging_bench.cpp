// Timed comparison of the imaging engine's JPEG decoding against reference figures taken in
// the same run on the same files (6000 x 4000 JPEGs):
//   - preview (reduced-scale decode plus resample to 256 pixels) against libjpeg-turbo's own
//     in-process decode at 1/8 (`tjbench -scale 1/8`): goal at most 1.2 times;
//   - full decode against libjpeg-turbo's own in-process decode (`tjbench`): goal at most
//     1.1 times;
//   - previews of the whole set against `vipsthumbnail -s 256` given the whole set in one call
//     (its start-up paid once): goal below 1.
// Each contender is timed per file for a fixed time (as tjbench times itself) and the
// round's ratio is of the summed per-image times; the rounds' median is the figure, and the
// spread (lowest to highest) is printed beside it. Exits 1 when a goal is missed, 2 when a
// reference cannot be run. The last line is "preview/tjbench R1 full/tjbench R2 preview/vips
// R3" followed by the baseline it was measured against.
//
// Run a release build: bench_imaging_bench [image count (8)] [rounds (5)].

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageFile.h"
#include "engine/imaging/JpegCodec.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// How long each contender decodes one file over and over, as tjbench's -benchtime.
constexpr double kBenchTime = 0.4;
constexpr double kWarmup = 0.1;

// A photograph-like picture: smooth shading with fine grain, different for each seed.
QImage SyntheticPhoto(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB888);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-6, 6);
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

// Seconds per call, the way tjbench measures: calls for the warm-up time untimed, then for
// at least the bench time; negative when a call fails.
double PerCall(const std::function<bool()> &call)
{
    for (const auto start = Clock::now(); Seconds(start, Clock::now()) < kWarmup;)
        if (!call())
            return -1;
    int calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        if (!call())
            return -1;
        ++calls;
        elapsed = Seconds(start, Clock::now());
    } while (elapsed < kBenchTime);
    return elapsed / calls;
}

// libjpeg-turbo's own figure for one file: its decode rate in frames per second, printed
// by tjbench after timing itself in process. Seconds per frame; negative on failure.
double TjbenchPerFrame(const QString &path, bool eighth)
{
    QStringList args{path, QStringLiteral("-rgb"), QStringLiteral("-nowrite"), QStringLiteral("-benchtime"),
                     QString::number(kBenchTime), QStringLiteral("-warmup"), QString::number(kWarmup)};
    if (eighth)
        args << QStringLiteral("-scale") << QStringLiteral("1/8");
    QProcess tj;
    tj.start(QStringLiteral("tjbench"), args);
    if (!tj.waitForFinished(-1) || tj.exitStatus() != QProcess::NormalExit || tj.exitCode() != 0)
        return -1;
    const QString out = QString::fromLocal8Bit(tj.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Decompress\\s*-->\\s*Frame rate:\\s*([0-9.]+)\\s*fps")).match(out);
    const double fps = m.hasMatch() ? m.captured(1).toDouble() : 0;
    return fps > 0 ? 1.0 / fps : -1;
}

// vipsthumbnail over the whole set in one call; seconds, negative on failure.
double VipsWholeSet(const std::vector<QString> &files, const QString &outDir)
{
    QStringList args{QStringLiteral("-s"), QStringLiteral("256"), QStringLiteral("-o"),
                     outDir + QStringLiteral("/%s_thumb.jpg")};
    for (const QString &f : files)
        args << f;
    QProcess vips;
    const auto start = Clock::now();
    vips.start(QStringLiteral("vipsthumbnail"), args);
    if (!vips.waitForFinished(-1) || vips.exitStatus() != QProcess::NormalExit || vips.exitCode() != 0)
        return -1;
    return Seconds(start, Clock::now());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figure
{
    std::vector<double> rounds;
    double Mid() const { return Median(rounds); }
    double Low() const { return *std::min_element(rounds.begin(), rounds.end()); }
    double High() const { return *std::max_element(rounds.begin(), rounds.end()); }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    for (const char *tool : {"tjbench", "vipsthumbnail"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "error: reference program %s not found (libjpeg-turbo-progs, libvips-tools)\n", tool);
            return 2;
        }
    }
    QTemporaryDir dir;
    std::printf("making %d JPEGs of 6000 x 4000\n", count);
    std::vector<QString> files;
    for (int i = 0; i < count; ++i) {
        const QByteArray jpeg = jvqImage::EncodeJpeg(SyntheticPhoto(6000, 4000, unsigned(i + 1)), 88, 300, 300);
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "error: cannot write %s\n", qPrintable(path));
            return 2;
        }
        files.push_back(path);
    }
    const QString thumbs = dir.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);

    Figure previewTj, fullTj, previewVips;
    for (int round = 1; round <= rounds; ++round) {
        double preview = 0, tj8 = 0, full = 0, tj = 0;
        for (const QString &path : files) {
            const double p = PerCall([&] { return Preview(path); });
            const double t8 = TjbenchPerFrame(path, true);
            const double f = PerCall([&] { return FullDecode(path); });
            const double t1 = TjbenchPerFrame(path, false);
            if (p < 0 || f < 0) {
                std::fprintf(stderr, "error: the engine could not load %s\n", qPrintable(path));
                return 2;
            }
            if (t8 < 0 || t1 < 0) {
                std::fprintf(stderr, "error: tjbench failed on %s\n", qPrintable(path));
                return 2;
            }
            preview += p, tj8 += t8, full += f, tj += t1;
        }
        // The whole set once each, back to back: one pass of previews, one vipsthumbnail call.
        const auto start = Clock::now();
        for (const QString &path : files)
            if (!Preview(path))
                return 2;
        const double previewSet = Seconds(start, Clock::now());
        const double vips = VipsWholeSet(files, thumbs);
        if (vips < 0) {
            std::fprintf(stderr, "error: vipsthumbnail failed\n");
            return 2;
        }
        previewTj.rounds.push_back(preview / tj8);
        fullTj.rounds.push_back(full / tj);
        previewVips.rounds.push_back(previewSet / vips);
        std::printf("round %d: per image preview %.1f ms, tjbench 1/8 %.1f ms (%.3f) | full %.1f ms, tjbench %.1f ms "
                    "(%.3f) | set of %d: previews %.2f s, vipsthumbnail %.2f s (%.3f)\n",
                    round, preview / count * 1e3, tj8 / count * 1e3, preview / tj8, full / count * 1e3,
                    tj / count * 1e3, full / tj, count, previewSet, vips, previewSet / vips);
        std::fflush(stdout);
    }

    const double r1 = previewTj.Mid(), r2 = fullTj.Mid(), r3 = previewVips.Mid();
    const bool met1 = r1 <= 1.2, met2 = r2 <= 1.1, met3 = r3 < 1.0;
    std::printf("median of %d rounds (spread): preview/tjbench %.3f (%.3f-%.3f) goal <= 1.2 %s | full/tjbench %.3f "
                "(%.3f-%.3f) goal <= 1.1 %s | preview/vips %.3f (%.3f-%.3f) goal < 1.0 %s\n",
                rounds, r1, previewTj.Low(), previewTj.High(), met1 ? "met" : "MISSED", r2, fullTj.Low(),
                fullTj.High(), met2 ? "met" : "MISSED", r3, previewVips.Low(), previewVips.High(),
                met3 ? "met" : "MISSED");
    std::printf("preview/tjbench %.3f full/tjbench %.3f preview/vips %.3f (baseline: libjpeg-turbo's in-process "
                "tjbench -rgb at 1/8 and 1/1 on the same %d files of 6000x4000; vipsthumbnail -s 256 over the whole "
                "set in one call; median of %d rounds)\n",
                r1, r2, r3, count, rounds);
    return met1 && met2 && met3 ? 0 : 1;
}
