// The job's images part: one per job, with its image store, emptied by Close, filled by Open
// from the job the program saved, reset by New; the image lookup it gives the job.

#include "ImageJobFixture.h"
#include "document/DocumentImageLookup.h"
#include "document/JobTestSupport.h"
#include "images/BitmapCache.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"

#include <stdexcept>

using namespace imagejob;

namespace {

CHROMAKEY KeyOf(const QString &text)
{
    CHROMAKEY key;
    key.enabled = 1;
    key.mode = ChromaKeyParameters;
    key.parameters = text;
    return key;
}

// A lookup the job was given before its images part was made.
class GivenLookup : public IJobImageLookup
{
public:
    QString GetImageIdByNumber(std::int32_t) override { return QStringLiteral("GIVEN"); }
    bool ImageReferenceExists(const QString &) override { return false; }
    std::set<QString> GetImagePoses(const QString &) override { return {}; }
};

TEST(JobImages, TheJobKeepsOneImagesPartThatCloseAndNewReset)
{
    ImageJob job;
    JobImages &images = JobImages::Of(*job.doc);
    EXPECT_EQ(&job.doc->Part<JobImages>(), &images);
    EXPECT_EQ(&images.GetImagesList(), &images.Store().List());
    EXPECT_EQ(&images.GetBitmapCache(), &images.Store().Cache());

    const QString one = job.Add(1, Picture(20, 10), QStringLiteral("one.jpg"));
    const QString blank = job.Add(2, nullptr);
    // What the job's lookup answers is the part's list.
    IJobImageLookup *lookup = job.doc->GetImageLookup();
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->GetImageIdByNumber(1), one);
    EXPECT_TRUE(lookup->ImageReferenceExists(QStringLiteral("@2")));
    ASSERT_TRUE(images.GetImageBitmap(one, 2));
    EXPECT_TRUE(images.GetBitmapCache().Contains(one));
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(one, KeyOf(QStringLiteral("k")));
    JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    ASSERT_TRUE(JobImageAdjustments::Of(*job.doc).CanUndoChromaKey());
    const QImage shown = Pixels(images.GetImageBitmap(one, 0));
    const QString path = job.Save();

    // Close empties the list, the cache and the undo ring of the same part.
    ASSERT_TRUE(job.doc->CloseFile());
    EXPECT_EQ(&JobImages::Of(*job.doc), &images);
    EXPECT_EQ(images.GetImagesList().GetCount(), 0);
    EXPECT_FALSE(images.GetImagesList().IsModified());
    EXPECT_FALSE(images.GetBitmapCache().Contains(one));
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanUndoChromaKey());
    EXPECT_TRUE(lookup->GetImageIdByNumber(1).isEmpty());
    EXPECT_THROW(images.GetImageBitmap(one, 2), CMyException);

    // Open fills that same part from the file.
    ASSERT_TRUE(job.doc->OpenFile(path, true));
    EXPECT_EQ(&JobImages::Of(*job.doc), &images);
    ASSERT_EQ(images.GetImagesList().GetCount(), 2);
    EXPECT_EQ(images.GetImagesList().GetByNumber(1)->id, one);
    EXPECT_EQ(images.GetImagesList().GetByNumber(1)->fileName, QStringLiteral("one.jpg"));
    EXPECT_EQ(images.GetImagesList().GetByNumber(1)->GetChromaKey().parameters, QStringLiteral("k"));
    EXPECT_FALSE(images.GetImagesList().IsModified());
    EXPECT_EQ(Pixels(images.GetImageBitmap(one, 0)), shown);
    EXPECT_TRUE(images.RenderImageBitmap(one));
    EXPECT_FALSE(images.RenderImageBitmap(blank));
    EXPECT_EQ(job.doc->GetImageLookup(), lookup);
    EXPECT_EQ(lookup->GetImageIdByNumber(2), blank);
    ASSERT_TRUE(job.doc->CloseFile());

    // New starts it empty.
    ASSERT_TRUE(job.doc->NewFile());
    EXPECT_EQ(&JobImages::Of(*job.doc), &images);
    EXPECT_EQ(images.GetImagesList().GetCount(), 0);
    EXPECT_FALSE(lookup->ImageReferenceExists(QStringLiteral("@1")));

    // Each job has its own, with a store of its own.
    Reader other(path, true);
    ASSERT_TRUE(other.opened);
    JobImages &theirs = JobImages::Of(*other.doc);
    EXPECT_NE(&theirs, &images);
    EXPECT_NE(&theirs.Store(), &images.Store());
    EXPECT_EQ(theirs.GetImagesList().GetCount(), 2);
    EXPECT_EQ(other.doc->GetImageLookup()->GetImageIdByNumber(1), one);
    EXPECT_TRUE(lookup->GetImageIdByNumber(1).isEmpty());

    // A job whose table lacks the part has none.
    CTheDocument bare(&job.app);
    ASSERT_EQ(bare.Parts().objects.count(typeid(JobImages)), 1u) << "linking the images registers the part";
    bare.Parts().objects.clear();
    EXPECT_THROW(JobImages::Of(bare), std::logic_error);
}

TEST(JobImages, AJobGivenItsOwnImageLookupKeepsIt)
{
    HeadlessJobApplication app;
    CTheDocument doc(&app);
    auto given = std::make_shared<GivenLookup>();
    doc.SetImageLookup(given);
    InstallImagesJobPart(doc);
    EXPECT_EQ(doc.GetImageLookup(), given.get());
    EXPECT_EQ(JobImages::Of(doc).GetImagesList().GetCount(), 0);
    EXPECT_EQ(doc.GetImageLookup()->GetImageIdByNumber(1), QStringLiteral("GIVEN"));
}

} // namespace

namespace {

// Each image's number, file name and folder, one line an image.
QString ImagesDigest(CTheDocument &doc)
{
    QStringList lines;
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CImagesList::IMAGE *image = list.GetAt(i);
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(image->id)
                     .arg(image->number)
                     .arg(image->fileName, doc.Collections().imagesFolder.GetOwner(image->id));
    }
    return lines.join(QLatin1Char('\n'));
}

// The ids of the images the folder links whose text is one buffer with the image record's id
// (read once, shared by both), and how many the links hold.
std::pair<int, int> SharedLinkedIds(CTheDocument &doc)
{
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    int shared = 0;
    int linked = 0;
    doc.Collections().imagesFolder.ForEachMember([&](const QString &member, const QString &) {
        ++linked;
        const CImagesList::IMAGE *image = list.Get(member);
        if (image && image->id.constData() == member.constData())
            ++shared;
    });
    return {shared, linked};
}

} // namespace

// The Open command reads the chosen file quietly before it closes the open job; the open then
// takes the images list that read parsed, whose ids are the very texts the links of the same
// read name, and reads the list again when the file changed in between.
TEST(JobImages, TheOpenCommandTakesTheImagesTheQuietReadParsedWhileTheFileIsUnchanged)
{
    ImageJob job;
    const QString folder = job.doc->AddFolder(QString(), QStringLiteral("Class A"), {});
    for (int n = 1; n <= 4; ++n) {
        const QString id = job.Add(n, nullptr, QStringLiteral("IMG_%1.JPG").arg(n));
        if (n % 2)
            job.doc->Collections().imagesFolder.SetOwner(id, folder);
    }
    const QString path = job.Save();
    job.doc->CloseFile();

    Reader plain(path, true);
    ASSERT_TRUE(plain.opened);
    const QString expected = ImagesDigest(*plain.doc);
    ASSERT_EQ(JobImages::Of(*plain.doc).GetImagesList().GetCount(), 4);
    plain.doc->CloseFile();

    FakeJobApplication app;
    app.filesPath = job.dir.path();
    CTheDocument doc(&app);
    InstallImagesJobPart(doc);
    ASSERT_TRUE(doc.OpenDocumentFile(path));
    EXPECT_TRUE(app.errors.isEmpty()) << app.errors.join(u'\n').toStdString();
    EXPECT_EQ(ImagesDigest(doc), expected);
    EXPECT_FALSE(JobImages::Of(doc).GetImagesList().IsModified());
    EXPECT_EQ(SharedLinkedIds(doc), std::make_pair(2, 2));

    // File > Open with another job open: that job closes between the quiet read and the open.
    const QString other = job.Path(QStringLiteral("Other.vqk"));
    ASSERT_TRUE(QFile::copy(path, other));
    doc.CloseFile();
    ASSERT_TRUE(doc.OpenDocumentFile(other));
    app.fileAnswers.push_back(path);
    doc.OnFileOpen();
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(ImagesDigest(doc), expected);
    EXPECT_EQ(SharedLinkedIds(doc), std::make_pair(2, 2));
    doc.CloseFile();

    // A file written between the quiet read and the open is read again.
    doc.QuietRead(path, true);
    {
        Reader writer(path);
        ASSERT_TRUE(writer.opened);
        CImagesList::IMAGE added;
        added.id = NewObjectIDText();
        added.number = 9;
        added.fileName = QStringLiteral("IMG_9.JPG");
        added.flags = CImagesList::FlagReplaced | CImagesList::FlagBlank;
        JobImages::Of(*writer.doc).GetImagesList().Add(added);
        ASSERT_TRUE(writer.doc->SaveFile());
        writer.doc->CloseFile();
    }
    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(JobImages::Of(doc).GetImagesList().GetCount(), 5);
    EXPECT_EQ(JobImages::Of(doc).GetImagesList().GetByNumber(9)->fileName, QStringLiteral("IMG_9.JPG"));
    doc.CloseFile();
}
