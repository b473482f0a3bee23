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
#include "TestClasses.h"

#include "base/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_global.h"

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

bool registerRunnerFunctions(se::Object* global) {
    global->defineFunction("collectGarbage", _SE(js_runner_collectGarbage));
    global->defineFunction("aliveCount", _SE(js_runner_aliveCount));
    global->defineFunction("captureLog", _SE(js_runner_captureLog));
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
    engine->addRegisterCallback(testbind::registerTestClasses);
    engine->addRegisterCallback(registerScriptLoaderGlobals);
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
    Totals totals;
    for (int i = 1; i < argc; ++i) {
        runFile(argv[i], &totals);
    }
    printf("%d passed, %d failed\n", totals.passed, totals.failed);
    fflush(stdout);
    se::ScriptEngine::destroyInstance();
    return totals.failed == 0 ? 0 : 1;
}
