// The Poses images pane driven with real mouse input: pose assignment, the primary and retouch
// marks, undo, previous and next subject, auto assign, auto get next, the focus-bound commands
// and the refresh of an inactive pane.
#include "PosesImagesViewSupport.h"

#include "document/MatchEvents.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"

#include <QLabel>

using namespace posesimages;

namespace {

using PosesImagesModel = PosesImagesJob;

} // namespace

TEST_F(PosesImagesModel, CellsFollowTheSubjectInNumberOrder)
{
    MakeView();
    EXPECT_EQ(view->CellIds(), (std::vector<QString>{Image(1), Image(2), Image(3)}));
    EXPECT_TRUE(view->List()->isEnabled());
    view->SelectSubject(other);
    // The cells are replaced and not added to: only the second subject's image is left.
    EXPECT_EQ(view->CellIds(), (std::vector<QString>{Image(4)}));
    view->ClearSubject();
    EXPECT_TRUE(view->CellIds().empty());
    EXPECT_FALSE(view->StatusStrip()->IsShown());
    EXPECT_FALSE(view->StatusStrip()->isEnabled());
    EXPECT_FALSE(view->AssignStrip()->isEnabled());
}

TEST_F(PosesImagesModel, ModeOffOffersNothingAndShiftClickChangesNothing)
{
    // With assigning off there are no pose names to hand out, so a Shift click has nothing to
    // give, nothing counts as missing and no undo state arises.
    GetPoses().SetAssignOff();
    MakeView();
    EXPECT_TRUE(view->PoseNames().empty());
    EXPECT_TRUE(view->AssignStrip()->Boxes().empty());
    Click(0, Qt::ShiftModifier);
    EXPECT_EQ(PoseText(1), QString());
    EXPECT_FALSE(view->StatusStrip()->MissingPoses());
    EXPECT_FALSE(State(ID_EDIT_UNDO).enabled);
}

TEST_F(PosesImagesModel, MissingPosesCountLeadingZerosAsTheSameName)
{
    // Of the set 1 to 4 this covers 1 (written as 01) and 2, and the next line covers 3, which
    // leaves 4 as the first free pose.
    imageops::SetPoses(job, Row(1), QStringLiteral("01\t2\t"));
    imageops::SetPoses(job, Row(2), QStringLiteral("3\t"));
    MakeView();
    EXPECT_TRUE(view->StatusStrip()->MissingPoses());
    EXPECT_EQ(view->AssignStrip()->GetCurrentPose(), QStringLiteral("4"));
    imageops::SetPoses(job, Row(3), QStringLiteral("004\t"));
    // Selecting the same subject again makes the pane read the pose text that was stored behind
    // its back.
    view->SelectSubject(subject);
    EXPECT_FALSE(view->StatusStrip()->MissingPoses());
}

TEST_F(PosesImagesModel, PrimaryStateOfTheStatusStrip)
{
    MakeView();
    // three images, none marked
    EXPECT_EQ(view->StatusStrip()->PrimaryState(), 2);
    // Marking one row is enough to bring the state from 2 (several images, none marked) to 1
    // (nothing to choose).
    job.doc->SetMatchPrimary(Row(2), true);
    EXPECT_EQ(view->StatusStrip()->PrimaryState(), 1);
    view->SelectSubject(other); // one image, unmarked
    EXPECT_EQ(view->StatusStrip()->PrimaryState(), 1);
    // removing image 4 leaves its row blank, before the row of image 5
    job.Fill(1);
    // The row is looked up before the removal below and kept, because the test needs it again
    // afterwards.
    const QString fifth = Row(5);
    job.doc->MatchWithSubject(fifth, other);
    JobImageOperations::Of(*job.doc).RemoveImages(ID_LIST(std::vector<QString>{Image(4)}));
    view->SelectSubject(other);
    // State 3 reports the blank row. It stands before the row of image 5, so it is met first while
    // nothing is flagged.
    EXPECT_EQ(view->StatusStrip()->PrimaryState(), 3);
    // a row flagged primary after the blank one hides it
    job.doc->SetMatchPrimary(fifth, true);
    EXPECT_EQ(view->StatusStrip()->PrimaryState(), 1);
}

TEST_F(PosesImagesModel, ShiftClickHandsOutPosesCtrlClickMovesThePrimary)
{
    MakeView();
    // Cell 2 is selected up front, so that the later check can show that modified clicks leave the
    // selection alone.
    view->List()->SelectItem(ITEMREF(2), true);
    EXPECT_EQ(view->AssignStrip()->GetCurrentPose(), QStringLiteral("1"));
    Click(0, Qt::ShiftModifier);
    EXPECT_EQ(PoseText(1), QStringLiteral("1\t"));
    // The pose just given is used up, so the strip moves on to the next one that is missing.
    EXPECT_EQ(view->AssignStrip()->GetCurrentPose(), QStringLiteral("2"));
    EXPECT_TRUE(view->StatusStrip()->MissingPoses());

    // the current pose goes back to "1": assigning it to image 2 takes it off image 1
    view->AssignStrip()->ResetCurrentPose();
    // Resetting goes to the first pose not yet used, which is 2 because image 1 holds 1. A used
    // pose has to be picked by clicking its box.
    EXPECT_EQ(view->AssignStrip()->GetCurrentPose(), QStringLiteral("2"));
    const QRect one = view->AssignStrip()->Boxes()[0].rect;
    QTest::mouseClick(view->AssignStrip(), Qt::LeftButton, {}, one.center());
    ASSERT_EQ(view->AssignStrip()->GetCurrentPose(), QStringLiteral("1"));
    Click(1, Qt::ShiftModifier);
    // A pose belongs to one image of the subject at a time, so giving it to image 2 takes it away
    // from image 1.
    EXPECT_EQ(PoseText(1), QString());
    EXPECT_EQ(PoseText(2), QStringLiteral("1\t"));

    // a Shift double click gives two poses
    DoubleClick(2, Qt::ShiftModifier);
    // Both presses of the double click count as a Shift click, and the current pose advances
    // between them, so the image receives two different names.
    EXPECT_EQ(JobImageLinks::Of(*job.doc).GetImagePoses(Image(3)).size(), 2u);

    Click(2, Qt::ControlModifier);
    EXPECT_TRUE(job.doc->IsMatchPrimary(Row(3)));
    Click(0, Qt::ControlModifier);
    EXPECT_TRUE(job.doc->IsMatchPrimary(Row(1)));
    // The mark moves: flagging image 1 clears image 3, so no second primary is left behind.
    EXPECT_FALSE(job.doc->IsMatchPrimary(Row(3)));
    // neither gesture changed the selection
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(view->List()->GetSelectedCount(), 1);
    // a plain click selects
    Click(1);
    EXPECT_EQ(Selected(), 1);
}

TEST_F(PosesImagesModel, UndoRestoresPoseTextsAndThePrimary)
{
    // Image 3 starts with a pose and row 2 with the primary mark, so undo has to bring back
    // earlier values and not merely clear everything.
    imageops::SetPoses(job, Row(3), QStringLiteral("4\t"));
    job.doc->SetMatchPrimary(Row(2), true);
    MakeView();
    EXPECT_FALSE(State(ID_EDIT_UNDO).enabled);
    // The three gestures give pose 1 to image 1, add pose 2 to image 3 beside its 4, and move the
    // primary mark from row 2 to row 1.
    Click(0, Qt::ShiftModifier);
    Click(2, Qt::ShiftModifier);
    Click(0, Qt::ControlModifier);
    ASSERT_EQ(PoseText(1), QStringLiteral("1\t"));
    ASSERT_EQ(JobImageLinks::Of(*job.doc).GetImagePoses(Image(3)).size(), 2u);
    ASSERT_TRUE(State(ID_EDIT_UNDO).enabled);

    // One undo takes back all three gestures, because it restores the state saved when the subject
    // was chosen and does not step back through single changes.
    EXPECT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(PoseText(1), QString());
    EXPECT_EQ(PoseText(3), QStringLiteral("4\t"));
    EXPECT_TRUE(job.doc->IsMatchPrimary(Row(2)));
    EXPECT_FALSE(job.doc->IsMatchPrimary(Row(1)));
    // With pose 1 free again the strip returns to it.
    EXPECT_EQ(view->AssignStrip()->GetCurrentPose(), QStringLiteral("1"));
    // still available, and again it changes nothing
    EXPECT_TRUE(State(ID_EDIT_UNDO).enabled);
    EXPECT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(PoseText(1), QString());
    EXPECT_EQ(PoseText(3), QStringLiteral("4\t"));
    EXPECT_TRUE(job.doc->IsMatchPrimary(Row(2)));
}

TEST_F(PosesImagesModel, RemovePosesNeedsOneSelectedCellAndLeavesUndoOff)
{
    imageops::SetPoses(job, Row(2), QStringLiteral("1\t2\t"));
    MakeView();
    EXPECT_FALSE(State(CPosesImagesView::ID_REMOVE_POSES).enabled);
    Click(1);
    ASSERT_TRUE(State(CPosesImagesView::ID_REMOVE_POSES).enabled);
    EXPECT_TRUE(Run(CPosesImagesView::ID_REMOVE_POSES));
    EXPECT_EQ(PoseText(2), QString());
    // Removing poses does not mark the snapshot as changed, so unlike a Shift click it does not
    // make undo available.
    EXPECT_FALSE(State(ID_EDIT_UNDO).enabled);
    EXPECT_FALSE(view->Current().changed);
}

TEST_F(PosesImagesModel, PreviousThenNextReturnsToTheSubject)
{
    MakeView();
    EXPECT_FALSE(State(CPosesImagesView::ID_PREVIOUS_SUBJECT).enabled);
    // an unchanged subject does not become the previous one
    view->SelectSubject(other);
    EXPECT_FALSE(State(CPosesImagesView::ID_PREVIOUS_SUBJECT).enabled);
    view->SelectSubject(subject);
    // This change is what makes the subject worth returning to: leaving it unchanged, as above,
    // recorded no previous subject.
    Click(0, Qt::ShiftModifier);
    view->SelectSubject(other);
    ASSERT_TRUE(State(CPosesImagesView::ID_PREVIOUS_SUBJECT).enabled);
    EXPECT_FALSE(State(CPosesImagesView::ID_NEXT_SUBJECT).enabled);

    EXPECT_TRUE(Run(CPosesImagesView::ID_PREVIOUS_SUBJECT));
    EXPECT_EQ(view->Subject(), subject);
    EXPECT_EQ(view->CellIds().size(), 3u);
    // The owner is told of each step, so that its own selection can follow the pane's.
    EXPECT_EQ(owner.reselected, (std::vector<QString>{subject}));
    // the restored snapshot is the undo state: undo takes the pose off again
    EXPECT_TRUE(State(ID_EDIT_UNDO).enabled);
    ASSERT_TRUE(State(CPosesImagesView::ID_NEXT_SUBJECT).enabled);
    EXPECT_TRUE(Run(CPosesImagesView::ID_NEXT_SUBJECT));
    EXPECT_EQ(view->Subject(), other);
    // Going back and then forward adds one entry each, in that order.
    EXPECT_EQ(owner.reselected, (std::vector<QString>{subject, other}));
    EXPECT_EQ(view->CellIds(), (std::vector<QString>{Image(4)}));
    EXPECT_TRUE(Run(CPosesImagesView::ID_PREVIOUS_SUBJECT));
    // Undo still works after two more moves, so the snapshot keeps the state from before the Shift
    // click throughout.
    EXPECT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(PoseText(1), QString());

    // a removed subject leaves no snapshot behind
    job.doc->RemoveItem(other);
    // At this point the pane is back on the first subject and the removed one was its next, so
    // that is the snapshot that has to be emptied.
    EXPECT_TRUE(view->Next().subjectId.isEmpty());
}

/// Counts the cells' rebuilds: every refresh of a subject's cells relays them out.
TEST_F(PosesImagesModel, MatchChangesWhileInactiveRefreshOnceOnActivation)
{
    MakeView();
    view->SetActive(false);
    job.doc->MatchWithSubject(Row(4), subject);
    job.doc->Unmatch(Row(2));
    // Both changes are held back while the pane is inactive. The old three cells stay and only the
    // pending flag is set.
    EXPECT_EQ(view->CellIds().size(), 3u);
    EXPECT_TRUE(view->IsRefreshPending());
    view->SetActive(true);
    EXPECT_FALSE(view->IsRefreshPending());
    // A single refresh shows both changes: image 2 has gone, image 4 has come, and the order is
    // still by number.
    EXPECT_EQ(view->CellIds(), (std::vector<QString>{Image(1), Image(3), Image(4)}));
    // while active a match change shows at once
    job.doc->MatchWithSubject(Row(2), subject);
    EXPECT_EQ(view->CellIds().size(), 4u);
}

TEST_F(PosesImagesModel, ASubjectChosenWhileInactiveKeepsItsUndoState)
{
    imageops::SetPoses(job, Row(1), QStringLiteral("2\t"));
    job.doc->SetMatchPrimary(Row(3), true);
    MakeView(660, 320, false);
    view->SetActive(false);
    view->SelectSubject(subject);
    // The choice is remembered but no cells are built until the pane becomes active.
    EXPECT_TRUE(view->CellIds().empty());
    view->SetActive(true);
    ASSERT_EQ(view->CellIds().size(), 3u);
    EXPECT_EQ(view->Current().subjectId, subject);
    // The saved state must be complete after the late refresh, including the primary image, or
    // undo would lose the mark.
    EXPECT_EQ(view->Current().primaryImageId, Image(3));
    Click(0, Qt::ShiftModifier);
    Click(0, Qt::ControlModifier);
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    // The Shift click gave image 1 another pose and the Ctrl click took the primary from row 3.
    // Undo has to bring back the values stored before the pane existed.
    EXPECT_EQ(PoseText(1), QStringLiteral("2\t"));
    EXPECT_TRUE(job.doc->IsMatchPrimary(Row(3)));
    EXPECT_FALSE(job.doc->IsMatchPrimary(Row(1)));
}

TEST_F(PosesImagesModel, AutoAssignAsksAndFillsFreeNumbersInImageOrder)
{
    // subject: "1" and "3" used, two images without; other: "2" used... image 5 without
    imageops::SetPoses(job, Row(1), QStringLiteral("1\t3\t"));
    // The new image becomes number 5 and goes to the second subject, which then has one image with
    // a pose and one without.
    job.Fill(1);
    job.doc->MatchWithSubject(Row(5), other);
    imageops::SetPoses(job, Row(4), QStringLiteral("2\t"));
    MakeView();
    dialogs.messageBoxAnswers = {IDNO};
    EXPECT_TRUE(Run(CPosesImagesView::ID_AUTO_ASSIGN));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to assign a pose to all images?"));
    // After No, the images without a pose stay as they were.
    EXPECT_EQ(PoseText(2), QString());

    dialogs.messageBoxAnswers = {IDYES};
    EXPECT_TRUE(Run(CPosesImagesView::ID_AUTO_ASSIGN));
    EXPECT_EQ(PoseText(1), QStringLiteral("1\t3\t"));
    // Each subject is numbered on its own. In the first, 1 and 3 are taken, so images 2 and 3
    // receive 2 and 4. In the second only 2 is taken, so image 5 receives 1. Images that already
    // have a pose are left alone.
    EXPECT_EQ(PoseText(2), QStringLiteral("2\t"));
    EXPECT_EQ(PoseText(3), QStringLiteral("4\t"));
    EXPECT_EQ(PoseText(4), QStringLiteral("2\t"));
    EXPECT_EQ(PoseText(5), QStringLiteral("1\t"));
    // no snapshot marked
    EXPECT_FALSE(State(ID_EDIT_UNDO).enabled);
}

TEST_F(PosesImagesModel, AutoGetNextPostsOnlyWhenTheSubjectIsDone)
{
    GetPoses().SetAutoFindNext(true);
    // Only the poses are required here, so missing primary or retouch marks do not hold back the
    // move to the next subject.
    GetPoses().SetFindRequirements(false, true, false);
    imageops::SetPoses(job, Row(1), QStringLiteral("1\t"));
    imageops::SetPoses(job, Row(2), QStringLiteral("2\t"));
    MakeView();
    QString selectedNext;
    // Stands in for the main window finding another subject, which changes the pane's subject from
    // inside the command.
    host->onGetNext = [&] { view->SelectSubject(other); };
    ASSERT_EQ(view->AssignStrip()->GetCurrentPose(), QStringLiteral("3"));
    Click(2, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(host->getNext, 0); // "4" is still missing
    // This gives the fourth and last pose, so the subject is now complete.
    Click(2, Qt::ShiftModifier);
    // queued: not run inside the click
    EXPECT_EQ(host->getNext, 0);
    QApplication::processEvents();
    EXPECT_EQ(host->getNext, 1);
    EXPECT_EQ(view->Subject(), other);
}

TEST_F(PosesImagesModel, RetouchTogglesAndIsChecked)
{
    MakeView();
    EXPECT_FALSE(State(ID_RETOUCH).checked);
    EXPECT_TRUE(Run(ID_RETOUCH));
    EXPECT_TRUE(job.doc->GetItemRetouch(subject));
    EXPECT_TRUE(State(ID_RETOUCH).checked);
    EXPECT_TRUE(view->StatusStrip()->Retouch());
    // A change of the retouch mark counts for undo just as poses and the primary do.
    EXPECT_TRUE(State(ID_EDIT_UNDO).enabled);
    view->ClearSubject();
    EXPECT_FALSE(State(ID_RETOUCH).enabled);
}

TEST_F(PosesImagesModel, DeleteAndSelectAllBelongToTheFocusedList)
{
    MakeView();
    Click(1);
    // Takes the focus away from the list while an image is still selected, so it must be the focus
    // and not an empty selection that keeps the commands from running.
    view->AssignStrip()->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(view->List()->hasFocus());
    // routed on: the pane does not answer them
    EXPECT_FALSE(view->RouteCommand(ID_EDIT_DELETE, false, nullptr));
    EXPECT_FALSE(view->RouteCommand(ID_EDIT_SELECT_ALL, false, nullptr));
    EXPECT_FALSE(Run(ID_EDIT_DELETE));
    // No question was asked, so the command did not even start.
    EXPECT_TRUE(dialogs.messageBoxes.empty());

    view->List()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(view->List()->hasFocus());
    EXPECT_TRUE(view->FocusMarker()->isVisible());
    EXPECT_TRUE(Run(ID_EDIT_SELECT_ALL));
    EXPECT_EQ(view->List()->GetSelectedCount(), 3);
    dialogs.messageBoxAnswers = {IDNO};
    EXPECT_TRUE(Run(ID_EDIT_DELETE));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to delete these images?"));
    EXPECT_EQ(view->CellIds().size(), 3u);
    dialogs.messageBoxAnswers = {IDYES};
    // After Select All this leaves one image selected: the removal below brings the cells from
    // three to two.
    view->List()->SelectItem(ITEMREF(0), true);
    EXPECT_TRUE(Run(ID_REMOVE_IMAGES));
    EXPECT_EQ(view->CellIds().size(), 2u);
}

TEST_F(PosesImagesModel, ImagesOffAndOnAndTheSelectionEvent)
{
    MakeView();
    // Created after the pane, so that the events from choosing the subject are not in the log.
    imageops::EventLog log(*job.doc);
    Click(1);
    ASSERT_FALSE(log.Only(QStringLiteral("Select 0")).isEmpty());
    EXPECT_EQ(log.ids.last(), Image(2));
    // The selected image is already on, so there is nothing to switch on until it has been
    // switched off.
    EXPECT_FALSE(State(ID_IMAGES_ON).enabled);
    EXPECT_TRUE(Run(ID_IMAGES_OFF));
    EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageOff(Image(2)));
    EXPECT_TRUE(Run(ID_IMAGES_ON));
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).IsImageOff(Image(2)));
}

TEST_F(PosesImagesModel, JobCloseResetsEverything)
{
    MakeView();
    // The change makes the subject become the previous one on leaving it. Without it there would
    // be no snapshot for the closing job to clear.
    Click(0, Qt::ShiftModifier);
    view->SelectSubject(other);
    ASSERT_FALSE(view->Previous().subjectId.isEmpty());
    job.doc->CloseFile();
    EXPECT_TRUE(view->Previous().subjectId.isEmpty());
    EXPECT_TRUE(view->CellIds().empty());
    EXPECT_FALSE(view->List()->isEnabled());
}
