// The native side of one scene node, as far as the renderer core reads it:
// its world transform. Cameras, lights and models ask their node for the
// world matrix, the world position and the world rotation-translation
// (rotation and position, no scale).
//
// This record holds the world matrix itself; the scene side that mirrors
// the script's node arrays writes it (`setWorldMatrix`) every frame.
// Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

namespace tarvo2d {
namespace renderer {

class NodeProxy : public Ref {
public:
    NodeProxy() = default;
    ~NodeProxy() override = default;

    void setWorldMatrix(const Mat4& matrix) { _worldMatrix = matrix; }
    const Mat4& getWorldMatrix() const { return _worldMatrix; }
    // The translation of the world matrix.
    void getWorldPosition(Vec3* out) const { _worldMatrix.getTranslation(out); }
    // The world matrix without its scale.
    void getWorldRT(Mat4* out) const;

private:
    Mat4 _worldMatrix;
};

}  // namespace renderer
}  // namespace tarvo2d
