#include "common/WorkerPool.h"

#include "common/Thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace jvq {

struct WorkerPool::Threads {
    Threads(int most, ThreadMaker make) : bound(most), maker(std::move(make)) {}

    void Serve()
    {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            ++idle;
            changed.wait(held, [this] { return closing || !jobs.empty(); });
            --idle;
            if (jobs.empty())
                return; // closing
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            held.unlock();
            job();
            job = nullptr; // what it holds goes before the next job is taken
            held.lock();
        }
    }

    // A thread more, made under the lock.
    void AddThread()
    {
        threads.reserve(threads.size() + 1);
        auto serve = [this] { Serve(); };
        threads.push_back(maker ? maker(serve) : std::thread(serve));
    }

    const int bound;
    const ThreadMaker maker;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    int idle = 0;
    bool closing = false;
};

WorkerPool::WorkerPool(int bound, ThreadMaker maker)
    : m_threads(std::make_unique<Threads>(std::max(1, bound), std::move(maker)))
{
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> held(m_threads->lock);
        m_threads->closing = true;
    }
    m_threads->changed.notify_all();
    for (std::thread &thread : m_threads->threads)
        thread.join();
}

int WorkerPool::Bound() const
{
    return m_threads->bound;
}

void WorkerPool::Start(std::function<void()> job)
{
    Threads &t = *m_threads;
    {
        std::lock_guard<std::mutex> held(t.lock);
        // A thread more only for a job no idle thread will take. It is made before the job is
        // queued: a job queued when no thread could be made would wait for a later Start to
        // make one, and run then, long after its giver heard that it failed and let go of what
        // the job uses.
        if (int(t.jobs.size()) >= t.idle && int(t.threads.size()) < t.bound) {
            try {
                t.AddThread();
            } catch (...) {
                if (t.threads.empty())
                    throw;
                // The threads there are take the job in its turn, as when the pool is at its
                // bound.
            }
        }
        t.jobs.push_back(std::move(job));
    }
    t.changed.notify_one();
}

namespace {

WorkerPool &Pool()
{
    static WorkerPool pool(AllowedCoreCount());
    return pool;
}

} // namespace

int WorkerPoolBound()
{
    return Pool().Bound();
}

void StartOnWorkerPool(std::function<void()> job)
{
    Pool().Start(std::move(job));
}

struct PoolTask::State {
    std::mutex lock;
    std::condition_variable done;
    std::function<void()> job; // empty once a thread has taken it
    bool finished = false;
    std::exception_ptr failure;

    // Runs the job when no other thread has taken it; false when one has.
    bool RunIfWaiting()
    {
        std::function<void()> taken;
        {
            const std::lock_guard<std::mutex> held(lock);
            if (!job)
                return false;
            taken = std::move(job);
            job = nullptr;
        }
        std::exception_ptr thrown;
        try {
            taken();
        } catch (...) {
            thrown = std::current_exception();
        }
        taken = nullptr; // what it holds goes before the waiter hears of the end
        {
            const std::lock_guard<std::mutex> held(lock);
            failure = thrown;
            finished = true;
        }
        done.notify_all();
        return true;
    }
};

PoolTask::PoolTask(std::function<void()> job) : m_state(std::make_shared<State>())
{
    m_state->job = std::move(job);
    StartOnWorkerPool([state = m_state] { state->RunIfWaiting(); });
}

PoolTask::~PoolTask()
{
    Finish();
}

std::exception_ptr PoolTask::Finish()
{
    if (!m_state->RunIfWaiting()) {
        std::unique_lock<std::mutex> held(m_state->lock);
        m_state->done.wait(held, [this] { return m_state->finished; });
    }
    const std::lock_guard<std::mutex> held(m_state->lock);
    return m_state->failure;
}

void PoolTask::Wait()
{
    if (const std::exception_ptr failure = Finish())
        std::rethrow_exception(failure);
}

} // namespace jvq
