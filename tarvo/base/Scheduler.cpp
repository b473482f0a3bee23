/*
 * Runs the timer clocks, the per-target timer table and the main-thread function queue behind the
 * Scheduler. `Scheduler::update` walks `_entries` in order and, for each unpaused entry, calls
 * `Timer::update` on each timer by index; that may fire callbacks that schedule or unschedule.
 * Removal during such a callback does not free the running timer or entry. It sets
 * `currentTimerSalvaged` or `_currentTargetSalvaged`, and the walk releases or erases them once it
 * is past them. After the timers, the queue is taken under `_performMutex` and run outside it.
 * Destruction and `clearMainThreadQueue` instead drop the queue through `drop`.
 */
#include "base/Scheduler.h"

#include <algorithm>
#include <iterator>

#include "base/Log.h"

namespace tarvo2d {

// ---------------------------------------------------------------------------
// Timer

void Timer::setupTimer(float interval, uint32_t repeat, float delay) {
    _interval = interval;
    // -1 marks a clock that has not started, so the next `update` only zeroes it.
    _elapsed = -1.0f;
    _delay = delay;
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == kRepeatForever;
    _timesExecuted = 0;
}

// Worked case: interval 1, repeat 2, no delay. The first update starts the clock. A later update
// with dt 2.5 fires twice (elapsed 2.5, 1.5, then 0.5 left over, times executed 2). The next
// firing makes it 3, which is over 2, so the timer cancels itself after r + 1 = 3 firings.
void Timer::update(float dt) {
    if (_elapsed == -1.0f) {
        // The first update after scheduling only starts the clock.
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }

    _elapsed += dt;

    if (_useDelay) {
        if (_elapsed < _delay) {
            return;
        }
        // The delay firing gets `_delay` as its dt and counts toward the repeat. What elapsed
        // beyond the delay carries into the interval loop below.
        fire(_delay);
        if (_aborted) {
            return;  // unscheduled by its own callback
        }
        _elapsed -= _delay;
        ++_timesExecuted;
        _useDelay = false;
        if (!_runForever && _timesExecuted > _repeat) {
            cancel();
            return;
        }
    }

    // An interval of 0 fires once per update.
    const float step = _interval > 0.0f ? _interval : _elapsed;
    while (_elapsed >= step) {
        fire(step);
        if (_aborted) {
            return;
        }
        _elapsed -= step;
        ++_timesExecuted;
        if (!_runForever && _timesExecuted > _repeat) {
            cancel();
            break;
        }
        if (_elapsed <= 0.0f) {
            break;
        }
        // A callback emptied this target's timers. The entry waits for removal, so no further
        // catch-up firings run.
        if (_scheduler->_currentTargetSalvaged) {
            break;
        }
    }
}

TimerTargetCallback::TimerTargetCallback(Scheduler* scheduler, TimerCallback callback, void* target,
                                         std::string key)
    : Timer(scheduler), _target(target), _callback(std::move(callback)), _key(std::move(key)) {}

void TimerTargetCallback::fire(float dt) {
    if (_callback) {
        _callback(dt);
    }
}

// This goes through the scheduler, so the timer is aborted and, inside its own update, kept alive
// by the salvage retain.
void TimerTargetCallback::cancel() {
    _scheduler->unschedule(_key, _target);
}

// ---------------------------------------------------------------------------
// Scheduler

Scheduler::Scheduler() {
    _functionsToPerform.reserve(30);
}

Scheduler::~Scheduler() {
    // Before the timers: what a dropped function gives back may unschedule
    // its own timers. Functions posted while they drop are dropped too.
    while (dropQueue()) {
    }
    unscheduleAll();
}

Scheduler::TimerEntry* Scheduler::findEntry(const void* target) {
    auto found = _entryIndex.find(target);
    return found == _entryIndex.end() ? nullptr : &*found->second;
}

const Scheduler::TimerEntry* Scheduler::findEntry(const void* target) const {
    auto found = _entryIndex.find(target);
    return found == _entryIndex.end() ? nullptr : &*found->second;
}

// Erasing the list node destroys the `TimerEntry`, so `entry` must not be used after this call.
void Scheduler::removeEntry(TimerEntry* entry) {
    auto found = _entryIndex.find(entry->target);
    if (found == _entryIndex.end()) {
        return;
    }
    EntryList::iterator node = found->second;
    _entryIndex.erase(found);
    _entries.erase(node);
}

// `_aborted` is set before the release, which may destroy the timer when no salvage reference
// holds it.
void Scheduler::removeTimerAt(TimerEntry* entry, size_t index) {
    TimerTargetCallback* timer = entry->timers[index];
    entry->timers.erase(entry->timers.begin() + static_cast<std::ptrdiff_t>(index));
    timer->_aborted = true;
    timer->release();
}

void Scheduler::schedule(const TimerCallback& callback, void* target, float interval, uint32_t repeat,
                         float delay, bool paused, const std::string& key) {
    // A timer that unschedule could never name would run for ever.
    if (target == nullptr || key.empty()) {
        log("Scheduler: a timer needs a target and a key");
        return;
    }

    TimerEntry* entry = findEntry(target);
    if (entry == nullptr) {
        TimerEntry created;
        created.target = target;
        created.paused = paused;
        created.timers.reserve(10);
        // Appending keeps `update` in first-scheduled order. The list iterator stored in
        // `_entryIndex` stays valid while other entries are erased.
        _entries.push_back(std::move(created));
        EntryList::iterator node = std::prev(_entries.end());
        _entryIndex.emplace(target, node);
        entry = &*node;
    }

    // For an existing key, the callback, repeat and delay passed here are ignored.
    for (TimerTargetCallback* timer : entry->timers) {
        if (timer->getKey() == key) {
            timer->setInterval(interval);
            return;
        }
    }

    auto* timer = new TimerTargetCallback(this, callback, target, key);
    timer->setupTimer(interval, repeat, delay);
    // Together with the release below, this leaves exactly one reference, owned by
    // `entry->timers`.
    timer->retain();  // the entry's reference
    entry->timers.push_back(timer);
    timer->release();  // the creation reference
}

void Scheduler::schedule(const TimerCallback& callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(callback, target, interval, kRepeatForever, 0.0f, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (target == nullptr || key.empty()) {
        return;
    }
    TimerEntry* entry = findEntry(target);
    if (entry == nullptr) {
        return;
    }
    for (size_t i = 0; i < entry->timers.size(); ++i) {
        TimerTargetCallback* timer = entry->timers[i];
        if (timer->getKey() != key) {
            continue;
        }
        // `removeTimerAt` releases the table's reference. This extra one keeps the running timer
        // alive until `Scheduler::update` releases it after `Timer::update` returns.
        if (timer == entry->currentTimer && !entry->currentTimerSalvaged) {
            // Still inside its own update: keep it alive until that returns.
            timer->retain();
            entry->currentTimerSalvaged = true;
        }
        removeTimerAt(entry, i);
        // Keeps the update loop's `++timerIndex` on the right element. Example: timerIndex 2 and i
        // 1 give 1, and the increment reaches index 2, the timer that moved down from 3.
        if (entry->timerIndex >= static_cast<int>(i)) {
            --entry->timerIndex;
        }
        if (entry->timers.empty()) {
            // The entry being walked is only marked. `update` still reads its `timers` and erases
            // it after the loop.
            if (_currentTarget == entry) {
                _currentTargetSalvaged = true;
            } else {
                removeEntry(entry);
            }
        }
        return;
    }
}

void Scheduler::unscheduleTarget(void* target) {
    if (target == nullptr) {
        return;
    }
    TimerEntry* entry = findEntry(target);
    if (entry == nullptr) {
        return;
    }
    // Retained only if the running timer is still in the table. If it was already unscheduled, the
    // salvage reference was taken then.
    if (entry->currentTimer != nullptr && !entry->currentTimerSalvaged &&
        std::find(entry->timers.begin(), entry->timers.end(), entry->currentTimer) != entry->timers.end()) {
        entry->currentTimer->retain();
        entry->currentTimerSalvaged = true;
    }
    // Released from the last to the first.
    std::vector<TimerTargetCallback*> timers;
    timers.swap(entry->timers);
    for (auto it = timers.rbegin(); it != timers.rend(); ++it) {
        (*it)->_aborted = true;
        (*it)->release();
    }
    if (_currentTarget == entry) {
        _currentTargetSalvaged = true;
    } else {
        removeEntry(entry);
    }
}

void Scheduler::unscheduleAll() {
    // The next node is taken first, because `unscheduleTarget` erases the current one.
    for (auto it = _entries.begin(); it != _entries.end();) {
        auto next = std::next(it);
        unscheduleTarget(it->target);
        it = next;
    }
}

void Scheduler::pauseTarget(void* target) {
    if (TimerEntry* entry = findEntry(target)) {
        entry->paused = true;
    }
}

void Scheduler::resumeTarget(void* target) {
    if (TimerEntry* entry = findEntry(target)) {
        entry->paused = false;
    }
}

std::set<void*> Scheduler::pauseAll() {
    std::set<void*> targets;
    for (TimerEntry& entry : _entries) {
        entry.paused = true;
        targets.insert(entry.target);
    }
    return targets;
}

// Targets whose timers were all removed since `pauseAll` no longer have an entry and are skipped
// by `resumeTarget`.
void Scheduler::resumeAll(const std::set<void*>& targets) {
    for (void* target : targets) {
        resumeTarget(target);
    }
}

bool Scheduler::hasTimer(const std::string& key, void* target) const {
    const TimerEntry* entry = findEntry(target);
    if (entry == nullptr) {
        return false;
    }
    for (const TimerTargetCallback* timer : entry->timers) {
        if (timer->getKey() == key) {
            return true;
        }
    }
    return false;
}

bool Scheduler::isPaused(void* target) const {
    const TimerEntry* entry = findEntry(target);
    return entry != nullptr && entry->paused;
}

void Scheduler::update(float dt) {
    for (auto it = _entries.begin(); it != _entries.end();) {
        TimerEntry* entry = &*it;
        _currentTarget = entry;
        _currentTargetSalvaged = false;

        if (!entry->paused) {
            for (entry->timerIndex = 0; entry->timerIndex < static_cast<int>(entry->timers.size());
                 ++entry->timerIndex) {
                // The size is re-read on each pass. A timer added by a callback to this target is
                // reached in the same frame, where its first update only starts its clock.
                entry->currentTimer = entry->timers[static_cast<size_t>(entry->timerIndex)];
                entry->currentTimerSalvaged = false;
                entry->currentTimer->update(dt);
                if (entry->currentTimerSalvaged) {
                    entry->currentTimer->release();
                }
                entry->currentTimer = nullptr;
            }
        }

        // Taken before `removeEntry` invalidates `it`.
        auto next = std::next(it);
        // If a callback scheduled a new timer for this target after emptying it, `timers` is not
        // empty and the entry stays.
        if (_currentTargetSalvaged && entry->timers.empty()) {
            removeEntry(entry);
        }
        it = next;
    }
    _currentTarget = nullptr;
    _currentTargetSalvaged = false;

    // Functions queued while these run wait for the next update.
    std::vector<Queued> functions;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        // Swapping out under the lock lets functions run unlocked. Anything they post lands in the
        // fresh queue for the next update.
        functions.swap(_functionsToPerform);
        _functionsToPerform.reserve(30);
    }
    for (Queued& queued : functions) {
        // Ran: its drop function is let go without running.
        queued.whenDropped = nullptr;
        if (queued.function) {
            queued.function();
        }
    }
}

void Scheduler::postToMainThread(std::function<void()> function) {
    postToMainThread(std::move(function), nullptr);
}

void Scheduler::postToMainThread(std::function<void()> function, std::function<void()> whenDropped) {
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(Queued{std::move(function), std::move(whenDropped)});
}

void Scheduler::clearMainThreadQueue() { dropQueue(); }

bool Scheduler::dropQueue() {
    std::vector<Queued> dropped;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        dropped.swap(_functionsToPerform);
        _functionsToPerform.reserve(30);
    }
    const bool any = !dropped.empty();
    drop(dropped);
    return any;
}

void Scheduler::drop(std::vector<Queued>& queued) {
    if (queued.empty()) {
        return;
    }
    // Off the owner thread, the functions are moved into a static vector that is never freed.
    // Their captures are thus never destroyed on this thread.
    if (std::this_thread::get_id() != _ownerThread) {
        // What the functions hold may only be given back on the main
        // thread: they are kept for the rest of the process.
        static std::mutex keptMutex;
        static auto* kept = new std::vector<Queued>();
        log("Scheduler: %zu queued functions dropped off the main thread are kept unrun", queued.size());
        std::lock_guard<std::mutex> lock(keptMutex);
        for (Queued& entry : queued) {
            kept->push_back(std::move(entry));
        }
        queued.clear();
        return;
    }
    for (Queued& entry : queued) {
        // The captures are destroyed before `whenDropped` runs.
        entry.function = nullptr;  // gives back what it held
        if (entry.whenDropped) {
            // Moved out, so the queue entry no longer holds it while it runs.
            std::function<void()> whenDropped = std::move(entry.whenDropped);
            entry.whenDropped = nullptr;
            whenDropped();
        }
    }
    queued.clear();
}

}  // namespace tarvo2d
