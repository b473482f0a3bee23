// Background task queues.
//
// `tarvo2d::AsyncTaskQueues` is the process-wide set of three independent task
// queues (index 0, 1 and 2), each served by one worker thread, for blocking
// work whose completion the main thread must learn of. Tasks of one queue run
// one after another in the order queued; the three queues run in parallel.
// When a task has run, its completion callback is called with its parameter on
// the main thread, through the scheduler's function queue. The hot-update
// manager unpacks archives on queue 2.
//
// Each completion keeps its own reference to the scheduler, taken when its
// task is queued from the installed scheduler source (the application's
// scheduler). Without a scheduler the task still runs and its completion is
// dropped.
//
// Needs: base/Scheduler.h.
//
// Threads: `enqueue` may be called from any thread, including from a task.
// Completion callbacks always run on the main thread, in the order their
// tasks finished across all queues. `getInstance` and `destroyInstance` may
// be called from any thread but not from a task.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvo2d {

class Scheduler;

class AsyncTaskQueues {
public:
    // Number of queues; valid types are 0 to kQueueCount - 1.
    static constexpr int kQueueCount = 3;

    using Task = std::function<void()>;
    using Completion = std::function<void(void*)>;
    // Yields the scheduler that completions are handed to (may be null).
    using SchedulerSource = std::function<std::shared_ptr<Scheduler>()>;

    // The instance, created on first use (starting the three threads). Owned
    // by the process until `destroyInstance`.
    static AsyncTaskQueues* getInstance();
    // Stops every queue (running tasks complete, queued ones are dropped
    // without their completions), deletes the instance and forgets it.
    static void destroyInstance();

    // Installs where completions find the scheduler; the application installs
    // its own `getScheduler`. An empty source means no scheduler. Any thread.
    static void setSchedulerSource(SchedulerSource source);

    // Queues `task` on queue `type` with its completion and the parameter the
    // completion receives (opaque, not owned). Returns false, queueing
    // nothing, when the queue is stopping or `type` is not 0 to 2.
    // `whenDropped` (may be empty) gets the parameter on the main thread in
    // place of the completion when the scheduler drops the completion unrun
    // (a restart, the exit): it gives back what the completion would have
    // (Scheduler::postToMainThread); it must not call into script.
    bool enqueue(int type, Completion completion, void* parameter, Task task, Completion whenDropped = nullptr);

    AsyncTaskQueues(const AsyncTaskQueues&) = delete;
    AsyncTaskQueues& operator=(const AsyncTaskQueues&) = delete;

private:
    struct CompletionRecord {
        Completion completion;
        Completion whenDropped;  // may be empty
        void* parameter = nullptr;
        std::shared_ptr<Scheduler> scheduler;  // null: the completion is dropped
    };

    class Queue {
    public:
        Queue();
        ~Queue();  // stops the queue
        bool enqueue(Task task, CompletionRecord record);

    private:
        void run();

        std::thread _thread;
        std::deque<Task> _tasks;
        std::deque<CompletionRecord> _callbacks;  // the n-th belongs to the n-th task
        std::mutex _mutex;
        std::condition_variable _condition;
        bool _stop = false;
    };

    AsyncTaskQueues() = default;
    ~AsyncTaskQueues() = default;

    Queue _queues[kQueueCount];
};

}  // namespace tarvo2d
