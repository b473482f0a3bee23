/*
 * Roots the given object for the guard's lifetime, then unroots it and drops the one reference the
 * guard took over.
 */
#include "scripting/js-bindings/jswrapper/HandleObject.h"

#include "scripting/js-bindings/jswrapper/Object.h"

namespace se {

RootedObject::RootedObject(Object* object) : _object(object) {
    if (_object != nullptr) {
        _object->root();
    }
}

RootedObject::~RootedObject() {
    if (_object != nullptr) {
        _object->unroot();
        _object->decRef();
    }
}

}  // namespace se
