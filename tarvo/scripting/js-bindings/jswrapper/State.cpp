/*
 * Holds the out-of-line parts of CallState: the Object constructor adds one reference,
 * `thisObject` looks the wrapper up from the native pointer once and caches it, and the destructor
 * releases whatever `_thisObject` then holds.
 */
#include "scripting/js-bindings/jswrapper/State.h"

#include "scripting/js-bindings/jswrapper/Object.h"

namespace se {

const ValueList EmptyValueArray;

CallState::CallState() = default;

CallState::CallState(Object* thisObject, const ValueList& args) : _thisObject(thisObject), _args(&args) {
    if (_thisObject != nullptr) {
        _thisObject->incRef();
    }
}

void CallState::releaseThisObject() { _thisObject->decRef(); }

const ValueList& CallState::emptyArgs() { return EmptyValueArray; }

Object* CallState::thisObject() {
    if (_thisObject == nullptr && _nativeThisObject != nullptr) {
        _thisObject = Object::getObjectWithPtr(_nativeThisObject);
    }
    return _thisObject;
}

}  // namespace se
