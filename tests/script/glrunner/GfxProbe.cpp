/*
 * Script global functions for graphics tests. They check reference counts and keep native objects
 * alive beyond their script objects. They also read back vertex formats, buffer data, frame buffer
 * attachments, the device's pending state and stored uniforms. Others read pixels, depth, stencil
 * and textures straight from OpenGL. `holdNative` retains an object into the shared `s_held` table
 * and returns its slot index. `heldRefCount`, `releaseHeld` and `rewrapHeld` then work on that
 * slot. Most functions quietly return undefined on bad arguments instead of failing the call.
 */
#include "GfxProbe.h"

#include "renderer/core/ForwardRenderer.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <GL/glew.h>

#include <vector>

using tarvo2d::Ref;
using tarvo2d::renderer::DeviceGraphics;
using tarvo2d::renderer::FrameBuffer;
using tarvo2d::renderer::GraphicsHandle;
using tarvo2d::renderer::IndexBuffer;
using tarvo2d::renderer::RenderTarget;
using tarvo2d::renderer::Texture2D;
using tarvo2d::renderer::VertexBuffer;
using tarvo2d::renderer::VertexFormat;

namespace gfxprobe {
namespace {

// The native object behind a gfx script object, as a Ref (class-checked).
Ref* refOf(const se::Value& v) {
    // Each kind is tried in turn, and the first conversion that gives a non-null pointer wins.
    // Anything else, such as a number or a plain object, gives nullptr.
    GraphicsHandle* handle = nullptr;
    if (scriptValueToNativePtr(v, &handle) && handle != nullptr) {
        return handle;
    }
    VertexFormat* format = nullptr;
    if (scriptValueToNativePtr(v, &format) && format != nullptr) {
        return format;
    }
    DeviceGraphics* device = nullptr;
    if (scriptValueToNativePtr(v, &device) && device != nullptr) {
        return device;
    }
    return nullptr;
}

// `ref` is what was retained. `handle` or `format` keeps the typed pointer so `rewrapHeld` can
// pick the script class. Both stay null for a DeviceGraphics.
struct Held {
    Ref* ref = nullptr;
    GraphicsHandle* handle = nullptr;
    VertexFormat* format = nullptr;
};
// Entries are cleared but never removed, so slot indices stay valid for the whole process.
std::vector<Held> s_held;

bool js_probe_nativeRefCount(se::CallState& s) {
    // Gives -1 when the argument count is not 1 or the value is none of the three kinds.
    Ref* ref = s.args().size() == 1 ? refOf(s.args()[0]) : nullptr;
    s.rval().setInt32(ref != nullptr ? ref->getReferenceCount() : -1);
    return true;
}

// holdNative(obj): retains the native object; returns its slot.
bool js_probe_holdNative(se::CallState& s) {
    // A wrong argument count fails the call. An unsupported value gives -1 instead.
    if (s.args().size() != 1) {
        return false;
    }
    Held held;
    held.ref = refOf(s.args()[0]);
    if (held.ref == nullptr) {
        s.rval().setInt32(-1);
        return true;
    }
    // Both conversions are tried. Only the one matching the object's class fills its field.
    scriptValueToNativePtr(s.args()[0], &held.handle);
    scriptValueToNativePtr(s.args()[0], &held.format);
    // This extra retain keeps the native object alive after its script object is collected. The
    // slot is the new last index: the third hold returns 2.
    held.ref->retain();
    s_held.push_back(held);
    s.rval().setInt32(static_cast<int32_t>(s_held.size() - 1));
    return true;
}

Held* heldAt(se::CallState& s) {
    int32_t index = -1;
    // Valid only for an integer first argument inside the table whose slot has not been released.
    if (s.args().empty() || !seval_to_int32(s.args()[0], &index) || index < 0 ||
        static_cast<size_t>(index) >= s_held.size() || s_held[index].ref == nullptr) {
        return nullptr;
    }
    return &s_held[index];
}

bool js_probe_heldRefCount(se::CallState& s) {
    Held* held = heldAt(s);
    s.rval().setInt32(held != nullptr ? held->ref->getReferenceCount() : -1);
    return true;
}

bool js_probe_releaseHeld(se::CallState& s) {
    Held* held = heldAt(s);
    if (held != nullptr) {
        // Undoes the retain from `holdNative`. The cleared slot makes a repeat release a no-op and
        // `heldRefCount` return -1.
        held->ref->release();
        *held = Held{};
    }
    return true;
}

// rewrapHeld(slot): the script object of the held native object (its
// existing one, or a new one of the class of its dynamic type).
bool js_probe_rewrapHeld(se::CallState& s) {
    Held* held = heldAt(s);
    // An invalid slot leaves the return value undefined.
    if (held == nullptr) {
        return true;
    }
    if (held->handle != nullptr) {
        return nativePtrToScriptValue(held->handle, &s.rval());
    }
    return nativePtrToScriptValue(held->format, &s.rval());
}

void setNumber(se::Object* obj, const char* key, double value) { obj->setProperty(key, se::Value(value)); }

bool js_probe_vertexFormatLayout(se::CallState& s) {
    VertexFormat* format = nullptr;
    if (s.args().size() != 1 || !scriptValueToNativePtr(s.args()[0], &format) || format == nullptr) {
        return true;
    }
    se::RootedObject result(se::Object::createPlainObject());
    se::RootedObject elements(se::Object::createArrayObject(0));
    uint32_t i = 0;
    // Elements follow `getNames` order and are looked up by hashed name. Names without an element
    // are skipped, and `i` counts only the written ones, so the array has no holes.
    for (const std::string& name : format->getNames()) {
        const VertexFormat::Element* element = format->getElement(tarvo2d::renderer::hashName(name));
        if (element == nullptr) {
            continue;
        }
        se::RootedObject e(se::Object::createPlainObject());
        e->setProperty("name", se::Value(element->name));
        setNumber(e.get(), "offset", element->offset);
        setNumber(e.get(), "num", element->num);
        setNumber(e.get(), "type", element->type);
        setNumber(e.get(), "stride", element->stride);
        e->setProperty("normalize", se::Value(element->normalize));
        elements->setArrayElement(i++, se::Value(e.get()));
    }
    result->setProperty("elements", se::Value(elements.get()));
    setNumber(result.get(), "bytes", format->getBytes());
    s.rval().setObject(result.get());
    return true;
}

// vertexBufferFormat(vb): the script object of the buffer's format.
bool js_probe_vertexBufferFormat(se::CallState& s) {
    VertexBuffer* buffer = nullptr;
    if (s.args().size() != 1 || !scriptValueToNativePtr(s.args()[0], &buffer) || buffer == nullptr) {
        return true;
    }
    return nativePtrToScriptValue(buffer->getFormat(), &s.rval());
}

// bufferData(buffer): the byte count its data callback gives, -1 for none.
bool js_probe_bufferData(se::CallState& s) {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    size_t bytes = 0;
    uint8_t* data = nullptr;
    bool has = false;
    if (s.args().size() == 1 && scriptValueToNativePtr(s.args()[0], &vb) && vb != nullptr) {
        // `has` checks that a callback is set before it is called. The result is -1 when there is
        // no callback, when the callback returns null data or when the value is neither buffer
        // type. Otherwise it is the byte count the callback reports.
        has = static_cast<bool>(vb->getDataCallback());
        data = has ? vb->getDataCallback()(&bytes) : nullptr;
    } else if (s.args().size() == 1 && scriptValueToNativePtr(s.args()[0], &ib) && ib != nullptr) {
        has = static_cast<bool>(ib->getDataCallback());
        data = has ? ib->getDataCallback()(&bytes) : nullptr;
    }
    s.rval().setInt32(data != nullptr ? static_cast<int32_t>(bytes) : -1);
    return true;
}

bool js_probe_frameBufferAttachments(se::CallState& s) {
    FrameBuffer* fb = nullptr;
    if (s.args().size() != 1 || !scriptValueToNativePtr(s.args()[0], &fb) || fb == nullptr) {
        return true;
    }
    se::RootedObject result(se::Object::createPlainObject());
    se::RootedObject colors(se::Object::createArrayObject(0));
    uint32_t i = 0;
    // Color buffers keep their `getColorBuffers` order. `v` below is reused, each conversion
    // overwriting the last before it is stored.
    for (RenderTarget* target : fb->getColorBuffers()) {
        se::Value v;
        nativePtrToScriptValue(target, &v);
        colors->setArrayElement(i++, v);
    }
    result->setProperty("colors", se::Value(colors.get()));
    se::Value v;
    nativePtrToScriptValue(fb->getDepthBuffer(), &v);
    result->setProperty("depth", v);
    nativePtrToScriptValue(fb->getStencilBuffer(), &v);
    result->setProperty("stencil", v);
    nativePtrToScriptValue(fb->getDepthStencilBuffer(), &v);
    result->setProperty("depthStencil", v);
    s.rval().setObject(result.get());
    return true;
}

// deviceState(): what the next draw asks for.
bool js_probe_deviceState(se::CallState& s) {
    DeviceGraphics* device = DeviceGraphics::getInstance();
    // The fields come from `getNextState`, copied as numbers or booleans. Buffers and offsets
    // become arrays by stream index.
    const auto& st = device->getNextState();
    se::RootedObject r(se::Object::createPlainObject());
    setNumber(r.get(), "blendColor", st.blendColor);
    setNumber(r.get(), "blendEq", st.blendEq);
    setNumber(r.get(), "blendAlphaEq", st.blendAlphaEq);
    setNumber(r.get(), "blendSrc", st.blendSrc);
    setNumber(r.get(), "blendDst", st.blendDst);
    setNumber(r.get(), "blendSrcAlpha", st.blendSrcAlpha);
    setNumber(r.get(), "blendDstAlpha", st.blendDstAlpha);
    r->setProperty("blend", se::Value(st.blend));
    r->setProperty("depthTest", se::Value(st.depthTest));
    r->setProperty("depthWrite", se::Value(st.depthWrite));
    r->setProperty("stencilTest", se::Value(st.stencilTest));
    setNumber(r.get(), "depthFunc", st.depthFunc);
    setNumber(r.get(), "cullMode", st.cullMode);
    setNumber(r.get(), "primitiveType", st.primitiveType);
    setNumber(r.get(), "stencilFuncFront", st.stencilFuncFront);
    setNumber(r.get(), "stencilRefFront", st.stencilRefFront);
    setNumber(r.get(), "stencilMaskFront", st.stencilMaskFront);
    setNumber(r.get(), "stencilFuncBack", st.stencilFuncBack);
    setNumber(r.get(), "stencilFailOpFront", st.stencilFailOpFront);
    setNumber(r.get(), "stencilWriteMaskBack", st.stencilWriteMaskBack);
    setNumber(r.get(), "maxStream", st.maxStream);
    se::RootedObject buffers(se::Object::createArrayObject(0));
    for (size_t i = 0; i < st.vertexBuffers.size(); ++i) {
        se::Value v;
        nativePtrToScriptValue(st.vertexBuffers[i], &v);
        buffers->setArrayElement(static_cast<uint32_t>(i), v);
    }
    r->setProperty("vertexBuffers", se::Value(buffers.get()));
    se::RootedObject offsets(se::Object::createArrayObject(0));
    for (size_t i = 0; i < st.vertexBufferOffsets.size(); ++i) {
        offsets->setArrayElement(static_cast<uint32_t>(i), se::Value(st.vertexBufferOffsets[i]));
    }
    r->setProperty("vertexBufferOffsets", se::Value(offsets.get()));
    se::Value v;
    nativePtrToScriptValue(st.indexBuffer, &v);
    r->setProperty("indexBuffer", v);
    nativePtrToScriptValue(st.program, &v);
    r->setProperty("program", v);
    nativePtrToScriptValue(device->getFrameBuffer(), &v);
    r->setProperty("frameBuffer", v);
    s.rval().setObject(r.get());
    return true;
}

// uniformValue(name): {type, bytes, count, values} of the stored value, or null.
bool js_probe_uniformValue(se::CallState& s) {
    std::string name;
    if (s.args().size() != 1 || !seval_to_std_string(s.args()[0], &name)) {
        return true;
    }
    // Names are hashed with `hashName`, the same as the vertex format lookup.
    const DeviceGraphics::Uniform* u = DeviceGraphics::getInstance()->getUniform(tarvo2d::renderer::hashName(name));
    if (u == nullptr) {
        s.rval().setNull();
        return true;
    }
    se::RootedObject r(se::Object::createPlainObject());
    const bool isFloat = u->elementType == tarvo2d::renderer::UniformElementType::FLOAT;
    r->setProperty("type", se::Value(isFloat ? "float" : "int"));
    setNumber(r.get(), "bytes", u->bytes);
    setNumber(r.get(), "count", u->count);
    se::RootedObject values(se::Object::createArrayObject(0));
    // Decoded in 4-byte steps, and any tail under 4 bytes is ignored: 10 bytes give values at
    // offsets 0 and 4 only. FLOAT data is read as float and every other type as int32. memcpy
    // keeps the reads free of alignment and aliasing problems.
    for (int32_t i = 0; i + 4 <= u->bytes; i += 4) {
        const uint8_t* p = static_cast<const uint8_t*>(u->value) + i;
        double value = 0;
        if (isFloat) {
            float f;
            memcpy(&f, p, 4);
            value = f;
        } else {
            int32_t n;
            memcpy(&n, p, 4);
            value = n;
        }
        values->setArrayElement(static_cast<uint32_t>(i / 4), se::Value(value));
    }
    r->setProperty("values", se::Value(values.get()));
    s.rval().setObject(r.get());
    return true;
}

// readPixel(x, y): [r, g, b, a] of the bound read frame buffer.
bool js_probe_readPixel(se::CallState& s) {
    int32_t x = 0;
    int32_t y = 0;
    if (s.args().size() != 2 || !seval_to_int32(s.args()[0], &x) || !seval_to_int32(s.args()[1], &y)) {
        return true;
    }
    uint8_t px[4] = {0, 0, 0, 0};
    // Pack alignment 1 means no row padding for the single pixel. Coordinates follow GL, with y
    // counted from the bottom of the read frame buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    se::RootedObject r(se::Object::createArrayObject(0));
    for (uint32_t i = 0; i < 4; ++i) {
        r->setArrayElement(i, se::Value(static_cast<int32_t>(px[i])));
    }
    s.rval().setObject(r.get());
    return true;
}

// readDepthStencil(x, y): [depth (float), stencil] at the pixel.
bool js_probe_readDepthStencil(se::CallState& s) {
    int32_t x = 0;
    int32_t y = 0;
    if (s.args().size() != 2 || !seval_to_int32(s.args()[0], &x) || !seval_to_int32(s.args()[1], &y)) {
        return true;
    }
    // A GL read that raises an error writes nothing, so these -1 values show through when a read
    // fails.
    float depth = -1.0f;
    GLint stencil = -1;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    se::RootedObject r(se::Object::createArrayObject(0));
    r->setArrayElement(0, se::Value(static_cast<double>(depth)));
    r->setArrayElement(1, se::Value(static_cast<int32_t>(stencil)));
    s.rval().setObject(r.get());
    return true;
}

// readTexture(tex): level 0 as RGBA bytes (Uint8Array).
bool js_probe_readTexture(se::CallState& s) {
    Texture2D* texture = nullptr;
    if (s.args().size() != 1 || !scriptValueToNativePtr(s.args()[0], &texture) || texture == nullptr) {
        return true;
    }
    // Width × height × 4 bytes, so 16 × 8 gives 512. Converting to size_t before multiplying keeps
    // large sizes from overflowing int.
    std::vector<uint8_t> pixels(static_cast<size_t>(texture->getWidth()) * texture->getHeight() * 4);
    GLint bound = 0;
    // The current 2D binding is saved and restored after the read, so the probe leaves the texture
    // unit as it found it.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture->getHandle());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    se::RootedObject r(se::Object::createUint8TypedArray(pixels.data(), pixels.size()));
    s.rval().setObject(r.get());
    return true;
}

// rendererViewSize(forward, width, height): the size the renderer makes
// camera views for (the application's view size in the game; there is no
// application here).
bool js_probe_rendererViewSize(se::CallState& s) {
    tarvo2d::renderer::ForwardRenderer* forward = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (s.args().size() != 3 || !scriptValueToNativePtr(s.args()[0], &forward) || forward == nullptr ||
        !seval_to_int32(s.args()[1], &width) || !seval_to_int32(s.args()[2], &height)) {
        return true;
    }
    // Sets the size directly, as nothing else here would. Bad arguments are ignored and the call
    // returns undefined.
    forward->setViewSize(width, height);
    return true;
}

bool js_probe_glError(se::CallState& s) {
    // Each call returns and clears one error flag, so draining all errors takes repeated calls
    // until it gives 0.
    s.rval().setUint32(glGetError());
    return true;
}

}  // namespace

bool registerGfxProbe(se::Object* global) {
    static const se::bind::Member kGlobalFunctions[] = {
        SE_ROW_FUNC("nativeRefCount", js_probe_nativeRefCount),
        SE_ROW_FUNC("holdNative", js_probe_holdNative),
        SE_ROW_FUNC("heldRefCount", js_probe_heldRefCount),
        SE_ROW_FUNC("releaseHeld", js_probe_releaseHeld),
        SE_ROW_FUNC("rewrapHeld", js_probe_rewrapHeld),
        SE_ROW_FUNC("vertexFormatLayout", js_probe_vertexFormatLayout),
        SE_ROW_FUNC("vertexBufferFormat", js_probe_vertexBufferFormat),
        SE_ROW_FUNC("bufferData", js_probe_bufferData),
        SE_ROW_FUNC("frameBufferAttachments", js_probe_frameBufferAttachments),
        SE_ROW_FUNC("deviceState", js_probe_deviceState),
        SE_ROW_FUNC("uniformValue", js_probe_uniformValue),
        SE_ROW_FUNC("readPixel", js_probe_readPixel),
        SE_ROW_FUNC("readDepthStencil", js_probe_readDepthStencil),
        SE_ROW_FUNC("readTexture", js_probe_readTexture),
        SE_ROW_FUNC("glError", js_probe_glError),
        SE_ROW_FUNC("rendererViewSize", js_probe_rendererViewSize),
    };
    // Defined straight on the global object, not a namespace, so every probe is called by bare
    // name.
    se::bind::defineFunctions(global, kGlobalFunctions);
    return true;
}

}  // namespace gfxprobe
