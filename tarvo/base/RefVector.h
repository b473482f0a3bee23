// RefVector<T*>: a vector of reference-counted objects that owns one
// reference of each element.
//
// Adding an element (`pushBack`, `insert`, `replace`) retains it; removing
// one (`popBack`, `erase`, `eraseObject`, `replace`) releases it; `clear` and
// the destructor release every element once, in order. Copies retain every
// element again. Elements are read by value, so a slot can only change
// through these operations and the counts stay right. Null elements are
// stored without retain or release.
//
// Threads: main thread only (reference counts are not locked).
#pragma once

#include "base/Ref.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvo2d {

template <class T>
class RefVector {
    static_assert(std::is_pointer<T>::value &&
                      std::is_base_of<Ref, typename std::remove_pointer<T>::type>::value,
                  "RefVector holds pointers to Ref subclasses");

public:
    using const_iterator = typename std::vector<T>::const_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    RefVector() = default;
    RefVector(const RefVector& other) : _data(other._data) { retainAll(); }
    RefVector(RefVector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~RefVector() { clear(); }

    RefVector& operator=(const RefVector& other) {
        if (this != &other) {
            RefVector copy(other);
            swapContents(copy);
        }
        return *this;
    }
    RefVector& operator=(RefVector&& other) noexcept {
        if (this != &other) {
            RefVector taken(std::move(other));
            swapContents(taken);
        }
        return *this;
    }

    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    size_t capacity() const { return _data.capacity(); }
    void reserve(size_t n) { _data.reserve(n); }

    // Borrowed pointers: valid while the vector (or another owner) holds them.
    T at(size_t index) const { return _data.at(index); }
    T operator[](size_t index) const { return _data[index]; }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }

    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    // Index of the first slot holding `object`, or -1.
    long getIndex(T object) const {
        const auto found = std::find(_data.begin(), _data.end(), object);
        return found == _data.end() ? -1 : static_cast<long>(found - _data.begin());
    }
    bool contains(T object) const { return getIndex(object) != -1; }

    // Appends and retains.
    void pushBack(T object) {
        safeRetain(object);
        _data.push_back(object);
    }
    // Appends every element of `other`, retaining each.
    void pushBack(const RefVector& other) {
        const std::vector<T> items(other._data);  // `other` may be this vector
        for (T object : items) {
            pushBack(object);
        }
    }
    // Inserts before `index` (<= size) and retains; later elements move up.
    void insert(size_t index, T object) {
        safeRetain(object);
        _data.insert(_data.begin() + static_cast<std::ptrdiff_t>(index), object);
    }
    // Stores `object` at `index`, retaining it and releasing the old element.
    void replace(size_t index, T object) {
        safeRetain(object);
        T old = _data.at(index);
        _data[index] = object;
        safeRelease(old);
    }

    // Removes and releases the last element.
    void popBack() {
        if (_data.empty()) {
            return;
        }
        T last = _data.back();
        _data.pop_back();
        safeRelease(last);
    }
    // Removes and releases the element at `index` (< size).
    void erase(size_t index) {
        T object = _data.at(index);
        _data.erase(_data.begin() + static_cast<std::ptrdiff_t>(index));
        safeRelease(object);
    }
    // Removes and releases the first slot holding `object` (every slot when
    // `removeAll`); absent objects are ignored.
    void eraseObject(T object, bool removeAll = false) {
        for (size_t i = 0; i < _data.size();) {
            if (_data[i] == object) {
                erase(i);
                if (!removeAll) {
                    return;
                }
            } else {
                ++i;
            }
        }
    }
    // Exchanges two slots.
    void swap(size_t index1, size_t index2) { std::swap(_data.at(index1), _data.at(index2)); }

    // Releases every element once, in order; the vector is empty afterwards
    // (elements released by a destructor running here are already gone).
    void clear() {
        std::vector<T> releasing;
        releasing.swap(_data);
        for (T object : releasing) {
            safeRelease(object);
        }
    }

private:
    void retainAll() {
        for (T object : _data) {
            safeRetain(object);
        }
    }
    void swapContents(RefVector& other) { _data.swap(other._data); }

    std::vector<T> _data;
};

}  // namespace tarvo2d
