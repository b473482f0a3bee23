// One batched draw handed to the renderer: the node it belongs to (may be
// null), its world matrix, its material, its geometry, the camera culling
// mask and the stencil state of the mask stage it was batched in (which
// the renderer puts over the stencil entries of the material's passes).
// Node and effect are retained.
// Threads: main thread only.
#pragma once

#include "math/Mat4.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/InputAssembler.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/StencilManager.h"

#include <cstdint>

namespace tarvo2d {
namespace renderer {

class Model;

// What a model yields for drawing.
struct DrawItem {
    Model* model = nullptr;
    InputAssembler* ia = nullptr;
    EffectBase* effect = nullptr;
};

class Model {
public:
    Model() = default;
    ~Model() { reset(); }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    void setNode(NodeProxy* node) { replace(_node, node); }
    NodeProxy* getNode() const { return _node; }
    void setEffect(EffectBase* effect) { replace(_effect, effect); }
    EffectBase* getEffect() const { return _effect; }
    void setWorldMatrix(const Mat4& matrix) { _worldMatrix = matrix; }
    const Mat4& getWorldMatrix() const { return _worldMatrix; }
    InputAssembler& getInputAssembler() { return _ia; }
    void setInputAssembler(const InputAssembler& ia) { _ia = ia; }
    void setCullingMask(int32_t mask) { _cullingMask = mask; }
    int32_t getCullingMask() const { return _cullingMask; }
    void setStencilState(const StencilState& state) { _stencil = state; }
    const StencilState& getStencilState() const { return _stencil; }

    void extractDrawItem(DrawItem& out) {
        out.model = this;
        out.ia = &_ia;
        out.effect = _effect;
    }
    // Releases node and effect, clears the geometry and the stencil state.
    void reset() {
        setNode(nullptr);
        setEffect(nullptr);
        _ia.clear();
        _stencil = StencilState();
    }

private:
    template <typename T>
    static void replace(T*& slot, T* object) {
        if (slot == object) {
            return;
        }
        assignRetained(slot, object);
    }

    NodeProxy* _node = nullptr;
    Mat4 _worldMatrix;
    EffectBase* _effect = nullptr;
    InputAssembler _ia;
    int32_t _cullingMask = -1;
    StencilState _stencil;
};

}  // namespace renderer
}  // namespace tarvo2d
