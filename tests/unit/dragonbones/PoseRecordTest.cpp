// A long recorded run: 20 armatures over 300 frames with layered plays,
// fades, seeks, time scales and the frame cache, every bone's local and world
// values and every slot's world matrix folded into one hash per armature.
// The hashes were recorded from the runtime before its update loops were
// reorganised for speed: any change in any pose bit shows up here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "unit/dragonbones/ArmatureTestSupport.h"

using namespace dbtest;

namespace {

// kChain counts root and b1 to b6; with side and loose each armature has kChain + 2 = 9 bones,
// which the test checks.
constexpr int kChain = 7;
constexpr int kArmatures = 20;
constexpr int kFrames = 300;

// A chain of seven bones with a branch, one slot per bone, and four
// animations mixing every bone timeline kind, curves and easings.
std::string skeleton() {
    std::string bones = R"({"name":"root"})";
    std::string slots;
    // Each chain bone i hangs off the one before (b1 off root), with y = i % 3 and skX = skY = 5i,
    // except b4, whose skY gets 7 more (20 against 27), so only b4 is skewed; b3 alone has scX
    // 1.5.
    for (int i = 1; i < kChain; ++i) {
        bones += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":")" +
                 (i == 1 ? std::string("root") : "b" + std::to_string(i - 1)) +
                 R"(","length":12,"transform":{"x":12,"y":)" + std::to_string(i % 3) + R"(,"skX":)" +
                 std::to_string(i * 5) + R"(,"skY":)" + std::to_string(i * 5 + (i == 4 ? 7 : 0)) +
                 R"(,"scX":)" + (i == 3 ? "1.5" : "1") + "}}";
    }
    // side ignores its parent's scale and loose ignores rotation and translation, so the
    // non-inherited paths are exercised too.
    bones += R"(,{"name":"side","parent":"b2","inheritScale":false,"transform":{"x":4,"y":-6,"skX":30,"skY":30}})";
    bones += R"(,{"name":"loose","parent":"b3","inheritRotation":false,"inheritTranslation":false,"transform":{"x":2}})";
    // names fixes slot order: slot si sits on names[i], so s0 is on root, s1 on side, s2 on loose
    // and s3 on b1, the slot the slot timelines below drive.
    std::vector<std::string> names = {"root", "side", "loose"};
    for (int i = 1; i < kChain; ++i) {
        names.push_back("b" + std::to_string(i));
    }
    std::string skins;
    for (std::size_t i = 0; i < names.size(); ++i) {
        slots += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","parent":")" + names[i] +
                 R"("})";
        // Every slot gets two displays, so the display index 1 used by the display frames exists.
        skins += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) +
                 R"(","display":[{"name":"img","transform":{"x":1,"skX":10,"skY":10}},{"name":"alt"}]})";
    }
    // Each bone timeline mixes linear, curved and eased tweens; seed shifts the translation values
    // and the skew, and the rotation keys sit at -170 and 160, on both sides of 180.
    auto boneTimeline = [](const std::string& bone, int seed) {
        const std::string s = std::to_string(seed);
        return R"({"name":")" + bone +
               R"(","translateFrame":[{"duration":6,"tweenEasing":0,"x":)" + s + R"(,"y":-2},)"
               R"({"duration":9,"curve":[0.2,0,0.8,1],"x":-3,"y":)" + s + R"(},)"
               R"({"duration":5,"tweenEasing":0.5,"x":1},{"duration":0,"x":)" + s + R"(,"y":-2}],)"
               R"("rotateFrame":[{"duration":8,"tweenEasing":-0.7,"rotate":-170},{"duration":12,"tweenEasing":0,"rotate":160,"skew":)" +
               s + R"(},{"duration":0,"rotate":-170}],)"
               R"("scaleFrame":[{"duration":10,"tweenEasing":2,"x":1.2,"y":0.9},{"duration":10,"tweenEasing":0,"x":0.8},{"duration":0,"x":1.2,"y":0.9}]})";
    };
    std::string walk, run, wave, hop;
    // walk animates all nine bones with seed i; run takes the even indices, root, loose, b2, b4
    // and b6, with seeds 3i + 1, that is 1, 7, 13, 19 and 25.
    for (std::size_t i = 0; i < names.size(); ++i) {
        walk += std::string(i ? "," : "") + boneTimeline(names[i], static_cast<int>(i));
        if (i % 2 == 0) {
            run += std::string(run.empty() ? "" : ",") + boneTimeline(names[i], static_cast<int>(i * 3 + 1));
        }
    }
    wave = R"({"name":"b4","rotateFrame":[{"duration":4,"tweenEasing":0,"rotate":20},{"duration":4,"tweenEasing":0,"rotate":-20},{"duration":0,"rotate":20}]},)"
           R"({"name":"b5","translateFrame":[{"duration":3,"curve":[0.5,0,0.5,1],"x":5},{"duration":5,"x":-5},{"duration":0,"x":5}]})";
    hop = R"({"name":"root","translateFrame":[{"duration":7,"tweenEasing":0,"y":0},{"duration":7,"tweenEasing":0,"y":-30},{"duration":0,"y":0}]})";
    const std::string slotTimelines =
        R"("slot":[{"name":"s3","displayFrame":[{"duration":5,"value":1},{"duration":5,"value":0}],)"
        R"("colorFrame":[{"duration":10,"tweenEasing":0,"value":{"aM":50,"rM":20}},{"duration":0,"value":{}}]}])";
    // Only walk carries the slot timelines, so only armatures playing walk change s3's display and
    // colour.
    return R"({"version":"5.5","frameRate":24,"armature":[{"name":"a","bone":[)" + bones + R"(],"slot":[)" + slots +
           R"(],"skin":[{"slot":[)" + skins + R"(]}],"animation":[)" + R"({"name":"walk","duration":20,"playTimes":0,"bone":[)" +
           walk + "]," + slotTimelines + R"(},{"name":"run","duration":20,"playTimes":0,"bone":[)" + run +
           R"(]},{"name":"wave","duration":8,"playTimes":3,"bone":[)" + wave +
           R"(]},{"name":"hop","duration":14,"playTimes":2,"bone":[)" + hop + "]}]}]}";
}

// Folds the raw bits of each float one byte at a time, low byte first, by XOR then multiply, so 0
// and -0 differ, a single changed bit changes the result, and the order of add calls matters.
struct Hash {
    uint64_t value = 1469598103934665603ull;
    void add(float f) {
        uint32_t bits = 0;
        // memcpy copies the float's bits into the integer without breaking aliasing rules.
        std::memcpy(&bits, &f, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            value ^= (bits >> (8 * i)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
    void add(const Transform& t) {
        for (float f : {t.x, t.y, t.skew, t.rotation, t.scaleX, t.scaleY}) {
            add(f);
        }
    }
    void add(const Matrix& m) {
        for (float f : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
            add(f);
        }
    }
};

// Bones and slots are taken in the armature's own list order, so the hash also pins that order;
// the display index goes in as a float through the same byte fold.
void foldPose(Armature* armature, Hash& hash) {
    for (Bone* bone : armature->getBones()) {
        hash.add(bone->animationPose);
        hash.add(bone->global);
        hash.add(bone->globalTransformMatrix);
    }
    for (Slot* slot : armature->getSlots()) {
        hash.add(slot->globalTransformMatrix);
        hash.add(static_cast<float>(slot->getDisplayIndex()));
        hash.add(slot->_colorTransform.alphaMultiplier);
        hash.add(slot->_colorTransform.redMultiplier);
    }
}

// What armature `i` is asked to do at frame `f` (a fixed schedule that mixes
// the ways of driving an animation).
void drive(Armature* armature, int i, int f) {
    Animation* animation = armature->getAnimation();
    // Offsetting by 13 × i spreads the events: armature 1 reaches phase 20 at frame 7, armature 0
    // at frame 20; each phase recurs every 100 frames, three times in the 300-frame run.
    const int phase = (f + i * 13) % 100;
    // Frame 0 only starts the base animation, walk for even armatures and run for odd; armatures
    // 4, 9, 14 and 19 also get time scales 0.75, 0.5, 1.0 and 0.75.
    if (f == 0) {
        animation->play(i % 2 == 0 ? "walk" : "run", 0);
        if (i % 5 == 4) {
            animation->timeScale = 0.5f + 0.25f * static_cast<float>(i % 3);
        }
        return;
    }
    if (phase == 20) {
        animation->fadeIn(i % 3 == 0 ? "run" : "walk", 0.3f, -1, 0, "", 3);
    } else if (phase == 45) {
        // The config from getAnimationConfig is filled in field by field: wave on layer 1 at
        // weight 0.6, additive only for odd armatures.
        AnimationConfig* config = animation->getAnimationConfig();
        config->animation = "wave";
        config->layer = 1;
        config->weight = 0.6f;
        config->fadeInTime = 0.2f;
        config->fadeOthersMode = 0;
        config->additiveBlending = i % 2 == 1;
        animation->playConfig(config);
    } else if (phase == 60) {
        animation->gotoAndPlayByTime(i % 2 == 0 ? "walk" : "hop", 0.1f * static_cast<float>(i % 7), -1);
    } else if (phase == 75) {
        animation->gotoAndPlayByProgress("run", 0.37f, 0);
    } else if (phase == 85) {
        AnimationState* state = animation->getLastAnimationState();
        // With no last state the seek is skipped, but hop still fades in.
        if (state != nullptr) {
            state->setCurrentTime(0.05f * static_cast<float>(i % 11));
        }
        animation->fadeIn("hop", 0.15f, 1, 2, "jump", 0);
    } else if (phase == 95 && i % 4 == 1) {
        animation->gotoAndStopByFrame("walk", static_cast<unsigned>(i % 20));
    }
}

}  // namespace

TEST(DragonBonesPoseRecord, LongMixedRunKeepsEveryPoseBit) {
    const std::string text = skeleton();
    DataHolder holder(text);
    ASSERT_NE(holder.data, nullptr);
    Scene scene;
    std::vector<Armature*> armatures;
    for (int i = 0; i < kArmatures; ++i) {
        Armature* armature = scene.build(holder.data, "a");
        ASSERT_NE(armature, nullptr);
        ASSERT_EQ(armature->getBones().size(), static_cast<std::size_t>(kChain + 2));
        // Armatures 3, 7, 11, 15 and 19 use the frame cache at 24 per second and 5, 11 and 17 are
        // flipped, so 11 combines both.
        if (i % 4 == 3) {
            armature->setCacheFrameRate(24);
        }
        if (i % 6 == 5) {
            armature->setFlipX(true);
        }
        armatures.push_back(armature);
    }
    std::vector<Hash> hashes(kArmatures);
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < kArmatures; ++i) {
            drive(armatures[static_cast<std::size_t>(i)], i, f);
        }
        // Each frame drives every armature, steps the shared runtime by 1/60 s, then steps each
        // armature itself, six of them (i % 3 == 2) by 1/30 s, and folds its pose right after.
        scene.runtime.advanceTime(1.0f / 60.0f);
        for (int i = 0; i < kArmatures; ++i) {
            Armature* armature = armatures[static_cast<std::size_t>(i)];
            armature->advanceTime(i % 3 == 2 ? 1.0f / 30.0f : 1.0f / 60.0f);
            foldPose(armature, hashes[static_cast<std::size_t>(i)]);
        }
    }
    std::string recorded;
    for (const Hash& hash : hashes) {
        char text[20];
        // Sixteen zero-padded hex digits per armature, joined by spaces, so one comparison reports
        // all twenty.
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.value));
        recorded += std::string(recorded.empty() ? "" : " ") + text;
    }
    EXPECT_EQ(recorded,
              "0fe8baa45a64899a 5554e9589bedad00 5c8985fc21c68386 779578fa2eff01d2 6534971d1e56025d "
              "87570ba347ac2de9 efcec552ee03ce1a 002a75991bb2fbc0 f009e9c3e498639f cbedfda1ab251333 "
              "a987f1470e93bdd5 4e44e85c7d4128eb 6ce79c182ba43fa1 1fc754fcbb81ac8c 029044c476da4317 "
              "4d05c9ba639a1e06 2f4aa29b0a237ef7 28bc939a7ed22034 923dca0e01ff244c d80d82abba449f9f");
}
