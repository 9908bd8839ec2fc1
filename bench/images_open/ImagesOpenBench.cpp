// Opening a large job and showing its first screen of images: a job of 2,000 images whose
// drafts are 512 x 341 (as imported from camera JPEGs) is opened read-only and the display
// bitmaps of its first 48 images are fetched, as the images view does. Compared in the same
// run with the engine alone decoding the same 48 stored payloads from memory; and opening a
// job of 20,000 images against opening one of 2,000, whose linear anchor is 10 x.
//
// The records of 20,000 images and their indexes outgrow the caches that those of 2,000 fit in,
// so even linear work costs more than 10 times as much per job on a busy machine (14.5 to 15 was
// seen). The growth of the open is therefore judged against the growth of a plain indexing of
// the same ids, timed in the same rounds (bench/support/Harness.h, Growth): a std::unordered_map
// from each image's id to its record, at 2,000 and 20,000 (the least an open does per record).
//
// Checks: open + 48 display bitmaps <= 2 x the engine's 48 decodes; the growth of the open from
// 2,000 to 20,000 images <= 1.1 x the growth of the plain indexing (the last line). Each is the median of per-round ratios timed in
// alternating rounds (bench/support/Harness.h); exit code 1 when a check fails. The file
// names run in order, as an import of a card's files writes them.
// Run a release build: bench_images_open [harness options].

#include "bench/support/Harness.h"
#include "common/ArchiveStream.h"
#include "document/Document.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "engine/imaging/Bitmap.h"
#include "tests/support/ImagingFixtures.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kShown = 48;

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
        image.id = JobStoredBitmaps::Of(doc).CreateImageBitmaps(picture, false, {}).id;
        image.number = n;
        image.fileName = QStringLiteral("IMG_%1.JPG").arg(n, 5, 10, QLatin1Char('0'));
        image.flags = CImagesList::FlagReplaced;
        JobImages::Of(doc).GetImagesList().Add(image);
    }
    app.nextSavePath = folder + u'/' + name;
    if (!doc.SaveFileAs())
        std::abort();
    return doc.GetPathName();
}

// One run: open read-only and fetch the first shown display bitmaps; returns the seconds of that, or
// of the open alone when shown is 0. Closing the job is not timed.
double OpenAndShow(const QString &path, int shown)
{
    HeadlessJobApplication app;
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    const benchharness::Stopwatch watch;
    if (!doc.OpenFile(path, true))
        std::abort();
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < shown && i < list.GetCount(); ++i)
        if (!JobImages::Of(doc).GetImageBitmap(list.GetAt(i)->id, 2))
            std::abort();
    const double seconds = watch.Seconds();
    doc.CloseFile();
    return seconds;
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
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    IStoragePtr images = JobStoredBitmaps::Of(doc).OpenImagesStorage();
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

void DecodeAlone(const std::vector<QByteArray> &payloads)
{
    for (const QByteArray &bytes : payloads) {
        imaging_fixtures::MemoryStream stream(bytes);
        auto bitmap = jvqImage::CreateBitmap();
        bitmap->LoadFromStream(&stream, 0);
        if (bitmap->GetWidth() != 512)
            std::abort();
    }
}

// The ids of the job's images, in the list's order.
std::vector<QString> ImageIds(const QString &path)
{
    HeadlessJobApplication app;
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    if (!doc.OpenFile(path, true))
        std::abort();
    std::vector<QString> ids;
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetAt(i)->id);
    return ids;
}

// The plain indexing of the ids: each copied to a record of its own and entered in a hash map.
void IndexIds(const std::vector<QString> &ids)
{
    std::unordered_map<QString, CImagesList::IMAGE> index;
    for (const QString &id : ids) {
        CImagesList::IMAGE image;
        image.id = QString(id.constData(), id.size());
        image.number = std::int32_t(index.size() + 1);
        index.emplace(image.id, std::move(image));
    }
    if (index.size() != ids.size())
        std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_images_open", argc, argv);
    // An open of 20,000 records allocates much: every run works in memory the heap already
    // holds, so the two sizes compare by their work and not by the kernel's page faults.
    benchharness::KeepFreedMemory();
    QGuiApplication app(argc, argv);

    QTemporaryDir dir;
    const auto picture = Portrait(dir.path());
    const benchharness::Stopwatch making;
    const QString small = MakeJob(dir.path(), QStringLiteral("Small.vqk"), 2000, picture);
    const QString large = MakeJob(dir.path(), QStringLiteral("Large.vqk"), 20000, picture);
    std::printf("made the jobs in %.2f s\n", making.Seconds());
    const std::vector<QByteArray> payloads = Payloads(small, kShown);

    using benchharness::Work;
    bench.Ratio(Work::Timed("open 2,000 images and show 48", [&] { return OpenAndShow(small, kShown); }),
                {"engine decoding the 48 drafts", [&] { DecodeAlone(payloads); }}, 2.0);
    const std::vector<QString> smallIds = ImageIds(small), largeIds = ImageIds(large);
    constexpr double kGoal = 1.1;
    const benchharness::Summary growth = bench.Growth(
        Work::Timed("open 20,000 images", [&] { return OpenAndShow(large, 0); }),
        Work::Timed("open 2,000 images", [&] { return OpenAndShow(small, 0); }),
        {"index 20,000 ids", [&] { IndexIds(largeIds); }}, {"index 2,000 ids", [&] { IndexIds(smallIds); }}, kGoal);
    const int code = bench.Finish();
    std::printf("open growth/plain indexing growth %.3g (goal %.3g)\n", growth.median, kGoal);
    return code;
}
