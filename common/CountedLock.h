#pragma once
// Re-entrant lock with a time-out: the thread that holds it may take it again, every other
// thread waits until the holder has given up every level. Guards the document's image list
// against use from more than one thread.
#include "platform/sync/Event.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CCountedLock
{
public:
    /// Returned by Acquire: unlocks on leaving scope (also by an exception) when `locked`.
    struct Guard
    {
        CCountedLock *lock = nullptr;
        bool locked = false;

        Guard(CCountedLock *l, bool isLocked) : lock(l), locked(isLocked) {}
        Guard(Guard &&other) noexcept : lock(other.lock), locked(other.locked) { other.locked = false; }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        Guard &operator=(Guard &&) = delete;
        ~Guard()
        {
            if (locked)
                lock->Unlock();
        }
        explicit operator bool() const { return locked; }
    };

    CCountedLock() = default;
    CCountedLock(const CCountedLock &) = delete;
    CCountedLock &operator=(const CCountedLock &) = delete;

    /// True when the calling thread now holds the lock; false when `timeoutMs` passed while
    /// another thread held it. qvsync::INFINITE waits without limit.
    bool Lock(std::uint32_t timeoutMs = qvsync::INFINITE);

    /// Gives up one level of the calling thread's hold. A thread that does not hold the lock
    /// is refused (false) and the holder's count stays as it was.
    bool Unlock();

    Guard Acquire(std::uint32_t timeoutMs = qvsync::INFINITE) { return Guard(this, Lock(timeoutMs)); }

    /// The holder's count (0 when free) and whether the calling thread holds the lock.
    int Count() const;
    bool IsHeldByCurrentThread() const;

private:
    mutable std::mutex m_guard;
    std::condition_variable m_free;
    std::thread::id m_owner;
    int m_count = 0;
};
