// The tests' wait (tests/support/Deadline.h): a wait that runs out fails the test that made it,
// and a condition met by a queued call or a timer ends the wait.
#include "support/Deadline.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>

namespace {

bool NeverHolds()
{
    return false;
}

bool g_checkAfterTheWaitRan = false;

void AssertedWaitThatRunsOut()
{
    ASSERT_TRUE(WaitUntil(NeverHolds, std::chrono::milliseconds(30))) << "the window never appeared";
    g_checkAfterTheWaitRan = true;
}

TEST(WaitUntilTest, AWaitThatRunsOutFailsItsTest)
{
    // Checked: the failure reaches GoogleTest with its message, and the test goes on.
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(WaitUntil(NeverHolds, std::chrono::milliseconds(30)))
                                << "the beep never came",
                            "the beep never came");
    // Asserted: the failure is fatal and nothing after the wait runs.
    g_checkAfterTheWaitRan = false;
    EXPECT_FATAL_FAILURE(AssertedWaitThatRunsOut(), "the window never appeared");
    EXPECT_FALSE(g_checkAfterTheWaitRan);
}

TEST(WaitUntilTest, TimersAndQueuedCallsRunWhileItWaits)
{
    bool timerFired = false;
    bool queuedCallRan = false;
    QTimer::singleShot(20, [&] { timerFired = true; });
    QTimer::singleShot(0, [&] { queuedCallRan = true; });
    EXPECT_FALSE(timerFired || queuedCallRan);
    EXPECT_TRUE(WaitUntil([&] { return timerFired && queuedCallRan; }, std::chrono::seconds(10)));
}

} // namespace
