// se::CallState: what every native binding function receives: the native
// object behind `this`, the wrapper of `this` (looked up on first request),
// the arguments and the return value. Lives on the wrapper's stack for one
// call; never copied.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/Value.h"

namespace se {

class Object;

class CallState final {
public:
    CallState();
    explicit CallState(void* nativeThisObject);
    CallState(void* nativeThisObject, const ValueList& args);
    // `thisObject` gains one reference, released by the destructor.
    CallState(Object* thisObject, const ValueList& args);
    ~CallState();
    CallState(const CallState&) = delete;
    CallState& operator=(const CallState&) = delete;

    // The arguments; an empty list when the state has none.
    const ValueList& args() const;
    void* nativeThisObject() const { return _nativeThisObject; }
    // The wrapper of `this`, or null (looked up once through the native pointer).
    Object* thisObject();
    Value& rval() { return _retVal; }

private:
    void* _nativeThisObject = nullptr;
    Object* _thisObject = nullptr;
    const ValueList* _args = nullptr;
    Value _retVal;
};

// The empty list that stands in for missing arguments.
extern const ValueList EmptyValueArray;

}  // namespace se
