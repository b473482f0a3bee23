/*
 * Backs IOTypedArray with script typed arrays and keeps given-back arrays in a pool keyed by array
 * type, then by byte size. Arrays come from pop or are made directly, and go back through push or
 * are dropped. The pool hooks the engine's life: on cleanup it drops every kept array and refuses
 * pushes, and on the next init it allows them again; each hook registers the other for the next
 * phase.
 */
#include "editor-support/middleware/TypedArrayPool.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstring>

namespace tarvo2d {
namespace middleware {

namespace {

uint32_t roundToKilobytes(uint32_t size) {
    // Rounded in 64 bits so sizes near the top do not wrap: 1 gives 1024, 1024 stays 1024, 1025
    // gives 2048; a result past UINT32_MAX becomes the largest multiple of 1024 that fits.
    const uint64_t rounded = (static_cast<uint64_t>(size) + 1023) / 1024 * 1024;
    return rounded > UINT32_MAX ? UINT32_MAX / 1024 * 1024 : static_cast<uint32_t>(rounded);
}

se::Object* newRootedArray(se::Object::TypedArrayType type, uint32_t size) {
    se::Object* array = renderer::TypedArraySlot::createRooted(type, size);
    if (array == nullptr) {
        // The failure is logged and null passed on for callers to check.
        log("TypedArrayPool: could not create a typed array of %u bytes", size);
    }
    return array;
}

void dropArray(se::Object* array) { renderer::TypedArraySlot::release(array); }

}  // namespace

TypedArrayPool* TypedArrayPool::getInstance() {
    // Never deleted: the engine hooks capture this pointer.
    static TypedArrayPool* instance = new TypedArrayPool();
    return instance;
}

TypedArrayPool::TypedArrayPool() {
    renderer::TypedArraySlot::afterEngineCleanup([this] { onCleanup(); });
}

void TypedArrayPool::onCleanup() {
    // Until onInit runs, push drops every array it is given.
    _allowPush = false;
    clearPool();
    renderer::TypedArraySlot::afterEngineInit([this] { onInit(); });
}

void TypedArrayPool::onInit() {
    _allowPush = true;
    renderer::TypedArraySlot::afterEngineCleanup([this] { onCleanup(); });
}

void TypedArrayPool::clearPool() {
    for (auto& byType : _pool) {
        for (auto& bySize : byType.second) {
            for (se::Object* array : bySize.second) {
                dropArray(array);
            }
        }
    }
    _pool.clear();
}

se::Object* TypedArrayPool::pop(ArrayType type, uint32_t size) {
    // Looked up by rounded size; for example, 1500 bytes reads the 2048 list.
    const uint32_t rounded = roundToKilobytes(size);
    auto byType = _pool.find(type);
    if (byType != _pool.end()) {
        auto bySize = byType->second.find(rounded);
        if (bySize != byType->second.end() && !bySize->second.empty()) {
            // Last in, first out: the array given back most recently is reused.
            se::Object* array = bySize->second.back();
            bySize->second.pop_back();
            return array;
        }
    }
    // A miss makes a new array of the rounded size, so its length matches a pool key when it comes
    // back.
    return newRootedArray(type, rounded);
}

void TypedArrayPool::push(ArrayType type, uint32_t size, se::Object* array) {
    if (array == nullptr) {
        return;
    }
    if (_allowPush) {
        std::vector<se::Object*>& list = _pool[type][size];
        // An array already in the list is not added twice, so pop cannot hand one array out twice.
        if (std::find(list.begin(), list.end(), array) != list.end()) {
            return;
        }
        if (list.size() < kMaxPerList) {
            list.push_back(array);
            return;
        }
    }
    // Reached when pushes are refused or the list already holds 50.
    dropArray(array);
}

size_t TypedArrayPool::countOf(ArrayType type, uint32_t size) const {
    auto byType = _pool.find(type);
    if (byType == _pool.end()) {
        return 0;
    }
    auto bySize = byType->second.find(size);
    // size is looked up as given, not rounded.
    return bySize == byType->second.end() ? 0 : bySize->second.size();
}

IOTypedArray::IOTypedArray(ArrayType arrayType, uint32_t size, bool usePool)
    : _arrayType(arrayType), _usePool(usePool) {
    _typeArray = makeArray(size);
    // Only a created array's storage and length are taken; the buffer size is the array's real
    // length, which may exceed size when it came from the pool.
    if (_typeArray != nullptr) {
        size_t length = 0;
        renderer::TypedArraySlot::typedArrayData(_typeArray, &_buffer, &length);
        _bufferSize = static_cast<uint32_t>(length);
    }
}

IOTypedArray::~IOTypedArray() {
    giveBack(_typeArray);
    _typeArray = nullptr;
    // The storage belonged to the script array.
    _buffer = nullptr;
    _bufferSize = 0;
}

se::Object* IOTypedArray::makeArray(uint32_t size) {
    if (_usePool) {
        return TypedArrayPool::getInstance()->pop(_arrayType, size);
    }
    return newRootedArray(_arrayType, size);
}

void IOTypedArray::giveBack(se::Object* array) {
    if (array == nullptr) {
        return;
    }
    if (_usePool) {
        size_t length = 0;
        uint8_t* data = nullptr;
        renderer::TypedArraySlot::typedArrayData(array, &data, &length);
        // Pushed under the array's real length, not the size first asked for, so it lands in the
        // list pop reads for that rounded size.
        TypedArrayPool::getInstance()->push(_arrayType, static_cast<uint32_t>(length), array);
    } else {
        dropArray(array);
    }
}

void IOTypedArray::resize(uint32_t newSize, bool copyOld) {
    // Never shrinks: a size at or under the current one does nothing.
    if (_bufferSize >= newSize) {
        return;
    }
    se::Object* fresh = makeArray(newSize);
    if (fresh == nullptr) {
        // On failure the old array and its bytes stay in use.
        return;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    // An array without storage, or shorter than asked, is given back and the old one kept.
    if (!renderer::TypedArraySlot::typedArrayData(fresh, &data, &length) || length < newSize) {
        log("IOTypedArray: a new typed array of %u bytes has no storage", newSize);
        giveBack(fresh);
        return;
    }
    if (copyOld && _buffer != nullptr && _bufferSize > 0) {
        // Only the old bytes are copied; the rest of the new array is left as it came.
        memcpy(data, _buffer, _bufferSize);
    }
    // The old array is given back only after its bytes have been copied.
    giveBack(_typeArray);
    _typeArray = fresh;
    _buffer = data;
    _bufferSize = static_cast<uint32_t>(length);
    _outRange = false;
}

}  // namespace middleware
}  // namespace tarvo2d
