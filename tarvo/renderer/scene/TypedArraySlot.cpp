/*
 * set and setArrayBuffer release the previous object through clear before checking the new one, so
 * a rejected object leaves the slot empty. hold and release pair a root with a counted reference,
 * taken and given back in reverse order. The static helpers expose these steps, and the script
 * engine's hooks, to other holders.
 */
#include "renderer/scene/TypedArraySlot.h"

#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/ScriptEngine.h"

#include <utility>

namespace tarvo2d {
namespace renderer {

bool TypedArraySlot::set(se::Object* array, size_t align, const char* what) {
    if (array == _object) {
        return false;
    }
    // Kept for the comparison at the end: a different object viewing the same bytes with the same
    // length answers false, and so does a failed set on an empty slot.
    const uint8_t* const before = _data;
    const size_t bytesBefore = _bytes;
    clear();
    if (array != nullptr) {
        uint8_t* data = nullptr;
        size_t bytes = 0;
        if (!typedArrayData(array, &data, &bytes)) {
            log("renderer: the %s is not a typed array", what);
        } else if (align > 1 && bytes > 0 && reinterpret_cast<uintptr_t>(data) % align != 0) {
            log("renderer: the %s is not aligned to %zu bytes", what, align);
        } else {
            hold(array);
            _object = array;
            // A zero-length array is still held, but its data pointer is stored as null; alignment
            // is checked only when there are bytes.
            _data = bytes > 0 ? data : nullptr;
            _bytes = bytes;
        }
    }
    return _data != before || _bytes != bytesBefore;
}

bool TypedArraySlot::setArrayBuffer(se::Object* buffer) {
    // The same buffer already held answers true without re-reading its data.
    if (buffer != nullptr && buffer == _object && buffer->isArrayBuffer()) {
        return true;
    }
    clear();
    uint8_t* data = nullptr;
    size_t bytes = 0;
    if (buffer == nullptr || !buffer->isArrayBuffer() || !buffer->getArrayBufferData(&data, &bytes) ||
        data == nullptr) {
        return false;
    }
    hold(buffer);
    _object = buffer;
    _data = data;
    _bytes = bytes;
    return true;
}

void TypedArraySlot::swap(TypedArraySlot& other) noexcept {
    std::swap(_object, other._object);
    std::swap(_data, other._data);
    std::swap(_bytes, other._bytes);
}

void TypedArraySlot::clear() {
    if (_object != nullptr) {
        release(_object);
    }
    _object = nullptr;
    _data = nullptr;
    _bytes = 0;
}

bool TypedArraySlot::typedArrayData(se::Object* array, uint8_t** data, size_t* bytes) {
    return array->isTypedArray() && array->getTypedArrayData(data, bytes);
}

void TypedArraySlot::hold(se::Object* array) {
    array->incRef();
    array->root();
}

void TypedArraySlot::release(se::Object* array) {
    // Unroots before dropping the count, the reverse of hold.
    array->unroot();
    array->decRef();
}

se::Object* TypedArraySlot::createRooted(se::Object::TypedArrayType type, size_t bytes) {
    se::Object* array = se::Object::createTypedArray(type, nullptr, bytes);
    if (array != nullptr) {
        // Only rooted; unlike hold, no incRef is taken here.
        array->root();
    }
    return array;
}

void TypedArraySlot::afterEngineCleanup(std::function<void()> call) {
    se::ScriptEngine::getInstance()->addAfterCleanupHook(std::move(call));
}

void TypedArraySlot::afterEngineInit(std::function<void()> call) {
    se::ScriptEngine::getInstance()->addAfterInitHook(std::move(call));
}

}  // namespace renderer
}  // namespace tarvo2d
