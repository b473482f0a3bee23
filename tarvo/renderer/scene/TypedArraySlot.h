// One script typed array (or ArrayBuffer) held by native code: the rooted
// object, a pointer to its first byte (byte offset applied) and its byte
// length. Script owns the array's size; native code never reallocates it
// and checks every read against `bytes()`.
//
// Needs: se::Object (and se::ScriptEngine for the pool helpers). Threads:
// set and cleared on the script thread; the data may be read on the render
// flow's worker during a matrix pass.
#pragma once

#include "scripting/js-bindings/jswrapper/Object.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarvo2d {
namespace renderer {

class TypedArraySlot {
public:
    TypedArraySlot() = default;
    ~TypedArraySlot() { clear(); }
    TypedArraySlot(const TypedArraySlot&) = delete;
    TypedArraySlot& operator=(const TypedArraySlot&) = delete;

    // Stores `array` (same object: nothing). The old one is unrooted and
    // dropped, the new one rooted and referenced. Null clears. An object
    // that is not a typed array, or whose data is not aligned to `align`
    // bytes, leaves the slot empty with a log line naming `what`. Answers
    // whether the data or its size changed.
    bool set(se::Object* array, size_t align = 1, const char* what = "array");
    // The same for an ArrayBuffer, whole; false (the slot left empty,
    // nothing logged) when `buffer` is not one or has no data.
    bool setArrayBuffer(se::Object* buffer);
    void clear();
    // Exchanges what two slots hold (no reference taken or given).
    void swap(TypedArraySlot& other) noexcept;

    se::Object* object() const { return _object; }
    uint8_t* data() const { return _data; }
    size_t bytes() const { return _bytes; }
    // Number of whole elements of `elementBytes`.
    size_t count(size_t elementBytes) const { return elementBytes == 0 ? 0 : _bytes / elementBytes; }

    // For holders that keep a script array in their own fields: the data
    // and byte length of `array` when it is a typed array (false otherwise,
    // nothing logged), and the root plus counted reference a held array
    // carries, taken and given back.
    static bool typedArrayData(se::Object* array, uint8_t** data, size_t* bytes);
    static void hold(se::Object* array);
    static void release(se::Object* array);

    // For pools of script arrays: a new rooted typed array of `bytes` (null
    // when the engine cannot make one), and a call run after the script
    // engine's next clean-up or next start.
    static se::Object* createRooted(se::Object::TypedArrayType type, size_t bytes);
    static void afterEngineCleanup(std::function<void()> call);
    static void afterEngineInit(std::function<void()> call);

private:
    se::Object* _object = nullptr;
    uint8_t* _data = nullptr;
    size_t _bytes = 0;
};

}  // namespace renderer
}  // namespace tarvo2d
