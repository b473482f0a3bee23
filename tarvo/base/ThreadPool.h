// Worker thread pool.
//
// `tarvo2d::ThreadPool` runs tasks on worker threads. A task receives the index
// of the worker slot that runs it (0 to maximum - 1, the same for every task
// one thread runs), so it can keep per-worker resources. A pool is fixed (all
// its threads started at once), single (one thread) or elastic: it starts with
// its minimum number of threads, stretches towards its maximum when a task
// arrives and no thread is idle, and shrinks back when threads have stayed
// idle longer than the shrink interval.
//
// Needs: base/StringUtils.h (time of day), base/Log.h (the pool's
// messages go to standard output through the engine's log text).
//
// Threads: `addTask`, `dropAllTasks`, `dropTasksOfType` and the queries may be
// called from any thread. Tasks of one pool run concurrently and may finish
// in any order; hand results to the main thread through the scheduler.
// `stop` (and deletion) must not be called from one of the pool's own tasks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/StringUtils.h"

namespace tarvo2d {

class ThreadPool {
public:
    // A task; the argument is the index of the worker slot running it.
    using Task = std::function<void(int)>;

    static constexpr float kDefaultShrinkInterval = 5.0f;
    static constexpr int kDefaultShrinkStep = 2;
    static constexpr int kDefaultStretchStep = 2;

    // A growing and shrinking pool. A negative interval and non-positive
    // steps keep the defaults. The caller owns the pool.
    static std::unique_ptr<ThreadPool> createElasticPool(int minThreadNum, int maxThreadNum,
                                                         float shrinkInterval = kDefaultShrinkInterval,
                                                         int shrinkStep = kDefaultShrinkStep,
                                                         int stretchStep = kDefaultStretchStep);
    // `threadNum` threads, all started now; never grows or shrinks.
    static std::unique_ptr<ThreadPool> createFixedPool(int threadNum);
    // One thread.
    static std::unique_ptr<ThreadPool> createSinglePool();

    // The process-wide elastic pool (4 to 20 threads, 5 s, steps 2 and 2),
    // created on first use; owned by the process until `deleteSharedPool`.
    static ThreadPool* getSharedPool();
    static void deleteSharedPool();

    // Stops the pool: tasks being run complete, queued ones are dropped.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues a copy of `task` with a type that `dropTasksOfType` can name.
    // Any thread. A stopped pool drops the task.
    void addTask(const Task& task, int type = 0);

    // Drops every queued task that no worker has taken yet. Any thread.
    void dropAllTasks();
    // Drops the queued tasks of `type`, keeping the others in their order.
    void dropTasksOfType(int type);

    // Wakes and joins every worker (tasks being run complete first), then
    // drops the queued tasks. A second call does nothing. Not from a task of
    // this pool.
    void stop();

    void setFixedSize(bool fixedSize);
    // Ignored when negative.
    void setShrinkInterval(float seconds);
    // Ignored when not positive.
    void setShrinkStep(int step);
    // Ignored when not positive.
    void setStretchStep(int step);

    // Queries, any thread; the values may change as soon as they are read.
    int getMinThreadNum() const { return _minThreadNum; }
    int getMaxThreadNum() const { return _maxThreadNum; }
    int getStartedThreadCount() const;
    int getIdleThreadCount() const;
    size_t getPendingTaskCount() const;
    bool isDone() const { return _done.load(); }

private:
    struct QueuedTask {
        int type = 0;
        std::unique_ptr<Task> function;
    };
    using Flag = std::shared_ptr<std::atomic<bool>>;

    ThreadPool(int minThreadNum, int maxThreadNum);

    void startThread(int slot);      // _poolMutex held
    void stretchPool(int count);     // _poolMutex held
    void shrinkPool();               // _poolMutex held
    void workerLoop(int slot, Flag abortFlag, Flag idleFlag);
    bool popTask(QueuedTask& out);
    bool isQueueEmpty() const;
    void changeIdleCount(int delta);
    double secondsSinceLastShrink() const;

    // Per slot (maximum count entries). Slots, started count and the timing
    // fields change only under _poolMutex, so stretch, shrink and stop never
    // race each other.
    std::vector<std::thread> _threads;
    std::vector<Flag> _abortFlags;
    std::vector<Flag> _idleFlags;
    std::vector<Flag> _startedFlags;

    std::deque<QueuedTask> _tasks;
    mutable std::mutex _taskMutex;

    std::atomic<bool> _done{false};

    int _idleThreadNum = 0;
    mutable std::mutex _idleThreadNumMutex;

    // Serves the condition variable; idle flags change only while it is held,
    // so a slot seen idle under it is waiting and holds no task.
    std::mutex _waitMutex;
    std::condition_variable _waitCondition;

    int _minThreadNum = 0;
    int _maxThreadNum = 0;
    std::atomic<int> _startedThreadNum{0};

    TimeOfDay _lastShrinkTime;
    float _shrinkInterval = kDefaultShrinkInterval;
    int _shrinkStep = kDefaultShrinkStep;
    int _stretchStep = kDefaultStretchStep;
    std::atomic<bool> _fixedSize{false};

    // The pool's lock over its slots (stretch, shrink, stop).
    std::mutex _poolMutex;
};

}  // namespace tarvo2d
