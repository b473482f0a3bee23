/*
 * Keeps a GL element-array buffer and its recorded index layout in step. `init` checks the index
 * type, sizes the store from the count and passes the first data to `update`. `update` grows the
 * recorded size only for a write starting at byte 0, binds through the state cache and uploads.
 * `_needExpandDataStore` is set whenever the size changes and cleared by the next upload, so only
 * that upload reallocates the GL store.
 */
#include "renderer/gfx/IndexBuffer.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"

namespace tarvo2d {
namespace renderer {

namespace detail {

// Writes `length` bytes at `offset` into the buffer bound at `target`. A
// store that must (re)grow is allocated at its full size first; only the
// caller's bytes are then copied, so a short block is never over-read.
void uploadBufferData(GLenum target, bool expand, uint32_t storeBytes, uint32_t offset,
                      const void* data, size_t length, GLenum usage) {
    if (expand) {
        // A write covering the whole store at offset 0 sizes and fills it in one call; for
        // example, 600 bytes into a 600-byte store. A 200-byte write into that store instead
        // allocates 600 empty bytes and then copies 200.
        if (offset == 0 && length == storeBytes) {
            GLStateCache::bufferData(target, static_cast<GLsizeiptr>(storeBytes), data, usage);
            return;
        }
        GLStateCache::bufferData(target, static_cast<GLsizeiptr>(storeBytes), nullptr, usage);
    }
    gl().BufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length),
                       data);
}

}  // namespace detail

uint32_t IndexBuffer::bytesOfIndexFormat(uint16_t format) {
    switch (format) {
        case GL_UNSIGNED_BYTE:
            return 1;
        case GL_UNSIGNED_SHORT:
            return 2;
        case GL_UNSIGNED_INT:
            return 4;
        default:
            return 0;
    }
}

IndexBuffer::IndexBuffer() = default;

IndexBuffer::~IndexBuffer() { destroy(); }

bool IndexBuffer::init(DeviceGraphics* /*device*/, uint16_t format, uint16_t usage, const void* data,
                       size_t dataBytes, uint32_t numIndices) {
    const uint32_t bytesPerIndex = bytesOfIndexFormat(format);
    if (bytesPerIndex == 0) {
        gfxLog("E/renderer (%d): Unknown index format: 0x%x\n", __LINE__,
               static_cast<unsigned>(format));
        return false;
    }
    _format = format;
    _usage = usage;
    _numIndices = numIndices;
    _bytesPerIndex = bytesPerIndex;
    // Computed in 64 bits so a huge count cannot wrap: 2^31 indices of 4 bytes give 2^33, which is
    // refused.
    const uint64_t bytes = static_cast<uint64_t>(numIndices) * bytesPerIndex;
    if (bytes > UINT32_MAX) {
        gfxLog("E/renderer (%d): Index buffer of %u indices is too large\n", __LINE__, numIndices);
        return false;
    }
    _bytes = static_cast<uint32_t>(bytes);
    _needExpandDataStore = true;
    // A re-init keeps the existing GL name, and the expand flag makes the next upload respecify it
    // at the new size. With null or empty data nothing is allocated until the first real upload.
    if (_glID == 0) {
        gl().GenBuffers(1, &_glID);
    }
    update(0, data, dataBytes);
    return true;
}

void IndexBuffer::setFormat(uint16_t format) {
    const uint32_t bytesPerIndex = bytesOfIndexFormat(format);
    if (bytesPerIndex == 0) {
        gfxLog("E/renderer (%d): Unknown index format: 0x%x\n", __LINE__,
               static_cast<unsigned>(format));
        return;
    }
    _format = format;
    _bytesPerIndex = bytesPerIndex;
}

void IndexBuffer::update(uint32_t offset, const void* data, size_t length) {
    if (_glID == 0) {
        gfxLog("E/renderer (85): The buffer is destroyed\n");
        return;
    }
    if (data == nullptr || length == 0) {
        return;
    }
    // Summed in 64 bits so the end cannot wrap. Growing replaces the size with the write's length:
    // 1001 bytes of 2-byte indices give a count of 500.
    if (static_cast<uint64_t>(offset) + length > _bytes) {
        if (offset != 0) {
            gfxLog("E/renderer (97): Failed to update index buffer data, bytes exceed.\n");
            return;
        }
        // An index size of 0, which `setBytesPerIndex` allows, would divide by zero below.
        if (length > UINT32_MAX || _bytesPerIndex == 0) {
            gfxLog("E/renderer (%d): Index data of %zu bytes refused\n", __LINE__, length);
            return;
        }
        _needExpandDataStore = true;
        _bytes = static_cast<uint32_t>(length);
        _numIndices = _bytes / _bytesPerIndex;
    }
    GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _glID);
    detail::uploadBufferData(GL_ELEMENT_ARRAY_BUFFER, _needExpandDataStore, _bytes, offset, data,
                             length, _usage);
    _needExpandDataStore = false;
    // The bind above replaced the element buffer GL holds, so the device in use, if any, is asked
    // to restore its own.
    if (DeviceGraphics* device = DeviceGraphics::current()) {
        device->restoreIndexBuffer();
    }
}

void IndexBuffer::destroy() {
    if (_glID == 0) {
        return;
    }
    // Deleted through the cache so it forgets this name's bindings and size. The zero id then
    // makes `update` refuse and `init` create a new buffer.
    GLStateCache::deleteBuffers(1, &_glID);
    _glID = 0;
}

}  // namespace renderer
}  // namespace tarvo2d
