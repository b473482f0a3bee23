// The DragonBones runtime core: the animatable interface, the world clock
// that advances armatures, the one runtime instance (deferred returns to the
// pools, events dispatched one frame later) and the pooled event object.
//
// Needs: core/BaseObject.h, base/LiveSet.h (header only). Threads: main thread
// only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/LiveSet.h"
#include "editor-support/dragonbones/core/BaseObject.h"

namespace dragonBones {

class WorldClock;
class Armature;
class Bone;
class Slot;
class AnimationState;
class ActionData;
class UserData;
class EventObject;
class IEventDispatcher;

// Where the runtime writes a line about a request it refuses (the text
// without a newline). The runtime links nothing of the engine: the handler
// is null until the engine installs its log (the script bindings do at
// every engine start); without one the lines are dropped.
using WarningHandler = void (*)(const char* text);
void setWarningHandler(WarningHandler handler);
// Formats one line (at most 511 bytes kept) and hands it to the handler.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

class IAnimatable {
public:
    virtual ~IAnimatable() = default;
    virtual void advanceTime(float passedTime) = 0;
    virtual void render() = 0;
    virtual WorldClock* getClock() const = 0;
    virtual void setClock(WorldClock* value) = 0;
    virtual uint32_t getRenderOrder() const { return 0; }
    // render() and then getRenderOrder(), in one call.
    virtual uint32_t renderInOrder() {
        render();
        return getRenderOrder();
    }
    // Where a render starts reading, for a clock to fetch ahead; a hint
    // only (null, or possibly out of date).
    const void* renderHint() const { return _renderHint; }

protected:
    const void* _renderHint = nullptr;
};

// A list of animatables advanced together; clocks nest. Removal is lazy (the
// entry becomes null and the next step compacts the list), so an animatable
// may leave the clock while it iterates.
class WorldClock : public IAnimatable {
public:
    float time = 0.0f;
    float timeScale = 1.0f;

    WorldClock() = default;
    ~WorldClock() override;
    WorldClock(const WorldClock&) = delete;
    WorldClock& operator=(const WorldClock&) = delete;

    static WorldClock* getStaticClock();
    // Called by every clock's destructor (the script bindings drop the
    // clock's script object); empty by default.
    static void (*onDestroy)(WorldClock* clock);

    void advanceTime(float passedTime) override;
    void render() override;
    WorldClock* getClock() const override { return _parentClock; }
    void setClock(WorldClock* value) override;

    void add(IAnimatable* value);
    void remove(IAnimatable* value);
    void clear();
    // True when this clock is an ancestor of `value` (through getClock).
    bool contains(const IAnimatable* value) const;

    const std::vector<IAnimatable*>& getAnimatables() const { return _animatables; }

private:
    std::vector<IAnimatable*> _animatables;
    WorldClock* _parentClock = nullptr;
};

// The pooled animation event.
class EventObject : public BaseObject {
    BIND_CLASS_TYPE_A(EventObject);

public:
    static const char* const START;
    static const char* const LOOP_COMPLETE;
    static const char* const COMPLETE;
    static const char* const FADE_IN;
    static const char* const FADE_IN_COMPLETE;
    static const char* const FADE_OUT;
    static const char* const FADE_OUT_COMPLETE;
    static const char* const FRAME_EVENT;
    static const char* const SOUND_EVENT;

    // Fills `instance` from an action (type, name, armature, bone, slot, data).
    static void actionDataToInstance(const ActionData* data, EventObject* instance, Armature* armature);

    float time;
    std::string type;
    std::string name;
    // What the event names, none of it owned by the event: each reads null
    // once its object went back to its pool or was destroyed (an event may
    // be kept by script, or wait in a queue, longer than they live).
    ObjectLink<Armature> armature;
    ObjectLink<Bone> bone;
    ObjectLink<Slot> slot;
    ObjectLink<AnimationState> animationState;
    ObjectLink<const ActionData> actionData;
    ObjectLink<UserData> data;

    Armature* getArmature() const;
    Bone* getBone() const;
    Slot* getSlot() const;
    AnimationState* getAnimationState() const;
    UserData* getData() const;

protected:
    void onClear() override;
};

// The one runtime instance of the process.
//
// Its queues own what they hold: the events waiting for their dispatch and
// the objects waiting to go back to their pools (delivered events, disposed
// armatures, faded-out states). Every queued object goes back to its pool
// at the next step, before the pools are emptied (`BaseObject::clearPool`)
// and when the runtime is destroyed; an animation state a waiting event
// names goes back only after that event's dispatch; an object that goes
// back by another road leaves the queues at once (it may be borrowed again
// for another use). So a queued object never outlives the runtime, its
// script object is detached with it, and a queue never returns an object
// that serves someone else.
class DragonBones {
public:
    static const char* const VERSION;
    static bool yDown;
    static bool debug;
    static bool poolSizeCheck;

    // `eventManager` receives every sound event besides the armature's proxy.
    explicit DragonBones(IEventDispatcher* eventManager);
    ~DragonBones();
    DragonBones(const DragonBones&) = delete;
    DragonBones& operator=(const DragonBones&) = delete;

    // Per frame: deferred returns, then queued events, then the clock.
    void advanceTime(float passedTime);
    void render();
    void bufferEvent(EventObject* value);
    void bufferObject(BaseObject* object);
    WorldClock* getClock() { return _clock; }
    IEventDispatcher* getEventManager() const { return _eventManager; }

    // Drops every queued event of `armature` (it is being cleared), returns
    // the animation states of it that wait for their return, and clears the
    // references of events waiting for theirs.
    void scrubArmature(const Armature* armature);
    // Clears the references of queued events to a state being cleared.
    void scrubAnimationState(const AnimationState* state);
    // Drops `object` from the queues of every live instance, and every
    // queued reference to it (it is being destroyed). Called by BaseObject's
    // destructor.
    static void forgetObject(const BaseObject* object);
    // Drops `object` from the queues of every live instance (it went back
    // to its pool by another road, and may be borrowed again for another
    // use before the queue would have returned it). Called by BaseObject
    // when an object enters its pool.
    static void forgetQueued(const BaseObject* object);
    // Every live instance returns the objects queued for their pools now,
    // keeping the states that waiting events name. Called by
    // BaseObject::clearPool before it empties the pools.
    static void returnQueuedObjects();

    // Releases the event manager's engine reference, when it holds one.
    // Installed by the engine side; empty by default.
    static void (*releaseEventManager)(IEventDispatcher* eventManager);

    std::size_t queuedEventCount() const { return _events.size(); }
    std::size_t queuedObjectCount() const { return _objectsToReturn.size(); }

private:
    static tarvo2d::LiveSet<DragonBones>& instances();
    // Whether an event waiting for its dispatch names `object`.
    bool namedByQueuedEvent(const BaseObject* object) const;
    // Returns the objects queued for their pools; those a waiting event
    // names are kept in `kept` (the queue itself when null).
    void returnQueued(std::vector<BaseObject*>* kept);
    std::map<BaseObject*, bool> _objectsToReturn;
    std::vector<EventObject*> _events;
    std::vector<BaseObject*> _returnAfterDispatch;
    WorldClock* _clock;
    IEventDispatcher* _eventManager;
    bool _dispatching = false;
};

}  // namespace dragonBones
