// The model batcher's growable CPU vertex and index stores for one vertex
// format, uploaded once per frame to a GPU buffer pair; a new pair is used
// before 16-bit indices would run out (65536 vertices). Stores grow by
// doubling and never shrink; GPU pairs are kept and reused.
//
// Needs: the graphics device. Threads: main (GL) thread only.
#pragma once

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

#include <cstdint>
#include <vector>

namespace tarvo2d {
namespace renderer {

class ModelBatcher;

class MeshBuffer {
public:
    struct OffsetInfo {
        uint32_t byteOffset = 0;
        uint32_t indexOffset = 0;
        uint32_t vertexOffset = 0;
    };
    static constexpr uint32_t kMaxVertices = 65536;

    MeshBuffer(ModelBatcher* batcher, VertexFormat* format);
    ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // Room for `vertexCount` vertices and `indexCount` indices; false (with a
    // log line) for a request no 16-bit buffer pair can hold. Inline when
    // this is the batcher's current buffer and the request fits as it is.
    bool request(uint32_t vertexCount, uint32_t indexCount, OffsetInfo* out) {
        const uint64_t byteEnd = static_cast<uint64_t>(_byteOffset) + static_cast<uint64_t>(vertexCount) * _bytesPerVertex;
        const uint64_t indexEnd = static_cast<uint64_t>(_indexOffset) + indexCount;
        if (*_batcherCurrent != this || _bytesPerVertex == 0 ||
            static_cast<uint64_t>(_vertexOffset) + vertexCount >= kMaxVertices || byteEnd > _vData.size() * 4 ||
            indexEnd > _iData.size()) {
            return requestSlow(vertexCount, indexCount, out);
        }
        take(vertexCount, byteEnd, indexEnd, out);
        return true;
    }
    void uploadData();
    void switchBuffer();
    void reset();

    VertexFormat* getVertexFormat() const { return _format; }
    uint32_t getBytesPerVertex() const { return _bytesPerVertex; }
    uint8_t* getVertexData() { return reinterpret_cast<uint8_t*>(_vData.data()); }
    uint16_t* getIndexData() { return _iData.data(); }
    VertexBuffer* getVertexBuffer() const { return _vbs[_bufferPos]; }
    IndexBuffer* getIndexBuffer() const { return _ibs[_bufferPos]; }
    uint32_t getByteOffset() const { return _byteOffset; }
    uint32_t getIndexOffset() const { return _indexOffset; }
    uint32_t getVertexOffset() const { return _vertexOffset; }
    uint32_t getIndexStart() const { return _indexStart; }
    uint32_t getBufferIndex() const { return _bufferPos; }
    size_t getBufferPairs() const { return _vbs.size(); }
    // The current batch ends here: starts move to the offsets.
    void markBatchStart() {
        _byteStart = _byteOffset;
        _vertexStart = _vertexOffset;
        _indexStart = _indexOffset;
    }

private:
    // Hands out the room from the current offsets up to the given ends.
    void take(uint32_t vertexCount, uint64_t byteEnd, uint64_t indexEnd, OffsetInfo* out) {
        out->byteOffset = _byteOffset;
        out->indexOffset = _indexOffset;
        out->vertexOffset = _vertexOffset;
        _byteOffset = static_cast<uint32_t>(byteEnd);
        _indexOffset = static_cast<uint32_t>(indexEnd);
        _vertexOffset += vertexCount;
        _dirty = true;
    }

    void addBufferPair();
    bool requestSlow(uint32_t vertexCount, uint32_t indexCount, OffsetInfo* out);

    std::vector<float> _vData;
    std::vector<uint16_t> _iData;
    VertexFormat* _format;
    uint32_t _bytesPerVertex;
    uint32_t _byteOffset = 0, _vertexOffset = 0, _indexOffset = 0;
    uint32_t _byteStart = 0, _vertexStart = 0, _indexStart = 0;
    bool _dirty = false;
    ModelBatcher* _batcher;
    MeshBuffer* const* _batcherCurrent;  // the batcher's current buffer
    uint32_t _bufferPos = 0;
    std::vector<VertexBuffer*> _vbs;
    std::vector<IndexBuffer*> _ibs;
};

}  // namespace renderer
}  // namespace tarvo2d
