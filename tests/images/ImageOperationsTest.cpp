// Inserting, placing, replacing, importing, removing and duplicating images: the order of
// image and match-table events, the numbering, the import position and the stored bitmaps.

#include "ImageOperationsFixture.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

using imageops::EventLog;
using imageops::OpsJob;

namespace {

// Builds the "number:name" strings that Layout() returns for a list numbered from 1 without gaps,
// so {"a", "b"} becomes "1:a" and "2:b". Indexed jobs can have gaps, so their expected layout has
// to be written out instead.
QStringList Numbered(const QStringList &names)
{
    QStringList out;
    for (int i = 0; i < names.size(); ++i)
        out << QStringLiteral("%1:%2").arg(i + 1).arg(names[i]);
    return out;
}

} // namespace

// Inserts at place 2 of five images. Places count from 0 and numbers from 1, so the new image gets
// number 3 and the old 3, 4 and 5 become 4, 5 and 6. The log is attached after Fill, so it holds
// the events of this one insertion.
TEST(ImageOperations, InsertMovesHighestNumbersFirstThenAddsWithItsRow)
{
    OpsJob job;
    job.Fill(5);
    EventLog log(*job.doc);
    const QString id = job.Store();
    // Fill and Store have already worked on the job, so the flag is cleared here. The IsModified
    // check at the end then speaks for InsertImage alone.
    job.doc->SetModified(false);

    JobImageOperations::Of(*job.doc).InsertImage(2, id, QStringLiteral("new.jpg"), false, {});

    // Each move tells the match table (the row then holds the new number), no image event.
    ASSERT_GE(log.lines.size(), 5);
    // The highest number moves first: 5 to 6, 4 to 5, 3 to 4. Going upwards instead would give 3
    // the number 4 while another image still held it. The log reads the row's number as the event
    // arrives, so these lines also prove that the row was updated before its event went out.
    EXPECT_EQ(log.lines.mid(0, 4), (QStringList{"MatchChanged 6", "MatchChanged 5", "MatchChanged 4", "Added 3"}));
    EXPECT_EQ(log.ids[3], id);
    // Once the image is announced, only match-table events may follow.
    for (const QString &line : log.lines.mid(4))
        EXPECT_TRUE(line.startsWith(QStringLiteral("Match"))) << line.toStdString();
    // Only() compares the start of the line, so "MatchChanged 6" does not count here. Just image
    // events named "Changed" would, and moving images aside must not send them.
    EXPECT_TRUE(log.Only(QStringLiteral("Changed")).isEmpty());
    EXPECT_EQ(job.Layout(), Numbered({"img1.jpg", "img2.jpg", "new.jpg", "img3.jpg", "img4.jpg", "img5.jpg"}));
    EXPECT_EQ(job.RowNumbers(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(job.doc->GetMatchTable().FindImage(3).valid);
    EXPECT_TRUE(job.doc->IsModified());

    const CImagesList::IMAGE &added = *JobImages::Of(*job.doc).GetImagesList().Get(id);
    // The whole flag word is compared, so a newly inserted image must carry the replaced flag and
    // no other.
    EXPECT_EQ(added.flags, std::uint32_t(CImagesList::FlagReplaced));
}

// An empty id asks InsertImage for a blank placeholder, which gets an id of its own and takes its
// adjustments from ImageDefaults. The defaults must be changed after OpsJob is built, because its
// constructor resets them; its destructor resets them again for the next test.
TEST(ImageOperations, InsertOnEmptyJobAndBlankPlaceholderTakeDefaults)
{
    OpsJob job;
    ImageDefaults::Instance().CropScale.scale = 1.5;
    ImageDefaults::Instance().ColorCorrect.redCyan = 7;
    ImageDefaults::Instance().ChromaKey.enabled = 1;
    JobImageOperations::Of(*job.doc).InsertImage(-1, QString(), QStringLiteral("blank"), false, {});

    ASSERT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 1);
    const CImagesList::IMAGE &blank = *JobImages::Of(*job.doc).GetImagesList().GetAt(0);
    EXPECT_EQ(blank.number, 1);
    EXPECT_FALSE(blank.id.isEmpty());
    EXPECT_EQ(blank.flags, std::uint32_t(CImagesList::FlagReplaced | CImagesList::FlagBlank));
    EXPECT_EQ(blank.cropScale.scale, 1.5);
    EXPECT_EQ(blank.colorCorrect.redCyan, 7);
    EXPECT_EQ(blank.GetChromaKey().enabled, 1);
    EXPECT_EQ(job.RowNumbers(), (std::vector<std::int32_t>{1}));

    // The list holds one image, so place 3 lies past its end. The insertion must throw rather than
    // leave a gap or append.
    EXPECT_THROW(JobImageOperations::Of(*job.doc).InsertImage(3, job.Store(), QString(), false, {}), CMyException);
}

// Imports three pictures at position 2 of a five-image job. Forward, each picture goes to the
// current position and moves it on by one, so it runs 2, 3, 4 and ends at 5. In reverse, each
// picture lands at the very front, so the last one imported comes first, and the position stays at
// 2.
TEST(ImageOperations, ImportInsertModeForwardAndReverse)
{
    struct Case {
        bool reverse;
        QStringList layout;
        int position;
    } cases[] = {
        {false, Numbered({"img1.jpg", "img2.jpg", "a", "b", "c", "img3.jpg", "img4.jpg", "img5.jpg"}), 5},
        {true, Numbered({"c", "b", "a", "img1.jpg", "img2.jpg", "img3.jpg", "img4.jpg", "img5.jpg"}), 2},
    };
    for (const Case &c : cases) {
        OpsJob job;
        job.Fill(5);
        // The import mode, position and direction are shared variables outside the job. They have
        // to be set after OpsJob is constructed, since its constructor resets them, and they are
        // set again for each case.
        ImportInsertMode = ImportInsertAt;
        ImportPosition = 2;
        ImportReverse = c.reverse;
        // This job is not indexed, so the number 99 passed in has no effect: the pictures are
        // numbered by where they land in the list.
        for (const char *name : {"a", "b", "c"})
            JobImageOperations::Of(*job.doc).AddImportedImage(99, imagejob::Picture(10, 6), QString::fromLatin1(name),
                                                              false, {});
        EXPECT_EQ(job.Layout(), c.layout) << c.reverse;
        EXPECT_EQ(ImportPosition, c.position);
        EXPECT_EQ(ImportInsertMode, ImportInsertAt);
    }
}

// Position 3 counts from 0, so "a" replaces image 4 and "b" replaces image 5. With no image left
// to replace, the position becomes -1 and the mode switches to appending, which makes "c" number
// 6.
TEST(ImageOperations, ImportReplaceRunEndsAtTheLastImageThenAppends)
{
    OpsJob job;
    job.Fill(5);
    const QString fourth = JobImages::Of(*job.doc).GetImagesList().GetByNumber(4)->id;
    // The replaced image keeps its id, so the id cannot tell the old bitmap from the new one. The
    // pixels are kept here for that comparison.
    const QImage before = imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(fourth, false));
    ImportInsertMode = ImportReplaceFrom;
    ImportPosition = 3;

    JobImageOperations::Of(*job.doc).AddImportedImage(0, imagejob::Picture(30, 20), QStringLiteral("a"), false, {});
    EXPECT_EQ(ImportPosition, 4);
    EXPECT_EQ(ImportInsertMode, ImportReplaceFrom);
    JobImageOperations::Of(*job.doc).AddImportedImage(0, imagejob::Picture(30, 20), QStringLiteral("b"), false, {});
    EXPECT_EQ(ImportPosition, -1);
    EXPECT_EQ(ImportInsertMode, ImportAtEnd);
    JobImageOperations::Of(*job.doc).AddImportedImage(0, imagejob::Picture(30, 20), QStringLiteral("c"), false, {});

    EXPECT_EQ(job.Layout(), Numbered({"img1.jpg", "img2.jpg", "img3.jpg", "a", "b", "c"}));
    // The replaced record keeps its id, and its storage holds the new bitmap.
    EXPECT_EQ(JobImages::Of(*job.doc).GetImagesList().GetByNumber(4)->id, fourth);
    EXPECT_NE(imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(fourth, false)), before);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 6);
}

// In an indexed job the number passed with the picture decides where it goes. Numbers below 1 are
// dropped without an event or an exception, a free number creates an image even if that leaves
// gaps, and a number in use replaces that image under its old id.
TEST(ImageOperations, IndexedImportsByNumber)
{
    OpsJob job;
    job.doc->SetImagesIndexed(true);
    EventLog log(*job.doc);

    JobImageOperations::Of(*job.doc).AddImportedImage(0, imagejob::Picture(10, 6), QStringLiteral("zero"), false, {});
    JobImageOperations::Of(*job.doc).AddImportedImage(-4, imagejob::Picture(10, 6), QStringLiteral("negative"), false,
                                                      {});
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 0);
    EXPECT_TRUE(log.lines.isEmpty());

    JobImageOperations::Of(*job.doc).AddImportedImage(7, imagejob::Picture(10, 6), QStringLiteral("first"), false, {});
    const QString id = JobImages::Of(*job.doc).GetImagesList().GetByNumber(7)->id;
    // Crop and colour get values other than the defaults, so the later checks can show that
    // replacing the picture resets them.
    CROPSCALE crop;
    crop.scale = 2.0;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    COLORCORRECT colour;
    colour.redCyan = 12;
    JobImageAdjustments::Of(*job.doc).SetImageColorCorrect(id, colour);
    // Forgets the events of the first import and of the adjustments, so that "Replaced 7" can only
    // come from the second import.
    log.Clear();

    const auto second = imagejob::Picture(40, 30);
    JobImageOperations::Of(*job.doc).AddImportedImage(7, second, QStringLiteral("second"), false, {});

    ASSERT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 1);
    const CImagesList::IMAGE &image = *JobImages::Of(*job.doc).GetImagesList().GetByNumber(7);
    EXPECT_EQ(image.id, id);
    EXPECT_EQ(image.fileName, QStringLiteral("second"));
    EXPECT_EQ(image.cropScale, CROPSCALE());
    EXPECT_EQ(image.colorCorrect, COLORCORRECT());
    EXPECT_EQ(image.GetChromaKey(), CHROMAKEY());
    // The expected size comes from storing the same picture again, not from a literal 40 by 30, so
    // the check does not depend on how large a draft is made.
    EXPECT_EQ(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false)->GetImage().size(),
              JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(second, false, {}).draft->GetImage().size());
    EXPECT_EQ(log.Only(QStringLiteral("Replaced")), QStringList{"Replaced 7"});
    EXPECT_FALSE(job.doc->IsFrozen());
}

// Runs with the flag both off and on beforehand: an import that simply cleared it on failure would
// pass the first case and fail the second. The failed import must also leave the position and the
// image count as they were.
TEST(ImageOperations, FrozenFlagIsPutBackWhenThePlacementThrows)
{
    for (bool frozenBefore : {false, true}) {
        OpsJob job;
        job.Fill(2);
        job.doc->SetFrozen(frozenBefore);
        ImportInsertMode = ImportReplaceFrom;
        ImportPosition = 6; // no image there to replace
        EXPECT_THROW(JobImageOperations::Of(*job.doc).AddImportedImage(0, imagejob::Picture(10, 6), QStringLiteral("x"),
                                                                       false, {}),
                     CMyException);
        EXPECT_EQ(job.doc->IsFrozen(), frozenBefore);
        EXPECT_EQ(ImportPosition, 6);
        EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 2);
    }
}

// Removes image 2 of five, so that 3, 4 and 5 become 2, 3 and 4. The test follows the order of the
// events, what is still reachable at each of them, and the links, rows, storage and import
// position afterwards.
TEST(ImageOperations, RemoveAndCompactRenumbersAndMovesTheImportPosition)
{
    OpsJob job;
    job.Fill(5);
    const QString second = JobImages::Of(*job.doc).GetImagesList().GetByNumber(2)->id;
    JobBackgrounds::Of(*job.doc).GetMaskLinks().SetOwner(second, QStringLiteral("mask1"));
    JobBackgrounds::Of(*job.doc).GetBackgroundLinks().SetOwner(second, QStringLiteral("back1"));
    ImportPosition = 4;

    // What the links hold when the removal is announced as done.
    struct LinkProbe : EventSink {
        // Both doc and id must be set before the probe is attached, because OnEvent dereferences
        // doc as soon as a removal event arrives.
        CTheDocument *doc = nullptr;
        QString id;
        // Both results start as false, so a removal event that is not sent at all fails the test
        // as well.
        bool linksGoneAtRemoved = false;
        bool recordThereAtRemoving = false;
        std::int32_t OnEvent(EventSource *, Event *e) override
        {
            if (IsEventOf<ImageRemovingEvent>(e))
                recordThereAtRemoving = JobImages::Of(*doc).GetImagesList().Contains(id);
            if (IsEventOf<ImageRemovedEvent>(e))
                linksGoneAtRemoved = JobBackgrounds::Of(*doc).GetMaskLinks().GetOwner(id).isEmpty()
                                     && JobBackgrounds::Of(*doc).GetBackgroundLinks().GetOwner(id).isEmpty();
            return 0;
        }
    } probe;
    probe.doc = job.doc.get();
    probe.id = second;
    job.doc->Attach(&probe);
    EventLog log(*job.doc);

    JobImageOperations::Of(*job.doc).RemoveImageAndCompact(second);
    // The probe is declared after the job and so is destroyed before it. Without this call the job
    // would be left holding a pointer to a dead sink; EventLog detaches itself in its destructor.
    job.doc->Detach(&probe);

    // Match-table events are mixed in between the image events. They are filtered out here so that
    // the order of the image events can be compared exactly.
    const QStringList imageEvents = [&] {
        QStringList out;
        for (const QString &line : log.lines)
            if (!line.startsWith(QStringLiteral("Match")))
                out << line;
        return out;
    }();
    // Renumbering runs upwards here, the opposite of an insertion: 3 moves into the freed 2, then
    // 4 into 3, then 5 into 4, so each target number is free when it is taken.
    EXPECT_EQ(imageEvents, (QStringList{"Removing 2", "Removed 2", "Changed 2", "Changed 3", "Changed 4"}));
    // The unmatched row of image 2 goes between the two removal events.
    const int removing = log.lines.indexOf(QStringLiteral("Removing 2"));
    const int removed = log.lines.indexOf(QStringLiteral("Removed 2"));
    // The slice holds just the lines strictly between the two events. The log writes -1 when the
    // row can no longer be found, so "MatchRemoved -1" means the row had already left the table
    // when its event arrived.
    EXPECT_TRUE(log.lines.mid(removing + 1, removed - removing - 1).contains(QStringLiteral("MatchRemoved -1")));
    EXPECT_TRUE(probe.recordThereAtRemoving);
    EXPECT_TRUE(probe.linksGoneAtRemoved);
    // The position ends at 1, the place counted from 0 that the removed image had, and not at 3,
    // as a single step down from 4 would give.
    EXPECT_EQ(ImportPosition, 1);
    EXPECT_EQ(job.Layout(), Numbered({"img1.jpg", "img3.jpg", "img4.jpg", "img5.jpg"}));
    EXPECT_EQ(job.RowNumbers(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_ANY_THROW(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(second, false));
    // The id is no longer in the list, so removing it a second time throws instead of being
    // ignored.
    EXPECT_THROW(JobImageOperations::Of(*job.doc).RemoveImage(second), CMyException);
}

// Removes images 1 and 3 of four in one call, which leaves img2 and img4 as numbers 1 and 2. The
// second half shows that an indexed job keeps its numbers even when asked to compact.
TEST(ImageOperations, RemoveImagesCompactsOnceAndIndexedJobsKeepGaps)
{
    OpsJob job;
    job.Fill(4);
    // The images are named by id because an id stays the same when numbers shift. After image 1
    // goes, the old number 3 could mean another image.
    ID_LIST ids;
    ids.Add(JobImages::Of(*job.doc).GetImagesList().GetByNumber(1)->id);
    ids.Add(JobImages::Of(*job.doc).GetImagesList().GetByNumber(3)->id);
    JobImageOperations::Of(*job.doc).RemoveImages(ids);
    EXPECT_EQ(job.Layout(), Numbered({"img2.jpg", "img4.jpg"}));

    OpsJob indexed;
    indexed.doc->SetImagesIndexed(true);
    JobImageOperations::Of(*indexed.doc).SetImageAtNumber(3, indexed.Store(), QStringLiteral("three"), false, {});
    JobImageOperations::Of(*indexed.doc).SetImageAtNumber(9, indexed.Store(), QStringLiteral("nine"), false, {});
    JobImageOperations::Of(*indexed.doc)
        .RemoveImageAndCompact(JobImages::Of(*indexed.doc).GetImagesList().GetByNumber(3)->id);
    // Image 9 stays 9 although it is now the only one, so in an indexed job the number is not the
    // place in the list.
    EXPECT_EQ(indexed.Layout(), QStringList{"9:nine"});
}

// The copy of image 4 becomes 5, and the old 5 and 6 move to 6 and 7. It takes over the file name,
// crop, rotation and pixels, but only the copy is marked as a duplicate.
TEST(ImageOperations, DuplicateGoesRightBehindItsSource)
{
    OpsJob job;
    job.Fill(6);
    const QString source = JobImages::Of(*job.doc).GetImagesList().GetByNumber(4)->id;
    CROPSCALE crop;
    crop.x = 0.25;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(source, crop);
    JobImageAdjustments::Of(*job.doc).RotateImageSlightly(source, 15);
    EventLog log(*job.doc);

    const QString copy = JobImageOperations::Of(*job.doc).DuplicateImage(source, false);

    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageNumber(copy), 5);
    EXPECT_TRUE(JobImageOperations::Of(*job.doc).IsImageDuplicate(copy));
    EXPECT_FALSE(JobImageOperations::Of(*job.doc).IsImageDuplicate(source));
    EXPECT_EQ(job.Layout(),
              Numbered({"img1.jpg", "img2.jpg", "img3.jpg", "img4.jpg", "img4.jpg", "img5.jpg", "img6.jpg"}));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(copy), crop);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageRotation(copy), 15);
    EXPECT_EQ(imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(copy, false)),
              imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(source, false)));
    ASSERT_FALSE(log.lines.isEmpty());
    // Duplicating runs as an import batch: the start event comes before anything else, and the
    // stop event comes last with the number of images completed, here 1.
    EXPECT_EQ(log.lines.first(), QStringLiteral("ImportStart"));
    EXPECT_EQ(log.lines.last(), QStringLiteral("ImportStop 1"));
    EXPECT_FALSE(job.doc->GetInsertMatchRows());

    // The job holds seven images after the duplication, so the blank one appended here is number
    // 8.
    const QString blank = [&] {
        JobImageOperations::Of(*job.doc).InsertImage(-1, QString(), QString(), false, {});
        return JobImages::Of(*job.doc).GetImagesList().GetByNumber(8)->id;
    }();
    log.Clear();
    // With true as the second argument, a blank source yields an empty id, and the call returns
    // before the batch opens: not even ImportStart is logged.
    EXPECT_EQ(JobImageOperations::Of(*job.doc).DuplicateImage(blank, true), QString());
    EXPECT_TRUE(log.lines.isEmpty());
}

// The number after the source's is 4, which another image holds. The copy must take 5, the first
// free number above both, and leave image 4 with its id, name and pixels. The two pictures differ
// in width, so a mix-up would show in the pixels.
TEST(ImageOperations, IndexedDuplicateTakesANumberNoImageHolds)
{
    OpsJob job;
    job.doc->SetImagesIndexed(true);
    JobImageOperations::Of(*job.doc).SetImageAtNumber(3, job.Store(11, 6), QStringLiteral("three"), false, {});
    JobImageOperations::Of(*job.doc).SetImageAtNumber(4, job.Store(13, 6), QStringLiteral("four"), false, {});
    // Image 3 in the last row that holds an image.
    CMatchTable &table = job.doc->GetMatchTable();
    auto first = table.Begin();
    auto last = table.Next(first);
    CMatchTable::MATCH a = table.GetAt(first);
    CMatchTable::MATCH b = table.GetAt(last);
    // Swapping the numbers puts image 4 in the first row and image 3 in the last, so row order and
    // number order disagree. A number derived from the last row would then be 4 and hit the
    // existing image.
    std::swap(a.number, b.number);
    table.SetAt(first, a);
    table.SetAt(last, b);
    // Between the two SetAt calls both rows hold number 4, so the number index is rebuilt only
    // after both are written.
    table.ReindexImageNumbers();
    ASSERT_EQ(job.RowNumbers(), (std::vector<std::int32_t>{4, 3}));

    const QString four = JobImages::Of(*job.doc).GetImagesList().GetByNumber(4)->id;
    const QImage fourPixels = imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(four, false));
    const QString three = JobImages::Of(*job.doc).GetImagesList().GetByNumber(3)->id;
    const QString copy = JobImageOperations::Of(*job.doc).DuplicateImage(three, false);

    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageNumber(copy), 5);
    EXPECT_EQ(JobImages::Of(*job.doc).GetImagesList().GetByNumber(4)->id, four);
    EXPECT_EQ(JobImages::Of(*job.doc).GetImagesList().GetByNumber(4)->fileName, QStringLiteral("four"));
    EXPECT_EQ(imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(four, false)), fourPixels);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 3);
}

// DuplicateImage opens an import batch and changes the match-row flag while it works. Whether the
// copying or the placing fails, the batch must be closed with a count of 0, the flag must return
// to its earlier value, and no image may be added.
TEST(ImageOperations, FailedDuplicationClosesTheBatchAndPutsTheFlagBack)
{
    // The copy fails: the source has no stored bitmap to copy.
    {
        OpsJob job;
        job.Fill(2);
        const QString source = JobImages::Of(*job.doc).GetImagesList().GetByNumber(1)->id;
        // Deletes only the stored bitmap. The image record stays in the list, so the source is
        // found and the failure comes when its bitmap is copied.
        JobStoredBitmaps::Of(*job.doc).DeleteImageStorage(source);
        EventLog log(*job.doc);
        EXPECT_ANY_THROW(JobImageOperations::Of(*job.doc).DuplicateImage(source, false));
        EXPECT_EQ(log.lines, (QStringList{"ImportStart", "ImportStop 0"}));
        EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 2);
    }
    // The placement fails: removal without compaction left number 5 behind a count of 3.
    for (bool insertRowsBefore : {false, true}) {
        OpsJob job;
        job.Fill(5);
        // RemoveImage does not renumber, so the next line still finds image 4 under its old
        // number. Images 1, 2 and 5 remain, and a copy placed behind number 5 would lie past the
        // end of a list of three.
        JobImageOperations::Of(*job.doc).RemoveImage(JobImages::Of(*job.doc).GetImagesList().GetByNumber(3)->id);
        JobImageOperations::Of(*job.doc).RemoveImage(JobImages::Of(*job.doc).GetImagesList().GetByNumber(4)->id);
        // Both starting values are tried, because restoring a fixed value would satisfy only one
        // of them.
        job.doc->SetInsertMatchRows(insertRowsBefore);
        const QString source = JobImages::Of(*job.doc).GetImagesList().GetByNumber(5)->id;
        EventLog log(*job.doc);
        EXPECT_THROW(JobImageOperations::Of(*job.doc).DuplicateImage(source, false), CMyException);
        EXPECT_EQ(job.doc->GetInsertMatchRows(), insertRowsBefore);
        EXPECT_EQ(log.lines, (QStringList{"ImportStart", "ImportStop 0"}));
        EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 3);
    }
}

// Replacing gives the new storage the id of the existing record. If that step fails, the record,
// its bitmap and the event log must look as if the call had not been made.
TEST(ImageOperations, ReplaceWhoseRenameFailsKeepsTheOldBitmap)
{
    OpsJob job;
    job.Fill(2);
    // This is a copy of the record, not a reference, so it keeps the old values. The reference
    // taken after the failed call reads the live record.
    const CImagesList::IMAGE before = *JobImages::Of(*job.doc).GetImagesList().GetByNumber(1);
    const QImage pixels = imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(before.id, false));
    EventLog log(*job.doc);

    // No storage was made under this id, so giving it the record's name fails.
    EXPECT_THROW(
        JobImageOperations::Of(*job.doc).ReplaceImage(0, NewObjectIDText(), QStringLiteral("new.jpg"), false, {}),
        CMyException);

    const CImagesList::IMAGE &after = *JobImages::Of(*job.doc).GetImagesList().GetByNumber(1);
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.fileName, before.fileName);
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(before.id, false)), pixels);
    EXPECT_TRUE(log.lines.isEmpty());

    // A rename that works replaces the bitmap and leaves no second storage behind.
    const QString fresh = job.Store(33, 21);
    JobImageOperations::Of(*job.doc).ReplaceImage(0, fresh, QStringLiteral("new.jpg"), false, {});
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageFileName(before.id), QStringLiteral("new.jpg"));
    EXPECT_NE(imagejob::Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(before.id, false)), pixels);
    EXPECT_ANY_THROW(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(fresh, false));
    // The log was still empty after the failed attempt, so its first line belongs to the
    // replacement that worked.
    EXPECT_EQ(log.lines.first(), QStringLiteral("Replaced 1"));
    // InsertImage takes -1 to mean the end of the list, but ReplaceImage needs an existing image
    // and throws.
    EXPECT_THROW(JobImageOperations::Of(*job.doc).ReplaceImage(-1, job.Store(), QString(), false, {}), CMyException);
}

// A reference is either "@" with an image number or an image id. With three images "@3" exists and
// "@4" does not; an empty text and a bare "@" refer to nothing.
TEST(ImageOperations, ImageReferences)
{
    OpsJob job;
    job.Fill(3);
    const QString id = JobImages::Of(*job.doc).GetImagesList().GetByNumber(2)->id;
    const struct {
        QString reference;
        bool exists;
    } cases[] = {
        {QStringLiteral("@3"), true}, {QStringLiteral("@4"), false}, {id, true},
        {QStringLiteral("nosuchid"), false}, {QString(), false}, {QStringLiteral("@"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(job.doc->ImageReferenceExists(c.reference), c.exists) << c.reference.toStdString();
    // Parsing stops at the first character that is not a digit, so trailing text does not make the
    // reference invalid.
    EXPECT_EQ(ParseImageNumberReference(QStringLiteral("@12x")), 12);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageIds().Items(),
              (std::vector<QString>{JobImages::Of(*job.doc).GetImagesList().GetAt(0)->id, id,
                                    JobImages::Of(*job.doc).GetImagesList().GetAt(2)->id}));
}

// Holds one reference to the part through closing, opening and starting a new file. The object
// must stay the same while its answers follow the file that is currently loaded.
TEST(ImageOperations, TheJobKeepsOneImageOperationsPartThatCloseAndNewReset)
{
    OpsJob job;
    JobImageOperations &ops = JobImageOperations::Of(*job.doc);
    EXPECT_EQ(&job.doc->Part<JobImageOperations>(), &ops);
    job.Fill(3);

    // What a caller does through the part is what the job's file keeps.
    const QString second = JobImages::Of(*job.doc).GetImagesList().GetByNumber(2)->id;
    // The copy of image 2 becomes 3, giving img1, img2, img2, img3. Removing image 1 then leaves
    // the three images whose ids are compared after the file is opened again.
    const QString copy = ops.DuplicateImage(second, false);
    ops.RemoveImageAndCompact(JobImages::Of(*job.doc).GetImagesList().GetByNumber(1)->id);
    const std::vector<QString> kept = ops.GetImageIds().Items();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(job.Layout(), Numbered({"img2.jpg", "img2.jpg", "img3.jpg"}));
    const QString path = job.Save();

    // Close empties what the part answers; the job keeps the same one.
    ASSERT_TRUE(job.doc->CloseFile());
    EXPECT_EQ(&JobImageOperations::Of(*job.doc), &ops);
    EXPECT_EQ(ops.GetImageCount(), 0);
    EXPECT_TRUE(ops.GetImageIds().Items().empty());
    // After closing, the id is unknown, and asking about an unknown id throws rather than
    // answering false.
    EXPECT_THROW(ops.IsImageDuplicate(copy), CMyException);

    // Open fills that same part from the file.
    ASSERT_TRUE(job.doc->OpenFile(path, true));
    EXPECT_EQ(&JobImageOperations::Of(*job.doc), &ops);
    EXPECT_EQ(ops.GetImageIds().Items(), kept);
    EXPECT_EQ(ops.GetImageCount(), 3);
    // The duplicate mark has to survive saving and loading, and it must still tell the copy from
    // its source.
    EXPECT_TRUE(ops.IsImageDuplicate(copy));
    EXPECT_FALSE(ops.IsImageDuplicate(second));
    ASSERT_TRUE(job.doc->CloseFile());

    // New starts it empty: the first image it places is number 1.
    ASSERT_TRUE(job.doc->NewFile());
    EXPECT_EQ(&JobImageOperations::Of(*job.doc), &ops);
    EXPECT_EQ(ops.GetImageCount(), 0);
    ops.InsertImage(-1, QString(), QStringLiteral("first.jpg"), false, {});
    EXPECT_EQ(job.Layout(), Numbered({"first.jpg"}));

    // Each job has its own, answering from its own file; a job whose table lacks the part has none.
    imagejob::Reader other(path, true);
    ASSERT_TRUE(other.opened);
    JobImageOperations &theirs = JobImageOperations::Of(*other.doc);
    EXPECT_NE(&theirs, &ops);
    EXPECT_EQ(theirs.GetImageIds().Items(), kept);
    // The second job reads three images from the saved file while the first still holds its single
    // new one, so the parts share no image list.
    EXPECT_EQ(ops.GetImageCount(), 1);
    CTheDocument bare(&job.app);
    ASSERT_EQ(bare.Parts().objects.count(typeid(JobImageOperations)), 1u) << "linking the images registers the part";
    // Emptying the table of parts shows that Of() only looks the part up: it throws a logic_error
    // instead of creating a missing one.
    bare.Parts().objects.clear();
    EXPECT_THROW(JobImageOperations::Of(bare), std::logic_error);
}
