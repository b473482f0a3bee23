// Shared pieces of the WebGL-style bindings (jsb_webgl_*.cpp only): argument
// conversion, the failure lines and the framebuffer-renderbuffer helper.
// Threads: the main thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <GL/glew.h>

#include <cstdint>
#include <string>

namespace tarvo2d {
namespace webgl {

inline bool conv(const se::Value& v, uint32_t* out) { return seval_to_uint32(v, out); }
inline bool conv(const se::Value& v, int32_t* out) { return seval_to_int32(v, out); }
inline bool conv(const se::Value& v, float* out) { return seval_to_float(v, out); }
// GLboolean: the low 8 bits of the 16-bit conversion.
inline bool conv(const se::Value& v, GLboolean* out) {
    uint16_t wide = 0;
    const bool ok = seval_to_uint16(v, &wide);
    *out = static_cast<GLboolean>(wide & 0xff);
    return ok;
}
inline bool conv(const se::Value& v, std::string* out) { return seval_to_std_string(v, out); }
// Any WebGL object (class-checked against WebGLObject and its subclasses);
// null and undefined give null.
bool conv(const se::Value& v, WebGLObject** out);

// Converts args[0..] into `out...` in order; every conversion runs.
template <typename... T>
bool convertAll(const se::ValueList& args, T*... out) {
    size_t i = 0;
    bool ok = true;
    ((ok = conv(args[i++], out) && ok), ...);
    return ok;
}

// The WebGL checks shared by the draw functions and the command stream: 0
// when the draw may go ahead, else the error code to set.
int32_t checkDrawArrays(GLint first, GLsizei count);
int32_t checkDrawElements(GLenum type, GLsizei count, GLint offset);
// The array buffer rule of an attribute pointer, shared the same way:
// without a bound array buffer GL would take a non-zero offset as a client
// memory address; offset 0 leaves the array without a buffer, which a draw
// that reads it refuses.
int32_t checkPointerBuffer(GLint offset);

inline GLuint nameOf(const WebGLObject* object) { return object != nullptr ? object->_id : 0; }

// Bytes of a script typed array, ArrayBuffer, null or undefined. Only null
// and undefined give a null pointer (no data); an empty array gives a
// non-null pointer to 0 bytes (never read or written).
bool getArrayBufferViewData(const se::Value& v, size_t* length, uint8_t** data);

// glFramebufferRenderbuffer; a depth-stencil attachment becomes two.
void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer);

// Attachment links. The script object of a framebuffer keeps the script
// objects attached to it alive (one private slot per attachment point, traced
// by the collector), as in WebGL: an attached texture or renderbuffer lives
// while attached even when script holds it no more, and its finalizer cannot
// delete the GL name under the framebuffer.
// - linkAttachment: after an attach call at `target` (GL_FRAMEBUFFER; any
//   other target is refused by GL and links nothing), the framebuffer bound
//   there now holds at `attachment` (DEPTH_STENCIL: depth and stencil) what
//   GL reports attached there, asked after the call: the object of `type`
//   named `name` when GL took it, what was there before when GL refused the
//   call (a name never bound is no object yet); nothing, or a name without
//   a script object, clears the point.
// - unlinkDeleted: a texture or renderbuffer deleted by script leaves the
//   attachment points of the bound framebuffer that hold it (GL detaches it
//   there); a deleted framebuffer lets go of everything attached to it.
//   Call before the name is erased from its map.
void linkAttachment(GLenum target, GLenum attachment, WebGLObject::Type type, GLuint name);
void unlinkDeleted(WebGLObject::Type type, WebGLObject* object);

// Replays `wordCount` words of a command stream (the array holds
// `arrayWords`); false after a refused record (pending error set, failure
// line logged with `function`).
bool replayCommands(const float* words, size_t arrayWords, uint32_t wordCount, const char* function);

// The check WebGL makes before a sub-image call: 0 when the rectangle
// (x, y, width, height) lies inside `level` of the texture bound at
// `target`; else the GL error to record. Asks GL for the level's size.
GLenum checkSubRectangle(GLenum target, GLint level, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace webgl
}  // namespace tarvo2d

// The location line of a failure inside binding `func`.
#define WEBGL_LOCATION(func)                                                                              \
    ::se::logError("E/jswrapper (" SE_STRINGIFY(__LINE__) "): jsb: ERROR: File %s: Line: %d, Function: %s\n", \
                   __FILE__, __LINE__, func)

// Failure lines of the binding pattern; each returns false from the body.
#define WEBGL_FAIL(func, msg)                                              \
    do {                                                                   \
        WEBGL_LOCATION(func);                                              \
        ::se::logError("E/jswrapper (" SE_STRINGIFY(__LINE__) "): " msg); \
        return false;                                                      \
    } while (0)

#define WEBGL_CHECK_FAIL(func, code)                        \
    do {                                                    \
        WEBGL_LOCATION(func);                               \
        ::tarvo2d::webgl::setPendingError(code);            \
        return false;                                       \
    } while (0)
