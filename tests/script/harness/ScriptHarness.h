// The part of the script test runners that every runner shares: the prelude
// (test, assert, assertEqual), the helpers collectGarbage and captureLog, and
// running one file's test() cases in a freshly started engine with one
// "PASS name" / "FAIL name: message" line each.
//
// Threads: the main thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <functional>
#include <string>

namespace scripttest {

struct Totals {
    int passed = 0;
    int failed = 0;
};

// Defines collectGarbage() (two full collections and a pump of platform
// tasks) and captureLog(fn) (the log text fn wrote) on the global object.
bool registerCommonFunctions(se::Object* global);

// Runs the test file at `path`: lets `prepare` add the runner's own register
// callbacks, starts the engine with the class-registry hooks and the common
// functions (support/EngineSupport.h), evaluates the prelude, the runner's
// script helpers (the file at `helpersPath`, when given) and the file, runs
// each case (pumping tasks and emptying the autorelease pool after each),
// cleans the engine up and then calls `afterCleanup` (may be empty).
void runFile(const std::string& path, const std::function<void()>& prepare,
             const std::function<void()>& afterCleanup, Totals* totals, const std::string& helpersPath = "");

// Prints "N passed, N failed" and answers the exit status (0 when nothing
// failed).
int report(const Totals& totals);

}  // namespace scripttest
