// What the dragonBones script module adds to the binding rows of
// jsb_binding.h: the two pointer conversions of pooled runtime objects
// (rooted: the script object stays until the runtime pools or destroys the
// native object; unrooted: it lives while script holds it), results and
// arguments of the runtime's own shapes, and the binders its rows name
// (SE_ROW_CALL and friends): dbjs::Method, Glue, Static, Field,
// GlueProperty and GuardThen.
//
// Pointers:
//   - A native object is always wrapped at its most-derived address
//     (dynamic_cast<void*>), with the script class of its dynamic type, else of
//     the static type; an armature reached through its IAnimatable view is the
//     armature's own script object.
//   - Types without a script class of their own travel as small handle
//     classes (AnimationConfig, DisplayData, ConstraintData, TimelineData,
//     ColorTransform, Rectangle) and are accepted back only as themselves or
//     null. Colours and rectangles are handed out as copies owned by their
//     script object; lists of numbers as new arrays.
//   - Matrix and Transform records inside a bone, slot or bone definition are
//     wrapped in place and detached with their owner.
//   - Point out-arguments accept undefined, null or a plain {x, y} object,
//     which receives the point after the call.
//
// Ownership: the object-destroy callback (installed by the manual module)
// detaches the script object of every pooled or destroyed runtime object and
// of the records wrapped inside it at once; inside a finalizer their roots
// are released when the autorelease pool drains.
// Each method, glue and static row runs as one runtime call
// (dragonBones::DataCallScope): the data files of what the script handed it,
// and of what it read, stay alive until the native call and its result are
// done.
//
// Threads: the engine thread only.
#pragma once

#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/dragonbones/core/DragonBones.h"
#include "editor-support/dragonbones/geom/Geometry.h"
#include "editor-support/dragonbones/model/BoundingBoxData.h"
#include "editor-support/dragonbones/model/DragonBonesData.h"
#include "editor-support/dragonbones/model/TextureAtlasData.h"
#include "base/Ref.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_interior.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace dbjs {

// ---- wrapping ---------------------------------------------------------------

template <typename T>
void* mostDerived(T* p) {
    if constexpr (std::is_polymorphic<T>::value) {
        return const_cast<void*>(dynamic_cast<const void*>(p));
    } else {
        return const_cast<void*>(static_cast<const void*>(p));
    }
}

template <typename T>
se::ScriptClass* classOf(T* p) {
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_polymorphic<Plain>::value) {
        if (se::ScriptClass* cls = ClassTypeRegistry::findName(typeid(*p).name())) {
            return cls;
        }
    }
    return ClassTypeRegistry::findClassOf<Plain>();
}

// The script object of `ptr` (made with `cls` when there is none yet). A
// pointer without a class gives null. `reused` (may be null) tells whether
// an existing object was given; left alone for null.
bool wrap(void* ptr, se::ScriptClass* cls, bool rooted, se::Value* out, bool* reused);

// Rooted: the new script object stays rooted until the object-destroy
// callback detaches it.
template <typename T>
bool nativePtrToRootedScriptValue(T* p, se::Value* out, se::ScriptClass* cls = nullptr, bool* reused = nullptr) {
    if (p == nullptr) {
        out->setNull();
        return true;
    }
    return wrap(mostDerived(p), cls != nullptr ? cls : classOf(p), true, out, reused);
}

// Unrooted: the new script object lives while script references it. When
// the object is reference counted (an engine display reached through its
// proxy interface), a new script object holds one retain, which its class's
// finalizer gives back.
template <typename T>
bool nativePtrToScriptValue(T* p, se::Value* out, se::ScriptClass* cls = nullptr, bool* reused = nullptr) {
    if (p == nullptr) {
        out->setNull();
        return true;
    }
    bool wasMapped = false;
    if (!wrap(mostDerived(p), cls != nullptr ? cls : classOf(p), false, out, &wasMapped)) {
        return false;
    }
    if (reused != nullptr) {
        *reused = wasMapped;
    }
    if constexpr (std::is_polymorphic<T>::value) {
        if (!wasMapped && out->isObject()) {
            if (auto* ref = dynamic_cast<tarvo2d::Ref*>(const_cast<std::remove_cv_t<T>*>(p))) {
                ref->retain();
            }
        }
    }
    return true;
}

// A record (Matrix, Transform) inside `owner`, wrapped rooted in place and
// detached when the owner is pooled or destroyed.
bool wrapInside(void* record, se::ScriptClass* cls, const void* owner, se::Value* out);

// A copy of `value` owned by a new script object of `cls` (deleted by the
// class's finalizer).
template <typename T>
bool wrapOwnedCopy(const T* value, se::ScriptClass* cls, se::Value* out);

// The script object of `native` and those of the records wrapped inside it
// lose them (se::bind::detachWithInterior). Nothing when it has none.
void releaseScriptObject(const void* native, se::bind::NativeGone gone);

// The object-destroy callback (pooled: code 0, destroyed: code 1).
void onRuntimeObjectDestroyed(dragonBones::BaseObject* object, int code);
// The same for a world clock being destroyed.
void onWorldClockDestroyed(dragonBones::WorldClock* clock);

// ---- the owner of the shared runtime -----------------------------------------

// Who owns the process's DragonBones runtime for script (the manual module
// installs the engine factory unless a test runner set its own first). The
// clean-up hook runs only while `exists` answers true.
struct RuntimeOwner {
    bool (*exists)() = nullptr;
    // Drops what holds runtime objects outside the pools (armature caches)
    // before they are returned.
    void (*releaseHolders)() = nullptr;
    void (*stopSchedule)() = nullptr;
    void (*destroy)() = nullptr;
};
void setRuntimeOwner(const RuntimeOwner& owner);
bool hasRuntimeOwner();
// The engine factory as owner (installed by the manual module when no other
// owner was set first).
RuntimeOwner engineRuntimeOwner();

// The after-clean-up hook: with a runtime owner, every live runtime object
// goes back to its pool, the pools are emptied, the owner destroyed, and
// what remains is logged as leaks.
void cleanupHook();

// ---- event listeners ------------------------------------------------------------

// The listener a display member makes of its script argument: a function is
// tied to `owner` (the display's script object, so it lives as long as that
// object) and called with the event's script object and `owner` as this; any
// other value gives an empty listener. A failed call is left to the engine's
// error report.
std::function<void(dragonBones::EventObject*)> makeEventListener(const se::Value& owner, const se::Value& function);

// ---- result and argument shapes ------------------------------------------------

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// Types whose results are wrapped unrooted (the rest of the runtime objects
// are wrapped rooted).
template <typename T>
constexpr bool kUnrootedResult = std::is_base_of<dragonBones::UserData, T>::value ||
                                 std::is_base_of<dragonBones::AnimationConfig, T>::value ||
                                 std::is_base_of<dragonBones::DisplayData, T>::value ||
                                 std::is_base_of<dragonBones::ConstraintData, T>::value ||
                                 std::is_base_of<dragonBones::TimelineData, T>::value ||
                                 std::is_same<dragonBones::IArmatureProxy, T>::value ||
                                 std::is_same<dragonBones::IEventDispatcher, T>::value;

template <typename E>
bool vectorToScript(const std::vector<E>& list, se::Value* out) {
    se::Object* array = se::Object::createArrayObject(list.size());
    bool ok = true;
    for (size_t i = 0; i < list.size() && ok; ++i) {
        ok = array->setArrayElement(static_cast<uint32_t>(i), se::Value(static_cast<double>(list[i])));
    }
    if (ok) {
        out->setObject(array);
    } else {
        out->setUndefined();
    }
    array->decRef();
    return ok;
}

se::ScriptClass* colorTransformClass();
se::ScriptClass* rectangleClass();

// One native result to script.
template <typename T>
bool toScript(const T& v, se::Value* out) {
    if constexpr (std::is_pointer<T>::value) {
        using P = std::remove_cv_t<std::remove_pointer_t<T>>;
        if (v == nullptr) {
            out->setNull();
            return true;
        }
        if constexpr (IsVector<P>::value) {
            return vectorToScript(*v, out);
        } else if constexpr (std::is_same<P, dragonBones::ColorTransform>::value) {
            return wrapOwnedCopy(v, colorTransformClass(), out);
        } else if constexpr (std::is_same<P, dragonBones::Rectangle>::value) {
            return wrapOwnedCopy(v, rectangleClass(), out);
        } else if constexpr (se::detail::IsRefCounted<P>::value) {
            // Engine objects (textures): one retain for a new script object.
            if (classOf(v) == nullptr) {
                out->setNull();
                return true;
            }
            return ::nativePtrToScriptValue(v, out);
        } else if constexpr (kUnrootedResult<P>) {
            return nativePtrToScriptValue(v, out);
        } else {
            return nativePtrToRootedScriptValue(v, out);
        }
    } else if constexpr (IsVector<T>::value && !std::is_same<T, std::vector<std::string>>::value) {
        return vectorToScript(v, out);
    } else {
        return se::bind::Ret<T>::to(v, out);
    }
}

// A result kept by value for toScript (strings and lists are copied).
template <typename R>
struct Result {
    se::bind::Stored<R> value;
};

// A new object made for script and owned by it (createColor, createRectangle).
template <typename T>
struct Owned {
    T* value;
};

// A record inside its owner (getGlobal, getTransfrom, ...).
template <typename T>
struct Inside {
    T* value;
    const void* owner;
};

// A point out-argument: undefined, null or a plain object that receives x
// and y once the native call has used the point.
struct PointOut {
    se::Value target;
    dragonBones::Point point;
    bool used = false;

    PointOut() = default;
    PointOut(std::nullptr_t) {}  // NOLINT: the default of a left-out argument
    PointOut(const PointOut&) = delete;
    PointOut& operator=(const PointOut&) = delete;
    PointOut& operator=(std::nullptr_t) {
        target.setUndefined();
        used = false;
        return *this;
    }
    ~PointOut();
    operator dragonBones::Point*() {
        if (!target.isObject()) {
            return nullptr;
        }
        used = true;
        return &point;
    }
};

// Script types of native parameters (a point pointer is a PointOut).
template <typename A>
struct ScriptArg {
    using type = A;
};
template <>
struct ScriptArg<dragonBones::Point*> {
    using type = PointOut;
};

// ---- method rows ----------------------------------------------------------------

template <typename R, typename Call>
auto resultOf(Call&& call) {
    if constexpr (std::is_void<R>::value) {
        return [call](auto&... a) { call(a...); };
    } else {
        return [call](auto&... a) -> Result<R> { return Result<R>{call(a...)}; };
    }
}

template <auto M>
struct Method;

template <typename C, typename R, typename... A, R (C::*M)(A...)>
struct Method<M> {
    template <typename... D>
    static bool call(se::CallState& s, const se::bind::Site& site, const std::tuple<D...>& defaults = {}) {
        const dragonBones::DataCallScope scope;
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        using Out = std::conditional_t<std::is_void<R>::value, void, Result<R>>;
        return se::bind::invoke<Out, typename ScriptArg<A>::type...>(
            s, site, resultOf<R>([self](auto&... a) -> R { return (self->*M)(a...); }), defaults);
    }
};

template <typename C, typename R, typename... A, R (C::*M)(A...) const>
struct Method<M> {
    template <typename... D>
    static bool call(se::CallState& s, const se::bind::Site& site, const std::tuple<D...>& defaults = {}) {
        const dragonBones::DataCallScope scope;
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        using Out = std::conditional_t<std::is_void<R>::value, void, Result<R>>;
        return se::bind::invoke<Out, typename ScriptArg<A>::type...>(
            s, site, resultOf<R>([self](auto&... a) -> R { return (self->*M)(a...); }), defaults);
    }
};

// A glue function standing in for a method: glue(C* self, args...).
template <auto F>
struct Glue;

template <typename C, typename R, typename... A, R (*F)(C*, A...)>
struct Glue<F> {
    template <typename... D>
    static bool call(se::CallState& s, const se::bind::Site& site, const std::tuple<D...>& defaults = {}) {
        const dragonBones::DataCallScope scope;
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        using Out = std::conditional_t<std::is_void<R>::value, void, Result<R>>;
        return se::bind::invoke<Out, typename ScriptArg<A>::type...>(
            s, site, resultOf<R>([self](auto&... a) -> R { return F(self, a...); }), defaults);
    }
};

// A free or static function (no native this).
template <auto F>
struct Static;

template <typename R, typename... A, R (*F)(A...)>
struct Static<F> {
    template <typename... D>
    static bool call(se::CallState& s, const se::bind::Site& site, const std::tuple<D...>& defaults = {}) {
        const dragonBones::DataCallScope scope;
        using Out = std::conditional_t<std::is_void<R>::value, void, Result<R>>;
        return se::bind::invoke<Out, typename ScriptArg<A>::type...>(
            s, site, resultOf<R>([](auto&... a) -> R { return F(a...); }), defaults);
    }
};

// What a field holds as script reads and sets it: the value itself, or the
// pointer a link field names now (null once its object is gone).
template <typename T>
struct FieldValue {
    using type = T;
    static const T& read(const T& value) { return value; }
};
template <typename T>
struct FieldValue<dragonBones::ObjectLink<T>> {
    using type = T*;
    static T* read(const dragonBones::ObjectLink<T>& link) { return link.get(); }
};

// A plain field: the getter ignores arguments, the setter stores the
// converted value and nothing else.
template <auto F>
struct Field;

template <typename C, typename T, T C::*F>
struct Field<F> {
    static bool get(se::CallState& s, const se::bind::Site& site) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        if (!toScript(FieldValue<T>::read(self->*F), &s.rval())) {
            se::bind::reportBadArguments(site);
            return false;
        }
        return true;
    }
    static bool set(se::CallState& s, const se::bind::Site& site) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        return se::bind::invoke<void, se::bind::Stored<typename FieldValue<T>::type>>(
            s, site, [self](auto& value) { self->*F = value; }, std::tuple<>{}, se::bind::reportBadNewValue);
    }
};

// A property whose getter is a method (or glue) and whose setter is glue.
template <auto G>
struct GlueGetter {
    template <typename C, typename R>
    static bool run(se::CallState& s, const se::bind::Site& site, R (*)(C*)) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        if (!toScript(G(self), &s.rval())) {
            se::bind::reportBadArguments(site);
            return false;
        }
        return true;
    }
    static bool call(se::CallState& s, const se::bind::Site& site) { return run(s, site, G); }
};

template <auto S>
struct GlueSetter;

template <typename C, typename A, void (*S)(C*, A)>
struct GlueSetter<S> {
    static bool call(se::CallState& s, const se::bind::Site& site) {
        C* self = se::bind::nativeThis<C>(s, site);
        if (self == nullptr) {
            return false;
        }
        return se::bind::invoke<void, se::bind::Stored<A>>(
            s, site, [self](auto& value) { S(self, value); }, std::tuple<>{}, se::bind::reportBadNewValue);
    }
};

// A property read through getter glue G (or a method-like getter) and
// written through setter glue S.
template <auto G, auto S>
struct GlueProperty {
    static bool get(se::CallState& s, const se::bind::Site& site) { return GlueGetter<G>::call(s, site); }
    static bool set(se::CallState& s, const se::bind::Site& site) { return GlueSetter<S>::call(s, site); }
};

// Two binders in turn: `Then` runs only when `Guard` accepted the call (a
// check glue before the member it protects).
template <typename Guard, typename Then>
struct GuardThen {
    static bool call(se::CallState& s, const se::bind::Site& site) {
        return Guard::call(s, site) && Then::call(s, site);
    }
};

// Refuses the call (" : Error processing arguments") when `ok` is false.
inline bool require(bool ok, const se::bind::Site& site) {
    if (!ok) {
        se::bind::reportBadArguments(site);
    }
    return ok;
}

}  // namespace dbjs

// ---- conversions the row templates find ---------------------------------------

namespace se {
namespace bind {

template <typename R>
struct Ret<dbjs::Result<R>> {
    static bool to(const dbjs::Result<R>& r, Value* out) { return dbjs::toScript(r.value, out); }
};

template <typename T>
struct Ret<dbjs::Owned<T>> {
    static bool to(const dbjs::Owned<T>& r, Value* out);
};

template <typename T>
struct Ret<dbjs::Inside<T>> {
    static bool to(const dbjs::Inside<T>& r, Value* out) {
        if (r.value == nullptr) {
            out->setNull();
            return true;
        }
        return dbjs::wrapInside(r.value, ClassTypeRegistry::findClassOf<T>(), r.owner, out);
    }
};

template <>
struct Arg<dbjs::PointOut> {
    static bool from(const Value& v, dbjs::PointOut* out);
};

// An animatable: an armature or a world clock (or null).
template <>
struct Arg<dragonBones::IAnimatable*> {
    static bool from(const Value& v, dragonBones::IAnimatable** out);
};
template <>
struct Arg<const dragonBones::IAnimatable*> {
    static bool from(const Value& v, const dragonBones::IAnimatable** out) {
        dragonBones::IAnimatable* p = nullptr;
        const bool ok = Arg<dragonBones::IAnimatable*>::from(v, &p);
        *out = p;
        return ok;
    }
};

}  // namespace bind
}  // namespace se
