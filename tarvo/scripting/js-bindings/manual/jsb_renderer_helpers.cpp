/*
 * Stores one script object on another through a V8 private property, so the owner keeps it
 * reachable, and finds the live script wrapper of a native pointer.
 */
#include "scripting/js-bindings/manual/jsb_renderer_helpers.h"

#include "scripting/js-bindings/jswrapper/SeApi.h"

void keepScriptObject(se::Object* owner, const char* slot, se::Object* kept) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // With no owner or no valid engine the call does nothing.
    if (owner == nullptr || engine == nullptr || !engine->isValid()) {
        return;
    }
    v8::Isolate* isolate = engine->getIsolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = engine->getContext();
    v8::Local<v8::String> name;
    if (!v8::String::NewFromUtf8(isolate, slot).ToLocal(&name)) {
        return;
    }
    // ForApi gives one key per slot name, so a later call with the same slot replaces the earlier
    // value.
    v8::Local<v8::Private> key = v8::Private::ForApi(isolate, name);
    v8::Local<v8::Value> value =
        kept != nullptr ? v8::Local<v8::Value>(kept->getHandle()) : v8::Local<v8::Value>(v8::Undefined(isolate));
    owner->getHandle()->SetPrivate(context, key, value).FromMaybe(false);
}

se::Object* scriptObjectOf(void* native) {
    if (native == nullptr) {
        return nullptr;
    }
    return se::NativeObjectMap::findLive(native);
}
