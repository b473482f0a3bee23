// Spine skeleton JSON against the hero atlas; a loaded skeleton is posed and
// animated.
#include "SpineFuzz.h"

#include "editor-support/spine/SkeletonJson.h"

#include <memory>

namespace {
std::unique_ptr<spine::Atlas> s_atlas;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string text = spinefuzz::readFixture("hero.atlas");
    s_atlas.reset(new spine::Atlas(text.data(), static_cast<int>(text.size()), "", nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // the reader wants a terminated string
    spine::SkeletonJson reader(s_atlas.get());
    spine::SkeletonData* skeleton = reader.readSkeletonData(text.c_str());
    spinefuzz::exercise(skeleton);
    delete skeleton;
    return 0;
}
