/*
 * Runs the folder watcher on real temporary folders, checking which paths it accepts, how many
 * folders it watches and what ends a Wait. Changes are made before Wait is called, so they must be
 * held until it looks. Where a Wait might block for good, it runs on a second thread and the stop
 * signal releases it.
 */
#include "platform/fswatch/FolderWatcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <future>

using fswatch::FolderWatcher;
using fswatch::StopSignal;

namespace {
// A failed ASSERT returns from this helper only; the calling test carries on.
void Touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}
} // namespace

TEST(FsWatch, StopSignalIsManualReset)
{
    StopSignal s;
    ASSERT_TRUE(s.IsValid());
    EXPECT_FALSE(s.IsSet());
    s.Set();
    // Setting twice does not count up: the single Reset below clears it.
    s.Set();
    EXPECT_TRUE(s.IsSet());
    EXPECT_TRUE(s.IsSet());
    s.Reset();
    EXPECT_FALSE(s.IsSet());
}

TEST(FsWatch, WatchesWholeSubtreeAndRefusesMissingFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("x/y/z")));
    FolderWatcher w;
    ASSERT_TRUE(w.IsValid());
    EXPECT_FALSE(w.AddTree(root.path() + QStringLiteral("/missing")));
    Touch(root.path() + QStringLiteral("/plain.txt"));
    EXPECT_FALSE(w.AddTree(root.path() + QStringLiteral("/plain.txt")));
    ASSERT_TRUE(w.AddTree(root.path()));
    // The root, x, x/y and x/y/z make four; the two refused calls add nothing.
    EXPECT_EQ(w.WatchCount(), 4);
}

TEST(FsWatch, ChangeDeepDownWakesTheWaitAndNewFoldersGetWatches)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("x/y")));
    FolderWatcher w;
    ASSERT_TRUE(w.AddTree(root.path()));
    StopSignal stop;

    Touch(root.path() + QStringLiteral("/x/y/f.txt"));
    EXPECT_EQ(w.Wait(stop), FolderWatcher::Changed);

    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("x/new/deeper")));
    EXPECT_EQ(w.Wait(stop), FolderWatcher::Changed);
    // mkpath makes "new" then "deeper"; both end up watched whether the second creation was
    // seen as an event or found by the scan of "new".
    while (w.WatchCount() < 5) {
        auto pending = std::async(std::launch::async, [&] { return w.Wait(stop); });
        if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            stop.Set();
            // The future of std::async blocks when destroyed, so stop is set first to let the
            // thread finish.
            pending.get();
            FAIL() << "new folders were not watched";
        }
        pending.get();
    }
    // Three folders at the start plus "new" and "deeper".
    EXPECT_EQ(w.WatchCount(), 5);

    stop.Set();
    EXPECT_EQ(w.Wait(stop), FolderWatcher::Stopped);
}

TEST(FsWatch, NothingWatchedStillWaitsForStop)
{
    FolderWatcher w;
    StopSignal stop;
    auto pending = std::async(std::launch::async, [&] { return w.Wait(stop); });
    // Still pending after 30 ms, so having no watches does not make Wait return at once.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    stop.Set();
    EXPECT_EQ(pending.get(), FolderWatcher::Stopped);
}
