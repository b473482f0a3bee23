/*
 * Implements the growable byte buffer: each fixed-width write goes through one bounds check that
 * sets the out-of-range flag instead of writing, and callers run checkSpace first to grow the
 * storage or wrap at the maximum. Growth allocates a fresh zeroed block, optionally copies the old
 * bytes and clears the flag, so writes refused earlier can succeed afterwards.
 */
#include "editor-support/middleware/IOBuffer.h"

#include "platform/Log.h"

#include <cstdlib>
#include <cstring>

namespace tarvo2d {
namespace middleware {

IOBuffer::IOBuffer(uint32_t size) {
    // At least 1 byte is allocated, so size 0 still gives a buffer while the capacity stays 0; if
    // calloc fails the capacity is 0 and every write is refused.
    _buffer = static_cast<uint8_t*>(calloc(size > 0 ? size : 1, 1));
    _bufferSize = _buffer != nullptr ? size : 0;
}

IOBuffer::~IOBuffer() { free(_buffer); }

void IOBuffer::write(const void* source, uint32_t width) {
    // Summed in 64 bits so a position near UINT32_MAX cannot wrap past the check; e.g. position
    // 4094 with width 4 in a 4096-byte buffer gives 4098 > 4096, so the flag is set.
    if (static_cast<uint64_t>(_writePos) + width > _bufferSize) {
        _outRange = true;
        return;
    }
    // Zero width skips memcpy, so a null source with length 0 is accepted.
    if (width > 0) {
        memcpy(_buffer + _writePos, source, width);
    }
    _writePos += width;
}

void IOBuffer::writeFloat32(float value) { write(&value, sizeof(value)); }
void IOBuffer::writeUint16(uint16_t value) { write(&value, sizeof(value)); }
void IOBuffer::writeUint32(uint32_t value) { write(&value, sizeof(value)); }

void IOBuffer::writeBytes(const void* source, uint32_t length) {
    if (source == nullptr && length > 0) {
        _outRange = true;
        return;
    }
    write(source, length);
}

void IOBuffer::move(int32_t pos) {
    // Signed 64-bit so negative offsets work: position 10 with move(-20) gives 0, and move(+5000)
    // in a 4096-byte buffer stops at 4096.
    const int64_t target = static_cast<int64_t>(_writePos) + pos;
    if (target < 0) {
        _writePos = 0;
    } else {
        setCurPos(target > _bufferSize ? _bufferSize : static_cast<uint32_t>(target));
    }
}

void IOBuffer::clear() {
    reset();
    if (_buffer != nullptr) {
        memset(_buffer, 0, _bufferSize);
    }
}

bool IOBuffer::checkSpace(uint32_t size, bool copyOld) {
    const uint64_t need = static_cast<uint64_t>(_writePos) + size;
    bool full = false;
    // A maximum of 0 means no limit.
    if (_maxSize > 0 && need > _maxSize) {
        if (_fullCallback) {
            _fullCallback();
        }
        _writePos = 0;
        full = true;
    }
    if (_bufferSize < need) {
        // Rounded up to whole kilobytes in integers: no float rounding error.
        const uint64_t rounded = (need + 1023) / 1024 * 1024;
        if (rounded > UINT32_MAX) {
            log("IOBuffer: %llu bytes requested, more than a buffer can hold",
                static_cast<unsigned long long>(need));
            return full;
        }
        resize(static_cast<uint32_t>(rounded), copyOld);
        if (_resizeCallback) {
            _resizeCallback();
        }
    }
    return full;
}

void IOBuffer::resize(uint32_t newSize, bool copyOld) {
    // Never shrinks, so a smaller request keeps the current block and pointer.
    if (_bufferSize >= newSize) {
        return;
    }
    uint8_t* fresh = static_cast<uint8_t*>(calloc(newSize, 1));
    if (fresh == nullptr) {
        log("IOBuffer: out of memory growing to %u bytes", newSize);
        return;
    }
    if (copyOld && _buffer != nullptr) {
        // Only the old capacity is copied; the rest stays zero from calloc.
        memcpy(fresh, _buffer, _bufferSize);
    }
    free(_buffer);
    _buffer = fresh;
    _bufferSize = newSize;
    // Once the buffer has grown, writes refused before may fit, so the flag is cleared.
    _outRange = false;
}

}  // namespace middleware
}  // namespace tarvo2d
