// Backgrounds and masks through the job document: a save and an open of a real job file,
// the refusal of a damaged table, a read-only job, and the purge that a save runs.

#include "PictureLibraryTestSupport.h"

#include "document/DocumentStrings.h"
#include "document/JobTestSupport.h"
#include "images/ImagesList.h"
#include "images/JobBackgrounds.h"
#include "images/JobImages.h"

using namespace picturetest;

namespace {

// Runs its cases against a real job file in a temporary directory that goes away with the fixture.
// The helpers send a call to the mask or the background methods of JobBackgrounds according to the
// family, so a case is written once for both.
class PictureDocument : public ::testing::TestWithParam<const PICTURE_FAMILY *>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
    }

    bool Masks() const { return GetParam()->maskCaches; }
    QString Storage() const { return GetParam()->storage; }

    // Installs both parts whichever family runs, but not the images part, so an opened job has
    // pictures and links while its image list stays empty.
    // ASaveDropsThePicturesOfImagesThatLeftTheJob depends on that.
    void Install(CTheDocument &doc)
    {
        doc.SetPart(JobPart::Masks, MasksJobPart());
        doc.SetPart(JobPart::Backgrounds, BackgroundsJobPart());
    }
    QString Add(CTheDocument &doc, const PictureBitmap &picture, const QString &name)
    {
        return Masks() ? JobBackgrounds::Of(doc).AddMask(picture, name)
                       : JobBackgrounds::Of(doc).AddBackground(picture, name);
    }
    PictureBitmap FetchFull(CTheDocument &doc, const QString &id)
    {
        return Masks() ? JobBackgrounds::Of(doc).GetMaskImage(id, 0, true)
                       : JobBackgrounds::Of(doc).GetBackgroundImageFull(id);
    }
    QString Name(CTheDocument &doc, const QString &id)
    {
        return Masks() ? JobBackgrounds::Of(doc).GetMaskName(id) : JobBackgrounds::Of(doc).GetBackgroundName(id);
    }
    CObjectLinksOneMany &Links(CTheDocument &doc)
    {
        return Masks() ? JobBackgrounds::Of(doc).GetMaskLinks() : JobBackgrounds::Of(doc).GetBackgroundLinks();
    }
    // The save purges pictures whose images are not in this list, so an image has to be added here
    // before its link can keep a picture.
    void AddImage(CTheDocument &doc, const QString &id, int number)
    {
        CImagesList::IMAGE image;
        image.id = id;
        image.number = number;
        JobImages::Of(doc).GetImagesList().Add(image);
    }

    // A saved and closed job holding one picture linked from image IMG1; its id in id.
    QString SaveJob(const char *name, const QImage &pixels, QString &id)
    {
        CTheDocument doc(&app);
        Install(doc);
        // EXPECT rather than ASSERT here, because gtest's fatal assertions return without a value
        // and so cannot be used in a function that returns one.
        EXPECT_TRUE(doc.NewFile());
        AddImage(doc, QStringLiteral("IMG1"), 1);
        id = Add(doc, MakePicture(pixels), QStringLiteral("picture.png"));
        Links(doc).SetOwner(QStringLiteral("IMG1"), id);
        const QString path = dir.filePath(QString::fromLatin1(name));
        // Queued before SaveFile, which has to ask the application for a file name as the new job
        // has none yet.
        app.fileAnswers.push_back(path);
        EXPECT_TRUE(doc.SaveFile());
        EXPECT_TRUE(doc.CloseFile());
        return path;
    }

    QTemporaryDir dir;
    FakeJobApplication app;
};

TEST_P(PictureDocument, PicturesNamesAndLinksComeBackFromTheJobFile)
{
    const QImage pixels = imaging_fixtures::Gradient(30, 20);
    QString id;
    const QString path = SaveJob("round.vqk", pixels, id);

    // A second document on the same file, so what it answers cannot come from the memory of the
    // one that saved.
    CTheDocument doc(&app);
    Install(doc);
    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(Name(doc, id), QStringLiteral("picture.png"));
    EXPECT_EQ(Links(doc).GetOwner(QStringLiteral("IMG1")), id);
    EXPECT_EQ(PicturePixels(FetchFull(doc, id)), pixels);
    EXPECT_FALSE(doc.IsModified());

    // Closing empties the tables, links and caches.
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_TRUE(Name(doc, id).isEmpty());
    EXPECT_TRUE(Links(doc).IsEmpty());
}

TEST_P(PictureDocument, ATableIdThatCannotNameAStreamMakesTheJobInvalid)
{
    QString id;
    // Starts from a sound job, so the table written over it below is the only thing wrong with the
    // file.
    const QString path = SaveJob("unsafe.vqk", imaging_fixtures::Gradient(4, 4), id);
    {
        // The handles live in this block only, and the file is opened exclusively, so the root is
        // released before the document opens the same path.
        std::shared_ptr<IStorage> root, part;
        ASSERT_TRUE(SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
        ASSERT_TRUE(SUCCEEDED(root->OpenStorage(Storage(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, part)));
        std::shared_ptr<IStream> list;
        ASSERT_TRUE(SUCCEEDED(
            part->CreateStream(QStringLiteral("@List"), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, list)));
        // A part version and a table record with one entry, well formed apart from its id: "../x"
        // holds path characters, so the refusal can only be about the id.
        const QByteArray bytes = Bytes().u16(0x0100).u16(0x0100).u32(1).id("../x").graphic("p", "", 0).b;
        std::uint32_t written = 0;
        ASSERT_TRUE(SUCCEEDED(list->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)));
        list.reset();
        part.reset();
        // The root was opened transacted, so the replaced "@List" reaches the file only with this
        // commit. The stream and its storage are let go first.
        ASSERT_TRUE(SUCCEEDED(root->Commit(STGC_DEFAULT)));
    }

    CTheDocument doc(&app);
    Install(doc);
    try {
        doc.OpenFile(path, false);
        ADD_FAILURE() << "no exception";
    } catch (const CMyException &e) {
        EXPECT_EQ(e.message(), DocumentString(DocStr::FileInvalid));
    }
    // The refusal must also undo the open: no half-read job stays behind, in either the document
    // or the links.
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_TRUE(Links(doc).IsEmpty());
}

TEST_P(PictureDocument, AddingToAReadOnlyJobChangesNothing)
{
    QString id;
    const QString path = SaveJob("readonly.vqk", imaging_fixtures::Gradient(5, 5), id);
    CTheDocument doc(&app);
    Install(doc);
    ASSERT_TRUE(doc.OpenFile(path, true));
    const auto picture = MakePicture(7, 7);
    EXPECT_ANY_THROW(Add(doc, picture, QStringLiteral("new.png")));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(Name(doc, ComputePictureId(picture)).isEmpty());
    EXPECT_EQ(Name(doc, id), QStringLiteral("picture.png"));
    // Looks into the storage as well, because a missing table entry alone would not rule out a
    // stream left behind by the failed Add.
    const IStoragePtr storage =
        Masks() ? JobBackgrounds::Of(doc).OpenMasksStorage() : JobBackgrounds::Of(doc).OpenBackgroundsStorage();
    EXPECT_FALSE(StreamExists(storage, MakePictureStreamName(ComputePictureId(picture))));
}

TEST_P(PictureDocument, ASaveDropsThePicturesOfImagesThatLeftTheJob)
{
    QString id;
    const QString path = SaveJob("purge.vqk", imaging_fixtures::Gradient(6, 6), id);
    CTheDocument doc(&app);
    Install(doc);
    ASSERT_TRUE(doc.OpenFile(path, false));
    // The images part is not installed here, so the job comes back without IMG1 while the
    // links still name it.
    ASSERT_FALSE(JobImages::Of(doc).GetImagesList().Contains(QStringLiteral("IMG1")));
    ASSERT_FALSE(Links(doc).IsEmpty());
    // No file name is queued, as the job was opened from path and is saved back to it.
    ASSERT_TRUE(doc.SaveFile());
    EXPECT_TRUE(Links(doc).IsEmpty());
    EXPECT_TRUE(Name(doc, id).isEmpty());
    ASSERT_TRUE(doc.CloseFile());
    // A null array here means a missing stream: the picture's is gone, while "@List" is still
    // written.
    EXPECT_TRUE(jobtest::StreamBytes(path, Storage() + QStringLiteral("/") + MakePictureStreamName(id)).isNull());
    EXPECT_FALSE(jobtest::StreamBytes(path, Storage() + QStringLiteral("/@List")).isNull());
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, PictureDocument, PICTURE_FAMILIES);

TEST(PictureJobParts, RegisteredPartsCarryMasksAndBackgroundsThroughAJobFile)
{
    // Puts the shared table back when the case ends, also when an ASSERT returns early, so later
    // cases don't inherit the registered parts. It has to copy the table before
    // RegisterPictureJobParts changes it.
    struct RestoreTable {
        JobPartTable saved = DefaultJobParts();
        ~RestoreTable() { DefaultJobParts() = saved; }
    } restore;
    RegisterPictureJobParts();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeJobApplication app;
    app.filesPath = dir.path();
    const QString path = dir.filePath(QStringLiteral("registered.vqk"));
    QString maskId, backgroundId;
    {
        // No parts installed by hand: the document takes them from the registered table.
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        CImagesList::IMAGE image;
        image.id = QStringLiteral("IMG1");
        image.number = 1;
        JobImages::Of(doc).GetImagesList().Add(image);
        maskId =
            JobBackgrounds::Of(doc).AddMask(MakePicture(imaging_fixtures::Gradient(4, 4)), QStringLiteral("mask.png"));
        // Sized differently from the mask so the two ids differ. With equal pixels both would get
        // the same id, and the crossed lookups further down would find a name instead of none.
        backgroundId = JobBackgrounds::Of(doc).AddBackground(MakePicture(imaging_fixtures::Gradient(5, 7)),
                                                             QStringLiteral("back.png"));
        JobBackgrounds::Of(doc).GetMaskLinks().SetOwner(QStringLiteral("IMG1"), maskId);
        JobBackgrounds::Of(doc).GetBackgroundLinks().SetOwner(QStringLiteral("IMG1"), backgroundId);
        app.fileAnswers.push_back(path);
        ASSERT_TRUE(doc.SaveFile());
        ASSERT_TRUE(doc.CloseFile());
    }
    CTheDocument doc(&app);
    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(JobBackgrounds::Of(doc).GetMaskName(maskId), QStringLiteral("mask.png"));
    EXPECT_EQ(JobBackgrounds::Of(doc).GetBackgroundName(backgroundId), QStringLiteral("back.png"));
    // An id is known only to the family it was added to, as masks and backgrounds keep separate
    // tables.
    EXPECT_TRUE(JobBackgrounds::Of(doc).GetMaskName(backgroundId).isEmpty());
    EXPECT_TRUE(JobBackgrounds::Of(doc).GetBackgroundName(maskId).isEmpty());
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_TRUE(JobBackgrounds::Of(doc).GetMaskName(maskId).isEmpty());
    EXPECT_TRUE(JobBackgrounds::Of(doc).GetBackgroundName(backgroundId).isEmpty());
}

} // namespace

TEST(PictureJobParts, TheJobKeepsOneBackgroundsPartThatCloseAndNewReset)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeJobApplication app;
    app.filesPath = dir.path();
    const QString image = QStringLiteral("IMG1");
    CTheDocument doc(&app);
    doc.SetPart(JobPart::Masks, MasksJobPart());
    doc.SetPart(JobPart::Backgrounds, BackgroundsJobPart());
    ASSERT_TRUE(doc.NewFile());

    // Kept for the whole case: comparing addresses later shows that close, open and new refill
    // this object instead of replacing it, so a reference held by a caller stays valid while the
    // job lives.
    JobBackgrounds &pictures = JobBackgrounds::Of(doc);
    EXPECT_EQ(&doc.Part<JobBackgrounds>(), &pictures);
    const CTheDocument &readOnly = doc;
    EXPECT_EQ(&JobBackgrounds::Of(readOnly), &pictures);

    // What a caller stores through the part is what its links answer and what the file keeps.
    CImagesList::IMAGE record;
    record.id = image;
    record.number = 1;
    // The save further down would purge both pictures if their image were not in the list.
    JobImages::Of(doc).GetImagesList().Add(record);
    const QString maskId = pictures.AddMask(MakePicture(imaging_fixtures::Gradient(4, 4)), QStringLiteral("m.png"));
    const QString backId =
        pictures.AddBackground(MakePicture(imaging_fixtures::Gradient(5, 7)), QStringLiteral("b.png"));
    // Despite its name the call takes a picture id, and the links answer with that id.
    pictures.SetImageMaskName(image, maskId);
    pictures.SetImageBackgroundName(image, backId);
    EXPECT_EQ(pictures.GetMaskLinks().GetOwner(image), maskId);
    EXPECT_EQ(pictures.GetBackgroundLinks().GetOwner(image), backId);
    // Fills the full-size caches, so that the counts of 0 after the close mean they were emptied.
    ASSERT_NE(pictures.GetMaskImage(maskId, 0, true), nullptr);
    ASSERT_NE(pictures.GetBackgroundImageFull(backId), nullptr);
    EXPECT_EQ(pictures.GetMaskCache(true).Count(), 1u);
    EXPECT_EQ(pictures.GetBackgroundCache(true).Count(), 1u);
    const QString path = dir.filePath(QStringLiteral("life.vqk"));
    app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFile());

    // Close empties the part, caches too; the job keeps the same one.
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(&JobBackgrounds::Of(doc), &pictures);
    EXPECT_TRUE(pictures.GetMaskName(maskId).isEmpty());
    EXPECT_TRUE(pictures.GetBackgroundName(backId).isEmpty());
    EXPECT_TRUE(pictures.GetMaskLinks().IsEmpty());
    EXPECT_TRUE(pictures.GetBackgroundLinks().IsEmpty());
    EXPECT_EQ(pictures.GetMaskCache(true).Count(), 0u);
    EXPECT_EQ(pictures.GetBackgroundCache(true).Count(), 0u);

    // Open fills that same part from the file.
    ASSERT_TRUE(doc.OpenFile(path, true));
    EXPECT_EQ(&JobBackgrounds::Of(doc), &pictures);
    EXPECT_EQ(pictures.GetMaskName(maskId), QStringLiteral("m.png"));
    EXPECT_EQ(pictures.GetBackgroundName(backId), QStringLiteral("b.png"));
    EXPECT_EQ(pictures.GetImageMaskName(image), maskId);
    EXPECT_EQ(pictures.GetImageBackgroundName(image), backId);
    // The caches were emptied by the close, so this picture has to come from the reopened file.
    EXPECT_NE(pictures.GetMaskImage(maskId, 1, false), nullptr);
    ASSERT_TRUE(doc.CloseFile());

    // New starts it empty.
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(&JobBackgrounds::Of(doc), &pictures);
    EXPECT_EQ(pictures.GetMasks().Count(), 0u);
    EXPECT_EQ(pictures.GetBackgrounds().Count(), 0u);
    EXPECT_TRUE(pictures.GetMaskLinks().IsEmpty());

    // Each job has its own; a job whose table lacks the part has none.
    CTheDocument other(&app);
    EXPECT_NE(&JobBackgrounds::Of(other), &pictures);
    CTheDocument bare(&app);
    // Checked before the clear, since the throw below means something only if the part was there
    // to remove. Of throws for a missing part and does not create one.
    ASSERT_EQ(bare.Parts().objects.count(typeid(JobBackgrounds)), 1u) << "linking the images registers the part";
    bare.Parts().objects.clear();
    EXPECT_THROW(JobBackgrounds::Of(bare), std::logic_error);
}
