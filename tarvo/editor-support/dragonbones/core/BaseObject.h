// Pooled base of every DragonBones runtime and data object.
//
// Objects are never deleted by their users: they are borrowed from one pool
// per concrete class (`borrowObject<T>()`) and handed back with
// `returnToPool()`, which runs the class's clear hook. Every constructor ends
// by calling the clear hook and every destructor calls it first, so the field
// defaults live in one place.
//
// Ownership: an object out of its pool has one owner (an armature its bones,
// slots, constraints and animation; an animation its states; a slot the
// child armatures of its display list; a data file its definitions; a cache
// display its event object; the runtime the events it queues and every
// object queued for its pool; script or native code what it borrowed
// itself). Only the owner returns it. A script call that would free an
// object owned elsewhere either makes the owner let go first
// (Armature.dispose on a child armature; returnToPool of a delivered event,
// which the runtime's queues forget) or is refused. Any other object that
// keeps a pointer to it keeps an `ObjectLink`, which reads null once the
// object went back to its pool or was destroyed: it is never followed into a
// pool or freed memory, and never to a later object borrowed at the same
// address. The runtime's return queues are part of the pools: they are
// emptied into them before the pools are emptied and when the runtime goes
// (DragonBones.h).
//
// What a call was handed or has read stays alive until the call returns,
// however many uses end inside it: a factory operation or a script call
// into the runtime is one call (DataCallScope, model/DragonBonesData.h), and
// a data file whose last use ends during it goes back to its pool only when
// the outermost call returns, with the definitions it owns.
//
// Needs: base/LiveSet.h (header only) and the standard library.
// Threads: main thread only; the pools, counters and lists are unsynchronised
// (only the one-time computation of a class's type index is thread-safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <typeinfo>
#include <vector>

#include "base/LiveSet.h"

namespace dragonBones {

// Declares the type index of a concrete pooled class.
#define BIND_CLASS_TYPE_A(CLASS)                                                        \
public:                                                                                 \
    static std::size_t getTypeIndex() {                                                 \
        static const std::size_t typeIndex = ::dragonBones::BaseObject::makeTypeIndex(typeid(CLASS)); \
        return typeIndex;                                                               \
    }                                                                                   \
    std::size_t classTypeIndex() const override { return CLASS::getTypeIndex(); }       \
                                                                                        \
public:                                                                                 \
    CLASS() { CLASS::onClear(); }                                                       \
    ~CLASS() override { CLASS::onClear(); }                                             \
                                                                                        \
private:                                                                                \
    CLASS(const CLASS&) = delete;                                                       \
    void operator=(const CLASS&) = delete;

// The same for a class whose constructor and destructor are written by hand.
#define BIND_CLASS_TYPE_B(CLASS)                                                        \
public:                                                                                 \
    static std::size_t getTypeIndex() {                                                 \
        static const std::size_t typeIndex = ::dragonBones::BaseObject::makeTypeIndex(typeid(CLASS)); \
        return typeIndex;                                                               \
    }                                                                                   \
    std::size_t classTypeIndex() const override { return CLASS::getTypeIndex(); }       \
                                                                                        \
private:                                                                                \
    CLASS(const CLASS&) = delete;                                                       \
    void operator=(const CLASS&) = delete;

// Asks for the first four cache lines of a pooled object ahead of its use:
// the per-frame loops walk objects that lie apart in memory. No effect on
// any value.
inline void prefetchObject(const void* object) {
    const char* bytes = static_cast<const char*>(object);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
    __builtin_prefetch(bytes + 128);
    __builtin_prefetch(bytes + 192);
}

// The same for a small object (two cache lines); a null pointer is fine.
inline void prefetchPose(const void* object) {
    const char* bytes = static_cast<const char*>(object);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
}

class BaseObject {
public:
    // Destroy callback codes.
    static constexpr int kEnteredPool = 0;
    static constexpr int kDestroyed = 1;
    using DestroyCallback = std::function<void(BaseObject*, int)>;

    const uint32_t hashCode;
    bool isInPool = false;
    // Set when a runtime queue takes the object, cleared when it is pooled:
    // only such an object needs the queues scrubbed as it is pooled.
    bool _queued = false;

    virtual ~BaseObject();

    // The concrete class's type index (never 0).
    virtual std::size_t classTypeIndex() const = 0;

    // Runs the clear hook and puts the object into its class's pool (or
    // deletes it when the pool is full and the size check is on).
    void returnToPool();

    // Borrows an object of class T: the most recently returned one, or a new
    // one. Null only when memory runs out. The caller owns the result.
    template <class T>
    static T* borrowObject() {
        const std::size_t index = T::getTypeIndex();
        auto& pools = poolMap();
        auto it = pools.find(index);
        if (it != pools.end() && !it->second.empty()) {
            BaseObject* object = it->second.back();
            it->second.pop_back();
            object->isInPool = false;
            return static_cast<T*>(object);
        }
        return new (std::nothrow) T();
    }

    // A link to `object` in its present use (empty for null or a pooled
    // object), and the object a link names while that use lasts (null once
    // the object went back to its pool or was destroyed).
    static tarvo2d::LiveRef<BaseObject> linkTo(const BaseObject* object);
    static BaseObject* follow(const tarvo2d::LiveRef<BaseObject>& link) { return linkedObjects().get(link); }

    // Destroys the pooled objects of one class, or of all classes for 0.
    // When a clear guard is installed and answers true, the guard has taken
    // the request (to run it later) and nothing is destroyed now.
    static void clearPool(std::size_t classTypeIndex = 0);
    using ClearGuard = bool (*)(std::size_t classTypeIndex);
    static void setClearGuard(ClearGuard guard);
    // Sets the pool limit of one class, or the default limit for 0.
    static void setMaxCount(std::size_t classTypeIndex, uint32_t maxCount);
    // Every live object, in no particular order (an object leaving the list
    // takes the last one's place).
    static std::vector<BaseObject*>& getAllObjects();
    static void setDestroyCallback(DestroyCallback callback);

    // Pool contents of one class (for tests and leak reports).
    static std::size_t pooledCount(std::size_t classTypeIndex);
    static uint32_t getDefaultMaxCount() { return _defaultMaxCount; }

    // A stable non-zero number for a class.
    static std::size_t makeTypeIndex(const std::type_info& type);

protected:
    BaseObject();
    virtual void onClear() = 0;

private:
    static void putIntoPool(BaseObject* object);
    // The objects some link names, each with the serial of its present use
    // (an object joins when first linked and leaves when it is pooled or
    // destroyed, so objects no link names cost nothing).
    static tarvo2d::LiveSet<BaseObject>& linkedObjects();
    bool _linked = false;

    // This object's place in `getAllObjects()`, kept so that leaving the list
    // is a swap with its last entry instead of a search.
    std::size_t _allObjectsIndex = 0;

    // The process-wide tables live on the heap and are never destroyed:
    // objects still pooled at exit stay reachable, and a static destructor
    // elsewhere that returns an object finds them intact.
    static std::map<std::size_t, std::vector<BaseObject*>>& poolMap();

    static uint32_t _nextHashCode;
    static uint32_t _defaultMaxCount;
};

// A pointer to a pooled object that its holder does not own (see
// "Ownership" above). It reads as the object while that object is out of its
// pool, and as null once it went back or was destroyed. T must be complete
// wherever a link is set or read.
template <class T>
class ObjectLink {
public:
    ObjectLink() = default;
    ObjectLink(T* object) : _link(BaseObject::linkTo(object)) {}  // NOLINT: set as a pointer is
    ObjectLink& operator=(T* object) {
        _link = BaseObject::linkTo(object);
        return *this;
    }
    T* get() const { return static_cast<T*>(BaseObject::follow(_link)); }
    operator T*() const { return get(); }  // NOLINT: read as a pointer is
    T* operator->() const { return get(); }

private:
    tarvo2d::LiveRef<BaseObject> _link;
};

}  // namespace dragonBones
