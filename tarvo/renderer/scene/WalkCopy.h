// The kept children of the render traversal, and the field types that keep
// them current.
//
// What is kept: a parent with many children keeps, in child order, what its
// render traversal reads of each child (NodeProxy::KeptChild in
// NodeProxy.cpp: the child's flags and node-array pointers, its assembler,
// and for a simple sprite its effect and quad source,
// SimpleSprite2D::quadSource), so a frame streams through one array instead
// of following each child's proxy, assembler and range record. A kept child
// draws exactly what the general walk draws from the same state.
//
// What marks it: every field a kept copy is made from is declared with one
// of the types below, whose changes move one program-wide version: a
// `WalkField` assigned another value, a `WalkList` grown, shrunk or
// reordered, a `WalkSlot` pointed at other data. No setter marks anything
// itself. The fields:
//   NodeProxy: _children (the parent's list; a child's, for its emptiness),
//     _traverseHandle, _needVisit, _assembler, and the node-array pointers
//     _dirty, _trs (validity), _cullingMask, _worldMatrix;
//   AssemblerBase: _dirty (the dirty array), _useModel;
//   Assembler: _ranges (their count) and each range's effect and mesh index,
//     _datas, _vfmt, _bytesPerVertex, _posOffset, _posCount,
//     _fits (whether the format holds the writes);
//   AssemblerSprite: _localData.
// A field that keepChildren or quadSource comes to read takes one of these
// types too.
//
// What is compared when read: a kept copy is made again before it is read
// when the version moved or RenderData::changeCount() did (every render
// data's arrays set, cleared, made or destroyed; the assemblers' resolved
// arrays follow from that count and the fields above). The contents of the
// script arrays (node words, matrices, opacities, vertices, indices, local
// data, dirty words) are never kept: each frame reads them. A handle run by
// the walk may change anything: after each child of the general step the
// kept walk compares both again and leaves the rest of the children to the
// general walk once either moved.
//
// Needs: base/Ref, TypedArraySlot. Threads: main thread only (the fields
// may be read on the render flow's worker during a matrix pass, never
// changed there).
#pragma once

#include "base/Ref.h"
#include "renderer/scene/TypedArraySlot.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tarvo2d {
namespace renderer {

class WalkCopy {
public:
    static void changed() { ++s_version; }
    static uint64_t version() { return s_version; }

private:
    static inline uint64_t s_version = 1;
};

// A field kept copies are made from: reads as a plain `T`; an assignment of
// another value moves the version. A copy made by construction is a new
// field (nothing was kept from it yet) and moves nothing.
template <class T>
class WalkField {
public:
    WalkField() = default;
    WalkField(T value) : _value(value) {}
    WalkField(const WalkField& other) : _value(other._value) {}
    WalkField& operator=(const WalkField& other) { return *this = other._value; }
    WalkField& operator=(T value) {
        if (!(_value == value)) {
            _value = value;
            WalkCopy::changed();
        }
        return *this;
    }
    operator T() const { return _value; }
    T get() const { return _value; }
    // Pointer fields only.
    T operator->() const { return _value; }

private:
    T _value{};
};

// Stores `object` in a kept pointer field, retaining it and releasing what
// the field held (after the store).
template <class T, class Object>
void assignRetained(WalkField<T*>& field, Object* object) {
    safeRetain(object);
    T* old = field;
    field = object;
    safeRelease(old);
}

// A list kept copies are made from: read like a const vector; adding,
// removing, resizing and a sort that moves an element move the version.
// Elements of class type may be changed in place (their kept fields are
// WalkFields themselves); a list of pointers is never written through.
template <class T>
class WalkList {
public:
    using Items = std::vector<T>;

    const Items& items() const { return _items; }
    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    const T* data() const { return _items.data(); }
    typename Items::const_iterator begin() const { return _items.begin(); }
    typename Items::const_iterator end() const { return _items.end(); }
    const T& operator[](size_t index) const { return _items[index]; }
    template <class U = T, std::enable_if_t<!std::is_pointer_v<U>, int> = 0>
    U& operator[](size_t index) {
        return _items[index];
    }
    template <class U = T, std::enable_if_t<!std::is_pointer_v<U>, int> = 0>
    typename std::vector<U>::iterator begin() {
        return _items.begin();
    }
    template <class U = T, std::enable_if_t<!std::is_pointer_v<U>, int> = 0>
    typename std::vector<U>::iterator end() {
        return _items.end();
    }

    void reserve(size_t count) { _items.reserve(count); }
    void push_back(const T& item) {
        _items.push_back(item);
        WalkCopy::changed();
    }
    void erase(typename Items::const_iterator at) {
        _items.erase(at);
        WalkCopy::changed();
    }
    void resize(size_t count) {
        if (count != _items.size()) {
            _items.resize(count);
            WalkCopy::changed();
        }
    }
    void clear() {
        if (!_items.empty()) {
            _items.clear();
            WalkCopy::changed();
        }
    }
    // Stable sort by `less`; a list already in order is left as it is.
    template <class Less>
    void stableSort(Less less) {
        if (!std::is_sorted(_items.begin(), _items.end(), less)) {
            std::stable_sort(_items.begin(), _items.end(), less);
            WalkCopy::changed();
        }
    }

private:
    Items _items;
};

// A typed-array slot kept copies are made from (its data pointer and size):
// a set or clear that changes them moves the version.
class WalkSlot {
public:
    // TypedArraySlot::set; answers whether the data or its size changed.
    bool set(se::Object* array, size_t align, const char* what) {
        const bool changed = _slot.set(array, align, what);
        if (changed) {
            WalkCopy::changed();
        }
        return changed;
    }
    void clear() {
        const bool changed = _slot.data() != nullptr || _slot.bytes() != 0;
        _slot.clear();
        if (changed) {
            WalkCopy::changed();
        }
    }
    se::Object* object() const { return _slot.object(); }
    uint8_t* data() const { return _slot.data(); }
    size_t bytes() const { return _slot.bytes(); }

private:
    TypedArraySlot _slot;
};

}  // namespace renderer
}  // namespace tarvo2d
