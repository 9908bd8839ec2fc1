// Opening a large job and showing its first screen of images: a job of 2,000 images whose
// drafts are 512 x 341 (as imported from camera JPEGs) is opened read-only and the display
// bitmaps of its first 48 images are fetched, as the images view does. Compared in the same
// run with the engine alone decoding the same 48 stored payloads from memory, and with
// opening a job of 200 images.
//
// Checks: open + 48 display bitmaps <= 2 x the engine's 48 decodes; opening 2,000 images
// <= 12 x opening 200. Each figure is the best of several rounds. Prints the figures; exit
// code 1 when a check fails. Run a release build: bench_images_open [rounds] (default 5).

#include "common/ArchiveStream.h"
#include "document/Document.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "engine/imaging/Bitmap.h"
#include "tests/support/ImagingFixtures.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kShown = 48;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A camera-like picture: smooth, with some detail, saved as JPEG and loaded back so the
// bitmap holds its JPEG source as an import does.
std::shared_ptr<jvqImage::IBitmap> Portrait(const QString &folder)
{
    QImage img(512, 341, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x / 2 + y) & 0xFF, (y * 3 / 4) & 0xFF, ((x ^ y) & 31) + 100));
    const QString path = folder + QStringLiteral("/portrait.jpg");
    img.save(path, "JPEG", 90);
    auto bitmap = jvqImage::CreateBitmap();
    if (bitmap->LoadFile(path, 0) != S_OK)
        std::abort();
    return bitmap;
}

QString MakeJob(const QString &folder, const QString &name, int count,
                const std::shared_ptr<jvqImage::IBitmap> &picture)
{
    HeadlessJobApplication app;
    app.filesPath = folder;
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    doc.NewFile();
    doc.SetPreviewBitmapSize(524288); // 512 x 341 x 3 fits: the draft is the picture itself
    for (int n = 1; n <= count; ++n) {
        CImagesList::IMAGE image;
        image.id = doc.CreateImageBitmaps(picture, false, {}).id;
        image.number = n;
        image.fileName = QStringLiteral("IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0'));
        image.flags = CImagesList::FlagReplaced;
        doc.GetImagesList().Add(image);
    }
    app.nextSavePath = folder + u'/' + name;
    if (!doc.SaveFileAs())
        std::abort();
    return doc.GetPathName();
}

// One round: open read-only, fetch the first display bitmaps; returns the seconds of the
// open alone in openOnly.
double OpenAndShow(const QString &path, int shown, double &openOnly)
{
    HeadlessJobApplication app;
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    const auto t0 = Clock::now();
    if (!doc.OpenFile(path, true))
        std::abort();
    openOnly = Seconds(t0);
    CImagesList &list = doc.GetImagesList();
    for (int i = 0; i < shown && i < list.GetCount(); ++i)
        if (!doc.GetImageBitmap(list.GetAt(i)->id, 2))
            std::abort();
    const double total = Seconds(t0);
    doc.CloseFile();
    return total;
}

// The stored draft payloads (after the 8-byte header) of the first images of the job.
std::vector<QByteArray> Payloads(const QString &path, int shown)
{
    HeadlessJobApplication app;
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    if (!doc.OpenFile(path, true))
        std::abort();
    std::vector<QByteArray> out;
    CImagesList &list = doc.GetImagesList();
    IStoragePtr images = doc.OpenImagesStorage();
    for (int i = 0; i < shown; ++i) {
        IStoragePtr storage;
        IStreamPtr stream;
        images->OpenStorage(MakeImageStorageName(list.GetAt(i)->id), STGM_READ | STGM_SHARE_EXCLUSIVE, storage);
        storage->OpenStream(QStringLiteral("@Bitmap-Draft"), STGM_READ | STGM_SHARE_EXCLUSIVE, stream);
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            std::uint32_t got = 0;
            if (FAILED(stream->Read(buffer, sizeof buffer, &got)) || got == 0)
                break;
            bytes.append(buffer, int(got));
        }
        out.push_back(bytes.mid(8));
    }
    return out;
}

double DecodeAlone(const std::vector<QByteArray> &payloads)
{
    const auto t0 = Clock::now();
    for (const QByteArray &bytes : payloads) {
        imaging_fixtures::MemoryStream stream(bytes);
        auto bitmap = jvqImage::CreateBitmap();
        bitmap->LoadFromStream(&stream, 0);
        if (bitmap->GetWidth() != 512)
            std::abort();
    }
    return Seconds(t0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const auto picture = Portrait(dir.path());
    auto t0 = Clock::now();
    const QString small = MakeJob(dir.path(), QStringLiteral("Small.vqk"), 200, picture);
    const QString large = MakeJob(dir.path(), QStringLiteral("Large.vqk"), 2000, picture);
    std::printf("made the jobs in %.2f s\n", Seconds(t0));
    const std::vector<QByteArray> payloads = Payloads(large, kShown);

    double bestShow = 1e9, bestDecode = 1e9, bestOpenSmall = 1e9, bestOpenLarge = 1e9;
    for (int r = 0; r < rounds; ++r) {
        double openLarge = 0, openSmall = 0;
        bestShow = std::min(bestShow, OpenAndShow(large, kShown, openLarge));
        bestOpenLarge = std::min(bestOpenLarge, openLarge);
        bestDecode = std::min(bestDecode, DecodeAlone(payloads));
        OpenAndShow(small, 0, openSmall);
        bestOpenSmall = std::min(bestOpenSmall, openSmall);
    }

    const double showRatio = bestShow / bestDecode;
    const double openRatio = bestOpenLarge / bestOpenSmall;
    std::printf("open 2,000 + %d display bitmaps: %.2f ms; engine decoding %d payloads: %.2f ms; ratio %.2f (at most 2)\n",
                kShown, bestShow * 1000, kShown, bestDecode * 1000, showRatio);
    std::printf("open 2,000: %.2f ms; open 200: %.2f ms; ratio %.2f (at most 12)\n", bestOpenLarge * 1000,
                bestOpenSmall * 1000, openRatio);
    const bool ok = showRatio <= 2.0 && openRatio <= 12.0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
