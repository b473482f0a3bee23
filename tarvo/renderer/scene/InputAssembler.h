// One draw's geometry: a vertex buffer, an optional index buffer, the
// primitive type and the range (start, count; count -1 = everything).
// Both buffers are retained. Threads: main (GL context) thread only.
#pragma once

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"

#include <GL/glew.h>

#include <cstdint>

namespace tarvo2d {
namespace renderer {

class InputAssembler {
public:
    InputAssembler() = default;
    InputAssembler(const InputAssembler& other) { *this = other; }
    InputAssembler& operator=(const InputAssembler& other) {
        if (this != &other) {
            setVertexBuffer(other._vertexBuffer);
            setIndexBuffer(other._indexBuffer);
            _primitiveType = other._primitiveType;
            _start = other._start;
            _count = other._count;
        }
        return *this;
    }
    ~InputAssembler() { clear(); }

    void setVertexBuffer(VertexBuffer* buffer) { replace(_vertexBuffer, buffer); }
    void setIndexBuffer(IndexBuffer* buffer) { replace(_indexBuffer, buffer); }
    VertexBuffer* getVertexBuffer() const { return _vertexBuffer; }
    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    void setPrimitiveType(uint16_t type) { _primitiveType = type; }
    uint16_t getPrimitiveType() const { return _primitiveType; }
    void setStart(int32_t start) { _start = start; }
    int32_t getStart() const { return _start; }
    void setCount(int32_t count) { _count = count; }
    int32_t getCount() const { return _count; }

    // count when not -1, else the index count, else the vertex count.
    int32_t getPrimitiveCount() const {
        if (_count != -1) {
            return _count;
        }
        if (_indexBuffer != nullptr) {
            return static_cast<int32_t>(_indexBuffer->getCount());
        }
        return _vertexBuffer != nullptr ? static_cast<int32_t>(_vertexBuffer->getCount()) : 0;
    }
    // Releases both buffers and restores the defaults.
    void clear() {
        setVertexBuffer(nullptr);
        setIndexBuffer(nullptr);
        _primitiveType = GL_TRIANGLES;
        _start = 0;
        _count = -1;
    }

private:
    template <typename T>
    static void replace(T*& slot, T* buffer) {
        if (slot == buffer) {
            return;
        }
        assignRetained(slot, buffer);
    }

    VertexBuffer* _vertexBuffer = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    uint16_t _primitiveType = GL_TRIANGLES;
    int32_t _start = 0;
    int32_t _count = -1;
};

}  // namespace renderer
}  // namespace tarvo2d
