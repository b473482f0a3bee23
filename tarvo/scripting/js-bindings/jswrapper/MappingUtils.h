// NativeObjectMap: native pointer -> its se::Object wrapper (each entry owns
// one reference of the wrapper). NonRefObjectMap: native objects allocated by
// a script constructor of a class without reference counting, to be deleted
// by their finalizer. Both exist from engine initialisation to clean-up.
// Threads: the engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace se {

class Value;

class Object;

class NativeObjectMap {
public:
    using Map = std::unordered_map<void*, Object*>;
    static bool init();
    static void destroy();
    static void clear();
    // An existing key keeps its entry.
    static void emplace(void* nativeObj, Object* seObj);
    // Recent hits are answered from a small direct-mapped cache, valid until
    // the next change of the map (every call path runs this lookup).
    static Map::iterator find(void* nativeObj) {
        if (s_map == nullptr) {
            return s_empty.end();
        }
        const CacheSlot& slot = s_cache[slotOf(nativeObj)];
        if (slot.key == nativeObj && slot.generation == s_generation) {
            return slot.it;
        }
        return findSlow(nativeObj);
    }
    // The wrapper mapped to `nativeObj` (no reference added), or null; the
    // same cache as find().
    static Object* findObject(void* nativeObj) {
        const CacheSlot& slot = s_cache[slotOf(nativeObj)];
        if (slot.key == nativeObj && slot.generation == s_generation) {
            return slot.it->second;  // only hits are cached, in a map that exists
        }
        Map::iterator it = find(nativeObj);
        return it != end() ? it->second : nullptr;
    }
    // The wrapper mapped to `nativeObj` with a live script object, or null:
    // a wrapper whose script object was collected but not yet finalized is
    // given a new one (Object::reviveIfCollected). Every conversion that
    // hands an existing native object to script asks this (or
    // setLiveValue), never find().
    static Object* findLive(void* nativeObj);
    // `out` set to findLive's wrapper and rooting it (autoRoot); false, with
    // `out` untouched, when there is none. A mapped script object is kept
    // by roots alone, and script may no longer reach it: the value keeps it
    // until it is stored or handed back, across whatever collection an
    // allocation starts on the way. Every conversion that hands an existing
    // native object to script sets its value through this.
    static bool setLiveValue(void* nativeObj, Value* out);
    static Map::iterator begin() { return s_map != nullptr ? s_map->begin() : s_empty.begin(); }
    static Map::iterator end() { return s_map != nullptr ? s_map->end() : s_empty.end(); }
    static Map::iterator erase(Map::iterator it);
    static void erase(void* nativeObj);
    static size_t size();
    static bool isValid() { return s_map != nullptr; }
    // Direct access; the caller may change the map, so the cache is dropped.
    static Map* getMap() {
        ++s_generation;
        return s_map;
    }

private:
    struct CacheSlot {
        void* key = nullptr;
        uint64_t generation = 0;
        Map::iterator it;
    };
    static constexpr size_t kCacheSlots = 64;
    static size_t slotOf(void* nativeObj) {
        return (reinterpret_cast<uintptr_t>(nativeObj) >> 4) & (kCacheSlots - 1);
    }
    static Map::iterator findSlow(void* nativeObj);

    static Map* s_map;
    static Map s_empty;  // stands in while the map does not exist
    // Changes with every change of the map (never 0, so empty slots miss).
    static uint64_t s_generation;
    static CacheSlot s_cache[kCacheSlots];
};

class NonRefObjectMap {
public:
    using Map = std::unordered_map<void*, bool>;
    static bool init();
    static void destroy();
    static void clear();
    static void emplace(void* nativeObj, bool value = true);
    static Map::iterator find(void* nativeObj);
    // The wrapper mapped to `nativeObj` with a live script object, or null:
    // a wrapper whose script object was collected but not yet finalized is
    // given a new one (Object::reviveIfCollected). Every conversion that
    // hands an existing native object to script asks this, never find().
    static Object* findLive(void* nativeObj);
    static Map::iterator begin();
    static Map::iterator end();
    static Map::iterator erase(Map::iterator it);
    static void erase(void* nativeObj);
    static size_t size();
    static bool isValid() { return s_map != nullptr; }
    static Map* getMap() { return s_map; }

private:
    static Map* s_map;
};

}  // namespace se
