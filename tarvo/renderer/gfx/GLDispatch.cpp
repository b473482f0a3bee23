#include "renderer/gfx/GLDispatch.h"

#include <string>

namespace tarvo2d {
namespace renderer {

namespace {

// Trampolines: look the GLEW pointer up at call time, so the table needs no
// load step and stays valid across GLEW re-initialisation.
#define TARVO_GL_TRAMPOLINE(ret, name, params, args) \
    ret default##name params { return gl##name args; }
TARVO_GL_FUNCTIONS(TARVO_GL_TRAMPOLINE)
#undef TARVO_GL_TRAMPOLINE

// The line a shader's text gets for its compile (see compileForItsStage).
const char* stageLine(GLint type) {
    switch (type) {
        case GL_VERTEX_SHADER:
            return "\n// vertex shader\n";
        case GL_FRAGMENT_SHADER:
            return "\n// fragment shader\n";
        default:
            return "\n// shader of another stage\n";
    }
}

// glCompileShader. The driver may keep compiled shaders in a cache keyed by
// the source text alone (Mesa's on-disk cache, kept across processes): a
// text it has compiled once, for either stage, is not compiled again, the
// compile answers success, and the real compile happens inside
// glLinkProgram, where a text of the other stage reads freed memory. So GL
// compiles the text with a comment naming its stage after its last line (its
// own lines, and the line numbers of the info log, stay as they are): two
// stages never hand the driver the same text, and GL's own compiler decides
// what a stage accepts. The shader then gets its own text back (a source
// set after a compile changes nothing that was compiled), so
// glGetShaderSource answers as before. A name that is no shader, or a shader
// without a source, goes to GL as it is, and GL answers.
void compileForItsStage(GLuint shader) {
    if (shader == 0 || glIsShader(shader) == GL_FALSE) {
        defaultCompileShader(shader);
        return;
    }
    GLint type = 0;
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    if (length <= 1) {
        defaultCompileShader(shader);
        return;
    }
    std::string source(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    glGetShaderSource(shader, length, &written, &source[0]);
    if (written <= 0 || written >= length) {
        defaultCompileShader(shader);  // not the text GL reported: nothing to add to
        return;
    }
    source.resize(static_cast<size_t>(written));
    const std::string compiled = source + stageLine(type);
    const GLchar* text = compiled.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    defaultCompileShader(shader);
    text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
}

constexpr GLApi makeDefaultApi() {
    GLApi api;
#define TARVO_GL_ASSIGN(ret, name, params, args) api.name = &default##name;
    TARVO_GL_FUNCTIONS(TARVO_GL_ASSIGN)
#undef TARVO_GL_ASSIGN
    api.CompileShader = &compileForItsStage;
    return api;
}

}  // namespace

namespace detail {
// Constant-initialised, so it is usable from any static initialiser.
GLApi s_glApi = makeDefaultApi();
}

const GLApi& defaultGLApi() {
    static const GLApi api = makeDefaultApi();
    return api;
}

GLApi setGLApi(const GLApi& api) {
    GLApi previous = detail::s_glApi;
    const GLApi& fallback = defaultGLApi();
    GLApi installed = api;
#define TARVO_GL_FILL(ret, name, params, args) \
    if (!installed.name) installed.name = fallback.name;
    TARVO_GL_FUNCTIONS(TARVO_GL_FILL)
#undef TARVO_GL_FILL
    detail::s_glApi = installed;
    return previous;
}

void resetGLApi() { detail::s_glApi = defaultGLApi(); }

}  // namespace renderer
}  // namespace tarvo2d
