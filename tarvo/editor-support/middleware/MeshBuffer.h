// Shared vertex and 16-bit index buffers of the middleware producers, one
// pair per vertex layout. A layout is named by its words per vertex: 3
// (position + colour), 5 (position + uv + colour) and 6 (as 5 + a second
// colour). Producers write into the CPU IOBuffers; the manager uploads them
// to the GPU buffer at the current buffer index once per frame. When the
// vertex buffer would pass 65535 vertices, what was written goes up, the
// positions restart at 0 and the next GPU buffer pair is used.
//
// Needs: the graphics device (renderer/gfx). Threads: main (GL) thread only.
#pragma once

#include "editor-support/middleware/IOBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

#include <cstdint>
#include <vector>

namespace tarvo2d {
namespace middleware {

// The three shared layouts, made on first use and kept for the process.
// Borrowed: retain to keep.
renderer::VertexFormat* vertexFormatPosColor();
renderer::VertexFormat* vertexFormatPosUvColor();
renderer::VertexFormat* vertexFormatPosUvTwoColor();

constexpr int VF_XYC = 3;
constexpr int VF_XYUVC = 5;
constexpr int VF_XYUVCC = 6;
constexpr uint32_t kMaxVertices = 65535;
constexpr uint32_t kDefaultIndexBytes = 1024000;

class MeshBuffer {
public:
    explicit MeshBuffer(int vertexFormat);
    MeshBuffer(int vertexFormat, uint32_t indexBufferBytes, uint32_t maxVertices);
    virtual ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    IOBuffer& getVertexIO() { return _vb; }
    IOBuffer& getIndexIO() { return _ib; }
    uint32_t getBufferIndex() const { return _bufferPos; }
    int getVertexFormat() const { return _vertexFormat; }
    // GPU buffers, retained by the mesh buffer; bind the entry at getBufferIndex.
    const std::vector<renderer::IndexBuffer*>& getGLIndexBuffers() const { return _glIBs; }
    const std::vector<renderer::VertexBuffer*>& getGLVertexBuffers() const { return _glVBs; }

    // Buffer index 0; both IOBuffers' positions 0.
    void reset();
    // Uploads what was written to the current GPU buffers (nothing when empty).
    void uploadVB();
    void uploadIB();

private:
    void afterFull();
    void addGLIndexBuffer();
    void addGLVertexBuffer();

    std::vector<renderer::IndexBuffer*> _glIBs;
    std::vector<renderer::VertexBuffer*> _glVBs;
    uint32_t _bufferPos = 0;
    IOBuffer _vb;
    IOBuffer _ib;
    int _vertexFormat;
};

}  // namespace middleware
}  // namespace tarvo2d
