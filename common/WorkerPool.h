#pragma once
// The program's pool of worker threads for pictures made ahead of their turn: the import's
// decodes and the export's. One pool for both, so the two together never run more picture
// work at once than the process has cores; its threads stay from job to job (with their
// memory), so a run of a thousand pictures starts no thread per picture.
//
// Jobs start in the order they were given. A job must not wait for a later job of the pool.
// Thread-safe; the jobs' hand-over goes through this program's own lock and condition, which
// the race checker sees.

#include <functional>

namespace jvq {

/// The most threads the pool runs: the cores this process may run on (AllowedCoreCount) when
/// the pool was first used.
int WorkerPoolBound();

/// Runs job on one of the pool's threads, after the jobs given before it have started. The
/// job must not throw.
void StartOnWorkerPool(std::function<void()> job);

} // namespace jvq
