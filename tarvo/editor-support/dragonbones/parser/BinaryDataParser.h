// Skeleton data in the binary "DBDT" form: a JSON header describing the
// armatures as skeleton JSON does, followed by a block holding the six
// animation arrays.
//
// The input's length is always given and everything is checked before use:
// the tag, the header length, every array's offset and length, every stored
// index and count (mesh headers, weight tables, timeline headers, key-frame
// positions). The arrays are copied into one aligned block that the returned
// data owns; the caller keeps its buffer. A bad file gives null, after
// everything borrowed for it went back to the pools.
//
// Needs: RapidJSON. Threads: main thread only; calls must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor-support/dragonbones/parser/JSONDataParser.h"

namespace dragonBones {

class BinaryDataParser : public JSONDataParser {
public:
    BinaryDataParser() = default;
    ~BinaryDataParser() override = default;

    // Binary input needs its length: this form answers null.
    DragonBonesData* parseDragonBonesData(const char* rawData, float scale = 1.0f) override;
    // Parses `length` bytes of "DBDT" data. Returns a new DragonBonesData
    // owned by the caller, or null.
    DragonBonesData* parseDragonBonesData(const char* bytes, std::size_t length, float scale);

    static bool isBinary(const char* bytes, std::size_t length) {
        return bytes != nullptr && length >= 4 && bytes[0] == 'D' && bytes[1] == 'B' && bytes[2] == 'D' &&
               bytes[3] == 'T';
    }

protected:
    void prepareArrays(const Value& rawData) override;
    void readMesh(const Value& rawData, MeshDisplayData& mesh) override;
    AnimationData* readAnimation(const Value& rawData) override;
    TimelineData* readBinaryTimeline(TimelineType type, const Value& headerOffset, TimelineData* timeline = nullptr);

private:
    const char* _binaryInput = nullptr;
    std::size_t _binaryLength = 0;
    std::size_t _binaryOffset = 0;
};

}  // namespace dragonBones
