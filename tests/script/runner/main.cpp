// script_runner: boots the script engine headless and runs JavaScript test
// files. A file registers cases with test(name, fn); each case passes when fn
// returns without throwing. Prints one line per case and then
// "N passed, N failed"; the exit status is 0 only when nothing failed.
//
//   script_runner file.js [more.js ...]
//
// Script helpers: test, assert, assertEqual, assertThrowsNothing,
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
#include "TestClasses.h"

#include "base/AutoreleasePool.h"
#include "base/Scheduler.h"
#include "base/ThreadPool.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_image.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

bool js_runner_collectGarbage(se::CallState&) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (int i = 0; i < 2; ++i) {
        engine->getIsolate()->LowMemoryNotification();
        engine->pumpTasks();
    }
    return true;
}
SE_BIND_FUNC(js_runner_collectGarbage)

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
SE_BIND_FUNC(js_runner_aliveCount)

bool js_runner_captureLog(se::CallState& s) {
    if (s.args().empty() || !s.args()[0].isObject() || !s.args()[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("captureLog expects a function");
        return false;
    }
    tarvo2d::ScopedLogCapture capture;
    s.args()[0].toObject()->call(se::EmptyValueArray, nullptr);
    s.rval().setString(capture.all());
    return true;
}
SE_BIND_FUNC(js_runner_captureLog)

// The runner's main-thread scheduler and image pool.
std::shared_ptr<tarvo2d::Scheduler> s_scheduler;
std::shared_ptr<tarvo2d::ThreadPool> s_imagePool;
std::filesystem::path s_tempDir;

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
        s_scheduler->update(0.0f);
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
SE_BIND_FUNC(js_runner_waitFor)

bool js_runner_runMainThreadQueue(se::CallState&) {
    s_scheduler->update(0.0f);
    return true;
}
SE_BIND_FUNC(js_runner_runMainThreadQueue)

bool js_runner_tempPath(se::CallState& s) {
    const std::string name = s.args().empty() ? std::string() : s.args()[0].toDisplayString();
    s.rval().setString((s_tempDir / name).string());
    return true;
}
SE_BIND_FUNC(js_runner_tempPath)

bool registerRunnerFunctions(se::Object* global) {
    global->defineFunction("collectGarbage", _SE(js_runner_collectGarbage));
    global->defineFunction("aliveCount", _SE(js_runner_aliveCount));
    global->defineFunction("captureLog", _SE(js_runner_captureLog));
    global->defineFunction("waitFor", _SE(js_runner_waitFor));
    global->defineFunction("runMainThreadQueue", _SE(js_runner_runMainThreadQueue));
    global->defineFunction("tempPath", _SE(js_runner_tempPath));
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
    engine->addRegisterCallback(testbind::registerTestClasses);
    engine->addRegisterCallback(registerScriptLoaderGlobals);
    engine->addRegisterCallback(registerRunnerImageFunctions);
    initFileOperationDelegate();
    // Modules and fixtures are found beside the test file.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    tarvo2d::FileUtils::getInstance()->addSearchPath(dir, true);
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
                tarvo2d::ScopedLogCapture quiet;  // the case's own log lines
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
    s_tempDir = std::filesystem::temp_directory_path() / ("script_runner-" + std::to_string(getpid()));
    std::error_code ignored;
    std::filesystem::create_directories(s_tempDir, ignored);

    Totals totals;
    for (int i = 1; i < argc; ++i) {
        runFile(argv[i], &totals);
    }
    printf("%d passed, %d failed\n", totals.passed, totals.failed);
    fflush(stdout);
    s_imagePool.reset();
    setImagePoolSource(nullptr);
    setImageSchedulerSource(nullptr);
    s_scheduler.reset();
    std::filesystem::remove_all(s_tempDir, ignored);
    se::ScriptEngine::destroyInstance();
    return totals.failed == 0 ? 0 : 1;
}
