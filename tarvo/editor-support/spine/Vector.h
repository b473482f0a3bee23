// spine::Vector: growable array of values stored in a block from the extension.
// Growth: capacity = size * 1.75 (truncated), at least 8. Elements with
// destructors are constructed and destroyed in place. Thread: main thread only.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "editor-support/spine/SpineObject.h"

namespace spine {

template <typename T>
class Vector : public SpineObject {
public:
    Vector() : _size(0), _capacity(0), _buffer(nullptr) {}

    Vector(const Vector& other) : _size(other._size), _capacity(other._capacity), _buffer(nullptr) {
        if (_capacity > 0) {
            _buffer = SpineExtension::calloc<T>(_capacity, __FILE__, __LINE__);
            for (size_t i = 0; i < _size; ++i) construct(_buffer + i, other._buffer[i]);
        }
    }

    Vector& operator=(const Vector& other) {
        if (this == &other) return *this;
        clear();
        reserve(other._size);
        for (size_t i = 0; i < other._size; ++i) construct(_buffer + i, other._buffer[i]);
        _size = other._size;
        return *this;
    }

    ~Vector() override {
        clear();
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
    }

    void clear() {
        for (size_t i = _size; i > 0; --i) destroy(_buffer + (i - 1));
        _size = 0;
    }

    size_t getCapacity() const { return _capacity; }
    size_t size() const { return _size; }

    /// Sets the size; new slots receive copies of fill. Shrinking destroys the dropped elements.
    void setSize(size_t newSize, const T& fill) {
        T value(fill);
        size_t oldSize = _size;
        if (newSize > _capacity) {
            _capacity = (size_t)(int)((float)newSize * 1.75f);
            if (_capacity < 8) _capacity = 8;
            _buffer = SpineExtension::realloc(_buffer, _capacity, __FILE__, __LINE__);
        }
        if (newSize < oldSize) {
            for (size_t i = oldSize; i > newSize; --i) destroy(_buffer + (i - 1));
        }
        _size = newSize;
        for (size_t i = oldSize; i < newSize; ++i) construct(_buffer + i, value);
    }
    void resize(size_t newSize, const T& fill = T()) { setSize(newSize, fill); }

    void ensureCapacity(size_t n) {
        if (_capacity >= n) return;
        _capacity = n;
        _buffer = SpineExtension::realloc(_buffer, _capacity, __FILE__, __LINE__);
    }
    void reserve(size_t n) { ensureCapacity(n); }

    void add(const T& inValue) {
        T value(inValue);  // may alias an element; the buffer may move
        if (_size == _capacity) {
            _capacity = (size_t)(int)((float)_size * 1.75f);
            if (_capacity < 8) _capacity = 8;
            _buffer = SpineExtension::realloc(_buffer, _capacity, __FILE__, __LINE__);
        }
        construct(_buffer + _size++, value);
    }
    void append(const T& value) { add(value); }

    void addAll(const Vector& other) {
        ensureCapacity(_size + other._size);
        for (size_t i = 0; i < other._size; ++i) add(other._buffer[i]);
    }
    void appendAll(const Vector& other) { addAll(other); }

    void clearAndAddAll(const Vector& other) {
        if (this == &other) return;
        clear();
        addAll(other);
    }

    /// Removes the element at index keeping the order of the rest.
    void removeAt(size_t index) {
        if (index >= _size) return;
        --_size;
        for (size_t i = index; i < _size; ++i) std::swap(_buffer[i], _buffer[i + 1]);
        destroy(_buffer + _size);
    }

    bool contains(const T& value) const {
        for (size_t i = 0; i < _size; ++i)
            if (_buffer[i] == value) return true;
        return false;
    }

    int indexOf(const T& value) const {
        for (size_t i = 0; i < _size; ++i)
            if (_buffer[i] == value) return (int)i;
        return -1;
    }

    T& operator[](size_t i) { return _buffer[i]; }
    const T& operator[](size_t i) const { return _buffer[i]; }
    T* buffer() { return _buffer; }
    const T* buffer() const { return _buffer; }

    T& last() { return _buffer[_size - 1]; }

private:
    static void construct(T* p, const T& value) { new (p) T(value); }
    static void destroy(T* p) {
        if (!std::is_trivially_destructible<T>::value) p->~T();
    }

    size_t _size;
    size_t _capacity;
    T* _buffer;
};

/// Deletes every owned pointee of a vector from the last to the first and empties it.
template <typename T>
void deleteOwned(Vector<T*>& list) {
    for (size_t i = list.size(); i > 0; --i) {
        T* item = list[i - 1];
        if (item) delete item;
        list.removeAt(i - 1);
    }
}

}  // namespace spine
