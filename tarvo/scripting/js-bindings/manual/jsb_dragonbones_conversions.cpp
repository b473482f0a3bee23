/*
 * Wraps DragonBones runtime objects for script and reads script arguments for them. wrap reuses a
 * live script object for a native pointer or makes one of the given class. wrapInside and the
 * Owned<T> return path build on it: the first ties the wrapper to an owning record so it is
 * detached with that owner, the second wraps a heap copy that the wrapper then holds. Destruction
 * callbacks and cleanupHook detach wrappers when natives are pooled or freed. cleanupHook, driven
 * by the RuntimeOwner callbacks stored with setRuntimeOwner, returns every live object to the pool
 * and logs what remains.
 */
#include "scripting/js-bindings/manual/jsb_dragonbones_conversions.h"

#include "scripting/js-bindings/manual/jsb_interior.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace dbjs {

namespace {

// Callbacks stored by setRuntimeOwner; while exists is null no owner is set and cleanupHook does
// nothing.
RuntimeOwner s_owner;

// The event a listener receives: its script object is rooted, as for every
// event object handed to script.
struct ListenerEvent {
    dragonBones::EventObject* event;
};

}  // namespace

}  // namespace dbjs

namespace se {

// Lets a HeldFunction call pass a ListenerEvent as an argument, turning the event pointer into its
// rooted script object.
template <>
struct CallbackArg<dbjs::ListenerEvent> {
    static Value to(const dbjs::ListenerEvent& v) {
        Value out;
        dbjs::nativePtrToRootedScriptValue(v.event, &out);
        return out;
    }
};

}  // namespace se

namespace dbjs {

// Null ptr and a type without a class both give Null and true; only a failed object creation gives
// false. reused, when given, is true when an existing live wrapper was returned, and rooted is
// then not applied to it.
bool wrap(void* ptr, se::ScriptClass* cls, bool rooted, se::Value* out, bool* reused) {
    if (ptr == nullptr) {
        out->setNull();
        return true;
    }
    if (se::NativeObjectMap::setLiveValue(ptr, out)) {
        if (reused != nullptr) {
            *reused = true;
        }
        return true;
    }
    if (cls == nullptr) {
        // A type without a script class of its own.
        out->setNull();
        return true;
    }
    se::Object* obj = se::Object::createObjectWithClass(cls);
    if (obj == nullptr) {
        out->setNull();
        return false;
    }
    if (rooted) {
        obj->root();
    }
    out->setObject(obj, !rooted);
    obj->setPrivateData(ptr);  // the map takes the creation reference
    if (reused != nullptr) {
        *reused = false;
    }
    return true;
}

// Wraps a record living inside owner, rooted; whenever an object results, new or reused, it is
// noted as an interior of owner so that releasing owner detaches it too. A null record gives Null
// with no note.
bool wrapInside(void* record, se::ScriptClass* cls, const void* owner, se::Value* out) {
    bool reused = false;
    if (!wrap(record, cls, true, out, &reused)) {
        return false;
    }
    if (out->isObject()) {
        se::bind::noteInterior(owner, record);
    }
    return true;
}

// Wraps a heap copy of *value, so script never points at the caller's storage; Ret<Owned<T>>::to
// looks up the class for T itself and decides the copy's fate.
template <typename T>
bool wrapOwnedCopy(const T* value, se::ScriptClass* cls, se::Value* out) {
    (void)cls;  // the class registered for T
    if (value == nullptr) {
        out->setNull();
        return true;
    }
    return se::bind::Ret<Owned<T>>::to(Owned<T>{new T(*value)}, out);
}
template bool wrapOwnedCopy(const dragonBones::ColorTransform*, se::ScriptClass*, se::Value*);
template bool wrapOwnedCopy(const dragonBones::Rectangle*, se::ScriptClass*, se::Value*);

// Detaches native's wrapper together with the interiors noted for it; gone says whether the native
// went back to a pool or was freed.
void releaseScriptObject(const void* native, se::bind::NativeGone gone) {
    se::bind::detachWithInterior(const_cast<void*>(native), gone);
}

// The wrapper is looked up at the address mostDerived gives; the pool-entry code maps to kPooled,
// any other code to kFreed.
void onRuntimeObjectDestroyed(dragonBones::BaseObject* object, int code) {
    releaseScriptObject(mostDerived(object), code == dragonBones::BaseObject::kEnteredPool
                                                 ? se::bind::NativeGone::kPooled
                                                 : se::bind::NativeGone::kFreed);
}

void onWorldClockDestroyed(dragonBones::WorldClock* clock) {
    releaseScriptObject(clock, se::bind::NativeGone::kFreed);
}

void setRuntimeOwner(const RuntimeOwner& owner) {
    s_owner = owner;
}

bool hasRuntimeOwner() {
    return s_owner.exists != nullptr;
}

// Runs only when an owner is set and its exists callback answers true. Order: stop scheduling,
// release holders, return live objects to the pool, clear the pool, then destroy, with the pool
// size check off throughout.
void cleanupHook() {
    if (s_owner.exists == nullptr || !s_owner.exists()) {
        return;
    }
    dragonBones::DragonBones::poolSizeCheck = false;
    if (s_owner.stopSchedule != nullptr) {
        s_owner.stopSchedule();
    }
    if (s_owner.releaseHolders != nullptr) {
        s_owner.releaseHolders();
    }
    // Each object with its hash code, which no other object had: an object
    // made meanwhile at a returned one's address is not taken for it.
    std::vector<std::pair<dragonBones::BaseObject*, uint32_t>> all;
    for (dragonBones::BaseObject* object : dragonBones::BaseObject::getAllObjects()) {
        all.emplace_back(object, object->hashCode);
    }
    se::log("D/jswrapper (539): Starting to cleanup dragonbones object, count: %d\n", static_cast<int>(all.size()));
    for (const auto& entry : all) {
        // Returning an armature returns its parts too: only objects still live.
        dragonBones::BaseObject* object = entry.first;
        // The live list is read again on each pass, since earlier returns change it.
        auto& live = dragonBones::BaseObject::getAllObjects();
        if (std::find(live.begin(), live.end(), object) != live.end() && object->hashCode == entry.second &&
            !object->isInPool) {
            object->returnToPool();
        }
    }
    dragonBones::BaseObject::clearPool(0);
    if (s_owner.destroy != nullptr) {
        s_owner.destroy();
    }
    dragonBones::DragonBones::poolSizeCheck = true;
    auto& remaining = dragonBones::BaseObject::getAllObjects();
    se::log("D/jswrapper (555): After cleanup, dragonbones object remained count: %d\n",
            static_cast<int>(remaining.size()));
    for (dragonBones::BaseObject* object : remaining) {
        se::log("D/jswrapper (560): Leak dragonbones object: %s, %p\n", typeid(*object).name(),
                static_cast<void*>(object));
    }
    // Objects still listed are logged as leaks, then dropped from the list without being freed,
    // and every interior note is forgotten.
    remaining.clear();
    se::bind::forgetInteriors();
}

// A value that is not a function gives an empty std::function. With an object owner, the function
// is attached to it so it stays reachable from script as long as the owner is.
std::function<void(dragonBones::EventObject*)> makeEventListener(const se::Value& owner, const se::Value& function) {
    if (!function.isObject() || !function.toObject()->isFunction()) {
        return {};
    }
    if (owner.isObject()) {
        owner.toObject()->attachObject(function.toObject());
    }
    // The owner is `this`; the function lives as long as the owner holds it
    // (and while a call runs: the call may replace this listener).
    auto held = se::HeldFunction::make(function, se::HeldFunction::Keep::kCounted,
                                       owner.isObject() ? owner.toObject() : nullptr);
    return [held](dragonBones::EventObject* event) {
        // The local copy holds a reference for the whole call, so the HeldFunction survives even
        // if the call destroys this lambda.
        const std::shared_ptr<se::HeldFunction> function = held;
        function->invoke(nullptr, nullptr, ListenerEvent{event});
    };
}

// Writes the point back after the native call, only when the call set used and a plain object was
// given.
PointOut::~PointOut() {
    if (!used || !target.isObject()) {
        return;
    }
    se::Object* obj = target.toObject();
    obj->setProperty("x", se::Value(static_cast<double>(point.x)));
    obj->setProperty("y", se::Value(static_cast<double>(point.y)));
}

}  // namespace dbjs

namespace se {
namespace bind {

// Owns r.value: it is deleted when no class is registered for T or wrapping fails; otherwise the
// new wrapper keeps it and NonRefObjectMap records it with a true flag.
template <typename T>
bool Ret<dbjs::Owned<T>>::to(const dbjs::Owned<T>& r, Value* out) {
    if (r.value == nullptr) {
        out->setNull();
        return true;
    }
    se::ScriptClass* cls = ClassTypeRegistry::findClassOf<T>();
    if (cls == nullptr) {
        delete r.value;
        out->setNull();
        return true;
    }
    if (!dbjs::wrap(r.value, cls, false, out, nullptr) || !out->isObject()) {
        delete r.value;
        out->setNull();
        return false;
    }
    NonRefObjectMap::emplace(r.value, true);
    return true;
}
template struct Ret<dbjs::Owned<dragonBones::ColorTransform>>;
template struct Ret<dbjs::Owned<dragonBones::Rectangle>>;

// Null and undefined are accepted with no target, so the point is computed but never written back;
// other non-objects fail.
bool Arg<dbjs::PointOut>::from(const Value& v, dbjs::PointOut* out) {
    out->target.setUndefined();
    out->used = false;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    Object* obj = v.toObject();
    // Only a plain object: never a native object's wrapper, an array or a function.
    if (obj->getPrivateData() != nullptr || obj->isArray() || obj->isFunction() || obj->isTypedArray() ||
        obj->isArrayBuffer()) {
        return false;
    }
    out->target = v;
    return true;
}

// Tries an Armature, then a WorldClock. Null and undefined give nullptr and true; any other value
// gives false with *out left nullptr.
bool Arg<dragonBones::IAnimatable*>::from(const Value& v, dragonBones::IAnimatable** out) {
    *out = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    dragonBones::Armature* armature = nullptr;
    if (scriptValueToNativePtr(v, &armature) && armature != nullptr) {
        *out = armature;
        return true;
    }
    dragonBones::WorldClock* clock = nullptr;
    if (scriptValueToNativePtr(v, &clock) && clock != nullptr) {
        *out = clock;
        return true;
    }
    return false;
}

}  // namespace bind
}  // namespace se
