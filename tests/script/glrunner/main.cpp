// script_gl_runner: the script test runner with a GL context. Opens a hidden
// GLFW window (default compatibility context) with GLEW, then runs each
// JavaScript test file in a freshly started engine with the `gfx` bindings
// and the `fw` framework classes registered. Run under `xvfb-run -a`.
//
//   script_gl_runner file.js [more.js ...]
//
// Script helpers as in script_runner (test, assert, assertEqual,
// collectGarbage, captureLog) plus the probes of GfxProbe.h and
// aliveCount("Gadget" | "Hub").
#include "FrameworkClasses.h"
#include "GfxProbe.h"

#include "base/AutoreleasePool.h"
#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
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

bool js_glrunner_collectGarbage(se::CallState&) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (int i = 0; i < 2; ++i) {
        engine->getIsolate()->LowMemoryNotification();
        engine->pumpTasks();
    }
    return true;
}
SE_BIND_FUNC(js_glrunner_collectGarbage)

bool js_glrunner_captureLog(se::CallState& s) {
    if (s.args().empty() || !s.args()[0].isObject() || !s.args()[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("captureLog expects a function");
        return false;
    }
    tarvo2d::ScopedLogCapture capture;
    s.args()[0].toObject()->call(se::EmptyValueArray, nullptr);
    s.rval().setString(capture.all());
    return true;
}
SE_BIND_FUNC(js_glrunner_captureLog)

bool js_glrunner_aliveCount(se::CallState& s) {
    const std::string kind = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    int count = -1;
    if (kind == "Gadget") {
        count = fwtest::Gadget::s_alive;
    } else if (kind == "Hub") {
        count = fwtest::Hub::s_alive;
    }
    s.rval().setInt32(count);
    return true;
}
SE_BIND_FUNC(js_glrunner_aliveCount)

bool registerRunnerFunctions(se::Object* global) {
    global->defineFunction("collectGarbage", _SE(js_glrunner_collectGarbage));
    global->defineFunction("captureLog", _SE(js_glrunner_captureLog));
    global->defineFunction("aliveCount", _SE(js_glrunner_aliveCount));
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

struct Totals {
    int passed = 0;
    int failed = 0;
};

void runFile(const std::string& path, Totals* totals) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addBeforeInitHook([] { ClassTypeRegistry::init(); });
    engine->addAfterCleanupHook([] { ClassTypeRegistry::destroy(); });
    engine->addRegisterCallback(registerRunnerFunctions);
    engine->addRegisterCallback(register_all_gfx);
    engine->addRegisterCallback(register_all_gfx_manual);
    engine->addRegisterCallback(gfxprobe::registerGfxProbe);
    engine->addRegisterCallback(fwtest::registerFrameworkClasses);
    if (!engine->start()) {
        printf("FAIL %s: the engine did not start\n", path.c_str());
        ++totals->failed;
        return;
    }
    std::string lastError;
    engine->setExceptionCallback([&lastError](const char*, const char* message, const char*) {
        if (lastError.empty()) {
            lastError = message;
        }
    });
    std::string source;
    if (!readFile(path, &source)) {
        printf("FAIL %s: cannot read the file\n", path.c_str());
        ++totals->failed;
    } else if (!engine->evalString(kPrelude, -1, nullptr, "prelude.js") ||
               !engine->evalString(source.c_str(), static_cast<ssize_t>(source.size()), nullptr, path.c_str())) {
        printf("FAIL %s: evaluation failed: %s\n", path.c_str(), lastError.c_str());
        ++totals->failed;
    } else {
        se::Value tests;
        uint32_t count = 0;
        if (engine->getGlobalObject()->getProperty("__tests", &tests) && tests.isObject()) {
            tests.toObject()->getArrayLength(&count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            se::Value entry;
            se::Value name;
            se::Value fn;
            tests.toObject()->getArrayElement(i, &entry);
            entry.toObject()->getProperty("name", &name);
            entry.toObject()->getProperty("fn", &fn);
            lastError.clear();
            bool ok = fn.isObject() && fn.toObject()->isFunction();
            if (ok) {
                tarvo2d::ScopedLogCapture quiet;
                ok = fn.toObject()->call(se::EmptyValueArray, nullptr);
                engine->pumpTasks();
            }
            tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
            if (ok) {
                printf("PASS %s\n", name.toString().c_str());
                ++totals->passed;
            } else {
                printf("FAIL %s: %s\n", name.toString().c_str(), lastError.c_str());
                ++totals->failed;
            }
        }
        if (count == 0) {
            printf("FAIL %s: no test cases\n", path.c_str());
            ++totals->failed;
        }
    }
    engine->setExceptionCallback(nullptr);
    engine->cleanup();
    // Native singletons outlive the engine; each file starts without them.
    fwtest::Hub::destroyInstance();
    tarvo2d::renderer::DeviceGraphics::destroy();
    tarvo2d::GLStateCache::invalidate();
    tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s file.js [more.js ...]\n", argv[0]);
        return 2;
    }
    if (!glfwInit()) {
        fprintf(stderr, "no display: run under xvfb-run -a\n");
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "script gl tests", nullptr, nullptr);
    if (window == nullptr) {
        fprintf(stderr, "cannot create a GL window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        fprintf(stderr, "cannot load GL functions\n");
        glfwDestroyWindow(window);
        glfwTerminate();
        return 1;
    }
    glGetError();  // GLEW may leave an error behind
    Totals totals;
    for (int i = 1; i < argc; ++i) {
        runFile(argv[i], &totals);
    }
    printf("%d passed, %d failed\n", totals.passed, totals.failed);
    fflush(stdout);
    glfwDestroyWindow(window);
    se::ScriptEngine::destroyInstance();
    // GLFW stays initialised until the process ends: terminating it unloads
    // the GL driver, and the leak checker then can neither name nor suppress
    // what the driver keeps for the life of the process.
    return totals.failed == 0 ? 0 : 1;
}
