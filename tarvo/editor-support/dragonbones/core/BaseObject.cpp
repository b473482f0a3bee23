#include "editor-support/dragonbones/core/BaseObject.h"

#include <algorithm>

#include "editor-support/dragonbones/core/DragonBones.h"

namespace dragonBones {

uint32_t BaseObject::_nextHashCode = 0;
uint32_t BaseObject::_defaultMaxCount = 3000;

namespace {
std::map<std::size_t, uint32_t>& maxCountMap() {
    static auto* maxCounts = new std::map<std::size_t, uint32_t>();
    return *maxCounts;
}
BaseObject::DestroyCallback& destroyCallback() {
    static auto* callback = new BaseObject::DestroyCallback();
    return *callback;
}
}  // namespace

std::map<std::size_t, std::vector<BaseObject*>>& BaseObject::poolMap() {
    static auto* pools = new std::map<std::size_t, std::vector<BaseObject*>>();
    return *pools;
}

tarvo2d::LiveSet<BaseObject>& BaseObject::linkedObjects() {
    static auto* objects = new tarvo2d::LiveSet<BaseObject>();
    return *objects;
}

tarvo2d::LiveRef<BaseObject> BaseObject::linkTo(const BaseObject* object) {
    if (object == nullptr || object->isInPool) {
        return {};
    }
    auto* target = const_cast<BaseObject*>(object);
    if (!target->_linked) {
        target->_linked = true;
        linkedObjects().add(target);  // a serial of its own for this use
    }
    return linkedObjects().refTo(target);
}

std::vector<BaseObject*>& BaseObject::getAllObjects() {
    static auto* allObjects = new std::vector<BaseObject*>();
    return *allObjects;
}

void BaseObject::setDestroyCallback(DestroyCallback callback) {
    destroyCallback() = std::move(callback);
}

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
    std::vector<BaseObject*>& all = getAllObjects();
    _allObjectsIndex = all.size();
    all.push_back(this);
}

BaseObject::~BaseObject() {
    // A queued return or event must never reach a destroyed object.
    DragonBones::forgetObject(this);
    if (_linked) {
        linkedObjects().remove(this);
    }
    std::vector<BaseObject*>& all = getAllObjects();
    std::size_t index = _allObjectsIndex;
    if (index >= all.size() || all[index] != this) {
        // The list was changed from outside (a full cleanup empties it).
        index = static_cast<std::size_t>(std::find(all.begin(), all.end(), this) - all.begin());
    }
    if (index < all.size()) {
        BaseObject* last = all.back();
        all[index] = last;
        last->_allObjectsIndex = index;
        all.pop_back();
    }
    if (isInPool) {
        // Deleted by its owner while pooled: drop the pool's pointer too.
        for (auto& pool : poolMap()) {
            auto found = std::find(pool.second.begin(), pool.second.end(), this);
            if (found != pool.second.end()) {
                pool.second.erase(found);
                break;
            }
        }
    }
    if (destroyCallback()) {
        destroyCallback()(this, kDestroyed);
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
    auto maxIt = maxCountMap().find(index);
    const uint32_t maxCount = maxIt != maxCountMap().end() ? maxIt->second : _defaultMaxCount;
    auto& pool = poolMap()[index];
    if (DragonBones::poolSizeCheck && pool.size() >= maxCount) {
        delete object;
        return;
    }
    object->isInPool = true;
    // Pooled by whatever road: no queue of the runtime holds it any more
    // (it may serve another use before the queue's turn comes).
    if (object->_queued) {
        object->_queued = false;
        DragonBones::forgetQueued(object);
    }
    if (object->_linked) {
        // Links to this use read null from now on.
        object->_linked = false;
        linkedObjects().remove(object);
    }
    pool.push_back(object);
    if (destroyCallback()) {
        destroyCallback()(object, kEnteredPool);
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

namespace {
BaseObject::ClearGuard s_clearGuard = nullptr;
}  // namespace

void BaseObject::setClearGuard(ClearGuard guard) { s_clearGuard = guard; }

void BaseObject::clearPool(std::size_t classTypeIndex) {
    if (s_clearGuard != nullptr && s_clearGuard(classTypeIndex)) {
        return;
    }
    // What waits in the runtime's return queues goes back first: an object
    // that a queued one names is never freed under it.
    DragonBones::returnQueuedObjects();
    if (classTypeIndex != 0) {
        auto it = poolMap().find(classTypeIndex);
        if (it != poolMap().end()) {
            destroyPool(it->second, 0);
        }
        return;
    }
    for (auto& pool : poolMap()) {
        destroyPool(pool.second, 0);
    }
}

void BaseObject::setMaxCount(std::size_t classTypeIndex, uint32_t maxCount) {
    if (classTypeIndex != 0) {
        auto it = poolMap().find(classTypeIndex);
        if (it != poolMap().end() && it->second.size() > maxCount) {
            destroyPool(it->second, maxCount);
        }
        maxCountMap()[classTypeIndex] = maxCount;
        return;
    }
    _defaultMaxCount = maxCount;
    for (auto& pool : poolMap()) {
        if (pool.second.size() > maxCount) {
            destroyPool(pool.second, maxCount);
        }
        auto entry = maxCountMap().find(pool.first);
        if (entry != maxCountMap().end()) {
            entry->second = maxCount;
        }
    }
}

std::size_t BaseObject::pooledCount(std::size_t classTypeIndex) {
    auto it = poolMap().find(classTypeIndex);
    return it == poolMap().end() ? 0 : it->second.size();
}

}  // namespace dragonBones
