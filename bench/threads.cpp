// Scheduler, thread pool and background queues against plain baselines doing
// the same work. Each pair is named "<case>/engine" and "<case>/baseline";
// after the runs the program prints engine time / baseline time per case.
//
//   hand-over:  1000 functions posted from a worker, then drained by one
//               update; baseline: a mutex-guarded vector swapped and run.
//   timers:     one update over 200 targets with 2 timers each (all due);
//               baseline: a flat vector of the same timers, same arithmetic.
//   pool:       1000 small tasks on a fixed pool of 3, waited for; baseline:
//               a minimal mutex/condition-variable pool of 3 threads.
//   queues:     200 tasks on one background queue with their completions
//               drained on this thread; baseline: one thread, a task queue and
//               a mutex-guarded completion list.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/AsyncTaskQueues.h"
#include "base/Scheduler.h"
#include "base/ThreadPool.h"

namespace {

// Work small enough that the machinery dominates, large enough to be real.
int smallWork(int seed) {
    int value = seed;
    // 64 chained multiply-add steps, each depending on the last, give every call the same fixed
    // cost and a result that cannot be folded away.
    for (int i = 0; i < 64; ++i) {
        value = value * 1103515245 + 12345;
    }
    return value;
}

// ---------------------------------------------------------------------------
// hand-over

constexpr int kPosts = 1000;

// Each iteration starts a worker that posts 1000 closures, joins it, and then runs one scheduler
// update. The thread start is timed in both this and the baseline.
void HandOver_engine(benchmark::State& state) {
    tarvo2d::Scheduler scheduler;
    int sum = 0;
    for (auto _ : state) {
        std::thread worker([&] {
            for (int i = 0; i < kPosts; ++i) {
                scheduler.postToMainThread([&sum, i] { sum += smallWork(i); });
            }
        });
        // The join guarantees that all 1000 posts are queued, so the single update that follows
        // drains all of them.
        worker.join();
        scheduler.update(0.016f);
    }
    // Keeps sum, and with it the posted work, from being optimised out.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPosts);
}

// The same shape as the engine case: one lock per push on the worker, then one swap and a run on
// this thread.
void HandOver_baseline(benchmark::State& state) {
    std::mutex mutex;
    std::vector<std::function<void()>> queue;
    int sum = 0;
    for (auto _ : state) {
        std::thread worker([&] {
            for (int i = 0; i < kPosts; ++i) {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back([&sum, i] { sum += smallWork(i); });
            }
        });
        worker.join();
        // The queue is swapped out under the lock and run after it is released, so a function
        // could post again without deadlocking.
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(queue);
        }
        for (auto& function : taken) {
            function();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPosts);
}

// ---------------------------------------------------------------------------
// timers

constexpr int kTargets = 200;
constexpr int kTimersPerTarget = 2;

// 200 targets × 2 timers make 400 timers, each with a 0.01 s interval. The keys "a" and "b" keep a
// target's two timers separate.
void Timers_engine(benchmark::State& state) {
    tarvo2d::Scheduler scheduler;
    std::vector<int> targets(kTargets);
    int sum = 0;
    for (int t = 0; t < kTargets; ++t) {
        for (int k = 0; k < kTimersPerTarget; ++k) {
            scheduler.schedule([&sum, t](float) { sum += smallWork(t); }, &targets[t], 0.01f, false,
                               k == 0 ? "a" : "b");
        }
    }
    scheduler.update(0.0f);  // starts the clocks
    for (auto _ : state) {
        // Each step of 0.01 s reaches the interval, so all 400 callbacks fire once per update.
        scheduler.update(0.01f);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTargets * kTimersPerTarget);
}

void Timers_baseline(benchmark::State& state) {
    // The baseline timer is a flat record: callback, accumulated time and interval.
    struct PlainTimer {
        std::function<void(float)> callback;
        float elapsed = 0.0f;
        float interval = 0.01f;
    };
    std::vector<PlainTimer> timers;
    int sum = 0;
    for (int t = 0; t < kTargets; ++t) {
        for (int k = 0; k < kTimersPerTarget; ++k) {
            // Starts with elapsed 0 and interval 0.01, matching the scheduled timers.
            timers.push_back({[&sum, t](float) { sum += smallWork(t); }});
        }
    }
    for (auto _ : state) {
        for (PlainTimer& timer : timers) {
            // Worked step: elapsed 0 + 0.01 reaches the interval, so the callback fires, elapsed
            // drops back to 0 and the break stops it there. That is exactly one call per step.
            timer.elapsed += 0.01f;
            while (timer.elapsed >= timer.interval) {
                timer.callback(timer.interval);
                timer.elapsed -= timer.interval;
                if (timer.elapsed <= 0.0f) {
                    break;
                }
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTargets * kTimersPerTarget);
}

// ---------------------------------------------------------------------------
// pool

constexpr int kPoolTasks = 1000;

// Adds 1000 tasks to a fixed pool of 3 threads and spins with yield until all have counted
// themselves.
void Pool_engine(benchmark::State& state) {
    auto pool = tarvo2d::ThreadPool::createFixedPool(3);
    std::atomic<int> sum{0};
    for (auto _ : state) {
        // done lives in this iteration and the tasks capture it by reference. The wait below keeps
        // any task from outliving it.
        std::atomic<int> done{0};
        for (int i = 0; i < kPoolTasks; ++i) {
            pool->addTask([&, i](int) {
                sum += smallWork(i);
                ++done;
            });
        }
        while (done.load() != kPoolTasks) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoolTasks);
}

// Worker threads share one mutex-guarded deque and are woken through a condition variable. The
// destructor sets _stop and joins them.
class MinimalPool {
public:
    explicit MinimalPool(int threads) {
        for (int i = 0; i < threads; ++i) {
            _threads.emplace_back([this, i] {
                for (;;) {
                    std::function<void(int)> task;
                    {
                        std::unique_lock<std::mutex> lock(_mutex);
                        // A worker leaves only when stopping and the queue is empty, so tasks
                        // still queued at destruction are run first.
                        _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
                        if (_tasks.empty()) {
                            return;
                        }
                        task = std::move(_tasks.front());
                        _tasks.pop_front();
                    }
                    // Runs the task outside the lock and passes the worker's index, matching the
                    // int argument of the pool's tasks.
                    task(i);
                }
            });
        }
    }
    // _stop is set under the lock before notify_all, so no waiting worker can miss it.
    ~MinimalPool() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        _condition.notify_all();
        for (std::thread& thread : _threads) {
            thread.join();
        }
    }
    void add(std::function<void(int)> task) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _tasks.push_back(std::move(task));
        }
        // Notified after the lock is released, so the woken worker does not block on the mutex at
        // once.
        _condition.notify_one();
    }

private:
    std::vector<std::thread> _threads;
    std::deque<std::function<void(int)>> _tasks;
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _stop = false;
};

void Pool_baseline(benchmark::State& state) {
    MinimalPool pool(3);
    std::atomic<int> sum{0};
    for (auto _ : state) {
        std::atomic<int> done{0};
        for (int i = 0; i < kPoolTasks; ++i) {
            pool.add([&, i](int) {
                sum += smallWork(i);
                ++done;
            });
        }
        while (done.load() != kPoolTasks) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoolTasks);
}

// ---------------------------------------------------------------------------
// queues

constexpr int kQueueTasks = 200;

// The queues take their scheduler from the source given here. The completions are then run by
// scheduler->update on this thread, which is why completed can be a plain int.
void Queues_engine(benchmark::State& state) {
    auto scheduler = std::make_shared<tarvo2d::Scheduler>();
    tarvo2d::AsyncTaskQueues::setSchedulerSource([scheduler] { return scheduler; });
    tarvo2d::AsyncTaskQueues* queues = tarvo2d::AsyncTaskQueues::getInstance();
    std::atomic<int> sum{0};
    for (auto _ : state) {
        int completed = 0;
        for (int i = 0; i < kQueueTasks; ++i) {
            queues->enqueue(
                0, [&completed](void*) { ++completed; }, nullptr, [&sum, i] { sum += smallWork(i); });
        }
        while (completed != kQueueTasks) {
            scheduler->update(0.0f);
            std::this_thread::yield();
        }
    }
    // The queues are destroyed before their scheduler source is cleared.
    tarvo2d::AsyncTaskQueues::destroyInstance();
    tarvo2d::AsyncTaskQueues::setSchedulerSource(nullptr);
    state.SetItemsProcessed(state.iterations() * kQueueTasks);
}

// One worker thread runs each task and pushes its completion under a lock. This thread swaps the
// list out and runs the completions until all 200 are done.
void Queues_baseline(benchmark::State& state) {
    std::mutex completionMutex;
    std::vector<std::function<void()>> completions;
    // Declared after the completion list and mutex, so it is destroyed first and its thread is
    // joined before they go away.
    MinimalPool worker(1);
    std::atomic<int> sum{0};
    for (auto _ : state) {
        int completed = 0;
        for (int i = 0; i < kQueueTasks; ++i) {
            worker.add([&, i](int) {
                sum += smallWork(i);
                std::lock_guard<std::mutex> lock(completionMutex);
                completions.push_back([&completed] { ++completed; });
            });
        }
        while (completed != kQueueTasks) {
            std::vector<std::function<void()>> taken;
            {
                std::lock_guard<std::mutex> lock(completionMutex);
                taken.swap(completions);
            }
            for (auto& completion : taken) {
                completion();
            }
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueueTasks);
}

// The cases that run work on other threads are timed in real time, since this thread's CPU time
// would miss that work. The timer cases run only on this thread.
BENCHMARK(HandOver_engine)->Name("hand-over/engine")->UseRealTime();
BENCHMARK(HandOver_baseline)->Name("hand-over/baseline")->UseRealTime();
BENCHMARK(Timers_engine)->Name("timers/engine");
BENCHMARK(Timers_baseline)->Name("timers/baseline");
BENCHMARK(Pool_engine)->Name("pool/engine")->UseRealTime();
BENCHMARK(Pool_baseline)->Name("pool/baseline")->UseRealTime();
BENCHMARK(Queues_engine)->Name("queues/engine")->UseRealTime();
BENCHMARK(Queues_baseline)->Name("queues/baseline")->UseRealTime();

}  // namespace

// Pairs each engine case with its baseline for the ratio table printed after the runs.
int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter(
        {
            {"hand-over/engine", "hand-over/baseline"},
            {"timers/engine", "timers/baseline"},
            {"pool/engine", "pool/baseline"},
            {"queues/engine", "queues/baseline"},
        },
        "ratio engine / baseline (real time; below 1 is faster)");
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
