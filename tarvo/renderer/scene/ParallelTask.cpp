/*
 * Runs a fixed set of worker threads, each owning a task list that it runs once per round with its
 * own index. `beginAllTasks` clears every thread's finished flag and wakes them all. Each worker
 * sleeps on the shared condition until its flag is cleared or stop is set, runs its list, sets the
 * flag again and notifies. `waitAllTasks` sleeps on the same condition until every flag reads 1.
 * `init` comes before `setTask`, and `stop` (run by `init` and the destructor) joins the threads
 * and drops the lists and flags.
 */
#include "renderer/scene/ParallelTask.h"

namespace tarvo2d {
namespace renderer {

ParallelTask::~ParallelTask() { stop(); }

void ParallelTask::init(int threadCount) {
    // A second init first joins the old threads, before the vectors they read are replaced.
    stop();
    if (threadCount <= 0) {
        return;
    }
    _stop = false;
    _threadCount = threadCount;
    // Flags start at 1 (finished), so a new worker sleeps, and a wait before any begin returns at
    // once.
    _tasks.assign(static_cast<size_t>(threadCount), {});
    _finished.reset(new std::atomic<uint8_t>[static_cast<size_t>(threadCount)]);
    for (int i = 0; i < threadCount; ++i) {
        _finished[static_cast<size_t>(i)].store(1);
    }
    for (int i = 0; i < threadCount; ++i) {
        _threads.emplace_back([this, i] { workerLoop(i); });
    }
}

void ParallelTask::setTask(int index, Task task) {
    if (index < 0 || index >= _threadCount) {
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _tasks[static_cast<size_t>(index)].push_back(std::move(task));
}

void ParallelTask::workerLoop(int index) {
    std::atomic<uint8_t>& finished = _finished[static_cast<size_t>(index)];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // The predicate is checked under the mutex and begin notifies under it, so a flag
            // cleared before this wait is seen and no wakeup is lost.
            _condition.wait(lock, [&] { return _stop.load() || finished.load(std::memory_order_acquire) == 0; });
            // Stop wins over a pending round: a worker whose flag was cleared ends without running
            // its tasks.
            if (_stop.load()) {
                return;
            }
        }
        for (Task& task : _tasks[static_cast<size_t>(index)]) {
            task(index);
        }
        // This release store pairs with the acquire load in `waitAllTasks`, so the waiter sees the
        // task's writes once it sees 1.
        finished.store(1, std::memory_order_release);
        std::lock_guard<std::mutex> lock(_mutex);
        _condition.notify_all();
    }
}

void ParallelTask::beginAllTasks() {
    // Before init or after stop there are no flags, so begin and wait do nothing.
    if (!_finished) {
        return;
    }
    for (int i = 0; i < _threadCount; ++i) {
        _finished[static_cast<size_t>(i)].store(0, std::memory_order_release);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _condition.notify_all();
}

void ParallelTask::waitAllTasks() {
    if (!_finished) {
        return;
    }
    std::unique_lock<std::mutex> lock(_mutex);
    _condition.wait(lock, [&] {
        for (int i = 0; i < _threadCount; ++i) {
            if (_finished[static_cast<size_t>(i)].load(std::memory_order_acquire) == 0) return false;
        }
        return true;
    });
}

void ParallelTask::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        _condition.notify_all();
    }
    for (std::thread& thread : _threads) {
        if (thread.joinable()) thread.join();
    }
    _threads.clear();
    _tasks.clear();
    _finished.reset();
    _threadCount = 0;
}

}  // namespace renderer
}  // namespace tarvo2d
