/*
 * Keeps one malloc'd buffer and its size. copy, adoptBuffer and move assignment all clear the old
 * buffer before taking a new one, and any Data that gives its buffer away (by move or takeBuffer)
 * is left null with size 0.
 */
#include "base/Data.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tarvo2d {

const Data Data::Null;

Data::Data(const Data& other) {
    copy(other._bytes, other._size);
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size) {
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data() {
    clear();
}

// The self-check is required because copy calls clear first, which would free the source bytes
// before they are read.
Data& Data::operator=(const Data& other) {
    if (this != &other) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, int32_t size) {
    clear();
    if (size > 0 && bytes != nullptr) {
        // When allocation fails, bad_alloc is thrown after clear has already run, so the Data is
        // left empty rather than holding its old bytes.
        auto* buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
        if (buffer == nullptr) {
            throw std::bad_alloc();
        }
        memcpy(buffer, bytes, static_cast<size_t>(size));
        _bytes = buffer;
        _size = size;
    }
}

void Data::adoptBuffer(unsigned char* bytes, int32_t size) {
    // Calling clear here would free the very buffer being adopted and leave _bytes pointing at
    // freed memory.
    if (bytes == _bytes) {
        // Adopting our own buffer again only updates the size.
        _size = bytes != nullptr ? size : 0;
        return;
    }
    clear();
    _bytes = bytes;
    // A non-null buffer with a size of 0 or less is still owned and later freed, but it reports
    // size 0 and isNull returns true.
    _size = bytes != nullptr && size > 0 ? size : 0;
}

void Data::clear() {
    free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

bool Data::isNull() const {
    return _bytes == nullptr || _size == 0;
}

unsigned char* Data::takeBuffer(int32_t* size) {
    unsigned char* bytes = _bytes;
    if (size != nullptr) {
        *size = _size;
    }
    _bytes = nullptr;
    _size = 0;
    return bytes;
}

}  // namespace tarvo2d
