#include "scripting/js-bindings/jswrapper/HelperMacros.h"

#include "scripting/js-bindings/jswrapper/Class.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/Utils.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace se {
namespace detail {

void logFailedInvoke(const char* name, const char* file, int line) {
    logError("E/jswrapper (%d): [ERROR] Failed to invoke %s, location: %s:%d\n", line, name, file, line);
}

void logNativeException(const char* name, const char* file, int line) noexcept {
    (void)file;
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            logError("E/jswrapper (%d): %s : native exception: %s\n", line, name, e.what());
        } catch (...) {
            const std::type_info* type = abi::__cxa_current_exception_type();
            int status = -1;
            char* readable = type != nullptr ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
            logError("E/jswrapper (%d): %s : native exception: an exception of type %s\n", line, name,
                     readable != nullptr ? readable : (type != nullptr ? type->name() : "unknown"));
            free(readable);
        }
    } catch (...) {
        // The log itself failed (no memory left for the text): nothing more
        // can be said.
    }
}

void logNativeFailure(const char* name, const char* file, int line) noexcept {
    logNativeException(name, file, line);
    try {
        logFailedInvoke(name, file, line);
    } catch (...) {
        // As above: the log itself failed.
    }
}

bool callBinding(BindingFunc func, CallState& state, const char* name, const char* file, int line) {
    try {
        return func(state);
    } catch (...) {
        logNativeException(name, file, line);
        state.rval().setUndefined();
        return false;
    }
}

void invokeFunction(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, const char* name,
                    const char* file, int line) {
    // An exception skips the result: the call answers undefined.
    guardNativeCall(name, file, line, [&] {
        // The engine opens a handle scope around every function callback, so
        // the handles made here are released when the call returns.
        // Object arguments are borrowed for the call (see CallArguments).
        CallArguments args(info);
        void* nativeThis = getPrivate(info.GetIsolate(), info.This());
        CallState state(nativeThis, args.list());
        if (!func(state)) {
            logFailedInvoke(name, file, line);
        }
        const Value& result = state.rval();
        if (result.isNumber()) {
            setNumberReturnValue(result.toNumber(), info);
        } else if (!result.isUndefined()) {  // a call's result starts as undefined
            setReturnValue(result, info);
        }
    });
}

namespace {

void constructObject(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, ScriptClass* cls,
                     FinalizeFunc finalize, const char* name, const char* file, int line) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    if (!info.IsConstructCall()) {
        // Called as a plain function: there is no new object to attach a
        // native object to, and `this` may be any object.
        SE_LOGE("%s: class constructor called without 'new'\n", name);
        logFailedInvoke(name, file, line);
        return;
    }
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() > 0) {
        self->SetAlignedPointerInInternalField(0, nullptr);
    }
    CallArguments callArgs(info);
    const ValueList& args = callArgs.list();
    Object* thisObject = Object::createFromHandle(cls, self);
    if (thisObject == nullptr) {
        logFailedInvoke(name, file, line);
        return;
    }
    thisObject->setFinalizeCallback(finalize);
    {
        CallState state(thisObject, args);
        if (!callBinding(func, state, name, file, line)) {
            logFailedInvoke(name, file, line);
        }
        Value ctorVal;
        if (thisObject->getProperty("_ctor", &ctorVal) && ctorVal.isObject() && ctorVal.toObject()->isFunction()) {
            ctorVal.toObject()->call(args, thisObject);
        }
    }
    // The creation reference passed to NativeObjectMap when the binding
    // attached a native object; otherwise nothing keeps the wrapper.
    void* attached = thisObject->getPrivateData();
    auto it = attached != nullptr ? NativeObjectMap::find(attached) : NativeObjectMap::end();
    if (it == NativeObjectMap::end() || it->second != thisObject) {
        thisObject->decRef();
    }
}

}  // namespace

void invokeConstructor(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, ScriptClass* cls,
                       FinalizeFunc finalize, const char* name, const char* file, int line) {
    guardNativeCall(name, file, line, [&] { constructObject(info, func, cls, finalize, name, file, line); });
}

void invokeGetter(const v8::PropertyCallbackInfo<v8::Value>& info, BindingFunc func, const char* name,
                  const char* file, int line) {
    guardNativeCall(name, file, line, [&] {
        v8::Isolate* isolate = info.GetIsolate();
        v8::HandleScope scope(isolate);
        void* nativeThis = getPrivate(isolate, info.This());
        CallState state(nativeThis);
        if (!func(state)) {
            logFailedInvoke(name, file, line);
        }
        setReturnValue(state.rval(), info);
    });
}

void invokeSetter(v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info, BindingFunc func,
                  const char* name, const char* file, int line) {
    guardNativeCall(name, file, line, [&] {
        v8::Isolate* isolate = info.GetIsolate();
        v8::HandleScope scope(isolate);
        void* nativeThis = getPrivate(isolate, info.This());
        CallArguments args(isolate, value);
        CallState state(nativeThis, args.list());
        if (!func(state)) {
            logFailedInvoke(name, file, line);
        }
    });
}

void invokeFinalize(void* nativeThisObject, BindingFunc func, const char* name, const char* file, int line) {
    if (nativeThisObject == nullptr) {
        return;
    }
    ScriptEngine* engine = ScriptEngine::getInstance();
    engine->setInGarbageCollection(true);
    guardNativeCall(name, file, line, [&] {
        CallState state(nativeThisObject);
        if (!callBinding(func, state, name, file, line)) {
            logFailedInvoke(name, file, line);
        }
    });
    engine->setInGarbageCollection(false);
}

}  // namespace detail
}  // namespace se
