// Binding helpers shared by the renderer, middleware and particle modules:
//
// - se::bind::Required<T>: a native-object argument that must be present.
//   It unwraps through the same class-checked conversion as T*, and null or
//   undefined fail it ("Error processing arguments"), for the operations that
//   would use the object without a test.
// - keepScriptObject(owner, slot, kept): `owner` keeps `kept` alive (a
//   private slot of the script object, invisible to script; null clears the
//   slot). Used where native code holds an object through another one and
//   script must see the same wrapper later (a variant's effect, a program
//   library's renderer, a render flow's scene).
//
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/manual/jsb_binding.h"

namespace se {
namespace bind {

template <typename T>
struct Required {
    Required() = default;
    Required(std::nullptr_t) {}  // NOLINT
    T* ptr = nullptr;
    operator T*() const { return ptr; }  // NOLINT: used where T* is expected
    T* operator->() const { return ptr; }
    bool operator==(const Required& other) const { return ptr == other.ptr; }
};

template <typename T>
struct Arg<Required<T>> {
    static bool from(const Value& v, Required<T>* out) {
        return scriptValueToNativePtr(v, &out->ptr) && out->ptr != nullptr;
    }
};

template <typename T>
struct IsNativePtr<Required<T>> : std::true_type {};

}  // namespace bind
}  // namespace se

// `owner` keeps `kept` (null: nothing) alive under the name `slot`.
void keepScriptObject(se::Object* owner, const char* slot, se::Object* kept);
// The script object that wraps `native`, or null (no reference added).
se::Object* scriptObjectOf(void* native);
