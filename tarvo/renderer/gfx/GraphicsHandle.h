// Base of every renderer GL resource: one GL object id (0 = none).
// Threads: main (GL context) thread only.
#pragma once

#include "base/Ref.h"

#include <GL/glew.h>

#include <cstdint>

namespace tarvo2d {
namespace renderer {

class DeviceGraphics;

class GraphicsHandle : public Ref {
public:
    ~GraphicsHandle() override = default;
    // The GL object id; 0 before init and after destroy.
    GLuint getHandle() const { return _glID; }

protected:
    GraphicsHandle() = default;
    GLuint _glID = 0;
};

// Everything a frame buffer can attach (textures and render buffers).
class RenderTarget : public GraphicsHandle {
public:
    ~RenderTarget() override = default;

protected:
    RenderTarget() = default;
};

}  // namespace renderer
}  // namespace tarvo2d
