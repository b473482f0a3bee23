// se::ScriptCallback: a script function that native code calls, named once
// by the path of its owner object from the global object and its own name:
//
//   se::ScriptCallback<int32_t, int32_t> s_onResize{"jsb", "onResize"};
//   s_onResize.call(width, height);          // jsb.onResize(width, height)
//
//   se::ScriptCallback<std::string> s_done{"txGvoice", "OnDone", se::CallbackThis::kGlobal};
//
// Lookup: kOnce (the default) finds the function at the first call where it
// exists and keeps it rooted until the engine's clean-up (a function found
// missing is looked for again at the next call); kEveryCall looks it up at
// every call, for handlers that scripts replace or delete at will.
// Arguments convert with se::Value's constructors (numbers, booleans,
// strings, se::Object*, se::Value); specialise se::CallbackArg<T> for
// others (the binding layer converts every type a bound member may return,
// native objects included, as it converts such a result). A thrown
// exception is caught and reported like any uncaught one (log, exception
// callbacks, __errorHandler) and the call returns false.
// Every callback is dropped (unrooted, forgotten) at the engine's clean-up,
// before the objects go, so a restarted engine finds the new script's
// functions. Callbacks may be static objects or live shorter (a running
// engine gets its roots back when one is destroyed).
//
// Threads: the engine thread only (post from other threads through the
// scheduler first).
#pragma once

#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/Value.h"

#include <string>
#include <type_traits>
#include <utility>

namespace se {

enum class CallbackLookup : uint8_t { kOnce, kEveryCall };
// The `this` of the call: undefined, the global object, or the owner object.
enum class CallbackThis : uint8_t { kNone, kGlobal, kOwner };

// Native value -> script value for a callback argument. A pointer other
// than a string or a script object would become a boolean through Value's
// constructors: such a pointer needs a conversion of its own (the bindings
// give one for every native class they wrap).
template <typename T, typename Enable = void>
struct CallbackArg {
    static_assert(!std::is_pointer<T>::value || std::is_same<std::remove_cv_t<std::remove_pointer_t<T>>, char>::value ||
                      std::is_base_of<Object, std::remove_cv_t<std::remove_pointer_t<T>>>::value,
                  "no script conversion for this pointer type");
    static Value to(const T& v) { return Value(v); }
};

template <>
struct CallbackArg<Value> {
    static const Value& to(const Value& v) { return v; }
};

class ScriptCallbackBase {
public:
    ScriptCallbackBase(const char* ownerPath, const char* name, CallbackThis self, CallbackLookup lookup);
    ~ScriptCallbackBase();
    ScriptCallbackBase(const ScriptCallbackBase&) = delete;
    ScriptCallbackBase& operator=(const ScriptCallbackBase&) = delete;

    // Whether the function exists now (looks it up as a call would).
    bool exists();
    // Forgets the function (it is looked up again at the next call).
    void drop();
    const std::string& ownerPath() const { return _ownerPath; }
    const std::string& name() const { return _name; }

    // Drops every callback (the engine's clean-up runs this).
    static void dropAll();

protected:
    // Calls the function with `args` when the engine is valid and the
    // function exists. True when it ran without throwing; `result` (may be
    // null) receives its result.
    bool invoke(const ValueList& args, Value* result);

private:
    // The function and its owner for this call, or false.
    bool resolve(Value* function, Value* owner);
    bool lookUp(Value* owner, Value* function);
    // The name as an internalized script string, made at the first lookup of
    // an engine run and kept until the next drop: a handler that is looked
    // up at every frame (or looked for while it is missing) then costs one
    // property read, with no conversion or hashing of its name.
    v8::MaybeLocal<v8::String> nameKey(v8::Isolate* isolate);

    std::string _ownerPath;
    std::string _name;
    CallbackThis _this;
    CallbackLookup _lookup;
    // kOnce: the function and (kOwner) its owner, rooted while kept. Made on
    // first use; left alone when destroyed at exit while still held (static
    // destruction must not touch the engine).
    Value* _function = nullptr;
    Value* _owner = nullptr;
    // Owned; left alone like the function when destroyed at exit while still
    // holding a string of a running engine.
    v8::Global<v8::String>* _nameKey = nullptr;
    ScriptCallbackBase* _next = nullptr;
    ScriptCallbackBase* _prev = nullptr;
};

template <typename... A>
class ScriptCallback final : public ScriptCallbackBase {
public:
    ScriptCallback(const char* ownerPath, const char* name, CallbackThis self = CallbackThis::kNone,
                   CallbackLookup lookup = CallbackLookup::kOnce)
        : ScriptCallbackBase(ownerPath, name, self, lookup) {}

    // True when the function ran without throwing.
    bool call(const A&... args) { return callWithResult(nullptr, args...); }
    bool callWithResult(Value* result, const A&... args) {
        ValueList list;
        list.reserve(sizeof...(A));
        (list.push_back(CallbackArg<std::decay_t<A>>::to(args)), ...);
        return invoke(list, result);
    }
};

}  // namespace se
