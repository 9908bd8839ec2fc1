// Where the program puts its main window and what screens it starts on: a damaged stored
// placement is kept as read but applied only fitted to the screen; the start-up check takes
// the whole screen in device pixels, so scaled screens of 800 x 600 start; and under a real
// window manager the window's whole frame, title bar included, stays on the screen.
#include "ShellTestSupport.h"

#include "controls/GridCtrl.h"
#include "screens/images/IndividualImagesFrame.h"
#include "support/Deadline.h"

#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtMath>

#include <climits>
#include <memory>
#include <optional>

namespace {

const QString kSmallScreenMessage = QStringLiteral(
    "Screen area must be at least 800x600 pixels for this application to run. You can adjust this under display properties "
    "in Control Panel.");

WindowPlacement StoredPlacement(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    WindowPlacement placement;
    placement.length = WindowPlacement::kSize;
    placement.showCmd = WindowPlacement::SW_SHOWNORMAL;
    placement.left = left;
    placement.top = top;
    placement.right = right;
    placement.bottom = bottom;
    return placement;
}

/// Runs this test program again with the environment added and only the named test; true
/// when that run passed. Its output goes into the failure message.
bool RunChild(const char *test, const QProcessEnvironment &added, std::string &output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The run is of one test: a shard of the suite's would leave it out and pass empty.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    for (const QString &key : added.keys())
        env.insert(key, added.value(key));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    const bool finished = child.waitForFinished(120000);
    output = child.readAll().toStdString();
    if (!finished) {
        child.kill();
        child.waitForFinished();
        output += "\n(the run did not end)";
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
           output.find("[  PASSED  ] 1 test.") != std::string::npos;
}

std::string Describe(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class StoredPlacementTest : public ProgramShellTest
{
protected:
    void Restart()
    {
        StopProgram();
        app.reset();
        stopped = false;
        ResetShellState();
    }
};

// The stored 44 bytes stay as they were read; the window and the Images screen's import
// panel take the rectangle fitted to the screen, or the first start's placement when it
// lies on no screen. Nothing overflows on the way (a right edge of INT_MIN was signed
// overflow) and nothing is painted at 100000 x 100000.
TEST_F(StoredPlacementTest, ADamagedPlacementIsKeptButAppliedOnlyOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(area.width() >= 800 && area.height() >= 600) << "the cases are made for a screen of 800 x 600 or more";
    struct Case {
        const char *what;
        WindowPlacement stored;
        /// The window's size before it is fitted to the screen; it goes to the screen's corner.
        QSize window;
        /// The main window's rectangle the import panel is placed from; empty: the window's frame.
        QRect panelFrom;
    } cases[] = {
        {"100000 x 100000", StoredPlacement(0, 0, 100000, 100000), QSize(100000, 100000), area},
        {"every edge at its extreme", StoredPlacement(INT_MIN, INT_MIN, INT_MAX, INT_MAX), area.size(), area},
        {"half above and left of the screen", StoredPlacement(area.left() - 300, area.top() - 100, area.left() + 500, area.top() + 400),
         QSize(800, 500), QRect(area.topLeft(), QSize(800, 500))},
        // Refused: the first start's size.
        {"right edge INT_MIN", StoredPlacement(100, 100, INT_MIN, 500), QSize(1024, 720), QRect()},
        {"left edge INT_MAX", StoredPlacement(INT_MAX, 0, INT_MIN, 400), QSize(1024, 720), QRect()},
        {"wholly off the screen", StoredPlacement(area.right() + 5000, 0, area.right() + 5600, 400), QSize(1024, 720), QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const QByteArray bytes = c.stored.ToBytes();
        settings.store().SetBinary(QStringLiteral("Window State"), QStringLiteral("MainPlacement"), bytes);
        StartProgram();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(GetMainWindowState().placementLoaded);
        EXPECT_EQ(GetMainWindowState().placement.ToBytes(), bytes) << "the stored bytes are kept as read";
        // The offscreen platform gives windows a frame of its own, known once they are shown.
        EXPECT_TRUE(WaitUntil([&] { return area.contains(frame->frameGeometry()); }))
            << "frame " << Describe(frame->frameGeometry());
        const QRect outer = frame->frameGeometry(), inner = frame->geometry();
        const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                               outer.bottom() - inner.bottom());
        EXPECT_EQ(inner, QRect(area.topLeft() + QPoint(margins.left(), margins.top()),
                               c.window.boundedTo(area.size().shrunkBy(margins))))
            << Describe(inner);

        auto *images = dynamic_cast<CIndividualImagesFrame *>(frame->ModeFrame(ModeImages));
        ASSERT_NE(images, nullptr);
        ASSERT_TRUE(ExecuteCommand(*images, CIndividualImagesFrame::ID_IMPORT_PANEL));
        QDockWidget *panel = images->PanelDock();
        ASSERT_TRUE(panel->isVisible());
        const QRect from = c.panelFrom.isEmpty() ? frame->frameGeometry() : c.panelFrom;
        EXPECT_EQ(panel->pos(),
                  CIndividualImagesFrame::ImportPanelPosition(from, CGridCtrl::DialogBaseUnits(), panel->size(), area));
        EXPECT_TRUE(area.contains(panel->pos()));
        // The window paints at its size.
        EXPECT_FALSE(frame->grab().isNull());
    }
}

/// Starts the application object on whatever screen this run of the program has.
class OnThisScreenTest : public ShellTest
{
protected:
    bool Start(const WindowPlacement *stored = nullptr)
    {
        if (stored)
            settings.store().SetBinary(QStringLiteral("Window State"), QStringLiteral("MainPlacement"), stored->ToBytes());
        auto env = Environment();
        env.screen = QSize(); // the start-up check reads the screen
        app = std::make_unique<CTamonEXE>(std::move(env));
        return app->InitInstance();
    }
    void Stop()
    {
        if (app)
            app->ExitInstance();
        app.reset();
        ResetShellState();
        settings.store().DeleteSection(QStringLiteral("Window State"));
    }
    ~OnThisScreenTest() override { Stop(); }

    std::unique_ptr<CTamonEXE> app;
};


// The check runs in fresh runs of this program, each on an offscreen screen of its own
// (from a configuration file) scaled by QT_SCALE_FACTOR or by a font DPI above 96: Qt's own
// pixels are then fewer than the screen's, and the screen's panels do not count either.
TEST_F(OnThisScreenTest, TheStartUpCheckTakesTheWholeScreenInDevicePixels)
{
    if (qEnvironmentVariableIsSet("QV_SCREEN_CHECK_STARTS")) {
        const bool starts = qEnvironmentVariableIntValue("QV_SCREEN_CHECK_STARTS") == 1;
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(Start(), starts) << "Qt's size " << screen->size().width() << "x" << screen->size().height()
                                   << " at a ratio of " << screen->devicePixelRatio();
        if (starts) {
            EXPECT_TRUE(dialogs.messageBoxes.empty());
        } else {
            ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
            EXPECT_EQ(dialogs.messageBoxes[0].text, kSmallScreenMessage);
        }
        return;
    }
    struct Case {
        const char *what;
        QSize pixels;
        const char *variable;
        const char *value;
        bool starts;
    } cases[] = {
        {"800 x 600 at 125 %", {800, 600}, "QT_SCALE_FACTOR", "1.25", true},
        {"800 x 600 at a font DPI of 97", {800, 600}, "QT_FONT_DPI", "97", true},
        {"1024 x 600 at 125 %", {1024, 600}, "QT_SCALE_FACTOR", "1.25", true},
        {"1280 x 720 at 150 %", {1280, 720}, "QT_SCALE_FACTOR", "1.5", true},
        {"799 x 600 at 125 %", {799, 600}, "QT_SCALE_FACTOR", "1.25", false},
        {"1024 x 599 unscaled", {1024, 599}, "QT_SCALE_FACTOR", "1", false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString config = dir.filePath(QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                            QStringLiteral(".json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(c.pixels.width())
                       .arg(c.pixels.height())
                       .toUtf8());
        file.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QLatin1String(c.variable), QLatin1String(c.value));
        env.insert(QStringLiteral("QV_SCREEN_CHECK_STARTS"), c.starts ? QStringLiteral("1") : QStringLiteral("0"));
        std::string output;
        EXPECT_TRUE(RunChild("OnThisScreenTest.TheStartUpCheckTakesTheWholeScreenInDevicePixels", env, output)) << output;
    }
}

// On scaled screens (offscreen screens of their own in fresh runs of this program) a first
// start and a start from a placement stored on a larger screen put the whole frame on the
// screen in the screen's own pixels: at 1.5, 1024 pixels are 683 of Qt's, which are 1024.5.
TEST_F(OnThisScreenTest, TheFrameLiesOnTheScreenInTheScreensOwnPixels)
{
    if (qEnvironmentVariableIsSet("QV_SCREEN_PIXELS")) {
        const QStringList wh = qEnvironmentVariable("QV_SCREEN_PIXELS").split(QLatin1Char('x'));
        const QSize pixels(wh.value(0).toInt(), wh.value(1).toInt());
        const QScreen *screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen->devicePixelRatio();
        const QRect area = screen->availableGeometry();
        struct Case {
            const char *what;
            std::optional<WindowPlacement> stored;
        } cases[] = {
            {"a first start", std::nullopt},
            {"stored on 1280 x 1024", StoredPlacement(0, 0, 1280, 1024)},
            {"stored lower right", StoredPlacement(300, 200, 1280, 1024)},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(Start(c.stored ? &*c.stored : nullptr));
            QWidget *window = app->MainFrame();
            EXPECT_TRUE(WaitUntil([&] {
                return window->frameGeometry() != window->geometry() && area.contains(window->frameGeometry());
            }));
            const QRect frame = window->frameGeometry();
            const QRect inPixels(qRound(frame.x() * ratio), qRound(frame.y() * ratio), qRound(frame.width() * ratio),
                                 qRound(frame.height() * ratio));
            EXPECT_TRUE(QRect(QPoint(), pixels).contains(inPixels))
                << "frame " << Describe(frame) << " is " << Describe(inPixels) << " of the screen's pixels";
            // As large as the screen lets it be, less at most a pixel of Qt's at each edge.
            EXPECT_GE(inPixels.width(), pixels.width() - 2 * qCeil(ratio)) << Describe(inPixels);
            Stop();
        }
        return;
    }
    struct Case {
        QSize pixels;
        const char *ratio;
    } cases[] = {{{1024, 768}, "1.5"}, {{800, 600}, "1.25"}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(Describe(QRect(QPoint(), c.pixels)) + " at " + c.ratio);
        const QString config = dir.filePath(QStringLiteral("%1.json").arg(c.pixels.width()));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(c.pixels.width())
                       .arg(c.pixels.height())
                       .toUtf8());
        file.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(c.ratio));
        env.insert(QStringLiteral("QV_SCREEN_PIXELS"), QStringLiteral("%1x%2").arg(c.pixels.width()).arg(c.pixels.height()));
        std::string output;
        EXPECT_TRUE(RunChild("OnThisScreenTest.TheFrameLiesOnTheScreenInTheScreensOwnPixels", env, output)) << output;
    }
}

// Under a real window manager (openbox on Xvfb, the xcb platform) at 800 x 600 and 1024 x
// 768, in a fresh run of this program on that display: the main window placed by the
// program (a first start with nothing stored, or a placement stored on a larger screen)
// ends with its whole frame, title bar included, on the screen.
TEST_F(OnThisScreenTest, TheWholeFrameStaysOnTheScreenUnderAWindowManager)
{
    if (qEnvironmentVariableIsSet("QV_WINDOW_MANAGER_CHILD")) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        struct Case {
            const char *what;
            std::optional<WindowPlacement> stored;
        } cases[] = {
            {"a first start", std::nullopt},
            {"stored on a larger screen", StoredPlacement(0, 0, 1600, 1200)},
            {"stored lower right on a larger screen", StoredPlacement(600, 400, 1400, 1000)},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(Start(c.stored ? &*c.stored : nullptr));
            QWidget *window = app->MainFrame();
            // Framed by the window manager, and then placed by the program.
            const bool placed = WaitUntil([&] {
                return window->frameGeometry() != window->geometry() && area.contains(window->frameGeometry());
            });
            const QRect outer = window->frameGeometry();
            const QRect inner = window->geometry();
            EXPECT_TRUE(placed) << "frame " << Describe(outer) << ", window " << Describe(inner) << " on "
                                << Describe(area);
            // As large as the screen lets it be: the first start's 1024 x 720, the stored 800 x 600.
            const QSize frame = outer.size() - inner.size();
            const QSize wanted = c.stored ? QSize(c.stored->right - c.stored->left, c.stored->bottom - c.stored->top)
                                          : QSize(1024, 720);
            EXPECT_EQ(outer.size(), (wanted + frame).boundedTo(area.size())) << "frame " << Describe(outer);
            Stop();
        }
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): no display to run a window manager on";
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    ASSERT_FALSE(openbox.isEmpty()) << "openbox is not installed: run scripts/setup";
    for (const QSize size : {QSize(800, 600), QSize(1024, 768)}) {
        SCOPED_TRACE(Describe(QRect(QPoint(), size)));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The server picks a free display and writes its number.
        QProcess server;
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        QByteArray number;
        const bool up = WaitUntil(
            [&] {
                number += server.readAllStandardOutput();
                return number.endsWith('\n') || server.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(30));
        const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        ASSERT_TRUE(up && server.state() == QProcess::Running && display.size() > 1)
            << "Xvfb did not start: " << server.readAllStandardError().toStdString();

        QProcess manager;
        QProcessEnvironment managerEnv = QProcessEnvironment::systemEnvironment();
        managerEnv.insert(QStringLiteral("DISPLAY"), display);
        managerEnv.insert(QStringLiteral("HOME"), dir.path());
        manager.setProcessEnvironment(managerEnv);
        const QString ready = dir.filePath(QStringLiteral("ready"));
        manager.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
        const bool managing = WaitUntil([&] { return QFile::exists(ready) || manager.state() == QProcess::NotRunning; },
                                        std::chrono::seconds(30));
        EXPECT_TRUE(managing && manager.state() == QProcess::Running)
            << "openbox did not start: " << manager.readAllStandardError().toStdString();

        if (managing && manager.state() == QProcess::Running) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("DISPLAY"), display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("QV_WINDOW_MANAGER_CHILD"), QStringLiteral("1"));
            std::string output;
            EXPECT_TRUE(RunChild("OnThisScreenTest.TheWholeFrameStaysOnTheScreenUnderAWindowManager", env, output)) << output;
        }
        for (QProcess *process : {&manager, &server}) {
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
}

} // namespace
