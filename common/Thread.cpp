/*
 * Runs a derived class's Work on a system thread, paced by events. Start arms the trigger and
 * launches Run, which waits for the trigger or the time-out, works, and repeats until stop is set
 * or the period is INFINITE. Owner and worker share the events, which are made on first request.
 */
#include "common/Thread.h"

#include <sched.h>

#include <algorithm>

#include <system_error>

namespace jvq {

thread::thread() = default;

thread::~thread()
{
    if (running.IsSet())
        GetFinishEvent()->Wait(qvsync::INFINITE);
    if (m_thread.joinable()) {
        stop.Set();
        GetTriggerEvent()->Set();
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

thread::EventPtr thread::Lazy(EventPtr &slot, qvsync::Event::Mode mode, bool initiallySet)
{
    // Owner and worker may both ask first; the lock makes them get the same event.
    std::lock_guard<std::mutex> lock(m_lazy);
    if (!slot)
        slot = std::make_shared<qvsync::Event>(mode, initiallySet);
    return slot;
}

thread::EventPtr thread::GetDoneEvent() { return Lazy(m_done, qvsync::Event::ManualReset, true); }
thread::EventPtr thread::GetFinishEvent() { return Lazy(m_finish, qvsync::Event::AutoReset, false); }
thread::EventPtr thread::GetTriggerEvent() { return Lazy(m_trigger, qvsync::Event::AutoReset, false); }

bool thread::Start(std::uint32_t periodMs, bool selfDelete)
{
    period = periodMs;
    GetTriggerEvent()->Set();
    stop.Reset();
    GetDoneEvent()->Reset();
    return CreateThread(selfDelete);
}

bool thread::CreateThread(bool selfDelete)
{
    // A joinable thread of an earlier run must be reclaimed before its handle is replaced.
    Join();
    EventPtr done = GetDoneEvent();
    // Must be stored before the launch, because Run reads it on the new thread.
    m_selfDelete = selfDelete;
    try {
        LaunchSystemThread([this] { Run(); }, selfDelete);
    } catch (const std::system_error &) {
        done->Set();
        return false;
    }
    return true;
}

void thread::LaunchSystemThread(std::function<void()> body, bool detached)
{
    std::thread t(std::move(body));
    if (detached)
        t.detach();
    else
        m_thread = std::move(t);
}

void thread::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void thread::Run()
{
    OnStart();
    EventPtr trigger = GetTriggerEvent();
    std::int32_t result = 0;
    for (;;) {
        // The outcome of the wait is not examined: with a period of 500, Work also runs after half
        // a second without a trigger.
        trigger->Wait(period);
        if (!stop.IsSet())
            result = Work();
        if (stop.IsSet() || period == qvsync::INFINITE)
            break;
    }
    OnEnd();
    m_exitCode.store(result);
    // Keep the event alive past a self-deletion: owners may still be waiting on it.
    EventPtr done = GetDoneEvent();
    const bool selfDelete = m_selfDelete;
    // After the deletion only locals may be used; a self-deleting worker signals done once its
    // destructor has finished.
    if (selfDelete)
        delete this;
    done->Set();
}

int AllowedCoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace jvq
