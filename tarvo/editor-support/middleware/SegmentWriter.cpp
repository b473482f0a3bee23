/*
 * Implements the look-key table, the assembler sink and the writer's out-of-line steps.
 * SegmentWriter::openSegment closes the previous segment through the sink before opening the next,
 * so a sink sees open and close calls in segment order. AssemblerSegments turns each opened
 * segment into an effect copy keyed by lookKey plus the mesh buffer's current GPU buffers, and
 * each closed one into an index range. The key table is one function-local static shared by every
 * sink.
 */
#include "editor-support/middleware/SegmentWriter.h"

#include "editor-support/middleware/MeshBuffer.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <cstring>
#include <unordered_map>

namespace tarvo2d {
namespace middleware {

namespace {

constexpr uint16_t kFuncAdd = 0x8006;

// The table of looks and their keys (main thread only). Looks are told
// apart by SegmentLook::sameLook; the hash reads the same fields.
class LookKeys {
public:
    // Equal looks (by sameLook) find their stored key; a new look gets the next key down, -1, -2,
    // -3 and so on, and since _next is never reset, no key repeats even after a clear.
    double keyOf(const SegmentLook& look) {
        auto found = _keys.find(look);
        if (found != _keys.end()) {
            return found->second;
        }
        // At 4096 looks the whole table is dropped, not trimmed; a look met afterwards gets a
        // fresh key, so copies still carrying its old key are set up again.
        if (_keys.size() >= kMostLooks) {
            _keys.clear();  // keys are not reused: their copies are set up again
        }
        SegmentLook kept = look;
        // force is no part of a look's identity, so every stored entry keeps it false.
        kept.force = false;
        kept.source = nullptr;  // borrowed: the table keeps no pointer it does not compare
        _next -= 1.0;
        _keys.emplace(kept, _next);
        return _next;
    }

private:
    static constexpr std::size_t kMostLooks = 4096;

    struct LookHash {
        // Hashes exactly the fields sameLook compares, leaving out force and source, so equal
        // looks hash equal. The effect hash goes in by its bits, matching sameLook's memcmp.
        std::size_t operator()(const SegmentLook& look) const {
            uint64_t effectBits = 0;
            std::memcpy(&effectBits, &look.effectHash, sizeof effectBits);
            uint64_t h = 14695981039346656037ull;
            // Each value is xored in, multiplied, then the high bits are folded down by a shift of
            // 29.
            auto mix = [&h](uint64_t value) { h = (h ^ value) * 1099511628211ull; h ^= h >> 29; };
            mix(static_cast<uint64_t>(look.texture));
            mix(effectBits);
            mix(reinterpret_cast<uintptr_t>(look.nativeTexture));
            // Blend mode in the low 32 bits, blend colour in the high 32.
            mix(static_cast<uint32_t>(look.blendMode) | static_cast<uint64_t>(look.blendColor) << 32);
            // Source factor in bits 0 to 15, destination in 16 to 31, then batched, tinted and
            // premultiplied in bits 32, 33 and 34.
            mix(look.blendSrc | static_cast<uint64_t>(look.blendDst) << 16 | static_cast<uint64_t>(look.batched) << 32 |
                static_cast<uint64_t>(look.tinted) << 33 | static_cast<uint64_t>(look.premultiplied) << 34);
            return static_cast<std::size_t>(h);
        }
    };
    struct SameLook {
        bool operator()(const SegmentLook& a, const SegmentLook& b) const { return a.sameLook(b); }
    };

    std::unordered_map<SegmentLook, double, LookHash, SameLook> _keys;
    double _next = 0.0;
};

LookKeys& lookKeys() {
    static LookKeys keys;
    return keys;
}

}  // namespace

double lookKey(const SegmentLook& look) { return lookKeys().keyOf(look); }

// ---- AssemblerSegments --------------------------------------------------------

AssemblerSegments::~AssemblerSegments() {
    // Each index holds one retained copy, released here.
    for (Known& known : _known) {
        safeRelease(known.copy);
    }
}

void AssemblerSegments::begin(renderer::CustomAssembler* assembler, MeshBuffer* meshBuffer,
                              renderer::EffectVariant* bound) {
    // Only the borrowed pointers change; the per-index copies and looks from earlier frames are
    // kept, so an unchanged assembler is recognised on the next frame.
    _assembler = assembler;
    _meshBuffer = meshBuffer;
    _bound = bound;
}

void AssemblerSegments::applyEffect(std::size_t index, const SegmentLook& look) {
    using renderer::EffectVariant;
    renderer::EffectBase* current = _assembler->getEffect(index);
    if (index >= _known.size()) {
        // New entries have no copy and key 0.
        _known.resize(index + 1);
    }
    Known& known = _known[index];
    // A copy this sink already checked is known by identity (it is held, so
    // its address cannot come back as another object).
    EffectVariant* variant = current != nullptr && current == known.copy ? known.copy
                                                                          : dynamic_cast<EffectVariant*>(current);
    // The look applied here last time needs no look-up.
    if (known.key == 0.0 || !known.look.sameLook(look)) {
        // Only a changed look goes to the table; a key of 0 marks an index never applied, since
        // lookKey starts at -1.
        known.look = look;
        known.key = lookKey(look);
    }
    const double key = known.key;
    // force sets the copy up again even when its hash already equals the key.
    bool setUp = look.force;
    bool made = false;
    // No effect at this index, or one that is not an EffectVariant: a new copy of the bound effect
    // replaces it and must be set up.
    if (variant == nullptr) {
        variant = new EffectVariant();
        variant->copy(_bound);
        _assembler->updateEffect(index, variant);
        made = true;
        setUp = true;
    } else if (!(variant->getHash() == key)) {
        // A copy carrying another look's key, or a hash given by a material, is set up for this
        // look.
        setUp = true;
    }
    // The sink takes its own reference, so the address it compares next frame cannot belong to
    // another object.
    if (variant != known.copy) {
        variant->retain();
        safeRelease(known.copy);
        known.copy = variant;
    }
    if (made) {
        variant->release();  // the assembler and this sink hold it
    }
    if (setUp) {
        // The copy draws with the look's GL texture and blends colour and alpha alike: add, with
        // the look's source and destination factors.
        variant->setProperty("texture", look.nativeTexture, -1);
        variant->setBlend(true, kFuncAdd, look.blendSrc, look.blendDst, kFuncAdd, look.blendSrc, look.blendDst,
                          look.blendColor, -1);
    }
    // Set on every call, so afterwards the copy carries the look's key whether or not it was set
    // up; keepsEffect checks this.
    variant->updateHash(key);
}

void AssemblerSegments::openSegment(std::size_t index, const SegmentLook& look, uint32_t) {
    applyEffect(index, look);
    // Without a mesh buffer only the effect is applied; the assembler keeps whatever buffers it
    // had at this index.
    if (_meshBuffer == nullptr) {
        return;
    }
    const uint32_t bufferIndex = _meshBuffer->getBufferIndex();
    const auto& vbs = _meshBuffer->getGLVertexBuffers();
    const auto& ibs = _meshBuffer->getGLIndexBuffers();
    // A buffer index missing from either list leaves the assembler's buffers at this index
    // unchanged.
    if (bufferIndex < vbs.size() && bufferIndex < ibs.size()) {
        _assembler->updateIABuffer(index, vbs[bufferIndex], ibs[bufferIndex]);
    }
}

void AssemblerSegments::closeSegment(std::size_t index, uint32_t indexStart, uint32_t indexCount, uint32_t) {
    // The range is in indices, as the writer counts them; the vertex count is not used here.
    _assembler->updateIARange(index, static_cast<int32_t>(indexStart), static_cast<int32_t>(indexCount));
}

// ---- SegmentWriter ------------------------------------------------------------

void SegmentWriter::begin(IOBuffer& vb, IOBuffer& ib, uint32_t vertexBytes, SegmentSink& sink,
                          bool segmentRelative) {
    _vb = &vb;
    _ib = &ib;
    _sink = &sink;
    // A zero vertex size becomes 1 so vertexBase never divides by zero.
    _vertexBytes = vertexBytes > 0 ? vertexBytes : 1;
    _segmentRelative = segmentRelative;
    _moved = false;
    _open = false;
    // With _open false the first needsSegment answers true whatever the texture.
    _look = SegmentLook();
    _count = 0;
    _segmentStart = 0;
    _segmentIndices = 0;
    _segmentVertices = 0;
}

void SegmentWriter::openSegment(const SegmentLook& look) {
    if (_open) {
        // The open segment's number is _count - 1, as _count was bumped when it opened.
        _sink->closeSegment(_count - 1, _segmentStart, _segmentIndices, _segmentVertices);
    }
    _look = look;
    _open = true;
    _moved = false;
    // Byte position halved because indices are 16-bit: byte 24 is index 12.
    _segmentStart = _ib->getCurPos() / 2;
    _segmentIndices = 0;
    _segmentVertices = 0;
    // The sink gets the number before it is counted, so segments are numbered 0, 1, 2 and so on.
    _sink->openSegment(_count, look, _segmentStart);
    ++_count;
}

void SegmentWriter::commit(uint32_t vertexCount, uint32_t indexCount) {
    const uint32_t base = vertexBase();
    // A base of 0, such as the first slot in an empty buffer, needs no shift pass.
    if (base != 0) {
        uint16_t* indices = indexTarget();
        // Shifted in place: with 36-byte vertices and the vertex position at byte 360, the base is
        // 10, so a written triangle 0, 1, 2 becomes 10, 11, 12.
        shiftIndices(indices, indices, indexCount, static_cast<uint16_t>(base));
    }
    advance(vertexCount, indexCount);
}

std::size_t SegmentWriter::finish() {
    if (_open) {
        _sink->closeSegment(_count - 1, _segmentStart, _segmentIndices, _segmentVertices);
        _open = false;
    }
    return _count;
}

void SegmentWriter::transformPositions(uint8_t* vertices, uint32_t count, uint32_t stride, const float* m) {
    // Only the 2D part of the 4x4 matrix is read: x' = m0*x + m4*y + m12 and y' = m1*x + m5*y +
    // m13.
    const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m12 = m[12], m13 = m[13];
    for (uint32_t k = 0; k < count; ++k, vertices += stride) {
        float xy[2];
        // memcpy reads and writes the floats whatever the alignment of the vertex bytes.
        std::memcpy(xy, vertices, sizeof xy);
        const float world[2] = {m0 * xy[0] + m4 * xy[1] + m12, m1 * xy[0] + m5 * xy[1] + m13};
        std::memcpy(vertices, world, sizeof world);
    }
}

}  // namespace middleware
}  // namespace tarvo2d
