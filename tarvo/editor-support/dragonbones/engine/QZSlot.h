// The engine's slot: the runtime slot with its engine hooks filled in. Per
// slot it keeps the geometry of the current display (an atlas image or a
// mesh) as 20-byte vertices with a triangle list, the slot's matrix in its
// armature's space and in the outermost armature's space, and its colour as
// bytes. The real-time display and the armature cache read these when they
// write the slot's triangles.
//
// Ownership: the vertex and index arrays belong to the slot and are freed by
// its clear hook. Threads: main thread only.
#pragma once

#include <cstdint>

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
    tarvo2d::Mat4 worldMatrix;
    bool worldMatrixDirty = true;
    SlotVertex* localVertices = nullptr;
    uint16_t* indices = nullptr;
    // The counts and the vertex array's presence decide what the slot draws.
    LayoutField<uint32_t> vertexCount{this, 0};
    LayoutField<uint32_t> indexCount{this, 0};
    LayoutField<SlotVertex*> worldVertices{this, nullptr};
    tarvo2d::Color4B color;
    tarvo2d::Mat4 localMatrix;

    // The middleware texture of the current texture data's sprite frame, or
    // null (no texture data, or no sprite frame). Borrowed.
    tarvo2d::middleware::Texture2D* getTexture() const {
        const auto* texture = static_cast<const QZTextureData*>(_textureData);
        return texture != nullptr && texture->spriteFrame != nullptr ? texture->spriteFrame->getTexture() : nullptr;
    }
    // Brings `worldMatrix` up to date, parent slots of child armatures first.
    void updateWorldMatrix();
    // Makes room for `vertices` and `indices`; both counts take the given
    // values. Arrays are made anew only when a count grows.
    void ensureVertexCapacity(uint32_t vertices, uint32_t indicesWanted);
    // Writes the slot's vertices at `out` (room for vertexCount of them):
    // positions through the column-major matrix `m`, the slot's uvs, and the
    // colour r, g, b, a on every vertex.
    void writeWorldVertices(const float* m, uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t* out) const;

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
};

}  // namespace dragonBones
