// Timeline states: play one timeline of an animation for one animation
// state, reading key frames from the packed arrays of the data file, finding
// the key frame of the current time, tweening between key frames and writing
// bone poses, slot display indices, colours and deformations, IK values, the
// draw order, and key-frame actions and events.
//
// Every read of the packed arrays is checked against their lengths: a timeline
// whose records do not fit leaves its target unchanged.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "editor-support/dragonbones/core/BaseObject.h"
#include "editor-support/dragonbones/geom/Geometry.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"

namespace dragonBones {

class Armature;
class AnimationState;
class Bone;
class Slot;
class Constraint;

class BonePose : public BaseObject {
    BIND_CLASS_TYPE_A(BonePose);

public:
    Transform frameValue;
    Transform frameDelta;
    Transform tweened;

protected:
    void onClear() override {
        frameValue.identity();
        frameDelta.identity();
        tweened.identity();
    }
};

class TimelineState;

// The action timeline's clock as it stands for one frame, read once for all
// the timelines that follow it unscaled: its phase, play count and time, and
// the animation frame that time falls on.
struct FollowedClock {
    const TimelineState* source = nullptr;
    int playPhase = -1;
    int currentPlayTimes = -1;
    float currentTime = -1.0f;
    unsigned frameRate = 0;
    unsigned frame = 0;
};

class BoneTimelineState;

// One bone timeline as an animation state's frame loop walks it: the
// timeline's clock, key-frame and tween state, what finding a key frame
// reads, and the pose and bone it writes, in one cache line. While a state's
// records are built the state lives in them; the timelines hold it again once
// they are given back (`BoneTimelineState::storeAll`). The key values, the
// data transform and everything else entering a key frame reads stay with the
// timeline.
struct alignas(64) BoneTimelineRecord {
    float currentTime;
    int currentPlayTimes;
    int keyFrameIndex;
    float keyFrameStart;
    float keyFrameSpanInverse;
    float easing;
    unsigned recordIndex;
    int frameIndexBase;
    int16_t tweenKind;
    int16_t curveSampleCount;
    uint16_t keyFrameCount;
    int8_t playPhase;
    int8_t tweenMode;
    uint8_t kind;
    bool follows;   // takes the action timeline's clock unchanged
    bool endsBone;  // the bone's last timeline: the bone's result is blended after it
    BonePose* pose;
    Bone* bone;
};

// A state's bone timeline records, one per bone timeline in the same order,
// with the frame-index table and key records the following ones share.
struct BoneTimelineRecords {
    std::vector<BoneTimelineRecord> records;
    const std::vector<unsigned>* frameIndices = nullptr;
    const int16_t* keyRecords = nullptr;
    bool built = false;
};

class TimelineState : public BaseObject {
public:
    // What a frame reads comes first: the clock, the key frame and the
    // frame-index lookup sit in the object's first cache lines. `duration`
    // comes last, so that a derived class's first fields fill the space
    // after it.
    int playPhase = -1;
    int currentPlayTimes = -1;
    float currentTime = -1.0f;
    int tweenMode = 0;
    unsigned keyFrameCount = 0;
    int keyFrameIndex = -1;
    unsigned frameRate = 0;
    int frameIndexBase = -1;  // the timeline's first entry in the frame-index table
    float timeScale = 1.0f;
    float timeOffset = 0.0f;
    unsigned recordIndex = 0;
    unsigned valueBase = 0;
    float secondsPerFrame = 0.0f;
    float position = 0.0f;
    TimelineState* actionTimeline = nullptr;
    const std::vector<unsigned>* frameIndices = nullptr;
    const int16_t* keyRecords = nullptr;
    AnimationState* animationState = nullptr;
    const DragonBonesData* dragonBonesData = nullptr;
    const AnimationData* animationData = nullptr;
    const TimelineData* timelineData = nullptr;
    Armature* armature = nullptr;
    const int16_t* keyInts = nullptr;
    const float* keyFloats = nullptr;
    const uint16_t* timelineHeaders = nullptr;
    float duration = 0.0f;

    virtual void init(Armature* armature, AnimationState* animationState, const TimelineData* timelineData);
    virtual void fadeOut() {}
    virtual void update(float passedTime);
    // Moves the clock to `passedTime` and forces the key frame to be entered
    // again on the next update.
    void seek(float passedTime);

    // The clock of `action` for this frame, with the frame its time falls on
    // in `animation`.
    static FollowedClock readClock(const TimelineState& action, const AnimationData& animation);
    // True when this timeline's own clock would copy `clock` unchanged: it
    // follows that action timeline at scale 1 and offset 0, with key frames
    // (a timeline has key frames only with valid timeline data).
    bool follows(const FollowedClock& clock) const {
        return actionTimeline == clock.source && keyFrameCount > 1 && timeScale == 1.0f && timeOffset == 0.0f &&
               frameRate == clock.frameRate;
    }

protected:
    void onClear() override;
    virtual void enterKeyFrame() = 0;
    virtual void refreshFrame() = 0;
    bool _setCurrentTime(float passedTime);
    // The key frame for the current time (clamped into the timeline).
    unsigned frameIndexForTime(float time) const;
    // The animation frame `time` falls on, clamped into the animation.
    static unsigned frameOfTime(float time, unsigned frameRate, const AnimationData& animation);
    // The key frame of animation frame `frame` (a timeline with key frames).
    unsigned keyFrameOfFrame(unsigned frame) const;
    // Enters key frame `k` when it is not the current one.
    void showKeyFrame(unsigned k);
    // Absolute keyRecords index of key frame k's record, or -1 when out of range.
    long recordOf(unsigned k) const;
    bool hasRecords(unsigned index, unsigned count) const;
    bool hasKeyFloats(std::size_t index, std::size_t count) const;
    bool hasKeyInts(std::size_t index, std::size_t count) const;
};

class TweenTimelineState : public TimelineState {
public:
    int tweenKind = 0;
    int curveSampleCount = 0;
    float keyFrameStart = 0.0f;
    float keyFrameSpanInverse = 0.0f;
    float tweenProgress = 0.0f;
    float easing = 0.0f;

    static float getEasingValue(int tweenKind, float progress, float easing);
    static float getCurveValue(float progress, const int16_t* samples, int sampleCount);

protected:
    void onClear() override;
    void enterKeyFrame() override;
    void refreshFrame() override;
    // Sets `tweenProgress` for the current time (the work of `refreshFrame`).
    void tween();
    // The next key frame's index (the first after the last).
    unsigned nextKeyFrame() const { return keyFrameIndex + 1 < static_cast<int>(keyFrameCount) ? keyFrameIndex + 1 : 0; }
};

class BoneTimelineState : public TweenTimelineState {
protected:
    // Which pose values the concrete class tweens (set by its clear hook):
    // lets the frame loop call the class's refresh directly.
    enum class Kind { Other, All, Translate, Rotate, Scale };
    Kind kind = Kind::Other;

public:
    Bone* bone = nullptr;
    BonePose* bonePose = nullptr;

    void blend(int state);

    // Builds `records` for `timelines` (a state's bone timelines, a bone's
    // timelines neighbours), moving each one's state into its record;
    // `action` is the state's action timeline.
    static void loadAll(const std::vector<TimelineState*>& timelines, const TimelineState* action,
                        BoneTimelineRecords& records);
    // Gives each record's state back to its timeline (`timelines` as they
    // were built from) and empties `records`.
    static void storeAll(const std::vector<TimelineState*>& timelines, BoneTimelineRecords& records);
    // One frame of an animation state's bone timelines: each one that is not
    // finished moves to `time`, and a bone's result is blended into its pose
    // with `weight` on `layer` once its last timeline has run (`fading`: the
    // state is fading in or out). Timelines that follow `clock` take their
    // time from it.
    static void updateAll(BoneTimelineRecords& records, const std::vector<TimelineState*>& timelines,
                          const FollowedClock& clock, float time, float weight, int layer, bool fading);

protected:
    void onClear() override {
        TweenTimelineState::onClear();
        bone = nullptr;
        bonePose = nullptr;
        kind = Kind::Other;
    }

private:
    void load(BoneTimelineRecord& record) const;
    void store(const BoneTimelineRecord& record);
};

class SlotTimelineState : public TweenTimelineState {
public:
    Slot* slot = nullptr;

protected:
    void onClear() override {
        TweenTimelineState::onClear();
        slot = nullptr;
    }
};

class ConstraintTimelineState : public TweenTimelineState {
public:
    Constraint* constraint = nullptr;

protected:
    void onClear() override {
        TweenTimelineState::onClear();
        constraint = nullptr;
    }
};

class ActionTimelineState : public TimelineState {
    BIND_CLASS_TYPE_A(ActionTimelineState);

public:
    void update(float passedTime) override;

protected:
    void onClear() override { TimelineState::onClear(); }
    void enterKeyFrame() override {}
    void refreshFrame() override {}

private:
    void crossKeyFrame(unsigned keyFrame);
    float keyFrameTime(unsigned keyFrame) const;
};

class ZOrderTimelineState : public TimelineState {
    BIND_CLASS_TYPE_A(ZOrderTimelineState);

protected:
    void onClear() override { TimelineState::onClear(); }
    void enterKeyFrame() override;
    void refreshFrame() override {}
};

class BoneAllTimelineState : public BoneTimelineState {
    BIND_CLASS_TYPE_A(BoneAllTimelineState);

public:
    void fadeOut() override;

    friend class BoneTimelineState;

protected:
    void onClear() override {
        BoneTimelineState::onClear();
        kind = Kind::All;
    }
    void enterKeyFrame() override;
    void refreshFrame() override;
};

class BoneTranslateTimelineState : public BoneTimelineState {
    BIND_CLASS_TYPE_A(BoneTranslateTimelineState);

    friend class BoneTimelineState;

protected:
    void onClear() override {
        BoneTimelineState::onClear();
        kind = Kind::Translate;
    }
    void enterKeyFrame() override;
    void refreshFrame() override;
};

class BoneRotateTimelineState : public BoneTimelineState {
    BIND_CLASS_TYPE_A(BoneRotateTimelineState);

public:
    void fadeOut() override;

    friend class BoneTimelineState;

protected:
    void onClear() override {
        BoneTimelineState::onClear();
        kind = Kind::Rotate;
    }
    void enterKeyFrame() override;
    void refreshFrame() override;
};

class BoneScaleTimelineState : public BoneTimelineState {
    BIND_CLASS_TYPE_A(BoneScaleTimelineState);

    friend class BoneTimelineState;

protected:
    void onClear() override {
        BoneTimelineState::onClear();
        kind = Kind::Scale;
    }
    void enterKeyFrame() override;
    void refreshFrame() override;
};

// The display-index timeline of a slot (the class name is part of the
// script-visible interface and keeps its historical spelling).
class SlotDislayTimelineState : public SlotTimelineState {
    BIND_CLASS_TYPE_A(SlotDislayTimelineState);

protected:
    void onClear() override { SlotTimelineState::onClear(); }
    void enterKeyFrame() override;
};

class SlotColorTimelineState : public SlotTimelineState {
    BIND_CLASS_TYPE_A(SlotColorTimelineState);

public:
    bool changed;
    int colorValue[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int colorDelta[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    float colorResult[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    void fadeOut() override;
    void update(float passedTime) override;

protected:
    void onClear() override;
    void enterKeyFrame() override;
    void refreshFrame() override;
};

class DeformTimelineState : public SlotTimelineState {
    BIND_CLASS_TYPE_A(DeformTimelineState);

public:
    int meshOffset;
    bool changed;
    int fixedValueBase;
    int deformCount;
    int valueCount;
    int valueStart;
    std::vector<float> keyValues;
    std::vector<float> keyDeltas;
    std::vector<float> results;

    void init(Armature* armature, AnimationState* animationState, const TimelineData* timelineData) override;
    void fadeOut() override;
    void update(float passedTime) override;

protected:
    void onClear() override;
    void enterKeyFrame() override;
    void refreshFrame() override;

private:
    bool valid = false;
};

class IKConstraintTimelineState : public ConstraintTimelineState {
    BIND_CLASS_TYPE_A(IKConstraintTimelineState);

public:
    float weightValue;
    float weightDelta;

protected:
    void onClear() override;
    void enterKeyFrame() override;
    void refreshFrame() override;
};

}  // namespace dragonBones
