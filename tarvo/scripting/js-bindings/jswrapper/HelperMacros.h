// The wrappers that connect binding functions (bool f(se::CallState&)) to the
// engine's callback signatures: function, constructor, property getter and
// setter, finalizer. Each converts the arguments, finds the native object
// behind `this`, runs the binding, logs
// "[ERROR] Failed to invoke <name>, location: <file>:<line>" when it returns
// false, and hands the return value back. Nothing throws into script.
//
// Native exceptions. A C++ exception that leaves native code run for a
// script call (a binding and the wrapper's own conversions, and every other
// callback the engine makes into native code: direct fast paths, lazy class
// installers, the engine's message and promise listeners) never reaches the
// engine, which cannot unwind it and would end the game. It is that call's
// failure, handled like a binding that returned false:
//   - the wrapper logs "E/jswrapper (<line>): <name> : native exception: <what>"
//     (what() of a std::exception, else the exception's type) and then the
//     binding's "[ERROR] Failed to invoke ..." line;
//   - the call's result is undefined (a getter reads undefined);
//   - nothing throws into script: the script goes on with its next
//     statement, as after every other binding failure;
//   - the wrapper's own steps after the binding still run (a constructor
//     still calls `_ctor` and settles the new object's reference, a
//     finalizer still leaves the collection state).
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

// Logs the native-exception line for the exception being handled (call
// only inside a catch block). Never throws.
void logNativeException(const char* name, const char* file, int line) noexcept;
// logNativeException, then the binding's failure line. Never throws.
void logNativeFailure(const char* name, const char* file, int line) noexcept;

// `func(state)`; an exception that leaves it is logged (logNativeException)
// and makes the result undefined and the answer false.
bool callBinding(BindingFunc func, CallState& state, const char* name, const char* file, int line);

// Runs `body`, native code called from the engine for a script call that
// does not go through the wrappers above; an exception that leaves it is
// the call's failure (both lines logged, see the top of this file).
template <typename Body>
void guardNativeCall(const char* name, const char* file, int line, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        logNativeFailure(name, file, line);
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
