/*
 * Owns one GL render buffer. `create` runs `init` and hands back an autoreleased object. `init`
 * and `update` both go through `specifyStorage`, which allocates storage at the stored format and
 * size. The destructor deletes the GL name.
 */
#include "renderer/gfx/RenderBuffer.h"

#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLDispatch.h"

namespace tarvo2d {
namespace renderer {

RenderBuffer* RenderBuffer::create(DeviceGraphics* device, uint32_t format, uint16_t width,
                                   uint16_t height) {
    RenderBuffer* buffer = new RenderBuffer();
    if (!buffer->init(device, format, width, height)) {
        // On failure the new object is released at once, so only an initialised buffer reaches the
        // autorelease pool.
        buffer->release();
        return nullptr;
    }
    buffer->autorelease();
    return buffer;
}

RenderBuffer::RenderBuffer() = default;

RenderBuffer::~RenderBuffer() {
    // A zero name means no GL object exists, so deletion is skipped and logged.
    if (_glID == 0) {
        gfxLog("E/renderer (43): The render-buffer (%p) is invalid!\n", static_cast<void*>(this));
        return;
    }
    gl().DeleteRenderbuffers(1, &_glID);
}

void RenderBuffer::specifyStorage() {
    GLint saved = 0;
    // The previous binding is read first and rebound afterwards, so the caller's bound render
    // buffer survives the storage call.
    gl().GetIntegerv(GL_RENDERBUFFER_BINDING, &saved);
    gl().BindRenderbuffer(GL_RENDERBUFFER, _glID);
    gl().RenderbufferStorage(GL_RENDERBUFFER, _format, _width, _height);
    gl().BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(saved));
}

bool RenderBuffer::init(DeviceGraphics* /*device*/, uint32_t format, uint16_t width, uint16_t height) {
    _format = format;
    _width = width;
    _height = height;
    // A repeated init reuses the existing name and only reallocates its storage.
    if (_glID == 0) {
        gl().GenRenderbuffers(1, &_glID);
    }
    specifyStorage();
    return true;
}

bool RenderBuffer::update(uint16_t width, uint16_t height) {
    _width = width;
    _height = height;
    specifyStorage();
    return true;
}

}  // namespace renderer
}  // namespace tarvo2d
