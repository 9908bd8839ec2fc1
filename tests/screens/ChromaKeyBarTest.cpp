// The chroma-key bar and its panels on an offscreen images view: which panel shows, the
// spill replacement ticks, sample colours, copying and resetting keys, fine tuning with its
// swatch, and the spill colour panel's bars.
#include "ChromaKeyTestSupport.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "screens/images/ChromaKeyFullTool.h"
#include "support/Deadline.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <memory>

using namespace chromakeytest;

namespace {

// Starts from the green key and changes its spill replacement only: 1 sets a solid colour, 2 sets
// defocus, and another value leaves the key as it is. The text comes out of the engine itself, so
// it is in the form the bar reads back.
QString SpillKey(int mode)
{
    components::ChromaKeyEngine engine;
    engine.SetParameterText(ChromaKeyToolTest::GreenKey());
    if (mode == 1)
        engine.SetSpillReplaceColor(-1);
    else if (mode == 2)
        engine.SetSpillReplaceDefocus();
    QString text;
    engine.GetParameterText(&text);
    return text;
}

// Returns the command numbers of the checked entries in menu order, and an empty list when nothing
// is ticked. Comparing the whole list therefore also catches a second tick that should not be
// there.
std::vector<int> Ticked(QMenu *menu)
{
    std::vector<int> out;
    for (QAction *a : menu->actions())
        if (a->isChecked())
            out.push_back(a->data().toInt());
    return out;
}

// Draws the widget into a new picture on each call, so the pixel shows its present state. The
// point is in the widget's own coordinates.
QColor PixelOf(QWidget *w, QPoint p)
{
    return w->grab().toImage().pixelColor(p);
}

} // namespace

TEST_F(ChromaKeyToolTest, BarShowsOnlyThePanelOfTheOperation)
{
    AddPictures(2);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    struct Row {
        int command, operation;
        bool line, autoCompute, fineTune, spill;
    };
    // Each row pairs a command with the operation number it must set and the panels that must
    // show. The line goes with the panels: it shows for the three operations that have one and is
    // hidden for the two that have none.
    const Row rows[] = {
        {CChromaKeyTool::ID_AUTO_COMPUTE, 1, true, true, false, false},   {CChromaKeyTool::ID_FINE_TUNE, 9, true, false, true, false},
        {CChromaKeyTool::ID_SPILL_PICK, 16, true, false, false, true},  {CChromaKeyTool::ID_SELECT_BACKGROUND, 2, false, false, false, false},
        {CChromaKeyTool::ID_PROTECT_AREA, 17, false, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.operation);
        if (r.command == CChromaKeyTool::ID_SPILL_PICK) // reached through the Spill Replace menu
            bar->SpillMenu()->actions().front()->trigger();
        else
            QTest::mouseClick(bar->Button(r.command), Qt::LeftButton);
        EXPECT_EQ(ChromaKeyToolState().operation, r.operation);
        EXPECT_EQ(bar->Line()->isVisible(), r.line);
        EXPECT_EQ(bar->AutoComputePanel()->isVisible(), r.autoCompute);
        EXPECT_EQ(bar->FineTunePanel()->isVisible(), r.fineTune);
        EXPECT_EQ(bar->SpillColorPanel()->isVisible(), r.spill);
        // Picking a spill colour is a menu entry with no button of its own to look at, so only the
        // other rows check for a pressed button.
        if (r.command != CChromaKeyTool::ID_SPILL_PICK) {
            EXPECT_TRUE(bar->Button(r.command)->isChecked());
        }
    }
    // The view buttons follow the view mode.
    QTest::mouseClick(bar->Button(CChromaKeyTool::ID_VIEW_MATTE), Qt::LeftButton);
    EXPECT_EQ(ChromaKeyToolState().viewMode, KeyViewMatte);
    EXPECT_TRUE(bar->Button(CChromaKeyTool::ID_VIEW_MATTE)->isChecked());
    EXPECT_FALSE(bar->Button(CChromaKeyTool::ID_VIEW_ON_BACKGROUND)->isChecked());

    // Fine tune is enabled for one shown image only.
    QTest::mouseClick(bar->Button(CChromaKeyTool::ID_FINE_TUNE), Qt::LeftButton);
    bar->FineTunePanel()->SetColor(0x00C800);
    QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::NoModifier, CImagesView::GetCellImageRect(Cell(0)).center());
    // The state is 1 for a single image and 2 for several; a blank placeholder alone gives 0, as a
    // later test shows. Fine tuning needs state 1 and a chosen colour, which is why the colour is
    // set again after the click has changed the selection.
    EXPECT_EQ(bar->SelectionState(), 1);
    bar->FineTunePanel()->SetColor(0x00C800);
    EXPECT_TRUE(bar->FineTunePanel()->Trackbar(0)->isEnabled());
    Select({0, 1});
    EXPECT_EQ(bar->SelectionState(), 2);
    EXPECT_FALSE(bar->FineTunePanel()->Trackbar(0)->isEnabled());

    EXPECT_EQ(bar->Button(CChromaKeyTool::ID_MAKE_FG_TRANSPARENT)->toolTip(), QStringLiteral("Make FG Transparent"));
    EXPECT_EQ(bar->Button(CChromaKeyTool::ID_GARBAGE_AREA)->toolTip(), QStringLiteral("Garbage area"));
    QStringList spillTexts;
    for (QAction *a : bar->SpillMenu()->actions())
        spillTexts << a->text();
    EXPECT_EQ(spillTexts, (QStringList{QStringLiteral("&Pick solid color ..."), QStringLiteral("&Last solid color"),
                                       QStringLiteral("&Solid color"), QStringLiteral("&Complement"), QStringLiteral("&Defocus")}));

    // Spill Replace pops its menu up; "&Defocus" goes to the view and keys both images.
    QTest::mouseClick(bar->Button(CChromaKeyTool::ID_SPILL_REPLACE), Qt::LeftButton);
    QMenu *menu = bar->SpillMenu();
    ASSERT_TRUE(menu->isVisible());
    // The last entry is clicked where the open menu draws it, so the choice takes the same way as
    // a user's. The selection still holds both images, and each must end up with a defocus key
    // although neither had a key before.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(menu->actions().back()).center());
    EXPECT_EQ(ChromaKeyToolState().operation, KeyOpNone);
    for (int n : {1, 2}) {
        components::ChromaKeyState state;
        ASSERT_EQ(components::ChromaKeyStateFromText(
                      JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(n)).parameters, &state),
                  S_OK);
        EXPECT_EQ(state.spillMode, components::SPILL_DEFOCUS);
    }
    EXPECT_EQ(Ticked(menu), (std::vector<int>{CChromaKeyTool::ID_SPILL_DEFOCUS}));
}

TEST_F(ChromaKeyToolTest, SpillMenuTicksTheSharedModeOnly)
{
    AddPictures(3);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    Select({0, 1});
    EXPECT_EQ(bar->SelectionState(), 2);
    // Neither image has a key yet, so there is no mode to share and no entry is ticked.
    EXPECT_TRUE(Ticked(bar->SpillMenu()).empty());
    Key(IdOf(1), SpillKey(2));
    Key(IdOf(2), SpillKey(2));
    EXPECT_EQ(bar->SpillReplaceMode(), 2);
    EXPECT_EQ(Ticked(bar->SpillMenu()), (std::vector<int>{CChromaKeyTool::ID_SPILL_DEFOCUS}));
    // Image 1 stays on defocus while image 2 gets a solid colour. The modes differ, so the tick
    // goes away and does not follow either image.
    Key(IdOf(2), SpillKey(1));
    EXPECT_TRUE(Ticked(bar->SpillMenu()).empty());
    // The first image that reports a mode sets it; an unkeyed one after it clears it, an
    // unkeyed one before it does not.
    Select({0, 2});
    EXPECT_EQ(bar->SpillReplaceMode(), -1);
    // The selection is given in order here: with the unkeyed image first, the mode of the second
    // one stands, while the reverse order above gave -1.
    Select({2, 0});
    EXPECT_EQ(bar->SpillReplaceMode(), 2);
    EXPECT_EQ(Ticked(bar->SpillMenu()), (std::vector<int>{CChromaKeyTool::ID_SPILL_DEFOCUS}));
    // SpillKey(0) keeps the green key's own replacement, which is the one ticked as Complement.
    // Select counts cells from 0 and IdOf counts images from 1, so cell 1 below is this image 2.
    Key(IdOf(2), SpillKey(0));
    Select({1});
    EXPECT_EQ(Ticked(bar->SpillMenu()), (std::vector<int>{CChromaKeyTool::ID_SPILL_COMPLEMENT}));
}

TEST(ChromaKeySampleToColor, TableOfSamples)
{
    // Each bound is an element count followed by a lower bound, so {1, 3} is one element with
    // index 3. The values are copied in as 4 bytes each, so they must not outnumber the elements;
    // rows that must be refused can pass none.
    auto array = [](VARTYPE type, std::vector<SAFEARRAYBOUND> bounds, std::vector<std::uint32_t> values) {
        SafeArray a(type, std::move(bounds));
        auto data = a.Data();
        for (std::size_t i = 0; i < values.size(); ++i)
            std::memcpy(data.data() + 4 * i, &values[i], 4);
        return a;
    };
    Variant ui4;
    ui4.SetUI4(0x405060);
    const Variant twoByTwo(array(VT_I4, {{2, 0}, {2, 0}}, {0x000010, 0x000020, 0x102030, 0x0A0B0C}));
    // A plain number is taken as the colour itself and a two-dimensional array of 32-bit integers
    // is averaged, also through a reference: 2 and 4 give 3. Lower bounds play no part. Three
    // dimensions, an empty dimension, another element type, a string and an empty variant all give
    // -1.
    const std::pair<Variant, std::int32_t> rows[] = {
        {Variant(std::int32_t(0x102030)), 0x102030},
        {ui4, 0x405060},
        // Per channel, truncated: red (0x10+0x20+0x30+0x0C)/4 = 0x1B, green (0x20+0x0B)/4 = 0x0A,
        // blue (0x10+0x0A)/4 = 0x06.
        {twoByTwo, 0x060A1B},
        {Variant(array(VT_UI4, {{1, 3}, {1, 7}}, {0xABCDEF})), 0xABCDEF},
        {Variant::ArrayRef(std::make_shared<SafeArray>(array(VT_I4, {{1, 0}, {2, 0}}, {0x000002, 0x000004}))), 0x000003},
        {Variant(array(VT_I4, {{1, 0}, {1, 0}, {1, 0}}, {0x112233})), -1},
        {Variant(array(VT_I4, {{0, 5}, {1, 0}}, {})), -1},
        {Variant(array(VT_R8, {{1, 0}, {1, 0}}, {})), -1},
        {Variant(QStringLiteral("green")), -1},
        {Variant(), -1},
    };
    int row = 0;
    for (const auto &[sample, colour] : rows) {
        // Traces the row's index, since the rows carry no name that a failure could show.
        SCOPED_TRACE(row++);
        EXPECT_EQ(SampleToColor(sample), colour);
    }
}

TEST_F(ChromaKeyToolTest, ApplyMenuCopiesSkippingBlanksAndEqualKeysInOneStep)
{
    AddPictures(4);
    JobImageOperations::Of(*job.doc).InsertImage(-1, QString(), QString(), false, {}); // a blank placeholder, image 5
    view->Refresh();
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    const QString key = GreenKey();
    // Images 2 and 4 get the same parameters and the same area, so copying from 2 to 4 would
    // change nothing. That makes image 4 the case of an equal key, which must not raise a change
    // event.
    Key(IdOf(2), key, {KEY_AREA{1, 5, 5, 50, 50}});
    Key(IdOf(4), key, {KEY_AREA{1, 5, 5, 50, 50}});
    const CHROMAKEY image4 = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(4));
    // Cell 1 is image 2, the source of the copies that follow.
    Select({1});
    ASSERT_EQ(bar->SelectionState(), 1);
    int changes = 0;
    struct Counter : EventSink {
        int *n;
        int32_t OnEvent(EventSource *, Event *e) override
        {
            *n += IsEventOf<ImageChromaKeyChangeEvent>(e);
            return 0;
        }
    } counter;
    // The counter adds into the test's own variable. It is attached around the one command alone,
    // so the number belongs to that copy and the keys set up earlier are not in it.
    counter.n = &changes;
    job.doc->Attach(&counter);
    bar->OnApplyCommand(CImagePrimatteDlg::ID_APPLY_REST);
    job.doc->Detach(&counter);
    // Image 3 alone changes: 2 is the source, 4 already holds the key, 5 is blank.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3)),
              JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(4)), image4);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(5)), CHROMAKEY());
    // Image 1 comes before the source, so copying to the rest leaves it without a key.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)), CHROMAKEY());

    bar->OnApplyCommand(CImagePrimatteDlg::ID_APPLY_ALL);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)),
              JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)));
    // Each apply command is one undo step. The first undo takes back the copy to all, so image 1
    // loses its key while image 3 keeps the one from the earlier copy; the second undo takes that
    // from image 3 too.
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)), CHROMAKEY());
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3)),
              JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)));
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3)), CHROMAKEY());

    // "Apply to new": the next inserted image gets the whole key, areas too.
    bar->OnApplyCommand(CImagePrimatteDlg::ID_APPLY_NEW);
    // The blank placeholder holds number 5, so the new picture becomes image 6.
    AddPictures(1);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(6)),
              JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)));
}

// "Apply to next" with several images selected copies nothing yet moves the selection on.
TEST_F(ChromaKeyToolTest, ApplyToNextWithSeveralImagesOnlyMovesTheSelection)
{
    AddPictures(3);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    Key(IdOf(1), GreenKey());
    Select({0, 1});
    ASSERT_EQ(bar->SelectionState(), 2);
    // Through the Apply button's menu.
    QTest::mouseClick(bar->Button(CImagePrimatteDlg::IDC_APPLY), Qt::LeftButton);
    ASSERT_TRUE(bar->ApplyMenu()->isVisible());
    QAction *next = bar->ApplyMenu()->actions().front();
    ASSERT_EQ(next->data().toInt(), CImagePrimatteDlg::ID_APPLY_NEXT);
    // The menu is opened from its button and clicked at the entry's place, so the command's way
    // from the menu to the bar is tested along with its effect.
    QTest::mouseClick(bar->ApplyMenu(), Qt::LeftButton, Qt::NoModifier, bar->ApplyMenu()->actionGeometry(next).center());
    // Cells 0 and 1 were selected, and afterwards only image 2 is. It has no key although image 1
    // has one, which shows that nothing was copied on the way.
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{2}));
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)), CHROMAKEY());
    EXPECT_EQ(bar->SelectionState(), 1);
    // With one image it copies, then moves on.
    Select({0});
    // Starting from image 1 alone, the same command copies its key to image 2 and leaves image 2
    // selected, ready for the next step.
    bar->OnApplyCommand(CImagePrimatteDlg::ID_APPLY_NEXT);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)).parameters, GreenKey());
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{2}));
}

TEST_F(ChromaKeyToolTest, ResetAsksOnlyForSeveralImages)
{
    AddPictures(3);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    for (int n : {1, 2, 3})
        Key(IdOf(n), GreenKey());
    Select({0, 1});
    // The answer is queued before the click, because the question is asked and answered while the
    // click is being handled.
    dialogs.messageBoxAnswers = {IDNO};
    QTest::mouseClick(bar->Button(CImagePrimatteDlg::IDC_RESET), Qt::LeftButton);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to reset the chroma key for the selected images?"));
    // With No as the answer both selected images keep their keys, so the question comes before any
    // change.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).parameters, GreenKey());
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)).parameters, GreenKey());
    dialogs.messageBoxAnswers = {IDYES};
    QTest::mouseClick(bar->Button(CImagePrimatteDlg::IDC_RESET), Qt::LeftButton);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)), CHROMAKEY());
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)), CHROMAKEY());
    // Image 3 was not selected, so it keeps its key and can serve for the single-image case below.
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3)).parameters, GreenKey());
    Select({2});
    QTest::mouseClick(bar->Button(CImagePrimatteDlg::IDC_RESET), Qt::LeftButton);
    // Still two boxes, one from the refused reset and one from the accepted reset: with a single
    // image the reset asks nothing. It can be undone instead, which the last lines check.
    EXPECT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3)), CHROMAKEY());
    JobImageAdjustments::Of(*job.doc).UndoChromaKey();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(3)).parameters, GreenKey());
}

TEST_F(ChromaKeyToolTest, FineTuneDragPreviewsThenTakesTheAdjustmentOver)
{
    AddPictures(1);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    Key(IdOf(1), GreenKey());
    QTest::mouseClick(bar->Button(CChromaKeyTool::ID_FINE_TUNE), Qt::LeftButton);
    Select({0});
    CImagePrimatteDlg::FineTune *panel = bar->FineTunePanel();
    EXPECT_EQ(panel->BaseText(), GreenKey());
    // A sample chooses the colour.
    ChromaKeyToolState().sampleMode = KeySampleClick;
    ClickCell(0);
    EXPECT_EQ(panel->ChosenColour(), 0x00C800);
    EXPECT_TRUE(panel->IsResultValid());
    // A colour has been chosen but nothing adjusted yet, so there is nothing to apply.
    EXPECT_FALSE(panel->ApplyButton()->isEnabled());

    // Drag the L-poly (spill) trackbar's handle to the right.
    QSlider *spill = panel->Trackbar(0);
    // Drops the previews sent during the set-up, so those counted below come from the drag alone.
    events->tmpTexts.clear();
    const QPoint middle = spill->rect().center();
    QTest::mousePress(spill, Qt::LeftButton, Qt::NoModifier, middle);
    // Six moves of 5 pixels each. At least two previews are asked for and not six, which leaves
    // room for moves that bring no new value.
    for (int dx = 5; dx <= 30; dx += 5)
        QTest::mouseMove(spill, middle + QPoint(dx, 0));
    const std::size_t previews = events->tmpTexts.size();
    EXPECT_GE(previews, 2u);
    EXPECT_NE(events->tmpTexts.back().first, GreenKey());
    // The false flag marks a preview. While the button is held the changed text goes out in events
    // only, and the panel's current text stays what it was.
    EXPECT_FALSE(events->tmpTexts.back().second);
    EXPECT_EQ(panel->CurrentText(), GreenKey());
    QTest::mouseRelease(spill, Qt::LeftButton, Qt::NoModifier, middle + QPoint(30, 0));
    // On release the adjustment passes into the current text and the slider returns to its middle,
    // 0, so that a further drag would start from there. The base text keeps the original key,
    // which is what Reset goes back to.
    EXPECT_EQ(spill->value(), 0);
    EXPECT_NE(panel->CurrentText(), GreenKey());
    EXPECT_EQ(panel->BaseText(), GreenKey());
    EXPECT_TRUE(panel->IsModified());
    EXPECT_TRUE(panel->ApplyButton()->isEnabled());
    EXPECT_TRUE(panel->ResetButton()->isEnabled());
    components::ChromaKeyState state;
    ASSERT_EQ(components::ChromaKeyStateFromText(panel->CurrentText(), &state), S_OK);
    EXPECT_GT(state.spill, 0.0);

    QTest::mouseClick(panel->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).parameters, panel->CurrentText());
    // Reset goes back to the base text.
    QTest::mouseClick(panel->ResetButton(), Qt::LeftButton);
    EXPECT_EQ(panel->CurrentText(), panel->BaseText());
    EXPECT_FALSE(panel->ApplyButton()->isEnabled());
}

TEST_F(ChromaKeyToolTest, SwatchShowsTheResultOverDarkAndLight)
{
    AddPictures(1);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    QTest::mouseClick(bar->Button(CChromaKeyTool::ID_FINE_TUNE), Qt::LeftButton);
    Select({0});
    // The tool's answer is fixed here as red 200, green 100, blue 50 with an opacity of 0.5, so
    // the swatch's pixels can be worked out by hand.
    Log().fineTune = std::make_pair(std::int32_t(200 | 100 << 8 | 50 << 16), 0.5f);
    CImagePrimatteDlg::FineTune *panel = bar->FineTunePanel();
    panel->SetColor(0x00C800);
    QWidget *swatch = panel->Swatch();
    const int W = swatch->width(), H = swatch->height();
    // Keeps the tenth of the inner width used below at 1 pixel or more, so the two points differ
    // and both lie inside the one-pixel border.
    ASSERT_GE(W, 12);
    // Cell (0, 0) is dark, cell (0, 1) light.
    EXPECT_EQ(PixelOf(swatch, QPoint(1 + (W - 2) / 10, 1 + (H - 2) / 10)), QColor(132, 82, 57));
    // Half the colour gives 100, 50, 25. The dark cell adds 32 to each channel, which makes 132,
    // 82, 57; the light cell adds 127, which makes 227, 177, 152. The points lie at one and three
    // tenths of the inner width, the middles of two neighbouring cells.
    EXPECT_EQ(PixelOf(swatch, QPoint(1 + 3 * (W - 2) / 10, 1 + (H - 2) / 10)), QColor(227, 177, 152));
    // Without a colour the swatch is the button face.
    panel->SetColor(-1);
    EXPECT_FALSE(panel->IsResultValid());
    EXPECT_EQ(PixelOf(swatch, QPoint(W / 2, H / 2)), swatch->palette().color(QPalette::Button));
}

TEST(ChromaKeySpillColours, HueWrapsAndPureHuesConvert)
{
    // Colours keep red in the lowest byte, so hue 0 gives 0x0000FF and hue 240, blue, gives
    // 0xFF0000.
    EXPECT_EQ(HsvToRgb(120, 1.0f, 1.0f), 0x00FF00u);
    EXPECT_EQ(HsvToRgb(0, 1.0f, 1.0f), 0x0000FFu);
    EXPECT_EQ(HsvToRgb(240, 1.0f, 1.0f), 0xFF0000u);
    // Without saturation the hue has no effect, so 77 is as good as any other. Half of 255 is
    // 127.5, cut down to 0x7F.
    EXPECT_EQ(HsvToRgb(77, 0.0f, 0.5f), 0x7F7F7Fu);
    const SPILL_HSV green = RgbToHsv(0x00FF00);
    EXPECT_EQ(green.hue, 120);
    EXPECT_FLOAT_EQ(green.saturation, 1.0f);
    const SPILL_HSV grey = RgbToHsv(0x7F7F7F);
    // A grey has no hue of its own, and the conversion reports 0 for it.
    EXPECT_EQ(grey.hue, 0);
    EXPECT_EQ(grey.saturation, 0.0f);
}

TEST_F(ChromaKeyToolTest, SpillPanelBarsClampWrapAndOnlyApplyStores)
{
    AddPictures(1);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    const std::vector<std::uint32_t> &stored = storedColours;
    CImagePrimatteDlg *bar = Bar();
    // The panel opens with the last solid colour. A pure green gives it a known start: hue 120
    // with full saturation and intensity.
    ChromaKeyToolState().lastSolidColour = 0x00FF00;
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_SPILL_PICK));
    CSpillSuppressColor *panel = bar->SpillColorPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->GetColor(), 0x00FF00u);
    EXPECT_EQ(panel->HueBar()->Value(), 120);

    // Hue values beyond the circle wrap.
    panel->HueBar()->SetValue(-20);
    EXPECT_EQ(panel->GetColor(), HsvToRgb(340, 1.0f, 1.0f));
    panel->HueBar()->SetValue(380);
    EXPECT_EQ(panel->GetColor(), HsvToRgb(20, 1.0f, 1.0f));

    // The gradient's ends give the minimum and the maximum; beyond them the value clamps.
    events->spillColours.clear();
    CHueCtl *hue = panel->HueBar();
    const QRect g = hue->GradientRect();
    QTest::mouseClick(hue, Qt::LeftButton, Qt::NoModifier, QPoint(g.left(), g.center().y()));
    EXPECT_EQ(hue->Value(), -20);
    // One pixel beyond the last one of the gradient, which is where the maximum lies.
    QTest::mouseClick(hue, Qt::LeftButton, Qt::NoModifier, QPoint(g.left() + g.width(), g.center().y()));
    EXPECT_EQ(hue->Value(), 380);
    CIntensityCtl *intensity = panel->IntensityBar();
    const QRect gi = intensity->GradientRect();
    QTest::mousePress(intensity, Qt::LeftButton, Qt::NoModifier, QPoint(gi.center().x(), gi.center().y()));
    // Ends the drag 40 pixels left of the gradient while the button is still held. The value must
    // stop at 0 and not run below it.
    QTest::mouseMove(intensity, QPoint(gi.left() - 40, gi.center().y()));
    QTest::mouseRelease(intensity, Qt::LeftButton, Qt::NoModifier, QPoint(gi.left() - 40, gi.center().y()));
    EXPECT_EQ(intensity->Value(), 0.0f);
    ASSERT_FALSE(events->spillColours.empty());
    EXPECT_FALSE(events->spillColours.back().second);
    EXPECT_EQ(events->spillColours.back().first, 0);
    // Clicks and drags are previews: their events carry false, no colour is stored, and the last
    // solid colour is still the one the panel opened with.
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(ChromaKeyToolState().lastSolidColour, 0x00FF00u);

    // Intensity 0: the hue and saturation bars are black.
    ASSERT_TRUE(LetTimersDueWithinFire(20));
    const QImage hueImage = hue->grab().toImage();
    EXPECT_EQ(hueImage.pixelColor(g.left() + 5, g.center().y()), QColor(Qt::black));
    const QImage satImage = panel->SaturationBar()->grab().toImage();
    const QRect gs = panel->SaturationBar()->GradientRect();
    EXPECT_EQ(satImage.pixelColor(gs.left() + 5, gs.center().y()), QColor(Qt::black));

    // Saturation 0: one flat grey along the saturation bar.
    EXPECT_TRUE(panel->SaturationBar()->IsCacheValid());
    panel->SetColor(0x808080);
    // A new colour drops the drawn gradients; the next paint draws and keeps them again.
    EXPECT_FALSE(panel->SaturationBar()->IsCacheValid());
    const QImage flat = panel->SaturationBar()->grab().toImage();
    EXPECT_TRUE(panel->SaturationBar()->IsCacheValid());
    // (The thumb sits at the left end, saturation 0.)
    EXPECT_EQ(flat.pixelColor(gs.left() + gs.width() / 2, gs.top()), QColor(128, 128, 128));
    EXPECT_EQ(flat.pixelColor(gs.left() + gs.width() - 2, gs.top()), QColor(128, 128, 128));

    // Apply stores the colour on the image and as the last solid colour.
    panel->SetColor(0x2040F0);
    Select({0});
    QTest::mouseClick(panel->ApplyButton(), Qt::LeftButton);
    ASSERT_EQ(stored.size(), 1u);
    // Compared with what the panel reports and not with the number given to it, so rounding in a
    // conversion to hue and back would not fail the test.
    EXPECT_EQ(stored[0], panel->GetColor());
    EXPECT_EQ(ChromaKeyToolState().lastSolidColour, panel->GetColor());
    // True marks an applied colour, against the false of the previews during the drag.
    EXPECT_TRUE(events->spillColours.back().second);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)).mode, 1);
}

TEST_F(ChromaKeyToolTest, AutoComputeEditsPreviewAndApplyStoresTheKey)
{
    AddPictures(2);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    QTest::mouseClick(bar->Button(CChromaKeyTool::ID_AUTO_COMPUTE), Qt::LeftButton);
    Select({1});
    CImagePrimatteDlg::AutoCompute *panel = bar->AutoComputePanel();
    ASSERT_TRUE(panel->isVisible());
    // Each entry holds three numbers: the foreground factor, the background factor, and 1 when the
    // change is applied or 0 when it is only a preview.
    events->factors.clear();
    QSpinBox *bg = panel->BgEdit();
    bg->setFocus();
    bg->selectAll();
    // Typed over the selected text, so the digits replace the old value. Typing may send an event
    // for each digit; the last entry is the one for 25, as the factor 0.25.
    QTest::keyClicks(bg, QStringLiteral("25"));
    ASSERT_FALSE(events->factors.empty());
    EXPECT_FLOAT_EQ(events->factors.back()[0], 0.0f);
    EXPECT_FLOAT_EQ(events->factors.back()[1], 0.25f);
    EXPECT_FLOAT_EQ(events->factors.back()[2], 0.0f);
    EXPECT_FLOAT_EQ(tool->BgFactor(), 0.25f);
    EXPECT_EQ(bg->value(), 25);
    // A positive value shows its plus sign and the percent sign.
    panel->FgEdit()->setValue(-7);
    EXPECT_EQ(panel->FgEdit()->text(), QStringLiteral("-7%"));
    EXPECT_FLOAT_EQ(events->factors.back()[0], -0.07f);
    panel->FgEdit()->setValue(12);
    EXPECT_EQ(panel->FgEdit()->text(), QStringLiteral("+12%"));
    // Puts the foreground back to 0, so Apply works with the background factor alone. No key has
    // reached the document up to this point, since edits are previews.
    panel->FgEdit()->setValue(0);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2)), CHROMAKEY());

    QTest::mouseClick(panel->ApplyButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(events->factors.back()[2], 1.0f);
    const CHROMAKEY key = JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(2));
    EXPECT_EQ(key.mode, ChromaKeyParameters);
    // Only the start of the key text is compared: the background colour matches the green of the
    // test pictures. Image 1 was not selected and stays without a key.
    EXPECT_TRUE(key.parameters.startsWith(QStringLiteral("QCK1;bg=00C800;"))) << key.parameters.toStdString();
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)), CHROMAKEY());

    // Choosing auto compute again starts from factors 0.
    QTest::mouseClick(bar->Button(CChromaKeyTool::ID_SELECT_BACKGROUND), Qt::LeftButton);
    // Another operation is chosen in between, so this click really starts auto compute anew. Both
    // the field and the tool's own factor must be back at 0, or the old 25% would slip into the
    // next preview.
    QTest::mouseClick(bar->Button(CChromaKeyTool::ID_AUTO_COMPUTE), Qt::LeftButton);
    EXPECT_EQ(bg->value(), 0);
    EXPECT_FLOAT_EQ(tool->BgFactor(), 0.0f);
}

TEST_F(ChromaKeyToolTest, SamplesSetTheSpillColourAndBlanksShowNoImage)
{
    AddPictures(1);
    JobImageOperations::Of(*job.doc).InsertImage(-1, QString(), QString(), false, {});
    view->Refresh();
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    CImagePrimatteDlg *bar = Bar();
    Select({0});
    EXPECT_TRUE(ExecuteCommand(*view, CChromaKeyTool::ID_SPILL_PICK));
    ChromaKeyToolState().sampleMode = KeySampleClick;
    // Opening the panel may already have sent a colour, so the list is cleared to count the
    // click's event alone.
    events->spillColours.clear();
    ClickCell(0);
    EXPECT_EQ(bar->SpillColorPanel()->GetColor(), 0x00C800u);
    ASSERT_EQ(events->spillColours.size(), 1u);
    EXPECT_EQ(events->spillColours[0], std::make_pair(std::int32_t(0x00C800), false));
    // The tool keeps the sampled colour for its preview, while the document has no key yet;
    // storing is left to Apply.
    EXPECT_EQ(tool->SpillPreviewColour(), 0x00C800u);
    EXPECT_EQ(JobImageAdjustments::Of(*job.doc).GetImageChromaKey(IdOf(1)), CHROMAKEY());

    // A blank placeholder alone: no image.
    Select({1});
    EXPECT_EQ(bar->SelectionState(), 0);
}

TEST_F(ChromaKeyToolTest, AdjustmentLabelsFitTheirSlots)
{
    // "spill", "matte" and "detail" sit side by side over their button pairs: each word must
    // be drawn whole inside its own slot, not cut off by its neighbour, also in the wider
    // sans-serif face a desktop gives the program.
    const QFont before = QApplication::font();
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPointSize(10);
    // The font is changed for the whole program because the bar takes its sizes while it is being
    // built. It is put back right after that and before any ASSERT, so a failure cannot leave the
    // wide font to later tests.
    QApplication::setFont(wide);
    QWidget parent;
    // Declared after the parent, so the bar is destroyed first and takes itself off the parent's
    // list of children; the parent then does not delete it again.
    std::unique_ptr<QWidget> bar(view->KeyTool().CreateBar(&parent));
    QApplication::setFont(before);
    ASSERT_NE(bar, nullptr);
    int found = 0;
    for (QLabel *label : bar->findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text != QLatin1String("spill") && text != QLatin1String("matte") && text != QLatin1String("detail"))
            continue;
        ++found;
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(text), label->width()) << text.toStdString();
    }
    // All three words must have been found: a label with another text would be skipped by the loop
    // and its width never checked.
    EXPECT_EQ(found, 3);
}

TEST_F(ChromaKeyToolTest, ButtonsArePicturesAndNoTwoControlsOverlap)
{
    // In the wider face a desktop gives the program: every tool button shows a picture and
    // no letters, the more buttons sit above the less buttons without covering them, and the
    // names over the pairs stand apart.
    const QFont before = QApplication::font();
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPointSize(10);
    QApplication::setFont(wide);
    QWidget parent;
    std::unique_ptr<QWidget> bar(view->KeyTool().CreateBar(&parent));
    QApplication::setFont(before);
    ASSERT_NE(bar, nullptr);
    std::vector<QWidget *> controls;
    // Direct children only, which leaves out the panels' own buttons. It also makes the overlap
    // check below valid, as geometry() is relative to the parent and can be compared only between
    // siblings.
    for (QToolButton *button : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(button->toolTip().toStdString());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();
        EXPECT_FALSE(button->toolTip().isEmpty());
        controls.push_back(button);
    }
    EXPECT_EQ(controls.size(), 24u);
    for (QLabel *label : bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->text() == QLatin1String("spill") || label->text() == QLatin1String("matte")
            || label->text() == QLatin1String("detail"))
            controls.push_back(label);
    // The 24 buttons plus the three names. The fixed numbers make a lost or added control show up
    // here, and they have to be changed along with the bar.
    EXPECT_EQ(controls.size(), 27u);
    // Compares each pair once: 27 controls make 351 pairs. No pair may share even a pixel.
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << controls[i]->toolTip().toStdString() << " / "
                << controls[j]->objectName().toStdString() << controls[j]->toolTip().toStdString();

    // The pictures differ from button to button, but for the pairs' shared plus and minus.
    auto picture = [&](int id) {
        // Buttons are found by their command number, which is also their object name. A missing
        // one gives a null image.
        auto *button = bar->findChild<QToolButton *>(QString::number(id));
        return button ? button->icon().pixmap(QSize(16, 15)).toImage() : QImage();
    };
    EXPECT_NE(picture(CChromaKeyTool::ID_VIEW_UNKEYED), picture(CChromaKeyTool::ID_VIEW_MATTE));
    EXPECT_NE(picture(CChromaKeyTool::ID_SPILL_PLUS), picture(CChromaKeyTool::ID_SPILL_MINUS));
    // The plus of one pair looks the same as the plus of another, while plus and minus within a
    // pair differ.
    EXPECT_EQ(picture(CChromaKeyTool::ID_SPILL_PLUS), picture(CChromaKeyTool::ID_MATTE_PLUS));
}
