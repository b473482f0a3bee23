// Helpers shared by the DragonBones tests: fixtures, small skeletons and a
// count of live pooled objects (to prove failed parses return everything).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "editor-support/dragonbones/core/BaseObject.h"

namespace dbtest {

inline std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/dragonbones/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rounds and seed of a mutation loop: the defaults, or DB_FUZZ_ROUNDS and
// DB_FUZZ_SEED from the environment for longer runs by hand.
inline int fuzzRounds(int defaultRounds) {
    const char* value = std::getenv("DB_FUZZ_ROUNDS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : defaultRounds;
}
inline unsigned fuzzSeed(unsigned defaultSeed) {
    const char* value = std::getenv("DB_FUZZ_SEED");
    return value != nullptr ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : defaultSeed;
}

// Objects that are alive and not lying in a pool.
inline std::size_t liveObjects() {
    std::size_t count = 0;
    for (auto* object : dragonBones::BaseObject::getAllObjects()) {
        if (!object->isInPool) {
            ++count;
        }
    }
    return count;
}

// A one-armature skeleton with three slots on one bone and one mesh; `extra`
// is spliced into the armature object, `animation` is its one animation.
inline std::string skeleton(const std::string& animation, const std::string& extra = "") {
    return std::string(R"({"version":"5.5","frameRate":24,"armature":[{"name":"a",)") + extra +
           R"("bone":[{"name":"b"}],
        "slot":[{"name":"s0","parent":"b"},{"name":"s1","parent":"b"},{"name":"s2","parent":"b"}],
        "skin":[{"slot":[{"name":"s0","display":[{"type":"mesh","name":"m","vertices":[0,0,1,0,1,1,0,1],
          "uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,0,2,3]}]}]}],
        "animation":[)" + animation + "]}]}";
}

}  // namespace dbtest
