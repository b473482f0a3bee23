// Spine binary skeletons against the hero atlas; a loaded skeleton is posed
// and animated.
#include "SpineFuzz.h"

#include "editor-support/spine/SkeletonBinary.h"

#include <memory>
#include <vector>

namespace {
std::unique_ptr<spine::Atlas> s_atlas;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string text = spinefuzz::readFixture("hero.atlas");
    s_atlas.reset(new spine::Atlas(text.data(), static_cast<int>(text.size()), "", nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7fffffff) {
        return 0;
    }
    spine::SkeletonBinary reader(s_atlas.get());
    spine::SkeletonData* skeleton = reader.readSkeletonData(data, static_cast<int>(size));
    spinefuzz::exercise(skeleton);
    delete skeleton;
    return 0;
}
