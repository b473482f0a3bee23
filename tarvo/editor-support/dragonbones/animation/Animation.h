// The animation player of an armature and its running animation states.
//
// `Animation` starts states from play requests (`AnimationConfig`), keeps
// them ordered by layer, fades them in and out and advances them; an
// `AnimationState` plays one AnimationData on one armature through its
// timeline states and blends bone results by weight and layer. Events are
// queued on the runtime and dispatched one frame later.
//
// Ownership: the player owns its states and its config; a state owns its
// timeline states and bone poses. Threads: main thread only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor-support/dragonbones/animation/TimelineState.h"
#include "editor-support/dragonbones/core/BaseObject.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"

namespace dragonBones {

class Armature;
class AnimationState;
class TimelineState;
class ActionTimelineState;
class ZOrderTimelineState;
class BoneTimelineState;
class BonePose;

enum class AnimationFadeOutMode { None = 0, SameLayer = 1, SameGroup = 2, SameLayerAndGroup = 3, All = 4, Single = 5 };

class AnimationConfig : public BaseObject {
    BIND_CLASS_TYPE_A(AnimationConfig);

public:
    bool pauseFadedOthers;
    int fadeOthersMode;
    float fadeOthersTime;
    bool actionsEnabled;
    bool additiveBlending;
    bool displayControl;
    bool pauseDuringFadeIn;
    bool resetToSetupPose;
    int playTimes;
    int layer;
    float position;
    float duration;
    float timeScale;
    float weight;
    float fadeInTime;
    float autoFadeOutTime;
    std::string name;
    std::string animation;
    std::string group;
    std::vector<std::string> boneMask;

    void clear() { onClear(); }
    void copyFrom(const AnimationConfig& value);
    void addBoneMask(Armature* armature, const std::string& boneName, bool recursive);
    bool containsBoneMask(const std::string& boneName) const;
    void removeBoneMask(Armature* armature, const std::string& boneName, bool recursive);

protected:
    void onClear() override;
};

class AnimationState : public BaseObject {
    BIND_CLASS_TYPE_A(AnimationState);

public:
    bool actionsEnabled;
    bool additiveBlending;
    bool displayControl;
    bool resetToSetupPose;
    unsigned playTimes;
    int layer;
    float timeScale;
    float weight;
    float autoFadeOutTime;
    float fadeTotalTime;
    std::string name;
    std::string group;
    int playhead;
    int fadePhase;
    int fadeStep;
    float position;
    float duration;
    float fadeProgress;
    float effectiveWeight;
    const AnimationData* animationData = nullptr;
    ActionTimelineState* actionTimeline = nullptr;
    int timelineRebuild;
    float fadeElapsed;
    float time;
    std::vector<std::string> boneMask;
    std::vector<TimelineState*> boneTimelines;
    // The bone timelines as the frame loop walks them, holding their state
    // while built (see `BoneTimelineRecord`).
    BoneTimelineRecords boneRecords;
    std::vector<TimelineState*> slotTimelines;
    std::vector<TimelineState*> constraintTimelines;
    std::vector<std::pair<TimelineState*, int>> poseTimelines;
    std::map<std::string, BonePose*> bonePoses;
    Armature* armature = nullptr;
    ZOrderTimelineState* zOrderTimeline = nullptr;

    void init(Armature* armature, const AnimationData* animationData, AnimationConfig* animationConfig);
    void advanceTime(float passedTime, float cacheFrameRate);
    void play() { playhead = 3; }
    void stop() { playhead &= 1; }
    void fadeOut(float fadeOutTime, bool pausePlayhead = true);
    bool containsBoneMask(const std::string& boneName) const;
    void addBoneMask(const std::string& boneName, bool recursive = true);
    void removeBoneMask(const std::string& boneName, bool recursive = true);
    void removeAllBoneMask();

    bool isFadeIn() const { return fadePhase < 0; }
    bool isFadeOut() const { return fadePhase > 0; }
    bool isFadeComplete() const { return fadePhase == 0; }
    bool isPlaying() const;
    bool isCompleted() const;
    unsigned getCurrentPlayTimes() const;
    float getCurrentTime() const;
    void setCurrentTime(float value);
    float getTotalTime() const { return duration; }
    const std::string& getName() const { return name; }
    const AnimationData* getAnimationData() const { return animationData; }

protected:
    void onClear() override;

private:
    // Hands the state in `boneRecords` back to the bone timelines: called
    // before anything reads or changes them, the set of them included; the
    // next frame builds the records again.
    void _releaseBoneRecords();
    void _updateTimelines();
    void _updateBoneAndSlotTimelines();
    void _advanceFadeTime(float passedTime);
    bool _isDisabled(const class Slot& slot) const;
};

class Animation : public BaseObject {
    BIND_CLASS_TYPE_A(Animation);

public:
    float timeScale;
    bool animationDirty;
    float inheritedTimeScale;
    std::vector<std::string> animationNames;
    std::vector<AnimationState*> animationStates;
    std::map<std::string, AnimationData*> animations;
    // The data files of those animations and of the playing states' ones
    // (an armature may be given the animations of another file).
    DataFileHolds dataFileHolds;
    Armature* armature = nullptr;
    AnimationConfig* animationConfig = nullptr;
    AnimationState* lastAnimationState = nullptr;

    void init(Armature* armature);
    void advanceTime(float passedTime);
    void reset();
    void stop(const std::string& animationName);
    AnimationState* playConfig(AnimationConfig* animationConfig);
    AnimationState* play(const std::string& animationName = "", int playTimes = -1);
    AnimationState* fadeIn(const std::string& animationName, float fadeInTime = -1.0f, int playTimes = -1,
                           int layer = 0, const std::string& group = "", int fadeOutMode = 3);
    AnimationState* gotoAndPlayByTime(const std::string& animationName, float time = 0.0f, int playTimes = -1);
    AnimationState* gotoAndPlayByFrame(const std::string& animationName, unsigned frame = 0, int playTimes = -1);
    AnimationState* gotoAndPlayByProgress(const std::string& animationName, float progress = 0.0f,
                                          int playTimes = -1);
    AnimationState* gotoAndStopByTime(const std::string& animationName, float time = 0.0f);
    AnimationState* gotoAndStopByFrame(const std::string& animationName, unsigned frame = 0);
    AnimationState* gotoAndStopByProgress(const std::string& animationName, float progress = 0.0f);
    AnimationState* getState(const std::string& animationName) const;
    bool hasAnimation(const std::string& animationName) const;
    const std::vector<AnimationState*>& getStates() const { return animationStates; }
    bool isPlaying() const;
    bool isCompleted() const;
    const std::string& getLastAnimationName() const;
    AnimationState* getLastAnimationState() const { return lastAnimationState; }
    const std::vector<std::string>& getAnimationNames() const { return animationNames; }
    const std::map<std::string, AnimationData*>& getAnimations() const { return animations; }
    void setAnimations(const std::map<std::string, AnimationData*>& value);
    AnimationConfig* getAnimationConfig();

protected:
    void onClear() override;

private:
    void _fadeOut(AnimationConfig* animationConfig);
};

}  // namespace dragonBones
