#pragma once
// Auto- or manual-reset event, the stand-in for the kernel events that workers and the
// user-interface thread signal each other with. Thread-safe; usable from any thread.
// It lives in its own namespace because the program's event-delivery base class is also
// called Event, and POSIX already has a function named sync().
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qvsync {

/// Wait without a time limit.
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

class Event
{
public:
    enum Mode { AutoReset, ManualReset };

    explicit Event(Mode mode, bool initiallySet = false);
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    /// Signals the event. An auto-reset event releases one waiter and clears again;
    /// with no waiter it stays set until the next wait takes it.
    void Set();
    void Reset();

    /// Waits until the event is set or `timeoutMs` passed (INFINITE: no limit; 0: test only).
    /// True when the event was set; an auto-reset event is cleared by a successful wait.
    bool Wait(std::uint32_t timeoutMs = INFINITE);

    /// Whether the event is set, without waiting and without clearing it.
    bool IsSet() const;

    bool IsManualReset() const { return m_manual; }

private:
    const bool m_manual;
    bool m_set;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
};

} // namespace qvsync
