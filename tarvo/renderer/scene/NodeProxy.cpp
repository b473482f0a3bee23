#include "renderer/scene/NodeProxy.h"

#include "math/Quaternion.h"

namespace tarvo2d {
namespace renderer {

void NodeProxy::getWorldRT(Mat4* out) const {
    Vec3 scale;
    Quaternion rotation;
    Vec3 translation;
    if (!_worldMatrix.decompose(&scale, &rotation, &translation)) {
        // A degenerate scale: keep the translation only.
        _worldMatrix.getTranslation(&translation);
        Mat4::createTranslation(translation, out);
        return;
    }
    Mat4::createTranslation(translation, out);
    Mat4 r;
    Mat4::createRotation(rotation, &r);
    out->multiply(r);
}

}  // namespace renderer
}  // namespace tarvo2d
