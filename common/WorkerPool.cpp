#include "common/WorkerPool.h"

#include "common/Thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace jvq {
namespace {

class WorkerPool
{
public:
    WorkerPool() : m_bound(AllowedCoreCount()) {}

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> held(m_lock);
            m_closing = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int Bound() const { return m_bound; }

    void Start(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> held(m_lock);
            m_jobs.push_back(std::move(job));
            // A thread more only for a job no idle thread will take.
            if (int(m_jobs.size()) > m_idle && int(m_threads.size()) < m_bound)
                m_threads.emplace_back([this] { Serve(); });
        }
        m_changed.notify_one();
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> held(m_lock);
        for (;;) {
            ++m_idle;
            m_changed.wait(held, [this] { return m_closing || !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return; // closing
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            held.unlock();
            job();
            job = nullptr; // what it holds goes before the next job is taken
            held.lock();
        }
    }

    const int m_bound;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_closing = false;
};

WorkerPool &Pool()
{
    static WorkerPool pool;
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
