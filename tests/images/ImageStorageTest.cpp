// The images part of the job file: the "@List" stream, the bitmap streams of each image and
// their header, preview-only and read-only jobs, storage renames, and a whole job of images
// saved by one document and opened by another.

#include "ImageJobFixture.h"

#include "common/ArchiveStream.h"
#include "document/DocumentStrings.h"
#include "images/ImageCorrection.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "engine/imaging/StreamForm.h"

#include <QDir>

using namespace imagejob;

namespace {

// The length is given because the bytes contain zeros; read as a C string, the header would end
// after five bytes.
const QByteArray kBitmapHeader("\x3C\x6A\x76\x71\x3E\x00\x00\x01", 8);

// The path of a stream of one image within the job file. The storage's name is derived from the id
// by MakeImageStorageName, so tests must not put the bare id there.
QString ImagesPath(const QString &id, const QString &stream)
{
    return QStringLiteral("@Images-Individual/") + MakeImageStorageName(id) + u'/' + stream;
}

// Opening the job for writing fails with the message, no image is read and the file is left.
void ExpectOpenRefused(const QString &path, const QString &message)
{
    // Taken before the open, so that the comparison at the end covers the whole file and not just
    // the images part.
    const QByteArray before = FileBytes(path);
    HeadlessJobApplication app;
    CTheDocument reader(&app);
    InstallImagesJobPart(reader);
    try {
        reader.OpenFile(path, false);
        ADD_FAILURE() << "opened a damaged list";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.message(), message);
    }
    // A refused open leaves no half-read job behind: the document is closed and its list is empty.
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(JobImages::Of(reader).GetImagesList().GetCount(), 0);
    EXPECT_EQ(FileBytes(path), before);
}

TEST(ImageStorage, EmptyJobListIsVersionWordsAndTwelveZeroBytes)
{
    ImageJob job;
    const QString path = job.Save();
    job.doc->CloseFile();
    const QByteArray expected("\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    // Compared as hex text, so that a failure prints bytes that can be read.
    EXPECT_EQ(StreamBytes(path, QStringLiteral("@Images-Individual/@List")).toHex(' '), expected.toHex(' '));
}

// The three images cover the three cases: a stored image has a final and a draft stream, a linked
// one has only the draft, and one without a picture has neither.
TEST(ImageStorage, BitmapStreamsBeginWithTheirHeaderAndPreviewOnlyKeepsTheDraftOnly)
{
    ImageJob job;
    const QString stored = job.Add(1, Picture(40, 30), QStringLiteral("a.jpg"));
    const QString linked = job.Add(2, Picture(40, 30), QStringLiteral("/shoot/b.jpg"), true);
    const QString blank = job.Add(3, nullptr);
    const QString path = job.Save();
    job.doc->CloseFile();

    for (const QString &name : {QStringLiteral("@Bitmap-Final"), QStringLiteral("@Bitmap-Draft")})
        EXPECT_EQ(StreamBytes(path, ImagesPath(stored, name)).left(8).toHex(' '), kBitmapHeader.toHex(' ')) << name.toStdString();
    EXPECT_TRUE(StreamBytes(path, ImagesPath(linked, QStringLiteral("@Bitmap-Final"))).isNull());
    EXPECT_EQ(StreamBytes(path, ImagesPath(linked, QStringLiteral("@Bitmap-Draft"))).left(8), kBitmapHeader);
    EXPECT_TRUE(StreamBytes(path, ImagesPath(blank, QStringLiteral("@Bitmap-Draft"))).isNull());

    // What follows the header is the engine's own form of the bitmap.
    const QByteArray draft = StreamBytes(path, ImagesPath(stored, QStringLiteral("@Bitmap-Draft")));
    jvqImage::StreamPicture picture;
    ASSERT_TRUE(jvqImage::ParseStreamPicture(draft.mid(8), picture));
    // QImage also compares the pixel format, so the parsed picture is converted to the fixture's
    // format first.
    EXPECT_EQ(picture.image.convertToFormat(QImage::Format_RGB888), imaging_fixtures::Gradient(40, 30));
}

TEST(ImageStorage, ReadingAStreamWithAForeignHeaderFails)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(8, 8));
    struct Case {
        const char *name;
        QByteArray bytes;
        // The number expected in the message, which tells a failed check of the magic from a
        // failed check of the version.
        int line; // 0: the archive's end of file
    } cases[] = {
        {"other magic character", QByteArray("<jvqX\0\0\x01", 8), 1038},
        {"magic cut short", QByteArray("<jv", 3), 1038},
        {"newer version", QByteArray("<jvq>\0\0\x02", 8), 1040},
        {"version cut short", QByteArray("<jvq>\0\0", 7), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PutImageStream(*job.doc, id, QStringLiteral("@Bitmap-Draft"), c.bytes);
        // Here the magic is whole and the stream ends inside the version, so the archive throws
        // its own exception. A stream that ends inside the magic is reported as a wrong magic
        // instead.
        if (c.line == 0) {
            EXPECT_THROW(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false), jvq::TArchiveException);
            continue;
        }
        try {
            JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false);
            ADD_FAILURE() << "read a damaged stream";
        } catch (const CMyException &e) {
            EXPECT_EQ(e.hr(), E_FAIL);
            EXPECT_TRUE(e.message().contains(QStringLiteral("DocumentImages(%1)").arg(c.line))) << e.what();
        }
    }
    // The final bitmap is untouched and still reads.
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, true)), imaging_fixtures::Gradient(8, 8));
}

TEST(ImageStorage, ListOfANewerVersionFailsTheOpenAndLeavesTheFile)
{
    ImageJob job;
    job.Add(1, Picture(16, 16), QStringLiteral("one.jpg"));
    const QString path = job.Save();
    job.doc->CloseFile();

    // Rewrite "@List" with the stream version 0x0200 followed by a valid list.
    {
        std::shared_ptr<IStorage> root, images;
        ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
        ASSERT_TRUE(SUCCEEDED(root->OpenStorage(QStringLiteral("@Images-Individual"), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, images)));
        std::shared_ptr<IStream> list;
        ASSERT_TRUE(SUCCEEDED(images->OpenStream(QStringLiteral("@List"), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, list)));
        // Only the first two bytes of the stream are overwritten, low byte first, so 00 02 is
        // 0x0200. The rest stays a valid list, so the refusal can come only from the version.
        const char version[2] = {0x00, 0x02};
        std::uint32_t written = 0;
        ASSERT_TRUE(SUCCEEDED(list->Write(version, 2, &written)));
        list.reset();
        images.reset();
        // The root was opened transacted, so nothing reaches the file before this commit. The
        // stream and the inner storage are let go first.
        ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
    }
    ExpectOpenRefused(path, DocumentString(DocStr::FileTooNew));
}

// The job file finds an image's storage by its id without letter case: a list holding two ids
// that differ in case alone would give both records one picture, and removing either would
// destroy the other's pixels. The open refuses it as a damaged file and leaves the file.
TEST(ImageStorage, AListWithTwoIdsDifferingInCaseAloneFailsTheOpen)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(16, 16), QStringLiteral("one.jpg"));
    // The id must contain a capital letter; without one the twin would have exactly the same id,
    // and the test would no longer be about letter case.
    ASSERT_NE(id.toLower(), id);
    CImagesList::IMAGE twin;
    twin.id = id.toLower();
    twin.number = 2;
    twin.fileName = QStringLiteral("two.jpg");
    const QString path = job.Save();
    // The save refuses such a list; an earlier version wrote it.
    CImagesList &list = JobImages::Of(*job.doc).GetImagesList();
    list.Add(twin);
    // A copy of the list with the twin in it, taken while the job is open, for writing into the
    // file once the job is closed.
    CImagesList written;
    for (int i = 0; i < list.GetCount(); ++i)
        written.Add(*list.GetAt(i));
    EXPECT_THROW(job.doc->SaveFile(), CMyException);
    // The change is given up on purpose, so that the close has nothing left to save.
    job.doc->SetModified(false);
    job.doc->CloseFile();
    // Writes the list straight into the file, past the check that has just refused it in SaveFile.
    WriteImagesList(path, written);
    ExpectOpenRefused(path, DocumentString(DocStr::FileInvalid));
}

// The save refuses a list in which a number comes twice or two ids name one storage (letter case
// aside), and names the first image that repeats either: the number when one image does both.
TEST(ImageStorage, ASaveNamesTheFirstImageThatRepeatsANumberOrAnId)
{
    struct Case {
        const char *what;
        std::vector<std::pair<QString, std::int32_t>> images; // id, number
        QString message;
    };
    // In the first case the third image, "ida", repeats the id of the first, and the number 4
    // comes twice only at the fifth, so the message names "ida", spelled as in the repeating
    // record. In the third case one image repeats both the number 2 and the id, and the number is
    // named.
    const Case cases[] = {
        {"an id in other case before a number twice",
         {{"IDA", 1}, {"IDB", 2}, {"ida", 3}, {"IDC", 4}, {"IDD", 4}},
         QStringLiteral("An image of the job is held twice (ida); the job was not saved.")},
        {"a number twice before an id in other case",
         {{"IDA", 1}, {"IDB", 1}, {"IDC", 2}, {"idc", 3}},
         QStringLiteral("Two images of the job have the number 1; the job was not saved.")},
        {"one image repeating both", {{"IDA", 1}, {"IDB", 2}, {"idb", 2}},
         QStringLiteral("Two images of the job have the number 2; the job was not saved.")},
        {"the same id twice", {{"IDA", 1}, {"IDB", 2}, {"IDC", 3}, {"IDB", 4}},
         QStringLiteral("An image of the job is held twice (IDB); the job was not saved.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImageJob job;
        // Gives the job its file while the list is still empty and valid, so that the SaveFile
        // below fails on the list and not for want of a path.
        job.Save();
        CImagesList &list = JobImages::Of(*job.doc).GetImagesList();
        for (const auto &[id, number] : c.images) {
            CImagesList::IMAGE image;
            image.id = id;
            image.number = number;
            image.fileName = id + QStringLiteral(".jpg");
            // Marked blank, as these records have no bitmaps in the job.
            image.flags = CImagesList::FlagBlank;
            list.Add(image);
        }
        job.doc->SetModified();
        try {
            job.doc->SaveFile();
            ADD_FAILURE() << "saved";
        } catch (const CMyException &e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
        // A refused save must leave the job marked as changed, or closing it would lose the
        // changes without a word.
        EXPECT_TRUE(job.doc->IsModified());
        job.doc->SetModified(false);
    }
}

// Every save writes the images part and its list, also for a job without images: a job this
// program saved last that lacks either is damaged. It opens read only, without the images it
// cannot list, so no save writes an empty list over their pictures.
TEST(ImageStorage, AJobLackingItsImagesListOpensReadOnlyAndKeepsItsPictures)
{
    const struct {
        const char *path;
        const char *lacks;
    } cases[] = {
        {"@Images-Individual/@List", "the images list (@Images-Individual/@List)"},
        {"@Images-Individual", "the images part (@Images-Individual)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ImageJob job;
        job.Add(1, Picture(24, 16), QStringLiteral("x.jpg"));
        const QString path = job.Save();
        job.doc->CloseFile();
        {
            // One changed letter in the element's name.
            std::shared_ptr<IStorage> root, parent;
            ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
            QString name = QString::fromLatin1(c.path);
            // The element to rename lies in the root itself, or, for a path with a slash, in the
            // storage that the path names first.
            parent = root;
            if (name.contains(u'/')) {
                ASSERT_TRUE(SUCCEEDED(
                    root->OpenStorage(name.section(u'/', 0, 0), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, parent)));
                name = name.section(u'/', 1);
            }
            QString renamed = name;
            // "@List" becomes "@LZst" and "@Images-Individual" becomes "@IZages-Individual". A
            // rename keeps the data in the file, so the pictures are still there to be lost if a
            // save wrote an empty list.
            renamed[2] = QLatin1Char('Z');
            ASSERT_TRUE(SUCCEEDED(parent->RenameElement(name, renamed)));
            if (parent != root) {
                // The inner storage commits before the root, as its changes reach the file through
                // the root's commit.
                ASSERT_TRUE(SUCCEEDED(parent->Commit(STGC_DEFAULT)));
            }
            parent.reset();
            ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
        }
        const QByteArray before = FileBytes(path);

        Reader reader(path);
        ASSERT_TRUE(reader.opened);
        // Read only was not asked for here: the document decides on it because a part is missing,
        // and names that part in MissingParts.
        EXPECT_TRUE(reader.doc->IsReadOnly());
        EXPECT_EQ(reader.doc->MissingParts(), QStringList{QString::fromLatin1(c.lacks)});
        EXPECT_EQ(JobImages::Of(*reader.doc).GetImagesList().GetCount(), 0);
        // Marked as changed so that the save has a reason to write; it has to throw all the same.
        reader.doc->SetModified();
        EXPECT_THROW(reader.doc->SaveFile(), CMyException);
        // Cleared again so that the close succeeds without a save.
        reader.doc->SetModified(false);
        EXPECT_TRUE(reader.doc->CloseFile());
        EXPECT_EQ(FileBytes(path), before);
    }
}

TEST(ImageStorage, ReadOnlyJobReadsBitmapsAndNeverCreatesTheImagesPart)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(24, 16), QStringLiteral("x.jpg"));
    const QString path = job.Save();
    job.doc->CloseFile();

    {
        Reader reader(path, true);
        ASSERT_TRUE(reader.opened);
        ASSERT_TRUE(reader.doc->IsReadOnly());
        EXPECT_EQ(Pixels(JobImages::Of(*reader.doc).GetImageBitmap(id, 2)), imaging_fixtures::Gradient(24, 16));
        EXPECT_EQ(Pixels(JobImages::Of(*reader.doc).RenderImageBitmap(id)), imaging_fixtures::Gradient(24, 16));
    }

    // The same job without its images part.
    {
        std::shared_ptr<IStorage> root;
        ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
        // The part is destroyed here, not renamed, so neither the list nor the pictures are left
        // in the file.
        ASSERT_TRUE(SUCCEEDED(root->DestroyElement(QStringLiteral("@Images-Individual"))));
        ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
    }
    Reader reader(path, true);
    ASSERT_TRUE(reader.opened);
    EXPECT_EQ(JobImages::Of(*reader.doc).GetImagesList().GetCount(), 0);
    // With the part gone there is no storage to read from, and the read throws instead of giving
    // an empty bitmap.
    EXPECT_THROW(JobStoredBitmaps::Of(*reader.doc).ReadStoredBitmap(id, false), CMyException);
    reader.doc->CloseFile();
    // Looked up after the close, when anything that the reader might have written would be in the
    // file.
    EXPECT_TRUE(StreamBytes(path, QStringLiteral("@Images-Individual/@List")).isNull());
}

TEST(ImageStorage, RenameFailureThrowsAndOtherStorageFailuresAreIgnored)
{
    ImageJob job;
    const QString kept = job.Add(1, Picture(8, 8));
    // Makes a storage with bitmaps under a new id, but no record in the list. That is the state in
    // which a replacement picture waits to take over an id.
    const QString incoming = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(Picture(6, 4), false, {}).id;

    // The replace of an image: the old storage goes, the new one takes the old id's name.
    JobStoredBitmaps::Of(*job.doc).DeleteImageStorage(kept);
    // The new name is the first argument and the present one the second. CopyImageStorage takes
    // them in the same order, target before source.
    JobStoredBitmaps::Of(*job.doc).RenameImageStorage(kept, incoming);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(kept, true)), imaging_fixtures::Gradient(6, 4));

    try {
        JobStoredBitmaps::Of(*job.doc).RenameImageStorage(kept, QStringLiteral("NOSUCHIMAGE"));
        ADD_FAILURE() << "a failed rename passed silently";
    } catch (const CMyException &e) {
        // The storage's own error code is passed on, so a caller can tell a missing storage from
        // other failures.
        EXPECT_EQ(e.hr(), STG_E_FILENOTFOUND);
        EXPECT_TRUE(e.message().contains(QStringLiteral("DocumentImages"))) << e.what();
    }
    // Deleting or copying a storage that does not exist is silent, so a caller who needs to know
    // has to check for the result.
    EXPECT_NO_THROW(JobStoredBitmaps::Of(*job.doc).DeleteImageStorage(QStringLiteral("NOSUCHIMAGE")));
    EXPECT_NO_THROW(
        JobStoredBitmaps::Of(*job.doc).CopyImageStorage(QStringLiteral("COPY"), QStringLiteral("NOSUCHIMAGE")));

    JobStoredBitmaps::Of(*job.doc).CopyImageStorage(QStringLiteral("COPY"), kept);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(QStringLiteral("COPY"), false)),
              Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(kept, false)));
}

TEST(ImageStorage, BudgetsReduceTheStoredBitmapsAndCorrectionsWorkOnCopies)
{
    ImageJob job;
    // 1800 bytes at three bytes a pixel. The picture of 300 x 200 is turned to 200 x 300 first,
    // and a tenth of each side, 20 x 30, uses up exactly this budget.
    job.doc->SetPreviewBitmapSize(30 * 20 * 3);
    // 0 sets no limit for the final bitmap, so it keeps its full size and is only turned.
    job.doc->SetStoredImageSize(0);
    auto source = Picture(300, 200);
    IMPORT_ADJUST turn;
    turn.quarterTurns = 1;
    const IMAGEBITMAP stored = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(source, false, turn);
    ASSERT_TRUE(stored.draft);
    EXPECT_EQ(stored.draft->GetWidth(), 20);
    EXPECT_EQ(stored.draft->GetHeight(), 30);
    const auto final = JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(stored.id, true);
    EXPECT_EQ(final->GetWidth(), 200);
    EXPECT_EQ(final->GetHeight(), 300);
    // The caller's bitmap is not turned.
    EXPECT_EQ(Pixels(source), imaging_fixtures::Gradient(300, 200));
    // A draft store of nothing stores nothing.
    const IMAGEBITMAP none = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(nullptr, false, {});
    // An id is given out even when there is no picture, so a blank image can have a record; only
    // the reading of its bitmap fails.
    EXPECT_FALSE(none.id.isEmpty());
    EXPECT_FALSE(none.draft);
    EXPECT_THROW(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(none.id, false), CMyException);
}

TEST(ImageStorage, FailedDraftWritesAndRewritesKeepTheStoredBitmaps)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(10, 8));
    // Neither call has a picture to write, and both must throw before they touch the streams: the
    // two reads below still find the old draft and the old final bitmap.
    EXPECT_THROW(JobStoredBitmaps::Of(*job.doc).WriteDraftBitmap(id, nullptr), ComError);
    EXPECT_THROW(JobStoredBitmaps::Of(*job.doc).RewriteImageBitmaps(id, false, {}, nullptr), ComError);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false)), imaging_fixtures::Gradient(10, 8));
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, true)), imaging_fixtures::Gradient(10, 8));

    // Rewriting as preview only drops the final bitmap and shortens the draft stream.
    JobStoredBitmaps::Of(*job.doc).RewriteImageBitmaps(id, true, {}, Picture(3, 2));
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false)), imaging_fixtures::Gradient(3, 2));
    EXPECT_THROW(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, true), CMyException);
}

TEST(ImageStorage, StorageCopiedFromAnotherJob)
{
    ImageJob other;
    const QString id = other.Add(1, Picture(9, 7));
    const QString path = other.Save();
    other.doc->CloseFile();
    // The source job is open read only, which is enough because the copy only reads from it.
    Reader source(path, true);
    ASSERT_TRUE(source.opened);

    ImageJob job;
    // The storage keeps its id in the new job, and both of its streams come along.
    JobStoredBitmaps::Of(*job.doc).CopyImageStorageFrom(*source.doc, id);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, true)), imaging_fixtures::Gradient(9, 7));
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false)), imaging_fixtures::Gradient(9, 7));
    // An id that is missing from another job throws, unlike CopyImageStorage within one job, which
    // passes over it.
    EXPECT_THROW(JobStoredBitmaps::Of(*job.doc).CopyImageStorageFrom(*source.doc, QStringLiteral("NOSUCH")),
                 CMyException);
}

// Records in the archive form, for comparing two jobs field by field.
QByteArray RecordBytes(const CImagesList::IMAGE &image)
{
    jvq::TArchiveMemory ar;
    WriteImageRecord(ar, image);
    // The constructor copies the bytes, which is needed because the archive's memory ends with
    // this function.
    return QByteArray(reinterpret_cast<const char *>(ar.Data()), int(ar.Length()));
}

// The remainder of n by 4 gives five images of each kind. The first document stays open as the
// reference, and the second is compared with it by record, by draft and larger bitmap, and by
// rendered picture.
TEST(ImageStorage, TwentyImagesSavedAndOpenedByASecondDocumentAreEqual)
{
    ImageJob job;
    // 900 bytes, less than even the smallest picture takes (41 x 31 x 3 is 3813), so each draft is
    // really reduced and differs from the final bitmap.
    job.doc->SetPreviewBitmapSize(20 * 15 * 3);
    QDir(job.dir.path()).mkpath(QStringLiteral("Shoot"));
    for (int n = 1; n <= 20; ++n) {
        // The size depends on n, so no two pictures are alike and a mix-up of two images shows in
        // the comparison.
        const auto picture = Picture(40 + n, 30 + n);
        switch (n % 4) {
        case 0: { // adjusted
            const QString id = job.Add(n, picture, QStringLiteral("IMG_%1.JPG").arg(n));
            CImagesList::IMAGE *image = JobImages::Of(*job.doc).GetImagesList().Get(id);
            // These edits go straight into the record in the list. The stored bitmaps are not
            // written again, so the changes reach the file only through the list written by the
            // save.
            image->colorCorrect.intensity = n;
            image->EditChromaKey().enabled = 1;
            image->EditChromaKey().baseColor = 1;
            image->EditChromaKey().areas1 = {{1, n, 2, 3, 4}};
            image->rotation = -5 * n;
            image->cropScale = {0.1 * n, 0.2, 1.5};
            // The flags are added to those that Add has set, not put in their place.
            image->flags |= CImagesList::FlagTagged | CImagesList::FlagOff;
            break;
        }
        case 1: { // corrected at import
            IMPORT_ADJUST adjust;
            // For n = 1, 5, 9, 13 and 17 this gives 1, 2, 0, 1 and 2 quarter turns, so the flip is
            // tested with and without a turn.
            adjust.quarterTurns = n % 3;
            adjust.flipHorizontal = 1;
            job.Add(n, picture, QStringLiteral("IMG_%1.JPG").arg(n), false, adjust);
            break;
        }
        case 2: { // preview only, linked to a file on disk
            const QString file = job.dir.filePath(QStringLiteral("Shoot/IMG_%1.png").arg(n));
            // The file has to exist, because the full picture of a linked image is read from disk.
            // It holds the same pixels as the bitmap handed to Add.
            ASSERT_TRUE(imaging_fixtures::Gradient(40 + n, 30 + n).save(file));
            IMPORT_ADJUST adjust;
            adjust.flipVertical = 1;
            job.Add(n, picture, file, true, adjust);
            break;
        }
        default: // blank placeholder
            job.Add(n, nullptr);
            break;
        }
    }
    // The second document opens a copy: the first one keeps its job open to compare with.
    const QString copy = job.Path(QStringLiteral("Copy.vqk"));
    // The job is saved before the copy is made, as Save returns the path to copy from. The linked
    // images lie at absolute paths, so the copy finds them as well.
    ASSERT_TRUE(QFile::copy(job.Save(), copy));

    Reader reader(copy);
    ASSERT_TRUE(reader.opened);
    CImagesList &mine = JobImages::Of(*job.doc).GetImagesList();
    CImagesList &theirs = JobImages::Of(*reader.doc).GetImagesList();
    // Has to stop the test on a difference, since the loop reads 20 records from both lists
    // through pointers.
    ASSERT_EQ(theirs.GetCount(), 20);
    for (int i = 0; i < 20; ++i) {
        const CImagesList::IMAGE &a = *mine.GetAt(i);
        const CImagesList::IMAGE &b = *theirs.GetAt(i);
        SCOPED_TRACE(a.number);
        EXPECT_EQ(RecordBytes(a), RecordBytes(b));
        if (a.flags & CImagesList::FlagBlank) {
            // A blank image gives a null bitmap, both from the store and when rendered, and not an
            // exception.
            EXPECT_FALSE(JobImages::Of(*reader.doc).GetImageBitmap(b.id, 2));
            EXPECT_FALSE(JobImages::Of(*reader.doc).RenderImageBitmap(b.id));
            continue;
        }
        EXPECT_EQ(Pixels(JobImages::Of(*reader.doc).GetImageBitmap(b.id, 0)),
                  Pixels(JobImages::Of(*job.doc).GetImageBitmap(a.id, 0)));
        EXPECT_EQ(Pixels(JobImages::Of(*reader.doc).GetImageBitmap(b.id, 2)),
                  Pixels(JobImages::Of(*job.doc).GetImageBitmap(a.id, 2)));
        const QImage rendered = Pixels(JobImages::Of(*reader.doc).RenderImageBitmap(b.id));
        // Checked on its own because two null images compare as equal, so a rendering that failed
        // in both documents would otherwise pass.
        EXPECT_FALSE(rendered.isNull());
        EXPECT_EQ(rendered, Pixels(JobImages::Of(*job.doc).RenderImageBitmap(a.id)));
    }
}

} // namespace
