// GL vertex buffer of the graphics device, with the vertex format of its data.
// Threads: main (GL context) thread only.
#pragma once

#include "renderer/gfx/GraphicsHandle.h"
#include "renderer/gfx/VertexFormat.h"

#include <cstddef>
#include <functional>

namespace tarvo2d {
namespace renderer {

class VertexBuffer : public GraphicsHandle {
public:
    // Lets a script binding hand its data to native users; not called here.
    using DataCallback = std::function<uint8_t*(size_t* bytes)>;

    VertexBuffer();
    ~VertexBuffer() override;

    // Creates the GL buffer and uploads `data` (`dataBytes` long, may be
    // null). The device is not kept; the format is retained. A missing format
    // or one of 0 bytes per vertex is refused with a log line and false.
    bool init(DeviceGraphics* device, VertexFormat* format, uint16_t usage, const void* data,
              size_t dataBytes, uint32_t numVertices);
    // Uploads `length` bytes at byte `offset`; the store grows only by an
    // upload at offset 0. The data is copied; the caller keeps it.
    void update(uint32_t offset, const void* data, size_t length);
    // Releases the format and deletes the GL buffer.
    void destroy();

    // Retains the new format and releases the old one.
    void setFormat(VertexFormat* format);
    VertexFormat* getFormat() const { return _format; }
    uint16_t getUsage() const { return _usage; }
    void setUsage(uint16_t usage) { _usage = usage; }
    uint32_t getCount() const { return _numVertices; }
    void setCount(uint32_t count) { _numVertices = count; }
    uint32_t getBytes() const { return _bytes; }

    void setDataCallback(DataCallback callback) { _dataCallback = std::move(callback); }
    const DataCallback& getDataCallback() const { return _dataCallback; }

private:
    VertexFormat* _format = nullptr;
    uint16_t _usage = GL_STATIC_DRAW;
    uint32_t _numVertices = 0;
    uint32_t _bytes = 0;
    bool _needExpandDataStore = true;
    DataCallback _dataCallback;
};

}  // namespace renderer
}  // namespace tarvo2d
