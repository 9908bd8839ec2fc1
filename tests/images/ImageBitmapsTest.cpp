// The document's display and full-quality bitmaps of an image, and its disk file.

#include "ImageJobFixture.h"
#include "LoggingBitmap.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"

#include <QDir>

using namespace imagejob;

namespace {

using Calls = std::vector<std::string>;

// The log of bitmap calls shows when the stored draft is really read: once for the first request,
// and not again while the cache holds the image.
TEST(ImageBitmaps, DisplayBitmapReadsTheDraftOnceThenComesFromTheCache)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(20, 10));
    const QString blank = job.Add(2, nullptr);
    auto log = std::make_shared<BitmapLog>();
    // The logging factory is put in after the images were added, so the work of storing them does
    // not appear in the log.
    JobImages::Of(*job.doc).Store().SetBitmapFactory(LoggingFactory(log));

    const auto first = JobImages::Of(*job.doc).GetImageBitmap(id, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(log->calls, (Calls{"load"}));
    EXPECT_TRUE(JobImages::Of(*job.doc).GetBitmapCache().Contains(id));
    log->calls.clear();
    // Without adjustments every kind is the draft object itself, and nothing is read again.
    for (int kind = 0; kind <= 4; ++kind)
        EXPECT_EQ(JobImages::Of(*job.doc).GetImageBitmap(id, kind), first) << kind;
    EXPECT_TRUE(log->calls.empty());
    EXPECT_EQ(Pixels(first), imaging_fixtures::Gradient(20, 10));

    // A blank is a known image without a picture and gives null, whereas an unknown id or a kind
    // outside 0 to 4 throws.
    EXPECT_FALSE(JobImages::Of(*job.doc).GetImageBitmap(blank, 2));
    EXPECT_FALSE(JobImages::Of(*job.doc).GetCachedImageBitmap(blank, 2));
    EXPECT_THROW(JobImages::Of(*job.doc).GetImageBitmap(id, 5), CMyException);
    EXPECT_THROW(JobImages::Of(*job.doc).GetImageBitmap(QStringLiteral("NOSUCH"), 2), CMyException);
}

TEST(ImageBitmaps, DisplayBitmapFollowsRotationChanges)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(20, 10));
    const auto plain = JobImages::Of(*job.doc).GetImageBitmap(id, 2);
    JobImageAdjustments::Of(*job.doc).RotateImageSlightly(id, 900 % 360); // 9 degrees
    const auto turned = JobImages::Of(*job.doc).GetImageBitmap(id, 2);
    ASSERT_TRUE(turned);
    // With a rotation set, kind 2 needs a bitmap of its own; handing back the cached draft turned
    // in place would spoil kind 0, which is compared with it below.
    EXPECT_NE(turned, plain);
    EXPECT_EQ(JobImages::Of(*job.doc).GetImageBitmap(id, 0), plain); // kind 0 stays the draft as read
}

// Pins the sequence of drawing steps through the log, since swapping two of them would change the
// picture without any error. The image entry is edited directly, which sets up all adjustments
// without going through the adjustments part.
TEST(ImageBitmaps, FullQualityAppliesCorrectionRotationKeyCurvesAndSaturationInOrder)
{
    ImageJob job;
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = 1;
    adjust.flipVertical = 1;
    const QString id = job.Add(1, Picture(30, 20), QString(), false, adjust);
    CImagesList::IMAGE *image = JobImages::Of(*job.doc).GetImagesList().Get(id);
    image->SetCorrection(adjust);
    image->rotation = -5;
    image->EditChromaKey().enabled = 1;
    image->EditChromaKey().mode = ChromaKeyParameters;
    image->EditChromaKey().parameters = QStringLiteral("green");
    image->EditChromaKey().areas1 = {{1, 10, 20, 30, 40}};
    // Intensity shows up in the log as the curves step and saturation as a step of its own, 25
    // becoming 0.5.
    image->colorCorrect.intensity = 10;
    image->colorCorrect.saturation = 25;

    auto log = std::make_shared<BitmapLog>();
    JobImages::Of(*job.doc).Store().SetBitmapFactory(LoggingFactory(log));
    ASSERT_TRUE(JobImages::Of(*job.doc).RenderImageBitmap(id));
    // Rotations are logged as fractions of a full turn: one quarter turn is 0.25, and a slight
    // rotation of -5 is -5/3600, or -0.00138889. The flip comes before both.
    EXPECT_EQ(log->calls, (Calls{"load", "flipy", "rotate 0.25", "rotate -0.00138889", "keytext green",
                                 "keyareas 1 10 20 30 40 | -1.00139", "curves", "saturation 0.5"}));

    // A mode-0 key with base colour 0 is not applied; with a base colour it is a hue key.
    image->SetChromaKey(CHROMAKEY());
    image->EditChromaKey().enabled = 1;
    // Clearing the slight rotation and the colours takes their steps out, so anything left after
    // the quarter turn would have to come from the key.
    image->rotation = 0;
    image->colorCorrect = COLORCORRECT();
    log->calls.clear();
    ASSERT_TRUE(JobImages::Of(*job.doc).RenderImageBitmap(id));
    EXPECT_EQ(log->calls, (Calls{"load", "flipy", "rotate 0.25"}));
    image->EditChromaKey().baseColor = 2;
    image->EditChromaKey().hueOffset = -250;
    log->calls.clear();
    ASSERT_TRUE(JobImages::Of(*job.doc).RenderImageBitmap(id));
    // Only the last call is compared; the correction steps before it were checked above.
    EXPECT_EQ(log->calls.back(), "huekey -0.0277778 0.0277778 0.00833333 0.05 0.2");
}

// Makes the rotation fail and then the text key. Each failure must end in a null bitmap, not in an
// exception or a picture with the step left out.
TEST(ImageBitmaps, AFailedStepOfTheFullQualityBitmapGivesNull)
{
    ImageJob job;
    const QString id = job.Add(1, Picture(12, 12));
    CImagesList::IMAGE *image = JobImages::Of(*job.doc).GetImagesList().Get(id);
    image->rotation = 30;
    image->EditChromaKey().enabled = 1;
    image->EditChromaKey().mode = ChromaKeyParameters;
    auto log = std::make_shared<BitmapLog>();
    JobImages::Of(*job.doc).Store().SetBitmapFactory(LoggingFactory(log));
    for (const char *step : {"rotate", "keytext"}) {
        SCOPED_TRACE(step);
        // Replaces the list, so just one step fails in each round and the key is reached only when
        // the rotation works.
        log->failOn = {step};
        EXPECT_FALSE(JobImages::Of(*job.doc).RenderImageBitmap(id));
    }
    // The same image renders once nothing fails, so the earlier nulls came from the failing step
    // and not from the way it was set up.
    log->failOn.clear();
    EXPECT_TRUE(JobImages::Of(*job.doc).RenderImageBitmap(id));
}

// The full-quality bitmap of a linked image comes from its disk file, not from the stored draft. A
// missing file and a damaged one are told apart by the error code.
TEST(ImageBitmaps, PreviewOnlyImageRendersFromItsFileAndFailsWhenTheFileIsGone)
{
    ImageJob job;
    const QString file = job.Path(QStringLiteral("IMG_7.png"));
    ASSERT_TRUE(imaging_fixtures::Gradient(16, 12).save(file));
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = 2;
    const QString id = job.Add(7, Picture(16, 12), file, true, adjust);

    const QImage rendered = Pixels(JobImages::Of(*job.doc).RenderImageBitmap(id));
    // The half turn given when the image was added is applied to the file's picture as it is
    // rendered; the file itself is not turned.
    EXPECT_EQ(rendered, imaging_fixtures::Gradient(16, 12).mirrored(true, true).convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(JobImages::Of(*job.doc).GetImageFilePath(id), file);

    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(JobImages::Of(*job.doc).GetImageFilePath(id).isEmpty());
    try {
        JobImages::Of(*job.doc).RenderImageBitmap(id);
        ADD_FAILURE() << "rendered a linked image whose file is gone";
    } catch (const CMyException &e) {
        // The code is compared as an unsigned number because, as a signed 32-bit value, an error
        // code with its top bit set is negative and would not equal the constant.
        EXPECT_EQ(std::uint32_t(e.hr()), 0x80080210u);
    }
    // A file the engine cannot load.
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    try {
        JobImages::Of(*job.doc).OpenImageFile(id);
        ADD_FAILURE() << "opened a damaged file";
    } catch (const CMyException &e) {
        // Differs from the code for a missing file, so a caller can tell the user which of the two
        // happened.
        EXPECT_EQ(std::uint32_t(e.hr()), 0x80080211u);
    }
}

// Puts a file of the same name in all three places and removes them one at a time. Each removal
// uncovers the next place, which proves the order and not merely that each place is searched.
TEST(ImageBitmaps, FilePathSearchesTheOptionsPathsBesideTheJobAndItsImagesFolder)
{
    ImageJob job;
    const QString path = job.Save(QStringLiteral("Smith.vqk"));
    QDir root(job.dir.path());
    root.mkpath(QStringLiteral("shoots/Smith"));
    root.mkpath(QStringLiteral("Smith#images"));
    // The expected result shows that "@+" here stands for the job's own name: for Smith.vqk the
    // folder searched is shoots/Smith.
    job.options->searchPaths = {job.Path(QStringLiteral("shoots/@+"))};
    // The stored path names a Windows folder that the test never creates, so the image can only be
    // found by its file name.
    const QString id = job.Add(5, Picture(4, 4), QStringLiteral("C:\\Shoot\\IMG_5.JPG"), true);

    const QString inSearch = job.Path(QStringLiteral("shoots/Smith/IMG_5.JPG"));
    const QString beside = job.Path(QStringLiteral("IMG_5.JPG"));
    const QString own = job.Path(QStringLiteral("Smith#images/IMG_5.JPG"));
    // Empty files will do, since finding a path does not involve loading the picture.
    for (const QString &f : {inSearch, beside, own})
        QFile(f).open(QIODevice::WriteOnly);
    EXPECT_EQ(QDir::cleanPath(JobImages::Of(*job.doc).GetImageFilePath(id)), inSearch);
    QFile::remove(inSearch);
    EXPECT_EQ(QDir::cleanPath(JobImages::Of(*job.doc).GetImageFilePath(id)), beside);
    QFile::remove(beside);
    EXPECT_EQ(QDir::cleanPath(JobImages::Of(*job.doc).GetImageFilePath(id)), own);
    QFile::remove(own);
    EXPECT_TRUE(JobImages::Of(*job.doc).GetImageFilePath(id).isEmpty());
    // The display name comes from the stored path, so it is still available when the file is
    // nowhere to be found.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageDisplayName(id, true), QStringLiteral("IMG_5.JPG"));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageDisplayName(id, false), QStringLiteral("IMG_5"));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageDisplayName(QStringLiteral("NOSUCH"), true), QString());
    (void)path;
}

} // namespace
