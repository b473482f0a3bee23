#include "renderer/gfx/GLDispatch.h"

namespace tarvo2d {
namespace renderer {

namespace {

// Trampolines: look the GLEW pointer up at call time, so the table needs no
// load step and stays valid across GLEW re-initialisation.
#define TARVO_GL_TRAMPOLINE(ret, name, params, args) \
    ret default##name params { return gl##name args; }
TARVO_GL_FUNCTIONS(TARVO_GL_TRAMPOLINE)
#undef TARVO_GL_TRAMPOLINE

constexpr GLApi makeDefaultApi() {
    GLApi api;
#define TARVO_GL_ASSIGN(ret, name, params, args) api.name = &default##name;
    TARVO_GL_FUNCTIONS(TARVO_GL_ASSIGN)
#undef TARVO_GL_ASSIGN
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
