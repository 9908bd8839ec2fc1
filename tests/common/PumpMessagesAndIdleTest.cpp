/*
 * Checks that one PumpMessagesAndIdle call first runs the queued Qt calls and then calls the idle
 * hook with 0, 1, 2 and so on until it returns false.
 */
#include "common/PumpMessagesAndIdle.h"
#include "platform/com/ProcessWide.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

class ScopedIdleHook : public ScopedProcessWide<IdleHook>
{
public:
    explicit ScopedIdleHook(IdleHook hook) : ScopedProcessWide(SetIdleHook, std::move(hook)) {}
};

TEST(PumpMessagesAndIdle, RunsQueuedWorkThenIdleCountsUntilTheHookIsDone)
{
    QStringList log;
    ScopedIdleHook idle([&](int count) {
        log << QStringLiteral("idle %1").arg(count);
        // True asks for another call: 0 and 1 return true, 2 returns false, so three calls are
        // logged.
        return count < 2;
    });
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, [&] { log << QStringLiteral("queued"); }, Qt::QueuedConnection);
    EXPECT_TRUE(log.isEmpty());

    PumpMessagesAndIdle();
    EXPECT_EQ(log, QStringList({"queued", "idle 0", "idle 1", "idle 2"}));

    // Each pump starts counting afresh.
    log.clear();
    PumpMessagesAndIdle();
    EXPECT_EQ(log, QStringList({"idle 0", "idle 1", "idle 2"}));
}

TEST(PumpMessagesAndIdle, WorksWithoutIdleProcessing)
{
    // The braces matter: with parentheses this line would declare a function.
    ScopedIdleHook none{IdleHook()};
    bool ran = false;
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, [&] { ran = true; }, Qt::QueuedConnection);
    PumpMessagesAndIdle();
    EXPECT_TRUE(ran);
}

} // namespace
