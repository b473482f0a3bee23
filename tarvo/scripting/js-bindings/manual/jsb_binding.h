// Declarative script bindings: one line per member.
//
//   SE_METHOD(js_engine_Foo_setSize, &tarvo2d::Foo::setSize)
//   SE_METHOD_DEFAULTS(js_engine_Foo_fillText, &tarvo2d::Foo::fillText, -1.0f)
//   SE_STATIC(js_engine_Foo_create, &tarvo2d::Foo::create)
//   SE_GETTER(js_engine_Foo_get_width, &tarvo2d::Foo::getWidth)
//   SE_SETTER(js_engine_Foo_set_width, &tarvo2d::Foo::setWidth)
//   SE_CONSTRUCTOR(js_engine_Foo_constructor, js_engine_Foo_class, js_tarvo2d_Foo_finalize, tarvo2d::Foo, float, float)
//   SE_FINALIZER(js_tarvo2d_Foo_finalize, tarvo2d::Foo)
//
// Each line defines the binding function (the given name, which the failure
// lines print: follow js_<module>_<Class>_<method>) and its engine callback
// (_SE(name)) for ScriptClass::defineFunction and friends. The shared code
// here does, in order: the native `this` check (its script class must be the
// class registered for the method's class or a subclass, else
// "<name> : Invalid Native Object"), the argument count ("wrong number of
// arguments: %d, was expecting %d"), every argument conversion (any failure:
// "<name> : Error processing arguments", the native call is not made), the
// call, and the result conversion. Native-object arguments go through the
// class-checked scriptValueToNativePtr.
//
// Argument and result types convert through se::bind::Arg<T> / Ret<T>;
// specialise them for a new type next to its conversion functions.
//
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace se {
namespace bind {

// Where a binding lives: printed by its failure lines.
struct Site {
    const char* name;
    const char* file;
    int line;
};

void reportInvalidNative(const Site& site);
void reportBadArguments(const Site& site);
void reportArgumentCount(const Site& site, size_t got, size_t expected);

// ---- argument conversions ---------------------------------------------------

template <typename T, typename Enable = void>
struct Arg;  // bool from(const se::Value&, T*)

#define SE_BIND_ARG(Type, function)                                                 \
    template <>                                                                     \
    struct Arg<Type> {                                                              \
        static bool from(const ::se::Value& v, Type* out) { return function(v, out); } \
    };

SE_BIND_ARG(bool, seval_to_boolean)
SE_BIND_ARG(int8_t, seval_to_int8)
SE_BIND_ARG(uint8_t, seval_to_uint8)
SE_BIND_ARG(int16_t, seval_to_int16)
SE_BIND_ARG(uint16_t, seval_to_uint16)
SE_BIND_ARG(int32_t, seval_to_int32)
SE_BIND_ARG(uint32_t, seval_to_uint32)
SE_BIND_ARG(long, seval_to_long)
SE_BIND_ARG(unsigned long, seval_to_ulong)
SE_BIND_ARG(long long, seval_to_longlong)
SE_BIND_ARG(float, seval_to_float)
SE_BIND_ARG(double, seval_to_double)
SE_BIND_ARG(std::string, seval_to_std_string)
SE_BIND_ARG(tarvo2d::Vec2, seval_to_Vec2)
SE_BIND_ARG(tarvo2d::Vec3, seval_to_Vec3)
SE_BIND_ARG(tarvo2d::Vec4, seval_to_Vec4)
SE_BIND_ARG(tarvo2d::Size, seval_to_Size)
SE_BIND_ARG(tarvo2d::Rect, seval_to_Rect)
SE_BIND_ARG(tarvo2d::Color3B, seval_to_Color3B)
SE_BIND_ARG(tarvo2d::Color4B, seval_to_Color4B)
SE_BIND_ARG(tarvo2d::Color3F, seval_to_Color3F)
SE_BIND_ARG(tarvo2d::Color4F, seval_to_Color4F)
SE_BIND_ARG(tarvo2d::Mat4, seval_to_Mat4)
SE_BIND_ARG(tarvo2d::Data, seval_to_Data)
SE_BIND_ARG(tarvo2d::Value, seval_to_qzvalue)
SE_BIND_ARG(tarvo2d::ValueMap, seval_to_qzvaluemap)
SE_BIND_ARG(tarvo2d::ValueVector, seval_to_qzvaluevector)
SE_BIND_ARG(std::vector<std::string>, seval_to_std_vector_string)
SE_BIND_ARG(std::vector<int>, seval_to_std_vector_int)
SE_BIND_ARG(std::vector<float>, seval_to_std_vector_float)
SE_BIND_ARG(std::vector<uint16_t>, seval_to_std_vector_uint16)
#undef SE_BIND_ARG

// The value itself.
template <>
struct Arg<Value> {
    static bool from(const Value& v, Value* out) {
        *out = v;
        return true;
    }
};

// A script object (null and undefined give null).
template <>
struct Arg<Object*> {
    static bool from(const Value& v, Object** out) {
        *out = v.isObject() ? v.toObject() : nullptr;
        return v.isObject() || v.isNullOrUndefined();
    }
};

// A native object: the one class-checked unwrap.
template <typename T>
struct Arg<T*, std::enable_if_t<std::is_class<T>::value>> {
    static bool from(const Value& v, T** out) { return scriptValueToNativePtr(v, out); }
};

// ---- result conversions -----------------------------------------------------

template <typename T, typename Enable = void>
struct Ret;  // bool to(const T&, se::Value*)

#define SE_BIND_RET(Type, function)                                                        \
    template <>                                                                            \
    struct Ret<Type> {                                                                     \
        static bool to(const Type& v, ::se::Value* out) { return function(v, out); }       \
    };

SE_BIND_RET(bool, boolean_to_seval)
SE_BIND_RET(int8_t, int8_to_seval)
SE_BIND_RET(uint8_t, uint8_to_seval)
SE_BIND_RET(int16_t, int16_to_seval)
SE_BIND_RET(uint16_t, uint16_to_seval)
SE_BIND_RET(int32_t, int32_to_seval)
SE_BIND_RET(uint32_t, uint32_to_seval)
SE_BIND_RET(long, long_to_seval)
SE_BIND_RET(unsigned long, ulong_to_seval)
SE_BIND_RET(long long, longlong_to_seval)
SE_BIND_RET(float, float_to_seval)
SE_BIND_RET(double, double_to_seval)
SE_BIND_RET(std::string, std_string_to_seval)
SE_BIND_RET(tarvo2d::Vec2, Vec2_to_seval)
SE_BIND_RET(tarvo2d::Vec3, Vec3_to_seval)
SE_BIND_RET(tarvo2d::Vec4, Vec4_to_seval)
SE_BIND_RET(tarvo2d::Size, Size_to_seval)
SE_BIND_RET(tarvo2d::Rect, Rect_to_seval)
SE_BIND_RET(tarvo2d::Color3B, Color3B_to_seval)
SE_BIND_RET(tarvo2d::Color4B, Color4B_to_seval)
SE_BIND_RET(tarvo2d::Color3F, Color3F_to_seval)
SE_BIND_RET(tarvo2d::Color4F, Color4F_to_seval)
SE_BIND_RET(tarvo2d::Mat4, Mat4_to_seval)
SE_BIND_RET(tarvo2d::Data, Data_to_seval)
SE_BIND_RET(tarvo2d::Value, qzvalue_to_seval)
SE_BIND_RET(tarvo2d::ValueMap, qzvaluemap_to_seval)
SE_BIND_RET(tarvo2d::ValueVector, qzvaluevector_to_seval)
SE_BIND_RET(std::vector<std::string>, std_vector_string_to_seval)
SE_BIND_RET(std::vector<int>, std_vector_int_to_seval)
SE_BIND_RET(std::vector<float>, std_vector_float_to_seval)
SE_BIND_RET(std::vector<uint16_t>, std_vector_uint16_to_seval)
#undef SE_BIND_RET

template <>
struct Ret<Value> {
    static bool to(const Value& v, Value* out) {
        *out = v;
        return true;
    }
};

template <typename T>
struct Ret<T*, std::enable_if_t<std::is_class<T>::value>> {
    static bool to(T* v, Value* out) { return nativePtrToScriptValue(v, out); }
};

// ---- the shared steps --------------------------------------------------------

template <typename T>
using Stored = std::remove_cv_t<std::remove_reference_t<T>>;

// The native `this` of a method of C, checked against C's script class.
template <typename C>
C* nativeThis(CallState& s, const Site& site) {
    void* ptr = s.nativeThisObject();
    if (ptr == nullptr || !detail::isObjectOfClass(s.thisObject(), ClassTypeRegistry::findClassOf<C>())) {
        reportInvalidNative(site);
        return nullptr;
    }
    return static_cast<C*>(ptr);
}

// Converts args[0, count) into the leading elements of `out`; every
// conversion runs, the results are combined.
template <typename Tuple, size_t... I>
bool convertArgs(const ValueList& args, size_t count, Tuple& out, std::index_sequence<I...>) {
    (void)args;
    (void)count;
    (void)out;
    bool ok = true;
    ((ok = (I < count ? Arg<std::tuple_element_t<I, Tuple>>::from(args[I], &std::get<I>(out)) : true) && ok), ...);
    return ok;
}

template <typename Tuple, typename Defaults, size_t... I>
void applyDefaults(size_t count, Tuple& out, const Defaults& defaults, std::index_sequence<I...>) {
    (void)count;
    (void)out;
    (void)defaults;
    constexpr size_t kFirst = std::tuple_size<Tuple>::value - std::tuple_size<Defaults>::value;
    ((kFirst + I >= count ? (void)(std::get<kFirst + I>(out) = std::get<I>(defaults)) : (void)0), ...);
}

template <typename R>
bool storeResult(R&& result, CallState& s, const Site& site) {
    if (!Ret<Stored<R>>::to(result, &s.rval())) {
        reportBadArguments(site);
        return false;
    }
    return true;
}

// Runs `call(args...)` after the count check and conversions. Accepts
// kMax - sizeof...(Defaults) .. kMax arguments.
template <typename R, typename... A, typename Call, typename... D>
bool invoke(CallState& s, const Site& site, Call&& call, const std::tuple<D...>& defaults) {
    constexpr size_t kMax = sizeof...(A);
    constexpr size_t kMin = kMax - sizeof...(D);
    const ValueList& args = s.args();
    const size_t count = args.size();
    if (count < kMin || count > kMax) {
        reportArgumentCount(site, count, kMax);
        return false;
    }
    std::tuple<Stored<A>...> converted{};
    if (!convertArgs(args, count, converted, std::index_sequence_for<A...>{})) {
        reportBadArguments(site);
        return false;
    }
    applyDefaults(count, converted, defaults, std::index_sequence_for<D...>{});
    if constexpr (std::is_void<R>::value) {
        std::apply(call, converted);
        return true;
    } else {
        return storeResult(std::apply(call, converted), s, site);
    }
}

template <auto M>
struct Method;

template <typename C, typename R, typename... A, R (C::*M)(A...)>
struct Method<M> {
    template <typename... D>
    static bool call(CallState& s, const Site& site, const std::tuple<D...>& defaults = {}) {
        C* self = nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        return invoke<R, A...>(s, site, [self](auto&... a) -> R { return (self->*M)(a...); }, defaults);
    }
};

template <typename C, typename R, typename... A, R (C::*M)(A...) const>
struct Method<M> {
    template <typename... D>
    static bool call(CallState& s, const Site& site, const std::tuple<D...>& defaults = {}) {
        C* self = nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        return invoke<R, A...>(s, site, [self](auto&... a) -> R { return (self->*M)(a...); }, defaults);
    }
};

template <auto F>
struct Static;

template <typename R, typename... A, R (*F)(A...)>
struct Static<F> {
    template <typename... D>
    static bool call(CallState& s, const Site& site, const std::tuple<D...>& defaults = {}) {
        return invoke<R, A...>(s, site, [](auto&... a) -> R { return F(a...); }, defaults);
    }
};

// Property setter: exactly the assigned value.
template <auto M>
struct Setter : Method<M> {};

// Constructor of C from arguments A...: the new native object becomes the
// private data of `this`; objects without reference counting are recorded in
// NonRefObjectMap so that the finalizer deletes them.
template <typename C, typename... A>
bool construct(CallState& s, const Site& site) {
    Object* self = s.thisObject();
    if (self == nullptr) {
        reportInvalidNative(site);
        return false;
    }
    return invoke<void, A...>(
        s, site,
        [self](auto&... a) {
            C* native = new C(a...);
            self->setPrivateData(native);
            if constexpr (!detail::IsRefCounted<C>::value) {
                NonRefObjectMap::emplace(native, true);
            }
        },
        std::tuple<>{});
}

// Finalizer of C: releases a reference-counted object; deletes an object
// that a script constructor made (recorded in NonRefObjectMap), and nothing
// else.
template <typename C>
bool finalize(CallState& s) {
    void* ptr = s.nativeThisObject();
    if constexpr (detail::IsRefCounted<C>::value) {
        static_cast<C*>(ptr)->release();
    } else {
        auto it = NonRefObjectMap::find(ptr);
        if (it != NonRefObjectMap::end()) {
            NonRefObjectMap::erase(it);
            delete static_cast<C*>(ptr);
        }
    }
    return true;
}

}  // namespace bind
}  // namespace se

#define SE_BIND_SITE_(name) ::se::bind::Site{#name, __FILE__, __LINE__}

// A method of a native class (the class comes from the member pointer).
#define SE_METHOD(name, memberPtr)                                                       \
    static bool name(::se::CallState& s) {                                               \
        return ::se::bind::Method<memberPtr>::call(s, SE_BIND_SITE_(name));              \
    }                                                                                    \
    SE_BIND_FUNC(name)

// The same, the trailing parameters taking the given defaults when the
// script passes fewer arguments.
#define SE_METHOD_DEFAULTS(name, memberPtr, ...)                                          \
    static bool name(::se::CallState& s) {                                                \
        return ::se::bind::Method<memberPtr>::call(s, SE_BIND_SITE_(name), std::make_tuple(__VA_ARGS__)); \
    }                                                                                     \
    SE_BIND_FUNC(name)

// A free or static function.
#define SE_STATIC(name, functionPtr)                                                     \
    static bool name(::se::CallState& s) {                                               \
        return ::se::bind::Static<functionPtr>::call(s, SE_BIND_SITE_(name));            \
    }                                                                                    \
    SE_BIND_FUNC(name)

// A property getter (a method without arguments) and setter (one argument).
#define SE_GETTER(name, memberPtr)                                                       \
    static bool name(::se::CallState& s) {                                               \
        return ::se::bind::Method<memberPtr>::call(s, SE_BIND_SITE_(name));              \
    }                                                                                    \
    SE_BIND_PROP_GET(name)

#define SE_SETTER(name, memberPtr)                                                       \
    static bool name(::se::CallState& s) {                                               \
        return ::se::bind::Setter<memberPtr>::call(s, SE_BIND_SITE_(name));              \
    }                                                                                    \
    SE_BIND_PROP_SET(name)

// A finalizer (declare before the constructor that names it).
#define SE_FINALIZER(name, NativeClass)                                                  \
    static bool name(::se::CallState& s) { return ::se::bind::finalize<NativeClass>(s); } \
    SE_BIND_FINALIZE_FUNC(name)

// A constructor making `new NativeClass(args...)`; `classVar` is the
// se::ScriptClass* global of the class, `finalizer` its SE_FINALIZER name.
#define SE_CONSTRUCTOR(name, classVar, finalizer, NativeClass, ...)                      \
    static bool name(::se::CallState& s) {                                               \
        return ::se::bind::construct<NativeClass, ##__VA_ARGS__>(s, SE_BIND_SITE_(name)); \
    }                                                                                    \
    SE_BIND_CTOR(name, classVar, finalizer)
