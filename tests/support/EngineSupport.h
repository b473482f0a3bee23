// The script-engine start-up that tests and benchmarks share: the
// class-type registry made before the engine's start and dropped after its
// clean-up, the given register callbacks, the start; evaluation of a
// snippet; full collections. Header only, no test framework (the benchmarks
// include it too; GoogleTest fixtures build on it, as
// unit/jswrapper/EngineFixture.h does).
//
// Needs: the se layer. Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <initializer_list>
#include <string>
#include <sys/types.h>

namespace enginetest {

// Whether start() adds the class-type registry hooks (code that registers
// no class may leave them out).
enum class Registry { kWith, kWithout };

// Adds the registry hooks (kWith), then `callbacks` in order, then starts
// the engine. The hooks and callbacks are one-shot: call again after every
// clean-up. True when the engine started.
inline bool start(std::initializer_list<se::ScriptEngine::RegisterCallback> callbacks,
                  Registry registry = Registry::kWith) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (registry == Registry::kWith) {
        engine->addBeforeInitHook([] { ClassTypeRegistry::init(); });
        engine->addAfterCleanupHook([] { ClassTypeRegistry::destroy(); });
    }
    for (const auto& callback : callbacks) {
        engine->addRegisterCallback(callback);
    }
    return engine->start();
}

// Evaluates `code` as the file `file`; the completion value (undefined when
// none). `ok` (may be null) tells whether it ran without throwing.
inline se::Value eval(const std::string& code, bool* ok = nullptr, const char* file = "test.js") {
    se::Value result;
    const bool done = se::ScriptEngine::getInstance()->evalString(code.c_str(), static_cast<ssize_t>(code.size()),
                                                                  &result, file);
    if (ok != nullptr) {
        *ok = done;
    }
    return result;
}

// Two full collections and a pump of platform tasks, so finalizers have run.
inline void collectGarbage() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (int i = 0; i < 2; ++i) {
        engine->getIsolate()->LowMemoryNotification();
        engine->pumpTasks();
    }
}

}  // namespace enginetest
