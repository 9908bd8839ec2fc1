/*
 * A short-held mutex protects the owner and the count, while threads that must wait sleep on a
 * condition variable until the count returns to 0.
 */
#include "common/CountedLock.h"

#include <chrono>

bool CCountedLock::Lock(std::uint32_t timeoutMs)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_guard);
    // The owner test lets the holder pass without waiting, so its second Lock takes the count from
    // 1 to 2.
    auto available = [&] { return m_count == 0 || m_owner == self; };
    if (timeoutMs == qvsync::INFINITE)
        m_free.wait(lock, available);
    else if (!m_free.wait_for(lock, std::chrono::milliseconds(timeoutMs), available))
        return false;
    m_owner = self;
    ++m_count;
    return true;
}

bool CCountedLock::Unlock()
{
    std::unique_lock<std::mutex> lock(m_guard);
    if (m_count <= 0 || m_owner != std::this_thread::get_id())
        return false;
    if (--m_count == 0) {
        m_owner = std::thread::id();
        // Released first so that a woken thread does not block on m_guard again.
        lock.unlock();
        m_free.notify_all();
    }
    return true;
}

int CCountedLock::Count() const
{
    std::lock_guard<std::mutex> lock(m_guard);
    return m_count;
}

bool CCountedLock::IsHeldByCurrentThread() const
{
    std::lock_guard<std::mutex> lock(m_guard);
    return m_count > 0 && m_owner == std::this_thread::get_id();
}
