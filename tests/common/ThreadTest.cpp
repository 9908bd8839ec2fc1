/*
 * Runs jvq::thread through a worker that counts its runs, and checks when Work is called, when it
 * must not be, and how the end of a thread is reported. Work and the start and end hooks raise the
 * counters on the worker's thread while the test waits on the done event or polls. Where final
 * counts matter, the tests mostly wait for done and then Join before reading them. Two further
 * workers replace thread creation by a failure and count destruction.
 */
#include "common/Thread.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

namespace {

// Counts its runs; ends itself (sets stop) after `stopAfter` runs when that is positive.
class CountingWorker : public jvq::thread
{
public:
    std::atomic<int> runs{0};
    std::atomic<int> starts{0}, ends{0};
    std::atomic<bool> runAfterStop{false};
    int stopAfter = 0;
    // Joins here and not only in a base destructor, because a running thread still calls this
    // class's overrides and uses its counters.
    ~CountingWorker() override { Join(); }

protected:
    void OnStart() override { ++starts; }
    void OnEnd() override { ++ends; }
    std::int32_t Work() override
    {
        if (stop.IsSet())
            runAfterStop = true;
        const int n = ++runs;
        if (stopAfter > 0 && n >= stopAfter)
            stop.Set();
        // The exit code tells which run came last: the fifth run returns 105.
        return 100 + n;
    }
};

class UnstartableWorker : public CountingWorker
{
protected:
    // Fails the way std::thread does when the system has no thread left; Start has to turn the
    // exception into a false result.
    void LaunchSystemThread(std::function<void()>, bool) override
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

} // namespace

TEST(WorkerThread, NewWorkerCountsAsDone)
{
    CountingWorker w;
    // Done is set from the beginning, so waiting for a worker that was never started does not
    // block.
    EXPECT_TRUE(w.GetDoneEvent()->IsSet());
    EXPECT_FALSE(w.GetTriggerEvent()->IsSet());
    EXPECT_FALSE(w.GetFinishEvent()->IsSet());
}

TEST(WorkerThread, InfinitePeriodRunsOnceAndEndsWithoutStop)
{
    CountingWorker w;
    ASSERT_TRUE(w.Start(qvsync::INFINITE, false));
    ASSERT_TRUE(w.GetDoneEvent()->Wait(10000));
    w.Join();
    EXPECT_EQ(w.runs.load(), 1);
    EXPECT_EQ(w.starts.load(), 1);
    EXPECT_EQ(w.ends.load(), 1);
    EXPECT_FALSE(w.stop.IsSet());
    EXPECT_EQ(w.ExitCode(), 101);
}

TEST(WorkerThread, ShortPeriodRepeatsUntilStopAndNeverRunsAfterIt)
{
    CountingWorker w;
    w.stopAfter = 5;
    ASSERT_TRUE(w.Start(20, false));
    ASSERT_TRUE(w.GetDoneEvent()->Wait(10000));
    w.Join();
    EXPECT_EQ(w.runs.load(), 5);
    EXPECT_FALSE(w.runAfterStop.load());
    EXPECT_EQ(w.ExitCode(), 105);
}

TEST(WorkerThread, TriggerRunsWorkAtOnceUnderLongPeriod)
{
    CountingWorker w;
    ASSERT_TRUE(w.Start(10000, false));
    ASSERT_TRUE(WaitUntil([&] { return w.runs.load() == 1; }, std::chrono::seconds(5)));
    w.GetTriggerEvent()->Set();
    // Far less than the 10 s period: only the trigger can have caused the second run.
    EXPECT_TRUE(WaitUntil([&] { return w.runs.load() == 2; }, std::chrono::seconds(5)));
    // Stop goes before the trigger: the trigger wakes the worker, which must then find stop set.
    // The other way round it could run Work a third time.
    w.stop.Set();
    w.GetTriggerEvent()->Set();
    ASSERT_TRUE(w.GetDoneEvent()->Wait(10000));
    w.Join();
    EXPECT_EQ(w.runs.load(), 2);
    EXPECT_EQ(w.ends.load(), 1);
}

TEST(WorkerThread, StopSetBeforeTheFirstWaitSkipsTheWork)
{
    // The thread is created without Start so that stop and trigger can both be set before it
    // exists. Done has to be reset by hand, or the wait below would return at once.
    CountingWorker w;
    w.GetTriggerEvent()->Set();
    w.GetDoneEvent()->Reset();
    w.period = 10000;
    w.stop.Set();
    ASSERT_TRUE(w.CreateThread(false));
    ASSERT_TRUE(w.GetDoneEvent()->Wait(10000));
    w.Join();
    EXPECT_EQ(w.runs.load(), 0);
    // OnEnd is called even when Work never was.
    EXPECT_EQ(w.ends.load(), 1);
}

TEST(WorkerThread, ThreadThatCannotBeCreatedIsReportedDone)
{
    UnstartableWorker w;
    EXPECT_FALSE(w.Start(qvsync::INFINITE, false));
    EXPECT_TRUE(w.GetDoneEvent()->IsSet());
    EXPECT_EQ(w.runs.load(), 0);
}

TEST(WorkerThread, SelfDeletingWorkerIsGoneWhenDoneIsSet)
{
    static std::atomic<int> destroyed{0};
    struct Dying : CountingWorker
    {
        ~Dying() override { ++destroyed; }
    };
    auto *w = new Dying;
    // Taken before Start, since the worker may delete itself at any moment after that and must not
    // be touched through w.
    jvq::thread::EventPtr done = w->GetDoneEvent();
    ASSERT_TRUE(w->Start(qvsync::INFINITE, true));
    ASSERT_TRUE(done->Wait(10000));
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(WorkerThread, DestructorWaitsForFinishWhileRunningIsSet)
{
    std::atomic<bool> finished{false};
    auto w = std::make_unique<CountingWorker>();
    jvq::thread::EventPtr done = w->GetDoneEvent();
    jvq::thread::EventPtr finish = w->GetFinishEvent();
    // No thread is started: setting running by hand makes the destructor believe there is one and
    // wait for finish.
    w->running.Set();
    std::thread helper([&] {
        finished = true;
        finish->Set();
    });
    w.reset(); // returns only once finish was set
    EXPECT_TRUE(finished.load());
    helper.join();
    EXPECT_TRUE(done->IsSet()); // the done event outlives the object for whoever holds it
}

TEST(WorkerThread, JoinableWorkerCanRunAgain)
{
    CountingWorker w;
    ASSERT_TRUE(w.Start(qvsync::INFINITE, false));
    ASSERT_TRUE(w.GetDoneEvent()->Wait(10000));
    ASSERT_TRUE(w.Start(qvsync::INFINITE, false)); // without an explicit Join in between
    ASSERT_TRUE(w.GetDoneEvent()->Wait(10000));
    w.Join();
    EXPECT_EQ(w.runs.load(), 2);
    // The run counter carries on across both starts, so the second run returns 100 + 2.
    EXPECT_EQ(w.ExitCode(), 102);
}
