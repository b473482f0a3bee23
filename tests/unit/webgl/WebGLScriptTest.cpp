// Script-level tests of `__gl`: each scripts/*.js file runs in a freshly
// started engine with a hidden GL window (fails without a display), through
// the script runners' harness (tests/script/harness). The files use its
// helpers (test, assert, assertEqual, collectGarbage, captureLog) plus
// drainAutoreleasePool() and glNameExists(kind, name), which ask GL directly.
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "platform/AppWindow.h"
#include "platform/Log.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"
#include "unit/gfx/GLRecorder.h"
#include "harness/ScriptHarness.h"
#include "support/EngineSupport.h"
#include "support/HiddenGLWindow.h"

#include <string>

namespace {

bool js_webgltest_drainAutoreleasePool(se::CallState&) {
    tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
    return true;
}

// glNameExists("texture" | "buffer" | "program" | "shader" | "framebuffer" |
// "renderbuffer", name)
bool js_webgltest_glNameExists(se::CallState& s) {
    if (s.args().size() != 2) {
        return false;
    }
    s.rval().setBoolean(gltest::glNameExists(s.args()[0].toDisplayString(), s.args()[1].toUint32()));
    return true;
}

bool registerHelpers(se::Object* global) {
    static const se::bind::Member kGlobalFunctions[] = {
        SE_ROW_FUNC("drainAutoreleasePool", js_webgltest_drainAutoreleasePool),
        SE_ROW_FUNC("glNameExists", js_webgltest_glNameExists),
    };
    se::bind::defineFunctions(global, kGlobalFunctions);
    return true;
}

class WebGLScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window = gltest::openHiddenGLWindow(64, 64, "webgl tests"); }
    // The window and GLFW stay until the process ends: terminating GLFW
    // unloads the GL driver, and the leak checker could then no longer name
    // (and suppress) the driver's own process-lifetime allocations.
    static void TearDownTestSuite() { se::ScriptEngine::destroyInstance(); }

    // A GL test fails without a display (CI runs it under xvfb-run -a); a
    // skip would count as passed.
    static void startEngine() {
        ASSERT_NE(s_window, nullptr) << "no display or GL context (run under xvfb-run -a)";
        ASSERT_TRUE(enginetest::start({scripttest::registerCommonFunctions, registerHelpers, registerGlobalBindings,
                                       register_all_webgl}));
    }

    static void stopEngine() {
        se::ScriptEngine::getInstance()->cleanup();
        resetGLState();
    }

    // What a finished file may leave behind in GL and the state cache.
    static void resetGLState() {
        tarvo2d::GLStateCache::invalidate();
        tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
        tarvo2d::webgl::setPendingError(0);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Runs every test() case of the file in the script runners' harness
    // (which prints a PASS or FAIL line naming each case).
    void runFile(const char* file) {
        ASSERT_NE(s_window, nullptr) << "no display or GL context (run under xvfb-run -a)";
        scripttest::Totals totals;
        scripttest::runFile(
            std::string(TARVO_SOURCE_DIR) + "/tests/unit/webgl/scripts/" + file,
            [] {
                se::ScriptEngine* engine = se::ScriptEngine::getInstance();
                for (auto callback : {registerHelpers, registerGlobalBindings, register_all_webgl}) {
                    engine->addRegisterCallback(callback);
                }
            },
            resetGLState, &totals);
        EXPECT_GT(totals.passed, 0);
        EXPECT_EQ(totals.failed, 0) << "the FAIL lines above name the cases";
    }

    static GLFWwindow* s_window;
};

GLFWwindow* WebGLScript::s_window = nullptr;

TEST_F(WebGLScript, Objects) { runFile("webgl_objects.js"); }
TEST_F(WebGLScript, State) { runFile("webgl_state.js"); }
TEST_F(WebGLScript, Drawing) { runFile("webgl_draw.js"); }
TEST_F(WebGLScript, CommandStream) { runFile("webgl_commands.js"); }
TEST_F(WebGLScript, TexturesAndShaders) { runFile("webgl_textures_shaders.js"); }
TEST_F(WebGLScript, HostileArguments) { runFile("webgl_hostile.js"); }
TEST_F(WebGLScript, ShaderStages) { runFile("webgl_shader_stages.js"); }

}  // namespace

namespace {

// The GL calls of `__gl` go through the dispatch table, so a recorder sees
// every one of them (these once called GL directly).
TEST_F(WebGLScript, CallsGoThroughTheDispatchTable) {
    ASSERT_NO_FATAL_FAILURE(startEngine());
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    {
        tarvo2d::renderer::testing::GLRecorder recorder(&tarvo2d::renderer::defaultGLApi());
        tarvo2d::ScopedLogCapture quiet;
        ASSERT_TRUE(engine->evalString(
            "__gl.frontFace(0x0901); __gl.lineWidth(1); __gl.polygonOffset(0, 0);"
            "__gl.sampleCoverage(1, false); __gl.vertexAttrib2f(0, 1, 2); __gl.vertexAttrib4fv(0, [1, 2, 3, 4]);"
            "__gl.isEnabled(0x0BE2); __gl.getParameter(0x0B21); __gl.finish(); __gl.flush();"));
        std::string all = "\n";
        for (const std::string& call : recorder.calls) {
            all += call + "\n";
        }
        for (const char* name : {"FrontFace(", "LineWidth(", "PolygonOffset(", "SampleCoverage(", "VertexAttrib2f(",
                                 "VertexAttrib4fv(", "IsEnabled(", "GetFloatv(", "Finish(", "Flush("}) {
            EXPECT_NE(all.find(std::string("\n") + name), std::string::npos) << name << " not recorded in:\n" << all;
        }
    }
    stopEngine();
}

// A null frame buffer is the window's, whatever is bound when the bindings
// are registered (an engine started again while the game's own frame buffer
// is bound): binding null binds the window's.
TEST_F(WebGLScript, NullFrameBufferIsTheWindowsWhateverIsBoundWhenRegistered) {
    ASSERT_NE(s_window, nullptr) << "no display or GL context (run under xvfb-run -a)";
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    ASSERT_NO_FATAL_FAILURE(startEngine());
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const auto bound = [] {
        GLint name = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        return name;
    };
    ASSERT_TRUE(engine->evalString("__gl.bindFramebuffer(0x8D40, null);"));
    EXPECT_EQ(bound(), static_cast<GLint>(tarvo2d::windowFramebuffer()));
    ASSERT_TRUE(engine->evalString("var fb = __gl.createFramebuffer(); __gl.bindFramebuffer(0x8D40, fb);"
                                   "__gl.bindFramebuffer(0x8D40, null);"));
    EXPECT_EQ(bound(), static_cast<GLint>(tarvo2d::windowFramebuffer())) << "after a frame buffer of the script";
    stopEngine();
    glBindFramebuffer(GL_FRAMEBUFFER, tarvo2d::windowFramebuffer());
    glDeleteFramebuffers(1, &other);
}

}  // namespace
