/*
 * Turns the commits of a render traversal into scene models. startBatch clears the previous
 * frame's state and begins a walk, and terminateBatch emits what is pending and uploads every mesh
 * buffer. commit writes ranges into the mesh buffer of their vertex format (STATE_COMMON), while
 * commitIA merges the ready-made input assemblers of custom assemblers (STATE_CUSTOM). Changing
 * state emits the pending draw of the old state first. Each emitted draw takes a pooled Model,
 * indexed by _modelOffset, which carries the current effect, node, culling mask, model matrix and
 * batch stencil state, and goes to the scene when one is set.
 */
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/ModelBatcherCommit.h"

#include "renderer/core/Effect.h"
#include "renderer/scene/Model.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/AssemblerSprite.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace tarvo2d {
namespace renderer {

// A null effect never matches, so breaks always starts a new batch for it. Two variants compare by
// hash, and any other pair only by identity.
bool sameEffectHash(const EffectBase* a, const EffectBase* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    const auto* va = dynamic_cast<const EffectVariant*>(a);
    const auto* vb = dynamic_cast<const EffectVariant*>(b);
    if (va != nullptr && vb != nullptr) {
        return va->getHash() == vb->getHash();  // NaN never matches, not even itself
    }
    return a == b;
}

// Sixteen models are made up front, and emitModel adds one whenever every pooled model is in use.
ModelBatcher::ModelBatcher(Scene* scene) : _stencil(StencilManager::getInstance()), _scene(scene) {
    for (int i = 0; i < 16; ++i) {
        _models.push_back(std::make_unique<Model>());
    }
}

ModelBatcher::~ModelBatcher() {
    // reset runs while _buffers still holds the buffers, so each of them is reset before the map
    // frees it.
    reset();
    _buffers.clear();
}

void ModelBatcher::setNode(NodeProxy* node) {
    assignRetained(_node, node);
}

void ModelBatcher::setCurrentEffect(EffectBase* effect) {
    assignRetained(_currEffect, effect);
    // Cached once here so that breaks can read the variant's hash without a cast on each commit.
    _currVariant = dynamic_cast<const EffectVariant*>(effect);
    // A batch starts: it is drawn with the stencil state of the stage now.
    _batchStencil = _stencil->currentState();
    _stencilVersion = _stencil->version();
}

void ModelBatcher::reset() {
    // Only the models handed out this batch are reset, and the rest were never touched.
    for (int32_t i = 0; i < _modelOffset; ++i) {
        _models[static_cast<size_t>(i)]->reset();
    }
    if (_scene != nullptr) {
        _scene->removeModels();
    }
    _modelOffset = 0;
    for (auto& entry : _buffers) {
        entry.second->reset();
    }
    _buffer = nullptr;
    _commitState = STATE_NONE;
    setCurrentEffect(nullptr);
    setNode(nullptr);
    _ia.clear();
    _cullingMask = 0;
    _useModel = false;
    _walking = false;
    _modelMat = Mat4::kIdentity;
    _stencil->reset();
}

void ModelBatcher::startBatch() {
    reset();
    _walking = true;
}

void ModelBatcher::terminateBatch() {
    // flush and flushIA each act only in their own commit state, so only the active state's
    // pending draw is emitted. Both need _walking, so it is cleared only after them.
    flush();
    flushIA();
    for (auto& entry : _buffers) {
        entry.second->uploadData();
    }
    _walking = false;
}

MeshBuffer* ModelBatcher::findBuffer(VertexFormat* format) {
    auto found = _buffers.find(format);
    if (found != _buffers.end()) {
        return found->second.get();
    }
    // The map owns each buffer, so the returned raw pointer stays valid until the destructor
    // clears the map.
    auto buffer = std::make_unique<MeshBuffer>(this, format);
    MeshBuffer* raw = buffer.get();
    _buffers.emplace(format, std::move(buffer));
    return raw;
}

void ModelBatcher::switchCommitState(CommitState state) {
    if (_commitState == STATE_COMMON) {
        flush();
    } else if (_commitState == STATE_CUSTOM) {
        flushIA();
    }
    // With the effect cleared, breaks is true for the first commit in the new state.
    setCurrentEffect(nullptr);
    _commitState = state;
}

void ModelBatcher::commit(NodeProxy* node, Assembler* assembler, int32_t cullingMask) {
    if (node == nullptr || assembler == nullptr) {
        return;
    }
    commitRanges<false>(node, assembler, cullingMask);
}

void ModelBatcher::commitIA(NodeProxy* node, CustomAssembler* assembler, int32_t cullingMask) {
    if (assembler == nullptr) {
        return;
    }
    setCommitState(STATE_CUSTOM);
    EffectBase* effect0 = assembler->getEffect(0);
    InputAssembler* ia0 = assembler->getIA(0);
    if (effect0 == nullptr || ia0 == nullptr) {
        return;
    }
    const bool useModel = assembler->getUseModel();
    Mat4 modelMat = Mat4::kIdentity;
    if (useModel) {
        const Mat4* custom = assembler->getCustomWorldMatrix();
        modelMat = custom != nullptr ? *custom : (node != nullptr ? node->getWorldMatrix() : Mat4::kIdentity);
    }
    auto startFrom = [&](InputAssembler* ia, EffectBase* effect) {
        setNode(useModel ? node : nullptr);
        setCurrentEffect(effect);
        _modelMat = modelMat;
        _useModel = useModel;
        _cullingMask = cullingMask;
        _ia.setVertexBuffer(ia->getVertexBuffer());
        _ia.setIndexBuffer(ia->getIndexBuffer());
        _ia.setStart(ia->getStart());
        _ia.setCount(0);
    };
    // A draw extends only when its first range begins where the pending one ends in the same
    // buffers. For example, pending start 0 and count 6 with ia0 starting at 6 gives one draw of
    // count 12.
    const bool mergeable = _ia.getVertexBuffer() == ia0->getVertexBuffer() &&
                           _ia.getIndexBuffer() == ia0->getIndexBuffer() &&
                           _ia.getCount() >= 0 && _ia.getStart() + _ia.getCount() == ia0->getStart();
    if (breaks(effect0, cullingMask, useModel) || !mergeable) {
        flushIA();
        startFrom(ia0, effect0);
    }
    const size_t count = assembler->getIACount();
    for (size_t i = 0; i < count; ++i) {
        InputAssembler* ia = assembler->getIA(i);
        EffectBase* effect = assembler->getEffect(i);
        if (ia == nullptr || effect == nullptr) {
            continue;
        }
        // Only the first input assembler may join the pending draw. Each later one is emitted
        // separately, even when it has the same effect.
        if (i > 0) {
            flushIA();
            startFrom(ia, effect);
        }
        // A negative count adds nothing.
        _ia.setCount(_ia.getCount() + (ia->getCount() > 0 ? ia->getCount() : 0));
    }
}

void ModelBatcher::emitModel() {
    if (static_cast<size_t>(_modelOffset) >= _models.size()) {
        _models.push_back(std::make_unique<Model>());
    }
    Model* model = _models[static_cast<size_t>(_modelOffset++)].get();
    model->setWorldMatrix(_modelMat);
    model->setCullingMask(_cullingMask);
    model->setEffect(_currEffect);
    model->setNode(_node);
    model->setInputAssembler(_ia);
    model->setStencilState(_batchStencil);
    // Clearing _ia after it is copied into the model lets the next draw start empty.
    _ia.clear();
    if (_scene != nullptr) {
        _scene->addModel(model);
    }
}

void ModelBatcher::flush() {
    if (_commitState != STATE_COMMON || !_walking || _currEffect == nullptr || _buffer == nullptr) {
        return;
    }
    // Counts the indices written since the last batch start. For example, start 12 and offset 30
    // give 18 indices beginning at 12.
    const int64_t indexCount = static_cast<int64_t>(_buffer->getIndexOffset()) - _buffer->getIndexStart();
    if (indexCount <= 0) {
        return;
    }
    _ia.setVertexBuffer(_buffer->getVertexBuffer());
    _ia.setIndexBuffer(_buffer->getIndexBuffer());
    _ia.setStart(static_cast<int32_t>(_buffer->getIndexStart()));
    _ia.setCount(static_cast<int32_t>(indexCount));
    emitModel();
    // Later flushes count from here, so no index is drawn twice.
    _buffer->markBatchStart();
}

void ModelBatcher::flushIA() {
    if (_commitState != STATE_CUSTOM) {
        return;
    }
    if (!_walking || _currEffect == nullptr || _ia.getCount() <= 0) {
        // Pending ranges without a walk or an effect are dropped, not drawn.
        _ia.clear();
        return;
    }
    emitModel();
}

}  // namespace renderer
}  // namespace tarvo2d
