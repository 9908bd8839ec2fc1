// The chroma-key tool: sampling through the engine, the commands of the chroma-key menu, the
// preview zoom, spill replacement and the bar's preview and apply events, driven with real
// input on an offscreen view.
#include "ChromaKeyTestSupport.h"
#include "images/JobImageAdjustments.h"
#include "screens/images/ChromaKeyFullTool.h"
#include "support/Deadline.h"

#include <QElapsedTimer>

using namespace chromakeytest;

namespace {

// Drops the entries that begin with the prefix and keeps the order of the rest. Calls can be
// nested to remove several kinds.
std::vector<QString> Without(const std::vector<QString> &calls, const QString &prefix)
{
    std::vector<QString> out;
    for (const QString &c : calls)
        if (!c.startsWith(prefix))
            out.push_back(c);
    return out;
}

} // namespace

// Image numbers passed to IdOf start at 1 and cells at 0, so selecting cells 0 and 2 means images
// 1 and 3. Image 1 starts with a key and an area, image 3 with neither, which shows that each
// image is sampled on top of its own key.
TEST_F(ChromaKeyToolTest, ClickSamplesEverySelectedImageInListOrderAsOneUndoStep)
{
    AddPictures(3);
    const QString keyed = GreenKey();
    Key(IdOf(1), keyed, {KEY_AREA{0, 1, 2, 300, 400}});
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    ChromaKeyToolState().sampleMode = KeySampleClick;
    ChromaKeyToolState().operation = KeyOpSelectBackground;
    Select({0, 2});
    // Drops what was logged while the tool was being selected. The per-engine lists are kept, so
    // the search below looks for the engine that sampled.
    Log().calls.clear();
    // The click lands on image 3, yet image 1 is expected first: the order follows the list, not
    // the clicked cell.
    ClickCell(2);

    EXPECT_EQ(events->samples, 1);
    // The first Set carries the stored key of image 1. Image 3 has no key yet, so its Set has no
    // text after the colon.
    const std::vector<QString> expected = {
        QStringLiteral("Set:") + keyed, QStringLiteral("SelectBackgroundColor"), QStringLiteral("Get"),
        QStringLiteral("Set:"),         QStringLiteral("SelectBackgroundColor"), QStringLiteral("Get"),
    };
    // One engine does the command (the bar reads the new keys' spill modes with engines of its own).
    std::vector<QString> sampling;
    for (const auto &calls : Log().perEngine)
        if (std::find(calls.begin(), calls.end(), QStringLiteral("SelectBackgroundColor")) != calls.end()) {
            // Fails if a second engine has sampled too, since sampling would already be filled by
            // the first.
            EXPECT_TRUE(sampling.empty());
            sampling = calls;
        }
    // The lists are joined into one string so that a failure prints both whole sequences.
    EXPECT_EQ(QStringList(sampling.begin(), sampling.end()).join(QLatin1Char('|')).toStdString(),
              QStringList(expected.begin(), expected.end()).join(QLatin1Char('|')).toStdString());
    for (int n : {1, 3}) {
        const CHROMAKEY key = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(n));
        EXPECT_EQ(key.mode, ChromaKeyParameters);
        EXPECT_EQ(key.enabled, 1);
        EXPECT_TRUE(key.parameters.startsWith(QStringLiteral("QCK1;bg=00C800;"))) << key.parameters.toStdString();
        // For image 1 this proves that the key was rewritten, because the old and new texts share
        // the same backdrop colour.
        EXPECT_NE(key.parameters, keyed);
    }
    // The areas of image 1 stay; image 2 was not selected.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).areas1,
              (KEY_AREA_LIST{KEY_AREA{0, 1, 2, 300, 400}}));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)), CHROMAKEY());

    // One undo step reverts both images.
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).parameters, keyed);
    // Image 3 had no key before the click, so undo has to bring back the default key and not an
    // empty parameter text in an enabled one.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3)), CHROMAKEY());
}

// A drag in continuous mode changes the key several times but must be undone as a whole, back to
// the key stored before the button went down.
TEST_F(ChromaKeyToolTest, ContinuousDragIsOneUndoStep)
{
    AddPictures(2);
    const QString keyed = GreenKey();
    Key(IdOf(1), keyed);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    ChromaKeyToolState().sampleMode = KeySampleContinuous;
    ChromaKeyToolState().operation = KeyOpMattePlus; // matte plus
    Select({0});
    Log().calls.clear();
    const QPoint start = Backdrop(0);
    QTest::mousePress(ListViewport(), Qt::LeftButton, Qt::NoModifier, start);
    // The moves go to offsets (3, 2), (6, 4), (9, 6) and (12, 8), and the release happens at the
    // last of them.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(ListViewport(), start + QPoint(i * 3, i * 2));
    QTest::mouseRelease(ListViewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(12, 8));
    const auto matteCalls = std::count(Log().calls.begin(), Log().calls.end(), QStringLiteral("AdjustMatte+"));
    // The exact number of samples per drag is left open. At least two are needed, or the single
    // undo below would prove nothing about grouping.
    EXPECT_GE(matteCalls, 2);
    EXPECT_NE(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).parameters, keyed);
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).parameters, keyed);
}

// These operations get the sample event but must not reach a sampling method of the engine or
// change the key of the clicked image.
TEST_F(ChromaKeyToolTest, OperationsThatTakeNoSampleOnlyAnnounceIt)
{
    AddPictures(2);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    ChromaKeyToolState().sampleMode = KeySampleClick;
    Select({1});
    for (int operation : {KeyOpNone, KeyOpAutoCompute, KeyOpFineTune, KeyOpSpillPick}) {
        SCOPED_TRACE(operation);
        ChromaKeyToolState().operation = operation;
        Log().calls.clear();
        // The sink's counter runs on through the loop, so each pass compares with its own starting
        // value.
        const int before = events->samples;
        ClickCell(1);
        EXPECT_EQ(events->samples, before + 1);
        // No sampling method is called (the previews and the bar's fine tune ask for texts).
        const std::vector<QString> sampling =
            Without(Without(Without(Without(Without(Log().calls, QStringLiteral("Get")), QStringLiteral("Set:")),
                                    QStringLiteral("AutoCompute")),
                            QStringLiteral("FineTune")),
                    QStringLiteral("SpillColor"));
        // SpillSponge and SpillComplement would still show up here, because the prefix removed
        // above is the longer "SpillColor".
        EXPECT_TRUE(sampling.empty()) << QStringList(sampling.begin(), sampling.end()).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)), CHROMAKEY());
    }
}

// Choosing an operation from another tool switches tools and fires one change event. Choosing the
// current one again is still accepted as a command but fires nothing.
TEST_F(ChromaKeyToolTest, OperationCommandSwitchesToTheToolAndAnnouncesOnce)
{
    AddPictures(1);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolCrop));
    // The command must pick a different operation from the current one, otherwise no change event
    // would be due.
    ASSERT_EQ(ChromaKeyToolState().operation, KeyOpSelectBackground);
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_CLEAN_BACKGROUND));
    EXPECT_EQ(view->GetImageTool(), CImagesView::ImageToolChromaKey);
    EXPECT_EQ(ChromaKeyToolState().operation, KeyOpCleanBackground);
    EXPECT_EQ(events->opChanges, 1);
    EXPECT_TRUE(QueryCommand(*view, CChromaKeyTool::ID_CLEAN_BACKGROUND).checked);
    EXPECT_FALSE(QueryCommand(*view, CChromaKeyTool::ID_SELECT_BACKGROUND).checked);
    // The count stays at 1 after this second call, while the command still reports that it was
    // handled.
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_CLEAN_BACKGROUND));
    EXPECT_EQ(ChromaKeyToolState().operation, KeyOpCleanBackground);
    EXPECT_EQ(events->opChanges, 1);

    // The current view mode chosen again: no event, but the chroma-key tool.
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolCrop));
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_VIEW_ON_BACKGROUND));
    EXPECT_EQ(events->viewChanges, 0);
    EXPECT_EQ(view->GetImageTool(), CImagesView::ImageToolChromaKey);
    // The first real change of view mode, so the count goes from 0 to 1.
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_VIEW_MATTE));
    EXPECT_EQ(events->viewChanges, 1);
    EXPECT_EQ(ChromaKeyToolState().viewMode, KeyViewMatte);

    // Sample modes and the area operations.
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_SAMPLE_MARQUEE));
    EXPECT_EQ(ChromaKeyToolState().sampleMode, KeySampleMarquee);
    EXPECT_TRUE(QueryCommand(*view, CChromaKeyTool::ID_SAMPLE_MARQUEE).checked);
    // The area operations share the operation field with the sampling ones, so picking one
    // replaces the other.
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_GARBAGE_AREA));
    EXPECT_EQ(ChromaKeyToolState().operation, KeyOpGarbageArea);
}

// Zooming covers the whole selection and is refused for all of it when one image cannot take the
// step. With nothing selected and one cell filling the view, the commands act on the top cell.
TEST_F(ChromaKeyToolTest, ZoomStepsStopAtTheLimitsAndResetTakesTheTopCellAlone)
{
    AddPictures(3);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    Select({0, 1, 2});
    // The third image, at 9.98, is too close to the upper limit for another step, so the images at
    // 1.0 and 5.0 must stay put as well.
    const double zooms[] = {1.0, 5.0, 9.98};
    for (int v = 0; v < 3; ++v)
        tool->Preview(view->GetItemIdAt(v)).zoom = zooms[v];
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_ZOOM_IN));
    for (int v = 0; v < 3; ++v)
        EXPECT_DOUBLE_EQ(tool->Preview(view->GetItemIdAt(v)).zoom, zooms[v]);
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_ZOOM_OUT));
    // One step out from 1.0 gives 0.96.
    EXPECT_DOUBLE_EQ(tool->Preview(view->GetItemIdAt(0)).zoom, 0.96);

    // One cell filling the view, none selected: the top cell's image only.
    view->Arrangement().arrange = 0;
    // The arrangement fields take effect through the relayout, so this has to come before the top
    // index is read.
    view->RelayoutCells();
    view->SetAllSelected(false);
    const QString top = view->GetItemIdAt(view->List()->GetTopIndex());
    for (int v = 0; v < 3; ++v) {
        tool->Preview(view->GetItemIdAt(v)).zoom = 2.0;
        // A pan is set along with the zoom so that the reset can be seen to clear both, and to
        // leave the other two images at 2.0 and 0.3.
        tool->Preview(view->GetItemIdAt(v)).panX = 0.3;
    }
    EXPECT_TRUE(QueryCommand(*view, CChromaKeyTool::ID_ZOOM_RESET).enabled);
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_ZOOM_RESET));
    for (int v = 0; v < 3; ++v) {
        const QString id = view->GetItemIdAt(v);
        EXPECT_DOUBLE_EQ(tool->Preview(id).zoom, id == top ? 1.0 : 2.0);
        EXPECT_DOUBLE_EQ(tool->Preview(id).panX, id == top ? 0.0 : 0.3);
    }
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_PAN_RIGHT));
    // The reset left the pan at 0, so this value is exactly one step: 0.01.
    EXPECT_DOUBLE_EQ(tool->Preview(top).panX, 0.01);
}

// Three spill commands run on images 1 and 2, and three undos must take them back one at a time.
// Image 2 starts without a key and shows that a spill command creates one.
TEST_F(ChromaKeyToolTest, SpillCommandsPassTheirColourAndUndoInOneStep)
{
    AddPictures(3);
    const QString keyed = GreenKey();
    Key(IdOf(1), keyed);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    // Set directly so that the "last solid" command has a known colour to pass on.
    ChromaKeyToolState().lastSolidColour = 0x123456;
    Select({0, 1});
    Log().calls.clear();
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_SPILL_SOLID));
    EXPECT_EQ(ChromaKeyToolState().operation, KeyOpNone);
    // The plain solid command passes -1 in place of a colour, once for each of the two selected
    // images.
    EXPECT_EQ(std::count(Log().calls.begin(), Log().calls.end(), QStringLiteral("SpillColor:-1")), 2);
    Log().calls.clear();
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_SPILL_LAST_SOLID));
    // The expected entry is built from the same number, since the log writes colours in decimal.
    EXPECT_EQ(std::count(Log().calls.begin(), Log().calls.end(), QStringLiteral("SpillColor:%1").arg(0x123456)), 2);
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_SPILL_DEFOCUS));
    components::ChromaKeyState state;
    // The stored text is decoded into a state instead of being compared as a string. It is an
    // ASSERT because the fields are read straight afterwards.
    ASSERT_EQ(components::ChromaKeyStateFromText(
                  JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)).parameters, &state),
              S_OK);
    EXPECT_EQ(state.spillMode, components::SPILL_DEFOCUS);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)).mode, 1);

    // Each command is one step.
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    ASSERT_EQ(components::ChromaKeyStateFromText(
                  JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)).parameters, &state),
              S_OK);
    // Undoing the defocus command returns to the second command's result: solid mode with the
    // colour 0x123456.
    EXPECT_EQ(state.spillMode, components::SPILL_SOLID);
    EXPECT_EQ(state.solid, 0x123456);
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    // The second and third undo take back "last solid" and "solid", which leads to the keys from
    // before the first command.
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).parameters, keyed);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)), CHROMAKEY());
    // Image 3 was never selected, so it must have stayed without a key throughout.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3)), CHROMAKEY());
}

// A temporary fine-tune text is taken over at once, but the redraw waits half a second and covers
// the selected cells only.
TEST_F(ChromaKeyToolTest, FineTunePreviewRedrawsOnlyForANewTextAfterHalfASecond)
{
    AddPictures(3);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    Select({0, 2});
    // Let the first paint and the idle-time pass finish.
    ASSERT_TRUE(LetTimersDueWithinFire(300));
    keyView->draws.clear();
    // No temporary text has been set yet, so this event brings nothing new. The 500 ms wait gives
    // a wrongly scheduled redraw the time to show up.
    TmpPrimatte same(QString(), false);
    AppEventSource().Fire(&same);
    ASSERT_TRUE(LetTimersDueWithinFire(500));
    EXPECT_TRUE(keyView->draws.empty());

    TmpPrimatte changed(GreenKey(), false);
    QElapsedTimer sinceChange;
    // Started before the event is fired, so the measured time cannot come out shorter than the
    // real delay.
    sinceChange.start();
    AppEventSource().Fire(&changed);
    EXPECT_EQ(tool->TemporaryText(), GreenKey());
    // Half a second after the change, however slow the machine (a coarse timer may fire 5%
    // early).
    EXPECT_TRUE(WaitUntil([&] { return !keyView->draws.empty(); }));
    // 475 is 500 ms less the 5 percent, or 25 ms, that a coarse timer may be early.
    EXPECT_GE(sinceChange.elapsed(), 475);
    // Reading draws[0] and draws[2] may insert zero entries, which does no harm. Cell 1 is checked
    // with count() so that the check does not create the entry itself.
    EXPECT_TRUE(WaitUntil([&] { return keyView->draws[0] >= 1 && keyView->draws[2] >= 1; }));
    EXPECT_EQ(keyView->draws.count(1), 0u);
}

// Bar apply events store a whole new key: the areas go, and one Undo brings both images back.
TEST_F(ChromaKeyToolTest, AppliedFineTuneTextReplacesKeysAndAreasInOneUndoStep)
{
    AddPictures(2);
    // The two images start differently, one with an area but no text and the other with a text but
    // no area, so the checks show that both parts are replaced.
    Key(IdOf(1), QString(), {KEY_AREA{0, 10, 10, 500, 500}});
    Key(IdOf(2), GreenKey());
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    Select({0, 1});
    components::ChromaKeyState state;
    state.spill = 0.25;
    const QString text = components::ChromaKeyStateToText(state);
    // The second argument marks the event as apply, which stores the text; with false it would be
    // a preview.
    TmpPrimatte apply(text, true);
    AppEventSource().Fire(&apply);
    for (int n : {1, 2}) {
        const CHROMAKEY key = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(n));
        EXPECT_EQ(key.parameters, text);
        EXPECT_EQ(key.mode, ChromaKeyParameters);
        EXPECT_FALSE(key.HasAreas());
    }
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    // One undo must restore both images: the area of image 1 and the text of image 2.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).areas1,
              (KEY_AREA_LIST{KEY_AREA{0, 10, 10, 500, 500}}));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)).parameters, GreenKey());
}

// The preview text is computed once per image and reused until new factors arrive. Applying the
// factors then stores the text that was previewed.
TEST_F(ChromaKeyToolTest, AutoComputePreviewIsCachedUntilTheFactorsChange)
{
    AddPictures(1);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    Select({0});
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_AUTO_COMPUTE));
    const QString id = IdOf(1);
    Log().calls.clear();
    const QString first = tool->GetPreviewKeyText(id);
    // The real engine finds the backdrop from the picture itself: 00C800 is the green that
    // AddPictures fills in.
    EXPECT_TRUE(first.startsWith(QStringLiteral("QCK1;bg=00C800")));
    const int created = Log().created;
    EXPECT_EQ(tool->GetPreviewKeyText(id), first);
    // An unchanged count proves that the second request was answered without making an engine.
    EXPECT_EQ(Log().created, created);
    PrimatteAutoComputeValues values(0.0f, 0.5f, false);
    AppEventSource().Fire(&values);
    // Changed factors drop the cached text at once, before anybody asks for a new preview.
    EXPECT_FALSE(tool->HasCachedPreview(id));
    const QString second = tool->GetPreviewKeyText(id);
    EXPECT_NE(second, first);
    // Reading the text back is the last thing a computed preview does with its engine.
    EXPECT_EQ(Log().calls.back(), QStringLiteral("Get"));

    // Apply stores the previewed text.
    PrimatteAutoComputeValues apply(0.0f, 0.5f, true);
    AppEventSource().Fire(&apply);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(id).parameters, second);
}

// With no engine registered, each command and event must end quietly: no key, no undo step, no
// message box and no cached preview.
TEST_F(ChromaKeyToolTest, WithoutTheEngineNothingChangesAndNothingIsReported)
{
    AddPictures(2);
    // Taken out after SetUp registered it and before the tool is selected, so no engine can be
    // made from here on.
    ComponentRegistry::Instance().Unregister(components::CLSID_ChromaKeyEngine);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    ChromaKeyToolState().sampleMode = KeySampleClick;
    ChromaKeyToolState().operation = KeyOpSelectBackground;
    Select({0, 1});
    ClickCell(1);
    // The sample event does not depend on the engine and is still announced.
    EXPECT_EQ(events->samples, 1);
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_SPILL_COMPLEMENT));
    // The text itself is valid, so it is the lack of an engine that keeps it from being stored.
    TmpPrimatte apply(GreenKey(), true);
    AppEventSource().Fire(&apply);
    PrimatteSpillSuppressColorValues spill(0x00FF00, true);
    AppEventSource().Fire(&spill);
    for (int n : {1, 2})
        EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(n)), CHROMAKEY());
    // No key was stored as preparation in this test, so any undo step found here would come from
    // the failed commands.
    EXPECT_FALSE(JobImageAdjustments::Of(*job.doc).CanUndoChromaKey());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_AUTO_COMPUTE));
    EXPECT_TRUE(tool->GetPreviewKeyText(IdOf(1)).isEmpty());
    // The empty answer is not kept as a cached preview.
    EXPECT_FALSE(tool->HasCachedPreview(IdOf(1)));
}

TEST_F(ChromaKeyToolTest, SamplesReachTheEngineAsAnArrayOfColourValues)
{
    // The sides differ, so swapped bounds would be noticed: the first bound is the width, 3, and
    // the second the height, 2.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(2, 1, QColor(200, 100, 50));
    const Variant samples = CChromaKeyTool::SamplesToVariant(image);
    ASSERT_TRUE(samples.IsArray());
    ASSERT_EQ(samples.parray()->Dims(), 2u);
    EXPECT_EQ(samples.parray()->Bounds()[0].cElements, 3u);
    EXPECT_EQ(samples.parray()->Bounds()[1].cElements, 2u);
    std::vector<jvqImage::COLORREF> colours;
    ASSERT_EQ(components::ChromaKeySampleColours(samples, &colours), S_OK);
    ASSERT_EQ(colours.size(), 6u);
    // A COLORREF keeps red in the lowest byte: (10, 20, 30) is 0A, 14, 1E in hex and becomes
    // 0x1E140A.
    EXPECT_EQ(colours[0], 0x1E140Au);
    // Pixel (2, 1) is the last of the six, and (200, 100, 50) becomes 0x3264C8.
    EXPECT_EQ(colours[5], 0x3264C8u);
}

// Works through one preview rectangle by hand. The picture has the same 2:3 shape as the image
// rectangle F, so at zoom 1 it fills F exactly.
TEST_F(ChromaKeyToolTest, PreviewRectangleFollowsZoomPanAndCrop)
{
    AddImage(Solid(200, 300, Qt::green));
    view->Refresh();
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    const QString id = IdOf(1);
    // A cell whose image rectangle is F = (10, 20)-(110, 170).
    const QRect cell(3, 13, 114, 181);
    // Checks the assumption behind the numbers below; if the cell margins change, this fails
    // first.
    ASSERT_EQ(CImagesView::GetCellImageRect(cell), QRect(QPoint(10, 20), QSize(100, 150)));
    tool->Preview(id).zoom = 2.0;
    tool->Preview(id).panX = 0.1;
    CROPSCALE crop = JobImageAdjustments::Of(*job.doc).GetImageCropScale(id);
    crop.scale = 1.25;
    crop.x = 0.1;
    JobImageAdjustments::Of(*job.doc).SetImageCropScale(id, crop);
    QRect frame;
    const QRect r = tool->GetKeyPreviewRect(id, cell, &frame);
    // Zoom 2 makes F 200 wide around its centre x = 60, so it starts at -40. The pan of 0.1 moves
    // it by a tenth of the zoomed width, 20, to -20.
    EXPECT_EQ(r.left(), -20);
    // The height doubles to 300 around the centre y = 95, which gives -55 to 245 with no vertical
    // pan.
    EXPECT_EQ(r.top(), -55);
    // Left plus width is used because QRect::right() returns one less than that.
    EXPECT_EQ(r.left() + r.width(), 180);
    EXPECT_EQ(r.top() + r.height(), 245);
    // The crop frame is 200 / 1.25 = 160 wide. Centred in the preview it would start at 0, and the
    // crop offset of 0.1 moves it left by a tenth of its own width, 16.
    EXPECT_EQ(frame.left(), -16);
    EXPECT_EQ(frame.left() + frame.width(), 144);
}
