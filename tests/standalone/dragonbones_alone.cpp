// The DragonBones runtime on its own. This program links every member of the
// runtime's library (tarvo_dragonbones, with the JSON reader it is built on)
// and nothing else but the C++ standard library, so a reference from the
// runtime into the engine fails its link. It parses the knight armature from
// the test fixtures, builds it with the runtime tests' headless slots and
// proxies, plays "walk" and compares bone world transforms with values
// worked out by hand. Exit status 0 when every check holds.
#include "unit/dragonbones/ArmatureTestSupport.h"

#include "editor-support/dragonbones/parser/JSONDataParser.h"
#include "standalone/Checks.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/dragonbones/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main() {
    using namespace dragonBones;
    using standalone::expectNear;
    const std::string text = readFixture("knight_ske.json");
    JSONDataParser parser;
    DragonBonesData* data = parser.parseDragonBonesData(text.c_str());
    if (data == nullptr) {
        std::fprintf(stderr, "FAIL knight_ske.json does not parse\n");
        return 1;
    }
    int result = 1;
    {
        dbtest::Scene scene;
        Armature* knight = scene.build(data, "knight");
        Bone* arm = knight != nullptr ? knight->getBone("arm") : nullptr;
        Bone* hand = knight != nullptr ? knight->getBone("hand") : nullptr;
        if (arm == nullptr || hand == nullptr) {
            std::fprintf(stderr, "FAIL the knight has no arm or hand bone\n");
        } else {
            // The data's y axis points down; the armature's world points up
            // (the runtime flips y): body at y -20 sits at +20, the arm 10
            // further up, the hand 30 along the unturned arm.
            expectNear("set-up arm x", arm->global.x, 10);
            expectNear("set-up arm y", arm->global.y, 30);
            expectNear("set-up hand x", hand->global.x, 40);
            expectNear("set-up hand y", hand->global.y, 30);

            // Half-way through "walk" (15 of 30 frames, linear 0 to 90
            // degrees) the arm is turned 45 degrees, clockwise in the data,
            // so downwards in the flipped world.
            knight->getAnimation()->play("walk");
            knight->advanceTime(0.5f);
            const float side = 30 * std::sqrt(0.5f);
            expectNear("turned hand x", hand->global.x, 10 + side);
            expectNear("turned hand y", hand->global.y, 30 - side);
            expectNear("turned arm matrix a (cos 45)", arm->globalTransformMatrix.a, std::sqrt(0.5f));
            expectNear("turned arm matrix b (-sin 45)", arm->globalTransformMatrix.b, -std::sqrt(0.5f));
            result = 0;
        }
    }
    data->returnToPool();
    return result != 0 ? 1 : standalone::report("dragonbones runtime alone");
}
