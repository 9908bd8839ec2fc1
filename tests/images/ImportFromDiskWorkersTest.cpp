// The import with its files decoded, scaled and deflated on worker threads ahead of their
// turn: files still enter the job in list order with their numbers even when a later file
// is ready first, the Retry/Ignore boxes come in file order, a stop leaves the job as after
// the last inserted file, and the stored bitmaps have the pixels of a one-thread import and
// of the job's own storing. Budgets changed while files are prepared are honoured, and the
// stored streams of imported pictures keep their bytes byte for byte.

#include "ImportFromDiskFixture.h"

#include "images/ImageStore.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/import/ImportFromDiskThread.h"
#include "images/JobStoredBitmaps.h"
#include "platform/storage/Storage.h"

#include <QCryptographicHash>
#include <QFile>

using namespace diskimport;

namespace {

/// The next import runs with this many files prepared ahead (so many decoded at once, 0:
/// all), whatever the machine's cores.
void UseLookAhead(DiskImport &t, int files, int atOnce = 0)
{
    t.dlg->SetWorkerFactory([files, atOnce](CImagesFromDiskDlg &dialog, const IMPORT_SNAPSHOT &snapshot) {
        auto worker = std::make_unique<CImagesFromDiskDlg::CThread>(dialog, snapshot);
        worker->SetLookAhead(files);
        worker->SetDecodersAtOnce(atOnce);
        return worker;
    });
}

/// Camera-like grain, so the rows do not deflate to nothing.
QImage Grainy(int w, int h, int seed)
{
    QImage image = imaging_fixtures::Smooth(w, h).convertToFormat(QImage::Format_RGB888);
    unsigned state = unsigned(seed) * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w * 3; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = uchar(std::clamp(int(row[x]) + int((state >> 16) % 9) - 4, 0, 255));
        }
    }
    return image;
}

QString GrainyJpeg(DiskImport &t, const QString &name, int w, int h, int seed)
{
    const QString path = t.files.filePath(name);
    EXPECT_TRUE(Grainy(w, h, seed).save(path, "JPEG", 92)) << qPrintable(path);
    return path;
}

/// The names of the image storages in the job's images part.
QStringList ImageStorages(CTheDocument &doc)
{
    std::vector<STATSTG> elements;
    EXPECT_EQ(JobStoredBitmaps::Of(doc).OpenImagesStorage()->EnumElements(elements), S_OK);
    QStringList names;
    for (const STATSTG &e : elements)
        if (e.name.startsWith(QLatin1Char('-')))
            names << e.name;
    names.sort();
    return names;
}

QStringList ExpectedStorages(CTheDocument &doc)
{
    QStringList names;
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i)
        names << QStringLiteral("-") + list.GetAt(i)->id;
    names.sort();
    return names;
}

struct StoredPixels {
    QList<QImage> finals;
    QList<QImage> drafts;
};

StoredPixels ReadAll(CTheDocument &doc)
{
    StoredPixels out;
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const QString id = list.GetAt(i)->id;
        out.finals << imagejob::Pixels(JobStoredBitmaps::Of(doc).ReadStoredBitmap(id, true));
        out.drafts << imagejob::Pixels(JobStoredBitmaps::Of(doc).ReadStoredBitmap(id, false));
    }
    return out;
}

/// Five files of different sizes (the first the largest, so later ones are ready first) and
/// shapes, imported with the turn, flip and budgets given, files prepared ahead as given.
StoredPixels ImportSet(int lookAhead, QStringList *images = nullptr, int atOnce = 0)
{
    DiskImport t;
    CImageFromDiskSettings &s = CImageFromDiskSettings::Get();
    s.Rotate = 1;
    s.FlipHorizontal = true;
    t.doc->SetStoredImageSize(200000);
    t.doc->SetPreviewBitmapSize(20000);
    GrainyJpeg(t, "IMG_1.jpg", 900, 700, 1);
    GrainyJpeg(t, "IMG_2.jpg", 120, 160, 2);
    GrainyJpeg(t, "IMG_3.jpg", 64, 48, 3);
    GrainyJpeg(t, "IMG_4.jpg", 300, 200, 4);
    GrainyJpeg(t, "IMG_5.jpg", 51, 50, 5);
    t.AddFolder(t.files.path());
    UseLookAhead(t, lookAhead, atOnce);
    EXPECT_TRUE(t.RunImport());
    if (images)
        *images = t.Images();
    EXPECT_EQ(ImageStorages(*t.doc), ExpectedStorages(*t.doc));
    return ReadAll(*t.doc);
}

// The bytes of one stream of a stored image in the open job.
QByteArray StoredImageStreamBytes(CTheDocument &doc, const QString &id, const QString &name)
{
    IStoragePtr image;
    if (FAILED(JobStoredBitmaps::Of(doc).OpenImagesStorage()->OpenStorage(MakeImageStorageName(id),
                                                                          STGM_READ | STGM_SHARE_EXCLUSIVE, image)))
        return {};
    IStreamPtr stream;
    if (FAILED(image->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream)))
        return {};
    STATSTG stat;
    if (FAILED(stream->Stat(stat, STATFLAG_NONAME)))
        return {};
    QByteArray bytes(qsizetype(stat.size), '\0');
    std::uint32_t got = 0;
    if (FAILED(stream->Read(bytes.data(), std::uint32_t(bytes.size()), &got)) || got != stat.size)
        return {};
    return bytes;
}

} // namespace

TEST(ImportFromDiskWorkers, PreparedAheadTheFilesStillEnterInListOrderWithTheirNumbers)
{
    DiskImport t;
    t.doc->SetStoredImageSize(1000000);
    t.doc->SetPreviewBitmapSize(30000);
    GrainyJpeg(t, "IMG_1.jpg", 1600, 1200, 1);
    for (int i = 2; i <= 7; ++i)
        GrainyJpeg(t, QStringLiteral("IMG_%1.jpg").arg(i), 40, 30, i);
    t.AddFolder(t.files.path());
    UseLookAhead(t, 5);
    ASSERT_TRUE(t.RunImport());
    EXPECT_EQ(t.lines(), QStringList({"start", "added 1 IMG_1", "added 2 IMG_2", "added 3 IMG_3", "added 4 IMG_4",
                                      "added 5 IMG_5", "added 6 IMG_6", "added 7 IMG_7", "stop 1"}));
    EXPECT_EQ(t.Images(),
              QStringList({"1:IMG_1", "2:IMG_2", "3:IMG_3", "4:IMG_4", "5:IMG_5", "6:IMG_6", "7:IMG_7"}));
    EXPECT_EQ(t.overallProgress, QList<int>({14, 28, 42, 57, 71, 85, 100}));
    EXPECT_EQ(ImageStorages(*t.doc), ExpectedStorages(*t.doc));
    // The stored bitmaps are the job's own: the budgets hold and the draft reads back.
    const StoredPixels stored = ReadAll(*t.doc);
    ASSERT_EQ(stored.finals.size(), 7);
    EXPECT_LE(qint64(stored.finals[0].width()) * stored.finals[0].height() * 3, qint64(t.doc->StoredImageSize()));
    EXPECT_LE(qint64(stored.drafts[0].width()) * stored.drafts[0].height() * 3,
              qint64(t.doc->PreviewBitmapSize()));
}

TEST(ImportFromDiskWorkers, RetryAndIgnoreBoxesComeInFileOrderAndIndexedNumbersHold)
{
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "sequential");
        DiskImport t;
        t.doc->SetImagesIndexed(indexed);
        for (int i = 1; i <= 6; ++i)
            GrainyJpeg(t, QStringLiteral("IMG_%1.jpg").arg(i * 10), i == 1 ? 1400 : 40, i == 1 ? 1000 : 30, i);
        t.AddFolder(t.files.path());
        // Missing when the workers look at them.
        const QString second = t.files.filePath("IMG_20.jpg");
        const QString fifth = t.files.filePath("IMG_50.jpg");
        const QByteArray bytes = imaging_fixtures::ReadFile(second);
        QFile::remove(second);
        QFile::remove(fifth);
        int asked = 0;
        t.dialogs.answer = [&](const ui::MessageBoxRequest &) {
            // The first box is retried after the file is back; the second is ignored.
            if (++asked == 1) {
                imaging_fixtures::WriteFile(second, bytes);
                return IDRETRY;
            }
            return IDIGNORE;
        };
        UseLookAhead(t, 5);
        ASSERT_TRUE(t.RunImport());
        ASSERT_EQ(t.dialogs.messageBoxes.size(), 2u);
        EXPECT_EQ(t.dialogs.messageBoxes[0].text, "Unable to read file " + second);
        EXPECT_EQ(t.dialogs.messageBoxes[1].text, "Unable to read file " + fifth);
        if (indexed)
            EXPECT_EQ(t.Images(), QStringList({"10:IMG_10", "20:IMG_20", "30:IMG_30", "40:IMG_40", "60:IMG_60"}));
        else
            EXPECT_EQ(t.Images(), QStringList({"1:IMG_10", "2:IMG_20", "3:IMG_30", "4:IMG_40", "5:IMG_60"}));
        EXPECT_EQ(ImageStorages(*t.doc), ExpectedStorages(*t.doc));
    }
}

TEST(ImportFromDiskWorkers, AStopLeavesTheJobAsAfterTheLastInsertedFile)
{
    DiskImport t;
    for (int i = 1; i <= 8; ++i)
        GrainyJpeg(t, QStringLiteral("IMG_%1.jpg").arg(i), 200, 150, i);
    t.AddFolder(t.files.path());
    // The third is missing; the operator stops while its box is open, by when the files
    // behind it have been prepared.
    QFile::remove(t.files.filePath("IMG_3.jpg"));
    t.dialogs.answer = [&](const ui::MessageBoxRequest &) {
        t.Click(CImagesFromDiskDlg::IDC_STOP);
        return IDIGNORE;
    };
    UseLookAhead(t, 5);
    ASSERT_TRUE(t.RunImport());
    EXPECT_EQ(t.lines(), QStringList({"start", "added 1 IMG_1", "added 2 IMG_2", "stop 0"}));
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1", "2:IMG_2"}));
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Stopped, 2 imported");
    // Nothing prepared for the files behind the stop reached the job file.
    EXPECT_EQ(ImageStorages(*t.doc), ExpectedStorages(*t.doc));
    EXPECT_FALSE(t.dlg->IsImporting());

    // The same job imports the rest afterwards, numbered on from the last inserted file.
    t.log->lines.clear();
    t.dialogs.answer = [](const ui::MessageBoxRequest &) { return IDIGNORE; };
    ASSERT_TRUE(t.RunImport());
    EXPECT_EQ(t.Images(),
              QStringList({"1:IMG_1", "2:IMG_2", "3:IMG_4", "4:IMG_5", "5:IMG_6", "6:IMG_7", "7:IMG_8"}));
    EXPECT_EQ(ImageStorages(*t.doc), ExpectedStorages(*t.doc));
}

TEST(ImportFromDiskWorkers, StoredBitmapsHaveThePixelsOfAOneThreadImport)
{
    QStringList oneThreadImages, workersImages, twoAtOnceImages;
    const StoredPixels oneThread = ImportSet(0, &oneThreadImages);
    const StoredPixels workers = ImportSet(4, &workersImages);
    // Four files ahead, two decoded at once: the later ones wait for their turns.
    const StoredPixels twoAtOnce = ImportSet(4, &twoAtOnceImages, 2);
    EXPECT_EQ(oneThreadImages, QStringList({"1:IMG_1", "2:IMG_2", "3:IMG_3", "4:IMG_4", "5:IMG_5"}));
    EXPECT_EQ(workersImages, oneThreadImages);
    EXPECT_EQ(twoAtOnceImages, oneThreadImages);
    ASSERT_EQ(oneThread.finals.size(), 5);
    ASSERT_EQ(workers.finals.size(), 5);
    ASSERT_EQ(twoAtOnce.finals.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(oneThread.finals[i].isNull());
        ASSERT_FALSE(oneThread.drafts[i].isNull());
        EXPECT_EQ(workers.finals[i], oneThread.finals[i]);
        EXPECT_EQ(workers.drafts[i], oneThread.drafts[i]);
        EXPECT_EQ(twoAtOnce.finals[i], oneThread.finals[i]);
        EXPECT_EQ(twoAtOnce.drafts[i], oneThread.drafts[i]);
    }
    // Turned a quarter: the 900 x 700 picture is stored upright as 700 wide.
    EXPECT_LT(oneThread.finals[0].width(), oneThread.finals[0].height());
}

TEST(ImportFromDiskWorkers, PreparedBitmapsEqualWhatTheJobStoresItself)
{
    // The worker's bitmaps against the job's own storing of the same loaded picture, with
    // and without a final bitmap, reduced and full size.
    struct Case {
        const char *name;
        bool previewOnly;
        std::uint32_t finalBudget;
        bool resizeOnly;
    };
    const Case cases[] = {
        {"reduced", false, 150000, false},
        {"full size", false, 0, false},
        {"resized only", false, 150000, true},
        {"preview only", true, 150000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        imagejob::ImageJob job;
        job.doc->SetStoredImageSize(c.finalBudget);
        job.doc->SetPreviewBitmapSize(12000);
        job.options->resizeDraftOnly = c.resizeOnly;
        QTemporaryDir dir;
        const QString path = dir.filePath("IMG_1.jpg");
        ASSERT_TRUE(Grainy(640, 480, 7).save(path, "JPEG", 92));

        IMPORT_SNAPSHOT snapshot;
        snapshot.previewOnly = c.previewOnly;
        snapshot.correction.quarterTurns = 3;
        snapshot.correction.flipVertical = true;
        snapshot.budgets.finalBytes = c.finalBudget;
        snapshot.budgets.keepsFinal = !c.previewOnly;
        snapshot.budgets.draftBytes = 12000;
        snapshot.budgets.resizeOnly = c.resizeOnly;
        const IMPORT_LOAD loaded = LoadImageForImport(path, snapshot, nullptr);
        ASSERT_NE(loaded.bitmap, nullptr);

        const PREPARED_IMAGE_BITMAPS prepared = JobStoredBitmaps::PrepareImageBitmaps(
            loaded.bitmap, c.previewOnly, snapshot.correction, c.finalBudget, 12000, c.resizeOnly);
        ASSERT_TRUE(prepared.made);
        const IMAGEBITMAP stored = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(loaded.bitmap, c.previewOnly,
                                                                                     snapshot.correction, &prepared);
        // Stored as they were made, not made again.
        EXPECT_EQ(stored.draft, prepared.draft);
        const QString viaWorker = stored.id;
        const QString byJob =
            JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(loaded.bitmap, c.previewOnly, snapshot.correction).id;

        EXPECT_EQ(imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(viaWorker, false)),
                  imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(byJob, false)));
        // Byte for byte: the streams made in memory are the streams the job writes.
        for (const char *stream : {"@Bitmap-Draft", "@Bitmap-Final"}) {
            const QByteArray made = StoredImageStreamBytes(*job.doc, viaWorker, QLatin1String(stream));
            EXPECT_EQ(made, StoredImageStreamBytes(*job.doc, byJob, QLatin1String(stream))) << stream;
            EXPECT_EQ(made.isEmpty(), c.previewOnly && QLatin1String(stream) == QLatin1String("@Bitmap-Final"))
                << stream;
        }
        if (c.previewOnly) {
            EXPECT_THROW(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(viaWorker, true), CMyException);
        } else {
            const QImage final = imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(viaWorker, true));
            EXPECT_EQ(final, imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(byJob, true)));
            EXPECT_EQ(final.size(), c.finalBudget == 0 ? QSize(480, 640) : QSize(193, 258));
        }
    }
}

TEST(ImportFromDiskWorkers, BudgetsChangedWhileFilesArePreparedAreHonoured)
{
    DiskImport t;
    for (int i = 1; i <= 4; ++i)
        GrainyJpeg(t, QStringLiteral("IMG_%1.jpg").arg(i), 400, 300, i);
    t.AddFolder(t.files.path());
    t.doc->SetStoredImageSize(90000);
    // After the first insertion the job's final budget shrinks; the files prepared for the
    // old one must be stored for the new one.
    t.log->onAdded = [&] { t.doc->SetStoredImageSize(22500); };
    UseLookAhead(t, 3);
    ASSERT_TRUE(t.RunImport());
    ASSERT_EQ(JobImageOperations::Of(*t.doc).GetImageCount(), 4);
    CImagesList &list = JobImages::Of(*t.doc).GetImagesList();
    const QImage first = imagejob::Pixels(JobStoredBitmaps::Of(*t.doc).ReadStoredBitmap(list.GetAt(0)->id, true));
    EXPECT_EQ(first.size(), QSize(200, 150));
    for (int i = 1; i < 4; ++i) {
        const QImage final = imagejob::Pixels(JobStoredBitmaps::Of(*t.doc).ReadStoredBitmap(list.GetAt(i)->id, true));
        EXPECT_EQ(final.size(), QSize(100, 75)) << i;
    }
}

TEST(ImportFromDiskWorkers, StoredStreamsOfImportedPicturesKeepTheirBytes)
{
    // What an import stores, pinned: how the pictures are decoded, scaled and deflated may
    // change, the bytes of the final and draft streams may not (jobs made before and after
    // must stay alike, and a picture's id depends on nothing else). Digests of the streams as
    // the import from disk stores them, made with this program's libraries (libjpeg-turbo, Qt's
    // scaling, libdeflate); the pictures are JPEGs of fixed pixels written by Qt, so a change of
    // one of those libraries may change them too. Cases: a camera-like picture decoded at half
    // size and scaled through the 32-bit path; the same turned and flipped; a grey picture; a
    // small one kept at full size; the quick resize; a preview-only import.
    struct Case {
        const char *name;
        int width, height;
        bool grey;
        std::uint32_t finalBudget, draftBudget;
        int turns;
        bool flipHorizontal, resizeOnly, previewOnly;
        const char *finalMd5; // empty: no final stream
        const char *draftMd5;
    };
    const Case cases[] = {
        {"camera picture", 2400, 1800, false, 1500000, 65536, 0, false, false, false, "774bec310b6cffa23219c48675072ec0",
         "e923d30af5191fe4c2769806fa5cecfc"},
        {"turned and flipped", 2400, 1800, false, 1500000, 65536, 1, true, false, false, "491ca9a8060bfb042d283161b6128496",
         "644ef93f194b42f9f8fc5c87719acc39"},
        {"grey", 1000, 800, true, 300000, 20000, 0, false, false, false, "185aa5588b0119ced9204249e9a7826f",
         "e20e391e787e06d1eba1653c67170fc9"},
        {"full size", 300, 200, false, 0, 20000, 0, false, false, false, "c49c92b137f4356769fd74de773255e2",
         "cfbb874fcbb5314863188e5788cba783"},
        {"quick resize", 1200, 900, false, 400000, 30000, 0, false, true, false, "0ab98c6c1564cd2ade74c1fee0bba084",
         "0aa13bbb905e2f625756a44f49b41426"},
        {"preview only", 1200, 900, false, 400000, 30000, 0, false, false, true, "", "10287b95d7fa32f847f3a4a68e897311"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskImport t;
        CImageFromDiskSettings &s = CImageFromDiskSettings::Get();
        s.Rotate = c.turns;
        s.FlipHorizontal = c.flipHorizontal;
        s.Reference = c.previewOnly;
        t.doc->SetStoredImageSize(c.finalBudget);
        t.doc->SetPreviewBitmapSize(c.draftBudget);
        t.options->resizeDraftOnly = c.resizeOnly;
        QImage picture = Grainy(c.width, c.height, 11);
        if (c.grey)
            picture = picture.convertToFormat(QImage::Format_Grayscale8);
        ASSERT_TRUE(picture.save(t.files.filePath("IMG_1.jpg"), "JPEG", 92));
        t.AddFolder(t.files.path());
        ASSERT_TRUE(t.RunImport());
        CImagesList &list = JobImages::Of(*t.doc).GetImagesList();
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetAt(0)->number, 1);
        const QString id = list.GetAt(0)->id;
        auto digest = [&](const char *stream) {
            const QByteArray bytes = StoredImageStreamBytes(*t.doc, id, QLatin1String(stream));
            return bytes.isEmpty() ? std::string()
                                   : QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
        };
        EXPECT_EQ(digest("@Bitmap-Final"), c.finalMd5);
        EXPECT_EQ(digest("@Bitmap-Draft"), c.draftMd5);
    }
}
