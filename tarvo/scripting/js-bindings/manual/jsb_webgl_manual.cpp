// The `__gl` functions and the WebGL script classes.
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include "platform/Configuration.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_renderer_helpers.h"
#include "scripting/js-bindings/manual/jsb_webgl_internal.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

using tarvo2d::WebGLObject;
using tarvo2d::renderer::gl;
using namespace tarvo2d::webgl;
namespace GLStateCache = tarvo2d::GLStateCache;

namespace {

// Set once by register_all_webgl to the base class that every GL object class takes as parent. It
// stays null until registration, or if makeClass could not create the deferred class.
se::ScriptClass* s_webglObjectClass = nullptr;
// Script class per WebGLObject::Type, indexed by the type value. createObject reads the entry for
// the kind it makes. register_all_webgl fills the six GL object kinds it registers, and any other
// index stays null.
se::ScriptClass* s_classes[WebGLObject::kTypeCount] = {};
// Class of the plain objects that getActiveAttrib and getActiveUniform return. It is made with no
// members and no parent.
se::ScriptClass* s_activeInfoClass = nullptr;

// GL shader name -> the shader's script object (rooted by the value).
std::unordered_map<GLuint, se::Value>& shaderScriptValueMap() {
    // Allocated once and never destroyed, so the map outlives static destruction. Entries are
    // added only by createShader and removed by deleteShader, the shader finalizer, or
    // webglCleanupHook before engine cleanup.
    static auto* map = new std::unordered_map<GLuint, se::Value>();
    return *map;
}

// ---- the binding pattern ----------------------------------------------------------

// Exact count, all conversions, then `f` (void: no checks; int32_t: the code
// of the failed check, 0 when the call went ahead).
template <typename R, typename... T>
bool simpleCall(se::CallState& s, const char* func, R (*f)(T...)) {
    // Example: blendEquation(x) with JSB_glBlendEquationBody needs exactly one argument, which
    // converts to uint32_t. A mode outside the three blend equations makes the body return
    // GL_INVALID_ENUM. That code becomes the pending error, the location line is logged and the
    // binding returns false.
    const se::ValueList& args = s.args();
    if (args.size() != sizeof...(T)) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    // One value-initialized slot per parameter, with qualifiers decayed, so a std::string
    // parameter is held by value and a WebGLObject* starts null. apply hands their addresses to
    // convertAll in parameter order, so args[k] fills parameter k.
    std::tuple<std::decay_t<T>...> values{};
    const bool ok = std::apply([&args](auto&... v) { return convertAll(args, &v...); }, values);
    // convertAll has already run every conversion, so a bad first argument still lets the later
    // ones convert. No body runs unless all of them succeeded.
    if (!ok) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    if constexpr (std::is_void<R>::value) {
        std::apply(f, values);
    } else {
        // A non-zero code means the body refused before making any GL call. That code is what
        // script later reads from getError.
        const int32_t code = std::apply(f, values);
        if (code != 0) {
            WEBGL_CHECK_FAIL(func, code);
        }
    }
    return true;
}

// The direct path of a simple call whose arguments are all numbers (uniform
// setters, draws and the like): the numbers go from the engine's call
// information straight into the same conversions, without the argument list.
// Anything else (another count, a non-number, a refused check) takes the
// full path, which makes the call and reports exactly as before.
template <typename R, typename... T, size_t... I>
bool directNumberCall(const v8::FunctionCallbackInfo<v8::Value>& info, R (*f)(T...), std::index_sequence<I...>) {
    // At least one slot, since a zero-length array is ill-formed for bodies without parameters
    // such as finish and flush. For those, the fold checks nothing and only the argument count
    // must be zero.
    double numbers[sizeof...(T) > 0 ? sizeof...(T) : 1];
    (void)numbers;
    // Any argument that numberOf refuses sends the call to the full path, which runs its own
    // conversions and reports there.
    if (info.Length() != static_cast<int>(sizeof...(T)) ||
        !(se::detail::numberOf(info[static_cast<int>(I)], &numbers[I]) && ...)) {
        return false;
    }
    std::tuple<std::decay_t<T>...> values{};
    // Uses the same conv overloads as the full path, fed a number Value. So a value such as 3.7
    // for an int32_t parameter goes through seval_to_int32 exactly as on the full path. A failed
    // conversion falls back instead of reporting here.
    if (!(conv(se::Value(numbers[I]), &std::get<I>(values)) && ...)) {
        return false;
    }
    if constexpr (std::is_void<R>::value) {
        std::apply(f, values);
        return true;
    } else {
        // A refused check made no GL call: the full path repeats it and reports.
        return std::apply(f, values) == 0;
    }
}

// A native exception on the direct path is the call's failure, as on the
// full path (whose wrapper guards it): only the direct call itself is in the
// try block, so the full path stays a tail call.
template <typename R, typename... T>
void directCall(const v8::FunctionCallbackInfo<v8::Value>& info, R (*f)(T...), se::detail::BindingFunc full,
                const char* name, const char* file, int line) {
    // Marked before either path runs, so the GL state cache learns that state may have changed
    // even when the direct path finishes without the wrapper.
    GLStateCache::noteOutsideCalls();
    // The direct path is tried only when every parameter is arithmetic. Bodies taking a
    // WebGLObject* or std::string, such as bindBuffer, shaderSource and attachShader, always go
    // through invokeFunction even though they are registered with WEBGL_DIRECT_FN. GLboolean is
    // arithmetic, so colorMask stays direct.
    if constexpr ((std::is_arithmetic<std::decay_t<T>>::value && ...)) {
        try {
            if (directNumberCall(info, f, std::index_sequence_for<T...>{})) {
                return;
            }
        } catch (...) {
            // The failure is reported through the same routine, with the name, file and line from
            // the registration row. The full path is not tried after a throw.
            se::detail::failNativeCall(name, file, line, true);
            return;
        }
    }
    // The full path converts from the argument list again. For a body that returns a code, it runs
    // the check again and reports the refusal. A direct call that merely declined costs one repeat
    // of the conversions.
    se::detail::invokeFunction(info, full, name, file, line);
}

// Defines NameBody, a plain function pointer made from the captureless lambda by unary plus, and
// the binding Name around it. WEBGL_DIRECT_FN rows refer to body##Body, so a function registered
// that way must be defined with this macro.
#define WEBGL_SIMPLE(Name, ...)                                                                \
    constexpr auto Name##Body = +[] __VA_ARGS__;                                               \
    bool Name(se::CallState& s) { return simpleCall(s, #Name, Name##Body); }

// Expects a se::CallState named s in scope. It must come before WEBGL_CONVERT, because convertAll
// indexes args without checking their count.
#define WEBGL_ARGC(n)                                            \
    if (s.args().size() != (n)) {                                \
        WEBGL_FAIL(__func__, "Invalid number of arguments");    \
    }
// Reads args[0] onward into the given pointers, in order. It does not check the count, so
// WEBGL_ARGC comes first.
#define WEBGL_CONVERT(...)                                       \
    if (!convertAll(s.args(), __VA_ARGS__)) {                    \
        WEBGL_FAIL(__func__, "Error processing arguments");     \
    }

// 32-bit vector data: a script array copied into C memory (owned), or the
// bytes of a typed array or ArrayBuffer used in place.
struct GLArrayData {
    // Points either at a calloc block that getArrayData filled, or at the bytes of a typed array
    // or ArrayBuffer, used in place.
    void* data = nullptr;
    // Number of 4-byte elements, not bytes: a 10-byte ArrayBuffer gives 2.
    uint32_t count = 0;
    // True only for the calloc copy, which the destructor then frees. Copying is deleted so one
    // block is never freed twice.
    bool owned = false;
    GLArrayData() = default;
    GLArrayData(const GLArrayData&) = delete;
    GLArrayData& operator=(const GLArrayData&) = delete;
    ~GLArrayData() {
        if (owned) {
            free(data);
        }
    }
};

// No uniform of any GL holds more values than this (the components of all
// uniforms of a stage together are far fewer); a plain array is read that
// far, whatever length it claims.
constexpr uint32_t kMaxArrayValues = 65536;

// kFloat picks float storage, otherwise int32_t. Both are 4 bytes, which is why calloc and the
// byte-array path use a fixed element size of 4. maxCount caps only plain arrays; typed arrays and
// ArrayBuffers always give bytes / 4 elements.
template <bool kFloat>
bool getArrayData(const se::Value& v, GLArrayData* out, uint32_t maxCount = kMaxArrayValues) {
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    if (obj->isArray()) {
        uint32_t length = 0;
        // An empty or unreadable plain array is a conversion failure, not a zero-count call. So
        // the uniform and attribute setters report "Error processing arguments" for [].
        if (!obj->getArrayLength(&length) || length == 0) {
            SE_LOGE_AT(428, "Failed to get array data");
            return false;
        }
        // Longer arrays are read only up to maxCount. For example, vertexAttrib3fv passes 3, so
        // [1, 2, 3, 4, 5] gives count 3.
        if (length > maxCount) {
            length = maxCount;
        }
        // calloc zeroes the block, so any element skipped below stays 0. For example, [1, 'x', 3]
        // read as floats gives {1, 0, 3} with count 3.
        void* buffer = calloc(length, 4);
        if (buffer == nullptr) {
            return false;
        }
        for (uint32_t k = 0; k < length; ++k) {
            se::Value element;
            // Holes, strings and objects are left at zero rather than failing the call. Booleans
            // are accepted alongside numbers.
            if (!obj->getArrayElement(k, &element) || !(element.isNumber() || element.isBoolean())) {
                continue;
            }
            if (kFloat) {
                static_cast<float*>(buffer)[k] = element.toFloat();
            } else {
                const double d = element.toNumber();
                // Truncation toward zero, saturated (a plain cast of an
                // out-of-range double is undefined).
                int32_t value = 0;
                // Examples: 3.9 becomes 3, -2.5 becomes -2, 1e10 becomes INT32_MAX and -1e10
                // becomes INT32_MIN.
                if (d >= 2147483647.0) {
                    value = std::numeric_limits<int32_t>::max();
                } else if (d <= -2147483648.0) {
                    value = std::numeric_limits<int32_t>::min();
                } else if (d == d) {
                    value = static_cast<int32_t>(d);
                }
                static_cast<int32_t*>(buffer)[k] = value;
            }
        }
        out->data = buffer;
        out->count = length;
        out->owned = true;
        return true;
    }
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // The bytes are used in place and not copied, so the later GL call reads the script's own
    // memory.
    if (obj->isTypedArray()) {
        if (!obj->getTypedArrayData(&bytes, &length) || length == 0) {
            SE_LOGE_AT(441, "Failed to get typed array data");
            return false;
        }
    } else if (obj->isArrayBuffer()) {
        if (!obj->getArrayBufferData(&bytes, &length) || length == 0) {
            SE_LOGE_AT(454, "Failed to get typed array data");
            return false;
        }
    } else {
        return false;
    }
    out->data = bytes;
    // Trailing bytes beyond a multiple of 4 are dropped, so 10 bytes give count 2. The 4-byte view
    // is taken whatever the element type: an 8-byte Uint8Array gives two values read from its raw
    // bytes.
    out->count = static_cast<uint32_t>(length / 4);
    out->owned = false;
    return true;
}

// ---- creation, deletion, kind queries ------------------------------------------------

template <typename Native>
bool createObject(se::CallState& s, WebGLObject::Type type, GLuint name) {
    // The native object starts with the creation reference. If the script object cannot be made,
    // that reference is released and false is returned with rval untouched.
    Native* native = new Native(name);
    se::Object* obj = se::Object::createObjectWithClass(s_classes[type]);
    if (obj == nullptr) {
        native->release();
        return false;
    }
    s.rval().setObject(obj, true);
    // Script reads the GL name through _id. reviveWebGLObject sets it again on a revived object.
    obj->setProperty("_id", se::Value(name));
    obj->setPrivateData(native);  // the map takes the creation reference
    return true;
}

// A script object made anew for a GL object whose old one the collector
// took (se::Object::reviveIfCollected) carries its GL name as well. Only
// named objects are reached that way (through the id maps), so the native
// name is the one the old object showed.
void reviveWebGLObject(se::Object* obj, void* native) {
    // Copies the native's current _id onto the new script object, so script sees the same name it
    // saw before collection.
    obj->setProperty("_id", se::Value(static_cast<WebGLObject*>(native)->_id));
}

// Buffers and programs are deleted through the state cache, which the draw checks read; the other
// kinds go straight to GL. A type outside these six deletes nothing.
void deleteGLName(WebGLObject::Type type, GLuint name) {
    switch (type) {
        case WebGLObject::kTexture:
            gl().DeleteTextures(1, &name);
            break;
        case WebGLObject::kBuffer:
            GLStateCache::deleteBuffers(1, &name);
            break;
        case WebGLObject::kRenderbuffer:
            gl().DeleteRenderbuffers(1, &name);
            break;
        case WebGLObject::kFramebuffer:
            gl().DeleteFramebuffers(1, &name);
            break;
        case WebGLObject::kProgram:
            GLStateCache::deleteProgram(name);
            break;
        case WebGLObject::kShader:
            gl().DeleteShader(name);
            break;
        default:
            break;
    }
}

// Shared delete for buffers, renderbuffers, textures, shaders and programs; framebuffers have
// their own. The order is: unlink attachments while the object is still findable, delete the GL
// name, erase the id map entry, then drop the shader's rooted value. The native survives with _id
// set to emptyId(type).
bool deleteObject(se::CallState& s, const char* func, WebGLObject::Type type) {
    if (s.args().size() != 1) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    WebGLObject* object = nullptr;
    if (!convertAll(s.args(), &object)) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    // nameOf gives 0 for a null argument. Unlinking is skipped only when the name equals
    // emptyId(type), as it does for an object already deleted.
    const GLuint name = nameOf(object);
    if (name != emptyId(type)) {
        unlinkDeleted(type, object);
    }
    deleteGLName(type, name);
    eraseName(type, name);
    if (type == WebGLObject::kShader) {
        shaderScriptValueMap().erase(name);
    }
    // Null is accepted: the GL delete and map erase still run with name 0, and no object is
    // touched.
    if (object != nullptr) {
        object->_id = emptyId(type);
    }
    return true;
}

// Returns false for null, and for an object of another kind, without asking GL. For example, a
// WebGLBuffer passed to isTexture gives false. Otherwise GL decides from the current _id, so a
// deleted object asks about emptyId(type).
bool isKind(se::CallState& s, const char* func, WebGLObject::Type type, GLboolean (*query)(GLuint)) {
    if (s.args().size() != 1) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    WebGLObject* object = nullptr;
    if (!convertAll(s.args(), &object)) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    bool result = false;
    if (object != nullptr && object->_type == type) {
        result = query(object->_id) == GL_TRUE;
    }
    s.rval().setBoolean(result);
    return true;
}

// Plain wrappers, so isKind can take one function-pointer signature for every kind.
GLboolean isBufferGL(GLuint n) { return gl().IsBuffer(n); }
GLboolean isFramebufferGL(GLuint n) { return gl().IsFramebuffer(n); }
GLboolean isRenderbufferGL(GLuint n) { return gl().IsRenderbuffer(n); }
GLboolean isTextureGL(GLuint n) { return gl().IsTexture(n); }
GLboolean isProgramGL(GLuint n) { return gl().IsProgram(n); }
GLboolean isShaderGL(GLuint n) { return gl().IsShader(n); }

// The script object of a native object (NativeObjectMap), else null.
void objectToValue(WebGLObject* object, se::Value* out) {
    // A null object, or one for which NativeObjectMap gives no live script object, yields null
    // rather than a new script object.
    if (object == nullptr || !se::NativeObjectMap::setLiveValue(object, out)) {
        out->setNull();
    }
}

// ---- finalizers -----------------------------------------------------------------------

void releaseLater(WebGLObject* object) {
    // During engine cleanup the release happens at once. Otherwise it waits for the autorelease
    // pool, so the GL name goes later and not inside the finalizer.
    if (se::ScriptEngine::getInstance()->isInCleanup()) {
        object->release();
    } else {
        object->autorelease();  // GL names go when the frame's pool is emptied
    }
}

bool JSB_glObjectFinalize(se::CallState& s) {
    // Finalizer of every GL object class except WebGLShader; only the native reference is given up
    // here.
    releaseLater(static_cast<WebGLObject*>(s.nativeThisObject()));
    return true;
}

bool JSB_glShaderFinalize(se::CallState& s) {
    // Looks up the shader by its current _id. After deleteShader that id is emptyId and the entry
    // was already erased, so the look-up simply misses.
    auto* shader = static_cast<WebGLObject*>(s.nativeThisObject());
    auto& map = shaderScriptValueMap();
    auto it = map.find(shader->_id);
    if (it != map.end()) {
        map.erase(it);
    }
    releaseLater(shader);
    return true;
}

// Registered with addBeforeCleanupHook, so the rooted shader values are released while the engine
// can still handle them.
void webglCleanupHook() { shaderScriptValueMap().clear(); }

// ---- state functions ------------------------------------------------------------------

bool isBlendEquation(GLenum mode) {
    // The three equations accepted here. Any other value, for example GL_MIN, is refused with
    // GL_INVALID_ENUM by both blend equation bindings.
    return mode == GL_FUNC_ADD || mode == GL_FUNC_SUBTRACT || mode == GL_FUNC_REVERSE_SUBTRACT;
}

bool isConstantColor(GLenum f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; }
bool isConstantAlpha(GLenum f) { return f == GL_CONSTANT_ALPHA || f == GL_ONE_MINUS_CONSTANT_ALPHA; }
// A constant color factor paired with a constant alpha factor, in either order, is refused. For
// example, (GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_ALPHA) fails, while (GL_CONSTANT_COLOR,
// GL_ONE) passes.
bool isBadBlendPair(GLenum a, GLenum b) {
    return (isConstantColor(a) && isConstantAlpha(b)) || (isConstantAlpha(a) && isConstantColor(b));
}

WEBGL_SIMPLE(JSB_glBlendColor, (float r, float g, float b, float a) { gl().BlendColor(r, g, b, a); })
WEBGL_SIMPLE(JSB_glBlendEquation, (uint32_t mode) -> int32_t {
    if (!isBlendEquation(mode)) return GL_INVALID_ENUM;
    gl().BlendEquation(mode);
    return 0;
})
WEBGL_SIMPLE(JSB_glBlendEquationSeparate, (uint32_t rgb, uint32_t alpha) -> int32_t {
    if (!isBlendEquation(rgb) || !isBlendEquation(alpha)) return GL_INVALID_ENUM;
    gl().BlendEquationSeparate(rgb, alpha);
    return 0;
})
WEBGL_SIMPLE(JSB_glBlendFunc, (uint32_t sf, uint32_t df) -> int32_t {
    if (isBadBlendPair(sf, df)) return GL_INVALID_OPERATION;
    gl().BlendFunc(sf, df);
    return 0;
})
WEBGL_SIMPLE(JSB_glBlendFuncSeparate, (uint32_t srcRGB, uint32_t dstRGB, uint32_t srcA, uint32_t dstA) -> int32_t {
    // Only the RGB source and destination factors are paired here; the alpha factors go to GL
    // without this check.
    if (isBadBlendPair(srcRGB, dstRGB)) return GL_INVALID_OPERATION;
    gl().BlendFuncSeparate(srcRGB, dstRGB, srcA, dstA);
    return 0;
})
WEBGL_SIMPLE(JSB_glClear, (uint32_t mask) { gl().Clear(mask); })
WEBGL_SIMPLE(JSB_glClearColor, (float r, float g, float b, float a) { gl().ClearColor(r, g, b, a); })
WEBGL_SIMPLE(JSB_glClearDepthf, (float d) { gl().ClearDepth(d); })
WEBGL_SIMPLE(JSB_glClearStencil, (int32_t v) { gl().ClearStencil(v); })
WEBGL_SIMPLE(JSB_glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a) { gl().ColorMask(r, g, b, a); })
WEBGL_SIMPLE(JSB_glCullFace, (uint32_t mode) { gl().CullFace(mode); })
WEBGL_SIMPLE(JSB_glDepthFunc, (uint32_t f) { gl().DepthFunc(f); })
WEBGL_SIMPLE(JSB_glDepthMask, (GLboolean f) { gl().DepthMask(f); })
WEBGL_SIMPLE(JSB_glDepthRangef, (float n, float f) -> int32_t {
    // depthRange(0.8, 0.2) is refused with GL_INVALID_OPERATION; equal values pass. Values are not
    // clamped here.
    if (n > f) return GL_INVALID_OPERATION;
    gl().DepthRange(n, f);
    return 0;
})
WEBGL_SIMPLE(JSB_glDisable, (uint32_t cap) { gl().Disable(cap); })

bool JSB_glEnable(se::CallState& s) {
    // A null or undefined capability is refused as GL_INVALID_ENUM before any conversion is tried.
    WEBGL_ARGC(1);
    if (s.args()[0].isNullOrUndefined()) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    uint32_t cap = 0;
    WEBGL_CONVERT(&cap);
    // Only the nine capabilities listed reach GL. disable has no such list and passes any value to
    // GL.
    switch (cap) {
        case GL_CULL_FACE:
        case GL_DEPTH_TEST:
        case GL_STENCIL_TEST:
        case GL_DITHER:
        case GL_BLEND:
        case GL_SCISSOR_TEST:
        case GL_POLYGON_OFFSET_FILL:
        case GL_SAMPLE_ALPHA_TO_COVERAGE:
        case GL_SAMPLE_COVERAGE:
            break;
        default:
            WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    gl().Enable(cap);
    return true;
}

// From here to flush the values reach GL unchecked. The exceptions are scissor and viewport, which
// go through the state cache so its record matches GL.
WEBGL_SIMPLE(JSB_glFrontFace, (uint32_t mode) { gl().FrontFace(mode); })
WEBGL_SIMPLE(JSB_glHint, (uint32_t target, uint32_t mode) { gl().Hint(target, mode); })
WEBGL_SIMPLE(JSB_glLineWidth, (float w) { gl().LineWidth(w); })
WEBGL_SIMPLE(JSB_glPolygonOffset, (float f, float u) { gl().PolygonOffset(f, u); })
WEBGL_SIMPLE(JSB_glSampleCoverage, (float v, GLboolean inv) { gl().SampleCoverage(v, inv); })
WEBGL_SIMPLE(JSB_glScissor, (int32_t x, int32_t y, int32_t w, int32_t h) { GLStateCache::scissor(x, y, w, h); })
WEBGL_SIMPLE(JSB_glStencilFunc, (uint32_t f, int32_t ref, uint32_t mask) { gl().StencilFunc(f, ref, mask); })
WEBGL_SIMPLE(JSB_glStencilFuncSeparate, (uint32_t face, uint32_t f, int32_t ref, uint32_t mask) {
    gl().StencilFuncSeparate(face, f, ref, mask);
})
WEBGL_SIMPLE(JSB_glStencilMask, (uint32_t mask) { gl().StencilMask(mask); })
WEBGL_SIMPLE(JSB_glStencilMaskSeparate, (uint32_t face, uint32_t mask) { gl().StencilMaskSeparate(face, mask); })
WEBGL_SIMPLE(JSB_glStencilOp, (uint32_t a, uint32_t b, uint32_t c) { gl().StencilOp(a, b, c); })
WEBGL_SIMPLE(JSB_glStencilOpSeparate, (uint32_t face, uint32_t a, uint32_t b, uint32_t c) {
    gl().StencilOpSeparate(face, a, b, c);
})
WEBGL_SIMPLE(JSB_glViewport, (int32_t x, int32_t y, int32_t w, int32_t h) { GLStateCache::viewport(x, y, w, h); })
WEBGL_SIMPLE(JSB_glFinish, () { gl().Finish(); })
WEBGL_SIMPLE(JSB_glFlush, () { gl().Flush(); })

// ---- buffers, framebuffers, renderbuffers ------------------------------------------------

bool JSB_glCreateBuffer(se::CallState& s) {
    // Takes no arguments. The name comes from GenBuffers, and the script object made by
    // createObject is the only thing returned.
    WEBGL_ARGC(0);
    GLuint name = 0;
    gl().GenBuffers(1, &name);
    return createObject<tarvo2d::WebGLBuffer>(s, WebGLObject::kBuffer, name);
}

bool JSB_glDeleteBuffer(se::CallState& s) { return deleteObject(s, __func__, WebGLObject::kBuffer); }

// Null unbinds the target (name 0). Because the body takes a WebGLObject*, this row never takes
// the direct path.
WEBGL_SIMPLE(JSB_glBindBuffer, (uint32_t target, WebGLObject* buffer) {
    GLStateCache::bindBuffer(target, nameOf(buffer));
})

bool JSB_glIsBuffer(se::CallState& s) { return isKind(s, __func__, WebGLObject::kBuffer, isBufferGL); }

// bufferData(target, sizeOrData, usage). A number gives a size with no data. Anything else must be
// a typed array, ArrayBuffer, null or undefined, whose byte length becomes the size; a
// Float32Array of 6 floats gives size 24 with its bytes.
bool JSB_glBufferData(se::CallState& s) {
    WEBGL_ARGC(3);
    const se::ValueList& args = s.args();
    uint32_t target = 0;
    uint32_t usage = 0;
    int32_t size = 0;
    uint8_t* data = nullptr;
    size_t length = 0;
    bool ok = seval_to_uint32(args[0], &target);
    if (args[1].isNumber()) {
        ok = seval_to_int32(args[1], &size) && ok;
    } else {
        // Null or undefined gives size 0 and a null data pointer. More than INT32_MAX bytes is a
        // conversion failure, because the size is passed on as int32_t.
        ok = getArrayBufferViewData(args[1], &length, &data) && ok;
        if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            ok = false;
        }
        size = static_cast<int32_t>(length);
    }
    ok = seval_to_uint32(args[2], &usage) && ok;
    if (!ok) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    // Target and usage are checked only after every argument converted, so a bad array reports as
    // a conversion failure first.
    if (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    if (usage != GL_STREAM_DRAW && usage != GL_STATIC_DRAW && usage != GL_DYNAMIC_DRAW) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    // Goes through the state cache rather than GL directly; the draw checks later read buffer
    // sizes from that cache.
    GLStateCache::bufferData(target, size, data, usage);
    return true;
}

// No target or range check here: GL itself reports an offset plus length past the buffer's end.
// Null or undefined data passes length 0 with a null pointer.
bool JSB_glBufferSubData(se::CallState& s) {
    WEBGL_ARGC(3);
    const se::ValueList& args = s.args();
    uint32_t target = 0;
    int32_t offset = 0;
    uint8_t* data = nullptr;
    size_t length = 0;
    bool ok = seval_to_uint32(args[0], &target);
    ok = seval_to_int32(args[1], &offset) && ok;
    ok = getArrayBufferViewData(args[2], &length, &data) && ok;
    if (!ok) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    gl().BufferSubData(target, offset, static_cast<GLsizeiptr>(length), data);
    return true;
}

bool JSB_glCreateFramebuffer(se::CallState& s) {
    WEBGL_ARGC(0);
    GLuint name = 0;
    gl().GenFramebuffers(1, &name);
    return createObject<tarvo2d::WebGLFramebuffer>(s, WebGLObject::kFramebuffer, name);
}

bool JSB_glDeleteFramebuffer(se::CallState& s) {
    WEBGL_ARGC(1);
    WebGLObject* fb = nullptr;
    WEBGL_CONVERT(&fb);
    // Null, or an already deleted framebuffer (its _id is defaultFramebufferId()), does nothing.
    if (fb == nullptr || fb->_id == defaultFramebufferId()) {
        return true;
    }
    GLuint name = fb->_id;
    // Links are dropped first, while the script object can still be found. Afterwards the object
    // names the default framebuffer, so binding it later binds defaultFramebufferId().
    unlinkDeleted(WebGLObject::kFramebuffer, fb);
    gl().DeleteFramebuffers(1, &name);
    eraseName(WebGLObject::kFramebuffer, name);
    fb->_id = defaultFramebufferId();
    return true;
}

// Only GL_FRAMEBUFFER is accepted. Null binds defaultFramebufferId() rather than 0, through the
// state cache.
WEBGL_SIMPLE(JSB_glBindFramebuffer, (uint32_t target, WebGLObject* fb) -> int32_t {
    if (target != GL_FRAMEBUFFER) return GL_INVALID_ENUM;
    GLStateCache::bindFramebuffer(GL_FRAMEBUFFER, fb != nullptr ? fb->_id : defaultFramebufferId());
    return 0;
})

bool JSB_glIsFramebuffer(se::CallState& s) { return isKind(s, __func__, WebGLObject::kFramebuffer, isFramebufferGL); }

bool JSB_glCheckFramebufferStatus(se::CallState& s) {
    WEBGL_ARGC(1);
    uint32_t target = 0;
    WEBGL_CONVERT(&target);
    // rval is set before the target check, so a refused call still leaves 0 as its value.
    s.rval().setUint32(0);
    if (target != GL_FRAMEBUFFER) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    s.rval().setUint32(gl().CheckFramebufferStatus(GL_FRAMEBUFFER));
    return true;
}

WEBGL_SIMPLE(JSB_glFramebufferRenderbuffer,
             (uint32_t target, uint32_t attachment, uint32_t rbTarget, WebGLObject* rb) -> int32_t {
                 // Checks the target, then one of four attachment points. rbTarget reaches GL
                 // unchecked.
                 if (target != GL_FRAMEBUFFER) return GL_INVALID_ENUM;
                 if (attachment != GL_COLOR_ATTACHMENT0 && attachment != GL_DEPTH_ATTACHMENT &&
                     attachment != GL_STENCIL_ATTACHMENT && attachment != GL_DEPTH_STENCIL_ATTACHMENT)
                     return GL_INVALID_ENUM;
                 // The attach runs before linking, because linkAttachment asks GL afterwards what
                 // is attached. If GL refuses the call, the old object stays linked.
                 framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, rbTarget, nameOf(rb));
                 linkAttachment(GL_FRAMEBUFFER, attachment, WebGLObject::kRenderbuffer, nameOf(rb));
                 return 0;
             })

WEBGL_SIMPLE(JSB_glFramebufferTexture2D,
             (uint32_t target, uint32_t attachment, uint32_t texTarget, WebGLObject* tex, int32_t level) -> int32_t {
                 // Unlike framebufferRenderbuffer, this refuses GL_DEPTH_STENCIL_ATTACHMENT. Only
                 // level 0 is allowed: level 1 gives GL_INVALID_VALUE.
                 if (target != GL_FRAMEBUFFER) return GL_INVALID_ENUM;
                 if (attachment != GL_COLOR_ATTACHMENT0 && attachment != GL_DEPTH_ATTACHMENT &&
                     attachment != GL_STENCIL_ATTACHMENT)
                     return GL_INVALID_ENUM;
                 if (level != 0) return GL_INVALID_VALUE;
                 gl().FramebufferTexture2D(GL_FRAMEBUFFER, attachment, texTarget, nameOf(tex), 0);
                 linkAttachment(GL_FRAMEBUFFER, attachment, WebGLObject::kTexture, nameOf(tex));
                 return 0;
             })

bool JSB_glCreateRenderbuffer(se::CallState& s) {
    WEBGL_ARGC(0);
    GLuint name = 0;
    gl().GenRenderbuffers(1, &name);
    return createObject<tarvo2d::WebGLRenderbuffer>(s, WebGLObject::kRenderbuffer, name);
}

bool JSB_glDeleteRenderbuffer(se::CallState& s) { return deleteObject(s, __func__, WebGLObject::kRenderbuffer); }

// Bound straight in GL, not through the state cache.
WEBGL_SIMPLE(JSB_glBindRenderbuffer, (uint32_t target, WebGLObject* rb) { gl().BindRenderbuffer(target, nameOf(rb)); })

bool JSB_glIsRenderbuffer(se::CallState& s) {
    return isKind(s, __func__, WebGLObject::kRenderbuffer, isRenderbufferGL);
}

WEBGL_SIMPLE(JSB_glRenderbufferStorage, (uint32_t target, uint32_t format, int32_t w, int32_t h) {
    // GL_DEPTH_STENCIL is replaced by the sized GL_DEPTH24_STENCIL8 for storage; other formats
    // pass as given.
    gl().RenderbufferStorage(target, format == GL_DEPTH_STENCIL ? GL_DEPTH24_STENCIL8 : format, w, h);
})

// ---- drawing ---------------------------------------------------------------------------

WEBGL_SIMPLE(JSB_glDrawArrays, (uint32_t mode, int32_t first, int32_t count) -> int32_t {
    // The shared check runs first, and a refusal makes no GL call. A count of 0 or less still
    // reaches DrawArrays.
    const int32_t code = checkDrawArrays(first, count);
    if (code != 0) return code;
    gl().DrawArrays(mode, first, count);
    return 0;
})

bool JSB_glDrawElements(se::CallState& s) {
    // A non-number fourth argument, such as null, is not a conversion failure; the offset stays 0.
    // The offset is a byte offset into the bound element buffer, passed as the pointer value GL
    // expects.
    WEBGL_ARGC(4);
    const se::ValueList& args = s.args();
    uint32_t mode = 0;
    int32_t count = 0;
    uint32_t type = 0;
    int32_t offset = 0;
    bool ok = seval_to_uint32(args[0], &mode);
    ok = seval_to_int32(args[1], &count) && ok;
    ok = seval_to_uint32(args[2], &type) && ok;
    if (args[3].isNumber()) {
        ok = seval_to_int32(args[3], &offset) && ok;
    }
    if (!ok) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    const int32_t code = checkDrawElements(type, count, offset);
    if (code != 0) {
        WEBGL_CHECK_FAIL(__func__, code);
    }
    gl().DrawElements(mode, count, type, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    return true;
}

// ---- uniforms ---------------------------------------------------------------------------

WEBGL_SIMPLE(JSB_glUniform1f, (int32_t loc, float x) { gl().Uniform1f(loc, x); })
WEBGL_SIMPLE(JSB_glUniform2f, (int32_t loc, float x, float y) { gl().Uniform2f(loc, x, y); })
WEBGL_SIMPLE(JSB_glUniform3f, (int32_t loc, float x, float y, float z) { gl().Uniform3f(loc, x, y, z); })
WEBGL_SIMPLE(JSB_glUniform4f, (int32_t loc, float x, float y, float z, float w) { gl().Uniform4f(loc, x, y, z, w); })
WEBGL_SIMPLE(JSB_glUniform1i, (int32_t loc, int32_t x) { gl().Uniform1i(loc, x); })
WEBGL_SIMPLE(JSB_glUniform2i, (int32_t loc, int32_t x, int32_t y) { gl().Uniform2i(loc, x, y); })
WEBGL_SIMPLE(JSB_glUniform3i, (int32_t loc, int32_t x, int32_t y, int32_t z) { gl().Uniform3i(loc, x, y, z); })
WEBGL_SIMPLE(JSB_glUniform4i, (int32_t loc, int32_t x, int32_t y, int32_t z, int32_t w) {
    gl().Uniform4i(loc, x, y, z, w);
})

// location + vector; `call` gets (location, element count, data).
template <bool kFloat, typename F>
bool uniformVector(se::CallState& s, const char* func, F&& call) {
    // Exactly two arguments, a location and the values. call receives the total value count, and
    // the macros below divide it into vectors.
    if (s.args().size() != 2) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    int32_t location = 0;
    GLArrayData data;
    bool ok = seval_to_int32(s.args()[0], &location);
    ok = getArrayData<kFloat>(s.args()[1], &data) && ok;
    if (!ok) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    // data goes to GL as getArrayData left it. An owned copy is freed when data leaves scope after
    // the call.
    call(location, static_cast<GLsizei>(data.count), data.data);
    return true;
}

// When N is 1 the count is kept. Otherwise it becomes whole vectors: 7 floats to uniform3fv send 2
// vec3s, and the seventh value is not sent.
#define WEBGL_UNIFORM_FV(Name, N, Entry)                                                                     \
    bool Name(se::CallState& s) {                                                                            \
        return uniformVector<true>(s, #Name, [](GLint l, GLsizei n, void* d) {                               \
            gl().Entry(l, (N) == 1 ? n : n / (N), static_cast<const GLfloat*>(d));                          \
        });                                                                                                  \
    }
#define WEBGL_UNIFORM_IV(Name, N, Entry)                                                                     \
    bool Name(se::CallState& s) {                                                                            \
        return uniformVector<false>(s, #Name, [](GLint l, GLsizei n, void* d) {                              \
            gl().Entry(l, (N) == 1 ? n : n / (N), static_cast<const GLint*>(d));                            \
        });                                                                                                  \
    }

// Named functions with one signature per element type, so they can serve as the Call template
// argument of directUniformVector.
void glUniform1fvOf(GLint l, GLsizei n, const GLfloat* v) { gl().Uniform1fv(l, n, v); }
void glUniform2fvOf(GLint l, GLsizei n, const GLfloat* v) { gl().Uniform2fv(l, n, v); }
void glUniform3fvOf(GLint l, GLsizei n, const GLfloat* v) { gl().Uniform3fv(l, n, v); }
void glUniform4fvOf(GLint l, GLsizei n, const GLfloat* v) { gl().Uniform4fv(l, n, v); }
void glUniform1ivOf(GLint l, GLsizei n, const GLint* v) { gl().Uniform1iv(l, n, v); }
void glUniform2ivOf(GLint l, GLsizei n, const GLint* v) { gl().Uniform2iv(l, n, v); }
void glUniform3ivOf(GLint l, GLsizei n, const GLint* v) { gl().Uniform3iv(l, n, v); }
void glUniform4ivOf(GLint l, GLsizei n, const GLint* v) { gl().Uniform4iv(l, n, v); }

WEBGL_UNIFORM_FV(JSB_glUniform1fv, 1, Uniform1fv)
WEBGL_UNIFORM_FV(JSB_glUniform2fv, 2, Uniform2fv)
WEBGL_UNIFORM_FV(JSB_glUniform3fv, 3, Uniform3fv)
WEBGL_UNIFORM_FV(JSB_glUniform4fv, 4, Uniform4fv)
WEBGL_UNIFORM_IV(JSB_glUniform1iv, 1, Uniform1iv)
WEBGL_UNIFORM_IV(JSB_glUniform2iv, 2, Uniform2iv)
WEBGL_UNIFORM_IV(JSB_glUniform3iv, 3, Uniform3iv)
WEBGL_UNIFORM_IV(JSB_glUniform4iv, 4, Uniform4iv)

// The typed-array calls of the uniform vector and matrix setters, the way
// games send uniforms: a number location and a Float32Array (an Int32Array
// for the integer setters) of at most kDirectUniformBytes go to GL without
// the argument list, the values copied to the stack. The location converts
// as on the full path, and the count is the one the full path gives GL.
// Everything else (another count or kind of argument, a detached or empty
// array, a matrix count that is refused) takes the full path, which makes
// the call and reports exactly as before.
constexpr size_t kDirectUniformBytes = 1024;

// Fills the caller's stack buffer. The location comes from info[0] through the same int32_t
// conversion as the full path. The values must be exactly a Float32Array for GLfloat or an
// Int32Array for GLint. Example: a Float32Array of 16 floats gives 64 bytes copied and count 16.
template <typename Element>
bool directUniformValues(const v8::FunctionCallbackInfo<v8::Value>& info, int valuesArg, GLint* location,
                         Element* values, uint32_t* count) {
    double number = 0;
    if (!se::detail::numberOf(info[0], &number) || !conv(se::Value(number), location)) {
        return false;
    }
    const v8::Local<v8::Value> data = info[valuesArg];
    // A plain array, an ArrayBuffer or a typed array of another element type is left to the full
    // path, which also reads those.
    if (std::is_same<Element, GLfloat>::value ? !data->IsFloat32Array() : !data->IsInt32Array()) {
        return false;
    }
    const v8::Local<v8::ArrayBufferView> view = data.As<v8::ArrayBufferView>();
    const size_t bytes = view->ByteLength();  // 0 once detached
    // Empty or detached arrays (0 bytes) and arrays over kDirectUniformBytes (more than 256
    // values) decline. The destination holds exactly kDirectUniformBytes, so the copy never runs
    // past it.
    if (bytes == 0 || bytes > kDirectUniformBytes) {
        return false;
    }
    view->CopyContents(values, bytes);
    *count = static_cast<uint32_t>(bytes / sizeof(Element));
    return true;
}

// `uniform{1,2,3,4}{f,i}v`: `Call(location, count, values)`. The direct path
// reads numbers and calls GL (C functions), which throws nothing; the full
// path runs under its wrapper's exception guard.
template <typename Element, int N, void (*Call)(GLint, GLsizei, const Element*)>
void directUniformVector(const v8::FunctionCallbackInfo<v8::Value>& info, se::detail::BindingFunc full,
                         const char* name, const char* file, int line) {
    // values is kDirectUniformBytes long, which is 256 floats or ints.
    GLStateCache::noteOutsideCalls();
    GLint location = 0;
    Element values[kDirectUniformBytes / sizeof(Element)];
    uint32_t count = 0;
    if (info.Length() == 2 && directUniformValues(info, 1, &location, values, &count)) {
        // Same count the full path's macro gives: count when N is 1, otherwise whole vectors.
        Call(location, static_cast<GLsizei>(N == 1 ? count : count / N), values);
        return;
    }
    se::detail::invokeFunction(info, full, name, file, line);
}

// transpose must be zero and the values a whole number of N×N matrices. For uniformMatrix3fv, 18
// floats give 2 matrices and 10 floats give GL_INVALID_VALUE. Any non-zero transpose is refused.
template <int N>
bool uniformMatrix(se::CallState& s, const char* func) {
    if (s.args().size() != 3) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    int32_t location = 0;
    uint16_t transpose = 0;
    GLArrayData data;
    bool ok = seval_to_int32(s.args()[0], &location);
    ok = seval_to_uint16(s.args()[1], &transpose) && ok;
    ok = getArrayData<true>(s.args()[2], &data) && ok;
    if (!ok) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    if (transpose != 0 || data.count % (N * N) != 0) {
        WEBGL_CHECK_FAIL(func, GL_INVALID_VALUE);
    }
    const GLsizei count = static_cast<GLsizei>(data.count / (N * N));
    const auto* values = static_cast<const GLfloat*>(data.data);
    // N is a template constant, so each instantiation uses one branch.
    if (N == 2) {
        gl().UniformMatrix2fv(location, count, GL_FALSE, values);
    } else if (N == 3) {
        gl().UniformMatrix3fv(location, count, GL_FALSE, values);
    } else {
        gl().UniformMatrix4fv(location, count, GL_FALSE, values);
    }
    return true;
}

bool JSB_glUniformMatrix2fv(se::CallState& s) { return uniformMatrix<2>(s, __func__); }
bool JSB_glUniformMatrix3fv(se::CallState& s) { return uniformMatrix<3>(s, __func__); }
bool JSB_glUniformMatrix4fv(se::CallState& s) { return uniformMatrix<4>(s, __func__); }

// `uniformMatrix{2,3,4}fv` with `transpose` false and whole matrices (the
// direct path calls only GL, as above).
template <int N>
void directUniformMatrix(const v8::FunctionCallbackInfo<v8::Value>& info, se::detail::BindingFunc full,
                         const char* name, const char* file, int line) {
    GLStateCache::noteOutsideCalls();
    GLint location = 0;
    GLfloat values[kDirectUniformBytes / sizeof(GLfloat)];
    uint32_t count = 0;
    // Only a literal false transpose takes the direct path; 0 or undefined go to the full path,
    // which converts them. A count that is not a multiple of N×N also goes there, and the full
    // path reports GL_INVALID_VALUE.
    if (info.Length() == 3 && info[1]->IsFalse() && directUniformValues(info, 2, &location, values, &count) &&
        count % (N * N) == 0) {
        const GLsizei matrices = static_cast<GLsizei>(count / (N * N));
        if (N == 2) {
            gl().UniformMatrix2fv(location, matrices, GL_FALSE, values);
        } else if (N == 3) {
            gl().UniformMatrix3fv(location, matrices, GL_FALSE, values);
        } else {
            gl().UniformMatrix4fv(location, matrices, GL_FALSE, values);
        }
        return;
    }
    se::detail::invokeFunction(info, full, name, file, line);
}

// ---- vertex attributes -----------------------------------------------------------------

WEBGL_SIMPLE(JSB_glEnableVertexAttribArray, (uint32_t index) { GLStateCache::enableVertexAttribArray(index); })
WEBGL_SIMPLE(JSB_glDisableVertexAttribArray, (uint32_t index) { GLStateCache::disableVertexAttribArray(index); })
WEBGL_SIMPLE(JSB_glVertexAttrib1f, (uint32_t i, float x) { gl().VertexAttrib1f(i, x); })
WEBGL_SIMPLE(JSB_glVertexAttrib2f, (uint32_t i, float x, float y) { gl().VertexAttrib2f(i, x, y); })
WEBGL_SIMPLE(JSB_glVertexAttrib3f, (uint32_t i, float x, float y, float z) { gl().VertexAttrib3f(i, x, y, z); })
WEBGL_SIMPLE(JSB_glVertexAttrib4f, (uint32_t i, float x, float y, float z, float w) {
    gl().VertexAttrib4f(i, x, y, z, w);
})

// A vector shorter than the N values GL reads is refused with INVALID_VALUE.
template <int N>
bool vertexAttribVector(se::CallState& s, const char* func) {
    // Plain arrays are read only up to N values; typed arrays give all their values and GL reads
    // the first N. Example: vertexAttrib3fv(i, [1, 2]) has count 2, below 3, and is refused.
    if (s.args().size() != 2) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    uint32_t index = 0;
    GLArrayData data;
    bool ok = seval_to_uint32(s.args()[0], &index);
    ok = getArrayData<true>(s.args()[1], &data, N) && ok;
    if (!ok) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    if (data.count < static_cast<uint32_t>(N)) {
        WEBGL_CHECK_FAIL(func, GL_INVALID_VALUE);
    }
    const auto* v = static_cast<const GLfloat*>(data.data);
    if (N == 1) {
        gl().VertexAttrib1fv(index, v);
    } else if (N == 2) {
        gl().VertexAttrib2fv(index, v);
    } else if (N == 3) {
        gl().VertexAttrib3fv(index, v);
    } else {
        gl().VertexAttrib4fv(index, v);
    }
    return true;
}

bool JSB_glVertexAttrib1fv(se::CallState& s) { return vertexAttribVector<1>(s, __func__); }
bool JSB_glVertexAttrib2fv(se::CallState& s) { return vertexAttribVector<2>(s, __func__); }
bool JSB_glVertexAttrib3fv(se::CallState& s) { return vertexAttribVector<3>(s, __func__); }
bool JSB_glVertexAttrib4fv(se::CallState& s) { return vertexAttribVector<4>(s, __func__); }

WEBGL_SIMPLE(JSB_glVertexAttribPointer,
             (uint32_t index, int32_t size, uint32_t type, GLboolean normalized, int32_t stride, int32_t offset)
                 -> int32_t {
                 // Only these five component types are accepted; GL_INT or GL_UNSIGNED_INT gives
                 // GL_INVALID_ENUM. size is not checked here.
                 if (type != GL_BYTE && type != GL_UNSIGNED_BYTE && type != GL_SHORT && type != GL_UNSIGNED_SHORT &&
                     type != GL_FLOAT)
                     return GL_INVALID_ENUM;
                 // Stride must be within 0..255 and the offset must not be negative.
                 if (stride < 0 || stride > 255) return GL_INVALID_VALUE;
                 if (offset < 0) return GL_INVALID_VALUE;
                 // Stride and offset must be multiples of the component size. For GL_FLOAT, stride
                 // 12 with offset 6 gives (12 | 6) & 3 = 2 and is refused, while stride 12 with
                 // offset 8 passes. Byte types need no alignment.
                 if ((type == GL_SHORT || type == GL_UNSIGNED_SHORT) && ((stride | offset) & 1)) {
                     return GL_INVALID_OPERATION;
                 }
                 if (type == GL_FLOAT && ((stride | offset) & 3)) return GL_INVALID_OPERATION;
                 // The last check: a non-zero offset needs a bound array buffer.
                 const int32_t code = checkPointerBuffer(offset);
                 if (code != 0) return code;
                 // Recorded in the state cache, whose buffer, offset and stride readsClientMemory
                 // and arrayHolds read at draw time.
                 GLStateCache::vertexAttribPointer(index, size, type, normalized, stride,
                                                   static_cast<uintptr_t>(offset));
                 return 0;
             })

// ---- command stream ----------------------------------------------------------------------

bool JSB_glFlushCommand(se::CallState& s) {
    // _flushCommands(wordCount, array, third). The third argument must convert to uint32_t but is
    // not used. The array's bytes are replayed in place as floats.
    WEBGL_ARGC(3);
    const se::ValueList& args = s.args();
    uint32_t wordCount = 0;
    if (!seval_to_uint32(args[0], &wordCount)) {
        WEBGL_LOCATION(__func__);
        SE_LOGE_AT(4300, "arg0 isn't a number!");
        return false;
    }
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!getArrayBufferViewData(args[1], &length, &bytes)) {
        WEBGL_LOCATION(__func__);
        SE_LOGE_AT(4304, "Convert arg1 as typed array failed!");
        return false;
    }
    uint32_t unused = 0;
    if (!seval_to_uint32(args[2], &unused)) {
        WEBGL_LOCATION(__func__);
        SE_LOGE_AT(4308, "arg2 isn't a number!");
        return false;
    }
    // A float view at an unaligned byte offset cannot be read as floats in
    // place.
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(float) != 0) {
        WEBGL_LOCATION(__func__);
        SE_LOGE("_flushCommands: the command array is not 4-byte aligned\n");
        tarvo2d::webgl::setPendingError(GL_INVALID_VALUE);
        return false;
    }
    // The array holds length / 4 words, rounded down. replayCommands gets both that and wordCount,
    // and reports its own failures with __func__.
    return replayCommands(reinterpret_cast<const float*>(bytes), length / sizeof(float), wordCount, __func__);
}

}  // namespace

// ---- shared pieces ---------------------------------------------------------------------------

namespace tarvo2d {
namespace webgl {

// Used for every WebGLObject* parameter of the bindings above.
bool conv(const se::Value& v, WebGLObject** out) { return scriptValueToNativePtr(v, out); }

// Clears both outputs first, so every failure leaves a null pointer and length 0. Plain arrays,
// strings and numbers are refused; only typed arrays and ArrayBuffers give bytes.
bool getArrayBufferViewData(const se::Value& v, size_t* length, uint8_t** data) {
    *length = 0;
    *data = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    bool ok = false;
    if (obj->isTypedArray()) {
        ok = obj->getTypedArrayData(data, length);
    } else if (obj->isArrayBuffer()) {
        ok = obj->getArrayBufferData(data, length);
    } else {
        SE_LOGE_AT(498, "JSB_get_arraybufferview_dataptr: isn't a typed array!\n");
        return false;
    }
    // An empty array has no backing bytes, yet it is data, not "no data":
    // it gets a pointer to nothing, so the size checks see and refuse it.
    if (ok && *data == nullptr) {
        // One shared block stands for every empty array; with length 0 nothing reads or writes it.
        // Its 8-byte alignment also lets an empty array pass the float alignment check in
        // _flushCommands.
        alignas(8) static uint8_t s_noBytes[8] = {};
        *data = s_noBytes;
        *length = 0;
    }
    return ok;
}

namespace {

// The attachment points a framebuffer's script object keeps objects at.
struct AttachmentSlot {
    // The attachment point this slot mirrors.
    GLenum attachment;
    // Name of the private key on the framebuffer's script object under which the attached object
    // is kept; keptAt reads it back.
    const char* slot;
};
// Three points: one color, depth and stencil. A depth-stencil attachment has no slot of its own;
// linkAttachment fills both the depth and the stencil slot with it.
constexpr AttachmentSlot kAttachmentSlots[] = {
    {GL_COLOR_ATTACHMENT0, "webgl.attachment.color0"},
    {GL_DEPTH_ATTACHMENT, "webgl.attachment.depth"},
    {GL_STENCIL_ATTACHMENT, "webgl.attachment.stencil"},
};

// The script object of the framebuffer bound at GL_FRAMEBUFFER (asked of
// GL: the renderer binds framebuffers too), or null for the default
// framebuffer or one script cannot reach.
se::Object* boundFramebufferObject() {
    // Asked of GL every time, not of the state cache. Name 0 and defaultFramebufferId() both mean
    // the default framebuffer, which has no script object.
    GLint bound = 0;
    gl().GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    const GLuint name = static_cast<GLuint>(bound);
    if (name == 0 || name == defaultFramebufferId()) {
        return nullptr;
    }
    return scriptObjectOf(findObject(WebGLObject::kFramebuffer, name));
}

// The object `owner` keeps at `slot`, as a value (undefined when none).
v8::Local<v8::Value> keptAt(se::Object* owner, const char* slot) {
    // v8::Private::ForApi gives the same private key for the same name within an isolate, so this
    // reads what was kept under slot. A failed string or look-up gives undefined, which never
    // equals an object.
    v8::Isolate* isolate = se::ScriptEngine::getInstance()->getIsolate();
    v8::Local<v8::String> name;
    v8::Local<v8::Value> value;
    if (!v8::String::NewFromUtf8(isolate, slot).ToLocal(&name) ||
        !owner->getHandle()
             ->GetPrivate(se::ScriptEngine::getInstance()->getContext(), v8::Private::ForApi(isolate, name))
             .ToLocal(&value)) {
        return v8::Undefined(isolate);
    }
    return value;
}

}  // namespace

void linkAttachment(GLenum target, GLenum attachment, WebGLObject::Type type, GLuint name) {
    if (target != GL_FRAMEBUFFER) {
        return;  // GL refuses the attach call (WebGL has no other target)
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // With no engine, or one that is not valid, there are no script objects to link; the GL attach
    // has already happened.
    if (engine == nullptr || !engine->isValid()) {
        return;
    }
    // Local handles hold each script object found from the moment it is
    // found: the next look-up may allocate, and so collect.
    v8::HandleScope scope(engine->getIsolate());
    se::Object* framebuffer = boundFramebufferObject();
    if (framebuffer == nullptr) {
        return;
    }
    const v8::Local<v8::Object> heldFramebuffer = framebuffer->getHandle();
    (void)heldFramebuffer;
    (void)type;  // GL's answer below names the kind and the object
    (void)name;
    // Checks each of the three slots. GL_DEPTH_STENCIL_ATTACHMENT matches both depth and stencil;
    // any other attachment matches at most one.
    for (const AttachmentSlot& point : kAttachmentSlots) {
        if (point.attachment == attachment ||
            (attachment == GL_DEPTH_STENCIL_ATTACHMENT &&
             (point.attachment == GL_DEPTH_ATTACHMENT || point.attachment == GL_STENCIL_ATTACHMENT))) {
            // What GL has attached there now: a call GL refused (a name
            // never bound, a wrong target) attached nothing new.
            GLint kind = GL_NONE;
            GLint attached = 0;
            // Example: after renderbuffer 5 is attached at depth, GL reports GL_RENDERBUFFER and
            // name 5, and the depth slot keeps renderbuffer 5's script object. With GL_NONE,
            // attached stays 0 and the slot is cleared.
            gl().GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point.attachment,
                                                     GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
            if (kind == GL_TEXTURE || kind == GL_RENDERBUFFER) {
                gl().GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point.attachment,
                                                         GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
            }
            // When kind is neither texture nor renderbuffer this picks renderbuffer, but attached
            // is then 0, so no look-up happens.
            const WebGLObject::Type attachedType =
                kind == GL_TEXTURE ? WebGLObject::kTexture : WebGLObject::kRenderbuffer;
            se::Object* kept =
                attached > 0 ? scriptObjectOf(findObject(attachedType, static_cast<GLuint>(attached))) : nullptr;
            const v8::Local<v8::Object> heldKept = kept != nullptr ? kept->getHandle() : v8::Local<v8::Object>();
            (void)heldKept;
            // Called for every matched slot, also with null, so a detach or a name without a
            // script object clears what was kept.
            keepScriptObject(framebuffer, point.slot, kept);
        }
    }
}

void unlinkDeleted(WebGLObject::Type type, WebGLObject* object) {
    // Only these three kinds take part in attachment links; other kinds return at once.
    if (type != WebGLObject::kFramebuffer && type != WebGLObject::kTexture && type != WebGLObject::kRenderbuffer) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (engine == nullptr || !engine->isValid()) {
        return;
    }
    v8::HandleScope scope(engine->getIsolate());
    // If scriptObjectOf gives no script object, there is nothing to compare against and nothing to
    // clear.
    se::Object* own = scriptObjectOf(object);
    if (own == nullptr) {
        return;
    }
    // Kept in a local handle, because it is compared with StrictEquals below after look-ups that
    // may allocate.
    const v8::Local<v8::Object> heldOwn = own->getHandle();
    // A deleted framebuffer empties all three of its own slots, whether it is bound or not.
    if (type == WebGLObject::kFramebuffer) {
        for (const AttachmentSlot& point : kAttachmentSlots) {
            keepScriptObject(own, point.slot, nullptr);
        }
        return;
    }
    // A texture or renderbuffer is removed only from the bound framebuffer's slots, the ones GL
    // detaches it from. Slots of other framebuffers keep it.
    se::Object* framebuffer = boundFramebufferObject();
    if (framebuffer == nullptr) {
        return;
    }
    const v8::Local<v8::Object> heldFramebuffer = framebuffer->getHandle();
    (void)heldFramebuffer;
    for (const AttachmentSlot& point : kAttachmentSlots) {
        // Identity comparison of the kept value with the deleted object's own script object; an
        // empty slot reads as undefined and never matches.
        if (keptAt(framebuffer, point.slot)->StrictEquals(heldOwn)) {
            keepScriptObject(framebuffer, point.slot, nullptr);
        }
    }
}

void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer) {
    // The same renderbuffer goes to the depth point and then to the stencil point, so it backs
    // both.
    if (attachment == GL_DEPTH_STENCIL_ATTACHMENT) {
        gl().FramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, renderbufferTarget, renderbuffer);
        gl().FramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, renderbufferTarget, renderbuffer);
    } else {
        gl().FramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
    }
}

namespace {
// An enabled attribute array without a buffer would make GL read client
// memory at its pointer value (address 0 for one never set). Refused
// whether the program reads the array or not, as WebGL does.
bool readsClientMemory() {
    // Walks the enabled mask bit by bit and stops once no higher bit is set: 0b101 checks
    // attributes 0 and 2. Any enabled attribute whose recorded buffer is 0 counts, whatever the
    // program reads.
    uint32_t enabled = GLStateCache::getEnabledVertexAttribs();
    for (GLuint index = 0; enabled != 0; ++index, enabled >>= 1) {
        if ((enabled & 1u) != 0 && GLStateCache::getVertexAttrib(index)->buffer == 0) {
            return true;
        }
    }
    return false;
}

// Whether `vertices` vertices of the array lie inside its own buffer: the
// last one ends at offset + (vertices - 1) x stride + its own bytes.
bool arrayHolds(const GLStateCache::VertexAttributeRecord& record, int64_t vertices) {
    // Example: offset 8, stride 20, 12-byte elements and 4 vertices need 8 + 3 × 20 + 12 = 80
    // bytes. A negative element size, or an offset past the buffer's end, fails at once.
    const int64_t element = GLStateCache::vertexAttribElementBytes(record);
    const int64_t size = GLStateCache::getBufferSize(record.buffer);
    if (element < 0 || record.offset > static_cast<uint64_t>(size)) {
        return false;
    }
    // Stride 0 means tightly packed, so consecutive vertices lie one element apart.
    const int64_t stride = record.stride != 0 ? record.stride : element;
    return static_cast<int64_t>(record.offset) + (vertices - 1) * stride + element <= size;
}

}  // namespace

// Both checks read what the state cache recorded (it asks GL only for what
// was set around it), so a draw costs no round trip to the driver.
int32_t checkDrawArrays(GLint first, GLsizei count) {
    // A negative first gives GL_INVALID_VALUE before any state is read.
    if (first < 0) {
        return GL_INVALID_VALUE;
    }
    // Brings the cache up to date before its program and attribute records are read.
    GLStateCache::syncDrawState();
    // No current program, or any enabled array without a buffer, gives GL_INVALID_OPERATION even
    // when count is 0.
    if (GLStateCache::getCurrentProgram() <= 0 || readsClientMemory()) {
        return GL_INVALID_OPERATION;
    }
    if (count <= 0) {
        return 0;  // nothing is read (GL reports a negative count)
    }
    // Each enabled array the program reads holds the last vertex in its own
    // buffer; arrays it does not read are never fetched.
    const int64_t last = static_cast<int64_t>(first) + count;
    // last = first + count is 64-bit, so first = INT32_MAX with count 1 does not wrap. Only arrays
    // that are both enabled and read by the program are measured.
    uint32_t read = GLStateCache::getEnabledVertexAttribs() & GLStateCache::getProgramVertexAttribs();
    for (GLuint index = 0; read != 0; ++index, read >>= 1) {
        if ((read & 1u) != 0 && !arrayHolds(*GLStateCache::getVertexAttrib(index), last)) {
            return GL_INVALID_OPERATION;
        }
    }
    return 0;
}

int32_t checkPointerBuffer(GLint offset) {
    // Offset 0 always passes, even with no buffer bound. Only a non-zero offset asks GL for the
    // bound array buffer.
    if (offset == 0) {
        return 0;
    }
    GLint bound = 0;
    gl().GetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    return bound > 0 ? 0 : GL_INVALID_OPERATION;
}

int32_t checkDrawElements(GLenum type, GLsizei count, GLint offset) {
    // Only 8- and 16-bit indices are accepted; GL_UNSIGNED_INT gives GL_INVALID_ENUM.
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) {
        return GL_INVALID_ENUM;
    }
    if (count < 0 || offset < 0) {
        return GL_INVALID_VALUE;
    }
    const int32_t elementSize = type == GL_UNSIGNED_BYTE ? 1 : 2;
    // The offset must be a multiple of the index size: 16-bit indices at offset 3 give
    // GL_INVALID_OPERATION.
    if (offset % elementSize != 0) {
        return GL_INVALID_OPERATION;
    }
    GLStateCache::syncDrawState();
    if (GLStateCache::getCurrentProgram() <= 0) {
        return GL_INVALID_OPERATION;
    }
    // The element buffer comes from the cache. Having none bound gives GL_INVALID_OPERATION, as
    // does an enabled array without a buffer.
    const GLuint elementBuffer = static_cast<GLuint>(GLStateCache::getBoundElementArrayBuffer());
    if (elementBuffer == 0 || readsClientMemory()) {
        return GL_INVALID_OPERATION;
    }
    // A count of 0 skips the size check. Example: a 10-byte buffer of 16-bit indices at offset 4
    // holds (10 - 4) / 2 = 3 indices, so count 3 passes and count 4 is refused. An offset of 10 or
    // more fails for any non-zero count.
    if (count != 0) {
        const int64_t size = GLStateCache::getBufferSize(elementBuffer);
        if (size <= offset || count > (size - offset) / elementSize) {
            return GL_INVALID_OPERATION;
        }
    }
    return 0;
}

namespace {
bool isTexImageTarget(GLenum target) {
    // Accepts GL_TEXTURE_2D or one of the six cube faces, whose enums run consecutively from
    // POSITIVE_X to NEGATIVE_Z. The binding target GL_TEXTURE_CUBE_MAP itself gives
    // GL_INVALID_ENUM.
    return target == GL_TEXTURE_2D ||
           (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}

}  // namespace

// The check WebGL makes before a sub-image call: 0 when the rectangle
// (x, y, width, height) lies inside `level` of the texture bound at
// `target` (computed without overflow); else the error to record.
GLenum checkSubRectangle(GLenum target, GLint level, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!isTexImageTarget(target)) {
        return GL_INVALID_ENUM;
    }
    // A negative level, offset or size gives GL_INVALID_VALUE before GL is asked anything.
    if (level < 0 || x < 0 || y < 0 || width < 0 || height < 0) {
        return GL_INVALID_VALUE;
    }
    GLint maxSize = 0;
    gl().GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A level above 31 is refused before the shift, which would be undefined for 32 or more.
    // Otherwise a level that shifts the maximum to 0 is past the mip chain: with a maximum of
    // 4096, level 12 passes and level 13 fails. A maximum of 0 skips this test.
    if (level > 31 || (maxSize > 0 && (maxSize >> level) == 0)) {
        return GL_INVALID_VALUE;
    }
    GLint levelWidth = 0;
    GLint levelHeight = 0;
    gl().GetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &levelWidth);
    gl().GetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &levelHeight);
    // Sums are 64-bit. Example: x = 100 and width = 50 in a 128-wide level give 150 > 128, so
    // GL_INVALID_VALUE. A level without an image reports width and height 0, so only empty
    // rectangles at the origin pass.
    if (static_cast<int64_t>(x) + width > levelWidth || static_cast<int64_t>(y) + height > levelHeight) {
        return GL_INVALID_VALUE;
    }
    return 0;
}

}  // namespace webgl
}  // namespace tarvo2d

namespace {

// ---- textures and pixels ---------------------------------------------------------------

bool isTextureTarget(GLenum target) { return target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP; }
// Only these four parameters; any other pname gives GL_INVALID_ENUM in texParameter and
// getTexParameter.
bool isTexParameterName(GLenum pname) {
    return pname == GL_TEXTURE_MAG_FILTER || pname == GL_TEXTURE_MIN_FILTER || pname == GL_TEXTURE_WRAP_S ||
           pname == GL_TEXTURE_WRAP_T;
}
// The formats accepted by texImage2D, texSubImage2D and copyTexImage2D; readPixels uses its own
// shorter list.
bool isPixelFormat(GLenum format) {
    return format == GL_ALPHA || format == GL_RGB || format == GL_RGBA || format == GL_LUMINANCE ||
           format == GL_LUMINANCE_ALPHA;
}
// Only unsigned bytes and the three packed 16-bit types; float types give GL_INVALID_ENUM in the
// image uploads.
bool isPixelType(GLenum type) {
    return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 ||
           type == GL_UNSIGNED_SHORT_5_6_5;
}

// Goes through the state cache; the unit is not checked here.
WEBGL_SIMPLE(JSB_glActiveTexture, (uint32_t unit) { GLStateCache::activeTexture(unit); })
WEBGL_SIMPLE(JSB_glBindTexture, (uint32_t target, WebGLObject* tex) -> int32_t {
    // Only the binding targets GL_TEXTURE_2D and GL_TEXTURE_CUBE_MAP are accepted. A face such as
    // GL_TEXTURE_CUBE_MAP_POSITIVE_X gives GL_INVALID_ENUM here, although the image calls take it.
    if (!isTextureTarget(target)) return GL_INVALID_ENUM;
    GLStateCache::bindTexture(target, nameOf(tex));
    return 0;
})

bool JSB_glCreateTexture(se::CallState& s) {
    WEBGL_ARGC(0);
    GLuint name = 0;
    gl().GenTextures(1, &name);
    return createObject<tarvo2d::WebGLTexture>(s, WebGLObject::kTexture, name);
}

bool JSB_glDeleteTextures(se::CallState& s) { return deleteObject(s, __func__, WebGLObject::kTexture); }

bool JSB_glIsTexture(se::CallState& s) { return isKind(s, __func__, WebGLObject::kTexture, isTextureGL); }

// The row alignment of tight rows of `width` pixels.
int tightAlignment(int width, int bytesPerPixel) {
    // Picks the largest of 8, 4, 2 and 1 that divides the row's bytes, so rows need no padding.
    // Width 3 RGB (9 bytes) gives 1, width 5 RGBA (20 bytes) gives 4, and width 2 RGBA (8 bytes)
    // gives 8. The row size is 64-bit.
    const int64_t row = static_cast<int64_t>(width) * bytesPerPixel;
    if (row % 8 == 0) return 8;
    if (row % 4 == 0) return 4;
    if (row % 2 == 0) return 2;
    return 1;
}

// texImage2D (sub = false) and texSubImage2D (sub = true): ten arguments.
bool uploadImage(se::CallState& s, const char* func, bool sub) {
    // Arguments: target, level, four ints whose meaning depends on sub, then format and type.
    // Pixels are at index 8 and an alignment at index 9, where 0 means use the tight alignment.
    if (s.args().size() != 10) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    const se::ValueList& args = s.args();
    uint32_t target = 0;
    int32_t level = 0;
    int32_t a2 = 0;  // internalformat or xoffset
    int32_t a3 = 0;  // width or yoffset
    int32_t a4 = 0;  // height or width
    int32_t a5 = 0;  // border or height
    uint32_t format = 0;
    uint32_t type = 0;
    uint8_t* pixels = nullptr;
    size_t length = 0;
    uint32_t alignment = 0;
    // convertAll reads indices 0 to 7, one for each of its eight pointers.
    bool ok = convertAll(args, &target, &level, &a2, &a3, &a4, &a5, &format, &type);
    ok = seval_to_uint32(args[9], &alignment) && ok;
    // The bytes last: the conversions above can run script.
    ok = getArrayBufferViewData(args[8], &length, &pixels) && ok;
    if (!ok) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    // texImage2D has internalformat, width, height, border; texSubImage2D has xoffset, yoffset,
    // width, height. So width and height sit one argument later for sub.
    const int32_t width = sub ? a4 : a3;
    const int32_t height = sub ? a5 : a4;
    if (!isPixelFormat(format) || !isPixelType(type)) {
        WEBGL_CHECK_FAIL(func, GL_INVALID_ENUM);
    }
    // texImage2D needs internalformat equal to format: GL_RGBA with format GL_RGB gives
    // GL_INVALID_OPERATION.
    if (!sub && static_cast<uint32_t>(a2) != format) {
        WEBGL_CHECK_FAIL(func, GL_INVALID_OPERATION);
    }
    if (sub) {
        // Only sub-images are checked against the level; a full upload defines the level's size.
        const GLenum error = tarvo2d::webgl::checkSubRectangle(target, level, a2, a3, width, height);
        if (error != 0) {
            WEBGL_CHECK_FAIL(func, error);
        }
    }
    // Bytes per pixel for this format and type pair, used by the size checks and the tight
    // alignment.
    const int bpp = GLStateCache::pixelBytes(format, type);
    // A full upload without pixels is allowed and only sizes the level; only sub-images need data.
    if (pixels == nullptr && sub) {
        // GL would read the pixels from address 0.
        WEBGL_CHECK_FAIL(func, GL_INVALID_VALUE);
    }
    // An explicit alignment wins. 0 picks the tight one for this width, for example 1 for a
    // 3-pixel RGB row.
    const int effectiveAlignment = alignment != 0 ? static_cast<int>(alignment) : tightAlignment(width, bpp);
    // Explicit values other than 1, 2, 4 or 8 give GL_INVALID_VALUE. This check comes after
    // effectiveAlignment is computed but before it is used.
    if (alignment != 0 && alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) {
        WEBGL_CHECK_FAIL(func, GL_INVALID_VALUE);
    }
    if (pixels != nullptr) {
        // The unpadded size is checked first, so a short array and an overflowing size
        // (imageBytes' maximum sentinel) both give GL_INVALID_OPERATION. An empty array has length
        // 0 and fails for any image with a non-zero size.
        const size_t tight = imageBytes(width, height, bpp, 1);
        if (tight == std::numeric_limits<size_t>::max() || length < tight) {
            WEBGL_CHECK_FAIL(func, GL_INVALID_OPERATION);
        }
        // Rows padded to a larger alignment are read past the tight size.
        if (length < imageBytes(width, height, bpp, effectiveAlignment)) {
            WEBGL_CHECK_FAIL(func, GL_INVALID_OPERATION);
        }
    }
    // Flipped or premultiplied pixels reach GL as a copy: the script's array
    // keeps the bytes it wrote.
    const GLStateCache::UploadPixels upload =
        GLStateCache::preprocessPixels(format, type, width, height, effectiveAlignment, length, pixels);
    // GL_UNPACK_ALIGNMENT is set through the cache and stays set after this call.
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, effectiveAlignment);
    if (sub) {
        gl().TexSubImage2D(target, level, a2, a3, width, height, format, type, upload.data());
    } else {
        gl().TexImage2D(target, level, a2, width, height, a5, format, type, upload.data());
    }
    return true;
}

bool JSB_glTexImage2D(se::CallState& s) { return uploadImage(s, __func__, false); }
bool JSB_glTexSubImage2D(se::CallState& s) { return uploadImage(s, __func__, true); }

// compressedTexImage2D(target, level, internalformat, width, height, border, data). Only the byte
// count's int32 range is checked here; the data's whole length is passed as imageSize.
bool JSB_glCompressedTexImage2D(se::CallState& s) {
    WEBGL_ARGC(7);
    const se::ValueList& args = s.args();
    uint32_t target = 0;
    int32_t level = 0;
    uint32_t internalFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t border = 0;
    uint8_t* data = nullptr;
    size_t length = 0;
    bool ok = convertAll(args, &target, &level, &internalFormat, &width, &height, &border);
    ok = getArrayBufferViewData(args[6], &length, &data) && ok;
    if (!ok || length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    gl().CompressedTexImage2D(target, level, internalFormat, width, height, border, static_cast<GLsizei>(length),
                              data);
    return true;
}

bool JSB_glCompressedTexSubImage2D(se::CallState& s) {
    WEBGL_ARGC(9);
    const se::ValueList& args = s.args();
    uint32_t target = 0;
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t format = 0;
    int32_t imageSize = 0;
    uint8_t* data = nullptr;
    size_t length = 0;
    bool ok = convertAll(args, &target, &level, &x, &y, &width, &height, &format, &imageSize);
    ok = getArrayBufferViewData(args[8], &length, &data) && ok;
    if (!ok) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    // GL reads imageSize bytes: they must lie inside the data.
    if (data == nullptr || imageSize < 0 || static_cast<size_t>(imageSize) > length) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_VALUE);
    }
    // The rectangle is checked after the data, so a short array is reported first.
    const GLenum error = tarvo2d::webgl::checkSubRectangle(target, level, x, y, width, height);
    if (error != 0) {
        WEBGL_CHECK_FAIL(__func__, error);
    }
    gl().CompressedTexSubImage2D(target, level, x, y, width, height, format, imageSize, data);
    return true;
}

WEBGL_SIMPLE(JSB_glCopyTexImage2D,
             (uint32_t target, int32_t level, uint32_t format, int32_t x, int32_t y, int32_t w, int32_t h,
              int32_t border) -> int32_t {
                 // Only the format is checked, against the same list as the uploads; target,
                 // level, size and border go to GL as given.
                 if (!isPixelFormat(format)) return GL_INVALID_ENUM;
                 gl().CopyTexImage2D(target, level, format, x, y, w, h, border);
                 return 0;
             })
WEBGL_SIMPLE(JSB_glCopyTexSubImage2D,
             (uint32_t target, int32_t level, int32_t xo, int32_t yo, int32_t x, int32_t y, int32_t w,
              int32_t h) -> int32_t {
                 // The rectangle checked is the destination (xo, yo, w, h) inside the texture
                 // level; the source x and y are not checked here.
                 const GLenum error = tarvo2d::webgl::checkSubRectangle(target, level, xo, yo, w, h);
                 if (error != 0) return static_cast<int32_t>(error);
                 gl().CopyTexSubImage2D(target, level, xo, yo, x, y, w, h);
                 return 0;
             })
WEBGL_SIMPLE(JSB_glTexParameterf, (uint32_t target, uint32_t pname, float param) -> int32_t {
    // Only the target and the parameter name are checked; the value goes to GL as given.
    if (!isTextureTarget(target) || !isTexParameterName(pname)) return GL_INVALID_ENUM;
    gl().TexParameterf(target, pname, param);
    return 0;
})
WEBGL_SIMPLE(JSB_glTexParameteri, (uint32_t target, uint32_t pname, int32_t param) -> int32_t {
    if (!isTextureTarget(target) || !isTexParameterName(pname)) return GL_INVALID_ENUM;
    gl().TexParameteri(target, pname, param);
    return 0;
})

bool JSB_glGetTexParameterfv(se::CallState& s) {
    // Returns a single float for any of the four parameters, so an enum value such as a wrap mode
    // comes back as a number.
    if (s.args().size() != 2) {
        WEBGL_FAIL(__func__, "JSB_glGetTexParameterfv: Invalid number of arguments");
    }
    uint32_t target = 0;
    uint32_t pname = 0;
    if (!convertAll(s.args(), &target, &pname)) {
        WEBGL_FAIL(__func__, "JSB_glGetTexParameterfv: Error processing arguments");
    }
    if (!isTextureTarget(target) || !isTexParameterName(pname)) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    GLfloat value = 0;
    gl().GetTexParameterfv(target, pname, &value);
    s.rval().setFloat(value);
    return true;
}

// The target reaches GL unchecked.
WEBGL_SIMPLE(JSB_glGenerateMipmap, (uint32_t target) { gl().GenerateMipmap(target); })

bool JSB_glPixelStorei(se::CallState& s) {
    WEBGL_ARGC(2);
    // A null or undefined pname is refused before any conversion.
    if (s.args()[0].isNullOrUndefined()) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    uint32_t pname = 0;
    int32_t param = 0;
    WEBGL_CONVERT(&pname, &param);
    // Only the two alignments and the three WebGL unpack parameters are accepted. The cache keeps
    // the WebGL ones, which getParameter reads back through isFlipY and isPremultiplyAlpha.
    switch (pname) {
        case GL_UNPACK_ALIGNMENT:
        case GL_PACK_ALIGNMENT:
        case GLStateCache::kUnpackFlipYWebGL:
        case GLStateCache::kUnpackPremultiplyAlphaWebGL:
        case GLStateCache::kUnpackColorspaceConversionWebGL:
            break;
        default:
            WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    GLStateCache::pixelStorei(pname, param);
    return true;
}

bool JSB_glReadPixels(se::CallState& s) {
    WEBGL_ARGC(7);
    const se::ValueList& args = s.args();
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    uint8_t* pixels = nullptr;
    size_t length = 0;
    bool ok = convertAll(args, &x, &y, &width, &height, &format, &type);
    ok = getArrayBufferViewData(args[6], &length, &pixels) && ok;
    if (!ok) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    // Only GL_ALPHA, GL_RGB and GL_RGBA. The type is checked only through pixelBytes returning 0
    // below.
    if (format != GL_ALPHA && format != GL_RGB && format != GL_RGBA) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    // GL writes height rows padded to GL_PACK_ALIGNMENT: they must fit.
    GLint packAlignment = 4;
    // packAlignment starts at 4 and is replaced by GL's current value.
    gl().GetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    const int bpp = GLStateCache::pixelBytes(format, type);
    const size_t needed = imageBytes(width, height, bpp, packAlignment);
    // Refused cases: an unknown format and type pair (0 bytes per pixel), an overflowing size, a
    // non-empty read with no array, or an array shorter than the padded rows. A read of 0 bytes
    // needs no array.
    if (bpp == 0 || needed == std::numeric_limits<size_t>::max() || (needed > 0 && pixels == nullptr) ||
        needed > length) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_OPERATION);
    }
    gl().ReadPixels(x, y, width, height, format, type, pixels);
    return true;
}

// ---- shaders and programs ------------------------------------------------------------------

bool JSB_glCreateShader(se::CallState& s) {
    WEBGL_ARGC(1);
    uint32_t type = 0;
    WEBGL_CONVERT(&type);
    // Only vertex and fragment shaders; any other type makes no GL call.
    if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    const GLuint name = gl().CreateShader(type);
    if (!createObject<tarvo2d::WebGLShader>(s, WebGLObject::kShader, name)) {
        return false;
    }
    // Roots the new script object under its GL name, so getAttachedShaders can return it. emplace
    // leaves any existing entry for the same name in place.
    shaderScriptValueMap().emplace(name, s.rval());
    return true;
}

WEBGL_SIMPLE(JSB_glShaderSource, (WebGLObject* shader, std::string source) {
    // The source goes through rewriteShaderSource first, then to GL as one NUL-terminated string
    // with no length array.
    const std::string text = rewriteShaderSource(source);
    const GLchar* strings[] = {text.c_str()};
    gl().ShaderSource(nameOf(shader), 1, strings, nullptr);
})
WEBGL_SIMPLE(JSB_glCompileShader, (WebGLObject* shader) { gl().CompileShader(nameOf(shader)); })

// Text of a shader or program (source, info log): algorithm of the text
// queries; `lengthQuery` reads the length, `fetch` the text.
template <typename L, typename F>
bool textResult(se::CallState& s, const char* func, L&& lengthQuery, F&& fetch) {
    // rval is null first, so a count or conversion failure leaves null.
    s.rval().setNull();
    if (s.args().size() != 1) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    WebGLObject* object = nullptr;
    if (!convertAll(s.args(), &object)) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    GLint length = 0;
    lengthQuery(nameOf(object), &length);
    // No text, or any GL error such as an unknown name, gives an empty string instead of a fetch.
    if (length < 1 || gl().GetError() != GL_NO_ERROR) {
        s.rval().setString("");
        return true;
    }
    // length + 1 zeroed bytes, with the last forced to 0, so the text is terminated even if GL
    // fills the whole length.
    std::vector<GLchar> buffer(static_cast<size_t>(length) + 1, 0);
    fetch(nameOf(object), length, buffer.data());
    buffer.back() = 0;
    s.rval().setString(buffer.data());
    return true;
}

bool JSB_glGetShaderSource(se::CallState& s) {
    return textResult(
        s, __func__, [](GLuint n, GLint* l) { gl().GetShaderiv(n, GL_SHADER_SOURCE_LENGTH, l); },
        [](GLuint n, GLint l, GLchar* b) { gl().GetShaderSource(n, l, nullptr, b); });
}
bool JSB_glGetShaderInfoLog(se::CallState& s) {
    return textResult(
        s, __func__, [](GLuint n, GLint* l) { gl().GetShaderiv(n, GL_INFO_LOG_LENGTH, l); },
        [](GLuint n, GLint l, GLchar* b) { gl().GetShaderInfoLog(n, l, nullptr, b); });
}
bool JSB_glGetProgramInfoLog(se::CallState& s) {
    return textResult(
        s, __func__, [](GLuint n, GLint* l) { gl().GetProgramiv(n, GL_INFO_LOG_LENGTH, l); },
        [](GLuint n, GLint l, GLchar* b) { gl().GetProgramInfoLog(n, l, nullptr, b); });
}

bool JSB_glGetShaderParameter(se::CallState& s) {
    s.rval().setNull();
    WEBGL_ARGC(2);
    // A null or undefined shader is a conversion failure here rather than name 0.
    if (s.args()[0].isNullOrUndefined()) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    WebGLObject* shader = nullptr;
    uint32_t pname = 0;
    WEBGL_CONVERT(&shader, &pname);
    GLint value = 0;
    gl().GetShaderiv(nameOf(shader), pname, &value);
    // The two status parameters come back as booleans; any other pname, such as GL_SHADER_TYPE,
    // returns the integer.
    if (pname == GL_DELETE_STATUS || pname == GL_COMPILE_STATUS) {
        s.rval().setBoolean(value != 0);
    } else {
        s.rval().setInt32(value);
    }
    return true;
}

bool JSB_glGetShaderPrecisionFormat(se::CallState& s) {
    // Needs at least two arguments; more are ignored. A shader type other than vertex or fragment
    // is reported through SE_REPORT_ERROR, not as a GL error.
    if (s.args().size() < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(s.args().size()), 2);
        return false;
    }
    uint32_t shaderType = 0;
    uint32_t precisionType = 0;
    if (!seval_to_uint32(s.args()[0], &shaderType)) {
        WEBGL_FAIL(__func__, "Convert shadertype failed!");
    }
    if (!seval_to_uint32(s.args()[1], &precisionType)) {
        WEBGL_FAIL(__func__, "Convert precisiontype failed!");
    }
    if (shaderType != GL_VERTEX_SHADER && shaderType != GL_FRAGMENT_SHADER) {
        SE_REPORT_ERROR("Unsupported shadertype: %u", shaderType);
        return false;
    }
    // Every field is 0 and GL is not asked; the precision type is converted but not used.
    se::Object* obj = se::Object::createPlainObject();
    obj->setProperty("rangeMin", se::Value(0));
    obj->setProperty("rangeMax", se::Value(0));
    obj->setProperty("precision", se::Value(0));
    s.rval().setObject(obj);
    obj->decRef();
    return true;
}

bool JSB_glDeleteShader(se::CallState& s) { return deleteObject(s, __func__, WebGLObject::kShader); }
bool JSB_glIsShader(se::CallState& s) { return isKind(s, __func__, WebGLObject::kShader, isShaderGL); }

bool JSB_glReleaseShaderCompiler(se::CallState& s) {
    WEBGL_ARGC(0);
    // Calls the GLEW entry point only when it is loaded.
    if (glReleaseShaderCompiler != nullptr) {
        gl().ReleaseShaderCompiler();
    }
    return true;
}

bool JSB_glCreateProgram(se::CallState& s) {
    WEBGL_ARGC(0);
    // The name from CreateProgram goes straight into the new object.
    return createObject<tarvo2d::WebGLProgram>(s, WebGLObject::kProgram, gl().CreateProgram());
}

// Attach and detach pass names straight to GL. link and use go through the state cache, whose
// current program the draw checks read.
WEBGL_SIMPLE(JSB_glAttachShader, (WebGLObject* p, WebGLObject* sh) { gl().AttachShader(nameOf(p), nameOf(sh)); })
WEBGL_SIMPLE(JSB_glDetachShader, (WebGLObject* p, WebGLObject* sh) { gl().DetachShader(nameOf(p), nameOf(sh)); })
WEBGL_SIMPLE(JSB_glLinkProgram, (WebGLObject* p) { GLStateCache::linkProgram(nameOf(p)); })
WEBGL_SIMPLE(JSB_glValidateProgram, (WebGLObject* p) { gl().ValidateProgram(nameOf(p)); })
WEBGL_SIMPLE(JSB_glUseProgram, (WebGLObject* p) { GLStateCache::useProgram(nameOf(p)); })

bool JSB_glDeleteProgram(se::CallState& s) { return deleteObject(s, __func__, WebGLObject::kProgram); }
bool JSB_glIsProgram(se::CallState& s) { return isKind(s, __func__, WebGLObject::kProgram, isProgramGL); }

bool JSB_glGetProgramParameter(se::CallState& s) {
    // Starts as null; any pname outside the six below leaves it null even though GL was asked.
    s.rval().setNull();
    WEBGL_ARGC(2);
    if (s.args()[0].isNullOrUndefined()) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    WebGLObject* program = nullptr;
    uint32_t pname = 0;
    WEBGL_CONVERT(&program, &pname);
    GLint value = 0;
    gl().GetProgramiv(nameOf(program), pname, &value);
    switch (pname) {
        case GL_DELETE_STATUS:
        case GL_LINK_STATUS:
        case GL_VALIDATE_STATUS:
            // Status values become booleans (value > 0); the counts are returned as int32.
            s.rval().setBoolean(value > 0);
            break;
        case GL_ATTACHED_SHADERS:
        case GL_ACTIVE_UNIFORMS:
        case GL_ACTIVE_ATTRIBUTES:
            s.rval().setInt32(value);
            break;
        default:
            break;
    }
    return true;
}

bool JSB_glGetAttachedShaders(se::CallState& s) {
    // Returns an array of the script objects of attached shaders whose names are in the shader
    // map.
    s.rval().setNull();
    WEBGL_ARGC(1);
    WebGLObject* program = nullptr;
    WEBGL_CONVERT(&program);
    GLint count = 0;
    gl().GetProgramiv(nameOf(program), GL_ATTACHED_SHADERS, &count);
    // A GL error after the count query becomes the pending error, GL_INVALID_VALUE when the
    // program argument was null or undefined.
    if (gl().GetError() != GL_NO_ERROR) {
        WEBGL_LOCATION(__func__);
        setPendingError(s.args()[0].isNullOrUndefined() ? GL_INVALID_VALUE : 0);
        return false;
    }
    // A negative count is treated as 0, which also skips GetAttachedShaders.
    count = count < 0 ? 0 : count;
    std::vector<GLuint> names(static_cast<size_t>(count), 0);
    GLsizei written = 0;
    if (count > 0) {
        gl().GetAttachedShaders(nameOf(program), count, &written, names.data());
    }
    // The array is created with count entries but filled densely from index 0, only with shaders
    // found in the map, so unknown names leave the last entries unset.
    se::Object* array = se::Object::createArrayObject(static_cast<size_t>(count));
    uint32_t next = 0;
    for (GLuint name : names) {
        auto it = shaderScriptValueMap().find(name);
        if (name != 0 && it != shaderScriptValueMap().end()) {
            array->setArrayElement(next++, it->second);
        }
    }
    s.rval().setObject(array);
    array->decRef();
    return true;
}

// kAttrib picks attributes or uniforms. A negative index gives GL_INVALID_VALUE. An index GL
// rejects leaves size and type at their -1 sentinels, and the call returns null.
template <bool kAttrib>
bool activeInfo(se::CallState& s, const char* func) {
    if (s.args().size() != 2) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    WebGLObject* program = nullptr;
    int32_t index = 0;
    if (!convertAll(s.args(), &program, &index)) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    s.rval().setNull();
    if (index < 0) {
        WEBGL_CHECK_FAIL(func, GL_INVALID_VALUE);
    }
    const GLuint name = nameOf(program);
    GLint maxLength = 0;
    gl().GetProgramiv(name, kAttrib ? GL_ACTIVE_ATTRIBUTE_MAX_LENGTH : GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    maxLength = maxLength < 0 ? 0 : maxLength;
    // maxLength + 1 bytes with the last forced to 0, so the name is terminated whatever GL writes.
    std::vector<GLchar> buffer(static_cast<size_t>(maxLength) + 1, 0);
    GLint size = -1;
    GLenum type = static_cast<GLenum>(-1);
    if (kAttrib) {
        gl().GetActiveAttrib(name, static_cast<GLuint>(index), maxLength, nullptr, &size, &type, buffer.data());
    } else {
        gl().GetActiveUniform(name, static_cast<GLuint>(index), maxLength, nullptr, &size, &type, buffer.data());
    }
    buffer.back() = 0;
    if (size == -1 || type == static_cast<GLenum>(-1)) {
        return true;
    }
    // A WebGLActiveInfo object carrying size, type and name. If the class cannot make one, the
    // call still succeeds with null.
    se::Object* info = se::Object::createObjectWithClass(s_activeInfoClass);
    if (info == nullptr) {
        return true;
    }
    info->setProperty("size", se::Value(size));
    info->setProperty("type", se::Value(static_cast<uint32_t>(type)));
    info->setProperty("name", se::Value(buffer.data()));
    s.rval().setObject(info, true);
    info->decRef();
    return true;
}

bool JSB_glGetActiveAttrib(se::CallState& s) { return activeInfo<true>(s, __func__); }
bool JSB_glGetActiveUniform(se::CallState& s) { return activeInfo<false>(s, __func__); }

bool JSB_glGetAttribLocation(se::CallState& s) {
    WEBGL_ARGC(2);
    WebGLObject* program = nullptr;
    std::string name;
    WEBGL_CONVERT(&program, &name);
    // GL's value is returned as is, so a missing attribute gives -1.
    s.rval().setInt32(gl().GetAttribLocation(nameOf(program), name.c_str()));
    return true;
}

WEBGL_SIMPLE(JSB_glBindAttribLocation, (WebGLObject* p, uint32_t index, std::string name) {
    gl().BindAttribLocation(nameOf(p), index, name.c_str());
})

bool JSB_glGetUniformLocation(se::CallState& s) {
    s.rval().setNull();
    WEBGL_ARGC(2);
    WebGLObject* program = nullptr;
    std::string name;
    WEBGL_CONVERT(&program, &name);
    // A negative location (no such uniform) leaves null. Otherwise the location is a plain
    // integer, which the uniform setters take back as their first argument.
    const GLint location = gl().GetUniformLocation(nameOf(program), name.c_str());
    if (location >= 0) {
        s.rval().setInt32(location);
    }
    return true;
}

// Builds a typed array of type from bytes bytes and drops the local reference once out holds it.
void setTypedArray(se::Object::TypedArrayType type, const void* data, size_t bytes, se::Value* out) {
    se::Object* array = se::Object::createTypedArray(type, data, bytes);
    out->setObject(array);
    if (array != nullptr) {
        array->decRef();
    }
}

// A plain array of booleans, true for each non-zero value.
void setBoolArray(const GLint* values, uint32_t count, se::Value* out) {
    se::Object* array = se::Object::createArrayObject(count);
    for (uint32_t k = 0; k < count; ++k) {
        array->setArrayElement(k, se::Value(values[k] != 0));
    }
    out->setObject(array);
    array->decRef();
}

// Finds the uniform's type by walking the active uniforms and comparing each name's location with
// the one given, then reads values for that type. A location that no active name resolves to
// leaves type at -1, and the call fails as unsupported.
bool JSB_glGetUniformfv(se::CallState& s) {
    s.rval().setNull();
    WEBGL_ARGC(2);
    // Null or undefined for either argument fails before any conversion.
    if (s.args()[0].isNullOrUndefined() || s.args()[1].isNullOrUndefined()) {
        WEBGL_FAIL(__func__, "Error processing arguments");
    }
    WebGLObject* program = nullptr;
    uint32_t location = 0;
    WEBGL_CONVERT(&program, &location);
    if (program == nullptr) {
        WEBGL_FAIL(__func__, "WebGLProgram is null!");
    }
    const GLuint name = program->_id;
    GLint active = 0;
    GLint maxLength = 0;
    gl().GetProgramiv(name, GL_ACTIVE_UNIFORMS, &active);
    gl().GetProgramiv(name, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    maxLength = maxLength < 0 ? 0 : maxLength;
    std::vector<GLchar> buffer(static_cast<size_t>(maxLength) + 1, 0);
    GLint type = -1;
    for (GLint k = 0; k < active; ++k) {
        GLint size = 0;
        GLenum t = 0;
        gl().GetActiveUniform(name, static_cast<GLuint>(k), maxLength, nullptr, &size, &t, buffer.data());
        buffer.back() = 0;
        // Each name from GetActiveUniform is resolved again; the first whose location equals the
        // argument gives the type.
        if (gl().GetUniformLocation(name, buffer.data()) == static_cast<GLint>(location)) {
            type = static_cast<GLint>(t);
            break;
        }
    }
    // 16 floats cover a mat4, and 4 ints cover an ivec4 or a bvec4.
    GLfloat f[16] = {};
    GLint n[4] = {};
    const GLint loc = static_cast<GLint>(location);
    switch (type) {
        case GL_FLOAT:
            gl().GetUniformfv(name, loc, f);
            s.rval().setFloat(f[0]);
            break;
        case GL_FLOAT_VEC2:
        case GL_FLOAT_VEC3:
        case GL_FLOAT_VEC4:
        case GL_FLOAT_MAT2:
        case GL_FLOAT_MAT3:
        case GL_FLOAT_MAT4: {
            // Counts: vec2 2, vec3 3, vec4 4, mat2 4, mat3 9 and mat4 16 floats.
            const size_t count = type == GL_FLOAT_VEC2 ? 2 : type == GL_FLOAT_VEC3 ? 3 : type == GL_FLOAT_VEC4 ? 4
                                 : type == GL_FLOAT_MAT2 ? 4 : type == GL_FLOAT_MAT3 ? 9 : 16;
            gl().GetUniformfv(name, loc, f);
            setTypedArray(se::Object::TypedArrayType::FLOAT32, f, count * sizeof(GLfloat), &s.rval());
            break;
        }
        case GL_INT:
        // Samplers read back as their texture unit, a plain integer.
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
            gl().GetUniformiv(name, loc, n);
            s.rval().setInt32(n[0]);
            break;
        case GL_INT_VEC2:
        case GL_INT_VEC3:
        case GL_INT_VEC4: {
            const size_t count = type == GL_INT_VEC2 ? 2 : type == GL_INT_VEC3 ? 3 : 4;
            gl().GetUniformiv(name, loc, n);
            setTypedArray(se::Object::TypedArrayType::INT32, n, count * sizeof(GLint), &s.rval());
            break;
        }
        case GL_BOOL:
            gl().GetUniformiv(name, loc, n);
            s.rval().setBoolean(n[0] != 0);
            break;
        case GL_BOOL_VEC2:
        case GL_BOOL_VEC3:
        case GL_BOOL_VEC4:
            gl().GetUniformiv(name, loc, n);
            setBoolArray(n, type == GL_BOOL_VEC2 ? 2 : type == GL_BOOL_VEC3 ? 3 : 4, &s.rval());
            break;
        default:
            SE_REPORT_ERROR("glGetUniformfv: Uniform Type (%d) not supported", type);
            return false;
    }
    return true;
}

// ---- queries -----------------------------------------------------------------------------

bool JSB_glGetError(se::CallState& s) {
    WEBGL_ARGC(0);
    // An error set by a refused binding check wins and is cleared once read. GL's own queue is
    // read only when none is pending, so one getError returns one of the two.
    const int32_t pending = pendingError();
    if (pending != 0) {
        setPendingError(0);
        s.rval().setUint32(static_cast<uint32_t>(pending));
    } else {
        s.rval().setUint32(gl().GetError());
    }
    return true;
}

// The bound object of `type` named by gl().GetIntegerv(pname): null for no
// name, undefined for a name not made through `__gl`.
void boundObject(GLenum pname, WebGLObject::Type type, se::Value* out) {
    // A name of 0 or less gives null, a name findObject does not know gives undefined, and
    // otherwise the known object's script object.
    GLint name = 0;
    gl().GetIntegerv(pname, &name);
    if (name <= 0) {
        out->setNull();
        return;
    }
    WebGLObject* object = findObject(type, static_cast<GLuint>(name));
    if (object == nullptr) {
        out->setUndefined();
        return;
    }
    objectToValue(object, out);
}

bool JSB_glGetParameter(se::CallState& s) {
    // Only the first argument is read. A pname that is neither number nor boolean becomes 0, falls
    // to the default branch and returns null.
    if (s.args().empty()) {
        SE_REPORT_ERROR("Wrong argument count passed to gl.getParameter, expected: %d, get: %d", 1, 0);
        return false;
    }
    const se::Value& arg = s.args()[0];
    const GLenum pname = static_cast<GLenum>(arg.isNumber() || arg.isBoolean() ? arg.toInt32() : 0);
    se::Value& out = s.rval();
    GLint ints[4] = {};
    GLfloat floats[4] = {};
    GLboolean flag = GL_FALSE;
    switch (pname) {
        case GL_CULL_FACE: case GL_DEPTH_TEST: case GL_DEPTH_WRITEMASK: case GL_STENCIL_TEST: case GL_DITHER:
        case GL_BLEND: case GL_SCISSOR_TEST: case GL_POLYGON_OFFSET_FILL: case GL_SAMPLE_COVERAGE_INVERT:
            // Enable flags and the two boolean states are read as booleans.
            gl().GetBooleanv(pname, &flag);
            out.setBoolean(flag != GL_FALSE);
            break;
        case GL_LINE_WIDTH: case GL_DEPTH_CLEAR_VALUE: case GL_POLYGON_OFFSET_UNITS: case GL_POLYGON_OFFSET_FACTOR:
        case GL_SAMPLE_COVERAGE_VALUE:
            gl().GetFloatv(pname, floats);
            out.setFloat(floats[0]);
            break;
        case GL_CULL_FACE_MODE: case GL_FRONT_FACE: case GL_DEPTH_FUNC: case GL_STENCIL_CLEAR_VALUE:
        case GL_STENCIL_FUNC: case GL_STENCIL_FAIL: case GL_STENCIL_PASS_DEPTH_FAIL: case GL_STENCIL_PASS_DEPTH_PASS:
        case GL_STENCIL_REF: case GL_UNPACK_ALIGNMENT: case GL_MAX_TEXTURE_SIZE: case GL_STENCIL_BITS:
        case GL_BLEND_EQUATION_RGB: case GL_BLEND_DST_RGB: case GL_BLEND_SRC_RGB: case GL_BLEND_DST_ALPHA:
        case GL_BLEND_SRC_ALPHA: case GL_GENERATE_MIPMAP_HINT: case GL_ACTIVE_TEXTURE: case GL_MAX_RENDERBUFFER_SIZE:
        case GL_MAX_CUBE_MAP_TEXTURE_SIZE: case GL_NUM_COMPRESSED_TEXTURE_FORMATS: case GL_STENCIL_BACK_FUNC:
        case GL_STENCIL_BACK_FAIL: case GL_STENCIL_BACK_PASS_DEPTH_FAIL: case GL_STENCIL_BACK_PASS_DEPTH_PASS:
        case GL_BLEND_EQUATION_ALPHA: case GL_MAX_VERTEX_ATTRIBS: case GL_MAX_TEXTURE_IMAGE_UNITS:
        case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS: case GL_STENCIL_BACK_REF:
            // Integer state is returned signed. The masks below are returned unsigned, so an
            // all-ones mask reads as 4294967295 rather than -1.
            gl().GetIntegerv(pname, ints);
            out.setInt32(ints[0]);
            break;
        case GL_STENCIL_VALUE_MASK: case GL_STENCIL_WRITEMASK: case GL_STENCIL_BACK_VALUE_MASK:
        case GL_STENCIL_BACK_WRITEMASK:
            gl().GetIntegerv(pname, ints);
            out.setUint32(static_cast<uint32_t>(ints[0]));
            break;
        case GL_MAX_VERTEX_UNIFORM_VECTORS:
            // GL reports components here, and four components make one vector, so 1024 components
            // give 256.
            gl().GetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, ints);
            out.setInt32(ints[0] / 4);
            break;
        case GL_MAX_FRAGMENT_UNIFORM_VECTORS:
            gl().GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, ints);
            out.setInt32(ints[0] / 4);
            break;
        case GL_MAX_VARYING_VECTORS:
            // Fixed at 8 without asking GL.
            out.setInt32(8);
            break;
        case GL_DEPTH_RANGE: case GL_ALIASED_POINT_SIZE_RANGE: case GL_ALIASED_LINE_WIDTH_RANGE:
            gl().GetFloatv(pname, floats);
            setTypedArray(se::Object::TypedArrayType::FLOAT32, floats, 2 * sizeof(GLfloat), &out);
            break;
        case GL_COLOR_CLEAR_VALUE: case GL_BLEND_COLOR:
            gl().GetFloatv(pname, floats);
            setTypedArray(se::Object::TypedArrayType::FLOAT32, floats, 4 * sizeof(GLfloat), &out);
            break;
        case GL_VIEWPORT: case GL_SCISSOR_BOX: case GL_MAX_VIEWPORT_DIMS: {
            // Viewport, scissor box and max viewport dims are read as floats and converted by
            // JavaScript's int32 rules. They return as an Int32Array of 4 values, or 2 for max
            // dims.
            gl().GetFloatv(pname, floats);
            const int count = pname == GL_MAX_VIEWPORT_DIMS ? 2 : 4;
            for (int k = 0; k < count; ++k) {
                ints[k] = se::toInt32Js(static_cast<double>(floats[k]));
            }
            setTypedArray(se::Object::TypedArrayType::INT32, ints, static_cast<size_t>(count) * sizeof(GLint), &out);
            break;
        }
        case GL_COLOR_WRITEMASK:
            gl().GetIntegerv(pname, ints);
            setBoolArray(ints, 4, &out);
            break;
        case GL_COMPRESSED_TEXTURE_FORMATS:
            // Always an empty Float32Array; no compressed formats are listed.
            setTypedArray(se::Object::TypedArrayType::FLOAT32, nullptr, 0, &out);
            break;
        case GL_VENDOR: case GL_RENDERER: case GL_VERSION: case GL_SHADING_LANGUAGE_VERSION: {
            const GLubyte* text = gl().GetString(pname);
            // A null GL string becomes the empty string.
            out.setString(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            break;
        }
        case GL_TEXTURE_BINDING_2D: case GL_TEXTURE_BINDING_CUBE_MAP:
            boundObject(pname, WebGLObject::kTexture, &out);
            break;
        case GL_ARRAY_BUFFER_BINDING: case GL_ELEMENT_ARRAY_BUFFER_BINDING:
            boundObject(pname, WebGLObject::kBuffer, &out);
            break;
        case GL_CURRENT_PROGRAM:
            boundObject(pname, WebGLObject::kProgram, &out);
            break;
        case GL_FRAMEBUFFER_BINDING:
            boundObject(pname, WebGLObject::kFramebuffer, &out);
            break;
        case GL_RENDERBUFFER_BINDING:
            boundObject(pname, WebGLObject::kRenderbuffer, &out);
            break;
        // The WebGL unpack parameters come from the state cache, not GL; colorspace conversion
        // always reads false.
        case GLStateCache::kUnpackFlipYWebGL:
            out.setBoolean(GLStateCache::isFlipY());
            break;
        case GLStateCache::kUnpackPremultiplyAlphaWebGL:
            out.setBoolean(GLStateCache::isPremultiplyAlpha());
            break;
        case GLStateCache::kUnpackColorspaceConversionWebGL:
            out.setBoolean(false);
            break;
        default:
            // Unknown parameters are logged at debug level and return null without a pending
            // error.
            SE_LOGD_AT(4172, "glGetIntegerv: pname: 0x%x\n", pname);
            out.setNull();
            break;
    }
    return true;
}

bool JSB_glGetSupportedExtensions(se::CallState& s) {
    WEBGL_ARGC(0);
    // Splits GL's extension string on spaces and commas. Three GL names are renamed to WebGL
    // names, for example GL_EXT_texture_compression_s3tc becomes WEBGL_compressed_texture_s3tc;
    // the rest are listed as GL spells them. A null string counts as empty.
    const GLubyte* raw = gl().GetString(GL_EXTENSIONS);
    const std::string text = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";
    se::Object* array = se::Object::createArrayObject(0);
    uint32_t next = 0;
    auto add = [&](const std::string& name) { array->setArrayElement(next++, se::Value(name)); };
    const size_t n = text.size();
    size_t start = 0;
    // p runs up to n inclusive, so the last name, with no separator after it, is added at p == n.
    for (size_t p = 0; p <= n; ++p) {
        if (p == n || text[p] == ' ' || text[p] == ',') {
            if (p == n && start == n && n > 0) {
                break;  // a final separator gives no empty name
            }
            std::string name = text.substr(start, p - start);
            if (name == "GL_EXT_texture_compression_s3tc") {
                name = "WEBGL_compressed_texture_s3tc";
            } else if (name == "GL_OES_compressed_ETC1_RGB8_texture") {
                name = "WEBGL_compressed_texture_etc1";
            } else if (name == "GL_IMG_texture_compression_pvrtc") {
                name = "WEBGL_compressed_texture_pvrtc";
            }
            add(name);
            start = p + 1;
            ++p;  // the character after a separator is never a separator
        }
    }
    // Up to three more names from the platform configuration are appended after GL's, whatever GL
    // listed.
    tarvo2d::Configuration* config = tarvo2d::Configuration::getInstance();
    if (config->supportsFloatTexture()) {
        add("OES_texture_float");
    }
    if (config->supportsETC2()) {
        add("WEBGL_compressed_texture_etc");
    }
    if (config->supportsStandardDerivatives()) {
        add("OES_standard_derivatives");
    }
    s.rval().setObject(array);
    array->decRef();
    return true;
}

bool JSB_glIsEnabled(se::CallState& s) {
    WEBGL_ARGC(1);
    uint32_t cap = 0;
    WEBGL_CONVERT(&cap);
    // Any capability goes to GL, unlike enable's fixed list.
    s.rval().setBoolean(gl().IsEnabled(cap) == GL_TRUE);
    return true;
}

// kBuffer picks buffer or renderbuffer parameters. value starts at -1, so a query that leaves it
// untouched returns null; any non-negative answer is returned as int32.
template <bool kBuffer>
bool objectParameter(se::CallState& s, const char* func) {
    if (s.args().size() != 2) {
        WEBGL_FAIL(func, "Invalid number of arguments");
    }
    uint32_t target = 0;
    int32_t pname = 0;
    if (!convertAll(s.args(), &target, &pname)) {
        WEBGL_FAIL(func, "Error processing arguments");
    }
    GLint value = -1;
    if (kBuffer) {
        gl().GetBufferParameteriv(target, static_cast<GLenum>(pname), &value);
    } else {
        gl().GetRenderbufferParameteriv(target, static_cast<GLenum>(pname), &value);
    }
    if (value < 0) {
        s.rval().setNull();
    } else {
        s.rval().setInt32(value);
    }
    return true;
}

bool JSB_glGetBufferParameter(se::CallState& s) { return objectParameter<true>(s, __func__); }
bool JSB_glGetRenderbufferParameter(se::CallState& s) { return objectParameter<false>(s, __func__); }

bool JSB_glGetFramebufferAttachmentParameter(se::CallState& s) {
    WEBGL_ARGC(3);
    uint32_t target = 0;
    uint32_t attachment = 0;
    uint32_t pname = 0;
    WEBGL_CONVERT(&target, &attachment, &pname);
    // Refused unless the target is GL_FRAMEBUFFER and pname lies within the fixed range checked
    // here; the attachment goes to GL unchecked.
    if (target != GL_FRAMEBUFFER || pname < 0x8CD0 || pname > 0x8CD3) {
        WEBGL_CHECK_FAIL(__func__, GL_INVALID_ENUM);
    }
    GLint value = 0;
    gl().GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, pname, &value);
    // Every parameter except the object name is returned as an integer.
    if (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) {
        s.rval().setInt32(value);
        return true;
    }
    GLint objectType = 0;
    gl().GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &objectType);
    WebGLObject* object = nullptr;
    // The object name becomes the script object of the attached texture or renderbuffer. With
    // nothing attached the answer is null. A name findObject does not know is returned as the
    // number.
    if (objectType == GL_RENDERBUFFER) {
        object = findObject(WebGLObject::kRenderbuffer, static_cast<GLuint>(value));
    } else if (objectType == GL_TEXTURE) {
        object = findObject(WebGLObject::kTexture, static_cast<GLuint>(value));
    } else {
        s.rval().setNull();
        return true;
    }
    if (object != nullptr) {
        objectToValue(object, &s.rval());
    } else {
        s.rval().setInt32(value);
    }
    return true;
}

bool JSB_glGetVertexAttrib(se::CallState& s) {
    WEBGL_ARGC(2);
    uint32_t index = 0;
    uint32_t pname = 0;
    WEBGL_CONVERT(&index, &pname);
    GLint value = 0;
    GLfloat floats[4] = {};
    switch (pname) {
        // The attribute's bound buffer comes back as its script object, or null when none is bound
        // or the name is unknown.
        case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: {
            gl().GetVertexAttribiv(index, pname, &value);
            WebGLObject* buffer = value > 0 ? findObject(WebGLObject::kBuffer, static_cast<GLuint>(value)) : nullptr;
            objectToValue(buffer, &s.rval());
            break;
        }
        case GL_CURRENT_VERTEX_ATTRIB:
            // The current attribute value is always four floats.
            gl().GetVertexAttribfv(index, pname, floats);
            setTypedArray(se::Object::TypedArrayType::FLOAT32, floats, sizeof(floats), &s.rval());
            break;
        case GL_VERTEX_ATTRIB_ARRAY_ENABLED:
        case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED:
            gl().GetVertexAttribiv(index, pname, &value);
            s.rval().setBoolean(value != 0);
            break;
        default:
            gl().GetVertexAttribiv(index, pname, &value);
            s.rval().setInt32(value);
            break;
    }
    return true;
}

bool JSB_glGetVertexAttribOffset(se::CallState& s) {
    WEBGL_ARGC(2);
    uint32_t index = 0;
    uint32_t pname = 0;
    WEBGL_CONVERT(&index, &pname);
    // Only GL_VERTEX_ATTRIB_ARRAY_POINTER answers, with the pointer value as a number; any other
    // pname leaves rval as it was.
    if (pname == GL_VERTEX_ATTRIB_ARRAY_POINTER) {
        void* pointer = nullptr;
        gl().GetVertexAttribPointerv(index, pname, &pointer);
        s.rval().setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(pointer)));
    }
    return true;
}

// ---- registration --------------------------------------------------------------------------

// Every call may change GL state behind the graphics device's back: it is
// marked in the GL state cache before the body runs.
#define WEBGL_FN(script, body)                                                                    \
    ::se::bind::Member::fn(::se::bind::MemberKind::kFunction, script,                             \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {              \
                               GLStateCache::noteOutsideCalls();                                  \
                               ::se::detail::invokeFunction(info, body, #body, __FILE__, __LINE__); \
                           })

// A simple function whose all-number calls skip the argument list.
#define WEBGL_DIRECT_FN(script, body)                                                             \
    ::se::bind::Member::fn(::se::bind::MemberKind::kFunction, script,                             \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {              \
                               directCall(info, body##Body, body, #body, __FILE__, __LINE__);     \
                           })

// A uniform vector or matrix setter whose typed-array calls skip the
// argument list (see directUniformVector / directUniformMatrix).
#define WEBGL_UNIFORM_VECTOR_FN(script, body, Element, N, call)                                   \
    ::se::bind::Member::fn(::se::bind::MemberKind::kFunction, script,                             \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {              \
                               directUniformVector<Element, N, call>(info, body, #body, __FILE__, \
                                                                     __LINE__);                   \
                           })
// N is both the matrix size the direct path checks and directUniformMatrix's template argument;
// body is the full-path binding it falls back to.
#define WEBGL_UNIFORM_MATRIX_FN(script, body, N)                                                  \
    ::se::bind::Member::fn(::se::bind::MemberKind::kFunction, script,                             \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {              \
                               directUniformMatrix<N>(info, body, #body, __FILE__, __LINE__);     \
                           })

// One row per `__gl` function (the body's name is its binding name).
const se::bind::Member kFunctions[] = {
    WEBGL_FN("getSupportedExtensions", JSB_glGetSupportedExtensions),
    WEBGL_DIRECT_FN("activeTexture", JSB_glActiveTexture),
    WEBGL_DIRECT_FN("attachShader", JSB_glAttachShader),
    WEBGL_DIRECT_FN("bindAttribLocation", JSB_glBindAttribLocation),
    WEBGL_DIRECT_FN("bindBuffer", JSB_glBindBuffer),
    WEBGL_DIRECT_FN("bindFramebuffer", JSB_glBindFramebuffer),
    WEBGL_DIRECT_FN("bindRenderbuffer", JSB_glBindRenderbuffer),
    WEBGL_DIRECT_FN("bindTexture", JSB_glBindTexture),
    WEBGL_DIRECT_FN("blendColor", JSB_glBlendColor),
    WEBGL_DIRECT_FN("blendEquation", JSB_glBlendEquation),
    WEBGL_DIRECT_FN("blendEquationSeparate", JSB_glBlendEquationSeparate),
    WEBGL_DIRECT_FN("blendFunc", JSB_glBlendFunc),
    WEBGL_DIRECT_FN("blendFuncSeparate", JSB_glBlendFuncSeparate),
    WEBGL_FN("bufferData", JSB_glBufferData),
    WEBGL_FN("bufferSubData", JSB_glBufferSubData),
    WEBGL_FN("checkFramebufferStatus", JSB_glCheckFramebufferStatus),
    WEBGL_DIRECT_FN("clear", JSB_glClear),
    WEBGL_DIRECT_FN("clearColor", JSB_glClearColor),
    WEBGL_DIRECT_FN("clearDepth", JSB_glClearDepthf),
    WEBGL_DIRECT_FN("clearStencil", JSB_glClearStencil),
    WEBGL_DIRECT_FN("colorMask", JSB_glColorMask),
    WEBGL_DIRECT_FN("compileShader", JSB_glCompileShader),
    WEBGL_FN("compressedTexImage2D", JSB_glCompressedTexImage2D),
    WEBGL_FN("compressedTexSubImage2D", JSB_glCompressedTexSubImage2D),
    WEBGL_DIRECT_FN("copyTexImage2D", JSB_glCopyTexImage2D),
    WEBGL_DIRECT_FN("copyTexSubImage2D", JSB_glCopyTexSubImage2D),
    WEBGL_FN("createProgram", JSB_glCreateProgram),
    WEBGL_FN("createShader", JSB_glCreateShader),
    WEBGL_DIRECT_FN("cullFace", JSB_glCullFace),
    WEBGL_FN("deleteBuffer", JSB_glDeleteBuffer),
    WEBGL_FN("deleteFramebuffer", JSB_glDeleteFramebuffer),
    WEBGL_FN("deleteProgram", JSB_glDeleteProgram),
    WEBGL_FN("deleteRenderbuffer", JSB_glDeleteRenderbuffer),
    WEBGL_FN("deleteShader", JSB_glDeleteShader),
    WEBGL_FN("deleteTexture", JSB_glDeleteTextures),
    WEBGL_DIRECT_FN("depthFunc", JSB_glDepthFunc),
    WEBGL_DIRECT_FN("depthMask", JSB_glDepthMask),
    WEBGL_DIRECT_FN("depthRange", JSB_glDepthRangef),
    WEBGL_DIRECT_FN("detachShader", JSB_glDetachShader),
    WEBGL_DIRECT_FN("disable", JSB_glDisable),
    WEBGL_DIRECT_FN("disableVertexAttribArray", JSB_glDisableVertexAttribArray),
    WEBGL_DIRECT_FN("drawArrays", JSB_glDrawArrays),
    WEBGL_FN("drawElements", JSB_glDrawElements),
    WEBGL_FN("enable", JSB_glEnable),
    WEBGL_DIRECT_FN("enableVertexAttribArray", JSB_glEnableVertexAttribArray),
    WEBGL_DIRECT_FN("finish", JSB_glFinish),
    WEBGL_DIRECT_FN("flush", JSB_glFlush),
    WEBGL_DIRECT_FN("framebufferRenderbuffer", JSB_glFramebufferRenderbuffer),
    WEBGL_DIRECT_FN("framebufferTexture2D", JSB_glFramebufferTexture2D),
    WEBGL_DIRECT_FN("frontFace", JSB_glFrontFace),
    WEBGL_FN("createBuffer", JSB_glCreateBuffer),
    WEBGL_FN("createFramebuffer", JSB_glCreateFramebuffer),
    WEBGL_FN("createRenderbuffer", JSB_glCreateRenderbuffer),
    WEBGL_FN("createTexture", JSB_glCreateTexture),
    WEBGL_DIRECT_FN("generateMipmap", JSB_glGenerateMipmap),
    WEBGL_FN("getActiveAttrib", JSB_glGetActiveAttrib),
    WEBGL_FN("getActiveUniform", JSB_glGetActiveUniform),
    WEBGL_FN("getAttachedShaders", JSB_glGetAttachedShaders),
    WEBGL_FN("getAttribLocation", JSB_glGetAttribLocation),
    WEBGL_FN("getError", JSB_glGetError),
    WEBGL_FN("getProgramInfoLog", JSB_glGetProgramInfoLog),
    WEBGL_FN("getProgramParameter", JSB_glGetProgramParameter),
    WEBGL_FN("getShaderInfoLog", JSB_glGetShaderInfoLog),
    WEBGL_FN("getShaderSource", JSB_glGetShaderSource),
    WEBGL_FN("getShaderParameter", JSB_glGetShaderParameter),
    WEBGL_FN("getTexParameter", JSB_glGetTexParameterfv),
    WEBGL_FN("getFramebufferAttachmentParameter", JSB_glGetFramebufferAttachmentParameter),
    WEBGL_FN("getUniformLocation", JSB_glGetUniformLocation),
    WEBGL_FN("getUniform", JSB_glGetUniformfv),
    WEBGL_DIRECT_FN("hint", JSB_glHint),
    WEBGL_FN("isBuffer", JSB_glIsBuffer),
    WEBGL_FN("isEnabled", JSB_glIsEnabled),
    WEBGL_FN("isFramebuffer", JSB_glIsFramebuffer),
    WEBGL_FN("isProgram", JSB_glIsProgram),
    WEBGL_FN("isRenderbuffer", JSB_glIsRenderbuffer),
    WEBGL_FN("isShader", JSB_glIsShader),
    WEBGL_FN("isTexture", JSB_glIsTexture),
    WEBGL_DIRECT_FN("lineWidth", JSB_glLineWidth),
    WEBGL_DIRECT_FN("linkProgram", JSB_glLinkProgram),
    WEBGL_FN("pixelStorei", JSB_glPixelStorei),
    WEBGL_DIRECT_FN("polygonOffset", JSB_glPolygonOffset),
    WEBGL_FN("readPixels", JSB_glReadPixels),
    WEBGL_FN("releaseShaderCompiler", JSB_glReleaseShaderCompiler),
    WEBGL_DIRECT_FN("renderbufferStorage", JSB_glRenderbufferStorage),
    WEBGL_DIRECT_FN("sampleCoverage", JSB_glSampleCoverage),
    WEBGL_DIRECT_FN("scissor", JSB_glScissor),
    WEBGL_DIRECT_FN("shaderSource", JSB_glShaderSource),
    WEBGL_DIRECT_FN("stencilFunc", JSB_glStencilFunc),
    WEBGL_DIRECT_FN("stencilFuncSeparate", JSB_glStencilFuncSeparate),
    WEBGL_DIRECT_FN("stencilMask", JSB_glStencilMask),
    WEBGL_DIRECT_FN("stencilMaskSeparate", JSB_glStencilMaskSeparate),
    WEBGL_DIRECT_FN("stencilOp", JSB_glStencilOp),
    WEBGL_DIRECT_FN("stencilOpSeparate", JSB_glStencilOpSeparate),
    WEBGL_FN("texImage2D", JSB_glTexImage2D),
    WEBGL_DIRECT_FN("texParameterf", JSB_glTexParameterf),
    WEBGL_DIRECT_FN("texParameteri", JSB_glTexParameteri),
    WEBGL_FN("texSubImage2D", JSB_glTexSubImage2D),
    WEBGL_DIRECT_FN("uniform1f", JSB_glUniform1f),
    WEBGL_UNIFORM_VECTOR_FN("uniform1fv", JSB_glUniform1fv, GLfloat, 1, glUniform1fvOf),
    WEBGL_DIRECT_FN("uniform1i", JSB_glUniform1i),
    WEBGL_UNIFORM_VECTOR_FN("uniform1iv", JSB_glUniform1iv, GLint, 1, glUniform1ivOf),
    WEBGL_DIRECT_FN("uniform2f", JSB_glUniform2f),
    WEBGL_UNIFORM_VECTOR_FN("uniform2fv", JSB_glUniform2fv, GLfloat, 2, glUniform2fvOf),
    WEBGL_DIRECT_FN("uniform2i", JSB_glUniform2i),
    WEBGL_UNIFORM_VECTOR_FN("uniform2iv", JSB_glUniform2iv, GLint, 2, glUniform2ivOf),
    WEBGL_DIRECT_FN("uniform3f", JSB_glUniform3f),
    WEBGL_UNIFORM_VECTOR_FN("uniform3fv", JSB_glUniform3fv, GLfloat, 3, glUniform3fvOf),
    WEBGL_DIRECT_FN("uniform3i", JSB_glUniform3i),
    WEBGL_UNIFORM_VECTOR_FN("uniform3iv", JSB_glUniform3iv, GLint, 3, glUniform3ivOf),
    WEBGL_DIRECT_FN("uniform4f", JSB_glUniform4f),
    WEBGL_UNIFORM_VECTOR_FN("uniform4fv", JSB_glUniform4fv, GLfloat, 4, glUniform4fvOf),
    WEBGL_DIRECT_FN("uniform4i", JSB_glUniform4i),
    WEBGL_UNIFORM_VECTOR_FN("uniform4iv", JSB_glUniform4iv, GLint, 4, glUniform4ivOf),
    WEBGL_UNIFORM_MATRIX_FN("uniformMatrix2fv", JSB_glUniformMatrix2fv, 2),
    WEBGL_UNIFORM_MATRIX_FN("uniformMatrix3fv", JSB_glUniformMatrix3fv, 3),
    WEBGL_UNIFORM_MATRIX_FN("uniformMatrix4fv", JSB_glUniformMatrix4fv, 4),
    WEBGL_DIRECT_FN("useProgram", JSB_glUseProgram),
    WEBGL_DIRECT_FN("validateProgram", JSB_glValidateProgram),
    WEBGL_DIRECT_FN("vertexAttrib1f", JSB_glVertexAttrib1f),
    WEBGL_FN("vertexAttrib1fv", JSB_glVertexAttrib1fv),
    WEBGL_DIRECT_FN("vertexAttrib2f", JSB_glVertexAttrib2f),
    WEBGL_FN("vertexAttrib2fv", JSB_glVertexAttrib2fv),
    WEBGL_DIRECT_FN("vertexAttrib3f", JSB_glVertexAttrib3f),
    WEBGL_FN("vertexAttrib3fv", JSB_glVertexAttrib3fv),
    WEBGL_DIRECT_FN("vertexAttrib4f", JSB_glVertexAttrib4f),
    WEBGL_FN("vertexAttrib4fv", JSB_glVertexAttrib4fv),
    WEBGL_DIRECT_FN("vertexAttribPointer", JSB_glVertexAttribPointer),
    WEBGL_FN("getVertexAttrib", JSB_glGetVertexAttrib),
    WEBGL_FN("getVertexAttribOffset", JSB_glGetVertexAttribOffset),
    WEBGL_DIRECT_FN("viewport", JSB_glViewport),
    WEBGL_FN("getParameter", JSB_glGetParameter),
    WEBGL_FN("getShaderPrecisionFormat", JSB_glGetShaderPrecisionFormat),
    WEBGL_FN("getBufferParameter", JSB_glGetBufferParameter),
    WEBGL_FN("getRenderbufferParameter", JSB_glGetRenderbufferParameter),
    WEBGL_FN("_flushCommands", JSB_glFlushCommand),
};
// Adding or removing a row requires changing this count, so the list cannot change size unnoticed.
static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 135, "the __gl function list");

// The GL object classes' one member: their finalizer.
const se::bind::Member kWebGLObjectMembers[] = {
    SE_ROW_FINALIZER_FUNC(JSB_glObjectFinalize),
};
// WebGLShader's finalizer also drops the shader from the shader map.
const se::bind::Member kWebGLShaderMembers[] = {
    SE_ROW_FINALIZER_FUNC(JSB_glShaderFinalize),
};

// A class with `rows` (may be none) installed lazily on the global object:
// made when a script or native code first reaches it.
se::ScriptClass* makeClass(const char* name, se::Object* global, se::ScriptClass* parent,
                           const se::bind::Member* rows, size_t count) {
    // The class is deferred and installed when first reached. A failure gives null, which
    // register_all_webgl stores as is.
    se::ScriptClass* cls = se::bind::createDeferredClass(name, global, parent, rows, count);
    if (cls == nullptr) {
        return nullptr;
    }
    cls->installLazily();
    return cls;
}

// Deduces the row count from the array, so the member tables need no separate count.
template <size_t N>
se::ScriptClass* makeClass(const char* name, se::Object* global, se::ScriptClass* parent,
                           const se::bind::Member (&rows)[N]) {
    return makeClass(name, global, parent, rows, N);
}

}  // namespace

// Builds the base class first, since the six GL object classes take it as parent, then
// WebGLActiveInfo with no parent. The __gl functions go onto the context object if there is one,
// otherwise onto an existing global __gl object, and are skipped if neither exists. Always returns
// true.
bool register_all_webgl(se::Object* global) {
    s_webglObjectClass = makeClass("WebGLObject", global, nullptr, nullptr, 0);
    se::ScriptClass* const parent = s_webglObjectClass;
    if (parent != nullptr) {
        // Revival is defined on the base class, so revived objects get their _id back through
        // reviveWebGLObject.
        parent->defineReviveFunction(reviveWebGLObject);
    }
    s_classes[WebGLObject::kTexture] = makeClass("WebGLTexture", global, parent, kWebGLObjectMembers);
    s_classes[WebGLObject::kProgram] = makeClass("WebGLProgram", global, parent, kWebGLObjectMembers);
    s_classes[WebGLObject::kBuffer] = makeClass("WebGLBuffer", global, parent, kWebGLObjectMembers);
    s_classes[WebGLObject::kRenderbuffer] = makeClass("WebGLRenderbuffer", global, parent, kWebGLObjectMembers);
    s_classes[WebGLObject::kFramebuffer] = makeClass("WebGLFramebuffer", global, parent, kWebGLObjectMembers);
    s_classes[WebGLObject::kShader] = makeClass("WebGLShader", global, parent, kWebGLShaderMembers);
    s_activeInfoClass = makeClass("WebGLActiveInfo", global, nullptr, nullptr, 0);

    // Each native type is registered with its script class only when the registry is valid; the
    // classes exist either way.
    if (ClassTypeRegistry::isValid()) {
        ClassTypeRegistry::registerClassOf<WebGLObject>(s_webglObjectClass);
        ClassTypeRegistry::registerClassOf<tarvo2d::WebGLTexture>(s_classes[WebGLObject::kTexture]);
        ClassTypeRegistry::registerClassOf<tarvo2d::WebGLProgram>(s_classes[WebGLObject::kProgram]);
        ClassTypeRegistry::registerClassOf<tarvo2d::WebGLBuffer>(s_classes[WebGLObject::kBuffer]);
        ClassTypeRegistry::registerClassOf<tarvo2d::WebGLRenderbuffer>(s_classes[WebGLObject::kRenderbuffer]);
        ClassTypeRegistry::registerClassOf<tarvo2d::WebGLFramebuffer>(s_classes[WebGLObject::kFramebuffer]);
        ClassTypeRegistry::registerClassOf<tarvo2d::WebGLShader>(s_classes[WebGLObject::kShader]);
    }

    se::Object* glObject = getWebGLContextObject();
    se::Value existing;
    if (glObject == nullptr && global->getProperty("__gl", &existing) && existing.isObject()) {
        glObject = existing.toObject();
    }
    if (glObject != nullptr) {
        se::bind::defineFunctions(glObject, kFunctions);
    }
    // Added whatever happened with __gl, so the shader map is always cleared before engine
    // cleanup.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(webglCleanupHook);
    return true;
}
