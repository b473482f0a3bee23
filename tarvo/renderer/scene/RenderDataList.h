// Render data that script fills for the assemblers: per mesh index, a typed
// array of vertices (bytes laid out by the assembler's vertex format) and a
// typed array of 16-bit indices. Lengths are script's; native readers check
// every range against them.
//
// Needs: se::Object. Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "renderer/scene/TypedArraySlot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo2d {
namespace renderer {

class RenderData {
public:
    RenderData() = default;
    ~RenderData() { ++s_changes; }
    RenderData(const RenderData&) = delete;
    RenderData& operator=(const RenderData&) = delete;

    // A null array is ignored; the same object again does nothing.
    void setVertices(se::Object* array) {
        ++s_changes;
        if (array != nullptr) _vertices.set(array, 4, "vertex array");
    }
    void setIndices(se::Object* array) {
        ++s_changes;
        if (array != nullptr) _indices.set(array, 2, "index array");
    }
    void clear() {
        ++s_changes;
        _vertices.clear();
        _indices.clear();
    }
    // Counts every change of any render data's arrays and every render data
    // made or destroyed (main thread). Assemblers keep the arrays of their
    // ranges resolved while the count stays where it was when they looked.
    static uint64_t changeCount() { return s_changes; }
    uint8_t* getVertices() const { return _vertices.data(); }
    size_t getVBytes() const { return _vertices.bytes(); }
    const uint16_t* getIndices() const { return reinterpret_cast<const uint16_t*>(_indices.data()); }
    size_t getIBytes() const { return _indices.bytes(); }

private:
    static uint64_t s_changes;
    TypedArraySlot _vertices;
    TypedArraySlot _indices;
};

class RenderDataList : public Ref {
public:
    // Grows the list to index + 1 when needed, then sets both arrays.
    void updateMesh(size_t index, se::Object* vertices, se::Object* indices);
    // Clears every entry, then empties the list.
    void clear();
    // Null beyond the size.
    RenderData* getRenderData(size_t index) const { return index < _list.size() ? _list[index].get() : nullptr; }
    size_t size() const { return _list.size(); }

private:
    std::vector<std::unique_ptr<RenderData>> _list;
};

}  // namespace renderer
}  // namespace tarvo2d
