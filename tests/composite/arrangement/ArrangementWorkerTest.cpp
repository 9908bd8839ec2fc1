// The arrangement's worker: start, done, wait, cancel and destruction while a run is under
// way, and a worker that cannot be started. The worker is held at a cancellation point
// through the test hook, so every ordering checked here is forced, not timed.
#include "tests/composite/arrangement/ArrangementFixtures.h"

#include <atomic>
#include <memory>
#include <system_error>

using namespace arrangement_fixtures;

namespace {


ARRANGEMENT::LAYOUT SmallPage() { return LayoutOf({AreaAt(0, 0, 6, 4)}); }

// Holds the worker at its first cancellation point until the arrangement is cancelled,
// and records what the other side had done by then.
struct Holder
{
    std::atomic<bool> holding{true};
    qvsync::Event reached{qvsync::Event::ManualReset};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> otherSideReturnedEarly{false};
    std::atomic<bool> left{false};

    std::function<void()> Hook(const ARRANGEMENT *arrangement, const std::atomic<bool> &otherSideReturned)
    {
        return [this, arrangement, &otherSideReturned] {
            if (!holding.exchange(false))
                return;
            reached.Set();
            sawCancel = WaitForCondition([arrangement] { return arrangement->IsCancelled(); });
            // The done event is still clear, so whoever cancels cannot have returned yet.
            otherSideReturnedEarly = otherSideReturned.load();
            left = true;
        };
    }
};

} // namespace

TEST(ArrangementWorker, ANewArrangementIsDoneWithoutSuccess)
{
    ARRANGEMENT arrangement;
    EXPECT_TRUE(arrangement.IsDone());
    EXPECT_FALSE(arrangement.Succeeded());
    EXPECT_FALSE(arrangement.IsCancelled());
    EXPECT_TRUE(arrangement.Results().empty());
}

TEST(ArrangementWorker, ANegativeCountArrangesNobody)
{
    ARRANGEMENT arrangement;
    arrangement.StartWithoutCategories(SmallPage(), kInchCell, -3, 0, kNoBoard);
    arrangement.Wait();
    EXPECT_TRUE(arrangement.IsDone());
    ASSERT_TRUE(arrangement.Succeeded());
    ASSERT_EQ(arrangement.Results().size(), 1u);
    EXPECT_TRUE(arrangement.Results()[0].cells.empty());
}

TEST(ArrangementWorker, CancelReturnsOnlyAfterTheWorkerHasEnded)
{
    ARRANGEMENT arrangement;
    std::atomic<bool> cancelReturned{false};
    Holder holder;
    arrangement.SetCancelPointHook(holder.Hook(&arrangement, cancelReturned));
    arrangement.StartWithoutCategories(SmallPage(), kInchCell, 5, 0, kNoBoard);
    ASSERT_TRUE(holder.reached.Wait(20000));
    EXPECT_FALSE(arrangement.IsDone());

    std::thread canceller([&] {
        arrangement.Cancel();
        cancelReturned = true;
    });
    canceller.join();
    EXPECT_TRUE(holder.sawCancel);
    EXPECT_FALSE(holder.otherSideReturnedEarly);
    EXPECT_TRUE(holder.left);
    EXPECT_TRUE(arrangement.IsDone());
    EXPECT_FALSE(arrangement.Succeeded());
}

TEST(ArrangementWorker, DestroyingTheArrangementWaitsForItsWorker)
{
    auto arrangement = std::make_unique<ARRANGEMENT>();
    std::atomic<bool> destroyed{false};
    Holder holder;
    arrangement->SetCancelPointHook(holder.Hook(arrangement.get(), destroyed));
    arrangement->StartWithoutCategories(SmallPage(), kInchCell, 5, 0, kNoBoard);
    ASSERT_TRUE(holder.reached.Wait(20000));

    std::thread destroyer([&] {
        arrangement.reset();
        destroyed = true;
    });
    destroyer.join();
    EXPECT_TRUE(holder.sawCancel);
    EXPECT_FALSE(holder.otherSideReturnedEarly);
    EXPECT_TRUE(holder.left);
}

TEST(ArrangementWorker, StartCancelsAndJoinsTheRunUnderWayThenRunsAgain)
{
    ARRANGEMENT arrangement;
    std::atomic<bool> restarted{false};
    Holder holder;
    arrangement.SetCancelPointHook(holder.Hook(&arrangement, restarted));
    arrangement.StartWithoutCategories(SmallPage(), kInchCell, 5, 0, kNoBoard);
    ASSERT_TRUE(holder.reached.Wait(20000));

    std::thread restarter([&] {
        arrangement.StartWithoutCategories(SmallPage(), kInchCell, 6, 0, kNoBoard);
        restarted = true;
    });
    restarter.join();
    EXPECT_FALSE(holder.otherSideReturnedEarly);
    arrangement.Wait();
    EXPECT_FALSE(arrangement.IsCancelled());
    ASSERT_TRUE(arrangement.Succeeded());
    EXPECT_EQ(arrangement.Results()[0].cells.size(), 6u);
}

TEST(ArrangementWorker, CancelOnAnIdleArrangementHoldsUntilTheNextStart)
{
    ARRANGEMENT arrangement;
    arrangement.Cancel();
    EXPECT_TRUE(arrangement.IsCancelled());
    EXPECT_TRUE(arrangement.IsDone());
    arrangement.Wait();
    EXPECT_TRUE(arrangement.IsCancelled());

    arrangement.StartWithoutCategories(SmallPage(), kInchCell, 4, 0, kNoBoard);
    arrangement.Wait();
    EXPECT_FALSE(arrangement.IsCancelled());
    EXPECT_TRUE(arrangement.Succeeded());
}

TEST(ArrangementWorker, AWorkerThatCannotStartEndsTheRunAsFailed)
{
    // First a successful run, so a stale outcome would show.
    ARRANGEMENT arrangement;
    arrangement.StartWithoutCategories(SmallPage(), kInchCell, 4, 0, kNoBoard);
    arrangement.Wait();
    ASSERT_TRUE(arrangement.Succeeded());

    arrangement.SetThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    arrangement.StartWithoutCategories(SmallPage(), kInchCell, 4, 0, kNoBoard);
    EXPECT_TRUE(arrangement.IsDone());
    arrangement.Wait();
    EXPECT_FALSE(arrangement.Succeeded());
    EXPECT_TRUE(arrangement.Results().empty());
    arrangement.Cancel();

    // A starter that hands back no thread is no worker either.
    arrangement.SetThreadStarter([](std::function<void()>) { return std::thread(); });
    arrangement.StartWithoutCategories(SmallPage(), kInchCell, 4, 0, kNoBoard);
    arrangement.Wait();
    EXPECT_FALSE(arrangement.Succeeded());
}
