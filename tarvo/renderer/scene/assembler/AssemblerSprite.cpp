#include "renderer/scene/assembler/AssemblerSprite.h"

#include "platform/Log.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/ModelBatcherCommit.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/StencilManager.h"

#include <cstring>

namespace tarvo2d {
namespace renderer {

void AssemblerSprite::setLocalData(se::Object* array) { _localData.set(array, 4, "local data array"); }

const char* AssemblerSprite::misfit() const {
    if (const char* why = colourMisfit()) {
        return why;
    }
    if (!_positionFloats || _posCount < positionFloatsWritten()) {
        return positionFloatsWritten() == 3 ? "a_position cannot take three floats in the vertex"
                                            : "a_position cannot take two floats in the vertex";
    }
    return nullptr;
}

void AssemblerSprite::calculateWorldVertices(const Mat4& world) {
    if (!_fits || _datas == nullptr || (_posCount != 2 && _posCount != 3)) {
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
    if (!_fits) {
        if (_vfmt != nullptr && _bytesPerVertex > 0) refuseFormat(index);
        return;
    }
    if (const uint32_t written = verticesWritten()) {
        // generateVertices writes that many vertices of render data 0.
        const RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
        if (data == nullptr || data->getVertices() == nullptr) {
            return;
        }
        if (data->getVBytes() < uint64_t{written} * _bytesPerVertex) {
            refuse("Assembler: %u vertices of %u bytes do not fit a vertex array of %zu bytes; range %zu skipped",
                   written, _bytesPerVertex.get(), data->getVBytes(), index);
            return;
        }
    }
    if (needsVertices(node->getDirtyFlag())) {
        generateVertices();
        calculateWorldVertices(node->getWorldMatrix());
    }
    // The render data already holds world positions.
    copyRange(node, batcher, index, _vfmt, false);
}

void SimpleSprite2D::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t) {
    if (node != nullptr) {
        fillQuad(node, batcher);
    }
}

void SlicedSprite2D::generateVertices() {
    const float* local = localData(8);
    RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
    if (local == nullptr || data == nullptr || !_fits ||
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
    if (local == nullptr || data == nullptr || !_fits ||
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
    if (localData(8) == nullptr || data == nullptr || !_fits ||
        data->getVBytes() < 16u * _bytesPerVertex) {
        return;
    }
    const uint32_t stride = _bytesPerVertex / 4;
    auto* floats = reinterpret_cast<float*>(data->getVertices());
    for (int v = 0; v < 16; ++v) {
        floats[v * stride + _posOffset + 2] = 0;
    }
}

MaskAssembler::~MaskAssembler() = default;

bool MaskAssembler::setRenderSubHandle(AssemblerBase* handle) {
    // Masks are the only assemblers whose handle hands the node to another
    // assembler's handle; the chain of render sub-handles from `handle` is
    // finite because every link was checked when it was made.
    for (AssemblerBase* step = handle; step != nullptr;) {
        if (step == this) {
            log("MaskAssembler: render sub-handle refused: it leads back to the mask");
            return false;
        }
        auto* mask = dynamic_cast<MaskAssembler*>(step);
        step = mask != nullptr ? mask->getRenderSubHandle() : nullptr;
    }
    _renderSubHandle = AssemblerBase::refTo(handle);
    return true;
}

void MaskAssembler::setClearSubHandle(Assembler* handle) { _clearSubHandle = AssemblerBase::refTo(handle); }

Assembler* MaskAssembler::getClearSubHandle() const {
    // Only an Assembler is ever stored here, and the handle names that very
    // object while it lives.
    return static_cast<Assembler*>(AssemblerBase::find(_clearSubHandle));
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
    // A sub-handle is only referred to: held for the length of its use.
    if (Assembler* clear = getClearSubHandle()) {
        clear->retain();
        batcher->commit(node, clear, node->getCullingMask());
        clear->release();
    }
    batcher->flush();
    stencil->enterLevel();
    if (_imageStencil) {
        batcher->commit(node, this, node->getCullingMask());
    } else if (AssemblerBase* render = getRenderSubHandle()) {
        render->retain();
        render->handle(node, batcher, scene);
        render->release();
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
