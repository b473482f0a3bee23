/*
 * Reads the binary skeleton form, in which a 12-byte prefix holds the tag and, at offset 8, a
 * 32-bit length for the JSON header that follows. The header is parsed and handed to the shared
 * JSON reading path. The overrides here take the six animation arrays, the mesh tables and the
 * timelines from the block after the header instead of building them from JSON. readMesh,
 * readAnimation and readBinaryTimeline read the arrays that prepareArrays copied onto currentData.
 * Every stored offset, count and index is checked against those lengths before use, and a bad
 * value calls fail() instead of reading past an array.
 */
#include "editor-support/dragonbones/parser/BinaryDataParser.h"

#include "base/JsonText.h"

#include <cstdlib>
#include <cstring>

namespace dragonBones {

namespace {

using Value = rapidjson::Value;

// Gives null both when raw is not an object and when the key is missing, so one null test covers
// both cases.
const Value* member(const Value& raw, const char* key) {
    if (!raw.IsObject()) {
        return nullptr;
    }
    auto it = raw.FindMember(key);
    return it == raw.MemberEnd() ? nullptr : &it->value;
}

// A non-negative integer that fits 31 bits.
bool toIndex(const Value& value, std::size_t& out) {
    if (value.IsInt() && value.GetInt() >= 0) {
        out = static_cast<std::size_t>(value.GetInt());
        return true;
    }
    // Unsigned values above the 31-bit limit are refused, so every index accepted here also fits
    // an int and the unsigned fields it is later cast to; for example 0x80000000 answers false.
    if (value.IsUint() && value.GetUint() <= 0x7FFFFFFFu) {
        out = value.GetUint();
        return true;
    }
    return false;
}

}  // namespace

DragonBonesData* BinaryDataParser::parseDragonBonesData(const char*, float) {
    return nullptr;
}

DragonBonesData* BinaryDataParser::parseDragonBonesData(const char* bytes, std::size_t length, float scale) {
    // The tag test needs only 4 bytes; the extra length test makes sure bytes 8 to 11 exist before
    // the header length is read, so a 10-byte input with a good tag still gives null.
    if (!isBinary(bytes, length) || length < 12) {
        return nullptr;
    }
    int32_t headerLength = 0;
    // memcpy reads the length without needing bytes + 8 to be aligned for int32_t; the value is
    // taken in the host's byte order.
    std::memcpy(&headerLength, bytes + 8, sizeof headerLength);
    // Comparing with length - 12 cannot wrap because length is at least 12 here, whereas adding 12
    // to a huge header length could; a 100-byte input accepts header lengths 1 to 88.
    if (headerLength <= 0 || static_cast<std::size_t>(headerLength) > length - 12) {
        return nullptr;
    }
    rapidjson::Document document;
    if (!tarvo2d::parseOutsideJson(document, bytes + 12, static_cast<std::size_t>(headerLength)) ||
        !document.IsObject()) {
        return nullptr;
    }
    // The input pointer, length and block offset are set only while readDragonBonesData runs, so
    // the overrides below see this input, and they are reset afterwards so nothing keeps a pointer
    // into the caller's buffer; an 88-byte header puts the block at offset 100.
    _binaryInput = bytes;
    _binaryLength = length;
    _binaryOffset = 12 + static_cast<std::size_t>(headerLength);
    DragonBonesData* data = readDragonBonesData(document, scale);
    _binaryInput = nullptr;
    _binaryLength = 0;
    _binaryOffset = 0;
    return data;
}

// The offset member holds six (start, size) pairs in bytes, each relative to the block that
// follows the JSON header rather than to the whole input.
void BinaryDataParser::prepareArrays(const Value& rawData) {
    // The arrays are located in the input and copied, each aligned, into one
    // block of the data.
    const Value* offsets = member(rawData, "offset");
    // Twelve entries are needed, two per array; a null input pointer means the length-taking entry
    // point did not start this parse, so there is no block to read.
    if (offsets == nullptr || !offsets->IsArray() || offsets->Size() < 12 || _binaryInput == nullptr) {
        fail();
        return;
    }
    const std::size_t blockSize = _binaryLength - _binaryOffset;
    // Element sizes in bytes of the six arrays, in the order they are stored below; an array whose
    // byte size is not a multiple of its element size is refused.
    const std::size_t elementSizes[6] = {2, 4, 2, 4, 2, 2};
    std::size_t starts[6];
    std::size_t sizes[6];
    std::size_t packed[6];
    std::size_t total = 0;
    for (int k = 0; k < 6; ++k) {
        // The range test subtracts instead of adding, so starts[k] + sizes[k] cannot wrap: in a
        // 100-byte block, start 90 with size 20 fails because 20 is more than the 10 bytes left.
        if (!toIndex((*offsets)[2 * k], starts[k]) || !toIndex((*offsets)[2 * k + 1], sizes[k]) ||
            sizes[k] % elementSizes[k] != 0 || starts[k] > blockSize || sizes[k] > blockSize - starts[k]) {
            fail();
            return;
        }
        // Every array's copy begins at a multiple of 4 so the float arrays are aligned; sizes 6
        // and 8 give packed offsets 0 and 8, because 6 rounds up to 8.
        packed[k] = total;
        total += (sizes[k] + 3) & ~static_cast<std::size_t>(3);
    }
    // A zero total still asks for 4 bytes, because malloc(0) may return null, which the next test
    // would take as an allocation failure.
    char* block = static_cast<char*>(std::malloc(total == 0 ? 4 : total));
    if (block == nullptr) {
        fail();
        return;
    }
    for (int k = 0; k < 6; ++k) {
        if (sizes[k] != 0) {
            std::memcpy(block + packed[k], _binaryInput + _binaryOffset + starts[k], sizes[k]);
        }
    }
    // currentData takes the block, and all six array pointers point into it, so they stay valid
    // only while the block does. Lengths are counted in elements, not bytes: a 10-byte key record
    // array has length 5.
    currentData->binaryBlock = block;
    currentData->binaryBlockSize = total;
    currentData->staticInts = reinterpret_cast<const int16_t*>(block + packed[0]);
    currentData->staticFloats = reinterpret_cast<const float*>(block + packed[1]);
    currentData->keyInts = reinterpret_cast<const int16_t*>(block + packed[2]);
    currentData->keyFloats = reinterpret_cast<const float*>(block + packed[3]);
    currentData->keyRecords = reinterpret_cast<const int16_t*>(block + packed[4]);
    currentData->timelineHeaders = reinterpret_cast<const uint16_t*>(block + packed[5]);
    currentData->staticIntsLength = sizes[0] / 2;
    currentData->staticFloatsLength = sizes[1] / 4;
    currentData->keyIntsLength = sizes[2] / 2;
    currentData->keyFloatsLength = sizes[3] / 4;
    currentData->keyRecordsLength = sizes[4] / 2;
    currentData->timelineHeadersLength = sizes[5] / 2;
}

// A mesh header in the static ints holds four values: the vertex count, the triangle count, an
// offset into the static floats and a weight table offset. The triangle indices follow the header.
void BinaryDataParser::readMesh(const Value& rawData, MeshDisplayData& mesh) {
    // Clearing the data pointer first means every failure below leaves the mesh with no vertex
    // data; only a fully checked mesh gets currentData.
    mesh.vertices.data = nullptr;
    const DragonBonesData* data = currentData;
    const Value* rawOffset = member(rawData, "offset");
    std::size_t meshOffset = 0;
    if (rawOffset == nullptr || !toIndex(*rawOffset, meshOffset) || data->staticInts == nullptr ||
        meshOffset + 4 > data->staticIntsLength) {
        fail();
        return;
    }
    const int16_t* ints = data->staticInts;
    const std::size_t intsLength = data->staticIntsLength;
    const int vertexCount = ints[meshOffset];
    const int triangleCount = ints[meshOffset + 1];
    // The float offset is read as an unsigned 16-bit value, so a stored -1 becomes 65535 instead
    // of a negative offset.
    const std::size_t floatOffset = static_cast<uint16_t>(ints[meshOffset + 2]);
    const int weightOffset = ints[meshOffset + 3];
    // The triangle list needs triangleCount * 3 ints after the header, and the vertices need
    // vertexCount * 4 floats from floatOffset; for example, 10 vertices at float offset 100 need
    // at least 140 static floats.
    if (vertexCount < 0 || triangleCount < 0 ||
        meshOffset + 4 + static_cast<std::size_t>(triangleCount) * 3 > intsLength ||
        floatOffset + static_cast<std::size_t>(vertexCount) * 4 > data->staticFloatsLength) {
        fail();
        return;
    }
    // Each triangle corner must name one of this mesh's vertices, so later drawing cannot index
    // past the vertex data.
    for (std::size_t i = 0; i < static_cast<std::size_t>(triangleCount) * 3; ++i) {
        const int index = ints[meshOffset + 4 + i];
        if (index < 0 || index >= vertexCount) {
            fail();
            return;
        }
    }
    mesh.vertices.offset = static_cast<unsigned>(meshOffset);
    // A negative weight offset marks an unweighted mesh, which is complete at this point and has
    // no WeightData.
    if (weightOffset < 0) {
        mesh.vertices.data = currentData;
        return;
    }
    const std::size_t w = static_cast<std::size_t>(weightOffset);
    // A weight table begins with two ints: the bone count and an offset into the static floats for
    // the weight records, which is checked at the end.
    if (w + 2 > intsLength) {
        fail();
        return;
    }
    const int boneCount = ints[w];
    if (boneCount < 0 || w + 2 + static_cast<std::size_t>(boneCount) > intsLength) {
        fail();
        return;
    }
    // The weight is attached to the mesh before its contents are checked, so a failure below still
    // leaves it on the mesh.
    auto* weight = BaseObject::borrowObject<WeightData>();
    mesh.vertices.weight = weight;  // owned by the mesh from here on
    weight->offset = static_cast<unsigned>(w);
    // The table lists armature bone indices, and each must name a bone already in armatureBones.
    for (int j = 0; j < boneCount; ++j) {
        const int boneIndex = ints[w + 2 + static_cast<std::size_t>(j)];
        if (boneIndex < 0 || static_cast<std::size_t>(boneIndex) >= armatureBones.size()) {
            fail();
            return;
        }
        weight->addBone(armatureBones[static_cast<std::size_t>(boneIndex)]);
    }
    // Per-vertex entries follow the bone list: a bone count for the vertex, then that many local
    // indices into this table, not into the armature.
    std::size_t cursor = w + 2 + static_cast<std::size_t>(boneCount);
    unsigned pairCount = 0;
    for (int v = 0; v < vertexCount; ++v) {
        if (cursor >= intsLength) {
            fail();
            return;
        }
        const int bones = ints[cursor++];
        // A vertex cannot list more bones than the table holds; with boneCount 2, a vertex naming
        // 3 bones fails.
        if (bones < 0 || bones > boneCount || cursor + static_cast<std::size_t>(bones) > intsLength) {
            fail();
            return;
        }
        for (int b = 0; b < bones; ++b) {
            const int local = ints[cursor++];
            if (local < 0 || local >= boneCount) {
                fail();
                return;
            }
        }
        // pairCount counts (vertex, bone) pairs, and each pair needs 3 floats at recordOffset; 4
        // vertices with 2 bones each need 24 floats.
        pairCount += static_cast<unsigned>(bones);
    }
    // Read as unsigned 16-bit, like the mesh's float offset.
    const std::size_t recordOffset = static_cast<uint16_t>(ints[w + 1]);
    if (recordOffset + static_cast<std::size_t>(pairCount) * 3 > data->staticFloatsLength) {
        fail();
        return;
    }
    // The count is set only after every check has passed, and the data pointer is set last.
    weight->count = pairCount;
    mesh.vertices.data = currentData;
}

// Reads the same animation fields as the JSON form, but the key-frame data is already in the
// copied arrays. The offset member gives this animation's bases in the key ints, key floats and
// key records, and each timeline is given as an offset into timelineHeaders.
AnimationData* BinaryDataParser::readAnimation(const Value& rawData) {
    if (!rawData.IsObject()) {
        fail();
        return nullptr;
    }
    auto* animation = BaseObject::borrowObject<AnimationData>();
    int duration = readInteger(rawData, "duration", 1);
    // A duration over kMaxFrames marks the parse as failed but goes on with one frame; zero or
    // negative durations also give one frame, so frameCount is never 0.
    if (duration > static_cast<int>(kMaxFrames)) {
        fail();
        duration = 1;
    }
    animation->frameCount = duration <= 0 ? 1u : static_cast<unsigned>(duration);
    animation->playTimes = readUnsigned(rawData, "playTimes", 1);
    animation->duration = static_cast<float>(animation->frameCount) / static_cast<float>(currentArmature->frameRate);
    animation->fadeInTime = readFloat(rawData, "fadeInTime", 0.0f);
    animation->scale = readFloat(rawData, "scale", 1.0f);
    animation->name = readString(rawData, "name", "default");
    if (animation->name.empty()) {
        animation->name = "default";
    }
    // A base may equal its array's length, meaning the animation has no data of that kind, but it
    // may not go past it.
    const Value* offsets = member(rawData, "offset");
    std::size_t bases[3] = {0, 0, 0};
    if (offsets == nullptr || !offsets->IsArray() || offsets->Size() < 3 || !toIndex((*offsets)[0], bases[0]) ||
        !toIndex((*offsets)[1], bases[1]) || !toIndex((*offsets)[2], bases[2]) ||
        bases[0] > currentData->keyIntsLength || bases[1] > currentData->keyFloatsLength ||
        bases[2] > currentData->keyRecordsLength) {
        fail();
        return animation;
    }
    animation->keyIntBase = static_cast<unsigned>(bases[0]);
    animation->keyFloatBase = static_cast<unsigned>(bases[1]);
    animation->keyRecordBase = static_cast<unsigned>(bases[2]);
    // readBinaryTimeline reads frameCount and keyRecordBase from currentAnimation, so it has to be
    // set before any timeline is read.
    currentAnimation = animation;

    if (const Value* action = member(rawData, "action")) {
        animation->setActionTimeline(readBinaryTimeline(TimelineType::Action, *action));
    }
    if (const Value* zOrder = member(rawData, "zOrder")) {
        if (!_failed) {
            animation->setZOrderTimeline(readBinaryTimeline(TimelineType::ZOrder, *zOrder));
        }
    }
    struct Group {
        const char* key;
        int kind;  // 0 bones, 1 slots, 2 constraints
    };
    // Each group maps target names to a flat array of (timeline kind, header offset) pairs, which
    // is why an odd size is refused.
    for (const Group& group : {Group{"bone", 0}, Group{"slot", 1}, Group{"constraint", 2}}) {
        const Value* raw = member(rawData, group.key);
        if (raw == nullptr || _failed) {
            continue;
        }
        if (!raw->IsObject()) {
            fail();
            break;
        }
        for (auto it = raw->MemberBegin(); it != raw->MemberEnd() && !_failed; ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            const Value& pairs = it->value;
            if (!pairs.IsArray() || pairs.Size() % 2 != 0) {
                fail();
                break;
            }
            // Only the lookup for the group's own kind runs; names that the armature does not have
            // are skipped without failing.
            const BoneData* bone = group.kind == 0 ? currentArmature->getBone(name) : nullptr;
            const SlotData* slot = group.kind == 1 ? currentArmature->getSlot(name) : nullptr;
            const ConstraintData* constraint = group.kind == 2 ? currentArmature->getConstraint(name) : nullptr;
            if (bone == nullptr && slot == nullptr && constraint == nullptr) {
                continue;
            }
            for (unsigned i = 0; i < pairs.Size() && !_failed; i += 2) {
                int kind = -1;
                if (!pairs[i].IsInt()) {
                    fail();
                    break;
                }
                kind = pairs[i].GetInt();
                const bool fits = (group.kind == 0 && kind >= 10 && kind <= 13) ||
                                  (group.kind == 1 && kind >= 20 && kind <= 22) || (group.kind == 2 && kind == 30);
                if (!fits) {
                    continue;  // a kind this target cannot play
                }
                // The pair's second element is the header offset. A timeline that fails its checks
                // gives null and sets _failed, which ends the loops.
                TimelineData* timeline = readBinaryTimeline(static_cast<TimelineType>(kind), pairs[i + 1]);
                if (timeline == nullptr) {
                    continue;
                }
                if (bone != nullptr) {
                    animation->addBoneTimeline(bone, timeline);
                } else if (slot != nullptr) {
                    animation->addSlotTimeline(slot, timeline);
                } else {
                    animation->addConstraintTimeline(constraint, timeline);
                }
            }
        }
    }
    // Cleared so that no later read uses this animation's bases or frame count.
    currentAnimation = nullptr;
    return animation;
}

// A timeline header is five uint16 fields followed by one record offset per key frame; field 2 is
// the key-frame count. Record offsets are relative to the animation's keyRecordBase, and each
// record's first int is its frame position.
TimelineData* BinaryDataParser::readBinaryTimeline(TimelineType type, const Value& rawOffset,
                                                   TimelineData* timeline) {
    std::size_t headerOffset = 0;
    const DragonBonesData* data = currentData;
    if (!toIndex(rawOffset, headerOffset) || data->timelineHeaders == nullptr ||
        headerOffset + 5 > data->timelineHeadersLength) {
        fail();
        return nullptr;
    }
    const uint16_t* headers = data->timelineHeaders;
    const unsigned keyFrameCount = headers[headerOffset + 2];
    if (keyFrameCount == 0 || headerOffset + 5 + keyFrameCount > data->timelineHeadersLength) {
        fail();
        return nullptr;
    }
    // Every key-frame record must lie in the array, with ascending positions
    // inside the animation.
    const unsigned frameCount = currentAnimation->frameCount;
    std::vector<unsigned> positions(keyFrameCount);
    for (unsigned i = 0; i < keyFrameCount; ++i) {
        const std::size_t record = static_cast<std::size_t>(currentAnimation->keyRecordBase) + headers[headerOffset + 5 + i];
        // Each record must hold at least two ints: the position read here and the one after it.
        if (record + 2 > data->keyRecordsLength) {
            fail();
            return nullptr;
        }
        const int position = data->keyRecords[record];
        // Positions may equal frameCount and may repeat but never go backwards: for 10 frames, 0,
        // 5, 10 passes and 0, 6, 4 fails.
        if (position < 0 || static_cast<unsigned>(position) > frameCount ||
            (i > 0 && static_cast<unsigned>(position) < positions[i - 1])) {
            fail();
            return nullptr;
        }
        positions[i] = static_cast<unsigned>(position);
    }
    // A caller may pass a timeline to fill; otherwise one is borrowed from the pool.
    if (timeline == nullptr) {
        timeline = BaseObject::borrowObject<TimelineData>();
    }
    timeline->type = static_cast<int>(type);
    timeline->headerOffset = static_cast<int>(headerOffset);
    currentTimeline = timeline;
    // A single key frame needs no frame map, which is marked by a base of -1.
    if (keyFrameCount == 1) {
        timeline->frameIndexBase = -1;
    } else {
        // Appends frameCount + 1 entries to the shared frameIndices, one per animation frame
        // including the end, each naming the key frame in effect at that frame.
        auto& frameIndices = currentData->frameIndices;
        const std::size_t base = frameIndices.size();
        timeline->frameIndexBase = static_cast<int>(base);
        frameIndices.resize(base + frameCount + 1, 0);
        unsigned i = 0;
        unsigned start = 0;
        unsigned length = 0;
        // The key frame advances when j reaches the end of the current one's span. With frameCount
        // 10 and positions 0 and 4, key 0 spans 4 frames and key 1 spans the other 6, giving the
        // entries 0,0,0,0,1,1,1,1,1,1,1.
        for (unsigned j = 0; j <= frameCount; ++j) {
            if (j >= start + length && i < keyFrameCount) {
                start = positions[i];
                length = i + 1 == keyFrameCount ? frameCount - start : positions[i + 1] - start;
                i++;
            }
            frameIndices[base + j] = i - 1;
        }
    }
    currentTimeline = nullptr;
    return timeline;
}

}  // namespace dragonBones
