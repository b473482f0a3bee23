// Pose stability: 100 skeletons played for 400 frames with track switches,
// crossfades, queued and empty animations, additive and partial-alpha tracks,
// skeleton flips, setup-pose resets and direct bone edits. A hash of every
// bone's local, applied and world values and every constraint's values after
// each frame must not move: the pose code may be made faster, but it must give
// the very same floats, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Constraint.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonJson.h"

using namespace spine;

namespace {

// Constraints below name bones up to b39, so kBones must stay above 39.
constexpr int kBones = 40;
constexpr int kSkeletons = 100;
// 100 skeletons times 400 frames gives 40000 hashed poses. Changing any of these counts changes
// the recorded hash.
constexpr int kFrames = 400;

// Small deterministic generator, so the rig and the schedule never change.
struct Lcg {
    // Same step as next() elsewhere, but below() has no zero guard: n must be positive.
    uint32_t s;
    explicit Lcg(uint32_t seed) : s(seed) {}
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    // Values are in [0, n) for n > 0; n == 0 would divide by zero.
    int below(int n) { return (int)(next() % (uint32_t)n); }
    // A number with a few decimals in [lo, hi).
    float in(float lo, float hi) { return lo + (hi - lo) * (float)below(10000) / 10000.0f; }
};

// Four decimals keep the generated JSON text, and so the parsed floats, identical on every run.
std::string num(float v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.4f", (double)v);
    return buf;
}

// A curve field for a key: linear, stepped or one of a few beziers.
std::string curve(Lcg& g) {
    // Case 0 (no field, linear) and case 1 (stepped) each get a quarter of the keys. The other
    // half get a bezier whose c2 and c4 may fall outside [0, 1].
    switch (g.below(4)) {
        case 0:
            return "";
        case 1:
            return ",\"curve\":\"stepped\"";
        default:
            return ",\"curve\":" + num(g.in(0, 1)) + ",\"c2\":" + num(g.in(-0.5f, 1.5f)) + ",\"c3\":" +
                   num(g.in(0, 1)) + ",\"c4\":" + num(g.in(-0.5f, 1.5f));
    }
}

// Key times: 0, then increasing up to about `duration`.
std::vector<float> keyTimes(Lcg& g, float duration) {
    // A third of the time the first key starts late, in [0.05, 0.3); otherwise it is at 0. Then
    // come 1 to 5 more keys, each at least 0.05 after the last. With duration >= 0.5 and n <= 5,
    // the upper bound duration / n is at least 0.1, so times strictly increase.
    std::vector<float> t{g.below(3) == 0 ? g.in(0.05f, 0.3f) : 0.0f};
    const int n = 1 + g.below(5);
    for (int k = 0; k < n; ++k) t.push_back(t.back() + g.in(0.05f, duration / (float)n));
    return t;
}

// Every g call here feeds the recorded hash: adding, removing or reordering one shifts every later
// value and changes the text.
std::string skeletonJson() {
    Lcg g(1234567u);
    static const char* modes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                  "noScaleOrReflection"};
    std::string s = "{\"bones\":[{\"name\":\"b0\",\"rotation\":5}";
    for (int i = 1; i < kBones; ++i) {
        // Bones b1 to b3 form a chain from b0; later bones pick a random earlier parent. Each
        // parent is therefore listed before its children.
        const int parent = i < 4 ? i - 1 : g.below(i);
        s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(parent) +
             "\",\"length\":" + num(g.in(2, 20)) + ",\"x\":" + num(g.in(-10, 10)) + ",\"y\":" + num(g.in(-10, 10)) +
             ",\"rotation\":" + num(g.in(-400, 400));
        if (g.below(3) == 0) s += ",\"scaleX\":" + num(g.in(-2, 2)) + ",\"scaleY\":" + num(g.in(-2, 2));
        if (g.below(3) == 0) s += ",\"shearX\":" + num(g.in(-30, 30)) + ",\"shearY\":" + num(g.in(-30, 30));
        // A quarter of bones draw one of the four non-normal modes (1 + below(4)); the rest are
        // "normal".
        s += std::string(",\"transform\":\"") + modes[g.below(4) == 0 ? 1 + g.below(4) : 0] + "\"}";
    }
    // One slot holds a path attachment for the path constraint. Constraint orders 0 to 7 fix when
    // each constraint is applied.
    s += "],\"slots\":[{\"name\":\"path\",\"bone\":\"b1\",\"attachment\":\"curve\"}],"
         "\"ik\":["
         "{\"name\":\"ik1\",\"order\":0,\"bones\":[\"b30\"],\"target\":\"b3\",\"mix\":0.8,\"compress\":true,\"stretch\":true},"
         "{\"name\":\"ik2\",\"order\":1,\"bones\":[\"b21\",\"b33\"],\"target\":\"b5\",\"softness\":4,"
         "\"bendPositive\":false,\"stretch\":true},"
         "{\"name\":\"ik3\",\"order\":2,\"bones\":[\"b7\",\"b12\"],\"target\":\"b2\",\"uniform\":true,\"stretch\":true}],"
         "\"transform\":["
         "{\"name\":\"t1\",\"order\":3,\"bones\":[\"b35\"],\"target\":\"b2\",\"rotateMix\":0.5,\"shearY\":5,\"x\":2},"
         "{\"name\":\"t2\",\"order\":4,\"bones\":[\"b36\"],\"target\":\"b6\",\"local\":true,\"translateMix\":0.5,"
         "\"scaleMix\":0.3,\"rotation\":20},"
         "{\"name\":\"t3\",\"order\":5,\"bones\":[\"b37\"],\"target\":\"b8\",\"relative\":true,\"rotateMix\":0.7,"
         "\"shearMix\":0.4,\"scaleX\":0.2},"
         "{\"name\":\"t4\",\"order\":6,\"bones\":[\"b38\"],\"target\":\"b9\",\"local\":true,\"relative\":true,"
         "\"rotateMix\":0.6,\"translateMix\":0.6,\"scaleMix\":0.6,\"shearMix\":0.6}],"
         "\"path\":[{\"name\":\"p1\",\"order\":7,\"bones\":[\"b39\"],\"target\":\"path\",\"positionMode\":\"percent\","
         "\"spacingMode\":\"length\",\"rotateMode\":\"chain\",\"position\":0.3,\"rotateMix\":0.5,\"translateMix\":1}],"
         "\"skins\":[{\"name\":\"default\",\"attachments\":{\"path\":{\"curve\":{\"type\":\"path\",\"closed\":false,"
         "\"constantSpeed\":true,\"vertexCount\":6,\"vertices\":[-10,0,0,5,25,10,75,-10,100,0,110,4],"
         "\"lengths\":[100,100]}}}}],"
         "\"animations\":{";
    static const char* names[] = {"walk", "run", "wave", "jump", "spin"};
    // Five animations, each with a duration in [0.5, 2). Each bone is keyed with probability 3/4,
    // since below(4) == 0 skips it.
    for (int a = 0; a < 5; ++a) {
        if (a) s += ",";
        const float duration = g.in(0.5f, 2);
        s += std::string("\"") + names[a] + "\":{\"bones\":{";
        bool firstBone = true;
        for (int i = 0; i < kBones; ++i) {
            if (g.below(4) == 0) continue;
            if (!firstBone) s += ",";
            firstBone = false;
            s += "\"b" + std::to_string(i) + "\":{";
            // Rotation keys jump by up to a turn and a half, so every wrap and direction case occurs.
            std::vector<float> t = keyTimes(g, duration);
            s += "\"rotate\":[";
            for (size_t k = 0; k < t.size(); ++k)
                s += std::string(k ? "," : "") + "{\"time\":" + num(t[k]) + ",\"angle\":" + num(g.in(-540, 540)) +
                     curve(g) + "}";
            s += "]";
            static const char* pairs[] = {"translate", "scale", "shear"};
            for (const char* kind : pairs) {
                // Translate, scale and shear each join the bone's timelines half the time.
                if (g.below(2)) continue;
                t = keyTimes(g, duration);
                s += std::string(",\"") + kind + "\":[";
                // Only "scale" has 'c' as its second letter, so scale values span ±2, while
                // translate and shear span ±20.
                const float range = kind[1] == 'c' ? 2.0f : 20.0f;
                for (size_t k = 0; k < t.size(); ++k)
                    s += std::string(k ? "," : "") + "{\"time\":" + num(t[k]) + ",\"x\":" + num(g.in(-range, range)) +
                         ",\"y\":" + num(g.in(-range, range)) + curve(g) + "}";
                s += "]";
            }
            s += "}";
        }
        // Every animation also keys the ik2 mix, softness and bend, and the t3 mixes, at 0 and at
        // its duration.
        s += "},\"ik\":{\"ik2\":[{\"time\":0,\"mix\":1,\"softness\":2},{\"time\":" + num(duration) +
             ",\"mix\":0.3,\"softness\":8,\"bendPositive\":true}]},"
             "\"transform\":{\"t3\":[{\"time\":0,\"rotateMix\":0.2,\"translateMix\":1,\"scaleMix\":0.5,"
             "\"shearMix\":0},{\"time\":" +
             num(duration) + ",\"rotateMix\":1,\"translateMix\":0,\"scaleMix\":1,\"shearMix\":1}]}}";
    }
    // Closes the animations object and the root object.
    s += "}}";
    return s;
}

// Each float is hashed byte by byte, low byte first: xor into h, then multiply. Because the raw
// bit pattern is used, -0.0 differs from 0.0 and NaN bits matter.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void add(float v) {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        for (int k = 0; k < 4; ++k) {
            h ^= (bits >> (k * 8)) & 0xff;
            h *= 1099511628211ull;
        }
    }
};

// Hashes 20 values per bone in a fixed order, then three values per IK constraint and four mixes
// per transform constraint. Reordering any of these changes the hash.
void hashPose(Skeleton& skeleton, Hasher& hash) {
    Vector<Bone*>& bones = skeleton.getBones();
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone* b = bones[i];
        const float values[] = {b->getX(),        b->getY(),          b->getRotation(),  b->getScaleX(),
                                b->getScaleY(),   b->getShearX(),     b->getShearY(),    b->getAX(),
                                b->getAY(),       b->getAppliedRotation(), b->getAScaleX(), b->getAScaleY(),
                                b->getAShearX(),  b->getAShearY(),    b->getA(),         b->getB(),
                                b->getC(),        b->getD(),          b->getWorldX(),    b->getWorldY()};
        for (float v : values) hash.add(v);
    }
    Vector<IkConstraint*>& iks = skeleton.getIkConstraints();
    for (size_t i = 0; i < iks.size(); ++i) {
        IkConstraint* c = iks[i];
        hash.add(c->getMix());
        hash.add(c->getSoftness());
        hash.add((float)c->getBendDirection());
    }
    Vector<TransformConstraint*>& transforms = skeleton.getTransformConstraints();
    for (size_t i = 0; i < transforms.size(); ++i) {
        TransformConstraint* c = transforms[i];
        hash.add(c->getRotateMix());
        hash.add(c->getTranslateMix());
        hash.add(c->getScaleMix());
        hash.add(c->getShearMix());
    }
}

// One skeleton's frame-by-frame script: which track changes happen at which frame.
void drive(int index, int frame, Skeleton& skeleton, AnimationState& state, Lcg& g) {
    // Names must match the animation names written by skeletonJson().
    static const char* names[] = {"walk", "run", "wave", "jump", "spin"};
    // On frame 0, track 1's alpha is 0.25 + 0.25 * (index % 3): 0.25, 0.5 or 0.75. Every fourth
    // skeleton also gets an additive track 2 at alpha 0.3. No other event runs on frame 0.
    if (frame == 0) {
        state.setAnimation(0, String(names[index % 5]), true);
        TrackEntry* e = state.setAnimation(1, String(names[(index + 2) % 5]), true);
        e->setAlpha(0.25f + 0.5f * (float)(index % 3) / 2);
        if (index % 4 == 0) {
            TrackEntry* add = state.setAnimation(2, String(names[(index + 3) % 5]), true);
            add->setMixBlend(MixBlend_Add);
            add->setAlpha(0.3f);
        }
        return;
    }
    // The index offsets each skeleton's schedule. For example, index 40 gives 40 % 37 = 3, so
    // changes fall on frames 3, 40, 77 and so on. Because g is shared by all skeletons, drive()
    // call order decides which numbers each skeleton draws.
    if (frame % 37 == index % 37) {
        switch (g.below(6)) {
            case 0:
                state.setAnimation((size_t)g.below(2), String(names[g.below(5)]), g.below(3) != 0);
                break;
            case 1:
                state.addAnimation((size_t)g.below(2), String(names[g.below(5)]), true, g.in(0, 0.5f));
                break;
            case 2:
                // Track 2 may be emptied too, including the additive track set on frame 0.
                state.setEmptyAnimation((size_t)g.below(3), g.in(0, 0.4f));
                break;
            case 3: {
                TrackEntry* e = state.setAnimation(0, String(names[g.below(5)]), true);
                e->setMixDuration(g.in(0.1f, 0.6f));
                state.addAnimation(0, String(names[g.below(5)]), false, 0.2f);
                // Queues a set, a non-looping add and an empty animation, so several entries chain
                // on track 0.
                state.addEmptyAnimation(0, 0.3f, 0.1f);
                break;
            }
            case 4:
                state.setAnimation(1, String(names[g.below(5)]), true)->setHoldPrevious(g.below(2) != 0);
                break;
            default:
                state.setEmptyAnimations(g.in(0, 0.3f));
                state.addAnimation(0, String(names[g.below(5)]), true, 0);
                break;
        }
    }
    // Half the time each axis is flipped to -1; otherwise it is scaled into [0.5, 2).
    if (frame % 53 == index % 53) {
        skeleton.setScaleX(g.below(2) ? -1.0f : g.in(0.5f, 2));
        skeleton.setScaleY(g.below(2) ? -1.0f : g.in(0.5f, 2));
        skeleton.setX(g.in(-50, 50));
    }
    if (frame % 71 == index % 71) skeleton.setBonesToSetupPose();
    // Rotation edits of up to ±720 degrees hit one random bone, so world transforms meet large and
    // wrapped angles.
    if (frame % 29 == index % 29) {
        Bone* b = skeleton.getBones()[(size_t)g.below(kBones)];
        b->setRotation(b->getRotation() + g.in(-720, 720));
        b->setShearY(g.in(-10, 10));
    }
}

// The rig's only attachment is a path, so no atlas is given to the reader.
uint64_t poseHash() {
    SkeletonJson reader(static_cast<Atlas*>(nullptr));
    std::unique_ptr<SkeletonData> data(reader.readSkeletonData(skeletonJson().c_str()));
    EXPECT_TRUE(data) << reader.getError().buffer();
    // A failed load returns 0, which cannot equal the recorded value; the EXPECT above prints the
    // reader's error.
    if (!data) return 0;
    AnimationStateData stateData(data.get());
    // Mixes default to 0.25 s, with 0.4 s from walk to run and 0 from run to spin.
    stateData.setDefaultMix(0.25f);
    stateData.setMix(String("walk"), String("run"), 0.4f);
    stateData.setMix(String("run"), String("spin"), 0);
    std::vector<std::unique_ptr<Skeleton> > skeletons;
    std::vector<std::unique_ptr<AnimationState> > states;
    for (int i = 0; i < kSkeletons; ++i) {
        skeletons.emplace_back(new Skeleton(data.get()));
        states.emplace_back(new AnimationState(&stateData));
    }
    Lcg g(42u);
    Hasher hash;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int i = 0; i < kSkeletons; ++i) {
            drive(i, frame, *skeletons[i], *states[i], g);
            // The step is 1/60 plus 0.002 * (i % 5). For example, i = 3 steps 1/60 + 0.006, so
            // skeletons drift out of phase.
            states[i]->update(1.0f / 60 + 0.002f * (float)(i % 5));
            states[i]->apply(*skeletons[i]);
            // A few skeletons are posed for a y-down screen.
            Bone::setYDown(i % 7 == 3);
            skeletons[i]->updateWorldTransform();
            Bone::setYDown(false);
            hashPose(*skeletons[i], hash);
        }
    }
    return hash.h;
}

}  // namespace

// Recorded from the pose code as it stood before any speed work on it.
TEST(SkeletonPose, ManySkeletonsOverManyFramesKeepTheirExactPose) {
    // Any change to the generator, the JSON text, the schedule or the hashed fields also moves
    // this value.
    EXPECT_EQ(poseHash(), 0x5bb39a40f0a66f2eull);
}

// A bone posed after a run of earlier poses ends with the same bits as a bone posed once from
// scratch, whatever changed between the two last updates: nothing, only the angle's sign of
// zero, only a shear, only a scale, a turn, a NaN and back.
TEST(SkeletonPose, RepeatedUpdatesMatchAFreshPose) {
    SkeletonJson reader(static_cast<Atlas*>(nullptr));
    // Three bones in a chain, the last with onlyTranslation, so both transform paths are compared.
    std::unique_ptr<SkeletonData> data(reader.readSkeletonData(
        R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","x":3,"rotation":20},
                     {"name":"hand","parent":"arm","x":4,"transform":"onlyTranslation"}]})"));
    ASSERT_TRUE(data) << reader.getError().buffer();
    struct Pose {
        float rotation, shearX, shearY, scaleX;
    };
    // The sequence tests the case where nothing changes between poses. It also flips only the sign
    // of zero, adds shear, negates scale, adds a whole turn (390 vs 30, -330 vs 30), and goes to
    // NaN and back.
    const Pose poses[] = {{0.0f, 0, 0, 1},   {0.0f, 0, 0, 1},   {-0.0f, -0.0f, 0, 1}, {-0.0f, -0.0f, 0, 1},
                          {0.0f, 0, 0, 1},   {30, 0, 0, 1},     {30, 0, 5, 1},    {30, 5, 5, 1},
                          {30, 5, 5, -2},    {390, 5, 5, -2},   {NAN, 0, 0, 1},   {NAN, 0, 0, 1},
                          {30, 0, 0, 1},     {30, 0, -0.0f, 1}, {-330, 0, 0, 1},  {30, 0, 0, 1}};
    auto bits = [](float f) {
        uint32_t u;
        memcpy(&u, &f, sizeof u);
        return u;
    };
    auto pose = [](Skeleton& skeleton, const Pose& p) {
        Vector<Bone*>& bones = skeleton.getBones();
        for (size_t i = 0; i < bones.size(); ++i) {
            // The root takes p.rotation unchanged; adding (float)0 would turn -0.0 into +0.0 and
            // lose the sign-of-zero case.
            bones[i]->setRotation(i ? p.rotation + (float)i : p.rotation);
            bones[i]->setShearX(p.shearX);
            bones[i]->setShearY(p.shearY);
            bones[i]->setScaleX(p.scaleX);
        }
        skeleton.updateWorldTransform();
    };
    // kept is posed through every earlier entry, while fresh is built anew for each entry, so only
    // history can differ.
    Skeleton kept(data.get());
    for (size_t n = 0; n < sizeof poses / sizeof poses[0]; ++n) {
        pose(kept, poses[n]);
        Skeleton fresh(data.get());
        pose(fresh, poses[n]);
        for (size_t i = 0; i < fresh.getBones().size(); ++i) {
            Bone* a = kept.getBones()[i];
            Bone* b = fresh.getBones()[i];
            const float got[] = {a->getA(), a->getB(), a->getC(), a->getD(), a->getWorldX(), a->getWorldY()};
            const float want[] = {b->getA(), b->getB(), b->getC(), b->getD(), b->getWorldX(), b->getWorldY()};
            // Comparing bit patterns makes NaN equal to NaN and tells -0.0 from 0.0, which float
            // equality would not.
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(bits(got[k]), bits(want[k])) << "pose " << n << " bone " << i << " value " << k;
        }
    }
}
