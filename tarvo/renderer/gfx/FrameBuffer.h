// GL frame buffer of the graphics device: the render targets it attaches.
// Which attachments reach GL is decided by `DeviceGraphics::setFrameBuffer`.
// Threads: main (GL context) thread only.
#pragma once

#include "renderer/gfx/GraphicsHandle.h"

#include <vector>

namespace tarvo2d {
namespace renderer {

class FrameBuffer : public GraphicsHandle {
public:
    FrameBuffer();
    ~FrameBuffer() override;

    // Creates the GL frame buffer; the device is not kept.
    bool init(DeviceGraphics* device, uint16_t width, uint16_t height);
    // Releases every attachment and deletes the GL frame buffer.
    void destroy();

    // The targets are retained; null entries stand for no attachment.
    void setColorBuffers(const std::vector<RenderTarget*>& targets);
    void setColorBuffer(RenderTarget* target, size_t index);
    void setDepthBuffer(RenderTarget* target);
    void setStencilBuffer(RenderTarget* target);
    void setDepthStencilBuffer(RenderTarget* target);

    const std::vector<RenderTarget*>& getColorBuffers() const { return _colorBuffers; }
    RenderTarget* getDepthBuffer() const { return _depthBuffer; }
    RenderTarget* getStencilBuffer() const { return _stencilBuffer; }
    RenderTarget* getDepthStencilBuffer() const { return _depthStencilBuffer; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }

private:
    static void replace(RenderTarget*& slot, RenderTarget* target);

    std::vector<RenderTarget*> _colorBuffers;
    RenderTarget* _depthBuffer = nullptr;
    RenderTarget* _stencilBuffer = nullptr;
    RenderTarget* _depthStencilBuffer = nullptr;
    uint16_t _width = 0;
    uint16_t _height = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
