#pragma once
// Calls that a worker thread hands to the user-interface thread of one object, run there in
// the order they were handed over. A sent call returns to the worker once it has run; a
// posted one returns at once.
//
// The calls, and everything either side wrote before handing over or finishing one, pass
// under one standard mutex, so the order between the threads is one that the thread checker
// follows. A blocking queued call through Qt's event queue gives the same order, but by
// locks inside Qt's own library, where the checker cannot see them: it reported every
// worker-to-dialog hand-off of the import as a race.
//
// The receiver gets a custom event (EventType) as the wake-up and calls RunPending from its
// customEvent; it also calls RunPending while it waits for the worker (a stop, its
// destruction), so that a sent call never waits for an event loop that is not running.
#include <QEvent>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

class CWorkerCalls
{
public:
    explicit CWorkerCalls(QObject &receiver) : m_receiver(receiver) {}
    CWorkerCalls(const CWorkerCalls &) = delete;
    CWorkerCalls &operator=(const CWorkerCalls &) = delete;

    /// The type of the wake-up events the receiver gets.
    static QEvent::Type EventType();

    /// From the worker: runs call on the receiver's thread and returns when it has run.
    void Send(std::function<void()> call);
    /// From the worker: hands call over and returns at once.
    void Post(std::function<void()> call);

    /// On the receiver's thread: runs the calls handed over so far, one at a time, in order.
    /// A call may wait in a nested event loop; the calls behind it then run from there.
    void RunPending();

private:
    struct CALL
    {
        std::function<void()> run;
        bool done = false; // under m_lock
    };

    void HandOver(const std::shared_ptr<CALL> &call);

    QObject &m_receiver;
    std::mutex m_lock;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<CALL>> m_calls;
};
