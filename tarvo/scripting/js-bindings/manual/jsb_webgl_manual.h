// WebGL-style GL interface for scripts: the `__gl` object's functions, the
// WebGL object classes (`WebGLTexture`, `WebGLBuffer`, ...) and the packed
// float command stream `__gl._flushCommands`.
//
// Every `__gl` function checks its argument count, converts all arguments,
// runs its WebGL checks (a failed check sets the one pending WebGL error that
// `__gl.getError` returns) and only then calls GL, directly or through the GL
// state cache. GL objects reach script as objects holding a reference-counted
// native twin that owns the GL name; a collected script object hands its twin
// to the autorelease pool, so GL names are freed when the frame's pool is
// emptied, never inside the collection. A framebuffer's script object keeps
// the texture or renderbuffer attached to it alive until another object or
// null is attached there or the framebuffer is deleted (a texture or
// renderbuffer deleted by script leaves the bound framebuffer); created
// shaders stay rooted until deleteShader, so programs need no link.
//
// Compiles and links are GL's: what a stage accepts is decided by GL's own
// compiler (every compile reaches it through the dispatch table's
// CompileShader, which never hands the driver one text for two stages), and
// a link, also of a program holding a shader whose compile failed, goes to
// GL's linker, so every program query answers as GL does after it.
//
// The command stream is checked record by record before each GL call: a
// wordCount beyond the array, an unknown opcode, a record running past
// wordCount, or a NaN, negative or too large count word stops the replay
// with INVALID_VALUE pending; a bindFramebuffer record with another target
// and a pixel-store record with a name outside the five WebGL ones stop it
// with INVALID_ENUM; draw and attribute-pointer records that would make GL
// read client memory (no element buffer, no array buffer, an enabled
// attribute without a buffer) or read past the bound array buffer stop it
// with INVALID_OPERATION. Records before the refused one keep their effect.
//
// Needs: the se layer, a current GL context with GLEW loaded, the GL state
// cache, the `__gl` object made by registerGlobalBindings (made here when
// missing). Threads: the main (engine and GL) thread only; nothing is locked.
#pragma once

#include "base/Ref.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo2d {

// Native twin of a script GL object: the GL name and its kind. The
// constructor enters the name in the id map of its kind (an existing entry
// stays); the destructor deletes the GL object unless the name was deleted
// already (then `_id` holds the kind's empty id).
class WebGLObject : public Ref {
public:
    enum Type : int32_t { kTexture = 0, kBuffer, kRenderbuffer, kFramebuffer, kProgram, kShader, kTypeCount };

    ~WebGLObject() override;

    GLuint _id = 0;
    int32_t _type = kTexture;

protected:
    WebGLObject(GLuint id, Type type);
};

class WebGLTexture final : public WebGLObject {
public:
    explicit WebGLTexture(GLuint id) : WebGLObject(id, kTexture) {}
};
class WebGLBuffer final : public WebGLObject {
public:
    explicit WebGLBuffer(GLuint id) : WebGLObject(id, kBuffer) {}
};
class WebGLRenderbuffer final : public WebGLObject {
public:
    explicit WebGLRenderbuffer(GLuint id) : WebGLObject(id, kRenderbuffer) {}
};
class WebGLFramebuffer final : public WebGLObject {
public:
    explicit WebGLFramebuffer(GLuint id) : WebGLObject(id, kFramebuffer) {}
};
class WebGLProgram final : public WebGLObject {
public:
    explicit WebGLProgram(GLuint id) : WebGLObject(id, kProgram) {}
};
class WebGLShader final : public WebGLObject {
public:
    explicit WebGLShader(GLuint id) : WebGLObject(id, kShader) {}
};

namespace webgl {

// The native object holding `name` in the map of `type`, or null.
WebGLObject* findObject(WebGLObject::Type type, GLuint name);
// Gives the object mapped to `name` the kind's empty id and removes the entry;
// nothing when there is none.
void eraseName(WebGLObject::Type type, GLuint name);
// The kind's "no object" name: 0, for framebuffers the default framebuffer.
GLuint emptyId(WebGLObject::Type type);
// Number of entries of a map (tests).
size_t mapSize(WebGLObject::Type type);

// The window's default framebuffer (windowFramebuffer(), platform/AppWindow.h),
// whatever is bound when the bindings are registered.
GLuint defaultFramebufferId();

// The single pending WebGL error (0 when none).
int32_t pendingError();
void setPendingError(int32_t error);

// Shader source rewrite for desktop GLSL 1.20. The version directive is the
// first thing after white space and comments: without one, "#version 120\n"
// goes in front when the text has a line feed; "#version 100" (GLSL ES 1.00)
// becomes "#version 120" where it stands; any other version stays. A
// "#extension GL_OES_standard_derivatives : <behaviour>" directive leaves
// its line empty (desktop GLSL has those functions built in); every other
// directive stays for GL to answer. Then default precision statements
// ("precision <qualifier> ... ;" within one line) are removed, and so is
// every precision qualifier word with one white-space character after it
// (one between two white-space characters leaves one space); line breaks
// stay, so every line keeps its number. A text that declares a later GLSL
// ES version ("#version 300 es") is kept as it is, precision, directives
// and all. A linear scan, safe for any input size.
std::string rewriteShaderSource(const std::string& source);

// Length in words of the command-stream record at `words[0]` when it lies
// wholly within `available` words and its count word (vector records) is
// sane; 0 for an unknown opcode, a truncated record or a negative count.
size_t commandRecordLength(const float* words, size_t available);

// Bytes GL reads or writes for a width x height rectangle of `bytesPerPixel`
// pixels whose rows are padded to `alignment` (1, 2, 4 or 8): padded rows
// except the last, which is tight. 0 for an empty rectangle; SIZE_MAX when
// the arguments are negative or the size overflows.
size_t imageBytes(int width, int height, int bytesPerPixel, int alignment);

}  // namespace webgl
}  // namespace tarvo2d

// The register callback: WebGL classes and the `__gl` functions. Runs at every
// engine start; always true.
bool register_all_webgl(se::Object* global);
