// GL render buffer (a frame-buffer attachment without a texture).
// Threads: main (GL context) thread only.
#pragma once

#include "renderer/gfx/GraphicsHandle.h"

namespace tarvo2d {
namespace renderer {

class RenderBuffer : public RenderTarget {
public:
    // A new autoreleased render buffer, or null when init fails.
    static RenderBuffer* create(DeviceGraphics* device, uint32_t format, uint16_t width,
                                uint16_t height);

    RenderBuffer();
    ~RenderBuffer() override;

    // Creates the GL render buffer with storage of `format` and size; the
    // caller's render-buffer binding is kept. The device is not kept.
    bool init(DeviceGraphics* device, uint32_t format, uint16_t width, uint16_t height);
    // Re-specifies the storage at a new size.
    bool update(uint16_t width, uint16_t height);

    uint32_t getFormat() const { return _format; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }

private:
    void specifyStorage();

    uint32_t _format = GL_RGBA4;
    uint16_t _width = 0;
    uint16_t _height = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
