// Native objects read from script and held for the call that read them:
// the one conversion behind every list or map of wrapped objects a binding
// reads (texture lists, colour attachments, attachment lists, page texture
// maps).
//
// Reading an element or a property can run script (a getter, a proxy), and
// any script can drop what was read before and collect. So each object is
// held from the moment it is read until the holder goes, which is when the
// call returns (or later, if the holder is kept):
//   - the script value that was read is kept (a rooted se::Value): its
//     script object stays, so its finalizer does not run;
//   - a reference-counted native object (retain/release) is also retained,
//     so neither a finalizer nor any other release frees it;
//   - an object without a count can still be destroyed by native code that
//     script calls (data disposed, a pool emptied): get() then reads it back
//     through the kept script object, and answers null once that object no
//     longer wraps it.
//
// Unwrapping is scriptValueToNativePtr's class-checked one.
//
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/ClassTypeRegistry.h"
#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace se {

// One native object read from script, held (see the banner). Moves only.
template <typename T>
class Held {
    // Whether T is counted is decided on the complete type only.
    static_assert(sizeof(T) > 0, "se::Held needs the complete native type");

public:
    static constexpr bool kCounted = detail::IsRefCounted<std::remove_cv_t<T>>::value;

    Held() = default;
    // Holds `ptr`, which was unwrapped from `from`.
    Held(T* ptr, Value from) : _ptr(ptr), _from(std::move(from)) {
        if constexpr (kCounted) {
            if (_ptr != nullptr) {
                _ptr->retain();
            }
        }
    }
    Held(Held&& other) noexcept : _ptr(other._ptr), _from(std::move(other._from)) { other._ptr = nullptr; }
    Held& operator=(Held&& other) noexcept {
        if (this != &other) {
            drop();
            _ptr = other._ptr;
            _from = std::move(other._from);
            other._ptr = nullptr;
        }
        return *this;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { drop(); }

    // The object read: a counted one always; another while the script
    // object read still wraps it, else null.
    T* get() const {
        if constexpr (kCounted) {
            return _ptr;
        } else {
            if (_ptr == nullptr) {
                return nullptr;
            }
            T* now = nullptr;
            return scriptValueToNativePtr(_from, &now) && now == _ptr ? _ptr : nullptr;
        }
    }
    // Whether an object was read (null elements read none).
    bool wasRead() const { return _ptr != nullptr; }
    const Value& value() const { return _from; }

private:
    void drop() {
        if constexpr (kCounted) {
            if (_ptr != nullptr) {
                _ptr->release();
            }
        }
        _ptr = nullptr;
        _from.setUndefined();
    }

    T* _ptr = nullptr;
    Value _from;
};

// How a list or map read takes an element that is not an object of the
// expected class.
enum class HeldElement {
    kSkipNonObject,  // a non-object is left out; an object of another class is a null entry
    kNullIfRefused,  // anything refused (and null) is a null entry
    kRefuseAll,      // anything refused, null included, refuses the whole read
};

// Held objects in the order they were read.
template <typename T>
class HeldList {
public:
    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    T* operator[](size_t i) const { return _items[i].get(); }
    // The objects as they are now (see Held::get).
    std::vector<T*> pointers() const {
        std::vector<T*> out;
        out.reserve(_items.size());
        for (const Held<T>& item : _items) {
            out.push_back(item.get());
        }
        return out;
    }
    // Whether every object read is still there (always, for counted ones).
    bool allAlive() const {
        for (const Held<T>& item : _items) {
            if (item.wasRead() && item.get() == nullptr) {
                return false;
            }
        }
        return true;
    }
    void add(Held<T>&& item) { _items.push_back(std::move(item)); }
    void clear() { _items.clear(); }

private:
    std::vector<Held<T>> _items;
};

namespace detail {
// Unwraps `v` under `rule` into *out: true to keep it, false to refuse
// the read; *keep false leaves the element out.
template <typename T>
bool takeHeld(Value&& v, HeldElement rule, Held<T>* out, bool* keep) {
    *keep = true;
    T* ptr = nullptr;
    const bool unwrapped = v.isObject() && scriptValueToNativePtr(v, &ptr) && ptr != nullptr;
    if (!unwrapped) {
        ptr = nullptr;
        if (rule == HeldElement::kRefuseAll) {
            return false;
        }
        if (rule == HeldElement::kSkipNonObject && !v.isObject()) {
            *keep = false;
            return true;
        }
    }
    *out = Held<T>(ptr, std::move(v));
    return true;
}
}  // namespace detail

// Reads elements [0, count) of `array` in order, each held as soon as it is
// read. False (and *out emptied) when the read is refused: an element could
// not be read, or `rule` refuses one, or (kRefuseAll) an object went while
// later elements were read.
template <typename T>
bool readHeldArray(Object* array, uint32_t count, HeldElement rule, HeldList<T>* out) {
    out->clear();
    for (uint32_t i = 0; i < count; ++i) {
        Value element;
        if (!array->getArrayElement(i, &element) && rule == HeldElement::kRefuseAll) {
            out->clear();
            return false;
        }
        Held<T> item;
        bool keep = true;
        if (!detail::takeHeld(std::move(element), rule, &item, &keep)) {
            out->clear();
            return false;
        }
        if (keep) {
            out->add(std::move(item));
        }
    }
    if (rule == HeldElement::kRefuseAll && !out->allAlive()) {
        out->clear();
        return false;
    }
    return true;
}

// The own enumerable properties of `object`, in key order, each held as
// soon as it is read; refusals as readHeldArray.
template <typename T>
bool readHeldProperties(Object* object, HeldElement rule, std::vector<std::pair<std::string, Held<T>>>* out) {
    out->clear();
    std::vector<std::string> keys;
    if (!object->getAllKeys(&keys)) {
        return false;
    }
    for (const std::string& key : keys) {
        Value value;
        if (!object->getProperty(key.c_str(), &value) && rule == HeldElement::kRefuseAll) {
            out->clear();
            return false;
        }
        Held<T> item;
        bool keep = true;
        if (!detail::takeHeld(std::move(value), rule, &item, &keep)) {
            out->clear();
            return false;
        }
        if (keep) {
            out->emplace_back(key, std::move(item));
        }
    }
    if (rule == HeldElement::kRefuseAll) {
        for (const auto& entry : *out) {
            if (entry.second.get() == nullptr) {
                out->clear();
                return false;
            }
        }
    }
    return true;
}

}  // namespace se
