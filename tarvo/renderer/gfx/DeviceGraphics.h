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
// GL state changed by calls made around the device (the script GL context
// marks them in the GL state cache) is not trusted: before the next frame
// buffer, viewport, scissor, clear or draw call the device puts GL back into
// its reset state and forgets its record, so that draw sets everything again.
//
// A camera without a frame buffer draws to the window's default frame buffer,
// which the window read when it made its context (platform/AppWindow.h): no
// device takes what GL has bound when it is made for the window's.
//
// One device is in service at a time (`getInstance`). `destroy` takes it out
// of service: it hands GL back as a new device expects to find it (the
// window's frame buffer bound, no attribute array on), gives up
// the instance's own references and is forgotten, while renderers that
// retained it keep it alive (see renderer/scene/RenderFlow.h for who holds
// the device). A device out of service never reaches GL again: its frame
// buffer, viewport, scissor, clear, draw and restore calls do nothing, so
// the record of the device in service stays true. GL objects (buffers,
// textures, programs, frame buffers) belong to the GL context, not to a
// device: any device in service draws them, and after an upload binds one
// the device in service (`current`) binds back what it recorded.
//
// Needs: a current GL context with GLEW initialised before `getInstance`
// (all GL calls go through the renderer's GL dispatch table; buffer, attribute,
// viewport and scissor calls through the GL state cache).
// Threads: the GL context (main) thread only; nothing is locked.
#pragma once

#include "base/LiveSet.h"
#include "base/Ref.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/GraphicsState.h"
#include "renderer/gfx/Program.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <deque>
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

    // The device in service, created on first use (needs the GL context
    // current). The instance holds two references of its own.
    static DeviceGraphics* getInstance();
    // The device in service, or null; never makes one.
    static DeviceGraphics* current() { return s_instance; }
    // Takes the device in service out of service and forgets it: GL is
    // handed back (default frame buffer bound, its attribute arrays off),
    // the objects its state records hold are let go and the instance's two
    // references are released. Holders that retained the device keep it
    // alive; it is freed with the last of them. Nothing without an instance.
    static void destroy();
    // Whether `device` is the device in service (by address: callers hold
    // the device they ask about, or ask through a LiveRef).
    static bool isLive(const DeviceGraphics* device) {
        return device != nullptr && device == s_instance;
    }
    bool inService() const { return this == s_instance; }
    // A checked handle on a device, for code that refers to one without
    // holding it: find() gives null once that device is freed (also when a
    // new device took its address).
    static LiveRef<DeviceGraphics> refTo(DeviceGraphics* device);
    static DeviceGraphics* find(const LiveRef<DeviceGraphics>& ref);
    // Whether `ref` names the device in service.
    static bool inService(const LiveRef<DeviceGraphics>& ref) {
        DeviceGraphics* device = find(ref);
        return device != nullptr && device->inService();
    }

    ~DeviceGraphics() override;
    DeviceGraphics(const DeviceGraphics&) = delete;
    DeviceGraphics& operator=(const DeviceGraphics&) = delete;

    // --- state for the next draw (nothing reaches GL before `draw`) ---
    void enableBlend() { _nextState->blend = true; }
    void enableDepthTest() { _nextState->depthTest = true; }
    void enableDepthWrite() { _nextState->depthWrite = true; }
    void enableStencilTest() { _nextState->stencilTest = true; }
    void setBlendColor(uint32_t rgba) { _nextState->blendColor = rgba; }
    void setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void setBlendEquation(uint16_t eq);
    void setBlendEquationSeparate(uint16_t eq, uint16_t alphaEq);
    void setBlendFunc(uint16_t src, uint16_t dst) {
        _nextState->blendSeparation = false;
        _nextState->blendSrc = src;
        _nextState->blendDst = dst;
    }
    void setBlendFuncSeparate(uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha);
    void setDepthFunc(uint16_t func) { _nextState->depthFunc = func; }
    void setCullMode(uint16_t mode) { _nextState->cullMode = mode; }
    void setPrimitiveType(uint16_t type) { _nextState->primitiveType = type; }
    void setStencilFunc(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilFuncFront(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilFuncBack(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilOp(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask);
    void setStencilOpFront(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                           uint32_t writeMask);
    void setStencilOpBack(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                          uint32_t writeMask);
    // Buffers, textures and the program are retained until the draw is done.
    // A stream at or beyond the vertex attribute limit is refused (each
    // stream feeds at least one attribute).
    void setVertexBuffer(int stream, VertexBuffer* buffer, int startVertex = 0) {
        if (stream < 0 || stream >= _caps.maxVertexAttributes) {
            refuseStream(stream);
            return;
        }
        const size_t index = static_cast<size_t>(stream);
        _nextState->setVertexBuffer(index, buffer);
        _nextState->setVertexBufferOffset(index, startVertex);
        if (_nextState->maxStream < stream) {
            _nextState->maxStream = stream;
        }
    }
    void setIndexBuffer(IndexBuffer* buffer) { _nextState->setIndexBuffer(buffer); }
    void setProgram(Program* program) { _nextState->setProgram(program); }
    // Puts `texture` at `slot` and stores the slot as the int uniform `nameHash`.
    void setTexture(size_t nameHash, Texture* texture, int slot) {
        if (slot < 0 || slot >= _caps.maxTextureUnits) {
            refuseTextureSlot(nameHash, slot);
            return;
        }
        _nextState->setTexture(static_cast<size_t>(slot), texture);
        setUniformi(nameHash, slot);
    }
    void setTextureArray(size_t nameHash, const std::vector<Texture*>& textures,
                         const std::vector<int>& slots);

    // --- named uniform values (copied; uploaded by the next draw that uses them) ---
    // The fixed-size setters are inline: storing a value already known under
    // its name is a hash probe and a copy of a few bytes.
    void setUniform(size_t nameHash, const void* data, size_t bytes, UniformElementType type,
                    size_t count = 1);
    void setUniformf(size_t nameHash, float v) {
        storeUniform(nameHash, &v, sizeof v, UniformElementType::FLOAT, 1);
    }
    void setUniformf2(size_t nameHash, float x, float y) {
        const float v[] = {x, y};
        storeUniform(nameHash, v, sizeof v, UniformElementType::FLOAT, 1);
    }
    void setUniformf3(size_t nameHash, float x, float y, float z) {
        const float v[] = {x, y, z};
        storeUniform(nameHash, v, sizeof v, UniformElementType::FLOAT, 1);
    }
    void setUniformf4(size_t nameHash, float x, float y, float z, float w) {
        const float v[] = {x, y, z, w};
        storeUniform(nameHash, v, sizeof v, UniformElementType::FLOAT, 1);
    }
    void setUniformVec2(size_t nameHash, const Vec2& v);
    void setUniformVec3(size_t nameHash, const Vec3& v);
    void setUniformVec4(size_t nameHash, const Vec4& v);
    void setUniformMat2(size_t nameHash, const float* m);
    void setUniformMat3(size_t nameHash, const float* m);
    void setUniformMat4(size_t nameHash, const Mat4& m);
    void setUniformMat4(size_t nameHash, const float* m);
    void setUniformfv(size_t nameHash, size_t count, const float* values);
    void setUniformi(size_t nameHash, int32_t v) {
        storeUniform(nameHash, &v, sizeof v, UniformElementType::INT, 1);
    }
    void setUniformi2(size_t nameHash, int32_t x, int32_t y) {
        const int32_t v[] = {x, y};
        storeUniform(nameHash, v, sizeof v, UniformElementType::INT, 1);
    }
    void setUniformi3(size_t nameHash, int32_t x, int32_t y, int32_t z) {
        const int32_t v[] = {x, y, z};
        storeUniform(nameHash, v, sizeof v, UniformElementType::INT, 1);
    }
    void setUniformi4(size_t nameHash, int32_t x, int32_t y, int32_t z, int32_t w) {
        const int32_t v[] = {x, y, z, w};
        storeUniform(nameHash, v, sizeof v, UniformElementType::INT, 1);
    }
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
    // Refused with a log line (nothing drawn, the next state reset): a
    // negative base or count, a bound buffer without a GL object, or a range
    // beyond what the index buffer (or, without one, each vertex buffer from
    // its start vertex) holds.
    void draw(int base, int count);
    // Drops what was set for the next draw (as a draw would), without drawing.
    void resetNextState() { _nextState->reset(); }
    // Binds back what the committed state holds at `unit` (texture uploads).
    void restoreTexture(int unit);
    // Binds back the committed index buffer (index-buffer uploads).
    void restoreIndexBuffer();

    const Capabilities& getCapacity() const { return _caps; }
    uint32_t getDrawCalls() const { return _drawCalls; }
    void resetDrawCalls() { _drawCalls = 0; }
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }
    // The frame buffer a camera without one draws to: the window's default
    // one (windowFramebuffer(), platform/AppWindow.h), the same for every
    // device whatever GL had bound when it was made.
    GLuint getDefaultFrameBuffer() const;

    // What the next draw asks for and what the last draw committed.
    const GraphicsState& getNextState() const { return *_nextState; }
    const GraphicsState& getCurrentState() const { return *_currentState; }
    // The stored value of a named uniform, or null. Borrowed; valid as long
    // as the device (entries are never removed or moved).
    const Uniform* getUniform(size_t nameHash) const;

private:
    DeviceGraphics();

    // The messages of refused setter arguments.
    static void refuseStream(int stream);
    // Whether the next state can draw `count` from `base`; logs why not.
    bool drawable(int base, int count) const;
    void refuseTextureSlot(size_t nameHash, int slot) const;

    // GL into the state of a reset GraphicsState.
    static void writeResetState();
    // Out of service: GL handed back, the state records emptied.
    void retire();
    // Whether this device may reach GL now (it is the device in service);
    // its record is brought in line after GL calls made around it first.
    // A device out of service says once that it reaches GL no more.
    bool enterGL() {
        if (this != s_instance) {
            refuseOutOfService();
            return false;
        }
        syncWithOutsideCalls();
        return true;
    }
    void refuseOutOfService();
    // After GL calls made around the device: GL back to the reset state, the
    // device's record of it (committed state, attributes, viewport and
    // scissor, frame buffer binding) made to match.
    void syncWithOutsideCalls() {
        if (_outsideCallsSeen != GLStateCache::outsideCallsMark()) {
            resyncAfterOutsideCalls();
        }
    }
    void resyncAfterOutsideCalls();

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
    uint32_t _outsideCallsSeen = 0;
    bool _outOfServiceReported = false;
    Capabilities _caps;
    FrameBuffer* _frameBuffer = nullptr;
    std::vector<int32_t> _enabledAttributes;
    std::vector<int32_t> _newAttributes;  // number of the last pass that wanted each location
    int32_t _attributePass = 0;
    size_t _enabledAttributeCount = 0;  // entries of _enabledAttributes that are 1
    // Named uniform values. The records live in a deque, so their addresses
    // hold for the device's life; the index is open addressing on the name
    // hash (Fibonacci-mixed, power-of-two capacity, at most half full).
    // `_uniformLayout` is a process-wide unique stamp that changes whenever a
    // name is added, so a program can keep the records it matched (see
    // `bindProgramUniforms`) until the table gains a name.
    struct UniformSlot {
        size_t hash = 0;
        Uniform* uniform = nullptr;  // null: free slot
    };
    size_t slotOf(size_t nameHash) const {
        return static_cast<size_t>((static_cast<uint64_t>(nameHash) * 0x9E3779B97F4A7C15ull) >>
                                   _uniformShift);
    }
    // The table always has slots (made at construction) and a free one.
    Uniform* findUniform(size_t nameHash) const {
        const UniformSlot* slots = _uniformSlots.data();
        for (size_t i = slotOf(nameHash);; i = (i + 1) & _uniformMask) {
            const UniformSlot& slot = slots[i];
            if (slot.uniform == nullptr) {
                return nullptr;
            }
            if (slot.hash == nameHash) {
                return slot.uniform;
            }
        }
    }
    Uniform& addUniform(size_t nameHash);
    // Stores `bytes` bytes (already checked) under `nameHash`: in place when
    // the name already holds a block of that size, else through
    // `storeNewUniform`, which makes the entry or the block.
    void storeUniform(size_t nameHash, const void* data, size_t bytes, UniformElementType type,
                      size_t count) {
        Uniform* uniform = findUniform(nameHash);
        if (uniform == nullptr || uniform->value == nullptr ||
            static_cast<size_t>(uniform->bytes) != bytes) {
            storeNewUniform(nameHash, data, bytes, type, count);
            return;
        }
        uniform->dirty = true;
        uniform->count = static_cast<int32_t>(count);
        uniform->elementType = type;
        if (bytes > 0) {
            memcpy(uniform->value, data, bytes);
        }
    }
    void storeNewUniform(size_t nameHash, const void* data, size_t bytes, UniformElementType type,
                         size_t count);
    // The device's record for each uniform of `program`, in its order.
    void* const* bindProgramUniforms(Program& program);
    // The element of `format` for each attribute of `program`, in its order.
    const VertexFormat::Element* const* bindProgramAttributes(Program& program,
                                                              const VertexFormat& format);
    void matchProgramUniforms(Program& program);
    void matchProgramAttributes(Program& program, const VertexFormat& format);
    std::deque<Uniform> _uniformValues;
    std::vector<UniformSlot> _uniformSlots;
    unsigned _uniformShift = 64;  // 64 - log2(slots)
    size_t _uniformMask = 0;      // slots - 1
    uint64_t _uniformLayout = 0;
    GraphicsState* _nextState = nullptr;
    GraphicsState* _currentState = nullptr;
};

}  // namespace renderer
}  // namespace tarvo2d
