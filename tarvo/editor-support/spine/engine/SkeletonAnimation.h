// spine::SkeletonAnimation: the skeleton renderer with an AnimationState.
// Each frame `update` advances the state by the elapsed time (× its own and
// the global time scale), applies it to the skeleton and updates the world
// transforms, so the following `render` draws the animated pose. Animation
// control by name (set, queue, mix, clear); the state's notifications reach
// per-track-entry listeners first, then the node-wide listeners. A track
// entry's listener record is freed with the entry's dispose notification.
//
// Needs: the skeleton renderer, the Spine animation state. Threads: main
// thread only; listeners run synchronously inside state operations.
#pragma once

#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/engine/SkeletonRenderer.h"

#include <functional>
#include <string>

namespace spine {

typedef std::function<void(TrackEntry* entry)> StartListener;
typedef std::function<void(TrackEntry* entry)> InterruptListener;
typedef std::function<void(TrackEntry* entry)> EndListener;
typedef std::function<void(TrackEntry* entry)> DisposeListener;
typedef std::function<void(TrackEntry* entry)> CompleteListener;
typedef std::function<void(TrackEntry* entry, Event* event)> EventListener;

// Per-track-entry listeners, the entry's renderer object while set.
struct TrackEntryListeners {
    StartListener startListener;
    InterruptListener interruptListener;
    EndListener endListener;
    DisposeListener disposeListener;
    CompleteListener completeListener;
    EventListener eventListener;
};

class SkeletonAnimation : public SkeletonRenderer {
public:
    static SkeletonAnimation* create();
    static SkeletonAnimation* createWithData(SkeletonData* skeletonData, bool ownsSkeletonData = false);
    static SkeletonAnimation* createWithSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData = false) {
        return createWithData(skeletonData, ownsSkeletonData);
    }
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, Atlas* atlas, float scale = 1);
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, const std::string& atlasFile,
                                                 float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile, Atlas* atlas,
                                                   float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile,
                                                   const std::string& atlasFile, float scale = 1);
    static void setGlobalTimeScale(float globalTimeScale);
    static float getGlobalTimeScale();

    SkeletonAnimation();
    ~SkeletonAnimation() override;

    void update(float deltaTime) override;
    void initialize() override;
    virtual void handleStateEvent(TrackEntry* entry, EventType type, Event* event);
    virtual void handleTrackEvent(TrackEntry* entry, EventType type, Event* event);

    // Plays over `stateData` from now on, holding it (AnimationStateData::hold)
    // until the node lets go of it. Refused (false, nothing changes) for null
    // or a table of other skeleton data than the node's skeleton's, and
    // without a skeleton: its links into that data would outlive it.
    bool setAnimationStateData(AnimationStateData* stateData);
    bool acceptsAnimationStateData(AnimationStateData* stateData) const;
    void setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);

    // Null when the skeleton, the state or the animation is missing.
    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    TrackEntry* setEmptyAnimation(int trackIndex, float mixDuration);
    void setEmptyAnimations(float mixDuration);
    TrackEntry* addEmptyAnimation(int trackIndex, float mixDuration, float delay = 0);
    Animation* findAnimation(const std::string& name) const;
    TrackEntry* getCurrent(int trackIndex = 0);
    void clearTracks();
    void clearTrack(int trackIndex = 0);

    void setStartListener(const StartListener& listener);
    void setInterruptListener(const InterruptListener& listener);
    void setEndListener(const EndListener& listener);
    void setDisposeListener(const DisposeListener& listener);
    void setCompleteListener(const CompleteListener& listener);
    void setEventListener(const EventListener& listener);

    void setTrackStartListener(TrackEntry* entry, const StartListener& listener);
    void setTrackInterruptListener(TrackEntry* entry, const InterruptListener& listener);
    void setTrackEndListener(TrackEntry* entry, const EndListener& listener);
    void setTrackDisposeListener(TrackEntry* entry, const DisposeListener& listener);
    void setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener);
    void setTrackEventListener(TrackEntry* entry, const EventListener& listener);

    AnimationState* getState() const { return _state; }

protected:
    // The entry's listener record, made (and the forwarder installed) on first use.
    TrackEntryListeners* listenersOf(TrackEntry* entry);
    void deleteState();
    // The animation `name` for a new entry on `trackIndex`: null (and a log
    // line for an unknown name) without a skeleton and state, for an unknown
    // name or for a track out of range.
    Animation* animationForTrack(int trackIndex, const std::string& name);

    // Over a state data the node holds (one it made itself is shared, and
    // goes with the last node holding it).
    AnimationState* _state = nullptr;
    StartListener _startListener;
    InterruptListener _interruptListener;
    EndListener _endListener;
    DisposeListener _disposeListener;
    CompleteListener _completeListener;
    EventListener _eventListener;
};

}  // namespace spine
