/*
 * Exercises the main window through key presses, menu actions and direct command calls. Most tests
 * begin with Start, which builds the program with a factory that puts a SpyFrame in each mode; the
 * spies append what they are asked to do to one log kept by the fixture. Tests then compare that
 * log, the counters of the test document or the recorded message boxes with what they expect.
 * Start has to run before app or frame is used; only the pruning test does without it, as it works
 * on plain item lists.
 */
#include "ShellTestSupport.h"

#include "app/MainFrame.h"
#include "document/Document.h"
#include "export/wizard/ExportWizardCommand.h"
#include "shell/ShellEvents.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The spy frames' own command: every mode answers it, and each also answers it plus its mode.
constexpr int kTestCommand = 40000;

// A mode frame that records what the main frame asks of it and answers one command.
class SpyFrame : public CChildFrame
{
public:
    // The log is held by reference, so it must outlive the frame. Modes run from 1 to 6, which
    // gives the own commands 40001 to 40006 beside the shared 40000.
    SpyFrame(int mode, QWidget *parent, QStringList &log) : CChildFrame(parent), m_mode(mode), m_log(log)
    {
        // Every mode answers kTestCommand (shared) and its own kTestCommand + mode.
        OnCommand(kTestCommand, [this] { m_log << QStringLiteral("shared:%1").arg(m_mode); });
        // Only one frame answers each of these numbers, so a logged "own:2" proves that the Images
        // frame got the command, whichever frame was active.
        OnCommand(kTestCommand + mode, [this] { m_log << QStringLiteral("own:%1").arg(m_mode); });
    }
    int GetMenuId() const override
    {
        // Ordered by mode number, not by the order of the Mode menu: Poses is 3 and Match is 4.
        // The mode must lie in 1 to 6, as it indexes the table after one is subtracted.
        static const int ids[6] = {IDR_DETAILS_MENU, IDR_IMAGES_MENU, IDR_POSES_MENU, IDR_MATCH_MENU, IDR_FORMS_MENU, IDR_DESIGN_MENU};
        return ids[m_mode - 1];
    }
    void OnActivateMode() override { m_log << QStringLiteral("activate:%1").arg(m_mode); }
    void OnDeactivateMode() override { m_log << QStringLiteral("deactivate:%1").arg(m_mode); }
    void OnReactivate() override { m_log << QStringLiteral("reactivate:%1").arg(m_mode); }

private:
    int m_mode;
    // Shared by all the spies, so calls to different frames appear in the order in which they
    // happened.
    QStringList &m_log;
};

class MainFrameTest : public ShellTest
{
protected:
    // Builds and starts the program for one test. The adjust hook runs after the spy factory is
    // set, so a test can replace that factory as well as any other part of the environment.
    void Start(std::function<void(CTamonEXE::Environment &)> adjust = {})
    {
        auto env = Environment();
        env.frameFactory = [this](int mode, IShellDocument &, QWidget *parent) -> CChildFrame * {
            return new SpyFrame(mode, parent, log);
        };
        if (adjust)
            adjust(env);
        // The environment is moved into the program, so changes to env have no effect after this
        // line.
        app = std::make_unique<CTamonEXE>(std::move(env));
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        // Key sends to the focused widget, and Qt reports one only within the active window, so
        // the frame is made active here.
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        // Drops what start-up logged, which lets the tests compare the whole log with an exact
        // list.
        log.clear();
    }
    // Shuts the program down while the fixture's members still exist. The pointer is null in a
    // test that never called Start.
    ~MainFrameTest() override
    {
        if (app)
            app->ExitInstance();
    }

    // Titles come in bar order and keep their ampersands, so expected values must contain them
    // too.
    QStringList MenuTitles() const
    {
        QStringList titles;
        for (QAction *action : frame->menuBar()->actions())
            titles << action->text();
        return titles;
    }
    // Finds a top-level menu by its exact title, ampersand included. It gives null when the
    // current bar has no such menu, so callers assert on the result first.
    QMenu *Menu(const QString &title) const
    {
        for (QAction *action : frame->menuBar()->actions())
            if (action->text() == title)
                return action->menu();
        return nullptr;
    }
    // Lists a menu's entries in order with a dash for each separator, so one list comparison
    // covers texts, order and grouping.
    static QStringList Texts(QMenu *menu)
    {
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // With no focused widget the key goes to the active mode frame, so a shortcut is still
        // pressed inside the window.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : frame->ActiveFrame();
        QTest::keyClick(target, key, mods);
    }

    // Declared before app and therefore destroyed after it, which keeps the spies' reference valid
    // while the program is torn down.
    QStringList log;
    std::unique_ptr<CTamonEXE> app;
    // Borrowed from the program, and null until Start has succeeded.
    CMainFrame_Quorvantelle *frame = nullptr;
};

// Start-up shows Images and F4 comes first in the table, so each of the six keys causes a real
// switch; F5 straight away would only reactivate.
TEST_F(MainFrameTest, ModeKeysSwitchModesAndMenus)
{
    Start();
    EXPECT_EQ(frame->CurrentMode(), ModeImages);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int mode;
    } cases[] = {{Qt::Key_F4, Qt::NoModifier, 1}, {Qt::Key_F5, Qt::NoModifier, 2}, {Qt::Key_F6, Qt::NoModifier, 3},
                 {Qt::Key_F5, Qt::ShiftModifier, 4}, {Qt::Key_F7, Qt::NoModifier, 5}, {Qt::Key_F8, Qt::NoModifier, 6}};
    for (const Case &c : cases) {
        Key(c.key, c.mods);
        EXPECT_EQ(frame->CurrentMode(), c.mode);
        EXPECT_TRUE(frame->ModeFrame(c.mode)->isVisible());
        // Exactly one mode frame may be visible after a switch.
        for (int other = 1; other <= 6; ++other)
            if (other != c.mode) {
                EXPECT_FALSE(frame->ModeFrame(other)->isVisible());
            }
        const QStringList titles = MenuTitles();
        // Guards the index arithmetic below, which reaches back to the third title from the end.
        ASSERT_GE(titles.size(), 3);
        // Mode and Help close the bar in every mode, whatever menus the mode brings itself. Chroma
        // key stands directly before them and appears in Images only.
        EXPECT_EQ(titles.mid(titles.size() - 2), (QStringList{QStringLiteral("&Mode"), QStringLiteral("&Help")}));
        EXPECT_EQ(titles.contains(QStringLiteral("Chroma &key")), c.mode == ModeImages);
        if (c.mode == ModeImages) {
            EXPECT_EQ(titles[titles.size() - 3], QStringLiteral("Chroma &key"));
        }
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Quorvantelle - <untitled>"));

        frame->UpdateMenus();
        QMenu *modeMenu = Menu(QStringLiteral("&Mode"));
        ASSERT_NE(modeMenu, nullptr);
        const QStringList expected{QStringLiteral("&Details\tF4"), QStringLiteral("&Images\tF5"), QStringLiteral("&Match\tShift+F5"),
                                   QStringLiteral("&Poses\tF6"), QStringLiteral("&Form pages\tF7"),
                                   QStringLiteral("&Template designer\tF8")};
        EXPECT_EQ(Texts(modeMenu), expected);
        // The menu lists Match before Poses.
        static const int position[7] = {0, 0, 1, 3, 2, 4, 5};
        // Exactly one entry is checked. For Match, mode 4, position gives 2, the third entry; for
        // Poses, mode 3, it gives 3. Slot 0 of the table is unused because modes start at 1.
        for (int i = 0; i < modeMenu->actions().size(); ++i)
            EXPECT_EQ(modeMenu->actions()[i]->isChecked(), i == position[c.mode]) << i;
        // Texts carry their keys as labels only.
        for (QAction *action : modeMenu->actions())
            EXPECT_TRUE(action->shortcut().isEmpty());
    }
}

// Pressing the key of the mode already shown must not run a deactivate and activate pair, only a
// reactivate.
TEST_F(MainFrameTest, ChoosingTheActiveModeOnlyReactivatesIt)
{
    Start();
    Key(Qt::Key_F5);
    EXPECT_EQ(log, QStringList{QStringLiteral("reactivate:2")});
    EXPECT_EQ(frame->CurrentMode(), ModeImages);
    Key(Qt::Key_F4);
    // The log was not cleared in between, so the first entry is still there. The old frame is told
    // to leave before the new one is told to enter.
    EXPECT_EQ(log, (QStringList{QStringLiteral("reactivate:2"), QStringLiteral("deactivate:2"), QStringLiteral("activate:1")}));
}

// Tries the pruning with and without colour management, and with the lab item present or already
// taken out.
TEST_F(MainFrameTest, FileMenuPruning)
{
    struct Case {
        bool icm;
        bool lab;
    } cases[] = {{true, true}, {false, true}, {false, false}, {true, false}};
    for (const Case &c : cases) {
        // A fresh copy for each case, since the pruning edits the list in place.
        std::vector<MenuItemDef> items = ApplicationFileMenu().items;
        if (!c.lab)
            items.erase(std::find_if(items.begin(), items.end(), [](const MenuItemDef &i) { return i.id == ID_SEND_TO_LAB; }));
        // Where the lab item stood between two separators, two would now meet.
        const std::vector<MenuItemDef> before = items;
        PruneFileMenu(items, c.icm);
        bool colour = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_NE(items[i].id, ID_SEND_TO_LAB);
            colour |= items[i].id == ID_COLOR_MANAGEMENT;
            // Checked only where the pruning itself took the lab item out. In the other cases the
            // test removed it and may have left two separators side by side.
            if (c.lab && i + 1 < items.size()) {
                EXPECT_FALSE(items[i].IsSeparator() && items[i + 1].IsSeparator());
            }
        }
        EXPECT_EQ(colour, c.icm);
        if (!c.lab) {
            // Without a lab item only colour management may go.
            EXPECT_EQ(items.size(), before.size() - (c.icm ? 0 : 1));
        }
    }
    // A menu where the lab item sits alone between separators loses one of them.
    using M = MenuItemDef;
    std::vector<MenuItemDef> small{M::Command(1, QStringLiteral("a")), M::Separator(), M::Command(ID_SEND_TO_LAB, QStringLiteral("Send to &lab ...")),
                                   M::Separator(), M::Command(2, QStringLiteral("b"))};
    // Five entries shrink to three: the lab item goes and takes one of its two separators along,
    // leaving a, separator, b.
    PruneFileMenu(small, true);
    ASSERT_EQ(small.size(), 3u);
    EXPECT_TRUE(small[1].IsSeparator());
}

// Checks that the pruning also reaches the real window's menu, here on a system said to have no
// colour management. Options stays, so the menu was not simply emptied.
TEST_F(MainFrameTest, FileMenuOfTheWindowHasNoLabItem)
{
    Start([](CTamonEXE::Environment &env) { env.icmSupported = [] { return false; }; });
    QMenu *file = Menu(QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    const QStringList texts = Texts(file);
    EXPECT_FALSE(texts.contains(QStringLiteral("Send to &lab ...")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Color management ...")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Opt&ions ...")));
    for (int i = 0; i + 1 < texts.size(); ++i)
        EXPECT_FALSE(texts[i] == QStringLiteral("-") && texts[i + 1] == QStringLiteral("-"));
}

// A command goes to the active frame first. Images also answers its own command while inactive,
// but Poses does not.
TEST_F(MainFrameTest, CommandRouting)
{
    Start();
    Key(Qt::Key_F4); // Details active
    log.clear();
    EXPECT_TRUE(ExecuteCommand(*frame, kTestCommand));
    // Details is active and has no handler for 40002, so the command reaches the hidden Images
    // frame and logs "own:2".
    EXPECT_TRUE(ExecuteCommand(*frame, kTestCommand + ModeImages));
    EXPECT_FALSE(ExecuteCommand(*frame, kTestCommand + ModePoses));
    EXPECT_EQ(log, (QStringList{QStringLiteral("shared:1"), QStringLiteral("own:2")}));
    // The query has to agree with the refused execution above, so that a menu entry for the
    // command would be greyed.
    EXPECT_FALSE(QueryCommand(*frame, kTestCommand + ModePoses).enabled);

    Key(Qt::Key_F6); // Poses active: its own commands arrive.
    log.clear();
    EXPECT_TRUE(ExecuteCommand(*frame, kTestCommand + ModePoses));
    EXPECT_TRUE(ExecuteCommand(*frame, kTestCommand));
    EXPECT_EQ(log, (QStringList{QStringLiteral("own:3"), QStringLiteral("shared:3")}));
}

// The spies register no handler for opening a file, so Ctrl+O passes the active frame and runs the
// document's handler, exactly once.
TEST_F(MainFrameTest, DocumentCommandsComeAfterTheActiveFrame)
{
    Start();
    int documentRuns = 0;
    document->commands.OnCommand(CTheDocument::ID_FILE_OPEN, [&] { ++documentRuns; });
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(documentRuns, 1);
}

// A frozen job blocks both the Exit command and a close of the window.
TEST_F(MainFrameTest, ExitIsRefusedWhileTheJobIsFrozen)
{
    Start();
    document->frozen = true;
    EXPECT_FALSE(QueryCommand(*frame, ID_APP_EXIT).enabled);
    EXPECT_FALSE(ExecuteCommand(*frame, ID_APP_EXIT));
    EXPECT_TRUE(frame->isVisible());
    // The refusal comes before the save question, so the user is not asked about a job that cannot
    // be closed anyway.
    EXPECT_EQ(document->saveModifiedCalls, 0);
    // A close request is ignored too.
    frame->close();
    EXPECT_TRUE(frame->isVisible());
}

// Busy covers the menu bar, all six mode frames and closing, and lifting it must restore every one
// of them.
TEST_F(MainFrameTest, BusyGreysMenusAndEveryModeFrame)
{
    Start();
    frame->SetBusy(true);
    for (QAction *action : frame->menuBar()->actions())
        EXPECT_FALSE(action->isEnabled());
    for (int mode = 1; mode <= 6; ++mode)
        EXPECT_FALSE(frame->ModeFrame(mode)->isEnabled()) << mode;
    // close returns false when the window ignores the request, so busy also keeps the window open.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    // A mode switch while busy keeps the new bar greyed.
    frame->SetMode(ModeDetails);
    // The bar is fetched anew here, because the switch has put another one in place.
    for (QAction *action : frame->menuBar()->actions())
        EXPECT_FALSE(action->isEnabled());

    frame->SetBusy(false);
    for (QAction *action : frame->menuBar()->actions())
        EXPECT_TRUE(action->isEnabled());
    for (int mode = 1; mode <= 6; ++mode)
        EXPECT_TRUE(frame->ModeFrame(mode)->isEnabled());
}

// Writes its flag into each exiting event and lets other events pass. It assigns the value, so
// with veto false it would also clear a veto set by an earlier listener.
class Vetoer : public EventSink
{
public:
    int32_t OnEvent(EventSource *, Event *event) override
    {
        if (auto *exiting = EventAs<ExitingEvent>(event))
            exiting->veto = veto;
        return 0;
    }
    bool veto = true;
};

// Goes through the points at which a close can be stopped. The job's own close is reached only
// when neither the save question nor a listener has refused.
TEST_F(MainFrameTest, CloseAsksTheJobAndListeners)
{
    Start();
    // Cancel on "save it now?".
    document->saveModifiedResult = false;
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(document->closeCalls, 0);

    document->saveModifiedResult = true;
    {
        // The inner block ends the vetoer's life before the later closes, which have to get past
        // the listeners.
        Vetoer vetoer;
        AppEventSource().Attach(&vetoer);
        EXPECT_FALSE(frame->close());
        EXPECT_EQ(document->closeCalls, 0);
    }
    // The job cannot be closed (its save failed): window and job stay.
    document->closeResult = false;
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    // The count rises to one only now, which shows that the two earlier refusals never tried to
    // close the job.
    EXPECT_EQ(document->closeCalls, 1);

    document->closeResult = true;
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(frame->isVisible());
}

// Counts idle calls and asks for another one as long as requests is above zero. With requests at
// zero it leaves the event alone, and the calls can run out.
class IdleCounter : public EventSink
{
public:
    int32_t OnEvent(EventSource *, Event *event) override
    {
        if (auto *idle = EventAs<IdleTimeEvent>(event)) {
            ++count;
            if (requests > 0) {
                --requests;
                idle->moreIdle = 1;
            }
        }
        return 0;
    }
    int count = 0;
    int requests = 0;
};

TEST_F(MainFrameTest, IdleCallsGoOnWhileRequestedAndThenStop)
{
    Start();
    IdleCounter counter;
    AppEventSource().Attach(&counter);
    // Start-up's own window events ask for idle calls; on a busy machine they can trickle in
    // for a while. Once they are done, a quiet spell brings no idle call at all.
    QElapsedTimer clock;
    clock.start();
    // The count restarts with each round, so the loop ends at the first 300 ms without an idle
    // call, or after about 20 seconds.
    do {
        counter.count = 0;
        Spin(300);
    } while (counter.count != 0 && clock.elapsed() < 20000);
    EXPECT_EQ(counter.count, 0);
    EXPECT_FALSE(frame->IdleTimerRunning());

    counter.requests = 3;
    // A single key press has to set the idle calls going again after the quiet spell.
    QTest::keyClick(frame->ActiveFrame(), Qt::Key_A);
    clock.restart();
    // Waits for both conditions: the requests may be used up while the timer still has the last
    // call to make.
    while ((counter.requests > 0 || frame->IdleTimerRunning()) && clock.elapsed() < 20000)
        Spin(50);
    // Calls one to three each ask for more and the fourth asks for nothing, which makes four.
    // Other window events may add some, hence no exact count.
    EXPECT_GE(counter.count, 4);
    EXPECT_EQ(counter.requests, 0);
    EXPECT_FALSE(frame->IdleTimerRunning());
    const int settled = counter.count;
    Spin(300);
    EXPECT_EQ(counter.count, settled);
}

// The program folder named in the message does not exist, so Help offers no quick start entry.
TEST_F(MainFrameTest, HelpWithoutFilesBesideTheProgram)
{
    Start();
    QMenu *help = Menu(QStringLiteral("&Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(Texts(help), (QStringList{QStringLiteral("User &manual ..."), QStringLiteral("-"), QStringLiteral("&About Quorvantelle ...")}));
    // The command counts as carried out although the manual is missing; the user learns of it from
    // the one message box.
    EXPECT_TRUE(ExecuteCommand(*frame, ID_HELP_MANUAL));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              QStringLiteral("Cannot find the user manual file. Please download it from our web site and copy it to:\n\n/nonexistent-program-folder/"));
}

TEST_F(MainFrameTest, ModeFramesPaintTheirArea)
{
    // Without a factory the program makes its own mode frames, which are the ones whose painting
    // matters here.
    Start([](CTamonEXE::Environment &env) { env.frameFactory = nullptr; });
    frame->resize(900, 600);
    QImage image(frame->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    frame->render(&image);
    // The image holds the whole window, so the frame's rectangle is mapped into window coordinates
    // first.
    const QRect area(frame->ActiveFrame()->mapTo(frame, QPoint(0, 0)), frame->ActiveFrame()->size());
    ASSERT_FALSE(area.isEmpty());
    // The mode frame covers its whole area: no pixel of the fill colour survives there.
    int untouched = 0;
    // Samples every seventh pixel in both directions, which keeps the loop short and still finds a
    // larger unpainted patch.
    for (int y = area.top(); y <= area.bottom(); y += 7)
        for (int x = area.left(); x <= area.right(); x += 7)
            untouched += image.pixel(x, y) == QColor(Qt::magenta).rgb();
    EXPECT_EQ(untouched, 0);
    EXPECT_EQ(frame->ActiveFrame()->objectName(), QStringLiteral("Images"));
}

} // namespace

TEST_F(MainFrameTest, HoveringACommandShowsItsPromptInTheStatusBar)
{
    Start();
    struct Case {
        int id;
        const char *prompt;
        const char *tip; // null: the menu text's own
    } cases[] = {{CTheDocument::ID_FILE_PROPERTIES, "Edit file properties", nullptr},
                 {ID_OPTIONS, "Edit program options", nullptr},
                 {ID_APP_EXIT, "Quit the application", nullptr},
                 {ID_EXPORT, "Export file details & images", "Export"}};
    // An entry is found by the command id in its action data, so the test does not depend on menu
    // texts. Only entries directly in a top-level menu are searched.
    for (const Case &c : cases) {
        QAction *found = nullptr;
        for (QAction *top : frame->menuBar()->actions())
            if (top->menu())
                for (QAction *action : top->menu()->actions())
                    if (action->data().toInt() == c.id)
                        found = action;
        ASSERT_NE(found, nullptr) << c.id;
        // Clears the previous case's prompt, so an action that sets none cannot pass by accident.
        frame->statusBar()->clearMessage();
        found->hover();
        EXPECT_EQ(frame->statusBar()->currentMessage(), QString::fromLatin1(c.prompt)) << c.id;
        if (c.tip) {
            EXPECT_EQ(found->toolTip(), QString::fromLatin1(c.tip)) << c.id;
        }
    }
}

// With the quick start file beside the program the Help menu offers it, and its prompt is
// spelt right.
TEST_F(MainFrameTest, TheQuickStartPromptReadsGuide)
{
    QTemporaryDir folder;
    // The name is the last part of the program path, "prog", followed by "QuickStart.hlp". An
    // empty file is enough to make the entry appear.
    QFile help(folder.filePath(QStringLiteral("progQuickStart.hlp")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    Start([&](CTamonEXE::Environment &env) { env.programPath = folder.filePath(QStringLiteral("prog")); });
    QAction *found = nullptr;
    for (QAction *top : frame->menuBar()->actions())
        if (top->menu())
            for (QAction *action : top->menu()->actions())
                if (action->data().toInt() == ID_HELP_QUICK_START)
                    found = action;
    ASSERT_NE(found, nullptr);
    frame->statusBar()->clearMessage();
    found->hover();
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Open quick start guide"));
}
