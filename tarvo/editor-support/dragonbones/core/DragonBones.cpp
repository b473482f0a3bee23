/*
 * Holds the runtime's warning hook, its static settings and the registry of live runtime
 * instances, plus the world clock and the entry points of the runtime's queues. A clock steps and
 * renders a flat list of animatables. Leaving a clock only nulls the entry, and the next
 * advanceTime compacts the list, so a clock may lose entries while it is being walked. Parent and
 * child links stay matched on both sides because add, remove and setClock call one another and
 * stop on a guard. Queuing an object marks it _queued and hands it to the instance's return map or
 * event list.
 */
#include "editor-support/dragonbones/core/DragonBones.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace dragonBones {

namespace {
WarningHandler s_warningHandler = nullptr;
}  // namespace

void setWarningHandler(WarningHandler handler) { s_warningHandler = handler; }

void warn(const char* format, ...) {
    const WarningHandler handler = s_warningHandler;
    if (handler == nullptr) {
        return;
    }
    // vsnprintf truncates to 511 characters plus the terminator, so a longer message arrives cut
    // short rather than overflowing.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    handler(text);
}

const char* const DragonBones::VERSION = "5.6.300";
bool DragonBones::yDown = false;
bool DragonBones::debug = false;
bool DragonBones::poolSizeCheck = true;
void (*DragonBones::releaseEventManager)(IEventDispatcher*) = nullptr;

// On the heap and never destroyed, as BaseObject's tables: an object a
// static destructor elsewhere destroys still finds it.
tarvo2d::LiveSet<DragonBones>& DragonBones::instances() {
    static auto* live = new tarvo2d::LiveSet<DragonBones>();
    return *live;
}

// ---- WorldClock ------------------------------------------------------------

WorldClock* WorldClock::getStaticClock() {
    static WorldClock clock;
    return &clock;
}

void (*WorldClock::onDestroy)(WorldClock* clock) = nullptr;

// The hook runs first, then every child is detached, and only then does this clock leave its
// parent.
WorldClock::~WorldClock() {
    if (onDestroy != nullptr) {
        onDestroy(this);
    }
    clear();
    if (_parentClock != nullptr) {
        _parentClock->remove(this);
    }
}

void WorldClock::advanceTime(float passedTime) {
    // The check passedTime != passedTime is true only for NaN, so both NaN and negative steps
    // become zero.
    if (passedTime < 0.0f || passedTime != passedTime) {
        passedTime = 0.0f;
    }
    if (timeScale != 1.0f) {
        passedTime *= timeScale;
    }
    if (passedTime == 0.0f) {
        return;
    }
    // A negative timeScale makes the step negative, but time still grows by its size: with
    // timeScale -2 and a step of 0.5, time gains 1.0 while each animatable advances by -1.0.
    time += passedTime < 0.0f ? -passedTime : passedTime;

    // The count is fixed before the walk, so an animatable added during the step is not advanced
    // until the next one.
    const std::size_t count = _animatables.size();
    std::size_t removed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        IAnimatable* animatable = _animatables[i];
        if (animatable == nullptr) {
            ++removed;
            continue;
        }
        // Live entries slide down over the nulls seen so far: [A, null, B] becomes [A, B, null],
        // and the list is then resized to 2.
        if (removed > 0) {
            _animatables[i - removed] = animatable;
            _animatables[i] = nullptr;
        }
        animatable->advanceTime(passedTime);
    }
    if (removed > 0) {
        // Entries appended during the walk are moved down the same way, and any nulls among them
        // are also dropped.
        for (std::size_t i = count; i < _animatables.size(); ++i) {
            IAnimatable* animatable = _animatables[i];
            if (animatable != nullptr) {
                _animatables[i - removed] = animatable;
                _animatables[i] = nullptr;
            } else {
                ++removed;
            }
        }
        _animatables.resize(_animatables.size() - removed);
    }
}

void WorldClock::render() {
    bool unsorted = false;
    // Each entry is rendered and its order checked against the highest seen so far. Orders 3 then
    // 1 mark the list unsorted, and the sort then applies from the next render.
    uint32_t maxOrder = 0;
    bool first = true;
    for (std::size_t i = 0; i < _animatables.size(); ++i) {
        IAnimatable* animatable = _animatables[i];
        if (animatable == nullptr) {
            continue;
        }
        // Each one lies apart in memory: start loading the one after next,
        // and what the next one's render reads first.
        if (i + 2 < _animatables.size()) {
            __builtin_prefetch(_animatables[i + 2]);
        }
        if (i + 1 < _animatables.size() && _animatables[i + 1] != nullptr) {
            __builtin_prefetch(_animatables[i + 1]->renderHint());
        }
        const uint32_t order = animatable->renderInOrder();
        if (!first && order < maxOrder) {
            unsorted = true;
        }
        if (first || order > maxOrder) {
            maxOrder = order;
        }
        first = false;
    }
    if (unsorted) {
        // Nulls are dropped first: a comparison involving them would not be a
        // strict weak order. A stable sort keeps equal orders as added.
        _animatables.erase(std::remove(_animatables.begin(), _animatables.end(), nullptr), _animatables.end());
        std::stable_sort(_animatables.begin(), _animatables.end(), [](IAnimatable* l, IAnimatable* r) {
            return l->getRenderOrder() < r->getRenderOrder();
        });
    }
}

void WorldClock::setClock(WorldClock* value) {
    // add calls value->setClock(this) on the new parent, which would call this method again. This
    // guard ends that loop.
    if (value == _parentClock || value == this) {
        return;
    }
    if (_parentClock != nullptr) {
        _parentClock->remove(this);
    }
    _parentClock = value;
    if (value != nullptr) {
        value->add(this);
    }
}

void WorldClock::add(IAnimatable* value) {
    if (value == nullptr || value == this) {
        return;
    }
    // Duplicates are ignored, so each animatable appears at most once.
    if (std::find(_animatables.begin(), _animatables.end(), value) != _animatables.end()) {
        return;
    }
    _animatables.push_back(value);
    value->setClock(this);
}

void WorldClock::remove(IAnimatable* value) {
    auto it = std::find(_animatables.begin(), _animatables.end(), value);
    if (value == nullptr || it == _animatables.end()) {
        return;
    }
    *it = nullptr;
    value->setClock(nullptr);
}

void WorldClock::clear() {
    // The walk uses a copy because each setClock(nullptr) may call back into this clock.
    const std::vector<IAnimatable*> present = _animatables;
    for (IAnimatable* animatable : present) {
        if (animatable != nullptr) {
            animatable->setClock(nullptr);
        }
    }
    // Entries that did not remove themselves are detached here.
    std::fill(_animatables.begin(), _animatables.end(), nullptr);
}

bool WorldClock::contains(const IAnimatable* value) const {
    if (value == this || value == nullptr) {
        return false;
    }
    const IAnimatable* ancestor = value;
    // Bounded walk: a chain longer than this is a cycle.
    for (int depth = 0; ancestor != nullptr && depth < 4096; ++depth) {
        WorldClock* clock = ancestor->getClock();
        if (clock == this) {
            return true;
        }
        ancestor = clock;
    }
    return false;
}

// ---- EventObject -----------------------------------------------------------

const char* const EventObject::START = "start";
const char* const EventObject::LOOP_COMPLETE = "loopComplete";
const char* const EventObject::COMPLETE = "complete";
const char* const EventObject::FADE_IN = "fadeIn";
const char* const EventObject::FADE_IN_COMPLETE = "fadeInComplete";
const char* const EventObject::FADE_OUT = "fadeOut";
const char* const EventObject::FADE_OUT_COMPLETE = "fadeOutComplete";
const char* const EventObject::FRAME_EVENT = "frameEvent";
const char* const EventObject::SOUND_EVENT = "soundEvent";

// ---- DragonBones -----------------------------------------------------------

DragonBones::DragonBones(IEventDispatcher* eventManager) : _clock(new WorldClock()), _eventManager(eventManager) {
    // Registration lets the static forgetObject, forgetQueued and returnQueuedObjects reach this
    // instance.
    instances().add(this);
}

void DragonBones::render() {
    _clock->render();
}

void DragonBones::bufferEvent(EventObject* value) {
    if (value != nullptr) {
        value->_queued = true;
        _events.push_back(value);
    }
}

void DragonBones::bufferObject(BaseObject* object) {
    // A pooled object is never queued. Keying the map by pointer turns repeated requests for one
    // object into a single entry.
    if (object != nullptr && !object->isInPool) {
        object->_queued = true;
        _objectsToReturn[object] = true;
    }
}

}  // namespace dragonBones
