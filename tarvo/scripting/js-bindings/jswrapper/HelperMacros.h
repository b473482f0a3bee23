// The wrappers that connect binding functions (bool f(se::CallState&)) to the
// engine's callback signatures: function, constructor, property getter and
// setter, finalizer. Each converts the arguments, finds the native object
// behind `this`, runs the binding, logs
// "[ERROR] Failed to invoke <name>, location: <file>:<line>" when it returns
// false, and hands the return value back. A binding's failure throws
// nothing into script; a native exception does (below).
//
// Native exceptions. A C++ exception that leaves native code run for a
// script call (a binding and the wrapper's own conversions, and every other
// callback the engine makes into native code for a script: direct fast
// paths, lazy class installers) never reaches the engine, which cannot
// unwind it and would end the game. It is that call's failure:
//   - the wrapper logs "E/jswrapper (<line>): <name> : native exception: <what>"
//     (what() of a std::exception, else the exception's type) and then the
//     binding's "[ERROR] Failed to invoke ..." line;
//   - the call throws a script Error, "<name>: native exception: <what>":
//     unlike a binding that answers false (a refused argument, a missing
//     native object), the native code stopped part way, and the script
//     must not go on as if the call had done its work. A script may catch
//     it; uncaught, it is reported as every uncaught script error is
//     (log, exception callbacks, __errorHandler), and the engine goes on;
//   - the wrapper's own steps after the binding still run (a constructor
//     settles the new object's reference and skips the script's `_ctor`);
//   - with no script caller (a finalizer during a collection, the engine's
//     message and error listeners) it is logged only.
// What the native code had done before it threw stays done.
//
//   static bool js_engine_Foo_bar(se::CallState& s) { ... }
//   SE_BIND_FUNC(js_engine_Foo_bar)
//   cls->defineFunction("bar", _SE(js_engine_Foo_bar));
//
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/Log.h"
#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/State.h"
#include "scripting/js-bindings/jswrapper/Value.h"

#include "v8.h"

namespace se {

class ScriptClass;

namespace detail {

using BindingFunc = bool (*)(CallState&);
using FinalizeFunc = void (*)(void*);

void invokeFunction(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, const char* name,
                    const char* file, int line);
void invokeConstructor(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, ScriptClass* cls,
                       FinalizeFunc finalize, const char* name, const char* file, int line);
void invokeGetter(const v8::PropertyCallbackInfo<v8::Value>& info, BindingFunc func, const char* name,
                  const char* file, int line);
void invokeSetter(v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info, BindingFunc func,
                  const char* name, const char* file, int line);
void invokeFinalize(void* nativeThisObject, BindingFunc func, const char* name, const char* file, int line);
void logFailedInvoke(const char* name, const char* file, int line);

// A native exception caught for a call: `take` (inside the catch block)
// keeps its text and logs the native-exception line; `throwIntoScript`
// throws the script Error when there was one and a script is waiting for
// the call. Neither throws.
struct NativeFailure {
    bool happened = false;
    char text[384] = {};

    void take(const char* name, int line) noexcept;
    void throwIntoScript(const char* name) const noexcept;
};

// Both lines for the exception being handled (call only inside a catch
// block), and the script Error when `intoScript`. Never throws.
void failNativeCall(const char* name, const char* file, int line, bool intoScript) noexcept;

// `func(state)`; an exception that leaves it is taken into `failure`, the
// result made undefined and the answer false (the caller finishes its own
// steps, then throws `failure` into the script).
bool callBinding(BindingFunc func, CallState& state, const char* name, int line, NativeFailure* failure);

// Runs `body`, native code called from the engine for a script call; an
// exception that leaves it is the call's failure (both lines logged and the
// script Error thrown, see the top of this file).
template <typename Body>
void guardNativeCall(const char* name, const char* file, int line, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        failNativeCall(name, file, line, true);
    }
}

// The same for native code the engine calls with no script waiting for it
// (its message and error listeners, finalizers): logged only.
template <typename Body>
void guardEngineHook(const char* name, const char* file, int line, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        failNativeCall(name, file, line, false);
    }
}

}  // namespace detail
}  // namespace se

// The engine callback made for binding function `funcName`.
#define _SE(funcName) funcName##Registry

#define SE_DECLARE_FUNC(funcName) void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args)

#define SE_BIND_FUNC(funcName)                                                             \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args) {          \
        ::se::detail::invokeFunction(_v8args, funcName, #funcName, __FILE__, __LINE__);    \
    }

// `cls` and `finalizeCb` are read at call time (class globals are remade at
// every engine start).
#define SE_BIND_CTOR(funcName, cls, finalizeCb)                                                          \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args) {                        \
        ::se::detail::invokeConstructor(_v8args, funcName, cls, _SE(finalizeCb), #funcName, __FILE__,   \
                                        __LINE__);                                                        \
    }

#define SE_BIND_PROP_GET(funcName)                                                                      \
    void funcName##Registry(v8::Local<v8::Name> /*property*/, const v8::PropertyCallbackInfo<v8::Value>& _v8info) { \
        ::se::detail::invokeGetter(_v8info, funcName, #funcName, __FILE__, __LINE__);                   \
    }

#define SE_BIND_PROP_SET(funcName)                                                                      \
    void funcName##Registry(v8::Local<v8::Name> /*property*/, v8::Local<v8::Value> _value,              \
                            const v8::PropertyCallbackInfo<void>& _v8info) {                            \
        ::se::detail::invokeSetter(_value, _v8info, funcName, #funcName, __FILE__, __LINE__);           \
    }

#define SE_BIND_FINALIZE_FUNC(funcName)                                                   \
    void funcName##Registry(void* nativeThisObject) {                                     \
        ::se::detail::invokeFinalize(nativeThisObject, funcName, #funcName, __FILE__, __LINE__); \
    }

#define SE_DECLARE_FINALIZE_FUNC(funcName) void funcName##Registry(void* nativeThisObject)
