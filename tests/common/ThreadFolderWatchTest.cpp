// The folder-change watcher task: notifications for changes anywhere below the listed
// folders, by queued event to a window and by callback on the worker.
#include "common/FileChangeNotification.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

namespace {

// Number of the queued notification event. Qt passes only types from QEvent::User (1000) upwards
// to customEvent, and 1029 is among them.
constexpr int kMessage = 1029;

// The callback is a plain function that gets nothing but an int, so its results go to globals.
// They are atomic because the worker writes them while the test's thread polls.
std::atomic<int> g_callbacks{0};
std::atomic<int> g_lastUserData{0};
std::atomic<bool> g_onWorkerThread{false};

void OnChange(std::int32_t userData)
{
    g_lastUserData = userData;
    g_onWorkerThread = QThread::currentThread() != QCoreApplication::instance()->thread();
    // Raised last, so a test that sees the new count also sees the user data and the thread flag
    // stored before it.
    ++g_callbacks;
}

class Receiver : public QObject
{
public:
    int received = 0;
    bool onOwnThread = false;

protected:
    // A queued event is delivered on the receiver's own thread, so plain fields are enough here;
    // onOwnThread records that this was so.
    void customEvent(QEvent *e) override
    {
        if (e->type() == static_cast<QEvent::Type>(kMessage)) {
            ++received;
            onOwnThread = QThread::currentThread() == thread();
        }
    }
};

bool MakeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("x");
    return true;
}

class FolderWatchTask : public ::testing::Test
{
protected:
    // The globals outlive a test, so they are cleared before each one. A failed assertion here
    // also keeps the test body from running.
    void SetUp() override
    {
        g_callbacks = 0;
        g_lastUserData = 0;
        g_onWorkerThread = false;
        ASSERT_TRUE(root.isValid());
    }
    QTemporaryDir root;
};

} // namespace

TEST_F(FolderWatchTask, FileInSubSubfolderNotifiesByEventAndCallback)
{
    // Both levels exist before Start, so the new file is the only change made under the watch.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("a/b")));
    Receiver receiver;
    CFileChangeNotificationTask task(&OnChange, 77);
    task.window = &receiver;
    task.message = kMessage;
    task.AddFolder(root.path());
    task.Start();
    ASSERT_TRUE(task.IsRunning());

    ASSERT_TRUE(MakeFile(root.path() + QStringLiteral("/a/b/new.txt")));
    // The event needs this thread's event loop, which WaitUntil keeps running, while the callback
    // comes from the worker; both must have arrived before the flags are read.
    EXPECT_TRUE(WaitUntil([&] { return g_callbacks.load() >= 1 && receiver.received >= 1; }));
    EXPECT_EQ(g_lastUserData.load(), 77);
    EXPECT_TRUE(g_onWorkerThread.load());
    EXPECT_TRUE(receiver.onOwnThread);
    task.Stop();
    EXPECT_FALSE(task.IsRunning());
}

TEST_F(FolderWatchTask, FolderCreatedAfterStartIsWatchedToo)
{
    CFileChangeNotificationTask task(&OnChange, 1);
    task.AddFolder(root.path());
    task.Start();
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("later")));
    ASSERT_TRUE(WaitUntil([&] { return g_callbacks.load() >= 1; }));
    // The callback of the folder's own creation comes after its watch is in place.
    const int before = g_callbacks.load();
    ASSERT_TRUE(MakeFile(root.path() + QStringLiteral("/later/inside.txt")));
    EXPECT_TRUE(WaitUntil([&] { return g_callbacks.load() > before; }));
}

TEST_F(FolderWatchTask, MissingFolderIsSkippedAndTheOthersWatched)
{
    // Declared before the task, so the task is destroyed while this folder still exists.
    QTemporaryDir other;
    CFileChangeNotificationTask task(&OnChange, 2);
    task.AddFolder(root.path() + QStringLiteral("/does-not-exist"));
    task.AddFolder(other.path());
    task.Start();
    ASSERT_TRUE(task.IsRunning());
    ASSERT_TRUE(MakeFile(other.path() + QStringLiteral("/f.txt")));
    EXPECT_TRUE(WaitUntil([&] { return g_callbacks.load() >= 1; }));
}

TEST_F(FolderWatchTask, StartWithoutFoldersStartsNothingAndStopIsHarmless)
{
    CFileChangeNotificationTask task(&OnChange, 3);
    task.Stop();
    task.Start();
    EXPECT_FALSE(task.IsRunning());
    task.AddFolder(root.path());
    // The list is empty again, so the next Start must refuse just as the one before AddFolder did.
    task.ClearFolders();
    task.Start();
    EXPECT_FALSE(task.IsRunning());
}

TEST_F(FolderWatchTask, NoCallbackAfterStopReturns)
{
    CFileChangeNotificationTask task(&OnChange, 4);
    task.AddFolder(root.path());
    task.Start();
    ASSERT_TRUE(MakeFile(root.path() + QStringLiteral("/one.txt")));
    ASSERT_TRUE(WaitUntil([&] { return g_callbacks.load() >= 1; }));
    task.Stop();
    // One new file may be notified more than once, so the later checks compare with the count at
    // Stop and not with 1.
    const int after = g_callbacks.load();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(MakeFile(root.path() + QStringLiteral("/more%1.txt").arg(i)));
    // Nothing is running any more, so the count cannot move; give queued work a chance.
    QCoreApplication::processEvents();
    EXPECT_EQ(g_callbacks.load(), after);

    // And the task can be started again afterwards.
    task.Start();
    ASSERT_TRUE(MakeFile(root.path() + QStringLiteral("/again.txt")));
    EXPECT_TRUE(WaitUntil([&] { return g_callbacks.load() > after; }));
}
