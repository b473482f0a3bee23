/*
 * Exercises the fixed, single and elastic forms of the thread pool through its public calls, using
 * Gate to hold tasks inside workers and waitUntil to poll counters that the tasks bump. Most tests
 * first occupy every worker behind a gate, so that the queue length, started-thread count and
 * idle-thread count are fixed when the next addTask runs. They then open the gate so blocked tasks
 * can return before the pool is torn down. Stretch and shrink decisions are checked through those
 * counters and through log text captured by ScopedLogCapture. Each task receives a slot index,
 * checked to be per-thread and below the pool's maximum.
 */
#include "base/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"
#include "platform/Log.h"

using tarvo2d::ThreadPool;
using threadtest::Gate;
using threadtest::waitUntil;

namespace {

// Substring test on captured log text; an empty part always matches, since find of an empty string
// returns 0.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Occupies `count` workers of `pool` until `gate` opens; returns once they run.
void occupyWorkers(ThreadPool& pool, int count, Gate& gate, std::atomic<int>& running) {
    // Counts relative to the current total, so the same counter can be reused across calls, as the
    // elastic tests do when they fill one worker at a time.
    const int before = running.load();
    for (int i = 0; i < count; ++i) {
        // The task captures gate and running by reference, so both must outlive every task added
        // here.
        pool.addTask([&](int) {
            ++running;
            gate.wait();
        });
    }
    // Waiting for each task to start proves the workers are busy, not just that tasks are queued;
    // a failed ASSERT returns only from this helper, and the caller carries on.
    ASSERT_TRUE(waitUntil([&] { return running.load() == before + count; }));
}

TEST(ThreadPool, FixedPoolNeverGrowsOrShrinks) {
    tarvo2d::ScopedLogCapture capture;
    auto pool = ThreadPool::createFixedPool(3);
    EXPECT_EQ(pool->getStartedThreadCount(), 3);

    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> done{0};
    // Twelve tasks on three workers: three block on the gate and nine wait in the queue, which the
    // pending count below must show.
    for (int i = 0; i < 12; ++i) {
        pool->addTask([&](int) {
            ++running;
            gate.wait();
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return running.load() == 3; }));
    EXPECT_EQ(pool->getStartedThreadCount(), 3);
    EXPECT_EQ(pool->getPendingTaskCount(), 9u);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return done.load() == 12; }));
    EXPECT_EQ(pool->getStartedThreadCount(), 3);
    // The pool is destroyed before the log is read, so anything its workers could log is already
    // captured; neither resize word may appear for a fixed pool.
    pool.reset();
    EXPECT_FALSE(contains(capture.out(), "stretch"));
    EXPECT_FALSE(contains(capture.out(), "shrink"));
}

TEST(ThreadPool, SlotIndexIsStableForEachThreadAndWithinRange) {
    auto pool = ThreadPool::createFixedPool(3);
    std::mutex mutex;
    std::map<std::thread::id, std::set<int>> slotsByThread;
    std::atomic<int> done{0};
    constexpr int kTasks = 300;
    for (int i = 0; i < kTasks; ++i) {
        // Each task records its slot under the id of the thread that ran it, so the map ends up
        // with at most three keys.
        pool->addTask([&](int slot) {
            std::lock_guard<std::mutex> lock(mutex);
            slotsByThread[std::this_thread::get_id()].insert(slot);
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done.load() == kTasks; }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_LE(slotsByThread.size(), 3u);
    std::set<int> allSlots;
    for (const auto& entry : slotsByThread) {
        // Each thread must see exactly one slot and no two threads may share one, so slots map
        // one-to-one onto 0..2.
        ASSERT_EQ(entry.second.size(), 1u) << "one thread ran tasks with several slot indexes";
        const int slot = *entry.second.begin();
        EXPECT_GE(slot, 0);
        EXPECT_LT(slot, 3);
        EXPECT_TRUE(allSlots.insert(slot).second) << "two threads shared slot " << slot;
    }
}

TEST(ThreadPool, SinglePoolRunsTasksInQueueOrder) {
    auto pool = ThreadPool::createSinglePool();
    EXPECT_EQ(pool->getMaxThreadNum(), 1);
    std::vector<int> order;
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i) {
        pool->addTask([&, i](int slot) {
            EXPECT_EQ(slot, 0);
            order.push_back(i);  // one thread: no lock needed
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done.load() == 50; }));
    for (int i = 0; i < 50; ++i) {
        // Each position holding its own index proves FIFO order: the single worker runs tasks
        // exactly in the order addTask queued them.
        EXPECT_EQ(order[i], i);
    }
}

TEST(ThreadPool, ElasticPoolStretchesWhenNoThreadIsIdle) {
    tarvo2d::ScopedLogCapture capture;
    // Minimum 2 and maximum 6, with the other settings left at their defaults; the stretch below
    // grows by 2.
    auto pool = ThreadPool::createElasticPool(2, 6);
    // The two starting threads need time to go idle, and stretching depends on the idle count, so
    // the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 2; }));

    Gate gate;
    std::atomic<int> running{0};
    occupyWorkers(*pool, 2, gate, running);
    EXPECT_EQ(pool->getStartedThreadCount(), 2);
    // Idle must be 0 before the next addTask; otherwise an idle thread would take the task and no
    // stretch would happen.
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 0; }));

    std::atomic<bool> ran{false};
    pool->addTask([&](int slot) {
        EXPECT_GE(slot, 2);  // one of the new slots
        EXPECT_LT(slot, 6);
        ran = true;
    });
    // Read straight after addTask returns, so the new threads exist before that call ends: 2 busy
    // plus a step of 2 gives 4.
    EXPECT_EQ(pool->getStartedThreadCount(), 4);
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
    // The message gives the old and new sizes; the text after "waste " varies and is not matched.
    EXPECT_TRUE(contains(capture.out(), "stretch pool from 2 to 4, waste "));
    gate.open();
}

TEST(ThreadPool, ElasticPoolStopsStretchingAtItsMaximum) {
    tarvo2d::ScopedLogCapture capture;
    // Maximum 3 and a stretch step of 2, so one stretch from 1 reaches the cap exactly.
    auto pool = ThreadPool::createElasticPool(1, 3, 5.0f, 2, 2);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 1; }));
    Gate gate;
    std::atomic<int> running{0};
    occupyWorkers(*pool, 1, gate, running);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 0; }));
    occupyWorkers(*pool, 1, gate, running);  // stretches 1 -> 3
    // The stretch added two threads; one takes the task just added and one stays idle.
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 1; }));
    occupyWorkers(*pool, 1, gate, running);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 0; }));
    pool->addTask([](int) {});  // nothing idle, no slot left
    // The count stays at the maximum of 3; the task only queues and runs once the gate opens.
    EXPECT_EQ(pool->getStartedThreadCount(), 3);
    gate.open();
}

TEST(ThreadPool, ElasticPoolShrinksIdleThreadsAfterTheInterval) {
    tarvo2d::ScopedLogCapture capture;
    // The interval is short so the test does not wait 5 s; the rule is the same.
    auto pool = ThreadPool::createElasticPool(2, 6, 0.05f, 2, 2);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 2; }));
    Gate gate;
    std::atomic<int> running{0};
    occupyWorkers(*pool, 2, gate, running);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 0; }));
    occupyWorkers(*pool, 1, gate, running);  // stretches to 4
    ASSERT_EQ(pool->getStartedThreadCount(), 4);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 4; }));
    // Sleeps past the 50 ms interval; the started count is read right after the next addTask and
    // must already be 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));

    std::atomic<bool> ran{false};
    pool->addTask([&](int) { ran = true; });
    EXPECT_EQ(pool->getStartedThreadCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));  // queued after the shrink
    // The first message gives the idle count seen (4); with a minimum of 2 and a step of 2, two
    // threads are stopped.
    EXPECT_TRUE(contains(capture.out(), "shrink pool, _idleThreadNum = 4 \n"));
    EXPECT_TRUE(contains(capture.out(), "shrink 2 threads, waste: "));
}

TEST(ThreadPool, ShrinkStopsOnlyIdleThreads) {
    tarvo2d::ScopedLogCapture capture;
    // Minimum 1: three threads, one of them busy. The step allows two to go,
    // and exactly the two idle ones do; the busy task completes.
    auto pool = ThreadPool::createElasticPool(1, 4, 0.0f, 2, 2);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 1; }));
    Gate gate;
    std::atomic<int> running{0};
    occupyWorkers(*pool, 1, gate, running);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 0; }));
    pool->addTask([](int) {});  // stretches 1 -> 3
    ASSERT_EQ(pool->getStartedThreadCount(), 3);
    // Waits until the extra task has run, both new threads are idle and the queue is empty, so the
    // next addTask sees 2 idle against a minimum of 1.
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 2 && pool->getPendingTaskCount() == 0; }));

    std::atomic<bool> ran{false};
    pool->addTask([&](int) { ran = true; });  // idle 2 > minimum 1: shrink
    EXPECT_TRUE(contains(capture.out(), "shrink 2 threads"));
    // 3 - 2 = 1 remaining, and it is the thread blocked on the gate, because only idle threads are
    // stopped.
    EXPECT_EQ(pool->getStartedThreadCount(), 1);
    gate.open();  // the busy thread survived and runs the queued task
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
}

TEST(ThreadPool, ShrinkKeepsOneThreadForAPoolWithMinimumZero) {
    tarvo2d::ScopedLogCapture capture;
    // Minimum 0, shrink step 4, stretch step 2. No thread starts, so the first task stretches the
    // pool from 0 to 2. At the next addTask both are idle, and the step and minimum would allow
    // stopping both, yet one is kept so the queued task still has a worker: 2 to 1.
    auto pool = ThreadPool::createElasticPool(0, 4, 0.0f, 4, 2);
    EXPECT_EQ(pool->getStartedThreadCount(), 0);
    std::atomic<int> done{0};
    pool->addTask([&](int) { ++done; });  // nothing idle: stretch to 2
    EXPECT_EQ(pool->getStartedThreadCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return done.load() == 1 && pool->getIdleThreadCount() == 2; }));
    pool->addTask([&](int) { ++done; });  // shrinks, then queues
    EXPECT_EQ(pool->getStartedThreadCount(), 1);
    EXPECT_TRUE(waitUntil([&] { return done.load() == 2; }));
}

TEST(ThreadPool, DropTasksOfTypeKeepsTheOthersInOrder) {
    auto pool = ThreadPool::createSinglePool();
    Gate gate;
    std::atomic<int> running{0};
    // The single worker is held on the gate, so all four tasks are still queued when the drop
    // happens.
    occupyWorkers(*pool, 1, gate, running);

    std::vector<std::string> order;
    std::atomic<int> done{0};
    // Types 0 and 1 are interleaved; dropping type 1 removes b and d and leaves a then c in their
    // queued order.
    const std::pair<int, const char*> queued[] = {{0, "a"}, {1, "b"}, {0, "c"}, {1, "d"}};
    for (const auto& task : queued) {
        const std::string name = task.second;
        pool->addTask(
            [&, name](int) {
                order.push_back(name);
                ++done;
            },
            task.first);
    }
    pool->dropTasksOfType(1);
    EXPECT_EQ(pool->getPendingTaskCount(), 2u);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return done.load() == 2; }));
    pool.reset();  // joins: nothing else can run
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
}

TEST(ThreadPool, DropAllTasksDropsOnlyQueuedOnes) {
    auto pool = ThreadPool::createSinglePool();
    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> dropped{0};
    occupyWorkers(*pool, 1, gate, running);
    for (int i = 0; i < 5; ++i) {
        // Types come from i % 2, so the drop has to cover more than one type.
        pool->addTask([&](int) { ++dropped; }, i % 2);
    }
    pool->dropAllTasks();
    EXPECT_EQ(pool->getPendingTaskCount(), 0u);
    gate.open();
    pool.reset();
    // No queued task ran; the task that occupied the worker was already running and does not touch
    // this counter.
    EXPECT_EQ(dropped.load(), 0);
}

TEST(ThreadPool, StopCompletesRunningTasksDropsQueuedOnesAndIsIdempotent) {
    auto pool = ThreadPool::createFixedPool(2);
    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> completed{0};
    std::atomic<int> queuedRan{0};
    for (int i = 0; i < 2; ++i) {
        pool->addTask([&](int) {
            ++running;
            gate.wait();
            ++completed;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return running.load() == 2; }));
    for (int i = 0; i < 4; ++i) {
        pool->addTask([&](int) { ++queuedRan; });
    }

    // stop runs on another thread because it waits for the running tasks, which block on the gate
    // until the main thread opens it.
    std::thread stopper([&] { pool->stop(); });
    // isDone turns true before stop returns, so this shows stop has begun before the gate is
    // released; queued tasks must not run after that.
    ASSERT_TRUE(waitUntil([&] { return pool->isDone(); }));
    gate.open();
    stopper.join();
    EXPECT_EQ(completed.load(), 2);
    EXPECT_EQ(queuedRan.load(), 0);
    // Once stop returns, no worker thread is left and the queue is empty.
    EXPECT_EQ(pool->getStartedThreadCount(), 0);
    EXPECT_EQ(pool->getPendingTaskCount(), 0u);

    pool->stop();  // the second call does nothing
    pool->addTask([&](int) { ++queuedRan; });  // a stopped pool drops new tasks
    EXPECT_EQ(pool->getPendingTaskCount(), 0u);
    EXPECT_EQ(queuedRan.load(), 0);
}

TEST(ThreadPool, StopWhileATaskAddsTasksToItsOwnPoolDoesNotDeadlock) {
    tarvo2d::ScopedLogCapture capture;
    // Interval 0 with steps of 1 makes every addTask from inside the task a chance to stretch or
    // shrink.
    auto pool = ThreadPool::createElasticPool(1, 4, 0.0f, 1, 1);
    // A raw pointer lets the task reach its own pool without capturing the owning handle.
    ThreadPool* self = pool.get();
    Gate started;
    std::atomic<int> added{0};
    pool->addTask([&](int) {
        started.open();
        // Keeps growing and shrinking its own pool until it is stopped.
        while (!self->isDone()) {
            self->addTask([](int) {});
            ++added;
        }
    });
    ASSERT_TRUE(started.wait());
    // More than 100 adds means the resize paths have run many times before stop is called.
    ASSERT_TRUE(waitUntil([&] { return added.load() > 100; }));
    pool->stop();  // would hang if stop held the pool's lock while joining
    // stop returned, so the looping task saw isDone, left its loop and was waited for.
    EXPECT_EQ(pool->getStartedThreadCount(), 0);
    EXPECT_EQ(pool->getPendingTaskCount(), 0u);
}

TEST(ThreadPool, SettersIgnoreOutOfRangeValues) {
    tarvo2d::ScopedLogCapture capture;
    // Negative interval and non-positive steps keep the defaults (5 s): no
    // shrink happens right after start, however many threads are idle.
    auto pool = ThreadPool::createElasticPool(1, 4, -1.0f, 0, -3);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 1; }));
    Gate gate;
    std::atomic<int> running{0};
    occupyWorkers(*pool, 1, gate, running);
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 0; }));
    pool->addTask([](int) {});
    EXPECT_EQ(pool->getStartedThreadCount(), 3);  // default stretch step 2
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return pool->getIdleThreadCount() == 3; }));
    // All three threads are idle, which is above the minimum of 1, yet nothing shrinks because the
    // default interval has not passed.
    pool->addTask([](int) {});
    EXPECT_EQ(pool->getStartedThreadCount(), 3);
    EXPECT_FALSE(contains(capture.out(), "shrink"));
}

TEST(ThreadPool, SharedPoolIsCreatedOnceAndDeleted) {
    tarvo2d::ScopedLogCapture capture;
    ThreadPool* shared = ThreadPool::getSharedPool();
    ASSERT_NE(shared, nullptr);
    // A second call returns the same pointer, so the pool is built once and reused.
    EXPECT_EQ(ThreadPool::getSharedPool(), shared);
    // The shared pool uses minimum 4 and maximum 20 and starts its minimum right away.
    EXPECT_EQ(shared->getMinThreadNum(), 4);
    EXPECT_EQ(shared->getMaxThreadNum(), 20);
    EXPECT_EQ(shared->getStartedThreadCount(), 4);
    std::atomic<bool> ran{false};
    shared->addTask([&](int) { ran = true; });
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
    ThreadPool::deleteSharedPool();
    ThreadPool::deleteSharedPool();  // nothing left to delete
}

TEST(ThreadPool, ConcurrentProducersWithConstantResizingRunEveryTaskOnce) {
    tarvo2d::ScopedLogCapture capture;  // keeps the resize messages out of the output
    // Interval 0: the pool shrinks whenever enough threads idle and stretches
    // whenever none does, while four producers push at once.
    auto pool = ThreadPool::createElasticPool(1, 8, 0.0f, 3, 3);
    // Minimum 1, maximum 8 and steps of 3.
    constexpr int kProducers = 4;
    constexpr int kTasksEach = 400;
    // One counter per task id, sized once and never resized; each starts at 0.
    std::vector<std::atomic<int>> runs(kProducers * kTasksEach);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kTasksEach; ++i) {
                const int id = p * kTasksEach + i;
                // id is captured by value, so each task bumps only its own counter.
                pool->addTask([&runs, id](int slot) {
                    EXPECT_GE(slot, 0);
                    EXPECT_LT(slot, 8);
                    ++runs[id];
                });
                // A 1 ms pause every 50 tasks lets the workers drain and go idle, so the pool also
                // shrinks between bursts instead of only stretching.
                if (i % 50 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    // Every counter being non-zero means every task ran at least once.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& count : runs) {
            if (count.load() == 0) {
                return false;
            }
        }
        return true;
    }));
    // Destroying the pool waits for the workers, so no task can still bump a counter; each must be
    // exactly 1, which rules out a task running twice.
    pool.reset();
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].load(), 1) << "task " << i;
    }
}

}  // namespace
