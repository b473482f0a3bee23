// se::HeldFunction: a script function handed to native code as a value (a
// listener, a delegate, a completion or event callback) that native code
// calls later, from a callback slot the script may replace or clear at any
// time, also from inside the function itself.
//
//   auto fn = se::HeldFunction::make(value, se::HeldFunction::Keep::kCounted, s.thisObject());
//   node->setListener([fn](Event* e) { const auto held = fn; held->invoke(nullptr, nullptr, e); });
//
// Native callbacks call through invoke(), which converts their arguments
// (se::CallbackArg); call() takes a ready argument list, for lists whose
// length depends on the event.
//
// Ownership: always through std::shared_ptr (make() is the only way to get
// one); every native callback that may call it holds a copy. call() holds a
// strong reference to the holder and to the function until the function has
// returned, so a slot replaced or cleared during its own delivery (which
// drops every other reference) frees the holder only once that delivery is
// over; the replacement serves the next event. Native callbacks that wrap a
// HeldFunction read nothing of their own captures after call() returns.
//
// Keeping the function alive between calls: kRooted roots it while the
// holder lives; kCounted holds a reference of its wrapper only (the script
// keeps it alive, e.g. through a property or attachObject on its owner, so a
// closure that refers to the owner does not pin it). A collected function
// is not called.
//
// `this`: a fixed object given at make() (held without rooting; a collected
// one gives undefined), or the object given to a call.
//
// When a call may run (the one rule for every function native code holds):
// in the engine run that made the holder, never during garbage collection
// (finalizers) or the engine's clean-up. An exception is reported like any
// uncaught one and cleared.
//
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/ScriptCallback.h"
#include "scripting/js-bindings/jswrapper/Value.h"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace se {

class HeldFunction final : public std::enable_shared_from_this<HeldFunction> {
    struct Token {};

public:
    enum class Keep : uint8_t { kRooted, kCounted };

    // Null when `value` is no function.
    static std::shared_ptr<HeldFunction> make(const Value& value, Keep keep, Object* thisObject = nullptr);

    HeldFunction(Token, Object* function, Keep keep, Object* thisObject);
    HeldFunction(const HeldFunction&) = delete;
    HeldFunction& operator=(const HeldFunction&) = delete;

    // Calls the function with `args` and the fixed `this` (or `thisOverride`
    // when given). True when it ran without throwing; `result` (may be null)
    // receives its result.
    bool call(const ValueList& args, Value* result = nullptr, Object* thisOverride = nullptr);
    // The same with native arguments, converted as se::CallbackArg does
    // (inside a handle scope of its own, and only when the call may run: a
    // refused call makes no script values).
    template <typename... A>
    bool invoke(Value* result, Object* thisOverride, const A&... values) {
        if (!isCallable()) {
            return false;
        }
        v8::HandleScope scope(isolate());
        ValueList args;
        args.reserve(sizeof...(A));
        (args.push_back(CallbackArg<std::decay_t<A>>::to(values)), ...);
        return call(args, result, thisOverride);
    }
    // Whether a call could reach script now.
    bool isCallable() const;
    Object* function() const { return _function.isObject() ? _function.toObject() : nullptr; }

private:
    static v8::Isolate* isolate();

    Value _function;
    Value _this;
    uint32_t _vmId;
};

}  // namespace se
