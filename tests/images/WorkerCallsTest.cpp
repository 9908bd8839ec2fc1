// The hand-off of a worker's calls to the user-interface thread: every call runs there, in
// the order handed over, a sent call has run (and its writes are seen) when Send returns, and
// a receiver that drains the calls itself while it waits (as the import dialog does while it
// stops the worker) needs no event loop.
#include "images/import/WorkerCalls.h"
#include "support/Deadline.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class CallsReceiver : public QObject
{
public:
    CWorkerCalls calls{*this};

protected:
    void customEvent(QEvent *) override { calls.OnWakeUp(); }
};

} // namespace

TEST(WorkerCalls, RunOnTheReceiversThreadInOrderAndSendWaitsForItsCall)
{
    CallsReceiver receiver;
    QThread *const uiThread = QThread::currentThread();
    std::vector<int> ran;      // only touched on the UI thread, and by the worker after a Send
    bool allOnUiThread = true; // UI thread only
    std::vector<std::size_t> seenAfterSend;
    std::atomic<bool> finished{false};

    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            auto call = [&, i] {
                allOnUiThread = allOnUiThread && QThread::currentThread() == uiThread;
                ran.push_back(i);
            };
            if (i % 3 == 0) {
                receiver.calls.Send(call);
                // Everything handed over so far has run, this call last.
                seenAfterSend.push_back(ran.size());
            } else {
                receiver.calls.Post(call);
            }
        }
        receiver.calls.Send([] {});
        finished = true;
    });
    const bool done = WaitUntil([&] { return finished.load(); });
    worker.join();
    ASSERT_TRUE(done);

    ASSERT_EQ(ran.size(), 200u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(ran[std::size_t(i)], i);
    EXPECT_TRUE(allOnUiThread);
    ASSERT_EQ(seenAfterSend.size(), 67u);
    for (std::size_t k = 0; k < seenAfterSend.size(); ++k)
        EXPECT_EQ(seenAfterSend[k], 3 * k + 1);

    // A call runs where its wake-up falls among the thread's other events: what a call queues
    // on the UI thread runs before the worker's next call.
    std::vector<QString> order; // UI thread only
    std::atomic<bool> firstRan{false};
    finished = false;
    std::thread poster([&] {
        receiver.calls.Post([&] {
            order.push_back(QStringLiteral("first"));
            QMetaObject::invokeMethod(
                &receiver, [&] { order.push_back(QStringLiteral("queued by first")); }, Qt::QueuedConnection);
            firstRan = true;
        });
        while (!firstRan)
            std::this_thread::yield();
        receiver.calls.Send([&] { order.push_back(QStringLiteral("second")); });
        finished = true;
    });
    const bool posted = WaitUntil([&] { return finished.load(); });
    poster.join();
    ASSERT_TRUE(posted);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("queued by first"),
                                           QStringLiteral("second")}));

    // Waiting without an event loop: the receiver drains the calls itself.
    std::atomic<bool> sentReturned{false};
    int value = 0;
    std::thread sender([&] {
        receiver.calls.Send([&] { value = 7; });
        sentReturned = true;
    });
    while (!sentReturned)
        receiver.calls.RunPending();
    sender.join();
    EXPECT_EQ(value, 7);
    // The wake-ups of calls drained already find nothing left to run.
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(value, 7);
}
