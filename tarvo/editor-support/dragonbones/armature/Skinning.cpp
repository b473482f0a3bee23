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
    const std::size_t floatOffset = static_cast<uint16_t>(data.staticInts[meshOffset + 2]);
    if (count <= 0 || static_cast<std::size_t>(count) * 2 > capacity ||
        floatOffset + static_cast<std::size_t>(count) * 2 > data.staticFloatsLength) {
        return 0;
    }
    const std::size_t vertexCount = static_cast<std::size_t>(count);
    const std::vector<float>& offsets = deform->vertices;
    const WeightData* weight = vertices.weight;
    if (weight == nullptr) {
        const Matrix& m = slot.globalTransformMatrix;
        const float* xy = data.staticFloats + floatOffset;
        const bool deformed = offsets.size() >= vertexCount * 2;
        for (std::size_t i = 0; i < vertexCount; ++i) {
            const float x = xy[i * 2] + (deformed ? offsets[i * 2] : 0.0f);
            const float y = xy[i * 2 + 1] + (deformed ? offsets[i * 2 + 1] : 0.0f);
            out[i * 2] = m.a * x + m.c * y + m.tx;
            out[i * 2 + 1] = m.b * x + m.d * y + m.ty;
        }
        return vertexCount;
    }
    const std::size_t table = weight->offset;
    const std::size_t boneCount = weight->bones.size();
    if (table + 2 + boneCount > data.staticIntsLength) {
        return 0;
    }
    const std::size_t recordOffset = static_cast<uint16_t>(data.staticInts[table + 1]);
    if (recordOffset + static_cast<std::size_t>(weight->count) * 3 > data.staticFloatsLength) {
        return 0;
    }
    const float* records = data.staticFloats + recordOffset;
    const bool deformed = offsets.size() >= static_cast<std::size_t>(weight->count) * 2;
    const std::size_t bonesAvailable = deform->bones.size();
    std::size_t cursor = table + 2 + boneCount;
    std::size_t pair = 0;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        if (cursor >= data.staticIntsLength) {
            return 0;
        }
        const int bones = data.staticInts[cursor++];
        float x = 0.0f;
        float y = 0.0f;
        for (int b = 0; b < bones; ++b, ++pair) {
            if (cursor >= data.staticIntsLength || pair >= weight->count) {
                return 0;
            }
            const std::size_t local = static_cast<uint16_t>(data.staticInts[cursor++]);
            const Bone* bone = local < bonesAvailable ? deform->bones[local] : nullptr;
            if (bone == nullptr) {
                continue;
            }
            const float* record = records + pair * 3;
            const float w = record[0];
            const float xL = record[1] + (deformed ? offsets[pair * 2] : 0.0f);
            const float yL = record[2] + (deformed ? offsets[pair * 2 + 1] : 0.0f);
            const Matrix& m = bone->globalTransformMatrix;
            x += (m.a * xL + m.c * yL + m.tx) * w;
            y += (m.b * xL + m.d * yL + m.ty) * w;
        }
        out[i * 2] = x;
        out[i * 2 + 1] = y;
    }
    return vertexCount;
}

}  // namespace dragonBones
