// A long save holds the UI thread: its busy message appears on screen within its delay,
// painted while the save runs, and nothing else is served meanwhile: a timer and a request
// on a capture socket are handled only after the save.
#include "ShellTestSupport.h"

#include "document/Document.h"
#include "document/JobParts.h"
#include "platform/capture/CaptureServer.h"
#include "shell/BusyMessage.h"
#include "support/CaptureClient.h"
#include "support/Deadline.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Agrees to each bitmap number and turns down bitmaps, so the list of numbers is the whole trace
// of what the server handled.
struct NumberSink : capture::ICaptureSink {
    bool OnBitmapNumber(std::int32_t number) override
    {
        numbers.push_back(number);
        return true;
    }
    bool AcceptBitmap(std::int32_t) override { return false; }
    void OnBitmap(QByteArray) override {}
    std::vector<std::int32_t> numbers;
};

// Matches on the object name, which is the dialog's IDD in decimal, and on visibility. Null
// therefore means not shown yet or already taken down.
QWidget *VisibleBusyWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QString::number(CBusyDlg::IDD) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The pixels of the window's place on the screen, as the screen shows them now.
QImage OnScreen(QWidget *window)
{
    // The screen is grabbed instead of the widget, because grabbing a widget makes it render anew
    // and would show text that never reached the screen. The frame rectangle is used directly as
    // pixel coordinates of that grab.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return screen.copy(window->frameGeometry());
}

int DarkPixels(const QImage &image)
{
    // Counts pixels with a grey value under 96: black text (0) counts, a mid grey of 128 does not.
    // An empty image gives 0.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    return dark;
}

class BusySave : public ShellTest
{
};

} // namespace

TEST_F(BusySave, TheMessageIsPaintedDuringALongSaveAndNothingElseRuns)
{
    QTemporaryDir dir;
    CTamonEXE::Environment env = Environment();
    env.makeDocument = MakeJobShellDocumentFactory(PrintServices());
    auto app = std::make_unique<CTamonEXE>(std::move(env));
    ASSERT_TRUE(app->InitInstance());
    CTheDocument *doc = app->Document()->Document();
    ASSERT_NE(doc, nullptr);
    // The first save answers the file dialog, so the timed save below already has its path and no
    // dialog interrupts it.
    dialogs.fileAnswers.push_back(ui::FileDialogResult{{dir.filePath(QStringLiteral("busy.vqk"))}, {}});
    ASSERT_TRUE(doc->SaveFile());

    NumberSink sink;
    capture::CaptureServer server(sink);
    QString error;
    ASSERT_TRUE(server.Start(dir.path(), &error)) << error.toStdString();
    const QString numberSocket = server.SocketPath(capture::CaptureServer::kNumberSocket);

    // The save: a part that takes 3 seconds, reaching a progress point every 50 ms as the
    // imaging engine's bitmap work does.
    bool timerFired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    // Written by the client thread and read by the UI thread, hence atomic; -1 stands for no
    // answer yet.
    std::atomic<int> answer{-1};
    std::thread client;
    // These start at values that fail the expectations below, so a save that never calls the
    // part's write cannot pass.
    bool firedDuringSave = true;
    std::size_t numbersDuringSave = 99;
    int darkOnScreen = 0;
    QString shownText;
    qint64 shownAfter = -1;
    JobPartOps ops;
    ops.write = [&](CTheDocument &d) {
        QElapsedTimer clock;
        clock.start();
        timer.start(100);
        // The client needs its own thread: it blocks until its answer comes, and the UI thread is
        // busy in the loop below.
        client = std::thread([&] {
            const int fd = capture_client::Connect(numberSocket);
            if (fd < 0)
                return;
            // The number 7 as four bytes, lowest first; the sink must end up with exactly this
            // number.
            capture_client::SendAll(fd, QByteArray::fromHex("07000000"));
            if (const auto reply = capture_client::ReadAnswer(fd))
                answer = *reply;
            ::close(fd);
        });
        // No event loop runs here. The sleep blocks the thread, and only BitmapProgress gives the
        // message a chance to appear, so its time is measured in steps of about 50 ms.
        while (clock.elapsed() < 3000) {
            QThread::msleep(50);
            d.BitmapProgress();
            QWidget *busy = VisibleBusyWindow();
            if (busy && shownAfter < 0) {
                shownAfter = clock.elapsed();
                if (auto *label = busy->findChild<QLabel *>(QString::number(CBusyDlg::IDC_TEXT)))
                    shownText = label->text();
            }
            // Looks well after the latest permitted appearance, and again at each step until dark
            // pixels are found.
            if (busy && clock.elapsed() > 2000 && darkOnScreen == 0)
                darkOnScreen = DarkPixels(OnScreen(busy));
        }
        // Sampled before the write returns, since anything handled later would no longer tell what
        // ran during the save.
        firedDuringSave = timerFired;
        numbersDuringSave = sink.numbers.size();
    };
    doc->SetPart(JobPart::Notes, ops);
    doc->SetModified();
    ASSERT_TRUE(doc->SaveFile());

    EXPECT_GE(shownAfter, 900) << "shown before its one-second delay";
    EXPECT_LE(shownAfter, 1400) << "not shown within its delay";
    EXPECT_EQ(shownText, QStringLiteral("Saving file ... please wait."));
    EXPECT_GT(darkOnScreen, 20) << "the message's text is not on the screen while the save runs";
    EXPECT_FALSE(firedDuringSave) << "a timer ran during the save";
    EXPECT_EQ(numbersDuringSave, 0u) << "a capture request was served during the save";

    // Both are handled once the event loop runs again.
    EXPECT_TRUE(WaitUntil([&] { return timerFired && answer.load() == 1; }));
    // Joined only after the wait: the answer needs the event loop, so joining straight after the
    // save would block this thread while the client waits for it.
    client.join();
    EXPECT_EQ(sink.numbers, std::vector<std::int32_t>{7});
    EXPECT_EQ(VisibleBusyWindow(), nullptr);
    doc->SetModified(false);
    app->ExitInstance();
}
