/*
 * Runs per-frame playback for animation timelines. Each timeline state reads its key frames from
 * the packed arrays of the loaded data. It turns the animation state's elapsed time into a current
 * time and play count, then picks the key frame for that time. It applies tweened values to bones,
 * slots, deform vertices, an IK constraint or the draw order, or it fires action events. `init`
 * must run before `update`, and `update` calls `_setCurrentTime`, then `enterKeyFrame` when the
 * key frame changes, then `refreshFrame` while tweenMode is not 0. Bone timelines can also be
 * packed into 64-byte records by `loadAll`, stepped in bulk by `updateAll` against a clock read
 * from the action timeline, and written back by `storeAll`.
 */
#include "editor-support/dragonbones/animation/TimelineState.h"

#include <cmath>

#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/armature/Slot.h"

namespace dragonBones {

namespace {
// A float to int conversion that never overflows.
int truncateInt(float value) {
    // NaN is the only value unequal to itself, so a NaN input returns 0 instead of reaching the
    // cast.
    if (!(value == value)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31, so the clamped value always fits in an int and
    // the cast stays defined. For example 3e9f returns 2147483520, and -1.5f truncates toward zero
    // to -1.
    if (value >= 2147483520.0f) {
        return 2147483520;
    }
    if (value <= -2147483520.0f) {
        return -2147483520;
    }
    return static_cast<int>(value);
}
}  // namespace

// ---- TimelineState -------------------------------------------------------------

void TimelineState::onClear() {
    // Phase -1, key frame -1 and time -1 mark the state as not yet started. The first
    // `_setCurrentTime` then sees a change and clears the key frame, which forces `enterKeyFrame`
    // to run.
    playPhase = -1;
    currentPlayTimes = -1;
    currentTime = -1.0f;
    tweenMode = 0;
    frameRate = 0;
    valueBase = 0;
    keyFrameCount = 0;
    recordIndex = 0;
    keyFrameIndex = -1;
    frameIndexBase = -1;
    secondsPerFrame = 0.0f;
    position = 0.0f;
    duration = 0.0f;
    // A scale of 1 and an offset of 0 let `_setCurrentTime` copy the action timeline's clock
    // instead of working out its own.
    timeScale = 1.0f;
    timeOffset = 0.0f;
    dragonBonesData = nullptr;
    animationData = nullptr;
    timelineData = nullptr;
    armature = nullptr;
    animationState = nullptr;
    actionTimeline = nullptr;
    keyRecords = nullptr;
    keyInts = nullptr;
    keyFloats = nullptr;
    timelineHeaders = nullptr;
    frameIndices = nullptr;
}

// Binds the state to its armature and animation state and copies the clip's position and duration.
// When the timeline's header lies inside the packed header array, it also caches the packed arrays
// and reads the header fields. Otherwise timelineData is cleared and the state acts as a pose
// timeline that only shows setup values.
void TimelineState::init(Armature* armatureValue, AnimationState* animationStateValue,
                         const TimelineData* timelineDataValue) {
    armature = armatureValue;
    animationState = animationStateValue;
    timelineData = timelineDataValue;
    // The action timeline is the clock the others may follow, so the action timeline itself
    // follows nothing.
    actionTimeline = static_cast<TimelineState*>(animationStateValue->actionTimeline);
    if (actionTimeline == this) {
        actionTimeline = nullptr;
    }
    animationData = animationStateValue->animationData;
    const ArmatureData* armatureData = animationData->parent;
    // Missing armature data or a zero rate falls back to 24 frames per second, which also keeps
    // the division below from dividing by zero.
    frameRate = armatureData != nullptr ? armatureData->frameRate : 24;
    if (frameRate == 0) {
        frameRate = 24;
    }
    secondsPerFrame = 1.0f / static_cast<float>(frameRate);
    position = animationStateValue->position;
    duration = animationStateValue->duration;
    dragonBonesData = armatureData != nullptr ? armatureData->parent : nullptr;
    // The header is read as follows: entry 0 is a time scale, 1 a time offset, 2 the key frame
    // count, 3 a descriptor offset (read by deform timelines) and 4 the value base. From entry 5
    // on there is one key record offset per key frame.
    if (timelineData != nullptr && dragonBonesData != nullptr && dragonBonesData->timelineHeaders != nullptr) {
        const std::size_t header = static_cast<std::size_t>(timelineData->headerOffset);
        // The five fixed entries must fit in the array. A negative offset is rejected before its
        // size_t form is trusted.
        if (timelineData->headerOffset < 0 || header + 5 > dragonBonesData->timelineHeadersLength) {
            timelineData = nullptr;  // a header outside the array: acts as a pose timeline
            return;
        }
        keyRecords = dragonBonesData->keyRecords;
        keyInts = dragonBonesData->keyInts;
        keyFloats = dragonBonesData->keyFloats;
        timelineHeaders = dragonBonesData->timelineHeaders;
        frameIndices = &dragonBonesData->frameIndices;
        keyFrameCount = timelineHeaders[header + 2];
        // The per-key-frame offsets follow the fixed entries. A count that would run past the
        // array drops to 0, and `recordOf` then finds no record to enter.
        if (header + 5 + keyFrameCount > dragonBonesData->timelineHeadersLength) {
            keyFrameCount = 0;
        }
        valueBase = timelineHeaders[header + 4];
        frameIndexBase = timelineData->frameIndexBase;
        const unsigned scale = timelineHeaders[header + 0];
        // For example, a stored scale of 200 gives a timeScale of 0.5, and 50 gives 2. A stored 0
        // is treated as unscaled.
        timeScale = scale != 0 ? 100.0f / static_cast<float>(scale) : 1.0f;
        // The offset is stored in hundredths, so 25 gives 0.25. `_setCurrentTime` later multiplies
        // it by the animation's duration.
        timeOffset = static_cast<float>(timelineHeaders[header + 1]) * 0.01f;
    } else if (timelineData != nullptr) {
        timelineData = nullptr;
    }
}

// True only when the array exists and the range [index, index + count) lies within its length. The
// sum is done in std::size_t.
bool TimelineState::hasRecords(unsigned index, unsigned count) const {
    return keyRecords != nullptr && static_cast<std::size_t>(index) + count <= dragonBonesData->keyRecordsLength;
}

bool TimelineState::hasKeyFloats(std::size_t index, std::size_t count) const {
    return keyFloats != nullptr && index + count <= dragonBonesData->keyFloatsLength;
}

bool TimelineState::hasKeyInts(std::size_t index, std::size_t count) const {
    return keyInts != nullptr && index + count <= dragonBonesData->keyIntsLength;
}

// Finds the offset of key frame k's record. The header entry after the five fixed ones is added to
// the animation's keyRecordBase; for example, header offset 40 and k 3 read timelineHeaders[48].
// Returns -1 in three cases: there is no data, k is not below keyFrameCount, or the record's first
// two entries would pass the array's end.
long TimelineState::recordOf(unsigned k) const {
    if (timelineData == nullptr || k >= keyFrameCount) {
        return -1;
    }
    const std::size_t record =
        animationData->keyRecordBase + static_cast<std::size_t>(timelineHeaders[timelineData->headerOffset + 5 + k]);
    if (record + 2 > dragonBonesData->keyRecordsLength) {
        return -1;
    }
    return static_cast<long>(record);
}

// These run for every timeline every frame: defined inline for `update`.
inline unsigned TimelineState::frameOfTime(float time, unsigned frameRate, const AnimationData& animation) {
    // Converts time to an animation frame. For example, 0.5 s at 24 fps is frame 12. Negative or
    // NaN times give 0, and 4294967040 is the largest float below 2^32, so the cast stays in
    // range. The result is clamped to the animation's frameCount.
    float frame = time * static_cast<float>(frameRate);
    if (!(frame > 0.0f)) {
        frame = 0.0f;
    }
    const unsigned index = frame < 4294967040.0f ? static_cast<unsigned>(frame) : 4294967040u;
    return index > animation.frameCount ? animation.frameCount : index;
}

namespace {
// The steps a timeline and a bone timeline record share, on either one's
// fields (they carry the same names).

// The key frame of animation frame `frame` (a timeline with key frames).
template <class State>
inline unsigned keyFrameOf(const State& s, const std::vector<unsigned>* frameIndices, unsigned frame) {
    // frameIndexBase is this timeline's start in the shared frame-index table, and the entry at
    // base + frame holds the key frame for that frame. A negative base gives 0. A slot outside the
    // table, or an index at or past the count, gives the last key frame.
    const unsigned count = s.keyFrameCount;
    if (s.frameIndexBase < 0) {
        return 0;
    }
    const std::size_t slot = static_cast<std::size_t>(s.frameIndexBase) + frame;
    if (frameIndices == nullptr || slot >= frameIndices->size()) {
        return count - 1;
    }
    const unsigned k = (*frameIndices)[slot];
    return k < count ? k : count - 1;
}

// The base `update` of a timeline that follows `clock` up to finding the key
// frame, taking the time from the clock instead of working it out again:
// false when the time has not moved.
template <class State>
inline bool takeClock(State& s, const FollowedClock& clock) {
    // Does what the tail of `_setCurrentTime` does, but copies phase, play count and time from the
    // clock. It returns false when the play count and time are unchanged. It clears the key frame
    // when the timeline leaves the not-started phase, or when the play count changes while the
    // phase is 0 or below, so the next key frame lookup re-enters it.
    const int prevState = s.playPhase;
    const int prevPlayTimes = s.currentPlayTimes;
    const float prevTime = s.currentTime;
    s.playPhase = clock.playPhase;
    s.currentPlayTimes = clock.currentPlayTimes;
    s.currentTime = clock.currentTime;
    if (s.currentPlayTimes == prevPlayTimes && s.currentTime == prevTime) {
        return false;
    }
    if ((prevState < 0 && s.playPhase != prevState) || (s.playPhase <= 0 && s.currentPlayTimes != prevPlayTimes)) {
        s.keyFrameIndex = -1;
    }
    return true;
}

// The tween progress for the current time.
template <class State>
inline float progressOf(const State& s, const int16_t* keyRecords) {
    // Only tweenMode 2 has a progress. For example, a key frame starting at 1.0 s with a 0.5 s
    // span (inverse 2) gives 0.5 at 1.25 s. Kind 2 reads curve samples after the record's first
    // three entries, kind 1 is linear, and other kinds go through `getEasingValue`.
    if (s.tweenMode != 2) {
        return 0.0f;
    }
    const float progress = (s.currentTime - s.keyFrameStart) * s.keyFrameSpanInverse;
    if (s.tweenKind == 2) {
        return TweenTimelineState::getCurveValue(progress, keyRecords + s.recordIndex + 3, s.curveSampleCount);
    }
    if (s.tweenKind != 1) {
        return TweenTimelineState::getEasingValue(s.tweenKind, progress, s.easing);
    }
    return progress;
}

// The first steps of each bone timeline class's refresh: the tween progress,
// which the class then applies to the pose values it owns.
template <class State>
inline float tweenStep(State& s, Bone* bone, const int16_t* keyRecords) {
    const float progress = progressOf(s, keyRecords);
    // Marks the bone's transform for recomputation. A hold (mode 1) falls to 0 after this single
    // refresh, so later updates skip refreshing until a new key frame is entered.
    bone->_transformDirty = true;
    if (s.tweenMode != 2) {
        s.tweenMode = 0;
    }
    return progress;
}

// Each channel is the frame value plus delta times progress. For example, x 10 with delta 4 at
// progress 0.25 gives 11.
inline void tweenAll(BonePose* pose, float progress) {
    const Transform& value = pose->frameValue;
    const Transform& delta = pose->frameDelta;
    Transform& result = pose->tweened;
    result.x = value.x + delta.x * progress;
    result.y = value.y + delta.y * progress;
    result.rotation = value.rotation + delta.rotation * progress;
    result.skew = value.skew + delta.skew * progress;
    result.scaleX = value.scaleX + delta.scaleX * progress;
    result.scaleY = value.scaleY + delta.scaleY * progress;
}

// Writes only the x and y channels of the tweened pose and leaves the rest as they are.
inline void tweenTranslate(BonePose* pose, float progress) {
    pose->tweened.x = pose->frameValue.x + pose->frameDelta.x * progress;
    pose->tweened.y = pose->frameValue.y + pose->frameDelta.y * progress;
}

// Writes only rotation and skew.
inline void tweenRotate(BonePose* pose, float progress) {
    pose->tweened.rotation = pose->frameValue.rotation + pose->frameDelta.rotation * progress;
    pose->tweened.skew = pose->frameValue.skew + pose->frameDelta.skew * progress;
}

// Writes only scaleX and scaleY.
inline void tweenScale(BonePose* pose, float progress) {
    pose->tweened.scaleX = pose->frameValue.scaleX + pose->frameDelta.scaleX * progress;
    pose->tweened.scaleY = pose->frameValue.scaleY + pose->frameDelta.scaleY * progress;
}

// Blends a bone's tweened pose into its animation pose by its blend weight.
inline void blendInto(Bone* bone, const BonePose* pose, int state, bool fading) {
    // State 2 adds the weighted values to what the animation pose already holds, with scale
    // blended as its distance from 1; for example, scale 3 at weight 0.5 adds 1. Other states
    // overwrite the pose, so scaleX 3 at weight 0.5 becomes 2. Weight exactly 1 copies the pose as
    // is. Fading marks the bone dirty.
    const float blendWeight = bone->_blendState.blendWeight;
    Transform& animationPose = bone->animationPose;
    const Transform& result = pose->tweened;
    if (state == 2) {
        animationPose.x += result.x * blendWeight;
        animationPose.y += result.y * blendWeight;
        animationPose.rotation += result.rotation * blendWeight;
        animationPose.skew += result.skew * blendWeight;
        animationPose.scaleX += (result.scaleX - 1.0f) * blendWeight;
        animationPose.scaleY += (result.scaleY - 1.0f) * blendWeight;
    } else if (blendWeight != 1.0f) {
        animationPose.x = result.x * blendWeight;
        animationPose.y = result.y * blendWeight;
        animationPose.rotation = result.rotation * blendWeight;
        animationPose.skew = result.skew * blendWeight;
        animationPose.scaleX = (result.scaleX - 1.0f) * blendWeight + 1.0f;
        animationPose.scaleY = (result.scaleY - 1.0f) * blendWeight + 1.0f;
    } else {
        animationPose.copyFrom(result);
    }
    if (fading) {
        bone->_transformDirty = true;
    }
}
}  // namespace

inline unsigned TimelineState::keyFrameOfFrame(unsigned frame) const { return keyFrameOf(*this, frameIndices, frame); }

// Returns 0 when there is no data, at most one key frame, or no frame-index table. Otherwise it
// maps the time to an animation frame and then to a key frame.
inline unsigned TimelineState::frameIndexForTime(float time) const {
    if (timelineData == nullptr || keyFrameCount <= 1 || frameIndexBase < 0) {
        return 0;
    }
    return keyFrameOfFrame(frameOfTime(time, frameRate, *animationData));
}

// Works out this timeline's phase, play count and time, and returns whether the count or time
// moved. There are three cases. A follower with at most one key frame takes the action timeline's
// time with a fixed count of 1, so loops never reset its key frame. A timeline with no action
// timeline, or with its own scale or offset, computes its own clock. Any other timeline copies the
// action timeline's fields as they are.
inline bool TimelineState::_setCurrentTime(float passedTime) {
    const int prevState = playPhase;
    const int prevPlayTimes = currentPlayTimes;
    const float prevTime = currentTime;
    if (actionTimeline != nullptr && keyFrameCount <= 1) {
        playPhase = actionTimeline->playPhase >= 0 ? 1 : -1;
        currentPlayTimes = 1;
        currentTime = actionTimeline->currentTime;
    } else if (actionTimeline == nullptr || timeScale != 1.0f || timeOffset != 0.0f) {
        // A playTimes of 0 makes totalTime 0 and skips the end test below, so the clip loops
        // without end.
        const int playTimes = static_cast<int>(animationState->playTimes);
        const float totalTime = static_cast<float>(playTimes) * duration;
        passedTime *= timeScale;
        if (timeOffset != 0.0f) {
            // The offset is a fraction of the animation's duration: 0.25 on a 2 s animation adds
            // 0.5 s.
            passedTime += timeOffset * animationData->duration;
        }
        // The play count has run out. For example, playTimes 2, duration 1 and 2.3 s passed gives
        // a count of 2, and the time lands just past the clip's end (or at its start when playing
        // backwards). The phase becomes 1 only when the playhead is 3.
        if (playTimes > 0 && (passedTime >= totalTime || passedTime <= -totalTime)) {
            if (playPhase <= 0 && animationState->playhead == 3) {
                playPhase = 1;
            }
            currentPlayTimes = playTimes;
            passedTime = passedTime < 0.0f ? 0.0f : duration + 0.000001f;
        } else {
            if (playPhase != 0 && animationState->playhead == 3) {
                playPhase = 0;
            }
            // A zero or NaN duration gives count 0 and time 0 instead of dividing by it.
            if (!(duration > 0.0f)) {
                currentPlayTimes = 0;
                passedTime = 0.0f;
            } else if (passedTime < 0.0f) {
                passedTime = -passedTime;
                currentPlayTimes = truncateInt(passedTime / duration);
                passedTime = duration - static_cast<float>(std::fmod(static_cast<double>(passedTime),
                                                                     static_cast<double>(duration)));
            } else {
                // For example, duration 1 and 2.25 s passed gives a count of 2 and a time of 0.25.
                currentPlayTimes = truncateInt(passedTime / duration);
                passedTime = static_cast<float>(std::fmod(static_cast<double>(passedTime),
                                                          static_cast<double>(duration)));
            }
        }
        // position is where the clip starts inside the animation, so clip time becomes animation
        // time.
        passedTime += position;
        currentTime = passedTime;
    } else {
        playPhase = actionTimeline->playPhase;
        currentPlayTimes = actionTimeline->currentPlayTimes;
        currentTime = actionTimeline->currentTime;
    }
    if (currentPlayTimes == prevPlayTimes && currentTime == prevTime) {
        return false;
    }
    // Leaving the not-started phase, or a new loop while the phase is 0 or below, clears the key
    // frame so it is entered again.
    if ((prevState < 0 && playPhase != prevState) || (playPhase <= 0 && currentPlayTimes != prevPlayTimes)) {
        keyFrameIndex = -1;
    }
    return true;
}

// Enters key frame k only when it differs from the current one. When k has no readable record,
// keyFrameIndex stays as it was and nothing is entered.
inline void TimelineState::showKeyFrame(unsigned k) {
    if (static_cast<int>(k) != keyFrameIndex) {
        const long record = recordOf(k);
        if (record >= 0) {
            keyFrameIndex = static_cast<int>(k);
            recordIndex = static_cast<unsigned>(record);
            enterKeyFrame();
        }
    }
}

// With several key frames, the key frame for the time is entered when it changes. Otherwise key
// frame 0 is entered once (a pose timeline enters it without a record), and it stays until
// something clears keyFrameIndex. Refreshing then runs while tweenMode is not 0.
void TimelineState::update(float passedTime) {
    if (!_setCurrentTime(passedTime)) {
        return;
    }
    if (keyFrameCount > 1) {
        showKeyFrame(frameIndexForTime(currentTime));
    } else if (keyFrameIndex < 0) {
        keyFrameIndex = 0;
        if (timelineData != nullptr) {
            const long record = recordOf(0);
            if (record < 0) {
                return;
            }
            recordIndex = static_cast<unsigned>(record);
        }
        enterKeyFrame();
    }
    if (tweenMode != 0) {
        refreshFrame();
    }
}

// Takes a snapshot of the action timeline for the timelines that follow it. The animation frame is
// worked out once here, not once per follower.
FollowedClock TimelineState::readClock(const TimelineState& action, const AnimationData& animation) {
    FollowedClock clock;
    clock.source = &action;
    clock.playPhase = action.playPhase;
    clock.currentPlayTimes = action.currentPlayTimes;
    clock.currentTime = action.currentTime;
    clock.frameRate = action.frameRate;
    clock.frame = frameOfTime(action.currentTime, action.frameRate, animation);
    return clock;
}

// Moves the clock without entering a key frame; the cleared index makes the next `update` enter
// one.
void TimelineState::seek(float passedTime) {
    _setCurrentTime(passedTime);
    keyFrameIndex = -1;
}

// ---- TweenTimelineState ------------------------------------------------------------

void TweenTimelineState::onClear() {
    TimelineState::onClear();
    tweenKind = 0;
    curveSampleCount = 0;
    keyFrameStart = 0.0f;
    keyFrameSpanInverse = 0.0f;
    tweenProgress = 0.0f;
    easing = 0.0f;
}

// Kind 3 squares the progress, kind 4 is one minus the squared remainder, and kind 5 is a
// half-cosine curve. Any other kind leaves the progress linear. The result is then mixed with
// linear by easingValue. For example, kind 3 at progress 0.5 gives 0.25 with easing 1, 0.375 with
// easing 0.5, and 0.5 with easing 0.
float TweenTimelineState::getEasingValue(int kind, float progress, float easingValue) {
    float value = progress;
    switch (kind) {
        case 3:
            value = static_cast<float>(std::pow(static_cast<double>(progress), 2.0));
            break;
        case 4:
            value = 1.0f - static_cast<float>(std::pow(static_cast<double>(1.0f - progress), 2.0));
            break;
        case 5:
            value = (1.0f - static_cast<float>(std::cos(static_cast<double>(Transform::PI * progress)))) * 0.5f;
            break;
        default:
            break;
    }
    return (value - progress) * easingValue + progress;
}

// The samples are heights in ten-thousandths at evenly spaced points, with 0 at the start and
// 10000 at the end implied. Progress at or below 0 gives 0 and at or above 1 gives 1. For example,
// with 3 samples and progress 0.6, x is 2.4, and the result is (samples[1] + (samples[2] -
// samples[1]) * 0.4) * 0.0001.
float TweenTimelineState::getCurveValue(float progress, const int16_t* samples, int sampleCount) {
    if (progress <= 0.0f) {
        return 0.0f;
    }
    if (progress >= 1.0f || sampleCount <= 0) {
        return progress >= 1.0f ? 1.0f : progress;
    }
    const float x = progress * static_cast<float>(sampleCount + 1);
    const unsigned index = static_cast<unsigned>(x);
    const float a = index == 0 ? 0.0f : static_cast<float>(samples[index - 1]);
    const float b = index >= static_cast<unsigned>(sampleCount) ? 10000.0f : static_cast<float>(samples[index]);
    return (a + (b - a) * (x - static_cast<float>(index))) * 0.0001f;
}

void TweenTimelineState::enterKeyFrame() {
    const unsigned k = static_cast<unsigned>(keyFrameIndex);
    // Holds (mode 1) in three cases: there is no second key frame, this is a pose timeline, or
    // this is the last key frame on the final loop of a finite play count. In that last case the
    // next key frame would be the first, which is not played again.
    if (keyFrameCount <= 1 || timelineData == nullptr ||
        (k + 1 == keyFrameCount && animationState->playTimes != 0 &&
         animationState->getCurrentPlayTimes() + 1 >= animationState->playTimes)) {
        tweenMode = 1;
        return;
    }
    // A record is its position and tween kind; only curves and easings carry
    // a third entry (a linear record may be the last entry of the array).
    if (!hasRecords(recordIndex, 2)) {
        tweenMode = 1;
        return;
    }
    const int16_t* record = keyRecords + recordIndex;
    // A record is laid out as [0] frame position, [1] tween kind, then an optional [2] that holds
    // the curve sample count or the easing, followed by the curve samples.
    tweenKind = record[1];
    // Kind 0 holds the key frame's values; any other kind tweens.
    tweenMode = tweenKind != 0 ? 2 : 1;
    const bool hasParameter = hasRecords(recordIndex, 3);
    if (tweenKind == 2) {
        curveSampleCount = hasParameter ? record[2] : 0;
        if (curveSampleCount <= 0 || !hasRecords(recordIndex + 3, static_cast<unsigned>(curveSampleCount))) {
            tweenKind = 1;  // samples outside the array: tween linearly
            curveSampleCount = 0;
        }
    } else if (tweenKind != 0 && tweenKind != 1) {
        if (hasParameter) {
            // The easing is stored in hundredths, so 50 gives 0.5.
            easing = static_cast<float>(record[2]) * 0.01f;
        } else {
            tweenKind = 1;  // easing outside the array: tween linearly
        }
    }
    // For example, frame 12 at 24 fps starts at 0.5 s.
    keyFrameStart = static_cast<float>(record[0]) * secondsPerFrame;
    // The last key frame spans to the animation's end, and others span to the next key frame's
    // start. A span of zero or less gives an inverse of 0, so the progress stays at 0.
    if (k + 1 == keyFrameCount) {
        const float span = animationData->duration - keyFrameStart;
        keyFrameSpanInverse = span > 0.0f ? 1.0f / span : 0.0f;
    } else {
        const long next = recordOf(k + 1);
        // An unreadable next record makes the span 0.
        const float nextStart = next >= 0 ? static_cast<float>(keyRecords[next]) * secondsPerFrame : keyFrameStart;
        const float span = nextStart - keyFrameStart;
        keyFrameSpanInverse = span > 0.0f ? 1.0f / span : 0.0f;
    }
}

inline void TweenTimelineState::tween() { tweenProgress = progressOf(*this, keyRecords); }

void TweenTimelineState::refreshFrame() { tween(); }

// ---- bones ---------------------------------------------------------------------

void BoneTimelineState::blend(int state) {
    // The blend counts as fading while the animation state has a nonzero fadePhase or fadeStep.
    blendInto(bone, bonePose, state, animationState->fadePhase != 0 || animationState->fadeStep != 0);
}

namespace {
// Offsets of key frame k's values and of the next key frame's.
struct ValueOffsets {
    std::size_t current;
    std::size_t next;
};
// Each key frame has n floats after the animation's keyFloatBase plus this timeline's valueBase.
// The last key frame's next wraps to the first. For example, a base of 100, k 2 and n 6 give
// current 112 and next 118.
ValueOffsets valueOffsets(const AnimationData* animation, unsigned valueBase, unsigned k, unsigned count,
                          unsigned keyFrameCount, unsigned n) {
    const std::size_t base = static_cast<std::size_t>(animation->keyFloatBase) + valueBase;
    (void)count;
    const std::size_t current = base + static_cast<std::size_t>(k) * n;
    const std::size_t next = k + 1 >= keyFrameCount ? base : current + n;
    return {current, next};
}
}  // namespace

void BoneAllTimelineState::enterKeyFrame() {
    // The base step runs first because the tweenMode it sets decides whether deltas are read.
    BoneTimelineState::enterKeyFrame();
    Transform& value = bonePose->frameValue;
    Transform& delta = bonePose->frameDelta;
    // Deltas start at zero, so a hold or failed read leaves the pose fixed at the frame value.
    delta.x = delta.y = delta.rotation = delta.skew = delta.scaleX = delta.scaleY = 0.0f;
    if (timelineData == nullptr) {
        value.identity();
        return;
    }
    const unsigned k = static_cast<unsigned>(keyFrameIndex);
    const ValueOffsets o = valueOffsets(animationData, valueBase, k, 6, keyFrameCount, 6);
    // On a failed check the frame value keeps what the previous key frame set.
    if (!hasKeyFloats(o.current, 6) || !hasKeyFloats(o.next, 6)) {
        return;
    }
    // Only positions take the data's scale; rotation, skew and scale factors are stored as is.
    const float scale = animationData->parent->scale;
    const float* v = keyFloats + o.current;
    value.x = v[0] * scale;
    value.y = v[1] * scale;
    value.rotation = v[2];
    value.skew = v[3];
    value.scaleX = v[4];
    value.scaleY = v[5];
    if (tweenMode == 2) {
        const float* n = keyFloats + o.next;
        delta.x = n[0] * scale - value.x;
        delta.y = n[1] * scale - value.y;
        delta.rotation = n[2] - value.rotation;
        delta.skew = n[3] - value.skew;
        delta.scaleX = n[4] - value.scaleX;
        delta.scaleY = n[5] - value.scaleY;
    }
}

void BoneAllTimelineState::refreshFrame() {
    tweenProgress = tweenStep(*this, bone, keyRecords);
    tweenAll(bonePose, tweenProgress);
}

void BoneAllTimelineState::fadeOut() {
    Transform& result = bonePose->tweened;
    // Brings the tweened rotation and skew back through `Transform::normalizeRadian` as the
    // animation fades out.
    result.rotation = Transform::normalizeRadian(result.rotation);
    result.skew = Transform::normalizeRadian(result.skew);
}

void BoneTranslateTimelineState::enterKeyFrame() {
    BoneTimelineState::enterKeyFrame();
    Transform& value = bonePose->frameValue;
    Transform& delta = bonePose->frameDelta;
    // Only x and y belong to this timeline; a pose timeline shows them at 0.
    delta.x = delta.y = 0.0f;
    if (timelineData == nullptr) {
        value.x = value.y = 0.0f;
        return;
    }
    const ValueOffsets o =
        valueOffsets(animationData, valueBase, static_cast<unsigned>(keyFrameIndex), 2, keyFrameCount, 2);
    if (!hasKeyFloats(o.current, 2) || !hasKeyFloats(o.next, 2)) {
        return;
    }
    const float scale = animationData->parent->scale;
    value.x = keyFloats[o.current] * scale;
    value.y = keyFloats[o.current + 1] * scale;
    if (tweenMode == 2) {
        delta.x = keyFloats[o.next] * scale - value.x;
        delta.y = keyFloats[o.next + 1] * scale - value.y;
    }
}

void BoneTranslateTimelineState::refreshFrame() {
    tweenProgress = tweenStep(*this, bone, keyRecords);
    tweenTranslate(bonePose, tweenProgress);
}

void BoneRotateTimelineState::enterKeyFrame() {
    BoneTimelineState::enterKeyFrame();
    Transform& value = bonePose->frameValue;
    Transform& delta = bonePose->frameDelta;
    // Only rotation and skew belong to this timeline; a pose timeline shows them at 0.
    delta.rotation = delta.skew = 0.0f;
    if (timelineData == nullptr) {
        value.rotation = value.skew = 0.0f;
        return;
    }
    const unsigned k = static_cast<unsigned>(keyFrameIndex);
    const ValueOffsets o = valueOffsets(animationData, valueBase, k, 2, keyFrameCount, 2);
    if (!hasKeyFloats(o.current, 2) || !hasKeyFloats(o.next, 2)) {
        return;
    }
    value.rotation = keyFloats[o.current];
    value.skew = keyFloats[o.current + 1];
    if (tweenMode == 2) {
        if (k + 1 >= keyFrameCount) {
            // Wrapping to the first key frame: the short way round.
            delta.rotation = Transform::normalizeRadian(keyFloats[o.next] - value.rotation);
        } else {
            delta.rotation = keyFloats[o.next] - value.rotation;
        }
        delta.skew = keyFloats[o.next + 1] - value.skew;
    }
}

void BoneRotateTimelineState::refreshFrame() {
    tweenProgress = tweenStep(*this, bone, keyRecords);
    tweenRotate(bonePose, tweenProgress);
}

void BoneRotateTimelineState::fadeOut() {
    Transform& result = bonePose->tweened;
    result.rotation = Transform::normalizeRadian(result.rotation);
    result.skew = Transform::normalizeRadian(result.skew);
}

void BoneScaleTimelineState::enterKeyFrame() {
    BoneTimelineState::enterKeyFrame();
    Transform& value = bonePose->frameValue;
    Transform& delta = bonePose->frameDelta;
    // A pose timeline shows scale 1 on both axes.
    delta.scaleX = delta.scaleY = 0.0f;
    if (timelineData == nullptr) {
        value.scaleX = value.scaleY = 1.0f;
        return;
    }
    const ValueOffsets o =
        valueOffsets(animationData, valueBase, static_cast<unsigned>(keyFrameIndex), 2, keyFrameCount, 2);
    if (!hasKeyFloats(o.current, 2) || !hasKeyFloats(o.next, 2)) {
        return;
    }
    value.scaleX = keyFloats[o.current];
    value.scaleY = keyFloats[o.current + 1];
    if (tweenMode == 2) {
        delta.scaleX = keyFloats[o.next] - value.scaleX;
        delta.scaleY = keyFloats[o.next + 1] - value.scaleY;
    }
}

void BoneScaleTimelineState::refreshFrame() {
    tweenProgress = tweenStep(*this, bone, keyRecords);
    tweenScale(bonePose, tweenProgress);
}

void BoneTimelineState::load(BoneTimelineRecord& r) const {
    // Copies the working fields into a packed record, narrowing the phase and mode to 8 bits and
    // the kind and sample count to 16 bits.
    r.playPhase = static_cast<int8_t>(playPhase);
    r.currentPlayTimes = currentPlayTimes;
    r.currentTime = currentTime;
    r.keyFrameIndex = keyFrameIndex;
    r.tweenMode = static_cast<int8_t>(tweenMode);
    r.tweenKind = static_cast<int16_t>(tweenKind);
    r.keyFrameStart = keyFrameStart;
    r.keyFrameSpanInverse = keyFrameSpanInverse;
    r.easing = easing;
    r.curveSampleCount = static_cast<int16_t>(curveSampleCount);
    r.recordIndex = recordIndex;
}

// The tween progress is not kept: every refresh works it out before use.
void BoneTimelineState::store(const BoneTimelineRecord& r) {
    playPhase = r.playPhase;
    currentPlayTimes = r.currentPlayTimes;
    currentTime = r.currentTime;
    keyFrameIndex = r.keyFrameIndex;
    tweenMode = r.tweenMode;
    tweenKind = r.tweenKind;
    keyFrameStart = r.keyFrameStart;
    keyFrameSpanInverse = r.keyFrameSpanInverse;
    easing = r.easing;
    curveSampleCount = r.curveSampleCount;
    recordIndex = r.recordIndex;
}

void BoneTimelineState::loadAll(const std::vector<TimelineState*>& timelines, const TimelineState* action,
                                BoneTimelineRecords& all) {
    // Fails the build if the record stops being 64 bytes.
    static_assert(sizeof(BoneTimelineRecord) == 64, "a bone timeline record is one cache line");
    const std::size_t count = timelines.size();
    all.records.resize(count);
    all.frameIndices = nullptr;
    all.keyRecords = nullptr;
    FollowedClock clock;
    clock.source = action;
    // Only the source and frame rate are set here, which is what the `follows` check reads.
    clock.frameRate = action != nullptr ? action->frameRate : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto* timeline = static_cast<BoneTimelineState*>(timelines[i]);
        BoneTimelineRecord& r = all.records[i];
        timeline->load(r);
        r.frameIndexBase = timeline->frameIndexBase;
        r.keyFrameCount = static_cast<uint16_t>(timeline->keyFrameCount);
        r.kind = static_cast<uint8_t>(timeline->kind);
        // What `follows` checks is fixed once the timeline is set up. The
        // records that follow share one frame-index table and key records
        // (those of the animation's data); any other runs on its timeline.
        // The narrower fields hold what 16-bit data gives.
        r.follows = action != nullptr && timeline->follows(clock);
        // The first following record fixes the frame-index table and key records for the whole
        // batch.
        if (r.follows && all.frameIndices == nullptr && all.keyRecords == nullptr) {
            all.frameIndices = timeline->frameIndices;
            all.keyRecords = timeline->keyRecords;
        }
        // A follower whose arrays differ from the batch's is stepped through its own timeline
        // instead.
        r.follows = r.follows && timeline->frameIndices == all.frameIndices && timeline->keyRecords == all.keyRecords;
        // A record ends a bone's run when the next record belongs to another bone or none follows.
        // Blending happens once per bone, at that record.
        r.endsBone = i + 1 == count || static_cast<BoneTimelineState*>(timelines[i + 1])->bone != timeline->bone;
        r.pose = timeline->bonePose;
        r.bone = timeline->bone;
    }
    all.built = true;
}

// Writes back as many records as both sides hold, then empties the batch. `loadAll` must run again
// before the next `updateAll`.
void BoneTimelineState::storeAll(const std::vector<TimelineState*>& timelines, BoneTimelineRecords& all) {
    const std::size_t count = std::min(timelines.size(), all.records.size());
    for (std::size_t i = 0; i < count; ++i) {
        static_cast<BoneTimelineState*>(timelines[i])->store(all.records[i]);
    }
    all.records.clear();
    all.built = false;
}

void BoneTimelineState::updateAll(BoneTimelineRecords& all, const std::vector<TimelineState*>& timelines,
                                  const FollowedClock& clock, float time, float weight, int layer, bool fading) {
    // The records lie in one array; the pose and bone of the one two steps
    // ahead are asked for early (a bone's timelines are neighbours).
    const std::size_t count = all.records.size();
    BoneTimelineRecord* const records = all.records.data();
    const std::vector<unsigned>* const frameIndices = all.frameIndices;
    const int16_t* const keyRecords = all.keyRecords;
    for (std::size_t i = 0; i < count; ++i) {
        // Prefetches two records ahead. The bone's pose is prefetched only where a new bone
        // starts.
        if (i + 2 < count) {
            const BoneTimelineRecord& ahead = records[i + 2];
            prefetchPose(ahead.pose);
            if (ahead.bone != records[i + 1].bone) {
                prefetchPose(&ahead.bone->animationPose);  // the pose and blend state
            }
        }
        BoneTimelineRecord& r = records[i];
        // Records with a phase above 0 are not stepped, but still reach the blend below.
        if (r.playPhase <= 0) {
            auto* timeline = static_cast<BoneTimelineState*>(timelines[i]);
            // A non-follower goes through the full base update, with the record copied in and out
            // around it.
            if (!r.follows) {
                timeline->store(r);
                timeline->TimelineState::update(time);  // bone timelines keep the base update
                timeline->load(r);
            } else if (takeClock(r, clock)) {
                // clock.frame was worked out once in `readClock`, so followers only look it up in
                // the shared table.
                const unsigned k = keyFrameOf(r, frameIndices, clock.frame);
                if (static_cast<int>(k) != r.keyFrameIndex) {
                    // Entering a key frame reads the timeline's data.
                    timeline->store(r);
                    timeline->showKeyFrame(k);
                    timeline->load(r);
                }
                if (r.tweenMode != 0) {
                    // Known kinds tween in place on the record; any other kind refreshes through
                    // its timeline object.
                    switch (static_cast<Kind>(r.kind)) {
                        case Kind::All:
                            tweenAll(r.pose, tweenStep(r, r.bone, keyRecords));
                            break;
                        case Kind::Translate:
                            tweenTranslate(r.pose, tweenStep(r, r.bone, keyRecords));
                            break;
                        case Kind::Rotate:
                            tweenRotate(r.pose, tweenStep(r, r.bone, keyRecords));
                            break;
                        case Kind::Scale:
                            tweenScale(r.pose, tweenStep(r, r.bone, keyRecords));
                            break;
                        default:
                            timeline->store(r);
                            timeline->refreshFrame();
                            timeline->load(r);
                            break;
                    }
                }
            }
        }
        if (r.endsBone) {
            // A blend state of 0 leaves the bone's animation pose unchanged.
            const int state = r.bone->_blendState.update(weight, layer);
            if (state != 0) {
                blendInto(r.bone, r.pose, state, fading);
            }
        }
    }
}

// ---- slots ------------------------------------------------------------------------

void SlotDislayTimelineState::enterKeyFrame() {
    // Nothing is shown before the animation has started.
    if (playPhase < 0) {
        return;
    }
    // A pose timeline shows the setup display index; a data timeline reads it from record entry
    // [1].
    int displayIndex = slot->getSlotData()->displayIndex;
    if (timelineData != nullptr) {
        if (!hasRecords(recordIndex, 2)) {
            return;
        }
        displayIndex = keyRecords[recordIndex + 1];
    }
    // Setting the index only when it differs avoids needless display changes.
    if (slot->getDisplayIndex() != displayIndex) {
        slot->_setDisplayIndex(displayIndex, true);
    }
}

void SlotColorTimelineState::onClear() {
    SlotTimelineState::onClear();
    changed = false;
}

void SlotColorTimelineState::enterKeyFrame() {
    SlotTimelineState::enterKeyFrame();
    // Deltas start at zero, so a hold or failed read keeps the frame's color fixed.
    for (int& d : colorDelta) {
        d = 0;
    }
    if (timelineData == nullptr) {
        const ColorTransform* color = slot->getSlotData()->color;
        if (color == nullptr) {
            color = SlotData::getDefaultColor();
        }
        // Multipliers are kept as whole hundredths, so 0.5 becomes 50, while offsets are kept as
        // they are.
        colorValue[0] = truncateInt(color->alphaMultiplier * 100.0f);
        colorValue[1] = truncateInt(color->redMultiplier * 100.0f);
        colorValue[2] = truncateInt(color->greenMultiplier * 100.0f);
        colorValue[3] = truncateInt(color->blueMultiplier * 100.0f);
        colorValue[4] = color->alphaOffset;
        colorValue[5] = color->redOffset;
        colorValue[6] = color->greenOffset;
        colorValue[7] = color->blueOffset;
        return;
    }
    // Each key frame has one int in keyInts that points to eight values in staticInts: four
    // multipliers in hundredths followed by four offsets.
    const std::size_t base = static_cast<std::size_t>(animationData->keyIntBase) + valueBase;
    const unsigned k = static_cast<unsigned>(keyFrameIndex);
    const std::size_t o = base + k;
    const std::size_t next = k + 1 >= keyFrameCount ? base : o + 1;
    if (!hasKeyInts(o, 1) || !hasKeyInts(next, 1)) {
        return;
    }
    const int16_t* staticInts = dragonBonesData->staticInts;
    // Read as unsigned 16-bit, so the length check below covers any stored value.
    const std::size_t record = static_cast<uint16_t>(keyInts[o]);
    if (staticInts == nullptr || record + 8 > dragonBonesData->staticIntsLength) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        colorValue[i] = staticInts[record + i];
    }
    if (tweenMode == 2) {
        const std::size_t nextRecord = static_cast<uint16_t>(keyInts[next]);
        if (nextRecord + 8 > dragonBonesData->staticIntsLength) {
            return;
        }
        for (int i = 0; i < 8; ++i) {
            colorDelta[i] = staticInts[nextRecord + i] - colorValue[i];
        }
    }
}

// Multipliers return to fractions. For example, value 50 with delta 50 at progress 0.5 gives 0.75.
// Offsets are used as they are. `changed` tells `update` to write the result once.
void SlotColorTimelineState::refreshFrame() {
    SlotTimelineState::refreshFrame();
    changed = true;
    if (tweenMode != 2) {
        tweenMode = 0;
    }
    for (int i = 0; i < 4; ++i) {
        colorResult[i] = (static_cast<float>(colorDelta[i]) * tweenProgress + static_cast<float>(colorValue[i])) * 0.01f;
    }
    for (int i = 4; i < 8; ++i) {
        colorResult[i] = static_cast<float>(colorDelta[i]) * tweenProgress + static_cast<float>(colorValue[i]);
    }
}

void SlotColorTimelineState::fadeOut() {
    // Stops refreshing, and `update` then writes nothing further unless the animation is fading.
    tweenMode = 0;
    changed = false;
}

// While fading, the slot's color moves toward the result by the squared fade progress; a progress
// of 0.5 moves it a quarter of the way. Otherwise the result is written once after each refresh. A
// result equal to the current color writes nothing and leaves `_colorDirty` alone.
void SlotColorTimelineState::update(float passedTime) {
    SlotTimelineState::update(passedTime);
    if (tweenMode == 0 && !changed) {
        return;
    }
    ColorTransform& current = slot->_colorTransform;
    float* multipliers[4] = {&current.alphaMultiplier, &current.redMultiplier, &current.greenMultiplier,
                             &current.blueMultiplier};
    int* offsets[4] = {&current.alphaOffset, &current.redOffset, &current.greenOffset, &current.blueOffset};
    bool equal = true;
    for (int i = 0; i < 4; ++i) {
        if (*multipliers[i] != colorResult[i] || static_cast<float>(*offsets[i]) != colorResult[i + 4]) {
            equal = false;
        }
    }
    if (animationState->fadePhase != 0 || animationState->fadeStep != 0) {
        if (equal) {
            return;
        }
        const float fadeProgress = static_cast<float>(std::pow(static_cast<double>(animationState->fadeProgress), 2.0));
        for (int i = 0; i < 4; ++i) {
            *multipliers[i] += (colorResult[i] - *multipliers[i]) * fadeProgress;
            const float offset = static_cast<float>(*offsets[i]);
            *offsets[i] = truncateInt(offset + (colorResult[i + 4] - offset) * fadeProgress);
        }
        slot->_colorDirty = true;
    } else if (changed) {
        changed = false;
        if (equal) {
            return;
        }
        for (int i = 0; i < 4; ++i) {
            *multipliers[i] = colorResult[i];
            *offsets[i] = truncateInt(colorResult[i + 4]);
        }
        slot->_colorDirty = true;
    }
}

void DeformTimelineState::onClear() {
    SlotTimelineState::onClear();
    meshOffset = 0;
    changed = false;
    fixedValueBase = 0;
    deformCount = 0;
    valueCount = 0;
    valueStart = 0;
    keyValues.clear();
    keyDeltas.clear();
    results.clear();
    valid = false;
}

// The descriptor holds five ints: mesh offset, deform count, animated value count, first animated
// index, and the base of the fixed floats. Vertices outside the animated range come from the fixed
// floats. `valid` stays false when the ranges do not fit the arrays, and `update` then does
// nothing.
void DeformTimelineState::init(Armature* armatureValue, AnimationState* animationStateValue,
                               const TimelineData* timelineDataValue) {
    SlotTimelineState::init(armatureValue, animationStateValue, timelineDataValue);
    valid = false;
    if (timelineData != nullptr) {
        const std::size_t descriptor = static_cast<std::size_t>(animationData->keyIntBase) +
                                       timelineHeaders[timelineData->headerOffset + 3];
        if (!hasKeyInts(descriptor, 5)) {
            return;
        }
        meshOffset = static_cast<uint16_t>(keyInts[descriptor]);
        deformCount = static_cast<uint16_t>(keyInts[descriptor + 1]);
        valueCount = static_cast<uint16_t>(keyInts[descriptor + 2]);
        valueStart = static_cast<uint16_t>(keyInts[descriptor + 3]);
        fixedValueBase = static_cast<uint16_t>(keyInts[descriptor + 4]) + static_cast<int>(animationData->keyFloatBase);
        const std::size_t keyValuesBase = static_cast<std::size_t>(animationData->keyFloatBase) + valueBase;
        if (valueStart + valueCount > deformCount ||
            !hasKeyFloats(keyValuesBase, static_cast<std::size_t>(keyFrameCount) * valueCount) ||
            !hasKeyFloats(static_cast<std::size_t>(fixedValueBase), static_cast<std::size_t>(deformCount - valueCount))) {
            return;
        }
    } else {
        const DeformVertices* deform = slot->_deformVertices;
        // A pose timeline animates every vertex the slot holds now, toward 0.
        deformCount = deform != nullptr ? static_cast<int>(deform->vertices.size()) : 0;
        valueCount = deformCount;
        valueStart = 0;
        fixedValueBase = 0;
    }
    // The buffers hold only the animated range, one float per value.
    keyValues.assign(static_cast<std::size_t>(valueCount), 0.0f);
    keyDeltas.assign(static_cast<std::size_t>(valueCount), 0.0f);
    results.assign(static_cast<std::size_t>(valueCount), 0.0f);
    valid = true;
}

void DeformTimelineState::enterKeyFrame() {
    SlotTimelineState::enterKeyFrame();
    std::fill(keyDeltas.begin(), keyDeltas.end(), 0.0f);
    if (timelineData == nullptr) {
        std::fill(keyValues.begin(), keyValues.end(), 0.0f);
        return;
    }
    const unsigned k = static_cast<unsigned>(keyFrameIndex);
    const std::size_t base = static_cast<std::size_t>(animationData->keyFloatBase) + valueBase;
    const std::size_t b = base + static_cast<std::size_t>(k) * valueCount;
    // The last key frame tweens toward the first.
    const std::size_t next = k + 1 >= keyFrameCount ? base : b + valueCount;
    if (!hasKeyFloats(b, static_cast<std::size_t>(valueCount)) || !hasKeyFloats(next, static_cast<std::size_t>(valueCount))) {
        return;
    }
    const float scale = animationData->parent->scale;
    for (int i = 0; i < valueCount; ++i) {
        keyValues[i] = keyFloats[b + i] * scale;
    }
    if (tweenMode == 2) {
        for (int i = 0; i < valueCount; ++i) {
            keyDeltas[i] = keyFloats[next + i] * scale - keyValues[i];
        }
    }
}

// Each result is the key value plus delta times progress; `changed` asks `update` for one write.
void DeformTimelineState::refreshFrame() {
    SlotTimelineState::refreshFrame();
    changed = true;
    if (tweenMode != 2) {
        tweenMode = 0;
    }
    for (int i = 0; i < valueCount; ++i) {
        results[i] = keyDeltas[i] * tweenProgress + keyValues[i];
    }
}

void DeformTimelineState::fadeOut() {
    tweenMode = 0;
    changed = false;
}

void DeformTimelineState::update(float passedTime) {
    // Runs only when the slot's deform is bound to the same mesh offset and, for a data timeline,
    // to the same data.
    DeformVertices* deform = slot->_deformVertices;
    if (!valid || deform == nullptr || deform->verticesData == nullptr ||
        static_cast<int>(deform->verticesData->offset) != meshOffset ||
        (timelineData != nullptr && deform->verticesData->data != dragonBonesData)) {
        return;
    }
    SlotTimelineState::update(passedTime);
    if (tweenMode == 0 && !changed) {
        return;
    }
    std::vector<float>& vertices = deform->vertices;
    // Vertex writes stop at whichever is smaller: the descriptor's count or the vertex buffer.
    const int count = std::min(deformCount, static_cast<int>(vertices.size()));
    // For example, with deformCount 10, valueStart 2 and valueCount 4, indices 0 and 1 read fixed
    // floats 0 and 1, indices 2 to 5 read results 0 to 3, and indices 6 to 9 read fixed floats 2
    // to 5. A pose timeline gives 0.
    auto valueAt = [&](int i) -> float {
        if (timelineData == nullptr) {
            return 0.0f;
        }
        if (i < valueStart) {
            return keyFloats[fixedValueBase + i];
        }
        if (i < valueStart + valueCount) {
            return results[static_cast<std::size_t>(i - valueStart)];
        }
        return keyFloats[fixedValueBase + i - valueCount];
    };
    if (animationState->fadePhase != 0 || animationState->fadeStep != 0) {
        // Vertices move toward their targets by the squared fade progress.
        const float fadeProgress = static_cast<float>(std::pow(static_cast<double>(animationState->fadeProgress), 2.0));
        for (int i = 0; i < count; ++i) {
            vertices[i] += (valueAt(i) - vertices[i]) * fadeProgress;
        }
        deform->verticesDirty = true;
    } else if (changed) {
        changed = false;
        for (int i = 0; i < count; ++i) {
            vertices[i] = valueAt(i);
        }
        deform->verticesDirty = true;
    }
}

// ---- constraints --------------------------------------------------------------------

void IKConstraintTimelineState::onClear() {
    ConstraintTimelineState::onClear();
    weightValue = 0.0f;
    weightDelta = 0.0f;
}

void IKConstraintTimelineState::enterKeyFrame() {
    ConstraintTimelineState::enterKeyFrame();
    auto* ik = static_cast<IKConstraint*>(constraint);
    bool bendPositive = ik->_bendPositive;
    weightDelta = 0.0f;
    if (timelineData != nullptr) {
        // Each key frame has two ints: the bend flag and the weight in hundredths, so 75 gives
        // 0.75.
        const std::size_t base = static_cast<std::size_t>(animationData->keyIntBase) + valueBase;
        const unsigned k = static_cast<unsigned>(keyFrameIndex);
        const std::size_t o = base + static_cast<std::size_t>(k) * 2;
        const std::size_t next = k + 1 >= keyFrameCount ? base : o + 2;
        if (!hasKeyInts(o, 2) || !hasKeyInts(next, 2)) {
            return;
        }
        bendPositive = keyInts[o] != 0;
        weightValue = static_cast<float>(keyInts[o + 1]) * 0.01f;
        if (tweenMode == 2) {
            weightDelta = static_cast<float>(keyInts[next + 1]) * 0.01f - weightValue;
        }
    } else {
        // A pose timeline restores the constraint data's weight and bend direction.
        const auto* data = static_cast<const IKConstraintData*>(ik->_constraintData);
        weightValue = data->weight;
        bendPositive = data->bendPositive;
    }
    ik->_bendPositive = bendPositive;
    // Marks the constraint for recomputation so the new bend direction takes effect.
    ik->invalidUpdate();
}

void IKConstraintTimelineState::refreshFrame() {
    ConstraintTimelineState::refreshFrame();
    if (tweenMode != 2) {
        tweenMode = 0;
    }
    auto* ik = static_cast<IKConstraint*>(constraint);
    // The weight is tweened toward the next key frame's.
    ik->_weight = weightValue + weightDelta * tweenProgress;
    ik->invalidUpdate();
}

// ---- draw order and actions -----------------------------------------------------------

void ZOrderTimelineState::enterKeyFrame() {
    // Record entry [1] is a count of slot entries that follow.
    if (playPhase < 0 || timelineData == nullptr || !hasRecords(recordIndex, 2)) {
        return;
    }
    const int count = keyRecords[recordIndex + 1];
    const int slotCount = static_cast<int>(armature->getArmatureData()->sortedSlots.size());
    // The order is used only when it covers exactly as many slots as the armature sorts; any other
    // count passes no order.
    if (count > 0 && count == slotCount && hasRecords(recordIndex + 2, static_cast<unsigned>(count))) {
        armature->_sortZOrder(keyRecords, recordIndex + 2);
    } else {
        armature->_sortZOrder(nullptr, 0);
    }
}

// The key frame's start in seconds, or 0 when it has no readable record.
float ActionTimelineState::keyFrameTime(unsigned keyFrame) const {
    const long record = recordOf(keyFrame);
    return record >= 0 ? static_cast<float>(keyRecords[record]) / static_cast<float>(frameRate) : 0.0f;
}

// Record entries [0] and [1] are the frame and an action count, followed by indices into the
// armature data's actions. Play actions are buffered on the armature. Sound actions always become
// events, but frame events do so only when the proxy listens for them. Without a DragonBones
// instance, the event goes back to the pool.
void ActionTimelineState::crossKeyFrame(unsigned keyFrame) {
    if (!animationState->actionsEnabled) {
        return;
    }
    const long record = recordOf(keyFrame);
    if (record < 0) {
        return;
    }
    const int count = keyRecords[record + 1];
    if (count <= 0 || !hasRecords(static_cast<unsigned>(record) + 2, static_cast<unsigned>(count))) {
        return;
    }
    const std::vector<ActionData*>& actions = animationData->parent->actions;
    IArmatureProxy* proxy = armature->getProxy();
    DragonBones* dragonBones = armature->_dragonBones;
    const float time = static_cast<float>(keyRecords[record]) / static_cast<float>(frameRate);
    for (int i = 0; i < count; ++i) {
        const int actionIndex = keyRecords[record + 2 + i];
        // Indices outside the action list are skipped.
        if (actionIndex < 0 || static_cast<std::size_t>(actionIndex) >= actions.size()) {
            continue;
        }
        const ActionData* action = actions[static_cast<std::size_t>(actionIndex)];
        if (action->type == static_cast<int>(ActionType::Play)) {
            auto* eventObject = BaseObject::borrowObject<EventObject>();
            eventObject->time = time;
            eventObject->animationState = animationState;
            EventObject::actionDataToInstance(action, eventObject, armature);
            armature->_bufferAction(eventObject, true);
            continue;
        }
        const char* eventType =
            action->type == static_cast<int>(ActionType::Frame) ? EventObject::FRAME_EVENT : EventObject::SOUND_EVENT;
        if (action->type == static_cast<int>(ActionType::Sound) ||
            (proxy != nullptr && proxy->hasDBEventListener(eventType))) {
            auto* eventObject = BaseObject::borrowObject<EventObject>();
            eventObject->time = time;
            eventObject->animationState = animationState;
            EventObject::actionDataToInstance(action, eventObject, armature);
            if (dragonBones != nullptr) {
                dragonBones->bufferEvent(eventObject);
            } else {
                eventObject->returnToPool();
            }
        }
    }
}

namespace {
// Borrows an event only when a listener exists for its type. Otherwise it returns nullptr, and
// `queueEvent` then does nothing.
EventObject* prepareEvent(Armature* armature, AnimationState* state, const char* type) {
    IArmatureProxy* proxy = armature->getProxy();
    if (proxy == nullptr || !proxy->hasDBEventListener(type)) {
        return nullptr;
    }
    auto* eventObject = BaseObject::borrowObject<EventObject>();
    eventObject->type = type;
    eventObject->armature = armature;
    eventObject->animationState = state;
    return eventObject;
}

// Clears the caller's pointer, so an event queued inside the key frame walk is not queued again at
// the end.
void queueEvent(Armature* armature, EventObject*& eventObject) {
    if (eventObject == nullptr) {
        return;
    }
    if (armature->_dragonBones != nullptr) {
        armature->_dragonBones->bufferEvent(eventObject);
    } else {
        eventObject->returnToPool();
    }
    eventObject = nullptr;
}
}  // namespace

void ActionTimelineState::update(float passedTime) {
    const int prevState = playPhase;
    int prevPlayTimes = currentPlayTimes;
    const float prevTime = currentTime;
    if (!_setCurrentTime(passedTime)) {
        return;
    }
    // On leaving the not-started phase, a start event is queued, and the previous count is aligned
    // so the start does not also count as a loop.
    if (prevState < 0) {
        if (playPhase == prevState) {
            return;
        }
        if (animationState->displayControl && animationState->resetToSetupPose) {
            armature->_sortZOrder(nullptr, 0);
        }
        prevPlayTimes = currentPlayTimes;
        EventObject* start = prepareEvent(armature, animationState, EventObject::START);
        queueEvent(armature, start);
    }
    const bool isReverse = animationState->timeScale < 0.0f;
    EventObject* loopCompleteEvent = nullptr;
    EventObject* completeEvent = nullptr;
    // A new play count prepares a loop-complete event, plus a complete event when the phase shows
    // the count has run out.
    if (currentPlayTimes != prevPlayTimes) {
        loopCompleteEvent = prepareEvent(armature, animationState, EventObject::LOOP_COMPLETE);
        if (playPhase > 0) {
            completeEvent = prepareEvent(armature, animationState, EventObject::COMPLETE);
        }
    }
    // Only key frames whose time lies within the clip's part of the animation fire actions.
    auto insideClip = [this](float framePosition) {
        return position <= framePosition && framePosition <= position + duration;
    };
    if (keyFrameCount > 1 && timelineData != nullptr) {
        // Walks the key frames from the last one crossed to the new one, firing each one inside
        // the clip and queueing the loop-complete event when key frame 0 is passed.
        const int k = static_cast<int>(frameIndexForTime(currentTime));
        if (keyFrameIndex != k) {
            int crossed = keyFrameIndex;
            const long record = recordOf(static_cast<unsigned>(k));
            keyFrameIndex = k;
            if (record >= 0) {
                recordIndex = static_cast<unsigned>(record);
            }
            const int last = static_cast<int>(keyFrameCount) - 1;
            if (isReverse) {
                // With no previous key frame, the walk starts from the key frame at the previous
                // time. The same loop and the same key frame mean nothing was crossed.
                if (crossed < 0) {
                    crossed = static_cast<int>(frameIndexForTime(prevTime));
                    if (currentPlayTimes == prevPlayTimes && crossed == k) {
                        crossed = -1;
                    }
                }
                // At most one full turn through the key frames.
                for (int guard = 0; crossed >= 0 && guard <= last + 1; ++guard) {
                    if (insideClip(keyFrameTime(static_cast<unsigned>(crossed)))) {
                        crossKeyFrame(static_cast<unsigned>(crossed));
                    }
                    if (crossed == 0) {
                        queueEvent(armature, loopCompleteEvent);
                    }
                    crossed = crossed > 0 ? crossed - 1 : last;
                    if (crossed == k) {
                        break;
                    }
                }
            } else {
                // Playing forward on the same loop, a previous time at or before that key frame's
                // start steps back one, so the walk's first step still fires it.
                if (crossed < 0) {
                    crossed = static_cast<int>(frameIndexForTime(prevTime));
                    const float framePosition = keyFrameTime(static_cast<unsigned>(crossed));
                    if (currentPlayTimes == prevPlayTimes) {
                        if (prevTime <= framePosition) {
                            crossed = crossed > 0 ? crossed - 1 : last;
                        } else if (crossed == k) {
                            crossed = -1;
                        }
                    }
                }
                for (int guard = 0; crossed >= 0 && guard <= last + 1; ++guard) {
                    crossed = crossed < last ? crossed + 1 : 0;
                    if (insideClip(keyFrameTime(static_cast<unsigned>(crossed)))) {
                        crossKeyFrame(static_cast<unsigned>(crossed));
                    }
                    if (crossed == 0) {
                        queueEvent(armature, loopCompleteEvent);
                    }
                    if (crossed == k) {
                        break;
                    }
                }
            }
        }
    } else if (keyFrameIndex < 0) {
        // With a single key frame, it fires when the time reaches it in the same loop, or on a new
        // loop when it lies inside the clip.
        keyFrameIndex = 0;
        const long record = recordOf(0);
        if (record >= 0) {
            recordIndex = static_cast<unsigned>(record);
            const float framePosition = keyFrameTime(0);
            if (currentPlayTimes == prevPlayTimes) {
                if (prevTime <= framePosition) {
                    crossKeyFrame(0);
                }
            } else if (position <= framePosition) {
                if (!isReverse) {
                    queueEvent(armature, loopCompleteEvent);
                }
                crossKeyFrame(0);
            }
        }
    }
    // Queues whichever events the walk did not already queue; both calls do nothing on nullptr.
    queueEvent(armature, loopCompleteEvent);
    queueEvent(armature, completeEvent);
}

}  // namespace dragonBones
