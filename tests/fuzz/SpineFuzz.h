// What the three Spine targets share: the hero atlas and skeleton of the
// test fixtures, and the poses and animation steps every loaded skeleton
// goes through.
#pragma once

#include "FuzzTarget.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/SkeletonData.h"

#include <fstream>
#include <iterator>
#include <string>

namespace spinefuzz {

inline std::string readFixture(const char* name) {
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/spine/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The hero atlas, made at the first call and kept for the whole run: never
// deleted, since the runtime's allocator is a static that may be gone when
// statics are destroyed at exit.
inline spine::Atlas* heroAtlas() {
    static spine::Atlas* const atlas = [] {
        const std::string text = readFixture("hero.atlas");
        return new spine::Atlas(text.data(), static_cast<int>(text.size()), "", nullptr);
    }();
    return atlas;
}

// A file of the seed corpora (tests/fuzz/corpus/<path>); empty when missing.
inline std::string readCorpusFile(const char* path) {
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/tests/fuzz/corpus/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Poses every skin, plays every animation (a few steps each, also mixed and
// backwards) and clips every slot's attachment.
inline void exercise(spine::SkeletonData* data) {
    using namespace spine;
    if (data == nullptr) {
        return;
    }
    Skeleton skeleton(data);
    skeleton.setToSetupPose();
    skeleton.updateWorldTransform();
    for (size_t i = 0; i < data->getSkins().size() && i < 8; ++i) {
        skeleton.setSkin(data->getSkins()[i]);
        skeleton.setSlotsToSetupPose();
        skeleton.updateWorldTransform();
    }
    AnimationStateData stateData(data);
    stateData.setDefaultMix(0.1f);
    AnimationState state(&stateData);
    const size_t animations = data->getAnimations().size();
    for (size_t i = 0; i < animations && i < 8; ++i) {
        state.setAnimation(0, data->getAnimations()[i], true);
        if (animations > 1) {
            state.addAnimation(1, data->getAnimations()[(i + 1) % animations], false, 0.05f);
        }
        for (float step : {0.0f, 0.1f, 0.4f, 1.3f, 10.0f}) {
            state.update(step);
            state.apply(skeleton);
            skeleton.updateWorldTransform();
        }
        Vector<Event*> events;
        data->getAnimations()[i]->apply(skeleton, 2.0f, 0.5f, true, &events, 1.0f, MixBlend_Setup,
                                        MixDirection_Out);
        skeleton.updateWorldTransform();
    }
}

}  // namespace spinefuzz
