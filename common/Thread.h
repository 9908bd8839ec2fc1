#pragma once
// Worker-thread base of the program's long jobs (page arrangement, image import, the
// folder watcher). The owner starts and stops workers on the user-interface thread; the
// work operation runs on the worker's own thread and reaches the user-interface thread only
// by queued calls and events.
#include "platform/sync/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace jvq {

class thread
{
public:
    using EventPtr = std::shared_ptr<qvsync::Event>;

    thread();
    /// When `running` is set, waits for `finish` first. A joinable worker that was not
    /// stopped is asked to stop (stop and trigger set) and joined, so destroying the
    /// object never leaves a thread running on freed memory.
    virtual ~thread();

    thread(const thread &) = delete;
    thread &operator=(const thread &) = delete;

    /// Manual-reset, initially set; clear while the thread runs, set when it has ended.
    /// Shared so that an owner can keep waiting on it after a self-deleting worker is gone.
    EventPtr GetDoneEvent();
    /// Auto-reset, initially clear; for owners that need the destructor to wait (see `running`).
    EventPtr GetFinishEvent();
    /// Auto-reset, initially clear; each setting runs the work once more.
    EventPtr GetTriggerEvent();

    /// Manual-reset; the owner sets it to ask the thread to stop.
    qvsync::Event stop{qvsync::Event::ManualReset};
    /// Manual-reset; while set, the destructor waits for `finish`.
    qvsync::Event running{qvsync::Event::ManualReset};
    /// Time-out of the wait for the trigger in milliseconds; INFINITE runs the work once.
    std::uint32_t period = qvsync::INFINITE;

    /// The start sequence of every owner: sets `period`, makes and sets the trigger (so the
    /// first wait returns at once), clears `stop` and `done`, and creates the system thread.
    /// With `selfDelete` the object deletes itself on its thread when the run ends and the
    /// owner must not touch it afterwards; otherwise the owner calls Join. False when the
    /// system thread could not be created; `done` is then set again.
    bool Start(std::uint32_t periodMs, bool selfDelete);

    /// Creates the system thread only (the last step of Start). The system thread of an
    /// earlier joinable run of this object is waited for first.
    bool CreateThread(bool selfDelete);

    /// Waits for a joinable worker's system thread to end. Does nothing when there is none.
    void Join();

    /// The last result of the work operation, once `done` is set.
    std::int32_t ExitCode() const { return m_exitCode.load(); }

protected:
    virtual void OnStart() {}
    /// The work; runs on the worker thread. Must not throw.
    virtual std::int32_t Work() = 0;
    virtual void OnEnd() {}

    /// Launches the system thread running `body`; throws std::system_error when it cannot.
    /// Replaceable so that a failure to create a thread can be exercised.
    virtual void LaunchSystemThread(std::function<void()> body, bool detached);

private:
    void Run();
    EventPtr Lazy(EventPtr &slot, qvsync::Event::Mode mode, bool initiallySet);

    std::mutex m_lazy;
    EventPtr m_trigger;
    EventPtr m_done;
    EventPtr m_finish;
    std::thread m_thread;
    bool m_selfDelete = false;
    std::atomic<std::int32_t> m_exitCode{0};
};

/// The cores this process may run on (its CPU affinity), at least 1. Not the machine's core
/// count: a process pinned to a few cores gains nothing from more busy threads than those.
int AllowedCoreCount();

} // namespace jvq
