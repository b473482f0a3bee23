/*
 * Connects the application's lifecycle to the script engine and its event dispatcher. attached
 * sets up the dispatcher and the engine. restart cleans the engine up, and start then
 * re-initialises the dispatcher, invalidates the GL state cache and registers onViewResized. poll
 * pumps engine tasks, and frame, pause and resume forward events to the dispatcher. shutdown tears
 * everything down with the sound engine first, and the display-stats pair reads or sets a script
 * flag by evaluating script text.
 */
#include "scripting/js-bindings/manual/ScriptAppLifecycle.h"

#include "audio/AudioEngine.h"
#include "base/Clock.h"
#include "platform/Application.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/ScriptEventDispatcher.h"

#include <GL/glew.h>

#include <cstdio>

namespace tarvo2d {

namespace {

// Tells a freshly started script engine the window size; the first register
// callback of every start.
bool onViewResized(se::Object* /*global*/) {
    Application* app = Application::getInstance();
    if (app == nullptr) {
        return true;
    }
    // Going through int truncates the scale: 1.5 gives 1, and 0.5 gives 0, which is raised to 1. A
    // 1280x720 view at scale 2 reports 640x360.
    uint8_t scale = static_cast<uint8_t>(static_cast<int>(app->getScale()));
    if (scale == 0) {
        scale = 1;  // a scale below 1 would divide by zero
    }
    const Size& size = app->getViewSize();
    const int width = static_cast<int>(size.width / scale);
    const int height = static_cast<int>(size.height / scale);
    char text[200];
    std::snprintf(text, sizeof(text), "window.innerWidth = %d; window.innerHeight = %d;", width, height);
    se::ScriptEngine::getInstance()->evalString(text);
    AppWindow* view = app->getView();
    if (view != nullptr && view->getGLFWWindow() != nullptr) {
        // The viewport uses the full, unscaled view size and is set only when a GLFW window
        // exists.
        GLStateCache::viewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
        glDepthMask(GL_TRUE);
    }
    return true;
}

}  // namespace

void ScriptAppLifecycle::attached(Application& app) {
    // The off-screen down-sampling target is never enabled here: the main
    // frame buffer is never redirected.
    GLStateCache::setFramebufferRedirect(false, app.getMainFramebuffer());
    ScriptEventDispatcher::init();
    se::ScriptEngine::getInstance();
}

void ScriptAppLifecycle::restart() { se::ScriptEngine::getInstance()->cleanup(); }

void ScriptAppLifecycle::start() {
    ScriptEventDispatcher::init();
    GLStateCache::invalidate();
    // The clean-up emptied the register callbacks: this one runs first.
    se::ScriptEngine::getInstance()->addRegisterCallback(onViewResized);
}

void ScriptAppLifecycle::poll() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Tasks are pumped only while the engine is valid.
    if (engine->isValid()) {
        engine->pumpTasks();
    }
}

void ScriptAppLifecycle::frame(float /*dt*/, int64_t now) {
    // The frame time is converted to nanoseconds before dispatch.
    ScriptEventDispatcher::dispatchTickEvent(platform::counterNanoseconds(now));
}

void ScriptAppLifecycle::pause() { ScriptEventDispatcher::dispatchOnPauseEvent(); }

void ScriptAppLifecycle::resume() { ScriptEventDispatcher::dispatchOnResumeEvent(); }

void ScriptAppLifecycle::shutdown() {
    // Sound first: its callbacks hold script functions.
    AudioEngine::end();
    ScriptEventDispatcher::destroy();
    se::ScriptEngine::destroyInstance();
}

bool ScriptAppLifecycle::isDisplayStats() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return false;
    }
    // Keeps the handles made by the evaluation and its result inside this call.
    v8::HandleScope scope(engine->getIsolate());
    se::Value result;
    // A failed evaluation, or a result that is not a Boolean, reads as false.
    if (engine->evalString("qz.debug.isDisplayStats();", -1, &result) && result.isBoolean()) {
        return result.toBoolean();
    }
    return false;
}

void ScriptAppLifecycle::setDisplayStats(bool displayStats) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    v8::HandleScope scope(engine->getIsolate());
    // 64 bytes holds the longer text, which is the "false" call of 32 characters.
    char text[64];
    std::snprintf(text, sizeof(text), "qz.debug.setDisplayStats(%s);", displayStats ? "true" : "false");
    engine->evalString(text);
}

}  // namespace tarvo2d
