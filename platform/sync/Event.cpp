/*
 * Keeps a flag under a mutex, with a condition variable on which waiters sleep until a setter
 * turns the flag on.
 */
#include "platform/sync/Event.h"

#include <chrono>

namespace qvsync {

Event::Event(Mode mode, bool initiallySet) : m_manual(mode == ManualReset), m_set(initiallySet) {}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_set; };
    bool ok;
    // Passed to wait_for, this value would end the wait after about 49.7 days.
    if (timeoutMs == INFINITE) {
        m_cv.wait(lock, ready);
        ok = true;
    } else {
        ok = m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    // The lock is still held here, so one signal satisfies one auto-reset waiter.
    if (ok && !m_manual)
        m_set = false;
    return ok;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

} // namespace qvsync
