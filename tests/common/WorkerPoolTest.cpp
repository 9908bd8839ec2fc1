// The worker pool's thread making and waited-for tasks, and the text pool that the parses of one read share
// from several threads.
#include "common/Archive.h"
#include "common/ObjectID.h"
#include "common/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Holds every thread of the pool in a job until Release (or the end of the test).
class BusyPool
{
public:
    BusyPool()
    {
        for (int i = 0; i < jvq::WorkerPoolBound(); ++i)
            jvq::StartOnWorkerPool([this] {
                std::unique_lock<std::mutex> held(m_lock);
                ++m_busy;
                m_changed.notify_all();
                m_changed.wait(held, [this] { return m_released; });
                --m_busy;
                m_changed.notify_all();
            });
        std::unique_lock<std::mutex> held(m_lock);
        m_changed.wait(held, [this] { return m_busy == jvq::WorkerPoolBound(); });
    }
    ~BusyPool()
    {
        Release();
        std::unique_lock<std::mutex> held(m_lock);
        m_changed.wait(held, [this] { return m_busy == 0; });
    }
    void Release()
    {
        const std::lock_guard<std::mutex> held(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_busy = 0;
    bool m_released = false;
};

// A pool of its own whose thread making fails while `failing` is set, counting the threads it
// made and the makings that failed.
struct FailingThreadMaker {
    std::atomic<bool> failing{false};
    std::atomic<int> made{0};
    std::atomic<int> failed{0};

    jvq::WorkerPool::ThreadMaker Maker()
    {
        return [this](std::function<void()> serve) {
            if (failing) {
                ++failed;
                throw std::system_error(EAGAIN, std::generic_category(), "no thread more");
            }
            ++made;
            return std::thread(std::move(serve));
        };
    }
};

// A Start that could make no thread, in a pool that has none, fails, and keeps nothing of its
// job: the job never runs, not even once a later Start has made a thread (the save's link
// tasks would run with captures gone by then).
TEST(WorkerPool, AJobNoThreadCouldBeMadeForFailsWholeAndNeverRuns)
{
    FailingThreadMaker threads;
    std::atomic<bool> droppedRan{false};
    auto captured = std::make_shared<int>(0);
    std::promise<void> ran;
    {
        jvq::WorkerPool pool(2, threads.Maker());
        threads.failing = true;
        EXPECT_THROW(pool.Start([captured, &droppedRan] { droppedRan = true; }), std::system_error);
        EXPECT_EQ(threads.failed.load(), 1);
        EXPECT_EQ(captured.use_count(), 1) << "the pool kept the failed job";

        threads.failing = false;
        pool.Start([&ran] { ran.set_value(); });
        ran.get_future().wait();
        EXPECT_EQ(threads.made.load(), 1);
    } // the pool runs every job it holds before it goes
    EXPECT_FALSE(droppedRan.load());
}

// With a thread already there, a thread more that cannot be made is no failure: the job waits
// for the thread there, as at the pool's bound, and runs on it.
TEST(WorkerPool, AJobNoThreadCouldBeMadeForRunsOnAThreadThePoolHas)
{
    FailingThreadMaker threads;
    std::promise<std::thread::id> holding;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::thread::id> ran;
    jvq::WorkerPool pool(2, threads.Maker()); // goes first: its threads end before what they use
    pool.Start([&holding, released] {
        holding.set_value(std::this_thread::get_id());
        released.wait();
    });
    const std::thread::id first = holding.get_future().get();

    threads.failing = true;
    EXPECT_NO_THROW(pool.Start([&ran] { ran.set_value(std::this_thread::get_id()); }));
    EXPECT_EQ(threads.failed.load(), 1);
    release.set_value();
    EXPECT_EQ(ran.get_future().get(), first);
    EXPECT_EQ(threads.made.load(), 1);
}

TEST(PoolTask, RunsItsJobOnceOnThePoolAndKeepsWhatItThrew)
{
    std::atomic<int> runs{0};
    {
        jvq::PoolTask task([&] { ++runs; });
        task.Wait();
        task.Wait();
        EXPECT_EQ(runs.load(), 1);
    }
    EXPECT_EQ(runs.load(), 1);

    jvq::PoolTask failing([] { throw std::runtime_error("bad record"); });
    for (int i = 0; i < 2; ++i) {
        try {
            failing.Wait();
            ADD_FAILURE() << "the job's failure was not thrown by the wait";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "bad record");
        }
    }
    EXPECT_TRUE(failing.Finish());
}

// A wait never hangs on the pool: with every worker held elsewhere the waiting thread runs the
// job itself, and the pool's own turn at it later does nothing.
TEST(PoolTask, AWaitRunsTheJobItselfWhenNoWorkerIsFree)
{
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    {
        BusyPool busy;
        jvq::PoolTask task([&] {
            ranOn = std::this_thread::get_id();
            ++runs;
        });
        task.Wait();
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_EQ(runs.load(), 1);
    }
    // Jobs start in order: once a job given after it has started, the pool has had its turn
    // at the task's job, and left it alone.
    std::promise<void> started;
    jvq::StartOnWorkerPool([&started] { started.set_value(); });
    started.get_future().wait();
    EXPECT_EQ(runs.load(), 1);
}

// The task going away waits for its job, so the job may use what lives beside the task.
TEST(PoolTask, GoingAwayWaitsForTheJob)
{
    std::vector<int> filled;
    {
        jvq::PoolTask task([&filled] {
            for (int i = 0; i < 10000; ++i)
                filled.push_back(i);
        });
    }
    EXPECT_EQ(filled.size(), 10000u);
}

// Threads reading ids into one pool at once get one copy of each text, whichever thread met it
// first, and every text exact.
TEST(TextPoolThreads, ThreadsSharingAPoolGetOneCopyOfEachText)
{
    constexpr int kThreads = 4;
    constexpr int kIds = 3000;
    std::vector<QByteArray> ids;
    for (int i = 0; i < kIds; ++i)
        ids.push_back(QByteArray("ID") + QByteArray::number(i * 7919));
    jvq::TextPool pool;
    std::vector<std::vector<QString>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread walks the ids from a different place, so that first meetings mix.
            for (int i = 0; i < kIds; ++i) {
                const QByteArray &id = ids[std::size_t((i + t * kIds / kThreads) % kIds)];
                got[std::size_t(t)].push_back(pool.Share(id.constData(), id.size()));
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(pool.Size(), std::size_t(kIds));
    // One copy: the text of an id is the same object for every thread.
    std::vector<const QChar *> first(kIds, nullptr);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kIds; ++i) {
            const std::size_t at = std::size_t((i + t * kIds / kThreads) % kIds);
            const QString &text = got[std::size_t(t)][std::size_t(i)];
            ASSERT_EQ(text, QString::fromLatin1(ids[at]));
            const QChar *data = text.constData();
            if (!first[at])
                first[at] = data;
            EXPECT_EQ(data, first[at]) << "id " << ids[at].constData() << " on thread " << t;
        }
}

// Threads reading through fronts of their own (as the parts of a job's open do) get the pool's one
// copy of each text: a few texts met again and again (which the fronts keep) among many met once
// (which pass through them), in a pool that made room for them ahead.
TEST(TextPoolThreads, FrontsHandOutThePoolsOneCopy)
{
    constexpr int kThreads = 4;
    constexpr int kOnce = 20000;
    constexpr int kOften = 40;
    std::vector<QByteArray> ids;
    for (int i = 0; i < kOnce; ++i)
        ids.push_back(QByteArray("S") + QByteArray::number(i * 7919));
    for (int i = 0; i < kOften; ++i)
        ids.push_back(QByteArray("FOLDER") + QByteArray::number(i));
    jvq::TextPool pool;
    pool.Reserve(std::size_t(kOnce) / 2); // less than met: the pool still grows as it must
    std::vector<std::vector<std::pair<std::size_t, QString>>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            jvq::TextPoolFront front(pool);
            for (int i = 0; i < kOnce; ++i) {
                const std::size_t once = std::size_t((i + t * kOnce / kThreads) % kOnce);
                const std::size_t often = std::size_t(kOnce + (i * 7 + t) % kOften);
                for (const std::size_t at : {once, often}) {
                    const QByteArray &id = ids[at];
                    got[std::size_t(t)].emplace_back(at, front.Share(id.constData(), id.size()));
                }
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(pool.Size(), ids.size());
    std::vector<const QChar *> first(ids.size(), nullptr);
    for (int t = 0; t < kThreads; ++t)
        for (const auto &[at, text] : got[std::size_t(t)]) {
            ASSERT_EQ(text, QString::fromLatin1(ids[at]));
            if (!first[at])
                first[at] = text.constData();
            EXPECT_EQ(text.constData(), first[at]) << "id " << ids[at].constData() << " on thread " << t;
        }
    // The pool's own copy is the one the fronts handed out.
    for (std::size_t at : {std::size_t(0), std::size_t(kOnce + 3)})
        EXPECT_EQ(pool.Share(ids[at].constData(), ids[at].size()).constData(), first[at]);
}

// Fronts look texts up without the pool's locks while other threads add texts and grow its
// tables from a few slots to thousands: every thread still gets the one copy of each text, the
// texts its own thread and the others added just before included, and nothing it reads goes
// from under it (the sanitized build checks the last).
TEST(TextPoolThreads, FrontsReadingWhileThePoolGrowsGetTheOneCopy)
{
    constexpr int kThreads = 4;
    constexpr int kIds = 12000;
    std::vector<QByteArray> ids;
    for (int i = 0; i < kIds; ++i)
        ids.push_back(QByteArray("N") + QByteArray::number(i));
    jvq::TextPool pool; // no room made ahead: it grows all the way
    std::vector<std::vector<QString>> got(kThreads, std::vector<QString>(kIds * 2));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            jvq::TextPoolFront front(pool);
            // Each id is met twice in a row by its thread (new, then held), the threads in step
            // over the same ids, so that most look-ups meet a table another thread is growing.
            for (int i = 0; i < kIds; ++i) {
                const QByteArray &id = ids[std::size_t((i * 7 + t) % kIds)];
                got[std::size_t(t)][std::size_t(2 * i)] = front.Share(id.constData(), id.size());
                got[std::size_t(t)][std::size_t(2 * i + 1)] = front.Share(id.constData(), id.size());
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(pool.Size(), std::size_t(kIds));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kIds; ++i) {
            const QByteArray &id = ids[std::size_t((i * 7 + t) % kIds)];
            const QString &first = got[std::size_t(t)][std::size_t(2 * i)];
            ASSERT_EQ(first, QString::fromLatin1(id));
            EXPECT_EQ(got[std::size_t(t)][std::size_t(2 * i + 1)].constData(), first.constData());
            EXPECT_EQ(pool.Share(id.constData(), id.size()).constData(), first.constData()) << id.constData();
        }
}

// A part of a read handed to another thread reads its ids into the pool of the thread that
// handed it over, and that thread's own pool (none) comes back after.
TEST(TextPoolThreads, AHandedOverParseReadsIntoTheOwnersPool)
{
    jvq::TArchiveMemory out;
    WriteObjectID(out, QStringLiteral("F1"));
    WriteObjectID(out, QStringLiteral("F1"));
    const QByteArray bytes = out.ToByteArray();

    const ObjectIDReadPool pool;
    jvq::TArchiveMemory here(bytes);
    const QString mine = ReadObjectID(here);
    QString theirs, after;
    jvq::TextPool *const owner = ObjectIDReadPool::Current();
    ASSERT_NE(owner, nullptr);
    std::thread([&] {
        jvq::TArchiveMemory there(bytes);
        {
            const ObjectIDReadPoolUse use(owner);
            theirs = ReadObjectID(there);
        }
        EXPECT_EQ(ObjectIDReadPool::Current(), nullptr);
        after = ReadObjectID(there);
    }).join();
    EXPECT_EQ(theirs, mine);
    EXPECT_EQ(theirs.constData(), mine.constData());
    EXPECT_EQ(after, mine);
    EXPECT_NE(after.constData(), mine.constData());
}

} // namespace
