// A base factory whose engine hooks make the test slots and recording
// proxies of ArmatureTestSupport.h, for the factory tests and the
// DragonBones fuzz targets. Everything it built goes back to the pools, and
// its data is cleared, when it goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ArmatureTestSupport.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/factory/BaseFactory.h"

namespace dbtest {

using namespace dragonBones;

class TestFactory : public BaseFactory {
public:
    explicit TestFactory(DataParser* dataParser = nullptr) : BaseFactory(dataParser), runtime(nullptr) {
        dragonBones = &runtime;
    }
    ~TestFactory() override {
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
        proxies.push_back(std::make_unique<TestProxy>());
        TestProxy* proxy = proxies.back().get();
        proxy->listened = listened;
        armature->init(context.armatureData, proxy, proxy, dragonBones);
        ++armatures;
        return armature;
    }
    Slot* createSlot(const BuildContext&, SlotData* slotData, Armature* armature) const override {
        auto* slot = BaseObject::borrowObject<TestSlot>();
        slot->init(slotData, armature, &slot->rawTag, &slot->meshTag);
        return slot;
    }
    // buildArmature, remembering the armature for the clean-up.
    Armature* build(const std::string& name, const std::string& data = "", const std::string& skin = "",
                    const std::string& atlas = "") {
        Armature* armature = buildArmature(name, data, skin, atlas);
        if (armature != nullptr) {
            built.push_back(armature);
        }
        return armature;
    }

    DragonBones runtime;
    // The event types every new armature's proxy listens to.
    std::vector<std::string> listened;
    mutable std::vector<std::unique_ptr<TestProxy>> proxies;
    mutable int armatures = 0;
    std::vector<Armature*> built;
};

}  // namespace dbtest
