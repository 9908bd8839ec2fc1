// The Form pages frame and its composites list: panes and first-run layout, command states,
// the list's rows and selection, and the Remove, Templates, Settings and Subjects commands
// carried out through the job document.
#include "composite/JobComposites.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/forms/CompositeFormFrame.h"

#include "common/AppEvents.h"
#include "composite/CompositesList.h"
#include "composite/DocumentComposite.h"
#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/SplitterWnd.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/ItemsSet.h"
#include "engine/imaging/Container.h"
#include "platform/registry/Profile.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/forms/CompositesListView.h"
#include "screens/forms/PagePreviewView.h"
#include "shell/MenuResources.h"
#include "tests/document/FakeJobApplication.h"
#include "shell/CommandIds.h"
#include "tests/support/ToolBarPictures.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// SetUp empties the entries kept under these two sections before each test. The names, trailing
// backslashes included, have to be the ones the frame stores under, or a splitter width left by
// one test would become the starting layout of the next.
const QString kFormSplitSection = QStringLiteral("Composite Form Frame\\Split\\");
const QString kFormBarsSection = QStringLiteral("Composite Form Frame\\Bars\\");

// A preview pane that records what the frame hands it.
class RecordingPreview : public QWidget, public IFormPreviewPane
{
public:
    // Each call appends a full list of keys, so shown.back() is the latest selection handed over
    // and shown.size() counts the reports. Comparing the size before and after a step proves that
    // the step reported nothing.
    void SetComposites(const ID_LIST &keys) override { shown.push_back(keys.Items()); }
    void ClearAll() override { ++cleared; }
    std::vector<std::vector<QString>> shown;
    int cleared = 0;
};

// The keys of the composite events the document raises.
class FormCompositeEventLog : public EventSink
{
public:
    // An event is recorded at most once, under the first type it matches, and other kinds pass by
    // unrecorded. Tests attach the log just before the command they examine and detach it right
    // after, so events from preparing the job don't reach the lists.
    int32_t OnEvent(EventSource *, Event *event) override
    {
        if (auto *e = EventAs<RemoveCompositeEvent>(event))
            removed.push_back(e->key);
        else if (auto *e = EventAs<CompositeChangedEvent>(event))
            changed.push_back(e->key);
        return 0;
    }
    std::vector<QString> removed;
    std::vector<QString> changed;
};

// A tweaked page version: one named block at a manual frame.
std::shared_ptr<jvqImage::CompositeImage> FormTweakedPage()
{
    // A 10 by 8 inch page holding one child of the same size. The tests only ask whether a
    // composite has tweaks, so what matters is that a page exists, not how it looks.
    auto page = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
    page->Add(jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0)),
              QStringLiteral("block/0"), jvqImage::Frame(jvqImage::UNITS_INCH, 1, 2, 3, 4, 15), jvqImage::Placement());
    return page;
}

// MainWindow hands out whatever a test puts in window, and null until then. The fixture has a
// separate member of the same name; setting one does not set the other.
class FormJobApplication : public FakeJobApplication
{
public:
    QWidget *MainWindow() override { return window; }
    QWidget *window = nullptr;
};

// A test normally prepares the job and the dialog functions, calls Make, then drives the frame
// through commands, clicks or SetSelection and checks the job, the list and the recorded preview.
// Members are built in the order they are declared and destroyed in reverse: doc needs app,
// composites refers into doc, and the window holding the frame must be gone before the document it
// works on.
class CompositeFormFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        // The base units are static, so they outlast a frame. They are fixed before one is built,
        // which lets the layout tests expect exact pixel widths.
        CCompositeFormFrame::SetBaseUnits(8, 16);
        // Writing nullopt instead of a text clears the entry, so the first Make of a test starts
        // from the built-in layout. A later Make in the same test does see what the earlier frame
        // stored.
        WriteProfileString(kFormSplitSection, QStringLiteral("Row0 Size"), std::nullopt);
        WriteProfileString(kFormSplitSection, QStringLiteral("Col0 Size"), std::nullopt);
        WriteProfileString(kFormBarsSection, QStringLiteral("BarState"), std::nullopt);
        // Start from the usual dialog functions, then replace the ones that would get in a test's
        // way. A test may replace more, but has to do so before Make, which hands the set to the
        // frame.
        dialogs = FormsScreenDialogs(std::make_shared<CDesignerRealDialogs>(), FORMS_OPTIONS());
        // Runs once for each frame built without another preview function, so preview refers to
        // the pane of the latest one. The fixture keeps the pointer only to look at the records;
        // it does not delete the pane.
        dialogs.preview = [this](CTheDocument &, CCompositeFormFrame &, QWidget *) {
            preview = new RecordingPreview;
            return preview;
        };
        // Notes the key instead of opening an editor, so the Tweak Page command can run to its end
        // without anyone at the screen.
        dialogs.tweak = [this](CTheDocument *, const QString &key, QWidget *) { tweaked.push_back(key); };
    }
    void TearDown() override
    {
        // The window goes first, so that no frame is alive when the base units are set back to 0.
        window.reset();
        CCompositeFormFrame::SetBaseUnits(0, 0);
    }
    // Builds a fresh window and frame over the same document, which is how tests imitate a restart
    // or a different set of dialogs. Pointers taken from the earlier frame, such as its list or
    // grid, are dead afterwards. The function returns void because the ASSERT macros leave it with
    // a plain return.
    void Make()
    {
        window.reset();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the frame fills the whole 1000 by 700 window.
        layout->setContentsMargins(0, 0, 0, 0);
        frame = new CCompositeFormFrame(doc, dialogs, window.get());
        layout->addWidget(frame);
        window->resize(1000, 700);
        window->show();
        // The window must be on screen and its pending layout events handled before the mode is
        // activated, since the tests go on to measure widths, click cells and check the focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        frame->ActivateMode();
    }
    // Asks the frame itself for the command's state, so the answer does not depend on whether the
    // tool bar has been refreshed yet.
    bool Enabled(int id) { return QueryCommand(*frame, id).enabled; }
    // Looked up at each call, so it follows the frame of the latest Make.
    CCompositesListCtl *List() { return frame->GetListView()->List(); }
    // Returns the key of the new composite. Tests hold on to the key rather than the name, because
    // the key stays the same when the composite is renamed.
    QString Add(const QString &name) { return composites.AddComposite(name, QString(), CItemsSet()); }
    // Clicks the row (Ctrl adds it to the selection).
    void ClickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The row is counted as displayed, after sorting, not in the order the composites were
        // added. The cell rectangle is in viewport coordinates, so the click goes to the viewport.
        // Unlike SetSelection on the frame, a click takes the operator's way: the list selects the
        // row and reports it to the frame.
        CGridCtrl *grid = List()->Grid();
        QRect cell;
        ASSERT_TRUE(grid->GetCellRect(row, 0, &cell));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, cell.center());
    }
    std::vector<QString> RowTexts()
    {
        std::vector<QString> texts;
        for (int row = 0; row < List()->Grid()->GetRowCount(); ++row)
            texts.push_back(List()->Grid()->GetItemText(row, 0));
        return texts;
    }

    QTemporaryDir dir;
    FormJobApplication app;
    CTheDocument doc{&app};
    // Bound to the document's own composites, so a change made here is the same as one made by the
    // frame's commands. The initialiser uses doc, which therefore has to be declared above it.
    JobComposites &composites = JobComposites::Of(doc);
    std::unique_ptr<QWidget> window;
    CCompositeFormFrame *frame = nullptr;
    RecordingPreview *preview = nullptr;
    std::vector<QString> tweaked;
    // The dialogs the next Make hands the frame.
    FORM_DIALOGS dialogs;
};

TEST_F(CompositeFormFrameTest, CommandStatesFollowTheJobAndTheSelection)
{
    // Only the presence of these functions counts here: the test asks for command states and runs
    // none of the commands, so the bodies can be empty or answer false.
    dialogs.newPage = [](CCompositeFormFrame &, bool) {};
    dialogs.subjects = [](CTheDocument &, QString &, CItemsSet &, QWidget *) { return false; };
    dialogs.templates = [](CTheDocument &, COMPOSITE_DESIGNS_CHOICE &, QWidget *) { return false; };
    dialogs.settings = [](CTheDocument &, std::vector<COMPOSITE_SETTINGS> &, QWidget *) { return false; };
    Make();
    // Without a job even the commands that need no selection are off.
    EXPECT_FALSE(Enabled(CCompositeFormFrame::ID_NEW_PAGE));
    EXPECT_FALSE(Enabled(CCompositeFormFrame::ID_NEW_PAGES));
    ASSERT_TRUE(doc.NewFile());
    EXPECT_TRUE(Enabled(CCompositeFormFrame::ID_NEW_PAGE));
    EXPECT_TRUE(Enabled(CCompositeFormFrame::ID_NEW_PAGES));
    // A job is open but nothing is selected, so every command that works on composites stays off.
    for (int id : {CCompositeFormFrame::ID_REMOVE, CCompositeFormFrame::ID_TEMPLATES, CCompositeFormFrame::ID_SETTINGS, CCompositeFormFrame::ID_REMOVE_TWEAKS, CCompositeFormFrame::ID_SUBJECTS, CCompositeFormFrame::ID_TWEAK_PAGE})
        EXPECT_FALSE(Enabled(id)) << id;
    const QString a = Add(QStringLiteral("A")), b = Add(QStringLiteral("B"));
    frame->SetSelection(ID_LIST(std::vector<QString>{a}));
    for (int id : {CCompositeFormFrame::ID_REMOVE, CCompositeFormFrame::ID_TEMPLATES, CCompositeFormFrame::ID_SETTINGS, CCompositeFormFrame::ID_REMOVE_TWEAKS, CCompositeFormFrame::ID_SUBJECTS, CCompositeFormFrame::ID_TWEAK_PAGE})
        EXPECT_TRUE(Enabled(id)) << id;
    // Subjects and Tweak Page work on exactly one composite: off with none, on with one, off again
    // with two. The other four accept any selection that isn't empty.
    frame->SetSelection(ID_LIST(std::vector<QString>{a, b}));
    EXPECT_FALSE(Enabled(CCompositeFormFrame::ID_SUBJECTS));
    EXPECT_FALSE(Enabled(CCompositeFormFrame::ID_TWEAK_PAGE));
    for (int id : {CCompositeFormFrame::ID_REMOVE, CCompositeFormFrame::ID_TEMPLATES, CCompositeFormFrame::ID_SETTINGS, CCompositeFormFrame::ID_REMOVE_TWEAKS})
        EXPECT_TRUE(Enabled(id)) << id;
    // The tool bar's buttons follow the same states.
    for (QAction *action : frame->ToolBar()->actions())
        if (action->data().toInt() == CCompositeFormFrame::ID_SUBJECTS) {
            EXPECT_FALSE(action->isEnabled());
        }
    // A command whose dialog the frame was not given stays disabled.
    dialogs.settings = nullptr;
    // The frame received its dialogs when it was built, so clearing one takes effect only in a new
    // frame. The job is untouched by this and key a is still valid, but the selection has to be
    // set again on the new frame.
    Make();
    frame->SetSelection(ID_LIST(std::vector<QString>{a}));
    EXPECT_TRUE(Enabled(CCompositeFormFrame::ID_TEMPLATES));
    EXPECT_FALSE(Enabled(CCompositeFormFrame::ID_SETTINGS));
}

// The frame is often already showing when the job opens or closes (a start in Form pages
// mode, File > Close): its tool bar follows at the next idle time, as the other modes' do.
TEST_F(CompositeFormFrameTest, ToolBarFollowsAJobOpenedOrClosedWhileShowing)
{
    dialogs.newPage = [](CCompositeFormFrame &, bool) {};
    Make();
    // Finds a button by the command id stored in its action's data. It gives null when the bar has
    // no such button, which is why both ids are asserted before the pointers are used.
    const auto button = [&](int id) -> QAction * {
        for (QAction *action : frame->ToolBar()->actions())
            if (action->data().toInt() == id)
                return action;
        return nullptr;
    };
    ASSERT_NE(button(CCompositeFormFrame::ID_NEW_PAGE), nullptr);
    ASSERT_NE(button(CCompositeFormFrame::ID_NEW_PAGES), nullptr);
    EXPECT_FALSE(button(CCompositeFormFrame::ID_NEW_PAGE)->isEnabled());
    ASSERT_TRUE(doc.NewFile());
    // The test raises the idle event by hand instead of waiting for the application to fall idle.
    RaiseIdleTimeEvent();
    EXPECT_TRUE(button(CCompositeFormFrame::ID_NEW_PAGE)->isEnabled()) << "New Composite Page with a job open";
    EXPECT_TRUE(button(CCompositeFormFrame::ID_NEW_PAGES)->isEnabled());
    doc.CloseFile();
    RaiseIdleTimeEvent();
    EXPECT_FALSE(button(CCompositeFormFrame::ID_NEW_PAGE)->isEnabled()) << "New Composite Page with no job";
    EXPECT_FALSE(button(CCompositeFormFrame::ID_NEW_PAGES)->isEnabled());
    // A mode in the background keeps its bar as it is until it shows again.
    frame->DeactivateMode();
    // The job is open again, but the frame is in the background. The idle event leaves the button
    // disabled, and ActivateMode brings it up to date without a further idle event.
    ASSERT_TRUE(doc.NewFile());
    RaiseIdleTimeEvent();
    EXPECT_FALSE(button(CCompositeFormFrame::ID_NEW_PAGE)->isEnabled());
    frame->ActivateMode();
    EXPECT_TRUE(button(CCompositeFormFrame::ID_NEW_PAGE)->isEnabled());
}

TEST_F(CompositeFormFrameTest, MenuKeysAndToolBarOrder)
{
    Make();
    const MenuDef *menu = FindMenuResource(IDR_FORMS_MENU);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->popups.size(), 3u);
    std::vector<int> edit;
    // A separator has id 0, so the expected list fixes the grouping as well as the order.
    for (const MenuItemDef &item : menu->popups[1].items)
        edit.push_back(item.id);
    EXPECT_EQ(edit, (std::vector<int>{CCompositeFormFrame::ID_NEW_PAGE, CCompositeFormFrame::ID_NEW_PAGES, CCompositeFormFrame::ID_REMOVE, 0, CCompositeFormFrame::ID_SUBJECTS, CCompositeFormFrame::ID_TEMPLATES, CCompositeFormFrame::ID_SETTINGS, 0, CCompositeFormFrame::ID_TWEAK_PAGE, CCompositeFormFrame::ID_REMOVE_TWEAKS}));
    const std::vector<AccelDef> *keys = FindAcceleratorResource(IDR_FORMS_MENU);
    ASSERT_NE(keys, nullptr);
    // The modifiers must match exactly, because Space is bound three times: alone, with Ctrl, and
    // with Ctrl+Shift. A key that isn't bound gives 0, which differs from the expected command and
    // fails the check.
    auto bound = [&](int key, Qt::KeyboardModifiers mods) {
        for (const AccelDef &k : *keys)
            if (k.key == key && k.modifiers == mods)
                return k.command;
        return 0;
    };
    EXPECT_EQ(bound(Qt::Key_Space, Qt::ControlModifier), CCompositeFormFrame::ID_NEW_PAGE);
    EXPECT_EQ(bound(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier), CCompositeFormFrame::ID_NEW_PAGES);
    EXPECT_EQ(bound(Qt::Key_Delete, Qt::NoModifier), CCompositeFormFrame::ID_REMOVE);
    EXPECT_EQ(bound(Qt::Key_PageDown, Qt::NoModifier), CCompositeFormImagesView::ID_NEXT_COMPOSITE);
    EXPECT_EQ(bound(Qt::Key_Space, Qt::NoModifier), CCompositeFormImagesView::ID_STATIC_PAGE);
    std::vector<int> bar;
    // Separators become 0 as in the menu list above. The two orders differ on purpose in this
    // check: the menu has Remove beside the New commands, the bar has it in a group of its own
    // just before Print.
    for (QAction *action : frame->ToolBar()->actions())
        bar.push_back(action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(bar, (std::vector<int>{CTheDocument::ID_FILE_OPEN, CTheDocument::ID_FILE_SAVE, 0, CCompositeFormFrame::ID_NEW_PAGE, CCompositeFormFrame::ID_NEW_PAGES, 0, CCompositeFormFrame::ID_SUBJECTS, CCompositeFormFrame::ID_TEMPLATES, CCompositeFormFrame::ID_SETTINGS, 0, CCompositeFormFrame::ID_TWEAK_PAGE, 0, CCompositeFormFrame::ID_REMOVE, 0,
                                     ID_FILE_PRINT}));
}

TEST_F(CompositeFormFrameTest, FirstRunLayoutDraggedWidthReturnsAndActivationTitles)
{
    ASSERT_TRUE(doc.NewFile());
    Make();
    int current = 0, minimum = 0;
    // SetUp cleared the stored size, so this is the built-in layout: a list 300 pixels wide that
    // may shrink to 100. The list view's real width is compared as well, to show that the setting
    // was applied and not just recorded.
    frame->Splitter()->GetColumnInfo(0, current, minimum);
    EXPECT_EQ(current, 300);
    EXPECT_EQ(minimum, 100);
    EXPECT_EQ(frame->GetListView()->width(), 300);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvantelle - ") + doc.GetDisplayPath());
    // Activation puts the focus in the list, away from wherever it was.
    window->activateWindow();
    // In Qt a widget has the keyboard focus only while its window is the active one, so the focus
    // checks below would fail if this wait were left out.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Leaving the mode first lets the line edit take the focus, so that the next ActivateMode has
    // to move it back into the list.
    frame->DeactivateMode();
    auto *elsewhere = new QLineEdit(window.get());
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_TRUE(elsewhere->hasFocus());
    frame->ActivateMode();
    EXPECT_TRUE(List()->Grid()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(List()->Grid()));
    delete elsewhere;

    // Stands in for dragging the splitter bar: the new width is set, and RecalcLayout applies it
    // to the panes.
    frame->Splitter()->SetColumnInfo(0, 420, 100);
    frame->Splitter()->RecalcLayout();
    QApplication::processEvents();
    // The first frame is destroyed before the second one is built. Finding 420 rather than 300 in
    // the new frame proves that the width was stored outside the frame and read back.
    window.reset();
    Make();
    frame->Splitter()->GetColumnInfo(0, current, minimum);
    EXPECT_EQ(current, 420);
}

TEST_F(CompositeFormFrameTest, ListRowsSortedSelectionKeptAndReported)
{
    ASSERT_TRUE(doc.NewFile());
    // C is added before A, so a list that showed the order of adding would fail the row check
    // below.
    const QString c = Add(QStringLiteral("C"));
    const QString a = Add(QStringLiteral("A"));
    Make();
    EXPECT_EQ(RowTexts(), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("C")}));
    ClickRow(1);
    EXPECT_EQ(frame->Selection().Items(), (std::vector<QString>{c}));
    // Calling back() on an empty vector is undefined, so the test stops here if the click reported
    // nothing.
    ASSERT_FALSE(preview->shown.empty());
    EXPECT_EQ(preview->shown.back(), (std::vector<QString>{c}));

    // An added composite takes its sorted place; the other rows keep their selection.
    const QString b = Add(QStringLiteral("B"));
    // B's arrival moves C from row 1 to row 2. The selection still names c, so it follows the
    // composite's key and not the row number.
    EXPECT_EQ(RowTexts(), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(List()->SelectedKeys().Items(), (std::vector<QString>{c}));

    // A missing key: false, selection kept. SelectKeys leaves the frame's selection alone.
    EXPECT_FALSE(List()->SelectKey(QStringLiteral("nope")));
    EXPECT_EQ(List()->SelectedKeys().Items(), (std::vector<QString>{c}));
    // The count before SelectKeys; an equal count afterwards shows that selecting from code sends
    // nothing to the preview, unlike a click.
    const std::size_t reports = preview->shown.size();
    List()->SelectKeys(ID_LIST(std::vector<QString>{a, b}));
    EXPECT_EQ(List()->SelectedKeys().Items(), (std::vector<QString>{a, b}));
    EXPECT_EQ(frame->Selection().Items(), (std::vector<QString>{c}));
    EXPECT_EQ(preview->shown.size(), reports);

    // A CompositeChangedEvent alone refreshes nothing: a name changed behind the list's back
    // stays unseen until its own event comes; then the row re-sorts.
    COMPOSITE_DESIGNS designs = composites.GetCompositeDesigns(a);
    designs.pageTemplate = QStringLiteral("P");
    composites.SetCompositeDesigns(a, designs);
    EXPECT_EQ(RowTexts().front(), QStringLiteral("A"));
    // Writing into the record directly raises no event, so the list goes on showing the old name.
    // The two events are then fired by hand, one after the other, to see which of them the list
    // acts on.
    composites.GetComposite(a).name = QStringLiteral("Z");
    CompositeChangedEvent changed(a);
    doc.Fire(&changed);
    EXPECT_EQ(RowTexts(), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(List()->SelectedKeys().Items(), (std::vector<QString>{a, b}));
    // Now the list reads the name again: A becomes Z and moves from the first row to the last,
    // giving B, C, Z.
    CompositeNameChangedEvent renamed(a);
    doc.Fire(&renamed);
    EXPECT_EQ(RowTexts(), (std::vector<QString>{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Z")}));

    // Closing empties the list, a new job fills it from that job (none), and opening a
    // saved job fills it with that job's composites.
    const QString path = dir.filePath(QStringLiteral("forms.job"));
    // Queues the path that SaveFileAs will get when it asks for a file name, so no file dialog
    // opens.
    app.fileAnswers.push_back(path);
    ASSERT_TRUE(doc.SaveFileAs());
    ASSERT_TRUE(doc.CloseFile());
    EXPECT_EQ(List()->Grid()->GetRowCount(), 0);
    ASSERT_TRUE(doc.NewFile());
    EXPECT_EQ(List()->Grid()->GetRowCount(), 0);
    ASSERT_TRUE(doc.CloseFile());
    ASSERT_TRUE(doc.OpenFile(path, false));
    EXPECT_EQ(RowTexts(), (std::vector<QString>{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Z")}));
    // Keys survive saving and loading. In row order B, C, Z they are b, c, a, because the
    // composite now called Z is still the one first added as A.
    EXPECT_EQ(List()->RowKeys().Items(), (std::vector<QString>{b, c, a}));
}

TEST_F(CompositeFormFrameTest, DoubleClickOpensSubjectsOnlyForOneSelected)
{
    ASSERT_TRUE(doc.NewFile());
    const QString a = Add(QStringLiteral("A"));
    Add(QStringLiteral("B"));
    int opened = 0;
    // The name and the items set arrive by reference, filled from the selected composite. The
    // function changes both and returns true, as pressing OK would, and the frame then has to
    // store them under the same key.
    dialogs.subjects = [&](CTheDocument &, QString &name, CItemsSet &items, QWidget *) {
        ++opened;
        EXPECT_EQ(name, QStringLiteral("A"));
        name = QStringLiteral("Renamed");
        items.foldersIn.Add(QStringLiteral("F1"));
        return true;
    };
    Make();
    CGridCtrl *grid = List()->Grid();
    ClickRow(0);
    QRect cell;
    // The click and the double click hit the same cell: the first selects row 0, the second opens
    // the dialog for the one selected composite.
    ASSERT_TRUE(grid->GetCellRect(0, 0, &cell));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(composites.GetCompositeName(a), QStringLiteral("Renamed"));
    EXPECT_TRUE(IdListHolds(composites.GetCompositeItemsSet(a).foldersIn, QStringLiteral("F1")));

    // With both composites selected, OpenSelected must do nothing, so the counter stays at 1.
    frame->SetSelection(composites.GetCompositeKeys());
    frame->OpenSelected();
    EXPECT_EQ(opened, 1);
}

TEST_F(CompositeFormFrameTest, RemoveAsksThenRemovesInOrderAndEmptiesTheSelection)
{
    ASSERT_TRUE(doc.NewFile());
    const QString a = Add(QStringLiteral("A")), b = Add(QStringLiteral("B")), c = Add(QStringLiteral("C"));
    Make();
    // While scoped exists, message boxes are recorded in boxes and answered from messageBoxAnswers
    // instead of being shown. It is declared after boxes so that it is destroyed first and never
    // outlives the recorder it uses.
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped(boxes);
    // The order c, a differs from both the row order and the order of adding, so the removal order
    // checked below can only come from the selection.
    frame->SetSelection(ID_LIST(std::vector<QString>{c, a}));
    // With the rows selected as well, a removal can make the list report a shorter selection to
    // the frame while the command is still running. Both composites must go all the same.
    List()->SelectKeys(frame->Selection());

    // Answering No must leave the job, the selection and the preview as they were. ExecuteCommand
    // still returns true, since the command was handled even though the operator declined.
    boxes.messageBoxAnswers = {IDNO};
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_REMOVE));
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_EQ(boxes.messageBoxes[0].text, QStringLiteral("Are you sure you want to delete these composite(s)?"));
    EXPECT_EQ(composites.GetCompositeKeys().size(), 3u);
    EXPECT_EQ(frame->Selection().Items(), (std::vector<QString>{c, a}));
    EXPECT_EQ(preview->cleared, 0);

    FormCompositeEventLog log;
    doc.Attach(&log);
    boxes.messageBoxAnswers = {IDYES};
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_REMOVE));
    doc.Detach(&log);
    EXPECT_EQ(preview->cleared, 1);
    // Removed in the order of the selection, not of the rows or keys.
    EXPECT_EQ(log.removed, (std::vector<QString>{c, a}));
    EXPECT_EQ(composites.GetCompositeKeys().Items(), (std::vector<QString>{b}));
    EXPECT_TRUE(frame->Selection().empty());
    EXPECT_EQ(RowTexts(), (std::vector<QString>{QStringLiteral("B")}));
    // The selection is empty after the removal, so the command switches itself off although
    // composite b still exists.
    EXPECT_FALSE(Enabled(CCompositeFormFrame::ID_REMOVE));
}

TEST_F(CompositeFormFrameTest, RemoveTweaksAsksAndTweakPageRunsOnTheOneSelected)
{
    ASSERT_TRUE(doc.NewFile());
    const QString a = Add(QStringLiteral("A")), b = Add(QStringLiteral("B")), c = Add(QStringLiteral("C"));
    // All three composites get a tweaked page, so that c, which is never part of the removal, can
    // show that only selected ones lose theirs.
    for (const QString &key : {a, b, c})
        composites.StorePageTweaks(key, nullptr, FormTweakedPage(), nullptr, nullptr);
    for (const QString &key : {a, b, c})
        ASSERT_TRUE(composites.HasPageTweaks(key));
    Make();
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped(boxes);
    frame->SetSelection(ID_LIST(std::vector<QString>{b, a}));
    FormCompositeEventLog log;
    doc.Attach(&log);

    boxes.messageBoxAnswers = {IDNO};
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_REMOVE_TWEAKS));
    ASSERT_EQ(boxes.messageBoxes.size(), 1u);
    EXPECT_EQ(boxes.messageBoxes[0].text,
              QStringLiteral("Are you sure you want to remove all tweaks and reset page(s) to normal?"));
    for (const QString &key : {a, b, c})
        EXPECT_TRUE(composites.HasPageTweaks(key)) << "No keeps them";
    EXPECT_TRUE(log.changed.empty());

    boxes.messageBoxAnswers = {IDYES};
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_REMOVE_TWEAKS));
    doc.Detach(&log);
    // One question was asked in each of the two runs, not one for each selected composite.
    EXPECT_EQ(boxes.messageBoxes.size(), 2u);
    EXPECT_FALSE(composites.HasPageTweaks(a));
    EXPECT_FALSE(composites.HasPageTweaks(b));
    EXPECT_TRUE(composites.HasPageTweaks(c)) << "a composite not selected keeps its tweaks";
    // One removal per selected composite, each raising its own change, in selection order.
    EXPECT_EQ(log.changed, (std::vector<QString>{b, a}));

    frame->SetSelection(ID_LIST(std::vector<QString>{c}));
    // Ends in the fixture's tweak function, which records the key it was given.
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_TWEAK_PAGE));
    EXPECT_EQ(tweaked, (std::vector<QString>{c}));
}

TEST_F(CompositeFormFrameTest, TemplatesOverTwoChangeOnlyWhatTheOperatorSet)
{
    ASSERT_TRUE(doc.NewFile());
    const QString a = Add(QStringLiteral("A")), b = Add(QStringLiteral("B"));
    // The two records share the page template and differ in block template, page size and options.
    // The flag words 0x101 and 0x103 differ in the single bit 0x2. This gives the merge both equal
    // and mixed values to deal with.
    COMPOSITE_DESIGNS da;
    da.pageTemplate = QStringLiteral("Page");
    da.blockTemplate = QStringLiteral("A");
    da.options = COMPOSITE_DESIGNS::KeepRotatedWithRest;
    COMPOSITE_DESIGNS db = da;
    db.blockTemplate = QStringLiteral("B");
    db.pageSize = QStringLiteral("21589:27939:1");
    db.options = 0;
    composites.SetCompositeDesigns(a, da);
    composites.SetCompositeDesigns(b, db);
    composites.SetCompositeFlags(a, 0x101);
    composites.SetCompositeFlags(b, 0x103);
    // The frame keeps the templates function it got at Make, but that function calls edit by
    // reference. Assigning a new edit therefore changes what the next run of the command does
    // without building another frame.
    std::function<void(COMPOSITE_DESIGNS_CHOICE &)> edit = [](COMPOSITE_DESIGNS_CHOICE &) {};
    dialogs.templates = [&](CTheDocument &, COMPOSITE_DESIGNS_CHOICE &choice, QWidget *) {
        edit(choice);
        return true;
    };
    Make();
    frame->SetSelection(ID_LIST(std::vector<QString>{a, b}));

    // Values that agree are kept, mixed ones get a neutral mark. The page size uses ":" because an
    // empty size is itself a value that can be stored, as the last step of this test does. For
    // keepRotated, -1 means the composites differ, since a has the option and b doesn't.
    const COMPOSITE_DESIGNS_CHOICE merged = MergeCompositeDesigns(doc, frame->Selection());
    EXPECT_EQ(merged.designs.pageTemplate, QStringLiteral("Page"));
    EXPECT_EQ(merged.designs.blockTemplate, QString());
    EXPECT_EQ(merged.designs.pageSize, QStringLiteral(":"));
    EXPECT_EQ(merged.designs.options, 0u);
    EXPECT_EQ(merged.word, 0);
    EXPECT_EQ(merged.keepRotated, -1);

    // OK without touching anything: both records and words as they were.
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_TEMPLATES));
    EXPECT_EQ(composites.GetCompositeDesigns(a), da);
    EXPECT_EQ(composites.GetCompositeDesigns(b), db);
    EXPECT_EQ(composites.GetCompositeFlags(a), 0x101);
    EXPECT_EQ(composites.GetCompositeFlags(b), 0x103);

    // One bit set by the operator: only that bit changes in each word.
    edit = [](COMPOSITE_DESIGNS_CHOICE &choice) {
        choice.word |= 0x1000;
        choice.wordMask |= 0x1000;
    };
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_TEMPLATES));
    // Only the bits named in wordMask are taken from word, and the rest stay each composite's own:
    // 0x101 becomes 0x1101 and 0x103 becomes 0x1103, so their difference in bit 0x2 survives.
    EXPECT_EQ(composites.GetCompositeFlags(a), 0x1101);
    EXPECT_EQ(composites.GetCompositeFlags(b), 0x1103);
    EXPECT_EQ(composites.GetCompositeDesigns(a), da);
    EXPECT_EQ(composites.GetCompositeDesigns(b), db);

    // A chosen block, an emptied size and keep-rotated on reach both.
    edit = [](COMPOSITE_DESIGNS_CHOICE &choice) {
        choice.designs.blockTemplate = QStringLiteral("C");
        choice.designs.pageSize.clear();
        choice.keepRotated = 1;
        choice.word = 0x0202;
        choice.wordMask = 0xFFFF;
    };
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_TEMPLATES));
    // The mask 0xFFFF covers the whole word, so 0x0202 replaces both old values. The emptied size
    // is stored as empty, unlike the untouched ":" which kept each size. Turning keep-rotated on
    // sets 0x2 in both options, though b started from 0.
    for (const QString &key : {a, b}) {
        EXPECT_EQ(composites.GetCompositeDesigns(key).blockTemplate, QStringLiteral("C"));
        EXPECT_EQ(composites.GetCompositeDesigns(key).pageSize, QString());
        EXPECT_EQ(composites.GetCompositeDesigns(key).options, 0x2u);
        EXPECT_EQ(composites.GetCompositeFlags(key), 0x0202);
    }
}

TEST_F(CompositeFormFrameTest, SettingsStoredBackInSelectionOrderCancelChangesNothing)
{
    ASSERT_TRUE(doc.NewFile());
    const QString a = Add(QStringLiteral("A")), b = Add(QStringLiteral("B"));
    bool accept = false;
    // The list is changed on every run, even when the answer is false. The cancelled run thus
    // shows that edits made before cancelling are thrown away and not just that nothing was
    // edited.
    dialogs.settings = [&](CTheDocument &, std::vector<COMPOSITE_SETTINGS> &list, QWidget *) {
        EXPECT_EQ(list.size(), 2u);
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i].unmatched = std::uint32_t(i);
        return accept;
    };
    Make();
    frame->SetSelection(ID_LIST(std::vector<QString>{b, a}));
    const COMPOSITE_SETTINGS before = composites.GetCompositeSettings(a);
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_SETTINGS));
    EXPECT_EQ(composites.GetCompositeSettings(a), before);
    accept = true;
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_SETTINGS));
    // The selection is b, a, so index 0 belongs to b and index 1 to a. Storing in row order would
    // swap the two values.
    EXPECT_EQ(composites.GetCompositeSettings(b).unmatched, 0u);
    EXPECT_EQ(composites.GetCompositeSettings(a).unmatched, 1u);
}

} // namespace

namespace {

// Without a pane handed in the frame shows the page preview and hands it the selection.
TEST_F(CompositeFormFrameTest, PagePreviewIsTheDefaultPaneAndFollowsTheSelection)
{
    // Clearing the function makes the frame create its own pane. The fixture's preview pointer
    // stays null in this test, so the pane is reached through GetImagesView instead.
    dialogs.preview = nullptr;
    ASSERT_TRUE(doc.NewFile());
    const QString a = Add(QStringLiteral("A"));
    Make();
    auto *view = dynamic_cast<CCompositeFormImagesView *>(frame->GetImagesView());
    ASSERT_NE(view, nullptr);
    frame->SetSelection(ID_LIST(std::vector<QString>{a}));
    EXPECT_EQ(view->Shown().Items(), (std::vector<QString>{a}));
    // The View commands reach the preview through the frame's routing.
    EXPECT_TRUE(frame->RouteCommand(CCompositeFormImagesView::ID_DESCRIPTION_POPUP, false, nullptr));
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped(boxes);
    boxes.messageBoxAnswers = {IDYES};
    // After Yes the default preview must empty itself, just as the recording pane is told to by
    // ClearAll in the tests above.
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_REMOVE));
    EXPECT_TRUE(view->Shown().empty());
}

} // namespace

namespace {

TEST_F(CompositeFormFrameTest, RemovingASelectedCompositeReportsTheRestToTheFrame)
{
    ASSERT_TRUE(doc.NewFile());
    const QString a = Add(QStringLiteral("A")), b = Add(QStringLiteral("B"));
    Add(QStringLiteral("C"));
    Make();
    // Real clicks are used so that the list and the frame hold the same selection, a and b, before
    // the job changes.
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    ASSERT_EQ(frame->Selection().Items(), (std::vector<QString>{a, b}));
    // The composite is removed through the job and not by the frame's command, so no question is
    // asked. The list has to notice the removal, drop the row and report the remaining b, which
    // then reaches the preview too.
    composites.RemoveComposite(a);
    EXPECT_EQ(frame->Selection().Items(), (std::vector<QString>{b}));
    EXPECT_EQ(preview->shown.back(), (std::vector<QString>{b}));
}

} // namespace

namespace {

// Bar 598 shows a picture of its own for every command, its text as the tooltip; the bar
// paints those pictures.
TEST_F(CompositeFormFrameTest, ToolBarButtonsShowDrawnPicturesWithTheirTextsAsTooltips)
{
    dialogs.newPage = [](CCompositeFormFrame &, bool) {};
    ASSERT_TRUE(doc.NewFile());
    const QString a = Add(QStringLiteral("A"));
    Make();
    // Remove needs a selected composite to be enabled, and the colour check below relies on its
    // picture being drawn in the enabled state.
    frame->SetSelection(ID_LIST(std::vector<QString>{a}));
    QToolBar *bar = frame->ToolBar();
    const std::vector<std::pair<int, QString>> expected = {
        {CTheDocument::ID_FILE_OPEN, "Open"},
        {CTheDocument::ID_FILE_SAVE, "Save"},
        {CCompositeFormFrame::ID_NEW_PAGE, "New Composite Page"},
        {CCompositeFormFrame::ID_NEW_PAGES, "New Composite Pages"},
        {CCompositeFormFrame::ID_SUBJECTS, "Subjects to Include"},
        {CCompositeFormFrame::ID_TEMPLATES, "Templates"},
        {CCompositeFormFrame::ID_SETTINGS, "Settings"},
        {CCompositeFormFrame::ID_TWEAK_PAGE, "Tweak Page"},
        {CCompositeFormFrame::ID_REMOVE, "Remove Composite(s)"},
        {ID_FILE_PRINT, "Print"},
    };
    EXPECT_EQ(CheckedToolBarPictures(bar), expected);

    // The painted bar shows the enabled Remove button's red cross inside that button.
    QAction *remove = nullptr;
    for (QAction *action : bar->actions())
        if (action->data().toInt() == CCompositeFormFrame::ID_REMOVE)
            remove = action;
    ASSERT_TRUE(remove && remove->isEnabled());
    // The button's geometry is relative to the bar, and so are the positions in the picture
    // grabbed from it, so the two can be compared directly.
    const QRect at = bar->widgetForAction(remove)->geometry();
    const QImage painted = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0, redElsewhere = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QColor c = painted.pixelColor(x, y);
            // Counts only strong reds: (200, 30, 30) passes, while a softened edge shade such as
            // (200, 100, 100) does not. Each hit is counted as inside or outside the Remove
            // button.
            if (c.red() > 150 && c.green() < 60 && c.blue() < 60)
                ++(at.contains(x, y) ? red : redElsewhere);
        }
    EXPECT_GT(red, 12);
    EXPECT_EQ(redElsewhere, 0);
}

} // namespace

TEST_F(CompositeFormFrameTest, SelectedRowShowsInTheHighlightWithAndWithoutTheFocus)
{
    // The one-column list draws its selected row in the highlight colour while it has the
    // focus (under the focus frame), and in the inactive highlight once the focus is elsewhere.
    ASSERT_TRUE(doc.NewFile());
    Add(QStringLiteral("A"));
    Add(QStringLiteral("B"));
    Make();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    CGridCtrl *grid = List()->Grid();
    ClickRow(1);
    grid->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(grid->hasFocus());
    QRect row;
    ASSERT_TRUE(grid->GetCellRect(1, 0, &row));
    // A point of the row right of its text and inside the focus frame.
    const QPoint at(row.right() - 4, row.center().y());
    // Grabs the viewport anew at each call, so the same point can be read again after the focus
    // has moved.
    const auto shown = [&] { return grid->viewport()->grab().toImage().pixelColor(at); };
    const QColor active = ColorFromRef(GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(shown(), active);
    QRect other;
    ASSERT_TRUE(grid->GetCellRect(0, 0, &other));
    // The unselected row is sampled at the matching point. If it had the highlight colour as well,
    // the check on row 1 would prove nothing.
    EXPECT_NE(grid->viewport()->grab().toImage().pixelColor(QPoint(other.right() - 4, other.center().y())), active);

    // The line edit is in the same window, so the window stays active and only the grid loses the
    // focus. The row must then change to the inactive colour instead of losing its highlight.
    auto *elsewhere = new QLineEdit(window.get());
    elsewhere->show();
    elsewhere->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(grid->hasFocus());
    EXPECT_EQ(shown(), QApplication::palette().color(QPalette::Inactive, QPalette::Highlight));
}
