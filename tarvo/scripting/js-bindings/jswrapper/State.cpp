#include "scripting/js-bindings/jswrapper/State.h"

#include "scripting/js-bindings/jswrapper/Object.h"

namespace se {

const ValueList EmptyValueArray;

CallState::CallState() = default;

CallState::CallState(void* nativeThisObject) : _nativeThisObject(nativeThisObject) {}

CallState::CallState(void* nativeThisObject, const ValueList& args)
    : _nativeThisObject(nativeThisObject), _args(&args) {}

CallState::CallState(Object* thisObject, const ValueList& args) : _thisObject(thisObject), _args(&args) {
    if (_thisObject != nullptr) {
        _thisObject->incRef();
    }
}

CallState::~CallState() {
    if (_thisObject != nullptr) {
        _thisObject->decRef();
    }
}

const ValueList& CallState::args() const { return _args != nullptr ? *_args : EmptyValueArray; }

Object* CallState::thisObject() {
    if (_thisObject == nullptr && _nativeThisObject != nullptr) {
        _thisObject = Object::getObjectWithPtr(_nativeThisObject);
    }
    return _thisObject;
}

}  // namespace se
