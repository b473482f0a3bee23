#include "scripting/js-bindings/jswrapper/HelperMacros.h"

#include "scripting/js-bindings/jswrapper/Class.h"
#include "scripting/js-bindings/jswrapper/CollectionStress.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/Utils.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace se {
namespace detail {

void logFailedInvoke(const char* name, const char* file, int line) {
    logError("E/jswrapper (%d): [ERROR] Failed to invoke %s, location: %s:%d\n", line, name, file, line);
}

namespace {

// The exception being handled (inside a catch block), as text: what() of a
// std::exception, else its type. Writes into `out` (no allocation but the
// demangled name's); never throws.
void describeCurrentException(char* out, std::size_t size) noexcept {
    out[0] = '\0';
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            std::snprintf(out, size, "%s", e.what());
        } catch (...) {
            const std::type_info* type = abi::__cxa_current_exception_type();
            int status = -1;
            char* readable = type != nullptr ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
            std::snprintf(out, size, "an exception of type %s",
                          readable != nullptr ? readable : (type != nullptr ? type->name() : "unknown"));
            std::free(readable);
        }
    } catch (...) {
        // what() itself failed: the text stays as far as it got.
    }
}

void logExceptionLine(const char* name, int line, const char* text) noexcept {
    try {
        logError("E/jswrapper (%d): %s : native exception: %s\n", line, name, text);
    } catch (...) {
        // The log itself failed (no memory left for the text): nothing more
        // can be said.
    }
}

}  // namespace

void NativeFailure::take(const char* name, int line) noexcept {
    happened = true;
    describeCurrentException(text, sizeof text);
    logExceptionLine(name, line, text);
}

void NativeFailure::throwIntoScript(const char* name) const noexcept {
    if (!happened) {
        return;
    }
    v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
    ScriptEngine* engine = ScriptEngine::getInstance();
    if (isolate == nullptr || !isolate->InContext() || engine == nullptr || engine->isInGarbageCollection()) {
        return;  // no script is waiting for this call
    }
    char message[sizeof text + 128];
    std::snprintf(message, sizeof message, "%s: native exception: %s", name, text);
    v8::Local<v8::String> string;
    if (v8::String::NewFromUtf8(isolate, message).ToLocal(&string)) {
        isolate->ThrowException(v8::Exception::Error(string));
    }
}

void failNativeCall(const char* name, const char* file, int line, bool intoScript) noexcept {
    NativeFailure failure;
    failure.take(name, line);
    try {
        logFailedInvoke(name, file, line);
    } catch (...) {
        // As above: the log itself failed.
    }
    if (intoScript) {
        failure.throwIntoScript(name);
    }
}

bool callBinding(BindingFunc func, CallState& state, const char* name, int line, NativeFailure* failure) {
    try {
        return func(state);
    } catch (...) {
        failure->take(name, line);
        state.rval().setUndefined();
        return false;
    }
}

void invokeFunction(const v8::FunctionCallbackInfo<v8::Value>& info, BindingFunc func, const char* name,
                    const char* file, int line) {
    // An exception skips the result: the call throws instead.
    guardNativeCall(name, file, line, [&] {
        // The engine opens a handle scope around every function callback, so
        // the handles made here are released when the call returns.
        // Object arguments are borrowed for the call (see CallArguments).
        CallArguments args(info);
        void* nativeThis = getPrivate(info.GetIsolate(), info.This());
        CallState state(nativeThis, args.list());
        callStressPoint();
        if (!func(state)) {
            logFailedInvoke(name, file, line);
        }
        const Value& result = state.rval();
        if (result.isNumber()) {
            setNumberReturnValue(result.toNumber(), info);
        } else if (!result.isUndefined()) {  // a call's result starts as undefined
            setReturnValue(result, info);
        }
        callStressPoint();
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
    NativeFailure failure;
    {
        CallState state(thisObject, args);
        callStressPoint();
        if (!callBinding(func, state, name, line, &failure)) {
            logFailedInvoke(name, file, line);
        }
        // A native exception: the script's `_ctor` does not run on an object
        // its native part failed to make.
        Value ctorVal;
        if (!failure.happened && thisObject->getProperty("_ctor", &ctorVal) && ctorVal.isObject() &&
            ctorVal.toObject()->isFunction()) {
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
    callStressPoint();
    failure.throwIntoScript(name);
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
        callStressPoint();
        if (!func(state)) {
            logFailedInvoke(name, file, line);
        }
        setReturnValue(state.rval(), info);
        callStressPoint();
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
        callStressPoint();
        if (!func(state)) {
            logFailedInvoke(name, file, line);
        }
        callStressPoint();
    });
}

void invokeFinalize(void* nativeThisObject, BindingFunc func, const char* name, const char* file, int line) {
    if (nativeThisObject == nullptr) {
        return;
    }
    ScriptEngine* engine = ScriptEngine::getInstance();
    engine->setInGarbageCollection(true);
    // A collection has no script caller: the failure is logged only.
    guardEngineHook(name, file, line, [&] {
        CallState state(nativeThisObject);
        NativeFailure failure;
        if (!callBinding(func, state, name, line, &failure)) {
            logFailedInvoke(name, file, line);
        }
    });
    engine->setInGarbageCollection(false);
}

}  // namespace detail
}  // namespace se
