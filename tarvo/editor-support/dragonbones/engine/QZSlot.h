// The engine's slot: the runtime slot with its engine hooks filled in. Per
// slot it keeps the geometry of the current display (an atlas image or a
// mesh) as 20-byte vertices with a triangle list, the slot's matrix in its
// armature's space and in the outermost armature's space, and its colour as
// bytes. The real-time display and the armature cache read these when they
// write the slot's triangles.
//
// Ownership: the vertex and index arrays come from the armature's geometry
// arena (from the heap for a slot with no armature) and are valid until the
// slot grows them, is cleared, or the display packs the arena; `worldVertices`
// is the slot's own heap array. Threads: main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"
#include "editor-support/middleware/MiddlewareTypes.h"
#include "math/Color.h"
#include "math/Mat4.h"

namespace dragonBones {

// One vertex of the middleware's position + uv + colour layout.
struct SlotVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};
static_assert(sizeof(SlotVertex) == 20, "a slot vertex is the 20-byte middleware vertex");

class QZSlot : public Slot {
    BIND_CLASS_TYPE_A(QZSlot);

public:
    // What a frame's write reads from the slot comes first, right after the
    // runtime slot's texture data and child armature.
    tarvo2d::Mat4 worldMatrix;
    bool worldMatrixDirty = true;
    tarvo2d::Color4B color;
    SlotVertex* localVertices = nullptr;
    uint16_t* indices = nullptr;
    // The counts and the vertex array's presence decide what the slot draws.
    LayoutField<uint32_t> vertexCount{this, 0};
    LayoutField<uint32_t> indexCount{this, 0};
    LayoutField<SlotVertex*> worldVertices{this, nullptr};
    tarvo2d::Mat4 localMatrix;

    // The middleware texture of the current texture data's sprite frame, or
    // null (no texture data, or no sprite frame). Borrowed.
    tarvo2d::middleware::Texture2D* getTexture() const {
        const auto* texture = static_cast<const QZTextureData*>(_textureData);
        return texture != nullptr && texture->spriteFrame != nullptr ? texture->spriteFrame->getTexture() : nullptr;
    }
    // Brings `worldMatrix` up to date, parent slots of child armatures first.
    void updateWorldMatrix();
    // The same when `parent` (the slot showing this slot's armature, or
    // null for an outermost armature) is known to be up to date.
    void updateOwnWorldMatrix(const QZSlot* parent);
    // Makes room for `vertices` and `indices`; both counts take the given
    // values. When a count grows its arrays start again at zero (in place
    // while the room taken earlier suffices, else in a new block).
    void ensureVertexCapacity(uint32_t vertices, uint32_t indicesWanted);
    // Writes the slot's vertices at `out` (room for vertexCount of them):
    // positions through the column-major matrix `m`, the slot's uvs, and the
    // colour r, g, b, a on every vertex.
    void writeWorldVertices(const float* m, uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t* out) const {
        writeVertices(localVertices, vertexCount, m, r, g, b, a, out);
    }
    // The same for `count` vertices of `local`. Inline: the display's kept
    // layout calls it for every drawn slot of every frame.
    static void writeVertices(const SlotVertex* local, uint32_t count, const float* m, uint8_t r, uint8_t g,
                              uint8_t b, uint8_t a, uint8_t* out) {
        const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m12 = m[12], m13 = m[13];
        const uint8_t bytes[4] = {r, g, b, a};
        uint32_t rgba;
        std::memcpy(&rgba, bytes, sizeof rgba);
        for (uint32_t k = 0; k < count; ++k, out += sizeof(SlotVertex)) {
            const float x = local[k].x;
            const float y = local[k].y;
            const float world[4] = {m0 * x + m4 * y + m12, m1 * x + m5 * y + m13, local[k].u, local[k].v};
            std::memcpy(out, world, sizeof world);
            std::memcpy(out + sizeof world, &rgba, sizeof rgba);
        }
    }
    // Moves the arena arrays of every slot of `armature` into one new block
    // in the order of its slots (its draw order), each slot's vertices then
    // its indices, unless they already lie so. Contents and counts stay;
    // every moved pointer changes, so the armature's layout is marked
    // changed. Answers whether anything moved.
    static bool packGeometry(Armature& armature);

    void _initDisplay(void* value, bool isRetain) override;
    void _disposeDisplay(void* value, bool isRelease) override;
    void _onUpdateDisplay() override;
    void _addDisplay() override;
    void _replaceDisplay(void* value, bool isArmatureDisplay) override;
    void _removeDisplay() override;
    void _updateZOrder() override;
    void _updateFrame() override;
    void _updateMesh() override;
    void _updateTransform() override;
    void _identityTransform() override;
    void _updateVisible() override;
    void _updateBlendMode() override;
    void _updateColor() override;

protected:
    void onClear() override;

private:
    void freeArrays();

    // Elements the arrays have room for, and whether each came from the
    // armature's arena (else from the heap).
    uint32_t _vertexRoom = 0;
    uint32_t _indexRoom = 0;
    bool _verticesInArena = false;
    bool _indicesInArena = false;
};

}  // namespace dragonBones
