// The body of the model batcher's commit and of the simple sprite's quad
// fill, for the translation units that commit sprites directly (the render
// traversal and the batcher itself), so one sprite's commit is one inlined
// run of steps.
//
// Needs: ModelBatcher, NodeProxy, the assemblers. Threads: main thread only.
#pragma once

#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerSprite.h"

#include <cstring>
#include <type_traits>

namespace tarvo2d {
namespace renderer {

inline bool ModelBatcher::breaks(EffectBase* effect, int32_t cullingMask, bool useModel) const {
    // A mask stage or stack change since the batch began ends it, whatever
    // the effects: each draw has the stencil state of its own stage.
    if (_currEffect == nullptr || cullingMask != _cullingMask || useModel ||
        _stencil->version() != _stencilVersion) {
        return true;
    }
    if (effect == _currEffect) {
        // One effect object: its hash matches unless it is NaN.
        return _currVariant != nullptr && _currVariant->getHash() != _currVariant->getHash();
    }
    return !sameEffectHash(effect, _currEffect);
}

inline void ModelBatcher::commitDirect(NodeProxy* node, AssemblerBase* assembler, AssemblerBase::CommitPath path,
                                int32_t cullingMask) {
    if (path == AssemblerBase::CommitPath::SimpleSprite) {
        commitRanges<true>(node, static_cast<SimpleSprite2D*>(assembler), cullingMask);
    } else {
        commitRanges<true>(node, static_cast<Assembler*>(assembler), cullingMask);
    }
}

inline void ModelBatcher::commitKeptQuad(NodeProxy* node, SimpleSprite2D* sprite, EffectBase* effect,
                                         const SpriteQuadSource& quad, uint8_t owed, const float* world,
                                         int32_t cullingMask) {
    setCommitState(STATE_COMMON);
    // Colours asked for or owed: the range's due, as in commitRanges (which
    // also drops it while opacity is ignored).
    bool needOpacity = false;
    if ((owed & (OWED_OPACITY | OWED_RANGE_OPACITY)) != 0 ||
        (quad.dirtyWord != nullptr && (*quad.dirtyWord & ASSEMBLER_OPACITY) != 0)) {
        needOpacity = sprite->opacityDue() && sprite->rangeOwesOpacity(0);
    }
    if (breaks(effect, cullingMask, false)) {
        flush();
        setNode(nullptr);
        setCurrentEffect(effect);
        _modelMat = Mat4::kIdentity;
        _useModel = false;
        _cullingMask = cullingMask;
    }
    if (needOpacity) {
        sprite->Assembler::updateOpacity(0, node->getRealOpacity());
        sprite->settleOpacity();
    }
    if (quad.usable) {
        SimpleSprite2D::fillQuadFrom(quad, owed, world, this);
    }
}

template <bool Exact, class A>
void ModelBatcher::commitRanges(NodeProxy* node, A* assembler, int32_t cullingMask) {
    setCommitState(STATE_COMMON);
    const bool useModel = assembler->getUseModel();
    // The model matrix is only taken when a batch starts here.
    const Mat4* modelMat = &Mat4::kIdentity;
    if (useModel && !assembler->isIgnoreWorldMatrix()) {
        const Mat4* custom = assembler->getCustomWorldMatrix();
        modelMat = custom != nullptr ? custom : &node->getWorldMatrix();
    }
    // Each range writes the colours it owes; a range that fills nothing
    // keeps owing them.
    const bool needOpacity = assembler->opacityDue();
    const size_t ranges = assembler->getRangeCount();
    for (size_t i = 0; i < ranges; ++i) {
        if constexpr (Exact) {
            assembler->A::beforeFillBuffers(i);
        } else {
            assembler->beforeFillBuffers(i);
        }
        EffectBase* effect = assembler->getEffect(i);
        if (effect == nullptr) {
            continue;
        }
        if (breaks(effect, cullingMask, useModel)) {
            flush();
            setNode(useModel ? node : nullptr);
            setCurrentEffect(effect);
            _modelMat = *modelMat;
            _useModel = useModel;
            _cullingMask = cullingMask;
        }
        if constexpr (Exact) {
            if (needOpacity && assembler->rangeOwesOpacity(i)) {
                assembler->A::updateOpacity(i, node->getRealOpacity());
            }
            if constexpr (std::is_same_v<A, SimpleSprite2D>) {
                assembler->fillQuad(node, this);
            } else {
                assembler->A::fillBuffers(node, this, i);
            }
        } else {
            if (needOpacity && assembler->rangeOwesOpacity(i)) {
                assembler->updateOpacity(i, node->getRealOpacity());
            }
            assembler->fillBuffers(node, this, i);
        }
    }
    if (needOpacity) {
        assembler->settleOpacity();
    }
}

inline SimpleSprite2D::QuadSource SimpleSprite2D::quadSource() {
    QuadSource quad;
    // The opacity request is read and cleared through it also when the
    // quad cannot be drawn.
    quad.dirtyWord = getDirtyWord();
    quad.owed = &_owed;
    // (Fits: a format is set and holds the two position floats and the
    // colour bytes written into each vertex.)
    if (_datas == nullptr || !_fits) {
        if (_datas != nullptr && _vfmt != nullptr && _bytesPerVertex > 0) refuseFormat(0);
        return quad;
    }
    // Mesh 0's arrays: resolved beside range 0 when that range reads mesh 0
    // (the usual case), else looked up.
    const Range* range = resolvedRange(0);
    uint8_t* vertices = nullptr;
    const uint16_t* srcIndices = nullptr;
    size_t vBytes = 0, iBytes = 0;
    if (range != nullptr && range->meshIndex <= 0) {
        vertices = range->sourceVertices;
        srcIndices = range->sourceIndices;
        vBytes = range->sourceVBytes;
        iBytes = range->sourceIBytes;
    } else if (RenderData* data = _datas->getRenderData(0)) {
        vertices = data->getVertices();
        srcIndices = data->getIndices();
        vBytes = data->getVBytes();
        iBytes = data->getIBytes();
    }
    if (vertices == nullptr || vBytes < 4u * _bytesPerVertex || iBytes < 12) {
        if (vertices != nullptr) {
            refuse("Assembler: a quad of %u-byte vertices does not fit vertex and index arrays of %zu and %zu "
                   "bytes; skipped",
                   _bytesPerVertex.get(), vBytes, iBytes);
        }
        return quad;
    }
    quad.vertices = vertices;
    quad.indices = srcIndices;
    quad.format = _vfmt;
    quad.local = localData(4);
    quad.bytesPerVertex = _bytesPerVertex;
    quad.posOffset = _posOffset;
    quad.usable = true;
    return quad;
}

inline void SimpleSprite2D::fillQuad(NodeProxy* node, ModelBatcher* batcher) {
    const QuadSource quad = quadSource();
    if (quad.usable) {
        fillQuadFrom(quad, _owed, node->getWorldMatrix().m, batcher);
    }
}

inline void SimpleSprite2D::fillQuadFrom(const QuadSource& quad, uint8_t owed, const float* world,
                                         ModelBatcher* batcher) {
    const uint16_t* srcIndices = quad.indices;
    uint8_t* vertices = quad.vertices;
    const uint32_t bytesPerVertex = quad.bytesPerVertex;
    // The six indices as four and two 16-bit lanes of two words: each must be
    // below 4 (no bit above the low two), and adding the vertex offset to
    // every lane at once cannot carry into the next lane (the request keeps
    // offset + 3 below 65536).
    uint64_t indices4;
    uint32_t indices2;
    memcpy(&indices4, srcIndices, sizeof indices4);
    memcpy(&indices2, srcIndices + 4, sizeof indices2);
    if ((indices4 & 0xfffcfffcfffcfffcull) != 0 || (indices2 & 0xfffcfffcu) != 0) {
        for (int i = 0; i < 6; ++i) {
            if (srcIndices[i] >= 4) {
                log("SimpleSprite2D: index %u outside the quad; skipped", srcIndices[i]);
                return;
            }
        }
    }
    MeshBuffer* buffer = batcher->getBuffer(quad.format);
    MeshBuffer::OffsetInfo offsets;
    if (!buffer->request(4, 6, &offsets)) {
        return;
    }
    uint32_t* dirtyWord = quad.dirtyWord;
    if ((dirtyWord != nullptr && (*dirtyWord & ASSEMBLER_VERTICES) != 0) || (owed & OWED_VERTICES) != 0) {
        // Without local data nothing is written, and what was asked for or
        // owed stays so.
        if (const float* local = quad.local) {
            const float* m = world;
            const float corners[4][2] = {{local[0], local[1]}, {local[2], local[1]}, {local[0], local[3]},
                                         {local[2], local[3]}};
            const uint32_t stride = bytesPerVertex / 4;
            auto* floats = reinterpret_cast<float*>(vertices);
            for (int v = 0; v < 4; ++v) {
                float* p = floats + v * stride + quad.posOffset;
                const float x = corners[v][0], y = corners[v][1];
                p[0] = m[0] * x + m[4] * y + m[12];
                p[1] = m[1] * x + m[5] * y + m[13];
            }
            if (dirtyWord != nullptr) {
                *dirtyWord &= ~static_cast<uint32_t>(ASSEMBLER_VERTICES);
            }
            *quad.owed &= ~OWED_VERTICES;
        }
    }
    uint8_t* dstVertices = buffer->getVertexData() + offsets.byteOffset;
    if (bytesPerVertex == kVertexBytes) {
        // The usual format: five 16-byte moves, all loads first (left to
        // itself the compiler may pick a block-move instruction, which costs
        // more than the copy at this size). Neither end is 16-byte aligned
        // (the buffer holds vertices of any count before), so each move is
        // a 16-byte memcpy, which the compiler makes an unaligned move.
        typedef uint8_t Bytes16 __attribute__((vector_size(16)));
        static_assert(4 * kVertexBytes == 5 * sizeof(Bytes16), "a quad is five 16-byte blocks");
        Bytes16 blocks[5];
        for (int b = 0; b < 5; ++b) memcpy(&blocks[b], vertices + 16 * b, 16);
        for (int b = 0; b < 5; ++b) memcpy(dstVertices + 16 * b, &blocks[b], 16);
    } else {
        memcpy(dstVertices, vertices, 4u * bytesPerVertex);
    }
    indices4 += 0x0001000100010001ull * offsets.vertexOffset;
    indices2 += 0x00010001u * offsets.vertexOffset;
    uint16_t* dst = buffer->getIndexData() + offsets.indexOffset;
    memcpy(dst, &indices4, sizeof indices4);
    memcpy(dst + 4, &indices2, sizeof indices2);
}

}  // namespace renderer
}  // namespace tarvo2d
