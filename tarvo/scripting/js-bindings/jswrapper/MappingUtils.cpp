/*
 * Stores and updates the two static maps declared in MappingUtils.h. NonRefObjectMap's members
 * come from a macro. NativeObjectMap's are written out so that each call that can change the map
 * first moves s_generation on, which makes every entry of its direct-mapped lookup cache miss.
 * findSlow refills one cache slot on each hit that the cache did not answer. Most calls accept a
 * map that does not exist yet or any more: they return an empty map's iterators or size 0, or do
 * nothing; erase(iterator) is the exception.
 */
#include "scripting/js-bindings/jswrapper/MappingUtils.h"

namespace se {

namespace {
// Stand-in for the maps while they do not exist, so lookups stay harmless.
template <typename Map>
Map& emptyMap() {
    // One function-local static per Map type. While the map is missing, find, begin and end all
    // answer from this same object, so `find(p) == end()` holds and iteration is empty.
    static Map map;
    return map;
}
}  // namespace

NativeObjectMap::Map* NativeObjectMap::s_map = nullptr;
NativeObjectMap::Map NativeObjectMap::s_empty;
uint64_t NativeObjectMap::s_generation = 1;
// Zero-initialised slots have key null and generation 0, so none of them can hit until findSlow
// fills it.
NativeObjectMap::CacheSlot NativeObjectMap::s_cache[NativeObjectMap::kCacheSlots];
NonRefObjectMap::Map* NonRefObjectMap::s_map = nullptr;

// init only creates a map when there is none, so a second call keeps the entries. destroy deletes
// the map and nulls the pointer, so a later init can start afresh. erase(iterator) dereferences
// s_map unchecked, so the map must exist.
#define SE_DEFINE_MAP_FUNCTIONS(Class)                                                              \
    bool Class::init() {                                                                            \
        if (s_map == nullptr) {                                                                     \
            s_map = new Map();                                                                      \
        }                                                                                           \
        return true;                                                                                \
    }                                                                                               \
    void Class::destroy() {                                                                         \
        delete s_map;                                                                               \
        s_map = nullptr;                                                                            \
    }                                                                                               \
    void Class::clear() {                                                                           \
        if (s_map != nullptr) {                                                                     \
            s_map->clear();                                                                         \
        }                                                                                           \
    }                                                                                               \
    Class::Map::iterator Class::erase(Map::iterator it) { return s_map->erase(it); }               \
    void Class::erase(void* nativeObj) {                                                            \
        if (s_map != nullptr) {                                                                     \
            s_map->erase(nativeObj);                                                                \
        }                                                                                           \
    }                                                                                               \
    size_t Class::size() { return s_map != nullptr ? s_map->size() : 0; }

// Only NonRefObjectMap is generated here; NativeObjectMap must also move its generation on, so its
// members are written out below.
SE_DEFINE_MAP_FUNCTIONS(NonRefObjectMap)

#undef SE_DEFINE_MAP_FUNCTIONS

NonRefObjectMap::Map::iterator NonRefObjectMap::find(void* nativeObj) {
    return s_map != nullptr ? s_map->find(nativeObj) : emptyMap<Map>().end();
}
NonRefObjectMap::Map::iterator NonRefObjectMap::begin() {
    return s_map != nullptr ? s_map->begin() : emptyMap<Map>().begin();
}
NonRefObjectMap::Map::iterator NonRefObjectMap::end() {
    return s_map != nullptr ? s_map->end() : emptyMap<Map>().end();
}

// Every change of the map (including its creation and destruction) moves
// the generation on, which empties the lookup cache: an insertion may rehash
// and so move every iterator.
bool NativeObjectMap::init() {
    // The generation moves on even when the map already exists, which only costs cache misses.
    ++s_generation;
    if (s_map == nullptr) {
        s_map = new Map();
    }
    return true;
}

void NativeObjectMap::destroy() {
    ++s_generation;
    delete s_map;
    s_map = nullptr;
}

void NativeObjectMap::clear() {
    ++s_generation;
    if (s_map != nullptr) {
        s_map->clear();
    }
}

// The erased iterator may be the one a cache slot holds, so the generation moves on before it is
// erased. The map must exist.
NativeObjectMap::Map::iterator NativeObjectMap::erase(Map::iterator it) {
    ++s_generation;
    return s_map->erase(it);
}

void NativeObjectMap::erase(void* nativeObj) {
    ++s_generation;
    if (s_map != nullptr) {
        s_map->erase(nativeObj);
    }
}

size_t NativeObjectMap::size() { return s_map != nullptr ? s_map->size() : 0; }

// The generation moves on even when the key was already present and nothing was inserted.
void NativeObjectMap::emplace(void* nativeObj, Object* seObj) {
    ++s_generation;
    if (s_map != nullptr) {
        s_map->emplace(nativeObj, seObj);
    }
}

// Reached only from find after a cache miss, with s_map existing. Only hits are cached, so
// repeated lookups of an absent key go to the map each time. Example: a key at address 0x1230
// gives slotOf = (0x1230 >> 4) & 63 = 0x123 & 63 = 35. Two keys that share a slot evict each
// other.
NativeObjectMap::Map::iterator NativeObjectMap::findSlow(void* nativeObj) {
    auto it = s_map->find(nativeObj);
    if (it != s_map->end()) {
        CacheSlot& slot = s_cache[slotOf(nativeObj)];
        slot.key = nativeObj;
        slot.generation = s_generation;
        slot.it = it;
    }
    return it;
}

// Does nothing while the map is missing. An existing key keeps its stored value.
void NonRefObjectMap::emplace(void* nativeObj, bool value) {
    if (s_map != nullptr) {
        s_map->emplace(nativeObj, value);
    }
}

}  // namespace se
