// Spine binary skeletons against the hero atlas; a loaded skeleton is posed
// and animated.
#include "SpineFuzz.h"

#include "editor-support/spine/SkeletonBinary.h"

#include <vector>

namespace {
// Kept for the whole run and never deleted: the runtime's allocator is a
// static that may be gone when statics are destroyed at exit.
spine::Atlas* s_atlas = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string text = spinefuzz::readFixture("hero.atlas");
    s_atlas = new spine::Atlas(text.data(), static_cast<int>(text.size()), "", nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7fffffff) {
        return 0;
    }
    spine::SkeletonBinary reader(s_atlas);
    spine::SkeletonData* skeleton = reader.readSkeletonData(data, static_cast<int>(size));
    spinefuzz::exercise(skeleton);
    delete skeleton;
    return 0;
}
