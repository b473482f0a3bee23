/*
 * Plays animations on numbered tracks. Each track has a current TrackEntry, a queue of follow-up
 * entries linked by _next, and a chain of older entries it is mixing from, linked by _mixingFrom
 * and _mixingTo. update(delta) advances track and mix times, promotes a queued entry once its
 * delay is reached, and unlinks mixes that have finished. apply(skeleton) poses the skeleton track
 * by track, applying the older entries of each mix first through applyMixingFrom. Listener
 * notifications are buffered in the EventQueue and delivered by drain at the end of each public
 * call. drain returns ended and disposed entries to the pool, so they must not be used after their
 * Dispose notification. Queued starts and ends set _animationsChanged, which makes the next apply
 * recompute each timeline's mix mode.
 */
#include "editor-support/spine/AnimationState.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/TimelineApply.h"

namespace spine {

namespace {

// Keeps every entry and the state itself with a callable listener, which reset restores.
void defaultListener(AnimationState*, EventType, TrackEntry*, Event*) {}

float wrapDegrees(float r) { return MathUtil::wrapDegrees(r); }

// A zero-duration animation with no timelines. setEmptyAnimation and addEmptyAnimation use it to
// mix a track out to the setup pose.
struct EmptyAnimationHolder {
    EmptyAnimationHolder() {
        Vector<Timeline*> timelines;
        animation = new (__FILE__, __LINE__) Animation(String("<empty>"), timelines, 0);
    }
    ~EmptyAnimationHolder() { delete animation; }
    Animation* animation;
};

}  // namespace

// ---- TrackEntry ----

TrackEntry::TrackEntry()
    : _animation(nullptr), _next(nullptr), _mixingFrom(nullptr), _mixingTo(nullptr), _trackIndex(0), _loop(false),
      _holdPrevious(false), _eventThreshold(0), _attachmentThreshold(0), _drawOrderThreshold(0), _animationStart(0),
      _animationEnd(0), _animationLast(0), _nextAnimationLast(0), _delay(0), _trackTime(0), _trackLast(0),
      _nextTrackLast(0), _trackEnd(0), _timeScale(1), _alpha(0), _mixTime(0), _mixDuration(0), _interruptAlpha(0),
      _totalAlpha(0), _mixBlend(MixBlend_Replace), _listener(defaultListener), _listenerObject(nullptr) {}

TrackEntry::~TrackEntry() = default;

// Looping wraps within [start, end): start 0, end 2 and track time 5.5 give 1.5. Otherwise the
// time is clamped to the end, here 2. A zero-length loop returns the start, which avoids fmod by
// zero.
float TrackEntry::getAnimationTime() {
    if (_loop) {
        float duration = _animationEnd - _animationStart;
        if (duration == 0) return _animationStart;
        return MathUtil::fmod(_trackTime, duration) + _animationStart;
    }
    return MathUtil::min(_trackTime + _animationStart, _animationEnd);
}

// Clears links, the listener and the per-timeline caches before an entry goes back to the pool.
// Times and flags are reinitialised by newTrackEntry, not here.
void TrackEntry::reset() {
    _animation = nullptr;
    _next = nullptr;
    _mixingFrom = nullptr;
    _mixingTo = nullptr;
    setRendererObject(nullptr);
    _timelineMode.clear();
    _timelineHoldMix.clear();
    _timelinesRotation.clear();
    _listener = defaultListener;
    _listenerObject = nullptr;
}

// ---- EventQueue ----

void EventQueue::start(TrackEntry* entry) {
    _entries.add(EventQueueEntry(EventType_Start, entry));
    // A start or end changes which entries are applied, so the timeline modes must be recomputed
    // before the next apply.
    _state._animationsChanged = true;
}
void EventQueue::interrupt(TrackEntry* entry) { _entries.add(EventQueueEntry(EventType_Interrupt, entry)); }
void EventQueue::end(TrackEntry* entry) {
    _entries.add(EventQueueEntry(EventType_End, entry));
    _state._animationsChanged = true;
}
void EventQueue::dispose(TrackEntry* entry) { _entries.add(EventQueueEntry(EventType_Dispose, entry)); }
void EventQueue::complete(TrackEntry* entry) { _entries.add(EventQueueEntry(EventType_Complete, entry)); }
void EventQueue::event(TrackEntry* entry, Event* event) { _entries.add(EventQueueEntry(EventType_Event, entry, event)); }

namespace {
// A listener object takes precedence: when one is set, the function is not called.
void notify(AnimationState& state, AnimationStateListener fn, AnimationStateListenerObject* object, EventType type,
            TrackEntry* entry, Event* event) {
    if (object)
        object->callback(&state, type, entry, event);
    else if (fn)
        fn(&state, type, entry, event);
}
}  // namespace

// Re-entry guard: a listener that calls back into the state only appends to _entries. This loop
// re-reads the size on each pass, so it also delivers those appended notifications.
void EventQueue::drain() {
    if (_drainDisabled) return;
    _drainDisabled = true;
    AnimationState& state = _state;
    for (size_t i = 0; i < _entries.size(); ++i) {
        EventType type = _entries[i]._type;
        TrackEntry* entry = _entries[i]._entry;
        Event* event = _entries[i]._event;
        switch (type) {
            case EventType_Start:
            case EventType_Interrupt:
            case EventType_Complete:
                notify(state, entry->_listener, entry->_listenerObject, type, entry, nullptr);
                notify(state, state._listener, state._listenerObject, type, entry, nullptr);
                break;
            case EventType_End:
                notify(state, entry->_listener, entry->_listenerObject, type, entry, nullptr);
                notify(state, state._listener, state._listenerObject, type, entry, nullptr);
                // fall through
            case EventType_Dispose:
                notify(state, entry->_listener, entry->_listenerObject, EventType_Dispose, entry, nullptr);
                notify(state, state._listener, state._listenerObject, EventType_Dispose, entry, nullptr);
                entry->reset();
                _pool.free(entry);
                break;
            case EventType_Event:
                notify(state, entry->_listener, entry->_listenerObject, type, entry, event);
                notify(state, state._listener, state._listenerObject, type, entry, event);
                break;
        }
    }
    _entries.clear();
    _drainDisabled = false;
}

// ---- AnimationStateData ----

bool AnimationStateData::AnimationPair::operator==(const AnimationPair& other) const {
    // When all four animations are present, pairs compare by animation name, so two distinct
    // animations with one name match. Otherwise the pointers are compared.
    if (!_a1 || !_a2 || !other._a1 || !other._a2) return _a1 == other._a1 && _a2 == other._a2;
    return _a1->getName() == other._a1->getName() && _a2->getName() == other._a2->getName();
}

// Shared data deletes itself when releaseHold drops its last hold.
AnimationStateData* AnimationStateData::createShared(SkeletonData* skeletonData) {
    auto* table = new (__FILE__, __LINE__) AnimationStateData(skeletonData);
    table->_shared = true;
    return table;
}

void AnimationStateData::releaseHold() {
    // Does nothing when there are no holds. Only shared data is deleted on reaching zero; unshared
    // data is left to its owner.
    if (_holds > 0 && --_holds == 0 && _shared) {
        delete this;
    }
}

bool AnimationStateData::ownsAnimation(Animation* animation) {
    // Accepts only the empty animation or one listed by this data's skeleton data. Null yields
    // false.
    return animation != nullptr && (animation == AnimationState::getEmptyAnimation() ||
                                    (_skeletonData != nullptr && _skeletonData->getAnimations().contains(animation)));
}

bool AnimationStateData::setMix(const String& fromName, const String& toName, float duration) {
    // Fails without skeleton data, or when either name is not found.
    if (!_skeletonData) return false;
    Animation* from = _skeletonData->findAnimation(fromName);
    Animation* to = _skeletonData->findAnimation(toName);
    if (!from || !to) return false;
    return setMix(from, to, duration);
}

bool AnimationStateData::setMix(Animation* from, Animation* to, float duration) {
    // A link to another data's animation would outlive that data.
    if (!ownsAnimation(from) || !ownsAnimation(to)) return false;
    // Overwrites any duration already stored for the same pair.
    _animationToMixTime.put(AnimationPair(from, to), duration);
    return true;
}

float AnimationStateData::getMix(Animation* from, Animation* to) {
    HashMap<AnimationPair, float>::Entry* e = _animationToMixTime.find(AnimationPair(from, to));
    // Pairs never set fall back to the default mix.
    return e ? e->value : _defaultMix;
}

// ---- AnimationState ----

Animation* AnimationState::getEmptyAnimation() {
    // Built on the first call and destroyed at program exit. It is shared by every AnimationState.
    static EmptyAnimationHolder s_holder;
    return s_holder.animation;
}

AnimationState::AnimationState(AnimationStateData* data)
    : _data(data), _queue(nullptr), _animationsChanged(false), _listener(defaultListener), _listenerObject(nullptr),
      _timeScale(1) {
    // The queue is given the pool so drain can return ended entries to it.
    _queue = new (__FILE__, __LINE__) EventQueue(*this, _trackEntryPool);
}

// Deletes every current, mixing-from and queued entry directly. No End or Dispose notifications
// are sent.
AnimationState::~AnimationState() {
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (!current) continue;
        TrackEntry* from = current->_mixingFrom;
        while (from) {
            TrackEntry* older = from->_mixingFrom;
            delete from;
            from = older;
        }
        TrackEntry* next = current->_next;
        while (next) {
            TrackEntry* after = next->_next;
            delete next;
            next = after;
        }
        delete current;
    }
    delete _queue;
}

bool AnimationState::refuseTrack(size_t trackIndex) {
    // setAnimation and addAnimation return null for an index at or past kMaxTracks.
    if (trackIndex < kMaxTracks) return false;
    printf("Spine: track index %zu is out of range (limit %zu)\n", trackIndex, kMaxTracks);
    return true;
}

void AnimationState::update(float delta) {
    delta *= _timeScale;
    for (size_t i = 0, n = _tracks.size(); i < n; ++i) {
        TrackEntry* current = _tracks[i];
        if (!current) continue;
        // Takes over the times recorded by the last apply, so this update measures from what was
        // actually posed.
        current->_animationLast = current->_nextAnimationLast;
        current->_trackLast = current->_nextTrackLast;
        float currentDelta = delta * current->_timeScale;
        // Delay consumes the track's own scaled time, and the leftover carries over. Delay 0.1
        // with currentDelta 0.25 leaves -0.15, so the track advances 0.15.
        if (current->_delay > 0) {
            current->_delay -= currentDelta;
            if (current->_delay > 0) continue;
            currentDelta = -current->_delay;
            current->_delay = 0;
        }
        TrackEntry* next = current->_next;
        if (next) {
            // The queued entry starts once the current track's last posed time reaches its delay.
            // Example: trackLast 2.1, delay 2.0, scales 1, delta 0.05 gives nextTime 0.1, so next
            // starts at track time 0.15, keeping the overshoot. The zero-scale test avoids a
            // division by zero.
            float nextTime = current->_trackLast - next->_delay;
            if (nextTime >= 0) {
                next->_delay = 0;
                next->_trackTime +=
                    current->_timeScale == 0 ? 0 : (nextTime / current->_timeScale + delta) * next->_timeScale;
                current->_trackTime += currentDelta;
                setCurrent(i, next, true);
                // This branch skips updateMixingFrom, so the mix time of each entry in the new
                // chain that is itself mixing is advanced here instead.
                while (next->_mixingFrom) {
                    next->_mixTime += delta;
                    next = next->_mixingFrom;
                }
                continue;
            }
        } else if (current->_trackLast >= current->_trackEnd && !current->_mixingFrom) {
            _tracks[i] = nullptr;
            _queue->end(current);
            disposeNext(current);
            continue;
        }
        // True only when the whole chain below has finished. Every older entry is then unlinked
        // and ended, and drain disposes of it and frees it.
        if (current->_mixingFrom && updateMixingFrom(current, delta)) {
            TrackEntry* from = current->_mixingFrom;
            current->_mixingFrom = nullptr;
            if (from) from->_mixingTo = nullptr;
            while (from) {
                _queue->end(from);
                from = from->_mixingFrom;
            }
        }
        current->_trackTime += currentDelta;
    }
    _queue->drain();
}

bool AnimationState::updateMixingFrom(TrackEntry* to, float delta) {
    TrackEntry* from = to->_mixingFrom;
    // Base case: an entry with nothing under it counts as finished.
    if (!from) return true;
    bool finished = updateMixingFrom(from, delta);
    from->_animationLast = from->_nextAnimationLast;
    from->_trackLast = from->_nextTrackLast;
    // Once the mix is complete, `from` is spliced out only if it added no alpha in the last apply,
    // or if the mix had zero duration. The newer entry inherits from's older entry and interrupt
    // alpha. Otherwise from stays linked.
    if (to->_mixTime > 0 && to->_mixTime >= to->_mixDuration) {
        if (from->_totalAlpha == 0 || to->_mixDuration == 0) {
            to->_mixingFrom = from->_mixingFrom;
            if (from->_mixingFrom) from->_mixingFrom->_mixingTo = to;
            to->_interruptAlpha = from->_interruptAlpha;
            _queue->end(from);
        }
        return finished;
    }
    // The mix is still running: the fading entry keeps playing on its own time scale.
    from->_trackTime += delta * from->_timeScale;
    to->_mixTime += delta;
    return false;
}

namespace {
// A mixed entry's rotation history, two values per timeline of its animation: made on the entry's first
// frame, and grown (the new values zero) when the animation's list has grown since, so a timeline added
// to a playing animation never reads or writes past it. True on the entry's first frame.
bool prepareRotationHistory(Vector<float>& history, size_t timelineCount) {
    const bool firstFrame = history.size() == 0;
    if (history.size() < timelineCount << 1) history.setSize(timelineCount << 1, 0);
    return firstFrame;
}
}  // namespace

// Rotation from r1 to r2 that remembers, per timeline, a running total and the last diff. A mix
// then keeps turning one way when the target crosses 180 degrees. Full alpha skips the history and
// uses the plain rotate body.
__attribute__((always_inline)) inline void AnimationState::applyRotateTimeline(RotateTimeline* rotateTimeline,
                                                                              Skeleton& skeleton, float time,
                                                                              float alpha, MixBlend blend,
                                                                              Vector<float>& timelinesRotation,
                                                                              size_t i, bool firstFrame) {
    if (firstFrame) timelinesRotation[i] = 0;
    if (alpha == 1) {
        timelinebody::applyRotate(*rotateTimeline, skeleton, time, 1, blend);
        return;
    }
    int boneIndex = rotateTimeline->getBoneIndex();
    // Any of these three cases leaves the bone untouched: a bad bone index, an inactive bone or no
    // keys.
    if (boneIndex < 0 || (size_t)boneIndex >= skeleton.getBones().size()) return;
    Bone* bone = skeleton.getBones()[boneIndex];
    if (!bone->isActive()) return;
    Vector<float>& frames = rotateTimeline->getFrames();
    if (frames.size() == 0) return;
    float setup = bone->getData().getRotation();
    float r1, r2;
    // Before the first key, Setup snaps to setup and First mixes from the current value toward
    // setup. Any other blend leaves the bone as it is.
    if (time < frames[0]) {
        switch (blend) {
            case MixBlend_Setup:
                bone->setRotation(setup);
                return;
            case MixBlend_First:
                r1 = bone->getRotation();
                r2 = setup;
                break;
            default:
                return;
        }
    } else {
        r1 = blend == MixBlend_Setup ? setup : bone->getRotation();
        if (time >= frames[frames.size() - RotateTimeline::ENTRIES]) {
            r2 = setup + frames[frames.size() - 1];
        } else {
            int frame = Animation::binarySearch(frames, time, RotateTimeline::ENTRIES);
            float prevRotation = frames[frame - 1];
            float frameTime = frames[frame];
            // frame is the offset of the next key. With two floats per key, (frame >> 1) - 1 is
            // the previous key's curve index, so frame 4 gives 1. The fraction runs from the
            // previous key to the next: times 1 and 2 with time 1.25 give 1 - (-0.75 / -1) = 0.25.
            float percent = rotateTimeline->getCurvePercent((size_t)((frame >> 1) - 1),
                                                            1 - (time - frameTime) / (frames[frame - 2] - frameTime));
            // Wraps the key-to-key change so interpolation takes the short way: keys 170 and -170
            // step by 20, not -340.
            r2 = wrapDegrees(frames[frame + 1] - prevRotation);
            r2 = prevRotation + r2 * percent + setup;
            r2 = wrapDegrees(r2);
        }
    }

    float total, diff = wrapDegrees(r2 - r1);
    if (diff == 0) {
        total = timelinesRotation[i];
    } else {
        float lastTotal, lastDiff;
        if (firstFrame) {
            lastTotal = 0;
            lastDiff = diff;
        } else {
            lastTotal = timelinesRotation[i];
            lastDiff = timelinesRotation[i + 1];
        }
        bool current = diff > 0, dir = lastTotal >= 0;
        // A sign flip while the last diff was small (at most 90) is a real reversal near zero, not
        // a crossing of 180, so the direction follows the new diff.
        if (MathUtil::sign(lastDiff) != MathUtil::sign(diff) && MathUtil::abs(lastDiff) <= 90) {
            if (MathUtil::abs(lastTotal) > 180) lastTotal += 360 * MathUtil::sign(lastTotal);
            dir = current;
        }
        // Keeps the whole turns of the last total and adds the new diff. A direction mismatch adds
        // a full turn the remembered way. Example: last total 170, diff -175 gives -175 + 170 -
        // 170 = -175, plus 360 = 185, so the bone keeps turning forward.
        total = diff + lastTotal - MathUtil::fmod(lastTotal, 360);
        if (dir != current) total += 360 * MathUtil::sign(lastTotal);
        timelinesRotation[i] = total;
    }
    timelinesRotation[i + 1] = diff;
    // Moves by the alpha share of the total: alpha 0.5 with total 185 adds 92.5 degrees.
    r1 += total * alpha;
    bone->setRotation(wrapDegrees(r1));
}

bool AnimationState::apply(Skeleton& skeleton) {
    // Modes are recomputed here, lazily, only after a start or end was queued.
    if (_animationsChanged) animationsChanged();
    bool applied = false;
    for (size_t i = 0, n = _tracks.size(); i < n; ++i) {
        TrackEntry* current = _tracks[i];
        // Delayed entries are skipped. The result reports whether any track was posed.
        if (!current || current->_delay > 0) continue;
        applied = true;
        // Track 0 always blends as First, whatever its entry's mix blend is.
        MixBlend blend = i == 0 ? MixBlend_First : current->_mixBlend;
        float mix = current->_alpha;
        // Scales the alpha by the mix progress: alpha 1 with mix time 0.1 of 0.4 gives 0.25. A
        // finished entry with nothing queued poses at 0 until update removes it.
        if (current->_mixingFrom)
            mix *= applyMixingFrom(current, skeleton, blend);
        else if (current->_trackTime >= current->_trackEnd && !current->_next)
            mix = 0;

        float animationLast = current->_animationLast, animationTime = current->getAnimationTime();
        Animation& animation = *current->_animation;
        Vector<Timeline*>& timelines = animation._timelines;
        size_t timelineCount = timelines.size();
        const bool grouped = animation.groupByKind();
        // Fast path for full-weight track 0 or additive tracks: every timeline is applied with the
        // track blend, with no modes or rotation history.
        if ((i == 0 && mix == 1) || blend == MixBlend_Add) {
            if (grouped)
                animation.applyGrouped(skeleton, animationLast, animationTime, &_events, mix, blend, MixDirection_In);
            else
                Timeline::applyAll(timelines, skeleton, animationLast, animationTime, &_events, mix, blend,
                                   MixDirection_In);
        } else {
            Vector<int>& timelineMode = current->_timelineMode;
            bool firstFrame = prepareRotationHistory(current->_timelinesRotation, timelineCount);
            Vector<float>& timelinesRotation = current->_timelinesRotation;
            // Timeline ii applied as the given kind (any other kind through its own apply).
            auto applyOne = [&](size_t ii, Timeline::Kind kind) __attribute__((always_inline)) {
                Timeline* timeline = timelines[ii];
                // Timelines past the mode list, which happens when the list grew since modes were
                // computed, act as Subsequent. Masking with NotLast - 1 drops the flag that
                // computeNotLast ORs in. Only Subsequent keeps the track blend.
                int mode = ii < timelineMode.size() ? timelineMode[ii] : Subsequent;
                MixBlend timelineBlend = (mode & (NotLast - 1)) == Subsequent ? blend : MixBlend_Setup;
                // The grouping names the kind, and the timeline's own kind must agree before it is
                // cast to a concrete class.
                if (kind == Timeline::Kind_Rotate && timeline->getKind() == Timeline::Kind_Rotate)
                    applyRotateTimeline(static_cast<RotateTimeline*>(timeline), skeleton, animationTime, mix,
                                        timelineBlend, timelinesRotation, ii << 1, firstFrame);
                else if (kind == Timeline::Kind_Translate && timeline->getKind() == Timeline::Kind_Translate)
                    timelinebody::applyTranslate(*static_cast<TranslateTimeline*>(timeline), skeleton,
                                                 animationTime, mix, timelineBlend);
                else
                    timeline->apply(skeleton, animationLast, animationTime, &_events, mix, timelineBlend,
                                    MixDirection_In);
            };
            // Applying the rotate part, then the translate part, then the rest poses the same as
            // list order, by the rule stated in Animation's groupByKind.
            if (grouped) {
                const int* order = animation._byKind.buffer();
                size_t k = 0;
                for (const size_t end = animation._rotateCount; k < end; ++k)
                    applyOne((size_t)order[k], Timeline::Kind_Rotate);
                for (const size_t end = k + animation._translateCount; k < end; ++k)
                    applyOne((size_t)order[k], Timeline::Kind_Translate);
                for (; k < timelineCount; ++k) applyOne((size_t)order[k], Timeline::Kind_Other);
            } else {
                for (size_t ii = 0; ii < timelineCount; ++ii) applyOne(ii, timelines[ii]->getKind());
            }
        }
        // Events gathered in _events during this track's apply are queued in order, then the
        // buffer is cleared for the next track.
        queueEvents(current, animationTime);
        _events.clear();
        // update copies these into the last times, so the next apply measures events and
        // completion from here.
        current->_nextAnimationLast = animationTime;
        current->_nextTrackLast = current->_trackTime;
    }
    _queue->drain();
    return applied;
}

float AnimationState::applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend) {
    TrackEntry* from = to->_mixingFrom;
    // Recursion applies the oldest entry first, so each newer entry blends over the older ones.
    if (from->_mixingFrom) applyMixingFrom(from, skeleton, blend);

    float mix;
    // A zero-duration mix is done at once, and First becomes Setup. Otherwise First is kept and
    // any other blend is replaced by the fading entry's own blend.
    if (to->_mixDuration == 0) {
        mix = 1;
        if (blend == MixBlend_First) blend = MixBlend_Setup;
    } else {
        mix = to->_mixTime / to->_mixDuration;
        if (mix > 1) mix = 1;
        if (blend != MixBlend_First) blend = from->_mixBlend;
    }

    // Events, attachments and draw order from the fading entry apply only while the mix is below
    // their thresholds. With the default 0 they never apply. Example: event threshold 0.5 keeps
    // events during the first half of the mix.
    Vector<Event*>* eventBuffer = mix < from->_eventThreshold ? &_events : nullptr;
    bool attachments = mix < from->_attachmentThreshold, drawOrder = mix < from->_drawOrderThreshold;
    float animationLast = from->_animationLast, animationTime = from->getAnimationTime();
    Vector<Timeline*>& timelines = from->_animation->_timelines;
    size_t timelineCount = timelines.size();
    // alphaHold is the weight of held properties. alphaMix fades with the mix: alpha 1, interrupt
    // alpha 1 and mix 0.25 give 0.75.
    float alphaHold = from->_alpha * to->_interruptAlpha, alphaMix = alphaHold * (1 - mix);

    if (blend == MixBlend_Add) {
        for (size_t i = 0; i < timelineCount; ++i)
            timelines[i]->apply(skeleton, animationLast, animationTime, eventBuffer, alphaMix, blend, MixDirection_Out);
    } else {
        Vector<int>& timelineMode = from->_timelineMode;
        Vector<TrackEntry*>& timelineHoldMix = from->_timelineHoldMix;
        bool firstFrame = prepareRotationHistory(from->_timelinesRotation, timelineCount);
        Vector<float>& timelinesRotation = from->_timelinesRotation;
        // updateMixingFrom drops the entry once this sum stays at zero.
        from->_totalAlpha = 0;
        for (size_t i = 0; i < timelineCount; ++i) {
            Timeline* timeline = timelines[i];
            MixDirection direction = MixDirection_Out;
            MixBlend timelineBlend;
            float alpha;
            int mode = i < timelineMode.size() ? timelineMode[i] : Subsequent;
            switch (mode & (NotLast - 1)) {
                case Subsequent:
                    timelineBlend = blend;
                    // An attachment timeline past its threshold is skipped when a higher track or
                    // newer entry keys the slot (NotLast). Otherwise it is applied from setup.
                    if (!attachments && timeline->getRTTI().isExactly(AttachmentTimeline::rtti)) {
                        if ((mode & NotLast) == NotLast) continue;
                        timelineBlend = MixBlend_Setup;
                    }
                    if (!drawOrder && timeline->getRTTI().isExactly(DrawOrderTimeline::rtti)) continue;
                    alpha = alphaMix;
                    break;
                // First: nothing earlier keyed the property, so it fades from setup.
                case First:
                    timelineBlend = MixBlend_Setup;
                    alpha = alphaMix;
                    break;
                // Hold: the entry mixing in keys the same property, so this one stays at full hold
                // weight.
                case Hold:
                    timelineBlend = MixBlend_Setup;
                    alpha = alphaHold;
                    break;
                // HoldMix fades with the first later entry lacking the property: mix time 0.3 of
                // 0.6 gives fade 0.5, so the alpha is half of alphaHold. A missing or
                // zero-duration entry gives 0.
                default: {
                    timelineBlend = MixBlend_Setup;
                    TrackEntry* holdMix = i < timelineHoldMix.size() ? timelineHoldMix[i] : nullptr;
                    float fade = holdMix && holdMix->_mixDuration != 0 ? 1 - holdMix->_mixTime / holdMix->_mixDuration : 0;
                    alpha = alphaHold * MathUtil::max(0.0f, fade);
                    break;
                }
            }
            from->_totalAlpha += alpha;
            if (timeline->getKind() == Timeline::Kind_Rotate) {
                applyRotateTimeline(static_cast<RotateTimeline*>(timeline), skeleton, animationTime, alpha,
                                    timelineBlend, timelinesRotation, i << 1, firstFrame);
            } else {
                // Attachment and draw-order timelines applied from setup receive In while still
                // under their threshold, or for attachments when flagged NotLast. Every other
                // timeline receives Out.
                if (timelineBlend == MixBlend_Setup) {
                    if (timeline->getRTTI().isExactly(AttachmentTimeline::rtti)) {
                        if (attachments || (mode & NotLast) == NotLast) direction = MixDirection_In;
                    } else if (timeline->getRTTI().isExactly(DrawOrderTimeline::rtti)) {
                        if (drawOrder) direction = MixDirection_In;
                    }
                }
                timeline->apply(skeleton, animationLast, animationTime, eventBuffer, alpha, timelineBlend, direction);
            }
        }
    }

    // Events of a zero-duration mix are never queued, though the buffer is still cleared.
    if (to->_mixDuration > 0) queueEvents(from, animationTime);
    _events.clear();
    from->_nextAnimationLast = animationTime;
    from->_nextTrackLast = from->_trackTime;
    // The returned mix scales the newer entry's alpha in apply.
    return mix;
}

// Events are queued in time order relative to Complete. Events at or after the wrapped last time
// come before Complete, skipping any past the animation end. Once a time earlier than the wrapped
// last time appears (the loop wrapped), the rest follow Complete, skipping any before the start.
void AnimationState::queueEvents(TrackEntry* entry, float animationTime) {
    float animationStart = entry->_animationStart, animationEnd = entry->_animationEnd;
    float duration = animationEnd - animationStart;
    float trackLastWrapped = MathUtil::fmod(entry->_trackLast, duration);
    size_t i = 0, n = _events.size();
    for (; i < n; ++i) {
        Event* e = _events[i];
        if (e->getTime() < trackLastWrapped) break;
        if (e->getTime() > animationEnd) continue;
        _queue->event(entry, e);
    }
    bool complete;
    // A loop completes when the wrapped position went backwards: duration 2, trackLast 1.9 and
    // trackTime 2.1 wrap to 1.9 and 0.1. A non-looping entry completes once, on crossing its end.
    if (entry->_loop)
        complete = duration == 0 || trackLastWrapped > MathUtil::fmod(entry->_trackTime, duration);
    else
        complete = animationTime >= animationEnd && entry->_animationLast < animationEnd;
    if (complete) _queue->complete(entry);
    for (; i < n; ++i) {
        Event* e = _events[i];
        if (e->getTime() < animationStart) continue;
        _queue->event(entry, e);
    }
}

void AnimationState::clearTracks() {
    // Draining is held off so every End is delivered in one drain. Restoring the old flag keeps a
    // call made from inside a listener from draining re-entrantly.
    bool oldDrainDisabled = _queue->_drainDisabled;
    _queue->_drainDisabled = true;
    for (size_t i = 0, n = _tracks.size(); i < n; ++i) clearTrack(i);
    _tracks.clear();
    _queue->_drainDisabled = oldDrainDisabled;
    _queue->drain();
}

void AnimationState::clearTrack(size_t trackIndex) {
    if (trackIndex >= _tracks.size()) return;
    TrackEntry* current = _tracks[trackIndex];
    if (!current) return;
    // Queued entries get Dispose, and the current entry and every older mixing entry get End.
    // Their links are cut so nothing points into freed entries after drain.
    _queue->end(current);
    disposeNext(current);
    TrackEntry* entry = current;
    for (;;) {
        TrackEntry* from = entry->_mixingFrom;
        if (!from) break;
        _queue->end(from);
        entry->_mixingFrom = nullptr;
        entry->_mixingTo = nullptr;
        entry = from;
    }
    _tracks[current->_trackIndex] = nullptr;
    _queue->drain();
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, const String& animationName, bool loop) {
    Animation* animation = _data->getSkeletonData()->findAnimation(animationName);
    // An unknown name gives null and changes nothing.
    if (!animation) return nullptr;
    return setAnimation(trackIndex, animation, loop);
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, Animation* animation, bool loop) {
    if (!animation || refuseTrack(trackIndex)) return nullptr;
    bool interrupt = true;
    TrackEntry* current = expandToIndex(trackIndex);
    if (current) {
        // A track time of -1 means the current entry was never applied. It is dropped with no mix
        // from it, and the entry it was mixing from becomes current again. The new entry mixes
        // from that entry, and no second interrupt is queued.
        if (current->_nextTrackLast == -1) {
            _tracks[trackIndex] = current->_mixingFrom;
            _queue->interrupt(current);
            _queue->end(current);
            disposeNext(current);
            current = current->_mixingFrom;
            interrupt = false;
        } else {
            // Otherwise queued entries are disposed and the current entry becomes the one mixed
            // from.
            disposeNext(current);
        }
    }
    TrackEntry* entry = newTrackEntry(trackIndex, animation, loop, current);
    setCurrent(trackIndex, entry, interrupt);
    _queue->drain();
    return entry;
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, const String& animationName, bool loop, float delay) {
    Animation* animation = _data->getSkeletonData()->findAnimation(animationName);
    if (!animation) return nullptr;
    return addAnimation(trackIndex, animation, loop, delay);
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay) {
    if (!animation || refuseTrack(trackIndex)) return nullptr;
    // The new entry is appended after the last queued one, or becomes current on an empty track.
    TrackEntry* last = expandToIndex(trackIndex);
    if (last) {
        while (last->_next) last = last->_next;
    }
    TrackEntry* entry = newTrackEntry(trackIndex, animation, loop, last);
    if (!last) {
        setCurrent(trackIndex, entry, true);
        _queue->drain();
    } else {
        last->_next = entry;
        // A non-positive delay is an offset from the last entry's end, measured on that entry's
        // track time. Looping duration 2 with track time 3.5 gives 2 * (1 + 1) = 4, the end of the
        // running loop. The mix duration is then subtracted so the mix finishes there. A
        // zero-duration entry starts the new one at its current track time.
        if (delay <= 0) {
            float duration = last->_animationEnd - last->_animationStart;
            if (duration != 0) {
                if (last->_loop)
                    delay += duration * (1 + std::trunc(last->_trackTime / duration));
                else
                    delay += MathUtil::max(duration, last->_trackTime);
                delay -= _data->getMix(last->_animation, animation);
            } else {
                delay = last->_trackTime;
            }
        }
    }
    entry->_delay = delay;
    return entry;
}

TrackEntry* AnimationState::setEmptyAnimation(size_t trackIndex, float mixDuration) {
    TrackEntry* entry = setAnimation(trackIndex, getEmptyAnimation(), false);
    if (!entry) return nullptr;
    // The given mix duration replaces the one from getMix. The track end equal to it lets update
    // end the entry once the mix is done.
    entry->_mixDuration = mixDuration;
    entry->_trackEnd = mixDuration;
    return entry;
}

TrackEntry* AnimationState::addEmptyAnimation(size_t trackIndex, float mixDuration, float delay) {
    // Pulls the start back by the mix duration so the mix-out is meant to end where the previous
    // entry ends. Non-looping duration 2, mix 0.5, delay 0 and getMix 0 give a start at 1.5.
    if (delay <= 0) delay -= mixDuration;
    TrackEntry* entry = addAnimation(trackIndex, getEmptyAnimation(), false, delay);
    if (!entry) return nullptr;
    entry->_mixDuration = mixDuration;
    entry->_trackEnd = mixDuration;
    return entry;
}

void AnimationState::setEmptyAnimations(float mixDuration) {
    // One drain for all tracks, as in clearTracks.
    bool oldDrainDisabled = _queue->_drainDisabled;
    _queue->_drainDisabled = true;
    for (size_t i = 0, n = _tracks.size(); i < n; ++i) {
        if (_tracks[i]) setEmptyAnimation(i, mixDuration);
    }
    _queue->_drainDisabled = oldDrainDisabled;
    _queue->drain();
}

TrackEntry* AnimationState::getCurrent(size_t trackIndex) {
    return trackIndex >= _tracks.size() ? nullptr : _tracks[trackIndex];
}

void AnimationState::setCurrent(size_t index, TrackEntry* current, bool interrupt) {
    TrackEntry* from = expandToIndex(index);
    _tracks[index] = current;
    if (from) {
        if (interrupt) _queue->interrupt(from);
        current->_mixingFrom = from;
        from->_mixingTo = current;
        current->_mixTime = 0;
        // When an entry that was itself mid-mix is interrupted, the new entry's interrupt alpha is
        // scaled by how far that mix got: mix time 0.1 of 0.4 gives 0.25.
        if (from->_mixingFrom && from->_mixDuration > 0)
            current->_interruptAlpha *= MathUtil::min(1.0f, from->_mixTime / from->_mixDuration);
        // Clearing the history makes the entry rebuild it as a first frame when it starts mixing
        // out.
        from->_timelinesRotation.clear();
    }
    _queue->start(current);
}

TrackEntry* AnimationState::expandToIndex(size_t index) {
    // Pads the track list with nulls up to index. The result is the entry already there, or null.
    if (index < _tracks.size()) return _tracks[index];
    while (index >= _tracks.size()) _tracks.add(nullptr);
    return nullptr;
}

TrackEntry* AnimationState::newTrackEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last) {
    TrackEntry* entry = _trackEntryPool.obtain();
    entry->_trackIndex = (int)trackIndex;
    entry->_animation = animation;
    entry->_loop = loop;
    entry->_holdPrevious = false;
    entry->_eventThreshold = 0;
    entry->_attachmentThreshold = 0;
    entry->_drawOrderThreshold = 0;
    entry->_animationStart = 0;
    entry->_animationEnd = animation->getDuration();
    // The -1 last times mark an entry never applied, which setAnimation tests for. FLT_MAX keeps
    // the entry from ending by time.
    entry->_animationLast = -1;
    entry->_nextAnimationLast = -1;
    entry->_delay = 0;
    entry->_trackTime = 0;
    entry->_trackLast = -1;
    entry->_nextTrackLast = -1;
    entry->_trackEnd = FLT_MAX;
    entry->_timeScale = 1;
    entry->_alpha = 1;
    entry->_interruptAlpha = 1;
    entry->_mixTime = 0;
    // The mix duration is looked up only when there is a previous entry to mix from.
    entry->_mixDuration = last ? _data->getMix(last->_animation, animation) : 0;
    entry->_next = nullptr;
    entry->_mixingFrom = nullptr;
    entry->_mixingTo = nullptr;
    return entry;
}

void AnimationState::disposeNext(TrackEntry* entry) {
    TrackEntry* next = entry->_next;
    while (next) {
        // Only queues Dispose. drain later resets and frees each entry, so the chain is walked
        // before any of it is freed.
        _queue->dispose(next);
        next = next->_next;
    }
    entry->_next = nullptr;
}

// Two passes share _propertyIDs, cleared before each. Pass one walks each track from its oldest
// mixing entry to the newest, tracks in order, so earlier entries claim properties first. An
// additive entry that is mixing into another entry keeps its old modes. Pass two walks tracks from
// last to first and entries from newest to oldest, keyed by slot index.
void AnimationState::animationsChanged() {
    _animationsChanged = false;
    _propertyIDs.clear();
    for (size_t i = 0, n = _tracks.size(); i < n; ++i) {
        TrackEntry* entry = _tracks[i];
        if (!entry) continue;
        while (entry->_mixingFrom) entry = entry->_mixingFrom;
        do {
            if (!entry->_mixingTo || entry->_mixBlend != MixBlend_Add) computeHold(entry);
            entry = entry->_mixingTo;
        } while (entry);
    }
    _propertyIDs.clear();
    for (size_t i = _tracks.size(); i > 0; --i) {
        TrackEntry* entry = _tracks[i - 1];
        while (entry) {
            computeNotLast(entry);
            entry = entry->_mixingFrom;
        }
    }
}

void AnimationState::computeHold(TrackEntry* entry) {
    TrackEntry* to = entry->_mixingTo;
    Vector<Timeline*>& timelines = entry->_animation->_timelines;
    size_t timelinesCount = timelines.size();
    entry->_timelineMode.setSize(timelinesCount, 0);
    entry->_timelineHoldMix.setSize(timelinesCount, nullptr);
    Vector<int>& timelineMode = entry->_timelineMode;
    Vector<TrackEntry*>& timelineHoldMix = entry->_timelineHoldMix;

    // When the entry mixing in asks to hold the previous one, every timeline is held and its
    // property id is claimed.
    if (to && to->_holdPrevious) {
        for (size_t i = 0; i < timelinesCount; ++i) {
            int id = timelines[i]->getPropertyId();
            if (!_propertyIDs.containsKey(id)) _propertyIDs.put(id, true);
            timelineMode[i] = Hold;
        }
        return;
    }

    for (size_t i = 0; i < timelinesCount; ++i) {
        Timeline* timeline = timelines[i];
        int id = timeline->getPropertyId();
        // A property already claimed by an earlier entry or a lower track is Subsequent and uses
        // the track blend.
        if (_propertyIDs.containsKey(id)) {
            timelineMode[i] = Subsequent;
            continue;
        }
        _propertyIDs.put(id, true);
        const RTTI& type = timeline->getRTTI();
        // First when nothing mixes in, when the timeline is an attachment, draw-order or event
        // timeline, or when the entry mixing in lacks this property.
        if (!to || type.isExactly(AttachmentTimeline::rtti) || type.isExactly(DrawOrderTimeline::rtti) ||
            type.isExactly(EventTimeline::rtti) || !to->_animation->hasTimeline(id)) {
            timelineMode[i] = First;
            continue;
        }
        TrackEntry* next = to->_mixingTo;
        bool held = true;
        // Walks newer entries. While each keys the property, the hold continues. The first entry
        // without it makes the mode HoldMix, fading with that entry's mix, unless its mix duration
        // is zero. A zero-duration entry, or the end of the chain, leaves Hold.
        for (; next; next = next->_mixingTo) {
            if (next->_animation->hasTimeline(id)) continue;
            if (next->_mixDuration > 0) {
                timelineMode[i] = HoldMix;
                timelineHoldMix[i] = next;
                held = false;
            }
            break;
        }
        if (held) timelineMode[i] = Hold;
    }
}

void AnimationState::computeNotLast(TrackEntry* entry) {
    Vector<Timeline*>& timelines = entry->_animation->_timelines;
    for (size_t i = 0, n = timelines.size(); i < n; ++i) {
        if (!timelines[i]->getRTTI().isExactly(AttachmentTimeline::rtti)) continue;
        int slotIndex = static_cast<AttachmentTimeline*>(timelines[i])->getSlotIndex();
        // A slot already keyed by a higher track or a newer entry marks this attachment timeline
        // NotLast. Otherwise the slot is claimed here.
        if (_propertyIDs.containsKey(slotIndex)) {
            if (i < entry->_timelineMode.size()) entry->_timelineMode[i] |= NotLast;
        } else {
            _propertyIDs.put(slotIndex, true);
        }
    }
}

}  // namespace spine
