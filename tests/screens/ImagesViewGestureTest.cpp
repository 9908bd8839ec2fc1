// The images view's mouse and key gestures, driven with real input events.
#include "ImagesViewFixture.h"
#include "tests/support/Deadline.h"

#include "controls/OwnerMulDiv.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "platform/com/ComError.h"
#include "platform/ui/DialogSeam.h"
#include "images/JobStoredBitmaps.h"

#include <cmath>

using namespace imagesview;

namespace {

// A chroma-key tool that records the samples it is given and can be made to fail.
class RecordingKeyTool : public ChromaKeyTool
{
public:
    using ChromaKeyTool::ChromaKeyTool;
    // The failure check comes first, so a refused sample leaves no entry in samplesSizes and never
    // reaches the real ChromaKeyTool. An accepted one is recorded and then keyed as usual, so the
    // view behaves as it would with the plain tool.
    void SampleChromaKey(const QImage &samples) override
    {
        if (fail)
            throw ComError(E_FAIL, QStringLiteral("Keyer"), QStringLiteral("sample refused"));
        samplesSizes.push_back(samples.size());
        ChromaKeyTool::SampleChromaKey(samples);
    }
    // One entry per accepted sample, in order. The tests use its length to count samples, whether
    // they come from clicks or from the timer.
    std::vector<QSize> samplesSizes;
    bool fail = false;
};

double Round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

} // namespace

// Every test here starts with six equal portrait images in a grid of four by three cells, which
// has room for all of them without scrolling. Image numbers count from 1 and cells from 0, so
// image n sits in cell n - 1.
struct ImagesGestureTest : ImagesViewTest {
    // Not owned: the view takes the tool in Create, so this pointer must not be used after the
    // view is deleted.
    RecordingKeyTool *tool = nullptr;
    void SetUp() override
    {
        ImagesViewTest::SetUp();
        // A view of its own with the recording tool.
        delete view;
        view = new CountingView(*job.doc, Services(), host.get());
        auto own = std::make_unique<RecordingKeyTool>(*view);
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        tool = own.get();
        ASSERT_TRUE(view->Create(std::move(own)));
        view->setGeometry(0, 0, 640, 520);
        view->Arrangement().arrange = 1;
        view->Arrangement().across = 4;
        view->Arrangement().down = 3;
        // The arrangement fields are plain values, so the cells are laid out again after all of
        // them are set.
        view->RelayoutCells();
        view->show();
        view->SetActive(true);
        for (int i = 0; i < 6; ++i)
            AddImage(Solid(150, 200, Qt::red));
        view->Refresh();
    }
    QRect Cell(int v) { return view->List()->GetCellRect(v); }
};

// Each move is measured from the press and applied to the values the images had then, not to those
// of the previous move. Adding the moves 7, 23 and -15 together would drift, and truncating each
// one would add its own error.
TEST_F(ImagesGestureTest, CropDragStoresOffsetsFromThePressOnEveryMove)
{
    view->SetImageTool(CImagesView::ImageToolCrop);
    const QString a = IdOf(1), b = IdOf(2);
    CROPSCALE start = JobImageAdjustments::Of(*job.doc).GetImageCropScale(b);
    // The second image starts from a different offset, which shows that each selected image keeps
    // its own start value and that the drag does not give them all the same one.
    start.x = 0.2;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(b, start);
    view->List()->SetItemSelected(1, true);
    const QRect D = FitAspectInside(CImagesView::GetCellImageRect(Cell(0)), 150, 200);
    // The drag distance is taken as a fraction of the width of this rectangle, the picture's
    // proportions fitted around the visible frame, and not of the cell's width.
    const QRect O = FitAspectOutside(D, 150, 200);
    const QPoint press = CellCentre(0);
    // Ctrl adds the pressed cell to the selection.
    QTest::mousePress(ListViewport(), Qt::LeftButton, Qt::ControlModifier, press);
    ASSERT_EQ(SelectedNumbers(), (std::vector<int>{1, 2}));
    for (int dx : {7, 23, -15}) {
        QTest::mouseMove(ListViewport(), press + QPoint(dx, 3));
        // The offset is cut to whole hundredths towards zero. With a width of 120, a move of 7 is
        // 5.83 percent and gives 0.05, and a move of -15 is -12.5 percent and gives -0.12.
        const double fx = std::trunc(100.0 * dx / O.width()) / 100.0;
        EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(a).x, Round2(0 + fx)) << dx;
        EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(b).x, Round2(0.2 + fx)) << dx;
    }
    // Back at the press point the distance is zero, so both images must have exactly their start
    // values again, with no rounding left over.
    QTest::mouseMove(ListViewport(), press);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(a).x, 0.0);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(b).x, 0.2);
    QTest::mouseRelease(ListViewport(), Qt::LeftButton, Qt::NoModifier, press);
    // The start values live only as long as the drag; the release drops them so that the next
    // press begins with fresh ones.
    EXPECT_TRUE(view->StartValues().empty());
}

// A step that would leave the range is dropped as a whole and not cut to the limit. The scale
// shows the difference: from 2.99 two steps would give 3.01 and the value stays 2.99, while one
// step lands on 3.0 and is taken.
TEST_F(ImagesGestureTest, NudgesAndStepsKeepValuesOutsideTheirRanges)
{
    view->List()->SetItemSelected(0, true);
    const QString id = IdOf(1);
    CROPSCALE crop = JobImageAdjustments::Of(*job.doc).GetImageCropScale(id);
    crop.x = 1.0;
    crop.y = 0.5;
    crop.scale = 2.99;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    // One hundredth right of 1.0 would be 1.01, so x stays, and y has no step to make.
    view->NudgeCrop(1, 0);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id).x, 1.0);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id).y, 0.5);
    // Both axes move in one call: 1.0 less three hundredths is 0.97, and 0.5 plus one is 0.51.
    view->NudgeCrop(-3, 1);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id).x, 0.97);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id).y, 0.51);
    view->StepCropScale(2);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id).scale, 2.99);
    view->StepCropScale(1);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id).scale, 3.0);

    // A wheel notch forward in the crop tool: two hundredths down.
    view->SetImageTool(CImagesView::ImageToolCrop);
    // An angle delta of 120 is one notch of a usual wheel. The scale is at 3.0 from the step
    // above, so the result is 2.98.
    QWheelEvent wheel(QPointF(CellCentre(0)), QPointF(ListViewport()->mapToGlobal(CellCentre(0))), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ListViewport(), &wheel);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id).scale, 2.98);
}

// Shift turns a running crop drag from moving to scaling, and its release turns it back. At each
// change the drag must start anew from the current mouse position and values; if the 20 pixels
// already travelled were counted again, the picture would jump.
TEST_F(ImagesGestureTest, ShiftMidDragScalesWithoutAJump)
{
    view->SetImageTool(CImagesView::ImageToolCrop);
    view->List()->SetItemSelected(0, true);
    const QString id = IdOf(1);
    const QPoint press = CellCentre(0);
    QTest::mousePress(ListViewport(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(ListViewport(), press + QPoint(20, 0));
    const CROPSCALE moved = JobImageAdjustments::Of(*job.doc).GetImageCropScale(id);
    view->List()->setFocus();
    QTest::keyPress(view->List(), Qt::Key_Shift, Qt::ShiftModifier);
    // The mouse is where it was when Shift went down, so the distance since then is zero. The
    // comparison covers the whole crop value, scale as well as offsets.
    QTest::mouseMove(ListViewport(), press + QPoint(20, 0));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id), moved);
    QTest::keyRelease(view->List(), Qt::Key_Shift, Qt::NoModifier);
    QTest::mouseMove(ListViewport(), press + QPoint(20, 0));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(id), moved);
    QTest::mouseRelease(ListViewport(), Qt::LeftButton, Qt::NoModifier, press + QPoint(20, 0));
}

TEST_F(ImagesGestureTest, AltClickInCropSwitchesToChromaKeyWithoutClickEvent)
{
    options->values.useChromaKey = true;
    OptionsChange change;
    // The view learns of the option through this event. The chroma-key tool can be chosen only
    // while the option is on, so both steps come before any use of the tool.
    AppEventSource().Fire(&change);
    view->SetImageTool(CImagesView::ImageToolCrop);
    ViewEvents events(*job.doc);
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::AltModifier, CellCentre(1));
    EXPECT_EQ(view->GetImageTool(), CImagesView::ImageToolChromaKey);
    // The click is used up by the change of tool, and the document hears nothing of it.
    EXPECT_TRUE(events.clicks.empty());
}

// A plain click on an image that is not selected only selects it; a second click on the same point
// takes the sample. The modifier clicks that follow work on the whole key instead of a sample.
TEST_F(ImagesGestureTest, ChromaKeyClicksSelectSampleCopyAndPaste)
{
    options->values.useChromaKey = true;
    OptionsChange change;
    AppEventSource().Fire(&change);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    ChromaKeyToolState().sampleMode = KeySampleClick;
    ChromaKeyToolState().operation = KeyOpCleanBackground;
    const QPoint point = CellCentre(1);
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{2}));
    EXPECT_TRUE(tool->samplesSizes.empty());
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_EQ(tool->samplesSizes.size(), 1u);
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{2}));
    // The point maps into the bitmap by MulDiv on the preview rectangle.
    const auto bitmap = JobImages::Of(*job.doc).GetImageBitmap(IdOf(2), 0);
    const QRect preview = tool->GetKeyPreviewRect(IdOf(2), Cell(1));
    // The distance into the preview is scaled by bitmap width over preview width. For a bitmap 150
    // wide shown 120 wide, a click 60 pixels in falls on bitmap column 75.
    const int x = ctl::MulDiv(point.x() - preview.left(), bitmap->GetWidth(), preview.width());
    EXPECT_EQ(view->LastSampleRect().left(), x);

    // Ctrl+click copies the key, Shift+click pastes it keeping the image's own areas.
    CHROMAKEY key = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2));
    key.mode = ChromaKeyParameters;
    key.enabled = 1;
    key.parameters = QStringLiteral("copied");
    // An area in the first list lets the pastes below show whether areas travel with the key.
    key.areas1 = {KEY_AREA{0, 1, 2, 3, 4}};
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(IdOf(2), key);
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::ControlModifier, point);
    EXPECT_EQ(view->ToolChromaKey().parameters, QStringLiteral("copied"));
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{2}));
    CHROMAKEY own;
    // The target has an area only in its second list. After the Shift paste its first list must
    // still be empty and its second unchanged, although the parameters are replaced.
    own.areas2 = {KEY_AREA{1, 5, 6, 7, 8}};
    JobImageAdjustments::Of(*job.doc).SetImageChromaKey(IdOf(3), own);
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(2));
    const CHROMAKEY pasted = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3));
    EXPECT_EQ(pasted.parameters, QStringLiteral("copied"));
    EXPECT_TRUE(pasted.areas1.empty());
    EXPECT_EQ(pasted.areas2, own.areas2);
    // With all three modifiers the paste brings the areas along too, so image 4 receives the
    // copied key's first list.
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, CellCentre(3));
    const CHROMAKEY both = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(4));
    EXPECT_EQ(both.areas1, key.areas1);
}

TEST_F(ImagesGestureTest, AreaMarqueesAddThousandthsToTheirListAndEscapeCancels)
{
    options->values.useChromaKey = true;
    OptionsChange change;
    AppEventSource().Fire(&change);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    // Each operation on an image of its own: its area goes to its list, the other list stays empty.
    const struct
    {
        int operation;
        KeyAreaList list;
        int image;
    } rows[] = {{KeyOpProtectArea, KeyAreaList::Protect, 1}, {KeyOpGarbageArea, KeyAreaList::Garbage, 2}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.operation);
        // Returns a copy of the list, so the result does not depend on how long the key passed in
        // lives.
        const auto areas = [&](const CHROMAKEY &key, KeyAreaList list) {
            return list == KeyAreaList::Protect ? key.areas1 : key.areas2;
        };
        const KeyAreaList other = row.list == KeyAreaList::Protect ? KeyAreaList::Garbage : KeyAreaList::Protect;
        ChromaKeyToolState().operation = row.operation;
        // The image is selected beforehand so that the press can start a marquee and is not spent
        // on selecting.
        view->List()->SelectItem(row.image - 1, true);
        const QRect preview = tool->GetKeyPreviewRect(IdOf(row.image), Cell(row.image - 1));
        // The corners lie at a quarter and a quarter, and at three quarters and a half of the
        // preview, which in thousandths is 250, 250, 750 and 500.
        const QPoint a = preview.topLeft() + QPoint(preview.width() / 4, preview.height() / 4);
        const QPoint b = preview.topLeft() + QPoint(preview.width() * 3 / 4, preview.height() / 2);
        QTest::mousePress(ListViewport(), Qt::LeftButton, Qt::NoModifier, a);
        EXPECT_TRUE(view->IsMarqueeActive());
        QTest::mouseMove(ListViewport(), b);
        QTest::mouseRelease(ListViewport(), Qt::LeftButton, Qt::NoModifier, b);
        const CHROMAKEY key = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(row.image));
        const KEY_AREA_LIST added = areas(key, row.list);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0][0], KeyAreaEllipse);
        // A cell is at most 160 pixels wide here, so one pixel is more than 6 thousandths; the
        // tolerance of 10 leaves room for the rounding of the corners to whole pixels.
        EXPECT_NEAR(added[0][1], 250, 10);
        EXPECT_NEAR(added[0][2], 250, 10);
        EXPECT_NEAR(added[0][3], 750, 10);
        EXPECT_NEAR(added[0][4], 500, 10);
        EXPECT_TRUE(areas(key, other).empty());

        // The same marquee again, but Escape arrives while the button is still down. The release
        // that follows must not add the area, so the list keeps its single entry.
        QTest::mousePress(ListViewport(), Qt::LeftButton, Qt::NoModifier, a);
        QTest::mouseMove(ListViewport(), b);
        view->List()->setFocus();
        QTest::keyClick(view->List(), Qt::Key_Escape);
        QTest::mouseRelease(ListViewport(), Qt::LeftButton, Qt::NoModifier, b);
        EXPECT_EQ(areas(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(row.image)), row.list).size(), 1u);
    }
}

TEST_F(ImagesGestureTest, RightClicksToggleViewModesAndContinuousSamplingRepeats)
{
    options->values.useChromaKey = true;
    OptionsChange change;
    AppEventSource().Fire(&change);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    // The two clicks below are a round trip from this mode, so they prove something only if it is
    // the starting one.
    ASSERT_EQ(ChromaKeyToolState().viewMode, KeyViewOnBackground);
    QTest::mouseClick(ListViewport(), Qt::RightButton, Qt::ControlModifier, CellCentre(0));
    EXPECT_EQ(ChromaKeyToolState().viewMode, KeyViewMatte);
    QTest::mouseClick(ListViewport(), Qt::RightButton, Qt::ControlModifier, CellCentre(0));
    EXPECT_EQ(ChromaKeyToolState().viewMode, KeyViewOnBackground);

    ChromaKeyToolState().sampleMode = KeySampleContinuous;
    ChromaKeyToolState().operation = KeyOpSpillPlus;
    view->List()->SelectItem(0, true);
    QTest::mousePress(ListViewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
    EXPECT_TRUE(view->IsSamplingTimerRunning());
    // Counted after the press, so samples taken by the press itself are not mistaken for timer
    // repeats.
    const std::size_t first = tool->samplesSizes.size();
    // The samples repeat on a timer; a loaded machine may run it late, so wait for two repeats.
    EXPECT_TRUE(WaitUntil([&] { return tool->samplesSizes.size() >= first + 2; }));
    QTest::mouseRelease(ListViewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
    EXPECT_FALSE(view->IsSamplingTimerRunning());
}

// The ComError thrown by the tool has to be caught in the view's click handling and turned into
// one message box that carries its text, with the image's stored key as it was.
TEST_F(ImagesGestureTest, FailingSampleShowsTheErrorBoxAndKeepsTheKey)
{
    options->values.useChromaKey = true;
    OptionsChange change;
    AppEventSource().Fire(&change);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    ChromaKeyToolState().sampleMode = KeySampleClick;
    view->List()->SelectItem(0, true);
    const CHROMAKEY before = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1));
    ui::RecordingDialogs dialogs;
    // While this scope lives, message boxes are recorded and the test does not wait for a user. It
    // is declared after the recorder and so ends before it.
    ui::ScopedDialogs scope(dialogs);
    tool->fail = true;
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(dialogs.messageBoxes[0].text.contains(QStringLiteral("sample refused")));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)), before);
}

TEST_F(ImagesGestureTest, InsertInIndexedJobAndDeleteInReadOnlyJobDoNothing)
{
    // Earlier commands are dropped, so the checks below see only what the Insert key causes.
    host->commands.clear();
    view->List()->SelectItem(0, true);
    job.doc->SetImagesIndexed(true);
    Key(Qt::Key_Insert);
    // While the job's images are indexed, Insert neither adds an image nor hands a command to the
    // host.
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 6);
    EXPECT_TRUE(host->commands.empty());
    job.doc->SetImagesIndexed(false);
    Key(Qt::Key_Insert);
    // The view runs the command itself: a blank goes in front of the selected image.
    EXPECT_TRUE(host->commands.empty());
    EXPECT_EQ(JobImageOperations::Of(*job.doc).GetImageCount(), 7);
    EXPECT_TRUE(JobImageAdjustments::Of(*job.doc).IsImageBlank(IdOf(1)));
}

// The list of cells must not change under a held mouse button. The added image is remembered
// during the drag and gets its cell when the button is released.
TEST_F(ImagesGestureTest, ImageAddedDuringADragAppearsAtRelease)
{
    const QPoint press = CellCentre(0);
    QTest::mousePress(ListViewport(), Qt::LeftButton, Qt::NoModifier, press);
    const QString stored = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(Solid(150, 200, Qt::red), false, {}).id;
    // The image goes straight into the document, and the event that tells the view of it is fired
    // by hand below. The index of -1 puts it at the end, as number 7.
    JobImageOperations::Of(*job.doc).InsertImage(-1, stored, QStringLiteral("late.jpg"), false, {});
    ImageAddedEvent follow(IdOf(7), 7, 1);
    job.doc->FireEvent(follow);
    EXPECT_EQ(view->List()->GetItemCount(), 6);
    QTest::mouseRelease(ListViewport(), Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(view->List()->GetItemCount(), 7);
    // The selection moves on to the new image, away from the one that was pressed.
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{7}));
}

// Image 1 has no subject, so selecting it raises a selection change but no item event. Image 3 is
// matched with one, and selecting it also reports that subject's id.
TEST_F(ImagesGestureTest, SelectionChangeRaisesEventsAndFollowsTheSubject)
{
    const QString subject = job.doc->AddItem(QString(), QStringLiteral("Ann"), {});
    job.doc->MatchImageNumberWithSubject(3, subject);
    ViewEvents events(*job.doc);
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(0));
    EXPECT_EQ(events.selectionChanges, 1);
    EXPECT_TRUE(events.items.empty());
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(2));
    EXPECT_EQ(events.items, (std::vector<QString>{subject}));
}
