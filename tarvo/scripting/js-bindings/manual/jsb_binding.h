// Declarative script bindings: one row per member. A class's members are a
// table; each row defines the member's engine callback and names what
// registers it, with the binding name (js_<module>_<Class>_<method>, the name
// the failure lines print) written once.
//
// The folders: js-bindings/auto/ holds the binding modules, written by hand
// in this row pattern (jsb_<module>_auto.cpp: not generated; the file names
// stay because failure lines print them as source paths); js-bindings/manual/
// holds this toolkit, the conversions, and the hand-written exceptions that
// need more than rows (WebGL, XMLHttpRequest, WebSocket, Socket.IO, the
// module-level functions). Every module uses the rows listed below (only
// WebGL's function table adds two of its own, which mark the GL state cache
// and give all-number calls a fast path). A table reads:
//
//   const se::bind::Member kFooMembers[] = {
//       SE_ROW_FINALIZER(js_tarvo2d_Foo_finalize, tarvo2d::Foo),
//       SE_ROW_CONSTRUCTOR(js_engine_Foo_constructor, js_engine_Foo_class, tarvo2d::Foo, float, float),
//       SE_ROW_METHOD("setSize", js_engine_Foo_setSize, &tarvo2d::Foo::setSize),
//       SE_ROW_PROPERTY("width", js_engine_Foo_get_width, &tarvo2d::Foo::getWidth,
//                       js_engine_Foo_set_width, &tarvo2d::Foo::setWidth),
//       SE_ROW_STATIC("create", js_engine_Foo_create, &tarvo2d::Foo::create),
//   };
//   se::bind::defineClass<tarvo2d::Foo>("Foo", ns, parentProto, kFooMembers, &js_engine_Foo_class,
//                                       &js_engine_Foo_proto);
//
// Rows (`js` is the script name, first where the member has one; `name` the
// binding name):
//   SE_ROW_METHOD(js, name, &Foo::f)                    method of the member pointer's class
//   SE_ROW_METHOD_DEFAULTS(js, name, &Foo::f, d...)     trailing parameters take d... when omitted
//   SE_ROW_METHOD_AS(js, name, &Foo::f, RetAs, S...)    script types S..., result as RetAs (void: as declared)
//   SE_ROW_METHOD_FN(js, name, &glue)                   glue(Foo* self, args...)
//   SE_ROW_METHOD_FN_DEFAULTS(js, name, &glue, d...)    the same with trailing defaults
//   SE_ROW_OVERLOADS(js, name, m1, m2, ...)             tried in order
//   SE_ROW_STATIC(js, name, &f)                         free or static function
//   SE_ROW_FACTORY(js, name, &Foo::create)              static `create`
//   SE_ROW_SINGLETON_GETTER(js, name, &Foo::getInstance)
//   SE_ROW_SINGLETON_DESTROYER(js, name, Foo, &Foo::destroy)
//   SE_ROW_PROPERTY(js, getName, &Foo::get, setName, &Foo::set)   SE_ROW_GETTER(js, getName, &Foo::get)
//   SE_ROW_CONSTRUCTOR(name, classVar, Foo, Args...)    SE_ROW_CONSTRUCTOR_DEFAULT(name, classVar, Foo)
//   SE_ROW_CTOR_METHOD(js, name, classVar, Foo, Args...)  a `ctor` method running that constructor
//   SE_ROW_FINALIZER(name, Foo)
//   SE_ROW_FUNC(js, body) / SE_ROW_STATIC_FUNC(js, body) / SE_ROW_PROPERTY_FUNCS(js, getBody, setBody)
//   SE_ROW_CONSTRUCTOR_FUNC(body, classVar) / SE_ROW_FINALIZER_FUNC(body)
//   SE_ROW_GETTER_FUNC(js, getBody) / SE_ROW_SETTER_FUNC(js, setBody)
//                                                       hand-written bodies (bool body(se::CallState&))
// Rows through a module's own binder, for modules whose members convert by
// rules of their own (a binder is a type with
// `static bool call(se::CallState&, const se::bind::Site&)`, and for
// defaults a third parameter taking the tuple of default values; a property
// binder has `get` and `set` of that shape):
//   SE_ROW_CALL(js, name, Binder)                       Binder::call
//   SE_ROW_CALL_DEFAULTS(js, name, Binder, d...)        Binder::call with the defaults d...
//   SE_ROW_STATIC_CALL(js, name, Binder)                SE_ROW_STATIC_CALL_DEFAULTS(js, name, Binder, d...)
//   SE_ROW_PROPERTY_CALLS(js, getName, setName, Binder) Binder::get and Binder::set
// (Binder may hold commas, such as Overloaded<&f, &g>, in every row but the
// _DEFAULTS ones.) A site inside a hand-written body is
// SE_BIND_SITE(name): the binding name, file and line the failure lines
// print.
//
// The same rows serve plain objects (se::bind::defineFunctions: the global
// functions, module objects). The callbacks cost what a hand-written
// SE_BIND_FUNC callback costs: one out-of-line wrapper call and the body.
//
// Every bound member is a row; the engine-level SE_BIND_* callbacks of
// jswrapper/HelperMacros.h stay for jswrapper's own functions (console, jsb
// log) and its tests.
//
// Ownership: a script constructor's object starts with its one reference
// owned by the script object (objects without reference counting are put in
// NonRefObjectMap and deleted by the finalizer); a native object wrapped for
// script gains one retain that the finalizer gives back; a factory's new
// (autoreleased) object is retained once for its new script object; a
// singleton's script object is rooted and is detached (private data
// cleared, map entry erased, the retain it held given back) before its
// destroyer runs.
// Overloads are tried in order, each taken only with its exact count and
// every conversion passing; none taken logs "wrong number of arguments: %d".
// A `ctor` method runs the constructor binding on the receiver (for classes
// scripts subclass with `extend`, see defineClassExtend); a receiver that
// already holds a native object is refused. Property setters that fail to
// convert log "<name> : Error processing new value".
//
// Each row's callback prints its binding name (follow
// js_<module>_<Class>_<method>) in its failure lines. The shared code here
// does, in order: the native `this` check (its script class must be the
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
#include <vector>

namespace se {
namespace bind {

// Where a binding lives: printed by its failure lines. The message line
// names `message` when given (a binding whose message text is fixed apart
// from its function's name), else `name`.
struct Site {
    const char* name;
    const char* file;
    int line;
    const char* message = nullptr;

    const char* messageName() const { return message != nullptr ? message : name; }
};

void reportInvalidNative(const Site& site);
void reportBadArguments(const Site& site);
void reportBadNewValue(const Site& site);
// The location line, then `message` (no line break of its own), both with
// the site's line.
void reportWithLocation(const Site& site, const char* message);
void reportArgumentCount(const Site& site, size_t got, size_t expected);
// No overload accepted the call: "wrong number of arguments: %d".
void reportNoOverload(const Site& site, size_t got);
// For a call whose work was not done and that has no answer to say so (a
// store that refused a write): throws a script Error "<site name>: <message>"
// into the calling script, which may catch it. The binding then returns
// true (its failure is the Error, not a failed invoke). Nothing when no
// script is waiting for the call.
void throwScriptError(const Site& site, const char* message);

// Cuts the script object mapped to `nativePtr` loose from it: the private
// data is cleared, the map entry erased, any roots dropped and the map's
// reference released. Later calls through the script object then report
// "Invalid Native Object". The native object is not touched (call this
// before native code deletes it). Nothing when the pointer is not mapped.
void detachNativeObject(void* nativePtr);
// The same for every mapped object whose script class is `cls` or derived
// from it (for singletons, whose pointer is gone once they are destroyed);
// returns the native pointers cut loose.
std::vector<void*> detachObjectsOfClass(ScriptClass* cls);

// Counts detaches. Argument conversions can run script (getters, valueOf,
// toString), and script can destroy a native object (a singleton's
// destroy detaches its wrappers); a call whose stamp moved during its
// conversions checks its native pointers again before using them.
inline uint64_t s_detachStamp = 0;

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
SE_BIND_RET(tarvo2d::network::DownloadTask, DownloadTask_to_seval)
SE_BIND_RET(tarvo2d::extension::ManifestAsset, ManifestAsset_to_seval)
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

// Types a callback argument converts as a result: native records and native
// objects (script objects, strings and se::Value convert as se::Value does).
template <typename T>
constexpr bool kConvertsAsResult =
    (std::is_class<T>::value && !std::is_same<T, std::string>::value && !std::is_same<T, Value>::value) ||
    (std::is_pointer<T>::value && std::is_class<std::remove_cv_t<std::remove_pointer_t<T>>>::value &&
     !std::is_base_of<Object, std::remove_cv_t<std::remove_pointer_t<T>>>::value);

}  // namespace bind

// A native argument of a script function call (se::HeldFunction::invoke,
// se::ScriptCallback) converts as a bound member's result of its type (a
// failed conversion passes what it left, undefined when nothing).
template <typename T>
struct CallbackArg<T, std::enable_if_t<bind::kConvertsAsResult<T>,
                                       std::void_t<decltype(bind::Ret<T>::to(std::declval<const T&>(),
                                                                             std::declval<Value*>()))>>> {
    static Value to(const T& v) {
        Value out;
        bind::Ret<T>::to(v, &out);
        return out;
    }
};

namespace bind {

// ---- the shared steps --------------------------------------------------------

template <typename T>
using Stored = std::remove_cv_t<std::remove_reference_t<T>>;

template <typename... T>
struct TypeList {};

// The native `this` of a method of C, checked against C's script class.
template <typename C>
C* nativeThis(CallState& s, const Site& site) {
    void* ptr = s.nativeThisObject();
    if (ptr == nullptr || !detail::isObjectOfClass(s.peekThisObject(), ClassTypeRegistry::findClassOf<C>())) {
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

// Converts args[0, sizeof...(I)) in order and stops at the first failure
// (overload attempts).
template <typename Tuple, size_t... I>
bool convertArgsUntilFailure(const ValueList& args, Tuple& out, std::index_sequence<I...>) {
    (void)args;
    (void)out;
    bool ok = true;
    ((ok = ok && Arg<std::tuple_element_t<I, Tuple>>::from(args[I], &std::get<I>(out))), ...);
    return ok;
}

using ReportFunc = void (*)(const Site&);

template <typename T>
struct IsNativePtr : std::false_type {};
template <typename T>
struct IsNativePtr<T*> : std::is_class<T> {};

// After conversions that ran script: true when `this` and every native
// pointer argument still unwrap to what they gave before.
template <typename Tuple, size_t... I>
bool nativesStillValid(CallState& s, void* thisBefore, size_t count, const Tuple& converted,
                       std::index_sequence<I...>) {
    (void)count;
    (void)converted;
    // A detached `this` is no longer in the map.
    if (thisBefore != nullptr && NativeObjectMap::find(thisBefore) == NativeObjectMap::end()) {
        return false;
    }
    const ValueList& args = s.args();
    (void)args;
    bool ok = true;
    auto check = [&](auto index) {
        constexpr size_t k = decltype(index)::value;
        using T = std::tuple_element_t<k, Tuple>;
        if constexpr (IsNativePtr<T>::value) {
            if (k < count) {
                T again = nullptr;
                ok = ok && Arg<T>::from(args[k], &again) && again == std::get<k>(converted);
            }
        }
    };
    (void)check;
    (check(std::integral_constant<size_t, I>{}), ...);
    return ok;
}

// Runs `call(args...)` after the count check and conversions. Accepts
// kMax - sizeof...(Defaults) .. kMax arguments. A failed conversion is
// reported with `badArgs`.
template <typename R, typename... A, typename Call, typename... D>
bool invoke(CallState& s, const Site& site, Call&& call, const std::tuple<D...>& defaults,
            ReportFunc badArgs = reportBadArguments) {
    constexpr size_t kMax = sizeof...(A);
    constexpr size_t kMin = kMax - sizeof...(D);
    const ValueList& args = s.args();
    const size_t count = args.size();
    if (count < kMin || count > kMax) {
        reportArgumentCount(site, count, kMax);
        return false;
    }
    std::tuple<Stored<A>...> converted{};
    const uint64_t stamp = s_detachStamp;
    void* thisBefore = s.nativeThisObject();
    if (!convertArgs(args, count, converted, std::index_sequence_for<A...>{})) {
        badArgs(site);
        return false;
    }
    if (stamp != s_detachStamp &&
        !nativesStillValid(s, thisBefore, count, converted, std::index_sequence_for<A...>{})) {
        reportInvalidNative(site);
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

// A free function standing in for a method: its first parameter is the
// checked native `this` (for members that need a little glue, such as a
// string turned into a C string).
template <auto F>
struct MethodFn;

template <typename C, typename R, typename... A, R (*F)(C*, A...)>
struct MethodFn<F> {
    template <typename... D>
    static bool call(CallState& s, const Site& site, const std::tuple<D...>& defaults = {}) {
        C* self = nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        return invoke<R, A...>(s, site, [self](auto&... a) -> R { return F(self, a...); }, defaults);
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

// Property setter: exactly the assigned value; a value that does not
// convert is "<name> : Error processing new value".
template <auto M>
struct Setter;

template <typename C, typename R, typename A, R (C::*M)(A)>
struct Setter<M> {
    static bool call(CallState& s, const Site& site) {
        C* self = nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        return invoke<void, A>(s, site, [self](auto& a) { (self->*M)(a); }, std::tuple<>{}, reportBadNewValue);
    }
};

// A method whose script arguments convert as the types S... (when they
// differ from the native parameter types, for example a count that must be
// a number; none: the native types) and whose result reaches script as
// RetAs (void: as declared).
template <typename C, typename R, typename RetAs, typename Call, typename... A, typename... S>
bool callAs(CallState& s, const Site& site, Call&& call, TypeList<A...>, TypeList<S...>) {
    using Out = std::conditional_t<std::is_void<RetAs>::value, R, RetAs>;
    auto body = [&call](auto&... a) -> Out { return static_cast<Out>(call(a...)); };
    if constexpr (sizeof...(S) == 0) {
        return invoke<Out, A...>(s, site, body, std::tuple<>{});
    } else {
        static_assert(sizeof...(S) == sizeof...(A), "one script type per parameter");
        return invoke<Out, S...>(s, site, body, std::tuple<>{});
    }
}

template <auto M, typename RetAs, typename... S>
struct MethodAs;

template <typename C, typename R, typename... A, R (C::*M)(A...) const, typename RetAs, typename... S>
struct MethodAs<M, RetAs, S...> {
    static bool call(CallState& s, const Site& site) {
        C* self = nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        return callAs<C, R, RetAs>(
            s, site, [self](auto&... a) -> R { return (self->*M)(a...); }, TypeList<A...>{}, TypeList<S...>{});
    }
};

template <typename C, typename R, typename... A, R (C::*M)(A...), typename RetAs, typename... S>
struct MethodAs<M, RetAs, S...> {
    static bool call(CallState& s, const Site& site) {
        C* self = nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        return callAs<C, R, RetAs>(
            s, site, [self](auto&... a) -> R { return (self->*M)(a...); }, TypeList<A...>{}, TypeList<S...>{});
    }
};

// ---- overloads ----------------------------------------------------------------

// One attempt: taken when the count equals the parameter count and every
// conversion succeeds (in order, stopping at the first failure, silently).
// *taken tells whether it was; the result is the call's success. `call`
// runs the native operation on the converted arguments.
template <typename C, typename R, typename... A, typename Call>
bool tryOverload(C* self, CallState& s, const Site& site, bool* taken, Call call) {
    *taken = false;
    const ValueList& args = s.args();
    if (args.size() != sizeof...(A)) {
        return false;
    }
    std::tuple<Stored<A>...> converted{};
    const uint64_t stamp = s_detachStamp;
    if (!convertArgsUntilFailure(args, converted, std::index_sequence_for<A...>{})) {
        return false;
    }
    *taken = true;
    if (stamp != s_detachStamp &&
        !nativesStillValid(s, self, args.size(), converted, std::index_sequence_for<A...>{})) {
        reportInvalidNative(site);
        return false;
    }
    if constexpr (std::is_void<R>::value) {
        std::apply(call, converted);
        return true;
    } else {
        return storeResult(std::apply(call, converted), s, site);
    }
}

template <auto M>
struct OverloadAttempt;

template <typename C, typename R, typename... A, R (C::*M)(A...)>
struct OverloadAttempt<M> {
    using Class = C;
    static bool tryCall(C* self, CallState& s, const Site& site, bool* taken) {
        return tryOverload<C, R, A...>(self, s, site, taken, [self](auto&... a) -> R { return (self->*M)(a...); });
    }
};

template <typename C, typename R, typename... A, R (C::*M)(A...) const>
struct OverloadAttempt<M> {
    using Class = C;
    static bool tryCall(C* self, CallState& s, const Site& site, bool* taken) {
        return tryOverload<C, R, A...>(self, s, site, taken, [self](auto&... a) -> R { return (self->*M)(a...); });
    }
};

// A free function taking the native `this` first (as MethodFn).
template <typename C, typename R, typename... A, R (*F)(C*, A...)>
struct OverloadAttempt<F> {
    using Class = C;
    static bool tryCall(C* self, CallState& s, const Site& site, bool* taken) {
        return tryOverload<C, R, A...>(self, s, site, taken, [self](auto&... a) -> R { return F(self, a...); });
    }
};

// Native overloads under one script name, tried in the order given; the
// first one taken is called. None taken: "wrong number of arguments: %d".
template <auto M0, auto... Ms>
struct Overloads {
    using C = typename OverloadAttempt<M0>::Class;
    static bool call(CallState& s, const Site& site) {
        C* self = nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        bool taken = false;
        bool ok = OverloadAttempt<M0>::tryCall(self, s, site, &taken);
        ((taken ? (void)0 : (void)(ok = OverloadAttempt<Ms>::tryCall(self, s, site, &taken))), ...);
        if (!taken) {
            reportNoOverload(site, s.args().size());
            return false;
        }
        return ok;
    }
};

// ---- singletons and factories ------------------------------------------------

// Wraps `native` with `cls` itself (not the class of its dynamic type):
// the existing script object when the pointer is mapped, else a new one
// that holds one retain of a reference-counted object.
template <typename C>
bool wrapWithClass(C* native, ScriptClass* cls, Value* out, bool* created = nullptr) {
    if (created != nullptr) {
        *created = false;
    }
    if (native == nullptr) {
        out->setNull();
        return true;
    }
    if (NativeObjectMap::setLiveValue(native, out)) {
        return true;
    }
    if (created != nullptr) {
        *created = true;
    }
    if (!detail::wrapNativePtr(native, cls, out, nullptr, typeid(C).name())) {
        return false;
    }
    if constexpr (detail::IsRefCounted<C>::value) {
        native->retain();
    }
    return true;
}

// The static instance getter of a singleton: the script object of the
// instance, rooted so that it is never collected; the same object on every
// call.
template <auto F>
struct SingletonGetter;

template <typename C, C* (*F)()>
struct SingletonGetter<F> {
    static bool call(CallState& s, const Site& site) {
        if (!s.args().empty()) {
            reportArgumentCount(site, s.args().size(), 0);
            return false;
        }
        bool created = false;
        if (!wrapWithClass(F(), ClassTypeRegistry::findClassOf<C>(), &s.rval(), &created)) {
            reportBadArguments(site);
            return false;
        }
        // One root of its own, dropped only by detaching. (A new object is
        // also rooted by the return value, so its count says nothing yet.)
        if (s.rval().isObject() && (created || !s.rval().toObject()->isRooted())) {
            s.rval().toObject()->root();
        }
        return true;
    }
};

// The static destroyer of a singleton of class C: the script objects of C
// are detached first, so later calls through them fail cleanly instead of
// reaching the destroyed instance. A detached script object never runs its
// finalizer, so the reference it held on a reference-counted instance
// (wrapWithClass) is given back here; the destroyer itself gives up only
// the instance's own references, and other holders keep theirs.
template <typename C, auto F>
struct SingletonDestroyer {
    static bool call(CallState& s, const Site& site) {
        if (!s.args().empty()) {
            reportArgumentCount(site, s.args().size(), 0);
            return false;
        }
        const std::vector<void*> detached = detachObjectsOfClass(ClassTypeRegistry::findClassOf<C>());
        if constexpr (detail::IsRefCounted<C>::value) {
            for (void* native : detached) {
                static_cast<C*>(native)->release();
            }
        }
        F();
        return true;
    }
};

// A static `create` factory returning a new (autoreleased) object: the
// result is retained and wrapped in a new script object of the class; a null
// result gives null.
template <auto F>
struct Factory;

template <typename C, typename... A, C* (*F)(A...)>
struct Factory<F> {
    static bool call(CallState& s, const Site& site) {
        bool wrapped = true;
        return invoke<void, A...>(
            s, site,
            [&s, &wrapped](auto&... a) {
                C* made = F(a...);
                if (made == nullptr) {
                    s.rval().setNull();
                    return;
                }
                wrapped = wrapWithClass(made, ClassTypeRegistry::findClassOf<C>(), &s.rval());
            },
            std::tuple<>{}) && checkWrapped(site, wrapped);
    }
    static bool checkWrapped(const Site& site, bool wrapped) {
        if (!wrapped) {
            reportBadArguments(site);
        }
        return wrapped;
    }
};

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

// The ordinary constructor: `new C()` without reading the arguments.
template <typename C>
bool constructDefault(CallState& s, const Site& site) {
    Object* self = s.thisObject();
    if (self == nullptr) {
        reportInvalidNative(site);
        return false;
    }
    C* native = new C();
    self->setPrivateData(native);
    if constexpr (!detail::IsRefCounted<C>::value) {
        NonRefObjectMap::emplace(native, true);
    }
    return true;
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

// ---- member tables ------------------------------------------------------------

enum class MemberKind : uint8_t {
    kFunction,
    kStaticFunction,
    kProperty,
    kStaticProperty,
    kConstructor,
    kFinalizer,
};

// One row of a member table (made by the SE_ROW_* macros).
struct Member {
    MemberKind kind;
    const char* name;  // the script name (null for constructors and finalizers)
    v8::FunctionCallback function;
    v8::AccessorNameGetterCallback getter;
    v8::AccessorNameSetterCallback setter;
    detail::FinalizeFunc finalize;

    static constexpr Member fn(MemberKind kind, const char* name, v8::FunctionCallback f) {
        return Member{kind, name, f, nullptr, nullptr, nullptr};
    }
    static constexpr Member property(MemberKind kind, const char* name, v8::AccessorNameGetterCallback get,
                                     v8::AccessorNameSetterCallback set) {
        return Member{kind, name, nullptr, get, set, nullptr};
    }
    static constexpr Member finalizer(detail::FinalizeFunc f) {
        return Member{MemberKind::kFinalizer, nullptr, nullptr, nullptr, nullptr, f};
    }
};

// Creates the class `name` on `ns` (parent prototype may be null) with the
// rows in order: the constructor row gives the constructor, then functions,
// properties, statics and the finalizer are defined as listed. Not
// installed. Null when the engine refuses the class.
ScriptClass* createClass(const char* name, Object* ns, Object* parentProto, const Member* rows, size_t count);
// The same with the parent given as its class (may be null).
ScriptClass* createClassWithParent(const char* name, Object* ns, ScriptClass* parent, const Member* rows,
                                   size_t count);
// The same, with the constructor and finalizer rows taken now and the rest
// defined when the class is first made (ScriptClass::deferMembers); `rows`
// must outlive the class (a static table).
ScriptClass* createDeferredClass(const char* name, Object* ns, ScriptClass* parent, const Member* rows,
                                 size_t count);
// Defines the function and property rows on a plain object (static rows are
// taken as plain ones; constructor and finalizer rows are not allowed).
bool defineMembers(Object* obj, const Member* rows, size_t count);

template <size_t N>
bool defineFunctions(Object* obj, const Member (&rows)[N]) {
    return defineMembers(obj, rows, N);
}

// Defines `rows` (as defineMembers) on the prototype object, or on the
// constructor, of `cls` once the class is made: at once for a class made
// already, else when it is first reached (ScriptClass::extendWhenMade).
// `rows` must outlive the class (a static table); a null class is skipped.
void extendWhenMade(ScriptClass* cls, ScriptClass::ExtendTarget target, const Member* rows, size_t count);

template <size_t N>
void extendPrototype(ScriptClass* cls, const Member (&rows)[N]) {
    extendWhenMade(cls, ScriptClass::ExtendTarget::kPrototype, rows, N);
}

template <size_t N>
void extendConstructor(ScriptClass* cls, const Member (&rows)[N]) {
    extendWhenMade(cls, ScriptClass::ExtendTarget::kConstructor, rows, N);
}

// createClass, then install, the registry entry for T and the class and
// prototype globals (either may be null). False when the engine refused.
template <typename T, size_t N>
bool defineClass(const char* name, Object* ns, Object* parentProto, const Member (&rows)[N],
                         ScriptClass** classRef, Object** protoRef) {
    ScriptClass* cls = createClass(name, ns, parentProto, rows, N);
    if (cls == nullptr) {
        return false;
    }
    cls->install();
    ClassTypeRegistry::registerClass<T>(cls);
    if (protoRef != nullptr) {
        *protoRef = cls->getProto();
    }
    if (classRef != nullptr) {
        *classRef = cls;
    }
    return true;
}

// createDeferredClass, then installLazily, the registry entry for T and the
// class global (may be null): the members, constructor and prototype are
// made when a script first reads the name, a subclass is made, or native
// code wraps an object of the class (ScriptClass::installLazily). For
// classes no native code changes after registration (nothing asks for the
// prototype object at start). False when the engine refused.
template <typename T, size_t N>
bool defineLazyClass(const char* name, Object* ns, ScriptClass* parent, const Member (&rows)[N],
                     ScriptClass** classRef) {
    ScriptClass* cls = createDeferredClass(name, ns, parent, rows, N);
    if (cls == nullptr) {
        return false;
    }
    cls->installLazily();
    ClassTypeRegistry::registerClass<T>(cls);
    if (classRef != nullptr) {
        *classRef = cls;
    }
    return true;
}

// The namespace object `name` of `global`: the existing object property, or
// a new plain object set there. The caller owns one reference.
Object* namespaceObject(Object* global, const char* name);

// The engine callback of a `ctor` method: the constructor wrapper's steps
// (wrap the receiver with `cls`, per-object finalizer, body, `_ctor`)
// applied to the receiver of a plain call. A receiver that already holds a
// native object is refused (constructing twice would orphan the first).
void invokeCtorMethod(const v8::FunctionCallbackInfo<v8::Value>& info, detail::BindingFunc func, ScriptClass* cls,
                      detail::FinalizeFunc finalize, const char* name, const char* file, int line);

}  // namespace bind
}  // namespace se

// The site of binding `name` here (its name, this file and line), for
// failure lines: every row makes its own; hand-written bodies and helpers
// name theirs with this.
#define SE_BIND_SITE(name) ::se::bind::Site{#name, __FILE__, __LINE__}

// ---- rows -------------------------------------------------------------------

// A function row running the binding expression (which sees `s`, the call
// state, and `site`).
#define SE_ROW_FN_(kind, jsName, name, ...)                                                          \
    ::se::bind::Member::fn(kind, jsName, [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {   \
        ::se::detail::invokeFunction(                                                                \
            info,                                                                                    \
            [](::se::CallState& s) -> bool {                                                         \
                const ::se::bind::Site site = SE_BIND_SITE(name);                                    \
                return __VA_ARGS__;                                                                  \
            },                                                                                       \
            #name, __FILE__, __LINE__);                                                              \
    })

#define SE_ROW_GETTER_CB_(name, ...)                                                                 \
    [](::v8::Local<::v8::Name>, const ::v8::PropertyCallbackInfo<::v8::Value>& info) {               \
        ::se::detail::invokeGetter(                                                                  \
            info,                                                                                    \
            [](::se::CallState& s) -> bool {                                                         \
                const ::se::bind::Site site = SE_BIND_SITE(name);                                    \
                return __VA_ARGS__;                                                                  \
            },                                                                                       \
            #name, __FILE__, __LINE__);                                                              \
    }

#define SE_ROW_SETTER_CB_(name, ...)                                                                 \
    [](::v8::Local<::v8::Name>, ::v8::Local<::v8::Value> value, const ::v8::PropertyCallbackInfo<void>& info) { \
        ::se::detail::invokeSetter(                                                                  \
            value, info,                                                                             \
            [](::se::CallState& s) -> bool {                                                         \
                const ::se::bind::Site site = SE_BIND_SITE(name);                                    \
                return __VA_ARGS__;                                                                  \
            },                                                                                       \
            #name, __FILE__, __LINE__);                                                              \
    }

#define SE_ROW_METHOD(jsName, name, memberPtr) \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, jsName, name, ::se::bind::Method<memberPtr>::call(s, site))

#define SE_ROW_METHOD_DEFAULTS(jsName, name, memberPtr, ...)          \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, jsName, name,       \
               ::se::bind::Method<memberPtr>::call(s, site, std::make_tuple(__VA_ARGS__)))

#define SE_ROW_METHOD_AS(jsName, name, memberPtr, RetAs, ...) \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, jsName, name, \
               ::se::bind::MethodAs<memberPtr, RetAs, ##__VA_ARGS__>::call(s, site))

#define SE_ROW_METHOD_FN(jsName, name, functionPtr) \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, jsName, name, ::se::bind::MethodFn<functionPtr>::call(s, site))

#define SE_ROW_METHOD_FN_DEFAULTS(jsName, name, functionPtr, ...) \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, jsName, name,     \
               ::se::bind::MethodFn<functionPtr>::call(s, site, std::make_tuple(__VA_ARGS__)))

#define SE_ROW_OVERLOADS(jsName, name, ...) \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, jsName, name, ::se::bind::Overloads<__VA_ARGS__>::call(s, site))

#define SE_ROW_STATIC(jsName, name, functionPtr) \
    SE_ROW_FN_(::se::bind::MemberKind::kStaticFunction, jsName, name, ::se::bind::Static<functionPtr>::call(s, site))

#define SE_ROW_FACTORY(jsName, name, functionPtr) \
    SE_ROW_FN_(::se::bind::MemberKind::kStaticFunction, jsName, name, ::se::bind::Factory<functionPtr>::call(s, site))

#define SE_ROW_SINGLETON_GETTER(jsName, name, functionPtr)      \
    SE_ROW_FN_(::se::bind::MemberKind::kStaticFunction, jsName, name, \
               ::se::bind::SingletonGetter<functionPtr>::call(s, site))

#define SE_ROW_SINGLETON_DESTROYER(jsName, name, NativeClass, functionPtr) \
    SE_ROW_FN_(::se::bind::MemberKind::kStaticFunction, jsName, name,      \
               ::se::bind::SingletonDestroyer<NativeClass, functionPtr>::call(s, site))

// Rows through a module's own binder type (see the list at the top).
#define SE_ROW_CALL(jsName, name, ...) \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, jsName, name, __VA_ARGS__::call(s, site))

#define SE_ROW_CALL_DEFAULTS(jsName, name, Binder, ...) \
    SE_ROW_FN_(::se::bind::MemberKind::kFunction, jsName, name, Binder::call(s, site, std::make_tuple(__VA_ARGS__)))

#define SE_ROW_STATIC_CALL(jsName, name, ...) \
    SE_ROW_FN_(::se::bind::MemberKind::kStaticFunction, jsName, name, __VA_ARGS__::call(s, site))

#define SE_ROW_STATIC_CALL_DEFAULTS(jsName, name, Binder, ...)       \
    SE_ROW_FN_(::se::bind::MemberKind::kStaticFunction, jsName, name, \
               Binder::call(s, site, std::make_tuple(__VA_ARGS__)))

#define SE_ROW_PROPERTY_CALLS(jsName, getName, setName, ...)                                             \
    ::se::bind::Member::property(::se::bind::MemberKind::kProperty, jsName,                              \
                                 SE_ROW_GETTER_CB_(getName, __VA_ARGS__::get(s, site)),                   \
                                 SE_ROW_SETTER_CB_(setName, __VA_ARGS__::set(s, site)))

// A property with getter and setter (member pointers); a setter that fails
// to convert logs "<setName> : Error processing new value".
#define SE_ROW_PROPERTY(jsName, getName, getterPtr, setName, setterPtr)                      \
    ::se::bind::Member::property(::se::bind::MemberKind::kProperty, jsName,                  \
                                 SE_ROW_GETTER_CB_(getName, ::se::bind::Method<getterPtr>::call(s, site)), \
                                 SE_ROW_SETTER_CB_(setName, ::se::bind::Setter<setterPtr>::call(s, site)))

// A read-only property.
#define SE_ROW_GETTER(jsName, getName, getterPtr)                                            \
    ::se::bind::Member::property(::se::bind::MemberKind::kProperty, jsName,                  \
                                 SE_ROW_GETTER_CB_(getName, ::se::bind::Method<getterPtr>::call(s, site)), nullptr)

// The finalizer of NativeClass (releases or deletes, see finalize()).
#define SE_ROW_FINALIZER(name, NativeClass)                                                  \
    ::se::bind::Member::finalizer([](void* nativeThisObject) {                               \
        ::se::detail::invokeFinalize(                                                        \
            nativeThisObject, [](::se::CallState& s) -> bool { return ::se::bind::finalize<NativeClass>(s); }, \
            #name, __FILE__, __LINE__);                                                      \
    })

// The constructor `new NativeClass(args...)`; `classVar` is the class
// global, read at call time (classes are made again at every engine start);
// the finalizer is the class's finalizer row.
#define SE_ROW_CONSTRUCTOR(name, classVar, NativeClass, ...)                                          \
    ::se::bind::Member::fn(::se::bind::MemberKind::kConstructor, nullptr,                             \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {                  \
                               ::se::detail::invokeConstructor(                                       \
                                   info,                                                              \
                                   [](::se::CallState& s) -> bool {                                   \
                                       return ::se::bind::construct<NativeClass, ##__VA_ARGS__>(s, SE_BIND_SITE(name)); \
                                   },                                                                 \
                                   classVar, classVar->getFinalizeFunction(), #name, __FILE__, __LINE__); \
                           })

// `new NativeClass()`, the arguments not read.
#define SE_ROW_CONSTRUCTOR_DEFAULT(name, classVar, NativeClass)                                       \
    ::se::bind::Member::fn(::se::bind::MemberKind::kConstructor, nullptr,                             \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {                  \
                               ::se::detail::invokeConstructor(                                       \
                                   info,                                                              \
                                   [](::se::CallState& s) -> bool {                                   \
                                       return ::se::bind::constructDefault<NativeClass>(s, SE_BIND_SITE(name)); \
                                   },                                                                 \
                                   classVar, classVar->getFinalizeFunction(), #name, __FILE__, __LINE__); \
                           })

// A `ctor` method (for classes scripts subclass with `extend`): the
// constructor `new NativeClass(args...)` run on the receiver; failures print
// the constructor's binding name `ctorName`.
#define SE_ROW_CTOR_METHOD(jsName, ctorName, classVar, NativeClass, ...)                              \
    ::se::bind::Member::fn(::se::bind::MemberKind::kFunction, jsName,                                 \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {                  \
                               ::se::bind::invokeCtorMethod(                                          \
                                   info,                                                              \
                                   [](::se::CallState& s) -> bool {                                   \
                                       return ::se::bind::construct<NativeClass, ##__VA_ARGS__>(s, SE_BIND_SITE(ctorName)); \
                                   },                                                                 \
                                   classVar, classVar->getFinalizeFunction(), #ctorName, __FILE__, __LINE__); \
                           })

// Hand-written bodies (bool body(se::CallState&)); the body's name is the
// binding name.
#define SE_ROW_FINALIZER_FUNC(body)                                                               \
    ::se::bind::Member::finalizer([](void* nativeThisObject) {                                    \
        ::se::detail::invokeFinalize(nativeThisObject, body, #body, __FILE__, __LINE__);          \
    })

#define SE_ROW_FUNC(jsName, body)                                                                 \
    ::se::bind::Member::fn(::se::bind::MemberKind::kFunction, jsName,                             \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {              \
                               ::se::detail::invokeFunction(info, body, #body, __FILE__, __LINE__); \
                           })

// A constructor from a hand-written body (classVar as for SE_ROW_CONSTRUCTOR).
#define SE_ROW_CONSTRUCTOR_FUNC(body, classVar)                                                   \
    ::se::bind::Member::fn(::se::bind::MemberKind::kConstructor, nullptr,                         \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {              \
                               ::se::detail::invokeConstructor(info, body, classVar,              \
                                                               classVar->getFinalizeFunction(),   \
                                                               #body, __FILE__, __LINE__);        \
                           })

#define SE_ROW_STATIC_FUNC(jsName, body)                                                          \
    ::se::bind::Member::fn(::se::bind::MemberKind::kStaticFunction, jsName,                       \
                           [](const ::v8::FunctionCallbackInfo<::v8::Value>& info) {              \
                               ::se::detail::invokeFunction(info, body, #body, __FILE__, __LINE__); \
                           })

// Properties from hand-written bodies: getter and setter, getter only,
// setter only.
#define SE_ROW_GETTER_BODY_(body)                                                                 \
    [](::v8::Local<::v8::Name>, const ::v8::PropertyCallbackInfo<::v8::Value>& info) {            \
        ::se::detail::invokeGetter(info, body, #body, __FILE__, __LINE__);                        \
    }
#define SE_ROW_SETTER_BODY_(body)                                                                 \
    [](::v8::Local<::v8::Name>, ::v8::Local<::v8::Value> value, const ::v8::PropertyCallbackInfo<void>& info) { \
        ::se::detail::invokeSetter(value, info, body, #body, __FILE__, __LINE__);                 \
    }
#define SE_ROW_PROPERTY_FUNCS(jsName, getBody, setBody)                                           \
    ::se::bind::Member::property(::se::bind::MemberKind::kProperty, jsName, SE_ROW_GETTER_BODY_(getBody), \
                                 SE_ROW_SETTER_BODY_(setBody))
#define SE_ROW_GETTER_FUNC(jsName, getBody) \
    ::se::bind::Member::property(::se::bind::MemberKind::kProperty, jsName, SE_ROW_GETTER_BODY_(getBody), nullptr)
#define SE_ROW_SETTER_FUNC(jsName, setBody) \
    ::se::bind::Member::property(::se::bind::MemberKind::kProperty, jsName, nullptr, SE_ROW_SETTER_BODY_(setBody))
