/*
 * Backs the binding toolkit with its out-of-line parts: the failure lines each row's callback
 * prints, throwing a script Error, finding or making namespace objects, and cutting script
 * wrappers loose from native pointers. It also runs a constructor binding on the receiver of a
 * plain `ctor` call and turns Member row tables into class definitions or plain-object members.
 * Detaching bumps s_detachStamp, which in-flight bound calls compare to decide whether their
 * converted native pointers must be checked again. Class creation passes the last constructor row
 * to the engine and defines the remaining rows in table order, either at once or when the class is
 * first made.
 */
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <string>
#include <vector>

namespace se {
namespace bind {

namespace {
// This location line is shared by most reports; the site's line appears both as the tag and in the
// text.
void reportLocation(const Site& site) {
    logError("E/jswrapper (%d): jsb: ERROR: File %s: Line: %d, Function: %s\n", site.line, site.file, site.line,
             site.name);
}
}  // namespace

void reportInvalidNative(const Site& site) {
    reportLocation(site);
    logError("E/jswrapper (%d): %s : Invalid Native Object", site.line, site.messageName());
}

void reportBadArguments(const Site& site) {
    reportLocation(site);
    logError("E/jswrapper (%d): %s : Error processing arguments", site.line, site.messageName());
}

void reportBadNewValue(const Site& site) {
    reportLocation(site);
    logError("E/jswrapper (%d): %s : Error processing new value", site.line, site.messageName());
}

void reportWithLocation(const Site& site, const char* message) {
    reportLocation(site);
    logError("E/jswrapper (%d): %s", site.line, message);
}

// Prints the file and line inline rather than as a separate location line.
void reportArgumentCount(const Site& site, size_t got, size_t expected) {
    logError("E/jswrapper (%d): [ERROR] (%s, %d): wrong number of arguments: %d, was expecting %d\n", site.line,
             site.file, site.line, static_cast<int>(got), static_cast<int>(expected));
}

void reportNoOverload(const Site& site, size_t got) {
    logError("E/jswrapper (%d): [ERROR] (%s, %d): wrong number of arguments: %d\n", site.line, site.file, site.line,
             static_cast<int>(got));
}

void throwScriptError(const Site& site, const char* message) {
    // Without a current isolate or an entered context there is no script to receive the Error, so
    // nothing is thrown.
    v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
    if (isolate == nullptr || !isolate->InContext()) {
        return;
    }
    const std::string text = std::string(site.name) + ": " + message;
    v8::Local<v8::String> string;
    // If the string cannot be made, no Error is thrown and the call still returns normally.
    if (v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
            .ToLocal(&string)) {
        isolate->ThrowException(v8::Exception::Error(string));
    }
}

Object* namespaceObject(Object* global, const char* name) {
    Value existing;
    if (global->getProperty(name, &existing) && existing.isObject()) {
        // The reference is taken here so that both branches give the caller one reference to
        // release.
        existing.toObject()->incRef();
        return existing.toObject();
    }
    Object* created = Object::createPlainObject();
    global->setProperty(name, Value(created));
    return created;
}

void detachNativeObject(void* nativePtr) {
    if (nativePtr == nullptr) {
        return;
    }
    auto it = NativeObjectMap::find(nativePtr);
    if (it == NativeObjectMap::end()) {
        return;
    }
    Object* wrapper = it->second;
    NativeObjectMap::erase(it);
    // Bumping the stamp makes any bound call whose argument conversions ran script check its
    // native pointers again before using them.
    ++s_detachStamp;
    wrapper->clearPrivateData(false);
    // Roots can be stacked (the singleton getter adds one of its own), so every one is dropped.
    while (wrapper->isRooted()) {
        wrapper->unroot();
    }
    wrapper->decRef();  // the reference the map held
}

std::vector<void*> detachObjectsOfClass(ScriptClass* cls) {
    if (cls == nullptr) {
        return {};
    }
    // The pointers are gathered first, because detaching erases map entries and would break the
    // iteration.
    std::vector<void*> found;
    for (auto it = NativeObjectMap::begin(); it != NativeObjectMap::end(); ++it) {
        if (detail::isObjectOfClass(it->second, cls)) {
            found.push_back(it->first);
        }
    }
    for (void* ptr : found) {
        detachNativeObject(ptr);
    }
    return found;
}

namespace {

void constructOnReceiver(const v8::FunctionCallbackInfo<v8::Value>& info, detail::BindingFunc func, ScriptClass* cls,
                         detail::FinalizeFunc finalize, const char* name, const char* file, int line) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    if (!info.This()->IsObject()) {
        detail::logFailedInvoke(name, file, line);
        return;
    }
    v8::Local<v8::Object> self = info.This();
    // A second construction on the same receiver would orphan the native object already attached.
    if (getPrivate(isolate, self) != nullptr) {
        logError("E/jswrapper (%d): %s : the object already holds a native object\n", line, name);
        detail::logFailedInvoke(name, file, line);
        return;
    }
    ValueList args;
    args.reserve(10);
    scriptToValueList(info, &args);
    Object* thisObject = Object::createFromHandle(cls, self);
    if (thisObject == nullptr) {
        detail::logFailedInvoke(name, file, line);
        return;
    }
    thisObject->setFinalizeCallback(finalize);
    detail::NativeFailure failure;
    {
        // The call state lives in its own scope so that it ends before the reference bookkeeping
        // below.
        CallState state(thisObject, args);
        if (!detail::callBinding(func, state, name, line, &failure)) {
            detail::logFailedInvoke(name, file, line);
        }
        Value ctorVal;
        // The script-side _ctor runs only when the native binding raised no failure, and it
        // receives the same arguments.
        if (!failure.happened && thisObject->getProperty("_ctor", &ctorVal) && ctorVal.isObject() &&
            ctorVal.toObject()->isFunction()) {
            ctorVal.toObject()->call(args, thisObject);
        }
    }
    void* attached = thisObject->getPrivateData();
    auto it = attached != nullptr ? NativeObjectMap::find(attached) : NativeObjectMap::end();
    // When the attached pointer maps to this wrapper, the map keeps the creation reference;
    // otherwise that reference is released here.
    if (it == NativeObjectMap::end() || it->second != thisObject) {
        thisObject->decRef();
    }
    // The failure is thrown into the calling script only after the scope has closed.
    failure.throwIntoScript(name);
}

}  // namespace

void invokeCtorMethod(const v8::FunctionCallbackInfo<v8::Value>& info, detail::BindingFunc func, ScriptClass* cls,
                      detail::FinalizeFunc finalize, const char* name, const char* file, int line) {
    detail::guardNativeCall(name, file, line,
                            [&] { constructOnReceiver(info, func, cls, finalize, name, file, line); });
}

namespace {

v8::FunctionCallback constructorOf(const Member* rows, size_t count) {
    v8::FunctionCallback ctor = nullptr;
    for (size_t i = 0; i < count; ++i) {
        // With several constructor rows the last one wins; with none, the constructor is null.
        if (rows[i].kind == MemberKind::kConstructor) {
            ctor = rows[i].function;
        }
    }
    return ctor;
}

ScriptClass* defineRows(ScriptClass* cls, const Member* rows, size_t count) {
    if (cls == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        const Member& row = rows[i];
        switch (row.kind) {
            case MemberKind::kFunction:
                cls->defineFunction(row.name, row.function);
                break;
            case MemberKind::kStaticFunction:
                cls->defineStaticFunction(row.name, row.function);
                break;
            case MemberKind::kProperty:
                cls->defineProperty(row.name, row.getter, row.setter);
                break;
            case MemberKind::kStaticProperty:
                cls->defineStaticProperty(row.name, row.getter, row.setter);
                break;
            // Constructor rows were already handed to the class at creation through constructorOf.
            case MemberKind::kConstructor:
                break;
            case MemberKind::kFinalizer:
                cls->defineFinalizeFunction(row.finalize);
                break;
        }
    }
    return cls;
}

// Adapts the untyped row pointer that deferMembers stores back into the table.
void defineDeferredRows(ScriptClass* cls, const void* rows, size_t count) {
    defineRows(cls, static_cast<const Member*>(rows), count);
}

}  // namespace

ScriptClass* createClass(const char* name, Object* ns, Object* parentProto, const Member* rows, size_t count) {
    return defineRows(ScriptClass::create(name, ns, parentProto, constructorOf(rows, count)), rows, count);
}

ScriptClass* createClassWithParent(const char* name, Object* ns, ScriptClass* parent, const Member* rows,
                                   size_t count) {
    return defineRows(ScriptClass::createWithParent(name, ns, parent, constructorOf(rows, count)), rows, count);
}

ScriptClass* createDeferredClass(const char* name, Object* ns, ScriptClass* parent, const Member* rows,
                                 size_t count) {
    ScriptClass* cls = ScriptClass::createWithParent(name, ns, parent, constructorOf(rows, count));
    if (cls == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        // Finalizers are defined now because constructor rows read classVar->getFinalizeFunction()
        // each time they run.
        if (rows[i].kind == MemberKind::kFinalizer) {
            cls->defineFinalizeFunction(rows[i].finalize);
        }
    }
    cls->deferMembers(defineDeferredRows, rows, count);
    return cls;
}

bool defineMembers(Object* obj, const Member* rows, size_t count) {
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        const Member& row = rows[i];
        switch (row.kind) {
            case MemberKind::kFunction:
            case MemberKind::kStaticFunction:
                // The define runs before `&& ok`, so every row is attempted even after a failure;
                // ok only records that one failed.
                ok = obj->defineFunction(row.name, row.function) && ok;
                break;
            case MemberKind::kProperty:
            case MemberKind::kStaticProperty:
                ok = obj->defineProperty(row.name, row.getter, row.setter) && ok;
                break;
            case MemberKind::kConstructor:
            case MemberKind::kFinalizer:
                // Such rows define nothing and make the whole result false.
                ok = false;
                break;
        }
    }
    return ok;
}

void extendWhenMade(ScriptClass* cls, ScriptClass::ExtendTarget target, const Member* rows, size_t count) {
    if (cls == nullptr) {
        return;
    }
    // The captureless lambda converts to a plain function pointer; defineMembers' result is
    // discarded.
    cls->extendWhenMade(
        target,
        [](Object* object, const void* data, size_t n) { defineMembers(object, static_cast<const Member*>(data), n); },
        rows, count);
}

}  // namespace bind
}  // namespace se
