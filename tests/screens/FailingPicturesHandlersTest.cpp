// The Images, Match and Poses views over a job whose stored pictures can no longer be read:
// painting and every kind of input go on, and what fails is shown in the error box instead
// of leaving the views' event handlers.
#include "FailingPictures.h"
#include "ImagesViewFixture.h"
#include "MatchTestSupport.h"
#include "PosesImagesViewSupport.h"

#include "platform/ui/DialogSeam.h"

#include <gtest/gtest.h>

namespace {

// After the failures the list still holds every image and answers a click.
template <class List>
void ExpectListAnswers(List *list, int images)
{
    EXPECT_GE(list->GetItemCount(), images);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(0).center());
    QApplication::processEvents();
    EXPECT_TRUE(list->isVisible());
}

using ImagesWithUnreadablePictures = imagesview::ImagesViewTest;
using MatchWithUnreadablePictures = matchtest::MatchJob;
using PosesWithUnreadablePictures = posesimages::PosesImagesJob;

} // namespace

TEST_F(ImagesWithUnreadablePictures, NoFailureLeavesTheHandlers)
{
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scope(boxes);
    job.Fill(3);
    QApplication::processEvents();
    failing_pictures::BreakStoredPictures(*job.doc);
    failing_pictures::ExerciseHandlers(view->List()->viewport(), view->List()->GetCellRect(0).center());
    failing_pictures::ExerciseHandlers(view, QPoint(4, 4));
    ExpectListAnswers(view->List(), 3);
    for (const auto &box : boxes.messageBoxes)
        EXPECT_FALSE(box.text.isEmpty());
}

TEST_F(MatchWithUnreadablePictures, NoFailureLeavesTheHandlers)
{
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scope(boxes);
    job.Fill(3);
    MakeView();
    QApplication::processEvents();
    failing_pictures::BreakStoredPictures(*job.doc);
    failing_pictures::ExerciseHandlers(Viewport(), Cell(0).center());
    failing_pictures::ExerciseHandlers(view, QPoint(4, 4));
    ExpectListAnswers(view->List(), 3);
    for (const auto &box : boxes.messageBoxes)
        EXPECT_FALSE(box.text.isEmpty());
}

TEST_F(PosesWithUnreadablePictures, NoFailureLeavesTheHandlers)
{
    MakeView();
    QApplication::processEvents();
    failing_pictures::BreakStoredPictures(*job.doc);
    failing_pictures::ExerciseHandlers(Viewport(), Cell(0).center());
    failing_pictures::ExerciseHandlers(view, QPoint(4, 4));
    ExpectListAnswers(view->List(), 3);
    for (const auto &box : dialogs.messageBoxes)
        EXPECT_FALSE(box.text.isEmpty());
}
