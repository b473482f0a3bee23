// Animation state: plays animations on numbered tracks, queues and crossfades
// them, and reports start, interrupt, end, complete, dispose and keyed events
// to listeners through an event queue drained at the end of each public
// operation. Thread: main thread only.
#pragma once

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/HasRendererObject.h"
#include "editor-support/spine/Pool.h"

namespace spine {

enum EventType {
    EventType_Start = 0,
    EventType_Interrupt,
    EventType_End,
    EventType_Complete,
    EventType_Dispose,
    EventType_Event
};

class AnimationState;
class TrackEntry;
class AnimationStateData;

typedef void (*AnimationStateListener)(AnimationState* state, EventType type, TrackEntry* entry, Event* event);

class AnimationStateListenerObject {
public:
    AnimationStateListenerObject() = default;
    virtual ~AnimationStateListenerObject() = default;
    virtual void callback(AnimationState* state, EventType type, TrackEntry* entry, Event* event) = 0;
};

class TrackEntry : public SpineObject, public HasRendererObject {
    friend class EventQueue;
    friend class AnimationState;

public:
    TrackEntry();
    ~TrackEntry() override;

    int getTrackIndex() { return _trackIndex; }
    Animation* getAnimation() { return _animation; }
    TrackEntry* getNext() { return _next; }
    TrackEntry* getMixingFrom() { return _mixingFrom; }
    TrackEntry* getMixingTo() { return _mixingTo; }
    SP_PROPERTY(bool, Loop, _loop)
    SP_PROPERTY(bool, HoldPrevious, _holdPrevious)
    SP_PROPERTY(float, Delay, _delay)
    SP_PROPERTY(float, TrackTime, _trackTime)
    SP_PROPERTY(float, TrackEnd, _trackEnd)
    SP_PROPERTY(float, AnimationStart, _animationStart)
    SP_PROPERTY(float, AnimationEnd, _animationEnd)
    float getAnimationLast() { return _animationLast; }
    void setAnimationLast(float value) {
        _animationLast = value;
        _nextAnimationLast = value;
    }
    float getAnimationTime();
    SP_PROPERTY(float, TimeScale, _timeScale)
    SP_PROPERTY(float, Alpha, _alpha)
    SP_PROPERTY(float, EventThreshold, _eventThreshold)
    SP_PROPERTY(float, AttachmentThreshold, _attachmentThreshold)
    SP_PROPERTY(float, DrawOrderThreshold, _drawOrderThreshold)
    SP_PROPERTY(float, MixTime, _mixTime)
    SP_PROPERTY(float, MixDuration, _mixDuration)
    SP_PROPERTY(MixBlend, MixBlend, _mixBlend)
    bool isComplete() { return _trackTime >= _animationEnd - _animationStart; }
    void resetRotationDirections() { _timelinesRotation.clear(); }
    void setListener(AnimationStateListener listener) {
        _listener = listener;
        _listenerObject = nullptr;
    }
    /// The object is borrowed and must outlive the entry's notifications.
    void setListener(AnimationStateListenerObject* listener) {
        _listener = nullptr;
        _listenerObject = listener;
    }

private:
    void reset();

    Animation* _animation;
    TrackEntry* _next;
    TrackEntry* _mixingFrom;
    TrackEntry* _mixingTo;
    int _trackIndex;
    bool _loop, _holdPrevious;
    float _eventThreshold, _attachmentThreshold, _drawOrderThreshold;
    float _animationStart, _animationEnd, _animationLast, _nextAnimationLast;
    float _delay, _trackTime, _trackLast, _nextTrackLast, _trackEnd, _timeScale;
    float _alpha, _mixTime, _mixDuration, _interruptAlpha, _totalAlpha;
    MixBlend _mixBlend;
    Vector<int> _timelineMode;
    Vector<TrackEntry*> _timelineHoldMix;
    Vector<float> _timelinesRotation;
    AnimationStateListener _listener;
    AnimationStateListenerObject* _listenerObject;
};

class EventQueueEntry : public SpineObject {
public:
    EventQueueEntry(EventType type, TrackEntry* entry, Event* event = nullptr)
        : _type(type), _entry(entry), _event(event) {}
    EventType _type;
    TrackEntry* _entry;
    Event* _event;
};

class EventQueue : public SpineObject {
    friend class AnimationState;

public:
    EventQueue(AnimationState& state, Pool<TrackEntry>& pool) : _state(state), _pool(pool), _drainDisabled(false) {}
    void start(TrackEntry* entry);
    void interrupt(TrackEntry* entry);
    void end(TrackEntry* entry);
    void dispose(TrackEntry* entry);
    void complete(TrackEntry* entry);
    void event(TrackEntry* entry, Event* event);
    void drain();
    size_t size() const { return _entries.size(); }

private:
    Vector<EventQueueEntry> _entries;
    AnimationState& _state;
    Pool<TrackEntry>& _pool;
    bool _drainDisabled;
};

/// The mix table of animation states. It keeps links to animations of its
/// own skeleton data only, so it needs nothing but that data to outlive it.
class AnimationStateData : public SpineObject {
public:
    /// skeletonData is borrowed and must outlive this object. The caller
    /// owns the table; holds counted on it do not delete it.
    explicit AnimationStateData(SkeletonData* skeletonData) : _skeletonData(skeletonData), _defaultMix(0) {}
    /// A table shared by the skeleton nodes that play over it: it has no
    /// owner of its own and is deleted when its last hold is given back.
    static AnimationStateData* createShared(SkeletonData* skeletonData);
    void hold() { ++_holds; }
    /// Gives back one hold; a shared table goes with its last one.
    void releaseHold();
    int getHoldCount() const { return _holds; }

    SkeletonData* getSkeletonData() { return _skeletonData; }
    SP_PROPERTY(float, DefaultMix, _defaultMix)
    /// Whether `animation` belongs to this table's skeleton data (the shared
    /// empty animation belongs to every one).
    bool ownsAnimation(Animation* animation);
    /// False, and nothing stored, for a missing name or animation, or an
    /// animation of other skeleton data.
    bool setMix(const String& fromName, const String& toName, float duration);
    bool setMix(Animation* from, Animation* to, float duration);
    float getMix(Animation* from, Animation* to);

    class AnimationPair : public SpineObject {
    public:
        AnimationPair(Animation* from = nullptr, Animation* to = nullptr) : _a1(from), _a2(to) {}
        bool operator==(const AnimationPair& other) const;
        Animation* _a1;
        Animation* _a2;
    };

private:
    SkeletonData* _skeletonData;
    float _defaultMix;
    HashMap<AnimationPair, float> _animationToMixTime;
    int _holds = 0;
    bool _shared = false;
};

class AnimationState : public SpineObject, public HasRendererObject {
    friend class EventQueue;

public:
    /// Track indexes from this bound up are refused.
    static const size_t kMaxTracks = 1024;
    static const int Subsequent = 0, First = 1, Hold = 2, HoldMix = 3, NotLast = 4;

    /// data is borrowed and must outlive the state.
    explicit AnimationState(AnimationStateData* data);
    ~AnimationState() override;

    void update(float delta);
    bool apply(Skeleton& skeleton);
    void clearTracks();
    void clearTrack(size_t trackIndex);
    /// The new entry (owned by the state until its dispose notification), or null when refused.
    TrackEntry* setAnimation(size_t trackIndex, const String& animationName, bool loop);
    TrackEntry* setAnimation(size_t trackIndex, Animation* animation, bool loop);
    TrackEntry* addAnimation(size_t trackIndex, const String& animationName, bool loop, float delay);
    TrackEntry* addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay);
    TrackEntry* setEmptyAnimation(size_t trackIndex, float mixDuration);
    TrackEntry* addEmptyAnimation(size_t trackIndex, float mixDuration, float delay);
    void setEmptyAnimations(float mixDuration);
    TrackEntry* getCurrent(size_t trackIndex);
    AnimationStateData* getData() { return _data; }
    Vector<TrackEntry*>& getTracks() { return _tracks; }
    SP_PROPERTY(float, TimeScale, _timeScale)
    void setListener(AnimationStateListener listener) {
        _listener = listener;
        _listenerObject = nullptr;
    }
    void setListener(AnimationStateListenerObject* listener) {
        _listener = nullptr;
        _listenerObject = listener;
    }
    void disableQueue() { _queue->_drainDisabled = true; }
    void enableQueue() { _queue->_drainDisabled = false; }
    size_t pendingNotifications() const { return _queue->size(); }

    static Animation* getEmptyAnimation();

private:
    /// Inline in the track loops (defined in the source).
    static inline void applyRotateTimeline(RotateTimeline* rotateTimeline, Skeleton& skeleton, float time,
                                           float alpha, MixBlend pose, Vector<float>& timelinesRotation, size_t i,
                                           bool firstFrame);
    bool updateMixingFrom(TrackEntry* to, float delta);
    float applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend currentPose);
    void queueEvents(TrackEntry* entry, float animationTime);
    void setCurrent(size_t index, TrackEntry* current, bool interrupt);
    TrackEntry* expandToIndex(size_t index);
    TrackEntry* newTrackEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last);
    void disposeNext(TrackEntry* entry);
    void animationsChanged();
    void computeHold(TrackEntry* entry);
    void computeNotLast(TrackEntry* entry);
    bool refuseTrack(size_t trackIndex);

    AnimationStateData* _data;
    Pool<TrackEntry> _trackEntryPool;
    Vector<TrackEntry*> _tracks;
    Vector<Event*> _events;
    EventQueue* _queue;
    HashMap<int, bool> _propertyIDs;
    bool _animationsChanged;
    AnimationStateListener _listener;
    AnimationStateListenerObject* _listenerObject;
    float _timeScale;
};

}  // namespace spine
