// What the three DragonBones targets share: a factory whose engine hooks make
// the recording slots and proxies of the unit tests, the fixtures, and the
// builds and animation steps every parsed skeleton goes through.
#pragma once

#include "FuzzTarget.h"

#include "../unit/dragonbones/ArmatureTestSupport.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/factory/BaseFactory.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace dbfuzz {

using namespace dragonBones;

inline std::string readFixture(const char* name) {
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/dragonbones/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds through BaseFactory (bones, slots, displays, child armatures) with
// test slots and proxies; everything built goes back to the pools when the
// factory goes.
class Factory : public BaseFactory {
public:
    Factory() : BaseFactory(nullptr), runtime(nullptr) { dragonBones = &runtime; }
    ~Factory() override {
        for (Armature* armature : built) {
            if (!armature->isInPool) {
                armature->returnToPool();
            }
        }
        runtime.advanceTime(0.0f);
        clear(true);
    }

    TextureAtlasData* createTextureAtlasData(TextureAtlasData* atlas, void*) const override {
        return atlas != nullptr ? atlas : BaseObject::borrowObject<QZTextureAtlasData>();
    }
    Armature* createArmature(const BuildContext& context) const override {
        auto* armature = BaseObject::borrowObject<Armature>();
        proxies.push_back(std::make_unique<dbtest::TestProxy>());
        dbtest::TestProxy* proxy = proxies.back().get();
        proxy->listened = {EventObject::START,    EventObject::LOOP_COMPLETE, EventObject::COMPLETE,
                           EventObject::FRAME_EVENT, EventObject::SOUND_EVENT, EventObject::FADE_IN,
                           EventObject::FADE_OUT};
        armature->init(context.armatureData, proxy, proxy, dragonBones);
        return armature;
    }
    Slot* createSlot(const BuildContext&, SlotData* slotData, Armature* armature) const override {
        auto* slot = BaseObject::borrowObject<dbtest::TestSlot>();
        slot->init(slotData, armature, &slot->rawTag, &slot->meshTag);
        return slot;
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
            Armature* armature = buildArmature(armatures[a], name, "", atlasName);
            if (armature == nullptr) {
                continue;
            }
            built.push_back(armature);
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

    DragonBones runtime;
    mutable std::vector<std::unique_ptr<dbtest::TestProxy>> proxies;
    std::vector<Armature*> built;
};

}  // namespace dbfuzz
