// The page tweak: the design instance over a laid-out page, and the modal run of the "Tweak
// Page" window over a page built in code, driven with keys and clicks while the run's own loop
// is going.
#include "screens/forms/TweakPage.h"

#include "DesignerViewSupport.h"

#include "BandsInsideCheck.h"

#include "composite/JobComposites.h"
#include "composite/Page.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "platform/registry/Profile.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/designer/DesignImageView.h"
#include "screens/designer/DesignerSettings.h"
#include "screens/designer/ImageCompositeCtrl.h"
#include "tests/document/FakeJobApplication.h"
#include "screens/designer/DesignFrame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds a 10 by 8 inch page with a movable block and a fixed board. Only the block's position
// differs between pages, so its cx tells which page a test is looking at and whether it was moved.
std::shared_ptr<jvqImage::CompositeImage> TweakLaidOutPage(double blockX)
{
    auto page = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
    const jvqImage::Frame block(jvqImage::UNITS_INCH, blockX, 3, 2, 2, 0);
    page->Add(jvqImage::CreateFill(0x0000ff), QStringLiteral("block/0"), block, jvqImage::Placement{1, block});
    const jvqImage::Frame board(jvqImage::UNITS_INCH, 8, 6, 2, 1, 0);
    page->Add(jvqImage::CreateFill(0xff0000), QStringLiteral("board/0"), board, jvqImage::Placement{1, board});
    return page;
}

// A laid-out page made in code: the static page at index -1 and, for several pages, page 0.
class TweakFakePage : public CPage
{
public:
    // The static page has its block at 2 and the first page at 4. With zero pages there is no
    // first page, which stands for a page without a rotated version.
    explicit TweakFakePage(int pages) : CPage(nullptr), m_pages(pages)
    {
        staticPage = TweakLaidOutPage(2);
        if (pages > 0)
            firstPage = TweakLaidOutPage(4);
    }
    jvqImage::TJvqSize GetPageSize() override { return jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0); }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override
    {
        // Answers by the index last set, not by the argument. Any index but 0, or a missing first
        // page, gives the static page.
        return m_index == 0 && firstPage ? std::static_pointer_cast<jvqImage::IFrameObject>(firstPage) : staticPage;
    }
    std::int32_t GetPageCount() override { return m_pages; }
    // Gives back the previous index so that a caller can restore it afterwards.
    std::int32_t SetPageIndex(std::int32_t index) override
    {
        const int previous = m_index;
        m_index = index;
        return previous;
    }
    void LoadAllImages() override { ++loads; }

    std::shared_ptr<jvqImage::CompositeImage> staticPage, firstPage;
    // Lets a test see whether the images were loaded at all, as a refused page must not load them.
    int loads = 0;

private:
    int m_pages;
    int m_index = -1;
};

class TweakJobApplication : public FakeJobApplication
{
public:
    QWidget *MainWindow() override { return window; }
    // Null until SetUp points it at the test's own window. The tweak run disables and later
    // restores that window.
    QWidget *window = nullptr;
};

// Counts the events that announce a switch between the two versions and ignores the rest. It must
// be detached before it goes out of scope.
class TwinCounter : public EventSink
{
public:
    int32_t OnEvent(EventSource *, Event *event) override
    {
        count += IsEventOf<DesignTwinChanged>(event) ? 1 : 0;
        return 0;
    }
    int count = 0;
};

jvqImage::Frame TweakBlockFrame(const DesignImagePtr &image)
{
    return image->FrameOf(image->Find(QStringLiteral("block/0")));
}

// Changes the frame and writes it back through the image, as an edit in the designer would. The
// other frame values stay as they were.
void MoveTweakBlock(const DesignImagePtr &image, double x)
{
    const auto block = image->Find(QStringLiteral("block/0"));
    jvqImage::Frame frame = image->FrameOf(block);
    frame.cx = x;
    image->SetFrameOf(block, frame);
}

class TweakPageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        app.window = &mainWindow;
        ASSERT_TRUE(doc.NewFile());
        key = composites.AddComposite(QStringLiteral("Class"), QString(), CItemsSet());
        // A position stored by an earlier run would change where and how large the window opens,
        // so it is removed.
        WriteProfileString(QString::fromLatin1(CTweakPageFrame::kSection), QStringLiteral("WindowPos"), std::nullopt);
        GetDesignerSettings() = DesignerSettings();
        mainWindow.resize(300, 200);
        focusEdit = new QLineEdit(&mainWindow);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        mainWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
        // The focus is placed in a known field, so tests can check that it returns there after the
        // run. The assertions make sure this holds before the tweak starts.
        focusEdit->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), focusEdit);
    }

    // The tweak window while the run is going.
    static CTweakPageFrame *RunningFrame()
    {
        // Only a visible frame counts: a closed one can stay among the top-level widgets until it
        // is deleted.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *frame = dynamic_cast<CTweakPageFrame *>(w); frame && frame->isVisible())
                return frame;
        return nullptr;
    }
    // Runs the tweak of the page; `during` acts on the window from inside the run's loop and
    // must end it (closing the window) unless it fails first, when the window is closed here.
    void Run(TweakFakePage &page, const std::function<void(CTweakPageFrame &)> &during, bool singlePage = true)
    {
        bool acted = false;
        // RunTweakPageOn keeps control until the window is closed, so the actions are queued
        // beforehand and run inside its loop.
        QTimer::singleShot(0, [&] {
            acted = true;
            CTweakPageFrame *frame = RunningFrame();
            ASSERT_NE(frame, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
            frame->activateWindow();
            QApplication::processEvents();
            during(*frame);
            // A test that failed part-way still ends the run.
            if (RunningFrame()) {
                // Answers No to the save question, so the forced close cannot be held up by it and
                // stores nothing.
                dialogs.messageBoxAnswers.assign({IDNO});
                RunningFrame()->close();
            }
        });
        RunTweakPageOn(&doc, key, page, singlePage, page.GetPageCount() > 0, designer, nullptr);
        if (singlePage) {
            // A page that may not be tweaked starts no loop, so the queued actions are required to
            // have run only for a single page.
            EXPECT_TRUE(acted);
        }
    }

    QTemporaryDir dir;
    TweakJobApplication app;
    // Needs app, and composites below needs doc, so the order of these members matters.
    CTheDocument doc{&app};
    JobComposites &composites = JobComposites::Of(doc);
    QString key;
    QWidget mainWindow;
    QLineEdit *focusEdit = nullptr;
    designer_view_test::FakeDesignerDialogs designer;
    ui::RecordingDialogs dialogs;
    // Sends message boxes to the recorder for the whole test. It comes after dialogs, so it is
    // undone before the recorder is destroyed.
    ui::ScopedDialogs scoped{dialogs};
};

} // namespace

TEST_F(TweakPageFixture, InstanceAnswersAndVersions)
{
    // Zero pages means no rotated version, so version 2, the static page, is the only one there
    // is.
    TweakFakePage single(0);
    {
        CThisDesignInstance instance(&doc, key, &single, false);
        EXPECT_EQ(single.loads, 1);
        EXPECT_EQ(instance.GetKind(), 5);
        EXPECT_FALSE(instance.UsesAbstractUnits());
        EXPECT_FALSE(instance.IsResizable());
        EXPECT_FALSE(instance.IsEditable());
        EXPECT_FALSE(instance.KeepsDefaultSize());
        EXPECT_TRUE(instance.SupportsCutMarks());
        EXPECT_TRUE(instance.HasMainImage());
        EXPECT_FALSE(instance.HasOrientationVersions());
        EXPECT_FALSE(instance.SupportsOrientationVersions());
        EXPECT_TRUE(instance.IsVersion2Open());
        EXPECT_FALSE(instance.IsModified());
        EXPECT_EQ(instance.GetVersion1Image(true), nullptr);
        const DesignImagePtr clone = instance.GetDefaultImage(true);
        ASSERT_NE(clone, nullptr);
        // Editing a clone keeps the laid-out page as it was, for comparing later and for reuse if
        // the changes are dropped.
        EXPECT_NE(clone, std::static_pointer_cast<jvqImage::IImage>(single.staticPage)) << "the designer edits a clone";
        EXPECT_EQ(clone, instance.GetCurrentImage(true));
        EXPECT_EQ(TweakBlockFrame(clone).cx, 2);
        instance.OpenVersion1();
        EXPECT_TRUE(instance.IsVersion2Open()) << "no rotated version to open";
        EXPECT_TRUE(instance.SaveToOwner());
        EXPECT_FALSE(composites.HasPageTweaks(key)) << "an untouched page stores nothing";
    }
    // With several pages the rotated version exists and opens first, so the default image is
    // version 1 with its block at 4.
    TweakFakePage several(3);
    CThisDesignInstance instance(&doc, key, &several, true);
    TwinCounter twins;
    instance.Attach(&twins);
    EXPECT_TRUE(instance.HasOrientationVersions());
    EXPECT_TRUE(instance.SupportsOrientationVersions());
    EXPECT_TRUE(instance.IsVersion1Open());
    EXPECT_EQ(TweakBlockFrame(instance.GetDefaultImage(true)).cx, 4) << "version 1 is page 0";
    EXPECT_EQ(TweakBlockFrame(instance.GetVersion2Image(true)).cx, 2) << "version 2 is the static page";
    instance.OpenVersion2();
    // Opening the version that is already open must not announce a change, so two calls give one
    // event.
    instance.OpenVersion2();
    EXPECT_EQ(twins.count, 1);
    EXPECT_EQ(instance.GetDefaultImage(true), instance.GetVersion2Image(true));
    // twins is declared after the instance and is destroyed first, so the instance must stop
    // pointing at it here.
    instance.Detach(&twins);
}

TEST_F(TweakPageFixture, SaveStoresEveryChangedVersionAndOnlyThose)
{
    TweakFakePage several(2);
    CThisDesignInstance instance(&doc, key, &several, true);
    // Version 1 is changed and then left for version 2, so a save that looked only at the open
    // version would lose this edit.
    MoveTweakBlock(instance.GetVersion1Image(true), 5);
    EXPECT_TRUE(instance.IsVersionChanged(1));
    EXPECT_FALSE(instance.IsVersionChanged(2));
    instance.OpenVersion2();
    MoveTweakBlock(instance.GetVersion2Image(true), 3);
    // The flag is set by hand because the block is moved directly on the image here, without a
    // window. Saving has to clear it again.
    instance.SetModifiedFlag(true);
    ASSERT_TRUE(instance.SaveToOwner());
    EXPECT_FALSE(instance.IsModified());
    EXPECT_FALSE(instance.IsVersionChanged(1));
    ASSERT_TRUE(composites.HasPageTweaks(key));

    // Stored tweaks are read back by applying them to newly built pages. The static page is passed
    // first and the rotated one second, at 2 and 4 before they are changed.
    auto second = TweakLaidOutPage(2);
    auto first = TweakLaidOutPage(4);
    composites.ApplyPageTweaks(key, second, first);
    EXPECT_EQ(TweakBlockFrame(second).cx, 3) << "the non-rotated edit is stored";
    EXPECT_EQ(TweakBlockFrame(first).cx, 5) << "the rotated edit made while it was open is stored too";
}

TEST_F(TweakPageFixture, SeveralPagesCannotBeTweaked)
{
    TweakFakePage page(0);
    // Called directly rather than through Run, because the refusal returns at once and no window
    // opens.
    RunTweakPageOn(&doc, key, page, false, false, designer, nullptr);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Cannot tweak this page"));
    // The refusal comes before the page's images are loaded.
    EXPECT_EQ(page.loads, 0);
    EXPECT_EQ(RunningFrame(), nullptr);
}

TEST_F(TweakPageFixture, RunDisablesTheMainWindowUndoKeyReachesTheViewAndUnmodifiedCloseStoresNothing)
{
    TweakFakePage page(0);
    Run(page, [&](CTweakPageFrame &frame) {
        EXPECT_FALSE(mainWindow.isEnabled());
        EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tweak Page"));
        EXPECT_EQ(frame.size(), QSize(640, 480));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred in the area free of task bars: the space left over after 640 by 480 is halved on
        // both axes.
        EXPECT_EQ(frame.geometry().topLeft(),
                  QPoint(screen.left() + (screen.width() - 640) / 2, screen.top() + (screen.height() - 480) / 2));
        auto *versions = frame.Bar(2);
        ASSERT_NE(versions, nullptr);
        for (QAction *action : versions->actions())
            EXPECT_FALSE(action->isEnabled()) << "no rotated pages";

        const DesignImagePtr shown = frame.View()->GetDesignImage();
        ASSERT_NE(shown, nullptr);
        CImageCompositeCtrl *canvas = frame.View()->Canvas();
        // The arrow key moves the selected item, so the block is selected and the canvas given the
        // focus first. One press moves it 0.1 inch, from 2 to 2.1.
        canvas->SelectItemOfImage(shown->Find(QStringLiteral("block/0")));
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_Right);
        EXPECT_NEAR(TweakBlockFrame(shown).cx, 2.1, 1e-9);
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_NEAR(TweakBlockFrame(shown).cx, 2.0, 1e-9) << "Ctrl+Z undoes in the view";
        // The tweak opens the designer's dialogs it was handed.
        EXPECT_TRUE(frame.Execute(CDesignFrame::ID_DESIGNER_OPTIONS));
        EXPECT_EQ(designer.calls, QStringList({"options"}));
        auto *design = frame.GetDesign();
        ASSERT_NE(design, nullptr);
        // The flag is cleared so that the close below does not ask about saving, whatever the key
        // press and its undo left in it.
        design->SetModifiedFlag(false);
        frame.close();
    });
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << "an unmodified tweak closes without a question";
    EXPECT_FALSE(composites.HasPageTweaks(key));
    EXPECT_TRUE(mainWindow.isEnabled());
    // Enabling the main window is not enough: it must also become active and have the focus back
    // in the field that had it before.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    EXPECT_EQ(QApplication::focusWidget(), focusEdit);
    EXPECT_EQ(RunningFrame(), nullptr);
}

TEST_F(TweakPageFixture, MainWindowRefusesToCloseWhileTheTweakRunsAndClosesAgainAfter)
{
    // The disabled main window still gets the window manager's close request: answering it
    // would close the job under the running tweak and leave the program without a window.
    TweakFakePage page(0);
    Run(page, [&](CTweakPageFrame &frame) {
        // close() returns false when the window ignores the request. The refusal has to end with
        // the run, which the second close at the bottom checks.
        EXPECT_FALSE(mainWindow.close()) << "a close request to the main window is refused";
        EXPECT_TRUE(mainWindow.isVisible());
        EXPECT_TRUE(frame.isVisible()) << "the tweak goes on";
        EXPECT_EQ(RunningFrame(), &frame);
        frame.close();
    });
    EXPECT_EQ(RunningFrame(), nullptr);
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_TRUE(mainWindow.close()) << "after the run the main window closes as before";
    EXPECT_FALSE(mainWindow.isVisible());
}

TEST_F(TweakPageFixture, ModifiedCloseCancelStaysNoStoresNothingYesStores)
{
    TweakFakePage page(0);
    Run(page, [&](CTweakPageFrame &frame) {
        MoveTweakBlock(frame.View()->GetDesignImage(), 6);
        ASSERT_TRUE(frame.GetDesign()->IsModified());
        // Answers are set just before each close. Cancel must leave both the window and the run as
        // they are, with the main window still disabled.
        dialogs.messageBoxAnswers.assign({IDCANCEL});
        frame.close();
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Template design has not been saved. Save?"));
        // The low four bits of the flags say which buttons the box has; the rest, such as the
        // icon, is masked out.
        EXPECT_EQ(dialogs.messageBoxes[0].flags & 0xF, MB_YESNOCANCEL);
        EXPECT_TRUE(frame.isVisible()) << "Cancel keeps the tweak open";
        EXPECT_FALSE(mainWindow.isEnabled());
        dialogs.messageBoxAnswers.assign({IDNO});
        frame.close();
    });
    EXPECT_FALSE(composites.HasPageTweaks(key)) << "No stores nothing";
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    EXPECT_EQ(QApplication::focusWidget(), focusEdit);

    // The same page serves again: the first run moved only the clone's block, so this one starts
    // from the original at 2.
    Run(page, [&](CTweakPageFrame &frame) {
        MoveTweakBlock(frame.View()->GetDesignImage(), 6);
        dialogs.messageBoxAnswers.assign({IDYES});
        frame.close();
    });
    ASSERT_TRUE(composites.HasPageTweaks(key));
    auto built = TweakLaidOutPage(2);
    // There is no rotated page to change here, so null is passed in its place.
    composites.ApplyPageTweaks(key, built, nullptr);
    EXPECT_EQ(TweakBlockFrame(built).cx, 6) << "the moved block returns through the stored tweaks";
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    EXPECT_EQ(QApplication::focusWidget(), focusEdit);
}

TEST_F(TweakPageFixture, EditsInBothVersionsAreStoredBySaveKeyAndVersionButton)
{
    // Two pages give the run a rotated version, and version 1 is the one open at the start.
    TweakFakePage page(2);
    Run(page, [&](CTweakPageFrame &frame) {
        auto *design = dynamic_cast<CThisDesignInstance *>(frame.GetDesign());
        ASSERT_NE(design, nullptr);
        ASSERT_TRUE(design->IsVersion1Open());
        MoveTweakBlock(frame.View()->GetDesignImage(), 7);
        // The non-rotated version by its button on the Rotation bar.
        QToolBar *rotation = frame.Bar(2);
        QAction *nonRotated = nullptr;
        // The action is found by the command id it carries, so neither its text nor its place on
        // the bar matters.
        for (QAction *action : rotation->actions())
            if (action->data().toInt() == CDesignFrame::ID_VERSION_2)
                nonRotated = action;
        ASSERT_NE(nonRotated, nullptr);
        ASSERT_TRUE(nonRotated->isEnabled());
        QTest::mouseClick(rotation->widgetForAction(nonRotated), Qt::LeftButton);
        EXPECT_TRUE(design->IsVersion2Open());
        EXPECT_TRUE(nonRotated->isChecked());
        // The edit at 7 belongs to version 1. Seeing the block at 2 proves that the view changed
        // to the other image.
        EXPECT_EQ(TweakBlockFrame(frame.View()->GetDesignImage()).cx, 2) << "the view shows version 2";
        MoveTweakBlock(frame.View()->GetDesignImage(), 1.5);
        // One save key stores both versions although only version 2 is open. The close after it
        // then has nothing to ask.
        QTest::keyClick(frame.View()->Canvas(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(design->IsModified()) << "Ctrl+S saved";
        frame.close();
    });
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    auto second = TweakLaidOutPage(2);
    auto first = TweakLaidOutPage(4);
    composites.ApplyPageTweaks(key, second, first);
    EXPECT_EQ(TweakBlockFrame(second).cx, 1.5);
    EXPECT_EQ(TweakBlockFrame(first).cx, 7);
}

TEST_F(TweakPageFixture, WindowPosReopensWhereLeftAndBadOrOffScreenValuesAreMended)
{
    TweakFakePage page(0);
    Run(page, [&](CTweakPageFrame &frame) {
        frame.setGeometry(QRect(40, 50, 500, 400));
        frame.close();
    });
    // Stored as left, top, width and height with spaces between them.
    EXPECT_EQ(GetProfileString(QString::fromLatin1(CTweakPageFrame::kSection), QStringLiteral("WindowPos")),
              QStringLiteral("40 50 500 400"));
    Run(page, [&](CTweakPageFrame &frame) {
        EXPECT_EQ(frame.geometry(), QRect(40, 50, 500, 400)) << "the next tweak opens where the last was left";
        frame.close();
    });

    const QRect screen(0, 0, 1024, 768);
    // On the 1024 by 768 screen the default size starts at (1024 - 640) / 2 = 192 and (768 - 480)
    // / 2 = 144.
    const QRect centred(192, 144, 640, 480);
    // Text that is not exactly four numbers with a positive size falls back to the centred
    // default. Valid ones are moved or shrunk to fit: 5000 becomes 1024 - 300 = 724, 6000 becomes
    // 768 - 200 = 568, and a width of 3000 is cut to 1024 starting at 0.
    const struct {
        const char *stored;
        QRect opens;
    } rows[] = {
        {"", centred},
        {"abc", centred},
        {"10 20 300", centred},
        {"10 20 0 200", centred},
        {"10 20 300 -5", centred},
        {"10 20 300 200 7", centred},
        {"10 20 300 200", QRect(10, 20, 300, 200)},
        {"5000 6000 300 200", QRect(724, 568, 300, 200)},
        {"-900 -900 300 200", QRect(0, 0, 300, 200)},
        {"10 10 3000 200", QRect(0, 10, 1024, 200)},
    };
    for (const auto &r : rows) {
        QRect parsed;
        std::optional<QRect> stored;
        // A value that cannot be parsed leaves stored empty, which is how PlaceWindow is told to
        // use the default.
        if (CTweakPageFrame::ParseWindowPos(QString::fromLatin1(r.stored), parsed))
            stored = parsed;
        EXPECT_EQ(CTweakPageFrame::PlaceWindow(stored, screen), r.opens) << r.stored;
    }
    // A damaged value stored in the profile opens a usable window.
    WriteProfileString(QString::fromLatin1(CTweakPageFrame::kSection), QStringLiteral("WindowPos"),
                       QStringLiteral("abc"));
    Run(page, [&](CTweakPageFrame &frame) {
        EXPECT_EQ(frame.size(), QSize(640, 480));
        frame.close();
    });
}

TEST_F(TweakPageFixture, OnAFirstStartEveryBandLiesInsideTheWindowWithItsPictures)
{
    // No stored layout: the 640-pixel window shows every band whole, the designer's tools
    // bar included, on as many rows as that takes; each button shows its picture.
    WriteProfileBinary(QString::fromLatin1(CTweakPageFrame::kBarsSection), QStringLiteral("BarState"), QByteArray());
    TweakFakePage page(0);
    Run(page, [&](CTweakPageFrame &frame) {
        // Lets pending layout work finish, so the bars are measured where they end up.
        QApplication::processEvents();
        EXPECT_EQ(frame.width(), 640);
        // Compared with an empty list instead of a count, so that a failure prints the names of
        // the bands concerned.
        EXPECT_EQ(BandsNotShownWhole(frame), std::vector<std::string>());
        for (int i = 0; i < 3; ++i) {
            QToolBar *bar = frame.Bar(i);
            ASSERT_NE(bar, nullptr);
            for (QAction *action : bar->actions()) {
                // Separators are actions too, but they have no picture and no tool button.
                if (action->isSeparator())
                    continue;
                EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
                auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << action->text().toStdString();
                // The buttons show no text, so the tooltip is where the user can read the
                // command's name.
                EXPECT_EQ(button->toolTip(), action->text());
            }
        }
        frame.close();
    });
}
