// One record of the GL state a draw asks for (blend, depth, stencil, cull,
// primitive, vertex and index buffers, textures, program). The graphics
// device keeps two: what the next draw asks for and what the last draw
// committed. Buffers, textures and the program are retained.
// Threads: main (GL context) thread only.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

namespace tarvo2d {
namespace renderer {

class IndexBuffer;
class Program;
class Texture;
class VertexBuffer;

class GraphicsState {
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
    void setVertexBuffer(size_t stream, VertexBuffer* buffer);
    VertexBuffer* getVertexBuffer(size_t stream) const;
    void setVertexBufferOffset(size_t stream, int32_t offset);
    int32_t getVertexBufferOffset(size_t stream) const;
    void setIndexBuffer(IndexBuffer* buffer);
    void setTexture(size_t unit, Texture* texture);
    Texture* getTexture(size_t unit) const;
    void setProgram(Program* program);
    // Grows the texture-unit vector to at least `units` entries.
    void reserveTextureUnits(size_t units);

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
    std::vector<VertexBuffer*> vertexBuffers;
    std::vector<int32_t> vertexBufferOffsets;
    IndexBuffer* indexBuffer = nullptr;
    std::vector<Texture*> textureUnits;
    Program* program = nullptr;
};

}  // namespace renderer
}  // namespace tarvo2d
