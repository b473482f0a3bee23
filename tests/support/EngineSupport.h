// The script-engine start-up that tests and benchmarks share: the
// class-type registry made before the engine's start and dropped after its
// clean-up, the given register callbacks, the collector's stress setting,
// the start; evaluation of a snippet; full collections. Header only, no test
// framework (the benchmarks include it too; GoogleTest fixtures build on it,
// as unit/jswrapper/EngineFixture.h does).
//
// Collector stress, for every test that starts the engine through start():
//   TARVO_GC_STRESS=N   (N >= 1) a full collection is forced at every Nth
//                       point where native code has made a script object or
//                       is about to set a property or element or call into
//                       script (se::Object::setCollectionStress), plus V8's
//                       own stress settings this V8 build honours
//                       (kStressFlags). Unset, empty or 0: off.
//   TARVO_GC_STRESS_CALLS=1  with TARVO_GC_STRESS=N, the same N also counts
//                       the entry and exit of every native binding call, the
//                       return of every call into script and the end of every
//                       property or element read (se::setCollectionStressAtCalls,
//                       jswrapper/CollectionStress.h).
//   TARVO_V8_FLAGS      further V8 flags, as on a V8 command line.
// A test may also call setGcStress(N) itself before start();
// se::Object::stressCollections() and se::callStressCollections() count the
// collections they forced.
//
// Needs: the se layer. Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/CollectionStress.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/types.h>

namespace enginetest {

// V8's own stress settings that this build (V8 10.2 as Debian ships it)
// honours (checked with --trace-gc: --gc-interval and --random-gc-interval
// are accepted but do nothing here, the build has no allocation timeout).
constexpr char kStressFlags[] = "--stress-compaction --stress-marking=10 --stress-scavenge=10";

// N of TARVO_GC_STRESS (0 when unset, empty or not a number).
inline uint32_t gcStressFromEnvironment() {
    const char* text = std::getenv("TARVO_GC_STRESS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    const unsigned long every = std::strtoul(text, &end, 10);
    return end != nullptr && *end == '\0' && every <= 1000000000UL ? static_cast<uint32_t>(every) : 0;
}

namespace detail {
inline void setV8Flags(const char* flags) {
    if (flags != nullptr && *flags != '\0') {
        v8::V8::SetFlagsFromString(flags, std::strlen(flags));
    }
}
}  // namespace detail

// Forces a full collection at every `every`-th native make / set / call
// (0: off) in the engines started from now on, with V8's stress settings.
inline void setGcStress(uint32_t every) {
    se::ScriptEngine::getInstance();  // V8 is initialised first
    static bool flagsSet = false;
    if (every > 0 && !flagsSet) {
        flagsSet = true;
        detail::setV8Flags(kStressFlags);
    }
    se::Object::setCollectionStress(every);
}

// Whether start() adds the class-type registry hooks (code that registers
// no class may leave them out).
enum class Registry { kWith, kWithout };

// Adds the registry hooks (kWith), then `callbacks` in order, then starts
// the engine. The hooks and callbacks are one-shot: call again after every
// clean-up. True when the engine started.
inline bool start(std::initializer_list<se::ScriptEngine::RegisterCallback> callbacks,
                  Registry registry = Registry::kWith) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    static const bool fromEnvironment = [] {
        detail::setV8Flags(std::getenv("TARVO_V8_FLAGS"));
        const uint32_t every = gcStressFromEnvironment();
        if (every > 0) {
            setGcStress(every);
            const char* calls = std::getenv("TARVO_GC_STRESS_CALLS");
            se::setCollectionStressAtCalls(calls != nullptr && std::strcmp(calls, "1") == 0);
        }
        return true;
    }();
    (void)fromEnvironment;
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
