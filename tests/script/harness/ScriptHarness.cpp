/*
 * Shared driver of the script test runners: runFile lets the runner add its register callbacks,
 * starts the engine with the common helpers, then evaluates the prelude, the optional helpers and
 * the test file in that order, and hands over to runCases. The prelude's test() only pushes name
 * and function pairs onto the global __tests array, which runCases reads back after evaluation and
 * calls one by one. Failure messages arrive through the engine's exception callback, which keeps
 * only the first message of each case. Totals add up across files, and report turns them into the
 * exit status.
 */
#include "ScriptHarness.h"

#include "base/AutoreleasePool.h"
#include "platform/Log.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "support/EngineSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace scripttest {

namespace {

// assertEqual uses !== but counts NaN as equal to NaN, since only NaN differs from itself:
// assertEqual(0/0, NaN) passes, while assertEqual(1, '1') throws. __describe falls back to
// String(v) when JSON.stringify throws, as it does on a cyclic object.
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

bool js_harness_collectGarbage(se::CallState&) {
    enginetest::collectGarbage();
    return true;
}

// The callback's call result is not checked, so the text logged up to that point is returned even
// when fn throws.
bool js_harness_captureLog(se::CallState& s) {
    if (s.args().empty() || !s.args()[0].isObject() || !s.args()[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("captureLog expects a function");
        return false;
    }
    tarvo2d::ScopedLogCapture capture;
    s.args()[0].toObject()->call(se::EmptyValueArray, nullptr);
    s.rval().setString(capture.all());
    return true;
}

// Reads the whole file as bytes; the answer is false only when the stream cannot be opened.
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

void clearCurrentPool() { tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear(); }

// Runs the cases the file registered; the engine is started and the file
// evaluated.
void runCases(se::ScriptEngine* engine, const std::string& path, std::string* lastError, Totals* totals) {
    se::Value tests;
    uint32_t count = 0;
    // When __tests is missing or not an object, count stays 0, the loop is skipped and the file
    // counts as one failure below.
    if (engine->getGlobalObject()->getProperty("__tests", &tests) && tests.isObject()) {
        tests.toObject()->getArrayLength(&count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        se::Value entry;
        se::Value name;
        se::Value fn;
        tests.toObject()->getArrayElement(i, &entry);
        // A non-object entry leaves name and fn undefined, so that case fails with an empty
        // message.
        if (entry.isObject()) {
            entry.toObject()->getProperty("name", &name);
            entry.toObject()->getProperty("fn", &fn);
        }
        // The exception callback keeps only the first message, so it is emptied here so that each
        // case reports its own first error.
        lastError->clear();
        bool ok = fn.isObject() && fn.toObject()->isFunction();
        if (ok) {
            tarvo2d::ScopedLogCapture quiet;  // the case's own log lines
            ok = fn.toObject()->call(se::EmptyValueArray, nullptr);
            // Tasks the case queued run inside the same log capture, before the case is judged.
            engine->pumpTasks();
        }
        // The pool is emptied after every case, passed or failed, so autoreleased objects of one
        // case do not carry over into the next.
        clearCurrentPool();
        if (ok) {
            printf("PASS %s\n", name.toString().c_str());
            ++totals->passed;
        } else {
            printf("FAIL %s: %s\n", name.toString().c_str(), lastError->c_str());
            ++totals->failed;
        }
    }
    if (count == 0) {
        printf("FAIL %s: no test cases\n", path.c_str());
        ++totals->failed;
    }
}

}  // namespace

bool registerCommonFunctions(se::Object* global) {
    static const se::bind::Member kGlobalFunctions[] = {
        SE_ROW_FUNC("collectGarbage", js_harness_collectGarbage),
        SE_ROW_FUNC("captureLog", js_harness_captureLog),
    };
    se::bind::defineFunctions(global, kGlobalFunctions);
    return true;
}

void runFile(const std::string& path, const std::function<void()>& prepare,
             const std::function<void()>& afterCleanup, Totals* totals, const std::string& helpersPath) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (prepare) {
        prepare();
    }
    // On failure this returns at once, so neither cleanup nor afterCleanup runs for this file.
    if (!enginetest::start({registerCommonFunctions})) {
        printf("FAIL %s: the engine did not start\n", path.c_str());
        ++totals->failed;
        return;
    }
    std::string lastError;
    // The lambda holds lastError by reference; it is replaced with nullptr below, before lastError
    // goes out of scope.
    engine->setExceptionCallback([&lastError](const char*, const char* message, const char*) {
        if (lastError.empty()) {
            lastError = message;
        }
    });
    std::string source;
    std::string helpers;
    if (!readFile(path, &source) || (!helpersPath.empty() && !readFile(helpersPath, &helpers))) {
        printf("FAIL %s: cannot read the file or its helpers\n", path.c_str());
        ++totals->failed;
    } else if (!engine->evalString(kPrelude, -1, nullptr, "prelude.js") ||
               (!helpers.empty() && !engine->evalString(helpers.c_str(), static_cast<ssize_t>(helpers.size()),
                                                        nullptr, helpersPath.c_str())) ||
               !engine->evalString(source.c_str(), static_cast<ssize_t>(source.size()), nullptr, path.c_str())) {
        printf("FAIL %s: evaluation failed: %s\n", path.c_str(), lastError.c_str());
        ++totals->failed;
    } else {
        runCases(engine, path, &lastError, totals);
    }
    engine->setExceptionCallback(nullptr);
    // The engine is cleaned up before afterCleanup, so the runner's native teardown runs once
    // script objects are gone.
    engine->cleanup();
    if (afterCleanup) {
        afterCleanup();
    }
}

int report(const Totals& totals) {
    printf("%d passed, %d failed\n", totals.passed, totals.failed);
    fflush(stdout);
    return totals.failed == 0 ? 0 : 1;
}

}  // namespace scripttest
