// Key frames edited between two applies: the next apply poses from the edited keys, whichever way the
// edit came (setFrame, the frame list itself, the curve setters, the animation's timeline list), on the
// fully applied first track, on a mixed second track and through Animation::apply.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonJson.h"

using namespace spine;

namespace {

const char* kSkeleton = R"({
  "bones":[{"name":"root"},{"name":"a","parent":"root","rotation":20,"x":3},
           {"name":"b","parent":"a","rotation":-30,"y":2},{"name":"c","parent":"a","x":4}]
})";

// A timeline of a class the runtime does not know: it writes nothing, but its presence keeps the
// whole list in list order, which is the order every pose must match.
class ListOrderMarker : public Timeline {
public:
    void apply(Skeleton&, float, float, Vector<Event*>*, float, MixBlend, MixDirection) override {}
    int getPropertyId() override { return (TimelineType_Event << 24) + 77; }
};

// Per bone a rotate and a translate timeline, as the reader lays them out, and a scale timeline on b.
Animation* buildAnimation(bool listOrder) {
    Vector<Timeline*> list;
    for (int bone = 1; bone <= 3; ++bone) {
        RotateTimeline* rotate = new RotateTimeline(3);
        rotate->setBoneIndex(bone);
        rotate->setFrame(0, 0, 0);
        rotate->setFrame(1, 0.5f, 10.0f + (float)bone);
        rotate->setFrame(2, 1, 0);
        rotate->setCurve(0, 0.25f, 0, 0.75f, 1);
        list.add(rotate);
        TranslateTimeline* translate = new TranslateTimeline(3);
        translate->setBoneIndex(bone);
        translate->setFrame(0, 0, 0, 0);
        translate->setFrame(1, 0.5f, 2, 1);
        translate->setFrame(2, 1, 3, -1);
        list.add(translate);
        if (bone == 2) {
            ScaleTimeline* scale = new ScaleTimeline(2);
            scale->setBoneIndex(bone);
            scale->setFrame(0, 0, 1, 1);
            scale->setFrame(1, 1, 2, 0.5f);
            list.add(scale);
        }
    }
    if (listOrder) list.add(new ListOrderMarker());
    return new Animation(String("a"), list, 1);
}

template <typename T>
T& timelineAt(Animation& animation, size_t index) {
    return *static_cast<T*>(animation.getTimelines()[index]);
}

std::vector<uint32_t> poseBits(Skeleton& skeleton) {
    std::vector<uint32_t> bits;
    for (size_t i = 0; i < skeleton.getBones().size(); ++i) {
        Bone& bone = *skeleton.getBones()[i];
        for (float v : {bone.getRotation(), bone.getX(), bone.getY(), bone.getScaleX(), bone.getScaleY(),
                        bone.getWorldX(), bone.getWorldY(), bone.getA(), bone.getD()}) {
            uint32_t u;
            memcpy(&u, &v, sizeof u);
            bits.push_back(u);
        }
    }
    return bits;
}

// The edited animation applied three ways, each on its own skeleton so that each shows the edit on its
// own: as the only track (applied in full), as a second track at half alpha over an unedited copy on
// the first, and directly with an additive blend. Two frames, the edit made between them.
struct PoseRun {
    PoseRun(SkeletonData* data, bool listOrder, const std::function<void(Animation&)>* edit)
        : animation(buildAnimation(listOrder)),
          base(buildAnimation(listOrder)),
          stateData(new AnimationStateData(data)) {
        for (auto& skeleton : skeletons) skeleton.reset(new Skeleton(data));
        for (auto& state : states) state.reset(new AnimationState(stateData.get()));
        states[0]->setAnimation(0, animation.get(), true);
        states[1]->setAnimation(0, base.get(), true);
        TrackEntry* second = states[1]->setAnimation(1, animation.get(), true);
        second->setAlpha(0.5f);
        second->setTrackTime(0.35f);
        frame(0.1f);
        if (edit) (*edit)(*animation);
        frame(0.3f);
        for (int i = 0; i < 3; ++i) poses[i] = poseBits(*skeletons[i]);
    }
    void frame(float delta) {
        for (int i = 0; i < 2; ++i) {
            states[i]->update(delta);
            states[i]->apply(*skeletons[i]);
        }
        time += delta;
        skeletons[2]->setToSetupPose();
        animation->apply(*skeletons[2], 0, time + 0.4f, true, nullptr, 0.7f, MixBlend_Add, MixDirection_In);
        for (auto& skeleton : skeletons) skeleton->updateWorldTransform();
    }
    std::unique_ptr<Animation> animation, base;
    std::unique_ptr<AnimationStateData> stateData;
    std::unique_ptr<Skeleton> skeletons[3];
    std::unique_ptr<AnimationState> states[2];
    float time = 0;
    std::vector<uint32_t> poses[3];
};

const char* const kWays[] = {"only track", "second track", "additive apply"};

}  // namespace

TEST(KeyEdit, EditsBetweenAppliesReachTheNextApply) {
    SkeletonJson reader(static_cast<Atlas*>(nullptr));
    std::unique_ptr<SkeletonData> data(reader.readSkeletonData(kSkeleton));
    ASSERT_TRUE(data) << reader.getError().buffer();
    // List positions: 0 rotate a, 1 translate a, 2 rotate b, 3 translate b, 4 scale b, 5 rotate c,
    // 6 translate c.
    struct Case {
        const char* name;
        std::function<void(Animation&)> edit;
    };
    const Case cases[] = {
        {"rotate setFrame", [](Animation& a) { timelineAt<RotateTimeline>(a, 2).setFrame(1, 0.5f, 40); }},
        {"rotate frame list value", [](Animation& a) { timelineAt<RotateTimeline>(a, 0).getFrames()[3] = 25; }},
        {"rotate frame list time", [](Animation& a) { timelineAt<RotateTimeline>(a, 5).getFrames()[2] = 0.3f; }},
        {"rotate stepped",
         [](Animation& a) {
             timelineAt<RotateTimeline>(a, 0).setStepped(0);
             timelineAt<RotateTimeline>(a, 0).setStepped(1);
         }},
        {"rotate linear and bezier",
         [](Animation& a) {
             timelineAt<RotateTimeline>(a, 2).setLinear(0);
             timelineAt<RotateTimeline>(a, 2).setCurve(1, 0.6f, 0, 0.9f, 0.4f);
         }},
        {"translate setFrame", [](Animation& a) { timelineAt<TranslateTimeline>(a, 1).setFrame(1, 0.5f, 7, -3); }},
        {"translate frame list value",
         [](Animation& a) { timelineAt<TranslateTimeline>(a, 3).getFrames()[4] = 9; }},
        {"translate bezier",
         [](Animation& a) {
             timelineAt<TranslateTimeline>(a, 6).setCurve(0, 0.1f, 0.9f, 0.2f, 1);
             timelineAt<TranslateTimeline>(a, 6).setCurve(1, 0.1f, 0.9f, 0.2f, 1);
         }},
        {"translate frame list grown",
         [](Animation& a) {
             Vector<float>& frames = timelineAt<TranslateTimeline>(a, 6).getFrames();
             frames.add(1.5f);
             frames.add(8);
             frames.add(8);
             frames[3] = 0.3f;
         }},
        {"scale setFrame", [](Animation& a) { timelineAt<ScaleTimeline>(a, 4).setFrame(1, 1, 3, 3); }},
        {"timeline added",
         [](Animation& a) {
             TranslateTimeline* extra = new TranslateTimeline(2);
             extra->setBoneIndex(1);
             extra->setFrame(0, 0, 5, 5);
             extra->setFrame(1, 1, -5, 0);
             a.getTimelines().add(extra);
         }},
        {"rotate timelines added",
         [](Animation& a) {
             // More than the mixed entry's rotation history had room for.
             for (int i = 0; i < 20; ++i) {
                 RotateTimeline* extra = new RotateTimeline(2);
                 extra->setBoneIndex(1 + i % 3);
                 extra->setFrame(0, 0, (float)i);
                 extra->setFrame(1, 1, 30.0f - (float)i);
                 a.getTimelines().add(extra);
             }
         }},
        {"rotate replaced by translate",
         [](Animation& a) {
             TranslateTimeline* other = new TranslateTimeline(2);
             other->setBoneIndex(3);
             other->setFrame(0, 0, 1, 2);
             other->setFrame(1, 1, 6, 4);
             delete a.getTimelines()[0];
             a.getTimelines()[0] = other;
         }},
    };
    const PoseRun unedited(data.get(), false, nullptr);
    for (const Case& c : cases) {
        const PoseRun edited(data.get(), false, &c.edit);
        const PoseRun listOrder(data.get(), true, &c.edit);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(edited.poses[i], listOrder.poses[i]) << c.name << ", " << kWays[i];
            EXPECT_NE(edited.poses[i], unedited.poses[i]) << c.name << ", " << kWays[i];
        }
    }
}
