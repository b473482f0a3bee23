/*
 * Wraps one GL array buffer. init checks the vertex format and total size, records the sizes,
 * creates the GL name and passes the first data to update. update binds the buffer, uploads
 * through the shared helper and unbinds. _bytes and _numVertices follow the current store size,
 * and _needExpandDataStore is set only until the first upload after init or after a growth. The
 * retained format supplies the per-vertex byte count from which the vertex count is derived.
 */
#include "renderer/gfx/VertexBuffer.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"

namespace tarvo2d {
namespace renderer {

namespace detail {
void uploadBufferData(GLenum target, bool expand, uint32_t storeBytes, uint32_t offset,
                      const void* data, size_t length, GLenum usage);
}

VertexBuffer::VertexBuffer() = default;

// destroy returns early when no GL buffer exists, so the format is released here as well.
VertexBuffer::~VertexBuffer() {
    destroy();
    setFormat(nullptr);
}

bool VertexBuffer::init(DeviceGraphics* /*device*/, VertexFormat* format, uint16_t usage,
                        const void* data, size_t dataBytes, uint32_t numVertices) {
    if (format == nullptr || format->getBytes() == 0) {
        gfxLog("E/renderer (%d): Vertex format without bytes refused\n", __LINE__);
        return false;
    }
    // Computed in 64 bits so the check sees the full product. For example, 100 vertices of 24
    // bytes give 2400 and pass, while 200 million vertices of 24 bytes exceed UINT32_MAX and are
    // refused.
    const uint64_t bytes = static_cast<uint64_t>(numVertices) * format->getBytes();
    if (bytes > UINT32_MAX) {
        gfxLog("E/renderer (%d): Vertex buffer of %u vertices is too large\n", __LINE__,
               numVertices);
        return false;
    }
    setFormat(format);
    _usage = usage;
    _numVertices = numVertices;
    _needExpandDataStore = true;
    _bytes = static_cast<uint32_t>(bytes);
    // A repeated init keeps the existing GL name.
    if (_glID == 0) {
        gl().GenBuffers(1, &_glID);
    }
    // With null or empty data, update returns at once. No store is uploaded yet and the expand
    // flag stays set for the first real upload.
    update(0, data, dataBytes);
    return true;
}

void VertexBuffer::setFormat(VertexFormat* format) {
    assignRetained(_format, format);
}

void VertexBuffer::update(uint32_t offset, const void* data, size_t length) {
    if (data == nullptr || length == 0) {
        return;
    }
    if (_glID == 0) {
        gfxLog("E/renderer (86): The buffer is destroyed\n");
        return;
    }
    // The store grows only from a write at offset 0. For example, a 3000-byte upload into a
    // 2400-byte store of 24-byte vertices resizes it to 3000 bytes and 125 vertices; the integer
    // division drops any partial vertex.
    if (static_cast<uint64_t>(offset) + length > _bytes) {
        if (offset != 0) {
            gfxLog("E/renderer (93): Failed to update index buffer data, bytes exceed.\n");
            return;
        }
        const uint32_t vertexBytes = _format ? _format->getBytes() : 0;
        if (length > UINT32_MAX || vertexBytes == 0) {
            gfxLog("E/renderer (%d): Vertex data of %zu bytes refused\n", __LINE__, length);
            return;
        }
        _needExpandDataStore = true;
        _bytes = static_cast<uint32_t>(length);
        _numVertices = _bytes / vertexBytes;
    }
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, _glID);
    detail::uploadBufferData(GL_ARRAY_BUFFER, _needExpandDataStore, _bytes, offset, data, length,
                             _usage);
    // Cleared after each upload, so later writes that fit in the store pass false to the helper.
    _needExpandDataStore = false;
    GLStateCache::bindBuffer(GL_ARRAY_BUFFER, 0);
}

void VertexBuffer::destroy() {
    if (_glID == 0) {
        return;
    }
    setFormat(nullptr);
    GLStateCache::deleteBuffers(1, &_glID);
    _glID = 0;
}

}  // namespace renderer
}  // namespace tarvo2d
