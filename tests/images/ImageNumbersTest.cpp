// Image numbers stay unique: an image placed behind a gap in the numbering takes a number no
// image holds, a save never writes a list that the open refuses, and a job file that holds
// one number twice opens (read only, the damage named) instead of being lost.

#include "ImageOperationsFixture.h"
#include "common/MyException.h"
#include "images/ImagesList.h"
#include "images/ImportState.h"
#include "images/JobImageOperations.h"

#include <gtest/gtest.h>

#include <set>

using namespace imageops;

namespace imagenumbers {

/// The Open and Save As dialogs answered with a path, and every message box written down.
class AnsweringApplication : public HeadlessJobApplication
{
public:
    bool PromptForJobFileName(const QString &title, bool save, QString &path) override
    {
        if (save)
            return HeadlessJobApplication::PromptForJobFileName(title, save, path);
        path = nextOpenPath;
        return !path.isEmpty();
    }
    JobAnswer MessageBox(const QString &text, JobBox kind) override
    {
        boxes << text;
        return HeadlessJobApplication::MessageBox(text, kind);
    }
    QString nextOpenPath;
    QStringList boxes;
};

/// The numbers of the list in list order.
std::vector<std::int32_t> Numbers(CTheDocument &doc)
{
    std::vector<std::int32_t> out;
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i)->number);
    return out;
}

/// Imports a picture as the import from disk and the hot sources hand it over.
void Import(CTheDocument &doc, const QString &name, int width = 12)
{
    JobImageOperations::Of(doc).AddImportedImage(0, imagejob::Picture(width, 8), name, false, {});
}

/// A job of three imported images saved once, whose second image was then taken out without
/// closing the gap: numbers 1 and 3 in a sequentially numbered job.
struct GapJob : OpsJob {
    GapJob()
    {
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            Import(*doc, QString::fromLatin1(name));
        path = Save();
        JobImageOperations::Of(*doc).RemoveImage(Id(*this, 2));
        EXPECT_EQ(Numbers(*doc), (std::vector<std::int32_t>{1, 3}));
    }
    QString path;
};

} // namespace imagenumbers

using namespace imagenumbers;

// Every position of an insertion behind the gap: the new image follows the number in front of
// it and the images behind move up, so no number is held twice; the job saved then reopens.
TEST(ImageNumbers, InsertionBehindAGapTakesANumberNoImageHolds)
{
    const struct {
        int position;
        int added;
        QStringList layout;
    } cases[] = {
        {-1, 4, {"1:a.jpg", "3:c.jpg", "4:new.jpg"}},
        {2, 4, {"1:a.jpg", "3:c.jpg", "4:new.jpg"}},
        {1, 2, {"1:a.jpg", "2:new.jpg", "4:c.jpg"}},
        {0, 1, {"1:new.jpg", "2:a.jpg", "4:c.jpg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        GapJob job;
        EventLog log(*job.doc);
        JobImageOperations::Of(*job.doc)
            .InsertImage(c.position, job.Store(), QStringLiteral("new.jpg"), false, {});
        EXPECT_EQ(job.Layout(), c.layout);
        const QString added = QStringLiteral("Added %1").arg(c.added);
        EXPECT_EQ(log.Only(QStringLiteral("Added")), QStringList{added});
        // The match table holds each number once, the new one with its own row.
        const std::vector<std::int32_t> rows = job.RowNumbers();
        std::multiset<std::int32_t> held(rows.begin(), rows.end());
        for (std::int32_t n : Numbers(*job.doc))
            EXPECT_EQ(held.count(n), 1u) << n;

        job.Save();
        const std::vector<std::int32_t> numbers = Numbers(*job.doc);
        ASSERT_TRUE(job.doc->CloseFile());
        imagejob::Reader reader(job.path);
        ASSERT_TRUE(reader.opened);
        EXPECT_EQ(Numbers(*reader.doc), numbers);
        EXPECT_FALSE(reader.doc->IsReadOnly());
    }
}

// A removal of several images that fails part way (an id the job no longer holds) still closes
// the gaps of the images it took out.
TEST(ImageNumbers, ARemovalThatFailsPartWayStillClosesTheGaps)
{
    OpsJob job;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        Import(*job.doc, QString::fromLatin1(name));
    ID_LIST ids;
    ids.Add(Id(job, 2));
    ids.Add(QStringLiteral("GONE"));
    ids.Add(Id(job, 3));
    EXPECT_THROW(JobImageOperations::Of(*job.doc).RemoveImages(ids), CMyException);
    EXPECT_EQ(job.Layout(), (QStringList{"1:a.jpg", "2:c.jpg", "3:d.jpg"}));
    Import(*job.doc, QStringLiteral("e.jpg"));
    EXPECT_EQ(job.Layout(), (QStringList{"1:a.jpg", "2:c.jpg", "3:d.jpg", "4:e.jpg"}));
}

// A job file whose sequential numbers skip one (here an indexed job's file with its numbering
// switched, as a file written elsewhere may come): the open takes it as it is, and what the
// user adds next (an import from disk or from the clipboard) goes past the gap, so the job
// saved afterwards opens again.
TEST(ImageNumbers, AJobWhoseNumbersSkipTakesImportsPastTheGapAndStillOpensAfterSave)
{
    OpsJob job;
    const QString path = job.Path(QStringLiteral("Skips.vqk"));
    {
        OpsJob made;
        made.doc->SetImagesIndexed(true);
        JobImageOperations::Of(*made.doc).AddImportedImage(1, imagejob::Picture(10, 6), "IMG_0001.jpg", false, {});
        JobImageOperations::Of(*made.doc).AddImportedImage(3, imagejob::Picture(10, 6), "IMG_0003.jpg", false, {});
        made.doc->SetImagesIndexed(false);
        made.app.nextSavePath = path;
        ASSERT_TRUE(made.doc->SaveFileAs());
    }
    ASSERT_TRUE(job.doc->OpenFile(path, false));
    ASSERT_FALSE(job.doc->AreImagesIndexed());
    ASSERT_EQ(Numbers(*job.doc), (std::vector<std::int32_t>{1, 3}));
    Import(*job.doc, QStringLiteral("clipboard"));
    Import(*job.doc, QStringLiteral("disk.jpg"));
    EXPECT_EQ(job.Layout(), (QStringList{"1:IMG_0001.jpg", "3:IMG_0003.jpg", "4:clipboard", "5:disk.jpg"}));
    ASSERT_TRUE(job.doc->SaveFile());
    ASSERT_TRUE(job.doc->CloseFile());

    imagejob::Reader reader(path);
    ASSERT_TRUE(reader.opened);
    EXPECT_EQ(Numbers(*reader.doc), (std::vector<std::int32_t>{1, 3, 4, 5}));
}

// The last defence: a list that holds a number twice is not written. The save fails with the
// number named, and the job file keeps its last save, which still opens.
TEST(ImageNumbers, ASaveRefusesAListHoldingANumberTwiceAndTheFileKeepsItsLastSave)
{
    OpsJob job;
    Import(*job.doc, QStringLiteral("a.jpg"));
    Import(*job.doc, QStringLiteral("b.jpg"));
    const QString path = job.Save();
    job.Add(2, imagejob::Picture(9, 9), QStringLiteral("twice.jpg"));
    job.doc->SetModified();
    try {
        job.doc->SaveFile();
        ADD_FAILURE() << "saved";
    } catch (const CMyException &e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Two images of the job have the number 2; the job was not saved.")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(job.doc->IsModified());
    ASSERT_TRUE(job.doc->CloseFile());

    imagejob::Reader reader(path);
    ASSERT_TRUE(reader.opened);
    CImagesList &list = JobImages::Of(*reader.doc).GetImagesList();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(1)->fileName, QStringLiteral("b.jpg"));
}

// A job file that an earlier version saved with two images under one number: the Open command
// opens it read only and names the damage, the second image under a number of its own with its
// bitmap, and Save As keeps the whole job in a file that opens as any other.
TEST(ImageNumbers, AJobSavedWithANumberTwiceOpensReadOnlyAndSaveAsKeepsIt)
{
    GapJob made;
    Import(*made.doc, QStringLiteral("d.jpg"), 20);
    ASSERT_EQ(made.Layout(), (QStringList{"1:a.jpg", "3:c.jpg", "4:d.jpg"}));
    made.Save();
    // The list as the earlier version wrote it: the import took number 3 a second time.
    {
        CImagesList twice;
        CImagesList &list = JobImages::Of(*made.doc).GetImagesList();
        for (int i = 0; i < list.GetCount(); ++i) {
            CImagesList::IMAGE image = *list.GetAt(i);
            if (image.number == 4)
                image.number = 3;
            twice.Add(image);
        }
        made.doc->CloseFile();
        imagejob::WriteImagesList(made.path, twice);
    }

    AnsweringApplication app;
    app.filesPath = made.dir.path();
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    app.nextOpenPath = made.path;
    doc.OnFileOpen();
    ASSERT_TRUE(doc.IsOpen()) << app.lastError.toStdString();
    EXPECT_TRUE(doc.IsReadOnly());
    ASSERT_EQ(app.boxes.size(), 1);
    EXPECT_EQ(app.boxes.front(),
              QStringLiteral("This job file is damaged: it lacks a number of its own for one of two images numbered 3 "
                             "(that one opened as image 4). It has been opened read only, so that no save makes the "
                             "loss permanent."));
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    ASSERT_EQ(Numbers(doc), (std::vector<std::int32_t>{1, 3, 4}));
    std::set<QString> names;
    for (int i = 0; i < list.GetCount(); ++i) {
        names.insert(list.GetAt(i)->fileName);
        const auto bitmap = JobStoredBitmaps::Of(doc).ReadStoredBitmap(list.GetAt(i)->id, false);
        ASSERT_TRUE(bitmap) << i;
    }
    EXPECT_EQ(names, (std::set<QString>{"a.jpg", "c.jpg", "d.jpg"}));

    const QString kept = made.Path(QStringLiteral("Kept.vqk"));
    app.nextSavePath = kept;
    ASSERT_TRUE(doc.SaveFileAs());
    ASSERT_TRUE(doc.CloseFile());
    imagejob::Reader reader(kept);
    ASSERT_TRUE(reader.opened);
    EXPECT_FALSE(reader.doc->IsReadOnly());
    EXPECT_TRUE(reader.doc->MissingParts().isEmpty());
    EXPECT_EQ(Numbers(*reader.doc), (std::vector<std::int32_t>{1, 3, 4}));
}
