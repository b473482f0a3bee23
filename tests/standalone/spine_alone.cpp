// The Spine runtime on its own. This program links every member of the
// runtime's library (tarvo_spine) and nothing else but the C++ standard
// library, so a reference from the runtime into the engine fails its link.
// It reads the kite skeleton and its atlas from the test fixtures through the
// runtime's own extension, poses it and compares bone world transforms with
// values worked out by hand. Exit status 0 when every check holds.
#include "editor-support/spine/Spine.h"
#include "standalone/Checks.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

int s_beats = 0;

void countBeats(spine::AnimationState*, spine::EventType type, spine::TrackEntry*, spine::Event*) {
    if (type == spine::EventType_Event) {
        ++s_beats;
    }
}

}  // namespace

int main() {
    using standalone::expectNear;
    using standalone::expectTrue;
    const std::string dir = std::string(TARVO_TEST_FIXTURES) + "/spine/";
    spine::Atlas atlas(spine::String((dir + "kite.atlas").c_str()), nullptr);
    expectTrue("the atlas file is read", atlas.getPages().size() == 2 && atlas.getRegions().size() == 4);

    spine::SkeletonJson json(&atlas);
    std::unique_ptr<spine::SkeletonData> data(json.readSkeletonDataFile((dir + "kite.json").c_str()));
    if (!data) {
        std::fprintf(stderr, "FAIL kite.json: %s\n", json.getError().buffer() ? json.getError().buffer() : "?");
        return 1;
    }
    spine::Skeleton skeleton(data.get());
    skeleton.setToSetupPose();
    skeleton.updateWorldTransform();
    spine::Bone* arm = skeleton.findBone("arm");
    spine::Bone* hand = skeleton.findBone("hand");
    if (arm == nullptr || hand == nullptr) {
        std::fprintf(stderr, "FAIL the kite has no arm or hand bone\n");
        return 1;
    }
    // Set-up pose: the hand sits 20 along the unturned arm.
    expectNear("set-up hand x", hand->getWorldX(), 20);
    expectNear("set-up hand y", hand->getWorldY(), 0);
    expectNear("set-up arm a", arm->getA(), 1);

    // Half-way through "spin" the arm is turned 90 degrees: its x axis
    // points up, so the hand's 20 units along it go up as well.
    spine::AnimationStateData stateData(data.get());
    spine::AnimationState state(&stateData);
    state.setListener(countBeats);
    expectTrue("spin is found", state.setAnimation(0, "spin", false) != nullptr);
    state.update(0.5f);
    state.apply(skeleton);
    skeleton.updateWorldTransform();
    expectNear("turned arm a (cos 90)", arm->getA(), 0);
    expectNear("turned arm c (sin 90)", arm->getC(), 1);
    expectNear("turned arm b (-sin 90)", arm->getB(), -1);
    expectNear("turned hand x", hand->getWorldX(), 0);
    expectNear("turned hand y", hand->getWorldY(), 20);
    expectNear("turned hand rotation", hand->getWorldRotationX(), 90);
    expectTrue("the beat event at 0.5 s fires once", s_beats == 1);

    // A quarter further the arm is half-way back: 45 degrees.
    state.update(0.25f);
    state.apply(skeleton);
    skeleton.updateWorldTransform();
    const float half = 20 * std::sqrt(0.5f);
    expectNear("hand x at 45 degrees", hand->getWorldX(), half);
    expectNear("hand y at 45 degrees", hand->getWorldY(), half);

    return standalone::report("spine runtime alone");
}
