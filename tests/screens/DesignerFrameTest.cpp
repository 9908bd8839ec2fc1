// The designer's mode frame: its bars and key table, New, Open and Save with the save
// question before a template is replaced or the application exits, and the orientation
// version commands.
#include "BandsInsideCheck.h"
#include "DesignerViewSupport.h"

#include "common/AppEvents.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"
#include "screens/designer/DesignFrame.h"
#include "shell/ShellEvents.h"
#include "screens/designer/DesignImageView.h"
#include "shell/CommandIds.h"

#include <QMainWindow>
#include <QTest>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>

using namespace designer_view_test;
using F = CDesignFrame;

namespace {

// Profile section of the bar layout. What is stored there outlives a frame, so tests that depend
// on the layout write BarState before they build one.
const QString kDesignBars = QStringLiteral("Design Frame\\Bars\\");

// The frame inside a window of its own, as the main window holds it.
class DesignFrameFixture
{
public:
    // The designer settings are global, so they go back to defaults here and again in the
    // destructor; neither an earlier test nor this one affects the next. The title "start" lets a
    // test see that the frame left the window title alone.
    DesignFrameFixture()
    {
        GetDesignerSettings() = DesignerSettings();
        window.resize(800, 600);
        frame = new CDesignFrame(nullptr, Lent(dialogs), -1, &window);
        frame->resize(800, 600);
        window.setWindowTitle(QStringLiteral("start"));
        window.show();
        QApplication::processEvents();
    }
    ~DesignFrameFixture()
    {
        // Deleted by hand while window, the recorded boxes and the fake dialogs still exist, since
        // members go only after this body. The settings are reset afterwards, so a change made
        // during the frame's teardown is wiped too.
        delete frame;
        GetDesignerSettings() = DesignerSettings();
    }
    bool Run(int id) { return ExecuteCommand(*frame, id); }
    CmdUI State(int id) { return QueryCommand(*frame, id); }
    /// Makes a new template of the kind through New.
    void New(int kind)
    {
        // Sets the answer to the kind question, then fixes the size at 10 by 8 inches so that
        // coordinates in the tests lie on a known page. The default sizes are reset once the
        // command has run. The save question can still stop the command, so a new template is not
        // certain.
        dialogs.kind = kind;
        SetDesignDefaultSize(kind, jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
        Run(F::ID_DESIGN_NEW);
        ResetDesignDefaultSizes();
    }
    // Answers one file dialog. Open draws on the same queue as Save As, so an answer is queued
    // just before the command that is to use it.
    void AnswerSaveAs(const QString &path)
    {
        ui::FileDialogResult result;
        result.files << path;
        boxes.fileAnswers.push_back(result);
    }

    FakeDesignerDialogs dialogs;
    ui::RecordingDialogs boxes;
    // Declared after boxes so that it is destroyed before them: boxes must exist for as long as
    // they are installed.
    ui::ScopedDialogs boxesInstalled{boxes};
    QWidget window;
    CDesignFrame *frame = nullptr;
};

} // namespace

TEST(DesignerFrame, BarsKeysAndADamagedLayout)
{
    // Stored before the fixture builds the frame. The bytes are no valid layout, so the five bars
    // must come up in their built-in places, all in the top area.
    WriteProfileBinary(kDesignBars, QStringLiteral("BarState"), QByteArray("\x01\x02garbage", 9));
    DesignFrameFixture fx;
    const char *captions[] = {"Main", "Components", "Tools", "Layout", "Rotation"};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(fx.frame->ToolBar(i));
        EXPECT_EQ(fx.frame->ToolBar(i)->windowTitle(), QString::fromLatin1(captions[i]));
        EXPECT_EQ(fx.frame->Inner()->toolBarArea(fx.frame->ToolBar(i)), Qt::TopToolBarArea);
    }
    std::vector<int> main;
    for (QAction *action : fx.frame->ToolBar(0)->actions())
        main.push_back(action->data().toInt());
    EXPECT_EQ(main, (std::vector<int>{CDesignFrame::ID_DESIGN_NEW, CDesignFrame::ID_DESIGN_OPEN, CDesignFrame::ID_DESIGN_SAVE}));
    EXPECT_EQ(fx.frame->GetMenuId(), 512);
    EXPECT_NE(FindMenuResource(IDR_DESIGN_MENU), nullptr);

    fx.New(5);
    ASSERT_TRUE(fx.frame->Template());
    AddFill(fx.frame->View()->GetDesignImage(), 1, 1, 1, 1);
    AddFill(fx.frame->View()->GetDesignImage(), 3, 1, 1, 1);
    fx.frame->View()->SetDesign(fx.frame->Template());
    KeyRouter keys(*fx.frame, 512);
    QWidget *canvas = fx.frame->View()->Canvas();
    fx.dialogs.kind = -1; // New asks and is cancelled
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        int command;
    };
    const Key table[] = {{Qt::Key_N, Qt::ControlModifier, CDesignFrame::ID_DESIGN_NEW},
                         {Qt::Key_Backspace, Qt::AltModifier, ID_EDIT_UNDO},
                         {Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier, ID_EDIT_REDO},
                         {Qt::Key_Delete, Qt::ShiftModifier, ID_EDIT_CUT},
                         {Qt::Key_Insert, Qt::ShiftModifier, ID_EDIT_PASTE},
                         {Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, CDesignImageView::ID_SAME_ANGLE},
                         {Qt::Key_E, Qt::ControlModifier, CDesignImageView::ID_EFFECTS_SET},
                         {Qt::Key_F8, Qt::NoModifier, ID_MODE_DESIGNER}};
    for (const Key &k : table) {
        keys.sent.clear();
        QTest::keyClick(canvas, Qt::Key(k.key), k.mods);
        EXPECT_EQ(keys.sent, std::vector<int>({k.command})) << k.command;
    }
    // Delete has no key table entry: the view takes it first and deletes the selection.
    fx.frame->View()->Canvas()->SelectItemsAt({1});
    keys.sent.clear();
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_TRUE(keys.sent.empty());
    // Canvas item 0 is the page, so the selected item 1 was the first of the two fills, and one is
    // left.
    EXPECT_EQ(fx.frame->View()->GetDesignImage()->GetCount(), 1);
}

TEST(DesignerFrame, NewAsksTheKindAndTheFirstSaveAsksThePath)
{
    QTemporaryDir dir;
    DesignFrameFixture fx;
    EXPECT_FALSE(fx.State(F::ID_DESIGN_SAVE).enabled);
    // A kind of -1 stands for a cancelled question: it is asked once, then no template is made and
    // the title stays as it was.
    fx.dialogs.kind = -1;
    fx.Run(F::ID_DESIGN_NEW);
    EXPECT_EQ(fx.dialogs.calls, QStringList({"kind"}));
    EXPECT_EQ(fx.frame->Template(), nullptr);
    EXPECT_EQ(fx.window.windowTitle(), QStringLiteral("start"));

    fx.New(6);
    ASSERT_TRUE(fx.frame->Template());
    EXPECT_EQ(fx.frame->Template()->GetKind(), 6);
    EXPECT_EQ(fx.frame->View()->GetDesign(), fx.frame->Template());
    EXPECT_EQ(fx.window.windowTitle(), QStringLiteral("Quorvantelle"));

    const QString path = dir.filePath(QStringLiteral("block.cbt"));
    fx.AnswerSaveAs(path);
    ASSERT_TRUE(fx.Run(F::ID_DESIGN_SAVE));
    ASSERT_EQ(fx.boxes.fileDialogs.size(), 1u);
    EXPECT_EQ(fx.boxes.fileDialogs[0].mode, ui::FileDialogRequest::SaveFile);
    EXPECT_EQ(fx.window.windowTitle(), QStringLiteral("Quorvantelle - ") + fx.frame->Template()->GetPathName());
    EXPECT_TRUE(fx.frame->Template()->GetPathName().endsWith(QStringLiteral("block.cbt")));
    EXPECT_FALSE(fx.frame->Template()->IsModified());

    // Open reads it back as a template of its kind, titled with its path; a cancelled Open
    // keeps what is bound.
    fx.New(5);
    // Kept to tell a cancelled Open from one that loads. This template is of kind 5 and the file
    // holds kind 6, so the kind shows which one is bound after the second Open.
    CDesignTemplate *page = fx.frame->Template();
    fx.boxes.fileAnswers.push_back(std::nullopt);
    ASSERT_TRUE(fx.Run(F::ID_DESIGN_OPEN));
    EXPECT_EQ(fx.frame->Template(), page);
    ui::FileDialogResult chosen;
    chosen.files << path;
    fx.boxes.fileAnswers.push_back(chosen);
    ASSERT_TRUE(fx.Run(F::ID_DESIGN_OPEN));
    ASSERT_TRUE(fx.frame->Template());
    EXPECT_EQ(fx.frame->Template()->GetKind(), 6);
    EXPECT_EQ(fx.frame->View()->GetDesign(), fx.frame->Template());
    EXPECT_EQ(fx.frame->View()->Canvas()->GetImage(), fx.frame->View()->GetDesignImage());
    EXPECT_EQ(fx.window.windowTitle(), QStringLiteral("Quorvantelle - ") + fx.frame->Template()->GetPathName());

    // Designer options: OK applies the settings to the view.
    ASSERT_TRUE(fx.Run(F::ID_DESIGNER_OPTIONS));
    EXPECT_TRUE(fx.dialogs.calls.contains(QStringLiteral("options")));
    ASSERT_TRUE(fx.Run(F::ID_DESIGN_PROPERTIES));
    EXPECT_TRUE(fx.dialogs.calls.contains(QStringLiteral("properties")));
}

TEST(DesignerFrame, SaveQuestionBeforeReplacingOrExiting)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        int answer;
        bool saveWorks; // the Save As file dialog answers
        bool replaced;
        bool modifiedAfter; // of the old template when kept
    };
    // Cancel, or a failed save after Yes, keeps the template; No throws the change away.
    // modifiedAfter is read only in the rows where replaced is false.
    const Case cases[] = {
        {"cancel", IDCANCEL, true, false, true},
        {"no", IDNO, true, true, false},
        {"yes", IDYES, true, true, false},
        {"yes, failing save", IDYES, false, false, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one designer frame at a time hears the exit event fired
        // below.
        DesignFrameFixture fx;
        fx.New(5);
        CDesignTemplate *old = fx.frame->Template();
        ASSERT_TRUE(old);
        AddFill(fx.frame->View()->GetDesignImage(), 1, 1, 1, 1);
        ASSERT_TRUE(old->IsModified());
        fx.boxes.messageBoxAnswers = {c.answer};
        // The three cases with a working save get page1.cpt to page3.cpt. Cancel and No leave
        // their file answer unused, so only page3.cpt, the Yes case, is looked for. An empty
        // answer cancels the file dialog, which makes the save fail.
        if (c.saveWorks)
            fx.AnswerSaveAs(dir.filePath(QStringLiteral("page%1.cpt").arg(++n)));
        else
            fx.boxes.fileAnswers.push_back(std::nullopt);
        fx.New(7);
        ASSERT_FALSE(fx.boxes.messageBoxes.empty());
        EXPECT_EQ(fx.boxes.messageBoxes[0].text, QStringLiteral("Template design has not been saved. Save?"));
        // The low four bits of the flags hold the set of buttons; the mask drops icon and other
        // flags.
        EXPECT_EQ(fx.boxes.messageBoxes[0].flags & 0xF, MB_YESNOCANCEL);
        EXPECT_EQ(fx.frame->Template() != old, c.replaced);
        if (!c.replaced) {
            EXPECT_EQ(fx.frame->Template()->IsModified(), c.modifiedAfter);
            EXPECT_EQ(fx.frame->View()->GetDesignImage()->GetCount(), 1);
            EXPECT_EQ(fx.dialogs.calls.count("kind"), 1) << "New stopped before asking the kind";
        } else {
            EXPECT_EQ(fx.frame->Template()->GetKind(), 7);
        }
        if (c.answer == IDYES && c.saveWorks) {
            EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("page%1.cpt").arg(n))));
        }

        // The same question answers the application's exit query.
        if (!c.replaced) {
            // The template is still modified, so exiting asks again. Cancel vetoes at once; Yes
            // goes on to the file dialog, gets the empty answer and vetoes because the save
            // failed.
            fx.boxes.messageBoxAnswers = {c.answer};
            fx.boxes.fileAnswers.push_back(std::nullopt);
            ExitingEvent exiting;
            AppEventSource().Fire(&exiting);
            EXPECT_TRUE(exiting.veto);
            EXPECT_TRUE(fx.frame->Template()->IsModified());
        }
    }
    // No modified template: no question, no veto.
    DesignFrameFixture fx;
    fx.New(5);
    ExitingEvent exiting;
    AppEventSource().Fire(&exiting);
    EXPECT_FALSE(exiting.veto);
    EXPECT_TRUE(fx.boxes.messageBoxes.empty());
}

TEST(DesignerFrame, OrientationVersionCommands)
{
    DesignFrameFixture fx;
    const int ids[] = {F::ID_VERSIONS_MAKE, F::ID_VERSIONS_DISCARD, F::ID_VERSION_1, F::ID_VERSION_2};
    for (int id : ids)
        EXPECT_FALSE(fx.State(id).enabled) << id;
    // Kind 6 has no orientation versions, so a bound template alone does not enable the commands.
    fx.New(6);
    for (int id : ids)
        EXPECT_FALSE(fx.State(id).enabled) << id;

    fx.New(5);
    fx.boxes.messageBoxAnswers = {IDNO, IDNO, IDNO};
    EXPECT_TRUE(fx.State(F::ID_VERSIONS_MAKE).enabled);
    EXPECT_FALSE(fx.State(F::ID_VERSION_1).enabled);
    // This fill is there before the versions are made, so both have it. The one at 3,3 goes into
    // version 1 only and the one at 5,5 into version 2, which gives version 2 two fills: the count
    // expected at the end.
    AddFill(fx.frame->View()->GetDesignImage(), 1, 1, 1, 1);
    ASSERT_TRUE(fx.Run(F::ID_VERSIONS_MAKE));
    EXPECT_FALSE(fx.State(F::ID_VERSIONS_MAKE).enabled);
    EXPECT_TRUE(fx.State(F::ID_VERSIONS_DISCARD).enabled);
    EXPECT_TRUE(fx.State(F::ID_VERSION_1).checked);
    EXPECT_FALSE(fx.State(F::ID_VERSION_2).checked);
    EXPECT_TRUE(fx.State(F::ID_VERSION_2).enabled);

    CDesignTemplate *design = fx.frame->Template();
    AddFill(fx.frame->View()->GetDesignImage(), 3, 3, 1, 1);
    ASSERT_TRUE(fx.frame->View()->Undo().CanUndo());
    ASSERT_TRUE(fx.Run(F::ID_VERSION_2));
    EXPECT_TRUE(fx.State(F::ID_VERSION_2).checked);
    EXPECT_EQ(fx.frame->View()->GetDesignImage(), design->GetVersion2Image(true));
    EXPECT_EQ(fx.frame->View()->Canvas()->GetImage(), design->GetVersion2Image(true));
    // The step for the fill at 3,3 was made on version 1. It must be gone after the switch, or
    // Undo would apply version 1's state to version 2.
    EXPECT_FALSE(fx.frame->View()->Undo().CanUndo());

    // The same version, with version 2 open, keeps version 2's image; 33620 does as 33640.
    AddFill(fx.frame->View()->GetDesignImage(), 5, 5, 1, 1);
    // Both versions hold two fills by now, so a count could not tell them apart. The description
    // taken before the discard can.
    const QString second = jvqImage::DescribeObject(design->GetVersion2Image(true));
    ASSERT_TRUE(fx.Run(F::ID_SOURCE_DISCARD));
    EXPECT_FALSE(design->HasOrientationVersions());
    EXPECT_EQ(jvqImage::DescribeObject(fx.frame->View()->GetDesignImage()), second);
    EXPECT_EQ(fx.frame->View()->GetDesignImage()->GetCount(), 2);
    EXPECT_TRUE(fx.State(F::ID_VERSIONS_MAKE).enabled);
}

TEST(DesignerFrame, OnAFirstStartAt1024EveryBandLiesInsideAndTheRowsAreKept)
{
    // No stored layout: the bars' own order on rows that fit the window.
    WriteProfileBinary(kDesignBars, QStringLiteral("BarState"), QByteArray());
    // A designer frame at 1024 pixels in a window of its own, shown and active.
    auto showDesigner = [](QWidget &window, CDesignFrame *&frame) {
        window.resize(1024, 700);
        frame = new CDesignFrame(nullptr, std::make_shared<FakeDesignerDialogs>(), -1, &window);
        frame->resize(1024, 700);
        window.show();
        frame->ActivateMode();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    };
    std::vector<int> rows;
    {
        QWidget window;
        CDesignFrame *frame = nullptr;
        ASSERT_NO_FATAL_FAILURE(showDesigner(window, frame));
        QMainWindow &inner = *frame->Inner();
        EXPECT_EQ(BandsNotShownWhole(inner), std::vector<std::string>());
        rows = BandRowTops(inner);
        // The largest and smallest row tops differ only if the bars take more than one row.
        EXPECT_GT(*std::max_element(rows.begin(), rows.end()), *std::min_element(rows.begin(), rows.end()))
            << "all bars on one row at 1024 pixels";
        // Narrower still, the rows break again; every band stays whole.
        frame->resize(640, 700);
        QApplication::processEvents();
        EXPECT_EQ(BandsNotShownWhole(inner), std::vector<std::string>());
        frame->resize(1024, 700);
        QApplication::processEvents();
        // Read again after the trip through 640 pixels, since this is the state the frame is left
        // in and the second frame is compared with it.
        rows = BandRowTops(inner);
        // The first frame must be gone before the second is built, so the rows can come back only
        // from the stored layout.
        delete frame;
    }
    // The layout is stored as it was left and comes back so.
    QWidget window;
    CDesignFrame *frame = nullptr;
    ASSERT_NO_FATAL_FAILURE(showDesigner(window, frame));
    EXPECT_EQ(BandRowTops(*frame->Inner()), rows);
    EXPECT_EQ(BandsNotShownWhole(*frame->Inner()), std::vector<std::string>());
    delete frame;
}
