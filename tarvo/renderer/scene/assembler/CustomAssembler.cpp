/*
 * Keeps a pool of input assemblers that only grows, plus a list of retained effects, and hands
 * both to the batcher's input-assembler commit when handled. An in-use count marks how many pool
 * entries getIA and getIACount expose. reset and trimIA lower that count and clear the entries
 * past it, so later updateIA calls reuse those objects instead of allocating new ones. Creating or
 * destroying the assembler, and each change to the effect list, calls EffectLinks::changed.
 */
#include "renderer/scene/assembler/CustomAssembler.h"

#include "platform/Log.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"

namespace tarvo2d {
namespace renderer {

CustomAssembler::~CustomAssembler() {
    // clearEffect returns early when there are no effects, so the changed call after it still
    // reports this assembler going when it held none.
    clearEffect();
    EffectLinks::changed();
}

void CustomAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene*) {
    if (batcher != nullptr) {
        // A null node is not dereferenced; it commits with culling mask 0.
        batcher->commitIA(node, this, node != nullptr ? node->getCullingMask() : 0);
    }
}

void CustomAssembler::reset() {
    _iaCount = 0;
    for (auto& ia : _iaPool) {
        // The entries stay allocated and are only cleared, so updateIA can hand the same objects
        // out again.
        ia->clear();
    }
}

InputAssembler* CustomAssembler::updateIA(size_t index) {
    // For example, with 3 entries pooled, index 3 appends a fourth, index 1 returns the existing
    // one, and index 5 logs and returns null because index 4 was never made.
    if (index == _iaPool.size()) {
        _iaPool.push_back(std::make_unique<InputAssembler>());
    } else if (index > _iaPool.size()) {
        log("CustomAssembler:updateIA index:%zu is out of range", index);
        return nullptr;
    }
    // The count only grows here: updating index 0 after index 2 keeps it at 3.
    if (_iaCount < index + 1) {
        _iaCount = index + 1;
    }
    return _iaPool[index].get();
}

void CustomAssembler::updateIARange(size_t index, int32_t start, int32_t count) {
    if (InputAssembler* ia = updateIA(index)) {
        ia->setStart(start);
        ia->setCount(count);
    }
}

void CustomAssembler::updateIABuffer(size_t index, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer) {
    if (InputAssembler* ia = updateIA(index)) {
        ia->setVertexBuffer(vertexBuffer);
        ia->setIndexBuffer(indexBuffer);
    }
}

void CustomAssembler::trimIA(size_t count) {
    // Entries at or beyond the in-use count are clear already.
    for (size_t i = count; i < _iaCount && i < _iaPool.size(); ++i) {
        _iaPool[i]->clear();
    }
    // A count at or above the current one leaves it unchanged, so trimIA never extends the in-use
    // range.
    if (count < _iaCount) {
        _iaCount = count;
    }
}

InputAssembler* CustomAssembler::getIA(size_t index) const {
    return index < _iaCount && index < _iaPool.size() ? _iaPool[index].get() : nullptr;
}

void CustomAssembler::updateEffect(size_t index, EffectBase* effect) {
    if (index == _effects.size()) {
        safeRetain(effect);
        _effects.push_back(effect);
        EffectLinks::changed();
    } else if (index < _effects.size()) {
        // Setting the same effect again returns before any retain or change signal.
        if (_effects[index] == effect) {
            return;
        }
        assignRetained(_effects[index], effect);
        EffectLinks::changed();
    } else {
        log("CustomAssembler:updateEffect index:%zu out of range", index);
    }
}

void CustomAssembler::clearEffect() {
    if (_effects.empty()) {
        return;
    }
    for (EffectBase* effect : _effects) {
        safeRelease(effect);
    }
    _effects.clear();
    EffectLinks::changed();
}

}  // namespace renderer
}  // namespace tarvo2d
