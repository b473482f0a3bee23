// DragonBones binary skeletons ("DBDT": a JSON header and the array block)
// against the hero atlas: every armature is built through the factory and
// animated.
#include "DragonBonesFuzz.h"

#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    static const std::string atlas = dbfuzz::readFixture("hero_tex.json");
    dbfuzz::Factory factory;
    factory.parseTextureAtlasData(atlas.c_str(), nullptr, "hero");
    dragonBones::DragonBonesData* skeleton =
        factory.parseDragonBonesData(reinterpret_cast<const char*>(data), size, "fuzz", 1.0f);
    factory.exercise(skeleton, "fuzz", "hero");
    return 0;
}
