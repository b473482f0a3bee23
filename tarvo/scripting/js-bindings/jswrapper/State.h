// se::CallState: what every native binding function receives: the native
// object behind `this`, the wrapper of `this` (looked up on first request),
// the arguments and the return value. Lives on the wrapper's stack for one
// call; never copied.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/Value.h"

namespace se {

class Object;

class CallState final {
public:
    CallState();
    explicit CallState(void* nativeThisObject) : _nativeThisObject(nativeThisObject) {}
    CallState(void* nativeThisObject, const ValueList& args) : _nativeThisObject(nativeThisObject), _args(&args) {}
    // `thisObject` gains one reference, released by the destructor.
    CallState(Object* thisObject, const ValueList& args);
    ~CallState() {
        if (_thisObject != nullptr) {
            releaseThisObject();
        }
    }
    CallState(const CallState&) = delete;
    CallState& operator=(const CallState&) = delete;

    // The arguments; an empty list when the state has none.
    const ValueList& args() const { return _args != nullptr ? *_args : emptyArgs(); }
    void* nativeThisObject() const { return _nativeThisObject; }
    // The wrapper of `this`, or null (looked up once through the native pointer).
    Object* thisObject();
    // The same without taking a reference: for a check made at once (the
    // wrapper may go away as soon as native code runs).
    Object* peekThisObject() const {
        if (_thisObject != nullptr || _nativeThisObject == nullptr) {
            return _thisObject;
        }
        return NativeObjectMap::findObject(_nativeThisObject);
    }
    Value& rval() { return _retVal; }

private:
    void releaseThisObject();
    static const ValueList& emptyArgs();

    void* _nativeThisObject = nullptr;
    Object* _thisObject = nullptr;
    const ValueList* _args = nullptr;
    Value _retVal;
};

// The empty list that stands in for missing arguments.
extern const ValueList EmptyValueArray;

}  // namespace se
