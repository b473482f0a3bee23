// ClassTypeRegistry: a native type's run-time type name -> its script class,
// so that native objects are wrapped with the class of their dynamic type.
// Also the two routines that move native pointers across the boundary:
// nativePtrToScriptValue (wrap, reusing the one wrapper of a pointer) and
// scriptValueToNativePtr (unwrap, checking the object's class against the
// class registered for the expected type or a subclass of it). Every binding
// unwraps through the latter, so no script can hand native code an object of
// the wrong type.
//
// Created by a before-initialisation hook, destroyed after clean-up.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/Class.h"
#include "scripting/js-bindings/jswrapper/Log.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/Object.h"
#include "scripting/js-bindings/jswrapper/Value.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

class ClassTypeRegistry {
public:
    using Map = std::unordered_map<std::string, se::ScriptClass*>;

    static bool init();
    static void destroy();
    static void clear();
    static bool isValid() { return s_map != nullptr; }

    // Adds typeid(T) -> cls; an existing entry for T stays.
    template <typename T>
    static void registerClassOf(se::ScriptClass* cls) {
        registerName(typeid(T).name(), cls);
    }
    template <typename T>
    static void registerClass(se::ScriptClass* cls) {
        registerClassOf<T>(cls);
    }
    // Cached per type until the registry changes.
    template <typename T>
    static se::ScriptClass* findClassOf() {
        static uint64_t cachedGeneration = 0;
        static se::ScriptClass* cached = nullptr;
        if (cachedGeneration != s_generation) {
            cached = findName(typeid(T).name());
            cachedGeneration = s_generation;
        }
        return cached;
    }
    // The class of the dynamic type of `object`, else the class of T.
    template <typename T>
    static se::ScriptClass* findClass(const T* object) {
        se::ScriptClass* cls = nullptr;
        if constexpr (std::is_polymorphic<T>::value) {
            if (object != nullptr) {
                cls = findName(typeid(*object).name());
            }
        }
        return cls != nullptr ? cls : findClassOf<T>();
    }

    static void registerName(const char* typeName, se::ScriptClass* cls);
    static se::ScriptClass* findName(const char* typeName);

private:
    static Map* s_map;
    // Changes with every change of the registry (never 0).
    static uint64_t s_generation;
};

namespace se {
namespace detail {

template <typename T, typename = void>
struct IsRefCounted : std::false_type {};
template <typename T>
struct IsRefCounted<T, std::void_t<decltype(std::declval<T&>().retain()), decltype(std::declval<T&>().release())>>
    : std::true_type {};

bool wrapNativePtr(void* ptr, ScriptClass* cls, Value* ret, bool* isReturnCachedValue, const char* typeName);
// Whether `object` is an instance wrapper of `expected` (or a subclass).
inline bool isObjectOfClass(Object* object, ScriptClass* expected);

// The one class-checked unwrap behind scriptValueToNativePtr.
inline bool unwrapNativePtr(const Value& v, ScriptClass* expected, void** ret) {
    *ret = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    Object* object = v.toObject();
    void* ptr = object->getPrivateData();
    if (ptr == nullptr) {
        return false;
    }
    // The wrapper that owns the pointer carries the class it was made with.
    auto it = NativeObjectMap::find(ptr);
    Object* owner = it != NativeObjectMap::end() ? it->second : object;
    if (!isObjectOfClass(owner, expected)) {
        return false;
    }
    *ret = ptr;
    return true;
}
inline bool isObjectOfClass(Object* object, ScriptClass* expected) {
    if (object == nullptr || expected == nullptr) {
        return false;
    }
    ScriptClass* cls = object->getClass();
    return cls == expected || (cls != nullptr && cls->isKindOf(expected));
}

}  // namespace detail
}  // namespace se

// Wraps `v` for script: null gives Null; a mapped pointer gives its wrapper;
// otherwise a new wrapper of the class registered for the dynamic type that
// owns one retain of a reference-counted object. Either way the value roots
// it (autoRoot on) until it is stored, handed back or dropped. An unregistered type logs and gives Null, false.
template <typename T>
bool nativePtrToScriptValue(T* v, se::Value* ret, bool* isReturnCachedValue = nullptr) {
    using Plain = std::remove_cv_t<T>;
    if (v == nullptr) {
        ret->setNull();
        return true;
    }
    void* ptr = const_cast<Plain*>(v);
    if (se::NativeObjectMap::setLiveValue(ptr, ret)) {
        if (isReturnCachedValue != nullptr) {
            *isReturnCachedValue = true;
        }
        return true;
    }
    se::ScriptClass* cls = nullptr;
    if constexpr (se::detail::IsRefCounted<Plain>::value) {
        cls = ClassTypeRegistry::findClass<Plain>(v);
    } else {
        cls = ClassTypeRegistry::findClassOf<Plain>();
    }
    if (!se::detail::wrapNativePtr(ptr, cls, ret, isReturnCachedValue, typeid(Plain).name())) {
        return false;
    }
    if constexpr (se::detail::IsRefCounted<Plain>::value) {
        const_cast<Plain*>(v)->retain();
    }
    return true;
}

// Unwraps `v`: Undefined and Null give null and true; an object that wraps an
// instance of T's registered class (or a subclass) gives its native pointer and
// true; anything else gives null and false.
template <typename T>
bool scriptValueToNativePtr(const se::Value& v, T** ret) {
    using Plain = std::remove_cv_t<T>;
    void* ptr = nullptr;
    const bool ok = se::detail::unwrapNativePtr(v, ClassTypeRegistry::findClassOf<Plain>(), &ptr);
    *ret = static_cast<T*>(ptr);
    return ok;
}
