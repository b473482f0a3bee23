/*
 * Fills in the runtime slot's engine hooks so that each slot keeps its current display as plain
 * geometry that the display code reads each frame. When the frame changes, `_updateFrame` lays out
 * the vertices and triangles, either a four-vertex quad for an atlas image or a mesh read from the
 * data's static int and float arrays. `_updateMesh` then moves the mesh positions for deforms or
 * skinning. `_updateTransform` turns the runtime matrix into `localMatrix`, which
 * `updateWorldMatrix` chains through the parent slots of child armatures. The vertex and index
 * arrays come from the armature's geometry arena, and `packGeometry` can lay them out again in
 * slot order, so any pointer taken from a slot is stale after a pack.
 */
#include "editor-support/dragonbones/engine/QZSlot.h"

#include <cmath>
#include <cstring>

#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/armature/Skinning.h"
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"

namespace dragonBones {

namespace {

// value × 255 truncated toward zero, low 8 bits kept; values no integer can
// hold (NaN, infinities, beyond 32 bits) give 0.
uint8_t multiplierByte(float multiplier) {
    // Worked example: a multiplier of 0.5 gives 127.5, which becomes byte 127, and 1.0 gives 255.
    // The test is written negated so that NaN also fails it and returns 0.
    const double value = static_cast<double>(multiplier) * 255.0;
    if (!(std::fabs(value) < 2147483648.0)) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<int32_t>(value) & 0xFF);
}

}  // namespace

// A pooled slot is reused after this, so it must start again with no geometry, identity matrices
// and a pending world-matrix update.
void QZSlot::onClear() {
    Slot::onClear();
    freeArrays();
    localMatrix.setIdentity();
    worldMatrix.setIdentity();
    worldMatrixDirty = true;
    color = tarvo2d::Color4B();
}

// `worldVertices` is always the slot's own heap array. The in-arena flags are reset so that the
// next `renewArray` does not mistake a fresh null array for an arena block.
void QZSlot::freeArrays() {
    // Arena blocks go with the arena.
    if (!_verticesInArena) {
        delete[] localVertices;
    }
    if (!_indicesInArena) {
        delete[] indices;
    }
    delete[] worldVertices;
    localVertices = nullptr;
    worldVertices = nullptr;
    indices = nullptr;
    _vertexRoom = 0;
    _indexRoom = 0;
    _verticesInArena = false;
    _indicesInArena = false;
    vertexCount = 0;
    indexCount = 0;
}

// Walks up the chain of slots that show child armatures, so each ancestor's world matrix is
// current before this one multiplies by it.
void QZSlot::updateWorldMatrix() {
    if (_armature == nullptr) {
        return;
    }
    Slot* parentSlot = _armature->getParent();
    auto* parent = static_cast<QZSlot*>(parentSlot);
    if (parent != nullptr) {
        parent->updateWorldMatrix();
    }
    updateOwnWorldMatrix(parent);
}

void QZSlot::updateOwnWorldMatrix(const QZSlot* parent) {
    // A clean matrix is kept as it is. The parent's recompute below is what marks a child's
    // matrices dirty.
    if (!worldMatrixDirty) {
        return;
    }
    if (parent != nullptr) {
        tarvo2d::Mat4::multiply(parent->worldMatrix, localMatrix, &worldMatrix);
    } else {
        worldMatrix = localMatrix;
    }
    worldMatrixDirty = false;
    // The slots of the armature this slot shows depend on this matrix, so they must recompute on
    // their next update.
    if (_childArmature != nullptr) {
        for (Slot* slot : _childArmature->getSlots()) {
            static_cast<QZSlot*>(slot)->worldMatrixDirty = true;
        }
    }
}

namespace {

// Points `array` at room for `count` zeroed elements: in place when `room`
// suffices, else in a new block of the armature's arena (the heap without
// one), the old heap array freed.
template <typename T>
void renewArray(Armature* armature, T*& array, uint32_t& room, bool& inArena, uint32_t count) {
    // Room is only ever grown. Shrinking the count keeps the old block, and the old contents are
    // still zeroed for the new count.
    if (array == nullptr || room < count) {
        if (!inArena) {
            delete[] array;
        }
        array = nullptr;
        room = 0;
        if (armature != nullptr) {
            // An arena block is never freed one at a time; it goes when the arena is cleared,
            // swapped or destroyed.
            array = static_cast<T*>(armature->_slotGeometry.allocate(sizeof(T) * count));
            inArena = true;
        } else {
            array = new T[count];
            inArena = false;
        }
        room = count;
    }
    std::memset(static_cast<void*>(array), 0, sizeof(T) * count);
}

}  // namespace

// A growing vertex count replaces `worldVertices` outright, but `localVertices` may be reused in
// place. Counts are set even when they shrink, so callers read only the first `vertexCount`
// entries.
void QZSlot::ensureVertexCapacity(uint32_t vertices, uint32_t indicesWanted) {
    if (vertexCount < vertices) {
        delete[] worldVertices;
        renewArray(_armature, localVertices, _vertexRoom, _verticesInArena, vertices);
        worldVertices = new SlotVertex[vertices];
    }
    vertexCount = vertices;
    if (indexCount < indicesWanted) {
        renewArray(_armature, indices, _indexRoom, _indicesInArena, indicesWanted);
    }
    indexCount = indicesWanted;
}

// An arena with no chunks holds no slot arrays, so there is nothing to pack.
bool QZSlot::packGeometry(Armature& armature) {
    GeometryArena& arena = armature._slotGeometry;
    if (arena.chunkCount() == 0) {
        return false;
    }
    // Already in order: one chunk, each block where the one before ends.
    std::size_t total = 0;
    const uint8_t* expected = nullptr;
    // The arrays can only be in order if they all lie in one chunk. Heap and null arrays are
    // skipped, since they do not live in the arena.
    bool inOrder = arena.chunkCount() == 1;
    const auto follow = [&](const void* block, bool inArena, std::size_t bytes) {
        if (!inArena || block == nullptr) {
            return;
        }
        const auto* start = static_cast<const uint8_t*>(block);
        if (expected != nullptr && start != expected) {
            inOrder = false;
        }
        // Sizes are rounded as `GeometryArena::rounded` gives them, with a zero size counted as
        // one byte, to predict where the next block should start.
        expected = start + GeometryArena::rounded(bytes == 0 ? 1 : bytes);
        total += GeometryArena::rounded(bytes == 0 ? 1 : bytes);
    };
    for (Slot* base : armature.getSlots()) {
        const auto* slot = static_cast<const QZSlot*>(base);
        follow(slot->localVertices, slot->_verticesInArena, sizeof(SlotVertex) * slot->_vertexRoom);
        follow(slot->indices, slot->_indicesInArena, sizeof(uint16_t) * slot->_indexRoom);
    }
    if (inOrder) {
        return false;
    }
    // The new arena reserves the summed rounded sizes before the copies, which follow the same
    // slot order as the check above.
    GeometryArena packed;
    packed.reserve(total);
    for (Slot* base : armature.getSlots()) {
        auto* slot = static_cast<QZSlot*>(base);
        if (slot->_verticesInArena && slot->localVertices != nullptr) {
            const std::size_t bytes = sizeof(SlotVertex) * slot->_vertexRoom;
            void* block = packed.allocate(bytes);
            std::memcpy(block, static_cast<const void*>(slot->localVertices), bytes);
            slot->localVertices = static_cast<SlotVertex*>(block);
        }
        if (slot->_indicesInArena && slot->indices != nullptr) {
            const std::size_t bytes = sizeof(uint16_t) * slot->_indexRoom;
            void* block = packed.allocate(bytes);
            std::memcpy(block, slot->indices, bytes);
            slot->indices = static_cast<uint16_t*>(block);
        }
    }
    arena.swap(packed);  // the old chunks go with `packed`
    // Cached layouts hold the old pointers, so the armature must learn that they changed.
    armature.markLayoutChanged();
    return true;
}

// Drawing reads the slot's geometry and not a display object, so these hooks do nothing. Adding or
// removing a display only toggles `_visible`.
void QZSlot::_initDisplay(void*, bool) {}
void QZSlot::_disposeDisplay(void*, bool) {}
void QZSlot::_onUpdateDisplay() {}
void QZSlot::_addDisplay() { _visible = true; }
void QZSlot::_replaceDisplay(void*, bool) {}
void QZSlot::_removeDisplay() { _visible = false; }
void QZSlot::_updateZOrder() {}

void QZSlot::_updateFrame() {
    const VerticesData* meshData = nullptr;
    // Deform data is used only while the shown display is the mesh display. Any other display
    // falls back to the image quad.
    if (_deformVertices != nullptr && _display == _meshDisplay) {
        meshData = _deformVertices->verticesData;
    }
    const auto* texture = static_cast<const QZTextureData*>(_textureData);
    if (_displayIndex < 0 || _display == nullptr || texture == nullptr || texture->spriteFrame == nullptr) {
        return;
    }
    tarvo2d::middleware::Texture2D* pixels = texture->spriteFrame->getTexture();
    // A missing texture leaves W and H at 0, so the uvs come out non-finite. The geometry is still
    // laid out.
    const float W = pixels != nullptr ? static_cast<float>(pixels->getPixelsWide()) : 0.0f;
    const float H = pixels != nullptr ? static_cast<float>(pixels->getPixelsHigh()) : 0.0f;
    const Rectangle& region = texture->region;
    const float rx = region.x, ry = region.y, rw = region.width, rh = region.height;

    if (meshData != nullptr && meshData->data != nullptr) {
        const DragonBonesData& data = *meshData->data;
        const std::size_t offset = meshData->offset;
        if (data.staticInts == nullptr || offset + 4 > data.staticIntsLength) {
            return;
        }
        const int16_t* header = data.staticInts + offset;
        // The mesh record starts with a header: vertex count, triangle count, and the record's
        // start in `staticFloats`. Triangle indices begin at `header[4]`.
        const int n = header[0];
        const int t = header[1];
        const std::size_t F = static_cast<uint16_t>(header[2]);
        if (n <= 0 || t < 0 || offset + 4 + static_cast<std::size_t>(t) * 3 > data.staticIntsLength ||
            data.staticFloats == nullptr || F + static_cast<std::size_t>(n) * 4 > data.staticFloatsLength) {
            return;  // a record that does not fit its arrays keeps the previous geometry
        }
        ensureVertexCapacity(static_cast<uint32_t>(n), static_cast<uint32_t>(t) * 3);
        const float* floats = data.staticFloats + F;
        for (int i = 0; i < n; ++i) {
            SlotVertex& vertex = localVertices[i];
            // The record's floats hold n x,y positions followed by n u,v pairs.
            const float u = floats[2 * n + 2 * i];
            const float v = floats[2 * n + 2 * i + 1];
            vertex.x = floats[2 * i];
            // Stored y is negated. `_updateTransform` and `_identityTransform` negate the y
            // columns to map it back.
            vertex.y = -floats[2 * i + 1];
            if (texture->rotated) {
                // For a rotated region the u and v axes swap. For example, with an unrotated
                // region at x=10, width 100 and W=200, u=0.5 maps to (10+50)/200=0.3.
                vertex.u = (rx + (1.0f - v) * rw) / W;
                vertex.v = (ry + u * rh) / H;
            } else {
                vertex.u = (rx + u * rw) / W;
                vertex.v = (ry + v * rh) / H;
            }
            vertex.r = vertex.g = vertex.b = vertex.a = 255;
        }
        for (int i = 0; i < t * 3; ++i) {
            indices[i] = static_cast<uint16_t>(header[4 + i]);
        }
        if (meshData->weight != nullptr) {
            // Weighted vertices are placed in armature space, so the slot's own transform must not
            // be applied again.
            _identityTransform();
        }
    } else {
        ensureVertexCapacity(4, 6);
        // Each row is x, y, u, v. Vertex 0 is the region's bottom-left corner, taken from the
        // image's (ry+rh) row, and the quad is drawn as triangles 0,1,2 and 1,3,2.
        const float corners[4][4] = {{0.0f, 0.0f, rx / W, (ry + rh) / H},
                                     {rw, 0.0f, (rx + rw) / W, (ry + rh) / H},
                                     {0.0f, rh, rx / W, ry / H},
                                     {rw, rh, (rx + rw) / W, ry / H}};
        for (int i = 0; i < 4; ++i) {
            localVertices[i].x = corners[i][0];
            localVertices[i].y = corners[i][1];
            localVertices[i].u = corners[i][2];
            localVertices[i].v = corners[i][3];
        }
        const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
        for (int i = 0; i < 6; ++i) {
            indices[i] = quad[i];
        }
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        worldVertices[i] = localVertices[i];
    }
    // New geometry needs visibility, blend mode and colour to be applied again on the next update.
    _visibleDirty = true;
    _blendModeDirty = true;
    _colorDirty = true;
}

void QZSlot::_updateMesh() {
    if (_armature == nullptr || _armature->getArmatureData() == nullptr || _textureData == nullptr ||
        _deformVertices == nullptr || _deformVertices->verticesData == nullptr ||
        _deformVertices->verticesData->data == nullptr) {
        return;
    }
    const float scale = _armature->getArmatureData()->scale;
    const VerticesData& verticesData = *_deformVertices->verticesData;
    const DragonBonesData& data = *verticesData.data;
    const std::vector<float>& offsets = _deformVertices->vertices;
    const std::size_t offset = verticesData.offset;
    if (data.staticInts == nullptr || data.staticFloats == nullptr || offset + 4 > data.staticIntsLength) {
        return;
    }
    const int n = data.staticInts[offset];
    // The vertices must already have been laid out by `_updateFrame` for at least n entries.
    if (n <= 0 || static_cast<uint32_t>(n) > vertexCount || localVertices == nullptr) {
        return;
    }
    if (verticesData.weight != nullptr) {
        SlotVertex* vertices = localVertices;
        const bool complete =
            skinWeightedVertices(*_deformVertices, scale, static_cast<std::size_t>(n),
                                 [vertices](std::size_t i, float x, float y) {
                                     vertices[i].x = x;
                                     vertices[i].y = -y;
                                 });
        // The identity transform is applied only when skinning filled every vertex. Otherwise the
        // slot keeps its current matrix.
        if (complete) {
            _identityTransform();
        }
        return;
    }
    if (offsets.empty()) {
        return;
    }
    const std::size_t F = static_cast<uint16_t>(data.staticInts[offset + 2]);
    if (F + static_cast<std::size_t>(n) * 2 > data.staticFloatsLength ||
        offsets.size() < static_cast<std::size_t>(n) * 2) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        // A position is the rest position scaled by the armature data's scale plus the deform
        // offset. For example, rest 10 at scale 2 with offset 3 gives 23.
        localVertices[i].x = data.staticFloats[F + 2 * i] * scale + offsets[2 * i];
        localVertices[i].y = -(data.staticFloats[F + 2 * i + 1] * scale + offsets[2 * i + 1]);
    }
}

void QZSlot::_updateTransform() {
    const Matrix& m = globalTransformMatrix;
    localMatrix.m[0] = m.a;
    localMatrix.m[1] = m.b;
    // Negating c and d undoes the negated y of the stored vertices, so worldMatrix applies
    // `globalTransformMatrix` to the data's own coordinates.
    localMatrix.m[4] = -m.c;
    localMatrix.m[5] = -m.d;
    float tx = m.tx;
    float ty = m.ty;
    if (_childArmature == nullptr) {
        // The pivot offset is moved into the translation, but only for image or mesh slots. Worked
        // example: pivot (5,0) with a=1 and b=0 lowers tx by 5.
        tx -= _pivotX * m.a - _pivotY * m.c;
        ty -= _pivotX * m.b - _pivotY * m.d;
    }
    localMatrix.m[12] = tx;
    localMatrix.m[13] = ty;
    worldMatrixDirty = true;
}

// Keeps only the y flip, which maps stored vertices straight back to armature space.
void QZSlot::_identityTransform() {
    localMatrix.m[0] = 1.0f;
    localMatrix.m[1] = 0.0f;
    localMatrix.m[4] = -0.0f;
    localMatrix.m[5] = -1.0f;
    localMatrix.m[12] = 0.0f;
    localMatrix.m[13] = 0.0f;
    worldMatrixDirty = true;
}

// Visibility follows the parent bone, and a slot without a parent is visible.
void QZSlot::_updateVisible() { _visible = _parent != nullptr ? _parent->getVisible() : true; }

// Blend mode cascades into a child armature, whose slots pass it on to their own children in turn.
void QZSlot::_updateBlendMode() {
    if (_childArmature == nullptr) {
        return;
    }
    for (Slot* slot : _childArmature->getSlots()) {
        slot->_blendMode = _blendMode;
        slot->_updateBlendMode();
    }
}

// The colour transform's offsets are not used; only the multipliers become the slot's bytes.
void QZSlot::_updateColor() {
    color.r = multiplierByte(_colorTransform.redMultiplier);
    color.g = multiplierByte(_colorTransform.greenMultiplier);
    color.b = multiplierByte(_colorTransform.blueMultiplier);
    color.a = multiplierByte(_colorTransform.alphaMultiplier);
}

}  // namespace dragonBones
