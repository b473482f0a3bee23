// script_runner: boots the script engine headless and runs JavaScript test
// files. A file registers cases with test(name, fn); each case passes when fn
// returns without throwing. Prints one line per case and then
// "N passed, N failed"; the exit status is 0 only when nothing failed.
//
//   script_runner file.js [more.js ...]
//
// Script helpers: test, assert, assertEqual,
// collectGarbage() (two full collections and a pump of platform tasks),
// aliveCount(kind) for the native test classes ("Animal", "Plain"),
// captureLog(fn) (the log text fn wrote), and jsb.Animal / jsb.Dog /
// jsb.Plain (TestClasses.h). Every file runs in a freshly started engine.
//
// Main-thread results: jsb.loadImage and jsb.saveImageData are defined, with
// an image pool and a scheduler owned by the runner. waitFor(fn, timeoutMs)
// runs scheduler updates until fn() returns a true value (result: true) or
// the time is up (false); runMainThreadQueue() runs one update;
// tempPath(name) names a file in a folder removed when the runner ends.
// The engine classes (jsb.FileUtils, jsb.CanvasRenderingContext2D, ...),
// their hand-written members, sys.localStorage (in the temporary folder,
// the writable path) and jsb.loadFont are registered.
// jsb.AudioEngine and jsb.AudioProfile are registered; the audio engine uses
// the runner's scheduler and is ended after each file.
// Scheduler updates pass the real time since the previous one, so timers
// run. XMLHttpRequest, WebSocket and SocketIO are registered; their
// network clients hand results to the runner's scheduler. env(name) reads an environment variable ("" when
// unset), e.g. the ports of the local peers; aliveWrappers() the number of
// live script-object wrappers.
#include "TestClasses.h"
#include "harness/ScriptHarness.h"

#include "audio/AudioEngine.h"
#include "base/AutoreleasePool.h"
#include "base/Scheduler.h"
#include "base/ThreadPool.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"
#include "scripting/js-bindings/auto/jsb_audioengine_auto.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_image.h"
#include "scripting/js-bindings/manual/jsb_platform.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"
#include "scripting/js-bindings/manual/jsb_socketio.h"
#include "scripting/js-bindings/manual/jsb_websocket.h"
#include "scripting/js-bindings/manual/jsb_xmlhttprequest.h"
#include "network/HttpClient.h"
#include "network/SocketIO.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {



bool js_runner_aliveCount(se::CallState& s) {
    const std::string kind = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    int count = -1;
    if (kind == "Animal") {
        count = testbind::Animal::s_alive;
    } else if (kind == "Plain") {
        count = testbind::Plain::s_alive;
    }
    s.rval().setInt32(count);
    return true;
}


// The runner's main-thread scheduler and image pool.
std::shared_ptr<tarvo2d::Scheduler> s_scheduler;
std::shared_ptr<tarvo2d::ThreadPool> s_imagePool;
std::filesystem::path s_tempDir;
std::chrono::steady_clock::time_point s_lastUpdate = std::chrono::steady_clock::now();

// One scheduler update with the seconds since the previous one.
void updateScheduler() {
    const auto now = std::chrono::steady_clock::now();
    const float dt = std::chrono::duration<float>(now - s_lastUpdate).count();
    s_lastUpdate = now;
    s_scheduler->update(dt);
}

bool js_runner_waitFor(se::CallState& s) {
    const auto& args = s.args();
    if (args.empty() || !args[0].isObject() || !args[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("waitFor expects a function");
        return false;
    }
    const double timeoutMs = args.size() > 1 && args[1].isNumber() ? args[1].toNumber() : 10000.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(timeoutMs);
    se::Object* fn = args[0].toObject();
    for (;;) {
        updateScheduler();
        se::ScriptEngine::getInstance()->pumpTasks();
        se::Value done;
        if (!fn->call(se::EmptyValueArray, nullptr, &done)) {
            return false;
        }
        if (done.toBoolean()) {
            s.rval().setBoolean(true);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            s.rval().setBoolean(false);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool js_runner_runMainThreadQueue(se::CallState&) {
    updateScheduler();
    return true;
}

bool js_runner_tempPath(se::CallState& s) {
    const std::string name = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s.rval().setString((s_tempDir / name).string());
    return true;
}

bool js_runner_aliveWrappers(se::CallState& s) {
    s.rval().setInt32(se::Object::liveObjectCount());
    return true;
}

bool js_runner_env(se::CallState& s) {
    const std::string name = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    const char* value = getenv(name.c_str());
    s.rval().setString(value != nullptr ? value : "");
    return true;
}

bool registerRunnerFunctions(se::Object* global) {
    static const se::bind::Member kGlobalFunctions[] = {
        SE_ROW_FUNC("aliveCount", js_runner_aliveCount),
        SE_ROW_FUNC("waitFor", js_runner_waitFor),
        SE_ROW_FUNC("runMainThreadQueue", js_runner_runMainThreadQueue),
        SE_ROW_FUNC("tempPath", js_runner_tempPath),
        SE_ROW_FUNC("env", js_runner_env),
        SE_ROW_FUNC("aliveWrappers", js_runner_aliveWrappers),
    };
    se::bind::defineFunctions(global, kGlobalFunctions);
    return true;
}

// jsb.loadImage and jsb.saveImageData on the jsb object (made when missing).
bool registerRunnerImageFunctions(se::Object* global) {
    se::Value jsb;
    if (!global->getProperty("jsb", &jsb) || !jsb.isObject()) {
        se::Object* obj = se::Object::createPlainObject();
        jsb.setObject(obj);
        obj->decRef();
        global->setProperty("jsb", jsb);
    }
    return registerImageFunctions(jsb.toObject());
}

// The runner's register callbacks and file loading for one test file.
void prepareFile(const std::string& path) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback(registerRunnerFunctions);
    engine->addRegisterCallback(testbind::registerTestClasses);
    engine->addRegisterCallback(registerScriptLoaderGlobals);
    engine->addRegisterCallback(registerRunnerImageFunctions);
    engine->addRegisterCallback(register_all_audioengine);
    engine->addRegisterCallback(register_all_xmlhttprequest);
    engine->addRegisterCallback(register_all_websocket);
    engine->addRegisterCallback(register_all_socketio);
    engine->addRegisterCallback(registerEngineClasses);
    engine->addRegisterCallback(registerEngineManualBindings);
    engine->addRegisterCallback(registerLoadFont);
    initFileOperationDelegate();
    // Modules and fixtures are found beside the test file.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    tarvo2d::FileUtils::getInstance()->addSearchPath(dir, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s file.js [more.js ...]\n", argv[0]);
        return 2;
    }
    s_scheduler = std::make_shared<tarvo2d::Scheduler>();
    s_imagePool = std::shared_ptr<tarvo2d::ThreadPool>(tarvo2d::ThreadPool::createFixedPool(3));
    setImageSchedulerSource([] { return s_scheduler; });
    setImagePoolSource([] { return s_imagePool; });
    tarvo2d::AudioEngine::setSchedulerSource([] { return s_scheduler; });
    tarvo2d::network::HttpClient::setSchedulerSource([] { return s_scheduler; });
    s_tempDir = std::filesystem::temp_directory_path() / ("script_runner-" + std::to_string(getpid()));
    std::error_code ignored;
    std::filesystem::create_directories(s_tempDir, ignored);
    // The local store and other writable files stay in the runner's folder.
    tarvo2d::FileUtils::getInstance()->setWritablePath(s_tempDir.string() + "/");

    scripttest::Totals totals;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        scripttest::runFile(path, [&path] { prepareFile(path); }, [] { tarvo2d::AudioEngine::end(); }, &totals);
    }
    const int status = scripttest::report(totals);
    s_imagePool.reset();
    setImagePoolSource(nullptr);
    setImageSchedulerSource(nullptr);
    tarvo2d::AudioEngine::setSchedulerSource(nullptr);
    tarvo2d::network::SocketIO::destroyInstance();
    tarvo2d::network::HttpClient::destroyInstance();
    tarvo2d::network::HttpClient::setSchedulerSource(nullptr);
    s_scheduler.reset();
    std::filesystem::remove_all(s_tempDir, ignored);
    se::ScriptEngine::destroyInstance();
    return status;
}
