// DragonBones atlas JSON: the hero skeleton is built against the atlas the
// input describes (its regions become the slots' textures) and animated.
#include "DragonBonesFuzz.h"

#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    static const std::string skeleton = dbfuzz::readFixture("hero_ske.json");
    dbfuzz::Factory factory;
    const std::string text(reinterpret_cast<const char*>(data), size);
    factory.parseTextureAtlasData(text.c_str(), nullptr, "fuzz", size > 0 ? 1.0f + data[0] % 4 : 1.0f);
    factory.exercise(factory.parseDragonBonesData(skeleton.c_str(), "hero"), "hero", "fuzz");
    return 0;
}
