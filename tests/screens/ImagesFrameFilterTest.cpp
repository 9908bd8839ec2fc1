// The image filter over a scripted match table, the filter bar's lists, and the Images
// mode frame's routing and import dialogs.
#include "ImagesViewFixture.h"

#include "document/DocumentFoldersEvents.h"
#include "document/MatchEvents.h"
#include "images/JobImageAdjustments.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "screens/images/ImageFilter.h"
#include "screens/images/ImageFilterDlg.h"
#include "shell/MenuResources.h"
#include "controls/GridCtrl.h"
#include "controls/MenuListCtl.h"
#include "platform/ui/LabelMnemonics.h"
#include "support/WindowFit.h"
#include "screens/images/ImageCorrectDlg.h"
#include "screens/images/ImagesView.h"
#include "shell/CommandIds.h"

#include <QAbstractButton>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QTemporaryDir>

using namespace imagesview;

namespace {

// A small job with known matches, poses, a tag and a retouch mark. The test compares the image
// numbers the filter lets through with lists worked out by hand from this table, so changing a
// line here changes the expected lists below.
struct FilterJob {
    imageops::OpsJob job;
    QString folderA, folderB, ann, bob;
    FilterJob()
    {
        // Images 1 and 2 belong to Ann (folder A), 3 to Bob (folder B, retouch), 4 to
        // folder A itself, 5 to a text, 6 unmatched. 2 and 3 carry poses; 5 is tagged.
        job.Fill(6);
        CTheDocument &doc = *job.doc;
        folderA = doc.AddFolder(QString(), QStringLiteral("A"), {});
        folderB = doc.AddFolder(QString(), QStringLiteral("B"), {});
        ann = doc.AddItem(folderA, QStringLiteral("Ann"), {});
        doc.AddItemToFolder(ann, folderA);
        bob = doc.AddItem(folderB, QStringLiteral("Bob"), {});
        doc.AddItemToFolder(bob, folderB);
        // Retouch is set on the item, not on an image, so the retouch filter can only reach image
        // 3 through its match to Bob.
        doc.SetItemRetouch(bob, true);
        doc.MatchImageNumberWithSubject(1, ann);
        doc.MatchImageNumberWithSubject(2, ann);
        doc.MatchImageNumberWithSubject(3, bob);
        doc.MatchImageNumberWithFolder(4, folderA);
        doc.MatchImageNumberWithMisc(5, QStringLiteral("staff"));
        // Matching takes an image number, poses take a row and tagging takes an id, hence the
        // RowOf and Id conversions. The pose is stored with a tab after it, while a filter names
        // it without one.
        imageops::SetPoses(job, imageops::RowOf(job, 2), QStringLiteral("P1\t"));
        imageops::SetPoses(job, imageops::RowOf(job, 3), QStringLiteral("P2\t"));
        // Image 4 is matched to a folder and not to an item, yet its pose still counts: "using
        // poses" expects 2, 3 and 4.
        imageops::SetPoses(job, imageops::RowOf(job, 4), QStringLiteral("P3\t"));
        JobImageAdjustments::Of(doc).SetImageTagged(imageops::Id(job, 5), true);
    }
    // Tests the images in ascending number, so the result compares directly with a literal list.
    // The tester is built anew on each call, which lets a test change the document between two
    // calls.
    std::vector<int> Shown(const IMAGE_FILTER &filter)
    {
        std::vector<int> out;
        CImageFilterTester tester(*job.doc, filter);
        for (int n = 1; n <= 6; ++n)
            if (tester.IsShown(imageops::Id(job, n)))
                out.push_back(n);
        return out;
    }
};

// Builds a filter from positional arguments, with the rarely used ones last. An empty folder means
// no folder restriction, so "matched" expects 1 to 5 while "matched in A" expects only 1 and 2.
IMAGE_FILTER Filter(int mode, bool invert = false, const QString &folder = QString(), bool primary = false,
                    bool poses = false, const QString &pose = QString())
{
    IMAGE_FILTER f;
    f.mode = mode;
    f.invert = invert;
    f.folder = folder;
    f.usingPrimary = primary;
    f.usingPoses = poses;
    f.pose = pose;
    return f;
}

} // namespace

TEST(ImageFilterTest, EachModeWithAndWithoutNotAndFolder)
{
    FilterJob f;
    struct Case {
        const char *name;
        IMAGE_FILTER filter;
        std::vector<int> shown;
    };
    // The folder narrows the images first and Not inverts only within it: "matched not in A" is
    // empty because images 1 and 2 are both matched, and image 6 does not come back. All and
    // OrderedFrom ignore Not. Primary and poses together must both hold, giving 2 and 3 and not 4.
    // A pose compares without regard to case, so "p1" with Not leaves out image 2.
    const std::vector<Case> cases = {
        {"all", Filter(ImageFilterAll), {1, 2, 3, 4, 5, 6}},
        {"all not", Filter(ImageFilterAll, true), {1, 2, 3, 4, 5, 6}},
        {"ordered from not", Filter(ImageFilterOrderedFrom, true), {1, 2, 3, 4, 5, 6}},
        {"matched", Filter(ImageFilterMatched), {1, 2, 3, 4, 5}},
        {"matched not", Filter(ImageFilterMatched, true), {6}},
        {"matched in A", Filter(ImageFilterMatched, false, f.folderA), {1, 2}},
        {"matched not in A", Filter(ImageFilterMatched, true, f.folderA), {}},
        {"using neither", Filter(ImageFilterUsing), {}},
        {"using neither not", Filter(ImageFilterUsing, true), {1, 2, 3, 4, 5, 6}},
        {"using primary (last)", Filter(ImageFilterUsing, false, {}, true), {2, 3}},
        {"using poses", Filter(ImageFilterUsing, false, {}, false, true), {2, 3, 4}},
        {"using primary and poses", Filter(ImageFilterUsing, false, {}, true, true), {2, 3}},
        {"pose P2", Filter(ImageFilterPose, false, {}, false, false, QStringLiteral("P2")), {3}},
        {"pose p1 not", Filter(ImageFilterPose, true, {}, false, false, QStringLiteral("p1")), {1, 3, 4, 5, 6}},
        {"tagged", Filter(ImageFilterTagged), {5}},
        {"retouch", Filter(ImageFilterRetouch), {3}},
        {"retouch not in B", Filter(ImageFilterRetouch, true, f.folderB), {}},
        {"duplicates", Filter(ImageFilterDuplicates), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.Shown(c.filter), c.shown) << c.name;
    // The first primary when the job's primary image is the first.
    f.job.doc->SetPrimaryImageFirst(true);
    // Ann has images 1 and 2, so her primary moves from 2 to 1. Bob has only image 3, which is
    // first and last at once.
    EXPECT_EQ(f.Shown(Filter(ImageFilterUsing, false, {}, true)), (std::vector<int>{1, 3}));
}

TEST_F(ImagesViewTest, FolderListSortsPathsAndRefillsOnceAfterABulkRename)
{
    CTheDocument &doc = *job.doc;
    const QString b = doc.AddFolder(QString(), QStringLiteral("b"), {});
    const QString a = doc.AddFolder(QString(), QStringLiteral("A"), {});
    doc.AddFolder(a, QStringLiteral("B"), {});
    CImageFilterDlg *bar = view->FilterBar();
    bar->RefillFolders();
    CMenuListCtl *list = bar->FolderList();
    // The "[All]" entry plus three folders, the nested one listed by its full path.
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetItemText(0), QStringLiteral("[All]"));
    EXPECT_EQ(list->GetItemText(1), QStringLiteral("A"));
    EXPECT_EQ(list->GetItemText(2), QStringLiteral("A/B"));
    EXPECT_EQ(list->GetItemText(3), QStringLiteral("b"));

    // Filling the list during setup has already raised the counter, so the checks below compare
    // against this value and not against zero.
    const int before = bar->FolderRefills();
    // Between the begin and end events a rename must not refill the list. The end event then
    // brings one refill for both renames, not one for each.
    FolderMultipleBeginEvent begin;
    doc.FireEvent(begin);
    doc.RenameFolder(b, QStringLiteral("C"));
    doc.RenameFolder(a, QStringLiteral("D"));
    EXPECT_EQ(bar->FolderRefills(), before);
    FolderMultipleEndEvent end;
    doc.FireEvent(end);
    EXPECT_EQ(bar->FolderRefills(), before + 1);
    // The renames turn A, A/B, b into D, D/B, C, which sort as C, D, D/B after "[All]". The
    // child's path follows its parent's new name.
    EXPECT_EQ(list->GetItemText(3), QStringLiteral("D/B"));

    // While the view is inactive a folder change only marks the refill as pending. Activating the
    // view carries it out, which gives the second refill since the counter was read.
    view->SetActive(false);
    doc.RenameFolder(b, QStringLiteral("E"));
    EXPECT_EQ(bar->FolderRefills(), before + 1);
    EXPECT_TRUE(bar->IsFolderRefillPending());
    view->SetActive(true);
    EXPECT_EQ(bar->FolderRefills(), before + 2);
}

// Wide enough, the bar is one row; narrower (the least screen, scaled), its controls wrap onto
// further rows, each whole, none over another, a mode beside what belongs to it, and the
// cells begin under the last row.
TEST_F(ImagesViewTest, AFilterBarNarrowerThanItsControlsWrapsThemOntoMoreRows)
{
    CImageFilterDlg *bar = view->FilterBar();
    // The geometry checks need a window that is really shown and laid out, so the test waits for
    // exposure and then lets pending layout events run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    QApplication::processEvents();
    ASSERT_EQ(bar->width(), view->width());
    // Collected in an order that matters at the end only: the retouch button must stay last,
    // because the row count is checked through controls.back().
    std::vector<QWidget *> controls{bar->FolderList()};
    for (int id : {CImageFilterDlg::IDC_ALL, CImageFilterDlg::IDC_NOT, CImageFilterDlg::IDC_MATCHED,
                   CImageFilterDlg::IDC_USING, CImageFilterDlg::IDC_PRIMARY, CImageFilterDlg::IDC_POSES,
                   CImageFilterDlg::IDC_POSE})
        controls.push_back(bar->Button(id));
    controls.push_back(bar->PoseList());
    for (int id : {CImageFilterDlg::IDC_DUPLICATES, CImageFilterDlg::IDC_RETOUCH})
        controls.push_back(bar->Button(id));
    // The bar's height is a fixed 2 pixels plus one rowHeight per row, so a single row gives
    // exactly the template height. With a template of 30, one row is 30 high, two are 58 and three
    // are 86.
    const int rowHeight = bar->TemplateSize().height() - 2;
    struct Case {
        int width;
        int rows;
    } cases[] = {{1400, 1}, {640, 2}, {300, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // Only the view is resized. The bar has to follow by itself, which the width assertion
        // below confirms before any row is counted.
        view->resize(c.width, view->height());
        QApplication::processEvents();
        ASSERT_EQ(bar->width(), c.width);
        EXPECT_EQ(bar->height(), c.rows * rowHeight + 2);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            QWidget *control = controls[i];
            ASSERT_NE(control, nullptr);
            const QRect r = control->geometry();
            EXPECT_TRUE(bar->rect().contains(r)) << control->objectName().toStdString();
            // Wrapping must not be replaced by squeezing: each control keeps at least its minimum
            // width.
            EXPECT_GE(r.width(), control->minimumSizeHint().width()) << control->objectName().toStdString();
            // Comparing with the earlier controls only covers each pair once and never a control
            // with itself.
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(controls[j]->geometry()))
                    << control->objectName().toStdString() << " over " << controls[j]->objectName().toStdString();
        }
        // Dividing a top edge by the row height gives a zero-based row, so with three rows the
        // last control must be on row 2.
        EXPECT_EQ(controls.back()->geometry().top() / rowHeight, c.rows - 1) << "retouch on the last row";
        // What belongs to a mode stays on its row.
        EXPECT_EQ(bar->Button(CImageFilterDlg::IDC_USING)->y() / rowHeight,
                  bar->Button(CImageFilterDlg::IDC_POSES)->y() / rowHeight);
        EXPECT_EQ(bar->Button(CImageFilterDlg::IDC_POSE)->y() / rowHeight, bar->PoseList()->y() / rowHeight);
        // The list's origin is mapped into the view's coordinates, since its own position is
        // relative to its direct parent.
        EXPECT_GE(view->List()->mapTo(view, QPoint(0, 0)).y(), bar->height()) << "the cells begin under the bar";
    }
}

TEST_F(ImagesViewTest, PoseModeEmptiesAVanishedPose)
{
    Fill(2);
    job.doc->MatchImageNumberWithSubject(1, job.doc->AddItem(QString(), QStringLiteral("Ann"), {}));
    imageops::SetPoses(job, imageops::RowOf(job, 1), QStringLiteral("Smile\t"));
    options->SetImageFilter(Filter(ImageFilterPose, false, {}, false, false, QStringLiteral("Smile")));
    // The first refill finds the pose still in use and must leave the filter alone. Only the
    // second, after the pose is removed from image 1, may empty it.
    view->FilterBar()->RefillPoses();
    EXPECT_EQ(options->GetImageFilter().pose, QStringLiteral("Smile"));
    imageops::SetPoses(job, imageops::RowOf(job, 1), QString());
    view->FilterBar()->RefillPoses();
    EXPECT_TRUE(options->GetImageFilter().pose.isEmpty());
}

TEST_F(ImagesViewTest, FilterBarButtonsWriteTheFilterAndRebuild)
{
    Fill(3);
    JobImageAdjustments::Of(*job.doc).SetImageTagged(IdOf(3), true);
    // The fixture's view counts rebuilds only while it is active, and Fill has already caused
    // some, so the click is measured as a difference.
    const int before = view->rebuilds;
    view->FilterBar()->Button(CImageFilterDlg::IDC_MATCHED)->click();
    EXPECT_EQ(options->GetImageFilter().mode, ImageFilterMatched);
    EXPECT_TRUE(view->FilterBar()->Button(CImageFilterDlg::IDC_MATCHED)->isChecked());
    EXPECT_FALSE(view->FilterBar()->Button(CImageFilterDlg::IDC_ALL)->isChecked());
    EXPECT_EQ(view->rebuilds - before, 1);
    view->FilterBar()->Button(CImageFilterDlg::IDC_NOT)->click();
    EXPECT_TRUE(options->GetImageFilter().invert);
    // Nothing is matched in this job, so Matched alone would show no cell and Not turns that into
    // all three.
    EXPECT_EQ(CellNumbers(), (std::vector<int>{1, 2, 3}));
}

namespace {

// Stands in for a real bar: it accepts the given commands and writes each one that reaches it into
// ran, so a test can tell whether the frame passed a command on to the bar.
class FakeBar : public IImagesBar
{
public:
    explicit FakeBar(std::vector<int> ids) : m_widget(new QWidget)
    {
        for (int id : ids)
            OnCommand(id, [this, id] { ran.push_back(id); });
    }
    QWidget *Widget() override { return m_widget; }
    std::vector<int> ran;

private:
    QWidget *m_widget;
};

// The mode's frame shown inside a window of its own, as the program's main window holds it: the
// window at windowRect, the frame at frameRect in it. The frame leaves the window when this ends.
struct ImagesFrameInWindow {
    QWidget window;
    QWidget &frame;

    ImagesFrameInWindow(QWidget &hosted, const QRect &windowRect, const QRect &frameRect) : frame(hosted)
    {
        window.setGeometry(windowRect);
        // The frame is made a child before the window is shown, so it becomes visible along with
        // it. Its geometry is set after the parent because it is relative to that parent.
        frame.setParent(&window);
        frame.setGeometry(frameRect);
        window.show();
    }
    // A QWidget deletes its children, but the frame belongs to the fixture's unique_ptr. Taking it
    // out here, before the window member is destroyed, prevents a second delete. This object must
    // therefore end before the frame does, as a local in a test body does.
    ~ImagesFrameInWindow() { frame.setParent(nullptr); }
    ImagesFrameInWindow(const ImagesFrameInWindow &) = delete;
    ImagesFrameInWindow &operator=(const ImagesFrameInWindow &) = delete;
};

// Builds the mode's frame with options held in memory, a fake correction bar and a temporary
// socket folder, and activates the mode as the last step of SetUp.
struct ImagesFrameTest : ::testing::Test {
    imageops::OpsJob job;
    FakeBar *correction = nullptr;
    std::shared_ptr<CImagesOptionsInMemory> options = std::make_shared<CImagesOptionsInMemory>();
    std::unique_ptr<CIndividualImagesFrame> frame;
    QTemporaryDir sockets;

    void SetUp() override
    {
        // Fixed base units keep sizes given in dialog units the same whatever font the machine
        // has.
        CImagesView::SetBaseUnits(8, 16);
        CIndividualImagesFrame::Setup setup;
        // The fake also accepts the crop command, which the view handles too. That overlap is what
        // lets a test see which of the two is asked first.
        auto bar = std::make_unique<FakeBar>(std::vector<int>{CImageCorrectDlg::ID_FOCUS_CONTRAST, ID_TOOL_CROP});
        // The plain pointer is taken before the move, which leaves bar empty. It only observes the
        // bar and must not be used once the frame is gone.
        correction = bar.get();
        setup.correctionBar = std::move(bar);
        setup.socketFolder = sockets.path();
        ImagesScreenServices services;
        services.options = options;
        frame = std::make_unique<CIndividualImagesFrame>(*job.doc, services, nullptr, std::move(setup));
        frame->resize(900, 600);
        frame->ActivateMode();
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order of declaration, so without this the temporary
        // socket folder would go before the frame that was given its path.
        frame.reset();
    }
};

} // namespace

TEST_F(ImagesFrameTest, F3ShowsThenHidesTheImportDialogKeepingIt)
{
    const std::vector<AccelDef> *keys = FindAcceleratorResource(IDR_IMAGES_MENU);
    ASSERT_TRUE(keys);
    // Stays 0 when the table has no plain F3 entry, and the assertion after the loop then stops
    // the test before a wrong command is run.
    int f3 = 0;
    for (const AccelDef &key : *keys)
        if (key.key == Qt::Key_F3 && key.modifiers == Qt::NoModifier)
            f3 = key.command;
    ASSERT_EQ(f3, ID_IMPORT_FROM_DISK);
    ExecuteCommand(*frame, f3);
    CImagesFromDiskDlg *dialog = frame->DiskDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(QueryCommand(*frame, f3).checked);
    ExecuteCommand(*frame, f3);
    // The same pointer after hiding shows that the second F3 hides the dialog and does not destroy
    // it.
    EXPECT_EQ(frame->DiskDialog(), dialog);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(QueryCommand(*frame, f3).checked);
}

// The import dialog opens centred over the program's window on the screen, wherever the
// mode's frame sits inside that window.
TEST_F(ImagesFrameTest, TheImportDialogOpensCentredOverTheMainWindow)
{
    // The frame starts 40 pixels below the window's top, so its centre lies 20 pixels under that
    // of the window's inner area (220 against 200). Centring over the frame by mistake would
    // exceed the 4 pixels allowed below.
    ImagesFrameInWindow host(*frame, QRect(50, 40, 600, 400), QRect(0, 40, 600, 360));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    ExecuteCommand(*frame, ID_IMPORT_FROM_DISK);
    CImagesFromDiskDlg *dialog = frame->DiskDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    const QPoint centre = dialog->frameGeometry().center();
    const QPoint hostCentre = host.window.frameGeometry().center();
    EXPECT_LE((centre - hostCentre).manhattanLength(), 4) << centre.x() << "," << centre.y();
    dialog->hide();
}

TEST_F(ImagesFrameTest, CommandsGoToTheViewBeforeTheBars)
{
    int ctrlC = 0;
    for (const AccelDef &key : *FindAcceleratorResource(IDR_IMAGES_MENU))
        if (key.key == Qt::Key_C && key.modifiers == Qt::ControlModifier)
            ctrlC = key.command;
    EXPECT_EQ(ctrlC, CImageCorrectDlg::ID_FOCUS_CONTRAST);
    EXPECT_TRUE(ExecuteCommand(*frame, ctrlC));
    // The view does not take this command, so it travels on to the correction bar.
    EXPECT_EQ(correction->ran, (std::vector<int>{CImageCorrectDlg::ID_FOCUS_CONTRAST}));
    EXPECT_TRUE(ExecuteCommand(*frame, ID_TOOL_CROP));
    EXPECT_EQ(frame->View()->GetImageTool(), CImagesView::ImageToolCrop);
    // Still one entry: the view took the crop command, and the bar, which would have accepted it,
    // never saw it.
    EXPECT_EQ(correction->ran.size(), 1u);
    // A command no part of the screen has built yet is disabled, not silently swallowed.
    EXPECT_FALSE(QueryCommand(*frame, CImagesView::ID_ROTATE_RIGHT).enabled);
}

TEST_F(ImagesFrameTest, MenuShowsTheKeyTheTableBinds)
{
    const MenuDef *menu = FindMenuResource(IDR_IMAGES_MENU);
    ASSERT_TRUE(menu);
    QString subjectText;
    for (const MenuItemDef &popup : menu->popups)
        for (const MenuItemDef &item : popup.items)
            if (item.id == ID_FIND_SUBJECT)
                subjectText = item.text;
    // The part after the tab is only text shown in the menu. The key itself comes from the
    // separate accelerator table, so both are checked and must be changed together.
    EXPECT_EQ(subjectText, QStringLiteral("&Subject\tCtrl+Shift+S"));
    bool bound = false;
    for (const AccelDef &key : *FindAcceleratorResource(IDR_IMAGES_MENU))
        bound |= key.command == ID_FIND_SUBJECT && key.key == Qt::Key_S && key.modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(bound);
}

TEST_F(ImagesFrameTest, MatchChangesRebuildOnlyInMatchModes)
{
    job.Fill(3);
    frame->View()->Refresh();
    const QString subject = job.doc->AddItem(QString(), QStringLiteral("Ann"), {});
    int image = 0;
    // Each pass matches a further image, 1, 2 and then 3. All stays at three cells and Tagged at
    // none, while Matched starts with the two images matched earlier and grows to three.
    for (int mode : {ImageFilterAll, ImageFilterTagged, ImageFilterMatched}) {
        options->SetImageFilter(Filter(mode));
        // The list is rebuilt under the new filter before counting, so the later difference comes
        // from the match alone.
        frame->View()->RebuildList();
        const int before = frame->View()->List()->GetItemCount();
        job.doc->MatchWithSubject(imageops::RowOf(job, ++image), subject);
        const int after = frame->View()->List()->GetItemCount();
        if (mode == ImageFilterMatched) {
            EXPECT_EQ(after, before + 1) << mode;
        } else {
            EXPECT_EQ(after, before) << mode;
        }
    }
}

TEST(ImagesFramePlacementTest, ImportPanelStaysOnScreenOnAFirstRun)
{
    const QRect screen(0, 0, 1280, 1024);
    // An empty rectangle stands for a window placement that is not known. The panel must still lie
    // wholly on the screen.
    const QPoint first = CIndividualImagesFrame::ImportPanelPosition(QRect(), QSize(8, 16), QSize(200, 150), screen);
    EXPECT_TRUE(screen.contains(QRect(first, QSize(200, 150))));
    const QPoint stored =
        CIndividualImagesFrame::ImportPanelPosition(QRect(100, 100, 1000, 800), QSize(8, 16), QSize(200, 150), screen);
    // The offsets are 140 and 50 dialog units: 140 * 8 / 4 = 280 and 50 * 16 / 8 = 100. They are
    // taken from the window's right edge 100 + 1000 and bottom edge 100 + 800, giving (820, 800).
    // The 200 by 150 panel fits the screen there, so nothing is shifted.
    EXPECT_EQ(stored, QPoint(1100 - 280, 900 - 100));
}

TEST_F(ImagesFrameTest, ButtonsOfCommandsNotBuiltAreDisabled)
{
    auto state = [](QToolBar *bar, int id) {
        // Actions without a command id carry invalid data, which toInt would turn into 0, so
        // validity is checked first.
        for (QAction *action : bar->actions())
            if (action->data().isValid() && action->data().toInt() == id)
                return action->isEnabled();
        // A missing button is reported as a failure of its own. The false returned alone would let
        // the check for a disabled button pass.
        ADD_FAILURE() << "no button " << id;
        return false;
    };
    EXPECT_FALSE(state(frame->ToolBar(), ID_EDIT_DELETE));
    EXPECT_TRUE(state(frame->ToolBar(), ID_TOOL_CROP));
    EXPECT_TRUE(state(frame->ToolBar(), ID_IMPORT_FROM_DISK));
    EXPECT_TRUE(state(frame->View()->ToolBar(), ID_CELL_SIZE));
    EXPECT_TRUE(state(frame->View()->ToolBar(), ID_ARRANGE_ON));
}

TEST_F(ImagesFrameTest, ToolBarFollowsAnOptionChangeAtIdle)
{
    // Turning the chroma-key option on enables the tool's button at the next idle time, not
    // only when the mode is shown again.
    auto chromaKeyButton = [this] {
        for (QAction *action : frame->ToolBar()->actions())
            if (action->data().isValid() && action->data().toInt() == ID_TOOL_CHROMA_KEY)
                return action;
        // A lambda without a declared return type needs the same type from each return, and a bare
        // nullptr would not match QAction *.
        return static_cast<QAction *>(nullptr);
    };
    ASSERT_NE(chromaKeyButton(), nullptr);
    // Writing the value notifies nobody. The toolbar learns of it through the event fired next and
    // updates the button when the idle event is raised, so both steps are needed in this order.
    options->values.useChromaKey = false;
    OptionsChange off;
    AppEventSource().Fire(&off);
    RaiseIdleTimeEvent();
    EXPECT_FALSE(chromaKeyButton()->isEnabled());

    options->values.useChromaKey = true;
    OptionsChange on;
    AppEventSource().Fire(&on);
    RaiseIdleTimeEvent();
    EXPECT_TRUE(chromaKeyButton()->isEnabled());
    options->values.useChromaKey = false;
    AppEventSource().Fire(&off);
}

TEST_F(ImagesFrameTest, TheToolBarShowsCropAndScaleWithOneAmpersandAndNoMnemonicOnABlank)
{
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QAction *crop = nullptr;
    for (QAction *action : frame->ToolBar()->actions())
        if (action->data().toInt() == ID_TOOL_CROP)
            crop = action;
    ASSERT_NE(crop, nullptr);
    auto *button = qobject_cast<QAbstractButton *>(frame->ToolBar()->widgetForAction(crop));
    ASSERT_NE(button, nullptr);
    // Button text treats an ampersand as a mnemonic mark, so a literal one has to be escaped
    // there. The comparison is made on the text as the user reads it, and the tool tip must read
    // the same.
    EXPECT_EQ(ui::MnemonicFreeText(button->text()), QStringLiteral("Crop & scale"));
    EXPECT_EQ(crop->toolTip(), QStringLiteral("Crop & scale"));
    // Looks through the whole frame, not just the crop button. An empty list means no label has a
    // problem.
    EXPECT_EQ(MnemonicProblems(frame.get()), QStringList());
}

// A first start has no stored placement: the import options panel still opens at R - 140,
// B - 50 dialog units of the program's window, not in the screen's corner over the menus.
TEST_F(ImagesFrameTest, TheImportPanelOpensByTheMainWindowsCornerOnAFirstStart)
{
    ImagesFrameInWindow host(*frame, QRect(40, 30, 560, 420), QRect(0, 0, 560, 420));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    // The same command opens the panel here and closes it at the end of the test.
    ExecuteCommand(*frame, CIndividualImagesFrame::ID_IMPORT_PANEL);
    QDockWidget *panel = frame->PanelDock();
    ASSERT_TRUE(panel->isVisible());
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Computed with the function the placement test checks by numbers. What this test adds is that
    // the main window's outer rectangle and the panel's real size are what go into it.
    const QPoint expected = CIndividualImagesFrame::ImportPanelPosition(
        host.window.frameGeometry(), CGridCtrl::DialogBaseUnits(), panel->size(), screen->availableGeometry());
    EXPECT_EQ(panel->pos(), expected);
    // Guards against the case where the expected position itself came out as the screen's corner,
    // which would make the equality above prove nothing.
    EXPECT_NE(panel->pos(), screen->availableGeometry().topLeft()) << "not in the screen's corner";
    ExecuteCommand(*frame, CIndividualImagesFrame::ID_IMPORT_PANEL);
    EXPECT_FALSE(panel->isVisible());
}
