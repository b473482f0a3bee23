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
    auto& live = instances();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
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
    for (DragonBones* instance : instances()) {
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
    // Deferred returns: one at a time, so that returns queued or objects
    // destroyed by an earlier clear hook are seen. An animation state that a
    // queued event names goes back after the dispatch, so listeners still
    // see it.
    _returnAfterDispatch.clear();
    while (!_objectsToReturn.empty()) {
        auto first = _objectsToReturn.begin();
        BaseObject* object = first->first;
        _objectsToReturn.erase(first);
        if (object->isInPool) {
            continue;
        }
        bool named = false;
        for (const EventObject* event : _events) {
            if (event != nullptr && static_cast<const BaseObject*>(event->animationState) == object) {
                named = true;
                break;
            }
        }
        if (named) {
            _returnAfterDispatch.push_back(object);
        } else {
            object->returnToPool();
        }
    }
    if (!_events.empty()) {
        _dispatching = true;
        for (std::size_t i = 0; i < _events.size(); ++i) {
            EventObject* eventObject = _events[i];
            if (eventObject == nullptr) {
                continue;  // scrubbed while queued
            }
            Armature* armature = eventObject->armature;
            if (armature != nullptr && armature->getArmatureData() != nullptr) {
                if (armature->getProxy() != nullptr) {
                    armature->getProxy()->dispatchDBEvent(eventObject->type, eventObject);
                }
                if (eventObject->type == EventObject::SOUND_EVENT && _eventManager != nullptr) {
                    _eventManager->dispatchDBEvent(eventObject->type, eventObject);
                }
            }
            // A listener may have destroyed the event; it is then null here.
            if (_events[i] != nullptr) {
                bufferObject(_events[i]);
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
