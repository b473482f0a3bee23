/*
 * Implements the pool declared in ThreadPool.h: the factories build a pool with the private
 * constructor and then apply its settings, and the shared pool is created lazily behind a
 * file-level mutex. Workers take tasks from one deque under `_taskMutex` and sleep on
 * `_waitCondition` when it is empty; `addTask` first grows or shrinks an elastic pool under
 * `_poolMutex`, then queues the task and wakes every waiter. Each slot has atomic abort, idle and
 * started flags, which the worker holds through its own shared pointers, so `shrinkPool` and
 * `stop` can end chosen threads. `stop` sets `_done`, wakes and joins the workers outside
 * `_poolMutex`, and only then drops what is still queued.
 */
#include "base/ThreadPool.h"

#include <algorithm>

#include "base/Log.h"

namespace tarvo2d {

namespace {

// The pool's messages: plain text on standard output, no level or tag.
void poolPrint(const std::string& text) {
    writeLogText(LogStream::Out, text.data(), text.size());
}

// Guards creation and release of the shared pool, which `s_sharedPool` owns through a raw pointer.
std::mutex s_sharedPoolMutex;
ThreadPool* s_sharedPool = nullptr;

}  // namespace

std::unique_ptr<ThreadPool> ThreadPool::createElasticPool(int minThreadNum, int maxThreadNum,
                                                          float shrinkInterval, int shrinkStep,
                                                          int stretchStep) {
    // `std::make_unique` cannot reach the private constructor, so `new` is used here.
    std::unique_ptr<ThreadPool> pool(new ThreadPool(minThreadNum, maxThreadNum));
    pool->setFixedSize(false);
    pool->setShrinkInterval(shrinkInterval);
    pool->setShrinkStep(shrinkStep);
    pool->setStretchStep(stretchStep);
    return pool;
}

std::unique_ptr<ThreadPool> ThreadPool::createFixedPool(int threadNum) {
    std::unique_ptr<ThreadPool> pool(new ThreadPool(threadNum, threadNum));
    pool->setFixedSize(true);
    return pool;
}

std::unique_ptr<ThreadPool> ThreadPool::createSinglePool() {
    return createFixedPool(1);
}

ThreadPool* ThreadPool::getSharedPool() {
    std::lock_guard<std::mutex> lock(s_sharedPoolMutex);
    if (s_sharedPool == nullptr) {
        // `release` hands ownership to the static pointer; only `deleteSharedPool` frees it.
        s_sharedPool = createElasticPool(4, 20, 5.0f, 2, 2).release();
    }
    return s_sharedPool;
}

void ThreadPool::deleteSharedPool() {
    ThreadPool* pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_sharedPoolMutex);
        pool = s_sharedPool;
        s_sharedPool = nullptr;
    }
    // The pointer is cleared under the lock but deleted outside it, so the joins in the destructor
    // do not block other callers. A `getSharedPool` call after the clearing creates a fresh pool.
    delete pool;
}

ThreadPool::ThreadPool(int minThreadNum, int maxThreadNum) {
    // Negative counts would size the slot lists negatively.
    _minThreadNum = std::max(minThreadNum, 0);
    // Clamps the counts, for example min 3 and max 1 give 3 and 3, and min -2 and max 5 give 0 and
    // 5.
    _maxThreadNum = std::max(maxThreadNum, _minThreadNum);
    // An elastic pool cannot shrink until one interval after it was constructed.
    getTimeOfDay(&_lastShrinkTime);

    const size_t slots = static_cast<size_t>(_maxThreadNum);
    _threads.resize(slots);
    _abortFlags.resize(slots);
    _idleFlags.resize(slots);
    _startedFlags.resize(slots);

    std::lock_guard<std::mutex> lock(_poolMutex);
    for (int i = 0; i < _maxThreadNum; ++i) {
        _idleFlags[i] = std::make_shared<std::atomic<bool>>(false);
        if (i < _minThreadNum) {
            _abortFlags[i] = std::make_shared<std::atomic<bool>>(false);
            _startedFlags[i] = std::make_shared<std::atomic<bool>>(false);
            startThread(i);
        } else {
            // Slots above the minimum start unstarted, and `stretchPool` finds them by their
            // started flag.
            _abortFlags[i] = std::make_shared<std::atomic<bool>>(true);
            _startedFlags[i] = std::make_shared<std::atomic<bool>>(false);
        }
    }
}

ThreadPool::~ThreadPool() {
    stop();
}

void ThreadPool::startThread(int slot) {
    // A slot is only restarted after its old thread was joined; join anyway
    // rather than destroy a joinable thread.
    if (_threads[slot].joinable()) {
        _threads[slot].join();
    }
    // Flags are reset before the thread starts, so a slot that shrink aborted earlier does not
    // exit at once.
    _abortFlags[slot]->store(false);
    _idleFlags[slot]->store(false);
    _threads[slot] = std::thread(&ThreadPool::workerLoop, this, slot, _abortFlags[slot], _idleFlags[slot]);
    _startedFlags[slot]->store(true);
    ++_startedThreadNum;
}

void ThreadPool::workerLoop(int slot, Flag abortFlag, Flag idleFlag) {
    QueuedTask task;
    // Popping before the first wait lets a new thread run tasks queued before it existed, with no
    // notification needed.
    bool haveTask = popTask(task);
    for (;;) {
        while (haveTask) {
            (*task.function)(slot);
            task.function.reset();
            // A stopped pool drops what is still queued; an aborted slot ends.
            if (abortFlag->load() || _done.load()) {
                return;
            }
            haveTask = popTask(task);
        }

        std::unique_lock<std::mutex> lock(_waitMutex);
        changeIdleCount(1);
        idleFlag->store(true);
        // The predicate runs with `_waitMutex` held, and `addTask` notifies only under that mutex
        // after pushing, so a wakeup cannot be lost. Abort and done are checked before popping, so
        // a stopping worker takes no new task.
        _waitCondition.wait(lock, [&] {
            if (abortFlag->load() || _done.load()) {
                return true;
            }
            haveTask = popTask(task);
            return haveTask;
        });
        idleFlag->store(false);
        changeIdleCount(-1);
        lock.unlock();

        // No task here means abort or done woke the thread.
        if (!haveTask) {
            return;
        }
    }
}

bool ThreadPool::popTask(QueuedTask& out) {
    std::lock_guard<std::mutex> lock(_taskMutex);
    if (_tasks.empty()) {
        return false;
    }
    out = std::move(_tasks.front());
    _tasks.pop_front();
    return true;
}

bool ThreadPool::isQueueEmpty() const {
    std::lock_guard<std::mutex> lock(_taskMutex);
    return _tasks.empty();
}

void ThreadPool::changeIdleCount(int delta) {
    std::lock_guard<std::mutex> lock(_idleThreadNumMutex);
    _idleThreadNum += delta;
}

int ThreadPool::getIdleThreadCount() const {
    std::lock_guard<std::mutex> lock(_idleThreadNumMutex);
    return _idleThreadNum;
}

int ThreadPool::getStartedThreadCount() const {
    return _startedThreadNum.load();
}

size_t ThreadPool::getPendingTaskCount() const {
    std::lock_guard<std::mutex> lock(_taskMutex);
    return _tasks.size();
}

// Borrows across the fields. For example, from 10 s 900000 µs to 12 s 100000 µs gives 2 + (-800000
// / 1e6) = 1.2 s.
double ThreadPool::secondsSinceLastShrink() const {
    TimeOfDay now;
    getTimeOfDay(&now);
    return static_cast<double>(now.seconds - _lastShrinkTime.seconds) +
           static_cast<double>(now.microseconds - _lastShrinkTime.microseconds) / 1000000.0;
}

void ThreadPool::addTask(const Task& task, int type) {
    // This early check skips locking. The check is repeated under `_poolMutex` because `stop` sets
    // `_done` before taking that lock.
    if (_done.load()) {
        return;
    }
    if (!_fixedSize.load()) {
        std::lock_guard<std::mutex> pool(_poolMutex);
        if (!_done.load()) {
            const int idle = getIdleThreadCount();
            // Shrinks only when more threads are idle than the minimum, nothing is queued and the
            // interval has passed. It grows only when no thread is idle. In the other cases the
            // size stays as it is.
            if (idle > _minThreadNum && isQueueEmpty() && secondsSinceLastShrink() > _shrinkInterval) {
                shrinkPool();
                getTimeOfDay(&_lastShrinkTime);
            } else if (idle == 0) {
                stretchPool(_stretchStep);
            }
        }
    }

    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        QueuedTask queued;
        queued.type = type;
        // The task is copied onto the heap, so the caller's function object may go away.
        queued.function = std::make_unique<Task>(task);
        _tasks.push_back(std::move(queued));
    }

    std::lock_guard<std::mutex> lock(_waitMutex);
    _waitCondition.notify_all();
}

void ThreadPool::stretchPool(int count) {
    const double begin = getTimeInSeconds();
    const int before = _startedThreadNum.load();
    int started = 0;
    // Starts the lowest-numbered unstarted slots, up to `count`. A pool already at its maximum
    // starts none and prints nothing.
    for (int i = 0; i < static_cast<int>(_threads.size()) && started < count; ++i) {
        if (!_startedFlags[i]->load()) {
            startThread(i);
            ++started;
        }
    }
    if (started > 0) {
        poolPrint(formatString("stretch pool from %d to %d, waste %f seconds\n", before,
                               _startedThreadNum.load(), getTimeInSeconds() - begin));
    }
}

void ThreadPool::shrinkPool() {
    const double begin = getTimeInSeconds();
    poolPrint(formatString("shrink pool, _idleThreadNum = %d \n", getIdleThreadCount()));

    // At least one thread stays, so the task that triggered the shrink runs
    // even in a pool whose minimum is 0.
    const int wanted = std::min(_shrinkStep, _startedThreadNum.load() - std::max(_minThreadNum, 1));
    // For example, step 2 with 5 started and minimum 4 gives min(2, 1) = 1, and minimum 0 with 3
    // started gives min(2, 2) = 2. A value of zero or below selects no slot.
    std::vector<int> chosen;
    {
        // Idle flags only change under the wait mutex, so a slot idle here is
        // waiting without a task; its abort flag is seen before any new task.
        std::lock_guard<std::mutex> lock(_waitMutex);
        for (int i = 0; i < static_cast<int>(_threads.size()) && static_cast<int>(chosen.size()) < wanted;
             ++i) {
            if (_startedFlags[i]->load() && _idleFlags[i]->load() && !_abortFlags[i]->load()) {
                _abortFlags[i]->store(true);
                chosen.push_back(i);
            }
        }
        // Wakes the chosen threads so they see their abort flags. The others re-check and go back
        // to waiting.
        _waitCondition.notify_all();
    }

    // Joining happens after `_waitMutex` is released, because an exiting worker needs it to clear
    // its idle flag.
    for (int slot : chosen) {
        if (_threads[slot].joinable()) {
            _threads[slot].join();
        }
        _threads[slot] = std::thread();
        // A cleared started flag marks the slot free for `stretchPool` to restart.
        _startedFlags[slot]->store(false);
        --_startedThreadNum;
    }
    poolPrint(formatString("shrink %d threads, waste: %f seconds\n", static_cast<int>(chosen.size()),
                           getTimeInSeconds() - begin));
}

void ThreadPool::dropAllTasks() {
    std::deque<QueuedTask> dropped;
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        // Swapping under the lock keeps the critical section short.
        dropped.swap(_tasks);
    }
    // The dropped functions are destroyed outside the lock.
}

void ThreadPool::dropTasksOfType(int type) {
    std::deque<QueuedTask> dropped;
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        std::deque<QueuedTask> kept;
        // Splits the queue in one pass, keeping the relative order of the kept tasks.
        for (QueuedTask& task : _tasks) {
            (task.type == type ? dropped : kept).push_back(std::move(task));
        }
        _tasks.swap(kept);
    }
}

void ThreadPool::stop() {
    // `exchange` lets only the first call proceed.
    if (_done.exchange(true)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_waitMutex);
        _waitCondition.notify_all();
    }

    // The threads are taken out under the pool's lock but joined outside it:
    // a running task may be inside addTask waiting for that lock, and must be
    // able to finish. No thread starts after this (addTask checks done under
    // the lock).
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> pool(_poolMutex);
        for (size_t i = 0; i < _threads.size(); ++i) {
            if (_startedFlags[i]->load() && _threads[i].joinable()) {
                threads.push_back(std::move(_threads[i]));
                _startedFlags[i]->store(false);
                --_startedThreadNum;
            }
            _threads[i] = std::thread();
        }
        // With the vectors emptied, stretch and shrink find no slots, while workers still hold
        // their own flag pointers.
        _threads.clear();
        _abortFlags.clear();
        _idleFlags.clear();
        _startedFlags.clear();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Runs after the joins, so no worker can pop concurrently.
    dropAllTasks();
}

void ThreadPool::setFixedSize(bool fixedSize) {
    _fixedSize.store(fixedSize);
}

void ThreadPool::setShrinkInterval(float seconds) {
    if (seconds >= 0.0f) {
        // `addTask` reads these settings under the same lock.
        std::lock_guard<std::mutex> pool(_poolMutex);
        _shrinkInterval = seconds;
    }
}

void ThreadPool::setShrinkStep(int step) {
    if (step > 0) {
        std::lock_guard<std::mutex> pool(_poolMutex);
        _shrinkStep = step;
    }
}

void ThreadPool::setStretchStep(int step) {
    if (step > 0) {
        std::lock_guard<std::mutex> pool(_poolMutex);
        _stretchStep = step;
    }
}

}  // namespace tarvo2d
