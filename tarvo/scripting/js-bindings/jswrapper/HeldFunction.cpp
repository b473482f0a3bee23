/*
 * Holds a script function and an optional fixed this for later native calls, and gates every call
 * on the engine state and the VM id captured at creation.
 */
#include "scripting/js-bindings/jswrapper/HeldFunction.h"

#include "scripting/js-bindings/jswrapper/ScriptEngine.h"

namespace se {

std::shared_ptr<HeldFunction> HeldFunction::make(const Value& value, Keep keep, Object* thisObject) {
    if (!value.isObject() || !value.toObject()->isFunction()) {
        return nullptr;
    }
    return std::make_shared<HeldFunction>(Token{}, value.toObject(), keep, thisObject);
}

// Only kRooted sets the function Value's second argument; the VM id captured here lets isCallable
// refuse a holder made in another engine run.
HeldFunction::HeldFunction(Token, Object* function, Keep keep, Object* thisObject)
    : _function(function, keep == Keep::kRooted),
      _this(thisObject != nullptr ? Value(thisObject) : Value()),
      _vmId(ScriptEngine::getInstance()->getVMId()) {}

bool HeldFunction::isCallable() const {
    ScriptEngine* engine = ScriptEngine::getInstance();
    return engine->isValid() && !engine->isInCleanup() && !engine->isInGarbageCollection() &&
           engine->getVMId() == _vmId && _function.isObject() && !_function.toObject()->isReleased();
}

v8::Isolate* HeldFunction::isolate() { return ScriptEngine::getInstance()->getIsolate(); }

bool HeldFunction::call(const ValueList& args, Value* result, Object* thisOverride) {
    if (!isCallable()) {
        return false;
    }
    // Whatever the function does to the slots that hold this holder, the
    // holder and the function stay until the call is over.
    const std::shared_ptr<HeldFunction> keep = shared_from_this();
    const Value function = _function;
    Object* self = thisOverride;
    // A fixed this whose object was released falls back to no this, as does none given, unless the
    // caller passed an override.
    if (self == nullptr && _this.isObject() && !_this.toObject()->isReleased()) {
        self = _this.toObject();
    }
    const Value selfValue = self != nullptr ? Value(self) : Value();
    ScriptEngine* engine = ScriptEngine::getInstance();
    v8::HandleScope scope(engine->getIsolate());
    // Exceptions are cleared before the call, so only this call's can remain, and after a failed
    // one, so the next script run starts clean.
    engine->clearException();
    const bool ok = function.toObject()->call(args, self, result);
    if (!ok) {
        engine->clearException();
    }
    return ok;
}

}  // namespace se
