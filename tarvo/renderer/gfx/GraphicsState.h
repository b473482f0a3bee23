// One record of the GL state a draw asks for (blend, depth, stencil, cull,
// primitive, vertex and index buffers, textures, program). The graphics
// device keeps two: what the next draw asks for and what the last draw
// committed. Buffers, textures and the program are retained.
// Threads: main (GL context) thread only.
#pragma once

#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"

#include <GL/glew.h>

#include <cstdint>
#include <vector>

namespace tarvo2d {
namespace renderer {

// The plain fields of a GraphicsState, with their reset values.
struct GraphicsStateValues {
    bool blend = false;
    bool blendSeparation = false;
    uint32_t blendColor = 0xFFFFFFFFu;
    uint16_t blendEq = GL_FUNC_ADD;
    uint16_t blendAlphaEq = GL_FUNC_ADD;
    uint16_t blendSrc = GL_ONE;
    uint16_t blendDst = GL_ZERO;
    uint16_t blendSrcAlpha = GL_ONE;
    uint16_t blendDstAlpha = GL_ZERO;

    bool depthTest = false;
    bool depthWrite = false;
    uint16_t depthFunc = GL_LESS;

    bool stencilTest = false;
    bool stencilSeparation = false;
    uint16_t stencilFuncFront = GL_ALWAYS;
    int32_t stencilRefFront = 0;
    uint32_t stencilMaskFront = 0xFF;
    uint16_t stencilFailOpFront = GL_KEEP;
    uint16_t stencilZFailOpFront = GL_KEEP;
    uint16_t stencilZPassOpFront = GL_KEEP;
    uint32_t stencilWriteMaskFront = 0xFF;
    uint16_t stencilFuncBack = GL_ALWAYS;
    int32_t stencilRefBack = 0;
    uint32_t stencilMaskBack = 0xFF;
    uint16_t stencilFailOpBack = GL_KEEP;
    uint16_t stencilZFailOpBack = GL_KEEP;
    uint16_t stencilZPassOpBack = GL_KEEP;
    uint32_t stencilWriteMaskBack = 0xFF;

    uint16_t cullMode = GL_BACK;  // 0 = culling off
    uint16_t primitiveType = GL_TRIANGLES;

    int32_t maxStream = -1;
};

class GraphicsState : public GraphicsStateValues {
public:
    GraphicsState();
    ~GraphicsState();
    GraphicsState(const GraphicsState&) = delete;
    GraphicsState& operator=(const GraphicsState&) = delete;

    // Back to the defaults, releasing every held object; the vectors keep
    // their lengths and the stream offsets their values.
    void reset();

    // Element setters grow their vector to index + 1 when needed; pointer
    // setters retain the new object and release the old one.
    void setVertexBuffer(size_t stream, VertexBuffer* buffer) {
        if (stream >= vertexBuffers.size()) {
            vertexBuffers.resize(stream + 1, nullptr);
        }
        assignRetained(vertexBuffers[stream], buffer);
        if (buffer != nullptr && stream >= _vertexBuffersInUse) {
            _vertexBuffersInUse = stream + 1;
        }
    }
    VertexBuffer* getVertexBuffer(size_t stream) const {
        return stream < vertexBuffers.size() ? vertexBuffers[stream] : nullptr;
    }
    void setVertexBufferOffset(size_t stream, int32_t offset) {
        if (stream >= vertexBufferOffsets.size()) {
            vertexBufferOffsets.resize(stream + 1, 0);
        }
        vertexBufferOffsets[stream] = offset;
    }
    int32_t getVertexBufferOffset(size_t stream) const {
        return stream < vertexBufferOffsets.size() ? vertexBufferOffsets[stream] : 0;
    }
    void setIndexBuffer(IndexBuffer* buffer) { assignRetained(indexBuffer, buffer); }
    void setTexture(size_t unit, Texture* texture) {
        if (unit >= textureUnits.size()) {
            textureUnits.resize(unit + 1, nullptr);
        }
        assignRetained(textureUnits[unit], texture);
        if (texture != nullptr && unit >= _textureUnitsInUse) {
            _textureUnitsInUse = unit + 1;
        }
    }
    Texture* getTexture(size_t unit) const {
        return unit < textureUnits.size() ? textureUnits[unit] : nullptr;
    }
    void setProgram(Program* newProgram) { assignRetained(program, newProgram); }
    // Grows the texture-unit vector to at least `units` entries.
    void reserveTextureUnits(size_t units);
    // Bounds of the entries set since the last reset: every vertex buffer
    // and texture at or past them is null.
    size_t vertexBuffersInUse() const { return _vertexBuffersInUse; }
    size_t textureUnitsInUse() const { return _textureUnitsInUse; }

    // Read freely; write vertex buffers and textures only through the
    // setters above, which keep the in-use bounds.
    std::vector<VertexBuffer*> vertexBuffers;
    std::vector<int32_t> vertexBufferOffsets;
    IndexBuffer* indexBuffer = nullptr;
    std::vector<Texture*> textureUnits;
    Program* program = nullptr;

private:
    size_t _vertexBuffersInUse = 0;
    size_t _textureUnitsInUse = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
