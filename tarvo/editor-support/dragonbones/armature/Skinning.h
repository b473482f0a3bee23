// World positions of a slot's mesh vertices. `skinWeightedVertices` is the
// one skinning of weighted meshes: the engine slot (QZSlot::_updateMesh)
// fills its vertices with it, and `computeMeshVertices` answers the same
// positions as plain x, y pairs for tests and benches.
//
// Threads: main thread only. Reads the data file's arrays with their lengths
// checked; a skinning bone the armature lacks contributes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Constraint.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"

namespace dragonBones {

class Slot;

// Calls put(i, x, y) for vertex i = 0 .. vertexCount-1 of the weighted mesh
// `deform` shows, with its position in armature space: the sum over its
// bone records of (bind-space point × scale + the record's deformation
// offset, when the deform array holds one) through the bone's matrix, times
// the record's weight. Every record is consumed, so a bone the armature
// lacks does not shift the records of the bones after it. Answers false
// (after the vertices before it were put) when the weight table runs past
// the data's arrays, or when the mesh is not weighted.
template <typename Put>
bool skinWeightedVertices(const DeformVertices& deform, float scale, std::size_t vertexCount, Put&& put) {
    const VerticesData* vertices = deform.verticesData;
    if (vertices == nullptr || vertices->data == nullptr || vertices->weight == nullptr) {
        return false;
    }
    const DragonBonesData& data = *vertices->data;
    const WeightData& weight = *vertices->weight;
    const int16_t* ints = data.staticInts;
    const float* floats = data.staticFloats;
    const std::size_t intCount = data.staticIntsLength;
    const std::size_t floatCount = data.staticFloatsLength;
    if (ints == nullptr || floats == nullptr || weight.offset + 2 > intCount) {
        return false;
    }
    const std::vector<float>& offsets = deform.vertices;
    const std::size_t offsetCount = offsets.size();
    const std::size_t boneCount = deform.bones.size();
    std::size_t iF = static_cast<uint16_t>(ints[weight.offset + 1]);
    std::size_t iB = weight.offset + 2 + weight.bones.size();
    std::size_t iD = 0;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        if (iB >= intCount) {
            return false;
        }
        const int k = ints[iB++];
        float gx = 0.0f;
        float gy = 0.0f;
        for (int j = 0; j < k; ++j) {
            if (iB >= intCount || iF + 3 > floatCount) {
                return false;
            }
            const std::size_t boneIndex = static_cast<uint16_t>(ints[iB++]);
            const Bone* bone = boneIndex < boneCount ? deform.bones[boneIndex] : nullptr;
            const float w = floats[iF];
            float px = floats[iF + 1] * scale;
            float py = floats[iF + 2] * scale;
            iF += 3;
            if (iD + 1 < offsetCount) {
                px += offsets[iD];
                py += offsets[iD + 1];
            }
            iD += 2;
            if (bone == nullptr) {
                continue;
            }
            const Matrix& m = bone->globalTransformMatrix;
            gx += (m.a * px + m.c * py + m.tx) * w;
            gy += (m.b * px + m.d * py + m.ty) * w;
        }
        put(i, gx, gy);
    }
    return true;
}

// Writes x, y of every vertex of the mesh the slot shows into `out` (room
// for `capacity` floats): weighted meshes through skinWeightedVertices at
// the armature's scale, others placed by the slot's matrix with the slot's
// deformation offsets added. Returns the number of vertices written, 0 when
// the slot shows no mesh or the record does not fit.
std::size_t computeMeshVertices(const Slot& slot, float* out, std::size_t capacity);

}  // namespace dragonBones
