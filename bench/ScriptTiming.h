// The wall time of one script evaluation, for the benchmarks that time the
// engine's script calls against a baseline in script.
//
// Needs: the se layer, Google Benchmark. Header only. Thread: the engine
// thread only.
#pragma once

#include <benchmark/benchmark.h>

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <chrono>
#include <string>

namespace tarvo2d {
namespace bench {

// The nanoseconds `engine` takes to evaluate `code` (as "bench.js"), with
// `finish` (may be null; glFinish for GL work) run before the clock stops.
// The completion value is kept from the optimiser.
inline double timeEval(se::ScriptEngine* engine, const std::string& code, void (*finish)() = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    se::Value result;
    engine->evalString(code.c_str(), static_cast<ssize_t>(code.size()), &result, "bench.js");
    if (finish != nullptr) {
        finish();
    }
    benchmark::DoNotOptimize(result);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
}  // namespace tarvo2d
