// Script-level tests of `__gl`: each scripts/*.js file runs in a freshly
// started engine with a hidden GL window (fails without a display). The
// files use the script runner's helpers (test, assert, assertEqual,
// collectGarbage, captureLog) plus drainAutoreleasePool() and
// glNameExists(kind, name), which ask GL directly.
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "platform/Log.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global_functions.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"
#include "unit/gfx/GLRecorder.h"
#include "support/EngineSupport.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const char kPrelude[] = R"JS(
var __tests = [];
function test(name, fn) { __tests.push({name: String(name), fn: fn}); }
function __describe(v) {
  try { return JSON.stringify(v); } catch (e) { return String(v); }
}
function assert(cond, msg) {
  if (!cond) throw new Error('assertion failed' + (msg ? ': ' + msg : ''));
}
function assertEqual(actual, expected, msg) {
  if (actual !== expected && !(actual !== actual && expected !== expected))
    throw new Error((msg ? msg + ': ' : '') + 'expected ' + __describe(expected) + ', got ' + __describe(actual));
}
)JS";

bool js_webgltest_collectGarbage(se::CallState&) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (int i = 0; i < 2; ++i) {
        engine->getIsolate()->LowMemoryNotification();
        engine->pumpTasks();
    }
    return true;
}

bool js_webgltest_captureLog(se::CallState& s) {
    if (s.args().empty() || !s.args()[0].isObject() || !s.args()[0].toObject()->isFunction()) {
        return false;
    }
    tarvo2d::ScopedLogCapture capture;
    s.args()[0].toObject()->call(se::EmptyValueArray, nullptr);
    s.rval().setString(capture.all());
    return true;
}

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
    const std::string kind = s.args()[0].toDisplayString();
    const GLuint name = s.args()[1].toUint32();
    GLboolean result = GL_FALSE;
    if (kind == "texture") {
        result = glIsTexture(name);
    } else if (kind == "buffer") {
        result = glIsBuffer(name);
    } else if (kind == "program") {
        result = glIsProgram(name);
    } else if (kind == "shader") {
        result = glIsShader(name);
    } else if (kind == "framebuffer") {
        result = glIsFramebuffer(name);
    } else if (kind == "renderbuffer") {
        result = glIsRenderbuffer(name);
    }
    s.rval().setBoolean(result == GL_TRUE);
    return true;
}

bool registerHelpers(se::Object* global) {
    static const se::bind::Member kGlobalFunctions[] = {
        SE_ROW_FUNC("collectGarbage", js_webgltest_collectGarbage),
        SE_ROW_FUNC("captureLog", js_webgltest_captureLog),
        SE_ROW_FUNC("drainAutoreleasePool", js_webgltest_drainAutoreleasePool),
        SE_ROW_FUNC("glNameExists", js_webgltest_glNameExists),
    };
    se::bind::defineFunctions(global, kGlobalFunctions);
    return true;
}

bool readFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

class WebGLScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!glfwInit()) {
            return;
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        s_window = glfwCreateWindow(64, 64, "webgl tests", nullptr, nullptr);
        if (s_window == nullptr) {
            return;
        }
        glfwMakeContextCurrent(s_window);
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) {
            glfwDestroyWindow(s_window);
            s_window = nullptr;
            return;
        }
        glGetError();
    }
    // The window and GLFW stay until the process ends: terminating GLFW
    // unloads the GL driver, and the leak checker could then no longer name
    // (and suppress) the driver's own process-lifetime allocations.
    static void TearDownTestSuite() { se::ScriptEngine::destroyInstance(); }

    // A GL test fails without a display (CI runs it under xvfb-run -a); a
    // skip would count as passed.
    static void startEngine() {
        ASSERT_NE(s_window, nullptr) << "no display or GL context (run under xvfb-run -a)";
        ASSERT_TRUE(enginetest::start({registerHelpers, registerGlobalBindings, register_all_webgl}));
    }

    static void stopEngine() {
        se::ScriptEngine::getInstance()->cleanup();
        tarvo2d::GLStateCache::invalidate();
        tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
        tarvo2d::webgl::setPendingError(0);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Runs every test() case of the file; failures name the case.
    void runFile(const char* file) {
        ASSERT_NO_FATAL_FAILURE(startEngine());
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        std::string lastError;
        engine->setExceptionCallback([&lastError](const char*, const char* message, const char*) {
            if (lastError.empty()) {
                lastError = message;
            }
        });
        const std::string path = std::string(TARVO_SOURCE_DIR) + "/tests/unit/webgl/scripts/" + file;
        std::string source;
        ASSERT_TRUE(readFile(path, &source)) << path;
        ASSERT_TRUE(engine->evalString(kPrelude, -1, nullptr, "prelude.js"));
        ASSERT_TRUE(engine->evalString(source.c_str(), static_cast<ssize_t>(source.size()), nullptr, path.c_str()))
            << lastError;
        se::Value tests;
        uint32_t count = 0;
        if (engine->getGlobalObject()->getProperty("__tests", &tests) && tests.isObject()) {
            tests.toObject()->getArrayLength(&count);
        }
        EXPECT_GT(count, 0u);
        for (uint32_t i = 0; i < count; ++i) {
            se::Value entry;
            se::Value name;
            se::Value fn;
            tests.toObject()->getArrayElement(i, &entry);
            entry.toObject()->getProperty("name", &name);
            entry.toObject()->getProperty("fn", &fn);
            lastError.clear();
            bool ok = false;
            {
                tarvo2d::ScopedLogCapture quiet;
                ok = fn.toObject()->call(se::EmptyValueArray, nullptr);
                engine->pumpTasks();
            }
            tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
            EXPECT_TRUE(ok) << name.toString() << ": " << lastError;
        }
        tests.setUndefined();
        engine->setExceptionCallback(nullptr);
        stopEngine();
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

}  // namespace
