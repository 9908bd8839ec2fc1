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
// Each call posts the receiver one custom event (EventType) as its wake-up, and the receiver
// calls OnWakeUp from its customEvent: a call then runs where its own event falls among the
// other events of the thread, as a queued call would. While it waits for the worker (a stop,
// its destruction) the receiver calls RunPending, so that a sent call never waits for an
// event loop that is not running.
#include <QEvent>

#include <condition_variable>
#include <cstdint>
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

    /// On the receiver's thread, for each wake-up event: runs the calls handed over up to
    /// the one this event was posted for (those a RunPending ran already are gone).
    void OnWakeUp();
    /// On the receiver's thread: runs the calls handed over so far, one at a time, in order.
    /// A call may wait in a nested event loop; the calls behind it then run from there.
    void RunPending();

private:
    struct CALL
    {
        std::function<void()> run;
        std::uint64_t number = 0; // 1, 2, ... in the order handed over
        bool done = false;        // under m_lock
    };

    void HandOver(const std::shared_ptr<CALL> &call);
    void RunUpTo(std::uint64_t last);

    QObject &m_receiver;
    std::mutex m_lock;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<CALL>> m_calls;
    std::uint64_t m_handedOver = 0; // under m_lock
    // Wake-ups delivered: events of one receiver arrive in the order posted, so the n-th
    // wake-up is the one of call n. The receiver's thread only.
    std::uint64_t m_wakeUps = 0;
};
