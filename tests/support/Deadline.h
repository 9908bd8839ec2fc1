#pragma once
// Waiting on a condition with a deadline instead of a fixed sleep: polls (and lets the
// user-interface thread's queued calls run) until the condition holds or time runs out.
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// For a check that something did NOT happen: lets every timer due within `milliseconds`
/// from now fire, and what those timers posted (repaints, queued calls) run, without reading
/// the clock. The event loop fires due timers in the order they fall due, so a precise timer
/// a good deal longer (a coarse timer may fire 5% late) fires after all of them, however
/// slow the machine. False only when even that timer did not fire within `limit`.
inline bool LetTimersDueWithinFire(int milliseconds, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(2 * milliseconds + 20, Qt::PreciseTimer, [fired] { *fired = true; });
    if (!WaitUntil([fired] { return *fired; }, limit))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}
