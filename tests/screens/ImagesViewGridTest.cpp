// The images view's cells and its answers to the document's events and requests.
#include "ImagesViewFixture.h"

#include "images/ImageBulkEvents.h"
#include "images/ImageViewRequests.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "shell/ShellEvents.h"
#include "support/Deadline.h"
#include "screens/images/ImagesCommands.h"

#include <QElapsedTimer>

using namespace imagesview;

TEST_F(ImagesViewTest, OneCellPerImageInAscendingNumber)
{
    Fill(10);
    EXPECT_EQ(CellNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// Without the id as a second criterion the comparison would return 0 for equal numbers, and the
// order of such cells could change from one sort to the next.
TEST_F(ImagesViewTest, EqualNumbersSortByIdBothWays)
{
    Fill(4);
    // Two images that both claim number 3: the order is decided by id, the same both ways.
    CImagesList &list = JobImages::Of(*job.doc).GetImagesList();
    // Taken before the renumbering, while number 3 still belongs to one image only.
    const QString a = IdOf(3);
    // A copy is changed and then written back. The list's index counts from 0, so entry 3 is image
    // 4.
    CImagesList::IMAGE renumbered = *list.GetAt(3);
    const QString b = renumbered.id;
    renumbered.number = 3;
    list.SetAt(3, renumbered);
    ASSERT_NE(a, b);
    EXPECT_EQ(view->CompareByNumber(a, b), -view->CompareByNumber(b, a));
    EXPECT_NE(view->CompareByNumber(a, b), 0);
    view->List()->SortItems();
    EXPECT_EQ(CellNumbers(), (std::vector<int>{1, 2, 3, 3}));
}

// Between the begin and end events the view leaves its list alone: it still has 10 cells after 100
// images were added, and one rebuild at the end brings it to 110.
TEST_F(ImagesViewTest, BulkAdditionsRebuildOnceAtTheEnd)
{
    Fill(10);
    const int before = view->rebuilds;
    ImageMultipleBeginEvent begin;
    job.doc->FireEvent(begin);
    job.Fill(100);
    EXPECT_EQ(view->List()->GetItemCount(), 10);
    ImageMultipleEndEvent end;
    job.doc->FireEvent(end);
    EXPECT_EQ(view->List()->GetItemCount(), 110);
    EXPECT_EQ(view->rebuilds - before, 1);
}

// An inactive view only notes that the filter changed. Two events leave the old ten cells in
// place, and activation answers both with a single rebuild, after which the one tagged image is
// left.
TEST_F(ImagesViewTest, FilterChangeWhileInactiveWaitsForActivation)
{
    Fill(10);
    JobImageAdjustments::Of(*job.doc).SetImageTagged(IdOf(2), true);
    view->SetActive(false);
    const int before = view->rebuilds;
    IMAGE_FILTER filter;
    filter.mode = ImageFilterTagged;
    options->SetImageFilter(filter);
    ImageFilterEvent changed;
    job.doc->FireEvent(changed);
    job.doc->FireEvent(changed);
    EXPECT_EQ(view->List()->GetItemCount(), 10);
    view->SetActive(true);
    EXPECT_EQ(view->rebuilds - before, 1);
    EXPECT_EQ(CellNumbers(), (std::vector<int>{2}));
}

TEST_F(ImagesViewTest, HiddenImageAddedWithFollowGetsNoCell)
{
    Fill(3);
    IMAGE_FILTER filter;
    filter.mode = ImageFilterTagged; // tagged only
    options->SetImageFilter(filter);
    // None of the three images is tagged, so the list is empty before the new one arrives.
    view->RebuildList();
    const QString stored = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(imagejob::Picture(8, 6), false, {}).id;
    JobImageOperations::Of(*job.doc).InsertImage(-1, stored, QStringLiteral("new.jpg"), false, {});
    ImageAddedEvent added(IdOf(4), 4, 1);
    job.doc->FireEvent(added);
    EXPECT_EQ(view->List()->GetItemCount(), 0);
    // The event asks the view to go to the new image, but the filter hides it, so there is nothing
    // to select either.
    EXPECT_TRUE(view->SelectedIds().empty());
}

TEST_F(ImagesViewTest, SetRequestsByKind)
{
    Fill(5);
    struct Case {
        int kind;
        std::vector<int> selected;
        std::vector<int> expected;
    };
    // The selected set comes back in cell order, 2 before 4, though 4 was selected first. "From
    // first" runs to the end, while "after first" is just the next image: 3 after 2, and nothing
    // after 5, the last.
    const Case cases[] = {
        {ImageSetShown, {}, {1, 2, 3, 4, 5}},        {ImageSetFromFirstSelected, {}, {}},
        {ImageSetFromFirstSelected, {3}, {3, 4, 5}}, {ImageSetSelected, {4, 2}, {2, 4}},
        {ImageSetAfterFirstSelected, {}, {}},        {ImageSetAfterFirstSelected, {2}, {3}},
        {ImageSetAfterFirstSelected, {5}, {}},
    };
    for (const Case &c : cases) {
        view->SetAllSelected(false);
        for (int n : c.selected)
            view->List()->SetItemSelected(n - 1, true);
        ImageSetRequestEvent request(c.kind);
        job.doc->FireEvent(request);
        // An empty set is an answer too: the request counts as answered even when no image fits.
        EXPECT_TRUE(request.answered) << c.kind;
        std::vector<int> got;
        for (const QString &id : request.ids.Items())
            got.push_back(JobImageAdjustments::Of(*job.doc).GetImageNumber(id));
        EXPECT_EQ(got, c.expected) << "kind " << c.kind;
    }
}

// Unlike the set request for selected images, this one keeps the order of selecting. Cells 4, 1
// and 2 are selected in turn, which gives images 5, 2 and 3.
TEST_F(ImagesViewTest, SelectionRequestListsIdsInSelectionOrder)
{
    Fill(5);
    view->List()->SetItemSelected(4, true);
    view->List()->SetItemSelected(1, true);
    view->List()->SetItemSelected(2, true);
    ImageSelectionRequestEvent request;
    job.doc->FireEvent(request);
    ASSERT_TRUE(request.answered);
    EXPECT_EQ(request.kind, 2);
    std::vector<int> got;
    for (const QString &id : request.ids.Items())
        got.push_back(JobImageAdjustments::Of(*job.doc).GetImageNumber(id));
    EXPECT_EQ(got, (std::vector<int>{5, 2, 3}));
}

// After the prefix, taken in either case, N is followed by an image number and T by a file name.
// The prefix alone selects nothing.
TEST_F(ImagesViewTest, CommandLineSwitchesSelectImages)
{
    Fill(10);
    CmdLineParamEvent number(QStringLiteral("fin7"));
    AppEventSource().Fire(&number);
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{7}));
    // Cleared so that the empty selection checked next shows the bare switch selecting nothing,
    // and not merely leaving image 7 selected.
    view->SetAllSelected(false);
    CmdLineParamEvent bare(QStringLiteral("FI"));
    AppEventSource().Fire(&bare);
    EXPECT_TRUE(SelectedNumbers().empty());
    CmdLineParamEvent name(QStringLiteral("FITimg4.jpg"));
    AppEventSource().Fire(&name);
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{4}));
}

TEST_F(ImagesViewTest, BarcodesSelectOrBeepAfterThePause)
{
    Fill(10);
    struct Case {
        const char *text;
        int selected; // 0: fails
    };
    // N takes a number, T a file name, and a slash takes either. An unknown letter, a name no
    // image has and an empty text all fail.
    const Case cases[] = {{"N7", 7}, {"/img3.jpg", 3}, {"/5", 5}, {"Timg2.jpg", 2}, {"X7", 0}, {"/nothing.jpg", 0}, {"", 0}};
    for (const Case &c : cases) {
        view->SetAllSelected(false);
        beeps = 0;
        BCImageEvent scan(QString::fromLatin1(c.text));
        QElapsedTimer sinceScan;
        // Started before the scan is fired, so the measured time includes the whole pause and
        // cannot come out shorter than it.
        sinceScan.start();
        AppEventSource().Fire(&scan);
        if (c.selected) {
            EXPECT_EQ(SelectedNumbers(), std::vector<int>{c.selected}) << c.text;
        } else {
            EXPECT_TRUE(SelectedNumbers().empty()) << c.text;
            EXPECT_EQ(beeps, 0) << "the beep waits " << c.text;
            // 200 ms after the scan, however slow the machine (a coarse timer may fire 5% early).
            EXPECT_TRUE(WaitUntil([&] { return beeps != 0; })) << c.text;
            EXPECT_GE(sinceScan.elapsed(), 190) << c.text;
            EXPECT_EQ(beeps, 1) << c.text;
        }
    }
}

// The key's assignment decides what it does: 4 raises one correction event, 7 raises none.
TEST_F(ImagesViewTest, KeypadCorrectsWithItsAssignment)
{
    Fill(3);
    options->values.keypadCorrects = true;
    ViewEvents events(*job.doc);
    Key(Qt::Key_4, Qt::KeypadModifier); // assignment 1: red/cyan up
    Key(Qt::Key_7, Qt::KeypadModifier); // assignment 0: not a correction key
    EXPECT_EQ(events.corrections, (std::vector<std::pair<int, int>>{{1, 1}}));
    options->values.keypadCorrects = false;
    Key(Qt::Key_4, Qt::KeypadModifier);
    // With the option off, the same key adds nothing, so the count stays at the one event from
    // before.
    EXPECT_EQ(events.corrections.size(), 1u);
}

TEST_F(ImagesViewTest, CorrectionDeviceKeys)
{
    Fill(5);
    options->values.useKeypadDevice = true;
    ViewEvents events(*job.doc);
    Key(Qt::Key_R);
    EXPECT_EQ(events.corrections, (std::vector<std::pair<int, int>>{{1, 1}}));

    // "/" with nothing selected selects the last cell.
    Key(Qt::Key_Slash);
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{5}));
    // From a selected cell the key steps back by one, from image 5 to image 4.
    Key(Qt::Key_Slash);
    EXPECT_EQ(SelectedNumbers(), (std::vector<int>{4}));

    // Shift+R scales the selected images one hundredth up.
    Key(Qt::Key_R, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(IdOf(4)).scale, 1.01);
    // Image 5 lost its selection to the second slash, so the scaling must not touch it.
    EXPECT_DOUBLE_EQ(JobImageAdjustments::Of(*job.doc).GetImageCropScale(IdOf(5)).scale, 1.0);

    // "]" toggles no tool and crop, never the chroma-key tool.
    Key(Qt::Key_BracketRight);
    EXPECT_EQ(view->GetImageTool(), CImagesView::ImageToolCrop);
    Key(Qt::Key_BracketRight);
    EXPECT_EQ(view->GetImageTool(), CImagesView::ImageToolNone);
    options->values.useChromaKey = true;
    OptionsChange change;
    AppEventSource().Fire(&change);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    Key(Qt::Key_BracketRight);
    EXPECT_EQ(view->GetImageTool(), CImagesView::ImageToolChromaKey);

    // A posts the colour apply-to-rest to the main window.
    Key(Qt::Key_A);
    // The command is posted and not sent, so it reaches the host only once the event loop has run.
    ASSERT_TRUE(WaitUntil([&] { return !host->commands.empty(); }));
    ASSERT_EQ(host->commands.size(), std::size_t(1));
    EXPECT_EQ(host->commands[0], ID_COLOR_APPLY_REST);
}

TEST_F(ImagesViewTest, ChromaKeyOptionOffLeavesTheTool)
{
    Fill(2);
    options->values.useChromaKey = true;
    OptionsChange on;
    AppEventSource().Fire(&on);
    ASSERT_TRUE(view->SetImageTool(CImagesView::ImageToolChromaKey));
    EXPECT_TRUE(view->ChromaKeyBar()->isVisible());
    // Measured while the chroma-key bar is showing. When the bar goes, the list must move up into
    // its space, so its top has to be smaller afterwards.
    const int listTop = view->List()->geometry().top();
    options->values.useChromaKey = false;
    OptionsChange off;
    AppEventSource().Fire(&off);
    EXPECT_EQ(view->GetImageTool(), CImagesView::ImageToolNone);
    EXPECT_FALSE(view->ChromaKeyBar()->isVisible());
    EXPECT_LT(view->List()->geometry().top(), listTop);
    // With the option off the tool is refused, so it cannot come back without its bar.
    EXPECT_FALSE(view->SetImageTool(CImagesView::ImageToolChromaKey));
}
