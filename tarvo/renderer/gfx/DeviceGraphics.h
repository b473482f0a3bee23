// Graphics device.
//
// The single graphics device of the renderer: a thin, stateful layer over
// OpenGL. Callers describe a draw by setting state (blend, depth, stencil,
// cull, primitive, vertex and index buffers, program, textures, named uniform
// values) and then call `draw`; the device compares the request with the
// state of the previous draw and issues only the GL calls for what changed.
// It also owns the viewport and scissor caches, the current frame buffer, the
// GL limits read at start and the table of named uniform values.
//
// Needs: a current GL context with GLEW initialised before `getInstance`
// (all GL calls go through the renderer's GL dispatch table; buffer, attribute,
// viewport and scissor calls through the GL state cache).
// Threads: the GL context (main) thread only; nothing is locked.
#pragma once

#include "base/Ref.h"
#include "renderer/gfx/GraphicsState.h"
#include "renderer/gfx/Program.h"

#include <GL/glew.h>

#include <cstdint>
#include <vector>

namespace tarvo2d {

class Mat4;
class Vec2;
class Vec3;
class Vec4;

namespace renderer {

class FrameBuffer;
class IndexBuffer;
class Texture;
class VertexBuffer;

class DeviceGraphics : public Ref {
public:
    // GL limits read once at construction.
    struct Capabilities {
        int32_t maxVertexTextures = 0;
        int32_t maxFragUniforms = 0;  // fragment uniform components / 4
        int32_t maxTextureUnits = 0;
        int32_t maxVertexAttributes = 0;
        int32_t maxDrawBuffers = 0;
        int32_t maxColorAttachments = 0;
    };

    // The stored value of one named uniform (a heap block of `bytes` bytes).
    struct Uniform {
        void* value = nullptr;
        int32_t bytes = 0;
        int32_t count = 0;
        bool dirty = true;
        UniformElementType elementType = UniformElementType::FLOAT;
    };

    // The device, created on first use (needs the GL context current).
    static DeviceGraphics* getInstance();
    // Destroys the device and forgets it; nothing without an instance.
    static void destroy();

    ~DeviceGraphics() override;
    DeviceGraphics(const DeviceGraphics&) = delete;
    DeviceGraphics& operator=(const DeviceGraphics&) = delete;

    // --- state for the next draw (nothing reaches GL before `draw`) ---
    void enableBlend();
    void enableDepthTest();
    void enableDepthWrite();
    void enableStencilTest();
    void setBlendColor(uint32_t rgba);
    void setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void setBlendEquation(uint16_t eq);
    void setBlendEquationSeparate(uint16_t eq, uint16_t alphaEq);
    void setBlendFunc(uint16_t src, uint16_t dst);
    void setBlendFuncSeparate(uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha);
    void setDepthFunc(uint16_t func);
    void setCullMode(uint16_t mode);
    void setPrimitiveType(uint16_t type);
    void setStencilFunc(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilFuncFront(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilFuncBack(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilOp(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask);
    void setStencilOpFront(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                           uint32_t writeMask);
    void setStencilOpBack(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                          uint32_t writeMask);
    // Buffers, textures and the program are retained until the draw is done.
    void setVertexBuffer(int stream, VertexBuffer* buffer, int startVertex = 0);
    void setIndexBuffer(IndexBuffer* buffer);
    void setProgram(Program* program);
    // Puts `texture` at `slot` and stores the slot as the int uniform `nameHash`.
    void setTexture(size_t nameHash, Texture* texture, int slot);
    void setTextureArray(size_t nameHash, const std::vector<Texture*>& textures,
                         const std::vector<int>& slots);

    // --- named uniform values (copied; uploaded by the next draw that uses them) ---
    void setUniform(size_t nameHash, const void* data, size_t bytes, UniformElementType type,
                    size_t count = 1);
    void setUniformf(size_t nameHash, float v);
    void setUniformf2(size_t nameHash, float x, float y);
    void setUniformf3(size_t nameHash, float x, float y, float z);
    void setUniformf4(size_t nameHash, float x, float y, float z, float w);
    void setUniformVec2(size_t nameHash, const Vec2& v);
    void setUniformVec3(size_t nameHash, const Vec3& v);
    void setUniformVec4(size_t nameHash, const Vec4& v);
    void setUniformMat2(size_t nameHash, const float* m);
    void setUniformMat3(size_t nameHash, const float* m);
    void setUniformMat4(size_t nameHash, const Mat4& m);
    void setUniformMat4(size_t nameHash, const float* m);
    void setUniformfv(size_t nameHash, size_t count, const float* values);
    void setUniformi(size_t nameHash, int32_t v);
    void setUniformi2(size_t nameHash, int32_t x, int32_t y);
    void setUniformi3(size_t nameHash, int32_t x, int32_t y, int32_t z);
    void setUniformi4(size_t nameHash, int32_t x, int32_t y, int32_t z, int32_t w);
    void setUniformiv(size_t nameHash, size_t count, const int32_t* values);

    // --- immediate operations ---
    void setViewport(int x, int y, int w, int h);
    void setScissor(int x, int y, int w, int h);
    // Binds `frameBuffer` (retained) with its attachments, or the default
    // frame buffer for null.
    void setFrameBuffer(FrameBuffer* frameBuffer);
    // flags: 1 colour, 2 depth, 4 stencil; colour is r, g, b, a.
    void clear(uint8_t flags, const float* color, double depth, int32_t stencil);
    // Commits the next state and draws `count` indices or vertices from `base`.
    void draw(int base, int count);
    // Binds back what the committed state holds at `unit` (texture uploads).
    void restoreTexture(int unit);
    // Binds back the committed index buffer (index-buffer uploads).
    void restoreIndexBuffer();

    const Capabilities& getCapacity() const { return _caps; }
    uint32_t getDrawCalls() const { return _drawCalls; }
    void resetDrawCalls() { _drawCalls = 0; }
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }
    GLuint getDefaultFrameBuffer() const { return _defaultFrameBuffer; }

    // What the next draw asks for and what the last draw committed.
    const GraphicsState& getNextState() const { return *_nextState; }
    const GraphicsState& getCurrentState() const { return *_currentState; }
    // The stored value of a named uniform, or null. Borrowed; valid until a
    // value is stored under a name not stored before.
    const Uniform* getUniform(size_t nameHash) const;

private:
    DeviceGraphics();

    void commitBlendStates();
    void writeBlendFuncAndEquation();
    void sendBlendColor();
    void commitDepthStates();
    void commitStencilStates();
    void writeStencilState();
    void commitCullMode();
    void commitVertexBuffers();
    void commitTextures();
    void restoreStencilWriteMask();

    static DeviceGraphics* s_instance;

    int32_t _vx = 0, _vy = 0, _vw = 0, _vh = 0;
    int32_t _sx = 0, _sy = 0, _sw = 0, _sh = 0;
    uint32_t _drawCalls = 0;
    GLuint _defaultFrameBuffer = 0;
    Capabilities _caps;
    FrameBuffer* _frameBuffer = nullptr;
    std::vector<int32_t> _enabledAttributes;
    std::vector<int32_t> _newAttributes;
    // Named uniform values: open addressing on the (already mixed) name hash,
    // power-of-two capacity, at most half full; entries are never removed.
    struct UniformSlot {
        size_t hash = 0;
        bool used = false;
        Uniform uniform;
    };
    Uniform* findUniform(size_t nameHash);
    Uniform& findOrAddUniform(size_t nameHash);
    std::vector<UniformSlot> _uniformSlots;
    size_t _uniformCount = 0;
    GraphicsState* _nextState = nullptr;
    GraphicsState* _currentState = nullptr;
};

}  // namespace renderer
}  // namespace tarvo2d
