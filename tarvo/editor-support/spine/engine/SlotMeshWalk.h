// The walk over a skeleton's draw order that turns its visible region and
// mesh attachments into textured triangles. The live renderer and the frame
// cache both use it; they differ only in the sink that takes each slot.
//
// Per slot the walk keeps the clipping state (a clipping attachment opens a
// clip, its end slot closes it), skips what cannot be drawn (inactive bone,
// no attachment, no engine render data or texture, zero alpha, a mesh whose
// render data does not match it), and writes at the segment writer's
// target the world positions, uvs and colours (through the vertex effect,
// when there is one), clipped when a clip is open. The sink then opens the
// segment and commits (or not) the vertices with the slot's indices.
//
// Needs: the Spine runtime, its engine render data (AttachmentVertices), the
// middleware segment writer. Threads: main thread only.
#pragma once

#include "editor-support/middleware/SegmentWriter.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/VertexEffect.h"
#include "editor-support/spine/engine/Tarvo2dExtension.h"

#include <cstdint>

namespace spine {

// A slot's colours in 0-255 units, as they go into its vertices.
struct SlotColors {
    float lr = 0, lg = 0, lb = 0, la = 0;  // light
    float dr = 0, dg = 0, db = 0, da = 0;  // dark (written with two-colour vertices only)
};

// A visible slot, written at the segment writer's targets but not committed.
struct SlotMesh {
    Slot* slot = nullptr;
    AttachmentVertices* renderData = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // Where the slot's indices are, not yet shifted by the vertex base: its
    // render data's, or (null) already at the writer's index target.
    const uint16_t* indices = nullptr;
    SlotColors colors;
};

class SlotMeshSink {
public:
    virtual ~SlotMeshSink() = default;
    // The unclipped world positions of a region (`mesh` false, 4 vertices)
    // or a mesh were written at `vertices`, `strideFloats` floats apart.
    // Called only when `wantsWorldVertices` is set.
    virtual void worldVertices(const SlotMesh& slotMesh, bool mesh, const float* vertices, size_t strideFloats) {
        (void)slotMesh;
        (void)mesh;
        (void)vertices;
        (void)strideFloats;
    }
    // The slot is written; the sink opens its segment and commits it
    // (`commitSlot`).
    virtual void slotWritten(const SlotMesh& slotMesh) = 0;

    bool wantsWorldVertices = false;
};

// What differs between walks. The defaults: one-colour vertices, every
// slot, white node colour, straight alpha, no vertex effect.
struct SlotMeshWalkOptions {
    bool twoColors = false;  // 24-byte vertices with the dark colour, else 20-byte
    // Slot data indexes of the first and last slot drawn; -1 for no bound.
    int startSlotIndex = -1;
    int endSlotIndex = -1;
    float nodeR = 1, nodeG = 1, nodeB = 1, nodeA = 1;  // 0-1
    bool premultipliedAlpha = false;
    VertexEffect* effect = nullptr;  // borrowed; begun and ended by the caller
};

// Commits the slot's vertices and indices to the open segment.
inline void commitSlot(tarvo2d::middleware::SegmentWriter& writer, const SlotMesh& slotMesh) {
    if (slotMesh.indices != nullptr) {
        writer.commitIndices(slotMesh.vertexCount, slotMesh.indices, slotMesh.indexCount);
    } else {
        writer.commit(slotMesh.vertexCount, slotMesh.indexCount);
    }
}

// Walks the draw order of `skeleton`. `writer` must have been begun with
// the vertex size the options ask for; `clipper` is left with no clip open.
void walkSlotMeshes(Skeleton& skeleton, SkeletonClipping& clipper, tarvo2d::middleware::SegmentWriter& writer,
                    const SlotMeshWalkOptions& options, SlotMeshSink& sink);

}  // namespace spine
