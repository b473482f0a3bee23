// Skeleton JSON and atlas JSON: the parsed model and the encoded records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DragonBonesTestSupport.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/dragonbones/parser/JSONDataParser.h"

using namespace dragonBones;

namespace {

// Parsed data belongs to the object pool, so DataPtr hands it back with returnToPool rather than
// deleting it; a null result is skipped.
struct DataDeleter {
    void operator()(DragonBonesData* data) const {
        if (data != nullptr) {
            data->returnToPool();
        }
    }
};
using DataPtr = std::unique_ptr<DragonBonesData, DataDeleter>;

DataPtr parse(const std::string& text, float scale = 1.0f) {
    // One static parser serves every call in this file, so each test's parses run on the same
    // instance.
    static JSONDataParser parser;
    return DataPtr(parser.parseDragonBonesData(text.c_str(), scale));
}

// The key-frame record of key frame `i` of a timeline.
const int16_t* record(const DragonBonesData& data, const AnimationData& animation, const TimelineData& timeline,
                      unsigned i) {
    // Header entries from 5 on hold each key frame's offset relative to the animation's
    // keyRecordBase; key frame i's offset is entry 5 + i.
    const unsigned relative = data.timelineHeaders[timeline.headerOffset + 5 + i];
    return data.keyRecords + animation.keyRecordBase + relative;
}

// Returns the timeline's header in timelineHeaders; the tests read entries 0 and 1 as scale and
// offset in hundredths, entry 2 as the key frame count, entry 3 as a deform descriptor offset and
// entry 4 as the value offset.
const uint16_t* header(const DragonBonesData& data, const TimelineData& timeline) {
    return data.timelineHeaders + timeline.headerOffset;
}

// Gives the first timeline of the given type, or null when the list is null or holds none of that
// type.
TimelineData* timelineOf(std::vector<TimelineData*>* list, TimelineType type) {
    if (list == nullptr) {
        return nullptr;
    }
    for (auto* t : *list) {
        if (t->type == static_cast<int>(type)) {
            return t;
        }
    }
    return nullptr;
}

TEST(DragonBonesJson, FixtureModel) {
    // Parsing at scale 2 records that scale on the armature data.
    auto data = parse(dbtest::readFixture("hero_ske.json"), 2.0f);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->name, "hero");
    EXPECT_EQ(data->frameRate, 24u);
    EXPECT_EQ(data->armatureNames, (std::vector<std::string>{"hero", "sword"}));
    ArmatureData* hero = data->getArmature("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->type, 0);
    EXPECT_EQ(hero->scale, 2.0f);
    EXPECT_EQ(hero->aabb.width, 200.0f);
    ASSERT_NE(hero->canvas, nullptr);
    EXPECT_TRUE(hero->canvas->hasBackground);

    // Bones: the orphan "arm" gets its parent; sorted parents first.
    BoneData* arm = hero->getBone("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->parent, hero->getBone("body"));
    EXPECT_EQ(arm->length, 80.0f);
    EXPECT_EQ(arm->transform.x, 20.0f);
    EXPECT_NEAR(arm->transform.rotation, 30 * Transform::DEG_TO_RAD, 1e-6);
    EXPECT_EQ(arm->transform.skew, 0.0f);
    EXPECT_FALSE(hero->getBone("weapon")->inheritScale);
    EXPECT_TRUE(hero->getBone("weapon")->inheritRotation);
    std::vector<std::string> order;
    for (auto* b : hero->sortedBones) {
        order.push_back(b->name);
    }
    // sortedBones orders each parent ahead of its children, so arm follows body and hand follows
    // arm.
    EXPECT_EQ(order, (std::vector<std::string>{"root", "body", "target", "arm", "hand", "weapon"}));
    auto* ik = static_cast<IKConstraintData*>(hero->getConstraint("armIk"));
    ASSERT_NE(ik, nullptr);
    EXPECT_EQ(ik->root, arm);
    EXPECT_EQ(ik->bone, hero->getBone("hand"));
    EXPECT_FALSE(ik->bendPositive);
    EXPECT_FLOAT_EQ(ik->weight, 0.8f);

    // Slots, colours, blend modes.
    SlotData* bodySlot = hero->getSlot("body");
    ASSERT_NE(bodySlot, nullptr);
    // A slot with its own colour gets a separate ColorTransform, while slots without one share the
    // default object, compared by pointer.
    EXPECT_NE(bodySlot->color, SlotData::getDefaultColor());
    EXPECT_FLOAT_EQ(bodySlot->color->alphaMultiplier, 0.8f);
    EXPECT_EQ(bodySlot->color->redOffset, 10);
    EXPECT_EQ(hero->getSlot("arm")->blendMode, 1);
    EXPECT_EQ(hero->getSlot("arm")->color, SlotData::getDefaultColor());
    EXPECT_EQ(hero->getSlot("head")->zOrder, 5);

    // Displays.
    SkinData* skin = hero->defaultSkin;
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->name, "default");
    auto* image = static_cast<ImageDisplayData*>(skin->getDisplay("body", "body"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pivot.y, 1.0f);
    EXPECT_EQ(image->transform.x, 4.0f);
    MeshDisplayData* mesh = hero->getMesh("default", "arm", "armMesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->path, "arm");
    // The mesh's vertices point back at their owning data; their header lives in staticInts at
    // vertices.offset, and entry 2 of it, read as unsigned, indexes staticFloats.
    EXPECT_EQ(mesh->vertices.data, data.get());
    const int16_t* meshHeader = data->staticInts + mesh->vertices.offset;
    EXPECT_EQ(meshHeader[0], 4);
    EXPECT_EQ(meshHeader[1], 2);
    EXPECT_EQ(data->staticFloats[static_cast<uint16_t>(meshHeader[2]) + 2], 40.0f);  // vertex 1 x (not scaled)
    EXPECT_EQ(data->staticFloats[static_cast<uint16_t>(meshHeader[2]) + 8 + 2], 1.0f);  // uv 1 u
    ASSERT_NE(mesh->vertices.weight, nullptr);
    EXPECT_EQ(mesh->vertices.weight->count, 6u);
    ASSERT_EQ(mesh->vertices.weight->bones.size(), 2u);
    EXPECT_EQ(mesh->vertices.weight->bones[1], hero->getBone("hand"));
    // Entry 1 of the weight table is the offset of its float data, entries 2 and 3 are the mesh's
    // bones as sortedBones indices, and entry 4 is the bone count of vertex 0.
    const int16_t* table = data->staticInts + mesh->vertices.weight->offset;
    EXPECT_EQ(table[2], 3);  // "arm" in the sorted bone list
    EXPECT_EQ(table[3], 4);  // "hand"
    EXPECT_EQ(table[4], 1);  // vertex 0: one bone
    // Vertex 0 (0, -5) in the bind space of "arm" posed at (10, -70).
    const float* pairs = data->staticFloats + static_cast<uint16_t>(table[1]);
    // The float data for vertex 0 holds 1, then the offset 0 − 10 = −10 and −5 − (−70) = 65.
    EXPECT_EQ(pairs[0], 1.0f);
    EXPECT_EQ(pairs[1], -10.0f);
    EXPECT_EQ(pairs[2], 65.0f);

    // The shared mesh is found through the skin's slot lists.
    auto* shadow = static_cast<MeshDisplayData*>(skin->getDisplay("shadow", "armShadow"));
    ASSERT_NE(shadow, nullptr);
    // A shared mesh reuses the original's vertex offset and the very same weight object.
    EXPECT_TRUE(shadow->vertices.isShared);
    EXPECT_EQ(shadow->vertices.offset, mesh->vertices.offset);
    EXPECT_EQ(shadow->vertices.weight, mesh->vertices.weight);
    EXPECT_FALSE(shadow->vertices.inheritDeform);

    // Child armature display with the slot's actions; null entries kept.
    auto* weaponList = skin->getDisplays("weapon");
    ASSERT_NE(weaponList, nullptr);
    ASSERT_EQ(weaponList->size(), 2u);
    // Index 1 is null, holding the empty display's place.
    EXPECT_EQ((*weaponList)[1], nullptr);
    auto* sword = static_cast<ArmatureDisplayData*>((*weaponList)[0]);
    EXPECT_EQ(sword->type, 1);
    EXPECT_TRUE(sword->inheritAnimation);
    ASSERT_EQ(sword->actions.size(), 1u);
    EXPECT_EQ(sword->actions[0]->name, "swing");

    // Bounding boxes.
    auto* hit = static_cast<BoundingBoxDisplayData*>(skin->getDisplay("hitbox", "hit"));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->boundingBox->type, 0);
    EXPECT_EQ(hit->boundingBox->width, 40.0f);
    EXPECT_EQ(hit->boundingBox->color, 255u);
    EXPECT_EQ((*skin->getDisplays("head"))[0], nullptr);
    EXPECT_EQ(static_cast<BoundingBoxDisplayData*>(skin->getDisplay("head", "headBox"))->boundingBox->type, 1);
    auto* poly = static_cast<PolygonBoundingBoxData*>(
        static_cast<BoundingBoxDisplayData*>(skin->getDisplay("poly", "polyBox"))->boundingBox);
    EXPECT_EQ(poly->x, -10.0f);
    EXPECT_EQ(poly->width, 20.0f);

    // Animations and default actions.
    EXPECT_EQ(hero->animationNames, (std::vector<std::string>{"walk", "idle"}));
    EXPECT_EQ(hero->defaultAnimation, hero->getAnimation("walk"));
    ASSERT_EQ(hero->defaultActions.size(), 1u);
    AnimationData* idle = hero->getAnimation("idle");
    EXPECT_EQ(idle->frameCount, 1u);
    AnimationData* walk = hero->getAnimation("walk");
    EXPECT_EQ(walk->frameCount, 10u);
    EXPECT_EQ(walk->playTimes, 0u);
    // duration is frameCount divided by the frame rate: 10 / 24 seconds.
    EXPECT_FLOAT_EQ(walk->duration, 10.0f / 24.0f);
    EXPECT_FLOAT_EQ(walk->fadeInTime, 0.2f);
    ASSERT_NE(walk->actionTimeline, nullptr);
    ASSERT_NE(walk->zOrderTimeline, nullptr);
    EXPECT_NE(timelineOf(walk->getBoneTimelines("body"), TimelineType::BoneTranslate), nullptr);
    EXPECT_NE(timelineOf(walk->getBoneTimelines("body"), TimelineType::BoneRotate), nullptr);
    EXPECT_NE(timelineOf(walk->getBoneTimelines("body"), TimelineType::BoneScale), nullptr);
    EXPECT_NE(timelineOf(walk->getBoneTimelines("weapon"), TimelineType::BoneAll), nullptr);
    EXPECT_NE(timelineOf(walk->getSlotTimelines("weapon"), TimelineType::SlotDisplay), nullptr);
    EXPECT_NE(timelineOf(walk->getSlotTimelines("body"), TimelineType::SlotColor), nullptr);
    EXPECT_NE(timelineOf(walk->getSlotTimelines("arm"), TimelineType::SlotDeform), nullptr);
    EXPECT_NE(timelineOf(walk->getConstraintTimelines("armIk"), TimelineType::IKConstraint), nullptr);

    // Translate key frames of durations 2, 3 and a last one in 10 frames.
    TimelineData* translate = timelineOf(walk->getBoneTimelines("body"), TimelineType::BoneTranslate);
    EXPECT_EQ(header(*data, *translate)[2], 3);
    // frameIndices holds frameCount + 1 = 11 entries mapping each frame to its key frame: frames
    // 0–1 go to key 0, frames 2–4 to key 1 and frames 5–10 to the last key.
    std::vector<unsigned> runs(data->frameIndices.begin() + translate->frameIndexBase,
                               data->frameIndices.begin() + translate->frameIndexBase + 11);
    EXPECT_EQ(runs, (std::vector<unsigned>{0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2}));
    // Key frame 1's record starts with its frame position 2, since key 0 lasts 2 frames.
    EXPECT_EQ(record(*data, *walk, *translate, 1)[0], 2);
    EXPECT_EQ(record(*data, *walk, *translate, 1)[1], 2);  // curve
    EXPECT_EQ(record(*data, *walk, *translate, 1)[2], 4);  // duration 3 + 1 samples
    // Single key frame: no run, record [position 0, tween 0].
    TimelineData* scale = timelineOf(walk->getBoneTimelines("body"), TimelineType::BoneScale);
    // A single key frame gets no frameIndices run, so frameIndexBase stays -1.
    EXPECT_EQ(scale->frameIndexBase, -1);
    EXPECT_EQ(record(*data, *walk, *scale, 0)[0], 0);
    EXPECT_EQ(record(*data, *walk, *scale, 0)[1], 0);

    // Action timeline: events at frames 0 and 5 and the weapon's flash at 0.
    TimelineData* actions = walk->actionTimeline;
    EXPECT_EQ(header(*data, *actions)[2], 2);
    // Each action record holds the position, the action count, then indices into hero->actions;
    // the first key frame carries two of them, step and the bone action flash.
    const int16_t* first = record(*data, *walk, *actions, 0);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(hero->actions[first[2]]->name, "step");
    EXPECT_EQ(hero->actions[first[2]]->type, 10);
    ASSERT_NE(hero->actions[first[2]]->data, nullptr);
    EXPECT_EQ(hero->actions[first[2]]->data->getInt(0), 1);
    EXPECT_EQ(hero->actions[first[3]]->name, "flash");
    EXPECT_EQ(hero->actions[first[3]]->bone, hero->getBone("weapon"));
    const int16_t* second = record(*data, *walk, *actions, 1);
    EXPECT_EQ(second[0], 5);
    EXPECT_EQ(hero->actions[second[2]]->type, 11);

    // IK weight 0.555 gives 56, bend false gives 0.
    TimelineData* ikTimeline = timelineOf(walk->getConstraintTimelines("armIk"), TimelineType::IKConstraint);
    // Header entry 4 offsets the IK values in keyInts from the animation's keyIntBase; each key
    // frame stores its bend flag and then its weight in hundredths, so the values are 1, 100, then
    // 0, 56.
    const int16_t* ikValues = data->keyInts + walk->keyIntBase + header(*data, *ikTimeline)[4];
    EXPECT_EQ(ikValues[0], 1);
    EXPECT_EQ(ikValues[1], 100);
    EXPECT_EQ(ikValues[2], 0);
    EXPECT_EQ(ikValues[3], 56);

    // Z-order [1, -1] in an armature of seven slots.
    const int16_t* z = record(*data, *walk, *walk->zOrderTimeline, 0);
    // Entry 1 of a z-order record is the slot count, followed by the new order; [1, -1] moves slot
    // 1 one place up, to the front. A count of 0 marks a key frame with no list.
    EXPECT_EQ(z[1], 7);
    EXPECT_EQ(std::vector<int>(z + 2, z + 9), (std::vector<int>{1, 0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(record(*data, *walk, *walk->zOrderTimeline, 1)[1], 0);

    // Rotation unwrapping with one clockwise turn: 0 then 90 degrees.
    TimelineData* rotate = timelineOf(walk->getBoneTimelines("body"), TimelineType::BoneRotate);
    // rot[2] is the second key frame's rotation, so each key frame takes two floats here.
    const float* rot = data->keyFloats + walk->keyFloatBase + header(*data, *rotate)[4];
    EXPECT_EQ(rot[0], 0.0f);
    EXPECT_FLOAT_EQ(rot[2], 90 * Transform::DEG_TO_RAD);  // turn used up by a forward step

    ArmatureData* swordData = data->getArmature("sword");
    ASSERT_NE(swordData, nullptr);
    EXPECT_EQ(swordData->defaultSkin->name, "default");
    EXPECT_EQ(swordData->frameRate, 24u);
}

TEST(DragonBonesJson, VersionsAndFrameRates) {
    const std::string body = R"(,"armature":[{"name":"a","frameRate":0}]})";
    // 5.6 is accepted when it declares compatibleVersion 5.5, while 3.0 is refused.
    EXPECT_NE(parse(R"({"version":"5.6","compatibleVersion":"5.5")" + body), nullptr);
    EXPECT_EQ(parse(R"({"version":"3.0")" + body), nullptr);
    // A numeric version is stored as the string "5.5", and a zero frame rate falls back to 24 for
    // the data and for an armature whose own rate is also 0.
    auto numeric = parse(R"({"version":5.5,"frameRate":0)" + body);
    ASSERT_NE(numeric, nullptr);
    EXPECT_EQ(numeric->version, "5.5");
    EXPECT_EQ(numeric->frameRate, 24u);
    EXPECT_EQ(numeric->getArmature("a")->frameRate, 24u);
    // An armature without a frameRate inherits the data's 30; type accepts a name such as
    // MOVIECLIP, read as 1, or a number, which is kept as is.
    auto inherits = parse(R"({"version":"4.5","frameRate":30,"armature":[{"name":"a","type":"MOVIECLIP"},{"name":"b","type":2}]})");
    ASSERT_NE(inherits, nullptr);
    EXPECT_EQ(inherits->getArmature("a")->frameRate, 30u);
    EXPECT_EQ(inherits->getArmature("a")->type, 1);
    EXPECT_EQ(inherits->getArmature("b")->type, 2);
    EXPECT_EQ(parse("not json"), nullptr);
}

TEST(DragonBonesJson, TweenKindsAndCurveSamples) {
    const std::string frames = R"({"name":"t","duration":20,"bone":[{"name":"b","translateFrame":[
        {"duration":2,"tweenEasing":0},{"duration":2,"tweenEasing":-2},{"duration":2,"tweenEasing":-0.5},
        {"duration":2,"tweenEasing":0.5},{"duration":2,"tweenEasing":1.5},{"duration":4,"curve":[0,0,1,1]},
        {"duration":2}]}]})";
    auto data = parse(dbtest::skeleton(frames));
    ASSERT_NE(data, nullptr);
    AnimationData* anim = data->getArmature("a")->getAnimation("t");
    TimelineData* timeline = (*anim->getBoneTimelines("b"))[0];
    // These are the expected tween fields per key frame: easing 0 stores kind 1, -2 stores kind 0,
    // and -0.5, 0.5 and 1.5 store kinds 3, 4 and 5, each with 50.
    const std::vector<std::vector<int>> expected = {{1}, {0}, {3, 50}, {4, 50}, {5, 50}};
    for (unsigned i = 0; i < expected.size(); ++i) {
        const int16_t* r = record(*data, *anim, *timeline, i);
        for (unsigned k = 0; k < expected[i].size(); ++k) {
            EXPECT_EQ(r[1 + k], expected[i][k]) << "key frame " << i;
        }
    }
    const int16_t* curve = record(*data, *anim, *timeline, 5);
    // A curve key frame stores kind 2, then duration 4 + 1 = 5 samples in ten-thousandths at 1/6
    // to 5/6 of the way; the exact stored integers are pinned.
    EXPECT_EQ(curve[1], 2);
    ASSERT_EQ(curve[2], 5);
    EXPECT_EQ(std::vector<int>(curve + 3, curve + 8), (std::vector<int>{1666, 3334, 4999, 6665, 8333}));

    // Scale and offset of a timeline.
    auto scaled = parse(dbtest::skeleton(
        R"({"name":"t","duration":4,"bone":[{"name":"b","scale":0.5,"offset":0.25,"translateFrame":[{"x":1}]}]})"));
    ASSERT_NE(scaled, nullptr);
    AnimationData* sAnim = scaled->getArmature("a")->getAnimation("t");
    const uint16_t* h = header(*scaled, *(*sAnim->getBoneTimelines("b"))[0]);
    // Timeline scale 0.5 and offset 0.25 are stored as 50 and 25 in header entries 0 and 1.
    EXPECT_EQ(h[0], 50);
    EXPECT_EQ(h[1], 25);
}

TEST(DragonBonesJson, SlotKeyFrames) {
    auto data = parse(dbtest::skeleton(R"({"name":"t","duration":4,
        "slot":[{"name":"s1","colorFrame":[{"duration":2,"value":{"aM":5}},{"duration":1},{"duration":1}]}],
        "zOrder":{"frame":[{"zOrder":[1,-1]}]},
        "ffd":[{"slot":"s0","name":"m","frame":[{"offset":4,"vertices":[7,8]}]}]})"));
    ASSERT_NE(data, nullptr);
    ArmatureData* armature = data->getArmature("a");
    AnimationData* anim = armature->getAnimation("t");
    TimelineData* color = (*anim->getSlotTimelines("s1"))[0];
    EXPECT_EQ(color->type, 21);
    // Colour key frames store, for each key frame, an index into staticInts where an 8-int record
    // lives: four multipliers, then four offsets.
    const int16_t* colorValues = data->keyInts + anim->keyIntBase + header(*data, *color)[4];
    EXPECT_EQ(data->staticInts[colorValues[0]], 4);  // 5 x 0.01 x 100 truncated
    // The two key frames without a value point to one shared default record, with all multipliers
    // at 100 and all offsets at 0.
    EXPECT_EQ(colorValues[1], colorValues[2]);        // the default record, appended once
    EXPECT_EQ(std::vector<int>(data->staticInts + colorValues[1], data->staticInts + colorValues[1] + 8),
              (std::vector<int>{100, 100, 100, 100, 0, 0, 0, 0}));

    const int16_t* z = record(*data, *anim, *anim->zOrderTimeline, 0);
    // Here entry 1 is the count 3, and [1, -1] gives the order 1, 0, 2.
    EXPECT_EQ(std::vector<int>(z + 1, z + 5), (std::vector<int>{3, 1, 0, 2}));

    TimelineData* deform = (*anim->getSlotTimelines("s0"))[0];
    EXPECT_EQ(deform->type, 22);
    // Header entry 3 offsets a deform descriptor: the mesh vertex offset, two counts of 8, then 0,
    // then the offset of the values in keyFloats.
    const int16_t* descriptor = data->keyInts + anim->keyIntBase + header(*data, *deform)[3];
    EXPECT_EQ(descriptor[0], static_cast<int>(armature->getMesh("default", "s0", "m")->vertices.offset));
    EXPECT_EQ(descriptor[1], 8);
    EXPECT_EQ(descriptor[2], 8);
    EXPECT_EQ(descriptor[3], 0);
    const float* values = data->keyFloats + anim->keyFloatBase + descriptor[4];
    // An offset of 4 places the two given values at indices 4 and 5; the other six stay 0.
    EXPECT_EQ(std::vector<float>(values, values + 8), (std::vector<float>{0, 0, 0, 0, 7, 8, 0, 0}));
}

TEST(DragonBonesJson, DurationsFallBackOrAreRefused) {
    // A negative animation duration falls back to one frame rather than failing.
    auto negative = parse(dbtest::skeleton(
        R"({"name":"t","duration":-3,"bone":[{"name":"b","translateFrame":[{"duration":-5},{"duration":99999}]}]})"));
    ASSERT_NE(negative, nullptr);
    AnimationData* anim = negative->getArmature("a")->getAnimation("t");
    EXPECT_EQ(anim->frameCount, 1u);
    // A duration of 40000 exceeds the 16-bit range and is refused, as is an event placed after
    // 32767 + 5 frames.
    EXPECT_EQ(parse(dbtest::skeleton(R"({"name":"t","duration":40000})")), nullptr);
    EXPECT_EQ(parse(dbtest::skeleton(R"({"name":"t","duration":10,"frame":[{"duration":32767},{"duration":5},{"event":"late"}]})")),
              nullptr);
}

TEST(DragonBonesJson, TextureAtlases) {
    JSONDataParser parser;
    auto* atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    ASSERT_TRUE(parser.parseTextureAtlasData(dbtest::readFixture("hero_tex.json").c_str(), *atlas, 1.0f));
    // Passed 1.0, the atlas keeps the scale from the file, which is 2 here.
    EXPECT_EQ(atlas->scale, 2.0f);
    EXPECT_EQ(atlas->format, 3);
    EXPECT_EQ(atlas->width, 256u);
    EXPECT_EQ(atlas->imagePath, "hero_tex.png");
    TextureData* body = atlas->getTexture("body");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->frame, nullptr);
    EXPECT_EQ(body->frame->x, -4.0f);
    EXPECT_EQ(body->frame->height, 110.0f);
    EXPECT_TRUE(atlas->getTexture("blade")->rotated);
    EXPECT_EQ(atlas->getTexture("arm")->frame, nullptr);
    atlas->returnToPool();

    atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    ASSERT_TRUE(parser.parseTextureAtlasData(dbtest::readFixture("hero_tex.json").c_str(), *atlas, 0.5f));
    // A scale of 0.5 replaces the file's scale.
    EXPECT_EQ(atlas->scale, 0.5f);
    atlas->returnToPool();

    atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    // Broken JSON, a top-level array and a null text with no embedded atlases pending all give
    // false.
    EXPECT_FALSE(parser.parseTextureAtlasData("{broken", *atlas, 1.0f));
    EXPECT_FALSE(parser.parseTextureAtlasData("[1,2]", *atlas, 1.0f));
    EXPECT_FALSE(parser.parseTextureAtlasData(nullptr, *atlas, 1.0f));

    // Embedded atlases: two reads, then none left.
    DragonBonesData* data = parser.parseDragonBonesData(
        R"({"version":"5.5","TextureAtlas":[{"name":"x","SubTexture":[{"name":"a"}]},{"name":"y"}]})");
    ASSERT_NE(data, nullptr);
    // The TextureAtlas entries embedded in skeleton data are kept by the parser; each null-text
    // call takes the next one in order until none remain.
    EXPECT_TRUE(parser.parseTextureAtlasData(nullptr, *atlas, 1.0f));
    EXPECT_EQ(atlas->name, "x");
    atlas->returnToPool();
    atlas = BaseObject::borrowObject<QZTextureAtlasData>();
    EXPECT_TRUE(parser.parseTextureAtlasData(nullptr, *atlas, 1.0f));
    EXPECT_EQ(atlas->name, "y");
    EXPECT_FALSE(parser.parseTextureAtlasData(nullptr, *atlas, 1.0f));
    atlas->returnToPool();
    data->returnToPool();
}

}  // namespace
