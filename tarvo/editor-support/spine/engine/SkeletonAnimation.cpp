/*
 * Adds a Spine AnimationState to the skeleton renderer and routes the state's notifications to
 * node-wide and per-track-entry std::function listeners. The state's renderer object points back
 * at this node. stateListener sends state notifications to handleStateEvent, and trackListener,
 * installed per entry, sends them to handleTrackEvent. A per-entry listener record is created
 * lazily by listenersOf, is owned by its entry through a deleter, and is cleared on dispose. The
 * state is built in initialize or setAnimationStateData over a held AnimationStateData.
 * deleteState clears the tracks before deleting the state and releases the hold last. update
 * scales elapsed time by the node's and the process-wide time scale.
 */
#include "editor-support/spine/engine/SkeletonAnimation.h"

#include "base/Log.h"

namespace spine {

namespace {

// Process-wide: it scales every node's update.
float s_globalTimeScale = 1.0f;

// The cast relies on the state's renderer object being only this node (set at initialize and
// setAnimationStateData) or null, as deleteState leaves it before deleting the state.
void stateListener(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    auto* owner = static_cast<SkeletonAnimation*>(state->getRendererObject());
    if (owner != nullptr) {
        owner->handleStateEvent(entry, type, event);
    }
}

void trackListener(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    auto* owner = static_cast<SkeletonAnimation*>(state->getRendererObject());
    if (owner != nullptr) {
        owner->handleTrackEvent(entry, type, event);
    }
    // Cleared only after the handlers run, so the dispose listeners still find the record.
    if (type == EventType_Dispose) {
        entry->setRendererObject(nullptr);  // frees the listeners
    }
}

void deleteListeners(void* listeners) { delete static_cast<TrackEntryListeners*>(listeners); }

// Negative indices are rejected before the cast to size_t, where they would wrap to huge values.
// Example: -1 and kMaxTracks both give false, and 0 gives true.
bool validTrack(int trackIndex) {
    return trackIndex >= 0 && static_cast<size_t>(trackIndex) < AnimationState::kMaxTracks;
}

// A new autoreleased node set up by `init`.
template <typename Init>
SkeletonAnimation* autoreleasedNode(Init init) {
    // init runs before autorelease, so the caller must retain the returned node to keep it beyond
    // the autorelease pass.
    auto* node = new SkeletonAnimation();
    init(node);
    node->autorelease();
    return node;
}

}  // namespace

// No skeleton yet, so there is no state either until initialize or setAnimationStateData builds
// one.
SkeletonAnimation* SkeletonAnimation::create() {
    auto* node = new SkeletonAnimation();
    node->autorelease();
    return node;
}

SkeletonAnimation* SkeletonAnimation::createWithData(SkeletonData* skeletonData, bool ownsSkeletonData) {
    return autoreleasedNode(
        [&](SkeletonAnimation* node) { node->initWithSkeletonData(skeletonData, ownsSkeletonData); });
}

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile, Atlas* atlas,
                                                         float scale) {
    return autoreleasedNode([&](SkeletonAnimation* node) { node->initWithJsonFile(skeletonJsonFile, atlas, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile,
                                                         const std::string& atlasFile, float scale) {
    return autoreleasedNode(
        [&](SkeletonAnimation* node) { node->initWithJsonFile(skeletonJsonFile, atlasFile, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile, Atlas* atlas,
                                                           float scale) {
    return autoreleasedNode(
        [&](SkeletonAnimation* node) { node->initWithBinaryFile(skeletonBinaryFile, atlas, scale); });
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile,
                                                           const std::string& atlasFile, float scale) {
    return autoreleasedNode(
        [&](SkeletonAnimation* node) { node->initWithBinaryFile(skeletonBinaryFile, atlasFile, scale); });
}

void SkeletonAnimation::setGlobalTimeScale(float globalTimeScale) { s_globalTimeScale = globalTimeScale; }
float SkeletonAnimation::getGlobalTimeScale() { return s_globalTimeScale; }

SkeletonAnimation::SkeletonAnimation() = default;

// Node-wide listeners are emptied first, so the end and dispose notifications raised by
// deleteState's clearTracks reach only per-entry listeners.
SkeletonAnimation::~SkeletonAnimation() {
    _startListener = nullptr;
    _interruptListener = nullptr;
    _endListener = nullptr;
    _disposeListener = nullptr;
    _completeListener = nullptr;
    _eventListener = nullptr;
    deleteState();
}

void SkeletonAnimation::deleteState() {
    if (_state == nullptr) {
        return;
    }
    // Track listeners see the end and dispose of their entries; the records go with them.
    _state->clearTracks();
    // The data pointer is read before the state is deleted. Its hold is released only after the
    // deletion, because the state refers to it until then.
    AnimationStateData* data = _state->getData();
    // Unlinked before deletion, so any notification raised while the state is destroyed finds no
    // owner and is dropped.
    _state->setRendererObject(nullptr);
    delete _state;
    _state = nullptr;
    data->releaseHold();
}

// The base initialize sets up the skeleton first. Without skeleton data no state is built.
void SkeletonAnimation::initialize() {
    SkeletonRenderer::initialize();
    if (_skeleton == nullptr || _skeleton->getData() == nullptr) {
        return;
    }
    // Deleting any earlier state releases its hold, so re-initializing does not keep the old data
    // held.
    deleteState();
    // Each hold here is balanced by releaseHold in deleteState.
    AnimationStateData* data = AnimationStateData::createShared(_skeleton->getData());
    data->hold();
    _state = new AnimationState(data);
    _state->setRendererObject(this);
    _state->setListener(stateListener);
}

bool SkeletonAnimation::acceptsAnimationStateData(AnimationStateData* stateData) const {
    // Compares skeleton data by pointer identity.
    return stateData != nullptr && _skeleton != nullptr && stateData->getSkeletonData() == _skeleton->getData();
}

bool SkeletonAnimation::setAnimationStateData(AnimationStateData* stateData) {
    if (!acceptsAnimationStateData(stateData)) {
        return false;
    }
    stateData->hold();  // first: the state let go of below may be over the same table
    deleteState();
    _state = new AnimationState(stateData);
    _state->setRendererObject(this);
    _state->setListener(stateListener);
    return true;
}

void SkeletonAnimation::update(float deltaTime) {
    if (_skeleton == nullptr || _state == nullptr || _paused) {
        return;
    }
    // Example: deltaTime 0.016, node scale 2 and global scale 0.5 give 0.016.
    const float delta = deltaTime * _timeScale * s_globalTimeScale;
    // The skeleton's own clock advances only when this node owns the skeleton.
    if (_ownsSkeleton) {
        _skeleton->update(delta);
    }
    _state->update(delta);
    // Apply then updateWorldTransform: the animation poses the bones locally, then world
    // transforms are derived, so render and attached-node syncing see the new pose.
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

void SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration) {
    if (_state == nullptr) {
        return;
    }
    // The mix is stored in the state data, so every node over the same data gets it.
    _state->getData()->setMix(fromAnimation.c_str(), toAnimation.c_str(), duration);
}

Animation* SkeletonAnimation::findAnimation(const std::string& name) const {
    if (_skeleton == nullptr || _skeleton->getData() == nullptr) {
        return nullptr;
    }
    return _skeleton->getData()->findAnimation(name.c_str());
}

Animation* SkeletonAnimation::animationForTrack(int trackIndex, const std::string& name) {
    if (_skeleton == nullptr || _state == nullptr) {
        return nullptr;
    }
    // The name is checked before the track, so an unknown name is logged even when the track is
    // also out of range, and a bad track alone returns null silently.
    Animation* animation = findAnimation(name);
    if (animation == nullptr) {
        tarvo2d::log("Spine: Animation not found: %s", name.c_str());
        return nullptr;
    }
    return validTrack(trackIndex) ? animation : nullptr;
}

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop) {
    Animation* animation = animationForTrack(trackIndex, name);
    if (animation == nullptr) {
        return nullptr;
    }
    // Applied at once so the skeleton shows the new animation before the next update. addAnimation
    // only queues, so it does not apply.
    TrackEntry* entry = _state->setAnimation(static_cast<size_t>(trackIndex), animation, loop);
    _state->apply(*_skeleton);
    return entry;
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay) {
    Animation* animation = animationForTrack(trackIndex, name);
    if (animation == nullptr) {
        return nullptr;
    }
    return _state->addAnimation(static_cast<size_t>(trackIndex), animation, loop, delay);
}

TrackEntry* SkeletonAnimation::setEmptyAnimation(int trackIndex, float mixDuration) {
    if (_state == nullptr || !validTrack(trackIndex)) {
        return nullptr;
    }
    return _state->setEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration);
}

void SkeletonAnimation::setEmptyAnimations(float mixDuration) {
    if (_state != nullptr) {
        _state->setEmptyAnimations(mixDuration);
    }
}

TrackEntry* SkeletonAnimation::addEmptyAnimation(int trackIndex, float mixDuration, float delay) {
    if (_state == nullptr || !validTrack(trackIndex)) {
        return nullptr;
    }
    return _state->addEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration, delay);
}

TrackEntry* SkeletonAnimation::getCurrent(int trackIndex) {
    if (_state == nullptr || !validTrack(trackIndex)) {
        return nullptr;
    }
    return _state->getCurrent(static_cast<size_t>(trackIndex));
}

void SkeletonAnimation::clearTracks() {
    if (_state != nullptr) {
        _state->clearTracks();
    }
}

void SkeletonAnimation::clearTrack(int trackIndex) {
    if (_state != nullptr && validTrack(trackIndex)) {
        _state->clearTrack(static_cast<size_t>(trackIndex));
    }
}

// Each std::function is tested before the call, since calling an empty one throws
// std::bad_function_call.
void SkeletonAnimation::handleStateEvent(TrackEntry* entry, EventType type, Event* event) {
    switch (type) {
        case EventType_Start:
            if (_startListener) _startListener(entry);
            break;
        case EventType_Interrupt:
            if (_interruptListener) _interruptListener(entry);
            break;
        case EventType_End:
            if (_endListener) _endListener(entry);
            break;
        case EventType_Complete:
            if (_completeListener) _completeListener(entry);
            break;
        case EventType_Dispose:
            if (_disposeListener) _disposeListener(entry);
            break;
        case EventType_Event:
            if (_eventListener) _eventListener(entry, event);
            break;
        default:
            break;
    }
}

void SkeletonAnimation::handleTrackEvent(TrackEntry* entry, EventType type, Event* event) {
    // No record means no per-entry listener was ever set on this entry.
    if (entry == nullptr || entry->getRendererObject() == nullptr) {
        return;
    }
    // Copies: a listener may replace itself while it runs.
    auto* listeners = static_cast<TrackEntryListeners*>(entry->getRendererObject());
    switch (type) {
        case EventType_Start:
            if (listeners->startListener) { StartListener callback = listeners->startListener; callback(entry); }
            break;
        case EventType_Interrupt:
            if (listeners->interruptListener) { InterruptListener callback = listeners->interruptListener; callback(entry); }
            break;
        case EventType_End:
            if (listeners->endListener) { EndListener callback = listeners->endListener; callback(entry); }
            break;
        case EventType_Complete:
            if (listeners->completeListener) { CompleteListener callback = listeners->completeListener; callback(entry); }
            break;
        case EventType_Dispose:
            if (listeners->disposeListener) { DisposeListener callback = listeners->disposeListener; callback(entry); }
            break;
        case EventType_Event:
            if (listeners->eventListener) { EventListener callback = listeners->eventListener; callback(entry, event); }
            break;
        default:
            break;
    }
}

void SkeletonAnimation::setStartListener(const StartListener& listener) { _startListener = listener; }
void SkeletonAnimation::setInterruptListener(const InterruptListener& listener) { _interruptListener = listener; }
void SkeletonAnimation::setEndListener(const EndListener& listener) { _endListener = listener; }
void SkeletonAnimation::setDisposeListener(const DisposeListener& listener) { _disposeListener = listener; }
void SkeletonAnimation::setCompleteListener(const CompleteListener& listener) { _completeListener = listener; }
void SkeletonAnimation::setEventListener(const EventListener& listener) { _eventListener = listener; }

TrackEntryListeners* SkeletonAnimation::listenersOf(TrackEntry* entry) {
    // A disposed entry (back in its state's pool: no animation) takes no
    // listeners: they would serve whatever animation reuses the entry.
    if (entry == nullptr || entry->getAnimation() == nullptr) {
        return nullptr;
    }
    // The record and trackListener are installed together on first use. Later calls return the
    // same record.
    if (entry->getRendererObject() == nullptr) {
        // The entry owns the record: it goes when the entry is disposed,
        // reset or deleted.
        entry->setRendererObject(new TrackEntryListeners(), deleteListeners);
        entry->setListener(trackListener);
    }
    return static_cast<TrackEntryListeners*>(entry->getRendererObject());
}

void SkeletonAnimation::setTrackStartListener(TrackEntry* entry, const StartListener& listener) {
    // A null or disposed entry makes every setTrack...Listener a silent no-op.
    if (TrackEntryListeners* l = listenersOf(entry)) l->startListener = listener;
}
void SkeletonAnimation::setTrackInterruptListener(TrackEntry* entry, const InterruptListener& listener) {
    if (TrackEntryListeners* l = listenersOf(entry)) l->interruptListener = listener;
}
void SkeletonAnimation::setTrackEndListener(TrackEntry* entry, const EndListener& listener) {
    if (TrackEntryListeners* l = listenersOf(entry)) l->endListener = listener;
}
void SkeletonAnimation::setTrackDisposeListener(TrackEntry* entry, const DisposeListener& listener) {
    if (TrackEntryListeners* l = listenersOf(entry)) l->disposeListener = listener;
}
void SkeletonAnimation::setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener) {
    if (TrackEntryListeners* l = listenersOf(entry)) l->completeListener = listener;
}
void SkeletonAnimation::setTrackEventListener(TrackEntry* entry, const EventListener& listener) {
    if (TrackEntryListeners* l = listenersOf(entry)) l->eventListener = listener;
}

}  // namespace spine
