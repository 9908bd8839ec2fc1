#pragma once
// What the benchmarks of camera pictures share: a camera-like picture to encode, vipsthumbnail run
// as N one-thread processes over a set of files (their anchor), and the median of rounds with its
// spread.

#include "bench/support/CachedFile.h"
#include "bench/support/Harness.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace benchcamera {

/// A camera-like picture: smooth shading with sensor grain, different for each index.
inline QImage CameraPicture(int index, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    std::uint32_t state = std::uint32_t(index) * 2654435761u + 7;
    for (int y = 0; y < height; ++y) {
        uchar *line = img.scanLine(y);
        const double fy = std::cos(y * 0.0021 + index);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int((state >> 24) & 15) - 8;
            const double s = std::sin(x * 0.0017 + index * 0.3) * fy;
            line[3 * x] = uchar(std::clamp(int(140 + 80 * s) + grain, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(int(110 + 60 * fy) + grain, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(int(100 + 70 * std::cos((x + y) * 0.0013)) + grain, 0, 255));
        }
    }
    return img;
}

/// Camera pictures of the size as files folder/PREFIX_0001.jpg on, made once and kept between runs
/// (benchcache::Ensure) from the bytes `encode` gives for each picture; exits with 2 when one
/// cannot be written.
template <typename Encode>
QStringList CameraJpegFiles(const QString &folder, const char *prefix, int count, int width, int height, Encode encode)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 1; i <= count; ++i) {
        const QString path =
            QStringLiteral("%1/%2_%3.jpg").arg(folder, QLatin1String(prefix)).arg(i, 4, 10, QLatin1Char('0'));
        if (!benchcache::Ensure(path, [&] { return encode(CameraPicture(i, width, height)); })) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(2);
        }
        files << path;
    }
    return files;
}

/// A picture as Qt writes it in JPEG at the quality, empty when it cannot.
inline QByteArray QtJpeg(const QImage &picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, "JPEG", quality) ? bytes : QByteArray();
}

/// Processes of the program at once, the files shared out between them in turn, each started with
/// the leading arguments before its files. Each process that ends with 0 is handed to `ended` (to
/// read its output); one that fails has its error output printed under `name`. Seconds until the
/// last has ended, negative when one did not start or failed.
template <typename Ended>
double SplitProcesses(const QString &program, const char *name, const QStringList &leading, const QStringList &files,
                      int processes, const QProcessEnvironment &env, Ended ended)
{
    std::vector<std::unique_ptr<QProcess>> running;
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < processes; ++p) {
        QStringList args = leading;
        for (int i = p; i < files.size(); i += processes)
            args << files[i];
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(program, args);
        if (!process->waitForStarted())
            return -1;
        running.push_back(std::move(process));
    }
    bool ok = true;
    for (auto &process : running) {
        if (!process->waitForFinished(-1) || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", name, process->readAllStandardError().constData());
            ok = false;
            continue;
        }
        ended(*process);
    }
    return ok ? benchharness::SecondsSince(start) : -1;
}

/// vipsthumbnail processes at once, one thread each, over the files shared out between them in
/// turn, making pictures of the size (options go after the size: a crop, say); the output name
/// is vipsthumbnail's, e.g. "%s.jpg[Q=90]". Seconds until the last has ended, negative when one
/// fails.
inline double VipsProcesses(const QStringList &files, int processes, QSize size, const QStringList &options,
                            const QString &outputName)
{
    QTemporaryDir thumbs;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    QStringList leading{QStringLiteral("--size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())};
    leading << options << QStringLiteral("-o") << thumbs.path() + QLatin1Char('/') + outputName;
    return SplitProcesses(QStringLiteral("vipsthumbnail"), "vipsthumbnail", leading, files, processes, env,
                          [](QProcess &) {});
}

/// "median (lowest-highest)", the median in the format given.
inline QString Spread(const std::vector<double> &v, const char *format)
{
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return QString::asprintf(format, benchharness::Median(v)) + QString::asprintf(" (%.2f-%.2f)", *low, *high);
}

} // namespace benchcamera
