// Byte buffers that middleware producers (skeletal animation, particles)
// write vertices and indices into: a write cursor, a read cursor, an
// out-of-range flag set by a write that does not fit, and growth on demand
// with an optional maximum whose overflow calls a "full" callback.
//
// Needs: nothing. Threads: main thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarvo2d {
namespace middleware {

class IOBuffer {
public:
    using Callback = std::function<void()>;

    // Allocates `size` bytes (zeroed); positions 0; no maximum; no callbacks.
    explicit IOBuffer(uint32_t size);
    virtual ~IOBuffer();
    IOBuffer(const IOBuffer&) = delete;
    IOBuffer& operator=(const IOBuffer&) = delete;

    // Each write stores the bytes at the write position (native byte order)
    // and advances it; a write that does not fit sets the out-of-range flag
    // and writes nothing.
    void writeFloat32(float value);
    void writeUint16(uint16_t value);
    void writeUint32(uint32_t value);
    void writeBytes(const void* source, uint32_t length);

    // Makes room for `size` more bytes at the write position. When a maximum
    // is set and would be passed, the full callback runs and the write
    // position goes back to 0; the answer is then true. The buffer grows to
    // the next multiple of 1024 of what was needed (the resize callback runs
    // after). A size beyond 32 bits is refused with a log line.
    bool checkSpace(uint32_t size, bool copyOld = false);

    // Grows to exactly `newSize` bytes when smaller, keeping the old bytes
    // when `copyOld`; clears the out-of-range flag. Never shrinks.
    virtual void resize(uint32_t newSize, bool copyOld);

    void setFullCallback(Callback callback) { _fullCallback = std::move(callback); }
    void setResizeCallback(Callback callback) { _resizeCallback = std::move(callback); }
    void setMaxSize(uint32_t maxSize) { _maxSize = maxSize; }

    // Borrowed; valid until the next resize or the buffer's end.
    uint8_t* getBuffer() const { return _buffer; }
    uint32_t getCapacity() const { return _bufferSize; }
    uint32_t getMaxSize() const { return _maxSize; }
    uint32_t length() const { return _writePos; }
    uint32_t getCurPos() const { return _writePos; }
    uint32_t getReadPos() const { return _readPos; }
    bool isOutRange() const { return _outRange; }
    // Positions beyond the buffer are clamped to its size.
    void move(int32_t pos);
    void setCurPos(uint32_t pos) { _writePos = pos < _bufferSize ? pos : _bufferSize; }
    void setReadPos(uint32_t pos) { _readPos = pos < _bufferSize ? pos : _bufferSize; }
    void reset() {
        _writePos = 0;
        _readPos = 0;
    }
    void clear();

protected:
    IOBuffer() = default;
    // Stores `width` bytes when they fit.
    void write(const void* source, uint32_t width);

    uint8_t* _buffer = nullptr;
    uint32_t _bufferSize = 0;
    uint32_t _writePos = 0;
    uint32_t _readPos = 0;
    bool _outRange = false;
    uint32_t _maxSize = 0;
    Callback _fullCallback;
    Callback _resizeCallback;
};

}  // namespace middleware
}  // namespace tarvo2d
