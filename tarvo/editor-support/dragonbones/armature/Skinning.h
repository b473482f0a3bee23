// World positions of a slot's mesh vertices: skinned through the weight
// table and the bones' matrices, or placed by the slot's matrix, with the
// slot's deformation offsets added. No engine code calls this: the engine
// slot skins its meshes itself in QZSlot::_updateMesh; the armature tests
// and the DragonBones bench are the callers.
//
// Threads: main thread only. Reads the data file's arrays with their lengths
// checked; a skinning bone the armature lacks contributes nothing.
#pragma once

#include <cstddef>

namespace dragonBones {

class Slot;

// Writes x, y of every vertex of the mesh the slot shows into `out` (room
// for `capacity` floats). Returns the number of vertices written, 0 when the
// slot shows no mesh or the record does not fit.
std::size_t computeMeshVertices(const Slot& slot, float* out, std::size_t capacity);

}  // namespace dragonBones
