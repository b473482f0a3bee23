#include "editor-support/dragonbones/core/BaseObject.h"

#include <algorithm>

#include "editor-support/dragonbones/core/DragonBones.h"

namespace dragonBones {

uint32_t BaseObject::_nextHashCode = 0;
uint32_t BaseObject::_defaultMaxCount = 3000;
std::map<std::size_t, uint32_t> BaseObject::_maxCounts;
std::map<std::size_t, std::vector<BaseObject*>> BaseObject::_pools;
std::vector<BaseObject*> BaseObject::_allObjects;
BaseObject::DestroyCallback BaseObject::_destroyCallback;

std::size_t BaseObject::makeTypeIndex(const std::type_info& type) {
    // FNV-1a over the type's name: stable, and 0 is kept for "all classes".
    uint32_t hash = 2166136261u;
    for (const char* p = type.name(); *p != '\0'; ++p) {
        hash ^= static_cast<unsigned char>(*p);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

BaseObject::BaseObject() : hashCode(_nextHashCode++) {
    _allObjects.push_back(this);
}

BaseObject::~BaseObject() {
    // A queued return or event must never reach a destroyed object.
    DragonBones::forgetObject(this);
    auto it = std::find(_allObjects.begin(), _allObjects.end(), this);
    if (it != _allObjects.end()) {
        _allObjects.erase(it);
    }
    if (isInPool) {
        // Deleted by its owner while pooled: drop the pool's pointer too.
        for (auto& pool : _pools) {
            auto found = std::find(pool.second.begin(), pool.second.end(), this);
            if (found != pool.second.end()) {
                pool.second.erase(found);
                break;
            }
        }
    }
    if (_destroyCallback) {
        _destroyCallback(this, kDestroyed);
    }
}

void BaseObject::returnToPool() {
    onClear();
    putIntoPool(this);
}

void BaseObject::putIntoPool(BaseObject* object) {
    if (object->isInPool) {
        return;
    }
    const std::size_t index = object->classTypeIndex();
    auto maxIt = _maxCounts.find(index);
    const uint32_t maxCount = maxIt != _maxCounts.end() ? maxIt->second : _defaultMaxCount;
    auto& pool = _pools[index];
    if (DragonBones::poolSizeCheck && pool.size() >= maxCount) {
        delete object;
        return;
    }
    object->isInPool = true;
    pool.push_back(object);
    if (_destroyCallback) {
        _destroyCallback(object, kEnteredPool);
    }
}

namespace {
void destroyPool(std::vector<BaseObject*>& pool, std::size_t from) {
    // Take the victims out first: each destructor looks for itself in the pools.
    std::vector<BaseObject*> victims(pool.begin() + static_cast<std::ptrdiff_t>(from), pool.end());
    pool.resize(from);
    for (BaseObject* object : victims) {
        if (object != nullptr) {
            object->isInPool = false;
            delete object;
        }
    }
}
}  // namespace

void BaseObject::clearPool(std::size_t classTypeIndex) {
    if (classTypeIndex != 0) {
        auto it = _pools.find(classTypeIndex);
        if (it != _pools.end()) {
            destroyPool(it->second, 0);
        }
        return;
    }
    for (auto& pool : _pools) {
        destroyPool(pool.second, 0);
    }
}

void BaseObject::setMaxCount(std::size_t classTypeIndex, uint32_t maxCount) {
    if (classTypeIndex != 0) {
        auto it = _pools.find(classTypeIndex);
        if (it != _pools.end() && it->second.size() > maxCount) {
            destroyPool(it->second, maxCount);
        }
        _maxCounts[classTypeIndex] = maxCount;
        return;
    }
    _defaultMaxCount = maxCount;
    for (auto& pool : _pools) {
        if (pool.second.size() > maxCount) {
            destroyPool(pool.second, maxCount);
        }
        auto entry = _maxCounts.find(pool.first);
        if (entry != _maxCounts.end()) {
            entry->second = maxCount;
        }
    }
}

std::size_t BaseObject::pooledCount(std::size_t classTypeIndex) {
    auto it = _pools.find(classTypeIndex);
    return it == _pools.end() ? 0 : it->second.size();
}

}  // namespace dragonBones
