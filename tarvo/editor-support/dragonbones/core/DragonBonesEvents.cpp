// The runtime's per-frame step (deferred returns, event dispatch, clock) and
// the conversion of an action record into an event: the parts of the core
// that reach into armatures.
#include <algorithm>
#include <cstring>

#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/core/DragonBones.h"

namespace dragonBones {

void EventObject::onClear() {
    time = 0.0f;
    type.clear();
    name.clear();
    armature = nullptr;
    bone = nullptr;
    slot = nullptr;
    animationState = nullptr;
    actionData = nullptr;
    data = nullptr;
}

Armature* EventObject::getArmature() const { return armature; }
Bone* EventObject::getBone() const { return bone; }
Slot* EventObject::getSlot() const { return slot; }
AnimationState* EventObject::getAnimationState() const { return animationState; }
UserData* EventObject::getData() const { return data; }

void EventObject::actionDataToInstance(const ActionData* data, EventObject* instance, Armature* armature) {
    if (data == nullptr || instance == nullptr) {
        return;
    }
    if (data->type == static_cast<int>(ActionType::Play) || data->type == static_cast<int>(ActionType::Frame)) {
        instance->type = FRAME_EVENT;
    } else {
        instance->type = SOUND_EVENT;
    }
    instance->name = data->name;
    instance->armature = armature;
    instance->actionData = data;
    instance->data = data->data;
    if (armature != nullptr) {
        if (data->bone != nullptr) {
            instance->bone = armature->getBone(data->bone->name);
        }
        if (data->slot != nullptr) {
            instance->slot = armature->getSlot(data->slot->name);
        }
    }
}

DragonBones::~DragonBones() {
    // What the queues hold goes back to the pools while the instance is
    // whole (a returned armature scrubs the queues): the events that will
    // never be dispatched, then every object waiting for its return.
    do {
        std::vector<EventObject*> events;
        events.swap(_events);
        for (EventObject* event : events) {
            bufferObject(event);
        }
        std::vector<BaseObject*> late;
        late.swap(_returnAfterDispatch);
        for (BaseObject* object : late) {
            bufferObject(object);
        }
        returnQueued(nullptr);
    } while (!_events.empty() || !_returnAfterDispatch.empty() || !_objectsToReturn.empty());
    instances().remove(this);
    // Armatures that outlive the instance must not reach it when cleared.
    for (BaseObject* object : BaseObject::getAllObjects()) {
        if (auto* armature = dynamic_cast<Armature*>(object)) {
            if (armature->_dragonBones == this) {
                armature->_dragonBones = nullptr;
            }
        }
    }
    delete _clock;
    _clock = nullptr;
    if (_eventManager != nullptr && releaseEventManager != nullptr) {
        releaseEventManager(_eventManager);
    }
    _eventManager = nullptr;
    _objectsToReturn.clear();
    _events.clear();
}

void DragonBones::forgetObject(const BaseObject* object) {
    instances().forEach([object](DragonBones* instance) {
        instance->_objectsToReturn.erase(const_cast<BaseObject*>(object));
        auto& late = instance->_returnAfterDispatch;
        late.erase(std::remove(late.begin(), late.end(), object), late.end());
        for (EventObject*& event : instance->_events) {
            if (event == nullptr) {
                continue;
            }
            if (event == object) {
                event = nullptr;  // skipped by the dispatch walk
            } else if (static_cast<const BaseObject*>(event->armature) == object) {
                instance->bufferObject(event);  // never dispatched to a destroyed armature
                event = nullptr;
            } else if (static_cast<const BaseObject*>(event->animationState) == object) {
                event->animationState = nullptr;
            }
        }
        if (!instance->_dispatching) {
            auto& events = instance->_events;
            events.erase(std::remove(events.begin(), events.end(), nullptr), events.end());
        }
    });
}

void DragonBones::forgetQueued(const BaseObject* object) {
    instances().forEach([object](DragonBones* instance) {
        instance->_objectsToReturn.erase(const_cast<BaseObject*>(object));
        auto& late = instance->_returnAfterDispatch;
        late.erase(std::remove(late.begin(), late.end(), object), late.end());
        auto& events = instance->_events;
        for (EventObject*& event : events) {
            if (event == object) {
                event = nullptr;  // skipped by the dispatch walk
            }
        }
        if (!instance->_dispatching) {
            events.erase(std::remove(events.begin(), events.end(), nullptr), events.end());
        }
    });
}

bool DragonBones::namedByQueuedEvent(const BaseObject* object) const {
    for (const EventObject* event : _events) {
        if (event != nullptr && static_cast<const BaseObject*>(event->animationState) == object) {
            return true;
        }
    }
    return false;
}

void DragonBones::returnQueued(std::vector<BaseObject*>* kept) {
    // One at a time: a clear hook may queue returns or destroy queued objects.
    std::vector<BaseObject*> waiting;
    while (!_objectsToReturn.empty()) {
        auto first = _objectsToReturn.begin();
        BaseObject* object = first->first;
        _objectsToReturn.erase(first);
        if (object->isInPool) {
            continue;
        }
        if (namedByQueuedEvent(object)) {
            (kept != nullptr ? *kept : waiting).push_back(object);
        } else {
            object->returnToPool();
        }
    }
    for (BaseObject* object : waiting) {
        _objectsToReturn[object] = true;
    }
}

void DragonBones::returnQueuedObjects() {
    for (DragonBones* instance : instances().objects()) {
        // An instance destroyed by an earlier one's returns is skipped.
        if (instances().contains(instance)) {
            instance->returnQueued(nullptr);
        }
    }
}

void DragonBones::scrubArmature(const Armature* armature) {
    if (armature == nullptr) {
        return;
    }
    auto forget = [](EventObject* event) {
        event->armature = nullptr;
        event->bone = nullptr;
        event->slot = nullptr;
        event->animationState = nullptr;
    };
    for (auto& event : _events) {
        if (event != nullptr && event->armature == armature) {
            // Still returned to the pool, never dispatched.
            forget(event);
            bufferObject(event);
            event = nullptr;
        }
    }
    if (!_dispatching) {
        _events.erase(std::remove(_events.begin(), _events.end(), nullptr), _events.end());
    }
    // Objects of this armature still waiting for their return (the animation
    // states it faded out, delivered events) go with it now or let go of it:
    // nothing outside the pools may point into an armature in a pool.
    std::vector<BaseObject*> states;
    for (auto it = _objectsToReturn.begin(); it != _objectsToReturn.end();) {
        BaseObject* object = it->first;
        if (object->classTypeIndex() == AnimationState::getTypeIndex() &&
            static_cast<AnimationState*>(object)->armature == armature) {
            states.push_back(object);
            it = _objectsToReturn.erase(it);
            continue;
        }
        if (object->classTypeIndex() == EventObject::getTypeIndex() &&
            static_cast<EventObject*>(object)->armature == armature) {
            forget(static_cast<EventObject*>(object));
        }
        ++it;
    }
    for (auto it = _returnAfterDispatch.begin(); it != _returnAfterDispatch.end();) {
        if ((*it)->classTypeIndex() == AnimationState::getTypeIndex() &&
            static_cast<AnimationState*>(*it)->armature == armature) {
            states.push_back(*it);
            it = _returnAfterDispatch.erase(it);
        } else {
            ++it;
        }
    }
    for (BaseObject* state : states) {
        if (!state->isInPool) {
            state->returnToPool();
        }
    }
}

void DragonBones::scrubAnimationState(const AnimationState* state) {
    for (EventObject* event : _events) {
        if (event != nullptr && event->animationState == state) {
            event->animationState = nullptr;
        }
    }
}

void DragonBones::advanceTime(float passedTime) {
    // A listener may advance the runtime again while the queued events are
    // being dispatched. That inner step returns the objects queued so far and
    // advances the clock, but leaves the events and the states they name to
    // the dispatch that is running: it walks the growing queue, so events
    // queued meanwhile (by listeners or by the inner step) are delivered in
    // this step, in order, once each.
    const bool nested = _dispatching;
    // Deferred returns. An animation state that a queued event names goes
    // back after the dispatch, so listeners still see it.
    returnQueued(&_returnAfterDispatch);
    if (nested) {
        _clock->advanceTime(passedTime);
        return;
    }
    if (!_events.empty()) {
        _dispatching = true;
        for (std::size_t i = 0; i < _events.size(); ++i) {
            EventObject* eventObject = _events[i];
            if (eventObject == nullptr) {
                continue;  // scrubbed while queued
            }
            Armature* armature = eventObject->armature;
            if (armature != nullptr && armature->getArmatureData() != nullptr && armature->getProxy() != nullptr) {
                armature->getProxy()->dispatchDBEvent(eventObject->type, eventObject);
            }
            // A listener may have scrubbed or destroyed the event; it is then
            // null here.
            eventObject = _events[i];
            if (eventObject != nullptr && eventObject->type == EventObject::SOUND_EVENT && _eventManager != nullptr &&
                eventObject->armature != nullptr && eventObject->armature->getArmatureData() != nullptr) {
                _eventManager->dispatchDBEvent(eventObject->type, eventObject);
            }
            // Delivered: the queue lets go of it before an inner step can
            // return it (and its memory serve a new event).
            if (_events[i] != nullptr) {
                bufferObject(_events[i]);
                _events[i] = nullptr;
            }
        }
        _events.clear();
        _dispatching = false;
    }
    while (!_returnAfterDispatch.empty()) {
        BaseObject* object = _returnAfterDispatch.back();
        _returnAfterDispatch.pop_back();
        if (!object->isInPool) {
            object->returnToPool();
        }
    }
    _clock->advanceTime(passedTime);
}

}  // namespace dragonBones
