// The image adjustments part: the changes of an image's adjustments and status, their events
// and the order of the modified flag, the chroma-key comparison and undo ring, slight and
// quarter turns, and the part's life with its job.

#include "ImageJobFixture.h"
#include "LoggingBitmap.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

using namespace imagejob;

namespace {

// Builds an enabled key whose text tells it apart from others. The mode is the one in which the
// text takes part in comparison, so two of these keys differ exactly when their texts do.
CHROMAKEY TextKey(const QString &text)
{
    CHROMAKEY key;
    key.enabled = 1;
    key.mode = ChromaKeyParameters;
    key.parameters = text;
    return key;
}

// Runs each setter alone against a job whose modified flags have been cleared, and checks the
// single event it raises, whether the job was already marked when that event arrived, and whether
// the images list was marked too. The cases share one image, so their effects add up and are
// checked together at the end.
TEST(ImageAdjust, EachChangeRaisesItsEventAndMarksTheJobInItsOrder)
{
    ImageJob job;
    const QString id = job.Add(4, Picture(12, 8));
    // One setter and what is expected of it. The number is the one carried by the event: 4 is the
    // number the image was added with, and the events for crop, colour, key and slight turn are
    // expected to carry -1.
    struct Case {
        const char *name;
        std::function<void()> change;
        const std::type_info &event;
        std::int32_t number;
        bool modifiedAtEvent;
        bool listModified;
    };
    COLORCORRECT cc;
    cc.contrast = 5;
    // The order matters: the replacement comes last so that it meets an image which already has a
    // quarter turn. Only the quarter turn marks the job before its event; the other changes are
    // announced first and marked after. The replacement marks the job but leaves the list's own
    // flag clear.
    const Case cases[] = {
        {"crop",
         [&] {
             JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, {0.5, 0.25, 2.0});
         },
         typeid(ImageCropScaleChangeEvent), -1, false, true},
        {"colour", [&] { JobImageAdjustments::Of(*job.doc).SetImageColorCorrect(id, cc); },
         typeid(ImageColorCorrectChangeEvent), -1, false, true},
        {"key", [&] { JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, TextKey("a")); },
         typeid(ImageChromaKeyChangeEvent), -1, false, true},
        {"slight", [&] { JobImageAdjustments::Of(*job.doc).RotateImageSlightly(id, 5); },
         typeid(ImageRotationChangeEvent), -1, false, true},
        {"quarter", [&] { JobImageAdjustments::Of(*job.doc).RotateImageLeft(id); }, typeid(ImageChangedEvent), 4, true,
         true},
        {"off", [&] { JobImageAdjustments::Of(*job.doc).SetImageOff(id, true); }, typeid(ImageStatusEvent), 4, false,
         true},
        {"tagged", [&] { JobImageAdjustments::Of(*job.doc).SetImageTagged(id, true); }, typeid(ImageStatusEvent), 4,
         false, true},
        {"mask", [&] { JobImageAdjustments::Of(*job.doc).SetImageMaskOn(id, true); }, typeid(ImageChangedEvent), 4,
         false, true},
        {"background", [&] { JobImageAdjustments::Of(*job.doc).SetImageBackgroundOn(id, true); },
         typeid(ImageChangedEvent), 4, false, true},
        {"replace", [&] { JobImageAdjustments::Of(*job.doc).ReplaceImageBitmap(id, Picture(6, 4)); },
         typeid(ImageReplacedEvent), 4, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are cleared before each case, since one left set by the case before would
        // hide a setter that forgets to mark.
        job.doc->SetModified(false);
        JobImages::Of(*job.doc).GetImagesList().SetModified(false);
        // A new sink for each case starts with an empty record, so the count of one below belongs
        // to this change alone.
        RecordingSink sink(*job.doc);
        c.change();
        ASSERT_EQ(sink.seen.size(), 1u);
        EXPECT_EQ(*sink.seen[0].type, c.event);
        EXPECT_EQ(sink.seen[0].id, id);
        EXPECT_EQ(sink.seen[0].number, c.number);
        EXPECT_EQ(sink.seen[0].modified, c.modifiedAtEvent);
        // Checked after the setter has returned, so it holds for the cases whose event came before
        // the mark as well.
        EXPECT_TRUE(job.doc->IsModified());
        EXPECT_EQ(JobImages::Of(*job.doc).GetImagesList().IsModified(), c.listModified);
    }
    const CImagesList::IMAGE &image = *JobImages::Of(*job.doc).GetImagesList().Get(id);
    EXPECT_EQ(image.cropScale.scale, 2.0);
    EXPECT_EQ(image.colorCorrect.contrast, 5);
    EXPECT_EQ(image.GetChromaKey().parameters, QStringLiteral("a"));
    EXPECT_EQ(image.rotation, 5);
    // Comparing with the whole mask requires every one of these bits; a plain test for non-zero
    // would pass with just one of them set.
    EXPECT_EQ(image.flags & 0x2606u, 0x2606u);
    // The replacing bitmap is stored with the image's correction: a quarter turn by now.
    const auto final = JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, true);
    // The replacement is 6 by 4 and the quarter turn swaps the sides, which gives 4 by 6. An
    // uncorrected bitmap would still be 6 wide.
    EXPECT_EQ(final->GetWidth(), 4);
    EXPECT_EQ(final->GetHeight(), 6);

    // The same states again change nothing and raise nothing.
    job.doc->SetModified(false);
    RecordingSink sink(*job.doc);
    JobImageAdjustments::Of(*job.doc).SetImageOff(id, true);
    JobImageAdjustments::Of(*job.doc).SetImageTagged(id, true);
    // The setter returns the image's flags even when the state was already as asked, so a caller
    // can use the result without knowing whether anything changed.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).SetImageMaskOn(id, true), image.flags);
    JobImageAdjustments::Of(*job.doc).SetImageBackgroundOn(id, true);
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, TextKey("a"));
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_FALSE(job.doc->IsModified());

    // An unknown id changes nothing.
    EXPECT_THROW(JobImageAdjustments::Of(*job.doc).SetImageOff(QStringLiteral("NOSUCH"), true), CMyException);
    // Unlike the number and name lookups, which answer an unknown id with 0 or an empty text, the
    // setters throw.
    EXPECT_THROW(JobImageAdjustments::Of(*job.doc).RotateImageSlightly(QStringLiteral("NOSUCH"), 5), CMyException);
}

// Alternates keys that differ only in fields their mode ignores with keys that really differ, and
// counts the events. A key judged equal raises no event and adds nothing to the open undo step.
TEST(ImageAdjust, ChromaKeysCompareOnlyTheFieldsOfTheirMode)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(4, 4));
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, TextKey("p"));
    // Closes the step holding the first key. Without it the later changes would join that step,
    // and the undo at the end would go past "p" to the default key.
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    job.doc->SetModified(false);

    RecordingSink sink(*job.doc);
    CHROMAKEY textKey = TextKey("p");
    textKey.baseColor = 2;
    textKey.tolerance1 = 0.5f;
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, textKey); // mode 1: base colour and tolerances do not count

    // Only the enabled flag and base colour are set; the mode stays at its default of 0, in which
    // the base colour counts and the text does not.
    CHROMAKEY hue;
    hue.enabled = 1;
    hue.baseColor = 1;
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, hue);
    // The altered text key before it raised nothing, so the one event comes from the change to the
    // hue key.
    EXPECT_EQ(sink.Count<ImageChromaKeyChangeEvent>(), 1);
    CHROMAKEY hueText = hue;
    hueText.parameters = QStringLiteral("ignored");
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, hueText); // mode 0: the text does not count
    CHROMAKEY hueAreas = hue;
    // A single area is enough to make the key different from the stored one although base colour
    // and mode agree.
    hueAreas.areas2 = {{0, 1, 2, 3, 4}};
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, hueAreas); // areas always count
    // The ignored text added nothing and the areas added one, so the count goes from 1 to 2.
    EXPECT_EQ(sink.Count<ImageChromaKeyChangeEvent>(), 2);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id).parameters, QString());

    // The two real changes are one open step.
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    // One call takes back both the areas and the hue key, because no step was begun between them.
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id), TextKey("p"));
}

// Setting the key that is already there must leave the open step empty, and beginning a new step
// after an empty one must not store it. Otherwise the single undo would spend itself on the empty
// step and leave "p" in place.
TEST(ImageAdjust, AnEqualChromaKeyRecordsNoUndoStep)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(4, 4));
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, TextKey("p"));
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, TextKey("p"));
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id), CHROMAKEY());
    // The first key was the only recorded step, so nothing is left after one undo.
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanUndoChromaKey());
}

// An image can be named by its id or by "@" and its number. A number that is not in use gives an
// empty id, and an empty reference counts as not existing rather than as a match for that empty
// id.
TEST(ImageAdjust, FoldersAndSubjectsFindImagesByNumberAndReference)
{
    ImageJob job;
    const QString id = job.Add(3, Picture(4, 4));
    EXPECT_EQ(job.doc->GetImageIdByNumber(3), id);
    EXPECT_EQ(job.doc->GetImageIdByNumber(4), QString());
    EXPECT_TRUE(job.doc->ImageReferenceExists(QStringLiteral("@3")));
    EXPECT_TRUE(job.doc->ImageReferenceExists(id));
    EXPECT_FALSE(job.doc->ImageReferenceExists(QStringLiteral("@4")));
    EXPECT_FALSE(job.doc->ImageReferenceExists(QString()));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageNumber(id), 3);
    // 0 is the answer for an unknown id; no exception is thrown here.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageNumber(QStringLiteral("NOSUCH")), 0);
}

// Follows the ring through its limit, through undo and redo, and through a change made in the
// middle. Each key is closed as its own step, so every undo or redo moves by exactly one text.
TEST(ImageAdjust, UndoRingKeepsFifteenStepsAndForgetsUndoneStepsOnAChange)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(4, 4));
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanUndoChromaKey());
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanRedoChromaKey());
    // Sixteen steps are one more than the ring holds, so the first, from the default key to "1",
    // is pushed out.
    for (int step = 1; step <= 16; ++step) {
        JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, TextKey(QString::number(step)));
        JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    }
    int undone = 0;
    // Loops on the part's own answer instead of a fixed count, so the test measures how many steps
    // were kept.
    while (JobImageAdjustments::Of(*job.doc).CanUndoChromaKey()) {
        JobImageAdjustments::Of(*job.doc).UndoChromaKey();
        ++undone;
    }
    EXPECT_EQ(undone, 15);
    // The oldest step left is the one from "1" to "2", and undoing it restores "1". The default
    // key can no longer be reached.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id), TextKey("1"));
    JobImageAdjustments::Of(*job.doc).UndoChromaKey(); // nothing left: no change
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id), TextKey("1"));

    EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).CanRedoChromaKey());
    // From "1" the first redo gives "2" and the second "3"; the undo that follows returns to "2",
    // with steps still waiting to be redone.
    JobImageAdjustments::Of(*job.doc).RedoChromaKey();
    JobImageAdjustments::Of(*job.doc).RedoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id), TextKey("3"));
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id), TextKey("2"));

    // A change after undoing: the undone steps are gone.
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, TextKey("new"));
    // The steps from "3" to "16" could still have been redone a moment ago. Replaying them over
    // "new" would bring back keys that do not follow from it, so the change drops them.
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanRedoChromaKey());
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    // The new step remembers the key it replaced, which was "2" and not the last one ever set.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id), TextKey("2"));
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    // The step from "1" to "2" lies before the point of the change and is still there to undo.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id), TextKey("1"));

    // Closing the job empties the ring.
    job.doc->CloseFile();
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanUndoChromaKey());
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanRedoChromaKey());
}

// The events show the order in which a step touches its images: undo goes backwards through the
// recorded changes and redo forwards. With the same image changed twice in a step, only that order
// would lead back to the first state.
TEST(ImageAdjust, AStepOfThreeImagesUndoesInReverseAndRedoesInOrder)
{
    ImageJob job;
    const QString a = job.Add(1, Picture(4, 4)), b = job.Add(2, Picture(4, 4)), c = job.Add(3, Picture(4, 4));
    // No step is begun between the images, so the three changes gather in one.
    for (const QString &id : {a, b, c})
        JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, TextKey(QStringLiteral("on")));
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();

    RecordingSink sink(*job.doc);
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    JobImageAdjustments::Of(*job.doc).RedoChromaKey();
    std::vector<QString> ids;
    for (const auto &s : sink.seen)
        ids.push_back(s.id);
    // The first three ids come from the undo and the last three from the redo, each image being
    // announced once in each direction.
    EXPECT_EQ(ids, (std::vector<QString>{c, b, a, a, b, c}));
    // Replays record nothing: one more undo takes the whole step back again.
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanUndoChromaKey());
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(b), CHROMAKEY());
}

// Covers the wrap of the slight rotation, the adding up of quarter turns, and what a quarter turn
// does to the draft, the final bitmap and the cached display bitmap.
TEST(ImageAdjust, SlightAndQuarterTurns)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(30, 20));
    // 72 turns of -5 make -360, which must come out as 0; a sum that is never wrapped would fail
    // here.
    for (int i = 0; i < 72; ++i)
        JobImageAdjustments::Of(*job.doc).RotateImageSlightly(id, -5);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageRotation(id), 0);
    // The same wrap from the other side: 359 and 1 make 360, and the rotation is 0 again.
    JobImageAdjustments::Of(*job.doc).RotateImageSlightly(id, 359);
    JobImageAdjustments::Of(*job.doc).RotateImageSlightly(id, 1);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageRotation(id), 0);

    JobImageAdjustments::Of(*job.doc).RotateImageQuarterTurns(id, 3);
    JobImageAdjustments::Of(*job.doc).RotateImageRight(id);
    // One turn to the right counts as 3 quarter turns, so 3 and 3 make 6, which is 2 once whole
    // turns are taken off.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageCorrection(id).quarterTurns, 2);
    EXPECT_TRUE(JobImages::Of(*job.doc).GetImagesList().Get(id)->flags & CImagesList::FlagCorrection);
    // The draft is turned (a half turn in all), the final bitmap is not.
    const QImage expected = imaging_fixtures::Gradient(30, 20).mirrored(true, true).convertToFormat(QImage::Format_RGB888);
    // Mirroring both ways is the same as a half turn. The expected picture is converted because
    // QImage's comparison looks at the pixel format as well as the pixels.
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false)), expected);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, true)), imaging_fixtures::Gradient(30, 20));
    // The cached display bitmap follows.
    JobImages::Of(*job.doc).GetImageBitmap(id, 2);
    JobImageAdjustments::Of(*job.doc).RotateImageLeft(id);
    // The image was 30 wide after the half turn and is 20 wide after one more quarter. A stale
    // cache entry would still answer 30.
    EXPECT_EQ(JobImages::Of(*job.doc).GetImageBitmap(id, 2)->GetWidth(), 20);

    // A blank has no draft: nothing happens.
    const QString blank = job.Add(2, nullptr);
    RecordingSink sink(*job.doc);
    JobImageAdjustments::Of(*job.doc).RotateImageLeft(blank);
    EXPECT_TRUE(sink.seen.empty());
}

// A quarter turn touches the correction, its flag, the stored draft, the cache, the events and the
// modified flag. The rotation is made to fail, and each of these must be as it was before.
TEST(ImageAdjust, AFailingQuarterTurnChangesNothing)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(30, 20));
    // Saving first leaves the job unmodified, which the last check relies on; adding the image
    // would otherwise have marked it already.
    job.Save();
    const QImage before = Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false));
    // Fills the cache so that there is an entry to lose. The pointer kept on the next line shows
    // whether the entry was replaced, even by an equal picture.
    JobImages::Of(*job.doc).GetImageBitmap(id, 2);
    const auto cachedBefore = JobImages::Of(*job.doc).GetBitmapCache().GetSource(id);

    auto log = std::make_shared<BitmapLog>();
    // Bitmaps made from here on fail when they are rotated, while loading still works, so the turn
    // gets as far as the rotation itself.
    log->failOn = {"rotate"};
    JobImages::Of(*job.doc).Store().SetBitmapFactory(LoggingFactory(log));
    RecordingSink sink(*job.doc);
    EXPECT_THROW(JobImageAdjustments::Of(*job.doc).RotateImageLeft(id), ComError);
    // An empty factory ends the logging, so the reads below do not go through the failing bitmaps.
    JobImages::Of(*job.doc).Store().SetBitmapFactory({});

    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageCorrection(id).quarterTurns, 0);
    EXPECT_FALSE(JobImages::Of(*job.doc).GetImagesList().Get(id)->flags & CImagesList::FlagCorrection);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false)), before);
    EXPECT_EQ(JobImages::Of(*job.doc).GetBitmapCache().GetSource(id), cachedBefore);
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_FALSE(job.doc->IsModified());
}

// An image stored in the job has no file to refresh from, so the call answers false without an
// event or a mark. A linked image takes its new draft from whatever its file holds now.
TEST(ImageAdjust, RefreshRebuildsALinkedDraftFromItsFile)
{
    ImageJob job;
    const QString stored = job.Add(1, Picture(10, 10));
    RecordingSink sink(*job.doc);
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).RefreshImageFromDisk(stored));
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_FALSE(job.doc->IsModified());

    const QString file = job.Path(QStringLiteral("linked.png"));
    ASSERT_TRUE(imaging_fixtures::Gradient(10, 10).save(file));
    const QString linked = job.Add(2, Picture(10, 10), file, true);
    // The file gets a picture of another size after the image was added, so the old draft cannot
    // pass for the new one.
    ASSERT_TRUE(imaging_fixtures::Gradient(12, 6).save(file));
    // Adding the linked image may have marked the job; with the flag cleared, the mark seen at the
    // event is the refresh's own.
    job.doc->SetModified(false);
    EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).RefreshImageFromDisk(linked));
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(*sink.seen[0].type, typeid(ImageChangedEvent));
    // Like the quarter turn, the refresh marks the job before it raises its event.
    EXPECT_TRUE(sink.seen[0].modified);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(linked, false)),
              imaging_fixtures::Gradient(12, 6));

    // A file the engine cannot load changes nothing.
    QFile junk(file);
    // Opening for writing only empties the file, so the picture is gone and the junk is all that
    // is left to load.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    // The failure is reported by the result, not by an exception, and the draft from the last good
    // refresh stays.
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).RefreshImageFromDisk(linked));
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(linked, false)),
              imaging_fixtures::Gradient(12, 6));
}

// Takes one reference to the part and keeps it through close, open and new, checking that the job
// always answers with the same object while its contents change. Callers may therefore hold the
// reference across files, but ids they kept may be unknown afterwards.
TEST(ImageAdjust, TheJobKeepsOneImageAdjustmentsPartThatCloseAndNewReset)
{
    ImageJob job;
    JobImageAdjustments &adjust = JobImageAdjustments::Of(*job.doc);
    EXPECT_EQ(&job.doc->Part<JobImageAdjustments>(), &adjust);
    const QString id = job.Add(7, Picture(12, 8), QStringLiteral("Portrait 7.jpg"));

    // What a caller sets through the part is what the job's file keeps.
    COLORCORRECT cc;
    cc.contrast = 12;
    cc.redCyan = -3;
    const CROPSCALE crop{0.25, 0.5, 1.5};
    adjust.SetImageCropScale(id, crop);
    adjust.SetImageColorCorrect(id, cc);
    adjust.SetImageChromaKey(id, TextKey("green"));
    // Closes the step so there is something to undo before the job is closed. Without it the empty
    // ring after closing would prove nothing.
    adjust.BeginChromaKeyUndoStep();
    adjust.RotateImageSlightly(id, -25);
    adjust.RotateImageRight(id);
    adjust.SetImageOff(id, true);
    adjust.SetImageTagged(id, true);
    adjust.SetImageMaskOn(id, true);
    ASSERT_TRUE(adjust.CanUndoChromaKey());
    const QString path = job.Save();

    // Close empties what the part answers, the undo ring with it; the job keeps the same one.
    ASSERT_TRUE(job.doc->CloseFile());
    EXPECT_EQ(&JobImageAdjustments::Of(*job.doc), &adjust);
    // The lookups split in two here: number, names and file search answer an unknown id with 0 or
    // nothing, while the adjustments and setters throw.
    EXPECT_EQ(adjust.GetImageNumber(id), 0);
    EXPECT_TRUE(adjust.GetImageFileName(id).isEmpty());
    EXPECT_TRUE(adjust.GetImageDisplayName(id, true).isEmpty());
    EXPECT_TRUE(adjust.FindImagesByFileName(QStringLiteral("Portrait 7.jpg")).empty());
    EXPECT_THROW(adjust.GetImageCropScale(id), CMyException);
    EXPECT_THROW(adjust.SetImageOff(id, false), CMyException);
    EXPECT_FALSE(adjust.CanUndoChromaKey());
    EXPECT_FALSE(adjust.CanRedoChromaKey());

    // Open fills that same part from the file; the undo ring is not part of the file.
    ASSERT_TRUE(job.doc->OpenFile(path, true));
    EXPECT_EQ(&JobImageAdjustments::Of(*job.doc), &adjust);
    EXPECT_EQ(adjust.GetImageNumber(id), 7);
    EXPECT_EQ(adjust.GetImageFileName(id), QStringLiteral("Portrait 7.jpg"));
    EXPECT_EQ(adjust.FindImagesByFileName(QStringLiteral("Portrait 7.jpg")).Items(), std::vector<QString>{id});
    EXPECT_EQ(adjust.GetImageCropScale(id), crop);
    EXPECT_EQ(adjust.GetImageColorCorrect(id), cc);
    EXPECT_EQ(adjust.GetImageChromaKey(id), TextKey("green"));
    EXPECT_EQ(adjust.GetImageRotation(id), -25);
    // The turn to the right is kept as 3 quarter turns.
    EXPECT_EQ(adjust.GetImageCorrection(id).quarterTurns, 3);
    EXPECT_TRUE(adjust.IsImageOff(id));
    EXPECT_TRUE(adjust.IsImageTagged(id));
    EXPECT_TRUE(adjust.IsImageMaskOn(id));
    // Background was never set, so it shows that the flags are read back one by one and not all
    // switched on together.
    EXPECT_FALSE(adjust.IsImageBackgroundOn(id));
    EXPECT_FALSE(adjust.IsImageBlank(id));
    EXPECT_FALSE(adjust.IsImageLinked(id));
    EXPECT_FALSE(adjust.CanUndoChromaKey());

    // Each job has its own: a change in another job's part leaves this one as it is.
    Reader other(path, true);
    ASSERT_TRUE(other.opened);
    JobImageAdjustments &theirs = JobImageAdjustments::Of(*other.doc);
    EXPECT_NE(&theirs, &adjust);
    EXPECT_EQ(theirs.GetImageChromaKey(id), TextKey("green"));
    theirs.SetImageChromaKey(id, TextKey("blue"));
    theirs.BeginChromaKeyUndoStep();
    EXPECT_TRUE(theirs.CanUndoChromaKey());
    EXPECT_FALSE(adjust.CanUndoChromaKey());
    EXPECT_EQ(adjust.GetImageChromaKey(id), TextKey("green"));
    ASSERT_TRUE(job.doc->CloseFile());

    // New starts it empty.
    ASSERT_TRUE(job.doc->NewFile());
    EXPECT_EQ(&JobImageAdjustments::Of(*job.doc), &adjust);
    EXPECT_EQ(adjust.GetImageNumber(id), 0);
    // The id from the closed file means nothing in the new job, so even a query throws.
    EXPECT_THROW(adjust.IsImageOff(id), CMyException);
    EXPECT_FALSE(adjust.CanUndoChromaKey());

    // A job whose table lacks the part has none.
    CTheDocument bare(&job.app);
    // The part is found in a table keyed by type, and a new document has its entry without being
    // asked for it.
    ASSERT_EQ(bare.Parts().objects.count(typeid(JobImageAdjustments)), 1u) << "linking the images registers the part";
    // With the table emptied, the lookup must throw instead of making a part on demand.
    bare.Parts().objects.clear();
    EXPECT_THROW(JobImageAdjustments::Of(bare), std::logic_error);
}

} // namespace
