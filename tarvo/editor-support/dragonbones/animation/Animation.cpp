/*
 * Runs skeletal animations on an armature. AnimationConfig carries the play request; its negative
 * defaults mean "take this from the animation data", and Animation::playConfig fills them in. That
 * call fades other states out, builds an AnimationState, and inserts it into animationStates
 * ordered by layer. Each frame, Animation::advanceTime scales the elapsed time and drops states
 * whose fade-out has finished. It then calls AnimationState::advanceTime, which advances the fade
 * and the time, builds or rebuilds its timelines when timelineRebuild is set, and updates the
 * action, z-order, bone, slot and constraint timelines. States share the armature's
 * _cacheFrameIndex and the animation data's frameCacheFlags. lastAnimationState tracks the newest
 * played state.
 */
#include "editor-support/dragonbones/animation/Animation.h"

#include <algorithm>
#include <cmath>

#include "editor-support/dragonbones/animation/TimelineState.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/armature/Slot.h"

namespace dragonBones {

// ---- AnimationConfig ----------------------------------------------------------

void AnimationConfig::onClear() {
    // Negative values below act as "unset" markers. playConfig replaces fadeInTime,
    // fadeOthersTime, timeScale (at or below -100) and playTimes from the animation data, and init
    // treats a negative duration as the whole clip. An autoFadeOutTime below 0 means advanceTime
    // never starts an automatic fade-out.
    pauseFadedOthers = true;
    fadeOthersMode = static_cast<int>(AnimationFadeOutMode::All);
    fadeOthersTime = -1.0f;
    actionsEnabled = true;
    additiveBlending = false;
    displayControl = true;
    pauseDuringFadeIn = true;
    resetToSetupPose = true;
    playTimes = -1;
    layer = 0;
    position = 0.0f;
    duration = -1.0f;
    timeScale = -100.0f;
    weight = 1.0f;
    fadeInTime = -1.0f;
    autoFadeOutTime = -1.0f;
    name.clear();
    animation.clear();
    group.clear();
    boneMask.clear();
}

void AnimationConfig::copyFrom(const AnimationConfig& value) {
    // Copying onto itself returns at once.
    if (&value == this) {
        return;
    }
    pauseFadedOthers = value.pauseFadedOthers;
    fadeOthersMode = value.fadeOthersMode;
    fadeOthersTime = value.fadeOthersTime;
    actionsEnabled = value.actionsEnabled;
    additiveBlending = value.additiveBlending;
    displayControl = value.displayControl;
    pauseDuringFadeIn = value.pauseDuringFadeIn;
    resetToSetupPose = value.resetToSetupPose;
    playTimes = value.playTimes;
    layer = value.layer;
    position = value.position;
    duration = value.duration;
    timeScale = value.timeScale;
    weight = value.weight;
    fadeInTime = value.fadeInTime;
    autoFadeOutTime = value.autoFadeOutTime;
    name = value.name;
    animation = value.animation;
    group = value.group;
    boneMask = value.boneMask;
}

namespace {
// Adds nothing when the armature or the named bone is missing. Otherwise it adds the bone, then,
// if recursive, every bone it contains, in the armature's bone order. Names already in the mask
// are not added again.
void addMask(std::vector<std::string>& mask, Armature* armature, const std::string& boneName, bool recursive) {
    Bone* currentBone = armature != nullptr ? armature->getBone(boneName) : nullptr;
    if (currentBone == nullptr) {
        return;
    }
    if (std::find(mask.begin(), mask.end(), boneName) == mask.end()) {
        mask.push_back(boneName);
    }
    if (recursive) {
        for (Bone* bone : armature->getBones()) {
            if (std::find(mask.begin(), mask.end(), bone->getName()) == mask.end() && currentBone->contains(bone)) {
                mask.push_back(bone->getName());
            }
        }
    }
}

// An empty mask means every bone is included (see containsBoneMask). So a recursive removal that
// leaves the mask empty refills it with every bone outside the removed subtree. Example: removing
// "arm" (which contains "hand") from an empty mask yields all bones except arm and hand. A
// non-recursive removal of the last entry leaves the mask empty, which again means all bones.
void removeMask(std::vector<std::string>& mask, Armature* armature, const std::string& boneName, bool recursive) {
    auto it = std::find(mask.begin(), mask.end(), boneName);
    if (it != mask.end()) {
        mask.erase(it);
    }
    if (!recursive || armature == nullptr) {
        return;
    }
    Bone* currentBone = armature->getBone(boneName);
    if (currentBone == nullptr) {
        return;
    }
    if (!mask.empty()) {
        for (Bone* bone : armature->getBones()) {
            auto found = std::find(mask.begin(), mask.end(), bone->getName());
            if (found != mask.end() && currentBone->contains(bone)) {
                mask.erase(found);
            }
        }
    } else {
        for (Bone* bone : armature->getBones()) {
            if (bone != currentBone && !currentBone->contains(bone)) {
                mask.push_back(bone->getName());
            }
        }
    }
}
}  // namespace

void AnimationConfig::addBoneMask(Armature* armature, const std::string& boneName, bool recursive) {
    addMask(boneMask, armature, boneName, recursive);
}

bool AnimationConfig::containsBoneMask(const std::string& boneName) const {
    // An empty mask includes every bone.
    return boneMask.empty() || std::find(boneMask.begin(), boneMask.end(), boneName) != boneMask.end();
}

void AnimationConfig::removeBoneMask(Armature* armature, const std::string& boneName, bool recursive) {
    removeMask(boneMask, armature, boneName, recursive);
}

// ---- AnimationState -----------------------------------------------------------------

void AnimationState::onClear() {
    // Runs first, while armature is still set, because armature is nulled further down.
    if (armature != nullptr && armature->_dragonBones != nullptr) {
        armature->_dragonBones->scrubAnimationState(this);
    }
    // built false makes the next advanceTime load the bone records again.
    boneRecords.records.clear();
    boneRecords.built = false;
    // Every entry of poseTimelines is also in one of these three lists, so pooling the lists
    // covers them; poseTimelines itself is only cleared below.
    for (TimelineState* timeline : boneTimelines) {
        timeline->returnToPool();
    }
    for (TimelineState* timeline : slotTimelines) {
        timeline->returnToPool();
    }
    for (TimelineState* timeline : constraintTimelines) {
        timeline->returnToPool();
    }
    for (auto& pair : bonePoses) {
        pair.second->returnToPool();
    }
    if (actionTimeline != nullptr) {
        actionTimeline->returnToPool();
    }
    if (zOrderTimeline != nullptr) {
        zOrderTimeline->returnToPool();
    }
    actionsEnabled = false;
    additiveBlending = false;
    displayControl = false;
    resetToSetupPose = false;
    playTimes = 1;
    layer = 0;
    timeScale = 1.0f;
    weight = 1.0f;
    autoFadeOutTime = 0.0f;
    fadeTotalTime = 0.0f;
    name.clear();
    group.clear();
    // playhead 0, fadePhase -1 and fadeStep -1 are the "not started" values that init and the
    // first advanceTime rely on. timelineRebuild 2 makes the first advance build the constraint
    // timelines as well as the bone and slot ones.
    playhead = 0;
    fadePhase = -1;
    fadeStep = -1;
    position = 0.0f;
    duration = 0.0f;
    fadeProgress = 0.0f;
    effectiveWeight = 0.0f;
    animationData = nullptr;
    actionTimeline = nullptr;
    timelineRebuild = 2;
    fadeElapsed = 0.0f;
    time = 0.0f;
    boneMask.clear();
    boneTimelines.clear();
    slotTimelines.clear();
    constraintTimelines.clear();
    poseTimelines.clear();
    bonePoses.clear();
    armature = nullptr;
    zOrderTimeline = nullptr;
}

void AnimationState::init(Armature* armatureValue, const AnimationData* animationDataValue,
                          AnimationConfig* config) {
    // An already initialised state ignores the call; it must be cleared (returned to its pool)
    // before being used again.
    if (armature != nullptr) {
        return;
    }
    armature = armatureValue;
    animationData = animationDataValue;
    resetToSetupPose = config->resetToSetupPose;
    additiveBlending = config->additiveBlending;
    displayControl = config->displayControl;
    actionsEnabled = config->actionsEnabled;
    layer = config->layer;
    playTimes = config->playTimes < 0 ? 0u : static_cast<unsigned>(config->playTimes);
    timeScale = config->timeScale;
    fadeTotalTime = config->fadeInTime;
    autoFadeOutTime = config->autoFadeOutTime;
    weight = config->weight;
    name = !config->name.empty() ? config->name : config->animation;
    group = config->group;
    // Bit value 2 marks the state as playing and bit value 1 lets time advance; advanceTime moves
    // time only when both are set (3). With pauseDuringFadeIn the state starts at 2, and the
    // fade-in completion in _advanceFadeTime adds bit 1.
    playhead = config->pauseDuringFadeIn ? 2 : 3;
    // A negative config duration means the whole clip, with config->position as the start time. A
    // reversed state counts back from the end: duration 2, position 0.5 and timeScale -1 give time
    // -1.5. A non-negative duration plays a sub-range starting at position, with time 0.
    if (config->duration < 0.0f) {
        position = 0.0f;
        duration = animationData->duration;
        if (config->position != 0.0f) {
            if (timeScale >= 0.0f) {
                time = config->position;
            } else {
                time = config->position - duration;
            }
        } else {
            time = 0.0f;
        }
    } else {
        position = config->position;
        duration = config->duration;
        time = 0.0f;
    }
    // A reversed state never starts at exactly 0; it starts just below it, so the branch at the
    // action-timeline setup below is taken.
    if (timeScale < 0.0f && time == 0.0f) {
        time = -0.000001f;
    }
    // Without a fade-in, the first _advanceFadeTime sees fadeElapsed 0 >= fadeTotalTime and
    // finishes the fade at once with progress 1. The value here only covers the time before that.
    if (fadeTotalTime <= 0.0f) {
        fadeProgress = 0.999999f;
    }
    boneMask = config->boneMask;
    // Every state has an action timeline; a z-order timeline exists only when the data has one.
    actionTimeline = BaseObject::borrowObject<ActionTimelineState>();
    actionTimeline->init(armature, this, animationData->actionTimeline);
    actionTimeline->currentTime = time;
    if (actionTimeline->currentTime < 0.0f) {
        actionTimeline->currentTime = duration - actionTimeline->currentTime;
    }
    if (animationData->zOrderTimeline != nullptr) {
        zOrderTimeline = BaseObject::borrowObject<ZOrderTimelineState>();
        zOrderTimeline->init(armature, this, animationData->zOrderTimeline);
    }
}

void AnimationState::_updateTimelines() {
    // Constraint timelines: states of constraints that no longer exist stay.
    std::map<std::string, std::vector<TimelineState*>> constraintGroups;
    // Constraints that already have timelines are grouped by name so the loop below skips them;
    // this runs only when timelineRebuild is 2.
    for (TimelineState* timeline : constraintTimelines) {
        constraintGroups[static_cast<ConstraintTimelineState*>(timeline)->constraint->getName()].push_back(timeline);
    }
    for (Constraint* constraint : armature->_constraints) {
        const std::string& constraintName = constraint->getName();
        if (constraintGroups.count(constraintName) != 0) {
            continue;
        }
        const auto* timelineDatas =
            const_cast<AnimationData*>(animationData)->getConstraintTimelines(constraintName);
        if (timelineDatas != nullptr) {
            for (const TimelineData* timelineData : *timelineDatas) {
                // Only IK constraint data creates a timeline; other types are skipped.
                if (timelineData->type == static_cast<int>(TimelineType::IKConstraint)) {
                    auto* timeline = BaseObject::borrowObject<IKConstraintTimelineState>();
                    timeline->constraint = constraint;
                    timeline->init(armature, this, timelineData);
                    constraintTimelines.push_back(timeline);
                }
            }
        } else if (resetToSetupPose) {
            auto* timeline = BaseObject::borrowObject<IKConstraintTimelineState>();
            timeline->constraint = constraint;
            timeline->init(armature, this, nullptr);
            constraintTimelines.push_back(timeline);
            poseTimelines.push_back({timeline, 2});
        }
    }
}

void AnimationState::_releaseBoneRecords() {
    if (boneRecords.built) {
        BoneTimelineState::storeAll(boneTimelines, boneRecords);
    }
}

void AnimationState::_updateBoneAndSlotTimelines() {
    // The bone timeline list is about to change, so records built from it are stored back first.
    _releaseBoneRecords();
    auto* animation = const_cast<AnimationData*>(animationData);
    std::map<std::string, std::vector<TimelineState*>> boneGroups;
    // Existing timelines are grouped per bone. Groups whose bone is still in the mask are removed
    // from the map and kept. Groups left over are bones now outside the mask, and they are
    // released after the loop.
    for (TimelineState* timeline : boneTimelines) {
        boneGroups[static_cast<BoneTimelineState*>(timeline)->bone->getName()].push_back(timeline);
    }
    for (Bone* bone : armature->getBones()) {
        const std::string& boneName = bone->getName();
        if (!containsBoneMask(boneName)) {
            continue;
        }
        auto group = boneGroups.find(boneName);
        if (group != boneGroups.end()) {
            boneGroups.erase(group);
            continue;
        }
        // A bone keeps one BonePose across rebuilds. It is borrowed on first use and shared by all
        // of that bone's timelines.
        BonePose*& bonePose = bonePoses[boneName];
        if (bonePose == nullptr) {
            bonePose = BaseObject::borrowObject<BonePose>();
        }
        const auto* timelineDatas = animation->getBoneTimelines(boneName);
        if (timelineDatas != nullptr) {
            for (const TimelineData* timelineData : *timelineDatas) {
                BoneTimelineState* timeline = nullptr;
                switch (static_cast<TimelineType>(timelineData->type)) {
                    // Unlisted timeline types create nothing.
                    case TimelineType::BoneAll:
                        timeline = BaseObject::borrowObject<BoneAllTimelineState>();
                        break;
                    case TimelineType::BoneTranslate:
                        timeline = BaseObject::borrowObject<BoneTranslateTimelineState>();
                        break;
                    case TimelineType::BoneRotate:
                        timeline = BaseObject::borrowObject<BoneRotateTimelineState>();
                        break;
                    case TimelineType::BoneScale:
                        timeline = BaseObject::borrowObject<BoneScaleTimelineState>();
                        break;
                    default:
                        break;
                }
                if (timeline != nullptr) {
                    timeline->bone = bone;
                    timeline->bonePose = bonePose;
                    timeline->init(armature, this, timelineData);
                    boneTimelines.push_back(timeline);
                }
            }
        } else if (resetToSetupPose) {
            auto* timeline = BaseObject::borrowObject<BoneAllTimelineState>();
            timeline->bone = bone;
            timeline->bonePose = bonePose;
            timeline->init(armature, this, nullptr);
            boneTimelines.push_back(timeline);
            poseTimelines.push_back({timeline, 0});
        }
    }
    // Example: the mask changes from empty to ["arm"]. The arm group was found and erased above,
    // so the leg group remains here; its timelines leave boneTimelines and poseTimelines and go
    // back to the pool. Its BonePose stays in bonePoses.
    for (auto& group : boneGroups) {
        for (TimelineState* timeline : group.second) {
            boneTimelines.erase(std::find(boneTimelines.begin(), boneTimelines.end(), timeline));
            poseTimelines.erase(std::remove_if(poseTimelines.begin(), poseTimelines.end(),
                                               [timeline](const std::pair<TimelineState*, int>& p) {
                                                   return p.first == timeline;
                                               }),
                                poseTimelines.end());
            timeline->returnToPool();
        }
    }

    std::map<std::string, std::vector<TimelineState*>> slotGroups;
    for (TimelineState* timeline : slotTimelines) {
        slotGroups[static_cast<SlotTimelineState*>(timeline)->slot->getName()].push_back(timeline);
    }
    for (Slot* slot : armature->getSlots()) {
        const std::string& slotName = slot->getName();
        // Slots with no parent bone, or whose parent is outside the mask, get no timelines;
        // existing ones are released with the leftover groups below.
        if (slot->getParent() == nullptr || !containsBoneMask(slot->getParent()->getName())) {
            continue;
        }
        auto group = slotGroups.find(slotName);
        if (group != slotGroups.end()) {
            slotGroups.erase(group);
            continue;
        }
        // These record which kinds of data the animation supplies for this slot, so the setup-pose
        // block adds timelines only for the kinds it lacks.
        bool displayIndexFlag = false;
        bool colorFlag = false;
        std::vector<int> ffdFlags;
        const auto* timelineDatas = animation->getSlotTimelines(slotName);
        if (timelineDatas != nullptr) {
            for (const TimelineData* timelineData : *timelineDatas) {
                SlotTimelineState* timeline = nullptr;
                switch (static_cast<TimelineType>(timelineData->type)) {
                    case TimelineType::SlotDisplay:
                        timeline = BaseObject::borrowObject<SlotDislayTimelineState>();
                        displayIndexFlag = true;
                        break;
                    case TimelineType::SlotColor:
                        timeline = BaseObject::borrowObject<SlotColorTimelineState>();
                        colorFlag = true;
                        break;
                    case TimelineType::SlotDeform: {
                        auto* deform = BaseObject::borrowObject<DeformTimelineState>();
                        timeline = deform;
                        // The deform timeline's mesh offset is read through the data file's
                        // timeline header table: entry headerOffset + 3, added to keyIntBase, then
                        // looked up in keyInts. Each index is bound-checked, and a failed check
                        // records no offset.
                        if (timelineData->headerOffset >= 0 && animation->parent != nullptr &&
                            animation->parent->parent != nullptr) {
                            const DragonBonesData* data = animation->parent->parent;
                            const std::size_t header = static_cast<std::size_t>(timelineData->headerOffset) + 3;
                            if (header < data->timelineHeadersLength) {
                                const std::size_t descriptor = animation->keyIntBase + data->timelineHeaders[header];
                                if (descriptor < data->keyIntsLength) {
                                    ffdFlags.push_back(static_cast<uint16_t>(data->keyInts[descriptor]));
                                }
                            }
                        }
                        break;
                    }
                    default:
                        break;
                }
                if (timeline != nullptr) {
                    timeline->slot = slot;
                    timeline->init(armature, this, timelineData);
                    slotTimelines.push_back(timeline);
                }
            }
        }
        // Example: a slot has mesh displays at offsets 10 and 40, and the data deforms offset 10
        // only. The loop below then adds a setup-pose deform timeline for offset 40 alone. Each
        // setup timeline is recorded in poseTimelines with kind 1.
        if (resetToSetupPose) {
            if (!displayIndexFlag) {
                auto* timeline = BaseObject::borrowObject<SlotDislayTimelineState>();
                timeline->slot = slot;
                timeline->init(armature, this, nullptr);
                slotTimelines.push_back(timeline);
                poseTimelines.push_back({timeline, 1});
            }
            if (!colorFlag) {
                auto* timeline = BaseObject::borrowObject<SlotColorTimelineState>();
                timeline->slot = slot;
                timeline->init(armature, this, nullptr);
                slotTimelines.push_back(timeline);
                poseTimelines.push_back({timeline, 1});
            }
            if (slot->_rawDisplayDatas != nullptr) {
                for (const DisplayData* displayData : *slot->_rawDisplayDatas) {
                    if (displayData == nullptr || displayData->type != static_cast<int>(DisplayType::Mesh)) {
                        continue;
                    }
                    const int meshOffset = static_cast<int>(static_cast<const MeshDisplayData*>(displayData)->vertices.offset);
                    if (std::find(ffdFlags.begin(), ffdFlags.end(), meshOffset) != ffdFlags.end()) {
                        continue;
                    }
                    auto* timeline = BaseObject::borrowObject<DeformTimelineState>();
                    timeline->meshOffset = meshOffset;
                    timeline->slot = slot;
                    timeline->init(armature, this, nullptr);
                    slotTimelines.push_back(timeline);
                    poseTimelines.push_back({timeline, 1});
                }
            }
        }
    }
    for (auto& group : slotGroups) {
        for (TimelineState* timeline : group.second) {
            slotTimelines.erase(std::find(slotTimelines.begin(), slotTimelines.end(), timeline));
            poseTimelines.erase(std::remove_if(poseTimelines.begin(), poseTimelines.end(),
                                               [timeline](const std::pair<TimelineState*, int>& p) {
                                                   return p.first == timeline;
                                               }),
                                poseTimelines.end());
            timeline->returnToPool();
        }
    }
}

void AnimationState::_advanceFadeTime(float passedTime) {
    // fadeOut sets fadePhase to 1, so a positive phase is a fade-out; -1 (after init) is a
    // fade-in. fadeStep < 0 marks a fade that has just begun, so the start event is sent once.
    const bool isFadeOut = fadePhase > 0;
    if (fadeStep < 0) {
        fadeStep = 0;
        const char* type = isFadeOut ? EventObject::FADE_OUT : EventObject::FADE_IN;
        IArmatureProxy* proxy = armature->getProxy();
        // Events are buffered only when the proxy listens for that type and the armature has a
        // _dragonBones instance.
        if (proxy != nullptr && proxy->hasDBEventListener(type) && armature->_dragonBones != nullptr) {
            auto* eventObject = BaseObject::borrowObject<EventObject>();
            eventObject->type = type;
            eventObject->armature = armature;
            eventObject->animationState = this;
            armature->_dragonBones->bufferEvent(eventObject);
        }
    }
    // Reverse playback passes negative time, but the fade always moves forward.
    if (passedTime < 0.0f) {
        passedTime = -passedTime;
    }
    fadeElapsed += passedTime;
    // This test comes first, so a zero fadeTotalTime ends the fade without dividing. Otherwise
    // progress is linear: a 0.5 s fade-in after 0.2 s gives 0.4, and a fade-out gives 0.6.
    if (fadeElapsed >= fadeTotalTime) {
        fadeStep = 1;
        fadeProgress = isFadeOut ? 0.0f : 1.0f;
    } else if (fadeElapsed > 0.0f) {
        fadeProgress = isFadeOut ? 1.0f - fadeElapsed / fadeTotalTime : fadeElapsed / fadeTotalTime;
    } else {
        fadeProgress = isFadeOut ? 1.0f : 0.0f;
    }
    // A finished fade-in sets the time-advance bit and fadePhase 0. advanceTime then resets
    // fadeStep and drops the pose timelines. A finished fade-out keeps fadePhase 1 and fadeStep 1,
    // which Animation::advanceTime treats as ready to remove.
    if (fadeStep > 0) {
        if (!isFadeOut) {
            playhead |= 1;
            fadePhase = 0;
        }
        const char* type = isFadeOut ? EventObject::FADE_OUT_COMPLETE : EventObject::FADE_IN_COMPLETE;
        IArmatureProxy* proxy = armature->getProxy();
        if (proxy != nullptr && proxy->hasDBEventListener(type) && armature->_dragonBones != nullptr) {
            auto* eventObject = BaseObject::borrowObject<EventObject>();
            eventObject->type = type;
            eventObject->armature = armature;
            eventObject->animationState = this;
            armature->_dragonBones->bufferEvent(eventObject);
        }
    }
}

bool AnimationState::_isDisabled(const Slot& slot) const {
    // A slot accepts this state's display updates when it names no controller, or names this
    // state's name or group.
    return !(slot.displayController.empty() || slot.displayController == name || slot.displayController == group);
}

void AnimationState::advanceTime(float passedTime, float cacheFrameRate) {
    // The fade runs while a fade-in or fade-out is active (fadePhase != 0), or while a completed
    // step is still pending (fadeStep != 0).
    if (fadePhase != 0 || fadeStep != 0) {
        _advanceFadeTime(passedTime);
    }
    if (playhead == 3) {
        if (timeScale != 1.0f) {
            passedTime *= timeScale;
        }
        time += passedTime;
    }
    // 2 (after onClear) rebuilds constraint timelines and then bone and slot timelines; 1 (from
    // the bone-mask setters) rebuilds only bone and slot timelines.
    if (timelineRebuild != 0) {
        if (timelineRebuild == 2) {
            _updateTimelines();
        }
        timelineRebuild = 0;
        _updateBoneAndSlotTimelines();
    }
    // With weight 0, time and fade still advance, but nothing below runs: no timeline update, no
    // pose-timeline release and no auto fade-out.
    if (weight == 0.0f) {
        return;
    }
    // Frame caching needs a settled state (not fading) and a rate. Animation passes a rate only
    // when it has exactly one state.
    const bool isCacheEnabled = fadePhase == 0 && cacheFrameRate > 0.0f;
    bool isUpdateTimeline = true;
    bool isUpdateBoneTimeline = true;
    float currentTime = time;
    effectiveWeight = fadeProgress * weight;
    if (actionTimeline->playPhase <= 0) {
        actionTimeline->update(currentTime);
    }
    if (isCacheEnabled) {
        // The action time is cut down to a step of 1 / (2 x rate). At rate 24, 0.51 s becomes
        // floor(24.48) / 48 = 0.5 s. Non-positive or out-of-range products become 0.
        const float internval = cacheFrameRate * 2.0f;
        const float snapped = actionTimeline->currentTime * internval;
        actionTimeline->currentTime =
            static_cast<float>(snapped > 0.0f && snapped < 4294967040.0f ? static_cast<unsigned>(snapped) : 0u) /
            internval;
    }
    if (zOrderTimeline != nullptr && zOrderTimeline->playPhase <= 0) {
        zOrderTimeline->update(currentTime);
    }
    if (isCacheEnabled) {
        // Example: 0.5 s at rate 24 is cache frame 12. If the armature already shows frame 12,
        // every timeline update is skipped. Otherwise the frame is stored, and a frame already
        // flagged in frameCacheFlags skips only the bone timelines; an unflagged one is flagged
        // now. Indexes past the flag list leave both updates on.
        const float frame = actionTimeline->currentTime * cacheFrameRate;
        const int cacheFrameIndex = frame > 0.0f && frame < 2147483520.0f ? static_cast<int>(frame) : 0;
        if (armature->_cacheFrameIndex == cacheFrameIndex) {
            isUpdateTimeline = false;
            isUpdateBoneTimeline = false;
        } else {
            armature->_cacheFrameIndex = cacheFrameIndex;
            auto& flags = const_cast<AnimationData*>(animationData)->frameCacheFlags;
            if (static_cast<std::size_t>(cacheFrameIndex) < flags.size()) {
                if (flags[static_cast<std::size_t>(cacheFrameIndex)]) {
                    isUpdateBoneTimeline = false;
                } else {
                    flags[static_cast<std::size_t>(cacheFrameIndex)] = true;
                }
            }
        }
    }
    if (isUpdateTimeline) {
        if (isUpdateBoneTimeline) {
            // Records are built lazily, from the current boneTimelines, on the first bone update
            // after they were released.
            if (!boneRecords.built) {
                BoneTimelineState::loadAll(boneTimelines, actionTimeline, boneRecords);
            }
            BoneTimelineState::updateAll(boneRecords, boneTimelines,
                                         TimelineState::readClock(*actionTimeline, *animationData), currentTime,
                                         effectiveWeight, layer, fadePhase != 0 || fadeStep != 0);
        }
        // Slot timelines run only while this state controls displays; fadeOut turns displayControl
        // off.
        if (displayControl) {
            for (TimelineState* timeline : slotTimelines) {
                const Slot* slot = static_cast<SlotTimelineState*>(timeline)->slot;
                if (!_isDisabled(*slot) && timeline->playPhase <= 0) {
                    timeline->update(currentTime);
                }
            }
        }
        for (TimelineState* timeline : constraintTimelines) {
            if (timeline->playPhase <= 0) {
                timeline->update(currentTime);
            }
        }
    }
    if (fadePhase == 0) {
        // Once the fade-in has finished, the setup-pose timelines are no longer needed. They are
        // removed from their lists (kind 0 bones, 1 slots, otherwise constraints) and pooled. With
        // no fade-in this happens right after the first update. Bone records are stored first
        // because boneTimelines changes.
        if (fadeStep > 0) {
            fadeStep = 0;
            _releaseBoneRecords();
            for (const auto& pose : poseTimelines) {
                std::vector<TimelineState*>& list =
                    pose.second == 0 ? boneTimelines : (pose.second == 1 ? slotTimelines : constraintTimelines);
                auto it = std::find(list.begin(), list.end(), pose.first);
                if (it != list.end()) {
                    list.erase(it);
                }
                pose.first->returnToPool();
            }
            poseTimelines.clear();
        }
        // autoFadeOutTime below 0 (the config default) never fades out; otherwise a completed
        // action timeline starts a fade-out that pauses the playhead.
        if (actionTimeline->playPhase > 0 && autoFadeOutTime >= 0.0f) {
            fadeOut(autoFadeOutTime, true);
        }
    }
}

void AnimationState::fadeOut(float fadeOutTime, bool pausePlayhead) {
    // Negative and NaN times both become 0.
    if (!(fadeOutTime > 0.0f)) {
        fadeOutTime = 0.0f;
    }
    // Clears the time-advance bit but keeps the playing bit.
    if (pausePlayhead) {
        playhead &= 2;
    }
    // During a fade-out already under way, a request that would take longer than the remaining
    // time is ignored; a shorter one re-times the fade below.
    if (fadePhase > 0) {
        if (fadeOutTime > fadeTotalTime - fadeElapsed) {
            return;
        }
    } else {
        fadePhase = 1;
        fadeStep = -1;
        // Progress must stay above zero for the division below.
        if (fadeOutTime <= 0.0f || fadeProgress <= 0.0f) {
            fadeProgress = 0.000001f;
        }
        // A bone timeline's fade-out touches only its pose, not the state in
        // the records.
        for (TimelineState* timeline : boneTimelines) {
            timeline->fadeOut();
        }
        for (TimelineState* timeline : slotTimelines) {
            timeline->fadeOut();
        }
    }
    displayControl = false;
    // The fade is re-timed so that it ends fadeOutTime from now, starting from the current
    // progress. Example: progress 0.5 and 0.3 s give fadeTotalTime 0.6 and fadeElapsed 0.3, so
    // progress continues from 0.5 and reaches 0 after 0.3 s. A progress at the minimum gives 0 and
    // 0, so the fade completes on the next advance.
    fadeTotalTime = fadeProgress > 0.000001f ? fadeOutTime / fadeProgress : 0.0f;
    fadeElapsed = fadeTotalTime * (1.0f - fadeProgress);
}

bool AnimationState::isPlaying() const {
    return (playhead & 2) != 0 && actionTimeline->playPhase <= 0;
}

bool AnimationState::isCompleted() const {
    return actionTimeline->playPhase > 0;
}

unsigned AnimationState::getCurrentPlayTimes() const {
    return actionTimeline->currentPlayTimes < 0 ? 0u : static_cast<unsigned>(actionTimeline->currentPlayTimes);
}

float AnimationState::getCurrentTime() const {
    return actionTimeline->currentTime;
}

void AnimationState::setCurrentTime(float value) {
    // Counts only passes already finished, leaving out a pass that has just completed.
    const int currentPlayTimes = actionTimeline->currentPlayTimes - (actionTimeline->playPhase > 0 ? 1 : 0);
    // Times outside [0, duration] are wrapped into the current pass. Example: duration 2 with one
    // pass done: 5 becomes 1 + 2 = 3, and -0.5 becomes 1.5. A zero duration pins the time to 0.
    if (value < 0.0f || duration < value) {
        if (duration > 0.0f) {
            value = static_cast<float>(std::fmod(static_cast<double>(value), static_cast<double>(duration))) +
                    static_cast<float>(currentPlayTimes) * duration;
            if (value < 0.0f) {
                value += duration;
            }
        } else {
            value = 0.0f;
        }
    }
    // On the final pass, a time equal to duration is kept just inside that pass rather than at its
    // end.
    if (playTimes > 0 && currentPlayTimes == static_cast<int>(playTimes) - 1 && value == duration) {
        value = duration - 0.000001f;
    }
    if (time == value) {
        return;
    }
    time = value;
    // Every other timeline is set to play phase -1 so it re-evaluates at the new time on the next
    // update. Bone records are stored because the bone timelines change state.
    actionTimeline->seek(time);
    if (zOrderTimeline != nullptr) {
        zOrderTimeline->playPhase = -1;
    }
    _releaseBoneRecords();
    for (TimelineState* timeline : boneTimelines) {
        timeline->playPhase = -1;
    }
    for (TimelineState* timeline : slotTimelines) {
        timeline->playPhase = -1;
    }
}

bool AnimationState::containsBoneMask(const std::string& boneName) const {
    return boneMask.empty() || std::find(boneMask.begin(), boneMask.end(), boneName) != boneMask.end();
}

void AnimationState::addBoneMask(const std::string& boneName, bool recursive) {
    // An unknown bone changes nothing and triggers no rebuild.
    if (armature->getBone(boneName) == nullptr) {
        return;
    }
    addMask(boneMask, armature, boneName, recursive);
    // 1 rebuilds only bone and slot timelines on the next advanceTime.
    timelineRebuild = 1;
}

void AnimationState::removeBoneMask(const std::string& boneName, bool recursive) {
    removeMask(boneMask, armature, boneName, recursive);
    // The rebuild is requested even when nothing was removed.
    timelineRebuild = 1;
}

void AnimationState::removeAllBoneMask() {
    boneMask.clear();
    timelineRebuild = 1;
}

// ---- Animation ------------------------------------------------------------------------

void Animation::onClear() {
    // States and the config return to their pools before the lists are cleared and the held data
    // files are released.
    for (AnimationState* state : animationStates) {
        state->returnToPool();
    }
    if (animationConfig != nullptr) {
        animationConfig->returnToPool();
    }
    timeScale = 1.0f;
    animationDirty = false;
    inheritedTimeScale = 1.0f;
    animationNames.clear();
    animationStates.clear();
    animations.clear();
    dataFileHolds.releaseAll();
    armature = nullptr;
    animationConfig = nullptr;
    lastAnimationState = nullptr;
}

void Animation::init(Armature* armatureValue) {
    if (armature != nullptr) {
        return;
    }
    armature = armatureValue;
    // One config object is borrowed for the player's lifetime and reused by play, fadeIn, the
    // gotoAnd* calls and getAnimationConfig.
    animationConfig = BaseObject::borrowObject<AnimationConfig>();
}

void Animation::setAnimations(const std::map<std::string, AnimationData*>& value) {
    // An identical map changes nothing.
    if (animations == value) {
        return;
    }
    animationNames.clear();
    animations.clear();
    // Every animation's data file is held, plus the file of each state still running, so a state
    // can outlive its entry in the map. assign replaces the previous holds.
    std::vector<DragonBonesData*> files;
    for (const auto& pair : value) {
        animationNames.push_back(pair.first);
        animations[pair.first] = pair.second;
        files.push_back(dataFileOf(pair.second));
    }
    // States still playing keep the file of their animation too.
    for (const AnimationState* state : animationStates) {
        files.push_back(dataFileOf(state->animationData));
    }
    dataFileHolds.assign(files);
}

void Animation::advanceTime(float passedTime) {
    // Time always flows forward here; direction comes from each state's timeScale.
    if (passedTime < 0.0f) {
        passedTime = -passedTime;
    }
    // A child that inherits animation multiplies in the parent's inheritedTimeScale. That is the
    // value from the parent's latest advanceTime, so it reflects this frame only if the parent
    // advanced first.
    inheritedTimeScale = timeScale;
    if (armature->inheritAnimation && armature->_parent != nullptr) {
        const Armature* parentArmature = armature->_parent->getArmature();
        if (parentArmature != nullptr && parentArmature->getAnimation() != nullptr) {
            inheritedTimeScale *= parentArmature->getAnimation()->inheritedTimeScale;
        }
    }
    if (inheritedTimeScale != 1.0f) {
        passedTime *= inheritedTimeScale;
    }
    const std::size_t count = animationStates.size();
    if (count == 1) {
        AnimationState* state = animationStates[0];
        // A finished fade-out is handed to the _dragonBones buffer, or pooled directly when there
        // is none, and the list becomes empty.
        if (state->fadePhase > 0 && state->fadeStep > 0) {
            if (armature->_dragonBones != nullptr) {
                armature->_dragonBones->bufferObject(state);
            } else {
                state->returnToPool();
            }
            animationStates.clear();
            lastAnimationState = nullptr;
        } else {
            const AnimationData* animationData = state->animationData;
            const float cacheFrameRate = animationData->cacheFrameRate;
            // After the set of states changes (animationDirty), the per-bone and per-slot cached
            // frame indices are refreshed once for this animation. Slots whose first raw display
            // comes from a skin other than the armature's default skin get none.
            if (animationDirty && cacheFrameRate > 0.0f) {
                animationDirty = false;
                auto* data = const_cast<AnimationData*>(animationData);
                for (Bone* bone : armature->getBones()) {
                    bone->_cachedFrameIndices = data->getBoneCachedFrameIndices(bone->getName());
                }
                const SkinData* defaultSkin = armature->getArmatureData()->defaultSkin;
                for (Slot* slot : armature->getSlots()) {
                    const auto* rawDisplayDatas = slot->_rawDisplayDatas;
                    if (rawDisplayDatas != nullptr && !rawDisplayDatas->empty() && (*rawDisplayDatas)[0] != nullptr &&
                        (*rawDisplayDatas)[0]->parent == defaultSkin) {
                        slot->_cachedFrameIndices = data->getSlotCachedFrameIndices(slot->getName());
                    } else {
                        slot->_cachedFrameIndices = nullptr;
                    }
                }
            }
            state->advanceTime(passedTime, cacheFrameRate);
        }
    } else if (count > 1) {
        // Finished states are dropped by compacting in place. Example: [A, B, C] with B finished:
        // A advances; B is removed (removed = 1); C moves to index 1 and advances; the list is cut
        // to [A, C].
        std::size_t removed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            AnimationState* state = animationStates[i];
            if (state->fadePhase > 0 && state->fadeStep > 0) {
                removed++;
                if (armature->_dragonBones != nullptr) {
                    armature->_dragonBones->bufferObject(state);
                } else {
                    state->returnToPool();
                }
                // The cache indices are refreshed once a single state remains.
                animationDirty = true;
                if (lastAnimationState == state) {
                    lastAnimationState = nullptr;
                }
            } else {
                if (removed > 0) {
                    animationStates[i - removed] = state;
                }
                state->advanceTime(passedTime, 0.0f);
            }
            if (i + 1 == count && removed > 0) {
                animationStates.resize(animationStates.size() - removed);
                // If the last-played state was removed, the last survivor becomes the last-played
                // state.
                if (lastAnimationState == nullptr && !animationStates.empty()) {
                    lastAnimationState = animationStates.back();
                }
            }
        }
        // Several states share the armature, so frame caching is off (rate 0 above) and the
        // armature's cache index is invalidated every frame.
        armature->_cacheFrameIndex = -1;
    } else {
        armature->_cacheFrameIndex = -1;
    }
}

void Animation::reset() {
    for (AnimationState* state : animationStates) {
        state->returnToPool();
    }
    animationDirty = false;
    // The shared config is cleared together with all states.
    animationConfig->clear();
    animationStates.clear();
    lastAnimationState = nullptr;
}

void Animation::stop(const std::string& animationName) {
    // With a name, only the newest state of that name stops (getState searches from the back); an
    // empty name stops every state.
    if (!animationName.empty()) {
        AnimationState* state = getState(animationName);
        if (state != nullptr) {
            state->stop();
        }
    } else {
        for (AnimationState* state : animationStates) {
            state->stop();
        }
    }
}

void Animation::_fadeOut(AnimationConfig* config) {
    // Only states already present are faded, because the new state is inserted after this call.
    // Single and any other modes fade nothing.
    switch (static_cast<AnimationFadeOutMode>(config->fadeOthersMode)) {
        case AnimationFadeOutMode::SameLayer:
            for (AnimationState* state : animationStates) {
                if (state->layer == config->layer) {
                    state->fadeOut(config->fadeOthersTime, config->pauseFadedOthers);
                }
            }
            break;
        case AnimationFadeOutMode::SameGroup:
            for (AnimationState* state : animationStates) {
                if (state->group == config->group) {
                    state->fadeOut(config->fadeOthersTime, config->pauseFadedOthers);
                }
            }
            break;
        case AnimationFadeOutMode::SameLayerAndGroup:
            for (AnimationState* state : animationStates) {
                if (state->layer == config->layer && state->group == config->group) {
                    state->fadeOut(config->fadeOthersTime, config->pauseFadedOthers);
                }
            }
            break;
        case AnimationFadeOutMode::All:
            for (AnimationState* state : animationStates) {
                state->fadeOut(config->fadeOthersTime, config->pauseFadedOthers);
            }
            break;
        default:
            break;
    }
}

AnimationState* Animation::playConfig(AnimationConfig* config) {
    // Returns null without a config or armature, and for a name with no animation data.
    if (config == nullptr || armature == nullptr) {
        return nullptr;
    }
    auto found = animations.find(config->animation);
    if (found == animations.end() || found->second == nullptr) {
        return nullptr;
    }
    const AnimationData* animationData = found->second;
    // In Single mode, a state already running this animation is returned as it is, without
    // restarting it.
    if (config->fadeOthersMode == static_cast<int>(AnimationFadeOutMode::Single)) {
        for (AnimationState* state : animationStates) {
            if (state->animationData == animationData) {
                return state;
            }
        }
    }
    // An unset fade-in is 0 when nothing is playing and the animation's own fade-in time
    // otherwise. Other states fade out over the same time unless fadeOthersTime was given.
    if (config->fadeInTime < 0.0f) {
        config->fadeInTime = animationStates.empty() ? 0.0f : animationData->fadeInTime;
    }
    if (config->fadeOthersTime < 0.0f) {
        config->fadeOthersTime = config->fadeInTime;
    }
    if (config->timeScale <= -100.0f) {
        config->timeScale = animationData->scale != 0.0f ? 1.0f / animationData->scale : 1.0f;
    }
    const float duration = animationData->duration;
    // Positions are wrapped into the clip. Example with duration 2: -0.5 becomes 1.5; -2 becomes 2
    // and then just below 2; 5 becomes 1; exactly 2 becomes just below 2. A sub-range is cut at
    // the clip end: position 1.5 with duration 1 keeps 0.5.
    if (animationData->frameCount > 1 && duration > 0.0f) {
        if (config->position < 0.0f) {
            // A negative start wraps inside the clip.
            config->position = duration + static_cast<float>(std::fmod(static_cast<double>(config->position),
                                                                       static_cast<double>(duration)));
            if (config->position >= duration) {
                config->position = duration - 0.000001f;
            }
        } else if (config->position == duration) {
            config->position -= 0.000001f;
        } else if (config->position > duration) {
            config->position = static_cast<float>(std::fmod(static_cast<double>(config->position),
                                                            static_cast<double>(duration)));
        }
        if (config->duration > 0.0f && config->position + config->duration > duration) {
            config->duration = duration - config->position;
        }
        if (config->playTimes < 0) {
            config->playTimes = static_cast<int>(animationData->playTimes);
        }
    } else {
        config->playTimes = 1;
        config->position = 0.0f;
        if (config->duration > 0.0f) {
            config->duration = 0.0f;
        }
    }
    // A zero duration becomes -1, which init reads as the whole clip starting at config->position.
    if (config->duration == 0.0f) {
        config->duration = -1.0f;
    }
    _fadeOut(config);

    auto* state = BaseObject::borrowObject<AnimationState>();
    state->init(armature, animationData, config);
    animationDirty = true;
    armature->_cacheFrameIndex = -1;
    // The list stays ordered by descending layer. A new state goes before the first state with a
    // lower layer, so it follows states of equal layer. Example: layers [2, 1, 0] plus a new 1
    // give [2, 1, new 1, 0].
    if (!animationStates.empty()) {
        bool added = false;
        for (std::size_t i = 0; i < animationStates.size(); ++i) {
            if (state->layer > animationStates[i]->layer) {
                added = true;
                animationStates.insert(animationStates.begin() + static_cast<std::ptrdiff_t>(i), state);
                break;
            }
        }
        if (!added) {
            animationStates.push_back(state);
        }
    } else {
        animationStates.push_back(state);
    }
    // Child armatures that inherit animation and have a same-named animation not yet running start
    // it too: default fade-in and play times, layer 0, no group, fade-out mode 3.
    for (Slot* slot : armature->getSlots()) {
        Armature* childArmature = slot->getChildArmature();
        if (childArmature != nullptr && childArmature->inheritAnimation &&
            childArmature->getAnimation()->hasAnimation(config->animation) &&
            childArmature->getAnimation()->getState(config->animation) == nullptr) {
            childArmature->getAnimation()->fadeIn(config->animation, -1.0f, -1, 0, "", 3);
        }
    }
    // With no fade-in, the armature is advanced by zero time at once.
    if (config->fadeInTime <= 0.0f) {
        armature->advanceTime(0.0f);
    }
    lastAnimationState = state;
    return state;
}

AnimationState* Animation::play(const std::string& animationName, int playTimes) {
    animationConfig->clear();
    animationConfig->resetToSetupPose = true;
    animationConfig->playTimes = playTimes;
    animationConfig->fadeInTime = 0.0f;
    animationConfig->animation = animationName;
    if (animationName.empty()) {
        // With no name, the last state resumes if it is paused and not completed; otherwise its
        // animation is played again. With no last state the armature's default animation plays,
        // and null is returned when there is none.
        if (lastAnimationState != nullptr && lastAnimationState->animationData != nullptr) {
            if (!lastAnimationState->isPlaying() && !lastAnimationState->isCompleted()) {
                lastAnimationState->play();
                return lastAnimationState;
            }
            animationConfig->animation = lastAnimationState->animationData->name;
        } else {
            const AnimationData* defaultAnimation = armature->getArmatureData()->defaultAnimation;
            if (defaultAnimation == nullptr) {
                return nullptr;
            }
            animationConfig->animation = defaultAnimation->name;
        }
    }
    // A name the player does not have plays nothing and answers null.
    return playConfig(animationConfig) != nullptr ? lastAnimationState : nullptr;
}

AnimationState* Animation::fadeIn(const std::string& animationName, float fadeInTime, int playTimes, int layer,
                                  const std::string& group, int fadeOutMode) {
    animationConfig->clear();
    animationConfig->fadeOthersMode = fadeOutMode;
    animationConfig->playTimes = playTimes;
    animationConfig->layer = layer;
    animationConfig->fadeInTime = fadeInTime;
    animationConfig->animation = animationName;
    animationConfig->group = group;
    return playConfig(animationConfig);
}

AnimationState* Animation::gotoAndPlayByTime(const std::string& animationName, float time, int playTimes) {
    animationConfig->clear();
    animationConfig->resetToSetupPose = true;
    animationConfig->playTimes = playTimes;
    animationConfig->position = time;
    animationConfig->fadeInTime = 0.0f;
    animationConfig->animation = animationName;
    return playConfig(animationConfig);
}

AnimationState* Animation::gotoAndPlayByFrame(const std::string& animationName, unsigned frame, int playTimes) {
    animationConfig->clear();
    animationConfig->resetToSetupPose = true;
    animationConfig->playTimes = playTimes;
    animationConfig->fadeInTime = 0.0f;
    animationConfig->animation = animationName;
    auto found = animations.find(animationName);
    // Frames map linearly onto time: frame 12 of a 24-frame, 1 s clip is position 0.5. A name
    // without data leaves the position unset, and playConfig then returns null.
    if (found != animations.end() && found->second != nullptr && found->second->frameCount > 0) {
        animationConfig->position =
            static_cast<float>(frame) * found->second->duration / static_cast<float>(found->second->frameCount);
    }
    return playConfig(animationConfig);
}

AnimationState* Animation::gotoAndPlayByProgress(const std::string& animationName, float progress, int playTimes) {
    animationConfig->clear();
    animationConfig->resetToSetupPose = true;
    animationConfig->playTimes = playTimes;
    animationConfig->fadeInTime = 0.0f;
    animationConfig->animation = animationName;
    auto found = animations.find(animationName);
    if (found != animations.end() && found->second != nullptr) {
        // Negative progress starts at 0. Progress above 1 is wrapped by playConfig: 1.25 of a 2 s
        // clip is 2.5, which becomes 0.5.
        animationConfig->position = (progress > 0.0f ? progress : 0.0f) * found->second->duration;
    }
    return playConfig(animationConfig);
}

AnimationState* Animation::gotoAndStopByTime(const std::string& animationName, float time) {
    // Plays once from the requested time, then stops the new state.
    AnimationState* state = gotoAndPlayByTime(animationName, time, 1);
    if (state != nullptr) {
        state->stop();
    }
    return state;
}

AnimationState* Animation::gotoAndStopByFrame(const std::string& animationName, unsigned frame) {
    AnimationState* state = gotoAndPlayByFrame(animationName, frame, 1);
    if (state != nullptr) {
        state->stop();
    }
    return state;
}

AnimationState* Animation::gotoAndStopByProgress(const std::string& animationName, float progress) {
    AnimationState* state = gotoAndPlayByProgress(animationName, progress, 1);
    if (state != nullptr) {
        state->stop();
    }
    return state;
}

AnimationState* Animation::getState(const std::string& animationName) const {
    // Searches from the back, so among states of the same name the most recently inserted one at
    // the end of the list is found.
    for (auto it = animationStates.rbegin(); it != animationStates.rend(); ++it) {
        if ((*it)->name == animationName) {
            return *it;
        }
    }
    return nullptr;
}

bool Animation::hasAnimation(const std::string& animationName) const {
    return animations.count(animationName) != 0;
}

bool Animation::isPlaying() const {
    for (const AnimationState* state : animationStates) {
        if (state->isPlaying()) {
            return true;
        }
    }
    return false;
}

bool Animation::isCompleted() const {
    // An empty player is not completed.
    if (animationStates.empty()) {
        return false;
    }
    for (const AnimationState* state : animationStates) {
        if (!state->isCompleted()) {
            return false;
        }
    }
    return true;
}

const std::string& Animation::getLastAnimationName() const {
    // The static empty string gives a reference that stays valid when no state is held.
    static const std::string empty;
    return lastAnimationState != nullptr ? lastAnimationState->name : empty;
}

AnimationConfig* Animation::getAnimationConfig() {
    // The shared config is cleared before it is handed out, and play, fadeIn and the gotoAnd*
    // calls clear it again. A caller should pass it to playConfig before calling any of those.
    animationConfig->clear();
    return animationConfig;
}

}  // namespace dragonBones
