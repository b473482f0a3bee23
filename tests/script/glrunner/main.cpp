// script_gl_runner: the script test runner with a GL context. Opens a hidden
// GLFW window (default compatibility context) with GLEW, then runs each
// JavaScript test file in a freshly started engine with the `gfx` bindings
// and the `fw` framework classes registered. Run under `xvfb-run -a`.
//
//   script_gl_runner file.js [more.js ...]
//
// Script helpers as in script_runner (test, assert, assertEqual,
// collectGarbage, captureLog) plus the probes of GfxProbe.h and
// aliveCount("Gadget" | "Hub") and middlewareTexParameters (the native
// texture-parameter request of the middleware textures).
#include "FrameworkClasses.h"
#include "GfxProbe.h"
#include "harness/ScriptHarness.h"
#include "support/HiddenGLWindow.h"

#include "base/AutoreleasePool.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/MiddlewareTypes.h"
#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_particle_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_gfx_manual.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual.h"
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <cstdio>
#include <string>

namespace {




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

// middlewareTexParameters(texture, min, mag, wrapS, wrapT): what native code
// (an animation runtime's texture loader) does: the texture's callback runs.
bool js_glrunner_middlewareTexParameters(se::CallState& s) {
    tarvo2d::middleware::Texture2D* texture = nullptr;
    const se::ValueList& args = s.args();
    if (args.size() != 5 || !scriptValueToNativePtr(args[0], &texture) || texture == nullptr) {
        return true;
    }
    texture->setTexParameters(args[1].toInt32(), args[2].toInt32(), args[3].toInt32(), args[4].toInt32());
    return true;
}

bool registerRunnerFunctions(se::Object* global) {
    static const se::bind::Member kGlobalFunctions[] = {
        SE_ROW_FUNC("aliveCount", js_glrunner_aliveCount),
        SE_ROW_FUNC("middlewareTexParameters", js_glrunner_middlewareTexParameters),
    };
    se::bind::defineFunctions(global, kGlobalFunctions);
    // The script GL context (`__gl`), as the game has it beside the renderer.
    se::Object* glContext = se::Object::createPlainObject();
    global->setProperty("__gl", se::Value(glContext));
    glContext->decRef();
    return true;
}

void prepareFile() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback(registerRunnerFunctions);
    engine->addRegisterCallback(register_all_webgl);
    engine->addRegisterCallback(register_all_gfx);
    engine->addRegisterCallback(register_all_gfx_manual);
    engine->addRegisterCallback(register_all_renderer);
    engine->addRegisterCallback(register_all_renderer_manual);
    engine->addRegisterCallback(register_all_tarvo2dx_editor_support);
    engine->addRegisterCallback(register_all_tarvo2dx_particle);
    engine->addRegisterCallback(gfxprobe::registerGfxProbe);
    engine->addRegisterCallback(fwtest::registerFrameworkClasses);
}

// Native singletons outlive the engine; each file starts without them.
void afterFile() {
    fwtest::Hub::destroyInstance();
    tarvo2d::middleware::MiddlewareManager::destroyInstance();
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
    std::string error;
    GLFWwindow* window = gltest::openHiddenGLWindow(64, 64, "script gl tests", &error);
    if (window == nullptr) {
        fprintf(stderr, "%s\n", error.c_str());
        glfwTerminate();
        return 1;
    }
    scripttest::Totals totals;
    for (int i = 1; i < argc; ++i) {
        scripttest::runFile(argv[i], prepareFile, afterFile, &totals);
    }
    const int status = scripttest::report(totals);
    glfwDestroyWindow(window);
    se::ScriptEngine::destroyInstance();
    // GLFW stays initialised until the process ends: terminating it unloads
    // the GL driver, and the leak checker then can neither name nor suppress
    // what the driver keeps for the life of the process.
    return status;
}
