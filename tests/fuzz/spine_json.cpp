// Spine skeleton JSON against the hero atlas; a loaded skeleton is posed and
// animated.
#include "SpineFuzz.h"

#include "editor-support/spine/SkeletonJson.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spinefuzz::heroAtlas();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // the reader wants a terminated string
    spine::SkeletonJson reader(spinefuzz::heroAtlas());
    spine::SkeletonData* skeleton = reader.readSkeletonData(text.c_str());
    spinefuzz::exercise(skeleton);
    delete skeleton;
    return 0;
}
