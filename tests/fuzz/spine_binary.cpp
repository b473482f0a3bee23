// Spine binary skeletons against the hero atlas; a loaded skeleton is posed
// and animated.
#include "SpineFuzz.h"

#include "editor-support/spine/SkeletonBinary.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spinefuzz::heroAtlas();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7fffffff) {
        return 0;
    }
    spine::SkeletonBinary reader(spinefuzz::heroAtlas());
    spine::SkeletonData* skeleton = reader.readSkeletonData(data, static_cast<int>(size));
    spinefuzz::exercise(skeleton);
    delete skeleton;
    return 0;
}
