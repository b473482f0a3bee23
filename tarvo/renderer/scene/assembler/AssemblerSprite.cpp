/*
 * Implements the sprite assemblers and the mask assembler. Sprite kinds build local corner
 * positions from script local data into render data 0, transform every range's render data to
 * world space in place, then copy with no second transform. SimpleSprite2D skips ranges and fills
 * a quad straight from its node. MaskAssembler brackets its clear and render sub-handles with
 * batch flushes and stencil stage changes, and refuses sub-handle links that would form a cycle.
 */
#include "renderer/scene/assembler/AssemblerSprite.h"

#include "platform/Log.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/ModelBatcherCommit.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/StencilManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarvo2d {
namespace renderer {

void AssemblerSprite::setLocalData(se::Object* array) { _localData.set(array, 4, "local data array"); }

const char* AssemblerSprite::misfit() const {
    if (const char* why = colourMisfit()) {
        return why;
    }
    // Unlike the base rule, sprite kinds always write positions, so the format must hold at least
    // as many floats as positionFloatsWritten, even when the world matrix is ignored.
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
    // The stride is in floats; _fits guarantees whole-float vertices.
    const uint32_t stride = _bytesPerVertex / 4;
    for (size_t index = 0; index < _ranges.size(); ++index) {
        RenderData* data = dataOf(index);
        if (data == nullptr || data->getVertices() == nullptr) continue;
        auto* floats = reinterpret_cast<float*>(data->getVertices());
        // Every vertex of each range's render data is moved, not just a window.
        const size_t vertices = data->getVBytes() / _bytesPerVertex;
        for (size_t v = 0; v < vertices; ++v) {
            float* p = floats + v * stride + _posOffset;
            const float x = p[0], y = p[1], z = _posCount == 3 ? p[2] : 0.0f;
            p[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
            p[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
            if (_posCount == 3) p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        }
    }
    // The positions are now in world space, so both the script bit and the native debt are
    // cleared.
    disableDirty(ASSEMBLER_VERTICES);
    _owed &= ~OWED_VERTICES;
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
        // Example: 16 written vertices of 24 bytes need 384 bytes; a shorter array is refused and
        // not drawn.
        if (data->getVBytes() < uint64_t{written} * _bytesPerVertex) {
            refuse("Assembler: %u vertices of %u bytes do not fit a vertex array of %zu bytes; range %zu skipped",
                   written, _bytesPerVertex.get(), data->getVBytes(), index);
            return;
        }
    }
    // A kind that makes its vertices from local data too short to read
    // writes none: the render data keeps the world positions last written
    // (never moved a second time), and what was asked for or owed stays so.
    const uint32_t localFloats = localFloatsRead();
    // A kind that reads no local data (localFloats 0) always regenerates. Otherwise it regenerates
    // only when enough local floats exist.
    if (needsVertices() && (localFloats == 0 || localData(localFloats) != nullptr)) {
        generateVertices();
        calculateWorldVertices(node->getWorldMatrix());
    }
    // The render data already holds world positions.
    copyRange(node, batcher, index, _vfmt, false);
}

void SimpleSprite2D::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t) {
    if (node != nullptr) {
        // The range index is unused: the simple sprite draws one quad from its node.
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
            // Vertex row*4+col takes its x from column col (even floats) and its y from row row
            // (odd floats). Example: row 1, col 2 is vertex 6, with x = local[4] and y = local[3].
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
    // The four corners are (local[0],local[1]), (local[2],local[1]), (local[0],local[3]) and
    // (local[2],local[3]), in that vertex order.
    const float corners[4][2] = {{local[0], local[1]}, {local[2], local[1]}, {local[0], local[3]}, {local[2], local[3]}};
    for (int v = 0; v < 4; ++v) {
        float* p = floats + v * stride + _posOffset;
        p[0] = corners[v][0];
        p[1] = corners[v][1];
        // The z float is written as 0, so this kind needs three position floats in the format.
        p[2] = 0;
    }
}

void SlicedSprite3D::generateVertices() {
    SlicedSprite2D::generateVertices();
    RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
    // The same guards as the 2D grid are checked again, so z is zeroed only where the grid was
    // written.
    if (localData(8) == nullptr || data == nullptr || !_fits ||
        data->getVBytes() < 16u * _bytesPerVertex) {
        return;
    }
    const uint32_t stride = _bytesPerVertex / 4;
    auto* floats = reinterpret_cast<float*>(data->getVertices());
    for (int v = 0; v < 16; ++v) {
        // Float 2 of each position is set to 0, the z of the 16 grid vertices.
        floats[v * stride + _posOffset + 2] = 0;
    }
}

MaskAssembler::~MaskAssembler() {
    safeRelease(_renderSubHandle);
    safeRelease(_clearSubHandle);
}

bool MaskAssembler::leadsBack(AssemblerBase* handle) const {
    // Every sub-handle link was checked when it was made, so the links form
    // no cycle and the walk ends; a mask reached on two paths is walked once.
    std::vector<const MaskAssembler*> pending;
    std::vector<const MaskAssembler*> seen;
    const auto reach = [&](AssemblerBase* step) {
        // Reaching the mask itself means the new link would close a cycle, including a mask set as
        // its own sub-handle.
        if (step == this) return true;
        auto* mask = dynamic_cast<const MaskAssembler*>(step);
        if (mask != nullptr && std::find(seen.begin(), seen.end(), mask) == seen.end()) {
            seen.push_back(mask);
            pending.push_back(mask);
        }
        return false;
    };
    if (reach(handle)) return true;
    while (!pending.empty()) {
        const MaskAssembler* mask = pending.back();
        pending.pop_back();
        if (reach(mask->_renderSubHandle) || reach(mask->_clearSubHandle)) return true;
    }
    return false;
}

bool MaskAssembler::setRenderSubHandle(AssemblerBase* handle) {
    // Links are checked before being stored, which keeps the sub-handle graph acyclic for
    // takeNodeChanges and handle.
    if (leadsBack(handle)) {
        log("MaskAssembler: render sub-handle refused: it leads back to the mask");
        return false;
    }
    assignRetained(_renderSubHandle, handle);
    return true;
}

bool MaskAssembler::setClearSubHandle(Assembler* handle) {
    if (leadsBack(handle)) {
        log("MaskAssembler: clear sub-handle refused: it leads back to the mask");
        return false;
    }
    assignRetained(_clearSubHandle, handle);
    return true;
}

void MaskAssembler::takeNodeChanges(uint32_t nodeBits) {
    // The mask's own debts come first, then each sub-handle receives the same bits.
    AssemblerBase::takeNodeChanges(nodeBits);
    // Sub-handles lead back to no mask (refused when set): this ends.
    if (_clearSubHandle != nullptr) _clearSubHandle->takeNodeChanges(nodeBits);
    if (_renderSubHandle != nullptr) _renderSubHandle->takeNodeChanges(nodeBits);
}

void MaskAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    if (node == nullptr || batcher == nullptr) {
        return;
    }
    StencilManager* stencil = StencilManager::getInstance();
    // Every stage ends the batch open before it (the batcher also breaks a
    // batch on its own when the stage moved).
    batcher->flush();
    batcher->flushIA();
    // The stencil stages run in order: push the mask, clear, draw the clear shape, enter the
    // level, draw the stencil shape, then enable the mask for the content.
    stencil->pushMask(_inverted);
    stencil->clear();
    // The sub-handles are held by the mask; held here as well for the
    // length of their use, since a handle may run script.
    if (Assembler* clear = _clearSubHandle) {
        clear->retain();
        batcher->commit(node, clear, node->getCullingMask());
        clear->release();
    }
    batcher->flush();
    batcher->flushIA();
    stencil->enterLevel();
    // An image stencil is drawn by the mask's own ranges; otherwise the render sub-handle draws
    // the shape.
    if (_imageStencil) {
        batcher->commit(node, this, node->getCullingMask());
    } else if (AssemblerBase* render = _renderSubHandle) {
        render->retain();
        render->handle(node, batcher, scene);
        render->release();
    }
    batcher->flush();
    batcher->flushIA();
    stencil->enableMask();
}

void MaskAssembler::postHandle(NodeProxy*, ModelBatcher* batcher, Scene*) {
    if (batcher == nullptr) {
        return;
    }
    batcher->flush();
    batcher->flushIA();
    // Restores the batcher's effect to the mask's first range before leaving the mask level.
    batcher->setCurrentEffect(getEffect(0));
    StencilManager::getInstance()->exitMask();
}

}  // namespace renderer
}  // namespace tarvo2d
