/*
 * Drives GL for the renderer. The setters gather draw state in _nextState; draw checks it, commits
 * only what differs from _currentState (blend, depth, stencil, cull, vertex attributes, index
 * buffer, program, textures, uniforms), issues the call, then swaps the two states and resets the
 * new next one. Uniform values live in an open-addressing table keyed by name hash; each program
 * caches its lookups into that table by layout stamp, and its attribute lookups by vertex format
 * serial. Viewport, scissor, frame buffer and clear act on GL at once. getInstance creates the
 * device and destroy retires it, while a live set tells whether a weak reference still names a
 * living device.
 */
#include "renderer/gfx/DeviceGraphics.h"

#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "platform/AppWindow.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/RenderBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/gfx/VertexBuffer.h"

#include <cstdlib>
#include <cstring>

namespace tarvo2d {
namespace renderer {

// Set by getInstance and cleared by destroy; other holders may keep the old device alive after
// that.
DeviceGraphics* DeviceGraphics::s_instance = nullptr;

namespace {

// Stamps of uniform-table layouts; never 0, never reused in the process.
uint64_t s_uniformLayouts = 0;

// The device between its construction and its destruction.
LiveSet<DeviceGraphics>& liveDevices() {
    // Function-local static, built on first use.
    static LiveSet<DeviceGraphics> devices;
    return devices;
}

// The uniform table starts with 2^6 = 64 slots.
constexpr unsigned kFirstUniformSlotBits = 6;
constexpr size_t kFirstUniformSlots = size_t{1} << kFirstUniformSlotBits;

}  // namespace

// The device starts with one reference and is retained once more; these are the two references
// that destroy gives back.
DeviceGraphics* DeviceGraphics::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new DeviceGraphics();
        s_instance->retain();
    }
    return s_instance;
}

// Weak handle: find returns the device while it is in the live set, which the constructor joins
// and the destructor leaves.
LiveRef<DeviceGraphics> DeviceGraphics::refTo(DeviceGraphics* device) { return liveDevices().refTo(device); }

DeviceGraphics* DeviceGraphics::find(const LiveRef<DeviceGraphics>& ref) { return liveDevices().get(ref); }

void DeviceGraphics::destroy() {
    if (s_instance == nullptr) {
        return;
    }
    DeviceGraphics* device = s_instance;
    // Retired while s_instance still names it, so GL is left tidy before anything can ask for a
    // new device.
    device->retire();
    // The next getInstance builds a fresh device.
    s_instance = nullptr;
    // The instance's own two references (getInstance); renderers, program
    // libraries and other holders keep theirs, and the last of them frees it.
    device->release();
    device->release();
}

void DeviceGraphics::retire() {
    // GL as a new device expects to find it: the window's frame buffer bound
    // (whatever this device or a script bound last) and no attribute array
    // left on for the next device's draws to read through.
    gl().BindFramebuffer(GL_FRAMEBUFFER, getDefaultFrameBuffer());
    safeRelease(_frameBuffer);
    _frameBuffer = nullptr;
    // Only locations this device knows as enabled are switched off, bounded also by the cache's
    // own attribute limit.
    for (size_t i = 0; i < _enabledAttributes.size() && i < GLStateCache::kMaxVertexAttributes; ++i) {
        if (_enabledAttributes[i] != 0) {
            GLStateCache::disableVertexAttribArray(static_cast<GLuint>(i));
            _enabledAttributes[i] = 0;
        }
    }
    _enabledAttributeCount = 0;
    // The buffers, textures and program of the last draw are let go now,
    // not when the last holder of the device goes.
    _currentState->reset();
    _nextState->reset();
}

// Logs once per device, then stays quiet.
void DeviceGraphics::refuseOutOfService() {
    if (!_outOfServiceReported) {
        _outOfServiceReported = true;
        gfxLog("W/renderer (%d): A graphics device out of service reaches GL no more; "
               "use gfx.Device.getInstance()\n",
               __LINE__);
    }
}

GLuint DeviceGraphics::getDefaultFrameBuffer() const { return static_cast<GLuint>(windowFramebuffer()); }

DeviceGraphics::DeviceGraphics() {
    liveDevices().add(this);
    GLint value = 0;
    // Each query starts from 0, so a query GL rejects leaves that cap at 0 rather than at the
    // previous value.
    gl().GetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &value);
    _caps.maxVertexTextures = value;
    value = 0;
    gl().GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
    _caps.maxVertexAttributes = value;
    value = 0;
    gl().GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &value);
    // Converts components to vec4 uniforms: 1024 components give 256.
    _caps.maxFragUniforms = value / 4;
    value = 0;
    gl().GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
    _caps.maxTextureUnits = value;
    value = 0;
    gl().GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &value);
    _caps.maxColorAttachments = value;
    value = 0;
    gl().GetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
    _caps.maxDrawBuffers = value;
    gfxLog("D/renderer (626): Device caps: maxVextexTextures: %d, maxFragUniforms: %d, "
           "maxTextureUints: %d, maxVertexAttributes: %d, maxDrawBuffers: %d, "
           "maxColorAttatchments: %d\n",
           _caps.maxVertexTextures, _caps.maxFragUniforms, _caps.maxTextureUnits,
           _caps.maxVertexAttributes, _caps.maxDrawBuffers, _caps.maxColorAttachments);

    // Writes the fixed GL defaults, then records GLStateCache's current outside-call mark as
    // already seen.
    writeResetState();
    _outsideCallsSeen = GLStateCache::outsideCallsMark();

    // A negative cap gives empty attribute lists.
    const size_t attributes = _caps.maxVertexAttributes > 0 ? _caps.maxVertexAttributes : 0;
    _enabledAttributes.assign(attributes, 0);
    _newAttributes.assign(attributes, 0);

    _currentState = new GraphicsState();
    _nextState = new GraphicsState();
    if (_caps.maxTextureUnits > 0) {
        _currentState->reserveTextureUnits(static_cast<size_t>(_caps.maxTextureUnits) + 1);
        _nextState->reserveTextureUnits(static_cast<size_t>(_caps.maxTextureUnits) + 1);
    }

    // Shift 64 - 6 = 58 and mask 63 describe the 64-slot table; a fresh stamp makes programs match
    // their uniforms again.
    _uniformSlots.assign(kFirstUniformSlots, UniformSlot{});
    _uniformShift = 64 - kFirstUniformSlotBits;
    _uniformMask = kFirstUniformSlots - 1;
    _uniformLayout = ++s_uniformLayouts;
}

DeviceGraphics::~DeviceGraphics() {
    liveDevices().remove(this);
    safeRelease(_frameBuffer);
    _frameBuffer = nullptr;
    delete _currentState;
    delete _nextState;
    // Each value buffer was malloc'd by storeNewUniform.
    for (Uniform& uniform : _uniformValues) {
        free(uniform.value);
    }
    _uniformSlots.clear();
    _uniformValues.clear();
}

// Fixed GL defaults: no blending, back faces culled, depth and stencil tests off with depth writes
// off, full colour mask, no scissor test.
void DeviceGraphics::writeResetState() {
    gl().Disable(GL_BLEND);
    gl().BlendFunc(GL_ONE, GL_ZERO);
    gl().BlendEquation(GL_FUNC_ADD);
    gl().BlendColor(1, 1, 1, 1);
    gl().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl().Enable(GL_CULL_FACE);
    gl().CullFace(GL_BACK);
    gl().Disable(GL_DEPTH_TEST);
    gl().DepthFunc(GL_LESS);
    gl().DepthMask(GL_FALSE);
    gl().Disable(GL_POLYGON_OFFSET_FILL);
    gl().DepthRange(0, 1);
    gl().Disable(GL_STENCIL_TEST);
    gl().StencilFunc(GL_ALWAYS, 0, 0xFF);
    gl().StencilMask(0xFF);
    gl().StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gl().ClearDepth(1);
    gl().ClearColor(0, 0, 0, 0);
    gl().ClearStencil(0);
    gl().Disable(GL_SCISSOR_TEST);
}

// Used after GL was changed outside the device. GL returns to the defaults and _currentState is
// reset, so the next draw writes everything that differs from a reset state.
void DeviceGraphics::resyncAfterOutsideCalls() {
    _outsideCallsSeen = GLStateCache::outsideCallsMark();
    writeResetState();
    _currentState->reset();
    // Every attribute array off (the cache skips those it knows are off);
    // the next draw enables what its program reads.
    for (size_t i = 0; i < _enabledAttributes.size() && i < GLStateCache::kMaxVertexAttributes; ++i) {
        GLStateCache::disableVertexAttribArray(static_cast<GLuint>(i));
        _enabledAttributes[i] = 0;
    }
    _enabledAttributeCount = 0;
    // The cached rects become -1, so a later setViewport or setScissor with other values reaches
    // GL.
    _vx = _vy = _vw = _vh = -1;
    _sx = _sy = _sw = _sh = -1;
    // Rebinds the frame buffer this device holds, or the window's if it holds none.
    gl().BindFramebuffer(GL_FRAMEBUFFER, _frameBuffer ? _frameBuffer->getHandle() : getDefaultFrameBuffer());
}

// --- state setters -----------------------------------------------------------


void DeviceGraphics::setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Packs RGBA into one word with red highest: (255, 128, 0, 255) gives 0xFF8000FF, which
    // sendBlendColor unpacks.
    _nextState->blendColor = (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) |
                             (static_cast<uint32_t>(b) << 8) | a;
}

void DeviceGraphics::setBlendEquation(uint16_t eq) {
    // With separation off, commit uses BlendFunc and BlendEquation, which read only blendSrc,
    // blendDst and blendEq.
    _nextState->blendSeparation = false;
    _nextState->blendEq = eq;
}

void DeviceGraphics::setBlendEquationSeparate(uint16_t eq, uint16_t alphaEq) {
    _nextState->blendSeparation = true;
    _nextState->blendEq = eq;
    _nextState->blendAlphaEq = alphaEq;
}

void DeviceGraphics::setBlendFuncSeparate(uint16_t src, uint16_t dst, uint16_t srcAlpha,
                                          uint16_t dstAlpha) {
    // Separate factors switch commit to the separate GL calls, which also send blendEq and
    // blendAlphaEq.
    _nextState->blendSeparation = true;
    _nextState->blendSrc = src;
    _nextState->blendDst = dst;
    _nextState->blendSrcAlpha = srcAlpha;
    _nextState->blendDstAlpha = dstAlpha;
}


void DeviceGraphics::setStencilFunc(uint16_t func, int32_t ref, uint32_t mask) {
    GraphicsState& s = *_nextState;
    // Both faces get the same values and separation is off, so commit uses the single-face GL
    // calls that read the front fields.
    s.stencilSeparation = false;
    s.stencilFuncFront = s.stencilFuncBack = func;
    s.stencilRefFront = s.stencilRefBack = ref;
    s.stencilMaskFront = s.stencilMaskBack = mask;
}

void DeviceGraphics::setStencilFuncFront(uint16_t func, int32_t ref, uint32_t mask) {
    GraphicsState& s = *_nextState;
    // Setting one face turns separation on, and the other face keeps what it had.
    s.stencilSeparation = true;
    s.stencilFuncFront = func;
    s.stencilRefFront = ref;
    s.stencilMaskFront = mask;
}

void DeviceGraphics::setStencilFuncBack(uint16_t func, int32_t ref, uint32_t mask) {
    GraphicsState& s = *_nextState;
    s.stencilSeparation = true;
    s.stencilFuncBack = func;
    s.stencilRefBack = ref;
    s.stencilMaskBack = mask;
}

void DeviceGraphics::setStencilOp(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                                  uint32_t writeMask) {
    GraphicsState& s = *_nextState;
    // Writes both faces and leaves the separation flag as it was, so it works with either form of
    // setStencilFunc.
    s.stencilFailOpFront = s.stencilFailOpBack = failOp;
    s.stencilZFailOpFront = s.stencilZFailOpBack = zFailOp;
    s.stencilZPassOpFront = s.stencilZPassOpBack = zPassOp;
    s.stencilWriteMaskFront = s.stencilWriteMaskBack = writeMask;
}

void DeviceGraphics::setStencilOpFront(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                                       uint32_t writeMask) {
    GraphicsState& s = *_nextState;
    s.stencilSeparation = true;
    s.stencilFailOpFront = failOp;
    s.stencilZFailOpFront = zFailOp;
    s.stencilZPassOpFront = zPassOp;
    s.stencilWriteMaskFront = writeMask;
}

void DeviceGraphics::setStencilOpBack(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp,
                                      uint32_t writeMask) {
    GraphicsState& s = *_nextState;
    s.stencilSeparation = true;
    s.stencilFailOpBack = failOp;
    s.stencilZFailOpBack = zFailOp;
    s.stencilZPassOpBack = zPassOp;
    s.stencilWriteMaskBack = writeMask;
}

void DeviceGraphics::refuseStream(int stream) {
    gfxLog("W/renderer (%d): Vertex stream %d refused\n", __LINE__, stream);
}

// Says whether the slot is past the device's texture unit count or refused for another reason.
void DeviceGraphics::refuseTextureSlot(size_t nameHash, int slot) const {
    if (slot >= _caps.maxTextureUnits) {
        gfxLog("W/renderer (352): Can not set texture %zu at stage %d, max texture exceed: %d\n",
               nameHash, slot, _caps.maxTextureUnits);
    } else {
        gfxLog("W/renderer (%d): Can not set texture %zu at stage %d\n", __LINE__, nameHash, slot);
    }
}

void DeviceGraphics::setTextureArray(size_t nameHash, const std::vector<Texture*>& textures,
                                     const std::vector<int>& slots) {
    const size_t count = textures.size();
    // At most maxTextureUnits - 1 textures are accepted: with 16 units, 16 or more are refused,
    // and a cap of 0 or below refuses every call.
    if (count >= static_cast<size_t>(_caps.maxTextureUnits > 0 ? _caps.maxTextureUnits : 0)) {
        gfxLog("W/renderer (366): Can not set %d textures for %zu, max texture exceed: %d\n",
               static_cast<int>(count), nameHash, _caps.maxTextureUnits);
        return;
    }
    if (slots.size() < count) {
        gfxLog("W/renderer (%d): %d textures for %zu but only %d slots\n", __LINE__,
               static_cast<int>(count), nameHash, static_cast<int>(slots.size()));
        return;
    }
    // Every slot is checked before any is set, so a refused call leaves _nextState untouched.
    for (size_t i = 0; i < count; ++i) {
        if (slots[i] < 0 || slots[i] >= _caps.maxTextureUnits) {
            gfxLog("W/renderer (%d): Can not set texture %zu at stage %d\n", __LINE__, nameHash,
                   slots[i]);
            return;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        _nextState->setTexture(static_cast<size_t>(slots[i]), textures[i]);
    }
    // The uniform receives all of `slots`, including any entries past the texture count.
    setUniformiv(nameHash, slots.size(), slots.data());
}

// --- uniforms ------------------------------------------------------------------

DeviceGraphics::Uniform& DeviceGraphics::addUniform(size_t nameHash) {
    // Keeps the table at most half full. With 64 slots, 32 values fit; the 33rd gives 33 * 2 = 66
    // > 64, so the table doubles to 128 slots with shift 57 and mask 127, and every old entry is
    // probed into the new table.
    if ((_uniformValues.size() + 1) * 2 > _uniformSlots.size()) {
        std::vector<UniformSlot> old = std::move(_uniformSlots);
        const size_t slots = old.empty() ? kFirstUniformSlots : old.size() * 2;
        _uniformSlots.assign(slots, UniformSlot{});
        unsigned bits = 0;
        while ((size_t{1} << bits) < slots) ++bits;
        _uniformShift = 64 - bits;
        _uniformMask = slots - 1;
        const size_t mask = slots - 1;
        for (const UniformSlot& moved : old) {
            if (moved.uniform == nullptr) continue;
            size_t i = slotOf(moved.hash);
            while (_uniformSlots[i].uniform != nullptr) i = (i + 1) & mask;
            _uniformSlots[i] = moved;
        }
    }
    _uniformValues.emplace_back();
    Uniform* uniform = &_uniformValues.back();
    const size_t mask = _uniformSlots.size() - 1;
    // Probes for a free slot; in the code shown, addUniform is reached only for hashes findUniform
    // did not find.
    size_t i = slotOf(nameHash);
    while (_uniformSlots[i].uniform != nullptr) i = (i + 1) & mask;
    _uniformSlots[i] = UniformSlot{nameHash, uniform};
    // Programs matched against the old layout look their uniforms up again.
    _uniformLayout = ++s_uniformLayouts;
    return *uniform;
}

// Marks the value dirty, so the next draw sends it even to the program already in use.
void DeviceGraphics::storeNewUniform(size_t nameHash, const void* data, size_t bytes,
                                     UniformElementType type, size_t count) {
    Uniform* found = findUniform(nameHash);
    Uniform& uniform = found != nullptr ? *found : addUniform(nameHash);
    uniform.dirty = true;
    // The buffer is reused when the byte size matches; otherwise it is replaced by one of exactly
    // `bytes`, with at least 1 so a zero-byte value still has a buffer.
    if (uniform.value == nullptr || static_cast<size_t>(uniform.bytes) != bytes) {
        free(uniform.value);
        uniform.value = malloc(bytes > 0 ? bytes : 1);
        uniform.bytes = uniform.value != nullptr ? static_cast<int32_t>(bytes) : 0;
        if (uniform.value == nullptr) {
            gfxLog("W/renderer (%d): Uniform %zu value refused\n", __LINE__, nameHash);
            return;
        }
    }
    // Count and element type are updated on every store, also when the buffer is reused.
    uniform.count = static_cast<int32_t>(count);
    uniform.elementType = type;
    if (bytes > 0) {
        memcpy(uniform.value, data, bytes);
    }
}

// A matching stamp means the list was made for this table layout and for the
// program's current uniforms (`link` clears the stamp when they change).
inline void* const* DeviceGraphics::bindProgramUniforms(Program& program) {
    if (program._uniformValuesLayout != _uniformLayout) {
        matchProgramUniforms(program);
    }
    return program._uniformValues.data();
}

// Uniforms the device has no value for get null, and draw skips them.
void DeviceGraphics::matchProgramUniforms(Program& program) {
    const std::vector<Program::Uniform>& uniforms = program.getUniforms();
    program._uniformValues.resize(uniforms.size());
    for (size_t i = 0; i < uniforms.size(); ++i) {
        program._uniformValues[i] = findUniform(uniforms[i].hashName);
    }
    program._uniformValuesLayout = _uniformLayout;
}

// Likewise for the format serial (`link` clears it too).
inline const VertexFormat::Element* const* DeviceGraphics::bindProgramAttributes(
    Program& program, const VertexFormat& format) {
    if (program._attributeElementsFormat != format.getSerial()) {
        matchProgramAttributes(program, format);
    }
    return program._attributeElements.data();
}

// An attribute the format lacks gets null, which commitVertexBuffers logs and skips.
void DeviceGraphics::matchProgramAttributes(Program& program, const VertexFormat& format) {
    const std::vector<Program::Attribute>& attributes = program.getAttributes();
    program._attributeElements.resize(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i) {
        program._attributeElements[i] = format.getElement(attributes[i].hashName);
    }
    program._attributeElementsFormat = format.getSerial();
}

void DeviceGraphics::setUniform(size_t nameHash, const void* data, size_t bytes,
                                UniformElementType type, size_t count) {
    // Refuses a null pointer with a non-zero size, and sizes or counts that would not fit the
    // int32 fields of the stored value.
    if ((data == nullptr && bytes != 0) || bytes > INT32_MAX || count > INT32_MAX) {
        gfxLog("W/renderer (%d): Uniform %zu value refused\n", __LINE__, nameHash);
        return;
    }
    storeUniform(nameHash, data, bytes, type, count);
}

void DeviceGraphics::setUniformVec2(size_t nameHash, const Vec2& v) {
    setUniformf2(nameHash, v.x, v.y);
}
void DeviceGraphics::setUniformVec3(size_t nameHash, const Vec3& v) {
    setUniformf3(nameHash, v.x, v.y, v.z);
}
void DeviceGraphics::setUniformVec4(size_t nameHash, const Vec4& v) {
    setUniformf4(nameHash, v.x, v.y, v.z, v.w);
}
void DeviceGraphics::setUniformMat2(size_t nameHash, const float* m) {
    setUniform(nameHash, m, 4 * sizeof(float), UniformElementType::FLOAT);
}
void DeviceGraphics::setUniformMat3(size_t nameHash, const float* m) {
    setUniform(nameHash, m, 9 * sizeof(float), UniformElementType::FLOAT);
}
void DeviceGraphics::setUniformMat4(size_t nameHash, const Mat4& m) {
    // Goes to storeUniform directly with 16 floats and count 1, without setUniform's checks.
    storeUniform(nameHash, m.m, 16 * sizeof(float), UniformElementType::FLOAT, 1);
}
void DeviceGraphics::setUniformMat4(size_t nameHash, const float* m) {
    setUniform(nameHash, m, 16 * sizeof(float), UniformElementType::FLOAT);
}
void DeviceGraphics::setUniformfv(size_t nameHash, size_t count, const float* values) {
    // Stops count * 4 from passing INT32_MAX before the product is formed.
    if (count > INT32_MAX / sizeof(float)) {
        gfxLog("W/renderer (%d): Uniform %zu value refused\n", __LINE__, nameHash);
        return;
    }
    setUniform(nameHash, values, count * sizeof(float), UniformElementType::FLOAT, count);
}
void DeviceGraphics::setUniformiv(size_t nameHash, size_t count, const int32_t* values) {
    if (count > INT32_MAX / sizeof(int32_t)) {
        gfxLog("W/renderer (%d): Uniform %zu value refused\n", __LINE__, nameHash);
        return;
    }
    setUniform(nameHash, values, count * sizeof(int32_t), UniformElementType::INT, count);
}

// Null when the hash has no stored value.
const DeviceGraphics::Uniform* DeviceGraphics::getUniform(size_t nameHash) const {
    return findUniform(nameHash);
}

// --- immediate operations -----------------------------------------------------------

void DeviceGraphics::setViewport(int x, int y, int w, int h) {
    // Nothing reaches GL when enterGL refuses; a repeat of the cached rect costs no GL call.
    if (!enterGL()) {
        return;
    }
    if (_vx == x && _vy == y && _vw == w && _vh == h) {
        return;
    }
    _vx = x;
    _vy = y;
    _vw = w;
    _vh = h;
    GLStateCache::viewport(x, y, w, h);
}

// Sets only the rect; whether the scissor test is on does not change here.
void DeviceGraphics::setScissor(int x, int y, int w, int h) {
    if (!enterGL()) {
        return;
    }
    if (_sx == x && _sy == y && _sw == w && _sh == h) {
        return;
    }
    _sx = x;
    _sy = y;
    _sw = w;
    _sh = h;
    GLStateCache::scissor(x, y, w, h);
}

namespace {

void attach(GLenum attachment, RenderTarget* target) {
    // Texture2D targets attach at mip level 0; any other non-null target is attached as a render
    // buffer.
    if (auto* texture = dynamic_cast<Texture2D*>(target)) {
        gl().FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D,
                                  texture->getHandle(), 0);
    } else if (target != nullptr) {
        gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER,
                                     target->getHandle());
    }
}

}  // namespace

void DeviceGraphics::setFrameBuffer(FrameBuffer* frameBuffer) {
    if (!enterGL()) {
        return;
    }
    // Setting the held frame buffer again changes nothing, not even the viewport cache.
    if (frameBuffer == _frameBuffer) {
        return;
    }
    // With the viewport cache zeroed, the next setViewport with a non-empty rect reaches GL for
    // the new target.
    _vx = _vy = _vw = _vh = 0;
    // The old buffer is released before the new one is retained; the equality check above keeps
    // this from releasing the buffer being set.
    safeRelease(_frameBuffer);
    _frameBuffer = frameBuffer;
    if (frameBuffer == nullptr) {
        gl().BindFramebuffer(GL_FRAMEBUFFER, getDefaultFrameBuffer());
        return;
    }
    frameBuffer->retain();
    gl().BindFramebuffer(GL_FRAMEBUFFER, frameBuffer->getHandle());
    const std::vector<RenderTarget*>& colors = frameBuffer->getColorBuffers();
    for (size_t i = 0; i < colors.size(); ++i) {
        attach(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), colors[i]);
    }
    // Colour attachment points past the frame buffer's list are emptied, so no earlier colour
    // target stays attached to this GL frame buffer.
    for (int32_t i = static_cast<int32_t>(colors.size()); i < _caps.maxColorAttachments; ++i) {
        gl().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i),
                                  GL_TEXTURE_2D, 0, 0);
    }
    // Depth, stencil and depth-stencil buffers are attached only when present; absent ones are not
    // detached.
    if (frameBuffer->getDepthBuffer()) {
        attach(GL_DEPTH_ATTACHMENT, frameBuffer->getDepthBuffer());
    }
    if (frameBuffer->getStencilBuffer()) {
        attach(GL_STENCIL_ATTACHMENT, frameBuffer->getStencilBuffer());
    }
    if (frameBuffer->getDepthStencilBuffer()) {
        attach(GL_DEPTH_STENCIL_ATTACHMENT, frameBuffer->getDepthStencilBuffer());
    }
    const GLenum status = gl().CheckFramebufferStatus(GL_FRAMEBUFFER);
    // An incomplete frame buffer is logged but stays bound and held.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        gfxLog("E/renderer (127): Framebuffer status error: 0x%x\n", status);
    }
}

// Puts GL's stencil write mask back to _currentState's after clear forced it to all ones.
void DeviceGraphics::restoreStencilWriteMask() {
    const GraphicsState& c = *_currentState;
    if (c.stencilSeparation) {
        gl().StencilMaskSeparate(GL_FRONT, c.stencilWriteMaskFront);
        gl().StencilMaskSeparate(GL_BACK, c.stencilWriteMaskBack);
    } else {
        gl().StencilMask(c.stencilWriteMaskFront);
    }
}

// Bit 1 of flags clears colour, 2 depth and 4 stencil, so View's default of 3 clears colour and
// depth; a null colour clears to transparent black.
void DeviceGraphics::clear(uint8_t flags, const float* color, double depth, int32_t stencil) {
    if (!enterGL()) {
        return;
    }
    static const float kBlack[4] = {0, 0, 0, 0};
    if (color == nullptr) {
        color = kBlack;
    }
    GLbitfield mask = 0;
    if (flags & 1) {
        // The device always draws with every colour channel on; make sure the
        // clear does too.
        gl().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl().ClearColor(color[0], color[1], color[2], color[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2) {
        gl().ClearDepth(depth);
        // GL clears depth only through a writable depth mask; the test and the ALWAYS function are
        // set with it and restored below.
        gl().Enable(GL_DEPTH_TEST);
        gl().DepthMask(GL_TRUE);
        gl().DepthFunc(GL_ALWAYS);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & 4) {
        // Makes every stencil bit writable for the clear.
        gl().StencilMask(0xFFFFFFFFu);
        gl().ClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl().Clear(mask);

    // Afterwards, depth state returns to what _currentState records: the test turned off, or mask
    // and function restored where they differ from what the clear set.
    if (flags & 2) {
        const GraphicsState& c = *_currentState;
        if (!c.depthTest) {
            gl().Disable(GL_DEPTH_TEST);
        } else {
            if (!c.depthWrite) {
                gl().DepthMask(GL_FALSE);
            }
            if (c.depthFunc != GL_ALWAYS) {
                gl().DepthFunc(c.depthFunc);
            }
        }
    }
    if (flags & 4) {
        restoreStencilWriteMask();
    }
}

// Rebinds on whichever texture unit is active; a unit with no texture, or a negative unit, gets 2D
// texture 0.
void DeviceGraphics::restoreTexture(int unit) {
    if (!inService()) {
        return;  // GL is the device in service's
    }
    Texture* texture = unit >= 0 ? _currentState->getTexture(static_cast<size_t>(unit)) : nullptr;
    if (texture) {
        gl().BindTexture(texture->getTarget(), texture->getHandle());
    } else {
        gl().BindTexture(GL_TEXTURE_2D, 0);
    }
}

// Rebinds _currentState's index buffer, or 0 when it has none.
void DeviceGraphics::restoreIndexBuffer() {
    if (!inService()) {
        return;  // GL is the device in service's
    }
    IndexBuffer* buffer = _currentState->indexBuffer;
    GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->getHandle() : 0);
}

// --- draw --------------------------------------------------------------------------

void DeviceGraphics::sendBlendColor() {
    // Reverses the packing of setBlendColor: 0xFF8000FF gives (1, 128/255, 0, 1).
    const uint32_t c = _nextState->blendColor;
    gl().BlendColor(static_cast<float>((c >> 24) & 0xFF) / 255.0f,
                    static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                    static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(c & 0xFF) / 255.0f);
}

void DeviceGraphics::writeBlendFuncAndEquation() {
    const GraphicsState& n = *_nextState;
    if (n.blendSeparation) {
        gl().BlendFuncSeparate(n.blendSrc, n.blendDst, n.blendSrcAlpha, n.blendDstAlpha);
        gl().BlendEquationSeparate(n.blendEq, n.blendAlphaEq);
    } else {
        gl().BlendFunc(n.blendSrc, n.blendDst);
        gl().BlendEquation(n.blendEq);
    }
}

[[gnu::always_inline]] inline void DeviceGraphics::commitBlendStates() {
    const GraphicsState& n = *_nextState;
    const GraphicsState& c = *_currentState;
    // Turning blending off writes nothing else; turning it on writes function and equation in
    // full, and the blend colour only when the colour factors use the constant colour.
    if (c.blend != n.blend) {
        if (!n.blend) {
            gl().Disable(GL_BLEND);
            return;
        }
        gl().Enable(GL_BLEND);
        if (n.blendSrc == GL_CONSTANT_COLOR || n.blendSrc == GL_ONE_MINUS_CONSTANT_COLOR ||
            n.blendDst == GL_CONSTANT_COLOR || n.blendDst == GL_ONE_MINUS_CONSTANT_COLOR) {
            sendBlendColor();
        }
        writeBlendFuncAndEquation();
        return;
    }
    if (!n.blend) {
        return;
    }
    // With blending on in both states, each part is written only when it differs.
    if (c.blendColor != n.blendColor) {
        sendBlendColor();
    }
    // Switching between separate and joint calls rewrites function and equation together.
    if (c.blendSeparation != n.blendSeparation) {
        writeBlendFuncAndEquation();
        return;
    }
    if (n.blendSeparation) {
        if (c.blendSrc != n.blendSrc || c.blendDst != n.blendDst ||
            c.blendSrcAlpha != n.blendSrcAlpha || c.blendDstAlpha != n.blendDstAlpha) {
            gl().BlendFuncSeparate(n.blendSrc, n.blendDst, n.blendSrcAlpha, n.blendDstAlpha);
        }
        if (c.blendEq != n.blendEq || c.blendAlphaEq != n.blendAlphaEq) {
            gl().BlendEquationSeparate(n.blendEq, n.blendAlphaEq);
        }
    } else {
        if (c.blendSrc != n.blendSrc || c.blendDst != n.blendDst) {
            gl().BlendFunc(n.blendSrc, n.blendDst);
        }
        if (c.blendEq != n.blendEq) {
            gl().BlendEquation(n.blendEq);
        }
    }
}

inline void DeviceGraphics::commitDepthStates() {
    GraphicsState& n = *_nextState;
    const GraphicsState& c = *_currentState;
    // Turning the test on also writes function and mask; turning it off writes nothing more.
    if (c.depthTest != n.depthTest) {
        if (!n.depthTest) {
            gl().Disable(GL_DEPTH_TEST);
            return;
        }
        gl().Enable(GL_DEPTH_TEST);
        gl().DepthFunc(n.depthFunc);
        gl().DepthMask(n.depthWrite ? GL_TRUE : GL_FALSE);
        return;
    }
    if (c.depthWrite != n.depthWrite) {
        gl().DepthMask(n.depthWrite ? GL_TRUE : GL_FALSE);
    }
    // _nextState itself is changed here, so after the swap _currentState records the test as on
    // with ALWAYS, matching GL.
    if (!n.depthTest) {
        if (n.depthWrite) {
            // Writing depth needs the test on.
            n.depthTest = true;
            n.depthFunc = GL_ALWAYS;
            gl().Enable(GL_DEPTH_TEST);
            gl().DepthFunc(GL_ALWAYS);
        }
        return;
    }
    if (c.depthFunc != n.depthFunc) {
        gl().DepthFunc(n.depthFunc);
    }
}

// Writes every stencil value for the face layout in use.
void DeviceGraphics::writeStencilState() {
    const GraphicsState& n = *_nextState;
    if (n.stencilSeparation) {
        gl().StencilFuncSeparate(GL_FRONT, n.stencilFuncFront, n.stencilRefFront,
                                 n.stencilMaskFront);
        gl().StencilMaskSeparate(GL_FRONT, n.stencilWriteMaskFront);
        gl().StencilOpSeparate(GL_FRONT, n.stencilFailOpFront, n.stencilZFailOpFront,
                               n.stencilZPassOpFront);
        gl().StencilFuncSeparate(GL_BACK, n.stencilFuncBack, n.stencilRefBack, n.stencilMaskBack);
        gl().StencilMaskSeparate(GL_BACK, n.stencilWriteMaskBack);
        gl().StencilOpSeparate(GL_BACK, n.stencilFailOpBack, n.stencilZFailOpBack,
                               n.stencilZPassOpBack);
    } else {
        gl().StencilFunc(n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        gl().StencilMask(n.stencilWriteMaskFront);
        gl().StencilOp(n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
    }
}

[[gnu::always_inline]] inline void DeviceGraphics::commitStencilStates() {
    const GraphicsState& n = *_nextState;
    const GraphicsState& c = *_currentState;
    // Toggling the test writes the whole stencil state, even when turning it off, before
    // disabling; GL's stencil values then match _nextState once the swap makes it current.
    if (c.stencilTest != n.stencilTest) {
        if (n.stencilTest) {
            gl().Enable(GL_STENCIL_TEST);
        }
        writeStencilState();
        if (!n.stencilTest) {
            gl().Disable(GL_STENCIL_TEST);
        }
        return;
    }
    if (!n.stencilTest) {
        return;
    }
    // A change between joint and separate faces rewrites everything.
    if (c.stencilSeparation != n.stencilSeparation) {
        writeStencilState();
        return;
    }
    // Front values are compared in groups, so each GL call is sent only when its own values
    // differ.
    const bool frontFunc = c.stencilFuncFront != n.stencilFuncFront ||
                           c.stencilRefFront != n.stencilRefFront ||
                           c.stencilMaskFront != n.stencilMaskFront;
    const bool frontMask = c.stencilWriteMaskFront != n.stencilWriteMaskFront;
    const bool frontOp = c.stencilFailOpFront != n.stencilFailOpFront ||
                         c.stencilZFailOpFront != n.stencilZFailOpFront ||
                         c.stencilZPassOpFront != n.stencilZPassOpFront;
    if (!n.stencilSeparation) {
        if (frontFunc) {
            gl().StencilFunc(n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        }
        if (frontMask) {
            gl().StencilMask(n.stencilWriteMaskFront);
        }
        if (frontOp) {
            gl().StencilOp(n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
        }
        return;
    }
    // With separate faces, front and back are checked and written independently.
    if (frontFunc) {
        gl().StencilFuncSeparate(GL_FRONT, n.stencilFuncFront, n.stencilRefFront,
                                 n.stencilMaskFront);
    }
    if (frontMask) {
        gl().StencilMaskSeparate(GL_FRONT, n.stencilWriteMaskFront);
    }
    if (frontOp) {
        gl().StencilOpSeparate(GL_FRONT, n.stencilFailOpFront, n.stencilZFailOpFront,
                               n.stencilZPassOpFront);
    }
    if (c.stencilFuncBack != n.stencilFuncBack || c.stencilRefBack != n.stencilRefBack ||
        c.stencilMaskBack != n.stencilMaskBack) {
        gl().StencilFuncSeparate(GL_BACK, n.stencilFuncBack, n.stencilRefBack, n.stencilMaskBack);
    }
    if (c.stencilWriteMaskBack != n.stencilWriteMaskBack) {
        gl().StencilMaskSeparate(GL_BACK, n.stencilWriteMaskBack);
    }
    if (c.stencilFailOpBack != n.stencilFailOpBack ||
        c.stencilZFailOpBack != n.stencilZFailOpBack ||
        c.stencilZPassOpBack != n.stencilZPassOpBack) {
        gl().StencilOpSeparate(GL_BACK, n.stencilFailOpBack, n.stencilZFailOpBack,
                               n.stencilZPassOpBack);
    }
}

inline void DeviceGraphics::commitCullMode() {
    const GraphicsState& n = *_nextState;
    if (_currentState->cullMode == n.cullMode) {
        return;
    }
    // cullMode 0 means no culling; any other value is passed to CullFace as the face to cull.
    if (n.cullMode != 0) {
        gl().Enable(GL_CULL_FACE);
        gl().CullFace(n.cullMode);
    } else {
        gl().Disable(GL_CULL_FACE);
    }
}

void DeviceGraphics::commitVertexBuffers() {
    const GraphicsState& n = *_nextState;
    const GraphicsState& c = *_currentState;
    // maxStream -1 means no vertex buffer was set for this draw.
    if (n.maxStream == -1) {
        gfxLog("W/renderer (1014): VertexBuffer not assigned, please call setVertexBuffer before "
               "every draw.\n");
        return;
    }
    // With the same program and identical buffers and offsets on every stream, the attribute
    // pointers already set stay valid.
    if (c.maxStream == n.maxStream && c.program == n.program) {
        bool same = true;
        for (int32_t s = 0; s <= n.maxStream && same; ++s) {
            const size_t i = static_cast<size_t>(s);
            same = c.getVertexBuffer(i) == n.getVertexBuffer(i) &&
                   c.getVertexBufferOffset(i) == n.getVertexBufferOffset(i);
        }
        if (same) {
            return;
        }
    }
    // A location is wanted by this pass when its entry holds the pass number,
    // so the scratch vector needs no clearing between passes.
    if (++_attributePass <= 0) {
        std::fill(_newAttributes.begin(), _newAttributes.end(), 0);
        _attributePass = 1;
    }
    const int32_t pass = _attributePass;
    size_t wantedAttributes = 0;
    const int32_t maxAttributes = static_cast<int32_t>(_enabledAttributes.size());
    for (int32_t s = 0; s <= n.maxStream; ++s) {
        const size_t stream = static_cast<size_t>(s);
        VertexBuffer* buffer = n.getVertexBuffer(stream);
        if (buffer == nullptr) {
            continue;
        }
        GLStateCache::bindBuffer(GL_ARRAY_BUFFER, buffer->getHandle());
        VertexFormat* format = buffer->getFormat();
        const int32_t start = n.getVertexBufferOffset(stream);
        // The element lookup is cached on the program per format serial, so it runs again only
        // when the format changes.
        const VertexFormat::Element* const* elements =
            format ? bindProgramAttributes(*n.program, *format) : nullptr;
        const Program::Attribute* programAttributes = n.program->getAttributes().data();
        const size_t attributeCount = n.program->getAttributes().size();
        for (size_t a = 0; a < attributeCount; ++a) {
            const Program::Attribute& attribute = programAttributes[a];
            const VertexFormat::Element* element = elements ? elements[a] : nullptr;
            // An attribute missing from the format, or one whose type is 0, is logged and left
            // unset.
            if (element == nullptr || element->type == 0) {
                gfxLog("W/renderer (1058): Can not find vertex attribute: %s\n",
                       attribute.name.c_str());
                continue;
            }
            const int32_t location = attribute.location;
            // Locations outside the device's attribute count are skipped.
            if (location < 0 || location >= maxAttributes) {
                continue;
            }
            const size_t loc = static_cast<size_t>(location);
            if (_enabledAttributes[loc] == 0) {
                GLStateCache::enableVertexAttribArray(static_cast<GLuint>(location));
                _enabledAttributes[loc] = 1;
                ++_enabledAttributeCount;
            }
            // Each location is counted once, even when several streams feed it.
            if (_newAttributes[loc] != pass) {
                _newAttributes[loc] = pass;
                ++wantedAttributes;
            }
            // Byte offset into the bound buffer: the element's offset plus `start` vertices of
            // `stride` bytes, so offset 12, start 100 and stride 24 give 12 + 2400 = 2412.
            const uintptr_t offset =
                element->offset + static_cast<uintptr_t>(static_cast<int64_t>(start) *
                                                         static_cast<int64_t>(element->stride));
            GLStateCache::vertexAttribPointer(static_cast<GLuint>(location),
                                              static_cast<GLint>(element->num), element->type,
                                              element->normalize ? GL_TRUE : GL_FALSE,
                                              static_cast<GLsizei>(element->stride), offset);
        }
    }
    // Every wanted location is enabled by now, so equal counts mean equal
    // sets and nothing to disable.
    if (wantedAttributes == _enabledAttributeCount) {
        return;
    }
    // Switches off every enabled location this pass did not want.
    for (size_t i = 0; i < _enabledAttributes.size(); ++i) {
        if (_enabledAttributes[i] != 0 && _newAttributes[i] != pass) {
            GLStateCache::disableVertexAttribArray(static_cast<GLuint>(i));
            _enabledAttributes[i] = 0;
            --_enabledAttributeCount;
        }
    }
}

inline void DeviceGraphics::commitTextures() {
    const GraphicsState& n = *_nextState;
    const GraphicsState& c = *_currentState;
    // Units past the ones the draw set are all null.
    for (size_t i = 0; i < n.textureUnitsInUse(); ++i) {
        Texture* texture = n.textureUnits[i];
        // A null unit keeps whatever GL already has bound there.
        if (texture == nullptr) {
            continue;
        }
        if (i < c.textureUnits.size() && c.textureUnits[i] == texture) {
            continue;
        }
        // Selects the unit before binding; the active unit is left at the last one bound.
        gl().ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        gl().BindTexture(texture->getTarget(), texture->getHandle());
    }
}

bool DeviceGraphics::drawable(int base, int count) const {
    const GraphicsState& n = *_nextState;
    // Negative base or count is refused before any sizes are computed.
    if (base < 0 || count < 0) {
        gfxLog("W/renderer (%d): Draw of %d from %d refused\n", __LINE__, count, base);
        return false;
    }
    if (n.indexBuffer != nullptr) {
        const IndexBuffer& indices = *n.indexBuffer;
        if (indices.getHandle() == 0) {
            gfxLog("W/renderer (%d): Draw with an index buffer without GL buffer skipped.\n",
                   __LINE__);
            return false;
        }
        // The offset steps by the buffer's bytes per index; GL reads indices
        // of the index type's size.
        const uint64_t needed =
            static_cast<uint64_t>(base) * indices.getBytesPerIndex() +
            static_cast<uint64_t>(count) * IndexBuffer::bytesOfIndexFormat(indices.getFormat());
        // Base 6 at 2 bytes per index with 12 two-byte indices needs 12 + 24 = 36 bytes.
        if (needed > indices.getBytes()) {
            gfxLog("W/renderer (%d): Draw of %d indices from %d refused: the index buffer holds "
                   "%u bytes\n",
                   __LINE__, count, base, indices.getBytes());
            return false;
        }
    }
    for (size_t s = 0; s < n.vertexBuffersInUse(); ++s) {
        const VertexBuffer* buffer = n.getVertexBuffer(s);
        if (buffer == nullptr) {
            continue;
        }
        if (buffer->getHandle() == 0) {
            gfxLog("W/renderer (%d): Draw with a vertex buffer without GL buffer skipped.\n",
                   __LINE__);
            return false;
        }
        const VertexFormat* format = buffer->getFormat();
        const int32_t start = n.getVertexBufferOffset(s);
        // Indexed draws, and streams without a sized format, skip the vertex check because base
        // and count do not say which vertices are read.
        if (n.indexBuffer != nullptr || format == nullptr || format->getBytes() == 0) {
            continue;
        }
        // Without indices the draw reads vertices start + base .. + count.
        const uint64_t last = static_cast<uint64_t>(start < 0 ? 0 : start) +
                              static_cast<uint64_t>(base) + static_cast<uint64_t>(count);
        // Start 10, base 0, count 30 and 20-byte vertices need 40 * 20 = 800 bytes; a negative
        // start is refused.
        if (start < 0 || last * format->getBytes() > buffer->getBytes()) {
            gfxLog("W/renderer (%d): Draw of %d vertices from %d refused: stream %zu holds %u "
                   "bytes\n",
                   __LINE__, count, base, s, buffer->getBytes());
            return false;
        }
    }
    return true;
}

void DeviceGraphics::draw(int base, int count) {
    GraphicsState& n = *_nextState;
    // Every refusal resets _nextState, so the settings of a refused draw do not carry into the
    // next one.
    if (!enterGL()) {
        n.reset();
        return;
    }
    if (n.program == nullptr) {
        gfxLog("W/renderer (%d): Draw without a program skipped.\n", __LINE__);
        n.reset();
        return;
    }
    if (!drawable(base, count)) {
        n.reset();
        return;
    }
    // Fixed-function state goes first; commitDepthStates may adjust _nextState, and the swap keeps
    // that change.
    commitBlendStates();
    commitDepthStates();
    commitStencilStates();
    commitCullMode();
    commitVertexBuffers();

    // Compared with _currentState rather than with GL, so the binding is sent only when it
    // changes.
    if (n.indexBuffer != _currentState->indexBuffer) {
        GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                                 n.indexBuffer ? n.indexBuffer->getHandle() : 0);
    }

    bool programChanged = false;
    // A different program counts as changed even when it is unlinked and was not bound, so all of
    // its values are sent.
    if (n.program != _currentState->program) {
        if (n.program->isLinked()) {
            GLStateCache::useProgram(n.program->getHandle());
        } else {
            gfxLog("W/renderer (406): Failed to use program: has not linked yet.\n");
        }
        programChanged = true;
    }

    commitTextures();

    // Bounds read once: the GL calls below cannot change the program's table.
    void* const* values = bindProgramUniforms(*n.program);
    const Program::Uniform* programUniforms = n.program->getUniforms().data();
    const size_t uniformCount = n.program->getUniforms().size();
    // A new program gets every value it has; the same one only the dirty ones.
    for (size_t i = 0; i < uniformCount; ++i) {
        Uniform* value = static_cast<Uniform*>(values[i]);
        // Dirty flags are cleared as values are sent; a dirty value this program does not use
        // stays dirty for a later program.
        if (value == nullptr || !(programChanged || value->dirty)) {
            continue;
        }
        value->dirty = false;
        programUniforms[i].setUniform(value->value, value->elementType,
                                      static_cast<size_t>(value->count),
                                      static_cast<size_t>(value->bytes));
    }

    if (n.indexBuffer) {
        // Byte offset of the first index is base times bytes per index, so base 6 at 2 bytes gives
        // 12.
        const uintptr_t offset = static_cast<uintptr_t>(static_cast<int64_t>(base)) *
                                 n.indexBuffer->getBytesPerIndex();
        gl().DrawElements(n.primitiveType, count, n.indexBuffer->getFormat(),
                          reinterpret_cast<const void*>(offset));
    } else {
        gl().DrawArrays(n.primitiveType, base, count);
    }

    ++_drawCalls;
    // The committed state becomes current, and the old current is reset and reused as the next, so
    // the setters must be called again before every draw.
    std::swap(_currentState, _nextState);
    _nextState->reset();
}

}  // namespace renderer
}  // namespace tarvo2d
