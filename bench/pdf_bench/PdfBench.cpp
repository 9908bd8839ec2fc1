// Timed comparison: writing one letter page that places thirty 1500 x 2000 JPEG portraits
// (each clipped, all under one shared soft mask, linked to an sRGB profile) with our PDF
// writer, against qpdf rewriting that same file (`qpdf in.pdf out.pdf`) less qpdf's own
// start-up (`qpdf --version`), in alternating rounds of the same run on the same files; the
// median of the per-round ratios is judged (bench/support/Harness.h). Goal: ours takes at most
// half of qpdf's work. Both sides are timed on the CPU clock by default: our process's time,
// and the qpdf child's user and system time (from wait4); --clock=wall times both on the
// wall clock. qpdf's own time is unsteady on a busy machine (its start-up, taken off, is most of
// it), so the writer is also compared with a copy of the bytes it writes made as the writer makes
// its file (read and written through a 1 MiB buffer, in this process, into a new file beside the
// target, synced, renamed over the target and the folder synced): the writer's least work is the
// same read of the JPEGs and the same making of a file that is on the disk when it returns, so it
// takes at most twice that copy (1.7 to 1.9 on a loaded machine). A plain copy over the same file,
// unsynced, is reported beside it and not judged: its bytes never reach the disk (each copy
// truncates the last one's pages while they are still dirty), while writing the writer's file
// out (its sync) and dropping the file it replaces (its rename) are about a quarter of the
// writer's CPU time, all of it in the kernel.
//
// Also checked: the peak resident memory while writing (VmHWM, reset first) grows by less than
// 8 MB; and the same thirty portraits printed through the PDF print target from a page whose
// pictures carry an "id" and a "reference" (as a page leaves linked images): the parse,
// composition and embedding on top of the writer take at most half again its time.
//
// The last line reads "<work>/<anchor> R (goal G)" for the comparison with qpdf; the exit
// code is 1 when any check is missed.
// Run a release build: bench_pdf_bench [--keep DIR] [harness options]
// --keep DIR leaves every PDF written in DIR, for outside readers to check.

#include "bench/support/Harness.h"
#include "composite/Page.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PictureItem.h"
#include "platform/registry/SettingsStore.h"
#include "print/PrintSettings.h"
#include "print/PrintToPdf.h"
#include "print/pdf/Pdf.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int PortraitCount = 30;
constexpr int PortraitWidth = 1500;
constexpr int PortraitHeight = 2000;
constexpr double MaxRatio = 0.5;
constexpr double MaxTargetRatio = 1.5;
constexpr double MaxCopyRatio = 2;
constexpr long MaxGrowthKb = 8 * 1024;

std::string Local(const QString &path) { return QFile::encodeName(path).toStdString(); }

// A portrait-like picture: a lit face on a shaded background with fine grain, different
// for each seed, so JPEG sizes are those of real portraits.
QImage SyntheticPortrait(unsigned seed)
{
    QImage img(PortraitWidth, PortraitHeight, QImage::Format_RGB888);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-4, 4);
    for (int y = 0; y < PortraitHeight; ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < PortraitWidth; ++x) {
            const double dx = (x - PortraitWidth / 2.0) / PortraitWidth;
            const double dy = (y - PortraitHeight * 0.4) / PortraitHeight;
            const double face = std::exp(-(dx * dx + dy * dy) * 12);
            const int g = grain(rng);
            row[3 * x] = uchar(std::clamp(int(60 + 170 * face) + g, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(int(70 + 120 * face + 20 * std::sin(y * 0.01 + seed)) + g, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(int(120 - 40 * face) + g, 0, 255));
        }
    }
    return img;
}

// The shared mask: an oval vignette, black where the portrait shows.
QImage OvalMask()
{
    QImage mask(PortraitWidth / 4, PortraitHeight / 4, QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y) {
        uchar *row = mask.scanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            const double dx = (x + 0.5) / mask.width() - 0.5, dy = (y + 0.5) / mask.height() - 0.5;
            const double r = std::sqrt(dx * dx * 4 + dy * dy * 4);
            row[x] = uchar(std::clamp(int((r - 0.85) * 255 / 0.15), 0, 255));
        }
    }
    return mask;
}

// Writes the page; returns the seconds it took.
double WritePage(const QString &out, const std::vector<QString> &portraits, const QString &mask,
                 const std::string &profile)
{
    const benchharness::Stopwatch watch;
    CPdf pdf(Local(out), 1.5);
    const std::uint32_t srgb = profile.empty() ? 0 : pdf.AddIccColorSpace(profile.data(), profile.size());
    const CPdf::IMAGE_INFO maskImage = pdf.WriteImageXObject(Local(mask), false, {}, CPdf::IMAGE_KIND::MASK);
    CPdf::PAGE_CONTENT page(612, 792);
    constexpr int columns = 5, rows = 6;
    const double cellW = 612.0 / columns, cellH = 792.0 / rows;
    for (int i = 0; i < int(portraits.size()); ++i) {
        const CPdf::IMAGE_INFO image = pdf.WriteImageXObject(Local(portraits[std::size_t(i)]), false, {srgb, 0});
        if (image.objectNumber == 0) {
            std::fprintf(stderr, "could not read %s\n", qPrintable(portraits[std::size_t(i)]));
            std::exit(2);
        }
        const double h = cellH - 8, w = h * PortraitWidth / PortraitHeight;
        const double x = (i % columns) * cellW + (cellW - w) / 2, y = (i / columns) * cellH + 4;
        // An octagon clip inside the portrait's frame.
        const double c = w * 0.1;
        const CPdf::POINT clip[] = {{x + c, y},     {x + w - c, y},     {x + w, y + c}, {x + w, y + h - c},
                                    {x + w - c, y + h}, {x + c, y + h}, {x, y + h - c}, {x, y + c}};
        page.SaveState();
        page.ClipPolygon(clip, true);
        page.SetSoftMask(maskImage, x, y, w, h, 0);
        page.DrawImage(image, x, y, w, h, 0);
        page.RestoreState();
    }
    pdf.WritePage(page);
    pdf.Finish();
    return watch.Seconds();
}

// A letter page of the thirty portraits as linked job images: pictures without pixels of
// their own, each naming its file.
class LinkedPortraitsPage : public CPage
{
public:
    explicit LinkedPortraitsPage(const std::vector<QString> &portraits)
        : CPage(nullptr), m_image(jvqImage::CreateCompositeImage(GetPageSize()))
    {
        constexpr int columns = 5, rows = 6;
        const double cellW = 8.5 / columns, cellH = 11.0 / rows;
        for (int i = 0; i < int(portraits.size()); ++i) {
            auto picture = jvqImage::CreatePicture(nullptr);
            picture->SetProperty(QStringLiteral("id"), Variant(QStringLiteral("portrait%1").arg(i + 1)));
            picture->SetProperty(QStringLiteral("reference"), Variant(portraits[std::size_t(i)]));
            const double h = cellH - 0.1, w = h * PortraitWidth / PortraitHeight;
            const jvqImage::Frame frame(jvqImage::UNITS_INCH, (i % columns + 0.5) * cellW, (i / columns + 0.5) * cellH,
                                        w, h);
            m_image->Add(picture, QString(), frame, jvqImage::Placement{1, frame});
        }
    }
    jvqImage::TJvqSize GetPageSize() override { return jvqImage::TJvqSize(jvqImage::UNITS_INCH, 8.5, 11); }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override { return m_image; }

private:
    std::shared_ptr<jvqImage::CompositeImage> m_image;
};

// One run of the page through the PDF target; the seconds it took, or a negative number on
// failure. The file is left in `folder`.
double PrintThroughTarget(CPage &page, QString *written)
{
    const benchharness::Stopwatch watch;
    auto target = CPrintToPdf::Create(nullptr);
    if (!target || !target->BeginJob(nullptr, 1) || !target->PrintPage(&page, 1, -1) || !target->EndJob(true))
        return -1;
    const double t = watch.Seconds();
    *written = target->Job().outputPath;
    return t;
}

// Copies the file's bytes to another file through a 1 MiB buffer, as a plain copy does; false on failure.
bool PlainCopy(const std::string &from, const std::string &to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    static std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write(out, buffer.data(), std::size_t(n)) == n;
    }
    close(in);
    if (out >= 0)
        ok = close(out) == 0 && ok;
    return ok;
}

// Copies the file's bytes as the writer makes its file: into a new file beside `to`, synced and
// renamed over it, then the folder synced; false on failure.
bool SyncedCopy(const std::string &from, const std::string &to)
{
    const std::string temp = to + ".part";
    if (!PlainCopy(from, temp))
        return false;
    const int out = open(temp.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = out >= 0 && fsync(out) == 0;
    if (out >= 0)
        ok = close(out) == 0 && ok;
    ok = ok && rename(temp.c_str(), to.c_str()) == 0;
    const std::size_t slash = to.rfind('/');
    const int folder = open(slash == std::string::npos ? "." : to.substr(0, slash).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return ok;
}

// Seconds of one run of qpdf with these arguments, on the harness's clock (the child's user and
// system time when the harness times CPU). Negative when qpdf could not run or failed.
double RunQpdf(const std::string &qpdf, const std::vector<std::string> &args)
{
    std::vector<std::string> all{qpdf};
    all.insert(all.end(), args.begin(), args.end());
    return benchharness::RunProgram(all, benchharness::Stopwatch::UseCpuClock() ? benchharness::Timing::Cpu
                                                                                : benchharness::Timing::Wall);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_pdf_bench", argc, argv);
    QApplication app(argc, argv);
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep" && i + 1 < argc) {
            keep = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--keep DIR] [harness options]\n", argv[0]);
            return 2;
        }
    }
    const std::string qpdf = Local(QStandardPaths::findExecutable(QStringLiteral("qpdf")));
    if (qpdf.empty()) {
        std::fprintf(stderr, "qpdf is not installed: nothing to compare with (scripts/setup installs it)\n");
        return 1;
    }

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const QString outDir = keep.isEmpty() ? work.path() : keep;
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 2;
    }

    std::printf("making %d portraits of %d x %d ...\n", PortraitCount, PortraitWidth, PortraitHeight);
    std::vector<QString> portraits;
    qint64 jpegBytes = 0;
    for (int i = 0; i < PortraitCount; ++i) {
        const QString path = work.filePath(QStringLiteral("portrait%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
        if (!SyntheticPortrait(unsigned(i + 1)).save(path, "JPEG", 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        jpegBytes += QFile(path).size();
        portraits.push_back(path);
    }
    const QString mask = work.filePath(QStringLiteral("mask.jpg"));
    if (!OvalMask().save(mask, "JPEG", 90))
        return 2;
    std::string profile;
    if (QFile icc(QStringLiteral("/usr/share/color/icc/sRGB.icc")); icc.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = icc.readAll();
        profile.assign(bytes.constData(), std::size_t(bytes.size()));
    }
    std::printf("portraits: %.1f MB of JPEG\n", jpegBytes / 1048576.0);

    // qpdf reads a copy written once, so that our rounds never rewrite the file it is reading.
    const QString ours = QDir(outDir).filePath(QStringLiteral("pdf_bench.pdf"));
    const QString input = QDir(outDir).filePath(QStringLiteral("pdf_bench_in.pdf"));
    const QString rewritten = QDir(outDir).filePath(QStringLiteral("pdf_bench_qpdf.pdf"));

    // The memory check: the first write allocates the writer's buffers, so it counts.
    long growthKb = -1;
    for (int r = 0; r < 3; ++r) {
        const long before = benchharness::StatusKb("VmRSS");
        const bool reset = benchharness::ResetPeakResident();
        WritePage(input, portraits, mask, profile);
        const long peak = benchharness::StatusKb("VmHWM");
        if (reset && before >= 0 && peak >= 0)
            growthKb = std::max(growthKb, peak - before);
    }
    std::printf("file: %.1f MB\n", QFile(input).size() / 1048576.0);
    if (RunQpdf(qpdf, {Local(input), Local(rewritten)}) < 0) {
        std::fprintf(stderr, "qpdf could not rewrite %s\n", qPrintable(input));
        return 1;
    }

    using benchharness::Work;
    const std::string inputPath = Local(input), rewrittenPath = Local(rewritten);
    bool qpdfFailed = false;
    const Work writer = Work::Timed("write a page of 30 portraits",
                                    [&] { return WritePage(ours, portraits, mask, profile); });
    const Work rewrite = Work::Timed("qpdf in out less qpdf --version", [&] {
        const double full = RunQpdf(qpdf, {inputPath, rewrittenPath});
        const double startUp = RunQpdf(qpdf, {"--version"});
        if (full < 0 || startUp < 0)
            qpdfFailed = true;
        return std::max(full - startUp, 0.0);
    });
    constexpr double kGoal = MaxRatio;
    const benchharness::Summary ratio = bench.Ratio(writer, rewrite, kGoal);
    if (qpdfFailed)
        bench.Fail("qpdf failed in a round");
    const std::string copyPath = Local(QDir(outDir).filePath(QStringLiteral("pdf_bench_copy.pdf")));
    bool copyFailed = false;
    const Work syncedCopy("copy of the file's bytes made, synced and renamed as the writer's file",
                          [&] { copyFailed |= !SyncedCopy(inputPath, copyPath); });
    bench.Ratio(writer, syncedCopy, MaxCopyRatio);
    const Work plainCopy("plain copy over the same file, unsynced",
                         [&] { copyFailed |= !PlainCopy(inputPath, copyPath); });
    bench.Inform(writer, plainCopy);
    if (copyFailed)
        bench.Fail("a copy failed");
    if (growthKb < 0)
        bench.Fail("peak resident growth while writing is not measurable (no /proc/self/clear_refs)");
    else
        bench.Check("peak resident growth while writing", double(growthKb), double(MaxGrowthKb), "kB",
                    "the resident size before the write");

    // The print target on the same portraits, linked.
    ScopedAppSettings store;
    PrintSettings &settings = *PrintSettings::Instance();
    settings.Load();
    settings.TargetType = PrintSettings::ToPdf;
    const QString targetDir = QDir(outDir).filePath(QStringLiteral("target"));
    settings.SetFilenamePath(targetDir);
    LinkedPortraitsPage linkedPage(portraits);
    QString targetFile;
    bool targetFailed = false;
    const Work target = Work::Timed("the PDF target printing the page", [&] {
        QString written;
        const double t = PrintThroughTarget(linkedPage, &written);
        if (t < 0)
            targetFailed = true;
        if (!targetFile.isEmpty() && targetFile != written)
            QFile::remove(targetFile);
        targetFile = written;
        return std::max(t, 0.0);
    });
    bench.Ratio(target, writer, MaxTargetRatio);
    if (targetFailed)
        bench.Fail("the PDF target failed");
    if (!keep.isEmpty())
        std::printf("kept: %s, %s and %s\n", qPrintable(ours), qPrintable(rewritten), qPrintable(targetFile));

    const int code = bench.Finish();
    std::printf("%s/%s %.3g (goal %.3g)\n", writer.name.c_str(), rewrite.name.c_str(), ratio.median, kGoal);
    return code;
}
