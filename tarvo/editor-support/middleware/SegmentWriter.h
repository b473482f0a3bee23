// The one writer of skeletal-animation geometry. The Spine and DragonBones
// renderers, their frame caches and the cached displays hand it each slot's
// (or cached segment's) vertices and indices; it keeps the room in the
// vertex and index buffers, shifts the indices to where the vertices landed
// and cuts the stream into segments, runs that share one texture and blend
// mode. Where the segments go is a `SegmentSink`: `AssemblerSegments` puts
// them into a custom assembler (index range, GPU buffers of the mesh buffer,
// an effect copy per segment), a frame cache keeps its own list.
//
// The writer compares the texture and blend of each slot with the open
// segment by value; the look of a segment's effect copy is worked out only
// when a segment opens, and the effect copy is recognised by identity, so an
// unchanged frame costs no type checks or hashing per slot.
//
// Effect copies. A copy is set up for one whole look (`SegmentLook`: the
// bound effect's hash, texture handle and GL texture, blend mode and
// factors, blend colour, batching, tint and premultiplied flags) and carries
// that look's key (`lookKey`) as its hash. Keys are handed out by one table
// that compares looks field by field: equal looks get the same key, a look
// never gets the key of another (keys are never reused). So a copy is reused
// only for the look it was set up for, and the batcher, which joins draws of
// equal effect hashes, joins only segments of the same look.
//
// Needs: middleware IOBuffer/MeshBuffer, renderer Effect and CustomAssembler.
// Threads: main (GL) thread only.
#pragma once

#include "editor-support/middleware/IOBuffer.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarvo2d {
namespace middleware {

class MeshBuffer;

// What a segment is drawn with. The writer breaks segments where `texture`
// (a handle or an id: compared by value) or `blendMode` changes; the rest is
// for the sink.
struct SegmentLook {
    int64_t texture = -1;
    int blendMode = -1;
    // The hash of the effect the copies are made from (compared by its bits)
    // and the drawing flags a copy's look depends on.
    double effectHash = 0.0;
    bool batched = false;
    bool tinted = false;
    bool premultiplied = false;
    void* nativeTexture = nullptr;  // renderer::Texture2D*
    uint16_t blendSrc = 0;
    uint16_t blendDst = 0;
    uint32_t blendColor = 0;
    // Every copy is set up again, whatever look it carries.
    bool force = false;
    // Passed through to frame-cache sinks (their segment keeps it). Borrowed.
    void* source = nullptr;

    // True when every field of the look is equal (`force` and `source`
    // aside; the effect hash by its bits).
    bool sameLook(const SegmentLook& other) const {
        return texture == other.texture && blendMode == other.blendMode &&
               std::memcmp(&effectHash, &other.effectHash, sizeof effectHash) == 0 && batched == other.batched &&
               tinted == other.tinted && premultiplied == other.premultiplied &&
               nativeTexture == other.nativeTexture && blendSrc == other.blendSrc && blendDst == other.blendDst &&
               blendColor == other.blendColor;
    }
};

// The key of `look`: the hash an effect copy set up for it carries. The same
// number for looks equal in every field (`sameLook`), never for two looks
// that differ. Keys are negative whole numbers, apart from the hashes
// materials are given. The table forgets its looks when it grows large; a
// look met again then gets a new key (its copies are set up once more).
double lookKey(const SegmentLook& look);

class SegmentSink {
public:
    virtual ~SegmentSink() = default;
    // Segment `index` opens; its first index is at `indexStart` (in indices).
    virtual void openSegment(std::size_t index, const SegmentLook& look, uint32_t indexStart) = 0;
    // Segment `index` is complete with `indexCount` indices over
    // `vertexCount` vertices.
    virtual void closeSegment(std::size_t index, uint32_t indexStart, uint32_t indexCount,
                              uint32_t vertexCount) = 0;
};

// Segments into a custom assembler: each segment's index range, the mesh
// buffer's GPU buffers current when it opened, and an effect copy of
// `bound` (made when the assembler has none at that index). The copies this
// sink made or checked are kept (retained) to be recognised by identity.
class AssemblerSegments : public SegmentSink {
public:
    AssemblerSegments() = default;
    ~AssemblerSegments() override;
    AssemblerSegments(const AssemblerSegments&) = delete;
    AssemblerSegments& operator=(const AssemblerSegments&) = delete;

    // Borrowed until the next begin; `meshBuffer` may be null (no buffers
    // are bound then).
    void begin(renderer::CustomAssembler* assembler, MeshBuffer* meshBuffer, renderer::EffectVariant* bound);

    void openSegment(std::size_t index, const SegmentLook& look, uint32_t indexStart) override;
    void closeSegment(std::size_t index, uint32_t indexStart, uint32_t indexCount, uint32_t vertexCount) override;

    // Makes or refreshes the effect copy at `index` for `look` (what
    // openSegment does besides the buffers): a copy whose hash is not the
    // look's key is set up for the look and given the key.
    void applyEffect(std::size_t index, const SegmentLook& look);
    // The key of the look the copy at `index` was last given by this sink
    // (0 when none).
    double keyAt(std::size_t index) const { return index < _known.size() ? _known[index].key : 0.0; }
    // True when applyEffect at `index` for a look of `key` without `force`
    // would change nothing: the assembler still holds the copy this sink
    // last set up there, and its hash is `key`.
    bool keepsEffect(std::size_t index, double key) const {
        if (index >= _known.size() || _known[index].copy == nullptr) {
            return false;
        }
        const renderer::EffectVariant* known = _known[index].copy;
        return _assembler->getEffect(index) == known && known->getHash() == key;
    }

private:
    // Per index: the copy last set up or checked there (retained), and the
    // look last applied there with its key (an unchanged look needs no
    // look-up in the key table).
    struct Known {
        renderer::EffectVariant* copy = nullptr;
        double key = 0.0;
        SegmentLook look;
    };

    renderer::CustomAssembler* _assembler = nullptr;
    MeshBuffer* _meshBuffer = nullptr;
    renderer::EffectVariant* _bound = nullptr;
    std::vector<Known> _known;
};

class SegmentWriter {
public:
    // Starts a stream into `vb` and `ib` with vertices of `vertexBytes`.
    // Indices are shifted by the vertex's place in the buffer, or in its
    // segment when `segmentRelative` (frame caches, whose segments are
    // replayed anywhere). The sink is borrowed until finish.
    void begin(IOBuffer& vb, IOBuffer& ib, uint32_t vertexBytes, SegmentSink& sink, bool segmentRelative = false);
    // Makes room for the bytes at both write positions; call it before
    // writing anything of a slot. When a buffer moved on to a fresh GPU
    // buffer pair (both restart at 0), the next segment check answers true.
    void reserve(uint32_t vertexBytes, uint32_t indexBytes) {
        _moved = room(*_vb, vertexBytes) | _moved;
        _moved = room(*_ib, indexBytes) | _moved;
    }
    // True when a slot of this texture and blend mode cannot join the open
    // segment (none open, another look, or the buffers moved on).
    bool needsSegment(int64_t texture, int blendMode) const {
        return _moved || !_open || texture != _look.texture || blendMode != _look.blendMode;
    }
    // Closes the open segment and opens one for `look` at the index write
    // position.
    void openSegment(const SegmentLook& look);
    // Vertices in the open segment (frame caches cap it at 16-bit indices).
    uint32_t segmentVertices() const { return _segmentVertices; }

    // Where the next vertices and indices go (room reserved first).
    uint8_t* vertexTarget() const { return _vb->getBuffer() + _vb->getCurPos(); }
    uint16_t* indexTarget() const { return reinterpret_cast<uint16_t*>(_ib->getBuffer() + _ib->getCurPos()); }
    // The index write position in bytes.
    uint32_t indexPosition() const { return _ib->getCurPos(); }
    // What the next vertex's indices are shifted by.
    uint32_t vertexBase() const {
        return _segmentRelative ? _segmentVertices : _vb->getCurPos() / _vertexBytes;
    }
    // Shifts the `indexCount` indices written at the index target by the
    // vertex base, then moves both write positions past the vertices and
    // indices and adds them to the open segment.
    void commit(uint32_t vertexCount, uint32_t indexCount);
    // As commit, with the indices copied from `source` while shifted.
    void commitIndices(uint32_t vertexCount, const uint16_t* source, uint32_t indexCount) {
        shiftIndices(indexTarget(), source, indexCount, static_cast<uint16_t>(vertexBase()));
        advance(vertexCount, indexCount);
    }
    // Closes the open segment. Answers the number of segments opened.
    std::size_t finish();

    // Puts the positions (the first two floats) of `count` vertices of
    // `stride` bytes through the column-major matrix `m` (batched drawing).
    static void transformPositions(uint8_t* vertices, uint32_t count, uint32_t stride, const float* m);
    // Adds `offset` to `count` indices from `source` into `target` (which
    // may be the same array), each wrapping at 16 bits on its own.
    static void shiftIndices(uint16_t* target, const uint16_t* source, uint32_t count, uint16_t offset) {
        if (count < kLanes) {
            for (uint32_t i = 0; i < count; ++i) {
                target[i] = static_cast<uint16_t>(source[i] + offset);
            }
            return;
        }
        // Eight indices at a time as one 128-bit vector of 16-bit lanes
        // (each lane wraps on its own). The last eight are read before
        // anything is written and stored last, so a count that is not a
        // multiple of eight needs no one-by-one tail, in place too (the
        // lanes written twice get the same values).
        const IndexLanes add = {offset, offset, offset, offset, offset, offset, offset, offset};
        const uint32_t tail = count - kLanes;
        IndexLanes last;
        std::memcpy(&last, source + tail, sizeof last);
        last += add;
        for (uint32_t i = 0; i < tail; i += kLanes) {
            IndexLanes lanes;
            std::memcpy(&lanes, source + i, sizeof lanes);
            lanes += add;
            std::memcpy(target + i, &lanes, sizeof lanes);
        }
        std::memcpy(target + tail, &last, sizeof last);
    }

private:
    // IOBuffer::checkSpace without the call when the bytes fit.
    static bool room(IOBuffer& buffer, uint32_t bytes) {
        const uint64_t need = static_cast<uint64_t>(buffer.getCurPos()) + bytes;
        if (need <= buffer.getCapacity() && (buffer.getMaxSize() == 0 || need <= buffer.getMaxSize())) {
            return false;
        }
        return buffer.checkSpace(bytes, true);
    }
    typedef uint16_t IndexLanes __attribute__((vector_size(16)));
    static constexpr uint32_t kLanes = 8;

    void advance(uint32_t vertexCount, uint32_t indexCount) {
        _vb->setCurPos(_vb->getCurPos() + vertexCount * _vertexBytes);
        _ib->setCurPos(_ib->getCurPos() + indexCount * 2);
        _segmentIndices += indexCount;
        _segmentVertices += vertexCount;
    }

    IOBuffer* _vb = nullptr;
    IOBuffer* _ib = nullptr;
    SegmentSink* _sink = nullptr;
    uint32_t _vertexBytes = 1;
    bool _segmentRelative = false;
    bool _moved = false;
    bool _open = false;
    SegmentLook _look;
    std::size_t _count = 0;
    uint32_t _segmentStart = 0;
    uint32_t _segmentIndices = 0;
    uint32_t _segmentVertices = 0;
};

}  // namespace middleware
}  // namespace tarvo2d
