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
#include <vector>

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
    // The render data's texture and the slot's blend mode.
    tarvo2d::middleware::Texture2D* texture = nullptr;
    int blendMode = 0;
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

class SlotDrawList;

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
    // Borrowed; kept for one skeleton (another skeleton builds it again).
    SlotDrawList* drawList = nullptr;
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

// What a walk keeps of one skeleton's slots between frames, in draw order.
// A walk given a list streams through it and reads per slot only what a
// frame may change, instead of finding again what each slot draws. It must
// draw exactly what the same state draws without a list; the rule:
//
// Kept, per draw-order place: the slot and its bone, the attachment it
// shows, whether that is a region or a mesh and, when it can be drawn, its
// render data, the render data's texture, uvs, indices and counts, and the
// slot data's blend mode. Nothing else is kept (in particular none of the
// walk's options).
//
// Marked by the inputs themselves, so no setter has to remember; each mark
// drops the whole list:
// - the attachment a slot shows: a DrawField (Skeleton.h) whose every
//   change, by any path (set, by name, skins, timelines, the setup pose),
//   moves the skeleton's draw version; versions are unique program-wide, so
//   another skeleton (also one rebuilt at the same address) never matches;
// - an attachment's renderer object (its render data): its only writer,
//   setRendererObject, moves HasRendererObject::changes when it differs;
// - render data destroyed, or its texture, triangles, indices or counts
//   changed: RenderDataFields (Tarvo2dExtension.h) move
//   attachmentVerticesEpoch;
// - a slot data's blend mode: its only writer, setBlendMode, moves
//   SlotData::blendModeChanges when it differs.
// A slot's bone and data are fixed when the skeleton is built.
//
// Compared when read, every frame: the skeleton and the draw order's size
// (with the marks, before streaming); per place the slot standing there
// (another one: the list is dropped and the walk goes on slot by slot from
// there); the bone's activity, the slot's, attachment's and skeleton's
// colours, the page texture's GL texture (none: the slot is skipped), a
// mesh's world vertex length against its render data, the bone matrix, the
// deform and the attachment's vertices and offsets.
//
// Not used: a frame with a slot range or a vertex effect, or when the
// skeleton shows a clipping attachment, is walked slot by slot as without a
// list (the list is kept, and checked again when next used). The walk's
// other options (vertex format, node colour, premultiplied alpha) and the
// renderer's settings (batching, tint, debug data, effect) are read each
// frame and never kept.
class SlotDrawList {
public:
    // Forgets what was kept; the next walk builds the list again.
    void clear() {
        _entries.clear();
        _skeleton = nullptr;
    }

    // Whether the last walk given this list streamed through it (to its
    // end or to a slot that had changed) rather than going slot by slot.
    bool streamed() const { return _streamed; }

private:
    friend class SlotDrawListWalk;

    // One cache line each.
    struct alignas(64) Entry {
        Slot* slot;
        Bone* bone;
        Attachment* attachment;
        AttachmentVertices* renderData;
        // Null when the slot draws nothing with this attachment.
        tarvo2d::middleware::Texture2D* texture;
        const float* uvs;
        const uint16_t* indices;
        uint32_t indexCount;
        uint16_t vertexCount;  // at most 65535
        int8_t blendMode;
        bool mesh;  // else a region
    };

    std::vector<Entry> _entries;
    const Skeleton* _skeleton = nullptr;
    uint64_t _drawVersion = 0;
    uint64_t _verticesEpoch = 0;
    uint64_t _rendererObjects = 0;
    uint64_t _blendModes = 0;
    // A clipping attachment is shown: the list is not walked.
    bool _clipping = false;
    bool _streamed = false;
};

}  // namespace spine
