// The pictures of an export made ahead on worker threads: each entry's picture in its order,
// several at once, a job's failure at its own entry, nothing left running after a stop; the
// reduced decode's divisor; and pictures decoded reduced against the full decode they stand
// for, through the render of the written file and through the "Export images" dialog.
#include "export/ExportPicturesAhead.h"

#include "ImageExportTestJob.h"
#include "common/MyException.h"
#include "common/WorkerPool.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/JpegCodec.h"
#include "export/ImageExportRender.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <stdexcept>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace picturesahead {

using imageexport::ExportDialog;
using imageexport::ExportJob;
using Bitmap = ExportPicturesAhead::Bitmap;

Bitmap WidthBitmap(int width)
{
    Bitmap bitmap = jvqImage::CreateBitmap();
    bitmap->Create(width, 1, 24, 0);
    return bitmap;
}

// A camera-like picture: smooth shading, an edge and sensor grain.
QImage PhotoLike(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB888);
    std::uint32_t state = std::uint32_t(seed) * 2654435761u + 7;
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int((state >> 24) & 15) - 8;
            const int edge = x > w / 3 && y > h / 2 ? 60 : 0;
            line[3 * x] = uchar(std::clamp(int(120 + 80 * std::sin(x * 0.004 + seed)) + grain + edge, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(int(110 + 60 * std::cos(y * 0.003)) + grain, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(90 + (x + y) * 100 / (w + h) + grain - edge, 0, 255));
        }
    }
    return img;
}

// The largest and the mean difference of two pictures' channels; -1 when their sizes differ.
struct Difference {
    int largest = -1;
    double mean = -1;
};

Difference Compare(const Bitmap &a, const Bitmap &b)
{
    const QImage x = a->GetImage().convertToFormat(QImage::Format_RGB888);
    const QImage y = b->GetImage().convertToFormat(QImage::Format_RGB888);
    Difference d;
    if (x.size() != y.size() || x.isNull())
        return d;
    d.largest = 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 3; ++i) {
            const int diff = std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
            d.largest = std::max(d.largest, diff);
            sum += diff;
        }
    d.mean = sum / (double(x.width()) * x.height() * 3);
    return d;
}

TEST(ExportPicturesAhead, EveryEntryInItsOrderSeveralAtOnceAndAFailureAtItsOwnEntry)
{
    // Several at once as far as the pool has threads: a job waits until as many jobs as can run
    // together have been seen running together (one on a single core, where none waits).
    const int together = std::min(2, jvq::WorkerPoolBound());
    std::mutex lock;
    std::condition_variable changed;
    int running = 0, most = 0;
    const std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> offThread{true};
    std::vector<std::size_t> prepared;
    ExportPicturesAhead ahead(
        8,
        [&](std::size_t i) -> ExportPicturesAhead::Job {
            prepared.push_back(i);
            if (i == 5)
                return {}; // made by the owner at its turn
            return [&, i]() -> Bitmap {
                offThread = offThread && std::this_thread::get_id() != ui;
                {
                    std::unique_lock<std::mutex> held(lock);
                    most = std::max(most, ++running);
                    changed.notify_all();
                    // The bound only keeps a broken pool from hanging the test; the jobs go on as
                    // soon as the one they wait for starts.
                    changed.wait_for(held, std::chrono::seconds(10), [&] { return most >= together; });
                    --running;
                }
                if (i == 3)
                    throw CMyException(E_CANNOT_FIND_IMAGE_FILE, "E_CANNOT_FIND_IMAGE_FILE", "test", 1);
                return WidthBitmap(int(i) + 1);
            };
        },
        4);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        if (i == 2)
            continue; // a subject skipped: its picture is not asked for
        if (i == 3) {
            try {
                ahead.Take(i);
                ADD_FAILURE() << "the job's failure was not raised";
            } catch (const CMyException &e) {
                EXPECT_EQ(e.hr(), E_CANNOT_FIND_IMAGE_FILE);
            }
            continue;
        }
        const auto made = ahead.Take(i);
        if (i == 5) {
            EXPECT_FALSE(made.has_value());
            continue;
        }
        ASSERT_TRUE(made.has_value());
        ASSERT_NE(*made, nullptr);
        EXPECT_EQ((*made)->GetWidth(), int(i) + 1);
    }
    EXPECT_EQ(prepared, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(offThread.load());
    std::lock_guard<std::mutex> held(lock);
    EXPECT_GE(most, together);
}

TEST(ExportPicturesAhead, AStopLeavesNoJobRunning)
{
    std::atomic<int> finished{0};
    {
        ExportPicturesAhead ahead(
            6,
            [&](std::size_t) -> ExportPicturesAhead::Job {
                return [&]() -> Bitmap {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    ++finished;
                    return WidthBitmap(1);
                };
            },
            3);
        ASSERT_TRUE(ahead.Take(0).has_value());
    }
    // Entries 1 and 2 were started with the first, and waited for; the others never were.
    EXPECT_EQ(finished.load(), 3);
}

// The pictures are made on the program's worker pool: however many entries and however far
// ahead they start, no more threads make them than the pool's bound, and no more run at once.
TEST(ExportPicturesAhead, PicturesAreMadeOnThePoolsThreadsAndNoMoreAtOnce)
{
    const int bound = jvq::WorkerPoolBound();
    ASSERT_GE(bound, 1);
    const std::size_t count = std::size_t(4 * bound + 4);
    std::mutex lock;
    std::set<pid_t> threads;
    std::atomic<int> running{0}, most{0};
    ExportPicturesAhead ahead(
        count,
        [&](std::size_t) -> ExportPicturesAhead::Job {
            return [&]() -> Bitmap {
                {
                    std::lock_guard<std::mutex> held(lock);
                    threads.insert(::gettid());
                }
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Held a moment, so that the jobs started together overlap.
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                --running;
                return WidthBitmap(1);
            };
        },
        2 * bound + 2);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(ahead.Take(i).has_value());
    EXPECT_LE(int(threads.size()), bound);
    EXPECT_LE(most.load(), bound);
    EXPECT_EQ(threads.count(::gettid()), 0u) << "a picture was made on the UI thread";
}

TEST(ExportPicturesAhead, DivisorLeavesTheCutAtLeastTheWrittenSize)
{
    CROPSCALE zoomed;
    zoomed.scale = 4; // a quarter of each side shows
    struct Case {
        QSize picture;
        CROPSCALE crop;
        QSize out;
        int divisor;
    } const cases[] = {
        {{4000, 3000}, {}, {320, 400}, 4}, // the cut 2400 x 3000: an eighth would be 300 x 375
        {{2400, 3000}, {}, {200, 250}, 8}, // 300 x 375, turned 240 x 300
        {{3000, 2400}, {}, {200, 250}, 8}, // either way up
        {{2400, 3000}, {}, {320, 400}, 4},
        {{2400, 3000}, {}, {2400, 3000}, 1},   // the written size is the picture's
        {{2400, 3000}, {}, {4800, 6000}, 1},   // enlarged
        {{2400, 3000}, {}, {}, 1},             // the picture's own size is kept
        {{4000, 3000}, zoomed, {320, 400}, 1}, // the cut 600 x 750
        {{8000, 6000}, zoomed, {320, 400}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 to %3x%4")
                         .arg(c.picture.width())
                         .arg(c.picture.height())
                         .arg(c.out.width())
                         .arg(c.out.height())
                         .toStdString());
        EXPECT_EQ(ExportDecodeReduction(c.picture, c.crop, c.out), c.divisor);
    }
}

// A job with one subject whose picture is a camera-like JPEG linked from disk.
struct LinkedJpegJob : ExportJob {
    QTemporaryDir originals;
    QString file;
    QString image;

    explicit LinkedJpegJob(QSize size, const QString &name = QStringLiteral("DSC_0001.jpg"), int seed = 1)
    {
        image = Add(size, name, seed, Subject(QStringLiteral("Ann"), QStringLiteral("A")));
    }
    QString Add(QSize size, const QString &name, int seed, const QString &subject)
    {
        file = originals.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(jvqImage::EncodeJpeg(PhotoLike(size.width(), size.height(), seed), 92, 300, 300));
        out.close();
        return Image(subject, imagejob::Picture(size.width() / 20, size.height() / 20), file);
    }
};

Bitmap Written(const Bitmap &full, const CROPSCALE &crop, QSize out)
{
    ExportRenderOptions options;
    options.sameSize = out.isEmpty();
    options.width = out.width();
    options.height = out.height();
    options.dpi = 300;
    return RenderForExport(full, nullptr, nullptr, crop, options);
}

// The written picture from the reduced decode against the one from the full decode. The
// decode at 1/2 to 1/8 averages the same pixels the resample would, in another order, and a
// crop's window falls on the reduced grid up to half a reduced pixel apart: a channel may
// differ by up to 24 levels across a hard edge, by a few elsewhere, on average by under 1.5.
TEST(ExportPicturesAhead, AReducedDecodeWritesThePictureOfTheFullDecode)
{
    CROPSCALE moved;
    moved.x = 0.05;
    moved.y = -0.03;
    moved.scale = 1.3;
    struct Case {
        const char *name;
        QSize picture;
        CROPSCALE crop;
        QSize out;
        QSize decoded; // the reduced picture's size
    } const cases[] = {
        {"an eighth", {1200, 1600}, {}, {100, 125}, {150, 200}},
        {"a quarter", {1600, 1200}, {}, {150, 200}, {400, 300}},
        {"cropped, a half", {1200, 1600}, moved, {300, 400}, {600, 800}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinkedJpegJob job(c.picture);
        JobImageAdjustments::Of(*job.doc).SetImageCropScale(job.image, c.crop);
        const Bitmap full = JobImages::Of(*job.doc).RenderImageBitmap(job.image);
        const Bitmap reduced = ExportRenderJob(*job.doc, job.image, c.crop, c.out)();
        ASSERT_NE(reduced, nullptr);
        EXPECT_EQ(QSize(reduced->GetWidth(), reduced->GetHeight()), c.decoded);
        const Difference d = Compare(Written(full, c.crop, c.out), Written(reduced, c.crop, c.out));
        EXPECT_GE(d.largest, 0) << "the written sizes differ";
        EXPECT_LE(d.largest, 24);
        EXPECT_LT(d.mean, 1.5);
    }
}

// Where the written file needs the whole picture, or the image is turned by an angle, or the
// picture is the job's own stored one, the picture made ahead is the full decode, pixel for
// pixel.
TEST(ExportPicturesAhead, WithoutReductionThePictureIsTheFullDecode)
{
    struct Case {
        const char *name;
        QSize out;
        int rotation;
    } const cases[] = {
        {"its own size", {}, 0},
        {"written at the picture's size", {600, 800}, 0},
        {"turned by an angle", {150, 200}, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinkedJpegJob job(QSize(600, 800));
        if (c.rotation != 0)
            JobImageAdjustments::Of(*job.doc).RotateImageSlightly(job.image, c.rotation);
        const Bitmap full = JobImages::Of(*job.doc).RenderImageBitmap(job.image);
        const Bitmap ahead = ExportRenderJob(*job.doc, job.image, CROPSCALE(), c.out)();
        ASSERT_NE(ahead, nullptr);
        const Difference d = Compare(full, ahead);
        EXPECT_EQ(d.largest, 0);
    }

    // A picture stored in the job (its final bitmap) is decoded whole, on the worker.
    ExportJob job;
    const QString stored = job.Image(job.Subject(QStringLiteral("Bo"), QStringLiteral("x")), imagejob::Picture(60, 80));
    JobImageAdjustments::Of(*job.doc).RotateImageQuarterTurns(stored, 1);
    const Bitmap full = JobImages::Of(*job.doc).RenderImageBitmap(stored);
    const Bitmap ahead = ExportRenderJob(*job.doc, stored, CROPSCALE(), QSize(15, 20))();
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(QSize(ahead->GetWidth(), ahead->GetHeight()), QSize(80, 60));
    EXPECT_EQ(Compare(full, ahead).largest, 0);
}

// The "Export images" dialog over linked camera files, a missing one among them: every file
// in its order, the missing one asked about at its own turn, each written picture that of the
// full decode.
TEST(ExportPicturesAhead, TheImagesExportWritesEveryFileInOrderFromPicturesMadeAhead)
{
    LinkedJpegJob job(QSize(800, 1000), QStringLiteral("A.jpg"), 1);
    std::vector<QString> images{job.image};
    QStringList files{job.file};
    for (const char *name : {"Bo", "Cy", "Di", "Ed", "Fay"}) {
        const QString subject = job.Subject(QString::fromLatin1(name), QStringLiteral("x"));
        images.push_back(job.Add(QSize(800, 1000), QString::fromLatin1(name) + QStringLiteral(".jpg"),
                                 int(images.size()) + 1, subject));
        files << job.file;
    }
    QFile::remove(files[3]); // Di's
    CImageExportSettings &settings = CImageExportSettings::Get();
    settings.SameSize = false;
    settings.SizeX = 100;
    settings.SizeY = 125;
    QStringList writtenWhenAsked;
    job.dialogs.hook = [&](const ui::MessageBoxRequest &request) {
        EXPECT_EQ(request.text, QStringLiteral("Cannot find bitmap image file ") + files[3]);
        writtenWhenAsked = job.Written();
        return IDIGNORE;
    };
    ExportDialog d(job);
    d.Start();
    EXPECT_EQ(writtenWhenAsked, (QStringList{"Ann, A.jpg", "Bo, x.jpg", "Cy, x.jpg"}));
    EXPECT_EQ(job.Written(), (QStringList{"Ann, A.jpg", "Bo, x.jpg", "Cy, x.jpg", "Ed, x.jpg", "Fay, x.jpg"}));
    EXPECT_EQ(d.Label(CImagesExportDlg::IDC_LAST_RESULT), QStringLiteral("Finished, 5 exported"));

    // Ann's file against the picture of the full decode, written the same way.
    const Bitmap expected = Written(JobImages::Of(*job.doc).RenderImageBitmap(images[0]), CROPSCALE(), QSize(100, 125));
    Bitmap read = jvqImage::CreateBitmap();
    ASSERT_EQ(read->LoadFile(job.out.filePath(QStringLiteral("Ann, A.jpg")), 0), S_OK);
    Bitmap encoded = jvqImage::CreateBitmap();
    const QString again = job.originals.filePath(QStringLiteral("expected.jpg"));
    ASSERT_TRUE(SaveImageFile(expected, again, 10, 24));
    ASSERT_EQ(encoded->LoadFile(again, 0), S_OK);
    const Difference diff = Compare(encoded, read);
    EXPECT_GE(diff.largest, 0) << "the written sizes differ";
    EXPECT_LE(diff.largest, 16);
    EXPECT_LT(diff.mean, 1.5);
}

// The opens of the files in a folder, counted by name (inotify), from construction until
// Opens() is asked. The closes are watched too: inotify merges an event with the one before
// it when they are alike, and a close between two opens keeps them apart.
class FolderOpens
{
public:
    explicit FolderOpens(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd >= 0 ? inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE) : -1)
    {
    }
    ~FolderOpens()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderOpens(const FolderOpens &) = delete;
    FolderOpens &operator=(const FolderOpens &) = delete;

    bool Watching() const { return m_watch >= 0; }

    QHash<QString, int> Opens()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && (event->mask & IN_OPEN) && !(event->mask & IN_ISDIR))
                    ++m_opens[QString::fromLocal8Bit(event->name)];
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_opens;
    }

private:
    int m_fd;
    int m_watch;
    QHash<QString, int> m_opens;
};

// Each linked camera file of an export is opened once: its bytes serve its size (for the
// reduced decode), its EXIF orientation and its decode.
TEST(ExportPicturesAhead, TheImagesExportOpensEachFileOnce)
{
    LinkedJpegJob job(QSize(800, 1000), QStringLiteral("A.jpg"), 1);
    std::vector<QString> images{job.image};
    for (const char *name : {"Bo", "Cy", "Di", "Ed", "Fay", "Gus", "Hal"}) {
        const QString subject = job.Subject(QString::fromLatin1(name), QStringLiteral("x"));
        images.push_back(job.Add(QSize(800, 1000), QString::fromLatin1(name) + QStringLiteral(".jpg"),
                                 int(images.size()) + 1, subject));
    }
    CImageExportSettings &settings = CImageExportSettings::Get();
    settings.SameSize = false;
    settings.SizeX = 100;
    settings.SizeY = 125;
    FolderOpens opens(job.originals.path());
    ASSERT_TRUE(opens.Watching());
    ExportDialog d(job);
    d.Start();
    ASSERT_EQ(job.Written().size(), 8);
    const QHash<QString, int> counted = opens.Opens();
    for (const char *name : {"A", "Bo", "Cy", "Di", "Ed", "Fay", "Gus", "Hal"}) {
        const QString file = QString::fromLatin1(name) + QStringLiteral(".jpg");
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(counted.value(file), 1);
    }
}

} // namespace picturesahead
