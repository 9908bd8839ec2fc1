// Tweak page in the program's own windows: one tweak at a time with the main window disabled
// (its tool button and command open no second one), the close box and Alt+F4 going through the
// closing rule, the command's loop ending with the window, and File > Exit working after it.

#include "ShellTestSupport.h"

#include "app/MainFrame.h"
#include "app/ScreenFrames.h"
#include "common/AppEvents.h"
#include "composite/CompositeRecords.h"
#include "composite/JobComposites.h"
#include "design/Design.h"
#include "design/DesignCatalog.h"
#include "design/DesignSizes.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/TextObject.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"
#include "screens/forms/CompositeFormFrame.h"
#include "screens/forms/TweakPage.h"
#include "shell/ChildFrame.h"
#include "shell/CommandTarget.h"
#include "shell/MenuResources.h"
#include "tests/design/DesignFixtures.h"
#include "support/Deadline.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// A page and a block made with the designer's New and the composite of a folder of three
// subjects over them. The tweak's rules are not about units: the block is given an inch size
// and inch objects here (the designer makes blocks in abstract units), so that the page draws
// whatever the scaling of abstract blocks into inch pages does.
struct TweakShellTemplates
{
    QTemporaryDir dir;

    TweakShellTemplates()
    {
        LoadDesignDefaultSizes();
        const QString page = dir.filePath(QStringLiteral("Tweak Page.") + DesignKindExtension(5));
        const QString block = dir.filePath(QStringLiteral("Tweak Block.") + DesignKindExtension(6));
        const auto put = [](const DesignImagePtr &image, const std::shared_ptr<jvqImage::IFrameObject> &object,
                            const jvqImage::Frame &frame) {
            image->Add(object, QString(), frame, jvqImage::Placement{1, frame});
        };
        design_fixtures::SaveNewTemplate(5, page, [&](CDesignTemplate &t) {
            const DesignImagePtr image = t.GetCurrentImage(true);
            const jvqImage::TJvqSize size = image->GetSize();
            put(image, jvqImage::CreateArea(jvqImage::AreaKind::SubjectBlocks),
                jvqImage::Frame(size.units, size.width / 2, size.height / 2, size.width * 0.9, size.height * 0.9, 0));
        });
        design_fixtures::SaveNewTemplate(6, block, [&](CDesignTemplate &t) {
            const DesignImagePtr image = t.GetCurrentImage(true);
            image->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 1, 1.25, 0));
            put(image, jvqImage::CreateHolder(jvqImage::HolderKind::Hole),
                jvqImage::Frame(jvqImage::UNITS_INCH, 0.5, 0.5, 0.8, 0.9, 0));
            auto name = jvqImage::CreateTextObject();
            name->SetText(QStringLiteral("@Firstname"));
            put(image, name, jvqImage::Frame(jvqImage::UNITS_INCH, 0.5, 1.125, 1, 0.25, 0));
        });
        GetPageDesignCatalog().Add(QStringLiteral("Tweak Page"), page, QString(), QStringLiteral("Tweak Page"),
                                   QString(), QString(), QString());
        GetBlockDesignCatalog().Add(QStringLiteral("Tweak Block"), block, QString(), QStringLiteral("Tweak Block"),
                                    QString(), QString(), QString());
    }
    ~TweakShellTemplates()
    {
        GetPageDesignCatalog().Clear();
        GetBlockDesignCatalog().Clear();
        ResetDesignDefaultSizes();
    }
};

// Counts the activations of the window it watches.
struct TweakActivations : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++count;
        return false;
    }
};

class TweakPageShellTest : public ProgramShellTest
{
protected:
    void Start()
    {
        StartProgram();
        if (HasFatalFailure())
            return;
        if (!doc->IsOpen()) {
            ASSERT_TRUE(doc->NewFile());
        }
        templates = std::make_unique<TweakShellTemplates>();
        const QString folder = doc->AddFolder(QString(), QStringLiteral("Class 2"), CDetailsValues());
        for (int i = 0; i < 3; ++i)
            doc->AddItem(folder, QString(), CDetailsValues());
        CItemsSet items;
        items.foldersIn.Add(folder);
        key = JobComposites::Of(*doc).AddComposite(QStringLiteral("Class 2 photo"), folder, items);
        COMPOSITE_DESIGNS designs;
        designs.pageTemplate = QStringLiteral("Tweak Page");
        designs.blockTemplate = QStringLiteral("Tweak Block");
        JobComposites::Of(*doc).SetCompositeDesigns(key, designs);
        doc->SetModified(false);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->SetMode(ModeForms);
        forms = dynamic_cast<CCompositeFormFrame *>(frame->ModeFrame(ModeForms));
        ASSERT_NE(forms, nullptr);
        forms->SetSelection(ID_LIST(std::vector<QString>{key}));
        QApplication::processEvents();
    }
    ~TweakPageShellTest() override
    {
        StopProgram();
        templates.reset();
    }

    QAction *TweakButton() const
    {
        for (QAction *action : forms->ToolBar()->actions())
            if (action->data().toInt() == CCompositeFormFrame::ID_TWEAK_PAGE)
                return action;
        return nullptr;
    }
    /// The form pages' Tweak page tool button, enabled for the selected composite; null when
    /// there is none or it stays disabled.
    QWidget *TweakToolButton() const
    {
        QAction *tweak = TweakButton();
        if (!tweak)
            return nullptr;
        RaiseIdleTimeEvent(); // the showing mode's tool bar follows the selection at idle time
        QApplication::processEvents();
        return tweak->isEnabled() ? forms->ToolBar()->widgetForAction(tweak) : nullptr;
    }
    /// The one tweak window open, shown on the screen; null unless exactly one is.
    static CTweakPageFrame *TheOpenTweak()
    {
        const std::vector<CTweakPageFrame *> open = OpenTweaks();
        return open.size() == 1 && QTest::qWaitForWindowExposed(open[0]) ? open[0] : nullptr;
    }
    /// Clicks the tweak button, which returns when the tweak's loop has ended. A loop that
    /// never ends (a second tweak opened over the first, a close refused) would hang the run:
    /// after a generous while the run ends with the reason instead.
    static void ClickUntilTheTweakEnds(QWidget *button)
    {
        QTimer hang;
        hang.setSingleShot(true);
        QObject::connect(&hang, &QTimer::timeout, [] {
            std::fprintf(stderr, "Tweak page: the command's loop did not end after its window was closed\n");
            std::fflush(nullptr);
            std::_Exit(1);
        });
        hang.start(60000);
        QTest::mouseClick(button, Qt::LeftButton);
        hang.stop();
    }
    /// Starts the program, opens the tweak with its tool button and runs inTweak on its window
    /// (with the button) once it shows. Returns when the tweak's loop has ended, a tweak that a
    /// failure left open closed (No to its question), and checks that none stays open; false
    /// (a failure) when the program did not start or offers no tweak button.
    bool RunInTheTweak(const std::function<void(CTweakPageFrame *tweakFrame, QWidget *button)> &inTweak)
    {
        Start();
        if (HasFatalFailure())
            return false;
        QWidget *button = TweakToolButton();
        if (!button) {
            ADD_FAILURE() << "no enabled Tweak page tool button";
            return false;
        }

        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            CTweakPageFrame *tweakFrame = TheOpenTweak();
            ASSERT_NE(tweakFrame, nullptr);
            inTweak(tweakFrame, button);
        });
        ClickUntilTheTweakEnds(button);
        // The click returns only when the command's loop has ended.
        const bool ranInTheLoop = ran;
        QApplication::processEvents(); // a tweak that never opened: the check above runs and fails here
        EXPECT_TRUE(ranInTheLoop) << "the tweak window opened and its loop ran";
        if (!OpenTweaks().empty()) {
            // A failure above left it open: end it so the test ends.
            dialogs.messageBoxAnswers.assign({IDNO});
            OpenTweaks()[0]->close();
        }
        EXPECT_TRUE(OpenTweaks().empty());
        return true;
    }
    static std::vector<CTweakPageFrame *> OpenTweaks()
    {
        std::vector<CTweakPageFrame *> open;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *tweak = dynamic_cast<CTweakPageFrame *>(w); tweak && tweak->isVisible())
                open.push_back(tweak);
        return open;
    }

    std::unique_ptr<TweakShellTemplates> templates;
    CCompositeFormFrame *forms = nullptr;
    QString key;
};

TEST_F(TweakPageShellTest, OneTweakAtATimeClosedByItsCloseBoxAndAltF4ThroughTheClosingRuleThenExitEnds)
{
    const bool ran = RunInTheTweak([&](CTweakPageFrame *tweakFrame, QWidget *button) {
        EXPECT_FALSE(frame->isEnabled()) << "the program's main window is disabled while the tweak runs";
        EXPECT_TRUE(tweakFrame->isEnabled());
        EXPECT_FALSE(button->isEnabled());

        // Neither the tool button nor the command opens a second tweak.
        QTest::mouseClick(button, Qt::LeftButton);
        ExecuteCommand(*forms, CCompositeFormFrame::ID_TWEAK_PAGE);
        QApplication::processEvents();
        EXPECT_EQ(OpenTweaks().size(), 1u);

        // The close box on a changed page asks; Cancel keeps the tweak.
        ASSERT_NE(tweakFrame->GetDesign(), nullptr);
        tweakFrame->GetDesign()->SetModifiedFlag(true);
        dialogs.messageBoxAnswers.assign({IDCANCEL});
        tweakFrame->close();
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Template design has not been saved. Save?"));
        EXPECT_TRUE(tweakFrame->isVisible()) << "Cancel keeps the tweak open";

        // Alt+F4 asks the same; No closes it without storing.
        tweakFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tweakFrame));
        dialogs.messageBoxAnswers.assign({IDNO});
        QTest::keyClick(tweakFrame, Qt::Key_F4, Qt::AltModifier);
        EXPECT_EQ(dialogs.messageBoxes.size(), 2u);
    });
    if (!ran)
        return;
    EXPECT_FALSE(IsTweakPageRunning());
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_FALSE(JobComposites::Of(*doc).HasPageTweaks(key)) << "No stored nothing";
    EXPECT_FALSE(GetProfileString(QString::fromLatin1(CTweakPageFrame::kSection), QStringLiteral("WindowPos")).isEmpty())
        << "the tweak window's place was kept";

    // File > Exit now closes the program's window.
    doc->SetModified(false);
    EXPECT_TRUE(ExecuteCommand(*frame, ID_APP_EXIT));
    QApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(TweakPageShellTest, TheTweakWindowIsOwnedByTheMainWindowAndComesBackWhenTheMainWindowIsActivated)
{
    const bool ran = RunInTheTweak([&](CTweakPageFrame *tweakFrame, QWidget *) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(tweakFrame));
        // Owned: a window of the dialog kind whose owner is the main window, as the window
        // system keeps such a window above its owner.
        EXPECT_TRUE(tweakFrame->isWindow());
        EXPECT_EQ(tweakFrame->windowType(), Qt::Dialog);
        EXPECT_EQ(tweakFrame->parentWidget(), frame);
        ASSERT_NE(tweakFrame->windowHandle(), nullptr);
        EXPECT_EQ(tweakFrame->windowHandle()->transientParent(), frame->windowHandle());
        EXPECT_FALSE(frame->isEnabled());
        EXPECT_TRUE(tweakFrame->isEnabled()) << "the disabled owner leaves the tweak working";

        // The greyed main window activated (clicked, or switched to): the tweak comes back.
        TweakActivations mainActivations;
        frame->installEventFilter(&mainActivations);
        frame->activateWindow();
        WaitUntil([&] { return mainActivations.count > 0 && QApplication::activeWindow() == tweakFrame; },
                  std::chrono::seconds(2));
        frame->removeEventFilter(&mainActivations);
        EXPECT_GT(mainActivations.count, 0) << "the main window was activated";
        EXPECT_EQ(QApplication::activeWindow(), tweakFrame);
        EXPECT_TRUE(tweakFrame->isVisible());

        // Its keys still work in it: Alt+F4 ends the tweak.
        dialogs.messageBoxAnswers.assign({IDNO});
        QTest::keyClick(tweakFrame, Qt::Key_F4, Qt::AltModifier);
    });
    if (!ran)
        return;
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(QApplication::activeWindow(), frame) << "the main window is active again after the tweak";
}

} // namespace
