// Base of every assembler: what a node proxy calls during traversal to hand
// its render data to the model batcher. The assembler dirty word lives in a
// script typed array (first uint32): 0x1 = rewrite opacity into the
// vertices, 0x2 = recalculate sprite vertices.
//
// Needs: base/Ref, se::Object. Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "math/Mat4.h"
#include "renderer/scene/WalkCopy.h"

#include <cstdint>
#include <memory>

namespace tarvo2d {
namespace renderer {

class ModelBatcher;
class NodeProxy;
class Scene;

enum AssemblerDirty : uint32_t {
    ASSEMBLER_OPACITY = 0x1,
    ASSEMBLER_VERTICES = 0x2,
};

// What an assembler owes the node it is handled on: a change of the node
// (a move, an opacity change) it took from the node's dirty word and has not
// written yet. Native only (see the change rule in RenderFlow.h).
enum AssemblerOwed : uint8_t {
    OWED_VERTICES = 0x1,  // world positions, for the kinds that keep them
    OWED_OPACITY = 0x2,   // colours, for the kinds that write them
    // Colours owed by some range (Assembler::Range::opacityOwed): an opacity
    // owed is spread over the ranges, and each range owes it until its own
    // colours are written.
    OWED_RANGE_OPACITY = 0x4,
};

class AssemblerBase : public Ref {
public:
    AssemblerBase();
    ~AssemblerBase() override;

    virtual void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    virtual void postHandle(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    virtual void reset() {}
    // True for the sprite assemblers (node proxies flag them in the dirty word).
    virtual bool isSpriteAssembler() const { return false; }

    // Takes the change bits of its node (NODE_WORLD_UNFILLED,
    // NODE_OPACITY_UNFILLED): a traversal hands them over as it handles the
    // node, and the assembler owes them until a fill writes them. A mask
    // also hands them to its sub-handles.
    virtual void takeNodeChanges(uint32_t nodeBits);
    // Whether a change taken is not written yet, and what is owed
    // (AssemblerOwed).
    bool owesFill() const { return _owed != 0; }
    uint8_t getOwed() const { return _owed; }

    // Stores the script's dirty array (null clears).
    void setDirty(se::Object* array);
    // The dirty word, or null when no array of at least 4 bytes is set.
    uint32_t* getDirtyWord() const {
        return _dirty.bytes() >= 4 ? reinterpret_cast<uint32_t*>(_dirty.data()) : nullptr;
    }
    bool isDirty(uint32_t flag) const {
        const uint32_t* word = getDirtyWord();
        return word != nullptr && (*word & flag) != 0;
    }
    void disableDirty(uint32_t flag) {
        if (uint32_t* word = getDirtyWord()) *word &= ~flag;
    }
    void setUseModel(bool useModel);
    bool getUseModel() const { return _useModel; }

    // A world matrix of the assembler's own, used instead of the node's
    // (kept at one address from the first set to the next clear).
    void setCustomWorldMatrix(const Mat4& matrix);
    void clearCustomWorldMatrix();
    const Mat4* getCustomWorldMatrix() const { return _customWorldMatrix.get(); }

    // Asks the processor to start loading what the next handle() reads
    // first (the render traversal calls it a few nodes ahead). Only a hint:
    // nothing is read here (a prefetch never faults, so unset entries, null,
    // are not tested first).
    void prefetchSources() const {
        __builtin_prefetch(_hot[0]);
        __builtin_prefetch(_hot[1]);
        __builtin_prefetch(_hot[2]);
        __builtin_prefetch(_hot[3]);
    }

    // How a traversal may hand this assembler to the batcher: through the
    // virtual calls, or straight into the default range copy or the simple
    // sprite's fill when the object is exactly an `Assembler` or a
    // `SimpleSprite2D` (their handle is a plain commit, their postHandle does
    // nothing). Worked out from the object's class on first use (a class
    // never changes after construction).
    enum class CommitPath : uint8_t { Unknown, Virtual, Range, SimpleSprite };
    CommitPath getCommitPath() {
        if (_commitPath == CommitPath::Unknown) {
            _commitPath = classifyCommitPath();
        }
        return _commitPath;
    }

protected:
    // Addresses for prefetchSources (subclasses keep them current; a stale
    // one costs a useless load, never a read).
    const void* _hot[4] = {nullptr, nullptr, nullptr, nullptr};
    // Kept by the render traversal's kept children (WalkCopy.h).
    WalkSlot _dirty;
    WalkField<bool> _useModel = false;
    std::unique_ptr<Mat4> _customWorldMatrix;
    // What this assembler owes its node (AssemblerOwed), and what its kind
    // writes (set by the kinds that fill from the node).
    uint8_t _owed = 0;
    uint8_t _writes = 0;

private:
    CommitPath classifyCommitPath() const;
    CommitPath _commitPath = CommitPath::Unknown;
};

}  // namespace renderer
}  // namespace tarvo2d
