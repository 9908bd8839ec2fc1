// A full disk or a failing device at any write or sync while pictures are stored in a job and
// the job is saved: the picture whose storing fails is absent, a save that fails says so, and
// the next save writes a job that opens read-write with everything the user saw.

#include "ImageJobFixture.h"

#include "images/JobImageAdjustments.h"
#include "support/StorageFaults.h"

#include <QCryptographicHash>

#include <cerrno>
#include <string>

namespace {

using storagefaults::StorageFaults;

// A picture for each image number: the stored bitmaps' streams lie on both sides of the
// mini-stream cutoff, and most of them grow across it while they are written.
std::shared_ptr<jvqImage::IBitmap> SavePicture(int number)
{
    return imagejob::Picture(20 + 7 * (number % 9), 18 + 5 * (number % 7));
}

QString SavePixelsDigest(const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    const QImage image = imagejob::Pixels(bitmap);
    if (image.isNull())
        return QStringLiteral("none");
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 3));
    return QStringLiteral("%1x%2 %3").arg(image.width()).arg(image.height()).arg(QString::fromLatin1(hash.result().toHex()));
}

// What the user sees of the job's images: each record, and the pixels of its stored bitmaps.
std::string SaveFaultsImagesState(CTheDocument &doc)
{
    QStringList lines;
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CImagesList::IMAGE &image = *list.GetAt(i);
        QString line = QStringLiteral("%1 %2 %3").arg(image.number).arg(image.id).arg(image.flags);
        if (!(image.flags & CImagesList::FlagBlank)) {
            try {
                line += QStringLiteral(" final ")
                        + SavePixelsDigest(JobStoredBitmaps::Of(doc).ReadStoredBitmap(image.id, true));
                line += QStringLiteral(" draft ")
                        + SavePixelsDigest(JobStoredBitmaps::Of(doc).ReadStoredBitmap(image.id, false));
            } catch (const std::exception &e) {
                line += QStringLiteral(" unreadable: ") + QString::fromUtf8(e.what());
            }
        }
        lines << line;
    }
    return lines.join('\n').toStdString();
}

// A job opened from its file for writing, as the Open command opens it.
struct OpenedJob {
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    bool opened = false;
    std::string error;

    explicit OpenedJob(const QString &path, bool readOnly = false)
    {
        doc = std::make_unique<CTheDocument>(&app);
        InstallImagesJobPart(*doc);
        JobImages::Of(*doc).Store().SetOptions(std::make_shared<ImageOptionValues>());
        try {
            opened = doc->OpenFile(path, readOnly) && doc->IsReadOnly() == readOnly;
        } catch (const std::exception &e) {
            error = e.what();
        }
    }

    // Stores the picture as a new image and lists it, as an import does; false when storing
    // fails (the image is then not listed).
    bool Add(std::int32_t number, const std::shared_ptr<jvqImage::IBitmap> &bitmap)
    {
        CImagesList::IMAGE image;
        try {
            image.id = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(bitmap, false, {}).id;
        } catch (const std::exception &e) {
            EXPECT_STRNE(e.what(), "") << "a failure without words";
            return false;
        }
        image.number = number;
        image.flags = CImagesList::FlagReplaced | (bitmap ? 0u : std::uint32_t(CImagesList::FlagBlank));
        JobImages::Of(*doc).GetImagesList().Add(image);
        return true;
    }

    // Saves; false with the failure's words when the save fails.
    bool Save(QString *why = nullptr)
    {
        try {
            return doc->SaveFile();
        } catch (const std::exception &e) {
            if (why)
                *why = QString::fromUtf8(e.what());
            return false;
        }
    }
};

// The edit: six pictures and sixty blank placeholders, so that the images list grows past
// the cutoff at the save.
void StorePicturesAndGrowTheList(OpenedJob &job)
{
    for (int n = 10; n < 16; ++n)
        job.Add(n, SavePicture(n));
    for (int n = 100; n < 160; ++n)
        job.Add(n, nullptr);
}

// A saved job of three pictures, and fresh copies of it to work on.
struct BaseJobCopies {
    QTemporaryDir dir;
    QString base;

    // Saves a job of pictures 1 to 3, each made by `picture`.
    void Make(std::shared_ptr<jvqImage::IBitmap> (*picture)(int number))
    {
        imagejob::ImageJob made;
        for (int n = 1; n <= 3; ++n)
            made.Add(n, picture(n));
        const QString path = made.Save(QStringLiteral("Base.vqk"));
        ASSERT_FALSE(path.isEmpty());
        made.doc.reset();
        ASSERT_TRUE(dir.isValid());
        base = dir.filePath(QStringLiteral("Base.vqk"));
        ASSERT_TRUE(QFile::copy(path, base));
    }

    QString Work()
    {
        const QString path = dir.filePath(QStringLiteral("Work.vqk"));
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(base, path));
        return path;
    }
};

class JobSaveFaults : public ::testing::Test {
protected:
    void SetUp() override { copies.Make(SavePicture); }
    QString Work() { return copies.Work(); }

    // The calls of the kind that the edit and its save make.
    int CountCalls(StorageFileCall kind)
    {
        OpenedJob job(Work());
        EXPECT_TRUE(job.opened);
        StorageFaults count(kind, 0, 0);
        StorePicturesAndGrowTheList(job);
        EXPECT_TRUE(job.Save());
        return count.Calls();
    }

    // The edit and its save with the call numbered `at` failing; then a save without failures.
    // Returns what the user saw at that save.
    std::string EditWithFault(const QString &path, StorageFileCall kind, int at, int err)
    {
        OpenedJob job(path);
        EXPECT_TRUE(job.opened);
        const std::string before = SaveFaultsImagesState(*job.doc);
        {
            StorageFaults faults(kind, at, err);
            StorePicturesAndGrowTheList(job);
            QString why;
            if (!job.Save(&why)) {
                EXPECT_FALSE(why.isEmpty()) << "a failed save without words";
            }
            EXPECT_TRUE(faults.Fired());
        }
        // Whatever failed, the file on disk is a compound file that opens.
        std::shared_ptr<IStorage> raw;
        EXPECT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_NONE, raw), S_OK);
        raw.reset();
        const std::string seen = SaveFaultsImagesState(*job.doc);
        EXPECT_EQ(seen.find("unreadable"), std::string::npos) << seen;
        EXPECT_TRUE(seen.rfind(before, 0) == 0) << "the images the job had are kept";
        QString why;
        EXPECT_TRUE(job.Save(&why)) << why.toStdString();
        return seen;
    }

    void ExpectReopensAs(const QString &path, const std::string &seen)
    {
        OpenedJob again(path);
        ASSERT_TRUE(again.opened) << "the job does not open read-write: " << again.error;
        EXPECT_EQ(SaveFaultsImagesState(*again.doc), seen);
    }

    BaseJobCopies copies;
};

// The k-th write of the edit and its save fails, for every k, with ENOSPC and with EIO.
TEST_F(JobSaveFaults, AWriteFailingAtAnyStepLeavesAJobThatOpensWithWhatTheUserSaw)
{
    const int writes = CountCalls(StorageFileCall::Write);
    ASSERT_GE(writes, 5);
    for (const int err : {ENOSPC, EIO}) {
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE(testing::Message() << (err == ENOSPC ? "ENOSPC" : "EIO") << " at write " << k << " of "
                                            << writes);
            const QString path = Work();
            const std::string seen = EditWithFault(path, StorageFileCall::Write, k, err);
            ExpectReopensAs(path, seen);
        }
    }
}

// Each sync of the save fails; the one right after the header leaves the file holding the new
// state, and the next save, failing at any of its writes before its header, must not have
// written over that state's sectors.
TEST_F(JobSaveFaults, ASyncFailingAtTheSaveAndTheSaveAfterIt)
{
    const int syncs = CountCalls(StorageFileCall::Sync);
    ASSERT_GE(syncs, 2);
    for (int k = 1; k <= syncs; ++k) {
        SCOPED_TRACE(testing::Message() << "sync " << k << " of " << syncs);
        const QString path = Work();
        ExpectReopensAs(path, EditWithFault(path, StorageFileCall::Sync, k, EIO));
    }

    // The header's sync fails, then the next save (after one more picture) fails at each of
    // its writes in turn.
    int secondWrites = 0;
    for (int k = 0; k <= secondWrites; ++k) {
        SCOPED_TRACE(testing::Message() << "second save failing at write " << k);
        const QString path = Work();
        OpenedJob job(path);
        ASSERT_TRUE(job.opened);
        {
            StorageFaults faults(StorageFileCall::Sync, syncs, EIO);
            StorePicturesAndGrowTheList(job);
            EXPECT_FALSE(job.Save());
            ASSERT_TRUE(faults.Fired());
        }
        const std::string first = SaveFaultsImagesState(*job.doc);
        ASSERT_TRUE(job.Add(20, SavePicture(20)));
        const std::string second = SaveFaultsImagesState(*job.doc);
        if (k == 0) {
            StorageFaults count(StorageFileCall::Write, 0, 0);
            ASSERT_TRUE(job.Save());
            secondWrites = count.Calls() - 1; // all but the header
            ASSERT_GE(secondWrites, 2);
        } else {
            {
                StorageFaults faults(StorageFileCall::Write, k, ENOSPC);
                EXPECT_FALSE(job.Save());
            }
            // The file holds the state the first save's header made (read from a copy: the
            // job holds the file).
            {
                const QString copy = copies.dir.filePath(QStringLiteral("Copy.vqk"));
                QFile::remove(copy);
                ASSERT_TRUE(QFile::copy(path, copy));
                OpenedJob reader(copy, true);
                ASSERT_TRUE(reader.opened) << reader.error;
                EXPECT_EQ(SaveFaultsImagesState(*reader.doc), first);
            }
            QString why;
            ASSERT_TRUE(job.Save(&why)) << why.toStdString();
        }
        job.doc.reset();
        ExpectReopensAs(path, second);
    }
}

} // namespace

namespace {

// A picture that deflate cannot shrink: its stored streams are tens of kilobytes, past the
// mini-stream cutoff, so rewriting them reaches the file sector by sector.
std::shared_ptr<jvqImage::IBitmap> NoisePicture(int w, int h, std::uint32_t seed)
{
    QImage image(w, h, QImage::Format_RGB888);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < 3 * w; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = uchar(state >> 24);
        }
    }
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// Each image's quarter turns with the pixels of its stored bitmaps: a turn that is recorded
// but not stored (or stored but not recorded) shows.
std::string RewriteFaultsState(CTheDocument &doc)
{
    std::string state = SaveFaultsImagesState(doc);
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i)
        state += "\nturns " + std::to_string(list.GetAt(i)->GetCorrection().quarterTurns);
    return state;
}

struct StoredPictureEdit {
    const char *name;
    void (*edit)(CTheDocument &doc, const QString &id);
};

void PrintTo(const StoredPictureEdit &edit, std::ostream *out)
{
    *out << edit.name;
}

const StoredPictureEdit kStoredPictureEdits[] = {
    {"a quarter turn", [](CTheDocument &doc, const QString &id) { JobImageAdjustments::Of(doc).RotateImageRight(id); }},
    {"a half turn", [](CTheDocument &doc, const QString &id) { JobImageAdjustments::Of(doc).RotateImage180(id); }},
    {"a new bitmap", [](CTheDocument &doc, const QString &id) {
         JobImageAdjustments::Of(doc).ReplaceImageBitmap(id, NoisePicture(190, 150, 77));
     }},
    // Its streams shrink below the mini-stream cutoff.
    {"a small bitmap", [](CTheDocument &doc, const QString &id) {
         JobImageAdjustments::Of(doc).ReplaceImageBitmap(id, imagejob::Picture(24, 20));
     }},
};

class StoredPictureRewriteFaults : public ::testing::TestWithParam<StoredPictureEdit> {
protected:
    void SetUp() override
    {
        copies.Make([](int n) { return NoisePicture(160 + 10 * n, 120, std::uint32_t(n)); });
    }
    QString Work() { return copies.Work(); }

    static QString SecondImage(CTheDocument &doc) { return JobImages::Of(doc).GetImagesList().GetAt(1)->id; }

    // The edit, its save and the reopen without failures; the state before and after the edit
    // and the count of writes the edit and its save make.
    void Unfailed(std::string &before, std::string &after, int &writes)
    {
        const QString path = Work();
        OpenedJob job(path);
        ASSERT_TRUE(job.opened) << job.error;
        before = RewriteFaultsState(*job.doc);
        StorageFaults count(StorageFileCall::Write, 0, 0);
        GetParam().edit(*job.doc, SecondImage(*job.doc));
        after = RewriteFaultsState(*job.doc);
        ASSERT_TRUE(job.Save());
        writes = count.Calls();
    }

    BaseJobCopies copies;
};

// The k-th write of the edit or of the save after it fails, for every k: the picture is the
// old one or the new one, whole, its record agrees with it, and the job reopens as it was saved.
TEST_P(StoredPictureRewriteFaults, AFailedWriteKeepsThePictureWhole)
{
    std::string before, after;
    int writes = 0;
    Unfailed(before, after, writes);
    ASSERT_NE(before, after);
    ASSERT_GE(writes, 3);
    for (const int err : {ENOSPC, EIO}) {
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE(testing::Message() << GetParam().name << ", " << (err == ENOSPC ? "ENOSPC" : "EIO")
                                            << " at write " << k << " of " << writes);
            const QString path = Work();
            std::string seen;
            {
                OpenedJob job(path);
                ASSERT_TRUE(job.opened) << job.error;
                {
                    StorageFaults faults(StorageFileCall::Write, k, err);
                    try {
                        GetParam().edit(*job.doc, SecondImage(*job.doc));
                    } catch (const std::exception &e) {
                        EXPECT_STRNE(e.what(), "") << "a failure without words";
                    }
                    job.Save();
                    EXPECT_TRUE(faults.Fired());
                }
                seen = RewriteFaultsState(*job.doc);
                EXPECT_TRUE(seen == before || seen == after) << seen;
                QString why;
                EXPECT_TRUE(job.Save(&why)) << why.toStdString();
            }
            OpenedJob again(path);
            ASSERT_TRUE(again.opened) << again.error;
            EXPECT_EQ(RewriteFaultsState(*again.doc), seen);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, StoredPictureRewriteFaults, ::testing::ValuesIn(kStoredPictureEdits),
                         [](const testing::TestParamInfo<StoredPictureEdit> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (*c != ' ')
                                     name += *c;
                             return name;
                         });

} // namespace
