#pragma once
// The program's pool of worker threads for pictures made ahead of their turn: the import's
// decodes and the export's. One pool for both, so the two together never run more picture
// work at once than the process has cores; its threads stay from job to job (with their
// memory), so a run of a thousand pictures starts no thread per picture.
//
// Jobs start in the order they were given. A job must not wait for a later job of the pool.
// Thread-safe; the jobs' hand-over goes through this program's own lock and condition, which
// the race checker sees.

#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace jvq {

/// A pool of threads that run the jobs given to it in order, on as many threads as they need
/// up to a bound; the threads are made as jobs need them and stay until the pool goes. The
/// program has one (StartOnWorkerPool below); a test makes its own.
class WorkerPool
{
public:
    /// Makes one of the pool's threads, running serve. May throw, as making a thread throws
    /// when the process may make no more; by default the system's std::thread.
    using ThreadMaker = std::function<std::thread(std::function<void()> serve)>;

    explicit WorkerPool(int bound, ThreadMaker maker = {});
    /// Runs the jobs given, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int Bound() const;

    /// Runs job on one of the pool's threads, after the jobs given before it have started. The
    /// job must not throw. A thread more is made before the job is queued, when no idle thread
    /// would take it; when none can be made the job waits for a thread the pool has (as at the
    /// bound), and when the pool has none this throws what the making threw, and nothing of the
    /// job is kept.
    void Start(std::function<void()> job);

private:
    struct Threads;
    std::unique_ptr<Threads> m_threads;
};

/// The most threads the pool runs: the cores this process may run on (AllowedCoreCount) when
/// the pool was first used.
int WorkerPoolBound();

/// Runs job on one of the program's pool's threads (WorkerPool::Start): after the jobs given
/// before it have started; throws, keeping nothing of the job, when there is no thread to run it.
void StartOnWorkerPool(std::function<void()> job);

/// A job on the pool that a thread will wait for (a part of a large read parsed beside the
/// reading thread). Made, it is given to the pool; Wait returns when it has run. When no worker
/// has taken it by the time of the wait, the waiting thread runs it itself: a wait never hangs
/// on the pool's other work, nor on a pool of one thread busy elsewhere. What the job throws is
/// kept and thrown again by Wait. The task waits for its job when it goes. Making a task throws
/// what StartOnWorkerPool throws; the job is then dropped unrun.
class PoolTask
{
public:
    explicit PoolTask(std::function<void()> job);
    ~PoolTask();
    PoolTask(const PoolTask &) = delete;
    PoolTask &operator=(const PoolTask &) = delete;

    /// Returns once the job has run (on the pool or here); throws what it threw, each time.
    void Wait();
    /// As Wait, without throwing: the job's failure, or null.
    std::exception_ptr Finish();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace jvq
