// spine::String: an owned, NUL-terminated byte string allocated through the extension.
// Thread: main thread only.
#pragma once

#include <cstring>

#include "editor-support/spine/SpineObject.h"

namespace spine {

// A null buffer always goes with length 0. A non-null buffer is owned, NUL-terminated, and freed
// through the extension when it is replaced or destroyed.
class String : public SpineObject {
public:
    String() : _length(0), _buffer(nullptr) {}

    /// Copies chars (own false) or adopts it (own true, freed later through the extension). Null gives an empty string.
    String(const char* chars, bool own = false) {
        if (!chars) {
            _length = 0;
            _buffer = nullptr;
            return;
        }
        // With own true, the block must have come from the extension, because the destructor hands
        // it to SpineExtension::free.
        _length = (unsigned int)strlen(chars);
        if (own) {
            _buffer = const_cast<char*>(chars);
        } else {
            // Copies _length + 1 bytes so the terminator comes along; for example, "abc" takes a
            // 4-byte block.
            _buffer = SpineExtension::calloc<char>(_length + 1, __FILE__, __LINE__);
            memcpy(_buffer, chars, _length + 1);
        }
    }

    String(const String& other) {
        if (!other._buffer) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = other._length;
            _buffer = SpineExtension::calloc<char>(other._length + 1, __FILE__, __LINE__);
            memcpy(_buffer, other._buffer, other._length + 1);
        }
    }

    ~String() override {
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
    }

    size_t length() const { return _length; }
    bool isEmpty() const { return _length == 0; }
    const char* buffer() const { return _buffer; }

    /// Takes chars as the buffer without copying (frees the previous one).
    void own(const String& other) {
        // Moves rather than copies: other is left empty with a null buffer. Self-transfer is
        // skipped so the buffer is not freed and then kept.
        if (this == &other) return;
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
        _length = other._length;
        _buffer = other._buffer;
        const_cast<String&>(other)._length = 0;
        const_cast<String&>(other)._buffer = nullptr;
    }

    void adopt(char* chars) {
        // Passing the current buffer keeps it and only recounts its length; any other buffer is
        // freed first.
        if (_buffer && _buffer != chars) SpineExtension::free(_buffer, __FILE__, __LINE__);
        if (!chars) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = (unsigned int)strlen(chars);
            _buffer = chars;
        }
    }

    String& operator=(const String& other) {
        if (this == &other) return *this;
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
        if (!other._buffer) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = other._length;
            _buffer = SpineExtension::calloc<char>(other._length + 1, __FILE__, __LINE__);
            memcpy(_buffer, other._buffer, other._length + 1);
        }
        return *this;
    }

    String& operator=(const char* chars) {
        // Assigning a pointer to this string's own buffer does nothing, since freeing first would
        // leave memcpy reading freed memory.
        if (_buffer == chars) return *this;
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
        if (!chars) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = (unsigned int)strlen(chars);
            _buffer = SpineExtension::calloc<char>(_length + 1, __FILE__, __LINE__);
            memcpy(_buffer, chars, _length + 1);
        }
        return *this;
    }

    /// Appends other (which may be this string itself).
    String& append(const String& other) {
        if (other._length == 0) return *this;
        unsigned int otherLength = other._length;
        bool self = (&other == this);
        size_t joined = _length + otherLength + 1;
        // The source is picked after the realloc because, when a string is appended to itself, the
        // block may have moved. For example, "ab" appended to itself grows to a 5-byte block and
        // reads "ab" from the new address, giving "abab".
        _buffer = SpineExtension::realloc(_buffer, joined, __FILE__, __LINE__);
        const char* source = self ? _buffer : other._buffer;
        memmove(_buffer + _length, source, otherLength);
        _length += otherLength;
        _buffer[_length] = '\0';
        return *this;
    }

    String& append(const char* chars) {
        // A null pointer becomes an empty temporary, which append then skips.
        String tmp(chars);
        return append(tmp);
    }

    friend bool operator==(const String& a, const String& b) {
        // Two strings match when they share a buffer, or when both have buffers of the same length
        // and bytes. strcmp is enough once the lengths agree.
        if (a._buffer == b._buffer) return true;
        if (a._length != b._length) return false;
        if (a._buffer && b._buffer) return strcmp(a._buffer, b._buffer) == 0;
        return false;
    }
    friend bool operator!=(const String& a, const String& b) { return !(a == b); }

private:
    unsigned int _length;
    char* _buffer;
};

}  // namespace spine
