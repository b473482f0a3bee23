/*
 * Runs blocking tasks on three worker threads, each draining its own FIFO of tasks paired with
 * completion records. enqueue takes the scheduler from the installed source at queue time and
 * stores it in the record. After a task runs, its worker posts the completion, and an optional
 * dropped handler, to that scheduler's main-thread queue. Destroying the singleton stops each
 * Queue: its pending tasks and records are discarded unrun, and its thread is joined.
 */
#include "base/AsyncTaskQueues.h"

#include "base/Scheduler.h"
#include "base/Log.h"

namespace tarvo2d {

namespace {

std::mutex s_instanceMutex;
AsyncTaskQueues* s_instance = nullptr;

std::mutex s_sourceMutex;
AsyncTaskQueues::SchedulerSource s_schedulerSource;

// The source is copied under the lock and then called outside it, so a source that takes other
// locks cannot deadlock with setSchedulerSource.
std::shared_ptr<Scheduler> currentScheduler() {
    AsyncTaskQueues::SchedulerSource source;
    {
        std::lock_guard<std::mutex> lock(s_sourceMutex);
        source = s_schedulerSource;
    }
    return source ? source() : nullptr;
}

}  // namespace

AsyncTaskQueues* AsyncTaskQueues::getInstance() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_instance == nullptr) {
        s_instance = new AsyncTaskQueues();
    }
    return s_instance;
}

// The instance is unhooked under the lock but deleted outside it. Deleting joins the three
// workers, which may take as long as a running task.
void AsyncTaskQueues::destroyInstance() {
    AsyncTaskQueues* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        instance = s_instance;
        s_instance = nullptr;
    }
    delete instance;
}

void AsyncTaskQueues::setSchedulerSource(SchedulerSource source) {
    std::lock_guard<std::mutex> lock(s_sourceMutex);
    s_schedulerSource = std::move(source);
}

bool AsyncTaskQueues::enqueue(int type, Completion completion, void* parameter, Task task, Completion whenDropped) {
    if (type < 0 || type >= kQueueCount) {
        log("AsyncTaskQueues: no queue %d", type);
        return false;
    }
    CompletionRecord record;
    record.completion = std::move(completion);
    record.whenDropped = std::move(whenDropped);
    record.parameter = parameter;
    // Captured now rather than when the task finishes, so a completion goes to the scheduler that
    // was current when its task was queued.
    record.scheduler = currentScheduler();
    return _queues[type].enqueue(std::move(task), std::move(record));
}

AsyncTaskQueues::Queue::Queue() {
    // The worker starts in the constructor, so all three run as soon as the instance exists.
    _thread = std::thread(&Queue::run, this);
}

AsyncTaskQueues::Queue::~Queue() {
    // Pending tasks and their records are moved out, so the worker finds its queue empty and
    // returns. They are destroyed when the destructor ends, without running.
    std::deque<Task> droppedTasks;
    std::deque<CompletionRecord> droppedCallbacks;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        droppedTasks.swap(_tasks);
        droppedCallbacks.swap(_callbacks);
    }
    _condition.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

bool AsyncTaskQueues::Queue::enqueue(Task task, CompletionRecord record) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stop) {
            return false;
        }
        _tasks.push_back(std::move(task));
        _callbacks.push_back(std::move(record));
    }
    _condition.notify_all();
    return true;
}

void AsyncTaskQueues::Queue::run() {
    for (;;) {
        Task task;
        CompletionRecord record;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            // The queue can be empty after waking only when it is stopping.
            if (_tasks.empty()) {
                return;  // stopping, nothing left
            }
            task = std::move(_tasks.front());
            _tasks.pop_front();
            record = std::move(_callbacks.front());
            _callbacks.pop_front();
        }

        if (task) {
            task();
        }

        // With no scheduler, or no completion, the record is discarded and nothing reaches the
        // main thread.
        if (record.scheduler && record.completion) {
            Completion completion = std::move(record.completion);
            void* parameter = record.parameter;
            std::function<void()> dropped;
            if (record.whenDropped) {
                // whenDropped is given the same parameter, so the scheduler can hand it back when
                // it drops the completion unrun.
                dropped = [whenDropped = std::move(record.whenDropped), parameter]() { whenDropped(parameter); };
            }
            record.scheduler->postToMainThread(
                [completion = std::move(completion), parameter]() { completion(parameter); }, std::move(dropped));
        }
        // The reference to the scheduler goes here, on the worker.
    }
}

}  // namespace tarvo2d
