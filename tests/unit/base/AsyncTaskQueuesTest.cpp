#include "base/AsyncTaskQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"
#include "base/Scheduler.h"

using tarvo2d::AsyncTaskQueues;
using tarvo2d::Scheduler;
using threadtest::Gate;
using threadtest::waitUntil;

namespace {

// Each test gets fresh queues whose completions go to its own scheduler,
// which the test updates as the frame loop would.
class AsyncTaskQueuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        _scheduler = std::make_shared<Scheduler>();
        useScheduler(_scheduler);
        _queues = AsyncTaskQueues::getInstance();
    }
    void TearDown() override {
        AsyncTaskQueues::destroyInstance();
        AsyncTaskQueues::setSchedulerSource(nullptr);
    }

    static void useScheduler(std::shared_ptr<Scheduler> scheduler) {
        AsyncTaskQueues::setSchedulerSource([scheduler] { return scheduler; });
    }

    // Updates `scheduler` like frames until `condition` holds.
    template <typename Condition>
    static bool pumpUntil(Scheduler& scheduler, Condition condition) {
        return waitUntil([&] {
            scheduler.update(0.016f);
            return condition();
        });
    }

    std::shared_ptr<Scheduler> _scheduler;
    AsyncTaskQueues* _queues = nullptr;
};

TEST_F(AsyncTaskQueuesTest, TasksOfOneQueueRunInOrderAndCompleteOnTheMainThreadInOrder) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::string> events;  // tasks (worker) and completions (main)
    std::vector<std::thread::id> taskThreads;
    std::vector<bool> completionOnMain;
    int params[2] = {1, 2};

    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "first" : "second";
        ASSERT_TRUE(_queues->enqueue(
            1,
            [&, name](void* parameter) {
                std::lock_guard<std::mutex> lock(mutex);
                events.push_back(name + " done " + std::to_string(*static_cast<int*>(parameter)));
                completionOnMain.push_back(std::this_thread::get_id() == mainThread);
            },
            &params[i],
            [&, name] {
                std::lock_guard<std::mutex> lock(mutex);
                events.push_back(name + " ran");
                taskThreads.push_back(std::this_thread::get_id());
            }));
    }

    ASSERT_TRUE(pumpUntil(*_scheduler, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return completionOnMain.size() == 2;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    // Tasks run in order; completions keep the same order (they may
    // interleave with the tasks, depending on when the frames run).
    std::vector<std::string> tasks, completions;
    for (const std::string& event : events) {
        (event.find(" ran") != std::string::npos ? tasks : completions).push_back(event);
    }
    EXPECT_EQ(tasks, (std::vector<std::string>{"first ran", "second ran"}));
    EXPECT_EQ(completions, (std::vector<std::string>{"first done 1", "second done 2"}));
    EXPECT_EQ(completionOnMain, (std::vector<bool>{true, true}));
    ASSERT_EQ(taskThreads.size(), 2u);
    EXPECT_NE(taskThreads[0], mainThread);
    EXPECT_EQ(taskThreads[0], taskThreads[1]);  // one worker per queue
}

TEST_F(AsyncTaskQueuesTest, CompletionRunsOnlyAtTheNextSchedulerUpdate) {
    std::atomic<bool> taskDone{false};
    bool completed = false;
    ASSERT_TRUE(_queues->enqueue(
        0, [&](void*) { completed = true; }, nullptr, [&] { taskDone = true; }));
    ASSERT_TRUE(waitUntil([&] { return taskDone.load(); }));
    EXPECT_FALSE(completed);  // nothing runs on the main thread by itself
    ASSERT_TRUE(pumpUntil(*_scheduler, [&] { return completed; }));
}

TEST_F(AsyncTaskQueuesTest, TheThreeQueuesRunInParallel) {
    Gate secondRan;
    Gate thirdRan;
    std::atomic<bool> firstSawBoth{false};
    int completed = 0;
    auto count = [&](void*) { ++completed; };
    // Queue 0 waits for work queued later on queues 1 and 2: only parallel
    // queues let it finish.
    ASSERT_TRUE(_queues->enqueue(0, count, nullptr, [&] { firstSawBoth = secondRan.wait() && thirdRan.wait(); }));
    ASSERT_TRUE(_queues->enqueue(1, count, nullptr, [&] { secondRan.open(); }));
    ASSERT_TRUE(_queues->enqueue(2, count, nullptr, [&] { thirdRan.open(); }));
    ASSERT_TRUE(pumpUntil(*_scheduler, [&] { return completed == 3; }));
    EXPECT_TRUE(firstSawBoth.load());
}

TEST_F(AsyncTaskQueuesTest, InvalidQueueIndexQueuesNothing) {
    bool ran = false;
    for (int type : {-1, 3, 100}) {
        EXPECT_FALSE(_queues->enqueue(
            type, [&](void*) { ran = true; }, nullptr, [&] { ran = true; }));
    }
    // A later task on a valid queue completes alone.
    int completed = 0;
    ASSERT_TRUE(_queues->enqueue(2, [&](void*) { ++completed; }, nullptr, [] {}));
    ASSERT_TRUE(pumpUntil(*_scheduler, [&] { return completed == 1; }));
    EXPECT_FALSE(ran);
}

TEST_F(AsyncTaskQueuesTest, CompletionGoesToTheSchedulerReferencedWhenItsTaskWasQueued) {
    Gate release;
    bool completedOnFirst = false;
    ASSERT_TRUE(_queues->enqueue(
        0, [&](void*) { completedOnFirst = true; }, nullptr, [&] { release.wait(); }));

    // The application's scheduler changes (or goes) before the task ends.
    auto replacement = std::make_shared<Scheduler>();
    useScheduler(replacement);
    std::weak_ptr<Scheduler> first = _scheduler;
    std::shared_ptr<Scheduler> held = _scheduler;
    _scheduler.reset();
    EXPECT_FALSE(first.expired());  // the queued completion keeps it alive

    release.open();
    ASSERT_TRUE(pumpUntil(*held, [&] { return completedOnFirst; }));
    replacement->update(0.0f);
}

TEST_F(AsyncTaskQueuesTest, CompletionIsDroppedWhenThereIsNoScheduler) {
    AsyncTaskQueues::setSchedulerSource(nullptr);
    std::atomic<bool> taskRan{false};
    bool droppedCompletionRan = false;
    ASSERT_TRUE(_queues->enqueue(
        0, [&](void*) { droppedCompletionRan = true; }, nullptr, [&] { taskRan = true; }));

    // A source that yields no scheduler counts as none as well.
    AsyncTaskQueues::setSchedulerSource([] { return std::shared_ptr<Scheduler>(); });
    ASSERT_TRUE(_queues->enqueue(
        0, [&](void*) { droppedCompletionRan = true; }, nullptr, [] {}));

    // A later task of the same queue, queued with a scheduler, completes; the
    // earlier ones were handed over (or not) before it.
    useScheduler(_scheduler);
    bool laterCompleted = false;
    ASSERT_TRUE(_queues->enqueue(0, [&](void*) { laterCompleted = true; }, nullptr, [] {}));
    ASSERT_TRUE(pumpUntil(*_scheduler, [&] { return laterCompleted; }));
    EXPECT_TRUE(taskRan.load());
    EXPECT_FALSE(droppedCompletionRan);
}

TEST_F(AsyncTaskQueuesTest, TaskQueuedAfterDestructionBeganIsDroppedWithoutItsCallback) {
    std::atomic<int> lateTasksRun{0};
    int lateCompletions = 0;
    std::atomic<int> lateQueued{0};
    std::atomic<bool> refusedSeen{false};
    bool runningCompleted = false;
    Gate running;
    AsyncTaskQueues* queues = _queues;

    // The running task keeps queueing on its own queue until the queue
    // refuses because it is stopping.
    ASSERT_TRUE(queues->enqueue(
        0, [&](void*) { runningCompleted = true; }, nullptr, [&] {
            running.open();
            const auto deadline = std::chrono::steady_clock::now() + threadtest::kBound;
            while (std::chrono::steady_clock::now() < deadline) {
                if (!queues->enqueue(
                        0, [&](void*) { ++lateCompletions; }, nullptr, [&] { ++lateTasksRun; })) {
                    refusedSeen = true;
                    return;
                }
                ++lateQueued;
                std::this_thread::yield();
            }
        }));
    ASSERT_TRUE(running.wait());
    AsyncTaskQueues::destroyInstance();  // returns once the running task ended

    EXPECT_TRUE(refusedSeen.load());
    EXPECT_EQ(lateTasksRun.load(), 0);
    // The running task's completion is still handed over; none of the dropped.
    for (int i = 0; i < 3; ++i) {
        _scheduler->update(0.016f);
    }
    EXPECT_TRUE(runningCompleted);
    EXPECT_EQ(lateCompletions, 0);
}

TEST_F(AsyncTaskQueuesTest, InstanceIsMadeOnFirstUseAndRemadeAfterDestruction) {
    EXPECT_EQ(AsyncTaskQueues::getInstance(), _queues);
    AsyncTaskQueues::destroyInstance();
    AsyncTaskQueues::destroyInstance();  // nothing left: no effect
    AsyncTaskQueues* again = AsyncTaskQueues::getInstance();
    ASSERT_NE(again, nullptr);
    int completed = 0;
    ASSERT_TRUE(again->enqueue(1, [&](void*) { ++completed; }, nullptr, [] {}));
    ASSERT_TRUE(pumpUntil(*_scheduler, [&] { return completed == 1; }));
}

}  // namespace
