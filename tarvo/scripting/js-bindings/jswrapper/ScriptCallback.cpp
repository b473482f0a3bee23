#include "scripting/js-bindings/jswrapper/ScriptCallback.h"

#include "scripting/js-bindings/jswrapper/ScriptEngine.h"

namespace se {

namespace {
ScriptCallbackBase* s_first = nullptr;
}  // namespace

ScriptCallbackBase::ScriptCallbackBase(const char* ownerPath, const char* name, CallbackThis self,
                                       CallbackLookup lookup)
    : _ownerPath(ownerPath != nullptr ? ownerPath : ""), _name(name != nullptr ? name : ""), _this(self),
      _lookup(lookup) {
    _next = s_first;
    if (s_first != nullptr) {
        s_first->_prev = this;
    }
    s_first = this;
}

ScriptCallbackBase::~ScriptCallbackBase() {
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
    if (_function != nullptr && !_function->isObject()) {
        delete _function;
    }
    if (_owner != nullptr && !_owner->isObject()) {
        delete _owner;
    }
}

bool ScriptCallbackBase::exists() {
    ScriptEngine* engine = ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return false;
    }
    v8::HandleScope scope(engine->getIsolate());
    Value function;
    Value owner;
    return resolve(&function, &owner);
}

void ScriptCallbackBase::drop() {
    if (_function != nullptr) {
        _function->setUndefined();
    }
    if (_owner != nullptr) {
        _owner->setUndefined();
    }
}

void ScriptCallbackBase::dropAll() {
    for (ScriptCallbackBase* c = s_first; c != nullptr; c = c->_next) {
        c->drop();
    }
}

bool ScriptCallbackBase::lookUp(Value* owner, Value* function) const {
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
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
    Value found;
    if (!current.toObject()->getProperty(_name.c_str(), &found) || !found.isObject() ||
        !found.toObject()->isFunction()) {
        return false;
    }
    *owner = current;
    *function = found;
    return true;
}

bool ScriptCallbackBase::resolve(Value* function, Value* owner) {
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
    if (_this == CallbackThis::kGlobal) {
        self = engine->getGlobalObject();
    } else if (_this == CallbackThis::kOwner && owner.isObject()) {
        self = owner.toObject();
    }
    return function.toObject()->call(args, self, result);
}

}  // namespace se
