// Collects the geometry of a frame's traversal into draws: consecutive
// ranges that share an effect (by hash), a culling mask and no model matrix
// become one `Model` in the scene, written into the growable mesh buffer of
// their vertex format; ready-made GPU geometry of custom assemblers is
// merged the same way when its ranges are contiguous. A batch belongs to
// one mask stage: it takes the stencil manager's state when it starts, ends
// when the stage or the mask stack changes, and its model keeps that state
// (the effect, shared with other draws, is never written).
//
// Needs: the scene, the graphics device. Threads: main (GL) thread only.
#pragma once

#include "math/Mat4.h"
#include "renderer/scene/InputAssembler.h"
#include "renderer/scene/MeshBuffer.h"
#include "renderer/scene/StencilManager.h"
#include "renderer/scene/assembler/AssemblerBase.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarvo2d {
namespace renderer {

class Assembler;
class CustomAssembler;
class EffectBase;
class EffectVariant;
class Model;
class NodeProxy;
class Scene;
class SimpleSprite2D;
struct SpriteQuadSource;
class VertexFormat;

class ModelBatcher {
public:
    enum CommitState : int32_t { STATE_NONE = 0, STATE_COMMON = 1, STATE_CUSTOM = 2 };

    // `scene` receives the models; borrowed, may be null (then nothing is drawn).
    explicit ModelBatcher(Scene* scene);
    ~ModelBatcher();
    ModelBatcher(const ModelBatcher&) = delete;
    ModelBatcher& operator=(const ModelBatcher&) = delete;

    void startBatch();
    void terminateBatch();
    void reset();

    void commit(NodeProxy* node, Assembler* assembler, int32_t cullingMask);
    // The same commit for an assembler whose commit path is `Range` or
    // `SimpleSprite` (see AssemblerBase::getCommitPath): its fill and opacity
    // steps are called directly, not through the virtual table. `node` and
    // `assembler` are not null.
    // Defined in ModelBatcherCommit.h.
    inline void commitDirect(NodeProxy* node, AssemblerBase* assembler, AssemblerBase::CommitPath path,
                             int32_t cullingMask);
    // commitDirect of a simple sprite with one range, an effect and no model
    // matrix, from what the traversal kept of it: the same steps, reading
    // `quad` instead of the assembler as long as it owes nothing. `owed`:
    // what it owes (AssemblerOwed) once the node's change was handed to it;
    // `world`: the node's world matrix. Defined in ModelBatcherCommit.h.
    inline void commitKeptQuad(NodeProxy* node, SimpleSprite2D* sprite, EffectBase* effect,
                               const SpriteQuadSource& quad, uint8_t owed, const float* world, int32_t cullingMask);
    void commitIA(NodeProxy* node, CustomAssembler* assembler, int32_t cullingMask);
    void flush();
    void flushIA();

    // The mesh buffer of a vertex format, made on first use.
    MeshBuffer* getBuffer(VertexFormat* format) {
        return _buffer != nullptr && _buffer->getVertexFormat() == format ? _buffer : findBuffer(format);
    }
    MeshBuffer* getCurrentBuffer() const { return _buffer; }
    void setCurrentBuffer(MeshBuffer* buffer) { _buffer = buffer; }
    // Where the current buffer is kept (the mesh buffers' fast path reads it).
    MeshBuffer* const* currentBufferSlot() const { return &_buffer; }
    void setCommitState(CommitState state) {
        if (state != _commitState) {
            switchCommitState(state);
        }
    }
    void setCurrentEffect(EffectBase* effect);
    EffectBase* getCurrentEffect() const { return _currEffect; }
    Scene* getScene() const { return _scene; }
    // The scene is being destroyed: models are no longer handed to it.
    void forgetScene() { _scene = nullptr; }
    int32_t getModelsUsed() const { return _modelOffset; }

private:
    // commit's body (node and assembler not null); `Exact`: `A` is the
    // assembler's exact class.
    template <bool Exact, class A>
    void commitRanges(NodeProxy* node, A* assembler, int32_t cullingMask);
    MeshBuffer* findBuffer(VertexFormat* format);
    void switchCommitState(CommitState state);
    void setNode(NodeProxy* node);
    // Whether the effect starts a new batch.
    bool breaks(EffectBase* effect, int32_t cullingMask, bool useModel) const;
    void emitModel();

    int32_t _modelOffset = 0;
    int32_t _cullingMask = 0;
    bool _useModel = false;
    bool _walking = false;
    Mat4 _modelMat;
    CommitState _commitState = STATE_NONE;
    NodeProxy* _node = nullptr;
    MeshBuffer* _buffer = nullptr;
    EffectBase* _currEffect = nullptr;
    // _currEffect as a variant (or null): looked up once per batch, not per
    // commit.
    const EffectVariant* _currVariant = nullptr;
    // The stencil state of the current batch and the stencil manager's
    // version it was taken at.
    StencilManager* const _stencil;
    StencilState _batchStencil;
    uint64_t _stencilVersion = 0;
    Scene* _scene;
    InputAssembler _ia;
    std::vector<std::unique_ptr<Model>> _models;
    std::unordered_map<VertexFormat*, std::unique_ptr<MeshBuffer>> _buffers;
};

// The batching hash of an effect: a variant's hash; a plain effect matches
// only itself.
bool sameEffectHash(const EffectBase* a, const EffectBase* b);

}  // namespace renderer
}  // namespace tarvo2d
