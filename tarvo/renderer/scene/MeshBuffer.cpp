/*
 * Hands out vertex and index room to the model batcher for one vertex format, in CPU stores that
 * requestSlow grows and uploadData copies into the GPU pair at _bufferPos. The header's inline
 * request falls back to requestSlow when this buffer is not the batcher's current one or the room
 * runs short. switchBuffer moves to the next pair, making it on first use, and reset returns to
 * the first pair for a new frame.
 */
#include "renderer/scene/MeshBuffer.h"

#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/ModelBatcher.h"

namespace tarvo2d {
namespace renderer {

MeshBuffer::MeshBuffer(ModelBatcher* batcher, VertexFormat* format)
    : _format(format),
      _bytesPerVertex(format != nullptr ? format->getBytes() : 0),
      _batcher(batcher),
      _batcherCurrent(batcher->currentBufferSlot()) {
    // _vData holds floats, so this gives room for 16384 vertices; the index store starts at 0x6000
    // entries.
    _vData.resize(static_cast<size_t>(_bytesPerVertex) * 16384 / 4);
    _iData.resize(0x6000);
    addBufferPair();
}

MeshBuffer::~MeshBuffer() {
    for (VertexBuffer* vb : _vbs) {
        vb->destroy();
        vb->release();
    }
    for (IndexBuffer* ib : _ibs) {
        ib->destroy();
        ib->release();
    }
}

void MeshBuffer::addBufferPair() {
    DeviceGraphics* device = DeviceGraphics::getInstance();
    auto* vb = new VertexBuffer();
    if (_format != nullptr && _bytesPerVertex > 0) {
        vb->init(device, _format, GL_DYNAMIC_DRAW, nullptr, 0, 0);
    }
    auto* ib = new IndexBuffer();
    // The index buffer is made even when the vertex buffer stays uninitialised, so _vbs and _ibs
    // keep the same length and _bufferPos indexes both.
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0, 0);
    _vbs.push_back(vb);
    _ibs.push_back(ib);
}

bool MeshBuffer::requestSlow(uint32_t vertexCount, uint32_t indexCount, OffsetInfo* out) {
    if (_bytesPerVertex == 0 || vertexCount > kMaxVertices) {
        log("MeshBuffer: a request of %u vertices does not fit one buffer", vertexCount);
        return false;
    }
    // The pending batch of another buffer is flushed before this one becomes the batcher's current
    // buffer.
    if (_batcher->getCurrentBuffer() != this) {
        _batcher->flush();
        _batcher->setCurrentBuffer(this);
    }
    if (_vertexOffset + vertexCount >= kMaxVertices) {
        uploadData();
        _batcher->flush();
        switchBuffer();
    }
    const uint64_t byteEnd = static_cast<uint64_t>(_byteOffset) + static_cast<uint64_t>(vertexCount) * _bytesPerVertex;
    size_t capacity = _vData.size();
    // The store is sized in floats: at 20 bytes per vertex, 81920 floats hold 327680 bytes, and a
    // 400000-byte end doubles it once to 163840 floats.
    while (capacity * 4 < byteEnd) {
        capacity *= 2;
    }
    if (capacity != _vData.size()) {
        _vData.resize(capacity);
    }
    const uint64_t indexEnd = static_cast<uint64_t>(_indexOffset) + indexCount;
    size_t indexCapacity = _iData.size();
    while (indexCapacity < indexEnd) {
        indexCapacity *= 2;
    }
    if (indexCapacity != _iData.size()) {
        _iData.resize(indexCapacity);
    }
    take(vertexCount, byteEnd, indexEnd, out);
    return true;
}

void MeshBuffer::uploadData() {
    if (_byteOffset > 0) {
        _vbs[_bufferPos]->update(0, _vData.data(), _byteOffset);
    }
    if (_indexOffset > 0) {
        _ibs[_bufferPos]->update(0, _iData.data(), static_cast<size_t>(_indexOffset) * 2);
    }
    _dirty = false;
}

void MeshBuffer::switchBuffer() {
    ++_bufferPos;
    _byteOffset = _vertexOffset = _indexOffset = 0;
    _byteStart = _vertexStart = _indexStart = 0;
    if (_bufferPos >= _vbs.size()) {
        addBufferPair();
    }
}

void MeshBuffer::reset() {
    _bufferPos = 0;
    _byteOffset = _vertexOffset = _indexOffset = 0;
    _byteStart = _vertexStart = _indexStart = 0;
    _dirty = false;
}

}  // namespace renderer
}  // namespace tarvo2d
