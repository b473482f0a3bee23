// Spine skeleton JSON against the hero atlas; a loaded skeleton is posed and
// animated.
#include "SpineFuzz.h"

#include "editor-support/spine/SkeletonJson.h"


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
    const std::string text(reinterpret_cast<const char*>(data), size);  // the reader wants a terminated string
    spine::SkeletonJson reader(s_atlas);
    spine::SkeletonData* skeleton = reader.readSkeletonData(text.c_str());
    spinefuzz::exercise(skeleton);
    delete skeleton;
    return 0;
}
