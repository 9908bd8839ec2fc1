/*
 * Starts and ends the application on a document double and an in-memory settings store, and checks
 * what start-up decides, shows and writes back. A test first sets up the stored settings, the
 * screen size or the answers of the next document, because Start reads them while it builds and
 * initialises the application. Stop then runs the exit path, and the saved values are read from
 * the store after it. Several tests start twice on one store to see what survives. Options, window
 * state and the settings tables live outside the application object, so tests that depend on them
 * reset or restore them.
 */
#include "ShellTestSupport.h"

#include "shell/ShellEvents.h"
#include "controls/ControlCommon.h"
#include "common/AppEvents.h"
#include "screens/poses/Poses.h"

#include <QGuiApplication>
#include <QScreen>

#include <QMenu>
#include <QRegularExpression>
#include <QMenuBar>
#include <QTemporaryDir>

namespace {

const QString kScreenMessage = QStringLiteral(
    "Screen area must be at least 800x600 pixels for this application to run. You can adjust this under display properties "
    "in Control Panel.");

class StartupTest : public ShellTest
{
protected:
    bool Start(QStringList arguments = {})
    {
        auto env = Environment(std::move(arguments));
        // A default QSize is invalid, so a test that sets no screen keeps the 1280 x 1024 of the
        // base environment.
        if (screen.isValid())
            env.screen = screen;
        env.showCommand = showCommand;
        app = std::make_unique<CTamonEXE>(std::move(env));
        return app->InitInstance();
    }
    // Runs the exit path even when InitInstance returned false, since the application object still
    // exists then. A second call does nothing because the pointer is empty.
    void Stop()
    {
        if (app)
            app->ExitInstance();
        app.reset();
    }
    // Runs before the base fixture is torn down, so the exit path still finds the settings store
    // and the recorded dialogs.
    ~StartupTest() override { Stop(); }

    QSize screen;
    int showCommand = 1;
    std::unique_ptr<CTamonEXE> app;
};

TEST_F(StartupTest, ScreenTooSmallRefusesAndWritesNothing)
{
    struct Case {
        QSize size;
        // Both limits are inclusive and checked separately: 600 rows are enough and 599 are not,
        // and 799 columns fail however high the screen is.
        bool starts;
    } cases[] = {{{1024, 600}, true}, {{1024, 599}, false}, {{799, 1200}, false}};
    for (const Case &c : cases) {
        // A store for each case, so a section found below was written by this case and not by an
        // earlier one.
        ScopedAppSettings fresh;
        dialogs.messageBoxes.clear();
        screen = c.size;
        EXPECT_EQ(Start(), c.starts) << c.size.width() << "x" << c.size.height();
        // Stopping before the checks brings the exit path in as well: a refused start must leave
        // the store empty even after ExitInstance.
        Stop();
        if (c.starts) {
            EXPECT_TRUE(dialogs.messageBoxes.empty());
            EXPECT_TRUE(fresh.store().SectionExists(QStringLiteral("Settings")));
        } else {
            ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
            EXPECT_EQ(dialogs.messageBoxes[0].text, kScreenMessage);
            EXPECT_TRUE(fresh.store().SubSections(QString()).isEmpty());
        }
    }
}

TEST_F(StartupTest, WithoutAFileANewJobStartsUnlessFileOnNew)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(document->newJobs, 1);
    EXPECT_EQ(app->MainFrame()->windowTitle(), QStringLiteral("Quorvantelle - <untitled>"));
    EXPECT_TRUE(app->MainFrame()->isVisible());
    Stop();

    // The setting is read during the next start. That start makes a new document double, so the
    // count of new jobs begins at 0 again.
    settings.store().SetDWord(QStringLiteral("Settings"), QStringLiteral("FileOnNew"), 1);
    ASSERT_TRUE(Start());
    EXPECT_EQ(document->newJobs, 0);
    EXPECT_EQ(app->MainFrame()->windowTitle(), QStringLiteral("Quorvantelle"));
}

class SwitchRecorder : public EventSink
{
public:
    int32_t OnEvent(EventSource *, Event *event) override
    {
        if (auto *param = EventAs<CmdLineParamEvent>(event)) {
            auto *frame = CTamonEXE::Instance() ? CTamonEXE::Instance()->MainFrame() : nullptr;
            // Adds a mark when the main window is already showing. A plain "a" in the list
            // therefore proves that the switch was announced before the window appeared.
            seen << param->param + (frame && frame->isVisible() ? QStringLiteral("+visible") : QString());
        }
        return 0;
    }
    QStringList seen;
};

TEST_F(StartupTest, NamedJobOpensAndSwitchesAreAnnouncedBeforeShowing)
{
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("school.vqk"));
    QFile(job).open(QIODevice::WriteOnly);
    SwitchRecorder recorder;
    AppEventSource().Attach(&recorder);
    ASSERT_TRUE(Start({job, QStringLiteral("-a"), QStringLiteral("/b")}));
    EXPECT_EQ(document->openedPaths, QStringList{job});
    EXPECT_EQ(document->newJobs, 0);
    EXPECT_EQ(app->MainFrame()->windowTitle(), QStringLiteral("Quorvantelle - ") + job);
    // The leading "-" or "/" is taken off before a switch is announced.
    EXPECT_EQ(recorder.seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(StartupTest, SlashArgumentNamingAnExistingFileIsTheJob)
{
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("a.vqk"));
    // The file has to exist: where full paths begin with "/", that alone tells a job from a
    // switch. "/nonexistent/x" names no file, so it is announced as a switch without its first
    // slash.
    QFile(job).open(QIODevice::WriteOnly);
    SwitchRecorder recorder;
    AppEventSource().Attach(&recorder);
    ASSERT_TRUE(Start({QStringLiteral("/nonexistent/x"), job}));
    EXPECT_EQ(document->openedPaths, QStringList{job});
    EXPECT_EQ(recorder.seen, QStringList{QStringLiteral("nonexistent/x")});
}

TEST_F(StartupTest, JobThatThrowsIsReportedAndANewJobStarts)
{
    // Set before Start, because the factory copies these answers into the document it makes. The
    // message expected below is the text of the exception that the double throws.
    nextDoc.openThrows = true;
    ASSERT_TRUE(Start({QStringLiteral("broken.vqk")}));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("The job file is damaged."));
    EXPECT_EQ(document->newJobs, 1);
    EXPECT_EQ(app->MainFrame()->windowTitle(), QStringLiteral("Quorvantelle - <untitled>"));
}

TEST_F(StartupTest, JobThatCannotBeOpenedEndsTheProgram)
{
    // Returning false is treated differently from throwing: the start fails, and no new job is
    // made in its place.
    nextDoc.openResult = false;
    EXPECT_FALSE(Start({QStringLiteral("missing.vqk")}));
    EXPECT_EQ(document->newJobs, 0);
}

TEST_F(StartupTest, ControlClassesAreRegisteredAtStartup)
{
    // The registry lasts as long as the process, so it is emptied first; otherwise names
    // registered by an earlier test would satisfy the check.
    ResetControlClassRegistryForTests();
    ASSERT_TRUE(Start());
    for (const char *name : {"vmrMenuListCtl", "vmrPickListCtl", "jvqOwnerCtl", "jvqOwnerCellCtl", "vmrGridCtl", "jvqButtonListCtl"})
        EXPECT_TRUE(IsControlClassRegistered(QLatin1String(name))) << name;
}

TEST_F(StartupTest, EverySettingsSlotRunsInTableOrder)
{
    // Both tables are changed in place through references, so copies are kept to put the real
    // routines back.
    auto savedLoads = LoadSettingsSlots();
    auto savedSaves = SaveSettingsSlots();
    QStringList calls;
    // Every routine is replaced by one that only notes its slot's name. The name is captured by
    // value, as the loop variable is gone when the routine runs.
    for (auto &slot : LoadSettingsSlots())
        slot.routine = [&calls, name = slot.name] { calls << QLatin1String(name); };
    for (auto &slot : SaveSettingsSlots())
        slot.routine = [&calls, name = slot.name] { calls << QLatin1String(name); };
    ASSERT_TRUE(Start());
    // The exit has to run before the tables are restored, or its routines would not be recorded.
    Stop();
    LoadSettingsSlots() = savedLoads;
    SaveSettingsSlots() = savedSaves;

    ASSERT_EQ(calls.size(), 57);
    EXPECT_EQ(calls[0], QStringLiteral("LoadMainPlacement"));
    EXPECT_EQ(calls[1], QStringLiteral("COptions::Load"));
    EXPECT_EQ(calls[17], QStringLiteral("LoadPaths"));
    EXPECT_EQ(calls[20], QStringLiteral("StartTemplateFolderWatch"));
    // Entries 27 and 28 pin the point where the calls of the start give way to those of the exit.
    EXPECT_EQ(calls[27], QStringLiteral("LoadFileMergeSettings"));
    EXPECT_EQ(calls[28], QStringLiteral("COptions::Save"));
    EXPECT_EQ(calls[30], QStringLiteral("SaveMainPlacement"));
    EXPECT_EQ(calls[45], QStringLiteral("SavePaths"));
    EXPECT_EQ(calls[48], QStringLiteral("StopTemplateFolderWatch"));
    EXPECT_EQ(calls[56], QStringLiteral("ReleaseAllLUTLists"));
}

TEST_F(StartupTest, PlacementAndModeSurviveARestart)
{
    ASSERT_TRUE(Start());
    app->MainFrame()->SetMode(ModePoses);
    app->MainFrame()->setGeometry(QRect(40, 50, 700, 520));
    // Read before Stop, which destroys the window.
    const QRect normal = app->MainFrame()->normalGeometry();
    Stop();
    const auto bytes = settings.store().Binary(QStringLiteral("Window State"), QStringLiteral("MainPlacement"));
    ASSERT_TRUE(bytes);
    // The stored record is 44 bytes long and begins with its own length, so its first byte is 44
    // as well.
    ASSERT_EQ(bytes->size(), 44);
    EXPECT_EQ(bytes->at(0), 44); // the length field, little-endian
    EXPECT_EQ(settings.store().DWord(QStringLiteral("Window State"), QStringLiteral("LastMode")), 3u);

    // Clears the window state held in memory, so the second start can get the mode and size only
    // from the store.
    ResetShellState();
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->MainFrame()->CurrentMode(), ModePoses);
    EXPECT_EQ(app->MainFrame()->normalGeometry().size(), normal.size());
    EXPECT_TRUE(GetMainWindowState().placementLoaded);
}

TEST_F(StartupTest, ShortPlacementIsIgnored)
{
    // Four bytes short of the full 44, so the record is not used at all, not even in part.
    settings.store().SetBinary(QStringLiteral("Window State"), QStringLiteral("MainPlacement"), QByteArray(40, '\x01'));
    ASSERT_TRUE(Start());
    EXPECT_FALSE(GetMainWindowState().placementLoaded);
    EXPECT_EQ(app->ShowCommand(), 9);
    EXPECT_FALSE(app->MainFrame()->isMaximized());
}

// A first start (nothing stored) takes the default size of 1024 x 720 only where the screen
// holds it: on the offscreen platform's screen, 800 wide, the window fits the screen's free area.
TEST_F(StartupTest, AFirstStartFitsTheWindowToASmallScreen)
{
    ASSERT_TRUE(Start());
    EXPECT_FALSE(GetMainWindowState().placementLoaded);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // On a larger screen the default size would fit, and the check below would pass without any
    // fitting having taken place.
    ASSERT_TRUE(area.width() < 1024 || area.height() < 720) << "the test needs a screen smaller than the default";
    const QSize size = app->MainFrame()->size();
    // Each side is limited by itself: a free area of 800 x 800 gives a window of 800 x 720.
    EXPECT_EQ(size, QSize(std::min(1024, area.width()), std::min(720, area.height())))
        << size.width() << "x" << size.height() << " on " << area.width() << "x" << area.height();
}

TEST_F(StartupTest, MaximisedPlacementShowsMaximisedOnlyFromANormalStart)
{
    WindowPlacement placement;
    placement.length = 44;
    placement.showCmd = WindowPlacement::SW_SHOWMAXIMIZED;
    placement.SetNormalRect(QRect(10, 20, 900, 700));
    settings.store().SetBinary(QStringLiteral("Window State"), QStringLiteral("MainPlacement"), placement.ToBytes());
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->ShowCommand(), 3);
    EXPECT_TRUE(app->MainFrame()->windowState() & Qt::WindowMaximized);
    Stop();

    // The environment's own command takes part in the choice: with the usual 1 the stored
    // maximised state wins and gives 3, while a 2 is kept as it is.
    showCommand = 2;
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->ShowCommand(), 2);
}

TEST_F(StartupTest, StoredModeOutsideOneToSixOpensImages)
{
    // One value from each side of the range 1 to 6. The exit then stores 2, the mode that was
    // really opened, in place of the bad number.
    for (std::uint32_t stored : {0u, 9u}) {
        ResetShellState();
        settings.store().SetDWord(QStringLiteral("Window State"), QStringLiteral("LastMode"), stored);
        ASSERT_TRUE(Start());
        EXPECT_EQ(app->MainFrame()->CurrentMode(), ModeImages) << stored;
        ASSERT_NE(app->MainFrame()->menuBar(), nullptr);
        EXPECT_FALSE(app->MainFrame()->menuBar()->actions().isEmpty());
        Stop();
        EXPECT_EQ(settings.store().DWord(QStringLiteral("Window State"), QStringLiteral("LastMode")), 2u);
    }
}

TEST_F(StartupTest, FailedStartAfterLoadingStillSavesButNeverBefore)
{
    // Makes the start fail only when the new job is asked for, by which time the settings have
    // been loaded. A start refused for its screen size, by contrast, writes nothing.
    nextDoc.newResult = false;
    EXPECT_FALSE(Start());
    Stop();
    // Settings were loaded, so writing them back loses nothing.
    EXPECT_TRUE(settings.store().SectionExists(QStringLiteral("Settings")));
}

TEST_F(StartupTest, RecentFilesKeepFourNewestFirst)
{
    // After the fifth path the list is 5, 4, 3, 2, with 1 pushed out. Adding 3 again moves it to
    // the front instead of listing it twice, which gives 3, 5, 4, 2.
    for (const char *path : {"/j/1.vqk", "/j/2.vqk", "/j/3.vqk", "/j/4.vqk", "/j/5.vqk", "/j/3.vqk"})
        CTamonEXE::AddToRecentFiles(QLatin1String(path));
    EXPECT_EQ(CTamonEXE::RecentFiles(),
              (QStringList{QStringLiteral("/j/3.vqk"), QStringLiteral("/j/5.vqk"), QStringLiteral("/j/4.vqk"), QStringLiteral("/j/2.vqk")}));
    EXPECT_EQ(settings.store().String(QStringLiteral("Recent File List"), QStringLiteral("File1")), QStringLiteral("/j/3.vqk"));

    ASSERT_TRUE(Start());
    // The commands count from the newest file, so first + 1 is the second entry, job 5.
    EXPECT_TRUE(ExecuteCommand(*app->MainFrame(), ID_FILE_MRU_FIRST + 1));
    EXPECT_EQ(document->openedPaths, QStringList{QStringLiteral("/j/5.vqk")});
}

} // namespace

namespace {

TEST_F(StartupTest, FileMenuListsTheRecentFilesWhenOpened)
{
    ASSERT_TRUE(Start());
    QMenu *file = nullptr;
    for (QAction *action : app->MainFrame()->menuBar()->actions())
        if (action->text() == QStringLiteral("&File"))
            file = action->menu();
    ASSERT_NE(file, nullptr);
    // Collects the entries as a user would see them, with hidden ones left out and disabled ones
    // marked.
    auto visibleTexts = [file] {
        QStringList texts;
        for (QAction *action : file->actions())
            if (action->isVisible() && !action->isSeparator())
                texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (grey)"));
        return texts;
    };
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Recent File (grey)")));
    CTamonEXE::AddToRecentFiles(QStringLiteral("/j/a.vqk"));
    CTamonEXE::AddToRecentFiles(QStringLiteral("/j/b.vqk"));
    // The list is filled when the menu is about to open; emitting the signal does that without
    // showing it.
    emit file->aboutToShow();
    const QStringList texts = visibleTexts();
    EXPECT_FALSE(texts.contains(QStringLiteral("Recent File (grey)")));
    const int first = int(texts.indexOf(QStringLiteral("&1 /j/b.vqk")));
    ASSERT_GE(first, 0);
    EXPECT_EQ(texts[first + 1], QStringLiteral("&2 /j/a.vqk"));
    EXPECT_EQ(texts[first + 2], QStringLiteral("E&xit"));

    // A long path keeps the menu narrow, with its start and the job's own name readable; an "&"
    // in a name stays a character.
    const QString deep = QStringLiteral("/srv/studio/") + QString(200, QChar(0x044B)) + QStringLiteral("/Class 'B' photos.vqk");
    CTamonEXE::AddToRecentFiles(QStringLiteral("/j/Smith & Sons.vqk"));
    CTamonEXE::AddToRecentFiles(deep);
    emit file->aboutToShow();
    const QStringList shown = visibleTexts();
    const int top = int(shown.indexOf(QRegularExpression(QStringLiteral("^&1 .*"))));
    ASSERT_GE(top, 0);
    const QString longText = shown[top];
    EXPECT_TRUE(longText.startsWith(QStringLiteral("&1 /srv/studio/"))) << longText.toStdString();
    EXPECT_TRUE(longText.endsWith(QStringLiteral("Class 'B' photos.vqk"))) << longText.toStdString();
    EXPECT_TRUE(longText.contains(QChar(0x2026))) << longText.toStdString();
    EXPECT_LT(longText.size(), 80);
    // A single "&" in a menu text marks the shortcut letter, so it is doubled to show as a
    // character. This job was added before the long path and so comes second.
    EXPECT_EQ(shown[top + 1], QStringLiteral("&2 /j/Smith && Sons.vqk"));
    // The menu stays narrower than an 800-pixel screen.
    file->popup(QPoint(0, 0));
    EXPECT_LT(file->sizeHint().width(), 800);
    file->hide();
}

} // namespace

namespace {

class MonitorChangeCounter : public EventSink
{
public:
    int32_t OnEvent(EventSource *, Event *event) override
    {
        changes += IsEventOf<MonitorChangeEvent>(event) ? 1 : 0;
        return 0;
    }
    int changes = 0;
};

TEST_F(StartupTest, ScreenAddedOrNewPrimaryRaisesMonitorChange)
{
    ASSERT_TRUE(Start());
    // Attached after the start, so only the two signals emitted below are counted.
    MonitorChangeCounter counter;
    AppEventSource().Attach(&counter);
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The signals are emitted by hand, as the test cannot plug in a screen. Each must raise one
    // event, hence 2.
    emit qApp->primaryScreenChanged(screen);
    emit qApp->screenAdded(screen);
    EXPECT_EQ(counter.changes, 2);
    // The counter is a local object, so it must leave the event source before it goes out of
    // scope.
    AppEventSource().Detach(&counter);
}

TEST_F(StartupTest, PoseSettingsLoadAtStartAndSaveAtExit)
{
    // The pose settings are shared by the whole process, so they are reset before and after the
    // test.
    ResetPosesForTest();
    settings.store().SetDWord(QStringLiteral("Poses"), QStringLiteral("AssignToNumber"), 9);
    ASSERT_TRUE(Start());
    EXPECT_EQ(GetPoses().GetAssignToNumber(), 9);
    // Changes only the value in memory; finding 5 in the store afterwards shows that the exit
    // wrote it. A missing value would read as 0 and fail.
    GetPoses().SetAssignToNumber(5);
    Stop();
    EXPECT_EQ(settings.store().DWord(QStringLiteral("Poses"), QStringLiteral("AssignToNumber")).value_or(0), 5u);
    ResetPosesForTest();
}

} // namespace
