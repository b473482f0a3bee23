// Sprite assemblers: the local geometry of a sprite (script float32 "local
// data") is turned into world-space vertices in the render data only when
// the node's transform or opacity changed since the sprite last wrote them
// (a change it took from the node and owes, RenderFlow.h) or the assembler
// asked for it (dirty bit 0x2); the batcher then copies them as they are.
//
// Local data: simple kinds 4 values (left, bottom, right, top), vertices
// (l,b), (r,b), (l,t), (r,t); sliced kinds 8 values (x0..x3, y0..y3), 16
// vertices row by row. Too short local data or render data draws nothing.
// Every sprite writes its corners as floats at a_position (two components,
// three for the 3D kinds): a format whose a_position cannot take them draws
// nothing (see Assembler).
//
// MaskAssembler: a simple sprite that opens a stencil mask around its
// node's children (clear, then write the mask, then test against it) and
// closes it after them; each stage ends the batch before it (see
// StencilManager). It holds its two sub-handles (counted) for as long as it
// lives, so a mask a node draws keeps its shape and clear quad whatever the
// script let go of. A sub-handle that is the mask, or whose own sub-handles
// lead back to it, is refused (logged; the old one stays): those holds never
// form a cycle, and a mask's handle always ends. The render sub-handle is
// handled on the mask's node; the clear sub-handle is only committed (its
// ranges copied), never handled.
//
// Needs: ModelBatcher, StencilManager. Threads: main thread only.
#pragma once

#include "renderer/scene/MemPool.h"
#include "renderer/scene/assembler/Assembler.h"

namespace tarvo2d {
namespace renderer {

// What a simple sprite's quad fill reads of it, resolved: mesh 0's arrays,
// the vertex layout, the local data, the dirty word and what it owes. `usable` false:
// the fill draws nothing (no list, no format, no position, or arrays too
// short); the dirty word is set all the same (the commit still reads and
// clears its opacity request). It stays right while the kept fields it is
// made from stay (WalkCopy.h) and no render data changed
// (RenderData::changeCount); the array contents are read at each fill.
struct SpriteQuadSource {
    uint8_t* vertices = nullptr;
    const uint16_t* indices = nullptr;
    VertexFormat* format = nullptr;
    const float* local = nullptr;  // null: fewer than 4 floats
    uint32_t* dirtyWord = nullptr;
    uint8_t* owed = nullptr;  // the sprite's AssemblerOwed bits
    uint32_t bytesPerVertex = 0;
    uint32_t posOffset = 0;  // in floats
    bool usable = false;
};

class AssemblerSprite : public Assembler {
public:
    AssemblerSprite() { _writes = OWED_OPACITY | OWED_VERTICES; }
    bool isSpriteAssembler() const override { return true; }
    void setLocalData(se::Object* array);
    // Recomputes the render data's vertices from the local data when needed,
    // then copies without a further transform.
    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;
    // Transforms the positions of every range in place and clears bit 0x2
    // and the vertices owed.
    void calculateWorldVertices(const Mat4& world);
    virtual void generateVertices() {}

protected:
    const char* misfit() const override;
    // Position floats the kind writes per vertex, and the vertices of render
    // data 0 its generateVertices writes (0: none).
    virtual uint32_t positionFloatsWritten() const { return 2; }
    virtual uint32_t verticesWritten() const { return 0; }
    // Local data floats its generateVertices reads (0: none).
    virtual uint32_t localFloatsRead() const { return 0; }
    // Whether the world vertices must be made again: asked for, or a
    // change of the node owed (RenderFlow.h).
    bool needsVertices() const { return isDirty(ASSEMBLER_VERTICES) || (_owed & OWED_VERTICES) != 0; }
    const float* localData(size_t floats) const {
        return _localData.bytes() >= floats * 4 ? reinterpret_cast<const float*>(_localData.data()) : nullptr;
    }
    WalkSlot _localData;  // kept by the kept children (WalkCopy.h)
};

class SimpleSprite2D : public AssemblerSprite {
public:
    // x, y, u, v and a packed colour: the game's sprite vertex.
    static constexpr uint32_t kVertexBytes = 20;

    using QuadSource = SpriteQuadSource;

    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;
    // fillBuffers of a node that is not null (every range fills mesh 0's
    // quad); defined in ModelBatcherCommit.h for the batcher's direct commit.
    inline void fillQuad(NodeProxy* node, ModelBatcher* batcher);
    inline QuadSource quadSource();
    // The fill itself: `owed` is what the sprite owes (AssemblerOwed),
    // `world` the node's world matrix (16 floats). The world corners are
    // written when asked for or owed, and only then is that taken.
    static inline void fillQuadFrom(const QuadSource& quad, uint8_t owed, const float* world,
                                    ModelBatcher* batcher);
};

class SlicedSprite2D : public AssemblerSprite {
public:
    void generateVertices() override;

protected:
    uint32_t verticesWritten() const override { return 16; }
    uint32_t localFloatsRead() const override { return 8; }
};

class SimpleSprite3D : public AssemblerSprite {
public:
    void generateVertices() override;

protected:
    uint32_t positionFloatsWritten() const override { return 3; }
    uint32_t verticesWritten() const override { return 4; }
    uint32_t localFloatsRead() const override { return 4; }
};

class SlicedSprite3D : public SlicedSprite2D {
public:
    void generateVertices() override;

protected:
    uint32_t positionFloatsWritten() const override { return 3; }
};

class MaskAssembler : public SimpleSprite2D {
public:
    ~MaskAssembler() override;
    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void postHandle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    // The mask owes the change for its own quad; each sub-handle, drawn on
    // the mask's node, owes it as well.
    void takeNodeChanges(uint32_t nodeBits) override;

    void setMaskInverted(bool inverted) { _inverted = inverted; }
    bool getMaskInverted() const { return _inverted; }
    void setImageStencil(bool imageStencil) { _imageStencil = imageStencil; }
    // Each holds the new sub-handle (null: none) and lets go of the old one;
    // refuses (false, with a log line; the old one stays) a sub-handle that
    // is this mask or whose sub-handles lead back to it.
    bool setRenderSubHandle(AssemblerBase* handle);
    bool setClearSubHandle(Assembler* handle);
    // The sub-handles, or null when unset.
    AssemblerBase* getRenderSubHandle() const { return _renderSubHandle; }
    Assembler* getClearSubHandle() const { return _clearSubHandle; }

private:
    // Whether this mask can be reached from `handle` through sub-handles.
    bool leadsBack(AssemblerBase* handle) const;

    bool _inverted = false;
    bool _imageStencil = false;
    AssemblerBase* _renderSubHandle = nullptr;
    Assembler* _clearSubHandle = nullptr;
};

}  // namespace renderer
}  // namespace tarvo2d
