#include "renderer/scene/assembler/AssemblerSprite.h"

#include "platform/Log.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/StencilManager.h"

#include <cstring>

namespace tarvo2d {
namespace renderer {

bool AssemblerSprite::needsVertices(const NodeProxy* node) const {
    return isDirty(ASSEMBLER_VERTICES) ||
           (node->getDirtyFlag() & (NODE_WORLD_CHANGED | NODE_OPACITY_CHANGED)) != 0;
}

void AssemblerSprite::calculateWorldVertices(const Mat4& world) {
    if (_datas == nullptr || _bytesPerVertex == 0 || (_posCount != 2 && _posCount != 3)) {
        return;
    }
    const float* m = world.m;
    const uint32_t stride = _bytesPerVertex / 4;
    for (size_t index = 0; index < _ranges.size(); ++index) {
        RenderData* data = dataOf(index);
        if (data == nullptr || data->getVertices() == nullptr) continue;
        auto* floats = reinterpret_cast<float*>(data->getVertices());
        const size_t vertices = data->getVBytes() / _bytesPerVertex;
        for (size_t v = 0; v < vertices; ++v) {
            float* p = floats + v * stride + _posOffset;
            const float x = p[0], y = p[1], z = _posCount == 3 ? p[2] : 0.0f;
            p[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
            p[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
            if (_posCount == 3) p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        }
    }
    disableDirty(ASSEMBLER_VERTICES);
}

void AssemblerSprite::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) {
    if (node == nullptr || index >= _ranges.size()) {
        return;
    }
    if (needsVertices(node)) {
        generateVertices();
        calculateWorldVertices(node->getWorldMatrix());
    }
    // The render data already holds world positions.
    copyRange(node, batcher, index, _vfmt, false);
}

namespace {
// x, y, u, v and a packed colour: the game's sprite vertex.
constexpr uint32_t kSpriteVertexBytes = 20;
}  // namespace

void SimpleSprite2D::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t) {
    if (node == nullptr || _datas == nullptr || _vfmt == nullptr || _bytesPerVertex == 0 || _posCount < 2) {
        return;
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
        return;
    }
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
    MeshBuffer* buffer = batcher->getBuffer(_vfmt);
    MeshBuffer::OffsetInfo offsets;
    if (!buffer->request(4, 6, &offsets)) {
        return;
    }
    if (needsVertices(node)) {
        if (const float* local = localData(4)) {
            const float* m = node->getWorldMatrix().m;
            const float corners[4][2] = {{local[0], local[1]}, {local[2], local[1]}, {local[0], local[3]},
                                         {local[2], local[3]}};
            const uint32_t stride = _bytesPerVertex / 4;
            auto* floats = reinterpret_cast<float*>(vertices);
            for (int v = 0; v < 4; ++v) {
                float* p = floats + v * stride + _posOffset;
                const float x = corners[v][0], y = corners[v][1];
                p[0] = m[0] * x + m[4] * y + m[12];
                p[1] = m[1] * x + m[5] * y + m[13];
            }
        }
        disableDirty(ASSEMBLER_VERTICES);
    }
    uint8_t* dstVertices = buffer->getVertexData() + offsets.byteOffset;
    if (_bytesPerVertex == kSpriteVertexBytes) {
        memcpy(dstVertices, vertices, 4 * kSpriteVertexBytes);  // the usual format: a fixed-size copy
    } else {
        memcpy(dstVertices, vertices, 4u * _bytesPerVertex);
    }
    indices4 += 0x0001000100010001ull * offsets.vertexOffset;
    indices2 += 0x00010001u * offsets.vertexOffset;
    uint16_t* dst = buffer->getIndexData() + offsets.indexOffset;
    memcpy(dst, &indices4, sizeof indices4);
    memcpy(dst + 4, &indices2, sizeof indices2);
}

void SlicedSprite2D::generateVertices() {
    const float* local = localData(8);
    RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
    if (local == nullptr || data == nullptr || _bytesPerVertex == 0 || _posCount < 2 ||
        data->getVBytes() < 16u * _bytesPerVertex) {
        return;
    }
    const uint32_t stride = _bytesPerVertex / 4;
    auto* floats = reinterpret_cast<float*>(data->getVertices());
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float* p = floats + (row * 4 + col) * stride + _posOffset;
            p[0] = local[col * 2];
            p[1] = local[row * 2 + 1];
        }
    }
}

void SimpleSprite3D::generateVertices() {
    const float* local = localData(4);
    RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
    if (local == nullptr || data == nullptr || _bytesPerVertex == 0 || _posCount < 3 ||
        data->getVBytes() < 4u * _bytesPerVertex) {
        return;
    }
    const uint32_t stride = _bytesPerVertex / 4;
    auto* floats = reinterpret_cast<float*>(data->getVertices());
    const float corners[4][2] = {{local[0], local[1]}, {local[2], local[1]}, {local[0], local[3]}, {local[2], local[3]}};
    for (int v = 0; v < 4; ++v) {
        float* p = floats + v * stride + _posOffset;
        p[0] = corners[v][0];
        p[1] = corners[v][1];
        p[2] = 0;
    }
}

void SlicedSprite3D::generateVertices() {
    SlicedSprite2D::generateVertices();
    RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
    if (localData(8) == nullptr || data == nullptr || _bytesPerVertex == 0 || _posCount < 3 ||
        data->getVBytes() < 16u * _bytesPerVertex) {
        return;
    }
    const uint32_t stride = _bytesPerVertex / 4;
    auto* floats = reinterpret_cast<float*>(data->getVertices());
    for (int v = 0; v < 16; ++v) {
        floats[v * stride + _posOffset + 2] = 0;
    }
}

MaskAssembler::~MaskAssembler() {
    safeRelease(_renderSubHandle);
    safeRelease(_clearSubHandle);
}

void MaskAssembler::setRenderSubHandle(AssemblerBase* handle) {
    assignRetained(_renderSubHandle, handle);
}

void MaskAssembler::setClearSubHandle(Assembler* handle) {
    assignRetained(_clearSubHandle, handle);
}

void MaskAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    if (node == nullptr || batcher == nullptr) {
        return;
    }
    StencilManager* stencil = StencilManager::getInstance();
    batcher->flush();
    batcher->flushIA();
    stencil->pushMask(_inverted);
    stencil->clear();
    if (_clearSubHandle != nullptr) {
        batcher->commit(node, _clearSubHandle, node->getCullingMask());
    }
    batcher->flush();
    stencil->enterLevel();
    if (_imageStencil) {
        batcher->commit(node, this, node->getCullingMask());
    } else if (_renderSubHandle != nullptr) {
        _renderSubHandle->handle(node, batcher, scene);
    }
    batcher->flush();
    stencil->enableMask();
}

void MaskAssembler::postHandle(NodeProxy*, ModelBatcher* batcher, Scene*) {
    if (batcher == nullptr) {
        return;
    }
    batcher->flush();
    batcher->flushIA();
    batcher->setCurrentEffect(getEffect(0));
    StencilManager::getInstance()->exitMask();
}

}  // namespace renderer
}  // namespace tarvo2d
