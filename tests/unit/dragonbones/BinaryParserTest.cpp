// The binary parser: the same model as the JSON parser for the same file,
// and hostile input (a corpus of broken files and a mutation loop that also
// plays whatever parses) that must never crash, read out of bounds or leak.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ArmatureTestSupport.h"
#include "BinaryConverter.h"
#include "DragonBonesTestSupport.h"
#include "editor-support/dragonbones/parser/BinaryDataParser.h"
#include "support/DeepJson.h"

using namespace dragonBones;

namespace {

// Exact equality: both parsers are expected to give bit-identical values, not merely close ones.
void expectSameTransform(const Transform& a, const Transform& b, const std::string& where) {
    EXPECT_EQ(a.x, b.x) << where;
    EXPECT_EQ(a.y, b.y) << where;
    EXPECT_EQ(a.rotation, b.rotation) << where;
    EXPECT_EQ(a.skew, b.skew) << where;
    EXPECT_EQ(a.scaleX, b.scaleX) << where;
    EXPECT_EQ(a.scaleY, b.scaleY) << where;
}

// Returns the frameCount + 1 frame indices a timeline uses, starting at its frameIndexBase. A
// negative base means the timeline has none and gives an empty list. For frameCount 6 the result
// has seven entries.
std::vector<unsigned> run(const DragonBonesData& data, const AnimationData& animation, const TimelineData& t) {
    if (t.frameIndexBase < 0) {
        return {};
    }
    return std::vector<unsigned>(data.frameIndices.begin() + t.frameIndexBase,
                                 data.frameIndices.begin() + t.frameIndexBase + animation.frameCount + 1);
}

// Each name must be present in both maps with the same number of timelines. The timelines must
// then match one by one in type, header offset and frame index run.
void expectSameTimelines(const DragonBonesData& a, const DragonBonesData& b, const AnimationData& x,
                         const AnimationData& y, const std::map<std::string, std::vector<TimelineData*>>& ma,
                         const std::map<std::string, std::vector<TimelineData*>>& mb, const std::string& where) {
    ASSERT_EQ(ma.size(), mb.size()) << where;
    for (const auto& pair : ma) {
        auto other = mb.find(pair.first);
        ASSERT_NE(other, mb.end()) << where << pair.first;
        ASSERT_EQ(pair.second.size(), other->second.size()) << where << pair.first;
        for (std::size_t i = 0; i < pair.second.size(); ++i) {
            EXPECT_EQ(pair.second[i]->type, other->second[i]->type) << where << pair.first;
            EXPECT_EQ(pair.second[i]->headerOffset, other->second[i]->headerOffset) << where << pair.first;
            EXPECT_EQ(run(a, x, *pair.second[i]), run(b, y, *other->second[i])) << where << pair.first;
        }
    }
}

// Compares a selection of fields from both models. Armatures are matched by name and their bones
// and slots in sorted order, followed by constraints, skins, actions and animations.
void expectSameModel(const DragonBonesData& a, const DragonBonesData& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.frameRate, b.frameRate);
    ASSERT_EQ(a.armatureNames, b.armatureNames);
    for (const auto& name : a.armatureNames) {
        const ArmatureData& x = *a.getArmature(name);
        const ArmatureData& y = *b.getArmature(name);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.frameRate, y.frameRate);
        ASSERT_EQ(x.sortedBones.size(), y.sortedBones.size());
        for (std::size_t i = 0; i < x.sortedBones.size(); ++i) {
            const BoneData& p = *x.sortedBones[i];
            const BoneData& q = *y.sortedBones[i];
            EXPECT_EQ(p.name, q.name);
            // A root bone has no parent, so "" is compared in its place on both sides.
            EXPECT_EQ(p.parent != nullptr ? p.parent->name : "", q.parent != nullptr ? q.parent->name : "");
            EXPECT_EQ(p.length, q.length);
            EXPECT_EQ(p.inheritScale, q.inheritScale);
            expectSameTransform(p.transform, q.transform, p.name);
        }
        ASSERT_EQ(x.sortedSlots.size(), y.sortedSlots.size());
        for (std::size_t i = 0; i < x.sortedSlots.size(); ++i) {
            const SlotData& p = *x.sortedSlots[i];
            const SlotData& q = *y.sortedSlots[i];
            EXPECT_EQ(p.name, q.name);
            EXPECT_EQ(p.parent->name, q.parent->name);
            EXPECT_EQ(p.blendMode, q.blendMode);
            EXPECT_EQ(p.displayIndex, q.displayIndex);
            EXPECT_EQ(p.color->alphaMultiplier, q.color->alphaMultiplier);
            EXPECT_EQ(p.color->redOffset, q.color->redOffset);
        }
        ASSERT_EQ(x.constraints.size(), y.constraints.size());
        for (const auto& pair : x.constraints) {
            // Every constraint is read as an IK constraint here.
            const auto* p = static_cast<const IKConstraintData*>(pair.second);
            const auto* q = static_cast<const IKConstraintData*>(y.getConstraint(pair.first));
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(p->root->name, q->root->name);
            EXPECT_EQ(p->weight, q->weight);
            EXPECT_EQ(p->bendPositive, q->bendPositive);
        }
        ASSERT_EQ(x.skins.size(), y.skins.size());
        for (const auto& pair : x.skins) {
            const SkinData* other = y.getSkin(pair.first);
            ASSERT_NE(other, nullptr);
            ASSERT_EQ(pair.second->displays.size(), other->displays.size());
            for (const auto& list : pair.second->displays) {
                auto found = other->displays.find(list.first);
                ASSERT_NE(found, other->displays.end());
                ASSERT_EQ(list.second.size(), found->second.size());
                for (std::size_t i = 0; i < list.second.size(); ++i) {
                    const DisplayData* p = list.second[i];
                    const DisplayData* q = found->second[i];
                    // An empty display entry must be empty on both sides; any other pair is
                    // compared field by field according to its type.
                    ASSERT_EQ(p == nullptr, q == nullptr);
                    if (p == nullptr) {
                        continue;
                    }
                    EXPECT_EQ(p->type, q->type);
                    EXPECT_EQ(p->name, q->name);
                    EXPECT_EQ(p->path, q->path);
                    expectSameTransform(p->transform, q->transform, p->name);
                    if (p->getType() == DisplayType::Mesh) {
                        const auto& v = static_cast<const MeshDisplayData*>(p)->vertices;
                        const auto& w = static_cast<const MeshDisplayData*>(q)->vertices;
                        EXPECT_EQ(v.offset, w.offset);
                        EXPECT_EQ(v.isShared, w.isShared);
                        EXPECT_EQ(v.inheritDeform, w.inheritDeform);
                        // Each side's mesh must point at its own data object, or neither may.
                        EXPECT_EQ(v.data == &a, w.data == &b);
                        ASSERT_EQ(v.weight == nullptr, w.weight == nullptr);
                        if (v.weight != nullptr) {
                            EXPECT_EQ(v.weight->count, w.weight->count);
                            EXPECT_EQ(v.weight->offset, w.weight->offset);
                            ASSERT_EQ(v.weight->bones.size(), w.weight->bones.size());
                            for (std::size_t j = 0; j < v.weight->bones.size(); ++j) {
                                EXPECT_EQ(v.weight->bones[j]->name, w.weight->bones[j]->name);
                            }
                        }
                    } else if (p->getType() == DisplayType::Image) {
                        EXPECT_EQ(static_cast<const ImageDisplayData*>(p)->pivot.y,
                                  static_cast<const ImageDisplayData*>(q)->pivot.y);
                    } else if (p->getType() == DisplayType::Armature) {
                        EXPECT_EQ(static_cast<const ArmatureDisplayData*>(p)->actions.size(),
                                  static_cast<const ArmatureDisplayData*>(q)->actions.size());
                    } else if (p->getType() == DisplayType::BoundingBox) {
                        const auto* s = static_cast<const BoundingBoxDisplayData*>(p)->boundingBox;
                        const auto* t = static_cast<const BoundingBoxDisplayData*>(q)->boundingBox;
                        EXPECT_EQ(s->type, t->type);
                        EXPECT_EQ(s->width, t->width);
                    }
                }
            }
        }
        ASSERT_EQ(x.actions.size(), y.actions.size());
        for (std::size_t i = 0; i < x.actions.size(); ++i) {
            EXPECT_EQ(x.actions[i]->type, y.actions[i]->type);
            EXPECT_EQ(x.actions[i]->name, y.actions[i]->name);
            EXPECT_EQ(x.actions[i]->bone == nullptr, y.actions[i]->bone == nullptr);
            EXPECT_EQ(x.actions[i]->data == nullptr, y.actions[i]->data == nullptr);
        }
        EXPECT_EQ(x.defaultActions.size(), y.defaultActions.size());
        ASSERT_EQ(x.animationNames, y.animationNames);
        for (const auto& animationName : x.animationNames) {
            const AnimationData& p = *x.getAnimation(animationName);
            const AnimationData& q = *y.getAnimation(animationName);
            EXPECT_EQ(p.frameCount, q.frameCount);
            EXPECT_EQ(p.playTimes, q.playTimes);
            EXPECT_EQ(p.duration, q.duration);
            EXPECT_EQ(p.fadeInTime, q.fadeInTime);
            EXPECT_EQ(p.keyIntBase, q.keyIntBase);
            EXPECT_EQ(p.keyFloatBase, q.keyFloatBase);
            EXPECT_EQ(p.keyRecordBase, q.keyRecordBase);
            ASSERT_EQ(p.actionTimeline == nullptr, q.actionTimeline == nullptr);
            if (p.actionTimeline != nullptr) {
                EXPECT_EQ(p.actionTimeline->headerOffset, q.actionTimeline->headerOffset);
                EXPECT_EQ(run(a, p, *p.actionTimeline), run(b, q, *q.actionTimeline));
            }
            ASSERT_EQ(p.zOrderTimeline == nullptr, q.zOrderTimeline == nullptr);
            if (p.zOrderTimeline != nullptr) {
                EXPECT_EQ(run(a, p, *p.zOrderTimeline), run(b, q, *q.zOrderTimeline));
            }
            expectSameTimelines(a, b, p, q, p.boneTimelines, q.boneTimelines, animationName + " bone ");
            expectSameTimelines(a, b, p, q, p.slotTimelines, q.slotTimelines, animationName + " slot ");
            expectSameTimelines(a, b, p, q, p.constraintTimelines, q.constraintTimelines, animationName + " ik ");
        }
    }
}

// Copies a raw array of the given length into a vector for comparison.
template <class T>
std::vector<T> array(const T* values, std::size_t length) {
    return std::vector<T>(values, values + length);
}

TEST(DragonBonesBinary, SameModelAsJson) {
    const std::string json = dbtest::readFixture("hero_ske.json");
    dbtest::BinaryImage image;
    ASSERT_TRUE(dbtest::toBinary(json, image));
    JSONDataParser jsonParser;
    BinaryDataParser binaryParser;
    DragonBonesData* fromJson = jsonParser.parseDragonBonesData(json.c_str());
    // The parser keeps its own copy: the input may go away at once.
    std::vector<char> input = image.bytes;
    DragonBonesData* fromBinary = binaryParser.parseDragonBonesData(input.data(), input.size(), 1.0f);
    // The input is overwritten and emptied right after parsing, so any later read from it would
    // show up as a mismatch.
    std::fill(input.begin(), input.end(), '\x7f');
    input.clear();
    ASSERT_NE(fromJson, nullptr);
    ASSERT_NE(fromBinary, nullptr);
    expectSameModel(*fromJson, *fromBinary);
    // The parsed arrays must equal the converter's copies, which include the completed weight
    // tables.
    EXPECT_EQ(array(fromBinary->staticInts, fromBinary->staticIntsLength), image.staticInts);
    EXPECT_EQ(array(fromBinary->staticFloats, fromBinary->staticFloatsLength), image.staticFloats);
    EXPECT_EQ(array(fromBinary->keyInts, fromBinary->keyIntsLength), image.keyInts);
    EXPECT_EQ(array(fromBinary->keyFloats, fromBinary->keyFloatsLength), image.keyFloats);
    EXPECT_EQ(array(fromBinary->keyRecords, fromBinary->keyRecordsLength), image.keyRecords);
    EXPECT_EQ(array(fromBinary->timelineHeaders, fromBinary->timelineHeadersLength), image.timelineHeaders);
    // The converter placed the floats off alignment in the file, yet the parsed arrays must be
    // aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fromBinary->staticFloats) % alignof(float), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fromBinary->keyFloats) % alignof(float), 0u);

    // Both play the same: the bones of armatures built from them agree.
    dbtest::Scene scene;
    Armature* a = scene.build(fromJson, "hero");
    Armature* b = scene.build(fromBinary, "hero");
    a->getAnimation()->play("walk");
    b->getAnimation()->play("walk");
    // Thirty steps of 1/30 s play one second of walk. Bone matrices and the arm slot's deformed
    // vertices must match exactly at every step.
    for (int i = 0; i < 30; ++i) {
        a->advanceTime(1.0f / 30.0f);
        b->advanceTime(1.0f / 30.0f);
        for (std::size_t k = 0; k < a->getBones().size(); ++k) {
            const Matrix& m = a->getBones()[k]->globalTransformMatrix;
            const Matrix& n = b->getBones()[k]->globalTransformMatrix;
            ASSERT_EQ(m.tx, n.tx) << a->getBones()[k]->getName() << " step " << i;
            ASSERT_EQ(m.a, n.a) << a->getBones()[k]->getName() << " step " << i;
        }
        const auto& va = static_cast<dbtest::TestSlot*>(a->getSlot("arm"))->_deformVertices->vertices;
        const auto& vb = static_cast<dbtest::TestSlot*>(b->getSlot("arm"))->_deformVertices->vertices;
        ASSERT_EQ(va, vb) << "step " << i;
    }
    a->returnToPool();
    b->returnToPool();
    fromJson->returnToPool();
    fromBinary->returnToPool();
}

TEST(DragonBonesBinary, TimelineRunsFromRecordPositions) {
    // Two key frames at 0 and 4 in an animation of 6 frames; "duration": -3.
    const std::string json = dbtest::skeleton(R"({"name":"t","duration":6,"bone":[{"name":"b",
        "translateFrame":[{"duration":4,"x":1},{"duration":2,"x":2}],"rotateFrame":[{"rotate":5}]}]},
        {"name":"u","duration":-3})");
    dbtest::BinaryImage image;
    ASSERT_TRUE(dbtest::toBinary(json, image));
    BinaryDataParser parser;
    DragonBonesData* data = parser.parseDragonBonesData(image.bytes.data(), image.bytes.size(), 1.0f);
    ASSERT_NE(data, nullptr);
    AnimationData* t = data->getArmature("a")->getAnimation("t");
    TimelineData* translate = (*t->getBoneTimelines("b"))[0];
    EXPECT_EQ(translate->type, 11);
    // The translate frames last 4 and 2, so frames 0 to 3 map to key 0 and frames 4 to 6 map to
    // key 1. That gives seven entries for six frames.
    EXPECT_EQ(run(*data, *t, *translate), (std::vector<unsigned>{0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ((*t->getBoneTimelines("b"))[1]->type, 12);
    // The negative duration of animation u still yields a frame count of 1.
    EXPECT_EQ(data->getArmature("a")->getAnimation("u")->frameCount, 1u);
    // This mesh has no weights, so its vertices point straight at the data with no weight table.
    MeshDisplayData* mesh = data->getArmature("a")->getMesh("default", "s0", "m");
    EXPECT_EQ(mesh->vertices.weight, nullptr);
    EXPECT_EQ(mesh->vertices.data, data);
    data->returnToPool();
}

// A copy of `image` with its header JSON rewritten by `edit`.
std::vector<char> withHeader(const dbtest::BinaryImage& image, const std::function<void(std::string&)>& edit) {
    // Reads the 32-bit length at byte 8 and cuts the header out from byte 12. After edit changes
    // it, the header is written back with its new length ahead of the unchanged block. The edited
    // header is not padded again, so the block may start at any alignment.
    int32_t length = 0;
    std::memcpy(&length, image.bytes.data() + 8, 4);
    std::string header(image.bytes.data() + 12, static_cast<std::size_t>(length));
    edit(header);
    std::vector<char> bytes(image.bytes.begin(), image.bytes.begin() + 8);
    const int32_t newLength = static_cast<int32_t>(header.size());
    bytes.insert(bytes.end(), reinterpret_cast<const char*>(&newLength), reinterpret_cast<const char*>(&newLength) + 4);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(image.blockStart), image.bytes.end());
    return bytes;
}

void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
    // A missing pattern fails the test. The assertion returns from this helper only, leaving the
    // text unchanged.
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(DragonBonesBinary, ADeeplyNestedHeaderIsRefused) {
    dbtest::BinaryImage image;
    ASSERT_TRUE(dbtest::toBinary(dbtest::readFixture("hero_ske.json"), image));
    // kDeepJson levels of nested arrays, used both as the whole header and as the value of an
    // extra key.
    const std::string deep = tarvo_test::nestedArrays(tarvo_test::kDeepJson);
    BinaryDataParser parser;
    // The object count before the corpus is parsed. A refused file must leave it unchanged,
    // showing that any partly built objects were given back.
    const std::size_t before = dbtest::liveObjects();
    const std::vector<std::vector<char>> corpus = {
        withHeader(image, [&](std::string& h) { h = deep; }),
        withHeader(image, [&](std::string& h) { h.insert(1, "\"deep\":" + deep + ","); }),
    };
    for (const std::vector<char>& bytes : corpus) {
        EXPECT_EQ(parser.parseDragonBonesData(bytes.data(), bytes.size(), 1.0f), nullptr);
        EXPECT_EQ(dbtest::liveObjects(), before);
    }
    // The same key shallowly nested does not stop the file.
    const std::vector<char> shallow =
        withHeader(image, [&](std::string& h) { h.insert(1, "\"deep\":" + tarvo_test::nestedArrays(50) + ","); });
    DragonBonesData* good = parser.parseDragonBonesData(shallow.data(), shallow.size(), 1.0f);
    ASSERT_NE(good, nullptr);
    good->returnToPool();
}

TEST(DragonBonesBinary, MalformedCorpusGivesNull) {
    dbtest::BinaryImage image;
    ASSERT_TRUE(dbtest::toBinary(dbtest::readFixture("hero_ske.json"), image));
    std::vector<std::vector<char>> corpus;
    auto bytesEdit = [&](const std::function<void(std::vector<char>&)>& edit) {
        std::vector<char> bytes = image.bytes;
        edit(bytes);
        corpus.push_back(bytes);
    };
    // Byte edits: a wrong tag letter, a file too short to hold the length, and header lengths of
    // INT32_MAX and -5. They also cover a block cut to ten bytes and a header whose first
    // character is '[' instead of the object's '{'.
    bytesEdit([](std::vector<char>& b) { b[3] = 'X'; });
    bytesEdit([](std::vector<char>& b) { b.resize(11); });
    bytesEdit([](std::vector<char>& b) { const int32_t l = 0x7fffffff; std::memcpy(b.data() + 8, &l, 4); });
    bytesEdit([](std::vector<char>& b) { const int32_t l = -5; std::memcpy(b.data() + 8, &l, 4); });
    bytesEdit([&](std::vector<char>& b) { b.resize(image.blockStart + 10); });  // block cut short
    bytesEdit([](std::vector<char>& b) { b[12] = '['; });
    // Header edits: offsets, mesh offset, timelines, pairs, bases.
    auto headerEdit = [&](const std::function<void(std::string&)>& edit) { corpus.push_back(withHeader(image, edit)); };
    // The first offset pair starts with the static ints' start, which is 0. Moving it to 999999 or
    // -2 puts it outside the block.
    headerEdit([](std::string& h) { replaceFirst(h, "\"offset\":[0,", "\"offset\":[999999,"); });
    headerEdit([](std::string& h) { replaceFirst(h, "\"offset\":[0,", "\"offset\":[-2,"); });
    // Gives the static ints an odd byte size, one more than the real size.
    headerEdit([&](std::string& h) {
        const std::string key = "\"offset\":[0," + std::to_string(image.staticInts.size() * 2);
        replaceFirst(h, key, "\"offset\":[0," + std::to_string(image.staticInts.size() * 2 + 1));
    });
    // The last offset key is the top-level array table, so renaming it leaves the header without
    // one.
    headerEdit([](std::string& h) {
        const std::size_t at = h.rfind("\"offset\":[");
        h.replace(at, 10, "\"offsetX\":[");
    });
    // An extra offset of 50000 is inserted ahead of the mesh's real one, pointing far past the
    // static ints.
    headerEdit([](std::string& h) { replaceFirst(h, "\"name\":\"armMesh\",\"path\":\"arm\"", "\"name\":\"armMesh\",\"path\":\"arm\",\"offset\":50000,\"x\":0"); });
    // Timeline pair edits for bone body: an extra out-of-range header offset, a non-number, a -1,
    // and a list cut down to a lone type.
    headerEdit([](std::string& h) { replaceFirst(h, "\"bone\":{\"body\":[11,", "\"bone\":{\"body\":[11,60000,"); });
    headerEdit([](std::string& h) { replaceFirst(h, "\"bone\":{\"body\":[11,", "\"bone\":{\"body\":[11,\"x\","); });
    headerEdit([](std::string& h) { replaceFirst(h, "\"bone\":{\"body\":[11,", "\"bone\":{\"body\":[11,-1,11,"); });
    headerEdit([](std::string& h) { replaceFirst(h, "\"bone\":{\"body\":[11,", "\"bone\":{\"body\":[11]"); });
    // An animation duration raised to 40000 frames.
    headerEdit([](std::string& h) { replaceFirst(h, "\"duration\":10", "\"duration\":40000"); });
    // A key record base of 99999, far beyond the key records.
    headerEdit([](std::string& h) { replaceFirst(h, "\"offset\":[0,0,0]", "\"offset\":[0,0,99999]"); });
    // Block edits: a triangle index and a weight-table bone out of range.
    auto blockEdit = [&](std::size_t arrayIndex, std::size_t element, int16_t value) {
        std::vector<char> bytes = image.bytes;
        std::memcpy(bytes.data() + image.blockStart + image.arrayOffsets[arrayIndex] + element * 2, &value, 2);
        corpus.push_back(bytes);
    };
    blockEdit(0, 4, 99);       // first mesh's first triangle index
    blockEdit(0, 0, -3);       // first mesh's vertex count
    blockEdit(0, 3, 30000);    // first mesh's weight table offset
    blockEdit(5, 2, 60000);    // first timeline's key-frame count

    BinaryDataParser parser;
    const std::size_t before = dbtest::liveObjects();
    // Each case must give null and leave the object count unchanged. Any data that does parse is
    // returned first, so the count check stays meaningful for the later cases.
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        DragonBonesData* data = parser.parseDragonBonesData(corpus[i].data(), corpus[i].size(), 1.0f);
        EXPECT_EQ(data, nullptr) << "case " << i;
        if (data != nullptr) {
            data->returnToPool();
        }
        EXPECT_EQ(dbtest::liveObjects(), before) << "case " << i;
    }
    // A null block, and the bare tag with no length, are refused as well.
    EXPECT_EQ(parser.parseDragonBonesData(nullptr, 0, 1.0f), nullptr);
    EXPECT_EQ(parser.parseDragonBonesData("DBDT"), nullptr);  // no length: refused
    // The unedited image still parses, so the failures above come from the edits alone.
    DragonBonesData* good = parser.parseDragonBonesData(image.bytes.data(), image.bytes.size(), 1.0f);
    ASSERT_NE(good, nullptr);
    good->returnToPool();
}

// Mutates bytes of the block and the header; whatever still parses is built
// and played for a while.
TEST(DragonBonesBinary, MutationLoopParsesAndPlaysSafely) {
    dbtest::BinaryImage image;
    ASSERT_TRUE(dbtest::toBinary(dbtest::readFixture("hero_ske.json"), image));
    BinaryDataParser parser;
    // dbtest helpers, given 99 and 1000, supply the seed and the number of rounds.
    std::mt19937 random(dbtest::fuzzSeed(99));
    const std::size_t before = dbtest::liveObjects();
    int played = 0;
    for (int round = 0; round < dbtest::fuzzRounds(1000); ++round) {
        std::vector<char> bytes = image.bytes;
        // Each round edits one to six bytes. About three edits in four land in the block and the
        // rest anywhere from byte 12 on. About one new value in three is 0xff.
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const bool inBlock = random() % 4 != 0;
            const std::size_t from = inBlock ? image.blockStart : 12;
            // Taking random() modulo the remaining length keeps the edit position inside the file.
            const std::size_t at = from + random() % (bytes.size() - from);
            bytes[at] = static_cast<char>(random() % 3 == 0 ? 0xff : random() % 256);
        }
        DragonBonesData* data = parser.parseDragonBonesData(bytes.data(), bytes.size(), 1.0f);
        if (data != nullptr) {
            {
                // The scene lives in its own scope, so its armatures are gone before the data they
                // use is returned to the pool.
                dbtest::Scene scene;
                for (const std::string& name : data->armatureNames) {
                    Armature* armature = scene.build(data, name);
                    if (armature == nullptr) {
                        continue;
                    }
                    for (const std::string& animation : armature->getAnimation()->getAnimationNames()) {
                        armature->getAnimation()->play(animation, 0);
                        for (int i = 0; i < 12; ++i) {
                            // Twelve steps of 0.07 s for each animation.
                            armature->advanceTime(0.07f);
                        }
                        ++played;
                    }
                }
            }
            data->returnToPool();
        }
        // Every round, whether its file parsed or not, must end with as many live objects as
        // before it.
        ASSERT_EQ(dbtest::liveObjects(), before) << "round " << round;
    }
    // At least one mutated file must have parsed and played, so the loop exercised playback and
    // not only refusal.
    EXPECT_GT(played, 0);
}

}  // namespace
