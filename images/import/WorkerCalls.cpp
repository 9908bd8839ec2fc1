#include "images/import/WorkerCalls.h"

#include <QCoreApplication>
#include <QObject>

QEvent::Type CWorkerCalls::EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void CWorkerCalls::HandOver(const std::shared_ptr<CALL> &call)
{
    // The wake-up is made before the call goes under the lock: the receiver takes the lock
    // before Qt deletes the event on its thread, so the allocation is ordered before that too.
    auto *wakeUp = new QEvent(EventType());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        call->number = ++m_handedOver;
        m_calls.push_back(call);
    }
    QCoreApplication::postEvent(&m_receiver, wakeUp);
}

void CWorkerCalls::Send(std::function<void()> call)
{
    auto sent = std::make_shared<CALL>();
    sent->run = std::move(call);
    HandOver(sent);
    std::unique_lock<std::mutex> lock(m_lock);
    m_finished.wait(lock, [&] { return sent->done; });
}

void CWorkerCalls::Post(std::function<void()> call)
{
    auto posted = std::make_shared<CALL>();
    posted->run = std::move(call);
    HandOver(posted);
}

void CWorkerCalls::OnWakeUp()
{
    RunUpTo(++m_wakeUps);
}

void CWorkerCalls::RunPending()
{
    RunUpTo(UINT64_MAX);
}

void CWorkerCalls::RunUpTo(std::uint64_t last)
{
    for (;;) {
        std::shared_ptr<CALL> next;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_calls.empty() || m_calls.front()->number > last)
                return;
            next = std::move(m_calls.front());
            m_calls.pop_front();
        }
        // Whatever the call does, the worker must not wait for it for ever.
        struct FINISH
        {
            CWorkerCalls &calls;
            CALL &call;
            ~FINISH()
            {
                {
                    std::lock_guard<std::mutex> lock(calls.m_lock);
                    call.done = true;
                }
                calls.m_finished.notify_all();
            }
        } finish{*this, *next};
        next->run();
    }
}
