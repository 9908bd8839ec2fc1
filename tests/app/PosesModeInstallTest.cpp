// The program's frame factory installs the Poses frame for mode 3.
#include "ShellTestSupport.h"

#include "app/MainFrame.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "images/ImageOperationsFixture.h"
#include "document/Document.h"
#include "screens/poses/PosesFrame.h"
#include "shell/MenuResources.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>

namespace {

// Gives the factory a shell document backed by a real CTheDocument, which it owns, so that a frame
// can be built over it.
class PosesJobDocument : public FakeDocument
{
public:
    CTheDocument *Document() override { return &doc; }
    CTheDocument doc;
};

} // namespace

TEST(PosesModeInstall, TheProgramsFactoryMakesThePosesFrameWithMenu720)
{
    PosesJobDocument document;
    QWidget parent;
    const ModeFrameFactory factory = MakeProgramFrameFactory(MakeProgramServices());
    // Declared after the document and the parent widget, so the frame is deleted first. In the
    // other order the parent would delete its child and the unique_ptr would delete it again.
    std::unique_ptr<CChildFrame> frame(factory(ModePoses, document, &parent));
    ASSERT_TRUE(frame);
    auto *poses = dynamic_cast<CPosesFrame *>(frame.get());
    ASSERT_TRUE(poses);
    EXPECT_EQ(poses->GetMenuId(), IDR_POSES_MENU);
    ASSERT_TRUE(FindMenuResource(IDR_POSES_MENU));
    EXPECT_EQ(FindMenuResource(IDR_POSES_MENU)->popups.size(), 3u) << "File, Edit and View; the shell appends Mode and Help";
    EXPECT_TRUE(QueryCommand(*poses, CPosesFrame::ID_POSE_SETS).enabled);
}

namespace {

// The main window with the Poses frame over a real job for mode 3 (the other modes keep the
// shell's empty frames): keys go through the main window's copy of table 720.
class PosesModeKeys : public ShellTest
{
protected:
    // Starts the program with a factory that notes the Poses frame in poses as it is made. A
    // failed ASSERT in here leaves Start but not the calling test, so the test checks the pointer
    // itself.
    void Start()
    {
        auto env = Environment();
        env.frameFactory = [this](int mode, IShellDocument &, QWidget *parent) -> CChildFrame * {
            if (mode != ModePoses)
                return nullptr;
            poses = new CPosesFrame(*job.doc, true, parent);
            return poses;
        };
        app = std::make_unique<CTamonEXE>(std::move(env));
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        // The window is made active so that a widget in it can hold the focus, which Key looks for
        // first.
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
    }
    // Shuts the program down while the job still exists; the check on app covers a test that ended
    // before the program was made.
    ~PosesModeKeys() override
    {
        if (app)
            app->ExitInstance();
        app.reset();
    }
    // Sends the key to the widget with the focus, as a real key press would go, or to the active
    // mode's frame when nothing has it.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : frame->ActiveFrame();
        QTest::keyClick(target, key, mods);
    }

    // Declared before app, and so destroyed after it, because the Poses frame refers to this job's
    // document.
    imageops::OpsJob job;
    std::unique_ptr<CTamonEXE> app;
    CMainFrame_Quorvantelle *frame = nullptr;
    CPosesFrame *poses = nullptr;
};

} // namespace

TEST_F(PosesModeKeys, F6ShowsThePosesMenusAndTheirKeysReachTheImagesPane)
{
    Start();
    ASSERT_TRUE(poses);
    Key(Qt::Key_F6);
    ASSERT_EQ(frame->CurrentMode(), ModePoses);
    QStringList titles;
    for (QAction *action : frame->menuBar()->actions())
        titles << action->text();
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"&File", "&Edit", "&View"}));

    CPosesImagesView *images = poses->ImagesView();
    // The state beforehand is kept because the checks look for a flip, whatever the switches
    // started as.
    const bool tags = images->ShowTags(), numbers = images->ShowNumbers();
    Key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(images->ShowTags(), tags) << "Shift+Ctrl+T: image filename tags";
    // Shift+Ctrl+N belongs to "New from file"; image numbers has no key.
    Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(images->ShowNumbers(), numbers);
    // The menu item still flips it.
    EXPECT_TRUE(ExecuteCommand(*frame, CPosesImagesView::ID_VIEW_NUMBERS));
    EXPECT_NE(images->ShowNumbers(), numbers);
}
