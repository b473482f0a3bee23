// GL dispatch table of the graphics device.
//
// Every OpenGL call made by the graphics device, its GPU resources, the
// shader programs, the GL state cache and the script GL bindings goes
// through `gl()`, a table of
// function pointers. By default the table calls GLEW's entry points (looked
// up at call time, so the table is valid as soon as GLEW is initialised);
// one entry does more: CompileShader compiles a shader's text with a
// comment naming its stage after the last line and then gives the shader
// its text back, so the driver is never handed one text for two stages (a
// driver that caches compiled texts by their text alone would otherwise
// skip the compile and fail inside the link). Every compile of the engine
// (the renderer's programs, the script GL bindings and their command
// stream) goes through it.
// Tests and benchmarks install another table (a recorder, a counter) with
// `setGLApi` to observe or replace the calls one by one.
//
// Needs: GLEW initialised with a current context before the default table is
// used. Threads: the GL context thread only.
#pragma once

#include <GL/glew.h>

namespace tarvo2d {
namespace renderer {

// X(return type, name, parameter list, argument list): one row per GL entry
// point; `name` is the GL function without its "gl" prefix. The device's
// entry points, then the further ones the script GL bindings call;
// TARVO_GL_FUNCTIONS is both.
#define TARVO_GL_DEVICE_FUNCTIONS(X)                                                                      \
    X(void, ActiveTexture, (GLenum texture), (texture))                                            \
    X(void, AttachShader, (GLuint program, GLuint shader), (program, shader))                      \
    X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer))                          \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))           \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))        \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                       \
    X(void, BindVertexArray, (GLuint array), (array))                                              \
    X(void, BlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                \
    X(void, BlendEquation, (GLenum mode), (mode))                                                  \
    X(void, BlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha))       \
    X(void, BlendFunc, (GLenum src, GLenum dst), (src, dst))                                       \
    X(void, BlendFuncSeparate, (GLenum src, GLenum dst, GLenum srcA, GLenum dstA),                 \
      (src, dst, srcA, dstA))                                                                      \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),          \
      (target, size, data, usage))                                                                 \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),    \
      (target, offset, size, data))                                                                \
    X(GLenum, CheckFramebufferStatus, (GLenum target), (target))                                   \
    X(void, Clear, (GLbitfield mask), (mask))                                                      \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                \
    X(void, ClearDepth, (GLdouble depth), (depth))                                                 \
    X(void, ClearStencil, (GLint s), (s))                                                          \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))         \
    X(void, CompileShader, (GLuint shader), (shader))                                              \
    X(void, CompressedTexImage2D,                                                                  \
      (GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,           \
       GLint border, GLsizei imageSize, const void* data),                                         \
      (target, level, internalFormat, width, height, border, imageSize, data))                     \
    X(void, CompressedTexSubImage2D,                                                               \
      (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,                \
       GLenum format, GLsizei imageSize, const void* data),                                        \
      (target, level, x, y, width, height, format, imageSize, data))                               \
    X(GLuint, CreateProgram, (), ())                                                               \
    X(GLuint, CreateShader, (GLenum type), (type))                                                 \
    X(void, CullFace, (GLenum mode), (mode))                                                       \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                       \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* ids), (n, ids))                          \
    X(void, DeleteProgram, (GLuint program), (program))                                            \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* ids), (n, ids))                         \
    X(void, DeleteShader, (GLuint shader), (shader))                                               \
    X(void, DeleteTextures, (GLsizei n, const GLuint* ids), (n, ids))                              \
    X(void, DepthFunc, (GLenum func), (func))                                                      \
    X(void, DepthMask, (GLboolean flag), (flag))                                                   \
    X(void, DepthRange, (GLdouble zNear, GLdouble zFar), (zNear, zFar))                            \
    X(void, Disable, (GLenum cap), (cap))                                                          \
    X(void, DisableVertexAttribArray, (GLuint index), (index))                                     \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))           \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),          \
      (mode, count, type, indices))                                                                \
    X(void, Enable, (GLenum cap), (cap))                                                           \
    X(void, EnableVertexAttribArray, (GLuint index), (index))                                      \
    X(void, FramebufferRenderbuffer,                                                               \
      (GLenum target, GLenum attachment, GLenum rbTarget, GLuint renderbuffer),                    \
      (target, attachment, rbTarget, renderbuffer))                                                \
    X(void, FramebufferTexture2D,                                                                  \
      (GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level),           \
      (target, attachment, texTarget, texture, level))                                             \
    X(void, GenBuffers, (GLsizei n, GLuint* ids), (n, ids))                                        \
    X(void, GenerateMipmap, (GLenum target), (target))                                             \
    X(void, GenFramebuffers, (GLsizei n, GLuint* ids), (n, ids))                                   \
    X(void, GenRenderbuffers, (GLsizei n, GLuint* ids), (n, ids))                                  \
    X(void, GenTextures, (GLsizei n, GLuint* ids), (n, ids))                                       \
    X(void, GetActiveAttrib,                                                                       \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,  \
       GLchar* name),                                                                              \
      (program, index, bufSize, length, size, type, name))                                         \
    X(void, GetActiveUniform,                                                                      \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,  \
       GLchar* name),                                                                              \
      (program, index, bufSize, length, size, type, name))                                         \
    X(GLint, GetAttribLocation, (GLuint program, const GLchar* name), (program, name))             \
    X(GLenum, GetError, (), ())                                                                    \
    X(void, GetIntegerv, (GLenum pname, GLint* data), (pname, data))                               \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* log),    \
      (program, bufSize, length, log))                                                             \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint* params), (program, pname, params)) \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* log),      \
      (shader, bufSize, length, log))                                                              \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params))    \
    X(void, GetShaderSource, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* source),    \
      (shader, bufSize, length, source))                                                           \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name), (program, name))            \
    X(void, Hint, (GLenum target, GLenum mode), (target, mode))                                    \
    X(void, LinkProgram, (GLuint program), (program))                                              \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param))                              \
    X(void, RenderbufferStorage,                                                                   \
      (GLenum target, GLenum internalFormat, GLsizei width, GLsizei height),                       \
      (target, internalFormat, width, height))                                                     \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))     \
    X(void, ShaderSource,                                                                          \
      (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),            \
      (shader, count, string, length))                                                             \
    X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                 \
    X(void, StencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask),               \
      (face, func, ref, mask))                                                                     \
    X(void, StencilMask, (GLuint mask), (mask))                                                    \
    X(void, StencilMaskSeparate, (GLenum face, GLuint mask), (face, mask))                         \
    X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))            \
    X(void, StencilOpSeparate, (GLenum face, GLenum fail, GLenum zfail, GLenum zpass),             \
      (face, fail, zfail, zpass))                                                                  \
    X(void, TexImage2D,                                                                            \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,            \
       GLint border, GLenum format, GLenum type, const void* data),                                \
      (target, level, internalFormat, width, height, border, format, type, data))                  \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))     \
    X(void, TexSubImage2D,                                                                         \
      (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, \
       GLenum type, const void* data),                                                             \
      (target, level, x, y, width, height, format, type, data))                                    \
    X(void, Uniform1f, (GLint location, GLfloat v0), (location, v0))                               \
    X(void, Uniform1fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))   \
    X(void, Uniform1i, (GLint location, GLint v0), (location, v0))                                 \
    X(void, Uniform1iv, (GLint location, GLsizei count, const GLint* v), (location, count, v))     \
    X(void, Uniform2fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))   \
    X(void, Uniform2iv, (GLint location, GLsizei count, const GLint* v), (location, count, v))     \
    X(void, Uniform3fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))   \
    X(void, Uniform3iv, (GLint location, GLsizei count, const GLint* v), (location, count, v))     \
    X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))   \
    X(void, Uniform4iv, (GLint location, GLsizei count, const GLint* v), (location, count, v))     \
    X(void, UniformMatrix2fv,                                                                      \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v),                      \
      (location, count, transpose, v))                                                             \
    X(void, UniformMatrix3fv,                                                                      \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v),                      \
      (location, count, transpose, v))                                                             \
    X(void, UniformMatrix4fv,                                                                      \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v),                      \
      (location, count, transpose, v))                                                             \
    X(void, UseProgram, (GLuint program), (program))                                               \
    X(void, VertexAttribPointer,                                                                   \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                \
       const void* pointer),                                                                       \
      (index, size, type, normalized, stride, pointer))                                            \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// One-word name of glGetString's result type (the rows need one).
using GLStringPtr = const GLubyte*;

// Rows use the same X format as the device list. Each name must be a GLEW function once the "gl"
// prefix is added, and it may appear in only one of the two lists, or GLApi gets two members with
// that name. The argument list must name the parameters in order, because the default trampoline
// forwards exactly those arguments to gl<name>.
#define TARVO_GL_SCRIPT_FUNCTIONS(X)                                                               \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name)) \
    X(void, CopyTexImage2D,                                                                        \
      (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,         \
       GLsizei height, GLint border),                                                              \
      (target, level, internalFormat, x, y, width, height, border))                                \
    X(void, CopyTexSubImage2D,                                                                     \
      (GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei width,  \
       GLsizei height),                                                                            \
      (target, level, xOffset, yOffset, x, y, width, height))                                      \
    X(void, DetachShader, (GLuint program, GLuint shader), (program, shader))                      \
    X(void, Finish, (), ())                                                                        \
    X(void, Flush, (), ())                                                                         \
    X(void, FrontFace, (GLenum mode), (mode))                                                      \
    X(void, GetAttachedShaders, (GLuint program, GLsizei maxCount, GLsizei* count, GLuint* shaders), \
      (program, maxCount, count, shaders))                                                         \
    X(void, GetBooleanv, (GLenum pname, GLboolean* data), (pname, data))                           \
    X(void, GetBufferParameteriv, (GLenum target, GLenum pname, GLint* params), (target, pname, params)) \
    X(void, GetFloatv, (GLenum pname, GLfloat* data), (pname, data))                               \
    X(void, GetFramebufferAttachmentParameteriv,                                                   \
      (GLenum target, GLenum attachment, GLenum pname, GLint* params),                             \
      (target, attachment, pname, params))                                                         \
    X(void, GetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint* params),              \
      (target, pname, params))                                                                     \
    X(GLStringPtr, GetString, (GLenum name), (name))                                               \
    X(void, GetTexParameterfv, (GLenum target, GLenum pname, GLfloat* params), (target, pname, params)) \
    X(void, GetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params),     \
      (target, level, pname, params))                                                              \
    X(void, GetUniformfv, (GLuint program, GLint location, GLfloat* params), (program, location, params)) \
    X(void, GetUniformiv, (GLuint program, GLint location, GLint* params), (program, location, params)) \
    X(void, GetVertexAttribPointerv, (GLuint index, GLenum pname, void** pointer), (index, pname, pointer)) \
    X(void, GetVertexAttribfv, (GLuint index, GLenum pname, GLfloat* params), (index, pname, params)) \
    X(void, GetVertexAttribiv, (GLuint index, GLenum pname, GLint* params), (index, pname, params)) \
    X(GLboolean, IsBuffer, (GLuint id), (id))                                                      \
    X(GLboolean, IsEnabled, (GLenum cap), (cap))                                                   \
    X(GLboolean, IsFramebuffer, (GLuint id), (id))                                                 \
    X(GLboolean, IsProgram, (GLuint id), (id))                                                     \
    X(GLboolean, IsRenderbuffer, (GLuint id), (id))                                                \
    X(GLboolean, IsShader, (GLuint id), (id))                                                      \
    X(GLboolean, IsTexture, (GLuint id), (id))                                                     \
    X(void, LineWidth, (GLfloat width), (width))                                                   \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                       \
    X(void, ReadPixels,                                                                            \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), \
      (x, y, width, height, format, type, pixels))                                                 \
    X(void, ReleaseShaderCompiler, (), ())                                                         \
    X(void, SampleCoverage, (GLfloat value, GLboolean invert), (value, invert))                    \
    X(void, TexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))   \
    X(void, Uniform2f, (GLint location, GLfloat x, GLfloat y), (location, x, y))                   \
    X(void, Uniform2i, (GLint location, GLint x, GLint y), (location, x, y))                       \
    X(void, Uniform3f, (GLint location, GLfloat x, GLfloat y, GLfloat z), (location, x, y, z))     \
    X(void, Uniform3i, (GLint location, GLint x, GLint y, GLint z), (location, x, y, z))           \
    X(void, Uniform4f, (GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (location, x, y, z, w)) \
    X(void, Uniform4i, (GLint location, GLint x, GLint y, GLint z, GLint w), (location, x, y, z, w)) \
    X(void, ValidateProgram, (GLuint program), (program))                                          \
    X(void, VertexAttrib1f, (GLuint index, GLfloat x), (index, x))                                 \
    X(void, VertexAttrib1fv, (GLuint index, const GLfloat* v), (index, v))                         \
    X(void, VertexAttrib2f, (GLuint index, GLfloat x, GLfloat y), (index, x, y))                   \
    X(void, VertexAttrib2fv, (GLuint index, const GLfloat* v), (index, v))                         \
    X(void, VertexAttrib3f, (GLuint index, GLfloat x, GLfloat y, GLfloat z), (index, x, y, z))     \
    X(void, VertexAttrib3fv, (GLuint index, const GLfloat* v), (index, v))                         \
    X(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (index, x, y, z, w)) \
    X(void, VertexAttrib4fv, (GLuint index, const GLfloat* v), (index, v))

#define TARVO_GL_FUNCTIONS(X) TARVO_GL_DEVICE_FUNCTIONS(X) TARVO_GL_SCRIPT_FUNCTIONS(X)

// One pointer per GL entry point of the list above.
struct GLApi {
// Each row becomes a pointer with the entry point's exact signature, null by default. In setGLApi,
// null means "take the default table's entry". A test table that sets only Clear still sends
// DrawArrays to GLEW. Because the default CompileShader is compileForItsStage, a table leaving
// CompileShader null keeps the added stage line. A table that sets its own CompileShader compiles
// without that line.
#define TARVO_GL_MEMBER(ret, name, params, args) ret(*name) params = nullptr;
    TARVO_GL_FUNCTIONS(TARVO_GL_MEMBER)
#undef TARVO_GL_MEMBER
};

namespace detail {
// This is defined as makeDefaultApi(), which is constexpr, so it is filled before any dynamic
// initialiser runs. gl() returns a reference to this one object, so setGLApi and resetGLApi change
// every later call made through gl(). A function pointer copied out of it earlier keeps calling
// the old entry. The table setGLApi returns has no null entries, so passing it back to setGLApi
// restores the earlier table exactly.
extern GLApi s_glApi;
}

// The table every GL call of the device layer goes through.
inline const GLApi& gl() { return detail::s_glApi; }

// The table that forwards to GLEW (and libGL for GL 1.1 entry points).
const GLApi& defaultGLApi();

// Installs `api` as the active table (copied); returns the one it replaces.
// Entries left null in `api` fall back to the default table's.
GLApi setGLApi(const GLApi& api);

// Restores the default (GLEW) table.
void resetGLApi();

}  // namespace renderer
}  // namespace tarvo2d
