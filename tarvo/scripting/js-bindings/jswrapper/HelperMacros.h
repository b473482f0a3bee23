// The wrappers that connect binding functions (bool f(se::CallState&)) to the
// engine's callback signatures: function, constructor, property getter and
// setter, finalizer. Each converts the arguments, finds the native object
// behind `this`, runs the binding, logs
// "[ERROR] Failed to invoke <name>, location: <file>:<line>" when it returns
// false, and hands the return value back. Nothing throws into script.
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
