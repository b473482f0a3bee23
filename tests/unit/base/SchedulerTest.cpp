/*
 * Exercises the Scheduler's keyed timers and its main-thread function queue. Timers are named by a
 * target pointer and a string key. Each update advances the timers of every unpaused target, in
 * the order the targets got their entries, and then runs the functions queued before or during
 * those timers. The tests fix the edge cases callers depend on: the first update only starts a
 * timer's clock, callbacks may unschedule themselves, their neighbours or everything mid-update,
 * pausing keeps elapsed time, and queued functions that never run have their drop functions called
 * instead, except when the queue is dropped off the main thread.
 */
#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "unit/base/ThreadTestSupport.h"
#include "platform/Log.h"

using tarvo2d::Scheduler;

namespace {

// Passed as repeat, makes a timer fire until it is unscheduled.
constexpr uint32_t kForever = Scheduler::kRepeatForever;

// Distinct addresses to name targets with.
int g_targets[4];
void* const kTargetA = &g_targets[0];
void* const kTargetB = &g_targets[1];
void* const kTargetC = &g_targets[2];

// One row of TimerTable: a timer's settings, the dt of each update in turn, and the dt values its
// callback must receive during each of those updates.
struct TimerCase {
    const char* name;
    float interval;
    uint32_t repeat;
    float delay;
    std::vector<float> dts;                      // one update each
    std::vector<std::vector<float>> firedPerUpdate;  // the dt of every firing
    // Whether the key is still scheduled after the last update; a timer with a finite repeat
    // removes itself after its last firing.
    bool scheduledAfter;
};

TEST(Scheduler, TimerTable) {
    // Row one traced: the 0.0 update starts the clock, then 0.5 and 0.5 reach the interval and
    // fire with dt 1.0, and the next two 1.0 updates fire the two repeats. Repeat counts firings
    // after the first, so there are three in all and the last update sees none. A delay takes the
    // place of the first interval: with delay 2 and repeat 1, the first firing gets dt 2.0 and the
    // second dt 1.0. Firings report the interval rather than the update's dt, except at interval
    // 0, which gets the whole elapsed time.
    const TimerCase cases[] = {
        {"interval 1, repeat 2: three firings, then removed by its own cancel", 1.0f, 2, 0.0f,
         {0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f},
         {{}, {}, {1.0f}, {1.0f}, {1.0f}, {}},
         false},
        {"dt 3.5 with interval 1 fires three times and carries 0.5", 1.0f, kForever, 0.0f,
         {0.0f, 3.5f, 0.5f},
         {{}, {1.0f, 1.0f, 1.0f}, {1.0f}},
         true},
        {"a delay counts as the first firing", 1.0f, 1, 2.0f,
         {0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
         {{}, {}, {2.0f}, {1.0f}, {}},
         false},
        {"a delay and the intervals after it in one update", 0.5f, kForever, 1.0f,
         {0.0f, 2.0f},
         {{}, {1.0f, 0.5f, 0.5f}},
         true},
        {"interval 0 fires once per update with the elapsed time", 0.0f, kForever, 0.0f,
         {0.0f, 0.25f, 0.5f},
         {{}, {0.25f}, {0.5f}},
         true},
        {"repeat 0 fires once", 0.5f, 0, 0.0f,
         {0.0f, 1.0f, 1.0f},
         {{}, {0.5f}, {}},
         false},
        {"the first update only starts the clock, whatever its dt", 1.0f, kForever, 0.0f,
         {10.0f, 0.5f, 0.5f},
         {{}, {}, {1.0f}},
         true},
    };

    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler scheduler;
        std::vector<float> fired;
        // The seven-argument form sets repeat and delay; the five-argument form used in later
        // tests passes only the interval, the paused flag and the key.
        scheduler.schedule([&](float dt) { fired.push_back(dt); }, kTargetA, c.interval, c.repeat, c.delay, false,
                           "t");
        // Keeps a row whose two lists differ in length from indexing past the shorter one.
        ASSERT_EQ(c.dts.size(), c.firedPerUpdate.size());
        for (size_t i = 0; i < c.dts.size(); ++i) {
            fired.clear();
            // In the repeat 0 row, dt 1.0 covers two intervals of 0.5, but the timer fires once
            // and removes itself.
            scheduler.update(c.dts[i]);
            EXPECT_EQ(fired, c.firedPerUpdate[i]) << "update " << i;
        }
        EXPECT_EQ(scheduler.hasTimer("t", kTargetA), c.scheduledAfter);
    }
}

TEST(Scheduler, SchedulingTheSameKeyAgainOnlyChangesTheInterval) {
    Scheduler scheduler;
    int firstFired = 0;
    int secondFired = 0;
    scheduler.schedule([&](float) { ++firstFired; }, kTargetA, 1.0f, 2, 0.0f, false, "k");
    // Repeat, delay and callback of this call are ignored; the interval is taken.
    scheduler.schedule([&](float) { ++secondFired; }, kTargetA, 0.5f, kForever, 3.0f, false, "k");

    scheduler.update(0.0f);
    // Ten 0.5 updates would give ten firings at the new interval; the kept repeat of 2 stops the
    // first callback after three.
    for (int i = 0; i < 10; ++i) {
        scheduler.update(0.5f);
    }
    EXPECT_EQ(firstFired, 3);  // repeat 2 kept
    EXPECT_EQ(secondFired, 0);
    EXPECT_FALSE(scheduler.hasTimer("k", kTargetA));
}

TEST(Scheduler, TimerUnschedulingItselfDoesNotSkipTheNextTimer) {
    Scheduler scheduler;
    std::vector<std::string> fired;
    scheduler.schedule(
        [&](float) {
            fired.push_back("a");
            // Removing the running timer during the pass must not make that pass skip b or c.
            scheduler.unschedule("a", kTargetA);
            // Still alive: touching the callback's captures after its own
            // removal must be safe (the sanitizer run checks this).
            fired.push_back("a-after");
        },
        kTargetA, 0.0f, false, "a");
    scheduler.schedule([&](float) { fired.push_back("b"); }, kTargetA, 0.0f, false, "b");
    scheduler.schedule([&](float) { fired.push_back("c"); }, kTargetA, 0.0f, false, "c");

    scheduler.update(0.0f);
    // Only this update fires; the 0.0 update just started the clocks.
    scheduler.update(0.1f);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "a-after", "b", "c"}));
    EXPECT_FALSE(scheduler.hasTimer("a", kTargetA));
    EXPECT_TRUE(scheduler.hasTimer("b", kTargetA));

    fired.clear();
    scheduler.update(0.1f);
    EXPECT_EQ(fired, (std::vector<std::string>{"b", "c"}));
}

TEST(Scheduler, TimerUnscheduledByItsCallbackStopsFiringWithinTheSameUpdate) {
    Scheduler scheduler;
    int fired = 0;
    scheduler.schedule(
        [&](float) {
            ++fired;
            scheduler.unschedule("self", kTargetA);
        },
        kTargetA, 1.0f, false, "self");
    scheduler.schedule([](float) {}, kTargetA, 1.0f, false, "other");  // keeps the target's entry
    scheduler.update(0.0f);
    scheduler.update(3.5f);  // three intervals are due
    // Once removed, the timer does not fire its two remaining due intervals, even though its
    // target stays scheduled through other.
    EXPECT_EQ(fired, 1);
}

TEST(Scheduler, ReschedulingTheSameKeyFromItsOwnCallbackKeepsTheNewTimer) {
    Scheduler scheduler;
    int oldFired = 0;
    int newFired = 0;
    // repeat 0: the old timer would cancel itself after firing; that cancel
    // must not remove the replacement scheduled under the same key.
    scheduler.schedule(
        [&](float) {
            ++oldFired;
            scheduler.unschedule("k", kTargetA);
            // The replacement has interval 1 and repeats forever; like any new timer, its clock
            // starts at its first update.
            scheduler.schedule([&](float) { ++newFired; }, kTargetA, 1.0f, false, "k");
        },
        kTargetA, 1.0f, 0, 0.0f, false, "k");
    scheduler.update(0.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(oldFired, 1);
    EXPECT_TRUE(scheduler.hasTimer("k", kTargetA));
    scheduler.update(0.0f);  // the new timer's clock starts
    scheduler.update(1.0f);
    EXPECT_EQ(newFired, 1);
}

TEST(Scheduler, UnschedulingAnEarlierTimerOfTheTargetDoesNotSkipALaterOne) {
    Scheduler scheduler;
    std::vector<std::string> fired;
    scheduler.schedule([&](float) { fired.push_back("a"); }, kTargetA, 0.0f, false, "a");
    scheduler.schedule(
        [&](float) {
            fired.push_back("b");
            // b removes a, which already fired this update; c, scheduled after b, must still fire.
            scheduler.unschedule("a", kTargetA);
        },
        kTargetA, 0.0f, false, "b");
    scheduler.schedule([&](float) { fired.push_back("c"); }, kTargetA, 0.0f, false, "c");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Scheduler, TargetLosingItsLastTimerIsRemovedAndRejoinsAtTheEnd) {
    Scheduler scheduler;
    std::vector<std::string> order;
    scheduler.schedule(
        [&](float) {
            order.push_back("A");
            // Removing the target's only timer removes the target's whole entry, which shows in
            // isPaused and in where a later schedule places it.
            scheduler.unschedule("once", kTargetA);
        },
        kTargetA, 0.0f, false, "once");
    scheduler.schedule([&](float) { order.push_back("B"); }, kTargetB, 0.0f, false, "b");

    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(scheduler.isPaused(kTargetA));
    EXPECT_FALSE(scheduler.hasTimer("once", kTargetA));

    // A new entry for A goes after B.
    scheduler.schedule([&](float) { order.push_back("A2"); }, kTargetA, 0.0f, false, "again");
    order.clear();
    scheduler.update(0.1f);  // B fires, A2's clock starts
    scheduler.update(0.1f);
    // B fires in both updates. A2 fires only in the second, and after B, because its new entry is
    // behind B's.
    EXPECT_EQ(order, (std::vector<std::string>{"B", "B", "A2"}));
}

TEST(Scheduler, UnscheduleTargetFromItsOwnCallbackStopsItsOtherTimers) {
    Scheduler scheduler;
    std::vector<std::string> fired;
    scheduler.schedule(
        [&](float) {
            fired.push_back("a1");
            // Removes a1 and a2 while a1 runs. a2 never fires and a1's second due interval of the
            // 2.0 update is dropped, while b, another target, fires twice.
            scheduler.unscheduleTarget(kTargetA);
        },
        kTargetA, 1.0f, false, "a1");
    scheduler.schedule([&](float) { fired.push_back("a2"); }, kTargetA, 1.0f, false, "a2");
    scheduler.schedule([&](float) { fired.push_back("b"); }, kTargetB, 1.0f, false, "b");
    scheduler.update(0.0f);
    scheduler.update(2.0f);
    EXPECT_EQ(fired, (std::vector<std::string>{"a1", "b", "b"}));
    EXPECT_FALSE(scheduler.hasTimer("a2", kTargetA));

    // A fresh entry for A is created behind B.
    scheduler.schedule([&](float) { fired.push_back("a3"); }, kTargetA, 0.0f, false, "a3");
    fired.clear();
    // The two firings used up b's elapsed time, so this update fires nothing and only starts a3's
    // clock; the 1.0 update then fires b and a3 behind it.
    scheduler.update(0.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(fired, (std::vector<std::string>{"b", "a3"}));
}

TEST(Scheduler, UnscheduleAllFromACallbackStopsEveryTarget) {
    Scheduler scheduler;
    std::vector<std::string> fired;
    scheduler.schedule([&](float) { fired.push_back("a"); }, kTargetA, 0.0f, false, "a");
    scheduler.schedule(
        [&](float) {
            fired.push_back("b");
            // a has already fired this update. c, later in order, must not fire, and both later
            // updates fire nothing.
            scheduler.unscheduleAll();
        },
        kTargetB, 0.0f, false, "b");
    scheduler.schedule([&](float) { fired.push_back("c"); }, kTargetC, 0.0f, false, "c");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(scheduler.hasTimer("a", kTargetA));
    EXPECT_FALSE(scheduler.hasTimer("c", kTargetC));
}

TEST(Scheduler, PausedTargetKeepsItsElapsedTime) {
    Scheduler scheduler;
    int fired = 0;
    scheduler.schedule([&](float) { ++fired; }, kTargetA, 1.0f, false, "t");
    scheduler.update(0.0f);
    scheduler.update(0.6f);
    scheduler.pauseTarget(kTargetA);
    EXPECT_TRUE(scheduler.isPaused(kTargetA));
    scheduler.update(5.0f);
    EXPECT_EQ(fired, 0);
    scheduler.resumeTarget(kTargetA);
    EXPECT_FALSE(scheduler.isPaused(kTargetA));
    // Resuming does not restart the clock: the 0.6 kept from before the pause still counts.
    scheduler.update(0.3f);
    EXPECT_EQ(fired, 0);
    scheduler.update(0.1f);  // 0.6 + 0.3 + 0.1 = 1.0
    EXPECT_EQ(fired, 1);
}

TEST(Scheduler, PausedFlagIsTakenOnlyByANewEntry) {
    Scheduler scheduler;
    int fired = 0;
    scheduler.schedule([&](float) { ++fired; }, kTargetA, 0.0f, true, "a");
    EXPECT_TRUE(scheduler.isPaused(kTargetA));
    // The entry for this target already exists and is paused, so the new timer joins it paused and
    // its false flag is ignored.
    scheduler.schedule([&](float) { ++fired; }, kTargetA, 0.0f, false, "b");
    EXPECT_TRUE(scheduler.isPaused(kTargetA));
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(fired, 0);
}

TEST(Scheduler, PauseAllReturnsEveryTargetForResumeAll) {
    Scheduler scheduler;
    int fired = 0;
    scheduler.schedule([&](float) { ++fired; }, kTargetA, 0.0f, false, "a");
    scheduler.schedule([&](float) { ++fired; }, kTargetB, 0.0f, false, "b");
    // pauseAll returns the targets it paused, so the same set can be handed to resumeAll.
    const std::set<void*> paused = scheduler.pauseAll();
    EXPECT_EQ(paused, (std::set<void*>{kTargetA, kTargetB}));
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(fired, 0);
    scheduler.resumeAll(paused);
    scheduler.update(0.0f);  // the clocks start only now
    scheduler.update(0.1f);
    EXPECT_EQ(fired, 2);
}

TEST(Scheduler, QueriesAndCallsOnUnknownTargetsDoNothing) {
    Scheduler scheduler;
    EXPECT_FALSE(scheduler.hasTimer("x", kTargetA));
    EXPECT_FALSE(scheduler.isPaused(kTargetA));
    scheduler.pauseTarget(kTargetA);
    scheduler.resumeTarget(kTargetA);
    scheduler.unschedule("x", kTargetA);
    // An empty key and a null target are accepted here as no-ops rather than refused.
    scheduler.unschedule("", kTargetA);
    scheduler.unschedule("x", nullptr);
    scheduler.unscheduleTarget(kTargetA);
    scheduler.unscheduleTarget(nullptr);
    EXPECT_FALSE(scheduler.isPaused(kTargetA));  // pausing created no entry
    EXPECT_TRUE(scheduler.pauseAll().empty());
}

TEST(Scheduler, TimersThatCouldNeverBeUnscheduledAreRefused) {
    Scheduler scheduler;
    int fired = 0;
    tarvo2d::ScopedLogCapture capture;
    // A null target or an empty key would give a timer that no unschedule call could name. Each
    // such call is turned away with a log message and creates no entry, as the empty pauseAll
    // shows.
    scheduler.schedule([&](float) { ++fired; }, nullptr, 0.0f, false, "k");
    scheduler.schedule([&](float) { ++fired; }, kTargetA, 0.0f, false, "");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(scheduler.hasTimer("", kTargetA));
    EXPECT_TRUE(scheduler.pauseAll().empty());
    EXPECT_NE(capture.out().find("Scheduler: a timer needs a target and a key"), std::string::npos);
}

TEST(Scheduler, DestructionReleasesTimerCallbacks) {
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    {
        Scheduler scheduler;
        scheduler.schedule([captured](float) {}, kTargetA, 1.0f, false, "t");
        // After the reset, the scheduler's stored callback holds the only copy of the pointer, so
        // watch expires only when the scheduler is destroyed.
        captured.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

// ---------------------------------------------------------------------------
// Main-thread function queue

TEST(Scheduler, QueuedFunctionsRunAfterTheTimersInQueueOrder) {
    Scheduler scheduler;
    std::vector<std::string> order;
    scheduler.schedule([&](float) { order.push_back("timer"); }, kTargetA, 0.0f, false, "t");
    scheduler.update(0.0f);
    // postToMainThread and performFunctionInMainThread feed the same queue, which runs after the
    // timers in posting order.
    scheduler.postToMainThread([&] { order.push_back("f1"); });
    scheduler.performFunctionInMainThread([&] { order.push_back("f2"); });
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "f1", "f2"}));
}

TEST(Scheduler, FunctionsQueuedWhileTheQueueRunsWaitForTheNextUpdate) {
    Scheduler scheduler;
    std::vector<int> order;
    scheduler.postToMainThread([&] {
        order.push_back(1);
        // Posted while the queue is running, so it waits for the next update instead of being run
        // by this one.
        scheduler.postToMainThread([&] { order.push_back(3); });
    });
    scheduler.postToMainThread([&] { order.push_back(2); });
    scheduler.update(0.0f);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    scheduler.update(0.0f);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Scheduler, ClearingTheQueueDropsFunctionsUnrun) {
    Scheduler scheduler;
    int ran = 0;
    scheduler.postToMainThread([&] { ++ran; });
    // Drops what was queued so far without running it; later posts are kept.
    scheduler.removeAllFunctionsToBePerformedInMainThread();
    scheduler.postToMainThread([&] { ran += 10; });
    scheduler.postToMainThread(nullptr);  // an empty function is skipped
    scheduler.update(0.0f);
    EXPECT_EQ(ran, 10);
}

TEST(Scheduler, DestructionDropsQueuedFunctionsUnrun) {
    bool ran = false;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    {
        Scheduler scheduler;
        scheduler.postToMainThread([&ran, captured] { ran = true; });
        // The queued lambda now holds the only copy, so destroying the scheduler must free it
        // without calling it.
        captured.reset();
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

// An object that counts its own destruction.
class Held : public tarvo2d::Ref {
public:
    explicit Held(int* destroyed) : _destroyed(destroyed) {}
    ~Held() override { ++*_destroyed; }

private:
    // Not owned, and it must outlive the object, since the destructor writes through it.
    int* _destroyed;
};

// Queued functions that hold references (as a network object's pending
// connect or close holds its client and connection) give them back whether
// they run or are dropped, and the drop function of each one dropped runs
// once in its place, in queue order; one that ran never hears of its drop
// function. A queue dropped on another thread than the scheduler's is kept:
// nothing of the main thread is touched there. Each row: how the queue
// ends, what is heard, how many objects are destroyed.
TEST(Scheduler, AFunctionDroppedUnrunGivesBackWhatItHolds) {
    // Each row's end callback finishes the queue in one way; the pointer is passed by reference so
    // a row can destroy the scheduler.
    struct Row {
        const char* how;
        std::function<void(std::unique_ptr<Scheduler>&)> end;
        std::vector<std::string> heard;
        int destroyed;
    };
    // Function 1 has no drop function, so dropping it only gives back what its captures hold and
    // nothing is heard; functions 2 and 3 report once each, whether run or dropped.
    const Row rows[] = {
        {"run by an update", [](std::unique_ptr<Scheduler>& s) { s->update(0.0f); }, {"ran 1", "ran 2", "ran 3"}, 3},
        {"dropped by clearMainThreadQueue", [](std::unique_ptr<Scheduler>& s) { s->clearMainThreadQueue(); },
         {"dropped 2", "dropped 3"}, 3},
        {"dropped by the scheduler's destruction", [](std::unique_ptr<Scheduler>& s) { s.reset(); },
         {"dropped 2", "dropped 3"}, 3},
        {"destroyed on another thread",
         [](std::unique_ptr<Scheduler>& s) {
             tarvo2d::ScopedLogCapture quiet;
             // Destroying the scheduler on a separate thread drops the queue off the main thread,
             // and the log check confirms that this path was taken.
             std::thread([&s] { s.reset(); }).join();
             EXPECT_NE(quiet.all().find("dropped off the main thread are kept"), std::string::npos);
         },
         {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        auto scheduler = std::make_unique<Scheduler>();
        int destroyed = 0;
        std::vector<std::string> heard;
        {
            // Each object's creation reference goes to the queue: the run or
            // the drop function gives it back.
            auto* first = new Held(&destroyed);
            auto* second = new Held(&destroyed);
            tarvo2d::Retained<Held> a(first);
            tarvo2d::Retained<Held> b(second);
            // From here, the Retained copies captured by the lambdas are what keep first and
            // second alive after this block ends.
            first->release();
            second->release();
            scheduler->postToMainThread([a, b, &heard] { heard.push_back("ran 1"); });
            scheduler->postToMainThread([a, &heard] { heard.push_back("ran 2"); },
                                        [a, &heard] { heard.push_back("dropped 2"); });
            auto* third = new Held(&destroyed);  // given back only by the run or the drop
            scheduler->postToMainThread(
                [third, &heard] {
                    heard.push_back("ran 3");
                    third->release();
                },
                [third, &heard] {
                    heard.push_back("dropped 3");
                    third->release();
                });
            EXPECT_EQ(destroyed, 0);
        }
        EXPECT_EQ(destroyed, 0) << "the queue holds them";
        row.end(scheduler);
        // The run, clear and destruction rows destroy all three objects; the off-thread row
        // destroys none, since its queue is kept.
        EXPECT_EQ(destroyed, row.destroyed);
        EXPECT_EQ(heard, row.heard);
        // Null after the two rows that destroy the scheduler; in the other rows the queue must
        // already be empty.
        if (scheduler) {
            // Nothing of the first functions is left to run or drop.
            heard.clear();
            scheduler->update(0.0f);
            scheduler->clearMainThreadQueue();
            EXPECT_TRUE(heard.empty());
        }
    }
}

// A drop function that posts again: at a clear the new function waits for
// the next update; at the destruction it is dropped too.
TEST(Scheduler, FunctionsPostedByADropFunctionAreRunOrDroppedInTurn) {
    std::vector<std::string> heard;
    {
        Scheduler scheduler;
        scheduler.postToMainThread([&heard] { heard.push_back("ran 1"); },
                                   [&heard, &scheduler] {
                                       heard.push_back("dropped 1");
                                       scheduler.postToMainThread([&heard] { heard.push_back("ran 2"); },
                                                                  [&heard] { heard.push_back("dropped 2"); });
                                   });
        // Clearing calls drop 1, which posts function 2; that new post survives the clear and runs
        // at the next update.
        scheduler.clearMainThreadQueue();
        EXPECT_EQ(heard, (std::vector<std::string>{"dropped 1"}));
        scheduler.postToMainThread([&heard] { heard.push_back("ran 3"); },
                                   [&heard, &scheduler] {
                                       heard.push_back("dropped 3");
                                       scheduler.postToMainThread(nullptr, [&heard] { heard.push_back("dropped 4"); });
                                   });
        // Runs function 2 and then function 3; because 3 runs, its drop function is never called,
        // so drop 4 is never posted.
        scheduler.update(0.0f);
        EXPECT_EQ(heard, (std::vector<std::string>{"dropped 1", "ran 2", "ran 3"}));
        // Posted with nothing to run, so at destruction only the drop function is called, and the
        // drop 6 it posts is dropped in the same destruction.
        scheduler.postToMainThread(nullptr, [&heard, &scheduler] {
            heard.push_back("dropped 5");
            scheduler.postToMainThread(nullptr, [&heard] { heard.push_back("dropped 6"); });
        });
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"dropped 1", "ran 2", "ran 3", "dropped 5", "dropped 6"}));
}

TEST(Scheduler, PostsFromSeveralThreadsArriveInOrderOnTheMainThread) {
    constexpr int kThreads = 4;
    constexpr int kPostsEach = 500;
    Scheduler scheduler;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> received(kThreads);
    int offMainThread = 0;
    int total = 0;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // Each poster posts its own indices 0 to 499 in order. The main thread must get each
        // poster's indices in that order, mixed in any way with the other posters'.
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPostsEach; ++i) {
                scheduler.postToMainThread([&, t, i] {
                    // offMainThread and total are written only by queued functions and read only
                    // on this thread, so plain ints are enough as long as the functions run here.
                    if (std::this_thread::get_id() != mainThread) {
                        ++offMainThread;
                    }
                    received[t].push_back(i);
                    ++total;
                });
            }
        });
    }
    // Frames run while the posters post.
    const bool all = threadtest::waitUntil([&] {
        // Each poll runs one frame's update, which drains whatever has been posted by then; all
        // reports whether every post arrived while waitUntil polled.
        scheduler.update(0.016f);
        return total == kThreads * kPostsEach;
    });
    // Joined only after the wait, so posting and updating overlap.
    for (std::thread& poster : posters) {
        poster.join();
    }
    ASSERT_TRUE(all);
    EXPECT_EQ(offMainThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(received[t].size(), static_cast<size_t>(kPostsEach));
        for (int i = 0; i < kPostsEach; ++i) {
            EXPECT_EQ(received[t][i], i) << "thread " << t;
        }
    }
}

TEST(Scheduler, FunctionQueuedByAWorkerDuringAFrameRunsAfterTheNextUpdatesTimers) {
    Scheduler scheduler;
    std::vector<std::string> order;
    scheduler.schedule([&](float) { order.push_back("timer"); }, kTargetA, 0.0f, false, "t");
    scheduler.update(0.0f);
    // The frame goes on after its update (the script's tick); a worker hands
    // a result over meanwhile.
    std::thread worker([&] { scheduler.postToMainThread([&] { order.push_back("result"); }); });
    worker.join();
    // Nothing runs at post time; the function waits in the queue for the next update.
    EXPECT_TRUE(order.empty());
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "result"}));
}

TEST(Scheduler, FunctionQueuedWhileTimersRunRunsInTheSameUpdateAfterThem) {
    Scheduler scheduler;
    std::vector<std::string> order;
    scheduler.schedule(
        [&](float) {
            order.push_back("timer");
            // Posted from inside a timer callback, it runs in this same update, after every timer,
            // including timer2 of the other target.
            scheduler.postToMainThread([&] { order.push_back("result"); });
        },
        kTargetA, 0.0f, 0, 0.0f, false, "t");
    scheduler.schedule([&](float) { order.push_back("timer2"); }, kTargetB, 0.0f, 0, 0.0f, false, "t");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "timer2", "result"}));
}

}  // namespace
