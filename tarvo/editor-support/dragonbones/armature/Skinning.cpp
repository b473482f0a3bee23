/*
 * Writes the world-space x, y of a slot's mesh vertices into a caller buffer. An unweighted mesh
 * is read from the static float array, scaled, shifted by the slot's deform offsets and mapped
 * through the slot's global matrix. A weighted mesh is delegated to `skinWeightedVertices`, whose
 * bone matrices already give world positions.
 */
#include "editor-support/dragonbones/armature/Skinning.h"

#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/armature/Slot.h"

namespace dragonBones {

std::size_t computeMeshVertices(const Slot& slot, float* out, std::size_t capacity) {
    const DeformVertices* deform = slot._deformVertices;
    if (deform == nullptr || deform->verticesData == nullptr || deform->verticesData->data == nullptr) {
        return 0;
    }
    const VerticesData& vertices = *deform->verticesData;
    const DragonBonesData& data = *vertices.data;
    const std::size_t meshOffset = vertices.offset;
    if (data.staticInts == nullptr || meshOffset + 4 > data.staticIntsLength) {
        return 0;
    }
    const int count = data.staticInts[meshOffset];
    // The offset is read as `uint16`, so a negative stored value becomes a large index that the
    // length check below rejects.
    const std::size_t floatOffset = static_cast<uint16_t>(data.staticInts[meshOffset + 2]);
    // The buffer must hold two floats per vertex (10 vertices need capacity 20), and the
    // coordinates must fit in the float array.
    if (count <= 0 || static_cast<std::size_t>(count) * 2 > capacity ||
        floatOffset + static_cast<std::size_t>(count) * 2 > data.staticFloatsLength) {
        return 0;
    }
    const std::size_t vertexCount = static_cast<std::size_t>(count);
    const std::vector<float>& offsets = deform->vertices;
    const WeightData* weight = vertices.weight;
    const Armature* armature = slot.getArmature();
    const float scale = armature != nullptr && armature->getArmatureData() != nullptr
                            ? armature->getArmatureData()->scale
                            : 1.0f;
    if (weight == nullptr) {
        const Matrix& m = slot.globalTransformMatrix;
        const float* xy = data.staticFloats + floatOffset;
        // Offsets are added only when the buffer covers every vertex; a shorter buffer is ignored
        // as a whole.
        const bool deformed = offsets.size() >= vertexCount * 2;
        for (std::size_t i = 0; i < vertexCount; ++i) {
            const float x = xy[i * 2] * scale + (deformed ? offsets[i * 2] : 0.0f);
            const float y = xy[i * 2 + 1] * scale + (deformed ? offsets[i * 2 + 1] : 0.0f);
            out[i * 2] = m.a * x + m.c * y + m.tx;
            out[i * 2 + 1] = m.b * x + m.d * y + m.ty;
        }
        return vertexCount;
    }
    const bool complete = skinWeightedVertices(*deform, scale, vertexCount, [out](std::size_t i, float x, float y) {
        out[i * 2] = x;
        out[i * 2 + 1] = y;
    });
    // A weight table that runs out gives 0 even though the vertices before it were already written
    // to `out`.
    if (!complete) {
        return 0;
    }
    return vertexCount;
}

}  // namespace dragonBones
