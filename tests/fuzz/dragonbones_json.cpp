// DragonBones skeleton JSON against the hero atlas: every armature the text
// holds is built through the factory and animated.
#include "DragonBonesFuzz.h"

#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    static const std::string atlas = dbfuzz::readFixture("hero_tex.json");
    dbfuzz::Factory factory;
    factory.parseTextureAtlasData(atlas.c_str(), nullptr, "hero");
    // The text form: read up to the first NUL, as the engine hands text over.
    const std::string text(reinterpret_cast<const char*>(data), size);
    factory.exercise(factory.parseDragonBonesData(text.c_str(), "fuzz"), "fuzz", "hero");
    return 0;
}
