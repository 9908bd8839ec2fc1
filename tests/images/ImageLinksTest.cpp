// An image's links, poses, folder pictures, selection and the merge of its attributes.

#include "ImageOperationsFixture.h"
#include "document/MergeMaps.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImages.h"
#include "tests/support/EventLines.h"

using imageops::EventLog;
using imageops::OpsJob;
using imageops::Id;
using imageops::Poses;
using imageops::RowOf;
using imageops::SetPoses;

// Rows 1 and 2 belong to subject S1 and row 3 to S2, so one added pose shows both halves of the
// rule: it moves between the images of S1 and leaves S2 alone.
TEST(ImageLinks, PoseBelongsToOneImageOfASubjectWhateverItsCase)
{
    OpsJob job;
    job.Fill(3);
    JobImageLinks &links = JobImageLinks::Of(*job.doc);
    const QString a = RowOf(job, 1), b = RowOf(job, 2), other = RowOf(job, 3);
    job.doc->MatchWithSubject(a, QStringLiteral("S1"));
    job.doc->MatchWithSubject(b, QStringLiteral("S1"));
    job.doc->MatchWithSubject(other, QStringLiteral("S2"));
    // A row keeps its poses as one text in which a tab ends each name. The upper case SMILE makes
    // the later add of "smile" match across case before it can take the pose away.
    SetPoses(job, a, QStringLiteral("front\tSMILE\t"));
    SetPoses(job, other, QStringLiteral("smile\t"));
    EventLog log(*job.doc);

    links.AddImagePose(Id(job, 2), QStringLiteral("smile"));

    // The row that loses the pose is reported before the row that gains it, so a listener never
    // has to assume that one event covers both.
    EXPECT_EQ(log.lines, (QStringList{"MatchChanged 1", "MatchChanged 2"}));
    EXPECT_EQ(log.ids, (QStringList{a, b}));
    EXPECT_EQ(Poses(job, a), QStringLiteral("front\t"));
    EXPECT_EQ(Poses(job, b), QStringLiteral("smile\t"));
    EXPECT_EQ(Poses(job, other), QStringLiteral("smile\t")); // another subject keeps its own

    log.Clear();
    // The first add changed the job, so the flag is cleared here; it can then prove that adding a
    // pose the image already has changes nothing. The spelling already stored stays too: adding
    // "SMILE" leaves "smile".
    job.doc->SetModified(false);
    links.AddImagePose(Id(job, 2), QStringLiteral("SMILE"));
    links.AddImagePose(Id(job, 2), QStringLiteral("smile"));
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_FALSE(job.doc->IsModified());
    EXPECT_EQ(Poses(job, b), QStringLiteral("smile\t"));

    // Only A-Z fold: a longer or differently accented name is another pose.
    links.AddImagePose(Id(job, 1), QStringLiteral("smiles"));
    EXPECT_EQ(Poses(job, b), QStringLiteral("smile\t"));
    // A new pose goes behind those the row has, with its own closing tab: "front\t" becomes
    // "front\tsmiles\t".
    EXPECT_EQ(Poses(job, a), QStringLiteral("front\tsmiles\t"));
}

TEST(ImageLinks, PoseTextsSplitAtTabsAndStopAtAnEmptyName)
{
    OpsJob job;
    job.Fill(1);
    const QString row = RowOf(job, 1);
    job.doc->MatchWithSubject(row, QStringLiteral("S1"));
    // Reading stops at the first empty name, so "A\t\tB\t" gives A and loses B, and a leading tab
    // gives nothing. A last name without its tab still counts. The final case fixes the order of
    // the set: numbers by value, 2 before 10, then letters without regard to case, A before b.
    const struct {
        QString text;
        QStringList names;
    } cases[] = {
        {QStringLiteral("A\tB\t"), {"A", "B"}},
        {QStringLiteral("A\t\tB\t"), {"A"}},
        {QStringLiteral("A"), {"A"}},
        {QStringLiteral(""), {}},
        {QStringLiteral("\tA\t"), {}},
        {QStringLiteral("b\t10\t2\tA\t"), {"2", "10", "A", "b"}},
    };
    for (const auto &c : cases) {
        SetPoses(job, row, c.text);
        const auto poses = JobImageLinks::Of(*job.doc).GetImagePoses(Id(job, 1));
        // The text is added to the failure message because all cases share this one check.
        EXPECT_EQ(QStringList(poses.begin(), poses.end()), c.names) << c.text.toStdString();
    }
}

TEST(ImageLinks, AllPosesComeFromSubjectRowsOnly)
{
    OpsJob job;
    job.Fill(3);
    job.doc->MatchWithSubject(RowOf(job, 1), QStringLiteral("S1"));
    job.doc->MatchWithSubject(RowOf(job, 2), QStringLiteral("S2"));
    // This row is matched with a folder instead of a subject, so its pose must be missing from the
    // combined set although the row holds one.
    job.doc->MatchWithFolder(RowOf(job, 3), QStringLiteral("F1"));
    SetPoses(job, RowOf(job, 1), QStringLiteral("Smile\tB\t"));
    SetPoses(job, RowOf(job, 2), QStringLiteral("smile\tC\t"));
    SetPoses(job, RowOf(job, 3), QStringLiteral("Folder\t"));
    const auto all = JobImageLinks::Of(*job.doc).GetAllImagePoses();
    // "Smile" of row 1 and "smile" of row 2 count as one pose, and the spelling of the first row
    // is the one returned.
    EXPECT_EQ(QStringList(all.begin(), all.end()), (QStringList{"B", "C", "Smile"}));
}

TEST(ImageLinks, FolderPictureEvents)
{
    OpsJob job;
    job.Fill(3);
    JobImageLinks &links = JobImageLinks::Of(*job.doc);
    EventLog log(*job.doc);
    const QString f = QStringLiteral("F1");

    links.SetFolderImage(f, Id(job, 1));
    EXPECT_EQ(log.lines, QStringList{"ImageForFolder F1 " + Id(job, 1)});
    log.Clear();
    // Setting the picture the folder already has is no change and raises no event.
    links.SetFolderImage(f, Id(job, 1));
    EXPECT_TRUE(log.lines.isEmpty());
    links.SetFolderImage(f, Id(job, 2));
    // Replacing a picture raises two events for the same folder, first with the image that was its
    // picture and then with the new one, so views of both images can update.
    EXPECT_EQ(log.lines, (QStringList{"ImageForFolder F1 " + Id(job, 1), "ImageForFolder F1 " + Id(job, 2)}));
    EXPECT_EQ(links.GetFolderImage(f), Id(job, 2));
    EXPECT_TRUE(links.IsFolderImage(Id(job, 2)));
    EXPECT_FALSE(links.IsFolderImage(Id(job, 1)));

    // Taking the picture of another folder moves it without an event for that folder.
    log.Clear();
    links.SetFolderImage(QStringLiteral("F2"), Id(job, 2));
    EXPECT_EQ(log.lines, QStringList{"ImageForFolder F2 " + Id(job, 2)});
    // An image is the picture of one folder at a time: giving it to F2 leaves F1 without a
    // picture, and the reverse lookup now answers F2.
    EXPECT_EQ(links.GetFolderImage(f), QString());
    EXPECT_EQ(links.GetFolderForImage(Id(job, 2)), QStringLiteral("F2"));
}

TEST(ImageLinks, SelectionRequests)
{
    OpsJob job;
    job.Fill(3);
    JobImageLinks &links = JobImageLinks::Of(*job.doc);
    EventLog log(*job.doc);
    // A request that finds nothing answers 0 or false and raises no event, so the selection in the
    // views stays as it was.
    EXPECT_EQ(links.SelectImagesByFileName(QStringLiteral("nosuch.jpg")), 0);
    EXPECT_FALSE(links.SelectImage(QStringLiteral("nosuch")));
    EXPECT_FALSE(links.SelectImageByNumber(9));
    EXPECT_TRUE(log.lines.isEmpty());

    // File names are compared without regard to case: IMG2.JPG finds the image stored as img2.jpg.
    EXPECT_EQ(links.SelectImagesByFileName(QStringLiteral("IMG2.JPG")), 1);
    EXPECT_TRUE(links.SelectImageByNumber(3));
    EXPECT_EQ(log.lines, (QStringList{"Select 1", "Select 0"}));
    // The selection by file name sends its event without an image id, while the selection by
    // number names the image it found.
    EXPECT_EQ(log.ids, (QStringList{QString(), Id(job, 3)}));
}

TEST(ImageLinks, BackgroundBitmapOnlyWhenTheBackgroundIsOn)
{
    OpsJob job;
    job.Fill(1);
    const QString id = Id(job, 1);
    const QString background =
        JobBackgrounds::Of(*job.doc).AddBackground(imagejob::Picture(20, 10), QStringLiteral("back.png"));
    JobBackgrounds::Of(*job.doc).SetImageBackgroundName(id, background);
    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetImageBackgroundName(id), background);
    // The name alone does not show a background: the link is stored, but the bitmap stays null
    // until the image's background is switched on.
    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetImageBackgroundBitmap(id, false), nullptr);
    JobImageAdjustments::Of(*job.doc).SetImageBackgroundOn(id, true);
    EXPECT_NE(JobBackgrounds::Of(*job.doc).GetImageBackgroundBitmap(id, false), nullptr);
    EXPECT_NE(JobBackgrounds::Of(*job.doc).GetImageBackgroundBitmap(id, true), nullptr);
    // An unknown image throws instead of giving null, so a null result means that the image exists
    // and has no background to show.
    EXPECT_THROW(JobBackgrounds::Of(*job.doc).GetImageBackgroundBitmap(QStringLiteral("nosuch"), false), CMyException);
}

TEST(ImageLinks, MergeMapsFoldersOfTheOtherJob)
{
    OpsJob mine, theirs;
    theirs.Fill(1);
    // The record is copied by value and added to the other job with its id unchanged, because the
    // merge uses one id to find the image in both jobs.
    const CImagesList::IMAGE other = *JobImages::Of(*theirs.doc).GetImagesList().GetAt(0);
    CImagesList::IMAGE taken = other;
    JobImages::Of(*mine.doc).GetImagesList().Add(taken);

    JobImageLinks &ours = JobImageLinks::Of(*mine.doc);
    JobImageLinks &theirsLinks = JobImageLinks::Of(*theirs.doc);
    CDetailsValues values;
    values.SetValue(QStringLiteral("7"), Variant(std::int32_t(4)));
    theirsLinks.SetImageDetailValues(other.id, values);
    theirsLinks.SetImageFolder(other.id, QStringLiteral("their1"));
    theirsLinks.SetFolderImage(QStringLiteral("their2"), other.id);
    // The map leads from folder ids of the source job to ids of the receiving job. It is needed
    // for both kinds of link: the folder the image is in (their1) and the folder it is the picture
    // of (their2).
    MERGE_MAPS maps;
    maps.folderIdMap[QStringLiteral("their1")] = QStringLiteral("mine1");
    maps.folderIdMap[QStringLiteral("their2")] = QStringLiteral("mine2");

    // The call is made on the part of the receiving job; the source document is the argument.
    ours.MergeImageAttributes(*theirs.doc, other.id, maps);
    EXPECT_EQ(ours.GetImageFolder(other.id), QStringLiteral("mine1"));
    EXPECT_EQ(ours.GetFolderImage(QStringLiteral("mine2")), other.id);
    EXPECT_EQ(ours.GetImageDetailValues(other.id), values);

    // A folder the map does not hold removes the image's folder link.
    theirsLinks.SetImageFolder(other.id, QStringLiteral("unmapped"));
    // The first merge left the image in mine1, so an empty folder afterwards proves that the old
    // link was removed and not just left unset.
    ours.MergeImageAttributes(*theirs.doc, other.id, maps);
    EXPECT_EQ(ours.GetImageFolder(other.id), QString());
}

namespace {

// Writes folder events with the image and folder ids, and match events with the row id, so a test
// can tell which row was reported. Both values of the folder line go into a single arg call, which
// keeps a percent sign in the first from being taken as a place for the second.
struct LinkLog : EventLines {
    explicit LinkLog(CTheDocument &doc) : EventLines(doc)
    {
        Record<ImageFolderEvent>(
            [](ImageFolderEvent &e) { return QStringLiteral("Folder %1 %2").arg(e.image, e.folder); });
        Record<MatchChangedEvent>([](MatchChangedEvent &e) { return QStringLiteral("MatchChanged %1").arg(e.id); });
    }
};

} // namespace

TEST(ImageLinks, ImageFolderIsSetAndRemovedWithAnEventEachTime)
{
    OpsJob job;
    job.Fill(2);
    JobImageLinks &links = JobImageLinks::Of(*job.doc);
    const QString image = Id(job, 1);
    LinkLog log(*job.doc);
    job.doc->SetModified(false);

    links.SetImageFolder(image, QStringLiteral("F1"));
    EXPECT_EQ(links.GetImageFolder(image), QStringLiteral("F1"));
    EXPECT_TRUE(job.doc->IsModified());
    links.SetImageFolder(image, QStringLiteral("F2"));
    EXPECT_EQ(links.GetImageFolder(image), QStringLiteral("F2"));
    EXPECT_EQ(links.GetImageFolder(Id(job, 2)), QString());
    // An empty folder id removes the link. Its event is raised as well, with an empty folder,
    // which is why the last expected line ends in a space.
    links.SetImageFolder(image, QString());
    EXPECT_EQ(links.GetImageFolder(image), QString());

    EXPECT_EQ(log.lines, (QStringList{"Folder " + image + " F1", "Folder " + image + " F2", "Folder " + image + " "}));
}

TEST(ImageLinks, RemovingPosesClearsOnlyThatRowAndAlwaysReportsIt)
{
    OpsJob job;
    job.Fill(2);
    JobImageLinks &links = JobImageLinks::Of(*job.doc);
    const QString a = RowOf(job, 1), b = RowOf(job, 2);
    job.doc->MatchWithSubject(a, QStringLiteral("S1"));
    job.doc->MatchWithSubject(b, QStringLiteral("S1"));
    SetPoses(job, a, QStringLiteral("front\tside\t"));
    SetPoses(job, b, QStringLiteral("back\t"));
    LinkLog log(*job.doc);
    job.doc->SetModified(false);

    links.RemoveImagePoses(Id(job, 1));
    EXPECT_EQ(Poses(job, a), QString());
    EXPECT_EQ(Poses(job, b), QStringLiteral("back\t"));
    EXPECT_TRUE(job.doc->IsModified());
    // Removing the poses leaves the match itself in place: the row still belongs to its subject.
    EXPECT_TRUE(job.doc->IsMatched(a));

    // Already empty: still reported.
    links.RemoveImagePoses(Id(job, 1));
    EXPECT_EQ(log.lines, (QStringList{"MatchChanged " + a, "MatchChanged " + a}));

    // An image without a row: nothing happens.
    log.lines.clear();
    // Add puts the record straight into the images list and makes no match row, which is the state
    // this step needs. Number 9 is free because Fill made images 1 and 2.
    const QString rowless = job.Add(9, imagejob::Picture(4, 4));
    links.RemoveImagePoses(rowless);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(ImageLinks, PrimaryImageIsTheOnlyPrimaryOfItsSubjectOrFolder)
{
    OpsJob job;
    job.Fill(6);
    JobImageLinks &links = JobImageLinks::Of(*job.doc);
    for (int n = 1; n <= 3; ++n)
        job.doc->MatchWithSubject(RowOf(job, n), QStringLiteral("S1"));
    job.doc->MatchWithSubject(RowOf(job, 4), QStringLiteral("S2"));
    job.doc->MatchWithFolder(RowOf(job, 5), QStringLiteral("F1"));
    job.doc->MatchWithMisc(RowOf(job, 6), QStringLiteral("note"));
    // Two rows of S1 are given the mark, so the call below has to leave both without it and not
    // stop at the first.
    job.doc->SetMatchPrimary(RowOf(job, 1), true);
    job.doc->SetMatchPrimary(RowOf(job, 2), true);
    job.doc->SetMatchPrimary(RowOf(job, 4), true);

    links.SetPrimaryImage(Id(job, 3));
    EXPECT_FALSE(job.doc->IsMatchPrimary(RowOf(job, 1)));
    EXPECT_FALSE(job.doc->IsMatchPrimary(RowOf(job, 2)));
    EXPECT_TRUE(job.doc->IsMatchPrimary(RowOf(job, 3)));
    EXPECT_TRUE(job.doc->IsMatchPrimary(RowOf(job, 4))); // another subject keeps its mark

    // A row matched with a folder can take the mark just as a subject row can.
    links.SetPrimaryImage(Id(job, 5));
    EXPECT_TRUE(job.doc->IsMatchPrimary(RowOf(job, 5)));

    // A miscellaneous row takes no primary mark.
    links.SetPrimaryImage(Id(job, 6));
    EXPECT_FALSE(job.doc->IsMatchPrimary(RowOf(job, 6)));
}

TEST(ImageLinks, MaskBitmapOnlyWhileTheMaskIsOn)
{
    OpsJob job;
    job.Fill(1);
    const QString image = Id(job, 1);
    const QString mask = JobBackgrounds::Of(*job.doc).AddMask(imagejob::Picture(20, 10), QStringLiteral("oval"));
    JobBackgrounds::Of(*job.doc).SetImageMaskName(image, mask);

    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetImageMaskBitmap(image, false), nullptr);
    JobImageAdjustments::Of(*job.doc).SetImageMaskOn(image, true);
    for (const bool fullSize : {false, true}) {
        const auto shown = JobBackgrounds::Of(*job.doc).GetImageMaskBitmap(image, fullSize);
        // The bitmap shown for the image must equal the mask read by its own name at the same size
        // setting. Pixels are compared, not pointers, after both are converted to one format.
        const auto expected = JobBackgrounds::Of(*job.doc).GetMaskImage(mask, 0, fullSize);
        // This check has to come first: Pixels turns a null bitmap into an empty image, so two
        // missing bitmaps would compare as equal.
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(imagejob::Pixels(shown), imagejob::Pixels(expected));
    }
    // A link to a mask the job does not hold gives nothing.
    JobBackgrounds::Of(*job.doc).SetImageMaskName(image, QStringLiteral("nosuchmask"));
    // The mask is still switched on here, so the null comes from the missing mask and not from the
    // switch.
    EXPECT_EQ(JobBackgrounds::Of(*job.doc).GetImageMaskBitmap(image, true), nullptr);
}

TEST(ImageLinks, TheJobKeepsOneImageLinksPartThatCloseAndNewReset)
{
    OpsJob job;
    job.Fill(2);
    JobImageLinks &links = JobImageLinks::Of(*job.doc);
    // The address is compared here and after each close, open and new, because callers may hold
    // this reference for as long as the document lives.
    EXPECT_EQ(&job.doc->Part<JobImageLinks>(), &links);
    const QString one = Id(job, 1), two = Id(job, 2);

    // What a caller sets through the part is what the job's file keeps.
    const QString folder = job.doc->AddFolder(QString(), QStringLiteral("Class 3B"), {});
    const QString subject = job.doc->AddItem(folder, QString(), {});
    // The rows are matched before poses and the primary mark are set, since both are kept on the
    // match row and the mark is decided within a subject.
    job.doc->MatchWithSubject(RowOf(job, 1), subject);
    job.doc->MatchWithSubject(RowOf(job, 2), subject);
    CDetailsValues values;
    values.SetValue(QStringLiteral("7"), Variant(std::int32_t(4)));
    links.SetImageDetailValues(one, values);
    links.SetImageFolder(two, folder);
    // The two folder links are given to different images, two being in the folder and one being
    // its picture, so a mix-up between them on saving or opening would show.
    links.SetFolderImage(folder, one);
    links.AddImagePose(one, QStringLiteral("Front"));
    links.AddImagePose(two, QStringLiteral("Side"));
    links.SetPrimaryImage(two);
    const QString path = job.Save();

    // Close empties what the part answers; the job keeps the same one.
    ASSERT_TRUE(job.doc->CloseFile());
    EXPECT_EQ(&JobImageLinks::Of(*job.doc), &links);
    EXPECT_TRUE(links.GetImageFolder(two).isEmpty());
    EXPECT_TRUE(links.GetFolderImage(folder).isEmpty());
    EXPECT_FALSE(links.IsFolderImage(one));
    EXPECT_TRUE(links.GetAllImagePoses().empty());
    EXPECT_FALSE(links.SelectImage(one));
    // With the job closed no image is known. Folder, pose and selection requests then answer empty
    // or false, but asking for detail values throws.
    EXPECT_THROW(links.GetImageDetailValues(one), CMyException);

    // Open fills that same part from the file.
    ASSERT_TRUE(job.doc->OpenFile(path, true));
    EXPECT_EQ(&JobImageLinks::Of(*job.doc), &links);
    EXPECT_EQ(links.GetImageDetailValues(one), values);
    EXPECT_EQ(links.GetImageFolder(two), folder);
    EXPECT_EQ(links.GetFolderImage(folder), one);
    EXPECT_EQ(links.GetFolderForImage(one), folder);
    EXPECT_EQ(links.GetImagePoses(one), JobImageLinks::POSE_SET{QStringLiteral("Front")});
    EXPECT_EQ(links.GetImagePoses(two), JobImageLinks::POSE_SET{QStringLiteral("Side")});
    // The primary mark is read back through the subject, which checks that the saved match rows
    // still lead from the subject to image two.
    EXPECT_EQ(job.doc->GetItemPrimaryImage(subject), two);
    ASSERT_TRUE(job.doc->CloseFile());

    // New starts it empty.
    ASSERT_TRUE(job.doc->NewFile());
    EXPECT_EQ(&JobImageLinks::Of(*job.doc), &links);
    EXPECT_TRUE(links.GetFolderImage(folder).isEmpty());
    EXPECT_TRUE(links.GetAllImagePoses().empty());
    // The saved job had an image with number 1, so a failed selection shows that nothing of it was
    // carried into the new job.
    EXPECT_FALSE(links.SelectImageByNumber(1));

    // Each job has its own; a job whose table lacks the part has none.
    imagejob::Reader other(path, true);
    ASSERT_TRUE(other.opened);
    JobImageLinks &theirs = JobImageLinks::Of(*other.doc);
    EXPECT_NE(&theirs, &links);
    // The second document reads the same file and gives the saved picture, while the first job,
    // now new, answers empty for the same folder.
    EXPECT_EQ(theirs.GetFolderImage(folder), one);
    CTheDocument bare(&job.app);
    ASSERT_EQ(bare.Parts().objects.count(typeid(JobImageLinks)), 1u) << "linking the images registers the part";
    // With its entry taken out of the table, Of has to throw; it does not create the part on
    // demand. The count checked above makes sure that there was an entry to take out.
    bare.Parts().objects.clear();
    EXPECT_THROW(JobImageLinks::Of(bare), std::logic_error);
}
