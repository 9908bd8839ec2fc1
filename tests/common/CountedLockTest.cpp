/*
 * Checks a lock that its holding thread may take repeatedly and that opens to others only after as
 * many unlocks. Second threads act as the competitor, because the same thread would simply
 * re-enter. Atomic flags tell each side how far the other has got.
 */
#include "common/CountedLock.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

TEST(CountedLock, HolderReentersOthersWaitUntilLastUnlock)
{
    CCountedLock lock;
    ASSERT_TRUE(lock.Lock(0));
    ASSERT_TRUE(lock.Lock(0));
    ASSERT_TRUE(lock.Lock(qvsync::INFINITE));
    EXPECT_EQ(lock.Count(), 3);

    // zeroResult starts as true, the opposite of what is expected, so a later false must come from
    // the Lock call.
    std::atomic<bool> triedZero{false}, zeroResult{true}, gotIt{false};
    std::atomic<bool> refusedUnlock{false};
    std::thread b([&] {
        zeroResult = lock.Lock(0);
        refusedUnlock = !lock.Unlock(); // B holds nothing: refused
        triedZero = true;
        // Blocks here until the main thread gives up the last of its three levels.
        gotIt = lock.Lock(qvsync::INFINITE);
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
        lock.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return triedZero.load(); }));
    EXPECT_FALSE(zeroResult.load());
    EXPECT_TRUE(refusedUnlock.load());
    // The refused unlock took nothing off A's hold.
    EXPECT_EQ(lock.Count(), 3);
    EXPECT_TRUE(lock.IsHeldByCurrentThread());

    EXPECT_TRUE(lock.Unlock());
    EXPECT_TRUE(lock.Unlock());
    // Two of three levels are gone, so the other thread must still be waiting.
    EXPECT_FALSE(gotIt.load());
    EXPECT_TRUE(lock.Unlock());
    // Only after the join is it certain that the other thread has taken and released the lock.
    b.join();
    EXPECT_TRUE(gotIt.load());
    EXPECT_EQ(lock.Count(), 0);
    EXPECT_FALSE(lock.Unlock());
}

TEST(CountedLock, TimedLockFailsWhileHeldElsewhere)
{
    CCountedLock lock;
    std::atomic<bool> held{false}, release{false};
    std::thread a([&] {
        lock.Lock();
        held = true;
        while (!release)
            std::this_thread::yield();
        lock.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    EXPECT_FALSE(lock.Lock(30));
    // The failed wait added no level; the 1 belongs to the other thread.
    EXPECT_EQ(lock.Count(), 1);
    release = true;
    a.join();
    EXPECT_TRUE(lock.Lock(0));
    lock.Unlock();
}

TEST(CountedLock, GuardUnlocksWhenAnExceptionLeavesTheScope)
{
    CCountedLock lock;
    try {
        // The guard dies while the exception unwinds the scope, before the handler runs, so the
        // count is back to 0 afterwards.
        CCountedLock::Guard g = lock.Acquire(0);
        ASSERT_TRUE(g.locked);
        EXPECT_EQ(lock.Count(), 1);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(lock.Count(), 0);

    // A guard whose Lock timed out must not unlock the holder's level.
    lock.Lock();
    std::thread([&] {
        CCountedLock::Guard g = lock.Acquire(0);
        EXPECT_FALSE(g.locked);
    }).join();
    EXPECT_EQ(lock.Count(), 1);
    lock.Unlock();
}
