/*
 * Keeps the type-name-to-class map behind ClassTypeRegistry, plus a generation counter that each
 * init, clear, destroy and successful registration advances, so the per-type caches in findClassOf
 * refetch after any change. wrapNativePtr makes the new wrapper that nativePtrToScriptValue falls
 * back to when a pointer has no live one.
 */
#include "scripting/js-bindings/jswrapper/ClassTypeRegistry.h"

ClassTypeRegistry::Map* ClassTypeRegistry::s_map = nullptr;
// Starts at 1 while each findClassOf cache starts at 0, so the first lookup always reaches the
// map.
uint64_t ClassTypeRegistry::s_generation = 1;

bool ClassTypeRegistry::init() {
    if (s_map == nullptr) {
        s_map = new Map();
    }
    ++s_generation;
    return true;
}

void ClassTypeRegistry::destroy() {
    delete s_map;
    s_map = nullptr;
    ++s_generation;
}

void ClassTypeRegistry::clear() {
    if (s_map != nullptr) {
        s_map->clear();
    }
    ++s_generation;
}

void ClassTypeRegistry::registerName(const char* typeName, se::ScriptClass* cls) {
    if (s_map != nullptr && cls != nullptr) {
        // emplace keeps any existing entry for the name, yet the generation still advances.
        s_map->emplace(typeName, cls);
        ++s_generation;
    }
}

se::ScriptClass* ClassTypeRegistry::findName(const char* typeName) {
    if (s_map == nullptr) {
        return nullptr;
    }
    auto it = s_map->find(typeName);
    return it != s_map->end() ? it->second : nullptr;
}

namespace se {
namespace detail {

bool wrapNativePtr(void* ptr, ScriptClass* cls, Value* ret, bool* isReturnCachedValue, const char* typeName) {
    // An unregistered type logs and yields Null rather than a wrapper with no class.
    if (cls == nullptr) {
        SE_LOGE("nativePtrToScriptValue: no script class registered for type %s\n", typeName);
        ret->setNull();
        return false;
    }
    Object* obj = Object::createObjectWithClass(cls);
    if (obj == nullptr) {
        ret->setNull();
        return false;
    }
    // The second argument turns on autoRoot, so the value keeps the new wrapper rooted.
    ret->setObject(obj, true);
    obj->setPrivateData(ptr);  // the map takes the creation reference
    if (isReturnCachedValue != nullptr) {
        *isReturnCachedValue = false;
    }
    return true;
}

}  // namespace detail
}  // namespace se
