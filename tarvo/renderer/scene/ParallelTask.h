// A small pool of worker threads for the render flow's matrix passes: each
// thread runs its task list when `beginAllTasks` asks and reports done;
// `waitAllTasks` blocks until every thread has.
//
// A worker never ends before the stop request, whatever the timing of its
// first task (a task begun before the thread got going still runs). The
// finished flags are atomics; one mutex and condition serve both directions.
//
// Threads: init/setTask/begin/wait/destruction from one owning thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo2d {
namespace renderer {

class ParallelTask {
public:
    using Task = std::function<void(int threadIndex)>;

    ParallelTask() = default;
    // Stops and joins the threads; a waiting worker ends without running.
    ~ParallelTask();
    ParallelTask(const ParallelTask&) = delete;
    ParallelTask& operator=(const ParallelTask&) = delete;

    void init(int threadCount);
    // Appends to thread `index`'s list; an index outside the pool is ignored.
    void setTask(int index, Task task);
    void beginAllTasks();
    void waitAllTasks();
    int getThreadCount() const { return _threadCount; }

private:
    void workerLoop(int index);
    void stop();

    std::vector<std::vector<Task>> _tasks;
    std::vector<std::thread> _threads;
    std::atomic<bool> _stop{false};
    std::unique_ptr<std::atomic<uint8_t>[]> _finished;
    int _threadCount = 0;
    std::mutex _mutex;
    std::condition_variable _condition;
};

}  // namespace renderer
}  // namespace tarvo2d
