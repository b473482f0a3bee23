/*
 * Keeps the GL frame buffer name, its size and the render targets attached to it. The header says
 * these targets are retained: slots are changed through assignRetained, safeRetain and
 * safeRelease. init creates the GL name once and destroy, also run by the destructor, drops every
 * attachment and deletes the name.
 */
#include "renderer/gfx/FrameBuffer.h"

#include "renderer/gfx/GLDispatch.h"

namespace tarvo2d {
namespace renderer {

FrameBuffer::FrameBuffer() = default;

FrameBuffer::~FrameBuffer() { destroy(); }

// The device is ignored and the result is always true. A repeated init only updates the size.
bool FrameBuffer::init(DeviceGraphics* /*device*/, uint16_t width, uint16_t height) {
    _width = width;
    _height = height;
    // A second init keeps the existing name instead of generating another.
    if (_glID == 0) {
        gl().GenFramebuffers(1, &_glID);
    }
    return true;
}

void FrameBuffer::destroy() {
    for (RenderTarget* target : _colorBuffers) {
        safeRelease(target);
    }
    _colorBuffers.clear();
    replace(_depthBuffer, nullptr);
    replace(_stencilBuffer, nullptr);
    replace(_depthStencilBuffer, nullptr);
    // _glID is zeroed, so a later destroy, such as the destructor's, makes no GL call.
    if (_glID != 0) {
        gl().DeleteFramebuffers(1, &_glID);
        _glID = 0;
    }
}

void FrameBuffer::replace(RenderTarget*& slot, RenderTarget* target) {
    assignRetained(slot, target);
}

void FrameBuffer::setColorBuffers(const std::vector<RenderTarget*>& targets) {
    // The new targets are retained before the old ones are released, so a target in both lists
    // keeps its retain in between.
    for (RenderTarget* target : targets) {
        safeRetain(target);
    }
    for (RenderTarget* target : _colorBuffers) {
        safeRelease(target);
    }
    _colorBuffers = targets;
}

void FrameBuffer::setColorBuffer(RenderTarget* target, size_t index) {
    // Missing slots are filled with null. For example, index 2 on an empty list gives [null, null,
    // target].
    if (index >= _colorBuffers.size()) {
        _colorBuffers.resize(index + 1, nullptr);
    }
    replace(_colorBuffers[index], target);
}

void FrameBuffer::setDepthBuffer(RenderTarget* target) { replace(_depthBuffer, target); }
void FrameBuffer::setStencilBuffer(RenderTarget* target) { replace(_stencilBuffer, target); }
void FrameBuffer::setDepthStencilBuffer(RenderTarget* target) {
    replace(_depthStencilBuffer, target);
}

}  // namespace renderer
}  // namespace tarvo2d
