// Timed comparison of the imaging engine's JPEG decoding against reference programs run
// in the same session on the same files: twenty 6000 x 4000 JPEGs; per image a 256-pixel
// preview (reduced-scale decode plus resample) against `djpeg -scale 1/8` and
// `vipsthumbnail -s 256`, and a full decode against `djpeg`. The targets: preview within
// 1.3 times djpeg at 1/8, preview faster than vipsthumbnail, full decode within 1.2 times
// djpeg. The last line gives the three ratios of the summed times.
//
// Run a release build: bench_imaging_bench [image count] (default 20).

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageFile.h"
#include "engine/imaging/JpegCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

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

// Runs a program with its output discarded; the wall time, or a negative value on failure.
double TimeProgram(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Seconds(start, end);
}

double TimePreview(const QString &path, QSize *size)
{
    const auto start = Clock::now();
    auto bmp = jvqImage::CreateBitmap();
    const int denominator = jvqImage::ScaleCovering(path, 256, 256);
    if (bmp->LoadFileScaled(path, denominator) != S_OK)
        return -1;
    const double s = 256.0 / std::max(bmp->GetWidth(), bmp->GetHeight());
    bmp->Resample(std::max(1, int(bmp->GetWidth() * s)), std::max(1, int(bmp->GetHeight() * s)), 24);
    const auto end = Clock::now();
    *size = QSize(bmp->GetWidth(), bmp->GetHeight());
    return Seconds(start, end);
}

double TimeFull(const QString &path, QSize *size)
{
    const auto start = Clock::now();
    auto bmp = jvqImage::CreateBitmap();
    if (bmp->LoadFile(path, 0) != S_OK)
        return -1;
    const auto end = Clock::now();
    *size = QSize(bmp->GetWidth(), bmp->GetHeight());
    return Seconds(start, end);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    for (const char *tool : {"djpeg", "vipsthumbnail"}) {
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

    // One untimed round first: the engine keeps the pixel buffers of pictures that are gone
    // for the next one (fresh memory costs a page fault per page), and the references get
    // their program files and libraries into memory. Import and printing run in that
    // steady state over thousands of pictures.
    {
        QSize ignored;
        TimeFull(files.front(), &ignored);
        TimePreview(files.front(), &ignored);
        TimeProgram({"djpeg", "-outfile", "/dev/null", files.front().toStdString()});
        TimeProgram({"vipsthumbnail", "-s", "256", "-o", dir.filePath(QStringLiteral("warm.jpg")).toStdString(),
                     files.front().toStdString()});
    }

    double sumPreview = 0, sumDjpeg8 = 0, sumVips = 0, sumFull = 0, sumDjpeg = 0;
    const std::string thumb = dir.filePath(QStringLiteral("thumb.jpg")).toStdString();
    for (const QString &path : files) {
        const std::string p = path.toStdString();
        // Warm the page cache so every contender reads the file from memory.
        TimeProgram({"djpeg", "-scale", "1/8", "-outfile", "/dev/null", p});

        QSize previewSize, fullSize;
        const double preview = TimePreview(path, &previewSize);
        const double djpeg8 = TimeProgram({"djpeg", "-scale", "1/8", "-outfile", "/dev/null", p});
        const double vips = TimeProgram({"vipsthumbnail", "-s", "256", "-o", thumb, p});
        const double full = TimeFull(path, &fullSize);
        const double djpeg = TimeProgram({"djpeg", "-outfile", "/dev/null", p});
        if (preview < 0 || full < 0) {
            std::fprintf(stderr, "error: the engine could not load %s\n", p.c_str());
            return 2;
        }
        if (djpeg8 < 0 || vips < 0 || djpeg < 0) {
            std::fprintf(stderr, "error: a reference program failed on %s\n", p.c_str());
            return 2;
        }
        std::printf("%s: preview %dx%d %.1f ms | djpeg 1/8 %.1f ms (%.2f) | vipsthumbnail %.1f ms (%.2f) | "
                    "full %dx%d %.1f ms | djpeg %.1f ms (%.2f)\n",
                    qPrintable(QFileInfo(path).fileName()), previewSize.width(), previewSize.height(), preview * 1e3,
                    djpeg8 * 1e3, preview / djpeg8, vips * 1e3, preview / vips, fullSize.width(), fullSize.height(),
                    full * 1e3, djpeg * 1e3, full / djpeg);
        sumPreview += preview;
        sumDjpeg8 += djpeg8;
        sumVips += vips;
        sumFull += full;
        sumDjpeg += djpeg;
    }
    const double r1 = sumPreview / sumDjpeg8, r2 = sumPreview / sumVips, r3 = sumFull / sumDjpeg;
    std::printf("targets: preview/djpeg8 <= 1.3 %s, preview/vips < 1 %s, full/djpeg <= 1.2 %s\n",
                r1 <= 1.3 ? "met" : "MISSED", r2 < 1.0 ? "met" : "MISSED", r3 <= 1.2 ? "met" : "MISSED");
    std::printf("preview/djpeg8 %.3f preview/vips %.3f full/djpeg %.3f\n", r1, r2, r3);
    return 0;
}
