// NativeObjectMap: native pointer -> its se::Object wrapper (each entry owns
// one reference of the wrapper). NonRefObjectMap: native objects allocated by
// a script constructor of a class without reference counting, to be deleted
// by their finalizer. Both exist from engine initialisation to clean-up.
// Threads: the engine thread only.
#pragma once

#include <cstddef>
#include <unordered_map>

namespace se {

class Object;

class NativeObjectMap {
public:
    using Map = std::unordered_map<void*, Object*>;
    static bool init();
    static void destroy();
    static void clear();
    // An existing key keeps its entry.
    static void emplace(void* nativeObj, Object* seObj);
    static Map::iterator find(void* nativeObj) {
        return s_map != nullptr ? s_map->find(nativeObj) : s_empty.end();
    }
    static Map::iterator begin() { return s_map != nullptr ? s_map->begin() : s_empty.begin(); }
    static Map::iterator end() { return s_map != nullptr ? s_map->end() : s_empty.end(); }
    static Map::iterator erase(Map::iterator it);
    static void erase(void* nativeObj);
    static size_t size();
    static bool isValid() { return s_map != nullptr; }
    static Map* getMap() { return s_map; }

private:
    static Map* s_map;
    static Map s_empty;  // stands in while the map does not exist
};

class NonRefObjectMap {
public:
    using Map = std::unordered_map<void*, bool>;
    static bool init();
    static void destroy();
    static void clear();
    static void emplace(void* nativeObj, bool value = true);
    static Map::iterator find(void* nativeObj);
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
