// Script module registration, native-to-script callbacks and the native
// utility object.
//
// `registerAllNativeModules` decides which script modules exist and in which
// order a fresh script engine installs them: one table of 28 register
// callbacks in a fixed order, around which it adds the engine hooks that
// create and destroy the class-type registry, collect garbage at clean-up
// and define `window.openSystemBrowser`. It runs nothing itself; the engine
// runs what it added during `start` and `cleanup`. The launch step calls it
// once per launch (hooks and callbacks are one-shot lists).
//
// `postScriptCallback` is the one road by which the game's native services
// reach script: a later call, on the main thread, of a typed script callback
// (se::ScriptCallback, named once where the service declares it), or of one
// method of a global script object with one string.
//
// Needs: the se layer, the application's scheduler, the autorelease pool.
// Threads: the main thread, except `postScriptCallback` (any thread).
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <array>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <string>

// One row of the registration table. A row whose module is not built into
// this program has no callback; the engine never sees it.
struct NativeModuleEntry {
    const char* name;
    se::ScriptEngine::RegisterCallback callback;
};

constexpr size_t kNativeModuleCount = 28;
// Rows 1 to 27 are added before the after-clean-up hook, row 28 after it.
constexpr size_t kModulesBeforeAfterCleanupHook = 27;
using NativeModuleTable = std::array<NativeModuleEntry, kNativeModuleCount>;

// The game's table, in the fixed order. Main thread.
const NativeModuleTable& nativeModuleTable();

// Adds the hooks and the callbacks of `table` to the engine in the fixed
// order. Always true. Main thread.
bool registerNativeModules(const NativeModuleTable& table);
// registerNativeModules(nativeModuleTable()).
bool registerAllNativeModules();

// The text the after-initialisation hook evaluates (window.openSystemBrowser).
const char* openSystemBrowserScript();

// Any thread: queues `task` on the main thread. False (and nothing queued)
// when there is no application or scheduler.
bool postToMainThread(std::function<void()> task);

// Any thread: queues callback.call(args...) on the main thread; the
// arguments are copied. The callback must outlive the queue (declare it
// static). Nothing happens when there is no application or scheduler.
template <typename... A, typename... V>
void postScriptCallback(se::ScriptCallback<A...>& callback, V&&... args) {
    static_assert(sizeof...(A) == sizeof...(V), "one value per callback argument");
    postToMainThread([&callback, values = std::make_tuple(std::decay_t<A>(std::forward<V>(args))...)] {
        std::apply([&callback](const auto&... v) { callback.call(v...); }, values);
    });
}

// Any thread: queues a call of global[handler][method](text) on the main
// thread, with `this` the global object, the function looked up at delivery.
// Copies the strings. Nothing happens when there is no application or
// scheduler.
void postScriptCallback(const std::string& handler, const std::string& method, const std::string& text);
// Main thread: the delivery itself (silent when any piece is missing).
void invokeScriptCallback(const std::string& handler, const std::string& method, const std::string& text);

// Register callback 28: `jsb.nativeUtil` with `writeLogToFile`.
bool registerNativeUtil(se::Object* global);

// The log file that `jsb.nativeUtil.writeLogToFile` appends to.
constexpr const char* kGameLogFile = "game_log.txt";
// Appends `text` to `path` with every line feed written as CR LF (the log
// file's line ends on every platform). Silent; true when written.
bool appendToLogFile(const std::string& path, const std::string& text);
