// Scheduler and main-thread hand-over.
//
// `tarvo2d::Scheduler` runs per-frame timers on the main thread and is the one
// road by which other threads hand work to the main thread. The frame loop
// calls `update` once per frame with the real elapsed time: first every due
// timer of every unpaused target (targets in the order they were first
// scheduled, timers of a target in the order they were added), then every
// function queued with `postToMainThread`, in the order queued.
//
// Timers are named by an opaque target pointer (never dereferenced) and a
// string key. A timer with repeat r fires r + 1 times, the first update after
// scheduling only starts its clock, and a delay counts as the first firing.
//
// A queued function that is dropped unrun (`clearMainThreadQueue`, the
// scheduler's destruction) gives back what it holds: it is destroyed, so
// what it captured by value (a `Retained`, a shared pointer) is released,
// and the drop function posted with it runs in its place. Nothing queued
// keeps an object alive past the drop.
//
// Threads: timers (schedule, unschedule, pause, resume, queries) and `update`
// belong to the main thread (the thread that made the scheduler) and are not
// locked. `postToMainThread` may be called from any thread. Dropping the
// queue (`clearMainThreadQueue`, the destruction) belongs to the main
// thread: what the dropped functions hold is main-thread data. The
// application holds the scheduler by a shared pointer and drops its queue
// before it lets go of it; other threads keep a shared or weak reference of
// their own only while they post to it. A queue dropped on another thread
// (the last reference went there) is kept, unrun and undestroyed, with a
// log line: nothing it holds is touched off the main thread.
//
// Needs: base/Ref.h (timers are reference counted).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/Ref.h"

namespace tarvo2d {

class Scheduler;

// A timer's callback; receives the seconds the firing accounts for.
using TimerCallback = std::function<void(float)>;

// One timer. Main thread only.
class Timer : public Ref {
public:
    // Repeat value of a timer that runs until it is unscheduled.
    static constexpr uint32_t kRepeatForever = 0xFFFFFFFEu;

    ~Timer() override = default;

    // Fires the timer's action with `dt` seconds.
    virtual void fire(float dt) = 0;
    // Removes the timer from its scheduler.
    virtual void cancel() = 0;

    // Sets up the timing: the clock starts at the next update.
    void setupTimer(float interval, uint32_t repeat, float delay);

    // Advances the clock by `dt` and fires for every interval that passed.
    void update(float dt);

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    uint32_t getRepeat() const { return _repeat; }
    float getDelay() const { return _delay; }
    uint32_t getTimesExecuted() const { return _timesExecuted; }
    bool isRunForever() const { return _runForever; }

protected:
    explicit Timer(Scheduler* scheduler) : _scheduler(scheduler) {}

    Scheduler* _scheduler;  // not owned; outlives its timers
    float _elapsed = -1.0f;
    bool _runForever = false;
    bool _useDelay = false;
    uint32_t _timesExecuted = 0;
    uint32_t _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;

private:
    friend class Scheduler;
    // Set when the scheduler takes the timer out of its table; a firing loop
    // in progress stops instead of calling a removed timer again.
    bool _aborted = false;
};

// A timer that calls a function and is named by target and key.
class TimerTargetCallback final : public Timer {
public:
    TimerTargetCallback(Scheduler* scheduler, TimerCallback callback, void* target, std::string key);

    void fire(float dt) override;
    void cancel() override;

    void* getTarget() const { return _target; }
    const std::string& getKey() const { return _key; }
    const TimerCallback& getCallback() const { return _callback; }

private:
    void* _target;
    TimerCallback _callback;
    std::string _key;
};

class Scheduler {
public:
    static constexpr uint32_t kRepeatForever = Timer::kRepeatForever;

    Scheduler();
    // Main thread. Drops the queued functions unrun (as clearMainThreadQueue),
    // then removes every timer.
    ~Scheduler();

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Main thread. Adds a timer of `target` named `key`. A new target's entry
    // takes `paused`; an existing entry keeps its own paused state. When the
    // target already has a timer of that key, only its interval changes.
    // A null target or an empty key is refused.
    void schedule(const TimerCallback& callback, void* target, float interval, uint32_t repeat, float delay,
                  bool paused, const std::string& key);
    // Main thread. Repeats until unscheduled, no delay.
    void schedule(const TimerCallback& callback, void* target, float interval, bool paused,
                  const std::string& key);

    // Main thread. Removes the timer; nothing when it does not exist. Safe from
    // inside the timer's own callback.
    void unschedule(const std::string& key, void* target);
    // Main thread. Removes every timer of the target.
    void unscheduleTarget(void* target);
    void unscheduleAllForTarget(void* target) { unscheduleTarget(target); }
    // Main thread. Removes every timer of every target.
    void unscheduleAll();

    // Main thread. Nothing happens for a target without timers.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    // Pauses every target and returns them, for `resumeAll`.
    std::set<void*> pauseAll();
    void resumeAll(const std::set<void*>& targets);

    // Main thread. False when the target has no timers.
    bool hasTimer(const std::string& key, void* target) const;
    bool isPaused(void* target) const;

    // Main thread: the frame step (timers, then queued functions).
    void update(float dt);

    // Any thread: queues `function` to run on the main thread at the next
    // update, after the timers. Functions run in the order queued.
    void postToMainThread(std::function<void()> function);
    void performFunctionInMainThread(std::function<void()> function) { postToMainThread(std::move(function)); }
    // The same, with what stands in for the run when `function` is dropped
    // unrun: `whenDropped` runs instead, on the main thread, at the drop.
    // Exactly one of the two runs. It gives back what only the run would
    // have given back (a creation reference handed to the function), and
    // never calls into script: the script engine may be gone by then.
    void postToMainThread(std::function<void()> function, std::function<void()> whenDropped);

    // Main thread: drops every queued function unrun. The functions are
    // destroyed and the drop functions run in the order queued, outside the
    // queue's lock (they may post again; what they post stays queued).
    void clearMainThreadQueue();
    void removeAllFunctionsToBePerformedInMainThread() { clearMainThreadQueue(); }

private:
    friend class Timer;

    struct TimerEntry {
        std::vector<TimerTargetCallback*> timers;  // each holds one reference
        void* target = nullptr;
        int timerIndex = 0;
        Timer* currentTimer = nullptr;
        bool currentTimerSalvaged = false;
        bool paused = false;
    };
    using EntryList = std::list<TimerEntry>;

    TimerEntry* findEntry(const void* target);
    const TimerEntry* findEntry(const void* target) const;
    void removeEntry(TimerEntry* entry);
    // Takes the timer at `index` out of the entry and releases it.
    void removeTimerAt(TimerEntry* entry, size_t index);

    // Timer table in insertion order, with an index by target. List nodes stay
    // put when others are removed, so the update can walk the list while
    // callbacks add or remove entries.
    EntryList _entries;
    std::unordered_map<const void*, EntryList::iterator> _entryIndex;

    TimerEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;

    struct Queued {
        std::function<void()> function;
        std::function<void()> whenDropped;  // may be empty
    };
    // Drops `queued` unrun (see clearMainThreadQueue); on another thread
    // than the scheduler's own, keeps it.
    void drop(std::vector<Queued>& queued);
    // Takes the queue and drops it; whether it held anything.
    bool dropQueue();

    const std::thread::id _ownerThread = std::this_thread::get_id();

    std::vector<Queued> _functionsToPerform;
    std::mutex _performMutex;
};

}  // namespace tarvo2d
