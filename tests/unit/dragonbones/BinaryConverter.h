// Test-side converter from skeleton JSON to the binary "DBDT" form: the JSON
// parser builds the arrays, the converter writes them as the array block and
// rewrites the JSON into the binary header (mesh and timeline offsets,
// animation bases, the armatures' action lists). Used to check that both
// parsers give the same model and to feed the binary malformed corpus.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "editor-support/dragonbones/parser/JSONDataParser.h"

namespace dbtest {

// The result of toBinary. bytes holds the whole file and blockStart is where the array block
// begins in it. arrayOffsets gives each array's start relative to the block, in the order static
// ints, static floats, key ints, key floats, key records, timeline headers.
struct BinaryImage {
    std::vector<char> bytes;
    // The arrays as the binary block holds them (the JSON arrays with the
    // weight tables completed), element by element.
    std::vector<int16_t> staticInts;
    std::vector<float> staticFloats;
    std::vector<int16_t> keyInts;
    std::vector<float> keyFloats;
    std::vector<int16_t> keyRecords;
    std::vector<uint16_t> timelineHeaders;
    std::size_t blockStart = 0;
    std::size_t arrayOffsets[6] = {0, 0, 0, 0, 0, 0};
};

// The JSON parser supplies the arrays and every offset into them. The same text is then parsed
// again with rapidjson and edited in place, so the header carries offsets instead of raw mesh and
// timeline data. Returns false only when the JSON parser refuses the text, and expects an armature
// array to be present.
inline bool toBinary(const std::string& json, BinaryImage& out) {
    using namespace dragonBones;
    using rapidjson::Value;
    JSONDataParser parser;
    DragonBonesData* data = parser.parseDragonBonesData(json.c_str());
    if (data == nullptr) {
        return false;
    }
    // The arrays are copied before the weight tables are completed below, so those edits change
    // only these copies and not the parsed data.
    out.staticInts.assign(data->staticInts, data->staticInts + data->staticIntsLength);
    out.staticFloats.assign(data->staticFloats, data->staticFloats + data->staticFloatsLength);
    out.keyInts.assign(data->keyInts, data->keyInts + data->keyIntsLength);
    out.keyFloats.assign(data->keyFloats, data->keyFloats + data->keyFloatsLength);
    out.keyRecords.assign(data->keyRecords, data->keyRecords + data->keyRecordsLength);
    out.timelineHeaders.assign(data->timelineHeaders, data->timelineHeaders + data->timelineHeadersLength);

    rapidjson::Document doc;
    doc.Parse(json.c_str());
    auto& alloc = doc.GetAllocator();
    for (Value& rawArmature : doc["armature"].GetArray()) {
        ArmatureData* armature = data->getArmature(rawArmature["name"].GetString());
        // Bone names in file order, with "" for an unnamed bone. Weight tables are rewritten to
        // hold positions in this list.
        std::vector<std::string> fileBones;
        if (rawArmature.HasMember("bone")) {
            for (const Value& b : rawArmature["bone"].GetArray()) {
                fileBones.push_back(b.HasMember("name") ? b["name"].GetString() : "");
            }
        }
        if (rawArmature.HasMember("skin")) {
            for (Value& rawSkin : rawArmature["skin"].GetArray()) {
                // Missing and empty skin names both look up the skin called default.
                std::string skinName = rawSkin.HasMember("name") ? rawSkin["name"].GetString() : "default";
                if (skinName.empty()) {
                    skinName = "default";
                }
                SkinData* skin = armature->getSkin(skinName);
                for (Value& rawSlot : rawSkin["slot"].GetArray()) {
                    const std::string slotName = rawSlot["name"].GetString();
                    for (Value& rawDisplay : rawSlot["display"].GetArray()) {
                        // Non-objects, shared meshes and unnamed displays are left in their JSON
                        // form.
                        if (!rawDisplay.IsObject() || rawDisplay.HasMember("share") || !rawDisplay.HasMember("name")) {
                            continue;
                        }
                        DisplayData* display = skin->getDisplay(slotName, rawDisplay["name"].GetString());
                        if (display == nullptr || display->getType() != DisplayType::Mesh) {
                            continue;
                        }
                        auto* mesh = static_cast<MeshDisplayData*>(display);
                        const unsigned offset = mesh->vertices.offset;
                        const WeightData* weight = mesh->vertices.weight;
                        // Element offset+3 of the mesh's static ints holds the weight table
                        // offset, or -1 when there is no weight table. The table starts with its
                        // bone count and lists bone positions from its third element on. For a
                        // table at 100 with two bones, element 100 becomes 2, and elements 102 and
                        // 103 hold the two positions.
                        out.staticInts[offset + 3] = weight != nullptr ? static_cast<int16_t>(weight->offset) : -1;
                        if (weight != nullptr) {
                            out.staticInts[weight->offset] = static_cast<int16_t>(weight->bones.size());
                            for (std::size_t j = 0; j < weight->bones.size(); ++j) {
                                out.staticInts[weight->offset + 2 + j] =
                                    static_cast<int16_t>(indexOf(fileBones, weight->bones[j]->name));
                            }
                        }
                        // The raw mesh arrays are replaced by a single offset into the static
                        // ints.
                        for (const char* key : {"vertices", "uvs", "triangles", "weights", "slotPose", "bonePose"}) {
                            rawDisplay.RemoveMember(key);
                        }
                        rawDisplay.AddMember("offset", Value(offset), alloc);
                    }
                }
            }
        }
        if (rawArmature.HasMember("animation")) {
            for (Value& rawAnimation : rawArmature["animation"].GetArray()) {
                std::string name = rawAnimation.HasMember("name") ? rawAnimation["name"].GetString() : "default";
                AnimationData* animation = armature->getAnimation(name.empty() ? "default" : name);
                // Every timeline key is removed. offset becomes the three bases [keyIntBase,
                // keyFloatBase, keyRecordBase]. action and zOrder become header offsets when the
                // animation has those timelines.
                for (const char* key : {"frame", "ffd", "ik", "zOrder", "bone", "slot", "offset", "action"}) {
                    rawAnimation.RemoveMember(key);
                }
                Value bases(rapidjson::kArrayType);
                bases.PushBack(animation->keyIntBase, alloc).PushBack(animation->keyFloatBase, alloc)
                    .PushBack(animation->keyRecordBase, alloc);
                rawAnimation.AddMember("offset", bases, alloc);
                if (animation->actionTimeline != nullptr) {
                    rawAnimation.AddMember("action", Value(animation->actionTimeline->headerOffset), alloc);
                }
                if (animation->zOrderTimeline != nullptr) {
                    rawAnimation.AddMember("zOrder", Value(animation->zOrderTimeline->headerOffset), alloc);
                }
                // Writes a group as an object mapping each name to a flat list of type and
                // header-offset pairs. Two timelines give [type1, offset1, type2, offset2].
                auto group = [&](const char* key, const std::map<std::string, std::vector<TimelineData*>>& map) {
                    Value object(rapidjson::kObjectType);
                    for (const auto& pair : map) {
                        Value pairs(rapidjson::kArrayType);
                        for (const TimelineData* t : pair.second) {
                            pairs.PushBack(t->type, alloc).PushBack(t->headerOffset, alloc);
                        }
                        object.AddMember(Value(pair.first.c_str(), alloc), pairs, alloc);
                    }
                    rawAnimation.AddMember(Value(key, alloc), object, alloc);
                };
                group("bone", animation->boneTimelines);
                group("slot", animation->slotTimelines);
                group("constraint", animation->constraintTimelines);
            }
        }
        // The action list is rebuilt from the parsed actions, with bone and slot given by name.
        // The ints, floats and strings are written only when the action has data.
        rawArmature.RemoveMember("actions");
        Value actions(rapidjson::kArrayType);
        for (const ActionData* action : armature->actions) {
            Value rawAction(rapidjson::kObjectType);
            rawAction.AddMember("type", action->type, alloc);
            rawAction.AddMember("name", Value(action->name.c_str(), alloc), alloc);
            if (action->bone != nullptr) {
                rawAction.AddMember("bone", Value(action->bone->name.c_str(), alloc), alloc);
            }
            if (action->slot != nullptr) {
                rawAction.AddMember("slot", Value(action->slot->name.c_str(), alloc), alloc);
            }
            if (action->data != nullptr) {
                Value ints(rapidjson::kArrayType), floats(rapidjson::kArrayType), strings(rapidjson::kArrayType);
                for (int v : action->data->ints) {
                    ints.PushBack(v, alloc);
                }
                for (float v : action->data->floats) {
                    floats.PushBack(v, alloc);
                }
                for (const auto& v : action->data->strings) {
                    strings.PushBack(Value(v.c_str(), alloc), alloc);
                }
                rawAction.AddMember("ints", ints, alloc).AddMember("floats", floats, alloc).AddMember("strings", strings, alloc);
            }
            actions.PushBack(rawAction, alloc);
        }
        rawArmature.AddMember("actions", actions, alloc);
    }

    // The block: floats deliberately at an offset of 2 modulo 4, so the
    // parser must copy them into aligned storage.
    std::vector<char> block;
    // Inserts pad zero bytes, then the data, and returns where the data starts within the block.
    auto append = [&](const void* source, std::size_t size, std::size_t pad) {
        block.insert(block.end(), pad, '\0');
        const std::size_t at = block.size();
        block.insert(block.end(), static_cast<const char*>(source), static_cast<const char*>(source) + size);
        return at;
    };
    out.arrayOffsets[0] = append(out.staticInts.data(), out.staticInts.size() * 2, 0);
    // The static ints take an even number of bytes, so the block size here is 0 or 2 modulo 4. For
    // 6 ints (12 bytes), two pad bytes put the floats at 14; for 7 ints (14 bytes), no padding is
    // needed.
    out.arrayOffsets[1] = append(out.staticFloats.data(), out.staticFloats.size() * 4, block.size() % 4 == 2 ? 0 : 2);
    out.arrayOffsets[2] = append(out.keyInts.data(), out.keyInts.size() * 2, 0);
    // The key floats get one pad byte, so their alignment varies with the sizes of the arrays
    // before them.
    out.arrayOffsets[3] = append(out.keyFloats.data(), out.keyFloats.size() * 4, 1);
    out.arrayOffsets[4] = append(out.keyRecords.data(), out.keyRecords.size() * 2, 0);
    out.arrayOffsets[5] = append(out.timelineHeaders.data(), out.timelineHeaders.size() * 2, 0);
    // Sizes are in bytes. The header's top-level offset lists [start, size] for each array in
    // turn, twelve numbers in all.
    const std::size_t sizes[6] = {out.staticInts.size() * 2, out.staticFloats.size() * 4, out.keyInts.size() * 2,
                                  out.keyFloats.size() * 4,  out.keyRecords.size() * 2,   out.timelineHeaders.size() * 2};
    Value offsets(rapidjson::kArrayType);
    for (int k = 0; k < 6; ++k) {
        offsets.PushBack(static_cast<unsigned>(out.arrayOffsets[k]), alloc).PushBack(static_cast<unsigned>(sizes[k]), alloc);
    }
    // Added last, so it is the last "offset" key in the written header.
    doc.AddMember("offset", offsets, alloc);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    std::string header = buffer.GetString();
    // Spaces pad the header until 12 plus its length is 1 modulo 4, so the block starts at 1
    // modulo 4 from the file start. A 30-byte header gets 3 spaces: 42 becomes 45.
    while ((12 + header.size()) % 4 != 1) {
        header.push_back(' ');
    }
    const int32_t headerLength = static_cast<int32_t>(header.size());
    // The file is the tag, four zero bytes, the header length as a native-order 32-bit integer,
    // then the header and the block.
    out.bytes.assign({'D', 'B', 'D', 'T', 0, 0, 0, 0});
    const char* lengthBytes = reinterpret_cast<const char*>(&headerLength);
    out.bytes.insert(out.bytes.end(), lengthBytes, lengthBytes + 4);
    out.bytes.insert(out.bytes.end(), header.begin(), header.end());
    out.blockStart = out.bytes.size();
    out.bytes.insert(out.bytes.end(), block.begin(), block.end());
    // The parsed data goes back to the pool; the image keeps only copies.
    data->returnToPool();
    return true;
}

}  // namespace dbtest
