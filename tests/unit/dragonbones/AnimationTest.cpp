// The animation player, animation states and timeline states: events one
// frame later, fades and layers, curves and easing, timelines writing bones,
// slots and constraints, frame caches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ArmatureTestSupport.h"
#include "BinaryConverter.h"
#include "DragonBonesTestSupport.h"
#include "editor-support/dragonbones/animation/TimelineState.h"
#include "editor-support/dragonbones/parser/BinaryDataParser.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"

using namespace dragonBones;
using dbtest::DataHolder;
using dbtest::Scene;
using dbtest::TestSlot;

namespace {

const float kFrame = 1.0f / 24.0f;

// Two animations that hold bone "b" at x 10 and x 20, one of two seconds.
const char* kTwoPoses = R"({"version":"5.5","frameRate":24,"armature":[{"name":"a",
    "bone":[{"name":"b"},{"name":"c","parent":"b"},{"name":"d","parent":"c"},{"name":"e"}],
    "slot":[{"name":"s","parent":"b"}],
    "animation":[
      {"name":"ten","duration":48,"bone":[{"name":"b","translateFrame":[{"x":10}]}]},
      {"name":"twenty","duration":48,"bone":[{"name":"b","translateFrame":[{"x":20}]}]}]}]})";

TEST(DragonBonesAnimation, CurveAndEasingValues) {
    const int16_t samples[] = {2500, 7500};
    EXPECT_FLOAT_EQ(TweenTimelineState::getCurveValue(0.5f, samples, 2), 0.5f);
    EXPECT_EQ(TweenTimelineState::getCurveValue(-1.0f, samples, 2), 0.0f);
    EXPECT_EQ(TweenTimelineState::getCurveValue(1.0f, samples, 2), 1.0f);
    EXPECT_FLOAT_EQ(TweenTimelineState::getEasingValue(3, 0.5f, 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(TweenTimelineState::getEasingValue(3, 0.5f, 0.5f), 0.375f);
    EXPECT_FLOAT_EQ(TweenTimelineState::getEasingValue(4, 0.5f, 1.0f), 0.75f);
    EXPECT_NEAR(TweenTimelineState::getEasingValue(5, 0.5f, 1.0f), 0.5f, 1e-6);
}

TEST(DragonBonesAnimation, EventsAreDispatchedOneFrameLater) {
    DataHolder holder(dbtest::readFixture("hero_ske.json"));
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* hero = scene.build(holder.data, "hero");
    scene.runtime.getClock()->add(hero);
    scene.runtime.advanceTime(0.0f);
    scene.events.clear();
    AnimationState* walk = hero->getAnimation()->play("walk", 1);
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(scene.events.empty());  // queued, not dispatched
    scene.runtime.advanceTime(kFrame);
    std::vector<std::string> types;
    for (const auto& e : scene.events) {
        if (e.armature == "hero") {
            types.push_back(e.type + ":" + e.name);
        }
    }
    EXPECT_NE(std::find(types.begin(), types.end(), "start:"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "frameEvent:step"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "frameEvent:flash"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "soundEvent:footstep"), types.end());

    // Frame 5 holds the sound: it reaches the proxy and the event manager.
    scene.events.clear();
    for (int i = 0; i < 5; ++i) {
        scene.runtime.advanceTime(kFrame);
    }
    scene.runtime.advanceTime(0.0f);
    bool sound = false;
    for (const auto& e : scene.events) {
        sound = sound || (e.type == "soundEvent" && e.name == "footstep");
    }
    EXPECT_TRUE(sound);
    ASSERT_FALSE(scene.managerEvents.empty());
    EXPECT_EQ(scene.managerEvents.back().name, "footstep");

    // The single play completes with loopComplete and complete.
    scene.events.clear();
    for (int i = 0; i < 8; ++i) {
        scene.runtime.advanceTime(kFrame);
    }
    scene.runtime.advanceTime(0.0f);
    bool loop = false, complete = false;
    for (const auto& e : scene.events) {
        loop = loop || (e.type == "loopComplete" && e.armature == "hero");
        complete = complete || (e.type == "complete" && e.armature == "hero");
    }
    EXPECT_TRUE(loop);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(walk->isCompleted());
    EXPECT_FALSE(hero->getAnimation()->isPlaying());
}

TEST(DragonBonesAnimation, LayersAndWeightsBlendBonePoses) {
    DataHolder holder(kTwoPoses);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* armature = scene.build(holder.data, "a");
    Animation* animation = armature->getAnimation();
    AnimationConfig* config = animation->getAnimationConfig();
    config->animation = "ten";
    config->layer = 1;
    config->weight = 0.6f;
    config->fadeInTime = 0.0f;
    config->fadeOthersMode = 0;
    animation->playConfig(config);
    config = animation->getAnimationConfig();
    config->animation = "twenty";
    config->layer = 0;
    config->weight = 1.0f;
    config->fadeInTime = 0.0f;
    config->fadeOthersMode = 0;
    animation->playConfig(config);
    ASSERT_EQ(animation->getStates().size(), 2u);
    EXPECT_EQ(animation->getStates()[0]->name, "ten");  // higher layer first
    armature->advanceTime(kFrame);
    armature->advanceTime(kFrame);
    EXPECT_NEAR(armature->getBone("b")->animationPose.x, 0.6f * 10 + 0.4f * 20, 1e-4);

    // Same layer: 0.6 and 0.4 add up.
    animation->reset();
    for (auto pair : {std::make_pair("ten", 0.6f), std::make_pair("twenty", 0.4f)}) {
        config = animation->getAnimationConfig();
        config->animation = pair.first;
        config->weight = pair.second;
        config->fadeInTime = 0.0f;
        config->fadeOthersMode = 0;
        animation->playConfig(config);
    }
    armature->advanceTime(kFrame);
    armature->advanceTime(kFrame);
    EXPECT_NEAR(armature->getBone("b")->animationPose.x, 0.6f * 10 + 0.4f * 20, 1e-4);
}

TEST(DragonBonesAnimation, FadesReplaceStatesAndSendEvents) {
    DataHolder holder(kTwoPoses);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* armature = scene.build(holder.data, "a");
    Animation* animation = armature->getAnimation();
    AnimationState* first = animation->play("ten");
    AnimationState* second = animation->play("ten");
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->isFadeOut());
    armature->advanceTime(kFrame);
    armature->advanceTime(kFrame);
    ASSERT_EQ(animation->getStates().size(), 1u);
    EXPECT_EQ(animation->getStates()[0], second);
    EXPECT_EQ(animation->fadeIn("ten", 0.2f, -1, 0, "", 5), second);

    // A cross-fade over 0.5 s moves the pose gradually and sends fade events.
    scene.events.clear();
    AnimationState* twenty = animation->fadeIn("twenty", 0.5f, -1, 0, "", 4);
    ASSERT_NE(twenty, nullptr);
    armature->advanceTime(0.25f);
    const float halfway = armature->getBone("b")->animationPose.x;
    EXPECT_GT(halfway, 10.0f);
    EXPECT_LT(halfway, 20.0f);
    for (int i = 0; i < 4; ++i) {
        armature->advanceTime(0.25f);
    }
    EXPECT_NEAR(armature->getBone("b")->animationPose.x, 20.0f, 1e-4);
    EXPECT_EQ(animation->getStates().size(), 1u);
    scene.runtime.advanceTime(0.0f);
    std::vector<std::string> types;
    for (const auto& e : scene.events) {
        types.push_back(e.type + ":" + e.animation);
    }
    for (const char* expected : {"fadeIn:twenty", "fadeInComplete:twenty", "fadeOut:ten", "fadeOutComplete:ten"}) {
        EXPECT_NE(std::find(types.begin(), types.end(), expected), types.end()) << expected << " in " << ::testing::PrintToString(types);
    }
}

TEST(DragonBonesAnimation, PositionsTimeScalesAndSeeking) {
    DataHolder holder(kTwoPoses);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* armature = scene.build(holder.data, "a");
    Animation* animation = armature->getAnimation();
    // A negative start wraps inside the clip.
    AnimationState* state = animation->gotoAndPlayByTime("ten", -0.5f, 0);
    ASSERT_NE(state, nullptr);
    EXPECT_NEAR(state->getCurrentTime(), 1.5f, 1e-5);
    state = animation->gotoAndStopByProgress("ten", 1.0f);
    EXPECT_NEAR(state->getCurrentTime(), 2.0f - 0.000001f, 1e-6);
    EXPECT_FALSE(state->isPlaying());

    AnimationConfig* config = animation->getAnimationConfig();
    config->animation = "ten";
    config->timeScale = -1.0f;
    state = animation->playConfig(config);
    EXPECT_NEAR(state->time, -0.000001f, 1e-9);

    state = animation->gotoAndPlayByTime("ten", 0.0f, 3);
    armature->advanceTime(2.5f);  // second loop
    state->setCurrentTime(2.25f);
    EXPECT_NEAR(state->time, 2.25f, 1e-5);
    EXPECT_NEAR(state->getCurrentTime(), 0.25f, 1e-5);
    state->setCurrentTime(-0.5f);  // wraps into the current (second) loop
    EXPECT_NEAR(state->time, 1.5f, 1e-5);

    EXPECT_EQ(animation->play("missing"), nullptr);
    EXPECT_EQ(animation->gotoAndPlayByFrame("ten", 12, 1)->getCurrentTime(), 0.5f);
}

// Bone timelines with a clock of their own (a timeline scale, or a single
// key frame) next to ones that follow the animation's clock: a timeline at
// scale 0.5 runs twice as fast, and poses bit for bit as the same keys do in
// an animation state played at time scale 2; a single key holds its value.
TEST(DragonBonesAnimation, TimelinesWithTheirOwnClockKeepIt) {
    const char* text = R"({"version":"5.5","frameRate":24,"armature":[{"name":"a",
        "bone":[{"name":"plain"},{"name":"fast"},{"name":"held"}],
        "animation":[{"name":"walk","duration":24,"playTimes":0,"bone":[
          {"name":"plain","translateFrame":[{"duration":12,"tweenEasing":0,"x":0},
            {"duration":12,"curve":[0.3,0,0.7,1],"x":24,"y":3},{"duration":0,"x":0}]},
          {"name":"fast","scale":0.5,"translateFrame":[{"duration":12,"tweenEasing":0,"x":0},
            {"duration":12,"curve":[0.3,0,0.7,1],"x":24,"y":3},{"duration":0,"x":0}]},
          {"name":"held","translateFrame":[{"x":7,"y":-2}]}]}]}]})";
    DataHolder holder(text);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* mixed = scene.build(holder.data, "a");
    Armature* doubled = scene.build(holder.data, "a");
    mixed->getAnimation()->play("walk");
    doubled->getAnimation()->play("walk")->timeScale = 2.0f;
    const Bone* fast = mixed->getBone("fast");
    const Bone* plain = mixed->getBone("plain");
    const Bone* held = mixed->getBone("held");
    const Bone* reference = doubled->getBone("plain");
    int differing = 0;
    for (int f = 0; f < 60; ++f) {
        mixed->advanceTime(kFrame * 0.7f);
        doubled->advanceTime(kFrame * 0.7f);
        SCOPED_TRACE(f);
        EXPECT_EQ(fast->animationPose.x, reference->animationPose.x);
        EXPECT_EQ(fast->animationPose.y, reference->animationPose.y);
        EXPECT_EQ(held->animationPose.x, 7.0f);
        EXPECT_EQ(held->animationPose.y, -2.0f);
        differing += plain->animationPose.x != fast->animationPose.x ? 1 : 0;
    }
    // The two clocks did run apart.
    EXPECT_GT(differing, 50);
}

TEST(DragonBonesAnimation, BoneMasks) {
    DataHolder holder(kTwoPoses);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* armature = scene.build(holder.data, "a");
    AnimationState* state = armature->getAnimation()->play("ten");
    state->removeBoneMask("c", true);
    EXPECT_EQ(state->boneMask, (std::vector<std::string>{"b", "e"}));
    state->removeAllBoneMask();
    state->addBoneMask("c", true);
    EXPECT_EQ(state->boneMask, (std::vector<std::string>{"c", "d"}));
    state->addBoneMask("nope", true);
    EXPECT_EQ(state->boneMask.size(), 2u);
    EXPECT_TRUE(state->containsBoneMask("d"));
    EXPECT_FALSE(state->containsBoneMask("b"));
    // The masked-out bone keeps no timeline after the rebuild.
    armature->advanceTime(kFrame);
    for (TimelineState* timeline : state->boneTimelines) {
        EXPECT_NE(static_cast<BoneTimelineState*>(timeline)->bone->getName(), "b");
    }
}

TEST(DragonBonesAnimation, WeightZeroStillFadesButRunsNoTimeline) {
    DataHolder holder(dbtest::readFixture("hero_ske.json"));
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* hero = scene.build(holder.data, "hero");
    scene.runtime.advanceTime(0.0f);
    scene.events.clear();
    AnimationConfig* config = hero->getAnimation()->getAnimationConfig();
    config->animation = "walk";
    config->weight = 0.0f;
    hero->getAnimation()->playConfig(config);
    hero->advanceTime(kFrame);
    scene.runtime.advanceTime(0.0f);
    for (const auto& e : scene.events) {
        EXPECT_NE(e.type, "frameEvent");
        EXPECT_NE(e.type, "start");
    }
}

TEST(DragonBonesAnimation, SlotTimelinesWriteDisplayColourAndDeform) {
    DataHolder holder(dbtest::readFixture("hero_ske.json"));
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* hero = scene.build(holder.data, "hero");
    hero->getAnimation()->play("walk");
    auto* body = static_cast<TestSlot*>(hero->getSlot("body"));
    // Colour key frame 0: aM 50, rM 5 (tweening to the default).
    EXPECT_NEAR(body->_colorTransform.alphaMultiplier, 0.5f, 1e-6);
    EXPECT_NEAR(body->_colorTransform.redMultiplier, 0.04f, 1e-6);  // 5 % is stored as 4
    for (int i = 0; i < 5; ++i) {
        hero->advanceTime(kFrame);
    }
    EXPECT_NEAR(body->_colorTransform.alphaMultiplier, 1.0f, 1e-5);
    // Display index key frame at 5: the weapon slot shows nothing (null entry).
    Slot* weapon = hero->getSlot("weapon");
    EXPECT_EQ(weapon->getDisplayIndex(), 1);
    EXPECT_EQ(weapon->getChildArmature(), nullptr);
    // Deform: frame 5 holds offsets from position 2 on (weighted: converted).
    auto* arm = static_cast<TestSlot*>(hero->getSlot("arm"));
    float sum = 0.0f;
    for (float v : arm->_deformVertices->vertices) {
        sum += std::fabs(v);
    }
    EXPECT_GT(sum, 0.0f);
    // IK key frame 5: weight 0.56, bend false.
    auto* ik = static_cast<IKConstraint*>(hero->_constraints[0]);
    EXPECT_NEAR(ik->_weight, 0.56f, 1e-5);
    EXPECT_FALSE(ik->_bendPositive);
    // Z-order key frame 0 put slot 1 before slot 0; key frame 5 restores.
    EXPECT_EQ(hero->getSlots()[0]->getName(), "body");
}

TEST(DragonBonesAnimation, RepeatedCacheFrameUpdatesNothing) {
    DataHolder holder(kTwoPoses);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* armature = scene.build(holder.data, "a");
    armature->setCacheFrameRate(24);
    EXPECT_EQ(armature->getCacheFrameRate(), 24u);
    armature->getAnimation()->play("ten");
    armature->advanceTime(kFrame);
    armature->advanceTime(kFrame * 0.1f);
    auto* slot = static_cast<TestSlot*>(armature->getSlot("s"));
    const int transforms = slot->transforms;
    const Matrix before = armature->getBone("b")->globalTransformMatrix;
    armature->advanceTime(kFrame * 0.1f);  // still the same cache frame
    EXPECT_EQ(slot->transforms, transforms);
    EXPECT_EQ(armature->getBone("b")->globalTransformMatrix.tx, before.tx);
    EXPECT_FALSE(holder.data->cacheFrameRecords.empty());
    const AnimationData* ten = holder.data->getArmature("a")->getAnimation("ten");
    EXPECT_TRUE(ten->frameCacheFlags[1]);
}

// A loop of one second: the key frame at 0.5 s tweens back to the first key
// frame over the rest of the clip. Each timeline is the last one its file
// writes, so its last linear record ends the key-frame records.
TEST(DragonBonesAnimation, LastKeyFrameOfALoopTweensBackToTheFirst) {
    struct Case {
        const char* what;
        const char* animation;
        bool binary;
    };
    const char* rotate = R"({"name":"spin","duration":24,"playTimes":0,"bone":[{"name":"b",
        "rotateFrame":[{"duration":12,"tweenEasing":0,"rotate":0},{"duration":12,"tweenEasing":0,"rotate":90}]}]})";
    const char* colour = R"({"name":"spin","duration":24,"playTimes":0,"slot":[{"name":"s1",
        "colorFrame":[{"duration":12,"tweenEasing":0,"value":{"aM":100,"rO":0}},
                      {"duration":12,"tweenEasing":0,"value":{"aM":0,"rO":100}}]}]})";
    const Case cases[] = {{"rotate json", rotate, false},
                          {"rotate binary", rotate, true},
                          {"colour json", colour, false},
                          {"colour binary", colour, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string json = dbtest::skeleton(c.animation);
        DragonBonesData* data = nullptr;
        if (c.binary) {
            dbtest::BinaryImage image;
            ASSERT_TRUE(dbtest::toBinary(json, image));
            BinaryDataParser parser;
            data = parser.parseDragonBonesData(image.bytes.data(), image.bytes.size(), 1.0f);
        } else {
            JSONDataParser parser;
            data = parser.parseDragonBonesData(json.c_str());
        }
        ASSERT_NE(data, nullptr);
        {
            Scene scene;
            Armature* armature = scene.build(data, "a");
            scene.runtime.getClock()->add(armature);
            armature->getAnimation()->play("spin");
            auto* slot = static_cast<TestSlot*>(armature->getSlot("s1"));
            float time = 0.0f;
            for (int step = 1; step <= 16; ++step) {
                scene.runtime.advanceTime(0.125f);
                time += 0.125f;
                // 0 -> 1 over the first half of each pass, 1 -> 0 over the second.
                const float phase = std::fmod(time, 1.0f);
                const float along = phase <= 0.5f ? phase * 2.0f : 2.0f - phase * 2.0f;
                if (c.animation == rotate) {
                    EXPECT_NEAR(armature->getBone("b")->animationPose.rotation, along * Transform::PI * 0.5f, 1e-4)
                        << "at " << time;
                } else {
                    EXPECT_NEAR(slot->_colorTransform.alphaMultiplier, 1.0f - along, 1e-4) << "at " << time;
                    EXPECT_NEAR(slot->_colorTransform.redOffset, static_cast<int>(along * 100.0f), 1) << "at " << time;
                }
            }
        }
        data->returnToPool();
    }
}

}  // namespace

namespace {

// A walk that tweens "b" and "c" over several key frames (with a curve and an
// easing) and a run that holds them; "d" and "e" have no timelines.
const char* kWalkAndRun = R"({"version":"5.5","frameRate":24,"armature":[{"name":"a",
    "bone":[{"name":"b"},{"name":"c","parent":"b"},{"name":"d","parent":"c"},{"name":"e"}],
    "animation":[
      {"name":"walk","duration":24,"playTimes":0,"bone":[
        {"name":"b","translateFrame":[{"duration":8,"tweenEasing":0,"x":0},
          {"duration":8,"curve":[0.3,0,0.7,1],"x":30,"y":4},{"duration":8,"tweenEasing":0.5,"x":12},
          {"duration":0,"x":0}],
         "rotateFrame":[{"duration":12,"tweenEasing":0,"rotate":0},{"duration":12,"tweenEasing":0,"rotate":40},
          {"duration":0,"rotate":0}]},
        {"name":"c","scaleFrame":[{"duration":6,"tweenEasing":0,"x":1},{"duration":18,"tweenEasing":0,"x":1.5,"y":0.5},
          {"duration":0,"x":1}]}]},
      {"name":"run","duration":12,"playTimes":0,"bone":[
        {"name":"b","translateFrame":[{"x":-5,"y":9}]},{"name":"c","rotateFrame":[{"rotate":-30}]}]}]}]})";

// Every bone's animation pose, in bone order.
std::vector<float> posesOf(Armature* armature) {
    std::vector<float> values;
    for (Bone* bone : armature->getBones()) {
        const Transform& p = bone->animationPose;
        values.insert(values.end(), {p.x, p.y, p.rotation, p.skew, p.scaleX, p.scaleY});
    }
    return values;
}

void advance(Armature* armature, int frames) {
    for (int f = 0; f < frames; ++f) {
        armature->advanceTime(kFrame * 0.9f);
    }
}

}  // namespace

// What a state changes about its bone timelines between frames (seeking,
// its bone mask, dropping the setup-pose timelines once faded in, going back
// to the pool and coming out again) reaches the next frame: the poses equal
// those of a state built fresh at the same point.
TEST(DragonBonesAnimation, SeekingAFinishedStatePlaysItAgain) {
    DataHolder holder(kWalkAndRun);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* played = scene.build(holder.data, "a");
    Armature* fresh = scene.build(holder.data, "a");
    AnimationState* finished = played->getAnimation()->play("walk", 1);
    advance(played, 40);
    ASSERT_TRUE(finished->isCompleted());
    const std::vector<float> atTheEnd = posesOf(played);
    finished->setCurrentTime(0.3f);
    played->advanceTime(0.0f);
    fresh->getAnimation()->play("walk", 1)->setCurrentTime(0.3f);
    fresh->advanceTime(0.0f);
    EXPECT_EQ(posesOf(played), posesOf(fresh));
    EXPECT_NE(posesOf(played), atTheEnd);
}

TEST(DragonBonesAnimation, WideningTheBoneMaskAnimatesTheAddedBones) {
    DataHolder holder(kWalkAndRun);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* masked = scene.build(holder.data, "a");
    Armature* fresh = scene.build(holder.data, "a");
    AnimationState* state = masked->getAnimation()->play("walk");
    state->addBoneMask("c", false);
    fresh->getAnimation()->play("walk");
    advance(masked, 5);
    advance(fresh, 5);
    EXPECT_EQ(masked->getBone("b")->animationPose.x, 0.0f);
    state->removeAllBoneMask();
    for (int f = 0; f < 8; ++f) {
        SCOPED_TRACE(f);
        advance(masked, 1);
        advance(fresh, 1);
        EXPECT_EQ(posesOf(masked), posesOf(fresh));
    }
    // And narrowing it again leaves the dropped bone where it was.
    state->addBoneMask("c", false);
    const float held = masked->getBone("b")->animationPose.x;
    advance(masked, 3);
    EXPECT_EQ(masked->getBone("b")->animationPose.x, held);
}

TEST(DragonBonesAnimation, SetupPoseTimelinesStopOnceFadedIn) {
    DataHolder holder(kWalkAndRun);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* faded = scene.build(holder.data, "a");
    Armature* fresh = scene.build(holder.data, "a");
    AnimationConfig* config = faded->getAnimation()->getAnimationConfig();
    config->animation = "walk";
    config->fadeInTime = 0.2f;
    config->pauseDuringFadeIn = false;  // the clock runs as the fresh state's does
    AnimationState* state = faded->getAnimation()->playConfig(config);
    fresh->getAnimation()->play("walk");
    advance(faded, 10);
    advance(fresh, 10);
    ASSERT_TRUE(state->isFadeComplete());
    // Nothing animates "d" any more: a value put there stays.
    faded->getBone("d")->animationPose.x = 5.0f;
    fresh->getBone("d")->animationPose.x = 5.0f;
    advance(faded, 2);
    advance(fresh, 2);
    EXPECT_EQ(posesOf(faded), posesOf(fresh));
    EXPECT_EQ(faded->getBone("d")->animationPose.x, 5.0f);
}

TEST(DragonBonesAnimation, AStateFromThePoolStartsClean) {
    DataHolder holder(kWalkAndRun);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    Armature* reused = scene.build(holder.data, "a");
    Armature* fresh = scene.build(holder.data, "a");
    AnimationState* first = reused->getAnimation()->play("walk");
    advance(reused, 5);
    reused->getAnimation()->play("run");
    advance(reused, 2);
    scene.runtime.advanceTime(0.0f);  // the faded-out walk goes back to the pool
    ASSERT_TRUE(first->isInPool);
    AnimationState* again = reused->getAnimation()->play("walk");
    EXPECT_EQ(again, first);  // the pool hands the same object out again
    fresh->getAnimation()->play("walk");
    for (int f = 0; f < 6; ++f) {
        advance(reused, 1);
        advance(fresh, 1);
        SCOPED_TRACE(f);
        if (f >= 1) {  // the run fades out within the first frame
            EXPECT_EQ(posesOf(reused), posesOf(fresh));
        }
    }
}
