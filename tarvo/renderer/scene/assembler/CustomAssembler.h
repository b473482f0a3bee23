// An assembler of ready-made GPU geometry: a list of input assemblers (vertex
// buffer, index buffer, range), each drawn with the effect of the same index.
// The particle simulator and the skeletal-animation renderers point it at
// ranges of the shared middleware mesh buffers every frame.
//
// Needs: renderer/core Effect, renderer/scene InputAssembler.
// Threads: main thread only.
#pragma once

#include "renderer/core/Effect.h"
#include "renderer/scene/InputAssembler.h"
#include "renderer/scene/assembler/AssemblerBase.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tarvo2d {
namespace renderer {

class CustomAssembler : public AssemblerBase {
public:
    // A new or gone assembler moves the effect count: one made where another
    // was is not taken for it.
    CustomAssembler() { EffectLinks::changed(); }
    ~CustomAssembler() override;

    // Hands the ranges to the batcher's input-assembler commit.
    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    // In-use count 0; every input assembler cleared.
    void reset() override;

    // Index == count appends; below returns the existing one; above logs
    // and answers null. The in-use count becomes at least index + 1.
    InputAssembler* updateIA(size_t index);
    void updateIARange(size_t index, int32_t start, int32_t count);
    void updateIABuffer(size_t index, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer);
    // The whole input assembler at `index` (as updateIA places it): both
    // buffers, triangles, the range. Setting 0 .. n-1 in order and then
    // trimIA(n) leaves what reset and the update calls leave, without
    // letting go of buffers that stay.
    void setIA(size_t index, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer, int32_t start, int32_t count) {
        InputAssembler* ia = index < _iaCount ? _iaPool[index].get() : updateIA(index);
        if (ia != nullptr) {
            ia->setVertexBuffer(vertexBuffer);
            ia->setIndexBuffer(indexBuffer);
            ia->setPrimitiveType(GL_TRIANGLES);
            ia->setStart(start);
            ia->setCount(count);
        }
    }
    // Clears the input assemblers from `count` on; the in-use count becomes
    // `count` (at most the current one).
    void trimIA(size_t count);
    // Null at or beyond the in-use count.
    InputAssembler* getIA(size_t index) const;
    size_t getIACount() const { return _iaCount; }

    // Index == count appends (retained); below replaces; above logs.
    void updateEffect(size_t index, EffectBase* effect);
    void clearEffect();
    // The effect at `index`, or null.
    EffectBase* getEffect(size_t index) const { return index < _effects.size() ? _effects[index] : nullptr; }
    size_t getEffectCount() const { return _effects.size(); }

private:
    std::vector<std::unique_ptr<InputAssembler>> _iaPool;
    std::vector<EffectBase*> _effects;
    size_t _iaCount = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
