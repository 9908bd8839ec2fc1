/*
 * Checks an event's two reset modes, first on one thread with zero, short and infinite waits, then
 * with waiter threads that count their successful waits in an atomic read by the test thread.
 */
#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using qvsync::Event;

TEST(SyncEvent, AutoResetReleasesOneWaitAndClears)
{
    Event e(Event::AutoReset);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.Wait(0));
}

TEST(SyncEvent, ManualResetStaysSetUntilReset)
{
    Event e(Event::ManualReset, true);
    EXPECT_TRUE(e.Wait(0));
    // Returns only because the wait before it left the event set; had that one cleared it, this
    // would hang.
    EXPECT_TRUE(e.Wait(qvsync::INFINITE));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(SyncEvent, TimedWaitTimesOutWithoutSet)
{
    Event e(Event::ManualReset);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.Wait(20));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
}

TEST(SyncEvent, SetFromAnotherThreadWakesInfiniteWaiters)
{
    Event manual(Event::ManualReset);
    std::atomic<int> woken{0};
    std::thread a([&] { manual.Wait(); ++woken; });
    std::thread b([&] { manual.Wait(); ++woken; });
    // May run before either thread waits; the event stays set, so a late waiter still passes.
    manual.Set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);

    // An auto-reset event lets exactly one of two waiters through per Set.
    Event automatic(Event::AutoReset);
    std::atomic<int> passed{0};
    std::thread c([&] { if (automatic.Wait(5000)) ++passed; });
    std::thread d([&] { if (automatic.Wait(5000)) ++passed; });
    automatic.Set();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Holds back the second Set until the first signal is consumed, since two Sets in a row could
    // merge into one and leave a waiter to time out.
    while (passed.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(passed.load(), 1);
    automatic.Set();
    c.join();
    d.join();
    EXPECT_EQ(passed.load(), 2);
    EXPECT_FALSE(automatic.IsSet());
}
