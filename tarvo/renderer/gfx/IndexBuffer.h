// GL index buffer of the graphics device.
// Threads: main (GL context) thread only.
#pragma once

#include "base/LiveSet.h"
#include "renderer/gfx/GraphicsHandle.h"

#include <cstddef>
#include <functional>

namespace tarvo2d {
namespace renderer {

class IndexBuffer : public GraphicsHandle {
public:
    // Lets a script binding hand its data to native users; not called here.
    using DataCallback = std::function<uint8_t*(size_t* bytes)>;

    IndexBuffer();
    ~IndexBuffer() override;

    // Creates the GL buffer and uploads `data` (`dataBytes` long, may be
    // null). The device is not kept (the device in service binds back its
    // index buffer after every upload). An index
    // format other than GL_UNSIGNED_BYTE, _SHORT or _INT is refused with a
    // log line and false.
    bool init(DeviceGraphics* device, uint16_t format, uint16_t usage, const void* data,
              size_t dataBytes, uint32_t numIndices);
    // Uploads `length` bytes at byte `offset`; the store grows only by an
    // upload at offset 0. The data is copied; the caller keeps it.
    void update(uint32_t offset, const void* data, size_t length);
    // Deletes the GL buffer; the object stays usable as an empty handle.
    void destroy();

    uint16_t getFormat() const { return _format; }
    // Sets the index type (no GL call); an unknown type is refused with a log line.
    void setFormat(uint16_t format);
    uint16_t getUsage() const { return _usage; }
    void setUsage(uint16_t usage) { _usage = usage; }
    uint32_t getCount() const { return _numIndices; }
    void setCount(uint32_t count) { _numIndices = count; }
    uint32_t getBytes() const { return _bytes; }
    uint32_t getBytesPerIndex() const { return _bytesPerIndex; }
    // Plain setter for the script property; an upload that must grow the
    // store refuses a value of 0.
    void setBytesPerIndex(uint32_t bytes) { _bytesPerIndex = bytes; }

    void setDataCallback(DataCallback callback) { _dataCallback = std::move(callback); }
    const DataCallback& getDataCallback() const { return _dataCallback; }

    // Bytes of one index of a GL index type; 0 for any other type.
    static uint32_t bytesOfIndexFormat(uint16_t format);

private:
    uint16_t _format = GL_UNSIGNED_SHORT;
    uint16_t _usage = GL_STATIC_DRAW;
    uint32_t _numIndices = 0;
    uint32_t _bytesPerIndex = 0;
    uint32_t _bytes = 0;
    bool _needExpandDataStore = true;
    DataCallback _dataCallback;
};

}  // namespace renderer
}  // namespace tarvo2d
