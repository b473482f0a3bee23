/*
 * Builds the three shared vertex layouts and the MeshBuffer, which pairs two CPU IOBuffers with
 * growing lists of GPU index and vertex buffers. Either IOBuffer calls afterFull when its maximum
 * would be passed; afterFull uploads what was written to the GPU pair at _bufferPos, rewinds both
 * IOBuffers and moves to the next pair, creating it on first need. reset returns to pair 0, so
 * pairs made once are reused.
 */
#include "editor-support/middleware/MeshBuffer.h"

#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"

namespace tarvo2d {
namespace middleware {

using renderer::VertexFormat;

namespace {

// Position and uv are 2 floats each and a colour is 4 normalized bytes (one 4-byte word), so the
// layouts come to 3, 5 and 6 words per vertex.
VertexFormat* makeFormat(bool uv, bool twoColor) {
    std::vector<VertexFormat::Info> infos;
    infos.push_back({renderer::ATTR_POSITION, 2, GL_FLOAT, false});
    if (uv) {
        infos.push_back({renderer::ATTR_UV0, 2, GL_FLOAT, false});
    }
    infos.push_back({renderer::ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true});
    if (twoColor) {
        infos.push_back({renderer::ATTR_COLOR0, 4, GL_UNSIGNED_BYTE, true});
    }
    return new VertexFormat(infos);
}

// Words per vertex × vertices × 4 bytes, in 64 bits and clamped to 32.
uint32_t vertexBytes(int vertexFormat, uint32_t vertices) {
    // A non-positive format counts as 1 word; e.g. format 5 with 65535 vertices is 5 × 65535 × 4 =
    // 1310700 bytes.
    const uint64_t words = vertexFormat > 0 ? static_cast<uint64_t>(vertexFormat) : 1;
    const uint64_t bytes = words * vertices * 4;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

}  // namespace

VertexFormat* vertexFormatPosColor() {
    // Function-local static: made once on first call and never deleted.
    static VertexFormat* format = makeFormat(false, false);
    return format;
}

VertexFormat* vertexFormatPosUvColor() {
    static VertexFormat* format = makeFormat(true, false);
    return format;
}

VertexFormat* vertexFormatPosUvTwoColor() {
    static VertexFormat* format = makeFormat(true, true);
    return format;
}

MeshBuffer::MeshBuffer(int vertexFormat) : MeshBuffer(vertexFormat, kDefaultIndexBytes, kMaxVertices) {}

MeshBuffer::MeshBuffer(int vertexFormat, uint32_t indexBufferBytes, uint32_t maxVertices)
    : _vb(vertexBytes(vertexFormat, maxVertices)), _ib(indexBufferBytes), _vertexFormat(vertexFormat) {
    // The maxima always come from kMaxVertices and kDefaultIndexBytes, whatever sizes were passed
    // for the initial capacities.
    _vb.setMaxSize(vertexBytes(vertexFormat, kMaxVertices));
    _ib.setMaxSize(kDefaultIndexBytes);
    // The callbacks capture this; the class cannot be copied, so the pointer stays valid while the
    // IOBuffers live.
    _vb.setFullCallback([this] { afterFull(); });
    // An index buffer that fills moves both buffers on to the next pair too.
    _ib.setFullCallback([this] { afterFull(); });
    addGLIndexBuffer();
    addGLVertexBuffer();
}

MeshBuffer::~MeshBuffer() {
    for (renderer::IndexBuffer* buffer : _glIBs) {
        buffer->release();
    }
    for (renderer::VertexBuffer* buffer : _glVBs) {
        buffer->release();
    }
}

void MeshBuffer::addGLIndexBuffer() {
    auto* buffer = new renderer::IndexBuffer();
    buffer->init(renderer::DeviceGraphics::getInstance(), GL_UNSIGNED_SHORT, GL_STATIC_DRAW, nullptr, 0,
                 _ib.getCapacity() / 2);
    _glIBs.push_back(buffer);
}

void MeshBuffer::addGLVertexBuffer() {
    auto* buffer = new renderer::VertexBuffer();
    VertexFormat* format = nullptr;
    // VF_XYC gets no format, so init is not called, but the buffer is still pushed so the vertex
    // list stays index-aligned with the index list.
    if (_vertexFormat == VF_XYUVC) {
        format = vertexFormatPosUvColor();
    } else if (_vertexFormat == VF_XYUVCC) {
        format = vertexFormatPosUvTwoColor();
    }
    if (format != nullptr) {
        buffer->init(renderer::DeviceGraphics::getInstance(), format, GL_DYNAMIC_DRAW, nullptr, 0,
                     _vb.getCapacity() / format->getBytes());
    }
    _glVBs.push_back(buffer);
}

void MeshBuffer::reset() {
    _bufferPos = 0;
    _vb.reset();
    _ib.reset();
}

void MeshBuffer::uploadVB() {
    const uint32_t length = _vb.length();
    if (length == 0 || _bufferPos >= _glVBs.size()) {
        return;
    }
    // Only the written length is uploaded, starting at offset 0.
    _glVBs[_bufferPos]->update(0, _vb.getBuffer(), length);
}

void MeshBuffer::uploadIB() {
    const uint32_t length = _ib.length();
    if (length == 0 || _bufferPos >= _glIBs.size()) {
        return;
    }
    _glIBs[_bufferPos]->update(0, _ib.getBuffer(), length);
}

void MeshBuffer::afterFull() {
    uploadVB();
    uploadIB();
    // Rewound after uploading, because the uploads read the current lengths.
    _vb.reset();
    _ib.reset();
    ++_bufferPos;
    // A new pair is created only when none exists yet at this index.
    if (_bufferPos >= _glIBs.size()) {
        addGLIndexBuffer();
    }
    if (_bufferPos >= _glVBs.size()) {
        addGLVertexBuffer();
    }
}

}  // namespace middleware
}  // namespace tarvo2d
