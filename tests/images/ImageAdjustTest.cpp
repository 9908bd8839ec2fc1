// The document's changes of an image's adjustments and status: their events and the order
// of the modified flag, the chroma-key comparison and undo ring, slight and quarter turns.

#include "ImageJobFixture.h"
#include "LoggingBitmap.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

using namespace imagejob;

namespace {

CHROMAKEY TextKey(const QString &text)
{
    CHROMAKEY key;
    key.enabled = 1;
    key.mode = ChromaKeyParameters;
    key.parameters = text;
    return key;
}

TEST(ImageAdjust, EachChangeRaisesItsEventAndMarksTheJobInItsOrder)
{
    ImageJob job;
    const QString id = job.Add(4, Picture(12, 8));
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
    const Case cases[] = {
        {"crop", [&] { job.doc->SetImageCropScale(id, {0.5, 0.25, 2.0}); }, typeid(ImageCropScaleChangeEvent), -1, false, true},
        {"colour", [&] { job.doc->SetImageColorCorrect(id, cc); }, typeid(ImageColorCorrectChangeEvent), -1, false, true},
        {"key", [&] { job.doc->SetImageChromaKey(id, TextKey("a")); }, typeid(ImageChromaKeyChangeEvent), -1, false, true},
        {"slight", [&] { job.doc->RotateImageSlightly(id, 5); }, typeid(ImageRotationChangeEvent), -1, false, true},
        {"quarter", [&] { job.doc->RotateImageLeft(id); }, typeid(ImageChangedEvent), 4, true, true},
        {"off", [&] { job.doc->SetImageOff(id, true); }, typeid(ImageStatusEvent), 4, false, true},
        {"tagged", [&] { job.doc->SetImageTagged(id, true); }, typeid(ImageStatusEvent), 4, false, true},
        {"mask", [&] { job.doc->SetImageMaskOn(id, true); }, typeid(ImageChangedEvent), 4, false, true},
        {"background", [&] { job.doc->SetImageBackgroundOn(id, true); }, typeid(ImageChangedEvent), 4, false, true},
        {"replace", [&] { job.doc->ReplaceImageBitmap(id, Picture(6, 4)); }, typeid(ImageReplacedEvent), 4, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        job.doc->SetModified(false);
        JobImages::Of(*job.doc).GetImagesList().SetModified(false);
        RecordingSink sink(*job.doc);
        c.change();
        ASSERT_EQ(sink.seen.size(), 1u);
        EXPECT_EQ(*sink.seen[0].type, c.event);
        EXPECT_EQ(sink.seen[0].id, id);
        EXPECT_EQ(sink.seen[0].number, c.number);
        EXPECT_EQ(sink.seen[0].modified, c.modifiedAtEvent);
        EXPECT_TRUE(job.doc->IsModified());
        EXPECT_EQ(JobImages::Of(*job.doc).GetImagesList().IsModified(), c.listModified);
    }
    const CImagesList::IMAGE &image = *JobImages::Of(*job.doc).GetImagesList().Get(id);
    EXPECT_EQ(image.cropScale.scale, 2.0);
    EXPECT_EQ(image.colorCorrect.contrast, 5);
    EXPECT_EQ(image.chromaKey.parameters, QStringLiteral("a"));
    EXPECT_EQ(image.rotation, 5);
    EXPECT_EQ(image.flags & 0x2606u, 0x2606u);
    // The replacing bitmap is stored with the image's correction: a quarter turn by now.
    const auto final = JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, true);
    EXPECT_EQ(final->GetWidth(), 4);
    EXPECT_EQ(final->GetHeight(), 6);

    // The same states again change nothing and raise nothing.
    job.doc->SetModified(false);
    RecordingSink sink(*job.doc);
    job.doc->SetImageOff(id, true);
    job.doc->SetImageTagged(id, true);
    EXPECT_EQ(job.doc->SetImageMaskOn(id, true), image.flags);
    job.doc->SetImageBackgroundOn(id, true);
    job.doc->SetImageChromaKey(id, TextKey("a"));
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_FALSE(job.doc->IsModified());

    // An unknown id changes nothing.
    EXPECT_THROW(job.doc->SetImageOff(QStringLiteral("NOSUCH"), true), CMyException);
    EXPECT_THROW(job.doc->RotateImageSlightly(QStringLiteral("NOSUCH"), 5), CMyException);
}

TEST(ImageAdjust, ChromaKeysCompareOnlyTheFieldsOfTheirMode)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(4, 4));
    job.doc->SetImageChromaKey(id, TextKey("p"));
    job.doc->BeginChromaKeyUndoStep();
    job.doc->SetModified(false);

    RecordingSink sink(*job.doc);
    CHROMAKEY textKey = TextKey("p");
    textKey.baseColor = 2;
    textKey.tolerance1 = 0.5f;
    job.doc->SetImageChromaKey(id, textKey); // mode 1: base colour and tolerances do not count

    CHROMAKEY hue;
    hue.enabled = 1;
    hue.baseColor = 1;
    job.doc->SetImageChromaKey(id, hue);
    EXPECT_EQ(sink.Count<ImageChromaKeyChangeEvent>(), 1);
    CHROMAKEY hueText = hue;
    hueText.parameters = QStringLiteral("ignored");
    job.doc->SetImageChromaKey(id, hueText); // mode 0: the text does not count
    CHROMAKEY hueAreas = hue;
    hueAreas.areas2 = {{0, 1, 2, 3, 4}};
    job.doc->SetImageChromaKey(id, hueAreas); // areas always count
    EXPECT_EQ(sink.Count<ImageChromaKeyChangeEvent>(), 2);
    EXPECT_EQ(job.doc->GetImageChromaKey(id).parameters, QString());

    // The two real changes are one open step.
    job.doc->BeginChromaKeyUndoStep();
    job.doc->UndoChromaKey();
    EXPECT_EQ(job.doc->GetImageChromaKey(id), TextKey("p"));

}

TEST(ImageAdjust, AnEqualChromaKeyRecordsNoUndoStep)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(4, 4));
    job.doc->SetImageChromaKey(id, TextKey("p"));
    job.doc->BeginChromaKeyUndoStep();
    job.doc->SetImageChromaKey(id, TextKey("p"));
    job.doc->BeginChromaKeyUndoStep();
    job.doc->UndoChromaKey();
    EXPECT_EQ(job.doc->GetImageChromaKey(id), CHROMAKEY());
    EXPECT_FALSE(job.doc->CanUndoChromaKey());
}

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
    EXPECT_EQ(job.doc->GetImageNumber(id), 3);
    EXPECT_EQ(job.doc->GetImageNumber(QStringLiteral("NOSUCH")), 0);
}

TEST(ImageAdjust, UndoRingKeepsFifteenStepsAndForgetsUndoneStepsOnAChange)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(4, 4));
    EXPECT_FALSE(job.doc->CanUndoChromaKey());
    EXPECT_FALSE(job.doc->CanRedoChromaKey());
    for (int step = 1; step <= 16; ++step) {
        job.doc->SetImageChromaKey(id, TextKey(QString::number(step)));
        job.doc->BeginChromaKeyUndoStep();
    }
    int undone = 0;
    while (job.doc->CanUndoChromaKey()) {
        job.doc->UndoChromaKey();
        ++undone;
    }
    EXPECT_EQ(undone, 15);
    EXPECT_EQ(job.doc->GetImageChromaKey(id), TextKey("1"));
    job.doc->UndoChromaKey(); // nothing left: no change
    EXPECT_EQ(job.doc->GetImageChromaKey(id), TextKey("1"));

    EXPECT_TRUE(job.doc->CanRedoChromaKey());
    job.doc->RedoChromaKey();
    job.doc->RedoChromaKey();
    EXPECT_EQ(job.doc->GetImageChromaKey(id), TextKey("3"));
    job.doc->UndoChromaKey();
    EXPECT_EQ(job.doc->GetImageChromaKey(id), TextKey("2"));

    // A change after undoing: the undone steps are gone.
    job.doc->SetImageChromaKey(id, TextKey("new"));
    EXPECT_FALSE(job.doc->CanRedoChromaKey());
    job.doc->BeginChromaKeyUndoStep();
    job.doc->UndoChromaKey();
    EXPECT_EQ(job.doc->GetImageChromaKey(id), TextKey("2"));
    job.doc->UndoChromaKey();
    EXPECT_EQ(job.doc->GetImageChromaKey(id), TextKey("1"));

    // Closing the job empties the ring.
    job.doc->CloseFile();
    EXPECT_FALSE(job.doc->CanUndoChromaKey());
    EXPECT_FALSE(job.doc->CanRedoChromaKey());
}

TEST(ImageAdjust, AStepOfThreeImagesUndoesInReverseAndRedoesInOrder)
{
    ImageJob job;
    const QString a = job.Add(1, Picture(4, 4)), b = job.Add(2, Picture(4, 4)), c = job.Add(3, Picture(4, 4));
    for (const QString &id : {a, b, c})
        job.doc->SetImageChromaKey(id, TextKey(QStringLiteral("on")));
    job.doc->BeginChromaKeyUndoStep();

    RecordingSink sink(*job.doc);
    job.doc->UndoChromaKey();
    job.doc->RedoChromaKey();
    std::vector<QString> ids;
    for (const auto &s : sink.seen)
        ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<QString>{c, b, a, a, b, c}));
    // Replays record nothing: one more undo takes the whole step back again.
    job.doc->UndoChromaKey();
    EXPECT_FALSE(job.doc->CanUndoChromaKey());
    EXPECT_EQ(job.doc->GetImageChromaKey(b), CHROMAKEY());
}

TEST(ImageAdjust, SlightAndQuarterTurns)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(30, 20));
    for (int i = 0; i < 72; ++i)
        job.doc->RotateImageSlightly(id, -5);
    EXPECT_EQ(job.doc->GetImageRotation(id), 0);
    job.doc->RotateImageSlightly(id, 359);
    job.doc->RotateImageSlightly(id, 1);
    EXPECT_EQ(job.doc->GetImageRotation(id), 0);

    job.doc->RotateImageQuarterTurns(id, 3);
    job.doc->RotateImageRight(id);
    EXPECT_EQ(job.doc->GetImageCorrection(id).quarterTurns, 2);
    EXPECT_TRUE(JobImages::Of(*job.doc).GetImagesList().Get(id)->flags & CImagesList::FlagCorrection);
    // The draft is turned (a half turn in all), the final bitmap is not.
    const QImage expected = imaging_fixtures::Gradient(30, 20).mirrored(true, true).convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false)), expected);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, true)), imaging_fixtures::Gradient(30, 20));
    // The cached display bitmap follows.
    JobImages::Of(*job.doc).GetImageBitmap(id, 2);
    job.doc->RotateImageLeft(id);
    EXPECT_EQ(JobImages::Of(*job.doc).GetImageBitmap(id, 2)->GetWidth(), 20);

    // A blank has no draft: nothing happens.
    const QString blank = job.Add(2, nullptr);
    RecordingSink sink(*job.doc);
    job.doc->RotateImageLeft(blank);
    EXPECT_TRUE(sink.seen.empty());
}

TEST(ImageAdjust, AFailingQuarterTurnChangesNothing)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(30, 20));
    job.Save();
    const QImage before = Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false));
    JobImages::Of(*job.doc).GetImageBitmap(id, 2);
    const auto cachedBefore = JobImages::Of(*job.doc).GetBitmapCache().GetSource(id);

    auto log = std::make_shared<BitmapLog>();
    log->failOn = {"rotate"};
    JobImages::Of(*job.doc).Store().SetBitmapFactory(LoggingFactory(log));
    RecordingSink sink(*job.doc);
    EXPECT_THROW(job.doc->RotateImageLeft(id), ComError);
    JobImages::Of(*job.doc).Store().SetBitmapFactory({});

    EXPECT_EQ(job.doc->GetImageCorrection(id).quarterTurns, 0);
    EXPECT_FALSE(JobImages::Of(*job.doc).GetImagesList().Get(id)->flags & CImagesList::FlagCorrection);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(id, false)), before);
    EXPECT_EQ(JobImages::Of(*job.doc).GetBitmapCache().GetSource(id), cachedBefore);
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_FALSE(job.doc->IsModified());
}

TEST(ImageAdjust, RefreshRebuildsALinkedDraftFromItsFile)
{
    ImageJob job;
    const QString stored = job.Add(1, Picture(10, 10));
    RecordingSink sink(*job.doc);
    EXPECT_FALSE(job.doc->RefreshImageFromDisk(stored));
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_FALSE(job.doc->IsModified());

    const QString file = job.Path(QStringLiteral("linked.png"));
    ASSERT_TRUE(imaging_fixtures::Gradient(10, 10).save(file));
    const QString linked = job.Add(2, Picture(10, 10), file, true);
    ASSERT_TRUE(imaging_fixtures::Gradient(12, 6).save(file));
    job.doc->SetModified(false);
    EXPECT_TRUE(job.doc->RefreshImageFromDisk(linked));
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(*sink.seen[0].type, typeid(ImageChangedEvent));
    EXPECT_TRUE(sink.seen[0].modified);
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(linked, false)),
              imaging_fixtures::Gradient(12, 6));

    // A file the engine cannot load changes nothing.
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    EXPECT_FALSE(job.doc->RefreshImageFromDisk(linked));
    EXPECT_EQ(Pixels(JobStoredBitmaps::Of(*job.doc).ReadStoredBitmap(linked, false)),
              imaging_fixtures::Gradient(12, 6));
}

} // namespace
