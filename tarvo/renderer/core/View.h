// One rendering of a scene: target frame buffer and rect, clear values,
// matrices, culling mask and the ordered stage names to run. Views come from
// the renderer's pool and are valid for the frame they were requested in.
// Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {

class FrameBuffer;
class Light;

class View : public Ref {
public:
    View();
    ~View() override = default;

    // Elements 2, 6 and 10 of matView.
    void getForward(Vec3* out) const;
    // The translation of the inverse of matView (the camera position).
    void getPosition(Vec3* out) const;

    int32_t id = 0;
    float rect[4] = {0, 0, 1, 1};
    float color[4] = {0.3f, 0.3f, 0.3f, 1};
    int32_t depth = 1;
    int32_t stencil = 1;
    int32_t cullingMask = 1;
    uint8_t clearFlags = 3;
    Mat4 matView;
    Mat4 matViewInv;
    Mat4 matProj;
    Mat4 matViewProj;
    Mat4 matInvViewProj;
    std::vector<std::string> stages;
    FrameBuffer* frameBuffer = nullptr;  // borrowed; null = the default frame buffer
    Light* shadowLight = nullptr;        // borrowed; set for a shadow view only
};

}  // namespace renderer
}  // namespace tarvo2d
