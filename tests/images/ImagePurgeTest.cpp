// Purging images: which images each mode removes, the confirmation, the stored mode, the
// begin and end events around every purge, and dialog 744 driven with real input.

#include "ImageOperationsFixture.h"
#include "images/ImagePurge.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "support/DialogControls.h"
#include "tests/support/EventLines.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using imageops::OpsJob;
using imageops::Id;
using imageops::RowOf;
using imageops::SetPoses;

namespace {

using PurgeMode = IJobApplication::PurgeMode;

// Images by their original file names, so survivors are known after renumbering.
QStringList Names(OpsJob &job)
{
    QStringList out;
    CImagesList &list = JobImages::Of(*job.doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i)
        out << list.GetAt(i)->fileName;
    return out;
}

// The purge's brackets and removals; onMatchChanged runs once, at the next match change.
struct BracketLog : EventLines {
    explicit BracketLog(CTheDocument &doc) : EventLines(doc)
    {
        Record<ImageMultipleBeginEvent>(QStringLiteral("Begin"));
        Record<ImageMultipleEndEvent>(QStringLiteral("End"));
        Record<ImageRemovedEvent>([](ImageRemovedEvent &e) { return QStringLiteral("Removed %1").arg(e.number); });
        // The callback is moved out of its slot before it runs, so a match change that it causes
        // itself finds the slot empty and does not call it again.
        On<MatchChangedEvent>([this](MatchChangedEvent &) {
            if (onMatchChanged)
                std::exchange(onMatchChanged, {})();
        });
    }
    std::function<void()> onMatchChanged;
};

// Answers the purge dialog for the command: OK with the given mode stored, or Cancel.
struct PurgeDialogAnswer {
    explicit PurgeDialogAnswer(int answer, PurgeMode mode = PurgeMode::Unmatched)
    {
        previous = SetPurgeDialogRunner([=](IJobApplication &app, QWidget *) {
            if (answer == IDOK)
                app.SetImagesPurgeMode(mode);
            return answer;
        });
    }
    // Puts the earlier runner back. Objects of this type have to end in the reverse order of their
    // making, which the tests get by giving each its own block.
    ~PurgeDialogAnswer() { SetPurgeDialogRunner(previous); }
    PurgeDialogRunner previous;
};

} // namespace

// All three images belong to one subject and have no pose, so one of them stays. With no primary
// image, the setting picks the first image when primaries come first and the last one otherwise;
// with image 2 as the primary, image 2 stays under both settings.
TEST(ImagePurge, UnnecessaryModeKeepsOnePoselessImagePerSubjectByPrimaryOrder)
{
    struct Case {
        bool primaryFirst;
        int primaryImage; // 0 for none
        QStringList survivors;
    };
    const Case cases[] = {
        {true, 0, {"img1.jpg"}},
        {false, 0, {"img3.jpg"}},
        {true, 2, {"img2.jpg"}},
        {false, 2, {"img2.jpg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("primary first %1, primary %2").arg(c.primaryFirst).arg(c.primaryImage).toStdString());
        OpsJob job;
        job.Fill(3);
        for (int n = 1; n <= 3; ++n)
            job.doc->MatchWithSubject(RowOf(job, n), QStringLiteral("S1"));
        if (c.primaryImage)
            job.doc->SetMatchPrimary(RowOf(job, c.primaryImage), true);
        job.doc->SetPrimaryImageFirst(c.primaryFirst);

        JobImagePurge::Of(*job.doc).PurgeImages(PurgeMode::Unnecessary);

        EXPECT_EQ(Names(job), c.survivors);
        // The survivor is renumbered to 1, whichever image it was: a layout line is the number, a
        // colon and the file name.
        EXPECT_EQ(job.Layout().first().section(u':', 0, 0), QStringLiteral("1"));
    }
}

TEST(ImagePurge, UnnecessaryModeKeepsPosedFolderMiscAndSingleImages)
{
    OpsJob job;
    job.Fill(7);
    // Subject S1: image 1 with a pose, images 2 and 3 without. S2 has image 4 alone.
    for (int n = 1; n <= 3; ++n)
        job.doc->MatchWithSubject(RowOf(job, n), QStringLiteral("S1"));
    SetPoses(job, RowOf(job, 1), QStringLiteral("front\t"));
    job.doc->MatchWithSubject(RowOf(job, 4), QStringLiteral("S2"));
    job.doc->MatchWithFolder(RowOf(job, 5), QStringLiteral("F1"));
    job.doc->MatchWithMisc(RowOf(job, 6), QStringLiteral("retake"));
    // Image 7 stays unmatched.
    job.doc->SetPrimaryImageFirst(true);

    // This mode takes unmatched images as well, so image 7 goes along with images 2 and 3. Image 4
    // has no pose either, but stays as the only image of its subject.
    JobImagePurge::Of(*job.doc).PurgeImages(PurgeMode::Unnecessary);

    // The kept row of S1 is its first (posed) one, so both pose-less images go.
    EXPECT_EQ(Names(job), (QStringList{"img1.jpg", "img4.jpg", "img5.jpg", "img6.jpg"}));
}

TEST(ImagePurge, UnmatchedModeRemovesOnlyUnmatchedImages)
{
    OpsJob job;
    job.Fill(5);
    job.doc->MatchWithSubject(RowOf(job, 1), QStringLiteral("S1"));
    job.doc->MatchWithSubject(RowOf(job, 2), QStringLiteral("S1"));
    job.doc->MatchWithFolder(RowOf(job, 4), QStringLiteral("F1"));
    job.doc->MatchWithMisc(RowOf(job, 5), QStringLiteral("x"));
    BracketLog log(*job.doc);

    JobImagePurge::Of(*job.doc).PurgeImages(PurgeMode::Unmatched);

    EXPECT_EQ(Names(job), (QStringList{"img1.jpg", "img2.jpg", "img4.jpg", "img5.jpg"}));
    // The event carries the number the image had before the purge. Only afterwards is the gap
    // closed, which makes img4.jpg number 3.
    EXPECT_EQ(log.lines, (QStringList{"Begin", "Removed 3", "End"}));
    EXPECT_EQ(job.Layout(), (QStringList{"1:img1.jpg", "2:img2.jpg", "3:img4.jpg", "4:img5.jpg"}));
}

TEST(ImagePurge, RowWithoutImageNeverCostsASubjectItsImages)
{
    // Rows [blank, 5, 6] of one subject, and [blank, 5] of another: the blank row is never
    // the one kept.
    for (const int images : {2, 1}) {
        SCOPED_TRACE(images);
        OpsJob job;
        job.Fill(4);
        // Matched before the next images are added, so that the row without an image comes ahead
        // of the subject's real ones. With primaries first, that is the place from which a row
        // would be kept.
        job.doc->MatchWithSubject(QString(), QStringLiteral("S1")); // a row without an image
        job.Fill(images);
        for (int n = 5; n < 5 + images; ++n)
            job.doc->MatchWithSubject(RowOf(job, n), QStringLiteral("S1"));
        // Images 1 to 4 get a match of their own, since this mode would remove them as unmatched.
        // They fill the first four places of the list, which the check below skips with mid(4).
        for (int n = 1; n <= 4; ++n)
            job.doc->MatchWithMisc(RowOf(job, n), QStringLiteral("keep"));
        const ID_LIST rows = job.doc->GetMatchIdsFor(QStringLiteral("S1"));
        ASSERT_EQ(rows.size(), std::size_t(1 + images));
        job.doc->SetPrimaryImageFirst(true);

        JobImagePurge::Of(*job.doc).PurgeImages(PurgeMode::Unnecessary);

        EXPECT_EQ(Names(job).mid(4), QStringList{"img5.jpg"});
        const ID_LIST left = job.doc->GetMatchIdsFor(QStringLiteral("S1"));
        // Only rows with an image are counted, as the blank row may still be among those left.
        int withImage = 0;
        for (const QString &row : left.Items())
            withImage += job.doc->MatchHasImage(row) ? 1 : 0;
        EXPECT_EQ(withImage, 1);
    }
}

TEST(ImagePurge, EmptyAndFailingPurgesAreStillBracketed)
{
    OpsJob job;
    BracketLog log(*job.doc);
    JobImagePurge::Of(*job.doc).PurgeImages(PurgeMode::Unmatched);
    EXPECT_EQ(log.lines, (QStringList{"Begin", "End"}));

    // An image of the list vanishes while the walk unmatches another: the removal fails,
    // and the end event still comes.
    job.Fill(3);
    // Image 1 stays unmatched, and images 2 and 3 share a subject, so the purge has one image to
    // remove outright and one to unmatch first. The unmatching raises the match change on which
    // the callback waits.
    job.doc->MatchWithSubject(RowOf(job, 2), QStringLiteral("S1"));
    job.doc->MatchWithSubject(RowOf(job, 3), QStringLiteral("S1"));
    job.doc->SetPrimaryImageFirst(true);
    const QString first = Id(job, 1);
    // Drops the lines of the setup and of the purge above, so that the first and last lines
    // checked below belong to the failing purge.
    log.lines.clear();
    // Set only after the matches are made, since the callback runs once and a match change of the
    // setup could use it up. It takes image 1 out of the list behind the purge's back.
    log.onMatchChanged = [&] { JobImages::Of(*job.doc).GetImagesList().Remove(first); };
    EXPECT_THROW(JobImagePurge::Of(*job.doc).PurgeImages(PurgeMode::Unnecessary), CMyException);
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_EQ(log.lines.first(), QStringLiteral("Begin"));
    EXPECT_EQ(log.lines.last(), QStringLiteral("End"));
}

// The command goes in steps: the dialog, the storing of the mode, the question, the purge. Each
// block stops it one step later than the block before, on the same job.
TEST(ImagePurge, CommandAsksFirstAndNoKeepsTheJobButStoresTheMode)
{
    OpsJob job;
    job.Fill(3);
    job.doc->MatchWithSubject(RowOf(job, 1), QStringLiteral("S1"));
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    BracketLog log(*job.doc);

    {
        PurgeDialogAnswer answer(IDCANCEL);
        JobImagePurge::Of(*job.doc).OnPurgeImages();
        EXPECT_TRUE(dialogs.messageBoxes.empty());
    }
    {
        PurgeDialogAnswer answer(IDOK, PurgeMode::Unnecessary);
        // The answer has to be queued before the command runs, because the question is asked and
        // answered inside the call.
        dialogs.messageBoxAnswers.push_back(IDNO);
        JobImagePurge::Of(*job.doc).OnPurgeImages();
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        const ui::MessageBoxRequest &box = dialogs.messageBoxes[0];
        EXPECT_EQ(box.text,
                  QStringLiteral("This action cannot be undone. Are you sure you want to purge these images?"));
        EXPECT_EQ(box.flags & MB_TYPEMASK, MB_YESNO);
        // No is the default button, so pressing Enter at the question purges nothing.
        EXPECT_EQ(box.flags & MB_DEFMASK, MB_DEFBUTTON2);
        EXPECT_EQ(job.app.imagesPurgeMode, PurgeMode::Unnecessary);
        EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 3);
        // With No, not even the begin event is sent: the brackets belong to the purge itself and
        // not to the command around it.
        EXPECT_TRUE(log.lines.isEmpty());
    }
    {
        PurgeDialogAnswer answer(IDOK, PurgeMode::Unmatched);
        dialogs.messageBoxAnswers.push_back(IDYES);
        JobImagePurge::Of(*job.doc).OnPurgeImages();
        EXPECT_EQ(Names(job), QStringList{"img1.jpg"});
        EXPECT_EQ(log.lines, (QStringList{"Begin", "Removed 2", "Removed 3", "End"}));
    }
}

TEST(ImagePurge, DialogShowsStoredModeAndStoresTheChosenOne)
{
    HeadlessJobApplication app;
    app.imagesPurgeMode = PurgeMode::Unnecessary;
    {
        CImagesPurgeDlg dlg(app);
        dlg.show();
        // The dialog's controls are found by object name, which is the control's number written in
        // digits.
        auto *unmatched = dlg.findChild<QRadioButton *>(QString::number(CImagesPurgeDlg::IDC_UNMATCHED));
        auto *unnecessary = dlg.findChild<QRadioButton *>(QString::number(CImagesPurgeDlg::IDC_UNNECESSARY));
        ASSERT_TRUE(unmatched && unnecessary);
        EXPECT_TRUE(unnecessary->isChecked());
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Purge Images"));
        // The other mode is chosen before Cancel, as an unchanged choice could not show that
        // Cancel discards it.
        ClickControl(unmatched);
        // Cancel keeps the stored mode.
        QTest::mouseClick(dlg.findChild<QPushButton *>(QString::number(IDCANCEL)), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(app.imagesPurgeMode, PurgeMode::Unnecessary);
    }
    {
        CImagesPurgeDlg dlg(app);
        dlg.show();
        ClickControl(dlg.findChild<QRadioButton *>(QString::number(CImagesPurgeDlg::IDC_UNMATCHED)));
        // Return is sent to the dialog and not to a button, so this also checks that OK is the
        // default button.
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.Mode(), PurgeMode::Unmatched);
        EXPECT_EQ(app.imagesPurgeMode, PurgeMode::Unmatched);
    }
}

TEST(ImagePurge, CommandRunsTheRealDialogModally)
{
    OpsJob job;
    job.Fill(2);
    job.doc->MatchWithSubject(RowOf(job, 1), QStringLiteral("S1"));
    job.app.imagesPurgeMode = PurgeMode::Unnecessary;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scope(dialogs);
    dialogs.messageBoxAnswers.push_back(IDYES);
    bool seen = false;
    // A timer of 0 fires only when an event loop runs, and the next one to run is the dialog's
    // own, inside the command. It has to be set before the call, which does not return while the
    // dialog is open.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg || dlg->objectName() != QString::number(CImagesPurgeDlg::IDD))
            return;
        seen = true;
        ClickControl(dlg->findChild<QRadioButton *>(QString::number(CImagesPurgeDlg::IDC_UNMATCHED)));
        QTest::mouseClick(dlg->findChild<QPushButton *>(QString::number(IDOK)), Qt::LeftButton);
    });
    // Should the dialog not be found, it is closed so the test fails instead of hanging. The
    // timer dies with the test: left running, it closed a later test's modal dialog.
    QObject testScope;
    QTimer::singleShot(5000, &testScope, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    JobImagePurge::Of(*job.doc).OnPurgeImages();
    EXPECT_TRUE(seen);
    EXPECT_EQ(job.app.imagesPurgeMode, PurgeMode::Unmatched);
    EXPECT_EQ(Names(job), QStringList{"img1.jpg"});
}

TEST(ImagePurge, TheJobKeepsOnePurgePartThatWorksOnTheJobOpenNow)
{
    OpsJob job;
    job.Fill(3);
    // This reference is used across the closing and opening of files below, so the part has to
    // live as long as the document and look up the open job's images at each call.
    JobImagePurge &purge = JobImagePurge::Of(*job.doc);
    EXPECT_EQ(&job.doc->Part<JobImagePurge>(), &purge);
    const QString path = job.Save();
    ASSERT_TRUE(job.doc->CloseFile());
    EXPECT_EQ(&JobImagePurge::Of(*job.doc), &purge);

    // The same part purges the images of the job opened next: none of the three is matched.
    ASSERT_TRUE(job.doc->OpenFile(path, false));
    EXPECT_EQ(&JobImagePurge::Of(*job.doc), &purge);
    ASSERT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 3);
    BracketLog log(*job.doc);
    purge.PurgeImages(PurgeMode::Unmatched);
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 0);
    EXPECT_EQ(log.lines, (QStringList{"Begin", "Removed 1", "Removed 2", "Removed 3", "End"}));
    ASSERT_TRUE(job.doc->CloseFile());

    ASSERT_TRUE(job.doc->NewFile());
    EXPECT_EQ(&JobImagePurge::Of(*job.doc), &purge);

    // Each job has its own; a job whose table lacks the part has none.
    CTheDocument other(&job.app);
    EXPECT_NE(&JobImagePurge::Of(other), &purge);
    CTheDocument bare(&job.app);
    // Checked before the table is emptied, so that the exception below can come only from the
    // missing entry. Asking for a part that the table lacks throws and does not make a new one.
    ASSERT_EQ(bare.Parts().objects.count(typeid(JobImagePurge)), 1u) << "linking the images registers the part";
    bare.Parts().objects.clear();
    EXPECT_THROW(JobImagePurge::Of(bare), std::logic_error);
}
