// Spine atlases: the input is the atlas text; the hero skeleton (JSON and
// binary seeds) is then read against it, posed and animated, so region
// lookups and their numbers are exercised too.
#include "SpineFuzz.h"

#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/SkeletonJson.h"

namespace {
std::string s_json;
std::string s_binary;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    s_json = spinefuzz::readFixture("hero.json");
    s_binary = spinefuzz::readCorpusFile("spine_binary/hero.skel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7fffffff) {
        return 0;
    }
    spine::Atlas atlas(reinterpret_cast<const char*>(data), static_cast<int>(size), "", nullptr);
    spine::SkeletonJson json(&atlas);
    spine::SkeletonData* skeleton = json.readSkeletonData(s_json.c_str());
    spinefuzz::exercise(skeleton);
    delete skeleton;
    if (!s_binary.empty()) {
        spine::SkeletonBinary binary(&atlas);
        skeleton = binary.readSkeletonData(reinterpret_cast<const unsigned char*>(s_binary.data()),
                                           static_cast<int>(s_binary.size()));
        spinefuzz::exercise(skeleton);
        delete skeleton;
    }
    return 0;
}
