// Hostile skeleton JSON: a corpus of malformed files that must give null
// with every borrowed object back in its pool, and a mutation loop over the
// fixture that must never crash or leak (run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ArmatureTestSupport.h"
#include "DragonBonesTestSupport.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"
#include "support/DeepJson.h"

using namespace dragonBones;

namespace {

// Builds a skeleton with bones b and c, slot s under b, and one mesh display whose fields are
// spliced in, so each case changes only the mesh.
std::string withMesh(const std::string& meshBody) {
    return R"({"version":"5.5","armature":[{"name":"a","bone":[{"name":"b"},{"name":"c","parent":"b"}],
        "slot":[{"name":"s","parent":"b"}],
        "skin":[{"slot":[{"name":"s","display":[{"type":"mesh","name":"m",)" + meshBody + "}]}]}]}]}";
}

// Three vertices, three uvs and one triangle form the valid base that the weighted cases add to.
const char* const kTriangle = R"("vertices":[0,0,1,0,1,1],"uvs":[0,0,1,0,1,1],"triangles":[0,1,2])";

TEST(DragonBonesMalformedJson, CorpusGivesNullAndReturnsEverything) {
    // Every entry must give null; the mesh cases each break one field against kTriangle: odd or
    // short vertex and uv lists, triangle indices past the vertices or negative, a partial
    // triangle, no triangles, or weight and pose arrays that do not fit.
    const std::vector<std::string> corpus = {
        // A slot without a parent bone.
        R"({"version":"5.5","armature":[{"name":"a","bone":[{"name":"b"}],"slot":[{"name":"s","parent":"nope"}]}]})",
        // A bone parent cycle.
        R"({"version":"5.5","armature":[{"name":"a","bone":[{"name":"x","parent":"y"},{"name":"y","parent":"x"}]}]})",
        // Non-object elements where objects are expected.
        R"({"version":"5.5","armature":[1]})",
        R"({"version":"5.5","armature":[{"name":"a","bone":[7]}]})",
        R"({"version":"5.5","armature":{"name":"a"}})",
        // Meshes.
        withMesh(R"("vertices":[0,0,1,0,1],"uvs":[0,0,1,0,1,1],"triangles":[0,1,2])"),
        withMesh(R"("vertices":[0,0,1,0,1,1],"uvs":[0,0,1,0],"triangles":[0,1,2])"),
        withMesh(R"("vertices":[0,0,1,0,1,1],"uvs":[0,0,1,0,1,1],"triangles":[0,1,3])"),
        withMesh(R"("vertices":[0,0,1,0,1,1],"uvs":[0,0,1,0,1,1],"triangles":[0,1,-1])"),
        withMesh(R"("vertices":[0,0,1,0,1,1],"uvs":[0,0,1,0,1,1],"triangles":[0,1])"),
        withMesh(R"("vertices":[0,0,1,0,1,1],"uvs":[0,0,1,0,1,1])"),
        withMesh(std::string(kTriangle) + R"(,"weights":[1,0,1,1,0,1],"slotPose":[1,0,0,1,0,0],"bonePose":[0,1,0,0,1,0,0])"),
        withMesh(std::string(kTriangle) + R"(,"weights":[1,0,1,1,0,1,1,0,1,9],"slotPose":[1,0,0,1,0,0],"bonePose":[0,1,0,0,1,0,0])"),
        withMesh(std::string(kTriangle) + R"(,"weights":[1,5,1,1,0,1,1,0,1],"slotPose":[1,0,0,1,0,0],"bonePose":[0,1,0,0,1,0,0])"),
        withMesh(std::string(kTriangle) + R"(,"weights":[1,0,1,1,0,1,1,0,1],"slotPose":[1,0,0,1,0,0],"bonePose":[9,1,0,0,1,0,0])"),
        withMesh(std::string(kTriangle) + R"(,"weights":[1,0,1,1,0,1,1,0,1],"slotPose":[1,0],"bonePose":[0,1,0,0,1,0,0])"),
        withMesh(std::string(kTriangle) + R"(,"weights":[1,0,1,1,0,1,1,0,1],"slotPose":[1,0,0,1,0,0],"bonePose":[0,1,0,0,1,0])"),
        withMesh(std::string(kTriangle) + R"(,"weights":[2,0,1,1,0,1,0,1,1,0,1],"slotPose":[1,0,0,1,0,0],"bonePose":[0,1,0,0,1,0,0])"),
        // Polygon with an odd vertex list.
        R"({"version":"5.5","armature":[{"name":"a","bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],
           "skin":[{"slot":[{"name":"s","display":[{"type":"boundingBox","subType":"polygon","vertices":[1,2,3]}]}]}]}]})",
        // Z-order lists: odd, descending, out of range.
        dbtest::skeleton(R"({"name":"t","zOrder":{"frame":[{"zOrder":[1]}]}})"),
        dbtest::skeleton(R"({"name":"t","zOrder":{"frame":[{"zOrder":[2,0,1,0]}]}})"),
        dbtest::skeleton(R"({"name":"t","zOrder":{"frame":[{"zOrder":[3,-1]}]}})"),
        dbtest::skeleton(R"({"name":"t","zOrder":{"frame":[{"zOrder":[-1,0]}]}})"),
        // Curves of a bad length.
        dbtest::skeleton(R"({"name":"t","duration":4,"bone":[{"name":"b","translateFrame":[{"duration":2,"curve":[0,0,1]},{}]}]})"),
        dbtest::skeleton(R"({"name":"t","duration":4,"bone":[{"name":"b","translateFrame":[{"duration":2,"curve":[0,0,1,1,0.5]},{}]}]})"),
        // Frame counts and positions above 32767.
        dbtest::skeleton(R"({"name":"t","duration":32768})"),
        dbtest::skeleton(R"({"name":"t","duration":5,"frame":[{"duration":30000},{"duration":30000},{"event":"x"}]})"),
    };
    JSONDataParser parser;
    // liveObjects counts pooled objects still borrowed; it must return to this baseline after
    // every case, so a failed parse must hand back everything it borrowed.
    const std::size_t before = dbtest::liveObjects();
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        DragonBonesData* data = parser.parseDragonBonesData(corpus[i].c_str());
        EXPECT_EQ(data, nullptr) << "case " << i;
        if (data != nullptr) {
            data->returnToPool();
        }
        // The count is checked per case, so a leak is tied to its case index.
        EXPECT_EQ(dbtest::liveObjects(), before) << "case " << i;
    }
    // The parser is usable afterwards.
    DragonBonesData* good = parser.parseDragonBonesData(dbtest::readFixture("hero_ske.json").c_str());
    ASSERT_NE(good, nullptr);
    good->returnToPool();
    EXPECT_EQ(dbtest::liveObjects(), before);
}

TEST(DragonBonesMalformedJson, DeeplyNestedSkeletonsAndAtlasesAreRefused) {
    const std::string deep = tarvo_test::nestedArrays(tarvo_test::kDeepJson);
    JSONDataParser parser;
    const std::size_t before = dbtest::liveObjects();
    // The same deep nesting is tried as the whole text, as the armature list and as an embedded
    // atlas's SubTexture list.
    for (const std::string& text : {deep, R"({"version":"5.5","armature":)" + deep + "}",
                                    R"({"version":"5.5","TextureAtlas":[{"name":"x","SubTexture":)" + deep + "}]}"}) {
        EXPECT_EQ(parser.parseDragonBonesData(text.c_str()), nullptr);
        EXPECT_EQ(dbtest::liveObjects(), before);
    }
    auto* atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    // The atlas parser gets the deep text on its own and as a SubTexture's x value; the borrowed
    // atlas is returned after both.
    for (const std::string& text : {deep, R"({"imagePath":"a.png","SubTexture":[{"name":"a","x":)" + deep + "}]}"}) {
        EXPECT_FALSE(parser.parseTextureAtlasData(text.c_str(), *atlas, 1.0f));
    }
    atlas->returnToPool();
    // The parser is usable afterwards.
    DragonBonesData* good = parser.parseDragonBonesData(dbtest::readFixture("hero_ske.json").c_str());
    ASSERT_NE(good, nullptr);
    good->returnToPool();
    EXPECT_EQ(dbtest::liveObjects(), before);
}

TEST(DragonBonesMalformedJson, MutationLoop) {
    const std::string fixture = dbtest::readFixture("hero_ske.json");
    ASSERT_FALSE(fixture.empty());
    JSONDataParser parser;
    // The seed and round count go through fuzzSeed and fuzzRounds with 1234 and 600 as arguments,
    // so a failing round can be replayed with the same seed.
    std::mt19937 random(dbtest::fuzzSeed(1234));
    const char* const replacements[] = {"-1", "99999", "1e30", "null", "\"x\"", "[]", "{}", "0", "-40000", "1.5"};
    const std::size_t before = dbtest::liveObjects();
    int parsed = 0;
    for (int round = 0; round < dbtest::fuzzRounds(600); ++round) {
        std::string text = fixture;
        // Each round applies 1 to 4 edits to a fresh copy of the fixture.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % text.size();
            if (random() % 2 == 0) {
                // Replace one number with a hostile value.
                std::size_t start = at;
                // From a random spot, the scan skips to the next digit, then takes the run of
                // digits and dots, so "12.5" becomes one token; if no digit follows, nothing is
                // replaced.
                while (start < text.size() && !(text[start] >= '0' && text[start] <= '9')) {
                    ++start;
                }
                std::size_t end = start;
                while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
                    ++end;
                }
                if (start < text.size()) {
                    // random() % 10 matches the ten replacements.
                    text.replace(start, end - start, replacements[random() % 10]);
                }
            } else {
                // Any byte from 0 to 127 can be written; a 0 ends the text early as seen through
                // c_str.
                text[at] = static_cast<char>(random() % 128);
            }
        }
        DragonBonesData* data = parser.parseDragonBonesData(text.c_str());
        if (data != nullptr) {
            ++parsed;
            {
                // Whatever parses must also build and play.
                dbtest::Scene scene;
                for (const std::string& name : data->armatureNames) {
                    Armature* armature = scene.build(data, name);
                    if (armature == nullptr) {
                        continue;
                    }
                    // Every animation of every built armature is played and then advanced eight
                    // steps of 0.09 s.
                    for (const std::string& animation : armature->getAnimation()->getAnimationNames()) {
                        armature->getAnimation()->play(animation, 0);
                        for (int i = 0; i < 8; ++i) {
                            armature->advanceTime(0.09f);
                        }
                    }
                }
            }
            data->returnToPool();
        }
        // ASSERT stops at the first round that leaves objects borrowed, keeping the round number
        // in the message.
        ASSERT_EQ(dbtest::liveObjects(), before) << "round " << round;
    }
    // At least one mutated text must parse, or the build and play path above would never run.
    EXPECT_GT(parsed, 0);
}

}  // namespace
