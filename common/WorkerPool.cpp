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

} // namespace jvq
