/*
 * Gives each view an id from a counter starting at 0, and reads its forward direction and camera
 * position from matView.
 */
#include "renderer/core/View.h"

namespace tarvo2d {
namespace renderer {

namespace {
int32_t s_viewIds = 0;
}

View::View() : id(s_viewIds++) {}

void View::getForward(Vec3* out) const {
    out->set(matView.m[2], matView.m[6], matView.m[10]);
}

void View::getPosition(Vec3* out) const {
    Mat4 inverse = matView.getInversed();
    inverse.getTranslation(out);
}

}  // namespace renderer
}  // namespace tarvo2d
