// What the three DragonBones targets share: the unit tests' factory with
// recording slots and proxies, the fixtures, and the builds
// and animation steps every parsed skeleton goes through.
#pragma once

#include "FuzzTarget.h"

#include "../unit/dragonbones/DragonBonesTestSupport.h"
#include "../unit/dragonbones/FactoryTestSupport.h"

#include <string>
#include <vector>

namespace dbfuzz {

using namespace dragonBones;

using dbtest::readFixture;

// Builds through BaseFactory (bones, slots, displays, child armatures) with
// test slots and proxies that listen to every event.
class Factory : public dbtest::TestFactory {
public:
    Factory() {
        listened = {EventObject::START,       EventObject::LOOP_COMPLETE, EventObject::COMPLETE,
                    EventObject::FRAME_EVENT, EventObject::SOUND_EVENT,   EventObject::FADE_IN,
                    EventObject::FADE_OUT};
    }

    // Builds every armature of `data` (registered as `name`; a few at most)
    // with each of its skins, and plays every animation: alone, faded over
    // another, by time and by progress, advancing the clock in uneven steps.
    void exercise(DragonBonesData* data, const std::string& name, const std::string& atlasName = "") {
        if (data == nullptr) {
            return;
        }
        const std::vector<std::string> armatures = data->getArmatureNames();
        for (size_t a = 0; a < armatures.size() && a < 4; ++a) {
            Armature* armature = build(armatures[a], name, "", atlasName);
            if (armature == nullptr) {
                continue;
            }
            runtime.getClock()->add(armature);
            const ArmatureData* armatureData = armature->getArmatureData();
            size_t skins = 0;
            for (const auto& skin : armatureData->skins) {
                if (++skins > 4) {
                    break;
                }
                replaceSkin(armature, skin.second, skins % 2 == 0);
            }
            Animation* animation = armature->getAnimation();
            const std::vector<std::string> names = animation->getAnimationNames();
            for (size_t i = 0; i < names.size() && i < 8; ++i) {
                animation->play(names[i], 2);
                for (float step : {0.0f, 0.016f, 0.1f, 0.5f, 1.7f}) {
                    runtime.advanceTime(step);
                }
                animation->fadeIn(names[(i + 1) % names.size()], 0.2f, 1);
                runtime.advanceTime(0.1f);
                animation->gotoAndPlayByProgress(names[i], 0.5f, 1);
                runtime.advanceTime(0.3f);
                animation->gotoAndStopByTime(names[i], 0.25f);
                runtime.advanceTime(0.05f);
            }
            animation->stop("");
            runtime.advanceTime(0.0f);
        }
    }
};

}  // namespace dbfuzz
