/*
 * Keeps every ScriptCallbackBase in one doubly linked list headed by s_first, so the engine's
 * clean-up can drop them all, and finds each callback's function by walking its dotted owner path
 * from the global object. invoke calls resolve, which for kOnce reuses a function rooted by an
 * earlier success and otherwise calls lookUp. lookUp reads the final name through the internalized
 * key that nameKey caches. drop unroots the kept values and key without freeing them. The
 * destructor unlinks the node, drops only while a running engine exists, and frees only holders
 * that no longer hold anything.
 */
#include "scripting/js-bindings/jswrapper/ScriptCallback.h"

#include "scripting/js-bindings/jswrapper/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/Utils.h"

namespace se {

namespace {
// Head of the list; constructors push at the front, so dropAll visits callbacks newest first.
ScriptCallbackBase* s_first = nullptr;
}  // namespace

ScriptCallbackBase::ScriptCallbackBase(const char* ownerPath, const char* name, CallbackThis self,
                                       CallbackLookup lookup)
    : _ownerPath(ownerPath != nullptr ? ownerPath : ""), _name(name != nullptr ? name : ""), _this(self),
      _lookup(lookup) {
    // Linking touches no engine state, so static callbacks can join the list during static
    // initialisation, before any engine exists.
    _next = s_first;
    if (s_first != nullptr) {
        s_first->_prev = this;
    }
    s_first = this;
}

ScriptCallbackBase::~ScriptCallbackBase() {
    // A node with no predecessor is either the head or was never linked, so s_first is moved only
    // when it is this node.
    if (_prev != nullptr) {
        _prev->_next = _next;
    } else if (s_first == this) {
        s_first = _next;
    }
    if (_next != nullptr) {
        _next->_prev = _prev;
    }
    // A running engine takes its roots back; an object still held
    // otherwise belongs to an engine that is gone or being torn down at
    // exit: left alone.
    ScriptEngine* engine = ScriptEngine::peekInstance();
    if (engine != nullptr && engine->isValid() && !engine->isInCleanup()) {
        drop();
    }
    // After drop a held Value is undefined and is freed here. One that still holds an object means
    // no running engine released it, so it is left alone and static destruction never releases a
    // script handle.
    if (_function != nullptr && !_function->isObject()) {
        delete _function;
    }
    if (_owner != nullptr && !_owner->isObject()) {
        delete _owner;
    }
    // Same rule as the values: the key is freed only once Reset has emptied it.
    if (_nameKey != nullptr && _nameKey->IsEmpty()) {
        delete _nameKey;
    }
}

bool ScriptCallbackBase::exists() {
    ScriptEngine* engine = ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return false;
    }
    // The scope holds the locals that resolve makes. For kOnce a successful check also roots the
    // function, so the next call skips the lookup.
    v8::HandleScope scope(engine->getIsolate());
    Value function;
    Value owner;
    return resolve(&function, &owner);
}

// Holders are reset, not deleted: resolve refills them after the next lookup, and the destructor
// uses their emptiness to decide whether to free them.
void ScriptCallbackBase::drop() {
    if (_function != nullptr) {
        _function->setUndefined();
    }
    if (_owner != nullptr) {
        _owner->setUndefined();
    }
    if (_nameKey != nullptr) {
        _nameKey->Reset();
    }
}

void ScriptCallbackBase::dropAll() {
    for (ScriptCallbackBase* c = s_first; c != nullptr; c = c->_next) {
        c->drop();
    }
}

v8::MaybeLocal<v8::String> ScriptCallbackBase::nameKey(v8::Isolate* isolate) {
    // The cached key is reused only while it holds a string. After drop it is empty and is made
    // again from _name.
    if (_nameKey != nullptr && !_nameKey->IsEmpty()) {
        return _nameKey->Get(isolate);
    }
    v8::MaybeLocal<v8::String> key = v8::String::NewFromUtf8(isolate, _name.c_str(), v8::NewStringType::kInternalized,
                                                             static_cast<int>(_name.size()));
    v8::Local<v8::String> made;
    // Not kept while the engine is cleaned up: the clean-up has dropped every
    // callback already, and nothing would release the string before the
    // engine goes.
    if (key.ToLocal(&made) && !ScriptEngine::getInstance()->isInCleanup()) {
        if (_nameKey == nullptr) {
            _nameKey = new v8::Global<v8::String>();
        }
        _nameKey->Reset(isolate, made);
    }
    return key;
}

// Example: ownerPath "a.b" with name "f" steps global -> a (start 0, end 1) -> b (start 2, end 3),
// then reads f from b. An empty path leaves the global object as the owner.
bool ScriptCallbackBase::lookUp(Value* owner, Value* function) {
    ScriptEngine* engine = ScriptEngine::getInstance();
    Object* global = engine->getGlobalObject();
    if (global == nullptr) {
        return false;
    }
    Value current(global);
    size_t start = 0;
    while (start < _ownerPath.size()) {
        size_t end = _ownerPath.find('.', start);
        if (end == std::string::npos) {
            end = _ownerPath.size();
        }
        const std::string part = _ownerPath.substr(start, end - start);
        Value next;
        if (!current.isObject() || !current.toObject()->getProperty(part.c_str(), &next) || !next.isObject()) {
            return false;
        }
        current = next;
        start = end + 1;
    }
    // One read of the name: a missing property and one that is no function
    // both read as a value that is not callable.
    v8::Isolate* isolate = engine->getIsolate();
    v8::Local<v8::String> key;
    if (!current.isObject()) {
        return false;
    }
    const v8::Local<v8::Object> holder = current.toObject()->getHandle();
    if (holder.IsEmpty() || !nameKey(isolate).ToLocal(&key)) {
        return false;
    }
    v8::Local<v8::Value> found;
    // A getter that throws is reported like an uncaught exception, and the lookup fails without
    // leaving the exception pending.
    v8::TryCatch tryCatch(isolate);
    if (!holder->Get(isolate->GetCurrentContext(), key).ToLocal(&found)) {
        if (tryCatch.HasCaught()) {
            engine->reportException(tryCatch);
        }
        return false;
    }
    if (!found->IsObject() || !found.As<v8::Object>()->IsCallable()) {
        return false;
    }
    scriptToValue(isolate, found, function);
    *owner = current;
    return true;
}

bool ScriptCallbackBase::resolve(Value* function, Value* owner) {
    // Fast path: the function kept by an earlier kOnce lookup. The owner is copied only when one
    // was kept, which happens only for kOwner.
    if (_lookup == CallbackLookup::kOnce && _function != nullptr && _function->isObject()) {
        function->setObject(_function->toObject());
        if (_owner != nullptr && _owner->isObject()) {
            owner->setObject(_owner->toObject());
        }
        return true;
    }
    if (!lookUp(owner, function)) {
        return false;
    }
    if (_lookup == CallbackLookup::kOnce) {
        if (_function == nullptr) {
            _function = new Value();
        }
        // The true argument roots the function so it survives collections until drop. The owner is
        // kept only for kOwner, the only mode that passes it as this.
        _function->setObject(function->toObject(), true);
        if (_this == CallbackThis::kOwner) {
            if (_owner == nullptr) {
                _owner = new Value();
            }
            _owner->setObject(owner->toObject(), true);
        }
    }
    return true;
}

bool ScriptCallbackBase::invoke(const ValueList& args, Value* result) {
    ScriptEngine* engine = ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return false;
    }
    v8::HandleScope scope(engine->getIsolate());
    // Held for the whole call: the handler may replace or delete itself.
    Value function;
    Value owner;
    if (!resolve(&function, &owner)) {
        return false;
    }
    Object* self = nullptr;
    // self stays null for kNone.
    if (_this == CallbackThis::kGlobal) {
        self = engine->getGlobalObject();
    } else if (_this == CallbackThis::kOwner && owner.isObject()) {
        self = owner.toObject();
    }
    return function.toObject()->call(args, self, result);
}

}  // namespace se
