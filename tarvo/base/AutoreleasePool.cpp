#include "base/AutoreleasePool.h"

#include <algorithm>

namespace tarvo2d {

namespace {
constexpr size_t kPoolReserve = 150;
constexpr size_t kStackReserve = 10;
constexpr const char* kFirstPoolName = "autorelease pool";
}  // namespace

AutoreleasePoolStack* AutoreleasePoolStack::s_instance = nullptr;

AutoreleasePool::AutoreleasePool() : AutoreleasePool(std::string()) {}

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
    _managedObjects.reserve(kPoolReserve);
    AutoreleasePoolStack::instance()->push(this);
}

AutoreleasePool::~AutoreleasePool() {
    clear();
    if (AutoreleasePoolStack::s_instance != nullptr) {
        AutoreleasePoolStack::s_instance->remove(this);
    }
}

void AutoreleasePool::add(Ref* object) {
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear() {
    // Swap the list out first: releasing may run destructors that
    // autorelease further objects into this pool.
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    _managedObjects.reserve(kPoolReserve);
    for (Ref* object : releasing) {
        object->release();
    }
}

bool AutoreleasePool::contains(Ref* object) const {
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

AutoreleasePoolStack::AutoreleasePoolStack() {
    _pools.reserve(kStackReserve);
}

AutoreleasePoolStack* AutoreleasePoolStack::instance() {
    if (s_instance == nullptr) {
        s_instance = new AutoreleasePoolStack();
        // The pool registers itself with the stack; the stack owns it from
        // then on and `destroy` deletes it.
        new AutoreleasePool(kFirstPoolName);
    }
    return s_instance;
}

void AutoreleasePoolStack::destroy() {
    AutoreleasePoolStack* stack = s_instance;
    if (stack == nullptr) {
        return;
    }
    while (!stack->_pools.empty()) {
        // Each destructor takes its pool off the stack.
        delete stack->_pools.back();
    }
    s_instance = nullptr;
    delete stack;
}

AutoreleasePool* AutoreleasePoolStack::currentPool() {
    if (_pools.empty()) {
        new AutoreleasePool(kFirstPoolName);
    }
    return _pools.back();
}

bool AutoreleasePoolStack::anyPoolContains(Ref* object) const {
    for (const AutoreleasePool* pool : _pools) {
        if (pool->contains(object)) {
            return true;
        }
    }
    return false;
}

void AutoreleasePoolStack::push(AutoreleasePool* pool) {
    _pools.push_back(pool);
}

void AutoreleasePoolStack::remove(AutoreleasePool* pool) {
    // Pools normally go in reverse order of creation; search from the top so
    // a pool destroyed out of order never takes another pool off the stack.
    const auto found = std::find(_pools.rbegin(), _pools.rend(), pool);
    if (found != _pools.rend()) {
        _pools.erase(std::next(found).base());
    }
}

}  // namespace tarvo2d
